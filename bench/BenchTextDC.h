#pragma once
// The drawing context of the text benchmarks: a surface of the given size drawn on with the
// installed fonts, one face selected at a pixel height, undone when it goes.

#include <memory>

#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/WinGdi.h"

class BenchTextDC {
public:
  BenchTextDC(int width, int height, const char* face, int pixels) {
    EnsureGuiApplication();
    SetFontSource(nullptr);  // the installed fonts
    surface_ = std::make_shared<Surface>(width, height);
    dc = CreateSurfaceDC(surface_, POINT{}, HRGN());
    font_ = CreateFont(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    old_ = SelectObject(dc, font_);
  }
  ~BenchTextDC() {
    SelectObject(dc, old_);
    DeleteObject(font_);
    DeleteDC(dc);
  }
  BenchTextDC(const BenchTextDC&) = delete;
  BenchTextDC& operator=(const BenchTextDC&) = delete;

  HDC dc;

private:
  std::shared_ptr<Surface> surface_;
  HFONT font_;
  HFONT old_;
};
