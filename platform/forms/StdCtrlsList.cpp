// The standard controls: list box and combo box.
#include "platform/forms/StdCtrls.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/core/Clock.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Forms.h"
#include "platform/forms/FormsInternal.h"
#include "platform/forms/StdCtrlsInternal.h"

using namespace stdctrls_detail;

// ---- list box -------------------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* AOwner) : TCustomControl(AOwner), fItems(std::make_unique<TStringList>()) {
  fWidth = 121;
  fHeight = 97;
  fTabStop = true;
  fColor = clWindow;
  fParentColor = false;
  fBorderStyle = bsSingle;
  fControlStyle.Exclude(csClickEvents);  // a selection change clicks (LBN_SELCHANGE)
  fItems->OnChange = TNotifyEvent(this, &TCustomListBox::ItemsChanged);
}
// The handler is unhooked first, so nothing the string list does while it is destroyed can call
// back into a half-destroyed control.
TCustomListBox::~TCustomListBox() { fItems->OnChange = nullptr; }

void TCustomListBox::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style |= WS_VSCROLL;
  if (fHorzExtent > 0) p.Style |= WS_HSCROLL;
}

int TCustomListBox::Count() const { return IsVirtual() ? fVirtualCount : fItems->Count(); }

// Only virtual styles have a count of their own; elsewhere the number of rows is that of fItems,
// so setting it throws. A negative count becomes 0.
void TCustomListBox::SetCount(int v) {
  if (!IsVirtual()) throw EInvalidOperation("Count can be set only in the virtual styles");
  fVirtualCount = std::max(v, 0);
  ItemsChanged(nullptr);
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
  fStyle = v;
  ItemsChanged(nullptr);
}

// Switching mode drops the old selection. Going to single selection also loses the current row,
// because ClearSelection resets fItemIndex there; going to multiple selection keeps that row and
// selects it again.
void TCustomListBox::SetMultiSelect(bool v) {
  fMultiSelect = v;
  ClearSelection();
  if (fItemIndex >= 0) fSelected[fItemIndex] = true;
}

// Virtual rows store no text, so each call asks OnData again; without a handler the text is empty,
// as it is for an index out of range.
String TCustomListBox::ItemText(int i) {
  if (i < 0 || i >= Count()) return String();
  if (IsVirtual()) {
    String data;
    if (OnData) OnData(this, i, data);
    return data;
  }
  return (*fItems)[i];
}

// Runs after every change of rows, style or virtual count, and keeps fSelected exactly Count()
// long, which the code that indexes it relies on. Flags are rebuilt from nothing, so in multiple
// selection only the current row stays selected. With 5 rows left, a current row of 7 becomes -1
// and a top row of 7 becomes 4.
void TCustomListBox::ItemsChanged(TObject*) {
  int n = Count();
  fSelected.assign(static_cast<std::size_t>(n), false);
  if (fItemIndex >= n) fItemIndex = -1;
  if (fItemIndex >= 0) fSelected[fItemIndex] = true;
  fTopIndex = std::clamp(fTopIndex, 0, std::max(0, n - 1));
  UpdateScrollBar();
  Invalidate();
}

// Counts whole rows only: a client height of 97 with 13-pixel rows gives 7, leaving out the partly
// visible eighth. It is at least 1, so paging and scrolling have a row to work with even in a tiny
// window.
int TCustomListBox::VisibleCount() { return std::max(1, ClientHeight() / std::max(fItemHeight, 1)); }

void TCustomListBox::UpdateScrollBar() {
  // Properties may be set before the window exists, when there is no scroll bar to update.
  if (!HandleAllocated()) return;
  fScroller.UpdateBar();
}

// An index out of range means no current row. With multiple selection this moves only the current
// row and the anchor and leaves the selection flags alone.
void TCustomListBox::SetItemIndex(int v) {
  if (v < -1 || v >= Count()) v = -1;
  if (!fMultiSelect) std::fill(fSelected.begin(), fSelected.end(), false);
  fItemIndex = v;
  fAnchorIndex = v;
  if (v >= 0) {
    if (!fMultiSelect) fSelected[v] = true;
    int top = fScroller.TopToShow(v);
    if (top != fTopIndex) SetTopIndex(top);
  }
  Invalidate();
}

void TCustomListBox::SetTopIndex(int v) {
  // The last row may be scrolled right to the top, so the limit is Count() - 1, not the last full
  // page. An empty list gives 0.
  v = Clamp(v, 0, std::max(0, Count() - 1));
  if (v == fTopIndex) return;
  fTopIndex = v;
  UpdateScrollBar();
  Invalidate();
}

void TCustomListBox::SetItemHeight(int v) {
  if (v > 0) fItemHeight = v;
  UpdateScrollBar();
  Invalidate();
}

