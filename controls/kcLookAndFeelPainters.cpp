/*
 * Draws buttons, check marks, headers, sections, footers, scroll bars and splitters in five
 * styles, with one shared painter instance per style. The base class builds an item from
 * overridable steps such as border, face and text, and a style replaces the steps that differ. The
 * native painter looks up a theme handle when it draws and in most cases falls back to classic
 * drawing without one. Radio glyphs, indicator images and page-area patterns are made on first use
 * and shared; a primary palette notifier rebuilds the glyphs and patterns before ordinary
 * listeners hear of new colours.
 */
#include "controls/kcLookAndFeelPainters.h"

#include <algorithm>

#include "controls/kcOffice11.h"
#include "platform/core/Math.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/GdiResources.h"
#include "platform/gdi/ImageList.h"

namespace {

// A negative InflateRect moves the four sides inwards by D. A small rectangle can come out empty
// or inverted: a width of 4 shrunk by 3 becomes -2. Callers that cannot use such a result test it
// with IsRectEmpty.
TRect Shrink(TRect R, int D) {
  InflateRect(&R, -D, -D);
  return R;
}

// Moves just the listed sides inwards. A negative D moves them outwards instead, which is how
// ExtendHeaderBounds uses it.
TRect ShrinkSides(TRect R, int D, TkcBorders ABorders) {
  if (ABorders.Contains(bLeft)) R.left += D;
  if (ABorders.Contains(bTop)) R.top += D;
  if (ABorders.Contains(bRight)) R.right -= D;
  if (ABorders.Contains(bBottom)) R.bottom -= D;
  return R;
}

// For styles whose scroll bars have no look of their own under the mouse; the other states pass
// through unchanged.
TkcButtonState HotAsNormal(TkcButtonState AState) { return AState == kcbsHot ? kcbsNormal : AState; }

// The arrow directions of the two arrow buttons of a scroll bar.
TkcArrowDirection ScrollArrowDirection(bool AHorizontal, TkcScrollBarPart APart) {
  // Anything other than sbpLineUp gets the forward direction, so the answer has a meaning just for
  // the two arrow buttons.
  if (AHorizontal) return APart == sbpLineUp ? adLeft : adRight;
  return APart == sbpLineUp ? adUp : adDown;
}

void FillPageArea(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  // Two patterns exist, one for pressed and one for the remaining states, so a disabled page area
  // looks like a normal one.
  ACanvas->FillRect(R, GetPageAreaBitmap(AState == kcbsPressed));
}

// The common start of scroll-bar parts: nothing for an empty rectangle or a disabled thumb, and
// page areas are the half-tone bitmaps. Answers whether the part is done.
bool PaintCommonScrollBarPart(TkcCanvas* ACanvas, const TRect& R, TkcScrollBarPart APart, TkcButtonState AState) {
  if (IsRectEmpty(&R) || (APart == sbpThumbnail && AState == kcbsDisabled)) return true;
  if (APart != sbpPageUp && APart != sbpPageDown) return false;
  FillPageArea(ACanvas, R, AState);
  return true;
}

// A line of one pixel along a side of R.
void SideLine(TkcCanvas* ACanvas, const TRect& R, TkcBorder ASide, TColor AColor) {
  ACanvas->FrameRect(R, AColor, 1, TkcBorders{ASide});
}

}  // namespace

int KcAlignmentTextFlags(TAlignment AHorz, TkcAlignmentVert AVert, bool AMultiLine, bool AShowEndEllipsis) {
  // Both tables are indexed by the numeric value of the enum, so their order has to follow the
  // declarations: left, right, centre and top, bottom, centre. DrawThemeContent relies on the same
  // order.
  static const int horz[] = {kctfLeft, kctfRight, kctfHCenter};
  static const int vert[] = {kctfTop, kctfBottom, kctfVCenter};
  int flags = horz[AHorz] | vert[AVert] | (AMultiLine ? kctfWordBreak : kctfSingleLine);
  if (AShowEndEllipsis) flags |= kctfEndEllipsis;
  return flags;
}

// ---- TkcCustomLookAndFeelPainter ------------------------------------------------------------

#define KC_DEFINE_PAINTER_COLOR(Name, Base) \
  TColor TkcCustomLookAndFeelPainter::Name() { return Base; }
// The list macro applies the definition above to its entries, so the colour methods of the base
// class get a body that returns their default, and a style overrides just the colours it changes.
KC_PAINTER_DEFAULT_COLORS(KC_DEFINE_PAINTER_COLOR)

TkcCustomLookAndFeelPainter* TkcCustomLookAndFeelPainter::Instance() {
  // The function-local static is built on the first call and lives until the program exits, so
  // callers keep the pointer and must not delete it.
  static TkcCustomLookAndFeelPainter p;
  return &p;
}

// The polygon is filled with the brush and outlined with the pen. Both get the same colour, so the
// outline belongs to the triangle and the corner points are themselves painted. The brush and pen
// keep this colour afterwards.
void TkcCustomLookAndFeelPainter::DrawTriangle(TkcCanvas* ACanvas, const TkcArrowPoints& P, TColor AColor) {
  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->SetBrushColor(AColor);
  ACanvas->Pen()->SetColor(AColor);
  ACanvas->Polygon({P[0], P[1], P[2]});
}

// Takes half the width of R, made odd so that the tip has a middle column to sit on. For a 16 by
// 16 rectangle at the origin, w goes from 8 to 9 and h is 5; x0 is 3, and MulDiv rounds 5.5 up to
// 6. The corners are (3,6) and (11,6) with the tip at (7,10).
void TkcCustomLookAndFeelPainter::DrawDropDownArrow(TkcCanvas* ACanvas, const TRect& R, TColor AColor) {
  int w = (R.right - R.left) / 2;
  if (w % 2 == 0) ++w;
  int h = w / 2 + 1;
  int x0 = (R.left + R.right - w) / 2;
  int y0 = MulDiv(R.top + R.bottom - h, 1, 2);
  DrawTriangle(ACanvas, {TPoint{x0, y0}, TPoint{x0 + w - 1, y0}, TPoint{x0 + w / 2, y0 + h - 1}}, AColor);
}

void TkcCustomLookAndFeelPainter::CalculateArrowPoints(TRect R, TkcArrowPoints& P, TkcArrowDirection ADirection,
                                                       bool AMakeSquare) {
  // Cuts the longer side down around its middle so that the arrow depends on the shorter one. With
  // 20 by 16 the difference is 4 and two pixels go at either end; an odd difference of 5 also
  // takes two at either end and leaves one pixel over.
  if (AMakeSquare) {
    int d = (R.right - R.left) - (R.bottom - R.top);
    if (d > 0) {
      R.left += d / 2;
      R.right -= d / 2;
    } else {
      R.top += (-d) / 2;
      R.bottom -= (-d) / 2;
    }
  }
  int w, h;
  if (ADirection == adUp || ADirection == adDown) {
    // The base is about half the available length and is made odd, so the tip lies exactly over
    // its middle. The height follows from the base at 45 degrees: a base of 7 needs 4 rows.
    w = (R.right - R.left - 1) / 2;
    if (w % 2 == 0) ++w;
    h = w / 2 + 1;
  } else {
    h = (R.bottom - R.top - 1) / 2;
    if (h % 2 == 0) ++h;
    w = h / 2 + 1;
  }
  // The two halves round differently: x0 truncates, while MulDiv rounds a half up for y0. That is
  // why cx below subtracts one and cy does not. In a 16 by 16 square a downward arrow spans
  // columns 4 to 10 with its tip in column 7, and a left arrow spans rows 5 to 11 with its tip in
  // row 8. Changing one formula alone would make the arrows lopsided.
  int x0 = (R.left + R.right - w) / 2, y0 = MulDiv(R.top + R.bottom - h, 1, 2);
  int cx = (R.left + R.right - 1) / 2, cy = (R.top + R.bottom) / 2;
  switch (ADirection) {
    case adUp: P = {TPoint{cx, y0}, TPoint{x0, y0 + h - 1}, TPoint{x0 + w - 1, y0 + h - 1}}; break;
    case adDown: P = {TPoint{x0, y0}, TPoint{x0 + w - 1, y0}, TPoint{cx, y0 + h - 1}}; break;
    case adLeft: P = {TPoint{x0, cy}, TPoint{x0 + w - 1, y0}, TPoint{x0 + w - 1, y0 + h - 1}}; break;
    case adRight: P = {TPoint{x0, y0}, TPoint{x0 + w - 1, cy}, TPoint{x0, y0 + h - 1}}; break;
  }
}

void TkcCustomLookAndFeelPainter::DrawArrow(TkcCanvas* ACanvas, const TRect& R, TkcArrowDirection ADirection,
                                            TColor AColor) {
  TkcArrowPoints p;
  CalculateArrowPoints(R, p, ADirection, true);
  DrawTriangle(ACanvas, p, AColor);
}

void TkcCustomLookAndFeelPainter::DrawArrowButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                  TkcArrowDirection ADirection, bool AIsButton) {
  // Without AIsButton the frame is left out and the face colour fills the whole rectangle. The
  // arrow is sized from the full R in both cases, and it is not squared, so a wide button gets a
  // wide arrow.
  if (AIsButton)
    DrawButtonFaceAndBorder(ACanvas, R, AState);
  else
    ACanvas->FillRect(R, GetButtonFaceColor(AState));
  TkcArrowPoints p;
  CalculateArrowPoints(R, p, ADirection, false);
  DrawTriangle(ACanvas, p, GetButtonGlyphColor(AState));
}

void TkcCustomLookAndFeelPainter::DrawButtonFaceAndBorder(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  // The face covers the whole rectangle, so it has to come before the frame, which would otherwise
  // be painted over.
  ACanvas->FillRect(R, GetButtonFaceColor(AState));
  DrawButtonFrame(ACanvas, R, AState);
}

void TkcCustomLookAndFeelPainter::DrawStateArrow(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                 TkcArrowDirection ADirection) {
  TRect r = R;
  // A pressed button moves its contents, and the arrow follows by the same shift that DrawButton
  // applies to the caption.
  if (AState == kcbsPressed) OffsetRect(&r, GetButtonPressedShift(), GetButtonPressedShift());
  TkcArrowPoints p;
  CalculateArrowPoints(r, p, ADirection, true);
  if (AState == kcbsDisabled) {
    // A disabled arrow looks engraved: a highlight copy one pixel to the right and down goes
    // first, then the shadow-coloured arrow covers most of it. Drawn the other way round, the
    // highlight would hide the arrow.
    TkcArrowPoints shifted = p;
    for (auto& pt : shifted) pt.x += 1, pt.y += 1;
    DrawTriangle(ACanvas, shifted, clBtnHighlight);
    DrawTriangle(ACanvas, p, clBtnShadow);
  } else {
    DrawTriangle(ACanvas, p, GetButtonGlyphColor(AState));
  }
}

TRect TkcCustomLookAndFeelPainter::GetButtonFocusRectangle(TkcCanvas*, const TRect& R) {
  // Four pixels inside the button. An 8 by 8 button would leave nothing, so the full rectangle is
  // answered instead.
  TRect r = Shrink(R, 4);
  return IsRectEmpty(&r) ? R : r;
}

// The TRect carries four border widths, not a position. Count and index do not matter here; styles
// that join the buttons of a group answer differently for the end buttons.
TRect TkcCustomLookAndFeelPainter::GetButtonGroupBorderWidths(int, int) {
  int w = GetButtonBorderWidth(kcbsNormal);
  return TRect{w, w, w, w};
}

TColor TkcCustomLookAndFeelPainter::GetButtonGlyphColor(TkcButtonState AState, TColor ADefault) {
  // Disabled wins over a colour passed in by the caller; clDefault stands for no wish, and then
  // the normal button text colour is used.
  if (AState == kcbsDisabled) return clBtnShadow;
  return ADefault == clDefault ? clBtnText : ADefault;
}

void TkcCustomLookAndFeelPainter::DrawButton(TkcCanvas* ACanvas, const TRect& R, const String& ACaption,
                                             TkcButtonState AState, bool ADrawBorder, TColor AColor,
                                             TColor ATextColor) {
  TRect r = R;
  if (ADrawBorder) {
    DrawButtonFrame(ACanvas, r, AState);
    // Steps inside the frame just drawn, because the face is filled afterwards. The border width
    // of a state therefore has to match what DrawButtonFrame paints for it, or the fill eats into
    // the frame or leaves a gap.
    r = Shrink(r, GetButtonBorderWidth(AState));
  }
  ACanvas->FillRect(r, AColor == clDefault ? GetButtonFaceColor(AState) : AColor);
  ACanvas->Font()->SetColor(ATextColor == clDefault ? GetButtonGlyphColor(AState) : ATextColor);
  ACanvas->Brush()->SetStyle(bsClear);
  // Adjusts the text rectangle after the face has been filled, so just the caption moves. A height
  // of 21 becomes 20. A height of 17 first becomes 16 and, being under 18, gains a row at the top,
  // which leaves 17 rows moved up by one.
  if ((r.bottom - r.top) % 2 == 1) {
    --r.bottom;
    if (r.bottom - r.top < 18) --r.top;
  }
  if (AState == kcbsPressed) OffsetRect(&r, GetButtonPressedShift(), GetButtonPressedShift());
  // The last argument is false for a disabled button, which tells the canvas to draw the caption
  // as disabled text.
  ACanvas->DrawText(ACaption, r, kctfHCenter | kctfVCenter | kctfSingleLine | kctfShowPrefix, AState != kcbsDisabled);
  // The brush was made clear so that the caption does not paint a box behind itself; it is set
  // back to solid because later drawing uses the same canvas.
  ACanvas->Brush()->SetStyle(bsSolid);
}

void TkcCustomLookAndFeelPainter::DrawGroupButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState, int, int,
                                                  TColor) {
  // The position in the group is ignored here: a button is drawn as if it stood alone.
  DrawButton(ACanvas, R, "", AState);
}

void TkcCustomLookAndFeelPainter::DrawExpandSign(TkcCanvas* ACanvas, const TRect& R, bool AExpanded, TColor AColor) {
  int cx = RangeMidpoint(R.left, R.right), cy = RangeMidpoint(R.top, R.bottom);
  // Half the length of a bar. For a rectangle 9 wide this is 2, so the horizontal bar covers five
  // pixels, two on either side of the middle. The vertical bar is added for a collapsed item,
  // which turns the minus into a plus.
  int h = (R.right - R.left - 4) / 2;
  ACanvas->FillRect(TRect{cx - h, cy, cx + h + 1, cy + 1}, AColor);
  if (!AExpanded) ACanvas->FillRect(TRect{cx, cy - h, cx + 1, cy + h + 1}, AColor);
}

void TkcCustomLookAndFeelPainter::DrawSmallExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                        TColor ABorderColor, TColor AColor) {
  ACanvas->FrameRect(R, ABorderColor);
  // With clDefault the inside is left as it is, so whatever the caller painted there shows behind
  // the sign.
  if (AColor != clDefault) ACanvas->FillRect(Shrink(R, 1), AColor);
  DrawExpandSign(ACanvas, R, AExpanded, clBtnText);
}

void TkcCustomLookAndFeelPainter::DrawGroupExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                        TkcButtonState AState) {
  DrawButton(ACanvas, R, "", AState);
  // Two chevrons with three-pixel arms, each two lines thick, four lines apart.
  TColor color = GetButtonGlyphColor(AState);
  int cx = RangeMidpoint(R.left, R.right), top = RangeMidpoint(R.top, R.bottom) - 4;
  ACanvas->Pen()->SetColor(color);
  for (int chevron = 0; chevron < 2; ++chevron)
    for (int line = 0; line < 2; ++line) {
      int y = top + 4 * chevron + line;
      // An expanded group gets chevrons that point up, with the tip three rows above the ends; a
      // collapsed one gets the reverse.
      int tip = AExpanded ? y : y + 3, ends = AExpanded ? y + 3 : y;
      ACanvas->MoveTo(cx - 3, ends);
      ACanvas->LineTo(cx, tip);
      // A line leaves out its end point. The first arm stops short of the tip, which this line
      // then paints, and the target lies one column and one row beyond the end so that the last
      // wanted pixel, at cx + 3, is drawn too.
      ACanvas->LineTo(cx + 4, ends + (AExpanded ? 1 : -1));
    }
}

