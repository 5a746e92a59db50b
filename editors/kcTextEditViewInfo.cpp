/*
 * Works out where and how an editor's text is drawn, then paints it. Calculate sets the text
 * rectangle and the flags, FillViewInfoValue supplies the text and selection colours, and both
 * mark the layout as stale. The first DrawText after that breaks the text into rows and keeps
 * them; later paints reuse those rows, and OffsetBounds only shifts them. GetContentSize and
 * NeedsHintInBounds measure with row sets of their own, so they leave the kept rows alone.
 */
#include "editors/kcTextEditViewInfo.h"

#include <algorithm>

#include "platform/core/Utf8.h"

namespace tl = kcTextLayout;

namespace {

constexpr TColor kColorNotSet = static_cast<TColor>(0x20000000);

// ColorToRGB comes first because a system colour is an index, not channel values; the XOR then
// flips each channel, so 0x0000FF becomes 0xFFFF00.
TColor Inverse(TColor AColor) { return static_cast<TColor>(ColorToRGB(AColor) ^ 0xFFFFFF); }

// The height of a row of text: the extent of "Zg", and never less than the font's cell height
// the rows are laid out with (a descender must not fall outside the text rectangle).
int LineHeight(TkcCanvas* ACanvas) {
  if (!ACanvas) return 0;
  TEXTMETRIC metrics{};
  GetTextMetrics(ACanvas->Canvas()->Handle(), &metrics);
  return std::max<int>(ACanvas->TextHeight("Zg"), metrics.tmHeight);
}

// Single-row flags made into wrapping ones: word breaks, whole rows, from the top.
unsigned WrappingFlags(unsigned AFlags) {
  return (AFlags & ~(tl::kctfSingleLine | tl::kctfVertAlignmentMask)) | tl::kctfWordBreak | tl::kctfWholeRowsOnly;
}

// The rows a text wraps into at a width (0 for an empty text or no width).
int CountWrappedRows(TCanvas* ACanvas, std::string_view AText, int AWidth, unsigned AFlags, int AMaxLineCount) {
  if (AText.empty() || AWidth <= 0) return 0;
  TkcTextLayoutParams params;
  InitTextLayoutParamsOnCanvas(ACanvas, WrappingFlags(AFlags), params);
  TkcTextRows rows;
  int count = 0;
  // The rectangle is practically bottomless, so only the width and AMaxLineCount limit the rows.
  BuildTextRowsOnCanvas(ACanvas, AText, RECT{0, 0, AWidth, 0x3FFFFFFF}, params, rows, count, AMaxLineCount);
  return AMaxLineCount > 0 ? std::min(count, AMaxLineCount) : count;
}

}  // namespace

// ---- View info -------------------------------------------------------------------------------

void TkcCustomTextEditViewInfo::OffsetBounds(int DX, int DY) {
  TkcCustomEditViewInfo::OffsetBounds(DX, DY);
  // The rows hold absolute positions, so they and the rectangle have to move by the same amount.
  OffsetRect(&TextRect, DX, DY);
  // The kept rows move with the view info: scrolling never lays text out again.
  for (TkcTextRowEntry& row : Rows) {
    row.Left += DX;
    row.Top += DY;
  }
}

void TkcCustomTextEditViewInfo::PrepareWrappedLayout(TkcCanvas* ACanvas) {
  if (!WrapRequested) return;
  // Starting again from the base flags keeps the wrapping chosen for an earlier text from sticking
  // to the next one.
  TextFlags = BaseTextFlags;
  if (Text.empty()) return;
  if (Font) ACanvas->SetFont(Font);
  const bool right = (BaseTextFlags & tl::kctfHorzAlignmentMask) == tl::kctfRight;
  const int rows = CountWrappedRows(ACanvas->Canvas(), Text, TextRect.right - TextRect.left + (right ? 1 : 0),
                                    BaseTextFlags, 0);
  // Text that fits one row stays single-line and keeps its vertical alignment. Wrapped text keeps
  // it only if all rows fit: 3 rows of 16 pixels need 48, so in a rectangle 40 high they start at
  // the top.
  if (rows <= 1) return;
  TextFlags = (BaseTextFlags & ~tl::kctfSingleLine) | tl::kctfWordBreak | tl::kctfWholeRowsOnly;
  // Rows that do not all fit start at the top.
  if (TextRect.bottom - TextRect.top < rows * LineHeight(ACanvas)) TextFlags &= ~tl::kctfVertAlignmentMask;
}

