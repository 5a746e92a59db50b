// The editor control: the command pipeline, caret movement, deleting, line breaks, typing,
// tabs and indentation, case change, words and bracket matching.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "editor/SxEditInternal.h"

namespace {

using namespace sxedit;

// The character at the 1-based index, 0 past the end.
char32_t At(const std::u32string& s, int i) {
  return i >= 1 && i <= static_cast<int>(s.size()) ? s[static_cast<std::size_t>(i - 1)] : 0;
}
bool Blank(char32_t c) { return c == ' ' || c == '\t'; }

// Reads a line's characters forward or backward from a byte where one starts, without
// decoding the line whole.
struct TCharCursor {
  std::string_view s;
  std::size_t pos;
  char32_t Peek() const {
    std::size_t p = pos;
    return pos < s.size() ? Utf8Decode(s, p) : 0;
  }
  char32_t PeekBack() const {
    std::size_t p = Utf8Prev(s, pos);
    return pos > 0 ? Utf8Decode(s, p) : 0;
  }
  void Step() { pos += static_cast<std::size_t>(SxCharBytes(s, pos)); }
};

}  // namespace

// ---- pipeline -----------------------------------------------------------------------------

void TCustomSxEdit::FireProcessCommand(TSxEditorCommand& Command, char32_t& AChar, void* Data) {
  if (Command >= ecUserFirst) {
    if (OnProcessUserCommand) OnProcessUserCommand(this, Command, AChar, Data);
  } else if (OnProcessCommand) {
    OnProcessCommand(this, Command, AChar, Data);
  }
}

void TCustomSxEdit::FireCommandProcessed(TSxEditorCommand Command, char32_t AChar, void* Data) {
  if (OnCommandProcessed) OnCommandProcessed(this, Command, AChar, Data);
}

void TCustomSxEdit::ProcessCommand(TSxEditorCommand Command, char32_t AChar, void* Data) {
  FireProcessCommand(Command, AChar, Data);
  if (Command != ecNone && Command < ecUserFirst) RunCommand(Command, AChar, Data);
  FireCommandProcessed(Command, AChar, Data);
}

namespace {
// Commands that may change the text: each is one undo step, whatever records it makes.
bool ChangesText(TSxEditorCommand Command) {
  switch (Command) {
    case ecDeleteLastChar: case ecDeleteChar: case ecDeleteWord: case ecDeleteEOL: case ecDeleteLastWord:
    case ecDeleteBOL: case ecDeleteLine: case ecLineBreak: case ecInsertLine: case ecChar: case ecImeStr:
    case ecCut: case ecPaste: case ecBlockIndent: case ecBlockUnindent: case ecTab: case ecShiftTab:
    case ecUpperCase: case ecLowerCase: case ecToggleCase: case ecTitleCase: case ecUpperCaseBlock:
    case ecLowerCaseBlock: case ecToggleCaseBlock:
      return true;
    default: return false;
  }
}
}  // namespace

void TCustomSxEdit::RunCommand(TSxEditorCommand Command, char32_t AChar, void* Data) {
  PaintLockGuard lock(this);
  if (RunCaretCommand(Command, Data) || RunViewCommand(Command)) return;
  {
    std::optional<UndoBlockGuard> step;
    if (!GetReadOnly() && ChangesText(Command)) step.emplace(this);
    if (RunEditCommand(Command, AChar, Data)) return;
  }
  RunMarkerCommand(Command, Data);
}

bool TCustomSxEdit::RunCaretCommand(TSxEditorCommand Command, void* Data) {
  switch (Command) {
    case ecLeft:
    case ecSelLeft: MoveCaretHorizontally(-1, Command == ecSelLeft); break;
    case ecRight:
    case ecSelRight: MoveCaretHorizontally(1, Command == ecSelRight); break;
    case ecUp:
    case ecSelUp:
      MoveCaretVertically(-1, Command == ecSelUp);
      Update();
      break;
    case ecDown:
    case ecSelDown:
      MoveCaretVertically(1, Command == ecSelDown);
      Update();
      break;
    case ecWordLeft:
    case ecSelWordLeft: MoveCaretExtending(fCaretPos, PrevWordStart(), Command == ecSelWordLeft); break;
    case ecWordRight:
    case ecSelWordRight: MoveCaretExtending(fCaretPos, NextWordStart(), Command == ecSelWordRight); break;
    case ecLineStart:
    case ecSelLineStart: GoLineStart(Command == ecSelLineStart); break;
    case ecLineEnd:
    case ecSelLineEnd: GoLineEnd(Command == ecSelLineEnd); break;
    case ecPageUp:
    case ecPageDown:
    case ecSelPageUp:
    case ecSelPageDown: {
      int n = fRowsInWindow;
      if (HasOption(eoHalfPageScroll)) n >>= 1;
      if (HasOption(eoScrollByOneLess)) --n;
      if (Command == ecPageUp || Command == ecSelPageUp) n = -n;
      SetTopRow(fTopRow + n);
      MoveCaretVertically(n, Command == ecSelPageUp || Command == ecSelPageDown);
      Update();
      break;
    }
    case ecPageLeft:
    case ecSelPageLeft: MoveCaretHorizontally(-fColumnsInWindow, Command == ecSelPageLeft, true); break;
    case ecPageRight:
    case ecSelPageRight: MoveCaretHorizontally(fColumnsInWindow, Command == ecSelPageRight, true); break;
    case ecPageTop:
    case ecSelPageTop:
      MoveCaretExtending(fCaretPos, DisplayToBufferPos(DisplayCoord(CaretDisplayColumn(), fTopRow)),
                         Command == ecSelPageTop);
      Update();
      break;
    case ecPageBottom:
    case ecSelPageBottom:
      MoveCaretExtending(fCaretPos, DisplayToBufferPos(DisplayCoord(CaretDisplayColumn(), fTopRow + fRowsInWindow - 1)),
                         Command == ecSelPageBottom);
      Update();
      break;
    case ecEditorTop:
    case ecSelEditorTop:
      MoveCaretExtending(fCaretPos, BufferCoord(1, 1), Command == ecSelEditorTop);
      Update();
      break;
    case ecEditorBottom:
    case ecSelEditorBottom: {
      const int n = fLines->Count();
      const TBufferCoord p = n > 0 ? BufferCoord(LineLength(n) + 1, n) : BufferCoord(1, 1);
      MoveCaretExtending(fCaretPos, p, Command == ecSelEditorBottom);
      Update();
      break;
    }
    case ecGotoXY:
    case ecSelGotoXY:
      if (Data) MoveCaretExtending(fCaretPos, *static_cast<TBufferCoord*>(Data), Command == ecSelGotoXY);
      Update();
      break;
    case ecSelWord: SelectWordAt(fCaretPos); break;
    case ecSelectAll: SelectAll(); break;
    default: return false;
  }
  return true;
}

bool TCustomSxEdit::RunViewCommand(TSxEditorCommand Command) {
  switch (Command) {
    case ecCopy: CopyToClipboard(); break;
    case ecScrollUp:
    case ecScrollDown: {
      const int r = CaretDisplayRow();
      if (r >= fTopRow && r < fTopRow + fRowsInWindow) {
        SetTopRow(fTopRow + (Command == ecScrollUp ? -1 : 1));
        if (Command == ecScrollUp && r > fTopRow + fRowsInWindow - 1)
          MoveCaretVertically(fTopRow + fRowsInWindow - 1 - r, false);
        else if (Command == ecScrollDown && r < fTopRow)
          MoveCaretVertically(fTopRow - r, false);
      }
      EnsureCaretVisible();
      Update();
      break;
    }
    case ecScrollLeft:
      SetLeftColumn(fLeftColumn - 1);
      Update();
      break;
    case ecScrollRight:
      SetLeftColumn(fLeftColumn + 1);
      Update();
      break;
    case ecInsertMode: SetInsertMode(true); break;
    case ecOverwriteMode: SetInsertMode(false); break;
    case ecToggleMode: SetInsertMode(!fInsertMode); break;
    case ecNormalSelect: SetSelectionMode(smNormal); break;
    case ecColumnSelect: SetSelectionMode(smColumn); break;
    case ecLineSelect: SetSelectionMode(smLine); break;
    case ecMatchBracket: GoToMatchingBracket(); break;
    case ecContextHelp:
      if (OnContextHelp) OnContextHelp(this, WordAtCaret());
      break;
    default: return false;
  }
  return true;
}

bool TCustomSxEdit::RunEditCommand(TSxEditorCommand Command, char32_t AChar, void* Data) {
  const bool ro = GetReadOnly();
  switch (Command) {
    case ecDeleteLastChar:
      if (ro) break;
      FirePaintTransientEx(ttBefore, true);
      try {
        DoBackspace();
      } catch (...) {
        FirePaintTransientEx(ttAfter, true);
        throw;
      }
      FirePaintTransientEx(ttAfter, true);
      break;
    case ecDeleteChar:
      if (ro) break;
      FirePaintTransient(ttBefore);
      DoDeleteChar();
      FirePaintTransient(ttAfter);
      break;
    case ecDeleteWord:
    case ecDeleteEOL:
      if (ro) break;
      FirePaintTransient(ttBefore);
      DoDeleteWordOrEol(Command);
      break;
    case ecDeleteLastWord:
    case ecDeleteBOL:
      if (ro) break;
      FirePaintTransient(ttBefore);
      DoDeleteLastWordOrBol(Command);
      FirePaintTransient(ttAfter);
      break;
    case ecDeleteLine:
      if (!ro) DoDeleteLine();
      break;
    case ecClearAll:
      if (!ro) ClearAll();
      break;
    case ecLineBreak:
    case ecInsertLine:
      if (!ro) DoLineBreak(Command == ecLineBreak);
      break;
    case ecChar:
      if (ro) break;
      DoTypeChar(AChar);
      FirePaintTransient(ttAfter);
      break;
    case ecImeStr:
      if (!ro && Data) DoImeStr(static_cast<const char*>(Data));
      break;
    case ecUndo:
      if (!ro) Undo();
      break;
    case ecRedo:
      if (!ro) Redo();
      break;
    case ecCut:
      if (!ro && HasSelection()) CutToClipboard();
      break;
    case ecPaste:
      if (!ro) PasteFromClipboard();
      break;
    case ecBlockIndent:
      if (!ro) IndentBlock();
      break;
    case ecBlockUnindent:
      if (!ro) UnindentBlock();
      break;
    case ecTab:
      if (!ro) InsertTab();
      break;
    case ecShiftTab:
      if (!ro) RemoveTab();
      break;
    case ecUpperCase:
    case ecLowerCase:
    case ecToggleCase:
    case ecTitleCase:
    case ecUpperCaseBlock:
    case ecLowerCaseBlock:
    case ecToggleCaseBlock:
      if (!ro) ChangeCase(Command);
      break;
    default: return false;
  }
  return true;
}

