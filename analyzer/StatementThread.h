#pragma once
// Threads with a stack deep enough for the client library's statement calls. The embedded
// engine prepares and plans a statement recursively over its terms, on its caller's stack: a
// generated statement of a megabyte needs far more than a thread's usual 8 MB.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include <pthread.h>

// The stack of every thread that prepares, plans, runs or fetches a statement.
inline constexpr std::size_t StatementStackBytes = std::size_t{512} << 20;

// One thread running `body` on a stack of StatementStackBytes (a smaller one only when the
// system refuses that much address space). Joined by Join or the destructor.
class TStackThread {
public:
  TStackThread() = default;
  ~TStackThread();
  TStackThread(const TStackThread&) = delete;
  TStackThread& operator=(const TStackThread&) = delete;

  // Raises an Exception when no thread could be made; `body` must not raise.
  void Start(std::function<void()> body);
  void Join();
  bool Joinable() const { return fStarted; }

private:
  static void* Run(void* self);
  pthread_t fThread{};
  bool fStarted = false;
  std::function<void()> fBody;
};

// Runs calls on one deep-stack thread of its own, one at a time, while the calling thread
// waits: `waiting` (when set) runs on the caller about every WaitSliceMs while a call lasts,
// so that a window keeps handling its messages. A call's exception passes on to its caller.
// Calls made from inside `waiting` queue behind the running one.
class TStatementCaller {
public:
  static constexpr unsigned WaitSliceMs = 10;
  TStatementCaller() = default;
  ~TStatementCaller();
  TStatementCaller(const TStatementCaller&) = delete;
  TStatementCaller& operator=(const TStatementCaller&) = delete;

  void Run(const std::function<void()>& call, const std::function<void()>& waiting = {});

private:
  struct TCall {
    const std::function<void()>* Work = nullptr;
    bool Done = false;
    std::exception_ptr Error;
  };
  void Loop();

  std::mutex fMutex;
  std::condition_variable fWork;
  std::condition_variable fDone;
  std::deque<TCall*> fCalls;
  bool fStop = false;
  TStackThread fThread;
};
