/*
 * Implements an editor whose value is a picture stored as a byte string, along with the drawing of
 * such values in cells and the picture helpers both use. A stored string becomes a graphic through
 * LoadPicture and turns back into bytes through SavePicture. In the editor, a change to the
 * picture arrives at PictureChanged, which writes the new bytes to the stored value, while
 * SynchronizeDisplayValue goes the other way with fLoading set so that nothing is written back.
 * Commands from keys, menu and clipboard run inside AsUser, whose flag makes the resulting change
 * count as a modification. The view data fills a view info with either the editor's own picture or
 * one loaded from the value, and the view info then paints it.
 */
#include "editors-extended/kcImage.h"

#include "controls/kcLocalize.h"
#include "platform/core/Math.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Jpeg.h"

// ---- Menu layout -----------------------------------------------------------------------------

TkcPopupMenuLayout::~TkcPopupMenuLayout() = default;

// The glyph is read from the source's field, not through CustomMenuItemGlyph(), because that
// getter would create an empty bitmap in a source that has none.
void TkcPopupMenuLayout::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcPopupMenuLayout*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  MenuItems = source->MenuItems;
  CustomMenuItemCaption = source->CustomMenuItemCaption;
  SetCustomMenuItemGlyph(source->fGlyph.get());
}

// Creates the bitmap on first use, so the result is never null; asking for the glyph is enough to
// make one exist. The layout keeps ownership.
TBitmap* TkcPopupMenuLayout::CustomMenuItemGlyph() {
  if (!fGlyph) fGlyph = std::make_unique<TBitmap>();
  return fGlyph.get();
}

// Copies the content of Value into the layout's own bitmap, so the caller keeps its object. Null
// drops the glyph altogether.
void TkcPopupMenuLayout::SetCustomMenuItemGlyph(TBitmap* Value) {
  if (!Value) {
    fGlyph.reset();
    return;
  }
  CustomMenuItemGlyph()->Assign(Value);
}

// ---- Properties ------------------------------------------------------------------------------

TkcCustomImageProperties::TkcCustomImageProperties(TPersistent* AOwner)
    : TkcCustomEditProperties(AOwner),
      fGraphicClass(GetDefaultGraphicClass()),
      fPopupMenuLayout(std::make_unique<TkcPopupMenuLayout>()) {}

TkcCustomImageProperties::~TkcCustomImageProperties() = default;