bool TCustomListBox::Selected(int i) const { return i >= 0 && i < static_cast<int>(fSelected.size()) && fSelected[i]; }
void TCustomListBox::SetSelected(int i, bool v) {
  if (i < 0 || i >= static_cast<int>(fSelected.size()))
    throw EListError("List index out of bounds (" + IntToStr(i) + ")");
  // Single selection goes through SetItemIndex so that the flag and fItemIndex agree. Clearing a
  // row that is not the current one changes nothing.
  if (!fMultiSelect) {
    if (v)
      SetItemIndex(i);
    else if (i == fItemIndex)
      SetItemIndex(-1);
    return;
  }
  fSelected[i] = v;
  Invalidate();
}

int TCustomListBox::SelCount() const {
  // With single selection there is no count to give, and -1 says so.
  if (!fMultiSelect) return -1;
  return static_cast<int>(std::count(fSelected.begin(), fSelected.end(), true));
}

void TCustomListBox::ClearSelection() {
  std::fill(fSelected.begin(), fSelected.end(), false);
  // In single selection no selected row means no current row; in multiple selection the current
  // row is kept as the caret.
  if (!fMultiSelect) fItemIndex = -1;
  Invalidate();
}

void TCustomListBox::SelectAll() {
  if (!fMultiSelect) return;
  std::fill(fSelected.begin(), fSelected.end(), true);
  Invalidate();
}

void TCustomListBox::Clear() {
  if (IsVirtual()) {
    fVirtualCount = 0;
    ItemsChanged(nullptr);
  } else {
    // No direct call to ItemsChanged is needed here: the string list reports the change through
    // OnChange, which the constructor hooked up.
    fItems->Clear();
  }
}

// Takes client coordinates and looks only at y. With top row 3 and 13-pixel rows, y = 30 gives 3 +
// 30 / 13 = 5. Below the last row the result is -1 when Existing is set, otherwise Count().
int TCustomListBox::ItemAtPos(TPoint p, bool Existing) {
  if (p.y < 0) return -1;
  int i = fTopIndex + p.y / std::max(fItemHeight, 1);
  if (i >= Count()) return Existing ? -1 : Count();
  return i;
}

// Inverse of ItemAtPos: with top row 3 and 13-pixel rows, row 5 spans y from 26 to 39. Rows
// scrolled off above get negative coordinates.
TRect TCustomListBox::ItemRect(int i) {
  int y = (i - fTopIndex) * fItemHeight;
  return TRect{0, y, ClientWidth(), y + fItemHeight};
}

// Looks for a row that begins with the prefix, ignoring case. The search begins after start, wraps
// round and tries start itself last: with 5 rows and start 3 the order is 4, 0, 1, 2, 3. A
// negative start begins at row 0.
int TCustomListBox::FindString(const String& prefix, int start) {
  int n = Count();
  if (n == 0) return -1;
  String p = Utf8LowerCase(prefix);
  for (int k = 1; k <= n; ++k) {
    int i = ((start < 0 ? -1 : start) + k) % n;
    // With position 0, rfind can match only at the beginning of the text, so this is a starts-with
    // test that does not scan the rest.
    if (Utf8LowerCase(ItemText(i)).rfind(p, 0) == 0) return i;
  }
  return -1;
}

int TCustomListBox::DoFindData(const String& Data) {
  // A virtual list leaves the search to its handler, and without one nothing is found.
  if (IsVirtual()) return OnDataFind ? OnDataFind(this, Data) : -1;
  // The search starts at the current row, so typing more of its text keeps it.
  return FindString(Data, fItemIndex < 0 ? -1 : fItemIndex - 1);
}

// A child window tells its parent as a native list box does, and CNCommand raises Click when the
// notification comes back as CN_COMMAND. The WS_CHILD test matters because GetParent returns the
// owner for a popup; such a window, like the combo's drop-down, calls Click directly.
void TCustomListBox::SelChanged() {
  if (HandleAllocated() && GetParent(Handle()) && (GetWindowLong(Handle(), GWL_STYLE) & WS_CHILD))
    SendMessage(GetParent(Handle()), WM_COMMAND,
                MAKEWPARAM(static_cast<WORD>(GetWindowLong(Handle(), GWL_ID)), LBN_SELCHANGE),
                static_cast<LPARAM>(Handle().value));
  else
    Click();
}

