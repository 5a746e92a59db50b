// The character grid with wide and zero-width characters: a character of East Asian width W
// or F takes two cells, one of no cells goes with the character before it. Columns, tabs,
// clicks, column blocks, word wrap and the painted pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorTestUtil.h"
#include "editor/SxWordWrap.h"

namespace {

void SetLines(TCustomSxEdit* e, std::initializer_list<const char*> lines) {
  e->Lines()->Clear();
  for (const char* l : lines) e->Lines()->Add(l);
}

}  // namespace

TEST(SxEditCells, ColumnsAndTabStops) {
  TEditorSession s;
  TEditorForm f;
  TSxMemo* e = f.Edit;
  e->SetTabWidth(4);
  SetLines(e, {"a\u65E5b\tc", "e\u0301x\ty", "\U0001F44D\U0001F3FDz", "\u0301a", "\t\u0301a", "\uFF21\uFF22\uFF23"});
  struct Case {
    TBufferCoord buffer;
    int column;
  } cases[] = {
      {{1, 1}, 1}, {{2, 1}, 2}, {{3, 1}, 4}, {{4, 1}, 5}, {{5, 1}, 9}, {{6, 1}, 10},  // the tab after 日 stops at 8
      {{1, 2}, 1}, {{3, 2}, 2}, {{4, 2}, 3}, {{5, 2}, 5},                           // the accent takes no cell
      {{3, 3}, 3}, {{4, 3}, 4},                                                     // emoji and skin tone: two
      {{2, 4}, 2}, {{3, 4}, 3},                                                     // an accent alone takes one
      {{2, 5}, 5}, {{3, 5}, 6},                                                     // and after a tab too
      {{2, 6}, 3}, {{4, 6}, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(e->BufferToDisplayPos(c.buffer), DisplayCoord(c.column, c.buffer.Line))
        << c.buffer.Char << "," << c.buffer.Line;
  // The second cell of a wide character is the position after it; a cell of a tab is the tab's.
  struct Back {
    TDisplayPoint display;
    int chr;
  } back[] = {{{2, 1}, 2}, {{3, 1}, 3}, {{4, 1}, 3}, {{6, 1}, 4}, {{2, 3}, 3}, {{2, 2}, 3}, {{6, 6}, 4}};
  for (const auto& b : back)
    EXPECT_EQ(e->DisplayToBufferPos(b.display).Char, b.chr) << b.display.Column << "," << b.display.Row;
  EXPECT_EQ(e->Lines()->ExpandedLength(0), 9);
  EXPECT_EQ(e->Lines()->ExpandedLength(5), 6);
  EXPECT_EQ(e->Lines()->LengthOfLongestLine(), 9);
}

// A character with an emoji form followed by VARIATION SELECTOR-16 is shown as emoji: two
// cells, wherever columns are counted; the text-presentation selector keeps it in one.
TEST(SxEditCells, EmojiPresentationTakesTwoCells) {
  TEditorSession s;
  TEditorForm f;
  TSxMemo* e = f.Edit;
  e->SetTabWidth(4);
  SetLines(e, {"\u2764\uFE0Fa", "\u263A\uFE0Eb", "x\u263A\uFE0F\ty", "1\uFE0F\u20E3c", "\uFE0Fd"});
  struct Case {
    TBufferCoord buffer;
    int column;
  } cases[] = {
      {{3, 1}, 3}, {{4, 1}, 4},              // the heart as emoji
      {{3, 2}, 2}, {{4, 2}, 3},              // as text: one
      {{2, 3}, 2}, {{4, 3}, 4}, {{5, 3}, 5},  // the tab after it stops at 4
      {{4, 4}, 3},                           // a keycap
      {{2, 5}, 2},                           // a selector alone takes one
  };
  for (const auto& c : cases)
    EXPECT_EQ(e->BufferToDisplayPos(c.buffer), DisplayCoord(c.column, c.buffer.Line))
        << c.buffer.Char << "," << c.buffer.Line;
  EXPECT_EQ(e->Lines()->ExpandedLength(0), 3);
  EXPECT_EQ(e->Lines()->ExpandedLength(2), 5);
  // The caret passes the emoji whole; a click in its second cell takes its nearer edge.
  e->SetCaretPosInternal(BufferCoord(1, 1));
  e->ProcessCommand(ecRight, 0, nullptr);
  EXPECT_EQ(e->CaretPos(), BufferCoord(3, 1));
  // The heart stands in cells 1 and 2: pixels 2 to 17, its middle at 10.
  s.Click(f.At(5, 8));
  EXPECT_EQ(e->CaretPos(), BufferCoord(1, 1));
  s.Advance(600);
  s.Click(f.At(13, 8));
  EXPECT_EQ(e->CaretPos(), BufferCoord(3, 1));
  // Painted as one character of two cells.
  const std::vector<GdiRecord> texts = TextCalls(RecordPaint(e));
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "\u2764\uFE0Fa");
  EXPECT_EQ(texts[0].dx, (std::vector<int>{16, 0, 8}));
  EXPECT_EQ(texts[1].dx, (std::vector<int>{8, 0, 8}));

  // Typed after a heart, or taken away, the selector changes the heart's cells: in a long line
  // (whose index keeps marks) where a mark stands right after the heart, and in a long plain
  // line after a digit.
  for (const char* head : {"\u2764", "1"}) {
    const std::string before = std::string(127, 'a') + head;
    e->Lines()->Clear();
    e->Lines()->Add(before + "\u00E9" + std::string(300, 'b'));
    e->Lines()->Add(before + std::string(300, 'b'));
    for (int line : {1, 2}) {
      const int at = 129;  // the character after the heart or the digit
      TSxEditStringList fresh;
      auto check = [&](const char* what) {
        fresh.Clear();
        fresh.Add(e->Lines()->LineRef(line - 1));
        for (int c : {at - 1, at, at + 1, at + 100, at + 250})
          EXPECT_EQ(e->Lines()->CharToColumn(line - 1, c), fresh.CharToColumn(0, c)) << what << " " << head << " " << c;
        EXPECT_EQ(e->Lines()->ExpandedLength(line - 1), fresh.ExpandedLength(0)) << what;
      };
      e->Lines()->CharToColumn(line - 1, 300);  // the index is built
      e->SetCaretPosInternal(BufferCoord(at, line));
      e->ProcessCommand(ecChar, U'\uFE0F', nullptr);
      check("typed");
      EXPECT_EQ(e->Lines()->CharToColumn(line - 1, at + 1), 130);
      e->Undo();  // the selector alone taken away
      check("undone");
      EXPECT_EQ(e->Lines()->CharToColumn(line - 1, at), 129);
      e->Redo();
      check("redone");
      e->ProcessCommand(ecDeleteLastChar, 0, nullptr);  // the emoji whole
      check("deleted");
    }
  }
}

TEST(SxEditCells, ClicksTakeTheNearerEdgeOfAWideCharacter) {
  TEditorSession s;
  TEditorForm f;
  TSxMemo* e = f.Edit;
  SetLines(e, {"a\u65E5b", "\u65E5\u672C\u8A9E"});
  // 日 stands in cells 2 and 3: pixels 10 to 25, its middle at 18.
  struct Case {
    int x, row, chr;
  } cases[] = {{11, 1, 2}, {14, 1, 2}, {17, 1, 2}, {18, 1, 3}, {21, 1, 3}, {25, 1, 3},
               {3, 2, 1},  {9, 2, 1},  {10, 2, 2}, {17, 2, 2}, {25, 2, 2}, {26, 2, 3}};
  for (const auto& c : cases) {
    s.Click(f.At(c.x, (c.row - 1) * 16 + 8));
    s.Advance(600);  // no double click
    EXPECT_EQ(e->CaretPos(), BufferCoord(c.chr, c.row)) << c.x << "," << c.row;
  }
}

TEST(SxEditCells, ColumnBlockEdgesTakeWideCharactersWhole) {
  TEditorSession s;
  TEditorForm f;
  TSxMemo* e = f.Edit;
  SetLines(e, {"ab\u65E5cd", "\u65E5\u672C\u8A9Ex", "abcdef"});
  e->SetSelectionMode(smColumn);
  // Columns 2 to 4: "b" and 日 whole, 日本 whole (2 falls in 日, 3 starts 本), "bc".
  e->SetSelBegin(BufferCoord(2, 1));
  e->SetSelEnd(BufferCoord(4, 3));
  EXPECT_EQ(e->GetSelText(), "b\u65E5\r\n\u65E5\u672C\r\nbc");
  // Painted: the selected cells of line 2 are the four of 日本.
  const std::vector<GdiRecord> calls = RecordPaint(e);
  const COLORREF selBG = ColorToRGB(e->SelectedColor()->Background());
  std::string line2;
  for (const auto& c : TextCalls(calls))
    if (c.points.at(0).y == 16 && c.bkColor == selBG) line2 += c.text;
  EXPECT_EQ(line2, "\u65E5\u672C");
  e->ProcessCommand(ecDeleteChar, 0, nullptr);
  EXPECT_EQ(e->Lines()->Text(), "acd\r\n\u8A9Ex\r\nadef");
}

// A column block's corners stand on lines whose clusters differ: its edges are the corners'
// columns, each counted in the cells of its own line, and every line loses the cells between.
TEST(SxEditCells, ColumnBlockEdgesAreColumnsOfEachLine) {
  TEditorSession s;
  TEditorForm f;
  TSxMemo* e = f.Edit;
  struct Case {
    const char* what;
    const char *line1, *line2;
    const char* selected;
    const char *after1, *after2;
  } cases[] = {
      {"an accent on the anchor's line", "e\u0301abc", "xyzw", "b\r\nz", "e\u0301ac", "xyw"},
      {"an accent on the other line", "xyzw", "e\u0301abc", "z\r\nb", "xyw", "e\u0301ac"},
      {"a consonant with its vowel sign, two cells", "\u0915\u093Fabc", "xyzw", "b\r\nw", "\u0915\u093Fac", "xyz"},
      {"Thai SARA AM, two cells", "\u0E01\u0E33ab", "xyzw", "b\r\nw", "\u0E01\u0E33a", "xyz"},
      {"a conjunct, two cells", "\u0915\u094D\u0937ab", "xyzw", "b\r\nw", "\u0915\u094D\u0937a", "xyz"},
  };
  for (const Case& c : cases) {
    SetLines(e, {c.line1, c.line2});
    e->SetSelectionMode(smNormal);
    for (TSxEditorCommand k : {ecEditorTop, ecRight, ecRight, ecColumnSelect, ecSelRight, ecSelDown})
      e->ProcessCommand(k, 0, nullptr);
    EXPECT_TRUE(e->HasSelection()) << c.what;
    EXPECT_EQ(e->GetSelText(), c.selected) << c.what;
    e->ProcessCommand(ecDeleteChar, 0, nullptr);
    EXPECT_EQ(e->Lines()->Text(), std::string(c.after1) + "\r\n" + c.after2) << c.what;
  }
  // Corners at different characters of the same column make no block: Delete takes one cluster.
  SetLines(e, {"e\u0301x", "ab"});
  e->SetSelectionMode(smColumn);
  e->SetSelBegin(BufferCoord(3, 1));
  e->SetSelEnd(BufferCoord(2, 2));
  e->SetCaretPosInternal(BufferCoord(2, 2));
  EXPECT_FALSE(e->HasSelection());
  e->ProcessCommand(ecDeleteChar, 0, nullptr);
  EXPECT_EQ(e->Lines()->Text(), "e\u0301x\r\na");
}

// A cluster of three cells (an ideograph and a spacing mark): painted as one piece over its cells,
// and a column block's edge in a later cell takes it whole, on screen as in the text.
TEST(SxEditCells, ClusterOfThreeCells) {
  TEditorSession s;
  TEditorForm f;
  TSxMemo* e = f.Edit;
  SetLines(e, {"a\u4E2D\u0903b", "abcdef"});
  EXPECT_EQ(e->BufferToDisplayPos(BufferCoord(4, 1)).Column, 5);
  e->SetSelectionMode(smColumn);
  e->SetSelBegin(BufferCoord(3, 2));  // column 3: the cluster's second cell
  e->SetSelEnd(BufferCoord(4, 1));    // column 5
  EXPECT_EQ(e->GetSelText(), "\u4E2D\u0903\r\ncd");
  const COLORREF selBG = ColorToRGB(e->SelectedColor()->Background());
  std::string selected;
  std::vector<int> dx;
  for (const auto& c : TextCalls(RecordPaint(e)))
    if (c.points.at(0).y == 0 && c.bkColor == selBG) {
      selected += c.text;
      dx = c.dx;
    }
  EXPECT_EQ(selected, "\u4E2D\u0903");
  EXPECT_EQ(dx, (std::vector<int>{24, 0}));
  e->ProcessCommand(ecDeleteChar, 0, nullptr);
  EXPECT_EQ(e->Lines()->Text(), "ab\r\nabef");
}

TEST(SxEditCells, WrapNeverSplitsAWideCharacter) {
  TEditorSession s;
  TEditorForm f(4, 10);
  TSxMemo* e = f.Edit;
  SetLines(e, {"abc\u65E5\u672C\u8A9Edef", "\u65E5\u672C\u8A9E\u65E5\u672C"});
  e->SetWordWrap(true);
  ASSERT_EQ(e->ColumnsInWindow(), 4);
  std::vector<int> rows;
  for (int r = 1; r <= e->WrapPlugin()->RowCount(); ++r) rows.push_back(e->WrapPlugin()->GetRowLength(r));
  // abc | 日本 | 語de | f, then 日本 | 語日 | 本.
  EXPECT_EQ(rows, (std::vector<int>{3, 4, 4, 1, 4, 4, 2}));
  EXPECT_EQ(e->BufferToDisplayPos(BufferCoord(6, 1)), DisplayCoord(1, 3));
  EXPECT_EQ(e->DisplayToBufferPos(DisplayCoord(2, 2)), BufferCoord(5, 1));
  // A window of one cell still takes a wide character whole.
  TSxWordWrapPlugin* wrap = static_cast<TSxWordWrapPlugin*>(e->WrapPlugin());
  wrap->SetRowLimits(1, 1);
  rows.clear();
  for (int r = 1; r <= wrap->RowCount(); ++r) rows.push_back(wrap->GetRowLength(r));
  EXPECT_EQ(rows, (std::vector<int>{1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2}));
}

// Painted pixels: a glyph box (the test font draws each glyph as a box as wide as its
// advance, less one column) stays inside its cells, centred where it is narrower; an accent
// takes no cell, so the letter after it stands in the next one.
TEST(SxEditCells, EachGlyphIsPaintedInsideItsCells) {
  TEditorSession s;
  auto fonts = std::make_shared<FixedFontSource>(8, 12, 4);
  fonts->SetAdvance(U'\u65E5', 13);
  fonts->SetAdvance(U'\U0001F600', 14);
  fonts->SetAdvance(U'\uFF37', 18);
  SetFontSource(fonts);
  TEditorForm f;
  TSxMemo* e = f.Edit;
  SetLines(e, {"a\u65E5b", "e\u0301x", "\U0001F600x", "\uFF37y"});
  const std::vector<GdiRecord> texts = TextCalls(RecordPaint(e));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, "a\u65E5b");
  EXPECT_EQ(texts[0].dx, (std::vector<int>{8, 16, 8}));
  EXPECT_TRUE(texts[0].flags & ETO_CELLS);
  EXPECT_EQ(texts[1].dx, (std::vector<int>{8, 0, 8}));

  HDC dc = CreateCompatibleDC(HDC());
  HBITMAP bmp = CreateCompatibleBitmap(dc, e->ClientWidth(), e->ClientHeight());
  HBITMAP old = SelectObject(dc, bmp);
  e->Perform(WM_PAINT, static_cast<WPARAM>(dc.value), 0);
  auto row = [&](int y) {
    const Surface& px = *BitmapSurface(bmp);
    const Pixel bg = px.At(e->ClientWidth() - 1, y) & 0xFFFFFF;
    std::string out;
    for (int x = 0; x < 36; ++x) out += (px.At(x, y) & 0xFFFFFF) == bg ? '.' : '#';
    return out;
  };
  // Cells start at x = 2, 8 pixels each.
  EXPECT_EQ(row(8), "..#######..############...#######...");        // a, 日 centred in 16, b
  EXPECT_EQ(row(24), "..#######.#######...................");       // e (its accent draws no box), x
  EXPECT_EQ(row(40), "...#############..#######...........");       // 😀 centred, x
  EXPECT_EQ(row(56), "..###############.#######...........");       // Ｗ cut at its cells' edge, y
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

// Clusters as Unicode forms them: a flag, a ZWJ family, a consonant with its spacing vowel sign,
// Thai SARA AM after its consonant, Hangul jamo. One caret stop each, deleted whole, and painted
// as one piece in their cells: two each (the emoji, the syllable, and the clusters of two spacing
// characters, which a cell of one would clip).
TEST(SxEditCells, ClustersAreOneStepAndOnePiece) {
  TEditorSession s;
  TEditorForm f;
  TSxMemo* e = f.Edit;
  const char* line =
      "\U0001F1E9\U0001F1EAx\U0001F468\u200D\U0001F469\u200D\U0001F467\u0915\u093F\u0E01\u0E33\u1100\u1161\u11A8";
  SetLines(e, {line});
  struct Stop {
    int chr, column;
  } stops[] = {{1, 1}, {3, 3}, {4, 4}, {9, 6}, {11, 8}, {13, 10}, {16, 12}};
  e->SetCaretPosInternal(BufferCoord(1, 1));
  for (const Stop& st : stops) {
    EXPECT_EQ(e->CaretPos(), BufferCoord(st.chr, 1));
    EXPECT_EQ(e->BufferToDisplayPos(e->CaretPos()).Column, st.column) << st.chr;
    EXPECT_EQ(e->DisplayToBufferPos(DisplayCoord(st.column, 1)), BufferCoord(st.chr, 1)) << st.chr;
    if (st.chr < 16) e->ProcessCommand(ecRight, 0, nullptr);
  }
  e->ProcessCommand(ecLeft, 0, nullptr);
  EXPECT_EQ(e->CaretPos(), BufferCoord(13, 1));
  const std::vector<GdiRecord> texts = TextCalls(RecordPaint(e));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, line);
  EXPECT_EQ(texts[0].dx, (std::vector<int>{16, 0, 8, 16, 0, 0, 0, 0, 16, 0, 16, 0, 16, 0, 0}));
  // Delete and Backspace take clusters whole; a mark that then goes on the cluster before the
  // caret takes the caret to that cluster's end, where it keeps its column.
  struct Edit {
    const char* text;
    int at;
    TSxEditorCommand command;
    const char* after;
    int caret;
  } edits[] = {
      {line, 1, ecDeleteChar, line + 8, 1},
      {line, 9, ecDeleteLastChar, "\U0001F1E9\U0001F1EAx\u0915\u093F\u0E01\u0E33\u1100\u1161\u11A8", 4},
      {"\U0001F1E9\U0001F1EA\U0001F1EB", 3, ecDeleteChar, "\U0001F1E9\U0001F1EA", 3},
      {"a\t\u093F", 2, ecDeleteChar, "a\u093F", 3},
      {"a\t\u093F", 3, ecDeleteLastChar, "a\u093F", 3},
  };
  for (const Edit& ed : edits) {
    SetLines(e, {ed.text});
    e->SetCaretPosInternal(BufferCoord(ed.at, 1));
    e->ProcessCommand(ed.command, 0, nullptr);
    EXPECT_EQ(e->Lines()->Get(0), ed.after) << ed.text << " " << ed.at;
    EXPECT_EQ(e->CaretPos(), BufferCoord(ed.caret, 1)) << ed.text << " " << ed.at;
  }
}

