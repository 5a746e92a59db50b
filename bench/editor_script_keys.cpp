// Keys on a line of 20,000 characters of every script of the editor's test lines (Thai, Khmer,
// Myanmar, Hindi, emoji, CJK, Arabic, Hebrew, Latin with combining accents, tabs, a mix) cost
// what the same key costs on a Latin line of 20,000 characters, the anchor: Home, End, Shift+Home,
// Shift+End, Right and Left at the line's end, Ctrl+Right and Ctrl+Left, typing at its end and in
// its middle, Backspace at its end and in its middle, Delete in its middle, Up to the short line
// above. The SQL editor control as the main window sets it
// up (SQL highlighter, the window's options and scroll width) in a real window of the Qt shell
// (offscreen); each key is handled and painted before the time stops. Every key meets a line never
// seen before: each is timed on a line loaded for it whose words are drawn afresh from the
// script's clusters (a reused line would time the drawing caches). A key's time in a round is the
// median of its presses on several such lines, as many as Latin's take about half a millisecond
// together (5 to 40): on a loaded machine a few presses of a sample meet another process's turn,
// which a single press, or a sum of presses, would take for the key's cost. Rounds interleave the
// scripts, the order turning each round; each ratio is the median of the per-round ratios
// (script / Latin) of one key; the largest is printed last.
// Usage: bench_editor_script_keys [rounds (default 7)] [characters (default 20000)] [script key [walk]]:
// with a script's and a key's numbers, only that key on that script and on Latin (for callgrind:
// --toggle-collect='*PressKey*' counts the script's presses alone, '*PressAnchorKey*' Latin's);
// with walk 1 as well, Ctrl+Left's and Ctrl+Right's word walk alone from the caret, no caret moved
// and nothing painted: what of the key's time is the walk's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchSqlEditor.h"
#include "BenchTiming.h"
#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "tests/editor/ScriptLines.h"

