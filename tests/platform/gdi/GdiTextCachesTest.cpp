// What the text output keeps of its fonts stays within one bound across fonts and sizes, and
// letting entries go changes nothing that is drawn or measured.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Utf8.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/InPlaceList.h"
#include "platform/gdi/TextCaches.h"
#include "platform/gdi/TextPicture.h"
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextReference.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/WinGdi.h"
#include "support/HeapInUse.h"
#include "support/Resident.h"

namespace {

// A DC on a white surface; fonts are selected by the test.
struct Surface32 {
  Surface32(int w, int h) : width(w), height(h) {
    EnsureGuiApplication();
    surface = std::make_shared<Surface>(width, height);
    dc = CreateSurfaceDC(surface, POINT{}, HRGN());
    SetBkMode(dc, TRANSPARENT);
  }
  ~Surface32() { DeleteDC(dc); }
  void Clear() { PatBlt(dc, 0, 0, width, height, WHITENESS); }
  int width, height;
  std::shared_ptr<Surface> surface;
  HDC dc;
};

HFONT MakeFont(const char* face, int px, bool italic = false) {
  return CreateFont(-px, 0, 0, 0, FW_NORMAL, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// Restores the product's bound when a test that changed it ends.
struct Bound {
  explicit Bound(std::size_t bytes) { SetTextCacheBound(bytes); }
  ~Bound() {
    SetTextCacheBound(0);
    ForgetTextCaches();
  }
};

std::string Utf8Of(char32_t c) { return Ucs4ToUtf8(std::u32string(1, c)); }

// Words of scripts that take every road of the text output: plain Latin, accents, joining and
// right-to-left letters with numbers, Thai, Devanagari, ideographs, emoji alone, in sequences,
// flags and keycaps.
const char* const kWords[] = {
    "select",   "caf\u00E9", "nai\u0308ve", "\u0645\u0631\u062D\u0628\u0627", "\u0628\u0627\u0644\u0639\u0627\u0644\u0645",
    "\u0661\u0662\u0663", "\u05E9\u05DC\u05D5\u05DD", "12,", "\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22",
    "\u0928\u092E\u0938\u094D\u0924\u0947", "\u6F22\u5B57\u304B\u306A", "\uD55C\uAE00", "\U0001F600",
    "\U0001F44D\U0001F3FD", "\U0001F1E9\U0001F1EA", "1\uFE0F\u20E3", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
    "(a)", "x\u00ADy", "\U0001F34E\U0001F680\U0001F3B8",
};

struct FontCase {
  const char* face;
  int px;
  bool italic;
};
const FontCase kFonts[] = {
    {"DejaVu Sans", 13, false}, {"Liberation Sans", 11, false}, {"Liberation Serif", 16, true},
    {"DejaVu Sans Mono", 12, false}, {"Tahoma", 20, false},
};

// One text call on a random font and text, and what it drew and measured.
struct Step {
  std::size_t font;
  std::string text;
  int op, width;
};

struct Outcome {
  std::vector<Pixel> pixels;
  std::vector<int> measures;
  bool operator==(const Outcome&) const = default;
};

Outcome RunStep(Surface32& s, const std::vector<HFONT>& fonts, const Step& step) {
  Outcome out;
  const HFONT old = SelectObject(s.dc, fonts[step.font]);
  s.Clear();
  RECT box{2, 2, 2 + step.width, s.height - 2};
  switch (step.op) {
    case 0:  // a grid's cell
      DrawText(s.dc, step.text.c_str(), -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
      break;
    case 1:  // a wrapped paragraph
      out.measures.push_back(DrawText(s.dc, step.text.c_str(), -1, &box, DT_WORDBREAK | DT_NOPREFIX));
      break;
    case 2:  // read right to left
      DrawText(s.dc, step.text.c_str(), -1, &box, DT_SINGLELINE | DT_RTLREADING | DT_RIGHT | DT_NOPREFIX);
      break;
    case 3: {  // each cluster at the caller's places
      const std::u32string t = Utf8ToUcs4(step.text);
      std::vector<int> dx(t.size(), 0);
      for (std::size_t i = 0; i < t.size(); ++i) dx[i] = 9 + static_cast<int>(i % 3);
      ExtTextOut(s.dc, 2, 2, 0, nullptr, step.text, dx.data());
      break;
    }
    default: {  // measured: what fits, each character's end, and the clusters' places
      int fit = 0;
      std::vector<int> ends(Utf8ToUcs4(step.text).size() + 1, 0);
      SIZE size{};
      GetTextExtentExPoint(s.dc, step.text, step.width, &fit, ends.data(), &size);
      out.measures = ends;
      out.measures.push_back(fit);
      out.measures.push_back(size.cx);
      for (const TEXTCLUSTER& c : GetTextClusters(s.dc, step.text, 0)) {
        out.measures.push_back(c.left);
        out.measures.push_back(c.right);
      }
      break;
    }
  }
  out.pixels = SurfacePixels(*s.surface);
  SelectObject(s.dc, old);
  return out;
}

}  // namespace

// Many fonts share a bound far too small for what they are asked: entries and whole fonts are let
// go all the time, least recently used first, and fonts are dropped and made again. Every call
// draws and measures as it does with nothing kept at all, and with everything let go each font
// holds no more than its object, as before it drew anything, however much it was asked.
TEST(TextCaches, LettingGoAcrossFontsDrawsAsFreshCaches) {
  Surface32 s(240, 44);
  std::vector<HFONT> fonts;
  for (const FontCase& f : kFonts) fonts.push_back(MakeFont(f.face, f.px, f.italic));
  const Bound bound(192u << 10);
  // What is held with everything let go, each font resolved once: a call after letting go drops
  // from the font source the fonts nothing holds, those of earlier tests among them.
  for (std::size_t f = 0; f < fonts.size(); ++f) RunStep(s, fonts, Step{f, "a", 4, 100});
  ForgetTextCaches();
  const HFONT probe = MakeFont("DejaVu Sans", 7);
  RunStep(s, {probe}, Step{0, "a", 4, 100});
  DeleteObject(probe);
  ForgetTextCaches();
  const std::size_t fontsAlone = TextCacheBytes();
  // A row of pictographs long enough that a cell lays out only its start, put together from the
  // parts of the row measured whole before; a long line of distinct ideographs, Hangul and Greek,
  // which fills a font's tables of characters.
  std::vector<std::string> words(std::begin(kWords), std::end(kWords));
  std::string row, line;
  for (char32_t c = 0x1F400; c < 0x1F400 + 260; ++c) row += Utf8Of(c);
  words.push_back(row);
  for (char32_t c = 0; c < 1500; ++c) line += Utf8Of(c % 3 == 0 ? 0x4E00 + c : c % 3 == 1 ? 0xAC00 + c : 0x391 + c % 50);
  words.push_back(line);
  std::mt19937 random(113);
  std::vector<Step> steps;
  for (int k = 0; k < SanitizedShare(240, 4); ++k) {
    Step step{random() % std::size(kFonts), {}, static_cast<int>(random() % 5), 20 + static_cast<int>(random() % 200)};
    const int count = 1 + static_cast<int>(random() % 6);
    for (int w = 0; w < count; ++w) {
      if (w > 0) step.text += random() % 4 == 0 ? "" : " ";
      step.text += words[random() % words.size()];
    }
    steps.push_back(std::move(step));
  }
  // Steps again later, after what they kept may have gone.
  for (int k = 0; k < SanitizedShare(60, 4); ++k) steps.push_back(steps[random() % steps.size()]);
  std::vector<Outcome> kept;
  std::size_t most = 0;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (random() % 12 == 0) {  // a font dropped and made again, as a form's font changes
      const std::size_t f = random() % fonts.size();
      DeleteObject(fonts[f]);
      fonts[f] = MakeFont(kFonts[f].face, kFonts[f].px, kFonts[f].italic);
    }
    kept.push_back(RunStep(s, fonts, steps[k]));
    most = std::max(most, TextCacheBytes());
    if (random() % 16 == 0) {
      ForgetTextCaches();
      EXPECT_LE(TextCacheBytes(), fontsAlone) << "after step " << k;
    }
  }
  // What one call adds and the tables of the fonts it uses may pass the bound until a later call.
  EXPECT_LT(most, TextCacheBound() + (1u << 20));
  for (std::size_t k = 0; k < steps.size(); ++k) {
    ForgetTextCaches();
    const Outcome fresh = RunStep(s, fonts, steps[k]);
    EXPECT_TRUE(fresh == kept[k]) << "step " << k << ": font " << steps[k].font << ", op " << steps[k].op
                                  << ", width " << steps[k].width << ", text " << steps[k].text;
  }
  for (HFONT f : fonts) DeleteObject(f);
}

// Clusters of a letter and its marks, each met once: what is kept of them stays bounded.
TEST(TextCaches, DistinctClustersStayBounded) {
  Surface32 s(400, 30);
  const HFONT font = MakeFont("DejaVu Sans", 14);
  const HFONT old = SelectObject(s.dc, font);
  const Bound bound(1u << 20);
  std::size_t most = 0, made = 0;
  std::u32string line;
  for (char32_t letter = U'a'; letter <= U'z' && made < 12000; ++letter)
    for (char32_t mark = 0x300; mark < 0x370 && made < 12000; ++mark)
      for (char32_t second : {U'\u0323', U'\u0330', U'\u0331', U'\u0324'}) {
        line += std::u32string{letter, mark, second};
        ++made;
        if (line.size() < 60) continue;
        const std::vector<int> dx(line.size(), 10);
        ExtTextOut(s.dc, 0, 0, 0, nullptr, Ucs4ToUtf8(line), dx.data());
        line.clear();
        most = std::max(most, TextCacheBytes());
      }
  EXPECT_LT(most, TextCacheBound() + (256u << 10));
  SelectObject(s.dc, old);
  DeleteObject(font);
}

// One font drawing line after line of Greek, Cyrillic and Latin Extended words (drawn glyph by glyph,
// every pair of neighbours asked once whether the face joins them) under a small bound: its own
// tables count against the bound while it is in use, and what the process holds stays about as
// small.
TEST(TextCaches, AFontsOwnTablesStayWithinTheBoundWhileItIsInUse) {
  Surface32 s(400, 30);
  const HFONT font = MakeFont("Verdana", 13);
  const HFONT old = SelectObject(s.dc, font);
  const Bound bound(1u << 20);
  std::u32string letters;
  for (const auto& [from, to] : {std::pair<char32_t, char32_t>{0x391, 0x3CA}, {0x410, 0x450}, {0x100, 0x180}})
    for (char32_t c = from; c < to; ++c) letters += c;
  std::mt19937 random(1212);
  // Loading the faces (the font's and its fallbacks', Qt's engines and its pictures of the glyphs)
  // costs 2 MB and more once, whatever the bound and however many lines follow: every letter is
  // drawn before the heap is read, so what it grows by afterwards is what the text caches keep.
  for (std::size_t k = 0; k < letters.size(); k += 40) {
    RECT cell{2, 2, 398, 28};
    DrawText(s.dc, Ucs4ToUtf8(letters.substr(k, 40)).c_str(), -1, &cell, DT_SINGLELINE | DT_NOPREFIX);
  }
  const std::size_t heapBefore = HeapInUse();
  std::size_t most = 0;
  for (int line = 0; line < SanitizedShare(20000, 8); ++line) {
    std::u32string t;
    while (t.size() < 60) {
      if (!t.empty()) t += U' ';
      for (int k = 2 + static_cast<int>(random() % 6); k > 0; --k) t += letters[random() % letters.size()];
    }
    RECT cell{2, 2, 398, 28};
    DrawText(s.dc, Ucs4ToUtf8(t).c_str(), -1, &cell, DT_SINGLELINE | DT_NOPREFIX);
    most = std::max(most, TextCacheBytes());
  }
  // A call's own pairs may pass the bound until the next call begins.
  EXPECT_LT(most, TextCacheBound() + (64u << 10));
  if (VT_HEAP_COUNTED) {
    EXPECT_LT(HeapInUse() - std::min(heapBefore, HeapInUse()), 3 * TextCacheBound());
  }
  SelectObject(s.dc, old);
  DeleteObject(font);
}

// Rows of emoji and lines of other scripts in cells, at 27 sizes from 8 to 60 px, as a user
// zooming a grid: what is kept of all of them stays within the one bound, and the process grows
// by what Qt's own glyph caches take and that bound, not by a budget for each size: no more than
// Qt's own drawing of the same cells grows it, and the bound (its pictures of colour glyphs kept
// once beside Qt's glyph caches, not with a second set of Qt's).
TEST(TextCaches, TwentySevenSizesStayWithinTheBound) {
  Surface32 s(640, 80);
  std::vector<std::string> rows;
  std::string row;
  std::u32string pictographs;
  for (const auto& [from, to] : {std::pair<char32_t, char32_t>{0x1F300, 0x1F650}, {0x1F680, 0x1F700}, {0x1F900, 0x1FA00}, {0x2600, 0x27C0}})
    for (char32_t c = from; c < to; ++c) pictographs += c;
  for (char32_t c : pictographs) {
    row += Utf8Of(c);
    if (row.size() >= 4 * 24) rows.push_back(std::move(row)), row.clear();
  }
  for (const char* other : {"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0661\u0662\u0663",
                            "\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
                            "\u6F22\u5B57\u304B\u306A\u30AB\u30CA \uD55C\uAE00", "\u05E9\u05DC\u05D5\u05DD 12, \u05E2\u05D5\u05DC\u05DD",
                            "\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E", "caf\u00E9 na\u0303o select"})
    for (int k = 0; k < 20; ++k) rows.push_back(std::string(other) + " " + std::to_string(k));
  // Under the sanitizer, every fourth size: the bound is the same, and the process's size is not
  // checked there.
  const int step = VT_SANITIZED ? 8 : 2;
  const long beforeQt = ResidentKb();
  for (int px = 8; px <= 60; px += step) ReferenceDrawLines("DejaVu Sans", px, rows, s.width, s.height, true);
  const long before = ResidentKb();
  std::size_t most = 0;
  for (int px = 8; px <= 60; px += step) {
    const HFONT font = MakeFont("DejaVu Sans", px);
    const HFONT old = SelectObject(s.dc, font);
    for (const std::string& text : rows) {
      s.Clear();
      RECT cell{0, 0, s.width, s.height};
      DrawText(s.dc, text.c_str(), -1, &cell, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
    }
    most = std::max(most, TextCacheBytes());
    SelectObject(s.dc, old);
    DeleteObject(font);
  }
  const long grownMb = (ResidentKb() - before) / 1024, qtMb = (before - beforeQt) / 1024;
  RecordProperty("grown_mb", static_cast<int>(grownMb));
  RecordProperty("qt_grown_mb", static_cast<int>(qtMb));
  RecordProperty("kept_mb", static_cast<int>(most >> 20));
  EXPECT_LE(most, TextCacheBound() + (4u << 20));
  // With caches bounded for each font on its own, it grows by 380 MB and more; with each colour
  // glyph drawn by Qt with two pens, by twice what Qt's drawing grows. The address sanitizer's
  // allocator keeps freed memory in quarantine: the process's size says nothing there.
  if (VT_HEAP_COUNTED) {
    EXPECT_LT(grownMb, qtMb + static_cast<long>(TextCacheBound() >> 20) + 16)
        << "the process grew by " << grownMb << " MB after Qt's own drawing grew it by " << qtMb << " MB";
  }
}

// Parts of up to three characters are found again in a table of slots, each holding the last part
// met there: more distinct ones than slots (ideographs, Thai syllables, short words after spaces,
// pictures) met in random lines replace each other in their slots, and a small bound lets their
// entries go under them. Every line draws and measures as with nothing kept.
TEST(TextCaches, ShortPartsFoundAgainDrawAsFreshCaches) {
  Surface32 s(300, 30);
  const HFONT font = MakeFont("DejaVu Sans", 13);
  const HFONT old = SelectObject(s.dc, font);
  std::vector<std::u32string> pieces;
  std::vector<std::size_t> kinds{0};  // where each kind of piece starts
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) pieces.push_back(std::u32string(1, c));
  kinds.push_back(pieces.size());
  for (char32_t c = 0x0E01; c <= 0x0E2E; ++c)
    for (char32_t v : {U'\0', U'\u0E31', U'\u0E34', U'\u0E35', U'\u0E38', U'\u0E48'})
      pieces.push_back(v ? std::u32string{c, v} : std::u32string(1, c));
  kinds.push_back(pieces.size());
  for (char32_t a = U'a'; a <= U'z'; ++a)
    for (char32_t b = U'a'; b <= U'z'; b += 5) pieces.push_back(std::u32string{U' ', a, b});
  kinds.push_back(pieces.size());
  for (char32_t c = 0x1F400; c < 0x1F400 + 200; ++c) pieces.push_back(std::u32string(1, c));
  kinds.push_back(pieces.size());
  std::mt19937 random(2048);
  struct Line {
    std::string text;
    Outcome kept;
  };
  std::vector<Line> lines;
  auto draw = [&](const std::string& text) {
    Outcome out;
    s.Clear();
    RECT cell{2, 2, s.width - 2, s.height - 2};
    DrawText(s.dc, text.c_str(), -1, &cell, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
    SIZE size{};
    std::vector<int> ends(Utf8ToUcs4(text).size() + 1, 0);
    int fit = 0;
    GetTextExtentExPoint(s.dc, text, 200, &fit, ends.data(), &size);
    out.measures = std::move(ends);
    out.measures.push_back(fit);
    out.measures.push_back(static_cast<int>(size.cx));
    out.pixels = SurfacePixels(*s.surface);
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    // The second round under a bound small enough that parts go all the time.
    std::unique_ptr<Bound> bound = round == 1 ? std::make_unique<Bound>(256u << 10) : nullptr;
    for (int k = 0; k < SanitizedShare(400, 4); ++k) {
      // Lines of one kind of piece at a time, as a column of one script: the cutter keeps each
      // piece a part of its own there.
      const std::size_t kind = random() % (kinds.size() - 1);
      std::u32string t;
      for (int n = 0; n < 12; ++n) t += pieces[kinds[kind] + random() % (kinds[kind + 1] - kinds[kind])];
      // Now and then a line met before, its parts maybe still in their slots.
      const std::string text = lines.empty() || random() % 3 ? Ucs4ToUtf8(t) : lines[random() % lines.size()].text;
      lines.push_back(Line{text, draw(text)});
    }
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ForgetTextCaches();
    EXPECT_TRUE(draw(lines[k].text) == lines[k].kept) << "line " << k << ": " << lines[k].text;
  }
  SelectObject(s.dc, old);
  DeleteObject(font);
}

// A cell's line is cut where its box is looked for and again where it is shaped, in one call: the
// second time the cuts are answered from the first. Seeded cells of words the cutter cuts (accents,
// Devanagari, Thai syllables, digits, a mark on a space, text longer than what is answered again)
// drawn and measured that way and with the cuts found again each time, in two faces, at widths
// that cut them anywhere, each call after caches emptied and after kept ones.
TEST(TextCaches, CutsAnsweredAgainDrawAsCutsFoundAfresh) {
  Surface32 s(320, 24);
  const std::vector<HFONT> fonts{MakeFont("Tahoma", 11), MakeFont("DejaVu Sans", 13)};
  const std::u32string latin = U"abcdefghijklmnopqrstuvwxyz", accents = U"\u0300\u0301\u0308\u0327",
                       devanagari = U"\u0915\u0916\u0917\u0924\u0928\u092E\u0930\u0938",
                       matras = U"\u093E\u093F\u0940\u0941\u0947\u094D\u0902",
                       thai = U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E19\u0E21\u0E23\u0E2A",
                       thaiMarks = U"\u0E31\u0E34\u0E48";
  std::mt19937 random(4242);
  auto word = [&](const std::u32string& letters, const std::u32string& marks) {
    std::u32string w;
    for (int n = 0, size = 1 + static_cast<int>(random() % 7); n < size; ++n) {
      w += letters[random() % letters.size()];
      if (random() % 3 == 0) w += marks[random() % marks.size()];
    }
    return w;
  };
  struct Cell {
    std::string text;
    int font, width;
  };
  std::vector<Cell> cells;
  for (int k = 0; k < SanitizedShare(300, 4); ++k) {
    std::u32string t;
    const std::size_t length = random() % 5 == 0 ? 300 : 6 + random() % 40;
    while (t.size() < length) {
      if (!t.empty()) t += random() % 8 == 0 ? U"  " : U" ";
      switch (random() % 6) {
        case 0: t += word(latin, accents); break;
        case 1: t += word(devanagari, matras); break;
        case 2: t += word(thai, thaiMarks); break;
        case 3:
          for (unsigned v = 1 + random() % 99999; v > 0; v /= 10) t += static_cast<char32_t>(U'0' + v % 10);
          break;
        case 4: t += U"\u0301" + word(latin, U"\u0300"); break;  // a mark on the space before
        default: t += word(latin, U"\u0308"); break;
      }
    }
    cells.push_back(Cell{Ucs4ToUtf8(t), static_cast<int>(random() % 2), 8 + static_cast<int>(random() % 300)});
  }
  auto draw = [&](const Cell& cell) {
    Outcome out;
    const HFONT old = SelectObject(s.dc, fonts[cell.font]);
    s.Clear();
    RECT box{2, 2, 2 + cell.width, s.height - 2};
    DrawText(s.dc, cell.text, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
    int kept = 0;
    out.measures.push_back(GetEllipsisFit(s.dc, cell.text, cell.width, DT_END_ELLIPSIS, &kept));
    out.measures.push_back(kept);
    out.pixels = SurfacePixels(*s.surface);
    SelectObject(s.dc, old);
    return out;
  };
  std::vector<Outcome> answered;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k % 2 == 0) ForgetTextCaches();
    answered.push_back(draw(cells[k]));
  }
  SetAskCutsAgain(false);
  ForgetTextCaches();
  for (std::size_t k = 0; k < cells.size(); ++k)
    EXPECT_TRUE(draw(cells[k]) == answered[k]) << "cell " << k << " (" << cells[k].width << " px): " << cells[k].text;
  SetAskCutsAgain(true);
  for (const HFONT font : fonts) DeleteObject(font);
}

// A screen's rows (emoji pictures, Thai words) drawn again and again among long texts each drawn
// once, then a stream of such texts larger than the bound: the rows' parts, used over a long span,
// are let go after the texts used once, so the rows' next draw shapes nothing.
TEST(TextCaches, TextsUsedOnceGoBeforePartsUsedAgain) {
  Surface32 s(300, 30);
  const HFONT font = MakeFont("Tahoma", 13);
  const HFONT old = SelectObject(s.dc, font);
  const Bound bound(2u << 20);
  const std::string rows[] = {"\U0001F34E\U0001F350\U0001F600\U0001F680\U0001F31F\U0001F389",
                              "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"};
  auto draw = [&](const std::string& text) {
    RECT cell{2, 2, s.width - 2, s.height - 2};
    DrawText(s.dc, text.c_str(), -1, &cell, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  };
  std::mt19937 random(62);
  const char* const words[] = {"caf\u00E9", "na\u0303o", "\u0645\u0631\u062D\u0628\u0627", "\u05E9\u05DC\u05D5\u05DD 12"};
  auto once = [&] {
    std::string text;
    while (text.size() < 3000) text += std::string(words[random() % 4]) + " " + std::to_string(random()) + " ";
    draw(text);
  };
  for (int k = 0; k < 20; ++k) {
    for (const std::string& row : rows) draw(row);
    for (int n = 0; n < 20; ++n) once();
  }
  for (int n = 0; n < 40; ++n) once();  // about twice the bound
  // Past the bound, what is kept is let go of down to under three quarters of its share of it, the
  // entries that went last with it: still the texts of the stream, a good part of the bound.
  EXPECT_GT(TextCacheBytes(), TextCacheBound() / 3);
  const std::size_t before = TextLaidOutCharacters();
  for (const std::string& row : rows) draw(row);
  EXPECT_EQ(TextLaidOutCharacters() - before, 0u);
  SelectObject(s.dc, old);
  DeleteObject(font);
}

// An emoji's picture among words never seen before: Qt decodes a colour glyph's image each time it
// shapes it, so its part (the picture and its space) stays kept while a stream of
// new words several times the bound goes through, and a new line with it lays out its new words
// only, read either way.
TEST(TextCaches, PicturesStayKeptWhileNewWordsGo) {
  Surface32 s(300, 30);
  const HFONT font = MakeFont("Tahoma", 11);
  const HFONT old = SelectObject(s.dc, font);
  const Bound bound(2u << 20);
  auto draw = [&](const std::string& text, UINT reading) {
    RECT cell{2, 2, s.width - 2, s.height - 2};
    DrawText(s.dc, text.c_str(), -1, &cell, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | reading);
  };
  std::mt19937 random(131);
  const std::u32string hebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9";
  const std::u32string latin = U"abcdefghijklmnopqrstuvwxyz";
  auto word = [&](const std::u32string& letters) {
    std::u32string w;
    for (int n = 0; n < 6; ++n) w += letters[random() % letters.size()];
    return w;
  };
  auto churn = [&] {  // cells of new words, about three times the bound
    for (int n = 0; n < 3000; ++n) {
      std::u32string text;
      while (text.size() < 30) text += word(hebrew) + U" ";
      draw(Ucs4ToUtf8(text), n % 2 ? DT_RTLREADING : 0);
    }
  };
  struct Case {
    const char* name;
    std::u32string letters;
    UINT reading;
  };
  const Case cases[] = {{"hebrew", hebrew, 0}, {"hebrew read right to left", hebrew, DT_RTLREADING}, {"latin", latin, 0}};
  for (const Case& c : cases)
    for (const char32_t picture : {U'\U0001F34E', U'\U0001F680', U'\U0001F9C0'}) {
      SCOPED_TRACE(std::string(c.name) + " " + Utf8Of(picture));
      auto line = [&] { return Ucs4ToUtf8(word(c.letters) + U" " + picture + U" " + word(c.letters)); };
      draw(line(), c.reading);
      std::size_t before = TextLaidOutCharacters();
      draw(line(), c.reading);
      const std::size_t kept = TextLaidOutCharacters() - before;  // the new words' parts alone
      draw(line(), c.reading);
      churn();
      EXPECT_LT(TextCacheBytes(), TextCacheBound());
      before = TextLaidOutCharacters();
      draw(line(), c.reading);
      EXPECT_EQ(TextLaidOutCharacters() - before, kept);
    }
  SelectObject(s.dc, old);
  DeleteObject(font);
}

namespace {

// The pictographs of the emoji blocks, one code point each.
std::u32string Pictographs() {
  std::u32string out;
  for (const auto& [from, to] : {std::pair<char32_t, char32_t>{0x1F300, 0x1F650}, {0x1F680, 0x1F700}, {0x1F900, 0x1FA00}})
    for (char32_t c = from; c < to; ++c) out += c;
  return out;
}

// Switches colour glyphs' probes to the face Qt shares for a scope.
struct SharedProbes {
  SharedProbes() { SetProbeColourGlyphsThroughSharedFaces(true); }
  ~SharedProbes() { SetProbeColourGlyphsThroughSharedFaces(false); }
};

// What the process holds of the emoji font's file in RAM, in kB.
long EmojiFileResidentKb() {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inFile = false;
  long kb = 0;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos)
      inFile = line.find("ColorEmoji") != std::string::npos;
    else if (inFile && line.rfind("Rss:", 0) == 0)
      kb += std::stol(line.substr(4));
  }
  return kb;
}

// Lets go of what the process holds of the emoji font's file in RAM (its mappings are read-only,
// so what is touched again is read again from the file), so that what is read next is measured
// whatever was drawn before.
void LetGoOfEmojiFile() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (line.find("ColorEmoji") == std::string::npos ||
        std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[1] == 'w')
      continue;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }
}

}  // namespace

