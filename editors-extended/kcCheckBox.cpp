/*
 * Implements a check box editor in layers that hand data on to one another. The properties map
 * edit values to three states and back, and hold the glyph, texts and null style. For each
 * recalculation the control creates view data, fills in its inputs and runs Calculate and then
 * FillViewInfoValue, which leave the rectangles, colours and state in a view info that paints
 * through PaintCheckArea. Mouse releases, the space key and the caption accelerator all end in
 * Toggle, which picks the next state and sets the matching edit value. SynchronizeDisplayValue
 * then compares the new state with the one last shown and raises the events.
 */
#include "editors-extended/kcCheckBox.h"

#include "controls/kcContainer.h"
#include "controls/kcLookAndFeel.h"
#include "controls/kcLookAndFeelPainters.h"
#include "data/kcDataUtils.h"
#include "editors/kcEditRepository.h"
#include "editors/kcEditUtils.h"
#include "platform/core/Utf8.h"
#include "platform/forms/ImgList.h"

TkcCustomCheckBoxProperties::TkcCustomCheckBoxProperties(TPersistent* AOwner)
    : TkcCustomEditProperties(AOwner),
      fDisplayChecked(Utf8ToWide(LocalizeText("True"))),
      fDisplayUnchecked(Utf8ToWide(LocalizeText("False"))) {}

TkcCustomCheckBoxProperties::~TkcCustomCheckBoxProperties() = default;

