// The message queue: sent and posted messages, input turned into window messages, the
// GetMessage order, hooks and timers.

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/Utf8.h"
#include "platform/win/WinCoreInternal.h"

namespace win {
namespace {

// One host event, kept untranslated. Its target window and message are worked out when it is
// peeked or retrieved, so focus, capture and window changes made by earlier messages are taken
// into account.
struct RawInput {
  bool mouse = true;
  TMouseAction action = TMouseAction::Move;
  TMouseButtonKind button = TMouseButtonKind::None;
  POINT pt;
  int wheel = 0;
  WORD vk = 0;
  bool down = false;
  // Alt and Ctrl as they were when the key came: keys typed ahead keep their own modifiers,
  // not those of keys that came after them.
  bool alt = false, ctrl = false;
  String text;
  DWORD time = 0;
  WPARAM buttons = 0;  // MK_ flags after this event
};

struct Timer {
  HWND wnd;
  UINT_PTR id = 0;
  UINT interval = 0;
  std::uint64_t due = 0;
  // Shared so that DispatchMessage can hold the callable while it runs, even if the callback kills
  // its own timer.
  std::shared_ptr<TIMERPROC> proc;
  // Travels in the lParam of WM_TIMER when the timer has a procedure. Numbering starts at 1, so a
  // zero lParam means the timer has none.
  std::uintptr_t serial = 0;
};

struct Hook {
  HHOOK handle;
  int kind = 0;
  std::shared_ptr<HOOKPROC> proc;
};

// The last button press, against which TranslateMouse measures the next one. Once a double click
// is retrieved, armed is cleared, so a third quick press counts as a single click.
struct DoubleClickState {
  TMouseButtonKind button = TMouseButtonKind::None;
  HWND wnd;
  DWORD time = 0;
  POINT pt;
  bool armed = false;
};

// postMutex guards posted, quitPending and quitCode, which other threads may change through
// PostMessage. The remaining fields are used without a lock and belong to the UI thread.
struct QueueState {
  std::mutex postMutex;
  std::deque<MSG> posted;
  bool quitPending = false;
  int quitCode = 0;
  std::deque<RawInput> input;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 1;
  std::uintptr_t nextTimerSerial = 1;
  std::vector<Hook> hooks;  // most recent first
  std::uintptr_t nextHook = 1;
  // Follows the messages retrieved so far, so it can lag behind asyncKeyState, which changes as
  // soon as input is injected. With a key press still queued, GetKeyState reports it up and
  // GetAsyncKeyState reports it down.
  BYTE keyState[256] = {};
  BYTE asyncKeyState[256] = {};
  WPARAM asyncButtons = 0;
  DoubleClickState dbl;
  DWORD lastTime = 0;
  POINT lastPos;
};

// Allocated on first use and not destroyed, so the queue can still be reached while other static
// objects are torn down at exit.
QueueState& Q() {
  static QueueState* q = new QueueState();
  return *q;
}

std::uint64_t TickNow() { return GetTickCount64(); }

bool InRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// A null filter accepts everything, the value -1 accepts just messages that have no window, and
// any other handle accepts that window and its children.
bool MatchesWindow(HWND filter, HWND wnd) {
  if (!filter) return true;
  if (filter.value == static_cast<std::uintptr_t>(-1)) return !wnd;
  return wnd == filter || IsChild(filter, wnd);
}

// The local shared_ptr keeps the procedure alive if it unhooks itself. An exception goes to
// HandleException and counts as an answer of 0, which for a mouse hook means the message is kept.
LRESULT RunHook(const Hook& hook, int code, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<HOOKPROC> proc = hook.proc;
  try {
    return (proc && *proc) ? (*proc)(code, wParam, lParam) : 0;
  } catch (...) {
    HandleException(std::current_exception());
    return 0;
  }
}

// Runs just the newest hook of the kind. Older ones get their turn when that procedure calls
// CallNextHookEx.
LRESULT CallHooks(int kind, int code, WPARAM wParam, LPARAM lParam) {
  for (const Hook& h : Q().hooks)
    if (h.kind == kind) {
      // The procedure may add or remove hooks and so move the vector's elements. It gets a copy,
      // and the loop is left straight after the call.
      Hook copy = h;
      return RunHook(copy, code, wParam, lParam);
    }
  return 0;
}

bool HasHooks(int kind) {
  for (const Hook& h : Q().hooks)
    if (h.kind == kind) return true;
  return false;
}

// The button flags are those of the event, while Shift and Ctrl are read from asyncKeyState at the
// time of translation.
WPARAM KeyFlags(WPARAM buttons) {
  WPARAM f = buttons;
  const BYTE* ks = Q().asyncKeyState;
  if (ks[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (ks[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

WPARAM ButtonFlag(TMouseButtonKind b) {
  switch (b) {
    case TMouseButtonKind::Left: return MK_LBUTTON;
    case TMouseButtonKind::Right: return MK_RBUTTON;
    case TMouseButtonKind::Middle: return MK_MBUTTON;
    default: return 0;
  }
}

WORD ButtonVk(TMouseButtonKind b) {
  switch (b) {
    case TMouseButtonKind::Left: return VK_LBUTTON;
    case TMouseButtonKind::Right: return VK_RBUTTON;
    case TMouseButtonKind::Middle: return VK_MBUTTON;
    default: return 0;
  }
}

// Gives the button's down message. The up and double-click messages follow it directly in the
// Windows numbering: WM_LBUTTONDOWN is 0x201, up is 0x202 and double click is 0x203.
UINT ButtonBase(TMouseButtonKind b) {
  switch (b) {
    case TMouseButtonKind::Right: return WM_RBUTTONDOWN;
    case TMouseButtonKind::Middle: return WM_MBUTTONDOWN;
    default: return WM_LBUTTONDOWN;
  }
}

bool ClassWantsDoubleClicks(HWND wnd) {
  WindowRec* r = Find(wnd);
  return r && r->cls && (r->cls->wc.style & CS_DBLCLKS);
}

// What a raw mouse event becomes now: target, message, hit-test code, parameters.
struct MouseMessage {
  MSG msg;
  int hit = HTCLIENT;
  bool dblclk = false;
};

// Leaves the queue's own state alone, so it can serve a plain peek as well as a removal. It may
// still run window code through WM_NCHITTEST. False means that no window can receive the event.
bool TranslateMouse(const RawInput& in, MouseMessage* out) {
  QueueState& q = Q();
  MSG& m = out->msg;
  m.time = in.time;
  m.pt = in.pt;
  if (in.action == TMouseAction::Wheel) {
    // The wheel goes to the focus window first, then to the capture window, and to the window
    // under the pointer as a last resort.
    HWND target = GetFocus();
    if (!target) target = GetCapture();
    if (!target) target = WindowFromPoint(in.pt);
    if (!target) return false;
    m.hwnd = target;
    m.message = WM_MOUSEWHEEL;
    // The wheel delta is signed and sits in the high word: -120 is stored as 0xFF88, and the
    // receiver must read it back as a short.
    m.wParam = MAKEWPARAM(static_cast<WORD>(KeyFlags(in.buttons)), static_cast<WORD>(static_cast<short>(in.wheel)));
    m.lParam = MAKELPARAM(static_cast<WORD>(in.pt.x), static_cast<WORD>(in.pt.y));
    return true;
  }
  HWND capture = GetCapture();
  // A captured mouse skips the hit test. The hit stays HTCLIENT, so the capturing window gets
  // client messages even when the pointer is outside it.
  HWND target = capture ? capture : WindowFromPoint(in.pt);
  if (!target) return false;
  int hit = HTCLIENT;
  if (!capture) {
    hit = static_cast<int>(
        SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(in.pt.x), static_cast<WORD>(in.pt.y))));
    // The WM_NCHITTEST handler may have destroyed the window.
    if (!Find(target)) return false;
    if (hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR) hit = HTCLIENT;
  }
  bool client = hit == HTCLIENT;
  UINT msg = WM_MOUSEMOVE;
  if (in.action == TMouseAction::Down || in.action == TMouseAction::Up) {
    msg = ButtonBase(in.button) + (in.action == TMouseAction::Up ? 1 : 0);
    if (in.action == TMouseAction::Down) {
      const DoubleClickState& d = q.dbl;
      // The metrics give the full size of the double-click area, centred on the first press, so
      // half of it applies on each side. A width of 4 allows 2 pixels left or right.
      int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
      bool near = std::abs(in.pt.x - d.pt.x) <= cx && std::abs(in.pt.y - d.pt.y) <= cy;
      // The unsigned subtraction survives a wrap of the tick count: a press at 0xFFFFFFF0 and the
      // next at 0x10 are 0x20, or 32 ms, apart. Outside the client area the class needs no
      // CS_DBLCLKS.
      if (d.armed && d.button == in.button && d.wnd == target && in.time - d.time <= GetDoubleClickTime() && near &&
          (!client || ClassWantsDoubleClicks(target))) {
        msg += 2;
        out->dblclk = true;
      }
    }
  }
  // The non-client mouse messages run in the same order from a different base. WM_LBUTTONDOWN,
  // 0x201, less 0x200 plus 0xA0 gives 0xA1, WM_NCLBUTTONDOWN.
  if (!client) msg = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
  m.hwnd = target;
  m.message = msg;
  out->hit = hit;
  if (client) {
    // Client messages carry client coordinates and key flags; non-client ones carry screen
    // coordinates and the hit code. With capture a client coordinate can be negative, and -5 is
    // stored as 0xFFFB, to be read back as a signed short.
    POINT p = in.pt;
    ScreenToClient(target, &p);
    m.wParam = KeyFlags(in.buttons);
    m.lParam = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  } else {
    m.wParam = static_cast<WPARAM>(hit);
    m.lParam = MAKELPARAM(static_cast<WORD>(in.pt.x), static_cast<WORD>(in.pt.y));
  }
  return true;
}

// Must run before CommitInput for the same event, because the previous-state bit is taken from
// keyState as it was before this key. Keys go to the focus window, else to the active window, and
// are dropped when there is neither.
bool TranslateKey(const RawInput& in, MSG* m) {
  QueueState& q = Q();
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return false;
  const bool alt = in.alt;
  const bool ctrl = in.ctrl;
  // Alt together with Ctrl stays an ordinary key. VK_MENU is tested by itself because in.alt is
  // already false when Alt is released, and the release must still be a WM_SYSKEYUP.
  bool sys = (alt && !ctrl) || in.vk == VK_F10 || (in.vk == VK_MENU && !ctrl);
  m->hwnd = target;
  m->message = in.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  m->wParam = in.vk;
  LPARAM lp = 1;
  if (alt) lp |= LPARAM{1} << 29;
  // Bit 30 says the key was down before. It is set for an auto-repeated press and for each
  // release, and is clear for a first press.
  if (in.down ? (q.keyState[in.vk] & 0x80) : true) lp |= LPARAM{1} << 30;
  if (!in.down) lp |= LPARAM{1} << 31;
  // Sign-extends the 32-bit value, since bit 31 marks a release. A plain release is 0xC0000001 and
  // becomes 0xFFFFFFFFC0000001 in a 64-bit LPARAM.
  m->lParam = static_cast<LPARAM>(static_cast<std::int32_t>(static_cast<std::uint32_t>(lp)));
  m->time = in.time;
  m->pt = q.lastPos;
  m->text = in.text;
  return true;
}

// A key going down toggles its low bit (as Caps Lock does) and sets the high bit; the
// left/right variants also move the plain modifier.
void SetKeyInTable(BYTE* table, WORD vk, bool down) {
  auto set = [&](WORD k) {
    if (down) {
      // The toggle flips on the change from up to down, so auto-repeat does not disturb it. From
      // 0x00, Caps Lock goes to 0x81 when pressed and 0x01 when released, then to 0x80 and 0x00
      // the next time.
      if (!(table[k] & 0x80)) table[k] ^= 0x01;
      table[k] |= 0x80;
    } else {
      table[k] &= 0x7F;
    }
  };
  set(vk);
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
}

// Updates the state GetKeyState reads, as the message is retrieved.
void CommitInput(const RawInput& in) {
  QueueState& q = Q();
  if (in.mouse) {
    if (in.action == TMouseAction::Down || in.action == TMouseAction::Up) {
      WORD vk = ButtonVk(in.button);
      // Mouse buttons change just the high bit; their toggle bit is left as it was.
      if (vk) q.keyState[vk] = in.action == TMouseAction::Down ? (q.keyState[vk] | 0x80) : (q.keyState[vk] & 0x7F);
    }
    return;
  }
  SetKeyInTable(q.keyState, in.vk, in.down);
}

// Runs what retrieving a mouse message does: the mouse hook, activation by a click and
// WM_SETCURSOR. Answers false when the message is discarded.
bool RetrieveMouse(const RawInput& in, MouseMessage& mm) {
  QueueState& q = Q();
  MSG& m = mm.msg;
  // The press is recorded before the hook and activation get a say, so a press they discard still
  // counts as the first half of a double click.
  if (in.action == TMouseAction::Down) {
    if (mm.dblclk) {
      q.dbl.armed = false;
    } else {
      q.dbl = DoubleClickState{in.button, m.hwnd, in.time, in.pt, true};
    }
  }
  if (HasHooks(WH_MOUSE)) {
    MOUSEHOOKSTRUCT mh;
    mh.pt = in.pt;
    mh.hwnd = m.hwnd;
    mh.wHitTestCode = static_cast<UINT>(mm.hit);
    // A nonzero answer from the hook discards the message.
    if (CallHooks(WH_MOUSE, HC_ACTION, m.message, reinterpret_cast<LPARAM>(&mh)) != 0) return false;
    if (!Find(m.hwnd)) return false;
  }
  if (in.action == TMouseAction::Down) {
    HWND top = TopLevelOf(m.hwnd);
    // WM_MOUSEACTIVATE is sent just when the click lands in a top-level window that is not yet
    // active. The answer decides two separate things: whether to activate, and whether the click
    // itself is swallowed.
    if (top && top != GetActiveWindow()) {
      LRESULT ma = SendMessage(m.hwnd, WM_MOUSEACTIVATE, static_cast<WPARAM>(top.value),
                               MAKELPARAM(static_cast<WORD>(mm.hit), static_cast<WORD>(m.message)));
      if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && Find(top)) ActivateByMouse(top);
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
      // Activation runs handlers that may destroy the clicked window.
      if (!Find(m.hwnd)) return false;
    }
  }
  // With the mouse captured, the capturing window is in charge of the cursor, so nobody is asked
  // to set it.
  if (in.action != TMouseAction::Wheel && !GetCapture()) {
    SendMessage(m.hwnd, WM_SETCURSOR, static_cast<WPARAM>(m.hwnd.value),
                MAKELPARAM(static_cast<WORD>(mm.hit), static_cast<WORD>(m.message)));
    if (!Find(m.hwnd)) return false;
  }
  return true;
}

std::uint64_t TimerDue(const Timer& t) { return t.due; }

// Looks through the sources in order of priority and fills out with the first match. Without
// PM_REMOVE the message stays available, key state is not changed, and neither the mouse hook nor
// click activation runs.
bool PeekInternal(MSG* out, HWND filter, UINT lo, UINT hi, UINT flags) {
  QueueState& q = Q();
  bool remove = (flags & PM_REMOVE) != 0;
  // 1. posted messages
  {
    std::unique_lock<std::mutex> lock(q.postMutex);
    for (auto it = q.posted.begin(); it != q.posted.end();) {
      // Messages to windows that have gone are dropped on the way, whatever the filter. Those with
      // a null window are thread messages and stay.
      if (it->hwnd && !Find(it->hwnd)) {
        it = q.posted.erase(it);
        continue;
      }
      if (MatchesWindow(filter, it->hwnd) && InRange(it->message, lo, hi)) {
        *out = *it;
        if (remove) q.posted.erase(it);
        // Released before the hook runs, because the hook may call PostMessage, which takes this
        // same non-recursive mutex.
        lock.unlock();
        if (HasHooks(WH_GETMESSAGE))
          CallHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, reinterpret_cast<LPARAM>(out));
        return true;
      }
      ++it;
    }
    // 2. the quit request, once no posted message is left
    if (q.quitPending && InRange(WM_QUIT, lo, hi)) {
      *out = MSG{};
      // Once the scan above finds no match, only the message range can hold the quit back; the
      // window filter is not consulted.
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(q.quitCode);
      out->time = GetTickCount();
      if (remove) q.quitPending = false;
      return true;
    }
  }
  // 3. input
  for (std::size_t i = 0; i < q.input.size();) {
    // A copy, since translating the event and running hooks can call code that changes the input
    // queue.
    RawInput in = q.input[i];
    MSG m;
    MouseMessage mm;
    bool ok = in.mouse ? TranslateMouse(in, &mm) : TranslateKey(in, &m);
    if (in.mouse) m = mm.msg;
    if (!ok) {  // nobody to receive it
      q.input.erase(q.input.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Input that does not match stays queued for a later call, so a filtered call can take a newer
    // event ahead of an older one.
    if (!MatchesWindow(filter, m.hwnd) || !InRange(m.message, lo, hi)) {
      ++i;
      continue;
    }
    if (!remove) {
      *out = m;
      if (HasHooks(WH_GETMESSAGE)) CallHooks(WH_GETMESSAGE, HC_ACTION, PM_NOREMOVE, reinterpret_cast<LPARAM>(out));
      return true;
    }
    // The event leaves the queue before hooks and handlers run. Any of them may pump messages
    // itself and would otherwise retrieve the same event again.
    q.input.erase(q.input.begin() + static_cast<std::ptrdiff_t>(i));
    CommitInput(in);
    q.lastTime = in.time;
    q.lastPos = in.pt;
    // A discarded event has still updated the key state. The loop goes on at the same index, which
    // now holds the next event.
    if (in.mouse && !RetrieveMouse(in, mm)) continue;
    if (in.mouse) m = mm.msg;
    *out = m;
    if (HasHooks(WH_GETMESSAGE)) CallHooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(out));
    return true;
  }
  // 4. paint
  if (InRange(WM_PAINT, lo, hi)) {
    // Paint requests are not queued entries, so PM_REMOVE takes nothing away here. A window stops
    // being offered once it is validated, which DispatchMessage sees to after WM_PAINT.
    HWND wnd = NextWindowToPaint(filter);
    if (wnd) {
      *out = MSG{};
      out->hwnd = wnd;
      out->message = WM_PAINT;
      out->time = GetTickCount();
      out->pt = q.lastPos;
      if (HasHooks(WH_GETMESSAGE))
        CallHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, reinterpret_cast<LPARAM>(out));
      return true;
    }
  }
  // 5. timers: the earliest due one, once
  if (InRange(WM_TIMER, lo, hi) && !q.timers.empty()) {
    std::uint64_t now = TickNow();
    Timer* best = nullptr;
    // With equal due times, the timer that was added first wins.
    for (Timer& t : q.timers)
      if (t.due <= now && MatchesWindow(filter, t.wnd) && (!best || t.due < best->due)) best = &t;
    if (best) {
      *out = MSG{};
      out->hwnd = best->wnd;
      out->message = WM_TIMER;
      out->wParam = best->id;
      out->lParam = best->proc ? static_cast<LPARAM>(best->serial) : 0;
      out->time = static_cast<DWORD>(now);
      out->pt = q.lastPos;
      // The next tick counts from now, not from the missed due time, so ticks do not pile up. A
      // 100 ms timer due at 1000 but taken at 1350 gives one message and is next due at 1450.
      if (remove) best->due = now + best->interval;
      // The hook may set or kill timers and so invalidate best, which is not used after this
      // point.
      if (HasHooks(WH_GETMESSAGE))
        CallHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, reinterpret_cast<LPARAM>(out));
      return true;
    }
  }
  return false;
}

// Gives the wait limit for a sleeping loop: -1 when no timer matches the filter, 0 when one is
// already due, else the milliseconds left. With now at 1200 and the earliest due at 1500 it
// returns 300.
int MillisecondsToNextTimerFor(HWND filter) {
  QueueState& q = Q();
  if (q.timers.empty()) return -1;
  std::uint64_t now = TickNow();
  std::uint64_t best = UINT64_MAX;
  for (const Timer& t : q.timers)
    if (MatchesWindow(filter, t.wnd)) best = std::min(best, TimerDue(t));
  if (best == UINT64_MAX) return -1;
  // Capped so that a very long wait still fits an int.
  return best <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(best - now, 0x7FFFFFFF));
}

}  // namespace