// Whether a face has a font file is read from a small table: it answers as the character map does
// for every installed face in every style, for the faces Qt's layout hands out for scripts (a box
// face without a file for Thaana among them), and for no face at all.
TEST(TextCaches, AFaceHasAFontFileAsItsCharacterMapSays) {
  EnsureGuiApplication();
  std::size_t withFile = 0, without = 0;
  for (const TFaceFile& face : TextFaceFiles({"\u0780\u0781\u0782 12", "\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627",
                                               "\u0E20\u0E32\u0E29\u0E32 \u6F22\u5B57 \U0001F600 \u0928\u092E"})) {
    EXPECT_EQ(face.FontFile, face.CharacterMap) << (face.CharacterMap ? face.Name : std::string("a face without a file"));
    (face.CharacterMap ? withFile : without) += 1;
  }
  EXPECT_GE(withFile, 20u);
  EXPECT_GE(without, 2u);  // no face, and Thaana's boxes
}

// A colour glyph's columns and picture are found through a face of its own, which Qt lets go with
// its pictures; they are what a probe through the face Qt shares finds, at every size.
TEST(TextCaches, ColourGlyphsProbedThroughTheirOwnFaceAsThroughTheSharedOne) {
  Surface32 s(200, 80);
  std::size_t compared = 0;
  for (int px : {8, 11, 13, 16, 20, 27, 33, 41, 60}) {
    const HFONT font = MakeFont("DejaVu Sans", px);
    const HFONT old = SelectObject(s.dc, font);
    for (char32_t c : {U'\U0001F600', U'\U0001F34E', U'\U0001F680', U'\U0001F3B8', U'\U0001F4AF', U'\U0001F984',
                       U'\U0001F1E9', U'\U0001F3FD', U'\u2764', U'\u231A', U'\U0001F9D1'}) {
      std::vector<int> shared, own;
      {
        const SharedProbes sharedProbes;
        ForgetTextCaches();
        shared = ColourGlyphProbed(s.dc, c);
      }
      ForgetTextCaches();
      own = ColourGlyphProbed(s.dc, c);
      EXPECT_EQ(own, shared) << "U+" << std::hex << static_cast<unsigned>(c) << std::dec << " at " << px << " px";
      compared += !own.empty();
    }
    SelectObject(s.dc, old);
    DeleteObject(font);
  }
  EXPECT_GE(compared, 9u * 8u);
}

