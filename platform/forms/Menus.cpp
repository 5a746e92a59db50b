/*
 * Builds menu item trees, finds items by short cut and shows popup menus. A key message becomes a
 * short cut that is searched for through the tree, and the item found is clicked. A popup runs its
 * own message loop in PopupBelow: the window's handlers set fChosen and fClosed, the loop ends,
 * and the click follows once the window is hidden. Items linked to an action are refreshed from it
 * just before they are searched, measured or painted, so action state needs no push to the menu.
 */
#include "platform/forms/Menus.h"

#include <algorithm>

#include "platform/core/Utf8.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Forms.h"
#include "platform/forms/FormsInternal.h"
#include "platform/forms/ImgList.h"

// ---- short cuts -----------------------------------------------------------------------------

TShortCut MenuShortCut(WORD Key, TShiftState Shift) { return (Key & 0xFF00) ? 0 : ShortCut(Key, Shift); }

// The high byte is cut off after decoding, which keeps the key within the one-byte codes that
// MenuShortCut accepts.
void MenuShortCutToKey(TShortCut sc, WORD& Key, TShiftState& Shift) {
  ShortCutToKey(sc, Key, Shift);
  Key &= 0xFF;
}

TShortCut ShortCutFromMessage(const TMessage& m) {
  return MenuShortCut(static_cast<WORD>(m.WParam), KeyDataToShiftState());
}

// Single marks vanish and a doubled one becomes a plain '&': "Save && E&xit" gives "Save & Exit".
// A mark at the very end is dropped too.
String StripHotkey(const String& text) {
  String r;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        r += '&';
        ++i;
      }
      continue;
    }
    r += text[i];
  }
  return r;
}

// ---- TMenuItem ------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Each sub-item is taken out of the list and loses its parent link before it is freed. Its own
// destructor then skips the call to Remove, which would throw because the item is no longer
// listed.
TMenuItem::~TMenuItem() {
  if (fAction) fAction->RemoveFreeNotification(this);
  while (!fItems.empty()) {
    TMenuItem* i = fItems.back();
    fItems.pop_back();
    i->fParent = nullptr;
    i->Free();
  }
  if (fParent) fParent->Remove(this);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }
// An item has one parent at a time, so it must be removed from its old menu first. An index out of
// range is clamped to the nearest end.
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (item->fParent) throw EInvalidOperation("Menu inserted twice");
  index = std::clamp(index, 0, Count());
  fItems.insert(fItems.begin() + index, item);
  item->fParent = this;
}
// Only unlinks the item; the caller still has to see to its lifetime.
void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(fItems.begin(), fItems.end(), item);
  if (it == fItems.end()) throw EInvalidOperation("Sub-menu is not in menu");
  fItems.erase(it);
  item->fParent = nullptr;
}
// Detaches the item without freeing it, unlike Clear. A bad index throws from the vector's at().
void TMenuItem::Delete(int index) {
  TMenuItem* i = Items(index);
  Remove(i);
}
void TMenuItem::Clear() {
  while (!fItems.empty()) {
    TMenuItem* i = fItems.back();
    fItems.pop_back();
    i->fParent = nullptr;
    i->Free();
  }
}
int TMenuItem::IndexOf(TMenuItem* item) const {
  auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
}
// Looks at direct sub-items only and returns the first match. Accelerator marks are ignored on
// both sides, so "Open" finds "&Open".
TMenuItem* TMenuItem::Find(const String& caption) const {
  for (TMenuItem* i : fItems)
    if (SameText(StripHotkey(i->fCaption), StripHotkey(caption))) return i;
  return nullptr;
}

TBitmap* TMenuItem::Bitmap() {
  if (!fBitmap) fBitmap = std::make_unique<TBitmap>();
  return fBitmap.get();
}

// The free notification moves from the old action to the new one. Passing null just unlinks, and
// the item keeps the values last copied.
void TMenuItem::SetAction(TBasicAction* a) {
  if (fAction) fAction->RemoveFreeNotification(this);
  fAction = a;
  if (a) {
    a->FreeNotification(this);
    fLinkedCaption = fCaption;  // the new action's caption replaces whatever the item had
    UpdateFromAction();
  }
}

void TMenuItem::UpdateFromAction() {
  auto* a = dynamic_cast<TCustomAction*>(fAction);
  if (!a) return;
  // The caption follows the action only while it equals the last one copied. If the action says
  // "Open" and the item was set to "&Open", the item keeps its mark; the other properties are
  // overwritten on every refresh.
  if (fCaption == fLinkedCaption) fCaption = a->Caption();
  fLinkedCaption = a->Caption();
  fEnabled = a->Enabled();
  fVisible = a->Visible();
  Checked = a->Checked();
  ShortCut = a->ShortCut();
  ImageIndex = a->ImageIndex();
  Hint = a->Hint();
}