int MillisecondsToNextTimer() { return MillisecondsToNextTimerFor({}); }

// Updates the async button state at once and queues the event for later translation. The button
// flags are stored after that update, so a press includes its own button and a release does not.
void InjectMouse(TMouseAction action, TMouseButtonKind button, POINT screen, int wheelDelta) {
  QueueState& q = Q();
  SetCursorPosInternal(screen);
  WORD vk = ButtonVk(button);
  if (action == TMouseAction::Down) {
    q.asyncButtons |= ButtonFlag(button);
    if (vk) q.asyncKeyState[vk] |= 0x80;
  } else if (action == TMouseAction::Up) {
    q.asyncButtons &= ~ButtonFlag(button);
    if (vk) q.asyncKeyState[vk] &= 0x7F;
  }
  RawInput in;
  in.mouse = true;
  in.action = action;
  in.button = button;
  in.pt = screen;
  in.wheel = wheelDelta;
  in.time = GetTickCount();
  in.buttons = q.asyncButtons;
  // Moves coalesce: only the latest position of a run of moves is delivered.
  if (action == TMouseAction::Move && !q.input.empty()) {
    RawInput& last = q.input.back();
    // Only the newest queued event can be replaced, and only by a move with the same buttons. A
    // press or key in between keeps the moves on either side apart, so a drag keeps its order. The
    // move being replaced has already woken the backend.
    if (last.mouse && last.action == TMouseAction::Move && last.buttons == in.buttons) {
      last = in;
      return;
    }
  }
  q.input.push_back(std::move(in));
  Backend().Wake();
}

