// The editor control: the selection, the text of a selection, inserting text in the three
// modes, undo and redo replay.
#include <algorithm>

#include "editor/SxEditInternal.h"

namespace {

using namespace sxedit;

// Pieces of a text split at CR, LF or CR LF.
std::vector<String> SplitLines(const String& text) {
  std::vector<String> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

}  // namespace

TBufferCoord TCustomSxEdit::BlockFirst() const {
  if (fSelEnd.Line < fSelBegin.Line || (fSelEnd.Line == fSelBegin.Line && fSelEnd.Char < fSelBegin.Char))
    return fSelEnd;
  return fSelBegin;
}

TBufferCoord TCustomSxEdit::BlockLast() const {
  if (fSelEnd.Line < fSelBegin.Line || (fSelEnd.Line == fSelBegin.Line && fSelEnd.Char < fSelBegin.Char))
    return fSelBegin;
  return fSelEnd;
}

bool TCustomSxEdit::HasSelection() const {
  if (fActiveSelMode == smColumn) {
    // The corners stand on lines of their own cells: the same character may be another column.
    int left, right;
    ColumnBlockColumns(left, right);
    return left != right;
  }
  return fSelBegin.Char != fSelEnd.Char || fSelBegin.Line != fSelEnd.Line;
}

void TCustomSxEdit::ColumnBlockColumns(int& Left, int& Right) const {
  Left = BufferToDisplayPos(fSelBegin).Column;
  Right = BufferToDisplayPos(fSelEnd).Column;
  if (Right < Left) std::swap(Left, Right);
}

void TCustomSxEdit::ColumnBlockChars(int Line, int Left, int Right, int& From, int& To) const {
  From = DisplayToBufferPos(DisplayCoord(Left, LineToRow(Line)), false).Char;
  To = DisplayToBufferPos(DisplayCoord(Right, LineToRow(Line))).Char;
}

bool TCustomSxEdit::IsSelMultiLine() const { return fSelBegin.Line != fSelEnd.Line && fActiveSelMode != smColumn; }

bool TCustomSxEdit::SelSpansWholeLines() {
  return HasSelection() && BlockFirst().Char <= 1 && BlockLast().Char > LineLength(fCaretPos.Line);
}

bool TCustomSxEdit::IsPointInSelection(const TBufferCoord& Value) const {
  const TBufferCoord a = BlockFirst(), b = BlockLast();
  if (Value.Line < a.Line || Value.Line > b.Line || a == b) return false;
  switch (fActiveSelMode) {
    case smLine: return true;
    case smColumn: {
      int left, right, from, to;
      ColumnBlockColumns(left, right);
      ColumnBlockChars(Value.Line, left, right, from, to);
      return Value.Char >= from && Value.Char < to;
    }
    default: return (Value.Line > a.Line || Value.Char >= a.Char) && (Value.Line < b.Line || Value.Char < b.Char);
  }
}

void TCustomSxEdit::SetSelectionMode(TSxSelectionMode Value) {
  fSelectionMode = Value;
  SetActiveSelMode(Value);
  HoldSelectionInLines();
}

void TCustomSxEdit::HoldSelectionInLines() {
  if (fActiveSelMode != smNormal || !HasSelection()) return;
  // A column block's corners may stand inside clusters; a normal selection's ends do not.
  const auto held = [this](TBufferCoord p) {
    p.Line = MinMax(p.Line, 1, std::max(fLines->Count(), 1));
    p.Char = ClusterStartIn(p);
    return p;
  };
  const TBufferCoord b = held(fSelBegin), e = held(fSelEnd);
  if (b == fSelBegin && e == fSelEnd) return;
  InvalidateSelection();
  fSelBegin = b;
  fSelEnd = e;
  InvalidateSelection();
  StatusChanged(scSelection);
}

void TCustomSxEdit::SetActiveSelMode(TSxSelectionMode Value) {
  if (fActiveSelMode == Value) return;
  if (HasSelection()) InvalidateSelection();
  fActiveSelMode = Value;
  if (HasSelection()) InvalidateSelection();
  StatusChanged(scSelection);
}

bool TCustomSxEdit::AtFoundClusterStart(const TBufferCoord& Value) const {
  return Value == fFoundClusterStart.Pos && fFoundClusterStart.Serial == fLines->TextSerial();
}

int TCustomSxEdit::ClusterStartIn(const TBufferCoord& Value) {
  if (AtFoundClusterStart(Value)) return Value.Char;
  // Within the line, and never inside a cluster (a letter and its accents stay together).
  const int c = std::min(Value.Char, LineLength(Value.Line) + 1);
  return Value.Line <= fLines->Count() ? fLines->ClusterStart(Value.Line - 1, c) : c;
}

TBufferCoord TCustomSxEdit::SelectionEndIn(TBufferCoord Value) {
  Value.Line = MinMax(Value.Line, 1, std::max(fLines->Count(), 1));
  Value.Char = std::max(Value.Char, 1);
  if (HasOption(eoScrollPastEol) && !fWrapPlugin)
    Value.Char = std::min(Value.Char, LastCharAtColumn(Value.Line, ScrollWidthColumns() + 1));
  if (fActiveSelMode == smNormal) Value.Char = ClusterStartIn(Value);
  return Value;
}

void TCustomSxEdit::SetSelBegin(TBufferCoord Value) {
  fActiveSelMode = fSelectionMode;
  Value = SelectionEndIn(Value);
  const bool changed = !(Value == fSelBegin && Value == fSelEnd);
  if (HasSelection()) {
    const int a = std::min(Value.Line, BlockFirst().Line), b = std::max(Value.Line, BlockLast().Line);
    fSelBegin = Value;
    fSelEnd = Value;
    InvalidateLines(a, b);
  } else {
    fSelBegin = Value;
    fSelEnd = Value;
  }
  if (changed) StatusChanged(scSelection);
}

void TCustomSxEdit::SetSelEnd(TBufferCoord Value) {
  if (HasOption(eoNoSelection)) return;
  fActiveSelMode = fSelectionMode;
  // The other end may stand where a block in another mode left it.
  HoldSelectionInLines();
  Value = SelectionEndIn(Value);
  if (Value == fSelEnd) return;
  // A column block keeps its shape on the lines it had when its right or left edge stays.
  const bool sameColumn =
      fActiveSelMode == smColumn && BufferToDisplayPos(Value).Column == BufferToDisplayPos(fSelEnd).Column;
  if (fActiveSelMode != smColumn || sameColumn) {
    const int a = std::min(fSelEnd.Line, Value.Line), b = std::max(fSelEnd.Line, Value.Line);
    fSelEnd = Value;
    if (fActiveSelMode != smColumn || HasSelection()) InvalidateLines(a, b);
  } else {
    const int a = std::min({fSelBegin.Line, fSelEnd.Line, Value.Line});
    const int b = std::max({fSelBegin.Line, fSelEnd.Line, Value.Line});
    InvalidateLines(a, b);
    fSelEnd = Value;
  }
  StatusChanged(scSelection);
}

void TCustomSxEdit::SelectAll() {
  const int count = fLines->Count();
  const TBufferCoord last = count > 0 ? BufferCoord(LineLength(count) + 1, count) : BufferCoord(1, 1);
  IncPaintLock();
  try {
    SetCaretPosInternal(last);
    SetSelBegin(BufferCoord(1, 1));
    SetSelEnd(last);
    StatusChanged(scSelection);
  } catch (...) {
    DecPaintLock();
    throw;
  }
  DecPaintLock();
}

String TCustomSxEdit::GetSelText() {
  if (!HasSelection()) return String();
  const TBufferCoord a = BlockFirst(), b = BlockLast();
  String out;
  switch (fActiveSelMode) {
    case smNormal:
      if (a.Line == b.Line) {
        const std::size_t x = fLines->CharOffset(a.Line - 1, a.Char), y = fLines->CharOffset(a.Line - 1, b.Char);
        return y > x ? fLines->LineRef(a.Line - 1).substr(x, y - x) : String();
      }
      out = Sub(LineAt(a.Line), a.Char);
      for (int l = a.Line + 1; l < b.Line; ++l) {
        out += "\r\n";
        out += LineAt(l);
      }
      out += "\r\n";
      out += Head(LineAt(b.Line), b.Char - 1);
      return out;
    case smLine:
      for (int l = a.Line; l <= b.Line; ++l) {
        out += LineAt(l);
        if (l < fLines->Count()) out += "\r\n";
      }
      return out;
    case smColumn: {
      const TDisplayPoint p1 = BufferToDisplayPos(fSelBegin), p2 = BufferToDisplayPos(fSelEnd);
      int c1, c2;
      ColumnBlockColumns(c1, c2);
      const int r1 = std::min(p1.Row, p2.Row), r2 = std::max(p1.Row, p2.Row);
      for (int r = r1; r <= r2; ++r) {
        // An edge inside a wide character takes it whole.
        const TBufferCoord x1 = DisplayToBufferPos(DisplayCoord(c1, r), false), x2 = DisplayToBufferPos(DisplayCoord(c2, r));
        const String line = LineAt(x1.Line);
        String piece = Sub(line, x1.Char, x2.Char - x1.Char);
        const int missing = (x2.Char - x1.Char) - Len(piece);
        if (missing > 0 && !HasOption(eoTrimTrailingSpaces)) piece.append(static_cast<std::size_t>(missing), ' ');
        out += piece;
        if (r < r2) out += "\r\n";
      }
      return out;
    }
  }
  return out;
}

String TCustomSxEdit::TrimTrailingBlanks(const String& Value) {
  std::size_t n = Value.size();
  while (n > 0 && (Value[n - 1] == ' ' || Value[n - 1] == '\t')) --n;
  return Value.substr(0, n);
}

void TCustomSxEdit::SetLineTrimmed(int Index, String Value) {
  if (HasOption(eoTrimTrailingSpaces)) {
    std::size_t n = Value.size();
    while (n > 0 && (Value[n - 1] == ' ' || Value[n - 1] == '\t')) --n;
    if (n < Value.size()) {
      const int removed = SxCharCount(std::string_view(Value).substr(n));
      Value.resize(n);
      fLines->PutText(Index, std::move(Value));
      fTrimmed.push_back(TTrimmedBlanks{Index + 1, fLines->CharCount(Index) + 1, removed});
      return;
    }
  }
  fLines->PutText(Index, std::move(Value));
}

void TCustomSxEdit::AppendLineTrimmed(int Index, std::string_view Piece) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t n = Piece.size();
  if (HasOption(eoTrimTrailingSpaces)) {
    while (n > 0 && blank(Piece[n - 1])) --n;
    // Blanks only, after blanks the line ends in: the trimmed tail starts inside the line.
    const String& line = fLines->LineRef(Index);
    if (n == 0 && !line.empty() && blank(line.back())) {
      SetLineTrimmed(Index, line + String(Piece));
      return;
    }
  }
  fLines->EditLine(Index, fLines->LineRef(Index).size(), 0, Piece.substr(0, n));
  if (n < Piece.size())
    fTrimmed.push_back(TTrimmedBlanks{Index + 1, fLines->CharCount(Index) + 1, SxCharCount(Piece.substr(n))});
}