// Rows of distinct emoji at one size: the process grows by the pictures kept, not by a second copy
// of each in Qt's glyph cache of the face.
TEST(TextCaches, ColourGlyphsAreKeptOnce) {
  if (!VT_HEAP_COUNTED) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
  Surface32 s(1000, 80);
  const HFONT font = MakeFont("DejaVu Sans", 48);
  const HFONT old = SelectObject(s.dc, font);
  const std::u32string pictographs = Pictographs();
  auto drawRows = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; k += 16) {
      RECT cell{0, 0, s.width, s.height};
      DrawText(s.dc, Ucs4ToUtf8(pictographs.substr(k, std::min<std::size_t>(16, to - k))).c_str(), -1, &cell,
               DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    }
  };
  drawRows(0, 32);  // the faces loaded
  const std::size_t heapBefore = HeapInUse(), keptBefore = TextCacheBytes();
  drawRows(32, pictographs.size());
  const std::size_t grown = HeapInUse() - std::min(heapBefore, HeapInUse());
  const std::size_t kept = TextCacheBytes() - std::min(keptBefore, TextCacheBytes());
  RecordProperty("grown_kb", static_cast<int>(grown >> 10));
  RecordProperty("kept_kb", static_cast<int>(kept >> 10));
  EXPECT_GT(kept, 4u << 20);
  EXPECT_LT(grown, kept + kept / 4 + (2u << 20)) << "grew " << (grown >> 10) << " kB, kept " << (kept >> 10) << " kB";
  SelectObject(s.dc, old);
  DeleteObject(font);
}

