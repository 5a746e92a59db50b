// The main window: its states and actions, the query display on the embedded engine, the
// error handler, history and files, printing; cancel and closing on the loopback server.

#include "MainFormTestUtil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/ParamDialog.h"
#include "analyzer/ui/PrintGeometry.h"
#include "editor/SxEdit.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Printers.h"
#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBErrors.h"
#include "platform/win/ShellApi.h"
#include "support/Elapsed.h"
#include "support/FbFixture.h"
#include "support/SqlFileKinds.h"

namespace {

struct TWindow {
  TfrmMain* form;
  explicit TWindow(TWindowSession& s) : form(new TfrmMain(nullptr)) {
    (void)s;
    form->Show();
  }
  ~TWindow() { form->Free(); }
  TfrmMain* operator->() const { return form; }
  String Panel(int i) const { return form->StatusBar->Panels(i)->Text; }
};

// Connects through the dialog as a user would: the database name typed, Enter.
void ConnectByDialog(TWindowSession& s, TWindow& w, const String& database) {
  s.Script([&s, database] {
    s.QueueText(database);
    s.QueuePress(VK_RETURN);
  });
  w->actConnect->Execute();
}

// Runs an action as its menu item does: its error goes to the application's handler.
void ActAsMenu(TAction* action) {
  try {
    action->Execute();
  } catch (...) {
    Application->HandleException(nullptr, std::current_exception());
  }
}

void TypeSQL(TWindowSession& s, TWindow& w, const String& sql) {
  w->memSQL->SetText("");
  w->memSQL->Control()->SetFocus();
  s.Type(sql);
}

// Watches a fetch through the window's own pump: the rows the dataset holds when the first
// slice of packets is handed over, and at hand-over `cancelAt` (and its rows) the user's
// Ctrl+Q, which the pump handles.
struct TFetchWatch {
  int slices = 0;
  int firstSliceRows = -1;
  int rowsAtCancel = -1;
  // The row count the window shows after the first slice's hand-over.
  String firstSliceCount;
  TFetchWatch(TWindowSession& s, TfrmMain* f, int cancelAt) {
    TdmQuery::TQueryEvent pump = f->dmQuery->OnFetchProgress;
    f->dmQuery->OnFetchProgress = [this, &s, f, pump, cancelAt](TdmQuery* q) {
      if (++slices == 1) {
        firstSliceRows = q->IBDataSet.RecordCount();
        pump(q);
        firstSliceCount = f->StatusBar->Panels(1)->Text;
        return;
      }
      if (slices == cancelAt) {
        rowsAtCancel = q->IBDataSet.RecordCount();
        s.QueueKey(VK_CONTROL, true);
        s.QueueKey('Q', true);
        s.QueueKey('Q', false);
        s.QueueKey(VK_CONTROL, false);
      }
      pump(q);
    };
  }
};

// The statement of the cancelled fetches: 4,000,000 rows, far more than three slices bring.
constexpr const char* LongFetchSQL = "SELECT A.ID, A.NAME FROM A, B, UPD";

// After a fetch in packets of 100 cancelled at its third hand-over: the rows so far are the
// result.
void ExpectCutShortAfterThreeSlices(TWindow& w, const TFetchWatch& watch) {
  TfrmMain* f = w.form;
  EXPECT_EQ((watch.firstSliceRows - 1) % 100, 0) << "the rows come in packets";
  EXPECT_GT(watch.firstSliceRows, 1);
  EXPECT_LT(watch.firstSliceRows, watch.rowsAtCancel) << "none read before their slice";
  EXPECT_EQ(watch.firstSliceCount, "Row count: " + IntToStr(watch.firstSliceRows)) << "the rows fetched so far";
  EXPECT_LT(watch.rowsAtCancel, 4000000);
  EXPECT_EQ(watch.slices, 3);
  EXPECT_TRUE(f->dmQuery->Cancelled());
  EXPECT_EQ(f->UIState(), usIdle);
  EXPECT_EQ(Enabled(f), "CDPE-");
  EXPECT_EQ(w.Panel(1), "Row count: " + IntToStr(watch.rowsAtCancel) + " (cancelled)")
      << "the count says the result was cut short";
  EXPECT_EQ(f->DataSource->DataSet(), f->dmQuery->ResultDataSet());
  EXPECT_EQ(f->dmQuery->IBDataSet.RecordCount(), watch.rowsAtCancel) << "nothing read after the cancel";
  for (TLabeledEdit* e : {f->edtPrepareTime, f->edtExecutionTime, f->edtFetchTime})
    EXPECT_NE(e->Text().find(" ms."), String::npos) << e->Text();
  EXPECT_GT(f->Series2->Count(), 0) << "the reads of what was done";
}

}  // namespace

TEST(GuiMainWindow, StatesActionsAndPanels) {
  TWindowSession s;
  TWindow w(s);
  // Started and shown, disconnected.
  EXPECT_EQ(w->Caption(), "InterBase Vantorelle");
  EXPECT_EQ(w.Panel(0), "1: 1");
  EXPECT_EQ(w.Panel(1), "");
  EXPECT_EQ(w.Panel(2), "Use File->Connect to connect to a database");
  EXPECT_EQ(Enabled(w.form), "C----");
  for (TAction* a : {w->actOpenSQL, w->actOptions, w->actHelpContents, w->actHelpAbout}) EXPECT_TRUE(a->Enabled());
  for (TAction* a : {w->actPrevious, w->actNext, w->actSaveSQL, w->actSetIndexStatistics})
    EXPECT_FALSE(a->Enabled()) << a->Caption();

  // The state table.
  struct Case {
    TUIState state;
    bool cancelEnabled;
    const char* panel;
    const char* actions;
  };
  for (Case c :
       {Case{usFetching, false, "Fetching result set...", "----X"}, Case{usRunning, true, "Query running...", "----X"},
        Case{usRunning, false, "Query running...", "-----"}, Case{usIdle, false, "", "CDPE-"},
        Case{usDisconnected, false, "Use File->Connect to connect to a database", "C----"}}) {
    w->dmQuery->CancelEnabled = c.cancelEnabled;
    w->actSetIndexStatistics->SetEnabled(true);
    w->SetUIState(c.state);
    EXPECT_EQ(w.Panel(2), c.panel) << c.state;
    EXPECT_EQ(Enabled(w.form), c.actions) << c.state;
    EXPECT_FALSE(w->actSetIndexStatistics->Enabled());
  }

  // Typing enables Save SQL and moves the caret panel; other pages show no caret.
  TypeSQL(s, w, "select 1\rfrom x");
  EXPECT_TRUE(w->actSaveSQL->Enabled());
  EXPECT_EQ(w.Panel(0), "7: 2");
  const char* captions[] = {"Print SQL", "Print PLAN Tree", "Print Chart"};
  for (int page : {1, 2, 0}) {
    w->SetActivePage(page);
    EXPECT_EQ(w->actFilePrint->Caption(), captions[page]);
    EXPECT_EQ(w.Panel(0), page == 0 ? "7: 2" : "");
  }
  // The editing actions follow the editor.
  w->memSQL->Control()->SetFocus();
  Application->DoIdle();
  EXPECT_FALSE(w->actSECopy->Enabled());
  EXPECT_TRUE(w->actSEUndo->Enabled());
  s.Ctrl('A');
  Application->DoIdle();
  EXPECT_TRUE(w->actSECopy->Enabled());
  w->actSEDelete->Execute();
  EXPECT_EQ(w->memSQL->Text(), "");
  w->actSEUndo->Execute();
  EXPECT_EQ(w->memSQL->Text(), "select 1\r\nfrom x");
}

// The menus as "caption|caption|-|..." per top entry, the items' own captions with their accelerators.
String MenuText(TActionClientItem* top) {
  String s = top->Caption + ":";
  for (int i = 0; i < top->Count(); ++i)
    s += (i ? "|" : "") + (top->Items(i)->Caption.empty() ? top->Items(i)->DisplayCaption() : top->Items(i)->Caption);
  return s;
}