// The caret of overwrite mode is a block as wide as the character it stands on.
TEST(SxEditCells, BlockCaretCoversAWideCharacterWhole) {
  TEditorSession s;
  TEditorForm f;
  TSxMemo* e = f.Edit;
  SetLines(e, {"a\u65E5b\u2764\uFE0F\te\u0301"});
  e->SetInsertMode(false);
  struct Case {
    int chr, width;
  } cases[] = {{1, 8}, {2, 16}, {3, 8}, {4, 16}, {6, 8}, {7, 8}, {9, 8}, {2, 16}};
  for (const Case& c : cases) {
    e->SetCaretPosInternal(BufferCoord(c.chr, 1));
    const win::TCaretState caret = win::CaretState();
    EXPECT_EQ(caret.rect.right - caret.rect.left, c.width) << c.chr;
    EXPECT_EQ(caret.rect.left, e->RowColumnToPixels(e->CaretDisplayPos()).x) << c.chr;
  }
  // The line of insert mode stays a line.
  e->SetInsertMode(true);
  EXPECT_EQ(win::CaretState().rect.right - win::CaretState().rect.left, 2);
}

// Word wrap lays the rows again from the character before an emoji selector typed after it or
// taken away: the row that ends just before the selector may have to end before the character.
TEST(SxEditCells, WrapFollowsAnEmojiSelector) {
  TEditorSession s;
  TEditorForm f(10, 10);
  TSxMemo* e = f.Edit;
  e->SetWordWrap(true);
  TEditorForm g(10, 10);
  TSxMemo* fresh = g.Edit;
  fresh->SetWordWrap(true);
  for (int at = 8; at <= 12; ++at) {
    // A heart among letters, rows of ten cells (no break in the letters).
    const std::string line = std::string(static_cast<std::size_t>(at - 1), 'a') + "\u2764" + std::string(120, 'b');
    SetLines(e, {line.c_str()});
    e->SetCaretPosInternal(BufferCoord(at + 1, 1));
    e->ProcessCommand(ecChar, U'\uFE0F', nullptr);
    for (int step = 0; step < 2; ++step) {
      SetLines(fresh, {e->Lines()->LineRef(0).c_str()});
      ASSERT_EQ(e->DisplayRowCount(), fresh->DisplayRowCount()) << at << "," << step;
      for (int c = 1; c <= e->Lines()->CharCount(0) + 1; ++c)
        ASSERT_EQ(e->BufferToDisplayPos(BufferCoord(c, 1)), fresh->BufferToDisplayPos(BufferCoord(c, 1)))
            << at << "," << step << ": " << c;
      e->Undo();
    }
  }
}
