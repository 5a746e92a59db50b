// Long single lines of each kind drawn in a cell (200 x 20 pixels, DT_SINGLELINE |
// DT_END_ELLIPSIS | DT_NOPREFIX, Tahoma 13 px, the installed fonts), as a grid draws a long value:
// Latin with accents, Arabic words, Latin with a Hebrew word, Hebrew with numbers, an item list
// and emoji (also read right to left), each 2,000 and 20,000 characters long, every line a text of
// its own (seeded words and numbers), and plain Latin of the same lengths as the anchor. Rounds
// interleave the kinds (their order turning from round to round); a kind drawn fast is timed over
// several cells in a row. Each figure is the median of the rounds' ratios: a kind's time to the
// anchor's of the same length in the same round, and a kind's 20,000-character line to its
// 2,000-character line (linear time: about 10; goal: within 15). Then long cells (100,000 and
// 400,000 characters of Arabic, Latin right-aligned and centred, plain Latin, Latin with accents,
// Arabic and Latin with a Hebrew word centred without an ellipsis, of new words and of a
// vocabulary's known words, emoji read right to left of 20,000 and 100,000, a memo's lines of
// right-to-left words, Latin and emoji with their line ends of 100,000, with an end ellipsis and
// right-aligned without one), each against a
// 200-character cell of its kind in the same rounds. Then Latin whose every "e" carries a combining
// acute accent, 500 to 2,000 characters, against plain Latin of the same length. Then long texts
// without an ellipsis, as memos, labels and hints show them: 100,000 characters of a vocabulary's
// words (Hebrew with numbers, Arabic, Latin with a Hebrew word) and of never-seen words (Hebrew or
// Arabic with emoji, Hebrew with numbers, Thai, Myanmar, Devanagari, ideographs with punctuation),
// aligned left, right and centred, read either way, on one line or wrapped, each against a
// 200-character text of its kind and format in the same rounds, with the heap the long one takes
// at its peak and keeps after. Then never-seen words of random Devanagari and Thai letters and signs
// (a sign now and then on a word's space), with one line separator at the middle or none, centred,
// right-aligned and wrapped (Devanagari with a separator also centred and read right to left), and
// never-seen Hebrew words with one line separator at the middle, aligned every way, read either way,
// against 200 characters of the same. The ratios come last, the worst on the last lines.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "bench/BenchTextDC.h"
#include "bench/BenchTiming.h"
#include "bench/BenchWords.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/WinGdi.h"

