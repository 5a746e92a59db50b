/*
 * Gives edit controls their common behaviour, stand-alone or in place: holding a value, tracking
 * user changes, validating, posting, and handling buttons, keys and size. A user's change must
 * pass DoEditing and marks the edit modified; leaving the edit or pressing Enter validates the
 * display text and posts the value to the data binding or, in place, to OnPostEditValue. Settings
 * are read through GetEffectiveProperties, where a repository item's properties take the place of
 * the edit's own. The flags fUserChange, fModifiedAfterEnter and fValidated tie these paths
 * together, so the order in which they are set matters. TkcInplaceEditList keeps in-place editors
 * for reuse, keyed by properties object.
 */
#include "editors/kcEditControl.h"

#include "controls/kcGraphics.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Forms.h"

TkcCustomEdit::TkcCustomEdit(TComponent* AOwner, bool AIsInplace)
    : TkcCustomEdit(AOwner, AIsInplace, TDeferCreation{}) {
  // Runs after the delegated constructor has set up the listener and the null value. A base
  // constructor cannot reach a derived class's overrides, so a derived class can use the deferring
  // overload and call Initialize from its own constructor.
  Initialize();
}

TkcCustomEdit::TkcCustomEdit(TComponent* AOwner, bool AIsInplace, TDeferCreation)
    : TkcContainer(AOwner, TkcContainer::TDeferCreation{}), fIsInplace(AIsInplace) {
  fListener.Edit = this;
  fEditValue = Null();
}

TkcCustomEdit::~TkcCustomEdit() {
  fDblClickTimer.reset();
  // The item holds a pointer to the member fListener, so it has to let go before this object's
  // memory does.
  if (fRepositoryItem) fRepositoryItem->RemoveListener(&fListener);
  if (fProperties) {
    // Cleared first, so that nothing raised while the properties are taken apart calls back into a
    // half-destroyed edit.
    fProperties->OnPropertiesChanged = nullptr;
    if (!fIsInplace) fProperties->SetDefaultValuesProvider(nullptr);
  }
  // The binding owns the provider: no properties object may keep it.
  fDataBinding.reset();
  fProperties.reset();
}

// ---- Data binding and edit data --------------------------------------------------------------

TkcEditDataBinding::~TkcEditDataBinding() = default;

TPersistent* TkcEditDataBinding::GetOwner() { return fEdit; }

TkcCustomEditDefaultValuesProvider* TkcEditDataBinding::DefaultValuesProvider() {
  // Created on first request and kept, so later callers get the same provider for as long as the
  // binding lives.
  if (!fProvider)
    fProvider.reset(TClassOf<TkcCustomEditDefaultValuesProvider>(GetDefaultValuesProviderClass()).Create());
  return fProvider.get();
}

void TkcEditDataBinding::DefaultValuesChanged() {
  TkcCustomEditProperties* p = fEdit->GetEffectiveProperties();
  // The edit's own properties reach PropertiesChanged through the OnPropertiesChanged handler set
  // in Initialize, so Changed() is enough for them.
  if (!fEdit->RepositoryItem()) return p->Changed();
  // Shared properties only record the change; this edit refreshes itself.
  p->BeginUpdate();
  try {
    p->Changed();
  } catch (...) {
    // The update bracket is closed on failure too; otherwise the shared properties would stay in
    // their updating state for the other edits using them.
    p->EndUpdate(false);
    throw;
  }
  p->EndUpdate(false);
  fEdit->PropertiesChanged(p);
}

Variant TkcEditDataBinding::GetDisplayValue() { return fEdit->GetDisplayValueForValidation(); }
bool TkcEditDataBinding::GetModified() { return fEdit->ModifiedAfterEnter(); }
// In this base binding the stored value is the edit's current one. Reset asks for it when the
// provider is field based.
Variant TkcEditDataBinding::GetStoredValue() { return fEdit->EditValue(); }
void TkcEditDataBinding::Reset() { fEdit->Reset(); }
void TkcEditDataBinding::ApplyDisplayText(const String& AText) { fEdit->SetInternalDisplayValue(Variant(AText)); }
// Bounds are left unchecked while the user has a pending change, because a half-typed number may
// be out of range until it is complete.
bool TkcEditDataBinding::CanCheckValueBounds() { return fEdit->IsDesigning() || !fEdit->ModifiedAfterEnter(); }
void TkcEditDataBinding::UpdateDisplayValue() { fEdit->SynchronizeDisplayValue(); }

TkcCustomEditData::TkcCustomEditData(TkcCustomEdit* AEdit)
    : Edit(AEdit), fFreeNotificator(std::make_unique<TkcFreeNotificator>(nullptr)) {
  // The data may outlive its edit. When the edit is freed, Edit becomes null, which Clear and the
  // destructor test before touching it.
  fFreeNotificator->OnFreeNotification = [this](TComponent* AComponent) {
    if (AComponent == Edit) Edit = nullptr;
  };
  if (AEdit) fFreeNotificator->AddSender(AEdit);
  Clear();
}

TkcCustomEditData::~TkcCustomEditData() {
  if (Edit) fFreeNotificator->RemoveSender(Edit);
}

void TkcCustomEditData::Clear() {
  Cleared = true;
  // Data the edit is not using yet just stays marked as Cleared, and Activate initialises it on
  // adoption. Data in use is initialised at once, so the flag drops again.
  if (Edit && Edit->EditData() == this) {
    Edit->InitializeEditData();
    Cleared = false;
  }
}

void TkcCustomEdit::Initialize() {
  // The guard makes a second call harmless, which matters because both a constructor and a
  // deriving class may call this.
  if (fInitialized) return;
  fInitialized = true;
  // The properties come first because later steps, the provider hookup among them, work on them.
  // The data binding likewise has to exist before its provider is handed over.
  fProperties.reset(GetPropertiesClass().Create(this));
  CreateContainerObjects();
  SetTabStop(true);
  fDataBinding.reset(GetDataBindingClass().Create(this));
  fAutoSize = !fIsInplace;
  fDblClickTimer = std::make_unique<TkcTimer>(nullptr);
  fDblClickTimer->SetEnabled(false);
  fDblClickTimer->SetInterval(GetDblClickInterval());
  fDblClickTimer->SetOnTimer(TNotifyEvent(this, &TkcCustomEdit::DblClickTimerTimer));
  if (!fIsInplace) fProperties->SetDefaultValuesProvider(fDataBinding->GetIDefaultValuesProvider());
  // A kind without an inner edit returns null here, and the control then works on its own window;
  // later code tests fInnerEdit for that reason.
  if (TWinControl* inner = CreateInnerEdit()) {
    fInnerEdit = inner;
    inner->SetParent(this);
    inner->SetParentShowHint(false);
    SetInnerControl(inner);
  }
  // Attached last, so property changes made during set-up do not call PropertiesChanged on a
  // partly built edit.
  fProperties->OnPropertiesChanged = TNotifyEvent(this, &TkcCustomEdit::PropertiesChanged);
}