void TCustomSxEdit::RunMarkerCommand(TSxEditorCommand Command, void* Data) {
  if (Command >= ecGotoMarker0 && Command <= ecGotoMarker9) {
    if (fBookMarkOpt->EnableKeys()) GotoBookmark(Command - ecGotoMarker0);
  } else if (Command >= ecSetMarker0 && Command <= ecSetMarker9) {
    if (fBookMarkOpt->EnableKeys()) {
      const int n = Command - ecSetMarker0;
      const TBufferCoord p = Data ? *static_cast<TBufferCoord*>(Data) : fCaretPos;
      if (TSxEditMark* m = Bookmarks(n)) {
        const bool moved = m->Line() != p.Line;
        ClearBookmark(n);
        if (moved) SetBookmark(n, p.Char, p.Line);
      } else {
        SetBookmark(n, p.Char, p.Line);
      }
    }
  }
}

// ---- caret movement -----------------------------------------------------------------------

void TCustomSxEdit::MoveCaretExtending(const TBufferCoord& Before, const TBufferCoord& After, bool Extend) {
  if (HasOption(eoGroupUndo) && fUndoList->CanUndo()) fUndoList->AddGroupBreak();
  PaintLockGuard lock(this);
  if (Extend) {
    // A column block of no width (two rows down from the anchor) is still a block: it keeps
    // its anchor.
    if (fSelBegin == fSelEnd) SetSelBegin(Before);
    SetSelEnd(After);
  } else {
    SetSelBegin(After);
  }
  SetCaretPosInternal(After);
}

void TCustomSxEdit::MoveCaretHorizontally(int DX, bool Extend, bool Columns) {
  if (fWrapPlugin) {
    // Between a row's end and the next row's start the caret keeps its position (or, past a row
    // wider than the window, goes back into it): a selection follows it as it follows any move.
    const TBufferCoord anchor = HasSelection() ? fSelBegin : fCaretPos;
    const auto selectionFollows = [&] {
      if (Extend ? fSelEnd == fCaretPos : !HasSelection()) return;
      PaintLockGuard lock(this);
      if (!Extend) {
        SetSelBegin(fCaretPos);
      } else {
        if (fSelBegin == fSelEnd) SetSelBegin(anchor);
        SetSelEnd(fCaretPos);
      }
    };
    if (DX > 0 && fCaretAtRowEnd) {
      fCaretAtRowEnd = false;
      UpdateLastCaretColumn();
      UpdateCaret();
      selectionFollows();
      return;
    }
    if (DX <= 0 && !fCaretAtRowEnd && fCaretPos.Char > 1 && CaretDisplayColumn() == 1) {
      fCaretAtRowEnd = true;
      UpdateLastCaretColumn();
      if (fLastCaretColumn > fColumnsInWindow + 1) {
        SetCaretDisplayPos(DisplayCoord(fColumnsInWindow + 1, CaretDisplayRow()));
      } else {
        UpdateCaret();
      }
      selectionFollows();
      return;
    }
  }
  TBufferCoord dest = fCaretPos;
  const int len = LineLength(fCaretPos.Line);
  if (!HasOption(eoScrollPastEol) && DX == -1 && fCaretPos.Char == 1 && fCaretPos.Line > 1) {
    dest = BufferCoord(LineLength(fCaretPos.Line - 1) + 1, fCaretPos.Line - 1);
  } else if (!HasOption(eoScrollPastEol) && DX == 1 && fCaretPos.Char > len && fCaretPos.Line < fLines->Count()) {
    dest = BufferCoord(1, fCaretPos.Line + 1);
  } else {
    // By whole clusters: a letter and its accents, or a wide character, are one step; DX
    // Columns are as many columns, whatever clusters they hold.
    const int l = fCaretPos.Line - 1;
    const bool inText = l < fLines->Count();
    const int from = LineColumn(dest);
    for (int k = 0; k < std::abs(DX) && dest.Char >= 1 && (!Columns || std::abs(LineColumn(dest) - from) < std::abs(DX));
         ++k)
      dest.Char = DX > 0 ? (inText ? fLines->ClusterEnd(l, dest.Char) : dest.Char + 1)
                         : (inText && dest.Char > 1 ? fLines->ClusterStart(l, dest.Char - 1) : dest.Char - 1);
    dest.Char = std::max(1, dest.Char);
    if (DX > 0 && !HasOption(eoScrollPastEol)) dest.Char = std::min(dest.Char, len + 1);
  }
  // The anchor is the selection's start, or the caret when nothing is selected.
  MoveCaretExtending(HasSelection() ? fSelBegin : fCaretPos, dest, Extend);
  if (fWrapPlugin && DX > 0 && fCaretPos.Char <= LineLength(fCaretPos.Line)) {
    const TDisplayPoint p = BufferToDisplayPos(fCaretPos);
    if (p.Column == 1 && p.Row != LineToRow(fCaretPos.Line)) {
      fCaretAtRowEnd = true;
      UpdateLastCaretColumn();
    } else if (p.Column > fColumnsInWindow + 1) {
      SetCaretDisplayPos(DisplayCoord(1, p.Row + 1));
    }
  }
}

void TCustomSxEdit::MoveCaretVertically(int DY, bool Extend) {
  const TDisplayPoint p = CaretDisplayPos();
  TDisplayPoint dest{p.Column, p.Row + DY};
  if (DY >= 0) {
    if (RowToLine(dest.Row) > fLines->Count()) dest.Row = std::max(1, DisplayRowCount());
  } else if (dest.Row < 1) {
    dest.Row = 1;
  }
  if (HasOption(eoKeepCaretX) && dest.Row != p.Row) dest.Column = fLastCaretColumn;
  const TBufferCoord target = DisplayToBufferPos(dest);
  const bool stepAside = fMbcsStepAside;
  const int saved = fLastCaretColumn;
  PaintLockGuard lock(this);
  MoveCaretExtending(HasSelection() ? fSelBegin : fCaretPos, target, Extend);
  if (fWrapPlugin) {
    const TDisplayPoint now = BufferToDisplayPos(target);
    fCaretAtRowEnd = now.Column == 1 && now.Row != dest.Row;
  }
  fMbcsStepAside = stepAside;
  fLastCaretColumn = saved;
}

void TCustomSxEdit::GoLineStart(bool Extend) {
  int newChar = 1;
  if (HasOption(eoEnhanceHomeKey) && LineToRow(fCaretPos.Line) == CaretDisplayRow()) {
    // Blanks and tabs are single bytes: the leading ones are counted from the start, and a long
    // line is neither copied nor decoded.
    const String& line = fLines->LineRef(fCaretPos.Line - 1);
    int last = LineLength(fCaretPos.Line);
    if (fWrapPlugin) {
      const TDisplayPoint p = CaretDisplayPos();
      // An empty text has no wrapped row.
      if (p.Row <= fWrapPlugin->RowCount())
        last = std::min(last, DisplayToBufferPos(DisplayCoord(fWrapPlugin->GetRowLength(p.Row) + 1, p.Row)).Char - 1);
    }
    int blanks = 0;
    while (blanks < last && Blank(static_cast<unsigned char>(line[static_cast<std::size_t>(blanks)]))) ++blanks;
    const int first = blanks < last ? blanks + 1 : 1;
    newChar = first >= fCaretPos.Char && fCaretPos.Char != 1 ? 1 : first;
  }
  TBufferCoord target{newChar, fCaretPos.Line};
  if (fWrapPlugin)
    target = DisplayToBufferPos(
        DisplayCoord(BufferToDisplayPos(BufferCoord(newChar, fCaretPos.Line)).Column, CaretDisplayRow()));
  MoveCaretExtending(fCaretPos, target, Extend);
}

void TCustomSxEdit::GoLineEnd(bool Extend) {
  const String& line = fLines->LineRef(fCaretPos.Line - 1);
  const int len = LineLength(fCaretPos.Line);
  int target = len + 1;
  bool enhanced = false;
  const int lastRow = fCaretPos.Line < fLines->Count() ? LineToRow(fCaretPos.Line + 1) - 1 : DisplayRowCount();
  if (HasOption(eoEnhanceEndKey) && (!fWrapPlugin || CaretDisplayRow() >= lastRow)) {
    // Blanks and tabs are single bytes: the trailing ones are counted from the end.
    int last = len;
    for (std::size_t i = line.size(); i > 0 && Blank(static_cast<unsigned char>(line[i - 1])); --i) --last;
    target = fCaretPos.Char == last + 1 ? len + 1 : last + 1;
    enhanced = true;
  }
  if (!fWrapPlugin) {
    MoveCaretExtending(fCaretPos, BufferCoord(target, fCaretPos.Line), Extend);
    return;
  }
  const int row = CaretDisplayRow();
  // An empty text has no wrapped row to end at.
  int col = enhanced || row > fWrapPlugin->RowCount() ? BufferToDisplayPos(BufferCoord(target, fCaretPos.Line)).Column
                                                      : fWrapPlugin->GetRowLength(row) + 1;
  col = std::min(col, fColumnsInWindow + 1);
  const TDisplayPoint dp{col, row};
  MoveCaretExtending(fCaretPos, DisplayToBufferPos(dp), Extend);
  SetCaretDisplayPos(dp);
}

// ---- deleting -----------------------------------------------------------------------------

namespace {
// Whether Upper, Blanks spaces and Lower joined end in a blank that trimming would take.
bool JoinEndsInBlank(const String& Upper, int Blanks, const String& Lower) {
  const String& last = !Lower.empty() || Blanks > 0 ? Lower : Upper;
  if (last.empty()) return Blanks > 0;
  return last.back() == ' ' || last.back() == '\t';
}
}  // namespace

void TCustomSxEdit::DeleteSelectionRecorded() {
  // Recorded first, inside a block so that the change is announced once it is made.
  UndoBlockGuard block(this);
  const TBufferCoord b = fSelBegin, e = fSelEnd;
  const bool forward = b.Line < e.Line || (b.Line == e.Line && b.Char < e.Char);
  fTrimmed.clear();
  RecordSelectionDelete(forward ? chDelete : chDeleteForward);
  SetSelTextInMode(String());
  RecordTrimmed();
}

