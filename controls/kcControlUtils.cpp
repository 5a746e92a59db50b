/*
 * Provides what the controls need from the window system: geometry, key and drag tests, popup
 * menus, the hourglass, timers, notice of changed settings and mouse tracking. Timers share one
 * hidden window, whose WM_TIMER messages are matched by id to the running timer objects. Mouse
 * tracking is built on them: each tracked caller has a timer that polls the cursor and ends the
 * tracking once it is outside. The lists, the map and the counters are shared by the whole process
 * and have no locks, so use them from the user-interface thread.
 */
#include "controls/kcControlUtils.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/core/FormatSettings.h"
#include "platform/core/Math.h"
#include "platform/core/Utf8.h"

// ---- Geometry and windows -------------------------------------------------------------------

TRect GetDesktopWorkArea(const TPoint& P) {
  MONITORINFO info;
  if (HMONITOR monitor = MonitorFromPoint(P, MONITOR_DEFAULTTONEAREST); monitor && GetMonitorInfo(monitor, &info))
    return info.rcWork;
  // The fallback is the work area of the primary monitor. The rectangle starts zeroed, so it stays
  // empty if this call fails too.
  RECT r{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

void FitRectToDesktop(TRect& ABounds, const TPoint& P) {
  TRect w = GetDesktopWorkArea(P);
  // Right and bottom come first so that left and top win when the rectangle is too large. With a
  // work area from 0 to 1000, a span of 100 to 1300 moves to -200 to 1000 and then to 0 to 1200.
  // The size is never changed.
  if (ABounds.right > w.right) OffsetRect(&ABounds, w.right - ABounds.right, 0);
  if (ABounds.bottom > w.bottom) OffsetRect(&ABounds, 0, w.bottom - ABounds.bottom);
  if (ABounds.left < w.left) OffsetRect(&ABounds, w.left - ABounds.left, 0);
  if (ABounds.top < w.top) OffsetRect(&ABounds, 0, w.top - ABounds.top);
}

void MapWindowPointToWindow(HWND AFromWindow, HWND AToWindow, TPoint& P) {
  // A null window on either side stands for the screen; BeginMouseTracking relies on this to turn
  // client bounds into screen bounds.
  MapWindowPoints(AFromWindow, AToWindow, &P, 1);
}

void MapWindowBounds(HWND AFromWindow, HWND AToWindow, TRect& R) {
  TPoint a{R.left, R.top}, b{R.right, R.bottom};
  MapWindowPointToWindow(AFromWindow, AToWindow, a);
  MapWindowPointToWindow(AFromWindow, AToWindow, b);
  R = TRect{a.x, a.y, b.x, b.y};
}

bool HasParentWithHandle(TControl* AControl) {
  // Starts at the parent, so the control's own handle does not count. A null control or one
  // without a parent gives false.
  for (TWinControl* p = AControl ? AControl->Parent() : nullptr; p; p = p->Parent())
    if (p->HandleAllocated()) return true;
  return false;
}

bool HasChildWindowStyle(HWND AWindow) { return (GetWindowLong(AWindow, GWL_STYLE) & WS_CHILD) != 0; }
void GetMouseCursorPos(TPoint& P) { GetCursorPos(&P); }
UINT GetDblClickInterval() { return GetDoubleClickTime(); }
// The high bit means the key is down at this moment, which can differ from its state when the
// message being handled was queued.
bool IsCtrlPressed() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

// ---- Keys and characters --------------------------------------------------------------------

WORD ShiftStateToMKFlags(TShiftState AShift) {
  // Members of the set without a branch here, such as ssAlt, are dropped, as they have no MK_
  // flag. Shift with the left button gives 4 + 1 = 5.
  WORD flags = 0;
  if (AShift.Contains(ssShift)) flags |= MK_SHIFT;
  if (AShift.Contains(ssCtrl)) flags |= MK_CONTROL;
  if (AShift.Contains(ssLeft)) flags |= MK_LBUTTON;
  if (AShift.Contains(ssRight)) flags |= MK_RBUTTON;
  if (AShift.Contains(ssMiddle)) flags |= MK_MBUTTON;
  return flags;
}

bool IsNumericChar(char32_t AChar, int AKind) {
  // Digits and signs pass for each kind; kinds 1 and 2 add the decimal separator, and 2 adds the
  // exponent letter. One character is judged without its position, so "--5" passes character by
  // character.
  if ((AChar >= '0' && AChar <= '9') || AChar == '+' || AChar == '-') return true;
  if (AKind == 1 || AKind == 2)
    if (AChar == Utf8FirstChar(FormatSettings.DecimalSeparator)) return true;
  return AKind == 2 && (AChar == 'e' || AChar == 'E');
}

String StripHotkeyPrefix(const String& AText) {
  String result;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    // Copying byte by byte is fine for UTF-8, as the byte of '&' never occurs inside a longer
    // sequence.
    if (AText[i] != '&') {
      result += AText[i];
      continue;
    }
    // A mark at the very end has no character to bring along and becomes an underscore: "Save&"
    // gives "Save_", while "&File" gives "File".
    if (i + 1 == AText.size()) {
      result += '_';
      break;
    }
    // The character after the mark is copied as it is (a doubled mark gives one).
    std::size_t next = Utf8Next(AText, i + 1);
    result += AText.substr(i + 1, next - i - 1);
    // Leaves i on the last byte copied, since the loop adds 1. With a two-byte character after a
    // mark at 0, next is 3, i becomes 2 and the loop goes on at 3.
    i = next - 1;
  }
  return result;
}

// ---- Dragging -------------------------------------------------------------------------------

bool IsInDragThreshold(const TPoint& ADownPoint, int X, int Y) {
  int t = Mouse->DragThreshold();
  // Both axes have to stay below the threshold: with 5, a move of 4 is still inside and a move of
  // 5 on either axis is not.
  return std::abs(X - ADownPoint.x) < t && std::abs(Y - ADownPoint.y) < t;
}

// Returns 1 when the cursor leaves the threshold rectangle, 0 when a mouse button is released
// first, and 2 when the wait ends otherwise: by Escape, lost capture, a quit message or a failed
// GetMessage.
int WaitForDragStart(HWND AWindow) {
  int result = 2;
  int t = Mouse->DragThreshold();
  TPoint cursor;
  GetCursorPos(&cursor);
  // In screen coordinates. PtInRect counts the left and top edges as inside but not the right and
  // bottom ones, so with a threshold of 5 the drag starts 5 pixels to the right or 6 to the left.
  TRect start{cursor.x - t, cursor.y - t, cursor.x + t, cursor.y + t};
  SetCapture(AWindow);
  struct ReleaseOnExit {
    HWND wnd;
    ~ReleaseOnExit() {
      // Runs on every way out, also when a dispatched handler throws. Capture that has meanwhile
      // gone to another window is left there.
      if (GetCapture() == wnd) ReleaseCapture();
    }
  } release{AWindow};
  MSG msg;
  // Handlers run by DispatchMessage can move or release the capture; the loop then ends with 2.
  while (GetCapture() == AWindow) {
    int got = GetMessage(&msg, HWND(), 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // GetMessage has taken the quit message off the queue, so it is posted again for the outer
      // message loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    bool done = true;
    switch (msg.message) {
      case WM_KEYDOWN:
      // Other keys keep the wait going. Escape ends it with the result still at 2.
      case WM_KEYUP: done = msg.wParam == VK_ESCAPE; break;
      case WM_MOUSEMOVE:
        if (msg.hwnd == AWindow) {
          TPoint p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
          ClientToScreen(AWindow, &p);
          done = !PtInRect(&start, p);
          if (done) result = 1;
        } else {
          done = false;
        }
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP: result = 0; break;
      default: done = false; break;
    }
    if (done) break;
  }
  return result;
}

// ---- Popup menus ----------------------------------------------------------------------------

bool IsPopupMenuShortCut(TComponent* AMenu, TMessage& AMessage) {
  if (!AMenu) return false;
  IkcPopupMenu* menu;
  // The interface is asked first, even for an object that is a TPopupMenu as well. ShowPopupMenu
  // keeps the same order.
  if (Supports(static_cast<TObject*>(AMenu), menu)) return menu->IsShortCut(AMessage);
  if (auto* popup = dynamic_cast<TPopupMenu*>(AMenu)) return popup->IsShortCut(AMessage);
  return false;
}

bool ShowPopupMenu(TComponent* ACaller, TComponent* AMenu, int X, int Y) {
  if (!AMenu) return false;
  IkcPopupMenu* menu;
  if (Supports(static_cast<TObject*>(AMenu), menu)) {
    menu->Popup(X, Y);
    return true;
  }
  // With AutoPopup off nothing is shown and false is returned. PopupComponent is set before Popup
  // so that the menu's handlers can see which component it was opened for.
  if (auto* popup = dynamic_cast<TPopupMenu*>(AMenu); popup && popup->AutoPopup) {
    popup->PopupComponent = ACaller;
    popup->Popup(X, Y);
    return true;
  }
  return false;
}

int GetPopupMenuHeight(TPopupMenu* AMenu) {
  TkcScreenCanvas canvas;
  canvas.SetFont(Screen->MenuFont());
  // An estimate with the same height for each visible item: a text height of 15 and three visible
  // items give 3 * 19 + 4 = 61.
  int itemHeight = canvas.TextHeight("Qg") + 4;
  int height = 0;
  for (int i = 0; i < AMenu->Items()->Count(); ++i)
    if (AMenu->Items()->Items(i)->Visible()) height += itemHeight;
  return height + 4;
}

// ---- Hourglass and forms --------------------------------------------------------------------

namespace {
int gHourglassCount = 0;
TCursor gSavedCursor = crDefault;
}  // namespace

void ShowHourglassCursor() {
  // Only the outermost call saves the cursor; a nested one would save the hourglass itself and
  // HideHourglassCursor would then restore that.
  if (gHourglassCount == 0) {
    gSavedCursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
  }
  ++gHourglassCount;
}

void HideHourglassCursor() {
  // A surplus call is ignored, so the count cannot go below zero and spoil the next pair.
  if (gHourglassCount == 0) return;
  if (--gHourglassCount == 0) Screen->SetCursor(gSavedCursor);
}

void ScaleFormToFont(TCustomForm* AForm, TFont* AFont) {
  TkcScreenCanvas canvas;
  int h0 = canvas.FontHeight(AForm->Font());
  AForm->SetFont(AFont);
  int h1 = canvas.FontHeight(AForm->Font());
  // The new font stays set even when nothing is scaled. The test for h0 also keeps the divisions
  // below from dividing by zero.
  if (h0 <= 0 || h0 == h1) return;
  int w = AForm->ClientWidth(), h = AForm->ClientHeight();
  // Scales the form's direct controls by the ratio of the font heights: from 13 to 16, a Left of
  // 26 becomes 32. Controls inside other controls are not visited.
  for (int i = 0; i < AForm->ControlCount(); ++i) {
    TControl* c = AForm->Controls(i);
    c->SetBounds(MulDiv(c->Left(), h1, h0), MulDiv(c->Top(), h1, h0), MulDiv(c->Width(), h1, h0),
                 MulDiv(c->Height(), h1, h0));
  }
  AForm->SetClientSize(MulDiv(w, h1, h0), MulDiv(h, h1, h0));
}

// ---- Message windows ------------------------------------------------------------------------

TkcMessageWindow::~TkcMessageWindow() {
  if (IsWindow(fHandle)) DeallocateHWnd(fHandle);
}

HWND TkcMessageWindow::Handle() {
  // Makes the window on first use and again if it has been destroyed in the meantime, so callers
  // should ask for the handle each time and not keep it.
  if (!IsWindow(fHandle))
    fHandle = AllocateHWnd([this](TMessage& m) {
      // An exception must not unwind through the system code that called the window procedure, so
      // it is reported here.
      try {
        WndProc(m);
      } catch (...) {
        HandleException(std::current_exception());
      }
    });
  return fHandle;
}

void TkcMessageWindow::WndProc(TMessage& AMessage) {
  AMessage.Result = DefWindowProc(fHandle, AMessage.Msg, AMessage.WParam, AMessage.LParam);
}

namespace {
std::map<UINT_PTR, TkcTimer*>& ActiveTimers() {
  static std::map<UINT_PTR, TkcTimer*> timers;
  return timers;
}
// Ids start at 1 and are not handed out again, so a late WM_TIMER of a deleted timer does not
// reach a newer one.
UINT_PTR gNextTimerId = 0;
}  // namespace

void TkcTimerWindow::WndProc(TMessage& AMessage) {
  if (AMessage.Msg == WM_TIMER) {
    // A message queued before its timer was killed finds no timer and is dropped.
    auto it = ActiveTimers().find(AMessage.WParam);
    if (it != ActiveTimers().end()) it->second->TimeOut();
    return;
  }
  TkcMessageWindow::WndProc(AMessage);
}

// The process-wide windows live until the process ends: the window layer's tables may be gone
// before static destructors would free them.
TkcMessageWindow* GetHiddenMessageWindow() {
  static TkcMessageWindow* window = new TkcMessageWindow;
  return window;
}

TkcTimerWindow* GetTimerWindow() {
  static TkcTimerWindow* window = new TkcTimerWindow;
  return window;
}

// ---- TkcTimer -------------------------------------------------------------------------------

TkcTimer::TkcTimer(TComponent* AOwner) : TComponent(AOwner), fId(++gNextTimerId) {}

TkcTimer::~TkcTimer() { StopTimer(); }

void TkcTimer::SetEnabled(bool Value) {
  if (fEnabled == Value) return;
  fEnabled = Value;
  UpdateTimer();
}

void TkcTimer::SetInterval(UINT Value) {
  // Zero is ignored and the old interval stays. A new value restarts a running timer, so its
  // current period begins again.
  if (Value == 0 || Value == fInterval) return;
  fInterval = Value;
  UpdateTimer();
}

void TkcTimer::SetOnTimer(TNotifyEvent Value) {
  fOnTimer = std::move(Value);
  UpdateTimer();
}

void TkcTimer::TimeOut() {
  if (fOnTimer) fOnTimer(this);
}

void TkcTimer::UpdateTimer() {
  // StartTimer does nothing while the timer runs, so it has to be stopped first for a new interval
  // to take effect.
  StopTimer();
  StartTimer();
}

void TkcTimer::StartTimer() {
  if (!fEnabled || fTimerOn || !fOnTimer) return;
  // If SetTimer fails, the timer stays marked as off and out of the map, and the next UpdateTimer
  // tries again.
  SetTimerOn(SetTimer(GetTimerWindow()->Handle(), fId, fInterval) != 0);
}

void TkcTimer::StopTimer() {
  if (!fTimerOn) return;
  KillTimer(GetTimerWindow()->Handle(), fId);
  SetTimerOn(false);
}

void TkcTimer::SetTimerOn(bool Value) {
  // Flag and map change together, so the map holds exactly the running timers. The destructor gets
  // here through StopTimer, which keeps freed timers out of it.
  if (fTimerOn == Value) return;
  fTimerOn = Value;
  if (Value)
    ActiveTimers()[fId] = this;
  else
    ActiveTimers().erase(fId);
}

// ---- Settings controller --------------------------------------------------------------------

TkcSettingsController* GetSettingsController() {
  static TkcSettingsController* controller = new TkcSettingsController;
  return controller;
}

TkcSettingsController::~TkcSettingsController() {
  if (IsWindow(fWindow)) DeallocateHWnd(fWindow);
}

void TkcSettingsController::RegisterControl(TWinControl* AControl) {
  if (std::find(fControls.begin(), fControls.end(), AControl) != fControls.end()) return;
  // The window exists only while controls are registered; UnregisterControl frees it with the last
  // one. It is made again here if it was destroyed in between.
  if (fControls.empty() || !IsWindow(fWindow))
    fWindow = AllocateHWnd([this](TMessage& m) {
      try {
        WndProc(m);
      } catch (...) {
        HandleException(std::current_exception());
      }
    });
  fControls.push_back(AControl);
}

void TkcSettingsController::UnregisterControl(TWinControl* AControl) {
  auto it = std::find(fControls.begin(), fControls.end(), AControl);
  if (it == fControls.end()) return;
  fControls.erase(it);
  if (fControls.empty() && IsWindow(fWindow)) {
    DeallocateHWnd(fWindow);
    fWindow = HWND();
  }
}

void TkcSettingsController::NotifyControls() {
  // SendNotifyMessage calls the procedure of a window of the same thread at once, and a control
  // that registers or unregisters there would change fControls under the loop; hence the copy.
  for (TWinControl* c : std::vector<TWinControl*>(fControls))
    if (c->HandleAllocated()) SendNotifyMessage(c->Handle(), KCM_SETTINGSCHANGED, 0, 0);
}

void TkcSettingsController::WndProc(TMessage& AMessage) {
  if (AMessage.Msg == WM_SETTINGCHANGE && AMessage.WParam == SPI_SETNONCLIENTMETRICS) {
    NotifyControls();
    AMessage.Result = 0;
    return;
  }
  AMessage.Result = DefWindowProc(fWindow, AMessage.Msg, AMessage.WParam, AMessage.LParam);
}

// ---- Mouse tracking -------------------------------------------------------------------------

namespace {
std::vector<TMouseTrackingTimer*>& TrackingList() {
  static std::vector<TMouseTrackingTimer*> list;
  return list;
}

// One step of a tracked caller. Uses locals only: the caller's MouseLeave may end the tracking
// (and free this timer) itself.
void TrackingStep(TMouseTrackingTimer* ATimer) {
  IkcMouseTrackingCaller* caller = ATimer->Caller;
  TWinControl* control = ATimer->Control();
  TPoint cursor;
  GetCursorPos(&cursor);
  bool inside;
  IkcMouseTrackingArea* area = nullptr;
  // A caller with its own area is asked in client coordinates of the control, and counts as left
  // when there is no control or handle. Otherwise the screen rectangle in Bounds decides.
  if (caller && Supports(static_cast<IInterface*>(caller), area)) {
    inside = control && control->HandleAllocated() && area->PtInArea(control->ScreenToClient(cursor));
  } else {
    inside = PtInRect(&ATimer->Bounds, cursor);
  }
  if (inside) return;
  if (control && control->HandleAllocated()) {
    TPoint p = control->ScreenToClient(cursor);
    TRect client = control->ClientRect();
    // Sent only when the cursor is outside the whole client area. If it has left just the tracked
    // part, the control gets no message and only the caller is told.
    if (!PtInRect(&client, p)) SendMessage(control->Handle(), CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(control));
  }
  // The message above may already have ended the tracking and freed the timer, so ATimer is only
  // compared here and not dereferenced.
  if (FindMouseTrackingTimer(caller) == ATimer) caller->MouseLeave();
  EndMouseTracking(caller);
}
}  // namespace

void TMouseTrackingTimer::SetControl(TWinControl* Value) {
  if (fControl) fControl->RemoveFreeNotification(this);
  fControl = Value;
  // Asks to be told when the control is freed; Notification then clears fControl, and TrackingStep
  // copes with null.
  if (fControl) fControl->FreeNotification(this);
}

void TMouseTrackingTimer::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == fControl) fControl = nullptr;
}

