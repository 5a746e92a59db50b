// Texts of databases made by the test (WIN1252, and the sets whose characters the system's own
// conversions read otherwise than the server), through the embedded engine and the loopback
// server, over a NONE connection (the connect dialog's default), a UTF8 one and one of the
// database's own set: the dataset's field, the data controller's value and text and the grid's
// cell all show what was stored, as the server shows it.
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

namespace {

// Databases of the sets whose characters the system's own conversions read otherwise than the
// server: bytes written by the test, read over UTF8 (the server converts), NONE and the
// database's own set (the client converts).
struct LegacyTextCase {
  const char* DbSet;
  const char* Bytes;  // hexadecimal
  const char* Shown;  // what the server shows for them
  bool Server;
};
std::string CaseText(const LegacyTextCase& c) { return std::string(c.Server ? "Server_" : "Embedded_") + c.DbSet; }
[[maybe_unused]] void PrintTo(const LegacyTextCase& c, std::ostream* os) { *os << CaseText(c); }

class DbGridLegacyText : public ::testing::TestWithParam<LegacyTextCase> {};

const LegacyTextCase kLegacyTexts[] = {
    {"SJIS_0208", "433A5C6469727E897FB1", "C:¥dir‾円ｱ", false},  // 5C and 7E beside ASCII and kana; trail 7F
    {"GBK", "A14041D6D080", "\uE4C6A中€", false},                 // a user-defined pair, a single 80
    {"BIG_5", "A145C6A5A4A4", "•ぁ中", false},
    {"TIS620", "80A1", "€ก", false},
    {"GB18030", "A6D9D6D09439FC36", "\uE78D中😀", false},
    {"WIN1255", "F9D1", "ש\u05C1", false},     // a letter and its point stay apart
    {"WIN1258", "5669EAF274", "Vi\u00EA\u0323t", false},
    {"CP943C", "815C8160", "―～", false},
    {"ISO8859_7", "A1A2C1", "\u02BD\u02BCΑ", false},
    {"KOI8U", "AEBE", "ўЎ", false},
    {"SJIS_0208", "433A5C6469727E897FB1", "C:¥dir‾円ｱ", true},
    {"GBK", "A14041D6D080", "\uE4C6A中€", true},
};

}  // namespace

// The dataset's field, the data controller's value and text and the grid's cell show what the
// server shows for the same bytes, over every connection; a binary blob shows its bytes as
// hexadecimal digits.
TEST_P(DbGridLegacyText, EveryLayerShowsWhatTheServerShows) {
  const LegacyTextCase& p = GetParam();
  if (p.Server) {
    VT_REQUIRE_FB_SERVER();
  }
  const std::string name = p.Server ? FbServerFixtureDatabase("legacy", p.DbSet) : FbFixtureDatabase("legacy", p.DbSet);
  for (const char* connection : {"UTF8", "", p.DbSet}) {
    SCOPED_TRACE(*connection ? connection : "NONE");
    TIBDatabase db;
    TIBTransaction tr;
    FbAttach(db, name, p.Server ? FbSysdbaPassword() : std::string(), 3, connection);
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    {
      TIBSQL q;
      q.SetDatabase(&db);
      q.SetTransaction(&tr);
      q.SetSQL(std::string("INSERT INTO T (ID, V, B, BB) VALUES (1, CAST(x'") + p.Bytes + "' AS VARCHAR(30) CHARACTER SET " +
               p.DbSet + "), CAST(x'" + p.Bytes + "' AS VARCHAR(30) CHARACTER SET " + p.DbSet + "), x'" + p.Bytes +
               "') RETURNING CAST(CAST(V AS VARCHAR(30) CHARACTER SET UTF8) AS VARCHAR(120) CHARACTER SET OCTETS)");
      q.ExecQuery();
      ASSERT_EQ(q.Fields(0).AsBytes(), p.Shown) << "the server shows another text";
    }
    TIBDataSet ds(nullptr);
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
    ds.SetSelectSQL("SELECT V, B, BB FROM T");
    ds.Open();
    DBGridFixture f(ds, 250);
    f.grid->SetBounds(0, 0, 1400, 250);
    f.view->DataController()->CreateAllItems();
    f.session.ProcessMessages();
    TkcGridRowsViewInfo* lines = f.view->TableViewInfo()->RecordsViewInfo();
    ASSERT_GE(lines->PartVisibleCount(), 1);
    int record = f.dc()->GetRowInfo(0).RecordIndex;
    const std::string expected[] = {p.Shown, p.Shown, p.Bytes};
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(ds.Fields()[c]->FieldName());
      int item = f.view->Columns(c)->ItemIndex();
      EXPECT_EQ(ds.Fields()[c]->AsString(), expected[c]);
      EXPECT_EQ(VarToStr(f.dc()->GetValue(record, item)), expected[c]);
      EXPECT_EQ(f.dc()->GetDisplayText(record, item), expected[c]);
      auto& cells = lines->Items[0]->Cells;
      ASSERT_LT(static_cast<size_t>(c), cells.size());
      ASSERT_TRUE(cells[static_cast<size_t>(c)]) << "the cell is out of view";
      if (c < 2) {  // a binary blob's cell draws no text
        EXPECT_EQ(cells[static_cast<size_t>(c)]->Text, expected[c]);
      }
    }
    ds.Close();
    tr.Rollback();
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, DbGridLegacyText, ::testing::ValuesIn(kLegacyTexts),
                         [](const ::testing::TestParamInfo<LegacyTextCase>& info) { return CaseText(info.param); });
