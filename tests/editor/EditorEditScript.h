#pragma once
// Edit sequences for the editor control read from bytes, shared by the seeded random test and
// the fuzz target: typing (tabs, 2- to 4-byte characters), breaks, deletions, selections in
// every mode, column blocks, indentation, case, cut, copy and paste, drops, input-method
// strings, undo and redo, tab width and wrap changes. After every step the control must agree
// with one given its text afresh (line index, highlighter ranges, wrap rows) and hold a valid
// caret and selection; typing, a selection's deletion, cut, copy, paste, select all and a drop
// must leave the text (and the clipboard) a plain model of them gives, and a selection made by
// moving the caret must end where the caret went; at the end undo of everything gives the first
// text and redo of everything the last, byte for byte. The texts include long lines of scripts
// whose characters outnumber their cells.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptLines.h"
#include "editor/SxEdit.h"
#include "editor/SxEditMiscProcs.h"
#include "editor/SxHighlighterSQL.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Forms.h"
#include "platform/core/Graphemes.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/win/TestDriver.h"

namespace editscript {

// A headless session with cells of 8 x 16.
struct TSession : TTestSession {
  TSession() {
    SetFontSource(std::make_shared<FixedFontSource>(8, 12, 4));
    Application->SetTerminated(false);
  }
  ~TSession() { SetFontSource(nullptr); }
};

// Bytes taken one at a time (0 once used up).
class TBytes {
public:
  TBytes(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  std::uint8_t Next() { return fPos < fSize ? fData[fPos++] : 0; }
  bool Done() const { return fPos >= fSize; }

private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fPos = 0;
};

inline std::string LongLine() {
  std::string s;
  for (int i = 0; s.size() < 5000; ++i)
    s += i % 2 ? "SELECT a.ID, 'str' FROM T1 /* c */ WHERE x = 12.5 " : "\xC3\x84 '\xC3\xA9' \"q d\"\tIN (1, 2) ";
  return s;
}

// The texts a sequence starts from: short SQL, a long line, bytes that are not UTF-8, clusters
// (lines that start with marks, flags, a ZWJ sequence, spacing vowel signs, Hangul jamo, a
// prepended mark), clusters of several cells (Thai, Indic conjuncts, keycaps) over a run of
// regional indicators, and a line of 2,000 characters of each of the scripts of ScriptLines.h,
// wider than the scroll width.
inline constexpr int kBaseFixtures = 5, kFixtures = kBaseFixtures + scriptlines::kScriptCount;
inline std::vector<std::string> Fixture(int Which) {
  if (const int k = Which % kFixtures; k >= kBaseFixtures)
    return {"select x,", scriptlines::ScriptLine(k - kBaseFixtures, 2000), "end"};
  switch (Which % kFixtures) {
    case 0: return {"select a,", "  b from t  ", "\twhere c = 'x  y' /* n", "  */ and d(1)", ""};
    case 1: return {"-- long", LongLine(), "end"};
    case 3:
      return {"\xCC\x81" "ab \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB",
              "\xE0\xA4\x95\xE0\xA4\xBF \xE0\xB8\x81\xE0\xB8\xB3 \xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 x  ",
              "\t\xE0\xA4\xBF \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 'e\xCC\x81'",
              "\xD8\x80" "1 \xE2\x98\x9D\xF0\x9F\x8F\xBD \xE2\x9D\xA4\xEF\xB8\x8F", "\xE1\x85\xA1"};
    case 4:
      return {"\u0E01\u0E33\u0E2B\u0E19\u0E14 \u0915\u094D\u0937 \u0938\u094D\u0924\u0947 1\uFE0F\u20E3#\uFE0F\u20E3x",
              "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1E9 ab",
              "a\tb \u0995\u09CD\u09B7 \u0E19\u0E49\u0E33 c  ", "xyzw \u0915\u093F\u0915\u094D"};
    default:
      return {"x \xC3Z\xA9 y", "a\xC3 \xA9" "b", "\xca" "T\xbb" "A", "\t\xF0\x9F\x98\x80 'x  y' \xE6\x97", "\xA9\xA9 z"};
  }
}

// The program's options, and two others (tabs kept, group undo, no blanks past a line's end; and
// word wrap with tab width 4).
inline constexpr int kOptionSets = 3;
inline void ApplyOptionSet(TSxMemo* e, int Set) {
  switch (Set % kOptionSets) {
    case 0:
      e->SetOptions(eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces);
      e->SetTabWidth(8);
      e->SetWordWrap(false);
      break;
    case 1:
      e->SetOptions((SX_DEFAULT_OPTIONS & ~eoTabsToSpaces & ~eoScrollPastEol) | eoTabIndent | eoGroupUndo);
      e->SetTabWidth(8);
      e->SetWordWrap(false);
      break;
    default:
      e->SetOptions(SX_DEFAULT_OPTIONS | eoTrimTrailingSpaces | eoDragDropEditing);
      e->SetTabWidth(4);
      e->SetWordWrap(true);
      break;
  }
}

// The text as one string, its lines joined by CR LF, read plainly: a position is its line's start
// plus the bytes of the characters before it (a byte that is not UTF-8 is one of them).
struct TFlat {
  std::string All;
  std::vector<std::size_t> Starts;  // where each line starts in All

