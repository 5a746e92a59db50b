/*
 * Lays out, paints and hit-tests a table view: group-by box, filter bar, column headers, footer,
 * indicator, and the rows with their cells, group footers and detail sites.
 * TkcGridTableViewInfo::Calculate drives the layout, parts first and rows last, because rows take
 * the client area, the data width and the column positions from the parts. Rows are made from the
 * top row on only while they fit, and a short scroll keeps and shifts those still in view.
 * Painting and hit testing use the bounds that the layout stored, so they need a finished layout.
 * Expanding, focusing or switching a tab can free row objects while one of their methods runs, so
 * such methods finish without touching them again.
 */
#include "grid/kcGridTableViewInfo.h"

#include "grid/kcGridCustomizationForm.h"

#include <algorithm>

#include "controls/kcLocalize.h"
#include "controls/kcOffice11.h"
#include "data/kcDataSummary.h"
#include "editors/kcTextEditViewInfo.h"
#include "grid/kcGridDragObjects.h"
#include "grid/kcGridFilterBox.h"
#include "grid/kcGridFiltering.h"
#include "grid/kcGridNavigatorSite.h"
#include "grid/kcGridTableController.h"
#include "grid/kcGridTableView.h"

namespace {

// Paints through a cell's own routine; one class serves every cell whose drawing is a function.
class TkcGridFunctionPainter : public TkcCustomGridCellPainter {
  // The functions given to this painter capture their cell's pointer, so a painter must not
  // outlive the cell that made it.
  VT_CLASS(TkcGridFunctionPainter, TkcCustomGridCellPainter)
public:
  TkcGridFunctionPainter(TkcCanvas* ACanvas, TkcCustomGridCellViewInfo* AViewInfo,
                         std::function<void(TkcCanvas*)> APaint)
      : TkcCustomGridCellPainter(ACanvas, AViewInfo), fPaint(std::move(APaint)) {}

protected:
  void Paint() override { fPaint(Canvas()); }

private:
  std::function<void(TkcCanvas*)> fPaint;
};

// Adds exactly two points for a line and none for an empty strip; PaintCells relies on these
// pairs. The strip 10,50 .. 90,51 becomes the line from (10,50) to (90,50), and 10,50 .. 11,70 the
// line from (10,50) to (10,70).
void AddLine(std::vector<POINT>& APoints, const TRect& R) {
  // A strip one pixel high is a horizontal line; others run down their left edge.
  if (R.right <= R.left || R.bottom <= R.top) return;
  if (R.bottom - R.top == 1)
    APoints.push_back({R.left, R.top}), APoints.push_back({R.right, R.top});
  else
    APoints.push_back({R.left, R.top}), APoints.push_back({R.left, R.bottom});
}

}  // namespace

// ---- Drag objects of hit tests ----------------------------------------------------------------

TkcDragAndDropObjectClass TkcGridColumnHeaderHitTest::DragAndDropObjectClass() const {
  if (Column && Column->CanMove()) return TkcDragAndDropObjectClass::Of<TkcGridColumnMovingObject>();
  return {};
}

TkcDragAndDropObjectClass TkcGridColumnHeaderHorzSizingEdgeHitTest::DragAndDropObjectClass() const {
  return TkcDragAndDropObjectClass::Of<TkcGridColumnHorzSizingObject>();
}

TkcDragAndDropObjectClass TkcGridRowSizingEdgeHitTest::DragAndDropObjectClass() const {
  return TkcDragAndDropObjectClass::Of<TkcGridRowSizingObject>();
}

// ---- Cells ----------------------------------------------------------------------------------

TkcGridTableCellViewInfo::TkcGridTableCellViewInfo(TkcGridTableViewInfo* AViewInfo)
    : TkcCustomGridViewCellViewInfo(AViewInfo), fTableViewInfo(AViewInfo) {}

TkcGridTableView* TkcGridTableCellViewInfo::TableView() const { return fTableViewInfo->TableView(); }

// Height has to be known before GetPartBounds, which sizes the part's rectangle by it, and the
// items come last because they are placed inside Bounds. A hidden part ends with height 0 and
// empty bounds, so the parts inside it move up into its room.
void TkcCustomGridPartViewInfo::MainCalculate() {
  ClearItems();
  BeforeRecalculation();
  if (!GetVisible()) {
    Height = 0;
    Bounds = {};
    return;
  }
  Height = CalculatePartHeight();
  CalculateBounds(TableViewInfo()->GetPartBounds(this));
  CalculateItems();
}

// ---- Column headers -------------------------------------------------------------------------

TkcGridColumnHeaderViewInfo::TkcGridColumnHeaderViewInfo(TkcGridColumnContainerViewInfo* AContainer,
                                                         TkcGridColumn* AColumn)
    : TkcGridTableCellViewInfo(AContainer->TableViewInfo()), Container(AContainer), Column(AColumn) {}

TkcGridColumnHeaderViewInfo::~TkcGridColumnHeaderViewInfo() = default;

// The order serves layout and hit testing alike. An area that takes space cuts the text area for
// those after it, so the filter button ends up to the right of the sorting mark. GetHeaderHitTest
// asks in the same order, so the sizing edge wins where it overlaps the button.
void TkcGridColumnHeaderViewInfo::CreateAreas() {
  Areas.clear();
  if (!HasAreas()) return;
  // From the right edge: the sizing edge (over the border), the filter button, the sorting mark.
  if (Container->Kind() == ckHeader && Column->CanHorzSize())
    Areas.push_back(std::make_unique<TkcGridColumnHeaderHorzSizingEdgeViewInfo>(this));
  // A header too narrow for the button and some text shows none, so it can still sort.
  int button = GridView()->LookAndFeelPainter()->GetFilterDropDownButtonExtent().cx;
  // With a button 17 pixels wide, the column must be at least 2 * (17 + 4) = 42 pixels wide to
  // show it.
  if (Column->CanFilter(true) && ColumnWidth() >= 2 * (button + 4))
    Areas.push_back(std::make_unique<TkcGridColumnHeaderFilterButtonViewInfo>(this));
  if (Column->SortOrder() != soNone) Areas.push_back(std::make_unique<TkcGridColumnHeaderSortingMarkViewInfo>(this));
}

// The first column's header also spans the level indents: a width of 100 with a total indent of 36
// gives 136. MinWidth adds the same indent, so the two can be compared.
int TkcGridColumnHeaderViewInfo::ColumnWidth() {
  int w = Column->Width();
  if (Column->IsFirst()) w += TableViewInfo()->TotalLevelIndent();
  return w;
}

int TkcGridColumnHeaderViewInfo::MinWidth() {
  int w = Column->MinWidth();
  if (Column->IsFirst()) w += TableViewInfo()->TotalLevelIndent();
  return w;
}

// With automatic widths, this is the room left when the columns to the right shrink to their
// minimum and those to the left keep their width. For a client of 500, a left column of 120 and
// two right columns with minimum 40, it is 500 - 120 - 80 = 300. The last column has nothing to
// its right that could give way, so the columns to its left are counted at their minimum instead.
// The result is not less than MinWidth, which keeps the range in CheckWidth valid.
int TkcGridColumnHeaderViewInfo::MaxWidth() {
  TkcGridTableView* view = TableView();
  if (!view->OptionsView()->ColumnAutoWidth()) return 0x7FFFFFFF;
  TRect client = TableViewInfo()->ClientBounds();
  int result = client.right - client.left;
  auto* header = TableViewInfo()->HeaderViewInfo();
  int index = Column->VisibleIndex();
  int n = static_cast<int>(header->Items.size());
  for (int i = 0; i < n; ++i) {
    TkcGridColumnHeaderViewInfo* item = header->Items[static_cast<size_t>(i)].get();
    if (i < index)
      result -= index == n - 1 ? item->MinWidth() : item->Bounds.right - item->Bounds.left;
    else if (i > index)
      result -= item->MinWidth();
  }
  return std::max(result, MinWidth());
}

void TkcGridColumnHeaderViewInfo::CheckWidth(int& AWidth) {
  AWidth = std::min(std::max(AWidth, MinWidth()), MaxWidth());
}

// The width that shows the whole caption: the text with 2 pixels at either side, both borders, the
// sorting mark, the filter button, and 2 pixels more when one of these two is there. A text of 60
// with a border of 2 and a sorting mark of 16, but no filter button, needs 60 + 4 + 4 + 16 + 2 =
// 86. The group-by box sizes its headers by it.
int TkcGridColumnHeaderViewInfo::ContentWidth() {
  CalculateParamsIfNeeded();
  TkcLookAndFeelPainterClass painter = GridView()->LookAndFeelPainter();
  TkcCanvas* canvas = GetCanvas();
  if (Params.Font) canvas->SetFont(Params.Font);
  int w = canvas->TextWidth(Text) + 4 + 2 * painter->GetHeaderBorderWidth();
  if (Column->SortOrder() != soNone) w += painter->GetSortingMarkAreaSize().cx;
  if (Column->CanFilter(true)) w += painter->GetFilterDropDownButtonExtent().cx;
  if (Column->SortOrder() != soNone || Column->CanFilter(true)) w += 2;
  return w;
}

bool TkcGridColumnHeaderViewInfo::IsPressed() { return State() == gcsPressed; }

TkcGridHitTestFactory TkcGridColumnHeaderViewInfo::GetHitTestClass() {
  return MakeGridHitTest<TkcGridColumnHeaderHitTest>;
}

String TkcGridColumnHeaderViewInfo::GetText() { return Column->Caption(); }
TAlignment TkcGridColumnHeaderViewInfo::GetAlignmentHorz() { return Column->HeaderAlignmentHorz(); }
bool TkcGridColumnHeaderViewInfo::GetShowEndEllipsis() { return TableView()->OptionsView()->HeaderEndEllipsis(); }

void TkcGridColumnHeaderViewInfo::GetViewParams(TkcVisualParams& P) { P = TableView()->Styles()->GetHeaderParams(Column); }

// The cast needs GetHitTestClass to name a class derived from TkcCustomGridColumnHitTest. An
// override in a derived cell has to keep to that.
void TkcGridColumnHeaderViewInfo::InitHitTest(TkcCustomGridHitTest* AHitTest) {
  TkcCustomGridViewCellViewInfo::InitHitTest(AHitTest);
  auto* hit = static_cast<TkcCustomGridColumnHitTest*>(AHitTest);
  hit->Column = Column;
  hit->ColumnContainerKind = Container->Kind();
}

// The text area starts 2 pixels inside the bounds, loses what the areas take, and then leaves 2
// pixels more on a side that lost room. In a header 0 .. 100 with a button of 17 at the right, the
// text runs from 2 to 98, then to 81, then to 79. The areas are made here when the list is still
// empty.
void TkcGridColumnHeaderViewInfo::AfterCalculateBounds(TRect& R) {
  TkcGridTableCellViewInfo::AfterCalculateBounds(R);
  if (Areas.empty() && HasAreas()) CreateAreas();
  TextAreaBounds = R;
  InflateRect(&TextAreaBounds, -2, -2);
  bool left = false, right = false;
  for (auto& area : Areas) {
    area->CalculateArea(R, TextAreaBounds);
    if (area->OccupiesSpace()) (area->AreaAlignment() == taLeftJustify ? left : right) = true;
  }
  if (left) TextAreaBounds.left += 2;
  if (right) TextAreaBounds.right -= 2;
}

// Everything that stores coordinates of its own has to move here too, or the text and the areas
// would stay behind when the header is shifted.
void TkcGridColumnHeaderViewInfo::DoOffset(int DX, int DY) {
  TkcGridTableCellViewInfo::DoOffset(DX, DY);
  OffsetRect(&TextAreaBounds, DX, DY);
  for (auto& area : Areas) area->Offset(DX, DY);
}

// The areas are asked before the header, so a button or an edge wins over the caption. The sizing
// edge also reaches past the header's right border, where the header itself would not answer.
TkcCustomGridHitTest* TkcGridColumnHeaderViewInfo::GetHeaderHitTest(const TPoint& P) {
  for (auto& area : Areas)
    if (area->GetVisible())
      if (TkcCustomGridHitTest* hit = area->GetHitTest(P)) return hit;
  return GetHitTest(P);
}

bool TkcGridColumnHeaderViewInfo::MouseDown(TkcCustomGridHitTest* AHitTest, TMouseButton AButton, TShiftState AShift) {
  // A header dragged away starts the column's moving; the press alone stays a click.
  return TkcGridTableCellViewInfo::MouseDown(AHitTest, AButton, AShift);
}

void TkcGridColumnHeaderViewInfo::Click() {
  if (!CanPress()) return;
  // The view and the column are held in locals so that the event below does not depend on this
  // header, which the next layout frees in CreateItems.
  TkcGridTableView* view = TableView();
  TkcGridColumn* column = Column;
  static_cast<TkcGridTableController*>(GridViewInfo()->Controller())->HeaderClicked(column, GetShiftState());
  if (view->OnColumnHeaderClick) view->OnColumnHeaderClick(view, column);
}

namespace {

class TkcGridColumnHeaderPainter : public TkcCustomGridCellPainter {
  VT_CLASS(TkcGridColumnHeaderPainter, TkcCustomGridCellPainter)
public:
  using TkcCustomGridCellPainter::TkcCustomGridCellPainter;

protected:
  void Paint() override {
    auto* header = static_cast<TkcGridColumnHeaderViewInfo*>(ViewInfo());
    TkcGridTableView* view = header->TableView();
    bool done = false;
    // A handler that sets done replaces the whole drawing, including the header's areas.
    if (view->OnCustomDrawColumnHeader) view->OnCustomDrawColumnHeader(view, Canvas(), header, done);
    if (done) return;
    TkcLookAndFeelPainterClass painter = view->LookAndFeelPainter();
    // The text may wrap only when the header's height is automatic or was set explicitly; the
    // measured default height holds a single line.
    bool multiLine = view->OptionsView()->HeaderAutoHeight() || view->OptionsView()->HeaderHeight() != 0;
    painter->DrawHeader(Canvas(), header->Bounds, header->TextAreaBounds, {}, painter->GetHeaderBorders({}),
                        header->ButtonState(), header->AlignmentHorz, header->Column->HeaderAlignmentVert(), multiLine,
                        view->OptionsView()->HeaderEndEllipsis(), header->Text, header->Params.Font,
                        header->Params.TextColor, header->Params.Color, nullptr, header->IsLast);
    for (auto& area : header->Areas)
      if (area->GetVisible()) area->Paint(Canvas());
  }
};

class TkcGridFooterCellPainter : public TkcCustomGridCellPainter {
  VT_CLASS(TkcGridFooterCellPainter, TkcCustomGridCellPainter)
public:
  using TkcCustomGridCellPainter::TkcCustomGridCellPainter;

protected:
  void Paint() override {
    auto* cell = static_cast<TkcGridFooterCellViewInfo*>(ViewInfo());
    TkcGridTableView* view = cell->TableView();
    bool done = false;
    if (view->OnCustomDrawFooterCell) view->OnCustomDrawFooterCell(view, Canvas(), cell, done);
    if (done) return;
    view->LookAndFeelPainter()->DrawFooterCell(Canvas(), cell->Bounds, cell->AlignmentHorz, vaCenter, false,
                                               cell->Text, cell->Params.Font, cell->Params.TextColor,
                                               cell->Params.Color);
  }
};

}  // namespace

TkcCustomGridCellPainter* TkcGridColumnHeaderViewInfo::CreatePainter(TkcCanvas* ACanvas) {
  return new TkcGridColumnHeaderPainter(ACanvas, this);
}

// ---- Header areas ---------------------------------------------------------------------------

TkcGridColumnHeaderAreaViewInfo::TkcGridColumnHeaderAreaViewInfo(TkcGridColumnHeaderViewInfo* AHeader)
    : TkcGridTableCellViewInfo(AHeader->TableViewInfo()), Header(AHeader) {}

// An area that takes space is placed in what is left of the text area and cuts its width off; one
// that does not is placed against the whole header and moved half its width to the right. A
// right-aligned area 8 wide in a header ending at 100 then covers 96 .. 104. A width or height of
// 0 stands for the full extent of the space.
void TkcGridColumnHeaderAreaViewInfo::CalculateArea(const TRect& AHeaderBounds, TRect& ATextArea) {
  TRect space = OccupiesSpace() ? ATextArea : AHeaderBounds;
  int w = AreaWidth() ? AreaWidth() : space.right - space.left;
  int h = AreaHeight() ? AreaHeight() : space.bottom - space.top;
  int left = AreaAlignment() == taLeftJustify ? space.left
             : AreaAlignment() == taCenter    ? (space.left + space.right - w) / 2
                                              : space.right - w;
  int top = (space.top + space.bottom - h) / 2;
  if (!OccupiesSpace()) left += w / 2;  // straddles the header's right border
  Calculate(left, top, w, h);
  if (!OccupiesSpace()) return;
  if (AreaAlignment() == taLeftJustify)
    ATextArea.left = left + w;
  else if (AreaAlignment() == taRightJustify)
    ATextArea.right = left;
}

void TkcGridColumnHeaderAreaViewInfo::InitHitTest(TkcCustomGridHitTest* AHitTest) {
  TkcGridTableCellViewInfo::InitHitTest(AHitTest);
  auto* hit = static_cast<TkcCustomGridColumnHitTest*>(AHitTest);
  hit->Column = Header->Column;
  hit->ColumnContainerKind = Header->Container->Kind();
}

