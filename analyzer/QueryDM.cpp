#include "analyzer/QueryDM.h"

#include "analyzer/PlanParser.h"

#include "platform/core/Clock.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Math.h"
#include "platform/ib/IBCharSet.h"
#include "platform/ib/IBErrors.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Timing

int TicksToMilliseconds(std::int64_t ticks, std::int64_t frequency) {
  if (frequency <= 0) return -1;
  return static_cast<int>(Round(static_cast<double>(ticks) / static_cast<double>(frequency) * 1000.0));
}

int DaysToMilliseconds(double days) { return static_cast<int>(Round(days * 24 * 60 * 60 * 1000)); }

TRunStamp TRunStamp::Take() {
  TRunStamp s;
  s.HasCounter = QueryPerformanceCounter(&s.Counter);
  if (!s.HasCounter) s.Time = Now();
  return s;
}

int StampMilliseconds(const TRunStamp& start, const TRunStamp& end, std::int64_t frequency) {
  if (start.HasCounter && end.HasCounter && frequency > 0)
    return TicksToMilliseconds(end.Counter - start.Counter, frequency);
  return DaysToMilliseconds(end.Time - start.Time);
}

namespace {
std::int64_t ReadFrequency() {
  std::int64_t f = 0;
  return QueryPerformanceFrequency(&f) ? f : 0;
}

// Ends a transaction after a failure that passes on: committed, else rolled back; errors of
// the end give way to the failure.
void EndAfterFailure(TIBTransaction& t) {
  try {
    if (t.InTransaction()) t.Commit();
  } catch (...) {
    try {
      if (t.InTransaction()) t.Rollback();
    } catch (...) {}
  }
}

String ExceptionText(const std::exception_ptr& e);

// After a commit that failed with `error`: the transaction is rolled back so that the session
// goes on. Returns when nothing need be told; otherwise raises what the user must know: that
// the work was not committed (`tellRefused`: when the server refused it; `tellLost`: when the
// attachment went), and (EConnectionLost) that the attachment cannot go on.
void EndRefusedCommit(TIBTransaction& t, std::exception_ptr error, bool tellRefused, bool tellLost) {
  bool lost = false;
  bool quiet = false;
  String reason = ExceptionText(error);
  try {
    std::rethrow_exception(error);
  } catch (const EConnectionLost& e) {
    lost = true;
    quiet = e.Quiet();
  } catch (const Exception& e) {
    lost = AttachmentLost(e);
  } catch (...) {
    throw;
  }
  if (!lost) {
    try {
      if (t.InTransaction()) t.Rollback();
    } catch (...) {
      lost = true;
    }
    if (!lost) {
      if (tellRefused) throw Exception(String(NotCommittedRefusedText) + "\r\n\r\n" + reason);
      return;
    }
    throw EConnectionLost(String(tellRefused ? NotCommittedLostText : TransactionNotEndedText) + "\r\n\r\n" + reason);
  }
  // The commit may have reached the server before the connection went.
  if (tellLost) throw EConnectionLost(String(CommitUnknownText) + "\r\n\r\n" + reason);
  // A connection given up with nothing lost stays quiet: its own error says so.
  (void)quiet;
  std::rethrow_exception(error);
}

// Runs `work` inside the transaction (started when needed) and commits afterwards, also when
// the work raised; then the work's error passes on. The transaction only reads: a commit the
// server refuses is rolled back, and nothing was lost.
template <class F>
void InTransaction(TIBTransaction& t, F work) {
  if (!t.InTransaction()) t.StartTransaction();
  try {
    work();
  } catch (...) {
    EndAfterFailure(t);
    throw;
  }
  try {
    t.Commit();
  } catch (...) {
    EndRefusedCommit(t, std::current_exception(), false, false);
  }
}

bool IsLost(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const Exception& x) {
    return AttachmentLost(x);
  } catch (...) {
    return false;
  }
}

void SetTransactionParams(TIBTransaction& t) {
  for (const char* p : {"read_committed", "rec_version", "nowait"}) t.Params().Add(p);
}

