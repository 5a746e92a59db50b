// Undo and redo give back exactly the bytes before and after a step, whatever the command (an
// empty paste, a drop, an input-method string with line breaks), whatever the bytes (lone lead
// and continuation bytes) and whatever changed in the view since (word wrap, tab width); and
// seeded random edit sequences keep the control's caches equal to a fresh control's.

#include <gtest/gtest.h>

#include <random>

#include "EditorEditScript.h"
#include "EditorTestUtil.h"
#include "ScriptLines.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/StdCtrls.h"
#include "support/HeapInUse.h"

namespace {

std::vector<std::string> LinesOf(TCustomSxEdit* e) {
  std::vector<std::string> out;
  for (int i = 0; i < e->Lines()->Count(); ++i) out.push_back(e->Lines()->Get(i));
  return out;
}

void SetText(TCustomSxEdit* e, const std::vector<std::string>& lines) {
  e->Lines()->Clear();
  for (const std::string& l : lines) e->Lines()->Add(l);
  e->ClearUndo();
  TBufferCoord home{1, 1};
  e->ProcessCommand(ecGotoXY, 0, &home);
}

void Go(TCustomSxEdit* e, int c, int l) {
  TBufferCoord p{c, l};
  e->ProcessCommand(ecGotoXY, 0, &p);
}

// Undo gives Before, redo After, and once more each.
void ExpectRoundTrip(TCustomSxEdit* e, const std::vector<std::string>& before, const std::string& what) {
  const std::vector<std::string> after = LinesOf(e);
  for (int round = 0; round < 2; ++round) {
    e->Undo();
    EXPECT_EQ(LinesOf(e), before) << what << " undo " << round;
    e->Redo();
    EXPECT_EQ(LinesOf(e), after) << what << " redo " << round;
  }
}

const TSxEditorOptions kProgramOptions =
    eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces;

}  // namespace

// A paste of an empty text changes nothing and undoes to nothing, also after another text was
// loaded and its undo cleared.
TEST(SxEditUndoExact, EmptyPasteUndoesToItself) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  e->SetOptions(kProgramOptions);
  for (bool reload : {false, true}) {
    SetText(e, {"hello world"});
    Clipboard()->SetAsText("XY");
    e->PasteFromClipboard();
    if (reload) SetText(e, {"other text"});
    const std::vector<std::string> before = LinesOf(e);
    e->ProcessCommand(ecLineEnd, 0, nullptr);
    Clipboard()->SetAsText("");
    e->PasteFromClipboard();
    EXPECT_EQ(LinesOf(e), before) << reload;
    e->Undo();
    EXPECT_EQ(LinesOf(e), before) << reload;
    while (e->CanUndo()) e->Undo();
    EXPECT_EQ(LinesOf(e), reload ? std::vector<std::string>{"other text"} : std::vector<std::string>{"hello world"});
  }
}

// A drop (moved) past a line's end, of a line break between two blanks, of a line break into
// indentation: undo gives back the text byte for byte, redo the dropped text.
TEST(SxEditUndoExact, DropsUndoExactly) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  e->SetOptions(kProgramOptions);
  struct Case {
    std::vector<std::string> text;
    TBufferCoord from, to;  // the selection dragged
    TDisplayPoint drop;     // the cell it is dropped on
  } cases[] = {
      {{"abc", "de"}, {2, 1}, {4, 1}, {10, 2}},
      {{"'x  y'", "q", "r"}, {2, 2}, {1, 3}, {4, 1}},
      {{"    abc", "z", "w"}, {2, 2}, {1, 3}, {3, 1}},
      {{"  a  b  ", "c"}, {1, 2}, {2, 2}, {5, 1}},
  };
  // With grouped undo too; a step undone before the drop cannot be redone after it.
  for (const TSxEditorOptions opts : {kProgramOptions, SX_DEFAULT_OPTIONS | eoDragDropEditing})
    for (const Case& c : cases) {
      e->SetOptions(opts);
      SetText(e, c.text);
      e->ProcessCommand(ecChar, U'u', nullptr);
      e->Undo();
      e->SetCaretPosInternal(c.to);
      e->SetSelBegin(c.from);
      e->SetSelEnd(c.to);
      const TPoint px = e->RowColumnToPixels(c.drop);
      e->DragDrop(e, px.x + 2, px.y + 8);
      EXPECT_FALSE(e->CanRedo()) << c.text[0];
      ExpectRoundTrip(e, c.text, c.text[0]);
    }
}