// Whether a face draws in colour is asked of its small tables: the emoji font's pictures (most of
// its file) are read only as far as the glyphs drawn.
TEST(TextCaches, AskingWhetherAFaceIsInColourReadsLittleOfItsFile) {
  Surface32 s(400, 40);
  const HFONT font = MakeFont("DejaVu Sans", 20);
  const HFONT old = SelectObject(s.dc, font);
  // Asked afresh, the file read only from here on, as in a process that drew no emoji before.
  ForgetTextCaches();
  LetGoOfEmojiFile();
  RECT cell{0, 0, s.width, s.height};
  DrawText(s.dc, "\U0001F600 \U0001F34E", -1, &cell, DT_SINGLELINE | DT_NOPREFIX);
  const long kb = EmojiFileResidentKb();
  RecordProperty("emoji_file_kb", static_cast<int>(kb));
  EXPECT_LT(kb, 3 * 1024);
  SelectObject(s.dc, old);
  DeleteObject(font);
}

// An edit's line box is kept for the paints that show the same line again (the caret or the
// selection moved). Over a seeded random sequence of edits (typing, deleting and pasting Latin,
// Myanmar, Thai and emoji; the font changing; every font let go), each box measured, and measured
// again as the next paint does, is the text stack's line edit's own, measured afresh.
TEST(TextCaches, KeptLineEditBoxesAreTheLinesMeasuredAfresh) {
  Surface32 s(8, 8);
  struct Face {
    const char* face;
    int px;
  };
  const Face faces[] = {{"Tahoma", 11}, {"Tahoma", 17}, {"Times New Roman", 20}, {"Courier New", 15}, {"Verdana", 13}};
  std::vector<HFONT> fonts;
  for (const Face& f : faces) fonts.push_back(MakeFont(f.face, f.px));
  const std::u32string pieces[] = {U"Abgj ", U"Qy, 12 ", U"\u1000\u1019\u1039\u1018\u102C ", U"\u1017\u102F\u1012\u1039\u1013",
                                   U"\u1000\u102D\u102F ", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u0E01\u0E34\u0E48 ",
                                   U"\U0001F600", U"\U0001F468\u200D\U0001F469\u200D\U0001F467 "};
  std::mt19937 random(121);
  std::size_t font = 0;
  const HFONT old = SelectObject(s.dc, fonts[font]);
  std::u32string text;
  for (int step = 0; step < SanitizedShare(600, 4); ++step) {
    const std::u32string& piece = pieces[random() % std::size(pieces)];
    const std::size_t at = random() % (text.size() + 1);
    switch (random() % 8) {
      case 0:
      case 1: text.insert(at, 1, piece[random() % piece.size()]); break;  // typing
      case 2:
        if (!text.empty()) text.erase(std::min(at, text.size() - 1), 1 + random() % 3);  // deleting
        break;
      case 3: text.insert(at, piece); break;  // pasting
      case 4:
        font = random() % fonts.size();
        SelectObject(s.dc, fonts[font]);
        break;
      case 5:
        if (random() % 8 == 0) ForgetTextCaches();
        break;
      default: break;  // painted again as it is
    }
    if (text.size() > 60) text.erase(0, text.size() - 40);
    const std::string line = Ucs4ToUtf8(text);
    const TEXTLINEBOX fresh = ReferenceLineEditBox(faces[font].face, faces[font].px, line);
    for (int paint = 0; paint < 2; ++paint) {
      const TEXTLINEBOX box = GetLineEditBox(s.dc, line);
      EXPECT_TRUE(box.height == fresh.height && box.ascent == fresh.ascent &&
                  box.baselineFraction == fresh.baselineFraction)
          << "step " << step << ", paint " << paint << ", " << faces[font].face << " " << faces[font].px
          << " px: " << box.height << "/" << box.ascent << "/" << box.baselineFraction << " against " << fresh.height
          << "/" << fresh.ascent << "/" << fresh.baselineFraction << ": " << line;
    }
  }
  SelectObject(s.dc, old);
  for (HFONT f : fonts) DeleteObject(f);
}

