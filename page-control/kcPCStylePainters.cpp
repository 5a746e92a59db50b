// The button, flat and slanted tab styles.
#include <algorithm>

#include "controls/kcLookAndFeelPainters.h"
#include "controls/kcOffice11.h"
#include "page-control/kcPCPainters.h"
#include "platform/gdi/WinGdi.h"

namespace {
// True for the two positions whose lines run left to right. Callers use it to pick the axis along
// a line, so in this code the other two positions share one branch.
bool Horizontal(TkcTabPosition P) { return P == tpTop || P == tpBottom; }
// A null look-and-feel gives -1, which matches none of the codes 0, 2 and 4 that the
// ClassHasLookAndFeel checks compare with. Zero could not serve for that, because it is the code
// the flat painter claims.
int PainterCode(TkcLookAndFeel* L) {
  return L ? L->GetAvailablePainter(TkcThemedObjectTypes{totTab})->GetPainterStyleCode() : -1;
}
// Margins given in the frame of tabs on top, turned to the side the tabs are on.
TRect TurnMargins(const TRect& M, TkcTabPosition P) {
  switch (P) {
    case tpTop: return M;
    case tpBottom: return {M.right, M.bottom, M.left, M.top};
    case tpLeft: return {M.top, M.right, M.bottom, M.left};
    case tpRight: return {M.bottom, M.left, M.top, M.right};
  }
  // A position outside the four cases gets its margins back unturned.
  return M;
}
}  // namespace

// ---- Buttons and FlatButtons ----------------------------------------------------------------

void TkcPCButtonedPainter::GetTabLinesOffset(TkcPCMargins& M) {
  // The inherited offset comes first and the two pixels are added to it. They are left out when
  // the tabs are hidden or no line has been laid out, so an empty strip takes no extra room.
  TkcPCStandardPainter::GetTabLinesOffset(M);
  if (!ParentControl()->HideTabs() && ParentControl()->LineCount > 0) M.top += 2;
}

// Highlighting beats the tab's own colour, and that beats the default. clDefault means that no
// colour was set, so it has to be replaced here: DrawTab passes the result straight to FillRect.
TColor TkcPCButtonedPainter::GetTabColor(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  if (t->Highlighted()) return clHighlight;
  TColor c = GetTabDefinedColor(AVisibleIndex);
  if (c == clDefault) c = t->IsMainTab() ? clBtnHighlight : clBtnFace;
  return c;
}

void TkcPCButtonedPainter::GetTabTextMargins(int, int M[2]) {
  M[0] = GetImageSize().cx > 0 ? 3 : 4;
  M[1] = 4;
}

// Focus overrides the other states here: a focused tab is not down even while it is pressed,
// selected or the main tab.
bool TkcPCButtonedPainter::IsTabDown(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  return !t->IsFocused() && (t->IsPressed() || t->Selected() || t->IsMainTab());
}

// Unlike the inherited rule, focus alone is enough to make the button look pushed in.
bool TkcPCButtonsPainter::IsTabDown(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  return t->IsFocused() || t->IsPressed() || t->Selected() || t->IsMainTab();
}

// Draws two one-pixel bevel rings and then the face inside them. For a tab from 0 to 80 the rings
// take columns 0 and 1 on the left, and the face runs from 2 up to 78. A down button swaps the
// light and dark colours in both rings, which is what makes it look sunken.
void TkcPCButtonsPainter::DrawTab(int AVisibleIndex) {
  TRect R = VisibleTab(AVisibleIndex)->GetFullRect();
  bool down = IsTabDown(AVisibleIndex);
  TRect r = R;
  Canvas()->DrawTwoColorFrame(r, down ? cl3DDkShadow : clBtnHighlight, down ? clBtnHighlight : cl3DDkShadow,
                              kcAllBorders, 1);
  InflateRect(&r, -1, -1);
  Canvas()->DrawTwoColorFrame(r, down ? clBtnShadow : cl3DLight, down ? cl3DLight : clBtnShadow, kcAllBorders, 1);
  InflateRect(&r, -1, -1);
  Canvas()->FillRect(r, GetTabColor(AVisibleIndex));
  // R still holds the full rectangle, because the rings were drawn from the copy r. One step in
  // puts the focus rectangle on the inner ring instead of on the face.
  InflateRect(&R, -1, -1);
  DrawTabFocusRect(AVisibleIndex, R);
}

// A tab takes one of three looks: sunken with a two-pixel border, raised with a one-pixel border
// when hot or focused, or a bare face. The first test repeats the inherited IsTabDown rule, so a
// focused tab falls through to the raised look even when it is the main one.
void TkcPCFlatButtonsPainter::DrawTab(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect R = t->GetFullRect();
  if (!t->IsFocused() && (t->IsPressed() || t->Selected() || t->IsMainTab())) {
    DrawButtonBorder3D(R, true);
    InflateRect(&R, -2, -2);
  } else if (t->IsHotTrack() || t->IsFocused()) {
    int L = R.left, T = R.top, Rt = R.right, B = R.bottom;
    // The highlight stops one pixel short at both ends, at B - 2 and Rt - 2, so the shadow line
    // drawn next owns the bottom left and top right corners and the two lines share no pixel.
    DrawPolyline({{L, B - 2}, {L, T}, {Rt - 2, T}}, clBtnHighlight);
    DrawPolyline({{L, B - 1}, {Rt - 1, B - 1}, {Rt - 1, T}}, clBtnShadow);
    InflateRect(&R, -1, -1);
  }
  Canvas()->FillRect(R, GetTabColor(AVisibleIndex));
  // Undoes one pixel of the border inset, so the focus rectangle runs one pixel outside the filled
  // face: at an inset of 1 for a down tab and on the full rectangle for a raised one.
  InflateRect(&R, 1, 1);
  DrawTabFocusRect(AVisibleIndex, R);
}

// After the tab itself, draws a two-pixel groove in the gap that follows it, provided another tab
// lies beyond that gap. Unrotated tabs look for the neighbour in their own line, rotated ones in
// the next line.
void TkcPCFlatButtonsPainter::PaintTab(int AVisibleIndex) {
  TkcPCButtonedPainter::PaintTab(AVisibleIndex);
  TkcCustomTabControl* c = ParentControl();
  int first, last;
  c->GetPlacedRange(first, last);
  TkcTab* tab = VisibleTab(AVisibleIndex);
  TRect F = tab->GetFullRect();
  bool rotate = c->Rotate();
  if (!rotate) {
    // The range test comes first, so VisibleTab is not asked for an index past the last placed
    // tab. The last tab of a line gets no groove, since its successor has another LineIndex.
    if (AVisibleIndex + 1 > last || VisibleTab(AVisibleIndex + 1)->LineIndex != tab->LineIndex) return;
  } else {
    // With rotated tabs the groove separates this line from the next one, so a single line or the
    // last line has nothing to separate.
    if (c->LineCount < 2 || tab->LineIndex >= c->LineCount - 1) return;
    bool found = false;
    bool horizontal = Horizontal(c->TabPosition());
    for (int i = first; i <= last && !found; ++i) {
      TkcTab* o = VisibleTab(i);
      TRect of = o->GetFullRect();
      // A partner counts when it starts at the same left edge (or top edge for tabs at the sides)
      // in the following line. Where the next line is shorter there is no such tab, and no groove
      // is drawn into the empty space.
      found = o->LineIndex == tab->LineIndex + 1 && (horizontal ? of.left == F.left : of.top == F.top);
    }
    if (!found) return;
  }
  const int G = 10;
  bool vertical = c->IsVerticalText();
  bool ttb = c->Options().Contains(pcoTopToBottomText);
  TRect gap;
  if (!vertical) {
    bool before = Horizontal(c->TabPosition()) && rotate && ttb;
    gap = before ? TRect{F.left - G, F.top, F.left, F.bottom} : TRect{F.right, F.top, F.right + G, F.bottom};
  } else {
    bool above = !Horizontal(c->TabPosition()) && !rotate && !ttb;
    gap = above ? TRect{F.left, F.top - G, F.right, F.top} : TRect{F.left, F.bottom, F.right, F.bottom + G};
  }
  // A false result leaves before RestoreClipRegion, so the restore below is paired with a
  // SetClipRect that succeeded.
  if (!SetClipRect(gap, true)) return;
  // Centres the groove: (10 - 2) / 2 = 4. For a gap from 100 to 110 the shadow is at 104 and the
  // highlight at 105, with four pixels of control colour on both sides.
  int off = (G - 2) / 2;
  TRect line;
  if (!vertical) {
    int x = gap.left + off;
    DrawPolyline({{x, gap.top + 1}, {x, gap.bottom - 2}}, clBtnShadow);
    DrawPolyline({{x + 1, gap.top + 1}, {x + 1, gap.bottom - 2}}, clBtnHighlight);
    // The rectangle is half open while the polylines include their end points, so a line ending at
    // gap.bottom - 2 needs a bottom of gap.bottom - 1 to be covered completely.
    line = {x, gap.top + 1, x + 2, gap.bottom - 1};
  } else {
    int y = gap.top + off;
    DrawPolyline({{gap.left + 1, y}, {gap.right - 2, y}}, clBtnShadow);
    DrawPolyline({{gap.left + 1, y + 1}, {gap.right - 2, y + 1}}, clBtnHighlight);
    line = {gap.left + 1, y, gap.right - 1, y + 2};
  }
  // The groove is cut out before the gap is filled, otherwise the fill would paint over it.
  Canvas()->ExcludeClipRect(line);
  Canvas()->FillRect(gap, c->Color());
  RestoreClipRegion();
  // Restoring the clip also forgets the cut made for the groove, so the whole gap is cut again
  // here. Without this, background painted later would cover it.
  Canvas()->ExcludeClipRect(gap);
}

// ---- ExtraFlat family -----------------------------------------------------------------------

int TkcPCExtraFlatPainter::GetMinTabNormalWidth() {
  // The room an image needs: its width, the image border on both sides and 4 more, so 16 pixels
  // with no border give 20. Without images the minimum is 0 and the caption alone sets the width.
  TSize s = GetImageSize();
  return s.cx > 0 ? s.cx + 2 * ParentControl()->ImageBorder() + 4 : 0;
}

// A TabWidth of 1 or more fixes the width, but not below what the image needs. Otherwise the
// caption's share is added to the image's: an image share of 20 and a caption measuring 50 give 20
// + 59 = 79. An empty caption counts as 12.
int TkcPCExtraFlatPainter::CalculateTabNormalWidth(TkcTab* ATab) {
  int tw = ParentControl()->TabWidth();
  if (tw >= 1) return std::max(tw, GetMinTabNormalWidth());
  int caption = ATab->Caption().empty() ? 12 : MeasureCaption(ATab) + 9;
  return std::max(GetMinTabNormalWidth() + caption, GetMinTabNormalWidth());
}