// The common path for mouse and keyboard selection. The old flags and row are copied first so that
// the end can tell whether anything changed and notify only then.
void TCustomListBox::UserSelect(int index, bool shift, bool ctrl) {
  if (index < 0 || index >= Count()) return;
  std::vector<bool> before = fSelected;
  int oldIndex = fItemIndex;
  if (!fMultiSelect) {
    SetItemIndex(index);
  } else if (ExtendedSelect && shift) {
    int a = fAnchorIndex < 0 ? index : fAnchorIndex;
    if (!ctrl) std::fill(fSelected.begin(), fSelected.end(), false);
    for (int i = std::min(a, index); i <= std::max(a, index); ++i) fSelected[i] = true;
    // The anchor stays where it is, so the next Shift selection starts from the same end: with
    // anchor 2, Shift at 5 selects 2 to 5, and Shift at 3 then selects 2 to 3. Ctrl held as well
    // keeps the rows selected outside the range.
    fItemIndex = index;
  } else if (!ExtendedSelect || ctrl) {
    // Without ExtendedSelect every plain click toggles its row, as Ctrl does with it.
    fSelected[index] = !fSelected[index];
    fItemIndex = fAnchorIndex = index;
  } else {
    std::fill(fSelected.begin(), fSelected.end(), false);
    fSelected[index] = true;
    fItemIndex = fAnchorIndex = index;
  }
  // The multiple selection branches set fItemIndex directly, so the row has to be scrolled into
  // view here; SetItemIndex has already done it for single selection.
  int top = forms_detail::TopToShow(fItemIndex, fTopIndex, VisibleCount());
  if (top != fTopIndex) SetTopIndex(top);
  Invalidate();
  if (before != fSelected || oldIndex != fItemIndex) SelChanged();
}

void TCustomListBox::DrawItem(int i, TRect r, TOwnerDrawState s) {
  // The handler draws only in the owner-draw styles; in lbStandard and lbVirtual it is ignored
  // even when assigned.
  if (OnDrawItem && fStyle != lbStandard && fStyle != lbVirtual) {
    OnDrawItem(this, i, r, s);
    return;
  }
  TCanvas* c = Canvas();
  c->Brush()->SetColor(s.Contains(odSelected) ? clHighlight : Color());
  c->FillRect(r);
  // A clear brush lets the text go over the row's background without painting its own. Paint sets
  // the brush back to solid after each row.
  c->Brush()->SetStyle(bsClear);
  // The canvas sets its font's colour at each drawing call, so the colour goes through the font.
  c->Font()->SetColor(s.Contains(odSelected) ? clHighlightText : Font()->Color());
  c->TextOut(r.left + 2, r.top, ItemText(i));
  if (s.Contains(odFocused)) c->DrawFocusRect(r);
}

void TCustomListBox::Paint() {
  TCanvas* c = Canvas();
  TRect cr = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(cr);
  // DrawItem changes the canvas font's colour, so each paint starts again from the control's font.
  c->Font()->Assign(Font());
  for (int i = fTopIndex; i < Count(); ++i) {
    TRect r = ItemRect(i);
    // A row is skipped only if it starts below the client area, so a partly visible last row is
    // still drawn.
    if (r.top >= cr.bottom) break;
    TOwnerDrawState s;
    if (Selected(i)) s.Include(odSelected);
    if (i == fItemIndex && Focused()) s.Include(odFocused);
    DrawItem(i, r, s);
    c->Brush()->SetStyle(bsSolid);
  }
}

namespace {
// The text a message's LParam points to; empty for none.
String LParamText(const TMessage& m) { return String(m.LParam ? reinterpret_cast<const char*>(m.LParam) : ""); }
}  // namespace

