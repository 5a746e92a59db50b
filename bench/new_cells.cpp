// Grid cells and pages of text never drawn before, of every script the installed fonts cover,
// against Qt's own drawing of the same kind of text (QPainter::drawText with its own elision,
// through ReferenceDrawLines) and against Latin:
// - cells: 400 cells of new words a kind each round (about 26 characters, Tahoma 11 px in 120
//   pixels, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, as headers, labels and painters draw a
//   value), and 400 other new cells of the kind drawn by Qt; then one cell's text redrawn 1,000
//   times by both (known words: what the caches keep); a kind read right to left is drawn so by
//   DrawText, by Qt in its own direction from the text;
// - pages: fifty pages down a table view of 8,000 rows of new words of the kind (two text columns),
//   each page painted into a bitmap, against a Latin table of new words; and the same pages' texts
//   (each row's number and its two texts, in the grid's face, shortened to their columns) drawn by
//   Qt, the floor a page of the kind needs, against Qt's Latin pages.
// Tibetan comes twice: words of random letters, and syllables after one another between tshegs.
// Rounds interleave the kinds, their order turning from round to round; every text is drawn once
// only (seeded words, 2 to 8 letters each). Each ratio is the median of the rounds' ratios (a
// kind's cell to Qt's in the same round; a kind's pages to Latin's in the same round). The ratios
// come last, the worst on the last line.
// Usage: bench_new_cells [--pages] [kind...]: only the kinds named, pages against the first where Latin
// is not among them (for callgrind: --toggle-collect='*OurCells*'
// counts our cells alone, '*QtCells*' Qt's, '*OurPages*' our pages); --pages times our pages alone,
// since under callgrind Qt's drawing of colour pictures takes hours.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchGrid.h"
#include "bench/BenchTiming.h"
#include "bench/BenchWords.h"
#include "grid/kcGridTableView.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/TextReference.h"
#include "platform/gdi/WinGdi.h"
#include "platform/win/TestDriver.h"

