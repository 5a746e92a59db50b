/*
 * Runs the application's message loop, idle work, hints and error reports, and manages the forms
 * and screen state around them. A form enters the screen's list when it is constructed and leaves
 * it when it is destroyed. Run and ShowModal both pump through HandleMessage, and handlers end
 * those loops by setting a state that the loop tests, not by leaving them directly. Window
 * activation makes a form the screen's active one and then sets the focus, while SetFocusedControl
 * turns focus changes into exit and enter notifications.
 */
#include "platform/forms/Forms.h"

#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <climits>

#include "platform/core/Utf8.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/FormsInternal.h"
#include "platform/forms/Threads.h"

// Form constructors and destructors use these objects, so they have to exist before the first form
// is made.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);
TMouse* Mouse = new TMouse();

namespace {
std::map<int, HCURSOR>& CursorTable() {
  // A static inside the function is built at its first use, so the table doesn't depend on the
  // order in which files are initialised.
  static std::map<int, HCURSOR> t;
  return t;
}

// The program's window that a modal window shown now belongs to: the active one, else the
// active form, else the main form (the program may be in the background); never `form` itself
// nor a window it owns.
HWND ModalOwnerFor(HWND form) {
  TCustomForm* active = Screen->ActiveForm();
  TCustomForm* main = Application->MainForm();
  for (HWND candidate : {GetActiveWindow(), active && active->HandleAllocated() ? active->Handle() : HWND(),
                         main && main->HandleAllocated() ? main->Handle() : HWND()}) {
    if (!candidate || !IsWindowVisible(candidate)) continue;
    bool ownedByForm = false;
    // Follows the owner links up from the candidate. If the form were found there, making the
    // candidate its owner would close a ring of owners.
    for (HWND h = candidate; h && !ownedByForm; h = GetWindow(h, GW_OWNER)) ownedByForm = h == form;
    if (!ownedByForm) return candidate;
  }
  return HWND();
}
}  // namespace

namespace forms_detail {
TCursor& ScreenCursor() {
  static TCursor c = crDefault;
  return c;
}
// Only meaningful inside a catch block, since it reads the exception in flight.
void HandleCurrentException(TObject* Sender) { Application->HandleException(Sender, std::current_exception()); }
// Exceptions that arrive this way have no sender. Each way into the message loop calls this first,
// so the handler is in place whichever one is used.
void EnsureExceptionHandler() {
  SetExceptionHandler([](std::exception_ptr e) { Application->HandleException(nullptr, e); });
}
}  // namespace forms_detail

using namespace forms_detail;

// ---- TCustomForm ----------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  fVisible = false;
  fColor = clBtnFace;
  fParentColor = false;
  fParentFont = false;
  fWidth = 320;
  fHeight = 240;
  fControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  Screen->AddForm(this);
}

void TCustomForm::BeforeDestruction() {
  // Runs OnDestroy while the object is still whole, then clears it so that the destructor doesn't
  // fire it again. The destructor repeats these steps for a form that is destroyed without passing
  // through here.
  if (OnDestroy) OnDestroy(this);
  OnDestroy = nullptr;
  Screen->RemoveForm(this);
  TWinControl::BeforeDestruction();
}

TCustomForm::~TCustomForm() {
  if (OnDestroy) OnDestroy(this);
  Screen->RemoveForm(this);
  // ModalOwnerFor, Close and others ask for the main form, so the application must not keep a
  // pointer to a dead one.
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  while (ControlCount()) Controls(ControlCount() - 1)->Free();
  if (fCanvas) fCanvas->FreeHandle();
}

