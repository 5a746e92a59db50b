#include "app/Program.h"

#include <QApplication>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "analyzer/ServerWait.h"
#include "analyzer/Settings.h"
#include "analyzer/ui/DemoDatabase.h"
#include "analyzer/ui/Images.h"
#include "analyzer/ui/MainForm.h"
#include "editors-extended/kcEditorsRegister.h"
#include "filter-builder/kcFilterExtendedEditHelpers.h"
#include "platform/core/FormatSettings.h"
#include "platform/forms/Dialogs.h"
#include "platform/ib/IBIntf.h"
#include "platform/win/QtShell.h"
#include "platform/win/ShellApi.h"

#ifndef VT_VERSION
#define VT_VERSION "0.1"
#endif

namespace {
std::atomic<bool> gStopRequested{false};
std::atomic<int> gStopSignals{0};
int gStopPipe[2] = {-1, -1};
// While a start-up box waits for an answer, with no window yet to close, a signal ends the
// program at once.
std::atomic<bool> gEndAtOnce{false};
extern "C" void RequestStop(int sig) {
  // A second signal does not wait for the first one's close.
  if (gEndAtOnce || gStopSignals.fetch_add(1) > 0) _exit(128 + sig);
  gStopRequested = true;
  if (gStopPipe[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(gStopPipe[1], &c, 1);
  }
}

// A termination signal closes the window as the user would; when that close has not ended the
// program after StopDeadlineMs (the window thread held by something a close cannot reach), the
// program ends all the same.
class TStopWatchdog {
public:
  TStopWatchdog() {
    gStopSignals = 0;
    gStopRequested = false;
    if (pipe2(gStopPipe, O_CLOEXEC) != 0) gStopPipe[0] = gStopPipe[1] = -1;
    if (gStopPipe[0] >= 0) fThread = std::thread([this] { Watch(); });
  }
  ~TStopWatchdog() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fDone = true;
    }
    fDoneChanged.notify_all();
    if (gStopPipe[1] >= 0) {
      const char c = 0;
      [[maybe_unused]] const ssize_t n = write(gStopPipe[1], &c, 1);
    }
    if (fThread.joinable()) fThread.join();
    for (int& fd : gStopPipe) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
  TStopWatchdog(const TStopWatchdog&) = delete;
  TStopWatchdog& operator=(const TStopWatchdog&) = delete;

private:
  void Watch() {
    char c = 0;
    while (read(gStopPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    std::unique_lock<std::mutex> lock(fMutex);
    if (fDone) return;
    const auto done = [this] { return fDone; };
    bool told = false;
    while (!fDoneChanged.wait_for(lock, std::chrono::milliseconds(StopDeadlineMs), done)) {
      if (TCommitUnderWay::Count() == 0) break;
      // A commit runs to its end (its work would be lost): the deadline runs again after it.
      if (!std::exchange(told, true)) {
        std::fputs("InterBase Vantorelle: a commit is under way after the termination signal; ending after it.\n",
                   stderr);
        std::fflush(stderr);
      }
      while (TCommitUnderWay::Count() > 0)
        if (fDoneChanged.wait_for(lock, std::chrono::milliseconds(50), done)) return;
    }
    if (fDone) return;
    std::fputs("InterBase Vantorelle: the window did not close in time after the termination signal; ending.\n",
               stderr);
    _exit(128 + SIGTERM);
  }
  std::mutex fMutex;
  std::condition_variable fDoneChanged;
  bool fDone = false;
  std::thread fThread;
};

const char* const kTitle = "InterBase Vantorelle";

// Termination and interrupt close the window as the user would. The client library (the
// embedded engine above all, loaded at its first local attachment) puts handlers of its own in
// their place, which would only end its connections and leave the program running: ours are
// put back whenever they were taken.
void KeepStopHandlers() {
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == RequestStop && !(current.sa_flags & SA_SIGINFO))
      continue;
    struct sigaction ours {};
    ours.sa_handler = RequestStop;
    sigemptyset(&ours.sa_mask);
    sigaction(sig, &ours, nullptr);
  }
}

// A message box before the window exists: a signal meanwhile ends the program.
void StartUpMessage(const String& text, UINT flags) {
  KeepStopHandlers();
  gEndAtOnce = true;
  MessageBox(HWND(), text, kTitle, flags);
  gEndAtOnce = false;
}

String Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? String(v) : String();
}

