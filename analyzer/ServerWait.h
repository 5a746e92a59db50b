#pragma once
// Where the tool's client calls that may wait for the server run: on one deep-stack thread,
// while the user-interface thread waits and keeps its window going. The wait says what it waits
// for and since when, and can be given up: the attachment's network connection is then cut, so
// that the call returns at once and the attachment counts as lost, as a broken one does.

#include "analyzer/StatementThread.h"
#include "platform/core/SysUtils.h"
#include "platform/ib/IBSockets.h"

#include <cstdint>
#include <functional>
#include <vector>

class TIBDatabase;

// The attachment cannot go on: the window drops it, as a broken connection, and shows the
// message unless the error is quiet (the user gave the connection up and nothing was lost).
class EConnectionLost : public Exception {
public:
  explicit EConnectionLost(std::string message, bool quiet = false) : Exception(std::move(message)), fQuiet(quiet) {}
  const char* ClassName() const override { return "EConnectionLost"; }
  bool Quiet() const { return fQuiet; }

private:
  bool fQuiet;
};

// Errors after which the attachment cannot go on: EConnectionLost, a broken network connection
// (read, write, network error, connection shutdown, lost, server shutdown), the database shut
// down, and an internal consistency check of the server (a bugcheck).
bool AttachmentLost(const Exception& e);

// What a wait given up raises.
inline constexpr const char* ConnectionAbandonedText =
    "The connection to the server was dropped: the server did not answer.";

// Marks a commit of the engine under way while it lives; counted for the whole process and read
// from any thread: a program that ends on a deadline waits for the commits first, as their work
// would be lost.
class TCommitUnderWay {
public:
  TCommitUnderWay();
  ~TCommitUnderWay();
  TCommitUnderWay(const TCommitUnderWay&) = delete;
  TCommitUnderWay& operator=(const TCommitUnderWay&) = delete;
  static int Count();
};

class TServerWait {
public:
  // User-interface thread: about every TStatementCaller::WaitSliceMs while a call waits.
  std::function<void()> OnWaiting;
  // After a wait during which OnWaiting ran.
  std::function<void()> OnWaitEnd;

  // Runs `call` on the statement thread while the user-interface thread waits, running
  // OnWaiting; on any other thread (the statement thread and the query worker among them) it
  // runs at once. `opensConnection`: the call may open network connections of its own, which
  // are cut too when the wait is given up. After Abandon during the wait, raises an
  // EConnectionLost once the call has returned, whatever the call did.
  void Run(const char* what, const std::function<void()>& call, bool opensConnection = false);

  bool Waiting() const { return !fWaits.empty(); }
  // What the wait under way waits for (the first of nested ones), or nullptr.
  const char* What() const { return fWaits.empty() ? nullptr : fWaits.front()->What; }
  // Milliseconds since the wait under way began (GetTickCount64); 0 without one.
  unsigned WaitedMs() const;
  // Gives up: cuts `database`'s network connection and those the waits under way opened. The
  // waiting call returns with a network error, and Run raises the lost connection.
  void Abandon(TIBDatabase* database);
  // Counts the Abandon calls: a run that began at another count was given up.
  unsigned AbandonCount() const { return fAbandons; }

private:
  struct TWait {
    const char* What;
    std::uint64_t Started;
    bool OpensConnection;
    TIBSocketSet SocketsBefore;
  };
  std::vector<TWait*> fWaits;
  unsigned fAbandons = 0;
  TStatementCaller fCaller;
};
