// Long lines whose characters outnumber their cells (Thai, Khmer and Myanmar with their marks and
// stacks, Hindi conjuncts, emoji sequences), and a Latin line beside them, as the window's editor
// is set up: select all and delete, cut or copy, paste or typing over everything and typing at
// the end keep every character of lines wider than the scroll width; past a line's end positions
// reach the scroll width in cells; typing keeps the caret in the window.

#include <gtest/gtest.h>

#include <cstring>

#include "EditorTestUtil.h"
#include "ScriptLines.h"
#include "editor/SxEditMiscProcs.h"
#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"

namespace {

const TSxEditorOptions kProgramOptions =
    eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces;

struct SxEditLongLine : ::testing::Test {
  TEditorSession session;
  TEditorForm form{40, 6};
  TSxMemo* e = form.Edit;

  void SetUp() override { e->SetOptions(kProgramOptions); }

  void Load(const std::vector<String>& lines) {
    e->Lines()->Clear();
    for (const String& l : lines) e->Lines()->Add(l);
    e->ClearUndo();
    TBufferCoord home{1, 1};
    e->ProcessCommand(ecGotoXY, 0, &home);
  }

  std::vector<String> Lines() const {
    std::vector<String> out;
    for (int i = 0; i < e->Lines()->Count(); ++i) out.push_back(e->Lines()->Get(i));
    return out;
  }

  // Where the text differs from Want, briefly; empty when it does not.
  std::string TextAgainst(const std::vector<String>& Want) const { return scriptlines::Difference(Lines(), Want); }

  // Each script's line of 2,000 and of 100,000 characters, alone and after a short line (the
  // whole text then ends on the long one).
  template <typename F>
  void ForEachText(F&& Check) {
    for (const int chars : {2000, 100000})
      for (int script = 0; script < scriptlines::kScriptCount; ++script) {
        const String line = scriptlines::ScriptLine(script, chars);
        ASSERT_EQ(SxCharCount(line), chars);
        for (const std::vector<String>& text : {std::vector<String>{line}, std::vector<String>{"-- q", line}}) {
          Load(text);
          SCOPED_TRACE(std::string(scriptlines::kScripts[script].Name) + ", " + std::to_string(chars) +
                       " characters, " + std::to_string(text.size()) + " line(s)");
          Check(text);
        }
      }
  }

  // Select all, then Command (with Ch): the text becomes After with the caret at Caret, and undo
  // gives the text back; Check looks at what else the command did.
  template <typename F>
  void OverEverything(TSxEditorCommand Command, char32_t Ch, const String& After, TBufferCoord Caret, F&& Check) {
    ForEachText([&](const std::vector<String>& text) {
      e->ProcessCommand(ecSelectAll, 0, nullptr);
      e->ProcessCommand(Command, Ch, nullptr);
      EXPECT_EQ(TextAgainst({After}), "");
      EXPECT_EQ(e->CaretPos(), Caret);
      Check(text);
      e->ProcessCommand(ecUndo, 0, nullptr);
      EXPECT_EQ(TextAgainst(text), "");
    });
  }
  void OverEverything(TSxEditorCommand Command, char32_t Ch, const String& After, TBufferCoord Caret) {
    OverEverything(Command, Ch, After, Caret, [](const std::vector<String>&) {});
  }

  static String Joined(const std::vector<String>& Text) { return Text.size() == 1 ? Text[0] : Text[0] + "\r\n" + Text[1]; }
};

}  // namespace

TEST_F(SxEditLongLine, SelectAllAndDeleteLeavesNothing) {
  OverEverything(ecDeleteChar, 0, "", BufferCoord(1, 1));
  OverEverything(ecDeleteLastChar, 0, "", BufferCoord(1, 1));
}

TEST_F(SxEditLongLine, SelectAllAndCutTakesEveryCharacter) {
  OverEverything(ecCut, 0, "", BufferCoord(1, 1), [&](const std::vector<String>& text) {
    EXPECT_EQ(scriptlines::Difference({Clipboard()->AsText()}, {Joined(text)}), "");
  });
}