void BeginMouseTracking(TWinControl* AControl, const TRect& ABounds, IkcMouseTrackingCaller* ACaller) {
  // A second start for the same caller changes nothing: the first control and bounds stay until
  // EndMouseTracking.
  if (IsMouseTracking(ACaller)) return;
  auto* timer = new TMouseTrackingTimer(nullptr);
  timer->SetControl(AControl);
  timer->Bounds = ABounds;
  if (AControl) MapWindowBounds(AControl->Handle(), HWND(), timer->Bounds);
  timer->Caller = ACaller;
  TrackingList().push_back(timer);
  timer->SetInterval(10);
  // Set last, because a timer does not start without a handler; by now the bounds, caller and
  // interval are in place.
  timer->SetOnTimer([timer](TObject*) { TrackingStep(timer); });
}

void EndMouseTracking(IkcMouseTrackingCaller* ACaller) {
  auto& list = TrackingList();
  auto it = std::find_if(list.begin(), list.end(), [ACaller](auto* t) { return t->Caller == ACaller; });
  if (it == list.end()) return;
  TMouseTrackingTimer* timer = *it;
  // Taken off the list before it is deleted, so that a lookup never finds a timer that is being
  // destroyed.
  list.erase(it);
  delete timer;
}

TMouseTrackingTimer* FindMouseTrackingTimer(IkcMouseTrackingCaller* ACaller) {
  for (auto* t : TrackingList())
    if (t->Caller == ACaller) return t;
  return nullptr;
}

bool IsMouseTracking(IkcMouseTrackingCaller* ACaller) { return FindMouseTrackingTimer(ACaller) != nullptr; }
int MouseTrackingCount() { return static_cast<int>(TrackingList().size()); }