// Lone lead and continuation bytes brought together or apart by deletions, joins and case
// changes: undo and redo put back exactly the bytes, at every caret position.
TEST(SxEditUndoExact, BytesThatAreNotUtf8UndoExactly) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  const std::vector<std::vector<std::string>> texts = {
      {"x \xC3Z\xA9 y"}, {"a\xC3 \xA9" "b"}, {"\xca" "T\xbb" "A"}, {"a\xC3", "\xA9" "b"}, {"\xE6\x97", "\x97 q\xF0"}};
  const TSxEditorCommand commands[] = {ecDeleteLastChar, ecDeleteChar, ecUpperCase,     ecToggleCase,
                                       ecTitleCase,      ecLowerCase,  ecDeleteLastWord, ecDeleteWord};
  for (const TSxEditorOptions opts : {kProgramOptions, SX_DEFAULT_OPTIONS}) {
    e->SetOptions(opts);
    for (const auto& text : texts)
      for (TSxEditorCommand cmd : commands)
        for (int line = 1; line <= static_cast<int>(text.size()); ++line)
          for (int c = 1; c <= static_cast<int>(text[static_cast<std::size_t>(line - 1)].size()) + 1; ++c) {
            SetText(e, text);
            Go(e, c, line);
            e->ProcessCommand(cmd, 0, nullptr);
            if (!e->CanUndo()) continue;
            ExpectRoundTrip(e, text, text[0] + " " + EditorCommandToText(cmd) + " at " + std::to_string(c) + "," +
                                         std::to_string(line));
          }
    // The case of the whole text changed as a block.
    for (const auto& text : texts)
      for (TSxEditorCommand cmd : {ecUpperCaseBlock, ecToggleCaseBlock, ecLowerCaseBlock}) {
        SetText(e, text);
        e->SelectAll();
        e->ProcessCommand(cmd, 0, nullptr);
        if (e->CanUndo()) ExpectRoundTrip(e, text, text[0] + " " + EditorCommandToText(cmd));
      }
  }
}

// An input-method string with line breaks goes in as lines, and redo gives the same text.
TEST(SxEditUndoExact, InputMethodStringWithBreaksGoesInAsLines) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  for (const char* ime : {"x\r\ny", "\n", "p\nq\r\n"}) {
    SetText(e, {"abc", "d"});
    Go(e, 3, 1);
    e->ProcessCommand(ecImeStr, 0, const_cast<char*>(ime));
    for (const std::string& l : LinesOf(e)) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << ime;
    const std::string joined = e->Lines()->Text();
    String expected = "ab" + String(ime) + "c\r\nd";
    for (std::size_t p = 0; (p = expected.find('\n', p)) != String::npos; p += 2)
      if (p == 0 || expected[p - 1] != '\r') expected.insert(p, "\r");
    EXPECT_EQ(joined, expected) << ime;
    ExpectRoundTrip(e, {"abc", "d"}, ime);
  }
}

