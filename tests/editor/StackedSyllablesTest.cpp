// Syllables that their font joins across Unicode's clusters, drawn in installed fonts and held to
// Qt's own drawing. The application object that drawing needs changes the clipboard of the tests
// that run after it in the same program: the file's name puts these after those.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "EditorTestUtil.h"
#include "ScriptLines.h"
#include "editor/SxHighlighterSQL.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/TextReference.h"

namespace {

void SetLines(TCustomSxEdit* e, std::initializer_list<const char*> lines) {
  e->Lines()->Clear();
  for (const char* l : lines) e->Lines()->Add(l);
}

// The editor's first row as a paint clipped to `clip` leaves it, the columns of `clip` only.
std::vector<Pixel> PaintedRow(TSxMemo* e, RECT clip) {
  HDC dc = CreateCompatibleDC(HDC());
  HBITMAP bmp = CreateCompatibleBitmap(dc, e->ClientWidth(), e->ClientHeight());
  HBITMAP old = SelectObject(dc, bmp);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  e->Perform(WM_PAINT, static_cast<WPARAM>(dc.value), 0);
  const Surface& px = *BitmapSurface(bmp);
  std::vector<Pixel> out;
  for (int y = 0; y < e->RowHeight(); ++y)
    for (int x = clip.left; x < clip.right; ++x) out.push_back(px.At(x, y) & 0xFFFFFF);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return out;
}

}  // namespace

// A consonant that a stacker (Khmer's coeng, Myanmar's virama, a kinzi) sets under or over the
// one before, and Myanmar's AA and visarga after their consonant, are clusters of their own for
// the caret and the cells, but one syllable to their font: drawn as Qt draws the syllable, over
// the cells of its clusters. Each piece of the line (a syllable or a cluster) must show, somewhere
// in its cells, exactly the pixels of Qt's drawing of that piece alone.
TEST(SxEditSyllables, StackedSyllablesDrawAsTheirFontShapesThem) {
  TEditorSession s;
  SetFontSource(nullptr);
  EnsureGuiApplication();
  TEditorForm f;
  TSxMemo* e = f.Edit;
  struct Piece {
    std::string text;
    int cells;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<int> stops;  // the characters the caret stops before, from 1
  } cases[] = {
      {"Khmer", {{"\u1781\u17D2\u1798\u17C2", 3}, {"\u179A", 1}}, {1, 3, 5, 6}},
      {"two stacks in a row", {{"\u179F\u17D2\u178F\u17D2\u179A\u17B8", 3}}, {1, 3, 5, 7}},
      {"Myanmar", {{"\u1000", 1}, {"\u1019\u1039\u1018\u102C", 3}}, {1, 2, 4, 5, 6}},
      {"a stack at the end", {{"\u1017\u102F", 1}, {"\u1012\u1039\u1013", 2}}, {1, 3, 5, 6}},
      {"a kinzi", {{"\u1019", 1}, {"\u1004\u103A\u1039\u1002", 2}, {"\u101C\u102C", 2}}, {1, 2, 5, 6, 7, 8}},
      {"vowel signs and a visarga", {{"\u1000\u1031\u102C", 3}, {"\u1000\u102C\u1038", 3}}, {1, 3, 4, 5, 6, 7}},
  };
  const int w = e->CharWidth(), h = e->RowHeight();
  const LOGFONT lf = e->Font()->LogFont();
  HDC measure = CreateCompatibleDC(HDC());
  HFONT font = CreateFontIndirect(lf), old = SelectObject(measure, font);
  TEXTMETRIC tm;
  GetTextMetrics(measure, &tm);
  SelectObject(measure, old);
  DeleteObject(font);
  DeleteDC(measure);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line;
    for (const Piece& p : c.pieces) line += p.text;
    SetLines(e, {line.c_str()});
    // The caret and the cells count Unicode's clusters.
    e->SetCaretPosInternal(BufferCoord(1, 1));
    int columns = 0;
    for (const Piece& p : c.pieces) columns += p.cells;
    for (int stop : c.stops) {
      EXPECT_EQ(e->CaretPos(), BufferCoord(stop, 1));
      e->ProcessCommand(ecRight, 0, nullptr);
    }
    EXPECT_EQ(e->BufferToDisplayPos(BufferCoord(c.stops.back(), 1)).Column, columns + 1);

    HDC dc = CreateCompatibleDC(HDC());
    HBITMAP bmp = CreateCompatibleBitmap(dc, e->ClientWidth(), e->ClientHeight());
    HBITMAP oldBmp = SelectObject(dc, bmp);
    e->Perform(WM_PAINT, static_cast<WPARAM>(dc.value), 0);
    const Surface& px = *BitmapSurface(bmp);
    int column = 1;
    for (const Piece& p : c.pieces) {
      const TPoint at = e->RowColumnToPixels(DisplayCoord(column, 1));
      const int width = p.cells * w;
      const int pictureWidth = width + 6 * w;
      // Qt's drawing of the piece with its left edge at 3 cells in; it may stand anywhere in
      // the piece's cells.
      const TReferenceLine qt = ReferenceTextLine(lf.lfFaceName, -lf.lfHeight, p.text, POINT{3 * w, 0},
                                                  tm.tmAscent, false, pictureWidth, h);
      int ink = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < width; ++x) ink += (px.At(at.x + x, at.y + y) & 0xFFFFFF) != 0xFFFFFF;
      EXPECT_GT(ink, 10) << p.text;
      bool found = false;
      for (int shift = 0; shift <= 6 * w && !found; ++shift) {
        bool same = true;
        for (int y = 0; y < h && same; ++y)
          for (int x = 0; x < width && same; ++x)
            same = (px.At(at.x + x, at.y + y) & 0xFFFFFF) ==
                   qt.Pixels[static_cast<std::size_t>(y * pictureWidth + x + shift)];
        found = same;
      }
      EXPECT_TRUE(found) << p.text << " is not drawn as Qt draws it";
      column += p.cells;
    }
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
}