String ExceptionText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const Exception& x) {
    return x.Message();
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "Unknown error";
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Worker

TQueryThread::~TQueryThread() { WaitFor(); }

void TQueryThread::WaitFor() { fThread.Join(); }

void TQueryThread::Start(TUiThreadDispatcher& dispatcher) {
  TUiThreadDispatcher* d = &dispatcher;
  fThread.Start([this, d] {
    try {
      Execute();
    } catch (...) {
      fFatal = std::current_exception();
    }
    d->Post([this] {
      std::unique_ptr<TQueryThread> self(this);
      WaitFor();
      if (OnTerminate) OnTerminate(this);
    });
  });
}

void TQueryThread::Execute() {
  Milliseconds = 0;
  std::int64_t frequency = ReadFrequency();
  switch (Operation) {
    case opPrepare: {
      TRunStamp start = TRunStamp::Take();
      DataSet->Prepare();
      Milliseconds = StampMilliseconds(start, TRunStamp::Take(), frequency);
      break;
    }
    case opExecute: {
      TRunStamp start = TRunStamp::Take();
      DataSet->ExecSQL();
      Milliseconds = StampMilliseconds(start, TRunStamp::Take(), frequency);
      break;
    }
    case opOpen: DataSet->Open(); break;
    default: throw Exception(UndefinedQueryOperationText);
  }
}

// ---------------------------------------------------------------------------------------------
// Engine: creation

TdmQuery::TdmQuery(TComponent* AOwner) : TdmIBConnection(AOwner) {
  IBTransaction.SetName("IBTransaction");
  IBDataSet.SetName("IBDataSet");
  IBDatabaseInfo.SetName("IBDatabaseInfo");
  trxRelationIDToRelationName.SetName("trxRelationIDToRelationName");
  trxIndices.SetName("trxIndices");
  sqlRelationIDToRelationName.SetName("sqlRelationIDToRelationName");
  sqlIndices.SetName("sqlIndices");
  sqlIndexSegments.SetName("sqlIndexSegments");
  sqlRecordCount.SetName("sqlRecordCount");
  sqlSetStatistics.SetName("sqlSetStatistics");
  dsIndices.SetName("dsIndices");

  for (TIBTransaction* t : {&IBTransaction, &trxRelationIDToRelationName, &trxIndices}) SetTransactionParams(*t);
  IBTransaction.SetIdleTimer(QueryIdleTimerMs);
  IBTransaction.AutoStopAction = saCommit;
  IBTransaction.DefaultAction = taCommit;
  IBTransaction.OnIdleTimer = [this](TIBTransaction*) { IBTransactionIdleTimer(); };
  IBTransaction.OnIdleEnd = [this](TIBTransaction*) { IdleCommit(); };
  fWait.OnWaiting = [this] {
    if (OnWaiting) OnWaiting(this);
  };
  fWait.OnWaitEnd = [this] {
    if (OnWaitEnd) OnWaitEnd(this);
  };
  IBDataSet.SetTransaction(&IBTransaction);
  IBDataSet.BeforeOpen = TDataSetNotifyEvent([this](TDataSet*) { IBDataSetBeforeOpen(); });
  IBDataSet.SetBufferChunks(10000);

  sqlRelationIDToRelationName.SetTransaction(&trxRelationIDToRelationName);
  sqlRelationIDToRelationName.SetSQL(
      "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_ID = :RELATION_ID");
  for (TIBSQL* q : {&sqlIndices, &sqlIndexSegments, &sqlRecordCount, &sqlSetStatistics}) q->SetTransaction(&trxIndices);
  sqlIndices.SetSQL(
      "SELECT RDB$RELATION_NAME, RDB$INDEX_TYPE, RDB$FOREIGN_KEY, RDB$SYSTEM_FLAG, RDB$DESCRIPTION, RDB$STATISTICS "
      "FROM RDB$INDICES WHERE RDB$INDEX_NAME = :INDEX_NAME");
  sqlIndexSegments.SetSQL(
      "SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :INDEX_NAME ORDER BY RDB$FIELD_POSITION");

  fRowsAffected = -1;
  fFrequency = ReadFrequency();
  CreateIndexStatisticsDataSet();
}

void TdmQuery::CreateIndexStatisticsDataSet() {
  TFieldDefs& defs = dsIndices.FieldDefs();
  defs.Add("INDEX_NAME", ftString, 31);
  defs.Add("RELATION_NAME", ftString, 31);
  defs.Add("RELATION_RECORD_COUNT", ftLargeint);  // COUNT(*) is 64-bit
  defs.Add("FIELD_NAMES", ftString, 310);
  defs.Add("SYSTEM_FLAG", ftBoolean);
  defs.Add("DESCRIPTION", ftMemo, 2048);
  defs.Add("SELECTIVITY", ftFloat);
  defs.Add("FOREIGN_KEY", ftString, 31);
  defs.Add("DESCENDING", ftBoolean);
  dsIndices.IndexDefs().Add("X_INDEX_NAME", "INDEX_NAME", {ixPrimary, ixUnique});
  dsIndices.SetIndexName("X_INDEX_NAME");
  dsIndices.CreateDataSet();
  static_cast<TFloatField*>(dsIndices.FieldByName("SELECTIVITY"))->SetDisplayFormat("###,###,###,###.0#");
}

TdmQuery::~TdmQuery() {
  // A worker still running uses the attachment and this module: wait for it, and let its end,
  // whenever the user-interface thread gets to it, only free the thread.
  if (fWorker) {
    fWorker->OnTerminate = nullptr;
    fWorker->WaitFor();
    fWorker = nullptr;
  }
  // No window is served any more: the last calls wait without handling messages.
  fWait.OnWaiting = nullptr;
  fWait.OnWaitEnd = nullptr;
  try {
    CommitIfActive();
  } catch (...) {}
  if (fRunnerOn && fRunnerOn == Database()) fRunnerOn->CallRunner = nullptr;
}

void TdmQuery::AssignDatabase() {
  TdmIBConnection::AssignDatabase();
  // The attachment's own calls (connect, disconnect, transactions) wait as the run's do.
  if (fRunnerOn && fRunnerOn != Database()) fRunnerOn->CallRunner = nullptr;
  fRunnerOn = Database();
  if (fRunnerOn)
    fRunnerOn->CallRunner = [this](const char* what, bool opensConnection, const std::function<void()>& call) {
      fWait.Run(what, call, opensConnection);
    };
}

// ---------------------------------------------------------------------------------------------
// Engine: running

namespace {
// SELECT … FOR UPDATE returns rows too.
bool ReturnsRows(int statementType) { return statementType == SQLSelect || statementType == SQLSelectForUpdate; }
}  // namespace

bool TdmQuery::IsSelect() const { return IBDataSet.Prepared() && ReturnsRows(IBDataSet.StatementType()); }

int TdmQuery::Milliseconds(const TRunStamp& from, const TRunStamp& to) const {
  return StampMilliseconds(from, to, fFrequency);
}

void TdmQuery::CloseResult() {
  // A cursor with rows still on their way waits for the server while it closes.
  if (IBDataSet.Active()) CallStatement(QueryWaitClosing, [this] { IBDataSet.CloseCursor(); });
  IBDataSet.Close();
}

void TdmQuery::CommitQueryTransaction() {
  const TWork work = std::exchange(fWork, wkNone);
  fCommitting = true;
  fCommittingWork = work;
  try {
    const TCommitUnderWay mark;
    IBTransaction.Commit();
    fCommitting = false;
  } catch (...) {
    fCommitting = false;
    // What the statement did is undone or lost: no count of its rows stays.
    fRowsAffected = -1;
    // A refused commit is told whenever a statement ran (a SELECT may change data through a
    // procedure); a lost attachment when the transaction held changes.
    const std::exception_ptr error = std::current_exception();
    EndRefusedCommit(IBTransaction, error, work != wkNone, work == wkChange);
  }
}

void TdmQuery::EndQueryTransactionQuietly() {
  fWork = wkNone;
  EndAfterFailure(IBTransaction);
}

void TdmQuery::CommitBeforeRun() {
  try {
    CommitIfActive();
  } catch (const Exception& e) {
    // Told, and the run goes on in a transaction of its own; a lost attachment stops it.
    if (AttachmentLost(e) || IBTransaction.InTransaction() || !OnError) throw;
    OnError(this, e.Message());
  }
}

void TdmQuery::CommitIfActive() {
  if (IBTransaction.InTransaction()) {
    CloseResult();
    CommitQueryTransaction();
  }
  fRowsAffected = -1;
}

const char* TdmQuery::WaitingFor() const {
  const char* what = fWait.Waiting() ? fWait.What() : fWorker ? QueryWaitRunning : nullptr;
  // A cancelled statement's call goes on while the engine undoes what it did.
  if (fCancelled && what && std::strcmp(what, QueryWaitRunning) == 0) return QueryWaitStopping;
  return what;
}

unsigned TdmQuery::ServerWaitMs() const {
  if (fWait.Waiting()) return fWait.WaitedMs();
  if (fWorker) return static_cast<unsigned>(GetTickCount64() - fWorkerStarted);
  return 0;
}

bool TdmQuery::EmbeddedAttachment() {
  TIBDatabase* db = Database();
  return db && db->Connected() && !db->HasNetworkConnection();
}

void TdmQuery::AbandonServer() {
  TIBDatabase* db = Database();
  if (!EmbeddedAttachment()) {
    fWait.Abandon(db);
    return;
  }
  if (!StatementUnderWay()) return;
  fCancelled = true;
  if (fState == rsFetching) return;
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = db->Handle();
  IBClient().fb_cancel_operation(status, &handle, fb_cancel_raise);
}

void TdmQuery::SetRunState(TRunState state) {
  if (state == fState) return;
  fState = state;
  // The idle commit must never end the transaction under a run, its fetch included.
  IBTransaction.SetBusy(state != rsIdle);
  if (OnRunStateChange) OnRunStateChange(this);
}

void TdmQuery::CallStatement(const char* what, const std::function<void()>& call) { fWait.Run(what, call); }

void TdmQuery::PrepareTimed() {
  TRunStamp start = TRunStamp::Take();
  CallStatement(QueryWaitPreparing, [this] { IBDataSet.Prepare(); });
  fStatementHandle = IBDataSet.Handle();
  TRunStamp end = TRunStamp::Take();
  fPrepareTime = Milliseconds(start, end);
}

void TdmQuery::AfterPrepare() {
  BindParameters();
  try {
    CallStatement(QueryWaitPreparing, [this] { fPlan = IBDataSet.Plan(); });
  } catch (const EIBPlanError&) {
    fPlan.clear();
  }
  fRowsAffected = -1;
  fExecutionTime = -1;
  fFetchTime = -1;
  fResultDataSet = nullptr;
  fStatementHandle = IBDataSet.Handle();
  if (ReturnsRows(IBDataSet.StatementType())) fResultDataSet = &IBDataSet;
  fPlanError = nullptr;
  if (!OnPrepared) return;
  // The window fills the PLAN tree with index statistics now, between the run's calls.
  fInPrepared = true;
  try {
    OnPrepared(this);
  } catch (const EPlanParserError&) {
    // A PLAN the window cannot read never stops the statement: the error is raised when the
    // run (or the prepare alone) has ended.
    fPlanError = std::current_exception();
  } catch (...) {
    fInPrepared = false;
    throw;
  }
  fInPrepared = false;
}

void TdmQuery::RaisePlanError() {
  std::exception_ptr error = std::exchange(fPlanError, nullptr);
  if (error) std::rethrow_exception(error);
}

String TdmQuery::SourceWarning() {
  TIBDatabase* db = IBDataSet.Database();
  // The text alone tells: DDL, or an EXECUTE BLOCK whose EXECUTE STATEMENTs run DDL.
  if (!db || db->CharSet() != IBCharSetNone || !IBSourceLosesText(IBDataSet.SelectSQL(), db->SQLDialect()))
    return {};
  // A database of no set keeps its text as UTF-8.
  const int set = db->TextCharSet() == IBCharSetNone ? IBCharSetUtf8 : db->TextCharSet();
  return String(SourceHexText) + IBCharSetName(set) + SourceReadableText;
}

void TdmQuery::PrepareAndInspect() {
  PrepareTimed();
  AfterPrepare();
}

namespace {
// The server's answer to a cancel: the run it stopped ends quietly.
bool IsCancelledError(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const EIBError& x) {
    return x.IBErrorCode() == ibeOperationCancelled || x.Message() == OperationCancelledText;
  } catch (...) {
    return false;
  }
}
}  // namespace

