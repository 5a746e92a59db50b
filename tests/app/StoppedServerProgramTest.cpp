// The real program on the Qt shell while its server stops answering: every action that waits
// for the server leaves the window running (its timers tick and it paints), the session goes on
// when the server answers again, and File > Exit or a termination signal end the program within
// seconds whatever the server does; a commit is waited for while its server answers.

#include <gtest/gtest.h>

#include "ProgramSteps.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "analyzer/Settings.h"
#include "analyzer/ui/DemoDatabase.h"
#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/MainForm.h"
#include "app/Program.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/ib/IBDatabase.h"
#include "platform/win/QtShell.h"
#include "support/Elapsed.h"
#include "support/FbFixture.h"
#include "support/Shell.h"
#include "support/SilentHost.h"

namespace fs = std::filesystem;

namespace {

using Clock = TestClock;

// While it lives: the window's timer ticks (the longest time between two, and the first after
// the start) and the paints of the window it asks for at every tick.
struct TLiveness {
  TfrmMain* f;
  TTimer timer{nullptr};
  Clock::time_point start = Clock::now(), last = start;
  long longestGapMs = 0;
  int ticks = 0, paintsAsked = 0, paintsBefore = 0;
  std::function<void(long ms)> onTick;  // ms since the start
  explicit TLiveness(TfrmMain* form) : f(form) {
    paintsBefore = QtShellHostPaintCount(f->Handle());
    timer.SetInterval(100);
    timer.SetOnTimer([this](TObject*) {
      const auto now = Clock::now();
      longestGapMs = std::max<long>(longestGapMs, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      now - last).count()));
      last = now;
      ++ticks;
      QtShellPostRepaint(f->Handle());
      ++paintsAsked;
      if (onTick) onTick(MsSince(start));
    });
  }
  int Paints() const { return QtShellHostPaintCount(f->Handle()) - paintsBefore; }
  // The gap since the last tick counts too (a window that stopped ticking at the end).
  long LongestGapMs() const { return std::max(longestGapMs, MsSince(last)); }
};

}  // namespace

// Each action that reaches a stopped server: the window's timers tick and it paints at least
// every second while the action waits; when the server answers again the action ends and the
// next statement runs. Then File > Exit during a wait ends the program within 5 s.
TEST(DbProgramStoppedServer, TheWindowGoesOnForEveryActionAndExitEndsTheProgramSoon) {
  TFbPrivateServer server;
  VT_REQUIRE_PRIVATE_SERVER(server);
  const String database = server.FixtureDatabase("query");
  const fs::path root = FreshUser("vt-stopped");
  struct TSeen {
    String name;
    long longestGapMs = 0, tookMs = 0;
    int ticks = 0, paints = 0;
    String after;
  };
  std::vector<TSeen> seen;
  Clock::time_point exitAsked;
  String failure;
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    try {
      ConnectTo(f, database, server.Password());
      auto execute = [f](const String& sql) {
        f->memSQL->SetText(sql);
        Act([f] { f->actExecuteSQL->Execute(); });
        while (f->dmQuery->Busy()) Application->HandleMessage();
      };
      struct Case {
        const char* name;
        std::function<void()> setup, action;
      } cases[] = {
          {"Execute, committing the open result", [&] { execute("SELECT ID FROM A"); },
           [&] { execute("SELECT COUNT(*) FROM B"); }},
          {"Execute", [] {}, [&] { execute("SELECT COUNT(*) FROM B"); }},
          {"Prepare", [&] { execute("UPDATE UPD SET X = X"); },
           [&] {
             f->memSQL->SetText("SELECT COUNT(*) FROM B");
             Act([f] { f->actPrepare->Execute(); });
           }},
          {"Disconnect", [] {}, [&] { Act([f] { f->actDisconnect->Execute(); }); }},
          {"Connect", [] {}, [&] { ConnectTo(f, database, server.Password()); }},
      };
      for (const Case& c : cases) {
        c.setup();
        server.Stop();
        TSeen s;
        s.name = c.name;
        TLiveness live(f);
        // The server answers again after a second and a half.
        live.onTick = [&server](long ms) {
          if (ms >= 1500) server.Resume();
        };
        c.action();
        s.tookMs = MsSince(live.start);
        s.longestGapMs = live.LongestGapMs();
        s.ticks = live.ticks;
        s.paints = live.Paints();
        server.Resume();
        if (!f->dmServerProperties->Connected()) ConnectTo(f, database, server.Password());
        execute("SELECT COUNT(*) FROM B");
        s.after = f->StatusBar->Panels(1)->Text;
        seen.push_back(s);
      }
      // File > Exit while Execute waits for the stopped server (its commit of the open result).
      execute("SELECT ID FROM A");
      server.Stop();
      TLiveness live(f);
      live.onTick = [&, asked = false](long ms) mutable {
        if (ms < 300 || std::exchange(asked, true)) return;
        exitAsked = Clock::now();
        f->FileExit1->Execute();
      };
      execute("SELECT COUNT(*) FROM B");
    } catch (Exception& e) {
      failure = e.Message();
    }
  });
  const long exitMs = MsSince(exitAsked);
  server.Resume();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  ASSERT_EQ(seen.size(), 5u);
  for (const TSeen& s : seen) {
    SCOPED_TRACE(s.name);
    EXPECT_GE(s.tookMs, 1400) << "it waited for the server";
    EXPECT_LT(s.longestGapMs, 1000) << "the window's timers ticked at least every second";
    EXPECT_GE(s.ticks, 10);
    EXPECT_GT(s.paints, 0) << "the window painted while it waited";
    EXPECT_EQ(s.after, "Row count: 1") << "the session goes on";
  }
  EXPECT_LT(exitMs, 5000) << "File > Exit ended the program";
  fs::remove_all(root);
}

