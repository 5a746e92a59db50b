// Texts on real databases of each default character set (WIN1252 and UTF8), made by the test,
// through the embedded engine and the loopback server, over connections of every kind (NONE,
// WIN1252, UTF8): every value reads as it was stored, whatever the bytes happen to look like;
// OCTETS read as hexadecimal digits; an array shows that it is there; the SQL text and the
// parameters go out in the connection's character set (over NONE, the database's own).
#include "tests/platform/ib/IBTextSupport.h"

namespace {

class IBText : public IBTextFixture {};

const std::nullopt_t null = std::nullopt;

}  // namespace

TEST_P(IBText, EveryValueReadsAsItWasStored) {
  FbPutArray(db, tr, "T", "A", "ID = 1");
  const std::string v1 = "Grüße €", v2 = "Œœ Š š Ÿ ž ‰ …", v3 = "Ã©Ã©Ã©Ã©Ã©Ã©";
  std::string yy;
  for (int i = 0; i < 40; ++i) yy += "ÿ";
  // C, V, B, K, O, CO, U, A
  const Texts expected[] = {
      {v1 + "     ", v1, v1 + " im Text", v1 + "|" + v1, "00FF10AB", "C3A90000", v1, "(ARRAY)"},
      {"Œœ Šš       ", v2, v2, v2 + "|" + v2, "C3A9", "00000000", "Œœ", null},
      {v3, v3, v3, v3 + "|" + v3, "FFFFFFFFFFFFFFFF", "FFFFFFFF", "ÿÿÿÿÿÿÿÿÿÿ", null},
      {null, null, null, null, null, null, null, null},
      {"            ", "", "", "|", "", "00000000", "", null},
      {null, yy, null, yy + "|" + yy, null, null, null, null},
  };
  TIBDataSet ds(nullptr);
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL("SELECT C, V, B, K, O, CO, U, A FROM T ORDER BY ID");
  ds.Open();
  // Sizes count characters of the text shown (two digits per OCTETS byte).
  const int sizes[] = {12, 40, 0, 81, 16, 8, 10};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ds.Fields()[i]->Size(), sizes[i]) << ds.Fields()[i]->FieldName();
  for (const Texts& row : expected) {
    ASSERT_FALSE(ds.Eof());
    for (size_t i = 0; i < row.size(); ++i) {
      TField* f = ds.Fields()[static_cast<int>(i)];
      EXPECT_EQ(f->IsNull() ? std::nullopt : std::optional<std::string>(f->AsString()), row[i])
          << f->FieldName() << " of row " << ds.RecNo();
    }
    ds.Next();
  }
  EXPECT_TRUE(ds.Eof());
}

TEST_P(IBText, SqlTextAndParametersGoOutInTheConnectionsSet) {
  const std::string text = "Grüße € ‰ Œ";
  // Over NONE the SQL text goes out in the database's own set.
  Run("UPDATE T SET C = '" + text + "', V = '" + text + "', B = '" + text + "' WHERE ID = 4");
  EXPECT_EQ(Row("C, V, B, CHAR_LENGTH(V)", 4), (Texts{text + " ", text, text, "11"}));
  // Parameters go in the set the server describes for each, also over a NONE connection; OCTETS
  // keep their bytes.
  Run("UPDATE T SET C = :C, V = :V, B = :B, O = :O, CO = :O WHERE ID = 4",
      {{"C", "Œœ"}, {"V", text}, {"B", text}, {"O", "é\x01"}});
  EXPECT_EQ(Row("C, V, B, O, CO, CHAR_LENGTH(V), OCTET_LENGTH(O)", 4),
            (Texts{"Œœ          ", text, text, "C3A901", "C3A90100", "11", "3"}));
  // Names come back in the connection's set, in the fields and in the plan.
  TIBDataSet ds(nullptr);
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL("SELECT \"Tö\".V AS \"Größe €\" FROM T \"Tö\"");
  ds.Open();
  EXPECT_EQ(ds.Fields()[0]->FieldName(), "Größe €");
  EXPECT_EQ(ds.Plan(), "PLAN (Tö NATURAL)");
}

namespace {
// Connections whose set lacks some characters.
class IBTextWin1252 : public IBText {};
}  // namespace

TEST_P(IBTextWin1252, ACharacterTheConnectionCannotCarryIsAnError) {
  for (auto run : {+[](IBText& t) { t.Run("UPDATE T SET V = 'ab日' WHERE ID = 4"); },
                   +[](IBText& t) { t.Run("UPDATE T SET V = :V WHERE ID = 4", {{"V", "ab日"}}); }}) {
    try {
      run(*this);
      ADD_FAILURE() << "no error";
    } catch (const EIBClientError& e) {
      EXPECT_EQ(e.Message(), "The character '日' cannot be written in character set WIN1252");
    }
  }
  EXPECT_EQ(Row("V", 4), (Texts{null}));
}

INSTANTIATE_TEST_SUITE_P(Engines, IBText,
                         ::testing::Values(TextCase{"WIN1252", "", false}, TextCase{"WIN1252", "WIN1252", false},
                                           TextCase{"WIN1252", "UTF8", false}, TextCase{"UTF8", "", false},
                                           TextCase{"UTF8", "WIN1252", false}, TextCase{"UTF8", "UTF8", false},
                                           TextCase{"WIN1252", "", true}, TextCase{"WIN1252", "WIN1252", true},
                                           TextCase{"UTF8", "UTF8", true}),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(Engines, IBTextWin1252,
                         ::testing::Values(TextCase{"WIN1252", "WIN1252", false}, TextCase{"UTF8", "WIN1252", false},
                                           TextCase{"UTF8", "WIN1252", true}, TextCase{"WIN1252", "", false},
                                           TextCase{"WIN1252", "", true}),
                         CaseName);
