/*
 * Settings, painting and popup-key rules of an editor that shows a blob value as an icon, a short
 * text or a picture marker. The properties object holds the blob kind and paint style, and an
 * automatic kind is settled from the data provider before it is used for the icon, for filling the
 * view or for comparing. View data made by the properties turns a value into text or an image
 * index and centres the icon; the view info then paints that result. The icons come from one
 * shared image list, drawn on first use, whose order the index calculation relies on. Two free
 * functions decide how a key closes the popup and whether the edited value is posted.
 */
#include "editors-extended/kcBlobEdit.h"

#include "editors/kcEditUtils.h"
#include "platform/core/Utf8.h"

namespace tl = kcTextLayout;

// Two names per kind, the empty state first, in the order GetBlobImageIndex counts: index 5 is a
// picture with a value, index 4 one without.
const char* const kcBlobImageNames[8] = {"KCBMBLOB_BLOB_NULL", "KCBMBLOB_BLOB", "KCBMBLOB_MEMO_NULL", "KCBMBLOB_MEMO",
                                         "KCBMBLOB_PICT_NULL", "KCBMBLOB_PICT", "KCBMBLOB_OLE_NULL",  "KCBMBLOB_OLE"};

TkcCustomBlobEditProperties::TkcCustomBlobEditProperties(TPersistent* AOwner)
    : TkcCustomPopupEditProperties(AOwner), fPictureGraphicClass(TkcCustomImageProperties::GetDefaultGraphicClass()) {
  // The drop-down button of a popup editor.
  if (Buttons()->Count() == 0) Buttons()->Add();
  // Room for the memo and the two buttons; straight into the fields, nothing to announce yet.
  fPopupMinWidth = 160;
  fPopupMinHeight = 140;
}