void TCustomSxEdit::RecordTrimmed() {
  if (fTrimmed.empty()) return;
  const std::vector<TTrimmedBlanks> trimmed = std::move(fTrimmed);
  fTrimmed.clear();
  // Each as a deletion after the change, then the caret where the command left it: the records
  // say what the step did (the blanks themselves are in its journal).
  UndoBlockGuard block(this);
  for (const TTrimmedBlanks& t : trimmed)
    fUndoList->AddChange(chDeleteNoSelect, BufferCoord(t.Char, t.Line), BufferCoord(t.Char + t.Chars, t.Line),
                         smNormal);
  fUndoList->AddChange(chCaret, fCaretPos, fCaretPos, smNormal);
}

void TCustomSxEdit::RecordCaretAndSelection(bool CaretFirst) {
  // Undo replays the caret record before the selection record (placing the caret collapses
  // the selection); redo replays them in the order recorded.
  if (!CaretFirst) fUndoList->AddChange(chSelection, fSelBegin, fSelEnd, fActiveSelMode);
  fUndoList->AddChange(chCaret, fCaretPos, fCaretPos, fActiveSelMode);
  if (CaretFirst) fUndoList->AddChange(chSelection, fSelBegin, fSelEnd, fActiveSelMode);
}

void TCustomSxEdit::RecordSelectionDelete(std::uint8_t Reason) {
  // A selection that starts past its line's end leaves blanks that carry the rest of the
  // text to that column: recorded first, so that undo takes them out last.
  if (fActiveSelMode == smNormal && fLines->Count() > 0) {
    const TBufferCoord first = BlockFirst();
    if (const int len = LineLength(first.Line); first.Char - 1 > len && first.Line <= fLines->Count())
      fUndoList->AddChange(chPadding, first, BufferCoord(len + 1, first.Line), smNormal);
  }
  fUndoList->AddChange(Reason, fSelBegin, fSelEnd, fActiveSelMode);
}

