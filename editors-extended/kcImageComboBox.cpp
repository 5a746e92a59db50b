/*
 * Lets the user pick a value from a fixed list of items that pair a value with a description and
 * an image index. The properties own the items and find the one for a value, through a cached
 * index where the values allow it; the item then gives the text and image to show. The view data
 * places the image beside the text in the field, while the list box draws the same items in the
 * drop-down. The lookup's current key is an item's index, -1 for none. Changes to items or image
 * lists end in the properties' Changed, which drops the cached index.
 */
#include "editors-extended/kcImageComboBox.h"

#include <algorithm>

#include "data/kcDataUtils.h"
#include "editors/kcEditRepository.h"
#include "editors/kcEditUtils.h"
#include "platform/core/Utf8.h"

// ---- Items ---------------------------------------------------------------------------------------

TkcImageComboBoxItem::TkcImageComboBoxItem(TCollection* ACollection) : TCollectionItem(ACollection) {
  // A new item shows the image of its own index when the images cover every item.
  auto* items = dynamic_cast<TkcImageComboBoxItems*>(ACollection);
  auto* properties = items ? dynamic_cast<TkcCustomImageComboBoxProperties*>(items->Owner()) : nullptr;
  // The new item is already counted here, so Count() - 1 is its own index: the third item gets
  // image 2 if the list holds at least three images, and otherwise keeps the default index.
  if (properties && properties->Images() && properties->Images()->Count() >= items->Count())
    fImageIndex = items->Count() - 1;
}

// Going through the setters means that only fields that differ report a change; Tag is copied
// without a report.
void TkcImageComboBoxItem::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcImageComboBoxItem*>(Source);
  if (!source) return TCollectionItem::Assign(Source);
  Tag = source->Tag;
  SetDescription(source->fDescription);
  SetImageIndex(source->fImageIndex);
  SetValue(source->fValue);
}

void TkcImageComboBoxItem::SetDescription(const String& Value) {
  if (fDescription == Value) return;
  fDescription = Value;
  Changed(false);
}

void TkcImageComboBoxItem::SetImageIndex(int Value) {
  if (fImageIndex == Value) return;
  fImageIndex = Value;
  Changed(false);
}

// A reported change reaches the properties through the collection's Update, so the cached value
// index is rebuilt before the next lookup.
void TkcImageComboBoxItem::SetValue(const Variant& Value) {
  if (VarEqualsWithType(fValue, Value)) return;
  fValue = Value;
  Changed(false);
}

TkcImageComboBoxItems::TkcImageComboBoxItems(TkcCustomImageComboBoxProperties* AOwner)
    : TOwnedCollection(AOwner, TkcImageComboBoxItem::StaticClass()), fProperties(AOwner) {}

// The item is ignored: one changed item is enough to make the whole value index stale.
void TkcImageComboBoxItems::Update(TCollectionItem*) { fProperties->Changed(); }

// ---- Properties ----------------------------------------------------------------------------------

TkcCustomImageComboBoxProperties::TkcCustomImageComboBoxProperties(TPersistent* AOwner)
    : TkcCustomComboBoxProperties(AOwner),
      fItems(std::make_unique<TkcImageComboBoxItems>(this)),
      fImagesNotificator(std::make_unique<TkcFreeNotificator>(nullptr)) {
  SetDropDownListStyle(lsFixedList);
  // The handlers capture this, so the destructor has to disconnect or destroy their holders before
  // the object is gone.
  fImagesNotificator->OnFreeNotification = [this](TComponent* AComponent) { FreeNotification(AComponent); };
  fImagesChangeLink.OnChange = [this](TObject*) { Changed(); };
  fLargeImagesChangeLink.OnChange = [this](TObject*) { Changed(); };
}

