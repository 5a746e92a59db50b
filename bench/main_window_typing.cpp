// Typing into a big SQL file costs what it costs in a small one: the main window with a file of
// 1 MB and one with a file of 200 MB (an SQL dump: INSERT statements of about 120 characters),
// each opened through Open SQL, the editor focused, and keys pressed as a user presses them
// (key down, the character, key up, then the window painted and the actions updated as when
// the program is idle): a word typed at the start of the text and Backspace over it, and
// Shift+Left and Shift+Right moving the end of a selection of the whole text (Ctrl+A), each
// keystroke timed. Everything the window does per keystroke (the Save action's state, the
// editing actions' states, the caret panel) runs as in the program. Rounds interleave the two
// windows; each ratio is the median of the per-round ratios of the median keystroke
// (200 MB / 1 MB); the largest is printed last.
// Usage: bench_main_window_typing [rounds (default 9)] [size of the big file in MB (default 200)].
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchTiming.h"
#include "analyzer/ui/MainForm.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/win/TestDriver.h"

namespace {

// An SQL dump of about `bytes` bytes, written to `name`.
void WriteDump(const std::string& name, std::size_t bytes) {
  std::ofstream out(name, std::ios::binary);
  std::string line;
  std::size_t written = 0;
  for (long i = 1; written < bytes; ++i) {
    line = "INSERT INTO CUSTOMERS (ID, NAME, CITY, NOTE) VALUES (" + std::to_string(i) + ", 'Customer " +
           std::to_string(i) + "', 'City " + std::to_string(i % 997) + "', 'a note of some length');\n";
    out << line;
    written += line.size();
  }
}

struct Window {
  TfrmMain* form = new TfrmMain(nullptr);
  explicit Window(const std::string& file) {
    form->Show();
    SetFileDialogProvider([file](TOpenDialog& d) {
      d.FileName = file;
      return true;
    });
    form->actOpenSQL->Execute();
    SetFileDialogProvider(nullptr);
  }
  ~Window() { form->Free(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
};

// The median time of one keystroke in the window: typing a word at the start of the text and
// taking it back with Backspace, or moving the end of a selection of the whole text.
double Keystroke(TTestSession& s, Window& w, bool selecting) {
  w.form->memSQL->Control()->SetFocus();
  std::vector<double> times;
  auto key = [&](WORD vk, const String& text) {
    times.push_back(Seconds([&] {
      s.Key(vk, text);
      UpdateWindow(w.form->Handle());
      Application->DoIdle();  // the actions' states, as the program's loop updates them
    }));
  };
  s.KeyDown(VK_CONTROL);
  s.Key(selecting ? 'A' : VK_HOME);
  s.KeyUp(VK_CONTROL);
  if (selecting) {
    s.KeyDown(VK_SHIFT);
    for (int i = 0; i < 6; ++i) key(VK_LEFT, {});
    for (int i = 0; i < 6; ++i) key(VK_RIGHT, {});
    s.KeyUp(VK_SHIFT);
    s.Key(VK_LEFT);
    return Median(times);
  }
  for (char c : std::string("select")) key(static_cast<WORD>(c - 'a' + 'A'), String(1, c));
  for (int i = 0; i < 6; ++i) key(VK_BACK, "\b");
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::size_t bigMb = argc > 2 ? static_cast<std::size_t>(std::max(2, std::atoi(argv[2]))) : 200;
  TTestSession s;
  SetFontSource(std::make_shared<FixedFontSource>());
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vt-bench-typing-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string small = (dir / "small.sql").string(), big = (dir / "big.sql").string();
  WriteDump(small, std::size_t{1} << 20);
  WriteDump(big, bigMb << 20);
  const char* const names[2] = {"typing", "extending a selection of the whole text"};
  std::vector<double> ratios[2], times[2][2];
  {
    Window w1(small);
    Window w2(big);
    std::filesystem::remove_all(dir);  // loaded: the files are no longer needed
    if (w1.form->memSQL->Lines()->Count() < 1000 || w2.form->memSQL->Lines()->Count() < 1000) {
      std::printf("the files did not load\n");
      return 1;
    }
    std::printf("lines: %d and %d; rounds %d, 12 keystrokes each\n", w1.form->memSQL->Lines()->Count(),
                w2.form->memSQL->Lines()->Count(), rounds);
    for (int r = 0; r < rounds; ++r) {
      for (int op = 0; op < 2; ++op) {
        // Alternate which window goes first, so that neither always follows the other.
        double t[2];
        for (int k = 0; k < 2; ++k) {
          const int which = (r + k) % 2;
          t[which] = Keystroke(s, which == 0 ? w1 : w2, op == 1);
        }
        times[op][0].push_back(t[0]);
        times[op][1].push_back(t[1]);
        ratios[op].push_back(t[1] / t[0]);
      }
    }
  }
  SetFontSource(nullptr);
  double largest = 0;
  for (int op = 0; op < 2; ++op) {
    std::printf("%s: median keystroke 1 MB %.3f ms, %zu MB %.3f ms, ratio %.2f\n", names[op],
                Median(times[op][0]) * 1000, bigMb, Median(times[op][1]) * 1000, Median(ratios[op]));
    largest = std::max(largest, Median(ratios[op]));
  }
  std::printf("largest ratio %zu MB / 1 MB (goal <= 1.5): %.2f\n", bigMb, largest);
  return 0;
}