namespace {

// Words of `letters`, new ones each call, joined by spaces up to `size` characters.
std::u32string NewWords(std::mt19937& random, std::u32string_view letters, std::size_t size) {
  std::u32string t;
  while (t.size() < size) {
    if (!t.empty()) t += U' ';
    for (int k = 3 + static_cast<int>(random() % 5); k > 0; --k) t += letters[random() % letters.size()];
  }
  return t;
}

}  // namespace

// What the caches count is what the heap holds for them: every kind of entry and a font's own
// tables, kept under a bound small enough that they are let go all the time, give back to the heap
// what they counted when they go. Counting requests rather than what the allocator holds for
// them (its headers, its rounding, a map's buckets and nodes) lets the process outgrow the bound.
TEST(TextCaches, WhatIsCountedIsWhatTheHeapHolds) {
  if (!VT_HEAP_COUNTED) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
  Surface32 s(400, 60);
  const Bound bound((2u << 20) / (100 - gdi::kHeapFreeSharePercent) * 100);  // 2 MB kept
  std::u32string greek, arabic, thai, marks;
  for (char32_t c = 0x3B1; c <= 0x3C9; ++c) greek += c;
  for (char32_t c = 0x628; c <= 0x64A; ++c)
    if (c < 0x63B || c > 0x640) arabic += c;
  for (char32_t c = 0xE01; c <= 0xE2E; ++c) thai += c;
  struct Workload {
    const char* name;
    const char* face;
    int px;
    std::function<void(std::mt19937&)> draw;
  };
  auto cell = [&](const std::u32string& t, unsigned flags) {
    RECT box{2, 2, 140, 58};
    DrawText(s.dc, Ucs4ToUtf8(t).c_str(), -1, &box, DT_SINGLELINE | DT_NOPREFIX | flags);
  };
  const Workload workloads[] = {
      // Parts of words never met before, as a grid scrolled through a large table.
      {"parts", "Tahoma", 11, [&](std::mt19937& r) { cell(NewWords(r, r() % 2 ? arabic : thai, 20), DT_END_ELLIPSIS); }},
      // Long texts, each kept whole.
      {"texts", "DejaVu Sans", 13, [&](std::mt19937& r) { cell(NewWords(r, arabic, 300), 0); }},
      // Clusters of a letter and its marks at the caller's places.
      {"clusters", "DejaVu Sans", 14,
       [&](std::mt19937& r) {
         std::u32string t;
         for (int k = 0; k < 20; ++k)
           t += std::u32string{static_cast<char32_t>(U'a' + r() % 26), static_cast<char32_t>(0x300 + r() % 0x70)};
         const std::vector<int> dx(t.size(), 10);
         ExtTextOut(s.dc, 0, 0, 0, nullptr, Ucs4ToUtf8(t), dx.data());
       }},
      // A font's own tables: pairs of Greek letters asked once each.
      {"tables", "Verdana", 13, [&](std::mt19937& r) { cell(NewWords(r, greek, 60), 0); }},
      // Colour glyphs' pictures.
      {"pictures", "DejaVu Sans", 40,
       [&](std::mt19937& r) {
         std::u32string t;
         for (int k = 0; k < 6; ++k) t += static_cast<char32_t>(0x1F300 + r() % 0x250);
         cell(t, 0);
       }},
  };
  for (const Workload& work : workloads) {
    const HFONT font = MakeFont(work.face, work.px);
    const HFONT old = SelectObject(s.dc, font);
    std::mt19937 random(2026);
    ForgetTextCaches();
    for (int k = 0; k < 3000; ++k) work.draw(random);
    const std::size_t counted = TextCacheBytes(), heap = HeapInUse();
    ForgetTextCaches();
    const std::size_t given = heap - std::min(heap, HeapInUse());
    const std::size_t left = TextCacheBytes();
    RecordProperty(std::string(work.name) + "_counted_kb", static_cast<int>(counted >> 10));
    RecordProperty(std::string(work.name) + "_given_kb", static_cast<int>(given >> 10));
    EXPECT_NEAR(static_cast<double>(given), static_cast<double>(counted - left), 0.03 * static_cast<double>(counted))
        << work.name << ": counted " << ((counted - left) >> 10) << " kB, the heap gave back " << (given >> 10) << " kB";
    SelectObject(s.dc, old);
    DeleteObject(font);
  }
}

