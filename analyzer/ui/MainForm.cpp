#include "analyzer/ui/MainForm.h"

#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "analyzer/Settings.h"
#include "analyzer/ui/AboutDialog.h"
#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/HelpPages.h"
#include "analyzer/ui/Images.h"
#include "analyzer/ui/OptionsDialog.h"
#include "analyzer/ui/PaneSplit.h"
#include "analyzer/ui/ParamDialog.h"
#include "analyzer/ui/PrintGeometry.h"
#include "analyzer/ui/UiUtils.h"
#include "data/kcDBData.h"
#include "grid/kcGridDBTableView.h"
#include "grid/kcGridFiltering.h"
#include "platform/core/Clock.h"
#include "platform/gdi/Printers.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBServerProbe.h"
#include "platform/win/ShellApi.h"

namespace {
constexpr const char* kConnectHint = "Use File->Connect to connect to a database";

// A dialog or message box of the window's is up: a close waits until it has been answered.
bool ModalFormShowing(TCustomForm* self) {
  TCustomForm* active = Screen->ActiveForm();
  return active && active != self && active->FormState().Contains(fsModal);
}

bool IsSystemRelation(const String& name) {
  const String prefix = UpperCase(name.substr(0, 4));
  return prefix == "RDB$" || prefix == "MON$" || prefix == "SEC$";
}

TLabel* NewRightLabel(TComponent* owner, TWinControl* parent, const String& caption, int top) {
  auto* label = new TLabel(owner);
  label->SetParent(parent);
  label->SetAutoSize(false);
  label->SetAlignment(taRightJustify);
  label->SetBounds(4, top + 3, 92, 13);
  label->SetCaption(caption);
  return label;
}

template <class T>
T* NewDBControl(TComponent* owner, TWinControl* parent, TDataSource* source, const String& field, int top, int width,
                int height = 21) {
  auto* c = new T(owner);
  c->SetParent(parent);
  c->SetBounds(100, top, width, height);
  c->SetDataSource(source);
  c->SetDataField(field);
  c->SetReadOnly(true);
  c->SetColor(clBtnFace);
  c->SetParentColor(false);
  return c;
}

// The width a status panel needs to show a text whole (its frame and padding take 6 pixels).
int StatusPanelWidth(TFont* font, const String& text) {
  TMeasureCanvas canvas;
  canvas.Font()->Assign(font);
  return canvas.TextWidth(text) + 8;
}

// Status panel 1 is as wide as the longest text it shows: a count of 12 digits, in the widest
// digit, marked as cancelled.
int RowCountPanelWidth(TFont* font) {
  int widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit)
    widest = std::max(widest, StatusPanelWidth(font, "Row count: " + String(12, digit) + RowCountCancelledText));
  return std::max(100, widest);
}

// Status panel 0, the caret's place, is made this wide and grows with a longer text.
constexpr int kCaretPanelWidth = 50;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmMain");
  SetCaption("InterBase Vantorelle");
  SetPosition(poScreenCenter);
  SetClientSize(657, 453);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);
  Application->OnException = [this](TObject*, Exception& e) { HandleAppException(e); };
  CreateComponents();
  UpdateHistoryActions();
  CreateDataModules();
  ActionManager->SetUsageCounts(-1);
  SetActivePage(0);
  UpdateRowCount();
  ChartReads->BackWall.Color = clBtnFace;
  pnlAnalysisIndex->SetParentBackground(true);
  OnShow = [this](TObject*) { FormShow(); };
  OnCloseQuery = [this](TObject*, bool& canClose) { FormCloseQuery(canClose); };
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BeforeDestruction() {
  Application->OnException = nullptr;
  treePlanAnalysis->OnChange = nullptr;
  treePlanAnalysis->Items()->Clear();
  if (dmServerProperties) dmServerProperties->OnChange = nullptr;
  memSQL.reset();
  // The modules go first (the engine commits what is open), while the window is whole.
  FreeAndNil(dmQuery);
  FreeAndNil(dmServerProperties);
  TForm::BeforeDestruction();
}

void TfrmMain::CreateComponents() {
  ImageList = new TImageList(this);
  LoadAnalyzerImages(ImageList);
  OpenDialog = new TOpenDialog(this);
  OpenDialog->Filter = "SQL files (*.sql)|*.sql|Text files (*.txt)|*.txt";
  OpenDialog->FilterIndex = 2;
  OpenDialog->DefaultExt = "*.txt";
  OpenDialog->Options =
      TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing};
  SaveDialog = new TSaveDialog(this);
  SaveDialog->Filter = "SQL file (*.sql)|*.sql|Text file (*.txt)|*.txt";
  SaveDialog->FilterIndex = 2;
  SaveDialog->DefaultExt = "txt";
  SaveDialog->Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing};
  CreateActions();
  StatusBar = new TStatusBar(this);
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  TStatusPanel* caret = StatusBar->AddPanel();
  caret->Width = kCaretPanelWidth;
  caret->Alignment = taCenter;
  caret->Text = "0: 0";
  StatusBar->AddPanel()->Width = RowCountPanelWidth(StatusBar->Font());
  StatusBar->Panels(1)->Text = "Row count:";
  StatusBar->AddPanel()->Width = 50;
  StatusBar->Panels(2)->Text = kConnectHint;
  CreatePages();
}