// Messages in the table go to their handler alone; the rest go to TCustomControl. A handler that
// also needs the inherited treatment must therefore call TCustomControl::Dispatch itself, as the
// mouse and key handlers do. Double clicks share the button handler, so the second of two quick
// clicks selects too.
void TCustomListBox::Dispatch(TMessage& m) {
  static constexpr TMessageMethod<TCustomListBox> kMessages[] = {
      {LB_GETCOUNT, &TCustomListBox::LBGetCount},
      {LB_GETCURSEL, &TCustomListBox::LBGetCurSel},
      {LB_SETCURSEL, &TCustomListBox::LBSetCurSel},
      {LB_ADDSTRING, &TCustomListBox::LBAddString},
      {LB_INSERTSTRING, &TCustomListBox::LBInsertString},
      {LB_DELETESTRING, &TCustomListBox::LBDeleteString},
      {LB_RESETCONTENT, &TCustomListBox::LBResetContent},
      {LB_GETTEXT, &TCustomListBox::LBGetText},
      {LB_GETTEXTLEN, &TCustomListBox::LBGetTextLen},
      {LB_FINDSTRING, &TCustomListBox::LBFindString},
      {LB_SELECTSTRING, &TCustomListBox::LBSelectString},
      {LB_GETSEL, &TCustomListBox::LBGetSel},
      {LB_SETSEL, &TCustomListBox::LBSetSel},
      {LB_SELITEMRANGE, &TCustomListBox::LBSelItemRange},
      {LB_GETSELCOUNT, &TCustomListBox::LBGetSelCount},
      {LB_GETTOPINDEX, &TCustomListBox::LBGetTopIndex},
      {LB_SETTOPINDEX, &TCustomListBox::LBSetTopIndex},
      {LB_SETCARETINDEX, &TCustomListBox::LBSetCaretIndex},
      {LB_GETCARETINDEX, &TCustomListBox::LBGetCaretIndex},
      {LB_SETITEMHEIGHT, &TCustomListBox::LBSetItemHeight},
      {LB_GETITEMHEIGHT, &TCustomListBox::LBGetItemHeight},
      {LB_GETITEMRECT, &TCustomListBox::LBGetItemRect},
      {LB_GETITEMDATA, &TCustomListBox::LBGetItemData},
      {LB_SETITEMDATA, &TCustomListBox::LBSetItemData},
      {LB_SETCOUNT, &TCustomListBox::LBSetCount},
      {LB_SETHORIZONTALEXTENT, &TCustomListBox::LBSetHorizontalExtent},
      {LB_ITEMFROMPOINT, &TCustomListBox::LBItemFromPoint},
      {CN_COMMAND, &TCustomListBox::CNCommand},
      {WM_LBUTTONDOWN, &TCustomListBox::WMLButtonDown},
      {WM_LBUTTONDBLCLK, &TCustomListBox::WMLButtonDown},
      {WM_MOUSEMOVE, &TCustomListBox::WMMouseMove},
      {WM_KEYDOWN, &TCustomListBox::WMKeyDown},
      {WM_CHAR, &TCustomListBox::WMChar},
      {WM_VSCROLL, &TCustomListBox::WMVScroll},
      {WM_MOUSEWHEEL, &TCustomListBox::WMMouseWheel},
      {WM_WINDOWPOSCHANGED, &TCustomListBox::WMWindowPosChanged},
  };
  if (!DispatchMessageMethod(*this, kMessages, m)) TCustomControl::Dispatch(m);
}

void TCustomListBox::LBGetCount(TMessage& m) {
  const int n = Count();
  m.Result = n;
}

void TCustomListBox::LBGetCurSel(TMessage& m) { m.Result = fItemIndex; }

void TCustomListBox::LBSetCurSel(TMessage& m) {
  // The signed conversion keeps a WParam of -1 as -1, which clears the selection.
  SetItemIndex(static_cast<int>(static_cast<std::intptr_t>(m.WParam)));
  m.Result = fItemIndex < 0 && static_cast<std::intptr_t>(m.WParam) != -1 ? LB_ERR : fItemIndex;
}

void TCustomListBox::LBAddString(TMessage& m) { m.Result = fItems->Add(LParamText(m)); }

void TCustomListBox::LBInsertString(TMessage& m) {
  int at = static_cast<int>(static_cast<std::intptr_t>(m.WParam));
  // Position -1, or one past the end, appends.
  if (at < 0 || at > fItems->Count()) at = fItems->Count();
  fItems->Insert(at, LParamText(m));
  m.Result = at;
}

void TCustomListBox::LBDeleteString(TMessage& m) {
  int at = static_cast<int>(m.WParam);
  if (at < 0 || at >= fItems->Count()) {
    m.Result = LB_ERR;
    return;
  }
  fItems->Delete(at);
  m.Result = fItems->Count();
}

void TCustomListBox::LBResetContent(TMessage&) { Clear(); }

void TCustomListBox::LBGetText(TMessage& m) {
  const int n = Count();
  int i = static_cast<int>(m.WParam);
  if (i < 0 || i >= n) {
    m.Result = LB_ERR;
    return;
  }
  String t = ItemText(i);
  // The copy includes the terminating zero, so the caller's buffer must hold the length from
  // LB_GETTEXTLEN plus one.
  std::memcpy(reinterpret_cast<char*>(m.LParam), t.c_str(), t.size() + 1);
  m.Result = static_cast<LRESULT>(t.size());
}

void TCustomListBox::LBGetTextLen(TMessage& m) {
  const int n = Count();
  int i = static_cast<int>(m.WParam);
  m.Result = i < 0 || i >= n ? LB_ERR : static_cast<LRESULT>(ItemText(i).size());
}

void TCustomListBox::LBFindString(TMessage& m) {
  m.Result = FindString(LParamText(m), static_cast<int>(static_cast<std::intptr_t>(m.WParam)));
}

