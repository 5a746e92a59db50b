// The editor control: window messages, keys, mouse, focus, the clipboard, drag and drop,
// the key-table difference and the memo's edit messages.
#include <algorithm>
#include <cstring>

#include "editor/SxEditInternal.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdActns.h"
#include "platform/win/ShellApi.h"

namespace {

using namespace sxedit;

constexpr UINT EM_GETSELTEXT = WM_USER + 62;

// GetKeyState sets the top bit of its signed 16-bit result while the key is down, which makes it
// negative.
bool IsKeyHeld(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

UINT SxEditClipboardFormat() {
  // Registered once per process. Windows gives the same number for the same name in every process,
  // so editors in different programs can exchange blocks.
  static const UINT format = RegisterClipboardFormat(SX_EDIT_CLIPBOARD_FORMAT_NAME);
  return format;
}

// Takes apart what ClipboardWrite puts together: a mode byte, the text and a NUL. Only an empty
// block is refused.
bool SxEditReadClipboardBlock(const std::string& Block, TSxSelectionMode& Mode, String& Text) {
  if (Block.empty()) return false;
  const unsigned char m = static_cast<unsigned char>(Block[0]);
  // A mode byte above the known modes is read as a normal selection instead of being cast to a
  // value no case handles.
  Mode = m <= smColumn ? static_cast<TSxSelectionMode>(m) : smNormal;
  // The search starts at 1 so that a mode byte of 0 is not taken for the end. A NUL at 6 leaves
  // the five bytes 1 to 5; without a NUL the rest of the block is text.
  const std::size_t nul = Block.find('\0', 1);
  Text = Block.substr(1, nul == std::string::npos ? std::string::npos : nul - 1);
  return true;
}

// ---- window messages ----------------------------------------------------------------------

void TCustomSxEdit::WndProc(TMessage& Message) {
  // Alt+Backspace already ran its command; its system character is dropped.
  if (Message.Msg == WM_SYSCHAR && Message.WParam == 8 && (Message.LParam & (1 << 29))) return;
  TCustomControl::WndProc(Message);
}

LRESULT TCustomSxEdit::DialogCode() {
  LRESULT r = TCustomControl::DialogCode() | DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (WantTabs) r |= DLGC_WANTTAB;
  // With DLGC_WANTALLKEYS Enter reaches the editor instead of pressing the dialog's default
  // button.
  if (WantReturns) r |= DLGC_WANTALLKEYS;
  return r;
}

void TCustomSxEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Answering 1 says the background is done, so nothing is erased before painting, which would
    // flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_PAINT:
      if (!m.WParam && HandleAllocated()) {
        // Paint reads the region's rectangles: BeginPaint leaves only their bounding box.
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        // The region has to be fetched before the inherited handling calls BeginPaint, which
        // validates it. For a region of one rectangle fPaintRects gets nothing.
        if (GetUpdateRgn(Handle(), rgn, FALSE) == COMPLEXREGION) fPaintRects = GetRegionRects(rgn);
        DeleteObject(rgn);
        try {
          TCustomControl::Dispatch(m);
        } catch (...) {
          // The rectangles hold for this one paint; left behind after an exception they would be
          // taken for those of the next.
          fPaintRects.clear();
          throw;
        }
        fPaintRects.clear();
        return;
      }
      break;
    case WM_HSCROLL:
      // LParam is 0 for the window's own scroll bar; a scroll bar control sends its handle there,
      // and its message goes to the base class.
      if (m.LParam == 0) {
        HandleHScroll(m.WParam);
        m.Result = 0;
        return;
      }
      break;
    case WM_VSCROLL:
      if (m.LParam == 0) {
        HandleVScroll(m.WParam);
        m.Result = 0;
        return;
      }
      break;
    case WM_SETFOCUS:
      TCustomControl::Dispatch(m);
      ProcessCommand(ecFocusGained, 0, nullptr);
      InitializeCaret();
      // A selection hidden while the editor had no focus shows again, so its rows need painting.
      if (fHideSelection && HasSelection()) InvalidateSelection();
      return;
    case WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      ProcessCommand(ecFocusLost, 0, nullptr);
      if (!Focused() && !CaretAlwaysShown) {
        HideCaretIfShown();
        DestroyCaret();
        if (fHideSelection && HasSelection()) InvalidateSelection();
      }
      return;
    // Ends here, so the default handling, which would release the mouse capture, does not run.
    case WM_CANCELMODE: return;
    case WM_TIMER:
      if (m.WParam == kFinishRowsTimer) {
        // Windows timers repeat, so this one is stopped by hand. It is stopped before the work, so
        // a timer set anew inside FinishSomeRows would stay.
        KillTimer(Handle(), kFinishRowsTimer);
        if (fWrapPlugin) fWrapPlugin->FinishSomeRows();
        m.Result = 0;
        return;
      }
      break;
    // Without the capture the pointer is no longer followed, so automatic scrolling ends.
    case WM_CAPTURECHANGED: fScrollTimer->SetEnabled(false); break;
    case WM_SETCURSOR:
      // Only for the client area of this very window; over borders and child windows the default
      // handling picks the cursor.
      if (LOWORD(static_cast<std::uintptr_t>(m.LParam)) == HTCLIENT &&
          m.WParam == static_cast<WPARAM>(Handle().value) && !Designing()) {
        UpdateMouseCursor();
        m.Result = 1;
        return;
      }
      break;
    case WM_COPY:
      CopyToClipboard();
      m.Result = 1;
      return;
    case WM_CUT:
      if (!GetReadOnly()) CutToClipboard();
      m.Result = 1;
      return;
    case WM_PASTE:
      if (!GetReadOnly()) PasteFromClipboard();
      m.Result = 1;
      return;
    case WM_CLEAR:
      if (!GetReadOnly()) SetSelText(String());
      return;
    case WM_UNDO: Undo(); return;
    case WM_DROPFILES: {
      const HDROP drop(static_cast<std::uintptr_t>(m.WParam));
      std::vector<String> files;
      POINT pt{};
      // With the option off no names are read, but the message still ends here and its handle is
      // freed.
      if (fOptions & eoDropFiles) {
        // The index 0xFFFFFFFF asks for the number of files.
        const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
          String path(DragQueryFile(drop, i, nullptr, 0), '\0');
          // The length asked for above excludes the terminator, while the size passed here
          // includes it; a std::string has room for one after its last character. The resize then
          // takes the length really copied.
          path.resize(DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size() + 1)));
          files.push_back(std::move(path));
        }
        DragQueryPoint(drop, &pt);
      }
      // The handle is freed before the handler runs, so a handler that throws leaks nothing.
      DragFinish(drop);
      m.Result = 0;
      if (!files.empty()) DropFiles(pt.x, pt.y, files);
      return;
    }
    case WM_GETTEXTLENGTH:
      m.Result = ControlState().Contains(csDocking) ? 0 : static_cast<LRESULT>(GetText().size());
      return;
    case WM_GETTEXT: {
      m.Result = 0;
      // WParam is the buffer's size including the terminator. A size of 0 has to leave here, as
      // WParam - 1 would wrap to a huge count.
      if (m.WParam == 0 || !m.LParam) return;
      const String t = GetText();
      // Cut at a character boundary so the buffer holds whole characters.
      std::size_t n = std::min<std::size_t>(t.size(), m.WParam - 1);
      while (n > 0 && !Utf8IsBoundary(t, n)) --n;
      // For the text "aé" and a buffer of 3 bytes n starts at 2, inside the two-byte é, and has
      // stepped back to 1.
      std::memcpy(reinterpret_cast<char*>(m.LParam), t.data(), n);
      reinterpret_cast<char*>(m.LParam)[n] = 0;
      m.Result = static_cast<LRESULT>(n);
      return;
    }
    case WM_SETTEXT:
      m.Result = 0;
      fLines->SetText(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
      m.Result = -1;
      return;
    // The message goes on to the default handling, which types the result as characters;
    // ImeComposition has counted them so that KeyPress skips them.
    case WM_IME_COMPOSITION: ImeComposition(m.LParam); break;
    case WM_IME_ENDCOMPOSITION: SetImeComposition(String()); break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

void TCustomSxEdit::ImeComposition(LPARAM Flags) {
  if (!HandleAllocated()) return;
  const HIMC context = ImmGetContext(Handle());
  if (!context) return;
  auto read = [&](LPARAM index) {
    // The first call, without a buffer, answers the size in bytes. A negative answer is an error
    // and is read as an empty string.
    const LONG n = ImmGetCompositionString(context, static_cast<DWORD>(index), nullptr, 0);
    String s(static_cast<std::size_t>(std::max<LONG>(n, 0)), '\0');
    ImmGetCompositionString(context, static_cast<DWORD>(index), s.data(), static_cast<DWORD>(s.size()));
    return s;
  };
  if (Flags & GCS_RESULTSTR) {
    // The result goes in whole, as one step; the default handling then types it again as
    // characters, which the key-press handler skips.
    const String result = read(GCS_RESULTSTR);
    // Counted in characters, not bytes, since KeyPress is called once for each character: "né" is
    // three bytes but two calls.
    fImeCharsToSkip = SxCharCount(result);
    ProcessCommand(ecImeStr, 0, const_cast<char*>(result.c_str()));
  }
  if (Flags & GCS_COMPSTR) SetImeComposition(read(GCS_COMPSTR));
  ImmReleaseContext(Handle(), context);
}

void TCustomSxEdit::SetImeComposition(const String& Value) {
  if (Value == fImeComposition) return;
  fImeComposition = Value;
  // Shown over the caret's row, not part of the text: its row is painted again.
  InvalidateRows(CaretDisplayRow(), CaretDisplayRow());
}

// While other controls are registered for the focus, the last one in the list gets it in place of
// the editor.
void TCustomSxEdit::SetFocus() {
  if (!fFocusControls.empty()) {
    ::SetFocus(fFocusControls.back());
    return;
  }
  TCustomControl::SetFocus();
}

// ---- keys ---------------------------------------------------------------------------------

TSxEditorCommand TCustomSxEdit::KeyToCommand(WORD Key, TShiftState Shift) {
  // A two-key shortcut is tried first, with the key remembered from the last call; only then is
  // the key looked up on its own.
  int i = fKeystrokes->FindKeycode2(fPendingKey, fPendingShift, Key, Shift);
  if (i < 0) i = fKeystrokes->FindKeycode(Key, Shift);
  const TSxEditorCommand cmd = i >= 0 ? fKeystrokes->Items(i)->Command() : ecNone;
  // Only a key from 30 to 145 that ran no command is remembered as a possible first half. Any
  // other, such as Ctrl itself (17), clears the memory, as does a key that ran a command.
  if (cmd != ecNone || Key < 30 || Key > 145) {
    fPendingKey = 0;
    fPendingShift = TShiftState{};
  } else {
    fPendingKey = Key;
    fPendingShift = Shift;
  }
  return cmd;
}

// The keyboard handlers come before the key table and can take a key by setting it to 0.
void TCustomSxEdit::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  fKbdHandler.ExecuteKeyDown(this, Key, Shift);
  if (Key == 0) {
    // A key without a code (a letter the shell has no key code for, as é) or one a handler took
    // runs no command: its character is typed, even after a key that ran one.
    fStateFlags &= ~stIgnoreNextChar;
    return;
  }
  const TSxEditorCommand cmd = KeyToCommand(Key, Shift);
  if (cmd != ecNone) {
    // Clearing the key tells the caller it is used up. The flag makes KeyPress drop the character
    // Windows may still deliver for the same key.
    Key = 0;
    fStateFlags |= stIgnoreNextChar;
    ProcessCommand(cmd, 0, nullptr);
  } else {
    // A command key such as an arrow delivers no character, so its flag may still be set;
    // uncleared, it would swallow what is typed now.
    fStateFlags &= ~stIgnoreNextChar;
  }
}