// The caches count a block as the allocator holds it: the model agrees with the allocator's own
// answer for every size a kept entry asks. A free block that fits but leaves too little to split
// off is handed out whole, 16 bytes larger, as what the process freed before decides (after a
// long run of tests, one size in ten): such blocks are held aside until the allocator makes a block
// of the size asked.
TEST(TextCaches, HeldBytesModel) {
  if (!VT_HEAP_COUNTED) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
  int larger = 0;
  for (std::size_t n = 1; n < 70000; n += n < 600 ? 1 : 97) {
    std::vector<void*> aside;
    void* p = std::malloc(n);
    while (malloc_usable_size(p) + sizeof(std::size_t) == gdi::HeldBytes(n) + 16 && aside.size() < 4096) {
      aside.push_back(p);
      p = std::malloc(n);
    }
    const std::size_t held = malloc_usable_size(p) + sizeof(std::size_t);
    larger += !aside.empty();
    std::free(p);
    for (void* q : aside) std::free(q);
    EXPECT_EQ(gdi::HeldBytes(n), held) << n << " bytes";
  }
  RecordProperty("sizes_handed_larger", larger);
}

// A piece's glyph list keeps two glyphs in place and more in a block of its own: through seeded
// sequences of appends, clears, copies, moves and assignments it holds what a plain vector holds,
// and the heap holds nothing of a list of two or fewer.
TEST(TextCaches, GlyphListsAgainstAPlainModel) {
  struct Glyph {
    std::uint32_t glyph = 0;
    const void* font = nullptr;
    double x = 0, y = 0;
    bool operator==(const Glyph&) const = default;
  };
  using List = gdi::InPlaceList<Glyph, 2>;
  std::mt19937 random(2029);
  const auto glyph = [&] {
    return Glyph{static_cast<std::uint32_t>(random() % 5000), reinterpret_cast<const void*>(std::uintptr_t(8 * (1 + random() % 3))),
                 random() % 40 / 4.0, random() % 9 - 4.0};
  };
  const auto same = [](const List& list, const std::vector<Glyph>& model) {
    if (list.size() != model.size() || list.empty() != model.empty()) return false;
    for (std::size_t k = 0; k < model.size(); ++k)
      if (!(list[k] == model[k])) return false;
    return std::equal(list.begin(), list.end(), model.begin(), model.end());
  };
  for (int round = 0; round < 200; ++round) {
    std::array<List, 3> lists;
    std::array<std::vector<Glyph>, 3> models;
    for (int step = 0; step < 60; ++step) {
      const std::size_t a = random() % 3, b = random() % 3;
      switch (random() % 8) {
        case 0: case 1: case 2: {
          const Glyph g = glyph();
          lists[a].push_back(g);
          models[a].push_back(g);
          break;
        }
        case 3:
          if (random() % 4 == 0) lists[a].clear(), models[a].clear();
          break;
        case 4:
          lists[a] = lists[b];
          models[a] = models[b];
          break;
        case 5:
          if (a != b) {
            lists[a] = std::move(lists[b]);
            models[a] = std::move(models[b]);
            lists[b] = List(), models[b].clear();
          }
          break;
        case 6: {
          List copy(lists[b]);
          List moved(std::move(copy));
          lists[a] = moved;
          models[a] = models[b];
          break;
        }
        default:
          lists[a] = models[b];
          models[a] = models[b];
          break;
      }
      for (std::size_t k = 0; k < lists.size(); ++k) {
        ASSERT_TRUE(same(lists[k], models[k])) << "round " << round << ", step " << step << ", list " << k;
        if (models[k].size() <= 2)
          EXPECT_EQ(lists[k].HeldBytes(), 0u);
        else
          EXPECT_GE(lists[k].HeldBytes(), gdi::HeldBytes(models[k].size() * sizeof(Glyph)));
      }
    }
  }
}

// What the line layout hands out holds through the text call it was asked in, however many more
// answers the call asks after it: texts put together in places reused from call to call (short texts
// of several parts, rows of pictures), and alphabets proved to keep their advances, of which a few
// are kept. Asked again in a later call, the same texts and alphabets hold too.
TEST(TextCaches, WhatACallIsHandedHoldsThroughTheCall) {
  Surface32 s(300, 30);
  const HFONT font = MakeFont("DejaVu Sans", 13);
  const HFONT old = SelectObject(s.dc, font);
  std::vector<std::u32string> texts;
  for (const char32_t* word : {U"alpha", U"beta", U"gamma", U"delta", U"epsilon", U"zeta", U"eta"})
    texts.push_back(std::u32string(word) + U" theta");
  texts.push_back(U"\U0001F600\U0001F601");
  texts.push_back(U"\U0001F600\U0001F601\U0001F602");
  texts.push_back(U"\U0001F600\U0001F601\U0001F602...");
  texts.push_back(U"\U0001F600\U0001F601\U0001F602\U0001F603");
  std::vector<std::u32string> alphabets;
  for (char32_t c = U'n'; c <= U'z'; ++c) alphabets.push_back(std::u32string{U'h', U'l', c});
  for (char32_t c = U'n'; c <= U'z'; ++c) alphabets.push_back(std::u32string{U'e', U'i', c});
  for (int call = 0; call < 2; ++call) EXPECT_TRUE(TextAnswersHoldThroughCall(s.dc, texts, alphabets)) << call;
  SelectObject(s.dc, old);
  DeleteObject(font);
}

