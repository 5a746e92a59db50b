// Bracket matching against the plain search: every step asks the highlighter afresh whether the
// position lies in a comment or a string. Seeded random texts full of brackets, quotes, comment
// marks, tabs, multi-byte characters and bytes that are not UTF-8, over several lines and one
// long line, with and without the SQL highlighter; the same after random edits, so the lines'
// ranges are those the control kept in step.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "EditorTestUtil.h"
#include "editor/SxHighlighterSQL.h"
#include "platform/core/Utf8.h"

namespace {

// The search as first described: a bracket counts when the token there is neither a comment
// nor a string, the line's tokens read from its start in the state stored for it (each line
// classified once per search).
TBufferCoord PlainMatch(TCustomSxEdit* e, TSxCustomHighlighter* hl, TBufferCoord pos) {
  static const char32_t brackets[8] = {'(', ')', '[', ']', '{', '}', '<', '>'};
  std::map<int, std::vector<bool>> skipped;  // per line, per character
  auto counts = [&](int l, int ch) {
    if (!hl) return true;
    auto [it, fresh] = skipped.try_emplace(l);
    if (fresh) {
      const String text = e->Lines()->Get(l - 1);
      it->second.assign(static_cast<std::size_t>(SxCharCount(text)), false);
      if (l == 1)
        hl->ResetRange();
      else
        hl->SetRange(e->Lines()->Range(l - 1));
      hl->SetLine(text, l);
      for (; !hl->AtLineEnd(); hl->Next()) {
        TSxHighlighterAttributes* a = hl->GetTokenAttribute();
        if (a != hl->GetDefaultAttribute(0) && a != hl->GetDefaultAttribute(3)) continue;
        const int from = hl->GetTokenPos(), n = SxCharCount(hl->GetTokenText());
        for (int k = from; k < from + n && k < static_cast<int>(it->second.size()); ++k)
          it->second[static_cast<std::size_t>(k)] = true;
      }
    }
    return !it->second[static_cast<std::size_t>(ch - 1)];
  };
  auto line = [&](int l) { return Utf8ToUcs4(e->Lines()->Get(l - 1)); };
  std::u32string s = line(pos.Line);
  if (pos.Char < 1 || pos.Char > static_cast<int>(s.size())) return TBufferCoord{0, 0};
  int idx = -1;
  for (int i = 0; i < 8; ++i)
    if (s[static_cast<std::size_t>(pos.Char - 1)] == brackets[i]) idx = i;
  if (idx < 0) return TBufferCoord{0, 0};
  const char32_t b = brackets[idx], partner = brackets[idx ^ 1];
  const int step = idx % 2 == 1 ? -1 : 1;
  int depth = 1, l = pos.Line, p = pos.Char;
  while (true) {
    p += step;
    while (p < 1 || p > static_cast<int>(s.size())) {
      if (step < 0 ? l == 1 : l == e->Lines()->Count()) return TBufferCoord{0, 0};
      l += step;
      s = line(l);
      p = step < 0 ? static_cast<int>(s.size()) : 1;
    }
    const char32_t c = s[static_cast<std::size_t>(p - 1)];
    if ((c == b || c == partner) && counts(l, p)) {
      depth += c == b ? 1 : -1;
      if (depth == 0) return TBufferCoord{p, l};
    }
  }
}

std::string RandomLine(std::mt19937& rng, int chars) {
  static const char* const pieces[] = {"(", ")", "(", ")", "[", "]", "{", "}", "<", ">", "'", "\"", "/*", "*/",
                                       "--", "\t", " ", "a", "Z1", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                                       "\xC3", "\xA9", "\xE6\x97"};
  std::string s;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int n = 0; n < chars; ++n) s += pieces[pick(rng)];
  return s;
}

}  // namespace

TEST(SxEditBrackets, MatchEqualsThePlainSearch) {
  TEditorSession session;
  TSxSQLSx hl(nullptr);
  hl.SetSQLDialect(sqlInterbase6);
  TEditorForm f(40, 4);
  TSxMemo* e = f.Edit;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    const bool highlighted = seed % 4 != 0;
    e->SetHighlighter(highlighted ? &hl : nullptr);
    TSxCustomHighlighter* h = highlighted ? &hl : nullptr;
    e->Lines()->Clear();
    const int lines = 1 + static_cast<int>(rng() % 6);
    // Every tenth text has a line long enough to be scanned from points inside it.
    const int longAt = seed % 10 == 0 ? static_cast<int>(rng() % lines) : -1;
    for (int i = 0; i < lines; ++i) e->Lines()->Add(RandomLine(rng, i == longAt ? 4000 : static_cast<int>(rng() % 40)));
    e->ClearUndo();
    std::ostringstream steps;
    auto checkAll = [&] {
      for (int l = 1; l <= e->Lines()->Count(); ++l) {
        const int n = e->Lines()->CharCount(l - 1);
        // On the long line a sample of positions.
        const int stride = n > 200 ? n / 60 : 1;
        for (int c = 1; c <= n + 1; c += stride) {
          const TBufferCoord at{c, l};
          const TBufferCoord got = e->MatchingBracketAt(at), want = PlainMatch(e, h, at);
          if (got != want) {
            std::ostringstream text;
            for (int i = 0; i < e->Lines()->Count(); ++i) text << e->Lines()->Get(i) << "\n";
            ADD_FAILURE() << "seed " << seed << ", steps" << steps.str() << ", at " << c << "," << l << ": got "
                          << got.Char << "," << got.Line << ", plain search " << want.Char << "," << want.Line
                          << "\ntext:\n"
                          << text.str();
            return false;
          }
        }
      }
      return true;
    };
    if (!checkAll()) break;
    // Random edits: the ranges the control keeps in step are read as a fresh text's would be.
    bool ok = true;
    for (int k = 0; k < 4 && ok; ++k) {
      const int l = 1 + static_cast<int>(rng() % static_cast<unsigned>(e->Lines()->Count()));
      const int c = 1 + static_cast<int>(rng() % static_cast<unsigned>(e->Lines()->CharCount(l - 1) + 1));
      TBufferCoord at{c, l};
      e->ProcessCommand(ecGotoXY, 0, &at);
      const std::string piece = RandomLine(rng, 1);
      steps << " [" << c << "," << l << " " << piece << "]";
      for (char32_t ch : Utf8ToUcs4(piece)) e->ProcessCommand(ecChar, ch, nullptr);
      ok = checkAll();
    }
    if (!ok) break;
  }
  e->SetHighlighter(nullptr);
}

// The match at the far end of a long line of strings and comments, searched forwards and
// backwards: the span cursor walks thousands of spans in both directions.
TEST(SxEditBrackets, MatchAcrossALongLineOfSpans) {
  TEditorSession session;
  TSxSQLSx hl(nullptr);
  hl.SetSQLDialect(sqlInterbase6);
  TEditorForm f(40, 4);
  TSxMemo* e = f.Edit;
  e->SetHighlighter(&hl);
  std::string line = "(";
  for (int i = 0; i < 2000; ++i) line += "f(x, ')', /* ( */ y) ";
  line += ")";
  e->Lines()->Add(line);
  const int n = e->Lines()->CharCount(0);
  EXPECT_EQ(e->MatchingBracketAt(TBufferCoord{1, 1}), (TBufferCoord{n, 1}));
  EXPECT_EQ(e->MatchingBracketAt(TBufferCoord{n, 1}), (TBufferCoord{1, 1}));
  e->SetHighlighter(nullptr);
}
