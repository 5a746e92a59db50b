/*
 * Keeps the attachment to a database server and the transactions that run on it, through calls to
 * the client library. Open turns the parameter lines into a parameter block, attaches, then
 * settles the dialect and character sets by which server text is decoded later. Server calls made
 * through RunCall can be handed to a CallRunner; the column lookup used for error texts calls the
 * client directly. Closing goes from the outside in: registered clients are told first,
 * transactions end, then the handle is detached. A transaction may also end itself through a timer
 * once a whole interval has passed without activity.
 */
#include "platform/ib/IBDatabase.h"

#include "platform/core/Utf8.h"
#include "platform/ib/IBCharSet.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBSQL.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

namespace {
// Strips spaces and tabs only; a text of nothing else gives an empty string, which callers take as
// a blank line.
std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// The name part of a parameter line: before "=", or the whole line.
std::string ParamName(const std::string& line) {
  // "lc_ctype=UTF8" gives "lc_ctype"; "nowait", having no "=", is its own name.
  size_t eq = line.find('=');
  return eq == std::string::npos ? line : line.substr(0, eq);
}

// A parameter name without letter case and without the client's "isc_dpb_"/"isc_tpb_" prefix.
std::string ParamKey(const std::string& name, const char* prefix) {
  // Trimming and lower case come before the prefix test, so " ISC_DPB_User_Name " also ends as
  // "user_name".
  std::string key = LowerCase(TrimBlanks(name));
  if (key.rfind(prefix, 0) == 0) key.erase(0, std::char_traits<char>::length(prefix));
  return key;
}

// Writes the item, a length byte of 4 and the value with its low byte first: 3 becomes 03 00 00
// 00. The cast to unsigned keeps the shifts well defined for a negative value.
void AddInt32(std::string& block, char item, int value) {
  block += item;
  block += static_cast<char>(4);
  for (int i = 0; i < 4; ++i) block += static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
}

// A function's static is built on first use, so a starter can be set even while other globals are
// still being initialised.
TIBTimerStarter& TimerStarter() {
  static TIBTimerStarter starter;
  return starter;
}

// Removing a client that is not in the list changes nothing.
void RemoveFrom(std::vector<TIBDatabaseClient*>& list, TIBDatabaseClient* client) {
  list.erase(std::remove(list.begin(), list.end(), client), list.end());
}

// Tells every client, on a copy: a client may unregister itself while it closes.
void NotifyClosing(const std::vector<TIBDatabaseClient*>& clients, bool force) {
  std::vector<TIBDatabaseClient*> copy = clients;
  // Last registered, first told, so a client that builds on an earlier one lets go before it.
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) (*it)->DatabaseClosing(force);
}
}  // namespace

// Affects timers started from now on; one already running keeps the stop function it came with. An
// empty starter brings back the system timer.
void SetIBTimerStarter(TIBTimerStarter starter) { TimerStarter() = std::move(starter); }

// ---- TIBDatabase ----

TIBDatabase::TIBDatabase(TComponent* AOwner) : TComponent(AOwner) {}

TIBDatabase::~TIBDatabase() {
  // No handler runs while the attachment goes away: its owner may be half destroyed already.
  BeforeDisconnect = nullptr;
  AfterDisconnect = nullptr;
  // The forced path gives up the handle even when the detach fails, since a destructor has nobody
  // to report that error to.
  if (Connected()) ForceClose();
}

void TIBDatabase::SetDatabaseName(const std::string& name) { fDatabaseName = name; }

// Keeps the wish apart from the result: Open may lower fSQLDialect to what the database has, and
// closing restores it from fRequestedDialect for the next connect.
void TIBDatabase::SetSQLDialect(int dialect) {
  if (dialect < 1 || dialect > 3) throw EIBClientError("SQL dialect " + std::to_string(dialect) + " is not supported");
  if (Connected()) throw EIBClientError("Cannot change the SQL dialect while connected");
  fSQLDialect = dialect;
  fRequestedDialect = dialect;
}

