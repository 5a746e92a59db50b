// The real Qt shell under the offscreen platform: a click on a host widget reaches the right
// child window in its client coordinates, and the host shows the retained picture.

#include <gtest/gtest.h>

#include "WinTestUtil.h"
#include "platform/core/Utf8.h"
#include "platform/win/QtShell.h"
#include "platform/win/ShellApi.h"

TEST(WinShell, ClickThroughQtReachesChildInClientCoordinates) {
  EnsureShellApplication();
  win::ResetAll();
  InstallQtShell();
  RegisterTestClasses();
  HWND top = CreateWindowEx(0, "TestWnd", "T", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, {});
  HWND child = CreateWindowEx(0, "TestWnd", "C", WS_CHILD | WS_VISIBLE, 20, 30, 100, 100, top);
  std::vector<std::pair<UINT, POINT>> got;
  Handle(child, [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) got.push_back({m, Point(GET_X_LPARAM(l), GET_Y_LPARAM(l))});
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(child, &ps);
      RECT r{0, 0, 100, 100};
      HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &r, b);
      DeleteObject(b);
      EndPaint(child, &ps);
      return 0;
    }
    return std::nullopt;
  });
  ASSERT_TRUE(QtShellHasHost(top));
  EXPECT_FALSE(QtShellHasHost(child));
  EXPECT_TRUE(QtShellHostVisible(top));
  EXPECT_EQ(QtShellHostRect(top), (RECT{100, 100, 300, 300}));
  ASSERT_TRUE(QtShellSendMouseClick(top, Point(35, 45)));
  MSG m;
  while (PeekMessage(&m, {}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, WM_LBUTTONDOWN);
  EXPECT_EQ(got[0].second, Point(15, 15));
  EXPECT_EQ(got[1].first, WM_LBUTTONUP);
  // The host blits the surface: the child's red fill shows at its place.
  EXPECT_EQ(QtShellHostPixel(top, Point(30, 40)), RGB(255, 0, 0));
  // A close request from the window system becomes WM_CLOSE, and the default destroys.
  ASSERT_TRUE(QtShellSendClose(top));
  EXPECT_FALSE(IsWindow(top));
  RemoveQtShell();
  win::ResetAll();
}

TEST(WinShell, QtKeysMapToVirtualKeys) {
  struct Case {
    const char* key;
    bool keypad;
    WORD vk;
  };
  for (const Case& c :
       {Case{"Key_A", false, 'A'}, Case{"Key_5", false, '5'}, Case{"Key_5", true, VK_NUMPAD0 + 5},
        Case{"Key_Escape", false, VK_ESCAPE}, Case{"Key_Enter", true, VK_RETURN}, Case{"Key_F4", false, VK_F4},
        Case{"Key_PageDown", false, VK_NEXT}, Case{"Key_Control", false, VK_CONTROL}, Case{"Key_Plus", true, VK_ADD},
        Case{"Key_Asterisk", true, VK_MULTIPLY}, Case{"Key_Asterisk", false, '8'},
        Case{"Key_NoSuchKey", false, 0}})
    EXPECT_EQ(VirtualKeyFromQtKeyName(c.key, c.keypad), c.vk) << c.key;
}

