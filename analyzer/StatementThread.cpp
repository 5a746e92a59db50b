/*
 * Runs queued calls one at a time on a single thread with a stack of chosen size, while each
 * caller blocks in Run. The caller queues a pointer to a record on its own stack, Loop works it
 * off, and an error travels back in the record. fMutex guards the queue, the stop flag and each
 * record's Done.
 */
#include "analyzer/StatementThread.h"

#include <chrono>
#include <cstring>

#include "platform/core/SysUtils.h"

TStackThread::~TStackThread() { Join(); }

void* TStackThread::Run(void* self) {
  static_cast<TStackThread*>(self)->fBody();
  return nullptr;
}

void TStackThread::Start(std::function<void()> body) {
  Join();
  fBody = std::move(body);
  // Address space only: pages are taken as the stack grows.
  for (std::size_t size : {StatementStackBytes, StatementStackBytes / 8, std::size_t{0}}) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Size 0 keeps the system's default stack; only when that fails too is the error raised.
    if (size) pthread_attr_setstacksize(&attr, size);
    const int rc = pthread_create(&fThread, &attr, &TStackThread::Run, this);
    pthread_attr_destroy(&attr);
    if (rc == 0) {
      fStarted = true;
      return;
    }
    if (size == 0) throw Exception(String("Cannot start a thread: ") + std::strerror(rc));
  }
}

void TStackThread::Join() {
  if (!fStarted) return;
  pthread_join(fThread, nullptr);
  fStarted = false;
}

TStatementCaller::~TStatementCaller() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fStop = true;
  }
  fWork.notify_all();
  fThread.Join();
}

void TStatementCaller::Loop() {
  std::unique_lock<std::mutex> lock(fMutex);
  for (;;) {
    fWork.wait(lock, [this] { return fStop || !fCalls.empty(); });
    // On a stop, reached only once the queue is empty, so calls already queued still run.
    if (fCalls.empty()) return;
    TCall* call = fCalls.front();
    fCalls.pop_front();
    lock.unlock();
    try {
      (*call->Work)();
    } catch (...) {
      call->Error = std::current_exception();
    }
    lock.lock();
    // The last touch of the record: its caller may leave Run, and end it, as soon as the lock is
    // free.
    call->Done = true;
    fDone.notify_all();
  }
}

void TStatementCaller::Run(const std::function<void()>& work, const std::function<void()>& waiting) {
  TCall call;
  call.Work = &work;
  std::unique_lock<std::mutex> lock(fMutex);
  if (!fThread.Joinable()) fThread.Start([this] { Loop(); });
  fCalls.push_back(&call);
  fWork.notify_one();
  // The thread holds `call` until it is done: nothing, not even an error of `waiting`, leaves
  // before that.
  std::exception_ptr waitError;
  while (!call.Done) {
    if (!waiting || waitError) {
      fDone.wait(lock, [&] { return call.Done; });
      break;
    }
    if (fDone.wait_for(lock, std::chrono::milliseconds(WaitSliceMs), [&] { return call.Done; })) break;
    // Released because `waiting` may call Run again, which takes this same mutex.
    lock.unlock();
    try {
      waiting();
    } catch (...) {
      waitError = std::current_exception();
    }
    lock.lock();
  }
  lock.unlock();
  // The work's own error outranks one of `waiting`.
  if (call.Error) std::rethrow_exception(call.Error);
  if (waitError) std::rethrow_exception(waitError);
}
