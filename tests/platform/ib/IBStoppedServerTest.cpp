// A server that stops answering, through the access components: the connect gives up after its
// time-out, every call that waits for the server goes through the attachment's runner, and a
// call waiting for a stopped server returns at once when its connection is cut.
#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBSQL.h"
#include "platform/ib/IBServerProbe.h"
#include "platform/ib/IBServices.h"
#include "support/Elapsed.h"
#include "support/FbFixture.h"
#include "support/SilentHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using Clock = TestClock;

// Runs `sql` on the attachment in the transaction; answers the first column of its first row.
int Exec(TIBDatabase& db, TIBTransaction& tr, const std::string& sql) {
  TIBSQL q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQL(sql);
  q.ExecQuery();
  return q.SQLType() == SQLSelect ? q.Fields(0).AsInteger() : 0;
}

struct DbStoppedServer : ::testing::Test {
  TFbPrivateServer server;
  std::string database;
  void SetUp() override {
    VT_REQUIRE_PRIVATE_SERVER(server);
    database = server.FixtureDatabase("query");
  }
  void Attach(TIBDatabase& db) {
    db.SetDatabaseName(database);
    db.Params().SetValues("user_name", "SYSDBA");
    db.Params().SetValues("password", server.Password());
    db.Open();
  }
  // Attaches `db` with the runner below and starts `tr` on it.
  void Begin(TIBDatabase& db, TIBTransaction& tr) {
    db.CallRunner = Runner();
    Attach(db);
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
  }
  // A runner that makes each call on a thread of its own, as a window's would, noting what it
  // waits for; `during` runs on the calling thread meanwhile, once per call.
  std::vector<std::string> waits;
  std::function<void()> during;
  TIBCallRunner Runner() {
    return [this](const char* what, bool opens, const std::function<void()>& call) {
      waits.push_back(std::string(what) + (opens ? " (opens)" : ""));
      std::exception_ptr error;
      std::thread t([&] {
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      });
      if (during) std::exchange(during, nullptr)();
      t.join();
      if (error) std::rethrow_exception(error);
    };
  }
};

}  // namespace

TEST_F(DbStoppedServer, EveryWaitingCallGoesThroughTheRunnerWithWhatItWaitsFor) {
  TIBDatabase db;
  TIBTransaction tr;
  Begin(db, tr);
  tr.Commit();
  tr.StartTransaction();
  tr.Rollback();
  tr.StartTransaction();
  db.Close();  // the open transaction is committed on the way
  // Over a NONE connection the connect also reads the database's default set in a transaction
  // of its own.
  EXPECT_EQ(waits, (std::vector<std::string>{"Connecting (opens)", "Connecting", "Starting a transaction",
                                             "Committing", "Starting a transaction", "Committing",
                                             "Starting a transaction", "Rolling back", "Starting a transaction",
                                             "Committing", "Disconnecting"}));
}

// The server stops answering: a connect gives up after its time-out instead of the client's
// default of minutes, for the attachment and the services manager alike.
TEST_F(DbStoppedServer, AConnectToAStoppedServerGivesUpAfterItsTimeOut) {
  server.Stop();
  TIBDatabase db;
  db.ConnectTimeout = 1;
  auto started = Clock::now();
  EXPECT_THROW(Attach(db), EIBError);
  EXPECT_LT(MsSince(started), 5000);
  EXPECT_GE(MsSince(started), 900) << "it waited for its time-out";
  EXPECT_FALSE(db.Connected());

  TIBServerProperties services;
  services.Protocol = TCP;
  services.ServerName = "127.0.0.1:" + std::to_string(server.Port());
  services.Params().SetValues("user_name", "SYSDBA");
  services.Params().SetValues("password", server.Password());
  services.ConnectTimeout = 1;
  started = Clock::now();
  EXPECT_THROW(services.Attach(), EIBError);
  EXPECT_LT(MsSince(started), 5000);
  server.Resume();
  Attach(db);
  EXPECT_TRUE(db.Connected());
  services.Attach();
  services.FetchVersionInfo();
  EXPECT_NE(services.VersionInfo().ServerVersion.find("Firebird"), std::string::npos);
}

