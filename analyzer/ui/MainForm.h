#pragma once
// The program's one window: the SQL editor, the PLAN tree with its index statistics, the read
// chart and times; the actions that connect, prepare, run and cancel; the dialogs.

#include <cstdint>
#include <functional>
#include <memory>

#include "analyzer/PlanParser.h"
#include "analyzer/SQLHistory.h"
#include "analyzer/ui/SQLEditorHost.h"
#include "platform/forms/ActnMan.h"
#include "platform/forms/Chart.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/DBCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdActns.h"

class TdmServerProperties;
class TdmQuery;
class TkcGrid;
class TkcGridLevel;
class TkcGridDBTableView;
class TkcDBRecordsAhead;
class TIBServerProbe;

enum TUIState { usIdle = 0, usFetching = 1, usDisconnected = 2, usRunning = 3 };

class TfrmMain : public TForm {
  VT_CLASS(TfrmMain, TForm)
public:
  explicit TfrmMain(TComponent* AOwner);
  ~TfrmMain() override;
  // The modules and the editor go while the window is whole.
  void BeforeDestruction() override;

  // Modules
  TdmServerProperties* dmServerProperties = nullptr;
  TdmQuery* dmQuery = nullptr;
  TPlanParser PlanParser;
  TSQLHistory SQLHistory;
  int HistoryIndex = -1;

  // Actions
  TImageList* ImageList;
  TActionManager* ActionManager;
  TAction *actConnect, *actDisconnect, *actOpenSQL, *actSaveSQL, *actFilePrint;
  TFilePrintSetup* FilePrintSetup1;
  TFileExit* FileExit1;
  TAction *actPrepare, *actExecuteSQL, *actCancelQuery, *actPrevious, *actNext;
  TCustomizeActionBars* CustomizeActionBars1;
  TCustomizeDlg* CustomizeDlg;
  TAction *actOptions, *actSetIndexStatistics, *actHelpContents, *actIBVantorelleWebSite, *actHelpAbout;
  TAction *actSEUndo, *actSECut, *actSECopy, *actSEPaste, *actSEDelete, *actSESelectAll;
  TEditUndo* EditUndo1;
  TEditCut* EditCut1;
  TEditCopy* EditCopy1;
  TEditPaste* EditPaste1;
  TEditDelete* EditDelete1;
  TEditSelectAll* EditSelectAll1;
  TActionMainMenuBar* ActionMainMenuBar;
  TActionToolBar* atbrDatabase;
  TPopupActionBar* pmnuEditor;
  TOpenDialog* OpenDialog;
  TSaveDialog* SaveDialog;

  // Pages
  TPageControl* PageControl;
  TTabSheet *tshtSQL, *tshtIndices, *tshtStatistics;
  TStatusBar* StatusBar;
  // SQL page
  TPanel* pnlSQLEdit;
  std::unique_ptr<TSQLEditorHost> memSQL;
  TSplitter* splSQL;
  TPanel* pnlPLANDisplay;
  // The result grid: one level, one database table view bound to DataSource; its columns are
  // made anew from the fields after each run.
  TPanel* pnlResults;
  TDataSource* DataSource;
  TkcGrid* dbgrdResults;
  TkcGridLevel* dbgrdResultsLevel1;
  TkcGridDBTableView* dbgrdResultsDBTableView1;
  TScrollBox* sboResults;
  TLabeledEdit* edtRowsAffected;
  // PLAN Analysis page
  TRichEdit* memPlan;
  TPanel* pnlTree;
  TTreeView* treePlanAnalysis;
  TPanel* pnlIndexHint;
  TSplitter* splAnalysis;
  TMemo* memAnalysisMemo;
  TScrollBox* pnlAnalysisIndex;
  TDataSource* srcIndexStatistics;
  TDBEdit *edtIndexName, *edtRelationName, *edtFieldNames, *edtForeignKey, *edtSelectivity;
  TDBCheckBox *chkDescending, *chkSystemIndex;
  TDBMemo* memDescription;
  TButton* btnSetStatistics;
  // Statistics page
  TLabeledEdit *edtPrepareTime, *edtExecutionTime, *edtFetchTime;
  TScrollBox* sboChart;
  TChart* ChartReads;
  THorizBarSeries *Series1, *Series2;