bool TkcCustomEdit::GetInterface(const TGUID& IID, void** Obj) {
  return GetInterfaceOf<IkcEditHost>(this, IID, Obj) || inherited::GetInterface(IID, Obj);
}

TkcContainerViewInfoClass TkcCustomEdit::GetViewInfoClass() {
  // The kind's view data knows its view info class.
  std::unique_ptr<TkcCustomEditViewData> data(GetEffectiveProperties()->CreateViewData(nullptr, fIsInplace));
  // Both objects are temporary and serve just to learn the class. No style is needed for that,
  // hence the null passed to CreateViewData.
  std::unique_ptr<TkcCustomEditViewInfo> info(data->CreateViewInfo());
  return TkcContainerViewInfoClass(info->ClassType());
}

void TkcCustomEdit::CalculateViewInfo(const TPoint& P, bool AHotAllowed) {
  if (!fProperties || !ViewInfo()) return inherited::CalculateViewInfo(P, AHotAllowed);
  // A button stays held only while this edit has the capture.
  if (!MouseCapture()) fCapturedButton = -1;
  // The view data is a throwaway calculator: it is filled with the edit's present state and writes
  // its result into the lasting EditViewInfo(). Button, shift and event kind come from the fCalc
  // fields, since this method has no parameters for them.
  std::unique_ptr<TkcCustomEditViewData> data(GetEffectiveProperties()->CreateViewData(EditStyle(), fIsInplace));
  data->Edit = this;
  data->Enabled = Enabled();
  data->Focused = Focused();
  data->Button = fCalcButton;
  TkcScreenCanvas canvas;
  data->Calculate(&canvas, TRect{0, 0, Width(), Height()}, P, fCalcShift, EditViewInfo(), fCalcMouseEvent);
  // The frame and buttons lie around the inner edit; they show the new state.
  if (HandleAllocated()) ::InvalidateRect(Handle(), nullptr, FALSE);
}

bool TkcCustomEdit::UpdateContainerState(const TPoint& P, int AButton, TShiftState AShift, bool AIsMouseEvent) {
  if (!fProperties || !ViewInfo()) return inherited::UpdateContainerState(P, AButton, AShift, AIsMouseEvent);
  TkcCustomEditViewInfo* info = EditViewInfo();
  // Remembered before the recalculation overwrites them, so that ProcessViewInfoChanges can
  // compare old and new.
  const int prevPressed = info->PressedButton, prevHot = info->HotButton;
  // Parked in fields for CalculateViewInfo to read. They are reset afterwards, on failure as well,
  // so a later calculation is not taken for part of this mouse event.
  fCalcShift = AShift;
  fCalcButton = AButton;
  fCalcMouseEvent = AIsMouseEvent;
  // Handlers run from here may free the edit. The link is asked before members are touched again.
  TkcObjectLinkScope link(this);
  bool result = false;
  try {
    result = inherited::UpdateContainerState(P, AButton, AShift, AIsMouseEvent);
  } catch (...) {
    if (link.Alive()) fCalcShift = TShiftState(), fCalcButton = 0, fCalcMouseEvent = false;
    throw;
  }
  if (!link.Alive()) return result;
  fCalcShift = TShiftState();
  fCalcButton = 0;
  fCalcMouseEvent = false;
  // Changes of state that come from something other than the mouse raise no button events.
  if (AIsMouseEvent) ProcessViewInfoChanges(prevPressed, prevHot);
  return result;
}

void TkcCustomEdit::ProcessViewInfoChanges(int APrevPressed, int APrevHot) {
  TkcCustomEditViewInfo* info = EditViewInfo();
  const int pressed = info->PressedButton, hot = info->HotButton;
  // Worked cases, with -1 for no button: pressed 1 to -1 while hot is 1 gives button up and then
  // click for 1; with hot -1 it gives button up alone; pressed -1 to 2 gives button down for 2. A
  // change straight from 1 to 2 raises the up for 1 but no down for 2.
  if (pressed == APrevPressed && hot == APrevHot) return;
  TkcObjectLinkScope link(this);
  if (APrevPressed != -1 && pressed != APrevPressed) {
    DoButtonUp(APrevPressed);
    // Released over the button: that is its click.
    if (link.Alive() && hot == APrevPressed) DoButtonClick(APrevPressed);
  }
  if (link.Alive() && pressed != -1 && APrevPressed == -1) DoButtonDown(pressed);
}

int TkcCustomEdit::GetButtonIndexAt(const TPoint& P) {
  TkcCustomEditViewInfo* info = fProperties ? EditViewInfo() : nullptr;
  // Without view info the answer is -1, the same as for a point beside the buttons. The index
  // returned is a position in ButtonsInfo.
  return info ? info->ButtonAt(POINT{P.x, P.y}) : -1;
}

void TkcCustomEdit::DoButtonClick(int AButtonVisibleIndex) {
  TkcCustomEditViewInfo* info = EditViewInfo();
  if (AButtonVisibleIndex < 0 || AButtonVisibleIndex >= static_cast<int>(info->ButtonsInfo.size())) return;
  // The parameter is a position in ButtonsInfo, while handlers receive the button's own Index, and
  // the two can differ. It is copied out before the first handler runs, because a handler may
  // change the buttons.
  const int index = info->ButtonsInfo[static_cast<std::size_t>(AButtonVisibleIndex)]->Index;
  TkcObjectLinkScope link(this);
  if (fProperties->OnButtonClick) fProperties->OnButtonClick(this, index);
  if (!link.Alive()) return;
  // The edit's own handler runs first, then the shared item's. The item is looked up after the
  // first handler, so a change made there is respected.
  TkcCustomEditProperties* item = GetRepositoryItemProperties();
  if (item && item->OnButtonClick) item->OnButtonClick(this, index);
}

void TkcCustomEdit::DoClick() {
  TkcCustomEditViewInfo* info = EditViewInfo();
  // The first default button wins. With no default button nothing happens, so key handling checks
  // HasDefaultButton beforehand.
  for (std::size_t i = 0; i < info->ButtonsInfo.size(); ++i)
    if (info->ButtonsInfo[i]->Data.Default) return DoButtonClick(static_cast<int>(i));
}

