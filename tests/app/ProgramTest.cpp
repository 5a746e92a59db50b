// The real program on the Qt shell: first start makes the demo database and remembers it, a
// newcomer connects with OK and runs the sample statement, and the program closes cleanly; a
// WIN1252 database's texts show as stored; a KOI8U database stores typed text over NONE as its
// set holds it, and a message shows a name as typed.
// With VT_SCREENSHOT_DIR set (under a real X server) it saves pictures of the window and its
// dialogs there.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <functional>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "analyzer/Settings.h"
#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/DemoDatabase.h"
#include "analyzer/ui/MainForm.h"
#include "analyzer/ui/OptionsDialog.h"
#include "app/Program.h"
#include "editors-extended/kcCheckBox.h"
#include "editors/kcTextEditViewInfo.h"
#include "grid/kcGridDBTableView.h"
#include "grid/kcGridPopups.h"
#include "grid/kcGridTableController.h"
#include "grid/kcGridTableViewInfo.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/gdi/Printers.h"
#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBIntf.h"
#include "platform/win/QtShell.h"
#include "support/Elapsed.h"
#include "support/FbFixture.h"
#include "support/Shell.h"

namespace fs = std::filesystem;

namespace {
String ShotDir() {
  const char* d = std::getenv("VT_SCREENSHOT_DIR");
  return d ? String(d) : String();
}

void Shot(const String& name) {
  if (ShotDir().empty()) return;
  // The window system shows the picture after some turns of the loop (which waits for it).
  bool due = false;
  TTimer wait(nullptr);
  wait.SetInterval(700);
  wait.SetOnTimer([&](TObject*) { due = true; });
  while (!due) Application->HandleMessage();
  const String cmd = "import -window root '" + ShotDir() + "/" + name + ".png'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
}

// While the next modal dialog runs: its picture, then `close` on it.
void WhenDialogShows(TComponent* owner, const String& name, std::function<void(TCustomForm*)> close) {
  auto* timer = new TTimer(owner);
  timer->SetInterval(300);
  timer->SetOnTimer([timer, name, close](TObject*) {
    TCustomForm* dialog = Screen->ActiveForm();
    if (!dialog || dialog == Application->MainForm()) return;
    timer->SetEnabled(false);
    Shot(name);
    close(dialog);
  });
}

void PressOK(TCustomForm* dialog) { dialog->SetModalResult(mrOk); }

// Real Qt key events posted to the window, as the window system sends them.
void PostCtrlKey(HWND top, const char* key) {
  QtShellPostKey(top, "Key_Control", true);
  QtShellPostKey(top, key, true);
  QtShellPostKey(top, key, false);
  QtShellPostKey(top, "Key_Control", false);
}

struct TFetchSeen {
  int starts = 0, slices = 0, paintsDuring = 0, rowsAtCancel = 0, gridRows = 0;
  bool cancelled = false;
  String panelDuring, rowsAfter, fetchTime, stateAfter, nextRows;
};

// A statement of 1,000,000 rows. When its third slice of packets is handed over the window
// system asks for a repaint and the user presses Ctrl+E (refused while fetching), then Ctrl+Q
// (Cancel); then the next statement runs.
void FetchMillionRowsAndCancel(TfrmMain* f, TFetchSeen& seen) {
  const HWND top = f->Handle();
  TdmQuery* q = f->dmQuery;
  const TdmQuery::TQueryEvent pump = q->OnFetchProgress, start = q->OnFetchStart;
  q->OnFetchStart = [&seen, start](TdmQuery* sender) {
    ++seen.starts;
    start(sender);
  };
  q->OnFetchProgress = [&seen, f, top, pump](TdmQuery* sender) {
    if (++seen.slices != 3) return pump(sender);
    seen.rowsAtCancel = sender->IBDataSet.RecordCount();
    const int before = QtShellHostPaintCount(top);
    QtShellPostRepaint(top);
    PostCtrlKey(top, "Key_E");
    PostCtrlKey(top, "Key_Q");
    seen.panelDuring = f->StatusBar->Panels(2)->Text;
    pump(sender);
    seen.paintsDuring = QtShellHostPaintCount(top) - before;
  };
  f->memSQL->SetText(
      "SELECT A.ORDER_ID, A.LINE_NO, B.ID, B.NAME FROM ORDER_LINES A CROSS JOIN CUSTOMERS B ROWS 1000000");
  f->actExecuteSQL->Execute();
  q->OnFetchProgress = pump;
  q->OnFetchStart = start;
  Application->ProcessMessages();
  seen.cancelled = q->Cancelled();
  seen.rowsAfter = f->StatusBar->Panels(1)->Text;
  Shot("main-fetch-cancelled");
  seen.gridRows = f->dbgrdResultsDBTableView1->DataController()->GetRowCount();
  seen.fetchTime = f->edtFetchTime->Text();
  Application->DoIdle();
  const TAction* actions[] = {f->actConnect, f->actDisconnect, f->actPrepare, f->actExecuteSQL, f->actCancelQuery};
  for (int i = 0; i < 5; ++i) seen.stateAfter += actions[i]->Enabled() ? "CDPEX"[i] : '-';
  f->memSQL->SetText("SELECT COUNT(*) FROM CUSTOMERS");
  f->actExecuteSQL->Execute();
  seen.nextRows = f->StatusBar->Panels(1)->Text;
}

// A fresh user: settings, data and home folders of its own below `root` (the home without a
// documents folder).
// Every message box that comes up is read into `texts` and closed, until the timer is stopped.
TTimer* CloseMessageBoxes(TComponent* owner, std::vector<String>& texts) {
  auto* boxes = new TTimer(owner);
  boxes->SetInterval(200);
  boxes->SetOnTimer([&texts](TObject*) {
    if (auto* m = dynamic_cast<TMessageForm*>(Screen->ActiveForm())) {
      texts.push_back(m->MessageText());
      PressOK(m);
    }
  });
  return boxes;
}

// A generated statement of over a megabyte: a search over the demo's customers by 15,727 keys,
// each on a line of its own with a comment.
String MegabyteStatement() {
  String sql = "SELECT * FROM CUSTOMERS WHERE ID = 0";
  for (int n = 1; n <= 15726; ++n)
    sql += "\r\nOR ID = " + std::to_string(n) + " -- generated search term " + std::to_string(n) + " of the long statement";
  return sql;
}

void FreshUser(const fs::path& root) {
  fs::remove_all(root);
  fs::create_directories(root / "home");
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);
  if (ShotDir().empty()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Labels that a user would see cut or out of line, below `root`, as "caption: what" lines: a
// label reaching out of its parent or touching its left edge, and a label above its control
// that does not stand 3 pixels above it as the labelled edits' labels do.
String LayoutFaults(TWinControl* root) {
  String faults;
  for (int i = 0; i < root->ControlCount(); ++i) {
    TControl* c = root->Controls(i);
    if (auto* w = dynamic_cast<TWinControl*>(c)) faults += LayoutFaults(w);
    auto* label = dynamic_cast<TCustomLabel*>(c);
    // A page or panel never shown has no size yet: nothing to judge there.
    if (!label || label->Caption().empty() || root->ClientWidth() <= 0) continue;
    if (label->Left() < 2 || label->Left() + label->Width() > root->ClientWidth())
      faults += label->Caption() + ": cut or touching the edge (" + std::to_string(label->Left()) + " + " +
                std::to_string(label->Width()) + " in " + std::to_string(root->ClientWidth()) + ")\n";
    TWinControl* focus = label->FocusControl;
    if (focus && focus->Parent() == root && focus->Top() > label->Top() &&
        label->Top() + label->Height() + 3 != focus->Top())
      faults += label->Caption() + ": out of line (" + std::to_string(focus->Top() - label->Top() - label->Height()) +
                " px above its control)\n";
  }
  return faults;
}

// What keeps a message box from being read whole: out of the work area, the message not at its
// top, a button out of the box.
String BoxFaults(TCustomForm* d) {
  auto* box = dynamic_cast<TMessageForm*>(d);
  if (!box) return "not a message box";
  String faults;
  const TRect work = Screen->WorkAreaRect();
  if (box->Left() < work.left || box->Top() < work.top || box->Left() + box->Width() > work.right ||
      box->Top() + box->Height() > work.bottom)
    faults += "out of the work area (" + std::to_string(box->Top()) + " + " + std::to_string(box->Height()) + " in " +
              std::to_string(work.top) + " to " + std::to_string(work.bottom) + "); ";
  auto* message = dynamic_cast<TControl*>(box->FindComponent("Message"));
  if (!message || message->ClientToScreen(TPoint{0, 0}).y != box->ClientToScreen(TPoint{0, 12}).y)
    faults += "message not at the top; ";
  for (int i = 0; i < box->ButtonCount(); ++i)
    if (box->Buttons(i)->Top() + box->Buttons(i)->Height() > box->ClientHeight()) faults += "button cut; ";
  return faults;
}

// The window system's key presses and releases, one after another, as a user types them.
void TypeKeys(TfrmMain* f, std::initializer_list<std::pair<const char*, bool>> keys) {
  for (auto [key, down] : keys) {
    String text;
    if (down && std::strlen(key) == 5) text = String(1, static_cast<char>(std::tolower(key[4])));  // "Key_F"
    EXPECT_TRUE(QtShellSendKey(f->Handle(), key, down, text)) << key;
  }
  Application->ProcessMessages();
}
}  // namespace

TEST(DbProgram, FirstStartConnectExecuteAndClose) {
  const fs::path root = fs::temp_directory_path() / ("vt-program-" + std::to_string(::getpid()));
  fs::remove_all(root);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  if (ShotDir().empty()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  struct {
    String database, rows, firstNode, firstCell, firstValue;
    int treeNodes = 0, bars = 0, fields = 0, columns = 0, gridRows = 0, shownRows = 0;
    bool connected = false;
    String failure;
    TFetchSeen fetch;
  } seen;
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  // The folders the program makes are private whatever the umask.
  const mode_t umask = ::umask(0);
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    try {
      Shot("main-start");
      WhenDialogShows(f, "dialog-connect", PressOK);
      f->actConnect->Execute();
      seen.connected = f->dmServerProperties->Connected();
      seen.database = f->dmServerProperties->DatabaseName();
      Shot("main-connected");
      f->actExecuteSQL->Execute();
      seen.rows = f->StatusBar->Panels(1)->Text;
      seen.treeNodes = f->treePlanAnalysis->Items()->Count();
      seen.firstNode = seen.treeNodes ? f->treePlanAnalysis->Items()->GetFirstNode()->Text() : String();
      seen.bars = f->Series1->Count();
      // The grid: a column per field and the rows, the first laid out with the first record.
      TkcGridDBTableView* view = f->dbgrdResultsDBTableView1;
      f->dbgrdResults->Update();
      if (TDataSet* ds = f->DataSource->DataSet()) {
        seen.fields = ds->Fields().Count();
        ds->First();
        seen.firstValue = ds->Fields().Fields(0)->DisplayText();
      }
      seen.columns = view->ColumnCount();
      seen.gridRows = view->DataController()->GetRowCount();
      seen.shownRows = view->TableViewInfo()->PartVisibleRowCount();
      if (seen.shownRows && !view->TableViewInfo()->Rows(0)->Cells.empty())
        seen.firstCell = view->TableViewInfo()->Rows(0)->Cells[0]->Text;
      Shot("main-executed");
      if (!ShotDir().empty() && view->ColumnCount()) {
        // The first column's filter drop-down, then the rows it leaves.
        TkcGridFilterPopup* popup = view->TableController()->FilterPopup();
        popup->Popup(view->Columns(0));
        Shot("grid-filter-popup");
        popup->ApplyValue(popup->ValueList()->FirstValueIndex());
        Shot("grid-filtered");
        view->DataController()->Filter()->Clear();
      }
      f->SetActivePage(1);
      // An index node, for the index panel.
      for (int i = 0; i < f->treePlanAnalysis->Items()->Count(); ++i) {
        TTreeNode* n = f->treePlanAnalysis->Items()->Item(i);
        if (n->Text().rfind("Index: ", 0) == 0) {
          f->treePlanAnalysis->SetSelected(n);
          break;
        }
      }
      Shot("main-plan");
      f->SetActivePage(2);
      Shot("main-statistics");
      f->SetActivePage(0);
      FetchMillionRowsAndCancel(f, seen.fetch);
      if (!ShotDir().empty()) {
        WhenDialogShows(f, "dialog-options", [](TCustomForm* d) { d->SetModalResult(mrCancel); });
        f->actOptions->Execute();
        WhenDialogShows(f, "dialog-about", PressOK);
        f->actHelpAbout->Execute();
        f->memSQL->SetText("SELECT * FROM ORDERS WHERE CUSTOMER_ID = :CUSTOMER AND STATUS = :STATUS");
        WhenDialogShows(f, "dialog-parameters", [](TCustomForm* d) { d->SetModalResult(mrCancel); });
        try {
          f->actExecuteSQL->Execute();
        } catch (EAbort&) {}
      }
    } catch (Exception& e) {
      seen.failure = e.Message();
    }
    f->FileExit1->Execute();
  });
  ::umask(umask);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.failure, "");
  EXPECT_TRUE(seen.connected);
  EXPECT_EQ(seen.database, DemoDatabaseFileName());
  EXPECT_TRUE(fs::exists(DemoDatabaseFileName()));
  EXPECT_EQ(seen.rows.rfind("Row count: ", 0), 0u) << seen.rows;
  EXPECT_NE(seen.rows, "Row count: 0");
  EXPECT_GE(seen.treeNodes, 5);
  EXPECT_EQ(seen.firstNode.rfind("Query: SELECT P.CATEGORY", 0), 0u) << seen.firstNode;
  EXPECT_GE(seen.bars, 3) << "orders, their lines and products are read";
  EXPECT_GT(seen.fields, 0);
  EXPECT_EQ(seen.columns, seen.fields);
  EXPECT_EQ("Row count: " + std::to_string(seen.gridRows), seen.rows);
  EXPECT_GT(seen.shownRows, 0);
  EXPECT_EQ(seen.firstCell, seen.firstValue);
  // The million-row fetch: what the window system sent during it was handled then.
  const TFetchSeen& fetch = seen.fetch;
  EXPECT_EQ(fetch.starts, 1) << "Ctrl+E during the fetch is refused, not run inside it";
  EXPECT_EQ(fetch.slices, 3) << "Ctrl+Q handled during the fetch stops it before the next packet";
  EXPECT_LT(fetch.rowsAtCancel, 1000000);
  EXPECT_GT(fetch.paintsDuring, 0) << "the window repainted during the fetch";
  EXPECT_EQ(fetch.panelDuring, "Fetching result set...");
  EXPECT_TRUE(fetch.cancelled);
  EXPECT_EQ(fetch.rowsAfter, "Row count: " + std::to_string(fetch.rowsAtCancel) + " (cancelled)")
      << "the rows so far stay, and the count says they are not the whole result";
  EXPECT_EQ(fetch.gridRows, fetch.rowsAtCancel);
  EXPECT_NE(fetch.fetchTime.find(" ms."), String::npos) << fetch.fetchTime;
  EXPECT_EQ(fetch.stateAfter, "CDPE-") << "Connect, Disconnect, Prepare, Execute on; Cancel off";
  EXPECT_EQ(fetch.nextRows, "Row count: 1") << "the next statement runs";
  // The settings file remembers the demo database, privately, with its user name; remembering
  // user names and passwords stays off, as the user never turned it on.
  const String settings = GetSettingsFileName();
  TRememberedConnections remembered;
  remembered.LoadFromFile(settings);
  ASSERT_EQ(remembered.Count(), 1);
  EXPECT_EQ(remembered.Items(0).DatabaseName, DemoDatabaseFileName());
  EXPECT_EQ(remembered.Items(0).UserName, "SYSDBA");
  EXPECT_TRUE(remembered.RememberDatabase);
  EXPECT_FALSE(remembered.RememberUsername);
  EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  for (const char* folder : {"config", "config/Kestrum", "config/Kestrum/InterBase Vantorelle", "data",
                             "data/Kestrum", "data/Kestrum/InterBase Vantorelle"})
    EXPECT_EQ(fs::status(root / folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  fs::remove_all(root);
}

// What a newcomer meets after the first statement: the menus answer Alt and their letters, the
// grid and the row count show the state they belong to, and every print lands in a file of its
// own that the user is told about.
TEST(DbProgram, MenusResultsAndPrintsAsAUserMeetsThem) {
  const fs::path root = fs::temp_directory_path() / ("vt-newcomer-" + std::to_string(::getpid()));
  const char* home = std::getenv("HOME");
  const String oldHome = home ? home : "";
  FreshUser(root);
  struct TSeen {
    int columns = 0;
    String rows;
  };
  struct {
    bool connectedByMenu = false;
    TSeen executed, prepared, executedAgain, cancelledParams, disconnected;
    std::vector<String> files, messages;
    String cutCaptions = "?", cutCaptionsSorted = "?", cutCells, layout;
    int cellsWithButtons = 0;
    int printers = 0;
    std::vector<String> setupFiles, setupMessages;
    String printFailure, countsCut, planBox = "no box";
    TMsgDlgType printFailureType = mtCustom;
    String failure;
  } seen;
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    auto look = [f] {
      f->dbgrdResults->Update();
      return TSeen{f->dbgrdResultsDBTableView1->ColumnCount(), f->StatusBar->Panels(1)->Text};
    };
    try {
      // Alt+F opens the File menu, C chooses "&Connect...".
      WhenDialogShows(f, "dialog-connect-by-menu", [&](TCustomForm* d) {
        seen.layout += LayoutFaults(d);
        PressOK(d);
      });
      TypeKeys(f, {{"Key_Alt", true}, {"Key_F", true}, {"Key_F", false}, {"Key_Alt", false}, {"Key_C", true},
                   {"Key_C", false}});
      seen.connectedByMenu = f->dmServerProperties->Connected();
      if (!seen.connectedByMenu) f->actConnect->Execute();  // the rest still runs
      f->actExecuteSQL->Execute();
      seen.executed = look();
      // Each header shows its whole caption beside its filter button, also once sorted.
      TkcGridDBTableView* view = f->dbgrdResultsDBTableView1;
      TkcCanvas* canvas = view->ViewInfo()->Canvas();
      auto cutCaptions = [&] {
        String cut;
        f->dbgrdResults->Update();
        for (auto& h : view->TableViewInfo()->Headers()) {
          canvas->SetFont(h->Params.Font ? h->Params.Font : view->Font());
          const int room = h->TextAreaBounds.right - h->TextAreaBounds.left;
          if (room < canvas->TextWidth(h->Column->Caption()))
            cut += h->Column->Caption() + " (" + std::to_string(room) + " for " +
                   std::to_string(canvas->TextWidth(h->Column->Caption())) + " in " +
                   std::to_string(h->Column->Width()) + ") ";
        }
        return cut;
      };
      seen.cutCaptions = cutCaptions();
      for (int i = 0; i < view->ColumnCount(); ++i) view->Columns(i)->SetSortOrder(soAscending);
      seen.cutCaptionsSorted = cutCaptions();
      // Dates whole (their column is as wide as ten digits); drop-down buttons of the cells' editors only where the grid's options say.
      const String sample = f->memSQL->Text();
      f->memSQL->SetText("SELECT ID, ORDER_DATE, STATUS FROM ORDERS ORDER BY ID");
      f->actExecuteSQL->Execute();
      f->dbgrdResults->Update();
      for (int r = 0; r < view->TableViewInfo()->PartVisibleRowCount(); ++r)
        for (auto& cell : view->TableViewInfo()->Rows(r)->Cells) {
          auto* data = dynamic_cast<TkcGridDataCellViewInfo*>(cell.get());
          if (!data || data->Column->Caption() != "ORDER_DATE") continue;
          if (data->EditViewInfo && !data->EditViewInfo->ButtonsInfo.empty()) ++seen.cellsWithButtons;
          if (auto* text = dynamic_cast<TkcCustomTextEditViewInfo*>(data->EditViewInfo.get())) {
            canvas->SetFont(data->Params.Font ? data->Params.Font : view->Font());
            if (text->TextRect.right - text->TextRect.left < canvas->TextWidth(text->Text)) seen.cutCells += text->Text + " ";
          }
        }
      Shot("main-dates");
      f->memSQL->SetText(sample);
      f->actExecuteSQL->Execute();
      f->actPrepare->Execute();
      seen.prepared = look();
      Shot("main-prepared");
      WhenDialogShows(f, "dialog-options-checked", [&](TCustomForm* d) {
        // Each page as the user opens it.
        if (auto* options = dynamic_cast<TfrmOptions*>(d))
          for (int page = 0; page < options->PageControl->PageCount(); ++page) {
            options->PageControl->SetActivePageIndex(page);
            options->Update();
            seen.layout += LayoutFaults(d);
            Shot("dialog-options-page-" + std::to_string(page));
          }
        d->SetModalResult(mrCancel);
      });
      f->actOptions->Execute();
      f->actExecuteSQL->Execute();
      seen.executedAgain = look();
      // Status panel 1 holds the count of any result up to 12 digits, also when it was cancelled.
      {
        TMeasureCanvas canvas;
        canvas.Font()->Assign(f->StatusBar->Font());
        const TRect panel = f->StatusBar->PanelRect(1);
        for (char digit = '0'; digit <= '9'; ++digit)
          if (canvas.TextWidth("Row count: " + String(12, digit) + RowCountCancelledText) > panel.right - panel.left - 4)
            seen.countsCut += digit;
      }
      // Prints of the three pages, twice the SQL: each its own file.
      seen.printers = Printer().PrinterCount();
      auto print = [&](int page, std::vector<String>& files, std::vector<String>& messages) {
        f->SetActivePage(page);
        WhenDialogShows(f, "dialog-printed", [&](TCustomForm* d) {
          if (auto* m = dynamic_cast<TMessageForm*>(d)) messages.push_back(m->MessageText());
          PressOK(d);
        });
        f->actFilePrint->Execute();
        files.push_back(Printer().LastOutputFile());
      };
      for (int page : {0, 0, 1, 2}) print(page, seen.files, seen.messages);
      // File > Print Setup (Alt+F, U), the user taking the file the dialog proposes: each print
      // after it says where it went, and none writes over another.
      const TPrinterSetupProvider dialog = SetPrinterSetupProvider([&](TPrinterSetup& setup) {
        setup.OutputFileName = (root / "home" / "print.pdf").string();
        return true;
      });
      const auto menuKeys = [f](const char* key) {
        TypeKeys(f,
                 {{"Key_Alt", true}, {"Key_F", true}, {"Key_F", false}, {"Key_Alt", false}, {key, true}, {key, false}});
      };
      menuKeys("Key_U");
      for (int page : {0, 1, 2}) print(page, seen.setupFiles, seen.setupMessages);
      // A file that cannot be written whole (no space left): an error box, not "saved as".
      SetPrinterSetupProvider([](TPrinterSetup& setup) {
        setup.OutputFileName = "/dev/full";
        return true;
      });
      menuKeys("Key_U");
      f->SetActivePage(0);
      WhenDialogShows(f, "dialog-print-failed", [&](TCustomForm* d) {
        if (auto* m = dynamic_cast<TMessageForm*>(d)) {
          seen.printFailure = m->MessageText();
          seen.printFailureType = m->DlgType();
        }
        PressOK(d);
      });
      menuKeys("Key_P");
      SetPrinterSetupProvider(dialog);
      Printer().SetSetup(TPrinterSetup{});
      // A PLAN past the parser's budget shows in a box that fits the screen: the message on top,
      // OK on the screen.
      String in = "SELECT * FROM CUSTOMERS WHERE ID IN (1";
      for (int i = 2; i <= 300; ++i) in += ", " + std::to_string(i);
      f->memSQL->SetText(in + ")");
      WhenDialogShows(f, "dialog-plan-error", [&](TCustomForm* d) {
        seen.planBox = BoxFaults(d);
        PressOK(d);
      });
      PostCtrlKey(f->Handle(), "Key_E");
      Application->ProcessMessages();
      f->SetActivePage(0);
      f->memSQL->SetText("SELECT * FROM ORDERS WHERE CUSTOMER_ID = :CUSTOMER AND STATUS = :STATUS");
      WhenDialogShows(f, "dialog-parameters-cancelled", [&](TCustomForm* d) {
        seen.layout += LayoutFaults(d);
        d->SetModalResult(mrCancel);
      });
      try {
        f->actExecuteSQL->Execute();
      } catch (EAbort&) {}
      seen.cancelledParams = look();
      // A statement without rows: the affected-row count's label.
      f->memSQL->SetText("UPDATE ORDERS SET STATUS = STATUS WHERE ID = 1");
      f->actExecuteSQL->Execute();
      seen.layout += LayoutFaults(f);
      Shot("main-rows-affected");
      f->memSQL->SetText(sample);
      f->actExecuteSQL->Execute();
      f->actDisconnect->Execute();
      seen.disconnected = look();
      Shot("main-disconnected");
    } catch (Exception& e) {
      seen.failure = e.Message();
    }
    f->FileExit1->Execute();
  });
  ::setenv("HOME", oldHome.c_str(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.failure, "");
  EXPECT_TRUE(seen.connectedByMenu);
  EXPECT_EQ(seen.layout, "");
  ASSERT_GT(seen.executed.columns, 0);
  EXPECT_EQ(seen.executed.rows.rfind("Row count: ", 0), 0u);
  EXPECT_NE(seen.executed.rows, "Row count: 0");
  EXPECT_EQ(seen.cutCaptions, "");
  EXPECT_EQ(seen.cutCaptionsSorted, "");
  EXPECT_EQ(seen.cutCells, "");
  EXPECT_EQ(seen.cellsWithButtons, 0);
  // Prepared, nothing fetched yet: no columns of the earlier rows, no earlier count.
  EXPECT_EQ(seen.prepared.columns, 0);
  EXPECT_EQ(seen.prepared.rows, "Row count: 0");
  EXPECT_EQ(seen.executedAgain.columns, seen.executed.columns);
  EXPECT_EQ(seen.executedAgain.rows, seen.executed.rows);
  EXPECT_EQ(seen.cancelledParams.columns, 0);
  EXPECT_EQ(seen.cancelledParams.rows, "");
  EXPECT_EQ(seen.disconnected.columns, 0);
  EXPECT_EQ(seen.disconnected.rows, "");
  EXPECT_EQ(seen.countsCut, "");
  EXPECT_EQ(seen.planBox, "");
  const std::vector<String> setupExpected = {
      (root / "home" / "print.pdf").string(),
      (root / "home" / "print (2).pdf").string(),
      (root / "home" / "print (3).pdf").string(),
  };
  EXPECT_EQ(seen.setupFiles, setupExpected);
  ASSERT_EQ(seen.setupMessages.size(), setupExpected.size());
  for (std::size_t i = 0; i < setupExpected.size(); ++i) {
    EXPECT_TRUE(fs::exists(setupExpected[i])) << setupExpected[i];
    EXPECT_NE(seen.setupMessages[i].find("\"" + setupExpected[i] + "\""), String::npos) << seen.setupMessages[i];
  }
  EXPECT_NE(seen.printFailure.find("\"/dev/full\": No space left on device"), String::npos) << seen.printFailure;
  EXPECT_EQ(seen.printFailureType, mtError);
  if (seen.printers == 0) {
    // No documents folder in this home: it is made, and the user is told each file.
    const fs::path documents = root / "home" / "Documents";
    const std::vector<String> expected = {
        (documents / "InterBase Vantorelle - SQL.pdf").string(),
        (documents / "InterBase Vantorelle - SQL (2).pdf").string(),
        (documents / "InterBase Vantorelle - PLAN Tree.pdf").string(),
        (documents / "InterBase Vantorelle - Chart.pdf").string(),
    };
    EXPECT_EQ(seen.files, expected);
    ASSERT_EQ(seen.messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(fs::exists(expected[i])) << expected[i];
      EXPECT_NE(seen.messages[i].find("\"" + expected[i] + "\""), String::npos) << seen.messages[i];
    }
  }
  fs::remove_all(root);
}