TEST(GuiMainWindow, MenusToolBarAndTheEditorsSetUp) {
  TWindowSession s;
  TWindow w(s);
  TActionClientItem* bar = w->ActionMainMenuBar->Items();
  const char* menus[] = {
      "&File:&Connect...|&Disconnect|&Open SQL...|&Save SQL...|-|Print Set&up...|&Print SQL|-|E&xit",
      "&Edit:&Undo|-|&Cut|C&opy|&Paste|&Delete|-|&Select All",
      "&Query:&Prepare|&Execute|&Cancel|P&revious|&Next",
      "&Tools:&Options...|&Set Statistics",
      "&Help:&Contents|&InterBase Vantorelle Web Site|&About",
  };
  ASSERT_EQ(bar->Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MenuText(bar->Items(i)), menus[i]);
  EXPECT_EQ(MenuText(w->atbrDatabase->Items()), ":Connect...|Disconnect|Prepare|Execute|Cancel|Previous|Next");
  String popup;
  for (int i = 0; i < w->pmnuEditor->Items()->Count(); ++i)
    popup += (i ? "|" : "") + w->pmnuEditor->Items()->Items(i)->Caption();
  EXPECT_EQ(popup, "Undo|-|Cut|Copy|Paste|Delete|Select All");

  auto* memo = dynamic_cast<TSxMemo*>(w->memSQL->Control());
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->PopupMenu(), w->pmnuEditor);
  EXPECT_EQ(memo->Font()->Name(), "Courier New");
  EXPECT_EQ(memo->Font()->Size(), 10);
  EXPECT_EQ(memo->Options(), TSxEditorOptions(eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint |
                                              eoTrimTrailingSpaces));
  EXPECT_FALSE(memo->Gutter()->Visible());
  EXPECT_EQ(memo->Gutter()->DigitCount(), 3);
  EXPECT_TRUE(memo->Gutter()->ShowLineNumbers());
  EXPECT_EQ(memo->Gutter()->Font()->Name(), "Terminal");
  // F1 stays the program's help; the editor's context help moved to Ctrl+F1.
  TSxEditKeyStrokes* keys = memo->Keystrokes();
  EXPECT_EQ(keys->FindShortcut(ShortCut(VK_F1, TShiftState{})), -1);
  const int help = keys->FindShortcut(ShortCut(VK_F1, TShiftState{ssCtrl}));
  ASSERT_GE(help, 0);
  EXPECT_EQ(keys->Items(help)->Command(), ecContextHelp);
}

TEST(GuiMainWindow, DamagedSettingsHelpAndWebPage) {
  TWindowSession s;
  // A settings file that is not one: the defaults, and the window works.
  const String settings = GetSettingsFileName();
  s.Write(settings, String("\x00\xFF[Selectivity\nWarningThreshold=\x01\x02\n\xC3", 28));
  TWindow w(s);
  EXPECT_EQ(w->WarningThreshold, 2);
  EXPECT_EQ(w->ErrorThreshold, 100);
  EXPECT_EQ(w->PlanParser.MaxDepth(), 200);
  EXPECT_TRUE(w->actConnect->Enabled());
  // Help and the web page go to the desktop's opener; a help page that is not there is said.
  std::vector<String> opened;
  TShellOpenProvider saved = SetShellOpenProvider([&](const String& f) {
    opened.push_back(f);
    return true;
  });
  String message;
  s.Script([&] { message = s.AnswerMessage(); });
  w->actHelpContents->Execute();
  w->actIBVantorelleWebSite->Execute();
  SetShellOpenProvider(saved);
  EXPECT_EQ(message, "The help page \"" + ExtractFilePath(GetProgramFileName()) +
                         "Help/test_analyzer_ui.html\" is not there.");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], VantorelleWebSite);
}

// SQL files of every kind through Open SQL and Save SQL: shown as text, saved back byte for
// byte, unchanged and with "é" typed at the end of the first line.
TEST(GuiMainWindow, SqlFilesOfEveryKindOpenEditAndSaveByteExact) {
  TWindowSession s;
  TWindow w(s);
  String chosen = s.Path("q.sql");
  SetFileDialogProvider([&](TOpenDialog& d) {
    d.FileName = chosen;
    return true;
  });
  for (const TSqlFileKind& k : SqlFileKinds()) {
    SCOPED_TRACE(k.Name);
    s.Write(chosen, k.Bytes);
    w->actOpenSQL->Execute();
    EXPECT_EQ(w->memSQL->Lines()->ToVector(), k.Lines);
    w->actSaveSQL->Execute();
    EXPECT_EQ(s.Read(chosen), k.Saved.empty() ? k.Bytes : k.Saved);
    w->memSQL->Control()->SetFocus();
    s.Ctrl(VK_HOME);
    s.Key(VK_END);
    s.Type("\u00E9");
    w->actSaveSQL->Execute();
    EXPECT_EQ(s.Read(chosen), k.Edited);
  }
  // A character Windows-1252 cannot hold is refused, named, and the file stays as it was.
  s.Write(chosen, "SELECT 'caf\xE9'");
  w->actOpenSQL->Execute();
  s.Key(VK_END);
  s.Type(" -- \u65E5");
  String message;
  try {
    w->actSaveSQL->Execute();
  } catch (Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message,
            "The character \"\u65E5\" (U+65E5) in line 1, column 18 cannot be saved in Windows-1252, the encoding "
            "of the file; nothing was saved.");
  EXPECT_EQ(s.Read(chosen), "SELECT 'caf\xE9'");
  // NUL bytes: not text, unless they are part of UTF-16; the message says why.
  struct Refused {
    String bytes;
    const char* reason;
  } refused[] = {
      {String("SELECT\r\n\x89PNG\0\0", 14),
       "it holds a NUL byte (line 2, column 5), which only UTF-16 text with a byte-order mark may hold."},
      {String("\xFF\xFE"
              "a\0\0\0",
              6),
       "it holds a NUL character (line 1, column 2)."},
      // After a UTF-16 mark, bytes that are no UTF-16: what is wrong is said, not the NUL.
      {String("\xFF\xFE"
              "a\0b\0\x00\xDC",
              8),
       "it starts with a UTF-16 byte-order mark but holds a lone surrogate, 0xDC00 (line 1, column 3, byte 6)."},
      {String("\xFF\xFE"
              "a\0b",
              5),
       "it starts with a UTF-16 byte-order mark but ends in half a character (line 1, column 2, byte 4): it has an odd "
       "number of bytes."},
  };
  for (const Refused& r : refused) {
    s.Write(chosen, r.bytes);
    message.clear();
    try {
      w->actOpenSQL->Execute();
    } catch (Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, "\"" + chosen + "\" is not a text file: " + r.reason);
    EXPECT_EQ(w->memSQL->Text(), "SELECT 'caf\u00E9' -- \u65E5") << "the editor keeps its text";
  }
}

// Cut, Copy and Delete follow whether the selected text is empty, which the window asks without
// building the text of a selection over several lines.
TEST(GuiMainWindow, EditingActionsFollowTheSelectedText) {
  TWindowSession s;
  TWindow w(s);
  w->memSQL->SetText("abc\r\n\r\nde");
  auto* memo = dynamic_cast<TSxMemo*>(w->memSQL->Control());
  ASSERT_TRUE(memo);
  memo->SetFocus();
  memo->SetOptions(memo->Options() | eoScrollPastEol);
  struct Case {
    TSxSelectionMode mode;
    TBufferCoord begin, end;
  } cases[] = {
      {smNormal, {2, 1}, {2, 1}}, {smNormal, {1, 1}, {3, 1}}, {smNormal, {5, 1}, {8, 1}}, {smNormal, {1, 2}, {1, 3}},
      {smNormal, {4, 1}, {1, 2}}, {smLine, {1, 2}, {1, 2}},   {smLine, {1, 3}, {3, 3}},   {smColumn, {5, 1}, {7, 1}},
      {smColumn, {5, 1}, {7, 3}}, {smColumn, {1, 1}, {1, 3}},
  };
  for (const Case& c : cases) {
    memo->SetSelectionMode(c.mode);
    memo->SetSelBegin(c.begin);
    memo->SetSelEnd(c.end);
    Application->DoIdle();
    const bool expected = !w->memSQL->SelText().empty();
    for (TAction* a : {w->actSECut, w->actSECopy, w->actSEDelete})
      EXPECT_EQ(a->Enabled(), expected) << a->Caption() << " " << c.mode << " " << c.begin.Char << "," << c.begin.Line
                                        << " " << c.end.Char << "," << c.end.Line;
  }
}

