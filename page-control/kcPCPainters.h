/*
 * Gives a tab control its look: a painter object answers the layout's questions about sizes,
 * margins and distances, paints the result and tells what lies under a point. The base painter
 * declares these questions and the shared drawing helpers, the standard painter answers most of
 * them, and each concrete style overrides the small virtual steps in which it differs. The tab
 * height is measured before the widths, and painting and hit testing come after the layout. A
 * painter carries state between calls: its clip stack, the content rectangles of one tab and the
 * navigator button positions.
 */
#pragma once
// Tab painters: the base painter (clip stack, placing a tab's image and caption, captions
// cut with an ellipsis or drawn vertically, the rotated image cache), the colour maths and
// figure routines the styles share, the standard painter (navigator, tab pipeline, page
// frame) and the styles built on it.

#include <memory>
#include <vector>

#include "page-control/kcPC.h"

// ---- Colour maths and drawing routines ------------------------------------------------------

struct TkcHsb {
  // The zero defaults describe black: at brightness 0 the hue and the saturation make no
  // difference to the colour.
  long double Hue = 0, Saturation = 0, Brightness = 0;
};
TkcHsb ColorToHsb(TColor AColor);
// Takes the three components one by one rather than as a TkcHsb, so a caller can split a colour
// with ColorToHsb, change one component and pass the other two on unchanged.
TColor HsbToColor(long double AHue, long double ASaturation, long double ABrightness);
// APercent is a BYTE, so it cannot carry a negative amount: an argument of -5 would arrive as 251.
// Darkening therefore can't be asked for by passing a minus sign.
TColor LightenColor(TColor AColor, BYTE APercent);
// The button face raised by 20 per channel (computed once, when the painters start).
TColor LightFaceColor();
void UpdateLightFaceColor();
TkcCanvas* GetPaintersScreenCanvas();
// Tab controls count themselves so that the measuring canvas goes with the last one.
void TabControlCreated();
// Must be called once for each TabControlCreated. With two controls alive, the first call leaves a
// count of 1 and the canvas stays, and the second brings it to 0. A missed call would keep the
// canvas alive, and an extra one would release it while a control still needs it.
void TabControlDestroyed();
// Draws one-pixel lines on the sides in order (colour per side) and shrinks R past them.
void DrawBorderLines(TkcCanvas* ACanvas, TRect& R, const std::vector<TkcBorder>& ASides,
                     const std::vector<TColor>& AColors, bool AExcludeFromClip);
void GetOrientedRectSize(const TRect& R, bool AHorizontal, int& AWidth, int& AHeight);

// The side of a tab figure one outline segment lies on.
enum TLinePosition { lpL, lpLT, lpT, lpRT, lpR, lpRB, lpB, lpLB };
using TLinePositions = std::vector<TLinePosition>;
using TPoints = std::vector<TPoint>;
// The region of a figure whose segment i runs from point i to point i + 1 on side
// ALinePositions[i]: the segments on the left and top sides (ALeftTopSides) or on the right and
// bottom sides move one pixel inward first, so that the region covers what the outline
// encloses. The caller owns the region.
TkcRegion* CreateFigureRegion(TPoints APoints, const TLinePositions& ALinePositions, bool ALeftTopSides);
// Points and sides are passed together because they are matched by index: side i belongs to the
// segment that starts at point i. Adding to one list alone would shift the match, and
// CreateFigureRegion would then move the wrong segments inward.
void AppendFigurePoints(TPoints& APoints, const TPoints& ANewPoints, TLinePositions& ALinePositions,
                        const TLinePositions& ANewLinePositions);

// ---- Rotated tab images ---------------------------------------------------------------------

class TkcPCImageList {
public:
  explicit TkcPCImageList(TkcCustomTabControl* AParent) : fParent(AParent) {}
  TCustomImageList* BaseImages() const { return fBaseImages; }
  // The images stay the property of whoever made them: this class declares no destructor, and the
  // implicit one does not delete what fBaseImages points to. The pointer is null until it is set
  // here, so a control may have no images at all.
  void SetBaseImages(TCustomImageList* Value);
  // 0 none, 1 a quarter turn counter-clockwise, 2 clockwise.
  int RotationAngle() const { return fRotationAngle; }
  // A cache entry records the colour and the enabled state it was made for, but not the angle. A
  // new angle therefore has to make the entries invalid, or images turned the old way would still
  // be drawn.
  void SetRotationAngle(int Value);
  void Changed();
  TSize GetSize() const;
  // A quarter turn in either direction swaps the sides, so an image of 16 by 24 takes up 24 by 16.
  // Layout that reserves room for a drawn image needs this size, not GetSize.
  TSize GetRotatedSize() const;
  // Draws the image composed on the background colour (and, unturned, on what OnFillBackground
  // paints over it), so its transparent pixels show the tab; natively straight onto the canvas.
  void Draw(TkcCanvas* ACanvas, int X, int Y, int AIndex, bool AEnabled, TColor ABackgroundColor);
  TNotifyEvent OnChange;
  TEvent<void(TBitmap* ABitmap)> OnFillBackground;

private:
  // One cached turned image. The background colour and the enabled or disabled look are already
  // mixed into its pixels, so the bitmap fits only a request with the same Color and Enabled; any
  // other request needs it made again.
  struct TRotated {
    TColor Color = clNone;
    bool Enabled = true;
    // The owning pointer makes the entry move-only. The vector can grow without copying bitmaps,
    // but an attempt to copy an entry, or the image list that holds them, does not compile.
    std::unique_ptr<TBitmap> Bitmap;
    // Starts false so that a fresh entry is not taken for a hit when a request happens to match
    // the default colour and enabled state.
    bool Valid = false;
  };
  // A plain pointer that the list does not own, so the control has to outlive the list.
  TkcCustomTabControl* fParent;
  TCustomImageList* fBaseImages = nullptr;
  int fRotationAngle = 0;
  std::vector<TRotated> fRotatedImages;
};

// ---- The base painter -----------------------------------------------------------------------

struct TkcPCTabContentData {
  TRect ImageRect{}, TextRect{};
  // Says which tab the two rectangles belong to. It starts at -1, an index no tab has, so the
  // empty rectangles of a new record are not taken for those of tab 0.
  int VisibleIndex = -1;
};

