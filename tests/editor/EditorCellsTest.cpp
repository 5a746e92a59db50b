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