void TCustomListBox::LBSelectString(TMessage& m) {
  int i = FindString(LParamText(m), static_cast<int>(static_cast<std::intptr_t>(m.WParam)));
  // When no row matches, the selection stays as it was and the result is -1.
  if (i >= 0) SetItemIndex(i);
  m.Result = i;
}

void TCustomListBox::LBGetSel(TMessage& m) {
  const int n = Count();
  int i = static_cast<int>(m.WParam);
  m.Result = i < 0 || i >= n ? LB_ERR : Selected(i) ? 1 : 0;
}

void TCustomListBox::LBSetSel(TMessage& m) {
  const int n = Count();
  int i = static_cast<int>(static_cast<std::intptr_t>(m.LParam));
  if (!fMultiSelect) {
    m.Result = LB_ERR;
    return;
  }
  // Index -1 applies the new state to all rows.
  if (i == -1)
    std::fill(fSelected.begin(), fSelected.end(), m.WParam != 0);
  else if (i >= 0 && i < n)
    fSelected[i] = m.WParam != 0;
  Invalidate();
}

void TCustomListBox::LBSelItemRange(TMessage& m) {
  const int n = Count();
  if (!fMultiSelect) {
    m.Result = LB_ERR;
    return;
  }
  // The two ends arrive packed in 16-bit halves and may come in either order: 5 and 2 cover rows 2
  // to 5. The loop stops at the last row if the range runs past it.
  int a = LOWORD(static_cast<std::uintptr_t>(m.LParam)), b = HIWORD(static_cast<std::uintptr_t>(m.LParam));
  for (int i = std::min(a, b); i <= std::max(a, b) && i < n; ++i) fSelected[i] = m.WParam != 0;
  Invalidate();
}

void TCustomListBox::LBGetSelCount(TMessage& m) { m.Result = fMultiSelect ? SelCount() : LB_ERR; }

void TCustomListBox::LBGetTopIndex(TMessage& m) { m.Result = fTopIndex; }

void TCustomListBox::LBSetTopIndex(TMessage& m) { SetTopIndex(static_cast<int>(m.WParam)); }

void TCustomListBox::LBSetCaretIndex(TMessage& m) {
  const int n = Count();
  if (static_cast<int>(m.WParam) >= 0 && static_cast<int>(m.WParam) < n) {
    // Moves the current row without touching the selection flags, the anchor or the scroll
    // position, unlike SetItemIndex.
    fItemIndex = static_cast<int>(m.WParam);
    Invalidate();
  }
}

void TCustomListBox::LBGetCaretIndex(TMessage& m) { m.Result = fItemIndex; }

// The row index in WParam is ignored because all rows share one height; a height of 0 is dropped
// by SetItemHeight.
void TCustomListBox::LBSetItemHeight(TMessage& m) { SetItemHeight(LOWORD(static_cast<std::uintptr_t>(m.LParam))); }

void TCustomListBox::LBGetItemHeight(TMessage& m) { m.Result = fItemHeight; }

void TCustomListBox::LBGetItemRect(TMessage& m) {
  const int n = Count();
  int i = static_cast<int>(m.WParam);
  if (i < 0 || i >= n || !m.LParam) {
    m.Result = LB_ERR;
    return;
  }
  *reinterpret_cast<RECT*>(m.LParam) = ItemRect(i);
  m.Result = 1;
}

// The item data lives in the string list's object slot, so it shares storage with Objects. The
// limit is the stored items, not Count(), since virtual rows have no slot.
void TCustomListBox::LBGetItemData(TMessage& m) {
  int i = static_cast<int>(m.WParam);
  m.Result = i < 0 || i >= fItems->Count() ? LB_ERR : reinterpret_cast<LRESULT>(fItems->Objects(i));
}

void TCustomListBox::LBSetItemData(TMessage& m) {
  int i = static_cast<int>(m.WParam);
  if (i < 0 || i >= fItems->Count()) {
    m.Result = LB_ERR;
    return;
  }
  fItems->PutObject(i, reinterpret_cast<TObject*>(m.LParam));
}

void TCustomListBox::LBSetCount(TMessage& m) {
  // SetCount would throw here; a message sender gets LB_ERR instead.
  if (!IsVirtual()) {
    m.Result = LB_ERR;
    return;
  }
  SetCount(static_cast<int>(m.WParam));
}

void TCustomListBox::LBSetHorizontalExtent(TMessage& m) {
  // Remembered even without a window, because CreateParams adds the horizontal scroll bar when the
  // extent is above 0.
  fHorzExtent = static_cast<int>(m.WParam);
  if (HandleAllocated()) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    // The maximum is the last position, not the size: an extent of 300 gives 0 to 299.
    si.nMax = std::max(0, fHorzExtent - 1);
    si.nPage = static_cast<UINT>(ClientWidth());
    SetScrollInfo(Handle(), SB_HORZ, &si, TRUE);
  }
}