void TCustomSxEdit::DoBackspace() {
  const TBufferCoord p0 = fCaretPos;
  int d = 0;
  if (HasSelection()) {
    DeleteSelectionRecorded();
    EnsureCaretVisible();
    return;
  }
  fTrimmed.clear();
  const int len = LineLength(fCaretPos.Line);
  if (fCaretPos.Char >= 2 && fCaretPos.Char <= len + 1) {
    // The character before the caret goes where the line is, when it is no blank of the
    // indentation (the caret right after it unindents) and trimming would take nothing the
    // deletion leaves last.
    // The cluster before the caret goes whole (an emoji with its skin tone, a letter with its accents).
    const String& cur = fLines->LineRef(fCaretPos.Line - 1);
    const int from = fLines->ClusterStart(fCaretPos.Line - 1, fCaretPos.Char - 1);
    const std::size_t at = fLines->CharOffset(fCaretPos.Line - 1, from);
    const std::size_t n = fLines->CharOffset(fCaretPos.Line - 1, fCaretPos.Char) - at;
    const char last = at + n < cur.size() ? cur.back() : at > 0 ? cur[at - 1] : 'x';
    const bool unindents = Blank(static_cast<unsigned char>(cur[at])) && IndentWidth(cur, false) == fCaretPos.Char - 1;
    if (!unindents && (!HasOption(eoTrimTrailingSpaces) || (last != ' ' && last != '\t'))) {
      SetCaretChar(from);
      fLines->EditLine(fCaretPos.Line - 1, at, n, std::string_view());
      UndoBlockGuard block(this);
      fUndoList->AddChange(chDeleteNoSelect, fCaretPos, p0, smNormal);
      RecordTrimmed();
      EnsureCaretVisible();
      return;
    }
  }
  if (fCaretPos.Char == 1 && fCaretPos.Line > 1 && fCaretPos.Line <= fLines->Count() &&
      !(HasOption(eoTrimTrailingSpaces) && JoinEndsInBlank(fLines->LineRef(fCaretPos.Line - 2), 0, fLines->LineRef(fCaretPos.Line - 1)))) {
    // Joining with the line above where the longer line is: nothing to trim.
    const int old = fCaretPos.Line;
    SetCaretLine(old - 1);
    SetCaretChar(LineLength(old - 1) + 1);
    fLines->JoinLines(old - 2);
    ShiftMarksDeleted(old, 1);
    UndoBlockGuard block(this);
    fUndoList->AddChange(chDeleteNoSelect, fCaretPos, p0, smNormal);
    EnsureCaretVisible();
    return;
  }
  String t = LineText();
  auto indentOfLineAbove = [&](int below, bool expand) {
    for (int l = fCaretPos.Line - 1; l >= 1; --l) {
      const int s = IndentWidth(LineAt(l), expand);
      if (s < below) return s == below ? 0 : s;
    }
    return 0;
  };
  if (fCaretPos.Char > len + 1) {
    if (HasOption(eoSmartTabDelete) && len == 0) {
      int s = indentOfLineAbove(fCaretPos.Char - 1, HasOption(eoTrimTrailingSpaces));
      if (s == fCaretPos.Char - 1) s = 0;
      fCaretPos.Char = s + 1;
      UpdateLastCaretColumn();
      fStateFlags |= stCaretPending;
      StatusChanged(scCaretX);
    } else if (HasOption(eoSmartTabDelete)) {
      SetCaretChar(len + 1);
    } else {
      SetCaretChar(fCaretPos.Char - 1);
    }
  } else if (fCaretPos.Char == 1) {
    if (fCaretPos.Line == 1) return;
    const int old = fCaretPos.Line;
    SetCaretLine(old - 1);
    SetCaretChar(LineLength(old - 1) + 1);
    fLines->Delete(old - 1);
    ShiftMarksDeleted(old, 1);
    // Blanks the joined line ends in are trimmed and recorded, for undo to give them back.
    SetLineTrimmed(fCaretPos.Line - 1, LineText() + t);
  } else {
    const int n = IndentWidth(t, false);
    const std::size_t before = fLines->CharOffset(fCaretPos.Line - 1, fCaretPos.Char - 1);
    if (before < t.size() && Blank(static_cast<unsigned char>(t[before])) && fCaretPos.Char == n + 1 && n > 0) {
      int k;
      if (HasOption(eoSmartTabDelete)) {
        int sIndent = 0;
        for (int l = fCaretPos.Line - 1; l >= 1; --l) {
          const int w = IndentWidth(LineAt(l), false);
          if (w < n) {
            sIndent = w;
            break;
          }
        }
        k = n - sIndent;
        t = Sub(t, k + 1);
      } else {
        const int col = CaretDisplayColumn();
        int tt = (col - 1) % fTabWidth;
        if (tt == 0) tt = fTabWidth;
        const std::u32string e = Utf8ToUcs4(fLines->ExpandedString(fCaretPos.Line - 1));
        k = 0;
        int cell = col - tt;
        while (k < fTabWidth && k < tt && At(e, cell + k) != '\t') ++k;
        if (cell + k <= static_cast<int>(e.size()) && At(e, cell + k) == '\t') ++k;
        k = std::min(k, n);
        if (k == n)
          t = Sub(t, k + 1);
        else
          t = Head(t, n - k) + Sub(t, n + 1);
      }
      SetLineTrimmed(fCaretPos.Line - 1, t);
      fCaretPos.Char -= k;
      UpdateLastCaretColumn();
      fStateFlags |= stCaretPending;
      StatusChanged(scCaretX);
    } else {
      const int to = fCaretPos.Char;
      SetCaretChar(fLines->ClusterStart(fCaretPos.Line - 1, fCaretPos.Char - 1));
      if (HasOption(eoTrimTrailingSpaces) && fLines->ExpandedLength(fCaretPos.Line - 1) != len)
        d = fLines->CharToColumn(fCaretPos.Line - 1, fCaretPos.Char);
      const std::size_t at = fLines->CharOffset(fCaretPos.Line - 1, fCaretPos.Char);
      t.erase(at, fLines->CharOffset(fCaretPos.Line - 1, to) - at);
      const std::size_t size = t.size();
      SetLineTrimmed(fCaretPos.Line - 1, std::move(t));
      if (d != 0) {
        // The stored line is t, or t without its trailing blanks.
        if (fLines->LineRef(fCaretPos.Line - 1).size() == size)
          d = 0;
        else
          d -= fLines->CharToColumn(fCaretPos.Line - 1, fCaretPos.Char);
      }
    }
  }
  if (!(fCaretPos == p0)) {
    UndoBlockGuard block(this);
    fUndoList->AddChange(chDeleteNoSelect, fCaretPos, p0, smNormal);
    // The caret keeps its column after the blanks trimming took, as after typed blanks (also
    // past the widest line), and nothing stays selected.
    const TBufferCoord caret{fCaretPos.Char + d, fCaretPos.Line};
    KeepTypedBlanksReach(caret);
    if (d != 0) {
      OptionOn on(fOptions, eoScrollPastEol);
      SetCaretChar(caret.Char);
    }
    fSelBegin = fCaretPos;
    fSelEnd = fCaretPos;
    RecordTrimmed();
  }
  EnsureCaretVisible();
}

void TCustomSxEdit::DoDeleteChar() {
  if (HasSelection()) {
    DeleteSelectionRecorded();
    return;
  }
  UpdateLastCaretColumn();
  fTrimmed.clear();
  const int len = LineLength(fCaretPos.Line);
  if (fCaretPos.Char <= len) {
    // The line changes where it is, unless trimming would take blanks the deletion leaves last.
    // The cluster at the caret goes whole: an accent never stays behind on the next letter.
    const String& cur = fLines->LineRef(fCaretPos.Line - 1);
    const int to = fLines->ClusterEnd(fCaretPos.Line - 1, fCaretPos.Char);
    const std::size_t at = fLines->CharOffset(fCaretPos.Line - 1, fCaretPos.Char);
    const std::size_t n = fLines->CharOffset(fCaretPos.Line - 1, to) - at;
    const char last = at + n < cur.size() ? cur.back() : at > 0 ? cur[at - 1] : 'x';
    if (!HasOption(eoTrimTrailingSpaces) || (last != ' ' && last != '\t')) {
      fLines->EditLine(fCaretPos.Line - 1, at, n, std::string_view());
      UndoBlockGuard block(this);
      fUndoList->AddChange(chDeleteForwardNoSelect, fCaretPos, BufferCoord(to, fCaretPos.Line), smNormal);
      RecordTrimmed();
      return;
    }
  }
  if (fCaretPos.Char > len && fCaretPos.Line < fLines->Count() &&
      !(HasOption(eoTrimTrailingSpaces) && JoinEndsInBlank(fLines->LineRef(fCaretPos.Line - 1), fCaretPos.Char - len - 1, fLines->LineRef(fCaretPos.Line)))) {
    // Joining with the line below where the longer line is: nothing to trim.
    UndoBlockGuard block(this);
    // The blanks that carry the next line to the caret's column are part of the step.
    if (fCaretPos.Char > len + 1)
      fUndoList->AddChange(chInsert, BufferCoord(len + 1, fCaretPos.Line), fCaretPos, smNormal);
    fLines->JoinLines(fCaretPos.Line - 1, String(static_cast<std::size_t>(fCaretPos.Char - len - 1), ' '));
    ShiftMarksDeleted(fCaretPos.Line + 1, 1);
    fUndoList->AddChange(chDeleteForwardNoSelect, fCaretPos, BufferCoord(1, fCaretPos.Line + 1), smNormal);
    return;
  }
  String t = LineText();
  TBufferCoord end;
  if (fCaretPos.Char <= len) {
    const int to = fLines->ClusterEnd(fCaretPos.Line - 1, fCaretPos.Char);
    const std::size_t at = fLines->CharOffset(fCaretPos.Line - 1, fCaretPos.Char);
    t.erase(at, fLines->CharOffset(fCaretPos.Line - 1, to) - at);
    SetLineTrimmed(fCaretPos.Line - 1, std::move(t));
    end = BufferCoord(to, fCaretPos.Line);
  } else if (fCaretPos.Line < fLines->Count()) {
    const String joined =
        t + String(static_cast<std::size_t>(fCaretPos.Char - len - 1), ' ') + LineAt(fCaretPos.Line + 1);
    UndoBlockGuard block(this);
    // The blanks that carry the next line to the caret's column are part of the step.
    if (fCaretPos.Char > len + 1)
      fUndoList->AddChange(chInsert, BufferCoord(len + 1, fCaretPos.Line), fCaretPos, smNormal);
    fLines->BeginUpdate();
    SetLineTrimmed(fCaretPos.Line - 1, joined);
    fLines->Delete(fCaretPos.Line);
    fLines->EndUpdate();
    ShiftMarksDeleted(fCaretPos.Line + 1, 1);
    fUndoList->AddChange(chDeleteForwardNoSelect, fCaretPos, BufferCoord(1, fCaretPos.Line + 1), smNormal);
    RecordTrimmed();
    return;
  } else {
    return;
  }
  UndoBlockGuard block(this);
  fUndoList->AddChange(chDeleteForwardNoSelect, fCaretPos, end, smNormal);
  RecordTrimmed();
}

