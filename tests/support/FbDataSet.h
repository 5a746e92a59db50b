#pragma once
// A statement dataset open on a database of the tests (a fixture of FbFixture.h), with its own
// attachment and transaction, closed and committed when it goes.

#include <string>

#include "platform/ib/IBCustomDataSet.h"
#include "platform/ib/IBDatabase.h"
#include "support/FbFixture.h"

struct FbOpenDataSet {
  TIBDatabase db;
  TIBTransaction tr;
  TIBDataSet ds{nullptr};
  // `password` as FbAttach takes it: empty for the embedded engine, FbSysdbaPassword() for the server.
  FbOpenDataSet(const std::string& database, const std::string& password, const std::string& sql) {
    FbAttach(db, database, password);
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
    ds.SetSelectSQL(sql);
    ds.Open();
  }
  ~FbOpenDataSet() {
    ds.Close();
    if (tr.InTransaction()) tr.Commit();
    db.Close();
  }
  FbOpenDataSet(const FbOpenDataSet&) = delete;
  FbOpenDataSet& operator=(const FbOpenDataSet&) = delete;
};