// A termination signal ends the program within 5 s: through the window's own close while a call
// waits for a stopped server, and even when the window thread is held by something else.
TEST(DbProgramStoppedServer, ATerminationSignalEndsTheProgramWithinFiveSeconds) {
  TFbPrivateServer server;
  VT_REQUIRE_PRIVATE_SERVER(server);
  const String database = server.FixtureDatabase("query");
  const fs::path root = FreshUser("vt-sigterm");
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "window thread held" : "waiting for the stopped server");
    // The program runs in a process of its own, which the signal ends; it says on the pipe when
    // the signal goes.
    int signalled[2];
    ASSERT_EQ(pipe(signalled), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(signalled[0]);
      char name[] = "vantorelle";
      char* argv[] = {name, nullptr};
      const int code = RunProgram(1, argv, [&](TfrmMain* f) {
        ConnectTo(f, database, server.Password());
        f->memSQL->SetText("SELECT ID FROM A");
        Act([f] { f->actExecuteSQL->Execute(); });
        while (f->dmQuery->Busy()) Application->HandleMessage();
        if (!f->dmServerProperties->Connected()) _exit(3);
        const int out = signalled[1];
        std::thread([out] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          const char c = 1;
          if (write(out, &c, 1) != 1) _exit(5);
          ::kill(::getpid(), SIGTERM);
        }).detach();
        if (held) {
          std::this_thread::sleep_for(std::chrono::seconds(30));
          _exit(4);
        }
        ::kill(server.Pid(), SIGSTOP);
        f->memSQL->SetText("SELECT COUNT(*) FROM B");
        Act([f] { f->actExecuteSQL->Execute(); });
      });
      _exit(code);
    }
    close(signalled[1]);
    // The signal, then the end.
    char c = 0;
    const ssize_t got = read(signalled[0], &c, 1);
    close(signalled[0]);
    const auto signalledAt = Clock::now();
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && MsSince(signalledAt) < 30000)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long tookMs = MsSince(signalledAt);
    if (done == 0) {
      ::kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    server.Resume();
    ASSERT_EQ(got, 1) << "the program ended before the signal";
    ASSERT_EQ(done, child) << "the program did not end";
    EXPECT_LT(tookMs, 5000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), held ? 128 + SIGTERM : 0);
  }
  fs::remove_all(root);
}

