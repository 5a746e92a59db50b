// Tree view, chart, status bar and page control: behaviour and what they paint.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "FormsTestUtil.h"
#include "platform/forms/Chart.h"
#include "platform/forms/ComCtrls.h"
#include "platform/gdi/Printers.h"

using Lines = std::vector<String>;

namespace {
// Only the root gets image indices here; JOIN, A and B are left without, and the painting test
// relies on that. The tree has three levels: PLAN, then JOIN, then the two leaves.
struct TTreeForm : TForm {
  TTreeForm() : TForm(nullptr) {
    SetBorderStyle(bsNone);
    SetBounds(0, 0, 300, 200);
    images = new TImageList(this);
    // Two solid images, index 0 red and index 1 blue, so the colour of a single painted pixel
    // tells which index was used.
    for (TColor c : {clRed, clBlue}) {
      TBitmap b(16, 16);
      b.Canvas()->Brush()->SetColor(c);
      b.Canvas()->FillRect(Bounds(0, 0, 16, 16));
      images->Add(&b, nullptr);
    }
    tree = new TTreeView(this);
    tree->SetParent(this);
    tree->SetAlign(alClient);
    tree->SetImages(images);
    root = tree->Items()->AddChildObject(nullptr, "PLAN", nullptr);
    root->SetImageIndex(0);
    root->SetSelectedIndex(1);
    join = tree->Items()->AddChild(root, "JOIN");
    a = tree->Items()->AddChild(join, "A NATURAL");
    b = tree->Items()->AddChild(join, "B INDEX (PK_B)");
  }
  TImageList* images;
  TTreeView* tree;
  // These point at nodes held by the tree. Deleting JOIN takes A and B with it, so join, a and b
  // must not be used after that.
  TTreeNode *root, *join, *a, *b;
};

Lines Texts(const std::vector<TTreeNode*>& rows) {
  Lines l;
  for (auto* n : rows) l.push_back(n->Text());
  return l;
}
}  // namespace

TEST(TreeView, NodesExpandSelectAndDelete) {
  TFormsSession s;
  TTreeForm f;
  Lines changes;
  // A null node means the selection became empty, and it is logged as "(none)". The whole sequence
  // is checked once, at the end of the test.
  f.tree->OnChange = [&](TObject*, TTreeNode* n) { changes.push_back(n ? n->Text() : "(none)"); };
  EXPECT_EQ(f.tree->Items()->Count(), 4);
  // Adding children does not expand their parent, so only the root has a row at first.
  EXPECT_EQ(Texts(f.tree->VisibleNodes()), (Lines{"PLAN"}));
  f.tree->FullExpand();
  EXPECT_EQ(Texts(f.tree->VisibleNodes()), (Lines{"PLAN", "JOIN", "A NATURAL", "B INDEX (PK_B)"}));
  // Levels count from 0 at the root: PLAN 0, JOIN 1, B 2. The absolute index runs depth first over
  // all nodes: PLAN 0, JOIN 1, A 2, B 3.
  EXPECT_EQ(f.b->Level(), 2);
  EXPECT_EQ(f.b->AbsoluteIndex(), 3);
  EXPECT_EQ(f.tree->Items()->Item(2), f.a);
  f.Show();
  f.tree->SetFocus();
  s.Key(VK_DOWN);  // nothing selected yet: the first row
  s.Key(VK_DOWN);
  s.Key(VK_DOWN);
  EXPECT_EQ(f.tree->Selected(), f.a);
  // A is a leaf, so Left moves to JOIN. JOIN is expanded, so the second Left collapses it and
  // keeps it selected, which adds no further change.
  s.Key(VK_LEFT);  // to the parent
  s.Key(VK_LEFT);  // collapses it
  EXPECT_EQ(Texts(f.tree->VisibleNodes()), (Lines{"PLAN", "JOIN"}));
  // Collapsing an ancestor of the selection selects the collapsed node.
  f.root->SetSelected(false);
  f.tree->FullExpand();
  f.b->SetSelected(true);
  f.root->Collapse(false);
  EXPECT_EQ(f.tree->Selected(), f.root);
  // Deleting the selected branch reports "no selection"; the count follows.
  f.tree->FullExpand();
  f.join->SetSelected(true);
  f.join->Delete();
  EXPECT_EQ(f.tree->Selected(), nullptr);
  // Three of the four nodes are gone, because A and B were deleted along with JOIN.
  EXPECT_EQ(f.tree->Items()->Count(), 1);
  f.tree->Items()->Clear();
  EXPECT_EQ(f.tree->Items()->Count(), 0);
  // Three Downs give PLAN, JOIN, A; Left gives JOIN; then come selecting B, collapsing onto PLAN,
  // selecting JOIN and deleting it. Deselecting the root while JOIN was selected adds no entry,
  // nor does clearing a tree with no selection.
  EXPECT_EQ(changes, (Lines{"PLAN", "JOIN", "A NATURAL", "JOIN", "B INDEX (PK_B)", "PLAN", "JOIN", "(none)"}));
}

