// The resident memory drawing text takes, against Qt's own drawing of the same texts
// (QPainter::drawText, through ReferenceDrawLines). Each case runs in a process of its own (this
// program run again with the case's and the road's names), which reports how far its resident size
// grew past where it stood after a line of Latin:
// - sizes: rows of 30 emoji pictures (no ellipsis, a 2,000-pixel box) in Tahoma at 27 sizes from 8
//   to 60 px, as a user zooming a grid of them;
// - stream: 1,200,000 cells never drawn before (about 20 characters of words of ten scripts, every
//   word new), Tahoma 11 px in 120 pixels with an end ellipsis, as a grid scrolled through a large
//   table; the growth after 300,000 and 600,000 cells as well.
// Three rounds, the roads in turn; the medians, and last how much more ours grew than Qt's against
// the text caches' budget (64 MB).

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchWords.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/TextReference.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/WinGdi.h"
#include "tests/support/Resident.h"

namespace {

// Rows of 30 pictures of the emoji blocks, each picture in one row only.
std::vector<std::string> EmojiRows() {
  std::vector<std::string> rows;
  std::u32string row;
  for (const auto& [from, to] : {std::pair<char32_t, char32_t>{0x1F300, 0x1F650}, {0x1F680, 0x1F6D0}, {0x1F90C, 0x1FA00}})
    for (char32_t c = from; c < to; ++c) {
      row += c;
      if (row.size() == 30) rows.push_back(Ucs4ToUtf8(row)), row.clear();
    }
  return rows;
}

// The k-th cell of the stream: about 20 characters of new words of one of ten scripts in turn.
std::string StreamCell(unsigned k) {
  static const std::u32string kArabic = U"\u0627\u0628\u062A\u062C\u062D\u062F\u0631\u0633\u0639\u0641\u0642\u0643"
                                        U"\u0644\u0645\u0646\u0647\u064A",
                              kHebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05DB\u05DC\u05DE\u05E0\u05E1\u05E2"
                                        U"\u05E4\u05E8\u05E9",
                              kThai = U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E15\u0E19\u0E1A\u0E21\u0E22\u0E23"
                                      U"\u0E25\u0E27\u0E2A",
                              kHindi = U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F"
                                       U"\u0930\u0932\u0935\u0938",
                              kGreekCyrillic = U"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B9\u03BA\u03BB\u03BC\u03BD\u03BF"
                                               U"\u03C0\u03C1\u03C3\u03C4\u0430\u0431\u0432\u0433\u0434\u0435"
                                               U"\u0438\u043A";
  unsigned x = k * 2654435761u + 7u;
  std::u32string t;
  while (t.size() < 20) {
    if (!t.empty()) t += U' ';
    switch (k % 10) {
      case 0: t += Word(x, U"abcdefghijklmnopqrstuvwxyz"); break;
      case 1: t += Word(x, U"aeiounrst", U"\u0301\u0308"); break;
      case 2: t += Word(x, kArabic); break;
      case 3: t += Word(x, kHebrew) + U" " + Utf8ToUcs4(std::to_string(Next(x) % 100000)); break;
      case 4: t += Word(x, kThai, U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49"); break;
      case 5: t += Word(x, kHindi, U"\u093E\u093F\u0940\u0941\u0947\u094B\u0902"); break;
      case 6:
        for (int n = 0; n < 3; ++n) t += static_cast<char32_t>(0x4E00 + Next(x) % 8000);
        break;
      case 7:
        for (int n = 0; n < 3; ++n) t += static_cast<char32_t>(0xAC00 + Next(x) % 11000);
        break;
      case 8: t += static_cast<char32_t>(0x1F300 + Next(x) % 0x300); break;
      default: t += Word(x, kGreekCyrillic); break;
    }
  }
  return Ucs4ToUtf8(t);
}

// What a road draws: lines in a face at a size, shortened with an ellipsis or not.
struct Road {
  virtual ~Road() = default;
  virtual void Draw(int px, const std::vector<std::string>& texts, int width, bool elide) = 0;
};

struct OurRoad : Road {
  std::shared_ptr<Surface> surface = std::make_shared<Surface>(2000, 80);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  OurRoad() { SetBkMode(dc, TRANSPARENT); }
  ~OurRoad() override { DeleteDC(dc); }
  void Draw(int px, const std::vector<std::string>& texts, int width, bool elide) override {
    HFONT font = CreateFont(-px, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HFONT old = SelectObject(dc, font);
    for (const std::string& text : texts) {
      RECT r{0, 0, width, 80};
      DrawText(dc, text, &r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | (elide ? DT_END_ELLIPSIS : 0u));
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }
};

struct QtRoad : Road {
  void Draw(int px, const std::vector<std::string>& texts, int width, bool elide) override {
    ReferenceDrawLines("Tahoma", px, texts, width, 80, elide);
  }
};

// The heap as the allocator holds it, in kB: blocks in use, and free blocks it keeps in its arenas
// (what fragmentation costs).
struct Heap {
  long used, free;
};
Heap HeapKb() {
  const struct mallinfo2 m = mallinfo2();
  return {static_cast<long>((m.uordblks + m.hblkhd) >> 10), static_cast<long>(m.fordblks >> 10)};
}

// Runs a case in this process and prints the growth past the start, in kB, and where the heap
// stands. `streamCells`: how many cells the stream draws (all of them: 0).
int RunCase(const std::string& name, const std::string& road, unsigned streamCells) {
  EnsureGuiApplication();
  SetFontSource(nullptr);  // the installed fonts
  std::unique_ptr<Road> draw;
  if (road == "ours")
    draw = std::make_unique<OurRoad>();
  else
    draw = std::make_unique<QtRoad>();
  draw->Draw(11, {"select name from customers"}, 120, true);
  const long start = ResidentKb();
  const Heap heapStart = HeapKb();
  auto heap = [&](const char* when) {
    const Heap h = HeapKb();
    std::printf("heap %s: in use %+ld kB, free in arenas %+ld kB, kept as counted %zu kB\n", when, h.used - heapStart.used,
                h.free - heapStart.free, TextCacheBytes() >> 10);
  };
  if (name == "sizes") {
    const std::vector<std::string> rows = EmojiRows();
    for (int px = 8; px <= 60; px += 2) draw->Draw(px, rows, 2000, false);
  } else {
    std::vector<std::string> cells;
    const unsigned count = streamCells > 0 ? streamCells : 1200000;
    for (unsigned k = 0; k < count; ++k) {
      cells.push_back(StreamCell(k));
      if (cells.size() == 100) {
        draw->Draw(11, cells, 120, true);
        cells.clear();
      }
      if (k + 1 == 300000 || k + 1 == 600000) {
        std::printf("at %u %ld\n", k + 1, ResidentKb() - start);
        heap(k + 1 == 300000 ? "at 300,000" : "at 600,000");
      }
    }
  }
  std::printf("grown %ld\n", ResidentKb() - start);
  heap("at the end");
  // What letting go of everything the text caches keep gives back, against what they counted.
  const std::size_t counted = TextCacheBytes();
  const Heap before = HeapKb();
  ForgetTextCaches();
  std::printf("let go: counted %zu kB, the heap in use fell by %ld kB\n", (counted - TextCacheBytes()) >> 10,
              before.used - HeapKb().used);
  std::fflush(stdout);
  return 0;
}

struct Grown {
  std::vector<double> kb, at300k, at600k;
};

// Runs a case in a process of its own.
void RunChild(const char* self, const char* name, const char* road, Grown& into) {
  const std::string command = std::string(self) + " " + name + " " + road;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    long at = 0, kb = 0;
    if (std::sscanf(line, "at %ld %ld", &at, &kb) == 2)
      (at == 300000 ? into.at300k : into.at600k).push_back(static_cast<double>(kb));
    else if (std::sscanf(line, "grown %ld", &kb) == 1)
      into.kb.push_back(static_cast<double>(kb));
  }
  pclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  // A case alone: `sizes|stream ours|qt [cells]`.
  if (argc == 3 || argc == 4) return RunCase(argv[1], argv[2], argc == 4 ? static_cast<unsigned>(std::atol(argv[3])) : 0);
  const char* cases[] = {"sizes", "stream"};
  Grown grown[2][2];  // by case, ours and Qt's
  for (int round = 0; round < 3; ++round)
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 2; ++r) {
        const int road = (r + round) % 2;
        RunChild(argv[0], cases[c], road == 0 ? "ours" : "qt", grown[c][road]);
      }
  const double budget = static_cast<double>(TextCacheBound()) / 1024;
  auto mb = [](const std::vector<double>& v) { return v.empty() ? -1 : Median(v) / 1024; };
  for (int c = 0; c < 2; ++c) {
    if (c == 1)
      std::printf("stream: ours %6.1f MB at 300,000 cells, %6.1f MB at 600,000; Qt's %6.1f MB, %6.1f MB\n",
                  mb(grown[c][0].at300k), mb(grown[c][0].at600k), mb(grown[c][1].at300k), mb(grown[c][1].at600k));
    std::printf("%-7s ours grew %7.1f MB, Qt's %7.1f MB: %+7.1f MB beyond Qt's (the budget: %.0f MB)\n", cases[c],
                mb(grown[c][0].kb), mb(grown[c][1].kb), mb(grown[c][0].kb) - mb(grown[c][1].kb), budget / 1024);
  }
  return 0;
}