// The low word is the nearest row and the high word tells whether the point lies past the last
// one: below a list of 4 rows the answer is 3 and 1.
void TCustomListBox::LBItemFromPoint(TMessage& m) {
  const int n = Count();
  int i = ItemAtPos(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, false);
  bool outside = i >= n;
  m.Result = MAKELONG(static_cast<WORD>(std::min(i, std::max(n - 1, 0))), outside ? 1 : 0);
}

void TCustomListBox::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == LBN_SELCHANGE) Click();
}

void TCustomListBox::WMLButtonDown(TMessage& m) {
  TCustomControl::Dispatch(m);
  if (CanFocus() && !Focused()) SetFocus();
  int i = ItemAtPos(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, true);
  // A click below the last row gives -1 and leaves the selection alone.
  if (i >= 0) UserSelect(i, (m.WParam & MK_SHIFT) != 0, (m.WParam & MK_CONTROL) != 0);
}

void TCustomListBox::WMMouseMove(TMessage& m) {
  const int n = Count();
  TCustomControl::Dispatch(m);
  // Dragging moves the selection only in single selection, and only while this window holds the
  // mouse capture.
  if ((m.WParam & MK_LBUTTON) && GetCapture() == Handle() && !fMultiSelect) {
    int y = GET_Y_LPARAM(m.LParam);
    int i = ItemAtPos(TPoint{GET_X_LPARAM(m.LParam), std::max(0, y)}, true);
    // Past the bottom edge the target is the first row not fully in view, so UserSelect scrolls on
    // by one: with top row 3 and 7 visible rows it is row 10. Above the top edge it is the row
    // before the top one.
    if (y >= ClientHeight()) i = std::min(n - 1, fTopIndex + VisibleCount());
    if (y < 0) i = std::max(0, fTopIndex - 1);
    if (i >= 0 && i != fItemIndex) UserSelect(i, false, false);
  }
}

void TCustomListBox::WMKeyDown(TMessage& m) {
  const int n = Count();
  TCustomControl::Dispatch(m);
  // The key is tested after the inherited dispatch, so one set to 0 there counts as handled.
  if (m.WParam == 0 || n == 0) return;
  int i = fItemIndex;
  switch (m.WParam) {
    case VK_UP: i = std::max(0, i - 1); break;
    case VK_DOWN: i = std::min(n - 1, i + 1); break;
    case VK_HOME: i = 0; break;
    case VK_END: i = n - 1; break;
    // Paging moves one row less than a full page, so a row of the old page stays in view: with 7
    // visible rows, row 10 goes to 4 and row 4 goes to 10.
    case VK_PRIOR: i = std::max(0, i - VisibleCount() + 1); break;
    case VK_NEXT: i = std::min(n - 1, std::max(i, 0) + VisibleCount() - 1); break;
    case VK_SPACE:
      // Space acts like a Ctrl click: it toggles the current row and keeps the others.
      if (fMultiSelect && fItemIndex >= 0) UserSelect(fItemIndex, false, true);
      return;
    default: return;
  }
  UserSelect(i, GetKeyState(VK_SHIFT) < 0, false);
}

void TCustomListBox::WMChar(TMessage& m) {
  TCustomControl::Dispatch(m);
  char32_t ch = static_cast<char32_t>(m.WParam);
  // Control characters are no search text, and in multiple selection WMKeyDown has already used
  // the space to toggle.
  if (!AutoComplete || ch < 32 || (ch == ' ' && fMultiSelect)) return;
  DWORD now = GetTickCount();
  // Characters typed within the delay add up to one prefix; a longer pause starts a new one.
  if (now - fLastKeyTime > AutoCompleteDelay) fSearch.clear();
  fLastKeyTime = now;
  fSearch += Utf8Encode(ch);
  int i = DoFindData(fSearch);
  // The same letter again steps to the next row starting with it.
  String one = Utf8Encode(ch);
  bool sameLetter = true;
  for (std::size_t p = 0; p < fSearch.size(); p += one.size())
    if (fSearch.compare(p, one.size(), one) != 0) sameLetter = false;
  // If "ss" matches nothing, the search falls back to "s" from the row after the current one. A
  // prefix of mixed letters without a match leaves the selection alone.
  if (i < 0 && sameLetter && !IsVirtual()) i = FindString(one, fItemIndex);
  if (i >= 0) UserSelect(i, false, false);
}

void TCustomListBox::WMVScroll(TMessage& m) { SetTopIndex(fScroller.ScrollPos(m.WParam)); }