// Proofs of alphabets a call lets go of beyond the few kept, held until the next call begins, count
// against the budget meanwhile: forgetting the caches gives back to the heap what they counted.
TEST(TextCaches, ProofsHeldThroughACallAreCounted) {
  if (!VT_HEAP_COUNTED) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
  Surface32 s(300, 30);
  const HFONT font = MakeFont("DejaVu Sans", 13);
  const HFONT old = SelectObject(s.dc, font);
  // Each of the small letters but one, with marks on them: a proof of what each mark adds to each letter.
  std::vector<std::u32string> alphabets;
  for (char32_t leftOut = U'a'; leftOut <= U'z'; ++leftOut) {
    std::u32string alphabet;
    for (char32_t c = 0x300; c < 0x30C; ++c) alphabet += c;
    for (char32_t c = U'a'; c <= U'z'; ++c)
      if (c != leftOut) alphabet += c;
    std::sort(alphabet.begin(), alphabet.end());
    alphabets.push_back(alphabet);
  }
  ForgetTextCaches();
  EXPECT_TRUE(TextAnswersHoldThroughCall(s.dc, {}, alphabets));
  EXPECT_TRUE(TextAnswersHoldThroughCall(s.dc, {}, {}));  // a font's tables are counted as a call begins
  const std::size_t counted = TextCacheBytes(), heap = HeapInUse();
  ForgetTextCaches();
  const std::size_t given = heap - std::min(heap, HeapInUse()), left = TextCacheBytes();
  EXPECT_NEAR(static_cast<double>(given), static_cast<double>(counted - left), 0.03 * static_cast<double>(counted))
      << "counted " << ((counted - left) >> 10) << " kB, the heap gave back " << (given >> 10) << " kB";
  SelectObject(s.dc, old);
  DeleteObject(font);
}

// A table bounded by a count, asked a seeded stream of keys as the units' walk asks them (a value
// computed where it is not found, then kept): what it finds is what a table that never forgets
// holds, it never holds more than its count nor miscounts its keys' heap, and keys asked again
// and again (each after half its count of other asks) stay found however many new ones flood it.
TEST(TextCaches, KeptByUseAnswersAsATableThatNeverForgets) {
  constexpr std::size_t kMost = 64;
  gdi::KeptByUse<std::u32string, long long> table(kMost);
  std::map<std::u32string, long long> model;
  std::mt19937 random(1312);
  auto keyOf = [&](unsigned n) {
    // Short keys stay inside their string, long ones take the heap.
    std::u32string key(1 + n % 13, static_cast<char32_t>(U'a' + n % 26));
    key += static_cast<char32_t>(0x10000 + n);
    return key;
  };
  const std::size_t kHot = 8;
  unsigned fresh = 1000;
  std::size_t hotMissed = 0, hits = 0;
  for (std::size_t ask = 0; ask < 40000; ++ask) {
    // Every fourth ask one of the hot keys in turn (each asked again after 31 others); else a new
    // key, or one of the last few hundred.
    const bool hot = ask % 4 == 0;
    const unsigned n = hot ? static_cast<unsigned>((ask / 4) % kHot)
                       : random() % 3 == 0 ? fresh - 1 - random() % std::min(fresh - 1000 + 1, 300u)
                                           : fresh++;
    const std::u32string key = keyOf(n);
    if (const long long* found = table.Find(key)) {
      ++hits;
      ASSERT_TRUE(model.count(key)) << "ask " << ask;
      ASSERT_EQ(*found, model[key]) << "ask " << ask;
    } else {
      hotMissed += hot && ask >= 4 * kHot;
      const long long value = model.count(key) ? model[key] : static_cast<long long>(random());
      model[key] = value;
      table.Keep(key, value);
    }
    ASSERT_LE(table.Size(), kMost) << "ask " << ask;
    if (ask % 97 == 0) {
      std::size_t count = 0, keyBytes = 0;
      table.ForEach([&](const std::u32string& k, long long v) {
        ++count;
        keyBytes += gdi::HeldBytes(k);
        EXPECT_EQ(v, model[k]);
      });
      ASSERT_EQ(count, table.Size()) << "ask " << ask;
      ASSERT_EQ(keyBytes, table.KeyBytes()) << "ask " << ask;
    }
  }
  EXPECT_EQ(hotMissed, 0u);
  EXPECT_GT(hits, 10000u);
}

namespace {

// A font's caches as the budget sees them, of plain keys and values: a map of texts that tells what
// it lets go (as the shaper's parts empty their slots), and a map of numbers that does not.
class ModelFont final : public gdi::TextCacheOwner {
public:
  using Texts = gdi::KeptMap<std::u32string, std::string, gdi::TextHash, std::equal_to<>>;
  mutable Texts texts;
  mutable gdi::KeptMap<int, std::string> numbers;
  mutable std::vector<std::u32string> gone;  // texts let go since the test last looked
  mutable std::size_t goneBytes = 0;
  mutable std::size_t tables = 4096;  // its own tables: none once forgotten

  void LetGo(gdi::UseStamp limit) const override {
    texts.LetGo(limit, [this](const std::u32string& key, const std::string& value) {
      gone.push_back(key);
      goneBytes += value.size();
    });
    numbers.LetGo(limit);
    if (used <= limit && used < gdi::text_caches::Now() && !forgotten && texts.empty() && numbers.empty()) {
      tables = 0;
      gdi::text_caches::Forgotten(*this);
    }
  }
  std::size_t TableBytes() const override { return tables; }
  std::size_t Bytes() const { return texts.Bytes() + numbers.Bytes() + tableBytes; }
};

}  // namespace