  explicit TFlat(const std::vector<std::string>& Lines) {
    for (const std::string& l : Lines) {
      if (!Starts.empty()) All += "\r\n";
      Starts.push_back(All.size());
      All += l;
    }
  }
  std::size_t At(TBufferCoord P) const {
    const std::size_t start = Starts[static_cast<std::size_t>(P.Line - 1)];
    const std::size_t end = std::min(All.find_first_of("\r\n", start), All.size());
    return start + SxCharOffset(std::string_view(All).substr(start, end - start), P.Char - 1);
  }
  // The lines of All split at CR LF, CR or LF, as the control splits a text it takes; Starts
  // becomes where each begins.
  std::vector<std::string> Split() {
    std::vector<std::string> out;
    Starts.assign(1, 0);
    for (std::size_t i = 0; i < All.size(); ++i)
      if (All[i] == '\r' || All[i] == '\n') {
        out.push_back(All.substr(Starts.back(), i - Starts.back()));
        if (All[i] == '\r' && i + 1 < All.size() && All[i + 1] == '\n') ++i;
        Starts.push_back(i + 1);
      }
    out.push_back(All.substr(Starts.back()));
    return out;
  }
  // The 0-based line of an offset, after Split.
  std::size_t LineOf(std::size_t Offset) const {
    return static_cast<std::size_t>(std::upper_bound(Starts.begin(), Starts.end(), Offset) - Starts.begin() - 1);
  }
};

inline void TrimEnd(std::string& l) {
  while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
}

// The lines with the characters from A up to B (A first) replaced by Text, as the control puts a
// text in: blanks first fill a line up to an A past its end, and the text goes in at A's
// character of the line as the deletion left it (bytes that are not UTF-8 may join into one
// character there); with Trim the lines the new text touched (the joined line of a deletion)
// lose their trailing blanks.
inline std::vector<std::string> Replaced(std::vector<std::string> Lines, TBufferCoord A, TBufferCoord B,
                                         const std::string& Text, bool Trim) {
  if (Lines.empty()) Lines.emplace_back();
  std::string& first = Lines[static_cast<std::size_t>(A.Line - 1)];
  if (const int len = SxCharCount(first); A.Char - 1 > len) first.append(static_cast<std::size_t>(A.Char - 1 - len), ' ');
  TFlat flat(Lines);
  std::size_t a = flat.At(A);
  flat.All.erase(a, std::max(a, flat.At(B)) - a);
  a = flat.At(A);
  flat.All.insert(a, Text);
  std::vector<std::string> out = flat.Split();
  if (Trim)
    for (std::size_t l = flat.LineOf(a); l <= flat.LineOf(a + Text.size()); ++l) TrimEnd(out[l]);
  return out;
}

struct TRunner {
  TSession* Session;
  std::unique_ptr<TForm> Form;
  TSxMemo* Edit = nullptr;
  TSxMemo* Fresh = nullptr;
  std::unique_ptr<TSxSQLSx> Highlighter, FreshHighlighter, PlainHighlighter;
  TSxEditStringList Scratch;     // characters and columns of the drop model's lines
  bool FreshEachStep = true;     // compared with a fresh control after every step, else at the end
  std::vector<std::string> Log;  // the steps run, for a failure's report

  explicit TRunner(TSession* s) : Session(s), Form(std::make_unique<TForm>(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 800, 600);
    Highlighter = std::make_unique<TSxSQLSx>(nullptr);
    FreshHighlighter = std::make_unique<TSxSQLSx>(nullptr);
    PlainHighlighter = std::make_unique<TSxSQLSx>(nullptr);
    for (TSxSQLSx* h : {Highlighter.get(), FreshHighlighter.get(), PlainHighlighter.get()})
      h->SetSQLDialect(sqlInterbase6);
    for (TSxMemo** m : {&Edit, &Fresh}) {
      *m = new TSxMemo(Form.get());
      (*m)->SetParent(Form.get());
      (*m)->SetBorderStyle(bsNone);
      (*m)->SetScrollBars(ssNone);
      (*m)->Gutter()->SetVisible(false);
      (*m)->SetBounds(0, m == &Edit ? 0 : 300, 30 * 8 + 2, 6 * 16);
    }
    Edit->SetHighlighter(Highlighter.get());
    Fresh->SetHighlighter(FreshHighlighter.get());
    Form->Show();
    Edit->SetFocus();
  }
  ~TRunner() {
    Edit->SetHighlighter(nullptr);
    Fresh->SetHighlighter(nullptr);
  }
  TRunner(const TRunner&) = delete;
  TRunner& operator=(const TRunner&) = delete;

  static std::vector<std::string> LinesOf(TSxMemo* m) {
    std::vector<std::string> out;
    for (int i = 0; i < m->Lines()->Count(); ++i) out.push_back(m->Lines()->Get(i));
    return out;
  }

  // The caret's byte and column as the line gives them after the step, against the plain model
  // of the grid (clusters stepped forward from the line's start): asked before anything else
  // is, so that a place a key kept from its own walk is what is read.
  std::string CheckCaretPlace() {
    TSxEditStringList* a = Edit->Lines();
    const TBufferCoord caret = Edit->CaretPos();
    if (caret.Line < 1 || caret.Line > a->Count()) return std::string();
    const int i = caret.Line - 1;
    const std::string& line = a->LineRef(i);
    const int tw = Edit->TabWidth();
    int col = 0, c = 1;
    std::size_t byte = line.size();
    std::optional<int> want;
    for (std::size_t p = 0; p < line.size() && !want;) {
      const std::size_t end = GraphemeEnd(line, p);
      const int w = line[p] == '\t' ? (tw <= 1 ? 1 : tw - col % tw) : GraphemeCells(std::string_view(line).substr(p, end - p));
      for (std::size_t q = p; q < end && !want; q = Utf8Next(line, q), ++c)
        if (c == caret.Char) {
          want = (q == p ? col : col + w) + 1;
          byte = q;
        }
      col += w;
      p = end;
    }
    if (!want) want = col + 1 + (caret.Char - c);
    const std::size_t gotByte = a->CharOffset(i, caret.Char);
    const int gotColumn = a->CharToColumn(i, caret.Char);
    if (gotByte != byte || gotColumn != *want)
      return "the caret at " + std::to_string(caret.Char) + "," + std::to_string(caret.Line) + " stands at byte " +
             std::to_string(gotByte) + ", column " + std::to_string(gotColumn) + "; the model's " + std::to_string(byte) +
             ", " + std::to_string(*want);
    return std::string();
  }

