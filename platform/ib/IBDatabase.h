#pragma once
// The attachment (TIBDatabase) and its transactions (TIBTransaction).

#include "platform/core/Classes.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UiThread.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBIntf.h"
#include "platform/ib/IBSockets.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TIBDatabase;
class TIBTransaction;

// Starts a repeating timer calling `tick` every `intervalMs` ms and answers the call that stops
// it. By default the platform's message-loop timer (StartSystemTimer), so that idle commits run
// wherever there is a loop; tests install their own, and null restores the default.
using TIBTimerStarter = TTimerStarter;
void SetIBTimerStarter(TIBTimerStarter starter);

using TIBNotifyEvent = std::function<void(TIBDatabase* sender)>;

// Runs a client call that may wait for the server and returns when it has returned; its
// exception passes on. `what` says what is waited for; `opensConnection`: the call may open
// network connections of its own (a connect, the services manager).
using TIBCallRunner =
    std::function<void(const char* what, bool opensConnection, const std::function<void()>& call)>;

// What the calls of an attachment and its transactions wait for.
inline constexpr const char* IBWaitConnecting = "Connecting";
inline constexpr const char* IBWaitDisconnecting = "Disconnecting";
inline constexpr const char* IBWaitStarting = "Starting a transaction";
inline constexpr const char* IBWaitCommitting = "Committing";
inline constexpr const char* IBWaitRollingBack = "Rolling back";

// Something that holds server handles of an attachment or a transaction and must drop them
// when that ends.
class TIBDatabaseClient {
public:
  virtual ~TIBDatabaseClient() = default;
  // Called before the attachment detaches or the transaction ends; `force`: errors of the
  // calls made now are ignored and the handles count as gone afterwards.
  virtual void DatabaseClosing(bool force) = 0;
  // Called before the transaction ends (not for the retaining ends): open cursors close.
  virtual void TransactionEnding() {}
};

// Components that refer to an attachment or a transaction ask to be told when it is freed
// (free notification) and forget it then.
class TIBDatabase : public TComponent {
  VT_CLASS(TIBDatabase, TComponent)
public:
  explicit TIBDatabase(TComponent* AOwner = nullptr);
  ~TIBDatabase() override;

  const std::string& DatabaseName() const { return fDatabaseName; }
  void SetDatabaseName(const std::string& name);
  // Lines "name=value": user_name, password, sql_role_name, lc_ctype (letter case ignored).
  TStringList& Params() { return fParams; }
  const TStringList& Params() const { return fParams; }
  bool LoginPrompt = false;  // no login dialog exists: the parameters are always used
  bool AllowStreamedConnected = false;

  // The requested dialect before a connect; while connected, the connection's dialect
  // (the lower of the requested one and the database's own).
  int SQLDialect() const { return fSQLDialect; }
  void SetSQLDialect(int dialect);
  int DBSQLDialect() const { return fDBSQLDialect; }
  // While connected, the connection's character set (IBCharSet.h): that of its lc_ctype, NONE
  // without one.
  int CharSet() const { return fCharSet; }
  // While connected, the set text of no set is in: the SQL text's strings and the parameters of
  // no set go out in it and values of set NONE read in it. The connection's set; over a NONE
  // connection the database's default set (read at connect) when that is neither NONE nor
  // OCTETS, as the text of a legacy database is written; else NONE (UTF-8 as it is).
  int TextCharSet() const { return fTextCharSet; }
  // A text the server sends in the connection's set (a name, the plan, a message's text) as
  // UTF-8. Over a NONE connection the server sends names of the metadata as UTF-8 and echoes the
  // statement's own bytes: valid UTF-8 reads as it is, other bytes in TextCharSet.
  std::string DecodeServerText(std::string_view bytes) const;
  // A text of a server message (one argument of its status vector) as UTF-8: where it is the
  // bytes of one of the texts a statement `sent` (a message quoting a value), it reads in the set
  // that text went in; otherwise as DecodeServerText.
  std::string DecodeMessageText(std::string_view bytes, std::span<const TIBSentText> sent = {}) const;
  // The key value a unique or foreign key message quotes, `("A" = 'x', "B" = 2)`, of the table
  // the message names, as UTF-8. The server gives each value in the connection's set; over a
  // NONE connection in its column's own set, which is read from the metadata then.
  std::string DecodeKeyValue(std::string_view bytes, std::string_view table) const;

  bool Connected() const { return fHandle != 0; }
  void SetConnected(bool value);
  void Open();
  void Close();
  // Closes without raising: errors while transactions end and while detaching are ignored,
  // and the attachment counts as closed afterwards.
  void ForceClose();
  isc_db_handle* HandleAddress() { return &fHandle; }
  isc_db_handle Handle() const { return fHandle; }
  void CheckActive() const;

