// The same statements over NONE and over the database's own set, on databases of several sets
// made by the test, through the embedded engine and the loopback server: a string typed with a
// character set is written in that set, _NONE and _OCTETS as a string without one; a message
// that quotes a value the statement sent reads it as it was typed.
#include "platform/ib/IBCharSet.h"
#include "tests/platform/ib/IBTextSupport.h"

#include <map>

namespace {

class IBIntroduced : public IBTextFixture {
public:
  const char* Script() const override { return "legacy"; }
  int DbSet() const { return IBCharSetByName(GetParam().DbSet); }
  static std::string Hex(int set, const std::string& text) {
    return IBDecodeText(IBCharSetOctets, IBEncodeText(set, text));
  }
  // Whether the connection can take the text back from the server.
  bool ConnectionHolds(const std::string& text) const {
    try {
      IBEncodeText(db.CharSet(), text);
      return true;
    } catch (const EIBClientError&) {
      return false;
    }
  }
};

TEST_P(IBIntroduced, AStringGoesInItsIntroducersSet) {
  struct Case {
    const char* literal;
    const char* set;  // null: the bytes a string without a set takes, the database's set
    const char* text;
  } cases[] = {
      {"_KOI8R 'ж'", "KOI8R", "ж"},
      {"_WIN1251 'Привет Ёё №'", "WIN1251", "Привет Ёё №"},
      {"_UTF8 'Привет'", "UTF8", "Привет"},
      {"_UTF8 '中'", "UTF8", "中"},
      {"_GB_2312 '说'", "GB_2312", "说"},
      {"_UTF8 /* c */ 'ж'", "UTF8", "ж"},
      {"_KOI8R -- c\n'ж''ё'", "KOI8R", "ж'ё"},
      {"_NONE 'ж'", nullptr, "ж"},
      {"_OCTETS 'ж'", nullptr, "ж"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    const int set = c.set ? IBCharSetByName(c.set) : DbSet();
    const std::string literal = c.literal;
    EXPECT_EQ(Select("SELECT CAST(" + literal + " AS VARCHAR(30) CHARACTER SET OCTETS) FROM RDB$DATABASE"),
              Texts{Hex(set, c.text)});
    if (!ConnectionHolds(c.text)) continue;
    const std::string shown = literal.starts_with("_OCTETS") ? Hex(set, c.text) : c.text;
    EXPECT_EQ(Select("SELECT " + literal + " FROM RDB$DATABASE"), Texts{shown});
  }
  // Stored in columns of other sets as the characters typed.
  Run("INSERT INTO T (ID, V, K, BU) VALUES (1, _UTF8 'ж', _WIN1251 'ж', _KOI8R 'ж')");
  EXPECT_EQ(Row("V, K, BU", 1), (Texts{"ж", "ж", "ж"}));
  EXPECT_EQ(Bytes("K", 1), "D6");
}

TEST_P(IBIntroduced, AMessageQuotesAValueAsItWasTyped) {
  // Two characters whose bytes in the database's set happen to be valid UTF-8.
  const std::map<std::string, std::string> texts = {
      {"WIN1251", "ВЁ"}, {"KOI8R", "бё"}, {"GB_2312", "说"}, {"UTF8", "ВЁ"}};
  const std::string text = texts.at(GetParam().DbSet);
  const std::string conversion = "conversion error from string \"" + text + "\"";
  for (const std::string& message :
       {ErrorOf("SELECT CAST('" + text + "' AS INTEGER) FROM RDB$DATABASE"),
        ErrorOf("SELECT CAST(CAST(:P AS VARCHAR(10)) AS INTEGER) FROM RDB$DATABASE", {{"P", text}})})
    EXPECT_NE(message.find(conversion), std::string::npos) << message;

  tr.Commit();
  tr.StartTransaction();
  Run("CREATE TABLE KEYS (S VARCHAR(10) NOT NULL PRIMARY KEY)");
  tr.Commit();
  tr.StartTransaction();
  Run("INSERT INTO KEYS VALUES ('" + text + "')");
  const std::string message = ErrorOf("INSERT INTO KEYS VALUES ('" + text + "')");
  EXPECT_NE(message.find("Problematic key value is (\"S\" = '" + text + "')"), std::string::npos) << message;
  tr.Rollback();
  tr.StartTransaction();
  Run("DROP TABLE KEYS");
  tr.Commit();
  tr.StartTransaction();
}

INSTANTIATE_TEST_SUITE_P(Engines, IBIntroduced,
                         ::testing::Values(TextCase{"WIN1251", "", false}, TextCase{"WIN1251", "WIN1251", false},
                                           TextCase{"KOI8R", "", false}, TextCase{"KOI8R", "KOI8R", false},
                                           TextCase{"GB_2312", "", false}, TextCase{"GB_2312", "GB_2312", false},
                                           TextCase{"UTF8", "", false}, TextCase{"UTF8", "UTF8", false},
                                           TextCase{"WIN1251", "", true}, TextCase{"WIN1251", "WIN1251", true},
                                           TextCase{"GB_2312", "", true}, TextCase{"KOI8R", "KOI8R", true}),
                         CaseName);

}  // namespace
