// Parameter texts against the embedded engine: numbers, truth values, dates and times are
// converted when the text is set (a text the type cannot take fails there), other types go to the
// server as text.
#include "platform/core/DateUtils.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBSQL.h"
#include "support/FbFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ParamText : ::testing::Test {
  TIBDatabase db;
  TIBTransaction tr;
  void SetUp() override {
    FbAttach(db, FbFixtureDatabase("param_types"));
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
  }
  void TearDown() override {
    if (tr.InTransaction()) tr.Rollback();
  }
  void Bind(TIBSQL& q, const std::string& sql) {
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQL(sql);
    q.Prepare();
  }
};

struct Case {
  const char* column;
  const char* text;
  const char* stored;  // what the column holds afterwards, when the text is taken
  const char* error;   // the conversion error, when it is not
};

const Case kCases[] = {
    // Whole numbers: blanks around allowed, the type's range checked.
    {"SI", " 12 ", "12", nullptr},
    {"SI", "-32768", "-32768", nullptr},
    {"SI", "32768", nullptr, "'32768' is not a valid integer value"},
    {"SI", "", nullptr, "'' is not a valid integer value"},
    {"I", "2147483647", "2147483647", nullptr},
    {"I", "2147483648", nullptr, "'2147483648' is not a valid integer value"},
    {"I", "abc", nullptr, "'abc' is not a valid integer value"},
    {"I", "1.5.7", nullptr, "'1.5.7' is not a valid integer value"},
    {"I", "1.5", nullptr, "'1.5' is not a valid integer value"},
    {"BI", "-9223372036854775808", "-9223372036854775808", nullptr},
    {"BI", "9223372036854775808", nullptr, "'9223372036854775808' is not a valid integer value"},
    // Scaled numbers: exact, further decimals rounded halves away from zero, range of the
    // stored integer checked.
    {"N92", "1.235", "1.24", nullptr},
    {"N92", "-1.235", "-1.24", nullptr},
    {"N92", "1.234", "1.23", nullptr},
    {"N92", " 12 ", "12.00", nullptr},
    {"N92", "1e2", "100.00", nullptr},
    {"N92", "0.004", "0.00", nullptr},
    {"N92", "21474836.47", "21474836.47", nullptr},
    {"N92", "21474836.48", nullptr, "'21474836.48' is not a valid floating point value"},
    {"N92", "1,5", nullptr, "'1,5' is not a valid floating point value"},
    {"N92", "", nullptr, "'' is not a valid floating point value"},
    {"N42", "327.67", "327.67", nullptr},
    {"N42", "327.68", nullptr, "'327.68' is not a valid floating point value"},
    {"N184", "12345678901234.5678", "12345678901234.5678", nullptr},
    {"N184", "-922337203685477.5808", "-922337203685477.5808", nullptr},
    {"N184", "922337203685477.5808", nullptr, "'922337203685477.5808' is not a valid floating point value"},
    // Floating point.
    {"F", "1.5", "1.5", nullptr},
    {"F", "1e39", nullptr, "'1e39' is not a valid floating point value"},
    {"D", "2.5e-3", "0.0025", nullptr},
    {"D", "1e400", nullptr, "'1e400' is not a valid floating point value"},
    {"D", "x", nullptr, "'x' is not a valid floating point value"},
    // Truth values.
    {"B", "True", "True", nullptr},
    {"B", " f ", "False", nullptr},
    {"B", "tru", "True", nullptr},
    {"B", "1", "True", nullptr},
    {"B", "0", "False", nullptr},
    {"B", "yes", nullptr, "'yes' is not a valid boolean value"},
    {"B", "", nullptr, "'' is not a valid boolean value"},
    // Texts and blobs go as text.
    {"V", "abc", "abc", nullptr},
    {"V", "", "", nullptr},
    {"T", "some text", "some text", nullptr},
    // Dates and times as the platform's settings write them (the fixed English ones here), or
    // in ISO order; the server's own words go to it as text.
    {"DT", "2/29/2024", "2024-02-29", nullptr},
    {"DT", " 2024-02-29 ", "2024-02-29", nullptr},
    {"DT", "29.02.2024", nullptr, "'29.02.2024' is not a valid date"},
    {"DT", "2/30/2024", nullptr, "'2/30/2024' is not a valid date"},
    {"DT", "2024-02-29 13:45", nullptr, "'2024-02-29 13:45' is not a valid date"},
    {"DT", "", nullptr, "'' is not a valid date"},
    {"DT", "x", nullptr, "'x' is not a valid date"},
    {"TS", "2024-02-29 13:45:30", "2024-02-29 13:45:30", nullptr},
    {"TS", "2/29/2024 1:45:30 PM", "2024-02-29 13:45:30", nullptr},
    {"TS", "2/29/2024", "2024-02-29 00:00:00", nullptr},
    {"TS", "13:45", nullptr, "'13:45' is not a valid date and time"},
    {"TS", "2/29/2024 25:00", nullptr, "'2/29/2024 25:00' is not a valid date and time"},
    {"TS", "1/1/0001 12:00:00 AM", "0001-01-01 00:00:00", nullptr},
    {"TS", "12/31/9999 11:59:59 PM", "9999-12-31 23:59:59", nullptr},
    {"TM", "1:45:30 PM", "13:45:30", nullptr},
    {"TM", "13:45", "13:45:00", nullptr},
    {"TM", "2/29/2024", nullptr, "'2/29/2024' is not a valid time"},
    {"DT", "today", nullptr, nullptr},
};

}  // namespace

