/*
 * Listens on loopback without ever accepting, and fills the queue with connects until one hangs.
 * Only then is fPort set, so Available() stays false after any failure. The sockets remain open
 * until the destructor, because they are what keeps the queue full.
 */
#include "support/SilentHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

TSilentHost::TSilentHost() {
  fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose a free one, which getsockname reads back.
  sockaddr_in a = Loopback(0);
  socklen_t length = sizeof a;
  if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fListener, 0) != 0 || ::getsockname(fListener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    fError = std::string("listener: ") + std::strerror(errno);
    return;
  }
  const int port = ntohs(a.sin_port);
  // Connects until one stays in the handshake: the queue is full from then on.
  for (int i = 0; i < 8; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) break;
    fQueued.push_back(s);
    const sockaddr_in to = Loopback(port);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) continue;
    if (errno != EINPROGRESS) break;
    pollfd p{s, POLLOUT, 0};
    // Zero means 300 ms passed with the handshake still pending. Any other result lets the loop
    // try again, up to eight connects.
    if (::poll(&p, 1, 300) == 0) {
      fPort = port;
      return;
    }
  }
  fError = "no connect to a full accept queue hung";
}

TSilentHost::~TSilentHost() {
  for (int s : fQueued) ::close(s);
  if (fListener >= 0) ::close(fListener);
}

std::string TSilentHost::DatabaseName() const { return "127.0.0.1/" + std::to_string(fPort) + ":/silent.fdb"; }