void InjectKey(WORD vk, bool down, String text) {
  QueueState& q = Q();
  // The table is updated first, so the modifiers stored below include this key: pressing Alt
  // records alt as true, and releasing it records false.
  SetKeyInTable(q.asyncKeyState, vk, down);
  RawInput in;
  in.mouse = false;
  in.vk = vk;
  in.down = down;
  in.alt = (q.asyncKeyState[VK_MENU] & 0x80) != 0;
  in.ctrl = (q.asyncKeyState[VK_CONTROL] & 0x80) != 0;
  in.text = std::move(text);
  in.time = GetTickCount();
  q.input.push_back(std::move(in));
  Backend().Wake();
}

void KillWindowTimers(HWND wnd) {
  auto& ts = Q().timers;
  ts.erase(std::remove_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.wnd == wnd; }), ts.end());
}

// Just the posted messages need clearing. Raw input has no target until it is translated, by which
// time the window is no longer found.
void ForgetWindowInQueue(HWND wnd) {
  QueueState& q = Q();
  std::lock_guard<std::mutex> lock(q.postMutex);
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == wnd; }),
                 q.posted.end());
}

// The counters for hooks, thread timers and timer serials are left running, so a handle or serial
// from before the reset does not match a new one.
void ResetQueue() {
  QueueState& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.postMutex);
    q.posted.clear();
    q.quitPending = false;
    q.quitCode = 0;
  }
  q.input.clear();
  q.timers.clear();
  q.hooks.clear();
  std::fill(std::begin(q.keyState), std::end(q.keyState), BYTE{0});
  std::fill(std::begin(q.asyncKeyState), std::end(q.asyncKeyState), BYTE{0});
  q.asyncButtons = 0;
  q.dbl = DoubleClickState{};
  q.lastTime = 0;
  q.lastPos = {};
}