TEST(TreeView, PaintsImagesSelectionAndPrintsThroughABitmap) {
  TFormsSession s;
  TTreeForm f;
  f.tree->FullExpand();
  f.Show();
  f.tree->SetFocus();
  f.root->SetSelected(true);
  Surface shot = s.Snapshot(f.Handle());
  TRect text = f.root->DisplayRect(true);
  // Node rectangles are in the tree's client coordinates, so this origin is added before reading a
  // pixel of the snapshot.
  POINT o = f.tree->ClientOrigin();
  int h = f.tree->RowHeight();
  // The selected root shows its selected image (blue), the others their image.
  int imageX = text.left - 18 + 8;
  // The sample point is 10 pixels left of the text, inside the 16 pixel wide image, and halfway
  // down row 0.
  EXPECT_EQ(ColorFromPixel(shot.At(o.x + imageX, o.y + h / 2)), ColorToRGB(clBlue));
  EXPECT_EQ(ColorFromPixel(shot.At(o.x + text.left + 1, o.y + 1)), ColorToRGB(clHighlight));
  TRect joinText = f.join->DisplayRect(true);
  // JOIN is row 1, so its middle lies at h + h / 2. The same place that holds the root's image
  // must show plain window background here.
  EXPECT_EQ(ColorFromPixel(shot.At(o.x + joinText.left - 18 + 8, o.y + h + h / 2)), GetSysColor(COLOR_WINDOW))
      << "JOIN has no image";
  // WM_PRINT paints the same client picture into a bitmap.
  TBitmap bmp(f.tree->ClientWidth(), f.tree->ClientHeight());
  // The bitmap has exactly the client size, so its pixel (x, y) matches the snapshot pixel at the
  // client origin plus (x, y).
  f.tree->Perform(WM_PRINT, static_cast<WPARAM>(bmp.Canvas()->Handle().value), PRF_CLIENT | PRF_CHILDREN);
  // Mismatches are counted and checked once, so a bad picture gives one failure with a number
  // instead of thousands.
  int differing = 0;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      if (bmp.Pixels()->At(x, y) != shot.At(o.x + x, o.y + y)) ++differing;
  EXPECT_EQ(differing, 0);
  // A node holding a whole statement of megabytes keeps its text and paints at once.
  f.join->SetText("Query: " + String(5'000'000, 'x'));
  s.Snapshot(f.Handle());
  // The 7 characters of "Query: " plus 5,000,000 make 5,000,007, so nothing of the text is cut
  // off.
  EXPECT_EQ(f.join->Text().size(), 5'000'007u);
  // The bound is 2048 * 7 + 200 = 14536 pixels. The row's width must stay limited although the
  // stored text is millions of characters long.
  EXPECT_LT(f.join->DisplayRect(true).right, 2048 * 7 + 200);
}