TColor TkcCustomLookAndFeelPainter::GetCheckButtonColor(TkcButtonState AState) {
  return AState == kcbsPressed || AState == kcbsDisabled ? clBtnFace : clWindow;
}

TSize TkcCustomLookAndFeelPainter::GetCheckBoxExtent() { return GetSystemCheckBoxSize(); }

void TkcCustomLookAndFeelPainter::DrawCheckFace(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                bool AChecked, TColor AColor) {
  // The face is filled in either case, so an unchecked box is wiped clean of an earlier mark.
  ACanvas->FillRect(R, GetCheckButtonColor(AState));
  if (!AChecked) return;
  int w = R.right - R.left - 2, h = R.bottom - R.top - 4;
  int x = (R.left + R.right) / 2 - 1;
  ACanvas->Pen()->SetColor(AColor);
  // The mark is the same thin line drawn three times, one row lower each time, which makes it
  // three pixels high. In a 9 by 9 face at the origin w is 7, h is 5 and x is 3. The first line
  // runs from (1,3) down to (3,5) and up towards (8,0), whose end point itself is not painted.
  for (int offset = 0; offset < 3; ++offset) {
    int y = (R.top + R.bottom + h) / 2 - 2 + offset;
    ACanvas->Polyline({TPoint{x - w / 2 + 1, y - h / 2}, TPoint{x, y}, TPoint{x + w / 2 + 2, y - h}});
  }
}

void TkcCustomLookAndFeelPainter::DrawCheckButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                  bool AChecked) {
  // Frame and face share the rectangle: the face starts where GetCheckBorderWidth says the frame
  // ends. A style that overrides one of the three has to keep the others in agreement.
  DrawCheckFrame(ACanvas, R, AState);
  DrawCheckFace(ACanvas, Shrink(R, GetCheckBorderWidth()), AState, AChecked,
                AState == kcbsDisabled ? clGrayText : clBtnText);
}

void TkcCustomLookAndFeelPainter::DrawRadioButton(TkcCanvas* ACanvas, int X, int Y, TkcButtonState AState,
                                                  bool AChecked, bool AHighlighted, TColor ABackgroundColor,
                                                  bool AFocused) {
  // The glyph is picked by the kind recovered from the painter's style code, so the styles share
  // one image list and need no drawing of their own.
  GetRadioButtonImages()->Draw(ACanvas, X, Y, AState, StyleCodeToLookAndFeelKind(GetPainterStyleCode()), AChecked,
                               AFocused, AHighlighted, ABackgroundColor);
}

TSize TkcCustomLookAndFeelPainter::GetRadioButtonExtent() { return GetRadioButtonImages()->GlyphSize(); }

void TkcCustomLookAndFeelPainter::DrawContent(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                              TkcButtonState, TAlignment AAlignmentHorz,
                                              TkcAlignmentVert AAlignmentVert, bool AMultiLine, bool AShowEndEllipsis,
                                              const String& AText, TFont* AFont, TColor ATextColor, TColor ABkColor,
                                              const TkcDrawBackgroundEvent& AOnDrawBackground, bool) {
  // A handler that returns true has painted the background itself. If there is no handler, or it
  // returns false, the plain colour is used. This happens before the test for empty text, so a
  // cell without text still gets its background.
  if (!(AOnDrawBackground && AOnDrawBackground(ACanvas, ABounds))) ACanvas->FillRect(ABounds, ABkColor);
  if (AText.empty()) return;
  ACanvas->Brush()->SetStyle(bsClear);
  // A null font means that the font already set on the canvas is kept. The state is not used here,
  // so disabled content is drawn in the colour the caller passes.
  if (AFont) ACanvas->SetFont(AFont);
  ACanvas->Font()->SetColor(ATextColor);
  ACanvas->DrawText(AText, ATextAreaBounds,
                    KcAlignmentTextFlags(AAlignmentHorz, AAlignmentVert, AMultiLine, AShowEndEllipsis));
  ACanvas->Brush()->SetStyle(bsSolid);
}

void TkcCustomLookAndFeelPainter::DrawHeader(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                             TkcBorders ANeighbors, TkcBorders ABorders, TkcButtonState AState,
                                             TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                             bool AMultiLine, bool AShowEndEllipsis, const String& AText, TFont* AFont,
                                             TColor ATextColor, TColor ABkColor,
                                             const TkcDrawBackgroundEvent& AOnDrawBackground, bool) {
  // Border and content do not overlap: the content rectangle leaves out the border width on the
  // sides listed in ABorders, so the background fill cannot cover the lines. On sides without a
  // border it reaches the edge.
  DrawHeaderBorder(ACanvas, ABounds, ANeighbors, ABorders);
  DrawContent(ACanvas, GetHeaderContentBounds(ABounds, ABorders), ATextAreaBounds, AState, AAlignmentHorz,
              AAlignmentVert, AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, ABkColor, AOnDrawBackground,
              false);
}

void TkcCustomLookAndFeelPainter::DrawHeaderCell(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                                 TkcBorders ANeighbors, TkcBorders ABorders, TkcButtonState AState,
                                                 TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                                 bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                                 TFont* AFont, TColor ATextColor, TColor ABkColor,
                                                 const TkcDrawBackgroundEvent& AOnDrawBackground) {
  // In the base style a header cell is an ordinary header. It is a separate method because the
  // ultra-flat style draws the two differently.
  DrawHeader(ACanvas, ABounds, ATextAreaBounds, ANeighbors, ABorders, AState, AAlignmentHorz, AAlignmentVert,
             AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, ABkColor, AOnDrawBackground, false);
}

void TkcCustomLookAndFeelPainter::DrawSection(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                              TkcBorders, TkcBorders ABorders, TkcButtonState AState,
                                              TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                              bool AMultiLine, bool AShowEndEllipsis, const String& AText, TFont* AFont,
                                              TColor ATextColor, TColor ABkColor) {
  DrawSectionBorder(ACanvas, ABounds, ABorders, AState);
  // The content rectangle depends on the state, because a section's border can have another width
  // when pressed.
  DrawSectionContent(ACanvas, GetSectionContentBounds(ABounds, AState), ATextAreaBounds, AState, AAlignmentHorz,
                     AAlignmentVert, AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, ABkColor);
}

void TkcCustomLookAndFeelPainter::DrawSectionContent(TkcCanvas* ACanvas, const TRect& ABounds,
                                                     const TRect& ATextAreaBounds, TkcButtonState AState,
                                                     TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                                     bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                                     TFont* AFont, TColor ATextColor, TColor ABkColor) {
  // The fill covers the unshifted bounds, while the text area is moved for a pressed section, so
  // the text appears to sink without uncovering anything behind it.
  ACanvas->FillRect(ABounds, ABkColor);
  DrawSectionText(ACanvas, GetSectionTextAreaBounds(ATextAreaBounds, AState), AState, AAlignmentHorz, AAlignmentVert,
                  AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor);
}

void TkcCustomLookAndFeelPainter::DrawSectionText(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                  TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                                  bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                                  TFont* AFont, TColor ATextColor) {
  if (AText.empty()) return;
  if (AFont) ACanvas->SetFont(AFont);
  ACanvas->Font()->SetColor(ATextColor);
  ACanvas->Brush()->SetStyle(bsClear);
  // Unlike DrawContent this passes the enabled flag on, so the text of a disabled section is drawn
  // as disabled.
  ACanvas->DrawText(AText, R, KcAlignmentTextFlags(AAlignmentHorz, AAlignmentVert, AMultiLine, AShowEndEllipsis),
                    AState != kcbsDisabled);
  ACanvas->Brush()->SetStyle(bsSolid);
}

// Grows R over the sides that are in ABorders but that a header with these neighbours does not
// draw itself. In the ultra-flat style a left neighbour removes the left border; if ABorders asks
// for it, the left side moves out by one border width, onto the neighbour's line.
TRect TkcCustomLookAndFeelPainter::ExtendHeaderBounds(const TRect& R, TkcBorders ANeighbors, TkcBorders ABorders) {
  return ShrinkSides(R, -GetHeaderBorderWidth(), ABorders - GetHeaderBorders(ANeighbors));
}

TRect TkcCustomLookAndFeelPainter::GetHeaderContentBounds(const TRect& R, TkcBorders ABorders) {
  return ShrinkSides(R, GetHeaderBorderWidth(), ABorders);
}

TRect TkcCustomLookAndFeelPainter::GetSectionTextAreaBounds(const TRect& R, TkcButtonState AState) {
  TRect r = R;
  // Matches the visual push of one pixel to the right and down.
  if (AState == kcbsPressed) OffsetRect(&r, 1, 1);
  return r;
}

TRect TkcCustomLookAndFeelPainter::GetSectionContentBounds(const TRect& R, TkcButtonState AState) {
  return Shrink(R, GetSectionBorderWidth(AState));
}

int TkcCustomLookAndFeelPainter::GetHeaderWidth(TkcCanvas* ACanvas, TkcBorders ABorders, const String& AText,
                                                TFont* AFont) {
  if (AFont) ACanvas->SetFont(AFont);
  int width = ACanvas->TextWidth(AText) + 4;
  if (ABorders.Contains(bLeft)) width += GetHeaderBorderWidth();
  if (ABorders.Contains(bRight)) width -= GetHeaderBorderWidth();
  return width;
}

void TkcCustomLookAndFeelPainter::DrawEngravedSortingMark(TkcCanvas* ACanvas, const TRect& R, bool AAscending,
                                                          TColor ALight, TColor ADark) {
  TSize size = GetSortingMarkSize();
  // The mark is a triangle with light and dark edges. An even width has no middle column, so the
  // apex is two pixels wide: for a width of 8, h2 is 4 and h1 is 3, the left edge meets it at x
  // and the right edge at x + 1. For a width of 7 both are 3 and the edges meet in one column.
  int w = size.cx, h = size.cy;
  bool even = w % 2 == 0;
  int x = (R.left + R.right) / 2 - (even ? 1 : 0);
  int h2 = w / 2, h1 = h2 - (even ? 1 : 0);
  // Here y is the row of the apex and s the direction from it to the base. With a rectangle 20
  // high and a mark 8 high, an ascending mark has its apex in row 6 and its base in row 13; a
  // descending one starts at 13 and goes back to 6. Both cover the same rows.
  int y = AAscending ? (R.top + R.bottom - h) / 2 : (R.top + R.bottom + h) / 2 - 1;
  int s = AAscending ? 1 : -1;
  TPen* pen = ACanvas->Pen();
  ACanvas->MoveTo(x + h2, y + (h - 2) * s);
  pen->SetColor(ALight);
  ACanvas->LineTo(x + h2 - h1, y);
  ACanvas->LineTo(x + h2, y + (h - 1) * s);
  // The base faces down in an ascending mark and up in a descending one, so it changes between
  // light and dark, while the right edge stays light and the left edge dark.
  pen->SetColor(AAscending ? ALight : ADark);
  ACanvas->LineTo(x - h1, y + (h - 1) * s);
  pen->SetColor(ADark);
  ACanvas->LineTo(x, y);
  ACanvas->LineTo(x - h1, y + (h - w % 2) * s);
}

TRect TkcCustomLookAndFeelPainter::GetFooterCellContentBounds(const TRect& R) {
  return Shrink(R, GetFooterCellContentOffset());
}

TRect TkcCustomLookAndFeelPainter::GetFooterCellTextAreaBounds(const TRect& R) {
  // Two pixels inside the content, so the text keeps clear of the footer's border in all
  // directions.
  return Shrink(GetFooterCellContentBounds(R), 2);
}

void TkcCustomLookAndFeelPainter::DrawFooterCell(TkcCanvas* ACanvas, const TRect& R, TAlignment AAlignmentHorz,
                                                 TkcAlignmentVert AAlignmentVert, bool AMultiLine, const String& AText,
                                                 TFont* AFont, TColor ATextColor, TColor ABkColor,
                                                 const TkcDrawBackgroundEvent& AOnDrawBackground) {
  DrawFooterCellBorder(ACanvas, R);
  // The last argument asks for a flat background. The Office 2003 style would otherwise put its
  // header gradient at the bottom of the footer cell.
  DrawContent(ACanvas, GetFooterCellContentBounds(R), GetFooterCellTextAreaBounds(R), kcbsDefault, AAlignmentHorz,
              AAlignmentVert, AMultiLine, false, AText, AFont, ATextColor, ABkColor, AOnDrawBackground, true);
}

void TkcCustomLookAndFeelPainter::DrawFilterCloseButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  DrawButtonFrame(ACanvas, R, AState);
  TRect r = Shrink(R, GetButtonBorderWidth(kcbsNormal));
  ACanvas->FillRect(r, GetButtonFaceColor(AState));
  // The cross takes half the button's extent and is made odd, so that both diagonals run through
  // the same middle pixel. An extent of 16 gives 8 and then 7.
  int size = GetFilterCloseButtonExtent().cx / 2;
  if (size % 2 == 0) --size;
  int x = (r.left + r.right - size) / 2, y = (r.top + r.bottom - size) / 2;
  if (AState == kcbsPressed) ++x, ++y;
  ACanvas->Pen()->SetColor(GetButtonGlyphColor(GetButtonGlyphState(AState)));
  // Two passes one column apart make the strokes two pixels wide. The targets lie one step beyond
  // the cross because a line leaves out its end point: with a size of 7 the first stroke covers
  // offsets 0 to 6.
  for (int dx = 0; dx < 2; ++dx) {
    ACanvas->MoveTo(x + dx, y);
    ACanvas->LineTo(x + dx + size, y + size);
    ACanvas->MoveTo(x + dx, y + size - 1);
    ACanvas->LineTo(x + dx + size, y - 1);
  }
}

void TkcCustomLookAndFeelPainter::DrawIndicatorItem(TkcCanvas* ACanvas, const TRect& R, int AKind, TColor ABkColor,
                                                    const TkcDrawBackgroundEvent& AOnDrawBackground) {
  // An empty header supplies the border and the background, which a handler may paint instead; the
  // text colour does not matter since there is no text. The picture is drawn afterwards, over it.
  DrawHeader(ACanvas, R, R, {}, GetHeaderBorders(TkcBorders{bTop, bBottom}), kcbsNormal, taLeftJustify, vaTop, false,
             false, "", nullptr, clNone, ABkColor, AOnDrawBackground, false);
  HIMAGELIST images = GetIndicatorImages();
  if (AKind < 1 || AKind > ImageList_GetImageCount(images)) return;  // no image for an unknown kind
  int w = 0, h = 0;
  ImageList_GetIconSize(images, &w, &h);
  // Kinds count from one and images from zero, so kind 1 shows image 0. The picture is centred at
  // its own size, without stretching, and its white areas stay transparent.
  ImageList_Draw(images, AKind - 1, ACanvas->Handle(), (R.left + R.right - w) / 2, (R.top + R.bottom - h) / 2,
                 ILD_TRANSPARENT);
}

void TkcCustomLookAndFeelPainter::DrawIndicatorCell(TkcCanvas* ACanvas, const TRect& R, int AKind, TColor ABkColor,
                                                    const TkcDrawBackgroundEvent& AOnDrawBackground) {
  // Goes through DrawHeaderCell with borders on all sides, so a style that frames cells
  // differently from headers does the same for the indicator.
  DrawHeaderCell(ACanvas, R, R, {}, kcAllBorders, kcbsNormal, taLeftJustify, vaTop, false, false, "", nullptr, clNone,
                 ABkColor, AOnDrawBackground);
  HIMAGELIST images = GetIndicatorImages();
  // Kind 0 stands for a cell without a picture and ends here, as do numbers beyond the list.
  if (AKind < 1 || AKind > ImageList_GetImageCount(images)) return;
  int w = 0, h = 0;
  ImageList_GetIconSize(images, &w, &h);
  ImageList_Draw(images, AKind - 1, ACanvas->Handle(), (R.left + R.right - w) / 2, (R.top + R.bottom - h) / 2,
                 ILD_TRANSPARENT);
}

