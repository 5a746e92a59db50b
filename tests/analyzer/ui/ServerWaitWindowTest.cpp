// The window while the server does not answer, refuses a commit, fails a consistency check or
// shuts its database down: it keeps handling its messages and says what it waits for, Disconnect
// and closing give a waiting call up, nothing is lost without a word, and a lost attachment
// leaves it disconnected with one message.

#include "MainFormTestUtil.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "analyzer/ui/ConnectDialog.h"
#include "platform/ib/IBDatabase.h"
#include "support/Elapsed.h"
#include "support/FbFixture.h"
#include "support/Shell.h"

namespace {

using Clock = TestClock;

bool StartsWith(const String& text, const char* start) { return text.rfind(start, 0) == 0; }

// A window connected, through its dialog, to a database of a private server it may stop.
struct StoppedServerWindow : ::testing::Test {
  TWindowSession s;
  TFbPrivateServer server;
  TfrmMain* f = nullptr;
  String database;
  std::vector<String> boxes;  // the message boxes shown, answered
  void SetUp() override {
    VT_REQUIRE_PRIVATE_SERVER(server);
    database = server.FixtureDatabase("query");
    f = new TfrmMain(nullptr);
    f->Show();
    Application->OnException = [this](TObject*, Exception& e) { f->HandleAppException(e); };
    Connect();
  }
  void TearDown() override {
    server.Resume();
    if (f) {
      if (f->dmServerProperties->Connected()) f->dmServerProperties->ForceDisconnect();
      f->Free();
    }
  }
  void Connect() {
    ConnectQuietly();
    ASSERT_TRUE(f->dmServerProperties->Connected());
  }
  // Connect as the user would, to a server that may not answer: no assertion on the result.
  // `password`: another server's (the fixture's own when empty).
  void ConnectQuietly(const String& password = {}) {
    s.Script([this, password] {
      auto* d = dynamic_cast<TdlgConnectToDB*>(Screen->ActiveForm());
      ASSERT_TRUE(d);
      d->SetDatabaseName(database);
      d->SetUserName("SYSDBA");
      d->SetPassword(password.empty() ? server.Password() : password);
      s.QueuePress(VK_RETURN);
    });
    Act(f->actConnect);
  }
  // An action as a menu runs it: its error goes to the application's handler; a message box
  // that shows is read and answered, as the loop that shows it waits.
  void Act(TAction* a) {
    const auto answer = [this] {
      if (dynamic_cast<TMessageForm*>(Screen->ActiveForm())) boxes.push_back(s.AnswerMessage());
    };
    s.Script(answer);
    try {
      a->Execute();
    } catch (...) {
      s.Script(answer);
      Application->HandleException(nullptr, std::current_exception());
    }
  }
  void Execute(const String& sql) {
    f->memSQL->SetText(sql);
    Act(f->actExecuteSQL);
  }
  // What the window showed while a call waited for the stopped server: its status and actions
  // at the first turn of its loop, the same once Disconnect was offered (it is then pressed),
  // and the turns.
  struct TSeen {
    int turns = 0;
    String panel, actions, offered, actionsOffered;
  };
  std::function<void()> onTurn;
  void Look(TSeen& seen) {
    if (!server.Stopped() || !seen.offered.empty()) return;
    if (++seen.turns == 1) {
      seen.panel = f->StatusBar->Panels(2)->Text;
      seen.actions = Enabled(f);
    }
    if (f->actDisconnect->Enabled()) {
      seen.offered = f->StatusBar->Panels(2)->Text;
      seen.actionsOffered = Enabled(f);
      f->actDisconnect->Execute();
    }
  }
  // The window's loop, with real time passing (a quarter second of the window's timers per
  // turn), until `done` or 20 s; a message box that shows is answered.
  template <class F>
  void Until(F done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      s.Clock().AdvanceMs(250);
      s.ProcessMessages();
      if (onTurn) onTurn();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(done());
  }
  void RunToEnd(const String& sql) {
    Execute(sql);
    Until([&] { return !f->dmQuery->Busy(); });
  }
};

}  // namespace

