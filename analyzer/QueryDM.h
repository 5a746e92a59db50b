#pragma once
// The query engine: runs one SQL statement at a time on the tool's attachment, directly or on a
// worker thread, fetches its result in packets, measures its times, binds its parameters, and
// keeps the per-table read counters and the index statistics the PLAN tree shows.

#include "analyzer/IBConnectionDM.h"
#include "analyzer/ServerWait.h"
#include "analyzer/StatementThread.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UiThread.h"
#include "platform/db/DBClient.h"
#include "platform/ib/IBCustomDataSet.h"
#include "platform/ib/IBDatabaseInfo.h"
#include "platform/ib/IBSQL.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Timing

// round(ticks / frequency × 1000), halves to even; -1 when the frequency is not positive.
int TicksToMilliseconds(std::int64_t ticks, std::int64_t frequency);
// round(days × 24 × 60 × 60 × 1000), halves to even.
int DaysToMilliseconds(double days);

// A start or end stamp: the high-resolution counter, and the wall clock when it cannot be read.
struct TRunStamp {
  bool HasCounter = false;
  std::int64_t Counter = 0;
  TDateTime Time = 0;
  static TRunStamp Take();
};
int StampMilliseconds(const TRunStamp& start, const TRunStamp& end, std::int64_t frequency);

// ---------------------------------------------------------------------------------------------
// The worker

class TQueryThread {
public:
  enum { opPrepare = 0, opExecute = 1, opOpen = 2 };
  // Created suspended; Start runs it. It frees itself after its termination callback ran.
  TQueryThread(TIBDataSet* dataSet, int operation) : DataSet(dataSet), Operation(operation) {}
  TQueryThread(const TQueryThread&) = delete;
  TQueryThread& operator=(const TQueryThread&) = delete;

  TIBDataSet* DataSet;
  int Operation;
  int Milliseconds = 0;  // what the operation took (prepare and execute; open is not timed)
  // Runs on the user-interface thread after Execute has returned.
  std::function<void(TQueryThread* sender)> OnTerminate;
  // The exception that escaped Execute, if any.
  std::exception_ptr FatalException() const { return fFatal; }

  // Runs Execute on a thread with a statement's deep stack.
  void Start(TUiThreadDispatcher& dispatcher);
  // User-interface thread: waits until Execute has returned (its end may still be queued).
  void WaitFor();
  // Only the thread's own end frees it.
  ~TQueryThread();

protected:
  void Execute();

private:
  TStackThread fThread;
  std::exception_ptr fFatal;
};

// ---------------------------------------------------------------------------------------------
// The engine

// One statement parameter, or one remembered value: name, text value, null flag.
struct TParamLine {
  String Name;
  String Value;
  bool IsNull = true;
};

// Reads of one relation since the previous question.
struct TRelationReads {
  String RelationName;  // without trailing blanks
  std::int64_t Reads = 0;
};

// Where a run is. Idle between runs; Preparing from the start of ExecuteSQL or PrepareOnly
// until the statement is prepared and inspected; Running while it executes (directly or on the
// worker); Fetching while a SELECT's rows come in packets; Ending while the run's end is
// handled (counters, completion, commit). Every change fires OnRunStateChange once.
enum TRunState { rsIdle, rsPreparing, rsRunning, rsFetching, rsEnding };

class TdmQuery : public TdmIBConnection {
  VT_CLASS(TdmQuery, TdmIBConnection)
public:
  using TQueryEvent = std::function<void(TdmQuery* sender)>;

  explicit TdmQuery(TComponent* AOwner = nullptr);
  ~TdmQuery() override;

  // Components, owned by the module.
  TIBTransaction IBTransaction{this};
  TIBDataSet IBDataSet{this};
  TIBDatabaseInfo IBDatabaseInfo{this};
  TIBTransaction trxRelationIDToRelationName{this};
  TIBTransaction trxIndices{this};
  TIBSQL sqlRelationIDToRelationName{this};
  TIBSQL sqlIndices{this};
  TIBSQL sqlIndexSegments{this};
  TIBSQL sqlRecordCount{this};
  TIBSQL sqlSetStatistics{this};
  // The index statistics, one record per index name, ordered by X_INDEX_NAME.
  TClientDataSet dsIndices{this};