TEST(PrintGeometry, PageAndPictureRectangles) {
  TRect page, image;
  ASSERT_TRUE(PrintBitmapRects(600, 600, 5100, 6600, 300, 600, page, image));
  EXPECT_EQ(page, (TRect{600, 600, 4650, 6000}));
  EXPECT_EQ(image, (TRect{600, 600, 2475, 4350}));
  // Nothing to draw: no picture, or a printer without a resolution (no division by zero).
  EXPECT_FALSE(PrintBitmapRects(600, 600, 5100, 6600, 0, 600, page, image));
  EXPECT_FALSE(PrintBitmapRects(0, 0, 5100, 6600, 300, 600, page, image));
}

namespace {
// A window connected to the embedded fixture through the connect dialog.
struct DbWindow : ::testing::Test {
  TWindowSession s;
  std::unique_ptr<TWindow> w;
  String database;
  void SetUp() override {
    database = FbFixtureDatabase("query");
    Configure();
    w = std::make_unique<TWindow>(s);
    ConnectByDialog(s, *w, database);
    ASSERT_TRUE((*w)->dmServerProperties->Connected());
  }
  // Before the window reads its options.
  virtual void Configure() {}
  void TearDown() override {
    if (w && (*w)->dmServerProperties->Connected()) (*w)->actDisconnectExecute();
    w.reset();
  }
  TfrmMain* f() const { return w->form; }
  // Typed, then run as a menu item runs it: its error goes to the application's handler (and
  // a dialog it shows sees no modifier key held).
  void Execute(const String& sql) {
    TypeSQL(s, *w, sql);
    try {
      f()->actExecuteSQL->Execute();
    } catch (...) {
      Application->HandleException(nullptr, std::current_exception());
    }
  }
  void Prepare(const String& sql) {
    f()->memSQL->SetText(sql);
    f()->actPrepare->Execute();
  }
  // The bars of a series as "label=value".
  static std::vector<String> Bars(TChartSeries* series) {
    std::vector<String> bars;
    for (int i = 0; i < series->Count(); ++i)
      bars.push_back(series->XLabel(i) + "=" + std::to_string(static_cast<long long>(series->YValue(i))));
    return bars;
  }
};
}  // namespace

TEST_F(DbWindow, ConnectTypeExecuteShowsPlanTimesRowsThenDisconnect) {
  EXPECT_EQ(Enabled(f()), "CDPE-");
  EXPECT_EQ(w->Panel(2), database);
  EXPECT_EQ(f()->PageControl->ActivePageIndex(), 0);
  TypeSQL(s, *w, "SELECT ID, NAME FROM A WHERE V < 100");
  s.Ctrl('E');
  EXPECT_EQ(f()->UIState(), usIdle);
  EXPECT_EQ(w->Panel(1), "Row count: 99");
  EXPECT_EQ(f()->memPlan->Text(), "PLAN (A INDEX (IDX_A_V_DESC))");
  // The SQL as the lines joined with CR LF, each a blank in the caption.
  EXPECT_EQ(
      TreeLines(f()->treePlanAnalysis),
      (std::vector<String>{"19 Query: SELECT ID, NAME FROM A WHERE V < 100  ", "  23 PLAN (A INDEX (IDX_A_V_DESC))",
                           "    20 Table read: A (INDEX)", "      26 Index: IDX_A_V_DESC (S: .0)"}));
  for (TLabeledEdit* e : {f()->edtPrepareTime, f()->edtExecutionTime, f()->edtFetchTime})
    EXPECT_NE(e->Text().find(" ms."), String::npos) << e->Text();
  EXPECT_EQ(f()->DataSource->DataSet(), f()->dmQuery->ResultDataSet());
  EXPECT_TRUE(f()->actNext->Enabled());
  // A statement other than SELECT shows the affected rows instead of a row count.
  Execute("UPDATE UPD SET X = X WHERE ID <= 3");
  EXPECT_EQ(f()->edtRowsAffected->Text(), "3");
  EXPECT_TRUE(f()->sboResults->Visible());
  EXPECT_EQ(w->Panel(1), "");

  f()->actDisconnect->Execute();
  EXPECT_EQ(Enabled(f()), "C----");
  EXPECT_EQ(w->Panel(2), "Use File->Connect to connect to a database");
  EXPECT_EQ(f()->treePlanAnalysis->Items()->Count(), 0);
  EXPECT_EQ(f()->memPlan->Text(), "");
  EXPECT_EQ(f()->memSQL->Text(), "UPDATE UPD SET X = X WHERE ID <= 3") << "the statement stays";
}

namespace {
struct DbWindowMarks : DbWindow {
  void Configure() override {
    TAnalyzerOptions o;
    o.WarningThreshold = 2;
    o.ErrorThreshold = 30;
    o.IncludeSystemTables = false;
    WriteOptions(GetSettingsFileName(), o);
  }
};
}  // namespace

// A SELECT while the grid still shows the previous result: fetched in packets like the first,
// and Ctrl+Q during the fetch stops it with the rows so far shown; the next statement runs.
TEST_F(DbWindow, FetchRunsInPacketsAndCancelKeepsTheRowsSoFar) {
  Execute("SELECT ID FROM A");
  ASSERT_EQ(w->Panel(1), "Row count: 2000");
  ASSERT_EQ(f()->DataSource->DataSet(), f()->dmQuery->ResultDataSet());
  f()->dmQuery->PacketRecords = 100;
  TFetchWatch watch(s, f(), 3);
  Execute(LongFetchSQL);
  ExpectCutShortAfterThreeSlices(*w, watch);
  Execute("SELECT COUNT(*) FROM B");
  EXPECT_FALSE(f()->dmQuery->Cancelled());
  EXPECT_EQ(w->Panel(1), "Row count: 1");
}

// The grid shows whole results only: none of the rows of a fetch that fails midway (it let the
// last result go when the fetch began, and only a completion binds it), and every row of a fetch
// cut short by Cancel, read ahead during the fetch, as the dataset holds them.
TEST_F(DbWindow, TheGridShowsWholeResultsOnly) {
  TDataSet* ds = &f()->dmQuery->IBDataSet;
  Execute("SELECT ID, NAME FROM A WHERE V < 100");
  ASSERT_EQ(ResultGridRecordCount(f()), 99);
  f()->dmQuery->PacketRecords = 100;
  String message;
  s.Script([&] { message = s.AnswerMessage(); });
  Execute("SELECT ID, 1 / (1500 - ID) FROM A");
  EXPECT_NE(message.find("divide by zero"), String::npos) << message;
  EXPECT_GE(ds->RecordCount(), 1400) << "the fetch failed after some packets";
  EXPECT_EQ(ResultGridRecordCount(f()), 0) << "none of them shown";
  EXPECT_EQ(f()->UIState(), usIdle);

  TFetchWatch watch(s, f(), 3);
  Execute(LongFetchSQL);
  ExpectCutShortAfterThreeSlices(*w, watch);
  ASSERT_EQ(ResultGridRecordCount(f()), watch.rowsAtCancel);
  const int n = watch.rowsAtCancel;
  for (int r = 0; r < n; r = r == n - 1 ? n : std::min(r + 97, n - 1)) {
    Variant id, name;
    ds->ReadFieldsAt(r, [&] {
      id = ds->Fields()[0]->Value();
      name = ds->Fields()[1]->Value();
    });
    ASSERT_TRUE(ResultGridValue(f(), r, 0).EqualsWithType(id) && ResultGridValue(f(), r, 1).EqualsWithType(name))
        << "record " << r;
  }
}

