// Forms and the application: modal forms, message boxes answered through the test driver,
// timers on the fake clock, threads ending on the user-interface thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "FormsTestUtil.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Threads.h"
#include "platform/win/QtShell.h"

using Lines = std::vector<String>;

namespace {
// The two buttons carry modal results, so a click or its key equivalent ends ShowModal without any
// handler here. The edit is created first, and the modal test expects it to have the focus when
// the form opens.
struct TDialogForm : TForm {
  TDialogForm() : TForm(nullptr) {
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(200, 100);
    edit = new TEdit(this);
    edit->SetParent(this);
    edit->SetBounds(10, 10, 100, 21);
    ok = new TButton(this);
    ok->SetParent(this);
    ok->SetBounds(10, 60, 75, 25);
    ok->SetModalResult(mrOk);
    // Return must reach this button while the edit has the focus, just as Escape must reach the
    // cancel button; the keyboard steps of the modal test rest on both settings.
    ok->SetDefault(true);
    cancel = new TButton(this);
    cancel->SetParent(this);
    cancel->SetBounds(100, 60, 75, 25);
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
  }
  TEdit* edit;
  TButton *ok, *cancel;
};
}  // namespace

// ShowModal returns only when the form has closed, so the scripts are registered beforehand and
// run in order from inside its loop. Each one relies on the input queued by the one before having
// been handled.
TEST(FormModal, EndsByModalResultAndRespectsCloseQuery) {
  TFormsSession s;
  TForm owner(nullptr);
  owner.SetBounds(0, 0, 300, 300);
  owner.Show();
  TDialogForm d;
  // Starts false so that Return is refused. The third script sets it to true, and it stays true
  // for the Escape run further down.
  bool allow = false;
  int queries = 0;
  d.OnCloseQuery = [&](TObject*, bool& can) {
    ++queries;
    can = allow;
  };
  s.Script([&] { s.QueueKey('A', true, "a"), s.QueueKey('A', false); });
  s.Script([&] {
    EXPECT_FALSE(IsWindowEnabled(owner.Handle())) << "the other forms are disabled while the modal one runs";
    EXPECT_TRUE(d.edit->Focused());
    s.QueueKey(VK_RETURN, true), s.QueueKey(VK_RETURN, false);
  });
  s.Script([&] {
    EXPECT_TRUE(d.Visible()) << "CloseQuery said no: the form stays";
    allow = true;
    // Worked out here and not before ShowModal, because the form is centred as it is shown and the
    // screen position of the button changes with it.
    POINT p = TFormsSession::At(d.ok, 5, 5);
    s.QueueMove(p), s.QueuePress(), s.QueueRelease();
  });
  EXPECT_EQ(d.ShowModal(), mrOk);
  // One query from the refused Return and one from the accepted click.
  EXPECT_EQ(queries, 2);
  EXPECT_FALSE(d.Visible());
  EXPECT_EQ(d.edit->Text(), "a");
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  // Centred on the work area.
  EXPECT_EQ(d.Left(), (1024 - d.Width()) / 2);
  // Escape presses the cancel button; a visible form cannot be made modal.
  s.Script([&] { s.QueueKey(VK_ESCAPE, true), s.QueueKey(VK_ESCAPE, false); });
  EXPECT_EQ(d.ShowModal(), mrCancel);
  d.Show();
  EXPECT_THROW(d.ShowModal(), EInvalidOperation);
}

