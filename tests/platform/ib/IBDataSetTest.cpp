// The statement dataset on the embedded engine: fields and types, fetch on demand, navigation,
// links, and a statement that returns no rows.
#include "platform/ib/IBCustomDataSet.h"
#include "platform/ib/IBDatabase.h"
#include "support/FbFixture.h"
#include "support/Resident.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

struct IBDataSetFixture : ::testing::Test {
  TIBDatabase db;
  TIBTransaction tr;
  TIBDataSet ds{nullptr};
  void SetUp() override {
    FbAttach(db, FbFixtureDatabase("ib_basic"));
    tr.SetDefaultDatabase(&db);
    for (const char* p : {"read_committed", "rec_version", "nowait"}) tr.Params().Add(p);
    tr.StartTransaction();
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
  }
  void TearDown() override { ds.Close(); }
};

class CountingLink : public TDataLink {
public:
  int changes = 0;

protected:
  void DataSetChanged() override { ++changes; }
};

}  // namespace

TEST_F(IBDataSetFixture, FieldsTakeTheColumnTypesAndValues) {
  ds.SetSelectSQL("SELECT ID, NAME, CODE, AMOUNT, RATIO, BIG, FLAG, BORN, STAMP, NOTE FROM A ORDER BY ID");
  ds.Open();
  struct Case {
    const char* name;
    TFieldType type;
    const char* classname;
    const char* first;  // AsString of row 1
  } cases[] = {
      {"ID", ftInteger, "TIntegerField", "1"},
      {"NAME", ftString, "TStringField", "one"},
      {"CODE", ftString, "TStringField", "c1   "},  // CHAR keeps its blanks
      {"AMOUNT", ftFMTBcd, "TFMTBCDField", "12.5"},
      {"RATIO", ftFloat, "TFloatField", "0.25"},
      {"BIG", ftLargeint, "TLargeintField", "9000000000"},
      {"FLAG", ftBoolean, "TBooleanField", "True"},
      {"BORN", ftDate, "TDateField", ""},
      {"STAMP", ftDateTime, "TDateTimeField", ""},
      {"NOTE", ftMemo, "TMemoField", "first note"},
  };
  ASSERT_EQ(ds.FieldCount(), 10);
  for (const Case& c : cases) {
    TField* f = ds.FieldByName(c.name);
    EXPECT_EQ(f->DataType(), c.type) << c.name;
    EXPECT_STREQ(f->ClassName(), c.classname) << c.name;
    if (*c.first) {
      EXPECT_EQ(f->AsString(), c.first) << c.name;
    }
  }
  EXPECT_EQ(ds.FieldByName("NAME")->Size(), 40);
  EXPECT_EQ(ds.FieldByName("AMOUNT")->Size(), 2);
  EXPECT_EQ(ds.FieldByName("BORN")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(ds.FieldByName("STAMP")->AsDateTime(), EncodeDateTime(2024, 2, 29, 13, 45, 30, 0));
  EXPECT_FALSE(ds.CanModify());
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("AMOUNT")->AsString(), "-0.05");  // exact, no rounding to 4 places
  EXPECT_TRUE(ds.FieldByName("RATIO")->IsNull());
  EXPECT_FALSE(ds.FieldByName("FLAG")->AsBoolean());
  ds.Next();
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Grüße");
  EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "ä");
  EXPECT_EQ(ds.FieldByName("BIG")->AsLargeInt(), -1);
  EXPECT_EQ(ds.FieldByName("BORN")->AsDateTime(), EncodeDate(1858, 11, 17));
  EXPECT_STRNE(ds.ClassName(), "");
  EXPECT_EQ(std::string(UpperCase(ds.ClassName())).find("QUERY"), std::string::npos);
}