int TkcPCExtraFlatPainter::CalculateTabNormalHeight() {
  int h = std::max(TkcPCStandardPainter::GetContentTabNormalHeight() - 3, GetMinTabNormalHeight());
  TSize s = GetImageSize();
  // With rotated tabs an odd remainder cannot be split evenly around the image, so the height
  // grows by one: height 19 with a 16-pixel image leaves 3 and becomes 20.
  if (ParentControl()->Rotate() && s.cy > 0 && (h - s.cy) % 2 != 0) ++h;
  // TabHeight acts as a minimum here, not as a fixed height, and it is ignored until it reaches
  // 21. A setting of 24 asks for at least 20, while 20 would give 16 and has no effect.
  if (ParentControl()->TabHeight() - 4 >= 17) h = std::max(h, ParentControl()->TabHeight() - 4);
  return h;
}

// The main tab grows by one pixel on all four sides and the others keep their size.
// CalculateTabsRegion, the offsets and the margins below allow for that extra pixel, so these
// values have to change together.
void TkcPCExtraFlatPainter::GetTabBoundsCorrection(int AVisibleIndex, TRect& D) {
  D = VisibleTab(AVisibleIndex)->IsMainTab() ? TRect{-1, -1, 1, 1} : TRect{};
}

// The main tab begins one pixel earlier than its normal place, so 3 from its edge is the same spot
// as 2 from an ordinary tab's edge. The image therefore stays still when the tab becomes the main
// one.
void TkcPCExtraFlatPainter::GetTabImageOffsets(int AVisibleIndex, int O[4]) {
  O[0] = VisibleTab(AVisibleIndex)->IsMainTab() ? 3 : 2;
  O[1] = O[2] = O[3] = 0;
}

void TkcPCExtraFlatPainter::GetTabTextOffsets(int AVisibleIndex, int O[4]) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  bool main = t->IsMainTab();
  // As with the image, the one-pixel difference makes up for the main tab's growth when there is
  // no image. With an image both kinds of tab end up at 7: 6 + 1 and 5 + 2.
  O[0] = main ? 6 : 5, O[1] = 2, O[2] = 3, O[3] = 0;
  int k = t->PaintingKind();
  if (k == 5 || k == 7 || k == 10) O[1] = O[3] = 0;
  if (GetRotatedImageSize().cx > 0) O[0] += main ? 1 : 2;
}

void TkcPCExtraFlatPainter::GetTabTextMargins(int AVisibleIndex, int M[2]) {
  M[0] = M[1] = VisibleTab(AVisibleIndex)->IsMainTab() ? 3 : 2;
}

// Along a line the distance is exactly the width of a separator. Across lines it is the line
// border plus 3, the same two amounts by which GetTabBandRect widens a line, so neighbouring bands
// meet without a gap. Rotated tabs exchange the two directions.
void TkcPCExtraFlatPainter::GetTabsDistance(TPoint& D) {
  D = {GetTabSeparatorWidth(), GetLineBorderWidth() + 3};
  if (ParentControl()->Rotate()) std::swap(D.x, D.y);
}

TColor TkcPCExtraFlatPainter::GetPageColor() {
  return ParentControl()->MainTabVisibleIndex == -1 ? clBtnFace : TkcPCStandardPainter::GetPageColor();
}

// Two pixels are reserved between the tabs and the page for the band that GetPageBandRect
// describes. The virtual adjustment runs last so that a derived painter can correct the finished
// margins.
void TkcPCExtraFlatPainter::GetPageClientRectOffset(TkcPCMargins& M) {
  TkcPCStandardPainter::GetPageClientRectOffset(M);
  if (!ParentControl()->HideTabs() && ParentControl()->LineCount > 0) M.top += 2;
  AdjustPageClientRectOffset(M);
}

// With a visible frame one of the two reserved pixels is given back, so the net addition is 1 with
// a frame and 2 without one.
void TkcPCExtraFlatPainter::AdjustPageClientRectOffset(TkcPCMargins& M) {
  if (IsFrameVisible() && !ParentControl()->HideTabs() && ParentControl()->LineCount > 0) M.top -= 1;
}

void TkcPCExtraFlatPainter::GetTabLinesOffset(TkcPCMargins& M) {
  TkcPCStandardPainter::GetTabLinesOffset(M);
  TkcCustomTabControl* c = ParentControl();
  // True when the lines are split between the two sides of the page. With three lines, a count of
  // 2 on the first side is a split, while 0 or 3 means that they are all on one side.
  bool both = c->TopOrLeftPartLineCount != 0 && c->TopOrLeftPartLineCount != c->LineCount;
  if (!c->HideTabs() && both) M.bottom += 3;
}

// Follows the same precedence as the button styles, but an unselected tab without a colour takes
// the light face colour with which the strip behind it is filled.
TColor TkcPCExtraFlatPainter::GetTabColor(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  if (t->Highlighted()) return clHighlight;
  TColor c = GetTabDefinedColor(AVisibleIndex);
  if (c == clDefault) c = t->IsMainTab() ? clBtnFace : LightFaceColor();
  return c;
}

// Works in the frame of tabs on top and lets TurnMargins fit the result to the real side.
// TabsBounds is where the tabs are laid out, while Bounds is slightly larger to hold the main tab.
void TkcPCExtraFlatPainter::CalculateTabsRegion(TkcPCNavigatorButtons AButtons, TkcPCTabsRegion& R) {
  TkcCustomTabControl* c = ParentControl();
  TkcTabPosition pos = c->TabPosition();
  int frame = HasPageFrameInset() ? GetFrameWidth() : 0;
  // In the frame of tabs on top: 6 at both ends, 3 (+frame) at the outer edge, frame at the page side.
  TRect m{6, 3 + frame, 6, frame};
  int nav = AButtons.Empty() ? 0 : GetNavigatorAreaLength(AButtons);
  // The page-side margin is passed as 0, so the rectangle reaches the far edge of the control.
  // With tabs on the left, no frame and a control of 300 by 200, it becomes {3, 6, 300, 194}
  // before the navigator takes its part.
  TRect turned = TurnMargins({m.left, m.top, m.right, 0}, pos);
  TRect tb{turned.left, turned.top, c->Width() - turned.right, c->Height() - turned.bottom};
  TakeNavigatorArea(tb, nav);
  R.TabsBounds = tb;
  // The 12 is the margin of 6 at both ends. For the 200-pixel side of that example and no
  // navigator the length is 188, which agrees with the rectangle from 6 to 194.
  R.TabsLength = (Horizontal(pos) ? c->Width() : c->Height()) - nav - 12;
  R.Bounds = tb;
  // Bounds gains one pixel on the outer edge and one at both ends of the line, the room into which
  // the main tab grows through GetTabBoundsCorrection. Without it the main tab's border could fall
  // outside the region at the first or last place.
  switch (pos) {
    case tpTop: --R.Bounds.top; break;
    case tpBottom: ++R.Bounds.bottom; break;
    case tpLeft: --R.Bounds.left; break;
    case tpRight: ++R.Bounds.right; break;
  }
  if (Horizontal(pos))
    --R.Bounds.left, ++R.Bounds.right;
  else
    --R.Bounds.top, ++R.Bounds.bottom;
  R.TopOrLeftPartExtension = (pos == tpTop || pos == tpLeft) ? 1 : 0;
  R.BottomOrRightPartExtension = (pos == tpBottom || pos == tpRight) ? -1 : 0;
  TPoint d;
  GetTabsDistance(d);
  R.PartsGap = d.y - 1;
  CalculateNavigatorButtons(AButtons);
}

// The page goes first because it paints its band and cuts it out of the clip. The tabs come last,
// and their line bands are filled from edge to edge of the control.
void TkcPCExtraFlatPainter::PaintContent() {
  PaintPageClientArea();
  if (!ParentControl()->HideTabs()) {
    PaintNavigator();
    PaintTabs();
  }
}

// The two-pixel band between the page's client rectangle and the tabs, on whichever side they are.
// It is empty without tab lines, and PaintPageClientArea tests for that before painting it.
TRect TkcPCExtraFlatPainter::GetPageBandRect() {
  TkcCustomTabControl* c = ParentControl();
  if (c->HideTabs() || c->LineCount == 0) return {};
  TRect p = GetPageClientRect();
  switch (c->TabPosition()) {
    case tpTop: return {p.left, p.top - 2, p.right, p.top};
    case tpBottom: return {p.left, p.bottom, p.right, p.bottom + 2};
    case tpLeft: return {p.left - 2, p.top, p.left, p.bottom};
    case tpRight: return {p.right, p.top, p.right + 2, p.bottom};
  }
  return {};
}

// The band takes the main tab's own colour, so that the tab and the page seem to be one surface.
// Because of this, RepaintTab has to invalidate the band along with the main tab.
TColor TkcPCExtraFlatPainter::GetPageBandColor() {
  int main = ParentControl()->MainTabVisibleIndex;
  if (main == -1) return clBtnFace;
  TColor c = GetTabDefinedColor(main);
  return c == clDefault ? clBtnFace : c;
}

void TkcPCExtraFlatPainter::PaintPageClientArea() {
  TRect band = GetPageBandRect();
  if (!IsRectEmpty(&band)) {
    Canvas()->FillRect(band, GetPageBandColor());
    // Cut from the clip at once, so that the inherited page painting cannot cover the band.
    Canvas()->ExcludeClipRect(band);
  }
  TkcPCStandardPainter::PaintPageClientArea();
}

// The page sides away from the tabs (all four without tab lines).
TkcBorders TkcPCExtraFlatPainter::FrameSides() {
  TkcCustomTabControl* c = ParentControl();
  TkcBorders sides = kcAllBorders;
  if (!c->HideTabs() && c->LineCount > 0) {
    // Indexed by the tab position, so the table relies on the enumeration's order: top, bottom,
    // left, right, starting at 0. The side next to the tabs loses its frame line.
    static const TkcBorder near[4] = {bTop, bBottom, bLeft, bRight};
    sides.Exclude(near[c->TabPosition()]);
  }
  return sides;
}

void TkcPCExtraFlatPainter::PaintFrame() {
  Canvas()->DrawTwoColorFrame(GetPageClientRectWithoutLines(), clBtnHighlight, clBtnShadow, FrameSides(), 1);
}

bool TkcPCExtraFlatPainter::IsStripReversed() const { return ParentControl()->IsTabOrderReversed(); }

// Widens the tab's normal rectangle by 3 outward and by the line border toward the page: with a
// border of 3, a tab on top from 10 to 28 gives 7 to 31. The normal rectangle is used because the
// full one of the main tab is larger and would shift the band.
TRect TkcPCExtraFlatPainter::GetTabBandRect(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect r = t->GetNormalRect();
  int lb = GetLineBorderWidth();
  switch (t->RealPosition()) {
    case tpTop: r.top -= 3, r.bottom += lb; break;
    case tpBottom: r.bottom += 3, r.top -= lb; break;
    case tpLeft: r.left -= 3, r.right += lb; break;
    case tpRight: r.right += 3, r.left -= lb; break;
  }
  return r;
}

