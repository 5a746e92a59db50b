// The tab control: properties, the painter by style or look and feel, layout requests, hot
// tracking, the navigator with its repeat timer, mouse, wheel and keys.
#include "page-control/kcPC.h"

#include <algorithm>

#include "controls/kcLocalize.h"
#include "page-control/kcPCGoDialog.h"
#include "page-control/kcPCPainters.h"
#include "platform/core/Utf8.h"

// The first single "&" decides the result and later ones are never looked at. A doubled "&&" is
// stepped over as a pair, so in "A&&B&C" the scan passes the pair and compares C. The loop stops
// one short of the end, so a trailing "&" or an empty caption gives false.
bool HasAccelerator(char32_t ACharCode, const String& ACaption) {
  for (std::size_t i = 0; i + 1 < ACaption.size(); ++i)
    if (ACaption[i] == '&') {
      if (ACaption[i + 1] == '&') {
        ++i;
        continue;
      }
      // Captions are UTF-8, so the whole character after the "&" is decoded rather than one byte.
      // Both sides are upper-cased, which makes the match independent of case.
      std::size_t pos = i + 1;
      char32_t c = Utf8Decode(ACaption, pos);
      return UnicodeUpper(c) == UnicodeUpper(ACharCode);
    }
  return false;
}

// The order matters here. The painters are registered before a style is looked up, and the tab
// list exists before SetStyle, because ApplyStyle frees its text caches and requests a layout.
// Layout requests made before that return early, since there is no painter yet.
TkcCustomTabControl::TkcCustomTabControl(TComponent* AOwner) : TkcControl(AOwner) {
  RegisterStandardPCPainters();
  TabControlCreated();
  fTabs = std::make_unique<TkcTabs>(this);
  fVisibleTabs = std::make_unique<TkcVisibleTabList>(this);
  fTabSlants = std::make_unique<TkcTabSlants>(this);
  fImageList = std::make_unique<TkcPCImageList>(this);
  // Changes during loading are dropped because Loaded requests a layout of its own.
  fImageList->OnChange = [this](TObject*) {
    if (!IsLoading()) ImagesChanged();
  };
  fImageList->OnFillBackground = [this](TBitmap* ABitmap) {
    if (fPainter)
      fPainter->FillTextBitmapBackground(ABitmap, fPainter->TabContentData.ImageRect,
                                         fPainter->TabContentData.VisibleIndex);
  };
  fTabSlants->OnChange = [this](TObject*) { RequestLayout(); };
  // The dialog is created only at run time, so fGoDialog stays null in the designer and
  // ShowGoDialog has to test it.
  if (!IsDesigning()) {
    fGoDialog = std::make_unique<TkcPCGoDialog>(this);
    fGoDialog->OnSelectTab = [this](int AIndex) { GoDialogTabSelected(AIndex); };
  }
  SetBounds(Left(), Top(), 289, 193);
  SetTabStop(true);
  ControlStyle().Include(csAcceptsControls).Include(csOpaque).Include(csParentBackground);
  SetScrollBars(ssNone);
  SetKeys(TkcControlKeys{kArrows});
  // Style 0 means "follow the look and feel". This call creates the first painter.
  SetStyle(0);
}

// csDestroying goes in first, so that layout, painting, hot tracking and change events triggered
// while the parts are torn down return at once.
TkcCustomTabControl::~TkcCustomTabControl() {
  ComponentState().Include(csDestroying);
  fTabSlants.reset();
  fScrollTimer.reset();
  fGoDialog.reset();
  // The reset stores the new empty list before it deletes the old one, so anything that reaches
  // fTabs during the deletion finds a valid list with a count of 0.
  fTabs.reset(new TkcTabs(this));  // frees the tabs while the visible list still exists
  // The painter goes back to the factory that handed it out and is not deleted here.
  if (PaintersFactory() && fPainter) PaintersFactory()->FreePainter(fPainter);
  fPainter = nullptr;
  TabControlDestroyed();
}

// Gates both OnChanging and OnChange. ChangeEventLock is a counter, so suppressed sections can
// nest.
bool TkcCustomTabControl::AreChangeEventsSuppressed() const {
  return ChangeEventLock > 0 || IsLoading() || IsDesigning() || IsDestroying();
}

bool TkcCustomTabControl::IsButtonStyle() const { return fPainter && fPainter->IsButtonStyle(); }

// ---- Properties -----------------------------------------------------------------------------