// One prepared statement per column runs all its texts, so each run binds again from the
// described type whatever the previous run sent.
TEST_F(ParamText, TextsAreConvertedToTheParameterTypeWhenSet) {
  std::string column;
  TIBSQL q;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.column) + " <- '" + c.text + "'");
    if (column != c.column) {
      column = c.column;
      Bind(q, "INSERT INTO PT (" + column + ") VALUES (:P) RETURNING " + column);
    }
    TIBParam& p = q.Params().ByName("P");
    p.Clear();
    try {
      p.SetAsString(c.text);
      if (c.error) ADD_FAILURE() << "taken";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.error ? c.error : "(taken)");
      EXPECT_TRUE(p.IsNull());  // the value stays as it was
      continue;
    }
    EXPECT_EQ(p.AsString(), c.text);  // the text as given, for the remembered values
    q.ExecQuery();
    if (c.stored)
      EXPECT_EQ(q.Fields(0).AsString(), c.stored);
    else  // a word of the server's clock: a date it read
      EXPECT_FALSE(q.Fields(0).IsNull());
  }
}

TEST_F(ParamText, EveryPlaceOfANameMustTakeTheText) {
  TIBSQL q;
  Bind(q, "INSERT INTO PT (V, I) VALUES (:P, :P) RETURNING V, I");
  try {
    q.Params().ByName("P").SetAsString("abc");
    ADD_FAILURE() << "taken";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
  q.Params().ByName("P").SetAsString(" 42");
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsString(), " 42");
  EXPECT_EQ(q.Fields(1).AsInt64(), 42);

  // A number set as a number still goes as one, to a text place too.
  q.Params().ByName("P").SetAsInteger(7);
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsString(), "7");
  EXPECT_EQ(q.Fields(1).AsInt64(), 7);

  // A date the calendar does not have is refused before anything runs.
  Bind(q, "INSERT INTO PT (DT) VALUES (:P)");
  EXPECT_THROW(q.Params().ByName("P").SetAsString("2024-02-30"), EConvertError);
}