bool TkcGridColumnHeaderHorzSizingEdgeViewInfo::MouseDown(TkcCustomGridHitTest* AHitTest, TMouseButton AButton,
                                                         TShiftState AShift) {
  // A double click on the edge fits the column to its texts.
  if (AButton == mbLeft && AShift.Contains(ssDouble)) {
    Header->Column->ApplyBestFit();
    return true;
  }
  return TkcGridColumnHeaderAreaViewInfo::MouseDown(AHitTest, AButton, AShift);
}

int TkcGridColumnHeaderFilterButtonViewInfo::AreaWidth() {
  return GridView()->LookAndFeelPainter()->GetFilterDropDownButtonExtent().cx;
}
int TkcGridColumnHeaderFilterButtonViewInfo::AreaHeight() {
  return GridView()->LookAndFeelPainter()->GetFilterDropDownButtonExtent().cy;
}

TkcCustomGridCellPainter* TkcGridColumnHeaderFilterButtonViewInfo::CreatePainter(TkcCanvas* ACanvas) {
  return new TkcGridFunctionPainter(ACanvas, this, [this](TkcCanvas* C) {
    // Looked up at paint time: the button is drawn active while the filter holds an item linked to
    // this column, so no state of its own has to be kept in step.
    bool active = TableView()->DataController()->Filter()->FindItemByItemLink(Header->Column) != nullptr;
    GridView()->LookAndFeelPainter()->DrawFilterDropDownButton(C, Bounds, ButtonState(), active);
  });
}

int TkcGridColumnHeaderSortingMarkViewInfo::AreaWidth() {
  return GridView()->LookAndFeelPainter()->GetSortingMarkAreaSize().cx;
}
int TkcGridColumnHeaderSortingMarkViewInfo::AreaHeight() {
  return GridView()->LookAndFeelPainter()->GetSortingMarkAreaSize().cy;
}

TkcCustomGridCellPainter* TkcGridColumnHeaderSortingMarkViewInfo::CreatePainter(TkcCanvas* ACanvas) {
  return new TkcGridFunctionPainter(ACanvas, this, [this](TkcCanvas* C) {
    GridView()->LookAndFeelPainter()->DrawSortingMark(C, Bounds, Header->Column->SortOrder() == soAscending);
  });
}

// ---- Column containers ----------------------------------------------------------------------

TkcGridColumnHeaderViewInfo* TkcGridColumnContainerViewInfo::CreateItem(TkcGridColumn* AColumn) {
  return new TkcGridColumnHeaderViewInfo(this, AColumn);
}

// Remakes the headers in column order, so a header's place in Items is its column's index in the
// container. MaxWidth and the footer's layout rely on that. Pointers to the former items are
// invalid afterwards.
void TkcGridColumnContainerViewInfo::CreateItems() {
  Items.clear();
  for (int i = 0, n = ColumnCount(); i < n; ++i) {
    Items.emplace_back(CreateItem(Column(i)));
    Items.back()->IsLast = i == n - 1;
  }
}

// One line of text, 2 pixels above and below it, and both borders: a text height of 13 with a
// border of 2 gives 13 + 4 + 4 = 21. "Qq" has a tall letter and one with a descender.
int TkcGridColumnContainerViewInfo::CalculateItemHeight() {
  TkcGridTableView* view = TableView();
  TkcCanvas* canvas = GetCanvas();
  TkcVisualParams p = view->Styles()->GetHeaderParams(nullptr);
  if (p.Font) canvas->SetFont(p.Font);
  return canvas->TextHeight("Qq") + 4 + 2 * view->LookAndFeelPainter()->GetHeaderBorderWidth();
}

TkcGridColumnHeaderViewInfo* TkcGridColumnContainerViewInfo::ItemOfColumn(TkcGridColumn* AColumn) const {
  for (auto& item : Items)
    if (item->Column == AColumn) return item.get();
  return nullptr;
}

// The area reaches at least to the client's right edge, so that a column dropped in the empty
// space after the last header still finds a place.
TRect TkcGridColumnContainerViewInfo::GetZonesAreaBounds() {
  TRect r = Bounds;
  r.right = std::max<LONG>(r.right, TableViewInfo()->ClientBounds().right);
  return r;
}

// Returns the index a dropped column goes before, from 0 to n, or -1 outside the area. The halves
// of the headers decide: with headers 0 .. 100 and 100 .. 160, x = 40 gives 0, x = 70 gives 1 and
// x = 140 gives 2.
int TkcGridColumnContainerViewInfo::GetInsertionZone(const TPoint& P) {
  if (!GetVisible() && !(Kind() == ckHeader && TableView()->ShowHeader())) return -1;
  TRect zones = GetZonesAreaBounds();
  if (!PtInRect(&zones, P)) return -1;
  int n = static_cast<int>(Items.size());
  for (int i = 0; i < n; ++i) {
    const TRect& b = Items[static_cast<size_t>(i)]->Bounds;
    if (P.x < (b.left + b.right) / 2) return i;
  }
  return n;
}

void TkcGridColumnContainerViewInfo::DoOffset(int DX, int DY) {
  TkcCustomGridPartViewInfo::DoOffset(DX, DY);
  for (auto& item : Items) item->Offset(DX, DY);
}

TkcCustomGridHitTest* TkcGridColumnContainerViewInfo::GetPartHitTest(const TPoint& P) {
  for (auto& item : Items)
    if (item->GetVisible())
      if (TkcCustomGridHitTest* hit = item->GetHeaderHitTest(P)) return hit;
  return GetHitTest(P);
}

void TkcGridColumnContainerViewInfo::PaintPart(TkcCanvas* ACanvas) {
  // The band first, its column headers over it.
  Paint(ACanvas);
  TkcCustomGridPainter* painter = TableViewInfo()->Painter();
  for (auto& item : Items)
    if (item->GetVisible() && item->Bounds.right > item->Bounds.left) {
      item->Paint(ACanvas);
      // A painted header is taken out of the area that the background is drawn in, so the
      // background does not cover it.
      painter->ExcludeFromBackground(item->Bounds);
    }
}

// ---- Header ---------------------------------------------------------------------------------

int TkcGridHeaderViewInfo::ColumnCount() { return TableView()->VisibleColumnCount(); }
TkcGridColumn* TkcGridHeaderViewInfo::Column(int AIndex) { return TableView()->VisibleColumns(AIndex); }
bool TkcGridHeaderViewInfo::GetVisible() { return TableView()->ShowHeader(); }

// A height set in the options wins over the measured one. ItemHeight is set along with the result
// because CalculateItems gives it to the headers.
int TkcGridHeaderViewInfo::CalculatePartHeight() {
  TkcGridTableView* view = TableView();
  if (view->OptionsView()->HeaderHeight()) return ItemHeight = view->OptionsView()->HeaderHeight();
  return ItemHeight = CalculateItemHeight();
}

// The sum of the column widths, with the level indents counted once at the first column: widths of
// 100 and 80 with an indent of 18 give 198. With automatic widths the columns share the client's
// width, so that is the result. The footer uses this width too, and Calculate keeps it as the data
// width.
int TkcGridHeaderViewInfo::CalculatePartWidth() {
  int w = 0;
  for (int i = 0, n = ColumnCount(); i < n; ++i) {
    TkcGridColumn* c = Column(i);
    w += c->Width() + (i == 0 ? TableViewInfo()->TotalLevelIndent() : 0);
  }
  if (TableView()->OptionsView()->ColumnAutoWidth()) {
    TRect client = TableViewInfo()->ClientBounds();
    if (ColumnCount() > 0 || w == 0) w = client.right - client.left;
  }
  return w;
}

void TkcGridHeaderViewInfo::GetViewParams(TkcVisualParams& P) { P = TableView()->Styles()->GetHeaderParams(nullptr); }

TRect TkcGridHeaderViewInfo::GetZonesAreaBounds() {
  TRect r = TkcGridColumnContainerViewInfo::GetZonesAreaBounds();
  // A drop up to 15 pixels above or below the header band still counts as one on the header.
  InflateRect(&r, 0, 15);
  return r;
}

// Gives the widths and minimums to a TkcAutoWidthObject, which shares the client's width among
// them. Its items are added in the order of Items, so the same index finds the result, and the
// headers are then placed side by side without gaps.
void TkcGridHeaderViewInfo::CalculateColumnAutoWidths() {
  TkcAutoWidthObject widths;
  TRect client = TableViewInfo()->ClientBounds();
  widths.AvailableWidth = client.right - client.left;
  for (auto& item : Items) {
    TkcAutoWidthItem* w = widths.NewItem();
    w->MinWidth = item->MinWidth();
    w->Width = item->ColumnWidth();
  }
  widths.Calculate();
  int x = Bounds.left;
  for (size_t i = 0; i < Items.size(); ++i) {
    int w = widths.ItemByIndex(static_cast<int>(i))->AutoWidth;
    Items[i]->Calculate(x, Bounds.top, w, ItemHeight);
    x += w;
  }
}

void TkcGridHeaderViewInfo::CalculateItems() {
  CreateItems();
  if (TableView()->OptionsView()->ColumnAutoWidth() && !Items.empty()) {
    CalculateColumnAutoWidths();
  } else {
    int x = Bounds.left;
    for (auto& item : Items) {
      int w = item->ColumnWidth();
      item->Calculate(x, Bounds.top, w, ItemHeight);
      x += w;
    }
  }
  TRect client = TableViewInfo()->ClientBounds();
  // A header scrolled out of the client keeps its bounds and is only marked as not visible, since
  // data rows and footers still read column positions from it.
  for (auto& item : Items) item->Visible = item->Bounds.left < client.right && client.left < item->Bounds.right;
}

void TkcGridHeaderViewInfo::CalculateLayout() {
  // Hidden: the columns get positions and widths all the same; the header takes no room.
  ItemHeight = 0;
  // The bounds are needed while the items are placed and are emptied only at the end. The headers
  // keep their left and right edges, which the rows line up with.
  CalculateBounds(TableViewInfo()->GetPartBounds(this));
  CalculateItems();
  for (auto& item : Items) item->Visible = false;
  Height = 0;
  Bounds = {};
}

// ---- Group-by box ---------------------------------------------------------------------------

int TkcGridGroupByBoxViewInfo::ColumnCount() { return TableView()->GroupingItemCount(); }
TkcGridColumn* TkcGridGroupByBoxViewInfo::Column(int AIndex) { return TableView()->GroupedColumns(AIndex); }
bool TkcGridGroupByBoxViewInfo::GetVisible() { return TableView()->OptionsView()->GroupByBox(); }

// The headers stand like a staircase, each half a header lower than the one before. Three columns
// with an item height of 20 need 20 + 2 * 10 + 16 = 56, where the 16 is 8 pixels above and below,
// as CalculateItems starts 8 pixels down. An empty box is sized for one line of its hint text.
int TkcGridGroupByBoxViewInfo::CalculatePartHeight() {
  int n = ColumnCount();
  ItemHeight = CalculateItemHeight();
  if (n == 0) {
    CalculateParamsIfNeeded();
    TkcCanvas* canvas = GetCanvas();
    if (Params.Font) canvas->SetFont(Params.Font);
    return canvas->TextHeight("Qq") + 4 + 2 + 16;
  }
  return ItemHeight + (n - 1) * (ItemHeight / 2) + 16;
}

String TkcGridGroupByBoxViewInfo::GetText() {
  return ColumnCount() == 0 ? LocalizeText("Drag a column header here to group by that column") : String();
}

void TkcGridGroupByBoxViewInfo::GetTextAreaBounds(TRect& R) {
  TkcGridColumnContainerViewInfo::GetTextAreaBounds(R);
  // The hint starts at the same 6 pixel inset as the first header would.
  R.left += 6;
}

void TkcGridGroupByBoxViewInfo::GetViewParams(TkcVisualParams& P) {
  P = TableView()->Styles()->GetVisualParams(gsiGroupByBox);
}

TkcGridColumnHeaderViewInfo* TkcGridGroupByBoxViewInfo::CreateItem(TkcGridColumn* AColumn) {
  return new TkcGridColumnHeaderViewInfo(this, AColumn);
}

void TkcGridGroupByBoxViewInfo::CalculateItems() {
  CreateItems();
  int x = Bounds.left + 6, y = Bounds.top + 8;
  for (auto& item : Items) {
    int w = item->ContentWidth();
    item->Calculate(x, y, w, ItemHeight);
    // The gap of 4 pixels between two headers is what the connector lines in PaintPart cross.
    x += w + 4;
    y += ItemHeight / 2;
  }
}

TkcCustomGridCellPainter* TkcGridGroupByBoxViewInfo::CreatePainter(TkcCanvas* ACanvas) {
  return new TkcGridFunctionPainter(ACanvas, this, [this](TkcCanvas* C) {
    C->FillRect(Bounds, Params.Color);
    if (!Text.empty()) {
      TRect r;
      GetTextAreaBounds(r);
      if (Params.Font) C->SetFont(Params.Font);
      C->Font()->SetColor(Params.TextColor);
      C->Brush()->SetStyle(bsClear);
      C->DrawText(Text, r, kctfLeft | kctfVCenter | kctfSingleLine);
      C->Brush()->SetStyle(bsSolid);
    }
  });
}

void TkcGridGroupByBoxViewInfo::PaintPart(TkcCanvas* ACanvas) {
  TkcGridColumnContainerViewInfo::PaintPart(ACanvas);
  // Connectors from each grouped header to the next one down the staircase.
  for (size_t i = 0; i + 1 < Items.size(); ++i) {
    const TRect& b = Items[i]->Bounds;
    // The connector starts 8 pixels in from the header's right edge, runs 4 pixels down, then goes
    // right to 4 pixels past that edge, where the next header begins.
    ACanvas->FillRect(TRect{b.right - 8, b.bottom, b.right - 7, b.bottom + 4}, clBtnText);
    ACanvas->FillRect(TRect{b.right - 8, b.bottom + 3, b.right + 4, b.bottom + 4}, clBtnText);
  }
}

// ---- Footer ---------------------------------------------------------------------------------

int TkcGridFooterViewInfo::ColumnCount() { return TableView()->VisibleColumnCount(); }
TkcGridColumn* TkcGridFooterViewInfo::Column(int AIndex) { return TableView()->VisibleColumns(AIndex); }
bool TkcGridFooterViewInfo::GetVisible() { return TableView()->OptionsView()->Footer(); }

int TkcGridFooterViewInfo::SeparatorWidth() { return GridView()->LookAndFeelPainter()->GetFooterSeparatorWidth(); }

// The item, its cell borders, the footer's borders and the separator add up. A measured item of
// 21, a cell border of 1, a footer border of 2 and a separator of 1 give 23 for the item and 4 +
// 23 + 1 = 28 in all.
int TkcGridFooterViewInfo::CalculatePartHeight() {
  TkcLookAndFeelPainterClass painter = GridView()->LookAndFeelPainter();
  ItemHeight = CalculateItemHeight() + 2 * painter->GetFooterCellBorderWidth();
  return 2 * painter->GetFooterBorderWidth() + ItemHeight + SeparatorWidth();
}

int TkcGridFooterViewInfo::CalculatePartWidth() { return TableViewInfo()->HeaderViewInfo()->CalculatePartWidth(); }

void TkcGridFooterViewInfo::GetViewParams(TkcVisualParams& P) {
  P = TableView()->Styles()->GetFooterParams(-1, nullptr, -1);
}

// The separator takes the top of the footer, so the bordered box starts below it.
TRect TkcGridFooterViewInfo::BordersBounds() {
  TRect r = Bounds;
  r.top += SeparatorWidth();
  return r;
}

// Footer cells derive from the header's view info, so the container's code for making, moving,
// painting and hit testing items serves both.
TkcGridColumnHeaderViewInfo* TkcGridFooterViewInfo::CreateItem(TkcGridColumn* AColumn) {
  return new TkcGridFooterCellViewInfo(this, AColumn);
}

// The cells take their left edges from the headers of the same index, so the header must be laid
// out first. The first cell starts inside the footer's border and ColumnWidth takes that border
// off its width, which keeps the right edges in line: for a header 0 .. 136 and a border of 2, the
// cell covers 2 .. 136.
void TkcGridFooterViewInfo::CalculateItems() {
  CreateItems();
  int border = GridView()->LookAndFeelPainter()->GetFooterBorderWidth();
  TRect items = BordersBounds();
  InflateRect(&items, -border, -border);
  auto& headers = TableViewInfo()->HeaderViewInfo()->Items;
  for (size_t i = 0; i < Items.size() && i < headers.size(); ++i) {
    TkcGridColumnHeaderViewInfo* header = headers[i].get();
    int left = i == 0 ? items.left : header->Bounds.left;
    // CalculateLayout marks the items of a hidden header as not visible, so their flag says
    // nothing about position then, and the footer cells are shown regardless.
    Items[i]->Visible = header->Visible || !TableView()->ShowHeader();
    Items[i]->Calculate(left, items.top, Items[i]->ColumnWidth(), ItemHeight);
  }
}

TkcCustomGridCellPainter* TkcGridFooterViewInfo::CreatePainter(TkcCanvas* ACanvas) {
  return new TkcGridFunctionPainter(ACanvas, this, [this](TkcCanvas* C) {
    TkcLookAndFeelPainterClass painter = GridView()->LookAndFeelPainter();
    TRect separator{Bounds.left, Bounds.top, Bounds.right, Bounds.top + SeparatorWidth()};
    painter->DrawFooterSeparator(C, separator);
    TRect borders = BordersBounds();
    C->FillRect(borders, Params.Color);
    painter->DrawFooterBorder(C, borders);
  });
}

int TkcGridFooterCellViewInfo::SummaryItemIndex() { return Column->FooterSummaryItemIndex(); }

