// The editor control's editing: scripted command sessions as tables (text, caret and
// selection before and after), selection texts and insertion in the three modes, undo and
// redo with a randomized round-trip property, tabs, indentation, case, words and brackets.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "EditorTestUtil.h"
#include "ScriptLines.h"
#include "editor/SxHighlighterSQL.h"
#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"

namespace {

// State as text: lines joined by "\n", '|' at the caret, '[' and ']' around a normal selection;
// positions past a line's end are shown with '~'.
void Load(TCustomSxEdit* e, const String& state) {
  e->Lines()->Clear();
  e->ClearUndo();
  std::vector<String> lines(1);
  TBufferCoord caret{0, 0}, a{0, 0}, b{0, 0};
  for (char c : state) {
    TBufferCoord here{SxCharCount(lines.back()) + 1, static_cast<int>(lines.size())};
    if (c == '\n')
      lines.emplace_back();
    else if (c == '|')
      caret = here;
    else if (c == '[')
      a = here;
    else if (c == ']')
      b = here;
    else
      lines.back() += c;
  }
  for (auto& l : lines) {
    while (!l.empty() && l.back() == '~') l.pop_back();
    e->Lines()->Add(l);
  }
  if (caret.Line == 0) caret = b.Line ? b : BufferCoord(1, 1);
  e->SetCaretPosInternal(caret);
  e->SetSelBegin(a.Line ? a : caret);
  if (b.Line) e->SetSelEnd(b);
  e->SetModified(false);
}

String Dump(TCustomSxEdit* e) {
  String out;
  const TBufferCoord c = e->CaretPos(), a = e->BlockFirst(), b = e->BlockLast();
  const bool sel = e->HasSelection() && e->ActiveSelMode() == smNormal;
  const int count = std::max(e->Lines()->Count(), 1);
  for (int l = 1; l <= count; ++l) {
    if (l > 1) out += "\n";
    const std::u32string s = Utf8ToUcs4(e->Lines()->Count() ? e->Lines()->Get(l - 1) : "");
    int last = static_cast<int>(s.size()) + 1;
    if (c.Line == l) last = std::max(last, c.Char);
    for (int i = 1; i <= last; ++i) {
      if (sel && a == BufferCoord(i, l)) out += "[";
      if (sel && b == BufferCoord(i, l)) out += "]";
      if (c == BufferCoord(i, l)) out += "|";
      if (i <= static_cast<int>(s.size()))
        Utf8Append(out, s[static_cast<std::size_t>(i - 1)]);
      else if (i < last)
        out += "~";
    }
  }
  return out;
}

struct Step {
  TSxEditorCommand cmd;
  char32_t ch = 0;
  const char* data = nullptr;  // an input-method string
};
std::vector<Step> Typed(const char* text) {
  std::vector<Step> s;
  for (char32_t c : Utf8ToUcs4(text)) s.push_back({ecChar, c});
  return s;
}
// The step in overwrite mode.
std::vector<Step> Over(Step s) { return {{ecToggleMode}, s, {ecToggleMode}}; }

struct CommandCase {
  const char* name;
  TSxEditorOptions set, clear;
  int tabWidth;
  const char* before;
  std::vector<Step> steps;
  const char* after;
};

// Runs a case's steps on its text with its options and tab width (over `base`); answers the text
// after them.
String RunCase(TCustomSxEdit* e, TSxEditorOptions base, const CommandCase& c) {
  e->SetOptions((base | c.set) & ~c.clear);
  e->SetTabWidth(c.tabWidth);
  Load(e, c.before);
  for (const auto& st : c.steps) e->ProcessCommand(st.cmd, st.ch, const_cast<char*>(st.data));
  return Dump(e);
}

}  // namespace

TEST(SxEditEditing, CommandTables) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  const TSxEditorOptions base = e->Options();
  const CommandCase cases[] = {
      {"home alternates", eoEnhanceHomeKey, 0, 8, "    ab|c", {{ecLineStart}}, "    |abc"},
      {"home again", eoEnhanceHomeKey, 0, 8, "    |abc", {{ecLineStart}}, "|    abc"},
      {"home back", eoEnhanceHomeKey, 0, 8, "|    abc", {{ecLineStart}}, "    |abc"},
      {"home past blanks and tabs to a letter and its accent", eoEnhanceHomeKey, 0, 8, "\t  e\u0301\u0E01\u0E33|x",
       {{ecLineStart}}, "\t  |e\u0301\u0E01\u0E33x"},
      {"end alternates", 0, 0, 8, "|abc   ", {{ecLineEnd}, {ecLineEnd}, {ecLineEnd}}, "abc|   "},
      {"end twice", 0, 0, 8, "|abc   ", {{ecLineEnd}, {ecLineEnd}}, "abc   |"},
      {"left wraps up", 0, eoScrollPastEol, 8, "ab\n|cd", {{ecLeft}}, "ab|\ncd"},
      {"right wraps down", 0, eoScrollPastEol, 8, "ab|\ncd", {{ecRight}}, "ab\n|cd"},
      {"right into virtual space", 0, 0, 8, "ab|\ncd", {{ecRight}}, "ab~|\ncd"},
      {"shift down down up", 0, 0, 8, "a|bc\ndef\nghi", {{ecSelDown}, {ecSelDown}, {ecSelUp}}, "a[bc\nd]|ef\nghi"},
      {"enter keeps indent", 0, 0, 8, "    a|bc", {{ecLineBreak}}, "    a\n    |bc"},
      {"insert line stays", 0, 0, 8, "    a|bc", {{ecInsertLine}}, "    a|\n    bc"},
      {"enter at end copies tabs", 0, 0, 8, "\tx|", {{ecLineBreak}}, "\tx\n\t|"},
      {"typing pads", 0, 0, 8, "ab~~~|", Typed("x"), "ab   x|"},
      {"delete joins over virtual space", 0, 0, 8, "ab~~|\ncd", {{ecDeleteChar}}, "ab  |cd"},
      {"delete word", 0, 0, 8, "a|bc  def", {{ecDeleteWord}}, "a|def"},
      {"delete word takes one symbol", 0, 0, 8, "f|(  x\ny", {{ecDeleteWord}}, "f|x\ny"},
      {"delete last word", 0, 0, 8, "abc def|", {{ecDeleteLastWord}}, "abc |"},
      {"backspace joins", 0, 0, 8, "a\nb\n|c", {{ecDeleteLastChar}}, "a\nb|c"},
      {"backspace smart", 0, 0, 8, "    if\n        |x", {{ecDeleteLastChar}}, "    if\n    |x"},
      {"backspace to tab stop", 0, eoSmartTabDelete, 4, "    if\n        |x", {{ecDeleteLastChar}}, "    if\n    |x"},
      {"backspace in virtual space", 0, eoSmartTabDelete, 8, "ab~~~~~|", {{ecDeleteLastChar}}, "ab~~~~|"},
      {"backspace a blank after text", 0, 0, 8, "ab  |cd", {{ecDeleteLastChar}}, "ab |cd"},
      {"backspace a tab after text", 0, 0, 8, "a\t|b", {{ecDeleteLastChar}}, "a|b"},
      {"backspace inside the indentation", 0, 0, 8, "  |  x", {{ecDeleteLastChar}}, " |  x"},
      {"delete line", 0, 0, 8, "a\nb|b\nc", {{ecDeleteLine}}, "a\n|c"},
      {"delete last line empties it", 0, 0, 8, "a\nb\nc|c", {{ecDeleteLine}}, "a\nb\n|"},
      {"tab to stop", 0, 0, 8, "ab|", {{ecTab}}, "ab      |"},
      {"tab full", 0, 0, 8, "abcdefgh|", {{ecTab}}, "abcdefgh        |"},
      {"smart tab", 0, 0, 8, "select name,\n|", {{ecTab}}, "select name,\n       |"},
      {"tab char", 0, eoTabsToSpaces | eoSmartTabs, 8, "a|b", {{ecTab}}, "a\t|b"},
      {"shift tab blanks", 0, eoSmartTabs, 8, "          |x", {{ecShiftTab}}, "        |x"},
      {"shift tab again", 0, eoSmartTabs, 8, "        |x", {{ecShiftTab}}, "|x"},
      {"shift tab removes a tab", 0, eoSmartTabs, 8, "a\t|b", {{ecShiftTab}}, "a|b"},
      {"shift tab keeps text", 0, eoSmartTabs, 8, "abcdefghij|", {{ecShiftTab}}, "abcdefgh|ij"},
      {"toggle case", 0, 0, 8, "a|Bc", {{ecToggleCase}}, "A|bC"},
      {"title case", 0, 0, 8, "sEL|ECT", {{ecTitleCase}}, "Sel|ect"},
      {"upper case word", 0, 0, 8, "sel|ect x", {{ecUpperCase}}, "SEL|ECT x"},
      {"upper case block steps", 0, 0, 8, "|abc", {{ecUpperCaseBlock}, {ecUpperCaseBlock}}, "AB|c"},
      {"lower case selection", 0, 0, 8, "[ABC]| D", {{ecLowerCaseBlock}}, "abc| D"},
      {"match bracket", 0, 0, 8, "f|((a)b)", {{ecMatchBracket}}, "f((a)b|)"},
      {"match bracket back", 0, 0, 8, "f((a)b|)", {{ecMatchBracket}}, "f|((a)b)"},
      {"no partner", 0, 0, 8, "f|(a", {{ecMatchBracket}}, "f|(a"},
      {"brackets across lines", 0, 0, 8, "|{\na\n}", {{ecMatchBracket}}, "{\na\n|}"},
      {"word right", 0, 0, 8, "|select a.b", {{ecWordRight}, {ecWordRight}}, "select a.|b"},
      {"word left", 0, 0, 8, "select a.|b", {{ecWordLeft}, {ecWordLeft}}, "|select a.b"},
      {"word right next line", 0, 0, 8, "ab|c\n  x", {{ecWordRight}}, "abc\n  |x"},
      {"word left previous line", 0, 0, 8, "a\nb\n|c", {{ecWordLeft}}, "a\nb|\nc"},
      {"select word", 0, 0, 8, "x total_|sum y", {{ecSelWord}}, "x [total_sum]| y"},
      {"type over selection", 0, 0, 8, "a[bc]|d", Typed("x"), "ax|d"},
      {"multibyte stays whole", 0, 0, 8, "äö|ü", {{ecDeleteLastChar}, {ecLeft}, Step{ecChar, U'日'}}, "日|äü"},
      // Changed where the line is, or rebuilt where trimming takes blanks from the line's end.
      {"overwrite", 0, 0, 8, "a|bc", Over({ecChar, U'x'}), "ax|c"},
      {"overwrite multibyte", 0, 0, 8, "a|\u00e4\u65e5", Over({ecChar, U'x'}), "ax|\u65e5"},
      {"overwrite the last with a blank", eoTrimTrailingSpaces, 0, 8, "ab|c", Over({ecChar, U' '}), "ab~|"},
      {"overwrite before trailing blanks", eoTrimTrailingSpaces, 0, 8, "a|b  ", Over({ecChar, U'x'}), "ax|"},
      {"input method", 0, 0, 8, "a|bc", {{ecImeStr, 0, "xy"}}, "axy|bc"},
      {"input method over", 0, 0, 8, "a|\u00e4cd", Over({ecImeStr, 0, "x\u65e5"}), "ax\u65e5|d"},
      {"input method over the end", 0, 0, 8, "ab|c", Over({ecImeStr, 0, "xyz"}), "abxyz|"},
      {"input method past the end", 0, 0, 8, "ab~~|", {{ecImeStr, 0, "q"}}, "ab  q|"},
      {"input method of blanks, trimmed", eoTrimTrailingSpaces, 0, 8, "ab|", {{ecImeStr, 0, " \t"}}, "ab~~|"},
      {"input method before blanks", eoTrimTrailingSpaces, 0, 8, "a|b \t", {{ecImeStr, 0, "x"}}, "ax|b"},
      {"delete word multibyte", 0, 0, 8, "a|\u00e4\u00f6  \u00fc", {{ecDeleteWord}}, "a|\u00fc"},
      {"delete word over virtual space", 0, 0, 8, "ab~~|\n  cd", {{ecDeleteWord}}, "ab  |cd"},
      {"delete word at the end", eoTrimTrailingSpaces, 0, 8, "ab|c  \t\nd", {{ecDeleteWord}}, "ab|\nd"},
      {"backspace joins onto blanks, trimmed", eoTrimTrailingSpaces, 0, 8, "a  \n|", {{ecDeleteLastChar}}, "a~~|"},
      {"delete last word multibyte", 0, 0, 8, "x \u65e5 \u00e4\u00f6  |", {{ecDeleteLastWord}}, "x \u65e5 |"},
      {"delete last word to the line above", 0, 0, 8, "ab\n  |c", {{ecDeleteLastWord}}, "ab|c"},
      {"tab trimmed at the end", eoTrimTrailingSpaces, 0, 8, "ab|", {{ecTab}}, "ab~~~~~~|"},
      {"tab before blanks", eoTrimTrailingSpaces, eoTabsToSpaces | eoSmartTabs, 8, "a|b  ", {{ecTab}}, "a\t|b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunCase(e, base, c), c.after) << c.name;
  }
}