void TIBDatabase::SetConnected(bool value) {
  if (value == Connected()) return;
  if (value)
    Open();
  else
    Close();
}

void TIBDatabase::CheckActive() const {
  if (!Connected()) throw EIBClientError("Database not open");
}

// Builds a version byte followed by items of tag, length byte and value: "user_name=ABC" adds the
// user name tag, 3 and "ABC". Lines keep their order and blank ones are skipped.
std::string TIBDatabase::BuildDPB() const {
  static const std::map<std::string, char> items = {{"user_name", isc_dpb_user_name},
                                                    {"password", isc_dpb_password},
                                                    {"sql_role_name", isc_dpb_sql_role_name},
                                                    {"lc_ctype", isc_dpb_lc_ctype}};
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  for (int i = 0; i < fParams.Count(); ++i) {
    std::string line = fParams.Strings(i);
    if (TrimBlanks(line).empty()) continue;
    std::string key = ParamKey(ParamName(line), "isc_dpb_");
    auto it = items.find(key);
    // A misspelt parameter stops the connect here instead of being silently left out.
    if (it == items.end()) throw EIBClientError("DPB Constant (isc_dpb_" + key + ") is unknown");
    std::string value = fParams.ValueFromIndex(i);
    // The length must fit the single byte written below.
    if (value.size() > 255) throw EIBClientError("Parameter " + key + " is too long");
    dpb += it->second;
    dpb += static_cast<char>(value.size());
    dpb += value;
  }
  // The requested dialect is sent, not the effective one, which an earlier connection may have
  // lowered.
  AddInt32(dpb, isc_dpb_sql_dialect, fRequestedDialect);
  if (ConnectTimeout > 0) AddInt32(dpb, isc_dpb_connect_timeout, static_cast<int>(ConnectTimeout));
  return dpb;
}

// The calls passed in refer to their caller's locals, so a CallRunner must not let one run on
// after it has returned or thrown. Without a runner the call simply runs here.
void TIBDatabase::RunCall(const char* what, const std::function<void()>& call, bool opensConnection) {
  if (CallRunner)
    CallRunner(what, opensConnection, call);
  else
    call();
}

// Cuts this attachment's sockets from another thread. While Open is under way fSockets is not
// filled yet, so the sockets that appeared since its snapshot are taken instead.
bool TIBDatabase::Sever() {
  std::lock_guard<std::mutex> lock(fSocketsMutex);
  if (fOpening) return TIBSocketSet::Current().Since(fSocketsBefore).Sever();
  return fSockets.Sever();
}

// A connect in progress counts as a connection even before its first socket exists.
bool TIBDatabase::HasNetworkConnection() {
  std::lock_guard<std::mutex> lock(fSocketsMutex);
  return fOpening || !fSockets.Empty();
}