TkcCustomImageComboBoxProperties::~TkcCustomImageComboBoxProperties() {
  // The links unregister themselves; nothing may be told of a change from here on.
  fImagesChangeLink.OnChange = nullptr;
  fLargeImagesChangeLink.OnChange = nullptr;
  // FreeNotification nulls the reference to a list that was freed earlier, so a non-null one can
  // still be called here.
  if (fImages) fImages->UnRegisterChanges(&fImagesChangeLink);
  if (fLargeImages) fLargeImages->UnRegisterChanges(&fLargeImagesChangeLink);
  fImagesNotificator.reset();
  fItems.reset();
}

// The update lock gathers the changes of the many setters, and it is released on an exception too,
// so that the count stays balanced. Items are copied into this object's own collection, while the
// image lists are shared by reference.
void TkcCustomImageComboBoxProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcCustomImageComboBoxProperties*>(Source);
  if (!source) return TkcCustomComboBoxProperties::Assign(Source);
  BeginUpdate();
  try {
    TkcCustomComboBoxProperties::Assign(Source);
    SetDefaultDescription(source->fDefaultDescription);
    SetDefaultImageIndex(source->fDefaultImageIndex);
    SetImageAlign(source->fImageAlign);
    SetImages(source->fImages);
    fItems->Assign(source->fItems.get());
    SetLargeImages(source->fLargeImages);
    SetMultiLineText(source->fMultiLineText);
    SetShowDescriptions(source->fShowDescriptions);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TClass TkcCustomImageComboBoxProperties::GetContainerClass() { return TkcImageComboBox::StaticClass(); }

TClass TkcCustomImageComboBoxProperties::GetLookupDataClass() { return TkcImageComboBoxLookupData::StaticClass(); }

// Copies the items; the collection passed in stays the caller's.
void TkcCustomImageComboBoxProperties::SetItems(TkcImageComboBoxItems* Value) {
  fItems->Assign(Value);
  Changed();
}

// Moves one of the two image list references to another list, or to null. The change link is taken
// from the old list before it is registered with the new one, so repaints follow the current list.
void TkcCustomImageComboBoxProperties::SetImageList(TCustomImageList*& AField, TChangeLink& ALink,
                                                    TCustomImageList* AValue) {
  if (AField == AValue) return;
  TCustomImageList* old = AField;
  if (old) old->UnRegisterChanges(&ALink);
  // The field is changed before the test below, so that the test sees just the other reference. If
  // both named list A and this one moves to B, A is still watched for being freed because the
  // other field names it.
  AField = AValue;
  // The other reference may still name the old list.
  if (old && old != fImages && old != fLargeImages) fImagesNotificator->RemoveSender(old);
  if (AValue) {
    AValue->RegisterChanges(&ALink);
    fImagesNotificator->AddSender(AValue);
  }
  Changed();
}

void TkcCustomImageComboBoxProperties::FreeNotification(TComponent* AComponent) {
  TkcCustomComboBoxProperties::FreeNotification(AComponent);
  // The list has let go of its links already; only the references remain to clear. The
  // editors and cells are told too: their view infos still name the list being freed.
  const bool named = AComponent == fImages || AComponent == fLargeImages;
  // The match was taken before the references are cleared, since it could not be made afterwards.
  // Changed then runs once, even if both fields named the list.
  if (AComponent == fImages) fImages = nullptr;
  if (AComponent == fLargeImages) fLargeImages = nullptr;
  if (named) Changed();
}

// The caller owns the returned object; UpdateDrawValue, for one, holds it in a unique_ptr.
TkcCustomEditViewData* TkcCustomImageComboBoxProperties::CreateViewData(TkcCustomEditStyle* AStyle, bool AIsInplace,
                                                                        bool APreviewMode) {
  auto* data = new TkcImageComboBoxViewData(this, AStyle, AIsInplace);
  data->PreviewMode = APreviewMode;
  return data;
}

int TkcCustomImageComboBoxProperties::GetOperationSupport() {
  int support = (1 << 2) | (1 << 3) | (1 << 4) | (1 << 8) | (1 << 9);
  if (Buttons()->Count() > 0) support |= kcEditOperationButtons;
  if (fShowDescriptions) support |= 1 << 6;
  return support;
}

void TkcCustomImageComboBoxProperties::Changed() {
  // Items or their values may have changed.
  fValueIndexBuilt = false;
  // The index is marked stale before the change is passed on, so that a listener looking up a
  // value in response gets a fresh one.
  TkcCustomComboBoxProperties::Changed();
}

// Maps whole-number values to item positions and notes the first Null item. Values 1, 2, Null, 2
// give 1 at 0, 2 at 1, and the first Null at 2. One item with another kind of value, such as a
// string, makes the index unusable, as equality could then cross types.
void TkcCustomImageComboBoxProperties::BuildValueIndex() const {
  fValueIndex.clear();
  fFirstNullItem = -1;
  fValueIndexUsable = true;
  // Set for an unusable index as well, so that later lookups go straight to the scan without
  // building again until the next change.
  fValueIndexBuilt = true;
  for (int i = 0; i < fItems->Count() && fValueIndexUsable; ++i) {
    TkcImageComboBoxItem* item = fItems->Items(i);
    if (!item) {
      fValueIndexUsable = false;
    } else if (item->Value().IsNull()) {
      if (fFirstNullItem < 0) fFirstNullItem = i;
    } else if (item->Value().IsOrdinal() && !item->Value().IsArray()) {
      fValueIndex.emplace(item->Value().AsInt64(), i);  // the first of equal values stays
    } else {
      fValueIndexUsable = false;
    }
  }
  // The loop stops at the first unsuitable item, so the map may be half filled; it is emptied
  // rather than kept.
  if (!fValueIndexUsable) fValueIndex.clear();
}

// Returns the first item whose value equals AValue, or null. The index answers for Null and whole
// numbers; other values, or a list whose index is unusable, take the scan with VariantsEqual. So a
// string is compared with the items one by one even when these all hold integers.
TkcImageComboBoxItem* TkcCustomImageComboBoxProperties::ItemForValue(const Variant& AValue) const {
  if (!fValueIndexBuilt) BuildValueIndex();
  if (fValueIndexUsable && !AValue.IsArray()) {
    // Integers equal integers by value only, and Null only Null.
    if (AValue.IsNull()) return fFirstNullItem >= 0 ? fItems->Items(fFirstNullItem) : nullptr;
    if (AValue.IsOrdinal()) {
      auto it = fValueIndex.find(AValue.AsInt64());
      return it != fValueIndex.end() ? fItems->Items(it->second) : nullptr;
    }
  }
  for (int i = 0; i < fItems->Count(); ++i)
    if (TkcImageComboBoxItem* item = fItems->Items(i); item && VariantsEqual(item->Value(), AValue)) return item;
  return nullptr;
}

// Compares without regard to case and returns the first match. With descriptions hidden there is
// no text to match, so the answer is null.
TkcImageComboBoxItem* TkcCustomImageComboBoxProperties::ItemForDescription(const String& AText) const {
  if (!fShowDescriptions) return nullptr;
  const String text = AnsiUpperCase(AText);
  for (int i = 0; i < fItems->Count(); ++i)
    if (TkcImageComboBoxItem* item = fItems->Items(i); item && AnsiUpperCase(item->Description()) == text)
      return item;
  return nullptr;
}

// A null item stands for a value that no item has, and gives the default description and image. An
// item whose own description is empty shows empty text, not the default. Hiding descriptions
// clears the text but leaves the image index.
void TkcCustomImageComboBoxProperties::GetItemDisplayInfo(TkcImageComboBoxItem* AItem, String& AText,
                                                          int& AImageIndex) const {
  AText = !fShowDescriptions ? String() : AItem ? AItem->Description() : fDefaultDescription;
  AImageIndex = AItem ? AItem->ImageIndex() : fDefaultImageIndex;
}

// Two values count as equal when they look the same: with no image list, different values that
// share a description compare equal, whatever their image indexes are.
bool TkcCustomImageComboBoxProperties::CompareDisplayValues(const Variant& AEditValue1, const Variant& AEditValue2) {
  String text1, text2;
  int image1 = -1, image2 = -1;
  GetValueDisplayInfo(AEditValue1, text1, image1);
  GetValueDisplayInfo(AEditValue2, text2, image2);
  return text1 == text2 && (!fImages || image1 == image2);
}

WideString TkcCustomImageComboBoxProperties::GetDisplayText(const Variant& AEditValue, bool, bool) {
  Variant display;
  EditValueToDisplayValue(AEditValue, display, false);
  return Utf8ToWide(VarToStr(display));
}

// Unlike GetItemDisplayInfo, this gives the description even while descriptions are hidden, and
// GetDisplayText gets its text from here.
void TkcCustomImageComboBoxProperties::EditValueToDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                               bool) {
  TkcImageComboBoxItem* item = ItemForValue(AEditValue);
  ADisplayValue = item ? item->Description() : fDefaultDescription;
}