// With the server stopped, each action that reaches it waits while the window handles its
// messages: the status says what it waits for and every action that would reach the attachment
// is off; after a few seconds Disconnect is offered, and gives the connection up: the window is
// disconnected at once, quietly (nothing was lost). After the server answers again, the window
// connects and runs statements.
TEST_F(StoppedServerWindow, WhileTheServerIsStoppedTheWindowGoesOnAndDisconnectGivesTheConnectionUp) {
  TIBDatabase& db = f->dmServerProperties->IBDatabase;
  TdmQuery* q = f->dmQuery;
  // Stops the server as soon as the next transaction has started.
  bool stopAfterStart = false;
  const TIBCallRunner runner = db.CallRunner;
  auto installRunner = [&] {
    db.CallRunner = [&](const char* what, bool opens, const std::function<void()>& call) {
      runner(what, opens, call);
      if (String(what) == IBWaitStarting && std::exchange(stopAfterStart, false)) server.Stop();
    };
  };
  auto selectIndexNode = [&] {
    f->SetActivePage(1);
    for (int i = 0; i < f->treePlanAnalysis->Items()->Count(); ++i)
      if (f->treePlanAnalysis->Items()->Item(i)->Text().rfind("Index: ", 0) == 0)
        f->treePlanAnalysis->SetSelected(f->treePlanAnalysis->Items()->Item(i));
    f->SetActivePage(0);
  };
  struct Case {
    const char* name;
    std::function<void()> setup;  // with the server running
    std::function<void()> action;
    const char* panel;    // while it waits
    const char* actions;  // the same: Cancel stays on for a run, but never for a commit
  };
  const Case cases[] = {
      {"Execute, committing the open result", [&] { RunToEnd("SELECT ID FROM A"), server.Stop(); },
       [&] { Execute("SELECT COUNT(*) FROM B"); }, "Committing...", "-----"},
      {"Execute, starting its transaction", [&] { RunToEnd("UPDATE UPD SET X = X"), server.Stop(); },
       [&] { Execute("SELECT COUNT(*) FROM B"); }, "Starting a transaction...", "----X"},
      {"Prepare", [&] { RunToEnd("UPDATE UPD SET X = X"), stopAfterStart = true; },
       [&] { f->memSQL->SetText("SELECT COUNT(*) FROM B"), Act(f->actPrepare); }, "Preparing the statement...", "----X"},
      {"Execute, running on the worker",
       [&] { RunToEnd("UPDATE UPD SET X = X"), q->OnPrepared = [&, p = q->OnPrepared](TdmQuery* m) {
               p(m);
               server.Stop();
             };
       },
       [&] { Execute("SELECT COUNT(*) FROM A A1, A A2"); }, "Query running...", "----X"},
      {"Execute, fetching",
       [&] { q->OnFetchStart = [&, p = q->OnFetchStart](TdmQuery* m) {
               p(m);
               server.Stop();
             };
       },
       [&] { Execute("SELECT A.ID FROM A, B"); }, "Fetching result set...", "----X"},
      {"Set Statistics", [&] { RunToEnd("SELECT ID FROM A WHERE NAME = 'x'"), selectIndexNode(), server.Stop(); },
       [&] { Act(f->actSetIndexStatistics); }, "Reading index statistics...", "-----"},
      {"idle commit", [&] { RunToEnd("SELECT ID FROM A"), server.Stop(); },
       [&] {
         for (int i = 0; i < 2; ++i) {
           s.Clock().AdvanceMs(QueryIdleTimerMs);
           s.ProcessMessages();
         }
       },
       "Committing...", "-----"},
      {"Disconnect", [&] { RunToEnd("UPDATE UPD SET X = X"), server.Stop(); }, [&] { Act(f->actDisconnect); },
       "Disconnecting...", "-----"},
      {"Connect", [&] { f->actDisconnect->Execute(), server.Stop(); }, [&] { ConnectQuietly(); }, "Connecting...", "-----"},
  };
  const TdmQuery::TQueryEvent onPrepared = q->OnPrepared, onFetchStart = q->OnFetchStart, pump = q->OnWaiting;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installRunner();
    c.setup();
    TSeen seen;
    // A turn of the window's loop, as the user sees it: a quarter second for its timers, and
    // Disconnect pressed as soon as it is offered.
    q->OnWaiting = [&](TdmQuery* m) {
      s.Clock().AdvanceMs(250);
      pump(m);
      Look(seen);
    };
    onTurn = [&] { Look(seen); };
    const auto started = Clock::now();
    c.action();
    Until([&] { return !q->Busy(); });
    q->OnPrepared = onPrepared;
    q->OnFetchStart = onFetchStart;
    q->OnWaiting = pump;
    onTurn = nullptr;
    db.CallRunner = runner;
    s.ProcessMessages();
    EXPECT_LT(MsSince(started), 10000);
    EXPECT_GE(seen.turns, 12) << "the window kept handling its messages";
    EXPECT_EQ(seen.panel, c.panel);
    EXPECT_EQ(seen.actions, c.actions) << "nothing else reaches the attachment meanwhile";
    EXPECT_TRUE(StartsWith(seen.offered, c.panel)) << seen.offered;
    EXPECT_NE(seen.offered.find("s; Disconnect drops the connection)"), String::npos) << seen.offered;
    EXPECT_EQ(seen.actionsOffered, "-D--" + String(1, c.actions[4]));
    EXPECT_FALSE(f->dmServerProperties->Connected());
    EXPECT_EQ(f->UIState(), usDisconnected);
    EXPECT_EQ(Enabled(f), "C----");
    EXPECT_TRUE(boxes.empty()) << "nothing was lost: " << boxes[0];
    server.Resume();
    Connect();
    RunToEnd("SELECT COUNT(*) FROM B");
    EXPECT_EQ(f->StatusBar->Panels(1)->Text, "Row count: 1");
  }
  // A statement given up before its prepare ended is in the history all the same.
  EXPECT_NE(f->SQLHistory.IndexOf("SELECT COUNT(*) FROM A A1, A A2\r\n"), -1);
}