void TdmQuery::PrepareOnly() {
  if (fState != rsIdle) throw Exception(RunInProgressText);
  // Cancel stops the prepare where the server can cancel.
  fRunCancelEnabled = CancelEnabled || DirectRunCancelEnabled;
  fCancelled = false;
  SetRunState(rsPreparing);
  try {
    CommitBeforeRun();
    fResultCancelled = false;
    if (fCancelled) {
      SetRunState(rsIdle);
      return;
    }
    InTransaction(IBTransaction, [this] { PrepareAndInspect(); });
  } catch (...) {
    SetRunState(rsIdle);
    if (fCancelled && IsCancelledError(std::current_exception())) return;
    throw;
  }
  SetRunState(rsIdle);
  RaisePlanError();
}

void TdmQuery::IBDataSetBeforeOpen() {
  TakeReadBaseline();
  fStart = TRunStamp::Take();
}

void TdmQuery::ExecuteSQL() {
  if (fState != rsIdle) throw Exception(RunInProgressText);
  // Taken once: how this run is cancelled does not change while it goes on.
  const bool onWorker = CancelEnabled;
  // Known before anything starts, so that a program without one fails with nothing begun.
  TUiThreadDispatcher* ui = onWorker ? (Dispatcher ? Dispatcher : &DefaultUiThreadDispatcher()) : nullptr;
  fRunCancelEnabled = onWorker || DirectRunCancelEnabled;
  fRunAbandons = fWait.AbandonCount();
  fCancelled = false;
  SetRunState(rsPreparing);
  try {
    CommitBeforeRun();
    fResultCancelled = false;
    // Cancelled during the commit before it: nothing starts.
    if (fCancelled) {
      SetRunState(rsIdle);
      return;
    }
    IBTransaction.StartTransaction();
    fWork = wkNone;
    PrepareTimed();
    if (OnConfirmSource) {
      String warning = SourceWarning();
      if (!warning.empty() && !OnConfirmSource(this, warning)) throw EAbort("");
    }
    AfterPrepare();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!IsLost(error)) EndQueryTransactionQuietly();
    SetRunState(rsIdle);
    // Cancel during the prepare: nothing runs, and nothing is shown.
    if (fCancelled && IsCancelledError(error)) return;
    throw;
  }
  if (fCancelled) {
    // Cancelled before the statement ran (the prepare went on to its end meanwhile).
    EndQueryTransactionQuietly();
    fPlanError = nullptr;
    SetRunState(rsIdle);
    return;
  }
  SetRunState(rsRunning);
  if (!onWorker) {
    std::exception_ptr error;
    try {
      RunStatement();
    } catch (...) {
      error = std::current_exception();
    }
    fRunError = error;
    if (error) fPlanError = nullptr;  // the run's own error is the one to show
    QueryDone(nullptr);
    // The server's answer to Cancel ends the run quietly, as the worker's does.
    if (error && !(fCancelled && IsCancelledError(error))) std::rethrow_exception(error);
    return;
  }
  // The worker only opens; no notification of the dataset may reach controls from it.
  IBDataSet.DisableControls();
  fControlsHeld = true;
  auto worker = std::make_unique<TQueryThread>(&IBDataSet, TQueryThread::opOpen);
  worker->OnTerminate = [this](TQueryThread* sender) { QueryDone(sender); };
  fWorkerStarted = GetTickCount64();
  try {
    worker->Start(*ui);
  } catch (...) {
    ReleaseControls();
    EndQueryTransactionQuietly();
    SetRunState(rsIdle);
    throw;
  }
  fWorker = worker.release();  // its end frees it
}