// The laid-out header's width is preferred, because automatic widths can differ from the column's
// own. The first and the last cell each give up one footer border, and a single column gives up
// both: 100 with a border of 2 leaves 96.
int TkcGridFooterCellViewInfo::ColumnWidth() {
  auto& headers = TableViewInfo()->HeaderViewInfo()->Items;
  int w = Column->Width() + (Column->IsFirst() ? TableViewInfo()->TotalLevelIndent() : 0);
  if (TkcGridColumnHeaderViewInfo* h = TableViewInfo()->HeaderViewInfo()->ItemOfColumn(Column))
    w = h->Bounds.right - h->Bounds.left;
  int border = GridView()->LookAndFeelPainter()->GetFooterBorderWidth();
  if (Column->IsFirst()) w -= border;
  if (!headers.empty() && headers.back()->Column == Column) w -= border;
  return std::max(0, w);
}

String TkcGridFooterCellViewInfo::GetText() {
  int index = SummaryItemIndex();
  return index < 0 ? String() : TableView()->DataController()->Summary()->GetFooterSummaryText(index);
}

TAlignment TkcGridFooterCellViewInfo::GetAlignmentHorz() { return Column->FooterAlignmentHorz(); }

void TkcGridFooterCellViewInfo::GetViewParams(TkcVisualParams& P) {
  P = TableView()->Styles()->GetFooterParams(-1, Column, -1);
}

// The base method lays the text out as in a header; its text area is replaced here by the bounds
// less the footer cell's border.
void TkcGridFooterCellViewInfo::AfterCalculateBounds(TRect& R) {
  TkcGridColumnHeaderViewInfo::AfterCalculateBounds(R);
  int border = GridView()->LookAndFeelPainter()->GetFooterCellBorderWidth();
  TextAreaBounds = R;
  InflateRect(&TextAreaBounds, -border, -border);
}

TkcCustomGridCellPainter* TkcGridFooterCellViewInfo::CreatePainter(TkcCanvas* ACanvas) {
  return new TkcGridFooterCellPainter(ACanvas, this);
}

// ---- Indicator ------------------------------------------------------------------------------

TkcGridIndicatorViewInfo::~TkcGridIndicatorViewInfo() {
  while (!Items.empty()) delete Items.back();
}

// Quick customization shows the indicator even when the option for it is off, because its header
// cell is what the user presses for the column list.
bool TkcGridIndicatorViewInfo::GetVisible() {
  TkcGridTableView* view = TableView();
  return view->OptionsView()->Indicator() || view->OptionsCustomize()->ColumnsQuickCustomization();
}

int TkcGridIndicatorViewInfo::Width() { return GetVisible() ? TableView()->OptionsView()->IndicatorWidth() : 0; }

void TkcGridIndicatorViewInfo::GetViewParams(TkcVisualParams& P) {
  P = TableView()->Styles()->GetVisualParams(gsiIndicator);
}

// The new item enters itself in its row, and its destructor takes it out of Items again. It can
// therefore be deleted from either side: by Place, or by the row that holds it.
TkcGridIndicatorItemViewInfo* TkcGridIndicatorViewInfo::AddItemAt(int ATop, int AHeight, TKind AKind,
                                                                  TkcCustomGridRowViewInfo* ARow) {
  auto* item = new TkcGridIndicatorItemViewInfo(this, AKind, ARow);
  Items.push_back(item);
  item->Calculate(Bounds.left, ATop, Width(), AHeight);
  return item;
}

void TkcGridIndicatorViewInfo::RemoveItem(TkcGridIndicatorItemViewInfo* AItem) { std::erase(Items, AItem); }

// Runs before the rows are laid out. The first loop goes from the end because deleting an item
// erases it from Items while the loop runs. The header and footer items are added only where those
// parts have a height.
void TkcGridIndicatorViewInfo::Place(int ALeft, int ATop, int AHeight) {
  // Rows bring their own items; the header and footer items are made anew.
  for (size_t i = Items.size(); i-- > 0;)
    if (Items[i]->Kind != ikRow) delete Items[i];
  Calculate(ALeft, ATop, Width(), AHeight);
  if (!GetVisible()) return;
  TkcGridTableViewInfo* info = TableViewInfo();
  if (info->HeaderViewInfo()->Height > 0) AddItemAt(ATop, info->HeaderViewInfo()->Height, ikHeader, nullptr);
  if (int h = info->FooterViewInfo()->Height) AddItemAt(Bounds.bottom - h, h, ikFooter, nullptr);
}

TkcCustomGridHitTest* TkcGridIndicatorViewInfo::GetIndicatorHitTest(const TPoint& P) {
  if (!GetVisible()) return nullptr;
  for (TkcGridIndicatorItemViewInfo* item : Items)
    if (TkcCustomGridHitTest* hit = item->GetItemHitTest(P)) return hit;
  return GetHitTest(P);
}

void TkcGridIndicatorViewInfo::PaintIndicator(TkcCanvas* ACanvas) {
  if (!GetVisible()) return;
  TkcCustomGridPainter* painter = TableViewInfo()->Painter();
  // The items of rows are cut at the records area like their rows.
  TRect records = TableViewInfo()->RecordsAreaBounds();
  for (TkcGridIndicatorItemViewInfo* item : Items) {
    if (item->Row && (item->Bounds.top < records.top || item->Bounds.bottom > records.bottom)) {
      // The clip region is saved and put back around an item that sticks out of the records area;
      // items that fit are painted without this step. The release() hands the saved region over to
      // SetClipRegion.
      std::unique_ptr<TkcRegion> clip(ACanvas->GetClipRegion());
      ACanvas->IntersectClipRect(records);
      item->Paint(ACanvas);
      ACanvas->SetClipRegion(clip.release(), roSet);
    } else {
      item->Paint(ACanvas);
    }
    painter->ExcludeFromBackground(item->Bounds);
  }
}

TkcGridIndicatorItemViewInfo::TkcGridIndicatorItemViewInfo(TkcGridIndicatorViewInfo* AIndicator,
                                                           TkcGridIndicatorViewInfo::TKind AKind,
                                                           TkcCustomGridRowViewInfo* ARow)
    : TkcGridTableCellViewInfo(AIndicator->TableViewInfo()), Indicator(AIndicator), Kind(AKind), Row(ARow) {
  // Row and item point at each other, and whichever destructor runs first clears the link. The row
  // deletes its item; the item sets the row's pointer to nil.
  if (Row) Row->IndicatorItem = this;
}

TkcGridIndicatorItemViewInfo::~TkcGridIndicatorItemViewInfo() {
  if (Row) Row->IndicatorItem = nullptr;
  Indicator->RemoveItem(this);
}

void TkcGridIndicatorItemViewInfo::GetViewParams(TkcVisualParams& P) {
  P = Kind == TkcGridIndicatorViewInfo::ikHeader ? TableView()->Styles()->GetHeaderParams(nullptr)
                                                 : TableView()->Styles()->GetVisualParams(gsiIndicator);
}

// Gives the mark to draw: 0 none, 1 focused, 2 in edit, 3 inserting or the new-item row, 4
// selected, 5 focused and selected. Editing is tested before selection, so a selected row in edit
// shows 2 or 3. A row counts as in edit when it is focused, or when its record is the one being
// edited.
int TkcGridIndicatorItemViewInfo::IndicatorKind() {
  if (!Row) return 0;
  if (Row->IsNewItemRow()) return 3;
  TkcGridTableView* view = TableView();
  TkcCustomDataController* dc = view->DataController();
  bool focused = dc->GetFocusedRowIndex() == Row->RowIndex;
  if (dc->IsEditing() && (focused || dc->GetEditingRecordIndex() == Row->RecordIndex()))
    return (dc->GetEditState() & dcesInserting) ? 3 : 2;
  bool selected = view->OptionsSelection()->MultiSelect() && dc->IsRowSelected(Row->RowIndex);
  if (focused) return selected ? 5 : 1;
  return selected ? 4 : 0;
}

bool TkcGridIndicatorItemViewInfo::GetHotTrack() {
  return Kind == TkcGridIndicatorViewInfo::ikHeader && TableView()->OptionsCustomize()->ColumnsQuickCustomization();
}

TkcGridHitTestFactory TkcGridIndicatorItemViewInfo::GetHitTestClass() {
  if (Kind == TkcGridIndicatorViewInfo::ikRow) return MakeGridHitTest<TkcGridRowIndicatorHitTest>;
  return MakeGridHitTest<TkcGridIndicatorHitTest>;
}

// The class of the hit test depends on the item's kind, so the fields are filled through dynamic
// casts: the header and footer items have no row to name.
void TkcGridIndicatorItemViewInfo::InitHitTest(TkcCustomGridHitTest* AHitTest) {
  TkcGridTableCellViewInfo::InitHitTest(AHitTest);
  if (auto* hit = dynamic_cast<TkcGridRecordHitTest*>(AHitTest)) hit->RowIndex = Row ? Row->RowIndex : -1;
  if (auto* hit = dynamic_cast<TkcGridRowIndicatorHitTest*>(AHitTest))
    hit->MultiSelect = TableView()->OptionsSelection()->MultiSelect();
}

TkcCustomGridHitTest* TkcGridIndicatorItemViewInfo::GetItemHitTest(const TPoint& P) {
  // The sizing edge lies on the item itself, so it is asked first; otherwise a press there would
  // count as one on the row's indicator.
  if (Row && Row->CanSize()) {
    TRect edge = RowSizingEdgeBounds();
    if (PtInRect(&edge, P)) {
      auto* hit = GetGridHitTest<TkcGridRowSizingEdgeHitTest>(P);
      TkcGridTableCellViewInfo::InitHitTest(hit);
      hit->RowIndex = Row->RowIndex;
      return hit;
    }
  }
  return GetHitTest(P);
}

bool TkcGridIndicatorItemViewInfo::MouseDown(TkcCustomGridHitTest* AHitTest, TMouseButton AButton,
                                             TShiftState AShift) {
  // A double click on a row's sizing edge gives the row its default height back.
  if (Row && AButton == mbLeft && AShift.Contains(ssDouble) && dynamic_cast<TkcGridRowSizingEdgeHitTest*>(AHitTest)) {
    Row->SetRowHeight(0);
    return true;
  }
  return TkcGridTableCellViewInfo::MouseDown(AHitTest, AButton, AShift);
}

TkcCustomGridCellPainter* TkcGridIndicatorItemViewInfo::CreatePainter(TkcCanvas* ACanvas) {
  return new TkcGridFunctionPainter(ACanvas, this, [this](TkcCanvas* C) {
    TkcGridTableView* view = TableView();
    bool done = false;
    if (view->OnCustomDrawIndicatorCell) view->OnCustomDrawIndicatorCell(view, C, this, done);
    if (done) return;
    TkcLookAndFeelPainterClass painter = view->LookAndFeelPainter();
    switch (Kind) {
      case TkcGridIndicatorViewInfo::ikHeader: {
        painter->DrawHeader(C, Bounds, Bounds, {}, kcAllBorders, ButtonState(), taLeftJustify, vaCenter, false, false,
                            "", Params.Font, Params.TextColor, Params.Color);
        if (view->OptionsCustomize()->ColumnsQuickCustomization()) {
          // The list mark: five lines two pixels apart, a dot before the first, third and fifth.
          int y = (Bounds.top + Bounds.bottom - 9) / 2;
          // The lines lie at offsets 0, 2, 4, 6 and 8, so the mark is 9 pixels high. In a cell 0
          // .. 21 it starts at (0 + 21 - 9) / 2 = 6.
          for (int i = 0; i < 5; ++i, y += 2) {
            C->FillRect(TRect{Bounds.left + 5, y, Bounds.right - 3, y + 1}, Params.TextColor);
            if (i % 2 == 0) C->FillRect(TRect{Bounds.left + 3, y, Bounds.left + 4, y + 1}, Params.TextColor);
          }
        }
        break;
      }
      case TkcGridIndicatorViewInfo::ikRow:
        painter->DrawIndicatorItem(C, Bounds, IndicatorKind(), Params.Color);
        break;
      case TkcGridIndicatorViewInfo::ikFooter: {
        // Repeats the footer's separator, colour and border, so that the indicator's cell and the
        // footer look like one band.
        int s = painter->GetFooterSeparatorWidth();
        painter->DrawFooterSeparator(C, TRect{Bounds.left, Bounds.top, Bounds.right, Bounds.top + s});
        TRect r{Bounds.left, Bounds.top + s, Bounds.right, Bounds.bottom};
        C->FillRect(r, view->Styles()->GetFooterParams(-1, nullptr, -1).Color);
        painter->DrawFooterBorder(C, r);
        break;
      }
    }
  });
}

// ---- Rows -----------------------------------------------------------------------------------

TkcCustomGridRowViewInfo::TkcCustomGridRowViewInfo(TkcGridRowsViewInfo* ARows, int ARowIndex)
    : TkcGridTableCellViewInfo(ARows->GridViewInfo), RowsViewInfo(ARows), RowIndex(ARowIndex) {
  // A negative index, as the new-item row has, names no controller row, so the level is left as it
  // was initialised.
  if (ARowIndex >= 0) Level = TableView()->DataController()->GetRowInfo(ARowIndex).Level;
}

int TkcCustomGridRowViewInfo::RecordIndex() { return TableView()->DataController()->GetRowInfo(RowIndex).RecordIndex; }

TkcCustomGridRowViewInfo::~TkcCustomGridRowViewInfo() { delete IndicatorItem; }

// Tells whether the group ALevelOffset levels out ends with this row. For a level 2 row followed
// by a level 1 row, offset 0 gives 1 < 2, yes, and offset 1 gives 1 < 1, no. The controller's last
// row ends all its groups, and the new-item row none.
bool TkcCustomGridRowViewInfo::IsLastInParentLevel(int ALevelOffset) {
  TkcCustomDataController* dc = TableView()->DataController();
  if (RowIndex < 0) return false;
  if (RowIndex + 1 >= dc->GetRowCount()) return true;
  return dc->GetRowInfo(RowIndex + 1).Level < Level - ALevelOffset;
}

// With k the number of levels out, a footer stands under the row that ends that group. Take a
// level 2 row that ends both its groups: when footers show only for expanded groups, the indexes 0
// and 1 have one; when they are always visible, everything is shifted by one and it is 1 and 2.
// Index 0 is then left to a collapsed group row's own footer.
bool TkcCustomGridRowViewInfo::HasFooter(int ALevelIndex) {
  TkcGridGroupFootersMode mode = TableView()->OptionsView()->GroupFooters();
  if (mode == gfInvisible) return false;
  int k = ALevelIndex - (mode == gfAlwaysVisible ? 1 : 0);
  return k >= 0 && k <= Level - 1 && IsLastInParentLevel(k);
}

int TkcCustomGridRowViewInfo::FootersHeight() {
  int h = 0;
  for (auto& footer : Footers) h += footer->FooterHeight();
  return h;
}

// ---- Group footers --------------------------------------------------------------------------

namespace {

// One summary under its column in a group footer. The text is asked by row, group level and item
// index, so one row can carry the footers of several groups that end with it.
class TkcGridRowFooterCellViewInfo : public TkcGridTableCellViewInfo {
  VT_CLASS(TkcGridRowFooterCellViewInfo, TkcGridTableCellViewInfo)
public:
  TkcGridRowFooterCellViewInfo(TkcGridRowFooterViewInfo* AFooter, TkcGridColumn* AColumn, int AItemIndex)
      : TkcGridTableCellViewInfo(AFooter->TableViewInfo()), Footer(AFooter), Column(AColumn), ItemIndex(AItemIndex) {}
  TkcGridRowFooterViewInfo* Footer;
  TkcGridColumn* Column;
  int ItemIndex;
  TkcGridHitTestFactory GetHitTestClass() override { return MakeGridHitTest<TkcGridGroupFooterCellHitTest>; }
  TkcCustomGridCellPainter* CreatePainter(TkcCanvas* ACanvas) override {
    return new TkcGridFunctionPainter(ACanvas, this, [this](TkcCanvas* C) {
      TableView()->LookAndFeelPainter()->DrawFooterCell(C, Bounds, AlignmentHorz, vaCenter, false, Text, Params.Font,
                                                        Params.TextColor, Params.Color);
    });
  }

protected:
  String GetText() override {
    return TableView()->DataController()->Summary()->GetGroupFooterSummaryText(Footer->Row->RowIndex,
                                                                                Footer->GroupLevel(), ItemIndex);
  }
  TAlignment GetAlignmentHorz() override { return Column->FooterAlignmentHorz(); }
  void GetViewParams(TkcVisualParams& P) override {
    P = TableView()->Styles()->GetFooterParams(Footer->Row->RowIndex, Column, Footer->GroupLevel());
  }
  void InitHitTest(TkcCustomGridHitTest* AHitTest) override {
    TkcGridTableCellViewInfo::InitHitTest(AHitTest);
    auto* hit = static_cast<TkcCustomGridColumnHitTest*>(AHitTest);
    hit->Column = Column;
    hit->ColumnContainerKind = ckFooter;
  }
};

}  // namespace

TkcGridRowFooterViewInfo::TkcGridRowFooterViewInfo(TkcCustomGridRowViewInfo* ARow, int ALevelIndex)
    : TkcGridTableCellViewInfo(ARow->TableViewInfo()), Row(ARow), LevelIndex(ALevelIndex) {}

// Undoes the shift made in HasFooter. For a level 2 row, indexes 0 and 1 give group levels 1 and 0
// when footers show for expanded groups, and so do indexes 1 and 2 when they are always visible:
// the innermost group's footer comes first.
int TkcGridRowFooterViewInfo::GroupLevel() const {
  int level = Row->Level - LevelIndex;
  if (TableView()->OptionsView()->GroupFooters() == gfVisibleWhenExpanded) --level;
  return level;
}

