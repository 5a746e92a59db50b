// A result of every type the server has, read from real databases (the embedded engine and the
// loopback server), in a grid painted offscreen: BOOLEAN cells show their value in the check
// box, old timestamps sort, filter and group by day and time of day, summaries keep each
// number's own digits and a value shows one text in every layer.

#include <gtest/gtest.h>

#include <memory>

#include "data/kcDataSummary.h"
#include "editors-extended/kcCheckBox.h"
#include "editors-extended/kcImage.h"
#include "editors-extended/kcRadioGroup.h"
#include "editors/kcFormats.h"
#include "grid/kcGridDBTableView.h"
#include "grid/GridDBTestSupport.h"
#include "grid/kcGridTableViewInfo.h"
#include "platform/forms/FormsTestUtil.h"
#include "support/FbDataSet.h"

namespace {

struct EveryTypeGrid {
  TFormsSession session;
  FbOpenDataSet q;
  TPlainForm form{900, 300};
  TDataSource source{nullptr};
  TkcGridDBTableView* view;
  EveryTypeGrid(const std::string& database, const std::string& password)
      : q(database, password, "SELECT * FROM ET ORDER BY ID") {
    q.ds.FetchAll();
    source.SetDataSet(&q.ds);
    auto* grid = new TkcGrid(&form);
    view = CreateGridView<TkcGridDBTableView>(&form);
    view->OptionsView()->SetGroupByBox(false);
    grid->Levels()->Add()->SetGridView(view);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 880, 280);
    view->DataController()->SetDataSource(&source);
    view->DataController()->CreateAllItems();
    for (int c = 0; c < view->ColumnCount(); ++c) view->Columns(c)->SetWidth(70);
    form.Show();
    session.ProcessMessages();
  }
  ~EveryTypeGrid() { view->DataController()->SetDataSource(nullptr); }
  TkcCustomDataController* dc() { return view->DataController(); }
  TkcGridDBColumn* Column(const char* name) { return view->GetColumnByFieldName(name); }
  TkcGridDataCellViewInfo* Cell(int row, const char* name) {
    auto* info = dynamic_cast<TkcGridDataRowViewInfo*>(view->TableViewInfo()->Rows(row));
    return info ? info->CellOf(Column(name)) : nullptr;
  }
  // The IDs of the rows in the order the grid shows them.
  std::vector<int> Ids() {
    std::vector<int> ids;
    const int item = Column("ID")->ItemIndex();
    for (int r = 0; r < dc()->GetRowCount(); ++r) ids.push_back(dc()->GetValue(dc()->GetRowInfo(r).RecordIndex, item).AsInteger());
    return ids;
  }
  void Sort(const char* name, TkcDataSortOrder order) {
    dc()->ClearSorting(false);
    Column(name)->SetSortOrder(order);
    session.ProcessMessages();
  }
};

// Pixels of a colour inside a rectangle of the view as it paints itself.
int CountColor(TkcGridDBTableView* AView, const TRect& R, TColor AColor) {
  const TRect bounds = AView->TableViewInfo()->Bounds;
  TBitmap bitmap(bounds.right, bounds.bottom);
  TkcCanvas canvas(bitmap.Canvas());
  AView->Painter()->Paint(&canvas);
  int n = 0;
  for (int y = R.top; y < R.bottom; ++y)
    for (int x = R.left; x < R.right; ++x) n += static_cast<COLORREF>(bitmap.Canvas()->Pixels(x, y)) == ColorToRGB(AColor);
  return n;
}

