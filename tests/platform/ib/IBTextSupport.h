#pragma once
// Texts on a database the test makes in a character set from a fixture script, through the
// embedded engine or the loopback server, over a connection of a set or NONE: the case, and a
// fixture that runs statements and reads a row of table T as the dataset's field texts. Every
// test leaves the shared database as it found it.

#include "platform/ib/IBCustomDataSet.h"
#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBErrors.h"
#include "support/FbFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct TextCase {
  const char* DbSet;
  const char* Connection;  // "" for none: the connect dialog's NONE
  bool Server;
};

inline std::string CaseText(const TextCase& c) {
  return std::string(c.Server ? "Server" : "Embedded") + "_" + c.DbSet + "_" + (*c.Connection ? c.Connection : "NONE");
}
inline std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) { return CaseText(info.param); }
inline void PrintTo(const TextCase& c, std::ostream* os) { *os << CaseText(c); }

using Texts = std::vector<std::optional<std::string>>;
using TextParams = std::vector<std::pair<const char*, std::string>>;

class IBTextFixture : public ::testing::TestWithParam<TextCase> {
public:
  TIBDatabase db;
  TIBTransaction tr;
  // The fixture script the database is made from.
  virtual const char* Script() const { return "charset"; }
  void SetUp() override {
    const TextCase& p = GetParam();
    if (p.Server) {
      VT_REQUIRE_FB_SERVER();
      FbAttach(db, FbServerFixtureDatabase(Script(), p.DbSet), FbSysdbaPassword(), 3, p.Connection);
    } else {
      FbAttach(db, FbFixtureDatabase(Script(), p.DbSet), {}, 3, p.Connection);
    }
    tr.SetDefaultDatabase(&db);
    for (const char* param : {"read_committed", "rec_version", "nowait"}) tr.Params().Add(param);
    tr.StartTransaction();
  }
  void TearDown() override {
    if (tr.InTransaction()) tr.Rollback();
  }
  void Run(const std::string& sql, const TextParams& params = {}) {
    TIBSQL q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQL(sql);
    for (const auto& [name, value] : params) q.ParamByName(name).SetAsString(value);
    q.ExecQuery();
  }
  // The message of the error the statement raises; empty when it runs.
  std::string ErrorOf(const std::string& sql, const TextParams& params = {}) {
    try {
      Run(sql, params);
    } catch (const EIBError& e) {
      return e.Message();
    }
    return {};
  }
  // The row's columns as text, Null as nullopt; no columns when there is no such row.
  Texts Row(const std::string& columns, int id) {
    return Select("SELECT " + columns + " FROM T WHERE ID = " + std::to_string(id));
  }
  // The first row of a query, as Row.
  Texts Select(const std::string& sql) {
    TIBDataSet ds(nullptr);
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
    ds.SetSelectSQL(sql);
    ds.Open();
    Texts row;
    if (ds.Eof()) return row;
    for (int i = 0; i < ds.FieldCount(); ++i) {
      TField* f = ds.Fields()[i];
      row.push_back(f->IsNull() ? std::nullopt : std::optional<std::string>(f->AsString()));
    }
    return row;
  }
  // A column's stored bytes as hexadecimal digits.
  std::optional<std::string> Bytes(const std::string& column, int id) {
    Texts row = Row("CAST(" + column + " AS VARCHAR(32000) CHARACTER SET OCTETS)", id);
    return row.empty() ? std::nullopt : row[0];
  }
};
