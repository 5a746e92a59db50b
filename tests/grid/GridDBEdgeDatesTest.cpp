// Dates and times at the calendar's and the day's edges, read from real databases (the embedded
// engine and the loopback server), show as the server holds them at every stage: the dataset's
// field, the controller's value and text, the grid's cell, group rows and the filter's values.

#include <gtest/gtest.h>

#include "grid/kcGridDBTableView.h"
#include "grid/kcGridTableViewInfo.h"
#include "platform/forms/FormsTestUtil.h"
#include "support/FbDataSet.h"

namespace {

// The texts of the rows of ED (ID 1 to 5, Null last) in the platform's default settings.
struct EdgeRow {
  const char* ts;
  const char* dt;
  const char* tm;
  const char* tmCell;  // the time editor's own format in a cell
};
const EdgeRow kRows[] = {
    {"1/1/0001 10:00:00 AM", "1/1/0001", "12:00:00 AM", "00:00:00"},
    {"12/29/1899 12:00:00 PM", "12/29/1899", "12:00:00 PM", "12:00:00"},
    {"3/15/2024 11:59:59 PM", "3/15/2024", "11:59:59 PM", "23:59:59"},
    {"12/31/9999 11:59:59 PM", "12/31/9999", "11:59:59 PM", "23:59:59"},
    {"", "", "", ""},
};

void CheckEdgeDatesInTheGrid(const std::string& database, const std::string& password) {
  TFormsSession session;
  FormatSettingsScope scope(DefaultFormatSettings());
  FbOpenDataSet q(database, password, "SELECT ID, TS, DT, TM FROM ED ORDER BY ID");
  TIBDataSet& ds = q.ds;
  ds.FetchAll();
  {
    TPlainForm form{500, 300};
    TDataSource source(nullptr);
    source.SetDataSet(&ds);
    auto* grid = new TkcGrid(&form);
    auto* view = CreateGridView<TkcGridDBTableView>(&form);
    view->OptionsView()->SetGroupByBox(false);
    grid->Levels()->Add()->SetGridView(view);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 480, 280);
    view->DataController()->SetDataSource(&source);
    view->DataController()->CreateAllItems();
    for (int c = 0; c < view->ColumnCount(); ++c) view->Columns(c)->SetWidth(110);
    form.Show();
    session.ProcessMessages();
    TkcCustomDataController* dc = view->DataController();
    ASSERT_EQ(dc->GetRecordCount(), 5);
    const char* names[] = {"TS", "DT", "TM"};
    for (int r = 0; r < 5; ++r) {
      const char* texts[] = {kRows[r].ts, kRows[r].dt, kRows[r].tm};
      ds.SetRecNo(r + 1);
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(std::string(names[k]) + " row " + std::to_string(r + 1));
        TkcGridDBColumn* column = view->GetColumnByFieldName(names[k]);
        ASSERT_NE(column, nullptr);
        const int item = column->ItemIndex();
        EXPECT_EQ(ds.FieldByName(names[k])->DisplayText(), texts[k]) << "the field";
        const Variant value = dc->GetValue(r, item);
        EXPECT_EQ(value.IsNull(), !*texts[k]) << "the controller's value";
        if (!value.IsNull()) {
          const TDateTime v = value.AsDateTime();
          EXPECT_EQ(k == 0 ? DateTimeToStr(v) : k == 1 ? DateToStr(v) : TimeToStr(v), texts[k]) << "the value";
        }
        EXPECT_EQ(dc->GetDisplayText(r, item), texts[k]) << "the controller's text";
        auto* row = dynamic_cast<TkcGridDataRowViewInfo*>(view->TableViewInfo()->Rows(r));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->CellOf(column), nullptr);
        EXPECT_EQ(row->CellOf(column)->Text, k == 2 ? kRows[r].tmCell : texts[k]) << "the cell";
      }
    }
    // The filter's value lists show each value as the cells do, and each value can be chosen.
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(names[k]);
      TkcGridDBColumn* column = view->GetColumnByFieldName(names[k]);
      std::unique_ptr<TkcDataFilterValueList> list(dc->Filter()->CreateValueList());
      column->DataBinding()->GetFilterValues(list.get(), true, false);
      std::vector<String> listed, expected;
      for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItem(i).DisplayText);
      for (int r = 0; r < 4; ++r) expected.push_back(k == 0 ? kRows[r].ts : k == 1 ? kRows[r].dt : kRows[r].tm);
      EXPECT_EQ(listed, expected);  // ordered by value; the two 23:59:59 times are two values
      ASSERT_GE(list->GetCount(), 1);
      const TkcFilterValueItem first = list->GetItem(0);
      EXPECT_NO_THROW(column->DataBinding()->AddToFilter(nullptr, foEqual, first.Value, first.DisplayText));
      dc->Filter()->SetActive(true);
      session.ProcessMessages();
      EXPECT_EQ(dc->GetFilteredRecordCount(), 1);
      EXPECT_NE(dc->Filter()->GetFilterCaption().find(first.DisplayText), String::npos)
          << dc->Filter()->GetFilterCaption();
      dc->Filter()->Clear();
      dc->Filter()->SetActive(false);
    }
    // Group rows name a time as a time.
    view->GetColumnByFieldName("TM")->SetGroupIndex(0);
    session.ProcessMessages();
    EXPECT_EQ(view->GetGroupRowText(0), "TM : ") << "Null first";
    EXPECT_EQ(view->GetGroupRowText(1), "TM : 12:00:00 AM");
    view->DataController()->SetDataSource(nullptr);
  }
}

}  // namespace

TEST(DbGridEdgeDates, EmbeddedEngine) { CheckEdgeDatesInTheGrid(FbFixtureDatabase("edge_dates"), {}); }

TEST(DbGridEdgeDates, LoopbackServer) {
  VT_REQUIRE_FB_SERVER();
  CheckEdgeDatesInTheGrid(FbServerFixtureDatabase("edge_dates"), FbSysdbaPassword());
}
