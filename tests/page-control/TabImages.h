// Tab images for the page control's tests.
#pragma once

#include "controls/kcGraphics.h"
#include "platform/forms/ImgList.h"

// Three 16 x 16 images: a small coloured square inside a transparent border, so a test sees
// whether the border round an image is painted.
inline void AddBorderedTabImages(TImageList& images) {
  images.SetWidth(16);
  images.SetHeight(16);
  for (TColor inner : {clNavy, clMaroon, clGreen}) {
    TBitmap picture(16, 16);
    TkcCanvas c(picture.Canvas());
    c.FillRect(Rect(0, 0, 16, 16), clFuchsia);
    c.FillRect(Rect(4, 4, 12, 12), inner);
    images.AddMasked(&picture, clFuchsia);
  }
}