std::vector<TColor> TkcPCExtraFlatPainter::LineBorderColors(int) {
  TkcTabPosition p = ParentControl()->TabPosition();
  return {clBtnFace, clBtnFace, (p == tpTop || p == tpLeft) ? TColor(clWhite) : TColor(clBlack)};
}

// Repeats one side once per colour, so the colours become parallel lines on the edge facing the
// page. Lines before the page carry them at the bottom or right, lines after it at the top or
// left.
void TkcPCExtraFlatPainter::DrawLineBorder(TRect R, int ADisplayLine) {
  std::vector<TColor> colors = LineBorderColors(ADisplayLine);
  TkcCustomTabControl* c = ParentControl();
  bool before = ADisplayLine < c->TopOrLeftPartLineCount;
  bool horizontal = Horizontal(c->TabPosition());
  TkcBorder side = horizontal ? (before ? bBottom : bTop) : (before ? bRight : bLeft);
  std::vector<TkcBorder> sides(colors.size(), side);
  DrawBorderLines(Canvas(), R, sides, colors, true);
}

void TkcPCExtraFlatPainter::DrawTabSeparator(const TRect& R) {
  Canvas()->FillRect(R, clBtnShadow);
  // The separator is painted before the strip's background, so it has to leave the clip or the
  // band fill in PaintTabs would erase it.
  Canvas()->ExcludeClipRect(R);
}

// Paints a line from front to back: tabs and separators first, then the band in whatever the clip
// still leaves open. Tabs that count as transparent let the band through, so their content waits
// until the band is there.
void TkcPCExtraFlatPainter::PaintTabs() {
  TkcCustomTabControl* c = ParentControl();
  TkcPCLineIndexBoundsArray lines;
  c->GetDisplayLineBounds(lines);
  bool horizontal = Horizontal(c->TabPosition());
  for (int d = 0; d < int(lines.size()); ++d) {
    // First is -1 for a display line without tabs, which has neither a band nor an index to look
    // up.
    if (lines[d].First == -1) continue;
    SaveClipRegion();
    std::vector<std::pair<int, TkcPCTabContentData>> transparent;
    for (int i = lines[d].First; i <= lines[d].Last; ++i) {
      PaintTab(i);
      // TabContentData is shared by the painting of all tabs and is overwritten by the next one.
      // The copy keeps this tab's layout until its content is drawn after the band.
      if (IsTabTransparent(i)) transparent.push_back({i, TabContentData});
      // No separator is drawn beside the main tab, whose raised border already divides it from its
      // neighbours. The first test also keeps i + 1 within the line.
      if (i < lines[d].Last && !VisibleTab(i)->IsMainTab() && !VisibleTab(i + 1)->IsMainTab()) {
        TRect f = VisibleTab(i)->GetFullRect();
        TPoint ins = GetTabSeparatorInsets();
        int w = GetTabSeparatorWidth();
        TRect s;
        if (horizontal)
          s = IsStripReversed() ? TRect{f.left - w, f.top + ins.x, f.left, f.bottom - ins.y}
                                : TRect{f.right, f.top + ins.x, f.right + w, f.bottom - ins.y};
        else
          s = IsStripReversed() ? TRect{f.left + ins.x, f.top - w, f.right - ins.y, f.top}
                                : TRect{f.left + ins.x, f.bottom, f.right - ins.y, f.bottom + w};
        DrawTabSeparator(s);
      }
    }
    // The first tab supplies the band's depth, and its length is then stretched over the whole
    // control. A frame inset leaves one pixel free at both ends.
    TRect band = GetTabBandRect(lines[d].First);
    if (horizontal)
      band.left = 0, band.right = c->Width();
    else
      band.top = 0, band.bottom = c->Height();
    if (HasPageFrameInset()) {
      if (horizontal)
        ++band.left, --band.right;
      else
        ++band.top, --band.bottom;
    }
    // DrawLineBorder takes the rectangle by value, so band keeps its full size for the fill and
    // for the final cut.
    DrawLineBorder(band, d);
    FillTabBackground(band, -1);
    // The cuts made by the line's tabs are dropped here, so the content of the transparent ones
    // can now be drawn over the band.
    RestoreClipRegion();
    for (auto& [i, data] : transparent) {
      TabContentData = data;
      c->DrawTabCustomContent(Canvas(), VisibleTab(i));
    }
    // Replaces the cuts that were just dropped with one for the whole line, so that painting that
    // follows leaves it alone.
    Canvas()->ExcludeClipRect(band);
  }
}

// An index of -1 stands for the line's band. An ordinary tab keeps a one-pixel edge in the strip's
// colour, so a coloured tab appears as a smaller block inside the strip, while the main tab is
// filled completely.
void TkcPCExtraFlatPainter::FillTabBackground(const TRect& R, int AVisibleIndex) {
  TRect r = R;
  if (AVisibleIndex >= 0 && !VisibleTab(AVisibleIndex)->IsMainTab()) {
    Canvas()->FrameRect(r, LightFaceColor());
    InflateRect(&r, -1, -1);
  }
  Canvas()->FillRect(r, AVisibleIndex >= 0 ? GetTabColor(AVisibleIndex) : LightFaceColor());
}

// Draws three sides and leaves the one toward the page open, so the tab runs into the page band.
// The light colour goes to the left and top, the dark one to the right and bottom.
void TkcPCExtraFlatPainter::DrawMainTabBorder(TRect& R, int AVisibleIndex) {
  TColor c1, c2;
  GetMainTabBorderColors(c1, c2);
  switch (VisibleTab(AVisibleIndex)->RealPosition()) {
    case tpTop: DrawBorderLines(Canvas(), R, {bLeft, bTop, bRight}, {c1, c1, c2}, false); break;
    case tpBottom: {
      // Copied before DrawBorderLines receives R, so the corner pixel below is placed by the
      // original rectangle.
      TRect o = R;
      DrawBorderLines(Canvas(), R, {bLeft, bBottom, bRight}, {c1, c2, c2}, false);
      Canvas()->SetPixel(o.left, o.top, c2);
      break;
    }
    case tpLeft: DrawBorderLines(Canvas(), R, {bTop, bLeft, bBottom}, {c1, c1, c2}, false); break;
    case tpRight: {
      TRect o = R;
      DrawBorderLines(Canvas(), R, {bTop, bRight, bBottom}, {c1, c2, c2}, false);
      Canvas()->SetPixel(o.left, o.top, c2);
      break;
    }
  }
}

TRect TkcPCExtraFlatPainter::GetMainTabFocusBounds(int AVisibleIndex) {
  TRect r = VisibleTab(AVisibleIndex)->GetFullRect();
  // One row per tab position in the order top, bottom, left, right, holding the change to be added
  // to the four sides. For tabs on top {10, 5, 90, 25} becomes {10, 5, 89, 26}.
  static const TRect d[4] = {{0, 0, -1, 1}, {1, -1, -1, -1}, {0, 0, 1, -1}, {-1, 1, -1, -1}};
  const TRect& k = d[ParentControl()->TabPosition()];
  return {r.left + k.left, r.top + k.top, r.right + k.right, r.bottom + k.bottom};
}

// The main tab's border comes first because it works on R, which is then filled. A transparent tab
// stays unfilled here, since PaintTabs puts the line's band behind it afterwards. The main tab is
// the one kind that shows a focus rectangle.
void TkcPCExtraFlatPainter::DrawTab(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect R = t->GetFullRect();
  if (t->IsMainTab()) DrawMainTabBorder(R, AVisibleIndex);
  if (!IsTabTransparent(AVisibleIndex)) FillTabBackground(R, AVisibleIndex);
  if (t->IsMainTab()) DrawTabFocusRect(AVisibleIndex, GetMainTabFocusBounds(AVisibleIndex));
}

void TkcPCExtraFlatPainter::RepaintTab(int AVisibleIndex, TkcTabChangeKind AChange) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  // A rotated caption is kept as a finished picture. It has to be dropped before repainting, or
  // the old state of the tab would be shown again.
  if (ParentControl()->GetPaintingTextDirection() != 0) t->RotatedTextCache.reset();
  // This is the tab that has just stopped being the main one. It is invalidated by its full
  // rectangle, while other changes go through the ordinary tab rectangle.
  if (AChange == tckMainTab && !t->IsMainTab())
    InvalidateTabFullRect(AVisibleIndex);
  else
    InvalidateTabRect(AVisibleIndex);
  if (t->IsMainTab()) InvalidateRectInControl(GetPageBandRect());
}

// The dialog button touches an arrow button beside it, so the pair reads as one group. Other pairs
// stand 3 apart, and the order of the two arguments makes no difference.
int TkcPCExtraFlatPainter::GetNavigatorButtonsDistance(TkcPCNavigatorButton B1, TkcPCNavigatorButton B2) {
  auto arrow = [](TkcPCNavigatorButton b) { return b == nbTopLeft || b == nbBottomRight; };
  if ((B1 == nbGoDialog && arrow(B2)) || (B2 == nbGoDialog && arrow(B1))) return 0;
  return 3;
}

void TkcPCExtraFlatPainter::GetNavigatorGlyphInfo(TkcPCNavigatorButton AButton, TkcPCNavigatorButtonInfo& AInfo) {
  TkcPCStandardPainter::GetNavigatorGlyphInfo(AButton, AInfo);
  bool disabled = !ParentControl()->Enabled() || ParentControl()->NavigatorButtonStates[AButton] == 3;
  // Set after the inherited call, which fills the record first. A disabled button is shown by an
  // outline glyph instead: its brush becomes the strip's colour and only the pen stays visible.
  AInfo.Enabled = true;
  AInfo.SmallCloseGlyph = AButton == nbClose || disabled;
  if (disabled) AInfo.BrushColor = LightFaceColor();  // an outline
}

TColor TkcPCExtraFlatPainter::GetNavigatorButtonColor(TkcPCNavigatorButtonState S) {
  return S == 1 || S == 2 ? TColor(clBtnFace) : LightFaceColor();
}

// A disabled control overrides the button's own state, so even a pressed button gets the grey
// glyph.
TColor TkcPCExtraFlatPainter::GetNavigatorGlyphColor(TkcPCNavigatorButtonState S) {
  if (S == 3 || !ParentControl()->Enabled()) return clBtnShadow;
  return S == 1 ? TColor(clBtnHighlight) : TColor(clBtnText);
}

// The dialog glyph moves down by one pixel while its button is pressed, and the others stay in
// place. For those, tabs at the sides exchange the two coordinates.
TPoint TkcPCExtraFlatPainter::GetNavigatorGlyphOffset(TkcPCNavigatorButton AButton) {
  bool pressed = ParentControl()->NavigatorButtonStates[AButton] == 1;
  bool vertical = !IsHorizontalTabs();
  switch (AButton) {
    case nbGoDialog: return {3, 4 + (pressed ? 1 : 0)};
    case nbClose: return vertical ? TPoint{3, 2} : TPoint{2, 3};
    case nbTopLeft: return vertical ? TPoint{2, 5} : TPoint{5, 2};
    case nbBottomRight: return vertical ? TPoint{2, 3} : TPoint{3, 2};
  }
  return {};
}