// A character with the characters of no cells after it (an accent, a skin tone, a variation
// selector, a joiner) is one step for the caret, the keys that delete and the selection; a
// wide character is one step over two cells.
TEST(SxEditEditing, ClustersStayWhole) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  const TSxEditorOptions base = e->Options();
  const CommandCase cases[] = {
      {"right over an accent", 0, 0, 8, "|e\u0301x", {{ecRight}}, "e\u0301|x"},
      {"left over an accent", 0, 0, 8, "e\u0301|x", {{ecLeft}}, "|e\u0301x"},
      {"right over a skin tone", 0, 0, 8, "|\U0001F44D\U0001F3FDz", {{ecRight}}, "\U0001F44D\U0001F3FD|z"},
      {"right over a variation selector", 0, 0, 8, "|\u2764\uFE0Fx", {{ecRight}}, "\u2764\uFE0F|x"},
      {"right over a joiner", 0, 0, 8, "|a\u200Db", {{ecRight}}, "a\u200D|b"},
      {"right over a wide character", 0, 0, 8, "|\u65E5\u672C", {{ecRight}}, "\u65E5|\u672C"},
      {"an accent alone at the start is a step", 0, 0, 8, "|\u0301a", {{ecRight}}, "\u0301|a"},
      {"an accent after a tab is a step", 0, 0, 8, "\t|\u0301a", {{ecRight}}, "\t\u0301|a"},
      {"backspace takes the skin tone with its emoji", 0, 0, 8, "a\U0001F44D\U0001F3FD|z", {{ecDeleteLastChar}},
       "a|z"},
      {"backspace takes the letter with its accent", 0, 0, 8, "ae\u0301|x", {{ecDeleteLastChar}}, "a|x"},
      {"backspace the long way", eoTrimTrailingSpaces, 0, 8, "a \u00e9e\u0301| ", {{ecDeleteLastChar}},
       "a \u00e9|"},
      {"delete takes the accent with its letter", 0, 0, 8, "|e\u0301x", {{ecDeleteChar}}, "|x"},
      {"delete the long way", eoTrimTrailingSpaces, 0, 8, "a|e\u0301\u0302 ", {{ecDeleteChar}}, "a|"},
      {"delete a wide character", 0, 0, 8, "|\u65E5x", {{ecDeleteChar}}, "|x"},
      {"delete word: a symbol", 0, 0, 8, "|-x\ny", {{ecDeleteWord}}, "|x\ny"},
      {"delete word: a symbol with an accent", 0, 0, 8, "|-\u0301x\ny", {{ecDeleteWord}}, "|x\ny"},
      {"delete word: an emoji with its skin tone", 0, 0, 8, "|\U0001F44D\U0001F3FDx\ny", {{ecDeleteWord}}, "|x\ny"},
      {"delete word: a flag", 0, 0, 8, "|\U0001F1E9\U0001F1EAx\ny", {{ecDeleteWord}}, "|x\ny"},
      {"shift right selects the cluster", 0, 0, 8, "|e\u0301x", {{ecSelRight}}, "[e\u0301]|x"},
      {"shift left selects the cluster", 0, 0, 8, "xe\u0301|", {{ecSelLeft}}, "x[|e\u0301]"},
      {"overwrite replaces the cluster", 0, 0, 8, "|e\u0301x", Over({ecChar, U'a'}), "a|x"},
      {"overwriting with an accent adds it", 0, 0, 8, "e|x", Over({ecChar, U'\u0301'}), "e\u0301|x"},
      {"input method over clusters", 0, 0, 8, "|e\u0301xy", Over({ecImeStr, 0, "\u65E5\u672C"}), "\u65E5\u672C|y"},
      {"down into a wide character goes past it", 0, 0, 8, "abc|d\n\u65E5\u672Cx", {{ecDown}}, "abcd\n\u65E5\u672C|x"},
      {"up into a wide character goes past it", 0, 0, 8, "\u65E5\u672C\nab|cd", {{ecUp}}, "\u65E5|\u672C\nabcd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunCase(e, base, c), c.after) << c.name;
    // Undo gives the text back whole.
    if (e->CanUndo() && std::string(c.before).find('\n') == std::string::npos) {
      while (e->CanUndo()) e->Undo();
      String plain = c.before;
      plain.erase(std::remove_if(plain.begin(), plain.end(), [](char ch) { return ch == '|' || ch == '[' || ch == ']'; }),
                  plain.end());
      EXPECT_EQ(e->Lines()->Text(), plain) << c.name;
    }
  }
  // A position inside a cluster is never taken: the caret and a selection's ends go to its start.
  Load(e, "xe\u0301\u0302y");
  e->SetCaretPosInternal(BufferCoord(4, 1));
  EXPECT_EQ(e->CaretPos(), BufferCoord(2, 1));
  e->SetSelBegin(BufferCoord(3, 1));
  e->SetSelEnd(BufferCoord(5, 1));
  EXPECT_EQ(e->SelBegin(), BufferCoord(2, 1));
  EXPECT_EQ(e->GetSelText(), "e\u0301\u0302");
  // Where word-left landed is a cluster start of that text only: once an accent joins the letter
  // before it, the caret and a selection's end put there go to the cluster's start.
  Load(e, "ab cd|");
  e->ProcessCommand(ecWordLeft, 0, nullptr);
  ASSERT_EQ(e->CaretPos(), BufferCoord(4, 1));
  e->Lines()->Put(0, "ab \u0301cd");
  e->SetCaretPosInternal(BufferCoord(4, 1));
  EXPECT_EQ(e->CaretPos(), BufferCoord(3, 1));
  e->SetSelBegin(BufferCoord(4, 1));
  EXPECT_EQ(e->SelBegin(), BufferCoord(3, 1));
  // Word-left from inside a cluster (on the selector that makes a heart an emoji of two cells, the
  // heart alone one) steps as from the cluster's start and keeps no column of its own for where it
  // lands: the line's column there is the walk's.
  e->Lines()->Put(0, "ab \u2764\uFE0Fcd");
  const TBufferCoord found = e->PrevWordStartFrom(BufferCoord(5, 1));
  EXPECT_EQ(found, BufferCoord(1, 1));
  EXPECT_EQ(e->Lines()->CharToColumn(0, found.Char), 1);
  EXPECT_EQ(e->Lines()->CharOffset(0, found.Char), 0u);
}