void TdmQuery::RunStatement() {
  if (IsSelect()) {
    // Held until the fetch has ended (QueryDone): a grid still bound to the dataset would
    // otherwise read the whole result at once, with no packets and no way to cancel.
    IBDataSet.DisableControls();
    fControlsHeld = true;
    CallStatement(QueryWaitRunning, [this] { IBDataSet.Open(); });
  } else {
    CallStatement(QueryWaitRunning, [this] {
      TakeReadBaseline();
      fStart = TRunStamp::Take();
      IBDataSet.ExecSQL();
    });
  }
}

void TdmQuery::ReleaseControls() {
  if (std::exchange(fControlsHeld, false)) IBDataSet.EnableControls();
}

void TdmQuery::EndLostRun(std::exception_ptr error, bool work) {
  try {
    ReleaseControls();
  } catch (...) {}
  fWork = wkNone;
  fPlanError = nullptr;
  try {
    SetRunState(rsIdle);
  } catch (...) {}
  if (work) throw EConnectionLost(String(NotCommittedLostText) + "\r\n\r\n" + ExceptionText(error));
  std::rethrow_exception(error);
}

namespace {
// A cancel that reached the engine after its statement stopped looking for one (while it undid
// its changes, or as it ended) stays pending, and the attachment's next call (the read counters,
// the commit) would fail with "operation was cancelled". Turning cancels off and on drops it.
void DropPendingCancel(TIBDatabase* db) {
  if (!db || !db->Connected()) return;
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = db->Handle();
  IBClient().fb_cancel_operation(status, &handle, fb_cancel_disable);
  IBClient().fb_cancel_operation(status, &handle, fb_cancel_enable);
}
}  // namespace