// The selected node's text is drawn in the highlight text colour on the highlight, with the
// focus elsewhere too (selection not hidden), on screen and in the picture printed from it.
TEST(TreeView, SelectedNodeTextReadsOnTheHighlight) {
  TFormsSession s;
  TTreeForm f;
  // Without this the selection would not be painted in the second pass, where the tree has lost
  // the focus.
  f.tree->HideSelection = false;
  f.tree->FullExpand();
  f.Show();
  f.b->SetSelected(true);
  const TRect text = f.b->DisplayRect(true);
  const POINT o = f.tree->ClientOrigin();
  // Pixels of the node's text box by colour: highlight, highlight text, anything else.
  auto count = [&](auto pixel) {
    // The pixel reader is a parameter because the two pictures are addressed differently: the
    // snapshot needs the client origin added, the bitmap does not. The outermost column on either
    // side of the text box is left out.
    std::array<int, 3> n{};
    for (int y = text.top; y < text.bottom; ++y)
      for (int x = text.left + 1; x < text.right - 1; ++x) {
        const COLORREF c = pixel(x, y);
        ++n[c == ColorToRGB(clHighlight) ? 0 : c == ColorToRGB(clHighlightText) ? 1 : 2];
      }
    return n;
  };
  for (bool focused : {true, false}) {
    SCOPED_TRACE(focused ? "focused" : "not focused");
    // The second call is the global function with a null window, which takes the focus away from
    // the tree without giving it to another control.
    if (focused) f.tree->SetFocus(); else SetFocus(HWND());
    // An assertion, because the counts below would say nothing about this pass if the focus were
    // in the wrong state.
    ASSERT_EQ(f.tree->Focused(), focused);
    Surface shot = s.Snapshot(f.Handle());
    const auto onScreen = count([&](int x, int y) { return ColorFromPixel(shot.At(o.x + x, o.y + y)); });
    EXPECT_GT(onScreen[0], 0) << "the highlight";
    EXPECT_GT(onScreen[1], 20) << "the text in the highlight text colour";
    TBitmap bmp(f.tree->ClientWidth(), f.tree->ClientHeight());
    f.tree->Perform(WM_PRINT, static_cast<WPARAM>(bmp.Canvas()->Handle().value), PRF_CLIENT | PRF_CHILDREN);
    const auto printed = count([&](int x, int y) { return ColorFromPixel(bmp.Pixels()->At(x, y)); });
    // Equal counts show that the printed text has the highlight text colour in as many pixels as
    // on screen, in both focus states.
    EXPECT_EQ(printed[1], onScreen[1]);
  }
}

TEST(TreeView, RowsWiderThanTheViewScrollSideways) {
  TFormsSession s;
  TTreeForm f;
  f.tree->FullExpand();
  f.Show();
  // Reads the window style anew on each call, since the tree adds and removes the bar as text and
  // width change.
  auto hasBar = [&] { return (GetWindowLong(f.tree->Handle(), GWL_STYLE) & WS_HSCROLL) != 0; };
  EXPECT_FALSE(hasBar()) << "every row fits";
  f.b->SetText("Index: IDX_ORDER_LINES_PRODUCT (S: 0.0012345, 1 segment)");
  f.SetWidth(150);
  ASSERT_TRUE(hasBar());
  const TRect before = f.b->DisplayRect(true);
  EXPECT_GT(before.right, f.tree->ClientWidth());
  SCROLLINFO si{};
  si.fMask = SIF_ALL;
  GetScrollInfo(f.tree->Handle(), SB_HORZ, &si);
  // nMax is the last position in the range, not its size, so the full width of the content is nMax
  // + 1. It ends where the widest row ends.
  EXPECT_EQ(si.nMax + 1, before.right);
  EXPECT_EQ(static_cast<int>(si.nPage), f.tree->ClientWidth());
  // To the end: the row's end is in view, and a click lands on the row it shows.
  f.tree->Perform(WM_HSCROLL, SB_BOTTOM);
  const TRect after = f.b->DisplayRect(true);
  EXPECT_EQ(after.right, f.tree->ClientWidth());
  // The text moves left by the part that did not fit. With a row ending at 400 and a client width
  // of 150, for example, the shift would be 250.
  EXPECT_EQ(after.left, before.left - (before.right - f.tree->ClientWidth()));
  f.tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(after.left + 5, after.top + 2));
  EXPECT_EQ(f.tree->Selected(), f.b);
  // One line step is 8 pixels. Scrolling back towards the start moves the text to the right, so
  // left grows by 8.
  f.tree->Perform(WM_HSCROLL, SB_LINEUP);
  EXPECT_EQ(f.b->DisplayRect(true).left, after.left + 8);
  // Wide enough again: no bar, nothing scrolled.
  f.SetWidth(600);
  EXPECT_FALSE(hasBar());
  EXPECT_EQ(f.b->DisplayRect(true).left, before.left);
}