void TkcPCExtraFlatPainter::DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState S) {
  // A flat button's border is its face until it is hot or pressed.
  if (S == 1 || S == 2)
    DrawButtonBorder3D(R, S == 1, true);
  else
    Canvas()->FrameRect(R, GetNavigatorButtonColor(S));
  InflateRect(&R, -1, -1);
}

// ---- UltraFlat ------------------------------------------------------------------------------

bool TkcPCUltraFlatPainter::ClassHasLookAndFeel(TkcLookAndFeel* L) { return PainterCode(L) == 2; }

int TkcPCUltraFlatPainter::GetNavigatorButtonWidth(TkcPCNavigatorButton B) {
  return B == nbGoDialog ? 11 : B == nbClose ? 14 : 15;
}

int TkcPCUltraFlatPainter::GetNavigatorButtonsDistance(TkcPCNavigatorButton B1, TkcPCNavigatorButton B2) {
  return B1 == nbClose || B2 == nbClose ? 3 : 1;
}

// Fills the fields itself without calling the inherited version, so a disabled button keeps a
// solid glyph here, with brush and pen in the same colour.
void TkcPCUltraFlatPainter::GetNavigatorGlyphInfo(TkcPCNavigatorButton AButton, TkcPCNavigatorButtonInfo& AInfo) {
  int s = ParentControl()->NavigatorButtonStates[AButton];
  AInfo.BrushColor = AInfo.PenColor = GetNavigatorGlyphColor(s);
  AInfo.Enabled = ParentControl()->Enabled();
  AInfo.SmallCloseGlyph = AButton == nbClose;
}

TColor TkcPCUltraFlatPainter::GetNavigatorButtonColor(TkcPCNavigatorButtonState S) {
  return S == 2 ? TColor(clBtnFace) : S == 1 ? TColor(clBtnShadow) : LightFaceColor();
}

void TkcPCUltraFlatPainter::DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState S) {
  Canvas()->FrameRect(R, S == 1 || S == 2 ? TColor(clBlack) : TColor(clBtnShadow));
  InflateRect(&R, -1, -1);
}

void TkcPCUltraFlatPainter::PaintFrame() {
  Canvas()->FrameRect(GetPageClientRectWithoutLines(), clBtnShadow, 1, FrameSides());
}

// Moves in by one pixel on the three sides that carry a border. The page side stays where it is,
// because the main tab is open there.
TRect TkcPCUltraFlatPainter::GetMainTabFocusBounds(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect r = t->GetFullRect();
  switch (t->RealPosition()) {
    case tpTop: return {r.left + 1, r.top + 1, r.right - 1, r.bottom};
    case tpBottom: return {r.left + 1, r.top, r.right - 1, r.bottom - 1};
    case tpLeft: return {r.left + 1, r.top + 1, r.right, r.bottom - 1};
    case tpRight: return {r.left, r.top + 1, r.right - 1, r.bottom - 1};
  }
  return r;
}

// Three colours per line. The line touching the page puts its black line last, while the others
// have it between two face-coloured ones.
std::vector<TColor> TkcPCUltraFlatPainter::LineBorderColors(int ADisplayLine) {
  TkcCustomTabControl* c = ParentControl();
  int touching;
  if (c->MainTabVisibleIndex != -1)
    touching = c->VisibleTabs()->GetTab(c->MainTabVisibleIndex)->DisplayLineIndex;
  else
    touching = (c->TabPosition() == tpBottom || c->TabPosition() == tpRight) ? 0 : c->LineCount - 1;
  if (ADisplayLine == touching) return {clBtnFace, clBtnFace, clBlack};
  return {clBtnFace, clBlack, clBtnFace};
}

// ---- Office11 -------------------------------------------------------------------------------

bool TkcPCOffice11Painter::ClassHasLookAndFeel(TkcLookAndFeel* L) { return PainterCode(L) == 4; }

TColor TkcPCOffice11Painter::GetFrameColor() { return Office11SelectedBorderColor; }

// May return clDefault, unlike the inherited version. FillTabBackground and
// FillTextBitmapBackground read it as a request for the gradient, so a new caller has to test for
// it before using it as a fill colour.
TColor TkcPCOffice11Painter::GetTabColor(int AVisibleIndex) {
  if (VisibleTab(AVisibleIndex)->Highlighted()) return clHighlight;
  return GetTabDefinedColor(AVisibleIndex);
}

// An ordinary tab without a colour of its own is left unpainted, so that the gradient of its line
// runs through behind it without a break. PaintTabs draws its caption after that.
bool TkcPCOffice11Painter::IsTabTransparent(int AVisibleIndex) {
  return !VisibleTab(AVisibleIndex)->IsMainTab() && GetTabDefinedColor(AVisibleIndex) == clDefault;
}

// A gradient in the client area is spread over the whole page rectangle, so a new size changes the
// colours everywhere and not just at the uncovered edge.
bool TkcPCOffice11Painter::NeedsRedrawOnResize() {
  TkcPCOptions o = ParentControl()->Options();
  return o.Contains(pcoGradient) && o.Contains(pcoGradientClientArea);
}

// The first number shortens the separator at its top or left end, the second at the other. A
// second value of -1 lengthens it by one pixel past the tab instead.
TPoint TkcPCOffice11Painter::GetTabSeparatorInsets() {
  TkcTabPosition p = ParentControl()->TabPosition();
  return p == tpBottom || p == tpRight ? TPoint{3, -1} : TPoint{0, 2};
}

TColor TkcPCOffice11Painter::GetNavigatorGlyphColor(TkcPCNavigatorButtonState S) {
  return S == 3 || !ParentControl()->Enabled() ? Office11DisabledTextColor : Office11TextColor;
}

// C1 lies at the top or left and C2 at the bottom or right: the gradient runs down for horizontal
// lines and across for vertical ones. With the option off, an even mix of the two stands in for
// it.
void TkcPCOffice11Painter::Gradient(const TRect& R, TColor C1, TColor C2) {
  if (!ParentControl()->Options().Contains(pcoGradient)) {
    Canvas()->FillRect(R, MixColors(C1, C2, 50));
    return;
  }
  FillGradientRect(Canvas()->Handle(), R, C1, C2, !Horizontal(ParentControl()->TabPosition()));
}

void TkcPCOffice11Painter::FillNavigatorButton(TRect& R, TkcPCNavigatorButtonState S) {
  if (S == 1)
    Gradient(R, Office11PressedLightColor, Office11PressedDarkColor);
  else if (S == 2)
    Gradient(R, Office11MainTabLightColor, Office11MainTabDarkColor);
  else
    Gradient(R, Office11TabLightColor, Office11TabDarkColor);
}

void TkcPCOffice11Painter::DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState S) {
  bool disabled = S == 3 || !ParentControl()->Enabled();
  Canvas()->FrameRect(R, disabled ? Office11DisabledTextColor : GetFrameColor());
  InflateRect(&R, -1, -1);
}

// Replaces the inherited correction, so the pixel is not given back when a frame is visible.
// Without a frame, but with lines on both sides of the page, one pixel is added at the far side
// for the line that PaintPageClientArea draws there.
void TkcPCOffice11Painter::AdjustPageClientRectOffset(TkcPCMargins& M) {
  TkcCustomTabControl* c = ParentControl();
  bool beyond = c->TopOrLeftPartLineCount != 0 && c->TopOrLeftPartLineCount != c->LineCount;
  if (!IsFrameVisible() && beyond) ++M.bottom;
}

void TkcPCOffice11Painter::PaintPageClientArea() {
  TkcCustomTabControl* c = ParentControl();
  bool beyond = c->TopOrLeftPartLineCount != 0 && c->TopOrLeftPartLineCount != c->LineCount;
  if (!IsFrameVisible() && beyond && !c->HideTabs()) {
    TRect p = GetPageClientRect();
    TRect line;
    // The line lies just outside the client rectangle, on the side away from the main tab strip,
    // in the pixel reserved by AdjustPageClientRectOffset.
    switch (c->TabPosition()) {
      case tpTop: line = {p.left, p.bottom, p.right, p.bottom + 1}; break;
      case tpBottom: line = {p.left, p.top - 1, p.right, p.top}; break;
      case tpLeft: line = {p.right, p.top, p.right + 1, p.bottom}; break;
      case tpRight: line = {p.left - 1, p.top, p.left, p.bottom}; break;
    }
    Canvas()->FillRect(line, GetFrameColor());
    // Has to happen before the inherited painting, which would otherwise go over the line.
    Canvas()->ExcludeClipRect(line);
  }
  TkcPCUltraFlatPainter::PaintPageClientArea();
}

// Goes round all four sides, one pixel outside the client rectangle, and does not leave the tab
// side open as FrameSides does.
void TkcPCOffice11Painter::PaintFrame() {
  TRect r = GetPageClientRect();
  InflateRect(&r, 1, 1);
  Canvas()->FrameRect(r, GetFrameColor());
}

// A page with a colour of its own wins. Without an active page, or with one that takes its
// parent's colour, the strip's two colours are used: as a gradient when both options are set,
// otherwise mixed evenly.
void TkcPCOffice11Painter::FillPageClientRect() {
  TControl* page = ParentControl()->GetActivePage();
  TRect r = GetPageClientRect();
  if (page && !page->ParentColor()) {
    Canvas()->FillRect(r, page->Color());
    return;
  }
  TkcPCOptions o = ParentControl()->Options();
  if (o.Contains(pcoGradient) && o.Contains(pcoGradientClientArea))
    FillGradientRect(Canvas()->Handle(), r, Office11TabLightColor, Office11TabDarkColor,
                     !Horizontal(ParentControl()->TabPosition()));
  else
    Canvas()->FillRect(r, MixColors(Office11TabLightColor, Office11TabDarkColor, 50));
}

void TkcPCOffice11Painter::FillTabBackground(const TRect& R, int AVisibleIndex) {
  if (AVisibleIndex < 0) {
    Gradient(R, Office11TabLightColor, Office11TabDarkColor);
    return;
  }
  TkcTab* t = VisibleTab(AVisibleIndex);
  TColor color = GetTabColor(AVisibleIndex);
  bool main = t->IsMainTab();
  TColor c1 = main ? Office11MainTabLightColor : Office11TabLightColor;
  TColor c2 = main ? Office11MainTabDarkColor : Office11TabDarkColor;
  if (color == clDefault) {
    Gradient(R, c1, c2);
    return;
  }
  TRect r = R;
  if (!main) {
    // Matches what Gradient does with the option off, so the edge drawn next is the same flat
    // colour as the strip around it.
    if (!ParentControl()->Options().Contains(pcoGradient)) c1 = c2 = MixColors(c1, c2, 50);
    // A coloured tab keeps one row or column of the strip's colour on its page side. It uses the
    // end of the gradient that falls there: c2 at the bottom or right, c1 at the top or left. The
    // rest of the tab then gets its own colour.
    switch (t->RealPosition()) {
      case tpTop: Canvas()->FillRect({r.left, r.bottom - 1, r.right, r.bottom}, c2), --r.bottom; break;
      case tpBottom: Canvas()->FillRect({r.left, r.top, r.right, r.top + 1}, c1), ++r.top; break;
      case tpLeft: Canvas()->FillRect({r.right - 1, r.top, r.right, r.bottom}, c2), --r.right; break;
      case tpRight: Canvas()->FillRect({r.left, r.top, r.left + 1, r.bottom}, c1), ++r.left; break;
    }
  }
  Canvas()->FillRect(r, color);
}