namespace {

// The hot key of a caption: the character after a single "&" ("&&" shows one "&").
char32_t CaptionAccelerator(const String& ACaption) {
  // The bound i + 1 < size leaves out a lone '&' at the end, which has no character after it, and
  // also copes with an empty caption.
  for (std::size_t i = 0; i + 1 < ACaption.size(); ++i) {
    if (ACaption[i] != '&') continue;
    if (ACaption[i + 1] == '&') {
      // Steps over the second '&' so that it is not taken as a marker. In "A&&B&C" the scan jumps
      // from position 1 to 3, finds the '&' at 4 and returns C.
      ++i;
      continue;
    }
    std::size_t at = i + 1;
    // Decodes a whole UTF-8 character, so a hot key outside ASCII is not cut to its first byte.
    return Utf8Decode(ACaption, at);
  }
  return 0;
}

bool HasDefaultButton(TkcCustomEditProperties* AProperties) {
  TkcEditButtons* buttons = AProperties->Buttons();
  // Asks the properties rather than the view info, so it also works before a view has been
  // calculated. A hidden default button does not count.
  for (int i = 0; i < buttons->Count(); ++i)
    if (buttons->Items(i)->Default() && buttons->Items(i)->Visible()) return true;
  return false;
}

}  // namespace

void TkcCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR: {
      // The first enabled button whose caption has the character as its hot key is clicked.
      const String typed = AnsiUpperCase(Utf8Encode(static_cast<char32_t>(Message.WParam)));
      TkcCustomEditViewInfo* info = fProperties ? EditViewInfo() : nullptr;
      for (std::size_t i = 0; info && i < info->ButtonsInfo.size(); ++i) {
        const TkcEditButtonViewInfo& b = *info->ButtonsInfo[i];
        const char32_t accel = CaptionAccelerator(b.Data.Caption);
        if (b.Data.State == ebsDisabled || !accel || AnsiUpperCase(Utf8Encode(accel)) != typed) continue;
        DoButtonClick(static_cast<int>(i));
        // A nonzero result marks the character as handled. When no button matches, the message
        // goes on to the inherited handling below.
        Message.Result = 1;
        return;
      }
      break;
    }
    case CM_SHOWINGCHANGED:
      // The inherited handler goes first so that Showing() already has its new answer when the
      // size is worked out.
      inherited::Dispatch(Message);
      if (Showing()) AdjustBounds();
      return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_CUT:
    case WM_PASTE: {
      // The previous value is saved rather than assuming false, as the message may arrive inside
      // another user change. While the flag is set, value changes have to pass DoEditing and mark
      // the edit modified.
      const bool user = fUserChange;
      fUserChange = true;
      try {
        if (Message.Msg == WM_PASTE) {
          if (!IsReadOnly()) PasteFromClipboard();
        } else if (IsReadOnly()) {
          // Cutting from a read-only edit still fills the clipboard but removes nothing; pasting
          // into one does nothing.
          CopyToClipboard();
        } else {
          CutToClipboard();
        }
      } catch (...) {
        fUserChange = user;
        throw;
      }
      fUserChange = user;
      return;
    }
    default: break;
  }
  inherited::Dispatch(Message);
}

// ---- Mouse and the double click ------------------------------------------------------------

void TkcCustomEdit::DblClickTimerTimer(TObject*) { fDblClickTimer->SetEnabled(false); }

// The timer is missing until Initialize has run, hence the null test.
bool TkcCustomEdit::IsDblClickTimerEnabled() const { return fDblClickTimer && fDblClickTimer->Enabled(); }

void TkcCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkcObjectLinkScope link(this);
  // The second press of a click that opened the editor is its double click.
  if (Button == mbLeft && fDblClickTimer && fDblClickTimer->Enabled()) {
    // ActivateByMouse arms this timer. It is stopped at once so that a third press does not count
    // as another double click; over a button, the press goes on as an ordinary one.
    fDblClickTimer->SetEnabled(false);
    if (GetButtonIndexAt(TPoint{X, Y}) == -1) {
      DblClick();
      if (!link.Alive()) return;
    }
  }
  inherited::MouseDown(Button, Shift, X, Y);
  // Looked at after the inherited call, which may free the edit, take the capture or recalculate
  // the button states.
  if (!link.Alive() || Button != mbLeft || !MouseCapture()) return;
  const int index = GetButtonIndexAt(TPoint{X, Y});
  // Just a button drawn as pressed is recorded as held; a disabled one is not. CalculateViewInfo
  // drops the record once the mouse capture is gone.
  if (index >= 0 && EditViewInfo()->ButtonsInfo[static_cast<std::size_t>(index)]->Data.State == ebsPressed)
    fCapturedButton = index;
}

void TkcCustomEdit::Click() {
  // SetEditValue raises the click lock while it assigns, so a value change that makes the control
  // report a click does not reach OnClick.
  if (IsDestroying() || fClickLockCount > 0 || ComponentState().Contains(csLoading)) return;
  inherited::Click();
}

void TkcCustomEdit::DblClick() {
  // Without a window there is no client area to convert to, so a point outside the control stands
  // in.
  const TPoint p = HandleAllocated() ? ScreenToClient(Mouse->CursorPos()) : TPoint{-1, -1};
  if (GetButtonIndexAt(p) == -1) return inherited::DblClick();
  // On a button a double click is another press of it.
  TShiftState shift = GetShiftState();
  // The shift state should show the left button as down, because the press below is replayed as a
  // left one.
  shift.Include(ssLeft);
  TkcObjectLinkScope link(this);
  // Pressing and clicking replace the inherited double click. MouseDown cannot come back here
  // through the timer, since the point lies on a button.
  MouseDown(mbLeft, shift, p.x, p.y);
  if (link.Alive()) Click();
}

// ---- Auto size -----------------------------------------------------------------------------

void TkcCustomEdit::GetEditSizeProperties(TkcEditSizeProperties& AProperties) {
  // The default request is for one line at the present width. GetAutoSize sets the width to -1
  // when the width itself is to be computed.
  AProperties = TkcEditSizeProperties{};
  AProperties.MaxLineCount = 1;
  AProperties.Width = Width();
}

bool TkcCustomEdit::GetAutoSize(TSize& ASize) {
  if (!fProperties || !CanAutoSize() || ComponentState().Contains(csLoading) || IsContainerDestroying()) return false;
  const TAlign align = Align();
  // An aligned side belongs to the parent and is not computed. With alTop just the height may be
  // automatic, with alLeft just the width, and with alClient neither, so the method returns false
  // and leaves ASize untouched.
  const bool width = CanAutoWidth() && align != alTop && align != alBottom && align != alClient && align != alCustom;
  const bool height = align != alLeft && align != alRight && align != alClient && align != alCustom;
  if (!width && !height) return false;
  TkcEditSizeProperties sizeProperties;
  GetEditSizeProperties(sizeProperties);
  if (width) sizeProperties.Width = -1;
  std::unique_ptr<TkcCustomEditViewData> data(GetEffectiveProperties()->CreateViewData(EditStyle(), fIsInplace));
  data->Edit = this;
  data->Enabled = Enabled();
  data->Focused = Focused();
  TkcScreenCanvas canvas;
  const TSize size = data->CalculateEditSize(&canvas, fEditValue, sizeProperties);
  // -1 marks a dimension the caller should keep: an alTop edit that needs 21 pixels of height gets
  // {-1, 21}.
  ASize = TSize{width ? size.cx : -1, height ? size.cy : -1};
  return true;
}