void ClearHooks() { Q().hooks.clear(); }

}  // namespace win

using namespace win;

// ---- sending and posting ----
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!Find(wnd)) return 0;
  if (HasHooks(WH_CALLWNDPROC)) {
    CWPSTRUCT cwp;
    cwp.lParam = lParam;
    cwp.wParam = wParam;
    cwp.message = msg;
    cwp.hwnd = wnd;
    // The hook can look but not alter: its result is ignored, and changes to cwp do not reach the
    // procedure, which gets the original arguments.
    CallHooks(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
    if (!Find(wnd)) return 0;
  }
  return CallProc(wnd, msg, wParam, lParam, true);
}

// On the UI thread the message is handled before this returns; from other threads it is posted and
// handled later.
BOOL SendNotifyMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsUiThread()) return PostMessage(wnd, msg, wParam, lParam);
  if (!Find(wnd)) return FALSE;
  SendMessage(wnd, msg, wParam, lParam);
  return TRUE;
}

// A null window posts a thread message, which GetMessage returns but DispatchMessage passes to no
// window procedure.
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (wnd && !IsWindow(wnd)) return FALSE;
  QueueState& q = Q();
  MSG m;
  m.hwnd = wnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  if (IsUiThread()) m.pt = q.lastPos;  // the UI thread's state is not read from others
  {
    std::lock_guard<std::mutex> lock(q.postMutex);
    q.posted.push_back(std::move(m));
  }
  Backend().Wake();
  return TRUE;
}

