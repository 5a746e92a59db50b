// Actions, menus and bars: short cuts, updates, edit actions on the focused edit, popup menus,
// the main menu bar and tool bar, the customize dialog, file dialogs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FormsTestUtil.h"
#include "platform/forms/ActnMan.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdActns.h"
#include "platform/gdi/Printers.h"

using Lines = std::vector<String>;

namespace {
void QueueKeys(TTestSession& s, std::initializer_list<WORD> keys) {
  for (WORD k : keys) s.QueueKey(k, true), s.QueueKey(k, false);
}

struct TActionForm : TForm {
  TActionForm() : TForm(nullptr) {
    SetBorderStyle(bsNone);
    SetBounds(0, 0, 400, 300);
    manager = new TActionManager(this);
    run = NewAction(manager, "&Run", MenuShortCut('R', TShiftState{ssCtrl}));
    run->Category = "Query";
    run->OnExecute = [this](TObject*) { log.push_back("run"); };
    exitAction = new TFileExit(this);
    exitAction->SetActionList(manager);
    copy = new TEditCopy(this);
    copy->SetActionList(manager);
    undo = new TEditUndo(this);
    undo->SetActionList(manager);
    menu = new TActionMainMenuBar(this);
    menu->SetParent(this);
    menu->SetActionManager(manager);
    TActionClientItem* file = menu->Items()->Add();
    file->Caption = "&File";
    file->Add()->Action = run;
    file->Add()->Caption = "-";
    file->Add()->Action = exitAction;
    tools = new TActionToolBar(this);
    tools->SetParent(this);
    tools->SetTop(30);
    tools->SetActionManager(manager);
    tools->Items()->Add()->Action = run;
    edit = new TEdit(this);
    edit->SetParent(this);
    edit->SetBounds(10, 100, 150, 21);
  }
  TActionManager* manager;
  TAction* run;
  TFileExit* exitAction;
  TEditCopy* copy;
  TEditUndo* undo;
  TActionMainMenuBar* menu;
  TActionToolBar* tools;
  TEdit* edit;
  Lines log;
};
}  // namespace

TEST(Actions, ShortCutsUpdatesAndEditActions) {
  TFormsSession s;
  TActionForm f;
  f.Show();
  ASSERT_TRUE(f.edit->Focused());
  s.KeyDown(VK_CONTROL);
  s.Key('R');
  s.KeyUp(VK_CONTROL);
  EXPECT_EQ(f.log, (Lines{"run"}));
  EXPECT_EQ(f.edit->Text(), "") << "the short cut's key makes no character";
  // An update handler that disables the action stops its short cut.
  f.run->OnUpdate = [&](TObject*) { f.run->SetEnabled(false); };
  s.KeyDown(VK_CONTROL);
  s.Key('R');
  s.KeyUp(VK_CONTROL);
  EXPECT_EQ(f.log.size(), 1u);
  // Edit actions follow the focused edit: copy needs a selection, undo an edit.
  Application->DoIdle();
  EXPECT_FALSE(f.copy->Enabled());
  EXPECT_FALSE(f.undo->Enabled());
  s.Type("select me");
  f.edit->SelectAll();
  Application->DoIdle();
  EXPECT_TRUE(f.copy->Enabled());
  EXPECT_TRUE(f.undo->Enabled());
  Clipboard()->SetAsText("");
  EXPECT_TRUE(f.copy->Execute());
  EXPECT_EQ(Clipboard()->AsText(), "select me");
  f.undo->Execute();
  EXPECT_EQ(f.edit->Text(), "");
}

