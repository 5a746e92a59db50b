#pragma once
// Helpers of the edit benchmarks: a borderless form at the screen's origin to hold the edits, and
// the plain anchor, one TextOut of a line in a font on a memory DC.

#include <string_view>

#include "platform/forms/Forms.h"
#include "platform/gdi/WinGdi.h"

inline TForm* BorderlessForm(int width, int height) {
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, width, height);
  return form;
}

class TextOutAnchor {
public:
  // `height` as a font's height (negative: pixels of the em), in the face called `name`.
  TextOutAnchor(int height, const char* name, int width = 1600, int rows = 40) {
    HDC screen = GetDC({});
    dc_ = CreateCompatibleDC(screen);
    ReleaseDC({}, screen);
    bitmap_ = CreateCompatibleBitmap(dc_, width, rows);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    font_ = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, name);
    oldFont_ = SelectObject(dc_, font_);
  }
  ~TextOutAnchor() {
    SelectObject(dc_, oldFont_);
    DeleteObject(font_);
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  TextOutAnchor(const TextOutAnchor&) = delete;
  TextOutAnchor& operator=(const TextOutAnchor&) = delete;
  void Draw(std::string_view line) { TextOut(dc_, 0, 0, line); }

private:
  HDC dc_{};
  HBITMAP bitmap_{};
  HBITMAP oldBitmap_{};
  HFONT font_{};
  HFONT oldFont_{};
};
