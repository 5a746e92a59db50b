// The queue: GetMessage order, timers, nested loops, hooks, threads, keys and double clicks.

#include <gtest/gtest.h>

#include <thread>

#include "WinTestUtil.h"

using Lines = std::vector<String>;

TEST(WinQueue, GetMessageOrderPostedInputPaintTimer) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 100, 100));
  s.ProcessMessages();  // the first paint
  SetTimer(a, 1, 100);
  s.Clock().AdvanceMs(1000);  // ten periods late
  InvalidateRect(a, nullptr, FALSE);
  s.QueueKey('X', true);
  // The post comes last and is still read first. The order comes from the kind of message: posted,
  // then input, then paint, then timer.
  PostMessage(a, WM_USER);
  Lines got;
  MSG m;
  // Four kinds are waiting, and the fifth read gets the timer's next period. Each message is
  // dispatched, since a window left invalid would keep giving WM_PAINT ahead of the timer.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(GetMessage(&m, {}, 0, 0), 1);
    got.push_back(MessageName(m.message));
    DispatchMessage(&m);
  }
  // Painting validated the window; the late timer came once, then waits a whole period.
  EXPECT_EQ(got, (Lines{"0x0400", "WM_KEYDOWN", "WM_PAINT", "WM_TIMER", "WM_TIMER"}));
  EXPECT_EQ(s.Clock().TickCount64(), 2100u);
}

TEST(WinQueue, TimersCoalesceAndKilledTimersAreNotDelivered) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 10, 10));
  int ticks = 0;
  Handle(a, [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_TIMER && w == 5) ++ticks;
    return std::nullopt;
  });
  SetTimer(a, 5, 100);
  // Periods end at 100, 200 and 300, so 350 gives three ticks.
  s.Advance(350);
  EXPECT_EQ(ticks, 3);
  // A slow handler: the clock jumps far past several periods, one tick only.
  s.Clock().AdvanceMs(1000);
  s.ProcessMessages();
  EXPECT_EQ(ticks, 4);
  // Taken from the queue, then killed before dispatch: dropped.
  s.Clock().AdvanceMs(100);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, a, WM_TIMER, WM_TIMER, PM_REMOVE));
  KillTimer(a, 5);
  DispatchMessage(&m);
  EXPECT_EQ(ticks, 4);
  // Thread timers get ids from a counter.
  UINT_PTR t1 = SetTimer({}, 0, 20), t2 = SetTimer({}, 0, 20);
  EXPECT_NE(t1, t2);
  EXPECT_TRUE(KillTimer({}, t1));
  EXPECT_FALSE(KillTimer({}, t1));
}

// A loop as the drag-start wait runs it: ends on a button release, or on Escape.
static int WaitLoop(HWND wnd) {
  // The capture brings mouse messages from outside the window here and is also the loop's
  // condition: if a dispatched message takes it away, the loop ends with the default result 2.
  SetCapture(wnd);
  int result = 2;
  MSG m;
  while (GetCapture() == wnd) {
    int r = GetMessage(&m, {}, 0, 0);
    if (r <= 0) {
      // GetMessage returns 0 for WM_QUIT, which it has then taken. Posting it again with the same
      // exit code lets the outer loop end too; an error, below 0, only leaves this loop.
      if (r == 0) PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
    if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == VK_ESCAPE) {
      result = 2;
      break;
    }
    if (m.message == WM_LBUTTONUP) {
      result = 0;
      break;
    }
  }
  // A dispatched handler may have passed the capture on, so it is released only when this window
  // still holds it.
  if (GetCapture() == wnd) ReleaseCapture();
  return result;
}

TEST(WinQueue, NestedLoopInsideHandlerEndsOnReleaseOrEscape) {
  for (bool escape : {false, true}) {
    TTestSession s;
    HWND a = MakeTop(s, "A", Rect(0, 0, 100, 100));
    int loopResult = -1;
    int moves = 0;
    Handle(a, [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      // The loop runs inside the handler, so loopResult stays -1 until it ends, and the next line
      // can count the moves made meanwhile.
      if (m == WM_LBUTTONDOWN) loopResult = WaitLoop(h);
      if (m == WM_MOUSEMOVE && loopResult == -1) ++moves;
      return std::nullopt;
    });
    s.MoveTo(Point(10, 10));
    moves = 0;
    s.Script([&] { s.QueueMove(Point(300, 300)); });  // outside: still ours, captured
    if (escape)
      s.Script([&] { s.QueueKey(VK_ESCAPE, true); });
    else
      s.Script([&] { s.QueueRelease(); });
    // The press does not finish until the nested loop has ended, so the move and the ending input
    // are scripted first.
    s.Press();
    EXPECT_EQ(loopResult, escape ? 2 : 0);
    EXPECT_EQ(moves, 1);
    EXPECT_FALSE(GetCapture());
  }
}