void TkcCustomTextEditViewInfo::DrawText(TkcCanvas* ACanvas) {
  if (Text.empty()) return;
  // This may change TextFlags, so it has to run before the layout parameters are made from them.
  if (!IsLaidOut) PrepareWrappedLayout(ACanvas);
  if (Font) ACanvas->SetFont(Font);
  // The colour is set on every paint, not with the layout, since the highlight can change while
  // the rows stay valid.
  ACanvas->Font()->SetColor(IsHighlighted ? clHighlightText : TextColor);
  TCanvas* canvas = ACanvas->Canvas();
  if (!IsLaidOut) {
    IsLaidOut = true;
    RowCount = 0;
    Rows.clear();
    EllipsisForced = false;
    InitTextLayoutParamsOnCanvas(canvas, TextFlags, LayoutParams);
    // The layout already counts as done here, with no rows, so later paints do not try again until
    // it is marked stale.
    if (IsRectEmpty(&TextRect)) return;
    const bool complete = BuildTextRowsOnCanvas(canvas, Text, TextRect, LayoutParams, Rows, RowCount, MaxLineCount);
    if (MaxLineCount > 0 && RowCount >= MaxLineCount) {
      RowCount = MaxLineCount;
      // The row limit cut the text short, so the last row shown has to carry the ellipsis even if
      // that row itself fits.
      EllipsisForced = !complete && LayoutParams.EndEllipsis && LayoutParams.WholeRowsOnly && !LayoutParams.SingleLine;
    }
    PositionTextRows(canvas->Handle(), TextRect, LayoutParams, Rows, RowCount);
    // A page of cells selects nothing in them: their texts are not counted for it.
    if (SelLength > 0) {
      const int length = static_cast<int>(Utf8Length(Text));
      // Keeps the selection inside the text, counted in characters, not bytes: in a text of 10, a
      // start of 7 with length 5 is cut to 3, and a start outside the text selects nothing.
      if (SelStart < 0 || SelStart >= length) SelLength = 0;
      SelLength = std::max(0, std::min(SelLength, length - std::max(SelStart, 0)));
    } else {
      SelLength = 0;
    }
  }
  // The rows are painted through the raw device context, so the canvas has to bring its font and
  // colour into it first.
  canvas->RequiredState();
  PaintTextRows(canvas->Handle(), TextRect, LayoutParams, Rows, RowCount, SelStart, SelLength, SelBkColor, SelTextColor,
                EllipsisForced);
}

void TkcCustomTextEditViewInfo::DrawBackground(TkcCanvas* ACanvas) {
  TkcCustomEditViewInfo::DrawBackground(ACanvas);
  if (IsHighlighted) ACanvas->FillRect(ClientRect, clHighlight);
  // A visible inner edit shows the text itself; painting it here as well would double it.
  if (!HasVisibleInnerEdit) DrawText(ACanvas);
}

// Tells whether part of the text under the mouse is cut off. The text is laid out again with
// unlimited height, and for a single line unlimited width, and its rows are compared with the part
// of the text rectangle inside ABounds. An empty ABounds means no clipping.
bool TkcCustomTextEditViewInfo::NeedsHintInBounds(TkcCanvas* ACanvas, POINT P, const TRect& ABounds) {
  if (Text.empty()) return false;
  if (!IsLaidOut) PrepareWrappedLayout(ACanvas);
  TRect visible = TextRect;
  if (!IsRectEmpty(&ABounds) && !IntersectRect(&visible, &ABounds, &TextRect)) return false;
  if (!PtInRect(&visible, P)) return false;
  constexpr int kLarge = 0x3FFFFFFF;
  const unsigned flags = (TextFlags & ~tl::kctfVertAlignmentMask) | tl::kctfReturnRowCount;
  TRect r = TextRect;
  if (flags & tl::kctfSingleLine) r.right = r.left + kLarge;
  r.bottom = r.top + kLarge;
  TCanvas* canvas = ACanvas->Canvas();
  if (Font) ACanvas->SetFont(Font);
  TkcTextLayoutParams params;
  InitTextLayoutParamsOnCanvas(canvas, flags, params);
  TkcTextRows rows;
  int count = 0;
  // Rows left over beyond MaxLineCount are hidden text, whatever the widths are.
  if (!BuildTextRowsOnCanvas(canvas, Text, r, params, rows, count, MaxLineCount)) return true;
  const int width = TextRect.right - TextRect.left;
  const HDC dc = canvas->Handle();
  int bottom = TextRect.top;
  for (int i = 0; i < count; ++i) {
    // Trailing spaces are not measured, so blanks alone never call for a hint.
    std::string_view row(rows[static_cast<std::size_t>(i)].Text,
                         static_cast<std::size_t>(rows[static_cast<std::size_t>(i)].TextLength));
    while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
    SIZE size{};
    GetTextExtentPoint32(dc, row, &size);
    int left = TextRect.left;
    if (params.HorzAlignment == tl::kctfCenter) left += (width - size.cx) / 2;
    if (params.HorzAlignment == tl::kctfRight) left = TextRect.right - size.cx;
    // A row wider than the rectangle starts at its left edge, as in painting: centred, 120 in a
    // width of 100 would otherwise begin at -10.
    left = std::max<int>(left, TextRect.left);
    if (size.cx > width || left + size.cx > visible.right) return true;
    bottom += row.empty() ? LineHeight(ACanvas) : params.RowHeight;
  }
  return bottom > visible.bottom;
}

