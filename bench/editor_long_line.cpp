// One keystroke on a very long line costs about what it costs on a short one. The SQL editor
// control as the main window sets it up (SQL highlighter, the window's options), in a real
// window of the Qt shell (offscreen), each key handled and painted before the next: typing,
// Backspace, Delete, Right, Ctrl+Right, End, a click placing the caret, undo and redo of one
// keystroke, Enter and its undo, Tab, an input-method string, overwriting a character,
// Ctrl+Delete, Ctrl+Backspace, and typing with word wrap. Lines of 100 and of 1,000,000
// characters, pure ASCII and with multi-byte characters and tabs, at the start, middle and end
// of the line. Rounds interleave the short and the long line; each operation's ratio is the
// median of the per-round ratios (long / short).
// Each keystroke is timed twice: as the first one after the line is loaded (the load has just
// written the line, and keeps the processor busy for milliseconds longer on the long line), and
// in a run, as one of several keystrokes on the loaded line, each undone before the next where
// it changed the text, as when someone works on the line. The last two lines are the largest
// ratios of each.
// The caret is placed the same way in the window on both lines, inside it and away from its
// edges (for End, where the jump leaves it, so that End scrolls on both lines). Backspace at the
// start and Delete at the end of the line above join the long line with its neighbour. Typing
// with word wrap is also compared on a line of 5,000 characters, which just fills the window,
// against the long line (its largest ratios printed before the last lines).
// Bracket matching (Ctrl+Shift+B) is timed on lines of 100,000 and 1,000,000 characters of
// calls with strings and comments holding brackets, from the first bracket to the last and back:
// the search reads the whole line, so its cost grows with the line but no faster (its largest
// ratio is printed before the keystrokes' last lines).
// A line of 20,000 regional indicators (10,000 flags in one run) against a line of 20,000
// characters of flags each after a blank (runs of two, the same flags to draw): the load and
// keystrokes in its middle (typing, Backspace, Delete, Right, End) cost what they cost on the
// flags apart (the largest ratio printed on its own line).
// The undo memory of select all and delete of a text of 50 MB (lines of SQL): what the undo
// records hold (the heap ClearUndo gives back) against the text's bytes, and what the heap holds
// after ClearUndo beyond what it held before the text was loaded.
// Usage: bench_editor_long_line [rounds (default 5)] [only the operations whose name starts so].
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BenchSqlEditor.h"
#include "BenchTiming.h"
#include "editor/SxEdit.h"
#include "editor/SxHighlighterSQL.h"
#include "platform/forms/Forms.h"
#include "platform/win/QtShell.h"