// A selection's end between the clusters of a syllable: each side draws the whole syllable in its
// colours, clipped to its cells, so the cells outside the selection keep the pixels they show
// with none.
TEST(SxEditSyllables, ASelectionKeepsTheSyllablesShape) {
  TEditorSession s;
  SetFontSource(nullptr);
  EnsureGuiApplication();
  TEditorForm f;
  TSxMemo* e = f.Edit;
  struct Case {
    const char* what;
    const char* line;
    int selFrom, selTo;  // characters, from 1
    int cellFrom, cellTo;  // the unselected cells compared, from 1
  } cases[] = {
      {"the first cluster of a Khmer stack", "\u1781\u17D2\u1798\u17C2\u179A", 1, 3, 2, 5},
      {"its last", "\u1781\u17D2\u1798\u17C2\u179A", 3, 5, 1, 2},
      {"the middle of two stacks", "\u179F\u17D2\u178F\u17D2\u179A\u17B8", 3, 5, 1, 2},
      {"Myanmar AA after a stack", "\u1000\u1019\u1039\u1018\u102C", 5, 6, 1, 4},
  };
  const int h = e->RowHeight();
  const RECT row{0, 0, e->ClientWidth(), h};
  std::vector<Pixel> plain, selected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLines(e, {c.line, "x"});
    e->SetCaretPosInternal(BufferCoord(1, 2));  // no caret line colours
    plain = PaintedRow(e, row);
    e->SetSelBegin(BufferCoord(c.selFrom, 1));
    e->SetSelEnd(BufferCoord(c.selTo, 1));
    ASSERT_TRUE(e->HasSelection());
    selected = PaintedRow(e, row);
    const int left = e->RowColumnToPixels(DisplayCoord(c.cellFrom, 1)).x,
              right = e->RowColumnToPixels(DisplayCoord(c.cellTo, 1)).x;
    int differ = 0, ink = 0;
    for (int y = 0; y < h; ++y)
      for (int x = left; x < right; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * e->ClientWidth() + x);
        differ += plain[at] != selected[at];
        ink += plain[at] != 0xFFFFFF;
      }
    EXPECT_GT(ink, 10);
    EXPECT_EQ(differ, 0);
  }
}