namespace {
// Runs `body` as the program in a process of its own; answers how long the process lived after
// it wrote to `pipe` (from `run`, through the function handed to it) and how it ended. A process
// still alive after 30 s is killed.
struct TEnded {
  long afterMs = -1;
  int status = 0;
  bool ended = false;
};
TEnded RunProgramProcess(const std::function<void(std::function<void()> mark)>& run) {
  TEnded result;
  int marked[2];
  if (pipe(marked) != 0) return result;
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    close(marked[0]);
    const int out = marked[1];
    run([out] {
      const char c = 1;
      if (write(out, &c, 1) != 1) _exit(5);
    });
    _exit(6);
  }
  close(marked[1]);
  char c = 0;
  const bool got = read(marked[0], &c, 1) == 1;
  close(marked[0]);
  const auto markedAt = Clock::now();
  pid_t done = 0;
  while ((done = waitpid(child, &result.status, WNOHANG)) == 0 && MsSince(markedAt) < 30000)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  result.afterMs = got ? MsSince(markedAt) : -1;
  result.ended = done == child;
  if (!result.ended) {
    ::kill(child, SIGKILL);
    waitpid(child, &result.status, 0);
  }
  return result;
}

// The program with its window, File > Exit chosen `exitAfterMs` after `action` began.
void ExitDuring(const std::function<void(TfrmMain*)>& prepare, const std::function<void(TfrmMain*)>& action,
                long exitAfterMs, const std::function<void()>& mark) {
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  _exit(RunProgram(1, argv, [&](TfrmMain* f) {
    prepare(f);
    auto* live = new TLiveness(f);
    live->onTick = [f, exitAfterMs, &mark, asked = false](long ms) mutable {
      if (ms < exitAfterMs || std::exchange(asked, true)) return;
      mark();
      f->FileExit1->Execute();
    };
    action(f);
  }));
}
}  // namespace