void TfrmMain::CreateActions() {
  ActionManager = new TActionManager(this);
  ActionManager->Images = ImageList;
  auto action = [this](const String& caption, const String& category, TShortCut shortCut, int image, bool enabled,
                       void (TfrmMain::*handler)()) {
    TAction* a = NewAction(ActionManager, caption, shortCut);
    a->Category = category;
    a->SetImageIndex(image);
    a->SetEnabled(enabled);
    if (handler) a->OnExecute = [this, handler](TObject*) { (this->*handler)(); };
    return a;
  };
  auto ctrl = [](char key) { return MenuShortCut(static_cast<WORD>(key), TShiftState{ssCtrl}); };
  actConnect = action("Connect...", "File", 0, imgConnect, false, &TfrmMain::actConnectExecute);
  actDisconnect = action("Disconnect", "File", 0, imgDisconnect, false, &TfrmMain::actDisconnectExecute);
  actOpenSQL = action("Open SQL...", "File", 0, imgOpen, false, &TfrmMain::actOpenSQLExecute);
  actSaveSQL = action("Save SQL...", "File", 0, imgSave, false, &TfrmMain::actSaveSQLExecute);
  FilePrintSetup1 = new TFilePrintSetup(this);
  FilePrintSetup1->SetCaption("Print Set&up...");
  FilePrintSetup1->Category = "File";
  FilePrintSetup1->SetActionList(ActionManager);
  actFilePrint = action("Print", "File", 0, imgPrint, true, &TfrmMain::actFilePrintExecute);
  FileExit1 = new TFileExit(this);
  FileExit1->SetCaption("E&xit");
  FileExit1->Category = "File";
  FileExit1->SetActionList(ActionManager);
  actPrepare = action("Prepare", "Query", ctrl('R'), imgPrepare, false, &TfrmMain::actPrepareExecute);
  actExecuteSQL = action("Execute", "Query", ctrl('E'), imgExecute, false, &TfrmMain::actExecuteSQLExecute);
  actCancelQuery = action("Cancel", "Query", ctrl('Q'), imgCancel, false, &TfrmMain::actCancelQueryExecute);
  actPrevious = action("Previous", "Query", ctrl('P'), imgPrevious, false, &TfrmMain::actPreviousExecute);
  actNext = action("Next", "Query", ctrl('N'), imgNext, false, &TfrmMain::actNextExecute);
  CustomizeDlg = new TCustomizeDlg(this);
  CustomizeDlg->ActionManager = ActionManager;
  CustomizeDlg->OnClose = [this](TObject*) {
    ConnectionChanged();
    UpdateHistoryActions();
  };
  CustomizeActionBars1 = new TCustomizeActionBars(this);
  CustomizeActionBars1->SetCaption("Customize...");
  CustomizeActionBars1->Category = "Tools";
  CustomizeActionBars1->CustomizeDlg = CustomizeDlg;
  CustomizeActionBars1->SetActionList(ActionManager);
  actOptions = action("Options...", "Tools", 0, imgOptions, false, &TfrmMain::actOptionsExecute);
  actSetIndexStatistics =
      action("Set Statistics", "Tools", 0, imgStatistics, false, &TfrmMain::actSetIndexStatisticsExecute);
  actHelpContents = action("Contents", "Help", 0, imgHelp, false, &TfrmMain::actHelpContentsExecute);
  actIBVantorelleWebSite =
      action("InterBase Vantorelle Web Site", "Help", 0, -1, true, &TfrmMain::actIBVantorelleWebSiteExecute);
  actHelpAbout = action("About", "Help", 0, imgAbout, false, &TfrmMain::actHelpAboutExecute);

  // The framework's edit actions, hidden, for controls other than the SQL editor.
  auto* hidden = new TActionList(this);
  auto fallback = [hidden](TCustomAction* a) {
    a->SetShortCut(0);
    a->SetVisible(false);
    a->SetActionList(hidden);
    return a;
  };
  EditUndo1 = static_cast<TEditUndo*>(fallback(new TEditUndo(this)));
  EditCut1 = static_cast<TEditCut*>(fallback(new TEditCut(this)));
  EditCopy1 = static_cast<TEditCopy*>(fallback(new TEditCopy(this)));
  EditPaste1 = static_cast<TEditPaste*>(fallback(new TEditPaste(this)));
  EditDelete1 = static_cast<TEditDelete*>(fallback(new TEditDelete(this)));
  EditSelectAll1 = static_cast<TEditSelectAll*>(fallback(new TEditSelectAll(this)));
  actSEUndo = action("Undo", "Edit", ctrl('Z'), imgUndo, true, nullptr);
  actSECut = action("Cut", "Edit", ctrl('X'), imgCut, true, nullptr);
  actSECopy = action("Copy", "Edit", ctrl('C'), imgCopy, true, nullptr);
  actSEPaste = action("Paste", "Edit", ctrl('V'), imgPaste, true, nullptr);
  actSEDelete = action("Delete", "Edit", 0, imgDelete, true, nullptr);
  actSESelectAll = action("Select All", "Edit", ctrl('A'), -1, true, nullptr);
  auto selected = [](TSQLEditorHost& e) { return e.HasSelectedText(); };
  EditingAction(actSEUndo, EditUndo1, &TSQLEditorHost::Undo, [](TSQLEditorHost& e) { return e.CanUndo(); });
  EditingAction(actSECut, EditCut1, &TSQLEditorHost::CutToClipboard, selected);
  EditingAction(actSECopy, EditCopy1, &TSQLEditorHost::CopyToClipboard, selected);
  EditingAction(actSEPaste, EditPaste1, &TSQLEditorHost::PasteFromClipboard,
                [](TSQLEditorHost& e) { return e.CanPaste(); });
  EditingAction(actSEDelete, EditDelete1, &TSQLEditorHost::ClearSelection, selected);
  EditingAction(actSESelectAll, EditSelectAll1, &TSQLEditorHost::SelectAll, [](TSQLEditorHost&) { return true; });

  ActionMainMenuBar = new TActionMainMenuBar(this);
  ActionMainMenuBar->SetParent(this);
  ActionMainMenuBar->SetAlign(alTop);
  ActionMainMenuBar->Font()->SetName("Tahoma");
  ActionMainMenuBar->SetParentFont(false);
  ActionMainMenuBar->SetActionManager(ActionManager);
  auto menu = [this](const String& caption, std::initializer_list<std::pair<TContainedAction*, const char*>> items) {
    TActionClientItem* top = ActionMainMenuBar->Items()->Add();
    top->Caption = caption;
    for (const auto& [a, text] : items) {
      TActionClientItem* item = top->Add();
      item->Action = a;
      item->Caption = a ? text : "-";
    }
  };
  menu("&File", {{actConnect, "&Connect..."},
                 {actDisconnect, "&Disconnect"},
                 {actOpenSQL, "&Open SQL..."},
                 {actSaveSQL, "&Save SQL..."},
                 {nullptr, ""},
                 {FilePrintSetup1, "Print Set&up..."},
                 {actFilePrint, "&Print"},
                 {nullptr, ""},
                 {FileExit1, "E&xit"}});
  menu("&Edit", {{actSEUndo, "&Undo"},
                 {nullptr, ""},
                 {actSECut, "&Cut"},
                 {actSECopy, "C&opy"},
                 {actSEPaste, "&Paste"},
                 {actSEDelete, "&Delete"},
                 {nullptr, ""},
                 {actSESelectAll, "&Select All"}});
  menu("&Query", {{actPrepare, "&Prepare"},
                  {actExecuteSQL, "&Execute"},
                  {actCancelQuery, "&Cancel"},
                  {actPrevious, "P&revious"},
                  {actNext, "&Next"}});
  menu("&Tools", {{actOptions, "&Options..."}, {actSetIndexStatistics, "&Set Statistics"}});
  menu("&Help", {{actHelpContents, "&Contents"},
                 {actIBVantorelleWebSite, "&InterBase Vantorelle Web Site"},
                 {actHelpAbout, "&About"}});

  atbrDatabase = new TActionToolBar(this);
  atbrDatabase->SetName("atbrDatabase");
  atbrDatabase->SetCaption("Database");
  atbrDatabase->SetParent(this);
  atbrDatabase->SetAlign(alTop);
  atbrDatabase->SetTop(ActionMainMenuBar->Height());
  atbrDatabase->SetActionManager(ActionManager);
  for (TAction* a : {actConnect, actDisconnect, actPrepare, actExecuteSQL, actCancelQuery, actPrevious, actNext}) {
    TActionClientItem* item = atbrDatabase->Items()->Add();
    item->Action = a;
  }

  pmnuEditor = new TPopupActionBar(this);
  for (TAction* a :
       {actSEUndo, static_cast<TAction*>(nullptr), actSECut, actSECopy, actSEPaste, actSEDelete, actSESelectAll})
    pmnuEditor->AddAction(a);
}

void TfrmMain::EditingAction(TAction* action, TBasicAction* fallback, void (TSQLEditorHost::*run)(),
                             bool (*enabled)(TSQLEditorHost&)) {
  auto* standard = static_cast<TCustomAction*>(fallback);
  action->OnExecute = [this, standard, run](TObject*) {
    if (SQLEditorActive()) {
      ((*memSQL).*run)();
      return;
    }
    if (FallbackEnabled(standard)) standard->ExecuteTarget(Screen->ActiveControl());
  };
  action->OnUpdate = [this, action, standard, enabled](TObject*) {
    bool on = FallbackEnabled(standard);
    if (SQLEditorActive()) on = on || enabled(*memSQL);
    action->SetEnabled(on);
  };
}

// A standard edit action is on only for a focused control it handles.
bool TfrmMain::FallbackEnabled(TCustomAction* standard) {
  TObject* target = Screen->ActiveControl();
  if (!target || !standard->HandlesTarget(target)) return false;
  standard->UpdateTarget(target);
  return standard->Enabled();
}

bool TfrmMain::SQLEditorActive() { return memSQL && ActiveControl() == memSQL->Control(); }