int TCustomSxEdit::IndentWidth(std::string_view Line, bool ExpandTabs) const {
  if (!HasOption(eoAutoIndent)) return 0;
  int n = 0;
  for (unsigned char c : Line) {
    if (c < 1 || c > 32) break;
    n += c == '\t' && ExpandTabs ? fTabWidth : 1;
  }
  return n;
}

String TCustomSxEdit::MakeIndent(int Width, bool AllowTabs) const {
  if (Width <= 0) return String();
  if (AllowTabs && !HasOption(eoTabsToSpaces) && Width >= fTabWidth)
    return String(static_cast<std::size_t>(Width / fTabWidth), '\t') +
           String(static_cast<std::size_t>(Width % fTabWidth), ' ');
  return String(static_cast<std::size_t>(Width), ' ');
}

void TCustomSxEdit::SetSelText(const String& Value) {
  BeginUndoBlock();
  try {
    fTrimmed.clear();
    // Asked once: a block of no width in column mode becomes a selection of its corners when
    // the mode changes.
    const bool selected = HasSelection();
    if (selected)
      RecordSelectionDelete(chDelete);
    else
      fActiveSelMode = fSelectionMode;
    // Without a selection the text goes in at the caret (which may stand past the line's end,
    // where the collapsed selection cannot).
    const TBufferCoord first = selected ? BlockFirst() : fCaretPos, last = selected ? BlockLast() : fCaretPos;
    const TBufferCoord start = first;
    fSelBegin = first;
    fSelEnd = last;
    SetSelTextInMode(Value);
    if (!Value.empty() && fActiveSelMode != smColumn) RecordInsertion(chInsert, start);
    if (Value.empty()) RecordTrimmed();
  } catch (...) {
    EndUndoBlock();
    throw;
  }
  EndUndoBlock();
}