void TkcCustomTabControl::SetHideTabs(bool Value) {
  if (fHideTabs == Value) return;
  fHideTabs = Value;
  RealignAndRepaint();
}

void TkcCustomTabControl::SetHotTrack(bool Value) {
  if (fHotTrack == Value) return;
  fHotTrack = Value;
  UpdateHotTrack();
}

// A negative value is ignored rather than clamped, and without visible tabs there is nothing to
// lay out again.
void TkcCustomTabControl::SetImageBorder(int Value) {
  if (Value < 0 || fImageBorder == Value) return;
  fImageBorder = Value;
  if (fVisibleTabs->Count() > 0) RequestLayout();
}

void TkcCustomTabControl::SetImages(TCustomImageList* Value) {
  if (fImages == Value) return;
  fImages = Value;
  fImageList->SetBaseImages(Value);
}

// Zero passes through, while a positive width is raised to the painter's minimum. With a minimum
// of 20, a value of 5 becomes 20 and -3 becomes 0. The comparison with the current value follows
// the clamping, so setting 5 a second time does not cause another layout.
void TkcCustomTabControl::SetMaxRotatedTabWidth(int Value) {
  if (Value < 0) Value = 0;
  if (Value > 0 && fPainter && Value < fPainter->GetMinTabNormalWidth()) Value = fPainter->GetMinTabNormalWidth();
  if (fMaxRotatedTabWidth == Value) return;
  fMaxRotatedTabWidth = Value;
  if (fRotate && fVisibleTabs->Count() > 0) RequestLayout();
}

void TkcCustomTabControl::SetMultiLine(bool Value) {
  if (fMultiLine == Value) return;
  fMultiLine = Value;
  RequestLayout();
}

void TkcCustomTabControl::SetNavigatorPosition(TkcPCNavigatorPosition Value) {
  if (fNavigatorPosition == Value) return;
  fNavigatorPosition = Value;
  RequestLayout();
}

void TkcCustomTabControl::SetOptions(TkcPCOptions Value) {
  if (fOptions == Value) return;
  TkcPCOptions old = fOptions;
  fOptions = Value;
  // Only options that affect the layout force a new one. pcoRedrawOnResize and pcoSort are read at
  // the moment they are needed, so changing them requires no action here.
  bool layout = false;
  for (TkcPCOption o : {pcoCloseButton, pcoFixedTabWidthWhenRotated, pcoGoDialog, pcoGradient, pcoGradientClientArea,
                        pcoNoArrows, pcoTopToBottomText})
    if (old.Contains(o) != Value.Contains(o)) layout = true;
  if (layout)
    RequestLayout();
  else if (old.Contains(pcoUsePageColorForTab) != Value.Contains(pcoUsePageColorForTab))
    Invalidate();
}

void TkcCustomTabControl::SetOwnerDraw(bool Value) {
  if (fOwnerDraw == Value) return;
  fOwnerDraw = Value;
  Invalidate();
}

// Lines can only be ragged with several of them, so a single-line control just stores the value.
void TkcCustomTabControl::SetRaggedRight(bool Value) {
  if (fRaggedRight == Value) return;
  fRaggedRight = Value;
  if (fMultiLine) RequestLayout();
}

void TkcCustomTabControl::SetRotate(bool Value) {
  if (fRotate == Value) return;
  // The check precedes the assignment, so a refused rotation leaves the control as it was. Turning
  // rotation off is accepted under any painter.
  if (Value && fPainter && !fPainter->PainterClass()->AllowRotate())
    throw Exception(
        Format(LocalizeText("%s style does not support rotation of tabs"), {fPainter->PainterClass()->GetStyleName()}));
  fRotate = Value;
  RequestLayout();
}

void TkcCustomTabControl::SetScrollOpposite(bool Value) {
  if (fScrollOpposite == Value) return;
  fScrollOpposite = Value;
  // When the painter moves the main tab's line and lines already exist, it is enough to rearrange
  // those lines; the tabs need not be distributed again.
  if (fMultiLine && MainTabVisibleIndex != -1 && fPainter && fPainter->MovesMainTabLine() && LineCount > 0) {
    ArrangeLines();
    RealignAndRepaint();
  } else
    Realign();
}

void TkcCustomTabControl::SetShowFrame(bool Value) {
  if (fShowFrame == Value) return;
  fShowFrame = Value;
  RequestLayout();
}