namespace {

using Clock = std::chrono::steady_clock;

// A line of about `chars` characters: SQL-like words, with multi-byte characters and tabs
// when `mixed`.
std::string MakeLine(int chars, bool mixed) {
  static const char* const ascii[] = {"SELECT", "A.ID,", "'text'", "FROM", "T1", "WHERE", "X", "IN", "(1,", "2)"};
  static const char* const wide[] = {"SELECT", "Ä.ÎD,", "'日本語'", "\tFROM", "T1", "WHERE", "ö", "IN", "(1,", "2)"};
  std::string s;
  int n = 0, i = 0;
  while (n < chars) {
    const std::string w = (mixed ? wide : ascii)[i++ % 10];
    const int len = static_cast<int>(SxCharCount(w));
    if (n + len + 1 > chars) {
      s.append(static_cast<std::size_t>(chars - n), 'z');
      break;
    }
    s += w;
    s += ' ';
    n += len + 1;
  }
  return s;
}

// A line of about `chars` characters between an opening bracket at its start and its partner
// at its end, full of brackets that count and brackets in strings and comments that do not.
std::string MakeBracketLine(int chars, bool mixed) {
  const std::string piece = mixed ? "f(\xC3\xA4, '\xE6\x97\xA5)', /* ( */ \xC3\xB6)\t" : "f(x, ')', /* ( */ y) ";
  const int pieceChars = static_cast<int>(SxCharCount(piece));
  std::string s = "(";
  for (int n = 2; n + pieceChars <= chars; n += pieceChars) s += piece;
  return s + ")";
}

struct Editor : TBenchSqlEditor {
  // The window scrolls no further right than the line's own end, on the short line as on the
  // long one: otherwise the short line's window could scroll to show only a few characters
  // where the long line's shows a window full of text.
  explicit Editor(bool wrap) : TBenchSqlEditor(wrap, 1) {}
  void Load(const std::string& line) {
    memo->SetInsertMode(true);
    memo->Lines()->Clear();
    memo->Lines()->Add("SELECT 1 FROM RDB$DATABASE");
    memo->Lines()->Add(line);
    memo->Lines()->Add("COMMIT;");
    memo->ClearUndo();
    UpdateWindow(memo->Handle());
  }
  // The caret at the character, kCaretCells columns right of the window's left edge (or where
  // the line starts), on either line: no timed keystroke scrolls because the jump left the caret
  // at an edge of the window.
  void Place(int ch) {
    Jump(ch);
    if (!memo->WordWrap())
      memo->SetLeftColumn(std::max(1, memo->BufferToDisplayPos(memo->CaretPos()).Column - kCaretCells));
    UpdateWindow(memo->Handle());
  }
  static constexpr int kCaretCells = 20;
  // The caret at the character as the jump leaves it: End then scrolls on both lines, as it
  // must on the long one.
  void Jump(int ch) {
    TBufferCoord at{ch, 2};
    memo->ProcessCommand(ecGotoXY, 0, &at);
    UpdateWindow(memo->Handle());
  }
};

struct Op {
  const char* name;
  bool wrap;
  // Prepares (untimed) at the given character of the line, then the timed keystroke.
  std::function<void(Editor&, int)> prepare;
  std::function<void(Editor&)> run;
  // In a run, an undo after the timed keystroke puts the text back for the next one.
  bool undone = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureShellApplication();
  InstallQtShell();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int kShort = 100, kLong = 1000000, kFilling = 5000, kRepeat = 3;

  auto place = [](Editor& e, int at) { e.Place(at); };
  const std::vector<Op> ops = {
      {"type", false, place, [](Editor& e) { e.Key(ecChar, U'q'); }, true},
      {"Backspace", false, place, [](Editor& e) { e.Key(ecDeleteLastChar); }, true},
      {"Delete", false, place, [](Editor& e) { e.Key(ecDeleteChar); }, true},
      {"Delete, line above", false,
       [](Editor& e, int) {
         TBufferCoord at{static_cast<int>(SxCharCount(e.memo->Lines()->Get(0))) + 1, 1};
         e.memo->ProcessCommand(ecGotoXY, 0, &at);
         UpdateWindow(e.memo->Handle());
       },
       [](Editor& e) { e.Key(ecDeleteChar); },
       true},
      {"Right", false, place, [](Editor& e) { e.Key(ecRight); }},
      {"Ctrl+Right", false, place, [](Editor& e) { e.Key(ecWordRight); }},
      {"End", false,
       [](Editor& e, int at) {
         // From the window as the load leaves it, in a run too: else the short line's End would
         // find its window already scrolled by the one before.
         e.memo->SetLeftColumn(1);
         e.Jump(at);
       },
       [](Editor& e) { e.Key(ecLineEnd); }},
      {"click", false, place,
       [](Editor& e) {
         // The middle of the caret's row, a few cells right of the left edge.
         const TPoint p = e.memo->RowColumnToPixels(e.memo->BufferToDisplayPos(e.memo->CaretPos()));
         const LPARAM at = MAKELPARAM(static_cast<WORD>(e.memo->GutterWidth() + 30), static_cast<WORD>(p.y + 4));
         const TBufferCoord before = e.memo->CaretPos();
         e.memo->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
         e.memo->Perform(WM_LBUTTONUP, 0, at);
         UpdateWindow(e.memo->Handle());
         if (e.memo->CaretPos() == before) std::printf("(a click left the caret where it was)\n");
       }},
      {"undo", false,
       [](Editor& e, int at) {
         e.Place(at);
         e.Key(ecChar, U'q');
       },
       [](Editor& e) { e.Key(ecUndo); }},
      {"redo", false,
       [](Editor& e, int at) {
         e.Place(at);
         e.Key(ecChar, U'q');
         e.Key(ecUndo);
       },
       [](Editor& e) { e.Key(ecRedo); },
       true},
      {"undo of a join", false,
       [](Editor& e, int) {
         e.Place(1);
         e.Key(ecDeleteLastChar);
       },
       [](Editor& e) { e.Key(ecUndo); }},
      {"Enter", false, place, [](Editor& e) { e.Key(ecLineBreak); }, true},
      {"undo of Enter", false,
       [](Editor& e, int at) {
         e.Place(at);
         e.Key(ecLineBreak);
       },
       [](Editor& e) { e.Key(ecUndo); }},
      {"Tab", false, place, [](Editor& e) { e.Key(ecTab); }, true},
      {"input method", false, place,
       [](Editor& e) {
         e.memo->ProcessCommand(ecImeStr, 0, const_cast<char*>("ab"));
         UpdateWindow(e.memo->Handle());
       },
       true},
      {"overwrite", false,
       [](Editor& e, int at) {
         e.memo->SetInsertMode(false);  // the next load sets it back
         e.Place(at);
       },
       [](Editor& e) { e.Key(ecChar, U'q'); }, true},
      {"Ctrl+Delete", false, place, [](Editor& e) { e.Key(ecDeleteWord); }, true},
      {"Ctrl+Backspace", false, place, [](Editor& e) { e.Key(ecDeleteLastWord); }, true},
      {"type, word wrap", true, place, [](Editor& e) { e.Key(ecChar, U'q'); }, true},
  };
  struct Where {
    const char* name;
    double frac;
  };
  const Where wheres[] = {{"start", 0.0}, {"middle", 0.5}, {"end", 1.0}};