void TCustomSxEdit::KeyUp(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyUp(Key, Shift);
  fKbdHandler.ExecuteKeyUp(this, Key, Shift);
}

void TCustomSxEdit::KeyPress(char32_t& Key) {
  // Comes before the base class and the handlers, so they do not see these characters: the text
  // already went in through ecImeStr.
  if (fImeCharsToSkip >= 1) {
    --fImeCharsToSkip;
    return;
  }
  if (fStateFlags & stIgnoreNextChar) {
    fStateFlags &= ~stIgnoreNextChar;
    return;
  }
  TCustomControl::KeyPress(Key);
  fKbdHandler.ExecuteKeyPress(this, Key);
  // Key is passed by reference, so what is typed is the character as the base class and the
  // handlers left it.
  ProcessCommand(ecChar, Key, nullptr);
}

// ---- mouse --------------------------------------------------------------------------------

TDisplayPoint TCustomSxEdit::PixelsToCaretRowColumn(int X, int Y) {
  TDisplayPoint p = PixelsToNearestRowColumn(X, Y);
  // The inner maximum keeps the range valid when there are no rows: the row is then 1.
  p.Row = MinMax(p.Row, 1, std::max(DisplayRowCount(), 1));
  // Over a wide character the nearer of its two edges: rounding to the nearest column stops
  // within half a cell of its middle.
  const TDisplayPoint cell{PixelsToRowColumn(X, Y).Column, p.Row};
  const TBufferCoord b = DisplayToBufferPos(cell, false);
  const int l = b.Line - 1;
  // Rounding to the nearest column is enough on plain lines, past the line's end and on tabs; the
  // rest is for characters more than one cell wide.
  if (b.Line < 1 || b.Line > fLines->Count() || fLines->IsPlainLine(l) || b.Char > fLines->CharCount(l) ||
      fLines->LineRef(l)[fLines->CharOffset(l, b.Char)] == '\t')
    return p;
  const int from = fLines->CharToColumn(l, b.Char), to = fLines->CharToColumn(l, fLines->ClusterEnd(l, b.Char));
  if (to - from < 2) return p;
  // On a wrapped row the display column starts again while from and to count along the whole line,
  // so the column in the line is asked for separately.
  const int lineCol = fWrapPlugin ? fWrapPlugin->DisplayToBufferPos(cell).Char : cell.Column;
  // For a character on columns 5 and 6 (from 5, to 7) with the pointer in column 6, start is 6 -
  // (6 - 5) = 5. With cells 8 pixels wide its middle lies 8 pixels right of its left edge, and the
  // caret goes to column 5 or 7.
  const int start = cell.Column - (lineCol - from);
  const int middle = RowColumnToPixels(DisplayCoord(start, p.Row)).x + (to - from) * fCharWidth / 2;
  p.Column = X < middle ? start : start + (to - from);
  return p;
}