// Four margins (left, top, right, bottom) in the frame of tabs above the page.
using TkcPCMargins = TRect;

// The contract between the control and a style. Pure virtual methods are questions every style
// must have answered before it can be created, while those with a body give a neutral answer, such
// as no distance, no multiple selection or nothing to draw. Methods that take margins work in the
// frame of tabs above the page, so a style states its numbers once for all four sides.
class TkcPCCustomPainter : public TObject {
  VT_CLASS(TkcPCCustomPainter, TObject)
public:
  // There is no way to change the parent later, so a painter serves one control for its whole
  // life, and a change of style means a new painter.
  explicit TkcPCCustomPainter(TkcCustomTabControl* AParent);
  ~TkcPCCustomPainter() override;
  virtual TkcPCPainterClass PainterClass() const = 0;

  // Class-level answers (hidden by each style).
  static bool ClassAllowRotate() { return true; }
  // The answer -1 stands for no style; the concrete painters below use 1, 2, 3 and 5 to 10. Static
  // functions are not dispatched, so a call through the base class name gives -1 even when the
  // object is a concrete painter: the question has to go to the concrete type.
  static TkcPCStyleID ClassStyleID() { return -1; }
  static String ClassStyleName() { return {}; }
  static bool ClassHasLookAndFeel(TkcLookAndFeel*) { return false; }
  static bool ClassIsDefaultForLookAndFeel(TkcLookAndFeel*) { return false; }
  // 0 means real tabs, 1 push buttons and 2 flat buttons. The standard painter derives several of
  // its other answers from this number, so changing it changes more than the drawing.
  virtual int GetStandardStyle() const { return 0; }
  virtual bool MirrorsTabContentOffsets() const { return true; }
  virtual bool AllowMultiSelectTabs() const { return false; }
  virtual bool MovesMainTabLine() const { return true; }
  virtual bool IsButtonStyle() const { return false; }

  virtual int CalculateTabNormalWidth(TkcTab* ATab) = 0;
  // The layout takes this once and before any width. Slanted tabs work out their width from the
  // height, so a height that depended on a tab's width would be circular.
  virtual int CalculateTabNormalHeight() = 0;
  virtual void GetTabBoundsCorrection(int AVisibleIndex, TRect& ADeltas);
  virtual void DrawTabImageAndText(int AVisibleIndex);
  virtual void FillPageClientRect();
  virtual int GetNavigatorButtonsDistance(TkcPCNavigatorButton, TkcPCNavigatorButton) { return 0; }
  virtual int GetNavigatorTabsDistance() { return 0; }
  virtual int GetNavigatorSideOffset() { return 0; }
  virtual int GetNavigatorEndOffset() { return 0; }
  virtual TColor GetPageColor();
  virtual void GetPageClientRectOffset(TkcPCMargins& AMargins);
  virtual void GetTabLinesOffset(TkcPCMargins& AMargins);
  // An array parameter is really a pointer, so the compiler does not check its length: the caller
  // must supply room for four values, or two where the declaration says 2. There is no base answer
  // to fall back on, so an override has to write every element.
  virtual void GetTabImageOffsets(int AVisibleIndex, int AOffsets[4]) = 0;
  virtual void GetTabImageOnlyOffsets(int AVisibleIndex, int AMargins[2]) = 0;
  virtual void GetTabTextOffsets(int AVisibleIndex, int AOffsets[4]) = 0;
  virtual int GetFrameWidth() { return 0; }
  virtual bool UsePageColorForTabs() { return false; }
  virtual int GetImageTextDistance(int AVisibleIndex) = 0;
  virtual int GetMinTabNormalWidth() = 0;
  virtual TColor GetTabColor(int AVisibleIndex) = 0;
  virtual TColor GetTabDefinedColor(int AVisibleIndex);
  virtual TkcRegion* GetTabClipRegion(int AVisibleIndex);
  // Belongs to GetTabClipRegion: one gives the shape, this one how the shape is combined with the
  // current clip. A style that replaces one of the pair has to check that the other still fits.
  virtual TkcRegionOperation GetTabClipRegionOperation(int) { return roIntersect; }
  virtual void GetTabTextMargins(int AVisibleIndex, int AMargins[2]) = 0;
  virtual void GetTabsDistance(TPoint& ADistance) { ADistance = {0, 0}; }
  virtual void CalculateTabsRegion(TkcPCNavigatorButtons AButtons, TkcPCTabsRegion& ARegion) = 0;
  virtual void GetTabCutTextMargins(int AVisibleIndex, int AMargins[2]) = 0;
  virtual void PaintContent();
  virtual void SetTabContentRects(int AVisibleIndex, const TRect& AImageRect, const TRect& ATextRect) = 0;
  virtual void InvalidateTabRect(int AVisibleIndex);
  virtual bool IsNativePainting() { return false; }
  virtual bool GetNavigatorButtonAt(int X, int Y, TkcPCNavigatorButton& AButton) = 0;
  // True accepts the whole bounding rectangle as the tab. That is enough for rectangular tabs;
  // where tabs are polygons that overlap, a point in the rectangle can belong to a neighbour, so
  // those styles override this.
  virtual bool IsPointInTab(int, int, int) { return true; }
  virtual bool IsTabDown(int AVisibleIndex) = 0;
  virtual bool IsTabTransparent(int) { return false; }
  // Asks IsNativePainting through a virtual call, so a style that overrides only that method, as
  // Tabs does, changes this answer too. A style that must be redrawn for another reason overrides
  // this one itself, as Office11 does.
  virtual bool NeedsRedrawOnResize() { return IsNativePainting(); }
  virtual bool IsFrameVisible();
  // Paint is the outer entry point and PaintContent the body, so a style can wrap the whole
  // painting by overriding the first or rearrange its parts by overriding the second.
  virtual void Paint() { PaintContent(); }
  virtual void PaintNavigator() = 0;
  virtual void PaintPageClientArea();
  virtual void PaintFrame() = 0;
  virtual void PaintTabs() = 0;
  // Matters to styles whose tab body is not one plain colour. A caption that is first drawn into a
  // bitmap covers the body when it is copied over, so the bitmap must already show the same piece
  // of the gradient, or a rectangle would appear around the text. The empty default leaves the
  // bitmap as it was passed in.
  virtual void FillTextBitmapBackground(TBitmap*, const TRect&, int) {}
  virtual void InvalidateNavigatorButton(TkcPCNavigatorButton, TkcPCNavigatorButtonState) {}
  // The empty body here and in InvalidateNavigatorButton means that a painter derived straight
  // from this class shows no change of a single tab or button until it overrides them; the
  // standard painter does.
  virtual void RepaintTab(int, TkcTabChangeKind) {}
  virtual void GetGoDialogButtonBounds(TRect& R) = 0;
  // Writes both values even though there is no part, so a caller that passes uninitialised
  // variables reads 0 and 0.
  virtual void GetTabThemeParts(int, int& APart, int& AState) { APart = AState = 0; }
  // 3 for the main tab, 2 for the hot one, else 1.
  int GetTabThemeState(int AVisibleIndex);
  // The pane part's content margins (left, top, right, bottom).
  TRect GetThemedFrameOffsets();

