// The engine against a server that stops answering, refuses a commit, fails a consistency check,
// shuts its database down or dies: every call that waits for it keeps the window's pump going and
// can be given up, nothing is lost without a word, and the session goes on afterwards.
#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "platform/ib/IBErrors.h"
#include "support/ExceptionText.h"
#include "support/Elapsed.h"
#include "support/FbFixture.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = TestClock;

bool StartsWith(const String& text, const char* start) { return text.rfind(start, 0) == 0; }

// A private server whose database the engine uses through the server module, as the window
// does; the test's thread is the window's, and the engine's pump notes what each wait waits for.
struct DbServerWait : ::testing::Test {
  TFbPrivateServer server;
  std::string database;
  TdmServerProperties sp;
  TdmQuery q;
  TQueuedUiDispatcher ui;
  std::vector<String> errors;   // OnError
  std::vector<String> handled;  // what reached the application's handler from the worker's end

  // The wait on the stopped server: what it waits for, when it first pumped (ms after the stop),
  // the longest time between two pumps, and what the pump does once the server has been stopped
  // for a while.
  Clock::time_point actionStart;
  const char* firstWait = nullptr;
  long firstPumpMs = -1;
  long pumpGapMs = 0;
  Clock::time_point lastPump;
  enum { GiveUp, ResumeServer } afterStop = GiveUp;
  Clock::time_point stoppedAt;
  bool done = false;

  void SetUp() override {
    VT_REQUIRE_PRIVATE_SERVER(server);
    database = server.FixtureDatabase("query");
    sp.SetConnectTimeout(10);
    q.SetDatabase(&sp.IBDatabase);
    q.Dispatcher = &ui;
    q.OnError = [this](TdmQuery*, const String& m) { errors.push_back(m); };
    q.OnWaiting = [this](TdmQuery* m) { Pumped(m); };
    Connect();
  }
  void Connect() {
    sp.SetDatabaseName(database);
    sp.SetUserName("SYSDBA");
    sp.SetPassword(server.Password());
    sp.SetConnected(true);
    q.SetConnected(true);
  }
  // As the window's error handler and ConnectionChanged do after a lost attachment.
  void DropAndReconnect() {
    sp.ForceDisconnect();
    q.SetConnected(false);
    Connect();
  }
  void Stop() {
    server.Stop();
    stoppedAt = Clock::now();
    done = false;
  }
  void Pumped(TdmQuery* m) {
    if (!server.Stopped()) return;
    const auto now = Clock::now();
    if (!firstWait) {
      firstWait = m->WaitingFor();
      firstPumpMs = MsSince(stoppedAt);
    } else {
      pumpGapMs = std::max(pumpGapMs, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          now - lastPump).count()));
    }
    lastPump = now;
    if (done || MsSince(stoppedAt) < 300) return;
    done = true;
    if (afterStop == GiveUp)
      m->AbandonServer();
    else
      server.Resume();
  }
  void Begin() {
    actionStart = lastPump = Clock::now();
    firstWait = nullptr;
    firstPumpMs = -1;
    pumpGapMs = 0;
  }
  void Run(const String& sql) {
    q.SetSQL(sql);
    q.ExecuteSQL();
  }
  String Count(const String& sql) {
    Run(sql);
    return q.IBDataSet.Fields()[0]->AsString();
  }
  // The window's loop until the worker's end has been handled: what reaches the application's
  // handler, and whether it says the attachment is lost.
  std::vector<bool> handledLost;
  void WaitDone() {
    for (int i = 0; i < 1000 && q.Running(); ++i) {
      try {
        ui.WaitAndProcess(10);
      } catch (const Exception& e) {
        handled.push_back(e.Message());
        handledLost.push_back(AttachmentLost(e));
      }
    }
    ASSERT_FALSE(q.Running());
  }
};

// Stops the server once, when `hook` is reached.
template <class F>
F StopOnce(DbServerWait& t) {
  return [&t, armed = true](TdmQuery*) mutable {
    if (std::exchange(armed, false)) t.Stop();
  };
}

}  // namespace