TEST(WinQueue, LoopWithNothingToWaitForFailsInsteadOfHanging) {
  TTestSession s;
  MakeTop(s, "A", Rect(0, 0, 10, 10));
  // The first paint must be gone, or GetMessage would return WM_PAINT instead of failing.
  s.ProcessMessages();
  MSG m;
  EXPECT_THROW(GetMessage(&m, {}, 0, 0), EScriptExhausted);
}

TEST(WinQueue, QuitComesAfterPostedMessagesAndEndsTheLoop) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 10, 10));
  s.ProcessMessages();
  // Quit is posted first but held back until the posted message is read. GetMessage then returns 0
  // with the exit code 3 in wParam.
  PostQuitMessage(3);
  PostMessage(a, WM_USER);
  MSG m;
  EXPECT_EQ(GetMessage(&m, {}, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(GetMessage(&m, {}, 0, 0), 0);
  EXPECT_EQ(m.wParam, 3u);
}

TEST(WinQueue, MouseHookDiscardsAClick) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 100, 100));
  HWND hookTarget{};
  HHOOK hook = SetWindowsHookEx(WH_MOUSE, [&](int code, WPARAM w, LPARAM l) -> LRESULT {
    if (code == HC_ACTION && w == WM_LBUTTONDOWN) {
      hookTarget = reinterpret_cast<MOUSEHOOKSTRUCT*>(l)->hwnd;
      // A nonzero answer discards the press before the window gets it; the release goes on to the
      // next hook.
      return 1;
    }
    return CallNextHookEx({}, code, w, l);
  });
  s.StartRecording({a});
  s.Click(Point(10, 10));
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(s.Trace({WM_LBUTTONDOWN, WM_LBUTTONUP}), (Lines{"A WM_LBUTTONUP"}));
  EXPECT_EQ(hookTarget, a);
}

TEST(WinQueue, GetMessageHookMayRewriteAMessage) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 100, 100));
  HHOOK hook = SetWindowsHookEx(WH_GETMESSAGE, [&](int code, WPARAM w, LPARAM l) -> LRESULT {
    auto* m = reinterpret_cast<MSG*>(l);
    // The test for PM_REMOVE leaves a message alone while it is only peeked at. Alt going down
    // arrives as WM_SYSKEYDOWN, and the window receives WM_NULL in its place.
    if (w == PM_REMOVE && m->message == WM_SYSKEYDOWN) m->message = WM_NULL;
    return CallNextHookEx({}, code, w, l);
  });
  s.StartRecording({a});
  s.KeyDown(VK_MENU);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(s.Trace({WM_NULL, WM_SYSKEYDOWN}), (Lines{"A WM_NULL"}));
}

TEST(WinQueue, PostFromAnotherThreadWakesTheLoop) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 10, 10));
  s.ProcessMessages();
  std::thread worker([a] {
    // This is real time, not the session's clock: the pause gives the main thread time to reach
    // GetMessage before the post.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessage(a, WM_USER + 7, 42);
  });
  MSG m;
  int r = GetMessage(&m, {}, 0, 0);
  worker.join();
  EXPECT_EQ(r, 1);
  EXPECT_EQ(m.message, WM_USER + 7);
  EXPECT_EQ(m.wParam, 42u);
}

TEST(WinQueue, PeekWithFiltersRemovesOnlyWhatMatches) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 10, 10));
  HWND b = MakeTop(s, "B", Rect(0, 0, 10, 10));
  s.ProcessMessages();
  PostMessage(a, 0x8066);
  PostMessage(b, 0x8066);
  PostMessage(a, WM_USER);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, b, 0x8066, 0x8066, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  // PM_NOREMOVE leaves the message queued, so the unfiltered read below gets it again, before the
  // later WM_USER.
  ASSERT_TRUE(PeekMessage(&m, {}, 0x8066, 0x8066, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, a);
  ASSERT_TRUE(PeekMessage(&m, {}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, 0x8066u);
  ASSERT_TRUE(PeekMessage(&m, {}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
}

TEST(WinKeys, TranslateMessageMakesCharacters) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 10, 10));
  std::u32string chars;
  Handle(a, [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CHAR) chars.push_back(static_cast<char32_t>(w));
    return std::nullopt;
  });
  s.Type("a\xC3\xA9");
  s.Key(VK_RETURN);
  s.Key(VK_ESCAPE);
  s.KeyDown(VK_CONTROL);
  EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
  s.Key('C');
  s.KeyUp(VK_CONTROL);
  s.Key(VK_LEFT);
  // Return gives 13 and Escape 27; C with Control gives 3, its place in the alphabet; the left
  // arrow gives no character.
  EXPECT_EQ(chars, (std::u32string{U'a', U'\u00E9', 13, 27, 3}));
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
}