TEST_F(SxEditLongLine, PasteOrTypingOverEverythingLeavesOnlyTheNewText) {
  Clipboard()->SetAsText("SELECT 1 FROM RDB$DATABASE");
  OverEverything(ecPaste, 0, "SELECT 1 FROM RDB$DATABASE", BufferCoord(27, 1));
  OverEverything(ecChar, U'S', "S", BufferCoord(2, 1));
}

TEST_F(SxEditLongLine, SelectAllSelectsAndCopiesEveryCharacter) {
  ForEachText([&](const std::vector<String>& text) {
    Clipboard()->SetAsText("old");
    e->ProcessCommand(ecSelectAll, 0, nullptr);
    EXPECT_EQ(scriptlines::Difference({e->GetSelText()}, {Joined(text)}), "");
    e->ProcessCommand(ecCopy, 0, nullptr);
    EXPECT_EQ(scriptlines::Difference({Clipboard()->AsText()}, {Joined(text)}), "");
    EXPECT_EQ(TextAgainst(text), "");
  });
}

TEST_F(SxEditLongLine, TypingAtTheEndAddsToTheLine) {
  ForEachText([&](const std::vector<String>& text) {
    e->ProcessCommand(ecEditorBottom, 0, nullptr);
    e->ProcessCommand(ecLineEnd, 0, nullptr);
    for (const char32_t c : {U'Q', U'Q', U'Q'}) e->ProcessCommand(ecChar, c, nullptr);
    std::vector<String> want = text;
    want.back() += "QQQ";
    EXPECT_EQ(TextAgainst(want), "");
    EXPECT_EQ(e->CaretPos(), BufferCoord(SxCharCount(want.back()) + 1, static_cast<int>(text.size())));
  });
}

// Past a line's end a position is a column: the caret and a selection's ends reach the scroll
// width's column (or the widest line's) in cells, typing goes in up to it, and a word is
// selected wherever it stands.
TEST_F(SxEditLongLine, PastTheEndTheScrollWidthCountsCells) {
  const String thai = scriptlines::ScriptLine(1, 900), wide = String(3000, 'w');
  Load({thai, "x"});
  const int cells = e->Lines()->ExpandedLength(0);
  ASSERT_LT(cells, 900);
  auto column = [&] { return e->BufferToDisplayPos(e->CaretPos()).Column; };
  TBufferCoord far{5000, 1};
  e->ProcessCommand(ecGotoXY, 0, &far);
  EXPECT_EQ(column(), 1025);
  // The last column typing reaches is the scroll width's.
  TBufferCoord last{900 + 1024 - cells, 1};
  e->ProcessCommand(ecGotoXY, 0, &last);
  e->ProcessCommand(ecChar, U'q', nullptr);
  EXPECT_EQ(e->Lines()->ExpandedLength(0), 1024);
  EXPECT_EQ(TextAgainst({thai + String(static_cast<std::size_t>(1023 - cells), ' ') + "q", "x"}), "");

  // A wider line widens what the others reach; a column block and the caret end together there.
  Load({wide, thai});
  TBufferCoord end{3001, 1};
  e->ProcessCommand(ecGotoXY, 0, &end);
  e->SetSelectionMode(smColumn);
  e->ProcessCommand(ecSelDown, 0, nullptr);
  EXPECT_EQ(column(), 3001);
  EXPECT_EQ(e->BufferToDisplayPos(e->SelEnd()).Column, 3001);

  // A word far along a line wider than the scroll width.
  e->SetSelectionMode(smNormal);
  Load({scriptlines::ScriptLine(1, 3000)});
  TBufferCoord inWord{2503, 1};
  e->ProcessCommand(ecGotoXY, 0, &inWord);
  e->ProcessCommand(ecSelWord, 0, nullptr);
  EXPECT_LE(e->BlockFirst().Char, 2503);
  EXPECT_GT(e->BlockLast().Char, 2503);
  EXPECT_EQ(e->GetSelText().find(' '), String::npos);
  EXPECT_FALSE(e->GetSelText().empty());
}