// ---- View data -------------------------------------------------------------------------------

TkcCustomTextEditViewData::TkcCustomTextEditViewData(TkcCustomTextEditProperties* AProperties,
                                                     TkcCustomEditStyle* AStyle, bool AIsInplace)
    : TkcCustomEditViewData(AProperties, AStyle, AIsInplace) {}

// A value already formatted by its source is only turned into a string; others are converted by
// the properties, where the focus can matter. Both end in PrepareDisplayText.
String TkcCustomTextEditViewData::GetDisplayText(const Variant& AEditValue) {
  TkcCustomTextEditProperties* p = TextProperties();
  String text;
  if (p->IsValueFormattedBySource()) {
    text = VarToStr(AEditValue);
  } else {
    Variant display;
    p->ConvertEditValueForDisplay(AEditValue, Focused, display);
    text = VarToStr(display);
  }
  p->PrepareDisplayText(text);
  return text;
}

unsigned TkcCustomTextEditViewData::GetDrawTextFlags() {
  TkcEditAlignment* alignment = Properties->Alignment();
  unsigned flags = tl::kctfSingleLine | tl::kctfNoLeftOverflow | tl::kctfNoTopOverflow;
  switch (alignment->Horz()) {
    case taRightJustify: flags |= tl::kctfRight; break;
    case taCenter: flags |= tl::kctfCenter; break;
    default: flags |= tl::kctfLeft; break;
  }
  // Top alignment has no flag of its own, which is why clearing kctfVertAlignmentMask elsewhere
  // means top.
  switch (alignment->Vert()) {
    case taBottomJustify: flags |= tl::kctfBottom; break;
    case taVCenter: flags |= tl::kctfVCenter; break;
    default: break;
  }
  return flags;
}

TRect TkcCustomTextEditViewData::GetTextOffsets() {
  TRect offsets = GetContentDefaultOffsets();
  const TkcTextEditingStyle style = TextProperties()->GetEditingStyle();
  if (!IsInplace && (style == esFixedList || style == esNoEdit)) {
    TkcEditAlignment* alignment = Properties->Alignment();
    if (alignment->Vert() == taTopJustify) {
      // Moves the text down one pixel without changing its height: offsets of 2 and 2 become 3 and
      // 1.
      ++offsets.top;
      --offsets.bottom;
    }
    if (alignment->Horz() == taRightJustify)
      ++offsets.right;
    else
      ++offsets.left;
  }
  return offsets;
}

void TkcCustomTextEditViewData::Calculate(TkcCanvas* ACanvas, const TRect& ABounds, POINT P, TShiftState AShift,
                                          TkcCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  // The inherited step has to come first, as the client rectangle and font are read from the view
  // info below.
  TkcCustomEditViewData::Calculate(ACanvas, ABounds, P, AShift, AViewInfo, AIsMouseEvent);
  auto* info = static_cast<TkcCustomTextEditViewInfo*>(AViewInfo);
  info->IsHighlighted = false;
  info->EditingStyle = TextProperties()->GetEditingStyle();
  const TRect offsets = GetTextOffsets();
  const TRect& client = info->ClientRect;
  info->TextRect = TRect{client.left + offsets.left, client.top + offsets.top, client.right - offsets.right,
                         client.bottom - offsets.bottom};
  if (!IsInplace && ACanvas) {
    if (info->Font) ACanvas->SetFont(info->Font);
    const int height = LineHeight(ACanvas);
    // A rectangle too low for a row grows downwards, but not past the client area: with top 3 and
    // a row of 16 the bottom becomes 19, or 18 if the client ends there.
    if (info->TextRect.bottom - info->TextRect.top < height)
      info->TextRect.bottom = std::min<LONG>(info->TextRect.top + height, client.bottom);
  }
  info->MaxLineCount = MaxLineCount;
  info->IsLaidOut = false;
  info->Rows.clear();
  info->RowCount = 0;
  info->TextFlags = GetDrawTextFlags() | (EndEllipsis ? tl::kctfEndEllipsis : 0u);
  // Kept apart from TextFlags, which PrepareWrappedLayout rewrites for each text.
  info->BaseTextFlags = info->TextFlags;
  info->WrapRequested = !TextProperties()->IsMultiLine() && (TextProperties()->GetOperationSupport() & 2) &&
                        (Flags & 2);
}