void TkcCustomLookAndFeelPainter::DrawHeaderArrows(TkcCanvas* ACanvas, TRect R, int AArrows, int AArrowsOffset) {
  // Keeps the arrows below the top border and off the bottom line. With a border width of 2 and a
  // header from row 0 to 20, the rows left are 3 to 19; d is 8 and becomes 9, and y0 is 5. The
  // upright side of an arrow then runs from row 5 to 15 with the tip in row 10, five columns out.
  R.top += GetBorderWidth() + 1;
  R.bottom -= 1;
  int d = (R.bottom - R.top) / 2;
  if (d % 2 == 0) ++d;
  int y0 = (R.top + R.bottom - d) / 2 - 1;
  // The number works as two flags: 1 is the arrow at the left end, 2 the one at the right end and
  // 3 both. Any other value draws none. The left arrow points left and the right one right.
  if (AArrows == 1 || AArrows == 3) {
    int x0 = R.left + AArrowsOffset - 1;
    DrawTriangle(ACanvas, {TPoint{x0, y0}, TPoint{x0, y0 + d + 1}, TPoint{x0 - d / 2 - 1, y0 + d / 2 + 1}},
                 clWindowText);
  }
  if (AArrows == 2 || AArrows == 3) {
    int x0 = R.right - AArrowsOffset + 1;
    DrawTriangle(ACanvas, {TPoint{x0, y0}, TPoint{x0, y0 + d + 1}, TPoint{x0 + d / 2 + 1, y0 + d / 2 + 1}},
                 clWindowText);
  }
}

void TkcCustomLookAndFeelPainter::DrawHeaderWithArrows(TkcCanvas* ACanvas, const TRect& R, const String& AText,
                                                       TkcBorders ANeighbors, const TkcVisualParams& AParams,
                                                       int AArrows, int AArrowsOffset,
                                                       const TkcDrawBackgroundEvent& AOnDrawBackground) {
  DrawHeader(ACanvas, R, R, ANeighbors, GetHeaderBorders(ANeighbors), kcbsNormal, taCenter, vaCenter, false, false,
             AText, AParams.Font, AParams.TextColor, AParams.Color, AOnDrawBackground, false);
  // Drawn last, so the arrows stay visible where a long centred text reaches the ends.
  DrawHeaderArrows(ACanvas, R, AArrows, AArrowsOffset);
}

// ---- Standard painter -----------------------------------------------------------------------

TkcStandardLookAndFeelPainter* TkcStandardLookAndFeelPainter::Instance() {
  static TkcStandardLookAndFeelPainter p;
  return &p;
}

// The colour pairs are in the opposite order from those of DrawButtonFrame, which makes the
// control look sunken where a button looks raised.
void TkcStandardLookAndFeelPainter::PaintControlBorder(TkcCanvas* ACanvas, const TRect& R) {
  ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnHighlight, kcAllBorders);
  ACanvas->DrawTwoColorFrame(Shrink(R, 1), cl3DDkShadow, cl3DLight, kcAllBorders);
}

void TkcStandardLookAndFeelPainter::DrawButtonFrame(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  TRect r = R;
  // A pressed button gets two plain frames and no light and dark pair, so it does not look raised.
  // The frame is two pixels thick, the same as for a normal button.
  if (AState == kcbsPressed) {
    ACanvas->FrameRect(r, clBlack);
    ACanvas->FrameRect(Shrink(r, 1), clBtnShadow);
    return;
  }
  // The default button has an extra black line around it and the raised frame moves one pixel
  // inwards, so its frame is three pixels thick instead of two. DrawButton asks for the border
  // width of the state for this reason.
  if (AState == kcbsDefault) {
    ACanvas->FrameRect(r, clBlack);
    r = Shrink(r, 1);
  }
  ACanvas->DrawTwoColorFrame(r, clBtnHighlight, cl3DDkShadow, kcAllBorders);
  ACanvas->DrawTwoColorFrame(Shrink(r, 1), cl3DLight, clBtnShadow, kcAllBorders);
}

void TkcStandardLookAndFeelPainter::PaintExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                      TColor AColor) {
  ACanvas->DrawEdge(R, false, false, TkcBorders{bLeft, bTop});
  ACanvas->DrawEdge(R, false, true, TkcBorders{bRight, bBottom});
  TRect inner = Shrink(R, 1);
  ACanvas->DrawEdge(inner, false, false, TkcBorders{bRight, bBottom});
  // Stops one pixel short on the right and bottom, where the inner edge has just been drawn; on
  // the left and top there is no inner edge, so the fill starts right at the outer one.
  ACanvas->FillRect(TRect{inner.left, inner.top, inner.right - 1, inner.bottom - 1},
                    AColor == clDefault ? clBtnFace : AColor);
  DrawExpandSign(ACanvas, R, AExpanded, clBtnText);
  // Takes the button out of the clipping region, so background painted later on the same canvas
  // does not cover it. A caller that wants to draw here again has to restore the clipping.
  ACanvas->ExcludeClipRect(R);
}

void TkcStandardLookAndFeelPainter::DrawGroupExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                          TkcButtonState AState) {
  // Runs through the flat instance, so the frame and face come from the flat style and not from
  // this one.
  TkcFlatLookAndFeelPainter::Instance()->DrawGroupExpandButton(ACanvas, R, AExpanded, AState);
}

void TkcStandardLookAndFeelPainter::DrawCheckFrame(TkcCanvas* ACanvas, const TRect& R, TkcButtonState) {
  ACanvas->DrawEdge(R, true, false);
  ACanvas->DrawEdge(Shrink(R, 1), true, true);
}

void TkcStandardLookAndFeelPainter::DrawHeaderBorder(TkcCanvas* ACanvas, const TRect& R, TkcBorders ANeighbors,
                                                     TkcBorders) {
  ACanvas->DrawEdge(R, false, false);
  // Next to a neighbour a few pixels near the ends of the side edge are recoloured, mostly to the
  // face colour. The vertical line then stops short of the top and bottom, and a row of headers
  // looks joined instead of a row of separate buttons. Without neighbours the plain raised edge
  // remains.
  if (ANeighbors.Contains(bLeft)) {
    ACanvas->SetPixel(R.left, R.top + 1, clBtnFace);
    ACanvas->SetPixel(R.left, R.bottom - 2, clBtnFace);
  }
  if (ANeighbors.Contains(bRight)) {
    ACanvas->SetPixel(R.right - 1, R.top, clBtnHighlight);
    ACanvas->SetPixel(R.right - 1, R.top + 1, clBtnFace);
    ACanvas->SetPixel(R.right - 1, R.bottom - 2, clBtnFace);
  }
}

void TkcStandardLookAndFeelPainter::DrawSectionBorder(TkcCanvas* ACanvas, const TRect& R, TkcBorders ABorders,
                                                      TkcButtonState AState) {
  if (AState == kcbsPressed) {
    // Pressed sections get one flat line instead of the double raised frame; the two colours are
    // the same, so no side looks lit.
    ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnShadow, ABorders);
    return;
  }
  ACanvas->DrawTwoColorFrame(R, clBtnHighlight, cl3DDkShadow, ABorders);
  ACanvas->DrawTwoColorFrame(Shrink(R, 1), cl3DLight, clBtnShadow, ABorders);
}

void TkcStandardLookAndFeelPainter::DrawFilterDropDownButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                             bool AIsActive) {
  if (AState == kcbsPressed)
    ACanvas->DrawEdge(R, true, true);
  else
    ACanvas->DrawEdge(R, false, false);
  TRect inner = Shrink(R, 1);
  ACanvas->FillRect(inner, clBtnFace);
  // The blue arrow marks the active button; the face and frame do not depend on it.
  DrawDropDownArrow(ACanvas, inner, AIsActive ? clBlue : clBtnText);
}

void TkcStandardLookAndFeelPainter::DrawLevelTabBorder(TkcCanvas* ACanvas, const TRect& R, TkcBorder ASide,
                                                       TkcBorders ABorders, bool AVertical) {
  TRect r = R;
  // The strip for one side is cut back where it meets the other sides, and single pixels beside it
  // round off the corner. For the top side of a horizontal tab from column 10 to 50, the strip
  // covers 11 to 48, and pixels in columns 10 and 49 sit one row lower.
  if (AVertical) {
    if (ASide == bLeft) {
      r.top += ABorders.Contains(bTop) ? 2 : 1;
      r.bottom -= ABorders.Contains(bBottom) ? 2 : 1;
      ACanvas->SetPixel(r.left + 1, r.top - 1, clBtnHighlight);
      ACanvas->SetPixel(r.left + 1, r.bottom, clBtnHighlight);
    } else if ((ASide == bTop || ASide == bBottom) && ABorders.Contains(bLeft)) {
      r.left += 1;
    }
  } else if (ASide == bLeft || ASide == bRight) {
    if (ABorders.Contains(bTop)) r.top += 2;
    if (ABorders.Contains(bBottom)) r.bottom -= 1;
  } else if (ASide == bTop) {
    r.left += 1;
    r.right -= 1;
    ACanvas->SetPixel(r.left - 1, r.top + 1, clBtnHighlight);
    ACanvas->SetPixel(r.right, r.top + 1, clBtnHighlight);
  }
  // Light seems to come from the top left: the right side of a horizontal tab and the bottom side
  // of a vertical one are dark, the others bright.
  bool shadow = AVertical ? ASide == bBottom : ASide == bRight;
  ACanvas->FillRect(r, shadow ? clBtnShadow : clBtnHighlight);
}

void TkcStandardLookAndFeelPainter::PaintScrollBarPart(TkcCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                       TkcScrollBarPart APart, TkcButtonState AState) {
  AState = HotAsNormal(AState);
  if (PaintCommonScrollBarPart(ACanvas, R, APart, AState)) return;
  bool pressed = AState == kcbsPressed;
  if (APart == sbpLineUp || APart == sbpLineDown) {
    // Indexed by TkcArrowDirection, so the order up, down, left, right has to follow that enum.
    static const UINT kinds[] = {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT};
    UINT state = kinds[ScrollArrowDirection(AHorizontal, APart)];
    if (AState == kcbsDisabled) state |= DFCS_INACTIVE;
    if (pressed) state |= DFCS_FLAT;
    // The pressed arrow picture is shifted by one pixel, but the frames below are drawn at R
    // itself and cover its displaced edge.
    TRect r = R;
    if (pressed) OffsetRect(&r, 1, 1);
    ACanvas->Canvas()->RequiredState();
    DrawFrameControl(ACanvas->Handle(), &r, DFC_SCROLL, state);
  }
  // A thumb that is held down keeps its raised frame; just the arrow buttons change to the flat
  // one.
  if (pressed && APart != sbpThumbnail) {
    ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnShadow, kcAllBorders);
    ACanvas->DrawTwoColorFrame(Shrink(R, 1), clBtnFace, clBtnFace, kcAllBorders);
  } else {
    ACanvas->DrawTwoColorFrame(R, clBtnFace, cl3DDkShadow, kcAllBorders);
    ACanvas->DrawTwoColorFrame(Shrink(R, 1), clBtnHighlight, clBtnShadow, kcAllBorders);
  }
  // Just the thumb needs its middle filled. For an arrow button this would wipe out the picture
  // that DrawFrameControl has already painted.
  if (APart == sbpThumbnail) ACanvas->FillRect(Shrink(R, GetButtonBorderWidth(kcbsNormal)), clBtnFace);
}

void TkcStandardLookAndFeelPainter::DrawHeaderWithArrows(TkcCanvas* ACanvas, const TRect& R, const String& AText,
                                                         TkcBorders ANeighbors, const TkcVisualParams& AParams,
                                                         int AArrows, int AArrowsOffset,
                                                         const TkcDrawBackgroundEvent& AOnDrawBackground) {
  TkcBorders borders = kcAllBorders;
  // Sides that touch a neighbour get no line, so a row of headers shares one black outline. The
  // content bounds use the same set of sides and reach the edge where no line is drawn.
  if (ANeighbors.Contains(bLeft)) borders.Exclude(bLeft);
  if (ANeighbors.Contains(bRight)) borders.Exclude(bRight);
  ACanvas->FrameRect(R, clBlack, 1, borders);
  TRect content = GetHeaderContentBounds(R, borders);
  DrawContent(ACanvas, content, content, kcbsNormal, taCenter, vaCenter, false, false, AText, AParams.Font,
              AParams.TextColor, AParams.Color, AOnDrawBackground);
  DrawHeaderArrows(ACanvas, R, AArrows, AArrowsOffset);
}

namespace {
// Two lines across the splitter (top and bottom, or left and right).
void SplitterLines(TkcCanvas* ACanvas, const TRect& R, bool AHorizontal, TColor AFirst, TColor ASecond) {
  SideLine(ACanvas, R, AHorizontal ? bTop : bLeft, AFirst);
  SideLine(ACanvas, R, AHorizontal ? bBottom : bRight, ASecond);
}
// One pixel longer at both ends and one thinner on both sides.
TRect AdjustSplitter(TRect R, bool AHorizontal) {
  if (AHorizontal)
    InflateRect(&R, 1, -1);
  else
    InflateRect(&R, -1, 1);
  return R;
}
void FillSplitter(TkcCanvas* ACanvas, const TRect& R, const TkcVisualParams& AParams) {
  // With an empty border set and a border width of zero this comes down to filling the rectangle
  // as the visual parameters say.
  ACanvas->FillRectWithFrame(R, AParams, {}, clDefault, 0);
}
}  // namespace

void TkcStandardLookAndFeelPainter::DrawSplitter(TkcCanvas* ACanvas, const TRect& R, const TkcVisualParams& AParams,
                                                 bool AHorizontal) {
  // Works inwards in rings. A horizontal splitter 100 wide and 6 high has its outer lines in rows
  // 0 and 5. The adjusted rectangle runs from -1 to 101 and rows 1 to 5, which puts the second
  // pair in rows 1 and 4, and rows 2 and 3 are filled. The growing overhang at the ends keeps side
  // edges out of view if the caller clips to R.
  SplitterLines(ACanvas, R, AHorizontal, clBtnFace, cl3DDkShadow);
  TRect r = AdjustSplitter(R, AHorizontal);
  SplitterLines(ACanvas, r, AHorizontal, clBtnHighlight, clBtnShadow);
  FillSplitter(ACanvas, AdjustSplitter(r, AHorizontal), AParams);
}

// ---- Flat painter ---------------------------------------------------------------------------

TkcFlatLookAndFeelPainter* TkcFlatLookAndFeelPainter::Instance() {
  static TkcFlatLookAndFeelPainter p;
  return &p;
}

void TkcFlatLookAndFeelPainter::DrawButtonFrame(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  if (AState == kcbsPressed) {
    // The colour order is swapped against the normal button, which makes the frame look pushed in.
    ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnHighlight, kcAllBorders);
  } else if (AState == kcbsDefault) {
    // The default button has a second line: black outside and the raised frame one pixel further
    // in. Its frame is two pixels thick, those of the other states one.
    ACanvas->FrameRect(R, clBlack);
    ACanvas->DrawTwoColorFrame(Shrink(R, 1), clBtnHighlight, clBtnShadow, kcAllBorders);
  } else {
    ACanvas->DrawTwoColorFrame(R, clBtnHighlight, clBtnShadow, kcAllBorders);
  }
}