void TCustomForm::SetBorderStyle(TBorderStyle v) {
  if (v == fFormBorderStyle) return;
  fFormBorderStyle = v;
  // The border is made of window styles that CreateParams chooses, so a live window has to be
  // built again to change it.
  RecreateWnd();
}
void TCustomForm::SetBorderIcons(TBorderIcons v) {
  fBorderIcons = v;
  RecreateWnd();
}
void TCustomForm::SetFormStyle(TFormStyle v) {
  if (v == fFormStyle) return;
  fFormStyle = v;
  // Staying on top can be switched on a live window. For one not made yet, CreateParams reads the
  // stored style.
  if (HandleAllocated())
    SetWindowPos(Handle(), v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
void TCustomForm::SetWindowState(TWindowState v) {
  fWindowState = v;
  // A hidden form only stores the state here; when it is shown, a stored maximized state is
  // applied.
  if (HandleAllocated() && fVisible)
    ShowWindow(Handle(), v == wsMaximized ? SW_SHOWMAXIMIZED : v == wsMinimized ? SW_SHOWMINIMIZED : SW_RESTORE);
}

void TCustomForm::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  // The base class prepares a child control, so the styles that don't suit a top-level window are
  // taken off before the form's own are added.
  p.Style &= ~static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  p.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  switch (fFormBorderStyle) {
    case bsNone: p.Style |= WS_POPUP; break;
    case bsSingle:
    case bsToolWindow: p.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      p.Style |= WS_POPUP | WS_CAPTION | WS_DLGFRAME;
      p.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
  }
  if (fFormBorderStyle == bsToolWindow || fFormBorderStyle == bsSizeToolWin) p.ExStyle |= WS_EX_TOOLWINDOW;
  if (fFormBorderStyle != bsNone) {
    if (fBorderIcons.Contains(biSystemMenu)) p.Style |= WS_SYSMENU;
    // A dialog gets no minimize or maximize box, even when its border icons ask for them.
    if (fBorderIcons.Contains(biMinimize) && fFormBorderStyle != bsDialog) p.Style |= WS_MINIMIZEBOX;
    if (fBorderIcons.Contains(biMaximize) && fFormBorderStyle != bsDialog) p.Style |= WS_MAXIMIZEBOX;
  }
  if (fFormStyle == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  // Only an owner form whose window already exists becomes the owner window. Otherwise the form
  // stands alone, and ShowModal lends it an owner while it runs.
  p.WndParent = HWND();
  if (auto* owner = dynamic_cast<TCustomForm*>(Owner()); owner && owner->HandleAllocated())
    p.WndParent = owner->Handle();
}

void TCustomForm::CreateWindowDone() {
  if (!fText.empty()) SetWindowText(Handle(), fText);
}

void TCustomForm::UpdateWindowPlacement() {
  if (HandleAllocated()) SetWindowPos(Handle(), HWND(), fLeft, fTop, fWidth, fHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

TRect TCustomForm::ClientRect() {
  // The client area depends on the real window's frame, so asking for it creates the window.
  HandleNeeded();
  return TWinControl::ClientRect();
}

TCanvas* TCustomForm::FormCanvas() {
  if (!fCanvas) {
    fCanvas = std::make_unique<TControlCanvas>();
    fCanvas->SetControl(this);
  }
  return fCanvas.get();
}

void TCustomForm::PaintWindow(HDC dc) {
  if (!OnPaint) return;
  TCanvas* c = FormCanvas();
  // The canvas gives up a handle of its own and borrows the paint context for the length of
  // OnPaint. The borrowed handle is taken away on both ways out, since it isn't valid after the
  // paint.
  static_cast<TControlCanvas*>(c)->FreeHandle();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  try {
    OnPaint(this);
  } catch (...) {
    c->SetHandle(HDC());
    throw;
  }
  c->SetHandle(HDC());
}

void TCustomForm::ApplyPosition() {
  // Placement happens once, at the first show, so a form that is moved and hidden comes back where
  // it was.
  if (fPositioned) return;
  fPositioned = true;
  TCustomForm* around = nullptr;
  switch (fPosition) {
    case poMainFormCenter: around = Application->MainForm(); break;
    case poOwnerFormCenter: around = dynamic_cast<TCustomForm*>(Owner()); break;
    case poScreenCenter:
    case poDesktopCenter: break;
    default: return;
  }
  // A reference form that is missing, hidden or the form itself is not used, and the form is
  // centred in the work area instead.
  if (around == this || (around && !around->fVisible)) around = nullptr;
  TRect area = around ? around->BoundsRect() : Screen->WorkAreaRect();
  if (fPosition == poMainFormCenter || fPosition == poOwnerFormCenter) {
    if (!around) area = Screen->WorkAreaRect();
  }
  // In an area from 0 to 1000, a form of width 320 gets a left edge of 340.
  int l = area.left + (area.right - area.left - fWidth) / 2;
  int t = area.top + (area.bottom - area.top - fHeight) / 2;
  SetBounds(l, t, fWidth, fHeight);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& a) {
  if (OnClose) OnClose(this, a);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::Show() {
  SetVisible(true);
  // A form that was already visible is still raised and activated.
  if (HandleAllocated()) {
    BringWindowToTop(Handle());
    SetActiveWindow(Handle());
  }
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::Close() {
  // A modal form only records the result here. The loop in ShowModal sees it and lets CloseModal
  // ask CloseQuery and OnClose.
  if (fFormState.Contains(fsModal)) {
    fModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // OnClose may replace this default, and caNone keeps the form open.
  TCloseAction a = Application->MainForm() == this ? caFree : caHide;
  DoClose(a);
  if (a == caNone) return;
  // For the main form any action but caNone ends the application, caHide and caMinimize included.
  if (Application->MainForm() == this) {
    Application->Terminate();
    Hide();
  } else if (a == caHide) {
    Hide();
  } else if (a == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

void TCustomForm::Release() {
  // The message is posted, not sent, so the form is freed after the handler that called this has
  // returned.
  if (HandleAllocated()) PostMessage(Handle(), CM_RELEASE);
}

void TCustomForm::CloseModal() {
  TCloseAction a = caHide;
  if (!CloseQuery())
    a = caNone;
  else
    DoClose(a);
  if (a == caNone)
    fModalResult = mrNone;
  else if (a == caFree)
    Release();
}

// Shows the form and pumps messages until a result stands. Meanwhile the program's other forms are
// disabled, and they are enabled again on return and on an exception.
TModalResult TCustomForm::ShowModal() {
  if (fVisible || !fEnabled || fFormState.Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  CancelDrag();
  // A window that holds the mouse is told to stop, because it may be disabled in a moment and
  // would miss the release of the button.
  if (GetCapture()) SendMessage(GetCapture(), WM_CANCELMODE);
  ReleaseCapture();
  fFormState.Include(fsModal);
  HWND previousActive = GetActiveWindow();
  // A window of its own owns it while it is up, so that the window system keeps it in front.
  HandleNeeded();
  HWND lentOwner;
  if (!GetWindow(Handle(), GW_OWNER)) {
    lentOwner = ModalOwnerFor(Handle());
    if (lentOwner) SetWindowLong(Handle(), GWL_HWNDPARENT, static_cast<LONG_PTR>(lentOwner.value));
  }
  std::vector<HWND> disabled;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    // Only windows that are enabled now are recorded. In a nested modal form, those disabled by
    // the outer one stay disabled until the outer one ends.
    if (f != this && f->HandleAllocated() && IsWindowVisible(f->Handle()) && IsWindowEnabled(f->Handle())) {
      EnableWindow(f->Handle(), FALSE);
      disabled.push_back(f->Handle());
    }
  }
  // The other windows are enabled before the earlier one is activated, since a disabled window
  // can't properly take over. IsWindow skips those destroyed in the meantime.
  auto restore = [&] {
    for (HWND h : disabled)
      if (IsWindow(h)) EnableWindow(h, TRUE);
    if (lentOwner && HandleAllocated()) SetWindowLong(Handle(), GWL_HWNDPARENT, 0);
    fFormState.Exclude(fsModal);
    if (previousActive && IsWindow(previousActive)) SetActiveWindow(previousActive);
  };
  try {
    Show();
    // Set after Show, so a result from an earlier run, or one set during OnShow, doesn't end this
    // run.
    fModalResult = mrNone;
    do {
      Application->HandleMessage();
      // When the application is ending the form isn't asked: the result is mrCancel and CloseModal
      // is skipped.
      if (Application->Terminated())
        fModalResult = mrCancel;
      else if (fModalResult != mrNone)
        CloseModal();
    } while (fModalResult == mrNone);
    Hide();
  } catch (...) {
    if (HandleAllocated()) Hide();
    restore();
    throw;
  }
  restore();
  return fModalResult;
}

void TCustomForm::SetActiveControl(TWinControl* c) {
  if (c == fActiveControl) return;
  // Null is accepted and clears the active control; anything else must lie in this form and be
  // able to take the focus.
  if (c && (!ContainsControl(c) || !c->CanFocus()))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  fActiveControl = c;
  // On an inactive form the choice is only remembered, and SetWindowFocus applies it at the next
  // activation.
  if (fActive && c && c->HandleAllocated()) ::SetFocus(c->Handle());
}

void TCustomForm::FocusControl(TWinControl* c) {
  if (!c) return;
  bool visibleAndActive = HandleAllocated() && IsWindowVisible(Handle()) && GetActiveWindow() == Handle();
  fActiveControl = c;
  if (visibleAndActive)
    ::SetFocus(c->Handle());
  else if (HandleAllocated() && IsWindowVisible(Handle()))
    ::SetFocus(c->Handle());
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  SetActiveWindow(Handle());
  SetWindowFocus();
}

bool TCustomForm::CanFocus() { return fVisible && fEnabled; }

void TCustomForm::SetWindowFocus() {
  // A form without an active control starts with the first one in tab order. If that can't take
  // the focus, the form's own window does.
  if (!fActiveControl) fActiveControl = FindNextControl(nullptr, true, true, false);
  if (fActiveControl && fActiveControl->CanFocus())
    ::SetFocus(fActiveControl->Handle());
  else if (HandleAllocated())
    ::SetFocus(Handle());
}

// Sends CM_EXIT and CM_ENTER along the path between two controls. Moving from an edit in one panel
// to an edit in another leaves the first edit and its panel, then enters the second panel and its
// edit.
void TCustomForm::SetFocusedControl(TWinControl* c) {
  if (c == fFocusedControl) return;
  if (c != this) fActiveControl = c;
  // Exit from the inside out up to the common ancestor, enter from the outside in.
  while (fFocusedControl && !fFocusedControl->ContainsControl(c)) {
    TWinControl* leaving = fFocusedControl;
    // The state moves on before the message goes out, so an exit handler already sees the parent
    // as focused.
    fFocusedControl = leaving->Parent();
    leaving->Perform(CM_EXIT, 0, 0);
  }
  while (fFocusedControl != c) {
    // Climbs from the target to the ancestor just below the control already entered, so each round
    // goes one level deeper.
    TWinControl* next = c;
    while (next->Parent() != fFocusedControl && next->Parent()) next = next->Parent();
    fFocusedControl = next;
    next->Perform(CM_ENTER, 0, 0);
    if (fFocusedControl != next) return;  // a handler moved the focus
    if (!next->Parent() && next != c) break;
  }
  Screen->SetActiveControl(c);
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(c));
}

// Drops references to the control or to anything inside it, before they can outlive it.
void TCustomForm::ControlRemoving(TControl* c) {
  // Works on a control in the middle of its destruction too: only parent links are followed.
  auto inside = [c](TControl* x) {
    for (TControl* p = x; p; p = p->Parent())
      if (p == c) return true;
    return false;
  };
  if (inside(fActiveControl)) fActiveControl = nullptr;
  // The focus record moves out to the parent, which stays, so that later exits start from a live
  // control.
  if (inside(fFocusedControl)) fFocusedControl = c->Parent();
  if (inside(Screen->ActiveControl())) Screen->SetActiveControl(nullptr);
}

bool TCustomForm::IsShortCut(TMessage& m) {
  bool handled = false;
  if (OnShortCut) OnShortCut(m, handled);
  return handled;
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_VISIBLECHANGED:
      if (fVisible) {
        // The window and its position are settled before OnShow, so the handler can use both and
        // the form doesn't jump after it appears.
        HandleNeeded();
        ApplyPosition();
        fFormState.Include(fsShowing);
        try {
          DoShow();
        } catch (...) {
          fFormState.Exclude(fsShowing);
          throw;
        }
        fFormState.Exclude(fsShowing);
        // Tested again, because OnShow may have hidden the form.
        if (fVisible) ShowWindow(Handle(), fWindowState == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
      } else if (HandleAllocated()) {
        // OnHide runs while the window is still on the screen.
        DoHide();
        ShowWindow(Handle(), SW_HIDE);
      }
      return;
    case WM_ACTIVATE:
      DefaultHandler(m);
      if (LOWORD(m.WParam) != WA_INACTIVE) {
        fActive = true;
        // The screen learns of the form before OnActivate runs. The focus comes last, so a control
        // the handler chose is respected.
        Screen->SetActiveForm(this);
        Perform(CM_ACTIVATE, 0, 0);
        SetWindowFocus();
      } else {
        // The screen's active form is left as it is, so ModalOwnerFor still finds it while the
        // program is in the background.
        fActive = false;
        Perform(CM_DEACTIVATE, 0, 0);
      }
      return;
    case CM_ACTIVATE:
      fFormState.Include(fsActivated);
      Activate();
      return;
    case CM_DEACTIVATE: Deactivate(); return;
    case WM_SETFOCUS:
      DefaultHandler(m);
      // Focus that lands on the form's own window is passed on to the active control. The form
      // counts as focused only when there is none that can take it.
      if (fActiveControl && fActiveControl != this && fActiveControl->CanFocus())
        ::SetFocus(fActiveControl->Handle());
      else
        SetFocusedControl(this);
      return;
    // The message doesn't reach the default handling, which would destroy the window without
    // asking CloseQuery.
    case WM_CLOSE: Close(); return;
    case WM_GETMINMAXINFO:
      // A drag of the window's frame stays within the form's constraints.
      if (auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam)) {
        const TSizeConstraints* c = Constraints();
        // A constraint of 0 means no limit, so the system's own value stays.
        if (c->MinWidth > 0) info->ptMinTrackSize.x = c->MinWidth;
        if (c->MinHeight > 0) info->ptMinTrackSize.y = c->MinHeight;
        if (c->MaxWidth > 0) info->ptMaxTrackSize.x = c->MaxWidth;
        if (c->MaxHeight > 0) info->ptMaxTrackSize.y = c->MaxHeight;
      }
      return;
    // The object is gone after Free, so nothing may touch a member past this point.
    case CM_RELEASE: Free(); return;
    case CM_DIALOGKEY:
      // GetKeyState is negative while a key is down. With Alt held, the Tab and arrow handling is
      // skipped.
      if (GetKeyState(VK_MENU) >= 0) {
        WORD key = static_cast<WORD>(m.WParam);
        bool shift = GetKeyState(VK_SHIFT) < 0;
        if (key == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(fActiveControl, !shift, true);
          m.Result = 1;
          return;
        }
        // Arrows move only among controls of the same parent. The key counts as handled even when
        // there is no neighbour to go to.
        if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) {
          if (fActiveControl) {
            TWinControl* p = fActiveControl->Parent();
            if (p) {
              if (TWinControl* next =
                      p->FindNextControl(fActiveControl, key == VK_RIGHT || key == VK_DOWN, false, true))
                next->SetFocus();
            }
          }
          m.Result = 1;
          return;
        }
      }
      TWinControl::Dispatch(m);
      return;
  }
  TWinControl::Dispatch(m);
}

// ---- TFrame, TScrollBox, THintWindow --------------------------------------------------------

TFrame::TFrame(TComponent* AOwner) : TCustomControl(AOwner) {
  fWidth = 320;
  fHeight = 240;
  fControlStyle.Include(csAcceptsControls);
}

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
  fWidth = 185;
  fHeight = 41;
  fBorderStyle = bsSingle;
  fTabStop = false;
}

void TScrollBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.Style |= WS_VSCROLL;
}

int TScrollBox::ContentHeight() {
  int h = 0;
  // Top is already shifted by the scroll position, so adding fVertPos gives the unscrolled place.
  // A control at -20 with a height of 25, scrolled by 50, ends at 55. Without visible controls the
  // result is 0.
  for (int i = 0; i < ControlCount(); ++i)
    if (Controls(i)->Visible()) h = std::max(h, Controls(i)->Top() + fVertPos + Controls(i)->Height());
  return h;
}

void TScrollBox::UpdateScrollBar() {
  if (!HandleAllocated()) return;
  SetVertScrollBar(Handle(), ContentHeight(), ClientHeight(), fVertPos);
}

void TScrollBox::SetVertPosition(int v) {
  // With a content height of 200 and a client height of 80 the limit is 120. A request for 150
  // from position 100 then ends at 120 and moves the children up by 20.
  int maxPos = std::max(0, ContentHeight() - ClientHeight());
  v = std::clamp(v, 0, maxPos);
  if (v == fVertPos) return;
  int d = fVertPos - v;
  fVertPos = v;
  // Alignment is held back while the children move, so that the layout doesn't work on a
  // half-shifted set.
  DisableAlign();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    c->SetBounds(c->Left(), c->Top() + d, c->Width(), c->Height());
  }
  EnableAlign();
  UpdateScrollBar();
  Invalidate();
}

void TScrollBox::Dispatch(TMessage& m) {
  if (m.Msg == WM_VSCROLL) {
    // The large bound leaves the real limit to SetVertPosition, which clamps to the content.
    SetVertPosition(ScrollMessagePos(this, SB_VERT, m.WParam, fVertPos, 8, ClientHeight(), INT_MAX / 2));
    return;
  }
  if (m.Msg == CM_CONTROLLISTCHANGE || m.Msg == WM_WINDOWPOSCHANGED) {
    // The base class applies the change first, so the scroll bar is computed from the new children
    // and size.
    TWinControl::Dispatch(m);
    UpdateScrollBar();
    return;
  }
  TWinControl::Dispatch(m);
}

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  fVisible = false;
  fColor = clInfoBk;
  fParentColor = false;
  fParentFont = false;
  fFont->Assign(Screen->HintFont());
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  // These styles replace the inherited ones. WS_EX_NOACTIVATE keeps a hint from taking the
  // activation from the form under it.
  p.Style = WS_POPUP | WS_BORDER;
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  p.WndParent = HWND();
}

TRect THintWindow::CalcHintRect(int maxWidth, const String& hint) {
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  RECT r{0, 0, maxWidth, 0};
  DrawText(c.Handle(), hint, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  // The extra room matches the inset in Paint, 2 pixels at the left and 1 at the top. A text of
  // 100 by 13 gets a window of 106 by 15.
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(const TRect& r, const String& hint) {
  fText = hint;
  SetBoundsRect(r);
  HandleNeeded();
  SetWindowPos(Handle(), HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // The flag is set directly because SetWindowPos has already shown the window without activating
  // it.
  fVisible = true;
  Invalidate();
}

// Hides the window but keeps it for the next hint.
void THintWindow::ReleaseHandle() {
  fVisible = false;
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
}

void THintWindow::Paint() {
  TRect r = ClientRect();
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(r);
  r.left += 2;
  r.top += 1;
  Canvas()->Brush()->SetStyle(bsClear);
  DrawText(Canvas()->Handle(), fText, &r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

// ---- TApplication ---------------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

void TApplication::Initialize() {
  // Qt allows one application object per process, so an existing one is kept.
  if (QCoreApplication::instance()) return;
  // Qt keeps references to these for as long as the application object lives, so they can't be
  // locals on the stack.
  static int argc = 1;
  static char name[] = "vantorelle";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}
TApplication::~TApplication() {
  fHintWindow = nullptr;  // owned, freed with the components
  if (fHandle) DeallocateHWnd(fHandle);
}

HWND TApplication::Handle() {
  // The window is made on demand, and made again if it has been destroyed.
  if (!fHandle || !IsWindow(fHandle)) fHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  return fHandle;
}

void TApplication::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_TIMER:
      // Window timers repeat, so it is stopped at the first tick to show the hint once.
      KillTimer(fHandle, 1);
      if (fHintControl) {
        if (!fHintWindow) fHintWindow = new THintWindow(this);
        String text = GetShortHint(fHintControl->Hint());
        POINT p;
        GetCursorPos(&p);
        TRect r = fHintWindow->CalcHintRect(300, text);
        OffsetRect(&r, p.x, p.y + 20);
        fHintWindow->ActivateHint(r, text);
      }
      break;
    case WM_ACTIVATEAPP:
      fActive = m.WParam != 0;
      if (fActive && OnActivate) OnActivate(this);
      if (!fActive && OnDeactivate) OnDeactivate(this);
      break;
    default: m.Result = DefWindowProc(fHandle, m.Msg, m.WParam, m.LParam);
  }
}

String TApplication::ExeName() const {
  char buf[4096];
  // readlink adds no closing zero, so the length it returns sets the end of the string. A failure
  // gives an empty name.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? String(buf, static_cast<std::size_t>(n)) : String();
}

void TApplication::SetHint(const String& v) {
  if (v == fHint) return;
  fHint = v;
  if (OnHint) OnHint(this);
}

// The first single ampersand decides, and a doubled one stands for the character itself. In "Save
// && E&xit" the key is x, in either case; a key of 0 matches nothing.
bool IsAccel(char32_t Key, const String& Caption) {
  for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    std::size_t pos = i + 1;
    // Decoded as UTF-8 from the byte after the mark, so an accelerator may take several bytes.
    return Key && UnicodeUpper(Utf8Decode(Caption, pos)) == UnicodeUpper(Key);
  }
  return false;
}

String GetShortHint(const String& hint) {
  auto bar = hint.find('|');
  // "Open|Opens a file" gives "Open" here and "Opens a file" in GetLongHint. Without a bar both
  // give the whole text.
  return bar == String::npos ? hint : hint.substr(0, bar);
}
String GetLongHint(const String& hint) {
  auto bar = hint.find('|');
  return bar == String::npos ? hint : hint.substr(bar + 1);
}
bool ControlShowsHint(TControl* c) {
  for (; c; c = c->Parent())
    if (!c->ParentShowHint() || !c->Parent()) return c->ShowHint();
  return false;
}

void TApplication::CancelHint() {
  if (fHandle && IsWindow(fHandle)) KillTimer(fHandle, 1);
  // A tick that is already in the queue finds no control and shows nothing.
  fHintControl = nullptr;
  if (fHintWindow) fHintWindow->ReleaseHandle();
}

void TApplication::HintMouseEnter(TControl* c) {
  CancelHint();
  // The long hint goes to OnHint even when hint windows are switched off; the tests below only
  // hold back the window.
  SetHint(c ? GetLongHint(c->Hint()) : String());
  if (!c || !fShowHint || GetShortHint(c->Hint()).empty() || !ControlShowsHint(c)) return;
  fHintControl = c;
  SetTimer(Handle(), 1, static_cast<UINT>(std::max(HintPause, 1)));
}
void TApplication::BringToFront() {
  if (fMainForm && fMainForm->HandleAllocated()) BringWindowToTop(fMainForm->Handle());
}

// Only posts the quit message. The loops end when ProcessMessage takes it from the queue and sets
// fTerminated.
void TApplication::Terminate() { PostQuitMessage(0); }

// Answers whether a message was taken from the queue, and a quit message counts as one.
bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    fTerminated = true;
    return true;
  }
  bool handled = false;
  try {
    if (OnMessage) OnMessage(msg, handled);
  } catch (...) {
    HandleException(this);
    // A message whose OnMessage handler failed is not dispatched as well.
    handled = true;
  }
  if (!handled) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  EnsureExceptionHandler();
  MSG msg;
  while (ProcessMessage(msg)) {
    // Stops at a quit message, so the loop that called into this one can end too.
    if (fTerminated) break;
  }
}

void TApplication::DoIdle() {
  // Work handed over by other threads runs here, on the thread of the message loop.
  CheckSynchronize();
  POINT p;
  GetCursorPos(&p);
  TControl* c = FindDragTarget(p, false);
  if (c && c->Parent() == nullptr && !dynamic_cast<TWinControl*>(c)) c = nullptr;
  UpdateMouseControl(c);
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
    UpdateActions();
  } catch (...) {
    HandleException(this);
  }
  // Comes last, so device contexts used during the idle work are given back before the wait.
  FreeDeviceContexts();
}

void TApplication::Idle(const MSG&) {
  DoIdle();
  // Blocks until a new message arrives, so OnIdle runs once each time the queue empties and not in
  // a busy loop.
  WaitMessage();
}

void TApplication::HandleMessage() {
  EnsureExceptionHandler();
  MSG msg;
  if (!ProcessMessage(msg)) Idle(msg);
}

void TApplication::Run() {
  EnsureExceptionHandler();
  // Cleared so that Run can be entered again after an earlier end.
  fTerminated = false;
  if (fMainForm && ShowMainForm) fMainForm->Show();
  while (!fTerminated) HandleMessage();
}

void TApplication::HandleException(TObject* Sender) { HandleException(Sender, std::current_exception()); }

void TApplication::HandleException(TObject* Sender, std::exception_ptr error) {
  // Outside a catch block current_exception is empty, and then there is nothing to report.
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (EAbort&) {
    return;
  } catch (Exception& e) {
    if (OnException) {
      OnException(Sender, e);
    } else {
      ShowException(e);
    }
  } catch (std::exception& e) {
    // Foreign exceptions are wrapped, so OnException and ShowException deal with one type only.
    Exception wrapped(e.what());
    if (OnException)
      OnException(Sender, wrapped);
    else
      ShowException(wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    if (OnException)
      OnException(Sender, wrapped);
    else
      ShowException(wrapped);
  }
}

void TApplication::ShowException(Exception& E) {
  String msg = E.Message();
  // Adds a full stop when the last byte's code is above that of '.'. "Disk full" becomes "Disk
  // full.", while a text ending in '.', '!' or ')' stays as it is.
  if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
  MessageBox(msg, fTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const String& text, const String& caption, UINT flags) {
  return ::MessageBox(HWND(), text, caption, flags);
}

// ---- TScreen, TMouse ------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
  fMenuFont.SetName("Tahoma");
  fIconFont.SetName("Tahoma");
  fHintFont.SetName("Tahoma");
  fHintFont.SetColor(clInfoText);
}
TScreen::~TScreen() = default;

TCursor TScreen::Cursor() const { return ScreenCursor(); }
void TScreen::SetCursor(TCursor v) {
  if (v == ScreenCursor()) return;
  ScreenCursor() = v;
  if (v != crDefault) {
    ::SetCursor(Cursors(v));
  } else {
    POINT p;
    GetCursorPos(&p);
    // Back at the default, the window under the pointer is asked to choose its own cursor, as it
    // would on a mouse move. Without one the arrow is set.
    HWND w = WindowFromPoint(p);
    if (w)
      SendMessage(w, WM_SETCURSOR, static_cast<WPARAM>(w.value), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    else
      ::SetCursor(LoadCursor({}, IDC_ARROW));
  }
}
HCURSOR TScreen::Cursors(int index) const {
  auto it = CursorTable().find(index);
  // A registered cursor takes precedence over the built-in one with the same number.
  if (it != CursorTable().end()) return it->second;
  return CursorHandle(static_cast<TCursor>(index));
}
void TScreen::SetCursors(int index, HCURSOR h) {
  if (h)
    CursorTable()[index] = h;
  else
    CursorTable().erase(index);
}

void TScreen::AddForm(TCustomForm* f) { fForms.push_back(f); }
void TScreen::RemoveForm(TCustomForm* f) {
  // A second call for the same form finds nothing to erase, so BeforeDestruction and the
  // destructor can both make it.
  fForms.erase(std::remove(fForms.begin(), fForms.end(), f), fForms.end());
  if (fActiveForm == f) SetActiveForm(nullptr);
  if (fActiveControl && fActiveControl->GetParentForm() == f) fActiveControl = nullptr;
}
void TScreen::SetActiveForm(TCustomForm* f) {
  if (f == fActiveForm) return;
  fActiveForm = f;
  if (f) {  // the active form is the first
    fForms.erase(std::remove(fForms.begin(), fForms.end(), f), fForms.end());
    fForms.insert(fForms.begin(), f);
  }
  if (OnActiveFormChange) OnActiveFormChange(this);
}
void TScreen::SetActiveControl(TWinControl* c) {
  if (c == fActiveControl) return;
  fActiveControl = c;
  if (OnActiveControlChange) OnActiveControlChange(this);
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }
TRect forms_detail::PopupBoundsInWorkArea(int X, int Y, int AWidth, int AHeight, int AAboveY) {
  TRect work = Screen->WorkAreaRect();
  MONITORINFO info{};
  if (HMONITOR monitor = MonitorFromPoint(POINT{X, Y}, MONITOR_DEFAULTTONEAREST); monitor && GetMonitorInfo(monitor, &info))
    work = info.rcWork;
  int top = Y;
  if (Y + AHeight > work.bottom) {
    // The popup goes above when it fits there or when there is more room than below. With a work
    // area from 0 to 600, Y at 500, AAboveY at 480 and a height of 150, it starts at 330.
    const int below = work.bottom - Y, above = AAboveY - work.top;
    if (above >= AHeight || above > below) top = AAboveY - AHeight;
  }
  // The top and left limits are applied last, so a popup larger than the area still shows its top
  // left corner.
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - AHeight));
  const int left = std::max<int>(work.left, std::min<int>(X, work.right - AWidth));
  return TRect{left, top, left + AWidth, top + AHeight};
}

TRect TScreen::WorkAreaRect() const {
  RECT r;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}
TRect TScreen::DesktopRect() const {
  return Bounds(0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}
int TScreen::MonitorCount() const { return GetSystemMetrics(SM_CMONITORS); }

TPoint TMouse::CursorPos() const {
  POINT p;
  GetCursorPos(&p);
  return p;
}
void TMouse::SetCursorPos(TPoint p) { ::SetCursorPos(p.x, p.y); }
void TMouse::SetCapture(HWND h) {
  if (h)
    ::SetCapture(h);
  else
    ReleaseCapture();
}
// A negative setting stands for the system's own drag distance.
int TMouse::DragThreshold() const { return fDragThreshold >= 0 ? fDragThreshold : GetSystemMetrics(SM_CXDRAG); }
int TMouse::WheelScrollLines() const {
  // The value 3 stays in force if the query fails.
  UINT n = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &n, 0);
  return static_cast<int>(n);
}

// ---- what the control model reaches through FormsInternal.h ----

TCustomForm* TControl::GetParentForm() const { return dynamic_cast<TCustomForm*>(ParentFormControl()); }

// Gives null for a control that is not a form. The functions below cast without a check, so they
// need a pointer to a real form.
TWinControl* forms_detail::FormControl(TControl* c) { return dynamic_cast<TCustomForm*>(c); }
bool forms_detail::FormKeyPreview(TWinControl* form) { return static_cast<TCustomForm*>(form)->KeyPreview(); }
void forms_detail::FormFocusControl(TWinControl* form, TWinControl* c) {
  static_cast<TCustomForm*>(form)->FocusControl(c);
}
void forms_detail::FormSetFocusedControl(TWinControl* form, TWinControl* c) {
  static_cast<TCustomForm*>(form)->SetFocusedControl(c);
}
void forms_detail::FormControlRemoving(TWinControl* form, TControl* c) {
  static_cast<TCustomForm*>(form)->ControlRemoving(c);
}
void forms_detail::HintMouseEnter(TControl* c) { Application->HintMouseEnter(c); }
void forms_detail::CancelHint() { Application->CancelHint(); }
HCURSOR forms_detail::ScreenCursorHandle(TCursor c) { return Screen->Cursors(c); }

int forms_detail::WheelLines(WPARAM wParam) {
  // The high word is signed, so it has to pass through short. A delta of -240 with 3 lines per
  // notch gives -6.
  return static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA * Mouse->WheelScrollLines();
}