// Closing while a call waits for a stopped server: the window does not close at once, gives the
// call up after a while, and then closes disconnected. A statement that changed data says that
// its changes were not committed; otherwise nothing asks the user anything.
TEST_F(StoppedServerWindow, ClosingWhileACallWaitsGivesItUpAndCloses) {
  struct Case {
    const char* name;
    const char* sql;
    bool stopWhenPrepared;  // else before the statement's transaction starts
    const char* told;       // the start of the one message, or none
  } cases[] = {
      {"a statement's start", "SELECT COUNT(*) FROM B", false, nullptr},
      {"an update on the worker", "UPDATE UPD SET X = 9", true, NotCommittedLostText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!f) {
      f = new TfrmMain(nullptr);
      f->Show();
      Connect();
    }
    Application->SetMainForm(f);
    RunToEnd("UPDATE UPD SET X = X");
    boxes.clear();
    TdmQuery* q = f->dmQuery;
    const TdmQuery::TQueryEvent prepared = q->OnPrepared;
    if (c.stopWhenPrepared)
      q->OnPrepared = [&](TdmQuery* m) {
        prepared(m);
        server.Stop();
      };
    else
      server.Stop();
    // File > Exit once the call has waited a while; each turn of the loop is a quarter second.
    int turns = 0;
    onTurn = [&] {
      if (server.Stopped() && ++turns == 2) f->Close();
    };
    const TdmQuery::TQueryEvent pump = q->OnWaiting;
    q->OnWaiting = [&](TdmQuery* m) {
      s.Clock().AdvanceMs(250);
      pump(m);
      onTurn();
    };
    RunToEnd(c.sql);
    for (int i = 0; i < 20 && f->Visible(); ++i) {
      s.Clock().AdvanceMs(250);
      s.ProcessMessages();
    }
    q->OnWaiting = pump;
    q->OnPrepared = prepared;
    onTurn = nullptr;
    server.Resume();
    EXPECT_GT(turns, 2);
    EXPECT_FALSE(f->Visible()) << "closed";
    EXPECT_FALSE(f->dmServerProperties->Connected());
    if (c.told) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(StartsWith(boxes[0], c.told)) << boxes[0];
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes[0];
    }
    // The quit the close posted is taken, and forgotten.
    Application->ProcessMessages();
    Application->SetMainForm(nullptr);
    Application->SetTerminated(false);
    f->Free();
    f = nullptr;
  }
}

