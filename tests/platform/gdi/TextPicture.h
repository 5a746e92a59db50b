#pragma once
// The pixels of a text drawn alone in a font, for comparing how characters are drawn.

#include <memory>
#include <vector>

#include "platform/gdi/WinGdi.h"

// A surface's pixels row by row, their colours only.
inline std::vector<Pixel> SurfacePixels(const Surface& ASurface) {
  std::vector<Pixel> pixels;
  for (int y = 0; y < ASurface.Height(); ++y)
    for (int x = 0; x < ASurface.Width(); ++x) pixels.push_back(ASurface.At(x, y) & 0xFFFFFF);
  return pixels;
}

inline std::vector<Pixel> TextPicture(HFONT AFont, const char* AText) {
  auto surface = std::make_shared<Surface>(40, 40);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  HFONT old = SelectObject(dc, AFont);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 5, 5, AText);
  SelectObject(dc, old);
  DeleteDC(dc);
  return SurfacePixels(*surface);
}
