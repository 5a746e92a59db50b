// Typing into and painting a single-line edit that holds a line of 200 Latin characters, in an
// installed face, against a plain anchor in the same run: one TextOut of the same line on a
// memory DC. A keystroke is key down, the character and key up with the edit painted (a letter
// typed at the line's end, then Backspace over it); a paint is the whole edit drawn again. Rounds
// interleave the edit's work and the anchor's; each ratio is the median of the rounds' ratios of
// the median times (keystroke / anchor, paint / anchor); the larger is printed last.
// Usage: bench_edit_latin_line [rounds (default 15)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchEdit.h"
#include "BenchTiming.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/win/TestDriver.h"

namespace {

constexpr int kTimes = 20;  // timed pieces of work per round

std::string LatinLine() {
  const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789; ";
  std::string line;
  while (line.size() < 200) line += words;
  line.resize(200);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  TTestSession s;
  EnsureGuiApplication();
  const std::string line = LatinLine();
  auto* form = BorderlessForm(1600, 40);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(0, 0, 1560, 24);
  edit->Font()->SetName("Tahoma");
  edit->Font()->SetHeight(-13);
  form->Show();
  edit->SetFocus();
  edit->SetText(line);
  edit->SetSelStart(static_cast<int>(line.size()));
  s.ProcessMessages();

  TextOutAnchor textOut(-13, "Tahoma", 1600, 24);

  std::vector<double> typingRatios, paintRatios, typing, painting, anchor;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> keys, paints, plain;
    for (int i = 0; i < kTimes; ++i) {
      keys.push_back(Seconds([&] {
        s.Key('X', "x");
        UpdateWindow(edit->Handle());
      }));
      plain.push_back(Seconds([&] { textOut.Draw(line); }));
      paints.push_back(Seconds([&] {
        edit->Invalidate();
        UpdateWindow(edit->Handle());
      }));
    }
    for (int i = 0; i < kTimes; ++i) {
      keys.push_back(Seconds([&] {
        s.Key(VK_BACK, "\b");
        UpdateWindow(edit->Handle());
      }));
      plain.push_back(Seconds([&] { textOut.Draw(line); }));
    }
    typing.push_back(Median(keys));
    painting.push_back(Median(paints));
    anchor.push_back(Median(plain));
    typingRatios.push_back(typing.back() / anchor.back());
    paintRatios.push_back(painting.back() / anchor.back());
  }
  if (edit->Text() != line) {
    std::printf("the edit's text changed\n");
    return 1;
  }
  form->Free();

  std::printf("anchor (TextOut of the line): %.1f us; %d rounds\n", Median(anchor) * 1e6, rounds);
  std::printf("keystroke: %.1f us, ratio to the anchor %.2f\n", Median(typing) * 1e6, Median(typingRatios));
  std::printf("paint: %.1f us, ratio to the anchor %.2f\n", Median(painting) * 1e6, Median(paintRatios));
  std::printf("larger ratio (keystroke or paint / anchor): %.2f\n",
              std::max(Median(typingRatios), Median(paintRatios)));
  return 0;
}