// A commit that the server does not answer, and that cutting the connection does not end, holds
// Exit: before the program ends without it, the window says that the changes may not be
// committed. (While the server answers, the close waits for its commit instead.)
TEST_F(StoppedServerWindow, ExitHeldByACommitSaysTheChangesMayNotBeCommitted) {
  bool held = false;
  f->OnCloseHeld = [&] { held = true; };
  Application->SetMainForm(f);
  TIBDatabase& db = f->dmServerProperties->IBDatabase;
  const TIBCallRunner runner = db.CallRunner;
  std::atomic<bool> release{false};
  // The update's own commit, after its completion, is the one that hangs, and the server stops.
  bool armed = false;
  const TdmQuery::TQueryEvent complete = f->dmQuery->OnQueryComplete;
  f->dmQuery->OnQueryComplete = [&](TdmQuery* q) {
    complete(q);
    armed = true;
  };
  db.CallRunner = [&](const char* what, bool opens, const std::function<void()>& call) {
    if (String(what) != IBWaitCommitting || !std::exchange(armed, false)) return runner(what, opens, call);
    server.Stop();
    runner(what, opens, [&] {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      call();
    });
  };
  // File > Exit once the commit has waited a while; each turn of the pump is a quarter second.
  int turns = 0;
  const TdmQuery::TQueryEvent pump = f->dmQuery->OnWaiting;
  f->dmQuery->OnWaiting = [&](TdmQuery* q) {
    const char* what = q->WaitingFor();
    if (what && String(what) == IBWaitCommitting) {
      s.Clock().AdvanceMs(250);
      if (++turns == 2) f->Close();
    }
    if (held || turns > 200) release = true;
    pump(q);
  };
  // Every message box is read and answered (a box's own loop runs the timer).
  TTimer answer(nullptr);
  answer.SetInterval(100);
  answer.SetOnTimer([&](TObject*) {
    if (auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm())) {
      boxes.push_back(box->MessageText());
      box->SetModalResult(mrOk);
    }
  });
  f->memSQL->SetText("UPDATE UPD SET X = X WHERE ID = 1");
  f->actExecuteSQL->Execute();
  Until([&] { return !f->Visible(); });
  db.CallRunner = runner;
  f->dmQuery->OnWaiting = pump;
  f->dmQuery->OnQueryComplete = complete;
  EXPECT_TRUE(held);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], CommitCutOffText) << "told before the end";
  Application->ProcessMessages();
  Application->SetMainForm(nullptr);
  Application->SetTerminated(false);
}

namespace {
// A window on the embedded engine's database whose server refuses some commits.
struct RefusedCommitWindow : ::testing::Test {
  TWindowSession s;
  TfrmMain* f = nullptr;
  void SetUp() override {
    f = new TfrmMain(nullptr);
    f->Show();
    ConnectTo(FbFixtureDatabase("commit_trigger"));
  }
  void ConnectTo(const String& database) {
    s.Script([this, database] {
      auto* d = dynamic_cast<TdlgConnectToDB*>(Screen->ActiveForm());
      ASSERT_TRUE(d);
      d->SetDatabaseName(database);
      s.QueuePress(VK_RETURN);
    });
    AnswerBox();
    f->actConnect->Execute();
    ASSERT_EQ(f->dmServerProperties->DatabaseName(), database);
    ASSERT_TRUE(f->dmServerProperties->Connected());
  }
  void TearDown() override {
    if (f) f->Free();
  }
  // The message boxes shown, answered as the loop that shows them waits.
  std::vector<String> boxes;
  void AnswerBox() {
    s.Script([this] {
      if (dynamic_cast<TMessageForm*>(Screen->ActiveForm())) boxes.push_back(s.AnswerMessage());
    });
  }
  // Runs `sql` as the menu does; answers the message box it shows, and answers with its text.
  String Execute(const String& sql) {
    f->memSQL->SetText(sql);
    boxes.clear();
    AnswerBox();
    try {
      f->actExecuteSQL->Execute();
    } catch (...) {
      Application->HandleException(nullptr, std::current_exception());
    }
    return boxes.empty() ? String() : boxes[0];
  }
};
}  // namespace