void TkcGridRowFooterViewInfo::GetViewParams(TkcVisualParams& P) {
  P = TableView()->Styles()->GetFooterParams(Row->RowIndex, nullptr, GroupLevel());
}

int TkcGridRowFooterViewInfo::FooterHeight() {
  TkcLookAndFeelPainterClass painter = GridView()->LookAndFeelPainter();
  TkcCanvas* canvas = GetCanvas();
  // The parameters are asked without a row, column or level, so group footers share one height.
  // FootersHeight calls this before the footers have bounds.
  TkcVisualParams p = TableView()->Styles()->GetFooterParams(-1, nullptr, -1);
  if (p.Font) canvas->SetFont(p.Font);
  int item = canvas->TextHeight("Qq") + 4 + 2 * painter->GetHeaderBorderWidth() + 2 * painter->GetFooterCellBorderWidth();
  return 2 * painter->GetFooterBorderWidth() + item;
}

// The footer starts at the indent of its level and ends at the data's right edge. Only columns
// with a summary at this group level get a cell, cut to the inside of the border; nothing is made
// where the cut leaves no width. With the row at 0, an indent of 36 and a border of 2, a header 0
// .. 120 gives a cell 38 .. 120.
void TkcGridRowFooterViewInfo::CalculateFooter(int ALeft, int ATop) {
  TkcGridTableViewInfo* info = TableViewInfo();
  int indent = info->VisualLevel(Row->Level - LevelIndex) * info->LevelIndent();
  int left = ALeft + indent;
  Calculate(left, ATop, std::max(0, info->DataWidth() - indent), FooterHeight());
  Cells.clear();
  TkcDataSummary* summary = TableView()->DataController()->Summary();
  int border = GridView()->LookAndFeelPainter()->GetFooterBorderWidth();
  TRect items = Bounds;
  InflateRect(&items, -border, -border);
  for (auto& header : info->HeaderViewInfo()->Items) {
    int index = summary->GetGroupFooterItemIndex(GroupLevel(), header->Column);
    if (index < 0) continue;
    int l = std::max<int>(header->Bounds.left, items.left), r = std::min<int>(header->Bounds.right, items.right);
    if (r <= l) continue;
    auto cell = std::make_unique<TkcGridRowFooterCellViewInfo>(this, header->Column, index);
    cell->Calculate(l, items.top, r - l, items.bottom - items.top);
    Cells.push_back(std::move(cell));
  }
}

void TkcGridRowFooterViewInfo::DoOffset(int DX, int DY) {
  TkcGridTableCellViewInfo::DoOffset(DX, DY);
  for (auto& cell : Cells) cell->Offset(DX, DY);
}

void TkcGridRowFooterViewInfo::PaintFooter(TkcCanvas* ACanvas) {
  ACanvas->FillRect(Bounds, Params.Color);
  GridView()->LookAndFeelPainter()->DrawFooterBorder(ACanvas, Bounds);
  for (auto& cell : Cells) cell->Paint(ACanvas);
  // The footer fills its whole rectangle, so it is excluded once and its cells need no exclusion
  // of their own.
  TableViewInfo()->Painter()->ExcludeFromBackground(Bounds);
}

TkcCustomGridHitTest* TkcGridRowFooterViewInfo::GetFooterHitTest(const TPoint& P) {
  for (auto& cell : Cells)
    if (TkcCustomGridHitTest* hit = cell->GetHitTest(P)) return hit;
  return GetHitTest(P);
}

int TkcCustomGridRowViewInfo::LevelIndentWidth() {
  TkcGridTableViewInfo* info = TableViewInfo();
  return info->VisualLevel(Level) * info->LevelIndent();
}

int TkcCustomGridRowViewInfo::ContentLeft() { return Bounds.left + LevelIndentWidth(); }

// The focused row index counts only while the new-item row does not have the focus, so two rows
// cannot both be taken as focused.
bool TkcCustomGridRowViewInfo::IsFocused() {
  TkcCustomDataController* dc = TableView()->DataController();
  if (IsNewItemRow()) return dc->GetNewItemRowFocused();
  return !dc->GetNewItemRowFocused() && dc->GetFocusedRowIndex() == RowIndex;
}

// The new-item row is not in the controller's selection: it looks selected while it is focused,
// unless the view is drawn without focus and hides its selection then.
bool TkcCustomGridRowViewInfo::IsSelected() {
  TkcGridTableView* view = TableView();
  if (IsNewItemRow())
    return IsFocused() && (view->DrawRecordFocused() || !view->OptionsSelection()->HideSelection());
  return !view->DataController()->GetNewItemRowFocused() && view->DrawRecordSelected(RowIndex);
}

int TkcCustomGridRowViewInfo::SeparatorWidth() { return HasSeparator() ? RowsViewInfo->SeparatorWidth() : 0; }

TRect TkcCustomGridRowViewInfo::SeparatorBounds() {
  int w = SeparatorWidth();
  return TRect{ContentLeft(), Bounds.bottom - w, Bounds.right, Bounds.bottom};
}

bool TkcCustomGridRowViewInfo::HasLastHorzGridLine() {
  // The flag from the rows area holds only for vertical grid lines without separators; the last
  // row then gets a horizontal line on which the vertical ones end.
  return RowsViewInfo->HasLastHorzGridLine(this) && RowIndex == TableView()->DataController()->GetRowCount() - 1;
}

TRect TkcCustomGridRowViewInfo::LastHorzGridLineBounds() {
  int bottom = Bounds.bottom - SeparatorWidth();
  return TRect{ContentLeft(), bottom - 1, Bounds.right, bottom};
}

void TkcCustomGridRowViewInfo::GetViewParams(TkcVisualParams& P) {
  P = TableView()->Styles()->GetContentParams(RowIndex, nullptr);
}

// The footers are made first because their heights are part of the row's height;
// CalculateRowHeight already holds the separator. A row of 20 with a separator of 3 and two
// footers of 25 is 73 high: the footers stand at 20 and 45 and the separator takes the last 3
// pixels.
void TkcCustomGridRowViewInfo::CalculateRow(int ALeft, int ATop) {
  Footers.clear();
  for (int i = 0; i <= Level; ++i)
    if (HasFooter(i)) Footers.push_back(std::make_unique<TkcGridRowFooterViewInfo>(this, i));
  Calculate(ALeft, ATop, RowsViewInfo->Bounds.right - ALeft, CalculateRowHeight() + FootersHeight());
  int top = Bounds.bottom - SeparatorWidth() - FootersHeight();
  for (auto& footer : Footers) {
    footer->CalculateFooter(Bounds.left, top);
    top = footer->Bounds.bottom;
  }
  TkcGridIndicatorViewInfo* indicator = TableViewInfo()->IndicatorViewInfo();
  if (indicator->GetVisible()) {
    // The item's destructor clears IndicatorItem, and the new item's constructor sets it again, so
    // a row has one indicator item at most.
    delete IndicatorItem;
    indicator->AddItemAt(Bounds.top, Bounds.bottom - Bounds.top, TkcGridIndicatorViewInfo::ikRow, this);
  }
}

void TkcCustomGridRowViewInfo::InitHitTest(TkcCustomGridHitTest* AHitTest) {
  TkcGridTableCellViewInfo::InitHitTest(AHitTest);
  static_cast<TkcGridRecordHitTest*>(AHitTest)->RowIndex = RowIndex;
}

void TkcCustomGridRowViewInfo::DoOffset(int DX, int DY) {
  TkcGridTableCellViewInfo::DoOffset(DX, DY);
  for (auto& cell : Cells)
    if (cell) cell->Offset(DX, DY);
  for (auto& footer : Footers) footer->Offset(DX, DY);
  // The indicator stays at the view's left edge when columns scroll sideways, so its item follows
  // vertical moves only.
  if (IndicatorItem) IndicatorItem->Offset(0, DY);
}

// The order decides who answers: footers, then the level indent, then the cells, then the row
// itself. A nil entry in Cells stands for a column off screen.
TkcCustomGridHitTest* TkcCustomGridRowViewInfo::GetRowHitTest(const TPoint& P) {
  if (P.y < Bounds.top || P.y >= Bounds.bottom) return nullptr;
  for (auto& footer : Footers)
    if (TkcCustomGridHitTest* hit = footer->GetFooterHitTest(P)) return hit;
  if (P.x >= Bounds.left && P.x < ContentLeft()) {
    auto* hit = GetGridHitTest<TkcGridRowLevelIndentHitTest>(P);
    InitHitTest(hit);
    return hit;
  }
  for (auto& cell : Cells)
    if (cell)
      if (TkcCustomGridHitTest* hit = cell->GetHitTest(P)) return hit;
  return GetHitTest(P);
}

void TkcCustomGridRowViewInfo::PaintLevelIndents(TkcCanvas* ACanvas) {
  // The indents of the row's outer levels in the colour of their groups.
  TkcGridTableViewInfo* info = TableViewInfo();
  int indent = info->LevelIndent();
  // With an indent of 18 and visual level 2, the strips 0 .. 18 and 18 .. 36 are filled in the
  // colours of group levels 0 and 1.
  for (int level = 0; level < info->VisualLevel(Level); ++level) {
    TRect r{Bounds.left + level * indent, Bounds.top, Bounds.left + (level + 1) * indent, Bounds.bottom};
    ACanvas->FillRect(r, TableView()->Styles()->GetGroupParams(-1, level).Color);
    TableViewInfo()->Painter()->ExcludeFromBackground(r);
  }
}

void TkcCustomGridRowViewInfo::PaintRow(TkcCanvas* ACanvas) {
  PaintLevelIndents(ACanvas);
  for (auto& footer : Footers) footer->PaintFooter(ACanvas);
  if (int w = SeparatorWidth()) {
    TRect r = SeparatorBounds();
    ACanvas->FillRect(r, TableView()->OptionsView()->GetRowSeparatorColor());
    (void)w;
  }
}

// The lines are gathered rather than drawn, as PaintCells draws the whole set at once. Only right
// and bottom borders count, so two neighbouring cells do not add the line between them twice.
void TkcCustomGridRowViewInfo::CollectGridLines(std::vector<POINT>& APoints) {
  if (TableView()->GridLines() == glNone) return;
  for (auto& cell : Cells) {
    if (!cell || !cell->GetVisible()) continue;
    for (TkcBorder side : {bRight, bBottom}) {
      if (!cell->Borders.Contains(side)) continue;
      TRect r;
      cell->GetBorderBounds(side, r);
      AddLine(APoints, r);
    }
  }
  if (HasLastHorzGridLine()) AddLine(APoints, LastHorzGridLineBounds());
}

// ---- Data cells -----------------------------------------------------------------------------

TkcGridDataCellViewInfo::TkcGridDataCellViewInfo(TkcGridDataRowViewInfo* ARow, TkcGridColumn* AColumn, bool AIsLast)
    : TkcGridTableCellViewInfo(ARow->TableViewInfo()), Row(ARow), Column(AColumn), IsLast(AIsLast) {
  // The view data belongs to the column, the view info made from it to this cell. Without view
  // data the cell has no view info and its painter falls back to drawing the plain text.
  if (TkcCustomEditViewData* data = Column->CachedEditViewData()) EditViewInfo.reset(data->CreateViewInfo());
}

// Scrolling drops rows one at a time while others stay, so a cell unhooks itself from both sides:
// from the cell that covers it and from the cells it covers.
TkcGridDataCellViewInfo::~TkcGridDataCellViewInfo() {
  if (MergingCell) std::erase(MergingCell->MergedCells, this);
  for (TkcGridDataCellViewInfo* cell : MergedCells) cell->MergingCell = nullptr;
}

// The old state is noted before the flags are cleared, and Calculate runs after that: with
// IsMerging off, AfterCalculateBounds records the restored size as the unmerged one.
void TkcGridDataCellViewInfo::ResetMerging() {
  bool wasMerging = IsMerging;
  for (TkcGridDataCellViewInfo* cell : MergedCells) cell->MergingCell = nullptr, cell->IsMerged = false;
  MergedCells.clear();
  if (MergingCell) std::erase(MergingCell->MergedCells, this);
  MergingCell = nullptr;
  IsMerged = IsMerging = false;
  if (wasMerging)
    Calculate(UnmergedBounds.left, UnmergedBounds.top, UnmergedBounds.right - UnmergedBounds.left,
              UnmergedBounds.bottom - UnmergedBounds.top);
}

// ARows from AFirst on are the rows below this cell. The run ends at the first row that is not a
// data row, has no cell for the column, or differs from this cell's value. For the values A, A, A,
// B the first cell covers the next two; these return at once when their turn comes, since IsMerged
// is set, and B starts afresh.
void TkcGridDataCellViewInfo::CalculateMerging(const std::deque<std::unique_ptr<TkcCustomGridRowViewInfo>>& ARows,
                                               size_t AFirst) {
  if (IsMerged || !Column->CanCellMerging() || TableViewInfo()->IsInternalUse()) return;
  TkcCustomEditProperties* properties = Column->GetProperties();
  Variant value = GetDisplayValue();
  for (size_t i = AFirst; i < ARows.size(); ++i) {
    auto* row = dynamic_cast<TkcGridDataRowViewInfo*>(ARows[i].get());
    if (!row) break;
    TkcGridDataCellViewInfo* cell = row->CellOf(Column);
    if (!cell || !Column->CompareValuesForCellMerging(properties, value, cell->Column->GetProperties(),
                                                      cell->GetDisplayValue()))
      break;
    MergedCells.push_back(cell);
    cell->IsMerged = true;
    cell->MergingCell = this;
  }
  if (MergedCells.empty()) return;
  // Set before Calculate so that AfterCalculateBounds keeps UnmergedBounds at the cell's own size,
  // which hit testing and ResetMerging need.
  IsMerging = true;
  // The cell grows down to the bottom of the last cell it covers.
  TRect unmerged = UnmergedBounds;
  Calculate(Bounds.left, Bounds.top, Bounds.right - Bounds.left, MergedCells.back()->Bounds.bottom - Bounds.top);
  UnmergedBounds = unmerged;
}

// A merging cell answers only within its own row, so a click on the part that covers a lower row
// reaches that row's cell.
bool TkcGridDataCellViewInfo::HasHitTestPoint(const TPoint& P) {
  if (IsMerging) return PtInRect(&UnmergedBounds, P);
  return TkcGridTableCellViewInfo::HasHitTestPoint(P);
}

int TkcGridDataCellViewInfo::RowIndex() const { return Row->RowIndex; }

// Gives the formatted text when the column's properties use the provider's format or a handler can
// change the text, and the raw value otherwise. Merging compares this result, so cells are joined
// by what they show.
Variant TkcGridDataCellViewInfo::GetDisplayValue() {
  TkcCustomDataController* dc = TableView()->DataController();
  int record = Row->RecordIndex();
  TkcCustomEditProperties* properties = Column->GetProperties();
  if ((properties && properties->IsProviderFormatUsed(false)) || Column->OnGetDisplayText)
    return Variant(GetText());
  return dc->GetValue(record, Column->ItemIndex());
}

String TkcGridDataCellViewInfo::GetText() {
  TkcCustomDataController* dc = TableView()->DataController();
  String text = dc->GetDisplayText(Row->RecordIndex(), Column->ItemIndex());
  // The handler gets the text by reference and may replace it.
  if (Column->OnGetDisplayText) Column->OnGetDisplayText(Column, RowIndex(), text);
  return text;
}

TAlignment TkcGridDataCellViewInfo::GetAlignmentHorz() {
  if (Column->IsAlignmentAssigned()) return Column->Alignment();
  TkcCustomEditProperties* properties = Column->GetProperties();
  return properties ? properties->Alignment()->Horz() : Column->Alignment();
}

bool TkcGridDataCellViewInfo::GetShowEndEllipsis() { return true; }

void TkcGridDataCellViewInfo::GetViewParams(TkcVisualParams& P) {
  TkcGridTableView* view = TableView();
  // Starts from the row's state, which the tests below can only narrow: a cell of an unselected
  // row stays unselected.
  Selected = Row->IsSelected();
  // Without inverted selection only the focused cell of the focused row stands out (and the
  // rows a multi-selection holds).
  TkcGridTableOptionsSelection* options = view->OptionsSelection();
  if (Selected && !Row->IsNewItemRow() && Row->IsFocused() && !options->InvertSelect() && options->CellSelect()) {
    TkcCustomDataController* dc = view->DataController();
    TkcGridTableController* controller = view->TableController();
    Selected = !controller || controller->FocusedItem() == Column ||
               (dc->MultiSelect() && dc->IsRowSelected(RowIndex()));
  }
  // Cells selected several at a time: the selected rows' cells in the selected columns.
  if (TkcGridTableController* controller = view->TableController(); controller && options->CellMultiSelect())
    Selected = Selected && !Row->IsNewItemRow() && controller->IsCellSelected(RowIndex(), Column);
  P = view->Styles()->GetDataCellVisualParams(RowIndex(), Column, Selected, view->DrawRecordFocused());
}

int TkcGridDataCellViewInfo::GetMaxLineCount() { return TableView()->OptionsView()->CellTextMaxLineCount(); }