// Each call that can wait for the server, with the server stopped just before it: the pump
// runs within a second and keeps running, the wait says what it waits for, and it ends soon
// after it is given up (a statement that changed data says its changes were not committed), or
// with success when the server answers again. The session works afterwards.
TEST_F(DbServerWait, EveryCallThatWaitsForAStoppedServerKeepsThePumpGoingAndCanBeGivenUp) {
  std::function<void()> tick;
  SetIBTimerStarter([&tick](unsigned, std::function<void()> f) {
    tick = std::move(f);
    return std::function<void()>([&tick] { tick = nullptr; });
  });
  enum TOutcome { Quiet, NotCommitted, CommitUnknown, Succeeds };
  struct Case {
    const char* name;
    // Before the action: runs statements, and either stops the server or arms a hook that does.
    std::function<void()> setup;
    std::function<void()> action;
    const char* waitsFor;
    TOutcome outcome;
  };
  auto stopNow = [this] { Stop(); };
  auto select = [this] { Run("SELECT ID FROM A"); };
  // The engine's runner, with a stop after the next transaction has started.
  bool stopAfterStarting = false;
  TIBCallRunner engineRunner = sp.IBDatabase.CallRunner;
  sp.IBDatabase.CallRunner = [&](const char* what, bool opens, const std::function<void()>& call) {
    engineRunner(what, opens, call);
    if (String(what) == IBWaitStarting && std::exchange(stopAfterStarting, false)) Stop();
  };
  auto stopAfterStart = [&] { stopAfterStarting = true; };
  const std::vector<Case> cases = {
      {"connect", [&] { sp.SetConnected(false), q.SetConnected(false), Stop(); }, [&] { Connect(); },
       IBWaitConnecting, Quiet},
      {"connect, server resumed", [&] { sp.SetConnected(false), q.SetConnected(false), Stop(); },
       [&] { Connect(); }, IBWaitConnecting, Succeeds},
      {"server version", stopNow, [&] { sp.FetchServerVersion(); }, ServerVersionWaitText, Quiet},
      {"commit of an open result", [&] { select(), Stop(); }, [&] { q.CommitIfActive(); }, IBWaitCommitting, Quiet},
      {"commit of an open result, server resumed", [&] { select(), Stop(); }, [&] { q.CommitIfActive(); },
       IBWaitCommitting, Succeeds},
      {"start of a transaction", stopNow, [&] { Run("SELECT COUNT(*) FROM B"); }, IBWaitStarting, Quiet},
      {"prepare", stopAfterStart, [&] { Run("SELECT COUNT(*) FROM B"); }, QueryWaitPreparing, Quiet},
      {"prepare only", stopAfterStart, [&] { q.SetSQL("SELECT COUNT(*) FROM B"), q.PrepareOnly(); },
       QueryWaitPreparing, Quiet},
      {"update", [&] { q.OnPrepared = StopOnce<TdmQuery::TQueryEvent>(*this); },
       [&] { Run("UPDATE UPD SET X = 5"); }, QueryWaitRunning, NotCommitted},
      {"update, server resumed", [&] { q.OnPrepared = StopOnce<TdmQuery::TQueryEvent>(*this); },
       [&] { Run("UPDATE UPD SET X = X"); }, QueryWaitRunning, Succeeds},
      {"fetch", [&] { q.OnFetchStart = StopOnce<TdmQuery::TQueryEvent>(*this); },
       [&] { Run("SELECT A.ID FROM A, B"); }, QueryWaitFetching, Quiet},
      {"read counters", [&] {
         q.OnRunStateChange = [this, armed = true](TdmQuery* m) mutable {
           if (m->RunState() == rsEnding && std::exchange(armed, false)) Stop();
         };
       },
       [&] { Run("SELECT COUNT(*) FROM B"); }, QueryWaitCounters, Quiet},
      {"commit of an update", [&] { q.OnQueryComplete = StopOnce<TdmQuery::TQueryEvent>(*this); },
       [&] { Run("UPDATE UPD SET X = 7 WHERE ID = 1"); }, IBWaitCommitting, CommitUnknown},
      {"index statistics", stopNow, [&] { q.EnsureIndexStatistics("IDX_A_NAME"); }, QueryWaitStatistics, Quiet},
      {"idle commit", [&] { select(), tick(), Stop(); }, [&] { tick(); }, IBWaitCommitting, Quiet},
      {"disconnect", stopNow, [&] { sp.SetConnected(false); }, IBWaitDisconnecting, Quiet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    afterStop = c.outcome == Succeeds ? ResumeServer : GiveUp;
    c.setup();
    Begin();
    std::exception_ptr error;
    try {
      c.action();
    } catch (...) {
      error = std::current_exception();
    }
    const long took = MsSince(actionStart);
    q.OnPrepared = q.OnFetchStart = q.OnQueryComplete = q.OnRunStateChange = nullptr;
    server.Resume();
    EXPECT_TRUE(done) << "the action ended before it was given up or answered";
    EXPECT_FALSE(q.Running());
    ASSERT_TRUE(firstWait);
    EXPECT_STREQ(firstWait, c.waitsFor);
    EXPECT_LT(firstPumpMs, 1000) << "the pump ran soon";
    EXPECT_LT(pumpGapMs, 200) << "the pump kept running";
    EXPECT_LT(took, 3000) << "the call ended soon after it was given up or answered";
    switch (c.outcome) {
      case Succeeds: EXPECT_FALSE(error) << ExceptionText(error); break;
      case Quiet:
      case NotCommitted:
      case CommitUnknown:
        try {
          ASSERT_TRUE(error);
          std::rethrow_exception(error);
        } catch (const EConnectionLost& e) {
          EXPECT_EQ(e.Quiet(), c.outcome == Quiet) << e.Message();
          if (c.outcome != Quiet) {
            EXPECT_TRUE(StartsWith(e.Message(), c.outcome == NotCommitted ? NotCommittedLostText : CommitUnknownText))
                << e.Message();
          }
        } catch (...) {
          ADD_FAILURE() << "not a lost connection: " << ExceptionText(std::current_exception());
        }
        break;
    }
    // The window drops a lost attachment and connects again; the session goes on.
    if (c.outcome != Succeeds || !sp.Connected()) DropAndReconnect();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM B"), "200");
    q.CommitIfActive();
  }
  // Nothing of a statement given up before its commit was committed.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UPD WHERE X = 5"), "0");
  q.CommitIfActive();
  SetIBTimerStarter(nullptr);
}

// The worker's open waits for a stopped server without holding the window; given up, its end
// says once, through the application's handler, that the update was not committed.
TEST_F(DbServerWait, AWorkerRunOnAStoppedServerIsGivenUpWithOneMessage) {
  q.CancelEnabled = true;
  for (const char* sql : {"UPDATE UPD SET X = 5", "SELECT COUNT(*) FROM A A1, A A2"}) {
    SCOPED_TRACE(sql);
    handled.clear();
    errors.clear();
    q.OnPrepared = StopOnce<TdmQuery::TQueryEvent>(*this);
    Run(sql);
    q.OnPrepared = nullptr;
    ASSERT_TRUE(q.Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ui.ProcessPending();
    EXPECT_TRUE(q.Running()) << "the run waits for the server";
    EXPECT_STREQ(q.WaitingFor(), QueryWaitRunning);
    EXPECT_GE(q.ServerWaitMs(), 250u);
    const auto givenUp = Clock::now();
    q.AbandonServer();
    WaitDone();
    EXPECT_LT(MsSince(givenUp), 2000);
    server.Resume();
    EXPECT_TRUE(errors.empty()) << errors[0];
    if (String(sql).rfind("UPDATE", 0) == 0) {
      ASSERT_EQ(handled.size(), 1u);
      EXPECT_TRUE(StartsWith(handled[0], NotCommittedLostText)) << handled[0];
    } else {
      EXPECT_EQ(handled, (std::vector<String>{ConnectionAbandonedText})) << "the quiet end of a connection given up";
    }
    DropAndReconnect();
  }
  Run("SELECT COUNT(*) FROM UPD WHERE X = 5");
  WaitDone();
  EXPECT_EQ(q.IBDataSet.Fields()[0]->AsString(), "0");
}

namespace {
// The engine on a database whose server refuses some commits, directly on the embedded engine or
// on the worker through the loopback server; every error a user would see is collected.
struct DbRefusedCommit : ::testing::TestWithParam<bool> {
  TIBDatabase db;
  TdmQuery q;
  TQueuedUiDispatcher ui;
  std::vector<String> told;  // OnError, errors raised by a run or its end, in order
  bool onServer = false;
  void SetUp() override {
    onServer = GetParam();
    if (onServer) {
      VT_REQUIRE_FB_SERVER();
      FbAttach(db, FbServerFixtureDatabase("commit_trigger"), FbSysdbaPassword());
    } else {
      FbAttach(db, FbFixtureDatabase("commit_trigger"));
    }
    q.SetDatabase(&db);
    q.SetConnected(true);
    q.CancelEnabled = onServer;
    q.Dispatcher = &ui;
    q.OnError = [this](TdmQuery*, const String& m) { told.push_back(m); };
  }
  template <class F>
  void Told(F f) {
    try {
      f();
    } catch (...) {
      told.push_back(ExceptionText(std::current_exception()));
    }
  }
  // Runs to the end of the run (the worker's end included).
  void Run(const String& sql) {
    q.SetSQL(sql);
    Told([&] { q.ExecuteSQL(); });
    for (int i = 0; i < 1000 && q.Running(); ++i) {
      Told([&] { ui.WaitAndProcess(10); });
    }
    ASSERT_FALSE(q.Running());
  }
  String Count(const String& sql) {
    Run(sql);
    return q.IBDataSet.Fields()[0]->AsString();
  }
};

std::string RoadName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Worker" : "Direct"; }
}  // namespace

// A commit the server refuses (a trigger on transaction commit raises): the user is told that
// the changes were not committed, with the server's text; the transaction is rolled back, so
// the next statement runs, and the next commit goes through.
TEST_P(DbRefusedCommit, ARefusedCommitIsRolledBackAndToldAndTheSessionGoesOn) {
  Run("INSERT INTO T VALUES (13)");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(StartsWith(told[0], NotCommittedRefusedText)) << told[0];
  EXPECT_NE(told[0].find("commits of row 13 are refused"), String::npos) << told[0];
  EXPECT_FALSE(q.IBTransaction.InTransaction());
  told.clear();
  Run("INSERT INTO T VALUES (1)");
  EXPECT_TRUE(told.empty()) << told[0];
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T"), "1") << "13 rolled back, 1 committed";

  // A SELECT whose procedure adds the row: its transaction's commit, before the next statement,
  // is refused and told, and that statement runs all the same.
  Run("SELECT ID FROM ADD13");
  EXPECT_TRUE(q.IBTransaction.InTransaction());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T"), "1");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(StartsWith(told[0], NotCommittedRefusedText)) << told[0];
  told.clear();

  // The idle commit: refused once, told once, the result closes; no transaction is left to
  // refuse again.
  std::function<void()> tick;
  SetIBTimerStarter([&tick](unsigned, std::function<void()> f) {
    tick = std::move(f);
    return std::function<void()>([&tick] { tick = nullptr; });
  });
  Run("SELECT ID FROM ADD13");
  ASSERT_TRUE(tick);
  tick();
  Told([&] { tick(); });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(StartsWith(told[0], NotCommittedRefusedText)) << told[0];
  EXPECT_FALSE(q.IBTransaction.InTransaction());
  EXPECT_FALSE(q.IBDataSet.Active());
  EXPECT_FALSE(tick) << "the timer stops with the transaction";
  SetIBTimerStarter(nullptr);
  told.clear();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T"), "1");
  EXPECT_TRUE(told.empty()) << told[0];
  q.CommitIfActive();
}

INSTANTIATE_TEST_SUITE_P(Roads, DbRefusedCommit, ::testing::Bool(), RoadName);

// The attachment cannot go on after the server fails a consistency check (a spoilt page), after
// its database is shut down during a fetch, or after the server dies: the run ends at once with
// one error, which says the attachment is lost (and that an update was not committed), and asks
// the server nothing more; a new attachment works where the server still runs.
TEST_F(DbServerWait, ALostAttachmentEndsTheRunWithOneError) {
  sp.SetConnected(false);
  q.SetConnected(false);
  const std::string spoilt = server.FixtureDatabase("commit_trigger");
  ASSERT_TRUE(FbSpoilFirstRecord(spoilt.substr(spoilt.find(':') + 1)));
  database = spoilt;
  Connect();
  // Directly: the update's error says it was not committed, and what the server said.
  try {
    Run("UPDATE SPOILT SET ID = 2");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(AttachmentLost(e)) << e.Message();
    EXPECT_TRUE(StartsWith(e.Message(), NotCommittedLostText)) << e.Message();
    EXPECT_NE(e.Message().find("consistency check"), String::npos) << e.Message();
  }
  EXPECT_FALSE(q.Running());
  DropAndReconnect();

  // On the worker: one message, through the application's handler, none through OnError.
  q.CancelEnabled = true;
  auto runOnWorker = [&](const String& sql) {
    handled.clear();
    handledLost.clear();
    errors.clear();
    Run(sql);
    WaitDone();
    EXPECT_TRUE(errors.empty()) << errors[0];
  };
  auto oneLost = [&](const char* text) {
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handledLost, (std::vector<bool>{true})) << handled[0];
    EXPECT_NE(handled[0].find(text), String::npos) << handled[0];
  };
  runOnWorker("SELECT S FROM SPOILT");
  oneLost("consistency check");
  DropAndReconnect();

  // The database shut down while the rows come.
  sp.SetConnected(false);
  q.SetConnected(false);
  database = server.FixtureDatabase("query");
  Connect();
  const std::string gfix = "gfix -user SYSDBA -password '" + server.Password() + "' ";
  q.OnFetchStart = [&](TdmQuery*) { ShellOutput(gfix + "-shut full -force 0 '" + database + "' 2>&1"); };
  runOnWorker("SELECT A.ID FROM A, B");
  q.OnFetchStart = nullptr;
  oneLost("shutdown");
  ShellOutput(gfix + "-online '" + database + "' 2>&1");
  DropAndReconnect();
  runOnWorker("SELECT COUNT(*) FROM B");
  EXPECT_TRUE(handled.empty()) << handled[0];
  EXPECT_EQ(q.IBDataSet.Fields()[0]->AsString(), "200");

  // The server killed while the statement runs.
  q.OnPrepared = [&](TdmQuery*) { server.Kill(); };
  runOnWorker("SELECT COUNT(*) FROM A A1, A A2");
  q.OnPrepared = nullptr;
  oneLost("connection");
}

// The embedded engine cancels through the same client call as a server: a long statement run
// directly stops soon after Cancel, quietly, and the next one runs.
TEST(DbDirectCancel, TheEmbeddedEngineCancelsALongStatementRunDirectly) {
  TdmServerProperties sp;
  sp.SetDatabaseName(FbFixtureDatabase("query"));
  sp.SetUserName("SYSDBA");
  sp.SetCharacterSet("UTF8");
  sp.SetConnected(true);
  // A local attachment: no worker, but the engine cancels.
  EXPECT_FALSE(sp.CanCancelQueries());
  ASSERT_TRUE(sp.CanCancelLocalQueries()) << sp.ServerVersion();
  TdmQuery q;
  q.SetDatabase(&sp.IBDatabase);
  q.SetConnected(true);
  q.DirectRunCancelEnabled = true;
  int completed = 0;
  q.OnQueryComplete = [&](TdmQuery*) { ++completed; };
  Clock::time_point cancelledAt;
  q.OnWaiting = [&](TdmQuery* m) {
    if (m->RunState() != rsRunning || m->Cancelled() || MsSince(cancelledAt) < 200) return;
    String message;
    m->CancelQuery(message);
    EXPECT_EQ(message, "");
    cancelledAt = Clock::now();
  };
  for (const char* sql : {"SELECT COUNT(*) FROM A A1, A A2, A A3", "UPDATE UPD SET X = (SELECT COUNT(*) FROM A A1, A A2, A A3)"}) {
    SCOPED_TRACE(sql);
    cancelledAt = Clock::now();
    q.SetSQL(sql);
    EXPECT_NO_THROW(q.ExecuteSQL());
    EXPECT_TRUE(q.Cancelled());
    EXPECT_LT(MsSince(cancelledAt), 1000) << "it stopped soon after Cancel";
    EXPECT_EQ(completed, 0);
    if (String(sql).rfind("UPDATE", 0) == 0) {
      EXPECT_FALSE(q.IBTransaction.InTransaction()) << "its transaction ended";
    }
  }
  q.OnWaiting = nullptr;
  q.SetSQL("SELECT COUNT(*) FROM B");
  q.ExecuteSQL();
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(q.IBDataSet.Fields()[0]->AsString(), "200");
}