  // What differs from a control given the same text afresh, or what is invalid; empty when all holds.
  // Without Full, only the caret and the selection are checked (valid, at clusters' starts):
  // for steps on lines too long to compare with a fresh control after each one.
  std::string Check(bool Full = true) {
    if (std::string e = CheckCaretPlace(); !e.empty()) return e;
    TSxEditStringList* a = Edit->Lines();
    const int n = a->Count();
    const TBufferCoord caret = Edit->CaretPos(), b1 = Edit->SelBegin(), b2 = Edit->SelEnd();
    for (const TBufferCoord& p : {caret, b1, b2})
      if (p.Line < 1 || p.Line > std::max(n, 1) || p.Char < 1)
        return "position " + std::to_string(p.Char) + "," + std::to_string(p.Line) + " outside the text";
    if (Edit->ActiveSelMode() == smNormal && Edit->HasSelection())
      for (const TBufferCoord& p : {b1, b2})
        if (p.Char > (n ? a->CharCount(p.Line - 1) : 0) + 1)
          return "selection end " + std::to_string(p.Char) + "," + std::to_string(p.Line) + " past its line (caret " +
                 std::to_string(caret.Char) + "," + std::to_string(caret.Line) + ")";
    if (!Full) {
      const bool normal = Edit->ActiveSelMode() == smNormal && Edit->HasSelection();
      for (const TBufferCoord& p : {caret, b1, b2}) {
        if ((&p != &caret && !normal) || p.Line > n) continue;
        const std::string& line = a->LineRef(p.Line - 1);
        const std::size_t at = SxCharOffset(line, p.Char - 1);
        if (at > 0 && at < line.size() && !GraphemeStartsAt(line, at))
          return "position inside a cluster at " + std::to_string(p.Char) + "," + std::to_string(p.Line);
      }
      return std::string();
    }
    for (int i = 0; i < n; ++i)
      if (a->LineRef(i).find_first_of("\r\n") != std::string::npos) return "a line break inside line " + std::to_string(i + 1);
    TSxEditStringList* f = Fresh->Lines();
    f->Clear();
    for (int i = 0; i < n; ++i) f->Add(a->Get(i));
    // The ranges a plain scan of the whole text gives (the fresh control's lines went in one at
    // a time, its ranges kept as they went).
    PlainHighlighter->ResetRange();
    for (int i = 0; i < n; ++i) {
      if (i > 0 && f->Range(i) != PlainHighlighter->GetRange())
        return "highlighter range of line " + std::to_string(i + 1) + " after adding lines";
      PlainHighlighter->SetLine(f->LineRef(i), i);
      PlainHighlighter->NextToEol();
    }
    for (int i = 0; i < n; ++i) {
      const std::string at = " of line " + std::to_string(i + 1);
      const int chars = a->CharCount(i);
      if (chars != f->CharCount(i)) return "character count" + at;
      if (a->ExpandedLength(i) != f->ExpandedLength(i)) return "expanded length" + at;
      if (a->Range(i) != f->Range(i)) return "highlighter range" + at;
      const int step = std::max(1, chars / 40);
      for (int c = 1; c <= chars + 1; c += (c + step <= chars + 1 || c == chars + 1) ? step : chars + 1 - c) {
        if (a->CharOffset(i, c) != f->CharOffset(i, c)) return "byte of character " + std::to_string(c) + at;
        if (a->CharToColumn(i, c) != f->CharToColumn(i, c)) return "column of character " + std::to_string(c) + at;
        if (Edit->WordWrap() &&
            !(Edit->BufferToDisplayPos(BufferCoord(c, i + 1)) == Fresh->BufferToDisplayPos(BufferCoord(c, i + 1))))
          return "wrapped place of character " + std::to_string(c) + at;
      }
    }
    if (Edit->WordWrap() && Edit->DisplayRowCount() != Fresh->DisplayRowCount()) return "wrap row count";
    if (Edit->ActiveSelMode() == smColumn && !Edit->WordWrap() && n > 0) {
      const auto [c1, c2] = ModelBlockColumns();
      if (Edit->HasSelection() != (c1 != c2))
        return "a column block of columns " + std::to_string(c1) + " to " + std::to_string(c2) +
               (Edit->HasSelection() ? " taken for one" : " taken for none");
    }
    // Columns against a plain model of the grid: clusters found by stepping forward from the
    // line's start; a tab to the next stop, any other cluster its cells, taken by its first
    // character. The caret and a selection's ends stand at a cluster's start.
    for (int i = 0; i < n; ++i) {
      const std::string& line = a->LineRef(i);
      const int tw = Edit->TabWidth();
      const int step = std::max(1, a->CharCount(i) / 40);
      const bool normal = Edit->ActiveSelMode() == smNormal;
      int col = 0, c = 1;
      for (std::size_t p = 0; p < line.size();) {
        const std::size_t end = GraphemeEnd(line, p);
        const int w = line[p] == '\t' ? (tw <= 1 ? 1 : tw - col % tw) : GraphemeCells(std::string_view(line).substr(p, end - p));
        for (std::size_t q = p; q < end; q = Utf8Next(line, q), ++c) {
          const int want = q == p ? col : col + w;
          if (c % step == 1 % step && a->CharToColumn(i, c) != want + 1)
            return "column " + std::to_string(a->CharToColumn(i, c)) + " of character " + std::to_string(c) +
                   " of line " + std::to_string(i + 1) + ", the model's " + std::to_string(want + 1);
          if (q == p) continue;
          if (caret.Line == i + 1 && caret.Char == c)
            return "caret inside a cluster at " + std::to_string(c) + "," + std::to_string(caret.Line);
          for (const TBufferCoord& b : {b1, b2})
            if (normal && Edit->HasSelection() && b.Line == i + 1 && b.Char == c)
              return "selection end inside a cluster at " + std::to_string(c) + "," + std::to_string(b.Line);
        }
        col += w;
        p = end;
      }
      if (a->CharToColumn(i, c) != col + 1)
        return "column " + std::to_string(a->CharToColumn(i, c)) + " of line " + std::to_string(i + 1) + "'s end, the model's " +
               std::to_string(col + 1);
      if (a->ExpandedLength(i) != col) return "expanded length of line " + std::to_string(i + 1) + " against the model";
    }
    return std::string();
  }