// The view data and the edit style are the column's and serve its cells in turn. What differs
// between cells therefore has to be set on each call before Calculate, or it would carry over from
// the cell laid out before.
void TkcGridDataCellViewInfo::CalculateEditViewInfo() {
  TkcCustomEditViewData* data = Column->CachedEditViewData();
  if (!data || !EditViewInfo) return;
  TkcEditStyle* style = Column->EditStyle();
  style->SetColor(Params.Color);
  if (Params.Font) style->SetFont(Params.Font);
  style->SetTextColor(Params.TextColor);
  // A cell that shows no buttons gives their room to its text.
  style->SetButtonTransparency(Column->ShowButtons(Row->IsFocused()) ? ebtNone : ebtHideInactive);
  data->InplaceBorderExtent = GetInplaceBorderExtent();
  data->BackgroundColor = static_cast<TColor>(0x20000000);
  data->TextColor = static_cast<TColor>(0x20000000);
  TkcCanvas* canvas = GetCanvas();
  Variant value = GetDisplayValue();
  if (auto* text = dynamic_cast<TkcCustomTextEditViewData*>(data)) {
    text->EndEllipsis = GetShowEndEllipsis();
    text->MaxLineCount = GetMaxLineCount();
    text->SelLength = 0;
  }
  // Every kind shows the value: a text, a check box's state, a picture.
  data->FillViewInfoValue(canvas, value, EditViewInfo.get());
  EditViewInfo->Transparent = GetTransparent();
  data->Calculate(canvas, ClientBounds(), POINT{-1, -1}, {}, EditViewInfo.get(), false);
}

void TkcGridDataCellViewInfo::AfterCalculateBounds(TRect& R) {
  TkcGridTableCellViewInfo::AfterCalculateBounds(R);
  if (!IsMerging) UnmergedBounds = R;
  CalculateEditViewInfo();
  // The text is taken back from the editor's view info, so the cell's Text is the one the editor
  // formatted.
  if (auto* info = dynamic_cast<TkcCustomTextEditViewInfo*>(EditViewInfo.get())) Text = info->Text;
}

void TkcGridDataCellViewInfo::DoOffset(int DX, int DY) {
  TkcGridTableCellViewInfo::DoOffset(DX, DY);
  OffsetRect(&UnmergedBounds, DX, DY);
  if (EditViewInfo) EditViewInfo->OffsetBounds(DX, DY);
}

TkcBorders TkcGridDataCellViewInfo::GetBorders() { return TableViewInfo()->GetCellBorders(IsLast, true); }

TColor TkcGridDataCellViewInfo::GetBorderColor(TkcBorder) { return TableViewInfo()->GridLineColor(); }

void TkcGridDataCellViewInfo::InitHitTest(TkcCustomGridHitTest* AHitTest) {
  TkcGridTableCellViewInfo::InitHitTest(AHitTest);
  auto* hit = static_cast<TkcGridRecordCellHitTest*>(AHitTest);
  hit->RowIndex = RowIndex();
  hit->Column = Column;
}

bool TkcGridDataCellViewInfo::MouseDown(TkcCustomGridHitTest* AHitTest, TMouseButton AButton, TShiftState AShift) {
  return TkcGridTableCellViewInfo::MouseDown(AHitTest, AButton, AShift);
}

namespace {

// Draws the cell through its editor's view info; grid lines are drawn for the whole view.
class TkcGridDataCellPainter : public TkcCustomGridCellPainter {
  VT_CLASS(TkcGridDataCellPainter, TkcCustomGridCellPainter)
public:
  using TkcCustomGridCellPainter::TkcCustomGridCellPainter;

protected:
  void Paint() override {
    auto* cell = static_cast<TkcGridDataCellViewInfo*>(ViewInfo());
    TkcGridTableView* view = cell->TableView();
    bool done = false;
    if (view->OnCustomDrawCell) view->OnCustomDrawCell(view, Canvas(), cell, done);
    if (done) return;
    if (cell->EditViewInfo) {
      // The editor leaves its in-place border to the cell.
      Canvas()->FillRect(cell->ClientBounds(), cell->Params.Color);
      cell->EditViewInfo->Paint(Canvas());
    } else {
      TkcCustomGridCellPainter::DrawBackground();
      DrawText();
    }
  }
  void DrawBorders() override {}
};

}  // namespace

TkcCustomGridCellPainter* TkcGridDataCellViewInfo::CreatePainter(TkcCanvas* ACanvas) {
  return new TkcGridDataCellPainter(ACanvas, this);
}

// ---- Preview --------------------------------------------------------------------------------

int TkcGridPreviewCellViewInfo::PreviewHeight() {
  TkcGridPreview* preview = TableView()->Preview();
  // Without automatic height, a line count of 0 means no preview. Otherwise at least one line is
  // counted: 3 lines at a font height of 13 with a grid line of 1 need 39 + 4 + 1 = 44.
  if (preview->MaxLineCount() == 0 && !preview->AutoHeight()) return 0;
  CalculateParamsIfNeeded();
  int lines = std::max(1, preview->MaxLineCount());
  return lines * GridViewInfo()->GetFontHeight(Params.Font) + 4 + TableViewInfo()->GridLineWidth();
}

TkcBorders TkcGridPreviewCellViewInfo::GetBorders() {
  TkcBorders b = TableViewInfo()->GetCellBorders(true, true);
  // A preview above the cells has no line between itself and them.
  if (TableView()->Preview()->Place() == ppTop) b.Exclude(bBottom);
  return b;
}

void TkcGridPreviewCellViewInfo::GetViewParams(TkcVisualParams& P) {
  Selected = Row->IsSelected();
  TkcGridTableView* view = TableView();
  P = Selected ? view->Styles()->GetDataCellVisualParams(RowIndex(), Column, true, view->DrawRecordFocused())
               : view->Styles()->GetPreviewParams(RowIndex(), Column);
}

TRect TkcGridPreviewCellViewInfo::GetInplaceBorderExtent() {
  TkcGridPreview* preview = TableView()->Preview();
  return TRect{preview->LeftIndent() - 1, 1, preview->RightIndent() - 1, 1};
}

int TkcGridPreviewCellViewInfo::GetMaxLineCount() { return TableView()->Preview()->MaxLineCount(); }

// ---- Data rows ------------------------------------------------------------------------------

int TkcGridDataRowViewInfo::CalculateRowHeight() {
  int h = RowsViewInfo->DataRowHeight;
  TkcGridTableView* view = TableView();
  if (view->Preview()->Active()) {
    // The preview cell is made here on first need. CalculateRow places it after the base method
    // has called this one for the row's height.
    if (!Preview) Preview = std::make_unique<TkcGridPreviewCellViewInfo>(this, view->Preview()->Column(), true);
    h += Preview->PreviewHeight();
  }
  return h + RowsViewInfo->SeparatorWidth();
}

bool TkcGridDataRowViewInfo::CanSize() { return RowsViewInfo->CanDataRowSizing(); }

// AHeight is meant for the whole row, while the option holds the height of the cells alone. The
// difference is the separator, footers, preview and details. A row of 60 with cells of 20, set to
// 70, stores 70 - 40 = 30. A height of 0 or less clears the option, so the measured default
// applies again.
void TkcGridDataRowViewInfo::SetRowHeight(int AHeight) {
  int extra = (Bounds.bottom - Bounds.top) - CellHeight;
  TableView()->OptionsView()->SetDataRowHeight(AHeight <= 0 ? 0 : std::max(1, AHeight - extra));
}

void TkcGridDataRowViewInfo::CalculateRow(int ALeft, int ATop) {
  TkcCustomGridRowViewInfo::CalculateRow(ALeft, ATop);
  TkcGridTableView* view = TableView();
  int previewHeight = Preview ? Preview->PreviewHeight() : 0;
  bool top = view->Preview()->Place() == ppTop;
  // The separator, the footers and the details come off the bottom, then the preview off its side.
  // A row 100 .. 200 with a separator of 2, footers of 20 and a preview of 30 at the bottom leaves
  // 100 .. 148 to the cells and 148 .. 178 to the preview.
  CellsAreaBounds = TRect{ContentLeft() + CellsIndent(), Bounds.top, Bounds.right,
                          Bounds.bottom - SeparatorWidth() - FootersHeight() - DetailsHeight()};
  if (top)
    CellsAreaBounds.top += previewHeight;
  else
    CellsAreaBounds.bottom -= previewHeight;
  if (Preview && previewHeight)
    Preview->Calculate(CellsAreaBounds.left, top ? Bounds.top : CellsAreaBounds.bottom,
                       TableViewInfo()->DataWidth() - (CellsAreaBounds.left - Bounds.left), previewHeight);
  CellHeight = CellsAreaBounds.bottom - CellsAreaBounds.top;
  Cells.clear();
  auto& headers = TableViewInfo()->HeaderViewInfo()->Items;
  int n = static_cast<int>(headers.size());
  for (int i = 0; i < n; ++i) {
    TkcGridColumnHeaderViewInfo* header = headers[static_cast<size_t>(i)].get();
    TRect hb = header->Bounds;
    TRect client = TableViewInfo()->ClientBounds();
    // Only the cells of columns on screen are laid out.
    if (hb.left >= client.right || hb.right <= client.left) {
      // The empty entry keeps the indexes of Cells equal to those of the headers, so loops over
      // Cells have to test for nil.
      Cells.emplace_back();
      continue;
    }
    auto cell = std::make_unique<TkcGridDataCellViewInfo>(this, header->Column, i == n - 1);
    // The first header spans the level indents but its cell does not: a header 0 .. 136 with an
    // indent of 36 gives a cell 36 .. 136.
    int left = std::max<int>(hb.left, CellsAreaBounds.left);
    cell->Calculate(left, CellsAreaBounds.top, hb.right - left, CellHeight);
    Cells.push_back(std::move(cell));
  }
}

// Gives nil for a column off screen, which has no cell in the row.
TkcGridDataCellViewInfo* TkcGridDataRowViewInfo::CellOf(TkcGridColumn* AColumn) const {
  for (auto& cell : Cells)
    if (cell && static_cast<TkcGridDataCellViewInfo*>(cell.get())->Column == AColumn)
      return static_cast<TkcGridDataCellViewInfo*>(cell.get());
  return nullptr;
}

void TkcGridDataRowViewInfo::DoOffset(int DX, int DY) {
  TkcCustomGridRowViewInfo::DoOffset(DX, DY);
  OffsetRect(&CellsAreaBounds, DX, DY);
  if (Preview) Preview->Offset(DX, DY);
}

void TkcGridDataRowViewInfo::PaintRow(TkcCanvas* ACanvas) {
  TkcCustomGridPainter* painter = TableViewInfo()->Painter();
  for (auto& cell : Cells)
    if (cell && cell->GetVisible()) {
      cell->Paint(ACanvas);
      painter->ExcludeFromBackground(cell->Bounds);
    }
  if (Preview && Preview->Bounds.bottom > Preview->Bounds.top) {
    Preview->Paint(ACanvas);
    painter->ExcludeFromBackground(Preview->Bounds);
  }
  TkcCustomGridRowViewInfo::PaintRow(ACanvas);
}

TkcCustomGridHitTest* TkcGridDataRowViewInfo::GetRowHitTest(const TPoint& P) {
  if (Preview && Preview->Bounds.bottom > Preview->Bounds.top)
    if (TkcCustomGridHitTest* hit = Preview->GetHitTest(P)) return hit;
  return TkcCustomGridRowViewInfo::GetRowHitTest(P);
}

// ---- New-item row ---------------------------------------------------------------------------

TkcGridNewItemRowViewInfo::TkcGridNewItemRowViewInfo(TkcGridRowsViewInfo* ARows) : TkcGridDataRowViewInfo(ARows, -1) {}

// This row's index is -1, so its record cannot come from the row information as in the base class.
int TkcGridNewItemRowViewInfo::RecordIndex() { return TableView()->DataController()->GetNewItemRowRecordIndex(); }

bool TkcGridNewItemRowViewInfo::ShowInfoText() { return !IsFocused(); }

int TkcGridNewItemRowViewInfo::CalculateRowHeight() {
  return RowsViewInfo->DataRowHeight + TableView()->OptionsView()->NewItemRowSeparatorWidth();
}

TRect TkcGridNewItemRowViewInfo::SeparatorStripBounds() {
  TRect r = Bounds;
  r.top = r.bottom - TableView()->OptionsView()->NewItemRowSeparatorWidth();
  return r;
}

void TkcGridNewItemRowViewInfo::PaintRow(TkcCanvas* ACanvas) {
  TkcGridTableView* view = TableView();
  TRect strip = SeparatorStripBounds();
  if (ShowInfoText()) {
    TRect content{Bounds.left, Bounds.top, Bounds.right, strip.top};
    TkcVisualParams p = view->Styles()->GetVisualParams(gsiNewItemRowInfoText);
    ACanvas->FillRect(content, p.Color);
    if (p.Font) ACanvas->SetFont(p.Font);
    ACanvas->Font()->SetColor(p.TextColor);
    ACanvas->Brush()->SetStyle(bsClear);
    TRect text = content;
    TRect client = TableViewInfo()->ClientBounds();
    // The text is centred in the part of the row that lies in the client, so it stays in view when
    // wide columns are scrolled sideways.
    text.left = std::max(text.left, client.left);
    text.right = std::min(text.right, client.right);
    ACanvas->DrawText(view->OptionsView()->NewItemRowInfoText(), text, kctfHCenter | kctfVCenter | kctfSingleLine);
    ACanvas->Brush()->SetStyle(bsSolid);
    TableViewInfo()->Painter()->ExcludeFromBackground(content);
  } else {
    TkcGridDataRowViewInfo::PaintRow(ACanvas);
  }
  view->LookAndFeelPainter()->DrawHeader(ACanvas, strip, strip, {}, kcAllBorders, kcbsNormal, taLeftJustify, vaCenter,
                                         false, false, "", nullptr, view->LookAndFeelPainter()->GetHeaderDefaultTextColor(),
                                         view->OptionsView()->GetNewItemRowSeparatorColor());
  TableViewInfo()->Painter()->ExcludeFromBackground(strip);
}

void TkcGridNewItemRowViewInfo::CollectGridLines(std::vector<POINT>& APoints) {
  if (!ShowInfoText()) TkcGridDataRowViewInfo::CollectGridLines(APoints);
}

void TkcGridNewItemRowViewInfo::InitHitTest(TkcCustomGridHitTest* AHitTest) {
  TkcGridDataRowViewInfo::InitHitTest(AHitTest);
  if (auto* hit = dynamic_cast<TkcGridRecordHitTest*>(AHitTest)) hit->HitRecordKind = 1;
}

TkcCustomGridHitTest* TkcGridNewItemRowViewInfo::GetRowHitTest(const TPoint& P) {
  if (P.y < Bounds.top || P.y >= Bounds.bottom) return nullptr;
  TkcCustomGridHitTest* hit = ShowInfoText() ? GetHitTest(P) : TkcGridDataRowViewInfo::GetRowHitTest(P);
  // The cells' own hit tests fill in the row and column but not the record kind. It is therefore
  // set here, whichever part of the row answered.
  if (auto* record = dynamic_cast<TkcGridRecordHitTest*>(hit)) record->HitRecordKind = 1;
  return hit;
}

bool TkcGridNewItemRowViewInfo::MouseDown(TkcCustomGridHitTest* AHitTest, TMouseButton AButton, TShiftState AShift) {
  // A press on the info text focuses the row, which then shows its cells.
  if (AButton == mbLeft) {
    // Focusing the row lays the view out again, which frees this row's view info.
    TkcGridTableView* view = TableView();
    view->DataController()->SetNewItemRowFocused(true);
    view->LayoutChanged();
    return true;
  }
  return TkcGridDataRowViewInfo::MouseDown(AHitTest, AButton, AShift);
}

// ---- Group rows -----------------------------------------------------------------------------

TkcGridGroupCellViewInfo::TkcGridGroupCellViewInfo(TkcCustomGridRowViewInfo* ARow)
    : TkcGridTableCellViewInfo(ARow->TableViewInfo()), Row(ARow) {}

String TkcGridGroupCellViewInfo::GetText() {
  TkcGridTableView* view = TableView();
  String text = view->GetGroupRowText(Row->RowIndex);
  if (TkcGridColumn* column = view->GetGroupRowColumn(Row->RowIndex); column->OnGetDisplayText)
    column->OnGetDisplayText(column, Row->RowIndex, text);
  return text;
}

TkcAlignmentVert TkcGridGroupCellViewInfo::GetAlignmentVert() {
  return TableView()->OptionsView()->GroupRowStyle() == grsOffice11 ? vaBottom : vaCenter;
}

void TkcGridGroupCellViewInfo::GetViewParams(TkcVisualParams& P) {
  TkcGridTableView* view = TableView();
  if (view->DrawRecordSelected(Row->RowIndex))
    P = view->Styles()->GetDataCellVisualParams(Row->RowIndex, nullptr, true, view->DrawRecordFocused());
  else
    P = view->Styles()->GetGroupParams(Row->RowIndex, -1);
}

TkcBorders TkcGridGroupCellViewInfo::GetBorders() {
  TkcBorders b = TableViewInfo()->GetCellBorders(true, true);
  if (TableView()->OptionsView()->GroupRowStyle() == grsOffice11) b.Include(bBottom);
  return b;
}

int TkcGridGroupCellViewInfo::GetBorderWidth(TkcBorder ASide) {
  return ASide == bBottom && TableView()->OptionsView()->GroupRowStyle() == grsOffice11 ? 2 : 1;
}

TColor TkcGridGroupCellViewInfo::GetBorderColor(TkcBorder ASide) {
  if (ASide == bBottom && TableView()->OptionsView()->GroupRowStyle() == grsOffice11)
    return Office11GroupRowLineColor;
  return TableViewInfo()->GridLineColor();
}