// A source of another class is left to the base. Otherwise the copying is bracketed by BeginUpdate
// and EndUpdate, with EndUpdate also called on an exception so that the pair stays balanced.
void TkcCustomCheckBoxProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcCustomCheckBoxProperties*>(Source);
  if (!source) {
    TkcCustomEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TkcCustomEditProperties::Assign(Source);
    SetAllowGrayed(source->AllowGrayed());
    SetDisplayChecked(source->DisplayChecked());
    SetDisplayUnchecked(source->DisplayUnchecked());
    SetDisplayGrayed(source->DisplayGrayed());
    SetFullFocusRect(source->FullFocusRect());
    // Reads the field rather than calling GetGlyph, which would create an empty bitmap in a source
    // that has none.
    SetGlyph(source->fGlyph.get());
    SetGlyphCount(source->GlyphCount());
    SetMultiLine(source->MultiLine());
    SetNullStyle(source->NullStyle());
    SetUseAlignmentWhenInplace(source->UseAlignmentWhenInplace());
    // Copied as a whole: one by one through the setters, which refuse a value equal to one of
    // the current three, a swap of the checked and unchecked values would be lost.
    const Variant checked = source->ValueChecked(), unchecked = source->ValueUnchecked();
    const Variant grayed = source->ValueGrayed();
    fValueChecked = checked;
    fValueUnchecked = unchecked;
    fValueGrayed = grayed;
    // The three values were written straight to their fields, so the notification their setters
    // would give has to be made here.
    Changed();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The flag is raised even when the text is unchanged, and before the notification, so that the
// control's PropertiesChanged finds it and takes the caption over.
void TkcCustomCheckBoxProperties::SetCaption(const String& Value) {
  fCaptionAssigned = true;
  SetAndNotify(fCaption, Value);
}

// Creates the bitmap on first request, so this never returns null. Code that only wants to know
// whether there is a glyph asks HasGlyph first, as Calculate and GetContentSize do.
TBitmap* TkcCustomCheckBoxProperties::GetGlyph() {
  if (!fGlyph) {
    fGlyph = std::make_unique<TBitmap>();
    fGlyph->OnChange = TNotifyEvent(this, &TkcCustomCheckBoxProperties::GlyphChanged);
  }
  return fGlyph.get();
}

// Null drops the bitmap and notifies only if there was one. Any other bitmap is assigned into the
// one owned here, so the caller keeps ownership of Value.
void TkcCustomCheckBoxProperties::SetGlyph(TBitmap* Value) {
  if (!Value) {
    if (!fGlyph) return;
    fGlyph.reset();
    Changed();
    return;
  }
  GetGlyph()->Assign(Value);
}

void TkcCustomCheckBoxProperties::SetGlyphCount(int Value) {
  if (fGlyphCount == Value) return;
  fGlyphCount = Value;
  // The count only divides the glyph into images, so without a glyph nothing visible has changed.
  if (fGlyph) Changed();
}

// True when the value matches none of the three state values, with the type taking part in the
// comparison. The setters accept only such a value, while IsEditValueValid rejects it.
bool TkcCustomCheckBoxProperties::IsValueOfOwn(const Variant& AValue) {
  return !VarEqualsWithType(AValue, fValueChecked) && !VarEqualsWithType(AValue, fValueUnchecked) &&
         !VarEqualsWithType(AValue, fValueGrayed);
}

// Null, or a value already held by any of the three states, is silently ignored, which keeps the
// states distinguishable. If unchecked is 0, for example, setting checked to 0 changes nothing.
void TkcCustomCheckBoxProperties::SetValueChecked(const Variant& Value) {
  if (VarIsNull(Value) || !IsValueOfOwn(Value)) return;
  fValueChecked = Value;
  Changed();
}

void TkcCustomCheckBoxProperties::SetValueUnchecked(const Variant& Value) {
  if (VarIsNull(Value) || !IsValueOfOwn(Value)) return;
  fValueUnchecked = Value;
  Changed();
}

// Unlike the other two setters this one accepts null, so null can stand for the grayed state.
void TkcCustomCheckBoxProperties::SetValueGrayed(const Variant& Value) {
  if (!IsValueOfOwn(Value)) return;
  fValueGrayed = Value;
  Changed();
}

// Checked is tested before unchecked, and whatever matches neither is grayed, including values
// that are not the grayed value itself.
TkcCheckBoxState TkcCustomCheckBoxProperties::GetState(const Variant& AEditValue) {
  if (VariantsEqual(AEditValue, fValueChecked)) return cbsChecked;
  if (VariantsEqual(AEditValue, fValueUnchecked)) return cbsUnchecked;
  return cbsGrayed;
}

// With grayed allowed the cycle is unchecked, grayed, checked, unchecked. Without it the two other
// states alternate, and a box that is grayed because of its value goes to checked and does not
// return to grayed.
TkcCheckBoxState TkcCustomCheckBoxProperties::NextState(TkcCheckBoxState AState) const {
  switch (AState) {
    case cbsUnchecked: return fAllowGrayed ? cbsGrayed : cbsChecked;
    case cbsChecked: return cbsUnchecked;
    default: return cbsChecked;
  }
}

// Compares what is shown, not what is stored: two different unrecognised values are equal here
// because both appear grayed.
bool TkcCustomCheckBoxProperties::CompareDisplayValues(const Variant& AEditValue1, const Variant& AEditValue2) {
  return GetState(AEditValue1) == GetState(AEditValue2);
}

WideString TkcCustomCheckBoxProperties::GetDisplayText(const Variant& AEditValue, bool, bool) {
  switch (GetState(AEditValue)) {
    case cbsUnchecked: return fDisplayUnchecked;
    case cbsChecked: return fDisplayChecked;
    default: return fDisplayGrayed;
  }
}

int TkcCustomCheckBoxProperties::GetSpecialFeatures() {
  return TkcCustomEditProperties::GetSpecialFeatures() | (1 << 2);
}

// Stricter than GetState: a value that merely falls through to grayed is displayed but is not
// valid, since it must equal one of the three values, type included.
bool TkcCustomCheckBoxProperties::IsEditValueValid(Variant& AEditValue, bool AEditFocused) {
  return TkcCustomEditProperties::IsEditValueValid(AEditValue, AEditFocused) && !IsValueOfOwn(AEditValue);
}

// The display value is the state's ordinal. The way back is not exact: an unrecognised edit value
// becomes grayed and would return as the grayed value.
void TkcCustomCheckBoxProperties::EditValueToDisplayValue(const Variant& AEditValue, Variant& ADisplayValue, bool) {
  ADisplayValue = Variant(static_cast<int>(GetState(AEditValue)));
}

// A null, non-ordinal or unknown display value leaves AEditValue untouched, so the caller's
// initial content is the fallback. SetState passes in the current edit value for that reason.
void TkcCustomCheckBoxProperties::DisplayValueToEditValue(const Variant& ADisplayValue, Variant& AEditValue) {
  if (VarIsNull(ADisplayValue) || !VarIsOrdinal(ADisplayValue)) return;
  switch (ADisplayValue.AsInteger()) {
    case cbsUnchecked: AEditValue = fValueUnchecked; break;
    case cbsChecked: AEditValue = fValueChecked; break;
    case cbsGrayed: AEditValue = fValueGrayed; break;
    default: break;
  }
}

// ---- The check square ------------------------------------------------------------------------

TkcEditBorderStyle CheckBorderStyleByHotState(TkcEditBorderStyle AStyle, int AHotState) {
  // Only hot state 2 changes the style, moving it one step heavier: none to flat, single to thick,
  // flat to 3D. Other styles stay as they are.
  if (AHotState != 2) return AStyle;
  switch (AStyle) {
    case ebsNone: return ebsFlat;
    case ebsSingle: return ebsThick;
    case ebsFlat: return ebs3D;
    default: return AStyle;
  }
}

// The glyph's images follow the order of the state ordinals, with the pressed versions three
// places further on. Ordinal 1 pressed gives 4; with six images that is used, with three it falls
// back to 4 % 3 = 1, the unpressed image. Hot and disabled share the normal images.
int CalcCheckGlyphIndex(TkcCheckBoxState AState, TkcCheckButtonState AButtonState, int AGlyphCount) {
  int index = static_cast<int>(AState);
  if (AButtonState == kccbsPressed) index += 3;
  return index < AGlyphCount || index < 3 ? index : index % 3;
}

namespace {

// Tests the count as well as the bitmap because GetCheckAreaSize and PaintCheckArea divide the
// glyph's width by it.
bool IsGlyphUsable(TBitmap* AGlyph, int AGlyphCount) { return AGlyph && AGlyphCount > 0 && !AGlyph->Empty(); }

TkcContainerBorderStyle ContainerStyleOf(TkcEditBorderStyle AStyle) {
  // A plain cast, valid only as long as both enums give the same styles the same ordinals.
  return static_cast<TkcContainerBorderStyle>(AStyle);
}

// The mark of the system check box: where its checked image differs from its unchecked one.
HBITMAP CheckMarkMask() {
  // Built on the first call and kept in the static for later ones, so callers must neither delete
  // it nor leave it selected in a device context.
  static HBITMAP mask = [] {
    const TSize size = RootLookAndFeel()->Painter()->GetCheckBoxExtent();
    HBITMAP system = LoadBitmap(HINSTANCE(), OBM_CHECKBOXES);
    HDC src = CreateCompatibleDC(HDC());
    HBITMAP oldSrc = SelectObject(src, system);
    HBITMAP result = CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
    HDC dst = CreateCompatibleDC(HDC());
    HBITMAP oldDst = SelectObject(dst, result);
    // Compares each pixel of the first image in the system bitmap with the one an image width to
    // its right. Equal pixels become white and differing ones black, so black is the mark.
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x)
        SetPixel(dst, x, y, GetPixel(src, x + size.cx, y) == GetPixel(src, x, y) ? 0xFFFFFF : 0);
    // The original bitmaps go back before the contexts are deleted, and the system bitmap must be
    // out of its context before DeleteObject can free it.
    SelectObject(dst, oldDst);
    DeleteDC(dst);
    SelectObject(src, oldSrc);
    DeleteDC(src);
    DeleteObject(system);
    return result;
  }();
  return mask;
}

}  // namespace