void TkcCustomEdit::AdjustBounds() {
  TSize size;
  if (HandleAllocated() && GetAutoSize(size)) {
    const int w = size.cx >= 0 ? size.cx : Width(), h = size.cy >= 0 ? size.cy : Height();
    // Compared first, because setting unchanged bounds would cause needless resizing. The inner
    // edit is placed afterwards in either case, since the frame may have changed while the size
    // did not.
    if (w != Width() || h != Height()) SetBounds(Left(), Top(), w, h);
  }
  AdjustInnerEditPosition();
}

// Calls the inherited version directly; going through the override above would recurse.
void TkcCustomEdit::AdjustInnerEditPosition() { inherited::AdjustBounds(); }

bool TkcCustomEdit::CanResize(int& NewWidth, int& NewHeight) {
  TSize size;
  if (GetAutoSize(size)) {
    // Overrides the requested size in the automatic dimensions, so dragging or assigning another
    // height has no effect while auto size governs it.
    if (size.cx >= 0) NewWidth = size.cx;
    if (size.cy >= 0) NewHeight = size.cy;
  }
  return inherited::CanResize(NewWidth, NewHeight);
}

void TkcCustomEdit::SetAutoSize(bool Value) {
  // An in-place editor keeps the false given in Initialize. For others, switching off leaves the
  // present bounds as they are.
  if (fIsInplace || fAutoSize == Value) return;
  fAutoSize = Value;
  if (Value) AdjustBounds();
}

void TkcCustomEdit::GetVisibleBounds(TRect& R) {
  TkcCustomEditViewInfo* info = fProperties ? EditViewInfo() : nullptr;
  // Without a frame the transparent border stays outside the window.
  if (!info || info->EditBorderStyle == ebsNone) return inherited::GetVisibleBounds(R);
  R = info->Bounds;
  // The shadow takes the last 3 pixels on the right and bottom, so bounds 100 wide give a visible
  // width of 97.
  if (info->Shadow) {
    R.right -= 3;
    R.bottom -= 3;
  }
}

// ---- Properties and repository item ------------------------------------------------------

TkcCustomEditProperties* TkcCustomEdit::GetEffectiveProperties() {
  if (!fRepositoryItem) return fProperties.get();
  // Shared item properties answer with the defaults of this edit's source.
  TkcCustomEditProperties* p = fRepositoryItem->Properties();
  // Shared properties hold one provider at a time, and another edit may have put in its own since
  // the last call. Code that needs this edit's defaults should therefore fetch the properties here
  // again rather than keep an old pointer.
  if (fDataBinding && p->DefaultValuesProvider() != fDataBinding->GetIDefaultValuesProvider())
    p->SetDefaultValuesProvider(fDataBinding->GetIDefaultValuesProvider());
  return p;
}

bool TkcCustomEdit::IsRepositoryItemAcceptable(TkcEditRepositoryItem* AItem) {
  // Null is accepted because it means taking the item away. Otherwise the item's properties must
  // be of this edit's properties class or a descendant, so that kind-specific code can rely on
  // them.
  return !AItem || AItem->GetEditPropertiesClass().InheritsFrom(GetPropertiesClass());
}

void TkcCustomEdit::SetRepositoryItem(TkcEditRepositoryItem* Value) {
  if (fRepositoryItem == Value) return;
  // Refused before anything is touched, so a failed assignment leaves the old item fully
  // connected.
  if (!IsRepositoryItemAcceptable(Value)) throw EkcEditError("The repository item is not acceptable");
  RepositoryItemAssigning();
  if (fRepositoryItem) {
    fRepositoryItem->RemoveListener(&fListener);
    fRepositoryItem->RemoveFreeNotification(this);
  }
  fRepositoryItem = Value;
  if (Value) {
    Value->AddListener(&fListener);
    // Brings an opRemove notification when the item is freed, which Notification turns into
    // ForgetRepositoryItem.
    Value->FreeNotification(this);
    // While an item is in force the edit's own properties are silent: without a handler, changes
    // to them do not refresh the edit.
    fProperties->SetDefaultValuesProvider(nullptr);
    fProperties->OnPropertiesChanged = nullptr;
    if (!ComponentState().Contains(csLoading) && !IsDestroying()) PropertiesChanged(Value->Properties());
  } else if (!ComponentState().Contains(csLoading) && !IsDestroying()) {
    fProperties->OnPropertiesChanged = TNotifyEvent(this, &TkcCustomEdit::PropertiesChanged);
    fProperties->SetDefaultValuesProvider(fDataBinding->GetIDefaultValuesProvider());
    PropertiesChanged(fProperties.get());
  }
}

void TkcCustomEdit::TRepositoryListener::PropertiesChanged(TkcEditRepositoryItem* Sender) {
  // During loading the streamed state is incomplete, and during destruction the edit is partly
  // gone, so changes are ignored in both.
  if (!Edit->ComponentState().Contains(csLoading) && !Edit->IsDestroying())
    Edit->PropertiesChanged(Sender->Properties());
}

void TkcCustomEdit::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == fRepositoryItem) ForgetRepositoryItem();
}

void TkcCustomEdit::ForgetRepositoryItem() {
  if (!fRepositoryItem) return;
  // Cleared before the refresh, so that GetEffectiveProperties returns the edit's own properties
  // again and not the item being destroyed.
  fRepositoryItem = nullptr;
  if (IsDestroying() || !fProperties) return;
  fProperties->OnPropertiesChanged = TNotifyEvent(this, &TkcCustomEdit::PropertiesChanged);
  if (!fIsInplace) fProperties->SetDefaultValuesProvider(fDataBinding->GetIDefaultValuesProvider());
  PropertiesChanged(fProperties.get());
}

void TkcCustomEdit::PropertiesChanged(TObject*) {
  if (IsDestroying()) return;
  // The same value may be written differently under the new properties, so the display is rebuilt
  // before the visual state is brought up to date.
  SynchronizeDisplayValue();
  if (HandleAllocated()) UpdateStateFromCursor(false);
}

// ---- Values and change events -------------------------------------------------------------

bool TkcCustomEdit::GetEditFocused() { return !GetEffectiveProperties()->IsDisplayFocusDependent() || Focused(); }

Variant TkcCustomEdit::GetEditingValue() {
  // Text typed but not yet validated is converted into a temporary value; fEditValue stays as it
  // is until validation succeeds.
  if (Focused() && !fValidated && fModifiedAfterEnter) {
    Variant v;
    DisplayValueToEditValue(GetDisplayValueForValidation(), v, true);
    return v;
  }
  return GetEditValue();
}

void TkcCustomEdit::SetModified(bool Value) {
  fModified = Value;
  // Clearing takes both flags down together. Setting raises fModified alone, which tells of a
  // change but not of one made since entry.
  if (!Value) fModifiedAfterEnter = false;
}

