#pragma once
// Whether a server still answers while a call of an attachment waits for it. A server busy with
// a long call (a commit that builds indexes) answers a second connection made meanwhile; one that
// stopped (its process stopped, its host gone silent) does not. The probe attaches to the
// server's services manager on a thread of its own and detaches at once: the services manager
// touches no database, so no lock of the waiting call's holds it. Any answer counts, a refused
// login too; a network error does not, nor silence until the time-out, when the probe's
// connection is cut.

#include "platform/ib/IBServices.h"
#include "platform/ib/IBSockets.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TIBServerProbe {
public:
  enum TAnswer { paWaiting, paAnswered, paSilent };
  // Starts the probe of `services` (its protocol, server name, user and password are copied).
  TIBServerProbe(TIBServerProperties& services, unsigned timeoutMs);
  // A probe still under way is given up (its connections cut until its call returns) and its
  // thread waited for.
  ~TIBServerProbe();
  TIBServerProbe(const TIBServerProbe&) = delete;
  TIBServerProbe& operator=(const TIBServerProbe&) = delete;

  // The answer so far: a probe still unanswered after its time-out is given up, silent.
  TAnswer Answer();
  // When the probe began (GetTickCount64).
  std::uint64_t StartedAt() const { return fStartedAt; }

private:
  void Probe();
  // Under fMutex: the probe counts as silent, and the connections it opened are cut.
  void Cut();

  TIBServerProperties fServices;
  const unsigned fTimeoutMs;
  const std::uint64_t fStartedAt;
  const TIBSocketSet fSocketsBefore;
  std::mutex fMutex;
  std::condition_variable fEndedChanged;
  TAnswer fAnswer = paWaiting;
  bool fCut = false;
  bool fEnded = false;
  std::thread fThread;
};
