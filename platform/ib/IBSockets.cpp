/*
 * Finds the process's TCP connections by walking its descriptors in /proc/self/fd and can shut
 * them down from outside the library that owns them. Current takes a snapshot, Since subtracts an
 * earlier one, and Sever acts on what is left, without closing any descriptor: that stays with its
 * owner.
 */
#include "platform/ib/IBSockets.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {
// The socket's inode when `fd` is a TCP socket of the process's own connections (connected, or
// still in the handshake, where it has no peer yet), else 0; listening sockets are not.
ino_t TcpSocketInode(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
  int type = 0, listening = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return 0;
  size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening) return 0;
  sockaddr_storage own{};
  socklen_t length = sizeof own;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0) return 0;
  if (own.ss_family != AF_INET && own.ss_family != AF_INET6) return 0;
  return st.st_ino;
}
}  // namespace

TIBSocketSet TIBSocketSet::Current() {
  TIBSocketSet set;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return set;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int fd = std::atoi(entry->d_name);
    // The directory listing has a descriptor of its own, which closedir ends.
    if (fd == own) continue;
    if (const ino_t inode = TcpSocketInode(fd)) set.fSockets.push_back({fd, inode});
  }
  closedir(dir);
  return set;
}

TIBSocketSet TIBSocketSet::Since(const TIBSocketSet& before) const {
  TIBSocketSet set;
  for (const TSocket& s : fSockets) {
    bool known = false;
    // Both must match: descriptor 7, closed and opened again as another socket, holds a new inode
    // and counts as new.
    for (const TSocket& b : before.fSockets) known = known || (b.Fd == s.Fd && b.Inode == s.Inode);
    if (!known) set.fSockets.push_back(s);
  }
  return set;
}

bool TIBSocketSet::Sever(bool connectingOnly) const {
  bool cut = false;
  for (const TSocket& s : fSockets) {
    if (TcpSocketInode(s.Fd) != s.Inode) continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (connectingOnly && getpeername(s.Fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) continue;
    // The shutdown stands first so that it still runs once cut is true.
    cut = shutdown(s.Fd, SHUT_RDWR) == 0 || cut;
  }
  return cut;
}