// Attaches in stages: snapshot the sockets, attach under an optional time guard, record the new
// sockets, check the status, then work out dialect and character sets. fHandle is set only after
// the check, so a failed attach leaves the object unconnected.
void TIBDatabase::Open() {
  if (Connected()) return;
  if (BeforeConnect) BeforeConnect(this);
  if (fDatabaseName.empty()) throw EIBClientError("Database name is missing");
  const TIBClientLibrary& ib = IBClient();
  // Built before the snapshot and the guard thread, so that a bad parameter throws with nothing to
  // undo.
  std::string dpb = BuildDPB();
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = 0;
  char answer[64] = {};
  bool answered = false;
  {
    // Snapshot and flag change under one lock; otherwise Sever could see fOpening with an old
    // snapshot and cut sockets that belong to others.
    std::lock_guard<std::mutex> lock(fSocketsMutex);
    fSocketsBefore = TIBSocketSet::Current();
    fOpening = true;
  }
  // The client's time-out covers its own protocol, not the TCP handshake: a host that never
  // answers that would hold the connect for minutes. Its connect is cut when the time is up.
  std::mutex guardMutex;
  std::condition_variable guardDone;
  // Guarded by guardMutex. It lets the guard tell a real end from a spurious wake-up, and notice
  // an attach that ended before it began to wait.
  bool attachEnded = false;
  std::thread guard;
  if (ConnectTimeout > 0)
    guard = std::thread([&] {
      std::unique_lock<std::mutex> lock(guardMutex);
      // True means the attach ended in time and nothing is cut; false means ConnectTimeout seconds
      // have passed.
      if (guardDone.wait_for(lock, std::chrono::seconds(ConnectTimeout), [&] { return attachEnded; })) return;
      std::lock_guard<std::mutex> sockets(fSocketsMutex);
      TIBSocketSet::Current().Since(fSocketsBefore).Sever(true);
    });
  // Has to run on success and on failure alike: destroying a thread that is still joinable
  // terminates the program, and fOpening would stay set.
  auto opened = [&] {
    if (guard.joinable()) {
      {
        std::lock_guard<std::mutex> lock(guardMutex);
        attachEnded = true;
      }
      guardDone.notify_all();
      guard.join();
    }
    // Taken only after the join: the guard may need this same mutex to cut the sockets, and
    // holding it while joining would deadlock.
    std::lock_guard<std::mutex> lock(fSocketsMutex);
    fSockets = TIBSocketSet::Current().Since(fSocketsBefore);
    fOpening = false;
  };
  try {
    RunCall(
        IBWaitConnecting,
        [&] {
          ib.isc_attach_database(status, 0, fDatabaseName.c_str(), &handle, static_cast<short>(dpb.size()), dpb.data());
          // The failure stays in status for the IBCheck after the call. The dialect query uses an
          // array of its own, so its failure does not turn a good attach into an error.
          if (IBStatusFailed(status)) return;
          // The connection's dialect is the lower of the requested one and the database's own.
          ISC_STATUS_ARRAY info{};
          char item = isc_info_db_sql_dialect;
          ib.isc_database_info(info, &handle, 1, &item, sizeof answer, answer);
          answered = !IBStatusFailed(info);
        },
        true);
  } catch (...) {
    // Given up while the attach went on: an attachment made all the same is dropped.
    if (handle) {
      ISC_STATUS_ARRAY ignored{};
      ib.isc_detach_database(ignored, &handle);
    }
    opened();
    throw;
  }
  opened();
  IBCheck(status);
  fHandle = handle;
  // NONE unless an lc_ctype line names a set; with several such lines the last one counts. The max
  // turns a result below NONE into NONE.
  fCharSet = IBCharSetNone;
  for (int i = 0; i < fParams.Count(); ++i)
    if (ParamKey(ParamName(fParams.Strings(i)), "isc_dpb_") == "lc_ctype")
      fCharSet = std::max(IBCharSetNone, IBCharSetByName(fParams.ValueFromIndex(i)));
  // Dialect 1 is assumed when the server gave no usable answer. The answer is the item byte, a
  // two-byte length and the value: a length of 1 and a value of 3 mean dialect 3, and a requested
  // 1 then still gives an effective 1.
  fDBSQLDialect = 1;
  if (answered && answer[0] == isc_info_db_sql_dialect) {
    short len = static_cast<short>(ib.isc_vax_integer(answer + 1, 2));
    if (len > 0 && len <= 4) fDBSQLDialect = static_cast<int>(ib.isc_vax_integer(answer + 3, len));
  }
  fSQLDialect = std::min(fRequestedDialect, fDBSQLDialect);
  fTextCharSet = fCharSet;
  if (fCharSet == IBCharSetNone) {
    int defaultSet = IBCharSetNone;
    // Needs fHandle, as it starts a transaction on this database. That transaction's calls go
    // through RunCall too, so a CallRunner is entered again from inside a call it is running.
    RunCall(IBWaitConnecting, [&] { defaultSet = ReadDefaultCharSet(); });
    // OCTETS names plain bytes and cannot decode text, so NONE stays in that case.
    if (defaultSet != IBCharSetOctets) fTextCharSet = defaultSet;
  }
  if (AfterConnect) AfterConnect(this);
}