void TCustomSxEdit::DoDeleteWordOrEol(TSxEditorCommand Command) {
  const int len = LineLength(fCaretPos.Line);
  TBufferCoord w;
  if (Command == ecDeleteEOL) {
    w = BufferCoord(len + 1, fCaretPos.Line);
  } else {
    // Read from the word's end on only: a long line is not decoded whole.
    w = CaretWordEnd();
    auto cursor = [&] { return TCharCursor{fLines->LineRef(w.Line - 1), fLines->CharOffset(w.Line - 1, w.Char)}; };
    if (w.Char < fCaretPos.Char || (w.Char == fCaretPos.Char && fCaretPos.Line < fLines->Count())) {
      if (w.Char > len) {
        if (fCaretPos.Line >= fLines->Count()) return;
        w = BufferCoord(1, fCaretPos.Line + 1);
      } else if (cursor().Peek() != ' ') {
        w.Char = fLines->ClusterEnd(w.Line - 1, w.Char);  // a cluster of no word goes whole
      }
    }
    const int n = LineLength(w.Line);
    for (TCharCursor at = cursor(); w.Char <= n && Blank(at.Peek()); ++w.Char) at.Step();
  }
  const TBufferCoord caret = fCaretPos;
  if (w.Line == caret.Line && w.Char <= caret.Char) return;  // nothing after the caret
  UndoBlockGuard block(this);
  if (caret.Char > len + 1) {
    // The joined text starts at the caret's column: the blanks that carry it there are part
    // of the step, so undo and redo see them.
    fLines->EditLine(caret.Line - 1, fLines->LineRef(caret.Line - 1).size(), 0,
                     String(static_cast<std::size_t>(caret.Char - len - 1), ' '));
    fUndoList->AddChange(chInsert, BufferCoord(len + 1, caret.Line), caret, smNormal);
  }
  SetSelBegin(caret);
  SetSelEnd(w);
  SetActiveSelMode(smNormal);
  fTrimmed.clear();
  SetSelTextInMode(String());
  fUndoList->AddChange(chDeleteForwardNoSelect, caret, w, smNormal);
  SetCaretPosInternal(caret);
  RecordTrimmed();
}

void TCustomSxEdit::DoDeleteLastWordOrBol(TSxEditorCommand Command) {
  const TBufferCoord p0 = fCaretPos;
  const TBufferCoord w = Command == ecDeleteLastWord ? PrevWordStart() : BufferCoord(1, fCaretPos.Line);
  if (w == fCaretPos) return;
  SetSelBegin(fCaretPos);
  SetSelEnd(w);
  SetActiveSelMode(smNormal);
  UndoBlockGuard block(this);
  fTrimmed.clear();
  SetSelTextInMode(String());
  fUndoList->AddChange(chDeleteNoSelect, w, p0, smNormal);
  SetCaretPosInternal(w);
  RecordTrimmed();
}

void TCustomSxEdit::DoDeleteLine() {
  if (fLines->Count() == 0) return;
  if (fCaretPos.Line >= fLines->Count() && LineText().empty()) return;
  FirePaintTransient(ttBefore);
  if (HasSelection()) SetSelBegin(fCaretPos);
  const int line = fCaretPos.Line;
  if (line >= fLines->Count()) {
    const int chars = LineLength(line);
    fLines->Put(line - 1, String());
    fUndoList->AddChange(chDeleteForwardNoSelect, BufferCoord(1, line), BufferCoord(chars + 1, line), smNormal);
  } else {
    fLines->Delete(line - 1);
    fUndoList->AddChange(chDeleteForwardNoSelect, BufferCoord(1, line), BufferCoord(1, line + 1), smNormal);
    ShiftMarksDeleted(line, 1);
  }
  SetCaretPosInternal(BufferCoord(1, line));
}

// ---- line breaks and typing ---------------------------------------------------------------

