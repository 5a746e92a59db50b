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

// The window manager is told the title bar and sizes the style asks for: a box and a dialog
// have a dialog's frame without minimise and maximise buttons and keep their size; a dialog
// without border icons has no buttons at all and only the drags its constraints allow; a main
// window has every button and any size.
TEST(QtShellModal, DialogsHaveTheTitleBarAndSizesOfADialog) {
  TShell shell;
  TForm main(nullptr);
  main.SetCaption("main");
  main.SetBounds(50, 50, 600, 400);
  Application->SetMainForm(&main);
  main.Show();
  TForm dialog(nullptr);
  dialog.SetCaption("dialog");
  dialog.SetBorderStyle(bsDialog);
  dialog.SetBorderIcons(TBorderIcons{biSystemMenu});
  dialog.SetBounds(100, 100, 300, 200);
  TForm connect(nullptr);
  connect.SetCaption("connect");
  connect.SetBorderIcons(TBorderIcons{});
  connect.SetBounds(100, 100, 480, 237);
  connect.Constraints()->MinWidth = 480;
  connect.Constraints()->MinHeight = 237;
  connect.Constraints()->MaxHeight = 237;
  // "<caption>: <kind> <buttons> <sizes>": buttons as "-_X" (minimise, maximise, close); sizes
  // "fixed" (least and most are the window's size) or "<least> <most>" (0: no limit).
  const auto frame = [](TCustomForm* form) {
    const TQtShellFrame f = QtShellHostFrame(form->Handle());
    String s = form->Caption() + ": " + (f.dialog ? "dialog " : "window ");
    s += f.minimize ? '-' : '.';
    s += f.maximize ? '_' : '.';
    s += f.close ? 'X' : '.';
    const SIZE own{form->Width(), form->Height()};
    if (f.minSize == own && f.maxSize == own)
      return s + " fixed";
    return s + " " + std::to_string(f.minSize.cx) + "x" + std::to_string(f.minSize.cy) + " " +
           std::to_string(f.maxSize.cx) + "x" + std::to_string(f.maxSize.cy);
  };
  std::vector<String> seen;
  const auto seeActive = [&] {
    TCustomForm* shown = Screen->ActiveForm();
    seen.push_back(frame(shown));
    shown->SetModalResult(mrCancel);
  };
  WhileShown([] { Application->MessageBox("Statement failed.", "box", MB_OK | MB_ICONSTOP); }, seeActive);
  WhileShown([&] { dialog.ShowModal(); }, seeActive);
  WhileShown([&] { connect.ShowModal(); }, seeActive);
  seen.push_back(frame(&main));
  EXPECT_EQ(seen, (std::vector<String>{"box: dialog ..X fixed", "dialog: dialog ..X fixed",
                                       "connect: dialog ... 480x237 0x237", "main: window -_X 0x0 0x0"}));
  Application->SetMainForm(nullptr);
}