void TCustomSxEdit::RecordInsertion(std::uint8_t Reason, TBufferCoord Start) {
  // Blanks that carried the text to a caret past the line's end are recorded with it, so that
  // undo removes them and puts the caret back where it stood.
  if (fPadStart.Line == Start.Line && fPadStart.Char < Start.Char)
    fUndoList->AddChange(chPadding, Start, fPadStart, smNormal);
  // Lines inserted in line mode went in front of the caret's line: as a record that is the
  // plain insertion from the start of that line to where the caret ended.
  // Where the text ended as inserted: undo gives back the trimmed blanks first, then takes out
  // exactly the text (the caret and the collapsed selection may stand elsewhere).
  if (fActiveSelMode == smLine) {
    Start.Char = 1;
    fUndoList->AddChange(Reason, Start, fInsertEnd, smNormal);
  } else {
    fUndoList->AddChange(Reason, Start, fInsertEnd, fActiveSelMode);
  }
  RecordTrimmed();
}

void TCustomSxEdit::ClearSelection() {
  // A read-only editor keeps its text, also through this call.
  if (HasSelection() && !GetReadOnly()) SetSelText(String());
}

void TCustomSxEdit::InsertColumnBlock(const TBufferCoord& Start, const TBufferCoord& End, const String& Text,
                                      bool Record) {
  PlaceCaretAndSelection(Start, Start, End);
  fActiveSelMode = smColumn;
  SetSelTextPrimitive(smColumn, Text, Record);
  StatusChanged(scSelection);
}

void TCustomSxEdit::SetSelTextPrimitive(TSxSelectionMode Mode, const String& Value, bool AddToUndo) {
  fPadStart = BufferCoord(0, 0);
  IncPaintLock();
  fLines->BeginUpdate();
  try {
    if (HasSelection()) {
      DeleteSelectionPrimitive(Value.empty());
      fSelBegin = fCaretPos;
      fSelEnd = fCaretPos;
    }
    // An empty value inserts nothing: its insertion ends where it starts.
    fInsertEnd = fCaretPos;
    if (!Value.empty()) InsertPrimitive(Mode, Value, AddToUndo);
    if (fCaretPos.Line < 1) fCaretPos.Line = 1;
  } catch (...) {
    fLines->EndUpdate();
    DecPaintLock();
    throw;
  }
  fLines->EndUpdate();
  DecPaintLock();
}

void TCustomSxEdit::DeleteSelectionPrimitive(bool NothingFollows) {
  const TBufferCoord first = BlockFirst(), last = BlockLast();
  switch (fActiveSelMode) {
    case smNormal: DeleteNormalSelection(first, last, NothingFollows); break;
    case smLine: DeleteLineSelection(first, last); break;
    case smColumn: DeleteColumnSelection(first, last); break;
  }
}

void TCustomSxEdit::DeleteNormalSelection(const TBufferCoord& first, const TBufferCoord& last, bool NothingFollows) {
  if (fLines->Count() > 0 && first.Line == last.Line && first.Char - 1 <= LineLength(first.Line)) {
    // Inside one line: the line changes where it is, unless trimming would take blanks
    // the deletion leaves last.
    const String& cur = fLines->LineRef(first.Line - 1);
    const std::size_t x = fLines->CharOffset(first.Line - 1, first.Char);
    const std::size_t y = std::max(x, fLines->CharOffset(first.Line - 1, last.Char));
    const char end = y < cur.size() ? cur.back() : x > 0 ? cur[x - 1] : 'x';
    if (!(HasOption(eoScrollPastEol) && HasOption(eoTrimTrailingSpaces) && NothingFollows) ||
        (end != ' ' && end != '\t')) {
      fLines->EditLine(first.Line - 1, x, y - x, std::string_view());
      SetCaretPosInternal(first);
      return;
    }
  }
  if (fLines->Count() > 0 && last.Line == first.Line + 1 && last.Char == 1 && last.Line <= fLines->Count() &&
      first.Char - 1 == LineLength(first.Line)) {
    // A line break between two lines: the longer keeps its place, unless trimming
    // would take blanks the join leaves last.
    const String& low = fLines->LineRef(last.Line - 1);
    const String& end = low.empty() ? fLines->LineRef(first.Line - 1) : low;
    if (!(HasOption(eoScrollPastEol) && HasOption(eoTrimTrailingSpaces) && NothingFollows) || end.empty() ||
        (end.back() != ' ' && end.back() != '\t')) {
      fLines->JoinLines(first.Line - 1);
      SetCaretPosInternal(first);
      ShiftMarksDeleted(first.Line, 1);
      return;
    }
  }
  if (fLines->Count() > 0) {
    String joined = fLines->LineRef(first.Line - 1).substr(0, fLines->CharOffset(first.Line - 1, first.Char));
    const int firstLen = LineLength(first.Line);
    if (first.Char - 1 > firstLen) joined.append(static_cast<std::size_t>(first.Char - 1 - firstLen), ' ');
    joined += fLines->LineRef(last.Line - 1).substr(fLines->CharOffset(last.Line - 1, last.Char));
    if (last.Line > first.Line) fLines->DeleteLines(first.Line, last.Line - first.Line);
    // With text inserted next, blanks before the join are kept: they may be its
    // indentation, and undo puts the deleted text back after them.
    if (HasOption(eoScrollPastEol) && HasOption(eoTrimTrailingSpaces) && NothingFollows)
      SetLineTrimmed(first.Line - 1, joined);
    else
      fLines->Put(first.Line - 1, joined);
  }
  SetCaretPosInternal(first);
  ShiftMarksDeleted(first.Line, last.Line - first.Line);
}