  // Shared helpers.
  TkcCustomTabControl* ParentControl() const { return fParent; }
  TkcCanvas* Canvas() const;
  TkcTab* VisibleTab(int AVisibleIndex) const;
  // Saves nest, and each must be paired with one RestoreClipRegion on every way out, early returns
  // included. Save, save, restore leaves a depth of 1, and the next restore would then bring back
  // a clip that belongs to an earlier caller. ClipStackDepth lets a caller compare the depth
  // before and after.
  void SaveClipRegion();
  void RestoreClipRegion();
  bool SetClipRect(const TRect& R, bool AIntersect);
  void DrawPolyline(const std::vector<TPoint>& APoints, TColor AColor, TkcCanvas* ACanvas = nullptr);
  static TPoint RotatePointToSide(const TRect& R, TPoint P, TkcTabPosition ASide);
  // APoints is taken by value, so the points can be turned to ASide while the caller's list stays
  // in the frame of tabs on top and can be used again.
  void DrawRotatedPolyline(const TRect& R, std::vector<TPoint> APoints, TColor AColor, TkcTabPosition ASide);
  // AMargins is written for tabs above the page, where top means the edge away from the page. For
  // tabs below the page that edge is the real bottom, so a top margin of 2 has to move the bottom
  // edge of R by 2.
  static TRect InflateRotatedRect(const TRect& R, const TkcPCMargins& AMargins, TkcTabPosition ASide);
  TRect GetPageClientRect();
  TRect GetPageClientRectWithoutLines();
  bool CallDrawTabEvent(int AVisibleIndex);
  bool IsOwnerDrawn() const;
  bool HasTabImage(int AVisibleIndex);
  TSize GetImageSize() const;
  TSize GetRotatedImageSize() const;
  // Not virtual, so a style cannot change the hot text colour here; one that needs another colour
  // overrides GetTabTextColor.
  TColor GetHotTrackTextColor() const { return clBlue; }
  virtual TColor GetTabTextColor(int AVisibleIndex);
  int GetMaxTabTextHeight();
  // The single-line width of a tab's caption in its own font.
  int MeasureCaption(TkcTab* ATab);
  void InvalidateRectInControl(const TRect& R);
  void InvalidateTabFullRect(int AVisibleIndex);
  void ExcludeTabContentFromClip();
  void CalculateTabContentRects(int AVisibleIndex);
  int ClipStackDepth() const { return int(fClipRegionStack.size()); }
  // One record for the whole painter, not one per tab. Its rectangles mean something only for the
  // tab named in VisibleIndex, so they must be worked out again before another tab's image or
  // caption is placed with them.
  TkcPCTabContentData TabContentData;
  TkcPCImageList* ImageList() const;

protected:
  void AdjustTextMargins(int AVisibleIndex, int AMargins[2], bool AHasImages);
  void DrawCaption(const String& ACaption, const TRect& R, bool AEnabled, TColor AColor);
  void DrawRotatedCaption(TkcTab* ATab, const TRect& R, bool AEnabled, TColor AColor);
  // Fills a caption bitmap (for the caption at ATextRect) with the gradient C1 to C2 that runs
  // over AGradientRect (control coordinates; along X when AAlongX), turned with a vertical
  // caption so that the bitmap shows, where it is drawn, what the body shows there.
  void FillCaptionBitmapGradient(TBitmap* ABitmap, const TRect& ATextRect, TRect AGradientRect, TColor C1, TColor C2,
                                 bool AAlongX);
  void RenderCaption(TkcCanvas* ACanvas, const String& ACaption, TRect R, bool AEnabled);

private:
  TkcCustomTabControl* fParent;
  // The stack owns its regions, so those still on it are freed when the painter is destroyed.
  std::vector<std::unique_ptr<TkcRegion>> fClipRegionStack;
};

// Fits a single-line caption into AWidth with an end ellipsis ("..." after whole characters):
// the text to show and its width; an empty text and 0 when even that does not fit.
String FitCaptionText(TkcCanvas* ACanvas, const String& ACaption, int AWidth, int& AFittedWidth);

// ---- The standard painter -------------------------------------------------------------------

struct TkcPCNavigatorButtonInfo {
  // A new record describes an enabled glyph in the button text colour with the normal close glyph.
  // GetNavigatorGlyphInfo receives it by reference, so an override needs to set only what differs.
  TColor BrushColor = clBtnText, PenColor = clBtnText;
  bool Enabled = true, SmallCloseGlyph = false;
};

// Still abstract. A style built on it has to supply DrawTab, GetTabColor, GetTabTextMargins,
// GetTabCutTextMargins and PainterClass; the rest has an answer here that it may keep.
class TkcPCStandardPainter : public TkcPCCustomPainter {
  VT_CLASS(TkcPCStandardPainter, TkcPCCustomPainter)
public:
  using TkcPCCustomPainter::TkcPCCustomPainter;
  struct TNavigatorButtonPosition {
    TkcPCNavigatorButton Button;
    TRect Bounds;
  };