namespace {

std::u32string Range(char32_t from, char32_t to) {
  std::u32string s;
  for (char32_t c = from; c <= to; ++c) s += c;
  return s;
}

std::u32string Number(unsigned& x) {
  std::u32string n;
  for (unsigned v = 1 + Next(x) % 99999; v > 0; v /= 10) n.insert(n.begin(), static_cast<char32_t>(U'0' + v % 10));
  return n;
}

// Emoji pictures of several blocks (about 650), so that a cell's pictures are mostly new too.
const std::u32string kPictures = Range(0x1F32D, 0x1F37C) + Range(0x1F400, 0x1F43E) + Range(0x1F442, 0x1F4FC) +
                                 Range(0x1F680, 0x1F6C5) + Range(0x1F947, 0x1F9FF);

struct Kind {
  const char* name;
  std::u32string letters;
  std::u32string marks = {};
  enum Extra { None, Numbers, Pictures, OnlyPictures, Punctuation, Syllables } extra = None;
  UINT reading = 0;
};

const std::u32string kLatin = U"abcdefghijklmnopqrstuvwxyz";
const std::u32string kHebrew = Range(0x05D0, 0x05EA);
const std::u32string kArabic =
    U"\u0627\u0628\u062A\u062B\u062C\u062D\u062E\u062F\u0630\u0631\u0632\u0633\u0634"
    U"\u0635\u0636\u0637\u0638\u0639\u063A\u0641\u0642\u0643\u0644\u0645\u0646\u0647"
    U"\u0648\u064A";

const Kind kKinds[] = {
    {"latin", kLatin},
    {"latin, accents", kLatin, U"\u0300\u0301\u0303\u0308\u0327"},
    {"latin, emoji", kLatin, {}, Kind::Pictures},
    {"ethiopic", Range(0x1200, 0x1248)},
    {"cjk, punctuation", Range(0x4E00, 0x4FFF), {}, Kind::Punctuation},
    {"hebrew, numbers", kHebrew, {}, Kind::Numbers},
    {"hebrew, rtl", kHebrew, {}, Kind::None, DT_RTLREADING},
    {"rtl, emoji", kHebrew + kArabic, {}, Kind::Pictures},
    {"arabic", kArabic},
    {"georgian", Range(0x10D0, 0x10F0)},
    {"armenian", Range(0x0561, 0x0586)},
    {"greek", Range(0x03B1, 0x03C9)},
    {"cyrillic", Range(0x0430, 0x044F)},
    {"tamil", U"\u0B95\u0B99\u0B9A\u0B9E\u0B9F\u0BA3\u0BA4\u0BA8\u0BAA\u0BAE\u0BAF\u0BB0\u0BB2\u0BB5\u0BB3",
     U"\u0BBE\u0BBF\u0BC0\u0BC1\u0BC6\u0BCD"},
    {"bengali", Range(0x0995, 0x09A8) + Range(0x09AA, 0x09B0), U"\u09BE\u09BF\u09C0\u09C1\u09C7\u09CD"},
    {"devanagari", Range(0x0915, 0x0939), U"\u093E\u093F\u0940\u0941\u0947\u094B\u094D\u0902"},
    {"hangul", Range(0xAC00, 0xAFFF)},
    {"thai", Range(0x0E01, 0x0E2E), U"\u0E31\u0E34\u0E35\u0E48\u0E49"},
    {"lao",
     U"\u0E81\u0E82\u0E84\u0E87\u0E88\u0E8A\u0E8D\u0E94\u0E95\u0E96\u0E97\u0E99\u0E9A\u0E9B\u0E9C\u0E9E"
     U"\u0EA1\u0EA2\u0EA3\u0EA5\u0EA7\u0EAA\u0EAB\u0EAD\u0EAE",
     U"\u0EB4\u0EB5\u0EC8\u0EC9"},
    {"myanmar", Range(0x1000, 0x1020), U"\u102B\u102C\u102D\u102F\u1031\u1036"},
    {"tibetan", Range(0x0F40, 0x0F47) + Range(0x0F49, 0x0F6A), U"\u0F72\u0F74\u0F7A\u0F7C"},
    {"tibetan, tsheg", Range(0x0F40, 0x0F47) + Range(0x0F49, 0x0F6A), U"\u0F72\u0F74\u0F7A\u0F7C", Kind::Syllables},
    {"khmer", Range(0x1780, 0x17A2), U"\u17B6\u17B7\u17B8\u17BB\u17C1"},
    {"emoji", {}, {}, Kind::OnlyPictures},
};
constexpr int kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

// A Tibetan syllable as the language writes it: a root letter, now and then a letter subjoined under
// it, a vowel sign, a final letter. Some 8,000 of them: new words repeat syllables, as words do.
std::u32string Syllable(const Kind& kind, unsigned& x) {
  static constexpr std::u32string_view kSubjoined = U"\u0FB1\u0FB2\u0FB3\u0F90", kFinals = U"གངདནབམའརལས";
  std::u32string s(1, kind.letters[Next(x) % kind.letters.size()]);
  if (Next(x) % 4 == 0) s += kSubjoined[Next(x) % kSubjoined.size()];
  if (Next(x) % 2 == 0) s += kind.marks[Next(x) % kind.marks.size()];
  if (Next(x) % 2 == 0) s += kFinals[Next(x) % kFinals.size()];
  return s;
}

// About `length` characters of new words of the kind, from the seed `x`.
std::string Text(const Kind& kind, unsigned& x, std::size_t length) {
  std::u32string t;
  while (t.size() < length) {
    const unsigned pick = Next(x);
    if (kind.extra == Kind::OnlyPictures) {
      t += kPictures[pick % kPictures.size()];
      continue;
    }
    if (kind.extra == Kind::Syllables) {  // a tsheg after each, no spaces
      for (unsigned n = 1 + pick % 4; n > 0; --n) t += Syllable(kind, x) + U"\u0F0B";
      continue;
    }
    if (!t.empty()) t += kind.extra == Kind::Punctuation ? (pick % 2 ? U"\uFF0C" : U"\u3002") : U" ";
    if (kind.extra == Kind::Numbers && pick % 3 == 0)
      t += Number(x);
    else if (kind.extra == Kind::Pictures && pick % 3 == 0)
      t += kPictures[(pick / 3) % kPictures.size()];
    else
      t += Word(x, kind.letters, kind.marks);
  }
  return Ucs4ToUtf8(t);
}

constexpr int kCellWidth = 120, kCellLength = 26;

void Cell(HDC dc, const std::string& text, UINT reading) {
  RECT r{2, 2, 2 + kCellWidth, 20};
  DrawText(dc, text, &r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS | reading);
}

// Out of line, so that callgrind can count each side's new cells alone.
[[gnu::noipa]] void OurCells(HDC dc, const std::vector<std::string>& texts, UINT reading) {
  for (const std::string& t : texts) Cell(dc, t, reading);
}
[[gnu::noipa]] void QtCells(const std::vector<std::string>& texts) {
  ReferenceDrawLines("Tahoma", 11, texts, kCellWidth, 200, true);
}

// Out of line, so that callgrind can count our pages alone ('*OurPages*').
[[gnu::noipa]] void OurPages(TBenchTableGrid& table) {
  for (int k = 0; k < 50; ++k) {
    table.view->SetTopRowIndex(table.view->TopRowIndex() + table.view->TableViewInfo()->VisibleRowCount());
    table.Paint();
  }
}

struct Table : TBenchTableGrid {
  Table(const Kind& kind, unsigned seed, int ARows) {
    TkcCustomDataController* dc = view->DataController();
    AddIdNameNoteColumns();
    dc->BeginUpdate();
    dc->SetRecordCount(ARows);
    unsigned x = seed;
    for (int r = 0; r < ARows; ++r) {
      names.push_back(Text(kind, x, 20));
      notes.push_back(Text(kind, x, 40));
      dc->SetValue(r, 0, Variant(r));
      dc->SetValue(r, 1, Variant(names.back()));
      dc->SetValue(r, 2, Variant(notes.back()));
    }
    dc->EndUpdate();
    form.Show();
    view->SetTopRowIndex(0);
    view->TableViewInfo()->Recalculate();
  }
  // Fifty pages down from where the last call left off: rows never painted before. Into `qt`, Qt's
  // drawing of the same pages' texts.
  double PagesDown(double& qt, bool oursOnly) {
    if (view->TopRowIndex() + 60 * view->TableViewInfo()->VisibleRowCount() > view->MaxTopRowIndex())
      view->SetTopRowIndex(0);
    const int first = view->TopRowIndex();
    const double ours = Seconds([&] { OurPages(*this); });
    if (oursOnly) return ours;
    const int rows = view->TableViewInfo()->VisibleRowCount();
    std::vector<std::vector<std::string>> pageIds, pageNames, pageNotes;
    for (int k = 1; k <= 50; ++k) {
      const auto from = static_cast<std::size_t>(first + k * rows),
                 to = std::min(names.size(), from + static_cast<std::size_t>(rows));
      pageIds.emplace_back();
      for (std::size_t r = from; r < to; ++r) pageIds.back().push_back(std::to_string(r));
      pageNames.emplace_back(names.begin() + static_cast<long>(from), names.begin() + static_cast<long>(to));
      pageNotes.emplace_back(notes.begin() + static_cast<long>(from), notes.begin() + static_cast<long>(to));
    }
    qt = Seconds([&] {  // the columns' text areas: a cell's width less its margins
      for (std::size_t k = 0; k < pageNames.size(); ++k) {
        ReferenceDrawLines(kGridFace, kGridPx, pageIds[k], 60, 480, true);
        ReferenceDrawLines(kGridFace, kGridPx, pageNames[k], 196, 480, true);
        ReferenceDrawLines(kGridFace, kGridPx, pageNotes[k], 296, 480, true);
      }
    });
    return ours;
  }
  std::vector<std::string> names, notes;
  static constexpr const char* kGridFace = "MS Sans Serif";  // a grid's font unless set
  static constexpr int kGridPx = 11;
};

}  // namespace