TSize GetCheckAreaSize(TBitmap* AGlyph, int AGlyphCount) {
  // The images lie side by side, so the width is divided by their number: 39 pixels with three
  // images gives 13 for each.
  if (IsGlyphUsable(AGlyph, AGlyphCount)) return TSize{AGlyph->Width() / AGlyphCount, AGlyph->Height()};
  return RootLookAndFeel()->Painter()->GetCheckBoxExtent();
}

void DrawCheckMarkByMask(TkcCanvas* ACanvas, const TRect& ARect, TColor AColor) {
  HDC dc = ACanvas->Handle();
  // The saved state covers the clip region and the text and background colours changed below, so
  // the caller's drawing continues unaffected.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, ARect.left, ARect.top, ARect.right, ARect.bottom);
  HDC maskDC = CreateCompatibleDC(dc);
  HBITMAP old = SelectObject(maskDC, CheckMarkMask());
  const TSize size = RootLookAndFeel()->Painter()->GetCheckBoxExtent();
  HBRUSH brush = CreateSolidBrush(ColorToRGB(AColor));
  HBRUSH oldBrush = SelectObject(dc, brush);
  // When a monochrome bitmap is copied to a colour device, its 0 bits take the text colour and its
  // 1 bits the background colour. Black and white therefore deliver the mask unaltered; colours
  // left over from earlier drawing would distort it.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  // The mask covers the whole square, while PaintCheckArea passes a rectangle already inset by 2.
  // Stepping back 2 pixels lines them up again, and the clip keeps the outer ring untouched.
  BitBlt(dc, ARect.left - 2, ARect.top - 2, size.cx, size.cy, maskDC, 0, 0, 0xB8074A);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  SelectObject(maskDC, old);
  DeleteDC(maskDC);
  RestoreDC(dc, saved);
}