// Tab stops, the word a smart tab or Shift+Tab goes to and a page left or right are columns, also
// over characters of no cells (Thai vowel and tone marks) and of two (ideographs).
TEST(SxEditEditing, TabsAndPagesCountColumns) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  const TSxEditorOptions base = e->Options();
  const String water = "\u0E19\u0E49\u0E33";  // three characters, two cells
  const String above = water + water + " abc def";
  const String ideographs = Ucs4ToUtf8(std::u32string(100, U'\u65E5'));
  struct TextCase {
    const char* name;
    TSxEditorOptions set, clear;
    String before;
    std::vector<Step> steps;
    String after;
  } cases[] = {
      {"tab as blanks to the stop", 0, eoSmartTabs, water + "|", {{ecTab}}, water + "      |"},
      {"smart tab to the word above", 0, 0, above + "\n|", {{ecTab}}, above + "\n     |"},
      {"shift tab to the stop", 0, eoSmartTabs, water + "      |x", {{ecShiftTab}}, water + "|x"},
      {"shift tab to the word above", 0, 0, above + "\n         |x", {{ecShiftTab}}, above + "\n     |x"},
      {"tab in a line of blanks, trimmed", eoTrimTrailingSpaces, eoTabsToSpaces | eoSmartTabs, "\t|\t", {{ecTab}},
       "~~~~~~~~~~~~~~~~|"},
      {"page right", 0, 0, "|" + ideographs, {{ecPageRight}}, ideographs.substr(0, 30 * 3) + "|" + ideographs.substr(30 * 3)},
      {"page left", 0, 0, ideographs.substr(0, 40 * 3) + "|" + ideographs.substr(40 * 3), {{ecPageLeft}},
       ideographs.substr(0, 10 * 3) + "|" + ideographs.substr(10 * 3)},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(RunCase(e, base, {c.name, c.set, c.clear, 8, c.before.c_str(), c.steps, c.after.c_str()}), c.after) << c.name;
}

// Words of far-east text: a double click selects the run of one kind of characters under it
// (ideographs, hiragana, katakana, full-width letters, Hangul); word moves and word deletion
// stop where the kind changes; an accent belongs to the word of its letter.
TEST(SxEditEditing, WordsOfFarEastText) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  struct Click {
    const char* line;
    int at;  // the character double-clicked
    const char* selected;
  } clicks[] = {
      {"SELECT '\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8' FROM t", 9, "\u65E5\u672C\u8A9E"},
      {"SELECT '\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8' FROM t", 11, "\u65E5\u672C\u8A9E"},
      {"SELECT '\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8' FROM t", 12, "\u306E"},
      {"SELECT '\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8' FROM t", 13, "\u30C6\u30AD\u30B9\u30C8"},
      {"SELECT '\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8' FROM t", 16, "\u30C6\u30AD\u30B9\u30C8"},
      {"\u30C7\u30FC\u30BF\u3092\u8AAD\u3080", 2, "\u30C7\u30FC\u30BF"},  // the long mark is katakana
      {"x \uFF21\uFF22\uFF23\u3002\uFF44", 4, "\uFF21\uFF22\uFF23"},          // full width, 。 breaks
      {"\uD55C\uAE00 \uD14C\uC2A4\uD2B8", 1, "\uD55C\uAE00"},
      {"\uFF83\uFF77\uFF7D\uFF84abc", 2, "\uFF83\uFF77\uFF7D\uFF84"},              // half-width katakana
      {"select cafe\u0301 from", 11, "cafe\u0301"},                                // the accent goes with its e
      {"select cafe\u0301 from", 12, "cafe\u0301"},
      {"a \u00e9t\u00e9 b", 3, "\u00e9t\u00e9"},
      {"x = \U0001F600\U0001F600", 5, ""},                                        // a symbol is no word
  };
  for (const Click& c : clicks) {
    Load(e, String(c.line));
    e->SelectWordAt(BufferCoord(c.at, 1));
    EXPECT_EQ(e->GetSelText(), c.selected) << c.line << " at " << c.at;
  }
  const CommandCase moves[] = {
      {"word right stops where the kind changes", 0, 0, 8, "'|\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8'",
       {{ecWordRight}}, "'\u65E5\u672C\u8A9E|\u306E\u30C6\u30AD\u30B9\u30C8'"},
      {"word right again", 0, 0, 8, "'\u65E5\u672C\u8A9E|\u306E\u30C6\u30AD\u30B9\u30C8'", {{ecWordRight}},
       "'\u65E5\u672C\u8A9E\u306E|\u30C6\u30AD\u30B9\u30C8'"},
      {"word left", 0, 0, 8, "'\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8|'", {{ecWordLeft}},
       "'\u65E5\u672C\u8A9E\u306E|\u30C6\u30AD\u30B9\u30C8'"},
      {"word left over an accent", 0, 0, 8, "x cafe\u0301|", {{ecWordLeft}}, "x |cafe\u0301"},
      {"word right over an accent", 0, 0, 8, "|cafe\u0301 x", {{ecWordRight}}, "cafe\u0301 |x"},
      {"delete word", 0, 0, 8, "|\u65E5\u672C\u306E\u30C6\u30AD", {{ecDeleteWord}}, "|\u306E\u30C6\u30AD"},
      {"delete last word", 0, 0, 8, "\u65E5\u672C\u306E|", {{ecDeleteLastWord}}, "\u65E5\u672C|"},
  };
  for (const auto& c : moves) EXPECT_EQ(RunCase(e, e->Options(), c), c.after) << c.name;
}