void TdmQuery::QueryDone(TQueryThread* worker) {
  fEnd = TRunStamp::Take();
  fExecutionTime = Milliseconds(fStart, fEnd);
  std::exception_ptr runError = std::exchange(fRunError, nullptr);
  if (worker) {
    fWorker = nullptr;
    runError = worker->FatalException();
  }
  const bool failed = runError != nullptr;
  const bool select = IsSelect();
  // A run given up had its connection cut, whatever its call answered.
  if (fWait.AbandonCount() != fRunAbandons) runError = std::make_exception_ptr(EConnectionLost(ConnectionAbandonedText, true));
  // The attachment went under the statement: its changes went with it. Nothing more is asked
  // of the server, and one error says so.
  // A SELECT under way holds no changes that are known (a selectable procedure's show only at
  // its end, in the counters): its loss is told as a lost connection.
  if (runError && IsLost(runError)) EndLostRun(runError, !select);
  // The run was stopped as the user asked: what follows is not stopped too.
  if (fCancelled) DropPendingCancel(Database());
  if (worker && failed) {
    String message = ExceptionText(runError);
    if (message != OperationCancelledText && OnError) OnError(this, message);
  }
  if (!failed) fWork = select ? wkSelect : wkChange;
  try {
    bool fetched = false;
    if (!failed && !fCancelled) {
      if (select) {
        fStatementHandle = 0;
        CallStatement(QueryWaitRunning, [this] { IBDataSet.Open(); });
        SetRunState(rsFetching);
        if (OnFetchStart) OnFetchStart(this);
        FetchAll();
        fetched = true;
      } else {
        CallStatement(QueryWaitRunning, [this] { fRowsAffected = IBDataSet.RowsAffected(); });
      }
    }
    SetRunState(rsEnding);
    // The grid takes the rows now: those fetched, and none more (a SELECT cancelled after its
    // open keeps only what the open read).
    if (select && IBDataSet.Active()) CallStatement(QueryWaitClosing, [this] { IBDataSet.CloseCursor(); });
    ReleaseControls();
    // A close during the fetch may have ended the attachment: then there is nothing to show.
    const bool attached = Database() && Database()->Connected();
    if (attached) RefreshCurrentCounts();
    // A SELECT that changed data (a selectable procedure) leaves changes in its transaction.
    if (select && !failed && attached && fChangeCount != fChangeBaseline) fWork = wkChange;
    fResultCancelled = fCancelled && fetched && attached && IBDataSet.Active();
    if ((!fCancelled || fResultCancelled) && OnQueryComplete) OnQueryComplete(this);
    if (IBTransaction.InTransaction() && !select) CommitQueryTransaction();
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    if (IsLost(error)) EndLostRun(error, fWork == wkChange);
    try {
      ReleaseControls();
    } catch (...) {}
    if (!select && IBTransaction.InTransaction()) {
      // What the statement did is committed all the same; a refused commit says so instead.
      try {
        CommitQueryTransaction();
      } catch (...) {
        error = std::current_exception();
      }
    }
    try {
      SetRunState(rsIdle);
    } catch (...) {}
    std::rethrow_exception(error);
  }
  SetRunState(rsIdle);
  RaisePlanError();
}

bool TdmQuery::FetchSlice(int packet, int& fetched) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(FetchSliceMs);
  do {
    const int n = IBDataSet.FetchRows(packet);
    fetched += n;
    if (n <= 0 || n < packet) return false;  // a short packet is the last one
  } while (!fCancelled && std::chrono::steady_clock::now() < end);
  return true;
}