  void LoadScratch(const std::vector<std::string>& Lines) {
    Scratch.Clear();
    Scratch.SetTabWidth(Edit->TabWidth());
    for (const std::string& l : Lines) Scratch.Add(l);
  }

  // The character at a column of a Scratch line, the one after a cluster whose later cell holds it
  // (a tab's cells are the tab's).
  int CharPastColumn(int Index, int Column) {
    const int len = Scratch.CharCount(Index);
    int c = std::min(Scratch.ColumnToChar(Index, Column), len + 1);
    if (c <= len && Column > Scratch.CharToColumn(Index, c) && Scratch.LineRef(Index)[Scratch.CharOffset(Index, c)] != '\t')
      c = Scratch.ClusterEnd(Index, c);
    return c;
  }

  // A column block's edges by the model: its corners' columns, each in its own line's cells.
  std::pair<int, int> ModelBlockColumns() {
    LoadScratch(LinesOf(Edit));
    const auto column = [this](TBufferCoord p) {
      return p.Line <= Scratch.Count() ? Scratch.CharToColumn(p.Line - 1, p.Char) : p.Char;
    };
    const int a = column(Edit->SelBegin()), b = column(Edit->SelEnd());
    return {std::min(a, b), std::max(a, b)};
  }

  // The lines with a column block of columns [C1, C2) cut out of lines First..Last: on each, the
  // characters whose cells lie between the edges (an edge inside a cluster of several cells takes
  // it whole), none where the line ends before C1. Touched gets the lines cut; D, on one of them
  // at or past C2, moves with the cut.
  std::vector<std::string> ColumnCut(std::vector<std::string> out, int First, int Last, int C1, int C2,
                                     std::vector<std::size_t>& Touched, TBufferCoord* D = nullptr, int DColumn = 0) {
    LoadScratch(out);
    for (int l = First; l <= Last && l <= static_cast<int>(out.size()); ++l) {
      const int a = Scratch.ColumnToChar(l - 1, C1), len = Scratch.CharCount(l - 1);
      const int b = CharPastColumn(l - 1, C2);
      if (a > len) continue;
      std::string& s = out[static_cast<std::size_t>(l - 1)];
      s.erase(Scratch.CharOffset(l - 1, a), Scratch.CharOffset(l - 1, b) - Scratch.CharOffset(l - 1, a));
      Touched.push_back(static_cast<std::size_t>(l - 1));
      if (D && l == D->Line && DColumn >= C2) D->Char -= b - a;
    }
    return out;
  }