void TCustomListBox::WMMouseWheel(TMessage& m) {
  TCustomControl::Dispatch(m);
  // Scrolls only if the inherited dispatch has not already handled the wheel.
  if (!m.Result) SetTopIndex(fScroller.WheelPos(m.WParam));
  m.Result = 1;
}

void TCustomListBox::WMWindowPosChanged(TMessage& m) {
  TCustomControl::Dispatch(m);
  // A new height changes how many rows fit, so the bar must be updated.
  UpdateScrollBar();
}

// ---- combo box ------------------------------------------------------------------------------

// The drop-down: a list box on a non-activating popup window.
class TCustomComboBox::TDropList : public TCustomListBox {
public:
  // The list gets no owner, so the combo box has to free it, and fCombo is a plain pointer back.
  TDropList(TCustomComboBox* combo) : TCustomListBox(nullptr), fCombo(combo) {
    fVisible = false;
    fTabStop = false;
  }
  void CreateParams(TCreateParams& p) override {
    TCustomListBox::CreateParams(p);
    // The inherited style is replaced, not extended: as a popup instead of a child the list can
    // reach beyond the form, and WS_EX_NOACTIVATE keeps a click from activating it.
    p.Style = WS_POPUP | WS_BORDER | WS_VSCROLL;
    p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    p.WndParent = HWND();
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_LBUTTONUP) {
      TCustomListBox::Dispatch(m);
      // The press has already selected the row, so the release takes it as the choice and closes
      // the list.
      fCombo->ListClosed(ItemIndex());
      return;
    }
    TCustomListBox::Dispatch(m);
  }
  TCustomComboBox* fCombo;
};

namespace {
// The text margin, the painting and the click test all use this width and must agree.
constexpr int kDropButtonWidth = 17;
}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TCustomEdit(AOwner), fItems(std::make_unique<TStringList>()) {
  fWidth = 145;
  fHeight = 21;
  // The text area ends where the drop-down button begins: a long text scrolls its end and the
  // caret into view beside the button, not under it.
  fRightMargin = kDropButtonWidth + 2;
}
TCustomComboBox::~TCustomComboBox() {
  if (fList) fList->Free();
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
  fStyle = v;
  fCursor = v == csDropDownList ? crDefault : crIBeam;
  Invalidate();
}

LRESULT TCustomComboBox::DialogCode() {
  LRESULT r = DLGC_WANTARROWS | DLGC_WANTCHARS;
  // While the list is open, Enter and Escape must reach WMKeyDown instead of the form's default
  // and cancel buttons.
  if (fDropped) r |= DLGC_WANTALLKEYS;
  return r;
}

void TCustomComboBox::SetItemIndex(int v) {
  if (v < -1 || v >= fItems->Count()) v = -1;
  fItemIndex = v;
  String t = v >= 0 ? (*fItems)[v] : String();
  if (t != fText) {
    fText = t;
    // Offsets into the old text might lie past the end of the new one, so caret and selection
    // return to the start.
    fSelStart = fSelEnd = fAnchor = 0;
    Perform(CM_TEXTCHANGED, 0, 0);
  }
  Invalidate();
}

void TCustomComboBox::Change() {
  // Ties the index to the text after an edit: it becomes -1 when no item matches.
  fItemIndex = fItems->IndexOf(fText);
  TCustomEdit::Change();
}

void TCustomComboBox::SetDroppedDown(bool v) {
  if (v == fDropped) return;
  if (v) {
    // The handler runs before the items are copied, so it can still fill or change them.
    if (OnDropDown) OnDropDown(this);
    if (!fList) fList = new TDropList(this);
    fList->Items()->Assign(fItems.get());
    fList->Font()->Assign(Font());
    // Shows at most DropDownCount rows and at least one: with a limit of 8, 3 items give 3 rows
    // and an empty list gives 1.
    int rows = std::max(1, std::min(DropDownCount, fItems->Count()));
    const TPoint p = ClientToScreen(TPoint{0, fHeight});
    // Opens up from the box where the work area has no room below it.
    const TRect bounds =
        forms_detail::PopupBoundsInWorkArea(p.x, p.y, fWidth, rows * fList->ItemHeight() + 2, ClientToScreen(TPoint{0, 0}).y);
    fList->SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    // Comes after Assign, which rebuilds the list's state, and after SetBounds, so that scrolling
    // to the row uses the new height.
    fList->SetItemIndex(fItemIndex);
    fList->HandleNeeded();
    // Shown without activation, so the keyboard focus stays with the combo box, which handles the
    // keys for the list.
    ShowWindow(fList->Handle(), SW_SHOWNA);
    fDropped = true;
  } else {
    if (fList && fList->HandleAllocated()) ShowWindow(fList->Handle(), SW_HIDE);
    // Cleared before OnCloseUp, so the handler already sees the list as closed.
    fDropped = false;
    if (OnCloseUp) OnCloseUp(this);
  }
  Invalidate();
}