// The database's default character set; NONE when it cannot be read.
int TIBDatabase::ReadDefaultCharSet() {
  // Client errors end in NONE, so that a failed lookup does not spoil a connect that has
  // succeeded. The query is declared after the transaction and so destroyed before it; a
  // transaction left open by an error is ended by its destructor.
  try {
    TIBTransaction t;
    t.SetDefaultDatabase(this);
    for (const char* param : {"read", "read_committed", "rec_version", "nowait"}) t.Params().Add(param);
    t.StartTransaction();
    TIBSQL q;
    q.SetDatabase(this);
    q.SetTransaction(&t);
    q.SetSQL("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE");
    q.ExecQuery();
    int set = q.Eof() ? IBCharSetNone : IBCharSetByName(q.Fields(0).AsString());
    q.Close();
    t.Commit();
    return std::max(set, IBCharSetNone);
  } catch (const EIBError&) {
    return IBCharSetNone;
  }
}

// On a NONE connection the server sends bytes unconverted. Valid UTF-8 is passed on as it is, and
// other bytes are read in the database's default set; with a declared set, that set is used
// directly.
std::string TIBDatabase::DecodeServerText(std::string_view bytes) const {
  if (fCharSet == IBCharSetNone && Utf8IsValid(bytes)) return std::string(bytes);
  return IBDecodeText(fCharSet == IBCharSetNone ? fTextCharSet : fCharSet, bytes);
}

// A message part equal to a value the statement sent is decoded in the set it was sent in. Empty
// values are skipped, as they would match an empty part.
std::string TIBDatabase::DecodeMessageText(std::string_view bytes, std::span<const TIBSentText> sent) const {
  // Only the whole text: a name that merely begins with a sent value's bytes is a name.
  for (const TIBSentText& s : sent)
    if (!s.Bytes.empty() && bytes == s.Bytes) return IBDecodeText(s.CharSet, s.Bytes);
  return DecodeServerText(bytes);
}

// Decodes each value of a key description in its own column's character set, which matters only on
// a NONE connection. Whenever the text departs from the expected form, the pieces built so far are
// dropped and the whole text is decoded as ordinary server text.
std::string TIBDatabase::DecodeKeyValue(std::string_view bytes, std::string_view table) const {
  if (fCharSet != IBCharSetNone || table.empty()) return DecodeServerText(bytes);
  // ("NAME" = 'value', "NAME" = 2): a name, then a quoted value up to the quote before the next
  // name or the closing parenthesis, or a bare one (a number, NULL).
  if (!bytes.starts_with("(\"") || !bytes.ends_with(")")) return DecodeServerText(bytes);
  std::string out = "(";
  size_t at = 1;
  const size_t close = bytes.size() - 1;
  while (at < close) {
    // Here at stands on the quote that opens the name. The pattern is four bytes long, so nameEnd
    // + 4 is the first byte of the value.
    const size_t nameEnd = bytes.find("\" = ", at + 1);
    if (bytes[at] != '"' || nameEnd == std::string_view::npos || nameEnd >= close) return DecodeServerText(bytes);
    const std::string_view name = bytes.substr(at + 1, nameEnd - at - 1);
    out += DecodeServerText(bytes.substr(at, nameEnd + 4 - at));
    at = nameEnd + 4;
    size_t valueEnd = close, next = close;
    if (bytes[at] == '\'') {
      ++at;
      // A quote ends the value only before the closing parenthesis or before a comma, blank and
      // double quote. In 'O'Neil' the quote before N is passed over and the last one is taken.
      for (size_t q = bytes.find('\'', at); q != std::string_view::npos && q < close; q = bytes.find('\'', q + 1)) {
        if (q + 1 == close || bytes.substr(q + 1).starts_with(", \"")) {
          valueEnd = q;
          next = q + 1;
          break;
        }
      }
      if (valueEnd == close) return DecodeServerText(bytes);
    } else if (size_t comma = bytes.find(", \"", at); comma != std::string_view::npos && comma < close) {
      valueEnd = next = comma;
    }
    const std::string_view value = bytes.substr(at, valueEnd - at);
    const bool quoted = valueEnd != next;
    // Only a quoted value is worth a query to the server; numbers and NULL skip it. For a quoted
    // value next lies one past valueEnd, for a bare one they are equal.
    const int set = quoted ? ColumnCharSet(table, name) : -1;
    out += quoted ? "'" : "";
    // A failed lookup (-1), NONE and OCTETS name no set to decode with, so they take the general
    // way.
    out += set > IBCharSetOctets ? IBDecodeText(set, value) : DecodeServerText(value);
    // Copies the closing quote of a quoted value; for a bare one the range is empty.
    out += DecodeServerText(bytes.substr(valueEnd, next - valueEnd));
    at = next;
    if (bytes.substr(at).starts_with(", ")) {
      out += ", ";
      at += 2;
    }
  }
  return out + ")";
}