void TdmQuery::FetchAll() {
  IBDataSet.DisableControls();
  try {
    // The statement thread only fills the dataset's storage; the cursor and the data links stay
    // with this thread, which handles the window's messages (OnWaiting, Cancel among them) while
    // a slice is fetched.
    const int packet = PacketRecords;
    for (bool more = true; more && !fCancelled;) {
      int fetched = 0;
      CallStatement(QueryWaitFetching, [this, packet, &fetched, &more] { more = FetchSlice(packet, fetched); });
      if (fetched <= 0) break;
      IBDataSet.MoveBy(fetched);  // onto the last row fetched, as the packets came
      if (OnFetchProgress) OnFetchProgress(this);
    }
    // What the packets brought is the result, also when Cancel cut it short (or packets of no
    // rows fetched nothing): nothing reads further, a grid bound to the dataset included.
    if (IBDataSet.Active()) {
      CallStatement(QueryWaitClosing, [this] { IBDataSet.CloseCursor(); });
      fFetchTime = Milliseconds(fEnd, TRunStamp::Take());
      IBDataSet.First();
    } else {
      fFetchTime = -1;
    }
  } catch (...) {
    IBDataSet.EnableControls();
    throw;
  }
  IBDataSet.EnableControls();
}

void TdmQuery::CancelQuery(String& message) {
  message.clear();
  // The server would cancel the commit, and roll its work back: the commit before a run ends as
  // it would, and the run then ends before its statement.
  if (fCommitting) {
    if (fState == rsPreparing) fCancelled = true;
    return;
  }
  // The statement has ended: a cancel would only fail the calls of the run's end, its commit
  // among them.
  if (fState == rsEnding) return;
  // A run is cancelled as it started; between runs the current setting holds.
  const bool enabled = fState == rsIdle ? CancelEnabled : fRunCancelEnabled;
  // A prepare under way is cancelled too (it has no statement handle yet).
  if (enabled && (fStatementHandle != 0 || fState == rsPreparing) && Database() && Database()->Connected()) {
    // The server cancels whatever runs on the attachment; with nothing running it says so,
    // which is no failure.
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = Database()->Handle();
    ISC_STATUS rc = IBClient().fb_cancel_operation(status, &handle, fb_cancel_raise);
    if (rc != 0 && IBStatusFailed(status) && status[1] != ibeNothingToCancel) message = IBSQLCodeMessage(status);
  }
  fCancelled = true;
}

void TdmQuery::IdleCommit() {
  // Never under a run or another call that waits for the server.
  if (fState != rsIdle || fWait.Waiting()) return;
  try {
    CommitQueryTransaction();
  } catch (...) {
    // Rolled back instead: the result goes as after a commit, and the user is told.
    IBTransactionIdleTimer();
    throw;
  }
}

void TdmQuery::IBTransactionIdleTimer() {
  // The busy mark keeps the commit away from a run; a run's dataset is never closed here, nor
  // a result whose transaction goes on.
  if (fState != rsIdle || IBTransaction.InTransaction()) return;
  if (IBTransaction.AutoStopAction == saCommit) {
    IBDataSet.Close();
    fRowsAffected = -1;
    if (OnResultClosed) OnResultClosed(this);
  }
}

// ---------------------------------------------------------------------------------------------
// Parameters

TParamLine* TdmQuery::FindRemembered(const String& name) {
  for (TParamLine& l : fRemembered)
    if (SameText(l.Name, name)) return &l;
  return nullptr;
}

void TdmQuery::BindParameters() {
  ClearAllParams();
  ApplyRememberedParams();
  fRefused.clear();
  try {
    if (OnGetParamValues) OnGetParamValues(this);
  } catch (const EConvertError&) {
    // What was given is kept as for a run, the refused texts as typed.
    RememberParams();
    for (const TParamLine& refused : fRefused) *FindRemembered(refused.Name) = refused;
    fRefusedSQL = IBDataSet.SelectSQL();
    throw;
  }
  fRefusedSQL.clear();
  RememberParams();
}

void TdmQuery::ClearAllParams() { IBDataSet.Params().ClearAll(); }

void TdmQuery::ApplyRememberedParams() {
  TIBParams& params = IBDataSet.Params();
  for (int i = 0; i < params.Count(); ++i) {
    const TParamLine* line = FindRemembered(params[i].Name());
    if (!line || line->IsNull) continue;
    // A value remembered from a parameter of another type that this one cannot take: the
    // parameter stays null and the dialog asks for it, rather than failing every prepare
    // before the user could give another value.
    try {
      params[i].SetAsString(line->Value);
    } catch (const EConvertError&) {}
  }
}

void TdmQuery::RememberParams() {
  TIBParams& params = IBDataSet.Params();
  for (int i = 0; i < params.Count(); ++i) {
    TIBParam& p = params[i];
    bool isNull = p.IsNull();
    String value = isNull ? String() : p.AsString();
    if (TParamLine* line = FindRemembered(p.Name())) {
      line->Name = p.Name();
      line->Value = value;
      line->IsNull = isNull;
    } else {
      fRemembered.push_back({p.Name(), value, isNull});
    }
  }
}