void PaintCheckArea(TkcCanvas* ACanvas, const TRect& ACheckRect, TkcCheckBoxState AState,
                    TkcCheckButtonState AButtonState, TBitmap* AGlyph, int AGlyphCount, TkcEditBorderStyle ABorderStyle,
                    TColor ABorderColor, TColor ABackgroundColor, bool AIsBackgroundOpaque, bool AIsDesigning,
                    bool AIsFocused, TkcCheckBoxNullValueShowingStyle ANullStyle) {
  // From here on clNone means that nothing may be filled behind the square or glyph.
  if (!AIsBackgroundOpaque) ABackgroundColor = clNone;
  // Replaced before the paths divide, so the glyph image and the drawn square both show a grayed
  // value as unchecked.
  if (AState == cbsGrayed && ANullStyle == nssUnchecked) AState = cbsUnchecked;
  const bool disabled = AButtonState == kccbsDisabled;

  if (IsGlyphUsable(AGlyph, AGlyphCount)) {
    const int imageWidth = AGlyph->Width() / AGlyphCount;
    const int w = ACheckRect.right - ACheckRect.left, h = ACheckRect.bottom - ACheckRect.top;
    TBitmap piece(w, h);
    const int index = CalcCheckGlyphIndex(AState, AButtonState, AGlyphCount);
    // Takes the middle rows of the glyph when the target is lower than it: a 17-pixel glyph in a
    // 13-pixel rectangle is read from row 2. Horizontally the copy starts at the image's left
    // edge.
    BitBlt(piece.Canvas()->Handle(), 0, 0, w, h, AGlyph->Canvas()->Handle(), index * imageWidth,
           (AGlyph->Height() - h) / 2, SRCCOPY);
    if (ABackgroundColor != clNone) ACanvas->FillRect(ACheckRect, ABackgroundColor);
    // Drawn by the glyph's transparent colour, greyed when disabled, as an image list draws.
    TCustomImageList list(nullptr);
    list.SetWidth(w);
    list.SetHeight(h);
    list.AddMasked(&piece, AGlyph->TransparentColor());
    list.Draw(ACanvas->Canvas(), ACheckRect.left, ACheckRect.top, 0, !disabled);
    return;
  }

  TRect r = ACheckRect;
  // The border zone is 2 pixels deep whatever the style. A thinner border leaves a remainder that
  // is painted in the background colour: a width of 1 leaves a ring of 1, a width of 2 leaves
  // none. This clears what a heavier hot border drew before.
  const int w = 2 - GetContainerBorderWidth(ContainerStyleOf(ABorderStyle));
  if (AIsBackgroundOpaque && w > 0) {
    ACanvas->FrameRect(r, ABackgroundColor, w);
    InflateRect(&r, -w, -w);
  }
  switch (ABorderStyle) {
    case ebsSingle: ACanvas->FrameRect(r, ABorderColor, 1); break;
    case ebsThick: ACanvas->FrameRect(r, ABorderColor, 2); break;
    case ebsFlat:
      ACanvas->DrawEdge(r, true, true);
      InflateRect(&r, -1, -1);
      ACanvas->FrameRect(r, clBtnFace, 1);
      break;
    case ebs3D:
      ACanvas->DrawEdge(r, true, true);
      InflateRect(&r, -1, -1);
      ACanvas->DrawTwoColorFrame(r, cl3DDkShadow, cl3DLight, kcAllBorders);
      break;
    case ebsUltraFlat:
    case ebsOffice11: {
      const bool office11 = ABorderStyle == ebsOffice11;
      // The shadow colour remains for a disabled square, and for an ultra-flat one at rest without
      // focus. Office 11 at rest uses the text colour instead, while hot, pressed, focused or
      // enabled design-time squares get the highlight colour.
      TColor color = clBtnShadow;
      if (office11 && AButtonState == kccbsNormal && !AIsDesigning && !AIsFocused)
        color = clBtnText;
      else if (AButtonState == kccbsHot || AButtonState == kccbsPressed || (AIsDesigning && !disabled) ||
               (AButtonState == kccbsNormal && AIsFocused))
        color = GetHighlightBorderColor(office11);
      ACanvas->FrameRect(r, color, 1);
      break;
    }
    default: break;
  }

  // The inset is fixed at 2 rather than taken from the border, so the mark does not move when the
  // hot style changes the border's thickness.
  TRect mark = ACheckRect;
  InflateRect(&mark, -2, -2);
  if (ABorderStyle == ebsUltraFlat || ABorderStyle == ebsOffice11) {
    const bool office11 = ABorderStyle == ebsOffice11;
    // Disabled outranks hot and pressed, and these outrank the inactive null style, so a grayed
    // box under the mouse still shows the hot colour.
    TColor fill = clWindow;
    if (disabled)
      fill = clBtnFace;
    else if (AButtonState == kccbsHot || AButtonState == kccbsPressed)
      fill = GetFlatButtonColor(AButtonState == kccbsPressed, office11);
    else if (AState == cbsGrayed && ANullStyle == nssInactive)
      fill = clBtnFace;
    ACanvas->FillRect(mark, fill);
    // A grayed state shows a mark only in the nssGrayedChecked style, and then in the shadow
    // colour to set it apart from a real check.
    const bool markShown = AState == cbsChecked || (AState == cbsGrayed && ANullStyle == nssGrayedChecked);
    if (markShown) DrawCheckMarkByMask(ACanvas, mark, disabled || AState == cbsGrayed ? clBtnShadow : clBtnText);
    return;
  }
  UINT flags = DFCS_BUTTONCHECK;
  if (disabled) {
    flags |= DFCS_BUTTON3STATE | DFCS_PUSHED;
    flags |=
        AState == cbsChecked || (AState == cbsGrayed && ANullStyle == nssGrayedChecked) ? DFCS_CHECKED : DFCS_INACTIVE;
  } else {
    if (AState == cbsChecked) flags |= DFCS_CHECKED;
    if (AState == cbsGrayed) flags |= DFCS_BUTTON3STATE | (ANullStyle == nssInactive ? DFCS_INACTIVE : DFCS_CHECKED);
    if (AButtonState == kccbsPressed) flags |= DFCS_PUSHED;
  }
  if (ABorderStyle != ebs3D) flags |= DFCS_FLAT;
  HDC dc = ACanvas->Handle();
  const int saved = SaveDC(dc);
  // The system draws its box over the full square, frame included. Clipping to the inside keeps
  // the border painted above, while passing the whole square as the frame keeps the mark at its
  // normal size and place.
  IntersectClipRect(dc, mark.left, mark.top, mark.right, mark.bottom);
  TRect frame = ACheckRect;
  DrawFrameControl(dc, &frame, DFC_BUTTON, flags);
  RestoreDC(dc, saved);
}

// ---- The check box control ---------------------------------------------------------------------

#include "controls/kcControlUtils.h"
#include "platform/forms/Forms.h"

TClass TkcCustomCheckBoxProperties::GetContainerClass() { return TkcCheckBox::StaticClass(); }