void TfrmMain::CreateDataModules() {
  dmServerProperties = new TdmServerProperties(this);
  dmServerProperties->OnChange = [this](TdmServerProperties*) { ConnectionChanged(); };
  dmQuery = new TdmQuery(this);
  dmQuery->OnPrepared = [this](TdmQuery*) { QueryPrepared(); };
  dmQuery->OnQueryComplete = [this](TdmQuery*) { QueryCompleted(); };
  dmQuery->OnRunStateChange = [this](TdmQuery*) { RunStateChanged(); };
  dmQuery->OnFetchStart = [this](TdmQuery*) { FetchStarted(); };
  dmQuery->OnGetParamValues = [](TdmQuery* query) {
    TCursorGuard cursor(crDefault);
    ShowParamsDialog(query);
  };
  dmQuery->OnConfirmSource = [](TdmQuery*, const String& message) {
    TCursorGuard cursor(crDefault);
    return MessageDlg(message, mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0) == mrYes;
  };
  // The row count follows the fetch: the rows fetched so far, between two slices.
  dmQuery->OnFetchProgress = [this](TdmQuery*) {
    UpdateRowCount();
    Application->ProcessMessages();
  };
  // The window stays alive while a call waits for the server: a statement prepared, planned,
  // run or fetched, a connect, a disconnect, a commit, counters and statistics read.
  dmQuery->OnWaiting = [this](TdmQuery*) { ServerWaiting(); };
  dmQuery->OnWaitEnd = [this](TdmQuery*) { ServerWaitEnded(); };
  // The idle commit closed the result: the grid and the count let go of it.
  dmQuery->OnResultClosed = [this](TdmQuery*) { ClearResultGrid(); };
  fServerWatch = new TTimer(this);
  fServerWatch->SetEnabled(false);
  fServerWatch->SetInterval(250);
  fServerWatch->SetOnTimer([this](TObject*) { ServerWatchTick(); });
  // The server's refusals during a run look as the program's other errors do.
  dmQuery->OnError = [](TdmQuery*, const String& message) {
    Application->MessageBox(message, Application->Title(), MB_OK | MB_ICONSTOP);
  };
  dmQuery->SetDatabase(&dmServerProperties->IBDatabase);
  dmQuery->PacketRecords = 500;
  ConnectionChanged();
}

void TfrmMain::CreatePages() {
  PageControl = new TPageControl(this);
  PageControl->SetParent(this);
  PageControl->SetAlign(alClient);
  PageControl->HotTrack = true;
  auto page = [this](const char* name, const String& caption) {
    auto* sheet = new TTabSheet(this);
    sheet->SetName(name);
    sheet->SetPageControl(PageControl);
    sheet->SetCaption(caption);
    return sheet;
  };
  tshtSQL = page("tshtSQL", "SQL");
  tshtIndices = page("tshtIndices", "PLAN Analysis");
  tshtStatistics = page("tshtStatistics", "Statistics");
  PageControl->OnChange = [this](TObject*) {
    UpdatePrintCaption();
    UpdateCaretPanel();
  };
  CreateSQLPage();
  CreatePlanPage();
  CreateStatisticsPage();
}

void TfrmMain::CreateSQLPage() {
  pnlSQLEdit = new TPanel(this);
  pnlSQLEdit->SetParent(tshtSQL);
  pnlSQLEdit->SetAlign(alTop);
  pnlSQLEdit->SetHeight(297);
  pnlSQLEdit->SetBevelOuter(bvNone);
  pnlSQLEdit->SetCaption("");
  memSQL = std::make_unique<TSQLEditorHost>(pnlSQLEdit);
  memSQL->Control()->SetPopupMenu(pmnuEditor);
  memSQL->OnChange = [this] { memSQLChange(); };
  memSQL->OnCaretMoved = [this] { UpdateCaretPanel(); };
  splSQL = new TSplitter(this);
  splSQL->SetParent(tshtSQL);
  splSQL->SetAlign(alTop);
  splSQL->SetTop(297);
  splSQL->SetHeight(6);
  splSQL->Beveled = true;
  pnlPLANDisplay = new TPanel(this);
  pnlPLANDisplay->SetParent(tshtSQL);
  pnlPLANDisplay->SetAlign(alClient);
  pnlPLANDisplay->SetBevelOuter(bvNone);
  pnlPLANDisplay->SetCaption("");
  // A low window takes height from the editor before the results, down to a few lines of each.
  new TPaneSplit(this, tshtSQL, pnlSQLEdit, splSQL, pkSize, MinSQLPaneHeight, MinSQLPaneHeight);
  DataSource = new TDataSource(this);
  pnlResults = new TPanel(this);
  pnlResults->SetName("pnlResults");
  pnlResults->SetParent(pnlPLANDisplay);
  pnlResults->SetAlign(alClient);
  pnlResults->SetBevelOuter(bvLowered);
  pnlResults->SetCaption("");
  CreateResultGrid();
  sboResults = new TScrollBox(this);
  sboResults->SetParent(pnlPLANDisplay);
  sboResults->SetAlign(alClient);
  sboResults->SetBorderStyle(bsNone);
  sboResults->SetVisible(false);
  edtRowsAffected = new TLabeledEdit(this);
  edtRowsAffected->SetParent(sboResults);
  edtRowsAffected->SetLabelPosition(lpLeft);
  edtRowsAffected->EditLabel()->SetCaption("Rows Affected");
  edtRowsAffected->SetBounds(88, 12, 121, 21);
  AlignLeftLabeledEdits({edtRowsAffected}, 12, 400);
  edtRowsAffected->SetReadOnly(true);
}

void TfrmMain::CreateResultGrid() {
  dbgrdResults = new TkcGrid(this);
  dbgrdResults->SetName("dbgrdResults");
  dbgrdResults->SetParent(pnlResults);
  dbgrdResults->SetAlign(alClient);
  dbgrdResults->LookAndFeel()->SetKind(lfFlat);
  dbgrdResults->LookAndFeel()->SetNativeStyle(true);
  dbgrdResultsDBTableView1 = CreateGridView<TkcGridDBTableView>(this);
  dbgrdResultsDBTableView1->SetName("dbgrdResultsDBTableView1");
  dbgrdResultsDBTableView1->LookAndFeel()->SetMasterLookAndFeel(dbgrdResults->LookAndFeel());
  // Results are read, not edited or grouped: no group-by box, no editing, a plain selection;
  // the focused cell stays marked when the grid loses the focus.
  dbgrdResultsDBTableView1->OptionsView()->SetGroupByBox(false);
  dbgrdResultsDBTableView1->OptionsView()->SetGroupFooters(gfVisibleWhenExpanded);
  dbgrdResultsDBTableView1->Preview()->SetAutoHeight(false);
  dbgrdResultsDBTableView1->Preview()->SetMaxLineCount(2);
  dbgrdResultsDBTableView1->OptionsData()->SetEditing(false);
  dbgrdResultsDBTableView1->OptionsSelection()->SetHideFocusRectOnExit(false);
  dbgrdResultsDBTableView1->OptionsSelection()->SetInvertSelect(false);
  TkcGridDBDataController* dc = dbgrdResultsDBTableView1->DataController();
  dc->SetDataSource(DataSource);
  dc->Filter()->SetMaxValueListCount(1000);
  dbgrdResultsDBTableView1->Filtering()->SetItemPopupMaxDropDownItemCount(12);
  dbgrdResultsDBTableView1->NavigatorButtons.ConfirmDelete = false;
  dbgrdResultsLevel1 = dbgrdResults->Levels()->Add();
  dbgrdResultsLevel1->SetName("dbgrdResultsLevel1");
  dbgrdResultsLevel1->SetGridView(dbgrdResultsDBTableView1);
}