// Sets a flag rather than queueing a message, so matching messages already posted come out first.
// Calling it twice before WM_QUIT is taken yields one WM_QUIT with the later code.
void PostQuitMessage(int exitCode) {
  QueueState& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.postMutex);
    q.quitPending = true;
    q.quitCode = exitCode;
  }
  Backend().Wake();
}

// Returns -1 for a null msg or a window that does not exist, 0 for WM_QUIT and 1 for anything
// else. A caller that tests just for nonzero would keep looping on -1.
int GetMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  if (wnd && wnd.value != static_cast<std::uintptr_t>(-1) && !Find(wnd)) return -1;
  for (;;) {
    if (PeekInternal(msg, wnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    // Sleeps no longer than the next timer that matches the filter, then looks through all the
    // sources again.
    Backend().WaitForEvents(MillisecondsToNextTimerFor(wnd));
  }
}

BOOL PeekMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT flags) {
  if (!msg) return FALSE;
  // As on Windows, a peek sees the window system's new input too, so a loop that handles
  // pending messages (a long fetch between packets) keeps the window alive. A peek made while
  // the host delivers those events (a handler of one of them) takes only what is queued.
  static bool polling = false;
  if (!polling) {
    polling = true;
    try {
      Backend().PollEvents();
    } catch (...) {
      // Reset on failure as well, or every later peek would skip polling.
      polling = false;
      throw;
    }
    polling = false;
  }
  return PeekInternal(msg, wnd, filterMin, filterMax, flags) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  // Peeks without removing, so the message that ends the wait is still there for the caller to
  // retrieve.
  MSG m;
  while (!PeekInternal(&m, {}, 0, 0, PM_NOREMOVE)) Backend().WaitForEvents(MillisecondsToNextTimer());
  return TRUE;
}