// Typing at the end of a long line keeps the caret in the window, however many characters its
// columns hold.
TEST_F(SxEditLongLine, TypingKeepsTheCaretInTheWindow) {
  for (int script = 0; script < scriptlines::kScriptCount; ++script) {
    Load({scriptlines::ScriptLine(script, 1000)});
    e->ProcessCommand(ecLineEnd, 0, nullptr);
    for (int k = 0; k < 20; ++k) {
      e->ProcessCommand(ecChar, U'q', nullptr);
      const int column = e->CaretDisplayColumn();
      ASSERT_GE(column, e->LeftColumn()) << scriptlines::kScripts[script].Name << ", key " << k;
      ASSERT_LT(column, e->LeftColumn() + e->ColumnsInWindow()) << scriptlines::kScripts[script].Name << ", key " << k;
    }
  }
}

// A long line of any script emptied and joined with the Latin line after it (Shift+End and
// Delete, Delete to the line's end, or Backspace at the next line's start): the joined line's
// positions are its own, so the caret steps and types where a plain model of it says.
TEST_F(SxEditLongLine, AnEmptiedLongLineJoinedWithTheNextKeepsItsPositions) {
  const String latin = scriptlines::ScriptLine(0, 300);
  for (int script = 0; script < scriptlines::kEveryScript; ++script)
    for (const int chars : {200, 1000})
      for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(std::string(scriptlines::kScripts[script].Name) + ", " + std::to_string(chars) +
                     " characters, way " + std::to_string(way));
        Load({scriptlines::ScriptLine(script, chars), latin, "end"});
        e->ProcessCommand(ecLineEnd, 0, nullptr);
        e->ProcessCommand(ecLineStart, 0, nullptr);
        if (way == 0) {
          e->ProcessCommand(ecSelLineEnd, 0, nullptr);
          e->ProcessCommand(ecDeleteChar, 0, nullptr);
          e->ProcessCommand(ecDeleteChar, 0, nullptr);
        } else if (way == 1) {
          e->ProcessCommand(ecDeleteEOL, 0, nullptr);
          e->ProcessCommand(ecDeleteChar, 0, nullptr);
        } else {
          e->ProcessCommand(ecDeleteEOL, 0, nullptr);
          e->ProcessCommand(ecDown, 0, nullptr);
          e->ProcessCommand(ecLineStart, 0, nullptr);
          e->ProcessCommand(ecDeleteLastChar, 0, nullptr);
        }
        ASSERT_EQ(TextAgainst({latin, "end"}), "");
        EXPECT_EQ(e->CaretPos(), BufferCoord(1, 1));
        EXPECT_EQ(e->Lines()->CharCount(0), 300);
        for (int k = 0; k < 3; ++k) e->ProcessCommand(ecRight, 0, nullptr);
        e->ProcessCommand(ecChar, U'Q', nullptr);
        EXPECT_EQ(TextAgainst({latin.substr(0, 3) + "Q" + latin.substr(3), "end"}), "");
        e->ProcessCommand(ecLineStart, 0, nullptr);
        e->ProcessCommand(ecSelLineEnd, 0, nullptr);
        EXPECT_EQ(e->SelEnd(), BufferCoord(302, 1));
        e->ProcessCommand(ecLineEnd, 0, nullptr);
        e->ProcessCommand(ecChar, U'Z', nullptr);
        EXPECT_EQ(e->Lines()->Get(0).back(), 'Z');
        EXPECT_EQ(e->CaretPos(), BufferCoord(303, 1));
      }
}

// A paste after Undo gave back a column block of no width, the selection mode switched to normal
// meanwhile: the text goes in at the caret and no line is taken, whatever the first line holds.
TEST_F(SxEditLongLine, APasteAfterUndoOfAColumnPasteTakesNoLine) {
  for (int script = 0; script < scriptlines::kEveryScript; ++script)
    for (const int chars : {11, 2000}) {
      SCOPED_TRACE(std::string(scriptlines::kScripts[script].Name) + ", " + std::to_string(chars) + " characters");
      const String first = scriptlines::ScriptLine(script, chars);
      Load({first, "", "end"});
      e->ProcessCommand(ecColumnSelect, 0, nullptr);
      e->ProcessCommand(ecSelDown, 0, nullptr);
      Clipboard()->SetAsText("X");
      e->ProcessCommand(ecPaste, 0, nullptr);
      e->ProcessCommand(ecNormalSelect, 0, nullptr);
      e->ProcessCommand(ecUndo, 0, nullptr);
      ASSERT_EQ(TextAgainst({first, "", "end"}), "");
      Clipboard()->SetAsText("Y");
      const TBufferCoord caret = e->CaretPos();
      e->ProcessCommand(ecPaste, 0, nullptr);
      EXPECT_EQ(TextAgainst({first, "Y", "end"}), "") << "caret was " << caret.Char << "," << caret.Line;
      e->ProcessCommand(ecUndo, 0, nullptr);
      EXPECT_EQ(TextAgainst({first, "", "end"}), "");
      e->SetSelectionMode(smNormal);
    }
}