  // Callbacks, each skipped when empty. An EPlanParserError out of OnPrepared does not stop
  // the statement: the engine keeps it, runs the statement to its end (OnQueryComplete
  // included), and then raises it: out of PrepareOnly after the prepare, out of ExecuteSQL
  // after a direct run, and out of the worker's end (to the application's handler) after a
  // worker run. A run that fails reports its own error instead. Any other error of
  // OnPrepared stops the run.
  TQueryEvent OnPrepared;
  TQueryEvent OnGetParamValues;
  // Asked before a statement runs whose source the server would not keep as typed (see
  // SourceWarning); answering false ends the run unrun, silently. Unset: the statement runs.
  std::function<bool(TdmQuery* sender, const String& message)> OnConfirmSource;
  TQueryEvent OnFetchStart;
  // After each slice of the fetch (see FetchSliceMs), with the rows fetched so far.
  TQueryEvent OnFetchProgress;
  std::function<void(TdmQuery* sender, const String& message)> OnError;
  // Fired when a run ends, unless it was cancelled before its rows were fetched: a fetch cut
  // short by Cancel completes with the rows fetched so far.
  TQueryEvent OnQueryComplete;

  // After each change of RunState (the window follows the run with it).
  TQueryEvent OnRunStateChange;
  // Called on the user-interface thread about every TStatementCaller::WaitSliceMs while a
  // client call that may wait for the server is under way on the statement thread (the run's
  // prepare, PLAN, execute and fetch; connect, disconnect, transactions, read counters, index
  // statistics): the window handles its messages there.
  TQueryEvent OnWaiting;
  // After a wait during which OnWaiting ran.
  TQueryEvent OnWaitEnd;
  // After the idle commit (or its rollback) closed the result.
  TQueryEvent OnResultClosed;

  // Where the worker's end is handled (the default dispatcher unless set).
  TUiThreadDispatcher* Dispatcher = nullptr;

  // State
  String SQL() const { return IBDataSet.SelectSQL(); }
  void SetSQL(const String& sql) { IBDataSet.SetSelectSQL(sql); }
  const String& Plan() const { return fPlan; }
  TDataSet* ResultDataSet() const { return fResultDataSet; }
  isc_stmt_handle StatementHandle() const { return fStatementHandle; }
  int PrepareTime() const { return fPrepareTime; }
  int ExecutionTime() const { return fExecutionTime; }
  // Also after a fetch cut short by Cancel: the time until it stopped.
  int FetchTime() const { return fFetchTime; }
  int RowsAffected() const { return fRowsAffected; }
  int PacketRecords = 500;
  // The statement thread fetches packet after packet of PacketRecords rows for about this long
  // before it hands the rows over (OnFetchProgress): a hand-off between threads per packet
  // would cost more than the fetch. Cancel stops a slice before its next packet.
  static constexpr unsigned FetchSliceMs = 100;
  bool Cancelled() const { return fCancelled; }
  // The last run's fetch was cut short by Cancel: its result holds only the rows fetched.
  bool ResultCancelled() const { return fResultCancelled; }
  // Whether a run may start on the worker and be cancelled; each run takes it once, when it
  // starts (RunCancelEnabled), so a change during a run applies from the next one.
  bool CancelEnabled = false;
  // The server can cancel a run made directly too (the embedded engine cancels through the same
  // client call as a server): Cancel stops such a run, which still runs directly.
  bool DirectRunCancelEnabled = false;
  bool RunCancelEnabled() const { return fRunCancelEnabled; }
  bool ServerAbove6 = false;
  TRunState RunState() const { return fState; }
  // A run is in progress (any state but idle): from the start of ExecuteSQL or PrepareOnly
  // until its end has been handled.
  bool Running() const { return fState != rsIdle; }
  // A run, or another call that waits for the server, is under way.
  bool Busy() const { return fState != rsIdle || fWait.Waiting(); }
  // What the call under way waits for (the worker's open: QueryWaitRunning; once the run was
  // cancelled, QueryWaitStopping), or nullptr.
  const char* WaitingFor() const;
  // Milliseconds the call under way (a wait, or the worker's open) has waited for the server;
  // 0 when none is under way.
  unsigned ServerWaitMs() const;
  // Gives up the call under way: the attachment's network connection is cut, so that the call
  // returns at once; the run or action it belongs to then ends with EConnectionLost, saying
  // what was not committed. The embedded engine has no connection to cut: its statement is
  // cancelled instead (whatever CancelEnabled says; a fetch stops before its next packet), the
  // run ends as a cancelled one and the attachment stays; its commits are never cancelled.
  void AbandonServer();
  TServerWait& ServerWait() { return fWait; }
  // The attachment is the embedded engine's: it has no connection to cut, and its calls end.
  bool EmbeddedAttachment();
  // A run's statement is under way (preparing, running or fetching) and not its commit: what
  // AbandonServer stops on the embedded engine.
  bool StatementUnderWay() const {
    return (fState == rsPreparing || fState == rsRunning || fState == rsFetching) && !fCommitting;
  }
  // The query transaction's commit is under way; the transaction holds changes.
  bool Committing() const { return fCommitting; }
  bool CommittingChanges() const { return fCommitting && fCommittingWork == wkChange; }