// Column typing (and a column paste), then word wrap switched or the tab width changed before
// undo and redo: redo gives the text the step made (no letter lost, no blank added).
TEST(SxEditUndoExact, ViewChangesBetweenEditAndRedo) {
  TEditorSession s;
  TEditorForm f(12, 10);
  TSxMemo* e = f.Edit;
  const std::vector<std::string> text = {"\tab  cd efgh ijkl mnop", "x\tyz", "  \xC3\xA4\xC3\xB6 w\tqrstuvwxyz abc", "", "\tq"};
  struct Case {
    bool program;  // the program's options, else the control's defaults
    bool wrapBefore;
    bool tabWidth;  // the tab width changes, else word wrap is switched
    TBufferCoord at;
    int down, right;
    bool paste;
  } cases[] = {
      {false, false, false, {29, 1}, 0, 1, false}, {false, false, false, {23, 1}, 2, 0, false},
      {false, true, false, {23, 3}, 1, 1, false},  {true, false, true, {18, 2}, 1, 2, false},
      {true, false, true, {21, 2}, 2, 0, false},   {true, false, true, {22, 3}, 2, 2, false},
      {true, false, true, {2, 5}, 0, 0, true},     {false, false, false, {20, 1}, 0, 0, true},
  };
  for (const Case& c : cases) {
    e->SetOptions(c.program ? kProgramOptions : SX_DEFAULT_OPTIONS);
    e->SetWordWrap(c.wrapBefore);
    e->SetTabWidth(8);
    SetText(e, {"P\tQ", "\xE6\x97\xA5R", "st"});
    e->SetSelectionMode(smColumn);
    e->ProcessCommand(ecSelDown, 0, nullptr);
    e->ProcessCommand(ecSelRight, 0, nullptr);
    e->ProcessCommand(ecSelRight, 0, nullptr);
    e->ProcessCommand(ecCopy, 0, nullptr);
    SetText(e, text);
    Go(e, c.at.Char, c.at.Line);
    for (int i = 0; i < c.down; ++i) e->ProcessCommand(ecSelDown, 0, nullptr);
    for (int i = 0; i < c.right; ++i) e->ProcessCommand(ecSelRight, 0, nullptr);
    if (c.paste)
      e->ProcessCommand(ecPaste, 0, nullptr);
    else
      e->ProcessCommand(ecChar, U'Z', nullptr);
    e->SetSelectionMode(smNormal);
    const std::vector<std::string> after = LinesOf(e);
    if (c.tabWidth)
      e->SetTabWidth(3);
    else
      e->SetWordWrap(!e->WordWrap());
    const std::string what = "at " + std::to_string(c.at.Char) + "," + std::to_string(c.at.Line);
    e->Undo();
    EXPECT_EQ(LinesOf(e), text) << what;
    e->Redo();
    EXPECT_EQ(LinesOf(e), after) << what;
  }
}

// Records that no longer fit the text (it was changed without being recorded) are dropped,
// not replayed over other bytes; a replacement that cannot be undone leaves none behind.
TEST(SxEditUndoExact, RecordsThatNoLongerFitAreDropped) {
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  SetText(e, {"abc", "d"});
  Go(e, 4, 1);
  for (char32_t c : U"xyz") e->ProcessCommand(ecChar, c, nullptr);
  e->ProcessCommand(ecLineBreak, 0, nullptr);
  e->Lines()->Put(0, "q");
  e->Lines()->Delete(1);
  e->Undo();
  EXPECT_EQ(LinesOf(e), (std::vector<std::string>{"q", "d"}));
  EXPECT_FALSE(e->CanUndo());
  EXPECT_FALSE(e->CanRedo());
  SetText(e, {"abc"});
  Go(e, 4, 1);
  e->ProcessCommand(ecChar, U'x', nullptr);
  e->Perform(EM_SETSEL, 0, 1);
  e->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("QQ"));
  EXPECT_EQ(LinesOf(e), (std::vector<std::string>{"QQbcx"}));
  EXPECT_FALSE(e->CanUndo());
}