TEST(WinMouse, DoubleClicksOnlyForClassesThatAskAndWithinTimeAndDistance) {
  struct Case {
    const char* cls;
    DWORD gap;
    int dx;
    bool dbl;
  };
  for (const Case& c : {Case{"TestWnd", 100, 0, true}, Case{"TestWndNoDbl", 100, 0, false},
                        Case{"TestWnd", 600, 0, false}, Case{"TestWnd", 100, 5, false}}) {
    TTestSession s;
    HWND a = MakeTop(s, "A", Rect(0, 0, 100, 100), WS_POPUP | WS_VISIBLE, 0, {}, c.cls);
    s.StartRecording({a});
    s.Click(Point(10, 10));
    s.Clock().AdvanceMs(c.gap);
    s.Click(Point(10 + c.dx, 10));
    s.Clock().AdvanceMs(100);
    s.Click(Point(10 + c.dx, 10));  // after a double click, a press again; else it pairs with the second
    bool classDbl = String(c.cls) == "TestWnd";
    // The third press pairs with the second only if the second was a plain press and the class
    // wants double clicks. A gap of 600, beyond the 500 limit, gives down, down, double; a gap of
    // 100 on the same spot gives down, double, down.
    Lines expected{"A WM_LBUTTONDOWN", c.dbl ? "A WM_LBUTTONDBLCLK" : "A WM_LBUTTONDOWN",
                   (!c.dbl && classDbl) ? "A WM_LBUTTONDBLCLK" : "A WM_LBUTTONDOWN"};
    EXPECT_EQ(s.Trace({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}), expected) << c.cls << " " << c.gap << " " << c.dx;
  }
}

TEST(WinMouse, WheelGoesToFocusAndBubblesToParent) {
  TTestSession s;
  HWND top = MakeTop(s, "T", Rect(0, 0, 100, 100));
  HWND c = MakeChild(s, "C", top, Rect(0, 0, 50, 50));
  SetFocus(c);
  s.StartRecording({top, c});
  // The pointer is outside the child, which ends at 50, so the focus and not the position must
  // send the wheel to it.
  s.MoveTo(Point(80, 80));
  s.ClearRecording();
  s.Wheel(-1);
  EXPECT_EQ(s.Trace(), (Lines{"C WM_MOUSEWHEEL", "T WM_MOUSEWHEEL"}));
  // One notch is 120. HIWORD is unsigned and would read 65416, so the cast to short restores the
  // sign.
  EXPECT_EQ(static_cast<short>(HIWORD(s.Recorded()[0].wParam)), -120);
  EXPECT_EQ(GET_X_LPARAM(s.Recorded()[0].lParam), 80);  // screen coordinates
}

// Keys typed ahead of the loop keep the modifiers they were typed with: an Escape queued before
// Alt+F is a plain Escape, and the F is Alt+F, however many keys came meanwhile.
TEST(WinQueue, KeysTypedAheadKeepTheirOwnModifiers) {
  TTestSession s;
  HWND a = MakeTop(s, "A", Rect(0, 0, 100, 100));
  s.ProcessMessages();
  for (auto [vk, down] : {std::pair<WORD, bool>{VK_ESCAPE, true}, {VK_ESCAPE, false}, {VK_MENU, true}, {'F', true},
                          {'F', false}, {VK_MENU, false}, {VK_CONTROL, true}, {'X', true}, {'X', false},
                          {VK_CONTROL, false}})
    s.QueueKey(vk, down);
  // All the keys are queued before the first is read, so a modifier state taken at reading time
  // would be that after the last key.
  Lines got;
  MSG m;
  while (PeekMessage(&m, a, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
    if (m.message != WM_CHAR && m.message != WM_SYSCHAR)
      got.push_back(MessageName(m.message) + " " + std::to_string(m.wParam) + ((m.lParam >> 29) & 1 ? " alt" : ""));
  // Bit 29 of lParam says that Alt is held. Alt's own press has it and its release does not,
  // though the release is still a WM_SYSKEYUP.
  EXPECT_EQ(got, (Lines{"WM_KEYDOWN 27", "WM_KEYUP 27", "WM_SYSKEYDOWN 18 alt", "WM_SYSKEYDOWN 70 alt",
                        "WM_SYSKEYUP 70 alt", "WM_SYSKEYUP 18", "WM_KEYDOWN 17", "WM_KEYDOWN 88", "WM_KEYUP 88",
                        "WM_KEYUP 17"}));
}