void TCustomSxEdit::ComputeCaret(int X, int Y) { SetCaretDisplayPos(PixelsToCaretRowColumn(X, Y)); }

void TCustomSxEdit::ComputeScroll(int X, int Y) {
  // Scrolling by itself needs a held button or a running drag; otherwise the timer is stopped.
  if (!MouseCapture() && !Dragging() && !IsDragging()) {
    fScrollTimer->SetEnabled(false);
    return;
  }
  RECT r{fGutterWidth, 0, fGutterWidth + fColumnsInWindow * fCharWidth, fRowsInWindow * fRowHeight};
  if (fBorderStyle == bsNone) {
    r.left += 2;
    r.top += 2;
    r.right -= 2;
    r.bottom -= 2;
  }
  // The speed grows with the distance and is never 0 outside the text area: 20 pixels left of it
  // with cells 8 wide gives -2 - 1 = -3, and a pointer exactly on the right edge gives 1.
  if (X < r.left)
    fScrollDeltaX = (X - r.left) / fCharWidth - 1;
  else if (X >= r.right)
    fScrollDeltaX = (X - r.right) / fCharWidth + 1;
  else
    fScrollDeltaX = 0;
  if (Y < r.top)
    fScrollDeltaY = (Y - r.top) / fRowHeight - 1;
  else if (Y >= r.bottom)
    fScrollDeltaY = (Y - r.bottom) / fRowHeight + 1;
  else
    fScrollDeltaY = 0;
  fScrollTimer->SetEnabled(fScrollDeltaX != 0 || fScrollDeltaY != 0);
}

void TCustomSxEdit::ScrollTimerTick(TObject*) {
  POINT pt;
  // The pointer may rest outside the window without sending moves, so each tick asks for its
  // position.
  GetCursorPos(&pt);
  const TPoint c = ScreenToClient(TPoint{pt.x, pt.y});
  TDisplayPoint p = PixelsToRowColumn(c.x, c.y);
  p.Row = MinMax(p.Row, 1, std::max(DisplayRowCount(), 1));
  if (fScrollDeltaX != 0) {
    SetLeftColumn(fLeftColumn + fScrollDeltaX);
    // Uses fLeftColumn as it stands after SetLeftColumn, which may have stopped at a limit, so the
    // caret goes to the edge really shown.
    p.Column = fLeftColumn + (fScrollDeltaX > 0 ? fColumnsInWindow : 0);
  }
  if (fScrollDeltaY != 0) {
    // With Shift held each step is a whole window of rows.
    SetTopRow(fTopRow + (IsKeyHeld(VK_SHIFT) ? fScrollDeltaY * fRowsInWindow : fScrollDeltaY));
    p.Row = fTopRow + (fScrollDeltaY > 0 ? fRowsInWindow - 1 : 0);
    p.Row = MinMax(p.Row, 1, std::max(DisplayRowCount(), 1));
  }
  const TBufferCoord b = DisplayToBufferPos(p);
  if (!(b == fCaretPos)) {
    PaintLockGuard lock(this);
    SetCaretPosInternal(b);
    // The selection grows only while the button is held. In a drag without the capture the caret
    // alone moves, to show where the block would go.
    if (MouseCapture()) SetSelEnd(fCaretPos);
  }
  // Measures again, so the timer stops when the pointer is back inside or the button is up.
  ComputeScroll(c.x, c.y);
}

void TCustomSxEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Kept because placing the caret below may change the selection; the left button puts both ends
  // back to see whether the press hit the block.
  const TBufferCoord oldBegin = fSelBegin, oldEnd = fSelEnd;
  bool wasSel = false;
  if (Button == mbLeft && HasSelection()) {
    wasSel = true;
    // The point MouseMove measures the drag distance from and DragOver returns the caret to when
    // the drag leaves.
    fMouseDownPos = TPoint{X, Y};
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // The second press of a double click ends here; going on would replace the word DblClick
  // selects.
  if (Button == mbLeft && Shift.Contains(ssDouble)) return;
  fKbdHandler.ExecuteMouseDown(this, static_cast<int>(Button), Shift, X, Y);
  if (Button == mbRight) {
    if (!HasOption(eoRightMouseMovesCursor)) return;
    // A right press inside the selection keeps it, so a context menu can act on it.
    if (HasSelection() && IsPointInSelection(DisplayToBufferPos(PixelsToRowColumn(X, Y), false))) return;
    // Asked for while the ends still span the block; once they are equal there is nothing left to
    // tell which rows to repaint.
    InvalidateSelection();
    fSelEnd = fSelBegin;
  }
  bool mayDrag = false;
  if (Button == mbLeft || Button == mbRight) ComputeCaret(X, Y);
  if (Button == mbLeft) {
    fSelBegin = oldBegin;
    fSelEnd = oldEnd;
    SetMouseCapture(true);
    fStateFlags &= ~stWaitForDrag;
    // A block is dragged in any selection mode (a column block as a column block).
    if (wasSel && HasOption(eoDragDropEditing) && X >= fGutterWidth + 2 &&
        IsPointInSelection(DisplayToBufferPos(PixelsToRowColumn(X, Y), false))) {
      // The press may still become a drag or a plain click, so the selection is left alone:
      // MouseMove starts the drag, MouseUp drops the selection.
      fStateFlags |= stWaitForDrag;
      mayDrag = true;
    }
  }
  if (!mayDrag && !(fStateFlags & stDoubleClicked)) {
    // With Shift the selection's start stays and its end follows the caret; without it a new
    // selection begins at the caret.
    if (Shift.Contains(ssShift)) {
      SetSelEnd(fCaretPos);
    } else {
      if (HasOption(eoAltSetsColumnMode) && fActiveSelMode != smLine)
        SetSelectionMode(Shift.Contains(ssAlt) ? smColumn : smNormal);
      SetSelBegin(fCaretPos);
    }
  }
  if (X < fGutterWidth) fStateFlags |= stGutterClickPending;
  // The right button reports its gutter click at once; the others wait for MouseUp, which leaves
  // the right button out.
  if ((fStateFlags & stGutterClickPending) && Button == mbRight) FireGutterClick(Button, X, Y);
  Update();
  SetFocus();
  if (HandleAllocated() && fFocusControls.empty()) ::SetFocus(Handle());
}

void TCustomSxEdit::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (MouseCapture() && (fStateFlags & stWaitForDrag)) {
    // Below the system's drag distance the move counts as a shaky click and changes nothing.
    if (std::abs(fMouseDownPos.x - X) >= GetSystemMetrics(SM_CXDRAG) ||
        std::abs(fMouseDownPos.y - Y) >= GetSystemMetrics(SM_CYDRAG)) {
      fStateFlags &= ~stWaitForDrag;
      BeginDrag(false);
    }
    return;
  }
  if (Shift.Contains(ssLeft) && MouseCapture()) {
    ComputeScroll(X, Y);
    TDisplayPoint p = PixelsToCaretRowColumn(X, Y);
    // On an axis that is scrolling the timer moves the caret, so here it keeps its place on that
    // axis.
    if (fScrollDeltaX != 0) p.Column = CaretDisplayColumn();
    if (fScrollDeltaY != 0) p.Row = CaretDisplayRow();
    SetCaretPosInternal(DisplayToBufferPos(p));
    SetSelEnd(fCaretPos);
    if ((fStateFlags & stGutterClickPending) && fCaretPos.Line != fSelBegin.Line) fStateFlags |= stGutterDragging;
  }
}

void TCustomSxEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  fKbdHandler.ExecuteMouseUp(this, static_cast<int>(Button), Shift, X, Y);
  fScrollTimer->SetEnabled(false);
  if (Button == mbRight && Shift == TShiftState{ssRight} && PopupMenu()) return;
  SetMouseCapture(false);
  // A gutter click counts only when the button is both pressed and released over the gutter.
  if ((fStateFlags & stGutterClickPending) && X < fGutterWidth && Button != mbRight) {
    FireGutterClick(Button, X, Y);
  } else if ((fStateFlags & stWaitForDrag) && !(fStateFlags & stDoubleClicked)) {
    // The press on the block never became a drag, so it is an ordinary click after all: the caret
    // goes there and, without Shift, the selection goes away.
    ComputeCaret(X, Y);
    if (!Shift.Contains(ssShift)) SetSelBegin(fCaretPos);
    SetSelEnd(fCaretPos);
    fStateFlags &= ~stWaitForDrag;
  }
  fStateFlags &= ~(stDoubleClicked | stGutterClickPending | stGutterDragging);
}

void TCustomSxEdit::DblClick() {
  // The event brings no coordinates, so the pointer's position is asked for.
  POINT pt;
  GetCursorPos(&pt);
  const TPoint c = ScreenToClient(TPoint{pt.x, pt.y});
  if (c.x >= fGutterWidth + 2) {
    if (!HasOption(eoNoSelection)) SelectWordAt(fCaretPos);
    TCustomControl::DblClick();
    // Tells MouseDown and MouseUp not to replace the word just selected. Releasing the capture as
    // well keeps MouseMove from stretching it.
    fStateFlags |= stDoubleClicked;
    SetMouseCapture(false);
  } else {
    TCustomControl::DblClick();
  }
}

void TCustomSxEdit::UpdateMouseCursor() {
  POINT pt;
  GetCursorPos(&pt);
  const TPoint c = ScreenToClient(TPoint{pt.x, pt.y});
  TCursor cursor;
  if (c.x < fGutterWidth) {
    cursor = fGutter->Cursor();
  } else {
    const TBufferCoord b = DisplayToBufferPos(PixelsToRowColumn(c.x, c.y), false);
    // The arrow shows that a press here would pick up the block instead of placing the caret.
    if (HasOption(eoDragDropEditing) && !MouseCapture() && IsPointInSelection(b))
      cursor = crArrow;
    else
      cursor = Cursor();
    if (OnMouseCursor) OnMouseCursor(this, b, cursor);
    int k = cursor;
    // Runs after the event, so a handler's choice wins over that of OnMouseCursor.
    fKbdHandler.ExecuteMouseCursor(this, b, k);
    cursor = static_cast<TCursor>(k);
  }
  ::SetCursor(Screen->Cursors(cursor));
}

