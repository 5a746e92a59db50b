// Text written as typed and read as the server reads it, on databases of legacy character sets
// made by the test, through the embedded engine and the loopback server: over a NONE connection
// the strings of the SQL text and the parameters of no set go out in the database's own set and
// values of no set read in it, while names go as UTF-8; the server's messages read in the
// connection's set; blob parameters of any length are written as blobs and a text too long for
// its column is refused by the server, never cut; OCTETS parameters take the hexadecimal digits
// their values show; a binary blob's text is its hexadecimal digits.
#include "platform/ib/IBCharSet.h"
#include "tests/platform/ib/IBTextSupport.h"

#include <cstdio>
#include <fstream>

namespace {

// Databases made from the fixture of legacy texts.
class IBLegacy : public IBTextFixture {
public:
  const char* Script() const override { return "legacy"; }
};

std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Over NONE: the SQL text and a parameter of no set go out as the database's set holds them, so
// that a row typed here and a row written by another client compare equal.
class IBLegacyNone : public IBLegacy {};

TEST_P(IBLegacyNone, TextOfNoSetGoesOutInTheDatabasesSet) {
  Run("INSERT INTO T (ID, V, N) VALUES (1, 'Grüße €', 'é')");
  Run("INSERT INTO T (ID, V, N) VALUES (2, CAST(x'4772FC' AS VARCHAR(30) CHARACTER SET WIN1252), :N)", {{"N", "é"}});
  EXPECT_EQ(Bytes("V", 1), "4772FCDF652080");
  EXPECT_EQ(Bytes("N", 1), "E9");
  EXPECT_EQ(Bytes("N", 2), "E9");
  EXPECT_EQ(Row("V, CHAR_LENGTH(V), N", 1), (Texts{"Grüße €", "7", "é"}));
  // A condition typed here finds the row another client wrote.
  TIBSQL q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQL("SELECT COUNT(*) FROM T WHERE V = 'Grü' AND N = 'é'");
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  // A character the database's set cannot hold is refused, in the SQL text and in a parameter.
  for (const std::string& message :
       {ErrorOf("INSERT INTO T (ID, V) VALUES (3, 'Ж')"), ErrorOf("INSERT INTO T (ID, N) VALUES (3, :N)", {{"N", "Ж"}})})
    EXPECT_EQ(message, "The character 'Ж' cannot be written in character set WIN1252");
  EXPECT_EQ(Row("ID", 3), Texts{});
}

INSTANTIATE_TEST_SUITE_P(Engines, IBLegacyNone,
                         ::testing::Values(TextCase{"WIN1252", "", false}, TextCase{"WIN1252", "", true}), CaseName);

// A database whose own set is NONE keeps UTF-8 over NONE.
class IBLegacyNoneDefault : public IBLegacy {};

TEST_P(IBLegacyNoneDefault, ADatabaseOfNoSetKeepsUtf8) {
  Run("INSERT INTO T (ID, V, N) VALUES (1, 'é Ж', :N)", {{"N", "日"}});
  EXPECT_EQ(Bytes("V", 1), "C3A920D096");
  EXPECT_EQ(Bytes("N", 1), "E697A5");
  EXPECT_EQ(Row("V, N", 1), (Texts{"é Ж", "日"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, IBLegacyNoneDefault, ::testing::Values(TextCase{"NONE", "", false}), CaseName);

// The server's messages carry names, values and a user exception's text in the connection's set.
class IBLegacyMessages : public IBLegacy {};

TEST_P(IBLegacyMessages, MessagesReadInTheConnectionsSet) {
  std::string unknown = ErrorOf("SELECT * FROM \"Нет\"");
  EXPECT_NE(unknown.find("Table unknown\r\nНет\r\n"), std::string::npos) << unknown;
  std::string own = ErrorOf("EXECUTE BLOCK AS BEGIN EXCEPTION E_NO 'Нельзя: своё'; END");
  EXPECT_NE(own.find("Нельзя: своё"), std::string::npos) << own;
  std::string raised = ErrorOf("EXECUTE BLOCK AS BEGIN EXCEPTION E_NO; END");
  EXPECT_NE(raised.find("Нельзя: ошибка"), std::string::npos) << raised;
}

// Each text of a message reads on its own: a name that begins with the bytes of a string the
// statement sent is still a name, a key value reads in its column's set, and a character the
// server's lexer does not take comes back as it was typed.
TEST_P(IBLegacyMessages, EachTextOfAMessageReadsInItsOwnSet) {
  Run("CREATE TABLE UK (A INTEGER NOT NULL, K VARCHAR(5) CHARACTER SET KOI8R NOT NULL, W VARCHAR(5) NOT NULL, "
      "U VARCHAR(5) CHARACTER SET UTF8 NOT NULL, PRIMARY KEY (A, K, W, U))");
  tr.Commit();
  tr.StartTransaction();
  const std::string row = "INSERT INTO UK VALUES (1, 'ёж', 'Жук', 'ж''ё')";
  Run(row);
  struct Case {
    std::string sql;
    std::string shown;
    bool bytewise;  // the server tells the character's first byte, whole only in a set of one byte each
  } cases[] = {
      {"SELECT 'Р' FROM \"Жук\"", "Table unknown\r\nЖук\r\n", false},
      {"SELECT _WIN1251 'ж', _KOI8R 'Ж' FROM \"日本\"", "Table unknown\r\n日本\r\n", false},
      {row, "Problematic key value is (\"A\" = 1, \"K\" = 'ёж', \"W\" = 'Жук', \"U\" = 'ж'ё')", false},
      {"SELECT 1 AS ж FROM RDB$DATABASE", "Token unknown - line 1, column 13\r\nж", true},
      {"SELECT 1 FROM RDB$DATABASE WHERE 'ж' = :Жук", "Token unknown - line 1, column 41\r\nЖ", true},
  };
  for (const Case& c : cases) {
    try {
      IBEncodeText(db.CharSet(), c.sql);
    } catch (const EIBClientError&) {
      continue;  // the connection's set cannot carry the statement
    }
    if (c.bytewise && db.CharSet() != IBCharSetNone && IBCharSetBytesPerChar(db.CharSet()) > 1) continue;
    const std::string message = ErrorOf(c.sql);
    EXPECT_NE(message.find(c.shown), std::string::npos) << c.sql << "\n" << message;
  }
  tr.Rollback();
  tr.StartTransaction();
  Run("DROP TABLE UK");
  tr.Commit();
  tr.StartTransaction();
}

// A position the server tells is one in the text typed: not counting the set a string was
// marked with over NONE, the bytes of a name beyond ASCII, or a parameter's name.
TEST_P(IBLegacyMessages, APositionIsTheOneInTheTextTyped) {
  if (db.CharSet() != IBCharSetNone && IBCharSetBytesPerChar(db.CharSet()) > 1) GTEST_SKIP() << "counted in bytes";
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT 'Р' FROM \"Жук\"", "At line 1, column 17"},
      {"SELECT 'ж' || :P, \"Ж\"\n  FROM \"Жук\" WHERE 'Ё' = 'ё'", "At line 2, column 8"},
      {"SELECT 'ж', \"Ж\" || 'ё' FROM \"Жук\"", "At line 1, column 29"},
      {"SELECT 'ж' || :P FROM \"Жук\"", "At line 1, column 23"},
  };
  for (const auto& [sql, position] : cases) {
    if (db.CharSet() != IBCharSetNone && std::string(sql).find(":P") != std::string::npos) continue;  // "?" sent
    const std::string message = ErrorOf(sql);
    EXPECT_NE(message.find(position), std::string::npos) << sql << "\n" << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, IBLegacyMessages,
                         ::testing::Values(TextCase{"WIN1251", "WIN1251", false}, TextCase{"WIN1251", "KOI8R", false},
                                           TextCase{"WIN1251", "", false}, TextCase{"WIN1251", "UTF8", false},
                                           TextCase{"UTF8", "", false}, TextCase{"WIN1251", "WIN1251", true},
                                           TextCase{"WIN1251", "KOI8R", true}, TextCase{"WIN1251", "", true},
                                           TextCase{"UTF8", "", true}),
                         CaseName);

// Over NONE to a database of a legacy set, as over a connection of that set: values of set NONE
// read in the set their text was written in; names in double quotes go as the UTF-8 the server
// keeps names in, and strings in the database's set, so that a table, a constraint and an
// exception's text typed here are what other clients find, and a string for a column of another
// set is stored in that set as a parameter is.
class IBLegacyNoneText : public IBLegacy {
public:
  std::string InSet(const std::string& text) { return IBDecodeText(IBCharSetOctets, IBEncodeText(db.TextCharSet(), text)); }
  static std::string Utf8Hex(const std::string& text) { return IBDecodeText(IBCharSetOctets, text); }
};

TEST_P(IBLegacyNoneText, ValuesOfNoSetReadInTheSetTheyAreWrittenIn) {
  Run("INSERT INTO T (ID, N) VALUES (1, 'Жук')");
  Run("INSERT INTO T (ID, N) VALUES (2, :N)", {{"N", "Жук"}});
  const std::string padded = "Жук" + std::string(10 - InSet("Жук").size() / 2, ' ');  // CHAR(10) holds bytes
  for (int id : {1, 2}) {
    EXPECT_EQ(Bytes("N", id), InSet("Жук")) << id;
    EXPECT_EQ(Row("N, CAST(N AS CHAR(10) CHARACTER SET NONE), CAST(N AS BLOB SUB_TYPE TEXT CHARACTER SET NONE)", id),
              (Texts{"Жук", padded, "Жук"}))
        << id;
  }
  EXPECT_EQ(Select("SELECT 'Привет', CAST('Привет' AS VARCHAR(20) CHARACTER SET NONE) FROM RDB$DATABASE"),
            (Texts{"Привет", "Привет"}));
  // The plain statement reads them alike.
  TIBSQL q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQL("SELECT N FROM T WHERE ID = 1");
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsString(), "Жук");
}

TEST_P(IBLegacyNoneText, QuotedNamesAndStringsWorkAsOtherClientsFindThem) {
  // A table another client made.
  Run("INSERT INTO \"ТОВАРЫ\" (\"ЦЕНА\", \"ИМЯ\") VALUES (1, 'Жук')");
  Run("UPDATE \"ТОВАРЫ\" SET \"ЦЕНА\" = \"ЦЕНА\" + 1 WHERE \"ИМЯ\" = 'Жук'");
  {
    TIBDataSet ds(nullptr);
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
    ds.SetSelectSQL("SELECT \"ЦЕНА\", \"ИМЯ\" AS \"Имя товара\" FROM \"ТОВАРЫ\" WHERE \"ИМЯ\" = 'Жук'");
    ds.Open();
    EXPECT_EQ(ds.Fields()[0]->FieldName(), "ЦЕНА");
    EXPECT_EQ(ds.Fields()[1]->FieldName(), "Имя товара");
    EXPECT_EQ(ds.Fields()[0]->AsString() + " " + ds.Fields()[1]->AsString(), "2 Жук");
    EXPECT_EQ(ds.Plan(), "PLAN (ТОВАРЫ INDEX (ИНДЕКС))");
  }
  std::string raised = ErrorOf("EXECUTE BLOCK AS BEGIN EXCEPTION E_NO 'Динамический текст'; END");
  EXPECT_NE(raised.find("Динамический текст"), std::string::npos) << raised;
  tr.Rollback();

  // A table and a constraint made here are what another client finds: their names are stored
  // as UTF-8, a string in the database's set.
  const std::string check = std::string(GetParam().DbSet) == "SJIS_0208" ? "制約" : "ПРОВЕРКА";
  tr.StartTransaction();
  Run("CREATE TABLE \"ЗАКАЗЫ\" (\"ЧИСЛО\" INTEGER, \"ЧТО\" VARCHAR(20), CONSTRAINT \"" + check +
      "\" CHECK (\"ЧИСЛО\" >= 0))");
  tr.Commit();
  tr.StartTransaction();
  Run("INSERT INTO \"ЗАКАЗЫ\" VALUES (1, 'Муха')");
  tr.Commit();
  tr.StartTransaction();
  if (GetParam().Server) {
    // isql over NONE finds them by the same names.
    const std::string input = FbScratchDir() + "/isql-names.sql";
    std::ofstream(input) << "SELECT \"ЧИСЛО\" FROM \"ЗАКАЗЫ\" WHERE \"ЧИСЛО\" = 1;\n";
    const std::string command = "isql-fb -q -user SYSDBA -password '" + FbSysdbaPassword() + "' '" +
                                FbServerFixtureDatabase(Script(), GetParam().DbSet) + "' -i '" + input + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
      pclose(p);
    }
    EXPECT_NE(out.find("ЧИСЛО"), std::string::npos) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
  }
  std::string refused = ErrorOf("UPDATE \"ЗАКАЗЫ\" SET \"ЧИСЛО\" = -1");
  EXPECT_NE(refused.find("CHECK constraint " + check + " on view or table ЗАКАЗЫ"), std::string::npos) << refused;
  auto octets = [](const char* column) {
    return "CAST(TRIM(" + std::string(column) + ") AS VARCHAR(252) CHARACTER SET OCTETS)";
  };
  EXPECT_EQ(Select("SELECT " + octets("C.RDB$RELATION_NAME") + ", " + octets("C.RDB$CONSTRAINT_NAME") + ", " +
                   octets("F.RDB$FIELD_NAME") +
                   " FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$RELATION_FIELDS F ON F.RDB$RELATION_NAME = "
                   "C.RDB$RELATION_NAME AND F.RDB$FIELD_POSITION = 0 WHERE C.RDB$CONSTRAINT_TYPE = 'CHECK'"),
            (Texts{Utf8Hex("ЗАКАЗЫ"), Utf8Hex(check), Utf8Hex("ЧИСЛО")}));
  EXPECT_EQ(Select("SELECT CAST(\"ЧТО\" AS VARCHAR(20) CHARACTER SET OCTETS) FROM \"ЗАКАЗЫ\""), (Texts{InSet("Муха")}));
  tr.Rollback();
  tr.StartTransaction();
  Run("DROP TABLE \"ЗАКАЗЫ\"");
  tr.Commit();
}

TEST_P(IBLegacyNoneText, AStringForAColumnOfAnotherSetIsStoredInThatSet) {
  Run("INSERT INTO T (ID, K, BU) VALUES (1, 'Жук', 'Жук')");
  Run("INSERT INTO T (ID, K, BU) VALUES (2, :K, :K)", {{"K", "Жук"}});
  for (int id : {1, 2}) {
    EXPECT_EQ(Bytes("K", id), "F6D5CB") << id;
    EXPECT_EQ(Row("K, BU", id), (Texts{"Жук", "Жук"})) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, IBLegacyNoneText,
                         ::testing::Values(TextCase{"WIN1251", "", true}, TextCase{"DOS866", "", true},
                                           TextCase{"KOI8R", "", true}, TextCase{"SJIS_0208", "", true},
                                           TextCase{"WIN1251", "WIN1251", true}, TextCase{"WIN1251", "", false},
                                           TextCase{"WIN1251", "WIN1251", false}, TextCase{"SJIS_0208", "", false}),
                         CaseName);

// Blob parameters of any length are written whole; a text too long for its column is the server's
// to refuse; OCTETS and binary blobs take the hexadecimal digits their values show.
class IBLegacyParams : public IBLegacy {};

TEST_P(IBLegacyParams, BlobsAreWrittenWholeAndLongTextsAreRefusedByTheServer) {
  const std::string text = Repeat("é€", 20000);  // 40,000 characters, 80,000 bytes of UTF-8
  std::string binary, hex;
  for (int i = 0; i < 20000; ++i) binary += static_cast<char>(i * 7);
  hex = IBDecodeText(IBCharSetOctets, binary);
  Run("INSERT INTO T (ID, B, BU, BB) VALUES (23, :Q, :Q, :R)", {{"Q", text}, {"R", hex}});
  EXPECT_EQ(Row("B, BU, BB, CHAR_LENGTH(B), CHAR_LENGTH(BU), OCTET_LENGTH(BB)", 23),
            (Texts{text, text, hex, "40000", "40000", "20000"}));
  Run("UPDATE T SET B = :Q, BU = :Q, BB = :R WHERE ID = 23", {{"Q", text + "é"}, {"R", "C3A9"}});
  EXPECT_EQ(Row("B, BU, BB", 23), (Texts{text + "é", text + "é", "C3A9"}));
  Run("UPDATE T SET B = :Q, BU = :Q WHERE ID = 23", {{"Q", ""}});
  EXPECT_EQ(Row("B, BU", 23), (Texts{"", ""}));

  // Too long for the column: the server's own refusal, also past the 32,767 bytes a text can go
  // in one piece (a CHAR(32767) of no set would otherwise hold the first 32,767 bytes).
  for (const auto& [column, value] : std::vector<std::pair<std::string, std::string>>{
           {"V10", "abcdefghijk"}, {"V10", Repeat("é", 40000)}, {"CN", Repeat("x", 40000)}, {"CN", Repeat("x", 32768)}}) {
    std::string message = ErrorOf("INSERT INTO T (ID, " + column + ") VALUES (24, :P)", {{"P", value}});
    EXPECT_NE(message.find("numeric overflow, or string truncation"), std::string::npos)
        << column << " " << value.size() << ": " << message;
  }
  EXPECT_EQ(Row("ID", 24), Texts{});
  Run("INSERT INTO T (ID, CN) VALUES (24, :P)", {{"P", Repeat("x", 32767)}});
  EXPECT_EQ(Row("OCTET_LENGTH(CN)", 24), (Texts{"32767"}));
}

TEST_P(IBLegacyParams, OctetsTakeTheDigitsTheyShow) {
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"C3A9", "C3A9"},       {"00ff10ab", "00FF10AB"}, {"", ""},
      {"é\x01", "C3A901"},   // not hexadecimal digits: the text's own bytes
      {"ABC", "414243"},     // an odd number of digits is no value shown
      {"C3 A9", "4333204139"},  // nor is one with a blank in it
  };
  for (const Case& c : cases) {
    Run("UPDATE OR INSERT INTO T (ID, O, BB) VALUES (25, :O, :O)", {{"O", c.typed}});
    EXPECT_EQ(Row("O, BB", 25), (Texts{c.stored, c.stored})) << c.typed;
  }
  // What is shown types back to the same bytes.
  Run("UPDATE T SET O = x'00FF80C3' WHERE ID = 25");
  std::string shown = *Row("O", 25)[0];
  Run("UPDATE T SET BB = :O WHERE ID = 25", {{"O", shown}});
  EXPECT_EQ(Row("BB, OCTET_LENGTH(BB)", 25), (Texts{"00FF80C3", "4"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, IBLegacyParams,
                         ::testing::Values(TextCase{"UTF8", "UTF8", false}, TextCase{"WIN1252", "", false},
                                           TextCase{"WIN1252", "WIN1252", false}, TextCase{"WIN1252", "UTF8", true},
                                           TextCase{"UTF8", "", true}),
                         CaseName);

// Typed text is stored as the bytes the server gives its characters, where the client writes it
// (over the database's own set and over NONE; over UTF8 the server writes it), in the SQL text
// and as a parameter; a character the server gives no bytes is refused.
class IBLegacyTyped : public IBLegacy {};

TEST_P(IBLegacyTyped, TypedTextIsStoredAsTheServerWritesIt) {
  struct Case {
    const char* set;
    const char* typed;
    const char* stored;  // hexadecimal; null: refused, naming this character
    const char* refused;
  } cases[] = {
      {"KOI8U", "ўЎ", "AEBE", nullptr},
      {"SJIS_0208", "C:\\dir~", "433A815F6469727E", nullptr},  // the server writes a backslash as 815F
      {"SJIS_0208", "a＼", nullptr, "＼"},
      {"TIS620", "€ก", "80A1", nullptr},
      {"GBK", "\uE4C6中", "A140D6D0", nullptr},
      {"ISO8859_7", "ʽʼ", "A1A2", nullptr},
      {"GB18030", "\uE78D😀", "A6D99439FC36", nullptr},
      {"WIN1258", "Vi\u00EA\u0323t", "5669EAF274", nullptr},
      {"WIN1258", "Vi\u1EC7t", nullptr, "\u1EC7"},  // the server writes no precomposed letter with its mark
  };
  const std::string set = GetParam().DbSet;
  int id = 0;
  for (const Case& c : cases) {
    if (set != c.set) continue;
    for (bool parameter : {false, true}) {
      SCOPED_TRACE(std::string(c.typed) + (parameter ? " as a parameter" : " in the SQL text"));
      ++id;
      std::string sql = "INSERT INTO T (ID, V) VALUES (" + std::to_string(id) + ", " +
                        (parameter ? std::string(":V") : "'" + std::string(c.typed) + "'") + ")";
      std::string message = parameter ? ErrorOf(sql, {{"V", c.typed}}) : ErrorOf(sql);
      if (c.stored) {
        EXPECT_EQ(message, "");
        EXPECT_EQ(Bytes("V", id), c.stored);
      } else {
        EXPECT_EQ(message, std::string("The character '") + c.refused + "' cannot be written in character set " + set);
      }
    }
  }
  EXPECT_GT(id, 0) << "no case for " << set;
}

INSTANTIATE_TEST_SUITE_P(Engines, IBLegacyTyped,
                         ::testing::Values(TextCase{"KOI8U", "KOI8U", false}, TextCase{"KOI8U", "", false},
                                           TextCase{"SJIS_0208", "SJIS_0208", false}, TextCase{"SJIS_0208", "", true},
                                           TextCase{"TIS620", "TIS620", false}, TextCase{"GBK", "", false},
                                           TextCase{"ISO8859_7", "ISO8859_7", false},
                                           TextCase{"GB18030", "GB18030", true}, TextCase{"WIN1258", "", false}),
                         CaseName);

}  // namespace