TEST_F(IBDataSetFixture, FetchesOnDemandAndCountsFetchedRows) {
  // 2000 rows (50 x 40), stored in blocks of 100 rows.
  ds.SetSelectSQL(
      "WITH RECURSIVE R(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 49) "
      "SELECT A.N * 40 + B.N + 1 AS N, 'row ' || (A.N * 40 + B.N + 1) AS T, A.N * 40 + B.N + 1 AS N "
      "FROM R A CROSS JOIN R B WHERE B.N < 40 ORDER BY 1");
  ds.SetBufferChunks(100);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);                 // only what the cursor needed
  EXPECT_EQ(ds.Fields()[2]->FieldName(), "N_1");  // repeated names are told apart
  EXPECT_EQ(ds.MoveBy(499), 499);
  EXPECT_EQ(ds.RecordCount(), 500);
  EXPECT_EQ(ds.FieldByName("T")->AsString(), "row 500");
  String bm = ds.Bookmark();
  TDataSource src(nullptr);
  CountingLink link;
  link.SetBufferCount(50);
  link.SetDataSource(&src);
  src.SetDataSet(&ds);  // the window of 50 reads ahead
  EXPECT_EQ(link.RecordCount(), 50);
  ds.Last();
  EXPECT_EQ(ds.RecordCount(), 2000);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2000);
  ds.GotoBookmark(bm);
  EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 500);
  EXPECT_TRUE(ds.Locate("T", "row 1234"));
  EXPECT_EQ(ds.RecNo(), 1234);
  ds.SetFilter("N > 1990");
  ds.SetFiltered(true);
  EXPECT_EQ(ds.RecordCount(), 10);
  ds.SetFiltered(false);
  src.SetDataSet(nullptr);
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
}

// Rows fetched ahead (as the query engine's statement thread does) neither move the cursor nor
// reach a link; a move then finds them without fetching again.
TEST_F(IBDataSetFixture, FetchRowsAddsRowsWithoutMovingOrTelling) {
  ds.SetSelectSQL(
      "WITH RECURSIVE R(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 49) "
      "SELECT A.N * 40 + B.N + 1 AS N FROM R A CROSS JOIN R B WHERE B.N < 40 ORDER BY 1");
  ds.SetBufferChunks(100);
  ds.Open();
  TDataSource src(nullptr);
  CountingLink link;
  link.SetDataSource(&src);
  src.SetDataSet(&ds);
  const int changes = link.changes;
  struct Case {
    int count, fetched, rows;
  };
  // The open read row 1; the last call finds the end.
  for (Case c : {Case{0, 0, 1}, Case{-3, 0, 1}, Case{150, 150, 151}, Case{5000, 1849, 2000}, Case{1, 0, 2000}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(ds.FetchRows(c.count), c.fetched);
    EXPECT_EQ(ds.RecordCount(), c.rows);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 1);
  }
  EXPECT_EQ(link.changes, changes);
  EXPECT_EQ(ds.MoveBy(1999), 1999);
  EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2000);
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  src.SetDataSet(nullptr);
}

// The kernel's fault on each 4 KB page a fetch first writes costs more than the page's rows: a
// large result takes its storage in large pages, a fault per 2 MB, where the system offers them.
TEST_F(IBDataSetFixture, ALargeResultTakesFewPageFaults) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow pages fault as the rows are written";
#endif
  std::ifstream offer("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(offer, modes);
  if (modes.find("[never]") != std::string::npos || modes.empty()) GTEST_SKIP() << "no large pages here";
  ds.SetSelectSQL(
      "WITH RECURSIVE R(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 999) "
      "SELECT FIRST 300000 A.N * 1000 + B.N AS N, 'a text of forty bytes or so, kept for row ' || (A.N * 1000 + B.N) "
      "FROM R A CROSS JOIN R B");
  constexpr int kRows = 300000;
  // A first fetch brings the engine's own memory in.
  ds.Open();
  ds.FetchAll();
  ds.Close();
  ds.Open();
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(ds.FetchRows(kRows), kRows - 1);
  getrusage(RUSAGE_SELF, &after);
  ASSERT_EQ(ds.RecordCount(), kRows);
  // More than 50 bytes a row: over 3,600 pages of 4 KB.
  const long smallPages = kRows * 50L / 4096;
  EXPECT_LT(after.ru_minflt - before.ru_minflt, smallPages / 4);
}

// A large result's storage is prepared a page ahead while the fetch fills the one before; what
// was prepared and not used goes when the result is complete, cut short or closed: opening the
// same result again and again maps no more memory, and every value reads back as fetched.
TEST_F(IBDataSetFixture, LargeResultsLeaveNoStorageMappedBehind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps memory of its own as it goes";
#endif
  ds.SetSelectSQL(
      "WITH RECURSIVE R(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 999) "
      "SELECT FIRST 100000 A.N * 1000 + B.N AS N, 'row ' || (A.N * 1000 + B.N) || ' of a text long enough' "
      "FROM R A CROSS JOIN R B");
  const auto mappedKb = [] {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
  };
  // Whole, cut short by closing the cursor midway, closed while still open.
  const auto cycle = [&](int road) {
    ds.Open();
    if (road == 0) ds.FetchAll();
    if (road == 1) {
      ds.FetchRows(60000);
      ds.CloseCursor();
    }
    if (road == 2) ds.FetchRows(70000);
    const int rows = ds.RecordCount();
    for (int row : {0, rows / 3, rows - 1}) {
      ds.SetRecNo(row + 1);
      ASSERT_EQ(ds.FieldByName("N")->AsInteger(), row);
      ASSERT_EQ(ds.Fields()[1]->AsString(), "row " + std::to_string(row) + " of a text long enough");
    }
    ds.Close();
  };
  for (int road = 0; road < 3; ++road) cycle(road);
  const long before = mappedKb();
  for (int i = 0; i < 30; ++i) cycle(i % 3);
  EXPECT_LT(mappedKb() - before, 16 * 1024) << "kB mapped after 30 large results";
}