void TkcFlatLookAndFeelPainter::PaintExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded, TColor AColor) {
  DrawButton(ACanvas, R, "", kcbsNormal, true, AColor == clDefault ? clBtnFace : AColor);
  // The sign is laid out one pixel inside the button and is therefore a little smaller than in the
  // styles that pass the full rectangle.
  DrawExpandSign(ACanvas, Shrink(R, 1), AExpanded, clBtnText);
  ACanvas->ExcludeClipRect(R);
}

void TkcFlatLookAndFeelPainter::DrawCheckFrame(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  ACanvas->DrawEdge(R, true, true);
  // The second ring takes the colour of the box itself. The frame uses up two pixels, but just the
  // outer one is seen as a line.
  ACanvas->FrameRect(Shrink(R, 1), GetCheckButtonColor(AState));
}

void TkcFlatLookAndFeelPainter::DrawSectionBorder(TkcCanvas* ACanvas, const TRect& R, TkcBorders ABorders,
                                                  TkcButtonState AState) {
  if (AState == kcbsPressed)
    ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnHighlight, ABorders);
  else
    ACanvas->DrawTwoColorFrame(R, clBtnHighlight, clBtnShadow, ABorders);
}

void TkcFlatLookAndFeelPainter::PaintScrollBarPart(TkcCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                   TkcScrollBarPart APart, TkcButtonState AState) {
  AState = HotAsNormal(AState);
  if (PaintCommonScrollBarPart(ACanvas, R, APart, AState)) return;
  DrawButton(ACanvas, R, "", AState);
  // The arrow is sized from the area inside the normal border, so the frame does not count towards
  // its size. The thumb has no arrow.
  if (APart != sbpThumbnail)
    DrawStateArrow(ACanvas, Shrink(R, GetButtonBorderWidth(kcbsNormal)), AState,
                   ScrollArrowDirection(AHorizontal, APart));
}

void TkcFlatLookAndFeelPainter::DrawSplitter(TkcCanvas* ACanvas, const TRect& R, const TkcVisualParams& AParams,
                                             bool AHorizontal) {
  SplitterLines(ACanvas, R, AHorizontal, clBtnHighlight, clBtnShadow);
  FillSplitter(ACanvas, AdjustSplitter(R, AHorizontal), AParams);
}

// ---- Ultra-flat painter ---------------------------------------------------------------------

TkcUltraFlatLookAndFeelPainter* TkcUltraFlatLookAndFeelPainter::Instance() {
  static TkcUltraFlatLookAndFeelPainter p;
  return &p;
}

TColor TkcUltraFlatLookAndFeelPainter::GetButtonFaceColor(TkcButtonState AState) {
  // Hot and pressed colours come from functions and not from fixed system colours; the radio
  // glyphs ask the same functions, so both match.
  if (AState == kcbsHot) return GetUltraFlatHotColor();
  if (AState == kcbsPressed) return GetUltraFlatPressedColor();
  return clBtnFace;
}

TRect TkcUltraFlatLookAndFeelPainter::GetButtonFocusRectangle(TkcCanvas*, const TRect& R) {
  // One pixel closer to the edge than in the base style; a button of 6 pixels or less in either
  // direction has no room and answers the full rectangle.
  TRect r = Shrink(R, 3);
  return IsRectEmpty(&r) ? R : r;
}

TRect TkcUltraFlatLookAndFeelPainter::GetButtonGroupBorderWidths(int ACount, int AIndex) {
  // Buttons of a group share their separating lines. For three buttons the left and right widths
  // are 2 and 1, then 1 and 1, then 1 and 2; the extra pixel at the ends is the border of the
  // group. A group of one gets 2 on all sides.
  return TRect{AIndex == 0 ? 2 : 1, 2, AIndex == ACount - 1 ? 2 : 1, 2};
}

TColor TkcUltraFlatLookAndFeelPainter::GetButtonGlyphColor(TkcButtonState AState, TColor ADefault) {
  // The pressed face is a strong colour, so the glyph takes the highlight text colour even if the
  // caller passed another one.
  if (AState == kcbsPressed) return clHighlightText;
  return TkcCustomLookAndFeelPainter::GetButtonGlyphColor(AState, ADefault);
}

void TkcUltraFlatLookAndFeelPainter::DrawButtonFrame(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  switch (AState) {
    // The default button gets two lines of the same colour, one inside the other, so its frame is
    // twice as thick as that of the other states.
    case kcbsDefault:
      ACanvas->FrameRect(R, clWindowFrame);
      ACanvas->FrameRect(Shrink(R, 1), clWindowFrame);
      break;
    case kcbsNormal: ACanvas->FrameRect(R, clBtnText); break;
    case kcbsDisabled: ACanvas->FrameRect(R, clBtnShadow); break;
    default: ACanvas->FrameRect(R, clHighlight); break;
  }
}

void TkcUltraFlatLookAndFeelPainter::DrawGroupButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                     int AButtonCount, int AButtonIndex, TColor ABorderColor) {
  TRect r = R;
  // Leaves the outermost ring to DrawButtonGroupBorder: the top and bottom rows for any button,
  // the left column for the first and the right column for the last.
  ++r.top, --r.bottom;
  bool first = AButtonIndex == 0, last = AButtonIndex == AButtonCount - 1;
  if (first) ++r.left;
  if (last) --r.right;
  // Resting buttons carry a frame in the colour the caller passes. The remaining states go on
  // below, where the separators take the hot border colour.
  if (AState == kcbsNormal || AState == kcbsDisabled) {
    ACanvas->FrameRect(r, ABorderColor);
    ACanvas->FillRect(Shrink(r, 1), GetButtonFaceColor(AState));
    return;
  }
  // Separators are drawn just towards other buttons of the group. The middle button of three, 20
  // wide, has lines in columns 0 and 19 and its face in 1 to 18; the first button has no line on
  // the left.
  if (!first) {
    ACanvas->FillRect(TRect{r.left, r.top, r.left + 1, r.bottom}, GetHotBorderColor());
    ++r.left;
  }
  if (!last) {
    ACanvas->FillRect(TRect{r.right - 1, r.top, r.right, r.bottom}, GetHotBorderColor());
    --r.right;
  }
  ACanvas->FillRect(r, GetButtonFaceColor(AState));
}

void TkcUltraFlatLookAndFeelPainter::DrawButtonGroupBorder(TkcCanvas* ACanvas, const TRect& R, bool AActive,
                                                           bool AHot) {
  // Active goes before hot, so the border does not change when the mouse moves over an active
  // group.
  ACanvas->FrameRect(R, AActive ? clBtnText : AHot ? GetHotBorderColor() : clBtnShadow);
}

void TkcUltraFlatLookAndFeelPainter::PaintExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                       TColor AColor) {
  ACanvas->FrameRect(R, clBtnShadow);
  ACanvas->FillRect(Shrink(R, 1), AColor == clDefault ? clBtnFace : AColor);
  DrawExpandSign(ACanvas, R, AExpanded, clBtnText);
  ACanvas->ExcludeClipRect(R);
}

void TkcUltraFlatLookAndFeelPainter::DrawCheckFrame(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  ACanvas->FrameRect(R, clBtnText);
  // Fills the ring inside the line with the box colour of the state, so the frame looks thin and
  // no gap shows between it and the face.
  ACanvas->FrameRect(Shrink(R, 1), GetCheckButtonColor(AState));
}

void TkcUltraFlatLookAndFeelPainter::DrawHeaderBorder(TkcCanvas* ACanvas, const TRect& R, TkcBorders,
                                                      TkcBorders ABorders) {
  // Right and bottom lines are drawn whatever ABorders says; left and top need to be asked for.
  // This goes with GetHeaderBorders: a neighbour on the left or above has already drawn the shared
  // line as its own right or bottom one.
  TkcBorders sides{bRight, bBottom};
  if (ABorders.Contains(bLeft)) sides.Include(bLeft);
  if (ABorders.Contains(bTop)) sides.Include(bTop);
  ACanvas->FrameRect(R, clBtnText, 1, sides);
}

void TkcUltraFlatLookAndFeelPainter::DrawHeaderCell(TkcCanvas* ACanvas, const TRect& ABounds,
                                                    const TRect& ATextAreaBounds, TkcBorders ANeighbors,
                                                    TkcBorders ABorders, TkcButtonState AState,
                                                    TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                                    bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                                    TFont* AFont, TColor ATextColor, TColor ABkColor,
                                                    const TkcDrawBackgroundEvent& AOnDrawBackground) {
  // The order is the reverse of DrawHeader: the content fills the full bounds first and the border
  // is drawn over it afterwards, one pixel inside. A ring of background thus remains outside the
  // line, and the text area shrinks by one pixel to make up for part of it.
  DrawContent(ACanvas, ABounds, Shrink(ATextAreaBounds, 1), AState, AAlignmentHorz, AAlignmentVert, AMultiLine,
              AShowEndEllipsis, AText, AFont, ATextColor, ABkColor, AOnDrawBackground);
  DrawHeaderBorder(ACanvas, Shrink(ABounds, 1), ANeighbors, ABorders);
}

void TkcUltraFlatLookAndFeelPainter::DrawSectionContent(TkcCanvas* ACanvas, const TRect& ABounds,
                                                        const TRect& ATextAreaBounds, TkcButtonState AState,
                                                        TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                                        bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                                        TFont* AFont, TColor ATextColor, TColor ABkColor) {
  // The state colours replace the caller's colour for hot, pressed and disabled sections; normal
  // and default ones keep what the caller passed.
  if (AState == kcbsHot || AState == kcbsPressed || AState == kcbsDisabled) ABkColor = GetButtonFaceColor(AState);
  TkcCustomLookAndFeelPainter::DrawSectionContent(ACanvas, ABounds, ATextAreaBounds, AState, AAlignmentHorz,
                                                  AAlignmentVert, AMultiLine, AShowEndEllipsis, AText, AFont,
                                                  ATextColor, ABkColor);
}

// Drops the sides where a neighbour already supplies the line. Right and bottom stay, because this
// header supplies them to the neighbours that follow. Without neighbours the header has all four
// borders.
TkcBorders TkcUltraFlatLookAndFeelPainter::GetHeaderBorders(TkcBorders ANeighbors) {
  TkcBorders borders = kcAllBorders;
  if (ANeighbors.Contains(bLeft)) borders.Exclude(bLeft);
  if (ANeighbors.Contains(bTop)) borders.Exclude(bTop);
  return borders;
}

void TkcUltraFlatLookAndFeelPainter::DrawFilterDropDownButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                              bool AIsActive) {
  ACanvas->FrameRect(R, GetFilterDropDownButtonBorderColor(AState));
  TRect inner = Shrink(R, 1);
  ACanvas->FillRect(inner, GetButtonFaceColor(AState));
  DrawDropDownArrow(ACanvas, inner, AIsActive ? clBlue : GetButtonGlyphColor(AState));
}

void TkcUltraFlatLookAndFeelPainter::DrawLevelTabBorder(TkcCanvas* ACanvas, const TRect& R, TkcBorder ASide, TkcBorders,
                                                        bool AVertical) {
  bool side = AVertical ? ASide == bBottom : ASide == bRight;
  TRect r = R;
  // The right side of a horizontal tab ends above the bottom border, so the two colours do not
  // meet in the corner. The vertical layout is not shortened.
  if (side && !AVertical) r.bottom -= GetLevelTabBorderWidth();
  ACanvas->FillRect(r, side ? GetLevelTabSideColor() : GetLevelTabBorderColor());
}

void TkcUltraFlatLookAndFeelPainter::PaintScrollBarPart(TkcCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                        TkcScrollBarPart APart, TkcButtonState AState) {
  // The hot state is kept here, unlike in the standard and flat styles, because this style has a
  // face colour for it.
  if (PaintCommonScrollBarPart(ACanvas, R, APart, AState)) return;
  DrawButton(ACanvas, R, "", AState);
  if (APart != sbpThumbnail) DrawStateArrow(ACanvas, R, AState, ScrollArrowDirection(AHorizontal, APart));
}

void TkcUltraFlatLookAndFeelPainter::DrawSplitter(TkcCanvas* ACanvas, const TRect& R, const TkcVisualParams& AParams,
                                                  bool AHorizontal) {
  // Both lines have the same colour, so the splitter looks flat; one method supplies it, and the
  // Office 2003 style overrides just that.
  SplitterLines(ACanvas, R, AHorizontal, GetSplitterBorderColor(), GetSplitterBorderColor());
  FillSplitter(ACanvas, AdjustSplitter(R, AHorizontal), AParams);
}

// ---- Office 2003 painter --------------------------------------------------------------------

TkcOffice11LookAndFeelPainter* TkcOffice11LookAndFeelPainter::Instance() {
  static TkcOffice11LookAndFeelPainter p;
  return &p;
}

// These colours are read from the shared Office 2003 values at each call, so a palette change
// shows at the next painting without any step in the painter.
TColor TkcOffice11LookAndFeelPainter::GetFilterBoxDefaultColor() { return Office11FilterBoxColor; }
TColor TkcOffice11LookAndFeelPainter::GetFilterBoxDefaultTextColor() { return Office11FilterBoxTextColor; }
TColor TkcOffice11LookAndFeelPainter::GetFooterDefaultColor() { return Office11BackgroundColor; }
TColor TkcOffice11LookAndFeelPainter::GetGroupDefaultColor() { return Office11GroupRowColor; }
TColor TkcOffice11LookAndFeelPainter::GetGroupByBoxDefaultColor() { return Office11GroupByBoxColor; }
TColor TkcOffice11LookAndFeelPainter::GetGroupByBoxDefaultTextColor() { return Office11GradientLightColor; }
TColor TkcOffice11LookAndFeelPainter::GetCalendarHeaderDefaultColor() { return Office11BackgroundColor; }
TColor TkcOffice11LookAndFeelPainter::GetCalendarSelectionDefaultColor() { return Office11SelectionColor; }
TColor TkcOffice11LookAndFeelPainter::GetSplitterBorderColor() { return Office11ElementBorderColor; }
TColor TkcOffice11LookAndFeelPainter::GetExtraDefaultColor6() { return Office11ContentAltColor; }
TColor TkcOffice11LookAndFeelPainter::GetLevelTabDefaultColor() { return Office11LightBackgroundColor; }
TColor TkcOffice11LookAndFeelPainter::GetExtraDefaultColor12() { return Office11BackgroundColor; }
TColor TkcOffice11LookAndFeelPainter::GetHotBorderColor() { return Office11SelectedBorderColor; }
TColor TkcOffice11LookAndFeelPainter::GetHeaderBottomColor() { return Office11GradientDarkColor; }
TColor TkcOffice11LookAndFeelPainter::GetHeaderDarkLineColor() { return Office11HeaderDarkLineColor; }
TColor TkcOffice11LookAndFeelPainter::GetHeaderLightLineColor() { return Office11HeaderLightLineColor; }
TColor TkcOffice11LookAndFeelPainter::GetHeaderMiddleColor() {
  // An even blend of the light and dark gradient colours; DrawHeaderBorder uses it for the upper
  // end of its lines.
  return MixColors(Office11GradientLightColor, Office11GradientDarkColor, 50);
}

void TkcOffice11LookAndFeelPainter::PaintControlBorder(TkcCanvas* ACanvas, const TRect& R) {
  ACanvas->FrameRect(R, Office11BorderColor);
}

TColor TkcOffice11LookAndFeelPainter::GetButtonFaceColor(TkcButtonState AState) {
  switch (AState) {
    case kcbsHot: return Office11HotButtonColor;
    case kcbsPressed: return Office11PressedButtonColor;
    case kcbsDisabled: return clBtnFace;
    default: return Office11BackgroundColor;
  }
}

TColor TkcOffice11LookAndFeelPainter::GetButtonGlyphColor(TkcButtonState AState, TColor) {
  // Pressed buttons have highlight text except under the Luna schemes, where the normal glyph
  // colour is used. The colour passed by the caller is ignored, unlike in the base style.
  if (AState == kcbsPressed && !IsLunaColorScheme()) return clHighlightText;
  if (AState == kcbsDisabled) return Office11DisabledColor;
  return Office11GlyphColor;
}

