/*
 * Runs client calls on a TStatementCaller's thread while the main thread keeps its window going,
 * and lets a call be given up. Each Run on the main thread keeps a record in fWaits while it
 * lasts; Abandon raises fAbandons and cuts the sockets, and Run compares the count once the call
 * is back. Neither member has a lock, so Abandon belongs on the main thread too, from OnWaiting
 * for instance.
 */
#include "analyzer/ServerWait.h"

#include "platform/core/Clock.h"
#include "platform/core/UiThread.h"
#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBErrors.h"

#include <ibase.h>

#include <atomic>

namespace {
// The GDS codes of an attachment that cannot go on.
constexpr long kLostAttachmentCodes[] = {isc_net_read_err,    isc_net_write_err,   isc_network_error,
                                         isc_att_shutdown,    isc_lost_db_connection, isc_conn_lost,
                                         isc_net_server_shutdown, isc_shutdown,    isc_bug_check};
}  // namespace

namespace {
std::atomic<int> gCommitsUnderWay{0};
}  // namespace

TCommitUnderWay::TCommitUnderWay() { ++gCommitsUnderWay; }
TCommitUnderWay::~TCommitUnderWay() { --gCommitsUnderWay; }
int TCommitUnderWay::Count() { return gCommitsUnderWay; }

bool AttachmentLost(const Exception& e) {
  if (dynamic_cast<const EConnectionLost*>(&e)) return true;
  const auto* ib = dynamic_cast<const EIBInterBaseError*>(&e);
  if (!ib) return false;
  // Matched by its text, whatever code the error carries.
  if (ib->Message().find("Error writing data to the connection") != String::npos) return true;
  for (long code : kLostAttachmentCodes)
    if (ib->IBErrorCode() == code) return true;
  return false;
}

unsigned TServerWait::WaitedMs() const {
  if (fWaits.empty()) return 0;
  return static_cast<unsigned>(GetTickCount64() - fWaits.front()->Started);
}

void TServerWait::Run(const char* what, const std::function<void()>& call, bool opensConnection) {
  // Queued from the statement thread itself, the call would wait for the very thread it occupies
  // and never return.
  if (!IsMainThread()) {
    call();
    return;
  }
  TWait wait{what, GetTickCount64(), opensConnection, {}};
  if (opensConnection) wait.SocketsBefore = TIBSocketSet::Current();
  const unsigned abandons = fAbandons;
  bool pumped = false;
  fWaits.push_back(&wait);
  std::exception_ptr error;
  try {
    fCaller.Run(call, [this, &pumped] {
      pumped = true;
      if (OnWaiting) OnWaiting();
    });
  } catch (...) {
    error = std::current_exception();
  }
  // Errors are held back until here so that the record, a local, leaves fWaits before Run ends.
  fWaits.pop_back();
  if (pumped && OnWaitEnd) {
    try {
      OnWaitEnd();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  // Comes before the call's own error: a call given up may have failed or even succeeded, and both
  // end as a lost connection.
  if (fAbandons != abandons) throw EConnectionLost(ConnectionAbandonedText, true);
  if (error) std::rethrow_exception(error);
}

void TServerWait::Abandon(TIBDatabase* database) {
  ++fAbandons;
  if (database) database->Sever();
  for (const TWait* w : fWaits)
    if (w->OpensConnection) TIBSocketSet::Current().Since(w->SocketsBefore).Sever();
}