void TfrmMain::CreatePlanPage() {
  memPlan = new TRichEdit(this);
  memPlan->SetParent(tshtIndices);
  memPlan->SetAlign(alTop);
  memPlan->SetHeight(49);
  memPlan->SetReadOnly(true);
  memPlan->SetColor(clBtnFace);
  memPlan->SetParentColor(false);
  memPlan->SetScrollBars(ssBoth);
  memPlan->WordWrap = false;
  pnlTree = new TPanel(this);
  pnlTree->SetParent(tshtIndices);
  pnlTree->SetAlign(alLeft);
  pnlTree->SetWidth(249);
  pnlTree->SetBevelOuter(bvNone);
  pnlTree->SetCaption("");
  pnlIndexHint = new TPanel(this);
  pnlIndexHint->SetParent(pnlTree);
  pnlIndexHint->SetAlign(alBottom);
  pnlIndexHint->SetHeight(17);
  pnlIndexHint->SetBevelOuter(bvNone);
  pnlIndexHint->SetCaption("Click on an index for more information.");
  treePlanAnalysis = new TTreeView(this);
  treePlanAnalysis->SetParent(pnlTree);
  treePlanAnalysis->SetAlign(alClient);
  treePlanAnalysis->SetImages(ImageList);
  treePlanAnalysis->SetIndent(19);
  treePlanAnalysis->ReadOnly = true;
  treePlanAnalysis->HideSelection = false;
  treePlanAnalysis->OnChange = [this](TObject*, TTreeNode* node) { treePlanAnalysisChange(node); };
  splAnalysis = new TSplitter(this);
  splAnalysis->SetParent(tshtIndices);
  splAnalysis->SetAlign(alLeft);
  splAnalysis->SetLeft(250);
  splAnalysis->SetWidth(6);
  splAnalysis->Beveled = true;
  // The tree keeps its share of the page's width, so that a wide window shows its captions whole.
  new TPaneSplit(this, tshtIndices, pnlTree, splAnalysis, pkShare, MinPlanTreeWidth, MinIndexPanelWidth);
  memAnalysisMemo = new TMemo(this);
  memAnalysisMemo->SetParent(tshtIndices);
  memAnalysisMemo->SetAlign(alClient);
  memAnalysisMemo->SetReadOnly(true);
  memAnalysisMemo->SetScrollBars(ssVertical);
  memAnalysisMemo->SetVisible(false);
  pnlAnalysisIndex = new TScrollBox(this);
  pnlAnalysisIndex->SetParent(tshtIndices);
  pnlAnalysisIndex->SetAlign(alClient);
  pnlAnalysisIndex->SetBorderStyle(bsNone);
  pnlAnalysisIndex->SetVisible(false);
  pnlAnalysisIndex->OnResize = [this](TObject*) { pnlAnalysisIndexResize(); };
  srcIndexStatistics = new TDataSource(this);
  auto* p = pnlAnalysisIndex;
  NewRightLabel(this, p, "Index name", 8);
  edtIndexName = NewDBControl<TDBEdit>(this, p, srcIndexStatistics, "INDEX_NAME", 8, 200);
  NewRightLabel(this, p, "Relation name", 34);
  edtRelationName = NewDBControl<TDBEdit>(this, p, srcIndexStatistics, "RELATION_NAME", 34, 200);
  NewRightLabel(this, p, "Field name(s)", 60);
  edtFieldNames = NewDBControl<TDBEdit>(this, p, srcIndexStatistics, "FIELD_NAMES", 60, 200);
  NewRightLabel(this, p, "Descending", 86);
  chkDescending = NewDBControl<TDBCheckBox>(this, p, srcIndexStatistics, "DESCENDING", 88, 17, 17);
  NewRightLabel(this, p, "System index", 110);
  chkSystemIndex = NewDBControl<TDBCheckBox>(this, p, srcIndexStatistics, "SYSTEM_FLAG", 112, 17, 17);
  NewRightLabel(this, p, "Foreign key", 134);
  edtForeignKey = NewDBControl<TDBEdit>(this, p, srcIndexStatistics, "FOREIGN_KEY", 134, 200);
  NewRightLabel(this, p, "Selectivity", 160);
  edtSelectivity = NewDBControl<TDBEdit>(this, p, srcIndexStatistics, "SELECTIVITY", 160, 110);
  btnSetStatistics = new TButton(this);
  btnSetStatistics->SetParent(p);
  btnSetStatistics->SetCaption("Set Statistics");
  btnSetStatistics->SetBounds(216, 158, 84, 25);
  btnSetStatistics->SetEnabled(false);
  btnSetStatistics->OnClick = [this](TObject*) { actSetIndexStatistics->Execute(); };
  NewRightLabel(this, p, "Description", 190);
  memDescription = NewDBControl<TDBMemo>(this, p, srcIndexStatistics, "DESCRIPTION", 190, 200, 60);
  memDescription->SetScrollBars(ssBoth);
}

void TfrmMain::CreateStatisticsPage() {
  auto* top = new TPanel(this);
  top->SetParent(tshtStatistics);
  top->SetAlign(alTop);
  top->SetHeight(41);
  top->SetBevelOuter(bvNone);
  top->SetCaption("");
  auto time = [this, top](const String& caption, int left) {
    auto* edit = new TLabeledEdit(this);
    edit->SetParent(top);
    edit->SetLabelPosition(lpLeft);
    edit->SetBounds(left, 10, 80, 21);
    edit->SetReadOnly(true);
    edit->EditLabel()->SetCaption(caption);
    return edit;
  };
  edtPrepareTime = time("Prepare time", 84);
  edtExecutionTime = time("Execution time", 262);
  edtFetchTime = time("Fetch time", 420);
  sboChart = new TScrollBox(this);
  sboChart->SetParent(tshtStatistics);
  sboChart->SetAlign(alClient);
  sboChart->SetBorderStyle(bsNone);
  ChartReads = new TChart(this);
  ChartReads->SetParent(sboChart);
  ChartReads->SetAlign(alClient);
  ChartReads->Title.Visible = false;
  ChartReads->View3D = false;
  ChartReads->AllowZoom = false;
  ChartReads->AllowPanning = pmVertical;
  ChartReads->BottomAxis.Title.Caption = "Reads";
  ChartReads->Legend.Visible = true;
  ChartReads->BackColor = clSilver;
  Series1 = new THorizBarSeries(this);
  Series1->Title = "Indexed";
  Series1->BarStyle = bsRectGradient;
  Series1->SetSeriesColor(clLime);
  Series1->Marks.Style = smsValue;
  ChartReads->AddSeries(Series1);
  Series2 = new THorizBarSeries(this);
  Series2->Title = "Sequential";
  Series2->SetSeriesColor(clGreen);
  Series2->Marks.Style = smsValue;
  Series2->Marks.BackColor = clYellow;
  ChartReads->AddSeries(Series2);
}

void TfrmMain::FormShow() {
  AlignLeftLabeledEdits({edtRowsAffected}, 12, 400);  // in the font the window shows
  pnlAnalysisIndexResize();
  SetCaption(Application->Title());
  LoadOptions();
}

String TfrmMain::SettingsFileName() {
  try {
    return GetSettingsFileName();
  } catch (Exception& e) {
    Application->ShowException(e);
    return String();
  }
}

void TfrmMain::LoadOptions() {
  for (TAction* a : {actConnect, actHelpAbout, actHelpContents, actOpenSQL, actOptions}) a->SetEnabled(true);
  const String fileName = SettingsFileName();
  TAnalyzerOptions o;
  // A file that cannot be read is said so once; the window goes on with the defaults.
  try {
    if (!fileName.empty()) o = ReadOptions(fileName);
  } catch (Exception& e) {
    ShowError(e);
  }
  WarnIfHigh = o.WarnIfHigh;
  WarningThreshold = o.WarningThreshold;
  ErrorThreshold = o.ErrorThreshold;
  IncludeSystemTables = o.IncludeSystemTables;
  EnableQueryCancellation = o.EnableQueryCancellation;
  PlanParser.SetMaxDepth(o.MaximumParserRecursionDepth);
  dmQuery->PacketRecords = o.PacketRecordsForFetching;
  UpdateCancelAbility();
}

// ---------------------------------------------------------------------------------------------
// States

void TfrmMain::SetUIState(TUIState state) {
  actSetIndexStatistics->SetEnabled(false);
  btnSetStatistics->SetEnabled(false);
  fUIState = state;
  const bool idle = state == usIdle;
  String panel;
  bool cancel = false;
  switch (state) {
    case usIdle: panel = dmServerProperties->DatabaseName(); break;
    case usFetching:
      panel = "Fetching result set...";
      cancel = !dmQuery->Cancelled();
      break;
    case usDisconnected:
      ClearResults();
      panel = kConnectHint;
      break;
    case usRunning:
      // Cancel as the run took it when it started, while its statement prepares or runs.
      panel = "Query running...";
      cancel = dmQuery->Running() ? (dmQuery->RunState() == rsPreparing || dmQuery->RunState() == rsRunning) &&
                                        dmQuery->RunCancelEnabled() && !dmQuery->Cancelled()
                                  : dmQuery->CancelEnabled;
      break;
  }
  StatusBar->SetPanelText(2, panel);
  actCancelQuery->SetEnabled(cancel);
  actConnect->SetEnabled(idle || state == usDisconnected);
  actDisconnect->SetEnabled(idle);
  actExecuteSQL->SetEnabled(idle);
  actPrepare->SetEnabled(idle);
  atbrDatabase->Invalidate();
}