void TkcGridGroupCellViewInfo::GetTextAreaBounds(TRect& R) {
  TkcGridTableCellViewInfo::GetTextAreaBounds(R);
  // Room for the expand button at the left.
  if (static_cast<TkcGridGroupRowViewInfo*>(Row)->CanExpand()) R.left += TableViewInfo()->LevelIndent();
}

void TkcGridGroupCellViewInfo::InitHitTest(TkcCustomGridHitTest* AHitTest) {
  TkcGridTableCellViewInfo::InitHitTest(AHitTest);
  static_cast<TkcGridRecordHitTest*>(AHitTest)->RowIndex = Row->RowIndex;
}

TkcGridGroupRowViewInfo::TkcGridGroupRowViewInfo(TkcGridRowsViewInfo* ARows, int ARowIndex)
    : TkcCustomGridRowViewInfo(ARows, ARowIndex) {
  // The one cell of a group row is made once, here, and CalculateRow only places it again; a data
  // row remakes its cells at each layout.
  Cells.push_back(std::make_unique<TkcGridGroupCellViewInfo>(this));
}

bool TkcGridGroupRowViewInfo::Expanded() { return TableView()->DataController()->GetRowInfo(RowIndex).Expanded; }

void TkcGridGroupRowViewInfo::ToggleExpanded() {
  if (!CanExpand()) return;
  TkcGridTableView* view = TableView();
  // The row view infos go with the relayout the change brings: nothing of this one is used after.
  view->DataController()->Groups()->SetRowExpanded(RowIndex, !Expanded(), false);
}

bool TkcGridGroupRowViewInfo::MouseDown(TkcCustomGridHitTest* AHitTest, TMouseButton AButton, TShiftState AShift) {
  // The expand button, or a double click on the row, opens or closes the group.
  if (AButton == mbLeft && (dynamic_cast<TkcGridExpandButtonHitTest*>(AHitTest) || AShift.Contains(ssDouble))) {
    // The call ends here because this row may be gone after the toggle.
    ToggleExpanded();
    return false;
  }
  return TkcCustomGridRowViewInfo::MouseDown(AHitTest, AButton, AShift);
}

// A double click on the group's text hits the cell rather than the row, so the row's test is
// repeated here.
bool TkcGridGroupCellViewInfo::MouseDown(TkcCustomGridHitTest* AHitTest, TMouseButton AButton, TShiftState AShift) {
  if (AButton == mbLeft && AShift.Contains(ssDouble)) {
    static_cast<TkcGridGroupRowViewInfo*>(Row)->ToggleExpanded();
    return false;
  }
  return TkcGridTableCellViewInfo::MouseDown(AHitTest, AButton, AShift);
}

bool TkcGridGroupRowViewInfo::HasFooter(int ALevelIndex) {
  // A collapsed group still shows its own footer when footers are always visible.
  if (ALevelIndex == 0 && TableView()->OptionsView()->GroupFooters() == gfAlwaysVisible && !Expanded()) return true;
  return TkcCustomGridRowViewInfo::HasFooter(ALevelIndex);
}

bool TkcGridGroupRowViewInfo::CanExpand() {
  return !TableView()->DataController()->Options().Contains(dcoGroupsAlwaysExpanded);
}

int TkcGridGroupRowViewInfo::CalculateRowHeight() { return RowsViewInfo->GroupRowHeight + SeparatorWidth(); }

bool TkcGridGroupRowViewInfo::CanSize() { return TableView()->OptionsCustomize()->GroupRowSizing(); }

void TkcGridGroupRowViewInfo::SetRowHeight(int AHeight) {
  // The group's own height: what the footers and the separator below it take is not the row's.
  if (AHeight == Bounds.bottom - Bounds.top) return;
  int extra = SeparatorWidth() + FootersHeight();
  TableView()->OptionsView()->SetGroupRowHeight(AHeight <= 0 ? 0 : std::max(1, AHeight - extra));
}

bool TkcGridGroupRowViewInfo::HasSeparator() {
  return TableView()->OptionsView()->GroupRowStyle() != grsOffice11;
}

void TkcGridGroupRowViewInfo::CalculateRow(int ALeft, int ATop) {
  TkcCustomGridRowViewInfo::CalculateRow(ALeft, ATop);
  int left = ContentLeft();
  GroupCell()->Calculate(left, Bounds.top, std::max(0, TableViewInfo()->DataWidth() - (left - Bounds.left)),
                         Bounds.bottom - Bounds.top - SeparatorWidth() - FootersHeight());
  // The expand button sits centred in the level indent at the cell's left.
  TRect client = GroupCell()->ClientBounds();
  if (TableView()->OptionsView()->GroupRowStyle() == grsOffice11)
    client.top = client.bottom - GroupCell()->TextHeightWithOffset();
  int size = GridView()->LookAndFeelPainter()->GetExpandButtonExtent();
  // With an indent of 18 and a button of 9, the button starts 4 pixels from the cell's left. For
  // the Office 11 style it is centred on the text line at the bottom, not on the whole cell, as
  // the rectangle was cut to that line before.
  int x = client.left + (TableViewInfo()->LevelIndent() - size) / 2;
  int y = (client.top + client.bottom - size) / 2;
  // An empty rectangle means no button: painting tests for it, and no point lies inside it for the
  // hit test.
  ExpandButtonBounds = CanExpand() ? TRect{x, y, x + size, y + size} : TRect{};
}

void TkcGridGroupRowViewInfo::DoOffset(int DX, int DY) {
  TkcCustomGridRowViewInfo::DoOffset(DX, DY);
  OffsetRect(&ExpandButtonBounds, DX, DY);
}

void TkcGridGroupRowViewInfo::PaintRow(TkcCanvas* ACanvas) {
  TkcGridTableView* view = TableView();
  TkcGridGroupCellViewInfo* cell = GroupCell();
  bool done = false;
  // A handler that sets done replaces the cell's fill, text and button; the indents, footers and
  // separator are still painted by the base class.
  if (view->OnCustomDrawGroupCell) view->OnCustomDrawGroupCell(view, ACanvas, cell, done);
  if (!done) {
    ACanvas->FillRect(cell->Bounds, cell->Params.Color);
    TRect text;
    cell->GetTextAreaBounds(text);
    if (cell->Params.Font) ACanvas->SetFont(cell->Params.Font);
    ACanvas->Font()->SetColor(cell->Params.TextColor);
    ACanvas->Brush()->SetStyle(bsClear);
    int vert = cell->AlignmentVert == vaBottom ? kctfBottom : kctfVCenter;
    ACanvas->DrawText(cell->Text, text, kctfLeft | vert | kctfSingleLine | kctfEndEllipsis);
    ACanvas->Brush()->SetStyle(bsSolid);
    if (!IsRectEmpty(&ExpandButtonBounds))
      view->LookAndFeelPainter()->PaintExpandButton(ACanvas, ExpandButtonBounds, Expanded());
  }
  TableViewInfo()->Painter()->ExcludeFromBackground(cell->Bounds);
  TkcCustomGridRowViewInfo::PaintRow(ACanvas);
}

TkcCustomGridHitTest* TkcGridGroupRowViewInfo::GetRowHitTest(const TPoint& P) {
  if (PtInRect(&ExpandButtonBounds, P)) {
    auto* hit = GetGridHitTest<TkcGridExpandButtonHitTest>(P);
    InitHitTest(hit);
    return hit;
  }
  return TkcCustomGridRowViewInfo::GetRowHitTest(P);
}

void TkcGridGroupRowViewInfo::CollectGridLines(std::vector<POINT>& APoints) {
  TkcGridGroupCellViewInfo* cell = GroupCell();
  // The Office 11 line under the group is the cell's own thick border, painted with it.
  for (TkcBorder side : {bRight, bBottom}) {
    if (!cell->Borders.Contains(side) || cell->GetBorderWidth(side) != 1) continue;
    TRect r;
    cell->GetBorderBounds(side, r);
    AddLine(APoints, r);
  }
}

// ---- Records area ---------------------------------------------------------------------------

int TkcGridRowsViewInfo::CalculateRowDefaultHeight() {
  TkcGridTableView* view = GridViewInfo->TableView();
  TkcCanvas* canvas = GridViewInfo->Canvas();
  // The tallest default cell among the visible columns gives one height for the data rows. Without
  // columns a text line with 4 pixels added is used. A horizontal grid line is drawn inside the
  // cell's bottom edge, so its width is added: 13 + 4 + 1 = 18.
  int h = 0;
  if (view->VisibleColumnCount() > 0) {
    for (int i = 0; i < view->VisibleColumnCount(); ++i) {
      TkcGridColumn* c = view->VisibleColumns(i);
      h = std::max(h, c->CalculateDefaultCellHeight(canvas, c->GetContentParams().Font));
    }
  }
  if (h == 0) {
    TkcVisualParams p = view->Styles()->GetContentParams(-1, nullptr);
    if (p.Font) canvas->SetFont(p.Font);
    h = canvas->TextHeight("Qq") + 4;
  }
  TkcGridLines lines = view->GridLines();
  if (lines == glBoth || lines == glHorizontal) h += GridViewInfo->GridLineWidth();
  return h;
}

// The taller of the text and the expand button counts. A text of 13 and a button of 9 give 17, or
// 18 with a grid line. The Office 11 style takes twice that and 2 more, 36, where the 2 equals the
// width of the group cell's bottom border.
int TkcGridRowsViewInfo::CalculateGroupRowDefaultHeight() {
  TkcGridTableView* view = GridViewInfo->TableView();
  TkcCanvas* canvas = GridViewInfo->Canvas();
  TkcVisualParams p = view->Styles()->GetGroupParams(-1, 0);
  if (p.Font) canvas->SetFont(p.Font);
  int h = std::max<int>(canvas->TextHeight("Qq"), view->LookAndFeelPainter()->GetExpandButtonExtent()) + 4;
  if (view->OptionsView()->GroupRowStyle() == grsOffice11) return 2 * h + 2;
  TkcGridLines lines = view->GridLines();
  if (lines == glBoth || lines == glHorizontal) h += GridViewInfo->GridLineWidth();
  return h;
}

// A height of 0 in the options asks for the measured default. This must run before rows are
// created, as they read these heights.
void TkcGridRowsViewInfo::CalculateConstants() {
  TkcGridTableView* view = GridViewInfo->TableView();
  RowHeight = view->DataRowHeight() ? view->DataRowHeight() : CalculateRowDefaultHeight();
  DataRowHeight = RowHeight;
  GroupRowHeight = view->OptionsView()->GroupRowHeight() ? view->OptionsView()->GroupRowHeight()
                                                         : CalculateGroupRowDefaultHeight();
}

int TkcGridRowsViewInfo::SeparatorWidth() { return GridViewInfo->TableView()->OptionsView()->RowSeparatorWidth(); }

// Works in two passes. The first undoes the former merging, since a scroll can add or remove rows
// at either end of a run. The second goes from the top down, so the topmost laid-out cell of a run
// becomes the one that grows. Nothing is done when no visible column merges.
void TkcGridRowsViewInfo::CalculateMerging() {
  TkcGridTableView* view = GridViewInfo->TableView();
  bool any = false;
  for (int i = 0; i < view->VisibleColumnCount(); ++i) any = any || view->VisibleColumns(i)->CanCellMerging();
  if (!any) return;
  for (auto& row : Items)
    if (auto* data = dynamic_cast<TkcGridDataRowViewInfo*>(row.get()))
      for (auto& cell : data->Cells)
        if (cell) static_cast<TkcGridDataCellViewInfo*>(cell.get())->ResetMerging();
  for (size_t i = 0; i < Items.size(); ++i)
    if (auto* data = dynamic_cast<TkcGridDataRowViewInfo*>(Items[i].get()))
      for (auto& cell : data->Cells)
        if (cell) static_cast<TkcGridDataCellViewInfo*>(cell.get())->CalculateMerging(Items, i + 1);
}

bool TkcGridRowsViewInfo::CanDataRowSizing() { return GridViewInfo->TableView()->OptionsCustomize()->DataRowSizing(); }

// With vertical lines only, the rows have no bottom lines; a closing line is wanted then unless a
// separator already ends the row.
bool TkcGridRowsViewInfo::HasLastHorzGridLine(TkcCustomGridRowViewInfo* ARow) {
  if (GridViewInfo->TableView()->GridLines() != glVertical) return false;
  return ARow ? ARow->SeparatorWidth() == 0 : SeparatorWidth() == 0;
}

std::unique_ptr<TkcCustomGridRowViewInfo> TkcGridRowsViewInfo::CreateRow(int ARowIndex, int ATop) {
  ++GridViewInfo->fRowsCreated;
  TkcGridTableView* view = GridViewInfo->TableView();
  std::unique_ptr<TkcCustomGridRowViewInfo> row;
  // Groups are tested first, because a view with details can have group rows too, and these have
  // no detail.
  if (view->IsRowGroup(ARowIndex))
    row = std::make_unique<TkcGridGroupRowViewInfo>(this, ARowIndex);
  else if (view->HasVisibleDetails())
    row = std::make_unique<TkcGridMasterDataRowViewInfo>(this, ARowIndex);
  else
    row = std::make_unique<TkcGridDataRowViewInfo>(this, ARowIndex);
  row->CalculateRow(ContentBounds.left, ATop);
  return row;
}

// A row counts when its whole height fits: with the area ending at 100 and rows ending at 30, 60,
// 90 and 120, the count is 3.
void TkcGridRowsViewInfo::CountVisible() {
  int rowCount = GridViewInfo->TableView()->DataController()->GetRowCount();
  VisibleCount = 0;
  for (auto& row : Items)
    if (row->Bounds.bottom <= ContentBounds.bottom) ++VisibleCount;
  // A row taller than the area still counts as one visible row.
  if (VisibleCount == 0 && !Items.empty() && rowCount > 0) VisibleCount = 1;
}

void TkcGridRowsViewInfo::MainCalculate() {
  Items.clear();
  TkcGridTableView* view = GridViewInfo->TableView();
  CalculateConstants();
  TRect client = GridViewInfo->ClientBounds();
  Bounds = client;
  Bounds.left -= GridViewInfo->LeftPos();
  Bounds.right = Bounds.left + GridViewInfo->DataWidth();
  // ContentBounds is the room for ordinary rows. It reaches at least to the client's right edge,
  // so narrow columns still leave full-width rows, and it starts below the new-item row when there
  // is one.
  ContentBounds = Bounds;
  ContentBounds.right = std::max<LONG>(ContentBounds.right, client.right);
  NewItemRow.reset();
  if (view->OptionsView()->NewItemRow()) {
    NewItemRow = std::make_unique<TkcGridNewItemRowViewInfo>(this);
    NewItemRow->CalculateRow(ContentBounds.left, ContentBounds.top);
    ContentBounds.top = NewItemRow->Bounds.bottom;
  }
  int rowCount = view->DataController()->GetRowCount();
  // Rows only while they fit: the cost is per visible row, not per record.
  if (view->VisibleColumnCount() == 0 && view->GroupingItemCount() == 0) {
    VisibleCount = 0;
    return;
  }
  // The test is on a row's top, so the last row made may reach past the bottom; painting cuts it
  // there.
  for (int row = view->TopRowIndex(), top = ContentBounds.top; row < rowCount && top < ContentBounds.bottom; ++row) {
    Items.push_back(CreateRow(row, top));
    top = Items.back()->Bounds.bottom;
  }
  CountVisible();
  CalculateMerging();
}

// Brings the rows to the view's present top row, which must already be set; ADelta is how many
// rows it moved, positive for downwards. Returns how many pixels the kept rows moved, or 0 after a
// full layout. With ten rows of 20 from row 10 and a delta of 3, rows 10 .. 12 go, row 13 moves
// from 60 to 0, rows 20 .. 22 are added, and the result is -60.
int TkcGridRowsViewInfo::OffsetRecords(int ADelta) {
  TkcGridTableView* view = GridViewInfo->TableView();
  int top = view->TopRowIndex();
  int rowCount = view->DataController()->GetRowCount();
  // When the shift is as large as the number of laid-out rows, none can be kept. Ruling that out
  // here also leaves at least one row after the removals below, which front() and back() need.
  if (Items.empty() || ADelta == 0 || std::abs(ADelta) >= static_cast<int>(Items.size())) {
    GridViewInfo->Recalculate();
    return 0;
  }
  // Rows still in view move; those that left are dropped; only the uncovered ones are laid out.
  if (ADelta > 0)
    for (int i = 0; i < ADelta; ++i) Items.pop_front();
  else
    for (int i = 0; i < -ADelta; ++i) Items.pop_back();
  TkcCustomGridRowViewInfo* kept = Items.front().get();
  int keptTop = kept->Bounds.top;
  // Rows above are added from the nearest to the farthest, so Items stays in row order without
  // gaps. They all start at the area's top; the loop below gives them their places.
  for (int row = Items.front()->RowIndex - 1; row >= top; --row) Items.push_front(CreateRow(row, ContentBounds.top));
  // Each row follows the one above it; moving a laid-out row is an offset, not a new layout.
  for (size_t i = 0; i < Items.size(); ++i) {
    int want = i == 0 ? static_cast<int>(ContentBounds.top) : static_cast<int>(Items[i - 1]->Bounds.bottom);
    if (int d = want - Items[i]->Bounds.top) Items[i]->Offset(0, d);
  }
  int distance = kept->Bounds.top - keptTop;
  while (Items.size() > 1 && Items.back()->Bounds.top >= ContentBounds.bottom) Items.pop_back();
  int next = Items.back()->RowIndex + 1;
  for (int y = Items.back()->Bounds.bottom; next < rowCount && y < ContentBounds.bottom; ++next) {
    Items.push_back(CreateRow(next, y));
    y = Items.back()->Bounds.bottom;
  }
  CountVisible();
  // The runs of equal cells changed with the rows, so merging is worked out again after they are
  // final.
  CalculateMerging();
  ItemsOffset = distance;
  return distance;
}