  // What a drop of the selection on D, moved or copied, must leave: the text with the block cut
  // out (for a move) and put in at the drop point, in the block's own mode, and with trimming
  // on the lines the cut and the insertion touched trimmed. None for a column block under word
  // wrap (its rows are rows of the view).
  std::optional<std::vector<std::string>> ExpectedDrop(TBufferCoord D, bool Copy) {
    TSxMemo* e = Edit;
    std::vector<std::string> out = LinesOf(e);
    const TSxSelectionMode mode = e->ActiveSelMode();
    const TBufferCoord b1 = e->BlockFirst(), b2 = e->BlockLast();
    const bool trim = (e->Options() & eoTrimTrailingSpaces) != 0;
    const std::string text = e->GetSelText();
    const auto trimEnd = TrimEnd;
    const auto load = [this](const std::vector<std::string>& ls) { LoadScratch(ls); };
    if (out.empty()) return std::nullopt;
    switch (mode) {
      case smNormal: {
        const bool after =
            D.Line > b2.Line || (D.Line == b2.Line && (D.Char > b2.Char || (Copy && D.Char == b2.Char)));
        const bool before =
            D.Line < b1.Line || (D.Line == b1.Line && (D.Char < b1.Char || (Copy && D.Char == b1.Char)));
        if (!after && !before) return out;
        std::string& dropLine = out[static_cast<std::size_t>(D.Line - 1)];
        if (const int len = SxCharCount(dropLine); D.Char - 1 > len)
          dropLine.append(static_cast<std::size_t>(D.Char - 1 - len), ' ');
        TFlat flat(out);
        const std::size_t o1 = flat.At(b1), o2 = flat.At(b2);
        std::size_t od = flat.At(D), seam = std::string::npos;
        if (!Copy) {
          flat.All.erase(o1, o2 - o1);
          if (od >= o2) od -= o2 - o1;
          seam = o1 > od ? o1 + text.size() : o1;
        }
        flat.All.insert(od, text);
        out = flat.Split();
        if (trim) {
          for (std::size_t l = flat.LineOf(od); l <= flat.LineOf(od + text.size()); ++l) trimEnd(out[l]);
          if (seam != std::string::npos) trimEnd(out[flat.LineOf(seam)]);
        }
        return out;
      }
      case smLine: {
        // Whole lines go in before the line dropped on.
        if (D.Line <= b2.Line && D.Line >= b1.Line && !(Copy && D.Line == b1.Line)) return out;
        std::vector<std::string> block(out.begin() + (b1.Line - 1), out.begin() + b2.Line);
        int to = D.Line;
        if (!Copy) {
          out.erase(out.begin() + (b1.Line - 1), out.begin() + b2.Line);
          if (to > b2.Line) to -= b2.Line - b1.Line + 1;
        }
        out.insert(out.begin() + (to - 1), block.begin(), block.end());
        if (trim) {
          for (std::size_t l = static_cast<std::size_t>(to - 1); l <= static_cast<std::size_t>(to - 1) + block.size() && l < out.size(); ++l)
            trimEnd(out[l]);
        }
        return out;
      }
      case smColumn: {
        if (e->WordWrap()) return std::nullopt;
        const auto [c1, c2] = ModelBlockColumns();
        load(out);
        const int col = Scratch.CharToColumn(D.Line - 1, D.Char);
        if (D.Line >= b1.Line && D.Line <= b2.Line && col < c2 && (Copy ? col > c1 : col >= c1)) return out;
        std::vector<std::size_t> touched;
        if (!Copy) out = ColumnCut(out, b1.Line, b2.Line, c1, c2, touched, &D, col);
        load(out);
        const int column = Scratch.CharToColumn(D.Line - 1, D.Char);
        std::vector<std::string> rows;
        for (std::size_t p = 0;;) {
          const std::size_t q = text.find("\r\n", p);
          rows.push_back(text.substr(p, q == std::string::npos ? std::string::npos : q - p));
          if (q == std::string::npos) break;
          p = q + 2;
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const std::size_t l = static_cast<std::size_t>(D.Line - 1) + i;
          if (l >= out.size()) {
            out.push_back(rows[i].empty() ? std::string() : std::string(static_cast<std::size_t>(column - 1), ' ') + rows[i]);
          } else if (!rows[i].empty()) {
            // A column inside a cluster of several cells goes in after it.
            const int len = Scratch.CharCount(static_cast<int>(l));
            const int at = Scratch.ColumnToChar(static_cast<int>(l), column) > len
                               ? Scratch.ColumnToChar(static_cast<int>(l), column)
                               : CharPastColumn(static_cast<int>(l), column);
            if (at - 1 > len) out[l].append(static_cast<std::size_t>(at - 1 - len), ' ');
            out[l].insert(at - 1 > len ? out[l].size() : Scratch.CharOffset(static_cast<int>(l), at), rows[i]);
          }
          if (!rows[i].empty()) touched.push_back(l);
        }
        if (trim)
          for (std::size_t l : touched) trimEnd(out[l]);
        return out;
      }
    }
    return std::nullopt;
  }

  bool Trims() const { return (Edit->Options() & eoTrimTrailingSpaces) != 0; }
  // A deletion with nothing put in trims the joined line only where positions past a line's end
  // hold no blanks.
  bool DeletionTrims() const { return Trims() && (Edit->Options() & eoScrollPastEol) != 0; }
  bool NormalSelection() const { return Edit->HasSelection() && Edit->ActiveSelMode() == smNormal; }

  // What typing Ch in insert mode leaves: the character in place of a normal selection, or at the
  // caret after the fill up to it (an empty line's indent, else blanks), wherever the caret stands
  // (the column after the scroll width, or past it after blanks that trimming took); none for a
  // column or line block, or in overwrite mode. Caret gets where the caret must go when the
  // character goes in at or past the line's end: after it (blanks that trimming took stay before
  // what is typed next).
  std::optional<std::vector<std::string>> ExpectedTyping(char32_t Ch, std::optional<TBufferCoord>* Caret = nullptr) {
    const std::vector<std::string> lines = LinesOf(Edit);
    if (Ch < 32 || Ch == 127) return lines;
    if (!Edit->InsertMode()) return std::nullopt;
    if (Edit->HasSelection())
      return NormalSelection() ? std::optional(Replaced(lines, Edit->BlockFirst(), Edit->BlockLast(), Utf8Encode(Ch), Trims()))
                               : std::nullopt;
    TBufferCoord at = Edit->CaretPos();
    const int len = at.Line <= static_cast<int>(lines.size()) ? SxCharCount(lines[static_cast<std::size_t>(at.Line - 1)]) : 0;
    std::string text = Utf8Encode(Ch);
    if (at.Char - 1 > len) {
      const int need = at.Char - 1 - len;
      text = (len == 0 ? Edit->MakeIndent(need, true) : std::string(static_cast<std::size_t>(need), ' ')) + text;
      at.Char = len + 1;
    }
    if (Caret && at.Char > len) {
      // A blank that trimming takes leaves the caret a column on, else it goes after the text.
      const bool trimmed = Trims() && (Ch == ' ' || Ch == '\t');
      *Caret = BufferCoord(trimmed ? Edit->CaretPos().Char + 1 : at.Char + SxCharCount(text), at.Line);
    }
    return Replaced(lines, at, at, text, Trims());
  }

  // What a paste leaves: the clipboard's text in place of a normal selection or at the caret;
  // none for a block in another mode, or over one.
  std::optional<std::vector<std::string>> ExpectedPaste() {
    std::string data, text;
    TSxSelectionMode mode = smNormal;
    if (Clipboard()->GetData(SxEditClipboardFormat(), data) && SxEditReadClipboardBlock(data, mode, text)) {
      if (mode != smNormal) return std::nullopt;
    } else if (Clipboard()->HasFormat(CF_TEXT)) {
      text = Clipboard()->AsText();
      if (!Edit->HasSelection() && Edit->SelectionMode() != smNormal) return std::nullopt;
    } else {
      return LinesOf(Edit);
    }
    if (Edit->HasSelection() && !NormalSelection()) return std::nullopt;
    if (!Edit->HasSelection())
      return text.empty() ? LinesOf(Edit) : Replaced(LinesOf(Edit), Edit->CaretPos(), Edit->CaretPos(), text, Trims());
    return Replaced(LinesOf(Edit), Edit->BlockFirst(), Edit->BlockLast(), text, text.empty() ? DeletionTrims() : Trims());
  }

