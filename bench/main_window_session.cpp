// A long session in the main window: statements of every kind run through the window's Execute
// on the Qt shell (offscreen) and the embedded engine, as a user runs them for days. SELECTs
// from 1 to 50,000 rows, INSERT, UPDATE and DELETE, a table created and dropped, statements the
// server refuses (each shows a message box, closed with Escape), and a reconnect through the
// connect dialog now and then. After a warm-up the resident memory is read at the end of each
// round; the figure of a round is its growth per statement. The last line is the median of the
// rounds (goal: about 0, the memory flat).
//
//   bench_main_window_session [statements per round (default 600)] [rounds (default 5)]

#include "BenchDatabase.h"
#include "tests/support/Resident.h"
#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/MainForm.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/win/QtShell.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


// Connect as the user does: the dialog filled in and confirmed.
void Connect(TfrmMain* f, const std::string& path) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.SetOnTimer([&](TObject*) {
    auto* d = dynamic_cast<TdlgConnectToDB*>(Screen->ActiveForm());
    if (!d) return;
    timer.SetEnabled(false);
    d->SetDatabaseName(path);
    d->SetUserName("SYSDBA");
    d->SetModalResult(mrOk);
  });
  f->actConnect->Execute();
}

struct TSession {
  TfrmMain* f = nullptr;
  std::string path;
  long statements = 0, refused = 0, boxes = 0;
  std::string last;  // the statement that runs
  bool expectBox = false;

  // One statement through Execute; an error goes to the window's handler, which shows it.
  void Run(const std::string& sql, bool fails = false) {
    last = sql;
    expectBox = fails;
    f->memSQL->SetText(sql);
    try {
      f->actExecuteSQL->Execute();
    } catch (...) {
      Application->HandleException(nullptr, std::current_exception());
    }
    while (f->dmQuery->Busy()) Application->HandleMessage();
    Application->ProcessMessages();
    ++statements;
    refused += fails;
  }

  // A cycle of 16 statements; every 25th ends with a reconnect.
  void Cycle(long n) {
    static const int kRows[] = {1, 20, 500, 5000, 50000};
    for (int rows : kRows) Run("SELECT FIRST " + std::to_string(rows) + " ID, NAME, V, D, N FROM BIG");
    const std::string id = std::to_string(n);
    Run("INSERT INTO S (ID, X) VALUES (" + id + ", 'row " + id + "')");
    Run("UPDATE S SET X = 'changed' WHERE ID = " + id);
    Run("SELECT ID, X FROM S");
    Run("DELETE FROM S WHERE ID = " + id);
    Run("CREATE TABLE D" + id + " (A INTEGER, B VARCHAR(30))");
    Run("INSERT INTO D" + id + " VALUES (1, 'one')");
    Run("SELECT * FROM D" + id);
    Run("DROP TABLE D" + id);
    Run("SELECT * FROM NO_SUCH_TABLE", true);
    Run("INSERT INTO S (ID, X) VALUES ('not a number', 'x')", true);
    Run("SELECT COUNT(*) FROM BIG WHERE V > 100");
    if (n % 25 == 24) {
      f->actDisconnect->Execute();
      Connect(f, path);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long perRound = argc > 1 ? std::max(16L, std::atol(argv[1])) : 600;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The offscreen platform says at every window shown that it cannot raise it.
  if (!std::getenv("QT_LOGGING_RULES")) setenv("QT_LOGGING_RULES", "default.warning=false", 1);
  const fs::path dir = fs::temp_directory_path() / ("vt-bench-session-" + std::to_string(getpid()));
  fs::create_directories(dir / "lock");
  setenv("FIREBIRD_LOCK", (dir / "lock").c_str(), 1);
  // The window's settings go to the scratch folder.
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  int rc = 0;
  try {
    const std::string path = MakeBigTableDatabase(dir.string(), 50000);
    EnsureShellApplication();
    InstallQtShell();
    Application->Initialize();
    Application->SetTitle("InterBase Vantorelle");
    auto* form = new TfrmMain(nullptr);
    form->Show();
    Application->ProcessMessages();
    TSession s;
    s.f = form;
    s.path = path;
    // The user reads each message box and closes it with Escape (one the session did not
    // expect is told).
    Screen->OnActiveFormChange = [&s](TObject*) {
      auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
      if (!box) return;
      if (!s.expectBox && s.boxes - s.refused < 5)
        std::printf("unexpected box after \"%s\": %s\n", s.last.c_str(), box->MessageText().c_str());
      ++s.boxes;
      QtShellPostKey(box->Handle(), "Key_Escape", true);
      QtShellPostKey(box->Handle(), "Key_Escape", false);
    };
    Connect(form, path);
    if (!form->dmServerProperties->Connected()) throw std::runtime_error("could not connect to " + path);
    s.Run("CREATE TABLE S (ID INTEGER NOT NULL, X VARCHAR(30))");
    long cycle = 0;
    // Warm-up: a round's worth of statements.
    while (s.statements < perRound) s.Cycle(cycle++);
    std::printf("warm-up: %ld statements, resident %ld kB\n", s.statements, ResidentKb());
    std::vector<double> perStatement;
    for (int r = 0; r < rounds; ++r) {
      const long kb = ResidentKb(), start = s.statements;
      while (s.statements - start < perRound) s.Cycle(cycle++);
      const long grown = ResidentKb() - kb;
      perStatement.push_back(static_cast<double>(grown) / static_cast<double>(s.statements - start));
      std::printf("round %d: %ld statements, resident %ld kB (%+ld kB), %.2f kB per statement\n", r + 1,
                  s.statements - start, ResidentKb(), grown, perStatement.back());
    }
    std::printf("%ld statements in all, %ld refused, %ld message boxes, %d reconnects\n", s.statements, s.refused,
                s.boxes, static_cast<int>(cycle / 25));
    Screen->OnActiveFormChange = nullptr;
    form->Free();
    RemoveQtShell();
    std::sort(perStatement.begin(), perStatement.end());
    std::printf("resident memory per statement after warm-up (median of %d rounds, goal ~0): %.2f kB\n", rounds,
                perStatement[perStatement.size() / 2]);
  } catch (std::exception& e) {
    std::printf("failed: %s\n", e.what());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