namespace {

struct Kind {
  const char* name;
  std::u32string (*make)(unsigned& x, std::size_t length);
  UINT reading = 0;
};

std::u32string Number(unsigned& x) {
  std::u32string n;
  for (unsigned v = 1 + Next(x) % 999; v > 0; v /= 10) n.insert(n.begin(), static_cast<char32_t>(U'0' + v % 10));
  return n;
}

constexpr std::u32string_view kLatin = U"abcdefghijklmnopqrstuvwxyz";
constexpr std::u32string_view kHebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DB\u05DC\u05DE\u05E0\u05E1\u05E2\u05E4\u05E6\u05E7\u05E8\u05E9\u05EA";
constexpr std::u32string_view kArabic = U"\u0627\u0628\u062A\u062B\u062C\u062D\u062E\u062F\u0630\u0631\u0632\u0633\u0634\u0635\u0636\u0637\u0638\u0639\u063A\u0641\u0642\u0643\u0644\u0645\u0646\u0647\u0648\u064A";

template <class F>
std::u32string Fill(std::size_t length, F&& piece) {
  std::u32string t;
  while (t.size() < length) t += piece();
  t.resize(length);
  return t;
}

const Kind kKinds[] = {
    {"plain latin (anchor)",
     [](unsigned& x, std::size_t n) { return Fill(n, [&] { return Word(x, kLatin) + U" "; }); }},
    {"latin with accents",
     [](unsigned& x, std::size_t n) { return Fill(n, [&] { return Word(x, kLatin, U"\u0301\u0303\u0308") + U" "; }); }},
    {"arabic words", [](unsigned& x, std::size_t n) { return Fill(n, [&] { return Word(x, kArabic) + U" "; }); }},
    {"latin, a hebrew word",
     [](unsigned& x, std::size_t n) {
       return Fill(n, [&] { return (Next(x) % 8 == 0 ? Word(x, kHebrew) : Word(x, kLatin)) + U" "; });
     }},
    {"hebrew with numbers",
     [](unsigned& x, std::size_t n) { return Fill(n, [&] { return Word(x, kHebrew) + U" " + Number(x) + U", "; }); }},
    {"item list",
     [](unsigned& x, std::size_t n) { return Fill(n, [&] { return Word(x, kHebrew) + U": " + Number(x) + U"; "; }); }},
    {"emoji",
     [](unsigned& x, std::size_t n) {
       const std::u32string pictures[] = {U"\U0001F34E", U"\U0001F350", U"\U0001F600", U"\U0001F680", U"\U0001F31F",
                                          U"\U0001F389", U"\U0001F431", U"\U0001F30D", U"\U0001F44D", U"\u2764\uFE0F"};
       return Fill(n, [&] { return pictures[Next(x) % 10]; });
     }},
    {"emoji, right to left",
     [](unsigned& x, std::size_t n) {
       const std::u32string pictures[] = {U"\U0001F34E", U"\U0001F350", U"\U0001F600", U"\U0001F680", U"\U0001F31F"};
       return Fill(n, [&] { return pictures[Next(x) % 5]; });
     },
     DT_RTLREADING},
};
constexpr int kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

// Real text repeats its words: a line of a vocabulary's 2,000 words of a kind, drawn again and again.
template <class W>
std::u32string Prose(unsigned& x, std::size_t length, W&& word) {
  return Fill(length, [&] {
    unsigned w = (1 + Next(x) % 2000) * 2654435761u;
    return word(w) + U" ";
  });
}

const Kind kProse[] = {
    {"accents, known words",
     [](unsigned& x, std::size_t n) { return Prose(x, n, [](unsigned& w) { return Word(w, kLatin, U"\u0301\u0303\u0308"); }); }},
    {"arabic, known words", [](unsigned& x, std::size_t n) { return Prose(x, n, [](unsigned& w) { return Word(w, kArabic); }); }},
    {"hebrew word, known",
     [](unsigned& x, std::size_t n) {
       return Prose(x, n, [](unsigned& w) { return w % 8 == 0 ? Word(w, kHebrew) : Word(w, kLatin); });
     }},
    {"hebrew, numbers",
     [](unsigned& x, std::size_t n) {
       return Fill(n, [&] {
         unsigned w = (1 + Next(x) % 2000) * 2654435761u;
         return Word(w, kHebrew) + U" " + Number(x) + U", ";
       });
     }},
};

// Never-seen words of the kinds whose long texts are shaped word by word, for texts without an
// ellipsis: Hebrew or Arabic words with an emoji for every third, Thai, Myanmar and Devanagari
// words (a few run together between spaces), ideographs with their punctuation.
constexpr std::u32string_view kThai = U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E15\u0E19\u0E1A\u0E21\u0E22\u0E23\u0E25\u0E27\u0E2A\u0E2B\u0E2D";
constexpr std::u32string_view kMyanmar = U"\u1000\u1001\u1002\u1004\u1005\u1010\u1014\u1015\u1017\u1019\u101A\u101B\u101C\u101D\u101E";
constexpr std::u32string_view kDevanagari = U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930\u0932\u0935\u0938\u0939";

const Kind kNewWords[] = {
    {"rtl words, emoji",
     [](unsigned& x, std::size_t n) {
       const std::u32string pictures[] = {U"\U0001F34E", U"\U0001F600", U"\U0001F680", U"\U0001F44D", U"\u2764\uFE0F"};
       unsigned k = 0;
       return Fill(n, [&] {
         if (++k % 3 == 0) return pictures[Next(x) % 5] + U" ";
         return Word(x, Next(x) % 2 ? kHebrew : kArabic) + U" ";
       });
     }},
    kKinds[4],
    {"thai", [](unsigned& x, std::size_t n) {
       return Fill(n, [&] { return Word(x, kThai, U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49") + (Next(x) % 3 ? U"" : U" "); });
     }},
    {"myanmar", [](unsigned& x, std::size_t n) {
       return Fill(n, [&] { return Word(x, kMyanmar, U"\u102C\u102D\u102F\u1031\u1036\u103A") + (Next(x) % 3 ? U"" : U" "); });
     }},
    {"devanagari", [](unsigned& x, std::size_t n) {
       return Fill(n, [&] { return Word(x, kDevanagari, U"\u093E\u093F\u0940\u0941\u0947\u094B\u0902\u094D") + U" "; });
     }},
    {"cjk, punctuation", [](unsigned& x, std::size_t n) {
       const char32_t stops[] = {U'\uFF0C', U'\u3002', U'\u3001', U'\uFF1A'};
       return Fill(n, [&] {
         std::u32string phrase;
         for (unsigned k = 0, m = 2 + Next(x) % 10; k < m; ++k) phrase += static_cast<char32_t>(0x4E00 + Next(x) % 8000);
         return phrase + stops[Next(x) % 4];
       });
     }},
};

// A memo's lines in one cell: never-seen Hebrew or Arabic words, each before a Latin word and an
// emoji, the line ends (line feeds, a carriage return now and then) kept in the single line.
const Kind kLineEnds = {"rtl words, emoji, line ends", [](unsigned& x, std::size_t n) {
                          const std::u32string pictures[] = {U"\U0001F600", U"\U0001F34E", U"\U0001F44D", U"\u2764\uFE0F"};
                          return Fill(n, [&] {
                            return Word(x, Next(x) % 2 ? kHebrew : kArabic) + U" " + Word(x, kLatin) +
                                   pictures[Next(x) % 4] + (Next(x) % 4 ? U"\n" : U"\r\n");
                          });
                        }};

// Words of random letters and signs, a sign now and then at a word's start (on the space before it):
// all Devanagari consonants with its vowel signs and virama, and Thai consonants with its vowels
// and tone marks among them; and the same with one line separator at the text's middle.
std::u32string SignsAmongLetters() {
  std::u32string letters;
  for (char32_t c = 0x0915; c <= 0x0939; ++c) letters += c;
  for (char32_t c = 0x093E; c <= 0x0947; ++c) letters += c;
  return letters + U"\u094D";
}
const std::u32string kDevanagariSigns = SignsAmongLetters();
constexpr std::u32string_view kThaiSigns =
    U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E09\u0E0A\u0E0B\u0E0D\u0E14\u0E15\u0E16\u0E17\u0E18\u0E19\u0E1A\u0E1B"
    U"\u0E1C\u0E1D\u0E1E\u0E1F\u0E20\u0E21\u0E22\u0E23\u0E25\u0E27\u0E2A\u0E2B\u0E2D\u0E2E\u0E34\u0E35\u0E48";
template <bool kSeparated>
std::u32string WithSeparator(unsigned& x, std::size_t n, std::u32string_view letters) {
  std::u32string t = Fill(n, [&] { return Word(x, letters) + U" "; });
  if (kSeparated) t.insert(t.find(U' ', n / 2) + 1, 1, U'\u2028');
  return t;
}
const Kind kSigns[] = {
    {"devanagari signs", [](unsigned& x, std::size_t n) { return WithSeparator<false>(x, n, kDevanagariSigns); }},
    {"devanagari, separator", [](unsigned& x, std::size_t n) { return WithSeparator<true>(x, n, kDevanagariSigns); }},
    {"thai signs", [](unsigned& x, std::size_t n) { return WithSeparator<false>(x, n, kThaiSigns); }},
    {"thai, separator", [](unsigned& x, std::size_t n) { return WithSeparator<true>(x, n, kThaiSigns); }},
    {"hebrew, separator", [](unsigned& x, std::size_t n) { return WithSeparator<true>(x, n, kHebrew); }},
};

// Latin words whose every "e" carries a combining acute accent, "e" drawn more often than others.
std::u32string Accented(unsigned& x, std::size_t length) {
  return Fill(length, [&] {
    std::u32string w;
    for (char32_t c : Word(x, U"abcdefghijklmnopqrstuvwxyzeee")) {
      w += c;
      if (c == U'e') w += U'\u0301';
    }
    return w + U" ";
  });
}
constexpr std::size_t kShort = 2000, kLong = 20000;

}  // namespace

int main(int argc, char** argv) {
  // Rows may be chosen by words their names hold ("signs devanagari centred", "long cell line ends"):
  // only the long cells, the long texts without an ellipsis and the signs whose name and format hold
  // every word are drawn then, each of the same text as in the full run.
  std::vector<std::string> only(argv + 1, argv + argc);
  auto chosen = [&](std::string row) {
    return std::all_of(only.begin(), only.end(), [&](const std::string& w) { return row.find(w) != std::string::npos; });
  };
  BenchTextDC context(240, 80, "Tahoma", 13);
  HDC dc = context.dc;
  SetBkMode(dc, TRANSPARENT);
  unsigned seed = 1;
  // The time of one cell's line of `length` characters of a kind, each a text no cell had before:
  // a column's cells drawn one after another, `count` of them (made before the clock starts).
  auto draw = [&](const Kind& kind, std::size_t length, int count = 1) {
    std::vector<std::string> texts;
    for (int k = 0; k < count; ++k) {
      unsigned x = seed++ * 2654435761u;
      texts.push_back(Ucs4ToUtf8(kind.make(x, length)));
    }
    return Seconds([&] {
      for (const std::string& text : texts) {
        RECT r{10, 10, 210, 30};
        DrawText(dc, text, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | kind.reading);
      }
    }) / count;
  };
  for (const Kind& kind : kKinds) draw(kind, kShort);  // the faces found once
  const bool all = only.empty();

  // A line drawn in tens of microseconds is timed over as many cells as take about a millisecond,
  // so that what the kind drawn before it left in the caches, and the clock, do not weigh more
  // than its own cost; both lengths of a kind are timed over the same number of cells.
  int cellsPerTime[kKindCount] = {};
  for (int i = 0; i < kKindCount && all; ++i)
    cellsPerTime[i] = std::clamp(static_cast<int>(1e-3 / std::max(draw(kKinds[i], kLong), 1e-6)), 1, 50);
  constexpr int kRounds = 7;
  // Each section starts at a seed of its own: how many texts a section before it drew depends on
  // measured times, and a section's texts must be the same from build to build.
  seed = 100000;
  std::vector<double> shortTimes[kKindCount], longTimes[kKindCount];
  for (int round = 0; round < kRounds && all; ++round)
    for (int k = 0; k < kKindCount; ++k) {
      const int i = (k + round) % kKindCount;
      shortTimes[i].push_back(draw(kKinds[i], kShort, cellsPerTime[i]));
      longTimes[i].push_back(draw(kKinds[i], kLong, cellsPerTime[i]));
    }

  // Long cells against a 200-character cell of the same kind and format, drawn in the same rounds:
  // a box shows a few hundred characters of either, so the ratio stays near 1 however long.
  struct Cell {
    const char* name;
    const Kind& kind;
    std::size_t length;
    UINT format;  // besides the cell's own
    UINT without = 0;  // of the cell's own
  };
  // Centred without an ellipsis, a line is placed by its whole width, which its words give, each
  // shaped once: new words cost all of them, known ones none.
  const Cell cells[] = {
      {"arabic", kKinds[2], 100000, 0},
      {"arabic", kKinds[2], 400000, 0},
      {"latin, right-aligned", kKinds[1], 100000, DT_RIGHT},
      {"latin, centred", kKinds[1], 100000, DT_CENTER},
      {"plain latin, centred", kKinds[0], 100000, DT_CENTER, DT_END_ELLIPSIS},
      {"accents, centred", kKinds[1], 100000, DT_CENTER, DT_END_ELLIPSIS},
      {"arabic, centred", kKinds[2], 100000, DT_CENTER, DT_END_ELLIPSIS},
      {"hebrew word, centred", kKinds[3], 100000, DT_CENTER, DT_END_ELLIPSIS},
      {"known accents, centred", kProse[0], 100000, DT_CENTER, DT_END_ELLIPSIS},
      {"known arabic, centred", kProse[1], 100000, DT_CENTER, DT_END_ELLIPSIS},
      {"known hebrew, centred", kProse[2], 100000, DT_CENTER, DT_END_ELLIPSIS},
      {"emoji, right to left", kKinds[7], 20000, 0},
      {"emoji, right to left", kKinds[7], 100000, 0},
      {"rtl words, emoji, line ends", kLineEnds, 100000, 0},
      {"line ends, no ellipsis, right-aligned", kLineEnds, 100000, DT_RIGHT, DT_END_ELLIPSIS},
  };
  constexpr int kCellCount = sizeof(cells) / sizeof(cells[0]);
  constexpr std::size_t kCell = 200;
  auto drawCell = [&](const Cell& cell, std::size_t length) {
    const Kind& kind = cell.kind;
    unsigned x = seed++ * 2654435761u;
    const std::string text = Ucs4ToUtf8(kind.make(x, length));
    return Seconds([&] {
      RECT r{10, 10, 210, 30};
      DrawText(dc, text, &r, ((DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX) & ~cell.without) | kind.reading | cell.format);
    });
  };
  seed = 200000;
  std::vector<double> cellTimes[kCellCount], longCellTimes[kCellCount];
  for (int round = 0; round < kRounds; ++round)
    for (int k = 0; k < kCellCount; ++k) {
      const int i = (k + round) % kCellCount;
      if (!chosen(std::string("long cell ") + cells[i].name)) {
        seed += 2;
        continue;
      }
      cellTimes[i].push_back(drawCell(cells[i], kCell));
      longCellTimes[i].push_back(drawCell(cells[i], cells[i].length));
    }

  // Combining accents against plain Latin of the same length, each line a text of its own.
  const Kind accented{"e and a combining accent", Accented};
  constexpr std::size_t kAccentLengths[] = {500, 1000, 2000};
  constexpr int kAccentLengthCount = 3;
  seed = 300000;
  const int accentCells = all ? std::clamp(static_cast<int>(1e-3 / std::max(draw(accented, 2000), 1e-6)), 1, 50) : 0;
  seed = 400000;
  std::vector<double> accentTimes[kAccentLengthCount], accentAnchors[kAccentLengthCount];
  for (int round = 0; round < kRounds && all; ++round)
    for (int k = 0; k < kAccentLengthCount; ++k) {
      const int i = (k + round) % kAccentLengthCount;
      accentAnchors[i].push_back(draw(kKinds[0], kAccentLengths[i], accentCells));
      accentTimes[i].push_back(draw(accented, kAccentLengths[i], accentCells));
    }

  // Long texts without an ellipsis against 200 characters of the same kind and format.
  const Kind* memoKinds[] = {&kProse[3],    &kProse[1],    &kProse[2],    &kNewWords[0], &kNewWords[1],
                             &kNewWords[2], &kNewWords[3], &kNewWords[4], &kNewWords[5]};
  struct MemoFormat {
    const char* name;
    UINT format;
  };
  const MemoFormat memoFormats[] = {
      {"left", DT_SINGLELINE},
      {"right", DT_SINGLELINE | DT_RIGHT},
      {"centred", DT_SINGLELINE | DT_CENTER},
      {"left, right to left", DT_SINGLELINE | DT_RTLREADING},
      {"right, right to left", DT_SINGLELINE | DT_RIGHT | DT_RTLREADING},
      {"centred, right to left", DT_SINGLELINE | DT_CENTER | DT_RTLREADING},
      {"wrapped", DT_WORDBREAK},
      {"wrapped right", DT_WORDBREAK | DT_RIGHT},
      {"wrapped centred", DT_WORDBREAK | DT_CENTER},
      {"wrapped, right to left", DT_WORDBREAK | DT_RTLREADING},
      {"wrapped right, rtl", DT_WORDBREAK | DT_RIGHT | DT_RTLREADING},
      {"wrapped centred, rtl", DT_WORDBREAK | DT_CENTER | DT_RTLREADING},
  };
  constexpr int kMemoKinds = sizeof(memoKinds) / sizeof(memoKinds[0]),
                kMemoFormats = sizeof(memoFormats) / sizeof(memoFormats[0]);
  constexpr int kMemoCases = kMemoKinds * kMemoFormats, kMemoRounds = 3;
  constexpr std::size_t kMemo = 100000;
  seed = 500000;
  for (const Kind* kind : memoKinds) draw(*kind, 20000);  // the vocabulary's words known, the faces found
  struct MemoTimes {
    std::vector<double> memo, cell;
    double peak = 0, kept = 0;  // the heap above the start, in bytes, the most of the rounds
  };
  std::vector<MemoTimes> memoTimes(kMemoCases);
  seed = 1000000;
  auto drawMemo = [&](const Kind& kind, UINT format, std::size_t length, MemoTimes* heap) {
    unsigned x = seed++ * 2654435761u;
    const std::string text = Ucs4ToUtf8(kind.make(x, length));
    const std::size_t before = gHeld;
    gPeak = before;
    const double time = Seconds([&] {
      RECT r{10, 10, 210, (format & DT_WORDBREAK) ? 70 : 30};
      DrawText(dc, text, &r, format | DT_NOPREFIX);
    });
    if (heap) {
      heap->peak = std::max(heap->peak, static_cast<double>(gPeak - before));
      heap->kept = std::max(heap->kept, static_cast<double>(gHeld) - static_cast<double>(before));
    }
    return time;
  };
  for (int round = 0; round < kMemoRounds; ++round)
    for (int k = 0; k < kMemoCases; ++k) {
      const int i = (k + round) % kMemoCases;
      const Kind& kind = *memoKinds[i / kMemoFormats];
      const UINT format = memoFormats[i % kMemoFormats].format;
      if (!chosen(std::string("no ellipsis ") + kind.name + " " + memoFormats[i % kMemoFormats].name)) {
        seed += 2;  // the rows after draw the texts they draw in the full run
        continue;
      }
      memoTimes[static_cast<std::size_t>(i)].cell.push_back(drawMemo(kind, format, kCell, nullptr));
      memoTimes[static_cast<std::size_t>(i)].memo.push_back(
          drawMemo(kind, format, kMemo, &memoTimes[static_cast<std::size_t>(i)]));
    }

  // Never-seen letters and signs, with a line separator or not, on one line or wrapped, against 200
  // characters of the same kind and format.
  struct SignsCase {
    const Kind& kind;
    const char* format;
    UINT flags;
  };
  const SignsCase signsCases[] = {
      {kSigns[0], "centred", DT_SINGLELINE | DT_CENTER},
      {kSigns[0], "wrapped", DT_WORDBREAK},
      {kSigns[1], "centred", DT_SINGLELINE | DT_CENTER},
      {kSigns[1], "right", DT_SINGLELINE | DT_RIGHT},
      {kSigns[1], "rtl centred", DT_SINGLELINE | DT_CENTER | DT_RTLREADING},
      {kSigns[2], "centred", DT_SINGLELINE | DT_CENTER},
      {kSigns[2], "wrapped", DT_WORDBREAK},
      {kSigns[3], "centred", DT_SINGLELINE | DT_CENTER},
      {kSigns[3], "right", DT_SINGLELINE | DT_RIGHT},
      {kSigns[3], "wrapped", DT_WORDBREAK},
      {kSigns[4], "right", DT_SINGLELINE | DT_RIGHT},
      {kSigns[4], "centred", DT_SINGLELINE | DT_CENTER},
      {kSigns[4], "rtl", DT_SINGLELINE | DT_RTLREADING},
      {kSigns[4], "rtl right", DT_SINGLELINE | DT_RIGHT | DT_RTLREADING},
      {kSigns[4], "rtl centred", DT_SINGLELINE | DT_CENTER | DT_RTLREADING},
  };
  constexpr int kSignsCases = sizeof(signsCases) / sizeof(signsCases[0]);
  std::vector<MemoTimes> signsTimes(kSignsCases);
  seed = 2000000;
  for (int round = 0; round < kMemoRounds; ++round)
    for (int k = 0; k < kSignsCases; ++k) {
      const int i = (k + round) % kSignsCases;
      const SignsCase& c = signsCases[i];
      if (!chosen(std::string("signs ") + c.kind.name + " " + c.format)) {
        seed += 2;
        continue;
      }
      signsTimes[static_cast<std::size_t>(i)].cell.push_back(drawMemo(c.kind, c.flags, kCell, nullptr));
      signsTimes[static_cast<std::size_t>(i)].memo.push_back(
          drawMemo(c.kind, c.flags, kMemo, &signsTimes[static_cast<std::size_t>(i)]));
    }

  auto ratio = [](const std::vector<double>& v, const std::vector<double>& anchor) {
    std::vector<double> r;
    for (std::size_t k = 0; k < v.size(); ++k) r.push_back(v[k] / anchor[k]);
    return Median(r);
  };
  for (int i = 0; i < kKindCount && all; ++i)
    std::printf("%-22s %6zu chars %8.2f ms   %6zu chars %8.2f ms\n", kKinds[i].name, kShort,
                Median(shortTimes[i]) * 1e3, kLong, Median(longTimes[i]) * 1e3);
  double worstGrowth = 0;
  for (int i = 0; i < kKindCount && all; ++i) {
    const double growth = ratio(longTimes[i], shortTimes[i]);
    std::printf("%-22s / anchor: %6zu chars %7.2f  %6zu chars %7.2f   %zu / %zu chars %6.2f\n", kKinds[i].name, kShort,
                ratio(shortTimes[i], shortTimes[0]), kLong, ratio(longTimes[i], longTimes[0]), kLong, kShort, growth);
    worstGrowth = std::max(worstGrowth, growth);
  }
  if (all)
    std::printf("worst ratio of a 20,000-character line to a 2,000-character line: %.2f (linear: 10, goal 15)\n",
                worstGrowth);
  double worstCell = 0;
  for (int i = 0; i < kCellCount; ++i) {
    if (cellTimes[i].empty()) continue;
    const double r = ratio(longCellTimes[i], cellTimes[i]);
    std::printf("long cell %-22s %6zu chars %8.3f ms, %zu chars %8.3f ms, ratio %6.2f\n", cells[i].name,
                cells[i].length, Median(longCellTimes[i]) * 1e3, kCell, Median(cellTimes[i]) * 1e3, r);
    worstCell = std::max(worstCell, r);
  }
  double worstAccent = 0;
  for (int i = 0; i < kAccentLengthCount && all; ++i) {
    const double r = ratio(accentTimes[i], accentAnchors[i]);
    std::printf("e and a combining accent %5zu chars %8.3f ms, plain latin %8.3f ms, ratio %6.2f\n", kAccentLengths[i],
                Median(accentTimes[i]) * 1e3, Median(accentAnchors[i]) * 1e3, r);
    worstAccent = std::max(worstAccent, r);
  }
  double worstMemo = 0, worstPeak = 0, worstKept = 0;
  for (int i = 0; i < kMemoCases; ++i) {
    const MemoTimes& t = memoTimes[static_cast<std::size_t>(i)];
    if (t.memo.empty()) continue;
    const double r = ratio(t.memo, t.cell);
    std::printf("no ellipsis %-20s %-24s %zu chars %9.3f ms, %zu chars %7.3f ms, ratio %7.2f; heap peak %7.1f MB, "
                "kept %6.1f MB\n",
                memoKinds[i / kMemoFormats]->name, memoFormats[i % kMemoFormats].name, kMemo, Median(t.memo) * 1e3, kCell,
                Median(t.cell) * 1e3, r, t.peak / (1 << 20), t.kept / (1 << 20));
    worstMemo = std::max(worstMemo, r);
    worstPeak = std::max(worstPeak, t.peak);
    worstKept = std::max(worstKept, t.kept);
  }
  double worstSigns = 0, worstSignsPeak = 0, worstSignsKept = 0;
  for (int i = 0; i < kSignsCases; ++i) {
    const MemoTimes& t = signsTimes[static_cast<std::size_t>(i)];
    if (t.memo.empty()) continue;
    const double r = ratio(t.memo, t.cell);
    std::printf(
        "signs %-22s %-11s %zu chars %9.3f ms, %zu chars %7.3f ms, ratio %7.2f; heap peak %7.1f MB, kept %6.1f MB\n",
        signsCases[i].kind.name, signsCases[i].format, kMemo, Median(t.memo) * 1e3, kCell, Median(t.cell) * 1e3, r,
        t.peak / (1 << 20), t.kept / (1 << 20));
    worstSigns = std::max(worstSigns, r);
    worstSignsPeak = std::max(worstSignsPeak, t.peak);
    worstSignsKept = std::max(worstSignsKept, t.kept);
  }
  if (all) {
    std::printf("worst ratio of a long cell to a 200-character cell: %.2f\n", worstCell);
    std::printf("worst ratio of e and a combining accent to plain latin: %.2f\n", worstAccent);
  }
  std::printf("worst ratio of a long text without an ellipsis to 200 characters: %.2f (goal 20); heap at its peak "
              "%.1f MB, kept %.1f MB\n",
              worstMemo, worstPeak / (1 << 20), worstKept / (1 << 20));
  std::printf(
      "worst ratio of never-seen letters and signs (a line separator among them) to 200 characters: %.2f "
      "(goal 20); heap at its peak %.1f MB, kept %.1f MB\n",
      worstSigns, worstSignsPeak / (1 << 20), worstSignsKept / (1 << 20));
  return 0;
}