  // The text of a normal selection, plainly.
  std::string SelectedText() const {
    const TFlat flat(LinesOf(Edit));
    const std::size_t a = flat.At(Edit->BlockFirst()), b = flat.At(Edit->BlockLast());
    return flat.All.substr(a, b - a);
  }

  // Where Ctrl+Left takes the caret, plainly: back a cluster at a time (a cluster starting where
  // GraphemeStartsAt says) over the clusters that are no word, then over those of the word before.
  TBufferCoord PlainWordLeft() const {
    const TBufferCoord p = Edit->CaretPos();
    TSxEditStringList* lines = Edit->Lines();
    if (p.Line < 1 || p.Line > lines->Count()) return p;
    const auto endOf = [&](int l) { return TBufferCoord{lines->CharCount(l - 1) + 1, l}; };
    int k = std::min(p.Char, lines->CharCount(p.Line - 1) + 1) - 1;  // the characters before the caret
    if (k < 1) return p.Line == 1 ? p : endOf(p.Line - 1);
    const std::string line = lines->Get(p.Line - 1);
    const auto clusterOf = [&](int c) {  // where the cluster of the 1-based character starts
      while (c > 1 && !GraphemeStartsAt(line, lines->CharOffset(p.Line - 1, c))) --c;
      return c;
    };
    const auto group = [&](int c) {
      std::size_t at = lines->CharOffset(p.Line - 1, c);
      return Edit->WordGroup(Utf8Decode(line, at));
    };
    int g = 0;
    while (k >= 1 && (g = group(clusterOf(k))) == 0) k = clusterOf(k) - 1;
    if (k < 1) return p.Line == 1 ? TBufferCoord{1, 1} : endOf(p.Line - 1);
    while (k >= 1 && group(clusterOf(k)) == g) k = clusterOf(k) - 1;
    return {k + 1, p.Line};
  }