void TkcCustomTabControl::SetTabHeight(int Value) {
  if (fTabHeight == Value) return;
  fTabHeight = Value;
  RequestLayout();
}

void TkcCustomTabControl::SetTabWidth(int Value) {
  if (fTabWidth == Value) return;
  fTabWidth = Value;
  RequestLayout();
}

void TkcCustomTabControl::SetTabPosition(TkcTabPosition Value) {
  if (fTabPosition == Value) return;
  fTabPosition = Value;
  RequestLayout();
}

// Zero is resolved afresh on each call, even if it is already the current value, because the look
// and feel behind it may have changed. Another ID is applied only when it differs.
void TkcCustomTabControl::SetStyle(TkcPCStyleID Value) {
  if (Value == 0) {
    fStyleID = 0;
    TkcPCPaintersFactory* f = PaintersFactory();
    if (!f) return;
    TkcPCStyleID id = f->GetStyleIDByLookAndFeel(LookAndFeel());
    // An ID of -1 means that no style matches this look and feel, so the factory's default is
    // taken.
    if (id == -1) id = f->GetDefaultStyleID(LookAndFeel());
    ApplyStyle(id);
    // ApplyStyle has stored the concrete ID. Putting 0 back keeps Style() reporting "by look and
    // feel" and lets LookAndFeelChanged resolve it again later.
    fStyleID = 0;
    return;
  }
  if (Value == fStyleID) return;
  ApplyStyle(Value);
}