// A refused commit is told, the statement stays in the editor, and the window goes on: the next
// statement runs and commits. Connecting elsewhere, and closing, with work the server will not
// commit say so too.
TEST_F(RefusedCommitWindow, ARefusedCommitIsToldAndTheWindowGoesOn) {
  String message = Execute("INSERT INTO T VALUES (13)");
  EXPECT_TRUE(StartsWith(message, NotCommittedRefusedText)) << message;
  EXPECT_NE(message.find("commits of row 13 are refused"), String::npos) << message;
  EXPECT_EQ(f->edtRowsAffected->Text(), "") << "the row it inserted was rolled back";
  EXPECT_EQ(f->memSQL->Text(), "INSERT INTO T VALUES (13)");
  EXPECT_EQ(f->UIState(), usIdle);
  EXPECT_TRUE(f->dmServerProperties->Connected());
  EXPECT_EQ(Execute("INSERT INTO T VALUES (1)"), "");
  EXPECT_EQ(f->edtRowsAffected->Text(), "1");
  EXPECT_EQ(Execute("SELECT ID FROM ADD13"), "");

  // Connecting elsewhere: the open transaction holds a row the server refuses to commit.
  boxes.clear();
  ConnectTo(FbFixtureDatabase("query"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(StartsWith(boxes[0], NotCommittedRefusedText)) << boxes[0];
  ConnectTo(FbFixtureDatabase("commit_trigger"));
  EXPECT_EQ(Execute("SELECT ID FROM ADD13"), "");

  // Closing: the same.
  Application->SetMainForm(f);
  boxes.clear();
  AnswerBox();
  f->Close();
  s.ProcessMessages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(StartsWith(boxes[0], NotCommittedRefusedText)) << boxes[0];
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(f->dmServerProperties->Connected());
  Application->SetMainForm(nullptr);
  Application->SetTerminated(false);
}

// A consistency check the server fails, and a database shut down during a fetch: one message,
// and the window is disconnected; it connects again afterwards.
TEST_F(StoppedServerWindow, ALostAttachmentDisconnectsTheWindowWithOneMessage) {
  f->actDisconnect->Execute();
  const std::string spoilt = server.FixtureDatabase("commit_trigger");
  ASSERT_TRUE(FbSpoilFirstRecord(spoilt.substr(spoilt.find(':') + 1)));
  const String query = database;
  database = spoilt;
  Connect();
  RunToEnd("SELECT S FROM SPOILT");
  s.ProcessMessages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("consistency check"), String::npos) << boxes[0];
  EXPECT_FALSE(f->dmServerProperties->Connected());
  EXPECT_EQ(Enabled(f), "C----");

  database = query;
  Connect();
  boxes.clear();
  const std::string gfix = "gfix -user SYSDBA -password '" + server.Password() + "' ";
  f->dmQuery->PacketRecords = 100;
  TdmQuery::TQueryEvent start = f->dmQuery->OnFetchStart;
  f->dmQuery->OnFetchStart = [&](TdmQuery* q) {
    start(q);
    ShellOutput(gfix + "-shut full -force 0 '" + database + "' 2>&1");
  };
  RunToEnd("SELECT A.ID FROM A, B");
  f->dmQuery->OnFetchStart = start;
  s.ProcessMessages();
  ShellOutput(gfix + "-online '" + database + "' 2>&1");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("shutdown"), String::npos) << boxes[0];
  EXPECT_FALSE(f->dmServerProperties->Connected());
  EXPECT_EQ(Enabled(f), "C----");
  Connect();
  RunToEnd("SELECT COUNT(*) FROM B");
  EXPECT_EQ(f->StatusBar->Panels(1)->Text, "Row count: 1");
}