  Editor plain(false), wrapped(true);
  const std::string lines[2][2] = {{MakeLine(kShort, false), MakeLine(kShort, true)},
                                   {MakeLine(kLong, false), MakeLine(kLong, true)}};
  // With word wrap, an edit that moves every row below it repaints the whole window (the line
  // with tabs does that in its middle): a line that just fills the window against the long one
  // shows that this cost does not grow with the line.
  const std::string fillingLines[2] = {MakeLine(kFilling, false), MakeLine(kFilling, true)};
  std::printf("rounds %d, %d keystrokes each; times are per keystroke\n", rounds, kRepeat);
  // The median ratio long / short of the operation at each place, each printed; the largest.
  struct Largest {
    double ratio = 0;
    std::string name;
  };
  // Adds to the largest ratios, first after the load and in a run.
  Largest worst[2];
  double typingAtEnd = 0;  // the largest ratio of typing at the end, first after the load or in a run
  auto measure = [&](const Op& op, const char* name, const std::string (&shortLines)[2], const char* shortName,
                     Largest (&largest)[2]) {
    Editor& e = op.wrap ? wrapped : plain;
    for (int mixed = 0; mixed < 2; ++mixed) {
      for (const Where& w : wheres) {
        // [first after the load, in a run], and of times [short, long].
        std::vector<double> ratios[2], times[2][2];
        for (int r = 0; r < rounds; ++r) {
          double t[2], tRun[2];
          for (int len = 0; len < 2; ++len) {
            const std::string& line = len == 0 ? shortLines[mixed] : lines[1][mixed];
            const int chars = SxCharCount(line);
            // The first character, the middle one, the last one.
            const int at = std::clamp(static_cast<int>(w.frac * chars), 1, chars);
            double sum = 0;
            for (int k = 0; k < kRepeat; ++k) {
              e.Load(line);
              op.prepare(e, at);
              sum += Seconds([&] { op.run(e); });
            }
            t[len] = sum / kRepeat;
            // In a run: the first keystroke after the load is not timed.
            e.Load(line);
            sum = 0;
            for (int k = 0; k <= kRepeat; ++k) {
              op.prepare(e, at);
              const double s = Seconds([&] { op.run(e); });
              if (k > 0) sum += s;
              if (op.undone) e.Key(ecUndo);
            }
            tRun[len] = sum / kRepeat;
          }
          times[0][0].push_back(t[0]);
          times[0][1].push_back(t[1]);
          ratios[0].push_back(t[1] / t[0]);
          times[1][0].push_back(tRun[0]);
          times[1][1].push_back(tRun[1]);
          ratios[1].push_back(tRun[1] / tRun[0]);
        }
        const double ratio[2] = {Median(ratios[0]), Median(ratios[1])};
        std::printf("%-16s %-6s %-6s %s %8.3f ms  long %8.3f ms  ratio %6.2f | in a run: %8.3f / %8.3f ms  ratio %6.2f\n",
                    name, mixed ? "mixed" : "ascii", w.name, shortName, Median(times[0][0]) * 1e3,
                    Median(times[0][1]) * 1e3, ratio[0], Median(times[1][0]) * 1e3, Median(times[1][1]) * 1e3, ratio[1]);
        std::fflush(stdout);
        for (int m = 0; m < 2; ++m)
          if (ratio[m] > largest[m].ratio) largest[m] = {ratio[m], std::string(name) + ", " + (mixed ? "mixed" : "ascii") + ", " + w.name};
        // Typing at the line's end, against the short line, on its own.
        if (std::string(name) == "type" && std::string(w.name) == "end" && &largest == &worst)
          for (int m = 0; m < 2; ++m) typingAtEnd = std::max(typingAtEnd, ratio[m]);
      }
    }
  };
  const std::string only = argc > 2 ? argv[2] : "";
  if (std::string("bracket match").rfind(only, 0) == 0) {
    // [ascii, mixed] x [100,000, 1,000,000 characters]
    const int kBracketShort = 100000;
    const std::string bracketLines[2][2] = {{MakeBracketLine(kBracketShort, false), MakeBracketLine(kLong, false)},
                                            {MakeBracketLine(kBracketShort, true), MakeBracketLine(kLong, true)}};
    Largest bracket;
    for (int mixed = 0; mixed < 2; ++mixed) {
      for (int back = 0; back < 2; ++back) {
        std::vector<double> ratios, times[2];
        for (int r = 0; r < rounds; ++r) {
          double t[2];
          for (int len = 0; len < 2; ++len) {
            const std::string& line = bracketLines[mixed][len];
            const int chars = SxCharCount(line);
            double sum = 0;
            for (int k = 0; k < kRepeat; ++k) {
              plain.Load(line);
              plain.Jump(back ? chars : 1);
              sum += Seconds([&] { plain.Key(ecMatchBracket); });
              if (plain.memo->CaretPos().Char != (back ? 1 : chars)) std::printf("(the match was not found)\n");
            }
            t[len] = sum / kRepeat;
          }
          times[0].push_back(t[0]);
          times[1].push_back(t[1]);
          ratios.push_back(t[1] / t[0]);
        }
        const double ratio = Median(ratios);
        const char* where = back ? "backwards" : "forwards";
        std::printf("%-16s %-6s %-9s 100,000 %8.3f ms  1,000,000 %8.3f ms  ratio %6.2f\n", "bracket match",
                    mixed ? "mixed" : "ascii", where, Median(times[0]) * 1e3, Median(times[1]) * 1e3, ratio);
        std::fflush(stdout);
        if (ratio > bracket.ratio) bracket = {ratio, std::string(mixed ? "mixed" : "ascii") + ", " + where};
      }
    }
    std::printf("ratio (1,000,000 / 100,000 characters, bracket match, largest, %s): %.2f\n", bracket.name.c_str(),
                bracket.ratio);
  }
  if (std::string("undo memory").rfind(only, 0) == 0) {
    auto heap = [] { return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd); };
    plain.memo->Lines()->Clear();
    plain.memo->ClearUndo();
    const double empty = heap();
    double bytes = 0;
    {
      TStringList text;
      for (int i = 0; bytes < 50e6; ++i) {
        const std::string line = i % 4 == 3 ? std::string() : MakeLine(20 + i * 7 % 60, i % 5 == 0);
        text.Add(line);
        bytes += static_cast<double>(line.size() + 2);
      }
      plain.memo->Lines()->AddStrings(&text);
    }
    plain.memo->ClearUndo();
    const double loaded = heap();
    plain.Key(ecSelectAll);
    plain.Key(ecDeleteChar);
    const double deleted = heap();
    plain.memo->ClearUndo();
    const double cleared = heap();
    std::printf(
        "undo memory of select all and delete of %.1f MB: %.1f MB (the text loaded %.1f MB); after ClearUndo "
        "the heap holds %+.1f MB against before the text\n",
        bytes / 1e6, (deleted - cleared) / 1e6, (loaded - empty) / 1e6, (cleared - empty) / 1e6);
    std::printf("ratio (undo memory / deleted text): %.2f\n", (deleted - cleared) / bytes);
  }
  if (std::string("flags").rfind(only, 0) == 0) {
    const int kIndicators = 20000;
    std::string flags, apart;
    for (int i = 0; i < kIndicators; ++i) {
      flags += i % 2 ? "\xF0\x9F\x87\xAA" : "\xF0\x9F\x87\xA9";  // DE
      apart += i % 3 == 0 ? " " : i % 3 == 1 ? "\xF0\x9F\x87\xA9" : "\xF0\x9F\x87\xAA";
    }
    const int middle = kIndicators / 2 + 1;  // a flag's start
    struct FlagOp {
      const char* name;
      std::function<void(Editor&)> run;
    };
    const FlagOp flagOps[] = {
        {"load", [](Editor&) {}},
        {"type", [](Editor& e) { e.Key(ecChar, U'q'); }},
        {"Backspace", [](Editor& e) { e.Key(ecDeleteLastChar); }},
        {"Delete", [](Editor& e) { e.Key(ecDeleteChar); }},
        {"Right", [](Editor& e) { e.Key(ecRight); }},
        {"End", [](Editor& e) { e.Key(ecLineEnd); }},
    };
    Largest flagWorst;
    for (const FlagOp& op : flagOps) {
      const bool load = std::string(op.name) == "load";
      std::vector<double> ratios, times[2];
      for (int r = 0; r < rounds; ++r) {
        double t[2];
        for (int kind = 0; kind < 2; ++kind) {
          const std::string& line = kind == 0 ? apart : flags;
          double sum = 0;
          for (int k = 0; k < kRepeat; ++k) {
            if (load) {
              sum += Seconds([&] { plain.Load(line); });
            } else {
              plain.Load(line);
              plain.Place(middle);
              sum += Seconds([&] { op.run(plain); });
            }
          }
          t[kind] = sum / kRepeat;
        }
        times[0].push_back(t[0]);
        times[1].push_back(t[1]);
        ratios.push_back(t[1] / t[0]);
      }
      const double ratio = Median(ratios);
      std::printf("%-16s flags apart %8.3f ms  in one run %8.3f ms  ratio %6.2f\n", op.name,
                  Median(times[0]) * 1e3, Median(times[1]) * 1e3, ratio);
      std::fflush(stdout);
      if (ratio > flagWorst.ratio) flagWorst = {ratio, op.name};
    }
    std::printf("ratio (20,000 regional indicators in one run / flags apart, largest, %s): %.2f\n", flagWorst.name.c_str(),
                flagWorst.ratio);
  }
  const Op* wrapTyping = nullptr;
  for (const Op& op : ops) {
    if (op.wrap) wrapTyping = &op;
    if (std::string(op.name).rfind(only, 0) != 0) continue;
    measure(op, op.name, lines[0], "short", worst);
  }
  const char* fillingName = "type, word wrap, filling line";
  if (std::string(fillingName).rfind(only, 0) == 0) {
    Largest filling[2];
    measure(*wrapTyping, "type, word wrap", fillingLines, "5,000", filling);
    std::printf("ratio (1,000,000 / 5,000 characters, word wrap, largest, first after the load, %s): %.2f\n",
                filling[0].name.c_str(), filling[0].ratio);
    std::printf("ratio (1,000,000 / 5,000 characters, word wrap, largest, in a run, %s): %.2f\n",
                filling[1].name.c_str(), filling[1].ratio);
  }
  if (typingAtEnd > 0)
    std::printf("ratio (1,000,000 / 100 characters, typing at the end, largest, first after the load or in a run): %.2f\n",
                typingAtEnd);
  if (worst[0].ratio > 0) {
    std::printf("ratio (1,000,000 / 100 characters, largest, first after the load, %s): %.2f\n", worst[0].name.c_str(),
                worst[0].ratio);
    std::printf("ratio (1,000,000 / 100 characters, largest, in a run, %s): %.2f\n", worst[1].name.c_str(),
                worst[1].ratio);
  }
  return 0;
}