TEST(Actions, MainMenuBarToolBarAndPopupMenus) {
  TFormsSession s;
  TActionForm f;
  Application->SetMainForm(&f);
  f.Show();
  // The menu drops down; Down, Enter runs the first item.
  auto layout = f.menu->Layout();
  ASSERT_EQ(layout.size(), 1u);
  s.Script([&] { QueueKeys(s, {VK_DOWN, VK_RETURN}); });
  s.Click(f.menu->ClientToScreen(TPoint{layout[0].second.left + 3, 5}));
  EXPECT_EQ(f.log, (Lines{"run"}));
  // Alt+F drops it down too; Escape closes it without running anything.
  s.Script([&] { QueueKeys(s, {VK_ESCAPE}); });
  s.KeyDown(VK_MENU);
  s.Key('F', "f");
  s.KeyUp(VK_MENU);
  EXPECT_EQ(f.log.size(), 1u);
  // The tool bar button runs its action, not when the action is disabled.
  auto buttons = f.tools->Layout();
  ASSERT_EQ(buttons.size(), 1u);
  POINT b = f.tools->ClientToScreen(TPoint{buttons[0].second.left + 3, 5});
  s.Click(b);
  f.run->SetEnabled(false);
  s.Click(b);
  EXPECT_EQ(f.log, (Lines{"run", "run"}));
  // A popup menu on the edit: right click, the item's accelerator letter.
  auto* popup = new TPopupActionBar(&f);
  f.run->SetEnabled(true);
  popup->AddAction(f.run);
  popup->AddAction(nullptr);
  auto* other = new TMenuItem(popup);
  other->SetCaption("&Other");
  other->OnClick = [&](TObject*) { f.log.push_back("other"); };
  popup->Items()->Add(other);
  f.edit->SetPopupMenu(popup);
  s.Script([&] {
    EXPECT_TRUE(popup->WindowHandle());
    s.QueueKey('O', true, "o"), s.QueueKey('O', false);
  });
  s.Click(TFormsSession::At(f.edit, 5, 5), TTestSession::Button::Right);
  EXPECT_EQ(f.log, (Lines{"run", "run", "other"}));
  EXPECT_EQ(popup->PopupComponent, f.edit);
  // An item's own caption keeps its accelerator (the action's is "&Run"): Alt+F, then U.
  TActionClientItem* again = f.menu->Items()->Items(0)->Add();
  again->Action = f.run;
  again->Caption = "R&un again";
  s.Script([&] { s.QueueKey('U', true, "u"), s.QueueKey('U', false); });
  s.KeyDown(VK_MENU);
  s.Key('F', "f");
  s.KeyUp(VK_MENU);
  EXPECT_EQ(f.log, (Lines{"run", "run", "other", "run"}));
  // Exit closes the main form, which ends the application.
  f.exitAction->Execute();
  EXPECT_FALSE(f.Visible());
  MSG m;
  EXPECT_TRUE(PeekMessage(&m, HWND(), WM_QUIT, WM_QUIT, PM_NOREMOVE));
  Application->SetMainForm(nullptr);
}

// A tool bar button runs only for a press and a release on it: a press elsewhere (on a panel,
// which does not hold the mouse, or on the bar beside the button) dragged over it and let go runs
// nothing, and neither does a press on it let go elsewhere.
TEST(Actions, ToolBarButtonRunsOnlyWhenPressedAndReleasedOnIt) {
  TFormsSession s;
  TActionForm f;
  auto* panel = new TPanel(&f);
  panel->SetParent(&f);
  panel->SetBounds(200, 100, 100, 100);
  TControlStyle style = panel->ControlStyle();
  style.Exclude(csCaptureMouse);
  panel->SetControlStyle(style);
  f.Show();
  auto buttons = f.tools->Layout();
  ASSERT_EQ(buttons.size(), 1u);
  const POINT button = f.tools->ClientToScreen(TPoint{buttons[0].second.left + 3, 5});
  const POINT beside = f.tools->ClientToScreen(TPoint{buttons[0].second.right + 20, 5});
  for (const POINT from : {POINT(TFormsSession::At(panel, 10, 10)), beside}) {
    s.MoveTo(from);
    s.Press();
    s.MoveTo(button);
    s.Release();
  }
  s.MoveTo(button);
  s.Press();
  s.MoveTo(TFormsSession::At(panel, 10, 10));
  s.Release();
  EXPECT_EQ(f.log, Lines{});
  s.Click(button);
  EXPECT_EQ(f.log, (Lines{"run"}));
}

namespace {
// A menu of three rows that logs the row chosen.
TPopupMenu* LoggingMenu(TActionForm& f) {
  auto* menu = new TPopupMenu(&f);
  for (const char* caption : {"first", "second", "third"}) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    item->OnClick = [&f, caption](TObject*) { f.log.push_back(caption); };
    menu->Items()->Add(item);
  }
  return menu;
}
}  // namespace