// Items holds consecutive rows, so the place is a subtraction: with row 10 first, row 13 is entry
// 3. A row that is not laid out gives nil.
TkcCustomGridRowViewInfo* TkcGridRowsViewInfo::RowByIndex(int ARowIndex) const {
  if (Items.empty()) return nullptr;
  int i = ARowIndex - Items.front()->RowIndex;
  return i >= 0 && i < static_cast<int>(Items.size()) ? Items[static_cast<size_t>(i)].get() : nullptr;
}

TkcCustomGridHitTest* TkcGridRowsViewInfo::GetHitTest(const TPoint& P) {
  if (NewItemRow && P.x < NewItemRow->Bounds.right)
    if (TkcCustomGridHitTest* hit = NewItemRow->GetRowHitTest(P)) return hit;
  if (P.y < ContentBounds.top || P.y >= ContentBounds.bottom) return nullptr;
  // Rows are ordered by their tops: a binary search finds the row under P.
  auto it = std::upper_bound(Items.begin(), Items.end(), P.y,
                             [](int y, const std::unique_ptr<TkcCustomGridRowViewInfo>& r) { return y < r->Bounds.top; });
  // No row starts at or above P, so there is nothing to find.
  if (it == Items.begin()) return nullptr;
  TkcCustomGridRowViewInfo* row = (--it)->get();
  if (P.x >= row->Bounds.right) return nullptr;
  return row->GetRowHitTest(P);
}

void TkcGridRowsViewInfo::Paint(TkcCanvas* ACanvas) {
  if (NewItemRow) NewItemRow->PaintRow(ACanvas);
  for (auto& row : Items) row->PaintRow(ACanvas);
}

// ---- Table view info ------------------------------------------------------------------------

TkcGridTableViewInfo::TkcGridTableViewInfo(TkcCustomGridView* AGridView) : TkcCustomGridViewInfo(AGridView) {}

TkcGridTableViewInfo::~TkcGridTableViewInfo() = default;

TkcGridTableView* TkcGridTableViewInfo::TableView() const { return static_cast<TkcGridTableView*>(GridView()); }

// The parts list holds plain pointers to objects that the members own.
void TkcGridTableViewInfo::CreateViewInfos() {
  fParts.clear();
  // Their order is their stacking: the first top part lies outermost.
  fGroupByBox = std::make_unique<TkcGridGroupByBoxViewInfo>(this);
  AddPart(fGroupByBox.get());
  fHeader = std::make_unique<TkcGridHeaderViewInfo>(this);
  AddPart(fHeader.get());
  fFooter = std::make_unique<TkcGridFooterViewInfo>(this);
  AddPart(fFooter.get());
  fIndicator = std::make_unique<TkcGridIndicatorViewInfo>(this);
  fRows = std::make_unique<TkcGridRowsViewInfo>(this);
}

// The rows go before the indicator, because a row deletes its indicator item, which then removes
// itself from the indicator's list.
void TkcGridTableViewInfo::DestroyViewInfos(bool) {
  fFilter.reset();
  fNavigatorSite.reset();
  fRows.reset();
  fIndicator.reset();
  fFooter.reset();
  fHeader.reset();
  fGroupByBox.reset();
  fParts.clear();
}

// Drops the rows and column items at once, since their view infos hold plain pointers to columns.
// The next layout makes them again.
void TkcGridTableViewInfo::ColumnRemoved() {
  if (fRows) {
    fRows->Items.clear();
    fRows->NewItemRow.reset();
  }
  for (TkcCustomGridPartViewInfo* part : fParts)
    if (auto* container = dynamic_cast<TkcGridColumnContainerViewInfo*>(part)) container->Items.clear();
}

int TkcGridTableViewInfo::HeaderHeight() const { return fHeader ? fHeader->Height : 0; }

TRect TkcGridTableViewInfo::HeaderBounds() const { return fHeader ? fHeader->Bounds : TRect{}; }

TColor TkcGridTableViewInfo::GridLineColor() const { return TableView()->OptionsView()->GetGridLineColor(); }

// Counts the indents in front of the data. In the Office 11 style the innermost group adds none:
// two grouped columns give 1, or 2 when the view has visible details.
int TkcGridTableViewInfo::VisualLevelCount() {
  TkcGridTableView* view = TableView();
  int n = view->GroupingItemCount();
  if (n > 0 && view->OptionsView()->GroupRowStyle() == grsOffice11) --n;
  // Master rows take one more indent for their expand buttons.
  return view->HasVisibleDetails() ? n + 1 : n;
}

// In the Office 11 style the data rows stand at the indent of the innermost group: with two
// grouped columns, level 2 is shown at level 1 and the group levels 0 and 1 stay as they are.
int TkcGridTableViewInfo::VisualLevel(int ALevel) {
  TkcGridTableView* view = TableView();
  if (ALevel != 0 && ALevel == view->GroupingItemCount() && view->OptionsView()->GroupRowStyle() == grsOffice11)
    return ALevel - 1;
  return ALevel;
}

// With horizontal lines only, the right-most cell still gets a right border, which closes the row
// at its end.
TkcBorders TkcGridTableViewInfo::GetCellBorders(bool AIsRightMost, bool AIsBottom) {
  switch (TableView()->GridLines()) {
    case glBoth: return AIsBottom ? TkcBorders{bRight, bBottom} : TkcBorders{bRight};
    case glVertical: return {bRight};
    case glHorizontal:
      if (!AIsBottom) return AIsRightMost ? TkcBorders{bRight} : TkcBorders{};
      return AIsRightMost ? TkcBorders{bRight, bBottom} : TkcBorders{bBottom};
    default: return {};
  }
}

int TkcGridTableViewInfo::LeftPos() const { return TableView()->LeftPos(); }

// A height of 205 with rows of 20 and no separator gives 10. Before the first layout the row
// height can be 0, and the test avoids a division by it.
int TkcGridTableViewInfo::RowsFitting(int AHeight) const {
  int h = fRows ? fRows->DataRowHeight + fRows->SeparatorWidth() : 0;
  return h > 0 ? std::max(AHeight / h, 0) : 0;
}

// Starts from the view's bounds and takes off what lies outside the part on the same side. With a
// group-by box of 40, a top filter bar of 20 and a header of 21, the header gets 60 .. 81. It
// reads the heights already stored in the parts, so the part's own Height must be set first.
// Scrollable parts are shifted left by the scroll position.
TRect TkcGridTableViewInfo::GetPartBounds(TkcCustomGridPartViewInfo* APart) {
  TRect r = Bounds;
  if (!APart->IsFullWidth()) {
    r.left += fIndicator ? fIndicator->Width() : 0;
    if (APart->IsScrollable()) r.left -= LeftPos();
    r.right = r.left + APart->CalculatePartWidth();
  }
  // The filter bar lies inside the group-by box and outside the header and footer.
  if (APart != fGroupByBox.get()) {
    r.top += fFilterTopHeight;
    r.bottom -= fFilterBottomHeight;
  }
  // Parts earlier in the list lie outside this one.
  for (TkcCustomGridPartViewInfo* part : fParts) {
    if (part == APart) break;
    if (part->IsBottom() != APart->IsBottom()) continue;
    if (part->IsBottom())
      r.bottom -= part->Height;
    else
      r.top += part->Height;
  }
  if (APart->IsBottom())
    r.top = r.bottom - APart->Height;
  else
    r.bottom = r.top + APart->Height;
  return r;
}

// What the parts, the filter bar and the indicator leave over. During Calculate it shrinks as
// parts get their heights. A view too low for its parts gives an empty area instead of one with
// its bottom above its top.
void TkcGridTableViewInfo::GetClientBounds(TRect& R) {
  R = Bounds;
  for (TkcCustomGridPartViewInfo* part : fParts)
    if (part->IsBottom())
      R.bottom -= part->Height;
    else
      R.top += part->Height;
  R.top += fFilterTopHeight;
  R.bottom -= fFilterBottomHeight;
  if (fIndicator) R.left += fIndicator->Width();
  if (R.bottom < R.top) R.bottom = R.top;
}

void TkcGridTableViewInfo::Calculate() {
  fCalculatingParts = true;
  fLevelIndent = LookAndFeelPainter()->GetExpandButtonExtent() + 2 * ExpandButtonIndent();
  // Heights left from the last layout would push parts away and shrink the client bounds while
  // this layout is still being worked out.
  for (TkcCustomGridPartViewInfo* part : fParts) part->Height = 0;
  // Parts in their order; the header's width is the data width the others line up with.
  fGroupByBox->MainCalculate();
  // The filter bar: a full-width strip under the group-by box, or at the very bottom.
  fFilter.reset();
  fFilterTopHeight = fFilterBottomHeight = 0;
  // The filter view info is kept only when it is shown, so painting and hit testing need no more
  // than a test for nil.
  if (auto filter = std::make_unique<TkcGridFilterViewInfo>(this); filter->IsShown()) {
    int h = filter->CalculateHeight();
    if (TableView()->FilterBox()->Position() == fpTop) {
      int top = Bounds.top + fGroupByBox->Height;
      filter->Place(TRect{Bounds.left, top, Bounds.right, top + h});
      fFilterTopHeight = h;
    } else {
      filter->Place(TRect{Bounds.left, Bounds.bottom - h, Bounds.right, Bounds.bottom});
      fFilterBottomHeight = h;
    }
    fFilter = std::move(filter);
  }
  fHeader->MainCalculate();
  // A hidden header still has to place the columns, as the footer, the data rows and the group
  // footers read their positions from its items.
  if (!fHeader->GetVisible()) fHeader->CalculateLayout();
  fDataWidth = fHeader->CalculatePartWidth();
  fFooter->MainCalculate();
  fCalculatingParts = false;
  // The header's columns were laid out against the client bounds before the footer took its
  // height; their horizontal positions do not depend on it.
  TRect client = ClientBounds();
  // The indicator runs beside the header, the rows and the footer. With a client 60 .. 300, a
  // header of 21 and a footer of 25, it starts at 39 and is 240 + 21 + 25 = 286 high.
  fIndicator->Place(Bounds.left, client.top - fHeader->Height,
                    (client.bottom - client.top) + fHeader->Height + fFooter->Height);
  std::vector<TkcCustomGridView*> shownBefore;
  // The list starts empty and is filled again as expanded master rows are laid out. Comparing it
  // with the former list shows which detail views have lost their place.
  shownBefore.swap(fShownDetails);
  fRows->MainCalculate();
  HideDetailsNotShown(shownBefore);
  CalculateNavigatorSite();
  // Rows of a master view change their heights with their details, which need not change the
  // site's size: all of it is painted anew.
  if (TableView()->HasVisibleDetails() && !IsInternalUse()) Painter()->Invalidate();
}

bool TkcGridTableViewInfo::IsDetailShown(TkcCustomGridView* ADetail) const {
  return std::find(fShownDetails.begin(), fShownDetails.end(), ADetail) != fShownDetails.end();
}

void TkcGridTableViewInfo::HideDetailsNotShown(const std::vector<TkcCustomGridView*>& AShownBefore) {
  // A detail view whose row collapsed or left the view takes its site away; the views are
  // asked again, as a relayout may have freed one.
  TkcGridLevel* level = GridView()->Level();
  if (!level || IsInternalUse()) return;
  for (int i = 0; i < level->Count(); ++i) {
    TkcCustomGridView* pattern = level->Items(i)->GridView();
    if (!pattern) continue;
    // The detail views are reached through the levels' patterns, and the pointers in AShownBefore
    // are only compared, not followed, since a view in that list may be gone.
    for (int c = 0; c < pattern->CloneCount(); ++c) {
      TkcCustomGridView* clone = pattern->Clones(c);
      // Clones that belong to other master views, or that this layout has shown, keep their sites.
      // Of the rest, those shown before or still sitting on this view's site are told to give
      // theirs up.
      if (clone->MasterGridView() != GridView() || IsDetailShown(clone)) continue;
      if (std::find(AShownBefore.begin(), AShownBefore.end(), clone) != AShownBefore.end() ||
          (clone->Site() && clone->Site()->Parent() == Site()))
        clone->ViewInfo()->UpdateSite(false);
    }
  }
}

// Returns the height at which the whole view is seen, or the largest allowed one when it does not
// fit. Bounds and the list of shown details are put back after the trial, while the parts and rows
// keep the trial's positions until the next Calculate. During a running layout no trial is made.
int TkcGridTableViewInfo::GetHeight(const TPoint& AMaxSize, bool& AFullyVisible) {
  AFullyVisible = true;
  if (IsCalculating() || !fRows) return AMaxSize.y;
  // A trial layout in the largest room, kept only for its measures.
  TRect saved = Bounds;
  Bounds = TRect{0, 0, AMaxSize.x, AMaxSize.y};
  std::vector<TkcCustomGridView*> shown = fShownDetails;
  Calculate();
  fShownDetails = shown;
  int rowCount = TableView()->DataController()->GetRowCount();
  TRect client = ClientBounds();
  int bottomParts = Bounds.bottom - client.bottom;
  int used;
  if (fRows->Items.empty()) {
    // A view without rows still asks for the height of one, below the header and the other top
    // parts.
    used = fRows->ContentBounds.top + fRows->DataRowHeight + fRows->SeparatorWidth();
  } else {
    TkcCustomGridRowViewInfo* last = fRows->Items.back().get();
    // All rows are seen when the last one laid out is the controller's last, ends inside the area,
    // and the first one is the top row.
    AFullyVisible = last->RowIndex == rowCount - 1 && last->Bounds.bottom <= fRows->ContentBounds.bottom &&
                    TableView()->TopRowIndex() == 0;
    used = last->Bounds.bottom;
  }
  Bounds = saved;
  if (!AFullyVisible) return AMaxSize.y;
  // The site's border and bars around the client area.
  int extra = 0;
  if (TkcGridSite* site = Site()) {
    TRect outer = site->BoundsRect(), inner = site->GetClientBounds();
    extra = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    // The scroll bar is left out, so the wanted height does not depend on whether it shows at the
    // moment. A site 200 high with a client of 179 and a bar of 17 adds 200 - 179 - 17 = 4.
    if (site->GetHScrollBarVisible()) extra -= GetSystemMetrics(SM_CYHSCROLL);
  }
  return std::min<int>(AMaxSize.y, used + bottomParts + std::max(0, extra));
}

int TkcGridTableViewInfo::NavigatorSiteWidth(int AHeight) {
  if (!TableView()->OptionsView()->Navigator()) return 0;
  return TkcNavigatorSiteViewInfo(this).CalculateWidthFor(AHeight);
}

void TkcGridTableViewInfo::CalculateNavigatorSite() {
  fNavigatorSite.reset();
  TkcGridSite* site = Site();
  // The navigator stands in the strip of the horizontal scroll bar, so without that bar there is
  // no place for it. Its width is cut to the strip's.
  if (!TableView()->OptionsView()->Navigator() || !site || !site->GetHScrollBarVisible()) return;
  TRect strip = site->ScrollBarStrip();
  auto navigator = std::make_unique<TkcNavigatorSiteViewInfo>(this);
  int width = std::min<int>(navigator->CalculateWidthFor(strip.bottom - strip.top), strip.right - strip.left);
  navigator->Place(TRect{strip.left, strip.top, strip.left + width, strip.bottom});
  fNavigatorSite = std::move(navigator);
}

int TkcGridTableViewInfo::ScrollRows(int ADelta) {
  // Detail views are child windows a pixel scroll would leave behind.
  if (!IsCalculated() || !fRows || TableView()->HasVisibleDetails()) {
    Recalculate();
    // A result of 0 tells the caller that no rows were moved, as all was laid out anew.
    return 0;
  }
  return fRows->OffsetRecords(ADelta);
}

bool TkcGridTableViewInfo::HasNoData() const { return TableView()->DataController()->GetRowCount() == 0; }

// Moving painted pixels would carry a background bitmap along with the rows, so a view with one
// cannot scroll that way.
bool TkcGridTableViewInfo::CanPixelScroll() {
  TkcGridTableView* view = TableView();
  return !view->Styles()->GetStyleBitmap(gsiContent) && !view->Styles()->GetStyleBitmap(gsiBackground);
}

// AInvalidate is the strip that the move uncovers. For an area 20 .. 220, a distance of -60
// uncovers 160 .. 220 at the bottom, and 60 uncovers 20 .. 80 at the top. A longer distance is
// limited to the area itself.
void TkcGridTableViewInfo::GetVertScrollRects(int ADistance, TRect& AScroll, TRect& AInvalidate) {
  // The rows and their indicator cells move together.
  AScroll = fRows->ContentBounds;
  AScroll.left = Bounds.left;
  AScroll.right = Bounds.right;
  AInvalidate = AScroll;
  if (ADistance < 0)
    AInvalidate.top = std::max<LONG>(AScroll.top, AScroll.bottom + ADistance);
  else if (ADistance > 0)
    AInvalidate.bottom = std::min<LONG>(AScroll.bottom, AScroll.top + ADistance);
}