// Select all and delete of a large text keeps the text once for undo (its bytes and a little per
// line), undo and redo of it are exact, and ClearUndo gives back everything the deletion held:
// the heap is where it was with the control empty.
TEST(SxEditUndoExact, LargeDeletionIsKeptOnceAndClearUndoGivesItBack) {
  if (!VT_HEAP_COUNTED) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
  TEditorSession s;
  TEditorForm f(60, 10);
  TSxMemo* e = f.Edit;
  e->SetOptions(kProgramOptions);
  std::vector<std::string> text;
  double bytes = 0;
  for (int i = 0; i < 100000; ++i) {
    text.push_back(i % 3 == 0 ? ""
                              : "select a.id, b.name from t" + std::to_string(i) +
                                    " b where x = " + std::to_string(i * 7) + ";");
    bytes += static_cast<double>(text.back().size() + 2);
  }
  auto heap = [] { return static_cast<double>(HeapInUse()); };
  auto deleteAll = [&](const std::vector<std::string>& lines) {
    SetText(e, lines);
    e->ProcessCommand(ecSelectAll, 0, nullptr);
    e->ProcessCommand(ecDeleteChar, 0, nullptr);
  };
  // Once on a short text first: what the control builds on first use is not counted.
  deleteAll({"select 1", "from t"});
  e->Undo();
  e->ClearUndo();
  const double empty = heap();
  deleteAll(text);
  ASSERT_EQ(LinesOf(e), std::vector<std::string>{""});
  const double deleted = heap();
  e->Undo();
  EXPECT_TRUE(LinesOf(e) == text);
  e->Redo();
  EXPECT_EQ(LinesOf(e), std::vector<std::string>{""});
  const double redone = heap();
  e->ClearUndo();
  const double cleared = heap();
  EXPECT_LE(deleted - cleared, 1.2 * bytes) << "deleted " << bytes;
  EXPECT_LE(redone - cleared, 1.2 * bytes) << "deleted " << bytes;
  EXPECT_LE(cleared - empty, bytes / 100) << "deleted " << bytes;
}

// Seeded random edit sequences over the fixtures, in the program's options and two others:
// after every step the caches equal a fresh control's and the caret and selection are valid;
// undo of everything gives the first text, redo of everything the last. The sequences of the
// second half are mostly selections, mode changes and drops (moves and copies), each drop
// checked against its model; the last ones are column blocks over the texts of clusters of
// several cells (Thai, conjuncts, keycaps, a run of regional indicators) and of marks, deleted
// and dropped, each checked against the model.
TEST(SxEditUndoExact, RandomEditSequences) {
  editscript::TSession s;
  editscript::TRunner runner(&s);
  Application->OnException = [](TObject*, Exception& e) {
    ADD_FAILURE() << "unexpected " << e.ClassName() << ": " << e.Message();
  };
  for (std::uint32_t seed = 1; seed <= 750; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(2 + 2 * 30);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    if (seed > 300 && seed <= 600)
      for (std::size_t i = 2; i < bytes.size(); i += 2) {
        // Ops 11 and 12 extend the selection, 13 changes its mode, 18 drops (+24: copies).
        static const std::uint8_t kDropHeavy[] = {11, 12, 13, 18, 18 + 24, 18, 18 + 24, 10};
        if (rng() % 4 != 0) bytes[i] = kDropHeavy[rng() % std::size(kDropHeavy)];
      }
    bytes[0] = static_cast<std::uint8_t>(seed % editscript::kOptionSets);
    bytes[1] = static_cast<std::uint8_t>(seed / editscript::kOptionSets % editscript::kBaseFixtures);
    if (seed > 600) {
      // Column blocks: 13 with an argument of 1 turns them on, 8 moves, 11 extends, 6 deletes
      // (argument 0 or 1: Backspace or Delete), 18 drops, 0 types.
      bytes[1] = static_cast<std::uint8_t>(3 + seed % 2);
      for (std::size_t i = 2; i < bytes.size(); i += 2) {
        static const std::uint8_t kColumnHeavy[] = {13, 8, 8, 11, 11, 11, 6, 18, 0, 20};
        if (rng() % 5 == 0) continue;
        bytes[i] = kColumnHeavy[rng() % std::size(kColumnHeavy)];
        if (bytes[i] == 13) bytes[i + 1] = 1;
        if (bytes[i] == 6) bytes[i + 1] = static_cast<std::uint8_t>(rng() % 2);
      }
    }
    editscript::TBytes in(bytes.data(), bytes.size());
    const std::string failure = runner.Run(in, 30);
    if (failure.empty()) continue;
    std::string steps;
    for (const std::string& st : runner.Log) steps += st + "; ";
    FAIL() << "seed " << seed << ": " << failure << "\nsteps: " << steps;
  }
  Application->OnException = nullptr;
}