// A handler of the item's own takes precedence, and the action then is not executed from here.
void TMenuItem::Click() {
  if (!fEnabled) return;
  if (OnClick) {
    OnClick(this);
  } else if (fAction) {
    fAction->Execute();
  }
}

// Searches depth first in item order. A hidden item does not match, but its sub-items are still
// searched. A disabled match ends the search at this level with false, after which the level above
// goes on with its next item.
bool TMenuItem::ExecuteShortCut(TShortCut sc) {
  // Items without a short cut hold 0, so 0 must not match.
  if (sc == 0) return false;
  // The loop walks a copy, so changes to fItems during the search do not disturb the iteration.
  for (TMenuItem* i : std::vector<TMenuItem*>(fItems)) {
    if (fAction) UpdateFromAction();
    i->UpdateFromAction();
    if (i->ShortCut == sc && i->fVisible) {
      if (!i->fEnabled) return false;
      i->Click();
      return true;
    }
    if (i->Count() && i->ExecuteShortCut(sc)) return true;
  }
  return false;
}

// ---- TMenu ----------------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), fItems(new TMenuItem(nullptr)) {}
// The root item is created without an owner, so the menu frees it here, and the whole item tree
// goes with it.
TMenu::~TMenu() { fItems->Free(); }

bool TMenu::IsShortCut(TMessage& m) { return fItems->ExecuteShortCut(ShortCutFromMessage(m)); }

// ---- TPopupMenu -----------------------------------------------------------------------------

