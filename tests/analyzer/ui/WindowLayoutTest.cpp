// How the window's pages share its size: the SQL editor and the results in a low window, the PLAN
// tree in a wide one, what the user dragged a splitter to; and the boxes of a run's errors.

#include "MainFormTestUtil.h"

#include "analyzer/ui/PaneSplit.h"
#include "analyzer/ui/UiUtils.h"

namespace {
TOwned<TfrmMain> ShownWindow() {
  TOwned<TfrmMain> f(new TfrmMain(nullptr));
  f->Show();
  return f;
}

int PageHeight(TfrmMain* f) { return f->tshtSQL->ClientHeight(); }

// Drags a splitter by `delta` pixels across itself.
void Drag(TWindowSession& s, TSplitter* splitter, int delta) {
  const bool across = splitter->Align() == alLeft;
  const TPoint at = splitter->ClientToScreen(TPoint{splitter->Width() / 2, splitter->Height() / 2});
  s.MoveTo(at);
  s.Press();
  s.MoveTo(POINT{at.x + (across ? delta : 0), at.y + (across ? 0 : delta)});
  s.Release();
}
}  // namespace

TEST(PaneSplit, FirstPaneSizeKeepsBothMinimums) {
  struct Case {
    int room, wanted, expected;
  } cases[] = {
      {600, 297, 297},  // room enough: as wanted
      {377, 297, 297},  // just enough for the second's minimum
      {300, 297, 220},  // the first gives way
      {160, 297, 80},   // both at their minimums
      {100, 297, 50},   // too small for both: shared by their minimums
      {600, 10, 80},    // never under its own minimum
      {0, 297, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstPaneSize(c.room, c.wanted, 80, 80), c.expected) << c.room;
  EXPECT_EQ(FirstPaneSize(250, 0, 100, 150), 100);
  EXPECT_EQ(FirstPaneSize(200, 0, 100, 150), 80) << "shared 100 : 150";
}

// A low window takes height from the editor before the results, down to a few lines of each,
// so the results never vanish and the editor's bottom stays on its panel; a higher window gives
// the editor its height back. A height the user dragged the splitter to is kept the same way.
TEST(GuiMainWindow, SqlPageKeepsEditorAndResultsInALowWindow) {
  TWindowSession s;
  TOwned<TfrmMain> f = ShownWindow();
  const int designPage = PageHeight(f.get());
  const int chrome = f->ClientHeight() - designPage;  // menu, tool bar, tabs, status bar
  EXPECT_EQ(f->pnlSQLEdit->Height(), 297);
  const auto check = [&](int pageHeight, int editor) {
    f->SetClientSize(f->ClientWidth(), pageHeight + chrome);
    ASSERT_EQ(PageHeight(f.get()), pageHeight);
    EXPECT_EQ(f->pnlSQLEdit->Height(), editor) << pageHeight;
    EXPECT_EQ(f->pnlPLANDisplay->Height(), pageHeight - editor - f->splSQL->Height()) << pageHeight;
    EXPECT_EQ(f->splSQL->Top(), editor) << pageHeight;
    const TRect edit = f->memSQL->Control()->BoundsRect();
    EXPECT_LE(edit.bottom, f->pnlSQLEdit->ClientHeight()) << "the editor's scroll bar is on its panel";
  };
  check(designPage, 297);
  check(297 + 6 + MinSQLPaneHeight, 297);
  check(280, 280 - 6 - MinSQLPaneHeight);
  check(6 + 2 * MinSQLPaneHeight, MinSQLPaneHeight);
  check(106, 50);
  check(600, 297);
  // The user's height: kept in a high window, given up in a low one, back again.
  Drag(s, f->splSQL, -97);
  EXPECT_EQ(f->pnlSQLEdit->Height(), 200);
  check(200, 200 - 6 - MinSQLPaneHeight);
  check(700, 200);
}

// The PLAN tree keeps its share of the page's width: a maximised window shows its captions
// whole; restored, it is as wide as before; a width the user dragged to is a share too.
TEST(GuiMainWindow, PlanTreeTakesItsShareOfTheWidth) {
  TWindowSession s;
  TOwned<TfrmMain> f = ShownWindow();
  f->SetActivePage(1);
  const auto room = [&] { return f->tshtIndices->ClientWidth() - f->splAnalysis->Width(); };
  const int designRoom = room();
  EXPECT_EQ(f->pnlTree->Width(), 249);
  const TRect design = f->BoundsRect();
  const TRect work = Screen->WorkAreaRect();
  const auto maximise = [&] { f->SetBounds(work.left, work.top, work.right - work.left, work.bottom - work.top); };
  maximise();
  ASSERT_GT(room(), designRoom + 300);
  EXPECT_NEAR(f->pnlTree->Width(), 249.0 * room() / designRoom, 1.0);
  EXPECT_EQ(f->splAnalysis->Left(), f->pnlTree->Width());
  f->SetBounds(design.left, design.top, design.right - design.left, design.bottom - design.top);
  EXPECT_EQ(room(), designRoom);
  EXPECT_EQ(f->pnlTree->Width(), 249);
  // Narrow: both keep their minimums.
  f->SetClientSize(MinPlanTreeWidth + MinIndexPanelWidth + 40, f->ClientHeight());
  EXPECT_GE(f->pnlTree->Width(), MinPlanTreeWidth);
  EXPECT_GE(room() - f->pnlTree->Width(), MinIndexPanelWidth);
  f->SetClientSize(657, f->ClientHeight());
  EXPECT_EQ(f->pnlTree->Width(), 249);
  // Dragged to 349: a wider window keeps that share.
  Drag(s, f->splAnalysis, 100);
  EXPECT_EQ(f->pnlTree->Width(), 349);
  maximise();
  EXPECT_NEAR(f->pnlTree->Width(), 349.0 * room() / designRoom, 1.0);
}