// Dates and times typed as the user's locale writes them (and in ISO order) reach the server as
// the day and time meant: the server alone would read "03/04/2026" as 4 March in every locale.
// ISO order needs a four-digit year; a two-digit year with dashes is read in the locale's order,
// and a year of three digits is a slip, refused.
TEST_F(ParamText, DatesAndTimesAreReadWithTheLocalesFormats) {
  struct LocaleCase {
    const char* locale;
    const char* date;       // 3 April 2026
    const char* dashed;     // the same with dashes and a two-digit year
    const char* timestamp;  // 3 April 2026 13:45:30
    const char* time;       // 13:45:30
    std::vector<const char*> refused;  // dates the locale's order refuses, three-digit years
  };
  const LocaleCase cases[] = {
      {"en_GB", "03/04/2026", "03-04-26", "03/04/2026 13:45:30", "13:45:30",
       {"04/31/2026", "03/04/202", "03-04-202", "203-04-03"}},
      {"fr_FR", "03/04/2026", "3-4-26", "3/4/2026 13:45:30", "13:45:30", {"04/31/2026", "03-04-202", "03/04-26"}},
      {"de_DE", "03.04.2026", "03-04-26", "3.4.2026 13:45:30", "13:45:30", {"04.31.2026", "03.04.202", "03-04-202"}},
      {"en_US", "4/3/2026", "04-03-26", "4/3/2026 1:45:30 PM", "1:45:30 PM", {"31/3/2026", "04-03-202", "4/3/202"}},
      {"ja_JP", "2026/04/03", "26-04-03", "2026/4/3 13:45:30", "13:45:30", {"2026/31/3", "202-04-03", "202/04/03"}},
      // Times written with "." by the locale: one typed with ":" after the date reads as alone.
      {"fi_FI", "3.4.2026", "3-4-26", "3.4.2026 13.45.30", "13.45.30", {"4.31.2026", "3.4.202"}},
      {"da_DK", "03.04.2026", "03/04/26", "3.4.2026 13.45.30", "13:45:30", {"04.31.2026", "03.04.202"}},
  };
  TIBSQL q;
  Bind(q,
       "SELECT CAST(:D AS DATE), CAST(:D AS DATE) - DATE '2026-01-01', CAST(:TS AS TIMESTAMP), "
       "CAST(:TM AS TIME), CAST(:DTS AS TIMESTAMP) FROM RDB$DATABASE");
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.locale);
    FormatSettingsScope scope(GetLocaleFormatSettings(c.locale));
    for (const char* date : {c.date, c.dashed, "2026-04-03"}) {
      SCOPED_TRACE(date);
      q.Params().ByName("D").SetAsString(date);
      q.Params().ByName("TS").SetAsString(c.timestamp);
      q.Params().ByName("TM").SetAsString(c.time);
      q.Params().ByName("DTS").SetAsString(std::string(date) + " 13:45:30");
      EXPECT_EQ(q.Params().ByName("D").AsString(), date);  // shown back as typed
      q.ExecQuery();
      EXPECT_EQ(q.Fields(0).AsString(), "2026-04-03");
      EXPECT_EQ(q.Fields(1).AsInt64(), 92);
      EXPECT_EQ(q.Fields(2).AsString(), "2026-04-03 13:45:30");
      EXPECT_EQ(q.Fields(3).AsString(), "13:45:30");
      EXPECT_EQ(q.Fields(4).AsString(), "2026-04-03 13:45:30");
      q.Close();
    }
    for (const char* refused : c.refused) {
      SCOPED_TRACE(refused);
      try {
        q.Params().ByName("D").SetAsString(refused);
        ADD_FAILURE() << "taken";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("'") + refused + "' is not a valid date");
      }
      EXPECT_THROW(q.Params().ByName("DTS").SetAsString(std::string(refused) + " 13:45:30"), EConvertError);
    }
  }
}

// The server keeps a time to the ten-thousandth of a second: so does a typed time or timestamp,
// in each locale's own decimal separator or the point; the text stays as typed.
TEST_F(ParamText, SecondsKeepTheirTenThousandths) {
  TIBSQL q;
  Bind(q, "INSERT INTO PT (TM, TS) VALUES (:TM, :TS) RETURNING CAST(TM AS VARCHAR(30)), CAST(TS AS VARCHAR(30))");
  struct FractionCase {
    const char* locale;
    const char* time;
    const char* timestamp;
    const char* storedTime;
    const char* storedStamp;
  };
  const FractionCase cases[] = {
      {"en_GB", "13:45:10.1234", "2024-04-03 13:45:10.1234", "13:45:10.1234", "2024-04-03 13:45:10.1234"},
      {"fr_FR", "13:45:10,1234", "03/04/2024 13:45:10,1234", "13:45:10.1234", "2024-04-03 13:45:10.1234"},
      {"de_DE", "23:59:59.9999", "31.12.2024 23:59:59,9999", "23:59:59.9999", "2024-12-31 23:59:59.9999"},
      {"en_US", "1:45:10.0001 PM", "4/3/2024 1:45:10.5 PM", "13:45:10.0001", "2024-04-03 13:45:10.5000"},
      {"ja_JP", "13:45:10.12349", "2024-04-03T13:45:10.1234", "13:45:10.1234", "2024-04-03 13:45:10.1234"},
  };
  for (const FractionCase& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.time + " / " + c.timestamp);
    FormatSettingsScope scope(GetLocaleFormatSettings(c.locale));
    q.Params().ByName("TM").SetAsString(c.time);
    q.Params().ByName("TS").SetAsString(c.timestamp);
    EXPECT_EQ(q.Params().ByName("TM").AsString(), c.time);
    EXPECT_EQ(q.Params().ByName("TS").AsString(), c.timestamp);
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), c.storedTime);
    EXPECT_EQ(q.Fields(1).AsString(), c.storedStamp);
  }
}