namespace {

// The clusters of a script's sample words, to draw new words from.
std::vector<std::string> Clusters(int Script) {
  const std::string words = scriptlines::kScripts[Script].Words;
  std::vector<std::string> out;
  for (std::size_t p = 0; p < words.size();) {
    const std::size_t e = GraphemeEnd(words, p);
    const std::string c = words.substr(p, e - p);
    if (c != " " && c != "\t" && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    p = e;
  }
  return out;
}

// A line of Chars characters of words of one to six of the clusters, drawn with Rng, a blank or
// (for the script of tabs) now and then a tab between them; no blank at its end.
std::string NewLine(int Script, int Chars, std::mt19937& Rng) {
  const std::vector<std::string> clusters = Clusters(Script);
  const bool tabs = std::string(scriptlines::kScripts[Script].Words).find('\t') != std::string::npos;
  std::u32string s;
  while (static_cast<int>(s.size()) < Chars) {
    if (!s.empty()) s += tabs && Rng() % 3 == 0 ? U'\t' : U' ';
    for (int n = 1 + static_cast<int>(Rng() % 6); n > 0; --n) s += Utf8ToUcs4(clusters[Rng() % clusters.size()]);
  }
  s.resize(static_cast<std::size_t>(Chars));
  if (s.back() == U' ' || s.back() == U'\t') s.back() = U'x';
  return Ucs4ToUtf8(s);
}

struct TKey {
  const char* Name;
  int Start;  // where the caret stands first: 0 the line's start, 1 its middle, 2 its end
  TSxEditorCommand Command;
  char32_t Ch;
};
const TKey kKeys[] = {
    {"End", 0, ecLineEnd, 0},           {"Home", 2, ecLineStart, 0},          {"Shift+End", 0, ecSelLineEnd, 0},
    {"Shift+Home", 2, ecSelLineStart, 0}, {"Left at end", 2, ecLeft, 0},      {"Right in middle", 1, ecRight, 0},
    {"Ctrl+Right", 1, ecWordRight, 0},  {"Ctrl+Left", 1, ecWordLeft, 0},     {"type at end", 2, ecChar, U'q'},
    {"type in middle", 1, ecChar, U'q'}, {"Backspace at end", 2, ecDeleteLastChar, 0},
    {"Backspace middle", 1, ecDeleteLastChar, 0}, {"Delete in middle", 1, ecDeleteChar, 0},
    {"Up from end", 2, ecUp, 0},
};
constexpr int kKeyCount = static_cast<int>(std::size(kKeys));

// The window's scroll width, as the program has it.
struct Editor : TBenchSqlEditor {
  Editor() : TBenchSqlEditor(false, 1024) {}
  bool walkOnly = false;
  // Out of line and not folded into one, so that callgrind can count the presses alone, Latin's apart.
  [[gnu::noipa]] void PressKey(const TKey& K) { Key(K.Command, K.Ch); }
  [[gnu::noipa]] void PressAnchorKey(const TKey& K) { Key(K.Command, K.Ch); }
  // The line loaded, painted, the caret placed and painted: the seconds of the key.
  double Time(const std::string& Line, const TKey& K, bool Anchor) {
    memo->Lines()->Clear();
    memo->Lines()->Add("SELECT 1 FROM RDB$DATABASE");
    memo->Lines()->Add(Line);
    memo->Lines()->Add("end");
    memo->ClearUndo();
    const int chars = memo->Lines()->CharCount(1);
    TBufferCoord at{K.Start == 0 ? 1 : K.Start == 1 ? chars / 2 : chars + 1, 2};
    memo->ProcessCommand(ecGotoXY, 0, &at);
    UpdateWindow(memo->Handle());
    if (walkOnly && (K.Command == ecWordLeft || K.Command == ecWordRight))
      return Seconds([&] {
        const TBufferCoord p = K.Command == ecWordLeft ? memo->PrevWordStartFrom(memo->CaretPos())
                                                       : memo->NextWordStartFrom(memo->CaretPos());
        volatile int keep = p.Char;
        (void)keep;
      });
    return Seconds([&] { Anchor ? PressAnchorKey(K) : PressKey(K); });
  }
  // The key pressed on Presses new lines of the script: the median of their seconds.
  double TimeMedian(int Script, int Chars, const TKey& K, int Presses, std::mt19937& Rng) {
    std::vector<double> t;
    for (int n = 0; n < Presses; ++n) t.push_back(Time(NewLine(Script, Chars, Rng), K, Script == 0));
    return Median(t);
  }
};

}  // namespace

int main(int argc, char** argv) {
  StartQtShell();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int chars = argc > 2 ? std::max(100, std::atoi(argv[2])) : 20000;
  constexpr int kScripts = scriptlines::kEveryScript;
  // One script's key alone, against Latin's.
  const int onlyScript = argc > 4 ? std::clamp(std::atoi(argv[3]), 1, kScripts - 1) : -1;
  const int onlyKey = argc > 4 ? std::clamp(std::atoi(argv[4]), 0, kKeyCount - 1) : -1;
  auto timed = [&](int script, int key) {
    return onlyScript < 0 || ((script == 0 || script == onlyScript) && key == onlyKey);
  };
  Editor editor;
  editor.walkOnly = onlyScript >= 0 && argc > 5 && std::atoi(argv[5]) == 1;
  std::mt19937 rng(20261215);
  // Presses of each key in a sample: Latin's about half a millisecond together, from a round of
  // five (which also warms the program up).
  constexpr double kSample = 0.5e-3;
  int presses[kKeyCount] = {};
  for (int key = 0; key < kKeyCount; ++key) {
    if (onlyScript >= 0 && key != onlyKey) continue;
    const double one = editor.TimeMedian(0, chars, kKeys[key], 5, rng);
    presses[key] = std::clamp(static_cast<int>(kSample / std::max(one, 1e-9)), 5, 40);
  }
  std::printf("rounds %d; each key on lines of %d characters of each script against Latin's\n", rounds, chars);
  // times[script][key] per round (seconds a press), ratios to Latin (script 0) per round.
  std::vector<double> times[kScripts][kKeyCount], ratios[kScripts][kKeyCount];
  for (int r = 0; r < rounds; ++r) {
    double t[kScripts][kKeyCount] = {};
    for (int k = 0; k < kScripts; ++k) {
      const int script = (k + r) % kScripts;
      for (int key = 0; key < kKeyCount; ++key)
        if (timed(script, key))
          t[script][key] = editor.TimeMedian(script, chars, kKeys[key], presses[key], rng);
    }
    for (int script = 0; script < kScripts; ++script)
      for (int key = 0; key < kKeyCount; ++key)
        if (timed(script, key)) {
          times[script][key].push_back(t[script][key]);
          ratios[script][key].push_back(t[script][key] / t[0][key]);
        }
  }
  std::printf("%-16s", editor.walkOnly ? "us (ratio)" : "ms (ratio)");
  for (int key = 0; key < kKeyCount; ++key)
    if (onlyScript < 0 || key == onlyKey) std::printf(" %16s", kKeys[key].Name);
  std::printf("\n%-16s", "presses a round");
  for (int key = 0; key < kKeyCount; ++key)
    if (onlyScript < 0 || key == onlyKey) std::printf(" %16d", presses[key]);
  std::printf("\n");
  double worst = 0;
  std::string worstName;
  for (int script = 0; script < kScripts; ++script) {
    if (onlyScript >= 0 && script != 0 && script != onlyScript) continue;
    std::printf("%-16s", scriptlines::kScripts[script].Name);
    for (int key = 0; key < kKeyCount; ++key) {
      if (!timed(script, key)) continue;
      const double ratio = Median(ratios[script][key]);
      std::printf("  %7.4f (%5.2f)", Median(times[script][key]) * (editor.walkOnly ? 1e6 : 1e3), ratio);
      if (script > 0 && ratio > worst) {
        worst = ratio;
        worstName = std::string(scriptlines::kScripts[script].Name) + ", " + kKeys[key].Name;
      }
    }
    std::printf("\n");
  }
  std::printf("ratio (a key on a line of %d characters of a script / on Latin, largest, %s): %.2f\n", chars,
              worstName.c_str(), worst);
  return 0;
}