// ---- clipboard ----------------------------------------------------------------------------

void TCustomSxEdit::ClipboardWrite(const String& Text) {
  // Copying nothing leaves the clipboard's contents in place.
  if (Text.empty()) return;
  std::string block;
  block.reserve(Text.size() + 2);
  // The mode goes first, so that a paste into an editor puts a column block back as one; other
  // programs take the plain text stored beside it.
  block += static_cast<char>(fActiveSelMode);
  block += Text;
  block += '\0';
  Clipboard()->SetTextWithData(Text, SxEditClipboardFormat(), block);
}

void TCustomSxEdit::CopyToClipboard() {
  if (!HasSelection()) return;
  String text;
  if (fActiveSelMode == smColumn && HasOption(eoTrimTrailingSpaces)) {
    // With trimming on, the lines of a column block would lose their trailing blanks and the block
    // its even width. The option is put back on both ways out.
    fOptions &= ~eoTrimTrailingSpaces;
    try {
      text = GetSelText();
    } catch (...) {
      fOptions |= eoTrimTrailingSpaces;
      throw;
    }
    fOptions |= eoTrimTrailingSpaces;
  } else {
    text = GetSelText();
  }
  ClipboardWrite(text);
}

void TCustomSxEdit::CutToClipboard() {
  if (GetReadOnly() || !HasSelection()) return;
  UndoBlockGuard block(this);
  // Written before the text is deleted: if the clipboard throws, the text is still there.
  ClipboardWrite(GetSelText());
  SetSelText(String());
}

bool TCustomSxEdit::CanPaste() const {
  return !GetReadOnly() && (Clipboard()->HasFormat(CF_TEXT) || Clipboard()->HasFormat(SxEditClipboardFormat()));
}

void TCustomSxEdit::PasteFromClipboard() {
  if (!CanPaste()) return;
  FirePaintTransient(ttBefore);
  {
    PaintLockGuard lock(this);
    UndoBlockGuard block(this);
    // Set once chPasteBegin is recorded, so that chPasteEnd follows exactly then, after an
    // exception too; the undo list needs the two in pairs.
    bool bracket = false;
    fTrimmed.clear();
    try {
      std::string data;
      TSxSelectionMode mode;
      String text;
      // The editor's own format is tried first because it carries the selection mode; plain text
      // is the fallback.
      if (Clipboard()->GetData(SxEditClipboardFormat(), data) && SxEditReadClipboardBlock(data, mode, text)) {
        fUndoList->AddChange(chPasteBegin, BlockFirst(), BlockLast(), smNormal);
        bracket = true;
        TBufferCoord start = fCaretPos;
        if (HasSelection()) {
          // Recorded while the selected text is still there, before the insertion replaces it.
          RecordSelectionDelete(chDelete);
          start = BlockFirst();
          const TBufferCoord last = BlockLast();
          fSelBegin = start;
          fSelEnd = last;
          // A line block is replaced from the beginning of its first line, wherever in that line
          // the selection started.
          if (fActiveSelMode == smLine) start.Char = 1;
          if (fActiveSelMode == smColumn && mode != smColumn) {
            // Text goes in where the block's removal leaves the caret, on the block's last line.
            SetSelTextPrimitive(smColumn, String(), true);
            start = fCaretPos;
          }
        }
        SetSelTextPrimitive(mode, text, true);
        fActiveSelMode = mode;
        if (mode != smColumn) RecordInsertion(chPaste, start);
      } else if (Clipboard()->HasFormat(CF_TEXT)) {
        text = Clipboard()->AsText();
        fUndoList->AddChange(chPasteBegin, BlockFirst(), BlockLast(), smNormal);
        bracket = true;
        // Asked once: a block of no width in column mode becomes a selection of its corners
        // when the mode changes.
        const bool selected = HasSelection();
        if (selected)
          RecordSelectionDelete(chDelete);
        else
          fActiveSelMode = fSelectionMode;
        const TBufferCoord start = selected ? BlockFirst() : fCaretPos;
        const TBufferCoord last = selected ? BlockLast() : fCaretPos;
        fSelBegin = start;
        fSelEnd = last;
        SetSelTextInMode(text);
        if (fActiveSelMode != smColumn) RecordInsertion(chPaste, start);
      }
    } catch (...) {
      if (bracket) fUndoList->AddChange(chPasteEnd, BlockFirst(), BlockLast(), smNormal);
      throw;
    }
    if (bracket) fUndoList->AddChange(chPasteEnd, BlockFirst(), BlockLast(), smNormal);
  }
  // From here on the paint lock and the undo block are released, so the view is brought up to date
  // for the finished paste.
  if (HasOption(eoHideShowScrollbars)) UpdateScrollBars();
  EnsureCaretVisible();
  StatusChanged(scSelection);
  FirePaintTransient(ttAfter);
}

// ---- drag and drop ------------------------------------------------------------------------

void TCustomSxEdit::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  TCustomControl::DragOver(Source, X, Y, State, Accept);
  auto* src = dynamic_cast<TCustomSxEdit*>(Source);
  // Only text dragged from an editor is taken, and only when this one can be changed; otherwise
  // Accept stays as the inherited call left it.
  if (!src || GetReadOnly()) return;
  Accept = true;
  SetDragCursor(IsKeyHeld(VK_CONTROL) ? crMultiDrag : crDrag);
  if (src != this) {
    ComputeCaret(X, Y);
    return;
  }
  if (State != dsDragLeave) {
    TDisplayPoint p = PixelsToRowColumn(X, Y);
    // Held within the visible cells, so that moving the caret does not scroll by itself; scrolling
    // is left to the timer ComputeScroll starts.
    p.Column = MinMax(p.Column, fLeftColumn, fLeftColumn + std::max(fColumnsInWindow - 1, 0));
    p.Row = MinMax(p.Row, fTopRow, fTopRow + std::max(fRowsInWindow - 1, 0));
    SetCaretPosInternal(DisplayToBufferPos(p));
    ComputeScroll(X, Y);
  } else {
    // When the drag leaves, the caret goes back to where the button was pressed.
    ComputeCaret(fMouseDownPos.x, fMouseDownPos.y);
  }
}