// Files dragged from the desktop: only a window that asked for them gets WM_DROPFILES, with the
// point in its client coordinates and every path readable through the drop handle.
TEST(WinShell, FileDropReachesAcceptingWindow) {
  EnsureShellApplication();
  win::ResetAll();
  InstallQtShell();
  RegisterTestClasses();
  HWND top = CreateWindowEx(0, "TestWnd", "T", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, {});
  HWND child = CreateWindowEx(0, "TestWnd", "C", WS_CHILD | WS_VISIBLE, 20, 30, 100, 100, top);
  CreateWindowEx(0, "TestWnd", "I", WS_CHILD | WS_VISIBLE, 50, 50, 20, 20, child);
  const String odd = "/tmp/caf\xC3\xA9 \xFF.sql";  // not UTF-8 as a whole: passed on as its bytes
  std::vector<String> paths;
  POINT at{};
  BOOL inClient = FALSE;
  HDROP seen;
  Handle(child, [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_DROPFILES) return std::nullopt;
    seen = HDROP(static_cast<std::uintptr_t>(w));
    const UINT n = DragQueryFile(seen, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      String p(DragQueryFile(seen, i, nullptr, 0), '\0');
      EXPECT_EQ(DragQueryFile(seen, i, p.data(), static_cast<UINT>(p.size() + 1)), p.size());
      paths.push_back(p);
    }
    // A short buffer gets whole characters only, NUL-terminated.
    char small[10];
    EXPECT_EQ(DragQueryFile(seen, 1, small, sizeof small), 8u);
    EXPECT_STREQ(small, "/tmp/caf");
    EXPECT_EQ(DragQueryFile(seen, n, small, sizeof small), 0u);
    inClient = DragQueryPoint(seen, &at);
    DragFinish(seen);
    return 0;
  });
  auto pump = [] {
    MSG m;
    while (PeekMessage(&m, {}, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  // Nobody accepts files yet: the shell refuses the drag.
  EXPECT_FALSE(QtShellSendFileDrop(top, Point(40, 50), {"/tmp/a.sql"}));
  DragAcceptFiles(child, TRUE);
  EXPECT_TRUE(GetWindowLong(child, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // Dropped on a window inside it: the nearest accepting ancestor takes it.
  ASSERT_TRUE(QtShellSendFileDrop(top, Point(75, 85), {"/tmp/a.sql", odd}));
  pump();
  EXPECT_EQ(paths, (std::vector<String>{"/tmp/a.sql", odd}));
  EXPECT_EQ(at, Point(55, 55));
  EXPECT_TRUE(inClient);
  // A finished handle reads as nothing.
  EXPECT_EQ(DragQueryFile(seen, 0xFFFFFFFFu, nullptr, 0), 0u);
  EXPECT_FALSE(DragQueryPoint(seen, &at));
  // Outside the accepting window, or after it stops accepting, the drop is refused.
  EXPECT_FALSE(QtShellSendFileDrop(top, Point(10, 10), {"/tmp/a.sql"}));
  DragAcceptFiles(child, FALSE);
  EXPECT_FALSE(QtShellSendFileDrop(top, Point(40, 50), {"/tmp/a.sql"}));
  EXPECT_FALSE(PostFileDrop(Point(140, 150), {"/tmp/a.sql"}));
  RemoveQtShell();
  win::ResetAll();
}

// Input the window system queued (Qt's posted events) is seen by a peek, with nothing else
// running the message loop: a loop that only handles pending messages keeps the window alive.
// Events delivered while the host is inside such a peek, or painting, are not delivered again
// from inside their own handlers: a peek there takes only what is queued already.
TEST(WinShell, PeekTakesTheWindowSystemsPendingInputWithoutReentering) {
  EnsureShellApplication();
  win::ResetAll();
  InstallQtShell();
  RegisterTestClasses();
  HWND top = CreateWindowEx(0, "TestWnd", "T", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, {});
  HWND child = CreateWindowEx(0, "TestWnd", "C", WS_CHILD | WS_VISIBLE, 20, 30, 100, 100, top);
  std::vector<String> got;
  bool peekInPaint = false, peekInClose = false;
  Handle(child, [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_LBUTTONDOWN) got.push_back("down");
    if (m == WM_KEYDOWN) got.push_back("key " + std::to_string(w));
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(child, &ps);
      EndPaint(child, &ps);
      MSG inner;
      if (peekInPaint && PeekMessage(&inner, {}, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
        got.push_back("click inside the paint");
      return 0;
    }
    return std::nullopt;
  });
  Handle(top, [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_CLOSE) return std::nullopt;
    got.push_back("close");
    MSG inner;
    if (peekInClose && PeekMessage(&inner, {}, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
      got.push_back("click inside the close");
    return 0;  // the window stays
  });
  auto pump = [] {
    MSG m;
    while (PeekMessage(&m, {}, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  };
  pump();
  SetFocus(child);
  // A click and a key, posted as the window system does: one peek brings them in.
  ASSERT_TRUE(QtShellPostMouseClick(top, Point(35, 45)));
  ASSERT_TRUE(QtShellPostKey(top, "Key_F5", true));
  ASSERT_TRUE(QtShellPostKey(top, "Key_F5", false));
  pump();
  EXPECT_EQ(got, (std::vector<String>{"down", "key " + std::to_string(VK_F5)}));
  // An exposed window is repainted by the same peek.
  const int painted = QtShellHostPaintCount(top);
  ASSERT_TRUE(QtShellPostRepaint(top));
  pump();
  EXPECT_GT(QtShellHostPaintCount(top), painted);
  // A close delivered by the peek whose handler peeks: the click posted after it comes later.
  got.clear();
  peekInClose = true;
  ASSERT_TRUE(QtShellPostClose(top));
  ASSERT_TRUE(QtShellPostMouseClick(top, Point(60, 80)));  // apart: no double click
  pump();
  EXPECT_EQ(got, (std::vector<String>{"close", "down"}));
  // The host painting (here for a grab) with a click pending: the paint handler's peek does not
  // deliver it inside Qt's paint.
  got.clear();
  peekInPaint = true;
  InvalidateRect(child, nullptr, TRUE);
  ASSERT_TRUE(QtShellPostMouseClick(top, Point(90, 110)));
  EXPECT_NE(QtShellHostPixel(top, Point(30, 40)), CLR_INVALID);
  peekInPaint = false;
  pump();
  EXPECT_EQ(got, (std::vector<String>{"down"}));
  RemoveQtShell();
  win::ResetAll();
}

// An input method's composition through real Qt input method events: the focused window sees
// the text being converted at each step and the committed text once, as one result, which a
// window that does not read it gets typed as characters.
TEST(WinShell, InputMethodComposesForTheFocusedWindow) {
  EnsureShellApplication();
  win::ResetAll();
  InstallQtShell();
  RegisterTestClasses();
  HWND top = CreateWindowEx(0, "TestWnd", "T", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, {});
  HWND child = CreateWindowEx(0, "TestWnd", "C", WS_CHILD | WS_VISIBLE, 20, 30, 100, 100, top);
  SetFocus(child);
  std::vector<std::string> seen;
  String typed;
  auto read = [](HWND w, LPARAM index) {
    HIMC context = ImmGetContext(w);
    String s(static_cast<std::size_t>(ImmGetCompositionString(context, static_cast<DWORD>(index), nullptr, 0)), '\0');
    ImmGetCompositionString(context, static_cast<DWORD>(index), s.data(), static_cast<DWORD>(s.size()));
    ImmReleaseContext(w, context);
    return s;
  };
  Handle(child, [&](HWND w, UINT m, WPARAM wp, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_IME_STARTCOMPOSITION) seen.push_back("start");
    if (m == WM_IME_ENDCOMPOSITION) seen.push_back("end");
    if (m == WM_IME_COMPOSITION)
      seen.push_back("comp " + read(w, GCS_COMPSTR) + (l & GCS_RESULTSTR ? " result " + read(w, GCS_RESULTSTR) : ""));
    if (m == WM_CHAR) Utf8Append(typed, static_cast<char32_t>(wp));
    return std::nullopt;
  });
  auto pump = [] {
    MSG m;
    while (PeekMessage(&m, {}, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  ASSERT_TRUE(QtShellSendInputMethod(top, "\u306B", ""));
  ASSERT_TRUE(QtShellSendInputMethod(top, "\u306B\u307B\u3093", ""));
  ASSERT_TRUE(QtShellSendInputMethod(top, "", "\u65E5\u672C\u8A9E"));
  pump();
  EXPECT_EQ(seen, (std::vector<std::string>{"start", "comp \u306B", "comp \u306B\u307B\u3093",
                                             "comp  result \u65E5\u672C\u8A9E", "end"}));
  EXPECT_EQ(typed, "\u65E5\u672C\u8A9E");
  // A commit without a composition before it (a dead key) is a composition of one step.
  seen.clear();
  ASSERT_TRUE(QtShellSendInputMethod(top, "", "\u00E9"));
  EXPECT_EQ(seen, (std::vector<std::string>{"start", "comp  result \u00E9", "end"}));
  RemoveQtShell();
  win::ResetAll();
}

// Input that waited in Qt's queue while the program was busy (a loop that pumps only now and
// then) is read with the keys that were down when it came, not with those down when it is
// taken: Alt+H stays a system key (no typed "h"), Shift+click stays a shifted click.
TEST(WinShell, InputThatWaitedKeepsTheModifiersItCameWith) {
  EnsureShellApplication();
  win::ResetAll();
  InstallQtShell();
  RegisterTestClasses();
  HWND top = CreateWindowEx(0, "TestWnd", "T", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, {});
  HWND child = CreateWindowEx(0, "TestWnd", "C", WS_CHILD | WS_VISIBLE, 20, 30, 100, 100, top);
  SetFocus(child);
  std::vector<String> got;
  Handle(child, [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && w == 'H') got.push_back(m == WM_KEYDOWN ? "key H" : "syskey H");
    if (m == WM_CHAR || m == WM_SYSCHAR) got.push_back((m == WM_CHAR ? "char " : "syschar ") + String(1, char(w)));
    if (m == WM_LBUTTONDOWN) got.push_back(w & MK_SHIFT ? "shift click" : "click");
    return std::nullopt;
  });
  ASSERT_TRUE(QtShellPostKey(top, "Key_Alt", true));
  ASSERT_TRUE(QtShellPostKey(top, "Key_H", true, "h"));
  ASSERT_TRUE(QtShellPostKey(top, "Key_H", false));
  ASSERT_TRUE(QtShellPostKey(top, "Key_Alt", false));
  ASSERT_TRUE(QtShellPostKey(top, "Key_Shift", true));
  ASSERT_TRUE(QtShellPostMouseClick(top, Point(35, 45)));
  ASSERT_TRUE(QtShellPostKey(top, "Key_Shift", false));
  MSG m;
  while (PeekMessage(&m, {}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(got, (std::vector<String>{"syskey H", "syschar h", "shift click"}));
  RemoveQtShell();
  win::ResetAll();
}

// The host widget of a destroyed window is freed, also when the window goes inside Qt's
// delivery of an event to that very host (a close from the window system): the program's loops
// only process events, so nothing else would free them.
TEST(WinShell, HostsOfDestroyedWindowsAreFreed) {
  EnsureShellApplication();
  win::ResetAll();
  InstallQtShell();
  RegisterTestClasses();
  auto pump = [] {
    MSG m;
    while (PeekMessage(&m, {}, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  pump();
  const int widgets = QtShellLiveWidgets();
  for (int i = 0; i < 200; ++i) {
    HWND top = CreateWindowEx(0, "TestWnd", "T", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, {});
    ASSERT_TRUE(QtShellHostVisible(top));
    pump();
    if (i % 2)
      DestroyWindow(top);
    else
      ASSERT_TRUE(QtShellSendClose(top));  // the default procedure destroys it
    EXPECT_FALSE(IsWindow(top));
    pump();
  }
  EXPECT_EQ(QtShellLiveWidgets(), widgets);
  RemoveQtShell();
  win::ResetAll();
}