// The tab's gradient, as it runs over the whole tab, seen through the caption's bitmap (turned
// with a vertical caption).
void TkcPCOffice11Painter::FillTextBitmapBackground(TBitmap* ABitmap, const TRect& ATextRect, int AVisibleIndex) {
  // Without an index, or on a coloured or highlighted tab, the bitmap is left as it is. The
  // gradient applies where FillTabBackground would use one too.
  if (AVisibleIndex < 0 || GetTabColor(AVisibleIndex) != clDefault) return;
  TkcTab* t = VisibleTab(AVisibleIndex);
  bool main = t->IsMainTab();
  TColor c1 = main ? Office11MainTabLightColor : Office11TabLightColor;
  TColor c2 = main ? Office11MainTabDarkColor : Office11TabDarkColor;
  if (!ParentControl()->Options().Contains(pcoGradient))
    FillRectWithColor(ABitmap->Canvas()->Handle(), TRect{0, 0, ABitmap->Width(), ABitmap->Height()},
                      MixColors(c1, c2, 50));
  else
    // A transparent tab shows its line's band through; the main tab its own rectangle.
    FillCaptionBitmapGradient(ABitmap, ATextRect, IsTabTransparent(AVisibleIndex) ? GetTabBandRect(AVisibleIndex) : t->GetFullRect(),
                              c1, c2, !Horizontal(t->RealPosition()));
}

TColor TkcPCOffice11Painter::GetPageBandColor() {
  int main = ParentControl()->MainTabVisibleIndex;
  if (main != -1) {
    TColor c = GetTabDefinedColor(main);
    if (c != clDefault) return c;
  }
  if (!ParentControl()->Options().Contains(pcoGradient))
    return MixColors(Office11MainTabLightColor, Office11MainTabDarkColor, 50);
  // Picks the end of the main tab's gradient that meets the page, so no seam shows between them.
  // For tabs on top or left that is the dark end, for the others the light one.
  TkcTabPosition p = ParentControl()->TabPosition();
  return p == tpBottom || p == tpRight ? Office11MainTabLightColor : Office11MainTabDarkColor;
}

// Measures from the page area without the tab lines, so the band is the first two pixels inside
// it, not two pixels beyond the client rectangle as in the inherited version.
TRect TkcPCOffice11Painter::GetPageBandRect() {
  TkcCustomTabControl* c = ParentControl();
  if (c->HideTabs() || c->LineCount == 0) return {};
  TRect p = GetPageClientRectWithoutLines();
  switch (c->TabPosition()) {
    case tpTop: return {p.left, p.top, p.right, p.top + 2};
    case tpBottom: return {p.left, p.bottom - 2, p.right, p.bottom};
    case tpLeft: return {p.left, p.top, p.left + 2, p.bottom};
    case tpRight: return {p.right - 2, p.top, p.right, p.bottom};
  }
  return {};
}

// Two thin lines offset by one pixel diagonally give an engraved look. For {10, 0, 12, 18} the
// dark one fills {10, 0, 11, 17} and the light one {11, 1, 12, 18}.
void TkcPCOffice11Painter::DrawTabSeparator(const TRect& R) {
  TRect a{R.left, R.top, R.right - 1, R.bottom - 1};
  Canvas()->FillRect(a, Office11SeparatorDarkColor);
  OffsetRect(&a, 1, 1);
  Canvas()->FillRect(a, Office11SeparatorLightColor);
  Canvas()->ExcludeClipRect(R);
}

// ---- Flat -----------------------------------------------------------------------------------

bool TkcPCFlatPainter::ClassHasLookAndFeel(TkcLookAndFeel* L) { return PainterCode(L) == 0; }

// These tabs are plain rectangles, so the clip is the displayed part alone. The region is newly
// allocated and belongs to whoever asked for it.
TkcRegion* TkcPCFlatPainter::GetTabClipRegion(int AVisibleIndex) {
  return new TkcRegion(VisibleTab(AVisibleIndex)->GetDisplayRect());
}

TPoint TkcPCFlatPainter::GetNavigatorGlyphOffset(TkcPCNavigatorButton AButton) {
  TPoint p = TkcPCTabsPainter::GetNavigatorGlyphOffset(AButton);
  return {p.x - 1, p.y - 1};
}

void TkcPCFlatPainter::DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState S) {
  bool pressed = S == 1;
  Canvas()->DrawTwoColorFrame(R, pressed ? clBtnShadow : clBtnHighlight, pressed ? clBtnHighlight : clBtnShadow,
                              kcAllBorders, 1);
  InflateRect(&R, -1, -1);
}

void TkcPCFlatPainter::DrawPageFrame(TRect R) {
  Canvas()->DrawTwoColorFrame(R, clBtnHighlight, clBtnShadow, kcAllBorders, 1);
}

// The light comes from the top left on all four sides, which is why the cases are not turned
// copies of one another. In a tab on top measuring 80 by 20 the highlight runs (0,19), (0,2),
// (2,0), (77,0), (78,1), the shadow fills column 79, and an inner line follows one pixel inside.
// The page side stays open.
void TkcPCFlatPainter::DrawTabBorder(int AVisibleIndex, const TRect& F) {
  TkcTab* tab = VisibleTab(AVisibleIndex);
  int L = F.left, T = F.top, R = F.right, B = F.bottom;
  // A lighter shade of the tab's own colour for the inner line, so a coloured tab keeps a matching
  // bevel.
  TColor K = LightenColor(GetTabColor(AVisibleIndex), 85);
  switch (tab->RealPosition()) {
    case tpTop:
      DrawPolyline({{L, B - 1}, {L, T + 2}, {L + 2, T}, {R - 3, T}, {R - 2, T + 1}}, clBtnHighlight);
      DrawPolyline({{R - 1, T + 2}, {R - 1, B - 1}}, clBtnShadow);
      DrawPolyline({{L + 1, B - 1}, {L + 1, T + 2}, {L + 2, T + 1}, {R - 3, T + 1}, {R - 2, T + 2}, {R - 2, B - 1}}, K);
      break;
    case tpBottom:
      DrawPolyline({{L, T}, {L, B - 3}, {L + 1, B - 2}}, clBtnHighlight);
      DrawPolyline({{L + 2, B - 1}, {R - 3, B - 1}, {R - 1, B - 3}, {R - 1, T}}, clBtnShadow);
      DrawPolyline({{L + 1, T}, {L + 1, B - 3}}, K);
      DrawPolyline({{L + 2, B - 2}, {R - 3, B - 2}, {R - 2, B - 3}, {R - 2, T}}, clBtnFace);
      break;
    case tpLeft:
      DrawPolyline({{R - 1, B - 1}, {L + 2, B - 1}}, clBtnShadow);
      DrawPolyline({{L + 1, B - 2}, {L, B - 3}, {L, T + 2}, {L + 2, T}, {R - 1, T}}, clBtnHighlight);
      DrawPolyline({{R - 1, B - 2}, {L + 2, B - 2}, {L + 1, B - 3}, {L + 1, T + 2}, {L + 2, T + 1}, {R - 1, T + 1}}, K);
      break;
    case tpRight:
      DrawPolyline({{L, T}, {R - 3, T}, {R - 2, T + 1}}, clBtnHighlight);
      DrawPolyline({{R - 1, T + 2}, {R - 1, B - 3}, {R - 3, B - 1}, {L, B - 1}}, clBtnShadow);
      DrawPolyline({{L, T + 1}, {R - 3, T + 1}}, K);
      DrawPolyline({{R - 2, T + 2}, {R - 2, B - 3}, {R - 3, B - 2}, {L, B - 2}}, clBtnFace);
      break;
  }
  DrawTabCorners(AVisibleIndex, F);
}

// ---- Slanted --------------------------------------------------------------------------------

TkcTabSlantPositions TkcPCSlantedPainter::GetSlantPositions() {
  // Real slants exist only for the slant kind on unrotated tabs, and otherwise the set is empty.
  // Code for cut corners therefore has to read TabSlants()->Positions() directly.
  TkcCustomTabControl* c = ParentControl();
  if (c->TabSlants()->Kind() == skSlant && !c->Rotate()) return c->TabSlants()->Positions();
  return {};
}

int TkcPCSlantedPainter::LaidOutTabHeight() {
  // Measuring asks every visible tab's font: once per tab would make a layout quadratic.
  const int h = ParentControl()->Tabs()->NormalTabHeight;
  // Before a layout has stored a height it is zero or less, and then it is calculated on the spot.
  return h > 0 ? h : CalculateTabNormalHeight();
}

// A slant is a diagonal over the whole tab, so its width is the height less one: a tab 20 high
// goes from (0,19) to (19,0). A cut corner always takes 6.
int TkcPCSlantedPainter::GetSlantSize() {
  return ParentControl()->TabSlants()->Kind() == skSlant ? LaidOutTabHeight() - 1 : 6;
}

// The least width at which the shape still works. For two slants of 17 it is 34 - 4 + 8 = 38, for
// one 17 - 2 + 8 = 23. A cut-corner tab with one cut and a frame of 1 needs 6 + 1 + 4 = 11.
int TkcPCSlantedPainter::GetMinSlantedTabWidth() {
  TkcCustomTabControl* c = ParentControl();
  if (c->Rotate()) return 0;
  int n = c->TabSlants()->Positions().Count();
  if (n == 0) return 8;
  int size = GetSlantSize();
  if (c->TabSlants()->Kind() == skSlant) return size * n - 2 * n + 8;
  return size * n + GetFrameWidth() * (2 - n) + 4;
}

int TkcPCSlantedPainter::GetTabMinContentWidth(int AVisibleIndex) {
  int m[2];
  GetTabTextMargins(AVisibleIndex, m);
  int w = m[0] + m[1];
  TSize s = GetImageSize();
  if (s.cx > 0) w += s.cx + 2 * ParentControl()->ImageBorder();
  return std::max(w, GetMinSlantedTabWidth());
}

int TkcPCSlantedPainter::CalculateTabNormalWidth(TkcTab* ATab) {
  // Has to come before VisibleIndex is used, because the calls below look the tab up by that
  // index.
  if (!ATab->Visible()) return 0;
  int v = ATab->VisibleIndex();
  int minContent = GetTabMinContentWidth(v);
  // A set TabWidth is returned as it is, even when it is below the minimum for the content.
  if (ParentControl()->TabWidth() >= 1) return ParentControl()->TabWidth();
  if (ATab->Caption().empty()) return minContent;
  // The minimum already includes margins and image, so the caption is added to it, with the image
  // distance where there is an image: 50 on a minimum of 30 gives 80.
  int w = MeasureCaption(ATab) + minContent + (GetImageSize().cx > 0 ? GetImageTextDistance(v) : 0);
  return std::max(w, minContent);
}

