// Word-wrapped measuring, as hints, message boxes, memos with word wrap and image combo items
// measure their text: DrawText with DT_CALCRECT | DT_WORDBREAK (Arial 13 px, 294 pixels wide, the
// installed fonts) and GetWordBreakRows of paragraphs of never-seen words (each text of its own,
// seeded) of several kinds: Latin (the anchor), mixed scripts (Latin, Cyrillic, Greek, Arabic,
// Hebrew, numbers), and the same mixed words with line separators (U+2028, as text pasted from
// word processors and web pages holds), with paragraph separators (U+2029) and with both, each
// 2,000 and 20,000 characters long. Rounds interleave the kinds (their order turning from round to
// round); each figure is the median of the rounds. Printed: each kind's times, the slowest single
// call of 2,000 characters (goal: under 100 ms, a screen's text), each kind's 20,000-character
// time against its 2,000-character time (linear: about 10; goal: within 15) and against plain
// Latin of the same length. Then a wrapped box's drawing (DT_WORDBREAK, 200 × 60, Tahoma 13) of a
// never-seen Thai text of 100,000 characters, random letters in words, against 200 characters of
// the same kind: the box shows a few rows of either. The ratios come last, the worst on the last
// line.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchTextDC.h"
#include "bench/BenchTiming.h"
#include "bench/BenchWords.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/WinGdi.h"

namespace {

constexpr std::u32string_view kLatin = U"abcdefghijklmnopqrstuvwxyz";
constexpr std::u32string_view kCyrillic = U"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u043A\u043B\u043C\u043D\u043E\u043F\u0440\u0441\u0442\u0443";
constexpr std::u32string_view kGreek = U"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC\u03BD\u03BE\u03BF\u03C0\u03C1\u03C3\u03C4";
constexpr std::u32string_view kArabic = U"\u0627\u0628\u062A\u062B\u062C\u062D\u062E\u062F\u0630\u0631\u0632\u0633\u0634\u0635\u0636\u0637\u0638\u0639\u063A\u0641\u0642\u0643\u0644\u0645\u0646\u0647\u0648\u064A";
constexpr std::u32string_view kHebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DB\u05DC\u05DE\u05E0\u05E1\u05E2\u05E4\u05E6\u05E7\u05E8\u05E9\u05EA";

std::u32string Mixed(unsigned& x) {
  switch (Next(x) % 8) {
    case 0: return Word(x, kCyrillic);
    case 1: return Word(x, kGreek);
    case 2: return Word(x, kArabic);
    case 3: return Word(x, kHebrew);
    case 4: return std::u32string(1, static_cast<char32_t>(U'0' + Next(x) % 10)) + U"." + std::u32string(1, U'5');
    default: return Word(x, kLatin);
  }
}

struct Kind {
  const char* name;
  bool mixed;
  std::u32string_view separators;  // one of them after about every 30th word
};

const Kind kKinds[] = {
    {"latin (anchor)", false, U""},
    {"mixed scripts", true, U""},
    {"mixed, line separators", true, U"\u2028"},
    {"mixed, paragraph separators", true, U"\u2029"},
    {"mixed, both separators", true, U"\u2028\u2029"},
};
constexpr int kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

std::u32string Paragraph(const Kind& kind, unsigned& x, std::size_t length) {
  std::u32string t;
  while (t.size() < length) {
    if (!t.empty())
      t += !kind.separators.empty() && Next(x) % 30 == 0 ? kind.separators[Next(x) % kind.separators.size()] : U' ';
    t += kind.mixed ? Mixed(x) : Word(x, kLatin);
  }
  t.resize(length);
  return t;
}

constexpr std::size_t kShort = 2000, kLong = 20000;

// Thai words of random letters of the whole block (consonants, vowels, tone marks, digits and
// signs), a space after each: words that start with a vowel or tone mark put a mark after a space.
std::u32string Thai(unsigned& x, std::size_t length) {
  std::u32string t;
  while (t.size() < length) {
    for (unsigned k = 0, n = 2 + Next(x) % 7; k < n; ++k) {
      char32_t c;
      do c = static_cast<char32_t>(0x0E01 + Next(x) % 0x5B);
      while (c > 0x0E3A && c < 0x0E3F);  // unassigned
      t += c;
    }
    t += U' ';
  }
  t.resize(length);
  return t;
}
constexpr std::size_t kThaiAnchor = 200, kThaiLong = 100000;

}  // namespace