// A paint of some columns only (a part of the window uncovered, a scroll): a syllable that their
// edge cuts shows in them as in a paint of the whole line.
TEST(SxEditSyllables, APaintOfSomeColumnsKeepsTheSyllablesShape) {
  TEditorSession s;
  SetFontSource(nullptr);
  EnsureGuiApplication();
  TEditorForm f;
  TSxMemo* e = f.Edit;
  struct Case {
    const char* what;
    const char* line;
    int cellFrom, cellTo;  // the columns painted, from 1
  } cases[] = {
      {"the end of a Khmer stack", "a\u1781\u17D2\u1798\u17C2\u179A", 3, 6},
      {"its start", "a\u1781\u17D2\u1798\u17C2\u179A", 1, 3},
      {"the end of a Myanmar stack", "\u1000\u1019\u1039\u1018\u102C", 3, 5},
  };
  const int h = e->RowHeight(), width = e->ClientWidth();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLines(e, {c.line, "x"});
    e->SetCaretPosInternal(BufferCoord(1, 2));
    const RECT cut{e->RowColumnToPixels(DisplayCoord(c.cellFrom, 1)).x, 0,
                   e->RowColumnToPixels(DisplayCoord(c.cellTo, 1)).x, h};
    const std::vector<Pixel> whole = PaintedRow(e, RECT{0, 0, width, h}), part = PaintedRow(e, cut);
    std::vector<Pixel> expected;
    for (int y = 0; y < h; ++y)
      for (int x = cut.left; x < cut.right; ++x) expected.push_back(whole[static_cast<std::size_t>(y * width + x)]);
    int ink = 0;
    for (Pixel p : expected) ink += p != 0xFFFFFF;
    EXPECT_GT(ink, 10);
    EXPECT_EQ(part, expected);
  }
}