void TkcCustomEdit::SetModifiedAfterEnter(bool Value) {
  fModifiedAfterEnter = Value;
  if (Value) {
    fModified = true;
    // A new change voids the earlier check, so the next ValidateEdit does its work again. Code
    // that wants fValidated to stay true must set it after this call.
    fValidated = false;
  }
}

void TkcCustomEdit::PopModifiedState() {
  // Flags pushed around an OnChange call come back as a pair. An empty stack leaves them alone.
  if (fModifiedStateStack.empty()) return;
  std::tie(fModified, fModifiedAfterEnter) = fModifiedStateStack.back();
  fModifiedStateStack.pop_back();
}

void TkcCustomEdit::SetEditValue(const Variant& Value) {
  // The lock is held while DoEditing runs the OnEditing handler and the data binding's switch to
  // edit mode, so assignments made there are dropped.
  if (fEditValueLockCount > 0) return;
  LockClick(true);
  try {
    // A change from program code goes straight through; one made for the user needs DoEditing's
    // consent.
    if (!fUserChange || DoEditing()) InternalSetEditValue(Value, true);
  } catch (...) {
    LockClick(false);
    throw;
  }
  LockClick(false);
}

void TkcCustomEdit::SetInternalEditValue(const Variant& Value) {
  if (fEditValueLockCount > 0) return;
  if (!fUserChange || DoEditing()) InternalSetEditValue(Value, true);
}

void TkcCustomEdit::InternalSetEditValue(const Variant& Value, bool) {
  if (fUserChange && !DoEditing()) return;
  TkcCustomEditProperties* p = GetEffectiveProperties();
  // Worked out before fEditValue is overwritten. The types are compared as well as the values, so
  // going from the number 1 to the text "1" counts as a change even if the two compare as equal.
  // For kinds without comparable values this stays false, and DoChange raises the value event
  // instead.
  const bool changed =
      p->IsEditValueComparable() && (VarType(Value) != VarType(fEditValue) || !VarSameValue(Value, fEditValue));
  fEditValue = Value;
  SynchronizeDisplayValue();
  // A user's change marks the edit as modified since entry, while an assignment by the program
  // clears both modified flags.
  if (fUserChange)
    SetModifiedAfterEnter(true);
  else
    SetModified(false);
  if (changed) {
    // Raised once the value, display and flags agree, so handlers see a finished state.
    DoEditValueChanged();
    if (!p->HasSeparateChangeEvents()) DoChange();
  }
}

bool TkcCustomEdit::CanModify() {
  TkcCustomEditProperties* p = GetEffectiveProperties();
  if (fIsInplace) return p->CanModify();
  // A ReadOnly set explicitly on the properties outweighs the data source. Left unset, the
  // provider has to allow both changing the value and entering edit mode.
  if (p->AssignedValues()->ReadOnly()) return !p->ReadOnly();
  IkcEditDefaultValuesProvider* provider = fDataBinding->GetIDefaultValuesProvider();
  return provider->CanModifyValue() && provider->CanEnterEditMode();
}

bool TkcCustomEdit::IsReadOnly() {
  // An edit bound to a source that is not active is read-only whatever its properties say.
  return GetEffectiveProperties()->ReadOnly() || (fDataBinding && !fDataBinding->IsDataSourceActive());
}

bool TkcCustomEdit::CanPostEditValue() { return fDataBinding->GetModified() && !IsDesigning(); }

void TkcCustomEdit::PostEditValue(bool AValidate) {
  if (AValidate) {
    const bool user = fUserChange;
    // Values assigned during validation are the program's doing, so they must not ask DoEditing
    // again or count as new typing. The caller's flag is restored on both ways out.
    fUserChange = false;
    bool valid = false;
    try {
      valid = ValidateEdit(true);
    } catch (...) {
      fUserChange = user;
      throw;
    }
    fUserChange = user;
    if (!valid) return;
  }
  fIsPosting = true;
  try {
    if (fIsInplace) {
      // In place, the host stores the value itself in this event. The modified flags are cleared
      // after it returns, so they survive a handler that throws.
      if (OnPostEditValue) OnPostEditValue(this);
      SetModified(false);
    } else {
      fDataBinding->StoreValue(fEditValue);
    }
  } catch (...) {
    fIsPosting = false;
    if (!fIsInplace) {
      // An empty text makes this refocus the edit, select its text and beep if asked to, without
      // an exception of its own; the original error is then rethrown.
      HandleValidationError(String());
      throw;
    }
    // The host's failure must not escape the editor, but it is not lost either: the user
    // sees it and the value stays modified.
    Application->HandleException(this);
    return;
  }
  fIsPosting = false;
}

bool TkcCustomEdit::DoEditing() {
  // A nested request, for instance from an OnEditing handler, is answered with true instead of
  // asking the handler again without end.
  if (fEditingGuard) return true;
  fEditingGuard = true;
  bool canEdit = CanModify();
  try {
    // The questions go in order: the edit's own permission, the OnEditing handler, which may set
    // canEdit to false, and then the data source. A refusal skips the steps after it.
    if (canEdit && OnEditing) {
      LockEditValueChanging(true);
      try {
        OnEditing(this, canEdit);
      } catch (...) {
        LockEditValueChanging(false);
        throw;
      }
      LockEditValueChanging(false);
    }
    // A stand-alone edit's source must enter its edit mode too.
    if (canEdit && !fIsInplace) {
      LockEditValueChanging(true);
      try {
        canEdit = fDataBinding->SetEditMode();
      } catch (...) {
        LockEditValueChanging(false);
        throw;
      }
      LockEditValueChanging(false);
    }
  } catch (...) {
    fEditingGuard = false;
    throw;
  }
  fEditingGuard = false;
  return canEdit;
}

void TkcCustomEdit::ChangeHandler(TObject*) {
  // A change arriving without the focus was not typed, so the event is raised but the edit is not
  // marked as modified by the user.
  if (Focused() || (InnerEditControl() && InnerEditControl()->Focused())) SetModifiedAfterEnter(true);
  DoChange();
}

void TkcCustomEdit::DoChange() {
  if (ComponentState().Contains(csLoading) || IsDestroying()) return;
  TkcCustomEditProperties* p = GetEffectiveProperties();
  if (fProperties->OnChange || p->OnChange) {
    if (AreChangeEventsLocked()) {
      // Just the fact is noted. However many changes happen under the lock, the last unlock raises
      // one OnChange.
      fCatcher.OnChangeEvent = true;
    } else if (fIsInplace) {
      // An OnChange handler of an in-place editor finds the edit modified, whatever set the value.
      // The real flags are put back afterwards, also when the handler throws.
      PushModifiedState();
      fModified = fModifiedAfterEnter = true;
      try {
        DoOnChange();
      } catch (...) {
        PopModifiedState();
        throw;
      }
      PopModifiedState();
    } else {
      DoOnChange();
    }
  }
  // Covers the kinds whose values InternalSetEditValue could not compare, and for which it
  // therefore raised no value event. The comparable kinds had theirs there.
  if (!p->HasSeparateChangeEvents() && !p->IsEditValueComparable()) DoEditValueChanged();
}

