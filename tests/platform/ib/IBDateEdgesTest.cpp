// Dates and times at the calendar's and the day's edges arrive as the server holds them, on the
// embedded engine and on the loopback server.
#include "platform/ib/IBSQL.h"
#include "support/FbDataSet.h"

#include <gtest/gtest.h>

namespace {

void CheckEdgeDates(const std::string& database, const std::string& password) {
  FormatSettingsScope scope(DefaultFormatSettings());
  FbOpenDataSet q(database, password, "SELECT TS, DT, TM FROM ED ORDER BY ID");
  TIBDataSet& ds = q.ds;
  struct Row {
    const char* ts;
    const char* dt;
    const char* tm;
  } rows[] = {
      {"1/1/0001 10:00:00 AM", "1/1/0001", "12:00:00 AM"},
      {"12/29/1899 12:00:00 PM", "12/29/1899", "12:00:00 PM"},
      {"3/15/2024 11:59:59 PM", "3/15/2024", "11:59:59 PM"},
      {"12/31/9999 11:59:59 PM", "12/31/9999", "11:59:59 PM"},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ts);
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("TS")->DisplayText(), r.ts);
    EXPECT_EQ(ds.FieldByName("DT")->DisplayText(), r.dt);
    EXPECT_EQ(ds.FieldByName("TM")->DisplayText(), r.tm);
    // The timestamp lies on the day of the date.
    if (*r.ts) {
      EXPECT_EQ(DateOf(ds.FieldByName("TS")->AsDateTime()), ds.FieldByName("DT")->AsDateTime());
    }
    ds.Next();
  }
  // The statement's own texts are the server's dates and times too.
  TIBSQL sql(nullptr);
  sql.SetDatabase(&q.db);
  sql.SetTransaction(&q.tr);
  sql.SetSQL("SELECT TS, DT, TM FROM ED WHERE ID IN (1, 4) ORDER BY ID");
  sql.ExecQuery();
  EXPECT_EQ(sql.Fields(0).AsString(), "0001-01-01 10:00:00");
  EXPECT_EQ(sql.Fields(2).AsString(), "00:00:00");
  sql.Next();
  EXPECT_EQ(sql.Fields(0).AsString(), "9999-12-31 23:59:59");
  EXPECT_EQ(sql.Fields(1).AsString(), "9999-12-31");
  EXPECT_EQ(sql.Fields(2).AsString(), "23:59:59");
  sql.Close();
}

}  // namespace

TEST(IBDateEdges, EmbeddedEngine) { CheckEdgeDates(FbFixtureDatabase("edge_dates"), {}); }

TEST(IBDateEdges, LoopbackServer) {
  VT_REQUIRE_FB_SERVER();
  CheckEdgeDates(FbServerFixtureDatabase("edge_dates"), FbSysdbaPassword());
}