// A large result's blocks of 10,000 rows, as the query engine asks for them, come out a little
// more or less than whole large pages for rows of about 200 and 400 bytes: the memory the rows
// hold stays close to their bytes (the last page part used), and what the dataset reports as
// held is their bytes too. Every block's first and last row reads back as fetched.
TEST_F(IBDataSetFixture, WideRowsHoldLittleMoreThanTheirBytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps memory of its own as it goes";
#endif
  constexpr int kRows = 200000, kPerBlock = 10000;
  const auto select = [](int columns) {
    std::string sql =
        "WITH RECURSIVE R(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 999) "
        "SELECT FIRST " +
        std::to_string(kRows) + " CAST(A.N * 1000 + B.N AS BIGINT) AS C0";
    for (int c = 1; c < columns; ++c) sql += ", A.N * 1000 + B.N + " + std::to_string(c) + " AS C" + std::to_string(c);
    return sql + " FROM R A CROSS JOIN R B";
  };
  ds.SetBufferChunks(kPerBlock);
  // A first fetch brings the engine's own memory in.
  ds.SetSelectSQL(select(52));
  ds.Open();
  ds.FetchAll();
  ds.Close();
  // Blocks of 2.04, 2.12 and 2.2 MB (pages of 2 MB), 3.25 and 4.23 MB; the widest result runs
  // past one region into the next.
  for (int columns : {25, 26, 27, 40, 52}) {
    SCOPED_TRACE(columns);
    ds.SetSelectSQL(select(columns));
    const long before = ResidentKb();
    ds.Open();
    ds.FetchAll();
    const long grown = ResidentKb() - before;
    ASSERT_EQ(ds.RecordCount(), kRows);
    const double rowBytes = (columns + 7) / 8 + 8.0 * columns;
    const double bytes = rowBytes * kRows;
    EXPECT_GE(static_cast<double>(ds.StorageBytes()), bytes);
    EXPECT_LE(static_cast<double>(ds.StorageBytes()), bytes * 1.01);
    EXPECT_LE(grown, bytes * 1.05 / 1024) << "kB resident for " << bytes / 1024 << " kB of rows";
    for (int row : {0, kPerBlock - 1, kPerBlock, 7 * kPerBlock + 1, kRows - 1}) {
      ds.SetRecNo(row + 1);
      ASSERT_EQ(ds.Fields()[0]->AsLargeInt(), row);
      ASSERT_EQ(ds.Fields()[columns - 1]->AsLargeInt(), row + columns - 1);
    }
    ds.Close();
  }
}

TEST_F(IBDataSetFixture, PlanParamsAndStatementsWithoutRows) {
  ds.SetSelectSQL("SELECT NAME FROM A WHERE ID = :ID");
  ds.Prepare();
  EXPECT_EQ(ds.StatementType(), SQLSelect);
  EXPECT_NE(ds.Plan().find("PLAN"), std::string::npos);
  ds.ParamByName("ID").SetAsInteger(2);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "two");
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  ds.Close();
  // Opening an UPDATE runs it.
  ds.SetSelectSQL("UPDATE A SET CODE = CODE WHERE ID < 3");
  ds.Open();
  EXPECT_EQ(ds.RowsAffected(), 2);
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.FieldCount(), 0);
  ds.Close();
  ds.SetSelectSQL("SELECT X FROM NO_SUCH_TABLE");
  EXPECT_THROW(ds.Open(), Exception);
  EXPECT_FALSE(ds.Active());
  tr.Rollback();
}