bool TkcCustomImageComboBoxProperties::IsLookupItem(const String& AText) { return ItemForDescription(AText); }

// ---- Lookup data ---------------------------------------------------------------------------------

TkcCustomImageComboBoxProperties* TkcImageComboBoxLookupData::ImageProperties() {
  // Null when the properties are of another class, which is why the callers below test the result.
  return dynamic_cast<TkcCustomImageComboBoxProperties*>(Properties());
}

// An index outside the list, such as -1 for no item, gives an empty text.
void TkcImageComboBoxLookupData::GetItemDisplayText(int AIndex, String& AText) {
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  TkcImageComboBoxItem* item = p && AIndex >= 0 && AIndex < p->Items()->Count() ? p->Items()->Items(AIndex) : nullptr;
  AText = item ? item->Description() : String();
}

int TkcImageComboBoxLookupData::GetItemCount() {
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  return p ? p->Items()->Count() : 0;
}

// Makes the item of the editor's value current. It does nothing while the owner reports an
// internal lookup update, which keeps the two from setting each other off.
void TkcImageComboBoxLookupData::SynchronizeCurrentKey() {
  if (fOwner->IsLookupInternalUpdate()) return;
  auto* edit = dynamic_cast<TkcCustomEdit*>(fOwner);
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  if (!edit || !p) return;
  // An item picked but not yet taken as the value stays current.
  if (edit->EditModified()) return;
  TkcImageComboBoxItem* item = p->ItemForValue(edit->EditValue());
  // The key is the item's position in the collection; a value without an item selects -1.
  SelectItemByIndex(item ? item->Index() : -1);
}