// The release of the click that opened a menu chooses nothing, even when it is converted to the
// menu's coordinates only after the press was handled and the menu placed under the pointer (its
// second row there); a row is chosen by a release after the pointer moved over it, or by a second
// click.
TEST(Actions, MenuRowChosenOnlyAfterThePointerMovedOverItOrOnASecondClick) {
  TFormsSession s;
  TActionForm f;
  TPopupMenu* menu = LoggingMenu(f);
  auto* panel = new TPanel(&f);
  panel->SetParent(&f);
  panel->SetBounds(200, 100, 150, 150);
  const POINT at = TFormsSession::At(panel, 50, 60);
  panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { menu->Popup(at.x - 10, at.y - 30); };
  f.Show();
  // Press handled, menu placed, release converted: the release lands on the second row.
  s.MoveTo(at);
  s.Script([&] {
    EXPECT_TRUE(menu->WindowHandle()) << "the menu is still open";
    EXPECT_EQ(f.log, Lines{}) << "the opening click's release chose nothing";
    // A second click where the pointer is chooses that row.
    s.QueuePress();
    s.QueueRelease();
  });
  s.QueuePress();
  s.QueueRelease();
  s.ProcessMessages();
  EXPECT_EQ(f.log, (Lines{"second"}));
  EXPECT_FALSE(menu->WindowHandle());
  // Pressed to open, moved over the third row and let go there: chosen.
  s.Script([&] {
    s.QueueMove(POINT{at.x, at.y + 20});
    s.QueueRelease();
  });
  s.QueuePress();
  s.ProcessMessages();
  EXPECT_EQ(f.log, (Lines{"second", "third"}));
}

// The main menu bar: a quick click on an entry drops its menu down and leaves it open; a press on
// the entry dragged to a row and let go there runs that row.
TEST(Actions, MainMenuBarClickOpensAndDragChooses) {
  TFormsSession s;
  TActionForm f;
  f.Show();
  auto layout = f.menu->Layout();
  const POINT file = f.menu->ClientToScreen(TPoint{layout[0].second.left + 3, 5});
  s.MoveTo(file);
  bool open = false;
  s.Script([&] {
    open = f.menu->DropDownMenu()->WindowHandle() != HWND();
    QueueKeys(s, {VK_ESCAPE});
  });
  s.QueuePress();
  s.QueueRelease();
  s.ProcessMessages();
  EXPECT_TRUE(open);
  EXPECT_EQ(f.log, Lines{});
  s.Advance(1000);  // no double click
  s.Script([&] {
    RECT r;
    GetWindowRect(f.menu->DropDownMenu()->WindowHandle(), &r);
    s.QueueMove(POINT{r.left + 30, r.top + 10});
    s.QueueRelease();
  });
  s.Press();
  EXPECT_EQ(f.log, (Lines{"run"}));
}

// Menus and drop-down lists opened near the work area's bottom and right edges open upward and
// shift left, whole in the work area.
TEST(Actions, MenusAndDropDownsStayInsideTheWorkArea) {
  TFormsSession s;
  TActionForm f;
  const TRect work = Screen->WorkAreaRect();
  f.SetBounds(work.right - 60, work.bottom - 40, 400, 300);
  auto* combo = new TComboBox(&f);
  combo->SetParent(&f);
  combo->SetBounds(20, 2, 150, 21);
  for (int i = 0; i < 8; ++i) combo->Items()->Add("item " + std::to_string(i));
  f.tools->SetVisible(false);
  f.edit->SetVisible(false);
  f.menu->SetLeft(0);
  f.Show();
  auto inside = [&](HWND AWindow, const char* AWhat) {
    RECT r;
    ASSERT_TRUE(GetWindowRect(AWindow, &r)) << AWhat;
    EXPECT_GE(r.left, work.left) << AWhat;
    EXPECT_GE(r.top, work.top) << AWhat;
    EXPECT_LE(r.right, work.right) << AWhat;
    EXPECT_LE(r.bottom, work.bottom) << AWhat;
  };
  auto layout = f.menu->Layout();
  const TPoint entryTop = f.menu->ClientToScreen(TPoint{0, layout[0].second.top});
  s.Script([&] {
    HWND h = f.menu->DropDownMenu()->WindowHandle();
    inside(h, "the File menu");
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.bottom, entryTop.y) << "opened upward, its entry in view";
    QueueKeys(s, {VK_ESCAPE});
  });
  s.Click(f.menu->ClientToScreen(TPoint{layout[0].second.left + 3, 5}));
  TPopupMenu* menu = LoggingMenu(f);
  s.Script([&] {
    inside(menu->WindowHandle(), "a popup menu at the corner");
    QueueKeys(s, {VK_ESCAPE});
  });
  menu->Popup(work.right - 2, work.bottom - 2);
  combo->SetDroppedDown(true);
  ASSERT_TRUE(combo->DroppedDown());
  // Opened upward: the list is what lies just above the box.
  const TPoint boxTop = combo->ClientToScreen(TPoint{0, 0});
  const HWND list = WindowFromPoint(POINT{work.right - 5, boxTop.y - 5});
  EXPECT_NE(list, f.Handle());
  EXPECT_NE(list, f.menu->Handle());
  inside(list, "the combo box's list");
  RECT r;
  GetWindowRect(list, &r);
  EXPECT_EQ(r.bottom, boxTop.y);
  combo->SetDroppedDown(false);
}

