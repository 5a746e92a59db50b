// Texts of a WIN1252 database made by the test, through the embedded engine and the loopback
// server, over a NONE connection (the connect dialog's default) and a WIN1252 one: the dataset's
// field, the data controller's value and text and the grid's cell all show what was stored.
#include <gtest/gtest.h>

#include "grid/kcGridTableViewInfo.h"
#include "platform/ib/IBCustomDataSet.h"
#include "support/FbFixture.h"
#include "tests/grid/GridDBTestSupport.h"

namespace {

struct GridTextCase {
  const char* Connection;
  bool Server;
};
std::string CaseText(const GridTextCase& c) {
  return std::string(c.Server ? "Server" : "Embedded") + (*c.Connection ? "_WIN1252" : "_NONE");
}
[[maybe_unused]] void PrintTo(const GridTextCase& c, std::ostream* os) { *os << CaseText(c); }

class DbGridText : public ::testing::TestWithParam<GridTextCase> {
protected:
  TIBDatabase db;
  TIBTransaction tr;
  TIBDataSet ds{nullptr};
  void SetUp() override {
    if (GetParam().Server) {
      VT_REQUIRE_FB_SERVER();
      FbAttach(db, FbServerFixtureDatabase("charset", "WIN1252"), FbSysdbaPassword(), 3, GetParam().Connection);
    } else {
      FbAttach(db, FbFixtureDatabase("charset", "WIN1252"), {}, 3, GetParam().Connection);
    }
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
  }
  void TearDown() override {
    ds.Close();
    if (tr.InTransaction()) tr.Rollback();  // the array written here
  }
};

}  // namespace

TEST_P(DbGridText, FieldControllerAndCellShowTheStoredText) {
  FbPutArray(db, tr, "T", "A", "ID = 1");
  ds.SetSelectSQL("SELECT V, C, K, O, A FROM T ORDER BY ID");
  ds.Open();
  DBGridFixture f(ds, 250);
  f.grid->SetBounds(0, 0, 1400, 250);
  f.view->DataController()->CreateAllItems();
  f.session.ProcessMessages();
  const std::string v3 = "Ã©Ã©Ã©Ã©Ã©Ã©";  // 12 characters whose bytes happen to be UTF-8
  // V, C, K, O, A; Null shows as an empty cell, and so does an empty text.
  const std::vector<std::string> rows[] = {
      {"Grüße €", "Grüße €     ", "Grüße €|Grüße €", "00FF10AB", "(ARRAY)"},
      {"Œœ Š š Ÿ ž ‰ …", "Œœ Šš       ", "Œœ Š š Ÿ ž ‰ …|Œœ Š š Ÿ ž ‰ …", "C3A9", ""},
      {v3, v3, v3 + "|" + v3, "FFFFFFFFFFFFFFFF", ""},
      {"", "", "", "", ""},
      {"", "            ", "|", "", ""},
  };
  const bool nulls[][5] = {{false, false, false, false, false}, {false, false, false, false, true},
                           {false, false, false, false, true},  {true, true, true, true, true},
                           {false, false, false, false, true}};
  TkcGridRowsViewInfo* lines = f.view->TableViewInfo()->RecordsViewInfo();
  ASSERT_GE(lines->PartVisibleCount(), 5);
  for (int r = 0; r < 5; ++r) {
    int record = f.dc()->GetRowInfo(r).RecordIndex;
    ds.SetRecNo(r + 1);
    for (int c = 0; c < 5; ++c) {
      SCOPED_TRACE("row " + std::to_string(r + 1) + " " + ds.Fields()[c]->FieldName());
      const std::string& expected = rows[r][static_cast<size_t>(c)];
      int item = f.view->Columns(c)->ItemIndex();
      EXPECT_EQ(ds.Fields()[c]->IsNull(), nulls[r][c]);
      EXPECT_EQ(ds.Fields()[c]->AsString(), expected);
      Variant value = f.dc()->GetValue(record, item);
      EXPECT_EQ(value.IsNull(), nulls[r][c]);
      EXPECT_EQ(VarToStr(value), expected);
      EXPECT_EQ(f.dc()->GetDisplayText(record, item), expected);
      auto& cells = lines->Items[static_cast<size_t>(r)]->Cells;
      ASSERT_LT(static_cast<size_t>(c), cells.size());
      ASSERT_TRUE(cells[static_cast<size_t>(c)]) << "the cell is out of view";
      EXPECT_EQ(cells[static_cast<size_t>(c)]->Text, expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DbGridText,
                         ::testing::Values(GridTextCase{"", false}, GridTextCase{"WIN1252", false},
                                           GridTextCase{"", true}, GridTextCase{"WIN1252", true}),
                         [](const ::testing::TestParamInfo<GridTextCase>& info) { return CaseText(info.param); });