int main(int argc, char** argv) {
  const bool pagesOnly = argc > 1 && std::string(argv[1]) == "--pages";
  if (pagesOnly) --argc, ++argv;
  std::vector<int> kinds;  // the kinds measured
  for (int i = 0; i < kKindCount; ++i)
    if (argc < 2 || std::any_of(argv + 1, argv + argc, [&](const char* a) { return std::string(a) == kKinds[i].name; }))
      kinds.push_back(i);
  EnsureGuiApplication();
  TTestSession session;
  SetFontSource(nullptr);  // the installed fonts
  constexpr int kRounds = 5, kCells = 400, kWarmTimes = 1000, kRows = 8000;

  auto surface = std::make_shared<Surface>(200, 30);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  HFONT oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);

  std::vector<std::unique_ptr<Table>> tables(kKindCount);
  for (const int i : kinds)
    tables[static_cast<std::size_t>(i)] =
        std::make_unique<Table>(kKinds[i], 7000000u + static_cast<unsigned>(i) * 7919u, kRows);
  session.ProcessMessages();
  unsigned seed = 1;
  auto texts = [&](const Kind& kind, int count) {
    std::vector<std::string> t;
    unsigned x = seed++ * 2654435761u;
    for (int k = 0; k < count; ++k) t.push_back(Text(kind, x, kCellLength));
    return t;
  };
  for (const int i : kinds) {  // the faces found once, on both roads, and a first page
    for (const std::string& t : texts(kKinds[i], 20)) Cell(dc, t, kKinds[i].reading);
    if (!pagesOnly) ReferenceDrawLines("Tahoma", 11, texts(kKinds[i], 20), kCellWidth, 200, true);
    tables[static_cast<std::size_t>(i)]->Paint();
  }

  std::vector<double> cold[kKindCount], qtCold[kKindCount], warm[kKindCount], qtWarm[kKindCount], pages[kKindCount],
      qtPages[kKindCount];
  for (int round = 0; round < kRounds; ++round)
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      const int i = kinds[(k + static_cast<std::size_t>(round)) % kinds.size()];
      const Kind& kind = kKinds[i];
      qtPages[i].emplace_back();
      if (pagesOnly) {  // the cells' figures 0
        for (auto* v : {&cold[i], &qtCold[i], &warm[i], &qtWarm[i]}) v->push_back(0);
        pages[i].push_back(tables[static_cast<std::size_t>(i)]->PagesDown(qtPages[i].back(), true));
        continue;
      }
      const std::vector<std::string> ours = texts(kind, kCells), qts = texts(kind, kCells);
      cold[i].push_back(Seconds([&] { OurCells(dc, ours, kind.reading); }) / kCells);
      qtCold[i].push_back(Seconds([&] { QtCells(qts); }) / kCells);
      const std::vector<std::string> one(kWarmTimes, texts(kind, 1)[0]);
      warm[i].push_back(Seconds([&] {
                          for (const std::string& t : one) Cell(dc, t, kind.reading);
                        }) /
                        kWarmTimes);
      qtWarm[i].push_back(Seconds([&] { ReferenceDrawLines("Tahoma", 11, one, kCellWidth, 200, true); }) / kWarmTimes);
      pages[i].push_back(tables[static_cast<std::size_t>(i)]->PagesDown(qtPages[i].back(), false));
    }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  DeleteDC(dc);

  for (const int i : kinds)
    std::printf(
        "%-17s new cell %7.1f us (Qt %6.1f)  known cell %6.1f us (Qt %6.1f)  50 new pages %7.1f ms (Qt %6.1f)\n",
        kKinds[i].name, Median(cold[i]) * 1e6, Median(qtCold[i]) * 1e6, Median(warm[i]) * 1e6, Median(qtWarm[i]) * 1e6,
        Median(pages[i]) * 1e3, Median(qtPages[i]) * 1e3);
  double worstCell = 0, worstPages = 0;
  const char *worstCellKind = "", *worstPagesKind = "";
  const std::vector<double>& latinPages = pages[0].empty() ? pages[kinds[0]] : pages[0];
  const std::vector<double>& latinQtPages = pages[0].empty() ? qtPages[kinds[0]] : qtPages[0];
  for (const int i : kinds) {
    const double c = MedianRatio(cold[i], qtCold[i]), w = MedianRatio(warm[i], qtWarm[i]),
                 p = MedianRatio(pages[i], latinPages), pq = MedianRatio(pages[i], qtPages[i]),
                 q = MedianRatio(qtPages[i], latinQtPages);
    std::printf(
        "%-17s new cell / Qt %5.2f   known cell / Qt %5.2f   new pages / latin %5.2f (Qt's %5.2f)   pages / Qt's "
        "%5.2f\n",
        kKinds[i].name, c, w, p, q, pq);
    if (c > worstCell) worstCell = c, worstCellKind = kKinds[i].name;
    if (p > worstPages) worstPages = p, worstPagesKind = kKinds[i].name;
  }
  std::printf("worst: new cell / Qt's drawing %.2f (%s, goal 1), new pages / latin %.2f (%s, goal 1.5)\n", worstCell,
              worstCellKind, worstPages, worstPagesKind);
  tables.clear();
  return 0;
}