  // This and the next two answers all follow from GetStandardStyle. At 0 the offsets are mirrored,
  // and there is neither multiple selection nor a button look; at 1 or 2 all three turn round.
  // Button styles therefore override just the number, and the three cannot disagree.
  bool MirrorsTabContentOffsets() const override { return GetStandardStyle() == 0; }
  bool AllowMultiSelectTabs() const override { return GetStandardStyle() != 0; }
  bool IsButtonStyle() const override { return GetStandardStyle() != 0; }

  int CalculateTabNormalWidth(TkcTab* ATab) override;
  int CalculateTabNormalHeight() override;
  void GetTabImageOffsets(int AVisibleIndex, int AOffsets[4]) override;
  void GetTabTextOffsets(int AVisibleIndex, int AOffsets[4]) override;
  void GetTabImageOnlyOffsets(int, int AMargins[2]) override { AMargins[0] = AMargins[1] = 0; }
  int GetFrameWidth() override { return 2; }
  int GetImageTextDistance(int) override { return 6; }
  int GetMinTabNormalWidth() override;
  void GetTabsDistance(TPoint& ADistance) override;
  void CalculateTabsRegion(TkcPCNavigatorButtons AButtons, TkcPCTabsRegion& ARegion) override;
  void SetTabContentRects(int, const TRect& AImageRect, const TRect& ATextRect) override;
  bool GetNavigatorButtonAt(int X, int Y, TkcPCNavigatorButton& AButton) override;
  bool IsTabDown(int AVisibleIndex) override;
  void Paint() override;
  void PaintNavigator() override;
  void PaintFrame() override;
  void PaintTabs() override;
  void InvalidateNavigatorButton(TkcPCNavigatorButton AButton, TkcPCNavigatorButtonState) override;
  void RepaintTab(int AVisibleIndex, TkcTabChangeKind AChange) override;
  void GetGoDialogButtonBounds(TRect& R) override;

  // Works one level above DrawTab: this method has a shared implementation that a style can keep,
  // while DrawTab is the pure step for the look of the tab itself.
  virtual void PaintTab(int AVisibleIndex);
  virtual void GetNavigatorGlyphInfo(TkcPCNavigatorButton AButton, TkcPCNavigatorButtonInfo& AInfo);
  virtual TRect CalculateNavigatorBounds(TkcPCNavigatorButtons AButtons);
  virtual void CalculateNavigatorButtons(TkcPCNavigatorButtons AButtons);
  virtual int GetNavigatorAreaLength(TkcPCNavigatorButtons AButtons);
  virtual TColor GetNavigatorButtonColor(TkcPCNavigatorButtonState) { return clBtnFace; }
  virtual TColor GetNavigatorGlyphColor(TkcPCNavigatorButtonState AState);
  virtual TPoint GetNavigatorGlyphOffset(TkcPCNavigatorButton AButton);
  virtual int GetNavigatorButtonHeight() { return 20; }
  virtual int GetNavigatorButtonWidth(TkcPCNavigatorButton AButton);
  virtual int GetMinTabNormalHeight() { return GetStandardStyle() == 0 ? 18 : 20; }
  virtual int GetMinTabWidthBase() { return 42; }
  virtual TColor GetControlBackgroundColor();
  // Counts the frame twice because it lies on two opposite sides: a frame width of 2 gives 4, and
  // the flatter styles with a width of 1 get 2. The call is virtual, so overriding GetFrameWidth
  // is enough.
  virtual int GetMinPageFrameSize() { return 2 * GetFrameWidth(); }
  virtual TRect GetTabsAreaMargins() { return {}; }
  virtual int GetContentTabNormalHeight();
  virtual void DrawNavigatorButton(TkcPCNavigatorButton AButton, TRect R);
  virtual void FillNavigatorButton(TRect& R, TkcPCNavigatorButtonState AState);
  // R comes by reference, here and in FillNavigatorButton, so that a step can hand on the area
  // that is left: a one-pixel border on a 20 by 20 button leaves 18 by 18. DrawNavigatorButton has
  // its own copy of R, so its caller's rectangle stays whole.
  virtual void DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState AState);
  virtual void DrawPageFrame(TRect R);
  virtual void DrawTab(int AVisibleIndex) = 0;
  virtual void PrepareNativeTab(int) {}
  virtual void GetNavigatorButtonOrder(TkcPCNavigatorButtons AButtons, std::vector<TkcPCNavigatorButton>& AList);

  const std::vector<TNavigatorButtonPosition>& NavigatorButtonPositions() const { return fNavigatorButtons; }
  void DrawButtonBorder3D(const TRect& R, bool APressed, bool AThin = false);
  void DrawNavigatorGlyph(TkcPCNavigatorButton AButton, TPoint AOrigin, const TkcPCNavigatorButtonInfo& AInfo);
  // One of two ready answers for GetNavigatorGlyphOffset. Tabs and the button styles forward to
  // this one, UltraFlat to the centred one. A style whose button size changes has to check that
  // its choice still places the glyph inside the button.
  TPoint GetNavigatorGlyphFixedOffset(TkcPCNavigatorButton AButton);
  TPoint GetNavigatorGlyphCentredOffset(TkcPCNavigatorButton AButton);
  void DrawTabFocusRect(int AVisibleIndex, TRect R);
  bool IsHorizontalTabs() const;
  int NavigatorButtonsLength(TkcPCNavigatorButtons AButtons);
  // Whether the navigator lies at the start of the strip (left, or top for vertical tabs).
  bool IsNavigatorAtStart() const;
  // Takes the navigator's length off the end of R where the navigator lies.
  void TakeNavigatorArea(TRect& R, int ALength) const;

protected:
  int ImagePart() const;
  // Kept between calls because PaintNavigator gets no arguments and GetNavigatorButtonAt only a
  // point, so both depend on positions worked out earlier. In a new painter the list is empty and
  // fNavigatorBounds is all zero.
  std::vector<TNavigatorButtonPosition> fNavigatorButtons;
  TRect fNavigatorBounds{};
};

// Each concrete style has to repeat this line, even when its parent already has it. UltraFlat
// derives from ExtraFlat: without its own line it would compile, but PainterClass would report
// ExtraFlat.
#define VT_PC_PAINTER(P) \
  TkcPCPainterClass PainterClass() const override { return TkcPCPainterClassOf<P>::Instance(); }