void TCustomSxEdit::DeleteLineSelection(const TBufferCoord& first, const TBufferCoord& last) {
  if (last.Line >= fLines->Count()) {
    fLines->Put(last.Line - 1, String());
    if (last.Line > first.Line) fLines->DeleteLines(first.Line - 1, last.Line - first.Line);
  } else {
    fLines->DeleteLines(first.Line - 1, last.Line - first.Line + 1);
  }
  SetCaretPosInternal(BufferCoord(1, first.Line));
  ShiftMarksDeleted(first.Line, last.Line - first.Line + 1);
}

void TCustomSxEdit::DeleteColumnSelection(const TBufferCoord& first, const TBufferCoord& last) {
  // The block is the same display columns on every line, whatever tabs stand before it.
  int c1, c2;
  ColumnBlockColumns(c1, c2);
  for (int l = first.Line; l <= last.Line; ++l) {
    const String s = LineAt(l);
    int a, b;
    ColumnBlockChars(l, c1, c2, a, b);
    if (a > Len(s)) continue;
    SetLineTrimmed(l - 1, Head(s, a - 1) + Sub(s, b));
  }
  fTrimmed.clear();
  SetCaretPosInternal(BufferCoord(DisplayToBufferPos(DisplayCoord(c1, LineToRow(fSelEnd.Line)), false).Char, fSelEnd.Line));
}

void TCustomSxEdit::InsertPrimitive(TSxSelectionMode Mode, const String& Value, bool AddToUndo) {
  const std::vector<String> pieces = SplitLines(Value);
  const int startLine = fCaretPos.Line;
  const int startChar = fCaretPos.Char;
  if (fLines->Count() == 0) fLines->Add(String());
  int added = 0;
  switch (Mode) {
    case smNormal: added = InsertNormalPieces(pieces); break;
    case smLine: added = InsertLinePieces(pieces); break;
    case smColumn: added = InsertColumnPieces(pieces, AddToUndo); break;
  }
    // Counted in the text as inserted: trimming may have taken its end, and a tab or a line
    // of blanks puts the caret on another column than its character count.
    const int from = Mode == smLine ? 1 : startChar;
    fInsertEnd = pieces.size() == 1 ? BufferCoord(from + Len(pieces[0]), startLine)
                                    : BufferCoord(Len(pieces.back()) + 1, startLine + static_cast<int>(pieces.size()) - 1);
    if (added > 0) ShiftMarksInserted(startLine + (Mode == smNormal && startChar != 1 ? 1 : 0), added);
    SetCaretPosInternal(fCaretPos);
    // The selection collapses onto the end of the inserted text.
    fSelBegin = fCaretPos;
    fSelEnd = fCaretPos;
}

int TCustomSxEdit::InsertNormalPieces(const std::vector<String>& pieces) {
  const int startChar = fCaretPos.Char;
  int added = 0;
  const String& line = fLines->LineRef(fCaretPos.Line - 1);
  const std::size_t cut = fLines->CharOffset(fCaretPos.Line - 1, fCaretPos.Char);
  const int lineLen = LineLength(fCaretPos.Line);
  const bool trim = HasOption(eoTrimTrailingSpaces);
  if (pieces.size() == 1 && !pieces[0].empty() && lineLen >= fCaretPos.Char - 1) {
    // One piece inside or at the end of the line: the line changes where it is, unless
    // it would end in blanks that trimming takes.
    const bool atEnd = cut == line.size();
    const char end = atEnd ? pieces[0].back() : line.back();
    if (!trim || (end != ' ' && end != '\t')) {
      fLines->EditLine(fCaretPos.Line - 1, cut, 0, pieces[0]);
      const int now = LineLength(fCaretPos.Line), rightChars = lineLen - (startChar - 1);
      fCaretPos.Char = now - rightChars + 1;
      StatusChanged(scCaretX);
      return added;
    }
  }
  if (pieces.size() == 2 && pieces[0].empty() && pieces[1].empty() && lineLen >= fCaretPos.Char - 1 &&
      !(trim && ((cut > 0 && (line[cut - 1] == ' ' || line[cut - 1] == '\t')) ||
                 (cut < line.size() && (line.back() == ' ' || line.back() == '\t'))))) {
    // A line break inside the line: the longer part stays where it is, nothing to trim.
    fLines->SplitLine(fCaretPos.Line - 1, cut);
    added = 1;
    ++fCaretPos.Line;
    fCaretPos.Char = 1;
    StatusChanged(scCaretY);
    StatusChanged(scCaretX);
    return added;
  }
  String left = line.substr(0, cut);
  if (lineLen < fCaretPos.Char - 1) {
    fPadStart = BufferCoord(lineLen + 1, fCaretPos.Line);
    left.append(static_cast<std::size_t>(fCaretPos.Char - 1 - lineLen), ' ');
  }
  const String right = line.substr(cut);
  String stored;
  if (pieces.size() == 1) {
    stored = left + pieces[0] + right;
    SetLineTrimmed(fCaretPos.Line - 1, stored);
  } else {
    SetLineTrimmed(fCaretPos.Line - 1, left + pieces[0]);
    added = static_cast<int>(pieces.size()) - 1;
    fLines->InsertLines(fCaretPos.Line, added);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      ++fCaretPos.Line;
      stored = pieces[i] + (i + 1 == pieces.size() ? right : String());
      SetLineTrimmed(fCaretPos.Line - 1, stored);
    }
    StatusChanged(scCaretY);
  }
  const int now = LineLength(fCaretPos.Line);
  // Counted from the line's index and the blanks at the end, not by walking the line.
  const int rightChars = std::max(lineLen - (startChar - 1), 0);
  if (!HasOption(eoTrimTrailingSpaces)) {
    fCaretPos.Char = now - rightChars + 1;
  } else if (right.empty()) {
    // The column after the whole stored text, trimmed blanks included: past the line's end a
    // position is one column, so the caret stands that many columns after the line as it is.
    const int cells = fLines->ExpandedLength(fCaretPos.Line - 1);
    const int x =
        ExpandedColumnAfter(std::string_view(stored).substr(fLines->LineRef(fCaretPos.Line - 1).size()), cells, fTabWidth);
    fCaretPos.Char = now + (x - cells) + 1;
    KeepTypedBlanksReach(fCaretPos);
  } else {
    std::size_t blanks = 0;
    while (blanks < right.size() && (right[right.size() - 1 - blanks] == ' ' || right[right.size() - 1 - blanks] == '\t'))
      ++blanks;
    fCaretPos.Char = now - (rightChars - static_cast<int>(blanks)) + 1;
  }
  StatusChanged(scCaretX);
  return added;
}