void TkcCustomEdit::DoEditValueChanged() {
  if (ComponentState().Contains(csLoading) || IsDestroying()) return;
  if (!fProperties->OnEditValueChanged && !GetEffectiveProperties()->OnEditValueChanged) return;
  if (AreChangeEventsLocked())
    fCatcher.OnEditValueChangedEvent = true;
  else
    DoOnEditValueChanged();
}

void TkcCustomEdit::DoOnChange() {
  if (fProperties->OnChange) fProperties->OnChange(this);
  // The item is read after the own handler has run, since that handler may have switched it.
  if (fRepositoryItem && fRepositoryItem->Properties()->OnChange) fRepositoryItem->Properties()->OnChange(this);
}

void TkcCustomEdit::DoOnEditValueChanged() {
  if (fProperties->OnEditValueChanged) fProperties->OnEditValueChanged(this);
  TkcCustomEditProperties* item = GetRepositoryItemProperties();
  if (item && item->OnEditValueChanged) item->OnEditValueChanged(this);
}

void TkcCustomEdit::LockChangeEvents(bool ALock, bool AInvokeChangedOnUnlock) {
  if (ALock) {
    // The outermost lock starts with a clean slate; nested ones keep what has been noted so far.
    if (fCatcher.LockCount == 0) fCatcher.OnChangeEvent = fCatcher.OnEditValueChangedEvent = false;
    ++fCatcher.LockCount;
    return;
  }
  // Lock twice, change three times, unlock twice: the first unlock brings the count to 1 and
  // raises nothing, the second raises one event of each noted kind. An unlock without a lock is
  // ignored. Passing false for AInvokeChangedOnUnlock on the last unlock discards what was noted.
  if (fCatcher.LockCount == 0 || --fCatcher.LockCount > 0) return;
  if (!AInvokeChangedOnUnlock || ComponentState().Contains(csLoading) || IsDestroying()) return;
  // Cleared first: a handler may change the value again.
  const bool change = fCatcher.OnChangeEvent, valueChanged = fCatcher.OnEditValueChangedEvent;
  fCatcher.OnChangeEvent = fCatcher.OnEditValueChangedEvent = false;
  if (change) DoOnChange();
  if (valueChanged) DoOnEditValueChanged();
}

// ---- Validation, reset, enter and exit ----------------------------------------------------

bool TkcCustomEdit::ValidateEdit(bool ARaiseException) {
  // True here means nothing is left to check, not that a check was made.
  if (fValidateLockCount > 0 || fValidated || !fModifiedAfterEnter) return true;
  // Pending input has to be completed first, or the display value read next could miss its last
  // part.
  FinishTyping();
  Variant display = GetDisplayValueForValidation();
  String errorText;
  bool error = false;
  TkcCustomEditProperties* p = GetEffectiveProperties();
  // May alter display and errorText as well as set the error flag, so the code below uses the
  // returned display and not the text in the edit.
  p->ValidateDisplayValue(display, errorText, error, this);
  if (error) {
    // An empty error text stays empty: the edit takes the focus back and beeps, no message.
    try {
      // Throws when there is a text to show. With an empty one it returns, and the method reports
      // the refusal by its false result. Callers therefore have to handle both.
      if (ARaiseException) HandleValidationError(errorText);
    } catch (...) {
      ShowRefusedDisplayValue(display);
      throw;
    }
    ShowRefusedDisplayValue(display);
    return false;
  }
  SetValidatedDisplayValue(display);
  // Set after the value has been stored, because storing may pass through SetModifiedAfterEnter,
  // which clears it.
  fValidated = true;
  return true;
}

void TkcCustomEdit::ShowRefusedDisplayValue(const Variant& ADisplayValue) {
  // An OnValidate handler may have put another text in place of the refused one.
  if (VarToStr(ADisplayValue) == VarToStr(GetDisplayValueForValidation())) return;
  SetInternalDisplayValue(ADisplayValue);
  // A hidden edit takes the new text but has no selection or drawing to bring up to date.
  if (!HandleAllocated() || !IsWindowVisible(Handle())) return;
  SelectAll();
  if (!IsInnerEditVisible()) UpdateDrawValue();
}

void TkcCustomEdit::HandleValidationError(const String& AErrorText) {
  // The focus goes back to the edit before the message is shown, so the user can correct it.
  if (!fRefocusGuard && CanFocus()) {
    // Moving the focus would run DoEnter and DoExit. Under the guard both return at once, so the
    // value remembered on entry is not overwritten and no second validation starts.
    fRefocusGuard = true;
    try {
      SafelySetFocus();
    } catch (...) {
      fRefocusGuard = false;
      throw;
    }
    fRefocusGuard = false;
    // The whole refused text is selected, ready to be typed over.
    SelectAll();
  }
  if (GetEffectiveProperties()->BeepOnError) MessageBeep(0);
  // The exception comes last, once focus and selection are in place, since nothing after it would
  // run.
  if (!AErrorText.empty()) throw EkcEditValidationError(AErrorText);
}

void TkcCustomEdit::Reset() {
  LockChangeEvents(true);
  try {
    // The source's value when the edit shows a field, else the value of entry.
    const bool fieldBased = fDataBinding->GetIDefaultValuesProvider()->IsFieldBased();
    // The fallback fPrevEditValue was recorded by DoEnter. Events are held back meanwhile, so
    // handlers run after the flags below are set.
    InternalSetEditValue(fieldBased ? fDataBinding->GetStoredValue() : fPrevEditValue, false);
    fValidated = true;
    // Outside a user change the assignment has just cleared both flags, so fModified is raised
    // again. fModifiedAfterEnter stays false, and DoExit then finds nothing to validate or post.
    fModified = true;
    SelectAll();
    if (GetEffectiveProperties()->ImmediatePost && CanPostEditValue()) PostEditValue(false);
  } catch (...) {
    LockChangeEvents(false);
    throw;
  }
  LockChangeEvents(false);
}

void TkcCustomEdit::DoEnter() {
  // Coming back after a failed validation is no new entry: the entry state, the user's text
  // and OnEnter stay as they were.
  if (fRefocusGuard) return;
  // Reset goes back to this value, so it has to be taken before the user can type.
  fPrevEditValue = fEditValue;
  fValidated = true;
  fModifiedAfterEnter = false;
  // Kinds show their values differently while focused (edit formats, mask blanks).
  if (GetEffectiveProperties()->IsDisplayFocusDependent()) {
    SynchronizeDisplayValue();
    // Rebuilding the display may look like a change to the inner edit; on entry nothing has been
    // modified by the user.
    SetModified(false);
  }
  inherited::DoEnter();
}