void TkcOffice11LookAndFeelPainter::DrawButtonFrame(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  switch (AState) {
    // Just the default button keeps the double frame of the ultra-flat style; hot and pressed
    // buttons share the selected border colour in the last case.
    case kcbsDefault: TkcUltraFlatLookAndFeelPainter::DrawButtonFrame(ACanvas, R, AState); break;
    case kcbsNormal: ACanvas->FrameRect(R, clBtnText); break;
    case kcbsDisabled: ACanvas->FrameRect(R, Office11DisabledColor); break;
    default: ACanvas->FrameRect(R, Office11SelectedBorderColor); break;
  }
}

void TkcOffice11LookAndFeelPainter::PaintExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded, TColor) {
  // Registers as a user of the Office 2003 resources while the picture is taken and drawn, and
  // gives that up at the end. The two calls have to stay paired on any path through here, so no
  // return belongs between them.
  AddOffice11ColorsUser();
  TBitmap* source = Office11ExpandButtonBitmap(AExpanded);
  if (source && !source->Empty()) {
    // Works on a copy, because the corner pixels are tinted for this one place on the canvas and
    // the shared picture has to stay as it is.
    TBitmap bitmap;
    bitmap.Assign(source);
    // The rounded corners blend into what lies under them.
    TColor topLeft = ACanvas->Pixel(R.left, R.top), bottomRight = ACanvas->Pixel(R.right - 1, R.bottom - 1);
    // The fixed positions 0 and 10 fit a picture of 11 by 11 pixels. The top left corner blends
    // with the pixel found there, and the other three share one blend with the bottom right pixel.
    // The canvas is read before the picture is drawn, since afterwards those pixels are gone.
    bitmap.Canvas()->SetPixels(0, 0, MixColors(Office11ExpandButtonColor1, topLeft, 25));
    TColor corner = MixColors(Office11ExpandButtonColor2, bottomRight, 25);
    bitmap.Canvas()->SetPixels(10, 10, corner);
    bitmap.Canvas()->SetPixels(0, 10, corner);
    bitmap.Canvas()->SetPixels(10, 0, corner);
    ACanvas->Draw(R.left, R.top, &bitmap);
  }
  RemoveOffice11ColorsUser();
}

TColor TkcOffice11LookAndFeelPainter::GetCheckButtonColor(TkcButtonState AState) {
  // Hot, pressed and disabled boxes take the button colours of this style; for the rest the base
  // rule applies.
  if (AState == kcbsHot || AState == kcbsPressed || AState == kcbsDisabled) return GetButtonFaceColor(AState);
  return TkcCustomLookAndFeelPainter::GetCheckButtonColor(AState);
}

TColor TkcOffice11LookAndFeelPainter::GetFilterDropDownButtonBorderColor(TkcButtonState AState) {
  // The resting button gets the dark line of the headers; in any other state it takes the selected
  // border colour.
  return AState == kcbsNormal ? GetHeaderDarkLineColor() : Office11SelectedBorderColor;
}

void TkcOffice11LookAndFeelPainter::DrawContent(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                                TkcButtonState AState, TAlignment AAlignmentHorz,
                                                TkcAlignmentVert AAlignmentVert, bool AMultiLine, bool AShowEndEllipsis,
                                                const String& AText, TFont* AFont, TColor ATextColor, TColor,
                                                const TkcDrawBackgroundEvent& AOnDrawBackground, bool AFlatBackground) {
  bool hot = AState == kcbsHot;
  if (!(AOnDrawBackground && AOnDrawBackground(ACanvas, ABounds))) {
    TColor c = hot ? Office11GradientLightColor : GetHeaderDefaultColor();
    if (AFlatBackground) {
      ACanvas->FillRect(ABounds, c);
    } else {
      // The plain colour ends three rows above the bottom and the gradient covers the last four,
      // so they overlap by one row and leave no seam. With 20 rows the plain part is 0 to 16 and
      // the gradient 16 to 19. For a hot header both ends of the gradient are the same colour.
      ACanvas->FillRect(TRect{ABounds.left, ABounds.top, ABounds.right, ABounds.bottom - 3}, c);
      FillGradientRect(ACanvas->Handle(), TRect{ABounds.left, ABounds.bottom - 4, ABounds.right, ABounds.bottom}, c,
                       hot ? c : GetHeaderBottomColor(), false);
    }
  }
  // The base version is called for its text alone: the handler passed in returns true, which stops
  // it from filling the background again over the gradient. The clNone passed as background colour
  // is therefore not used.
  TkcCustomLookAndFeelPainter::DrawContent(ACanvas, ABounds, ATextAreaBounds, AState, AAlignmentHorz, AAlignmentVert,
                                           AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, clNone,
                                           [](TkcCanvas*, const TRect&) { return true; });
  // The hot strip is drawn after the text and reaches one pixel beyond the bounds at the left and
  // bottom, so it also covers the border line there.
  if (hot)
    FillGradientRect(ACanvas->Handle(), TRect{ABounds.left - 1, ABounds.bottom - 2, ABounds.right, ABounds.bottom + 1},
                     Office11HotButtonColor, Office11HotButtonDarkColor, false);
}

void TkcOffice11LookAndFeelPainter::DrawHeaderBorder(TkcCanvas* ACanvas, const TRect& R, TkcBorders ANeighbors,
                                                     TkcBorders ABorders) {
  TColor middle = GetHeaderMiddleColor(), bottom = GetHeaderBottomColor();
  TColor dark = GetHeaderDarkLineColor(), light = GetHeaderLightLineColor();
  TColor blend = MixColors(middle, bottom, 25);
  auto vline = [&](int x, int y1, int y2, TColor c) { ACanvas->FillRect(TRect{x, y1, x + 1, y2}, c); };
  if (ABorders.Contains(bTop)) SideLine(ACanvas, R, bTop, middle);
  if (ABorders.Contains(bBottom)) SideLine(ACanvas, R, bBottom, dark);
  // The side lines are built from a plain stretch with blended pixels at the ends, so they fade
  // into the header's gradient. With a left neighbour and 20 rows, rows 1 and 2 are the middle
  // colour, 3 to 16 light, 17 a blend and 18 the bottom colour. Without one, rows 1 to 17 are
  // light and just row 18 differs. The order counts, since later pixels overwrite the ends of the
  // line.
  if (ABorders.Contains(bLeft)) {
    ACanvas->SetPixel(R.left, R.top + 1, middle);
    if (ANeighbors.Contains(bLeft)) {
      vline(R.left, R.top + 2, R.bottom - 3, light);
      ACanvas->SetPixel(R.left, R.top + 2, middle);
      ACanvas->SetPixel(R.left, R.bottom - 3, blend);
      ACanvas->SetPixel(R.left, R.bottom - 2, bottom);
    } else {
      vline(R.left, R.top + 1, R.bottom - 2, light);
      ACanvas->SetPixel(R.left, R.bottom - 2, bottom);
    }
  }
  // The right side mirrors the left one with the dark colour. Where no neighbour follows, the end
  // pixels are mixed half and half with the dark line, which softens the outer corners.
  if (ABorders.Contains(bRight)) {
    int x = R.right - 1;
    if (ANeighbors.Contains(bRight)) {
      vline(x, R.top + 2, R.bottom - 3, dark);
      ACanvas->SetPixel(x, R.top + 1, middle);
      ACanvas->SetPixel(x, R.top + 2, middle);
      ACanvas->SetPixel(x, R.bottom - 3, blend);
      ACanvas->SetPixel(x, R.bottom - 2, bottom);
    } else {
      vline(x, R.top + 1, R.bottom - 2, dark);
      ACanvas->SetPixel(x, R.top, MixColors(middle, dark, 50));
      ACanvas->SetPixel(x, R.bottom - 2, MixColors(bottom, dark, 50));
    }
  }
}

void TkcOffice11LookAndFeelPainter::DrawHeader(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                               TkcBorders ANeighbors, TkcBorders ABorders, TkcButtonState AState,
                                               TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                               bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                               TFont* AFont, TColor ATextColor, TColor ABkColor,
                                               const TkcDrawBackgroundEvent&, bool AIsLast) {
  // The caller's background handler is not passed on, so headers in this style keep their own
  // gradient. DrawContent gets a null handler and paints the background itself.
  TkcCustomLookAndFeelPainter::DrawHeader(ACanvas, ABounds, ATextAreaBounds, ANeighbors, ABorders, AState,
                                          AAlignmentHorz, AAlignmentVert, AMultiLine, AShowEndEllipsis, AText, AFont,
                                          ATextColor, ABkColor, nullptr, AIsLast);
}

void TkcOffice11LookAndFeelPainter::DrawSection(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                                TkcBorders ANeighbors, TkcBorders ABorders, TkcButtonState AState,
                                                TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                                bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                                TFont* AFont, TColor ATextColor, TColor ABkColor) {
  // Sections look like headers here. The pressed effect comes afterwards as a separate layer over
  // the finished header.
  DrawHeader(ACanvas, ABounds, ATextAreaBounds, ANeighbors, ABorders, AState, AAlignmentHorz, AAlignmentVert,
             AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, ABkColor, nullptr, false);
  if (AState == kcbsPressed) DrawHeaderPressed(ACanvas, ABounds);
}

void TkcOffice11LookAndFeelPainter::PaintScrollBarPart(TkcCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                       TkcScrollBarPart APart, TkcButtonState AState) {
  // Scroll bars follow the theme whenever one is available for them, without asking whether native
  // style is wanted. Otherwise they look like those of the standard style.
  if (IsThemeObjectAvailable(totScrollBar))
    TkcWinXPLookAndFeelPainter::Instance()->PaintScrollBarPart(ACanvas, AHorizontal, R, APart, AState);
  else
    TkcStandardLookAndFeelPainter::Instance()->PaintScrollBarPart(ACanvas, AHorizontal, R, APart, AState);
}

void TkcOffice11LookAndFeelPainter::DrawHeaderWithArrows(TkcCanvas* ACanvas, const TRect& R, const String& AText,
                                                         TkcBorders, const TkcVisualParams& AParams, int AArrows,
                                                         int AArrowsOffset,
                                                         const TkcDrawBackgroundEvent& AOnDrawBackground) {
  // Leaves a ring of one pixel unpainted and draws no border, so the neighbours do not matter
  // here. The background colour comes from the parameters and not from the header gradient.
  TRect inner = Shrink(R, 1);
  if (!(AOnDrawBackground && AOnDrawBackground(ACanvas, inner))) ACanvas->FillRect(inner, AParams.Color);
  if (!AText.empty()) {
    if (AParams.Font) ACanvas->SetFont(AParams.Font);
    ACanvas->Font()->SetColor(AParams.TextColor);
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->DrawText(AText, inner, kctfHCenter | kctfVCenter | kctfSingleLine);
    ACanvas->Brush()->SetStyle(bsSolid);
  }
  DrawHeaderArrows(ACanvas, R, AArrows, AArrowsOffset);
}

void TkcOffice11LookAndFeelPainter::DrawToolButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  // The native instance is used even if native style is off; it tests for the theme itself and has
  // its own fallback.
  TkcWinXPLookAndFeelPainter::Instance()->DrawToolButton(ACanvas, R, AState);
}

// ---- Native painter -------------------------------------------------------------------------

namespace {
constexpr int TMT_TEXTCOLOR = 3803, TMT_BORDERCOLOR = 3801, TMT_BTNFACE = 204;

HTHEME Theme(TkcThemedObjectType AType) { return GetThemeHandle(AType); }

// Distances of the content rectangle the theme reports for a 100 x 100 rectangle.
bool ContentInsets(HTHEME ATheme, int APart, int AState, TRect& AInsets) {
  RECT r{0, 0, 100, 100}, content{};
  if (GetThemeBackgroundContentRect(ATheme, HDC(), APart, AState, &r, &content) != S_OK) return false;
  // Turns positions into distances from the sides: a content rectangle of 3, 2, 96, 97 becomes the
  // insets 3, 2, 4, 3. If the theme gives no answer, the insets are left untouched and the caller
  // has to use its own default.
  AInsets = TRect{content.left, content.top, 100 - content.right, 100 - content.bottom};
  return true;
}

TSize PartSize(HTHEME ATheme, int APart, int AState) {
  // Zero to begin with, so a call that does not fill it in gives an empty size.
  SIZE s{};
  GetThemePartSize(ATheme, HDC(), APart, AState, nullptr, TS_TRUE, &s);
  return s;
}

// Translates a button state into the number a theme part uses. The numbers are passed in the order
// default, normal, hot, pressed, disabled, and a value that matches none of the first four counts
// as disabled.
int StateOf(TkcButtonState AState, int ADefault, int ANormal, int AHot, int APressed, int ADisabled) {
  switch (AState) {
    case kcbsDefault: return ADefault;
    case kcbsNormal: return ANormal;
    case kcbsHot: return AHot;
    case kcbsPressed: return APressed;
    default: return ADisabled;
  }
}

int CheckThemeState(TkcButtonState AState, bool AChecked) {
  // The checked states follow four places after the unchecked ones: hot and unchecked is 2, hot
  // and checked is 4 + 2 = 6.
  return (AChecked ? 4 : 0) + StateOf(AState, 1, 1, 2, 3, 4);
}
int FilterThemeState(TkcButtonState AState) { return StateOf(AState, 1, 1, 2, 3, 4); }
}  // namespace

int GetPushButtonThemeState(TkcButtonState AState) { return StateOf(AState, 5, 1, 2, 3, 4); }

TkcWinXPLookAndFeelPainter* TkcWinXPLookAndFeelPainter::Instance() {
  static TkcWinXPLookAndFeelPainter p;
  return &p;
}

// Has to agree with PaintControlBorder below, which paints a ring of one pixel with a theme and
// the two lines of the standard style without.
int TkcWinXPLookAndFeelPainter::GetBorderWidth() { return Theme(totListView) ? 1 : 2; }

void TkcWinXPLookAndFeelPainter::PaintControlBorder(TkcCanvas* ACanvas, const TRect& R) {
  HTHEME theme = Theme(totListView);
  if (!theme) return TkcStandardLookAndFeelPainter::PaintControlBorder(ACanvas, R);
  HDC dc = ACanvas->Handle();
  // The theme can draw just a whole background, so the inside is cut out of the clipping region
  // and the one-pixel ring is what remains. Saving and restoring the device context brings back
  // the old clipping; without that, the control's contents could not be painted afterwards.
  int saved = SaveDC(dc);
  ACanvas->ExcludeClipRect(Shrink(R, 1));
  DrawThemeBackground(theme, dc, 5, 1, &R, nullptr);
  RestoreDC(dc, saved);
}

void TkcWinXPLookAndFeelPainter::DrawArrowButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                 TkcArrowDirection ADirection, bool AIsButton) {
  HTHEME theme = Theme(totScrollBar);
  if (!theme) return TkcCustomLookAndFeelPainter::DrawArrowButton(ACanvas, R, AState, ADirection, AIsButton);
  // The states come in blocks of four per direction, in the order of TkcArrowDirection. A
  // direction with the value 1 in the hot state gives 1 * 4 + 2 = 6.
  DrawThemeBackground(theme, ACanvas->Handle(), 1, ADirection * 4 + StateOf(AState, 1, 1, 2, 3, 4), &R, nullptr);
}

void TkcWinXPLookAndFeelPainter::DrawButtonFaceAndBorder(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  HTHEME theme = Theme(totButton);
  if (!theme) return TkcCustomLookAndFeelPainter::DrawButtonFaceAndBorder(ACanvas, R, AState);
  DrawThemeBackground(theme, ACanvas->Handle(), 1, GetPushButtonThemeState(AState), &R, nullptr);
}