int TCustomSxEdit::InsertLinePieces(const std::vector<String>& pieces) {
  int added = 0;
  fCaretPos.Char = 1;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    fLines->Insert(fCaretPos.Line - 1,
                   HasOption(eoTrimTrailingSpaces) ? TrimTrailingBlanks(pieces[i]) : pieces[i]);
    ++fCaretPos.Line;
    ++added;
    StatusChanged(scCaretY);
  }
  const String& lastPiece = pieces.back();
  if (fCaretPos.Line > fLines->Count()) {
    fLines->Add(lastPiece);
    ++added;
  } else {
    fLines->Put(fCaretPos.Line - 1, lastPiece + LineAt(fCaretPos.Line));
  }
  if (HasOption(eoTrimTrailingSpaces)) SetLineTrimmed(fCaretPos.Line - 1, LineAt(fCaretPos.Line));
  fCaretPos.Char = Len(lastPiece) + 1;
  StatusChanged(scCaretX);
  return added;
}

int TCustomSxEdit::InsertColumnPieces(const std::vector<String>& pieces, bool AddToUndo) {
  int added = 0;
  // Every row goes in at the caret's display column.
  const int column = BufferToDisplayPos(fCaretPos).Column;
  int at = fCaretPos.Char;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      ++fCaretPos.Line;
      StatusChanged(scCaretY);
    }
    const String& piece = pieces[i];
    if (fCaretPos.Line > fLines->Count()) {
      if (AddToUndo) {
        const int prev = fCaretPos.Line - 1;
        fUndoList->AddChange(chLineBreak, BufferCoord(LineLength(prev) + 1, prev),
                             BufferCoord(LineLength(prev) + 1, prev), smNormal);
      }
      fLines->Add(String());
      ++added;
      at = column;
      // An empty row adds an empty line: blanks leading to nothing would only be padding.
      if (!piece.empty())
        SetLineTrimmed(fCaretPos.Line - 1, String(static_cast<std::size_t>(column - 1), ' ') + piece);
    } else {
      at = DisplayToBufferPos(DisplayCoord(column, LineToRow(fCaretPos.Line))).Char;
      if (!piece.empty()) {
        String s = LineAt(fCaretPos.Line);
        if (Len(s) < at - 1) s.append(static_cast<std::size_t>(at - 1 - Len(s)), ' ');
        SetLineTrimmed(fCaretPos.Line - 1, Head(s, at - 1) + piece + Sub(s, at));
      }
    }
    if (AddToUndo && !piece.empty()) {
      fUndoList->AddChange(chPaste, BufferCoord(at, fCaretPos.Line), BufferCoord(at + Len(piece), fCaretPos.Line),
                           fActiveSelMode);
    }
  }
  fTrimmed.clear();
  fCaretPos.Char = at + Len(pieces.back());
  StatusChanged(scCaretX);
  return added;
}

void TCustomSxEdit::ClearAll() {
  fLines->Clear();
  fMarks->Clear();
  fBookmarks.fill(nullptr);  // the marks they referred to are gone with the list
  ClearUndo();
  SetModified(false);
}


// ---- undo and redo ------------------------------------------------------------------------

void TCustomSxEdit::SetModified(bool Value) {
  // Marked unmodified again (a save), the state marked is the present one, also when the flag
  // already read false.
  if (!Value && HasOption(eoGroupUndo) && fUndoList->CanUndo()) fUndoList->AddGroupBreak();
  fUndoList->SetInitialState(!Value);
  if (fModified == Value) return;
  fModified = Value;
  StatusChanged(scModified);
}

