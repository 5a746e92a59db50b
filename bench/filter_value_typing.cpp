// Typing into the filter's value editors (the Custom Filter dialog's value edit and the filter
// builder's value editor) at the end of a line of about 60 characters, Latin and Myanmar (a
// script from a fallback face taller than the font's cell), in the installed faces, against a
// plain anchor in the same run: one TextOut of the same line in the editor's font on a memory DC.
// A keystroke is key down, the character and key up with the editor painted: a letter typed at
// the line's end (each making a line the editor has not shown before), or the caret moved left
// from the end and back. Rounds interleave the editors' work and the anchor's;
// each ratio is the median of the rounds' ratios of the median times (keystroke / anchor); the
// largest is printed last.
// Usage: bench_filter_value_typing [rounds (default 15)]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchEdit.h"
#include "BenchTiming.h"
#include "editors/kcTextEdit.h"
#include "editors/kcTextEditControl.h"
#include "filter-builder/kcFilterControl.h"
#include "filter-builder/kcFilterControlModel.h"
#include "filter-builder/kcFilterDialog.h"
#include "platform/forms/Forms.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/win/TestDriver.h"
#include "tests/filter-builder/FakeLink.h"

namespace {

constexpr int kTimes = 20;  // timed pieces of work per round

TObject* Column(int id) { return reinterpret_cast<TObject*>(std::intptr_t(id)); }

// Whole words of `words` (each ending in a space) until the line holds at least `characters`
// characters, so a character typed at its end starts a word of its own.
std::string Repeated(const std::string& words, std::size_t characters) {
  std::string line;
  std::size_t count = 0;
  for (std::size_t p = 0; count < characters || line.back() != ' '; p = (p + 1) % words.size()) {
    line += words[p];
    count += (static_cast<unsigned char>(words[p]) & 0xC0) != 0x80;
  }
  return line;
}

struct Line {
  const char* name;
  std::string text;
  std::vector<std::string> typed;  // characters typed at its end, in turn
};

struct Result {
  std::string name;
  double keystroke = 0, anchor = 0, ratio = 0;
};

enum class Keys { Typing, Caret };

// Rounds of keystrokes at the end of `line` in `edit` (focused), interleaved with the anchor: each
// round types kTimes characters, a line never shown before each time, then Backspace over them
// (not timed); or moves the caret left and right again kTimes times.
Result Measure(TTestSession& s, TkcCustomTextEdit* edit, const Line& line, Keys keys, int rounds,
               const std::string& name) {
  TCustomEdit* inner = edit->InnerEdit();
  edit->SetText(line.text);
  s.ProcessMessages();
  s.Key(VK_END);
  TextOutAnchor anchor(inner->Font()->Height(), inner->Font()->Name().c_str());
  auto press = [&](WORD key, const std::string& text) {
    s.Key(key, text);
    UpdateWindow(edit->Handle());
    UpdateWindow(inner->Handle());
  };
  std::vector<double> ratios, typing, plain;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> times, anchors;
    for (int i = 0; i < kTimes; ++i) {
      if (keys == Keys::Typing) {
        times.push_back(Seconds([&] { press('X', line.typed[i % line.typed.size()]); }));
      } else {
        times.push_back(Seconds([&] { press(VK_LEFT, ""); }));
        anchors.push_back(Seconds([&] { anchor.Draw(line.text); }));
        times.push_back(Seconds([&] { press(VK_RIGHT, ""); }));
      }
      anchors.push_back(Seconds([&] { anchor.Draw(line.text); }));
    }
    if (keys == Keys::Typing)
      for (int i = 0; i < kTimes; ++i) press(VK_BACK, "\b");
    typing.push_back(Median(times));
    plain.push_back(Median(anchors));
    ratios.push_back(typing.back() / plain.back());
  }
  if (edit->Text() != line.text) {
    std::printf("%s: the editor's text changed\n", name.c_str());
    std::exit(1);
  }
  return {name, Median(typing), Median(plain), Median(ratios)};
}

// Typing and moving the caret at the end of each line in `edit`.
void MeasureEditor(TTestSession& s, TkcCustomTextEdit* edit, const std::vector<Line>& lines, int rounds,
                   const std::string& editor, std::vector<Result>& results) {
  for (const Line& line : lines) {
    results.push_back(Measure(s, edit, line, Keys::Typing, rounds, editor + ", " + line.name + ", typing"));
    results.push_back(Measure(s, edit, line, Keys::Caret, rounds, editor + ", " + line.name + ", caret"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  TTestSession s;
  EnsureGuiApplication();
  const std::vector<Line> lines = {
      {"Latin", Repeated("The quick brown fox jumps over the lazy dog, 0123456789; ", 60), {"x", "y", "z", "w", "k", "q"}},
      {"Myanmar", Repeated("\u1000\u1019\u1039\u1018\u102C \u1017\u102F\u1012\u1039\u1013 \u1019\u103C\u1014\u103A\u1019\u102C ", 60),
       {"\u1000", "\u1001", "\u1002", "\u1004", "\u1005", "\u1010"}},
  };
  std::vector<Result> results;

  {  // the Custom Filter dialog on a text column, its first value edit focused
    TkcFilterControlModel owner;
    TkcFilterControlCriteria criteria(&owner);
    TkcTextEditProperties properties(nullptr);
    TkcFilterDialog d(nullptr);
    if (!d.Prepare(&criteria, Column(20), &properties, TkcStringValueType::Class(), "B")) {
      std::printf("the Custom Filter dialog was not prepared\n");
      return 1;
    }
    d.Show();
    auto* edit = dynamic_cast<TkcCustomTextEdit*>(d.ValueEdit(0)->GetFilterEditControl());
    if (!edit) return 1;
    edit->SetFocus();
    s.ProcessMessages();
    MeasureEditor(s, edit, lines, rounds, "Custom Filter", results);
    d.Hide();
  }
  {  // the filter builder with a condition on the text column, its value editor open
    TFakeLink link;
    TkcFilterControlModel owner;
    TkcFilterControlCriteria target(&owner);
    target.AddItem(nullptr, Column(20), foEqual, String("x"), "x");
    link.Target = &target;
    auto* form = BorderlessForm(600, 300);
    auto* fc = new TkcFilterControl(form);
    fc->SetParent(form);
    fc->SetBounds(0, 0, 580, 280);
    fc->SetLink(&link);
    form->Show();
    fc->SetFocus();
    s.ProcessMessages();
    fc->Calculate();
    const TRect r = dynamic_cast<TkcConditionViewInfo*>(fc->Model()->Rows()[1])->Values()->Items(0)->ValueRect;
    s.Click(fc->ClientToScreen(TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    s.ProcessMessages();
    auto* edit = dynamic_cast<TkcCustomTextEdit*>(fc->ValueEditor());
    if (!edit) {
      std::printf("the filter builder's value editor did not open\n");
      return 1;
    }
    MeasureEditor(s, edit, lines, rounds, "filter builder", results);
    form->Free();
  }

  double largest = 0;
  for (const Result& r : results) {
    std::printf("%s: keystroke %.1f us, anchor (TextOut of the line) %.1f us, ratio %.2f\n", r.name.c_str(),
                r.keystroke * 1e6, r.anchor * 1e6, r.ratio);
    largest = std::max(largest, r.ratio);
  }
  std::printf("%d rounds\n", rounds);
  std::printf("largest ratio (keystroke / anchor): %.2f\n", largest);
  return 0;
}