// The idle commit ticks in the window's own loop: a result left alone for two periods is
// committed and closed, but never while its fetch waits behind a dialog left open that long.
TEST_F(DbWindow, IdleCommitRunsInTheLoopButNeverUnderAFetch) {
  TdmQuery* q = f()->dmQuery;
  q->PacketRecords = 500;
  auto idlePeriods = [this](int n) {
    for (int i = 0; i < n; ++i) {
      s.Clock().AdvanceMs(QueryIdleTimerMs);
      s.ProcessMessages();
    }
  };
  bool waited = false;
  const TdmQuery::TQueryEvent pump = q->OnFetchProgress;
  q->OnFetchProgress = [&](TdmQuery* sender) {
    if (!std::exchange(waited, true)) idlePeriods(3);  // as under a modal dialog
    pump(sender);
  };
  Execute("SELECT ID FROM A");
  q->OnFetchProgress = pump;
  EXPECT_TRUE(waited);
  EXPECT_EQ(w->Panel(1), "Row count: 2000");
  EXPECT_EQ(q->IBDataSet.RecordCount(), 2000);
  EXPECT_TRUE(q->IBTransaction.InTransaction());
  idlePeriods(2);
  EXPECT_FALSE(q->IBTransaction.InTransaction());
  EXPECT_FALSE(q->IBDataSet.Active());
  // The result went with its transaction: no count of rows no longer shown, no empty columns.
  EXPECT_EQ(w->Panel(1), "");
  EXPECT_EQ(f()->DataSource->DataSet(), nullptr) << "the grid let go of the rows and their columns";
}

namespace {
// The embedded engine with query cancellation off: its statements run directly, with no Cancel.
struct DbWindowNoCancel : DbWindow {
  void Configure() override {
    TAnalyzerOptions o;
    o.EnableQueryCancellation = false;
    WriteOptions(GetSettingsFileName(), o);
  }
};
}  // namespace

// Giving up a long statement on the embedded engine (Disconnect while it waits) cancels it,
// whatever the option says: the run ends soon and quietly, and the attachment, which no
// connection was cut from, stays and runs the next statement.
TEST_F(DbWindowNoCancel, GivingUpALongStatementCancelsItAndKeepsTheAttachment) {
  TdmQuery* q = f()->dmQuery;
  ASSERT_FALSE(f()->actCancelQuery->Enabled());
  const TdmQuery::TQueryEvent pump = q->OnWaiting;
  const auto started = TestClock::now();
  bool gaveUp = false;
  // Each turn of the window's loop a quarter second of its timers; Disconnect pressed once
  // it is offered.
  q->OnWaiting = [&](TdmQuery* m) {
    s.Clock().AdvanceMs(250);
    pump(m);
    if (f()->actDisconnect->Enabled() && !std::exchange(gaveUp, true)) f()->actDisconnect->Execute();
  };
  String message;
  s.Script([&] { message = s.AnswerMessage(); });
  Execute("SELECT COUNT(*) FROM A A1, A A2, UPD");
  q->OnWaiting = pump;
  EXPECT_TRUE(gaveUp);
  EXPECT_LT(MsSince(started), 5000);
  EXPECT_EQ(message, "");
  EXPECT_TRUE(f()->dmServerProperties->Connected());
  EXPECT_EQ(Enabled(f()), "CDPE-");
  Execute("SELECT COUNT(*) FROM B");
  EXPECT_EQ(w->Panel(1), "Row count: 1");
}

// A Prepare or an Execute cancelled before its statement ran shows no count of rows it never
// had; the result before it is gone too.
TEST_F(DbWindow, CancelledBeforeItRanShowsNoRowCount) {
  TdmQuery* q = f()->dmQuery;
  for (TAction* action : {f()->actPrepare, f()->actExecuteSQL}) {
    SCOPED_TRACE(action->Caption());
    Execute("SELECT ID FROM A");
    ASSERT_EQ(w->Panel(1), "Row count: 2000");
    const TdmQuery::TQueryEvent prepared = q->OnPrepared;
    q->OnPrepared = [&](TdmQuery* m) {
      prepared(m);
      String message;
      m->CancelQuery(message);
    };
    f()->memSQL->SetText("SELECT ID FROM A WHERE ID < 10");
    action->Execute();
    q->OnPrepared = prepared;
    EXPECT_TRUE(q->Cancelled());
    EXPECT_EQ(f()->UIState(), usIdle);
    EXPECT_EQ(w->Panel(1), "");
    EXPECT_EQ(f()->DataSource->DataSet(), nullptr) << "the grid let go of the rows and their columns";
  }
}

TEST_F(DbWindowMarks, PlanTreesImagesMarksAndSetStatistics) {
  // Statistics the server keeps: the primary key's (1 per row) and IDX_A_NAME's (50 names).
  for (const char* index : {"RDB$PRIMARY2", "IDX_A_NAME"}) f()->dmQuery->SetIndexStatistics(index);
  struct Case {
    const char* sql;
    std::vector<String> tree;  // below the statement node
  };
  const Case cases[] = {
      {"SELECT * FROM A WHERE NAME = 'N1'",
       {"  23 PLAN (A INDEX (IDX_A_NAME))", "    20 Table read: A (INDEX)", "      27 Index: IDX_A_NAME (S: 40.0)"}},
      {"SELECT * FROM A ORDER BY NAME",
       {"  23 PLAN (A ORDER IDX_A_NAME)", "    18 Table read: A (ORDER)", "      27 Index: IDX_A_NAME (S: 40.0)"}},
      {"SELECT * FROM A WHERE ID = 5",
       {"  23 PLAN (A INDEX (RDB$PRIMARY2))", "    20 Table read: A (INDEX)", "      25 Index: RDB$PRIMARY2 (S: 1.0)"}},
      {"SELECT * FROM A ORDER BY V + 0",
       {"  23 PLAN SORT (A NATURAL)", "    18 SORT", "      21 Table read: A (NATURAL)"}},
      {"SELECT A.ID FROM A JOIN B ON B.ID = A.B_ID",
       {"  23 PLAN JOIN (A NATURAL, B INDEX (RDB$PRIMARY1))", "    22 JOIN", "      21 Table read: A (NATURAL)",
        "      20 Table read:  B (INDEX)", "        26 Index: RDB$PRIMARY1 (S: .0)"}},
      {"SELECT A.ID FROM A JOIN B ON B.W + 0 = A.V + 0",
       {"  23 PLAN HASH (A NATURAL, B NATURAL)", "    18 HASH", "      21 Table read: A (NATURAL)",
        "      21 Table read:  B (NATURAL)"}},
  };
  for (const Case& c : cases) {
    Prepare(c.sql);
    std::vector<String> lines = TreeLines(f()->treePlanAnalysis);
    ASSERT_FALSE(lines.empty()) << c.sql;
    EXPECT_EQ(std::vector<String>(lines.begin() + 1, lines.end()), c.tree) << c.sql;
  }
  // MERGE appears in plans of other servers: the tree takes it from the PLAN text as well.
  f()->memPlan->SetText("PLAN MERGE (SORT (A NATURAL), SORT (B NATURAL))");
  f()->ParsePlanAndBuildTree();
  EXPECT_EQ(std::vector<String>(TreeLines(f()->treePlanAnalysis)).at(2), "    18 MERGE");

  // With warnings off: no image, no statistics in the caption.
  f()->WarnIfHigh = false;
  Prepare("SELECT * FROM A WHERE NAME = 'N1'");
  EXPECT_EQ(TreeLines(f()->treePlanAnalysis).back(), "      -1 Index: IDX_A_NAME");
  f()->WarnIfHigh = true;

  // Selecting the index shows its record; Set Statistics replaces it, the node keeps its caption.
  Prepare("SELECT * FROM B WHERE CODE = 'C1' AND W = 3");
  TTreeNode* index = f()->treePlanAnalysis->Items()->Item(f()->treePlanAnalysis->Items()->Count() - 1);
  EXPECT_EQ(index->Text(), "Index: IDX_B_CODE_W (S: .0)");
  f()->treePlanAnalysis->SetSelected(index);
  EXPECT_TRUE(f()->pnlAnalysisIndex->Visible());
  EXPECT_TRUE(f()->actSetIndexStatistics->Enabled());
  EXPECT_EQ(f()->edtFieldNames->Text(), "CODE, W");
  EXPECT_EQ(f()->edtSelectivity->Text(), ".0");
  f()->actSetIndexStatistics->Execute();
  EXPECT_EQ(f()->edtSelectivity->Text(), "1.0");
  EXPECT_EQ(f()->edtIndexName->Text(), "IDX_B_CODE_W");
  EXPECT_EQ(index->Text(), "Index: IDX_B_CODE_W (S: .0)");
  // The statement and clause nodes show their text in the text panel instead.
  f()->treePlanAnalysis->SetSelected(f()->treePlanAnalysis->Items()->GetFirstNode());
  EXPECT_FALSE(f()->pnlAnalysisIndex->Visible());
  EXPECT_EQ(f()->memAnalysisMemo->Text(), "SELECT * FROM B WHERE CODE = 'C1' AND W = 3\r\n");
}