  void ExecuteSQL();
  void PrepareOnly();
  // Asks the server to stop the running statement; `message` is empty unless that failed. A
  // commit under way is never cancelled (its work would be lost): the commit before a run's
  // statement ends as it would, and the run then ends without starting its statement. Once the
  // statement has ended (the run's end), nothing happens either.
  void CancelQuery(String& message);
  // A commit the server refuses is rolled back so that the session goes on (when the rollback
  // fails too, the attachment counts as lost); the user is told, by the error raised, when the
  // transaction held the work of a statement.
  void CommitIfActive();

  // Parameters
  void BindParameters();
  void ClearAllParams();
  void ApplyRememberedParams();
  void RememberParams();
  const std::vector<TParamLine>& GetParamList();
  void SetParamValue(const String& name, const String& text, bool isNull);
  const std::vector<TParamLine>& RememberedParams() const { return fRemembered; }

  // Read counters
  void TakeReadBaseline();
  void RefreshCurrentCounts();
  const std::vector<TRelationReads>& IndexedReads();
  const std::vector<TRelationReads>& SequentialReads();
  void GetOperationCounts(int item, const std::vector<std::pair<int, std::int64_t>>& current,
                          std::vector<TRelationReads>& deltas);
  String RelationName(int id);
  void SetConnected(bool connected);

  // Index statistics. EnsureIndexStatistics makes the index's record the current record of
  // dsIndices, reading it from the server when it is not cached; it answers false only when
  // that would need the server while a run is under way (the window then shows no record),
  // the run's own OnPrepared excepted. SetIndexStatistics does nothing during a run.
  bool EnsureIndexStatistics(const String& indexName);
  TClientDataSet* IndexStatistics() { return &dsIndices; }
  void SetIndexStatistics(const String& indexName);

  // Over a NONE connection, what the prepared statement's kept source would lose (strings in
  // hexadecimal, other characters as question marks) and how to keep it readable; empty when
  // the statement keeps no source with text beyond ASCII, or the connection has a set.
  String SourceWarning();

  // The steps, open for tests.
  void PrepareTimed();
  void AfterPrepare();
  void PrepareAndInspect();
  void IBDataSetBeforeOpen();
  void QueryDone(TQueryThread* worker);
  void FetchAll();
  void IBTransactionIdleTimer();
  // The idle end of the query transaction: a commit, as CommitIfActive commits.
  void IdleCommit();
  void InternalCalculateIndexStatistics(const String& indexName);
  std::int64_t CounterFrequency() const { return fFrequency; }

protected:
  void AssignDatabase() override;

private:
  void SetRunState(TRunState state);
  // Runs a client call of the statement on the statement thread while the window waits.
  void CallStatement(const char* what, const std::function<void()>& call);
  void CloseResult();
  void CommitQueryTransaction();
  // CommitIfActive before a run: a refused commit is told through OnError, and the run goes on.
  void CommitBeforeRun();
  // After a failure that passes on: the query transaction ends (errors of the end give way).
  void EndQueryTransactionQuietly();
  // The attachment went under the run: it ends asking the server nothing more, raising `error`,
  // or, when `work` of a statement was in the transaction, that it was not committed.
  [[noreturn]] void EndLostRun(std::exception_ptr error, bool work);
  void RunStatement();
  // Statement thread: packets until the slice is over, the rows end or Cancel; answers whether
  // rows may be left, and adds the rows fetched to `fetched`.
  bool FetchSlice(int packet, int& fetched);
  void ReleaseControls();
  bool IsSelect() const;
  int Milliseconds(const TRunStamp& from, const TRunStamp& to) const;
  std::int64_t StoreReads(std::map<int, std::int64_t>& baseline, int id, std::int64_t count);
  String QuoteName(const String& name) const;
  TParamLine* FindRemembered(const String& name);
  bool LocateIndex(const String& indexName);
  void CreateIndexStatisticsDataSet();
  void RaisePlanError();

  String fPlan;
  TDataSet* fResultDataSet = nullptr;
  isc_stmt_handle fStatementHandle = 0;
  int fPrepareTime = -1;
  int fExecutionTime = -1;
  int fFetchTime = -1;
  int fRowsAffected = -1;
  // Set on the user-interface thread, read by the statement thread between packets.
  std::atomic<bool> fCancelled = false;
  bool fResultCancelled = false;
  bool fRunCancelEnabled = false;
  bool fInPrepared = false;
  TRunState fState = rsIdle;
  // The run holds the dataset's control notifications from its open to the end of its fetch,
  // so that a bound grid reads no rows the fetch has not brought.
  bool fControlsHeld = false;
  std::int64_t fFrequency = 0;
  TRunStamp fStart;
  TRunStamp fEnd;

