/*
 * Keeps a tree of client items for each action bar and turns clicks and accelerator keys on a bar
 * into popup menus or action calls. The manager owns the entries and a bar only borrows a pointer
 * to its own, so linking and unlinking go through both sides. Layout turns the visible top-level
 * items into rectangles, and painting, hit testing and clicks share its indexes. The manager also
 * remembers action captions, so that item captions can follow a change. A dialog that lists the
 * actions completes the set.
 */
#include "platform/forms/ActnMan.h"

#include <algorithm>

#include "platform/core/Utf8.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

// ---- client items ---------------------------------------------------------------------------

TActionClientItem* TActionClientItem::Add() {
  fItems.push_back(std::make_unique<TActionClientItem>());
  return fItems.back().get();
}

String TActionClientItem::DisplayCaption() const {
  if (!Caption.empty()) return Caption;
  if (auto* a = dynamic_cast<TCustomAction*>(Action)) return a->Caption();
  return Caption;
}

bool TActionClientItem::Enabled() const {
  auto* a = dynamic_cast<TCustomAction*>(Action);
  // An item without an action counts as enabled, so a sub-menu heading can still be opened.
  return !a || a->Enabled();
}

void TActionClientItem::SetUsageCountRecursive(int count) {
  UsageCount = count;
  for (auto& i : fItems) i->SetUsageCountRecursive(count);
}

void FillMenuFromClients(TMenuItem* target, TActionClientItem* source) {
  // Rebuilds the whole menu, so it can be called before each drop-down to pick up changed items.
  target->Clear();
  for (int i = 0; i < source->Count(); ++i) {
    TActionClientItem* c = source->Items(i);
    if (!c->Visible) continue;
    auto* m = new TMenuItem(nullptr);
    if (c->Action) m->SetAction(c->Action);
    // An item's own caption (with its accelerator) is what the menu shows.
    if (!c->Action || !c->Caption.empty()) m->SetCaption(c->Caption);
    if (c->Count()) FillMenuFromClients(m, c);
    target->Add(m);
  }
}

// ---- TActionManager -------------------------------------------------------------------------

TActionManager::~TActionManager() {
  // The actions can outlive the manager and hold callbacks bound to it. The base destructor cannot
  // remove them, as it no longer reaches this class's RemoveAction.
  for (int i = 0; i < ActionCount(); ++i) Actions(i)->UnRegisterChanges(this);
  for (auto& b : fBars)
    if (b->ActionBar) b->ActionBar->SetActionManager(nullptr);
}

void TActionManager::AddAction(TContainedAction* a) {
  TCustomActionList::AddAction(a);
  auto* custom = dynamic_cast<TCustomAction*>(a);
  // fCaptions also records who is registered, so adding an action twice gives one callback.
  if (!custom || fCaptions.count(a)) return;
  fCaptions[a] = custom->Caption();
  a->RegisterChanges(TNotifyEvent(this, &TActionManager::ActionChanged));
}

void TActionManager::RemoveAction(TContainedAction* a) {
  // Works from the pointer alone, without a cast: ~TContainedAction calls this when the
  // TCustomAction part is already gone.
  if (fCaptions.erase(a)) a->UnRegisterChanges(this);
  TCustomActionList::RemoveAction(a);
}

namespace {
// The caption a linked item takes: the action's; when that marks no accelerator, the item keeps
// the letter it had where the new caption has it ("&Print" becomes "&Print SQL").
String FollowCaption(const String& own, const String& caption) {
  if (caption.find('&') != String::npos) return caption;
  // A doubled '&' is a literal one and is stepped over: in "A && &B" the first hit is at 2, the
  // search goes on from 4 and stops at 5, before the B.
  std::size_t amp = own.find('&');
  while (amp != String::npos && amp + 1 < own.size() && own[amp + 1] == '&') amp = own.find('&', amp + 2);
  if (amp == String::npos || amp + 1 >= own.size()) return caption;
  std::size_t pos = amp + 1;
  // Utf8Decode moves the position on, here and in the loop, so start is the first byte of a whole
  // character. The first match, letter case aside, gets the mark: own caption "E&xit" and new
  // caption "Next" match at byte 2 and give "Ne&xt".
  const char32_t letter = UnicodeUpper(Utf8Decode(own, pos));
  for (std::size_t at = 0; at < caption.size();) {
    const std::size_t start = at;
    if (UnicodeUpper(Utf8Decode(caption, at)) == letter) return caption.substr(0, start) + "&" + caption.substr(start);
  }
  return caption;
}
}  // namespace