TkcCustomEditViewData* TkcCustomCheckBoxProperties::CreateViewData(TkcCustomEditStyle* AStyle, bool AIsInplace,
                                                                   bool APreviewMode) {
  // The caller owns the result. CalculateViewInfo relies on this exact type when it casts the base
  // pointer back.
  auto* data = new TkcCustomCheckBoxViewData(this, AStyle, AIsInplace);
  data->PreviewMode = APreviewMode;
  return data;
}

void TkcCustomCheckBoxViewInfo::OffsetBounds(int DX, int DY) {
  TkcCustomTextEditViewInfo::OffsetBounds(DX, DY);
  OffsetRect(&CheckRect, DX, DY);
  if (!IsRectEmpty(&FocusRect)) OffsetRect(&FocusRect, DX, DY);
}

void TkcCustomCheckBoxViewInfo::DrawBackground(TkcCanvas* ACanvas) {
  if (!Transparent) ACanvas->FillRect(Bounds, BackgroundColor);
  // Background comes first, then the square, the caption and last the focus frame, so that the
  // frame is not painted over. An unusable glyph is passed as null, which selects the drawn
  // square.
  PaintCheckArea(ACanvas, CheckRect, State, CheckButtonState, IsGlyphUsable ? Glyph : nullptr, GlyphCount,
                 CheckBorderStyle, clBtnText, BackgroundColor, !Transparent, IsDesigning, Focused, NullStyle);
  if (Alignment != taCenter && !Text.empty() && !IsRectEmpty(&TextRect)) {
    if (Font) ACanvas->SetFont(Font);
    ACanvas->Font()->SetColor(TextColor);
    ACanvas->Brush()->SetStyle(bsClear);
    // Embossed only when nothing chose the disabled colour.
    ACanvas->DrawText(Text, TextRect, static_cast<int>(TextFlags), Enabled || IsTextColorAssigned);
    ACanvas->Brush()->SetStyle(bsSolid);
  }
  if (!IsRectEmpty(&FocusRect)) ACanvas->DrawFocusRect(FocusRect);
}

// The caption stays left-aligned within its rectangle whichever side the square is on; only a
// centred square centres it. Multi-line text starts at the top in a standalone control but is
// centred vertically in place.
int TkcCustomCheckBoxViewData::GetCaptionTextFlags(TAlignment ASquareAlignment) {
  int flags = ASquareAlignment == taCenter ? kctfHCenter : kctfLeft;
  flags |= kctfShowPrefix;
  const bool multiLine = CheckProperties()->MultiLine();
  flags |= multiLine ? (kctfWordBreak | kctfNoClip) : kctfSingleLine;
  flags |= multiLine && !IsInplace ? kctfTop : kctfVCenter;
  return flags;
}

void TkcCustomCheckBoxViewData::Calculate(TkcCanvas* ACanvas, const TRect& ABounds, POINT P, TShiftState AShift,
                                          TkcCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  // The base goes first because the code below reads ClientRect, BorderRect and HotTrackValue from
  // the view info. The caller must already have set Caption, Enabled, Focused, KeyHeld and
  // WasPressed.
  TkcCustomEditViewData::Calculate(ACanvas, ABounds, P, AShift, AViewInfo, AIsMouseEvent);
  auto* info = static_cast<TkcCustomCheckBoxViewInfo*>(AViewInfo);
  TkcCustomCheckBoxProperties* p = CheckProperties();
  const bool captionInplace = p->IsCaptionShownInplace();
  info->Text = Caption;
  info->IsDesigning = IsDesigning;
  // The square is centred regardless of the alignment property only when an in-place edit has no
  // caption at all and is not told to use that property.
  info->Alignment = IsInplace && !captionInplace && !p->UseAlignmentWhenInplace() && Caption.empty()
                        ? taCenter
                        : p->Alignment()->Horz();
  info->CheckBorderStyle = CheckBorderStyleByHotState(Style->EditBorderStyle(), AViewInfo->HotTrackValue);
  info->Glyph = p->HasGlyph() ? p->GetGlyph() : nullptr;
  info->GlyphCount = p->GlyphCount();
  info->NullStyle = p->NullStyle();
  info->IsGlyphUsable = info->Glyph && info->GlyphCount > 0 && !info->Glyph->Empty();
  info->CheckBorderOffset =
      info->IsGlyphUsable ? 0 : 2 - GetContainerBorderWidth(static_cast<TkcContainerBorderStyle>(info->CheckBorderStyle));
  info->TextFlags = static_cast<unsigned>(GetCaptionTextFlags(info->Alignment));

  // Both rectangles start as the whole client area. The square is then cut to its size, and the
  // caption gets what remains beside it.
  TRect text = info->ClientRect, square = info->ClientRect;
  if (IsInplace) {
    if (info->Alignment == taLeftJustify) {
      text.right -= 2;
      if (!captionInplace) square.left += 2;
    } else if (info->Alignment == taRightJustify) {
      text.left += 2;
      if (!captionInplace) square.right -= 2;
    }
    const TRect offsets = GetContentDefaultOffsets();
    text.top += offsets.top;
    text.bottom -= offsets.bottom;
  } else {
    InflateRect(&text, -2, -2);
    if (!captionInplace) --text.top;
    InflateRect(&square, -2, -2);
  }
  const TSize size = GetCheckAreaSize(info->Glyph, info->GlyphCount);
  // With 17 pixels of height and a 13-pixel square the top moves down by 2. A square that does not
  // fit is left cut to the available height.
  if (size.cy < square.bottom - square.top) {
    square.top += (square.bottom - square.top - size.cy) / 2;
    square.bottom = square.top + size.cy;
  }
  if (size.cx < square.right - square.left) {
    switch (info->Alignment) {
      case taCenter:
        square.left += (square.right - square.left - size.cx) / 2;
        square.right = square.left + size.cx;
        break;
      case taLeftJustify:
        square.right = square.left + size.cx;
        // Leaves a gap of 3 pixels: a square from 2 to 15 puts the caption's left edge at 18.
        text.left = square.right + 3;
        break;
      default:
        square.left = square.right - size.cx;
        text.right = square.left - 3 - (IsInplace && captionInplace ? 1 : 0);
        break;
    }
  } else {
    // The square takes the full width, so the caption collapses to zero width before the one-pixel
    // widening below.
    text.right = text.left;
  }
  ++text.right;
  ++text.bottom;
  info->CheckRect = square;
  info->TextRect = text;

  // The order decides: disabled beats everything, and a held space key shows pressed wherever the
  // mouse is. Only then does the mouse position count, and not at design time.
  if (!Enabled)
    info->CheckButtonState = kccbsDisabled;
  else if (KeyHeld)
    info->CheckButtonState = kccbsPressed;
  else if (!IsDesigning && PtInRect(&info->BorderRect, P)) {
    const bool anyButton = AShift.Contains(ssLeft) || AShift.Contains(ssRight) || AShift.Contains(ssMiddle);
    // The left button alone presses the square, and only if this event names a button or the
    // square was already pressed. Otherwise, moving onto the control with a button held down
    // leaves it normal, so releasing there does not toggle.
    const bool leftOnly = AShift.Contains(ssLeft) && !AShift.Contains(ssRight) && !AShift.Contains(ssMiddle);
    if (!anyButton)
      info->CheckButtonState = kccbsHot;
    else if (leftOnly && (AIsMouseEvent || WasPressed))
      info->CheckButtonState = kccbsPressed;
    else
      info->CheckButtonState = kccbsNormal;
  } else {
    info->CheckButtonState = kccbsNormal;
  }
  info->IsTextColorAssigned = Style->IsValueAssigned(csvTextColor);
  if (!Enabled && !info->IsTextColorAssigned) info->TextColor = clBtnShadow;
  CalculateFocusRect(ACanvas, info);
}