// The probe of a server while a call of its attachment waits: the server answers it (a refused
// login too), a stopped one does not within the time-out (its connection is cut then, and the
// probe's thread ends at once), and a server that no longer listens does not either.
TEST_F(DbStoppedServer, AProbeTellsAServerThatAnswersFromOneThatDoesNot) {
  TIBDatabase db;
  TIBTransaction tr;
  Begin(db, tr);
  struct Case {
    const char* name;
    std::string password;
    std::function<void()> before, after;
    TIBServerProbe::TAnswer answer;
  } cases[] = {
      {"answers", server.Password(), [] {}, [] {}, TIBServerProbe::paAnswered},
      {"refuses the login", "wrong", [] {}, [] {}, TIBServerProbe::paAnswered},
      {"stopped", server.Password(), [this] { server.Stop(); }, [this] { server.Resume(); }, TIBServerProbe::paSilent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIBServerProperties services;
    services.Protocol = TCP;
    services.ServerName = "127.0.0.1/" + std::to_string(server.Port());
    services.Params().SetValues("user_name", "SYSDBA");
    services.Params().SetValues("password", c.password);
    c.before();
    const auto started = Clock::now();
    TIBServerProbe::TAnswer answer = TIBServerProbe::paWaiting;
    {
      TIBServerProbe probe(services, 1500);
      while ((answer = probe.Answer()) == TIBServerProbe::paWaiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const long tookMs = MsSince(started);
    c.after();
    EXPECT_EQ(answer, c.answer);
    EXPECT_LT(tookMs, 4000) << "the probe and its thread ended";
    if (c.answer == TIBServerProbe::paSilent) {
      EXPECT_GE(tookMs, 1400) << "it waited for its time-out";
    }
    // The attachment whose call waited goes on: the probe cut only its own connection.
    EXPECT_EQ(Exec(db, tr, "SELECT COUNT(*) FROM RDB$DATABASE"), 1);
  }
  // A server that is gone: refused at once.
  server.Kill();
  TIBServerProperties services;
  services.Protocol = TCP;
  services.ServerName = "127.0.0.1/" + std::to_string(server.Port());
  TIBServerProbe probe(services, 1500);
  TIBServerProbe::TAnswer answer;
  while ((answer = probe.Answer()) == TIBServerProbe::paWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(answer, TIBServerProbe::paSilent);
}

// A call that waits for a stopped server returns, with the broken connection's error, as soon as
// the attachment is cut; the attachment then closes at once, and after the server answers
// again a new one works. (A commit already sent may still be carried out when the server
// answers again: whether it was is not known to the client.)
TEST_F(DbStoppedServer, CuttingTheConnectionEndsACallWaitingForAStoppedServer) {
  struct Case {
    const char* name;
    std::function<void(TIBDatabase&, TIBTransaction&)> call;
  } cases[] = {
      {"commit", [](TIBDatabase&, TIBTransaction& tr) { tr.Commit(); }},
      {"statement", [](TIBDatabase& db, TIBTransaction& tr) { Exec(db, tr, "SELECT COUNT(*) FROM A"); }},
      {"disconnect", [](TIBDatabase& db, TIBTransaction&) { db.Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIBDatabase db;
    TIBTransaction tr;
    Begin(db, tr);
    Exec(db, tr, "INSERT INTO UPD VALUES (77, 1)");
    server.Stop();
    // The call runs on the statement's own thread here; the cut comes from this one.
    auto started = Clock::now();
    auto cut = std::async(std::launch::async, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      db.Sever();
    });
    long gds = 0;
    try {
      c.call(db, tr);
      ADD_FAILURE() << "no error";
    } catch (const EIBError& e) {
      gds = e.IBErrorCode();
    }
    cut.get();
    EXPECT_LT(MsSince(started), 2000);
    EXPECT_TRUE(gds == isc_net_read_err || gds == isc_net_write_err || gds == isc_network_error) << gds;
    started = Clock::now();
    db.ForceClose();
    EXPECT_LT(MsSince(started), 1000);
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(tr.InTransaction());
    server.Resume();
  }
  // The connect itself, cut while it waits.
  server.Stop();
  TIBDatabase db;
  db.CallRunner = Runner();
  during = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    db.Sever();
  };
  auto started = Clock::now();
  EXPECT_THROW(Attach(db), EIBError);
  EXPECT_LT(MsSince(started), 2000);
  EXPECT_FALSE(db.Connected());
  server.Resume();
  Attach(db);
  TIBTransaction tr;
  tr.SetDefaultDatabase(&db);
  tr.StartTransaction();
  EXPECT_EQ(Exec(db, tr, "SELECT COUNT(*) FROM B"), 200);
}

// A host that never answers the handshake: the connect still in it is cut as well, and ends at
// once instead of after its time-out.
TEST(DbSilentHost, CuttingEndsAConnectStillInTheHandshake) {
  TSilentHost host;
  ASSERT_TRUE(host.Available()) << host.Error();
  TIBDatabase db;
  db.ConnectTimeout = 20;
  db.SetDatabaseName(host.DatabaseName());
  db.Params().SetValues("user_name", "SYSDBA");
  db.Params().SetValues("password", "x");
  auto cut = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    db.Sever();
  });
  const auto started = Clock::now();
  std::string message;
  try {
    db.Open();
  } catch (const EIBError& e) {
    message = e.Message();
  }
  cut.get();
  EXPECT_LT(MsSince(started), 3000) << message;
  EXPECT_NE(message, "");
  EXPECT_FALSE(db.Connected());
}