// The menu's window: one row per visible item; a click or Enter chooses, Escape or a click
// outside (capture) closes.
class TPopupMenu::TMenuWindow : public TCustomControl {
public:
  // The window has no owner either; the popup menu's destructor frees it. Colour and font are cut
  // loose from any parent because it shows the system's menu look.
  TMenuWindow(TPopupMenu* menu) : TCustomControl(nullptr), fMenu(menu) {
    fVisible = false;
    fColor = clMenu;
    fParentColor = false;
    fParentFont = false;
    fFont->Assign(Screen->MenuFont());
  }
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    // The no-activate style lets the form below stay the active window while the menu is up.
    p.Style = WS_POPUP | WS_BORDER;
    p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    p.WndParent = HWND();
  }
  // Row numbers elsewhere in this class, fHot included, index this list of visible items,
  // separator lines counted. It is rebuilt on each call, so a changed action shows up at the next
  // paint or hit test.
  std::vector<TMenuItem*> Rows() {
    std::vector<TMenuItem*> r;
    for (int i = 0; i < fMenu->Items()->Count(); ++i) {
      TMenuItem* it = fMenu->Items()->Items(i);
      it->UpdateFromAction();
      if (it->Visible()) r.push_back(it);
    }
    return r;
  }
  int RowHeight(TMenuItem* i) { return i->IsLine() ? 8 : 20; }
  // A row needs 30 pixels for the mark or image, the caption, 30 more plus the text if there is a
  // short cut, and 20 at the end. A 50 pixel caption with a 40 pixel short cut takes 170; the
  // minimum is 80. The height starts at 2, one pixel above the rows and one below.
  void Layout(int x, int y) {
    TMeasureCanvas c;
    c.Font()->Assign(Font());
    int w = 80, h = 2;
    for (TMenuItem* i : Rows()) {
      String sc = MenuShortCutToText(i->ShortCut);
      w = std::max(w, 30 + c.TextWidth(StripHotkey(i->Caption())) + (sc.empty() ? 0 : 30 + c.TextWidth(sc)) + 20);
      h += RowHeight(i);
    }
    SetBounds(x, y, w, h);
  }
  // Must use the same top offset and row heights as Paint. For item, line, item: y 1 to 20 gives
  // 0, 21 to 28 gives -1 for the line, and 29 to 48 gives 2.
  int RowAt(int y) {
    int top = 1, idx = 0;
    for (TMenuItem* i : Rows()) {
      int h = RowHeight(i);
      if (y >= top && y < top + h) return i->IsLine() ? -1 : idx;
      top += h;
      ++idx;
    }
    return -1;
  }
  // Only records the item and closes; PopupBelow clicks it after its loop ends. Bad indexes and
  // disabled items leave the menu open.
  void Choose(int idx) {
    auto rows = Rows();
    if (idx < 0 || idx >= static_cast<int>(rows.size()) || !rows[idx]->Enabled()) return;
    fMenu->fChosen = rows[idx];
    fMenu->CloseMenu();
  }
  void Move(int dir) {
    auto rows = Rows();
    int n = static_cast<int>(rows.size());
    for (int k = 1; k <= n; ++k) {
      // Adding n * 2 keeps the sum positive, so the step wraps at both ends. With 4 rows, going up
      // from row 0 gives (0 - 1 + 8) % 4 = 3. With no hot row, down starts at the first row and up
      // at the last. An empty menu never enters the loop, so there is no division by zero.
      int i = ((fHot < 0 ? (dir > 0 ? -1 : n) : fHot) + dir * k % n + n * 2) % n;
      if (!rows[i]->IsLine() && rows[i]->Enabled()) {
        fHot = i;
        break;
      }
    }
    Invalidate();
  }
  void Paint() override {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(clMenu);
    c->FillRect(r);
    int top = 1, idx = 0;
    for (TMenuItem* i : Rows()) {
      int h = RowHeight(i);
      TRect row{1, top, r.right - 1, top + h};
      if (i->IsLine()) {
        RECT line{row.left + 2, top + 3, row.right - 2, top + 5};
        DrawEdge(c->Handle(), &line, EDGE_ETCHED, BF_TOP);
      } else {
        bool hot = idx == fHot;
        c->Brush()->SetColor(hot ? clHighlight : clMenu);
        c->FillRect(row);
        c->Brush()->SetStyle(bsClear);
        // Disabled wins over hot, so a disabled row under the pointer keeps its grey text.
        c->Font()->SetColor(!i->Enabled() ? clGrayText : hot ? clHighlightText : clMenuText);
        if (i->Checked) c->TextOut(row.left + 6, top + 3, i->RadioItem ? "\xE2\x80\xA2" : "\xE2\x9C\x93");
        if (fMenu->Images && i->ImageIndex >= 0)
          fMenu->Images->Draw(c, row.left + 2, top + 2, i->ImageIndex, i->Enabled());
        RECT tr{row.left + 26, top, row.right - 8, top + h};
        c->TextExtent("");
        SetTextColor(c->Handle(), ColorToRGB(c->Font()->Color()));
        // The caption is drawn with its marks, which DrawText turns into underlines; Layout
        // measures the stripped text for that reason.
        DrawText(c->Handle(), i->Caption(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        String sc = MenuShortCutToText(i->ShortCut);
        if (!sc.empty()) DrawText(c->Handle(), sc, &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        c->Brush()->SetStyle(bsSolid);
      }
      top += h;
      ++idx;
    }
  }
  bool Inside(TPoint p) const { return p.x >= 0 && p.y >= 0 && p.x < fWidth && p.y < fHeight; }
  // While the window holds the capture, mouse messages from outside it arrive here too, with
  // coordinates that may be negative or beyond its size.
  void Dispatch(TMessage& m) override {
    switch (m.Msg) {
      case WM_MOUSEMOVE: {
        const TPoint p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        const TPoint at = ClientToScreen(p);
        // Windows can send a mouse move without any motion, for example when a window appears
        // under the pointer. Comparing with the opening position keeps such a message from arming
        // the menu.
        if (Inside(p) && (at.x != fOpenedAt.x || at.y != fOpenedAt.y)) fArmed = true;
        int i = RowAt(p.y);
        if (i != fHot) {
          fHot = i;
          Invalidate();
        }
        return;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: {
        TPoint p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        if (!Inside(p))
          fMenu->CloseMenu();
        else
          fArmed = true;  // a second click chooses where it is let go
        return;
      }
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: {
        // The release of the click that opened the menu is no choice, wherever it lands.
        TPoint p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        // RowAt looks at y alone, so Inside must rule out a release to the left or right of a row.
        if (fArmed && Inside(p)) Choose(RowAt(p.y));
        return;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:  // with Alt still held after Alt+letter opened the menu
        switch (m.WParam) {
          case VK_ESCAPE: fMenu->CloseMenu(); return;
          case VK_UP: Move(-1); return;
          case VK_DOWN: Move(1); return;
          case VK_RETURN: Choose(fHot); return;
        }
        // Other keys stop here while the menu is up and do not reach the inherited handling.
        return;
      case WM_CHAR:
      case WM_SYSCHAR: {
        // The accelerator letter chooses its item.
        auto rows = Rows();
        char32_t ch = UnicodeUpper(static_cast<char32_t>(m.WParam));
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
          const String& cap = rows[i]->Caption();
          auto amp = cap.find('&');
          if (amp != String::npos && amp + 1 < cap.size()) {
            std::size_t pos = amp + 1;
            // Case does not matter. The first row with this letter ends the search, even if it is
            // disabled and Choose does nothing.
            if (UnicodeUpper(Utf8Decode(cap, pos)) == ch) {
              Choose(i);
              return;
            }
          }
        }
        return;
      }
      case WM_CAPTURECHANGED:
        // Losing the capture to another window dismisses the menu. The fClosed test keeps the
        // menu's own ReleaseCapture from closing it a second time.
        if (!fMenu->fClosed && GetCapture() != Handle()) fMenu->CloseMenu();
        return;
    }
    TCustomControl::Dispatch(m);
  }
  TPopupMenu* fMenu;
  int fHot = -1;
  // Whether a release chooses: the pointer moved over the menu, or a button went down in it.
  bool fArmed = false;
  POINT fOpenedAt{};  // the pointer's screen position when the menu opened
};

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
TPopupMenu::~TPopupMenu() {
  if (fWindow) fWindow->Free();
}

HWND TPopupMenu::WindowHandle() const {
  return fWindow && !fClosed && fWindow->HandleAllocated() ? fWindow->Handle() : HWND();
}

// Can be called repeatedly. fClosed is set before the capture is released because the release
// sends WM_CAPTURECHANGED back to the window.
void TPopupMenu::CloseMenu() {
  if (fClosed) return;
  fClosed = true;
  if (fWindow && fWindow->HandleAllocated()) {
    if (GetCapture() == fWindow->Handle()) ReleaseCapture();
    ShowWindow(fWindow->Handle(), SW_HIDE);
  }
}

void TPopupMenu::Popup(int X, int Y) { PopupBelow(X, Y, Y); }

// Blocks until the menu is closed. OnPopup runs before the layout, so items it adds or hides are
// taken into account. A call while the menu is already shown returns after OnPopup.
void TPopupMenu::PopupBelow(int X, int Y, int AAboveY) {
  fPopupPoint = TPoint{X, Y};
  if (OnPopup) OnPopup(this);
  if (!fClosed) return;
  if (!fWindow) fWindow = new TMenuWindow(this);
  fWindow->fHot = -1;
  fWindow->Layout(X, Y);
  const int width = fWindow->Width(), height = fWindow->Height();
  // With X = 300 and a width of 120, the left edge is 180 for paRight, 240 for paCenter and 300
  // for paLeft.
  const int left = Alignment == paRight ? X - width : Alignment == paCenter ? X - width / 2 : X;
  const TRect bounds = forms_detail::PopupBoundsInWorkArea(left, Y, width, height, AAboveY);
  fWindow->SetBounds(bounds.left, bounds.top, width, height);
  // The press that opened the menu may still be held: its release chooses nothing unless the
  // pointer moved over the menu first.
  fWindow->fArmed = false;
  GetCursorPos(&fWindow->fOpenedAt);
  fChosen = nullptr;
  fClosed = false;
  HWND h = fWindow->Handle();
  ShowWindow(h, SW_SHOWNA);
  SetCapture(h);
  // Keys go to the menu while it is shown.
  HWND oldFocus = GetFocus();
  SetFocus(h);
  try {
    while (!fClosed && !Application->Terminated()) Application->HandleMessage();
  } catch (...) {
    CloseMenu();
    throw;
  }
  // Needed when the loop ended because the application is terminating; otherwise the menu is
  // closed already and this does nothing.
  CloseMenu();
  // The window that had the focus may have been destroyed while the loop ran.
  if (oldFocus && IsWindow(oldFocus)) SetFocus(oldFocus);
  if (OnClose) OnClose(this);
  // The click comes last, when the window is hidden, the focus is back and OnClose has run.
  // fChosen is cleared first, and no member of the menu is used after Click, whose handler may
  // open the menu again.
  if (TMenuItem* chosen = fChosen) {
    fChosen = nullptr;
    chosen->Click();
  }
}

// ---- the control model's short cut path -----------------------------------------------------

namespace forms_detail {

TComponent* MenuComponent(TPopupMenu* menu) { return menu; }

// Goes from the control up through its parents, so the innermost menu that knows the short cut
// runs it.
bool IsPopupShortCut(TControl* control, TMessage& m) {
  for (TControl* c = control; c; c = c->Parent())
    if (TPopupMenu* p = c->PopupMenu(); p && p->IsShortCut(m)) return true;
  return false;
}

bool PopupControlMenu(TControl* control, TPoint screen) {
  TPopupMenu* p = control->PopupMenu();
  if (!p || !p->AutoPopup) return false;
  // Set before Popup so that an OnPopup handler can tell which control the menu is for. The true
  // result comes back only after the menu has closed.
  p->PopupComponent = control;
  p->Popup(screen.x, screen.y);
  return true;
}

// The order decides who wins when a short cut is used twice: the form, its main menu, the menu
// bar, then the action lists among the form's components. The first taker ends the search.
bool IsShortCutForForm(TWinControl* control, TMessage& m) {
  TCustomForm* form = control->GetParentForm();
  if (!form) return false;
  if (form->IsShortCut(m)) return true;
  if (form->Menu() && form->Menu()->IsShortCut(m)) return true;
  if (MainMenuBarShortCut(form, m)) return true;
  TShortCut sc = ShortCutFromMessage(m);
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TCustomActionList*>(form->Components(i)); list && list->IsShortCut(sc)) return true;
  return false;
}

}  // namespace forms_detail