  std::vector<TParamLine> fRemembered;
  std::vector<TParamLine> fParamList;
  // The texts the last binding refused, and its statement: its dialog shows them again.
  std::vector<TParamLine> fRefused;
  String fRefusedSQL;

  std::vector<std::pair<int, std::int64_t>> fCurrentSequential;
  std::vector<std::pair<int, std::int64_t>> fCurrentIndexed;
  std::vector<TRelationReads> fSequentialDeltas;
  std::vector<TRelationReads> fIndexedDeltas;
  // Relation names and the two baselines are asked for every relation on every run and never
  // shown, so they are keyed maps; only the index statistics are a dataset, for the index panel.
  std::map<int, String> fRelationNames;
  std::map<int, std::int64_t> fOldSequentialReads;
  std::map<int, std::int64_t> fOldIndexedReads;
  TQueryThread* fWorker = nullptr;  // the running worker, until its end has been handled
  std::uint64_t fWorkerStarted = 0;
  std::exception_ptr fPlanError;    // an unreadable PLAN, raised when the run has ended
  std::exception_ptr fRunError;     // the error of a direct run, for its end
  // What ran to its end in the query transaction since it started.
  // A SELECT counts as a change when the attachment's insert, update and delete counts moved
  // between its baseline and its end.
  enum TWork { wkNone, wkSelect, wkChange } fWork = wkNone;
  bool fCommitting = false;
  TWork fCommittingWork = wkNone;
  std::int64_t fChangeCount = 0;
  std::int64_t fChangeBaseline = 0;
  unsigned fRunAbandons = 0;        // the wait's abandon count when the run began
  TIBDatabase* fRunnerOn = nullptr; // the attachment whose calls go through fWait
  TServerWait fWait;
};

// Shown by the worker for an operation code it does not know.
inline constexpr const char* UndefinedQueryOperationText = "Undefined query operation in TQueryThread.Execute";
// A statement started while a run is under way.
inline constexpr const char* RunInProgressText = "A statement is already running";
// The server's answer to a cancel, which is never shown.
inline constexpr const char* OperationCancelledText = "operation was cancelled";
// Over NONE, a source kept with strings in hexadecimal: the first part, then the set to connect with
// and the last part.
inline constexpr const char* SourceHexText =
    "The server keeps the source of this statement with its strings beyond ASCII in hexadecimal (X'...') "
    "and its other characters beyond ASCII as question marks, because the connection's character set is NONE. "
    "Over a connection of character set ";
inline constexpr const char* SourceReadableText =
    " it keeps them as typed, except strings typed with a character set of their own (_KOI8R '...'), which "
    "it keeps in hexadecimal over every connection.\n\nRun the statement anyway?";
// The parameter dialog gives up after this long (the silent abort).
inline constexpr unsigned SetParameterValuesTimeoutMs = 900000;
// The query transaction is committed after this much idleness (one to two periods).
inline constexpr unsigned QueryIdleTimerMs = 300000;

// What the engine's calls wait for.
inline constexpr const char* QueryWaitPreparing = "Preparing the statement";
inline constexpr const char* QueryWaitRunning = "Query running";
// The run's call after a cancel reached it: the engine stops the statement and undoes its changes.
inline constexpr const char* QueryWaitStopping = "Stopping the statement and undoing its changes";
inline constexpr const char* QueryWaitFetching = "Fetching result set";
inline constexpr const char* QueryWaitClosing = "Closing the result";
inline constexpr const char* QueryWaitCounters = "Reading the read counters";
inline constexpr const char* QueryWaitStatistics = "Reading index statistics";

// The first line of what the user is told when work of a statement was not committed.
inline constexpr const char* NotCommittedRefusedText =
    "The changes were not committed: the server refused the commit, and they were rolled back.";
inline constexpr const char* NotCommittedLostText =
    "The changes were not committed: the connection to the server is lost.";
// The connection went while the server was asked to commit: it may have committed or not.
inline constexpr const char* CommitUnknownText =
    "The connection to the server was lost during the commit: the changes may or may not have been committed.";
// A transaction that could be neither committed nor rolled back: the attachment is dropped.
inline constexpr const char* TransactionNotEndedText =
    "The transaction could be neither committed nor rolled back: the connection is dropped.";