void TkcCustomCheckBoxViewData::CalculateFocusRect(TkcCanvas* ACanvas, TkcCustomCheckBoxViewInfo* AViewInfo) {
  AViewInfo->FocusRect = TRect{};
  const bool captionShown = !IsInplace || CheckProperties()->IsCaptionShownInplace();
  const bool centred = AViewInfo->Alignment == taCenter;
  // An empty rectangle means no focus frame. A centred square is framed only when no caption is
  // shown, the other alignments only when one is; a standalone centred check box therefore gets
  // none.
  if (!Focused || (centred ? captionShown : !captionShown)) return;
  TRect r;
  if (centred) {
    r = AViewInfo->ClientRect;
    InflateRect(&r, -1, -1);
    r.top = std::max(r.top, AViewInfo->ClientRect.top);
    r.bottom = std::min(r.bottom, AViewInfo->ClientRect.bottom);
  } else {
    if (AViewInfo->Text.empty() || IsRectEmpty(&AViewInfo->TextRect)) return;
    r = AViewInfo->TextRect;
    // Without FullFocusRect the frame shrinks to the measured text; without a canvas to measure
    // with it keeps the whole caption area.
    if (!CheckProperties()->FullFocusRect() && ACanvas) {
      if (AViewInfo->Font) ACanvas->SetFont(AViewInfo->Font);
      ACanvas->CalculateTextRect(AViewInfo->Text, r, static_cast<int>(AViewInfo->TextFlags));
    }
    InflateRect(&r, 1, 1);
    // The frame may reach one pixel beyond the caption area, less 2 at top and bottom in place,
    // and its right edge stops one pixel short of the border.
    TRect limit = AViewInfo->TextRect;
    InflateRect(&limit, 1, 1);
    if (IsInplace) {
      limit.top += 2;
      limit.bottom -= 2;
    }
    limit.right = std::min(limit.right, AViewInfo->BorderRect.right - 1);
    IntersectRect(&r, &r, &limit);
  }
  AViewInfo->FocusRect = r;
}

// Must follow Calculate, whose text and rectangles it uses. A caption that is not shown in place
// is cleared only now, and the focus frame is worked out again because it depends on the text.
void TkcCustomCheckBoxViewData::FillViewInfoValue(TkcCanvas* ACanvas, const Variant& AEditValue,
                                                  TkcCustomEditViewInfo* AViewInfo) {
  auto* info = static_cast<TkcCustomCheckBoxViewInfo*>(AViewInfo);
  info->State = PreviewMode ? cbsChecked : CheckProperties()->GetState(AEditValue);
  if (IsInplace && !CheckProperties()->IsCaptionShownInplace()) info->Text.clear();
  CalculateFocusRect(ACanvas, info);
}