void TfrmMain::ConnectionChanged() {
  const bool connected = dmServerProperties->Connected();
  dmQuery->SetConnected(connected);
  if (connected) {
    SetUIState(usIdle);
    UpdateCancelAbility();
    dmQuery->ServerAbove6 = dmServerProperties->ServerMajorVersion() > 6;
  } else {
    SetUIState(usDisconnected);
  }
}

void TfrmMain::UpdateCancelAbility() {
  // The flag keeps its value when the server cannot be asked.
  const bool can = EnableQueryCancellation && dmServerProperties->CanCancelQueries();
  dmQuery->CancelEnabled = can;
  // The embedded engine cancels too; its statements still run directly.
  dmQuery->DirectRunCancelEnabled = EnableQueryCancellation && !can && dmServerProperties->CanCancelLocalQueries();
}

void TfrmMain::ApplyState() {
  fWaitShown = false;
  switch (dmQuery->RunState()) {
    case rsPreparing:
    case rsRunning: SetUIState(usRunning); break;
    case rsFetching: SetUIState(usFetching); break;
    case rsEnding: break;
    case rsIdle: SetUIState(dmServerProperties->Connected() ? usIdle : usDisconnected); break;
  }
}

void TfrmMain::RunStateChanged() {
  const TRunState state = dmQuery->RunState();
  if (state != rsIdle && !std::exchange(fRunOn, true)) {
    fRunPrepared = false;
    fRunAbandons = dmQuery->ServerWait().AbandonCount();
    fRunSQL = memSQL->LinesText();
    fServerWatch->SetEnabled(true);
  }
  ApplyState();
  if (state != rsIdle) return;
  // A run that ended without its completion leaves no rows to show.
  fRecordsAhead.reset();
  // The panels show what the run left: no count of rows of a run cancelled before it ran (or
  // of a Prepare cancelled), none of rows a refused commit rolled back.
  if (dmQuery->Cancelled() && !dmQuery->ResultCancelled()) {
    StatusBar->SetPanelText(1, "");
    edtRowsAffected->SetText("");
  } else if (!dmQuery->ResultDataSet()) {
    UpdateRowCount();
  }
  // A statement given up before its prepare ended is kept in the history all the same.
  if (!fRunPrepared && (dmQuery->Cancelled() || dmQuery->ServerWait().AbandonCount() != fRunAbandons)) {
    HistoryIndex = SQLHistory.Add(fRunSQL);
    UpdateHistoryActions();
  }
  fRunSQL.clear();
  fRunOn = false;
  // A close asked for during the run: once the engine has left its end.
  if (fCloseWhenIdle && !dmQuery->Busy()) {
    fCloseWhenIdle = false;
    PostMessage(Handle(), WM_CLOSE);
  }
}

void TfrmMain::ServerWaiting() {
  // Before the first message is handled.
  if (!fWaitShown) ShowServerWait();
  fServerWatch->SetEnabled(true);
  Application->ProcessMessages();
  // The statement thread fetches meanwhile: the rows it brought so far are read for the grid.
  if (fRecordsAhead && dmQuery->RunState() == rsFetching)
    fRecordsAhead->ReadAvailable(std::chrono::steady_clock::now() + std::chrono::milliseconds(RecordsAheadSliceMs));
}

void TfrmMain::ShowServerWait() {
  // A run's states keep the actions off already; any other wait turns them off.
  if (!dmQuery->Running()) {
    for (TAction* a : {actConnect, actDisconnect, actPrepare, actExecuteSQL, actCancelQuery, actSetIndexStatistics})
      a->SetEnabled(false);
    btnSetStatistics->SetEnabled(false);
    fWaitShown = true;
  }
  const char* what = dmQuery->WaitingFor();
  if (!what) return;
  // A commit is never cancelled: its work would be lost.
  if (dmQuery->Committing()) actCancelQuery->SetEnabled(false);
  String text = String(what) + "...";
  const unsigned ms = dmQuery->ServerWaitMs();
  const String seconds = " (" + IntToStr(static_cast<int>(ms / 1000)) + " s";
  if (dmQuery->EmbeddedAttachment()) {
    // The embedded engine has no connection to drop: Disconnect stops a statement (the
    // attachment stays), a commit runs to its end, and a close waits for it.
    if (dmQuery->Committing() && fCloseAskedAt) {
      text += seconds + EmbeddedCommitCloseText;
    } else if (ms >= AbandonOfferMs && dmQuery->Committing()) {
      text += seconds + EmbeddedCommitWaitText;
    } else if (ms >= AbandonOfferMs && dmQuery->StatementUnderWay() && !dmQuery->Cancelled()) {
      text += seconds + EmbeddedStopOfferText;
      actDisconnect->SetEnabled(true);
    } else if (ms >= AbandonOfferMs) {
      text += seconds + ")";
    }
  } else if (dmQuery->Committing() && fCloseAskedAt && fServerCommits) {
    // The server answers: the close waits for its commit, as for the embedded engine's.
    text += seconds + ServerCommitCloseText;
  } else if (ms >= AbandonOfferMs) {
    // Disconnect then gives the connection up.
    text += seconds + DropConnectionOfferText;
    actDisconnect->SetEnabled(true);
  }
  if (text == StatusBar->Panels(2)->Text) return;
  StatusBar->SetPanelText(2, text);
  atbrDatabase->Invalidate();
  fWaitShown = true;
}

void TfrmMain::ServerWaitEnded() {
  if (fWaitShown) ApplyState();
  if (fCloseWhenIdle && !dmQuery->Busy()) {
    fCloseWhenIdle = false;
    PostMessage(Handle(), WM_CLOSE);
  }
}

void TfrmMain::ServerWatchTick() {
  // A close waits for the call under way and for a message that tells what it left undone.
  if (fCloseWhenIdle && !dmQuery->Busy() && !ModalFormShowing(this)) {
    fCloseWhenIdle = false;
    PostMessage(Handle(), WM_CLOSE);
  }
  const std::uint64_t now = GetTickCount64();
  // A commit of changes over the network holds the close while its server answers (nothing is
  // given up while that is asked); the close's time runs again from the last answer.
  const TServerCommit commit = ProbeServerCommit();
  // How long the call under way has held the close: a call that began after the close was
  // asked (the orderly disconnect after a dialog was answered) gets its own time.
  const std::uint64_t since = std::max(fCloseAskedAt, fServerAnsweredAt);
  const std::uint64_t held =
      fCloseAskedAt && commit == scNone ? std::min<std::uint64_t>(now - since, dmQuery->ServerWaitMs()) : 0;
  if (held >= CloseGiveUpMs && CloseHeldByServer()) {
    // A commit is never cut off without a word; the box also gives the server its last chance.
    if (std::exchange(fEndingHeld, true)) return;
    if (dmQuery->CommittingChanges()) {
      Exception told(CommitCutOffText);
      ShowError(told);
    }
    if (CloseHeldByServer()) {
      OnCloseHeld();
      return;
    }
    fEndingHeld = false;
  }
  const unsigned ms = dmQuery->ServerWaitMs();
  if (ms == 0) {
    if (!dmQuery->Busy() && !fCloseWhenIdle) fServerWatch->SetEnabled(false);
    return;
  }
  // Closing gives up a call that does not end soon (and any that follows it): nothing the
  // server does holds it.
  if (fCloseAskedAt && held >= CloseAbandonMs && now - fCloseAbandonedAt >= 1000) {
    fCloseAbandonedAt = now;
    dmQuery->AbandonServer();
    return;
  }
  if (ms >= AbandonOfferMs || fCloseAskedAt) ShowServerWait();
}

TfrmMain::TServerCommit TfrmMain::ProbeServerCommit() {
  fServerCommits = false;
  if (!fCloseAskedAt || !dmQuery->CommittingChanges() || !dmServerProperties->Connected() ||
      dmQuery->EmbeddedAttachment()) {
    fServerProbe.reset();
    fServerAnsweredAt = 0;
    return scNone;
  }
  auto probe = [this] {
    dmServerProperties->ConfigureServices();
    fServerProbe = std::make_unique<TIBServerProbe>(dmServerProperties->IBServerProperties, ServerProbeMs);
  };
  if (!fServerProbe) probe();
  switch (fServerProbe->Answer()) {
    case TIBServerProbe::paWaiting:
      // The first answer is awaited; a later probe keeps the last one's until it has its own.
      if (!fServerAnsweredAt) return scAsking;
      break;
    case TIBServerProbe::paSilent: return scNone;
    case TIBServerProbe::paAnswered:
      fServerAnsweredAt = GetTickCount64();
      // Asked again now and then: a server may stop answering during a long commit.
      if (fServerAnsweredAt - fServerProbe->StartedAt() >= ServerProbeEveryMs) probe();
      break;
  }
  fServerCommits = true;
  return scAnswers;
}