// The window system the platform plugin needs is there, or the reason it is not.
bool DisplayAvailable(String& reason) {
  const String platform = Env("QT_QPA_PLATFORM");
  if (platform.rfind("xcb", 0) == 0 && Env("DISPLAY").empty()) {
    reason = "no X display is set (DISPLAY is empty)";
    return false;
  }
  if (platform.rfind("wayland", 0) == 0 && Env("WAYLAND_DISPLAY").empty()) {
    reason = "no Wayland display is set (WAYLAND_DISPLAY is empty)";
    return false;
  }
  return true;
}

// A failure of the demo database is told once; the program goes on without it.
String PrepareDemoDatabase() {
  const String demo = DemoDatabaseFileName();
  if (demo.empty()) return String();
  try {
    EnsureDemoDatabase(demo);
    String settings;
    try {
      settings = GetSettingsFileName();
    } catch (Exception&) {
      return demo;  // the window says what is wrong with the settings file
    }
    // The demo is there all the same when the settings file cannot take it (made read-only).
    try {
      RememberDemoConnection(settings, demo);
    } catch (Exception& e) {
      StartUpMessage(e.Message(), MB_OK | MB_ICONWARNING);
    }
    return demo;
  } catch (Exception& e) {
    StartUpMessage("The demo database could not be prepared.\r\n\r\n" + e.Message(), MB_OK | MB_ICONWARNING);
  }
  return String();
}
}  // namespace

int RunProgram(int argc, char** argv, std::function<void(TfrmMain*)> started) {
  PreparePlatformPlugin();
  String reason;
  if (!DisplayAvailable(reason)) {
    std::fprintf(stderr, "%s needs a graphical display: %s.\n", kTitle, reason.c_str());
    return 2;
  }
  PrepareEmbeddedEngineLock();
  QApplication app(argc, argv);
  ApplyLocaleFormatSettings();
  InstallQtShell();
  Application->Initialize();
  Application->SetTitle(kTitle);
  LoadAnalyzerIcon(Application->Icon());
  // The editor kinds and their filter helpers are looked up by every grid column and filter.
  InitializeExtendedEditors();
  RegisterExtendedFilterEditHelpers();
  SetVersionResource({{"CompanyName", "Kestrum"},
                      {"FileDescription", kTitle},
                      {"FileVersion", String(VT_VERSION) + ".0.0"},
                      {"InternalName", "vantorelle"},
                      {"LegalCopyright", "Copyright (C) Kestrum. All rights reserved."},
                      {"OriginalFileName", "vantorelle"},
                      {"ProductName", kTitle},
                      {"ProductVersion", VT_VERSION}});
  // From here on a signal ends the program at every stage: before the window exists, the
  // watchdog ends it (at once while a start-up box waits).
  TStopWatchdog watchdog;
  KeepStopHandlers();
  String demo;
  if (!TryIBLoad())
    StartUpMessage(
        "InterBase client not found.  You must install the InterBase client software to use this program.", MB_OK);
  else
    demo = PrepareDemoDatabase();
  KeepStopHandlers();
  TfrmMain* main = nullptr;
  Application->CreateForm(main);
  // A close that a client call still holds after its grace period: what the user asked for is
  // done, the settings are all on disk (each is saved when it changes), and the server rolls back
  // what was not committed. The call cannot be waited for, so the process ends as it is.
  main->OnCloseHeld = [] {
    std::fputs("InterBase Vantorelle: a call to the server did not end in time after Exit; ending.\n", stderr);
    std::fflush(stderr);
    _exit(0);
  };
  auto* stopWatch = new TTimer(main);
  stopWatch->SetInterval(200);
  stopWatch->SetOnTimer([main](TObject*) {
    KeepStopHandlers();
    if (gStopRequested.exchange(false)) main->CloseUnattended();
  });
  if (!demo.empty()) main->memSQL->SetText(DemoSQL);
  if (started) {
    auto* timer = new TTimer(main);
    timer->SetInterval(1);
    timer->SetOnTimer([main, timer, started](TObject*) {
      timer->SetEnabled(false);
      started(main);
    });
  }
  Application->Run();
  // From here a signal ends the program at once.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  main->Free();
  UnregisterExtendedFilterEditHelpers();
  FinalizeExtendedEditors();
  RemoveQtShell();
  IBShutdown();
  return 0;
}