// Ctrl+Left and Ctrl+Right on random lines of every script's clusters, emoji sequences, joiners,
// marks alone, tabs and characters whose codes end alike but whose word kinds differ (a letter,
// an ideograph, katakana, a full-width symbol, a mathematical symbol), with and without a
// highlighter's word characters: each key pressed across the whole line and from random places
// lands where a plain walk says (clusters where GraphemeStartsAt starts them, each cluster's word
// group the public WordGroup of its first character), with the caret's column a walk from the
// line's start gives.
TEST(SxEditEditing, WordMovesMatchAPlainWalkOnEveryScript) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  TSxSQLSx sql(nullptr);
  std::vector<std::string> pieces;
  for (const scriptlines::TScript& script : scriptlines::kScripts)
    for (std::size_t p = 0; p < std::string_view(script.Words).size();) {
      const std::size_t end = GraphemeEnd(script.Words, p);
      pieces.emplace_back(script.Words + p, end - p);
      p = end;
    }
  for (const char* extra : {"\u00E5", "\u65E5", "\u30E5", "\uFFE5", "\u22E5", "\u0301", "\u200D", "\uFE0F", "\t",
                            "\U0001F1E9\U0001F1EA\U0001F1EB", "\U0001F468\u200D", "\u0915\u094D", "_", "(", "'"})
    pieces.emplace_back(extra);
  std::mt19937 rng(20261218);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 24; ++round) {
    e->SetHighlighter(round % 2 ? &sql : nullptr);
    e->SetTabWidth(round % 3 ? 4 : 1);
    std::string line;
    for (std::size_t n = 2 + pick(40); n > 0; --n) line += pieces[pick(pieces.size())];
    e->Lines()->Clear();
    e->Lines()->Add("x");
    e->Lines()->Add(line);
    e->Lines()->Add("y z");
    e->ClearUndo();
    const std::u32string chars = Utf8ToUcs4(line);
    const int n = static_cast<int>(chars.size());
    // The byte of each 1-based character, whether a cluster starts there, and the group of the
    // cluster it starts.
    std::vector<std::size_t> byte{0};
    for (char32_t c : chars) byte.push_back(byte.back() + Ucs4ToUtf8(std::u32string(1, c)).size());
    auto starts = [&](int c) { return c > n || GraphemeStartsAt(line, byte[static_cast<std::size_t>(c - 1)]); };
    auto group = [&](int c) { return e->WordGroup(chars[static_cast<std::size_t>(c - 1)]); };
    auto column = [&](int c) {
      return ExpandedColumnAfter(std::string_view(line).substr(0, byte[static_cast<std::size_t>(c - 1)]), 0,
                                 e->TabWidth()) + 1;
    };
    // Left: back over the clusters of no word before it, then over those of the word's group (the
    // first the cluster that holds the character before it).
    auto left = [&](int c) {
      auto clusterOf = [&](int k) {
        while (k > 1 && !starts(k)) --k;
        return k;
      };
      int k = std::min(c, n + 1) - 1, g = 0;
      while (k >= 1 && (g = group(clusterOf(k))) == 0) k = clusterOf(k) - 1;
      if (k < 1) return BufferCoord(2, 1);
      while (k >= 1 && group(clusterOf(k)) == g) k = clusterOf(k) - 1;
      return BufferCoord(k + 1, 2);
    };
    // Right: from the character itself, over what follows it in its cluster, past the rest of its
    // word, then past what is no word; on the line's last character to the next line's first word.
    auto right = [&](int c) {
      if (c >= n) return BufferCoord(1, 3);
      auto next = [&](int k) {
        do ++k;
        while (k <= n && !starts(k));
        return k;
      };
      const int g0 = group(c);
      int k = c;
      if (g0 != 0)
        while (k <= n && group(k) == g0) k = next(k);
      while (k <= n && group(k) == 0) k = next(k);
      return BufferCoord(std::min(k, n + 1), 2);
    };
    auto where = [&](const char* key, int from) {
      return std::string(key) + " from " + std::to_string(from) + " of " + line + " (round " + std::to_string(round) + ")";
    };
    // Across the line by keys: the caret's place known where the last key put it.
    TBufferCoord at{n + 1, 2};
    e->ProcessCommand(ecGotoXY, 0, &at);
    while (e->CaretPos().Line == 2) {
      const int from = e->CaretPos().Char;
      const TBufferCoord want = left(from);
      e->ProcessCommand(ecWordLeft, 0, nullptr);
      ASSERT_EQ(e->CaretPos(), want) << where("Ctrl+Left", from);
      if (want.Line == 2) {
        ASSERT_EQ(e->Lines()->CharToColumn(1, want.Char), column(want.Char)) << where("Ctrl+Left", from);
      }
    }
    at = {1, 2};
    e->ProcessCommand(ecGotoXY, 0, &at);
    while (e->CaretPos().Line == 2) {
      const int from = e->CaretPos().Char;
      const TBufferCoord want = right(from);
      e->ProcessCommand(ecWordRight, 0, nullptr);
      ASSERT_EQ(e->CaretPos(), want) << where("Ctrl+Right", from);
    }
    // From random places, inside clusters too, as the walks start from any position given.
    for (int t = 0; t < 30; ++t) {
      const int from = 1 + static_cast<int>(pick(static_cast<std::size_t>(n + 1)));
      ASSERT_EQ(e->PrevWordStartFrom(BufferCoord(from, 2)), left(from)) << where("word left", from);
      ASSERT_EQ(e->NextWordStartFrom(BufferCoord(from, 2)), right(from)) << where("word right", from);
      at = {from, 2};
      e->ProcessCommand(ecGotoXY, 0, &at);
      const int placed = e->CaretPos().Char;
      e->ProcessCommand(ecWordLeft, 0, nullptr);
      ASSERT_EQ(e->CaretPos(), left(placed)) << where("Ctrl+Left", placed);
      if (e->CaretPos().Line == 2) {
        ASSERT_EQ(e->Lines()->CharToColumn(1, e->CaretPos().Char), column(e->CaretPos().Char)) << where("Ctrl+Left", placed);
      }
    }
  }
  e->SetHighlighter(nullptr);
}

TEST(SxEditEditing, SelectionTextAndInsertion) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  Load(e, "abcd\nefgh\nijkl");
  e->SetSelBegin(BufferCoord(3, 1));
  e->SetSelEnd(BufferCoord(2, 3));
  EXPECT_EQ(e->GetSelText(), "cd\r\nefgh\r\ni");
  e->SetSelectionMode(smLine);
  e->SetSelBegin(BufferCoord(1, 2));
  e->SetSelEnd(BufferCoord(1, 3));
  EXPECT_EQ(e->GetSelText(), "efgh\r\nijkl");
  e->SetSelBegin(BufferCoord(1, 1));
  e->SetSelEnd(BufferCoord(1, 2));
  EXPECT_EQ(e->GetSelText(), "abcd\r\nefgh\r\n");
  // Column mode over lines of different lengths, trimmed or padded.
  e->SetSelectionMode(smColumn);
  Load(e, "abcdef\nab");
  e->SetSelectionMode(smColumn);
  e->SetSelBegin(BufferCoord(2, 1));
  e->SetSelEnd(BufferCoord(4, 2));
  EXPECT_EQ(e->GetSelText(), "bc\r\nb ");
  e->SetOptions(e->Options() | eoTrimTrailingSpaces);
  EXPECT_EQ(e->GetSelText(), "bc\r\nb");
  e->SetOptions(e->Options() & ~eoTrimTrailingSpaces);
  // Column over a tab: display columns 2 to 10 of "a\tbc" hold the tab and "b".
  Load(e, "a\tbc\n123456789012");
  e->SetSelectionMode(smColumn);
  e->SetSelBegin(BufferCoord(2, 1));
  e->SetSelEnd(e->DisplayToBufferPos(DisplayCoord(11, 2)));
  EXPECT_EQ(e->GetSelText(), "\tbc\r\n234567890");
  // Insertion in the three modes.
  e->SetSelectionMode(smNormal);
  Load(e, "a|bc");
  e->SetSelText("x\r\ny");
  EXPECT_EQ(Dump(e), "ax\ny|bc");
  Load(e, "ab|cd\nef");
  e->SetSelectionMode(smColumn);
  e->SetSelText("1\n2");
  EXPECT_EQ(Dump(e), "ab1cd\nef2|");
  e->SetSelectionMode(smLine);
  Load(e, "1\n|2\n3\n4");
  e->SetSelectionMode(smLine);
  e->SetSelText("A\r\nB\r\n");
  EXPECT_EQ(e->Lines()->Text(), "1\r\nA\r\nB\r\n2\r\n3\r\n4");
  // Deleting selections.
  e->SetSelectionMode(smNormal);
  Load(e, "1\n2[2\n3\n4]4\n5");
  e->SetSelText(String());
  EXPECT_EQ(Dump(e), "1\n2|4\n5");
  Load(e, "1\n2\n3");
  e->SetSelectionMode(smLine);
  e->SetSelBegin(BufferCoord(1, 2));
  e->SetSelEnd(BufferCoord(1, 3));
  e->SetSelText(String());
  EXPECT_EQ(e->Lines()->Text(), "1\r\n");
  // No selection at all with eoNoSelection.
  e->SetSelectionMode(smNormal);
  e->SetOptions(e->Options() | eoNoSelection);
  Load(e, "abc");
  e->SetSelEnd(BufferCoord(3, 1));
  EXPECT_FALSE(e->HasSelection());
}

TEST(SxEditEditing, UndoStepsAndModified) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  Load(e, "|");
  for (char32_t c : U"abc") e->ProcessCommand(ecChar, c, nullptr);
  e->Undo();
  EXPECT_EQ(Dump(e), "|");
  EXPECT_FALSE(e->Modified());
  for (char32_t c : U"ab") e->ProcessCommand(ecChar, c, nullptr);
  e->ProcessCommand(ecLeft, 0, nullptr);
  e->ProcessCommand(ecChar, 'c', nullptr);
  e->Undo();
  EXPECT_EQ(Dump(e), "a|b");
  e->Undo();
  EXPECT_EQ(Dump(e), "|");
  e->Redo();
  EXPECT_EQ(Dump(e), "ab|");
  EXPECT_TRUE(e->CanRedo());
  e->ProcessCommand(ecLeft, 0, nullptr);  // a caret move keeps redo
  EXPECT_TRUE(e->CanRedo());
  e->ProcessCommand(ecChar, 'z', nullptr);  // typing drops it
  EXPECT_FALSE(e->CanRedo());
  // Backspace at column 1 joins; undo splits and puts the caret back.
  Load(e, "a\nb\n|c");
  e->ProcessCommand(ecDeleteLastChar, 0, nullptr);
  e->Undo();
  EXPECT_EQ(Dump(e), "a\nb\n|c");
  // Nothing to delete: nothing recorded, not modified.
  Load(e, "|ab");
  e->ProcessCommand(ecDeleteLastChar, 0, nullptr);
  EXPECT_FALSE(e->Modified());
  EXPECT_FALSE(e->CanUndo());
  // Typing with fill is one step.
  Load(e, "ab~~~|");
  e->ProcessCommand(ecChar, 'x', nullptr);
  e->Undo();
  EXPECT_EQ(e->Lines()->Text(), "ab");
  // Case change restores text, caret and the empty selection.
  Load(e, "sel|ect");
  e->ProcessCommand(ecUpperCase, 0, nullptr);
  e->Undo();
  EXPECT_EQ(Dump(e), "sel|ect");
  // A block indent undoes in one step.
  Load(e, "a\n[b\nc\nd\n]e");
  e->ProcessCommand(ecBlockIndent, 0, nullptr);
  EXPECT_EQ(e->Lines()->Text(), "a\r\n        b\r\n        c\r\n        d\r\ne");
  e->Undo();
  EXPECT_EQ(e->Lines()->Text(), "a\r\nb\r\nc\r\nd\r\ne");
  // Unindent: a tab, three blanks, nothing; ten blanks lose eight.
  Load(e, "[\tx\n   y\nz\n          w]");
  e->ProcessCommand(ecBlockUnindent, 0, nullptr);
  EXPECT_EQ(e->Lines()->Text(), "x\r\ny\r\nz\r\n  w");
  e->Undo();
  EXPECT_EQ(e->Lines()->Text(), "\tx\r\n   y\r\nz\r\n          w");
  // Read-only: no undo.
  e->SetReadOnly(true);
  EXPECT_FALSE(e->CanUndo());
  e->Undo();
  EXPECT_EQ(e->Lines()->Text(), "\tx\r\n   y\r\nz\r\n          w");
  e->SetReadOnly(false);
  // Save point: undo back to it reads unmodified, redo away from it modified again.
  Load(e, "|");
  e->ProcessCommand(ecChar, 'a', nullptr);
  e->SetModified(false);
  e->ProcessCommand(ecChar, 'b', nullptr);
  e->Undo();
  EXPECT_FALSE(e->Modified());
  e->Redo();
  EXPECT_TRUE(e->Modified());
  e->Undo();
  EXPECT_FALSE(e->Modified());
}