void TActionManager::ActionChanged(TObject* Sender) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  auto known = fCaptions.find(a);
  // Also called for changes of state, hint or image, which leave the caption as it was and end
  // here.
  if (!a || known == fCaptions.end() || known->second == a->Caption()) return;
  // The old caption is taken before the record is overwritten; it is what tells linked items from
  // those with a wording of their own.
  const String old = StripHotkey(known->second);
  known->second = a->Caption();
  // Takes itself as an argument to walk the tree. If "Print" becomes "Print SQL", an item "&Print"
  // follows and "Print now" stays; an item with no caption needs nothing, as DisplayCaption asks
  // the action.
  auto follow = [&](auto& self, TActionClientItem& item) -> void {
    if (item.Action == a && !item.Caption.empty() && SameText(StripHotkey(item.Caption), old))
      item.Caption = FollowCaption(item.Caption, a->Caption());
    for (int i = 0; i < item.Count(); ++i) self(self, *item.Items(i));
  };
  for (auto& b : fBars) {
    follow(follow, b->Items);
    if (b->ActionBar) b->ActionBar->Invalidate();
  }
}

TActionBarItem* TActionManager::AddActionBar(TCustomActionBar* bar) {
  fBars.push_back(std::make_unique<TActionBarItem>());
  fBars.back()->ActionBar = bar;
  TActionBarItem* item = fBars.back().get();
  // The entry is in place before this call, because SetActionManager looks for it and would
  // otherwise add a second one.
  if (bar && bar->ActionManager() != this) bar->SetActionManager(this);
  return item;
}

void TActionManager::RemoveActionBar(TCustomActionBar* bar) {
  fBars.erase(std::remove_if(fBars.begin(), fBars.end(), [bar](auto& b) { return b->ActionBar == bar; }), fBars.end());
}

void TActionManager::SetUsageCounts(int count) {
  for (auto& b : fBars) b->Items.SetUsageCountRecursive(count);
}

// ---- TCustomActionBar -----------------------------------------------------------------------

TCustomActionBar::TCustomActionBar(TComponent* AOwner) : TCustomControl(AOwner) {
  fAlign = alTop;
  fHeight = 24;
  fColor = clBtnFace;
  fParentColor = false;
}

TCustomActionBar::~TCustomActionBar() {
  if (fManager) fManager->RemoveActionBar(this);
}

void TCustomActionBar::SetActionManager(TActionManager* m) {
  if (m == fManager) return;
  if (fManager) fManager->RemoveActionBar(this);
  // Must be set before AddActionBar below, which calls back here for a bar that names another
  // manager.
  fManager = m;
  fItem = nullptr;
  if (m) {
    // Asks to be told when the manager goes, so Notification can clear both pointers; fItem points
    // into the manager's entries.
    m->FreeNotification(this);
    for (int i = 0; i < m->ActionBarCount(); ++i)
      if (m->ActionBars(i)->ActionBar == this) fItem = m->ActionBars(i);
    if (!fItem) fItem = m->AddActionBar(this);
  }
  Invalidate();
}

void TCustomActionBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == fManager) {
    fManager = nullptr;
    fItem = nullptr;
  }
}

int TCustomActionBar::ItemWidth(TActionClientItem* item) {
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  return c.TextWidth(StripHotkey(item->DisplayCaption())) + 14;
}

std::vector<std::pair<TActionClientItem*, TRect>> TCustomActionBar::Layout() {
  std::vector<std::pair<TActionClientItem*, TRect>> r;
  if (!Items()) return r;
  int x = 2;
  // Hidden items get no rectangle, so an index into the result is not an index into Items(). With
  // a bar height of 24, a 54-wide item gives {2, 1, 56, 23}, a separator after it {56, 1, 62, 23},
  // and the next starts at 62.
  for (int i = 0; i < Items()->Count(); ++i) {
    TActionClientItem* it = Items()->Items(i);
    if (auto* a = dynamic_cast<TCustomAction*>(it->Action); a && !a->Visible()) continue;
    if (!it->Visible) continue;
    int w = it->IsSeparator() ? 6 : ItemWidth(it);
    r.push_back({it, TRect{x, 1, x + w, fHeight - 1}});
    x += w;
  }
  return r;
}

int TCustomActionBar::ItemAt(int X, int Y) {
  // Separators give -1, so they are neither highlighted nor clicked.
  auto l = Layout();
  for (std::size_t i = 0; i < l.size(); ++i)
    if (PtInRect(&l[i].second, TPoint{X, Y}) && !l[i].first->IsSeparator()) return static_cast<int>(i);
  return -1;
}