void CheckEveryType(const std::string& database, const std::string& password) {
  FormatSettingsScope scope(DefaultFormatSettings());
  GetFormatController()->Refresh();
  EveryTypeGrid g(database, password);
  ASSERT_EQ(g.dc()->GetRecordCount(), 5);

  // BOOLEAN: TRUE ticked, FALSE empty, NULL in the check box's Null state (a grey mark), in the
  // cell's state and in the pixels the grid paints.
  {
    SCOPED_TRACE("BOOLEAN");
    struct {
      int row;
      TkcCheckBoxState state;
      bool dark, grey;
    } cases[] = {{0, cbsChecked, true, false}, {1, cbsUnchecked, false, false}, {2, cbsGrayed, false, true}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.row);
      TkcGridDataCellViewInfo* cell = g.Cell(c.row, "B");
      ASSERT_NE(cell, nullptr);
      auto* check = dynamic_cast<TkcCustomCheckBoxViewInfo*>(cell->EditViewInfo.get());
      ASSERT_NE(check, nullptr);
      EXPECT_EQ(check->State, c.state);
      TRect mark = check->CheckRect;
      InflateRect(&mark, -2, -2);
      ASSERT_FALSE(IsRectEmpty(&mark));
      EXPECT_EQ(CountColor(g.view, mark, clBtnText) > 0, c.dark);
      EXPECT_EQ(CountColor(g.view, mark, clBtnShadow) > 0, c.grey);
    }
    // Sorting and filtering agree with what is shown.
    g.Sort("B", soAscending);
    EXPECT_EQ(g.Ids(), (std::vector<int>{3, 2, 5, 1, 4}));
    g.Sort("B", soDescending);
    EXPECT_EQ(g.Ids(), (std::vector<int>{1, 4, 2, 5, 3}));
    g.dc()->ClearSorting(false);
    g.Column("B")->DataBinding()->AddToFilter(nullptr, foEqual, Variant(true), "True");
    g.dc()->Filter()->SetActive(true);
    g.session.ProcessMessages();
    EXPECT_EQ(g.Ids(), (std::vector<int>{1, 4}));
    g.dc()->Filter()->Clear();
    g.session.ProcessMessages();
  }

  // Timestamps of 1899-12-29 in the order of their times, both ways, in filters and in groups.
  {
    SCOPED_TRACE("TIMESTAMP");
    g.Sort("TS", soAscending);
    EXPECT_EQ(g.Ids(), (std::vector<int>{3, 4, 2, 1, 5}));
    g.Sort("TS", soDescending);
    EXPECT_EQ(g.Ids(), (std::vector<int>{5, 1, 2, 4, 3}));
    g.dc()->ClearSorting(false);
    g.Column("TS")->DataBinding()->AddToFilter(nullptr, foLess, Variant::FromDate(CombineDateTime(-1, 0.5)),
                                                "12/29/1899 12:00:00 PM");
    g.dc()->Filter()->SetActive(true);
    g.session.ProcessMessages();
    EXPECT_EQ(g.Ids(), (std::vector<int>{2, 3, 4}));  // Null is the smallest value, as in the sort
    g.dc()->Filter()->Clear();
    g.Column("TS")->SetGroupIndex(0);
    g.session.ProcessMessages();
    std::vector<String> groups;
    for (int r = 0; r < g.dc()->GetRowCount(); ++r) groups.push_back(g.view->GetGroupRowText(r));
    EXPECT_EQ(groups, (std::vector<String>{"TS : ", "TS : 12/29/1899", "TS : 12/29/1899 6:00:00 AM",
                                           "TS : 12/29/1899 6:00:00 PM", "TS : 12/30/1899"}));
    g.Column("TS")->SetGroupIndex(-1);
    g.session.ProcessMessages();
  }

  // A timestamp a tenth of a millisecond after midnight: one text in the field and the cell.
  g.q.ds.SetRecNo(5);
  EXPECT_EQ(g.q.ds.FieldByName("TS")->DisplayText(), "12/30/1899");
  EXPECT_EQ(g.Cell(4, "TS")->Text, "12/30/1899");

  // Summaries in each value's own kind: every digit of a BIGINT and a NUMERIC(18,4), the float
  // extremes in their general form, a TIME's midnight as a time, a timestamp as the cell shows it.
  {
    SCOPED_TRACE("summaries");
    struct {
      const char* field;
      TkcSummaryKind kind;
      const char* text;
    } cases[] = {
        {"BI", skMin, "MIN=-9223372036854775808.00"},
        {"BI", skMax, "MAX=9223372036854775807.00"},
        {"N184", skMax, "MAX=922337203685477.58"},
        {"N184", skMin, "MIN=-922337203685477.58"},
        {"D", skMax, "MAX=1.79769313486232E308"},
        {"D", skMin, "MIN=-1.79769313486232E308"},
        {"TM", skMin, "MIN=12:00:00 AM"},
        {"TM", skMax, "MAX=11:59:59 PM"},
        {"TS", skMax, "MAX=12/30/1899"},
    };
    TkcDataFooterSummaryItems* footer = g.dc()->Summary()->FooterSummaryItems();
    for (const auto& c : cases) {
      TkcDataSummaryItem* item = footer->Add();
      item->SetItemLink(g.Column(c.field));
      item->SetKind(c.kind);
    }
    g.session.ProcessMessages();
    for (int i = 0; i < footer->Count(); ++i)
      EXPECT_EQ(g.dc()->Summary()->GetFooterSummaryText(i), cases[i].text) << cases[i].field;
  }
}

}  // namespace

TEST(DbGridEveryType, EmbeddedEngine) { CheckEveryType(FbFixtureDatabase("every_type"), {}); }

TEST(DbGridEveryType, LoopbackServer) {
  VT_REQUIRE_FB_SERVER();
  CheckEveryType(FbServerFixtureDatabase("every_type"), FbSysdbaPassword());
}