// Cancel is on while the statement prepares, where the server cancels.
TEST_F(StoppedServerWindow, CancelIsOnWhileTheStatementPrepares) {
  TIBDatabase& db = f->dmServerProperties->IBDatabase;
  TIBCallRunner runner = db.CallRunner;
  bool stopAfterStart = true;
  db.CallRunner = [&](const char* what, bool opens, const std::function<void()>& call) {
    runner(what, opens, call);
    if (String(what) == IBWaitStarting && std::exchange(stopAfterStart, false)) server.Stop();
  };
  String during;
  TdmQuery::TQueryEvent pump = f->dmQuery->OnWaiting;
  f->dmQuery->OnWaiting = [&](TdmQuery* q) {
    pump(q);
    if (!server.Stopped() || !during.empty()) return;
    during = Enabled(f) + " " + f->StatusBar->Panels(2)->Text;
    f->actCancelQuery->Execute();
    server.Resume();
  };
  RunToEnd("SELECT COUNT(*) FROM A A1, A A2, A A3");
  db.CallRunner = runner;
  f->dmQuery->OnWaiting = pump;
  EXPECT_EQ(during, "----X Preparing the statement...");
  EXPECT_TRUE(f->dmQuery->Cancelled());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Enabled(f), "CDPE-");
  EXPECT_NE(f->SQLHistory.IndexOf("SELECT COUNT(*) FROM A A1, A A2, A A3\r\n"), -1);
}

// A server killed while the window is idle or fetching: the message says that the connection is
// lost and the window disconnected, whatever the client's own words; only a transaction that held
// changes (a selectable procedure's SELECT that inserted among them) is told as one whose
// changes may be lost.
TEST_F(StoppedServerWindow, AKilledServerIsToldAsALostConnectionAndWhatItsTransactionHeld) {
  f->actDisconnect->Execute();
  struct Case {
    const char* name;
    const char* fixture;
    const char* first;  // run before the kill (none: the second is killed during its fetch)
    const char* second;
    const char* told;  // the start of the message, or none: then no word of changes
  } cases[] = {
      {"idle after a SELECT", "query", "SELECT ID FROM A", "SELECT COUNT(*) FROM B", nullptr},
      {"idle after a selectable procedure", "commit_trigger", "SELECT ID FROM ADD13", "SELECT COUNT(*) FROM T",
       CommitUnknownText},
      {"during the fetch", "query", nullptr, "SELECT A.ID FROM A, B", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFbPrivateServer doomed;
    VT_REQUIRE_PRIVATE_SERVER(doomed);
    database = doomed.FixtureDatabase(c.fixture);
    ConnectQuietly(doomed.Password());
    ASSERT_TRUE(f->dmServerProperties->Connected());
    boxes.clear();
    const TdmQuery::TQueryEvent start = f->dmQuery->OnFetchStart;
    if (c.first) {
      RunToEnd(c.first);
      ASSERT_TRUE(boxes.empty()) << boxes[0];
      doomed.Kill();
    } else {
      f->dmQuery->PacketRecords = 100;
      f->dmQuery->OnFetchStart = [&](TdmQuery* q) {
        start(q);
        doomed.Kill();
      };
    }
    RunToEnd(c.second);
    f->dmQuery->OnFetchStart = start;
    s.ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u);
    if (c.told) {
      EXPECT_TRUE(StartsWith(boxes[0], c.told)) << boxes[0];
    } else {
      for (const char* changes : {NotCommittedLostText, CommitUnknownText})
        EXPECT_EQ(boxes[0].find(changes), String::npos) << boxes[0];
    }
    EXPECT_NE(boxes[0].find(ConnectionLostWindowText), String::npos) << boxes[0];
    EXPECT_FALSE(f->dmServerProperties->Connected());
    EXPECT_EQ(Enabled(f), "C----");
  }
}