// A chosen row of -1 only closes the list, and choosing the current row again raises no events.
// The list closes first, so the change and select handlers run after OnCloseUp.
void TCustomComboBox::ListClosed(int chosen) {
  SetDroppedDown(false);
  if (chosen >= 0 && chosen != fItemIndex) {
    SetItemIndex(chosen);
    Change();
    if (OnSelect) OnSelect(this);
  }
}

void TCustomComboBox::Paint() {
  TCustomEdit::Paint();
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  RECT b{r.right - kDropButtonWidth, 0, r.right, r.bottom};
  DrawFrameControl(c->Handle(), &b, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (fDropped ? DFCS_PUSHED : 0));
}

void TCustomComboBox::Dispatch(TMessage& m) {
  static constexpr TMessageMethod<TCustomComboBox> kMessages[] = {
      {WM_SYSKEYDOWN, &TCustomComboBox::WMKeyDown},  {WM_KEYDOWN, &TCustomComboBox::WMKeyDown},
      {WM_CHAR, &TCustomComboBox::WMChar},           {WM_LBUTTONDOWN, &TCustomComboBox::WMLButtonDown},
      {WM_KILLFOCUS, &TCustomComboBox::WMKillFocus},
  };
  if (!DispatchMessageMethod(*this, kMessages, m)) TCustomEdit::Dispatch(m);
}

void TCustomComboBox::WMKeyDown(TMessage& m) {
  WORD key = static_cast<WORD>(m.WParam);
  bool alt = GetKeyState(VK_MENU) < 0;
  // Alt+Down arrives as WM_SYSKEYDOWN, which is why the table sends both key messages here.
  if ((key == VK_DOWN && alt) || key == VK_F4) {
    SetDroppedDown(!fDropped);
    return;
  }
  if (fDropped && (key == VK_RETURN || key == VK_ESCAPE)) {
    ListClosed(key == VK_RETURN ? fList->ItemIndex() : -1);
    return;
  }
  if (key == VK_UP || key == VK_DOWN) {
    // Goes past TCustomEdit, so the arrow keys do not also move the caret in the text.
    TCustomControl::Dispatch(m);
    int base = fDropped ? fList->ItemIndex() : fItemIndex;
    // For an empty list the upper limit is -1 and Clamp still returns 0; the count test below then
    // prevents a selection.
    int i = Clamp(base + (key == VK_UP ? -1 : 1), 0, fItems->Count() - 1);
    if (fDropped) {
      // While the list is open the arrows move only its highlight; the combo's own value waits for
      // Enter or a click.
      fList->SetItemIndex(i);
    } else if (fItems->Count() > 0 && i != fItemIndex) {
      SetItemIndex(i);
      Change();
      if (OnSelect) OnSelect(this);
    }
    return;
  }
  TCustomEdit::Dispatch(m);
}

void TCustomComboBox::WMChar(TMessage& m) {
  if (fStyle == csDropDownList) {
    TCustomControl::Dispatch(m);
    char32_t ch = static_cast<char32_t>(m.WParam);
    if (ch < 32) return;
    String prefix = Utf8LowerCase(Utf8Encode(ch));
    // Each character is a search of its own, starting after the current item and trying that one
    // last: with 4 items and index 2 the order is 3, 0, 1, 2. An empty list never enters the loop,
    // so there is no division by zero.
    for (int k = 1; k <= fItems->Count(); ++k) {
      int i = (fItemIndex + k) % fItems->Count();
      if (Utf8LowerCase((*fItems)[i]).rfind(prefix, 0) == 0) {
        SetItemIndex(i);
        Change();
        if (OnSelect) OnSelect(this);
        break;
      }
    }
    return;
  }
  TCustomEdit::Dispatch(m);
}

void TCustomComboBox::WMLButtonDown(TMessage& m) {
  // In csDropDownList the whole control opens the list; otherwise only the button does, and clicks
  // in the text go to the edit.
  if (fStyle == csDropDownList || GET_X_LPARAM(m.LParam) >= ClientWidth() - kDropButtonWidth) {
    TCustomControl::Dispatch(m);
    if (CanFocus() && !Focused()) SetFocus();
    SetDroppedDown(!fDropped);
    return;
  }
  TCustomEdit::Dispatch(m);
}

void TCustomComboBox::WMKillFocus(TMessage& m) {
  // Closes without ListClosed, so a row highlighted but not confirmed is dropped.
  if (fDropped) SetDroppedDown(false);
  TCustomEdit::Dispatch(m);
}