void TkcPCSlantedPainter::FillPageClientRect() { Canvas()->FillRect(GetPageClientRect(), GetPageColor()); }

int TkcPCSlantedPainter::GetNavigatorButtonsDistance(TkcPCNavigatorButton B1, TkcPCNavigatorButton B2) {
  return B1 == nbClose || B2 == nbClose ? 3 : 1;
}

void TkcPCSlantedPainter::GetPageClientRectOffset(TkcPCMargins& M) {
  TkcPCStandardPainter::GetPageClientRectOffset(M);
  TkcCustomTabControl* c = ParentControl();
  if (IsFrameVisible() || c->HideTabs() || c->LineCount == 0) return;
  // Without a frame, a pixel is kept free for the outline that DrawLineBorders draws on the page
  // side of a line. When lines lie on both sides of the page, the far side needs one as well.
  ++M.top;
  if (c->TopOrLeftPartLineCount != 0 && c->TopOrLeftPartLineCount != c->LineCount) ++M.bottom;
}

void TkcPCSlantedPainter::GetTabImageOffsets(int, int O[4]) {
  int fw = GetFrameWidth();
  TkcCustomTabControl* c = ParentControl();
  if (!c->Rotate()) {
    O[0] = 0, O[1] = fw + 3, O[2] = 0, O[3] = 1;
    return;
  }
  // Rotated tabs get the same offset on both sides, so the image stays centred. A cut corner costs
  // one pixel more.
  int v = c->TabSlants()->Kind() == skCutCorner && !c->TabSlants()->Positions().Empty() ? fw + 2 : fw + 1;
  O[0] = 0, O[1] = v, O[2] = 0, O[3] = v;
}

void TkcPCSlantedPainter::GetTabTextOffsets(int, int O[4]) {
  int fw = GetFrameWidth();
  if (!ParentControl()->Rotate())
    O[0] = 0, O[1] = fw + 4, O[2] = 0, O[3] = 1;
  else
    O[0] = 0, O[1] = fw + 3, O[2] = 0, O[3] = fw + 1;
}

TColor TkcPCSlantedPainter::GetTabColor(int AVisibleIndex) {
  if (VisibleTab(AVisibleIndex)->Highlighted()) return clHighlight;
  TColor c = GetTabDefinedColor(AVisibleIndex);
  return c == clDefault ? ParentControl()->Color() : c;
}

// Keeps the caption clear of the shape. A slanted or cut side gets the width of its slope, a
// straight one the frame plus 2, and text direction 2 exchanges the ends.
void TkcPCSlantedPainter::GetTabTextMargins(int, int M[2]) {
  TkcCustomTabControl* c = ParentControl();
  int fw = GetFrameWidth();
  TkcTabSlants* s = c->TabSlants();
  bool ttb = c->Options().Contains(pcoTopToBottomText);
  if (!c->Rotate()) {
    int slant = s->Kind() == skSlant ? GetSlantSize() : 6;
    M[0] = s->Positions().Contains(spLeft) ? slant : fw + 2;
    M[1] = s->Positions().Contains(spRight) ? slant : fw + 2;
    if (c->GetTextDirection() == 2) std::swap(M[0], M[1]);
    return;
  }
  M[0] = 2;
  M[1] = fw + 5 + (s->Kind() == skCutCorner && !s->Positions().Empty() ? 1 : 0);
  TkcTabPosition p = c->TabPosition();
  // The larger margin belongs at the other end for these combinations of side and text direction,
  // so the two values change places.
  if (p == tpLeft || (p == tpTop && ttb) || (p == tpBottom && !ttb)) std::swap(M[0], M[1]);
}

// The negative distance makes slanted neighbours overlap by half a slant per slanted side. For a
// slant of 17, two sides give -(17 / 2) * 2 = -16, with the division rounded down first. Lines
// overlap by 3, which DrawLineBorders takes off again.
void TkcPCSlantedPainter::GetTabsDistance(TPoint& D) {
  int n = GetSlantPositions().Count();
  D = {n > 0 ? -(GetSlantSize() / 2) * n : 1, -3};
  if (ParentControl()->Rotate()) std::swap(D.x, D.y);
}

TRect TkcPCSlantedPainter::GetTabsAreaMargins() {
  TkcTabSlantPositions s = GetSlantPositions();
  int start = s.Contains(spLeft) ? 1 : 0, end = s.Contains(spRight) ? 1 : 0;
  if (IsHorizontalTabs()) return {start, 0, end, 0};
  // At the sides a line starts at the bottom, so the left slant's pixel belongs to the bottom
  // margin and the right slant's to the top.
  return {0, end, 0, start};
}

int TkcPCSlantedPainter::GetContentTabNormalHeight() {
  int t[4], im[4];
  // Both offset functions ignore the index in this class, so 0 serves even when there is no
  // visible tab. The taller of text and image decides: text of 13 with a frame of 1 needs 19, an
  // unrotated 16-pixel image without a border 21.
  GetTabTextOffsets(0, t);
  GetTabImageOffsets(0, im);
  TSize s = GetImageSize();
  int ih = s.cy > 0 ? s.cy + 2 * ParentControl()->ImageBorder() : 0;
  return std::max(GetMaxTabTextHeight() + t[1] + t[3], ih + im[1] + im[3]);
}

int TkcPCSlantedPainter::GetNavigatorButtonWidth(TkcPCNavigatorButton B) {
  return B == nbGoDialog ? 13 : B == nbClose ? 16 : 17;
}

void TkcPCSlantedPainter::GetNavigatorGlyphInfo(TkcPCNavigatorButton AButton, TkcPCNavigatorButtonInfo& AInfo) {
  TkcPCStandardPainter::GetNavigatorGlyphInfo(AButton, AInfo);
  AInfo.Enabled = true;
  AInfo.SmallCloseGlyph = AButton == nbClose;
}

TColor TkcPCSlantedPainter::GetNavigatorButtonColor(TkcPCNavigatorButtonState S) {
  if (S == 2) return MixColors(clBtnFace, clWhite, 35);
  if (S == 1) return MixColors(clBtnFace, clBlack, 90);
  return clBtnFace;
}

// The disabled state is tested first, so a pressed button in a disabled control still shows grey.
TColor TkcPCSlantedPainter::GetNavigatorGlyphColor(TkcPCNavigatorButtonState S) {
  if (S == 3 || !ParentControl()->Enabled()) return clBtnShadow;
  if (S == 1) return MixColors(ParentControl()->Color(), clWhite, 10);
  return clBtnText;
}

void TkcPCSlantedPainter::DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState S) {
  Canvas()->FrameRect(R, S == 1 || S == 2 ? TColor(clBlack) : TColor(clBtnShadow));
  InflateRect(&R, -1, -1);
}

// Builds the open outline as if the tab were on top: up the left side, along the top and down the
// right, with nothing along the page side. LP names the segments, so it holds one entry fewer than
// P. RotatedFigure turns the points to the real side.
void TkcPCSlantedPainter::GetTabFigure(int AVisibleIndex, TPoints& P, TLinePositions& LP) {
  TkcCustomTabControl* c = ParentControl();
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect F = t->GetFullRect();
  bool horizontal = Horizontal(t->RealPosition());
  int W = horizontal ? F.right - F.left : F.bottom - F.top;
  int H = horizontal ? F.bottom - F.top : F.right - F.left;
  // Anchored at the bottom left corner of the rectangle. T is derived from H and not read from F,
  // because for tabs at the sides the depth is the rectangle's width.
  int L = F.left, B = F.bottom, T = B - H;
  TkcTabSlants* s = c->TabSlants();
  TkcTabSlantPositions slanted = GetSlantPositions();
  bool cutKind = s->Kind() == skCutCorner;
  // Once a cut corner has been chosen, the corners that were not chosen become square. In the
  // other cases an unslanted corner is clipped by 2 pixels.
  bool square = cutKind && !s->Positions().Empty();
  P.clear();
  LP.clear();
  if (slanted.Contains(spLeft)) {
    P = {{L, B - 1}, {L + H - 1, T}};
    LP = {lpLT};
  } else if (square && !s->Positions().Contains(spLeft)) {
    P = {{L, B - 1}, {L, T}};
    LP = {lpL};
  } else {
    int cc = cutKind && s->Positions().Contains(spLeft) ? 6 : 2;
    P = {{L, B - 1}, {L, T + cc}, {L + cc, T}};
    LP = {lpL, lpLT};
  }
  if (slanted.Contains(spRight))
    AppendFigurePoints(P, {{L + W - H, T}, {L + W - 1, B - 1}}, LP, {lpT, lpRT});
  else if (square && !s->Positions().Contains(spRight))
    AppendFigurePoints(P, {{L + W - 1, T}, {L + W - 1, B - 1}}, LP, {lpT, lpR});
  else {
    int cc = cutKind && s->Positions().Contains(spRight) ? 6 : 2;
    AppendFigurePoints(P, {{L + W - 1 - cc, T}, {L + W - 1, T + cc}, {L + W - 1, B - 1}}, LP, {lpT, lpRT, lpR});
  }
}

// Works on a copy of the points, so the caller's figure stays in the frame of tabs on top.
TPoints TkcPCSlantedPainter::RotatedFigure(int AVisibleIndex, TPoints APoints) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect F = t->GetFullRect();
  for (TPoint& q : APoints) q = RotatePointToSide(F, q, t->RealPosition());
  return APoints;
}

TkcRegion* TkcPCSlantedPainter::GetTabRegion(int AVisibleIndex, bool AInner) {
  TPoints P;
  TLinePositions LP;
  GetTabFigure(AVisibleIndex, P, LP);
  TkcTabPosition side = VisibleTab(AVisibleIndex)->RealPosition();
  P = RotatedFigure(AVisibleIndex, P);
  // Turning the figure to these sides reverses its direction. Reversing both lists makes it run
  // clockwise again and keeps the segment names in step with their points.
  if (side == tpBottom || side == tpRight) {
    std::reverse(P.begin(), P.end());
    std::reverse(LP.begin(), LP.end());
  }
  // The names still describe a tab on top, so they are exchanged for the sides where the segments
  // now lie. At the left and right a line starts at the bottom, hence lpL becomes lpB.
  for (TLinePosition& l : LP) {
    if (side == tpBottom)
      l = l == lpLT ? lpLB : l == lpT ? lpB : l == lpRT ? lpRB : l;
    else if (side == tpLeft)
      l = l == lpL ? lpB : l == lpLT ? lpLB : l == lpT ? lpL : l == lpRT ? lpLT : l == lpR ? lpT : l;
    else if (side == tpRight)
      l = l == lpL ? lpB : l == lpLT ? lpRB : l == lpT ? lpR : l == lpR ? lpT : l;
  }
  // One step in the direction of travel for each segment name. The table relies on the enumeration
  // running clockwise: lpL, lpLT, lpT, lpRT, lpR, lpRB, lpB, lpLB.
  static const TPoint moves[8] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  TPoint m = moves[LP.back()];
  // Extends the outline by one pixel along its last segment, so the region reaches the tab's page
  // edge. On the left side a slanted start needs the same extension backwards.
  P.back().x += m.x, P.back().y += m.y;
  if (side == tpLeft && LP.front() == lpLB) ++P.front().x, ++P.front().y;
  return CreateFigureRegion(P, LP, AInner);
}