// Blanks typed at the end of the widest line, wider than the scroll width, are trimmed from the
// line but kept for what is typed after them, in every script.
TEST_F(SxEditLongLine, BlanksTypedAtTheWidestLinesEndStayBeforeWhatFollows) {
  for (int script = 0; script < scriptlines::kEveryScript; ++script)
    for (const int chars : {3000, 20000})
      for (const char* typed : {"ab cd", "ab  cd", " x"}) {
        SCOPED_TRACE(std::string(scriptlines::kScripts[script].Name) + ", " + std::to_string(chars) +
                     " characters, typed \"" + typed + "\"");
        const String line = scriptlines::ScriptLine(script, chars);
        Load({"-- q", line});
        ASSERT_GT(e->Lines()->ExpandedLength(1), 1024);
        e->ProcessCommand(ecEditorBottom, 0, nullptr);
        e->ProcessCommand(ecLineEnd, 0, nullptr);
        for (const char* c = typed; *c; ++c) e->ProcessCommand(ecChar, static_cast<char32_t>(*c), nullptr);
        EXPECT_EQ(TextAgainst({"-- q", line + typed}), "");
        EXPECT_EQ(e->CaretPos(), BufferCoord(chars + static_cast<int>(std::strlen(typed)) + 1, 2));
        while (e->CanUndo()) e->Undo();
        EXPECT_EQ(TextAgainst({"-- q", line}), "");
      }
}

// Text ending in blanks (typed, pasted or from an input method) whose caret lands on the column
// after the scroll width, or one either side of it, on the widest line or one a cell narrower than
// another: the keys typed next go in after the blanks, the caret after them, and undo and redo give
// back the exact texts and carets; Latin, CJK and emoji lines and texts, the window's scroll width
// and a small one.
TEST_F(SxEditLongLine, TextEndingInBlanksAtTheScrollWidthKeepsTheKeysAfterIt) {
  const char* const units[] = {"x", "\u6F22", "\U0001F44D"};  // a line's characters: 1, 2 and 2 cells
  const char* const texts[] = {" ", "  ", "x ", "\u6F22 ", "\U0001F44D  "};
  const char* const roads[] = {"typed", "pasted", "input method"};
  for (const int scroll : {1024, 60})
    for (const char* unit : units)
      for (const char* text : texts)
        for (const int road : {0, 1, 2})
          for (const int landing : {scroll, scroll + 1, scroll + 2})  // the caret's column after the text
            for (const int wider : {0, 1})  // another line this many cells wider than the edited one
              for (const char* keys : {"k", " k"}) {
                SCOPED_TRACE(testing::Message()
                             << "scroll width " << scroll << ", line of " << unit << ", " << roads[road] << " \""
                             << text << "\" landing on column " << landing
                             << (wider ? ", another line a cell wider" : "") << ", keys \"" << keys << "\"");
                e->SetMaxScrollWidth(scroll);
                const String t = text, trimmed = t.substr(0, t.find_last_not_of(' ') + 1);
                const int unitCells = GetExpandedLength(unit, 8), cells = landing - 1 - GetExpandedLength(t, 8);
                String line;
                for (int c = 0; c + unitCells <= cells; c += unitCells) line += unit;
                if (GetExpandedLength(line, 8) < cells) line += "a";
                const String other =
                    wider ? String(static_cast<std::size_t>(GetExpandedLength(line + trimmed, 8) + 1), 'o') : "end";
                Load({"-- q", line, other});
                e->ProcessCommand(ecDown, 0, nullptr);
                e->ProcessCommand(ecLineEnd, 0, nullptr);
                if (road == 0) {
                  for (const char32_t c : Utf8ToUcs4(t)) e->ProcessCommand(ecChar, c, nullptr);
                } else if (road == 1) {
                  Clipboard()->SetAsText(t);
                  e->ProcessCommand(ecPaste, 0, nullptr);
                } else {
                  e->ProcessCommand(ecImeStr, 0, const_cast<char*>(t.c_str()));
                }
                EXPECT_EQ(e->CaretPos(), BufferCoord(SxCharCount(line + t) + 1, 2));
                for (const char* k = keys; *k; ++k) e->ProcessCommand(ecChar, static_cast<char32_t>(*k), nullptr);
                const String after = line + t + keys;
                const TBufferCoord caret = BufferCoord(SxCharCount(after) + 1, 2);
                EXPECT_EQ(TextAgainst({"-- q", after, other}), "");
                EXPECT_EQ(e->CaretPos(), caret);
                EXPECT_GE(e->CaretDisplayColumn(), e->LeftColumn());
                EXPECT_LT(e->CaretDisplayColumn(), e->LeftColumn() + e->ColumnsInWindow());
                while (e->CanUndo()) e->Undo();
                EXPECT_EQ(TextAgainst({"-- q", line, other}), "");
                while (e->CanRedo()) e->Redo();
                EXPECT_EQ(TextAgainst({"-- q", after, other}), "");
                EXPECT_EQ(e->CaretPos(), caret);
              }
  e->SetMaxScrollWidth(1024);
}