bool TfrmMain::CloseHeldByServer() {
  // Only a call that waits: a dialog or a message box is answered; and never a commit of the
  // embedded engine, which always ends (its changes would be lost without a word).
  return OnCloseHeld && dmQuery->WaitingFor() && !(dmQuery->Committing() && dmQuery->EmbeddedAttachment());
}

void TfrmMain::ClearResultGrid() {
  StatusBar->SetPanelText(1, "");
  DataSource->SetDataSet(nullptr);
  dbgrdResultsDBTableView1->ClearItems();
}

void TfrmMain::ClearResults() {
  Series1->Clear();
  Series2->Clear();
  ClearResultGrid();
  memPlan->SetText("");
  edtPrepareTime->SetText("");
  edtExecutionTime->SetText("");
  treePlanAnalysis->Items()->BeginUpdate();
  treePlanAnalysis->Items()->Clear();
  treePlanAnalysis->Items()->EndUpdate();
  treePlanAnalysisChange(nullptr);
  pnlAnalysisIndex->SetVisible(false);
  actSetIndexStatistics->SetEnabled(false);
  btnSetStatistics->SetEnabled(false);
}

void TfrmMain::SetActivePage(int index) {
  bool allow = true;
  if (PageControl->OnChanging) PageControl->OnChanging(PageControl, allow);
  if (!allow) return;
  PageControl->SetActivePageIndex(index);
  if (PageControl->OnChange) PageControl->OnChange(PageControl);
}

void TfrmMain::UpdateCaretPanel() {
  String text;
  if (PageControl->ActivePage() == tshtSQL) text = IntToStr(memSQL->CaretX()) + ": " + IntToStr(memSQL->CaretY());
  // As wide as its text, so that a long line or file shows its whole place.
  StatusBar->Panels(0)->Width = std::max(kCaretPanelWidth, StatusPanelWidth(StatusBar->Font(), text));
  StatusBar->SetPanelText(0, text);
}

void TfrmMain::UpdateHistoryActions() {
  actPrevious->SetEnabled(SQLHistory.PreviousEnabled(HistoryIndex));
  actNext->SetEnabled(SQLHistory.NextEnabled(HistoryIndex));
  atbrDatabase->Invalidate();
}

void TfrmMain::memSQLChange() { actSaveSQL->SetEnabled(!memSQL->IsEmpty()); }

