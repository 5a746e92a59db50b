// Message boxes and modal forms on the Qt shell: each is owned by the program's active window,
// so that the window manager keeps it in front of that window, and a box is wide enough for the
// window manager to write its title whole.

#include <gtest/gtest.h>

#include <functional>

#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/win/QtShell.h"
#include "platform/win/TestDriver.h"

namespace {
struct TShell {
  TShell() {
    EnsureShellApplication();
    Application->Initialize();
    win::ResetAll();
    InstallQtShell();
  }
  ~TShell() {
    RemoveQtShell();
    win::ResetAll();
  }
};

// Runs `inside` at the first tick of a timer, which comes from the loop of the modal window
// that `show` puts up.
void WhileShown(const std::function<void()>& show, const std::function<void()>& inside) {
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.SetOnTimer([&](TObject*) {
    timer.SetEnabled(false);
    inside();
  });
  show();
}

String Over(HWND wnd, TCustomForm* main, TCustomForm* dialog) {
  const HWND parent = QtShellHostTransientParent(wnd);
  return parent == main->Handle() ? "main" : dialog && parent == dialog->Handle() ? "dialog" : "none";
}
}  // namespace

// A box shown while the main window is active is transient for the main window's host; a modal
// form too, and a box shown from that form is transient for the form's. The form is unowned
// again once it is closed.
TEST(QtShellModal, BoxesAndFormsAreTransientForTheActiveWindow) {
  TShell shell;
  TForm main(nullptr);
  main.SetCaption("InterBase Vantorelle");
  main.SetBounds(50, 50, 600, 400);
  Application->SetMainForm(&main);
  main.Show();
  TForm dialog(nullptr);
  dialog.SetBorderStyle(bsDialog);
  dialog.SetBounds(100, 100, 300, 200);
  std::vector<String> seen;
  const auto closeActive = [&] {
    TCustomForm* shown = Screen->ActiveForm();
    seen.push_back(shown->Caption() + " over " + Over(shown->Handle(), &main, &dialog));
    shown->SetModalResult(mrCancel);
  };
  WhileShown([] { Application->MessageBox("Statement failed.", "box", MB_OK | MB_ICONSTOP); }, closeActive);
  dialog.SetCaption("dialog");
  WhileShown([&] { dialog.ShowModal(); },
             [&] {
               seen.push_back("dialog over " + Over(dialog.Handle(), &main, &dialog));
               WhileShown([] { Application->MessageBox("Statement failed.", "box", MB_OK | MB_ICONSTOP); },
                          closeActive);
               dialog.SetModalResult(mrOk);
             });
  EXPECT_EQ(seen, (std::vector<String>{"box over main", "dialog over main", "box over dialog"}));
  EXPECT_FALSE(GetWindow(dialog.Handle(), GW_OWNER));
  Application->SetMainForm(nullptr);
}

// A one-line message: the box is as wide as its title needs in a window manager's title bar,
// within the work area; a title that needs less leaves the width to the message and buttons.
TEST(QtShellModal, TheBoxIsWideEnoughForItsTitle) {
  TShell shell;
  const int room = (Screen->WorkAreaRect().right - Screen->WorkAreaRect().left) * 9 / 10;
  const int buttonsOnly = TMessageForm("", "x", mtCustom, {{"OK", mrOk}}, 0, mrOk).Width();
  for (const String& title : {String("InterBase Vantorelle"), String("Error"), String(300, 'W')}) {
    SCOPED_TRACE(title);
    TMessageForm box(title, "Statement failed.", mtError, {{"OK", mrOk}}, 0, mrOk);
    ASSERT_GT(TitleBarWidth(title), 0);
    EXPECT_GE(box.Width(), std::min(TitleBarWidth(title), room));
    EXPECT_LE(box.Width(), room);
    EXPECT_GE(box.Width(), buttonsOnly);
  }
}