// File > Exit ends the program within 5 s on every road, whatever the client library does: a
// connect to a host that never answers the handshake, a long statement on the embedded engine
// with query cancellation off, and a client call that never returns, even when cut.
TEST(DbProgramStoppedServer, ExitEndsTheProgramWithinFiveSecondsWhateverTheCallWaitsFor) {
  TSilentHost host;
  ASSERT_TRUE(host.Available()) << host.Error();
  const String embedded = FbFixtureDatabase("query");
  const fs::path root = FreshUser("vt-exit");
  {
    // The embedded engine's statements run directly, with no cancel of their own.
    const String settings = GetSettingsFileName();
    TAnalyzerOptions o;
    o.EnableQueryCancellation = false;
    WriteOptions(settings, o);
  }
  auto connect = [&](TfrmMain* f) {
    ConnectTo(f, embedded, "");
    if (!f->dmServerProperties->Connected()) _exit(8);
  };
  auto execute = [](const String& sql) {
    return [sql](TfrmMain* f) {
      f->memSQL->SetText(sql);
      Act([f] { f->actExecuteSQL->Execute(); });
    };
  };
  struct Case {
    const char* name;
    std::function<void(TfrmMain*)> prepare, action;
  } cases[] = {
      {"a connect to a host that never answers", [](TfrmMain*) {},
       [&](TfrmMain* f) { ConnectTo(f, host.DatabaseName(), "x"); }},
      {"a long statement on the embedded engine", connect,
       execute("SELECT COUNT(*) FROM A A1, A A2, A A3")},
      {"a call that never returns",
       [&](TfrmMain* f) {
         connect(f);
         // The detach hangs, as a client library that ignores the cut of its connection would.
         TIBDatabase& db = f->dmServerProperties->IBDatabase;
         db.CallRunner = [runner = db.CallRunner](const char* what, bool opens, const std::function<void()>& call) {
           runner(what, opens, String(what) == IBWaitDisconnecting ? std::function<void()>([] {
             std::this_thread::sleep_for(std::chrono::seconds(60));
           })
                                                                    : call);
         };
       },
       execute("SELECT COUNT(*) FROM B")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TEnded e = RunProgramProcess([&](const std::function<void()>& mark) { ExitDuring(c.prepare, c.action, 500, mark); });
    EXPECT_GE(e.afterMs, 0) << "the program ended before Exit: " << e.status;
    EXPECT_TRUE(e.ended) << "the program did not end";
    EXPECT_LT(e.afterMs, 5000);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
  }
  fs::remove_all(root);
}

// SIGTERM and SIGINT end the program at every stage, also while a start-up warning box waits
// for an answer after the embedded engine was loaded (the demo database could not be made).
TEST(DbProgramStoppedServer, ASignalEndsTheProgramWhileAStartUpBoxWaits) {
  const fs::path root = FreshUser("vt-startup-signal");
  // A folder where the demo database's part file would go: creating it fails in the engine.
  fs::create_directories(fs::path(DemoDatabaseFileName() + ".part") / "x");
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    const TEnded e = RunProgramProcess([sig](const std::function<void()>& mark) {
      std::thread([sig, mark] {
        // Long enough for the engine to fail the demo database and the box to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        mark();
        ::kill(::getpid(), sig);
      }).detach();
      char name[] = "vantorelle";
      char* argv[] = {name, nullptr};
      _exit(RunProgram(1, argv, [](TfrmMain*) { _exit(7); }));
    });
    ASSERT_GE(e.afterMs, 0) << "the program ended before the signal: " << e.status;
    ASSERT_TRUE(e.ended) << "the program did not end";
    EXPECT_LT(e.afterMs, 5000);
    EXPECT_TRUE(WIFEXITED(e.status)) << "ended by the signal's default action, with no handler of its own: "
                                     << e.status;
  }
  fs::remove_all(root);
}

