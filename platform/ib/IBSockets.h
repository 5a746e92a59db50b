#pragma once
// The network connections the client library opens, seen from the process's open descriptors.
// A client call that waits for a server which no longer answers (a stopped process, a host gone
// silent) returns at once, with a network error, when its connection is cut here; the client
// then treats the attachment as broken.

#include <sys/types.h>

#include <vector>

class TIBSocketSet {
public:
  // The TCP sockets of connections the process has open now, those still connecting included.
  static TIBSocketSet Current();
  // The sockets of this set that `before` did not hold.
  TIBSocketSet Since(const TIBSocketSet& before) const;
  bool Empty() const { return fSockets.empty(); }
  int Count() const { return static_cast<int>(fSockets.size()); }
  // Shuts each socket down both ways, when its descriptor still holds the socket that was
  // seen (a descriptor closed since may hold another one now). A socket still connecting gives
  // its connect up. `connectingOnly`: only those still in the handshake. True when one was cut.
  bool Sever(bool connectingOnly = false) const;

private:
  struct TSocket {
    int Fd;
    ino_t Inode;
  };
  std::vector<TSocket> fSockets;
};