DWORD GetMessageTime() { return Q().lastTime; }
DWORD GetMessagePos() {
  POINT p = Q().lastPos;
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

namespace {

// The character a key gives when the host supplied no text.
char32_t CharForKey(WORD vk, const BYTE* ks) {
  bool ctrl = (ks[VK_CONTROL] & 0x80) != 0;
  bool alt = (ks[VK_MENU] & 0x80) != 0;
  bool shift = (ks[VK_SHIFT] & 0x80) != 0;
  bool caps = (ks[VK_CAPITAL] & 0x01) != 0;
  if (ctrl && !alt) {
    // Ctrl with a letter gives control characters 1 to 26: C is 67 - 65 + 1 = 3.
    if (vk >= 'A' && vk <= 'Z') return static_cast<char32_t>(vk - 'A' + 1);
    if (vk == VK_RETURN) return 10;
    if (vk == VK_BACK) return 127;
    if (vk == VK_ESCAPE) return 27;
    return 0;
  }
  switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return 32;
  }
  // Shift and Caps Lock cancel each other out: either one alone gives a capital, both together a
  // small letter.
  if (vk >= 'A' && vk <= 'Z') return static_cast<char32_t>((shift != caps) ? vk : vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9' && !shift) return vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<char32_t>('0' + vk - VK_NUMPAD0);
  return 0;
}

}  // namespace

// The characters are posted, so they come out ahead of input still waiting in the queue. TRUE
// means the message was a key press, even if it produced no character.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  std::vector<char32_t> chars;
  if (!msg->text.empty()) {
    // Text from the host takes precedence over the key code. Each code point gives one message, so
    // one above 0xFFFF arrives whole in wParam and not as two surrogates.
    for (char32_t c : Utf8ToUcs4(msg->text)) chars.push_back(c);
  } else if (char32_t c = CharForKey(static_cast<WORD>(msg->wParam), Q().keyState)) {
    chars.push_back(c);
  }
  for (char32_t c : chars) PostMessage(msg->hwnd, charMsg, static_cast<WPARAM>(c), msg->lParam);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER) {
    // A timer killed since the message was taken is not delivered.
    const Timer* found = nullptr;
    for (const Timer& t : Q().timers)
      if (msg->lParam ? t.serial == static_cast<std::uintptr_t>(msg->lParam)
                      : (t.wnd == msg->hwnd && t.id == msg->wParam && !t.proc))
        found = &t;
    if (!found) return 0;
    if (found->proc) {
      // This copy keeps the callable alive, because the callback may kill or reset its timer and
      // leave found dangling.
      std::shared_ptr<TIMERPROC> proc = found->proc;
      try {
        (*proc)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
      } catch (...) {
        HandleException(std::current_exception());
      }
      return 0;
    }
  }
  // Timers without a procedure also arrive here and go to their window like any other message.
  if (!msg->hwnd || !Find(msg->hwnd)) return 0;
  LRESULT result = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam, false);
  // A procedure that did not paint must not be asked again and again.
  if (msg->message == WM_PAINT) ValidateUnpainted(msg->hwnd);
  return result;
}