  // Options as last read.
  bool WarnIfHigh = true;
  int WarningThreshold = 2;
  int ErrorThreshold = 100;
  bool IncludeSystemTables = true;
  bool EnableQueryCancellation = true;
  // A call that has waited this long for the server may be given up: Disconnect drops the
  // connection then.
  unsigned AbandonOfferMs = 3000;
  // A call that has held a close this long (from the close, or from its own start when it began
  // later) is given up.
  unsigned CloseAbandonMs = 2000;
  // A call to a server that still holds the close this long after it was asked (the client
  // library does not return even when its connection is cut): OnCloseHeld ends the program
  // without it, after telling that changes under commit may not be committed. Never while only a
  // dialog or a message box holds it, nor a commit of the embedded engine.
  unsigned CloseGiveUpMs = 4000;
  std::function<void()> OnCloseHeld;
  // A commit of changes over the network holds a close while its server answers a second
  // connection within this long (asked again every ServerProbeEveryMs): a busy server takes its
  // time, and the work would be lost. A server that does not answer is given up as above.
  unsigned ServerProbeMs = 3000;

  TUIState UIState() const { return fUIState; }
  void SetUIState(TUIState state);
  void SetActivePage(int index);
  void ConnectionChanged();
  void UpdateCancelAbility();
  void UpdateCaretPanel();
  void UpdateHistoryActions();
  void ClearResults();
  // The grid and the row count let go of the last statement's rows (its dataset is closed or
  // about to be): no columns of fields that are gone, no count of rows no longer shown.
  void ClearResultGrid();
  void LoadOptions();
  void HandleAppException(Exception& e);
  // Closes as Close does, with nobody at the window (a termination signal): messages go to the
  // standard error instead of boxes that would wait for an answer.
  void CloseUnattended();

  // Query display
  void QueryPrepared();
  // The fetch of a SELECT's rows begins: the grid lets the last result go and the rows are read
  // ahead for it while they come (ServerWaiting).
  void FetchStarted();
  void QueryCompleted();
  void ParsePlanAndBuildTree();
  void UpdateRowCount();
  void ShowTimes();
  void FillReadChart();
  void UpdatePrintCaption();
  void treePlanAnalysisChange(TTreeNode* node);
  void pnlAnalysisIndexResize();
  void PrintTree();
  // The tree's picture on one printed page; nothing is drawn for an empty picture.
  void PrintBitmap(TBitmap* bitmap);

  // Where the settings are; "" when its folder cannot be made (the error is shown).
  String SettingsFileName();

