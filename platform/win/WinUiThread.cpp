#include "platform/win/WinUiThread.h"

TWindowUiDispatcher::TWindowUiDispatcher() : fWnd(AllocateHWnd([this](TMessage& m) { WndProc(m); })) {}

TWindowUiDispatcher::~TWindowUiDispatcher() {
  if (IsWindow(fWnd)) DeallocateHWnd(fWnd);
}

void TWindowUiDispatcher::EnsureWindow() {
  if (IsWindow(fWnd)) return;
  HWND wnd = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  std::lock_guard<std::mutex> lock(fMutex);
  fWnd = wnd;
  // The messages of the calls still queued went with the old window; the calls stay (a
  // worker's end among them must still run), so each gets its message again.
  for (size_t i = 0; i < fCalls.size(); ++i) PostMessage(fWnd, WM_RUNQUEUEDCALL);
}

void TWindowUiDispatcher::Post(std::function<void()> call) {
  if (IsMainThread()) EnsureWindow();
  std::lock_guard<std::mutex> lock(fMutex);
  fCalls.push_back(std::move(call));
  // Under the lock, so that a window being replaced gets the message of every call once: a
  // call queued before the new window is made is posted again by EnsureWindow.
  PostMessage(fWnd, WM_RUNQUEUEDCALL);
}

bool TWindowUiDispatcher::RunNext() {
  std::function<void()> call;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fCalls.empty()) return false;
    call = std::move(fCalls.front());
    fCalls.pop_front();
  }
  call();
  return true;
}

int TWindowUiDispatcher::ProcessPending() {
  int ran = 0;
  for (;;) {
    try {
      if (!RunNext()) break;
    } catch (...) {
      HandleException(std::current_exception());
    }
    ++ran;
  }
  return ran;  // the messages posted for these calls find the queue empty later
}

void TWindowUiDispatcher::WndProc(TMessage& message) {
  if (message.Msg != WM_RUNQUEUEDCALL) {
    message.Result = DefWindowProc(fWnd, message.Msg, message.WParam, message.LParam);
    return;
  }
  // An exception passes on to the window layer, which hands it to the application's handler.
  RunNext();
}

namespace {
// Idle timers and other repeating timers of code without windows tick in the message loop: a
// thread timer of the window layer, started and stopped on the user-interface thread.
std::function<void()> StartLoopTimer(unsigned intervalMs, std::function<void()> tick) {
  if (!IsMainThread()) return {};
  auto proc = [tick = std::move(tick)](HWND, UINT, UINT_PTR, DWORD) { tick(); };
  const UINT_PTR id = SetTimer(HWND(), 0, intervalMs, proc);
  if (!id) return {};
  return [id] { KillTimer(HWND(), id); };
}

const bool gTimerStarterRegistered = (SetSystemTimerStarter(StartLoopTimer), true);
}  // namespace

TWindowUiDispatcher& WindowUiDispatcher() {
  static TWindowUiDispatcher dispatcher;
  if (IsMainThread()) dispatcher.EnsureWindow();
  return dispatcher;
}