// The one-pixel row just beyond the tab, where the line's outline runs along the page. It is empty
// when the tab has no displayed part.
TRect TkcPCSlantedPainter::GetMainTabJoinRect(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect d = t->GetDisplayRect();
  if (IsRectEmpty(&d)) return {};
  switch (t->RealPosition()) {
    case tpTop: return {d.left, d.bottom, d.right, d.bottom + 1};
    case tpBottom: return {d.left, d.top - 1, d.right, d.top};
    case tpLeft: return {d.right, d.top, d.right + 1, d.bottom};
    case tpRight: return {d.left - 1, d.top, d.left, d.bottom};
  }
  return {};
}

// The order matters: the outer figure is limited to the displayed part first, and then the main
// tab's join is added. The join lies outside that part and would be lost if it were added earlier.
TkcRegion* TkcPCSlantedPainter::GetTabClipRegion(int AVisibleIndex) {
  TkcRegion* r = GetTabRegion(AVisibleIndex, false);
  r->CombineWith(new TkcRegion(VisibleTab(AVisibleIndex)->GetDisplayRect()), roIntersect);
  if (VisibleTab(AVisibleIndex)->IsMainTab()) r->CombineWith(new TkcRegion(GetMainTabJoinRect(AVisibleIndex)), roAdd);
  return r;
}

// Slanted neighbours overlap, so a point can lie in two figures. The main tab is painted in front,
// which is why the tab before it gives up the shared area. Two ordinary tabs both answer true
// there, and the one with the lower index is the one painted on top.
bool TkcPCSlantedPainter::IsPointInTab(int AVisibleIndex, int X, int Y) {
  std::unique_ptr<TkcRegion> own(GetTabClipRegion(AVisibleIndex));
  if (!own->ContainsPoint(X, Y)) return false;
  int next = AVisibleIndex + 1;
  if (next < ParentControl()->VisibleTabs()->Count() && VisibleTab(next)->IsMainTab()) {
    std::unique_ptr<TkcRegion> main(GetTabClipRegion(next));
    if (main->ContainsPoint(X, Y)) return false;
  }
  return true;
}

void TkcPCSlantedPainter::PaintFrame() {
  TRect r = GetPageClientRect();
  InflateRect(&r, 1, 1);
  Canvas()->FrameRect(r, GetOutlineColor());
}

void TkcPCSlantedPainter::PaintTabs() {
  TkcCustomTabControl* c = ParentControl();
  int first, last;
  c->GetPlacedRange(first, last);
  int main = c->MainTabVisibleIndex;
  // The main tab goes first, because what is painted earlier stays in front. The range test leaves
  // out an index of -1 as well as a main tab that is not among the placed ones.
  if (main >= first && main <= last) PaintTab(main);
  TkcPCLineIndexBoundsArray lines;
  c->GetDisplayLineBounds(lines);
  int n1 = c->TopOrLeftPartLineCount;
  std::vector<int> order;
  // Lines go from the page outward on both sides, since the nearer line covers the 3 pixels where
  // it overlaps the next. With three lines, two of them before the page, the order is 1, 0, 2.
  for (int d = n1 - 1; d >= 0; --d) order.push_back(d);
  for (int d = n1; d < int(lines.size()); ++d) order.push_back(d);
  int lineCount = int(lines.size());
  for (int d : order) {
    if (lines[d].First == -1) continue;
    // Each painted tab is cut from the clip, so a tab lies over the slant of the one after it.
    for (int i = lines[d].First; i <= lines[d].Last; ++i)
      if (i != main) PaintTab(i);
    bool before = d < n1;
    bool outermost = before ? d == 0 : d == lineCount - 1;
    bool nextToPage = before ? d == n1 - 1 : d == n1;
    // Follows the line's tabs, so the outline fills only what they have left open in the clip.
    DrawLineBorders(lines[d].First, lines[d].Last, outermost, nextToPage);
  }
}

// The band of a line: from its first to its last tab (to the edge on a slanted side, edge to
// edge next to the page), less the 3 pixels the next line overlaps, plus 1 toward the page; a
// line along its page side and, between lines, across its slanted ends.
void TkcPCSlantedPainter::DrawLineBorders(int AFirst, int ALast, bool AOutermost, bool ANextToPage) {
  TkcCustomTabControl* c = ParentControl();
  TkcTab* first = VisibleTab(AFirst);
  bool horizontal = Horizontal(c->TabPosition());
  TRect a = first->GetDisplayRect(), b = VisibleTab(ALast)->GetDisplayRect();
  if (IsRectEmpty(&a) || IsRectEmpty(&b)) return;
  // With a reversed order the first tab lies at the far end. After the swap a is the start of the
  // line and b its end, which the code below depends on.
  if (c->IsTabOrderReversed()) std::swap(a, b);
  TkcTabSlantPositions slanted = GetSlantPositions();
  TRect band = a;
  if (horizontal) {
    band.left = ANextToPage || slanted.Contains(spLeft) ? 0 : a.left;
    band.right = ANextToPage || slanted.Contains(spRight) ? c->Width() : b.right;
  } else {
    // At the sides a line runs from the bottom up, so its start is the lower edge and the left
    // slant governs the bottom.
    band.bottom = ANextToPage || slanted.Contains(spLeft) ? c->Height() : a.bottom;
    band.top = ANextToPage || slanted.Contains(spRight) ? 0 : b.top;
  }
  TkcTabPosition side = first->RealPosition();
  std::vector<TkcBorder> sides;
  switch (side) {
    case tpTop: band.top += 3, ++band.bottom; break;
    case tpBottom: band.bottom -= 3, --band.top; break;
    case tpLeft: band.left += 3, ++band.right; break;
    case tpRight: band.right -= 3, --band.left; break;
  }
  // The outermost line has no line beyond it, so the lines across its slanted ends are left out.
  if (!AOutermost) {
    if (slanted.Contains(spLeft)) sides.push_back(horizontal ? bLeft : bBottom);
    if (slanted.Contains(spRight)) sides.push_back(horizontal ? bRight : bTop);
  }
  // Indexed by position in the order top, bottom, left, right, and gives the edge that faces the
  // page.
  static const TkcBorder pageSide[4] = {bBottom, bTop, bRight, bLeft};
  sides.push_back(pageSide[side]);
  DrawBorderLines(Canvas(), band, sides, std::vector<TColor>(sides.size(), GetOutlineColor()), true);
}

void TkcPCSlantedPainter::GetTabGradientColors(int AVisibleIndex, TColor& C1, TColor& C2) {
  TColor tc = GetTabColor(AVisibleIndex);
  TkcTab* t = VisibleTab(AVisibleIndex);
  if (t->IsHotTrack()) {
    C1 = LightenColor(tc, 20), C2 = tc;
    if (t->IsMainTab() && UsesHotGradientForMainTab() &&
        (t->RealPosition() == tpBottom || t->RealPosition() == tpRight))
      std::swap(C1, C2);
  } else
    C1 = LightenColor(tc, 13), C2 = ScaleColorByPercent(tc, 90);
}

void TkcPCSlantedPainter::DrawTabOutline(int AVisibleIndex) {
  TPoints P;
  TLinePositions LP;
  GetTabFigure(AVisibleIndex, P, LP);
  DrawPolyline(RotatedFigure(AVisibleIndex, P), GetOutlineColor());
}

// A coloured strip along the outer edge of the hot or main tab. DrawTab has already limited the
// clip to the tab's inner figure, so the strip follows its corners.
void TkcPCSlantedPainter::DrawHotTabMark(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  if (!t->IsHotTrack() && !t->IsMainTab()) return;
  TRect F = t->GetFullRect();
  int depth = GetFrameWidth() + 3;
  TRect strip;
  switch (t->RealPosition()) {
    case tpTop: strip = {F.left, F.top, F.right, F.top + depth}; break;
    case tpBottom: strip = {F.left, F.bottom - depth, F.right, F.bottom}; break;
    case tpLeft: strip = {F.left, F.top, F.left + depth, F.bottom}; break;
    case tpRight: strip = {F.right - depth, F.top, F.right, F.bottom}; break;
  }
  Canvas()->FillRect(strip, clHighlight);
  // Keeps the body fill that follows in DrawTab from covering the strip. The cut ends when DrawTab
  // restores the clip.
  Canvas()->ExcludeClipRect(strip);
}

// Paints over the line's outline beneath the main tab with the tab's colour, which opens the tab
// toward the page.
void TkcPCSlantedPainter::DrawMainTabJoin(int AVisibleIndex) {
  TRect r = GetMainTabJoinRect(AVisibleIndex);
  if (IsRectEmpty(&r)) return;
  Canvas()->FillRect(r, GetTabColor(AVisibleIndex));
}

void TkcPCSlantedPainter::FillTextBitmapBackground(TBitmap* ABitmap, const TRect& ATextRect, int AVisibleIndex) {
  if (AVisibleIndex < 0) return;
  TkcTab* t = VisibleTab(AVisibleIndex);
  // Has to stay the same test as in DrawTab. If the two differed, the caption's bitmap would show
  // a background unlike the tab around it.
  bool gradient = !t->IsMainTab() || (t->IsHotTrack() && UsesHotGradientForMainTab());
  if (!gradient || !ParentControl()->Options().Contains(pcoGradient)) return;
  TColor c1, c2;
  GetTabGradientColors(AVisibleIndex, c1, c2);
  FillCaptionBitmapGradient(ABitmap, ATextRect, t->GetFullRect(), c1, c2, !Horizontal(t->RealPosition()));
}

// The outline is drawn before the clip is narrowed to the inner figure, because it lies outside
// that figure. The mark and the body then fill the inside.
void TkcPCSlantedPainter::DrawTab(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect F = t->GetFullRect();
  SaveClipRegion();
  DrawTabOutline(AVisibleIndex);
  Canvas()->SetClipRegion(GetTabRegion(AVisibleIndex, true), roIntersect);
  DrawHotTabMark(AVisibleIndex);
  bool gradient = !t->IsMainTab() || (t->IsHotTrack() && UsesHotGradientForMainTab());
  if (gradient && ParentControl()->Options().Contains(pcoGradient)) {
    TColor c1, c2;
    GetTabGradientColors(AVisibleIndex, c1, c2);
    FillGradientRect(Canvas()->Handle(), F, c1, c2, !Horizontal(t->RealPosition()));
  } else
    Canvas()->FillRect(F, GetTabColor(AVisibleIndex));
  // The join lies beyond the tab's figure, so it can be drawn only after the narrowed clip is
  // gone.
  RestoreClipRegion();
  if (t->IsMainTab()) DrawMainTabJoin(AVisibleIndex);
  // The focus rectangle follows the caption and not the tab, so it depends on TabContentData
  // belonging to this tab. The wider margin of 3 lies along the reading direction, so other text
  // directions exchange the two values.
  TRect focus = TabContentData.TextRect;
  if (ParentControl()->GetPaintingTextDirection() == 0)
    InflateRect(&focus, 3, 2);
  else
    InflateRect(&focus, 2, 3);
  Canvas()->SetBrushColor(GetTabColor(AVisibleIndex));
  DrawTabFocusRect(AVisibleIndex, focus);
}

