// What the window shows around the pages: the File menu's print caption per page, the caret
// panel's width, the PLAN Analysis text panel, and the help pages beside the program.

#include "MainFormTestUtil.h"

#include "analyzer/PlanParser.h"
#include "analyzer/ui/HelpPages.h"
#include "analyzer/ui/OptionsDialog.h"
#include "analyzer/ui/UiUtils.h"
#include "platform/win/ShellApi.h"

namespace {
TOwned<TfrmMain> ShownWindow() {
  TOwned<TfrmMain> f(new TfrmMain(nullptr));
  f->Show();
  return f;
}

String ReadFile(const String& file) { return TWindowSession::Read(file); }
}  // namespace

// The Print item of the File menu shows the action's caption of the page, with the item's
// accelerator: in the bar's items and in the menu it drops down.
TEST(GuiMainWindow, FileMenuPrintItemNamesWhatThePagePrints) {
  TWindowSession s;
  TOwned<TfrmMain> f = ShownWindow();
  TActionClientItem* file = f->ActionMainMenuBar->Items()->Items(0);
  TActionClientItem* print = nullptr;
  for (int i = 0; i < file->Count(); ++i)
    if (file->Items(i)->Action == f->actFilePrint) print = file->Items(i);
  ASSERT_TRUE(print);
  const char* captions[] = {"&Print SQL", "&Print PLAN Tree", "&Print Chart"};
  for (int page : {0, 1, 2, 0}) {
    f->SetActivePage(page);
    EXPECT_EQ(print->DisplayCaption(), captions[page]);
    TMenuItem menu(nullptr);
    FillMenuFromClients(&menu, file);
    EXPECT_EQ(menu.Items(6)->Caption(), captions[page]);
  }
}

// The caret panel is as wide as the place it shows (the fixed font: 7 pixels a character, and
// the panel's frame and padding), never narrower than it was made; the panels after it move.
TEST(GuiMainWindow, CaretPanelIsAsWideAsItsText) {
  TWindowSession s;
  TOwned<TfrmMain> f = ShownWindow();
  TStatusBar* bar = f->StatusBar;
  f->memSQL->SetText(String(233017, 'x') + "\r\nselect 1");
  f->memSQL->Control()->SetFocus();
  s.KeyDown(VK_CONTROL);
  s.Key(VK_HOME);
  s.KeyUp(VK_CONTROL);
  s.Key(VK_END);
  EXPECT_EQ(bar->Panels(0)->Text, "233018: 1");
  EXPECT_EQ(bar->Panels(0)->Width, 9 * 7 + 8);
  EXPECT_EQ(bar->PanelRect(1).left, 9 * 7 + 8);
  s.Key(VK_HOME);
  EXPECT_EQ(bar->Panels(0)->Text, "1: 1");
  EXPECT_EQ(bar->Panels(0)->Width, 50);
}

// The PLAN Analysis page's text panel wraps long SQL and PLAN text, so that every character of
// a clause is on the screen.
TEST(GuiMainWindow, PlanTextPanelShowsEveryCharacterOfALongClause) {
  TWindowSession s;
  TOwned<TfrmMain> f = ShownWindow();
  f->SetActivePage(1);
  TMemo* memo = f->memAnalysisMemo;
  memo->SetVisible(true);
  String text = "SELECT";
  for (int i = 1; i <= 40; ++i) text += " E" + std::to_string(i) + ".NAME";
  text += " FROM EMPLOYEE";
  memo->SetText(text);
  std::vector<String> rows;
  for (int i = 0; i < memo->Perform(EM_GETLINECOUNT); ++i) {
    char buf[512] = {};
    WORD room = sizeof buf;
    std::memcpy(buf, &room, sizeof room);
    rows.emplace_back(buf, static_cast<std::size_t>(
                               memo->Perform(EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf))));
  }
  ASSERT_GT(rows.size(), 1u);
  String joined;
  for (const String& row : rows) {
    EXPECT_LE(7 * static_cast<int>(TrimRight(row).size()), memo->ClientWidth() - 4) << row;
    joined += row;
  }
  EXPECT_EQ(joined, text);
}

// The help pages are beside the built program, where the Help menu and the options dialog look
// for them, and say what the tool does, its pages, menus, options and keys, and how text goes
// over a connection of no character set.
TEST(GuiHelpPages, BesideTheBuiltProgram) {
  const String program = String(VT_BINARY_DIR) + "/app/vantorelle";
  const String contents = HelpContentsFileName(program);
  EXPECT_EQ(contents, String(VT_BINARY_DIR) + "/app/Help/vantorelle.html");
  const String page = ReadFile(contents);
  for (const char* topic : {"PLAN Analysis", "Statistics", "File", "Query", "Tools", "Options", "Ctrl</kbd>+<kbd>E",
                            "Remember User name / Password / Role", "selectivity",
                            "the database's default character set"})
    EXPECT_NE(page.find(topic), String::npos) << topic;
  const String options = ReadFile(HelpPageFileName(program, "OptionsDialog.html"));
  for (const char* topic : {"Display warnings for poor selectivity", "Include system tables in results",
                            "Enable query cancellation", "Packet records for fetching",
                            "Maximum parser recursion depth"})
    EXPECT_NE(options.find(topic), String::npos) << topic;
}

// A page that is there goes to the desktop's opener; one that is not there, or that nothing
// opens, is said in a message.
TEST(GuiHelpPages, AMissingPageOrOpenerIsSaid) {
  TWindowSession s;
  std::vector<String> opened;
  bool opens = true;
  TShellOpenProvider saved = SetShellOpenProvider([&](const String& file) {
    opened.push_back(file);
    return opens;
  });
  const String there = HelpPageFileName(GetProgramFileName(), "OptionsDialog.html");  // the build puts it there
  const String missing = HelpContentsFileName(GetProgramFileName());
  ASSERT_TRUE(FileExists(there));
  ASSERT_FALSE(FileExists(missing));
  TOwned<TfrmMain> f = ShownWindow();
  String message;
  s.Script([&] { message = s.AnswerMessage(); });
  f->actHelpContents->Execute();
  EXPECT_EQ(message, "The help page \"" + missing + "\" is not there.");
  EXPECT_TRUE(opened.empty());
  // The options dialog's Help opens its page and closes the dialog.
  TOwned<TfrmOptions> dialog(new TfrmOptions(nullptr));
  dialog->SettingsFileName = s.Path("settings.ini");
  s.Script([&] {
    dialog->btnHelp->Click();
    PostMessage(dialog->Handle(), WM_NULL);
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(opened, std::vector<String>{there});
  opens = false;
  message.clear();
  s.Script([&] { message = s.AnswerMessage(); });
  OpenHelpPage(f->Handle(), there);
  EXPECT_EQ(message, "The help page \"" + there + "\" could not be opened: nothing on this desktop opens it.");
  SetShellOpenProvider(saved);
}
