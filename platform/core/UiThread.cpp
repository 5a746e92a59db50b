/*
 * Queues calls from any thread for the thread that drains them, and keeps the program-wide
 * dispatcher, timer starter and main-thread id. Posting and draining share one mutex-guarded
 * deque. Register a dispatcher before asking for the default one, which otherwise throws.
 */
#include "platform/core/UiThread.h"

#include <chrono>
#include <thread>

#include "platform/core/SysUtils.h"

void TQueuedUiDispatcher::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fCalls.push_back(std::move(call));
  }
  fCond.notify_all();
}

int TQueuedUiDispatcher::ProcessPending() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    // Taking the whole batch lets a running call post again without deadlock; what it posts waits
    // for the next ProcessPending.
    calls.swap(fCalls);
  }
  int ran = 0;
  while (!calls.empty()) {
    std::function<void()> call = std::move(calls.front());
    calls.pop_front();
    try {
      call();
    } catch (...) {
      // What was not run yet stays queued, ahead of anything posted meanwhile.
      std::lock_guard<std::mutex> lock(fMutex);
      // Going backwards keeps the order: if A throws with B and C left and D just posted, the
      // queue becomes B, C, D. A is not retried.
      for (auto it = calls.rbegin(); it != calls.rend(); ++it) fCalls.push_front(std::move(*it));
      throw;
    }
    ++ran;
  }
  return ran;
}

int TQueuedUiDispatcher::WaitAndProcess(unsigned timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(fMutex);
    // The predicate returns at once when calls are already queued and ignores spurious wake-ups.
    fCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !fCalls.empty(); });
  }
  return ProcessPending();
}

namespace {
TUiThreadDispatcher* gInstalled = nullptr;
TUiThreadDispatcher& (*gSystem)() = nullptr;
std::thread::id gMainThread = std::this_thread::get_id();

// Built on first use, so static initialisers elsewhere can already register a starter.
TTimerStarter& SystemTimerStarter() {
  static TTimerStarter starter;
  return starter;
}
}  // namespace

TUiThreadDispatcher& DefaultUiThreadDispatcher() {
  if (gInstalled) return *gInstalled;
  if (gSystem) return gSystem();
  throw Exception("No user-interface thread dispatcher is installed");
}

void SetDefaultUiThreadDispatcher(TUiThreadDispatcher* dispatcher) { gInstalled = dispatcher; }
void SetSystemUiThreadDispatcher(TUiThreadDispatcher& (*provider)()) { gSystem = provider; }

std::function<void()> StartSystemTimer(unsigned intervalMs, std::function<void()> tick) {
  const TTimerStarter& starter = SystemTimerStarter();
  if (!starter) return {};
  return starter(intervalMs, std::move(tick));
}

void SetSystemTimerStarter(TTimerStarter starter) { SystemTimerStarter() = std::move(starter); }

bool IsMainThread() { return std::this_thread::get_id() == gMainThread; }
void SetMainThread() { gMainThread = std::this_thread::get_id(); }