// File > Exit while the embedded engine commits (building six indexes over a table of 100,000
// rows, seconds of work) waits for the commit: the status bar says that the program ends when the
// commit ends, Cancel is off, nothing is told, the program ends once the commit has, and the
// indexes are in the database afterwards.
TEST(DbProgramStoppedServer, ExitDuringAnEmbeddedCommitWaitsForItAndTheWorkIsCommitted) {
  const String database = FbFixtureDatabase("big_table");
  // Pages written as the engine goes: the commit's seconds are the index builds, not the disk.
  ShellOutput("gfix -write async '" + database + "' -user SYSDBA 2>&1");
  const fs::path root = FreshUser("vt-exit-commit");
  struct {
    bool connected = false, committingAfterExit = false, cancelOn = true;
    long committedForMs = -1, exitToEndMs = -1;
    String panel;
    std::vector<String> boxes;
  } seen;
  Clock::time_point exitAsked;
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    ConnectTo(f, database, "");
    seen.connected = f->dmServerProperties->Connected();
    if (!seen.connected) return;
    auto* boxes = new TTimer(f);
    boxes->SetInterval(200);
    boxes->SetOnTimer([&seen](TObject*) {
      if (auto* m = dynamic_cast<TMessageForm*>(Screen->ActiveForm())) {
        seen.boxes.push_back(m->MessageText());
        m->SetModalResult(mrOk);
      }
    });
    // File > Exit half a second into the commit, and what the window shows then.
    auto* watch = new TTimer(f);
    watch->SetInterval(100);
    watch->SetOnTimer([&, f, commitSeen = Clock::time_point(), asked = false](TObject*) mutable {
      if (asked || !f->dmQuery->Committing()) return;
      if (commitSeen == Clock::time_point()) commitSeen = Clock::now();
      if (MsSince(commitSeen) < 500) return;
      asked = true;
      seen.cancelOn = f->actCancelQuery->Enabled();
      exitAsked = Clock::now();
      f->FileExit1->Execute();
      seen.committedForMs = MsSince(commitSeen);
      seen.committingAfterExit = f->dmQuery->Committing();
      seen.panel = f->StatusBar->Panels(2)->Text;
    });
    f->memSQL->SetText(
        "EXECUTE BLOCK AS BEGIN\n"
        "  EXECUTE STATEMENT 'CREATE INDEX BX1 ON BIG COMPUTED BY (V || ID)';\n"
        "  EXECUTE STATEMENT 'CREATE INDEX BX2 ON BIG COMPUTED BY (ID || V)';\n"
        "  EXECUTE STATEMENT 'CREATE INDEX BX3 ON BIG COMPUTED BY (V || (ID * 3))';\n"
        "  EXECUTE STATEMENT 'CREATE INDEX BX4 ON BIG COMPUTED BY ((ID * 7) || V)';\n"
        "  EXECUTE STATEMENT 'CREATE INDEX BX5 ON BIG COMPUTED BY (V || (ID * 11))';\n"
        "  EXECUTE STATEMENT 'CREATE INDEX BX6 ON BIG COMPUTED BY ((ID * 13) || V)';\n"
        "END");
    Act([f] { f->actExecuteSQL->Execute(); });
  });
  seen.exitToEndMs = MsSince(exitAsked);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(seen.connected);
  ASSERT_GE(seen.committedForMs, 500) << "Exit was chosen during the commit";
  EXPECT_TRUE(seen.committingAfterExit) << "the commit went on after Exit";
  EXPECT_FALSE(seen.cancelOn) << "Cancel is off during the commit";
  EXPECT_EQ(seen.panel.rfind("Committing... (", 0), 0u) << seen.panel;
  EXPECT_NE(seen.panel.find(EmbeddedCommitCloseText), String::npos) << seen.panel;
  EXPECT_TRUE(seen.boxes.empty()) << seen.boxes[0];
  EXPECT_LT(seen.exitToEndMs, 60000);
  const std::string indexes = ShellOutput(
      "echo \"SELECT 'INDEXES=' || COUNT(*) FROM RDB\\$INDICES WHERE RDB\\$INDEX_NAME STARTING 'BX' "
      "AND COALESCE(RDB\\$INDEX_INACTIVE, 0) = 0;\" | isql-fb -q -user SYSDBA '" +
      database + "' 2>&1");
  EXPECT_NE(indexes.find("INDEXES=6"), std::string::npos) << indexes;
  fs::remove_all(root);
}

namespace {
// What a program in a process of its own saw, written line by line as it goes (the process may
// end at any moment): "box <text>" for each message box, which is answered OK, and "panel <text>"
// for each text the status bar's wait panel showed after the way out was taken.
struct TSeenFile {
  std::string path;
  void Add(const char* kind, String text) const {
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    std::ofstream(path, std::ios::app) << kind << ' ' << text << '\n';
  }
  std::vector<std::string> Lines(const std::string& kind) const {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(kind + ' ', 0) == 0) lines.push_back(line.substr(kind.size() + 1));
    return lines;
  }
};

// The program in a process of its own, connected to `database`: runs `sql`, and once `due` has
// held for `afterMs` marks the moment and takes the way out (`leave`: File > Exit, a signal).
TEnded LeaveDuring(const String& database, const String& password, const String& sql,
                   const std::function<bool(TfrmMain*)>& due, long afterMs,
                   const std::function<void(TfrmMain*)>& leave, const TSeenFile& seen,
                   const std::function<void(TfrmMain*)>& setup = {}) {
  return RunProgramProcess([&](const std::function<void()>& mark) {
    char name[] = "vantorelle";
    char* argv[] = {name, nullptr};
    _exit(RunProgram(1, argv, [&](TfrmMain* f) {
      ConnectTo(f, database, password);
      if (!f->dmServerProperties->Connected()) _exit(8);
      if (setup) setup(f);
      auto* watch = new TTimer(f);
      watch->SetInterval(100);
      watch->SetOnTimer([&, f, dueSince = Clock::time_point(), left = false, panel = String()](TObject*) mutable {
        if (auto* m = dynamic_cast<TMessageForm*>(Screen->ActiveForm())) {
          seen.Add("box", m->MessageText());
          m->SetModalResult(mrOk);
        }
        if (left) {
          const String now = f->StatusBar->Panels(2)->Text;
          if (now != panel) seen.Add("panel", panel = now);
          return;
        }
        if (!due(f)) return;
        if (dueSince == Clock::time_point()) dueSince = Clock::now();
        if (MsSince(dueSince) < afterMs) return;
        left = true;
        mark();
        leave(f);
      });
      f->memSQL->SetText(sql);
      Act([f] { f->actExecuteSQL->Execute(); });
    }));
  });
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}
}  // namespace

