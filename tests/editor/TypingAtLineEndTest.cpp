// Typing at and past a line's end adds to the line where it is. Seeded random runs of typed
// letters, blanks, tabs and multi-byte characters at the end, past it, and now and then inside
// the line, on short lines, an empty one, one ending in blanks and a long highlighted one, in
// several option sets: after each key the text equals the line put together plainly (fill,
// character, trimming), and the line index, the highlighter's ranges and the wrap rows equal those
// of a control given the text afresh; undo of everything gives the first text back, redo of
// everything the last.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "EditorTestUtil.h"
#include "editor/SxHighlighterSQL.h"
#include "platform/core/Utf8.h"

namespace {

std::vector<String> Text(TCustomSxEdit* e) {
  std::vector<String> out;
  for (int i = 0; i < e->Lines()->Count(); ++i) out.push_back(e->Lines()->Get(i));
  return out;
}

String Trimmed(String s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// What differs between the edited control and one given its text afresh, or "".
std::string Differences(TSxMemo* e, TSxMemo* fresh) {
  fresh->Lines()->Clear();
  for (const String& l : Text(e)) fresh->Lines()->Add(l);
  std::ostringstream out;
  TSxEditStringList* a = e->Lines();
  TSxEditStringList* b = fresh->Lines();
  for (int i = 0; i < a->Count(); ++i) {
    const int n = a->CharCount(i);
    if (n != b->CharCount(i)) out << "line " << i << " characters " << n << " / " << b->CharCount(i) << "\n";
    if (a->ExpandedLength(i) != b->ExpandedLength(i)) out << "line " << i << " columns\n";
    if (a->Range(i) != b->Range(i)) out << "line " << i << " range " << a->Range(i) << " / " << b->Range(i) << "\n";
    // The index at every character of a short line, and near both ends and in steps on a long one.
    for (int c = 1; c <= n + 1; c = (c > 40 && c < n - 40) ? std::min(c + 997, n - 40) : c + 1) {
      if (a->CharOffset(i, c) != b->CharOffset(i, c) || a->CharToColumn(i, c) != b->CharToColumn(i, c)) {
        out << "line " << i << " index at " << c << "\n";
        break;
      }
    }
  }
  // The wrap rows, each asked from the first on (reading provisional rows lays them), then the count.
  auto rows = [](TSxMemo* m) {
    std::string r;
    if (ISxEditBufferPlugin* w = m->WrapPlugin())
      for (int i = 1; i <= w->RowCount(); ++i) r += std::to_string(w->GetRowLength(i)) + " ";
    return r + "count " + std::to_string(m->DisplayRowCount());
  };
  if (rows(e) != rows(fresh)) out << "rows " << rows(e) << "\n / " << rows(fresh) << "\n";
  return out.str();
}

}  // namespace

TEST(SxEditTyping, AtAndPastTheLineEndEqualsThePlainLine) {
  TEditorSession session;
  TSxSQLSx hl(nullptr);
  hl.SetSQLDialect(sqlInterbase6);
  TEditorForm f(40, 6), g(40, 6);
  TSxMemo* e = f.Edit;
  TSxMemo* fresh = g.Edit;
  std::string longLine;
  while (longLine.size() < 6000) longLine += "SELECT 'a\xC3\xA9' /* c */ x,\tIN (1, 2) ";
  longLine += "'open string ";
  struct OptionSet {
    const char* name;
    TSxEditorOptions options;
    bool wrap, insert;
  } sets[] = {
      {"program's", eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces, false,
       true},
      {"untrimmed, tabs to spaces", eoAutoIndent | eoScrollPastEol | eoTabsToSpaces, false, true},
      {"trimmed, overwrite, word wrap", eoScrollPastEol | eoTrimTrailingSpaces, true, false},
  };
  static const char32_t typed[] = {U'q', U'q', U' ', U' ', U'\u00E9', U'\u65E5', U'(', U'\'', U'*', U'/'};
  for (const OptionSet& set : sets) {
    for (TSxMemo* m : {e, fresh}) {
      m->SetHighlighter(&hl);
      m->SetOptions(set.options);
      m->SetWordWrap(set.wrap);
      m->SetMaxScrollWidth(100000);
    }
    e->SetMaxUndo(100000);
    e->SetInsertMode(set.insert);
    for (unsigned seed = 1; seed <= 8; ++seed) {
      std::mt19937 rng(seed);
      e->Lines()->Clear();
      for (const char* l : {"SELECT a", "", "  x  ", longLine.c_str(), "/* end"}) e->Lines()->Add(l);
      e->ClearUndo();
      const std::vector<String> first = Text(e);
      std::ostringstream steps;
      bool ok = true;
      for (int k = 0; k < 30 && ok; ++k) {
        const int l = 1 + static_cast<int>(rng() % static_cast<unsigned>(e->Lines()->Count()));
        const int n = e->Lines()->CharCount(l - 1);
        // At the end, past it, or now and then inside the line.
        const unsigned where = rng() % 8;
        TBufferCoord at{where == 0 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(n + 1))
                                   : n + 1 + static_cast<int>(where > 5 ? rng() % 4 : 0),
                        l};
        e->ProcessCommand(ecGotoXY, 0, &at);
        steps << " [" << at.Char << "," << l << "]";
        for (int keys = 1 + static_cast<int>(rng() % 4); keys > 0 && ok; --keys) {
          const char32_t ch = typed[rng() % std::size(typed)];
          const TBufferCoord caret = e->CaretPos();
          const String before = e->Lines()->Get(caret.Line - 1);
          const int len = SxCharCount(before);
          steps << " " << static_cast<unsigned>(ch);
          e->ProcessCommand(ecChar, ch, nullptr);
          if (caret.Char > len) {
            // The plain line: the fill up to the caret, the character, trailing blanks trimmed.
            const int need = caret.Char - len - 1;
            String want = before + (len == 0 ? e->MakeIndent(need, true) : String(static_cast<std::size_t>(need), ' '));
            Utf8Append(want, ch);
            if ((set.options & eoTrimTrailingSpaces) != 0) want = Trimmed(want);
            if (e->Lines()->Get(caret.Line - 1) != want) {
              ADD_FAILURE() << set.name << ", seed " << seed << ", steps" << steps.str() << ": line " << caret.Line
                            << " is \"" << e->Lines()->Get(caret.Line - 1) << "\", plainly \"" << want << "\"";
              ok = false;
            }
          }
          if (const std::string d = Differences(e, fresh); ok && !d.empty()) {
            ADD_FAILURE() << set.name << ", seed " << seed << ", steps" << steps.str() << ": against a fresh control:\n"
                          << d;
            ok = false;
          }
        }
      }
      if (!ok) break;
      const std::vector<String> last = Text(e);
      while (e->CanUndo()) e->Undo();
      EXPECT_EQ(Text(e), first) << set.name << ", seed " << seed << ", steps" << steps.str() << ": undo of everything";
      while (e->CanRedo()) e->Redo();
      EXPECT_EQ(Text(e), last) << set.name << ", seed " << seed << ", steps" << steps.str() << ": redo of everything";
      if (HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  e->SetHighlighter(nullptr);
  fresh->SetHighlighter(nullptr);
}