// Asks in the reverse order of covering: the indicator before the parts and rows, because columns
// scrolled to the left slide under it. The navigator comes before the test on Bounds, as it stands
// in the scroll bar's strip.
TkcCustomGridHitTest* TkcGridTableViewInfo::GetDefaultHitTest(const TPoint& P) {
  if (fNavigatorSite && fNavigatorSite->HasPoint(P)) return fNavigatorSite->GetHitTest(P);
  if (fFilter && PtInRect(&fFilter->Bounds, P))
    if (TkcCustomGridHitTest* hit = fFilter->GetHitTestAt(P)) return hit;
  if (PtInRect(&Bounds, P)) {
    if (TkcCustomGridHitTest* hit = fIndicator->GetIndicatorHitTest(P)) return hit;
    for (TkcCustomGridPartViewInfo* part : fParts)
      if (part->Height > 0)
        if (TkcCustomGridHitTest* hit = part->GetPartHitTest(P)) return hit;
    if (TkcCustomGridHitTest* hit = fRows->GetHitTest(P)) return hit;
  }
  return TkcCustomGridViewInfo::GetDefaultHitTest(P);
}

void TkcGridTableViewInfo::PaintCells(TkcCanvas* ACanvas) {
  TkcCustomGridPainter* painter = Painter();
  if (fNavigatorSite) fNavigatorSite->PaintAll(ACanvas);
  if (fFilter) {
    fFilter->PaintAll(ACanvas);
    painter->ExcludeFromBackground(fFilter->Bounds);
  }
  for (TkcCustomGridPartViewInfo* part : fParts)
    if (part->Height > 0 && part->Bounds.right > part->Bounds.left) {
      part->PaintPart(ACanvas);
      painter->ExcludeFromBackground(part->Bounds);
    }
  // The last row may only partly fit: it is cut at the records area, never drawn over the
  // footer or the filter bar below it.
  std::unique_ptr<TkcRegion> clip(ACanvas->GetClipRegion());
  ACanvas->IntersectClipRect(RecordsAreaBounds());
  fRows->Paint(ACanvas);
  // Every grid line of the paint in one call.
  std::vector<POINT> points;
  if (fRows->NewItemRow) fRows->NewItemRow->CollectGridLines(points);
  for (auto& row : fRows->Items) row->CollectGridLines(points);
  if (!points.empty()) {
    // AddLine adds points in pairs, so each line is a polyline of 2 points: 10 points make 5
    // counts.
    std::vector<DWORD> counts(points.size() / 2, 2);
    HDC dc = ACanvas->Handle();
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(GridLineColor()));
    HPEN old = SelectObject(dc, pen);
    PolyPolyline(dc, points.data(), counts.data(), static_cast<DWORD>(counts.size()));
    // The old pen goes back first, as GDI must not delete a pen that is still selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // The focus frame of the focused row.
  TkcCustomDataController* dc = TableView()->DataController();
  if (TkcCustomGridRowViewInfo* row = RowByIndex(dc->GetFocusedRowIndex());
      row && ACanvas == Canvas() && Site()->Focused() && TableView()->OptionsView()->FocusRect()) {
    TRect r = row->Bounds;
    r.left = row->ContentLeft();
    r.right = std::min<LONG>(r.right, Bounds.left + fIndicator->Width() + fDataWidth);
    // The frame stays inside the row's grid lines and above its separator.
    if (TableView()->GridLines() != glNone) r.right -= 1;
    if (TableView()->GridLines() == glBoth || TableView()->GridLines() == glHorizontal) r.bottom -= 1;
    r.bottom -= row->SeparatorWidth();
    ACanvas->DrawFocusRect(r);
  }
  // The full clip is restored before the indicator is painted, since its header and footer cells
  // lie outside the records area.
  ACanvas->SetClipRegion(clip.release(), roSet);
  // Last: columns scrolled to the left slide under it.
  fIndicator->PaintIndicator(ACanvas);
}

// Spans the view's whole width, so the rows' indicator cells are cut by it as well, and it
// includes the new-item row.
TRect TkcGridTableViewInfo::RecordsAreaBounds() {
  return TRect{Bounds.left, fRows->Bounds.top, Bounds.right, fRows->Bounds.bottom};
}

void TkcGridTablePainter::DrawBackground() {
  TkcCustomGridPainter::DrawBackground();
  auto* info = static_cast<TkcGridTableViewInfo*>(PaintViewInfo());
  if (!info->HasNoData()) return;
  TRect r = info->RecordsViewInfo()->ContentBounds;
  TRect client = info->ClientBounds();
  // The text is centred in the visible part of the rows area; when the two do not meet, the client
  // takes its place.
  IntersectRect(&r, &r, &client);
  if (IsRectEmpty(&r)) r = client;
  Canvas()->Font()->SetColor(LookAndFeelPainter()->GetContentDefaultTextColor());
  Canvas()->Brush()->SetStyle(bsClear);
  Canvas()->DrawText("<No data to display>", r, kctfHCenter | kctfVCenter | kctfWordBreak);
  Canvas()->Brush()->SetStyle(bsSolid);
}

// ---- Master rows ----------------------------------------------------------------------------

TkcGridDetailsSiteViewInfo::TkcGridDetailsSiteViewInfo(TkcGridMasterDataRowViewInfo* ARow)
    : TkcCustomGridDetailsSiteViewInfo(ARow->TableView()->Level()), fRow(ARow) {}

TkcGridDetailsSiteViewInfo::~TkcGridDetailsSiteViewInfo() {
  // The tabs go with the site: the controller must not keep one as pressed or hot.
  if (TkcCustomGridDetailsSiteTabsViewInfo* tabs = TabsViewInfo())
    if (TkcCustomGridController* controller = fRow->TableView()->Controller())
      for (int i = 0; i < tabs->Count(); ++i) controller->CellRemoved(tabs->Items(i));
}

int TkcGridDetailsSiteViewInfo::GetHeight() {
  // A negative value means not yet worked out. The row makes a new site at each layout, so a kept
  // height does not outlive the layout it was made for.
  if (fHeight < 0) fHeight = CalculateHeight();
  return fHeight;
}

TColor TkcGridDetailsSiteViewInfo::GetBackgroundColor() { return fRow->TableView()->BackgroundColor(); }
TkcCanvas* TkcGridDetailsSiteViewInfo::GetCanvas() { return fRow->TableViewInfo()->Canvas(); }
TkcLookAndFeelPainterClass TkcGridDetailsSiteViewInfo::GetLookAndFeelPainter() {
  return fRow->TableView()->LookAndFeelPainter();
}
// RestHeight is the room left below the row's own cells, so the row has to set it before the site
// is asked for its height.
int TkcGridDetailsSiteViewInfo::GetMaxHeight() { return Level()->CheckHeight(fRow->RestHeight); }

// The detail stands to the right of the level indents and of the expand button's column: a client
// of 500 with a level indent of 18 and a button column of 18 leaves 464.
int TkcGridDetailsSiteViewInfo::GetMaxWidth() {
  TkcGridTableViewInfo* info = fRow->TableViewInfo();
  TRect client = info->ClientBounds();
  return std::max(0, static_cast<int>(client.right - client.left) - fRow->LevelIndentWidth() - info->LevelIndent());
}

TFont* TkcGridDetailsSiteViewInfo::GetFont() { return fRow->TableView()->Font(); }

TkcGridLevel* TkcGridDetailsSiteViewInfo::GetActiveLevel() {
  int index = fRow->TableView()->GetActiveDetailIndex(fRow->RecordIndex());
  return index >= 0 ? Level()->Items(index) : nullptr;
}

TkcCustomGridView* TkcGridDetailsSiteViewInfo::FindActiveGridView() {
  TkcGridTableView* view = fRow->TableView();
  return view->GetDetailView(fRow->RecordIndex(), view->GetActiveDetailIndex(fRow->RecordIndex()));
}

void TkcGridDetailsSiteViewInfo::InitTabHitTest(TkcCustomGridHitTest* AHitTest) {
  auto* hit = static_cast<TkcGridDetailsSiteTabHitTest*>(AHitTest);
  hit->MasterView = fRow->TableView();
  hit->MasterRowIndex = fRow->RowIndex;
}

void TkcGridDetailsSiteViewInfo::ChangeActiveTab(TkcGridLevel* ALevel) {
  // The relayout this brings frees the row and this site: nothing of them is used after.
  TkcGridTableView* view = fRow->TableView();
  int record = fRow->RecordIndex();
  // A level that is not a child of this view's level is ignored, as its index would name another
  // relation.
  if (ALevel && ALevel->Parent() == Level()) view->DataController()->SetDetailActiveRelationIndex(record, ALevel->Index());
}

TkcGridMasterDataRowViewInfo::TkcGridMasterDataRowViewInfo(TkcGridRowsViewInfo* ARows, int ARowIndex)
    : TkcGridDataRowViewInfo(ARows, ARowIndex) {}

TkcGridMasterDataRowViewInfo::~TkcGridMasterDataRowViewInfo() = default;

bool TkcGridMasterDataRowViewInfo::Expanded() {
  return TableView()->DataController()->IsDetailExpanded(RecordIndex());
}

// The record decides, so the rule on empty details is kept in one place for the keyboard and the
// mouse.
bool TkcGridMasterDataRowViewInfo::CanExpand() {
  TkcCustomGridRecord* record = TableView()->TableViewData()->RecordAtRow(RowIndex);
  return record && record->GetExpandable();
}

void TkcGridMasterDataRowViewInfo::ToggleExpanded() {
  // The new state is worked out before the call; the change may free this row, so nothing follows
  // it.
  if (TkcCustomGridRecord* record = TableView()->TableViewData()->RecordAtRow(RowIndex))
    record->SetRowExpanded(!record->GetExpanded());
}

int TkcGridMasterDataRowViewInfo::CellsIndent() { return TableViewInfo()->LevelIndent(); }

int TkcGridMasterDataRowViewInfo::CalculateRowHeight() {
  // fDetailsHeight must be up to date here, which is why CalculateRow works it out before it calls
  // the base class.
  return TkcGridDataRowViewInfo::CalculateRowHeight() + fDetailsHeight;
}

void TkcGridMasterDataRowViewInfo::CalculateRow(int ALeft, int ATop) {
  // Cleared first, so the former detail's height does not enter this layout when the row has since
  // collapsed.
  fDetailsHeight = 0;
  DetailsSite.reset();
  TkcGridTableView* view = TableView();
  if (Expanded() && view->GetActiveDetailIndex(RecordIndex()) >= 0) {
    // The base class's height is asked by name because it leaves the details out. With the area
    // ending at 400, the row at 100 and a height of 23 of its own, 277 pixels are left for the
    // detail; a row near the bottom gets 0, not a negative height.
    RestHeight = std::max(0, static_cast<int>(RowsViewInfo->ContentBounds.bottom) - ATop -
                                 TkcGridDataRowViewInfo::CalculateRowHeight());
    DetailsSite = std::make_unique<TkcGridDetailsSiteViewInfo>(this);
    DetailsSite->Init();
    fDetailsHeight = DetailsSite->GetHeight();
  }
  TkcGridDataRowViewInfo::CalculateRow(ALeft, ATop);
  int indent = TableViewInfo()->LevelIndent();
  int left = ContentLeft();
  int bottom = Bounds.bottom - SeparatorWidth() - FootersHeight();
  ExpandCellBounds = TRect{left, Bounds.top, left + indent, bottom};
  // The button is centred beside the cells (and preview), above the details.
  int size = view->LookAndFeelPainter()->GetExpandButtonExtent();
  int dataBottom = bottom - fDetailsHeight;
  int x = left + (indent - size) / 2, y = (Bounds.top + dataBottom - size) / 2;
  ExpandButtonBounds = CanExpand() ? TRect{x, y, x + size, y + size} : TRect{};
  if (DetailsSite) {
    // Registers the detail view as shown, so HideDetailsNotShown leaves it on its site after this
    // layout.
    if (TkcCustomGridView* detail = DetailsSite->GetActiveGridView()) TableViewInfo()->DetailShown(detail);
    DetailsSite->Calculate(left + indent, dataBottom);
  }
}

void TkcGridMasterDataRowViewInfo::DoOffset(int DX, int DY) {
  TkcGridDataRowViewInfo::DoOffset(DX, DY);
  OffsetRect(&ExpandButtonBounds, DX, DY);
  OffsetRect(&ExpandCellBounds, DX, DY);
  // This moves the site's rectangle but not the detail view's window, which is why ScrollRows lays
  // views with details out again instead of shifting them.
  if (DetailsSite) OffsetRect(&DetailsSite->Bounds, DX, DY);
}

void TkcGridMasterDataRowViewInfo::PaintRow(TkcCanvas* ACanvas) {
  TkcGridDataRowViewInfo::PaintRow(ACanvas);
  TkcGridTableView* view = TableView();
  TkcCustomGridPainter* painter = TableViewInfo()->Painter();
  // The row's own parameters supply the colour behind the expand button, and they may not have
  // been asked for yet at this point.
  CalculateParamsIfNeeded();
  ACanvas->FillRect(ExpandCellBounds, Params.Color);
  if (!IsRectEmpty(&ExpandButtonBounds))
    view->LookAndFeelPainter()->PaintExpandButton(ACanvas, ExpandButtonBounds, Expanded());
  painter->ExcludeFromBackground(ExpandCellBounds);
  if (DetailsSite) {
    // The site fills its frame and tabs and leaves the detail view's window out of the clip.
    painter->ExcludeFromBackground(DetailsSite->Bounds);
    DetailsSite->Paint(ACanvas);
  }
}

TkcCustomGridHitTest* TkcGridMasterDataRowViewInfo::GetRowHitTest(const TPoint& P) {
  if (PtInRect(&ExpandButtonBounds, P)) {
    auto* hit = GetGridHitTest<TkcGridExpandButtonHitTest>(P);
    InitHitTest(hit);
    return hit;
  }
  if (DetailsSite && PtInRect(&DetailsSite->Bounds, P)) {
    if (TkcCustomGridHitTest* hit = DetailsSite->GetHitTest(P)) return hit;
    // A point in the details that no part of the site claims counts as one on the row, not on a
    // cell.
    return GetHitTest(P);
  }
  return TkcGridDataRowViewInfo::GetRowHitTest(P);
}

void TkcGridMasterDataRowViewInfo::CollectGridLines(std::vector<POINT>& APoints) {
  TkcGridDataRowViewInfo::CollectGridLines(APoints);
  // A line closes the expand-button cell and the details under the whole row.
  TkcGridLines lines = TableView()->GridLines();
  if (lines == glBoth || lines == glHorizontal) {
    if (DetailsSite) AddLine(APoints, TRect{ExpandCellBounds.left, ExpandCellBounds.bottom - 1, Bounds.right,
                                            ExpandCellBounds.bottom});
    // The vertical line beside the expand button ends where the details begin.
    if (lines == glBoth)
      AddLine(APoints, TRect{ExpandCellBounds.right - 1, ExpandCellBounds.top, ExpandCellBounds.right,
                             ExpandCellBounds.bottom - fDetailsHeight});
  }
}

bool TkcGridMasterDataRowViewInfo::MouseDown(TkcCustomGridHitTest* AHitTest, TMouseButton AButton,
                                              TShiftState AShift) {
  if (AButton == mbLeft && dynamic_cast<TkcGridExpandButtonHitTest*>(AHitTest)) {
    ToggleExpanded();
    return false;
  }
  return TkcGridDataRowViewInfo::MouseDown(AHitTest, AButton, AShift);
}

// ---- Drag opening ---------------------------------------------------------------------------

TkcCustomGridDragOpenInfo* TkcGridExpandButtonHitTest::CreateDragOpenInfo() {
  auto* view = dynamic_cast<TkcGridTableView*>(GridView);
  // No opening is offered over the new-item row or for a view that is not a table view; the drag
  // then gets nil.
  return view && HitRecordKind == 0 ? new TkcGridDragOpenInfoExpand(view, RowIndex) : nullptr;
}

// The base comparison runs first, and the cast after it relies on both being of the same class.
bool TkcGridDragOpenInfoExpand::Equals(TkcCustomGridDragOpenInfo* AInfo) {
  if (!TkcCustomGridDragOpenInfo::Equals(AInfo)) return false;
  auto* info = static_cast<TkcGridDragOpenInfoExpand*>(AInfo);
  return info->GridView == GridView && info->RowIndex == RowIndex;
}

void TkcGridDragOpenInfoExpand::Run() {
  TkcCustomDataController* dc = GridView->DataController();
  // The rows may have changed since the pointer came to rest on the button, so the index is
  // checked again.
  if (RowIndex < 0 || RowIndex >= dc->GetRowCount()) return;
  if (GridView->IsRowGroup(RowIndex)) {
    // A drag only opens: a group that is already expanded is left as it is.
    if (!dc->GetRowInfo(RowIndex).Expanded) dc->Groups()->SetRowExpanded(RowIndex, true, false);
  } else if (TkcCustomGridRecord* record = GridView->TableViewData()->RecordAtRow(RowIndex)) {
    record->ExpandRow(false);
  }
}

bool TkcGridDragOpenInfoMasterDataRowTab::Equals(TkcCustomGridDragOpenInfo* AInfo) {
  if (!TkcGridDragOpenInfoTab::Equals(AInfo)) return false;
  auto* info = static_cast<TkcGridDragOpenInfoMasterDataRowTab*>(AInfo);
  return info->GridView == GridView && info->RowIndex == RowIndex;
}

void TkcGridDragOpenInfoMasterDataRowTab::Run() {
  TkcCustomDataController* dc = GridView->DataController();
  // Beside the row's range, the level must still be a child of this view's level, since its index
  // is used as the relation's.
  if (RowIndex < 0 || RowIndex >= dc->GetRowCount() || Level->Parent() != GridView->Level()) return;
  dc->SetDetailActiveRelationIndex(dc->GetRowInfo(RowIndex).RecordIndex, Level->Index());
}