// A column paste far past the end of an empty text, typing after it and edits over what select
// all and Shift+Up leave (a long line emptied and joined), undone and redone whole: nothing
// throws or aborts, and undo and redo give back the first and the last text, whatever the
// pasted text's script and however far past the end it went, in the window's options and with
// group undo, no trimming and another scroll width.
TEST_F(SxEditLongLine, AColumnPasteFarPastTheEndUndoesAndRedoes) {
  const char* const firsts[] = {"x", "e\u0301", "\u0E01\u0E33", "\u6F22", "\u0915\u094D\u0937"};
  for (const bool windowOptions : {true, false})
    for (const char* first : firsts)
      for (const int rights : {100, 127, 128, 199, 1000})
        for (const char32_t typed : {U'a', U'\U0001F44D'}) {
          SCOPED_TRACE(testing::Message()
                       << "pasted " << first << ", " << rights << " to the right, typed U+" << std::hex
                       << static_cast<unsigned>(typed) << (windowOptions ? "" : ", group undo"));
          e->SetOptions(windowOptions ? kProgramOptions : (kProgramOptions & ~eoTrimTrailingSpaces) | eoGroupUndo);
          e->SetMaxScrollWidth(windowOptions ? 1024 : 1500);
          Load({});
          e->ProcessCommand(ecColumnSelect, 0, nullptr);
          e->ProcessCommand(ecLineEnd, 0, nullptr);
          for (int k = 0; k < rights; ++k) e->ProcessCommand(ecRight, 0, nullptr);
          Clipboard()->SetAsText(String(first) + "\r\nab");
          const TSxEditorCommand steps[] = {ecPaste,          ecChar,       ecUndo,         ecSelectAll, ecSelUp,
                                            ecDeleteLastChar, ecDeleteChar, ecSelWordRight, ecDeleteChar};
          for (const TSxEditorCommand c : steps)
            ASSERT_NO_THROW(e->ProcessCommand(c, c == ecChar ? typed : 0, nullptr));
          const std::vector<String> last = Lines();
          while (e->CanUndo()) ASSERT_NO_THROW(e->Undo());
          EXPECT_EQ(TextAgainst({}), "");
          while (e->CanRedo()) ASSERT_NO_THROW(e->Redo());
          EXPECT_EQ(TextAgainst(last), "");
          e->SetSelectionMode(smNormal);
        }
}