TEST(SxEditEditing, PasteIsOneStep) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  Clipboard()->SetAsText("XY\r\nZ");
  Load(e, "a[bc]|d");
  e->PasteFromClipboard();
  EXPECT_EQ(Dump(e), "aXY\nZ|d");
  e->Undo();
  EXPECT_EQ(e->Lines()->Text(), "abcd");
  EXPECT_EQ(e->GetSelText(), "bc");
  e->Redo();
  EXPECT_EQ(e->Lines()->Text(), "aXY\r\nZd");
  EXPECT_FALSE(e->CanRedo());
  // Only the paste: the keystroke before it is a step of its own, whatever the paste recorded
  // (here blanks to reach the caret past the line's end).
  for (const char* start : {"ab|", "ab   |"}) {
    Load(e, start);
    e->ClearUndo();
    const String loaded = e->Lines()->Text();
    e->ProcessCommand(ecChar, U'q', nullptr);
    const String typed = e->Lines()->Text();
    e->ProcessCommand(ecRight, 0, nullptr);
    e->PasteFromClipboard();
    e->Undo();
    EXPECT_EQ(e->Lines()->Text(), typed) << start;
    e->Redo();
    e->Undo();
    e->Undo();
    EXPECT_EQ(e->Lines()->Text(), loaded) << start;
    e->Redo();
    EXPECT_EQ(e->Lines()->Text(), typed) << start;
  }
}

// Any sequence of commands, in normal and column mode, with and without trimming: each step
// undone at once gives the text before it and redone the text after it; undone entirely, the
// sequence gives the starting text and caret; redone entirely, the end state again.
TEST(SxEditEditing, UndoAllRedoAllProperty) {
  TEditorSession s;
  TEditorForm f(30, 8);
  TSxMemo* e = f.Edit;
  const TSxEditorCommand commands[] = {ecChar,           ecChar,
                                       ecChar,           ecChar,
                                       ecLineBreak,      ecInsertLine,
                                       ecDeleteLastChar, ecDeleteChar,
                                       ecDeleteWord,     ecDeleteLastWord,
                                       ecDeleteEOL,      ecDeleteBOL,
                                       ecDeleteLine,     ecTab,
                                       ecShiftTab,       ecLeft,
                                       ecRight,          ecUp,
                                       ecDown,           ecLineStart,
                                       ecLineEnd,        ecSelLeft,
                                       ecSelRight,       ecSelUp,
                                       ecSelDown,        ecSelWordRight,
                                       ecBlockIndent,    ecBlockUnindent,
                                       ecUpperCase,      ecToggleCaseBlock,
                                       ecLowerCaseBlock, ecTitleCase,
                                       ecPaste,          ecCut,
                                       ecNormalSelect,   ecLineSelect,
                                       ecToggleMode,     ecEditorBottom,
                                       ecSelWord,        ecColumnSelect};
  const char32_t chars[] = {U'a', U'B', U' ', U'(', U')', U'ä', U'日', U'x'};
  std::mt19937 rng(20261210);
  // Runs the steps from the fixed start; an empty answer when the round trip holds.
  auto roundTrip = [&](int round, const std::vector<Step>& steps) -> String {
    const TSxEditorOptions opts[] = {SX_DEFAULT_OPTIONS | eoTabIndent, SX_DEFAULT_OPTIONS & ~eoTabsToSpaces,
                                     SX_DEFAULT_OPTIONS & ~(eoAutoIndent | eoSmartTabs | eoGroupUndo),
                                     eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint |
                                         eoTrimTrailingSpaces};
    e->SetOptions(opts[round % 4]);
    e->SetSelectionMode(smNormal);
    e->SetInsertMode(true);
    Load(e, "select a,\n  b from t\n\tc\n|");
    Clipboard()->SetAsText(round % 2 ? "p\r\nq" : "r");
    const String startText = e->Lines()->Text();
    // Caret moves are not recorded: undo returns the caret to where it stood before the first
    // change, redo to where the last change left it.
    TBufferCoord startCaret{0, 0}, endCaret{0, 0};
    for (const Step& st : steps) {
      // Undo gives back the caret where it stood, with the selection.
      const TBufferCoord before = e->CaretPos();
      const int records = e->UndoList()->ItemCount();
      const String textBefore = e->Lines()->Text();
      e->ProcessCommand(st.cmd, st.ch, nullptr);
      const bool changed = e->UndoList()->ItemCount() != records && e->UndoList()->LastChangeReason() != crGroupBreak;
      if (changed && !(e->Options() & eoGroupUndo)) {
        // The step alone, undone and redone (grouped undo takes like steps together).
        const String textAfter = e->Lines()->Text();
        const TBufferCoord caretAfter = e->CaretPos();
        e->Undo();
        if (e->Lines()->Text() != textBefore) return "step undo text: " + e->Lines()->Text();
        e->Redo();
        if (e->Lines()->Text() != textAfter) return "step redo text: " + e->Lines()->Text() + " wanted " + textAfter;
        const bool caseChange = st.cmd >= ecUpperCase && st.cmd <= ecToggleCaseBlock;
        if (!caseChange && !(e->CaretPos() == caretAfter))
          return "step redo caret " + std::to_string(e->CaretPos().Char) + "," + std::to_string(e->CaretPos().Line) +
                 " wanted " + std::to_string(caretAfter.Char) + "," + std::to_string(caretAfter.Line);
      }
      if (changed && startCaret.Line == 0) startCaret = before;
      if (changed) endCaret = e->CaretPos();
    }
    const String endText = e->Lines()->Text();
    while (e->CanUndo()) e->Undo();
    if (e->Lines()->Text() != startText) return "undo text: " + e->Lines()->Text();
    if (startCaret.Line && !(e->CaretPos() == startCaret))
      return "undo caret " + std::to_string(e->CaretPos().Char) + "," + std::to_string(e->CaretPos().Line);
    while (e->CanRedo()) e->Redo();
    if (e->Lines()->Text() != endText) return "redo text: " + e->Lines()->Text() + " wanted " + endText;
    // A replayed case change returns the caret to where it stood when it was undone, so the
    // caret is compared only without one.
    const bool caseChange = std::any_of(steps.begin(), steps.end(), [](const Step& st) {
      return st.cmd >= ecUpperCase && st.cmd <= ecToggleCaseBlock;
    });
    if (endCaret.Line && !caseChange && !(e->CaretPos() == endCaret))
      return "redo caret " + std::to_string(e->CaretPos().Char) + "," + std::to_string(e->CaretPos().Line) +
             " wanted " + std::to_string(endCaret.Char) + "," + std::to_string(endCaret.Line);
    return String();
  };
  for (int round = 0; round < 4000; ++round) {
    std::vector<Step> steps;
    for (int i = 0; i < 25; ++i)
      steps.push_back({commands[rng() % std::size(commands)], chars[rng() % std::size(chars)]});
    if (roundTrip(round, steps).empty()) continue;
    // Shrink to the shortest failing prefix, then drop steps that do not matter.
    std::size_t n = 1;
    while (roundTrip(round, std::vector<Step>(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(n))).empty())
      ++n;
    steps.resize(n);
    for (std::size_t i = 0; i + 1 < steps.size();) {
      std::vector<Step> fewer = steps;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      if (!roundTrip(round, fewer).empty())
        steps = fewer;
      else
        ++i;
    }
    String trace;
    for (const Step& st : steps)
      trace += EditorCommandToText(st.cmd) + (st.cmd == ecChar ? "(" + Utf8Encode(st.ch) + ")" : "") + " ";
    FAIL() << "round " << round << ": " << trace << "-> " << roundTrip(round, steps);
  }
  (void)s;
}

// The main window's options trim trailing blanks: a line break after indentation, and a
// deletion joined in front of inserted text, keep that indentation through undo and redo.
TEST(SxEditEditing, TrimmedEditsUndoExactly) {
  TEditorSession s;
  TEditorForm f(40, 5);
  TSxMemo* e = f.Edit;
  e->SetOptions(eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces);
  Load(e, "\t|(x");
  e->ProcessCommand(ecLineBreak, 0, nullptr);
  EXPECT_EQ(e->Lines()->Text(), "\r\n\t(x");
  e->Undo();
  EXPECT_EQ(e->Lines()->Text(), "\t(x");
  e->Redo();
  EXPECT_EQ(e->Lines()->Text(), "\r\n\t(x");
  Load(e, "\t[c]|");
  e->ProcessCommand(ecTitleCase, 0, nullptr);
  EXPECT_EQ(e->Lines()->Text(), "\tC");
  e->Undo();
  EXPECT_EQ(e->Lines()->Text(), "\tc");
}