TEST_F(DbWindowMarks, ChartHoldsTheReadsOfTheStatement) {
  Execute("SELECT COUNT(*) FROM A JOIN B ON B.ID = A.B_ID");
  // A is read in full, B once per row of A through its primary key; system tables are hidden.
  EXPECT_EQ(Bars(f()->Series1), (std::vector<String>{"B=2000", "A=0"}));
  EXPECT_EQ(Bars(f()->Series2), (std::vector<String>{"B=0", "A=2000"}));
  EXPECT_EQ(f()->Series1->ValueColor(0), clLime);
  EXPECT_EQ(f()->Series2->ValueColor(0), clGreen);
  // With system tables included, the reads of the system tables show as well.
  f()->IncludeSystemTables = true;
  Execute("SELECT COUNT(*) FROM RDB$RELATIONS");
  EXPECT_EQ(Bars(f()->Series2).size(), 1u);
  EXPECT_EQ(Bars(f()->Series2).at(0).rfind("RDB$RELATIONS=", 0), 0u);
  // A cancelled or failed run, and every prepare, leave the chart empty.
  Prepare("SELECT * FROM A");
  EXPECT_EQ(f()->Series1->Count(), 0);
}

TEST_F(DbWindow, ParameterDialogRowsRulesAndTimeout) {
  // One row for a name used twice; typing a value unchecks Null; OK runs with it.
  TdlgSetParameterValues* seen = nullptr;
  int rows = 0;
  s.Script([&] {
    seen = dynamic_cast<TdlgSetParameterValues*>(Screen->ActiveForm());
    ASSERT_TRUE(seen);
    rows = seen->RowCount();
    EXPECT_EQ(seen->Caption(), "Set Parameter Values");
    EXPECT_TRUE(seen->Rows(0)->chkNull->Checked());
    s.QueueText("10");
  });
  s.Script([&] {
    EXPECT_FALSE(seen->Rows(0)->chkNull->Checked());
    s.QueuePress(VK_RETURN);
  });
  Execute("SELECT ID FROM A WHERE ID < :N OR ID = :N + 1990");
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(w->Panel(1), "Row count: 10");

  // The next time the row shows the confirmed value; left open for 15 minutes it gives up
  // silently: nothing runs, no message, the window is idle again and the statement kept.
  String shown;
  s.Script([&] {
    auto* d = dynamic_cast<TdlgSetParameterValues*>(Screen->ActiveForm());
    ASSERT_TRUE(d);
    shown = d->Rows(0)->edtValue->Text();
    s.Advance(SetParameterValuesTimeoutMs - 1);
  });
  s.Script([&] {
    auto* d = dynamic_cast<TdlgSetParameterValues*>(Screen->ActiveForm());
    ASSERT_TRUE(d) << "still open a millisecond before";
    s.Advance(1);
    PostMessage(d->Handle(), WM_NULL);  // the dialog's loop looks at its result again
  });
  const String sql = "SELECT ID FROM A WHERE ID < :N";
  const std::vector<String> bars = Bars(f()->Series1);
  Execute(sql);
  EXPECT_EQ(shown, "10");
  EXPECT_EQ(f()->UIState(), usIdle);
  EXPECT_EQ(Enabled(f()), "CDPE-");
  EXPECT_EQ(f()->memSQL->Text(), sql);
  EXPECT_EQ(Bars(f()->Series1), bars) << "nothing ran";

  // A text the parameter's type cannot take: a clear message, nothing runs, nothing is lost.
  String message;
  s.Script([&] {
    auto* d = dynamic_cast<TdlgSetParameterValues*>(Screen->ActiveForm());
    ASSERT_TRUE(d);
    d->Rows(0)->edtValue->SetText("abc");
    s.QueuePress(VK_RETURN);
  });
  s.Script([&] { message = s.AnswerMessage(); });
  Execute(sql);
  EXPECT_NE(message.find("abc"), String::npos) << message;
  EXPECT_EQ(f()->UIState(), usIdle);
  EXPECT_EQ(f()->memSQL->Text(), sql);
  // Every value given with a refused one comes back as typed at the next Execute, to be put right.
  const String two = "SELECT ID FROM A WHERE ID < :N AND ID >= :M";
  s.Script([&] {
    auto* d = dynamic_cast<TdlgSetParameterValues*>(Screen->ActiveForm());
    ASSERT_TRUE(d);
    d->Rows(0)->edtValue->SetText("x3");
    d->Rows(1)->edtValue->SetText("1");
    s.QueuePress(VK_RETURN);
  });
  s.Script([&] { message = s.AnswerMessage(); });
  Execute(two);
  EXPECT_NE(message.find("x3"), String::npos) << message;
  std::vector<String> again;
  s.Script([&] {
    auto* d = dynamic_cast<TdlgSetParameterValues*>(Screen->ActiveForm());
    ASSERT_TRUE(d);
    for (int i = 0; i < d->RowCount(); ++i)
      again.push_back(d->Rows(i)->edtValue->Text() + (d->Rows(i)->chkNull->Checked() ? " null" : ""));
    d->Rows(0)->edtValue->SetText("3");
    s.QueuePress(VK_RETURN);
  });
  Execute(two);
  EXPECT_EQ(again, (std::vector<String>{"x3", "1"}));
  EXPECT_EQ(w->Panel(1), "Row count: 2");

  // Null checked again empties the value; GetParamValue knows only its rows.
  TdlgSetParameterValues dialog(nullptr);
  dialog.AddParam("P", "5", false);
  dialog.AddParam("P", "6", false);
  EXPECT_EQ(dialog.RowCount(), 1);
  dialog.Rows(0)->chkNull->SetChecked(true);
  String value = "x";
  bool isNull = false;
  dialog.GetParamValue("P", value, isNull);
  EXPECT_EQ(value, "");
  EXPECT_TRUE(isNull);
  try {
    dialog.GetParamValue("Q", value, isNull);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TdlgSetParameterValues.GetParamValue: Param \"Q\" unknown.");
  }
}

TEST_F(DbWindow, ErrorsAreShownAndTheWindowGoesOn) {
  // A syntax error: its message, the window idle, the statement kept.
  String message;
  s.Script([&] { message = s.AnswerMessage(); });
  Execute("SELEC 1 FROM RDB$DATABASE");
  EXPECT_NE(message.find("Token unknown"), String::npos) << message;
  EXPECT_EQ(f()->UIState(), usIdle);
  EXPECT_EQ(f()->memSQL->Text(), "SELEC 1 FROM RDB$DATABASE");

  // A PLAN the parser cannot read: the message with the PLAN, error icon, the title.
  TMsgDlgType type = mtCustom;
  String caption;
  s.Script([&] {
    auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
    ASSERT_TRUE(box);
    type = box->DlgType();
    caption = box->Caption();
    message = s.AnswerMessage();
  });
  EPlanParserError parse("TPlanParser.ParseTableSpecifier: Unknown token \"", "PLAN (\"A)");
  f()->HandleAppException(parse);
  EXPECT_EQ(message, "TPlanParser.ParseTableSpecifier: Unknown token \"\r\n\r\nPLAN (\"A)");
  EXPECT_EQ(type, mtError);
  EXPECT_EQ(caption, "InterBase Vantorelle");

  // A broken attachment: the window goes back to disconnected with its results cleared.
  Execute("SELECT ID FROM A");
  s.Script([&] { message = s.AnswerMessage(); });
  EIBInterBaseError broken("Error reading data from the connection.", -902, 335544726);
  f()->HandleAppException(broken);
  EXPECT_EQ(message, String("Error reading data from the connection.\r\n\r\n") + ConnectionLostWindowText);
  EXPECT_FALSE(f()->dmServerProperties->Connected());
  EXPECT_EQ(Enabled(f()), "C----");
  EXPECT_EQ(f()->treePlanAnalysis->Items()->Count(), 0);
  EXPECT_EQ(f()->memSQL->Text(), "SELECT ID FROM A");
}