// Seeded random edit sequences on a line of Thai, Khmer, Myanmar, Hindi, emoji or Latin of 1,000
// to 100,000 characters, wider than the scroll width: typing, a selection's deletion, cut,
// copy, paste, select all and drops leave what the plain model says, a selection made by moving
// the caret ends where the caret went, the caches equal a fresh control's, and undo and redo of
// everything give the first and the last text.
TEST(SxEditUndoExact, RandomEditSequencesOnLongLines) {
  editscript::TSession s;
  editscript::TRunner runner(&s);
  Application->OnException = [](TObject*, Exception& e) {
    ADD_FAILURE() << "unexpected " << e.ClassName() << ": " << e.Message();
  };
  // Mostly what reaches far along the line and what the model checks: places anywhere on it (10)
  // and at its end (8: End and Ctrl+End among the moves), typing (0), selections (11: Shift+End,
  // select all among them), deletions (6), cut and copy (16), the clipboard and paste (17),
  // drops (18), undo and redo (20), column blocks (13).
  static const std::uint8_t kLongLineOps[] = {10, 10, 8, 0, 0, 0, 11, 11, 6, 16, 17, 17, 18, 20, 13};
  std::uint32_t seed = 0;
  for (int script = 0; script < scriptlines::kScriptCount; ++script) {
    for (const int chars : {1000, 3000, 100000}) {
      const std::vector<std::string> text = {"select x,", scriptlines::ScriptLine(script, chars), "end"};
      // A fresh control is given the longest text only after the steps (and their undo and redo).
      runner.FreshEachStep = chars <= 10000;
      for (int round = 0; round < (chars > 10000 ? 1 : 4); ++round) {
        std::mt19937 rng(++seed);
        std::vector<std::uint8_t> bytes(2 + 2 * 24);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        for (std::size_t i = 2; i < bytes.size(); i += 2)
          if (rng() % 4 != 0) bytes[i] = kLongLineOps[rng() % std::size(kLongLineOps)];
        // The window's options and the one without blanks past a line's end; word wrap on a
        // shorter line.
        bytes[0] = static_cast<std::uint8_t>(chars > 10000 ? script % 2 : round % editscript::kOptionSets);
        editscript::TBytes in(bytes.data(), bytes.size());
        const std::string failure = runner.Run(in, 24, &text);
        if (failure.empty()) continue;
        std::string steps;
        for (const std::string& st : runner.Log) steps += st + "; ";
        FAIL() << scriptlines::kScripts[script].Name << ", " << chars << " characters, seed " << seed << ": "
               << failure << "\nsteps: " << steps;
      }
    }
  }
  Application->OnException = nullptr;
}