// Enter inside a line's text breaks it where it stands; undo joins the lines back exactly
// (the indent taken away, blanks that trimming moved put back before the rest) and redo
// breaks it again: with and without trimming and auto-indent, tabs, multi-byte text, a line
// long enough to keep an index.
TEST(SxEditEditing, LineBreakInsideALineUndoesExactly) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  const String longTail(3000, 'x');
  const String longState = "\t\u00e4 a  |b " + longTail + "\nnext";
  struct Case {
    const char* name;
    TSxEditorOptions opts;
    String before, after;
  } cases[] = {
      {"indent kept", eoAutoIndent, "    a|bc", "    a\n    |bc"},
      {"no indent", 0, "    a|bc", "    a\n|bc"},
      {"trimmed blanks move", eoAutoIndent | eoTrimTrailingSpaces, "  a \t |bc", "  a\n  |bc"},
      {"blanks kept", eoAutoIndent, "  a \t |bc", "  a \t \n  |bc"},
      {"tab indent", eoAutoIndent, "\t\u00e4\u65e5|\u00f6 x\ny", "\t\u00e4\u65e5\n\t|\u00f6 x\ny"},
      {"long line", eoAutoIndent | eoTrimTrailingSpaces, longState, "\t\u00e4 a\n\t|b " + longTail + "\nnext"},
      {"long first part", eoTrimTrailingSpaces, longTail + " |yz", longTail + "\n|yz"},
      {"line start", eoAutoIndent | eoTrimTrailingSpaces, "|  ab \t", "\n|  ab \t"},
      {"blanks at the end", eoAutoIndent | eoTrimTrailingSpaces, "  a |b  ", "  a\n  |b  "},
      {"long second part", eoAutoIndent | eoTrimTrailingSpaces, "x\n  yz |" + longTail + "\t",
       "x\n  yz\n  |" + longTail + "\t"},
  };
  for (const Case& c : cases) {
    e->SetOptions(c.opts);
    Load(e, c.before.c_str());
    const String before = Dump(e);
    e->ProcessCommand(ecLineBreak, 0, nullptr);
    EXPECT_EQ(Dump(e), c.after) << c.name;
    e->Undo();
    EXPECT_EQ(Dump(e), before) << c.name << " (undo)";
    e->Redo();
    EXPECT_EQ(Dump(e), c.after) << c.name << " (redo)";
    e->Undo();
    EXPECT_EQ(Dump(e), before) << c.name << " (undo again)";
    // Among other edits (a break that leaves the caret, typing, another break), undone and
    // redone step by step.
    const TSxEditorCommand steps[] = {ecLineBreak, ecInsertLine, ecChar, ecLineBreak};
    std::vector<String> states{before};
    for (const TSxEditorCommand cmd : steps) {
      e->ProcessCommand(cmd, U'q', nullptr);
      states.push_back(Dump(e));
    }
    for (std::size_t i = states.size() - 1; i > 0; --i) {
      e->Undo();
      EXPECT_EQ(Dump(e), states[i - 1]) << c.name << " (step " << i << " undone)";
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
      e->Redo();
      EXPECT_EQ(Dump(e), states[i]) << c.name << " (step " << i << " redone)";
    }
  }
}

namespace {

// A change and its undo and redo, each compared with the state it must give back exactly.
struct ReplayState {
  String text;
  TBufferCoord caret, selBegin, selEnd;
  bool operator==(const ReplayState&) const = default;
};
ReplayState Snapshot(TCustomSxEdit* e) {
  // Without a selection only the caret counts.
  if (!e->HasSelection()) return {e->Lines()->Text(), e->CaretPos(), {0, 0}, {0, 0}};
  return {e->Lines()->Text(), e->CaretPos(), e->SelBegin(), e->SelEnd()};
}
std::string Show(const ReplayState& s) {
  auto at = [](TBufferCoord p) { return "(" + std::to_string(p.Char) + "," + std::to_string(p.Line) + ")"; };
  String t = s.text;
  for (std::size_t i = 0; (i = t.find('\t', i)) != String::npos;) t.replace(i, 1, "\\t");
  return "\"" + t + "\" caret " + at(s.caret) + " sel " + at(s.selBegin) + "-" + at(s.selEnd);
}

// Runs the commands from the given state, then checks that undoing each step gives back the
// state before it, and that redoing them all gives the final state again.
std::string CheckReplay(TSxMemo* e, const std::vector<const char*>& lines, TSxSelectionMode mode, TBufferCoord a,
                        TBufferCoord b, const std::vector<Step>& steps) {
  e->Lines()->Clear();
  e->ClearUndo();
  for (const char* l : lines) e->Lines()->Add(l);
  e->SetSelectionMode(mode);
  e->SetCaretPosInternal(b);
  e->SetSelBegin(a);
  e->SetSelEnd(b);
  std::vector<ReplayState> states{Snapshot(e)};
  for (const Step& st : steps) {
    e->ProcessCommand(st.cmd, st.ch, nullptr);
    states.push_back(Snapshot(e));
  }
  for (std::size_t i = steps.size(); i > 0; --i) {
    e->Undo();
    if (!(Snapshot(e) == states[i - 1]))
      return "undo " + std::to_string(i) + ": " + Show(Snapshot(e)) + " wanted " + Show(states[i - 1]);
  }
  for (std::size_t i = 1; i <= steps.size(); ++i) {
    e->Redo();
    const ReplayState now = Snapshot(e);
    // After redo the selection is the collapsed caret, as after the command itself.
    if (now.text != states[i].text || !(now.caret == states[i].caret))
      return "redo " + std::to_string(i) + ": " + Show(now) + " wanted " + Show(states[i]);
  }
  e->Undo();
  if (!(Snapshot(e) == states[steps.size() - 1]))
    return "undo after redo: " + Show(Snapshot(e)) + " wanted " + Show(states[steps.size() - 1]);
  return std::string();
}

}  // namespace

// Column-mode changes and their undo and redo, with tabs, multi-byte characters, short lines
// and blocks selected in either direction: undo puts back exactly the text, the caret and the
// selection, and leaves no blanks that padded a short line.
TEST(SxEditEditing, ColumnChangesUndoExactly) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  struct Case {
    const char* name;
    std::vector<const char*> lines;
    TBufferCoord a, b;
    std::vector<Step> steps;
    bool normalClip = false;  // the clipboard holds normal text, not a column block
    const char* clip = nullptr;  // plain text on the clipboard instead
  };
  const std::vector<Step> del{{ecDeleteChar}}, bs{{ecDeleteLastChar}}, cut{{ecCut}}, typed{{ecChar, U'x'}},
      paste{{ecPaste}}, indent{{ecBlockIndent}}, unindent{{ecBlockUnindent}}, tab{{ecTab}};
  const Case cases[] = {
      {"tab before the block, delete", {"12345678abcd", "\tWXYZ"}, {9, 1}, {3, 2}, del},
      {"tab before the block, backspace", {"12345678abcd", "\tWXYZ"}, {9, 1}, {3, 2}, bs},
      {"tabs on two lines, cut", {"\tx = 1;", "y\t= 2;", "zz = 3;"}, {2, 1}, {6, 3}, cut},
      {"multi-byte characters", {"äöü日本語xyz", "abcdefghij", "ab"}, {2, 1}, {5, 3}, del},
      {"short line inside the block", {"abcdef", "g", "hijklm"}, {2, 1}, {5, 3}, del},
      {"line ending inside the block", {"abcdef", "ghi", "jklmno"}, {2, 1}, {6, 3}, cut},
      {"blanks and a tab left at line ends", {"ab\tcd", "ab  cd", "abcdefghijk"}, {3, 1}, {11, 3}, del},
      {"typing over the block", {"12345678abcd", "\tWXYZ", "日本語日本語日本語x"}, {9, 1}, {3, 3}, typed},
      {"typing over a multi-byte block", {"äöüabc", "日本xyz"}, {2, 1}, {4, 2}, typed},
      {"paste over the block", {"12345678abcd", "\tWXYZ", "a"}, {9, 1}, {3, 2}, paste},
      {"paste past short lines and the end", {"abc", "", "\td"}, {3, 2}, {3, 2}, paste},
      {"paste of normal text over the block", {"12345678abcd", "\tWXYZ", "a"}, {9, 1}, {3, 2}, paste, true, nullptr},
      {"block indent after a tab", {"a\tbc", "abcdefghijk", "日本語日本語"}, {3, 1}, {4, 3}, indent},
      {"block unindent after tabs", {"x\t\tc", "\t\tyy", "z\t  w"}, {2, 1}, {3, 3}, unindent},
      {"tab on a block of no width", {"abcdef", "\tx", "ghijkl"}, {3, 1}, {3, 3}, tab},
      {"tab on a block past a short line's end", {"abcdef", "gh", "ijklmn"}, {3, 1}, {6, 2}, tab},
      {"block past the ends of its lines", {"ab", "c", "defg"}, {5, 1}, {8, 2}, del},
      {"paste ending in an empty row, adding a line", {"abc", "de"}, {2, 2}, {2, 2}, paste, false, "xy\r\n"},
      {"delete, then typing; undo all and redo all", {"\tab\tcd", "日本\tx", "q"}, {3, 1}, {4, 3},
       {{ecDeleteChar}, {ecChar, U'z'}}},
  };
  const TSxEditorOptions tool = eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint |
                                eoTrimTrailingSpaces;
  for (const TSxEditorOptions opts : {tool, SX_DEFAULT_OPTIONS}) {
    e->SetOptions(opts);
    for (const Case& c : cases) {
      // Every block also selected the other way round.
      for (const bool backwards : {false, true}) {
        // A column block of two rows, one with a tab and one multi-byte, is on the clipboard.
        e->Lines()->Clear();
        e->Lines()->Add("P\tQ");
        e->Lines()->Add("日R");
        e->SetSelectionMode(c.normalClip ? smNormal : smColumn);
        e->SetSelBegin(BufferCoord(1, 1));
        e->SetSelEnd(BufferCoord(3, 2));
        e->CopyToClipboard();
        if (c.clip) Clipboard()->SetAsText(c.clip);
        const std::string fault =
            backwards ? CheckReplay(e, c.lines, smColumn, c.b, c.a, c.steps) : CheckReplay(e, c.lines, smColumn, c.a, c.b, c.steps);
        EXPECT_EQ(fault, "") << c.name << (backwards ? " (backwards)" : "") << (opts == tool ? " (trimming)" : "");
      }
    }
  }
  e->SetSelectionMode(smNormal);
}