// ---- The Tabs style: three-dimensional notebook tabs joined to the page frame ----------------

class TkcPCTabsPainter : public TkcPCStandardPainter {
  VT_CLASS(TkcPCTabsPainter, TkcPCStandardPainter)
public:
  using TkcPCStandardPainter::TkcPCStandardPainter;
  VT_PC_PAINTER(TkcPCTabsPainter)
  static TkcPCStyleID ClassStyleID() { return 1; }
  static String ClassStyleName() { return "Tabs"; }
  static bool ClassHasLookAndFeel(TkcLookAndFeel* L);
  // L is tested before it is used, so null gives false. Of the styles in this header only this one
  // can answer true.
  static bool ClassIsDefaultForLookAndFeel(TkcLookAndFeel* L) { return L && L->NativeStyle(); }

  void GetTabBoundsCorrection(int AVisibleIndex, TRect& ADeltas) override;
  void GetTabLinesOffset(TkcPCMargins& AMargins) override;
  void GetTabImageOffsets(int AVisibleIndex, int AOffsets[4]) override;
  void GetTabTextOffsets(int AVisibleIndex, int AOffsets[4]) override;
  void GetTabImageOnlyOffsets(int AVisibleIndex, int AMargins[2]) override;
  TColor GetTabColor(int AVisibleIndex) override;
  TkcRegion* GetTabClipRegion(int AVisibleIndex) override;
  TkcRegionOperation GetTabClipRegionOperation(int AVisibleIndex) override;
  void GetTabTextMargins(int AVisibleIndex, int AMargins[2]) override;
  // Forwards through a virtual call, so shortened and full captions share the same margins, and a
  // derived style that overrides GetTabTextMargins changes both.
  void GetTabCutTextMargins(int AVisibleIndex, int AMargins[2]) override { GetTabTextMargins(AVisibleIndex, AMargins); }
  void CalculateTabsRegion(TkcPCNavigatorButtons AButtons, TkcPCTabsRegion& ARegion) override;
  void InvalidateTabRect(int AVisibleIndex) override;
  // The tabs are drawn as part of the page frame, so the frame counts as visible whatever the base
  // painter would have decided.
  bool IsFrameVisible() override { return true; }
  void PaintTabs() override;
  void RepaintTab(int AVisibleIndex, TkcTabChangeKind AChange) override;
  TPoint GetNavigatorGlyphOffset(TkcPCNavigatorButton AButton) override {
    return GetNavigatorGlyphFixedOffset(AButton);
  }
  int GetContentTabNormalHeight() override;
  void DrawTab(int AVisibleIndex) override;
  // Native (themed) drawing.
  bool IsNativePainting() override;
  void GetTabThemeParts(int AVisibleIndex, int& APart, int& AState) override;
  void GetPageClientRectOffset(TkcPCMargins& AMargins) override;
  void PaintPageClientArea() override;
  int GetNavigatorButtonHeight() override;
  int GetNavigatorButtonWidth(TkcPCNavigatorButton AButton) override;
  void DrawNavigatorButton(TkcPCNavigatorButton AButton, TRect R) override;
  void PrepareNativeTab(int AVisibleIndex) override;
  void DrawNativePane();

  virtual void GetTabCornerColors(int AVisibleIndex, TColor& C1, TColor& C2);
  virtual void DrawTabCorners(int AVisibleIndex, const TRect& F);
  virtual void DrawTabBorder(int AVisibleIndex, const TRect& F);

protected:
  TRect ExtendTowardPage(int AVisibleIndex, TRect R);
};

// ---- Buttons and FlatButtons: tabs drawn as push buttons, several may be selected -----------

class TkcPCButtonedPainter : public TkcPCStandardPainter {
  VT_CLASS(TkcPCButtonedPainter, TkcPCStandardPainter)
public:
  using TkcPCStandardPainter::TkcPCStandardPainter;
  void GetTabLinesOffset(TkcPCMargins& AMargins) override;
  TColor GetTabColor(int AVisibleIndex) override;
  void GetTabTextMargins(int AVisibleIndex, int AMargins[2]) override;
  void GetTabCutTextMargins(int AVisibleIndex, int AMargins[2]) override { GetTabTextMargins(AVisibleIndex, AMargins); }
  bool IsTabDown(int AVisibleIndex) override;
  TPoint GetNavigatorGlyphOffset(TkcPCNavigatorButton AButton) override {
    return GetNavigatorGlyphFixedOffset(AButton);
  }
};

class TkcPCButtonsPainter : public TkcPCButtonedPainter {
  VT_CLASS(TkcPCButtonsPainter, TkcPCButtonedPainter)
public:
  using TkcPCButtonedPainter::TkcPCButtonedPainter;
  VT_PC_PAINTER(TkcPCButtonsPainter)
  static TkcPCStyleID ClassStyleID() { return 2; }
  static String ClassStyleName() { return "Buttons"; }
  int GetStandardStyle() const override { return 1; }
  // Buttons refines the shared answer of the button styles, while FlatButtons keeps the inherited
  // one, so a change in the shared version can affect the two differently.
  bool IsTabDown(int AVisibleIndex) override;
  void DrawTab(int AVisibleIndex) override;
};

class TkcPCFlatButtonsPainter : public TkcPCButtonedPainter {
  VT_CLASS(TkcPCFlatButtonsPainter, TkcPCButtonedPainter)
public:
  using TkcPCButtonedPainter::TkcPCButtonedPainter;
  VT_PC_PAINTER(TkcPCFlatButtonsPainter)
  static TkcPCStyleID ClassStyleID() { return 3; }
  static String ClassStyleName() { return "FlatButtons"; }
  int GetStandardStyle() const override { return 2; }
  void PaintTab(int AVisibleIndex) override;
  void DrawTab(int AVisibleIndex) override;
};

// ---- ExtraFlat, UltraFlat and Office11: each line a band, the main tab framed -----------------