// Seeded random edit sequences on a line of every script of ScriptLines.h (Latin the control) of
// 200 to 20,000 characters between two short lines, made of runs of commands that reach what
// single commands rarely do: a long line emptied and joined with the next (Shift+End and Delete,
// Delete to the line's end and Delete, Backspace at the next line's start), column mode switched
// around a paste and its undo, typing blanks and letters at the end of the widest line (also with
// the scroll width a cell or two past it), and long
// histories with column blocks undone and redone, and word moves back from a place in the text;
// between them, single commands of every kind.
// Everything is held against the plain model (text, clipboard, positions at cluster edges) and,
// on the shorter lines after every step, against a fresh control.
TEST(SxEditUndoExact, RandomEditRunsOnLongLinesOfEveryScript) {
  editscript::TSession s;
  editscript::TRunner runner(&s);
  Application->OnException = [](TObject*, Exception& e) {
    ADD_FAILURE() << "unexpected " << e.ClassName() << ": " << e.Message();
  };
  // Runs of (op, argument) pairs as TRunner::Step reads them; an argument of 255 is left random.
  using Run = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
  const Run runs[] = {
      // Home, Shift+End, Delete, Delete; Home, Ctrl+Shift+Y, Delete; Ctrl+Shift+Y, Down, Home, Backspace.
      {{8, 4}, {11, 5}, {6, 1}, {6, 1}},
      {{8, 4}, {6, 4}, {6, 1}},
      {{6, 4}, {8, 3}, {8, 4}, {6, 0}},
      // Column mode, Shift+Down, paste, normal mode, Undo, paste.
      {{13, 1}, {11, 3}, {17, 255}, {17, 0}, {13, 0}, {20, 1}, {17, 0}},
      // End, then "ab cd" and "  x" (kChars: a 0, B 1, blank 2, x 12).
      {{8, 5}, {0, 0}, {0, 1}, {0, 2}, {0, 12}, {0, 0}},
      {{8, 5}, {0, 2}, {0, 2}, {0, 12}},
      // A column block moved and typed over, then undone and redone at length.
      {{13, 1}, {10, 255}, {11, 1}, {11, 3}, {0, 255}, {6, 0}, {20, 1}, {20, 1}, {20, 0}, {20, 0}, {20, 1}},
      // A place in the text, then Ctrl+Left over word after word.
      {{10, 255}, {8, 6}, {8, 6}, {8, 6}, {8, 6}},
  };
  static const std::uint8_t kSingles[] = {10, 8, 0, 11, 6, 16, 17, 18, 20, 13, 19, 5};
  std::uint32_t seed = 0;
  for (int script = 0; script < scriptlines::kEveryScript; ++script) {
    for (const int chars : {200, 2000, 20000}) {
      const std::vector<std::string> text = {"select x,", scriptlines::ScriptLine(script, chars),
                                             scriptlines::ScriptLine(0, 300)};
      runner.FreshEachStep = chars <= 2000;
      // Rounds at the window's scroll width, then one in the window's options with the scroll
      // width a cell or two past the long line: blanks typed at its end take the caret to the
      // column after the scroll width, where the next key goes in too.
      const int rounds = chars > 2000 ? 1 : 2;
      for (int round = 0; round <= rounds; ++round) {
        const bool nearWidth = round == rounds;
        std::mt19937 rng(nearWidth ? 1000 + seed : ++seed);
        runner.Edit->SetMaxScrollWidth(nearWidth ? GetExpandedLength(text[1], 8) + 1 + static_cast<int>(seed % 2)
                                                 : 1024);
        std::vector<std::uint8_t> bytes = {
            static_cast<std::uint8_t>(nearWidth ? 0
                                                : (seed + static_cast<std::uint32_t>(round)) % editscript::kOptionSets),
            0};
        // The caret on the long line first.
        bytes.insert(bytes.end(), {8, 3});
        while (bytes.size() < 2 + 2 * 40) {
          if (rng() % 3 == 0) {
            bytes.push_back(kSingles[rng() % std::size(kSingles)]);
            bytes.push_back(static_cast<std::uint8_t>(rng()));
            continue;
          }
          for (const auto& [op, arg] : runs[rng() % std::size(runs)]) {
            bytes.push_back(op);
            bytes.push_back(arg == 255 ? static_cast<std::uint8_t>(rng()) : arg);
          }
        }
        editscript::TBytes in(bytes.data(), bytes.size());
        const std::string failure = runner.Run(in, bytes.size() / 2, &text);
        if (failure.empty()) continue;
        std::string steps;
        for (const std::string& st : runner.Log) steps += st + "; ";
        FAIL() << scriptlines::kScripts[script].Name << ", " << chars << " characters, seed " << seed
               << (nearWidth ? ", scroll width near the line's" : "") << ": " << failure << "\nsteps: " << steps;
      }
    }
  }
  Application->OnException = nullptr;
}