void TCustomSxEdit::SyncModified() {
  const bool v = !fUndoList->GetInitialState();
  if (fModified == v) return;
  fModified = v;
  StatusChanged(scModified);
}

void TCustomSxEdit::ChangeRecorded(TSxEditUndoList* List) {
  SyncModified();
  if (List == fUndoList.get() && !fUndoList->InsideRedo() && fUndoList->LastChangeReason() != crGroupBreak)
    fRedoList->Clear();
  if (List->BlockCount() == 0) FireChange();
}

namespace {
bool IsEndMarker(int r) { return r == chMarkerAEnd || r == chPasteEnd || r == chMarkerBEnd || r == chMarkerCEnd; }
bool IsBeginMarker(int r) {
  return r == chMarkerABegin || r == chPasteBegin || r == chMarkerBBegin || r == chMarkerCBegin;
}
}  // namespace

void TCustomSxEdit::BeginUndoBlock() {
  // A step's text changes are journaled from its outermost block on, as the buffer makes them.
  if (fUndoList->BlockCount() == 0 && !fUndoList->IsLocked() && !fReplaying) {
    fJournal.clear();
    fStepBefore = EditState();
    fLines->SetJournal(&fJournal);
  }
  fUndoList->BeginBlock();
}

void TCustomSxEdit::EndUndoBlock() {
  if (fUndoList->BlockCount() == 1) {
    if (!fReplaying) SettleCaretOnCluster();
    KeepJournal();
  }
  fUndoList->EndBlock();
}

bool TCustomSxEdit::EditUnderWay() const { return fUndoList->BlockCount() > 0 && !fReplaying; }

void TCustomSxEdit::SettleCaretOnCluster() {
  const int l = fCaretPos.Line - 1;
  if (l < 0 || l >= fLines->Count()) return;
  const int start = fLines->ClusterStart(l, fCaretPos.Char);
  if (start == fCaretPos.Char) return;
  const bool collapsed = fSelBegin == fSelEnd;
  // After the cluster: the caret keeps its column (what joined it takes no cell of its own).
  SetCaretPosInternal(BufferCoord(fLines->ClusterEnd(l, start), fCaretPos.Line));
  if (collapsed) {
    fSelBegin = fCaretPos;
    fSelEnd = fCaretPos;
  }
}

void TCustomSxEdit::KeepJournal() {
  fLines->SetJournal(nullptr);
  std::vector<TSxTextEdit> edits = std::move(fJournal);
  fJournal.clear();
  if (fUndoList->IsLocked()) return;
  TSxEditUndoItem* item = fUndoList->LastOfStep(fUndoList->BlockChangeNumber());
  if (!item && !edits.empty()) {
    // A change that no record describes is still a step of its own.
    fUndoList->AddChange(chCaret, fCaretPos, fCaretPos, fActiveSelMode);
    item = fUndoList->PeekItem();
  }
  // A step that changed no text (a block past every line's end) still gives back its caret
  // and selection.
  if (!item) return;
  if (!item->HasState) {
    item->Before = fStepBefore;
    item->HasState = true;
  }
  for (TSxTextEdit& e : edits) item->Edits.push_back(std::move(e));
  item->After = EditState();
}

TSxEditState TCustomSxEdit::EditState() const { return TSxEditState{fCaretPos, fSelBegin, fSelEnd, fActiveSelMode}; }

void TCustomSxEdit::RestoreState(const TSxEditState& State) {
  const TSxSelectionMode userMode = fSelectionMode;
  fSelectionMode = State.Mode;
  fActiveSelMode = State.Mode;
  // The text is the one the caret stood in: also where typed blanks had taken it.
  KeepTypedBlanksReach(State.Caret);
  PlaceCaretAndSelection(State.Caret, State.SelBegin, State.SelEnd);
  fActiveSelMode = State.Mode;
  fSelectionMode = userMode;
  StatusChanged(scSelection);
}

bool TCustomSxEdit::ApplyTextEdit(const TSxTextEdit& Edit, bool Forward) {
  if (!fLines->EditFits(Edit, Forward)) return false;
  fLines->ReplayEdit(Edit, Forward);
  // Marks follow the lines that come and go, as they do when the change is made.
  const bool adds = Forward ? (Edit.Kind == TSxTextEdit::Insert || Edit.Kind == TSxTextEdit::Split)
                            : (Edit.Kind == TSxTextEdit::Delete || Edit.Kind == TSxTextEdit::Join);
  const bool removes = Forward ? (Edit.Kind == TSxTextEdit::Delete || Edit.Kind == TSxTextEdit::Join)
                               : (Edit.Kind == TSxTextEdit::Insert || Edit.Kind == TSxTextEdit::Split);
  const bool lines = Edit.Kind == TSxTextEdit::Insert || Edit.Kind == TSxTextEdit::Delete;
  const int count = lines ? static_cast<int>(Edit.Lines.size()) : 1;
  const int first = lines ? Edit.Line + 1 : Edit.Line + 2;
  if (adds) ShiftMarksInserted(first, count);
  if (removes) ShiftMarksDeleted(Edit.Line + 1, count);
  return true;
}

