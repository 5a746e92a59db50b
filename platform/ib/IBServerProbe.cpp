#include "platform/ib/IBServerProbe.h"

#include "platform/core/Clock.h"
#include "platform/ib/IBErrors.h"

#include <chrono>

namespace {
// The GDS codes of a connection that got no answer: refused, cut, broken.
constexpr long kNoAnswerCodes[] = {isc_network_error,   isc_net_connect_err,    isc_net_connect_listen_err,
                                   isc_net_read_err,    isc_net_write_err,      isc_conn_lost,
                                   isc_lost_db_connection, isc_net_server_shutdown};

bool ServerAnswered(const EIBInterBaseError& e) {
  for (long code : kNoAnswerCodes)
    if (e.IBErrorCode() == code) return false;
  return true;
}
}  // namespace

TIBServerProbe::TIBServerProbe(TIBServerProperties& services, unsigned timeoutMs)
    : fTimeoutMs(timeoutMs), fStartedAt(GetTickCount64()), fSocketsBefore(TIBSocketSet::Current()) {
  fServices.Protocol = services.Protocol;
  fServices.ServerName = services.ServerName;
  fServices.LoginPrompt = false;
  // The client's own time-out as a second line: the probe is cut at its own.
  fServices.ConnectTimeout = (timeoutMs + 999) / 1000 + 1;
  for (int i = 0; i < services.Params().Count(); ++i) fServices.Params().Add(services.Params().Strings(i));
  fThread = std::thread([this] { Probe(); });
}

TIBServerProbe::~TIBServerProbe() {
  {
    // Cut again until the call returns: a connection opened after a cut is cut too.
    std::unique_lock<std::mutex> lock(fMutex);
    while (!fEnded) {
      Cut();
      fEndedChanged.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
  fThread.join();
}

void TIBServerProbe::Probe() {
  bool attached = false, answered = false;
  try {
    fServices.Attach();
    attached = true;
    fServices.Detach();
    answered = true;
  } catch (const EIBInterBaseError& e) {
    answered = attached || ServerAnswered(e);
  } catch (...) {
    answered = attached;
  }
  std::lock_guard<std::mutex> lock(fMutex);
  // A probe given up counts as silent, whatever its call said once it was cut.
  if (fAnswer == paWaiting) fAnswer = answered && !fCut ? paAnswered : paSilent;
  fEnded = true;
  fEndedChanged.notify_all();
}

TIBServerProbe::TAnswer TIBServerProbe::Answer() {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fAnswer == paWaiting && GetTickCount64() - fStartedAt >= fTimeoutMs) Cut();
  return fAnswer;
}

void TIBServerProbe::Cut() {
  fCut = true;
  if (fAnswer == paWaiting) fAnswer = paSilent;
  // The connections opened since the probe began are its own: the waiting call's was open before.
  TIBSocketSet::Current().Since(fSocketsBefore).Sever();
}