TRect TkcWinXPLookAndFeelPainter::CalculateGroupButtonRect(const TRect& R, int ACount, int AIndex) {
  TRect r = TkcCustomLookAndFeelPainter::CalculateGroupButtonRect(R, ACount, AIndex);
  HTHEME theme = Theme(totButton);
  // Partly transparent buttons would show gaps between them, so they are grown by one pixel on
  // each side and overlap. GetButtonGroupBorderWidths adds the same pixel to the insets, which
  // leaves the content where it was.
  if (theme && IsThemeBackgroundPartiallyTransparent(theme, 1, 1)) InflateRect(&r, 1, 1);
  return r;
}

int TkcWinXPLookAndFeelPainter::GetButtonBorderWidth(TkcButtonState AState) {
  HTHEME theme = Theme(totButton);
  TRect insets;
  // Without a usable theme the standard width for a normal button is answered, whatever the state.
  // With a theme the left inset stands for all four sides.
  if (!theme || !ContentInsets(theme, 1, GetPushButtonThemeState(AState), insets))
    return TkcStandardLookAndFeelPainter::GetButtonBorderWidth(kcbsNormal);
  return insets.left;
}

TColor TkcWinXPLookAndFeelPainter::GetButtonFaceColor(TkcButtonState AState) {
  HTHEME theme = Theme(totButton);
  COLORREF c;
  if (theme && GetThemeColor(theme, 1, GetPushButtonThemeState(AState), TMT_BTNFACE, &c) == S_OK)
    return static_cast<TColor>(c);
  return TkcCustomLookAndFeelPainter::GetButtonFaceColor(AState);
}

TRect TkcWinXPLookAndFeelPainter::GetButtonFocusRectangle(TkcCanvas* ACanvas, const TRect& R) {
  HTHEME theme = Theme(totButton);
  RECT content;
  // Uses the theme's content rectangle of a resting button, so the focus rectangle does not jump
  // when the state changes.
  if (theme && GetThemeBackgroundContentRect(theme, ACanvas->Handle(), 1, 1, &R, &content) == S_OK) return content;
  return TkcCustomLookAndFeelPainter::GetButtonFocusRectangle(ACanvas, R);
}

TRect TkcWinXPLookAndFeelPainter::GetButtonGroupBorderWidths(int ACount, int AIndex) {
  HTHEME theme = Theme(totButton);
  TRect insets;
  if (!theme || !ContentInsets(theme, 1, 1, insets))
    return TkcCustomLookAndFeelPainter::GetButtonGroupBorderWidths(ACount, AIndex);
  // Makes up for the pixel by which CalculateGroupButtonRect enlarges transparent buttons; the two
  // conditions have to stay the same.
  if (IsThemeBackgroundPartiallyTransparent(theme, 1, 1))
    insets = TRect{insets.left + 1, insets.top + 1, insets.right + 1, insets.bottom + 1};
  return insets;
}

TColor TkcWinXPLookAndFeelPainter::GetButtonGlyphColor(TkcButtonState AState, TColor ADefault) {
  HTHEME theme = Theme(totButton);
  COLORREF c;
  // A colour defined by the theme goes before the one the caller asks for; ADefault counts when
  // the theme has none.
  if (theme && GetThemeColor(theme, 1, GetPushButtonThemeState(AState), TMT_TEXTCOLOR, &c) == S_OK)
    return static_cast<TColor>(c);
  return TkcCustomLookAndFeelPainter::GetButtonGlyphColor(AState, ADefault);
}

void TkcWinXPLookAndFeelPainter::DrawButton(TkcCanvas* ACanvas, const TRect& R, const String& ACaption,
                                            TkcButtonState AState, bool ADrawBorder, TColor AColor, TColor ATextColor) {
  HTHEME theme = Theme(totButton);
  if (!theme)
    return TkcCustomLookAndFeelPainter::DrawButton(ACanvas, R, ACaption, AState, ADrawBorder, AColor, ATextColor);
  int state = GetPushButtonThemeState(AState);
  // With a theme the whole look comes from it: ADrawBorder, AColor and ATextColor have no effect,
  // and the frame and face are one picture.
  DrawThemeBackground(theme, ACanvas->Handle(), 1, state, &R, nullptr);
  if (ACaption.empty()) return;
  // The text call below works on the device context directly, so the settings made on the canvas
  // have to be in place there first.
  ACanvas->Canvas()->RequiredState();
  DrawThemeText(theme, ACanvas->Handle(), 1, state, Utf8ToWide(ACaption), -1, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0,
                &R);
}

void TkcWinXPLookAndFeelPainter::PaintExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded, TColor AColor) {
  HTHEME theme = Theme(totTreeView);
  if (!theme) return TkcStandardLookAndFeelPainter::PaintExpandButton(ACanvas, R, AExpanded, AColor);
  DrawThemeBackground(theme, ACanvas->Handle(), 2, AExpanded ? 2 : 1, &R, nullptr);
  ACanvas->ExcludeClipRect(R);
}

void TkcWinXPLookAndFeelPainter::DrawGroupExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                       TkcButtonState AState) {
  HTHEME theme = Theme(totExplorerBar);
  if (!theme) return TkcStandardLookAndFeelPainter::DrawGroupExpandButton(ACanvas, R, AExpanded, AState);
  // The disabled state is mapped to 1, the same as normal.
  DrawThemeBackground(theme, ACanvas->Handle(), AExpanded ? 6 : 7, StateOf(AState, 1, 1, 2, 3, 1), &R, nullptr);
}

void TkcWinXPLookAndFeelPainter::DrawSmallExpandButton(TkcCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                       TColor ABorderColor, TColor AColor) {
  // With a theme the small button is the ordinary one, and the border and fill colours of the
  // caller are not used.
  if (Theme(totTreeView)) return PaintExpandButton(ACanvas, R, AExpanded);
  TkcCustomLookAndFeelPainter::DrawSmallExpandButton(ACanvas, R, AExpanded, ABorderColor, AColor);
}

int TkcWinXPLookAndFeelPainter::GetExpandButtonExtent() {
  HTHEME theme = Theme(totTreeView);
  return theme ? PartSize(theme, 2, 2).cx : TkcStandardLookAndFeelPainter::GetExpandButtonExtent();
}

int TkcWinXPLookAndFeelPainter::GetGroupExpandButtonExtent() {
  HTHEME theme = Theme(totExplorerBar);
  return theme ? PartSize(theme, 7, 1).cx : 15;
}

bool TkcWinXPLookAndFeelPainter::HitTestGroupExpandButton(const TRect& R, const TPoint& P) {
  HTHEME theme = Theme(totExplorerBar);
  HRGN region;
  // The theme gives the button's real outline, so clicks on corners outside a round button do not
  // count. Without a theme, or if the call fails, the base test decides.
  if (!theme || GetThemeBackgroundRegion(theme, HDC(), 7, 1, &R, &region) != S_OK)
    return TkcCustomLookAndFeelPainter::HitTestGroupExpandButton(R, P);
  bool inside = PtInRegion(region, P.x, P.y);
  // The region is created for the caller, so it has to be deleted here or a handle is lost with
  // every test.
  DeleteObject(region);
  return inside;
}

int TkcWinXPLookAndFeelPainter::GetSmallExpandButtonExtent() {
  return Theme(totTreeView) ? GetExpandButtonExtent() : 9;
}

// The themed box is one picture including its frame. So the border is 0, DrawCheckFrame paints
// nothing and DrawCheckFace covers the full rectangle; the three have to change together.
int TkcWinXPLookAndFeelPainter::GetCheckBorderWidth() { return Theme(totButton) ? 0 : 2; }

TSize TkcWinXPLookAndFeelPainter::GetCheckBoxExtent() {
  HTHEME theme = Theme(totButton);
  return theme ? PartSize(theme, 3, 5) : TkcCustomLookAndFeelPainter::GetCheckBoxExtent();
}

void TkcWinXPLookAndFeelPainter::DrawCheckFace(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState, bool AChecked,
                                               TColor AColor) {
  HTHEME theme = Theme(totButton);
  if (!theme) return TkcCustomLookAndFeelPainter::DrawCheckFace(ACanvas, R, AState, AChecked, AColor);
  DrawThemeBackground(theme, ACanvas->Handle(), 3, CheckThemeState(AState, AChecked), &R, nullptr);
}

void TkcWinXPLookAndFeelPainter::DrawCheckFrame(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  if (!Theme(totButton)) TkcStandardLookAndFeelPainter::DrawCheckFrame(ACanvas, R, AState);
}

void TkcWinXPLookAndFeelPainter::DrawRadioButton(TkcCanvas* ACanvas, int X, int Y, TkcButtonState AState, bool AChecked,
                                                 bool AHighlighted, TColor ABackgroundColor, bool AFocused) {
  HTHEME theme = Theme(totButton);
  if (!theme)
    return TkcCustomLookAndFeelPainter::DrawRadioButton(ACanvas, X, Y, AState, AChecked, AHighlighted, ABackgroundColor,
                                                        AFocused);
  TSize size = GetRadioButtonExtent();
  // X and Y are the top left corner, and the size comes from the same method that callers use for
  // layout. Focus, highlighting and the background colour play no part once a theme is in use.
  TRect r = Bounds(X, Y, size.cx, size.cy);
  DrawThemeBackground(theme, ACanvas->Handle(), 2, CheckThemeState(AState, AChecked), &r, nullptr);
}

TSize TkcWinXPLookAndFeelPainter::GetRadioButtonExtent() {
  HTHEME theme = Theme(totButton);
  return theme ? PartSize(theme, 2, 1) : TkcCustomLookAndFeelPainter::GetRadioButtonExtent();
}

void TkcWinXPLookAndFeelPainter::DrawHeader(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                            TkcBorders ANeighbors, TkcBorders ABorders, TkcButtonState AState,
                                            TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert, bool AMultiLine,
                                            bool AShowEndEllipsis, const String& AText, TFont* AFont, TColor ATextColor,
                                            TColor ABkColor, const TkcDrawBackgroundEvent& AOnDrawBackground,
                                            bool AIsLast) {
  HTHEME theme = Theme(totHeader);
  if (!theme)
    return TkcCustomLookAndFeelPainter::DrawHeader(ACanvas, ABounds, ATextAreaBounds, ANeighbors, ABorders, AState,
                                                   AAlignmentHorz, AAlignmentVert, AMultiLine, AShowEndEllipsis, AText,
                                                   AFont, ATextColor, ABkColor, AOnDrawBackground, AIsLast);
  // Default, normal and disabled headers all count as state 1, so disabled ones do not look
  // different.
  int state = StateOf(AState, 1, 1, 2, 3, 1);
  int scheme = GetOffice11ColorScheme();
  // Part 3 is used for the last header alone, in state 1 and under colour schemes 1 and 2. A hot
  // or pressed last header goes back to part 1.
  int part = AIsLast && state == 1 && (scheme == 1 || scheme == 2) ? 3 : 1;
  DrawThemeBackground(theme, ACanvas->Handle(), part, state, &ABounds, nullptr);
  TRect text = ATextAreaBounds;
  // The text moves with the pressed header. The shift is made on a copy and here in the method,
  // since the themed path does not go through the base methods that would do it.
  if (AState == kcbsPressed) OffsetRect(&text, 1, 1);
  DrawThemeContent(ACanvas, theme, part, state, ABounds, text, AAlignmentHorz, AAlignmentVert, AMultiLine,
                   AShowEndEllipsis, false, AText, AFont, ATextColor, ABkColor);
}

void TkcWinXPLookAndFeelPainter::DrawSection(TkcCanvas* ACanvas, const TRect& ABounds, const TRect& ATextAreaBounds,
                                             TkcBorders ANeighbors, TkcBorders ABorders, TkcButtonState AState,
                                             TAlignment AAlignmentHorz, TkcAlignmentVert AAlignmentVert,
                                             bool AMultiLine, bool AShowEndEllipsis, const String& AText, TFont* AFont,
                                             TColor ATextColor, TColor ABkColor) {
  if (!Theme(totHeader))
    return TkcCustomLookAndFeelPainter::DrawSection(ACanvas, ABounds, ATextAreaBounds, ANeighbors, ABorders, AState,
                                                    AAlignmentHorz, AAlignmentVert, AMultiLine, AShowEndEllipsis, AText,
                                                    AFont, ATextColor, ABkColor);
  // The face colour goes first, so it shows through wherever the theme's header picture does not
  // cover the bounds.
  ACanvas->FillRect(ABounds, clBtnFace);
  DrawHeader(ACanvas, ABounds, ATextAreaBounds, ANeighbors, ABorders, AState, AAlignmentHorz, AAlignmentVert,
             AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, ABkColor);
}

int TkcWinXPLookAndFeelPainter::GetHeaderBorderWidth() {
  HTHEME theme = Theme(totHeader);
  TRect insets;
  if (!theme || !ContentInsets(theme, 1, 1, insets)) return 1;
  // One width has to serve all sides, so the left and top insets are averaged, rounding down: 3
  // and 2 give 2.
  return (insets.left + insets.top) / 2;
}

TRect TkcWinXPLookAndFeelPainter::GetSectionContentBounds(const TRect& R, TkcButtonState AState) {
  if (!Theme(totHeader)) return TkcCustomLookAndFeelPainter::GetSectionContentBounds(R, AState);
  return Shrink(R, GetHeaderBorderWidth());
}

void TkcWinXPLookAndFeelPainter::DrawFooterBorder(TkcCanvas* ACanvas, const TRect& R) {
  HTHEME theme = Theme(totEdit);
  if (!theme) return TkcStandardLookAndFeelPainter::DrawFooterBorder(ACanvas, R);
  DrawThemeEdge(theme, ACanvas->Handle(), 0, 0, &R, BDR_RAISEDINNER, BF_RECT, nullptr);
}

void TkcWinXPLookAndFeelPainter::DrawFooterCell(TkcCanvas* ACanvas, const TRect& R, TAlignment AAlignmentHorz,
                                                TkcAlignmentVert AAlignmentVert, bool AMultiLine, const String& AText,
                                                TFont* AFont, TColor ATextColor, TColor ABkColor,
                                                const TkcDrawBackgroundEvent& AOnDrawBackground) {
  HTHEME theme = Theme(totTrackBar);
  if (!theme)
    return TkcCustomLookAndFeelPainter::DrawFooterCell(ACanvas, R, AAlignmentHorz, AAlignmentVert, AMultiLine, AText,
                                                       AFont, ATextColor, ABkColor, AOnDrawBackground);
  DrawThemeBackground(theme, ACanvas->Handle(), 1, 1, &R, nullptr);
  // With a theme neither the background colour nor the handler has an effect; the themed
  // background takes their place.
  DrawThemeContent(ACanvas, theme, 1, 1, R, GetFooterCellTextAreaBounds(R), AAlignmentHorz, AAlignmentVert, AMultiLine,
                   false, false, AText, AFont, ATextColor, ABkColor);
}

int TkcWinXPLookAndFeelPainter::GetFooterCellContentOffset() {
  HTHEME theme = Theme(totTrackBar);
  TRect insets;
  if (!theme || !ContentInsets(theme, 1, 1, insets)) return 1;
  return insets.left;
}

void TkcWinXPLookAndFeelPainter::DrawFilterCloseButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  HTHEME theme = Theme(totWindow);
  if (!theme) return TkcCustomLookAndFeelPainter::DrawFilterCloseButton(ACanvas, R, AState);
  DrawThemeBackground(theme, ACanvas->Handle(), 19, FilterThemeState(AState), &R, nullptr);
}

void TkcWinXPLookAndFeelPainter::DrawFilterDropDownButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState,
                                                          bool AIsActive) {
  HTHEME theme = Theme(totComboBox);
  if (!theme) return TkcStandardLookAndFeelPainter::DrawFilterDropDownButton(ACanvas, R, AState, AIsActive);
  // The themed button looks the same whether or not the filter is active.
  DrawThemeBackground(theme, ACanvas->Handle(), 1, FilterThemeState(AState), &R, nullptr);
}