TEST_F(IBDataSetFixture, RowsKeepNullsOfManyColumnsAndTextsOfEveryLength) {
  // Null flags past the first eight columns, an empty text, a length of two bytes in the arena,
  // and a text longer than an arena block.
  ds.SetSelectSQL(
      "SELECT 1 AS C1, 2 AS C2, 3 AS C3, 4 AS C4, 5 AS C5, 6 AS C6, 7 AS C7, 8 AS C8, "
      "CAST(NULL AS INTEGER) AS C9, CAST(NULL AS VARCHAR(5)) AS C10, '' AS EMPTY, "
      "LPAD('', 200, 'w') AS WIDE, 9 AS C13 FROM RDB$DATABASE");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("C8")->AsInteger(), 8);
  EXPECT_TRUE(ds.FieldByName("C9")->IsNull());
  EXPECT_TRUE(ds.FieldByName("C10")->IsNull());
  EXPECT_FALSE(ds.FieldByName("EMPTY")->IsNull());
  EXPECT_EQ(ds.FieldByName("EMPTY")->AsString(), "");
  EXPECT_EQ(ds.FieldByName("WIDE")->AsString(), std::string(200, 'w'));
  EXPECT_EQ(ds.FieldByName("C13")->AsInteger(), 9);
  ds.Close();

  ds.SetSelectSQL(
      "WITH RECURSIVE R(N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 1000) "
      "SELECT 'before' AS T FROM RDB$DATABASE UNION ALL "
      "SELECT CAST(LIST(LPAD('', 40, 'z'), '') AS BLOB SUB_TYPE TEXT) FROM R A CROSS JOIN R B "
      "WHERE B.N <= 30 UNION ALL SELECT 'after' FROM RDB$DATABASE");
  ds.Open();
  ds.FetchAll();
  ASSERT_EQ(ds.RecordCount(), 3);
  ds.First();
  EXPECT_EQ(ds.FieldByName("T")->AsString(), "before");
  ds.Next();
  EXPECT_EQ(ds.FieldByName("T")->AsString(), std::string(1200000, 'z'));
  ds.Next();
  EXPECT_EQ(ds.FieldByName("T")->AsString(), "after");
}

// Every value in its binary form is the field's value: numbers, a NUMERIC as its scaled integer,
// dates, Booleans, texts and text blobs read in place, Nulls.
TEST_F(IBDataSetFixture, ValuesInTheirBinaryFormAreTheFieldsValues) {
  ds.SetSelectSQL("SELECT ID, NAME, CODE, AMOUNT, RATIO, BIG, FLAG, BORN, STAMP, NOTE FROM A ORDER BY ID");
  ds.Open();
  const TFieldData::TKind kinds[] = {TFieldData::fdInteger, TFieldData::fdText,     TFieldData::fdText,
                                     TFieldData::fdScaled,  TFieldData::fdFloat,    TFieldData::fdInteger,
                                     TFieldData::fdBoolean, TFieldData::fdDateTime, TFieldData::fdDateTime,
                                     TFieldData::fdText};
  for (int row = 0; !ds.Eof(); ++row, ds.Next()) {
    EXPECT_EQ(ds.FieldsRecord(), row);
    for (int i = 0; i < ds.FieldCount(); ++i) {
      TField* f = ds.Fields()[i];
      SCOPED_TRACE(f->FieldName() + " of row " + std::to_string(row + 1));
      TFieldData d;
      ASSERT_TRUE(ds.GetFieldData(f, d));
      const Variant v = f->Value();
      if (v.IsNull()) {
        EXPECT_EQ(d.Kind, TFieldData::fdNull);
        continue;
      }
      ASSERT_EQ(d.Kind, kinds[i]);
      switch (d.Kind) {
        case TFieldData::fdInteger: EXPECT_EQ(d.Integer, v.AsInt64()); break;
        case TFieldData::fdScaled: {
          const TBcd a = ScaledToBcd(d.Integer, d.Places), b = v.AsBcd();
          EXPECT_EQ(std::memcmp(&a, &b, sizeof(TBcd)), 0) << BcdToStr(a) << " / " << BcdToStr(b);
          EXPECT_EQ(d.Places, 2);
          break;
        }
        case TFieldData::fdFloat: EXPECT_EQ(d.Float, v.AsDouble()); break;
        case TFieldData::fdDateTime: EXPECT_EQ(d.Float, v.AsDateTime()); break;
        case TFieldData::fdBoolean: EXPECT_EQ(d.Integer != 0, v.AsBoolean()); break;
        default: {
          EXPECT_EQ(d.Text, v.AsString());
          TFieldData again;
          ds.GetRecordData(ds.FieldsRecord(), f->FieldNo(), again);
          EXPECT_EQ(again.Text.data(), d.Text.data()) << "read in place, not copied";
        }
      }
    }
  }
}
