// Steps of the real program's tests on the Qt shell: a fresh user, an action run as its menu item
// runs it, and a connect through the dialog as a user fills it in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/MainForm.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

// A user of its own below a fresh folder, on the offscreen platform.
inline std::filesystem::path FreshUser(const char* name) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "home");
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return root;
}

// Runs an action as its menu item does: its error reaches the application's handler.
inline void Act(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    Application->HandleException(nullptr, std::current_exception());
  }
}

// Connects through the dialog, as a user fills it in (an empty name keeps what it shows).
inline void ConnectTo(TfrmMain* f, const String& database, const String& password) {
  TTimer timer(nullptr);
  timer.SetInterval(50);
  timer.SetOnTimer([&](TObject*) {
    auto* d = dynamic_cast<TdlgConnectToDB*>(Screen->ActiveForm());
    if (!d) return;
    timer.SetEnabled(false);
    if (!database.empty()) {
      d->SetDatabaseName(database);
      d->SetUserName("SYSDBA");
      d->SetPassword(password);
    }
    d->SetModalResult(mrOk);
  });
  Act([f] { f->actConnect->Execute(); });
}