void TCustomSxEdit::ClearUndo() {
  fUndoList->Clear();
  fRedoList->Clear();
  // An unmodified text stays the state marked unmodified; a modified one has none left.
  fUndoList->SetInitialState(!fModified);
  fJournal.clear();
  fInsertEnd = BufferCoord(0, 0);
  fPadStart = BufferCoord(0, 0);
}

void TCustomSxEdit::Undo() {
  if (GetReadOnly()) return;
  if (TSxEditUndoItem* top = fUndoList->PeekItem(); top && top->ChangeReason == crGroupBreak) {
    auto item = fUndoList->PopItem();
    fRedoList->PushItem(std::move(item));
  }
  ReplayStep(false);
}

void TCustomSxEdit::Redo() {
  if (GetReadOnly()) return;
  ReplayStep(true);
}

void TCustomSxEdit::ReplayStep(bool Forward) {
  // Undo takes a step's records from the undo list newest first and hands them to the redo
  // list, redo the other way round; a bracketed step runs from one marker to its other one.
  TSxEditUndoList* from = Forward ? fRedoList.get() : fUndoList.get();
  TSxEditUndoList* to = Forward ? fUndoList.get() : fRedoList.get();
  TSxEditUndoItem* top = from->PeekItem();
  if (!top) return;
  int lastChange = top->ChangeReason;
  const bool bracket = Forward ? IsBeginMarker(lastChange) : IsEndMarker(lastChange);
  const int closing = Forward ? lastChange + 1 : lastChange - 1;  // the bracket's other marker
  const int number = top->ChangeNumber;
  const int savedBlock = to->BlockChangeNumber();
  to->SetBlockChangeNumber(number);
  if (Forward) fUndoList->SetInsideRedo(true);
  auto done = [&] {
    if (Forward) fUndoList->SetInsideRedo(false);
    to->SetBlockChangeNumber(savedBlock);
    DecPaintLock();
  };
  IncPaintLock();
  try {
    while (true) {
      auto item = from->PopItem();
      if (!ReplayOne(*item, Forward)) {
        // The text was changed past the lists (unrecorded): their records no longer fit it.
        fUndoList->Clear();
        fRedoList->Clear();
        break;
      }
      TSxEditUndoItem* next = from->PeekItem();
      if (!next) break;
      if (bracket) {
        if (next->ChangeReason == closing) break;
      } else if (!(next->ChangeNumber == number || (HasOption(eoGroupUndo) && next->ChangeReason == lastChange &&
                                                    lastChange != chIndent && lastChange != chUnindent))) {
        break;
      }
      lastChange = next->ChangeReason;
    }
    if (TSxEditUndoItem* next = from->PeekItem();
        bracket && next && (Forward ? IsEndMarker(next->ChangeReason) : IsBeginMarker(next->ChangeReason))) {
      auto item = from->PopItem();
      ReplayOne(*item, Forward);
    }
    if (TSxEditUndoItem* next = fRedoList->PeekItem(); Forward && next && next->ChangeReason == crGroupBreak) {
      auto item = fRedoList->PopItem();
      fUndoList->PushItem(std::move(item));
    }
    // After the group break moved, so that redoing back to a saved state reads as unmodified.
    SyncModified();
  } catch (...) {
    done();
    throw;
  }
  done();
}

bool TCustomSxEdit::ReplayOne(TSxEditUndoItem& Item, bool Forward) {
  if (Item.HasState) {
    // The journaled bytes, as they were changed: no trimming, tab width or wrap takes part.
    const bool replaying = fReplaying;
    fReplaying = true;
    bool fits = true;
    IncPaintLock();
    try {
      OptionOn scrollPastEol(fOptions, eoScrollPastEol);
      fLines->BeginUpdate();
      try {
        const std::size_t n = Item.Edits.size();
        for (std::size_t i = 0; i < n && fits; ++i) fits = ApplyTextEdit(Item.Edits[Forward ? i : n - 1 - i], Forward);
      } catch (...) {
        fLines->EndUpdate();
        throw;
      }
      fLines->EndUpdate();
      if (fits) RestoreState(Forward ? Item.After : Item.Before);
      EnsureCaretVisible();
    } catch (...) {
      fReplaying = replaying;
      DecPaintLock();
      throw;
    }
    fReplaying = replaying;
    DecPaintLock();
    if (!fits) return false;
  }
  // The record goes over to the other list with the number of the step being replayed.
  TSxEditUndoList* to = Forward ? fUndoList.get() : fRedoList.get();
  to->AddChange(Item.ChangeReason, Item.ChangeStartPos, Item.ChangeEndPos, Item.ChangeSelMode);
  if (TSxEditUndoItem* moved = to->PeekItem(); moved && !to->IsLocked() && moved->ChangeReason == Item.ChangeReason) {
    moved->Edits = std::move(Item.Edits);
    moved->Before = Item.Before;
    moved->After = Item.After;
    moved->HasState = Item.HasState;
  }
  return true;
}