// A generated statement of a megabyte pasted and run with Ctrl+E: the embedded engine prepares
// and plans it on a stack deep enough, the window gives its result or its message, keeps the
// statement, and the next statement runs.
TEST(DbProgram, AMegabyteStatementGivesAResultOrAMessageAndTheNextOneRuns) {
  const fs::path root = fs::temp_directory_path() / ("vt-long-statement-" + std::to_string(::getpid()));
  const char* home = std::getenv("HOME");
  const String oldHome = home ? home : "";
  FreshUser(root);
  const String sql = MegabyteStatement();
  struct {
    String rows, nextRows, failure;
    std::vector<String> messages;
    bool kept = false, connected = false;
  } seen;
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    try {
      WhenDialogShows(f, "dialog-connect", PressOK);
      f->actConnect->Execute();
      seen.connected = f->dmServerProperties->Connected();
      f->memSQL->SetText(sql);
      const String shown = f->memSQL->Text();
      TTimer* boxes = CloseMessageBoxes(f, seen.messages);
      PostCtrlKey(f->Handle(), "Key_E");
      for (int i = 0; i < 50 && f->StatusBar->Panels(1)->Text.empty() && seen.messages.empty(); ++i) {
        Application->ProcessMessages();
        ::usleep(20000);
      }
      seen.rows = f->StatusBar->Panels(1)->Text;
      seen.kept = f->memSQL->Text() == shown;
      boxes->SetEnabled(false);
      f->memSQL->SetText("SELECT COUNT(*) FROM CUSTOMERS");
      f->actExecuteSQL->Execute();
      seen.nextRows = f->StatusBar->Panels(1)->Text;
    } catch (Exception& e) {
      seen.failure = e.Message();
    }
    f->FileExit1->Execute();
  });
  ::setenv("HOME", oldHome.c_str(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.failure, "");
  EXPECT_TRUE(seen.connected);
  EXPECT_GT(sql.size(), 1000000u);
  EXPECT_TRUE(seen.rows.rfind("Row count: ", 0) == 0 || !seen.messages.empty())
      << "neither a result nor a message: " << seen.rows;
  EXPECT_TRUE(seen.kept) << "the statement stays in the editor";
  EXPECT_EQ(seen.nextRows, "Row count: 1");
  fs::remove_all(root);
}