// Switches to the painter class registered for the ID. An ID without a class changes nothing, not
// even fStyleID.
void TkcCustomTabControl::ApplyStyle(TkcPCStyleID AStyleID) {
  TkcPCPaintersFactory* f = PaintersFactory();
  TkcPCPainterClass cls = f ? f->GetPainterClass(AStyleID) : nullptr;
  if (!cls) return;
  fStyleID = AStyleID;
  // Two IDs may share one painter class, and then the existing painter is kept and only the ID
  // changes.
  if (fPainter && fPainter->PainterClass() == cls) return;
  if (fPainter) f->FreePainter(fPainter);
  // Cleared before the next painter is requested, so the control does not hold a freed painter if
  // that request throws.
  fPainter = nullptr;
  fPainter = f->GetPainterInstance(cls, this);
  // Set directly instead of through SetRotate, as the layout request below covers it. A style that
  // cannot rotate therefore drops the setting silently, where SetRotate would throw.
  if (!cls->AllowRotate()) fRotate = false;
  fTabs->FreeRotatedTextCaches();
  RequestLayout();
  if (HandleAllocated()) RedrawWindow(Handle(), nullptr, 0, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TkcCustomTabControl::LookAndFeelChanged(TkcLookAndFeel* Sender, TkcLookAndFeelValues AChangedValues) {
  TkcControl::LookAndFeelChanged(Sender, AChangedValues);
  // Only a control that follows the look and feel picks a new painter; one with an explicit style
  // keeps it and is just laid out again.
  if (fStyleID == 0) SetStyle(0);
  RequestLayout();
  if (AChangedValues.Contains(lfvNativeStyle) && HandleAllocated())
    RedrawWindow(Handle(), nullptr, 0, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- Tab index and events -------------------------------------------------------------------

bool TkcCustomTabControl::CanChange(int) {
  bool allow = true;
  if (!AreChangeEventsSuppressed() && OnChanging) OnChanging(this, allow);
  return allow;
}

void TkcCustomTabControl::Change() {
  if (!AreChangeEventsSuppressed() && OnChange) OnChange(this);
}

// Moves the selection, where -1 means no tab. Other values out of range are ignored, as is the
// current index. The change is asked for through CanChange before any state is touched, so a
// refusal leaves the control as it was.
void TkcCustomTabControl::SetTabIndex(int Value) {
  // The tabs may not exist yet during loading, so the index is stored unchecked and Loaded applies
  // it afterwards.
  if (IsLoading()) {
    fTabIndex = Value;
    return;
  }
  if (Value < -1 || Value >= fTabs->Count()) return;
  // A control whose active tab must be visible treats a hidden tab as no selection instead of
  // refusing the call.
  if (Value != -1 && ActiveTabMustBeVisible() && !fTabs->GetTab(Value)->Visible()) Value = -1;
  if (Value == fTabIndex || !CanChange(Value)) return;
  // The index passes through -1 so that the old main tab is given up before the selected flags and
  // the key focus are cleared and the new tab takes over.
  fTabIndex = -1;
  fTabs->UpdateMainTabVisibleIndex();
  for (int i = 0; i < fTabs->Count(); ++i) fTabs->GetTab(i)->fSelected = false;
  fTabs->SetFocusedTab(-1);
  fTabIndex = Value;
  fTabs->UpdateMainTabVisibleIndex();
  if (!fMultiLine) {
    // Relies on MainTabVisibleIndex having been updated just above, since scrolling goes by
    // visible index.
    MakeTabVisible(MainTabVisibleIndex);
    RequestLayout();
  } else if (fPainter && fPainter->MovesMainTabLine() && LineCount > 0) {
    ArrangeLines();
    RealignAndRepaint();
  } else
    Invalidate();
  UpdateNavigatorButtonStates();
  UpdateHotTrack();
  // Comes last, so an OnChange handler sees the new index with layout, navigator and hot tracking
  // already brought up to date.
  Change();
}

// The handler may replace the stored index, and its answer is checked like the stored one: with 5
// images, 4 is returned but 5 becomes -1. Without a usable image list the result is also -1.
int TkcCustomTabControl::GetImageIndex(int ATabIndex) {
  int result = fTabs->GetTab(ATabIndex)->StoredImageIndex();
  if (OnGetImageIndex) OnGetImageIndex(this, ATabIndex, result);
  if (result < 0) return -1;
  if (!fImages || fImages->Width() <= 0 || fImages->Height() <= 0 || result >= fImages->Count()) return -1;
  return result;
}

// The painter's text colour is set before the event runs, so an OnDrawTabEx handler can override
// it.
void TkcCustomTabControl::PrepareTabCanvasFont(TkcTab* ATab, TkcCanvas* ACanvas) {
  ACanvas->SetFont(Font());
  if (fPainter) ACanvas->Font()->SetColor(fPainter->GetTabTextColor(ATab->VisibleIndex()));
  if (OnDrawTabEx) OnDrawTabEx(this, ATab, ACanvas->Font());
}

bool TkcCustomTabControl::CanSelectTab(int ATabIndex) {
  TkcTab* t = fTabs->GetTab(ATabIndex);
  return t->Visible() && t->RealEnabled();
}

// A matching tab that is hidden or disabled is passed over and the search goes on, so two tabs can
// share a letter. The result is true once a tab matches, even if CanChange then refuses the
// switch.
bool TkcCustomTabControl::SelectTabByAccelerator(char32_t ACharCode) {
  if (!CanFocus()) return false;
  for (int i = 0; i < fTabs->Count(); ++i)
    if (HasAccelerator(ACharCode, fTabs->GetTab(i)->Caption()) && CanSelectTab(i)) {
      SetTabIndex(i);
      return true;
    }
  return false;
}

bool TkcCustomTabControl::CanCloseTab() {
  bool can = true;
  if (OnCanClose) OnCanClose(this, can);
  return can;
}

void TkcCustomTabControl::CloseActiveTab() {
  // The close handler may have changed the selection: nothing to close then.
  if (fTabIndex >= 0 && fTabIndex < fTabs->Count()) fTabs->Delete(fTabIndex);
}

void TkcCustomTabControl::GoDialogTabSelected(int ATabIndex) {
  // The flag must fall before UpdateHotTrack at the end, which returns early while it is set.
  fGoDialogShowing = false;
  PressedNavigatorButton.Exclude(nbGoDialog);
  SetNavigatorButtonState(nbGoDialog, 0);
  if (ATabIndex != -1) SetTabIndex(ATabIndex);
  UpdateHotTrack();
}

void TkcCustomTabControl::ShowGoDialog() {
  if (!fGoDialog) return;
  fGoDialogShowing = true;
  fGoDialog->Popup(fOptions.Contains(pcoSort));
  // If the flag is still set after Popup, the selection handler has not run. Passing -1 then
  // releases the button without changing the tab.
  if (fGoDialogShowing) GoDialogTabSelected(-1);
}

// ---- Layout requests and painting -----------------------------------------------------------

void TkcCustomTabControl::RequestLayout() {
  // fInLayout stops recursion: realigning or a changed image list can ask for a layout while one
  // is running, and that inner request is dropped.
  if (IsLoading() || fInLayout || IsDestroying() || !fPainter) return;
  fInLayout = true;
  try {
    // The painter or font may have changed since the width was set, so the minimum is enforced
    // again before measuring.
    if (fMaxRotatedTabWidth > 0 && fMaxRotatedTabWidth < fPainter->GetMinTabNormalWidth())
      fMaxRotatedTabWidth = fPainter->GetMinTabNormalWidth();
    fTabs->FreeRotatedTextCaches();
    CalculateLayout();
    fTabs->ImagesChanged();
    TkcPCImageList* images = fImageList.get();
    // The images are turned to match the text direction, which the layout just calculated may have
    // changed.
    if (fImages && fImages->Count() > 0 && images->RotationAngle() != GetPaintingTextDirection())
      images->SetRotationAngle(GetPaintingTextDirection());
    RealignAndRepaint();
    fTabs->UpdateMainTabVisibleIndex();
  } catch (...) {
    // Without this reset, one failed layout would block each later request.
    fInLayout = false;
    throw;
  }
  fInLayout = false;
  // The tabs may have moved under a resting mouse pointer, so the hot item is looked up again,
  // after fInLayout is cleared.
  UpdateHotTrack();
}

void TkcCustomTabControl::RealignAndRepaint() {
  Realign();
  Invalidate();
}

void TkcCustomTabControl::AdjustClientRect(TRect& R) {
  if (IsLoading() || !fPainter)
    R = GetControlRect();
  else
    R = GetPageClientRect();
}

bool TkcCustomTabControl::CanFocus() { return TkcControl::CanFocus() && fFocusable; }

void TkcCustomTabControl::Paint() {
  if (IsDestroying() || !fPainter) return;
  TkcRegion* saved = Canvas()->GetClipRegion();
  try {
    fPainter->Paint();
  } catch (...) {
    // The painter may narrow the clip region, so the saved one is restored on both the normal and
    // the failing path.
    Canvas()->SetClipRegion(saved, roSet);
    throw;
  }
  Canvas()->SetClipRegion(saved, roSet);
}

void TkcCustomTabControl::Resize() {
  TkcControl::Resize();
  RequestLayout();
  if (fOptions.Contains(pcoRedrawOnResize) && fPainter && fPainter->NeedsRedrawOnResize() && HandleAllocated())
    RedrawWindow(Handle(), nullptr, 0, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TkcCustomTabControl::CreateWnd() {
  TkcControl::CreateWnd();
  RequestLayout();
}

void TkcCustomTabControl::FontChanged() {
  TkcControl::FontChanged();
  RequestLayout();
}

void TkcCustomTabControl::FocusChanged() {
  TkcControl::FocusChanged();
  if (MainTabVisibleIndex != -1 && MainTabVisibleIndex < fVisibleTabs->Count() &&
      fVisibleTabs->GetTab(MainTabVisibleIndex)->RealVisible())
    fTabs->Changed(MainTabVisibleIndex, tckFocus);
}

void TkcCustomTabControl::Loaded() {
  TkcControl::Loaded();
  RequestLayout();
  int index = fTabIndex;
  // With the stored index still in place SetTabIndex would see no change and return. The lock
  // keeps this restored selection from raising OnChanging or OnChange.
  fTabIndex = -1;
  ++ChangeEventLock;
  try {
    SetTabIndex(index);
  } catch (...) {
    --ChangeEventLock;
    throw;
  }
  --ChangeEventLock;
}

void TkcCustomTabControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR: {
      if (SelectTabByAccelerator(char32_t(Message.WParam))) {
        Message.Result = 1;
        return;
      }
      break;
    }
    case CM_DIALOGKEY: {
      TkcControl::Dispatch(Message);
      // The key is tried only after the inherited handling has left it. Focus inside a child
      // control counts too, so Ctrl+Tab works from within a page.
      if (Message.Result == 0 && HandleAllocated() && (Focused() || ContainsControl(FindControl(GetFocus())))) {
        WORD key = WORD(Message.WParam);
        if (HandleKey(key, GetShiftState())) Message.Result = 1;
      }
      return;
    }
    case CM_ENABLEDCHANGED:
    case CM_PARENTCOLORCHANGED:
      TkcControl::Dispatch(Message);
      Invalidate();
      return;
    case WM_GETDLGCODE:
      TkcControl::Dispatch(Message);
      // Claims the arrow keys, which a dialog would otherwise use to move between controls, so
      // that they reach KeyDown.
      Message.Result |= DLGC_WANTARROWS;
      return;
  }
  TkcControl::Dispatch(Message);
}

// ---- Hot tracking and the mouse -------------------------------------------------------------

void TkcCustomTabControl::UpdateHotTrack() { UpdateHotTrack(GetShiftState()); }

// Works out the hot button or hot tab from the pointer position and applies only the differences.
// A navigator button takes precedence over a tab, but not while the left button is down or if it
// is pressed or disabled.
void TkcCustomTabControl::UpdateHotTrack(TShiftState AShift) {
  if (IsLoading() || IsDestroying() || IsDesigning() || !HandleAllocated() || fGoDialogShowing || !fPainter) return;
  bool active = (fHotTrack || fPainter->IsNativePainting()) && Enabled();
  TPoint p = ScreenToClient(Mouse->CursorPos());
  bool leftDown = AShift.Contains(ssLeft);
  TkcPCNavigatorButtons hot;
  int hotTab = -1;
  TkcPCNavigatorButton button;
  TRect client = GetControlRect();
  bool inside = PtInRect(&client, p);
  if (inside && !leftDown && fPainter->GetNavigatorButtonAt(p.x, p.y, button) &&
      !PressedNavigatorButton.Contains(button) && NavigatorButtonStates[button] != 3)
    hot.Include(button);
  else if (active && inside && !(leftDown && IsButtonStyle())) {
    hotTab = GetTabAt(p.x, p.y);
    if (hotTab != -1 && !fVisibleTabs->GetTab(hotTab)->Enabled()) hotTab = -1;
  }
  if (!active) hot = {};
  if (!(hot == HotNavigatorButtons)) {
    // Only a button still in state 2 falls back to 0; one that has become pressed or disabled
    // since keeps that state.
    for (int b = nbTopLeft; b <= nbClose; ++b)
      if (HotNavigatorButtons.Contains(TkcPCNavigatorButton(b)) && NavigatorButtonStates[b] == 2)
        SetNavigatorButtonState(TkcPCNavigatorButton(b), 0);
    HotNavigatorButtons = hot;
    for (int b = nbTopLeft; b <= nbClose; ++b)
      if (hot.Contains(TkcPCNavigatorButton(b))) SetNavigatorButtonState(TkcPCNavigatorButton(b), 2);
  }
  fTabs->SetHotTrackTab(hotTab);
}

void TkcCustomTabControl::StopScrollTimer() {
  if (fScrollTimer) fScrollTimer->SetEnabled(false);
}

void TkcCustomTabControl::ScrollTimerHandler(TObject*) {
  // The first tick comes after 300 ms and shortens the interval. A button held down thus scrolls
  // at 0, 300, 450 and 600 ms.
  fScrollTimer->SetInterval(150);
  if (PressedNavigatorButton.Contains(nbTopLeft))
    ScrollTabs(nbTopLeft);
  else if (PressedNavigatorButton.Contains(nbBottomRight))
    ScrollTabs(nbBottomRight);
  else
    StopScrollTimer();
}

void TkcCustomTabControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkcControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || fHideTabs || !fPainter) return;
  UpdateHotTrack(Shift);
  TkcPCNavigatorButton nb;
  if (fPainter->GetNavigatorButtonAt(X, Y, nb)) {
    if (PressedNavigatorButton.Contains(nb) || NavigatorButtonStates[nb] == 3) return;
    HotNavigatorButtons.Exclude(nb);
    PressedNavigatorButton = {nb};
    SetNavigatorButtonState(nb, 1);
    if (nb == nbTopLeft || nb == nbBottomRight) {
      ScrollTabs(nb);
      // Scrolling can release the button, so the timer starts only if it is still pressed.
      if (PressedNavigatorButton.Contains(nb)) {
        if (!fScrollTimer) {
          fScrollTimer = std::make_unique<TkcTimer>(nullptr);
          fScrollTimer->SetEnabled(false);
          fScrollTimer->SetOnTimer([this](TObject* S) { ScrollTimerHandler(S); });
        }
        fScrollTimer->SetEnabled(false);
        fScrollTimer->SetInterval(300);
        fScrollTimer->SetEnabled(true);
      }
    }
    return;
  }
  int tab = GetTabAt(X, Y);
  if (tab == -1) return;
  if (!fVisibleTabs->GetTab(tab)->RealEnabled() && !IsDesigning()) return;
  // Tabs drawn as buttons are only marked as pressed here and selected in MouseUp. Other styles,
  // and the designer, select on the press itself.
  if (IsButtonStyle() && !IsDesigning()) {
    PressedTabVisibleIndex = tab;
    fTabs->Changed(tab, tckPressed);
    return;
  }
  TabClick(tab, Shift.Contains(ssCtrl));
}

void TkcCustomTabControl::MouseMove(TShiftState Shift, int X, int Y) {
  TkcControl::MouseMove(Shift, X, Y);
  if (fHideTabs || fGoDialogShowing || !fPainter) return;
  // Leaving a pressed navigator button cancels the press for good; moving back onto it does not
  // press it again. The pressed tab below follows the same rule.
  if (!PressedNavigatorButton.Empty()) {
    TkcPCNavigatorButton pressed = FirstNavigatorButton(PressedNavigatorButton);
    TkcPCNavigatorButton at;
    if (!fPainter->GetNavigatorButtonAt(X, Y, at) || at != pressed) {
      StopScrollTimer();
      PressedNavigatorButton = {};
      if (NavigatorButtonStates[pressed] == 1) SetNavigatorButtonState(pressed, 0);
    }
  }
  if (PressedTabVisibleIndex != -1 && GetTabAt(X, Y) != PressedTabVisibleIndex) {
    int old = PressedTabVisibleIndex;
    PressedTabVisibleIndex = -1;
    fTabs->Changed(old, tckPressed);
  }
  UpdateHotTrack(Shift);
}

void TkcCustomTabControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkcControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || fHideTabs || fGoDialogShowing || !fPainter) return;
  TkcPCNavigatorButton nb;
  if (fPainter->GetNavigatorButtonAt(X, Y, nb)) {
    StopScrollTimer();
    if (NavigatorButtonStates[nb] == 3) return;
    bool wasPressed = PressedNavigatorButton.Contains(nb);
    // The Go button stays pressed while its dialog is open, and GoDialogTabSelected releases it.
    if (!IsDesigning() && nb == nbGoDialog && wasPressed) {
      ShowGoDialog();
      return;
    }
    if (wasPressed) PressedNavigatorButton = {};
    SetNavigatorButtonState(nb, 0);
    UpdateHotTrack(Shift);
    // The close button acts on release, and only if it was pressed before. Its state is reset
    // first because closing a tab can change the layout.
    if (nb == nbClose && wasPressed && !IsDesigning() && CanCloseTab()) CloseActiveTab();
    return;
  }
  if (!PressedNavigatorButton.Empty()) {
    TkcPCNavigatorButton pressed = FirstNavigatorButton(PressedNavigatorButton);
    PressedNavigatorButton = {};
    SetNavigatorButtonState(pressed, 0);
  }
  int tab = GetTabAt(X, Y);
  if (tab != -1 && (fVisibleTabs->GetTab(tab)->RealEnabled() || IsDesigning()) && IsButtonStyle() && !IsDesigning() &&
      tab == PressedTabVisibleIndex) {
    // Cleared before TabClick, so that handlers run by the selection do not find the tab still
    // marked as pressed.
    PressedTabVisibleIndex = -1;
    fTabs->Changed(tab, tckPressed);
    TabClick(tab, Shift.Contains(ssCtrl));
  } else if (PressedTabVisibleIndex != -1) {
    int old = PressedTabVisibleIndex;
    PressedTabVisibleIndex = -1;
    fTabs->Changed(old, tckPressed);
  }
  if (!IsDestroying()) UpdateHotTrack(Shift);
}

