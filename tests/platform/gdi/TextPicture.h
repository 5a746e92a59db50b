#pragma once
// The pixels of a text drawn alone in a font, for comparing how characters are drawn.

#include <memory>
#include <vector>

#include "platform/gdi/WinGdi.h"

inline std::vector<Pixel> TextPicture(HFONT AFont, const char* AText) {
  auto surface = std::make_shared<Surface>(40, 40);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  HFONT old = SelectObject(dc, AFont);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 5, 5, AText);
  SelectObject(dc, old);
  DeleteDC(dc);
  std::vector<Pixel> pixels;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) pixels.push_back(surface->At(x, y) & 0xFFFFFF);
  return pixels;
}