void TCustomSxEdit::DragDrop(TObject* Source, int X, int Y) {
  auto* src = dynamic_cast<TCustomSxEdit*>(Source);
  if (GetReadOnly() || !src || !src->HasSelection()) {
    TCustomControl::DragDrop(Source, X, Y);
    return;
  }
  PaintLockGuard lock(this);
  // One step, recorded as it changes the text (padding, trimming and all).
  UndoBlockGuard block(this);
  TCustomControl::DragDrop(Source, X, Y);
  ComputeCaret(X, Y);
  // The drop position, in the text as it is before the cut; it is corrected below for whatever a
  // move removes in front of it.
  TBufferCoord d = fCaretPos;
  // The block goes in as what it is (a column block restored by undo stays one), whatever
  // mode new selections are made in.
  const TSxSelectionMode mode = src->fActiveSelMode;
  const TBufferCoord b1 = src->BlockFirst(), b2 = src->BlockLast();
  bool move, after = false;
  int c1 = 0, c2 = 0, dropColumn = 0;
  if (src == this) {
    move = !IsKeyHeld(VK_CONTROL);
    bool outside = false;
    switch (mode) {
      case smNormal:
        // A move to either edge of the block would change nothing, so there the edges count as
        // inside; for a copy they are valid targets.
        after = d.Line > b2.Line || (d.Line == b2.Line && (d.Char > b2.Char || (!move && d.Char == b2.Char)));
        outside = after || d.Line < b1.Line || (d.Line == b1.Line && (d.Char < b1.Char || (!move && d.Char == b1.Char)));
        break;
      case smLine:
        // Lines go in before the line dropped on; a copy may go in before the block's first.
        after = d.Line > b2.Line;
        outside = after || d.Line < b1.Line || (!move && d.Line == b1.Line);
        break;
      case smColumn:
        // Outside the block's cells; a copy may go in at its left edge.
        ColumnBlockColumns(c1, c2);
        dropColumn = BufferToDisplayPos(d).Column;
        outside = d.Line < b1.Line || d.Line > b2.Line || dropColumn >= c2 || dropColumn < c1 ||
                  (!move && dropColumn == c1);
        break;
    }
    if (!outside) return;
  } else {
    // A read-only source keeps its text: the drop copies.
    move = IsKeyHeld(VK_SHIFT) && !src->GetReadOnly();
  }
  // Read before the cut below, which removes it from the source.
  String text = src->GetSelText();
  // A line block that ends with the text's last line has no line break after it: it goes in as
  // whole lines all the same.
  if (mode == smLine && b2.Line >= src->fLines->Count()) text += "\r\n";
  int seam = 0;                // the line where a move within this editor joined the text around the block
  std::vector<int> cutLines;   // the lines a column block was cut from
  if (move && src == this) {
    int removedBeforeDrop = 0;  // a column block's characters cut before the drop point on its line
    if (mode == smColumn)
      for (int l = b1.Line; l <= b2.Line; ++l) {
        int a, b;
        ColumnBlockChars(l, c1, c2, a, b);
        const int len = LineLength(l);
        if (a > len) continue;  // the block lies past the line's end: the cut leaves it alone
        cutLines.push_back(l);
        // Counts only characters that exist: for a block over characters 3 to 5 (a 3, b 6) on a
        // line of 4 it is min(6, 5) - 3 = 2.
        if (l == d.Line && dropColumn >= c2) removedBeforeDrop = std::min(b, len + 1) - a;
      }
    // Cut untrimmed: blanks before the drop point stay for the text dropped after them; the
    // lines the cut touched are trimmed once the text is in.
    const TSxEditorOptions saved = fOptions;
    fOptions &= ~eoTrimTrailingSpaces;
    try {
      if (mode == smLine && b2.Line >= fLines->Count() && b1.Line > 1) {
        // The text's last lines go with the line break before them.
        fActiveSelMode = smNormal;
        // Starts at the end of the line above, so that line's break goes with the block and no
        // empty last line stays behind.
        fSelBegin = BufferCoord(LineLength(b1.Line - 1) + 1, b1.Line - 1);
        fSelEnd = BufferCoord(LineLength(b2.Line) + 1, b2.Line);
      }
      SetSelText(String());
    } catch (...) {
      fOptions = saved;
      throw;
    }
    fOptions = saved;
    switch (mode) {
      case smNormal:
        seam = b1.Line;
        if (after) {
          if (d.Line == b2.Line) d.Char -= b2.Char - b1.Char;
          d.Line -= b2.Line - b1.Line;
        }
        break;
      case smLine:
        if (after) d.Line -= b2.Line - b1.Line + 1;
        break;
      case smColumn: d.Char -= removedBeforeDrop; break;
    }
  } else if (move) {
    src->SetSelText(String());
  }
  if (mode == smLine) d.Char = 1;
  // Inserted, and then selected, in the block's mode.
  const TSxSelectionMode userMode = fSelectionMode;
  // SetSelText and the selecting command below work in the current mode, so the block's mode is
  // lent to them and the user's is restored on both ways out.
  fSelectionMode = mode;
  try {
    {
      // Lets the caret stand past the end of a line, so a drop there keeps its column; the option
      // is back to its old state when this scope ends.
      OptionOn scrollPastEol(fOptions, eoScrollPastEol);
      SetCaretPosInternal(d);
      SetSelBegin(d);
      SetSelText(text);
      if (HasOption(eoTrimTrailingSpaces)) {
        const auto trim = [this](int line) {
          const String& s = fLines->LineRef(line - 1);
          const std::size_t n = TrimTrailingBlanks(s).size();
          if (n < s.size()) fLines->EditLine(line - 1, n, s.size() - n, std::string_view());
        };
        // A seam on the line the text went in at was trimmed with it; one below moved down.
        if (seam > d.Line) trim(seam + fCaretPos.Line - d.Line);
        if (seam > 0 && seam < d.Line) trim(seam);
        for (const int l : cutLines) trim(l);
      }
    }
    // The caret goes to the dropped text's start, selecting it.
    if (mode == smLine) SetCaretPosInternal(BufferCoord(LineLength(fCaretPos.Line - 1) + 1, fCaretPos.Line - 1));
    SetSelBegin(fCaretPos);
    // The caret stands at the end of the inserted text, which becomes the anchor; the command then
    // moves it to d, passed as the command's data.
    ProcessCommand(ecSelGotoXY, 0, &d);
  } catch (...) {
    fSelectionMode = userMode;
    throw;
  }
  fSelectionMode = userMode;
}