class TkcPCExtraFlatPainter : public TkcPCStandardPainter {
  VT_CLASS(TkcPCExtraFlatPainter, TkcPCStandardPainter)
public:
  using TkcPCStandardPainter::TkcPCStandardPainter;
  VT_PC_PAINTER(TkcPCExtraFlatPainter)
  static TkcPCStyleID ClassStyleID() { return 5; }
  static String ClassStyleName() { return "ExtraFlat"; }

  int CalculateTabNormalWidth(TkcTab* ATab) override;
  int GetMinTabNormalWidth() override;
  int CalculateTabNormalHeight() override;
  void GetTabBoundsCorrection(int AVisibleIndex, TRect& ADeltas) override;
  void GetTabImageOffsets(int AVisibleIndex, int AOffsets[4]) override;
  void GetTabTextOffsets(int AVisibleIndex, int AOffsets[4]) override;
  void GetTabTextMargins(int AVisibleIndex, int AMargins[2]) override;
  void GetTabCutTextMargins(int AVisibleIndex, int AMargins[2]) override { GetTabTextMargins(AVisibleIndex, AMargins); }
  void GetTabsDistance(TPoint& ADistance) override;
  int GetFrameWidth() override { return 1; }
  TColor GetPageColor() override;
  void GetPageClientRectOffset(TkcPCMargins& AMargins) override;
  void GetTabLinesOffset(TkcPCMargins& AMargins) override;
  TColor GetTabColor(int AVisibleIndex) override;
  int GetMinTabNormalHeight() override { return 17; }
  TColor GetControlBackgroundColor() override { return clBtnFace; }
  void CalculateTabsRegion(TkcPCNavigatorButtons AButtons, TkcPCTabsRegion& ARegion) override;
  void PaintContent() override;
  void PaintPageClientArea() override;
  void PaintFrame() override;
  void PaintTabs() override;
  void DrawTab(int AVisibleIndex) override;
  void RepaintTab(int AVisibleIndex, TkcTabChangeKind AChange) override;
  int GetNavigatorButtonHeight() override { return 13; }
  int GetNavigatorButtonWidth(TkcPCNavigatorButton) override { return 13; }
  int GetNavigatorButtonsDistance(TkcPCNavigatorButton B1, TkcPCNavigatorButton B2) override;
  int GetNavigatorSideOffset() override { return 6; }
  // Both calls are virtual, so derived styles get their own result. ExtraFlat has no inset and
  // gets 1. Office11 has one while its frame is visible and then gets 1 + 1 = 2, which keeps the
  // buttons clear of the frame line; with the frame hidden it gets 1 as well.
  int GetNavigatorEndOffset() override { return HasPageFrameInset() ? GetFrameWidth() + 1 : 1; }
  void GetNavigatorGlyphInfo(TkcPCNavigatorButton AButton, TkcPCNavigatorButtonInfo& AInfo) override;
  TColor GetNavigatorButtonColor(TkcPCNavigatorButtonState AState) override;
  TColor GetNavigatorGlyphColor(TkcPCNavigatorButtonState AState) override;
  TPoint GetNavigatorGlyphOffset(TkcPCNavigatorButton AButton) override;
  void DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState AState) override;

  // Goes together with LineBorderColors. Office11 changes both, to a width of 1 and a single
  // colour, while UltraFlat changes only the colours and so keeps the width of 3. Changing one
  // without looking at the other can leave them out of step.
  virtual int GetLineBorderWidth() { return 3; }
  virtual TRect GetMainTabFocusBounds(int AVisibleIndex);
  virtual TPoint GetTabSeparatorInsets() { return {2, 2}; }
  virtual void FillTabBackground(const TRect& R, int AVisibleIndex);
  virtual void AdjustPageClientRectOffset(TkcPCMargins& AMargins);
  virtual TColor GetPageBandColor();
  virtual TRect GetPageBandRect();
  virtual TRect GetTabBandRect(int AVisibleIndex);
  virtual int GetTabSeparatorWidth() { return 1; }
  virtual bool HasPageFrameInset() { return false; }
  // Two colours let the sides of the main tab's frame differ, which gives ExtraFlat its raised
  // look. UltraFlat and Office11 set both to the same colour and get an even line from the same
  // drawing code.
  virtual void GetMainTabBorderColors(TColor& C1, TColor& C2) { C1 = clWhite, C2 = clBlack; }
  // R comes by reference so that the fill and the content that follow can use what the border
  // leaves free.
  virtual void DrawMainTabBorder(TRect& R, int AVisibleIndex);
  virtual void DrawTabSeparator(const TRect& R);
  virtual std::vector<TColor> LineBorderColors(int ADisplayLine);
  void DrawLineBorder(TRect R, int ADisplayLine);
  TkcBorders FrameSides();

protected:
  bool IsStripReversed() const;
};

class TkcPCUltraFlatPainter : public TkcPCExtraFlatPainter {
  VT_CLASS(TkcPCUltraFlatPainter, TkcPCExtraFlatPainter)
public:
  using TkcPCExtraFlatPainter::TkcPCExtraFlatPainter;
  VT_PC_PAINTER(TkcPCUltraFlatPainter)
  static TkcPCStyleID ClassStyleID() { return 6; }
  static String ClassStyleName() { return "UltraFlat"; }
  static bool ClassHasLookAndFeel(TkcLookAndFeel* L);
  int GetNavigatorButtonHeight() override { return 15; }
  int GetNavigatorButtonWidth(TkcPCNavigatorButton AButton) override;
  int GetNavigatorButtonsDistance(TkcPCNavigatorButton B1, TkcPCNavigatorButton B2) override;
  int GetNavigatorSideOffset() override { return 3; }
  void GetNavigatorGlyphInfo(TkcPCNavigatorButton AButton, TkcPCNavigatorButtonInfo& AInfo) override;
  TColor GetNavigatorButtonColor(TkcPCNavigatorButtonState AState) override;
  TPoint GetNavigatorGlyphOffset(TkcPCNavigatorButton AButton) override {
    return GetNavigatorGlyphCentredOffset(AButton);
  }
  void DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState AState) override;
  void PaintFrame() override;
  TRect GetMainTabFocusBounds(int AVisibleIndex) override;
  void GetMainTabBorderColors(TColor& C1, TColor& C2) override { C1 = C2 = clBlack; }
  std::vector<TColor> LineBorderColors(int ADisplayLine) override;
};