// The hotkey prefix is stripped since it takes no width on screen. A 13 by 13 square with a
// caption 40 wide and 16 high gives 13 + 5 + 40 + 4 = 62 by 16 + 4 = 20. The value itself plays no
// part.
TSize TkcCustomCheckBoxViewData::GetContentSize(TkcCanvas* ACanvas, const Variant&, const TkcEditSizeProperties&) {
  TSize size = GetCheckAreaSize(CheckProperties()->HasGlyph() ? CheckProperties()->GetGlyph() : nullptr,
                                CheckProperties()->GlyphCount());
  const String text = StripHotkeyPrefix(Caption);
  if (!text.empty() && ACanvas) {
    size.cx += 5 + ACanvas->TextWidth(text);
    size.cy = std::max<int>(size.cy, ACanvas->TextHeight(text));
  }
  size.cx += 4;
  size.cy += 4;
  return size;
}

// ---- Control ---------------------------------------------------------------------------------

void TkcCustomCheckBox::Initialize() {
  TkcCustomEdit::Initialize();
  SetWidth(121);
  SetParentColor(true);
  Variant value;
  // Starts from the properties' own unchecked value; an empty edit value could match neither state
  // and would show as grayed.
  ActiveProperties()->DisplayValueToEditValue(Variant(static_cast<int>(cbsUnchecked)), value);
  SetEditValue(value);
}

void TkcCustomCheckBox::CreateParams(TCreateParams& Params) {
  TkcCustomEdit::CreateParams(Params);
  // A fast second click toggles again instead of becoming a double click.
  Params.WindowClass.style &= ~CS_DBLCLKS;
}

void TkcCustomCheckBox::CalculateViewInfo(const TPoint& P, bool AHotAllowed) {
  // Until both properties and view info exist there is nothing to lay out, so the container's
  // calculation is used alone.
  if (!Properties() || !ViewInfo()) return TkcContainer::CalculateViewInfo(P, AHotAllowed);
  std::unique_ptr<TkcCustomEditViewData> base(GetEffectiveProperties()->CreateViewData(EditStyle(), IsInplace()));
  auto* data = static_cast<TkcCustomCheckBoxViewData*>(base.get());
  data->Edit = this;
  data->Enabled = Enabled();
  data->Focused = Focused();
  data->Caption = Caption();
  data->KeyHeld = fKeyHeld;
  data->IsDesigning = IsDesigning();
  // Read before Calculate overwrites it, since this is how the view data learns that a press is
  // continuing.
  data->WasPressed = CheckViewInfo()->CheckButtonState == kccbsPressed;
  TkcScreenCanvas canvas;
  data->Calculate(&canvas, TRect{0, 0, Width(), Height()}, P, fShift, EditViewInfo(), fIsMouseEvent);
  data->FillViewInfoValue(&canvas, EditValue(), CheckViewInfo());
  if (HandleAllocated()) ::InvalidateRect(Handle(), nullptr, FALSE);
}

bool TkcCustomCheckBox::UpdateContainerState(const TPoint& P, int AButton, TShiftState AShift, bool AIsMouseEvent) {
  // Remembered to compare with the state after the base call. Releasing outside the border turns
  // pressed into normal rather than hot, so dragging away before release cancels the click.
  const TkcCheckButtonState before = CheckViewInfo()->CheckButtonState;
  fShift = AShift;
  // This and the shift state are handed to CalculateViewInfo through fields. An event that names
  // no button, such as a plain move, must not count as a fresh press.
  fIsMouseEvent = AIsMouseEvent && AButton != 0;
  TkcObjectLinkScope link(this);
  const bool result = TkcContainer::UpdateContainerState(P, AButton, AShift, AIsMouseEvent);
  fIsMouseEvent = false;
  if (!link.Alive()) return result;
  // Released over the control: the square goes from pressed to hot.
  if (AIsMouseEvent && !fKeyHeld && before == kccbsPressed && CheckViewInfo()->CheckButtonState == kccbsHot) Toggle();
  return result;
}

void TkcCustomCheckBox::SetState(TkcCheckBoxState Value) {
  // While loading, the value is only stored, without the route used for later changes.
  if (ComponentState().Contains(csLoading)) {
    Variant value = EditValue();
    ActiveProperties()->DisplayValueToEditValue(Variant(static_cast<int>(Value)), value);
    SetStoredEditValue(value);
    return;
  }
  // Compares states, not values: setting grayed on a box that is grayed through an unrecognised
  // value leaves that value in place.
  if (Value == State()) return;
  Variant value = EditValue();
  ActiveProperties()->DisplayValueToEditValue(Variant(static_cast<int>(Value)), value);
  SetInternalEditValue(value);
}

void TkcCustomCheckBox::SynchronizeDisplayValue() {
  const TkcCheckBoxState state = State();
  if (fStateKnown && state == fShownState) return;
  // The first call only records the state. Later ones raise events when it differs, whether the
  // user or code changed it, except during loading and destruction.
  const bool report = fStateKnown;
  fStateKnown = true;
  fShownState = state;
  CheckViewInfo()->State = state;
  InvalidateCheck();
  if (!report || ComponentState().Contains(csLoading) || IsDestroying()) return;
  // A Click handler may destroy the control, so DoChange runs only if it is still there.
  TkcObjectLinkScope link(this);
  Click();
  if (link.Alive()) DoChange();
}