  // The action handlers.
  void actConnectExecute();
  void actDisconnectExecute();
  void actPrepareExecute();
  void actExecuteSQLExecute();
  void actCancelQueryExecute();
  void actPreviousExecute();
  void actNextExecute();
  void actOpenSQLExecute();
  void actSaveSQLExecute();
  void actOptionsExecute();
  void actSetIndexStatisticsExecute();
  void actFilePrintExecute();
  void actHelpContentsExecute();
  void actIBVantorelleWebSiteExecute();
  void actHelpAboutExecute();

protected:
  void CreateComponents();
  void CreateActions();
  void CreateDataModules();
  void CreatePages();
  void CreateSQLPage();
  void CreateResultGrid();
  void CreatePlanPage();
  void CreateStatisticsPage();
  void AddPlanNode(TPlanNode* node, TTreeNode* parent);
  void FormShow();
  void FormCloseQuery(bool& canClose);
  void EditingAction(TAction* action, TBasicAction* fallback, void (TSQLEditorHost::*run)(),
                     bool (*enabled)(TSQLEditorHost&));
  bool SQLEditorActive();
  bool FallbackEnabled(TCustomAction* standard);
  void memSQLChange();
  // Follows the engine's run: the actions and the status of each state.
  void RunStateChanged();
  // While a call waits for the server (the engine's pump), when it ends, and every quarter
  // second while one is under way (the watch timer): what it waits for, the way out.
  void ServerWaiting();
  void ServerWaitEnded();
  void ServerWatchTick();

private:
  // The state the window shows for the engine as it is now.
  void ApplyState();
  void ShowServerWait();
  void ShowError(Exception& e);
  bool CloseHeldByServer();
  // Where a commit of changes over the network stands while a close waits for it.
  enum TServerCommit { scNone, scAsking, scAnswers };
  TServerCommit ProbeServerCommit();
  // The statement of the run under way, as sent to the server (CR LF after every line); the
  // editor's text between runs.
  String RunSQL() const;
  TUIState fUIState = usDisconnected;
  // The window was asked to close while a call to the server was under way: it closes when the
  // call has ended (given up when it lasts).
  bool fCloseWhenIdle = false;
  std::uint64_t fCloseAskedAt = 0;
  std::uint64_t fCloseAbandonedAt = 0;
  // The probe of the server whose commit holds the close, and when it last answered.
  std::unique_ptr<TIBServerProbe> fServerProbe;
  bool fServerCommits = false;
  std::uint64_t fServerAnsweredAt = 0;
  // The program is being ended without the call that holds the close.
  bool fEndingHeld = false;
  bool fUnattended = false;
  // The window shows a wait of its own (actions off, what it waits for).
  bool fWaitShown = false;
  TTimer* fServerWatch = nullptr;
  // The run under way was prepared (its SQL is in the history), and how it began.
  bool fRunOn = false;
  bool fRunPrepared = false;
  unsigned fRunAbandons = 0;
  String fRunSQL;
  // The rows of the fetch under way, read ahead for the grid in the gaps of the fetch; the grid's
  // load at the completion takes them. Dropped when the run ends otherwise.
  std::unique_ptr<TkcDBRecordsAhead> fRecordsAhead;
};

// How long one wait's pump reads rows ahead before the window handles its messages again.
inline constexpr unsigned RecordsAheadSliceMs = 30;

// The least height the SQL page leaves the editor and the results each; the least width the PLAN
// page leaves the tree and the panel beside it.
inline constexpr int MinSQLPaneHeight = 80;
inline constexpr int MinPlanTreeWidth = 100;
inline constexpr int MinIndexPanelWidth = 150;

// After the row count of a result whose fetch was cancelled.
inline constexpr const char* RowCountCancelledText = " (cancelled)";
// Added to the message of an error after which the attachment cannot go on.
inline constexpr const char* ConnectionLostWindowText =
    "The connection to the server is lost: the window is disconnected.";

// After the seconds a call has waited, in the status bar: over a network connection (Disconnect
// then drops it), and on the embedded engine, which has none (Disconnect stops a statement, a
// commit runs to its end and a close waits for it).
inline constexpr const char* DropConnectionOfferText = "; Disconnect drops the connection)";
inline constexpr const char* EmbeddedStopOfferText = "; Disconnect stops the statement)";
inline constexpr const char* EmbeddedCommitWaitText = "; a commit runs to its end)";
inline constexpr const char* EmbeddedCommitCloseText = "; the program ends when the commit ends)";
// The same over a network connection whose server answers while it commits.
inline constexpr const char* ServerCommitCloseText =
    "; the server answers and is committing: the program ends when the commit ends)";
// How often the server is asked again while its commit holds a close.
inline constexpr unsigned ServerProbeEveryMs = 2000;

// Told before the program ends without a commit the server does not answer.
inline constexpr const char* CommitCutOffText =
    "The server does not answer the commit: the changes may not be committed.  InterBase Vantorelle ends now.";
// Added to the message of a connect that failed.
inline constexpr const char* ConnectFailedText = "The connection to the database could not be made: the window is not connected.";

// The web page the Help menu opens.
inline constexpr const char* VantorelleWebSite = "https://vantorelle.example.org/";