// Each call blocks until its box is answered, so the script that reads the box and queues the keys
// has to be registered before the call.
TEST(FormModal, MessageBoxesAnsweredByTheDriver) {
  TFormsSession s;
  Application->SetTitle("InterBase Vantorelle");
  struct Case {
    UINT flags;
    std::vector<WORD> keys;
    int expected;
  };
  // Return takes the default button, which MB_DEFBUTTON2 moves from Yes to No. Escape answers No
  // where there is no Cancel. In the last row Tab moves the focus from Yes to No before Return
  // presses it.
  const Case cases[] = {
      {MB_OK, {VK_RETURN}, IDOK},
      {MB_YESNO | MB_ICONQUESTION, {VK_RETURN}, IDYES},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
      {MB_YESNO, {VK_ESCAPE}, IDNO},
      {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
      {MB_YESNOCANCEL, {VK_TAB, VK_RETURN}, IDNO},
  };
  for (const Case& c : cases) {
    // Copied out while the box is up, since the box is no longer there to ask once MessageBox has
    // returned.
    String text, caption;
    s.Script([&] {
      auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
      // A failed ASSERT returns from this lambda only, which keeps the lines below from using a
      // null box.
      ASSERT_NE(box, nullptr);
      text = box->MessageText();
      caption = box->Caption();
      for (WORD k : c.keys) s.QueueKey(k, true), s.QueueKey(k, false);
    });
    EXPECT_EQ(MessageBox(HWND(), "Proceed?", "Title", c.flags), c.expected) << c.flags;
    EXPECT_EQ(text, "Proceed?");
    EXPECT_EQ(caption, "Title");
  }
  // The standard error display: the title as caption, a full stop added.
  Application->OnException = nullptr;
  String shown;
  s.Script([&] {
    shown = dynamic_cast<TMessageForm*>(Screen->ActiveForm())->MessageText() + " | " + Screen->ActiveForm()->Caption();
    s.QueueKey(VK_RETURN, true), s.QueueKey(VK_RETURN, false);
  });
  try {
    throw Exception("Unable to complete network request");
  } catch (...) {
    // The call passes only a sender, so the exception has to be the one being handled: it must
    // stay inside the catch block.
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(shown, "Unable to complete network request. | InterBase Vantorelle");
  // MessageDlg answers modal results, with the type as caption.
  s.Script([&] {
    shown = Screen->ActiveForm()->Caption();
    // Tab moves the focus from Yes to No, and Space presses the focused button, hence mrNo.
    s.QueueKey(VK_TAB, true), s.QueueKey(VK_TAB, false), s.QueueKey(VK_SPACE, true, " "), s.QueueKey(VK_SPACE, false);
  });
  EXPECT_EQ(MessageDlg("Delete?", mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0), mrNo);
  EXPECT_EQ(shown, "Warning");
}

// A box never outgrows the work area: a text taller than the screen scrolls in the room the
// buttons leave, its start (the message) in view and its end reachable; the buttons stay on
// the screen. A short text shows whole, with no scroll bar.
TEST(FormModal, MessageBoxesFitTheWorkArea) {
  TFormsSession s;
  // This text is tall through wrapping: 300 repeats of 14 characters make a paragraph of 4200 with
  // no line break. The other long text is tall through its 200 short lines.
  String plan = "Raise the parser's budget in the options.\r\n\r\nPLAN (CUSTOMERS INDEX (";
  for (int i = 0; i < 300; ++i) plan += "PK_CUSTOMERS, ";
  String lines;
  for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
  struct Case {
    String text;
    UINT flags;
    bool scrolls;
  };
  const Case cases[] = {{plan, MB_OK | MB_ICONSTOP, true},
                        {lines, MB_YESNO | MB_ICONQUESTION, true},
                        {"Proceed?", MB_OK, false},
                        {"Proceed?", MB_OKCANCEL | MB_ICONWARNING, false}};
  for (const Case& c : cases) {
    // Problems are collected as text and compared after the box has closed, so one run reports
    // every fault and the box still gets its answer.
    String faults;
    s.Script([&] {
      auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
      ASSERT_NE(box, nullptr);
      const TRect work = Screen->WorkAreaRect();
      if (box->Left() < work.left || box->Top() < work.top || box->Left() + box->Width() > work.right ||
          box->Top() + box->Height() > work.bottom)
        faults += "box outside the work area; ";
      const TPoint client = box->ClientToScreen(TPoint{0, 0});
      auto* message = dynamic_cast<TControl*>(box->FindComponent("Message"));
      auto* scroll = dynamic_cast<TScrollBox*>(box->FindComponent("MessageScroll"));
      // Both points are in screen coordinates, so the check for a 12 pixel margin holds whether
      // the message sits on the form or inside the scroll box.
      if (message->ClientToScreen(TPoint{0, 0}).y != client.y + 12) faults += "message not at the top; ";
      // Only a text that needs scrolling gets the scroll box; otherwise the lookup yields null,
      // and that is what a short text must show.
      if ((scroll != nullptr) != c.scrolls) faults += "scrolls? ";
      if (scroll) {
        SCROLLINFO bar;
        bar.fMask = SIF_ALL;
        GetScrollInfo(scroll->Handle(), SB_VERT, &bar);
        // nMax is the last position, not a count: a text 2600 pixels high has nMax 2599. The page
        // is the part in view.
        if (bar.nMax + 1 != message->Height() || static_cast<int>(bar.nPage) != scroll->ClientHeight())
          faults += "scroll bar not over the text; ";
        // The wheel over the focused button turns the text.
        SendMessage(box->Buttons(0)->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
        if (scroll->VertPosition() <= 0) faults += "the wheel does not scroll; ";
        // Far past any real range, so the position must be held at its maximum; the lower edge of
        // the text then meets the lower edge of the view.
        scroll->SetVertPosition(1 << 30);
        const int end = message->ClientToScreen(TPoint{0, message->Height()}).y;
        if (end != scroll->ClientToScreen(TPoint{0, scroll->ClientHeight()}).y) faults += "end not reachable; ";
      }
      for (int i = 0; i < box->ButtonCount(); ++i) {
        TButton* b = box->Buttons(i);
        if (b->Left() < 0 || b->Top() < 0 || b->Left() + b->Width() > box->ClientWidth() ||
            b->Top() + b->Height() > box->ClientHeight())
          faults += b->Caption() + " out of the box; ";
      }
      s.QueueKey(VK_RETURN, true), s.QueueKey(VK_RETURN, false);
    });
    // The low four bits of the flags hold the set of buttons and the icon lies above them, so the
    // mask finds MB_YESNO in either case. Return takes the first button, Yes or OK.
    EXPECT_EQ(MessageBox(HWND(), c.text, "Title", c.flags), (c.flags & 0xF) == MB_YESNO ? IDYES : IDOK);
    EXPECT_EQ(faults, "") << c.text.substr(0, 40);
  }
}

// Each kind of box shows the platform's own picture for it, drawn whole; a plain box none.
TEST(FormModal, MessageBoxesShowThePlatformsIcons) {
  TFormsSession s;
  EnsureShellApplication();
  std::vector<std::vector<Pixel>> seen;
  for (TMsgDlgType type : {mtError, mtWarning, mtInformation, mtConfirmation}) {
    // The box is only built and never shown; its picture must be there after construction.
    TMessageForm box("Title", "Text", type, {{"OK", mrOk}}, 0, mrOk);
    auto* image = dynamic_cast<TImage*>(box.FindComponent("Image"));
    ASSERT_NE(image, nullptr) << type;
    TBitmap* picture = image->Picture()->Bitmap();
    ASSERT_GE(picture->Width(), 16) << type;
    EXPECT_EQ(image->Width(), picture->Width()) << type;
    std::vector<Pixel> pixels;
    for (int y = 0; y < picture->Height(); ++y)
      for (int x = 0; x < picture->Width(); ++x) pixels.push_back(picture->Pixels()->At(x, y));
    // std::unique drops only neighbouring duplicates, so a copy is sorted to count the distinct
    // colours. The unsorted pixels are kept for comparing whole pictures with those of the earlier
    // types.
    std::vector<Pixel> colours = pixels;
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 3) << type;  // a picture, not a blank
    EXPECT_EQ(std::count(seen.begin(), seen.end(), pixels), 0) << type;
    seen.push_back(pixels);
  }
  TMessageForm plain("Title", "Text", mtCustom, {{"OK", mrOk}}, 0, mrOk);
  EXPECT_EQ(plain.FindComponent("Image"), nullptr);
}

TEST(FormTimer, TicksOnTheFakeClock) {
  TFormsSession s;
  TTimer t(nullptr);
  int ticks = 0;
  t.SetInterval(100);
  t.SetOnTimer([&](TObject*) { ++ticks; });
  // Ticks fall at 100, 200 and 300; the remaining 50 do not make another.
  s.Advance(350);
  EXPECT_EQ(ticks, 3);
  t.SetEnabled(false);
  s.Advance(500);
  EXPECT_EQ(ticks, 3);
  t.SetEnabled(true);
  t.SetInterval(0);  // no interval: no timer
  s.Advance(500);
  EXPECT_EQ(ticks, 3);
  // A failing tick goes to the application's handler and the timer keeps running.
  Lines errors;
  Application->OnException = [&](TObject* sender, Exception& e) {
    errors.push_back(e.Message() + (sender == &t ? " (timer)" : ""));
  };
  t.SetOnTimer([&](TObject*) {
    ++ticks;
    throw Exception("tick failed");
  });
  // The timer is still enabled, so an interval above zero starts it again. Ticks at 50 and 100
  // take the count from 3 to 5, the second one after the first has thrown.
  t.SetInterval(50);
  s.Advance(100);
  // The handler refers to locals that are destroyed before the session, so it must not outlast
  // them.
  Application->OnException = nullptr;
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(errors, (Lines{"tick failed (timer)", "tick failed (timer)"}));
}

namespace {
// Records the thread that runs Execute, then the thread that runs the synchronized call, in that
// order, and ends by a return value or an exception.
class TWorker : public TThread {
public:
  // The base is created suspended, so that FreeOnTerminate and OnTerminate can be set before Start
  // lets Execute run.
  explicit TWorker(std::vector<std::thread::id>* ids, bool fail, bool* freed = nullptr)
      : TThread(true), fIds(ids), fFail(fail), fFreed(freed) {}
  // The flag belongs to the caller and must outlive the worker; it is the only sign that a
  // self-freeing worker is gone.
  ~TWorker() override {
    if (fFreed) *fFreed = true;
  }

protected:
  void Execute() override {
    fIds->push_back(std::this_thread::get_id());
    // Synchronize waits until the call has run, so the two threads never append to the list at the
    // same time.
    Synchronize([this] { fIds->push_back(std::this_thread::get_id()); });
    // Thrown after both ids are recorded, so the failing run also leaves two entries; ReturnValue
    // is then not set.
    if (fFail) throw Exception("lost connection");
    ReturnValue = 7;
  }

private:
  std::vector<std::thread::id>* fIds;
  bool fFail;
  bool* fFreed;
};
}  // namespace

TEST(FormThread, CompletionRunsOnTheUserInterfaceThread) {
  TFormsSession s;
  for (bool fail : {false, true}) {
    std::vector<std::thread::id> ids;
    std::thread::id terminatedOn;
    bool done = false, freed = false;
    String fatal;
    auto* w = new TWorker(&ids, fail, &freed);
    // Set before Start, since the thread may end at any moment after it. From then on the test
    // does not touch w.
    w->FreeOnTerminate = true;
    w->OnTerminate = [&](TObject* sender) {
      terminatedOn = std::this_thread::get_id();
      // Read inside the handler, because the worker frees itself afterwards.
      fatal = static_cast<TThread*>(sender)->FatalMessage();
      done = true;
    };
    w->Start();
    // Both the synchronized call and OnTerminate need this thread to handle messages. The guard
    // limits the number of messages handled, not the time spent.
    for (int guard = 0; guard < 1000 && !done; ++guard) Application->HandleMessage();
    ASSERT_TRUE(done);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], std::this_thread::get_id()) << "Execute runs on its own thread";
    EXPECT_EQ(ids[1], std::this_thread::get_id()) << "Synchronize runs on the UI thread";
    EXPECT_EQ(terminatedOn, std::this_thread::get_id());
    EXPECT_EQ(fatal, fail ? "lost connection" : "");
    // The thread frees itself once it has queued its end: wait for it, so that no worker posts to
    // the dispatcher while the session takes it down.
    for (int guard = 0; guard < 1000 && !freed; ++guard) {
      // Takes what is waiting and returns, so that the flag is tested again each round; with the
      // sleep, the loop naps for at least a second before it gives up.
      Application->ProcessMessages();
      if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(freed);
  }
  // WaitFor on the UI thread runs the synchronized calls meanwhile.
  std::vector<std::thread::id> ids;
  TWorker w(&ids, false);
  w.Start();
  // If waiting here blocked the synchronized call, the worker and this thread would wait for each
  // other for ever.
  EXPECT_EQ(w.WaitFor(), 7);
  EXPECT_EQ(ids.size(), 2u);
}

TEST(FormConstraints, HoldForTheProgramAndForWindowMoves) {
  TFormsSession s;
  TForm f(nullptr);
  f.Constraints()->MinWidth = 480;
  f.Constraints()->MinHeight = 260;
  // The same least and greatest height fixes the height, while the width is only bounded from
  // below.
  f.Constraints()->MaxHeight = 260;
  f.SetBounds(10, 10, 300, 400);
  // The width rises from 300 to 480 and the height falls from 400 to 260; the position is kept.
  EXPECT_EQ(f.BoundsRect(), Bounds(10, 10, 480, 260));
  f.Show();
  SetWindowPos(f.Handle(), HWND(), 10, 10, 200, 500, SWP_NOZORDER | SWP_NOACTIVATE);  // as a user's drag would
  EXPECT_EQ(f.Width(), 480);
  EXPECT_EQ(f.Height(), 260);
  // The window itself must have the constrained size, not just the properties of the form.
  RECT r;
  GetWindowRect(f.Handle(), &r);
  EXPECT_EQ(r, Bounds(10, 10, 480, 260));
}

// A form that sizes in whole rows of 20 pixels and refuses to grow wider than 600.
struct TRowSizedForm : TForm {
  TRowSizedForm() : TForm(nullptr) {}
  // Both sizes are passed by reference and may be changed; false drops the whole request.
  // Whole-number division rounds down: 245 / 20 * 20 is 240.
  bool CanResize(int& NewWidth, int& NewHeight) override {
    ++asked;
    if (NewWidth > 600) return false;
    NewHeight = NewHeight / 20 * 20;
    return true;
  }
  int asked = 0;
};

TEST(FormConstraints, CanResizeAdjustsOrRefusesBeforeTheConstraints) {
  TFormsSession s;
  TRowSizedForm f;
  f.Constraints()->MinHeight = 100;
  f.SetBounds(0, 0, 300, 200);
  f.Show();
  // The rows run in order on one form, so a refused row expects the size its predecessor left: 300
  // x 240 in the second, 320 x 320 in the last.
  struct Case {
    bool byUser;
    int w, h;
    int wantW, wantH;
  } cases[] = {
      {false, 300, 245, 300, 240},  // rounded to whole rows
      {false, 700, 400, 300, 240},  // refused: the size stays
      {false, 250, 50, 250, 100},   // rounded to 40, then raised by the constraint
      {true, 320, 333, 320, 320},   // a user's drag is asked too
      {true, 900, 200, 320, 320},
  };
  for (const Case& c : cases) {
    if (c.byUser)
      SetWindowPos(f.Handle(), HWND(), f.Left(), f.Top(), c.w, c.h, SWP_NOZORDER | SWP_NOACTIVATE);
    else
      f.SetBounds(f.Left(), f.Top(), c.w, c.h);
    EXPECT_EQ(f.Width(), c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(f.Height(), c.wantH) << c.w << "x" << c.h;
    RECT r;
    GetWindowRect(f.Handle(), &r);
    EXPECT_EQ(r.right - r.left, c.wantW);
    EXPECT_EQ(r.bottom - r.top, c.wantH);
  }
  // Showing and the resizes above have already raised the count, so only the difference across the
  // move matters.
  const int asked = f.asked;
  f.SetBounds(40, 30, f.Width(), f.Height());  // a move alone asks nothing
  EXPECT_EQ(f.asked, asked);
  EXPECT_EQ(f.Left(), 40);
}