void TkcCustomCheckBox::Toggle() {
  // Events are locked and the change marked as the user's for the duration of SetState; both are
  // undone on an exception too, or the control would stay locked.
  LockChangeEvents(true);
  fUserChange = true;
  try {
    SetState(ActiveProperties()->NextState(State()));
  } catch (...) {
    fUserChange = false;
    LockChangeEvents(false);
    throw;
  }
  fUserChange = false;
  LockChangeEvents(false);
  // Immediate posting waits until the lock is released, and needs both permission to post and a
  // successful validation.
  if (ActiveProperties()->ImmediatePost && CanPostEditValue() && ValidateEdit(true)) PostEditValue(false);
}

void TkcCustomCheckBox::PropertiesChanged(TObject* Sender) {
  if (IsDestroying()) return;
  TkcCustomCheckBoxProperties* p = Properties();
  if (p->IsCaptionAssigned()) {
    // Cleared so that each assignment is taken over once. Otherwise any later property change
    // would overwrite a caption set directly on the control.
    p->ClearCaptionAssigned();
    SetCaption(p->Caption());
  }
  TkcCustomEdit::PropertiesChanged(Sender);
}

void TkcCustomCheckBox::InvalidateCheck() {
  if (!HandleAllocated()) return;
  TRect r = CheckViewInfo()->CheckRect;
  ::InvalidateRect(Handle(), &r, FALSE);
}

void TkcCustomCheckBox::DoEditKeyDown(WORD& Key, TShiftState Shift) {
  TkcCustomEdit::DoEditKeyDown(Key, Shift);
  if (Key != VK_SPACE) return;
  const TkcCheckButtonState s = CheckViewInfo()->CheckButtonState;
  // Auto-repeat finds the square already pressed and does nothing. The flag is set before the
  // update because CalculateViewInfo passes it on to show the pressed look; the toggle itself
  // waits for the key's release.
  if (s == kccbsNormal || s == kccbsHot) {
    fKeyHeld = true;
    UpdateStateFromCursor(false);
    Key = 0;
  }
}

void TkcCustomCheckBox::DoEditKeyPress(char32_t& Key) {
  TkcCustomEdit::DoEditKeyPress(Key);
  // Handles a space whose key-down was not taken here. After a handled key-down the square is
  // pressed rather than normal, so the same keystroke cannot toggle twice.
  if (Key == U' ' && IsInplace() && CheckViewInfo()->CheckButtonState == kccbsNormal) {
    Toggle();
    Key = 0;
  }
}

void TkcCustomCheckBox::DoEditKeyUp(WORD& Key, TShiftState Shift) {
  TkcCustomEdit::DoEditKeyUp(Key, Shift);
  if (Key != VK_SPACE || !fKeyHeld) return;
  // Cleared first, so that the update lets the square leave the pressed look. The update may also
  // end the control's life, hence the check before Toggle.
  fKeyHeld = false;
  TkcObjectLinkScope link(this);
  UpdateStateFromCursor(false);
  if (link.Alive()) Toggle();
}

void TkcCustomCheckBox::DoExit() {
  // Losing focus while space is held cancels the press without toggling; a later key-up finds the
  // flag cleared.
  if (fKeyHeld) {
    fKeyHeld = false;
    UpdateStateFromCursor(false);
  }
  TkcCustomEdit::DoExit();
}

// The first single ampersand decides, and a doubled one is skipped as a literal. For "Save &&
// &Close" the key is C in either case. An ampersand at the very end marks nothing, and only ASCII
// letters ignore case.
bool IsCaptionAccelerator(char32_t AKey, const String& ACaption) {
  auto lower = [](char32_t c) { return c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c; };
  for (std::size_t i = 0; i + 1 < ACaption.size(); ++i) {
    if (ACaption[i] != '&') continue;
    if (ACaption[i + 1] == '&') {
      ++i;
      continue;
    }
    // The cast keeps bytes from 0x80 up from turning negative when widened for the comparison.
    return AKey != 0 && lower(AKey) == lower(static_cast<unsigned char>(ACaption[i + 1]));
  }
  return false;
}

void TkcCustomCheckBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    if (IsCaptionAccelerator(static_cast<char32_t>(Message.WParam), Caption()) && CanFocus()) {
      SetFocus();
      // Toggles only if the focus really arrived, since the move may fail. The key counts as
      // handled either way.
      if (Focused()) Toggle();
      Message.Result = 1;
      return;
    }
  }
  if (Message.Msg == WM_LBUTTONUP) {
    // The state change raises Click; the framework's click on release would be a second one.
    TControlState state = ControlState();
    state.Exclude(csClicked);
    SetControlState(state);
  }
  if (Message.Msg == CM_TEXTCHANGED) {
    // The base takes in the new text first; the update then recalculates the layout, which depends
    // on the caption.
    TkcCustomEdit::Dispatch(Message);
    UpdateStateFromCursor(false);
    return;
  }
  TkcCustomEdit::Dispatch(Message);
}