// ---- OneNote --------------------------------------------------------------------------------

namespace {
// Shared by all painters of this style. It starts with the same values as the first row of the
// table in LoadOneNoteColors, so it can be used before that function has run.
TkcOneNoteColors gOneNote{clBtnShadow, clBtnShadow, static_cast<TColor>(0x006A240A), clBtnFace};
}

// Returns a reference to the shared record, so a holder sees new colours after the next load.
const TkcOneNoteColors& OneNoteColors() { return gOneNote; }

void LoadOneNoteColors() {
  static const TkcOneNoteColors table[4] = {{clBtnShadow, clBtnShadow, static_cast<TColor>(0x006A240A), clBtnFace},
                                            {static_cast<TColor>(0x009C613B), static_cast<TColor>(0x009A3500),
                                             static_cast<TColor>(0x00800000), static_cast<TColor>(0x00F1A675)},
                                            {static_cast<TColor>(0x00588060), static_cast<TColor>(0x006B7760),
                                             static_cast<TColor>(0x00385D3F), static_cast<TColor>(0x008CC2B0)},
                                            {static_cast<TColor>(0x00947C7C), static_cast<TColor>(0x00927476),
                                             static_cast<TColor>(0x006F4B4B), static_cast<TColor>(0x00CEB9BA)}};
  int scheme = GetOffice11ColorScheme();
  // A scheme outside 0 to 3 falls back to the first row, which keeps the index inside the table.
  gOneNote = table[scheme >= 0 && scheme < 4 ? scheme : 0];
}

TColor TkcPCOneNotePainter::GetOutlineColor() { return OneNoteColors().SelectedBorder; }

void TkcPCOneNotePainter::GetTabTextMargins(int, int M[2]) {
  // The slanted start needs the whole slope as its margin, the upright end just 4.
  M[0] = GetSlantSize(), M[1] = 4;
  if (ParentControl()->GetTextDirection() == 2) std::swap(M[0], M[1]);
}

// Overlaps neighbours by nearly the whole slope: a slant of 17 gives -12, which leaves 5 pixels of
// it free.
void TkcPCOneNotePainter::GetTabsDistance(TPoint& D) { D = {5 - GetSlantSize(), -3}; }

TRect TkcPCOneNotePainter::GetTabsAreaMargins() { return IsHorizontalTabs() ? TRect{4, 0, 4, 0} : TRect{0, 4, 0, 4}; }

// One long slope on the left and a small cut on the right. For 80 by 20 the points are (1,19),
// (17,3), (22,0), (77,0), (79,2), (79,19): a diagonal, a flatter piece that rounds the top, and
// then the edge.
void TkcPCOneNotePainter::GetTabFigure(int AVisibleIndex, TPoints& P, TLinePositions& LP) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect F = t->GetFullRect();
  bool horizontal = Horizontal(t->RealPosition());
  int W = horizontal ? F.right - F.left : F.bottom - F.top;
  int H = horizontal ? F.bottom - F.top : F.right - F.left;
  int L = F.left, B = F.bottom, T = B - H;
  P = {{L + 1, B - 1}, {L + H - 3, T + 3}, {L + H + 2, T}, {L + W - 3, T}, {L + W - 1, T + 2}, {L + W - 1, B - 1}};
  LP = {lpLT, lpLT, lpT, lpRT, lpR};
}

// The divider's figure as a polygon: the outer one (grown by a pixel) clips and hit-tests the
// tab, the inner one clips its body.
TkcRegion* TkcPCOneNotePainter::GetTabRegion(int AVisibleIndex, bool AInner) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TkcTabPosition side = t->RealPosition();
  TRect F = t->GetFullRect();
  bool horizontal = Horizontal(side);
  int W = horizontal ? F.right - F.left : F.bottom - F.top;
  int H = horizontal ? F.bottom - F.top : F.right - F.left;
  int L = F.left, B = F.bottom, T = B - H, R = L + W;
  TPoints P;
  if (!AInner) {
    // Grows the frame by a pixel all round, so 80 by 20 becomes 82 by 22 starting at -1. R was
    // computed beforehand and keeps the original right edge, which the inner figure uses.
    --L, --T, ++B, W += 2, H += 2;
    P = {{L, B - 2},     {L + 1, B - 2},     {L + H - 3, T + 3}, {L + H + 2, T},
         {L + W - 4, T}, {L + W - 1, T + 3}, {L + W - 1, B - 1}};
  } else {
    ++T, ++B;
    P = {{L + 2, B - 1}, {L + H - 2, T + 3}, {L + H + 2, T + 1}, {R - 2, T + 1}, {R - 2, B - 1}};
  }
  // Traced in the frame of tabs on top, where the polygon's edges fall between the outline's
  // pixels and the body's, as a path on a canvas without an origin of its own, whose inside
  // becomes the region.
  TkcCanvas* c = GetPaintersScreenCanvas();
  c->BeginPath();
  c->Polyline(P);
  c->EndPath();
  HRGN figure = PathToRegion(c->Handle());
  // For tabs on top the figure already has its final place and is handed over as it is. On the
  // other sides it serves as a source and is deleted after turning.
  if (side == tpTop) return new TkcRegion(figure);
  // Turned pixel by pixel as the outline's points are, so that on every side the region holds
  // exactly the pixels it holds on top (a polygon turned instead would lose the edges that
  // become its right or bottom ones).
  HRGN turned = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : GetRegionRects(figure)) {
    const TPoint a = RotatePointToSide(F, {r.left, r.top}, side);
    // The last pixel inside the rectangle is turned, not its open edge: {5, 2, 9, 4} covers the
    // pixels 5 to 8 and 2 to 3. Turning can exchange the corners, so the new rectangle is rebuilt
    // from minimum and maximum plus 1.
    const TPoint b = RotatePointToSide(F, {r.right - 1, r.bottom - 1}, side);
    HRGN piece = CreateRectRgn(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
    CombineRgn(turned, turned, piece, RGN_OR);
    DeleteObject(piece);
  }
  DeleteObject(figure);
  return new TkcRegion(turned);
}

// The colour a neighbouring pixel belongs to, used for blending the slope's ends. Where no tab
// lies, it is the control's own colour.
TColor TkcPCOneNotePainter::GetTabColorUnderPoint(TPoint P) {
  const int index = ParentControl()->GetTabAt(P.x, P.y);
  return index >= 0 ? GetTabColor(index) : ParentControl()->Color();
}

void TkcPCOneNotePainter::DrawTabOutline(int AVisibleIndex) {
  TkcTab* t = VisibleTab(AVisibleIndex);
  TColor tc = GetTabColor(AVisibleIndex);
  const TkcOneNoteColors& on = OneNoteColors();
  TColor O, I1, I2;
  // Being hot comes before being the main tab, so a hot main tab gets the single hot colour for
  // all of its lines.
  if (t->IsHotTrack())
    O = I1 = I2 = on.Hot;
  else if (t->IsMainTab()) {
    O = on.SelectedBorder;
    I1 = MixColors(clWhite, tc, 60);
    I2 = MixColors(I1, tc, 70);
  } else {
    O = on.Border;
    I1 = MixColors(MixColors(clWhite, on.Base, 50), tc, 50);
    I2 = MixColors(on.Base, tc, 50);
  }
  TRect F = t->GetFullRect();
  const TkcTabPosition side = t->RealPosition();
  bool horizontal = Horizontal(side);
  int W = horizontal ? F.right - F.left : F.bottom - F.top;
  int H = horizontal ? F.bottom - F.top : F.right - F.left;
  int L = F.left, B = F.bottom, T = B - H;
  auto at = [&](TPoint p) { return RotatePointToSide(F, p, side); };
  auto draw = [&](TPoints pts, TColor c) { DrawPolyline(RotatedFigure(AVisibleIndex, pts), c); };
  // The slant's foot and its top corner are mixed with what lies next to them.
  TPoint foot = at({L, B - 1});
  // This pixel lies just outside the outline, which starts at L + 1. Mixing it with the colour to
  // its left softens the step at the foot of the slope.
  Canvas()->SetPixel(foot.x, foot.y, MixColors(O, GetTabColorUnderPoint(at({L - 1, B - 1})), 25));
  draw({{L + 1, B - 1}, {L + H - 3, T + 3}, {L + H + 2, T}, {L + W - 3, T}, {L + W - 1, T + 2}, {L + W - 1, B - 1}}, O);
  TPoint corner = at({L + H + 2, T});
  // Has to follow the outline, which passes through this point and would otherwise replace the
  // blended colour.
  Canvas()->SetPixel(corner.x, corner.y, MixColors(O, GetTabColorUnderPoint(at({L + H + 1, T})), 60));
  // The inner lines run one pixel inside the outline: I1 along the slope and the top, I2 round the
  // right corner and down the edge.
  draw({{L + 2, B - 1}, {L + H - 3, T + 4}, {L + H + 2, T + 1}, {L + W - 4, T + 1}}, I1);
  draw({{L + W - 3, T + 1}, {L + W - 2, T + 2}, {L + W - 2, B - 1}}, I2);
}

void TkcPCOneNotePainter::DrawMainTabJoin(int AVisibleIndex) {
  const TRect join = GetMainTabJoinRect(AVisibleIndex);
  // The rectangle serves only to tell whether the tab is displayed. The row itself is drawn from
  // the figure's coordinates, so it fits the slope's foot.
  if (IsRectEmpty(&join)) return;
  // The row just beyond the tab on the page side, in the tab's top frame.
  TkcTab* t = VisibleTab(AVisibleIndex);
  TRect F = t->GetFullRect();
  const TkcTabPosition side = t->RealPosition();
  const int W = Horizontal(side) ? F.right - F.left : F.bottom - F.top;
  const int L = F.left, B = F.bottom;
  const TColor tc = GetTabColor(AVisibleIndex);
  // Row B lies one below the outline's last row, B - 1. With a width of 80 it is covered from 1 to
  // 79, and the pixel at 0 becomes a blend of the outline and the tab colour, which continues the
  // softened foot.
  DrawPolyline(RotatedFigure(AVisibleIndex, {{L + 1, B}, {L + W - 1, B}}), tc);
  const TPoint first = RotatePointToSide(F, {L, B}, side);
  Canvas()->SetPixel(first.x, first.y, MixColors(GetOutlineColor(), tc, 50));
}