const std::vector<TParamLine>& TdmQuery::GetParamList() {
  fParamList.clear();
  TIBParams& params = IBDataSet.Params();
  for (int i = 0; i < params.Count(); ++i) {
    TIBParam& p = params[i];
    TParamLine line{p.Name(), p.IsNull() ? String() : p.AsString(), p.IsNull()};
    // A value typed for this statement that its parameter refused comes back to be put right;
    // one remembered from another statement's parameter of another type does not.
    const TParamLine* typed = FindRemembered(p.Name());
    if (line.IsNull && typed && !typed->IsNull && fRefusedSQL == IBDataSet.SelectSQL())
      line = {p.Name(), typed->Value, false};
    fParamList.push_back(std::move(line));
  }
  return fParamList;
}

void TdmQuery::SetParamValue(const String& name, const String& text, bool isNull) {
  TIBParam& p = IBDataSet.Params().ByName(name);
  if (isNull) {
    p.Clear();
    return;
  }
  try {
    p.SetAsString(text);
  } catch (const EConvertError&) {
    fRefused.push_back({p.Name(), text, false});
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Read counters

void TdmQuery::RefreshCurrentCounts() {
  fWait.Run(QueryWaitCounters, [this] {
    // Only a SELECT's changes are not known from its kind. One call to the server for all.
    const bool select = IsSelect();
    const std::vector<char> items =
        select ? std::vector<char>{isc_info_read_seq_count, isc_info_read_idx_count, isc_info_insert_count,
                                   isc_info_update_count, isc_info_delete_count}
               : std::vector<char>{isc_info_read_seq_count, isc_info_read_idx_count};
    auto counts = IBDatabaseInfo.ReadCounts(items);
    fCurrentSequential = std::move(counts[0]);
    fCurrentIndexed = std::move(counts[1]);
    if (!select) return;
    std::int64_t changes = 0;
    for (size_t i = 2; i < counts.size(); ++i)
      for (const auto& [id, count] : counts[i]) changes += count;
    fChangeCount = changes;
  });
}

void TdmQuery::TakeReadBaseline() {
  RefreshCurrentCounts();
  for (const auto& [id, count] : fCurrentSequential) fOldSequentialReads[id] = count;
  for (const auto& [id, count] : fCurrentIndexed) fOldIndexedReads[id] = count;
  fChangeBaseline = fChangeCount;
}

const std::vector<TRelationReads>& TdmQuery::IndexedReads() {
  GetOperationCounts(isc_info_read_idx_count, fCurrentIndexed, fIndexedDeltas);
  return fIndexedDeltas;
}

const std::vector<TRelationReads>& TdmQuery::SequentialReads() {
  GetOperationCounts(isc_info_read_seq_count, fCurrentSequential, fSequentialDeltas);
  return fSequentialDeltas;
}

std::int64_t TdmQuery::StoreReads(std::map<int, std::int64_t>& baseline, int id, std::int64_t count) {
  auto [it, inserted] = baseline.try_emplace(id, 0);
  std::int64_t old = it->second;
  it->second = count;
  return count - old;
}

void TdmQuery::GetOperationCounts(int item, const std::vector<std::pair<int, std::int64_t>>& current,
                                  std::vector<TRelationReads>& deltas) {
  std::map<int, std::int64_t>* baseline = nullptr;
  if (item == isc_info_read_seq_count)
    baseline = &fOldSequentialReads;
  else if (item == isc_info_read_idx_count)
    baseline = &fOldIndexedReads;
  else
    throw Exception("TdmMain.GetOperationCounts: Unknown DBInfoCommand \"" + IntToStr(item) + "\"");
  deltas.clear();
  for (const auto& [id, count] : current) {
    std::int64_t delta = StoreReads(*baseline, id, count);
    String name = TrimRight(RelationName(id));
    if (delta > 0) deltas.push_back({name, delta});
  }
}

String TdmQuery::RelationName(int id) {
  auto it = fRelationNames.find(id);
  if (it != fRelationNames.end()) return it->second;
  String name;
  fWait.Run(QueryWaitCounters, [&] { InTransaction(trxRelationIDToRelationName, [&] {
    TIBSQL& q = sqlRelationIDToRelationName;
    q.Close();
    if (Database() && Database()->SQLDialect() < 2)
      q.ParamByName("RELATION_ID").SetAsInteger(id);
    else
      q.ParamByName("RELATION_ID").SetAsInt64(id);
    q.ExecQuery();
    if (q.Eof()) {
      q.Close();
      throw Exception("RDB$RELATION_NAME not found for RDB$RELATION_ID " + IntToStr(id));
    }
    name = q.FieldByName("RDB$RELATION_NAME").AsString();
    q.Close();
  }); });
  fRelationNames.emplace(id, name);
  return name;
}

void TdmQuery::SetConnected(bool connected) {
  if (connected) {
    TakeReadBaseline();
    return;
  }
  fSequentialDeltas.clear();
  fIndexedDeltas.clear();
  fRelationNames.clear();
  fOldSequentialReads.clear();
  fOldIndexedReads.clear();
  // The next attachment may be another database, where the same index names mean other indexes.
  dsIndices.EmptyDataSet();
  IBTransaction.AutoStopAction = ServerAbove6 ? saCommitRetaining : saCommit;
}

// ---------------------------------------------------------------------------------------------
// Index statistics

String TdmQuery::QuoteName(const String& name) const {
  if (Database() && Database()->SQLDialect() >= 2) return AnsiQuotedStr(name, '"');
  return name;
}

bool TdmQuery::LocateIndex(const String& indexName) { return dsIndices.Locate("INDEX_NAME", indexName); }

bool TdmQuery::EnsureIndexStatistics(const String& indexName) {
  if (LocateIndex(indexName)) return true;
  // During a run a call on the attachment could wait for the statement to end; only the tree
  // fill of the run's own OnPrepared comes between its calls.
  if ((fState != rsIdle && !fInPrepared) || fWait.Waiting()) return false;
  InternalCalculateIndexStatistics(indexName);
  return true;
}

void TdmQuery::InternalCalculateIndexStatistics(const String& indexName) {
  // Read from the server while the window waits; the record is made here.
  struct {
    String relation, description, foreignKey, fieldNames;
    bool system = false, descending = false;
    double statistic = 0;
    std::int64_t recordCount = 0;
  } index;
  fWait.Run(QueryWaitStatistics, [&] {
    InTransaction(trxIndices, [&] {
      sqlIndices.Close();
      sqlIndices.ParamByName("INDEX_NAME").SetAsString(indexName);
      sqlIndices.ExecQuery();
      if (sqlIndices.Eof()) {
        sqlIndices.Close();
        throw Exception("TdmMain.InternalCalculateIndexStatistics: Unknown index \"" + indexName + "\"");
      }
      // NULL flags and statistics count as 0.
      index.relation = sqlIndices.FieldByName("RDB$RELATION_NAME").AsString();
      TIBValue flag = sqlIndices.FieldByName("RDB$SYSTEM_FLAG");
      index.system = !flag.IsNull() && flag.AsInteger() != 0;
      TIBValue type = sqlIndices.FieldByName("RDB$INDEX_TYPE");
      index.descending = !type.IsNull() && type.AsInteger() == 1;
      index.description = sqlIndices.FieldByName("RDB$DESCRIPTION").AsString();
      index.foreignKey = sqlIndices.FieldByName("RDB$FOREIGN_KEY").AsString();
      TIBValue stat = sqlIndices.FieldByName("RDB$STATISTICS");
      index.statistic = stat.IsNull() ? 0 : stat.AsDouble();
      sqlIndices.Close();

      sqlIndexSegments.Close();
      sqlIndexSegments.ParamByName("INDEX_NAME").SetAsString(indexName);
      sqlIndexSegments.ExecQuery();
      for (bool first = true; !sqlIndexSegments.Eof(); sqlIndexSegments.Next(), first = false) {
        if (!first) index.fieldNames += ", ";
        index.fieldNames += TrimRight(sqlIndexSegments.FieldByName("RDB$FIELD_NAME").AsString());
      }
      sqlIndexSegments.Close();

      // The relation name without the blanks that pad it: they are insignificant, and a name
      // beyond ASCII padded to its length in characters is longer in bytes than the server takes.
      sqlRecordCount.Close();
      sqlRecordCount.SetSQL("SELECT COUNT(*) AS RECORD_COUNT FROM " + QuoteName(TrimRight(index.relation)));
      sqlRecordCount.ExecQuery();
      index.recordCount = sqlRecordCount.FieldByName("RECORD_COUNT").AsInt64();
      sqlRecordCount.Close();
    });
  });
  auto field = [this](const char* name) { return dsIndices.FieldByName(name); };
  try {
    dsIndices.Append();
    field("INDEX_NAME")->SetAsString(indexName);
    field("RELATION_NAME")->SetAsString(index.relation);
    field("SYSTEM_FLAG")->SetAsBoolean(index.system);
    field("DESCENDING")->SetAsBoolean(index.descending);
    field("DESCRIPTION")->SetAsString(index.description);
    field("FOREIGN_KEY")->SetAsString(index.foreignKey);
    field("FIELD_NAMES")->SetAsString(index.fieldNames);
    field("RELATION_RECORD_COUNT")->SetAsLargeInt(index.recordCount);
    field("SELECTIVITY")->SetAsFloat(index.statistic * static_cast<double>(index.recordCount));
    dsIndices.Post();
  } catch (...) {
    if (dsIndices.State() == dsInsert) dsIndices.Cancel();
    throw;
  }
}

void TdmQuery::SetIndexStatistics(const String& indexName) {
  if (Busy()) return;
  dsIndices.DisableControls();
  try {
    // The server's statement first: when it fails, the record shown stays as it was.
    try {
      fWait.Run(QueryWaitStatistics, [&] {
        InTransaction(trxIndices, [&] {
          sqlSetStatistics.Close();
          sqlSetStatistics.SetSQL("SET STATISTICS INDEX " + QuoteName(indexName));
          sqlSetStatistics.ExecQuery();
        });
      });
    } catch (...) {
      LocateIndex(indexName);
      throw;
    }
    if (LocateIndex(indexName)) dsIndices.Delete();
    InternalCalculateIndexStatistics(indexName);
  } catch (...) {
    dsIndices.EnableControls();
    throw;
  }
  dsIndices.EnableControls();
}
