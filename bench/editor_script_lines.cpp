// Typing at the end of a line of 100,000 characters costs what it costs at the end of a line of
// 300, in Thai, Khmer, Myanmar, Hindi and emoji (characters that outnumber their cells) as in
// Cyrillic and Latin (a character a cell). The SQL editor control as the main window sets it up
// (SQL highlighter, the window's options and scroll width), in a real window of the Qt shell
// (offscreen), each key handled and painted before the next: End, then a letter typed, as the
// first keystroke after the line is loaded and as one of a run of letters typed on. Rounds
// interleave the short and the long line of each script; each ratio is the median of the
// per-round ratios (long / short). Each script's time on the long line beside Cyrillic's tells
// what its glyphs cost to draw (as much on the short line); the largest long / short ratio is
// printed last.
// Usage: bench_editor_script_lines [rounds (default 7)].
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSqlEditor.h"
#include "BenchTiming.h"
#include "tests/editor/ScriptLines.h"

namespace {

constexpr int kShort = 300, kLong = 100000, kRun = 8;

std::string CyrillicLine(int Chars) {
  const std::u32string words = Utf8ToUcs4("\u0432\u044B\u0431\u0440\u0430\u0442\u044C \u0437\u0430\u043F\u0438\u0441\u0438 "
                                          "\u0438\u0437 \u0442\u0430\u0431\u043B\u0438\u0446\u044B");
  std::u32string s;
  while (static_cast<int>(s.size()) < Chars) s += words + U' ';
  s.resize(static_cast<std::size_t>(Chars));
  s.back() = U'x';
  return Ucs4ToUtf8(s);
}

// The window's scroll width, as the program has it.
struct Editor : TBenchSqlEditor {
  Editor() : TBenchSqlEditor(false, 1024) {}
  // The line loaded and the caret at its end: the seconds of the first letter typed there and the
  // median of a run typed on.
  void Time(const std::string& line, double& first, double& run) {
    memo->Lines()->Clear();
    memo->Lines()->Add("SELECT 1 FROM RDB$DATABASE");
    memo->Lines()->Add(line);
    memo->ClearUndo();
    TBufferCoord at{1, 2};
    memo->ProcessCommand(ecGotoXY, 0, &at);
    UpdateWindow(memo->Handle());
    const int chars = memo->Lines()->CharCount(1);
    Key(ecLineEnd);
    first = Seconds([&] { Key(ecChar, U'x'); });
    std::vector<double> times;
    for (int k = 0; k < kRun; ++k) times.push_back(Seconds([&] { Key(ecChar, U'q'); }));
    run = Median(times);
    if (memo->Lines()->CharCount(1) != chars + 1 + kRun) std::printf("(the letters did not all go in)\n");
  }
};

}  // namespace

int main(int argc, char** argv) {
  StartQtShell();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  Editor editor;
  std::printf("rounds %d; typing at the end of a line of %d and of %d characters, first after the load and in a run of %d\n",
              rounds, kShort, kLong, kRun);
  double worst = 0, cyrillic = 0;
  std::string worstName;
  for (int script = -1; script < scriptlines::kScriptCount; ++script) {
    const char* name = script < 0 ? "Cyrillic" : scriptlines::kScripts[script].Name;
    const std::string lines[2] = {script < 0 ? CyrillicLine(kShort) : scriptlines::ScriptLine(script, kShort),
                                  script < 0 ? CyrillicLine(kLong) : scriptlines::ScriptLine(script, kLong)};
    std::vector<double> times[2][2], ratios[2];
    for (int r = 0; r < rounds; ++r) {
      double t[2][2];
      // Which goes first alternates, so neither always finds the processor warm.
      for (int k = 0; k < 2; ++k) {
        const int which = (r + k) % 2;
        editor.Time(lines[which], t[which][0], t[which][1]);
      }
      for (int m = 0; m < 2; ++m) {
        times[m][0].push_back(t[0][m]);
        times[m][1].push_back(t[1][m]);
        ratios[m].push_back(t[1][m] / t[0][m]);
      }
    }
    const double run = Median(times[1][1]);
    if (script < 0) cyrillic = run;
    std::printf("%-8s first %7.3f / %7.3f ms ratio %5.2f | in a run %7.3f / %7.3f ms ratio %5.2f | long line's run "
                "%5.2f x Cyrillic's\n",
                name, Median(times[0][0]) * 1e3, Median(times[0][1]) * 1e3, Median(ratios[0]),
                Median(times[1][0]) * 1e3, run * 1e3, Median(ratios[1]), run / cyrillic);
    for (int m = 0; m < 2; ++m)
      if (Median(ratios[m]) > worst) {
        worst = Median(ratios[m]);
        worstName = std::string(name) + (m ? ", in a run" : ", first after the load");
      }
  }
  std::printf("ratio (%d / %d characters, typing at the end, largest, %s): %.2f\n", kLong, kShort, worstName.c_str(), worst);
  return 0;
}