// An edit inside a line repaints its row only from the syllable before the change: a stack or a
// sign the edit makes, breaks or takes away changes the shape of the clusters before the caret
// too. The window then shows what a full repaint shows, with the highlighter on a long line (its
// rescan says where colours changed) and without it, after chosen edits and seeded random ones.
TEST(SxEditSyllables, AnEditRepaintsTheRowAsAFullRepaint) {
  TEditorSession s;
  SetFontSource(nullptr);
  EnsureGuiApplication();
  TSxSQLSx hl(nullptr);
  hl.SetSQLDialect(sqlInterbase6);
  hl.CommentAttri->SetForeground(clNavy);
  hl.StringAttri->SetForeground(clMaroon);
  TEditorForm f;
  TSxMemo* e = f.Edit;
  int narrow = 0;  // paints that left part of the edited row alone
  e->OnPaint = [&](TObject*, TCanvas* c) {
    RECT r;
    GetClipBox(c->Handle(), &r);
    narrow += r.left > 2 * e->CharWidth() && r.bottom - r.top == e->RowHeight();
  };
  auto sameAsFullRepaint = [&] {
    const Surface edited = s.Snapshot(e->Handle());
    e->Invalidate();
    const Surface full = s.Snapshot(e->Handle());
    for (int y = 0; y < full.Height(); ++y)
      for (int x = 0; x < full.Width(); ++x)
        if (edited.At(x, y) != full.At(x, y)) {
          ADD_FAILURE() << "differs at " << x << "," << y;
          return false;
        }
    return true;
  };
  // Keys: '<' Backspace, '>' Delete, else typed.
  auto press = [&](const std::string& keys) {
    for (std::size_t p = 0; p < keys.size();) {
      const char32_t c = Utf8Decode(keys, p);
      e->ProcessCommand(c == U'<' ? ecDeleteLastChar : c == U'>' ? ecDeleteChar : ecChar, c, nullptr);
    }
  };
  const std::string padding(4000, 'x');
  struct Case {
    const char* what;
    const char* text;  // after "ab ", and after the padding with the highlighter
    int at;            // the caret's character in it, from 1
    const char* keys;
  } cases[] = {
      {"a Myanmar stack typed", "\u1000\u1019\u1039 \u1000", 4, "\u1018"},
      {"a Myanmar stack deleted", "\u1000\u1019\u1039\u1018\u102C \u1000", 4, ">"},
      {"its virama taken back", "\u1000\u1019\u1039\u1018\u102C \u1000", 4, "<"},
      {"AA after a stack deleted", "\u1000\u1019\u1039\u1018\u102C \u1000", 5, ">"},
      {"AA typed after a stack", "\u1000\u1019\u1039\u1018 \u1000", 5, "\u102C"},
      {"a kinzi typed", "\u1019\u1004\u103A \u101C", 4, "\u1039\u1002"},
      {"a Khmer stack deleted", "a\u1781\u17D2\u1798\u17C2\u179A", 4, ">"},
      {"a Khmer coeng typed", "a\u1781\u1798\u17C2\u179A", 3, "\u17D2"},
  };
  for (const bool highlighted : {false, true}) {
    e->SetHighlighter(highlighted ? &hl : nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (highlighted ? ", highlighted" : ""));
      const std::string head = highlighted ? "ab " + padding + " " : "ab ";
      SetLines(e, {"x", (head + c.text + " /* c */ yz").c_str(), "y"});
      TBufferCoord at{static_cast<int>(Utf8Length(head)) + c.at, 2};
      e->ProcessCommand(ecGotoXY, 0, &at);
      s.Snapshot(e->Handle());
      press(c.keys);
      ASSERT_TRUE(sameAsFullRepaint());
    }
  }
  // An italic letter's overhang into the cell after it stays.
  e->SetHighlighter(nullptr);
  e->Font()->SetStyle(TFontStyles{fsItalic});
  for (const char* keys : {"q", ">", "<", "\u1019"}) {
    SCOPED_TRACE(testing::Message() << "italic, keys " << keys);
    SetLines(e, {"x", "ffff/fffVfW//\u1000\u1019ff", "y"});
    TBufferCoord at{8, 2};
    e->ProcessCommand(ecGotoXY, 0, &at);
    s.Snapshot(e->Handle());
    press(keys);
    ASSERT_TRUE(sameAsFullRepaint());
  }
  e->Font()->SetStyle(TFontStyles());
  // Random edits in lines of the scripts that stack, and of them all mixed.
  std::mt19937 rng(20261217);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const int scripts[] = {2, 3, scriptlines::kEveryScript - 1};
  for (const bool highlighted : {false, true}) {
    e->SetHighlighter(highlighted ? &hl : nullptr);
    for (const int script : scripts) {
      const std::u32string words = Utf8ToUcs4(scriptlines::kScripts[script].Words);
      SetLines(e, {"x", scriptlines::ScriptLine(script, highlighted ? 1500 : 200).c_str(), "y"});
      for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(testing::Message() << scriptlines::kScripts[script].Name << (highlighted ? ", highlighted" : "")
                                        << " step " << step);
        TBufferCoord at{1 + static_cast<int>(pick(static_cast<std::size_t>(e->Lines()->CharCount(1)) + 1)), 2};
        e->ProcessCommand(ecGotoXY, 0, &at);
        e->SetLeftColumn(std::max(1, e->BufferToDisplayPos(e->CaretPos()).Column - 20));
        s.Snapshot(e->Handle());
        std::string keys;
        for (std::size_t n = 1 + pick(3); n > 0; --n) {
          const std::size_t k = pick(words.size() + 4);
          if (k < words.size())
            Utf8Append(keys, words[k]);
          else
            keys += k % 2 ? '<' : '>';
        }
        // Now and then inside an update of the lines that scrolls sideways before it ends.
        const bool inUpdate = pick(4) == 0;
        if (inUpdate) e->Lines()->BeginUpdate();
        press(keys);
        if (inUpdate) {
          e->SetLeftColumn(e->LeftColumn() + 1 + static_cast<int>(pick(3)));
          e->Lines()->EndUpdate();
        }
        ASSERT_TRUE(sameAsFullRepaint()) << "keys " << keys << (inUpdate ? ", in an update" : "");
      }
    }
  }
  EXPECT_GT(narrow, 20);
  e->SetHighlighter(nullptr);
}