constexpr const char* kEngineThreadsRoot = "vt-engine-threads-";
constexpr std::uintmax_t kEngineThreadsScratchBytes = std::uintmax_t{12} << 30;

// The engine walks a prepared statement again on threads of its own: here for a monitoring
// snapshot that another process's attachment asks for. The engine runs in its shared mode (a
// root folder of its own) so that isql can attach beside the program.
TEST(DbProgram, AMegabyteStatementSurvivesAMonitoringQueryFromAnotherProcess) {
#if defined(__SANITIZE_ADDRESS__)
  // The snapshot (about a gigabyte of plan text, written by isql into the database) is the
  // engine's work, which the sanitizers do not see; the plain build runs it.
  GTEST_SKIP() << "left to the build without sanitizers";
#endif
  if (dlopen(IBClientLibraryName, RTLD_NOW | RTLD_NOLOAD))
    GTEST_SKIP() << "needs a process of its own (ctest runs each test so): the client library is loaded";
  const fs::path scratch = fs::temp_directory_path();
  // A run killed on its way (a time limit) leaves its gigabytes behind: clear those first.
  for (const auto& left : fs::directory_iterator(scratch)) {
    const std::string name = left.path().filename().string();
    if (name.rfind(kEngineThreadsRoot, 0) != 0) continue;
    const pid_t owner = static_cast<pid_t>(std::atoll(name.c_str() + std::strlen(kEngineThreadsRoot)));
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) fs::remove_all(left.path());
  }
  // The snapshot holds the statement's plan, which is quadratic in its depth: the database grows
  // by it, the engine's lock folder maps it and its sorts spill it, 6 to 7 GB at the peak here.
  const std::uintmax_t available = fs::space(scratch).available;
  if (available < kEngineThreadsScratchBytes)
    GTEST_SKIP() << "needs " << (kEngineThreadsScratchBytes >> 30) << " GB free under " << scratch << " for the engine's snapshot; "
                 << (available >> 20) << " MB free";
  const fs::path root = scratch / (kEngineThreadsRoot + std::to_string(::getpid()));
  const char* home = std::getenv("HOME");
  const String oldHome = home ? home : "";
  FreshUser(root);
  // Every way out of the test leaves nothing behind, a failed assertion included.
  const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removeRoot(&root, [](const fs::path* r) {
    std::error_code ignored;
    fs::remove_all(*r, ignored);
  });
  // The engine's own files, from the installed engine's folder.
  fs::path installed;
  for (const auto& arch : fs::directory_iterator("/usr/lib"))
    if (fs::exists(arch.path() / "firebird/3.0/plugins/libEngine12.so")) installed = arch.path() / "firebird/3.0";
  ASSERT_FALSE(installed.empty()) << "no embedded engine installed";
  const fs::path engine = root / "engine";
  fs::create_directories(engine);
  fs::create_directories(root / "lock");
  for (const char* f : {"plugins", "intl", "UDF", "lib", "firebird.msg"})
    if (fs::exists(installed / f)) fs::create_symlink(installed / f, engine / f);
  for (const char* f : {"plugins.conf", "databases.conf"})
    fs::copy_file(fs::canonical(installed / f), engine / f);
  std::FILE* conf = std::fopen((engine / "firebird.conf").c_str(), "w");
  ASSERT_TRUE(conf);
  std::fputs("ServerMode = SuperClassic\n", conf);
  // Its spills go inside the root too, so that they leave with it.
  fs::create_directories(root / "spill");
  std::fprintf(conf, "TempDirectories = %s\n", (root / "spill").c_str());
  std::fclose(conf);
  ::setenv("FIREBIRD", engine.c_str(), 1);
  ::setenv("FIREBIRD_LOCK", (root / "lock").c_str(), 1);

  // The snapshot is written into the database: without forced writes, as a cache would.
  EnsureDemoDatabase(DemoDatabaseFileName());
  ShellOutput("gfix -write async -user SYSDBA '" + DemoDatabaseFileName() + "' 2>&1");
  const String sql = MegabyteStatement();
  struct {
    String rows, monitoring, nextRows, failure;
    std::vector<String> messages;
    bool connected = false;
  } seen;
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    try {
      WhenDialogShows(f, "dialog-connect", PressOK);
      f->actConnect->Execute();
      seen.connected = f->dmServerProperties->Connected();
      f->memSQL->SetText(sql);
      TTimer* boxes = CloseMessageBoxes(f, seen.messages);
      f->actExecuteSQL->Execute();
      seen.rows = f->StatusBar->Panels(1)->Text;
      // The other process's query waits for this process's engine to describe the statement;
      // the window keeps running meanwhile.
      std::atomic<bool> done{false};
      std::thread other([&] {
        seen.monitoring = ShellOutput("printf '%s\\n' 'SELECT COUNT(*) FROM MON$STATEMENTS;' | isql-fb -q -user SYSDBA '" +
                                      DemoDatabaseFileName() + "' 2>&1");
        done = true;
      });
      while (!done) {
        Application->ProcessMessages();
        ::usleep(20000);
      }
      other.join();
      boxes->SetEnabled(false);
      f->memSQL->SetText("SELECT COUNT(*) FROM CUSTOMERS");
      f->actExecuteSQL->Execute();
      seen.nextRows = f->StatusBar->Panels(1)->Text;
    } catch (Exception& e) {
      seen.failure = e.Message();
    }
    f->FileExit1->Execute();
  });
  ::setenv("HOME", oldHome.c_str(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.failure, "");
  EXPECT_TRUE(seen.connected);
  EXPECT_TRUE(seen.rows.rfind("Row count: ", 0) == 0 || !seen.messages.empty()) << seen.rows;
  EXPECT_NE(seen.monitoring.find("COUNT"), String::npos) << seen.monitoring;
  EXPECT_EQ(seen.monitoring.find("Statement failed"), String::npos) << seen.monitoring;
  EXPECT_EQ(seen.nextRows, "Row count: 1");
}