// Fonts keeping and finding texts and numbers in seeded random calls (a stream of new texts, texts
// met before, a few every call of the font uses, pictures kept as if used over a long span) against
// plain maps of what was put: what is found is what was put last; what a call was handed holds
// through it; what every call uses and the pictures stay; every text let go is told, none that the
// call used; fonts are dropped and made again, and everything is let go now and then. What is
// counted is what the fonts hold and stays under the bound.
TEST(TextCaches, KeptEntriesAgainstAPlainModel) {
  const Bound bound(1u << 20);
  const std::size_t others = TextCacheBytes();  // fonts of the process, which nothing here uses
  std::mt19937 random(20261217);
  constexpr int kFonts = 3;
  std::vector<std::unique_ptr<ModelFont>> fonts;
  for (int f = 0; f < kFonts; ++f) fonts.push_back(std::make_unique<ModelFont>());
  std::vector<std::map<std::u32string, std::string>> texts(kFonts);  // what was put last
  std::vector<std::map<int, std::string>> numbers(kFonts);
  auto value = [&](std::size_t size) {
    std::string v(size, 'a');
    for (char& c : v) c = static_cast<char>('a' + random() % 26);
    return v;
  };
  auto streamKey = [](std::size_t k) {
    return U"new " + std::u32string(1, static_cast<char32_t>(0x4E00 + k % 20000)) + std::u32string(k / 20000 + 1, U'x');
  };
  const std::u32string hot[] = {U"the", U"and", U"of"};
  const std::u32string pictures[] = {U"\U0001F600", U"\U0001F680"};
  std::size_t streamed = 0, mostGone = 0, lettingGo = 0;
  for (int call = 0; call < SanitizedShare(6000, 4); ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    const int f = static_cast<int>(random() % kFonts);
    if (random() % 400 == 0) {  // a font dropped and made again
      fonts[f] = std::make_unique<ModelFont>();
      texts[f].clear();
      numbers[f].clear();
    }
    if (random() % 1500 == 0) {
      ForgetTextCaches();
      for (int g = 0; g < kFonts; ++g) {
        EXPECT_TRUE(fonts[g]->texts.empty() && fonts[g]->numbers.empty());
        texts[g].clear();
        numbers[g].clear();
        fonts[g]->gone.clear();
      }
    }
    ModelFont& font = *fonts[f];
    for (const auto& g : fonts) g->goneBytes = 0;
    gdi::text_caches::Begin(font);
    std::vector<std::pair<std::u32string, const ModelFont::Texts::Entry*>> handed;
    // What was let go leaves the model; none of it was handed to this call.
    auto told = [&] {
      for (int g = 0; g < kFonts; ++g) {
        for (const std::u32string& key : fonts[g]->gone) {
          EXPECT_EQ(texts[g].erase(key), 1u) << "let go twice, or never kept";
          if (g == f) {
            EXPECT_TRUE(std::none_of(handed.begin(), handed.end(), [&](const auto& h) { return h.first == key; }))
                << "a text the call was handed was let go";
          }
        }
        fonts[g]->gone.clear();
      }
    };
    auto keep = [&](const std::u32string& key, std::size_t size, gdi::UseStamp span = 0) {
      std::string v = value(size);
      const std::size_t bytes = gdi::HeldBytes(v.capacity() + 1);
      texts[f][key] = v;
      handed.emplace_back(key, &font.texts.Add(key, std::move(v), bytes, span));
      told();
    };
    // Whether the text is found (as put); kept again when it is not.
    auto findOrKeep = [&](const std::u32string& key, std::size_t size, gdi::UseStamp span = 0) {
      const ModelFont::Texts::Entry* entry = font.texts.Find(key);
      const auto model = texts[f].find(key);
      EXPECT_EQ(entry != nullptr, model != texts[f].end());
      if (entry == nullptr) {
        keep(key, size, span);
        return false;
      }
      if (model != texts[f].end()) {
        EXPECT_EQ(entry->value, model->second);
      }
      handed.emplace_back(key, entry);
      return true;
    };
    told();
    for (const std::u32string& key : hot) {
      const bool had = texts[f].count(key) != 0;
      EXPECT_TRUE(findOrKeep(key, 40) || !had) << "a text every call uses was let go";
    }
    if (call % 50 == 0) {
      for (const std::u32string& key : pictures) {
        const bool had = texts[f].count(key) != 0;
        EXPECT_TRUE(findOrKeep(key, 200, gdi::kPictureEntryCalls) || !had) << "a picture was let go";
      }
    }
    for (int op = 0, ops = 2 + static_cast<int>(random() % 12); op < ops; ++op) {
      const unsigned kind = random() % 8;
      if (kind < 3) {
        keep(streamKey(streamed++), 64 + random() % 400);
      } else if (kind < 6 && streamed > 0) {
        findOrKeep(streamKey(streamed - 1 - random() % std::min<std::size_t>(streamed, 3000)), 64 + random() % 400);
      } else {  // numbers: found as put, or let go (untold)
        const int key = static_cast<int>(random() % 5000);
        const auto* entry = font.numbers.Find(key);
        if (entry != nullptr) {
          const auto model = numbers[f].find(key);
          EXPECT_TRUE(model != numbers[f].end() && entry->value == model->second);
          continue;
        }
        std::string v = value(16 + random() % 100);
        const std::size_t bytes = gdi::HeldBytes(v.capacity() + 1);
        numbers[f][key] = v;
        font.numbers.Add(key, std::move(v), bytes);
        told();
      }
    }
    told();
    // What the call was handed holds; every text let go was told; counted as held, under the bound.
    for (const auto& [key, entry] : handed) EXPECT_EQ(font.texts.Find(key), entry);
    std::size_t ours = 0;
    for (int g = 0; g < kFonts; ++g) {
      EXPECT_EQ(fonts[g]->texts.size(), texts[g].size()) << "font " << g << " let go of texts untold";
      ours += fonts[g]->Bytes();
    }
    EXPECT_LE(ours, TextCacheBytes());
    EXPECT_LE(TextCacheBytes() - ours, others);
    EXPECT_LT(TextCacheBytes(), TextCacheBound());
    std::size_t gone = 0;
    for (const auto& g : fonts) gone += g->goneBytes;
    mostGone = std::max(mostGone, gone);
    lettingGo += gone > 0;
    if (HasFailure()) break;
  }
  RecordProperty("most_let_go_in_a_call", static_cast<int>(mostGone));
}

// Letting go looks at what goes, not at what stays: a font keeps pictures (ranked as if used over
// a long span) and texts it finds again every few calls among a stream of new texts many times the
// bound. The entries letting go looks at stay within what went and a few more (a text found again
// since it was filed is looked at once more), where a walk over every entry at each letting go
// looks at several times as many; the pictures and the texts found again all stay, only new texts
// go, and what is kept stays under the bound and near it.
TEST(TextCaches, LettingGoLooksOnlyAtWhatGoes) {
  const Bound bound(1u << 20);
  ModelFont font;
  gdi::text_caches::Begin(font);
  auto keep = [&](std::u32string key, std::size_t size, gdi::UseStamp span = 0) {
    std::string v(size, 'v');
    const std::size_t bytes = gdi::HeldBytes(v.capacity() + 1);
    font.texts.Add(std::move(key), std::move(v), bytes, span);
  };
  constexpr int kPictures = 1000, kAgain = 200;
  auto picture = [](int k) { return U"picture " + std::u32string(1, static_cast<char32_t>(0x1F300 + k)); };
  auto again = [](int k) { return U"again " + std::u32string(1, static_cast<char32_t>(0x4E00 + k)); };
  for (int k = 0; k < kPictures; ++k) keep(picture(k), 100, gdi::kPictureEntryCalls);
  for (int k = 0; k < kAgain; ++k) keep(again(k), 100);
  const std::uint64_t passedBefore = gdi::text_caches::passed;
  std::size_t gone = 0, lowest = TextCacheBound();
  const int calls = SanitizedShare(30000, 4);
  for (int call = 0; call < calls; ++call) {
    gdi::text_caches::Begin(font);
    ASSERT_NE(font.texts.Find(again(call % kAgain)), nullptr) << "call " << call;
    for (int k = 0; k < 2; ++k) {
      const std::string n = std::to_string(2 * call + k);
      keep(U"new " + std::u32string(n.begin(), n.end()), 200 + (call * 7 + k) % 200);
    }
    gone += font.gone.size();
    for (const std::u32string& key : font.gone) ASSERT_EQ(key.rfind(U"new ", 0), 0u) << "call " << call;
    font.gone.clear();
    ASSERT_LT(TextCacheBytes(), TextCacheBound());
    if (call > calls / 2) lowest = std::min(lowest, TextCacheBytes());
  }
  const std::uint64_t passed = gdi::text_caches::passed - passedBefore;
  EXPECT_GT(gone, static_cast<std::size_t>(calls));
  EXPECT_LE(passed, gone + gone / 4) << gone << " let go";
  // Held near what may be kept (three quarters of the bound), each letting go a quarter of it.
  EXPECT_GT(lowest, TextCacheBound() / 100 * 75 / 4 * 3 * 95 / 100);
  for (int k = 0; k < kPictures; ++k) EXPECT_NE(font.texts.Find(picture(k)), nullptr) << k;
  for (int k = 0; k < kAgain; ++k) EXPECT_NE(font.texts.Find(again(k)), nullptr) << k;
}