// ---- hooks ----
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
  if (idHook != WH_CALLWNDPROC && idHook != WH_GETMESSAGE && idHook != WH_MOUSE) return {};
  if (!proc) return {};
  QueueState& q = Q();
  Hook h;
  // Numbering starts at 1, so a valid handle differs from the null one returned on failure.
  h.handle = HHOOK{q.nextHook++};
  h.kind = idHook;
  h.proc = std::make_shared<HOOKPROC>(std::move(proc));
  // Goes in front, because CallHooks runs the first match and CallNextHookEx walks on towards
  // older hooks.
  q.hooks.insert(q.hooks.begin(), h);
  return h.handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hs = Q().hooks;
  auto it = std::find_if(hs.begin(), hs.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == hs.end()) return FALSE;
  hs.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto& hs = Q().hooks;
  auto it = std::find_if(hs.begin(), hs.end(), [&](const Hook& h) { return h.handle == hook; });
  // A hook that removed itself during its own call is no longer found, and the chain ends here
  // with 0.
  if (it == hs.end()) return 0;
  int kind = it->kind;
  for (++it; it != hs.end(); ++it)
    if (it->kind == kind) {
      Hook copy = *it;
      return RunHook(copy, code, wParam, lParam);
    }
  return 0;
}

// ---- timers ----
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (wnd && !Find(wnd)) return 0;
  QueueState& q = Q();
  elapse = std::max(elapse, USER_TIMER_MINIMUM);
  // Without a window the caller's id is ignored. The returned id is the one to pass to KillTimer.
  if (!wnd) id = q.nextThreadTimerId++;
  for (Timer& t : q.timers)
    if (wnd && t.wnd == wnd && t.id == id) {
      t.interval = elapse;
      t.due = TickNow() + elapse;
      t.proc = proc ? std::make_shared<TIMERPROC>(std::move(proc)) : nullptr;
      // 0 means failure, so success with id 0 is reported as 1. The timer itself keeps id 0, and
      // KillTimer needs that value.
      return id ? id : 1;
    }
  Timer t;
  t.wnd = wnd;
  t.id = id;
  t.interval = elapse;
  t.due = TickNow() + elapse;
  t.proc = proc ? std::make_shared<TIMERPROC>(std::move(proc)) : nullptr;
  t.serial = q.nextTimerSerial++;
  q.timers.push_back(std::move(t));
  return (wnd && id == 0) ? 1 : id;
}

// Takes effect even for a WM_TIMER already retrieved, since DispatchMessage looks the timer up
// again before delivering it.
BOOL KillTimer(HWND wnd, UINT_PTR id) {
  auto& ts = Q().timers;
  auto it = std::find_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.wnd == wnd && t.id == id; });
  if (it == ts.end()) return FALSE;
  ts.erase(it);
  return TRUE;
}

// ---- key state ----
SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE b = Q().keyState[vk];
  // The high bit makes the result negative while the key is down, and the low bit is the toggle.
  // Caps Lock held down and switched on, 0x81 in the table, gives 0x8001.
  return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

// Reports just whether the key is down by the newest injected input; the toggle bit is left out.
SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return (Q().asyncKeyState[vk] & 0x80) ? static_cast<SHORT>(0x8000) : SHORT{0};
}

// Copies all 256 entries, so state must have room for them. They match what GetKeyState reports,
// not keys still waiting in the queue.
BOOL GetKeyboardState(BYTE state[256]) {
  if (!state) return FALSE;
  std::copy(std::begin(Q().keyState), std::end(Q().keyState), state);
  return TRUE;
}