TEST(Chart, HorizontalBarsWithLabelsColoursAndMarks) {
  TFormsSession s;
  TPlainForm f(400, 240);
  auto* chart = new TChart(&f);
  chart->SetParent(&f);
  chart->SetAlign(alClient);
  chart->View3D = false;
  chart->Legend.Visible = true;
  chart->BottomAxis.Title.Caption = "Reads";
  chart->SetColor(clSilver);
  chart->BackWall.Color = clBtnFace;
  auto* indexed = new THorizBarSeries(&f);
  indexed->Title = "Indexed";
  // A colour that neither the bars nor the wall use, so the mark can be recognised by one pixel.
  indexed->Marks.BackColor = clYellow;
  auto* sequential = new THorizBarSeries(&f);
  sequential->Title = "Sequential";
  chart->AddSeries(indexed);
  chart->AddSeries(sequential);
  indexed->Add(120, "EMPLOYEE", RGB(0, 255, 0));
  sequential->Add(40, "EMPLOYEE", RGB(0, 128, 0));
  indexed->Add(0, "DEPARTMENT", RGB(0, 255, 0));
  sequential->Add(300, "DEPARTMENT", RGB(0, 128, 0));
  EXPECT_EQ(indexed->Count(), 2);
  EXPECT_EQ(sequential->XLabel(1), "DEPARTMENT");
  EXPECT_EQ(indexed->MarkText(0), "120");
  // The axis spans both series: of 120, 0, 40 and 300 the largest is 300, and it is not rounded
  // up.
  EXPECT_EQ(chart->AxisMaximum(), 300);
  f.Show();
  Surface shot = s.Snapshot(f.Handle());
  // Samples the middle of a bar. The second bar of series 0 is not checked this way, because its
  // value is 0 and there is no bar to hit.
  auto centre = [&](int series, int i) {
    TRect r = chart->BarRect(series, i);
    return ColorFromPixel(shot.At((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  };
  EXPECT_EQ(centre(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(centre(1, 0), RGB(0, 128, 0));
  EXPECT_EQ(centre(1, 1), RGB(0, 128, 0));
  // Longer values, longer bars (same scale for both series).
  TRect a = chart->BarRect(0, 0), b = chart->BarRect(1, 1);
  // 300 / 120 = 2.5, so the second bar must be two and a half times as long; the tolerance covers
  // rounding to whole pixels.
  EXPECT_NEAR(b.right - b.left, (a.right - a.left) * 300.0 / 120, 1.5);
  // The mark of series 1 sits on yellow just after its bar; the wall is button face.
  EXPECT_EQ(ColorFromPixel(shot.At(a.right + 5, (a.top + a.bottom) / 2)), ColorToRGB(clYellow));
  // This value is 0, so its row has no bar of its own and the wall is visible 150 pixels from the
  // bar's start.
  EXPECT_EQ(ColorFromPixel(shot.At(chart->BarRect(0, 1).left + 150, chart->BarRect(0, 1).top)),
            GetSysColor(COLOR_BTNFACE));
  // Clear empties a series; printing writes one page.
  indexed->Clear();
  EXPECT_EQ(indexed->Count(), 0);
  auto pdf = std::filesystem::temp_directory_path() / "vt_chart_print_test.pdf";
  // The file name is fixed, so a file left by an earlier run would make the existence check below
  // pass without any printing.
  std::filesystem::remove(pdf);
  Application->Initialize();  // printing needs the toolkit
  Printer().SetOutputFileName(pdf.string());
  // Catching the exception lets the test go on to reset the output name and remove the file even
  // when printing fails.
  try {
    chart->Print();
  } catch (Exception& e) {
    ADD_FAILURE() << e.Message();
  }
  // The printer object is shared, so the file name would otherwise stay set after this test.
  Printer().SetOutputFileName("");
  EXPECT_TRUE(std::filesystem::exists(pdf));
  EXPECT_GT(std::filesystem::file_size(pdf), 0u);
  std::filesystem::remove(pdf);
}

TEST(StatusAndPages, PanelsAndPageChanges) {
  TFormsSession s;
  TPlainForm f(400, 300);
  auto* bar = new TStatusBar(&f);
  bar->SetParent(&f);
  for (int w : {50, 100, 50}) bar->AddPanel()->Width = w;
  bar->Panels(0)->Alignment = taCenter;
  bar->SetPanelText(1, "Connected");
  auto* pages = new TPageControl(&f);
  pages->SetParent(&f);
  pages->SetAlign(alClient);
  auto* sql = new TTabSheet(&f);
  sql->SetCaption("SQL");
  sql->SetPageControl(pages);
  auto* plan = new TTabSheet(&f);
  plan->SetCaption("Plan");
  plan->SetPageControl(pages);
  f.Show();
  // The bar places itself at the bottom over the full width, 19 pixels high (300 - 281), without
  // an alignment being set here.
  EXPECT_EQ(bar->BoundsRect(), Rect(0, 281, 400, 300));
  EXPECT_EQ(bar->PanelRect(1).left, 50);
  // The widths add up to only 200, yet the third panel runs on to 398 in a bar 400 wide.
  EXPECT_EQ(bar->PanelRect(2).right, 398) << "the last panel takes the rest";
  // The first sheet added becomes the active one, and adding the second does not change that.
  EXPECT_EQ(pages->ActivePage(), sql);
  EXPECT_TRUE(sql->Visible());
  EXPECT_FALSE(plan->Visible());
  Lines events;
  bool allow = false;
  // The handler reads allow at the time of the click, so the same click is first refused and later
  // accepted.
  pages->OnChanging = [&](TObject*, bool& ok) {
    events.push_back("changing");
    ok = allow;
  };
  // Reads the active page inside the handler: "change Plan" shows that the switch is complete
  // before OnChange runs.
  pages->OnChange = [&](TObject*) { events.push_back("change " + pages->ActivePage()->Caption()); };
  TRect tab = pages->TabRect(1);
  s.Click(pages->ClientToScreen(TPoint{tab.left + 3, tab.top + 3}));
  EXPECT_EQ(pages->ActivePage(), sql) << "refused";
  allow = true;
  s.Click(pages->ClientToScreen(TPoint{tab.left + 3, tab.top + 3}));
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  pages->SetActivePageIndex(0);  // by the program: no events
  // The refused click leaves only "changing", the accepted one "changing" and "change Plan", and
  // setting the index leaves nothing.
  EXPECT_EQ(events, (Lines{"changing", "changing", "change Plan"}));
  EXPECT_TRUE(sql->Visible());
  EXPECT_FALSE(plan->Visible());
  // A sheet fills the page area below the tabs.
  EXPECT_GT(sql->Top(), tab.bottom - 1);
  EXPECT_EQ(sql->Align(), alClient);
}