bool TCustomSxEdit::SplitInPlace(bool MoveCaret) {
  // The caret inside the line's text: the line breaks where it is, the longer part keeping its
  // record, index and scan.
  const int l = fCaretPos.Line;
  const String& line = fLines->LineRef(l - 1);
  const std::size_t cut = fLines->CharOffset(l - 1, fCaretPos.Char);
  // Blanks that trimming takes from the end of the first part go with the rest.
  std::size_t at = cut;
  if (HasOption(eoTrimTrailingSpaces))
    while (at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t')) --at;
  if (at == 0) return false;
  // The indent of the first part (read only as far as its leading blanks go).
  const String indent = MakeIndent(IndentWidth(std::string_view(line).substr(0, cut), true), true);
  const int kept = fCaretPos.Char - 1 - static_cast<int>(cut - at);
  // Broken at the caret, the blanks then cut off the first part's end: neither part moves for them.
  fLines->SplitLine(l - 1, cut);
  if (cut > at) fLines->EditLine(l - 1, at, cut - at, std::string_view());
  if (!indent.empty()) fLines->EditLine(l, 0, 0, indent);
  if (cut > at) {
    fUndoList->AddChange(chLineBreak, BufferCoord(kept + 1, l), BufferCoord(kept + 1, l), smNormal);
  } else {
    fUndoList->AddChange(chLineBreak, fCaretPos, fCaretPos, smNormal);
  }
  if (MoveCaret) SetCaretPosInternal(BufferCoord(static_cast<int>(indent.size()) + 1, l + 1));
  return true;
}

void TCustomSxEdit::DoLineBreak(bool MoveCaret) {
  UndoBlockGuard block(this);
  if (HasSelection()) {
    fTrimmed.clear();
    RecordSelectionDelete(chDelete);
    SetSelTextInMode(String());
    RecordTrimmed();
  }
  const TBufferCoord p0 = fCaretPos;
  const int len = LineLength(fCaretPos.Line);
  const int l = fCaretPos.Line;
  const bool atCol1 = fCaretPos.Char == 1;
  fLines->BeginUpdate();
  try {
    if (len > 0 && fCaretPos.Char > 1 && fCaretPos.Char <= len && SplitInPlace(MoveCaret)) {
      // Broken where it stands.
    } else if (len == 0) {
      if (fLines->Count() == 0) fLines->Add(String());
      int s = 0;
      if (HasOption(eoAutoIndent))
        for (int k = l; k >= 1; --k)
          if (!LineAt(k).empty()) {
            s = IndentWidth(LineAt(k), true);
            break;
          }
      fLines->Insert(l - 1, String());
      fUndoList->AddChange(chLineBreak, fCaretPos, fCaretPos, smNormal);
      if (MoveCaret) {
        SetCaretChar(s + 1);
        SetCaretLine(l + 1);
      }
    } else if (fCaretPos.Char > len) {
      const String t = LineText();
      const int s = HasOption(eoAutoIndent) ? IndentWidth(t, false) : 0;
      fLines->Insert(l, String());
      if (MoveCaret) {
        if (s > 0) fLines->Put(l, Head(t, s));
        SetCaretPosInternal(BufferCoord(s + 1, l + 1));
      }
      fUndoList->AddChange(chLineBreak, p0, p0, smNormal);
    } else if (fCaretPos.Char == 1) {
      fLines->Insert(l - 1, String());
      fUndoList->AddChange(chLineBreak, fCaretPos, fCaretPos, smNormal);
      if (MoveCaret) SetCaretLine(l + 1);
    } else {
      const String t = LineText();
      const String left = Head(t, fCaretPos.Char - 1), right = Sub(t, fCaretPos.Char);
      const int w = IndentWidth(left, true);
      const String indent = MakeIndent(w, true);
      fLines->Insert(l, indent + right);
      SetLineTrimmed(l - 1, left);
      // Blanks that trimming took from the end of the first part are recorded as moved with
      // the rest, so that undo puts them back as they were (a tab stays a tab).
      const int kept = Len(LineAt(l));
      if (kept < Len(left))
        fUndoList->AddChange(chLineBreak, BufferCoord(kept + 1, l), BufferCoord(kept + 1, l), smNormal);
      else
        fUndoList->AddChange(chLineBreak, fCaretPos, fCaretPos, smNormal);
      if (MoveCaret) SetCaretPosInternal(BufferCoord(Len(indent) + 1, l + 1));
    }
  } catch (...) {
    fLines->EndUpdate();
    throw;
  }
  fLines->EndUpdate();
  // Blanks trimmed from the first part went into the break's own record.
  fTrimmed.clear();
  // A break that moved the caret records where it went, so that redo replays the same
  // command (Enter or the line opened above the caret).
  if (MoveCaret)
    if (TSxEditUndoItem* item = fUndoList->PeekItem(); item && item->ChangeReason == chLineBreak)
      item->ChangeEndPos = fCaretPos;
  ShiftMarksInserted(l + 1 - (atCol1 ? 1 : 0), 1);
  SetSelBegin(fCaretPos);
  SetSelEnd(fCaretPos);
  EnsureCaretVisible();
  UpdateLastCaretColumn();
}

void TCustomSxEdit::DoTypeChar(char32_t C) {
  if (C < 32 || C == 127) return;
  const String cs = Utf8Encode(C);
  fTrimmed.clear();
  if (HasSelection()) {
    UndoBlockGuard block(this);
    TBufferCoord start = BlockFirst();
    if (fActiveSelMode == smLine) start.Char = 1;
    RecordSelectionDelete(chDelete);
    SetSelTextInMode(cs);
    if (fActiveSelMode != smColumn) RecordInsertion(chInsert, start);
    return;
  }
  const TBufferCoord p0 = fCaretPos;
  const int len = LineLength(fCaretPos.Line);
  if (fInsertMode && fCaretPos.Char <= len && C != ' ' && C != '\t') {
    // Inside the line's text: the line changes where it is, without a copy. A line that ends
    // in blanks goes the long way, which trims them.
    const String& cur = fLines->LineRef(fCaretPos.Line - 1);
    if (!HasOption(eoTrimTrailingSpaces) || (cur.back() != ' ' && cur.back() != '\t')) {
      OptionOn on(fOptions, eoScrollPastEol);
      fLines->EditLine(fCaretPos.Line - 1, fLines->CharOffset(fCaretPos.Line - 1, fCaretPos.Char), 0, cs);
      SetCaretChar(fCaretPos.Char + 1);
      fUndoList->AddChange(chInsert, p0, fCaretPos, smNormal);
      ScrollAheadOfTyping();
      return;
    }
  }
  // Past the line's end there is nothing to overwrite: the character is added as in insert
  // mode, with its fill, so that undo removes exactly what was added.
  const bool insert = fInsertMode || fCaretPos.Char > len;
  String fillText;
  if (fCaretPos.Char > len + 1) {
    const int need = fCaretPos.Char - len - 1;
    fillText = len == 0 ? MakeIndent(need, true) : String(static_cast<std::size_t>(need), ' ');
  }
  const int p = Len(fillText);
  OptionOn on(fOptions, eoScrollPastEol);
  if (insert) {
    // A key goes in wherever the caret may stand (the column after the scroll width too: the
    // widest line, and the columns positions reach, grow with it), as a paste does there.
    if (!fWrapPlugin && !HasOption(eoAutoSizeMaxScrollWidth) &&
        fCaretPos.Char > LastCharAtColumn(fCaretPos.Line, ScrollWidthColumns() + 1) &&
        fCaretPos.Char > TypedBlanksReach(fCaretPos.Line))
      return;
    const int at = p > 0 ? len + p + 1 : fCaretPos.Char;  // with fill, C goes after it
    const bool lineWasEmpty = len == 0;
    const bool blankTyped = C == ' ' || C == '\t';
    if (fLines->Count() == 0) fLines->Add(String());
    // At or past the line's end the fill and the character are added where the line is: typing
    // at the end of a long line does not copy it.
    const bool append = fCaretPos.Char > len;
    const String added = fillText + cs;
    const String& cur = fLines->LineRef(fCaretPos.Line - 1);
    // A line of blanks only is stored empty (trimmed): the caret goes after the blanks.
    const bool blanksOnly = blankTyped && cur.find_first_not_of(" \t") == String::npos;
    int newChar;
    if (HasOption(eoTrimTrailingSpaces) && blanksOnly)
      newChar = GetExpandedLength(cur + added, fTabWidth) + 1;
    else if (!lineWasEmpty)
      newChar = fCaretPos.Char + 1;
    else
      newChar = p + 2;
    if (append) {
      AppendLineTrimmed(fCaretPos.Line - 1, added);
    } else {
      String t = cur;
      t.insert(fLines->CharOffset(fCaretPos.Line - 1, at), cs);
      SetLineTrimmed(fCaretPos.Line - 1, std::move(t));
    }
    const TBufferCoord cPos{at, fCaretPos.Line};
    const bool trimmedAway = HasOption(eoTrimTrailingSpaces) && blanksOnly;
    const int caret = p > 0 && !trimmedAway ? at + 1 : newChar;
    // A blank that trimming took stays before what is typed next, also past the widest line.
    if (blankTyped && append && HasOption(eoTrimTrailingSpaces)) KeepTypedBlanksReach(BufferCoord(caret, fCaretPos.Line));
    SetCaretChar(caret);
    // The insertion is the typed character, wherever the caret went (after blanks that were
    // trimmed away, or kept at the widest column it may take): undo takes out exactly that.
    const TBufferCoord insEnd{at + 1, fCaretPos.Line};
    if (p == 0 && fTrimmed.empty()) {
      fUndoList->AddChange(chInsert, p0, insEnd, smNormal);
    } else {
      // With the fill, and the blanks trimming took from the line's end for undo to give back.
      UndoBlockGuard block(this);
      if (p > 0) fUndoList->AddChange(chPadding, cPos, BufferCoord(len + 1, fCaretPos.Line), smNormal);
      fUndoList->AddChange(chInsert, p > 0 ? cPos : p0, insEnd, smNormal);
      RecordTrimmed();
    }
  } else {
    if (fLines->Count() == 0) fLines->Add(String());
    // A whole cluster is overwritten; a character that goes on the cluster before the caret (an
    // accent, a vowel sign) overwrites nothing.
    const int l = fCaretPos.Line - 1;
    bool joins = false;
    if (fCaretPos.Char > 1 && fCaretPos.Char <= fLines->CharCount(l) + 1) {
      const std::size_t from = fLines->CharOffset(l, fLines->ClusterStart(l, fCaretPos.Char - 1)),
                        at = fLines->CharOffset(l, fCaretPos.Char);
      const String before = fLines->LineRef(l).substr(from, at - from) + cs;
      joins = SxJoinsBefore(before, at - from);
    }
    const int k = joins ? 0 : fLines->ClusterEnd(l, fCaretPos.Char) - fCaretPos.Char;
    PutAtCaret(cs, k);
    // Overwriting is recorded as the removal and the insertion it is, so that redo replaces
    // the character again instead of inserting before it.
    UndoBlockGuard block(this);
    if (k > 0) fUndoList->AddChange(chDeleteForwardNoSelect, p0, BufferCoord(p0.Char + k, p0.Line), smNormal);
    fUndoList->AddChange(chInsert, p0, BufferCoord(fCaretPos.Char + 1, fCaretPos.Line), smNormal);
    SetCaretChar(fCaretPos.Char + 1);
    RecordTrimmed();
  }
  ScrollAheadOfTyping();
}

void TCustomSxEdit::ScrollAheadOfTyping() {
  // Typing that reaches the window's right edge scrolls a stretch ahead, not a column a key
  // (word wrap scrolls no columns).
  if (!fWrapPlugin && fColumnsInWindow > 0 && CaretDisplayColumn() >= fLeftColumn + fColumnsInWindow)
    SetLeftColumn(fLeftColumn + std::min(fColumnsInWindow - 1, 25));
}

void TCustomSxEdit::PutAtCaret(std::string_view S, int Replaced) {
  const int l = fCaretPos.Line - 1;
  const String& line = fLines->LineRef(l);
  const int len = fLines->CharCount(l);
  const std::size_t at = fLines->CharOffset(l, fCaretPos.Char), to = fLines->CharOffset(l, fCaretPos.Char + Replaced);
  const String fill(static_cast<std::size_t>(std::max(fCaretPos.Char - 1 - len, 0)), ' ');
  const char last = to < line.size() ? line.back() : S.back();
  if (!HasOption(eoTrimTrailingSpaces) || !Blank(static_cast<unsigned char>(last))) {
    fLines->EditLine(l, at, to - at, fill, S);
    return;
  }
  String t = line.substr(0, at);
  t += fill;
  t += S;
  t.append(line, to);
  SetLineTrimmed(l, std::move(t));
}

void TCustomSxEdit::DoImeStr(const String& S) {
  if (S.empty()) return;
  fTrimmed.clear();
  if (S.find_first_of("\r\n") != String::npos) {
    // Lines go in as a paste of them does, never as a break inside one line's text.
    SetSelText(S);
    InvalidateGutter();
    return;
  }
  if (HasSelection()) {
    {
      UndoBlockGuard block(this);
      TBufferCoord start = BlockFirst();
      if (fActiveSelMode == smLine) start.Char = 1;
      RecordSelectionDelete(chDelete);
      SetSelTextInMode(S);
      if (fActiveSelMode != smColumn) RecordInsertion(chInsert, start);
    }
    InvalidateGutter();
    return;
  }
  const int n = SxCharCount(S);
  const int len = LineLength(fCaretPos.Line);
  // Past the line's end the string is added, its padding with it, as one recorded insertion.
  const bool insert = fInsertMode || fCaretPos.Char > len;
  // Overwriting takes as many whole clusters as the string has.
  int replaced = 0;
  if (!insert) {
    int end = fCaretPos.Char;
    const std::string_view text(S);
    for (std::size_t p = 0; p < text.size() && end <= len; p += SxClusterBytes(text, p))
      end = fLines->ClusterEnd(fCaretPos.Line - 1, end);
    replaced = std::min(end, len + 1) - fCaretPos.Char;
  }
  OptionOn on(fOptions, eoScrollPastEol);
  const TBufferCoord start{std::min(fCaretPos.Char, len + 1), fCaretPos.Line};
  if (fLines->Count() == 0) fLines->Add(String());
  PutAtCaret(S, replaced);
  // Blanks at the end that trimming took stay before what is typed next, as typed ones do.
  if (HasOption(eoTrimTrailingSpaces)) KeepTypedBlanksReach(BufferCoord(fCaretPos.Char + n, fCaretPos.Line));
  SetCaretChar(fCaretPos.Char + n);
  UndoBlockGuard block(this);
  if (replaced > 0)
    fUndoList->AddChange(chDeleteForwardNoSelect, start, BufferCoord(start.Char + replaced, start.Line), smNormal);
  fUndoList->AddChange(chInsert, start, fCaretPos, smNormal);
  RecordTrimmed();
  ScrollAheadOfTyping();
}

// ---- tabs, indentation, case ----------------------------------------------------------------

void TCustomSxEdit::InsertTab() {
  if (HasOption(eoTabIndent) && (IsSelMultiLine() || SelSpansWholeLines())) {
    const bool whole = SelSpansWholeLines();
    IndentBlock();
    if (whole) {
      if (fSelBegin.Char < fSelEnd.Char)
        fSelBegin.Char = 1;
      else
        fSelEnd.Char = 1;
    }
    return;
  }
  UndoBlockGuard block(this);
  const TSxEditUndoItem* before = fUndoList->PeekItem();
  if (HasSelection()) {
    fTrimmed.clear();
    RecordSelectionDelete(chDelete);
    SetSelTextInMode(String());
    RecordTrimmed();
  }
  // A column block of no width held nothing to delete: it is no range for the tab to replace.
  SetSelBegin(fCaretPos);
  SetSelEnd(fCaretPos);
  const TBufferCoord start = fCaretPos;
  fActiveSelMode = smNormal;  // the tab goes in at the caret, whatever mode new selections take
  // Tab stops and the word a smart tab goes to are columns of the lines' cells.
  const int c = LineColumn(start);
  int targetCol = 0;
  bool hasTarget = false;
  if (HasOption(eoSmartTabs) && start.Line >= 2 && start.Line <= fLines->Count()) {
    for (int l = start.Line - 1; l >= 1; --l) {
      const int m = CharAtColumn(l, c);
      const std::u32string s = Utf8ToUcs4(LineAt(l));
      if (static_cast<int>(s.size()) >= m) {
        int k = m;
        while (k <= static_cast<int>(s.size()) && !Blank(At(s, k))) ++k;
        while (k <= static_cast<int>(s.size()) && Blank(At(s, k))) ++k;
        hasTarget = true;
        targetCol = LineColumn(BufferCoord(k, l));
        break;
      }
    }
  }
  String text;
  int newChar;
  const String& line = fLines->LineRef(start.Line - 1);
  if (HasOption(eoTabsToSpaces)) {
    const int n = hasTarget && targetCol > c ? targetCol - c : fTabWidth - (c - 1) % fTabWidth;
    text = String(static_cast<std::size_t>(n), ' ');
    newChar = start.Char + n;
  } else if (HasOption(eoTrimTrailingSpaces) && start.Char > LineLength(start.Line)) {
    const int to = hasTarget ? targetCol : c + fTabWidth - (c - 1) % fTabWidth;
    newChar = start.Char + (to - c);
  } else {
    if (hasTarget) {
      const std::string_view head = std::string_view(line).substr(0, fLines->CharOffset(start.Line - 1, start.Char));
      const bool textBefore =
          std::any_of(head.begin(), head.end(), [](char ch) { return static_cast<unsigned char>(ch) > 32; });
      int tabs = 1, blanks = 0;
      if (!textBefore) {
        int g = targetCol - c;
        const int toStop = fTabWidth - (c - 1) % fTabWidth;
        tabs = 0;
        if (g >= toStop) {
          ++tabs;
          g -= toStop;
        }
        tabs += std::max(g, 0) / fTabWidth;
        blanks = std::max(g, 0) % fTabWidth;
      }
      text = String(static_cast<std::size_t>(tabs), '\t') + String(static_cast<std::size_t>(blanks), ' ');
    } else {
      text = String(1, '\t');
    }
    // A line of blanks is trimmed away: the caret stands on the column after the text.
    newChar = HasOption(eoTrimTrailingSpaces) && line.find_first_not_of(" \t") == String::npos
                  ? ExpandedColumnAfter(text, c - 1, fTabWidth) + 1
                  : start.Char + Len(text);
  }
  if (!text.empty()) {
    fTrimmed.clear();
    SetSelTextInMode(text);
    if (fActiveSelMode != smColumn) RecordInsertion(chInsert, start);
  }
  OptionOn on(fOptions, eoScrollPastEol);
  SetCaretChar(newChar);
  // Past the line's end, or after blanks trimmed away, the caret stands on a column, not
  // after the text: redo puts it there again.
  if (fUndoList->PeekItem() != before && (text.empty() || !(fCaretPos == fInsertEnd)))
    fUndoList->AddChange(chCaret, fCaretPos, fCaretPos, smNormal);
  EnsureCaretVisible();
}

void TCustomSxEdit::RemoveTab() {
  if (HasOption(eoTabIndent) && (IsSelMultiLine() || SelSpansWholeLines())) {
    UnindentBlock();
    return;
  }
  int x = fCaretPos.Char;
  // Tab stops and the word above are columns of the lines' cells.
  const int col = LineColumn(fCaretPos);
  if (HasOption(eoSmartTabs) && col > 1 && fCaretPos.Line >= 2 && fCaretPos.Line <= fLines->Count()) {
    for (int l = fCaretPos.Line - 1; l >= 1; --l) {
      const std::u32string s = Utf8ToUcs4(LineAt(l));
      if (int k = CharAtColumn(l, col - 1, false); static_cast<int>(s.size()) >= k) {
        while (k > 1 && Blank(At(s, k))) --k;
        while (k > 1 && !Blank(At(s, k - 1))) --k;
        // Only blanks and tabs between that word's column and the caret are removed.
        const int to = std::max(CharAtColumn(fCaretPos.Line, LineColumn(BufferCoord(std::max(k, 1), l)), false), 1);
        const std::u32string own = Utf8ToUcs4(LineText());
        bool blanks = true;
        for (int i = to; i < fCaretPos.Char && i <= static_cast<int>(own.size()); ++i)
          if (!Blank(At(own, i))) blanks = false;
        if (blanks) x = to;
        break;
      }
    }
  }
  const String t = LineText();
  const std::u32string s = Utf8ToUcs4(t);
  if (x == fCaretPos.Char) {
    const int p = std::max(((col - 2) / fTabWidth) * fTabWidth + 1, 1);
    // Also at the line end only blanks or one tab go: text before the caret is never removed;
    // when there are none, the caret just moves back to the tab stop. Blanks take a column each.
    if (p < col && At(s, fCaretPos.Char - 1) == '\t') {
      x = fCaretPos.Char - 1;
    } else {
      while (col - (fCaretPos.Char - x) > p && At(s, x - 1) == ' ') --x;
    }
    if (x == fCaretPos.Char && fCaretPos.Char > static_cast<int>(s.size()) && p < col) {
      SetCaretChar(CharAtColumn(fCaretPos.Line, p));
      return;
    }
  }
  if (x == fCaretPos.Char || x < 1) return;
  const TBufferCoord before = fCaretPos;
  if (x > static_cast<int>(s.size())) {
    // Only virtual space lies between: the caret just moves.
    SetCaretChar(x);
    return;
  }
  SetSelBegin(BufferCoord(x, fCaretPos.Line));
  SetSelEnd(before);
  SetActiveSelMode(smNormal);
  UndoBlockGuard block(this);
  fTrimmed.clear();
  SetSelTextInMode(String());
  fUndoList->AddChange(chDeleteNoSelect, BufferCoord(x, before.Line), before, smNormal);
  SetCaretChar(x);
  RecordTrimmed();
}

int TCustomSxEdit::UnindentPieceLength(const String& Text) const {
  if (!Text.empty() && Text[0] == '\t') return 1;
  int n = 0;
  while (n < static_cast<int>(Text.size()) && n < fTabWidth && Text[static_cast<std::size_t>(n)] == ' ') ++n;
  if (n < fTabWidth && n < static_cast<int>(Text.size()) && Text[static_cast<std::size_t>(n)] == '\t') ++n;
  return n;
}

void TCustomSxEdit::IndentBlock() {
  if (!HasSelection()) return;
  TBufferCoord bb = BlockFirst(), be = BlockLast();
  const TSxSelectionMode mode = fActiveSelMode;
  const int e = be.Char == 1 ? be.Line - 1 : be.Line;
  const String unit = HasOption(eoTabsToSpaces) ? String(static_cast<std::size_t>(fTabWidth), ' ') : String("\t");
  const int u = Len(unit);
  const int x = be.Char == 1 ? 1 : fCaretPos.Char + (HasOption(eoTabsToSpaces) ? fTabWidth : 1);
  String block;
  block.reserve(static_cast<std::size_t>(std::max(e - bb.Line + 1, 0)) * (unit.size() + 2));
  for (int l = bb.Line; l <= e; ++l) {
    block += unit;
    if (l < e) block += "\r\n";
  }
  // Caret and selection before and after are part of the step: the rows' replay moves both.
  UndoBlockGuard whole(this);
  RecordCaretAndSelection(false);
  try {
    UndoBlockGuard undo(this);
    int col = 1, left, right, to;
    if (mode == smColumn) {
      ColumnBlockColumns(left, right);
      ColumnBlockChars(bb.Line, left, right, col, to);
    }
    InsertColumnBlock(BufferCoord(col, bb.Line), BufferCoord(col, bb.Line), block, true);
    fUndoList->AddChange(chIndent, bb, be, smColumn);
    fUndoList->AddChange(chIndent, BufferCoord(bb.Char + u, bb.Line), BufferCoord(be.Char + u, be.Line), smColumn);
  } catch (...) {
    if (be.Char > 1) be.Char += u;
    PlaceCaretAndSelection(BufferCoord(x, fCaretPos.Line), BufferCoord(bb.Char + u, bb.Line), be);
    fActiveSelMode = mode;
    throw;
  }
  if (be.Char > 1) be.Char += u;
  const int caretLine = fCaretPos.Line;
  fActiveSelMode = mode;
  PlaceCaretAndSelection(BufferCoord(x, caretLine > e && be.Char == 1 ? be.Line : std::min(caretLine, be.Line)),
                         BufferCoord(bb.Char + u, bb.Line), be);
  fActiveSelMode = mode;
  // Trimming may have taken the indent of an empty line back.
  HoldSelectionInLines();
  RecordCaretAndSelection(true);
}

void TCustomSxEdit::UnindentBlock() {
  if (!HasSelection()) return;
  const TBufferCoord bb = BlockFirst(), be = BlockLast();
  const TSxSelectionMode mode = fActiveSelMode;
  const int e = be.Char == 1 ? be.Line - 1 : be.Line;
  int x = fCaretPos.Char;
  std::vector<int> k, lefts;  // per line: the blanks taken and the characters before them
  bool something = false;
  int left = 0, right = 0;
  if (mode == smColumn) ColumnBlockColumns(left, right);
  UndoBlockGuard whole(this);
  for (int l = bb.Line; l <= e; ++l) {
    const String line = LineAt(l);
    int from = 0;
    if (mode == smColumn) {
      int to;
      ColumnBlockChars(l, left, right, from, to);
      from = std::min(from - 1, Len(line));
    }
    lefts.push_back(from);
    const String examined = Sub(line, from + 1);
    const int n = UnindentPieceLength(examined);
    k.push_back(n);
    if (!examined.empty() && (examined[0] == '\t' || examined[0] == ' ')) something = true;
    if (l == fCaretPos.Line && x != 1) x -= n;
  }
  if (something) {
    // Caret and selection before and after are part of the step, as for a block indent.
    RecordCaretAndSelection(false);
    fLines->BeginUpdate();
    for (int l = bb.Line; l <= e; ++l) {
      const int n = k[static_cast<std::size_t>(l - bb.Line)];
      const int r = lefts[static_cast<std::size_t>(l - bb.Line)] + 1;
      if (n == 0) continue;
      const String line = LineAt(l);
      fLines->Put(l - 1, Head(line, r - 1) + Sub(line, r + n));
    }
    fLines->EndUpdate();
    fUndoList->AddChange(chUnindent, bb, be, mode);
  }
  const int kFirst = k.empty() ? 0 : k.front();
  const int kLast = k.empty() || be.Line > e ? 0 : k.back();
  if (mode == smColumn)
    PlaceCaretAndSelection(fCaretPos, bb, be);
  else
    PlaceCaretAndSelection(BufferCoord(std::max(x, 1), fCaretPos.Line),
                           BufferCoord(std::max(bb.Char - kFirst, 1), bb.Line),
                           BufferCoord(std::max(be.Char - kLast, 1), be.Line));
  fActiveSelMode = mode;
  if (something) RecordCaretAndSelection(true);
}

String TCustomSxEdit::ToggleCaseText(const String& Text) {
  String out;
  out.reserve(Text.size());
  std::size_t pos = 0;
  while (pos < Text.size()) {
    const std::size_t start = pos;
    const char32_t c = Utf8Decode(Text, pos);
    if (pos == start) ++pos;
    const char32_t up = UnicodeUpper(c);
    Utf8Append(out, c == up ? UnicodeLower(c) : up);
  }
  return out;
}

void TCustomSxEdit::ChangeCase(TSxEditorCommand Cmd) {
  const bool hadSel = HasSelection();
  const TBufferCoord s1 = BlockFirst(), s2 = BlockLast(), p0 = fCaretPos;
  const bool word = Cmd == ecUpperCase || Cmd == ecLowerCase || Cmd == ecToggleCase || Cmd == ecTitleCase;
  auto finish = [&]() {
    if (!word && hadSel) {
      SetSelBegin(s1);
      SetSelEnd(s2);
    }
    if (hadSel || word) PlaceCaret(p0);
  };
  try {
    if (word) {
      SelectWordAt(fCaretPos);
      for (int tries = 0; tries < 2 && !HasSelection(); ++tries) {
        SetCaretPosInternal(PrevWordStart());
        SelectWordAt(fCaretPos);
      }
    } else if (!hadSel) {
      if (fCaretPos.Char > LineLength(fCaretPos.Line)) {
        if (fCaretPos.Line < fLines->Count()) SetCaretPosInternal(BufferCoord(1, fCaretPos.Line + 1));
        return;
      }
      MoveCaretHorizontally(1, true);
    }
    const String w = GetSelText();
    if (!w.empty()) {
      String n;
      switch (Cmd) {
        case ecUpperCase:
        case ecUpperCaseBlock: n = Utf8UpperCase(w); break;
        case ecLowerCase:
        case ecLowerCaseBlock: n = Utf8LowerCase(w); break;
        case ecToggleCase:
        case ecToggleCaseBlock: n = ToggleCaseText(w); break;
        default: {
          const std::size_t first = Utf8CharLen(w, 0);
          n = Utf8UpperCase(w.substr(0, first)) + Utf8LowerCase(w.substr(first));
          break;
        }
      }
      UndoBlockGuard undo(this);
      fUndoList->AddChange(chSelection, hadSel ? s1 : p0, hadSel ? s2 : p0, fActiveSelMode);
      fUndoList->AddChange(chCaret, p0, p0, fActiveSelMode);
      SetSelText(n);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// ---- words and brackets -------------------------------------------------------------------

TSxCharSet TCustomSxEdit::IdentChars() const {
  if (fHighlighter) return fHighlighter->GetIdentChars();
  return SxCharRange(33, 255);
}

namespace {
// The single-byte characters that make words: the highlighter's identifier characters but its
// word breaks.
TSxCharSet WordChars(const TSxCustomHighlighter* h) {
  if (h) return h->GetIdentChars() & ~h->WordBreakChars();
  return (SxCharSet("0123456789_") | SxCharRange('A', 'Z') | SxCharRange('a', 'z')) &
         ~SxCharSet("!\"'()*+,-./:;=?[\\]^{|}");
}

// The word group of c (see WordGroup); isWordChar answers for characters below 128.
template <class IsWordChar>
int WordGroupOf(char32_t c, IsWordChar&& isWordChar) {
  // Characters of ordinary width are words as the word characters say; far-east text breaks
  // where its kind changes (ideographs, hiragana, katakana, full-width letters, Hangul), and
  // at every full-width symbol.
  const unsigned type = CharType3(c);
  switch (CharClassOfType3(type)) {
    case 1:
    case 2:
      if (c >= 128) return type & C3_ALPHA ? 1 : 0;
      return isWordChar(c) ? 1 : 0;
    case 5:
    case 9: return 0;
    default: return type == 0 ? 0 : static_cast<int>(type) << 1;
  }
}

// The word groups of the characters beyond ASCII met lately, one word each: the character in the
// low 21 bits, above them a code that two characters share exactly when their groups are equal. A
// word walk asks each cluster's first character, a text uses few characters, and their groups cost
// a search of the character tables; a walk over several scripts reads one small table, no branch
// for any script's kind.
constexpr std::uint32_t kGroupChar = 0x1FFFFF;
constexpr int kGroupShift = 21;
// Empty, each place holds U+0000, which is never asked.
thread_local std::array<std::uint32_t, 256> tGroupsMet{};

// The code of a group of a character beyond ASCII: 0 and 1 as they are, a kind of far-east text
// its flags packed into 11 bits (each of its flags but the alpha flag below 0x800, above them
// that one), 2 set so that none is 1.
std::uint32_t GroupCode(int group) {
  if (group <= 1) return static_cast<std::uint32_t>(group);
  const unsigned type = static_cast<unsigned>(group) >> 1;
  return 2 | (type & 0x7F8) >> 1 | (type & C3_ALPHA ? 0x400 : 0);
}

// The group's code of c (beyond ASCII) when tGroupsMet does not hold it: found, and kept in its
// place.
[[gnu::cold, gnu::noinline]] int GroupCodeMissed(char32_t c) {
  const std::uint32_t code = GroupCode(WordGroupOf(c, [](char32_t) { return false; }));
  if (c <= kGroupChar) tGroupsMet[c & 0xFF] = c | code << kGroupShift;
  return static_cast<int>(code);
}

// WordGroup for the characters of one walk: the word characters asked of the highlighter once,
// not for each character. Groups are compared only, so a character beyond ASCII gets its group's
// code.
class TWordGroups {
public:
  explicit TWordGroups(const TSxCustomHighlighter* h) : fWords(WordChars(h)) {}
  int operator()(char32_t c) const {
    // Blanks and controls make no word whatever the highlighter's characters.
    if (c < 128) return c - 0x21u < 0x5Eu && fWords[c] ? 1 : 0;
    const std::uint32_t met = tGroupsMet[c & 0xFF];
    if ((met & kGroupChar) == c) [[likely]]
      return static_cast<int>(met >> kGroupShift);
    return GroupCodeMissed(c);
  }
  bool IsWordChar(char32_t c) const { return c >= 128 ? (*this)(c) != 0 : fWords[c]; }

private:
  TSxCharSet fWords;
};
}  // namespace

bool TCustomSxEdit::IsWordChar(char32_t c) const {
  return c >= 128 ? WordGroup(c) != 0 : WordChars(fHighlighter)[c];
}

int TCustomSxEdit::WordGroup(char32_t c) const {
  return WordGroupOf(c, [this](char32_t a) { return IsWordChar(a); });
}

namespace {
// The word group of the cluster the cursor stands before, and the cursor past it.
template <class Group>
int StepCluster(TCharCursor& at, Group&& group) {
  const int g = group(at.Peek());
  at.Step();
  while (at.pos < at.s.size() && SxJoinsBefore(at.s, at.pos)) at.Step();
  return g;
}
}  // namespace

TBufferCoord TCustomSxEdit::NextWordStartFrom(const TBufferCoord& Pos) {
  if (Pos.Line < 1 || Pos.Line > fLines->Count()) return Pos;
  // Steps forward from the position only: a long line is not decoded whole.
  const int n = LineLength(Pos.Line);
  int c = Pos.Char;
  const TWordGroups group(fHighlighter);
  // On the last character of the line the next word is on the next line; on the last line the
  // line's end is.
  if (c > n || (c == n && Pos.Line < fLines->Count())) {
    if (Pos.Line >= fLines->Count()) return Pos;
    TCharCursor next{fLines->LineRef(Pos.Line), 0};
    const int m = LineLength(Pos.Line + 1);
    int k = 1;
    for (; k <= m && !group.IsWordChar(next.Peek()); ++k) next.Step();
    return BufferCoord(k <= m ? k : 1, Pos.Line + 1);
  }
  if (c < 1) c = 1;
  const String& s = fLines->LineRef(Pos.Line - 1);
  TCharCursor at{s, fLines->CharOffset(Pos.Line - 1, c)};
  // Past the rest of the word (a run of one group), then past what is no word.
  auto charsTo = [&](std::size_t from) { return SxCharCount(std::string_view(s).substr(from, at.pos - from)); };
  const int g0 = group(at.Peek());
  std::size_t from = at.pos;
  if (g0 != 0)
    while (at.pos < s.size()) {
      TCharCursor next = at;
      if (StepCluster(next, group) != g0) break;
      at = next;
    }
  while (at.pos < s.size()) {
    TCharCursor next = at;
    if (StepCluster(next, group) != 0) break;
    at = next;
  }
  c += charsTo(from);
  return BufferCoord(c > n ? n + 1 : c, Pos.Line);
}

TBufferCoord TCustomSxEdit::PrevWordStartFrom(const TBufferCoord& Pos) {
  if (Pos.Line < 1 || Pos.Line > fLines->Count()) return Pos;
  const int n = LineLength(Pos.Line);
  int c = std::min(Pos.Char, n + 1);
  if (c <= 1) {
    if (Pos.Line == 1) return Pos;
    return BufferCoord(LineLength(Pos.Line - 1) + 1, Pos.Line - 1);
  }
  // Steps back from the position only, a cluster at a time, each character read once.
  const int l = Pos.Line - 1;
  const TWordGroups group(fHighlighter);
  const String& s = fLines->LineRef(l);
  // The caret's column is known as a rule (a key asks it again and again): on a line that is not
  // plain the cells of the clusters stepped over give the new caret's column, which a walk from
  // the line's mark before it would find again. Not past a tab, whose cells the column before it
  // decides, nor from inside a cluster, whose cells its first character takes.
  const bool plain = fLines->IsPlainLine(l);
  const int column = plain ? 0 : fLines->CharToColumn(l, c);
  const std::size_t from = fLines->CharOffset(l, c);
  // Whether the caret stands at a cluster's start: known where the caret was put or a walk
  // landed; else a step back over the caret's character's cluster lands on the caret when one
  // starts there.
  const bool known = AtFoundClusterStart(BufferCoord(c, Pos.Line));
  const std::size_t past =
      !plain && !known && from < s.size() ? from + static_cast<std::size_t>(SxCharBytes(s, from)) : from;
  const bool counted = !plain && (past == from || GraphemeStartBefore(s, past) == from);
  const GraphemeWord word = GraphemeWordBefore(s, from, group);
  if (word.Group == 0) {
    if (Pos.Line == 1) return BufferCoord(1, 1);
    return BufferCoord(LineLength(Pos.Line - 1) + 1, Pos.Line - 1);
  }
  // A cluster's start: the caret and selection put there need not look it up again.
  const TBufferCoord found = BufferCoord(c - static_cast<int>(word.Chars), Pos.Line);
  fFoundClusterStart = {found, fLines->TextSerial()};
  // Past a tab the column before it decides its cells.
  if (counted && word.Cells >= 0) fLines->KeepPlace(l, found.Char, word.Pos, column - word.Cells);
  return found;
}

namespace {
// The word groups of a line's characters (1-based, 0 past the end): a character of no cells
// takes the group of the one before it.
template <class Group>
std::vector<int> Groups(const String& line, Group&& group) {
  std::vector<int> g(1, 0);
  for (std::size_t p = 0; p < line.size();) {
    int n;
    const char32_t c = SxCharAt(line, p, n);
    g.push_back(SxJoinsBefore(line, p) ? g.back() : group(c));
    p += static_cast<std::size_t>(n);
  }
  g.push_back(0);
  return g;
}
}  // namespace

TBufferCoord TCustomSxEdit::WordBeginAt(const TBufferCoord& Pos) {
  if (Pos.Line < 1 || Pos.Line > fLines->Count()) return Pos;
  const std::vector<int> g = Groups(fLines->LineRef(Pos.Line - 1), TWordGroups(fHighlighter));
  const int n = static_cast<int>(g.size()) - 2;
  int c = std::min(Pos.Char, n + 1);
  const int word = c > 1 ? g[static_cast<std::size_t>(c - 1)] : 0;
  if (word != 0)
    while (c > 1 && g[static_cast<std::size_t>(c - 1)] == word) --c;
  return BufferCoord(c, Pos.Line);
}

TBufferCoord TCustomSxEdit::WordEndAt(const TBufferCoord& Pos) {
  if (Pos.Line < 1 || Pos.Line > fLines->Count()) return Pos;
  const int n = LineLength(Pos.Line);
  int c = std::max(Pos.Char, 1);
  if (c > n) return BufferCoord(n + 1, Pos.Line);
  const String& s = fLines->LineRef(Pos.Line - 1);
  const TWordGroups group(fHighlighter);
  TCharCursor at{s, fLines->CharOffset(Pos.Line - 1, c)};
  const std::size_t from = at.pos;
  const int word = group(at.Peek());
  if (word != 0)
    while (at.pos < s.size()) {
      TCharCursor next = at;
      if (StepCluster(next, group) != word) break;
      at = next;
    }
  c += SxCharCount(std::string_view(s).substr(from, at.pos - from));
  return BufferCoord(c > n ? n + 1 : c, Pos.Line);
}

void TCustomSxEdit::SelectWordAt(TBufferCoord Value) {
  Value.Char = std::max(Value.Char, 1);
  Value.Line = MinMax(Value.Line, 1, std::max(fLines->Count(), 1));
  const std::vector<int> g = Groups(LineAt(Value.Line), TWordGroups(fHighlighter));
  const int n = static_cast<int>(g.size()) - 2;
  if (Value.Char > n + 1) {
    // Nothing is selected: a selection made before goes, not left apart from the caret.
    PlaceCaret(BufferCoord(n + 1, Value.Line));
    return;
  }
  // A word is a run of characters of one group: word characters of ordinary width, or far-east
  // text of one kind (日本語, の, テキスト); an accent goes with its letter. Anything else
  // breaks, and selects nothing.
  const int base = g[static_cast<std::size_t>(Value.Char)];
  auto breaks = [&](int i) { return base == 0 || g[static_cast<std::size_t>(i)] != base; };
  int end = Value.Char;
  while (end <= n && !breaks(end)) ++end;
  int start = Value.Char;
  while (start > 1 && !breaks(start - 1)) --start;
  if (base == 0) start = end = Value.Char;
  PlaceCaretAndSelection(BufferCoord(end, Value.Line), BufferCoord(start, Value.Line), BufferCoord(end, Value.Line));
  InvalidateLine(Value.Line);
  StatusChanged(scSelection);
}

String TCustomSxEdit::WordAtCaret() {
  const TBufferCoord a = CaretWordBegin(), b = CaretWordEnd();
  return Sub(LineAt(fCaretPos.Line), a.Char, b.Char - a.Char);
}

bool TCustomSxEdit::TokenAt(const TBufferCoord& Pos, String& Token, TSxHighlighterAttributes*& Attri, int& TokenKind,
                            int& Start) {
  Token.clear();
  Attri = nullptr;
  TokenKind = 0;
  Start = 0;
  if (!fHighlighter || Pos.Line < 1 || Pos.Line > fLines->Count()) return false;
  if (Pos.Line == 1)
    fHighlighter->ResetRange();
  else
    fHighlighter->SetRange(fLines->Range(Pos.Line - 1));
  const String line = fLines->Get(Pos.Line - 1);
  fHighlighter->SetLine(line, Pos.Line);
  if (Pos.Char < 1 || Pos.Char > Len(line)) return false;
  while (!fHighlighter->AtLineEnd()) {
    const int start = fHighlighter->GetTokenPos();
    const String text = fHighlighter->GetTokenText();
    if (Pos.Char >= start + 1 && Pos.Char < start + 1 + Len(text)) {
      Token = text;
      Attri = fHighlighter->GetTokenAttribute();
      TokenKind = fHighlighter->GetTokenKind();
      Start = start + 1;
      return true;
    }
    fHighlighter->Next();
  }
  return false;
}

// One bracket search. A bracket in a comment or a string does not count. A line is scanned
// where it is, as far as the search reads it, from the nearest point where the highlighter's
// state is known (a long line's scan points, else the line's start): nothing grows with the
// line but the time.
struct TCustomSxEdit::TBracketSearch {
  TBracketSearch(TCustomSxEdit& E, char B, char Partner) : e(E), b(B), partner(Partner) {}

  TCustomSxEdit& e;
  const char b, partner;  // the bracket searched from and its partner
  TSxCustomHighlighter* hl = e.fHighlighter;
  TSxHighlighterAttributes* commentAttr = hl ? hl->GetDefaultAttribute(0) : nullptr;
  TSxHighlighterAttributes* stringAttr = hl ? hl->GetDefaultAttribute(3) : nullptr;
  String copy;  // the line, for a highlighter that reads only its own copy
  // The comment and string spans (1-based [from, to) characters) of the tokens read so far,
  // and a cursor on them: the positions asked come in order.
  std::vector<std::pair<int, int>> skipped;
  std::size_t span = 0;
  int depth = 1;

  static std::size_t Step(const String& s, std::size_t i) { return static_cast<std::size_t>(SxCharBytes(s, i)); }
  // Puts the highlighter at the last known point of the line at or before the byte, with no
  // spans read; returns that point (0-based character, byte).
  std::pair<int, std::size_t> ScanFrom(int Line, std::size_t Byte);
  // Whether the bracket at character Ch counts: the tokens that start at or before it are read.
  bool Counts(int Ch);
  // Whether the bracket c found counts and brings the depth to 0.
  bool Closes(char c, int Ch) {
    if (!Counts(Ch)) return false;
    depth += c == b ? 1 : -1;
    return depth == 0;
  }
  TBufferCoord Forwards(TBufferCoord Pos, std::size_t PosByte);
  TBufferCoord Backwards(TBufferCoord Pos, std::size_t PosByte);
};

std::pair<int, std::size_t> TCustomSxEdit::TBracketSearch::ScanFrom(int Line, std::size_t Byte) {
  skipped.clear();
  span = 0;
  if (!hl) return {0, 0};
  const String& text = e.fLines->LineRef(Line - 1);
  if (Line == 1)
    hl->ResetRange();
  else
    hl->SetRange(e.fLines->Range(Line - 1));
  const TSxRange start = hl->GetRange();
  if (e.LongLineScan(Line - 1, start)) {
    const auto& pts = e.fLongScan.Points;
    const TLongLineScanPoint p =
        pts.At(pts.CountBefore([Byte](const TLongLineScanPoint& q) { return q.Byte <= Byte; }, 1) - 1);
    if (p.Char < e.fLongScan.EndChar && hl->SetLineFrom(text, Line, p.Char, p.Byte, p.Range)) return {p.Char, p.Byte};
    if (Line == 1)
      hl->ResetRange();
    else
      hl->SetRange(start);
  }
  if (!hl->SetLineFrom(text, Line, 0, 0, start)) {
    copy = text;
    hl->SetLine(copy, Line);
  }
  return {0, 0};
}

bool TCustomSxEdit::TBracketSearch::Counts(int Ch) {
  if (!hl) return true;
  while (!hl->AtLineEnd() && hl->GetTokenPos() < Ch) {
    TSxHighlighterAttributes* a = hl->GetTokenAttribute();
    if (a && (a == commentAttr || a == stringAttr)) {
      const int st = hl->GetTokenPos() + 1;
      // Forwards no span before the last one is asked again.
      if (span == skipped.size() && span > 0) {
        skipped.clear();
        span = 0;
      }
      skipped.emplace_back(st, st + Len(hl->GetTokenText()));
    }
    hl->Next();
  }
  while (span < skipped.size() && skipped[span].second <= Ch) ++span;
  while (span > 0 && skipped[span - 1].second > Ch) --span;
  return span == skipped.size() || Ch < skipped[span].first;
}

TBufferCoord TCustomSxEdit::TBracketSearch::Forwards(TBufferCoord Pos, std::size_t PosByte) {
  // From the character after the bracket.
  int line = Pos.Line, ch = Pos.Char + 1;
  ScanFrom(line, PosByte);
  const String* s = &e.fLines->LineRef(line - 1);
  std::size_t i = PosByte + Step(*s, PosByte);
  while (true) {
    for (; i < s->size(); i += Step(*s, i), ++ch) {
      const char c = (*s)[i];
      if ((c == b || c == partner) && Closes(c, ch)) return BufferCoord(ch, line);
    }
    if (line >= e.fLines->Count()) return BufferCoord(0, 0);
    ScanFrom(++line, 0);
    s = &e.fLines->LineRef(line - 1);
    i = 0;
    ch = 1;
  }
}

TBufferCoord TCustomSxEdit::TBracketSearch::Backwards(TBufferCoord Pos, std::size_t PosByte) {
  // Characters are counted from a known point on, so a line is read in pieces from its end,
  // each from the point before it; a piece's brackets are listed (character, byte), then read
  // from the last.
  std::vector<std::pair<int, char>> found;
  int line = Pos.Line;
  std::size_t to = PosByte;
  while (true) {
    const String& s = e.fLines->LineRef(line - 1);
    while (true) {
      // The point before the piece's last byte: the piece holds at least one character.
      const auto [fromChar, fromByte] = ScanFrom(line, to > 0 ? to - 1 : 0);
      found.clear();
      int ch = fromChar + 1;
      for (std::size_t i = fromByte; i < to; i += Step(s, i), ++ch)
        if (s[i] == b || s[i] == partner) found.emplace_back(ch, s[i]);
      for (auto f = found.rbegin(); f != found.rend(); ++f)
        if (Closes(f->second, f->first)) return BufferCoord(f->first, line);
      if (fromByte == 0) break;
      to = fromByte;
    }
    if (line == 1) return BufferCoord(0, 0);
    --line;
    to = e.fLines->LineRef(line - 1).size();
  }
}

TBufferCoord TCustomSxEdit::MatchingBracketAt(const TBufferCoord& Pos) {
  static const char brackets[8] = {'(', ')', '[', ']', '{', '}', '<', '>'};
  if (Pos.Line < 1 || Pos.Line > fLines->Count()) return BufferCoord(0, 0);
  if (Pos.Char < 1 || Pos.Char > fLines->CharCount(Pos.Line - 1)) return BufferCoord(0, 0);
  const std::size_t posByte = fLines->CharOffset(Pos.Line - 1, Pos.Char);
  const char* hit = std::find(brackets, brackets + 8, fLines->LineRef(Pos.Line - 1)[posByte]);
  if (hit == brackets + 8) return BufferCoord(0, 0);
  const int idx = static_cast<int>(hit - brackets);
  TBracketSearch search{*this, brackets[idx], brackets[idx ^ 1]};
  return idx % 2 == 0 ? search.Forwards(Pos, posByte) : search.Backwards(Pos, posByte);
}

void TCustomSxEdit::GoToMatchingBracket() {
  const TBufferCoord p = MatchingBracket();
  if (p.Char > 0 && p.Line > 0) SetCaretPosInternal(p);
}