  // Runs one step; what failed, or empty.
  std::string Step(TBytes& in) {
    // Wide characters and what makes clusters (an accent, a skin tone, a joiner, variation
    // selectors, regional indicators, a man and a woman for ZWJ sequences, consonants and spacing
    // vowel signs, Hangul jamo, a prepended mark) among ordinary ones.
    static const char32_t kChars[] = {U'a',  U'B', U' ', U'\t', U'(', U')',      U'\'',     U'\u00e4', U'\u65e5',
                                      U'\U0001F600', U'*', U'/', U'x', U'-', U'"', U'1', U'\u0301', U'\U0001F3FD',
                                      U'\u200D', U'\uFE0F', U'\uFF21', U'\uD55C', U'\u2764', U'\uFE0E',
                                      U'\U0001F1E9', U'\U0001F1EA', U'\U0001F468', U'\U0001F469', U'\u0915',
                                      U'\u093F', U'\u0E01', U'\u0E33', U'\u1100', U'\u1161', U'\u11A8', U'\u0600',
                                      U'\u094D', U'\u0937', U'\u0E49', U'\u20E3', U'#'};
    static const TSxEditorCommand kMoves[] = {ecLeft,      ecRight,  ecUp,       ecDown,       ecLineStart,
                                              ecLineEnd,   ecWordLeft, ecWordRight, ecEditorTop, ecEditorBottom};
    static const TSxEditorCommand kSelMoves[] = {ecSelLeft, ecSelRight,   ecSelUp,   ecSelDown,
                                                 ecSelWordRight, ecSelLineEnd, ecSelWord, ecSelectAll};
    static const TSxEditorCommand kDeletes[] = {ecDeleteLastChar, ecDeleteChar, ecDeleteWord, ecDeleteLastWord,
                                                ecDeleteEOL,      ecDeleteBOL,  ecDeleteLine};
    static const TSxEditorCommand kIndents[] = {ecTab, ecShiftTab, ecBlockIndent, ecBlockUnindent};
    static const TSxEditorCommand kCases[] = {ecUpperCase,      ecLowerCase,      ecToggleCase,     ecTitleCase,
                                              ecUpperCaseBlock, ecLowerCaseBlock, ecToggleCaseBlock};
    static const char* const kClips[] = {"", "XY", "p\r\nq", "\xA9\xC3", "  \r\n\t", "a\r\n", "\xE6\x97\xA5 z",
                                         "\xCC\x81x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xE2\x80\x8D\xF0\x9F\x91\xA9",
                                         "\xE0\xA4\xBF\r\n\xCC\x81 ", "\xF0\x9F\x87\xAA",
                                         "\u0915\u094D\u0937\r\n\u0E01\u0E33", "\U0001F1E9\U0001F1EA\U0001F1EB"};
    static const char* const kIme[] = {"ab", "x\r\ny", "\n", "\xE6\x97\xA5\xE6\x9C\xAC", "q\n\n", "e\xCC\x81\xEF\xBC\xA1",
                                       "\xE2\x9D\xA4\xEF\xB8\x8F", "\xEF\xB8\x8F", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
                                       "\xE1\x85\xA1\xE0\xB8\xB3", "1\uFE0F\u20E3\u094D\u0924"};
    const std::uint8_t op = in.Next(), arg = in.Next();
    auto run = [&](TSxEditorCommand c, char32_t ch = 0, void* data = nullptr) {
      Log.push_back(EditorCommandToText(c) + (c == ecChar ? "(" + std::to_string(static_cast<unsigned>(ch)) + ")" : ""));
      Edit->ProcessCommand(c, ch, data);
    };
    // The plain model's text and clipboard after the step, for the steps it covers.
    std::optional<std::vector<std::string>> want;
    std::optional<std::string> wantClip;
    switch (op % 24) {
      case 0: case 1: case 2: case 3: case 4: {
        std::optional<TBufferCoord> caret;
        want = ExpectedTyping(kChars[arg % std::size(kChars)], &caret);
        run(ecChar, kChars[arg % std::size(kChars)]);
        if (caret && !(Edit->CaretPos() == *caret))
          return "typing at or past the line's end left the caret at " + std::to_string(Edit->CaretPos().Char) + "," +
                 std::to_string(Edit->CaretPos().Line) + ", not after the character at " + std::to_string(caret->Char) +
                 "," + std::to_string(caret->Line);
        break;
      }
      case 5: run(arg % 4 ? ecLineBreak : ecInsertLine); break;
      case 6: case 7: {
        const TSxEditorCommand c = kDeletes[arg % std::size(kDeletes)];
        std::optional<std::vector<std::string>> expected;
        if ((c == ecDeleteChar || c == ecDeleteLastChar) && Edit->ActiveSelMode() == smColumn && !Edit->WordWrap() &&
            Edit->HasSelection()) {
          // The block's cells go from each of its lines, trimmed when trimming is on.
          const auto [c1, c2] = ModelBlockColumns();
          std::vector<std::size_t> touched;
          expected = ColumnCut(LinesOf(Edit), Edit->BlockFirst().Line, Edit->BlockLast().Line, c1, c2, touched);
          if (Edit->Options() & eoTrimTrailingSpaces)
            for (std::size_t l : touched) TrimEnd((*expected)[l]);
        }
        if ((c == ecDeleteChar || c == ecDeleteLastChar) && NormalSelection())
          want = Replaced(LinesOf(Edit), Edit->BlockFirst(), Edit->BlockLast(), std::string(), DeletionTrims());
        run(c);
        if (expected && LinesOf(Edit) != *expected) {
          std::string got, want;
          for (const std::string& l : LinesOf(Edit)) got += l + "/";
          for (const std::string& l : *expected) want += l + "/";
          return "the column block's deletion left " + got + " where the model says " + want;
        }
        break;
      }
      case 8: case 9: {
        const TSxEditorCommand c = kMoves[arg % std::size(kMoves)];
        const TBufferCoord wordLeft = PlainWordLeft();
        run(c);
        if (c == ecWordLeft && Edit->CaretPos() != wordLeft)
          return "Ctrl+Left went to " + std::to_string(Edit->CaretPos().Char) + "," +
                 std::to_string(Edit->CaretPos().Line) + ", stepping back a cluster at a time to " +
                 std::to_string(wordLeft.Char) + "," + std::to_string(wordLeft.Line);
        break;
      }
      case 10: {
        const int lines = std::max(Edit->Lines()->Count(), 1);
        TBufferCoord p{1 + (arg * 7) % 24, 1 + arg % lines};
        if (arg & 1) {
          const int n = Edit->Lines()->Count() ? Edit->Lines()->CharCount(p.Line - 1) + 3 : 3;
          // Anywhere on a line too long for the byte to reach its end by steps.
          p.Char = 1 + (n > 131 * 255 ? static_cast<int>(static_cast<long long>(arg) * n / 256) : (arg * 131) % n);
        }
        Log.push_back("GotoXY " + std::to_string(p.Char) + "," + std::to_string(p.Line));
        Edit->ProcessCommand(ecGotoXY, 0, &p);
        break;
      }
      case 11: case 12: {
        const TSxEditorCommand c = kSelMoves[arg % std::size(kSelMoves)];
        run(c);
        if (Edit->ActiveSelMode() != smNormal) break;
        // The selection ends where the caret went (in its line), and select all takes everything.
        const TBufferCoord caret = Edit->CaretPos();
        const int len = caret.Line <= Edit->Lines()->Count() ? Edit->Lines()->CharCount(caret.Line - 1) : 0;
        if (!(Edit->SelEnd() == BufferCoord(std::min(caret.Char, len + 1), caret.Line)))
          return "the selection ends at " + std::to_string(Edit->SelEnd().Char) + "," + std::to_string(Edit->SelEnd().Line) +
                 ", the caret at " + std::to_string(caret.Char) + "," + std::to_string(caret.Line);
        if (c == ecSelectAll && Edit->GetSelText() != TFlat(LinesOf(Edit)).All)
          return "select all selected " + std::to_string(SxCharCount(Edit->GetSelText())) + " characters of " +
                 std::to_string(SxCharCount(TFlat(LinesOf(Edit)).All));
        break;
      }
      case 13: run(arg % 3 == 0 ? ecNormalSelect : arg % 3 == 1 ? ecColumnSelect : ecLineSelect); break;
      case 14: run(kIndents[arg % std::size(kIndents)]); break;
      case 15: run(kCases[arg % std::size(kCases)]); break;
      case 16:
        if (NormalSelection()) {
          wantClip = SelectedText();
          if (arg % 2) want = Replaced(LinesOf(Edit), Edit->BlockFirst(), Edit->BlockLast(), std::string(), DeletionTrims());
        }
        run(arg % 2 ? ecCut : ecCopy);
        break;
      case 17:
        if (arg % 2) {
          Log.push_back("clipboard " + std::to_string(arg / 2 % std::size(kClips)));
          Clipboard()->SetAsText(kClips[arg / 2 % std::size(kClips)]);
        } else {
          want = ExpectedPaste();
          run(ecPaste);
        }
        break;
      case 18: {
        // A drop of the selection, moved or (Ctrl held) copied, on a cell of the window.
        if (!(Edit->Options() & eoDragDropEditing) || !Edit->HasSelection()) break;
        const bool copy = (op / 24) % 2 != 0;
        const TPoint px = Edit->RowColumnToPixels(DisplayCoord(1 + arg % 28, Edit->TopRow() + (arg / 28) % 6));
        Log.push_back(std::string(copy ? "copy" : "move") + " to " + std::to_string(px.x + 2) + "," +
                      std::to_string(px.y + 8));
        // The drop point as the drop finds it (the caret goes there and the view may follow it);
        // then dropped on that point's cell.
        TDisplayPoint p = Edit->PixelsToNearestRowColumn(px.x + 2, px.y + 8);
        p.Row = std::clamp(p.Row, 1, std::max(Edit->DisplayRowCount(), 1));
        Edit->SetCaretDisplayPos(p);
        const TBufferCoord d = Edit->CaretPos();
        const std::optional<std::vector<std::string>> expected = ExpectedDrop(d, copy);
        std::string before;
        for (const std::string& l : LinesOf(Edit)) before += l + "/";
        before += " block " + std::to_string(Edit->SelBegin().Char) + "," + std::to_string(Edit->SelBegin().Line) +
                  " to " + std::to_string(Edit->SelEnd().Char) + "," + std::to_string(Edit->SelEnd().Line) + " mode " +
                  std::to_string(static_cast<int>(Edit->ActiveSelMode()));
        const TPoint at = Edit->RowColumnToPixels(Edit->BufferToDisplayPos(d));
        if (copy) Session->KeyDown(VK_CONTROL);
        Edit->DragDrop(Edit, at.x + 2, at.y + 8);
        if (copy) Session->KeyUp(VK_CONTROL);
        if (expected && LinesOf(Edit) != *expected) {
          std::string got, want;
          for (const std::string& l : LinesOf(Edit)) got += l + "/";
          for (const std::string& l : *expected) want += l + "/";
          return "the drop on " + std::to_string(d.Char) + "," + std::to_string(d.Line) + " of " + before + " left " +
                 got + " where the model says " + want;
        }
        break;
      }
      case 19: run(ecImeStr, 0, const_cast<char*>(kIme[arg % std::size(kIme)])); break;
      case 20: case 21: run(arg % 3 ? ecUndo : ecRedo); break;
      case 22: run(ecToggleMode); break;
      default:
        // The view changes between edits and their undo and redo.
        if (arg % 2) {
          Log.push_back("tab width " + std::to_string(2 + arg % 7));
          Edit->SetTabWidth(2 + arg % 7);
          Fresh->SetTabWidth(2 + arg % 7);
        } else {
          Log.push_back(Edit->WordWrap() ? "wrap off" : "wrap on");
          Edit->SetWordWrap(!Edit->WordWrap());
          Fresh->SetWordWrap(Edit->WordWrap());
        }
        break;
    }
    if (want && LinesOf(Edit) != *want) return "the text is not the model's: " + scriptlines::Difference(LinesOf(Edit), *want);
    if (wantClip) {
      // The block as the control keeps it on the clipboard, byte for byte (the plain text there
      // may have bytes that are not UTF-8 replaced).
      std::string data, text;
      TSxSelectionMode mode = smColumn;
      if (!Clipboard()->GetData(SxEditClipboardFormat(), data) || !SxEditReadClipboardBlock(data, mode, text) ||
          mode != smNormal || text != *wantClip)
        return "the clipboard is not the model's: " + scriptlines::Difference({text}, {*wantClip});
    }
    return std::string();
  }