void TkcCustomEdit::DoExit() {
  if (fRefocusGuard || IsContainerDestroying()) return;
  // The value is validated and stored before OnExit, which sees the new value; a refused value
  // keeps the focus in the edit and nothing else happens.
  const bool user = fUserChange;
  fUserChange = false;
  try {
    // Copied before validation, because storing the validated value outside a user change can
    // clear the flag, and the decision to post would then be lost.
    const bool modified = fModifiedAfterEnter;
    if (modified) {
      // Changes made by validation are announced after it has ended, when the value is complete,
      // and also when it fails.
      LockChangeEvents(true);
      bool valid = false;
      try {
        valid = ValidateEdit(true);
      } catch (...) {
        LockChangeEvents(false);
        throw;
      }
      LockChangeEvents(false);
      if (!valid) {
        // Refused without a message: the focus change stops here as it does with one.
        fUserChange = user;
        // Throws a silent exception. The outer handler passes it on, so the inherited DoExit and
        // OnExit are not reached.
        Abort();
      }
    }
    // A stand-alone edit stores what the user changed when he leaves it.
    if (modified && !fIsInplace && CanPostEditValue()) PostEditValue(false);
    // The focused form of the text, such as an edit format, gives way to the form shown without
    // focus.
    if (GetEffectiveProperties()->IsDisplayFocusDependent()) SynchronizeDisplayValue();
  } catch (...) {
    fUserChange = user;
    throw;
  }
  fUserChange = user;
  inherited::DoExit();
  fModifiedAfterEnter = false;
}

void TkcCustomEdit::FocusInnerControl() {
  if (fInnerEdit && fInnerEdit->CanFocus()) fInnerEdit->SetFocus();
}

void TkcCustomEdit::Activate() {
  TkcCustomEditData* data = fOwnEditData.get();
  Activate(data);
  // Tested before reset because resetting a unique_ptr to the pointer it already holds would
  // delete the data and leave it dangling. The key and mouse versions follow the same pattern.
  if (data != fOwnEditData.get()) fOwnEditData.reset(data);
}

void TkcCustomEdit::Activate(TkcCustomEditData*& AEditData) {
  // Created on demand and handed back through the reference, so the caller becomes its owner.
  // Passing the same data on the next activation keeps its contents.
  if (!AEditData && GetEditDataClass()) AEditData = GetEditDataClass().Create(this);
  fEditData = AEditData;
  if (fEditData && fEditData->Cleared) {
    InitializeEditData();
    fEditData->Cleared = false;
  }
  // Has to come before the focus is set, because a hidden window cannot take it.
  SetVisible(true);
  if (HandleAllocated() && CanFocus()) {
    SetFocus();
    if (GetEffectiveProperties()->AutoSelect()) SelectAll();
  }
  SynchronizeDisplayValue();
  // Showing the value on opening is no change by the user, so the edit starts out unmodified.
  SetModified(false);
}

void TkcCustomEdit::ActivateByKey(char32_t Key) {
  TkcCustomEditData* data = fOwnEditData.get();
  ActivateByKey(Key, data);
  if (data != fOwnEditData.get()) fOwnEditData.reset(data);
}

void TkcCustomEdit::ActivateByKey(char32_t Key, TkcCustomEditData*& AEditData) {
  Activate(AEditData);
  // The key that opened the editor was received by the host. Sending it on as a character makes it
  // the first one typed.
  if (NeedsActivationKey(Key)) SendMessage(GetInnerOrSelf()->Handle(), WM_CHAR, static_cast<WPARAM>(Key), 0);
}

void TkcCustomEdit::ActivateByMouse(TShiftState Shift, int X, int Y) {
  TkcCustomEditData* data = fOwnEditData.get();
  ActivateByMouse(Shift, X, Y, data);
  if (data != fOwnEditData.get()) fOwnEditData.reset(data);
}

void TkcCustomEdit::ActivateByMouse(TShiftState Shift, int X, int Y, TkcCustomEditData*& AEditData) {
  Activate(AEditData);
  if (!HandleAllocated()) return;
  TPoint p{X, Y};
  // The point comes in the parent's coordinates, while the mouse messages below need the edit's
  // own.
  if (Parent()) p = ScreenToClient(Parent()->ClientToScreen(p));
  WPARAM keys = 0;
  if (Shift.Contains(ssShift)) keys |= MK_SHIFT;
  if (Shift.Contains(ssCtrl)) keys |= MK_CONTROL;
  if (Shift.Contains(ssLeft)) keys |= MK_LBUTTON;
  if (Shift.Contains(ssRight)) keys |= MK_RBUTTON;
  if (Shift.Contains(ssMiddle)) keys |= MK_MBUTTON;
  // The WORD casts keep the low 16 bits, which is how a mouse message carries negative
  // coordinates.
  const LPARAM point = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  TkcObjectLinkScope link(this);
  if (Shift.Contains(ssLeft)) {
    SendMessage(Handle(), WM_LBUTTONDOWN, keys, point);
    // The press that opened the editor may be over already.
    if (link.Alive() && MouseCapture() && GetKeyState(VK_LBUTTON) >= 0) SetMouseCapture(false);
  } else {
    SendMessage(Handle(), WM_LBUTTONUP, keys, point);
  }
  // Armed after the replayed press, or MouseDown would take that press itself for the second half
  // of a double click.
  if (link.Alive()) fDblClickTimer->SetEnabled(true);
}

// ---- Keys ----------------------------------------------------------------------------------

void TkcCustomEdit::KeyDown(WORD& Key, TShiftState Shift) {
  // A new key press ends any wait for the character of an earlier Escape.
  fEscapeSwallowed = false;
  // The click key stays with the edit and is not shown to inherited handlers. Other keys go there
  // first, and a handler that sets Key to 0 stops the processing here.
  if (!IsInternalKey(Key, Shift)) inherited::KeyDown(Key, Shift);
  if (Key != 0) DoEditKeyDown(Key, Shift);
}

bool TkcCustomEdit::IsInternalKey(WORD Key, TShiftState Shift) {
  TkcCustomEditProperties* p = GetEffectiveProperties();
  return p->ClickKey != 0 && ShortCut(Key, Shift) == p->ClickKey && HasDefaultButton(p);
}

void TkcCustomEdit::DoAfterKeyDown(WORD& Key, TShiftState Shift) {
  if (OnAfterKeyDown) OnAfterKeyDown(this, Key, Shift);
}

