// The window system's user-interface thread dispatcher: calls from workers run in the loop.

#include <gtest/gtest.h>

#include <thread>

#include "WinTestUtil.h"
#include "platform/win/WinUiThread.h"
#include "support/ExceptionText.h"

namespace {

// Errors that reach the application's handler.
struct HandledErrors {
  std::vector<String> messages;
  HandledErrors() {
    SetExceptionHandler([this](std::exception_ptr e) { messages.push_back(ExceptionText(e)); });
  }
  ~HandledErrors() { SetExceptionHandler({}); }
};
}  // namespace

TEST(WindowUiDispatcher, CallsFromWorkersRunInOrderInTheMessageLoopAndErrorsGoToTheHandler) {
  TTestSession session;
  HandledErrors handled;
  TWindowUiDispatcher ui;
  std::vector<int> ran;
  std::thread::id uiThread = std::this_thread::get_id(), ranOn;
  std::thread worker([&] {
    ui.Post([&] {
      ran.push_back(1);
      ranOn = std::this_thread::get_id();
    });
    ui.Post([] { throw Exception("end failed"); });
    ui.Post([&] { ran.push_back(3); });
  });
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs until the loop gets to it
  session.ProcessMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_EQ(ranOn, uiThread);
  EXPECT_EQ(handled.messages, (std::vector<String>{"end failed"}));

  // The default is such a window, made again when the window layer was reset.
  TUiThreadDispatcher& d = DefaultUiThreadDispatcher();
  HWND first = static_cast<TWindowUiDispatcher&>(d).Handle();
  EXPECT_TRUE(IsWindow(first));
  DestroyWindow(first);
  EXPECT_EQ(&DefaultUiThreadDispatcher(), &d);
  EXPECT_TRUE(IsWindow(static_cast<TWindowUiDispatcher&>(d).Handle()));
  d.Post([&] { ran.push_back(4); });
  session.ProcessMessages();
  EXPECT_EQ(ran.back(), 4);

  // A waiting thread runs the queue itself; the messages posted for it then find nothing.
  d.Post([&] { ran.push_back(5); });
  d.Post([] { throw Exception("run early"); });
  EXPECT_EQ(d.ProcessPending(), 2);
  EXPECT_EQ(ran.back(), 5);
  EXPECT_EQ(handled.messages.back(), "run early");
  session.ProcessMessages();
  EXPECT_EQ(ran.size(), 4u);
}

// A window recreated (the window layer reset) keeps the calls queued for the old one: a worker's
// end posted just before must still run, once, and in order with what is posted afterwards.
TEST(WindowUiDispatcher, CallsQueuedWhenTheWindowIsRecreatedStillRunOnce) {
  TTestSession session;
  TUiThreadDispatcher& d = DefaultUiThreadDispatcher();
  std::vector<int> ran;
  std::thread worker([&] {
    d.Post([&] { ran.push_back(1); });
    d.Post([&] { ran.push_back(2); });
  });
  worker.join();
  DestroyWindow(static_cast<TWindowUiDispatcher&>(d).Handle());
  session.ProcessMessages();
  EXPECT_TRUE(ran.empty()) << "no window yet: the calls wait";
  d.Post([&] { ran.push_back(3); });  // the user-interface thread makes the window again
  session.ProcessMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  DestroyWindow(static_cast<TWindowUiDispatcher&>(d).Handle());
  std::thread([&] { d.Post([&] { ran.push_back(4); }); }).join();
  WindowUiDispatcher();
  session.ProcessMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

// The platform's repeating timer for code without windows ticks in the message loop until
// stopped; started off the user-interface thread it does not tick at all.
TEST(SystemTimer, TicksInTheLoopUntilStopped) {
  TTestSession session;
  int ticks = 0;
  std::function<void()> stop = StartSystemTimer(300000, [&] { ++ticks; });
  ASSERT_TRUE(stop);
  session.Clock().AdvanceMs(299999);
  session.ProcessMessages();
  EXPECT_EQ(ticks, 0);
  session.Clock().AdvanceMs(1);
  session.ProcessMessages();
  EXPECT_EQ(ticks, 1);
  session.Clock().AdvanceMs(300000);
  session.ProcessMessages();
  EXPECT_EQ(ticks, 2);
  stop();
  session.Clock().AdvanceMs(600000);
  session.ProcessMessages();
  EXPECT_EQ(ticks, 2);
  std::function<void()> offThread;
  std::thread([&] { offThread = StartSystemTimer(10, [&] { ++ticks; }); }).join();
  EXPECT_FALSE(offThread);
}
