// The real program on the Qt shell over a long day: message boxes and dialogs shown and closed a
// thousand times leave no widget and no memory behind, and Alt and a menu's letter pressed while
// the window waits for the server (a stopped server, a long fetch) open the menu and type nothing
// into the SQL.

#include <gtest/gtest.h>

#include "ProgramSteps.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/MainForm.h"
#include "app/Program.h"
#include "platform/forms/ActnMan.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Menus.h"
#include "platform/win/QtShell.h"
#include "support/FbFixture.h"
#include "support/HeapInUse.h"
#include "support/Resident.h"

namespace fs = std::filesystem;

namespace {

// Real Qt key events posted to the window, as the window system sends them.
void PostKeys(HWND top, std::initializer_list<std::pair<const char*, bool>> keys) {
  for (auto [key, down] : keys) {
    String text;
    if (down && std::strlen(key) == 5) text = String(1, static_cast<char>(std::tolower(key[4])));  // "Key_H"
    QtShellPostKey(top, key, down, text);
  }
}
void PostAltH(HWND top) { PostKeys(top, {{"Key_Alt", true}, {"Key_H", true}, {"Key_H", false}, {"Key_Alt", false}}); }

// While it lives: each time the window's menu bar has a menu dropped down, the first item of that
// menu is noted and Escape is pressed, as a user who opened it by mistake.
struct TMenuWatch {
  std::vector<String> opened;
  TTimer timer{nullptr};
  explicit TMenuWatch(TfrmMain* f) {
    timer.SetInterval(50);
    timer.SetOnTimer([this, f](TObject*) {
      TPopupMenu* menu = f->ActionMainMenuBar->DropDownMenu();
      if (!menu || !menu->WindowHandle()) return;
      opened.push_back(menu->Items()->Count() ? menu->Items()->Items(0)->Caption() : String());
      PostKeys(f->Handle(), {{"Key_Escape", true}, {"Key_Escape", false}});
    });
  }
};

}  // namespace

// A thousand message boxes and dialogs through the program's own calls, each closed with
// Escape: after a warm-up the live widgets are as many as before and the resident memory stays
// (a host left behind costs from 50 kB for a short box to over 1 MB for a long one).
TEST(DbProgramLoop, ClosedBoxesAndDialogsLeaveNoMemoryBehind) {
  const fs::path root = FreshUser("vt-boxes");
  struct {
    int widgetsBefore = 0, widgetsAfter = 0, stuck = 0;
    long kbBefore = 0, kbAfter = 0;
  } seen;
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    String longText;
    for (int i = 1; i <= 40; ++i) longText += "Line " + std::to_string(i) + " of a long message from the server.\r\n";
    const std::function<void()> shows[] = {
        [] { Application->MessageBox("Statement failed.", Application->Title(), MB_OK | MB_ICONSTOP); },
        [&] { Application->MessageBox(longText, Application->Title(), MB_OK | MB_ICONSTOP); },
        [f] { f->actHelpAbout->Execute(); },
        [f] { f->actOptions->Execute(); },
    };
    // A box that Escape did not reach is closed all the same, and counted.
    TTimer rescue(nullptr);
    rescue.SetInterval(2000);
    rescue.SetOnTimer([&](TObject*) {
      if (TCustomForm* d = Screen->ActiveForm(); d && d != f) {
        ++seen.stuck;
        d->SetModalResult(mrCancel);
      }
    });
    const auto round = [&](int times) {
      for (int i = 0; i < times; ++i)
        for (const auto& show : shows) {
          PostKeys(f->Handle(), {{"Key_Escape", true}, {"Key_Escape", false}});
          show();
          Application->ProcessMessages();
        }
    };
    round(25);
    seen.widgetsBefore = QtShellLiveWidgets();
    seen.kbBefore = ResidentKb();
    round(250);
    seen.widgetsAfter = QtShellLiveWidgets();
    seen.kbAfter = ResidentKb();
    f->FileExit1->Execute();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.stuck, 0);
  EXPECT_EQ(seen.widgetsAfter, seen.widgetsBefore);
#if VT_HEAP_COUNTED  // the address sanitizer keeps what is freed aside for a while
  EXPECT_LT(seen.kbAfter - seen.kbBefore, 8 * 1024) << "resident kB after 1,000 boxes and dialogs";
#endif
  fs::remove_all(root);
}

// Alt+H pressed while the window waits (for a stopped server, and between the packets of a
// long fetch on the embedded engine) reaches the window in one go once it handles its messages:
// the Help menu drops down, and the SQL keeps its text.
TEST(DbProgramLoop, AltAndAMenuLetterDuringAWaitOpenTheMenuOnly) {
  TFbPrivateServer server;
  VT_REQUIRE_PRIVATE_SERVER(server);
  const String database = server.FixtureDatabase("query");
  const fs::path root = FreshUser("vt-wait-keys");
  struct TSeen {
    std::vector<String> opened;
    String sql;
  } fetch, stopped;
  const String fetchSQL =
      "SELECT A.ORDER_ID, A.LINE_NO, B.ID, B.NAME FROM ORDER_LINES A CROSS JOIN CUSTOMERS B ROWS 1000000";
  const String stoppedSQL = "SELECT COUNT(*) FROM B";
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    // The demo database on the embedded engine: the keys come between two packets, and once the
    // menu has shown, Ctrl+Q ends the fetch.
    ConnectTo(f, {}, {});
    {
      TMenuWatch watch(f);
      int slices = 0;
      const TdmQuery::TQueryEvent pump = f->dmQuery->OnFetchProgress;
      f->dmQuery->OnFetchProgress = [&](TdmQuery* q) {
        if (++slices == 2) PostAltH(f->Handle());
        if (slices > 2 && !watch.opened.empty())
          PostKeys(f->Handle(), {{"Key_Control", true}, {"Key_Q", true}, {"Key_Q", false}, {"Key_Control", false}});
        pump(q);
      };
      f->memSQL->SetText(fetchSQL);
      f->memSQL->Control()->SetFocus();
      Act([f] { f->actExecuteSQL->Execute(); });
      while (f->dmQuery->Busy()) Application->HandleMessage();
      f->dmQuery->OnFetchProgress = pump;
      fetch.opened = watch.opened;
      fetch.sql = f->memSQL->Text();
    }
    // The private server, stopped while Execute waits for it; it answers again after 1.5 s.
    ConnectTo(f, database, server.Password());
    {
      TMenuWatch watch(f);
      TTimer keys(nullptr);
      int ticks = 0;
      keys.SetInterval(100);
      keys.SetOnTimer([&](TObject*) {
        if (++ticks == 3) PostAltH(f->Handle());
        if (ticks == 15) server.Resume();
      });
      f->memSQL->SetText(stoppedSQL);
      f->memSQL->Control()->SetFocus();
      server.Stop();
      Act([f] { f->actExecuteSQL->Execute(); });
      while (f->dmQuery->Busy()) Application->HandleMessage();
      server.Resume();
      stopped.opened = watch.opened;
      stopped.sql = f->memSQL->Text();
    }
    f->FileExit1->Execute();
  });
  server.Resume();
  EXPECT_EQ(code, 0);
  const struct {
    const char* what;
    const TSeen& seen;
    const String& sql;
  } cases[] = {{"long fetch", fetch, fetchSQL}, {"stopped server", stopped, stoppedSQL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.seen.opened, std::vector<String>{"&Contents"}) << "the Help menu dropped down once";
    EXPECT_EQ(c.seen.sql, c.sql) << "nothing typed into the SQL";
  }
  fs::remove_all(root);
}