int main() {
  BenchTextDC context(320, 80, "Arial", 13);
  HDC dc = context.dc;
  unsigned seed = 1;
  // The time of measuring one paragraph of a kind never seen before, both ways a control measures.
  auto measure = [&](const Kind& kind, std::size_t length) {
    unsigned x = seed++ * 2654435761u;
    const std::string text = Ucs4ToUtf8(Paragraph(kind, x, length));
    return Seconds([&] {
      RECT r{0, 0, 294, 0};
      DrawText(dc, text, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    });
  };
  auto rows = [&](const Kind& kind, std::size_t length) {
    unsigned x = seed++ * 2654435761u;
    const std::string text = Ucs4ToUtf8(Paragraph(kind, x, length));
    return Seconds([&] { GetWordBreakRows(dc, text, 294, DT_WORDBREAK); });
  };
  for (const Kind& kind : kKinds) measure(kind, kShort);  // the faces found once

  constexpr int kRounds = 7;
  std::vector<double> shortTimes[kKindCount], longTimes[kKindCount], shortRows[kKindCount], longRows[kKindCount];
  double slowestShort = 0;
  for (int round = 0; round < kRounds; ++round)
    for (int k = 0; k < kKindCount; ++k) {
      const int i = (k + round) % kKindCount;
      shortTimes[i].push_back(measure(kKinds[i], kShort));
      longTimes[i].push_back(measure(kKinds[i], kLong));
      shortRows[i].push_back(rows(kKinds[i], kShort));
      longRows[i].push_back(rows(kKinds[i], kLong));
      slowestShort = std::max({slowestShort, shortTimes[i].back(), shortRows[i].back()});
    }

  std::printf("%-30s %12s %12s %12s %12s\n", "DT_CALCRECT | DT_WORDBREAK", "2,000 ms", "20,000 ms", "rows 2,000", "rows 20,000");
  for (int i = 0; i < kKindCount; ++i)
    std::printf("%-30s %12.2f %12.2f %12.2f %12.2f\n", kKinds[i].name, Median(shortTimes[i]) * 1e3,
                Median(longTimes[i]) * 1e3, Median(shortRows[i]) * 1e3, Median(longRows[i]) * 1e3);
  std::printf("slowest call of 2,000 characters: %.1f ms (goal: under 100)\n", slowestShort * 1e3);
  std::printf("\n%-30s %14s %14s %14s\n", "ratio (medians of rounds)", "20,000/2,000", "rows", "to latin 20,000");
  double worst = 0;
  const char* worstName = "";
  for (int i = 0; i < kKindCount; ++i) {
    std::vector<double> growth, rowGrowth, toLatin;
    for (int r = 0; r < kRounds; ++r) {
      growth.push_back(longTimes[i][static_cast<std::size_t>(r)] / shortTimes[i][static_cast<std::size_t>(r)]);
      rowGrowth.push_back(longRows[i][static_cast<std::size_t>(r)] / shortRows[i][static_cast<std::size_t>(r)]);
      toLatin.push_back(longTimes[i][static_cast<std::size_t>(r)] / longTimes[0][static_cast<std::size_t>(r)]);
    }
    const double g = Median(growth), rg = Median(rowGrowth);
    std::printf("%-30s %14.2f %14.2f %14.2f\n", kKinds[i].name, g, rg, Median(toLatin));
    if (std::max(g, rg) > worst) worst = std::max(g, rg), worstName = kKinds[i].name;
  }
  std::printf("worst 20,000/2,000 (goal: within 15): %s %.2f\n", worstName, worst);

  // The wrapped Thai box, each text new, the two lengths timed in the same rounds.
  BenchTextDC thaiContext(240, 80, "Tahoma", 13);
  auto drawThai = [&](std::size_t length) {
    unsigned x = seed++ * 2654435761u;
    const std::string text = Ucs4ToUtf8(Thai(x, length));
    return Seconds([&] {
      RECT r{10, 10, 210, 70};
      DrawText(thaiContext.dc, text, &r, DT_WORDBREAK | DT_NOPREFIX);
    });
  };
  drawThai(kThaiAnchor);  // the faces found once
  std::vector<double> thaiAnchor, thaiLong;
  for (int round = 0; round < kRounds; ++round) {
    thaiAnchor.push_back(drawThai(kThaiAnchor));
    thaiLong.push_back(drawThai(kThaiLong));
  }
  std::printf("\nwrapped thai box, 200 chars %.3f ms, 100,000 chars %.3f ms\n", Median(thaiAnchor) * 1e3,
              Median(thaiLong) * 1e3);
  std::printf("wrapped thai 100,000/200 (goal: within 20): %.2f\n", MedianRatio(thaiLong, thaiAnchor));
  return 0;
}