void TCustomSxEdit::DragCanceled() {
  // The timer may be running from the last DragOver and would go on moving the caret.
  fScrollTimer->SetEnabled(false);
  TCustomControl::DragCanceled();
}

bool TCustomSxEdit::ExecuteAction(TBasicAction* Action) {
  // Without the focus the action belongs to some other control, so it is left to the base class.
  if (!dynamic_cast<TEditAction*>(Action) || !Focused()) return TCustomControl::ExecuteAction(Action);
  if (dynamic_cast<TEditCut*>(Action))
    CutToClipboard();
  else if (dynamic_cast<TEditCopy*>(Action))
    CopyToClipboard();
  else if (dynamic_cast<TEditPaste*>(Action))
    PasteFromClipboard();
  else if (dynamic_cast<TEditDelete*>(Action))
    ClearSelection();
  else if (dynamic_cast<TEditUndo*>(Action))
    Undo();
  else if (dynamic_cast<TEditSelectAll*>(Action))
    SelectAll();
  else
    return TCustomControl::ExecuteAction(Action);
  return true;
}

bool TCustomSxEdit::UpdateAction(TBasicAction* Action) {
  auto* a = dynamic_cast<TEditAction*>(Action);
  if (!a || !Focused()) return TCustomControl::UpdateAction(Action);
  // Uses the same kinds of action as ExecuteAction; a kind added to one has to be added to the
  // other.
  if (dynamic_cast<TEditCut*>(a) || dynamic_cast<TEditDelete*>(a))
    a->SetEnabled(HasSelection() && !GetReadOnly());
  else if (dynamic_cast<TEditCopy*>(a))
    a->SetEnabled(HasSelection());
  else if (dynamic_cast<TEditPaste*>(a))
    a->SetEnabled(CanPaste());
  else if (dynamic_cast<TEditUndo*>(a))
    a->SetEnabled(CanUndo());
  else if (dynamic_cast<TEditSelectAll*>(a))
    a->SetEnabled(fLines->Count() > 1 || (fLines->Count() == 1 && !fLines->Get(0).empty()));
  else
    return TCustomControl::UpdateAction(Action);
  return true;
}

void TCustomSxEdit::DropFiles(int X, int Y, const std::vector<String>& Files) {
  if (!OnDropFiles) return;
  // The list lives only for the length of the call, so a handler has to copy the names it wants to
  // keep.
  TStringList list;
  for (const String& f : Files) list.Add(f);
  OnDropFiles(this, X, Y, &list);
}

// ---- key-table difference -----------------------------------------------------------------

void TCustomSxEdit::GetKeystrokeDelta(TSxEditKeyStrokes& Added, TSxEditKeyStrokes& Removed) const {
  TSxEditKeyStrokes reference(nullptr);
  reference.ResetDefaults();
  // A match needs both shortcuts and the command. A default key given another command thus appears
  // twice: with its new command in Added and its old one in Removed.
  auto has = [](const TSxEditKeyStrokes& t, const TSxEditKeyStroke* k) {
    const int i = t.FindShortcut2(k->GetShortCut(), k->GetShortCut2());
    return i >= 0 && t.Items(i)->Command() == k->Command();
  };
  auto copy = [](TSxEditKeyStrokes& t, const TSxEditKeyStroke* k) {
    TSxEditKeyStroke* n = t.Add();
    n->SetKey(k->Key());
    n->SetShift(k->Shift());
    n->SetKey2(k->Key2());
    n->SetShift2(k->Shift2());
    n->SetCommand(k->Command());
  };
  Added.Clear();
  Removed.Clear();
  for (int i = 0; i < fKeystrokes->Count(); ++i)
    if (!has(reference, fKeystrokes->Items(i))) copy(Added, fKeystrokes->Items(i));
  for (int i = 0; i < reference.Count(); ++i)
    if (!has(*fKeystrokes, reference.Items(i))) copy(Removed, reference.Items(i));
}

void TCustomSxEdit::ApplyKeystrokeDelta(const TSxEditKeyStrokes& Added, const TSxEditKeyStrokes& Removed) {
  // Removals go first: with a changed key already added, the search by shortcut could find the new
  // entry, see another command and leave the old one in place. An entry whose command is no longer
  // the default one is kept.
  for (int i = 0; i < Removed.Count(); ++i) {
    const TSxEditKeyStroke* k = Removed.Items(i);
    const int j = fKeystrokes->FindShortcut2(k->GetShortCut(), k->GetShortCut2());
    if (j >= 0 && fKeystrokes->Items(j)->Command() == k->Command()) fKeystrokes->Delete(j);
  }
  for (int i = 0; i < Added.Count(); ++i) {
    const TSxEditKeyStroke* k = Added.Items(i);
    TSxEditKeyStroke* n = fKeystrokes->Add();
    n->SetKey(k->Key());
    n->SetShift(k->Shift());
    n->SetKey2(k->Key2());
    n->SetShift2(k->Shift2());
    n->SetCommand(k->Command());
  }
}

// ---- memo messages ------------------------------------------------------------------------

int TSxMemo::PosToCharIndex(const TBufferCoord& Pos) const {
  const int count = fLines->Count();
  const int line = std::min(Pos.Line, count);
  long long index = 0;
  for (int l = 1; l < line; ++l) index += SxCharCount(fLines->Get(l - 1)) + 2;
  index += Pos.Char - 1;
  // Summed in 64 bits and capped, so a huge text gives the largest int instead of a negative
  // index.
  return static_cast<int>(std::min<long long>(index, INT32_MAX));
}