// On the embedded engine, which has no connection to drop, the status bar offers what can be
// done there: Disconnect stops a statement (the attachment stays), a commit runs to its end with
// Cancel and Disconnect off, and a close during a commit waits for it and says so; the commit is
// not cancelled, and the window then closes with nothing told.
TEST_F(RefusedCommitWindow, OnTheEmbeddedEngineTheStatusBarOffersWhatCanBeDone) {
  ConnectTo(FbFixtureDatabase("query"));
  TdmQuery* q = f->dmQuery;
  TIBDatabase& db = f->dmServerProperties->IBDatabase;
  const TIBCallRunner runner = db.CallRunner;
  // The commit takes a while, so that the window's loop turns during it.
  db.CallRunner = [runner](const char* what, bool opens, const std::function<void()>& call) {
    runner(what, opens, String(what) == IBWaitCommitting ? std::function<void()>([call] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      call();
    })
                                                         : call);
  };
  struct TSeen {
    String offered, actions, closing;
    bool committed = false;
  };
  const TdmQuery::TQueryEvent pump = q->OnWaiting;
  // Each turn: the offer's time passed; then `act` once, what the window shows after it.
  auto watch = [&](TSeen& seen, const std::function<bool()>& when, const std::function<void()>& act) {
    q->OnWaiting = [&, when, act](TdmQuery* m) {
      if (!seen.offered.empty() || !when()) return pump(m);
      s.Clock().AdvanceMs(f->AbandonOfferMs + 1000);
      pump(m);
      seen.offered = f->StatusBar->Panels(2)->Text;
      seen.actions = Enabled(f);
      act();
      seen.closing = f->StatusBar->Panels(2)->Text;
    };
  };

  TSeen run;
  watch(run, [&] { return q->RunState() == rsRunning; }, [&] { f->actDisconnect->Execute(); });
  EXPECT_EQ(Execute("SELECT COUNT(*) FROM A A1, A A2, A A3"), "");
  EXPECT_EQ(run.offered.rfind("Query running... (", 0), 0u) << run.offered;
  EXPECT_NE(run.offered.find(EmbeddedStopOfferText), String::npos) << run.offered;
  EXPECT_EQ(run.actions.substr(0, 2), "-D") << "Disconnect stops it";
  EXPECT_TRUE(q->Cancelled()) << "the statement was stopped";
  EXPECT_TRUE(f->dmServerProperties->Connected()) << "the attachment stays";

  TSeen commit;
  Application->SetMainForm(f);
  // The statement's own commit (a close during the commit before it starts no statement).
  watch(commit, [&] { return q->Committing() && q->RunState() == rsEnding; }, [&] { f->Close(); });
  EXPECT_EQ(Execute("UPDATE UPD SET X = X"), "");
  q->OnWaiting = pump;
  db.CallRunner = runner;
  EXPECT_EQ(commit.offered.rfind("Committing... (", 0), 0u) << commit.offered;
  EXPECT_NE(commit.offered.find(EmbeddedCommitWaitText), String::npos) << commit.offered;
  EXPECT_EQ(commit.actions, "-----") << "neither Cancel nor Disconnect stops a commit";
  EXPECT_NE(commit.closing.find(EmbeddedCommitCloseText), String::npos) << commit.closing;
  EXPECT_EQ(f->edtRowsAffected->Text(), "10") << "the commit was not cancelled";
  for (int i = 0; i < 20 && f->Visible(); ++i) {
    s.Clock().AdvanceMs(250);
    s.ProcessMessages();
  }
  EXPECT_FALSE(f->Visible()) << "closed once the commit ended";
  EXPECT_FALSE(f->dmServerProperties->Connected());
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  for (const String& text : {run.offered, commit.offered, commit.closing})
    EXPECT_EQ(text.find(DropConnectionOfferText), String::npos) << text;
  Application->ProcessMessages();
  Application->SetMainForm(nullptr);
  Application->SetTerminated(false);
}