TSize TkcWinXPLookAndFeelPainter::GetFilterActivateButtonExtent() {
  HTHEME theme = Theme(totButton);
  return theme ? PartSize(theme, 3, 5) : TSize{13, 13};
}

TSize TkcWinXPLookAndFeelPainter::GetFilterCloseButtonExtent() {
  HTHEME theme = Theme(totWindow);
  if (!theme) return TSize{16, 14};
  TSize s = PartSize(theme, 19, 1);
  // Two pixels of margin are added on either side of the theme's button, so a size of 13 by 13
  // becomes 17 by 17.
  return TSize{s.cx + 4, s.cy + 4};
}

void TkcWinXPLookAndFeelPainter::DrawLevelTab(TkcCanvas* ACanvas, const TRect& R, TkcBorders ABorders,
                                              const String& AText, TkcButtonState AState, bool AVertical, TFont* AFont,
                                              TColor ATextColor, TColor ABkColor, bool AShowPrefix) {
  HTHEME theme = Theme(totTab);
  // Without a theme nothing at all is drawn. PaintsLevelTabContent gives the same answer to
  // callers, so they can tell when the tab is left to them.
  if (!theme) return;
  int state = StateOf(AState, 1, 1, 2, 3, 4);
  bool selected = AState == kcbsPressed;
  // Work in tab coordinates: a vertical tab is laid out horizontally and turned afterwards.
  TRect tab = AVertical ? TRect{0, 0, R.bottom - R.top, R.right - R.left} : R;
  TRect d = tab, clip = tab;
  bool startSide = AVertical ? ABorders.Contains(bTop) : ABorders.Contains(bLeft);
  bool endSide = AVertical ? ABorders.Contains(bBottom) : ABorders.Contains(bRight);
  // A side without a border is pushed two pixels past the clip rectangle, so the edge that the
  // theme draws there is cut off and the tab seems to run on into the next one.
  if (!startSide) d.left -= 2;
  if (!endSide) d.right += 2;
  // A selected tab reaches one row lower, which lets the clip cut off its bottom edge, so it looks
  // open towards the page. Other tabs lose their last row instead.
  if (selected)
    d.bottom += 1;
  else
    clip.bottom -= 1;
  // For a selected tab the text rectangle ends two rows higher than the drawn one, so the caption
  // does not drop into the extended part.
  TRect textRect = d;
  if (selected) textRect.bottom -= 2;
  if (!AVertical) {
    DrawThemeBackground(theme, ACanvas->Handle(), 1, state, &d, &clip);
    DrawThemeContent(ACanvas, theme, 1, state, d, textRect, taCenter, vaCenter, false, false, AShowPrefix, AText, AFont,
                     ATextColor, ABkColor);
    return;
  }
  // The size has its sides swapped: a tab 20 wide and 80 high is drawn in a bitmap of 80 by 20 and
  // turned back to 20 by 80 below.
  TBitmap bitmap(tab.right, tab.bottom);
  bitmap.SetPixelFormat(pf32bit);
  TkcCanvas tabCanvas(bitmap.Canvas());
  // Takes over what lies under the tab, so transparent places of the theme show existing
  // background and not an empty bitmap.
  tabCanvas.CopyRect(TRect{0, 0, tab.right, tab.bottom}, ACanvas->Canvas(), R);
  DrawThemeBackground(theme, tabCanvas.Handle(), 1, state, &d, &clip);
  DrawThemeContent(&tabCanvas, theme, 1, state, d, textRect, taCenter, vaCenter, false, false, AShowPrefix, AText,
                   AFont, ATextColor, ABkColor);
  TkcCanvas::RotateBitmap(&bitmap, 1, true);
  ACanvas->Draw(R.left, R.top, &bitmap);
}

void TkcWinXPLookAndFeelPainter::DrawLevelTabBorder(TkcCanvas* ACanvas, const TRect& R, TkcBorder ASide,
                                                    TkcBorders ABorders, bool AVertical) {
  if (!Theme(totTab)) TkcStandardLookAndFeelPainter::DrawLevelTabBorder(ACanvas, R, ASide, ABorders, AVertical);
}

void TkcWinXPLookAndFeelPainter::DrawLevelTabsBackground(TkcCanvas* ACanvas, const TRect& R, TkcBorders ABorders,
                                                         bool AVertical) {
  HTHEME theme = Theme(totTab);
  if (!theme) return TkcStandardLookAndFeelPainter::DrawLevelTabsBackground(ACanvas, R, ABorders, AVertical);
  RECT content{};
  GetThemeBackgroundContentRect(theme, ACanvas->Handle(), 9, 0, &R, &content);
  TRect d = R;
  if (AVertical) {
    // The rectangle runs ten pixels past R while the clip stays at R, so the far edge of the
    // themed pane is not seen.
    d.right += 10;
    // Evens out a theme whose insets differ at the two ends. With 2 at the top and 4 at the
    // bottom, two rows are added, and the clip hides the surplus.
    d.bottom += (R.bottom - content.bottom) - (content.top - R.top);
  } else {
    d.bottom += 10;
    d.right += (R.right - content.right) - (content.left - R.left);
  }
  DrawThemeBackground(theme, ACanvas->Handle(), 9, 0, &d, &R);
}

bool TkcWinXPLookAndFeelPainter::PaintsLevelTabContent() { return Theme(totTab) != HTHEME(); }
int TkcWinXPLookAndFeelPainter::GetExtraTabFlag() { return Theme(totTab) ? 1 : 0; }

void TkcWinXPLookAndFeelPainter::DrawIndicatorItem(TkcCanvas* ACanvas, const TRect& R, int AKind, TColor ABkColor,
                                                   const TkcDrawBackgroundEvent& AOnDrawBackground) {
  // The cell gets the flat painter's header border.
  TkcFlatLookAndFeelPainter::Instance()->TkcCustomLookAndFeelPainter::DrawIndicatorItem(ACanvas, R, AKind, ABkColor,
                                                                                        AOnDrawBackground);
}

void TkcWinXPLookAndFeelPainter::PaintScrollBarPart(TkcCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                    TkcScrollBarPart APart, TkcButtonState AState) {
  HTHEME theme = Theme(totScrollBar);
  if (!theme) return TkcStandardLookAndFeelPainter::PaintScrollBarPart(ACanvas, AHorizontal, R, APart, AState);
  if (IsRectEmpty(&R)) return;
  HDC dc = ACanvas->Handle();
  switch (APart) {
    case sbpLineUp:
    case sbpLineDown: DrawArrowButton(ACanvas, R, AState, ScrollArrowDirection(AHorizontal, APart)); break;
    case sbpThumbnail:
      // The thumb has two layers: the second picture goes over the first and does not change with
      // the state. Swapped, the thumb would cover it.
      DrawThemeBackground(theme, dc, AHorizontal ? 2 : 3, StateOf(AState, 1, 1, 2, 3, 4), &R, nullptr);
      DrawThemeBackground(theme, dc, AHorizontal ? 8 : 9, 0, &R, nullptr);
      break;
    case sbpPageUp:
    case sbpPageDown: {
      // The four page areas have their own numbers, first by direction and then by side; an upper
      // vertical area is 6 and a lower one 7.
      int part = AHorizontal ? (APart == sbpPageUp ? 4 : 5) : (APart == sbpPageUp ? 6 : 7);
      DrawThemeBackground(theme, dc, part, StateOf(AState, 1, 1, 2, 3, 4), &R, nullptr);
      break;
    }
    default: break;
  }
}

void TkcWinXPLookAndFeelPainter::DrawHeaderWithArrows(TkcCanvas* ACanvas, const TRect& R, const String& AText,
                                                      TkcBorders ANeighbors, const TkcVisualParams& AParams,
                                                      int AArrows, int AArrowsOffset,
                                                      const TkcDrawBackgroundEvent& AOnDrawBackground) {
  if (!Theme(totHeader))
    return TkcCustomLookAndFeelPainter::DrawHeaderWithArrows(ACanvas, R, AText, ANeighbors, AParams, AArrows,
                                                             AArrowsOffset, AOnDrawBackground);
  DrawHeader(ACanvas, R, R, ANeighbors, kcAllBorders, kcbsNormal, taCenter, vaCenter, false, false, AText, AParams.Font,
             AParams.TextColor, AParams.Color, AOnDrawBackground, !ANeighbors.Contains(bRight));
  DrawHeaderArrows(ACanvas, R, AArrows, AArrowsOffset);
}

void TkcWinXPLookAndFeelPainter::DrawToolButton(TkcCanvas* ACanvas, const TRect& R, TkcButtonState AState) {
  HTHEME theme = Theme(totToolBar);
  if (!theme) return TkcCustomLookAndFeelPainter::DrawToolButton(ACanvas, R, AState);
  DrawThemeBackground(theme, ACanvas->Handle(), 1, StateOf(AState, 2, 2, 5, 3, 4), &R, nullptr);
}

TColor TkcWinXPLookAndFeelPainter::GetSplitterBorderColor() {
  HTHEME theme = Theme(totComboBox);
  COLORREF c;
  if (theme && GetThemeColor(theme, 1, 1, TMT_BORDERCOLOR, &c) == S_OK) return static_cast<TColor>(c);
  return TkcCustomLookAndFeelPainter::GetSplitterBorderColor();
}

void TkcWinXPLookAndFeelPainter::DrawSplitter(TkcCanvas* ACanvas, const TRect& R, const TkcVisualParams& AParams,
                                              bool AHorizontal) {
  // Both object types have to be available, because the border colour comes from one of them and a
  // mixed look would result otherwise.
  if (!AreThemesAvailable(TkcThemedObjectTypes{totComboBox, totListView}))
    return TkcStandardLookAndFeelPainter::DrawSplitter(ACanvas, R, AParams, AHorizontal);
  TColor border = GetSplitterBorderColor();
  SplitterLines(ACanvas, R, AHorizontal, border, border);
  FillSplitter(ACanvas, AdjustSplitter(R, AHorizontal), AParams);
}

void TkcWinXPLookAndFeelPainter::DrawThemeContent(TkcCanvas* ACanvas, HTHEME ATheme, int APart, int AState,
                                                  const TRect&, const TRect& ATextAreaBounds, TAlignment AAlignmentHorz,
                                                  TkcAlignmentVert AAlignmentVert, bool AMultiLine,
                                                  bool AShowEndEllipsis, bool AShowPrefix, const String& AText,
                                                  TFont* AFont, TColor ATextColor, TColor) {
  if (AText.empty()) return;
  if (AFont) ACanvas->SetFont(AFont);
  ACanvas->Font()->SetColor(ATextColor);
  TRect r = ATextAreaBounds;
  // DrawText honours the bottom and centre flags just for single lines. For several lines the
  // rectangle itself is moved to the right height beforehand, and the flags then do no harm.
  if (AMultiLine) ACanvas->AlignTextRectVertically(r, AText, AAlignmentVert, true, AShowPrefix, true, false);
  static const DWORD horz[] = {0, DT_RIGHT, DT_CENTER};
  static const DWORD vert[] = {0, DT_BOTTOM, DT_VCENTER};
  DWORD flags = horz[AAlignmentHorz] | vert[AAlignmentVert] | DT_EDITCONTROL;
  flags |= AMultiLine ? DT_WORDBREAK : DT_SINGLELINE;
  if (AShowEndEllipsis) flags |= DT_END_ELLIPSIS;
  // Without this flag an ampersand in the text would vanish and underline the next character.
  if (!AShowPrefix) flags |= DT_NOPREFIX;
  ACanvas->Canvas()->RequiredState();
  DrawThemeText(ATheme, ACanvas->Handle(), APart, AState, Utf8ToWide(AText), -1, flags, 0, &r);
}

// ---- Painter choice -------------------------------------------------------------------------

TkcLookAndFeelPainterClass PainterOfKind(TkcLookAndFeelKind AKind) {
  // The native painter is not among the answers; it is chosen in GetAvailablePainter when themes
  // can be used. Unknown values get the ultra-flat painter, the same kind the root starts with.
  switch (AKind) {
    case lfFlat: return TkcFlatLookAndFeelPainter::Instance();
    case lfStandard: return TkcStandardLookAndFeelPainter::Instance();
    case lfOffice11: return TkcOffice11LookAndFeelPainter::Instance();
    default: return TkcUltraFlatLookAndFeelPainter::Instance();
  }
}

// ---- Radio glyphs ---------------------------------------------------------------------------

int RadioGlyphKey(int AState, TkcLookAndFeelKind AKind, bool AChecked, bool AFocused, bool AHighlighted) {
  // Packs the five properties into one number without gaps. The state, 1 to 4, fills the lowest
  // two bits after the final subtraction, then come checked, two bits of kind, focused and
  // highlighted. A hot, checked lfStandard glyph is 2 + 8 + 4 - 1 = 13, and the largest key is
  // 127. State 0 would run into the key below, so Draw replaces kcbsDefault first.
  return AState + 8 * AKind + 4 * AChecked + 32 * AFocused + 64 * AHighlighted - 1;
}

namespace {

// Process-wide resources: made on first use and kept until the process ends (freeing them from
// static destructors would run after the drawing layer's own tables are gone).
TkcRadioButtonImageList* gRadioImages = nullptr;
TkcSystemPaletteChangedNotifier* gPainterNotifier = nullptr;
HIMAGELIST gIndicatorImages;
TBitmap* gPageArea[2] = {nullptr, nullptr};

// The primary palette notifier of the painters: glyphs and page areas follow the colours
// before ordinary listeners repaint.
void EnsurePainterNotifier() {
  if (gPainterNotifier) {
    // Asking for the window makes it again if it was destroyed from outside; otherwise the
    // notifier would stay registered but hear nothing.
    SystemPaletteListenerWindow();
    return;
  }
  // Registered as primary and kept until the process ends, which also keeps the palette listener
  // alive. It rebuilds just what has been made already, so a colour change does not create
  // resources that nobody asked for.
  gPainterNotifier = new TkcSystemPaletteChangedNotifier(true);
  gPainterNotifier->OnSystemPaletteChanged = [] {
    if (gRadioImages) gRadioImages->Reset();
    if (gPageArea[0]) RefreshPageAreaBitmaps();
  };
}

// Compares the three colour bytes alone, since the top byte of a stored pixel can hold something
// else.
bool IsBlack(Surface* s, int x, int y) { return (ColorFromPixel(s->At(x, y)) & 0xFFFFFF) == 0; }

}  // namespace

TkcRadioButtonImageList::TkcRadioButtonImageList() {
  // The order is fixed: the pattern needs the measured circle and dot, and the image list takes
  // its cell size from the circle. The list starts with room for the 128 glyphs that Prepare
  // makes.
  Measure();
  BuildPattern();
  fImages = ImageList_Create(fCircleWidth, fCircleHeight, ILC_MASK | ILC_COLOR32, 128, 16);
}

TkcRadioButtonImageList::~TkcRadioButtonImageList() {
  ImageList_Destroy(fImages);
  DeleteObject(fMask);
}