// File > Exit a second into a commit of changes over the server (its trigger on commit holds it
// for 6 s): while the server answers, the program waits for the commit, the status bar says so,
// nothing is told, and the row is committed. When the server stops answering at the Exit, the
// program gives the connection up within seconds and says that the server did not answer.
TEST(DbProgramStoppedServer, ExitDuringACommitOverTheServerWaitsForItWhileTheServerAnswers) {
  TFbPrivateServer server;
  VT_REQUIRE_PRIVATE_SERVER(server);
  const String database = server.FixtureDatabase("slow_commit");
  const fs::path root = FreshUser("vt-exit-server-commit");
  for (bool stops : {false, true}) {
    SCOPED_TRACE(stops ? "the server stops at the Exit" : "the server answers");
    const TSeenFile seen{(root / (stops ? "stops.txt" : "answers.txt")).string()};
    const int id = stops ? 2 : 1;
    const TEnded e = LeaveDuring(
        database, server.Password(), "INSERT INTO SLOW_COMMIT VALUES (" + IntToStr(id) + ", 6000)",
        [](TfrmMain* f) { return f->dmQuery->Committing(); }, 1000,
        [&server, stops](TfrmMain* f) {
          if (stops) server.Stop();
          f->FileExit1->Execute();
        },
        seen);
    server.Resume();
    ASSERT_GE(e.afterMs, 0) << "the program ended before Exit: " << e.status;
    EXPECT_TRUE(e.ended) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
    const std::vector<std::string> boxes = seen.Lines("box"), panels = seen.Lines("panel");
    if (!stops) {
      EXPECT_GE(e.afterMs, 4000) << "the program waited for the commit";
      EXPECT_TRUE(boxes.empty()) << boxes[0];
      EXPECT_TRUE(AnyContains(panels, ServerCommitCloseText)) << (panels.empty() ? "" : panels.back());
      const std::string count = server.Isql(database, "SELECT 'ROWS=' || COUNT(*) FROM SLOW_COMMIT WHERE ID = 1;");
      EXPECT_NE(count.find("ROWS=1"), std::string::npos) << count;
    } else {
      EXPECT_LT(e.afterMs, 9000) << "the connection was given up";
      EXPECT_TRUE(AnyContains(boxes, ConnectionAbandonedText)) << (boxes.empty() ? "no box" : boxes[0]);
      EXPECT_FALSE(AnyContains(panels, ServerCommitCloseText));
    }
  }
  fs::remove_all(root);
}