// ---- View data and view info ----------------------------------------------------------------

void TkcImageComboBoxViewInfo::DrawBackground(TkcCanvas* ACanvas) {
  if (!ACanvas->RectVisible(Bounds)) return;
  const HDC dc = ACanvas->Handle();
  // The image's exclusion holds for the background below only, not for whatever the canvas
  // paints next (the next cell of a grid).
  const int outer = SaveDC(dc);
  if (Images) {
    // Limits the image to the part within the border, so a picture too big for the field does not
    // paint over its neighbours.
    TRect r{};
    IntersectRect(&r, &ImageRect, &BorderRect);
    DrawImageListImage(ACanvas, Images, ImageIndex, ImageRect, r, Transparent, BackgroundColor, Enabled);
  }
  // Painted after the image, whose area is excluded by now, so the background fills in around it
  // without covering it.
  TkcCustomTextEditViewInfo::DrawBackground(ACanvas);
  RestoreDC(dc, outer);
}

// The image rectangle is in the same coordinates as the base class's rectangles and must move with
// them, or the image would stay behind when a cell is shifted.
void TkcImageComboBoxViewInfo::OffsetBounds(int DX, int DY) {
  TkcCustomTextEditViewInfo::OffsetBounds(DX, DY);
  OffsetRect(&ImageRect, DX, DY);
}

String TkcImageComboBoxViewData::GetDisplayText(const Variant& AEditValue) {
  String text;
  int image = -1;
  ImageProperties()->GetValueDisplayInfo(AEditValue, text, image);
  return text;
}