  // Seconds a network connect may take before it fails (the client's connect timeout);
  // 0: the client's own default.
  unsigned ConnectTimeout = 0;
  // Where the client calls of the attachment and of its transactions that may wait for the
  // server run (attach, detach, start, commit, rollback): through the runner when one is set,
  // else at once on the caller's thread.
  TIBCallRunner CallRunner;
  void RunCall(const char* what, const std::function<void()>& call, bool opensConnection = false);
  // Cuts the attachment's network connection (during Open: the connections made since Open
  // began), from any thread: a call waiting for a server that does not answer returns with a
  // network error, and every later call fails as on a broken connection. Nothing happens for
  // a local attachment. True when a connection was cut.
  bool Sever();
  // The attachment is made over the network (or being made): false for the embedded engine,
  // whose calls cannot be cut, only cancelled.
  bool HasNetworkConnection();

  TIBNotifyEvent BeforeConnect;
  TIBNotifyEvent AfterConnect;
  TIBNotifyEvent BeforeDisconnect;
  TIBNotifyEvent AfterDisconnect;

  // Registration of transactions and statements working on this attachment.
  void AddClient(TIBDatabaseClient* client);
  void RemoveClient(TIBDatabaseClient* client);

private:
  void InternalClose(bool force);
  std::string BuildDPB() const;
  int ReadDefaultCharSet();
  // The character set of a table's text column; -1 when it is no text column or cannot be read.
  int ColumnCharSet(std::string_view table, std::string_view column) const;

  std::string fDatabaseName;
  std::mutex fSocketsMutex;
  bool fOpening = false;
  TIBSocketSet fSocketsBefore;  // while Open runs: the process's sockets before it
  TIBSocketSet fSockets;        // the attachment's own
  TStringList fParams;
  int fSQLDialect = 3;
  int fRequestedDialect = 3;
  int fDBSQLDialect = 0;
  int fCharSet = 0;
  int fTextCharSet = 0;
  isc_db_handle fHandle = 0;
  std::vector<TIBDatabaseClient*> fClients;
};

enum TTransactionAction { taRollback, taCommit, taRollbackRetaining, taCommitRetaining };
enum TAutoStopAction { saNone, saRollback, saCommit, saRollbackRetaining, saCommitRetaining };

class TIBTransaction : public TComponent, public TIBDatabaseClient {
  VT_CLASS(TIBTransaction, TComponent)
public:
  explicit TIBTransaction(TComponent* AOwner = nullptr);
  ~TIBTransaction() override;

  TIBDatabase* DefaultDatabase() const { return fDatabase; }
  void SetDefaultDatabase(TIBDatabase* database);
  // Lines such as "read_committed", "rec_version", "nowait".
  TStringList& Params() { return fParams; }

  bool InTransaction() const { return fHandle != 0; }
  bool Active() const { return InTransaction(); }
  void StartTransaction();
  void Commit();
  void CommitRetaining();
  void Rollback();
  void RollbackRetaining();
  isc_tr_handle* HandleAddress() { return &fHandle; }
  void CheckInTransaction() const;

  // Idle handling: while a transaction is active a timer ticks every IdleTimer ms; a tick ends
  // the transaction with DefaultAction only when no client call was made on it since the
  // previous tick (a call still running counts as one) and it is not marked busy, then
  // OnIdleTimer runs.
  unsigned IdleTimer() const { return fIdleTimer; }
  void SetIdleTimer(unsigned ms);
  TTransactionAction DefaultAction = taCommit;
  TAutoStopAction AutoStopAction = saNone;
  std::function<void(TIBTransaction* sender)> OnIdleTimer;
  // When set, an idle tick that is due calls it in place of ending the transaction with
  // DefaultAction (the owner ends it, and answers a refused end, itself); OnIdleTimer follows
  // when it returns.
  std::function<void(TIBTransaction* sender)> OnIdleEnd;
  void IdleTimerTick();
  // Statements mark their client calls, from any thread.
  void CallStarted();
  void CallEnded();
  // A user of the transaction marks it busy for as long as work on it is under way between
  // client calls (a run with its fetch): no tick ends it then, and the idle time counts from
  // the end of the mark.
  void SetBusy(bool busy);
  bool Busy() const { return fBusy; }

  void DatabaseClosing(bool force) override;

  // Statements working in this transaction; their cursors close when it ends.
  void AddClient(TIBDatabaseClient* client);
  void RemoveClient(TIBDatabaseClient* client);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  std::string BuildTPB() const;
  std::vector<TIBDatabaseClient*> fClients;
  void EndTransaction(TTransactionAction action, bool force);
  void StartTimer();
  void StopTimer();

  TIBDatabase* fDatabase = nullptr;
  TStringList fParams;
  isc_tr_handle fHandle = 0;
  unsigned fIdleTimer = 0;
  std::function<void()> fStopTimer;
  std::atomic<bool> fActivity{false};
  std::atomic<int> fCallsRunning{0};
  std::atomic<bool> fBusy{false};
  bool fInIdleEnd = false;
};

// Marks one client call of a statement as activity of its transaction.
class TIBCallGuard {
public:
  explicit TIBCallGuard(TIBTransaction* t) : fT(t) {
    if (fT) fT->CallStarted();
  }
  ~TIBCallGuard() {
    if (fT) fT->CallEnded();
  }
  TIBCallGuard(const TIBCallGuard&) = delete;
  TIBCallGuard& operator=(const TIBCallGuard&) = delete;

private:
  TIBTransaction* fT;
};
