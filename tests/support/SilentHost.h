#pragma once
// A loopback address that never answers a TCP connect: a listener with backlog 0 whose one
// queued connection is never accepted, so every further SYN is dropped and a connect to it
// stays in the handshake until the caller gives up.

#include <string>
#include <vector>

class TSilentHost {
public:
  TSilentHost();
  ~TSilentHost();
  TSilentHost(const TSilentHost&) = delete;
  TSilentHost& operator=(const TSilentHost&) = delete;

  // False (Error() says why) when no connect to the listener was seen to hang.
  bool Available() const { return fPort > 0; }
  const std::string& Error() const { return fError; }
  int Port() const { return fPort; }
  // A database name on it, as "127.0.0.1/port:/silent.fdb".
  std::string DatabaseName() const;

private:
  int fListener = -1;
  int fPort = 0;
  std::vector<int> fQueued;
  std::string fError;
};