// In the German locale, whose own short date writes two-digit years, the cells, the filter's
// value list, its caption and the group rows write every date with its century.
TEST(DbGridEveryType, LocaleDatesKeepTheirCentury) {
  {
    FormatSettingsScope scope(GetLocaleFormatSettings("de_DE"));
    GetFormatController()->Refresh();
    EveryTypeGrid g(FbFixtureDatabase("every_type"), {});
    std::vector<String> cells;
    for (int r = 0; r < 5; ++r) cells.push_back(g.Cell(r, "DT")->Text);
    EXPECT_EQ(cells, (std::vector<String>{"01.01.0001", "31.12.9999", "", "30.12.1899", "01.01.1993"}));
    TkcGridDBColumn* column = g.Column("DT");
    std::unique_ptr<TkcDataFilterValueList> list(g.dc()->Filter()->CreateValueList());
    column->DataBinding()->GetFilterValues(list.get(), true, false);
    std::vector<String> listed;
    for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItem(i).DisplayText);
    EXPECT_EQ(listed, (std::vector<String>{"01.01.0001", "30.12.1899", "01.01.1993", "31.12.9999"}));
    column->DataBinding()->AddToFilter(nullptr, foGreaterEqual, list->GetItem(2).Value, list->GetItem(2).DisplayText);
    g.dc()->Filter()->SetActive(true);
    g.session.ProcessMessages();
    EXPECT_EQ(g.dc()->Filter()->GetFilterCaption(), "(DT >= 01.01.1993)");
    EXPECT_EQ(g.Ids(), (std::vector<int>{2, 5}));
    g.dc()->Filter()->Clear();
    column->SetGroupIndex(0);
    g.session.ProcessMessages();
    EXPECT_EQ(g.view->GetGroupRowText(1), "DT : 01.01.0001");
  }
  GetFormatController()->Refresh();
}

// A picture field's cell shows the picture it holds, as its image editor would.
TEST(DbGridEveryType, PictureCellsShowTheirPicture) {
  auto bytes = [](TColor AColor) {
    TBitmap bitmap(12, 12);
    bitmap.Canvas()->Brush()->SetColor(AColor);
    bitmap.Canvas()->FillRect(Rect(0, 0, 12, 12));
    TMemoryStream stream;
    bitmap.SaveToStream(&stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  };
  DBGridFixture f(200, [&](TClientDataSet& ds) {
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("G", ftGraphic);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(1), Variant(bytes(clRed))});
    ds.AppendRecord({Variant(2), Null()});
  });
  f.view->DataController()->CreateAllItems();
  f.session.ProcessMessages();
  TkcGridDBColumn* column = f.view->GetColumnByFieldName("G");
  ASSERT_NE(column, nullptr);
  for (int row : {0, 1}) {
    auto* cell = dynamic_cast<TkcGridDataRowViewInfo*>(f.view->TableViewInfo()->Rows(row))->CellOf(column);
    ASSERT_NE(cell, nullptr);
    auto* image = dynamic_cast<TkcImageViewInfo*>(cell->EditViewInfo.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CountColor(f.view, cell->Bounds, clRed) > 0, row == 0) << row;
  }
}

// A radio-group column's cell shows its items with the value's item checked; a value no item
// has checks none.
TEST(DbGridEveryType, RadioGroupCellsCheckTheValuesItem) {
  DBGridFixture f(200, [&](TClientDataSet& ds) {
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("R", ftInteger);
    ds.CreateDataSet();
    for (int v : {2, 3, 9}) ds.AppendRecord({Variant(v), Variant(v)});
  });
  f.view->DataController()->CreateAllItems();
  TkcGridDBColumn* column = f.view->GetColumnByFieldName("R");
  ASSERT_NE(column, nullptr);
  column->SetPropertiesClass(TkcCustomEditPropertiesClass(TkcRadioGroupProperties::StaticClass()));
  auto* radio = dynamic_cast<TkcCustomRadioGroupProperties*>(column->GetProperties());
  ASSERT_NE(radio, nullptr);
  radio->SetColumns(3);
  for (int v : {1, 2, 3}) {
    TkcRadioGroupItem* item = radio->Items()->Add();
    item->SetCaption(String(1, static_cast<char>('a' + v - 1)));
    item->SetValue(Variant(v));
  }
  column->SetWidth(150);
  f.session.ProcessMessages();
  const TRect bounds = f.view->TableViewInfo()->Bounds;
  TBitmap bitmap(bounds.right, bounds.bottom);
  TkcCanvas canvas(bitmap.Canvas());
  f.view->Painter()->Paint(&canvas);
  auto pixels = [&](const TRect& R) {
    std::vector<TColor> p;
    for (int y = R.top; y < R.bottom; ++y)
      for (int x = R.left; x < R.right; ++x) p.push_back(bitmap.Canvas()->Pixels(x, y));
    return p;
  };
  for (const auto& [row, checked] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, -1}}) {
    SCOPED_TRACE(row);
    auto* cell = dynamic_cast<TkcGridDataRowViewInfo*>(f.view->TableViewInfo()->Rows(row))->CellOf(column);
    ASSERT_NE(cell, nullptr);
    auto* info = dynamic_cast<TkcCustomRadioGroupViewInfo*>(cell->EditViewInfo.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ItemIndex, checked);
    ASSERT_EQ(info->Items.size(), 3u);
    const std::vector<TColor> unchecked = pixels(info->Items[checked == 0 ? 1 : 0].GlyphRect);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pixels(info->Items[i].GlyphRect) != unchecked, i == checked) << i;
    EXPECT_EQ(info->Items[1].Caption, "b");
  }
}