// Sets text and image from the value alone, as a cell needs; for an editor, DisplayValueToDrawText
// later replaces them. The text layout is marked stale because the text may be new.
void TkcImageComboBoxViewData::FillViewInfoValue(TkcCanvas*, const Variant& AEditValue,
                                                 TkcCustomEditViewInfo* AViewInfo) {
  auto* info = static_cast<TkcImageComboBoxViewInfo*>(AViewInfo);
  SetSelectionColors(info);
  String text;
  ImageProperties()->GetValueDisplayInfo(AEditValue, text, info->ImageIndex);
  info->Text = text;
  info->IsLaidOut = false;
}

// For an editor, shows the item at the lookup's current key, so an item picked but not yet taken
// as the value is visible at once. Without an editor it returns early and leaves what
// FillViewInfoValue set.
void TkcImageComboBoxViewData::DisplayValueToDrawText(TkcImageComboBoxViewInfo* AViewInfo) {
  auto* edit = Edit ? dynamic_cast<TkcCustomImageComboBox*>(Edit->GetEditObject()) : nullptr;
  if (!edit) return;
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  TkcImageComboBoxItems* items = p->Items();
  const int key = edit->LookupData()->CurrentKey();
  TkcImageComboBoxItem* item = key >= 0 && key < items->Count() ? items->Items(key) : nullptr;
  // Without a current item the value decides, and if no item has it the defaults are shown. A key
  // past the end of the list also gives the defaults, without this second lookup.
  if (key < 0) item = p->ItemForValue(edit->EditValue());
  String text;
  p->GetItemDisplayInfo(item, text, AViewInfo->ImageIndex);
  // The layout is kept when the text is unchanged; the test has to come before the assignment.
  if (AViewInfo->Text != text) AViewInfo->IsLaidOut = false;
  AViewInfo->Text = text;
}

// Splits the client rectangle between image and text. With a client of 100 by 21 and a 16 by 16
// image on the left, the image spans 2 to 18 across and 2 to 18 down, the remaining part starts at
// 20, and the text rectangle runs from 22 to 98.
void TkcImageComboBoxViewData::Calculate(TkcCanvas* ACanvas, const TRect& ABounds, POINT P, TShiftState AShift,
                                         TkcCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  TkcCustomDropDownEditViewData::Calculate(ACanvas, ABounds, P, AShift, AViewInfo, AIsMouseEvent);
  auto* info = static_cast<TkcImageComboBoxViewInfo*>(AViewInfo);
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  info->ImageAlign = p->ImageAlign();
  info->Images = p->Images();
  info->ShowDescriptions = p->ShowDescriptions();
  DisplayValueToDrawText(info);
  const TRect c = info->ClientRect;
  TRect t = c;
  info->ImageRect = TRect{};
  if (TCustomImageList* images = info->Images) {
    const int w = images->Width(), h = images->Height();
    TRect i{c.left + 2, c.top, c.right - 2, c.bottom};
    // An image as wide as the space or wider takes it whole: the text part shrinks to nothing.
    if (w >= i.right - i.left) {
      t.left = t.right;
    } else if (!info->ShowDescriptions) {
      // With no text beside it the image is centred: in the 96 pixels from 2 to 98, a width of 16
      // starts at 42.
      i.left += (i.right - i.left - w) / 2;
      i.right = i.left + w;
    } else if (info->ImageAlign == iaRight) {
      i.left = i.right - w;
      // Mirrors the left-hand case: in a width of 100, a 16 pixel image starts at 82 and the text
      // part ends at 80.
      t.right = i.right - w - 2;
    } else {
      i.right = i.left + w;
      t.left = i.left + w + 2;
    }
    // A taller image keeps the full height of the client rectangle, and its centring step is
    // skipped, as the offset would be negative.
    if (h < i.bottom - i.top) {
      i.top += (i.bottom - i.top - h) / 2;
      i.bottom = i.top + h;
    }
    info->ImageRect = i;
  }
  // A stand-alone editor's client rectangle gives up the image's area; in place it stays whole and
  // just the text rectangle avoids the image.
  if (!IsInplace) info->ClientRect = t;
  info->TextRect = TRect{t.left + 2, t.top + 1, t.right - 2, t.bottom - 1};
  // The margins can push the right edge past the left one when the text part is very narrow or
  // empty; the width is then held at zero.
  if (info->TextRect.right < info->TextRect.left) info->TextRect.right = info->TextRect.left;
  info->IsLaidOut = false;
  if (!info->ShowDescriptions) info->Text.clear();
}