void TfrmMain::ShowError(Exception& e) {
  if (!fUnattended) {
    Application->ShowException(e);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", Application->Title().c_str(), e.Message().c_str());
  std::fflush(stderr);
}

void TfrmMain::CloseUnattended() {
  fUnattended = true;
  Close();
}

void TfrmMain::HandleAppException(Exception& e) {
  if (AttachmentLost(e)) {
    // The attachment is gone: the window goes back to disconnected, and says why (a connection
    // the user gave up, with nothing lost, needs no word).
    dmServerProperties->ForceDisconnect();
    auto* lost = dynamic_cast<EConnectionLost*>(&e);
    if (lost && lost->Quiet()) return;
    // The client's own words ("Error reading data from the connection.") do not say what follows.
    Exception told(e.Message() + "\r\n\r\n" + ConnectionLostWindowText);
    ShowError(told);
    return;
  }
  if (auto* plan = dynamic_cast<EPlanParserError*>(&e)) {
    ::MessageBox(HandleAllocated() ? Handle() : HWND(), e.Message() + "\r\n\r\n" + plan->Plan(), Application->Title(),
                 MB_OK | MB_ICONERROR);
    return;
  }
  ShowError(e);
}

void TfrmMain::FormCloseQuery(bool& canClose) {
  canClose = true;
  // Whatever waits for the server from now on is given up soon (the watch timer).
  if (!fCloseAskedAt) fCloseAskedAt = GetTickCount64();
  fServerWatch->SetEnabled(true);
  if (dmQuery->Busy() || (!fUnattended && ModalFormShowing(this))) {
    // The call under way ends first, and a message on the screen is read: the window closes
    // then. The parameters of a statement not yet run are not asked for any more: the run ends.
    if (auto* params = dynamic_cast<TdlgSetParameterValues*>(Screen->ActiveForm())) params->SetModalResult(mrCancel);
    // The run stops, whatever Cancel offers now: its statement is cancelled where the server
    // can, and one not started yet (a commit before it under way, or the close's moment between
    // the run's calls) is not started. Never a commit: the close waits for it (the embedded
    // engine's ends), or gives it up as any call to a server that does not answer.
    if (dmQuery->Running()) {
      try {
        actCancelQueryExecute();
      } catch (Exception& e) {
        ShowError(e);
      }
    }
    fCloseWhenIdle = true;
    canClose = false;
    // The status bar says what the close waits for.
    if (dmQuery->WaitingFor()) ShowServerWait();
    return;
  }
  try {
    actDisconnectExecute();
  } catch (Exception& e) {
    // Closing is never refused: the attachment goes, whatever its end said, and what was not
    // committed is told.
    auto* lost = dynamic_cast<EConnectionLost*>(&e);
    if (!lost || !lost->Quiet()) ShowError(e);
    dmServerProperties->ForceDisconnect();
  }
}

// ---------------------------------------------------------------------------------------------
// Actions

void TfrmMain::actConnectExecute() {
  TOwned<TdlgConnectToDB> dialog(new TdlgConnectToDB(nullptr));
  dialog->SetSettingsFileName(SettingsFileName());
  TdmServerProperties& server = *dmServerProperties;
  if (!server.DatabaseName().empty()) {
    dialog->SetDatabaseName(server.DatabaseName());
    dialog->SetPassword(server.Password());
    dialog->SetRole(server.Role());
    dialog->SetUserName(server.UserName());
    if (!server.CharacterSet().empty()) dialog->SetCharacterSet(server.CharacterSet());
  }
  if (dialog->ShowModal() != mrOk) return;
  // The attachment left goes as Disconnect ends it: what it could not commit is told, and the
  // connect goes on.
  if (server.Connected()) {
    try {
      actDisconnectExecute();
    } catch (Exception& e) {
      HandleAppException(e);
    }
    if (server.Connected()) server.ForceDisconnect();
  }
  server.SetDatabaseName(dialog->DatabaseName());
  server.SetPassword(dialog->Password());
  server.SetRole(dialog->Role());
  server.SetUserName(dialog->UserName());
  server.SetCharacterSet(dialog->CharacterSet());
  try {
    server.SetConnected(true);
  } catch (Exception& e) {
    // There never was a connection to lose: the message says the connect failed (a connect the
    // user gave up stays quiet).
    auto* lost = dynamic_cast<EConnectionLost*>(&e);
    if ((lost && lost->Quiet()) || server.Connected()) throw;
    ConnectionChanged();
    throw Exception(e.Message() + "\r\n\r\n" + ConnectFailedText);
  }
  if (server.Connected()) {
    // Only a connection that was made is remembered.
    try {
      dialog->SaveSettings();
    } catch (Exception& e) {
      ShowError(e);
    }
    dialog.reset();
    SetActivePage(0);
    if (memSQL->Control()->CanFocus()) memSQL->Control()->SetFocus();
  }
}

void TfrmMain::actDisconnectExecute() {
  // While a call waits for the server (offered after a few seconds): the connection is given up.
  if (dmQuery->Busy()) {
    dmQuery->AbandonServer();
    return;
  }
  // The open work is committed first, so that a refused commit is told, not lost.
  std::exception_ptr notCommitted;
  try {
    dmQuery->CommitIfActive();
  } catch (...) {
    notCommitted = std::current_exception();
  }
  if (notCommitted) {
    try {
      std::rethrow_exception(notCommitted);
    } catch (Exception& e) {
      if (AttachmentLost(e)) {
        dmServerProperties->ForceDisconnect();
        throw;
      }
    }
  }
  if (TDataSet* d = DataSource->DataSet()) d->Close();
  dmServerProperties->SetConnected(false);
  ClearResults();
  if (notCommitted) std::rethrow_exception(notCommitted);
}

void TfrmMain::actPrepareExecute() {
  if (!dmServerProperties->Connected()) {
    ConnectionChanged();
    return;
  }
  dmQuery->SetSQL(memSQL->Text());
  ClearResultGrid();
  TCursorGuard cursor(crHourGlass);
  dmQuery->PrepareOnly();
}

void TfrmMain::actExecuteSQLExecute() {
  if (!dmServerProperties->Connected()) {
    ConnectionChanged();
    return;
  }
  dmQuery->SetSQL(memSQL->Text());
  ClearResultGrid();
  // A direct run (no cancel) shows the hourglass; the run's states set the actions.
  const TCursor previous = Screen->Cursor();
  try {
    if (!dmQuery->CancelEnabled) Screen->SetCursor(crHourGlass);
    dmQuery->ExecuteSQL();
  } catch (...) {
    Screen->SetCursor(previous);
    throw;
  }
  Screen->SetCursor(previous);
}

void TfrmMain::actCancelQueryExecute() {
  String message;
  dmQuery->CancelQuery(message);
  // Nothing else may run on the attachment until the run is idle again, which the run's
  // states show.
  if (dmQuery->Running())
    actCancelQuery->SetEnabled(false);
  else
    SetUIState(dmServerProperties->Connected() ? usIdle : usDisconnected);
  if (!message.empty()) throw Exception(message);
}

// The editor's text goes as one edit that Undo brings back: what was typed since the last run
// is never lost to a step through the history.
void TfrmMain::actPreviousExecute() {
  String text;
  if (SQLHistory.Previous(HistoryIndex, text)) memSQL->ReplaceText(text);
  UpdateHistoryActions();
}

void TfrmMain::actNextExecute() {
  String text;
  if (SQLHistory.Next(HistoryIndex, text)) memSQL->ReplaceText(text);
  UpdateHistoryActions();
}

void TfrmMain::actOpenSQLExecute() {
  if (OpenDialog->Execute()) memSQL->LoadFromFile(OpenDialog->FileName);
}

void TfrmMain::actSaveSQLExecute() {
  if (SaveDialog->Execute()) memSQL->SaveToFile(SaveDialog->FileName);
}

void TfrmMain::actOptionsExecute() {
  const String fileName = GetSettingsFileName();
  TOwned<TfrmOptions> dialog(new TfrmOptions(nullptr));
  dialog->SettingsFileName = fileName;
  if (dialog->ShowModal() == mrOk) {
    dialog.reset();
    LoadOptions();
  }
}

void TfrmMain::actSetIndexStatisticsExecute() {
  TTreeNode* node = treePlanAnalysis->Selected();
  auto* index = node ? dynamic_cast<TPlanTableIndex*>(static_cast<TPlanNode*>(node->Data)) : nullptr;
  if (!index || dmQuery->Running()) return;
  TCursorGuard cursor(crHourGlass);
  dmQuery->SetIndexStatistics(index->Text());
  srcIndexStatistics->SetDataSet(dmQuery->IndexStatistics());
  pnlAnalysisIndex->Repaint();
}

void TfrmMain::actFilePrintExecute() {
  const int page = PageControl->ActivePageIndex();
  TPrinter& printer = Printer();
  // A job that becomes a PDF file (no printer, or a file chosen in the setup) says where it went;
  // a file the user chose in the setup is no missing printer.
  const bool noPrinter = printer.PrinterCount() == 0 && printer.OutputFileName().empty();
  // The job's name tells the three prints apart ("... - PLAN Tree"); it also names their files.
  String what = actFilePrint->Caption();
  if (what.rfind("Print ", 0) == 0) what.erase(0, 6);
  const String title = Application->Title() + " - " + what;
  printer.SetTitle(title);
  if (page == 0)
    PrintSQLText(memSQL->Lines(), memSQL->Font(), title);
  else if (page == 1)
    PrintTree();
  else
    ChartReads->Print();
  if (!printer.LastOutputFile().empty())
    ShowMessage(String(noPrinter ? "No printer is installed: the" : "The") + " printout was saved as \"" +
                printer.LastOutputFile() + "\".");
}

void TfrmMain::actHelpContentsExecute() { OpenHelpPage(Handle(), HelpContentsFileName(GetProgramFileName())); }

void TfrmMain::actIBVantorelleWebSiteExecute() {
  ShellExecute(Handle(), "open", VantorelleWebSite, "", "", SW_SHOWNORMAL);
}

void TfrmMain::actHelpAboutExecute() {
  TOwned<TdlgAbout> dialog(new TdlgAbout(nullptr));
  dialog->ShowModal();
}

// ---------------------------------------------------------------------------------------------
// Query display

void TfrmMain::QueryPrepared() {
  fRunPrepared = true;
  memPlan->SetText(dmQuery->Plan());
  const bool select = dmQuery->ResultDataSet() != nullptr;
  pnlResults->SetVisible(select);
  sboResults->SetVisible(!select);
  pnlAnalysisIndex->SetVisible(false);
  memAnalysisMemo->SetVisible(false);
  try {
    ParsePlanAndBuildTree();
  } catch (EPlanParserError& e) {
    // The statement still runs: the tree shows what was read, the message the whole PLAN.
    HandleAppException(e);
  }
  UpdateRowCount();
  Series1->Clear();
  Series2->Clear();
  ShowTimes();
  HistoryIndex = SQLHistory.Add(RunSQL());
  UpdateHistoryActions();
}

String TfrmMain::RunSQL() const {
  // Keys typed while the statement prepares go into the editor at once; what was sent stays.
  return fRunOn ? fRunSQL : memSQL->LinesText();
}

void TfrmMain::ParsePlanAndBuildTree() {
  String plan;
  TStrings* lines = memPlan->Lines();
  for (int i = 0; i < lines->Count(); ++i) plan += lines->Strings(i) + "\r\n";
  PlanParser.SetPlanText(plan);
  PlanParser.SetSQL(RunSQL());
  std::exception_ptr parseError;
  try {
    PlanParser.Parse();
  } catch (EPlanParserError&) {
    parseError = std::current_exception();
  }
  TTreeNodes* items = treePlanAnalysis->Items();
  items->BeginUpdate();
  try {
    items->Clear();
    AddPlanNode(PlanParser.Statement(), nullptr);
    treePlanAnalysis->FullExpand();
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
  if (items->Count() > 0) treePlanAnalysis->SetSelected(items->GetFirstNode());
  if (parseError) std::rethrow_exception(parseError);
}

void TfrmMain::AddPlanNode(TPlanNode* node, TTreeNode* parent) {
  TTreeNode* item = treePlanAnalysis->Items()->AddChildObject(parent, String(), node);
  String caption = node->Text();
  int image = -1;
  if (dynamic_cast<TPlanExpressionNode*>(node)) {
    image = imgClause;
  } else if (dynamic_cast<TPlanStatementNode*>(node)) {
    image = imgStatement;
    caption = "Query: " + TPlanParser::StripLineBreaks(node->Text(), true);
  } else if (auto* join = dynamic_cast<TPlanJoinTypeNode*>(node)) {
    image = join->JoinKind == 0 ? imgJoin : imgSortMerge;
  } else if (auto* table = dynamic_cast<TPlanTableSpecifier*>(node)) {
    static const char* const kinds[] = {"NATURAL", "INDEX", "ORDER"};
    static const int images[] = {imgNaturalRead, imgIndexRead, imgSortMerge};
    const int kind = table->AccessKind < 3 ? table->AccessKind : 0;
    image = images[kind];
    caption = "Table read: " + TPlanParser::StripLineBreaks(node->Text(), true) + " (" + kinds[kind] + ")";
  } else if (dynamic_cast<TPlanTableIndex*>(node)) {
    caption = "Index: " + TPlanParser::StripLineBreaks(node->Text(), true);
    if (WarnIfHigh) {
      // An index the system tables do not describe is marked, and the tree goes on.
      try {
        if (dmQuery->EnsureIndexStatistics(node->Text())) {
          TField* field = dmQuery->IndexStatistics()->FieldByName("SELECTIVITY");
          const double s = field->AsFloat();
          image = s > 0 && s < WarningThreshold ? imgIndexGood : s < ErrorThreshold ? imgIndexWarning : imgIndexError;
          caption += " (S: " + field->DisplayText() + ")";
        }
      } catch (Exception& e) {
        if (AttachmentLost(e)) throw;
        image = imgIndexError;
      }
    }
  }
  item->SetText(caption);
  item->SetImageIndex(image);
  item->SetSelectedIndex(image);
  const TPlanNodes& children = node->Children();
  for (int i = 0; i < children.Count(); ++i) AddPlanNode(children[i], item);
}

void TfrmMain::treePlanAnalysisChange(TTreeNode* node) {
  TPlanNode* plan = node ? static_cast<TPlanNode*>(node->Data) : nullptr;
  if (auto* index = dynamic_cast<TPlanTableIndex*>(plan)) {
    // During a run the statistics come from what is known; the server is not asked.
    const bool known = dmQuery->EnsureIndexStatistics(index->Text());
    srcIndexStatistics->SetDataSet(known ? dmQuery->IndexStatistics() : nullptr);
    pnlAnalysisIndex->SetVisible(true);
    const bool canSet = !dmQuery->Running();
    actSetIndexStatistics->SetEnabled(canSet);
    btnSetStatistics->SetEnabled(canSet);
    memAnalysisMemo->SetVisible(false);
    pnlAnalysisIndex->Repaint();
  } else if (dynamic_cast<TPlanExpressionNode*>(plan) || dynamic_cast<TPlanStatementNode*>(plan)) {
    memAnalysisMemo->SetText(plan->Text());
    memAnalysisMemo->SetVisible(true);
    pnlAnalysisIndex->SetVisible(false);
  } else {
    pnlAnalysisIndex->SetVisible(false);
    memAnalysisMemo->SetVisible(false);
    actSetIndexStatistics->SetEnabled(false);
    btnSetStatistics->SetEnabled(false);
  }
}

void TfrmMain::pnlAnalysisIndexResize() {
  const int width =
      std::max(pnlAnalysisIndex->Width() - edtIndexName->Left() - edtIndexName->Height(), edtIndexName->Width());
  edtFieldNames->SetWidth(width);
  memDescription->SetWidth(width);
}

void TfrmMain::UpdateRowCount() {
  if (TDataSet* result = dmQuery->ResultDataSet()) {
    // A fetch cut short by Cancel is no complete result.
    StatusBar->SetPanelText(1, "Row count: " + IntToStr(result->RecordCount()) +
                                   (dmQuery->ResultCancelled() ? String(RowCountCancelledText) : String()));
  } else {
    StatusBar->SetPanelText(1, "");
    const int rows = dmQuery->RowsAffected();
    edtRowsAffected->SetText(rows < 0 ? String() : IntToStr(rows));
  }
}

void TfrmMain::ShowTimes() {
  auto show = [](TLabeledEdit* edit, int ms) { edit->SetText(ms < 0 ? String() : IntToStr(ms) + " ms."); };
  show(edtPrepareTime, dmQuery->PrepareTime());
  show(edtExecutionTime, dmQuery->ExecutionTime());
  show(edtFetchTime, dmQuery->FetchTime());
}

void TfrmMain::FillReadChart() {
  Series1->Clear();
  Series2->Clear();
  const std::vector<TRelationReads> indexed = dmQuery->IndexedReads();
  const std::vector<TRelationReads> sequential = dmQuery->SequentialReads();
  auto hidden = [this](const String& name) { return !IncludeSystemTables && IsSystemRelation(name); };
  // The sequential entries by name (letter case ignored), each used once.
  std::unordered_multimap<String, std::size_t> byName;
  for (std::size_t i = 0; i < sequential.size(); ++i) byName.emplace(UpperCase(sequential[i].RelationName), i);
  std::vector<bool> used(sequential.size(), false);
  for (const TRelationReads& r : indexed) {
    std::size_t match = sequential.size();
    auto range = byName.equal_range(UpperCase(r.RelationName));
    for (auto it = range.first; it != range.second; ++it)
      if (!used[it->second] && it->second < match) match = it->second;
    if (match < sequential.size()) used[match] = true;
    if (hidden(r.RelationName)) continue;
    Series1->Add(static_cast<double>(r.Reads), r.RelationName, clLime);
    if (match < sequential.size())
      Series2->Add(static_cast<double>(sequential[match].Reads), sequential[match].RelationName, clGreen);
    else
      Series2->Add(0, r.RelationName, clGreen);
  }
  for (std::size_t i = 0; i < sequential.size(); ++i) {
    if (used[i] || hidden(sequential[i].RelationName)) continue;
    Series1->Add(0, sequential[i].RelationName, clLime);
    Series2->Add(static_cast<double>(sequential[i].Reads), sequential[i].RelationName, clGreen);
  }
}

void TfrmMain::FetchStarted() {
  ShowTimes();
  UpdateRowCount();
  // The grid shows a result once its fetch has ended, all of it: a fetch cut short by an error or
  // a lost connection shows none of its rows.
  DataSource->SetDataSet(nullptr);
  fRecordsAhead = std::make_unique<TkcDBRecordsAhead>(dmQuery->ResultDataSet());
  if (!fRecordsAhead->Usable()) fRecordsAhead.reset();
}

void TfrmMain::QueryCompleted() {
  UpdateRowCount();
  FillReadChart();
  // The result grid follows this data source; its columns are made anew from the fields.
  // One read of the rows: the dataset, the cleared columns and the new ones wait for the unlock.
  // That read takes the rows read ahead during the fetch, with the last ones read now.
  TkcGridDBDataController* dc = dbgrdResultsDBTableView1->DataController();
  const std::unique_ptr<TkcDBRecordsAhead> ahead = std::move(fRecordsAhead);
  struct TDropAhead {
    TkcGridDBDataController* dc;
    ~TDropAhead() { dc->SetRecordsAhead(nullptr); }
  } drop{dc};
  if (ahead && ahead->DataSet() == dmQuery->ResultDataSet()) {
    ahead->ReadAvailable();
    dc->SetRecordsAhead(ahead.get());
  }
  dc->LockDataReload();
  try {
    DataSource->SetDataSet(dmQuery->ResultDataSet());
    if (DataSource->DataSet()) {
      dbgrdResultsDBTableView1->ClearItems();
      dc->CreateAllItems();
    }
  } catch (...) {
    dc->UnlockDataReload();
    throw;
  }
  dc->UnlockDataReload();
  ShowTimes();
}

void TfrmMain::UpdatePrintCaption() {
  static const char* const captions[] = {"Print SQL", "Print PLAN Tree", "Print Chart"};
  const int page = PageControl->ActivePageIndex();
  if (page >= 0 && page < 3) actFilePrint->SetCaption(captions[page]);
}

void TfrmMain::PrintTree() {
  TBitmap picture(treePlanAnalysis->Width(), treePlanAnalysis->Height());
  treePlanAnalysis->Perform(WM_PRINT, static_cast<WPARAM>(picture.Canvas()->Handle().value), PRF_CLIENT | PRF_CHILDREN);
  PrintBitmap(&picture);
}

void TfrmMain::PrintBitmap(TBitmap* bitmap) {
  TPrinter& printer = Printer();
  printer.BeginDoc();
  try {
    HDC dc = printer.Handle();
    TRect page, image;
    if (PrintBitmapRects(GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), printer.PageWidth(),
                         printer.PageHeight(), bitmap->Width(), bitmap->Height(), page, image))
      StretchBlt(dc, image.left, image.top, image.right - image.left, image.bottom - image.top,
                 bitmap->Canvas()->Handle(), 0, 0, bitmap->Width(), bitmap->Height(), SRCCOPY);
  } catch (...) {
    printer.Abort();
    throw;
  }
  printer.EndDoc();
}