// The setters run between BeginUpdate and EndUpdate, and the catch block repeats EndUpdate so that
// an exception cannot leave the update count raised. A new published property has to be added here
// too, or copies of the properties lose it.
void TkcCustomImageProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcCustomImageProperties*>(Source);
  if (!source) {
    TkcCustomEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TkcCustomEditProperties::Assign(Source);
    SetCaption(source->Caption());
    SetCenter(source->Center());
    SetCustomFilter(source->CustomFilter());
    SetGraphicClass(source->GraphicClass());
    SetGraphicTransparency(source->GraphicTransparency());
    SetPopupMenuLayout(source->PopupMenuLayout());
    SetShowFocusRect(source->ShowFocusRect());
    SetStretch(source->Stretch());
    OnAssignPicture = source->OnAssignPicture;
    OnCustomClick = source->OnCustomClick;
    OnGetGraphicClass = source->OnGetGraphicClass;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Compares the class records, so setting the class already in use raises no change notification.
void TkcCustomImageProperties::SetGraphicClass(TGraphicClass Value) {
  if (fGraphicClass.ClassInfo() == Value.ClassInfo()) return;
  fGraphicClass = Value;
  Changed();
}

String TkcCustomImageProperties::GraphicClassName() const {
  return fGraphicClass ? String(fGraphicClass.ClassInfo()->ClassName()) : String();
}

// An empty name clears the class, while a name that FindGraphicClass doesn't know leaves the
// current class as it is.
void TkcCustomImageProperties::SetGraphicClassName(const String& Value) {
  if (Value.empty()) {
    SetGraphicClass(nullptr);
    return;
  }
  if (TGraphicClass found = FindGraphicClass(Value)) SetGraphicClass(found);
}

// Copies the settings into the existing layout object instead of taking over the pointer, so two
// properties objects don't share one layout. Changed() follows even if the settings were equal.
void TkcCustomImageProperties::SetPopupMenuLayout(TkcPopupMenuLayout* Value) {
  fPopupMenuLayout->Assign(Value);
  Changed();
}

// A picture has no text of its own, so any value other than Null is represented by the caption.
WideString TkcCustomImageProperties::GetDisplayText(const Variant& AEditValue, bool, bool) {
  if (VarIsNull(AEditValue)) return WideString();
  return Utf8ToWide(fCaption);
}

TGraphicClass TkcCustomImageProperties::GetDefaultGraphicClass() {
  const auto& classes = GetRegisteredGraphicClasses();
  return classes.empty() ? TGraphicClass() : classes.front();
}

// The class is settled in three steps: the configured one, then TBitmap if none is set and the
// picture comes from the clipboard, and last the event, which sees that choice and may replace it.
// Outside pasting the result can be null, which LoadPicture reads as a bitmap.
TGraphicClass TkcCustomImageProperties::GetGraphicClass(TObject* AItem, int ARecordIndex, bool APastingFromClipboard) {
  TGraphicClass result = fGraphicClass;
  if (!result && APastingFromClipboard) result = TGraphicClass::Of<TBitmap>();
  if (OnGetGraphicClass) OnGetGraphicClass(AItem, ARecordIndex, APastingFromClipboard, result);
  return result;
}

// ---- Pictures --------------------------------------------------------------------------------

const std::vector<TGraphicClass>& GetRegisteredGraphicClasses() {
  // The order matters: GetDefaultGraphicClass takes the first entry, so new properties start out
  // with TBitmap.
  static const std::vector<TGraphicClass> classes = {TGraphicClass::Of<TBitmap>(), TGraphicClass::Of<TIcon>(),
                                                     TGraphicClass::Of<TMetafile>(), TGraphicClass::Of<TJPEGImage>()};
  return classes;
}

TGraphicClass FindGraphicClass(const String& AName) {
  for (const TGraphicClass& c : GetRegisteredGraphicClasses())
    if (SameText(c.ClassInfo()->ClassName(), AName)) return c;
  return nullptr;
}

// Replaces the picture's graphic with the one encoded in AValue. A value that isn't a byte string,
// is too short or can't be read leaves the picture without a graphic instead of raising, so a cell
// with bad data simply has no picture.
void LoadPicture(TPicture* APicture, TGraphicClass AGraphicClass, const Variant& AValue) {
  if (VarType(AValue) != varString) {
    APicture->AdoptGraphic(nullptr);
    return;
  }
  const std::string bytes = VarToStr(AValue);
  TMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  // The header takes eight bytes: two 16-bit words and a 32-bit length of what follows. A value of
  // 108 bytes is taken as having one only if the words are 1 and 0x0100 and the length is 100;
  // otherwise reading restarts at byte 0. A value under eight bytes is treated as no picture.
  if (bytes.size() >= 8) {
    // The header a blob field may carry before the picture's own stream.
    const std::uint16_t a = stream.ReadUInt16();
    const std::uint16_t b = stream.ReadUInt16();
    const std::uint32_t n = stream.ReadUInt32();
    if (!(a == 1 && b == 0x0100 && n == bytes.size() - 8)) stream.SetPosition(0);
  } else {
    stream.Clear();
  }
  // Catches both the cleared stream and a value made of the header alone, where the position after
  // the header is already 8 of 8.
  if (stream.Position() >= stream.Size()) {
    APicture->AdoptGraphic(nullptr);
    return;
  }
  // The graphic is loaded before the picture adopts it, so a failed load never puts a half-read
  // graphic into the picture. The handler then clears the picture.
  try {
    if (AGraphicClass) {
      std::unique_ptr<TGraphic> graphic(AGraphicClass.Create());
      graphic->LoadFromStream(&stream);
      APicture->AdoptGraphic(std::move(graphic));
    } else {
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->LoadFromStream(&stream);
      APicture->AdoptGraphic(std::move(bitmap));
    }
  } catch (const Exception&) {
    APicture->AdoptGraphic(nullptr);
  }
}

// Writes the graphic's own stream without the eight-byte header, which LoadPicture treats as
// optional. A blank picture gives an empty string.
std::string SavePicture(TPicture* APicture) {
  if (IsPictureBlank(APicture)) return std::string();
  TMemoryStream stream;
  APicture->Graphic()->SaveToStream(&stream);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

bool IsPictureBlank(TPicture* APicture) { return !APicture || !APicture->Graphic() || APicture->Graphic()->Empty(); }

// Finds the largest rectangle with the picture's proportions that fits ARect, placed at its top
// left. For a 50x50 picture in 200x100, 200*50 >= 100*50 holds, so the height limits it and the
// result is 100x100. The products are 64-bit so that large sizes don't overflow. If a size is zero
// or negative, ARect comes back unchanged.
TRect CalculateProportionalRect(const TRect& ARect, int AWidth, int AHeight) {
  const int w = ARect.right - ARect.left, h = ARect.bottom - ARect.top;
  if (w <= 0 || h <= 0 || AWidth <= 0 || AHeight <= 0) return ARect;
  // w / h >= AWidth / AHeight, compared without division.
  if (std::int64_t(w) * AHeight >= std::int64_t(h) * AWidth)
    return Bounds(ARect.left, ARect.top, static_cast<LONG>(std::int64_t(h) * AWidth / AHeight), h);
  return Bounds(ARect.left, ARect.top, w, static_cast<LONG>(std::int64_t(w) * AHeight / AWidth));
}

// Centring is worked out after the stretch, on the rectangle that resulted: a 100x100 result in a
// 200x100 client moves right by (200-100)/2 = 50. A picture larger than the client gets a negative
// shift and overhangs on both sides. The scroll offset counts only if the picture is neither
// centred nor stretched.
TRect CalculatePictureRect(const TRect& AClient, int AWidth, int AHeight, bool ACenter, bool AStretch,
                           const TPoint& AScrollOffset) {
  TRect r = AStretch ? CalculateProportionalRect(AClient, AWidth, AHeight)
                     : Bounds(AClient.left, AClient.top, AWidth, AHeight);
  int dx = 0, dy = 0;
  if (ACenter) {
    dx = ((AClient.right - AClient.left) - (r.right - r.left)) / 2;
    dy = ((AClient.bottom - AClient.top) - (r.bottom - r.top)) / 2;
  } else if (!AStretch) {
    dx = -AScrollOffset.x;
    dy = -AScrollOffset.y;
  }
  return Rect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

// Bitmaps and JPEG images both need a bitmap on the clipboard, because PasteImageFromClipboard
// builds a JPEG image from one. Icons can't be pasted, and any other class asks for the general
// picture format.
bool CanPasteImageFromClipboard(TGraphicClass AGraphicClass) {
  const TClass c = AGraphicClass.ClassInfo();
  if (c == TBitmap::StaticClass() || c == TJPEGImage::StaticClass()) return Clipboard()->HasFormat(CF_BITMAP);
  if (c == TIcon::StaticClass()) return false;
  if (c == TMetafile::StaticClass()) return Clipboard()->HasFormat(CF_METAFILEPICT);
  return Clipboard()->HasFormat(CF_PICTURE);
}

namespace {

// The clipboard's drawing of its picture, as a bitmap.
std::unique_ptr<TBitmap> ClipboardBitmap() {
  TPicture pasted;
  Clipboard()->AssignTo(&pasted);
  auto bitmap = std::make_unique<TBitmap>();
  // A bitmap is copied directly; any other graphic, such as a metafile, is drawn onto a bitmap of
  // its own size. With no graphic at all the returned bitmap stays empty, but it is never null.
  if (auto* b = dynamic_cast<TBitmap*>(pasted.Graphic())) {
    bitmap->Assign(b);
  } else if (pasted.Graphic()) {
    bitmap->SetSize(pasted.Width(), pasted.Height());
    pasted.Graphic()->Draw(bitmap->Canvas(), Rect(0, 0, pasted.Width(), pasted.Height()));
  }
  return bitmap;
}

}  // namespace

// Without a bitmap on the clipboard the picture takes whatever the clipboard assigns, and
// APasteClass plays no part. With one, only TJPEGImage leads to a conversion; every other class
// receives the bitmap itself.
void PasteImageFromClipboard(TPicture* APicture, TGraphicClass APasteClass) {
  if (!Clipboard()->HasFormat(CF_BITMAP)) {
    Clipboard()->AssignTo(APicture);
    return;
  }
  std::unique_ptr<TBitmap> bitmap = ClipboardBitmap();
  if (APasteClass.ClassInfo() == TJPEGImage::StaticClass()) {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(bitmap.get());
    // Has the JPEG data made from the assigned bitmap now, before the picture takes the image
    // over.
    jpeg->JPEGNeeded();
    APicture->AdoptGraphic(std::move(jpeg));
    return;
  }
  APicture->AdoptGraphic(std::move(bitmap));
}

TClass TkcCustomImageProperties::GetContainerClass() { return TkcImage::StaticClass(); }

TkcCustomEditViewData* TkcCustomImageProperties::CreateViewData(TkcCustomEditStyle* AStyle, bool AIsInplace,
                                                                bool APreviewMode) {
  auto* data = new TkcImageViewData(this, AStyle, AIsInplace);
  data->PreviewMode = APreviewMode;
  return data;
}

// ---- View data and view info ---------------------------------------------------------------

TkcImageViewInfo::~TkcImageViewInfo() {
  if (OwnsPicture) delete Picture;
}

// The one-pixel inset for the focus frame has to match the one in DrawBackground, or the picture
// would be placed against a different area than the one it is clipped to.
TRect TkcImageViewInfo::PictureRect() const {
  if (IsPictureBlank(Picture)) return TRect{};
  TRect client = ClientRect;
  if (ShowFocusFrame) InflateRect(&client, -1, -1);
  return CalculatePictureRect(client, Picture->Width(), Picture->Height(), Center, Stretch, ScrollOffset);
}

void TkcImageViewInfo::DrawBackground(TkcCanvas* ACanvas) {
  TkcCustomEditViewInfo::DrawBackground(ACanvas);
  TRect client = ClientRect;
  if (IsPictureBlank(Picture)) {
    if (!Caption.empty()) {
      ACanvas->SetFont(Font);
      ACanvas->Font()->SetColor(TextColor);
      // The clear brush keeps the text from painting a box over the background; the solid style is
      // put back for whatever is drawn next.
      ACanvas->Brush()->SetStyle(bsClear);
      ACanvas->DrawText(Caption, client, kctfHCenter | kctfVCenter | kctfSingleLine);
      ACanvas->Brush()->SetStyle(bsSolid);
    }
    if (ShowFocusFrame) ACanvas->FrameRect(client, clWindowFrame);
    return;
  }
  if (ShowFocusFrame) {
    ACanvas->FrameRect(client, clWindowFrame);
    InflateRect(&client, -1, -1);
  }
  const TRect picture = PictureRect();
  // An unstretched or scrolled picture can reach past the client area, so drawing is clipped to
  // it. Saving and restoring the device context removes that clip again for later painting.
  const int saved = SaveDC(ACanvas->Handle());
  ACanvas->IntersectClipRect(client);
  Picture->Graphic()->Draw(ACanvas->Canvas(), picture);
  RestoreDC(ACanvas->Handle(), saved);
}

void TkcImageViewData::Calculate(TkcCanvas* ACanvas, const TRect& ABounds, POINT P, TShiftState AShift,
                                 TkcCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  TkcCustomEditViewData::Calculate(ACanvas, ABounds, P, AShift, AViewInfo, AIsMouseEvent);
  auto* info = static_cast<TkcImageViewInfo*>(AViewInfo);
  TkcCustomImageProperties* p = ImageProperties();
  auto* image = Edit ? dynamic_cast<TkcCustomImage*>(Edit->GetEditObject()) : nullptr;
  // The editor's picture is only lent to the view info, which must not delete it. This runs before
  // the empty-bounds exit, so the picture is set even when there is no area to lay out.
  if (image && !info->OwnsPicture) info->Picture = image->Picture();
  if (IsRectEmpty(&ABounds)) return;
  info->Caption = p->Caption();
  info->Center = p->Center();
  info->Stretch = p->Stretch();
  info->ShowFocusFrame = p->ShowFocusRect() && Focused && !IsInplace;
  // The offset is passed on only in the one mode that scrolls; otherwise it is zero.
  info->ScrollOffset = image && !info->Center && !info->Stretch ? image->ScrollOffset() : TPoint{};
}

// Gives the view info a picture of its own on the first call and reuses it for later values.
// Setting OwnsPicture also stops Calculate from replacing the pointer with the editor's picture,
// which would lose the owned object.
void TkcImageViewData::FillViewInfoValue(TkcCanvas*, const Variant& AEditValue, TkcCustomEditViewInfo* AViewInfo) {
  auto* info = static_cast<TkcImageViewInfo*>(AViewInfo);
  if (!info->OwnsPicture) {
    info->Picture = new TPicture;
    info->OwnsPicture = true;
  }
  if (VarType(AEditValue) == varString && !VarToStr(AEditValue).empty())
    LoadPicture(info->Picture, ImageProperties()->GetGraphicClass(nullptr, -1), AEditValue);
  else
    info->Picture->AdoptGraphic(nullptr);
  // Loading installs a new graphic each time, so the transparency has to be applied after it.
  // gtDefault leaves the graphic's own setting alone.
  TkcImageTransparency t = ImageProperties()->GraphicTransparency();
  if (t != gtDefault && !IsPictureBlank(info->Picture))
    info->Picture->Graphic()->SetTransparent(t == gtTransparent);
}

// There are three cases: a standalone editor reports its picture's natural size, an in-place
// editor its current size less the borders, and a cell without an editor measures the value, or
// the caption if the value isn't a byte string.
TSize TkcImageViewData::GetContentSize(TkcCanvas* ACanvas, const Variant& AEditValue,
                                       const TkcEditSizeProperties& ASize) {
  TkcCustomImageProperties* p = ImageProperties();
  auto* image = Edit ? dynamic_cast<TkcCustomImage*>(Edit->GetEditObject()) : nullptr;
  if (!IsInplace) return image ? TSize{image->Picture()->Width(), image->Picture()->Height()} : TSize{0, 0};
  if (image) {
    const TRect border = GetBorderExtent();
    return TSize{image->Width() - border.left - border.right, image->Height() - border.top - border.bottom};
  }
  TSize size{0, p->DefaultContentHeight()};
  if (VarType(AEditValue) == varString) {
    TPicture picture;
    LoadPicture(&picture, p->GetGraphicClass(nullptr, -1), AEditValue);
    const int w = picture.Width(), h = picture.Height();
    size = TSize{w, h};
    // A stretched picture follows the given width, or failing that the given height, in
    // proportion: a 200x100 picture in a width of 50 gives MulDiv(50, 100, 200) = 25 for the
    // height.
    if (p->Stretch()) {
      if (ASize.Width > 0 && w > 0)
        size = TSize{ASize.Width, MulDiv(ASize.Width, h, w)};
      else if (ASize.Height > 0 && h > 0)
        size = TSize{MulDiv(ASize.Height, w, h), ASize.Height};
    }
  } else if (!p->Caption().empty() && ACanvas) {
    ACanvas->SetFont(Style->GetVisibleFont());
    size = ACanvas->TextExtent(p->Caption());
  }
  return size;
}

// ---- Image editor --------------------------------------------------------------------------

TkcCustomImage::~TkcCustomImage() {
  // The picture is destroyed after this body has run, so its handler is detached first to keep a
  // late change from calling into an editor being torn down.
  if (fPicture) fPicture->OnChange = nullptr;
}

void TkcCustomImage::Initialize() {
  // The picture and its handler are set up before the inherited Initialize, so that code called
  // from there already finds them.
  fPicture = std::make_unique<TPicture>();
  fPicture->OnChange = TNotifyEvent(this, &TkcCustomImage::PictureChanged);
  TkcCustomEdit::Initialize();
  SetAutoSize(false);
  SetBounds(Left(), Top(), 140, 100);
}

template <class F>
void TkcCustomImage::AsUser(F&& f) {
  const bool was = fUserChange;
  fUserChange = true;
  try {
    f();
  } catch (...) {
    fUserChange = was;
    throw;
  }
  fUserChange = was;
}

// The value is encoded anew from the current picture on each call, not read from the stored value.
// A blank picture is Null, not an empty string.
Variant TkcCustomImage::GetEditValue() {
  if (IsPictureBlank(fPicture.get())) return Null();
  return Variant(SavePicture(fPicture.get()));
}

// Reads the stored value through the inherited getter, since this class's own GetEditValue would
// return the bytes of the old picture. With fLoading set, PictureChanged refreshes the view but
// neither stores a value nor reports a change.
void TkcCustomImage::SynchronizeDisplayValue() {
  const bool was = fLoading;
  fLoading = true;
  try {
    const Variant value = TkcCustomEdit::GetEditValue();
    if (VarType(value) == varString)
      LoadPicture(fPicture.get(), GetGraphicClass(false), value);
    else
      fPicture->AdoptGraphic(nullptr);
  } catch (...) {
    fLoading = was;
    throw;
  }
  fLoading = was;
  SetModified(false);
}

void TkcCustomImage::PictureChanged(TObject*) {
  LockChangeEvents(true);
  try {
    TkcImageTransparency t = ActiveProperties()->GraphicTransparency();
    if (t != gtDefault && !IsPictureBlank(fPicture.get())) {
      // Changing the transparency may itself raise OnChange, so the handler is taken off
      // meanwhile; otherwise this method would call itself again.
      TNotifyEvent saved = fPicture->OnChange;
      fPicture->OnChange = nullptr;
      fPicture->Graphic()->SetTransparent(t == gtTransparent);
      fPicture->OnChange = saved;
    }
    // An offset kept from the former picture could lie beyond the new one's end, so scrolling
    // starts over at the top left.
    fScrollOffset = TPoint{};
    if (!fLoading) {
      // The stored value follows the picture, so a reset after Escape has what to go back to.
      SetStoredEditValue(GetEditValue());
      if (fUserChange) SetModifiedAfterEnter(true);
      DoChange();
    }
  } catch (...) {
    LockChangeEvents(false);
    throw;
  }
  LockChangeEvents(false);
  // The layout is recalculated before the scroll bars, as their page sizes come from the client
  // rectangle in the view info.
  CalculateViewInfo(TPoint{-1, -1}, false);
  UpdateScrollBars();
}

bool TkcCustomImage::IsPictureScrollable() {
  TkcCustomImageProperties* p = ActiveProperties();
  return !IsInplace() && !p->Center() && !p->Stretch() && !IsPictureBlank(fPicture.get());
}

void TkcCustomImage::InitScrollBarsParameters() {
  const TRect client = EditViewInfo() ? EditViewInfo()->ClientRect : TRect{};
  const bool scrollable = IsPictureScrollable() && !IsRectEmpty(&client);
  // When the picture can't be scrolled both extents are 0. Otherwise the range ends at the extent
  // less one: a 300-pixel width runs from 0 to 299.
  const int pw = scrollable ? fPicture->Width() : 0, ph = scrollable ? fPicture->Height() : 0;
  SetScrollBarInfo(sbHorizontal, 0, pw - 1, 8, client.right - client.left, fScrollOffset.x, scrollable, true);
  SetScrollBarInfo(sbVertical, 0, ph - 1, 8, client.bottom - client.top, fScrollOffset.y, scrollable, true);
}

// The offset is a reference into fScrollOffset, so the clamped result is stored directly. With an
// extent of 300 and a page of 100 the last position is 200, so a line down from 196 stops there
// instead of at 204. If the page exceeds the extent, the outer max makes it 0. APosition returns
// the clamped position to the caller.
void TkcCustomImage::Scroll(TScrollBarKind AKind, TScrollCode ACode, int& APosition) {
  if (!IsPictureScrollable()) return;
  const TRect client = EditViewInfo()->ClientRect;
  const bool horizontal = AKind == sbHorizontal;
  const int extent = horizontal ? fPicture->Width() : fPicture->Height();
  const int page = horizontal ? client.right - client.left : client.bottom - client.top;
  int& offset = horizontal ? fScrollOffset.x : fScrollOffset.y;
  int position = offset;
  switch (ACode) {
    case scLineUp: position -= 8; break;
    case scLineDown: position += 8; break;
    case scPageUp: position -= page; break;
    case scPageDown: position += page; break;
    case scTop: position = 0; break;
    case scBottom: position = extent; break;
    default: position = APosition; break;
  }
  // Never beyond the picture's end, never before its start.
  offset = std::max(0, std::min(position, extent - page));
  APosition = offset;
  ApplyScrollOffsets();
}

void TkcCustomImage::ApplyScrollOffsets() {
  CalculateViewInfo(TPoint{-1, -1}, false);
  UpdateScrollBars();
}

void TkcCustomImage::PropertiesChanged(TObject* Sender) {
  // Runs the change handler so that a new transparency setting reaches the present graphic; the
  // scroll offset is reset with it. The null check covers calls that come before Initialize has
  // made the picture.
  if (fPicture) PictureChanged(fPicture.get());
  TkcCustomEdit::PropertiesChanged(Sender);
}

// In place, the choice is left to the properties and their event, with the editor passed as the
// item. A standalone editor follows the same steps but asks its own event.
TGraphicClass TkcCustomImage::GetGraphicClass(bool APastingFromClipboard) {
  TkcCustomImageProperties* p = ActiveProperties();
  if (IsInplace()) return p->GetGraphicClass(this, -1, APastingFromClipboard);
  TGraphicClass result = p->GraphicClass();
  if (!result && APastingFromClipboard) result = TGraphicClass::Of<TBitmap>();
  if (OnGetGraphicClass) OnGetGraphicClass(this, APastingFromClipboard, result);
  return result;
}

bool TkcCustomImage::CanPasteFromClipboard() { return CanPasteImageFromClipboard(ActiveProperties()->GraphicClass()); }

void TkcCustomImage::CopyToClipboard() {
  if (fPicture->Graphic()) Clipboard()->Assign(fPicture.get());
}

// The copy doesn't depend on CanModify; ClearPicture makes that check itself, so without
// permission to modify the picture is copied and stays.
void TkcCustomImage::CutToClipboard() {
  CopyToClipboard();
  ClearPicture();
}

void TkcCustomImage::PasteFromClipboard() {
  // DoEditing comes last, so an edit isn't begun when there is nothing that could be pasted.
  if (!CanModify() || !CanPasteFromClipboard() || !DoEditing()) return;
  AsUser([this] { PasteImageFromClipboard(fPicture.get(), GetGraphicClass(true)); });
}

void TkcCustomImage::ClearPicture() {
  if (!CanModify() || !DoEditing()) return;
  AsUser([this] { fPicture->AdoptGraphic(nullptr); });
}

// Handlers on the editor's own properties and on the repository item's properties both run, in
// that order, if both are set.
void TkcCustomImage::DoCustomClick() {
  if (Properties() && static_cast<TkcCustomImageProperties*>(Properties())->OnCustomClick)
    static_cast<TkcCustomImageProperties*>(Properties())->OnCustomClick(this);
  if (RepositoryItem()) {
    auto* p = static_cast<TkcCustomImageProperties*>(RepositoryItem()->Properties());
    if (p->OnCustomClick) p->OnCustomClick(this);
  }
}

bool TkcCustomImage::ExecuteDialog(TOpenDialog& ADialog) {
  // The editor counts as focused while its dialog is open, so it keeps its focused look.
  fDialogOpen = true;
  try {
    const bool confirmed = ADialog.Execute();
    fDialogOpen = false;
    return confirmed;
  } catch (...) {
    fDialogOpen = false;
    throw;
  }
}

// DoEditing is asked only after the dialog was confirmed, so cancelling doesn't begin an edit.
// OnClosePopup reports crEnter or crCancel accordingly, but isn't reached if reading the file
// raises.
void TkcCustomImage::LoadFromFile() {
  if (!CanModify()) return;
  TkcCustomImageProperties* p = ActiveProperties();
  TOpenDialog dialog(nullptr);
  dialog.Filter = !p->CustomFilter().empty() ? p->CustomFilter() : GraphicFilter(p->GraphicClass());
  const bool loaded = ExecuteDialog(dialog) && DoEditing();
  if (loaded) {
    // A file that is no picture leaves the picture as it was and says why.
    TPicture picture;
    picture.LoadFromFile(dialog.FileName);
    AsUser([&] { fPicture->Assign(&picture); });
  }
  if (p->OnClosePopup) p->OnClosePopup(this, loaded ? crEnter : crCancel);
}

void TkcCustomImage::SaveToFile() {
  if (!fPicture->Graphic()) return;
  TkcCustomImageProperties* p = ActiveProperties();
  TSaveDialog dialog(Application);
  // The filter and default extension follow the class of the graphic actually held, which may
  // differ from the configured GraphicClass.
  const TGraphicClass cls(fPicture->Graphic()->ClassType());
  dialog.Filter = !p->CustomFilter().empty() ? p->CustomFilter() : GraphicFilter(cls);
  dialog.DefaultExt = GraphicExtension(cls);
  if (ExecuteDialog(dialog)) fPicture->SaveToFile(dialog.FileName);
}

void TkcCustomImage::KeyDown(WORD& Key, TShiftState Shift) {
  TkcCustomEdit::KeyDown(Key, Shift);
  // A key of 0 means the inherited handler has already used it up.
  if (Key == 0) return;
  AsUser([&] {
    if (Key == VK_INSERT && Shift.Contains(ssShift)) {
      PasteFromClipboard();
      Key = 0;
    } else if (Key == VK_INSERT && Shift.Contains(ssCtrl)) {
      CopyToClipboard();
      Key = 0;
    } else if (Key == VK_DELETE && Shift.Contains(ssShift)) {
      CutToClipboard();
      Key = 0;
    }
  });
}

// Control characters 3, 22 and 24 are what Ctrl+C, Ctrl+V and Ctrl+X deliver. For other characters
// the return leaves only the lambda, so Key is kept; handled ones are set to 0.
void TkcCustomImage::KeyPress(char32_t& Key) {
  TkcCustomEdit::KeyPress(Key);
  AsUser([&] {
    switch (Key) {
      case 3: CopyToClipboard(); break;
      case 22: PasteFromClipboard(); break;
      case 24: CutToClipboard(); break;
      default: return;
    }
    Key = 0;
  });
}

// Builds the menu on the first call and then only refreshes its state. The index 0 to 8 ties
// together the captions, the switch in the click handler and the visible and enabled arrays, so an
// added or moved item must change in all of them. Entries 4 and 7 are separators and have no case.
TPopupMenu* TkcCustomImage::UpdateContextMenu() {
  static const char* const captions[] = {"Cu&t", "&Copy", "&Paste", "&Delete", "-", "&Load...", "Save &As...", "-", ""};
  if (!fMenu) {
    fMenu = new TPopupMenu(this);
    for (int i = 0; i < 9; ++i) {
      auto* item = new TMenuItem(fMenu);
      item->SetCaption(captions[i]);
      item->OnClick = [this, i](TObject*) {
        AsUser([this, i] {
          switch (i) {
            case 0: CutToClipboard(); break;
            case 1: CopyToClipboard(); break;
            case 2: PasteFromClipboard(); break;
            case 3: ClearPicture(); break;
            case 5: LoadFromFile(); break;
            case 6: SaveToFile(); break;
            case 8: DoCustomClick(); break;
            default: break;
          }
        });
      };
      fMenu->Items()->Add(item);
    }
  }
  TkcCustomImageProperties* p = ActiveProperties();
  const TkcPopupMenuItems shown = p->PopupMenuLayout()->MenuItems;
  const bool editable = CanModify();
  const bool empty = IsPictureBlank(fPicture.get());
  const bool icon = p->GraphicClass().ClassInfo() == TIcon::StaticClass();
  TMenuItem* items = fMenu->Items();
  // The separator at 4 shows if Load or Save does, and the one at 7 goes with the custom item.
  const bool visible[] = {shown.Contains(pmiCut),   shown.Contains(pmiCopy), shown.Contains(pmiPaste),
                          shown.Contains(pmiDelete), shown.Contains(pmiLoad) || shown.Contains(pmiSave),
                          shown.Contains(pmiLoad),  shown.Contains(pmiSave), shown.Contains(pmiCustom),
                          shown.Contains(pmiCustom)};
  const bool enabled[] = {editable && !empty && !icon, !empty && !icon, editable && CanPasteFromClipboard(),
                          editable && !empty,          true,            editable,
                          !empty,                      true,            true};
  for (int i = 0; i < 9; ++i) {
    TMenuItem* item = items->Items(i);
    item->SetVisible(visible[i]);
    item->SetEnabled(enabled[i]);
    // Captions are translated from the originals on each call, so a language change shows the next
    // time the menu opens. Item 8 takes its caption from the layout instead.
    if (i < 8) item->SetCaption(LocalizeText(captions[i]));
  }
  items->Items(8)->SetCaption(p->PopupMenuLayout()->CustomMenuItemCaption);
  return fMenu;
}

void TkcCustomImage::DoContextPopup(TPoint MousePos, bool& Handled) {
  // A menu assigned to the editor takes precedence, and a layout without items switches the
  // built-in menu off; both go to the inherited handling.
  if (PopupMenu() || ActiveProperties()->PopupMenuLayout()->MenuItems.Empty())
    return TkcCustomEdit::DoContextPopup(MousePos, Handled);
  Handled = true;
  // A position of (-1, -1) means the menu was requested by keyboard, so it opens near the editor's
  // top left corner.
  if (MousePos.x == -1 && MousePos.y == -1) MousePos = TPoint{10, 10};
  const TPoint screen = ClientToScreen(MousePos);
  UpdateContextMenu()->Popup(screen.x, screen.y);
}