TEST_F(DbWindow, ASourceThatWouldLoseItsTextIsRunOnlyWhenTheUserSaysYes) {
  // Over NONE the server would keep this procedure's string in hexadecimal.
  const String make = "CREATE PROCEDURE P_SRC RETURNS (R VARCHAR(20)) AS BEGIN R = 'Привет'; SUSPEND; END";
  auto run = [&](const String& sql) {
    f()->memSQL->SetText(sql);
    try {
      f()->actExecuteSQL->Execute();
    } catch (...) {
      Application->HandleException(nullptr, std::current_exception());
    }
  };
  String message;
  TMsgDlgType type = mtCustom;
  s.Script([&] {
    auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
    ASSERT_TRUE(box);
    type = box->DlgType();
    message = box->MessageText();
    s.QueuePress(VK_ESCAPE);  // No
  });
  run(make);
  EXPECT_EQ(message, String(SourceHexText) + "UTF8" + SourceReadableText);
  EXPECT_EQ(type, mtWarning);
  EXPECT_EQ(f()->UIState(), usIdle);
  EXPECT_EQ(f()->SQLHistory.Count(), 0) << "nothing was run";
  message.clear();
  s.Script([&] { message = s.AnswerMessage(); });  // Yes, the default
  run(make);
  EXPECT_FALSE(message.empty());
  run("SELECT R FROM P_SRC");
  ASSERT_EQ(ResultGridRecordCount(f()), 1);
  EXPECT_EQ(ResultGridValue(f(), 0, 0).AsString(), "Привет");
  run("DROP PROCEDURE P_SRC");
}

TEST_F(DbWindow, APlanTheParserCannotReadStillRuns) {
  // A budget too small for the PLAN: the parser gives up part way.
  f()->PlanParser.SetMaxDepth(4);
  String message;
  s.Script([&] { message = s.AnswerMessage(); });
  Execute("SELECT COUNT(*) FROM A JOIN B ON B.ID = A.B_ID");
  EXPECT_EQ(message.rfind("Too much recursion in PLAN parser.", 0), 0u) << message;
  EXPECT_NE(message.find("\r\n\r\nPLAN JOIN (A NATURAL, B INDEX (RDB$PRIMARY1))"), String::npos) << message;
  // The tree shows what was read, and the statement ran.
  EXPECT_GE(f()->treePlanAnalysis->Items()->Count(), 2);
  EXPECT_EQ(w->Panel(1), "Row count: 1");
  EXPECT_EQ(f()->SQLHistory.Count(), 1);
}

