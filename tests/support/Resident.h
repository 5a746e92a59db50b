#pragma once
// The memory the process holds in RAM now, in kB: what a user sees grow in a long session.

#include <unistd.h>

#include <fstream>

inline long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}