void TkcCustomTabControl::MouseLeave(TControl* AControl) {
  TkcControl::MouseLeave(AControl);
  if (!fGoDialogShowing) UpdateHotTrack();
}

// With multi-select, Ctrl+click on the main tab deselects everything, and on another tab it
// toggles that tab's selection without moving the tab index. A plain click selects the tab.
void TkcCustomTabControl::TabClick(int AVisibleIndex, bool ACtrl) {
  TkcTab* tab = fVisibleTabs->GetTab(AVisibleIndex);
  if (fMultiSelect && fPainter->AllowMultiSelectTabs() && ACtrl) {
    if (tab->IsMainTab())
      SetTabIndex(-1);
    else
      tab->SetSelected(!tab->Selected());
    return;
  }
  SetTabIndex(tab->Index());
}

bool TkcCustomTabControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (!fMultiLine && FirstShownTab != -1 && FirstShownTab < fVisibleTabs->Count()) {
    TPoint p = ScreenToClient(MousePos);
    TRect r = fVisibleTabs->GetTab(FirstShownTab)->GetFullRect();
    bool horizontal = fTabPosition == tpTop || fTabPosition == tpBottom;
    bool inBand = horizontal ? p.y >= r.top && p.y < r.bottom : p.x >= r.left && p.x < r.right;
    // The wheel scrolls only over the tab band and moves one tab per message whatever the size of
    // the delta: both -120 and -240 give +1.
    if (inBand) {
      ScrollTabsBy(WheelDelta < 0 ? 1 : -1);
      return true;
    }
  }
  return TkcControl::DoMouseWheel(Shift, WheelDelta, MousePos);
}