class TkcPCOffice11Painter : public TkcPCUltraFlatPainter {
  VT_CLASS(TkcPCOffice11Painter, TkcPCUltraFlatPainter)
public:
  using TkcPCUltraFlatPainter::TkcPCUltraFlatPainter;
  VT_PC_PAINTER(TkcPCOffice11Painter)
  static TkcPCStyleID ClassStyleID() { return 8; }
  static String ClassStyleName() { return "Office11"; }
  static bool ClassHasLookAndFeel(TkcLookAndFeel* L);
  TColor GetTabColor(int AVisibleIndex) override;
  bool IsTabTransparent(int AVisibleIndex) override;
  bool NeedsRedrawOnResize() override;
  int GetLineBorderWidth() override { return 1; }
  int GetTabSeparatorWidth() override { return 2; }
  TPoint GetTabSeparatorInsets() override;
  // Tied to the frame being visible, so showing or hiding the frame also moves what is placed by
  // this answer, such as the navigator's end offset.
  bool HasPageFrameInset() override { return IsFrameVisible(); }
  TColor GetControlBackgroundColor() override { return GetFrameColor(); }
  TColor GetNavigatorGlyphColor(TkcPCNavigatorButtonState AState) override;
  void FillNavigatorButton(TRect& R, TkcPCNavigatorButtonState AState) override;
  void DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState AState) override;
  void AdjustPageClientRectOffset(TkcPCMargins& AMargins) override;
  void PaintPageClientArea() override;
  void PaintFrame() override;
  void FillPageClientRect() override;
  void FillTabBackground(const TRect& R, int AVisibleIndex) override;
  TColor GetPageBandColor() override;
  TRect GetPageBandRect() override;
  void GetMainTabBorderColors(TColor& C1, TColor& C2) override { C1 = C2 = GetFrameColor(); }
  void FillTextBitmapBackground(TBitmap* ABitmap, const TRect& ATextRect, int AVisibleIndex) override;
  void DrawTabSeparator(const TRect& R) override;
  std::vector<TColor> LineBorderColors(int) override { return {GetFrameColor()}; }
  // One colour serves as the control's background, both colours of the main tab's border and the
  // line border. An override of this method changes all of them together.
  virtual TColor GetFrameColor();

private:
  void Gradient(const TRect& R, TColor C1, TColor C2);
};

// ---- Flat: the Tabs style with thinner lines ------------------------------------------------

class TkcPCFlatPainter : public TkcPCTabsPainter {
  VT_CLASS(TkcPCFlatPainter, TkcPCTabsPainter)
public:
  using TkcPCTabsPainter::TkcPCTabsPainter;
  VT_PC_PAINTER(TkcPCFlatPainter)
  static TkcPCStyleID ClassStyleID() { return 7; }
  static String ClassStyleName() { return "Flat"; }
  static bool ClassHasLookAndFeel(TkcLookAndFeel* L);
  // Hides the answer inherited from Tabs. Without this line Flat would also claim to be the
  // default for a native look, and two styles would answer true to the same question.
  static bool ClassIsDefaultForLookAndFeel(TkcLookAndFeel*) { return false; }
  int GetFrameWidth() override { return 1; }
  TkcRegion* GetTabClipRegion(int AVisibleIndex) override;
  // Flat supplies its own clip region, so it also puts back the plain intersection in place of the
  // operation that Tabs pairs with its region.
  TkcRegionOperation GetTabClipRegionOperation(int) override { return roIntersect; }
  TPoint GetNavigatorGlyphOffset(TkcPCNavigatorButton AButton) override;
  // The qualified name calls the Tabs version directly; an unqualified call would reach this
  // method again and never end. Taking off 2 follows whatever Tabs returns, so 20 becomes 18, and
  // the width works the same way.
  int GetNavigatorButtonHeight() override { return TkcPCTabsPainter::GetNavigatorButtonHeight() - 2; }
  int GetNavigatorButtonWidth(TkcPCNavigatorButton B) override {
    return TkcPCTabsPainter::GetNavigatorButtonWidth(B) - 2;
  }
  void DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState AState) override;
  void DrawPageFrame(TRect R) override;
  // Only the border step is replaced. DrawTab and DrawTabCorners stay those of Tabs, so a change
  // there shows in both styles.
  void DrawTabBorder(int AVisibleIndex, const TRect& F) override;
};

// ---- Slanted and OneNote: polygonal tabs that overlap their neighbours -----------------------

class TkcPCSlantedPainter : public TkcPCStandardPainter {
  VT_CLASS(TkcPCSlantedPainter, TkcPCStandardPainter)
public:
  using TkcPCStandardPainter::TkcPCStandardPainter;
  VT_PC_PAINTER(TkcPCSlantedPainter)
  static TkcPCStyleID ClassStyleID() { return 9; }
  static String ClassStyleName() { return "Slanted"; }

  int CalculateTabNormalWidth(TkcTab* ATab) override;
  void FillPageClientRect() override;
  int GetNavigatorButtonsDistance(TkcPCNavigatorButton B1, TkcPCNavigatorButton B2) override;
  int GetNavigatorTabsDistance() override { return 1; }
  int GetNavigatorSideOffset() override { return 1; }
  int GetNavigatorEndOffset() override { return 0; }
  void GetPageClientRectOffset(TkcPCMargins& AMargins) override;
  void GetTabImageOffsets(int AVisibleIndex, int AOffsets[4]) override;
  void GetTabTextOffsets(int AVisibleIndex, int AOffsets[4]) override;
  int GetFrameWidth() override { return 1; }
  bool UsePageColorForTabs() override { return true; }
  int GetImageTextDistance(int) override { return 3; }
  TColor GetTabColor(int AVisibleIndex) override;
  TkcRegion* GetTabClipRegion(int AVisibleIndex) override;
  void GetTabTextMargins(int AVisibleIndex, int AMargins[2]) override;
  void GetTabCutTextMargins(int AVisibleIndex, int AMargins[2]) override { GetTabTextMargins(AVisibleIndex, AMargins); }
  void GetTabsDistance(TPoint& ADistance) override;
  bool IsPointInTab(int AVisibleIndex, int X, int Y) override;
  // Slanted tabs have no pressed state; the gradient colours and the hot mark have to show what
  // state a tab is in.
  bool IsTabDown(int) override { return false; }
  void PaintFrame() override;
  void PaintTabs() override;
  void GetNavigatorGlyphInfo(TkcPCNavigatorButton AButton, TkcPCNavigatorButtonInfo& AInfo) override;
  TColor GetNavigatorButtonColor(TkcPCNavigatorButtonState AState) override;
  TColor GetNavigatorGlyphColor(TkcPCNavigatorButtonState AState) override;
  int GetNavigatorButtonHeight() override { return 17; }
  int GetNavigatorButtonWidth(TkcPCNavigatorButton AButton) override;
  // Zero sets no lower limit, so the height follows from the content alone.
  int GetMinTabNormalHeight() override { return 0; }
  TRect GetTabsAreaMargins() override;
  int GetContentTabNormalHeight() override;
  void DrawNavigatorButtonBorder(TRect& R, TkcPCNavigatorButtonState AState) override;
  void DrawTab(int AVisibleIndex) override;
  void FillTextBitmapBackground(TBitmap* ABitmap, const TRect& ATextRect, int AVisibleIndex) override;