void TkcCustomTextEditViewData::FillViewInfoValue(TkcCanvas*, const Variant& AEditValue,
                                                  TkcCustomEditViewInfo* AViewInfo) {
  auto* info = static_cast<TkcCustomTextEditViewInfo*>(AViewInfo);
  info->Text = GetDisplayText(AEditValue);
  info->IsLaidOut = false;
  SetSelectionColors(info);
}

void TkcCustomTextEditViewData::SetSelectionColors(TkcCustomTextEditViewInfo* AViewInfo) {
  AViewInfo->SelStart = SelStart;
  AViewInfo->SelLength = SelLength;
  if (SelLength == 0) return;
  // With one colour set, the other becomes its inverse so the selection stays readable. With
  // neither, the system highlight pair is used, or white on black where the editor's own colour is
  // already clHighlight.
  if (SelBkColorSetting == kColorNotSet) {
    if (SelTextColorSetting != kColorNotSet) {
      AViewInfo->SelTextColor = SelTextColorSetting;
      AViewInfo->SelBkColor = Inverse(SelTextColorSetting);
    } else if (Style->Color() == clHighlight) {
      AViewInfo->SelBkColor = 0;
      AViewInfo->SelTextColor = 0xFFFFFF;
    } else {
      AViewInfo->SelBkColor = clHighlight;
      AViewInfo->SelTextColor = clHighlightText;
    }
    return;
  }
  AViewInfo->SelBkColor = SelBkColorSetting;
  AViewInfo->SelTextColor = SelTextColorSetting != kColorNotSet ? SelTextColorSetting : Inverse(SelBkColorSetting);
}

// A negative ASize.Width asks for the text's natural width in one row; otherwise the width is
// given and the height follows from the wrapped rows.
TSize TkcCustomTextEditViewData::GetContentSize(TkcCanvas* ACanvas, const Variant& AEditValue,
                                                const TkcEditSizeProperties& ASize) {
  if (!ACanvas) return TSize{0, 0};
  if (Style->GetVisibleFont()) ACanvas->SetFont(Style->GetVisibleFont());
  const String text = GetDisplayText(AEditValue);
  const TRect offsets = GetContentDefaultOffsets();
  const TkcTextEditingStyle style = TextProperties()->GetEditingStyle();
  const bool alignmentPixel = !IsInplace && (style == esFixedList || style == esNoEdit);
  TSize size{ASize.Width >= 0 ? ASize.Width : (text.empty() ? 0 : ACanvas->TextWidth(text)), LineHeight(ACanvas)};
  if (ASize.Width >= 0) {
    // A given width: as many rows as the text wraps into there (within the line limit).
    const int wrap = ASize.Width - 3 + (IsInplace ? 0 : 2) + (alignmentPixel ? 0 : 1);
    // For a given width of 100 the text wraps at 98 in place, at 100 in a standalone editor, and
    // at 99 in a standalone one of the fixed-list or no-edit style.
    if (wrap <= 0) size.cx = 0;
    const int rows = wrap > 0 ? CountWrappedRows(ACanvas->Canvas(), text, wrap, GetDrawTextFlags(), ASize.MaxLineCount)
                              : 0;
    // An empty text still takes the height of one row.
    size.cy = LineHeight(ACanvas) * std::max(rows, 1);
  }
  // Matches the extra horizontal pixel of GetTextOffsets; its vertical shift cancels out, so the
  // height needs nothing.
  if (alignmentPixel) ++size.cx;
  size.cx += offsets.left + offsets.right;
  size.cy += offsets.top + offsets.bottom;
  return size;
}

TkcCustomEditViewData* TkcCustomTextEditProperties::CreateViewData(TkcCustomEditStyle* AStyle, bool AIsInplace,
                                                                   bool APreviewMode) {
  auto* data = new TkcCustomTextEditViewData(this, AStyle, AIsInplace);
  data->PreviewMode = APreviewMode;
  return data;
}