// In place, the image's width plus 5 is added, so a 16 pixel image adds 21. The height grows to
// the image's if that is taller than the text.
TSize TkcImageComboBoxViewData::GetContentSize(TkcCanvas* ACanvas, const Variant& AEditValue,
                                               const TkcEditSizeProperties& ASize) {
  TSize size = TkcCustomDropDownEditViewData::GetContentSize(ACanvas, AEditValue, ASize);
  TCustomImageList* images = ImageProperties()->Images();
  if (!images) {
    size.cx += 1;
    return size;
  }
  size.cy = std::max<LONG>(size.cy, images->Height());
  // Stand-alone, the image and its gaps already lie outside the client rectangle.
  size.cx += IsInplace ? images->Width() + 5 : 1;
  return size;
}

// ---- List ----------------------------------------------------------------------------------------

TkcImageComboBoxListBox::TkcImageComboBoxListBox(TComponent* AOwner, TkcCustomImageComboBox* ACombo)
    : TkcComboBoxListBox(AOwner, ACombo) {
  // This style lets a row's height be measured, which wrapped descriptions and tall images depend
  // on.
  SetStyle(lbOwnerDrawVariable);
}

TkcCustomImageComboBoxProperties* TkcImageComboBoxListBox::ImageProperties() {
  return static_cast<TkcCustomImageComboBox*>(Combo())->ActiveProperties();
}

// The list prefers the large images and falls back to the field's own. Both are read with the same
// item image index, so the two lists need matching order.
TCustomImageList* TkcImageComboBoxListBox::ListImages() {
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  return p->LargeImages() ? p->LargeImages() : p->Images();
}