// A termination signal a second into a commit of the embedded engine that takes 6 s: the program
// ends once the commit has (no stop deadline cuts it), as after File > Exit, says once on the
// error output that it waits for the commit, and the row is committed.
TEST(DbProgramStoppedServer, ATerminationSignalDuringAnEmbeddedCommitWaitsForIt) {
  const String database = FbFixtureDatabase("slow_commit");
  const fs::path root = FreshUser("vt-sigterm-commit");
  const TSeenFile seen{(root / "seen.txt").string()};
  const String errors = (root / "stderr.txt").string();
  const TEnded e = LeaveDuring(
      database, "", "INSERT INTO SLOW_COMMIT VALUES (1, 6000)", [](TfrmMain* f) { return f->dmQuery->Committing(); },
      1000, [](TfrmMain*) { ::kill(::getpid(), SIGTERM); }, seen,
      [errors](TfrmMain*) {
        const int fd = ::open(errors.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) ::dup2(fd, STDERR_FILENO);
      });
  ASSERT_GE(e.afterMs, 0) << "the program ended before the signal: " << e.status;
  EXPECT_TRUE(e.ended) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
  EXPECT_GE(e.afterMs, 4000) << "the program waited for the commit";
  const std::string written = ShellOutput("cat '" + errors + "'");
  const std::string told = "a commit is under way after the termination signal";
  const size_t first = written.find(told);
  EXPECT_NE(first, std::string::npos) << written;
  EXPECT_EQ(written.find(told, first + 1), std::string::npos) << "told twice:\n" << written;
  const std::string count = ShellOutput(
      "echo \"SELECT 'ROWS=' || COUNT(*) FROM SLOW_COMMIT;\" | isql-fb -q -user SYSDBA '" + database + "' 2>&1");
  EXPECT_NE(count.find("ROWS=1"), std::string::npos) << count;
  fs::remove_all(root);
}

// File > Exit during a long statement of the embedded engine, which then undoes thousands of
// inserted rows (the close gives the call up again and again meanwhile): the statement is
// stopped, the status bar says that its changes are being undone, no message box waits for an
// answer, and nothing was changed.
TEST(DbProgramStoppedServer, ExitDuringALongEmbeddedStatementStopsItWithNoBox) {
  const String database = FbFixtureDatabase("slow_commit");
  const fs::path root = FreshUser("vt-exit-statement");
  const TSeenFile seen{(root / "seen.txt").string()};
  const TEnded e = LeaveDuring(
      database, "",
      "EXECUTE BLOCK AS\n"
      "  DECLARE I INTEGER = 0;\n"
      "BEGIN\n"
      "  WHILE (I < 200000) DO BEGIN\n"
      "    INSERT INTO SLOW_COMMIT VALUES (:I, 0);\n"
      "    I = I + 1;\n"
      "  END\n"
      "  WHILE (1 = 1) DO I = I + 1;\n"
      "END",
      [](TfrmMain* f) { return f->dmQuery->RunState() == rsRunning; }, 1500,
      [](TfrmMain* f) { f->FileExit1->Execute(); }, seen,
      // The close gives the call up often, as a slower undo would see it given up, and waits for
      // the undo to end.
      [](TfrmMain* f) {
        f->CloseAbandonMs = 100;
        f->CloseGiveUpMs = 60000;
      });
  ASSERT_GE(e.afterMs, 0) << "the program ended before Exit: " << e.status;
  EXPECT_TRUE(e.ended) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
  const std::vector<std::string> boxes = seen.Lines("box"), panels = seen.Lines("panel");
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_TRUE(AnyContains(panels, QueryWaitStopping)) << (panels.empty() ? "" : panels[0]);
  EXPECT_FALSE(AnyContains(panels, QueryWaitRunning));
  const std::string count = ShellOutput(
      "echo \"SELECT 'ROWS=' || COUNT(*) FROM SLOW_COMMIT;\" | isql-fb -q -user SYSDBA '" + database + "' 2>&1");
  EXPECT_NE(count.find("ROWS=0"), std::string::npos) << count;
  fs::remove_all(root);
}

namespace {
// The sweep's moments go in three groups, a test each, so that ctest runs them side by side: each
// takes every third moment after either commit.
constexpr int kSweepGroups = 3;
class DbProgramStoppedServerSweep : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(DbProgramStoppedServer, DbProgramStoppedServerSweep, ::testing::Range(0, kSweepGroups));
}  // namespace