// Answers -1 when any step fails, and NONE when the column's field has no set recorded. Errors are
// dropped on purpose: the caller is already reporting another one.
int TIBDatabase::ColumnCharSet(std::string_view table, std::string_view column) const {
  // Straight client calls on a transaction of its own: this runs while an error is being made,
  // perhaps inside a call the runner waits for.
  const TIBClientLibrary& ib = IBClient();
  // Doubles single quotes so that a name stays inside its literal: O'X becomes _UTF8 'O''X'.
  auto quoted = [](std::string_view name) {
    std::string out = "_UTF8 '";
    for (char c : name) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  const std::string sql = "SELECT F.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                          "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = " +
                          quoted(table) + " AND R.RDB$FIELD_NAME = " + quoted(column) +
                          " AND F.RDB$FIELD_TYPE IN (14, 37)";
  // Read only and without waiting, so the lookup cannot hang on another transaction's lock.
  char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
  // The client wants a handle it may write to, while this method is const, so it gets a copy.
  isc_db_handle db = fHandle;
  // The member order is the one the client expects: handle address, block length, block address.
  struct {
    isc_db_handle* db;
    long tpbLength;
    char* tpb;
  } teb{&db, static_cast<long>(sizeof tpb), tpb};
  ISC_STATUS_ARRAY status{};
  isc_tr_handle tr = 0;
  if (!db || ib.isc_start_multiple(status, &tr, 1, &teb)) return -1;
  int set = -1;
  isc_stmt_handle stmt = 0;
  if (!ib.isc_dsql_allocate_statement(status, &db, &stmt)) {
    XSQLDA out{};
    out.version = SQLDA_VERSION1;
    out.sqln = 1;
    short value = 0, null = 0;
    if (!ib.isc_dsql_prepare(status, &tr, &stmt, 0, sql.c_str(), 3, &out) && out.sqld == 1) {
      // Asks for a SMALLINT whatever the server described. The added 1 marks the column as
      // nullable, which makes the client fill the null indicator.
      out.sqlvar[0].sqltype = SQL_SHORT + 1;
      out.sqlvar[0].sqlscale = 0;
      out.sqlvar[0].sqldata = reinterpret_cast<char*>(&value);
      out.sqlvar[0].sqlind = &null;
      if (!ib.isc_dsql_execute(status, &tr, &stmt, 1, nullptr) && ib.isc_dsql_fetch(status, &stmt, 1, &out) == 0)
        set = null ? IBCharSetNone : value;
    }
    // Reached even when the prepare or fetch failed, as is the commit below, so neither statement
    // nor transaction is left behind.
    ib.isc_dsql_free_statement(status, &stmt, DSQL_drop);
  }
  ib.isc_commit_transaction(status, &tr);
  return set;
}

// An exception from BeforeDisconnect or from the detach passes on, and AfterDisconnect then does
// not run.
void TIBDatabase::Close() {
  if (!Connected()) return;
  if (BeforeDisconnect) BeforeDisconnect(this);
  InternalClose(false);
  if (AfterDisconnect) AfterDisconnect(this);
}

// Like Close, but neither a throwing BeforeDisconnect nor a failed detach keeps the connection
// open.
void TIBDatabase::ForceClose() {
  if (!Connected()) return;
  try {
    if (BeforeDisconnect) BeforeDisconnect(this);
  } catch (...) {}
  InternalClose(true);
  if (AfterDisconnect) AfterDisconnect(this);
}

void TIBDatabase::InternalClose(bool force) {
  // Must precede the detach: transactions on this attachment are ended here while the handle still
  // works.
  NotifyClosing(fClients, force);
  ISC_STATUS_ARRAY status{};
  try {
    RunCall(IBWaitDisconnecting, [&] { IBClient().isc_detach_database(status, &fHandle); });
  } catch (...) {
    if (!force) throw;
  }
  // A failed detach without force keeps the handle, so the database still counts as connected and
  // the error is raised below. Clients have been told by then all the same.
  if (force || !IBStatusFailed(status)) {
    fHandle = 0;
    fSQLDialect = fRequestedDialect;
    fDBSQLDialect = 0;
    std::lock_guard<std::mutex> lock(fSocketsMutex);
    fSockets = TIBSocketSet();
    return;
  }
  IBCheck(status, this);
}

// Adding a client twice keeps one entry, so it is told once and one RemoveClient is enough.
void TIBDatabase::AddClient(TIBDatabaseClient* client) {
  if (std::find(fClients.begin(), fClients.end(), client) == fClients.end()) fClients.push_back(client);
}

void TIBDatabase::RemoveClient(TIBDatabaseClient* client) { RemoveFrom(fClients, client); }

// ---- TIBTransaction ----

TIBTransaction::TIBTransaction(TComponent* AOwner) : TComponent(AOwner) {}

TIBTransaction::~TIBTransaction() {
  // The timer's callback holds this object's address, so it is stopped before anything else is
  // taken down.
  StopTimer();
  if (InTransaction()) {
    try {
      EndTransaction(DefaultAction, true);
    } catch (...) {}
  }
  if (fDatabase) fDatabase->RemoveClient(this);
}

// Registers twice for different events: as a client to hear that the connection closes, and for
// free notification to hear that the component is destroyed. Both are undone for the old database
// first.
void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
  if (database == fDatabase) return;
  if (InTransaction()) throw EIBClientError("Cannot change the database of an active transaction");
  if (fDatabase) {
    fDatabase->RemoveClient(this);
    fDatabase->RemoveFreeNotification(this);
  }
  fDatabase = database;
  if (fDatabase) {
    fDatabase->AddClient(this);
    fDatabase->FreeNotification(this);
  }
}