// An item's own caption that names its action's (accelerators and case aside) follows the
// action's new caption, in the bar and in the menu it drops down; another wording stays.
TEST(Actions, ItemCaptionsFollowTheirActionWhileTheyNameIt) {
  TFormsSession s;
  TActionForm f;
  TActionClientItem* file = f.menu->Items()->Items(0);
  struct Case {
    const char* own;
    const char* shown;  // after the action's caption became "Run &Again"
  };
  const Case cases[] = {{"R&un", "Run &Again"}, {"run", "Run &Again"}, {"", "Run &Again"}, {"&Go", "&Go"}};
  for (const Case& c : cases) {
    TActionClientItem* item = file->Add();
    item->Action = f.run;
    item->Caption = c.own;
  }
  const int first = file->Count() - 4;
  f.run->SetCaption("Run &Again");
  TMenuItem menu(nullptr);
  FillMenuFromClients(&menu, file);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(file->Items(first + i)->DisplayCaption(), cases[i].shown) << cases[i].own;
    EXPECT_EQ(menu.Items(first + i)->Caption(), cases[i].shown) << cases[i].own;
  }
  f.run->SetCaption("Stop");
  EXPECT_EQ(file->Items(first)->DisplayCaption(), "Stop") << "and on from there";
  EXPECT_EQ(file->Items(first + 3)->DisplayCaption(), "&Go");
  // A new caption without an accelerator keeps the item's letter where it has it.
  f.run->SetCaption("&Run");
  f.run->SetCaption("Run all");
  EXPECT_EQ(file->Items(first)->DisplayCaption(), "&Run all");
  EXPECT_EQ(file->Items(first + 2)->DisplayCaption(), "Run all") << "no caption of its own";
  f.run->SetCaption("Stop");
  EXPECT_EQ(file->Items(first)->DisplayCaption(), "Stop") << "a caption without the letter";
  // An action the manager no longer holds is not followed.
  f.run->SetActionList(nullptr);
  f.run->SetCaption("Again");
  EXPECT_EQ(file->Items(first)->DisplayCaption(), "Stop");
}

TEST(Actions, CustomizeDialogAndUsageCounts) {
  TFormsSession s;
  TActionForm f;
  f.manager->SetUsageCounts(-1);
  EXPECT_EQ(f.manager->ActionBars(0)->Items.Items(0)->Items(0)->UsageCount, -1);
  TCustomizeDlg dlg(nullptr);
  dlg.ActionManager = f.manager;
  int closed = 0;
  dlg.OnClose = [&](TObject*) { ++closed; };
  auto* customize = new TCustomizeActionBars(&f);
  customize->CustomizeDlg = &dlg;
  String listed;
  s.Script([&] {
    auto* list = dynamic_cast<TListBox*>(dlg.Form()->Controls(0));
    listed = list->Items()->Strings(0);
    QueueKeys(s, {VK_ESCAPE});
  });
  EXPECT_TRUE(customize->Execute());
  EXPECT_EQ(listed, "Query: Run  Ctrl+R");
  EXPECT_EQ(closed, 1);
}

TEST(Actions, PrintSetupChoicesHoldForTheFollowingJobs) {
  TFormsSession s;
  TPrinterSetup shown;
  auto old = SetPrinterSetupProvider([&](TPrinterSetup& setup) {
    shown = setup;
    setup.OutputFileName = "/tmp/vt-chosen.pdf";
    setup.Orientation = poLandscape;
    setup.Copies = 2;
    return true;
  });
  TFilePrintSetup action(nullptr);
  action.ExecuteTarget(nullptr);
  EXPECT_EQ(shown.OutputFileName, "");
  EXPECT_EQ(Printer().OutputFileName(), "/tmp/vt-chosen.pdf");
  EXPECT_EQ(Printer().Orientation(), poLandscape);
  EXPECT_EQ(Printer().Copies(), 2);
  // The dialog starts from what was chosen; a cancel changes nothing.
  SetPrinterSetupProvider([&](TPrinterSetup& setup) {
    shown = setup;
    setup.Orientation = poPortrait;
    return false;
  });
  action.ExecuteTarget(nullptr);
  EXPECT_EQ(shown.OutputFileName, "/tmp/vt-chosen.pdf");
  EXPECT_EQ(Printer().Orientation(), poLandscape);
  Printer().SetSetup(TPrinterSetup{});
  SetPrinterSetupProvider(old);
}