void TkcCustomEdit::DoEditKeyDown(WORD& Key, TShiftState Shift) {
  if (Key == 0) return;
  TkcCustomEditProperties* p = GetEffectiveProperties();
  const TShortCut s = ShortCut(Key, Shift);
  if (p->ClearKey != 0 && s == p->ClearKey) {
    LockChangeEvents(true);
    fUserChange = true;
    try {
      // Cleared as a user's change, so DoEditing may refuse it. The event lock holds back the
      // notifications until the flags are settled.
      SetEditValue(Null());
    } catch (...) {
      fUserChange = false;
      LockChangeEvents(false);
      throw;
    }
    fUserChange = false;
    // The assignment has reset this flag. Raising it again lets the empty value be posted on exit
    // without going through validation.
    fValidated = true;
    LockChangeEvents(false);
    Key = 0;
    return;
  }
  if (p->ClickKey != 0 && s == p->ClickKey && HasDefaultButton(p)) {
    // Its character must not reach the text.
    if (HandleAllocated()) {
      MSG m;
      // The character may already be queued behind the key-down message, for the outer window or
      // for the inner one, so both queues are emptied of WM_CHAR.
      for (HWND w : {Handle(), GetInnerOrSelf()->Handle()})
        while (PeekMessage(&m, w, WM_CHAR, WM_CHAR, PM_REMOVE)) {
        }
    }
    DoClick();
    Key = 0;
    return;
  }
  // Asked before the key takes effect. On refusal OnAfterKeyDown still sees the key, which is then
  // dropped.
  if (IsEditValueChangingKey(Key, Shift) && !DoEditing()) {
    DoAfterKeyDown(Key, Shift);
    Key = 0;
    return;
  }
  switch (Key) {
    case VK_RETURN:
      if (p->ValidateOnEnter) {
        // Taken before validating, so Enter does not travel on even if validation throws. Without
        // ValidateOnEnter the key passes through unchanged.
        Key = 0;
        LockChangeEvents(true);
        try {
          if (ValidateEdit(true) && CanPostEditValue()) PostEditValue(false);
        } catch (...) {
          LockChangeEvents(false);
          throw;
        }
        LockChangeEvents(false);
      }
      break;
    case VK_ESCAPE:
      // With nothing to undo, Escape is left for the host or the form, for instance to close a
      // dialog.
      if (fModifiedAfterEnter) {
        Reset();
        // The key-down is followed by a character 27, which KeyPress has to swallow as well.
        fEscapeSwallowed = true;
        Key = 0;
      }
      break;
    default: break;
  }
  // This range holds Page Up, Page Down, End, Home and the four arrows, whose codes are
  // consecutive. A key already set to 0 above falls outside it.
  if (Key >= VK_PRIOR && Key <= VK_DOWN && !WantNavigationKeys()) {
    DoAfterKeyDown(Key, Shift);
    Key = 0;
  }
}

void TkcCustomEdit::KeyPress(char32_t& Key) {
  if (Key == 27 && fEscapeSwallowed) {
    fEscapeSwallowed = false;
    Key = 0;
    return;
  }
  inherited::KeyPress(Key);
  if (Key != 0) DoEditKeyPress(Key);
}

void TkcCustomEdit::DoEditKeyPress(char32_t& Key) {
  // Covers characters that arrive without a matching key-down check, such as one sent by
  // ActivateByKey.
  if (IsEditValueChangingChar(Key) && !DoEditing()) Key = 0;
}

void TkcCustomEdit::KeyUp(WORD& Key, TShiftState Shift) {
  inherited::KeyUp(Key, Shift);
  if (Key != 0) DoEditKeyUp(Key, Shift);
}

// ---- In-place editor list ------------------------------------------------------------------

class TkcInplaceEditList::TNotifier : public TComponent {
public:
  // The list is no component itself, so this ownerless helper receives the free notifications for
  // it.
  explicit TNotifier(TkcInplaceEditList* AList) : TComponent(nullptr), fList(AList) {}
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) fList->Forget(AComponent);
  }

private:
  TkcInplaceEditList* fList;
};

TkcInplaceEditList::TkcInplaceEditList() : fNotifier(std::make_unique<TNotifier>(this)) {}

TkcInplaceEditList::~TkcInplaceEditList() { RemoveAll(); }

TkcCustomEdit* TkcInplaceEditList::Add(TkcCustomEdit* AEdit, TkcCustomEditProperties* AProperties) {
  fItems.emplace_back(AEdit, AProperties);
  // An editor may be freed by its parent or by other code; the notification then removes its entry
  // before the pointer goes stale.
  AEdit->FreeNotification(fNotifier.get());
  return AEdit;
}

void TkcInplaceEditList::Forget(TComponent* AEdit) {
  // Compares addresses without using the edit, which is already being destroyed at this point.
  std::erase_if(fItems, [AEdit](const auto& AItem) { return AItem.first == AEdit; });
}

TkcCustomEdit* TkcInplaceEditList::CreateEdit(TClass AContainerClass) {
  // No owner is given, so the list has to delete the editor itself, as RemoveItemAt does. It stays
  // hidden until Activate shows it.
  TkcCustomEdit* edit = TkcCustomEditClass(AContainerClass).Create(nullptr, true);
  edit->SetVisible(false);
  return edit;
}

int TkcInplaceEditList::IndexOfProperties(TkcCustomEditProperties* AProperties) const {
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].second == AProperties) return static_cast<int>(i);
  return -1;
}

TkcCustomEdit* TkcInplaceEditList::FindEdit(TkcCustomEditProperties* AProperties) {
  const int index = IndexOfProperties(AProperties);
  return index < 0 ? nullptr : fItems[static_cast<std::size_t>(index)].first;
}

TkcCustomEdit* TkcInplaceEditList::GetEdit(TkcCustomEditProperties* AProperties) {
  TkcCustomEdit* edit = FindEdit(AProperties);
  if (!edit) {
    edit = Add(CreateEdit(AProperties->GetContainerClass()), AProperties);
  }
  // The editor always matches the current properties; the assignment raises no edit events.
  edit->LockChangeEvents(true);
  try {
    edit->Properties()->Assign(AProperties);
  } catch (...) {
    edit->LockChangeEvents(false, false);
    throw;
  }
  edit->LockChangeEvents(false, false);
  return edit;
}

TkcCustomEdit* TkcInplaceEditList::GetEditByPropertiesClass(TClass APropertiesClass) {
  for (auto& [edit, properties] : fItems)
    if (edit->Properties()->ClassType() == APropertiesClass) return edit;
  std::unique_ptr<TkcCustomEditProperties> probe(TkcCustomEditPropertiesClass(APropertiesClass).Create(nullptr));
  TkcCustomEdit* edit = CreateEdit(probe->GetContainerClass());
  return Add(edit, edit->Properties());
}

void TkcInplaceEditList::RemoveItemAt(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  TkcCustomEdit* edit = fItems[static_cast<std::size_t>(AIndex)].first;
  fItems.erase(fItems.begin() + AIndex);
  edit->RemoveFreeNotification(fNotifier.get());
  edit->SetParent(nullptr);
  delete edit;
}

void TkcInplaceEditList::RemoveAll() {
  while (!fItems.empty()) RemoveItemAt(Count() - 1);
}