TEST_F(DbWindow, HistoryStepsThroughPreparedStatements) {
  for (const char* sql : {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE", "SELECT 1 FROM RDB$DATABASE"})
    Prepare(sql);
  EXPECT_EQ(f()->SQLHistory.Count(), 2);
  EXPECT_EQ(f()->HistoryIndex, 1);
  EXPECT_TRUE(f()->actPrevious->Enabled());
  EXPECT_TRUE(f()->actNext->Enabled());
  f()->actNext->Execute();
  EXPECT_EQ(f()->memSQL->Text(), "");
  EXPECT_FALSE(f()->actNext->Enabled());
  f()->actPrevious->Execute();
  EXPECT_EQ(f()->memSQL->Text(), "SELECT 1 FROM RDB$DATABASE");
  f()->actPrevious->Execute();
  EXPECT_EQ(f()->memSQL->Text(), "SELECT 2 FROM RDB$DATABASE");
  EXPECT_FALSE(f()->actPrevious->Enabled());
  EXPECT_TRUE(f()->actSaveSQL->Enabled());
}

// Keys typed while the statement prepares go into the editor at once; the history and the PLAN
// tree keep the statement that was sent.
TEST_F(DbWindow, TheHistoryAndTheTreeKeepTheStatementThatRan) {
  const TdmQuery::TQueryEvent prepared = f()->dmQuery->OnPrepared;
  f()->dmQuery->OnPrepared = [&](TdmQuery* q) {
    s.Type("qqq");
    prepared(q);
  };
  Execute("SELECT COUNT(*) FROM B");
  f()->dmQuery->OnPrepared = prepared;
  EXPECT_EQ(f()->memSQL->Text(), "SELECT COUNT(*) FROM Bqqq") << "typed during the wait";
  EXPECT_EQ(w->Panel(1), "Row count: 1");
  ASSERT_EQ(f()->SQLHistory.Count(), 1);
  EXPECT_EQ(f()->SQLHistory.Items(0), "SELECT COUNT(*) FROM B\r\n");
  ASSERT_FALSE(TreeLines(f()->treePlanAnalysis).empty());
  EXPECT_EQ(TreeLines(f()->treePlanAnalysis)[0], "19 Query: SELECT COUNT(*) FROM B  ");
}

// Stepping through the history replaces the editor's text as one edit: Ctrl+Z brings back what
// was typed since the last run, after Ctrl+N past the newest statement cleared it, and after
// Ctrl+P.
TEST_F(DbWindow, SteppingThroughTheHistoryIsOneEditUndoBringsBack) {
  Execute("SELECT COUNT(*) FROM B");
  const struct {
    WORD key;
    int from;  // the history's place before the key
    const char* shown;
  } steps[] = {{'N', 0, ""}, {'P', 1, "SELECT COUNT(*) FROM B"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(String(1, static_cast<char>(step.key)));
    f()->HistoryIndex = step.from;
    f()->UpdateHistoryActions();
    TypeSQL(s, *w, "SELECT ID FROM A WHERE ID = 5");
    s.Ctrl(step.key);
    EXPECT_EQ(f()->memSQL->Text(), step.shown);
    s.Ctrl('Z');
    EXPECT_EQ(f()->memSQL->Text(), "SELECT ID FROM A WHERE ID = 5");
  }
}

// Exit while the embedded engine commits for long (Disconnect's commit of an open result) waits
// for the commit: the window closes in order, and nothing cuts the commit off.
TEST_F(DbWindow, ExitWaitsForALongCommitOfTheEmbeddedEngine) {
  TfrmMain* form = f();
  bool held = false;
  form->OnCloseHeld = [&] { held = true; };
  Application->SetMainForm(form);
  Execute("SELECT ID FROM A");
  TIBDatabase& db = form->dmServerProperties->IBDatabase;
  const TIBCallRunner runner = db.CallRunner;
  std::atomic<int> pumps{0};
  std::atomic<bool> committed{false};
  // The commit takes ten seconds of the window's time (a quarter second per turn of its pump).
  db.CallRunner = [&](const char* what, bool opens, const std::function<void()>& call) {
    if (String(what) != IBWaitCommitting) return runner(what, opens, call);
    runner(what, opens, [&] {
      while (pumps < 40) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      call();
      committed = true;
    });
  };
  const TdmQuery::TQueryEvent pump = form->dmQuery->OnWaiting;
  // Only the commit's turns: the calls before it (the result's cursor closed) take what they
  // take, which on a busy machine would otherwise read as seconds of the window's time.
  form->dmQuery->OnWaiting = [&](TdmQuery* q) {
    if (q->Committing()) {
      s.Clock().AdvanceMs(250);
      ++pumps;
    }
    pump(q);
  };
  form->Close();
  for (int i = 0; i < 40 && form->Visible(); ++i) {
    s.Clock().AdvanceMs(250);
    s.ProcessMessages();
  }
  db.CallRunner = runner;
  form->dmQuery->OnWaiting = pump;
  EXPECT_FALSE(held) << "the commit was cut off";
  EXPECT_TRUE(committed);
  EXPECT_GE(pumps, 40);
  EXPECT_FALSE(form->Visible()) << "closed";
  EXPECT_FALSE(form->dmServerProperties->Connected());
  Application->ProcessMessages();
  Application->SetMainForm(nullptr);
  Application->SetTerminated(false);
}

TEST_F(DbWindow, SqlFilesOpenSaveAndRefuse) {
  String chosen;
  SetFileDialogProvider([&](TOpenDialog& d) {
    d.FileName = chosen;
    return true;
  });
  // A file with LF breaks loads, and saves back in its own style.
  chosen = s.Path("q.sql");
  s.Write(chosen, "SELECT *\nFROM A\n");
  f()->actOpenSQL->Execute();
  EXPECT_EQ(f()->memSQL->Lines()->Count(), 3);
  EXPECT_EQ(f()->memSQL->Lines()->Strings(1), "FROM A");
  f()->actSaveSQL->Execute();
  EXPECT_EQ(s.Read(chosen), "SELECT *\nFROM A\n");
  // A file that is not text is refused with a message; the editor keeps its text.
  chosen = s.Path("image.bin");
  s.Write(chosen, String("\x89PNG\0\0\0\rIHDR", 12));
  String message;
  s.Script([&] { message = s.AnswerMessage(); });
  try {
    f()->actOpenSQL->Execute();
  } catch (Exception& e) {
    Application->HandleException(nullptr, std::current_exception());
  }
  EXPECT_NE(message.find("is not a text file"), String::npos) << message;
  EXPECT_EQ(f()->memSQL->Lines()->Strings(1), "FROM A");
  // A save that cannot be written keeps the previous file.
  chosen = s.Path("q.sql");
  f()->memSQL->SetText("SELECT 2");
  std::filesystem::permissions(s.root, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  bool failed = false;
  try {
    f()->actSaveSQL->Execute();
  } catch (Exception&) {
    failed = true;
  }
  std::filesystem::permissions(s.root, std::filesystem::perms::owner_all);
  if (::geteuid() != 0) {
    EXPECT_TRUE(failed);
  }
  if (failed) {
    EXPECT_EQ(s.Read(chosen), "SELECT *\nFROM A\n");
  }
  // A name typed without an extension is saved as a text file; opening it back takes the same.
  chosen = s.Path("plain");
  f()->actSaveSQL->Execute();
  EXPECT_EQ(s.Read(s.Path("plain.txt")).rfind("SELECT 2", 0), 0u);
  f()->memSQL->SetText("");
  f()->actOpenSQL->Execute();
  EXPECT_EQ(f()->memSQL->Lines()->Strings(0), "SELECT 2");
  // With the SQL type chosen, the same name is an SQL file, saved and opened.
  chosen = s.Path("q2");
  SetFileDialogProvider([&](TOpenDialog& d) {
    d.FileName = chosen;
    d.FilterIndex = 1;
    return true;
  });
  f()->memSQL->SetText("SELECT 3");
  f()->actSaveSQL->Execute();
  EXPECT_EQ(s.Read(s.Path("q2.sql")).rfind("SELECT 3", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(s.Path("q2.txt")));
  f()->memSQL->SetText("");
  f()->actOpenSQL->Execute();
  EXPECT_EQ(f()->memSQL->Lines()->Strings(0), "SELECT 3");
}

// A statement from a file with a byte-order mark, and one from a Windows-1252 file, run as typed.
TEST_F(DbWindow, StatementsFromFilesOfOtherEncodingsRun) {
  const String chosen = s.Path("q.sql");
  SetFileDialogProvider([&](TOpenDialog& d) {
    d.FileName = chosen;
    return true;
  });
  Application->OnException = [](TObject*, Exception& e) { ADD_FAILURE() << e.Message(); };
  for (const String& file : {String("\xEF\xBB\xBFSELECT 'caf\xC3\xA9' AS X FROM RDB$DATABASE\r\n"),
                             String("SELECT 'caf\xE9' AS X FROM RDB$DATABASE\r\n")}) {
    s.Write(chosen, file);
    f()->actOpenSQL->Execute();
    try {
      f()->actExecuteSQL->Execute();
    } catch (...) {
      Application->HandleException(nullptr, std::current_exception());
    }
    ASSERT_EQ(w->Panel(1), "Row count: 1");
    EXPECT_EQ(f()->dmQuery->ResultDataSet()->FieldByName("X")->AsString(), "caf\xC3\xA9");
  }
}

TEST_F(DbWindow, PrintsEachPageToPdf) {
  // The installed fonts, so that the printed text is text.
  EnsureGuiApplication();
  SetFontSource(nullptr);
  Execute("SELECT COUNT(*) FROM A");
  auto print = [&](int page, const String& name) {
    f()->SetActivePage(page);
    const String pdf = s.Path(name);
    Printer().SetOutputFileName(pdf);
    String told;
    s.Script([&] { told = s.AnswerMessage(); });  // a print to a file says where it went
    f()->actFilePrint->Execute();
    Printer().SetOutputFileName("");
    EXPECT_NE(told.find("\"" + pdf + "\""), String::npos) << told;
    const String text = s.Path(name + ".txt");
    EXPECT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()), 0);
    return s.Read(text);
  };
  auto pages = [](const String& text) { return std::count(text.begin(), text.end(), '\f'); };
  const String sql = print(0, "sql.pdf");
  EXPECT_NE(sql.find("SELECT COUNT(*) FROM A"), String::npos) << sql;
  EXPECT_EQ(pages(sql), 1);
  // The tree and the chart are pictures: one page each, no text.
  EXPECT_EQ(pages(print(1, "tree.pdf")), 1);
  EXPECT_EQ(pages(print(2, "chart.pdf")), 1);
  // A long statement runs over to more pages.
  String lines;
  for (int i = 0; i < 150; ++i) lines += "-- line " + std::to_string(i) + "\r\n";
  f()->memSQL->SetText(lines + "SELECT 1 FROM RDB$DATABASE");
  const String longer = print(0, "long.pdf");
  EXPECT_EQ(pages(longer), 3);
  EXPECT_NE(longer.find("-- line 149"), String::npos);
}

// A file chosen in Print Setup is where the printout went, not a missing printer's stand-in;
// without a printer and without a chosen file the box says why the printout is a file.
TEST_F(DbWindow, PrintBoxWordsFollowWhetherTheUserChoseTheFile) {
  EnsureGuiApplication();
  SetFontSource(nullptr);
  f()->memSQL->SetText("SELECT 1 FROM RDB$DATABASE");
  f()->SetActivePage(0);
  const String pdf = s.Path("chosen.pdf");
  const TPrinterSetupProvider old = SetPrinterSetupProvider([&](TPrinterSetup& setup) {
    setup.OutputFileName = pdf;
    setup.PrinterName.clear();
    return true;
  });
  f()->FilePrintSetup1->ExecuteTarget(nullptr);
  SetPrinterSetupProvider(old);
  String told;
  s.Script([&] { told = s.AnswerMessage(); });
  f()->actFilePrint->Execute();
  Printer().SetOutputFileName("");
  EXPECT_EQ(told, "The printout was saved as \"" + pdf + "\".");
  if (Printer().PrinterCount() != 0) return;
  told.clear();
  s.Script([&] { told = s.AnswerMessage(); });
  f()->actFilePrint->Execute();
  EXPECT_EQ(told.rfind("No printer is installed: the printout was saved as \"", 0), 0u) << told;
  if (!Printer().LastOutputFile().empty()) std::remove(Printer().LastOutputFile().c_str());
}

namespace {
// A window connected to the loopback server, where statements run on the worker and cancel.
struct ServerWindow : ::testing::Test {
  TWindowSession s;
  std::unique_ptr<TWindow> w;
  void SetUp() override {
    VT_REQUIRE_FB_SERVER();
    Open();
  }
  // A new window, connected.
  void Open() {
    const String database = FbServerFixtureDatabase("query");
    w = std::make_unique<TWindow>(s);
    TfrmMain* f = w->form;
    s.Script([&s = s, database] {
      auto* d = dynamic_cast<TdlgConnectToDB*>(Screen->ActiveForm());
      ASSERT_TRUE(d);
      d->SetDatabaseName(database);
      d->SetUserName("SYSDBA");
      d->SetPassword(FbSysdbaPassword());
      s.QueuePress(VK_RETURN);
    });
    f->actConnect->Execute();
    ASSERT_TRUE(f->dmServerProperties->Connected());
    ASSERT_TRUE(f->dmQuery->CancelEnabled);
  }
  void TearDown() override {
    if (w && w->form->dmServerProperties->Connected()) w->form->actDisconnectExecute();
    w.reset();
  }
  // The message loop with idle updates, until `done` or 20 s.
  template <class F>
  void Until(F done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      s.ProcessMessages();
      Application->DoIdle();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(done());
  }
};
}  // namespace

TEST_F(ServerWindow, CancelDuringALongQueryKeepsTheWindowWaitingForItsEnd) {
  TfrmMain* f = w->form;
  f->memSQL->SetText("SELECT COUNT(*) FROM A A1, A A2, A A3");
  f->actExecuteSQL->Execute();
  EXPECT_EQ(f->UIState(), usRunning);
  EXPECT_EQ(w->Panel(2), "Query running...");
  EXPECT_EQ(Enabled(f), "----X");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Until the statement reaches the server there is nothing to cancel: ask until it ends.
  Until([&] {
    if (f->actCancelQuery->Enabled() || f->dmQuery->Running()) {
      String message;
      f->dmQuery->CancelQuery(message);
      if (f->UIState() == usRunning && f->actCancelQuery->Enabled()) f->actCancelQuery->Execute();
      EXPECT_EQ(Enabled(f).substr(0, 4), "----") << "nothing else runs before the worker's end";
    }
    return !f->dmQuery->Running() && f->UIState() == usIdle;
  });
  EXPECT_EQ(Enabled(f), "CDPE-");
  EXPECT_EQ(f->Series1->Count(), 0) << "a cancelled run fills no chart";
  // The attachment is still usable.
  f->memSQL->SetText("SELECT COUNT(*) FROM B");
  f->actExecuteSQL->Execute();
  Until([&] { return !f->dmQuery->Running() && f->UIState() == usIdle; });
  EXPECT_EQ(w->Panel(1), "Row count: 1");
}

// The worker's end fetches in packets too, and Cancel stops that fetch.
TEST_F(ServerWindow, FetchAfterTheWorkerRunsInPacketsAndCancelKeepsTheRowsSoFar) {
  TfrmMain* f = w->form;
  auto run = [&](const String& sql) {
    f->memSQL->SetText(sql);
    f->actExecuteSQL->Execute();
    Until([&] { return !f->dmQuery->Running() && f->UIState() == usIdle; });
  };
  run("SELECT ID FROM A");
  ASSERT_EQ(w->Panel(1), "Row count: 2000");
  f->dmQuery->PacketRecords = 100;
  TFetchWatch watch(s, f, 3);
  run(LongFetchSQL);
  ExpectCutShortAfterThreeSlices(*w, watch);
  run("SELECT COUNT(*) FROM B");
  EXPECT_EQ(w->Panel(1), "Row count: 1");
}

TEST_F(ServerWindow, ClosingDuringARunCancelsItThenDisconnectsAndCloses) {
  TfrmMain* f = w->form;
  Application->SetMainForm(f);
  f->memSQL->SetText("SELECT COUNT(*) FROM A A1, A A2, A A3");
  f->actExecuteSQL->Execute();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  f->Close();
  EXPECT_TRUE(f->Visible()) << "the run ends first";
  Until([&] {
    if (f->dmQuery->Running()) {
      String message;
      f->dmQuery->CancelQuery(message);
    }
    return !f->Visible();
  });
  EXPECT_FALSE(f->dmServerProperties->Connected());
  Application->SetMainForm(nullptr);
  Application->SetTerminated(false);
}

// Exit while the parameter dialog of a statement, or the error box of one that failed on the
// worker, is open: no call waits for the server, so nothing is given up; the dialog is closed
// (the statement does not run), the box is read, and the window disconnects and closes in order.
TEST_F(ServerWindow, ExitOverADialogOrAnErrorBoxClosesInOrder) {
  struct Case {
    const char* name;
    const char* sql;
    bool box;  // an error box, else the parameter dialog
  } cases[] = {
      {"the parameter dialog", "UPDATE UPD SET X = 4242 WHERE ID = :ID", false},
      {"the error box", "UPDATE UPD SET X = 1 / 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!w) Open();
    TfrmMain* f = w->form;
    bool held = false, shown = false;
    f->OnCloseHeld = [&] { held = true; };
    Application->SetMainForm(f);
    s.Script([&] {
      TCustomForm* up = Screen->ActiveForm();
      shown = c.box ? dynamic_cast<TMessageForm*>(up) != nullptr : dynamic_cast<TdlgSetParameterValues*>(up) != nullptr;
      // File > Exit, and the dialog or box stays up for longer than a call may hold the close.
      f->Close();
      s.Clock().AdvanceMs(f->CloseGiveUpMs + 1000);
      s.ProcessMessages();
      if (c.box) s.QueuePress(VK_RETURN);
    });
    f->memSQL->SetText(c.sql);
    ActAsMenu(f->actExecuteSQL);
    Until([&] { return !f->Visible(); });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(held) << "given up as if a call held the close";
    EXPECT_FALSE(f->dmServerProperties->Connected());
    Application->ProcessMessages();
    Application->SetMainForm(nullptr);
    Application->SetTerminated(false);
    w.reset();
  }
  Open();
  w->form->memSQL->SetText("SELECT ID FROM UPD WHERE X = 4242");
  w->form->actExecuteSQL->Execute();
  Until([&] { return !w->form->dmQuery->Running(); });
  EXPECT_EQ(w->Panel(1), "Row count: 0") << "the statement of the closed dialog never ran";
}

// A connect that fails says so (there never was a connection to lose), leaves the window
// disconnected, and is not remembered.
TEST(DbMainWindow, AFailedConnectSaysSoAndIsNotRemembered) {
  TWindowSession s;
  TWindow w(s);
  const String notADatabase = s.Path("notes.fdb");
  s.Write(notADatabase, "these are notes, not a database\n");
  for (const String& database : {String("127.0.0.1/1:/nowhere/x.fdb"), notADatabase}) {
    SCOPED_TRACE(database);
    String message;
    s.Script([&] {
      auto* d = dynamic_cast<TdlgConnectToDB*>(Screen->ActiveForm());
      ASSERT_TRUE(d);
      d->SetDatabaseName(database);
      d->chkRememberDatabase->SetChecked(true);
      s.QueuePress(VK_RETURN);
    });
    s.Script([&] { message = s.AnswerMessage(); });
    ActAsMenu(w->actConnect);
    EXPECT_NE(message.find(ConnectFailedText), String::npos) << message;
    EXPECT_EQ(message.find(ConnectionLostWindowText), String::npos) << message;
    EXPECT_FALSE(w->dmServerProperties->Connected());
    EXPECT_EQ(Enabled(w.form), "C----");
    TRememberedConnections remembered;
    remembered.LoadFromFile(GetSettingsFileName());
    EXPECT_EQ(remembered.FindIndex(database), -1);
  }
}

TEST(DbMainWindow, AFailedConnectIsShownAndWhatWasTypedStays) {
  TWindowSession s;
  TWindow w(s);
  const String notADatabase = s.Path("notes.fdb");
  s.Write(notADatabase, "these are notes, not a database\n");
  String message;
  s.Script([&s, notADatabase] {
    s.QueueText(notADatabase);
    s.QueuePress(VK_RETURN);
  });
  s.Script([&] { message = s.AnswerMessage(); });
  ActAsMenu(w->actConnect);
  EXPECT_FALSE(message.empty());
  EXPECT_FALSE(w->dmServerProperties->Connected());
  EXPECT_EQ(Enabled(w.form), "C----");
  // The next Connect starts from what was typed.
  String shown;
  s.Script([&] {
    auto* d = dynamic_cast<TdlgConnectToDB*>(Screen->ActiveForm());
    ASSERT_TRUE(d);
    shown = d->DatabaseName();
    s.QueuePress(VK_ESCAPE);
  });
  w->actConnect->Execute();
  EXPECT_EQ(shown, notADatabase);
}

// The server refuses a statement while it runs, on the worker or directly: the box has the
// error icon and the program's title, as the program's other error boxes.
TEST_F(DbWindow, AStatementTheServerRefusesShowsAnErrorBox) {
  for (bool worker : {true, false}) {
    f()->dmQuery->CancelEnabled = worker;
    TMsgDlgType type = mtCustom;
    String caption, message;
    // The window pumps while the statement runs: the step waits for the box's own loop.
    std::function<void()> answer = [&] {
      auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
      if (!box) return s.Script(answer);
      type = box->DlgType();
      caption = box->Caption();
      message = s.AnswerMessage();
    };
    s.Script(answer);
    Execute("UPDATE A SET NAME = 1 / 0");
    for (int i = 0; i < 1000 && (f()->dmQuery->Running() || f()->UIState() != usIdle); ++i) {
      s.ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(message.find("divi"), String::npos) << message;
    EXPECT_EQ(type, mtError) << worker;
    EXPECT_EQ(caption, "InterBase Vantorelle") << worker;
    EXPECT_EQ(f()->UIState(), usIdle);
  }
}