// File > Exit at a sweep of moments in the first second after Execute of a long statement on the
// embedded engine, after a result whose commit (the first step of Execute) takes 1.5 s and after
// one committed at once: the program ends within 5 s every time with no box left waiting; an Exit
// during the commit lets it end but starts no statement after it, and one after the statement
// started stops it (it never shows its row).
TEST_P(DbProgramStoppedServerSweep, ExitAtAnyMomentOfALongStatementsStartEndsTheProgram) {
  const String database = FbFixtureDatabase("slow_commit");
  const fs::path root = FreshUser("vt-exit-sweep");
  int duringCommit = 0, moments = 0;
  for (int commitMs : {1500, 0}) {
    for (long exitAfterMs : {0L, 20L, 50L, 100L, 200L, 300L, 500L, 700L, 1000L}) {
      if (moments++ % kSweepGroups != GetParam()) continue;
      const String moment = std::to_string(commitMs) + "-" + std::to_string(exitAfterMs);
      SCOPED_TRACE("Exit " + std::to_string(exitAfterMs) + " ms after Execute, the commit before it " +
                   std::to_string(commitMs) + " ms");
      const TSeenFile seen{(root / ("seen-" + moment + ".txt")).string()};
      const TEnded e = RunProgramProcess([&](const std::function<void()>& mark) {
        char name[] = "vantorelle";
        char* argv[] = {name, nullptr};
        _exit(RunProgram(1, argv, [&](TfrmMain* f) {
          ConnectTo(f, database, "");
          if (!f->dmServerProperties->Connected()) _exit(8);
          // A result whose transaction holds a row of SLOW_COMMIT: Execute commits it first.
          f->memSQL->SetText("EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN INSERT INTO SLOW_COMMIT VALUES (1, " +
                             std::to_string(commitMs) + "); N = 1; SUSPEND; END");
          Act([f] { f->actExecuteSQL->Execute(); });
          auto exited = std::make_shared<bool>(false);
          auto* watch = new TTimer(f);
          watch->SetInterval(100);
          watch->SetOnTimer([&seen, f, exited, rows = String()](TObject*) mutable {
            if (auto* m = dynamic_cast<TMessageForm*>(Screen->ActiveForm())) {
              seen.Add("box", m->MessageText());
              m->SetModalResult(mrOk);
            }
            if (*exited && f->StatusBar->Panels(1)->Text != rows)
              seen.Add("rows", rows = f->StatusBar->Panels(1)->Text);
          });
          const TdmQuery::TQueryEvent follow = f->dmQuery->OnRunStateChange;
          f->dmQuery->OnRunStateChange = [&seen, follow, exited](TdmQuery* q) {
            if (q->RunState() == rsRunning) seen.Add("started", *exited ? "after Exit" : "before Exit");
            follow(q);
          };
          auto* exit = new TTimer(f);
          exit->SetInterval(static_cast<UINT>(std::max(1L, exitAfterMs)));
          exit->SetOnTimer([&mark, &seen, f, exit, exited](TObject*) {
            exit->SetEnabled(false);
            if (f->dmQuery->Committing()) seen.Add("exit", "during the commit");
            *exited = true;
            mark();
            f->FileExit1->Execute();
          });
          f->memSQL->SetText("SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D");
          Act([f] { f->actExecuteSQL->Execute(); });
        }));
      });
      ASSERT_GE(e.afterMs, 0) << "the program ended before Exit: " << e.status;
      EXPECT_TRUE(e.ended) << "the program did not end";
      EXPECT_LT(e.afterMs, 5000);
      EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
      const std::vector<std::string> boxes = seen.Lines("box"), rows = seen.Lines("rows");
      EXPECT_TRUE(boxes.empty()) << boxes[0];
      EXPECT_EQ(std::count(rows.begin(), rows.end(), "Row count: 1"), 0) << "the statement ran to its end";
      if (!seen.Lines("exit").empty()) {
        ++duringCommit;
        EXPECT_EQ(seen.Lines("started"), std::vector<std::string>{}) << "a statement started after Exit";
      }
    }
  }
  EXPECT_GT(duringCommit, 0) << "no Exit came during the commit before the statement";
  fs::remove_all(root);
}