namespace {

// Runs the program, connects to `database` as SYSDBA through the connect dialog (its picture
// "dialog-connect-<name>"), runs `sql` in a window with room for a few rows and columns, hands
// the window to `look` and takes the picture "grid-<name>". Answers the program's exit code;
// an exception's message goes to `failure`.
int RunStatementInTheWindow(const String& database, const String& name, const String& sql,
                            const std::function<void(TfrmMain*)>& look, String& failure) {
  char program[] = "vantorelle";
  char* argv[] = {program, nullptr};
  return RunProgram(1, argv, [&](TfrmMain* f) {
    try {
      WhenDialogShows(f, "dialog-connect-" + name, [&](TCustomForm* d) {
        auto* dialog = dynamic_cast<TdlgConnectToDB*>(d);
        dialog->SetDatabaseName(database);
        dialog->SetUserName("SYSDBA");
        PressOK(d);
      });
      f->actConnect->Execute();
      f->SetBounds(0, 0, 1200, 800);
      f->pnlSQLEdit->SetHeight(80);
      f->memSQL->SetText(sql);
      f->actExecuteSQL->Execute();
      f->dbgrdResults->Update();
      look(f);
      Shot("grid-" + name);
    } catch (Exception& e) {
      failure = e.Message();
    }
    f->FileExit1->Execute();
  });
}

}  // namespace