// Clearing the pointer keeps the destructor from calling RemoveClient on a database that no longer
// exists.
void TIBTransaction::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The attachment ended this transaction while it closed; it may be gone already.
  if (Operation == opRemove && AComponent == fDatabase) fDatabase = nullptr;
}

void TIBTransaction::CheckInTransaction() const {
  if (!InTransaction()) throw EIBClientError("Transaction is not active");
}

// Unlike the connection's block, each item is a single tag without length or value. With no lines
// the block is just the version byte, which leaves the options to the server's defaults.
std::string TIBTransaction::BuildTPB() const {
  static const std::map<std::string, char> items = {{"consistency", isc_tpb_consistency},
                                                    {"concurrency", isc_tpb_concurrency},
                                                    {"read_committed", isc_tpb_read_committed},
                                                    {"rec_version", isc_tpb_rec_version},
                                                    {"no_rec_version", isc_tpb_no_rec_version},
                                                    {"wait", isc_tpb_wait},
                                                    {"nowait", isc_tpb_nowait},
                                                    {"read", isc_tpb_read},
                                                    {"write", isc_tpb_write}};
  std::string tpb(1, static_cast<char>(isc_tpb_version3));
  for (int i = 0; i < fParams.Count(); ++i) {
    std::string key = ParamKey(fParams.Strings(i), "isc_tpb_");
    if (key.empty()) continue;
    auto it = items.find(key);
    if (it == items.end()) throw EIBClientError("TPB Constant (isc_tpb_" + key + ") is unknown");
    tpb += it->second;
  }
  return tpb;
}