// A source of another class is left entirely to the base. Otherwise the copy runs inside one
// update, and EndUpdate is called on the failing path too, so the update count stays balanced when
// a setter or the base throws.
void TkcCustomBlobEditProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcCustomBlobEditProperties*>(Source);
  if (!source) {
    TkcCustomPopupEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TkcCustomPopupEditProperties::Assign(Source);
    AlwaysSaveData = source->AlwaysSaveData;
    SetBlobEditKind(source->BlobEditKind());
    SetBlobPaintStyle(source->BlobPaintStyle());
    ImmediatePopup = source->ImmediatePopup;
    MemoAutoReplace = source->MemoAutoReplace;
    MemoCharCase = source->MemoCharCase;
    MemoMaxLength = source->MemoMaxLength;
    MemoOEMConvert = source->MemoOEMConvert;
    MemoScrollBars = source->MemoScrollBars;
    MemoWantReturns = source->MemoWantReturns;
    MemoWantTabs = source->MemoWantTabs;
    MemoWordWrap = source->MemoWordWrap;
    PictureAutoSize = source->PictureAutoSize;
    PictureFilter = source->PictureFilter;
    SetPictureGraphicClass(source->PictureGraphicClass());
    PictureTransparency = source->PictureTransparency;
    ShowExPopupItems = source->ShowExPopupItems;
    ShowPicturePopup = source->ShowPicturePopup;
    OnAssignPicture = source->OnAssignPicture;
    OnGetGraphicClass = source->OnGetGraphicClass;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Keeps the first button in step with the kind: a down arrow for memo and picture, an ellipsis for
// the rest, bekAuto included. Setting the same kind again returns early and leaves the button as
// it is.
void TkcCustomBlobEditProperties::SetBlobEditKind(TkcBlobEditKind Value) {
  if (fBlobEditKind == Value) return;
  fBlobEditKind = Value;
  if (Buttons()->Count() > 0) Buttons()->Items(0)->SetKind(Value == bekMemo || Value == bekPict ? bkDown : bkEllipsis);
  Changed();
}

void TkcCustomBlobEditProperties::SetPictureGraphicClass(TGraphicClass Value) {
  if (fPictureGraphicClass.ClassInfo() == Value.ClassInfo()) return;
  fPictureGraphicClass = Value;
  Changed();
}

String TkcCustomBlobEditProperties::PictureGraphicClassName() const {
  return fPictureGraphicClass ? String(fPictureGraphicClass.ClassInfo()->ClassName()) : String();
}

// An empty name clears the class, while a name FindGraphicClass does not know leaves the current
// one in place.
void TkcCustomBlobEditProperties::SetPictureGraphicClassName(const String& Value) {
  if (Value.empty()) {
    SetPictureGraphicClass(nullptr);
    return;
  }
  if (TGraphicClass found = FindGraphicClass(Value)) SetPictureGraphicClass(found);
}

// Turns bekAuto into a concrete kind once. While the provider's source is inactive the kind stays
// bekAuto, so a later call tries again; with no provider at all it becomes bekBlob. Once settled,
// later calls return at the first test until bekAuto is set again.
void TkcCustomBlobEditProperties::ResolveAutoEditKind() {
  if (fBlobEditKind != bekAuto) return;
  IkcEditDefaultValuesProvider* provider = DefaultValuesProvider();
  if (provider && !provider->IsSourceActive()) return;
  TkcBlobEditKind kind = bekBlob;
  if (provider) {
    // The remainder drops multiples of 128, so bkMemo + 128 selects the memo kind just as bkMemo
    // does.
    switch (provider->GetDefaultBlobKind() % 128) {
      case bkGraphic: kind = bekPict; break;
      case bkMemo: kind = bekMemo; break;
      case bkOle: kind = bekOle; break;
      default: kind = bekBlob; break;
    }
  }
  // The kind is a consequence of the data, not a change of the user's settings.
  const bool locked = IsChangeLocked();
  // The earlier lock state is put back afterwards instead of a plain false, so a caller that had
  // already locked changes stays locked.
  LockChanged(true);
  SetBlobEditKind(kind);
  LockChanged(locked);
}

// The configured class comes first, a bitmap stands in only when pasting with none configured, and
// the handler has the last word. The result can still be null.
TGraphicClass TkcCustomBlobEditProperties::GetGraphicClass(TObject* AItem, int ARecordIndex,
                                                           bool APastingFromClipboard) {
  TGraphicClass result = fPictureGraphicClass;
  if (!result && APastingFromClipboard) result = TGraphicClass::Of<TBitmap>();
  if (OnGetGraphicClass) OnGetGraphicClass(AItem, ARecordIndex, APastingFromClipboard, result);
  return result;
}

WideString TkcCustomBlobEditProperties::GetBlobText(const Variant& AValue, bool AFullText) {
  const bool isString = VarIsStr(AValue);
  // The full text of a memo string is returned before the paint style is looked at, so it is
  // available even when the cell shows an icon.
  if (AFullText && fBlobEditKind == bekMemo && isString) return VarToWideStr(AValue);
  switch (fBlobPaintStyle) {
    case bpsDefault:
      if (fBlobEditKind == bekMemo) return Utf8ToWide(LocalizeText(VarIsNull(AValue) ? "(memo)" : "(MEMO)"));
      if (fBlobEditKind == bekPict) return Utf8ToWide(LocalizeText(VarIsNull(AValue) ? "(picture)" : "(PICTURE)"));
      return WideString();
    case bpsText:
      if (fBlobEditKind == bekMemo && isString) {
        WideString text = VarToWideStr(AValue);
        // Only the first line is shown: "ab\r\ncd" gives "ab", and a text that starts with a line
        // break gives an empty string.
        const std::size_t end = text.find_first_of(u"\r\n");
        if (end != WideString::npos) text.resize(end);
        return text;
      }
      return WideString();
    default: return WideString();
  }
}

// Unlike GetBlobText, a null value gives an empty string here. The kind is not resolved first, so
// bekAuto gives an empty string as well.
WideString TkcCustomBlobEditProperties::GetDisplayText(const Variant& AEditValue, bool AFullText, bool) {
  if (VarIsNull(AEditValue)) return WideString();
  switch (fBlobEditKind) {
    case bekMemo: return GetBlobText(AEditValue, AFullText);
    case bekPict: return Utf8ToWide(LocalizeText("(PICTURE)"));
    case bekOle: return u"OLE";
    case bekBlob: return u"BLOB";
    default: return WideString();
  }
}

// Answers -1 for no icon, which is the case for the other paint styles and for a kind that is
// still automatic. Otherwise the even index of the kind's pair is chosen first.
int TkcCustomBlobEditProperties::GetBlobImageIndex(const Variant& AValue) {
  ResolveAutoEditKind();
  if (fBlobPaintStyle != bpsIcon) return -1;
  int index;
  switch (fBlobEditKind) {
    case bekMemo: index = 2; break;
    case bekPict: index = 4; break;
    case bekOle: index = 6; break;
    case bekBlob: index = 0; break;
    default: return -1;
  }
  // An empty string counts as no value, like null: for a memo, null and "" give 2 and "x" gives 3.
  const bool empty = VarIsNull(AValue) || (VarIsStr(AValue) && VarToStr(AValue).empty());
  return empty ? index : index + 1;
}

bool TkcCustomBlobEditProperties::CompareDisplayValues(const Variant& AEditValue1, const Variant& AEditValue2) {
  ResolveAutoEditKind();
  // Whole strings are compared although only their first lines are painted, so "a\nb" and "a\nc"
  // count as different. Two nulls also answer false, since neither is a string.
  return fBlobPaintStyle == bpsText && fBlobEditKind == bekMemo && VarIsStr(AEditValue1) && VarIsStr(AEditValue2) &&
         VarToStr(AEditValue1) == VarToStr(AEditValue2);
}

int TkcCustomBlobEditProperties::GetSpecialFeatures() {
  int features = TkcCustomPopupEditProperties::GetSpecialFeatures();
  if (fBlobEditKind == bekPict) features |= 1;
  return features;
}

// The base is not asked: the result is 4 without buttons and 36 with at least one.
int TkcCustomBlobEditProperties::GetOperationSupport() {
  int support = 1 << 2;
  if (Buttons()->Count() > 0) support |= 1 << 5;
  return support;
}

// The kind is resolved first because the answer depends on it: true only for a memo that has no
// provider, or whose provider does not hold a blob value.
bool TkcCustomBlobEditProperties::IsProviderFormatUsed(bool) {
  ResolveAutoEditKind();
  IkcEditDefaultValuesProvider* provider = DefaultValuesProvider();
  return fBlobEditKind == bekMemo && (!provider || !provider->IsBlobValue());
}

// ---- Icons -----------------------------------------------------------------------------------

namespace {

// One 18 by 16 icon at X of the strip: a sheet for every kind, its contents drawn only for a
// value that is present (an empty value shows the bare sheet in grey).
void DrawBlobIcon(TCanvas* C, int AIndex, int X) {
  // Odd indexes are the present values, matching GetBlobImageIndex: 5 is kind 2, filled. An even
  // index uses grey ink instead of black.
  const bool filled = AIndex % 2 == 1;
  const int kind = AIndex / 2;  // 0 blob, 1 memo, 2 picture, 3 OLE
  const TColor ink = filled ? clBlack : clGray;
  C->Pen()->SetColor(ink);
  C->Brush()->SetColor(clWhite);
  C->Rectangle(X + 2, 1, X + 16, 15);
  C->Brush()->SetColor(ink);
  switch (kind) {
    case 0:  // bytes: a block of dots
      for (int y = 4; y < 12; y += 3)
        for (int x = X + 5; x < X + 14; x += 3) C->FillRect(TRect{x, y, x + 2, y + 2});
      break;
    // Rows at 4, 6, 8, 10 and 12; the last is 5 pixels wide instead of 9, like the end of a
    // paragraph.
    case 1:  // text: lines
      for (int y = 4; y < 13; y += 2) C->FillRect(TRect{X + 5, y, X + (y == 12 ? 10 : 14), y + 1});
      break;
    case 2:  // picture: sun and hill
      if (filled) {
        C->Brush()->SetColor(clYellow);
        C->Ellipse(X + 10, 3, X + 14, 7);
        C->Brush()->SetColor(clGreen);
        C->Pen()->SetColor(clGreen);
      }
      C->Polygon({TPoint{X + 4, 13}, TPoint{X + 8, 7}, TPoint{X + 14, 13}});
      break;
    default:  // embedded object: two frames
      // With the ink brush still solid the frames would be filled blocks. The solid style is set
      // again afterwards because the next icon is drawn on the same canvas.
      C->Brush()->SetStyle(bsClear);
      C->Rectangle(X + 4, 3, X + 11, 9);
      C->Rectangle(X + 7, 7, X + 14, 13);
      C->Brush()->SetStyle(bsSolid);
      break;
  }
}

}  // namespace

TCustomImageList* BlobImages() {
  // Lives to the end of the process, as the navigator's glyphs do.
  static TCustomImageList* images = [] {
    auto* list = new TCustomImageList(nullptr);
    list->SetWidth(18);
    list->SetHeight(16);
    TBitmap strip(18 * 8, 16);
    TCanvas* c = strip.Canvas();
    // Olive fills the 144 by 16 strip as the mask colour, so what the icons leave uncovered turns
    // transparent. No icon may be drawn in olive, or those pixels would vanish too.
    c->Brush()->SetColor(clOlive);
    c->FillRect(TRect{0, 0, strip.Width(), strip.Height()});
    for (int i = 0; i < 8; ++i) DrawBlobIcon(c, i, i * 18);
    list->AddMasked(&strip, clOlive);
    return list;
  }();
  return images;
}

// ---- View data and view info ----------------------------------------------------------------

TkcCustomEditViewData* TkcCustomBlobEditProperties::CreateViewData(TkcCustomEditStyle* AStyle, bool AIsInplace,
                                                                   bool APreviewMode) {
  auto* data = new TkcBlobEditViewData(this, AStyle, AIsInplace);
  data->PreviewMode = APreviewMode;
  return data;
}

void TkcBlobEditViewInfo::DrawBackground(TkcCanvas* ACanvas) {
  if (!ACanvas->RectVisible(Bounds)) return;
  const HDC dc = ACanvas->Handle();
  // The icon's exclusion holds for the background below only.
  const int outer = SaveDC(dc);
  if (ImageIndex != -1) {
    // The icon is limited to the client area, since in a cell narrower than 18 pixels ImageRect
    // reaches past both sides.
    TRect r{};
    IntersectRect(&r, &ImageRect, &ClientRect);
    DrawImageListImage(ACanvas, BlobImages(), ImageIndex, ImageRect, r, Transparent, BackgroundColor, Enabled);
  }
  // The background, and the text when there is no icon.
  TkcCustomTextEditViewInfo::DrawBackground(ACanvas);
  RestoreDC(dc, outer);
  // The frame comes after RestoreDC, so the icon's area is no longer excluded, and after the
  // background, which would otherwise paint over it.
  if (ShowFocusRect) {
    TCanvas* c = ACanvas->Canvas();
    c->Font()->SetColor(clWhite);
    c->Brush()->SetColor(clBlack);
    TRect r = ClientRect;
    InflateRect(&r, -1, -1);
    c->DrawFocusRect(r);
  }
}

void TkcBlobEditViewInfo::OffsetBounds(int DX, int DY) {
  TkcCustomTextEditViewInfo::OffsetBounds(DX, DY);
  // ImageRect shares the coordinates of ClientRect, so without this the icon would stay behind
  // when the cell moves.
  OffsetRect(&ImageRect, DX, DY);
}

String TkcBlobEditViewData::GetDisplayText(const Variant& AEditValue) {
  return WideToUtf8(BlobProperties()->GetBlobText(AEditValue));
}

void TkcBlobEditViewData::FillViewInfoValue(TkcCanvas* ACanvas, const Variant& AEditValue,
                                            TkcCustomEditViewInfo* AViewInfo) {
  // The cast is unchecked: the view info passed in must be a TkcBlobEditViewInfo.
  auto* info = static_cast<TkcBlobEditViewInfo*>(AViewInfo);
  TkcCustomBlobEditProperties* p = BlobProperties();
  p->ResolveAutoEditKind();
  if (p->BlobPaintStyle() == bpsIcon) {
    info->Text.clear();
    info->IsLaidOut = false;
    // An unresolved kind keeps what it showed.
    if (p->BlobEditKind() != bekAuto) info->ImageIndex = p->GetBlobImageIndex(AEditValue);
    return;
  }
  TkcCustomDropDownEditViewData::FillViewInfoValue(ACanvas, AEditValue, AViewInfo);
  // Clears an index left from an earlier fill in the icon style; otherwise DrawBackground would
  // still paint that icon.
  info->ImageIndex = -1;
}

void TkcBlobEditViewData::Calculate(TkcCanvas* ACanvas, const TRect& ABounds, POINT P, TShiftState AShift,
                                    TkcCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  // The base goes first because the icon is centred in the ClientRect it leaves. With a client
  // area from 10 to 60, the icon starts at 10 + (50 - 18) / 2 = 26.
  TkcCustomDropDownEditViewData::Calculate(ACanvas, ABounds, P, AShift, AViewInfo, AIsMouseEvent);
  auto* info = static_cast<TkcBlobEditViewInfo*>(AViewInfo);
  TCustomImageList* images = BlobImages();
  const TRect& c = info->ClientRect;
  const int left = c.left + (c.right - c.left - images->Width()) / 2;
  const int top = c.top + (c.bottom - c.top - images->Height()) / 2;
  info->ImageRect = TRect{left, top, left + images->Width(), top + images->Height()};
  // A stand-alone editor shows its own value.
  if (auto* edit = Edit ? dynamic_cast<TkcCustomEdit*>(Edit->GetEditObject()) : nullptr)
    FillViewInfoValue(ACanvas, edit->EditValue(), info);
  info->IsHighlighted = false;
  // Set after the base calculation so that these values hold: one vertically centred line, which
  // in place ends in an ellipsis only when EndEllipsis asks for it.
  info->TextFlags = tl::kctfSingleLine | tl::kctfVCenter | (!IsInplace || EndEllipsis ? tl::kctfEndEllipsis : 0u);
  info->BaseTextFlags = info->TextFlags;
  info->WrapRequested = false;
  info->ShowFocusRect = Focused && !IsInplace && !HasPopupWindow;
}

TSize TkcBlobEditViewData::GetContentSize(TkcCanvas* ACanvas, const Variant& AEditValue,
                                          const TkcEditSizeProperties& ASize) {
  TSize size = TkcCustomDropDownEditViewData::GetContentSize(ACanvas, AEditValue, ASize);
  // Only the width grows by the icon; the height stays what the base measured.
  if (BlobProperties()->BlobPaintStyle() == bpsIcon) size.cx += BlobImages()->Width();
  return size;
}

// ---- Popup keys ------------------------------------------------------------------------------

TModalResult TranslateBlobPopupKey(WORD AKey, TShiftState AShift, bool AAlwaysSaveData, bool ACloseOnEnter) {
  const bool alt = AShift.Contains(ssAlt);
  // F4 without Alt, Escape, and Alt with Up or Down close the popup. They answer mrOk only when
  // data is always saved, and Escape cancels even then.
  if ((AKey == VK_F4 && !alt) || AKey == VK_ESCAPE || ((AKey == VK_UP || AKey == VK_DOWN) && alt))
    return AAlwaysSaveData && AKey != VK_ESCAPE ? mrOk : mrCancel;
  // Enter confirms whatever the save setting, but needs Ctrl unless ACloseOnEnter is set, which
  // leaves plain Enter free for line breaks in a memo.
  if (AKey == VK_RETURN && (AShift.Contains(ssCtrl) || ACloseOnEnter)) return mrOk;
  return mrNone;
}

bool ShouldPostBlobPopupValue(bool APopupModified, TModalResult AModalResult, bool AAlwaysSaveData) {
  // An unmodified popup posts nothing, and mrCancel drops the edit even with AAlwaysSaveData. That
  // flag matters for the remaining results: a popup that ends with mrNone posts only when it is
  // set.
  return APopupModified && (AModalResult == mrOk || (AModalResult != mrCancel && AAlwaysSaveData));
}