// With trailing blanks trimmed, a deletion that leaves a tab or blanks at a line's end records
// them with it: undo gives them back (a tab stays a tab) and redo trims them again.
TEST(SxEditEditing, TrimmedBlanksComeBackOnUndo) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  e->SetOptions(eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces);
  struct Case {
    const char* name;
    const char* line;
    TBufferCoord a, b;
    std::vector<Step> steps;
  };
  const std::string wide(1024, 'w');
  const Case cases[] = {
      {"selected text deleted", "ab\tcd", {4, 1}, {6, 1}, {{ecDeleteChar}}},
      {"selected text deleted backwards", "ab\tcd", {6, 1}, {4, 1}, {{ecDeleteLastChar}}},
      {"selected text cut", "ab \t cd", {6, 1}, {8, 1}, {{ecCut}}},
      {"last character deleted", "ab\tc", {4, 1}, {4, 1}, {{ecDeleteChar}}},
      {"words deleted backwards", "ab\tcd ef", {9, 1}, {9, 1}, {{ecDeleteLastWord}, {ecDeleteLastWord}}},
      {"last character backspaced", "ab\t\tc", {6, 1}, {6, 1}, {{ecDeleteLastChar}}},
      {"multi-byte text after blanks", "日本  \t語", {6, 1}, {6, 1}, {{ecDeleteLastChar}}},
      {"word deleted forward", "ab\t cd", {5, 1}, {5, 1}, {{ecDeleteWord}}},
      {"line end deleted", "ab\t cd", {5, 1}, {5, 1}, {{ecDeleteEOL}}},
      {"typed on a line ending in blanks", "ab \t ", {2, 1}, {2, 1}, {{ecChar, U'q'}}},
      {"typed after the blanks", "ab \t ", {6, 1}, {6, 1}, {{ecChar, U'q'}}},
      {"deleted on a line ending in blanks", "ab \t ", {1, 1}, {1, 1}, {{ecDeleteChar}}},
      {"typed over a selection", "ab \t ", {1, 1}, {2, 1}, {{ecChar, U'q'}}},
      {"a blank typed over the blanks at the end", "x FROM T  ", {9, 1}, {11, 1}, {{ecChar, U' '}}},
      {"a tab after a break that trimmed blanks", "ab  cd", {5, 1}, {5, 1}, {{ecLineBreak}, {ecTab}}},
      {"a tab inside a line of blanks", "  ", {2, 1}, {2, 1}, {{ecTab}}},
      {"typed over the end of a line with a tab", "a\tbc", {3, 1}, {5, 1}, {{ecChar, U'q'}}},
      {"pasted", "ab \t ", {2, 1}, {2, 1}, {{ecPaste}}},
      {"blanks typed at the end", "ab", {3, 1}, {3, 1}, Typed("  x  ")},
      {"blanks typed past the end", "ab ", {6, 1}, {6, 1}, Typed(" y ")},
      {"pasted over a selection", "ab \t ", {1, 1}, {2, 1}, {{ecPaste}}},
      {"blanks typed past the end of an empty line", "", {20, 1}, {20, 1}, Typed("   ")},
      {"blanks typed on a line of blanks", " ", {1, 1}, {1, 1}, Typed("  ")},
      {"blanks typed inside a line of blanks", " \t", {2, 1}, {2, 1}, Typed("  ")},
      {"blanks typed at the end of a line as wide as the widest column", wide.c_str(), {1025, 1}, {1025, 1},
       Typed("  ")},
  };
  // "x" and a line break on the clipboard: the pasted break leaves blanks at a line's end too.
  e->Lines()->Clear();
  e->Lines()->Add("x");
  e->Lines()->Add("");
  e->SetSelBegin(BufferCoord(1, 1));
  e->SetSelEnd(BufferCoord(1, 2));
  e->CopyToClipboard();
  for (const Case& c : cases) EXPECT_EQ(CheckReplay(e, {c.line, "next"}, smNormal, c.a, c.b, c.steps), "") << c.name;
  // A line ending in blanks joined to the empty line above, and the reverse.
  EXPECT_EQ(CheckReplay(e, {"", "  ab  ", "next"}, smNormal, {1, 2}, {1, 2}, {{ecDeleteLastChar}}), "");
  EXPECT_EQ(CheckReplay(e, {"ab \t", "", "next"}, smNormal, {5, 1}, {5, 1}, {{ecDeleteChar}}), "");
  e->SetInsertMode(false);
  EXPECT_EQ(CheckReplay(e, {"ab \t ", "next"}, smNormal, {2, 1}, {2, 1}, {{ecChar, U'q'}}), "") << "overwrite";
  e->SetInsertMode(true);
  // Backspace in indentation of a blank and a tab goes back to the line above's one blank,
  // taking the first character: undo puts the two back in their order.
  e->SetOptions(SX_DEFAULT_OPTIONS);
  EXPECT_EQ(CheckReplay(e, {" a", " \tb"}, smNormal, {3, 2}, {3, 2}, {{ecDeleteLastChar}}), "") << "smart tab delete";
}

// Home and End on an empty text with word wrap on (it has no wrapped row) stay at its start.
TEST(SxEditEditing, HomeAndEndOnAnEmptyWrappedText) {
  TEditorSession s;
  TEditorForm f(20, 5);
  TSxMemo* e = f.Edit;
  e->SetWordWrap(true);
  for (const TSxEditorOptions extra : {TSxEditorOptions{0}, eoEnhanceHomeKey, eoEnhanceEndKey})
    for (const TSxEditorCommand cmd : {ecLineStart, ecSelLineStart, ecLineEnd, ecSelLineEnd}) {
      e->SetOptions(SX_DEFAULT_OPTIONS | extra);
      e->Lines()->Clear();
      EXPECT_NO_THROW(e->ProcessCommand(cmd, 0, nullptr)) << EditorCommandToText(cmd) << " " << extra;
      EXPECT_EQ(e->CaretPos(), BufferCoord(1, 1)) << EditorCommandToText(cmd) << " " << extra;
      EXPECT_FALSE(e->HasSelection()) << EditorCommandToText(cmd) << " " << extra;
    }
}

// Modified reads false exactly where undo or redo comes back to the state marked unmodified,
// with grouped undo (a caret move between edits leaves a group break) and without.
TEST(SxEditEditing, ModifiedOnlyAtTheSavedState) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  struct Step {
    char action;  // a character typed, '>' Ctrl+Right, 's' marked unmodified, 'c' undo cleared, 'u' undo, 'r' redo
    const char* text;
    bool modified;
  };
  const std::vector<std::vector<Step>> scripts = {
      {{'s', "", false}, {'a', "a", true}, {'>', "a", true}, {'x', "ax", true}, {'u', "a", true},
       {'r', "ax", true}, {'u', "a", true}, {'u', "", false}, {'r', "a", true}},
      {{'a', "a", true}, {'s', "a", false}, {'>', "a", false}, {'b', "ab", true}, {'u', "a", false},
       {'u', "", true}, {'r', "a", false}, {'r', "ab", true}, {'u', "a", false}},
      {{'a', "a", true}, {'s', "a", false}, {'c', "a", false}, {'b', "ab", true}, {'u', "a", false}},
  };
  for (const TSxEditorOptions opts : {SX_DEFAULT_OPTIONS, SX_DEFAULT_OPTIONS & ~eoGroupUndo})
    for (std::size_t k = 0; k < scripts.size(); ++k) {
      e->SetOptions(opts);
      Load(e, "|");
      for (std::size_t i = 0; i < scripts[k].size(); ++i) {
        const Step& st = scripts[k][i];
        switch (st.action) {
          case '>': e->ProcessCommand(ecWordRight, 0, nullptr); break;
          case 's': e->SetModified(false); break;
          case 'c': e->ClearUndo(); break;
          case 'u': e->Undo(); break;
          case 'r': e->Redo(); break;
          default: e->ProcessCommand(ecChar, static_cast<char32_t>(st.action), nullptr); break;
        }
        const std::string what = "script " + std::to_string(k) + " step " + std::to_string(i) + " options " +
                                 std::to_string(opts);
        EXPECT_EQ(e->Lines()->Text(), st.text) << what;
        EXPECT_EQ(e->Modified(), st.modified) << what;
      }
    }
}