void TIBTransaction::StartTransaction() {
  if (InTransaction()) throw EIBClientError("Transaction is active");
  if (!fDatabase) throw EIBClientError("Database not assigned");
  fDatabase->CheckActive();
  std::string tpb = BuildTPB();
  // One attachment per transaction: the client's transaction-existence block for it.
  struct {
    isc_db_handle* db;
    long tpbLength;
    char* tpb;
  } teb{fDatabase->HandleAddress(), static_cast<long>(tpb.size()), tpb.data()};
  ISC_STATUS_ARRAY status{};
  // A local handle, copied to fHandle only after the check, so a failed start leaves no
  // transaction marked active.
  isc_tr_handle handle = 0;
  fDatabase->RunCall(IBWaitStarting, [&] { IBClient().isc_start_multiple(status, &handle, 1, &teb); });
  IBCheck(status, fDatabase);
  fHandle = handle;
  fActivity = false;
  StartTimer();
}

void TIBTransaction::Commit() { EndTransaction(taCommit, false); }
void TIBTransaction::CommitRetaining() { EndTransaction(taCommitRetaining, false); }
void TIBTransaction::Rollback() { EndTransaction(taRollback, false); }
void TIBTransaction::RollbackRetaining() { EndTransaction(taRollbackRetaining, false); }

// Common end of the explicit commits and rollbacks, the destructor, the closing database and the
// idle timer. With force, a failing server call does not raise an error and the transaction counts
// as over; without it the error is raised and the handle stays as the client left it.
void TIBTransaction::EndTransaction(TTransactionAction action, bool force) {
  CheckInTransaction();
  const TIBClientLibrary& ib = IBClient();
  ISC_STATUS_ARRAY status{};
  bool retaining = action == taCommitRetaining || action == taRollbackRetaining;
  if (!retaining) {
    // Clients are told before the server call, while their cursors are still valid. Retaining
    // actions skip this, as the transaction context goes on. The copy allows a client to
    // unregister itself meanwhile.
    std::vector<TIBDatabaseClient*> clients = fClients;
    for (TIBDatabaseClient* c : clients) c->TransactionEnding();
  }
  auto call = [&] {
    switch (action) {
      case taCommit: ib.isc_commit_transaction(status, &fHandle); break;
      case taRollback: ib.isc_rollback_transaction(status, &fHandle); break;
      case taCommitRetaining: ib.isc_commit_retaining(status, &fHandle); break;
      case taRollbackRetaining: ib.isc_rollback_retaining(status, &fHandle); break;
    }
    if (force && IBStatusFailed(status) && !retaining) {
      // A commit that failed while closing: roll back, and forget the handle whatever happens.
      ISC_STATUS_ARRAY again{};
      ib.isc_rollback_transaction(again, &fHandle);
      fHandle = 0;
    }
  };
  const bool rollback = action == taRollback || action == taRollbackRetaining;
  try {
    if (fDatabase)
      fDatabase->RunCall(rollback ? IBWaitRollingBack : IBWaitCommitting, call);
    else
      call();
  } catch (...) {
    // The runner itself gave up. With force the handle is forgotten, though the server may not
    // have confirmed the end.
    if (!force) throw;
    fHandle = 0;
  }
  if (!force) IBCheck(status, fDatabase);
  fActivity = false;
  // After a retaining action the handle is still set, so the idle timer keeps running.
  if (!InTransaction()) StopTimer();
}