// A WIN1252 database over the connect dialog's default character set (NONE): the grid shows each
// character as stored, OCTETS as hexadecimal digits and an array as a value.
TEST(DbProgram, AWin1252ResultShowsItsCharactersInTheGrid) {
  const fs::path root = fs::temp_directory_path() / ("vt-win1252-" + std::to_string(::getpid()));
  const char* home = std::getenv("HOME");
  const String oldHome = home ? home : "";
  FreshUser(root);
  const String database = FbFixtureDatabase("charset", "WIN1252");
  {
    TIBDatabase db;
    TIBTransaction tr;
    FbAttach(db, database);
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    FbPutArray(db, tr, "T", "A", "ID = 1");
    tr.Commit();
  }
  std::vector<std::vector<String>> cells;
  String failure;
  const int code = RunStatementInTheWindow(database, "win1252", "SELECT O, A, C, V, K FROM T ORDER BY ID",
                                           [&](TfrmMain* f) {
    TkcGridTableViewInfo* info = f->dbgrdResultsDBTableView1->TableViewInfo();
    for (int r = 0; r < std::min(3, info->PartVisibleRowCount()); ++r) {
      cells.emplace_back();
      for (auto& cell : info->Rows(r)->Cells) cells.back().push_back(cell ? cell->Text : "(out of view)");
    }
  }, failure);
  ::setenv("HOME", oldHome.c_str(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  const String v2 = "Œœ Š š Ÿ ž ‰ …", v3 = "Ã©Ã©Ã©Ã©Ã©Ã©";
  EXPECT_EQ(cells, (std::vector<std::vector<String>>{
                       {"00FF10AB", "(ARRAY)", "Grüße €     ", "Grüße €", "Grüße €|Grüße €"},
                       {"C3A9", "", "Œœ Šš       ", v2, v2 + "|" + v2},
                       {"FFFFFFFFFFFFFFFF", "", v3, v3, v3 + "|" + v3},
                   }));
  fs::remove_all(root);
}

// A KOI8U database: over the connect dialog's default (NONE) typed text is stored as the
// database's set holds it and the grid shows it back; over KOI8R the server's message names the
// table as typed.
TEST(DbProgram, ALegacyDatabaseStoresTypedTextAndShowsItAndItsMessages) {
  const fs::path root = fs::temp_directory_path() / ("vt-koi8u-" + std::to_string(::getpid()));
  const char* home = std::getenv("HOME");
  const String oldHome = home ? home : "";
  FreshUser(root);
  const String database = FbFixtureDatabase("legacy", "KOI8U");
  std::vector<String> cells, messages;
  String failure;
  char name[] = "vantorelle";
  char* argv[] = {name, nullptr};
  const int code = RunProgram(1, argv, [&](TfrmMain* f) {
    try {
      auto connect = [&](const char* charSet) {
        WhenDialogShows(f, String("dialog-connect-koi8u-") + (*charSet ? charSet : "none"), [&, charSet](TCustomForm* d) {
          auto* dialog = dynamic_cast<TdlgConnectToDB*>(d);
          dialog->SetDatabaseName(database);
          dialog->SetUserName("SYSDBA");
          dialog->SetCharacterSet(*charSet ? charSet : "NONE");
          PressOK(d);
        });
        f->actConnect->Execute();
      };
      connect("");
      f->SetBounds(0, 0, 1200, 800);
      f->pnlSQLEdit->SetHeight(80);
      f->memSQL->SetText("INSERT INTO T (ID, V) VALUES (1, 'ўЎ Київ')");
      f->actExecuteSQL->Execute();
      f->memSQL->SetText("SELECT V, CAST(V AS VARCHAR(30) CHARACTER SET OCTETS) AS STORED FROM T");
      f->actExecuteSQL->Execute();
      f->dbgrdResults->Update();
      TkcGridTableViewInfo* info = f->dbgrdResultsDBTableView1->TableViewInfo();
      if (info->PartVisibleRowCount() > 0)
        for (auto& cell : info->Rows(0)->Cells) cells.push_back(cell ? cell->Text : "(out of view)");
      Shot("grid-koi8u");
      f->memSQL->SetText("DELETE FROM T");
      f->actExecuteSQL->Execute();
      f->actDisconnect->Execute();
      connect("KOI8R");
      WhenDialogShows(f, "message-koi8r", [&](TCustomForm* d) {
        if (auto* box = dynamic_cast<TMessageForm*>(d)) messages.push_back(box->MessageText());
        PressOK(d);
      });
      f->memSQL->SetText("SELECT * FROM \"Нет\"");
      try {
        f->actExecuteSQL->Execute();
      } catch (...) {
        Application->HandleException(f, std::current_exception());  // as when the user presses Execute
      }
    } catch (Exception& e) {
      failure = e.Message();
    }
    f->FileExit1->Execute();
  });
  ::setenv("HOME", oldHome.c_str(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(cells, (std::vector<String>{"ўЎ Київ", "AEBE20EBC9A7D7"}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Table unknown\r\nНет"), String::npos) << messages[0];
  fs::remove_all(root);
}

// BOOLEAN columns and literals in the real window's grid: TRUE ticked, FALSE empty, NULL in the
// check box's Null state; a DATE column writes four-digit years in the locale of the run (run
// under LANG=de_DE.UTF-8 with VT_SCREENSHOT_DIR set to look at it).
TEST(DbProgram, BooleanAndDateColumnsShowTheirValues) {
  const fs::path root = fs::temp_directory_path() / ("vt-types-" + std::to_string(::getpid()));
  const char* home = std::getenv("HOME");
  const String oldHome = home ? home : "";
  FreshUser(root);
  const String database = FbFixtureDatabase("every_type");
  std::vector<std::vector<int>> states;
  std::vector<String> dates;
  String failure;
  const String sql = "SELECT ID, B, TRUE AS T1, FALSE AS F1, CAST(NULL AS BOOLEAN) AS N1, 1=1 AS EQ, DT "
                     "FROM ET ORDER BY ID";
  const int code = RunStatementInTheWindow(database, "boolean-dates", sql, [&](TfrmMain* f) {
    TkcGridTableViewInfo* info = f->dbgrdResultsDBTableView1->TableViewInfo();
    for (int r = 0; r < std::min(3, info->PartVisibleRowCount()); ++r) {
      states.emplace_back();
      const auto& cells = info->Rows(r)->Cells;
      for (std::size_t c = 1; c + 1 < cells.size(); ++c) {
        auto* cell = dynamic_cast<TkcGridDataCellViewInfo*>(cells[c].get());
        auto* check = cell ? dynamic_cast<TkcCustomCheckBoxViewInfo*>(cell->EditViewInfo.get()) : nullptr;
        states.back().push_back(check ? static_cast<int>(check->State) : -1);
      }
      dates.push_back(cells.back() ? cells.back()->Text : "(out of view)");
    }
  }, failure);
  ::setenv("HOME", oldHome.c_str(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  // B, T1, F1, N1, EQ: checked 1, unchecked 0, grayed 2.
  EXPECT_EQ(states, (std::vector<std::vector<int>>{{1, 1, 0, 2, 1}, {0, 1, 0, 2, 1}, {2, 1, 0, 2, 1}}));
  EXPECT_EQ(dates, (std::vector<String>{DateToStr(EncodeDate(1, 1, 1)), DateToStr(EncodeDate(9999, 12, 31)), ""}));
  EXPECT_NE(dates[0].find("0001"), String::npos) << dates[0];
  fs::remove_all(root);
}

// Two programs started on a first run, 1 s and then 6 s apart, over an empty settings folder: one
// makes the demo database while the other waits for it, both start with it (no box says it could
// not be prepared) and both open it (one after the other: the embedded engine opens a database in
// one process at a time), and the folder holds the one database, remembered once.
TEST(DbProgram, TwoFirstStartsMakeOneDemoDatabaseThatBothOpen) {
  if (dlopen(IBClientLibraryName, RTLD_NOW | RTLD_NOLOAD))
    GTEST_SKIP() << "needs a process of its own (ctest runs each test so): the client library is loaded";
  for (int apartMs : {1000, 6000}) {
    SCOPED_TRACE(std::to_string(apartMs) + " ms apart");
    const fs::path root = fs::temp_directory_path() / ("vt-two-starts-" + std::to_string(::getpid()));
    FreshUser(root);
    const fs::path turn = root / "turn";  // the programs open the database in turn
    std::vector<pid_t> programs;
    for (int n = 0; n < 2; ++n) {
      if (n) ::usleep(static_cast<useconds_t>(apartMs) * 1000);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child) {
        programs.push_back(child);
        continue;
      }
      const fs::path seen = root / ("seen-" + std::to_string(n));
      char name[] = "vantorelle";
      char* argv[] = {name, nullptr};
      _exit(RunProgram(1, argv, [&](TfrmMain* f) {
        std::FILE* out = std::fopen(seen.c_str(), "w");
        std::fprintf(out, "demo in the editor: %d\n", f->memSQL->Text().rfind("SELECT P.CATEGORY", 0) == 0);
        const int lock = ::open(turn.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ::flock(lock, LOCK_EX);
        WhenDialogShows(f, "dialog-connect", PressOK);
        f->actConnect->Execute();
        std::fprintf(out, "connected to: %s\n", f->dmServerProperties->DatabaseName().c_str());
        f->memSQL->SetText("SELECT COUNT(*) FROM CUSTOMERS");
        try {
          f->actExecuteSQL->Execute();
          TDataSet* result = f->DataSource->DataSet();
          std::fprintf(out, "customers: %s\n",
                       result && result->Active() ? result->Fields().Fields(0)->AsString().c_str() : "none");
        } catch (Exception& e) {
          std::fprintf(out, "failed: %s\n", e.Message().c_str());
        }
        f->FileExit1->Execute();
        std::fclose(out);
        ::close(lock);
      }));
    }
    std::vector<int> codes;
    for (pid_t child : programs) {
      int status = 0;
      const auto started = TestClock::now();
      pid_t done = 0;
      while ((done = waitpid(child, &status, WNOHANG)) == 0 && MsSince(started) < 90000) ::usleep(50000);
      if (done != child) {
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);
      }
      codes.push_back(done == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 0})) << "-1: the program did not end (a box waits at its start?)";
    for (int n = 0; n < 2; ++n)
      EXPECT_EQ(ShellOutput("cat '" + (root / ("seen-" + std::to_string(n))).string() + "'"),
                "demo in the editor: 1\nconnected to: " + DemoDatabaseFileName() + "\ncustomers: 2000\n")
          << "program " << n;
    std::vector<String> made;
    for (const auto& entry : fs::directory_iterator(fs::path(DemoDatabaseFileName()).parent_path()))
      made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, (std::vector<String>{"demo.fdb"}));
    TRememberedConnections remembered;
    remembered.LoadFromFile(GetSettingsFileName());
    ASSERT_EQ(remembered.Count(), 1);
    EXPECT_EQ(remembered.Items(0).DatabaseName, DemoDatabaseFileName());
    fs::remove_all(root);
  }
}