TBufferCoord TSxMemo::CharIndexToPos(int Index) const {
  long long s = 0;
  for (int l = 1; l <= fLines->Count(); ++l) {
    const int len = SxCharCount(fLines->Get(l - 1));
    if (Index < s + len + 2) return BufferCoord(static_cast<int>(Index - s + 1), l);
    s += len + 2;
  }
  // An index past the text gives the line after the last one.
  return BufferCoord(1, fLines->Count() + 1);
}

int TSxMemo::SelStartIndex() { return PosToCharIndex(HasSelection() ? BlockFirst() : fCaretPos); }

void TSxMemo::SetSelStartIndex(int Value) {
  HandleNeeded();
  SetCaretPosInternal(CharIndexToPos(Value));
  // Takes the caret as it was really placed, which may differ from the position asked for.
  SetSelBegin(fCaretPos);
}

int TSxMemo::SelEndIndex() { return PosToCharIndex(HasSelection() ? BlockLast() : fCaretPos); }

void TSxMemo::SetSelEndIndex(int Value) {
  HandleNeeded();
  TCustomSxEdit::SetSelEnd(CharIndexToPos(Value));
}

void TSxMemo::Dispatch(TMessage& m) {
  // Packed 16-bit results saturate instead of wrapping.
  auto w16 = [](long long v) { return static_cast<WORD>(std::clamp<long long>(v, 0, 0xFFFF)); };
  switch (m.Msg) {
    case EM_GETSEL: {
      const int s = SelStartIndex(), e = SelEndIndex();
      // The pointers receive the full 32-bit positions; only the packed result is limited to 16
      // bits.
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = static_cast<DWORD>(s);
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = static_cast<DWORD>(e);
      m.Result = MAKELONG(w16(s), w16(e));
      return;
    }
    case EM_SETSEL:
      // The start goes first, because setting it moves the caret and begins a new selection, which
      // the end then extends.
      SetSelStartIndex(static_cast<int>(static_cast<std::intptr_t>(m.WParam)));
      SetSelEndIndex(static_cast<int>(m.LParam));
      return;
    case EM_GETMODIFY: m.Result = Modified() ? 1 : 0; return;
    case EM_SETMODIFY: SetModified(m.WParam != 0); return;
    case EM_GETLINECOUNT: m.Result = fLines->Count(); return;
    case EM_GETSELTEXT: {
      m.Result = 0;
      if (!m.LParam) return;
      const String t = GetSelText();
      // The message carries no buffer size, so the caller has to provide room for the whole
      // selection and its terminator.
      std::memcpy(reinterpret_cast<char*>(m.LParam), t.c_str(), t.size() + 1);
      m.Result = static_cast<LRESULT>(t.size());
      return;
    }
    case EM_REPLACESEL: {
      if (GetReadOnly()) return;
      const bool canUndo = m.WParam != 0;
      const String text = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
      FirePaintTransient(ttBefore);
      {
        UndoBlockGuard block(this);
        // Recorded before the text changes, while the selection still holds what is to be deleted.
        if (HasSelection() && canUndo) fUndoList->AddChange(chDelete, BlockFirst(), BlockLast(), fSelectionMode);
        const TBufferCoord start = BlockFirst(), last = BlockLast();
        SetSelBegin(start);
        TCustomSxEdit::SetSelEnd(last);
        // A replacement that cannot be undone records nothing, and the records before it
        // would no longer fit the text: they go.
        if (!canUndo) LockUndoLists();
        try {
          SetSelText(text);
        } catch (...) {
          if (!canUndo) UnlockUndoLists();
          throw;
        }
        if (!canUndo) UnlockUndoLists();
        if (canUndo) fUndoList->AddChange(chPaste, start, BlockLast(), smNormal);
      }
      // Done after the undo block has closed, so that nothing is recorded behind it.
      if (!canUndo) ClearUndo();
      EnsureCaretVisible();
      StatusChanged(scSelection);
      FirePaintTransient(ttAfter);
      return;
    }
    case EM_GETLINE: {
      m.Result = 0;
      const int index = static_cast<int>(m.WParam);
      if (!m.LParam || index < 0 || index >= fLines->Count()) return;
      auto* buffer = reinterpret_cast<char*>(m.LParam);
      WORD size;
      // The caller puts the buffer's size into its first two bytes, so it must be read before the
      // line is copied over it. The copy works at whatever alignment the buffer has.
      std::memcpy(&size, buffer, sizeof size);
      const String line = fLines->Get(index);
      std::size_t n = std::min<std::size_t>(line.size(), size);
      while (n > 0 && !Utf8IsBoundary(line, n)) --n;
      std::memcpy(buffer, line.data(), n);
      // A line that fills the buffer gets no terminator; the result is the length to go by.
      if (n < size) buffer[n] = 0;
      m.Result = static_cast<LRESULT>(n);
      return;
    }
    case EM_CANUNDO: m.Result = CanUndo() ? 1 : 0; return;
    case EM_UNDO:
      // Asked before Undo, which may use up the last step.
      m.Result = CanUndo() ? 1 : 0;
      Undo();
      return;
    case EM_GETFIRSTVISIBLELINE: m.Result = fTopRow; return;
    case EM_CHARFROMPOS: {
      // The casts to short keep the sign, so a point left of or above the client area does not
      // turn into a large positive one.
      const int x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(m.LParam)));
      const int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(m.LParam)));
      TBufferCoord p = DisplayToBufferPos(PixelsToRowColumn(x, y));
      const int l = p.Line - 1;
      if (l >= 0 && l < fLines->Count())
        p.Char = std::min(p.Char, SxCharCount(fLines->Get(l)) + 1);
      else
        p.Char = 1;
      long long index = p.Char;
      for (int k = 0; k < std::min(l, fLines->Count()); ++k) index += SxCharCount(fLines->Get(k)) + 2;
      m.Result = MAKELONG(w16(index), w16(l));
      return;
    }
    default: break;
  }
  TSxEdit::Dispatch(m);
}