  virtual bool UsesHotGradientForMainTab() { return false; }
  virtual void GetTabGradientColors(int AVisibleIndex, TColor& C1, TColor& C2);
  virtual int GetSlantSize();
  virtual int GetMinSlantedTabWidth();
  virtual TColor GetOutlineColor() { return clBtnShadow; }
  virtual TkcTabSlantPositions GetSlantPositions();
  // The outline in the frame of tabs on top (L = left, B = bottom of the full rectangle), open at
  // the page side, with the side of each segment.
  virtual void GetTabFigure(int AVisibleIndex, TPoints& APoints, TLinePositions& ALinePositions);
  // The inner region clips the body; the outer one is the tab's clip and hit-test shape.
  virtual TkcRegion* GetTabRegion(int AVisibleIndex, bool AInner);
  // The outline's points turned to the tab's real side.
  TPoints RotatedFigure(int AVisibleIndex, TPoints APoints);
  virtual void DrawTabOutline(int AVisibleIndex);
  virtual void DrawHotTabMark(int AVisibleIndex);
  // The outline is open on the page side, so it draws no line between a tab and the page. This
  // separate step deals with the place where the main tab meets the page, in the area
  // GetMainTabJoinRect gives.
  virtual void DrawMainTabJoin(int AVisibleIndex);
  int GetTabMinContentWidth(int AVisibleIndex);
  // The tabs' normal height as the layout measured it (once, before the widths, which depend on
  // it through the slant); measured here only before a first layout.
  int LaidOutTabHeight();
  TRect GetMainTabJoinRect(int AVisibleIndex);
  void DrawLineBorders(int AFirst, int ALast, bool AOutermost, bool ANextToPage);
};

class TkcPCOneNotePainter : public TkcPCSlantedPainter {
  VT_CLASS(TkcPCOneNotePainter, TkcPCSlantedPainter)
public:
  using TkcPCSlantedPainter::TkcPCSlantedPainter;
  VT_PC_PAINTER(TkcPCOneNotePainter)
  static TkcPCStyleID ClassStyleID() { return 10; }
  static String ClassStyleName() { return "OneNote"; }
  // OneNote is the only style here that answers no. The function is static, so the question must
  // be put to this class: through the base class name the answer would still be true.
  static bool ClassAllowRotate() { return false; }
  int GetNavigatorSideOffset() override { return 0; }
  void GetTabImageOffsets(int, int O[4]) override { O[0] = 0, O[1] = 3, O[2] = 0, O[3] = 1; }
  void GetTabTextOffsets(int, int O[4]) override { O[0] = 0, O[1] = 4, O[2] = 0, O[3] = 1; }
  // Overriding this one is enough, because the inherited GetTabCutTextMargins forwards here.
  void GetTabTextMargins(int AVisibleIndex, int AMargins[2]) override;
  void GetTabsDistance(TPoint& ADistance) override;
  TRect GetTabsAreaMargins() override;
  bool UsesHotGradientForMainTab() override { return true; }
  // The slant grows with the tab height, so it needs the height to be known first.
  // LaidOutTabHeight gives the measured value instead of measuring again for each tab. A height of
  // 20 gives a slant of 22.
  int GetSlantSize() override { return LaidOutTabHeight() + 2; }
  // Leaves 4 pixels beyond the slant: with a height of 20 the slant is 22 and the narrowest tab
  // 26. Calling GetSlantSize keeps the two in step when the slant formula changes.
  int GetMinSlantedTabWidth() override { return GetSlantSize() + 4; }
  TColor GetOutlineColor() override;
  // Only the left edge is a slant, unlike a style that lists both sides, so the room for it is
  // needed on one side of the caption.
  TkcTabSlantPositions GetSlantPositions() override { return {spLeft}; }
  void GetTabFigure(int AVisibleIndex, TPoints& APoints, TLinePositions& ALinePositions) override;
  TkcRegion* GetTabRegion(int AVisibleIndex, bool AInner) override;
  void DrawTabOutline(int AVisibleIndex) override;
  // Draws nothing, so the line that Slanted adds to a hot tab does not appear here; the hot state
  // has its own colour in TkcOneNoteColors.
  void DrawHotTabMark(int) override {}
  void DrawMainTabJoin(int AVisibleIndex) override;
  // The colour a pixel of the control shows under the tabs: the tab there, else the control's.
  TColor GetTabColorUnderPoint(TPoint P);
};

// The four OneNote outline colours of the current Office 2003 scheme: selected tab border (and
// frame), other tab border, hot tab, base colour of other tabs.
struct TkcOneNoteColors {
  TColor SelectedBorder, Border, Hot, Base;
};
// Returns a reference to one shared record, so all OneNote painters see the same colours. A copy
// kept by a caller does not follow a later load.
const TkcOneNoteColors& OneNoteColors();
// Takes and returns nothing, so its effect is on the record that OneNoteColors gives out. It has
// to run again when the colour scheme changes, or the tabs keep the old colours.
void LoadOneNoteColors();