// A name typed without an extension takes the extension of the filter the user chose; a filter
// of many kinds ("All files", several patterns led by a wildcard) or an index past the list leaves
// the default. Opening does the same for a name that does not exist.
TEST(Actions, FileDialogsAppendTheChosenFiltersExtension) {
  TFormsSession s;
  const String filter = "SQL file (*.sql)|*.sql|Text file (*.txt)|*.txt|Plans (*.pln;*.plan)|*.pln;*.plan|"
                        "All files (*.*)|*.*|Anything (*)|*|Logs (log*.txt)|log*.txt";
  const struct {
    int index;
    const char* typed;
    const char* saved;
  } cases[] = {
      {1, "/tmp/vt-q2", "/tmp/vt-q2.sql"},   {2, "/tmp/vt-q2", "/tmp/vt-q2.txt"},
      {3, "/tmp/vt-q2", "/tmp/vt-q2.pln"},   {4, "/tmp/vt-q2", "/tmp/vt-q2.txt"},
      {5, "/tmp/vt-q2", "/tmp/vt-q2.txt"},   {6, "/tmp/vt-q2", "/tmp/vt-q2.txt"},
      {9, "/tmp/vt-q2", "/tmp/vt-q2.txt"},   {1, "/tmp/vt-q2.txt", "/tmp/vt-q2.txt"},
      {2, "/tmp/v.t/q2", "/tmp/v.t/q2.txt"},
  };
  for (const auto& c : cases)
    for (bool saving : {true, false}) {
      SCOPED_TRACE(std::string(c.typed) + " with filter " + std::to_string(c.index) + (saving ? " saved" : " opened"));
      auto old = SetFileDialogProvider([&](TOpenDialog& d) {
        d.FileName = c.typed;
        d.FilterIndex = c.index;
        return true;
      });
      std::unique_ptr<TOpenDialog> d(saving ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
      d->Filter = filter;
      d->FilterIndex = 2;
      d->DefaultExt = saving ? "txt" : "*.txt";
      EXPECT_TRUE(d->Execute());
      EXPECT_EQ(d->FileName, c.saved);
      SetFileDialogProvider(old);
    }
}

TEST(Actions, FileDialogsThroughTheProvider) {
  TFormsSession s;
  TSaveDialog save(nullptr);
  save.DefaultExt = "txt";
  save.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
  save.FilterIndex = 2;
  String seenFilter;
  auto old = SetFileDialogProvider([&](TOpenDialog& d) {
    seenFilter = d.Filter;
    d.FileName = d.IsSave() ? "/tmp/plan" : "/tmp/query.sql";
    return true;
  });
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, "/tmp/plan.txt");
  EXPECT_EQ(seenFilter, save.Filter);
  TOpenDialog open(nullptr);
  open.DefaultExt = "txt";
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, "/tmp/query.sql") << "a name with an extension keeps it";
  // A pattern as the default extension adds its extension; an existing name without one stays.
  const String existing =
      (std::filesystem::temp_directory_path() / ("vt-noext-" + std::to_string(::getpid()))).string();
  std::ofstream(existing) << "x";
  for (auto [typed, expected] : {std::pair<String, String>{"/tmp/vt-missing-query", "/tmp/vt-missing-query.txt"},
                                 std::pair<String, String>{existing, existing}}) {
    SetFileDialogProvider([t = typed](TOpenDialog& d) {
      d.FileName = t;
      return true;
    });
    TOpenDialog patterned(nullptr);
    patterned.DefaultExt = "*.txt";
    EXPECT_TRUE(patterned.Execute());
    EXPECT_EQ(patterned.FileName, expected);
  }
  std::filesystem::remove(existing);
  SetFileDialogProvider([](TOpenDialog&) { return false; });
  EXPECT_FALSE(open.Execute());
  SetFileDialogProvider(old);
}