// A selection in normal mode ends inside its lines, also where a block in another mode or
// trimming left its ends past them.
TEST(SxEditEditing, NormalSelectionEndsInsideItsLines) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  const TSxEditorOptions program =
      eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces;
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"a column block restored by undo, then a selection key",
       [&] {
         Load(e, "abcdef\nx");
         e->SetSelectionMode(smColumn);
         e->SetCaretPosInternal(BufferCoord(3, 1));
         e->SetSelBegin(BufferCoord(6, 2));
         e->SetSelEnd(BufferCoord(3, 1));
         e->ClearSelection();
         e->SetSelectionMode(smNormal);
         e->Undo();
         e->ProcessCommand(ecSelRight, 0, nullptr);
       }},
      {"a block indent of an empty line, trimmed",
       [&] {
         Load(e, "[\nx]");
         e->ProcessCommand(ecBlockIndent, 0, nullptr);
       }},
      {"a line selection on an empty text, then normal mode",
       [&] {
         e->Lines()->Clear();
         e->ProcessCommand(ecLineSelect, 0, nullptr);
         e->ProcessCommand(ecSelRight, 0, nullptr);
         e->ProcessCommand(ecNormalSelect, 0, nullptr);
       }},
  };
  for (const Case& c : cases) {
    e->SetOptions(program);
    e->SetSelectionMode(smNormal);
    c.run();
    ASSERT_EQ(e->ActiveSelMode(), smNormal) << c.name;
    for (const TBufferCoord& p : {e->SelBegin(), e->SelEnd()}) {
      EXPECT_GE(p.Line, 1) << c.name;
      EXPECT_LE(p.Line, std::max(e->Lines()->Count(), 1)) << c.name;
      const int chars = e->Lines()->Count() ? e->Lines()->CharCount(p.Line - 1) : 0;
      EXPECT_LE(p.Char, chars + 1) << c.name << " at " << p.Char << "," << p.Line;
    }
  }
}

// Edits that trim blanks or join text keep it: after a trim the caret stands on the column the
// line's cells give (wide characters take two), a seam that joins a mark to the letter before
// it leaves the caret after the cluster so formed (never between them, where the next key would
// split them), a column block started downwards keeps its anchor, and a word move on the last
// line with one character left goes to the line's end. Undo gives the first text back and redo
// the same state again.
TEST(SxEditEditing, TrimsSeamsBlocksAndWordMovesKeepTheText) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  const TSxEditorOptions program =
      eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces;
  const TSxEditorOptions plain = eoAutoIndent | eoScrollPastEol;
  // Lines that fill a wrapped row (or one short of it) when a blank goes in after them, and one
  // wider than the scroll width.
  const auto row = [&](int less) { return std::string(static_cast<std::size_t>(e->ColumnsInWindow() - less), 'x'); };
  const std::string full = "-- q\n" + row(1) + "|", fullAfter = "-- q\n" + row(1) + "a b|";
  const std::string pastedRow = "x\r\n" + row(0) + " ", imeRow = "x\n" + row(0) + " ", rowAfter = "ax\n" + row(0) + " y|";
  const std::string shortRow = "-- q\n" + row(2) + "|", shortRowAfter = "-- q\n" + row(2) + "zz y|";
  const std::string wide = std::string(1030, 'w') + "|", wideAfter = std::string(1030, 'w') + "x  y|";
  struct Case {
    const char* name;
    TSxEditorOptions options;
    const char* clip;
    const char* before;
    std::vector<Step> steps;
    const char* after;
    bool wrap = false;
  } cases[] = {
      {"a blank typed over a selection after wide characters",
       program,
       "",
       "SELECT '\u4E2D\u6587' FROM T|",
       {{ecSelLeft}, {ecChar, U' '}, {ecChar, U'y'}},
       "SELECT '\u4E2D\u6587' FROM  y|"},
      {"a paste ending in a blank", program, "x ", "\u4E2D\u6587|", {{ecPaste}, {ecChar, U'y'}}, "\u4E2D\u6587x y|"},
      {"a paste ending in a tab", program, "\t", "\u4E2D|", {{ecPaste}, {ecChar, U'y'}}, "\u4E2D      y|"},
      {"input-method text over a selection",
       program,
       "",
       "\u4E2D\u6587[a]|",
       {{ecImeStr, 0, "x "}, {ecChar, U'y'}},
       "\u4E2D\u6587x y|"},
      {"input-method lines",
       program,
       "",
       "a|",
       {{ecImeStr, 0, "x\n\u4E2D\u6587 "}, {ecChar, U'y'}},
       "ax\n\u4E2D\u6587 y|"},
      {"delete joins a mark to its letter", plain, "", "ab|\n\u0301c", {{ecDeleteChar}}, "ab\u0301|c"},
      {"backspace joins a mark to its letter", plain, "", "ab\n|\u0301c", {{ecDeleteLastChar}}, "ab\u0301|c"},
      {"and the next backspace takes both", plain, "", "ab\n|\u0301c", {{ecDeleteLastChar}, {ecDeleteLastChar}}, "a|c"},
      {"a join trimmed", program, "", "ab|\n\u0301c ", {{ecDeleteChar}}, "ab\u0301|c"},
      {"a join at a line start trimmed", program, "", "ab\n|\u0301c ", {{ecDeleteLastChar}}, "ab\u0301|c"},
      {"a word deletion joins", plain, "", "ab|\n\u0301c", {{ecDeleteWord}}, "ab\u0301|c"},
      {"a tab deleted before a mark", plain, "", "a|\t\u0301", {{ecDeleteChar}}, "a\u0301|"},
      {"a letter typed before a lone mark", plain, "", "|\u0301a", {{ecChar, U'e'}}, "e\u0301|a"},
      {"a letter typed over a selection before a mark", plain, "", "a[\t]|\u0301", {{ecChar, U'y'}}, "ay\u0301|"},
      {"a selection over a line break typed over", plain, "", "a[b\n]|\u0301c", {{ecChar, U'y'}}, "ay\u0301|c"},
      {"a column block started downwards",
       plain,
       "",
       "a|bcd\nefgh\nijkl",
       {{ecColumnSelect}, {ecSelDown}, {ecSelDown}, {ecSelRight}, {ecDeleteChar}},
       "acd\negh\ni|kl"},
      {"word right before the last character", plain, "", "ab c|d", {{ecWordRight}}, "ab cd|"},
      {"and before the last wide character", plain, "", "\u4E2D|\u6587", {{ecWordRight}}, "\u4E2D\u6587|"},
      {"shift word right there", plain, "", "ab c|d", {{ecSelWordRight}}, "ab c[d]|"},
      // Blanks that trimming took past a full wrapped row's end, or past the widest line's
      // column, stay before what is typed next.
      {"a blank typed at the end of a full wrapped row",
       program,
       "",
       full.c_str(),
       {{ecChar, U'a'}, {ecChar, U' '}, {ecChar, U'b'}},
       fullAfter.c_str(),
       true},
      {"a paste ending in a blank after a full wrapped row",
       program,
       pastedRow.c_str(),
       "a|",
       {{ecPaste}, {ecChar, U'y'}},
       rowAfter.c_str(),
       true},
      {"input-method lines ending in a blank after a full wrapped row",
       program,
       "",
       "a|",
       {{ecImeStr, 0, imeRow.c_str()}, {ecChar, U'y'}},
       rowAfter.c_str(),
       true},
      {"input-method text ending in a blank that fills a wrapped row",
       program,
       "",
       shortRow.c_str(),
       {{ecImeStr, 0, "zz "}, {ecChar, U'y'}},
       shortRowAfter.c_str(),
       true},
      {"a paste ending in blanks at the widest line's end", program, "x  ", wide.c_str(), {{ecPaste}, {ecChar, U'y'}},
       wideAfter.c_str()},
  };
  for (const Case& c : cases) {
    e->SetSelectionMode(smNormal);
    e->SetOptions(c.options);
    e->SetTabWidth(8);
    e->SetWordWrap(c.wrap);
    Clipboard()->SetAsText(c.clip);
    Load(e, c.before);
    const String first = e->Lines()->Text();
    for (const Step& st : c.steps) e->ProcessCommand(st.cmd, st.ch, const_cast<char*>(st.data));
    const String after = Dump(e);
    EXPECT_EQ(after, c.after) << c.name;
    while (e->CanUndo()) e->Undo();
    EXPECT_EQ(e->Lines()->Text(), first) << c.name;
    while (e->CanRedo()) e->Redo();
    EXPECT_EQ(Dump(e), after) << c.name;
  }
  e->SetSelectionMode(smNormal);
  e->SetWordWrap(false);
}