  // Runs a sequence read from In: options and fixture from its first bytes (Text in place of the
  // fixture when given), then steps. Empty when everything held, else what failed (the steps
  // are in Log).
  std::string Run(TBytes& In, std::size_t MaxSteps, const std::vector<std::string>* Text = nullptr) {
    Log.clear();
    const int set = In.Next(), fixture = In.Next();
    Log.push_back("options " + std::to_string(set % kOptionSets) + " fixture " +
                  (Text ? "given" : std::to_string(fixture % kFixtures)));
    for (TSxMemo* m : {Edit, Fresh}) ApplyOptionSet(m, set);
    Edit->SetSelectionMode(smNormal);
    Edit->SetInsertMode(true);
    Edit->Lines()->Clear();
    for (const std::string& l : Text ? *Text : Fixture(fixture)) Edit->Lines()->Add(l);
    Edit->ClearUndo();
    // Undo of everything is checked: no step may be dropped for the list's length (a column
    // block on a long wrapped line has a row per wrapped row).
    Edit->SetMaxUndo(1 << 20);
    TBufferCoord home{1, 1};
    Edit->ProcessCommand(ecGotoXY, 0, &home);
    Clipboard()->SetAsText("r\r\ns");
    const std::vector<std::string> first = LinesOf(Edit);
    for (std::size_t i = 0; i < MaxSteps && !In.Done(); ++i) {
      if (std::string e = Step(In); !e.empty()) return e;
      if (std::string e = Check(FreshEachStep); !e.empty()) return e;
    }
    // Steps undone at the end are redone first: the last text is the one with all of them.
    for (int guard = 0; Edit->CanRedo() && guard < 100000; ++guard) Edit->Redo();
    if (std::string e = Check(FreshEachStep); !e.empty()) return "after redo of what was undone last: " + e;
    const std::vector<std::string> last = LinesOf(Edit);
    for (int guard = 0; Edit->CanUndo() && guard < 100000; ++guard) Edit->Undo();
    if (LinesOf(Edit) != first) return "undo of everything is not the first text";
    if (std::string e = Check(); !e.empty()) return "after undo of everything: " + e;
    for (int guard = 0; Edit->CanRedo() && guard < 100000; ++guard) Edit->Redo();
    if (LinesOf(Edit) != last) return "redo of everything is not the last text";
    if (std::string e = Check(); !e.empty()) return "after redo of everything: " + e;
    return std::string();
  }
};

}  // namespace editscript