void TkcRadioButtonImageList::Measure() {
  TSize cell = GetSystemCheckBoxSize();
  TBitmap b(cell.cx, cell.cy);
  HDC dc = b.Canvas()->Handle();
  TRect r{0, 0, cell.cx, cell.cy};
  b.Canvas()->Brush()->SetColor(clBlack);
  b.Canvas()->FillRect(r);
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONRADIOMASK | DFCS_FLAT);
  Surface* s = b.Pixels();
  fCircleWidth = fCircleHeight = 0;
  fCircleLeft = fCircleTop = -1;
  // A column belongs to the circle if it holds at least one black pixel of the mask drawn above;
  // the first such column is the left edge and their number the width. The second loop does the
  // same for rows.
  for (int x = 0; x < cell.cx; ++x) {
    bool any = false;
    for (int y = 0; y < cell.cy && !any; ++y) any = IsBlack(s, x, y);
    if (any) {
      if (fCircleLeft < 0) fCircleLeft = x;
      ++fCircleWidth;
    }
  }
  for (int y = 0; y < cell.cy; ++y) {
    bool any = false;
    for (int x = 0; x < cell.cx && !any; ++x) any = IsBlack(s, x, y);
    if (any) {
      if (fCircleTop < 0) fCircleTop = y;
      ++fCircleHeight;
    }
  }
  // If no black pixel was found the start is still -1; zero keeps the arithmetic below in range.
  fCircleLeft = std::max(fCircleLeft, 0);
  fCircleTop = std::max(fCircleTop, 0);
  // The dot: found by its colour, the window text, on the middle column and row. The scans stop
  // at the bitmap edges.
  b.Canvas()->FillRect(r);
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONRADIOIMAGE | DFCS_CHECKED | DFCS_FLAT);
  s = b.Pixels();
  COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  auto isInk = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < cell.cx && y < cell.cy && (ColorFromPixel(s->At(x, y)) & 0xFFFFFF) == ink;
  };
  // The walk starts near the centre and moves out until the ink ends, first up, then down, then
  // left and right. Top and left name the first inked pixel, bottom and right the one after the
  // last. With a circle of 12 at the origin and ink in rows 4 to 7, y starts at 4, the top becomes
  // 4 and the bottom 8.
  int col = fCircleLeft + fCircleWidth / 2 - 1, row = fCircleTop + fCircleHeight / 2 - 1;
  int y = fCircleTop + fCircleHeight / 2 - 2;
  while (isInk(col, y)) --y;
  fDotTop = y + 1;
  y = fDotTop + 1;
  while (isInk(col, y)) ++y;
  fDotBottom = y;
  int x = fCircleLeft + fCircleWidth / 2 - 2;
  while (isInk(x, row)) --x;
  fDotLeft = x + 1;
  x = fDotLeft + 1;
  while (isInk(x, row)) ++x;
  fDotRight = x;
}

// Fills a map of the circle with numbers that Prepare later turns into colours: 0 outside, 1 and 2
// the outer ring, 3 and 4 the inner ring, 5 the body and 6 the dot. The order matters: the body
// stops at the outer ring, the inner ring is measured against the outer one and replaces body
// pixels, and the dot goes over everything else.
void TkcRadioButtonImageList::BuildPattern() {
  const int cw = fCircleWidth, ch = fCircleHeight;
  fPattern.assign(static_cast<std::size_t>(cw) * ch, 0);
  auto at = [&](int x, int y) -> int& { return fPattern[static_cast<std::size_t>(y) * cw + x]; };
  auto roundRect = [&](const TRect& R, bool filled) {
    TBitmap b(cw, ch);
    TCanvas* c = b.Canvas();
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(filled ? clBlack : clWhite);
    // Corner ellipses almost as large as the rectangle turn the rounded rectangle into a circle.
    // The result is read back pixel by pixel, so the shape is the one GDI itself draws.
    c->RoundRect(R.left, R.top, R.right, R.bottom, R.right - R.left - 1, R.bottom - R.top - 1);
    std::vector<bool> black(static_cast<std::size_t>(cw) * ch);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) black[static_cast<std::size_t>(y) * cw + x] = IsBlack(b.Pixels(), x, y);
    return black;
  };
  // Outer ring, split by the line from the top-right to the bottom-left corner.
  auto ring = roundRect(TRect{0, 0, cw, ch}, false);
  // Pixels below the diagonal get 2 and the others 1, which gives the ring a dark and a light
  // half. In a 12 by 12 circle the test is y > 11 - x; a pixel exactly on the line gets 1. The
  // products avoid a division when width and height differ.
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      if (ring[static_cast<std::size_t>(y) * cw + x]) at(x, y) = (ch - 1) * (cw - 1 - x) < y * (cw - 1) ? 2 : 1;
  // Body, from the middle outwards on every inner row.
  const int mx = cw / 2 - 1, my = ch / 2 - 1;
  for (int y = 1; y <= ch - 2; ++y) {
    // Goes left from the middle and then right, and stops at the first pixel that is already set,
    // which is the ring. Pixels outside the circle are not reached and stay 0.
    for (int x = mx; x >= 0 && at(x, y) == 0; --x) at(x, y) = 5;
    for (int x = mx + 1; x < cw && at(x, y) == 0; ++x) at(x, y) = 5;
  }
  // Inner ring, by rows and by columns.
  auto innerValue = [&](int x, int y) {
    // The same diagonal as for the outer ring, but a pixel exactly on it goes by its side: in a 12
    // by 12 circle (3,8) gets 3 and (8,3) gets 4.
    int a = (cw - 1 - x) * (ch - 1), b = y * (cw - 1);
    return a < b || (a == b && x > cw / 2 - 1) ? 4 : 3;
  };
  auto isOuter = [&](int x, int y) { return at(x, y) == 1 || at(x, y) == 2; };
  // Steps from a starting pixel towards the ring and marks the last one before it; with all set,
  // it marks the whole way. If the start is already on the ring or outside the bitmap, nothing is
  // marked.
  auto walk = [&](int x, int y, int dx, int dy, bool all) {
    int lastX = -1, lastY = -1;
    while (x >= 0 && y >= 0 && x < cw && y < ch && !isOuter(x, y)) {
      if (all) at(x, y) = innerValue(x, y);
      lastX = x, lastY = y;
      x += dx, y += dy;
    }
    if (lastX >= 0) at(lastX, lastY) = innerValue(lastX, lastY);
  };
  for (int y = 1; y <= ch - 2; ++y) {
    // The rows and columns right next to the outer ring lie along it, so their whole length
    // belongs to the inner ring and not just the ends.
    bool all = y == 1 || y == ch - 2;
    walk(mx, y, -1, 0, all);
    walk(mx + 1, y, 1, 0, all);
  }
  // The walks by rows alone would miss pixels where the ring runs nearly level, and those by
  // columns where it is steep; together they close the ring.
  for (int x = 1; x <= cw - 2; ++x) {
    bool all = x == 1 || x == cw - 2;
    walk(x, my, 0, -1, all);
    walk(x, my + 1, 0, 1, all);
  }
  // The dot.
  auto dot = roundRect(
      TRect{fDotLeft - fCircleLeft, fDotTop - fCircleTop, fDotRight - fCircleLeft, fDotBottom - fCircleTop}, true);
  // Written last, so the dot replaces body pixels. Its position was measured in the cell of the
  // system picture and is moved to the circle's own origin above.
  for (std::size_t i = 0; i < dot.size(); ++i)
    if (dot[i]) fPattern[i] = 6;
  // The mask: black is the opaque circle.
  TBitmap mask(cw, ch);
  mask.Canvas()->Pen()->SetColor(clBlack);
  mask.Canvas()->Brush()->SetColor(clBlack);
  mask.Canvas()->RoundRect(0, 0, cw, ch, cw - 1, ch - 1);
  // Rows of a monochrome bitmap are padded to whole words: a width of 12 takes one word per row, a
  // width of 17 takes two.
  std::vector<WORD> rows(static_cast<std::size_t>((cw + 15) / 16) * ch, 0);
  const int wordsPerRow = (cw + 15) / 16;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      if (!IsBlack(mask.Pixels(), x, y)) {
        // Bits run from the most significant bit of each byte; a 1 bit is white (transparent).
        auto* bytes = reinterpret_cast<BYTE*>(&rows[static_cast<std::size_t>(y) * wordsPerRow]);
        // The byte is x / 8 and the bit counts from the left: for x = 10 this is byte 1 and 0x80
        // >> 2 = 0x20.
        bytes[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      }
  fMask = CreateBitmap(cw, ch, 1, 1, rows.data());
}

int TkcRadioButtonImageList::ImageCount() const { return ImageList_GetImageCount(fImages); }

void TkcRadioButtonImageList::Reset() {
  // The index -1 removes all images. The key table has to go with them, since its numbers refer to
  // the old list; Prepare then finds the list empty and builds it again in the current colours.
  ImageList_Remove(fImages, -1);
  fIndexes.clear();
  Prepare();
}

void TkcRadioButtonImageList::Prepare() {
  // A filled list is kept as it is, which lets Draw call this each time. A change of colours
  // therefore has to go through Reset.
  if (ImageCount() > 0) return;
  const int cw = fCircleWidth, ch = fCircleHeight;
  // The loops run through 2 * 2 * 4 * 2 * 4 = 128 combinations, in the same order as the keys of
  // RadioGlyphKey count up.
  for (int highlighted = 0; highlighted < 2; ++highlighted)
    for (int focused = 0; focused < 2; ++focused)
      for (int kind = lfFlat; kind <= lfOffice11; ++kind)
        for (int checked = 0; checked < 2; ++checked)
          for (int state = 1; state <= 4; ++state) {
            auto k = TkcLookAndFeelKind(kind);
            auto bs = TkcButtonState(state);  // 1 normal, 2 hot, 3 pressed, 4 disabled
            bool disabled = bs == kcbsDisabled, hotOrPressed = bs == kcbsHot || bs == kcbsPressed;
            TColor body;
            if (k == lfOffice11)
              body = bs == kcbsNormal ? clWindow : TkcOffice11LookAndFeelPainter::Instance()->GetButtonFaceColor(bs);
            else if (disabled)
              body = clBtnFace;
            else if (k == lfUltraFlat)
              body = bs == kcbsHot ? GetUltraFlatHotColor() : bs == kcbsPressed ? GetUltraFlatPressedColor() : clWindow;
            else
              body = bs == kcbsPressed ? clBtnFace : clWindow;
            // Indexed by the numbers of the pattern. Entry 0 lies outside the mask's circle and is
            // not seen. The dot starts with the body colour, so it stays invisible unless the
            // glyph is checked.
            TColor map[7] = {clWhite, clBtnShadow, clBtnHighlight, body, body, body, body};
            switch (k) {
              case lfFlat: map[3] = map[4] = cl3DLight; break;
              case lfStandard: map[3] = cl3DDkShadow, map[4] = cl3DLight; break;
              case lfUltraFlat:
                // Both halves of the outer ring get one colour, which makes it flat. Focus does
                // not highlight a disabled button, but AHighlighted does.
                map[1] = map[2] = highlighted || hotOrPressed || (focused && !disabled) ? clHighlight : clBtnShadow;
                break;
              case lfOffice11:
                // Disabled is tested first here, so neither focus nor highlighting shows on a
                // disabled button of this style.
                map[1] = map[2] = disabled                                 ? Office11DisabledColor
                                  : highlighted || focused || hotOrPressed ? Office11SelectedBorderColor
                                                                           : clBtnText;
                break;
            }
            if (checked) map[6] = disabled ? (k == lfOffice11 ? Office11DisabledColor : clBtnShadow) : clWindowText;
            std::vector<::Pixel> pixels(static_cast<std::size_t>(cw) * ch);
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = PixelFromColor(ColorToRGB(map[fPattern[i]]));
            TBitmap image;
            image.AssignPixels(cw, ch, pixels.data(), cw);
            int index = ImageList_Add(fImages, image.Handle(), fMask);
            int key = RadioGlyphKey(state, k, checked, focused, highlighted);
            // New places are filled with -1 for a key without an image; Draw gives up on a
            // negative index.
            if (key >= static_cast<int>(fIndexes.size())) fIndexes.resize(key + 1, -1);
            fIndexes[key] = index;
          }
}

void TkcRadioButtonImageList::Draw(TkcCanvas* ACanvas, int X, int Y, TkcButtonState AState, TkcLookAndFeelKind AKind,
                                   bool AChecked, bool AFocused, bool AHighlighted, TColor ABackgroundColor) {
  Prepare();
  // The default state has no glyph of its own and shares that of the normal state.
  int state = AState == kcbsDefault ? 1 : static_cast<int>(AState);
  int index = ImageIndex(RadioGlyphKey(state, AKind, AChecked, AFocused, AHighlighted));
  if (index < 0) return;
  if (ABackgroundColor == clDefault) {
    ImageList_Draw(fImages, index, ACanvas->Handle(), X, Y, ILD_TRANSPARENT);
    return;
  }
  // With a background colour the glyph is put together in a bitmap first, so the canvas receives
  // background and circle in one step. With clDefault the surroundings show through instead.
  TBitmap temp(fCircleWidth, fCircleHeight);
  temp.Canvas()->Brush()->SetColor(ABackgroundColor);
  temp.Canvas()->FillRect(TRect{0, 0, fCircleWidth, fCircleHeight});
  ImageList_Draw(fImages, index, temp.Canvas()->Handle(), 0, 0, ILD_TRANSPARENT);
  ACanvas->Draw(X, Y, &temp);
}

TkcRadioButtonImageList* GetRadioButtonImages() {
  // Called on each request and not just the first one, so a lost listener window is noticed
  // whenever a glyph is wanted.
  EnsurePainterNotifier();
  if (!gRadioImages) {
    gRadioImages = new TkcRadioButtonImageList;
    gRadioImages->Prepare();
  }
  return gRadioImages;
}

HIMAGELIST GetIndicatorImages() {
  if (!gIndicatorImages) {
    // The order fixes the meaning of the kinds in DrawIndicatorItem and DrawIndicatorCell, which
    // subtract one to get the image; a new picture belongs at the end.
    static const char* const names[] = {"KC_ARROWBITMAP",    "KC_EDITBITMAP",       "KC_INSERTBITMAP",
                                        "KC_MULTIDOTBITMAP", "KC_MULTIARROWBITMAP", "KC_FILTERBITMAP"};
    for (const char* name : names) {
      HBITMAP b = LoadNamedBitmap(name);
      // The first picture sets the size of the list's cells, so the others should have the same
      // size.
      if (!gIndicatorImages) {
        SIZE size = GetBitmapSize(b);
        gIndicatorImages = ImageList_Create(size.cx, size.cy, ILC_MASK | ILC_COLOR32, 6, 1);
      }
      ImageList_AddMasked(gIndicatorImages, b, RGB(255, 255, 255));
      // The image list keeps its own copy of the pixels, so the loaded bitmap can be freed at
      // once.
      DeleteObject(b);
    }
  }
  return gIndicatorImages;
}

TSize GetSystemCheckBoxSize() {
  static TSize size = [] {
    HBITMAP b = LoadBitmap(HINSTANCE(), OBM_CHECKBOXES);
    SIZE s = GetBitmapSize(b);
    DeleteObject(b);
    // The system bitmap holds a grid of boxes, four across and three down, so one box is a quarter
    // of its width and a third of its height: 52 by 39 gives 13 by 13. The result is kept for the
    // life of the process.
    return TSize{s.cx / 4, s.cy / 3};
  }();
  return size;
}

void RefreshPageAreaBitmaps() {
  const TColor colors[2][2] = {{clBtnHighlight, clBtnFace}, {cl3DDkShadow, clBlack}};
  for (int pressed = 0; pressed < 2; ++pressed) {
    // Existing bitmaps are repainted and not replaced, so a pointer handed out by
    // GetPageAreaBitmap stays good after a colour change.
    if (!gPageArea[pressed]) gPageArea[pressed] = new TBitmap(8, 8);
    // Neighbouring pixels alternate like a chessboard. In the normal pattern (0,0) has an even sum
    // and takes clBtnFace, and (1,0) takes clBtnHighlight; in the pressed one these are clBlack
    // and cl3DDkShadow. The even size of 8 lets the pattern continue without a seam when it is
    // tiled.
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i)
        gPageArea[pressed]->Canvas()->SetPixels(i, j, colors[pressed][(i + j) % 2 == 1 ? 0 : 1]);
  }
}

TBitmap* GetPageAreaBitmap(bool APressed) {
  EnsurePainterNotifier();
  // Testing the first bitmap is enough, since the refresh makes both.
  if (!gPageArea[0]) RefreshPageAreaBitmaps();
  return gPageArea[APressed ? 1 : 0];
}