void TCustomActionBar::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  HDC dc = c->Handle();
  auto l = Layout();
  TCustomImageList* images = fManager ? fManager->Images : nullptr;
  for (std::size_t i = 0; i < l.size(); ++i) {
    auto [item, rect] = l[i];
    if (item->IsSeparator()) {
      RECT s{rect.left + 2, rect.top + 2, rect.left + 4, rect.bottom - 2};
      DrawEdge(dc, &s, EDGE_ETCHED, BF_LEFT);
      continue;
    }
    if (static_cast<int>(i) == fHot && item->Enabled()) {
      c->Brush()->SetColor(clHighlight);
      c->FillRect(rect);
    }
    auto* a = dynamic_cast<TCustomAction*>(item->Action);
    // This test must match the one in TActionToolBar::ItemWidth, which sizes the entry for the
    // image alone.
    bool imageOnly = dynamic_cast<TActionToolBar*>(this) && images && a && a->ImageIndex() >= 0;
    if (imageOnly) {
      images->Draw(c, rect.left + 3, rect.top + (rect.bottom - rect.top - images->Height()) / 2, a->ImageIndex(),
                   item->Enabled());
    } else {
      c->Brush()->SetStyle(bsClear);
      c->TextExtent("");
      SetTextColor(dc, ColorToRGB(!item->Enabled()              ? clGrayText
                                  : static_cast<int>(i) == fHot ? clHighlightText
                                                                : Font()->Color()));
      RECT t = rect;
      DrawText(dc, item->DisplayCaption(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    c->Brush()->SetStyle(bsSolid);
  }
}

void TCustomActionBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEMOVE: {
      int i = ItemAt(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      if (i != fHot) {
        fHot = i;
        Invalidate();
      }
      break;
    }
    case CM_MOUSELEAVE:
      if (fHot != -1) {
        fHot = -1;
        Invalidate();
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      fPressed = ItemAt(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED: fPressed = -1; break;
    case WM_LBUTTONUP: {
      // Only a button pressed and released on it runs: a press elsewhere, dragged over the bar
      // and let go, chooses nothing.
      const int pressed = fPressed;
      // The press is taken and cleared before the base class runs, so a capture change during that
      // call cannot affect it.
      fPressed = -1;
      TCustomControl::Dispatch(m);
      int i = ItemAt(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      if (i >= 0 && i == pressed) {
        auto l = Layout();
        if (l[i].first->Enabled()) ItemClicked(i, l[i].first);
      }
      return;
    }
  }
  TCustomControl::Dispatch(m);
}

// ---- TActionMainMenuBar ---------------------------------------------------------------------

TActionMainMenuBar::TActionMainMenuBar(TComponent* AOwner) : TCustomActionBar(AOwner) { fHeight = 22; }
TActionMainMenuBar::~TActionMainMenuBar() {
  // Created without an owner, so the bar frees it.
  if (fMenu) fMenu->Free();
}

void TActionMainMenuBar::DropDown(int index) {
  auto l = Layout();
  if (index < 0 || index >= static_cast<int>(l.size())) return;
  TActionClientItem* item = l[index].first;
  if (!item->Count()) {
    if (item->Action) item->Action->Execute();
    return;
  }
  if (!fMenu) fMenu = new TPopupMenu(nullptr);
  fMenu->Images = fManager ? fManager->Images : nullptr;
  FillMenuFromClients(fMenu->Items(), item);
  // Keeps the entry highlighted while the menu is open; PopupBelow returns once it has closed.
  fHot = index;
  Invalidate();
  TPoint p = ClientToScreen(TPoint{l[index].second.left, l[index].second.bottom});
  fMenu->PopupBelow(p.x, p.y, ClientToScreen(TPoint{0, l[index].second.top}).y);
  fHot = -1;
  Invalidate();
}

void TActionMainMenuBar::ItemClicked(int index, TActionClientItem*) { DropDown(index); }

void TActionMainMenuBar::Dispatch(TMessage& m) {
  if (m.Msg == WM_LBUTTONDOWN) {
    TCustomControl::Dispatch(m);
    int i = ItemAt(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    if (i >= 0) {
      // Gives up any capture taken on the press before the popup starts its own mouse handling.
      ReleaseCapture();
      DropDown(i);
    }
    return;
  }
  // The drop-down happened on the press, so the release skips the bar's click handling and runs
  // nothing more.
  if (m.Msg == WM_LBUTTONUP) {
    TCustomControl::Dispatch(m);
    return;
  }
  TCustomActionBar::Dispatch(m);
}

// Alt and a caption's accelerator letter drop that entry down (the form's short cut path).
namespace {
bool MainMenuBarAccelerator(TCustomForm* form, TMessage& m) {
  if (GetKeyState(VK_MENU) >= 0) return false;
  // For letters and digits the virtual key code equals the upper-case character, so 0x46 matches
  // the F of "&File".
  char32_t key = UnicodeUpper(static_cast<char32_t>(m.WParam));
  for (int i = 0; i < form->ComponentCount(); ++i) {
    auto* bar = dynamic_cast<TActionMainMenuBar*>(form->Components(i));
    if (!bar || !bar->Visible()) continue;
    auto l = bar->Layout();
    for (std::size_t k = 0; k < l.size(); ++k) {
      String cap = l[k].first->DisplayCaption();
      auto amp = cap.find('&');
      if (amp == String::npos || amp + 1 >= cap.size()) continue;
      std::size_t pos = amp + 1;
      if (UnicodeUpper(Utf8Decode(cap, pos)) == key) {
        bar->DropDown(static_cast<int>(k));
        return true;
      }
    }
  }
  return false;
}
}  // namespace

// ---- TActionToolBar -------------------------------------------------------------------------

TActionToolBar::TActionToolBar(TComponent* AOwner) : TCustomActionBar(AOwner) { fHeight = 26; }

int TActionToolBar::ItemWidth(TActionClientItem* item) {
  auto* a = dynamic_cast<TCustomAction*>(item->Action);
  // Paint draws the image 3 pixels in, so a 16-wide one takes 23 with 4 left after it.
  if (fManager && fManager->Images && a && a->ImageIndex() >= 0) return fManager->Images->Width() + 7;
  return TCustomActionBar::ItemWidth(item);
}

void TActionToolBar::ItemClicked(int, TActionClientItem* item) {
  if (item->Action) item->Action->Execute();
}

// ---- TPopupActionBar ------------------------------------------------------------------------

TMenuItem* TPopupActionBar::AddAction(TBasicAction* action) {
  auto* m = new TMenuItem(this);
  if (action)
    m->SetAction(action);
  else
    m->SetCaption("-");
  Items()->Add(m);
  return m;
}

// ---- customize ------------------------------------------------------------------------------

void TCustomizeDlg::Show() {
  auto* f = new TForm(nullptr);
  fForm = f;
  f->SetCaption("Customize");
  f->SetBorderStyle(bsDialog);
  f->SetPosition(poMainFormCenter);
  f->SetClientSize(360, 300);
  auto* list = new TListBox(f);
  list->SetParent(f);
  list->SetBounds(8, 8, 344, 248);
  if (ActionManager) {
    TStringList lines;
    for (int i = 0; i < ActionManager->ActionCount(); ++i) {
      auto* a = dynamic_cast<TCustomAction*>(ActionManager->Actions(i));
      if (!a) continue;
      // An action "&Open" in category "File" with Ctrl+O is listed as "File: Open  Ctrl+O".
      String sc = MenuShortCutToText(a->ShortCut());
      lines.Add((a->Category.empty() ? String("(No Category)") : a->Category) + ": " + StripHotkey(a->Caption()) +
                (sc.empty() ? String() : "  " + sc));
    }
    list->Items()->Assign(&lines);
  }
  auto* close = new TButton(f);
  close->SetParent(f);
  close->SetCaption("Close");
  close->SetBounds(277, 266, 75, 25);
  close->SetModalResult(mrOk);
  close->SetDefault(true);
  close->SetCancel(true);
  try {
    f->ShowModal();
  } catch (...) {
    // Cleared before the form is freed, so Form() does not return a dead one. After an exception
    // OnClose is not run.
    fForm = nullptr;
    f->Free();
    throw;
  }
  fForm = nullptr;
  f->Free();
  if (OnClose) OnClose(this);
}

TCustomizeActionBars::TCustomizeActionBars(TComponent* AOwner) : TAction(AOwner) { SetCaption("&Customize..."); }
void TCustomizeActionBars::ExecuteTarget(TObject*) {
  // HandlesTarget accepts any target, null included, and the target is not used here.
  if (CustomizeDlg) CustomizeDlg->Show();
}

namespace forms_detail {
bool MainMenuBarShortCut(TCustomForm* form, TMessage& m) { return MainMenuBarAccelerator(form, m); }
}  // namespace forms_detail