// A negative AIndex measures the whole list, another one just that item. Wrapping needs the width
// left by PrepareMeasuring: 120 with 16 pixel images leaves 120 - 2 - 20 = 98 for text. If that
// width is still zero, the height falls back to a single line.
int TkcImageComboBoxListBox::GetItemHeight(int AIndex) {
  TCustomImageList* images = ListImages();
  const int imageHeight = images ? images->Height() + 2 : 0;
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  int available = fMeasuringClientWidth - 2 - (images ? images->Width() + 4 : 0);
  if (p->MultiLineText() && available > 0) {
    TkcImageComboBoxItems* items = p->Items();
    // One row height for the list: the tallest wrapped description.
    int tallest = 0;
    const int first = AIndex >= 0 ? AIndex : 0, last = AIndex >= 0 ? AIndex + 1 : items->Count();
    TkcScreenCanvas canvas;
    canvas.SetFont(Font());
    for (int i = first; i < last && i < items->Count(); ++i) {
      TkcImageComboBoxItem* item = items->Items(i);
      if (!item) continue;
      // DT_CALCRECT keeps the given width and extends the bottom to fit the wrapped lines, without
      // drawing; the rectangle must be reset for the next item.
      RECT r{0, 0, available, 0};
      ::DrawText(canvas.Canvas()->Handle(), item->Description(), &r,
                 DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
      tallest = std::max<int>(tallest, r.bottom - r.top);
    }
    return std::max(imageHeight, tallest + 2);
  }
  // A row fits a line of text and the image; the combo's ItemHeight and measuring handler do not
  // apply, since every row shows an image beside its text.
  return std::max(GetTextRowHeight() + 2, imageHeight);
}

int TkcImageComboBoxListBox::GetItemWidth(int AIndex) {
  TCustomImageList* images = ListImages();
  return TkcComboBoxListBox::GetItemWidth(AIndex) + (images ? images->Width() + 8 : 4);
}

// Measures the descriptions on a single line with the list's font. A widest text of 60 with 16
// pixel images gives 84, plus the vertical scroll bar if the list has more items than
// DropDownRows.
int TkcImageComboBoxListBox::GetWidestItemWidth() {
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  TCustomImageList* images = ListImages();
  int widest = 0;
  TkcScreenCanvas canvas;
  canvas.SetFont(Font());
  for (int i = 0; i < p->Items()->Count(); ++i)
    if (TkcImageComboBoxItem* item = p->Items()->Items(i))
      widest = std::max(widest, canvas.TextWidth(item->Description()));
  int width = (images ? images->Width() + 8 : 4) + widest;
  if (p->Items()->Count() > p->DropDownRows()) width += GetSystemMetrics(SM_CXVSCROLL);
  return width;
}

// Must run before the popup is sized, since GetItemHeight reads the width found here. That width
// is the popup owner's, less the popup's borders and the scroll bar if one will show.
void TkcImageComboBoxListBox::PrepareMeasuring() {
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  fMeasuringClientWidth = 0;
  fScrollBarShown = false;
  if (p->MultiLineText()) {
    const TRect owner = Combo()->GetPopupOwnerBounds();
    const TRect e = Combo()->PopupWindow()->PopupViewInfo()->Layout.CalculateClientExtent();
    fMeasuringClientWidth = owner.right - owner.left - e.left - e.right;
    // Not every item shows: the scroll bar takes its width from the wrapping.
    fScrollBarShown = p->Items()->Count() > p->DropDownRows();
    if (fScrollBarShown) fMeasuringClientWidth -= GetSystemMetrics(SM_CXVSCROLL);
  }
  // Comes last, so that the item settings are applied with the new measuring width in place.
  ApplyItemSettings();
}

void TkcImageComboBoxListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  TkcCanvas kcCanvas(Canvas());
  // A handler that reports the row as drawn replaces all of the drawing below, the focus rectangle
  // included.
  if (Combo()->IsOwnerDraw() && Combo()->DoDrawItem(&kcCanvas, Index, Rect, State)) return;
  TkcCustomImageComboBoxProperties* p = ImageProperties();
  TkcImageComboBoxItem* item = Index >= 0 && Index < p->Items()->Count() ? p->Items()->Items(Index) : nullptr;
  TCanvas* c = Canvas();
  const bool selected = State.Contains(odSelected);
  c->Brush()->SetColor(selected ? clHighlight : Color());
  c->FillRect(Rect);
  if (item) {
    const UINT format = p->MultiLineText() ? DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK
                                           : DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    TRect text = Rect;
    text.left += 2;
    if (TCustomImageList* images = ListImages()) {
      const int w = images->Width(), h = images->Height();
      // The image column is w + 4 wide. For a row from 0 to 100 and a 16 pixel image it spans 2 to
      // 22 on the left, or 80 to 100 on the right.
      TRect image{p->ImageAlign() == iaRight ? text.right - (w + 4) : text.left, text.top, 0, text.bottom};
      image.right = image.left + w + 4;
      // An item without a valid image leaves its column blank, so its text still lines up with the
      // other rows.
      if (item->ImageIndex() >= 0 && item->ImageIndex() < images->Count())
        images->Draw(c, image.left + 1, (image.top + image.bottom - h) / 2, item->ImageIndex(), Enabled());
      // Just one of these two lines takes effect: a right-hand image ends the text at 80 in the
      // example, a left-hand one starts it at 22.
      if (image.left > text.left) text.right = image.left;
      if (image.right < text.right) text.left = image.right;
    }
    if (!IsRectEmpty(&text)) {
      c->Brush()->SetStyle(bsClear);
      c->Font()->Assign(Font());
      c->Font()->SetColor(selected ? clHighlightText : Font()->Color());
      RECT r = text;
      // DrawText below works on the device context directly, so the canvas's font and brush have
      // to be selected into it first.
      c->RequiredState();
      ::DrawText(c->Handle(), item->Description(), &r, format);
      c->Brush()->SetStyle(bsSolid);
    }
  }
  if (State.Contains(odFocused)) c->DrawFocusRect(Rect);
}