// ---- Keys -----------------------------------------------------------------------------------

void TkcCustomTabControl::KeyDown(WORD& Key, TShiftState Shift) {
  TkcControl::KeyDown(Key, Shift);
  if (Key != 0 && HandleKey(Key, Shift)) Key = 0;
}

// Translates a key into a move among the visible tabs. True means that the key is used up, even
// when nothing moved; false leaves it to the caller.
bool TkcCustomTabControl::HandleKey(WORD& Key, TShiftState Shift) {
  int count = fVisibleTabs->Count();
  if (fHideTabs || count == 0) return false;
  if (Shift == TShiftState{ssAlt} || Shift == TShiftState{ssShift, ssAlt}) return false;
  bool reversed = IsTabOrderReversed();
  int step = 0;  // +1 forward, -1 backward (visual order)
  bool wrap = false, home = false, end = false;
  switch (Key) {
    case VK_TAB:
      if (!Shift.Contains(ssCtrl)) return false;
      step = Shift.Contains(ssShift) ? -1 : 1;
      wrap = true;
      break;
    case VK_LEFT:
    case VK_UP: step = -1; break;
    case VK_RIGHT:
    case VK_DOWN: step = 1; break;
    case VK_HOME: home = true; break;
    case VK_END: end = true; break;
    case VK_RETURN:
    case VK_SPACE:
      if (FocusedTabVisibleIndex != -1) {
        SetTabIndex(fVisibleTabs->GetTab(FocusedTabVisibleIndex)->Index());
        return true;
      }
      return false;
    default: return false;
  }
  int found = -1;
  if (home || end) {
    // Inwards from the first (Home) or last (End) tab in visual order.
    int dirVisual = home ? 1 : -1;
    // Directions are visual, and a reversed tab order flips them into index steps. Home then
    // starts at count - 1 and walks down.
    int d = reversed ? -dirVisual : dirVisual;
    int i = d > 0 ? 0 : count - 1;
    for (; i >= 0 && i < count; i += d)
      if (fVisibleTabs->GetTab(i)->RealEnabled()) {
        found = i;
        break;
      }
  } else {
    // In a reversed order with tab 1 current, Right gives d = -1 and starts at tab 0.
    int d = reversed ? -step : step;
    int start;
    if (FocusedTabVisibleIndex != -1)
      start = FocusedTabVisibleIndex + d;
    else if (MainTabVisibleIndex != -1)
      start = MainTabVisibleIndex + d;
    else
      start = d > 0 ? 0 : count - 1;
    // Ctrl+Tab wraps: from tab 3 of 4, start becomes 4 and then 0. Arrows stop at the edge but
    // still use up the key, so focus does not leave the control.
    if (start < 0 || start >= count) {
      if (!wrap) return true;
      start = d > 0 ? 0 : count - 1;
    }
    int i = start;
    // Disabled tabs are skipped. When wrapping, the return to start ends the search if no tab is
    // enabled.
    do {
      if (fVisibleTabs->GetTab(i)->RealEnabled()) {
        found = i;
        break;
      }
      i += d;
      if (i < 0 || i >= count) {
        if (!wrap) break;
        i = d > 0 ? 0 : count - 1;
      }
    } while (i != start);
  }
  if (found != -1) {
    // With button styles the arrows move only the focus mark, and Enter or Space selects.
    // Ctrl+Tab, and any of these keys in other styles, selects at once.
    if (IsButtonStyle() && Key != VK_TAB)
      fTabs->SetFocusedTab(found);
    else if (found != MainTabVisibleIndex)
      SetTabIndex(fVisibleTabs->GetTab(found)->Index());
  }
  return true;
}