void TIBTransaction::DatabaseClosing(bool force) {
  if (!InTransaction()) return;
  if (force) {
    try {
      EndTransaction(taRollback, true);
    } catch (...) {}
    fHandle = 0;
    StopTimer();
  } else {
    // The retaining actions map to their final forms, because the attachment cannot be closed with
    // a transaction still open. An error here passes up and stops an unforced close before the
    // detach.
    EndTransaction(DefaultAction == taRollback || DefaultAction == taRollbackRetaining ? taRollback : taCommit, false);
  }
}

void TIBTransaction::AddClient(TIBDatabaseClient* client) {
  if (std::find(fClients.begin(), fClients.end(), client) == fClients.end()) fClients.push_back(client);
}

void TIBTransaction::RemoveClient(TIBDatabaseClient* client) { RemoveFrom(fClients, client); }

// Takes effect at once for a running transaction, starting a fresh interval; 0 switches the timer
// off.
void TIBTransaction::SetIdleTimer(unsigned ms) {
  fIdleTimer = ms;
  StopTimer();
  if (InTransaction()) StartTimer();
}

// Once per fetched row: the idle tick only needs to see the marks at some point, so they need no
// order (a fully ordered store is a locked instruction).
void TIBTransaction::CallStarted() {
  fActivity.store(true, std::memory_order_relaxed);
  fCallsRunning.fetch_add(1, std::memory_order_relaxed);
}

// Marks activity at the end as well, so that a long call is followed by a full idle interval.
void TIBTransaction::CallEnded() {
  fActivity.store(true, std::memory_order_relaxed);
  fCallsRunning.fetch_sub(1, std::memory_order_relaxed);
}

// Leaving the busy state counts as activity too, so the next tick does not end the transaction at
// once.
void TIBTransaction::SetBusy(bool busy) {
  fBusy = busy;
  fActivity = true;
}

void TIBTransaction::IdleTimerTick() {
  // A tick that comes while the end of an earlier one waits for the server finds it under way.
  if (!InTransaction() || fInIdleEnd) return;
  // The exchange clears the mark, so an end needs a full interval without a new one. At 1000 ms,
  // with a call at 200, the tick at 1000 only clears the mark and the tick at 2000 ends the
  // transaction. Running calls or the busy state put it off further.
  if (fActivity.exchange(false) || fCallsRunning > 0 || fBusy) return;
  fInIdleEnd = true;
  try {
    // A handler replaces the default end entirely; whether the transaction ends is then up to it.
    if (OnIdleEnd)
      OnIdleEnd(this);
    else
      EndTransaction(DefaultAction, false);
  } catch (...) {
    // Without this reset every later tick would return at the top.
    fInIdleEnd = false;
    throw;
  }
  fInIdleEnd = false;
  if (OnIdleTimer) OnIdleTimer(this);
}

// Does nothing for a zero interval or when a timer already runs, so there is at most one per
// transaction.
void TIBTransaction::StartTimer() {
  if (fIdleTimer == 0 || fStopTimer) return;
  std::function<void()> tick = [this] { IdleTimerTick(); };
  fStopTimer = TimerStarter() ? TimerStarter()(fIdleTimer, std::move(tick)) : StartSystemTimer(fIdleTimer, std::move(tick));
}

void TIBTransaction::StopTimer() {
  if (!fStopTimer) return;
  // Moved out and cleared before the call, so that a StopTimer entered while stop runs finds
  // nothing left to do.
  auto stop = std::move(fStopTimer);
  fStopTimer = nullptr;
  stop();
}