// ---- Editor --------------------------------------------------------------------------------------

TkcComboBoxListBox* TkcCustomImageComboBox::CreateListBox() { return new TkcImageComboBoxListBox(PopupWindow(), this); }

// The display value is ignored, because several items may share a description; the current key
// tells them apart.
void TkcCustomImageComboBox::DisplayValueToEditValue(const Variant&, Variant& AEditValue, bool) {
  AEditValue = LookupKeyToEditValue(LookupData()->GetCurrentKey());
}

// Turns an item's position into its value: with values 10 and 20, key 1 gives 20. Null, empty, -1
// and positions outside the list give Null.
Variant TkcCustomImageComboBox::LookupKeyToEditValue(const Variant& AKey) {
  TkcImageComboBoxItems* items = ActiveProperties()->Items();
  if (AKey.IsNull() || AKey.IsEmpty() || VariantsEqual(AKey, Variant(-1))) return Null();
  const int index = AKey.AsInteger();
  TkcImageComboBoxItem* item = index >= 0 && index < items->Count() ? items->Items(index) : nullptr;
  return item ? item->Value() : Null();
}

void TkcCustomImageComboBox::SynchronizeDisplayValue() {
  TkcCustomTextEditLookupData* lookup = LookupData();
  // Read before the base class synchronizes, which may move the key itself; the comparison further
  // down then covers both steps.
  const int old = lookup->CurrentKey();
  // The text edit's synchronization keeps Modified as it was.
  TkcCustomComboBox::SynchronizeDisplayValue();
  // Selecting the item must not click by itself. One click follows below, once the key is known to
  // have changed and the new text and image are in place.
  LockClick(true);
  try {
    lookup->SynchronizeCurrentKey();
  } catch (...) {
    LockClick(false);
    throw;
  }
  LockClick(false);
  if (lookup->CurrentKey() == old) return;
  UpdateDrawValue();
  // Another item shown is a click, though not a change of the user's.
  PushModifiedState();
  try {
    Click();
  } catch (...) {
    PopModifiedState();
    throw;
  }
  PopModifiedState();
}

// Refreshes the text and image without a full recalculation, keeping the present rectangles. The
// old values are copied first because the view info is overwritten in place.
void TkcCustomImageComboBox::UpdateDrawValue() {
  auto* info = dynamic_cast<TkcImageComboBoxViewInfo*>(EditViewInfo());
  if (!info) return;
  const String text = info->Text;
  const int image = info->ImageIndex;
  std::unique_ptr<TkcCustomEditViewData> data(GetEffectiveProperties()->CreateViewData(EditStyle(), IsInplace()));
  // Without the editor set, DisplayValueToDrawText would return early and nothing would be
  // refreshed.
  data->Edit = this;
  static_cast<TkcImageComboBoxViewData*>(data.get())->DisplayValueToDrawText(info);
  if (!info->ShowDescriptions) info->Text.clear();
  // Repaints when something visible changed, and not before the window exists.
  if ((info->Text != text || info->ImageIndex != image) && HandleAllocated()) Invalidate();
}

void TkcCustomImageComboBox::GetPopupClientSize(SIZE& ASize) {
  // Has to precede the base call, so that the row heights used for the popup's size match the
  // wrapped text.
  if (auto* list = dynamic_cast<TkcImageComboBoxListBox*>(List())) list->PrepareMeasuring();
  TkcCustomComboBox::GetPopupClientSize(ASize);
  TkcCustomImageComboBoxProperties* p = ActiveProperties();
  if (p->MultiLineText()) {
    // Wrapped rows were already fitted to the owner's width, so the list asks for no width of its
    // own.
    ASize.cx = 0;
    return;
  }
  if (auto* list = dynamic_cast<TkcImageComboBoxListBox*>(List()))
    ASize.cx = std::max<LONG>(list->GetWidestItemWidth(), ASize.cx);
}