// A column block whose corners stand inside clusters (a column inside a cluster of several
// cells, or on a mark), turned into a normal selection: its ends go to the clusters' starts, in
// every script (Latin, a cell a character, the control: its ends stay).
TEST_F(SxEditLongLine, AColumnBlockTurnedNormalEndsAtClusterStarts) {
  auto atClusterStart = [&](TBufferCoord p) {
    const std::string& line = e->Lines()->LineRef(p.Line - 1);
    const std::size_t at = e->Lines()->CharOffset(p.Line - 1, p.Char);
    return at == 0 || at >= line.size() || GraphemeStartsAt(line, at);
  };
  for (int script = 0; script < scriptlines::kEveryScript; ++script)
    for (const int chars : {60, 2000}) {
      SCOPED_TRACE(std::string(scriptlines::kScripts[script].Name) + ", " + std::to_string(chars) + " characters");
      const String line = scriptlines::ScriptLine(script, chars);
      Load({line, line});
      for (int c = 1; c <= 50; ++c) {
        e->SetSelectionMode(smColumn);
        e->SetSelBegin(BufferCoord(c, 1));
        e->SetSelEnd(BufferCoord(c + 7, 2));
        const TBufferCoord b = e->SelBegin(), en = e->SelEnd();
        e->ProcessCommand(ecNormalSelect, 0, nullptr);
        ASSERT_TRUE(atClusterStart(e->SelBegin())) << "from " << c;
        ASSERT_TRUE(atClusterStart(e->SelEnd())) << "to " << c + 7;
        if (script == 0) {
          EXPECT_EQ(e->SelBegin(), b);
          EXPECT_EQ(e->SelEnd(), en);
        }
      }
    }
}

// Shift+Left at the start of a wrapped row (which takes the caret to the row above's end, or
// back into that row when it is wider than the window), with a selection elsewhere (a drop
// leaves one): the selection ends where the caret went; Left alone leaves no selection behind;
// in every script.
TEST_F(SxEditLongLine, ShiftLeftAtAWrappedRowsStartSelectsToTheCaret) {
  e->SetWordWrap(true);
  for (int script = 0; script < scriptlines::kEveryScript; ++script) {
    SCOPED_TRACE(scriptlines::kScripts[script].Name);
    Load({scriptlines::ScriptLine(script, 2000)});
    for (int row = 2; row <= 40 && row <= e->DisplayRowCount(); ++row)
      for (const bool shift : {true, false}) {
        e->SetSelBegin(BufferCoord(1, 1));
        e->SetSelEnd(BufferCoord(3, 1));
        e->SetCaretDisplayPos(DisplayCoord(1, row));
        e->ProcessCommand(shift ? ecSelLeft : ecLeft, 0, nullptr);
        if (shift) {
          ASSERT_EQ(e->SelEnd(), e->CaretPos()) << "row " << row;
        } else {
          ASSERT_FALSE(e->HasSelection()) << "row " << row;
        }
      }
  }
  e->SetWordWrap(false);
}

// Backspace at the end of the widest line, wider than the scroll width, taking its last word's
// last cluster so that trimming takes the blank before it: the caret keeps the blank's column
// and what is typed next goes in after the blank, in every script.
TEST_F(SxEditLongLine, BackspaceThatLeavesATrimmedBlankKeepsItBeforeWhatFollows) {
  for (int script = 0; script < scriptlines::kEveryScript; ++script)
    for (const int chars : {3000, 20000}) {
      SCOPED_TRACE(std::string(scriptlines::kScripts[script].Name) + ", " + std::to_string(chars) + " characters");
      const String line = scriptlines::ScriptLine(script, chars) + " Q";
      Load({"-- q", line});
      ASSERT_GT(e->Lines()->ExpandedLength(1), 1024);
      e->ProcessCommand(ecEditorBottom, 0, nullptr);
      e->ProcessCommand(ecLineEnd, 0, nullptr);
      e->ProcessCommand(ecDeleteLastChar, 0, nullptr);
      EXPECT_EQ(e->CaretPos(), BufferCoord(chars + 2, 2));
      EXPECT_EQ(e->SelEnd(), e->CaretPos());
      e->ProcessCommand(ecChar, U'z', nullptr);
      EXPECT_EQ(TextAgainst({"-- q", line.substr(0, line.size() - 1) + "z"}), "");
    }
}
