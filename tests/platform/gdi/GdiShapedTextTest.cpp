// Text of every script as its readers read it: shaped by its fonts, right-to-left runs in
// visual order, measured as drawn; clusters kept whole by ellipses, cells and printed pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchWords.h"
#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Printers.h"
#include "platform/gdi/TextReference.h"
#include "platform/gdi/WinGdi.h"
#include "support/Sanitized.h"
#include "support/Shell.h"

namespace {

constexpr int kWidth = 320, kHeight = 40;

// A DC on a white surface with a font of the installed-font source selected.
// A face at a size in pixels, of the faces a test goes through.
struct Size {
  const char* face;
  int px;
};

struct Canvas {
  explicit Canvas(const char* face, int px = 16, int w = kWidth, int h = kHeight) : width(w), height(h) {
    EnsureGuiApplication();
    surface = std::make_shared<Surface>(width, height);
    dc = CreateSurfaceDC(surface, POINT{}, HRGN());
    font = CreateFont(-px, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    Clear();
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  void Clear() { PatBlt(dc, 0, 0, width, height, WHITENESS); }
  std::vector<Pixel> Pixels() const {
    std::vector<Pixel> px;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) px.push_back(surface->At(x, y) & 0xFFFFFF);
    return px;
  }
  int width, height;
  std::shared_ptr<Surface> surface;
  HDC dc;
  HFONT font, old;
};

int Differing(const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// A long text drawn by `draw(whole)` as cut to what its box shows and as laid out whole (or by the
// road `slowRoad` turns to): the two pictures and what each cost (as `draw` counts it).
struct BothWays {
  std::vector<Pixel> pictures[2];
  std::size_t cost[2];
};
template <class Draw>
BothWays DrawBothWays(Canvas& canvas, Draw&& draw, void (*slowRoad)(bool) = SetShapeLongTextsWhole) {
  BothWays out;
  for (int whole = 0; whole < 2; ++whole) {
    slowRoad(whole == 1);
    canvas.Clear();
    out.cost[whole] = draw(whole);
    out.pictures[whole] = canvas.Pixels();
  }
  slowRoad(false);
  return out;
}

// Draws a long line in a box both ways, cut to what the box shows and laid out whole, expecting the
// same pixels and height; answers whether the cut one put less than half as many characters in place.
bool DrawnCutAsWhole(Canvas& canvas, const std::string& text, const RECT& box, UINT format, DRAWTEXTPARAMS params) {
  std::size_t placed[2];
  const BothWays drawn = DrawBothWays(canvas, [&](int whole) {
    RECT r = box;
    const std::size_t before = TextPlacedCharacters();
    const int height = DrawTextEx(canvas.dc, text, &r, format, &params);
    placed[whole] = TextPlacedCharacters() - before;
    return height;
  });
  EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
  EXPECT_EQ(drawn.cost[0], drawn.cost[1]);
  return placed[0] < placed[1] / 2;
}

// Where a line `advance` pixels wide starts in a box, aligned as `format` says.
int AlignedIn(const RECT& box, UINT format, int advance) {
  if (format & DT_RIGHT) return box.right - advance;
  if (format & DT_CENTER) return box.left + (box.right - box.left - advance) / 2;
  return box.left;
}

// The pixels inside `box` where the canvas differs from Qt's own line.
int DifferingInBox(Canvas& canvas, const TReferenceLine& qt, const RECT& box) {
  const std::vector<Pixel> drawn = canvas.Pixels();
  int differing = 0;
  for (int y = std::max(0, static_cast<int>(box.top)); y < std::min(canvas.height, static_cast<int>(box.bottom)); ++y)
    for (int x = std::max(0, static_cast<int>(box.left)); x < std::min(canvas.width, static_cast<int>(box.right)); ++x) {
      const std::size_t i = static_cast<std::size_t>(y * canvas.width + x);
      differing += drawn[i] != qt.Pixels[i];
    }
  return differing;
}

// Draws a single line in a box (clipped) and counts the box's pixels that differ from Qt's own
// drawing of the line, placed as the alignment places its width; `placed`: the characters the
// drawing put in place.
int DifferingFromQtInBox(Canvas& canvas, const char* face, int px, const std::string& text, const RECT& box,
                         UINT format, std::size_t& placed) {
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  canvas.Clear();
  RECT r = box;
  const std::size_t before = TextPlacedCharacters();
  DrawText(canvas.dc, text, &r, format);
  placed = TextPlacedCharacters() - before;
  const bool rtl = (format & DT_RTLREADING) != 0;
  const int advance = ReferenceTextLine(face, px, text, POINT{0, 0}, tm.tmAscent, rtl, 1, 1).Advance;
  const TReferenceLine qt = ReferenceTextLine(face, px, text, POINT{AlignedIn(box, format, advance), box.top},
                                              tm.tmAscent, rtl, canvas.width, canvas.height);
  return DifferingInBox(canvas, qt, box);
}

// Margins of a box (the width left odd, or reaching past the box), and a box of a random size.
std::pair<DRAWTEXTPARAMS, RECT> RandomBox(std::mt19937& random) {
  DRAWTEXTPARAMS params;
  params.iLeftMargin = static_cast<int>(random() % 9) - 2;
  params.iRightMargin = static_cast<int>(random() % 9) - 2;
  const int left = static_cast<int>(random() % 60), top = static_cast<int>(random() % 20);
  return {params, RECT{left, top, left + 10 + static_cast<int>(random() % 250), top + 14 + static_cast<int>(random() % 30)}};
}

// The pixels inside `box` where the canvas differs from Qt's own line of `text` centred in the box
// less its margins, in the canvas's face (`face`) at 13 pixels.
int DiffersFromQtCentred(Canvas& canvas, const char* face, const std::string& text, const RECT& box,
                         const DRAWTEXTPARAMS& params, bool rtl) {
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  const int advance = ReferenceTextLine(face, 13, text, POINT{0, 0}, tm.tmAscent, rtl, 1, 1).Advance;
  const int width = (box.right - box.left) - params.iLeftMargin - params.iRightMargin;
  const int x = box.left + params.iLeftMargin + (width - advance) / 2;
  const TReferenceLine qt =
      ReferenceTextLine(face, 13, text, POINT{x, box.top}, tm.tmAscent, rtl, canvas.width, canvas.height);
  return DifferingInBox(canvas, qt, box);
}

// Words drawn at random, joined by spaces, to at least `from` plus up to 4,000 characters; now and
// then (one in `othersEvery`, never when 0) one of `others`.
std::string RandomWordLine(std::mt19937& random, const std::vector<std::u32string>& words,
                           const std::vector<std::u32string>& others, unsigned othersEvery, std::size_t from) {
  std::u32string chars;
  const std::size_t length = from + random() % 4000;
  while (chars.size() < length) {
    if (!chars.empty()) chars += U' ';
    chars += othersEvery && random() % othersEvery == 0 ? others[random() % others.size()]
                                                        : words[random() % words.size()];
  }
  return Ucs4ToUtf8(chars);
}

struct Line {
  const char* name;
  std::string text;
  bool rtl = false;
  bool logical = false;  // no right-to-left run: visual order is the characters' order
};

// Scripts whose letters join, reorder or stack, emoji sequences and text mixing them with Latin,
// all of them in an installed font.
const Line kLines[] = {
    {"arabic", "\u0645\u0631\u062D\u0628\u0627"},
    {"hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
    {"mixed", "abc \u0645\u0631\u062D\u0628\u0627 123 \u05E9\u05DC\u05D5\u05DD."},
    {"accent", "cafe\u0301 na\u0303o", false, true},
    {"flag", "flag \U0001F1E9\U0001F1EA!", false, true},
    {"family", "\U0001F468\u200D\U0001F469\u200D\U0001F467 ok", false, true},
    {"ideographs", "\u6F22\u5B57 and \uD55C\uAE00", false, true},
    {"soft hyphen", "co\u00ADop co\u00ADop", false, true},
    {"soft hyphen at the end", "co\u00ADop\u00AD", false, true},
    {"thai", "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", false, true},
    {"devanagari", "\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E \u0915\u094D\u0937\u093F", false, true},
    {"tamil", "\u0BB5\u0BA3\u0B95\u0BCD\u0B95\u0BAE\u0BCD \u0BA4\u0BAE\u0BBF\u0BB4\u0BCD", false, true},
    {"bengali", "\u09A8\u09AE\u09B8\u09CD\u0995\u09BE\u09B0 \u09AC\u09BE\u0982\u09B2\u09BE", false, true},
    {"khmer", "\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A \u179F\u17BD\u179F\u17D2\u178F\u17B8"},
    {"right to left reading", "\u05E9\u05DC\u05D5\u05DD abc 12", true},
    {"latin read right to left", "(abc 123)!", true},
    // Brackets of two kinds do not pair: the round ones do, about a word read left to right.
    {"brackets and a joiner", "(]a \u05E9\u05DC\u05D5\u05DD) \u05E2\u05D5\u05DC\u05DD\u200D"},
    {"brackets and a non-joiner", "(}a \u05D0)\u200C\u05D1"},
};

}  // namespace

// DrawText shows a line as the text stack lays it out: shaped by its fonts and in visual order,
// reading left to right unless asked for right to left; what it measures is what it draws.
TEST(GdiShapedText, DrawTextShowsWhatTheTextStackDraws) {
  for (const char* face : {"Tahoma", "Courier New"}) {
    Canvas canvas(face);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (const Line& l : kLines) {
      SCOPED_TRACE(std::string(face) + " " + l.name);
      canvas.Clear();
      const UINT rtl = l.rtl ? DT_RTLREADING : 0;
      RECT box{10, 5, kWidth, kHeight};
      DrawText(canvas.dc, l.text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | rtl);  // ink left of the box shows
      const TReferenceLine qt = ReferenceTextLine(face, 16, l.text, POINT{10, 5}, tm.tmAscent, l.rtl, kWidth, kHeight);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      if (l.logical) {
        // At the caller's places, the advances measured: each cluster whole at its place.
        canvas.Clear();
        const std::vector<int> adv = GetCharAdvances(canvas.dc, l.text);
        ExtTextOut(canvas.dc, 10, 5, 0, nullptr, l.text, adv.data());
        EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0) << "at the caller's places";
      }

      RECT calc{0, 0, 0, 0};
      DrawText(canvas.dc, l.text, &calc, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT | rtl);
      SIZE size{};
      GetTextExtentPoint32(canvas.dc, l.text, &size);
      if (!l.rtl) {
        EXPECT_EQ(size.cx, qt.Advance);
      }
      EXPECT_EQ(calc.right, size.cx);
      // Right-aligned, the line's ink ends at the box's right edge.
      canvas.Clear();
      RECT right{0, 5, 300, kHeight};
      DrawText(canvas.dc, l.text, &right, DT_SINGLELINE | DT_NOPREFIX | DT_RIGHT | rtl);
      int from = kWidth, to = -1;
      const std::vector<Pixel> px = canvas.Pixels();
      for (int i = 0; i < kWidth * kHeight; ++i)
        if (px[static_cast<std::size_t>(i)] != 0xFFFFFF) from = std::min(from, i % kWidth), to = std::max(to, i % kWidth);
      EXPECT_GE(from, 300 - size.cx - 2);
      EXPECT_LT(to, 302);
      EXPECT_GT(to, 300 - 8);
    }
  }
}

// Controls and noncharacters on one line as Qt draws them: a C0 control between letters is the
// missing-glyph box, a line feed, carriage return, form feed or paragraph separator takes no room
// and shows nothing, a character no face has is the missing glyph of the face Qt takes for it (a
// noncharacter after N'Ko the N'Ko face's); among letters drawn glyph by glyph and among shaped
// ones, measured as drawn.
TEST(GdiShapedText, ControlsAndNoncharactersShowAsQtDrawsThem) {
  const char* const texts[] = {
      "ab\x01" "cd", "ab\x1F" "cd", "ab\x0B" "cd", "ab\ncd", "ab\rcd", "ab\x0C" "cd", "ab\u2029cd", "a\r\nb\u2029\u2029c",
      "\u0645\u0631\x01\u062D\u0628\u0627", "\u0645\u0631\n\u062D\u0628\u0627 \u2029x", "\u0915\u093F\r\u0915\u093F",
      "\u0915\u093F\u2029\u0915 \u0915\x0C\u0915", "\u07C1\uFFFE", "\u07CA\u07CB\uFFFE\u07CC", "\u07C1\uFFFF",
      "\u0915\u093F\r\u0915\x02", "ab\U0010FFFD\u0378cd",
  };
  for (const char* face : {"Tahoma", "Courier New"}) {
    Canvas canvas(face, 16);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (const char* text : texts) {
      SCOPED_TRACE(::testing::Message() << face << " " << ::testing::PrintToString(std::string(text)));
      const TReferenceLine qt = ReferenceTextLine(face, 16, text, POINT{10, 5}, tm.tmAscent, false, kWidth, kHeight);
      SIZE size{};
      GetTextExtentPoint32(canvas.dc, text, &size);
      EXPECT_EQ(size.cx, qt.Advance);
      canvas.Clear();
      RECT box{10, 5, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      canvas.Clear();
      TextOut(canvas.dc, 10, 5, text);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0) << "TextOut";
    }
  }
}

// A line of any length reads as one line: words of right-to-left scripts across its 1,024th
// character keep their joining and order, and a long paragraph read right to left shows as the
// text stack shows it.
TEST(GdiShapedText, LongLinesReadAsOneLine) {
  Canvas canvas("Tahoma");
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD ",
                    arabic = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 ";
  std::string mixed, rightToLeft;
  for (int n = 0; Utf8ToUcs4(mixed).size() < 1170; ++n) mixed += n % 3 == 2 ? "text " : n % 2 ? arabic : hebrew;
  for (int n = 0; Utf8ToUcs4(rightToLeft).size() < 1170; ++n) rightToLeft += n % 2 ? arabic : hebrew;
  struct Case {
    const char* name;
    std::string text;
    bool rtl;
  };
  const Case cases[] = {{"mixed", mixed, false}, {"mixed read right to left", mixed, true},
                        {"right to left", rightToLeft, true}, {"right to left read left to right", rightToLeft, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.Clear();
    RECT box{10, 5, kWidth, kHeight};
    DrawText(canvas.dc, c.text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | (c.rtl ? DT_RTLREADING : 0));
    const TReferenceLine qt = ReferenceTextLine("Tahoma", 16, c.text, POINT{10, 5}, tm.tmAscent, c.rtl, kWidth, kHeight);
    EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
    RECT calc{0, 0, 0, 0};
    DrawText(canvas.dc, c.text, &calc, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT | (c.rtl ? DT_RTLREADING : 0));
    EXPECT_EQ(calc.right, qt.Advance);
  }
}

// A number's digits spelled with the characters of `letters`, one of them a digit.
std::u32string Spelled(int n, std::u32string_view letters) {
  std::u32string t;
  for (const char d : std::to_string(n)) t += letters[static_cast<std::size_t>(d - '0')];
  return t;
}

// Long lines that cannot be cut into parts (right-to-left words among numbers, a word of one
// script without spaces) are laid out whole: finding each cluster's glyphs must cost time linear
// in the line's length. Each kind drawn in a cell at 2,000 and at 20,000 characters, every line a
// text of its own: the glyph runs walked grow tenfold (asked of each cluster, a hundredfold).
TEST(GdiShapedText, LongLinesTakeLinearTime) {
  Canvas canvas("Tahoma", 13);
  struct Kind {
    const char* name;
    std::u32string (*piece)(int n);
  };
  const Kind kinds[] = {
      {"hebrew with numbers", [](int n) { return U"\u05E9\u05DC\u05D5\u05DD " + Utf8ToUcs4(std::to_string(n)) + U", "; }},
      {"item list", [](int n) { return U"\u05E9\u05DC\u05D5\u05DD: " + Utf8ToUcs4(std::to_string(n)) + U"; "; }},
      {"arabic without spaces", [](int n) { return Spelled(n, U"\u0645\u0631\u062D\u0628\u0627\u0643\u062A\u0644\u0639\u0633"); }},
      {"accents without spaces", [](int n) { return Spelled(n, U"\u00E9e\u0301a\u0303o\u0308nu\u0301"); }},
  };
  int seed = 0;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::size_t walked[2] = {};
    for (int k = 0; k < 2; ++k) {
      std::u32string line;
      for (int n = ++seed * 1000; line.size() < (k ? 20000u : 2000u); ++n) line += kind.piece(n);
      const std::string text = Ucs4ToUtf8(line);
      const std::size_t before = TextGlyphRunsWalked();
      RECT box{10, 10, 210, 30};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
      walked[k] = TextGlyphRunsWalked() - before;
    }
    // None walked at either length (the words put together glyph by glyph) is linear too.
    EXPECT_LE(walked[1], 20 * walked[0]);
    EXPECT_LT(walked[1], 1000u * 20000u);
  }
}

namespace {

// A memo's lines in one cell: a seeded long line (5,000 to 20,000 characters) of Hebrew and Arabic
// words, Latin words with emoji after them and the line ends a value brings along (line feeds,
// carriage returns, a C0 control; tabs in every other round, a line separator in one round of four
// where `separator`).
std::u32string MemoLine(std::mt19937& random, int round, bool separator = true) {
  const std::u32string rtlWords[] = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD",
                                     U"\u0645\u0631\u062D\u0628\u0627", U"\u0628\u0627\u0644\u0639\u0627\u0644\u0645"};
  const std::u32string words[] = {U"abc", U"office", U"caf\u00E9", U"x"};
  const std::u32string pictures[] = {U"\U0001F600", U"\U0001F34E", U"\U0001F680", U"\u2764\uFE0F", U""};
  const std::u32string ends[] = {U"\n", U"\r\n", U"\r", U"\x01", U" ", U"\t"};
  const bool tabs = round % 2 == 1;
  std::u32string chars;
  const std::size_t length = static_cast<std::size_t>(SanitizedShare(5000, 4)) + random() % SanitizedShare(15000, 4);
  while (chars.size() < length)
    chars += rtlWords[random() % 4] + U" " + words[random() % 4] + pictures[random() % 5] + ends[random() % (tabs ? 6 : 5)];
  if (separator && round % 4 == 2) chars.insert(random() % chars.size(), U"\u2028");
  return chars;
}

// Where a memo's line may be cut `from` a place on, forward or back, for its start or end laid out
// whole to show as the line does at that end: before a Latin word after a space.
std::size_t MemoCut(const std::u32string& chars, std::size_t from, bool forward) {
  std::size_t cut = from;
  while (cut > 0 && cut < chars.size() && !(chars[cut - 1] == U' ' && chars[cut] >= U'a' && chars[cut] <= U'z'))
    forward ? ++cut : --cut;
  return cut;
}

}  // namespace

// A memo's lines in one cell shortened by an end ellipsis, aligned left, right and centred, read
// either way. What the box shows is the line's start: each draws as its start of 1,500 characters
// laid out whole draws, and walks the glyph runs of no more than a few times its length (laid out
// whole, each cluster asked the runs of the whole line: of its square).
TEST(GdiShapedText, LongLinesOfWordsEmojiAndLineEndsShortenedInLinearTime) {
  Canvas canvas("Tahoma", 13, kWidth, kHeight);
  std::mt19937 random(2027);
  for (int round = 0; round < 4; ++round) {
    const std::u32string chars = MemoLine(random, round);
    const std::string text = Ucs4ToUtf8(chars);
    // The start that holds all the box can show, ending before a letter after a space.
    const std::string start = Ucs4ToUtf8(chars.substr(0, MemoCut(chars, 1500, true)));
    for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)})
      for (const UINT align : {0u, static_cast<UINT>(DT_CENTER), static_cast<UINT>(DT_RIGHT)}) {
        const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | reading | align;
        SCOPED_TRACE(::testing::Message() << "round " << round << " format " << format << " "
                                          << ::testing::PrintToString(text.substr(0, 400)));
        const RECT box{10, 10, 210, 30};
        const BothWays drawn = DrawBothWays(canvas, [&](int whole) {
          RECT r = box;
          const std::size_t before = TextGlyphRunsWalked();
          DrawText(canvas.dc, whole ? start : text, &r, format);
          return TextGlyphRunsWalked() - before;
        });
        EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
        EXPECT_LE(drawn.cost[0], 4 * chars.size());
        if (HasFailure()) return;
      }
  }
}

void ExpectAlignedAsQt(const char* face, int px, const std::string& text, UINT format, bool measure);

// The same lines without an ellipsis, aligned left or right and read either way: the box shows
// one end of the line, its start or its end (no line separator: that shows what stands before it),
// and each draws as that end of 1,500 characters laid out whole draws, walking the glyph runs of no
// more than a few times its length besides those of the stretch kept (a hundred characters or so,
// laid out as a line with line ends is, cluster by cluster: of its square); laid out whole, those
// of the line's square. A shorter line of the kind draws as Qt draws it.
TEST(GdiShapedText, LongLinesOfWordsEmojiAndLineEndsShownAtOneEndInLinearTime) {
  constexpr std::size_t kShownRuns = 1 << 17;
  Canvas canvas("Tahoma", 13, kWidth, kHeight);
  std::mt19937 random(2029);
  for (int round = 0; round < 4; ++round) {
    const std::u32string chars = MemoLine(random, round, false);
    const std::string text = Ucs4ToUtf8(chars);
    const std::string start = Ucs4ToUtf8(chars.substr(0, MemoCut(chars, 1500, true)));
    const std::string end = Ucs4ToUtf8(chars.substr(MemoCut(chars, chars.size() - 1500, false)));
    for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)})
      for (const UINT align : {0u, static_cast<UINT>(DT_RIGHT)}) {
        const UINT format = DT_SINGLELINE | DT_NOPREFIX | reading | align;
        SCOPED_TRACE(::testing::Message() << "round " << round << " format " << format << " "
                                          << ::testing::PrintToString(text.substr(0, 400)));
        if (round == 0) ExpectAlignedAsQt("Tahoma", 13, Ucs4ToUtf8(chars.substr(0, MemoCut(chars, 300, true))), format, true);
        // Read left to right, the left end shows the line's start; read right to left, its end.
        const bool startShown = (align == DT_RIGHT) == (reading == DT_RTLREADING);
        const RECT box{10, 10, 210, 30};
        const BothWays drawn = DrawBothWays(canvas, [&](int whole) {
          RECT r = box;
          const std::size_t before = TextGlyphRunsWalked();
          DrawText(canvas.dc, whole ? (startShown ? start : end) : text, &r, format);
          return TextGlyphRunsWalked() - before;
        });
        EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
        EXPECT_LE(drawn.cost[0], 4 * chars.size() + kShownRuns) << drawn.cost[1];
        if (HasFailure()) return;
      }
  }
}

// A long line is looked over for brackets, whose pairs it is never cut inside, only among the
// neutrals of the basic plane (a line of emoji asks no more): every character Qt mirrors is one.
TEST(GdiShapedText, OnlyNeutralsOfTheBasicPlaneMirror) {
  std::vector<char32_t> outside;
  EXPECT_GT(TextMirroredCharacters(outside), 300u);
  EXPECT_EQ(outside, std::vector<char32_t>{});
}

// Lines ask at every character whether it takes part in ordering, answered at once outside the
// blocks of scripts read right to left and the marks and controls: every answer is Qt's.
TEST(GdiShapedText, CharactersThatOrderALineAreThoseQtOrders) {
  std::vector<char32_t> wrong;
  EXPECT_GT(TextOrderingCharacters(wrong), 1000u);
  EXPECT_EQ(wrong, std::vector<char32_t>{});
}

// Long lines laid out whole find each cluster's glyphs in short windows of the text, and their
// places in one walk over the line: they must measure and draw exactly as when each cluster is
// asked of the line alone (the lines shaped whole). Random lines of 600 to 1,500 characters of
// right-to-left words among numbers, signs, brackets, ligatures, marks, emoji and Latin, read
// either way, drawn from either end, with a fixed seed.
TEST(GdiShapedText, LongLinesLaidOutByWindowsEqualThemAskedClusterByCluster) {
  const std::vector<std::u32string> words = {
      U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD",
      U"\u0645\u0631\u062D\u0628\u0627", U"\u0644\u0627", U"\u0628\u0627\u0644\u0639\u0627\u0644\u0645",
      U"\u0642\u064B", U"\u0661\u0662\u0663", U"12", U"3.5", U"42", U"-7", U"50%", U"$7", U":", U";", U",", U"(",
      U")", U"[\u05D0]", U"(\u0645 1)", U"abc", U"caf\u00E9", U"na\u0303o", U"office", U"\U0001F34E",
      U"\U0001F44D\U0001F3FD", U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u00A0", U"\u200B"};
  std::mt19937 random(113);
  int lines = 0, byWindows = 0;
  for (const char* face : {"Tahoma", "DejaVu Sans"}) {
    Canvas canvas(face, 13, kWidth, 2 * kHeight);
    for (int round = 0; round < 24; ++round) {
      std::u32string chars;
      const std::size_t length = 600 + random() % 900;
      const bool spaces = round % 3 != 2;  // else words run together
      while (chars.size() < length) {
        if (spaces && !chars.empty()) chars += random() % 5 == 0 ? U"  " : U" ";
        chars += words[random() % (round % 2 ? words.size() : 12)];
      }
      const std::string text = Ucs4ToUtf8(chars);
      for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
        SCOPED_TRACE(std::string(face) + (reading ? " right to left \"" : " \"") + text + "\"");
        std::vector<int> advances[2];
        std::vector<Pixel> pictures[2];
        std::size_t walked[2];  // by windows, cluster by cluster
        for (int whole = 0; whole < 2; ++whole) {
          SetShapeWholeLines(whole == 1);
          const std::size_t before = TextGlyphRunsWalked();
          advances[whole] = GetDrawTextAdvances(canvas.dc, text, DT_SINGLELINE | DT_NOPREFIX | reading);
          walked[whole] = TextGlyphRunsWalked() - before;
          canvas.Clear();
          RECT left{3, 3, kWidth, kHeight}, right{0, kHeight, kWidth - 3, 2 * kHeight};
          DrawText(canvas.dc, text, &left, DT_SINGLELINE | DT_NOPREFIX | reading);
          DrawText(canvas.dc, text, &right, DT_SINGLELINE | DT_NOPREFIX | DT_RIGHT | reading);
          pictures[whole] = canvas.Pixels();
        }
        SetShapeWholeLines(false);
        ++lines;
        byWindows += 4 * walked[0] < walked[1];
        EXPECT_EQ(advances[0], advances[1]);
        EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
        if (HasFailure()) return;
      }
    }
  }
  // Lines whose levels the window's order gets otherwise than Qt (emoji or a zero-width space
  // among right-to-left words) are asked cluster by cluster; many go by windows.
  EXPECT_GT(4 * byWindows, lines);
}

// A long text drawn from its start into a clipped box (a paragraph wrapped, a line left-aligned or
// shortened by an ellipsis) finds where its start may be cut into parts only as far as what the box
// shows reaches (never walking all of it), and draws as when laid out whole. Random texts of new
// words of scripts that run their words together (Thai, Myanmar) or not, with marks, digits, emoji,
// brackets, signs and tabs (which no cut about the box's edge passes) among them, some with a mark after a space (which may keep a text one part:
// then all of it is walked; one among the words the box shows keeps a wrapped start one part, laid
// out whole, not the text), and of ideographs with their punctuation alone, with a fixed seed.
TEST(GdiShapedText, LongTextsFindTheCutsOfTheirStartOnly) {
  const std::vector<std::u32string> letters = {
      U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E15\u0E19\u0E1A\u0E21\u0E22\u0E23\u0E25\u0E27\u0E2A",
      U"\u1000\u1001\u1002\u1004\u1005\u1010\u1014\u1015\u1017\u1019\u101A\u101B\u101C\u101D",
      U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930\u0932",
      U"abcdefghijklmnopqrstuvwxyz", U""};
  // After a letter now and then; the ideographs' are their punctuation.
  const std::vector<std::u32string> marks = {U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49",
                                             U"\u102C\u102D\u102F\u1031\u1036\u103A",
                                             U"\u093E\u093F\u0940\u0941\u0947\u094D", U"\u0301\u0308",
                                             U"\uFF0C\u3002\u3001\uFF1A"};
  const std::vector<std::u32string> others = {U"12", U"3.5", U"(7)", U"\U0001F34E", U"\u0E51\u0E52", U"[x]", U"-", U"\t"};
  Canvas canvas("Tahoma", 13, 240, 100);
  const RECT box{5, 5, 235, 95};
  std::mt19937 random(131);
  for (int round = 0; round < 20; ++round) {
    const std::size_t script = static_cast<std::size_t>(round) % letters.size();
    const bool markOnSpace = round % 8 == 7 && script != 4, markInStart = round % 4 == 2 && script != 4;
    std::u32string chars;
    const std::size_t length = 8000 + random() % 4000;
    while (chars.size() < length) {
      if (script != 4 && random() % 3 == 0) chars += U' ';  // Thai and Myanmar run most words together
      if (script != 4 && random() % 9 == 0) {
        chars += others[random() % others.size()];
        continue;
      }
      for (unsigned k = 0, n = 2 + random() % 6; k < n; ++k) {
        // Ideographs from the first 8,000 of them, mostly new.
        chars += script == 4 ? static_cast<char32_t>(0x4E00 + random() % 8000)
                             : letters[script][random() % letters[script].size()];
        if (random() % 4 == 0) chars += marks[script][random() % marks[script].size()];
      }
    }
    if (markOnSpace) chars.insert(chars.size() - 100, U" " + marks[script].substr(0, 1));
    if (markInStart)
      for (const std::size_t at : {40, 700}) chars.insert(at, U" " + marks[script].substr(1, 1));
    const std::string text = Ucs4ToUtf8(chars);
    for (const UINT format : {DT_WORDBREAK, DT_WORDBREAK | DT_RIGHT, DT_WORDBREAK | DT_CENTER, DT_SINGLELINE,
                              DT_SINGLELINE | DT_END_ELLIPSIS}) {
      SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " \"" +
                   text.substr(0, 300) + "\"");
      std::size_t walked = 0, laidOut = 0;
      const BothWays drawn = DrawBothWays(canvas, [&](int whole) {
        RECT r = box;
        const std::size_t before = TextStartCutsWalked(), laidBefore = TextLaidOutCharacters();
        DrawText(canvas.dc, text, &r, format | DT_NOPREFIX);
        if (!whole) walked = TextStartCutsWalked() - before, laidOut = TextLaidOutCharacters() - laidBefore;
        return std::size_t{0};
      });
      EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
      EXPECT_GT(Differing(drawn.pictures[0], std::vector<Pixel>(drawn.pictures[0].size(), 0xFFFFFF)), 100);
      if (!markOnSpace && !markInStart) {
        EXPECT_LE(walked, 4096u);
      }
      if (markInStart && (format & DT_WORDBREAK)) {
        EXPECT_LT(laidOut, 4096u);
      }
      if (HasFailure()) return;
    }
  }
}

// Text that needs no shaping takes a path of its own; it must draw and measure exactly what
// the shaped path does. Random strings of Latin, Greek, Cyrillic, digits, punctuation, the pairs
// some faces join (fi, ff, fl) and soft hyphens, some lines over 1,024 characters, with a fixed
// seed, in the program's faces.
TEST(GdiShapedText, PlainTextDrawsAndMeasuresAsShapedText) {
  const std::u32string pool =
      U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:!?'\"()[]{}-+*/=<>@#$%&_|~"
      U"\u00E9\u00FC\u00DF\u00C5\u00F1\u00A7\u00B0\u0142\u0151\u03B1\u03B2\u03A9\u0436\u042F\u0451\u2013\u2014\u2026"
      U"\u20AC\u2122fffi";
  std::mt19937 random(100);
  for (const char* face : {"Tahoma", "Courier New", "Verdana"}) {
    Canvas canvas(face, 13);
    for (int round = 0; round < 60; ++round) {
      std::u32string chars;
      const std::u32string joined[] = {U"ffi", U"fl", U"ff", U"co\u00ADop"};
      const int length = round % 20 == 19 ? 1100 + static_cast<int>(random() % 200) : 1 + static_cast<int>(random() % 30);
      while (static_cast<int>(chars.size()) < length)
        chars += random() % 8 == 0 ? joined[random() % 4] : std::u32string(1, pool[random() % pool.size()]);
      const std::string text = Ucs4ToUtf8(chars);
      SCOPED_TRACE(std::string(face) + " \"" + text + "\"");
      std::vector<int> advances[2];
      std::vector<Pixel> pictures[2];
      SIZE sizes[2];
      for (int shaped = 0; shaped < 2; ++shaped) {
        SetShapeAllText(shaped == 1);
        advances[shaped] = GetCharAdvances(canvas.dc, text);
        GetTextExtentPoint32(canvas.dc, text, &sizes[shaped]);
        canvas.Clear();
        TextOut(canvas.dc, 3, 3, text);
        RECT box{3, 20, kWidth, kHeight};
        DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX);
        pictures[shaped] = canvas.Pixels();
      }
      SetShapeAllText(false);
      EXPECT_EQ(advances[0], advances[1]);
      EXPECT_EQ(sizes[0], sizes[1]);
      EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
    }
  }
}

// Random lines of `words` (of `shaped` now and then: each fifth line, with a fixed seed) in each
// face and size, drawn and measured glyph by glyph and shaped, whole and shortened to a box of any
// width, and as Qt draws them; the lines holding a `counted` character, and how many of those were
// drawn glyph by glyph (their advances listed one by one, not shaped).
std::pair<int, int> GlyphByGlyphLinesDrawAsShaped(const std::vector<std::u32string>& words,
                                                  const std::vector<std::u32string>& shaped, unsigned seed,
                                                  std::span<const Size> sizes, bool (*counted)(char32_t)) {
  std::mt19937 random(seed);
  int plainLines = 0, lines = 0;
  for (const Size size : sizes) {
    Canvas canvas(size.face, size.px, kWidth, 3 * kHeight);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (int round = 0; round < 40; ++round) {
      std::u32string chars;
      const std::size_t length = 1 + random() % 30;
      while (chars.size() < length)
        chars += round % 5 == 4 && random() % 4 == 0 ? shaped[random() % shaped.size()] : words[random() % words.size()];
      const std::string text = Ucs4ToUtf8(chars);
      const int width = 4 + static_cast<int>(random() % 200);
      SCOPED_TRACE(std::string(size.face) + " " + std::to_string(size.px) + " width " + std::to_string(width) +
                   " \"" + text + "\"");
      std::vector<int> advances[2];
      std::vector<Pixel> pictures[2];
      SIZE sizes[2];
      std::string shortened[2];
      RECT calc[2];
      int fits[2];
      std::size_t listed = 0;
      for (int all = 0; all < 2; ++all) {
        SetShapeAllText(all == 1);
        const std::size_t before = TextAdvancesListed();
        advances[all] = GetCharAdvances(canvas.dc, text);
        GetTextExtentPoint32(canvas.dc, text, &sizes[all]);
        canvas.Clear();
        TextOut(canvas.dc, 3, 3, text);
        RECT box{3, kHeight, 3 + width, 2 * kHeight};
        shortened[all] = text;
        DrawText(canvas.dc, &shortened[all], &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING);
        calc[all] = RECT{0, 0, width, 0};
        DrawText(canvas.dc, text, &calc[all], DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_CALCRECT);
        fits[all] = GetEllipsisFit(canvas.dc, text, width, 0);
        pictures[all] = canvas.Pixels();
        if (all == 0) listed = TextAdvancesListed() - before;
      }
      SetShapeAllText(false);
      if (std::any_of(chars.begin(), chars.end(), counted)) {
        ++lines;
        plainLines += listed >= chars.size();  // the whole line's advances one by one: not shaped
      }
      EXPECT_EQ(advances[0], advances[1]);
      EXPECT_EQ(sizes[0], sizes[1]);
      EXPECT_EQ(shortened[0], shortened[1]);
      EXPECT_EQ(calc[0].right, calc[1].right);
      EXPECT_EQ(fits[0], fits[1]);
      EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
      if (::testing::Test::HasFailure()) return {plainLines, lines};
      if (round % 5 == 4) continue;  // a tab Qt expands otherwise
      // And as Qt draws the line itself.
      canvas.Clear();
      TextOut(canvas.dc, 3, 3, text);
      const TReferenceLine qt = ReferenceTextLine(size.face, size.px, text, POINT{3, 3}, tm.tmAscent, false, kWidth,
                                                  3 * kHeight);
      std::vector<Pixel> top = canvas.Pixels(), reference = qt.Pixels;
      top.resize(static_cast<std::size_t>(kWidth * kHeight));
      reference.resize(top.size());
      EXPECT_EQ(Differing(top, reference), 0);
      EXPECT_EQ(sizes[0].cx, qt.Advance);
      if (::testing::Test::HasFailure()) return {plainLines, lines};
    }
  }
  return {plainLines, lines};
}

// Ideographs, kana and Hangul syllables of a fallback face among Latin words, digits and
// punctuation are drawn glyph by glyph where their faces were proved to lay them out so; they must
// draw and measure exactly as shaped and as Qt draws them, shortened to any box. Random lines with
// a fixed seed, in several faces and sizes; marks, jamo and emoji make some lines need shaping.
TEST(GdiShapedText, IdeographsDrawnGlyphByGlyphDrawAndMeasureAsShaped) {
  const std::vector<std::u32string> words = {
      U"数据", U"表格", U"日本語", U"漢字", U"東京", U"サーバー", U"データ", U"ひらがな", U"ー", U"테이블", U"이름",
      U"한국어", U"丽", U"𠀀𠀁", U"select", U"name", U"Ωμέγα", U"12", U"3.5", U"...", U".", U",", U" ", U"  ",
      U"(", U")", U"「", U"」", U"、", U"。", U"…", U"-", U"%", U"é"};
  const std::vector<std::u32string> shaped = {U"é", U"가", U"😀", U"नम", U"	"};
  const Size sizes[] = {{"Tahoma", 11}, {"Tahoma", 16}, {"Courier New", 13}, {"Verdana", 12}, {"Times New Roman", 15}};
  const auto [plainLines, lines] = GlyphByGlyphLinesDrawAsShaped(words, shaped, 113, sizes,
                                                                 [](char32_t c) { return c >= 0x3000 && c < 0xD800; });
  if (HasFailure()) return;
  // Most lines of ideographs went glyph by glyph, not only shaped.
  EXPECT_GT(2 * plainLines, lines);
}

// Letters of Armenian, Georgian (its capitals and old letters too) and Ethiopic (its punctuation
// and numbers too) from fallback faces, among Latin words, digits, spaces and punctuation, likewise;
// Ethiopic's combining marks, a mark on Latin, emoji and tabs make some lines need shaping.
TEST(GdiShapedText, AlphabetsDrawnGlyphByGlyphDrawAndMeasureAsShaped) {
  const std::vector<std::u32string> words = {
      U"\u10DB\u10DD\u10DC\u10D0\u10EA\u10D4\u10DB\u10D4\u10D1\u10D8", U"\u10EA\u10EE\u10E0\u10D8\u10DA\u10D8",
      U"\u10A0\u10A1\u10C5", U"\u1C9B\u1C9D\u1C9C\u1C90", U"\u2D00\u2D01\u2D25", U"\u10FB", U"\u10FC",
      U"\u054F\u057E\u0575\u0561\u056C\u0576\u0565\u0580", U"\u0561\u0572\u0575\u0578\u0582\u057D\u0561\u056F",
      U"\u0535\u0580\u0587\u0561\u0576", U"\u0587", U"\u055E", U"\u0589", U"\u058A", U"\u055B\u0561",
      U"\u1230\u1295\u1320\u1228\u12E5", U"\u12CD\u1202\u1265", U"\u1361", U"\u1362", U"\u1369\u136A\u1372",
      U"\u1380\u1381", U"\u2D80\u2D81", U"select", U"name", U"12", U"3.5", U"...", U".", U",", U":", U" ", U"  ",
      U"(", U")", U"-", U"%", U"\u00AB", U"\u00BB", U"\u2014"};
  const std::vector<std::u32string> shaped = {U"\u1230\u135F", U"e\u0301", U"\U0001F600", U"\t"};
  auto counted = [](char32_t c) {
    return (c >= 0x531 && c < 0x590) || (c >= 0x10A0 && c < 0x13A0) || (c >= 0x1C90 && c < 0x1CC0) ||
           (c >= 0x2D00 && c < 0x2DE0);
  };
  const Size grid[] = {{"Tahoma", 11}, {"Tahoma", 16}, {"MS Sans Serif", 11}};
  const auto [plainLines, lines] = GlyphByGlyphLinesDrawAsShaped(words, shaped, 131, grid, counted);
  if (HasFailure()) return;
  // Most lines of the alphabets went glyph by glyph in the faces of cells and forms, not only shaped.
  EXPECT_GT(2 * plainLines, lines);
  // Fewer lines go so in faces with ligatures of their own or other fallback faces: as shaped all the same.
  const Size others[] = {{"Courier New", 13}, {"Verdana", 12}, {"Times New Roman", 15}};
  GlyphByGlyphLinesDrawAsShaped(words, shaped, 132, others, counted);
}

// A part of Hebrew words is put together glyph by glyph in visual order where its characters and
// their neighbours were proved to lay out so; it must draw, measure, fit, shorten and give its
// clusters exactly as Qt's layout of it, and as Qt draws the line itself. Random cells of Hebrew
// words (the block's signs among them), numbers, spaces, Latin words and signs, read either way,
// in every alignment and in random widths with an end ellipsis, in several faces and sizes, with a
// fixed seed; a point, a mark that orders the line, a tab and brackets (which mirror) make some
// need Qt's layout.
TEST(GdiShapedText, HebrewPartsInVisualOrderEqualThemLaidOut) {
  std::mt19937 random(2027);
  const std::u32string signs[] = {U".", U",", U"!", U"?", U":", U"-", U"%", U"'", U"\"", U"/", U"...", U"\u05BE",
                                  U"\u05F3", U"\u05F4", U"+", U"*", U"#"};
  const std::u32string shaped[] = {U"\u05B8", U"\u200F", U"\t", U"(", U")", U"[", U"\u05C1", U"\u00E9\u0301"};
  const std::u32string latin[] = {U"select", U"name", U"Ok", U"id", U"ABC", U"x"};
  auto word = [&] {
    std::u32string w;
    for (int n = 1 + static_cast<int>(random() % 7); n > 0; --n) {
      const unsigned pick = random() % 40;
      w += pick == 0 ? char32_t(0x5EF + random() % 4) : char32_t(0x5D0 + random() % 27);
    }
    return w;
  };
  auto line = [&](bool withShaped) {
    std::u32string t;
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
      const unsigned pick = random() % 12;
      if (pick < 6) {
        t += word();
      } else if (pick < 8) {
        t += Utf8ToUcs4(std::to_string(random() % 100000));
      } else if (pick < 9) {
        t += latin[random() % std::size(latin)];
      } else if (pick < 11) {
        t += signs[random() % std::size(signs)];
      } else if (withShaped) {
        t += shaped[random() % std::size(shaped)];
      }
      const unsigned gap = random() % 8;
      if (n > 1 || random() % 4 == 0) t += gap == 0 ? U"" : gap == 1 ? U"  " : U" ";
    }
    return t;
  };
  const Size sizes[] = {{"Tahoma", 11},          {"Tahoma", 16},    {"Arial", 13},
                        {"Times New Roman", 15}, {"Courier New", 13}, {"DejaVu Sans", 12},
                        {"Noto Sans Hebrew", 14}};
  const UINT alignments[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  int lines = 0, inOrder = 0;
  for (const Size size : sizes) {
    Canvas canvas(size.face, size.px, kWidth, 3 * kHeight);
    for (int round = 0; round < SanitizedShare(40, 4); ++round) {
      const std::u32string chars = line(round % 5 == 4);
      const std::string text = Ucs4ToUtf8(chars);
      const bool rtl = random() % 2 == 0;
      const UINT format =
          DT_SINGLELINE | DT_NOPREFIX | alignments[random() % 3] | (rtl ? static_cast<UINT>(DT_RTLREADING) : 0u);
      const int width = 4 + static_cast<int>(random() % 220);
      SCOPED_TRACE(std::string(size.face) + " " + std::to_string(size.px) + (rtl ? " right to left" : "") +
                   " width " + std::to_string(width) + " \"" + text + "\"");
      std::vector<int> advances[2], fitDx[2];
      std::vector<TEXTCLUSTER> clusters[2];
      std::vector<Pixel> drawn[2];
      std::string shortened[2];
      SIZE extent[2];
      int fit[2], ellipsisFit[2];
      RECT calc[2];
      std::size_t refused = 0, putInOrder = 0;
      for (int laid = 1; laid >= 0; --laid) {
        SetLayOutHebrewParts(laid == 1);
        ForgetTextCaches();
        const std::size_t refusedBefore = TextHebrewParts(false), inOrderBefore = TextHebrewParts(true);
        advances[laid] = GetDrawTextAdvances(canvas.dc, text, format);
        fitDx[laid].assign(chars.size() + 1, 0);
        GetTextExtentExPoint(canvas.dc, text, width, &fit[laid], fitDx[laid].data(), &extent[laid]);
        clusters[laid] = GetTextClusters(canvas.dc, text, rtl ? static_cast<UINT>(ETO_RTLREADING) : 0u);
        ellipsisFit[laid] = GetEllipsisFit(canvas.dc, text, width, format);
        canvas.Clear();
        RECT whole{3, 3, kWidth - 3, kHeight};
        DrawText(canvas.dc, text, &whole, format);
        RECT box{3, kHeight, 3 + width, 2 * kHeight};
        shortened[laid] = text;
        DrawText(canvas.dc, &shortened[laid], &box, format | DT_END_ELLIPSIS | DT_MODIFYSTRING);
        calc[laid] = RECT{0, 0, width, 0};
        DrawText(canvas.dc, text, &calc[laid], format | DT_END_ELLIPSIS | DT_CALCRECT);
        drawn[laid] = canvas.Pixels();
        if (laid == 0) {
          refused = TextHebrewParts(false) - refusedBefore;
          putInOrder = TextHebrewParts(true) - inOrderBefore;
        }
      }
      SetLayOutHebrewParts(false);
      EXPECT_EQ(advances[0], advances[1]);
      EXPECT_EQ(fit[0], fit[1]);
      EXPECT_EQ(fitDx[0], fitDx[1]);
      EXPECT_EQ(extent[0], extent[1]);
      ASSERT_EQ(clusters[0].size(), clusters[1].size());
      for (std::size_t k = 0; k < clusters[0].size(); ++k) {
        EXPECT_EQ(clusters[0][k].first, clusters[1][k].first);
        EXPECT_EQ(clusters[0][k].end, clusters[1][k].end);
        EXPECT_EQ(clusters[0][k].left, clusters[1][k].left);
        EXPECT_EQ(clusters[0][k].right, clusters[1][k].right);
        EXPECT_EQ(clusters[0][k].rtl, clusters[1][k].rtl);
      }
      EXPECT_EQ(ellipsisFit[0], ellipsisFit[1]);
      EXPECT_EQ(shortened[0], shortened[1]);
      EXPECT_EQ(calc[0].right, calc[1].right);
      EXPECT_EQ(Differing(drawn[0], drawn[1]), 0);
      if (HasFailure()) return;
      if (chars.find(U'\t') == std::u32string::npos) {  // a tab Qt expands otherwise
        std::size_t placed = 0;
        EXPECT_EQ(DifferingFromQtInBox(canvas, size.face, size.px, text, RECT{3, 3, kWidth - 3, kHeight}, format, placed),
                  0);
        if (HasFailure()) return;
      }
      if (round % 5 != 4 && std::any_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0x5D0 && c < 0x600; })) {
        ++lines;
        inOrder += refused == 0 && putInOrder > 0;
      }
    }
  }
  // Most lines of Hebrew words went glyph by glyph, every part of them.
  EXPECT_GT(2 * inOrder, lines);
}

// Texts are shaped in parts cut where nothing is shaped or ordered across, and the parts kept;
// a text must measure and draw exactly as it does shaped whole. Random lines of words of every
// script (ligature pairs, emoji, brackets, digits, right-to-left words among left-to-right ones),
// read either way, some over 1,024 characters, with a fixed seed.
TEST(GdiShapedText, TextsShapedInPartsEqualTextsShapedWhole) {
  const std::vector<std::u32string> words = {
      U"office", U"fluffy", U"affine", U"Select", U"caf\u00E9", U"na\u0303o", U"(abc)", U"[x]", U"12", U"3.5", U"-",
      U"!", U",", U"\u0645\u0631\u062D\u0628\u0627", U"\u0628\u0627\u0644\u0639\u0627\u0644\u0645", U"\u0644\u0627",
      U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u0928\u092E\u0938\u094D\u0924\u0947",
      U"\u0915\u094D\u0937", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u6F22\u5B57\u304B\u306A",
      U"\uD55C\uAE00", U"\U0001F34E", U"\U0001F680\U0001F31F", U"\U0001F44D\U0001F3FD", U"\U0001F1E9\U0001F1EA",
      U"1\uFE0F\u20E3", U"\u00AD", U"\t", U"\U0001F30D\U0001F431\U0001F44D", U"\U0001F600\u2764\uFE0F\U0001F1E9\U0001F1EA"};
  // Right-to-left words among numbers, signs and left-to-right words, as tables hold them.
  const std::vector<std::u32string> ordered = {
      U"\u0645\u0631\u062D\u0628\u0627", U"\u0644\u0627", U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8",
      U"\u0661\u0662\u0663", U"2024", U"1,5", U"-3", U"50%", U"$7", U"abc", U"caf\u00E9", U"\u0928\u092E\u0938\u094D\u0924\u0947",
      U"\U0001F34E", U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", U"a\u00A0b", U"(\u05D0)", U"\u05D1.", U"\u064E",
      U"(", U")", U"[\u05E9\u05DC\u05D5\u05DD]", U"(\u0645\u0631\u062D\u0628\u0627 1)", U"{abc \u05E1\u05E4\u05E8}"};
  std::mt19937 random(106);
  int rounds = 0;
  for (const char* face : {"Tahoma", "Verdana"}) {
    Canvas canvas(face, 13);
    for (int round = 0; round < 120; ++round, ++rounds) {
      std::u32string chars;
      const std::size_t length = round % 20 == 19 ? 1100 + random() % 200 : 1 + random() % 40;
      const bool rightToLeft = round % 4 == 1;  // words of right-to-left scripts only, and marks
      const bool mixed = round % 4 == 3;        // right-to-left words among numbers and signs
      while (chars.size() < length) {
        if (!chars.empty()) chars += random() % 4 == 0 ? U"" : random() % 5 == 0 ? U"! " : random() % 6 == 0 ? U"  " : U" ";
        chars += rightToLeft ? words[13 + random() % 5]
                 : mixed     ? ordered[random() % ordered.size()]
                             : words[random() % words.size()];
        if (rightToLeft && random() % 3 == 0) chars += U"\u064E";
      }
      if (random() % 8 == 0) chars += U"  ";
      const std::string text = Ucs4ToUtf8(chars);
      for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
        SCOPED_TRACE(std::string(face) + (reading ? " right to left \"" : " \"") + text + "\"");
        std::vector<int> advances[2];
        std::vector<Pixel> pictures[2];
        for (int whole = 0; whole < 2; ++whole) {
          SetShapeWholeLines(whole == 1);
          advances[whole] = GetDrawTextAdvances(canvas.dc, text, DT_SINGLELINE | DT_NOPREFIX | reading);
          canvas.Clear();
          RECT box{3, 3, kWidth, kHeight};
          DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | reading);
          pictures[whole] = canvas.Pixels();
        }
        SetShapeWholeLines(false);
        EXPECT_EQ(advances[0], advances[1]);
        EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
        if (HasFailure()) return;
      }
    }
  }
}

namespace {

// A cell's text measures, clusters and draws (and, `shortened`, draws shortened by its ellipsis
// into 120 pixels below) as it does shaped whole, each cluster asked of the line.
void ExpectCellAsShapedWhole(Canvas& cell, const std::string& text, UINT reading, bool shortened) {
  std::vector<int> advances[2];
  std::vector<TEXTCLUSTER> clusters[2];
  std::vector<Pixel> pictures[2];
  for (int whole = 0; whole < 2; ++whole) {
    SetShapeWholeLines(whole == 1);
    advances[whole] = GetDrawTextAdvances(cell.dc, text, DT_SINGLELINE | DT_NOPREFIX | reading);
    clusters[whole] = GetTextClusters(cell.dc, text, reading ? ETO_RTLREADING : 0);
    cell.Clear();
    RECT box{3, 3, kWidth, shortened ? 20 : 30}, below{3, 20, 123, 38};
    DrawText(cell.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | reading);
    if (shortened) DrawText(cell.dc, text, &below, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | reading);
    pictures[whole] = cell.Pixels();
  }
  SetShapeWholeLines(false);
  EXPECT_EQ(advances[0], advances[1]);
  ASSERT_EQ(clusters[0].size(), clusters[1].size());
  for (std::size_t k = 0; k < clusters[0].size(); ++k) {
    EXPECT_EQ(clusters[0][k].first, clusters[1][k].first);
    EXPECT_EQ(clusters[0][k].left, clusters[1][k].left);
    EXPECT_EQ(clusters[0][k].right, clusters[1][k].right);
    EXPECT_EQ(clusters[0][k].rtl, clusters[1][k].rtl);
  }
  EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
}

}  // namespace

// A new word whose characters are each one glyph of their own, in order, asks the line's glyph runs
// once, not once for each of its characters; and random cells of such words (Latin, Ethiopic,
// Georgian, Armenian, Greek, Cyrillic) among those that are not (ligatures, a palindrome read right
// to left, joining letters, a mark alone, joiners, a tab, a fallback sign, ideographs, emoji),
// with a fixed seed, measure, cluster and draw as they do shaped whole.
TEST(GdiShapedText, CellsOfOneGlyphACharacterEqualThemShapedWhole) {
  Canvas canvas("Tahoma", 11);
  const std::string word = "\u1200\u1208\u1210\u1218\u1220\u1228\u1230\u1238";  // 8 new Ethiopic syllables
  // The Ethiopic face met once before (another syllable): a layout meeting a face for the first
  // time is laid out again, which is not what is counted here.
  GetDrawTextAdvances(canvas.dc, "\u1340", DT_SINGLELINE | DT_NOPREFIX);
  const std::size_t before = TextGlyphRunsWalked();
  EXPECT_EQ(GetDrawTextAdvances(canvas.dc, word, DT_SINGLELINE | DT_NOPREFIX).size(), 8u);
  EXPECT_LE(TextGlyphRunsWalked() - before, 8u);
  // So do words whose letters come from the fallback face, or whose space comes from the font's
  // own face beside another face's letters: each part's runs asked once (their faces met before).
  GetDrawTextAdvances(canvas.dc, "\u0570 \u10E0 \u1280", DT_SINGLELINE | DT_NOPREFIX);
  for (const char* words : {"\u0561\u0562\u0563\u0564\u0565 \u0566\u0567\u0568", "\u10D0\u10D1\u10D2 \u10D3\u10D4\u10D5",
                            "\u1250\u1258\u1260 \u1268\u1270", "\u03B1\u03B2 \u0561\u0562 \u10D0\u10D1"}) {
    SCOPED_TRACE(words);
    const std::size_t characters = Utf8ToUcs4(words).size(), from = TextGlyphRunsWalked();
    EXPECT_EQ(GetDrawTextAdvances(canvas.dc, words, DT_SINGLELINE | DT_NOPREFIX).size(), characters);
    EXPECT_LE(TextGlyphRunsWalked() - from, characters);
  }

  const std::vector<std::u32string> pools[] = {
      {U"abcdefghijklmnopqrstuvwxyz", U"\u1200\u1208\u1210\u1218\u1220\u1228\u1230\u1238\u1240\u1250",
       U"\u10D0\u10D1\u10D2\u10D3\u10D4\u10D5\u10D6", U"\u0561\u0562\u0563\u0564\u0565\u0566",
       U"\u03B1\u03B2\u03B3\u03B4\u03B5\u03C9", U"\u0430\u0431\u0432\u0433\u0434\u044F"},
      {U"office", U"\u05D0\u05D1\u05D0", U"\u05E9\u05E9", U"\u0645\u0631\u062D\u0628\u0627", U"\u0301a",
       U"a\u200Db", U"x\u200Cy", U"\t", U"\u2713", U"\u6F22\u5B57", U"\U0001F34E", U"12", U"(", U"..."}};
  std::mt19937 random(131);
  for (const char* face : {"Tahoma", "Verdana", "Times New Roman"}) {
    Canvas cell(face, 11);
    for (int round = 0; round < 150; ++round) {
      std::u32string chars;
      const std::size_t length = 4 + random() % 30;
      while (chars.size() < length) {
        if (!chars.empty()) chars += U' ';
        const bool other = random() % 4 == 0;
        const std::vector<std::u32string>& pool = pools[other ? 1 : 0];
        const std::u32string& letters = pool[random() % pool.size()];
        if (other) {
          chars += letters;
          continue;
        }
        for (unsigned k = 0, n = 1 + random() % 8; k < n; ++k) chars += letters[random() % letters.size()];
      }
      const std::string text = Ucs4ToUtf8(chars);
      const UINT reading = round % 5 == 4 ? DT_RTLREADING : 0;
      SCOPED_TRACE(std::string(face) + (reading ? " right to left \"" : " \"") + text + "\"");
      ExpectCellAsShapedWhole(cell, text, reading, false);
      if (HasFailure()) return;
    }
  }
}

// A new word whose clusters the line shows as each shows alone (letters with accents, Tamil
// syllables that its face keeps together, each ending in vowel sign II, Hebrew read right to left
// beside a space of another face) asks the line's glyph runs once, not once for each cluster; and
// random cells of such words among words that are not
// (ligatures, joining letters, numbers and brackets beside right-to-left words, emoji, a tab, a
// mark alone, a mark the face lacks), in three faces, read either way, with a fixed seed, measure,
// cluster and draw as they do shaped whole, and so does each cell shortened by its ellipsis.
TEST(GdiShapedText, CellsOfClustersAsAloneEqualThemShapedWhole) {
  Canvas canvas("Tahoma", 11);
  // The faces met once before, with other letters and their shaping alone: a layout meeting a face
  // for the first time is laid out again, which is not what is counted here.
  GetDrawTextAdvances(canvas.dc, "b\u0302c\u0300 \u0BB5\u0BCD\u0BAA \u05E7\u05B8\u05E8", DT_SINGLELINE | DT_NOPREFIX);
  GetDrawTextAdvances(canvas.dc, "\u05E7\u05E8 \u05E8\u05BC\u05E7", DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
  for (const auto& [words, reading] :
       {std::pair<const char*, UINT>{"x\u0301q\u0308j\u0303w\u0327v", 0},
        {"\u0B95\u0BC0\u0B9A\u0BC0 \u0B9F\u0BC0", 0},
        {"\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5", DT_RTLREADING},
        {"\u05D6\u05B8\u05D7\u05BC\u05D8 \u05D9\u05DB", DT_RTLREADING}}) {
    SCOPED_TRACE(words);
    const std::size_t characters = Utf8ToUcs4(words).size(), from = TextGlyphRunsWalked();
    EXPECT_FALSE(GetDrawTextAdvances(canvas.dc, words, DT_SINGLELINE | DT_NOPREFIX | reading).empty());
    EXPECT_LE(TextGlyphRunsWalked() - from, characters);
  }

  const std::u32string letters[] = {U"abcdefghijklmnopqrstuvwxyz", U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D9\u05DB\u05E9",
                                    U"\u0B95\u0B99\u0B9A\u0B9F\u0BA4\u0BAE\u0BB0\u0BB3",
                                    U"\u0915\u0916\u0917\u0924\u0928\u092A\u092E\u0930",
                                    U"\u0561\u0562\u0563\u0564\u0565\u0566"};
  const std::u32string marks[] = {U"\u0300\u0301\u0303\u0308\u0327", U"\u05B4\u05B8\u05BC", U"\u0BBE\u0BBF\u0BC1\u0BC6\u0BCD",
                                  U"\u093E\u093F\u0947\u094D\u0902", U"\u0301"};
  const std::vector<std::u32string> others = {U"office", U"\u0645\u0631\u062D\u0628\u0627", U"12", U"3.5", U"(x)",
                                              U"[\u05D0]", U"\U0001F34E", U"\t", U"\u0301", U"...", U"a\u1DC4",
                                              U"\u05E9\u05DC\u05D5\u05DD 42"};
  std::mt19937 random(137);
  for (const char* face : {"Tahoma", "Verdana", "DejaVu Sans"}) {
    Canvas cell(face, 11);
    for (int round = 0; round < 120; ++round) {
      const std::size_t script = static_cast<std::size_t>(round) % std::size(letters);
      std::u32string chars;
      const std::size_t length = 4 + random() % 30;
      while (chars.size() < length) {
        if (!chars.empty()) chars += U' ';
        if (random() % 5 == 0) {
          chars += others[random() % others.size()];
          continue;
        }
        for (unsigned k = 0, n = 1 + random() % 7; k < n; ++k) {
          chars += letters[script][random() % letters[script].size()];
          if (random() % 3 == 0) chars += marks[script][random() % marks[script].size()];
        }
      }
      const std::string text = Ucs4ToUtf8(chars);
      const UINT reading = round % 3 == 1 ? DT_RTLREADING : 0;
      SCOPED_TRACE(std::string(face) + (reading ? " right to left \"" : " \"") + text + "\"");
      ExpectCellAsShapedWhole(cell, text, reading, true);
      if (HasFailure()) return;
    }
  }
}

// A text's glyphs are drawn face by face, each glyph's columns found to keep the faces' order where
// glyphs meet; a text of one face needs none of them. Random lines of words of one script, or of
// several faces (pictographs, emoji pictures, ideographs among words, marks), upright and italic,
// read either way, with a fixed seed: each draws as with every glyph's columns found.
TEST(GdiShapedText, TextsOfOneFaceDrawAsWithEveryGlyphsColumnsFound) {
  const std::vector<std::vector<std::u32string>> scripts = {
      {U"\u1019\u103C\u1014\u103A\u1019\u102C", U"\u1000\u103B\u1031\u102C\u1004\u103A\u1038",
       U"\u1019\u1004\u103A\u1039\u1002\u101C\u102C\u1015\u102B"},
      {U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u0E19\u0E49\u0E33"},
      {U"\u0645\u0631\u062D\u0628\u0627", U"\u0644\u0627", U"\u05E9\u05DC\u05D5\u05DD"},
      {U"\u0928\u092E\u0938\u094D\u0924\u0947", U"na\u0303o", U"office"},
      {U"\U0001F34E", U"\u2600\u2601", U"\u6F22\u5B57", U"12", U"\U0001F44D\U0001F3FD"}};
  std::mt19937 random(1221);
  for (const char* face : {"Tahoma", "DejaVu Sans"})
    for (const BYTE italic : {0, 1}) {
      Canvas canvas(face, 15);
      HFONT font = CreateFont(-15, 0, 0, 0, FW_NORMAL, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
      HFONT old = SelectObject(canvas.dc, font);
      for (int round = 0; round < SanitizedShare(30, 4); ++round) {
        // Every other line of one script's words, the others of words of any.
        const std::size_t one = random() % scripts.size();
        std::u32string chars;
        for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) {
          const std::vector<std::u32string>& words = scripts[round % 2 ? random() % scripts.size() : one];
          chars += words[random() % words.size()] + (random() % 3 ? U"" : U" ");
        }
        const std::string text = Ucs4ToUtf8(chars);
        for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
          SCOPED_TRACE(std::string(face) + (italic ? " italic" : "") + (reading ? " right to left \"" : " \"") + text + "\"");
          std::vector<Pixel> pictures[2];
          for (int always = 0; always < 2; ++always) {
            SetFindGlyphColumnsAlways(always == 1);
            canvas.Clear();
            RECT box{3, 3, kWidth, kHeight};
            DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | reading);
            pictures[always] = canvas.Pixels();
          }
          SetFindGlyphColumnsAlways(false);
          EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
          if (HasFailure()) break;
        }
        if (HasFailure()) break;
      }
      SelectObject(canvas.dc, old);
      DeleteObject(font);
      if (HasFailure()) return;
    }
}

// The text measured, drawn and shortened to `width` with an ellipsis, shaped in parts, equals the
// text shaped whole.
void ExpectPartsShowAsWhole(Canvas& canvas, const std::string& text, int width, UINT reading) {
  std::vector<int> advances[2];
  std::vector<Pixel> pictures[2];
  std::string shortened[2];
  for (int whole = 0; whole < 2; ++whole) {
    SetShapeWholeLines(whole == 1);
    advances[whole] = GetDrawTextAdvances(canvas.dc, text, DT_SINGLELINE | DT_NOPREFIX | reading);
    canvas.Clear();
    RECT box{3, 3, kWidth, 20};
    DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | reading);
    shortened[whole] = text;
    RECT narrow{3, 22, 3 + width, kHeight};
    DrawText(canvas.dc, &shortened[whole], &narrow,
             DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING | reading);
    pictures[whole] = canvas.Pixels();
  }
  SetShapeWholeLines(false);
  EXPECT_EQ(advances[0], advances[1]);
  EXPECT_EQ(shortened[0], shortened[1]);
  EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
}

// A single line aligned as `format` says (its reading too) equals Qt's own drawing of it, and
// measured, drawn and shortened to `width`, the line shaped whole.
void ExpectAsQtAndAsWhole(Canvas& canvas, const char* face, int px, const std::string& text, UINT format, int width) {
  std::size_t placed = 0;
  EXPECT_EQ(DifferingFromQtInBox(canvas, face, px, text, RECT{3, 3, kWidth - 3, kHeight},
                                 DT_SINGLELINE | DT_NOPREFIX | format, placed),
            0);
  ExpectPartsShowAsWhole(canvas, text, width, format & DT_RTLREADING);
}

// Thai, Lao, Khmer and Myanmar run their words together: a line is cut between syllables where the
// face shapes each alone as in the line, and the syllables kept. Random lines of words (marks above
// and below, SARA AM, vowels written first, a letter with the sign that joins it, stacked Khmer
// and Myanmar consonants, split vowels, digits), run together or apart, in several faces and sizes,
// with a fixed seed: measured, drawn and shortened to a random width, each equals the line shaped
// whole.
TEST(GdiShapedText, SyllablesOfUnspacedScriptsShapedAloneEqualLinesShapedWhole) {
  const std::vector<std::u32string> words = {
      U"สวัสดี", U"ภาษา", U"น้ำ", U"เมือง",
      U"โรงเรียน", U"ข้อมูล", U"ฤๅษี",
      U"ปี่", U"ฝั่ง", U"ญุฎู", U"๑๒๓", U"ๆ",
      U"ก์", U"แป้น", U"ไทย", U"กำ่",
      U"ສະບາຍດີ", U"ລາວ", U"ພາສາ",
      U"ភាសា", U"ខ្មែរ", U"កម្ពុជា",
      U"សួស្តី", U"សៀវភៅ", U"ទឹក",
      U"ព្រះ", U"អឿ", U"តឿ", U"១២៣", U"ភ្នំពេញ",
      // Myanmar: medials, a vowel written first, AA and the visarga starting clusters of their own,
      // killed finals, a kinzi and a stacked consonant, its digits and its section sign.
      U"\u1019\u103C\u1014\u103A\u1019\u102C", U"\u1000\u103B\u1031\u102C\u1004\u103A\u1038",
      U"\u1005\u102F\u1005\u102F\u1015\u1031\u102B\u1004\u103A\u1038", U"\u1019\u103C\u102D\u102F\u1037",
      U"\u1019\u1004\u103A\u1039\u1002\u101C\u102C\u1015\u102B", U"\u1015\u102F\u1002\u1039\u1002\u102D\u102F\u101C\u103A",
      U"\u1008\u1031\u1038\u1014\u103E\u102F\u1014\u103A\u1038", U"\u101B\u1000\u103A\u1005\u103D\u1032",
      U"\u1041\u1042\u1043", U"\u104A"};
  std::mt19937 random(1130);
  for (const char* face : {"Tahoma", "DejaVu Sans"})
    for (const int px : {11, 16}) {
      Canvas canvas(face, px);
      for (int round = 0; round < SanitizedShare(50, 4); ++round) {
        std::u32string chars;
        const std::size_t length = 1 + random() % 60;
        while (chars.size() < length) {
          if (!chars.empty() && random() % 6 == 0) chars += random() % 2 ? U" " : U"a ";
          chars += words[random() % words.size()];
        }
        const std::string text = Ucs4ToUtf8(chars);
        const int width = 10 + static_cast<int>(random() % 300);
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px \"" + text + "\" in " + std::to_string(width));
        ExpectPartsShowAsWhole(canvas, text, width, 0);
        if (HasFailure()) return;
      }
    }
}

// Devanagari, Bengali, Tamil and Tibetan words are spaced, but their syllables repeat from word to
// word: a line is cut between syllables where the face shapes no pair of them across, and the
// syllables kept, so a new word of known syllables shapes nothing. Random words of random syllables
// (conjuncts, a reph, vowel signs written before their consonant and split ones, a nukta, signs
// after, dead consonants, joiners after a virama, stacks and tshegs), the script's digits, Latin
// words, numbers and signs between them, in several faces and sizes, with a fixed seed: measured,
// drawn and shortened to a random width, each line equals the line shaped whole, read either way,
// and, aligned every way, Qt's own drawing of it; and most lines of known syllables shape little.
TEST(GdiShapedText, SyllablesOfIndicAndTibetanWordsShapedAloneEqualLinesShapedWhole) {
  struct Script {
    const char* name;
    std::u32string consonants, vowels, matras, signs, subjoined, digits, ends;  // ends: a word's (a danda)
    char32_t nukta, virama, ra, inside;  // inside: a word's after a syllable (a tsheg)
    std::vector<const char*> faces;
    std::size_t cutIn;  // the first faces, where most lines are cut
  };
  const Script scripts[] = {
      {"devanagari", U"कखगघङचछजझञटठडढणतथदधनपफबभमयरलळवशषसह", U"अआइईउऊऋएऐओऔ",
       U"\u093E\u093F\u0940\u0941\u0942\u0943\u0945\u0947\u0948\u0949\u094B\u094C", U"\u0901\u0902\u0903", U"",
       U"०१२३४५६७८९", U"\u0964\u0965", U'\u093C', U'\u094D', U'\u0930', 0,
       {"Tahoma", "Arial", "Noto Sans Devanagari", "Noto Serif Devanagari"}, 4},
      {"bengali", U"কখগঘঙচছজঝঞটঠডঢণতথদধনপফবভমযরলশষসহয়ড়ৎ", U"অআইঈউঊঋএঐওঔ",
       U"\u09BE\u09BF\u09C0\u09C1\u09C2\u09C3\u09C7\u09C8\u09CB\u09CC", U"\u0981\u0982\u0983", U"", U"০১২৩৪৫৬৭৮৯",
       U"\u0964", U'\u09BC', U'\u09CD', U'\u09B0', 0, {"Tahoma", "Arial", "Noto Sans Bengali", "Noto Serif Bengali"},
       0},
      {"tamil", U"கஙசஞடணதநபமயரலவழளறனஜஷஸஹ", U"அஆஇஈஉஊஎஏஐஒஓஔஃ",
       U"\u0BBE\u0BBF\u0BC0\u0BC1\u0BC2\u0BC6\u0BC7\u0BC8\u0BCA\u0BCB\u0BCC", U"\u0B82\u0B83", U"", U"௦௧௨௩௪௫௬௭௮௯", U"",
       0, U'\u0BCD', U'\u0BB0', 0, {"Tahoma", "Arial", "Noto Sans Tamil", "Noto Serif Tamil"}, 3},
      {"tibetan", U"ཀཁགངཅཆཇཉཏཐདནཔཕབམཙཚཛཝཞཟའཡརལཤསཧཨ", U"ༀ",
       U"\u0F71\u0F72\u0F74\u0F7A\u0F7B\u0F7C\u0F7D\u0F80", U"\u0F7E\u0F7F\u0F82",
       U"\u0F90\u0F91\u0F92\u0F94\u0F97\u0F9F\u0FA1\u0FA4\u0FA6\u0FA8\u0FB1\u0FB2\u0FB3\u0FAD", U"༠༡༢༣༤༥༦༧༨༩",
       U"\u0F0D", 0, U'\u0F84', U'\u0F62', U'\u0F0B', {"Tahoma", "Arial", "Noto Serif Tibetan"}, 0},
  };
  const std::vector<std::u32string> others = {U"a", U"Qt", U"12", U"3.5", U",", U"-", U"(", U")", U"!", U"\u2026", U"%"};
  std::mt19937 random(1134);
  auto pick = [&](const std::u32string& from) { return from.empty() ? std::u32string() : std::u32string(1, from[random() % from.size()]); };
  // A syllable as words have it.
  auto syllable = [&](const Script& s) {
    const unsigned kind = random() % 20;
    if (kind == 0 && !s.vowels.empty()) return pick(s.vowels) + (random() % 3 ? U"" : pick(s.signs));
    if (kind == 1) return pick(s.digits);
    std::u32string out;
    if (kind < 4 && s.subjoined.empty()) out += {s.ra, s.virama};  // a reph
    out += pick(s.consonants);
    if (s.nukta && random() % 8 == 0) out += s.nukta;
    if (kind == 4) return out + s.virama;  // dead
    if (kind == 5 && s.subjoined.empty() && random() % 2)  // joiners after a virama
      return out + s.virama + (random() % 2 ? U"\u200D" : U"\u200C") + pick(s.consonants);
    for (int n = random() % 4 == 0 ? 1 + static_cast<int>(random() % 2) : 0; n > 0; --n)
      out += s.subjoined.empty() ? s.virama + pick(s.consonants) : pick(s.subjoined);
    if (random() % 3) out += pick(s.matras);
    if (random() % 6 == 0) out += pick(s.signs);
    if (s.inside && random() % 2 == 0) out += s.inside;
    return out;
  };
  auto draw = [](Canvas& canvas, const std::u32string& chars) {
    RECT box{3, 3, kWidth, kHeight};
    DrawText(canvas.dc, Ucs4ToUtf8(chars), &box, DT_SINGLELINE | DT_NOPREFIX);
  };
  for (const Script& s : scripts)
    for (const char* const& face : s.faces)
      for (const int px : {11, 16}) {
        Canvas canvas(face, px);
        int lines = 0, cut = 0;
        for (int round = 0; round < SanitizedShare(12, 4); ++round) {
          // Words of random syllables, and between them spaces, Latin words, numbers and signs.
          std::vector<std::u32string> syllables;
          std::u32string chars, known, knownWords;
          const std::size_t length = 1 + random() % 50;
          while (chars.size() < length) {
            if (!chars.empty()) {
              if (random() % 4 == 0) chars += pick(s.ends);
              const std::u32string& other = others[random() % others.size()];
              chars += random() % 5 ? U" " : random() % 2 ? U" " + other + U" " : other;
              knownWords = other + U" " + knownWords;
            }
            for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
              syllables.push_back(syllable(s));
              chars += syllables.back();
            }
          }
          // Its syllables known (in other words, and ending words), the line is new: cut between
          // them, it shapes little of itself.
          for (auto k = syllables.rbegin(); k != syllables.rend(); ++k) {
            known += *k;
            knownWords += *k + U" ";
          }
          draw(canvas, known);
          draw(canvas, knownWords);
          const std::size_t before = TextLaidOutCharacters();
          draw(canvas, chars);
          ++lines;
          cut += (TextLaidOutCharacters() - before) * 4 < chars.size() * 3;
          const std::string text = Ucs4ToUtf8(chars);
          const UINT reading = random() % 3 == 0 ? static_cast<UINT>(DT_RTLREADING) : 0u;
          const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
          const UINT align = aligns[random() % 3];
          const int width = 10 + static_cast<int>(random() % 300);
          SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px, reading " + std::to_string(reading) +
                       ", align " + std::to_string(align) + " \"" + text + "\" in " + std::to_string(width));
          ExpectAsQtAndAsWhole(canvas, face, px, text, align | reading, width);
          if (HasFailure()) return;
        }
        // Tibetan's face and Bengali's serif one shape across syllables: not cut between them (Tibetan
        // after its tshegs only, which TibetanCutAfterTshegsEqualsLinesShapedWhole counts). Bengali's others
        // give a vowel sign written first its initial form at a part's start: not cut before one, so
        // less. Tamil's sans face kerns the letter after a consonant with vowel sign II: not cut
        // after one.
        if (&face - s.faces.data() < static_cast<std::ptrdiff_t>(s.cutIn)) {
          EXPECT_GE(cut * 3, lines * 2) << s.name << " in " << face << " " << px << " px";
        }
      }
}

// Tibetan runs its words together, syllable by syllable between tshegs, and its face chooses a
// sign above by the signs above further on up to a tsheg: a line is cut after its tshegs alone.
// Random lines of syllables (stacks, signs above and below, a sign after), tshegs between them and
// now and then a shad and a space, in faces that fall back to the one Tibetan face, at several sizes,
// with a fixed seed: read either way, aligned every way, each equals Qt's own drawing of it, and
// measured, drawn and shortened to a random width, the line shaped whole; and a new line of
// syllables already seen lays out little of itself.
TEST(GdiShapedText, TibetanCutAfterTshegsEqualsLinesShapedWhole) {
  const std::u32string consonants = U"ཀཁགངཅཆཇཉཏཐདནཔཕབམཙཚཛཝཞཟའཡརལཤསཧཨ",
                       subjoined =
                           U"\u0F90\u0F91\u0F92\u0F94\u0F97\u0F9F\u0FA1\u0FA4\u0FA6\u0FA8\u0FB1\u0FB2\u0FB3\u0FAD",
                       vowels = U"\u0F71\u0F72\u0F74\u0F7A\u0F7B\u0F7C\u0F7D\u0F80", signs = U"\u0F7E\u0F82";
  std::mt19937 random(3107);
  auto pick = [&](const std::u32string& from) { return from[random() % from.size()]; };
  auto syllable = [&] {
    std::u32string out(1, pick(consonants));
    for (int n = random() % 3 == 0 ? 1 + static_cast<int>(random() % 2) : 0; n > 0; --n) out += pick(subjoined);
    if (random() % 3) out += pick(vowels);
    if (random() % 5 == 0) out += pick(vowels);  // two signs, one above the other
    if (random() % 8 == 0) out += pick(signs);
    return out;
  };
  // Syllables between tshegs, now and then a shad and a space after one.
  auto line = [&](const std::vector<std::u32string>& from, std::size_t count) {
    std::u32string out;
    for (std::size_t k = 0; k < count; ++k) {
      if (k > 0) out += random() % 7 ? U"\u0F0B" : random() % 2 ? U"\u0F0D " : U" ";
      out += from[random() % from.size()];
    }
    return out;
  };
  const std::pair<const char*, int> faces[] = {
      {"Tahoma", 11}, {"Tahoma", 16}, {"Noto Serif Tibetan", 13}, {"Noto Serif Tibetan", 20}};
  for (const auto& [face, px] : faces) {
    Canvas canvas(face, px);
    int lines = 0, cut = 0;
    for (int round = 0; round < SanitizedShare(6, 2); ++round) {
      // Syllables seen between tshegs, before a shad and a space, and at a line's end.
      std::vector<std::u32string> seen;
      for (int n = 0; n < 8; ++n) seen.push_back(syllable());
      std::u32string all;
      RECT box{3, 3, kWidth, kHeight};
      for (const std::u32string& s : seen) {
        all += s + U"\u0F0B" + s + U"\u0F0D " + s + U" ";
        DrawText(canvas.dc, Ucs4ToUtf8(s), &box, DT_SINGLELINE | DT_NOPREFIX);
      }
      DrawText(canvas.dc, Ucs4ToUtf8(all), &box, DT_SINGLELINE | DT_NOPREFIX);
      // A new line of them is cut after its tshegs: it lays out little of itself.
      const std::u32string chars = line(seen, 6 + random() % 10);
      const std::size_t before = TextLaidOutCharacters();
      DrawText(canvas.dc, Ucs4ToUtf8(chars), &box, DT_SINGLELINE | DT_NOPREFIX);
      ++lines;
      cut += (TextLaidOutCharacters() - before) * 4 < chars.size();
      std::vector<std::u32string> fresh;
      for (int n = 0; n < 6; ++n) fresh.push_back(syllable());
      for (const std::u32string& text : {chars, line(fresh, 1 + random() % 12), line(fresh, 1 + random() % 12)}) {
        const UINT reading = random() % 3 == 0 ? static_cast<UINT>(DT_RTLREADING) : 0u;
        const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
        const UINT align = aligns[random() % 3];
        const int width = 10 + static_cast<int>(random() % 300);
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px, reading " + std::to_string(reading) +
                     ", align " + std::to_string(align) + " \"" + Ucs4ToUtf8(text) + "\" in " + std::to_string(width));
        ExpectAsQtAndAsWhole(canvas, face, px, Ucs4ToUtf8(text), align | reading, width);
        if (HasFailure()) return;
      }
    }
    EXPECT_GE(cut * 4, lines * 3) << face << " " << px << " px";
  }
}

// Tamil, Khmer and Myanmar words read right to left stand at a level of their own: the line is cut
// at its level runs, after spaces before each word, and the parts put side by side in the line's
// visual order. Random lines of words of random syllables (stacks, vowel signs, a sign after one), with
// digits, a Latin or a Hebrew word now and then (levels change), in the scripts' faces at several
// sizes, with a fixed seed: read right to left and aligned every way, each equals Qt's own drawing of
// it, and measured, drawn and shortened to a random width, the line laid out whole; and most lines
// of known words are cut. A vowel sign with a mark after it is no mark on a blank: taken for one,
// the whole line put the clusters of a stack (one cluster of Qt's) where their carets stand, and gave
// them each other's advances. Myanmar's AA, a cluster of its own, starts where its glyph does, not
// where the letter before it does, which Qt's range of it hands too.
TEST(GdiShapedText, WordsReadRightToLeftCutByLevelsEqualThemLaidOutWhole) {
  struct Script {
    std::u32string consonants, vowels, matras;
    char32_t sign, virama;  // sign: one after a vowel sign (an anusvara, a nikahit)
    std::vector<const char*> faces;
    std::vector<std::u32string> digits;
    int cutThirds;  // of the lines at least (numbers among Khmer and Myanmar words keep more lines whole)
  };
  const Script scripts[] = {
      {U"கஙசஞடணதநபமயரலவழளறனஜஷஸஹ", U"அஆஇஈஉஊஎஏஐஒஓஔ",
       U"\u0BBE\u0BBF\u0BC0\u0BC1\u0BC2\u0BC6\u0BC7\u0BC8\u0BCA\u0BCB\u0BCC", U'\u0B82', U'\u0BCD',
       {"Noto Serif Tamil", "Noto Sans Tamil"}, {U"௧௨"}, 2},
      {U"កខគឃងចឆជញដណតថទធនបផពភមយរលវសហឡអ", U"ឥឧឪឯ",
       U"\u17B6\u17B7\u17B8\u17B9\u17BA\u17BB\u17BC\u17C1\u17C2\u17C4\u17C5", U'\u17C6', U'\u17D2',
       {"Noto Sans Khmer", "Noto Serif Khmer"}, {U"១២"}, 1},
      {U"ကခဂငစဆဇညတထဒနပဖဗဘမယရလဝသဟ", U"ဣဥ", U"\u102B\u102C\u102D\u102E\u102F\u1030\u1031\u1032", U'\u1036',
       U'\u1039', {"Noto Sans Myanmar", "Noto Serif Myanmar"}, {U"၁၂"}, 1},
  };
  std::mt19937 random(1617);
  auto pick = [&](const std::u32string& from) { return std::u32string(1, from[random() % from.size()]); };
  const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
  for (const Script& s : scripts) {
    std::vector<std::u32string> others = {U"12", U"Qt", U"\u05E9\u05DC\u05D5\u05DD", U"3.5", U"\u05D0\u05D1 12"};
    others.insert(others.end(), s.digits.begin(), s.digits.end());
    auto word = [&] {
      std::u32string w;
      for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
        const unsigned kind = random() % 10;
        if (kind == 0) {
          w += pick(s.vowels);
          continue;
        }
        w += pick(s.consonants);
        if (kind < 3) {
          w += s.virama;  // dead, or a stack of the consonants after it
          if (kind == 2) w += pick(s.consonants) + s.virama + pick(s.consonants) + pick(s.matras);
        } else if (kind < 8) {
          w += pick(s.matras);
          if (random() % 4 == 0) w += s.sign;
        }
      }
      return w;
    };
    for (const char* face : s.faces)
      for (const int px : {11, 13, 16}) {
        Canvas canvas(face, px);
        int lines = 0, cut = 0;
        for (int round = 0; round < SanitizedShare(24, 4); ++round) {
          std::vector<std::u32string> words;
          std::u32string chars;
          for (int n = 2 + static_cast<int>(random() % 8); n > 0; --n) {
            words.push_back(random() % 5 == 0 ? others[random() % others.size()] : word());
            chars += (chars.empty() ? U"" : U" ") + words.back();
          }
          // Its words known (in another line, the last one ending it too), the line is new: cut at
          // its levels, it lays out little.
          std::u32string known;
          for (auto w = words.rbegin(); w != words.rend(); ++w) known += *w + U" ";
          known += words.back();
          RECT box{3, 3, kWidth, kHeight};
          DrawText(canvas.dc, Ucs4ToUtf8(known), &box, DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
          const std::size_t before = TextLaidOutCharacters();
          box = RECT{3, 3, kWidth, kHeight};
          DrawText(canvas.dc, Ucs4ToUtf8(chars), &box, DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
          ++lines;
          cut += (TextLaidOutCharacters() - before) * 2 < chars.size();
          const std::string text = Ucs4ToUtf8(chars);
          const UINT align = aligns[round % 3];
          const int width = 10 + static_cast<int>(random() % 300);
          SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px, align " + std::to_string(align) + " \"" +
                       text + "\" in " + std::to_string(width));
          ExpectAsQtAndAsWhole(canvas, face, px, text, DT_RTLREADING | align, width);
          if (HasFailure()) return;
        }
        EXPECT_GE(cut * 3, lines * s.cutThirds) << face << " " << px << " px";
      }
  }
}

// A face may position a space by the syllables about it, which Qt shapes in one item with it:
// Noto's Khmer faces widen one after vowel sign YY on RO, or after sign 17D0, before vowel sign AE
// or RO with a vowel sign above. Cut after such a space (at the paragraph's level, or at its
// level runs where read right to left), a line put what follows a pixel nearer than Qt does. Lines
// of known words, read either way and aligned every way: each equals Qt's drawing and, measured,
// drawn and shortened, the line laid out whole; one whose spaces the face leaves alone is still
// cut at each and lays out nothing.
TEST(GdiShapedText, SpacesTheirFaceMovesByTheSyllablesAboutThemAreNotCut) {
  const struct {
    std::vector<std::u32string> words;
    bool cut;  // at every space
  } lines[] = {
      {{U"ក", U"រឺ", U"ខែ", U"ក"}, false},       // YY on RO, then AE
      {{U"ក", U"ក័", U"ខែ", U"ក"}, false},       // 17D0, then AE
      {{U"ក", U"ក័", U"រិ", U"ក"}, false},       // 17D0, then RO with I
      {{U"ហីពតុរឺ", U"ខែ", U"លុឥអិរិំ"}, false},  // YY on RO ending a word
      {{U"ក", U"កឺ", U"ខែ", U"ក"}, true},        // YY on KA: no space moved
      {{U"ក", U"កឺ", U"រិ", U"ក"}, true},
  };
  const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
  for (const char* face : {"Noto Sans Khmer", "Noto Serif Khmer"})
    for (const int px : {11, 16}) {
      Canvas canvas(face, px);
      for (const auto& line : lines)
        for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)})
          for (const UINT align : aligns) {
            std::u32string chars, known;
            for (const std::u32string& w : line.words) chars += (chars.empty() ? U"" : U" ") + w;
            for (auto w = line.words.rbegin(); w != line.words.rend(); ++w) known += *w + U" ";
            known += line.words.back();
            RECT box{3, 3, kWidth, kHeight};
            DrawText(canvas.dc, Ucs4ToUtf8(known), &box, DT_SINGLELINE | DT_NOPREFIX | reading);
            const std::size_t before = TextLaidOutCharacters();
            box = RECT{3, 3, kWidth, kHeight};
            DrawText(canvas.dc, Ucs4ToUtf8(chars), &box, DT_SINGLELINE | DT_NOPREFIX | reading);
            const std::string text = Ucs4ToUtf8(chars);
            SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px, reading " + std::to_string(reading) +
                         ", align " + std::to_string(align) + " \"" + text + "\"");
            if (line.cut) {
              EXPECT_EQ(TextLaidOutCharacters() - before, 0u);
            }
            ExpectAsQtAndAsWhole(canvas, face, px, text, align | reading, 40);
            if (HasFailure()) return;
          }
    }
}

// A pair of syllables about spaces, once proved, is found again by its characters packed in slots.
// A seeded random run of asks (pairs of Khmer, Thai and Myanmar syllables: a consonant, now and then a
// stack, vowels above, below and written first, signs, one or two spaces, a joiner now and then; the
// pairs the Khmer faces move, the same offsets in Thai's block, and pairs alike in their first five
// characters), each asked several times in random order, in both Noto Khmer faces, regular and
// bold, at three sizes: each answer equals the pair proved afresh, some pairs moved and most not;
// the run proves hardly any pair twice (three pairs of one hash push one out).
TEST(GdiShapedText, PairsAboutSpacesKeptEqualThemProvedAgain) {
  std::mt19937 random(5501);
  struct Script {
    char32_t first;
    std::u32string_view marks, stacker;
    char32_t consonants;
  };
  const Script scripts[] = {
      {0x1780,
       U"\u17B6\u17B7\u17B8\u17B9\u17BA\u17BB\u17BC\u17BD\u17BE\u17BF\u17C0\u17C1\u17C2\u17C3\u17C4\u17C5"
       U"\u17C6\u17C7\u17C9\u17CA\u17CB\u17CD\u17D0",
       U"\u17D2", 0x23},
      {0x0E01, U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49", U"", 0x2E},
      {0x1000, U"\u102B\u102C\u102D\u102F\u1031\u1036", U"\u1039", 0x21},
  };
  const auto syllable = [&](const Script& s) {
    const auto consonant = [&] { return static_cast<char32_t>(s.first + random() % s.consonants); };
    std::u32string t(1, consonant());
    if (!s.stacker.empty() && random() % 5 == 0) t += std::u32string(s.stacker) + consonant();
    if (random() % 3 != 0) t += s.marks[random() % s.marks.size()];
    if (random() % 10 == 0) t += U'\u200D';
    return t;
  };
  std::vector<std::pair<std::u32string, std::size_t>> pool{
      {U"\u179A\u17BA \u1781\u17C2", 3},  {U"\u1780\u17D0 \u1781\u17C2", 3},  {U"\u1780\u17D0 \u179A\u17B7", 3},
      {U"\u0E1A\u0E3A \u0E01\u0E42", 3},  {U"\u0E00\u0E50 \u0E01\u0E42", 3},  // the same offsets in Thai's block
      // alike in their first five characters, the first of each two moved
      {U"\u179A\u17BA \u1781\u17D2\u1780\u17C2", 3}, {U"\u179A\u17BA \u1781\u17D2\u1780", 3},
      {U"\u1780\u17D0 \u1781\u17D2\u1780\u17C2", 3}, {U"\u1780\u17D0 \u1781\u17D2\u1780", 3},
      {U"\u1780\u17D2\u179A\u17D0 \u1781\u17C2", 5}, {U"\u1780\u17D2\u179A\u17D0 \u1781", 5}};
  while (pool.size() < 150) {
    const Script& s = scripts[pool.size() % 5 < 3 ? 0 : pool.size() % 5 - 2];
    const std::u32string a = syllable(s), spaces(1 + random() % 4 / 3, U' ');
    pool.push_back({a + spaces + syllable(s), a.size() + spaces.size()});
  }
  std::vector<std::pair<std::u32string, std::size_t>> asks;
  for (int n = 0; n < 4; ++n) asks.insert(asks.end(), pool.begin(), pool.end());
  std::shuffle(asks.begin(), asks.end(), random);
  int moved = 0, unmoved = 0;
  for (const char* face : {"Noto Sans Khmer", "Noto Serif Khmer"})
    for (const int weight : {FW_NORMAL, FW_BOLD})
      for (const int px : {11, 16, 21}) {
        SCOPED_TRACE(std::string(face) + " weight " + std::to_string(weight) + " " + std::to_string(px) + " px");
        Canvas canvas(face, px);
        HFONT font = CreateFont(-px, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        SelectObject(canvas.dc, font);
        std::vector<int> answers[2];
        std::size_t layouts = 0;
        for (const bool kept : {false, true}) {
          ForgetTextCaches();
          SetKeepSpacedPairs(kept);
          const std::size_t before = TextSpacedPairLayouts();
          answers[kept] = TextSpacesUnmoved(canvas.dc, asks);
          layouts = TextSpacedPairLayouts() - before;
        }
        SelectObject(canvas.dc, canvas.font);
        DeleteObject(font);
        ASSERT_EQ(answers[0].size(), asks.size());
        ASSERT_EQ(answers[1].size(), asks.size());
        for (std::size_t k = 0; k < asks.size(); ++k) {
          EXPECT_EQ(answers[1][k], answers[0][k]) << "\"" << Ucs4ToUtf8(asks[k].first) << "\"";
          (answers[0][k] ? unmoved : moved) += 1;
        }
        EXPECT_LE(layouts * 4, pool.size() * 5);
        if (HasFailure()) break;
      }
  SetKeepSpacedPairs(true);
  EXPECT_GE(moved, 48);
  EXPECT_GT(unmoved, moved * 4);
}

// A line's new pairs of syllables about spaces are proved in one layout of them one after another.
// Seeded random lines of Khmer words (consonants, RO often, now and then a stack, vowels above, below
// and written first, signs: the pairs the faces move, YY on RO or sign 17D0 before AE or RO with a
// vowel above, half the syllables), read either way, in both Noto Khmer faces at two sizes: each line drawn
// equals Qt's drawing and the line laid out whole; each of its pairs, as kept, equals the pair
// proved afresh; and the lines' layouts spared most pairs their own.
TEST(GdiShapedText, PairsAboutSpacesProvedInLinesEqualThemProvedAlone) {
  std::mt19937 random(7717);
  const std::u32string marks = U"\u17B6\u17B7\u17B8\u17BA\u17BB\u17C1\u17C2\u17C6\u17D0";
  const auto consonant = [&] { return random() % 4 == 0 ? U'\u179A' : static_cast<char32_t>(0x1780 + random() % 0x23); };
  const std::u32string_view movers[] = {U"\u179A\u17BA", U"\u1780\u17D0", U"\u1781\u17C2", U"\u179A\u17B7"};
  const auto syllable = [&] {
    if (random() % 2 == 0) return std::u32string(movers[random() % 4]);
    std::u32string s(1, consonant());
    if (random() % 6 == 0) s += std::u32string(1, U'\u17D2') + consonant();
    if (random() % 3 != 0) s += marks[random() % marks.size()];
    return s;
  };
  std::size_t asked = 0, moved = 0, alone = 0;
  const std::size_t linesBefore = TextSpacedPairLines();
  for (const char* face : {"Noto Sans Khmer", "Noto Serif Khmer"})
    for (const int px : {11, 16}) {
      Canvas canvas(face, px);
      for (int n = 0; n < 24; ++n) {
        std::u32string chars, last;
        std::vector<std::pair<std::u32string, std::size_t>> pairs;
        for (int w = 2 + static_cast<int>(random() % 4); w > 0; --w) {
          if (!chars.empty()) chars += U' ';
          // A word: a syllable, now and then after a letter alone (the faces shape a syllable
          // with a sign before one with a vowel above as they move a space between them).
          const std::u32string first = random() % 2 ? std::u32string(1, consonant()) : syllable();
          if (!last.empty()) pairs.push_back({last + U' ' + first, last.size() + 1});
          chars += last = first;
          if (first.size() == 1 && random() % 2) chars += last = syllable();
        }
        const UINT reading = n % 2 ? DT_RTLREADING : 0;
        const std::string text = Ucs4ToUtf8(chars);
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px, reading " + std::to_string(reading) + " \"" +
                     text + "\"");
        const std::size_t layouts = TextSpacedPairLayouts();
        RECT box{3, 3, kWidth, kHeight};
        DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | reading);
        alone += TextSpacedPairLayouts() - layouts;
        ExpectAsQtAndAsWhole(canvas, face, px, text, reading, 40);
        const std::vector<int> kept = TextSpacesUnmoved(canvas.dc, pairs);
        SetKeepSpacedPairs(false);
        const std::vector<int> proved = TextSpacesUnmoved(canvas.dc, pairs);
        SetKeepSpacedPairs(true);
        ASSERT_EQ(kept.size(), pairs.size());
        ASSERT_EQ(proved.size(), pairs.size());
        for (std::size_t k = 0; k < pairs.size(); ++k) {
          EXPECT_EQ(kept[k], proved[k]) << "\"" << Ucs4ToUtf8(pairs[k].first) << "\"";
          moved += proved[k] == 0;
        }
        asked += pairs.size();
        if (HasFailure()) return;
      }
    }
  EXPECT_GE(moved, 8u);
  EXPECT_GT(TextSpacedPairLines(), linesBefore);
  EXPECT_LT(alone * 3, asked);
}

// A face may move a syllable by the marks of the one before it in its word, where their marks would
// meet: Noto's Khmer faces move RO with a sign above or below, or a stack, after sign 17D0, a vowel
// above on RO, or a stack. Lines of words holding such signs (17C9 to 17D3, 17DD) before and after
// stacks and RO, in both Noto Khmer faces at every size from 11 to 16 pixels: each equals Qt's drawing
// and, measured and shortened by an end ellipsis to every width, the line laid out whole.
TEST(GdiShapedText, KhmerSyllablesAfterSignsReachingThemShowAsWholeAtEveryWidth) {
  const std::string lines[] = {
      "\u179B\u1780\u17D0\u179A\u17B7 \u1794\u17D0\u1780\u17D0\u178E \u1780\u17D0\u1781\u17C2",  // 17D0, then RO with I
      "\u1780\u17D0\u179A\u17CC\u1780 \u179A\u17B8\u179A\u17B7\u1781 \u179C\u17BA\u179A\u17DD",
      "\u1780\u17D2\u1798\u179A\u17BC\u1780 \u179A\u17D2\u179B\u179A\u17D2\u1780\u17B6 \u1794\u17D2\u1798\u179A\u17BD",
      "\u1780\u17C9\u179A\u17CA\u1780\u17CB\u179A\u17CD \u1780\u17CE\u179A\u17CF\u1780\u17D1\u179A\u17D3",
      "\u1780\u17D2\u179A\u17D0\u179A\u17D2\u1780\u17B7 \u1780\u17DD\u179A\u17D2\u1798\u17CF\u1780",
  };
  for (const char* face : {"Noto Sans Khmer", "Noto Serif Khmer"})
    for (int px = 11; px <= 16; ++px) {
      Canvas canvas(face, px);
      for (const std::string& text : lines) {
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px \"" + text + "\"");
        std::size_t placed = 0;
        EXPECT_EQ(DifferingFromQtInBox(canvas, face, px, text, RECT{3, 3, kWidth - 3, kHeight},
                                       DT_SINGLELINE | DT_NOPREFIX, placed),
                  0);
        SIZE size{};
        GetTextExtentPoint32(canvas.dc, text, &size);
        // Each way of cutting over every width in turn: the caches go when it changes.
        std::vector<int> advances[2];
        std::vector<std::string> shortened[2];
        std::vector<std::vector<Pixel>> pictures[2];
        for (int whole = 0; whole < 2; ++whole) {
          SetShapeWholeLines(whole == 1);
          advances[whole] = GetDrawTextAdvances(canvas.dc, text, DT_SINGLELINE | DT_NOPREFIX);
          for (int width = 8; width <= size.cx + 2; ++width) {
            canvas.Clear();
            std::string shown = text;
            RECT box{3, 3, 3 + width, kHeight};
            DrawText(canvas.dc, &shown, &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING);
            shortened[whole].push_back(shown);
            pictures[whole].push_back(canvas.Pixels());
          }
        }
        SetShapeWholeLines(false);
        EXPECT_EQ(advances[0], advances[1]);
        for (std::size_t n = 0; n < shortened[0].size(); ++n) {
          EXPECT_EQ(shortened[0][n], shortened[1][n]) << "in " << 8 + n;
          EXPECT_EQ(Differing(pictures[0][n], pictures[1][n]), 0) << "in " << 8 + n;
        }
        if (HasFailure()) return;
      }
    }
}

// Seeded random lines of Khmer words (RO often, stacks under RO and under others, vowels above and
// below, the signs 17C9 to 17D3 and 17DD, one or two of them on a syllable), read either way, in both
// Noto Khmer faces at every size from 11 to 16 pixels: each equals Qt's drawing and, measured, drawn and
// shortened to a random width, the line laid out whole.
TEST(GdiShapedText, RandomKhmerWordsWithSignsShowAsQtAndAsWhole) {
  std::mt19937 random(1717);
  const std::u32string signs = U"\u17C9\u17CA\u17CB\u17CC\u17CD\u17CE\u17CF\u17D0\u17D1\u17D3\u17DD",
                       vowels = U"\u17B6\u17B7\u17B8\u17B9\u17BA\u17BB\u17BC\u17BD\u17BE\u17C1\u17C2\u17C6";
  const auto consonant = [&] { return random() % 3 == 0 ? U'\u179A' : static_cast<char32_t>(0x1780 + random() % 0x23); };
  const auto syllable = [&] {
    std::u32string s(1, consonant());
    if (random() % 3 == 0) s += std::u32string(1, U'\u17D2') + consonant();
    for (int n = static_cast<int>(random() % 3); n > 0; --n)
      s += random() % 2 ? signs[random() % signs.size()] : vowels[random() % vowels.size()];
    return s;
  };
  for (const char* face : {"Noto Sans Khmer", "Noto Serif Khmer"})
    for (int px = 11; px <= 16; ++px) {
      Canvas canvas(face, px);
      for (int n = 0; n < SanitizedShare(12, 2); ++n) {
        std::u32string chars;
        for (int w = 1 + static_cast<int>(random() % 3); w > 0; --w) {
          if (!chars.empty()) chars += U' ';
          for (int k = 2 + static_cast<int>(random() % 3); k > 0; --k) chars += syllable();
        }
        const UINT reading = n % 3 == 2 ? DT_RTLREADING : 0;
        const int width = 10 + static_cast<int>(random() % 140);
        const std::string text = Ucs4ToUtf8(chars);
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px, reading " + std::to_string(reading) + " \"" +
                     text + "\" in " + std::to_string(width));
        ExpectAsQtAndAsWhole(canvas, face, px, text, reading, width);
        if (HasFailure()) return;
      }
    }
}

// A word of Arabic letters takes its glyphs from one ask of its line's runs where each is the glyph
// its letter took in that joining form in words asked cluster by cluster. Random lines of Arabic
// words (letters that join both ways and only to the right, hamza, lam-alef, harakat, tatweel, joiners,
// Arabic and Latin digits, signs, Latin words), read either way, in the faces that draw Arabic, at
// two sizes, with a fixed seed, each after other words of the same letters: measured, drawn and
// shortened to a random width, each equals the line laid out whole and cluster by cluster, and Qt's
// own drawing; and the words walk far fewer of their runs than asked cluster by cluster.
TEST(GdiShapedText, ArabicWordsOfSeenFormsEqualThemAskedClusterByCluster) {
  const std::u32string dual = U"\u0628\u062A\u062B\u062C\u062D\u062E\u0633\u0634\u0635\u0636\u0637\u0638\u0639"
                              U"\u063A\u0641\u0642\u0643\u0644\u0645\u0646\u0647\u064A\u0626";
  const std::u32string right = U"\u0627\u062F\u0630\u0631\u0632\u0648\u0629\u0622\u0623\u0625\u0624";
  const std::u32string others[] = {U"\u0621",       U"\u0644\u0627", U"\u064E", U"\u0650\u0651", U"\u0640",
                                   U"\u200D",       U"\u200C",       U"\u0661\u0662", U"12", U"\u060C",
                                   U"\u061F",       U"(",            U"...",   U"Qt",           U"\u0652"};
  const std::u32string letters = dual + right;
  struct Walked {
    std::size_t words = 0, walked = 0;
  };
  // Plain words of random letters (their forms seen), then lines of every kind; `check` compares.
  // Words put together from proved forms, not laid out, would walk no runs either way.
  auto run = [&](const char* face, int px, bool oneByOne, bool check) {
    SetLayOutArabicParts(true);
    SetAskJoiningLettersOneByOne(oneByOne);
    std::mt19937 random(1317);
    Canvas canvas(face, px);
    Walked out;
    auto word = [&](bool plain) {
      std::u32string w;
      for (int n = 2 + static_cast<int>(random() % 6); n > 0; --n) {
        w += letters[random() % letters.size()];
        if (!plain && random() % 5 == 0) w += others[random() % std::size(others)];
      }
      return w;
    };
    for (int round = 0; round < SanitizedShare(16, 4); ++round) {
      RECT box{3, 3, kWidth, kHeight};
      for (int k = 0; k < 6; ++k) {
        std::u32string seen;
        for (int n = 0; n < 30; ++n) seen += word(true) + U" ";
        DrawText(canvas.dc, Ucs4ToUtf8(seen), &box, DT_SINGLELINE | DT_NOPREFIX);
      }
      const bool plain = round % 2 == 0;
      std::u32string chars;
      for (int n = 2 + static_cast<int>(random() % 5); n > 0; --n) chars += (chars.empty() ? U"" : U" ") + word(plain);
      const std::string text = Ucs4ToUtf8(chars);
      const UINT reading = random() % 2 ? static_cast<UINT>(DT_RTLREADING) : 0u;
      const std::size_t before = TextGlyphRunsWalked();
      box = RECT{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | reading);
      if (plain) out.words += chars.size(), out.walked += TextGlyphRunsWalked() - before;
      if (!check) continue;
      const int width = 10 + static_cast<int>(random() % 200);
      SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px, reading " + std::to_string(reading) + " \"" +
                   text + "\" in " + std::to_string(width));
      std::size_t placed = 0;
      EXPECT_EQ(DifferingFromQtInBox(canvas, face, px, text, RECT{3, 3, kWidth - 3, kHeight},
                                     DT_SINGLELINE | DT_NOPREFIX | reading, placed),
                0);
      ExpectPartsShowAsWhole(canvas, text, width, reading);
      if (::testing::Test::HasFailure()) break;
    }
    SetAskJoiningLettersOneByOne(false);
    SetLayOutArabicParts(false);
    return out;
  };
  std::size_t formedAll = 0, askedAll = 0;
  for (const char* face : {"Tahoma", "Arial", "Noto Naskh Arabic", "Noto Sans Arabic", "DejaVu Sans"})
    for (const int px : {11, 16}) {
      ForgetTextCaches();
      const Walked formed = run(face, px, false, true);
      if (HasFailure()) return;
      ForgetTextCaches();
      const Walked asked = run(face, px, true, false);
      // Asked cluster by cluster, a word of n letters walks n runs of n or so characters. In Noto Naskh
      // Arabic some letters take two glyphs in one form, never answered from one ask, so about half
      // its words are still asked cluster by cluster: each face is held to two thirds, all to half.
      EXPECT_LT(formed.walked * 3, asked.walked * 2) << face << " " << px << " px";
      formedAll += formed.walked;
      askedAll += asked.walked;
    }
  EXPECT_LT(formedAll * 2, askedAll);
}

// A Myanmar syllable that stacks a consonant after another syllable: its face places the stack by
// the syllable before it (bha under ma after ka), so the line measures, draws and shortens as shaped
// whole.
TEST(GdiShapedText, MyanmarStacksAfterASyllableShowAsShapedWhole) {
  const std::u32string lines[] = {U"\u1000\u1019\u1039\u1018", U"\u1000\u1019\u1039\u1018\u102C\u1000",
                                  U"\u1000\u1019\u1039\u1018\u102C \u1017\u102F\u1012\u1039\u1013",
                                  U"\u1000\u1019\u1004\u103A\u1039\u1002\u101C\u102C"};
  for (const char* face : {"MS Sans Serif", "Tahoma", "DejaVu Sans"})
    for (const int px : {11, 16}) {
      Canvas canvas(face, px);
      for (const std::u32string& line : lines) {
        const std::string text = Ucs4ToUtf8(line);
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px \"" + text + "\"");
        ExpectPartsShowAsWhole(canvas, text, 25, 0);
      }
    }
}

// Cells of Thai, Lao or Khmer words with numbers (a row's number after its words, or before them and
// a space, as tables hold them): each digit is a part of its own beside the syllables where the face
// is proved to show them alone as in a line, so a new number among Thai or Lao words shapes nothing
// once the digits and words are known. Random lines of words, numbers and other signs, in several faces and sizes, with
// a fixed seed: measured, drawn and shortened to a random width, each equals the line shaped whole.
TEST(GdiShapedText, NumbersAmongUnspacedWordsShapeNothingNewAndShowAsWhole) {
  const std::vector<std::vector<std::u32string>> scripts = {
      {U"สวัสดี", U"ภาษา", U"ประเทศ", U"น้ำ", U"ข้อมูล", U"ตาราง", U"กำ"},
      {U"ສະບາຍດີ", U"ລາວ", U"ພາສາ"},
      {U"ភាសា", U"ខ្មែរ", U"កម្ពុជា", U"សួស្តី", U"ភ្នំពេញ"}};
  std::mt19937 random(1131);
  auto number = [&] { return Ucs4ToUtf8(std::u32string(1, U'1' + random() % 9)) + std::to_string(random() % 100000); };
  auto words = [&](const std::vector<std::u32string>& list) {
    std::u32string w;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) w += list[random() % list.size()];
    return Ucs4ToUtf8(w);
  };
  // As a table's columns: words and their number, the number and a space before the words.
  auto cell = [&](const std::vector<std::u32string>& list) {
    return random() % 2 ? words(list) + number() : number() + " " + words(list);
  };
  for (const char* face : {"Tahoma", "DejaVu Sans"})
    for (const int px : {11, 16}) {
      Canvas canvas(face, px);
      // Khmer's digits are not cut from its words: in a Khmer run, Qt shapes them in the UI face
      // without the script's OpenType tables (which it warns of), unlike alone.
      for (const std::vector<std::u32string>& list : {scripts[0], scripts[1]}) {
        for (int k = 0; k < 40; ++k) {  // the words and digits become known
          RECT box{3, 3, kWidth, kHeight};
          DrawText(canvas.dc, cell(list), &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        std::size_t laidOut = 0;
        for (int k = 0; k < 20; ++k) {
          const std::string text = cell(list);
          const std::size_t before = TextLaidOutCharacters();
          RECT box{3, 3, kWidth, kHeight};
          DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
          laidOut += TextLaidOutCharacters() - before;
        }
        EXPECT_EQ(laidOut, 0u) << face << " " << px << " px, " << Ucs4ToUtf8(list[0]);
      }
      // Mixed with spaces, Latin, signs and digits of the scripts, as other cells hold them.
      const std::vector<std::string> others = {" ", "  ", "a", "x1", "-", "12.5", "๑๒", "១", "$"};
      for (int round = 0; round < SanitizedShare(40, 4); ++round) {
        std::string text;
        for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) {
          const int kind = static_cast<int>(random() % 4);
          text += kind == 0 ? number() : kind == 1 ? others[random() % others.size()] : words(scripts[random() % 3]);
        }
        const int width = 10 + static_cast<int>(random() % 300);
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px \"" + text + "\" in " + std::to_string(width));
        ExpectPartsShowAsWhole(canvas, text, width, 0);
        if (HasFailure()) return;
      }
    }
}

// Numbers among emoji pictures and signs, with no letter of a script in the line (a row's number
// beside its pictures): the font's own digits are parts of their own where a line of every pair of
// them shows a digit at a time as whole, and apart from pictographs of other faces, so a new number
// shapes nothing. Random lines of pictures,
// numbers, spaces and signs, with a fixed seed: measured, drawn and shortened to a random width,
// each equals the line shaped whole.
TEST(GdiShapedText, NumbersAmongPicturesShapeNothingNewAndShowAsWhole) {
  const std::vector<std::string> pictures = {"\U0001F600", "\U0001F389\U0001F389", "\U0001F44D\U0001F3FD",
                                             "\U0001F30D ", "\u2764\uFE0F", "\U0001F680\u2728", "\U0001F431"};
  std::mt19937 random(1132);
  auto number = [&] { return std::to_string(1 + random() % 9) + std::to_string(random() % 100000); };
  auto row = [&] {
    std::string p;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) p += pictures[random() % pictures.size()];
    return random() % 2 ? p + number() : number() + " " + p;
  };
  for (const char* face : {"Tahoma", "DejaVu Sans"}) {
    Canvas canvas(face, 13);
    // The pictures and digits become known, and the pairs of digits a face kerns (Tahoma's "11").
    for (int k = 0; k < 300; ++k) {
      RECT box{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, row(), &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    std::size_t laidOut = 0;
    for (int k = 0; k < 20; ++k) {
      const std::string text = row();
      const std::size_t before = TextLaidOutCharacters();
      RECT box{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      laidOut += TextLaidOutCharacters() - before;
    }
    // DejaVu Sans draws these pictographs itself: a digit beside one is shaped with it (once for
    // each pair met).
    if (std::string(face) == "Tahoma") {
      EXPECT_EQ(laidOut, 0u) << face;
    }
    const std::vector<std::string> others = {" ", "-", "12.5", "1\uFE0F\u20E3", "$", "(", ")", "\u00BD"};
    for (int round = 0; round < SanitizedShare(40, 4); ++round) {
      std::string text;
      for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) {
        const int kind = static_cast<int>(random() % 3);
        text += kind == 0 ? number() : kind == 1 ? others[random() % others.size()] : pictures[random() % pictures.size()];
      }
      const int width = 10 + static_cast<int>(random() % 300);
      SCOPED_TRACE(std::string(face) + " \"" + text + "\" in " + std::to_string(width));
      ExpectPartsShowAsWhole(canvas, text, width, 0);
      if (HasFailure()) return;
    }
  }
}

// Latin words with emoji pictures never drawn before, as a table's cells hold them: which face Qt
// draws each new picture in, alone and beside the words, takes one layout of the picture alone (a
// layout decodes the colour glyph's picture again) and one beside a letter; and the cell draws as
// Qt draws it.
TEST(GdiShapedText, NewPicturesAmongWordsAreLaidOutAloneOnceToFindTheirFaces) {
  for (const char* face : {"Tahoma", "DejaVu Sans"}) {
    Canvas canvas(face, 11);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    auto cell = [&](const std::u32string& chars) {
      const std::string text = Ucs4ToUtf8(chars);
      SCOPED_TRACE(std::string(face) + " \"" + text + "\"");
      canvas.Clear();
      RECT box{10, 5, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_END_ELLIPSIS);
      const TReferenceLine qt = ReferenceTextLine(face, 11, text, POINT{10, 5}, tm.tmAscent, false, kWidth, kHeight);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
    };
    ForgetTextCaches();
    cell(U"first \U0001F34E word");  // the font's own proofs of the Latin script
    for (char32_t picture : {U'\U0001F400', U'\U0001F40D', U'\U0001F41D', U'\U0001F42C', U'\U0001F680',
                             U'\U0001F697', U'\U0001F95D', U'\U0001F9C0'}) {
      const std::size_t before = TextFaceLayouts();
      cell(U"ab " + std::u32string(1, picture) + U" cd");
      EXPECT_LE(TextFaceLayouts() - before, 2u) << std::hex << static_cast<unsigned>(picture);
    }
  }
}

// Cells of Myanmar words (their syllables parts of their own), of Hebrew and Arabic words with
// numbers of any value (each digit a part of its own, and what follows a number at another level)
// and with emoji pictures between them (each picture a part of its own), read either way, in
// several faces and sizes: random lines with a fixed seed, measured, drawn and shortened to a random
// width, each equals the line shaped whole, and drawn whole, as Qt draws it.
TEST(GdiShapedText, SyllablesNumbersAndPicturesAmongWordsShowAsWholeAndAsQtDrawsThem) {
  const std::vector<std::u32string> myanmar = {
      U"\u1019\u103C\u1014\u103A\u1019\u102C", U"\u1000\u103B\u1031\u102C\u1004\u103A\u1038",
      U"\u1010\u1014\u103A\u1016\u102D\u102F\u1038", U"\u1019\u1004\u103A\u1039\u1002\u101C\u102C\u1015\u102B",
      U"\u1015\u102F\u1002\u1039\u1002\u102D\u102F\u101C\u103A", U"\u1012\u1031\u1010\u102C", U"\u104A",
      U"\u1041\u1042"};
  const std::vector<std::u32string> words = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8",
                                             U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628", U"abc"};
  // Numbers with their separators and signs, pictures alone and side by side, a flag, one a face
  // draws without colour, signs between them (no sequence whose pieces Qt finds in several faces,
  // which the colour face shows as its one picture).
  const std::vector<std::u32string> between = {U", ", U": ", U"; ", U".", U"%", U"-", U"(", U")", U" "};
  const std::vector<std::u32string> pictures = {U"\U0001F34E", U"\U0001F525\U0001F680", U"\U0001F1E9\U0001F1EA",
                                                U"\U0001F600", U"\U0001F308"};
  std::mt19937 random(1211);
  auto number = [&] { return Utf8ToUcs4(std::to_string(random() % (random() % 2 ? 100 : 1000000))); };
  for (const Size size : {Size{"Tahoma", 11}, Size{"Tahoma", 16}, Size{"DejaVu Sans", 13}, Size{"Times New Roman", 15}}) {
    Canvas canvas(size.face, size.px);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (int round = 0; round < SanitizedShare(90, 6); ++round) {
      const int kind = round % 3;
      std::u32string chars;
      for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
        if (kind == 0) {
          chars += random() % 5 == 0 ? U" " : U"";
          chars += random() % 6 == 0 ? number() : myanmar[random() % myanmar.size()];
          continue;
        }
        if (!chars.empty()) chars += between[random() % between.size()];
        chars += words[random() % words.size()];
        chars += between[random() % between.size()];
        chars += kind == 1 ? number() : pictures[random() % pictures.size()];
      }
      const std::string text = Ucs4ToUtf8(chars);
      const UINT reading = random() % 2 ? DT_RTLREADING : 0;
      const int width = 10 + static_cast<int>(random() % 300);
      SCOPED_TRACE(std::string(size.face) + " " + std::to_string(size.px) + (reading ? " px, right to left \"" : " px \"") +
                   text + "\" in " + std::to_string(width));
      ExpectPartsShowAsWhole(canvas, text, width, reading);
      canvas.Clear();
      RECT box{10, 5, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | reading);
      const TReferenceLine qt = ReferenceTextLine(size.face, size.px, text, POINT{10, 5}, tm.tmAscent, reading != 0,
                                                  kWidth, kHeight);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      if (HasFailure()) return;
    }
  }
}

// A cell of right-to-left words with emoji pictures between them, shortened with an ellipsis: the
// dots after a right-to-left word in a line read left to right take another level than the word,
// so each start the ellipsis tries is put together from its parts, only the word it cuts laid out
// anew, never the whole start with its pictures. Cells new to the caches (their words and pictures
// known), at many widths, read either way, with a fixed seed: shortened as the line shaped whole
// shortens them, and drawn as Qt draws the shortened text.
TEST(GdiShapedText, ShortenedRightToLeftWordsAmongPicturesLayOutOnlyTheCutWordAndShowAsQtDrawsThem) {
  const std::vector<std::u32string> words = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u05D1\u05D9\u05EA",
                                             U"\u05DE\u05D7\u05D9\u05E8", U"\u0645\u0631\u062D\u0628\u0627",
                                             U"\u0643\u062A\u0627\u0628", U"\u0645\u062F\u064A\u0646\u0629"};
  const std::vector<std::u32string> pictures = {U"\U0001F34E", U"\U0001F525", U"\U0001F680", U"\U0001F31F",
                                                U"\U0001F389"};
  std::mt19937 random(1213);
  auto cell = [&] {
    std::u32string t = pictures[random() % pictures.size()];
    for (int n = 0; n < 3; ++n) t += U" " + pictures[random() % pictures.size()];
    for (int n = 2 + static_cast<int>(random() % 5); n > 0; --n)
      t += U" " + (random() % 3 == 0 ? pictures[random() % pictures.size()] : words[random() % words.size()]);
    return t;
  };
  for (const Size size : {Size{"Tahoma", 11}, Size{"DejaVu Sans", 13}}) {
    Canvas canvas(size.face, size.px);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (int k = 0; k < 60; ++k) {  // the words and pictures become known
      RECT box{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, Ucs4ToUtf8(cell()), &box, DT_SINGLELINE | DT_NOPREFIX | (k % 2 ? DT_RTLREADING : 0));
    }
    for (int round = 0; round < SanitizedShare(80, 8); ++round) {
      const std::u32string chars = cell();
      const std::string text = Ucs4ToUtf8(chars);
      const UINT reading = round % 2 ? DT_RTLREADING : 0;
      const int width = 2 * size.px + static_cast<int>(random() % 120);
      SCOPED_TRACE(std::string(size.face) + (reading ? " right to left \"" : " \"") + text + "\" in " +
                   std::to_string(width));
      RECT wide{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, text, &wide, DT_SINGLELINE | DT_NOPREFIX | reading);  // its parts become known
      std::string shortened = text;
      const std::size_t before = TextLaidOutCharacters();
      RECT box{3, 3, 3 + width, kHeight};
      DrawText(canvas.dc, &shortened, &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING | reading);
      const std::size_t laidOut = TextLaidOutCharacters() - before;
      // Read left to right, the dots are a part of their own: only the starts of the word they
      // cut are laid out at the fits tried, fewer characters than the start with its pictures.
      if (!reading && shortened != text) {
        EXPECT_LT(laidOut, Utf8ToUcs4(shortened).size()) << shortened;
      }
      ExpectPartsShowAsWhole(canvas, text, width, reading);
      canvas.Clear();
      DrawText(canvas.dc, shortened, &wide, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | reading);
      const TReferenceLine qt = ReferenceTextLine(size.face, size.px, shortened, POINT{3, 3}, tm.tmAscent, reading != 0,
                                                  kWidth, kHeight);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      if (HasFailure()) return;
    }
  }
}

// A part of emoji pictures with the spaces or dots beside them (an emoji among right-to-left words
// with the space after it, or an ellipsis after it) is put together from its pictures and the parts
// between them, not laid out. Random cells of Hebrew, Arabic and Latin words with pictures of several
// blocks (a skin tone, a keycap, a flag, a heart with its selector and a pictograph drawn without
// colour among them, which stay with Qt), one or more spaces and dots between, read either way,
// shortened to a random width, with a fixed seed: each measures and draws as with such parts laid
// out by Qt, from caches let go and from caches that kept the parts of the cells before, and fewer
// characters are laid out.
TEST(GdiShapedText, PicturesBesideSpacesEqualThemLaidOut) {
  const std::vector<std::u32string> words = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05D1\u05D9\u05EA",
                                             U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628",
                                             U"\u05D0\u0628", U"word"};
  const std::vector<std::u32string> pictures = {
      U"\U0001F34E", U"\U0001F400", U"\U0001F680", U"\U0001F95D", U"\U0001F9C0", U"\U0001F4A9\U0001F31F",
      U"\U0001F44D\U0001F3FD", U"1\uFE0F\u20E3", U"\U0001F1E9\U0001F1EA", U"\u2764\uFE0F", U"\u263A"};
  const std::vector<std::u32string> between = {U" ", U"  ", U". ", U"...", U" ... ", U".", U""};
  std::mt19937 random(1311);
  std::size_t laidOut[2] = {0, 0};
  auto cell = [&] {
    std::u32string t = random() % 4 == 0 ? between[random() % between.size()] : U"";
    for (int n = 2 + static_cast<int>(random() % 6); n > 0; --n) {
      t += random() % 2 ? pictures[random() % pictures.size()] : words[random() % words.size()];
      t += n > 1 || random() % 2 ? between[random() % (between.size() - 1)] : U"";
    }
    return t;
  };
  for (const Size size : {Size{"Tahoma", 11}, Size{"DejaVu Sans", 13}, Size{"Tahoma", 16}}) {
    Canvas canvas(size.face, size.px);
    for (int round = 0; round < SanitizedShare(40, 4); ++round) {
      const std::string text = Ucs4ToUtf8(cell());
      const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | (random() % 2 ? DT_RTLREADING : 0u);
      const int width = 20 + static_cast<int>(random() % 220);
      SCOPED_TRACE(std::string(size.face) + ((format & DT_RTLREADING) ? " right to left \"" : " \"") + text + "\" in " +
                   std::to_string(width));
      std::vector<int> advances[2];
      std::vector<Pixel> drawn[2];
      for (int laid = 1; laid >= 0; --laid) {
        SetLayOutPicturesBesideSpaces(laid == 1);
        ForgetTextCaches();
        if (laid == 0 && round % 2 == 1)
          for (int k = 0; k < 4; ++k) {  // parts of other cells kept
            RECT box{3, 3, kWidth, kHeight};
            DrawText(canvas.dc, Ucs4ToUtf8(cell()), &box, format);
          }
        const std::size_t before = TextLaidOutCharacters();
        advances[laid] = GetDrawTextAdvances(canvas.dc, text, format & ~static_cast<UINT>(DT_END_ELLIPSIS));
        canvas.Clear();
        RECT box{3, 3, 3 + width, kHeight};
        DrawText(canvas.dc, text, &box, format);
        drawn[laid] = canvas.Pixels();
        laidOut[laid] += TextLaidOutCharacters() - before;
      }
      SetLayOutPicturesBesideSpaces(false);
      EXPECT_EQ(advances[0], advances[1]);
      EXPECT_EQ(Differing(drawn[0], drawn[1]), 0);
      if (HasFailure()) return;
    }
  }
  EXPECT_LT(laidOut[0], laidOut[1]);
}

// What a grid cell measures and draws: its advances, its characters' advances, its clusters (when
// asked), the pixels of it whole and shortened with an ellipsis to `width`, the shortened text, and
// the characters laid out meanwhile.
struct CellDrawn {
  std::vector<int> advances, charAdvances;
  std::vector<TEXTCLUSTER> clusters;
  std::vector<Pixel> whole, drawn;
  std::string shortened;
  std::size_t laidOut = 0;
};

// `text` drawn as a cell in `format` from caches let go, after four cells `other()` gives if `others`
// (their parts kept).
CellDrawn DrawCellAfresh(Canvas& canvas, const std::string& text, UINT format, int width, bool others,
                         const std::function<std::string()>& other, bool clusters) {
  ForgetTextCaches();
  if (others)
    for (int k = 0; k < 4; ++k) {
      RECT box{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, other(), &box, format);
    }
  CellDrawn d;
  const std::size_t before = TextLaidOutCharacters();
  d.advances = GetDrawTextAdvances(canvas.dc, text, format & ~static_cast<UINT>(DT_END_ELLIPSIS));
  d.charAdvances = GetCharAdvances(canvas.dc, text);
  if (clusters)
    d.clusters = GetTextClusters(canvas.dc, text, format & DT_RTLREADING ? static_cast<UINT>(ETO_RTLREADING) : 0u);
  canvas.Clear();
  TextOut(canvas.dc, 3, 3, text);
  d.whole = canvas.Pixels();
  canvas.Clear();
  d.shortened = text;
  RECT box{3, 3, 3 + width, kHeight};
  DrawText(canvas.dc, &d.shortened, &box, format | DT_MODIFYSTRING);
  d.drawn = canvas.Pixels();
  d.laidOut = TextLaidOutCharacters() - before;
  return d;
}

void ExpectSameCell(const CellDrawn& a, const CellDrawn& b) {
  EXPECT_EQ(a.advances, b.advances);
  EXPECT_EQ(a.charAdvances, b.charAdvances);
  ASSERT_EQ(a.clusters.size(), b.clusters.size());
  for (std::size_t k = 0; k < a.clusters.size(); ++k) {
    EXPECT_EQ(a.clusters[k].first, b.clusters[k].first);
    EXPECT_EQ(a.clusters[k].end, b.clusters[k].end);
    EXPECT_EQ(a.clusters[k].left, b.clusters[k].left);
    EXPECT_EQ(a.clusters[k].right, b.clusters[k].right);
  }
  EXPECT_EQ(a.shortened, b.shortened);
  EXPECT_EQ(Differing(a.whole, b.whole), 0);
  EXPECT_EQ(Differing(a.drawn, b.drawn), 0);
}

// A part read left to right that needs no shaping (a word cut apart from the emoji pictures beside it)
// is its glyphs side by side at their advances, not laid out. Random cells of new Latin words (capitals,
// digits, commas and signs among them), Hebrew and Arabic words and pictures of several blocks (skin
// tones, families, flags, keycaps, hearts with their selector, a pictograph drawn without colour),
// spaces and dots between, read either way, drawn whole as the grid draws them and shortened to a
// random width, with a fixed seed, from caches let go and from caches that kept the parts of the cells
// before: each measures and draws as with those parts laid out by Qt, the shortened text as Qt's own
// drawing of it, and fewer characters are laid out.
TEST(GdiShapedText, PlainPartsEqualThemLaidOut) {
  const std::vector<std::u32string> words = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05D1\u05D9\u05EA",
                                             U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628"};
  const std::vector<std::u32string> pictures = {
      U"\U0001F34E", U"\U0001F4EC", U"\U0001F6B2", U"\U0001F44C", U"\U0001F95D", U"\U0001F9C0",
      U"\U0001F44D\U0001F3FD", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", U"1\uFE0F\u20E3",
      U"\U0001F1E9\U0001F1EA", U"\u2764\uFE0F", U"\u263A"};
  const std::u32string letters = U"abcdefghijklmnopqrstuvwxyzAVTWY0123456789,;'-/&(";
  const std::vector<std::u32string> between = {U" ", U"  ", U". ", U"...", U" ... ", U"."};
  std::mt19937 random(1318);
  std::size_t laidOut[2] = {0, 0};
  auto cell = [&] {
    std::u32string t = random() % 5 == 0 ? between[random() % between.size()] : U"";
    for (int n = 2 + static_cast<int>(random() % 6); n > 0; --n) {
      const unsigned pick = random() % 8;
      if (pick < 3) {
        t += pictures[random() % pictures.size()];
      } else if (pick == 3) {
        t += words[random() % words.size()];
      } else {
        for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) t += letters[random() % letters.size()];
      }
      t += n > 1 || random() % 2 ? between[random() % (random() % 3 ? 1 : between.size())] : U"";
    }
    return t;
  };
  for (const Size size : {Size{"MS Sans Serif", 11}, Size{"Tahoma", 11}, Size{"DejaVu Sans", 13}, Size{"Verdana", 16}}) {
    Canvas canvas(size.face, size.px);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (int round = 0; round < SanitizedShare(40, 4); ++round) {
      const std::string text = Ucs4ToUtf8(cell());
      const UINT reading = random() % 3 == 0 ? DT_RTLREADING : 0u;
      const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | reading;
      const int width = 20 + static_cast<int>(random() % 220);
      SCOPED_TRACE(std::string(size.face) + (reading ? " right to left \"" : " \"") + text + "\" in " +
                   std::to_string(width));
      CellDrawn drawn[2];
      for (int laid = 1; laid >= 0; --laid) {
        SetLayOutPlainParts(laid == 1);
        drawn[laid] = DrawCellAfresh(canvas, text, format, width, round % 2 == 1, [&] { return Ucs4ToUtf8(cell()); }, false);
        laidOut[laid] += drawn[laid].laidOut;
      }
      SetLayOutPlainParts(false);
      ExpectSameCell(drawn[0], drawn[1]);
      const std::string& shortened = drawn[0].shortened;
      // A skin tone's or a keycap's sequence is the colour face's one picture, where Qt's fallback
      // draws its pieces apart: those are compared with the road above only.
      const std::u32string shown = Utf8ToUcs4(shortened);
      if (std::none_of(shown.begin(), shown.end(), [](char32_t c) { return (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3; })) {
        canvas.Clear();
        RECT wide{3, 3, kWidth, kHeight};
        DrawText(canvas.dc, shortened, &wide, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | reading);
        const TReferenceLine qt = ReferenceTextLine(size.face, size.px, shortened, POINT{3, 3}, tm.tmAscent,
                                                    reading != 0, kWidth, kHeight);
        EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_LT(laidOut[0], laidOut[1]);
}

// Arabic letters that join both ways and only to the right, with lam, which a ligature joins to alef.
const std::u32string kArabicLetters = U"\u0627\u0628\u062A\u062B\u062C\u062D\u062E\u062F\u0630\u0631\u0632\u0633\u0634"
                                      U"\u0635\u0636\u0637\u0638\u0639\u063A\u0641\u0642\u0643\u0644\u0645\u0646\u0647"
                                      U"\u0648\u064A\u0622\u0623\u0624\u0625\u0626\u0629\u0649";

// A cell's text of about 26 characters: new words of 2 to 8 of `letters`, one in twelve of them one of
// `others` where there are any, a space or now and then two between words.
std::u32string CellOfNewWords(std::mt19937& random, const std::u32string& letters,
                              const std::vector<std::u32string>& others) {
  std::u32string t;
  while (t.size() < 26) {
    if (!t.empty()) t += random() % 6 ? U" " : U"  ";
    for (int n = 2 + static_cast<int>(random() % 7); n > 0; --n)
      t += !others.empty() && random() % 12 == 0 ? others[random() % others.size()]
                                                 : std::u32string(1, letters[random() % letters.size()]);
  }
  return t;
}

struct CellsInForms {
  std::size_t laidOut[2] = {0, 0};  // characters the plain cells laid out, parts put together (0) or laid out (1)
  std::size_t inForms = 0;          // the parts put together from their forms
};

// Cells of new words `cell` gives (plain but every third), read either way, shortened to random widths,
// in `face` at `px`: each drawn as DrawCellAfresh draws it with the Arabic parts laid out by Qt and
// put together, the same both ways, and its shortened text as Qt's own drawing of it.
CellsInForms CellsEqualThemWithArabicPartsLaidOut(const char* face, int px, std::mt19937& random,
                                                  const std::function<std::u32string(bool)>& cell) {
  CellsInForms out;
  Canvas canvas(face, px);
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  for (int round = 0; round < SanitizedShare(24, 4); ++round) {
    const bool plain = round % 3 != 2;
    const std::string text = Ucs4ToUtf8(cell(plain));
    const UINT reading = random() % 4 ? DT_RTLREADING : 0u;
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | reading;
    const int width = 20 + static_cast<int>(random() % 160);
    SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + (reading ? " px right to left \"" : " px \"") + text +
                 "\" in " + std::to_string(width));
    CellDrawn drawn[2];
    for (int laid = 1; laid >= 0; --laid) {
      SetLayOutArabicParts(laid == 1);
      const std::size_t before = TextArabicPartsInForms();
      drawn[laid] = DrawCellAfresh(canvas, text, format, width, round % 2 == 1, [&] { return Ucs4ToUtf8(cell(true)); }, true);
      if (plain) out.laidOut[laid] += drawn[laid].laidOut;
      if (laid == 0) out.inForms += TextArabicPartsInForms() - before;
    }
    SetLayOutArabicParts(false);
    ExpectSameCell(drawn[0], drawn[1]);
    canvas.Clear();
    RECT wide{3, 3, kWidth, kHeight};
    DrawText(canvas.dc, drawn[0].shortened, &wide, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | reading);
    const TReferenceLine qt =
        ReferenceTextLine(face, px, drawn[0].shortened, POINT{3, 3}, tm.tmAscent, reading != 0, kWidth, kHeight);
    EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
    if (::testing::Test::HasFailure()) break;
  }
  return out;
}

// A word of Arabic letters read right to left, in a font proved to give each letter one glyph and
// advance per joining form, is those glyphs in visual order, not laid out. Random cells of new words
// (letters that join both ways and only to the right, lam with alef, which a ligature joins, and now
// and then hamza, tatweel, a haraka, a joiner, digits or a Latin word, which Qt lays out), a space or
// two between, read either way, in the faces that draw Arabic at two sizes, drawn whole as the grid
// draws them and shortened to a random width, with a fixed seed, from caches let go and from caches
// that kept the parts of the cells before: each measures, draws and gives its clusters as with those
// parts laid out by Qt, the shortened text draws as Qt's own drawing of it, and where a face is
// proved (at the first part, not once the parts repay the proof), far fewer characters are laid out.
TEST(GdiShapedText, ArabicPartsInFormsEqualThemLaidOut) {
  SetProveArabicFormsAtOnce(true);
  const std::u32string& letters = kArabicLetters;
  const std::vector<std::u32string> others = {U"\u0644\u0627", U"\u0621", U"\u0640", U"\u064E", U"\u200D",
                                              U"\u0661\u0662", U"12", U"Qt", U"\u060C", U"\u06A9"};
  std::mt19937 random(1964);
  auto cell = [&](bool plain) { return CellOfNewWords(random, letters, plain ? std::vector<std::u32string>{} : others); };
  int provedFaces = 0;
  for (const char* face : {"Tahoma", "Arial", "DejaVu Sans", "Noto Naskh Arabic", "Noto Sans Arabic", "Noto Kufi Arabic"})
    for (const int px : {11, 16}) {
      const CellsInForms cells = CellsEqualThemWithArabicPartsLaidOut(face, px, random, cell);
      if (HasFailure()) return;
      // Lam with alef, a space before a word and a line read left to right are still laid out.
      if (cells.inForms > 0) {
        EXPECT_LT(cells.laidOut[0] * 3, cells.laidOut[1]) << face << " " << px << " px";
      }
      provedFaces += cells.inForms > 0;
      if (std::string(face) == "DejaVu Sans") {
        EXPECT_GT(cells.inForms, 0u) << px << " px";
      }
    }
  SetProveArabicFormsAtOnce(false);
  EXPECT_GE(provedFaces, 2);
}

// A word of Hebrew and Arabic letters read right to left is its stretches of one script side by
// side, each put together as a word of its script alone is, not laid out. Random cells of new words
// whose letters mix the two alphabets (Arabic letters that join both ways and only to the right, lam
// before alef, the Hebrew final forms), now and then a Hebrew point, a haraka, digits, a picture, a
// Latin word or two spaces, read either way, in the faces that draw both at two sizes, drawn whole as
// the grid draws them and shortened to a random width, with a fixed seed, from caches let go and from
// caches that kept the parts of the cells before: each measures, draws and gives its clusters as with
// its words laid out by Qt, the shortened text draws as Qt's own drawing of it, and where a face is
// proved far fewer characters are laid out.
TEST(GdiShapedText, HebrewAndArabicWordsEqualThemLaidOut) {
  SetProveArabicFormsAtOnce(true);
  std::u32string letters = kArabicLetters;
  for (char32_t c = 0x5D0; c <= 0x5EA; ++c) letters += c;
  const std::vector<std::u32string> others = {U"\u0644\u0627", U"\u05B8", U"\u064E", U"12", U"\U0001F34E",
                                              U"Qt", U"\u0621"};
  std::mt19937 random(2311);
  auto cell = [&](bool plain) { return CellOfNewWords(random, letters, plain ? std::vector<std::u32string>{} : others); };
  // Faces whose every letter is proved, and one with letters its proof refuses.
  const std::pair<const char*, bool> faces[] = {{"Tahoma", true}, {"Arial", true}, {"DejaVu Sans", false}};
  for (const auto& [face, allProved] : faces)
    for (const int px : {11, 16}) {
      const CellsInForms cells = CellsEqualThemWithArabicPartsLaidOut(face, px, random, cell);
      if (HasFailure()) return;
      EXPECT_GT(cells.inForms, 0u) << face << " " << px << " px";
      if (allProved) {
        EXPECT_LT(cells.laidOut[0] * 3, cells.laidOut[1]) << face << " " << px << " px";
      }
    }
  SetProveArabicFormsAtOnce(false);
}

// The proof of a font's Arabic forms costs as much as laying out thousands of words, so it runs
// only once the font has laid out about so many: a dialog's few words never pay for it, at another
// size neither, a grid's pages of new words soon do. Cells of new words read right to
// left, with a fixed seed, one after another with the caches kept, each drawn as Qt draws it
// before the proof, and after it, where its parts are put together from their forms.
TEST(GdiShapedText, ArabicFormsProvedOnceTheirPartsRepayIt) {
  const std::u32string& letters = kArabicLetters;
  std::mt19937 random(2024);
  auto cell = [&] {
    std::u32string t;
    while (t.size() < 26) {
      if (!t.empty()) t += U' ';
      for (int n = 2 + static_cast<int>(random() % 7); n > 0; --n) t += letters[random() % letters.size()];
    }
    return t;
  };
  ForgetTextCaches();
  const std::size_t proved = TextArabicFormsProved(), inForms = TextArabicPartsInForms();
  constexpr int kPx = 13;
  Canvas canvas("DejaVu Sans", kPx);
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  auto drawsAsQt = [&](const std::string& text) {
    canvas.Clear();
    RECT wide{3, 3, kWidth, kHeight};
    DrawText(canvas.dc, text, &wide, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_RTLREADING);
    const TReferenceLine qt = ReferenceTextLine("DejaVu Sans", kPx, text, POINT{3, 3}, tm.tmAscent, true, kWidth, kHeight);
    EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0) << text;
  };
  // A dialog's words, and a page's at another size.
  for (int k = 0; k < 6; ++k) drawsAsQt(Ucs4ToUtf8(cell()));
  {
    Canvas other("DejaVu Sans", kPx + 3);
    for (int k = 0; k < 6; ++k) {
      RECT box{3, 3, kWidth, kHeight};
      DrawText(other.dc, Ucs4ToUtf8(cell()), &box, DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
    }
  }
  EXPECT_EQ(TextArabicFormsProved(), proved);
  EXPECT_EQ(TextArabicPartsInForms(), inForms);
  // Pages of new words: the proof runs once, and the cells about it draw as Qt's.
  int cells = 0, provedAt = -1;
  constexpr int kAbout = 12;
  for (; cells < 6000 && (provedAt < 0 || cells < provedAt + kAbout); ++cells) {
    const std::string text = Ucs4ToUtf8(cell());
    if (provedAt < 0) {
      RECT box{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
      if (TextArabicFormsProved() != proved) provedAt = cells;
    } else {
      drawsAsQt(text);
    }
    if (HasFailure()) return;
  }
  ASSERT_GE(provedAt, 0);
  EXPECT_EQ(TextArabicFormsProved(), proved + 1);
  EXPECT_GT(provedAt, 200);
  EXPECT_GE(TextArabicPartsInForms(), inForms + 3 * kAbout);
}

// A part of Latin letters with combining accents (a word between spaces) is its letters' glyphs side
// by side, each letter with its accents as it shows alone, where Qt lays the cluster out so twice
// over. Random cells of new words of Latin, Greek and Cyrillic letters with one to three accents of the
// first block on some letters (letters they compose into one, and dotted letters whose dot an accent
// takes away), digits and signs, with accents on a digit, a sign or a space, and accents of other
// blocks, which Qt lays out, in several faces (the accents from the face itself or a fallback face),
// drawn whole and shortened to a random width, read either way, with a fixed seed, from caches let go
// and from caches that kept the parts of the cells before: each measures, draws and gives its clusters
// as with those parts laid out by Qt, the shortened text as Qt's own drawing of it, and fewer
// characters are laid out.
TEST(GdiShapedText, AccentedPartsEqualThemLaidOut) {
  const std::u32string letters = U"abcdefghijklmnopqrstuvwxyzAEIOUVWijJ\u03B1\u03BF\u03C9\u0430\u043E\u0435";
  const std::u32string accents = U"\u0300\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030A\u030C\u0323\u0327\u0328\u0331\u0345";
  const std::vector<std::u32string> others = {U"12", U"3\u0301", U"-", U"\u0301", U"x\u20D7", U"a\u1AB0",
                                              U"(", U"!", U"\u00E9"};
  std::mt19937 random(4711);
  std::size_t laidOut[2] = {0, 0};
  auto word = [&] {
    std::u32string w;
    for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) {
      w += letters[random() % letters.size()];
      if (random() % 3 == 0)
        for (int m = random() % 4 == 0 ? 1 + static_cast<int>(random() % 3) : 1; m > 0; --m)
          w += accents[random() % accents.size()];
    }
    return w;
  };
  auto cell = [&](bool withOthers) {
    std::u32string t;
    for (int n = 2 + static_cast<int>(random() % 5); n > 0; --n) {
      t += withOthers && random() % 4 == 0 ? others[random() % others.size()] : word();
      if (n > 1) t += random() % 6 == 0 ? U"  " : U" ";
    }
    return t;
  };
  for (const Size size : {Size{"Tahoma", 11}, Size{"MS Sans Serif", 11}, Size{"DejaVu Sans", 13},
                          Size{"Times New Roman", 15}, Size{"Verdana", 16}}) {
    Canvas canvas(size.face, size.px);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (int round = 0; round < SanitizedShare(40, 4); ++round) {
      const std::u32string chars = cell(round % 4 == 3);
      const std::string text = Ucs4ToUtf8(chars);
      const UINT reading = random() % 4 == 0 ? DT_RTLREADING : 0u;
      const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | reading;
      const int width = 20 + static_cast<int>(random() % 220);
      SCOPED_TRACE(std::string(size.face) + (reading ? " right to left \"" : " \"") + text + "\" in " +
                   std::to_string(width));
      CellDrawn drawn[2];
      for (int laid = 1; laid >= 0; --laid) {
        SetLayOutAccentedParts(laid == 1);
        drawn[laid] = DrawCellAfresh(canvas, text, format, width, round % 2 == 1, [&] { return Ucs4ToUtf8(cell(true)); }, true);
        laidOut[laid] += drawn[laid].laidOut;
      }
      SetLayOutAccentedParts(false);
      ExpectSameCell(drawn[0], drawn[1]);
      const std::string& shortened = drawn[0].shortened;
      canvas.Clear();
      RECT wide{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, shortened, &wide, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | reading);
      const TReferenceLine qt = ReferenceTextLine(size.face, size.px, shortened, POINT{3, 3}, tm.tmAscent,
                                                  reading != 0, kWidth, kHeight);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      if (HasFailure()) return;
    }
  }
  EXPECT_LT(2 * laidOut[0], laidOut[1]);
}

// A row of pictographs and emoji pictures, each a part of its own, is put together from its parts
// at each call rather than kept: measured, drawn whole and drawn shortened to its box, read either
// way, it must equal the row shaped whole. Random rows of pictographs from several faces, colour pictures,
// skin tones, flags, keycaps and families, some with a character that joins or separates them
// (which takes the kept path), with a fixed seed.
TEST(GdiShapedText, RowsOfPictographsEqualThemShapedWhole) {
  const std::vector<std::u32string> pictures = {
      U"\U0001F34E", U"\U0001F350", U"\U0001F600", U"\U0001F680", U"\U0001F31F", U"\U0001F389", U"\U0001F431",
      U"\U0001F30D", U"\U0001F44D", U"\u2764\uFE0F", U"\u2708", U"\u2708\uFE0E", U"\u263A\uFE0F", U"\u2B1B",
      U"\u27A1", U"\u2660", U"\u2192", U"\u2192\u200D", U"\U0001F004", U"\U0001F0A1", U"\U0001F201", U"\U0001F44D\U0001F3FD",
      U"\U0001F1E9\U0001F1EA", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", U"\U0001F3F3\uFE0F\u200D\U0001F308"};
  const std::vector<std::u32string> others = {U" ", U"a", U"1", U"1\uFE0F\u20E3", U"\u05D0", U"\u00AD", U"\u200D",
                                               U"\u0301", U"\u6F22", U"!"};
  std::mt19937 random(107);
  for (const char* face : {"Tahoma", "Verdana"}) {
    Canvas canvas(face, 11);
    for (int round = 0; round < SanitizedShare(150, 4); ++round) {
      std::u32string chars;
      const std::size_t count = 1 + random() % 24;
      for (std::size_t k = 0; k < count; ++k)
        chars += random() % 12 == 0 ? others[random() % others.size()] : pictures[random() % pictures.size()];
      const std::string text = Ucs4ToUtf8(chars);
      const int width = 20 + static_cast<int>(random() % 200);
      const UINT reading = round % 3 == 2 ? DT_RTLREADING : 0;
      SCOPED_TRACE(std::string(face) + (reading ? " right to left \"" : " \"") + text + "\" in " + std::to_string(width));
      ExpectPartsShowAsWhole(canvas, text, width, reading);
      if (HasFailure()) return;
    }
  }
}

// Read right to left, a row of single-character emoji pictures and pictographs of the text's faces
// is put together from its clusters, the two kinds side by side too: every ordered pair, and the
// pair between others of each kind, in several faces and sizes, equals the row shaped whole.
TEST(GdiShapedText, RightToLeftRowsOfPicturesAndPictographsEqualThemShapedWhole) {
  const std::u32string singles = U"\U0001F34E\U0001F600\U0001F680\U0001F31F\U0001F389\U0001F44D\u2708\u2B1B\u27A1"
                                 U"\u2660\u2665\u263A\U0001F004\U0001F0A1\u2702\u2600";
  for (const Size size : {Size{"Tahoma", 11}, Size{"Verdana", 16}}) {
    Canvas canvas(size.face, size.px);
    for (const char32_t a : singles)
      for (const char32_t b : singles)
        for (const std::u32string& row : {std::u32string{a, b}, std::u32string{b, a, b, a}}) {
          const std::string text = Ucs4ToUtf8(row);
          SCOPED_TRACE(std::string(size.face) + " " + std::to_string(size.px) + " px \"" + text + "\"");
          ExpectPartsShowAsWhole(canvas, text, 2 * size.px, DT_RTLREADING);
          if (HasFailure()) return;
        }
    // A new row of them is not laid out: its clusters are kept (its dots may be laid out).
    for (const std::u32string& row : {singles, U"\u2708\U0001F34E\u2660\U0001F600" + singles}) {
      const std::size_t before = TextLaidOutCharacters();
      RECT box{3, 3, 3 + 4 * size.px, 20};
      DrawText(canvas.dc, Ucs4ToUtf8(row), &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_RTLREADING);
      if (row != singles) {
        EXPECT_LE(TextLaidOutCharacters() - before, 6u);
      }
    }
  }
}

// A row of pictures shortened to its box whose kept start ends in a pictograph that no colour face
// draws (a text face's own glyph for an emoji, a symbol face's) before the dots is put together
// from its known clusters and the dots, as after a colour picture: a new cell of known clusters lays
// out nothing, read either way, and shows as Qt draws it and as the row laid out whole.
TEST(GdiShapedText, RowsShortenedAfterPictographsOfPlainFacesAreTheirKnownParts) {
  const std::u32string lasts = U"\U0001F600\U0001F34E\u2708\u2B1B\u263A\U0001F680\u2660";
  const std::u32string others = U"\U0001F34E\U0001F350\U0001F600\U0001F680\U0001F31F\u2708";
  struct Size {
    const char* face;
    int px;
  };
  std::mt19937 random(1311);
  for (const Size size : {Size{"Tahoma", 13}, Size{"DejaVu Sans", 11}}) {
    Canvas canvas(size.face, size.px);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING;
    // The clusters and the dots become known, read either way: again before each cell, since
    // comparing with the row shaped whole lets go of what every font keeps.
    const auto know = [&] {
      for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)})
        for (const std::u32string& row : {lasts + U"...", others + U"...", others + lasts}) {
          const std::string known = Ucs4ToUtf8(row);
          RECT box{3, 3, 3 + 3 * size.px, kHeight};  // shortened: the dots measured alone too
          DrawText(canvas.dc, known, &box, format | reading);
          box.right = kWidth;
          DrawText(canvas.dc, known, &box, format | reading);
        }
    };
    for (const char32_t last : lasts)
      for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
        std::u32string start;
        for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) start += others[random() % others.size()];
        start += last;
        std::u32string chars = start;
        for (int n = 0; n < 12; ++n) chars += others[random() % others.size()];
        const std::string text = Ucs4ToUtf8(chars), shown = Ucs4ToUtf8(start + U"...");
        SIZE extent{};
        GetTextExtentPoint32(canvas.dc, shown, &extent);
        const int width = static_cast<int>(extent.cx);
        SCOPED_TRACE(std::string(size.face) + (reading ? " right to left \"" : " \"") + text + "\" in " +
                     std::to_string(width));
        std::string shortened = text;
        know();
        const std::size_t before = TextLaidOutCharacters();
        RECT box{3, 3, 3 + width, kHeight};
        DrawText(canvas.dc, &shortened, &box, format | reading);
        EXPECT_EQ(TextLaidOutCharacters() - before, 0u);
        EXPECT_EQ(shortened, shown);
        ExpectPartsShowAsWhole(canvas, text, width, reading);
        canvas.Clear();
        RECT wide{3, 3, kWidth, kHeight};
        DrawText(canvas.dc, shortened, &wide, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | reading);
        const TReferenceLine qt = ReferenceTextLine(size.face, size.px, shortened, POINT{3, 3}, tm.tmAscent,
                                                    reading != 0, kWidth, kHeight);
        EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
        if (HasFailure()) return;
      }
  }
}

// Right-to-left words with rows of pictures between them, some pictographs that no colour face
// draws (a symbol face's, a text face's own glyph for an emoji) among the colour pictures: each
// picture and pictograph after spaces is a part of its own, so a new cell of known words and
// pictures lays nothing out, not even a row of them again. Random cells with a fixed seed, read
// either way, in two faces: drawn with nothing laid out, each equals the line shaped whole and
// shows as Qt draws it.
TEST(GdiShapedText, RowsOfPicturesAndPictographsAmongRightToLeftWordsAreItsKnownParts) {
  const std::vector<std::u32string> words = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05D1\u05D9\u05EA",
                                             U"\u05DE\u05D7\u05D9\u05E8", U"\u0645\u0631\u062D\u0628\u0627",
                                             U"\u0643\u062A\u0627\u0628", U"\u05D0\u0628\u05D2"};
  const std::vector<std::u32string> pictures = {U"\U0001F34E", U"\U0001F680", U"\U0001F525", U"\U0001F42D",
                                                U"\U0001F4C9", U"\u26BD", U"\u2602"};
  std::mt19937 random(1319);
  auto cell = [&] {
    std::u32string t;
    for (int n = 3 + static_cast<int>(random() % 6); n > 0; --n) {
      if (!t.empty()) t += U" ";
      t += random() % 2 ? pictures[random() % pictures.size()] : words[random() % words.size()];
    }
    return t + U" " + words[random() % words.size()];
  };
  for (const Size size : {Size{"Tahoma", 11}, Size{"DejaVu Sans", 13}}) {
    Canvas canvas(size.face, size.px);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    const auto draw = [&](const std::string& text, UINT reading) {
      RECT box{10, 5, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | reading);
    };
    for (int k = 0; k < 300; ++k) draw(Ucs4ToUtf8(cell()), k % 2 ? DT_RTLREADING : 0);  // words and pictures known
    std::vector<std::string> texts;
    for (int round = 0; round < SanitizedShare(60, 6); ++round) {
      texts.push_back(Ucs4ToUtf8(cell()));
      const UINT reading = round % 2 ? DT_RTLREADING : 0;
      SCOPED_TRACE(std::string(size.face) + (reading ? " right to left \"" : " \"") + texts.back() + "\"");
      canvas.Clear();
      const std::size_t before = TextLaidOutCharacters();
      draw(texts.back(), reading);
      EXPECT_EQ(TextLaidOutCharacters() - before, 0u);
      const TReferenceLine qt = ReferenceTextLine(size.face, size.px, texts.back(), POINT{10, 5}, tm.tmAscent,
                                                  reading != 0, kWidth, kHeight);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      if (HasFailure()) return;
    }
    // Shaping lines whole forgets what the caches keep: compared after.
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const UINT reading = k % 2 ? DT_RTLREADING : 0;
      SCOPED_TRACE(std::string(size.face) + (reading ? " right to left \"" : " \"") + texts[k] + "\"");
      ExpectPartsShowAsWhole(canvas, texts[k], 20 + static_cast<int>(random() % 200), reading);
      if (HasFailure()) return;
    }
  }
}

// Glyphs of several faces are drawn face by face where their pixels do not meet, in their order
// where they do: a row of pictographs from a colour face and two others, side by side and
// touching, shows as Qt draws it, and pressed together as its glyphs drawn one by one. Random rows
// with a fixed seed, in three sizes.
TEST(GdiShapedText, RowsOfPictographsFromSeveralFacesDrawAsQtDrawsThem) {
  const std::u32string pictographs =
      U"\U0001F34E\U0001F350\U0001F600\U0001F680\U0001F31F\U0001F389\U0001F431\U0001F30D\U0001F44D\u2708\u2B1B"
      U"\u27A1\u2660\u2192\U0001F004\U0001F0A1\U0001F201\u2600\u2614\u2744";
  std::mt19937 random(1070);
  for (const int px : {11, 13, 20}) {
    Canvas canvas("Tahoma", px);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (int round = 0; round < 40; ++round) {
      std::u32string chars;
      for (std::size_t n = 2 + random() % 20; n > 0; --n) chars += pictographs[random() % pictographs.size()];
      const std::string text = Ucs4ToUtf8(chars);
      SCOPED_TRACE(std::to_string(px) + " px \"" + text + "\"");
      canvas.Clear();
      RECT box{10, 5, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      const TReferenceLine qt = ReferenceTextLine("Tahoma", px, text, POINT{10, 5}, tm.tmAscent, false, kWidth, kHeight);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      // Pressed together, each glyph over the one before it: as the glyphs drawn one by one.
      SetTextCharacterExtra(canvas.dc, -px / 3);
      canvas.Clear();
      TextOut(canvas.dc, 10, 5, text);
      const std::vector<Pixel> row = canvas.Pixels();
      canvas.Clear();
      const std::vector<int> advances = GetCharAdvances(canvas.dc, text);
      int x = 10;
      for (std::size_t k = 0; k < chars.size(); ++k) {
        TextOut(canvas.dc, x, 5, Ucs4ToUtf8(chars.substr(k, 1)));
        x += advances[k] - px / 3;
      }
      SetTextCharacterExtra(canvas.dc, 0);
      EXPECT_EQ(Differing(row, canvas.Pixels()), 0);
      if (HasFailure()) return;
    }
  }
}

// What is measured is what is drawn: a shortened line with its dots fits its box as drawn (the
// kept letters of a joining script take the forms they have alone), a ligature's advance stands
// on its first character, a soft hyphen takes no room, a tab read right to left counts once,
// and rows of a wrapped paragraph fit their box.
TEST(GdiShapedText, ShortenedWrappedAndLigatedTextFitsAsDrawn) {
  struct Case {
    const char* face;
    int px;
    std::string text;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {"Arial", 11, "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", {40, 46, 52}},
      {"Arial", 11, "\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A", {20, 30}},
      {"Verdana", 16, "office", {25, 27, 29, 31, 33}},
      {"Verdana", 16, "\u05E9\u05DC\u05D5\u05DD affluent", {40, 60}},
  };
  for (const Case& c : cases) {
    Canvas canvas(c.face, c.px);
    for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)})
      for (int width : c.widths) {
        SCOPED_TRACE(std::string(c.face) + " \"" + c.text + "\" in " + std::to_string(width) + (reading ? " rtl" : ""));
        std::string shown = c.text;
        RECT box{0, 0, width, 30};
        DrawText(canvas.dc, &shown, &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING | reading);
        EXPECT_NE(shown, c.text);
        RECT drawn{0, 0, 0, 0};
        DrawText(canvas.dc, shown, &drawn, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT | reading);
        EXPECT_LE(drawn.right, width) << shown;
        EXPECT_GT(shown.size(), 3u) << "something of the text is kept";
      }
  }
  {
    // DejaVu Sans joins "ffi" into one glyph.
    Canvas canvas("Verdana", 16);
    const std::vector<int> adv = GetCharAdvances(canvas.dc, "office");
    ASSERT_EQ(adv.size(), 6u);
    EXPECT_GT(adv[1], 0);
    EXPECT_EQ(adv[2], 0);
    EXPECT_EQ(adv[3], 0);
    int fit = -1;
    GetTextExtentExPoint(canvas.dc, "office", adv[0] + adv[1] - 1, &fit, nullptr, nullptr);
    EXPECT_EQ(fit, 1);
    GetTextExtentExPoint(canvas.dc, "office", adv[0] + adv[1], &fit, nullptr, nullptr);
    EXPECT_EQ(fit, 4);
  }
  {
    Canvas canvas("Tahoma", 16);
    RECT ltr{0, 0, 0, 0}, rtl{0, 0, 0, 0};
    DrawText(canvas.dc, "ab\tcd", &ltr, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    DrawText(canvas.dc, "ab\tcd", &rtl, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT | DT_RTLREADING);
    EXPECT_EQ(rtl.right, ltr.right);
  }
  {
    // Rows of words with soft hyphens, each row measured alone, fit the box they were made for.
    Canvas canvas("Tahoma", 16);
    const std::u32string words[] = {U"co\u00ADop", U"hy\u00ADphen\u00ADated", U"word", U"in\u00ADter\u00ADnational",
                                    U"a", U"soft"};
    std::mt19937 random(1060);
    for (int round = 0; round < 40; ++round) {
      std::u32string para;
      for (int n = 0; n < 30; ++n) para += (n ? U" " : U"") + words[random() % 6];
      const std::string text = Ucs4ToUtf8(para);
      const int width = 60 + static_cast<int>(random() % 140);
      const std::vector<int> rows = GetWordBreakRows(canvas.dc, text, width, DT_WORDBREAK);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        std::u32string row = para.substr(static_cast<std::size_t>(rows[r]),
                                          (r + 1 < rows.size() ? static_cast<std::size_t>(rows[r + 1]) : para.size()) -
                                              static_cast<std::size_t>(rows[r]));
        while (!row.empty() && row.back() == U' ') row.pop_back();
        SIZE size{};
        GetTextExtentPoint32(canvas.dc, Ucs4ToUtf8(row), &size);
        if (row.find(U' ') != std::u32string::npos) {
          EXPECT_LE(size.cx, width) << Ucs4ToUtf8(row);
        }
      }
    }
  }
}

// Wrapped rows stay inside their box wherever they can break: random paragraphs (fixed seed) of
// words of many scripts, punctuation after Khmer, emoji among bidirectional controls, in several
// faces and sizes; each row, measured as it is drawn alone, is no wider than the box when it holds
// a space to break at.
TEST(GdiShapedText, WrappedRowsFitTheirBoxWhereTheyCanBreak) {
  const std::vector<std::u32string> words = {
      U"text", U"wrapped", U"a", U"rows,", U"12.5", U"(note)",
      U"\u0645\u0631\u062D\u0628\u0627", U"\u0628\u0627\u0644\u0639\u0627\u0644\u0645", U"\u0644\u0627",
      U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD!",
      U"\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A!!!!!!", U"\u179F\u17BD\u179F\u17D2\u178F\u17B8...",
      U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u0928\u092E\u0938\u094D\u0924\u0947",
      U"\U0001F600\U0001F44D\U0001F3FD", U"\u202B\U0001F680\U0001F680\u202C", U"\u2067\U0001F4A1 \u05D0\u2069",
      U"\u200F\U0001F44B", U"\u6F22\u5B57\u6F22\u5B57", U"!!!!!!!!", U"......", U"?!?!",
  };
  const std::pair<const char*, int> fonts[] = {{"Tahoma", 11}, {"Tahoma", 16}, {"Verdana", 13}, {"Arial", 12}};
  std::mt19937 random(113);
  int rows = 0, wide = 0;
  std::string first;
  for (const auto& [face, px] : fonts) {
    Canvas canvas(face, px);
    for (int round = 0; round < 150; ++round) {
      std::u32string para;
      const int count = 4 + static_cast<int>(random() % 30);
      for (int n = 0; n < count; ++n) para += (n ? U" " : U"") + words[random() % words.size()];
      const std::string text = Ucs4ToUtf8(para);
      const int width = 40 + static_cast<int>(random() % 260);
      const std::vector<int> starts = GetWordBreakRows(canvas.dc, text, width, DT_WORDBREAK);
      for (std::size_t r = 0; r < starts.size(); ++r) {
        const std::size_t from = static_cast<std::size_t>(starts[r]);
        const std::size_t to = r + 1 < starts.size() ? static_cast<std::size_t>(starts[r + 1]) : para.size();
        std::u32string row = para.substr(from, to - from);
        while (!row.empty() && row.back() == U' ') row.pop_back();
        if (row.find(U' ') == std::u32string::npos) continue;
        ++rows;
        SIZE size{};
        GetTextExtentPoint32(canvas.dc, Ucs4ToUtf8(row), &size);
        if (size.cx > width) {
          if (wide++ == 0)
            first = std::string(face) + " " + std::to_string(px) + ": \"" + Ucs4ToUtf8(row) + "\" is " +
                    std::to_string(size.cx) + " in " + std::to_string(width);
        }
      }
    }
  }
  EXPECT_EQ(wide, 0) << wide << " of " << rows << " rows wider than their box, first " << first;
}

// Paragraphs with line separators (as text pasted from word processors and web pages holds)
// wrapped as Qt's layout wraps them: a separator ends its row, the rows after it wrapped as before
// it, as the text between two separators is wrapped alone; against Qt's rows in words whose
// widths Qt and the advances agree on, and among words of other scripts against the rows of the
// text between the separators. Measured as the rows they make, and in time linear in their
// length: 20,000 characters of words never seen lay out less than 15 times what 2,000 do, with
// separators or without.
TEST(GdiShapedText, WrappedRowsEndAtLineSeparatorsAsQtEndsThem) {
  const std::vector<std::u32string> plain = {U"text", U"rows,", U"12.5", U"(note)", U"ok!", U"more"};
  const std::vector<std::u32string> words = {
      U"text", U"wrapped", U"a", U"rows,", U"12.5", U"(note)", U"\u043F\u0440\u0438\u0432\u0435\u0442",
      U"\u03BA\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", U"\u0645\u0631\u062D\u0628\u0627",
      U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD!", U"na\u0303o", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
  };
  const std::u32string separators[] = {U"\u2028", U"\u2028\u2028", U" \u2028", U"\u2028 "};
  std::mt19937 random(131);
  auto paragraph = [&](std::size_t length, unsigned separatorEvery, auto&& word) {
    std::u32string para;
    while (para.size() < length) {
      if (!para.empty()) para += separatorEvery && random() % separatorEvery == 0 ? separators[random() % 4] : U" ";
      para += word();
    }
    return para;
  };
  Canvas canvas("Tahoma", 13);
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  for (int round = 0; round < 120; ++round) {
    const bool againstQt = round % 2 == 0;
    const std::vector<std::u32string>& pool = againstQt ? plain : words;
    const std::u32string para = paragraph(20 + random() % 400, 2 + round % 12, [&] { return pool[random() % pool.size()]; });
    const std::string text = Ucs4ToUtf8(para);
    const int width = 40 + static_cast<int>(random() % 260);
    std::string shown;  // the separators named
    for (char32_t c : para) shown += c == 0x2028 ? "<LS>" : Ucs4ToUtf8(std::u32string(1, c));
    SCOPED_TRACE(::testing::Message() << width << " " << shown);
    std::vector<int> rows;
    if (againstQt) {
      rows = ReferenceWrappedRows("Tahoma", 13, text, width);
    } else {
      for (std::size_t from = 0;;) {
        const std::size_t end = std::min(para.find(U'\u2028', from), para.size());
        for (int start : GetWordBreakRows(canvas.dc, Ucs4ToUtf8(para.substr(from, end - from)), width, DT_WORDBREAK))
          rows.push_back(static_cast<int>(from) + start);
        if (end == para.size()) break;
        from = end + 1;
      }
    }
    EXPECT_EQ(GetWordBreakRows(canvas.dc, text, width, DT_WORDBREAK), rows);
    RECT r{0, 0, width, 0};
    EXPECT_EQ(DrawText(canvas.dc, text, &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX),
              static_cast<int>(rows.size()) * tm.tmHeight);
  }
  // Measured whole, as hints and message boxes measure them.
  auto fresh = [&] {
    std::u32string w;
    for (unsigned k = 0, n = 2 + random() % 7; k < n; ++k) w += U"abcdefghijklmnopqrstuvwxyz\u05D0\u05D1\u05D2"[random() % 29];
    return w;
  };
  for (const unsigned separatorEvery : {0u, 40u}) {
    std::size_t laidOut[2];
    for (int k = 0; k < 2; ++k) {
      const std::string text = Ucs4ToUtf8(paragraph(k ? 20000 : 2000, separatorEvery, fresh));
      // Laid out by Qt, or put together glyph by glyph in visual order.
      const std::size_t before = TextLaidOutCharacters() + TextHebrewCharacters();
      RECT r{0, 0, 294, 0};
      DrawText(canvas.dc, text, &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
      laidOut[k] = TextLaidOutCharacters() + TextHebrewCharacters() - before;
    }
    EXPECT_LT(laidOut[1], 15 * laidOut[0]) << "separators every " << separatorEvery << " words: " << laidOut[0]
                                           << " characters laid out, then " << laidOut[1];
  }
}

// Marks stand where Qt draws them: every Arabic letter with each haraka, every Hebrew letter with
// each point, alone and twice in a word, in two faces, as Qt's own drawing of the line.
TEST(GdiShapedText, MarksStandWhereQtDrawsThem) {
  std::vector<std::pair<std::u32string, std::u32string>> scripts(2);
  for (char32_t c = 0x0628; c <= 0x064A; ++c)
    if (c <= 0x063A || c >= 0x0641) scripts[0].first += c;
  for (char32_t c = 0x064B; c <= 0x0652; ++c) scripts[0].second += c;
  for (char32_t c = 0x05D0; c <= 0x05EA; ++c) scripts[1].first += c;
  for (char32_t c = 0x05B0; c <= 0x05BC; ++c) scripts[1].second += c;
  constexpr int kPictureWidth = 80;
  for (const char* face : {"Verdana", "Tahoma"}) {
    Canvas canvas(face, 16, kPictureWidth, kHeight);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    int pairs = 0;
    std::vector<std::string> differing;
    for (const auto& [letters, marks] : scripts)
      for (const char32_t letter : letters)
        for (const char32_t mark : marks) {
          const std::u32string pair{letter, mark};
          for (const std::string& text : {Ucs4ToUtf8(pair), Ucs4ToUtf8(pair + pair)}) {
            ++pairs;
            canvas.Clear();
            RECT box{10, 5, kPictureWidth, kHeight};
            DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
            const TReferenceLine qt =
                ReferenceTextLine(face, 16, text, POINT{10, 5}, tm.tmAscent, false, kPictureWidth, kHeight);
            if (Differing(canvas.Pixels(), qt.Pixels) != 0) differing.push_back(text);
          }
        }
    std::string listed;
    for (std::size_t k = 0; k < differing.size() && k < 12; ++k) listed += differing[k] + " ";
    EXPECT_TRUE(differing.empty()) << face << ": " << differing.size() << " of " << pairs << " differ: " << listed;
  }
}

// `text` drawn by DrawText in `face` at `px` pixels as Qt draws the line, read right to left when
// `rtl`, and measured as wide (unless not `measured`); with `tabs`, its tabs expanded to DrawText's
// stops.
void ExpectDrawnAsQt(const char* face, int px, const std::string& text, bool rtl, bool tabs = false,
                     bool measured = true) {
  Canvas canvas(face, px, kWidth, 2 * kHeight);
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  const UINT format = DT_SINGLELINE | DT_NOPREFIX | (rtl ? DT_RTLREADING : 0) | (tabs ? DT_EXPANDTABS : 0);
  RECT box{10, 5, kWidth, 2 * kHeight};
  DrawText(canvas.dc, text, &box, format | DT_NOCLIP);
  const TReferenceLine qt = ReferenceTextLine(face, px, text, POINT{10, 5}, tm.tmAscent, rtl, kWidth, 2 * kHeight,
                                              tabs ? 8 * tm.tmAveCharWidth : 0);
  EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
  RECT calc{0, 0, 0, 0};
  DrawText(canvas.dc, text, &calc, format | DT_CALCRECT);
  if (measured) {
    EXPECT_EQ(calc.right, qt.Advance);
  }
}

// Lines whose look depends on neighbours that a part shaped alone or a character's proof does not
// see, each in a face and size where it showed otherwise: a run between the marks that set its
// direction (as forms store right-to-left names and numbers), digits about a fraction slash (the
// numerator and denominator forms), CJK punctuation and pictographs, which take the script of the
// letters about them across spaces and so that script's face, and the soft hyphen that ends a line.
TEST(GdiShapedText, LinesReadWithTheirNeighboursDrawAsQtDrawsThem) {
  struct Case {
    const char* face;
    int px;
    std::string text;
    bool rtl = false;
  };
  const Case cases[] = {
      {"Tahoma", 16, "\u200E\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\u200F"},
      {"Tahoma", 16, "\u200E\u05D1\u200F"},
      {"Tahoma", 16, "\u200E\u0645\u0631\u062D\u0628\u0627\u200F"},
      {"Tahoma", 16, "\u200Eabc\u200F", true},
      {"Tahoma", 16, "\u200E050-1234567\u200F", true},
      {"Courier New", 13, "\u200F\u05D0\u05D1\u200E 12 \u200F", true},
      {"Times New Roman", 27, "\u0627\u0644\u200F\u0627\u0644"},
      // The signs after a number, at another level, take the script of the letter or digit before it.
      {"Courier New", 11, "\u096A3...", true},
      {"Courier New", 11, "\u096A 3.", true},
      {"Courier New", 11, "\u0B953...", true},
      {"Tahoma", 11, "\u096A3...", true},
      // A vowel typed twice: two glyphs in one place.
      {"Tahoma", 11, "\u0E81\u0EB5\u0EB5 \u2600\u0EB5\u0EB5"},
      {"Noto Sans", 16, "12\u204434"},
      {"Noto Sans", 11, "\u204434"},
      {"Noto Sans", 20, "1\u20442 \U0001F600 3\u20444 56"},
      {"Times New Roman", 11, "\u306A \u300C"},
      {"Times New Roman", 20, "\u3002 \u306A"},
      {"Times New Roman", 20, "\u3042 \u3001"},
      {"Times New Roman", 20, "\uD55C \u3002"},
      {"Times New Roman", 20, "\u30CA \u300C"},
      {"Times New Roman", 15, "\u30B5\u30FC\u30D0\u30FC  \u3002  \u30FC\uD14C\uC774\uBE14%\u2026%\u300D"},
      {"Courier New", 27, "\u0E81\u2600\u2601"},
      {"Courier New", 27, "\u2600\u2601\u0EB5"},
      {"Tahoma", 11, "\u0E35\u2600\u2601\u0E3F"},
      {"Times New Roman", 20, "\u3002\u2600\u2601\uC5B4"},
      {"Times New Roman", 20, "\u2600\u2601\u06F3"},
      // Across an emoji's picture too: the pictograph after it takes the digit's script, and the
      // signs before it at the line's start the script after it.
      {"Courier New", 16, "\u0ED1\U0001F34E\u2600"},
      {"Courier New", 11, "\u2600\U0001F34E\u0ED1"},
      {"Tahoma", 16, "\u17E1\U0001F34E\U0001F34E\u2665"},
      {"Tahoma", 27, "\u17E1\u2665\U0001F34E%"},
      {"Tahoma", 27, " \U0001F34E\u17E1"},
      {"Tahoma", 16, "\uD55C\U0001F34E\u2605"},
      {"Tahoma", 16, "word\u00AD"},
      {"Tahoma", 16, "co\u00ADop\u00AD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.px) + (c.rtl ? " right to left \"" : " \"") + c.text +
                 "\"");
    ExpectDrawnAsQt(c.face, c.px, c.text, c.rtl);
  }
  // A joiner, a non-joiner or a mark right after a tab takes no room in a line read right to left:
  // the line draws (aligned either way) and measures as it does without it.
  Canvas canvas("Tahoma", 16);
  const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_RTLREADING;
  for (const char* mark : {"\u200D", "\u200C", "\u200F", "\u200E"})
    for (const auto& [before, after] : {std::pair<std::string, std::string>{"", "x"}, {"a", "5"}, {"\u05D0", "12"}}) {
      const std::string with = before + "\t" + mark + after, without = before + "\t" + after;
      SCOPED_TRACE("\"" + with + "\"");
      std::vector<Pixel> pictures[2];
      for (int k = 0; k < 2; ++k) {
        canvas.Clear();
        for (const UINT align : {0u, static_cast<UINT>(DT_RIGHT)}) {
          RECT box{10, align ? 20 : 2, kWidth - 10, kHeight};
          DrawText(canvas.dc, k == 0 ? with : without, &box, format | align);
        }
        pictures[k] = canvas.Pixels();
      }
      EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
      std::vector<int> advances = GetDrawTextAdvances(canvas.dc, without, format);
      advances.insert(advances.begin() + static_cast<std::ptrdiff_t>(Utf8Length(before) + 1), 0);
      EXPECT_EQ(GetDrawTextAdvances(canvas.dc, with, format), advances);
    }
}

// `text` drawn by DrawText in `face` at `px` pixels, aligned as `format` says (left, right or
// centred, read either way) in a box as wide as the picture less 10 pixels each side, as Qt draws
// the line at the place the box gives its width; and, with `measure`, measured as wide.
void ExpectAlignedAsQt(const char* face, int px, const std::string& text, UINT format, bool measure = true) {
  constexpr int kPicture = 2 * kWidth;
  Canvas canvas(face, px, kPicture, 2 * kHeight);
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  format |= DT_SINGLELINE | DT_NOPREFIX;
  const bool rtl = (format & DT_RTLREADING) != 0;
  RECT calc{0, 0, 0, 0};
  if (measure) DrawText(canvas.dc, text, &calc, format | DT_CALCRECT);  // before Qt meets its faces
  const TReferenceLine measured = ReferenceTextLine(face, px, text, POINT{0, 5}, tm.tmAscent, rtl, 1, 1);
  if (measure) {
    EXPECT_EQ(calc.right, measured.Advance);
  }
  const RECT box{10, 5, kPicture - 10, 2 * kHeight};
  int x = box.left;
  if (format & DT_RIGHT)
    x = box.right - measured.Advance;
  else if (format & DT_CENTER)
    x = box.left + (box.right - box.left - measured.Advance) / 2;
  RECT drawn = box;
  DrawText(canvas.dc, text, &drawn, format | DT_NOCLIP);
  const TReferenceLine qt =
      ReferenceTextLine(face, px, text, POINT{x, 5}, tm.tmAscent, rtl, kPicture, 2 * kHeight);
  EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
}

// Lines of what Qt draws otherwise than its characters' glyphs alone, each in a face and size where
// it showed otherwise: the Syriac abbreviation mark stretched over the rest of its word (and the
// words before it in its run, which Qt draws where its whole run puts them), a paragraph
// read right to left that starts with combining marks (Qt piles them at its right edge), the text
// presentation selector after a pictograph (the text face's glyph, not the colour picture), signs a
// face lacks before a word of another script (its fallback face's, not theirs alone), letters a
// face places at fractions of a pixel, and a character no face has inside a cluster (the missing
// glyph of the face Qt takes for the cluster).
TEST(GdiShapedText, LinesOfRarerCharactersDrawAsQtDrawsThem) {
  struct Case {
    const char* face;
    int px;
    std::string text;
    UINT format = 0;
  };
  const Case cases[] = {
      {"Arial", 21, "\u070F\u0710\u0712"},
      {"Arial", 21, "\u0710\u070F\u0710", DT_RIGHT},
      {"Tahoma", 16, "\u070F\u0710\u0712\u0713", DT_RTLREADING},
      {"Tahoma", 16, "ab \u0710\u0712 \u070F\u0710\u0712\u0713 \u0713 cd", DT_CENTER},
      {"Verdana", 20, "\u0710\u0712 \u0710\u070F\u0712\u0713\u0741 12", DT_RIGHT | DT_RTLREADING},
      // Words before an abbreviated one in its run, no space between to part them.
      {"Tahoma", 11, "\u0710\u0712.\u070F\u0710\u0712"},
      {"Arial", 21, "\u0710\u0712.\u070F\u0710\u0712", DT_CENTER | DT_RTLREADING},
      {"Tahoma", 11, "\u0710\u0712\u060C\u070F\u0710\u0712", DT_RIGHT},
      // Digits inside an abbreviated word, another abbreviated word after it in its run.
      {"Tahoma", 16, "\u0710\u070F\u071212\u0713 \u070F\u0710\u0712"},
      {"Verdana", 16, "\u070F\u071012\u0712 \u0710\u070F\u0712", DT_RIGHT | DT_RTLREADING},
      {"Arial", 16, "ab \u0710\u070F12\u0712 \u070F\u0710\u0712 cd", DT_CENTER},
      {"Verdana", 30, "\u0F76 \u0F77", DT_RIGHT | DT_RTLREADING},
      {"Verdana", 30, "\u0F71 \u0F72", DT_RIGHT | DT_RTLREADING},
      {"Verdana", 30, "\u0301 \u0301", DT_RIGHT | DT_RTLREADING},
      {"Verdana", 30, "\u0743 \u0743", DT_RIGHT | DT_RTLREADING},
      {"Tahoma", 16, "\u0301\u0301 \u0301 12 \u05D0\u05D1 \u0301", DT_CENTER | DT_RTLREADING},
      {"Tahoma", 16, "\u0F71 \u0F72 abc", DT_RTLREADING},
      {"Noto Naskh Arabic", 16, "1+2 \u0645\u0631\u062D\u0628\u0627"},
      {"Noto Kufi Arabic", 16, "1+2 12 50% \u0645"},
      {"Noto Naskh Arabic", 13, "\u0645\u0631 1+2 12.5% \u0645\u0631\u062D\u0628\u0627 3+4", DT_RTLREADING},
      {"Noto Kufi Arabic", 11, "abc \u0645\u0631 50% 1+2 \u05D0 7.5", DT_RIGHT},
      {"Noto Nastaliq Urdu", 11, "\u0645\u0631\u062D\u0628\u0627"},
      {"Noto Nastaliq Urdu", 16, "\u0645\u0631\u062D\u0628\u0627"},
      {"Noto Nastaliq Urdu", 13, "\u06A9\u062A\u0627\u0628 \u0645\u0631\u062D\u0628\u0627 12", DT_CENTER | DT_RTLREADING},
      // Glyphs that overlap, drawn from the right as Qt draws a run read right to left.
      {"Noto Nastaliq Urdu", 11, "\u0646\u0633\u062A\u0639\u0644\u06CC\u0642"},
      {"Noto Nastaliq Urdu", 13, "\u0646\u0633\u062A\u0639\u0644\u06CC\u0642 \u0628\u06CC\u0686", DT_RTLREADING},
      {"Courier New", 13, "\u0A71\u0A15\u0A67\u0A68\u0A17\u0A30\u0A2E\u0A16\u0A15 \u0A30\u0A74 \u0A15 \u0A71"},
      {"Tahoma", 16, "\u0995\u09BF \u09BE \u0995\u09CD\u09B7", DT_RIGHT},
      {"Noto Sans", 20, "\u0301\u05D0\u0301ab"},
      {"Tahoma", 16, "\u2665\uFE0E"},
      {"Tahoma", 16, "\u263A\uFE0E \u2660\uFE0E \u2B50\uFE0E \u2B1B\uFE0E"},
      {"Tahoma", 16, "\U0001F3F3\uFE0E \U0001F441\uFE0E"},
      {"Tahoma", 16, "\u2764\uFE0E"},
      {"Verdana", 20, "a\u2660\uFE0E\u2665\uFE0E b", DT_RIGHT | DT_RTLREADING},
      // A cluster with a character no face has (unassigned, a noncharacter) before a sign: Qt draws
      // the glyphs its line shaped (the box of the face the cluster takes, a dotted circle, the
      // sign on them), not each character as it shows alone.
      {"Tahoma", 16, "\u0B85\u0B9D\u0BC0\u0B95\u0BCD \u0B95\u0B9F\u0BB2\u0BCD \u0B85\u0BB2\u0BC8"},
      {"Noto Sans Tamil", 13, "\u0B95\u0B9F\u0BB2\u0BCD \u0B85\u0B9D\u0BC0\u0BCD\u0B95\u0BCD 12", DT_CENTER},
      {"Tahoma", 16, "\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u0378\u093F\u0916 \u0915\u092E\u0932", DT_RIGHT},
      {"Verdana", 21, "\u0995\u09B2\u09AE \u0995\u09A9\u09C0 \u09AC\u0987", DT_RIGHT | DT_RTLREADING},
      {"Tahoma", 16, "\u05D0\u05D1 \u0995\u098D\u09BF\u0996 \u05D2\u05D3 \u0995\u09B2\u09AE", DT_RTLREADING},
      {"Noto Sans Khmer", 16, "\u1781\u17D2\u1798\u17C2\u179A \u1780\u17EA\u17C1\u1781 \u1780", DT_CENTER},
      {"Noto Sans Myanmar", 16, "\u1019\u103C\u1014\u103A \u1000\uA9FF\u1031\u1001 \u1000"},
      {"Times New Roman", 16, "ab a\uFFFF\u0301c de"},
      {"Tahoma", 16, "\u05D0\u05D1 \u05D0\u05C8\u05B4\u05D1 \u05D2\u05D3", DT_RIGHT | DT_RTLREADING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.px) + " format " + std::to_string(c.format) + " \"" +
                 c.text + "\"");
    ExpectAlignedAsQt(c.face, c.px, c.text, c.format);
  }
}

// Qt shapes a line in items, each at most 4,096 UTF-16 units of one level and script, apart from
// one another: a word across an item's end neither joins nor ligates there. Lines of words whose
// letters join or ligate across the 4,096th unit (four seens, with a Persian letter the sums of
// advances never meet, `fi`, one item starting after a Latin word, letters past the Basic
// Multilingual Plane before it, and one such letter whose two halves the item's end parts), centred
// or aligned to the end that shows the item's end, draw and measure as Qt draws them. Centred
// Arabic lines whose box shows none of the ends are placed by the sums of their letters' advances
// (each letter standing alone among the words, the alphabet's last too): the sums must part the
// forms and the ligature there as Qt does.
TEST(GdiShapedText, LinesAcrossQtsItemsDrawAsQtDrawsThem) {
  struct Case {
    const char* face;
    std::u32string letters, across, before;  // its words' letters, the word across 4,096, what starts it
    std::size_t length;
    UINT format;
    std::size_t item = 0;  // where the item that holds the word starts
    bool summed = false;   // placed by the sums of its characters' advances
  };
  const std::u32string arabic = U"\u0633\u0645\u0644\u0628\u0646\u0639\u0641\u0643";
  const Case cases[] = {
      {"Tahoma", arabic, U"\u0633\u0633\u0633\u0633", U"", 8192, DT_CENTER},
      {"Tahoma", arabic, U"\u0633\u0633\u0633\u0633", U"", 8192, DT_CENTER | DT_RTLREADING},
      {"Tahoma", arabic + U"\u06CC", U"\u0633\u06CC\u0633\u0633", U"", 8192, DT_CENTER},
      {"Tahoma", arabic, U"\u0633\u0633\u0633\u0633", U"", 4103, 0},
      {"Tahoma", arabic, U"\u0633\u0633\u0633\u0633", U"ab ", 4106, 0, 3},
      {"Tahoma", arabic, U"\u0633\u0633\u0633\u0633", U"\U0001EE01\U0001EE01 ", 4103, DT_RTLREADING | DT_RIGHT},
      {"Verdana", U"abcdefghi", U"afia", U"", 8192, DT_CENTER},
      {"Verdana", U"abcdefghi", U"afia", U"", 4103, DT_RIGHT},
      // The item ending between the two halves of a character past the Basic Multilingual Plane.
      {"Tahoma", arabic, U"\u0633\U0001EE01\u0633", U"", 8192, DT_CENTER},
      {"Tahoma", arabic, U"\u0633\U0001EE01\u0633", U"", 4103, DT_RIGHT | DT_RTLREADING},
      {"Verdana", U"abcdefghi", U"a\U0001D44Ea", U"", 8192, DT_CENTER},
      {"Verdana", U"abcdefghi", U"a\U0001D44Ea", U"", 4103, DT_RIGHT},
      // Centred, the item's end outside what shows (after it; before it too, and a second end after):
      // placed by the sums of the advances, which add the forms, and lam and alef apart, across it.
      {"Tahoma", arabic, U"\u0633\u0633\u0633\u0633", U"", 6000, DT_CENTER, 0, true},
      {"Tahoma", arabic, U"\u0633\u0633\u0633\u0633", U"", 6000, DT_CENTER | DT_RTLREADING, 0, true},
      {"Tahoma", arabic, U"\u0633\u0633\u0633\u0633", U"", 10000, DT_CENTER, 0, true},
      {"Tahoma", arabic + U"\u0627", U"\u0633\u0644\u0627\u0633", U"", 6000, DT_CENTER, 0, true},
      {"Tahoma", arabic + U"\u0627", U"\u0633\u0644\u0627\u0633", U"", 10000, DT_CENTER | DT_RTLREADING, 0, true},
  };
  std::mt19937 random(4096);
  for (const Case& c : cases) {
    const auto words = [&](std::u32string& line, std::size_t length) {
      while (line.size() < length) {
        for (std::size_t n = 1 + random() % 6; n > 0; --n) line += c.letters[random() % c.letters.size()];
        line += U' ';
      }
    };
    std::size_t at = c.item + 4096 - 2;  // the word across starts at its item's 4,094th UTF-16 unit
    for (char32_t ch : c.before) at -= ch > 0xFFFF ? 1 : 0;
    std::u32string line = c.before;
    words(line, at);
    line.resize(at - 1);
    line += U' ' + c.across + U' ';
    words(line, c.length);
    line.resize(c.length);
    if (line.back() == U' ') line.back() = c.letters[0];
    SCOPED_TRACE(std::string(c.face) + " format " + std::to_string(c.format) + " \"" +
                 Ucs4ToUtf8(line.substr(at - 4, 12)) + "\"");
    const std::size_t summed = TextCentredBySums(true);
    ExpectAlignedAsQt(c.face, 13, Ucs4ToUtf8(line), c.format);
    if (c.summed) {
      EXPECT_EQ(TextCentredBySums(true) - summed, 1u);
    }
  }
}

// A long line shows in its box a stretch laid out alone only where Qt's items end at the stretch's
// ends or outside it: an item ending for its length before a mark (which then starts the next item
// alone) or a tatweel is one too. Lines shaped whole, so that only the stretch kept for the box
// could differ, and lines cut into parts, cut where the item ends (between a letter and its mark
// too), so that each side is shaped as in its item; aligned to the end that shows the item's end.
TEST(GdiShapedText, StretchesShownAcrossQtsItemEndsDrawAsQtDrawsThem) {
  const std::u32string arabic = U"\u0633\u0645\u0644\u0628\u0646\u0639\u0641\u0643", latin = U"abcdefghi";
  struct Case {
    std::u32string across;  // the word whose third character is at the 4,096th UTF-16 unit
    UINT format;
    const std::u32string* letters = nullptr;  // of the other words (none: Arabic)
  };
  const Case cases[] = {
      {U"\u0633\u0633\u064E\u0633", 0},
      {U"\u0633\u0633\u0640\u0633", 0},
      {U"\u0633\u0633\u0651\u064E\u0633", 0},
      {U"\u0633\u0633\u064E\u0633", DT_RIGHT | DT_RTLREADING},
      {U"\u0633\u0633\u0640\u0633", DT_RIGHT | DT_RTLREADING},
      {U"\u0633\u0633\u0651\u064E\u0633", DT_RTLREADING},
      {U"\u0633\u0633\u064E\u0633", DT_RIGHT},
      {U"af\u0301a", 0, &latin},
      {U"af\u0301\u0323a", DT_RIGHT, &latin},
      {U"af\u0301a", DT_RIGHT | DT_RTLREADING, &latin},
  };
  for (const bool whole : {true, false}) {
    SetShapeWholeLines(whole);
    std::mt19937 random(4098);
    for (const Case& c : cases) {
      const std::u32string& letters = c.letters ? *c.letters : arabic;
      std::u32string line;
      while (line.size() < 4093) {
        for (std::size_t n = 1 + random() % 6; n > 0; --n) line += letters[random() % letters.size()];
        line += U' ';
      }
      line.resize(4093);
      line += U' ' + c.across + U' ';
      while (line.size() < 4103) line += letters[random() % letters.size()];
      SCOPED_TRACE(std::string(whole ? "whole" : "in parts") + ", format " + std::to_string(c.format) + " \"" +
                   Ucs4ToUtf8(line.substr(4090, 12)) + "\"");
      ExpectAlignedAsQt("Tahoma", 13, Ucs4ToUtf8(line), c.format);
    }
  }
  SetShapeWholeLines(false);
}

// A stretch of a long line shown alone lies inside one of Qt's items where every run of one level it
// reaches is shorter than an item, known so without the line's items: Arabic or Hebrew words with
// numbers (each number a level of its own). Seeded lines longer than an item of such words, or of
// such words and then Arabic words without numbers, one run a little longer than an item (an item
// ending among the last few words, inside a word mostly), aligned each way and read either way:
// drawn as Qt draws them and as with the line's items found, the stretches in short runs found
// without them.
TEST(GdiShapedText, StretchesInShortLevelRunsDrawAsQtAndAsWithTheLinesItems) {
  const std::u32string arabic = U"\u0633\u0645\u0644\u0628\u0646\u0639\u0641\u0643",
                       hebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D9\u05DC";
  const UINT formats[] = {0, DT_RTLREADING, DT_RIGHT, DT_RIGHT | DT_RTLREADING, DT_CENTER, DT_CENTER | DT_RTLREADING};
  std::mt19937 random(4099);
  auto word = [&](const std::u32string& letters, std::size_t least) {
    std::u32string w;
    for (std::size_t n = least + random() % 5; n > 0; --n) w += letters[random() % letters.size()];
    return w;
  };
  const std::size_t inShortRuns = TextStretchesInShortLevelRuns();
  Canvas canvas("Tahoma", 13, 2 * kWidth, kHeight);
  for (const UINT format : formats)
    for (int kind = 0; kind < 3; ++kind) {
      const std::u32string& letters = kind == 2 ? hebrew : arabic;
      std::u32string line;
      for (const std::size_t length = (kind == 0 ? 300 : 4200) + random() % 2000; line.size() < length;)
        line += word(letters, 2) + U" " + Utf8ToUcs4(std::to_string(random() % 1000)) + U", ";
      if (kind == 0)
        for (const std::size_t end = line.size() + 4096 + 4 + random() % 60; line.size() < end;)
          line += word(letters, 6) + U" ";
      const std::string text = Ucs4ToUtf8(line);
      SCOPED_TRACE("format " + std::to_string(format) + ", kind " + std::to_string(kind) + ", " +
                   std::to_string(line.size()) + " characters");
      ExpectAlignedAsQt("Tahoma", 13, text, format, false);
      const BothWays drawn = DrawBothWays(
          canvas,
          [&](int) {
            RECT r{10, 5, 2 * kWidth - 10, kHeight};
            return static_cast<std::size_t>(DrawText(canvas.dc, text, &r, format | DT_SINGLELINE | DT_NOPREFIX));
          },
          SetFindLineItemsAlways);
      EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
      if (HasFailure()) return;
    }
  EXPECT_GT(TextStretchesInShortLevelRuns(), inShortRuns);
}

// Qt's item that ends inside a syllable shapes each side apart: the first as a syllable that ends a
// line (a virama shown, a consonant without its vowel sign), the second as one that starts a line (a
// consonant after the virama in its full form, a vowel sign, nukta or anusvara without its letter).
// Lines of Devanagari, Bengali, Tamil, Thai and Khmer words whose 4,096th UTF-16 unit falls at each
// such place (a joiner after a virama too, and one after another joiner inside a ligature), in several
// faces and sizes, aligned each way and read either way: measured and drawn as Qt draws them.
TEST(GdiShapedText, LinesWithAnItemEndInsideASyllableDrawAsQtDrawsThem) {
  const std::u32string devanagari = U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u0932",
                       bengali = U"\u0995\u0996\u0997\u099A\u099C\u09A4\u09A6\u09A8\u09AA\u09AC\u09AE\u09B2",
                       tamil = U"\u0B95\u0B99\u0B9A\u0B9E\u0B9F\u0BA3\u0BA4\u0BA8\u0BAA\u0BAE\u0BAF\u0BB0",
                       thai = U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E0A\u0E14\u0E15\u0E19\u0E1A\u0E21\u0E23",
                       khmer = U"\u1780\u1781\u1782\u1784\u1785\u1787\u178A\u178F\u1791\u1793\u1794\u1798",
                       latin = U"abcdefghijklmnop";
  struct Case {
    const std::u32string& letters;  // of the other words
    std::u32string across;          // the word the item ends inside
    std::size_t split;              // the item ends before across[split]
    Size size;
  };
  const Case cases[] = {
      {devanagari, U"\u0915\u094D\u0937", 2, {"Verdana", 13}},        // a conjunct after its virama
      {devanagari, U"\u0915\u094D\u0937", 1, {"Tahoma", 16}},         // before the virama
      {devanagari, U"\u0915\u093F", 1, {"Arial", 14}},                // a vowel sign shown before its consonant
      {devanagari, U"\u0915\u093E", 1, {"Verdana", 15}},
      {devanagari, U"\u0915\u0941", 1, {"Tahoma", 13}},               // one below
      {devanagari, U"\u0915\u0947", 1, {"Arial", 16}},                // one above
      {devanagari, U"\u0915\u093C", 1, {"Verdana", 14}},              // a nukta
      {devanagari, U"\u0915\u0947\u0902", 2, {"Tahoma", 15}},         // an anusvara after a vowel sign
      {devanagari, U"\u0915\u094D\u0937\u093F", 3, {"Arial", 13}},    // a conjunct's vowel sign
      {devanagari, U"\u0930\u094D\u0915", 2, {"Verdana", 16}},        // a reph's consonant
      {devanagari, U"\u0915\u094D\u200D\u0937", 2, {"Tahoma", 13}},  // a joiner after the virama
      {bengali, U"\u0995\u09CD\u09B7", 2, {"Tahoma", 14}},
      {bengali, U"\u0995\u09BF", 1, {"Arial", 15}},
      {bengali, U"\u0995\u09CB", 1, {"Verdana", 13}},                 // a vowel sign in two halves
      {tamil, U"\u0B95\u0BCA", 1, {"Tahoma", 16}},
      {thai, U"\u0E01\u0E33", 1, {"Tahoma", 13}},
      {khmer, U"\u1780\u17D2\u1780", 1, {"Tahoma", 15}},
      {latin, U"f\u200D\u200Di", 2, {"Verdana", 13}},              // a joiner after a joiner: no ligature
  };
  const UINT formats[] = {0, DT_CENTER | DT_RTLREADING, DT_RIGHT, DT_RTLREADING, DT_CENTER, DT_RIGHT | DT_RTLREADING};
  std::mt19937 random(4096);
  std::size_t next = 0;
  for (const Case& c : cases)
    for (int n = 0; n < 3; ++n) {
      // Centred, the middle of two items shows; else the line's end just past the first.
      const UINT format = formats[next++ % std::size(formats)];
      const std::size_t length = format & DT_CENTER ? 8192 : 4103, at = 4096 - c.split;
      std::u32string line;
      while (line.size() < length) {
        for (std::size_t k = 1 + random() % 5; k > 0; --k) line += c.letters[random() % c.letters.size()];
        line += U' ';
      }
      line.resize(at - 1);
      line += U' ' + c.across + U' ';
      while (line.size() < length) {
        for (std::size_t k = 1 + random() % 5; k > 0; --k) line += c.letters[random() % c.letters.size()];
        line += U' ';
      }
      line.resize(length);
      line.back() = c.letters[0];
      SCOPED_TRACE(std::string(c.size.face) + " " + std::to_string(c.size.px) + " format " + std::to_string(format) +
                   " \"" + Ucs4ToUtf8(c.across) + "\" split " + std::to_string(c.split));
      ExpectAlignedAsQt(c.size.face, c.size.px, Ucs4ToUtf8(line), format);
    }
}

// Separators in one line as Qt's one-line layout draws them: a paragraph separator between words
// read left to right takes no room in a paragraph read either way, one between words read right to
// left none in the line's width while the words beyond it are drawn a space's width further, and a
// line separator ends what the line shows (the spaces and controls before it in no line's width).
TEST(GdiShapedText, SeparatorsInOneLineDrawAsQtDrawsThem) {
  struct Case {
    const char* face;
    std::string text;
    UINT format;
  };
  const Case cases[] = {
      {"Tahoma", "ab\u2029cd", DT_RTLREADING},
      {"Tahoma", "ab\u2029cd", DT_RIGHT | DT_RTLREADING},
      {"Courier New", "ab\u2029\u05D2\u05D3", DT_RTLREADING},
      {"Courier New", "ab \u2029\u2029 cd", DT_RTLREADING},
      {"Tahoma", "ab\u2028cd", 0},
      {"Tahoma", "ab\u2028cd", DT_RIGHT},
      {"Tahoma", "ab\u2028cd", DT_RTLREADING},
      {"Tahoma", "\u05D0\u05D1\u2028\u05D2\u05D3", DT_CENTER},
      {"Tahoma", "\u0645\u0631\u2028\u062D\u0628\u0627", DT_RIGHT | DT_RTLREADING},
      {"Tahoma", "\u05D0\u05D1\u2029\u05D2\u05D3", DT_RTLREADING},
      {"Tahoma", "\u05D0\u05D1\u2029\u05D2\u05D3", DT_CENTER | DT_RTLREADING},
      {"Tahoma", "\u0645\u0631\u2029\u062D\u0628", DT_RIGHT | DT_RTLREADING},
      {"Courier New", "\u05D0\u05D1\u2029cd", DT_RTLREADING},
      {"Verdana", "\u05D0 \u2029\u2029 \u05D2\u05D3 12", DT_CENTER | DT_RTLREADING},
      // Spaces beside the separator, and line ends among words of a face Qt draws as boxes.
      {"Tahoma", "\u05D0\u05D1 \u2029 \u05D0\u05D1", DT_RTLREADING},
      {"Tahoma", "\u05D0\u05D1 \u2029", DT_RIGHT | DT_RTLREADING},
      {"Tahoma", "\u05D0\u05D1 \u2029 \u0784\u07AA\u0785", DT_CENTER | DT_RTLREADING},
      {"Tahoma", "\n \u05D0\u05D1 \u2029 \u0784\u07AA\u0785 \f \r", DT_RTLREADING},
      // Spaces and controls before a line separator: Qt leaves them out of the line's width, but
      // not a no-break space nor what stands before one.
      {"Tahoma", "ab  \r\u2028", 0},
      {"Verdana", "12\x01\v\f\u2028cd", DT_CENTER},
      {"Tahoma", "\v\f\r\r\r\u2028", DT_RIGHT},
      {"Tahoma", "ab\r\u00A0\u2028", DT_RIGHT},
      {"Verdana", "12 office\r\u202F\u2003\u2028cd", DT_CENTER},
      // A control before a line separator in one cluster with a joiner, a mark or a tag after it in
      // its face: Qt draws neither (the cluster reaches past where its line's length ends).
      {"Verdana", "ab\v\u200D\u2028cd", 0},
      {"Noto Sans", "\v\u0301\u2028", DT_RIGHT},
      {"Verdana", "ab\v\u200D\u2665\u2028", DT_CENTER},
      {"Tahoma", "ab\v\U000E0041\u2028", 0},
      {"Tahoma", "ab\v\u0301\u2028", DT_RIGHT},
      {"Noto Sans", "\u07CA \u200C\u2028", 0},
      // Read right to left, it takes no room either: the letters before it in its item stand left
      // of where the line's runs put them, those of another item where the runs put them.
      {"Verdana", "ab\v\u200D\u2028\n12\x01", DT_CENTER | DT_RTLREADING},
      {"Tahoma", "\u05D0\u3000\u200D\u2028\u07CA\uFFFF", 0},
      {"Courier New", "\u05D0\u3000\u200D\u2028\u07CA\uFFFF", DT_RIGHT | DT_RTLREADING},
      {"Noto Sans", "\u0645\u0631\u05D0\u05D1\u3000\u200D\u2028\u07CA", DT_CENTER},
      {"Verdana", "\u05D0\u05D1\v\u0301\u2028", DT_RTLREADING},
      // Nothing after a line separator shows, whatever stands there.
      {"Noto Sans", "ab\u2028 \u070F\u0710\u0712", DT_RIGHT},
      {"Tahoma", "\u2028\u00A012", DT_RIGHT},
      {"Verdana", "\v\u2665\uFE0E 1\u20282\u200312\u00A012", DT_CENTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " format " + std::to_string(c.format) + " \"" + c.text + "\"");
    ExpectAlignedAsQt(c.face, 16, c.text, c.format);
  }
}

// A long line read left to right shows nothing after its first line separator, where the spaces
// before it take no room: it is cut to its text before them where nothing there takes its level,
// script or item from what follows. Seeded random long lines of Latin, Thai and Devanagari words
// (marks on spaces among them), digits, signs, brackets and now and then a right-to-left word, with
// a separator (after spaces, a tab, a no-break, ideographic or em space, or a right-to-left word, a
// sign or a number after it, or a bracket before it, now and then) and sometimes a second, aligned every way in boxes of random sizes, in three faces, draw as
// laid out whole: a line that still holds one after that is not cut where its end would show.
TEST(GdiShapedText, LongLinesWithALineSeparatorDrawAsWhole) {
  const std::vector<std::u32string> pieces = {U"word",
                                              U"AVATAR",
                                              U"To",
                                              U"office",
                                              U"12",
                                              U"3.5",
                                              U"(a)",
                                              U"!",
                                              U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
                                              U"\u0E40\u0E1B\u0E47\u0E19",
                                              U"\u0E34\u0E01",
                                              U"\u0928\u092E\u0938\u094D\u0924\u0947",
                                              U"\u093F\u0915",
                                              U"\u0915\u094D\u0937\u093F"};
  const std::u32string hebrew = U"\u05E9\u05DC\u05D5\u05DD";
  const std::u32string beforeSeparator[] = {U"",       U"",       U" ",       U"  ",          U"\t",
                                            U"\u00A0", U"\u3000", U"\u2003 ", U" " + hebrew, U" " + hebrew + U"! ",
                                            U" (" + hebrew, U" " + hebrew + U" 12"};
  const UINT formats[] = {DT_CENTER,
                          DT_CENTER,
                          DT_RIGHT,
                          0,
                          DT_END_ELLIPSIS,
                          DT_CENTER | DT_RTLREADING,
                          DT_RTLREADING,
                          DT_RIGHT | DT_RTLREADING,
                          DT_END_ELLIPSIS | DT_RTLREADING};
  Canvas faces[] = {Canvas("Tahoma", 13, 320, 60), Canvas("Verdana", 13, 320, 60),
                    Canvas("Times New Roman", 13, 320, 60)};
  std::mt19937 random(2028);
  constexpr int kRounds = 24;
  int cut = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::u32string chars;
    const std::size_t separatorAt = 300 + random() % 3000, length = separatorAt + random() % 3000;
    const bool second = random() % 3 == 0;
    while (chars.size() < length) {
      const std::size_t separators = static_cast<std::size_t>(std::count(chars.begin(), chars.end(), U'\u2028'));
      if (chars.size() >= separatorAt && separators < (second ? 2u : 1u)) {
        chars += beforeSeparator[random() % std::size(beforeSeparator)];
        chars += U'\u2028';
      }
      chars += random() % 40 == 0 ? hebrew : pieces[random() % pieces.size()];
      if (random() % 4) chars += U' ';
    }
    const std::string text = Ucs4ToUtf8(chars);
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | formats[random() % std::size(formats)];
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " \"" + text + "\"");
    cut += DrawnCutAsWhole(faces[round % 3], text, box, format, params);
    if (HasFailure()) break;
  }
  // Those shown from their start, and centred ones the units' sums place.
  EXPECT_GE(cut, kRounds / 6);
}

// Long lines of words read either way with a line separator, where what stands about the separator
// decides the levels of what the line shows before it: neutrals after its last word and a word of
// either way after the separator, numbers and their signs, brackets opened on one side and closed on
// the other, marks, tabs, spaces of other widths, a mark of direction, now and then an embedding or
// an isolate, the separator a little before or after where Qt's items end for their length. Seeded
// at random, of mostly Hebrew, Arabic, Latin or mixed words, aligned every way, read either way,
// with and without an ellipsis, in three faces: drawn as laid out whole, and most of those that show
// an end of the line, aligned right or read right to left, cut. Then plainer lines read right to
// left that show an end, centred lines (with a table of spaces hanging before the separator), and
// lines read right to left, mostly against their paragraph, with spaces hanging before the
// separator: drawn as Qt's own line, and cut.
TEST(GdiShapedText, LongLinesOfEitherWayWithALineSeparatorDrawAsWhole) {
  const std::vector<std::u32string> hebrew = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05D0\u05B8\u05D1", U"\u05E2\u05D5\u05DC\u05DD"};
  const std::vector<std::u32string> arabic = {U"\u0645\u0631\u062D\u0628\u0627", U"\u0628\u0650\u0646", U"\u0644\u0627"};
  const std::vector<std::u32string> latin = {U"word", U"office", U"cafe\u0301", U"AVATAR"};
  const std::vector<std::u32string> numbers = {U"12", U"3.5", U"\u0661\u0662", U"1,000"};
  const std::vector<std::u32string> about = {U"!",  U".",      U", ",     U"(",      U")",      U"[",      U"]",
                                             U"%",  U"$",      U"+",      U"-",      U"/",      U"\u00A0", U"\u3000",
                                             U"\u2003", U"\t", U" ",      U"  ",     U"\u0301", U"\u05B8", U"\u064E",
                                             U"\u200F", U"\u200E", U"\u00AD", U"\r"};
  const std::vector<std::u32string> rare = {U"\u202B", U"\u202C", U"\u2067", U"\u2069", U"\u2029"};
  const std::vector<std::u32string>* kinds[] = {&hebrew, &arabic, &latin, &numbers};
  const auto MarkOnItsOwn = [](char32_t c) { return c == U'\u0301' || c == U'\u05B8' || c == U'\u064E'; };
  Canvas faces[] = {Canvas("Tahoma", 13, 320, 60), Canvas("Verdana", 13, 320, 60),
                    Canvas("Times New Roman", 13, 320, 60)};
  std::mt19937 random(8232);
  constexpr int kRounds = 48;
  int endShown = 0, endCut = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Words of one kind most of the time, of any kind now and then.
    const std::size_t main = random() % 4;
    auto word = [&] {
      const std::vector<std::u32string>& from = *kinds[random() % 3 ? main : random() % 4];
      return from[random() % from.size()];
    };
    auto piecesAbout = [&] {
      std::u32string s;
      for (std::size_t k = random() % 4; k > 0; --k)
        s += random() % 12 ? about[random() % about.size()] : rare[random() % rare.size()];
      return s;
    };
    // Now and then just short of, at or past where an item of a line of one level ends.
    const std::size_t separatorAt = random() % 3 ? 300 + random() % 3000 : 4090 + random() % 12;
    // Most lines hold no tab, control or mark on a space after the separator (a line that does is
    // laid out whole), and more after it than before.
    const bool plainAfter = random() % 4 != 0;
    auto filler = [&](bool plain) {
      const std::u32string& a = about[random() % about.size()];
      if (random() % 6) return word();
      return plain && (a[0] < U' ' || a[0] == U'\u00AD' || MarkOnItsOwn(a[0])) ? std::u32string(U"!") : a;
    };
    std::u32string chars;
    while (chars.size() < separatorAt) {
      chars += filler(false);
      if (random() % 5) chars += U' ';
    }
    chars.resize(separatorAt);
    chars += piecesAbout() + U"\u2028" + piecesAbout();
    const std::size_t length = 3 * chars.size() + random() % 1000;
    while (chars.size() < length) {
      chars += filler(plainAfter);
      if (random() % 5) chars += U' ';
      if (random() % 200 == 0) chars += U'\u2028';
    }
    const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | aligns[random() % 3] | (random() % 2 ? DT_RTLREADING : 0u) |
                        (random() % 3 == 0 ? DT_END_ELLIPSIS : 0u);
    const auto [params, box] = RandomBox(random);
    const std::string text = Ucs4ToUtf8(chars);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " \"" + text + "\"");
    const bool cut = DrawnCutAsWhole(faces[round % 3], text, box, format, params);
    if ((format & (DT_RIGHT | DT_RTLREADING)) && !(format & (DT_CENTER | DT_END_ELLIPSIS))) {
      ++endShown;
      endCut += cut;
    }
    if (HasFailure()) break;
  }
  EXPECT_GE(endCut, endShown / 4) << endShown << " showing an end";

  // Plainer lines read right to left, aligned left (the end before the separator shows) or right
  // (the start shows, the line standing where the room Qt's line leaves beside the separator puts
  // it): mostly Hebrew words, now and then Arabic or Latin ones, numbers and signs, the separator
  // after a space, a sign, a number or a word, more words after it. Drawn as Qt's own line inside
  // the box (what follows the separator shows nowhere), and cut to what shows.
  const std::vector<std::u32string> plainer = {U"!", U"12", U"3.5", U"1,000", U"%", U"-"};
  const std::u32string beforeSeparator[] = {U"", U" ", U"  ", U"! ", U" 12 "};
  const char* faceNames[] = {"Tahoma", "Verdana", "Times New Roman"};
  // Draws a line in a random box, expecting Qt's own line there: the characters put in place.
  auto placedAsQt = [&](const char* rounds, int round, const std::u32string& chars, UINT format) {
    const std::string text = Ucs4ToUtf8(chars);
    SCOPED_TRACE(std::string(rounds) + " round " + std::to_string(round) + " format " + std::to_string(format) + " \"" +
                 text + "\"");
    std::size_t placed = 0;
    EXPECT_EQ(DifferingFromQtInBox(faces[round % 3], faceNames[round % 3], 13, text, RandomBox(random).second, format,
                                   placed),
              0);
    return placed;
  };
  int rtlLines = 0, rtlLinesCut = 0;
  for (int round = 0; round < 18; ++round) {
    std::u32string chars;
    const std::size_t separatorAt = 1200 + random() % 2000;
    while (chars.size() < separatorAt) {
      const std::vector<std::u32string>& from = random() % 8 == 0 ? plainer : *kinds[random() % 8 ? 0 : random() % 3];
      chars += from[random() % from.size()] + U" ";
    }
    chars += beforeSeparator[random() % std::size(beforeSeparator)] + U"\u2028";
    while (chars.size() < 2 * separatorAt) {
      const std::vector<std::u32string>& from = *kinds[random() % 3];
      chars += from[random() % from.size()] + (random() % 4 ? U" " : U"");
    }
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING | (round % 2 ? DT_RIGHT : 0u);
    // The box shows a few dozen characters of more than 1,200 before the separator.
    ++rtlLines;
    rtlLinesCut += placedAsQt("plainer", round, chars, format) < 1000;
    if (HasFailure()) break;
  }
  EXPECT_GE(rtlLinesCut, rtlLines * 3 / 4);

  // Centred lines, whose box shows the middle of what stands before the separator, beside the room
  // Qt's line leaves for it: read right to left, mostly Hebrew (or Arabic) words, now and then
  // numbers, signs or a Latin word; read left to right, mostly Latin words with now and then a sign
  // or number, and a Hebrew word on both sides of the separator (which the line then keeps); words
  // of any kind after the separator. The separator after a word, a sign or a number, or after
  // spaces that hang there (after a number too), in boxes with margins. Drawn as laid out whole
  // and as Qt's own line inside the box, and most of them cut to what shows, with spaces hanging or
  // not.
  const std::u32string centredBefore[] = {U"", U"!", U" 12", U"%", U"", U" ", U"! ", U" 12 "};
  int centred = 0, centredCut = 0, centredHanging = 0, centredHangingCut = 0;
  for (int round = 0; round < 24; ++round) {
    const bool rtl = round % 4 != 3;
    const std::size_t main = rtl ? (round % 8 == 4 ? 1 : 0) : 2;
    std::u32string chars;
    const std::size_t separatorAt = 1200 + random() % 2000;
    while (chars.size() < separatorAt) {
      const std::vector<std::u32string>& from = random() % 8 == 0 ? plainer : random() % 8 ? *kinds[main] : latin;
      chars += from[random() % from.size()] + U" ";
    }
    if (!rtl) chars += hebrew[random() % hebrew.size()];
    chars += centredBefore[random() % std::size(centredBefore)];
    const bool hanging = chars.back() == U' ';
    chars += U"\u2028";
    while (chars.size() < 2 * separatorAt) {
      const std::vector<std::u32string>& from = *kinds[rtl ? random() % 3 : 0];
      chars += from[random() % from.size()] + U" ";
    }
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_CENTER | (rtl ? DT_RTLREADING : 0u);
    Canvas& canvas = faces[round % 3];
    const char* face = faceNames[round % 3];
    const std::string text = Ucs4ToUtf8(chars);
    SCOPED_TRACE("centred round " + std::to_string(round) + " format " + std::to_string(format) + " \"" + text + "\"");
    const auto [params, box] = RandomBox(random);
    const bool cut = DrawnCutAsWhole(canvas, text, box, format, params);
    if (HasFailure()) break;
    (hanging ? centredHanging : centred) += 1;
    (hanging ? centredHangingCut : centredCut) += cut;
    EXPECT_EQ(DiffersFromQtCentred(canvas, face, text, box, params, rtl), 0);
    if (HasFailure()) break;
  }
  EXPECT_GE(centredCut, centred * 3 / 4);
  EXPECT_GE(centredHangingCut, centredHanging * 3 / 4);

  // Read left to right, centred, words read right to left with a number and spaces that hang after
  // it before the separator: Qt's line puts what stands before the spaces further than their
  // widths, so the line is not kept as its text before them.
  const std::u32string words[] = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u05D0\u05D1"};
  const std::u32string afterNumber[] = {U" 12 ", U"12  ", U" 3.5 ", U" 12! ", U" \u0661\u0662 "};
  for (const std::u32string& before : afterNumber)
    for (const int f : {0, 2}) {
      std::u32string chars;
      for (std::size_t k = 0; chars.size() < 2000; ++k) chars += words[(k * 7 + k / 3) % 3] + U" ";
      chars.pop_back();
      chars += before + U"\u2028";
      for (std::size_t k = 0; chars.size() < 4000; ++k) chars += words[k % 3] + U" ";
      const std::string text = Ucs4ToUtf8(chars);
      SCOPED_TRACE(std::string(faceNames[f]) + " \"" + Ucs4ToUtf8(before) + "\" before the separator");
      const RECT box{40, 10, 280, 40};
      const DRAWTEXTPARAMS params;  // no margins
      DrawnCutAsWhole(faces[f], text, box, DT_SINGLELINE | DT_NOPREFIX | DT_CENTER, params);
      EXPECT_EQ(DiffersFromQtCentred(faces[f], faceNames[f], text, box, params, false), 0);
    }

  // Centred lines with spaces hanging before the separator (one to three, an em space, after a word,
  // a sign or a number), read right to left of Hebrew words, or left to right of Latin words with a
  // Hebrew word on both sides of the separator, in three faces and boxes with margins: Qt gives the
  // first space room where its line shows it, outside its width, which puts all that stands right of
  // it further. Drawn as laid out whole and as Qt's own line, and cut: a few characters put in place.
  const std::u32string hangingSpaces[] = {
      U" ", U"  ", U"   ", U"\u2003", U" \u2003", U" 12 ", U"12  ", U" \u0661\u0662 ", U"! "};
  const RECT hangingBoxes[] = {{40, 10, 280, 40}, {5, 4, 90, 30}, {100, 20, 113, 50}};
  for (const bool rtl : {true, false})
    for (std::size_t h = 0; h < std::size(hangingSpaces); ++h)
      for (int f = 0; f < 3; ++f) {
        std::u32string chars;
        for (std::size_t k = h + f; chars.size() < 1500 + 300 * h; ++k)
          chars += (rtl || k % 9 == 0 ? hebrew : latin)[k % 3] + U" ";
        chars.pop_back();
        if (!rtl) chars += U" " + hebrew[h % 3];
        chars += hangingSpaces[h] + U"\u2028";
        for (std::size_t k = h; chars.size() < 3200 + 200 * h; ++k) chars += (k % 2 ? hebrew : latin)[k % 3] + U" ";
        const std::string text = Ucs4ToUtf8(chars);
        const RECT& box = hangingBoxes[(h + f) % 3];
        DRAWTEXTPARAMS params;
        params.iLeftMargin = static_cast<int>(h % 3);
        params.iRightMargin = f;
        const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_CENTER | (rtl ? DT_RTLREADING : 0u);
        SCOPED_TRACE(std::string(faceNames[f]) + (rtl ? " right to left, \"" : " left to right, \"") +
                     Ucs4ToUtf8(hangingSpaces[h]) + "\" before the separator");
        faces[f].Clear();
        RECT r = box;
        const std::size_t before = TextPlacedCharacters();
        DrawTextEx(faces[f].dc, text, &r, format, &params);
        EXPECT_LT(TextPlacedCharacters() - before, 400u);
        EXPECT_EQ(DiffersFromQtCentred(faces[f], faceNames[f], text, box, params, rtl), 0);
        DrawnCutAsWhole(faces[f], text, box, format, params);
      }

  // Lines read right to left of mostly Latin words (read against the paragraph) or of words of
  // every kind, aligned left or right, the separator after spaces that hang before it, a sign or a
  // number, words of either way after it. Qt gives the first hanging space room where its line
  // shows it, which moves what stands right of it: read right to left, the spaces stand left of
  // the line's last run before the separator. An end kept of a thousand characters or more is laid
  // out in parts, which must carry that room. Drawn as Qt's own line inside the box, and most of
  // them cut.
  const std::u32string hanging[] = {U" ", U"  ", U"   ", U"! ", U" 12 ", U"\u2003", U" \u3000", U"12"};
  int rtlHanging = 0, rtlHangingCut = 0;
  for (int round = 0; round < 16; ++round) {
    const bool mixed = random() % 4 == 0;
    auto word = [&] {
      const unsigned r = random() % 20;
      const std::vector<std::u32string>& from = mixed ? *kinds[r % 4] : r < 17 ? latin : r < 19 ? hebrew : plainer;
      return from[random() % from.size()];
    };
    std::u32string chars;
    const std::size_t separatorAt = 1000 + random() % 2500;
    while (chars.size() < separatorAt) chars += word() + U" ";
    chars.pop_back();
    chars += hanging[random() % std::size(hanging)] + U"\u2028" + word();
    const std::size_t length = separatorAt + 200 + random() % 1500;
    while (chars.size() < length) chars += word() + (random() % 4 ? U" " : U"");
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING | (random() % 3 ? DT_RIGHT : 0u);
    ++rtlHanging;
    rtlHangingCut += placedAsQt("hanging", round, chars, format) < chars.size() / 2;
    if (HasFailure()) break;
  }
  EXPECT_GE(rtlHangingCut, rtlHanging / 2);
}

// A long line laid out whole (unclipped, or on the test switch's road) shows what Qt's line shows:
// nothing after its line separator, as a shorter line laid out whole by one layout does. Lines of
// 1,200 to 5,000 characters of Hebrew words with a Latin one now and then, the separator right
// after a word, a number or a sign near the start or in the middle, read either way, aligned every
// way, clipped and not: drawn as Qt's own line, inside the box (everywhere when unclipped). Then
// seeded lines with spaces hanging before the separator (one to three, an em or an ideographic
// space, after a word, a sign or a number), words of either way on both sides of it: Qt gives the
// first of them room where its line shows it and moves what stands right of it that much further,
// which a part laid out alone does among its own pieces only.
TEST(GdiShapedText, LongLinesLaidOutWholeShowNothingAfterALineSeparator) {
  const std::vector<std::u32string> hebrew = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u05D0\u05D1"};
  const std::vector<std::u32string> latin = {U"word", U"office", U"AVATAR"};
  auto words = [&](std::size_t length, std::size_t seed) {
    std::u32string s;
    for (std::size_t k = seed; s.size() < length; ++k) {
      if (!s.empty()) s += U' ';
      s += k % 5 == 0 ? latin[k % 3] : hebrew[k % 3];
    }
    return s;
  };
  constexpr int kPicture = 2 * kWidth;
  Canvas canvas("Tahoma", 13, kPicture, 2 * kHeight);
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  const RECT box{10, 5, kPicture - 10, 2 * kHeight};
  // Pixels that differ from Qt's drawing of the line, placed as the alignment places its width.
  auto differing = [&](const std::string& text, UINT format) {
    const bool rtl = (format & DT_RTLREADING) != 0;
    const int advance = ReferenceTextLine("Tahoma", 13, text, POINT{0, 5}, tm.tmAscent, rtl, 1, 1).Advance;
    const TReferenceLine qt = ReferenceTextLine("Tahoma", 13, text, POINT{AlignedIn(box, format, advance), box.top},
                                                tm.tmAscent, rtl, kPicture, 2 * kHeight);
    SetShapeLongTextsWhole((format & DT_NOCLIP) == 0);
    canvas.Clear();
    RECT r = box;
    DrawText(canvas.dc, text, &r, format);
    SetShapeLongTextsWhole(false);
    const std::vector<Pixel> drawn = canvas.Pixels();
    int n = 0;
    for (int y = 0; y < canvas.height; ++y)
      for (int px = 0; px < canvas.width; ++px) {
        const bool inBox = y >= box.top && y < box.bottom && px >= box.left && px < box.right;
        const std::size_t i = static_cast<std::size_t>(y * canvas.width + px);
        n += ((format & DT_NOCLIP) || inBox) && drawn[i] != qt.Pixels[i];
      }
    return n;
  };
  struct Case {
    std::size_t before, after;
    const char32_t* atSeparator;
  };
  const Case cases[] = {{30, 1200, U"\u2028"}, {1500, 1500, U"\u2028"}, {2400, 2600, U" 12\u2028"},
                        {1800, 1200, U"!\u2028"}};
  const UINT aligns[] = {0u, static_cast<UINT>(DT_CENTER), static_cast<UINT>(DT_RIGHT)};
  for (const Case& c : cases) {
    const std::string text = Ucs4ToUtf8(words(c.before, c.before) + c.atSeparator + words(c.after, 7));
    for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)})
      for (const UINT align : aligns)
        for (const UINT clip : {0u, static_cast<UINT>(DT_NOCLIP)}) {
          const UINT format = DT_SINGLELINE | DT_NOPREFIX | reading | align | clip;
          SCOPED_TRACE(std::to_string(c.before) + " before the separator, format " + std::to_string(format));
          EXPECT_EQ(differing(text, format), 0);
        }
  }

  const std::u32string hanging[] = {U" ", U"  ", U"   ", U"\u2003", U" \u3000", U"! ", U" 12 "};
  std::mt19937 random(2028);
  for (int round = 0; round < 24; ++round) {
    // Hebrew words with a Latin one now and then, Latin words with a Hebrew one, or both alike.
    const unsigned kind = random() % 3;
    auto word = [&] {
      const unsigned r = random() % 8;
      const bool other = r == 0;
      const std::vector<std::u32string>& from = kind == 2 ? (r < 4 ? hebrew : latin)
                                                : kind == 0 ? (other ? latin : hebrew)
                                                            : (other ? hebrew : latin);
      return from[random() % from.size()];
    };
    std::u32string chars;
    const std::size_t separatorAt = 1100 + random() % 2000;
    while (chars.size() < separatorAt) chars += word() + U" ";
    chars.pop_back();
    chars += hanging[random() % std::size(hanging)] + U"\u2028";
    const std::size_t length = chars.size() + 100 + random() % 1000;
    while (chars.size() < length) chars += word() + U" ";
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | (random() % 2 ? DT_RTLREADING : 0u) | aligns[random() % 3] |
                        (random() % 2 ? DT_NOCLIP : 0u);
    const std::string text = Ucs4ToUtf8(chars);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " \"" + text + "\"");
    EXPECT_EQ(differing(text, format), 0);
    if (HasFailure()) break;
  }
}

// Lines with a line separator measure what Qt's line shows: the text before the separator, without
// the spaces that hang before it. A line of 1,024 characters or more is laid out in parts, which
// must not add what follows the separator. DrawText's box, the extent and the extent's last sum
// against Qt's line width, read either way, of words of either way, digits and spaces before the
// separator, for lines on both sides of that length, the separator near the start or the middle.
TEST(GdiShapedText, LongLinesWithALineSeparatorMeasureWhatTheyShow) {
  const std::u32string latin[] = {U"word", U"office", U"To", U"AVATAR"};
  const std::u32string hebrew[] = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u05D0\u05D1"};
  const std::u32string arabic[] = {U"\u0645\u0631\u062D\u0628\u0627", U"\u0628\u0650\u0646", U"\u0644\u0627"};
  const std::u32string digits[] = {U"12", U"3.5", U"1,000", U"2026"};
  const std::u32string mixed[] = {U"word", U"\u05E9\u05DC\u05D5\u05DD", U"12", U"\u0645\u0631\u062D\u0628\u0627"};
  struct Case {
    const char* name;
    std::span<const std::u32string> words;
    std::size_t length;
    int separatorPercent;
    std::u32string beforeSeparator;
  };
  const Case cases[] = {
      {"latin", latin, 1000, 50, U""},         {"latin", latin, 1100, 50, U""},
      {"latin", latin, 5000, 10, U"  "},       {"hebrew", hebrew, 1000, 50, U""},
      {"hebrew", hebrew, 1100, 50, U" "},      {"hebrew", hebrew, 20000, 50, U""},
      {"hebrew", hebrew, 5000, 2, U"\u3000 "}, {"arabic", arabic, 1100, 10, U""},
      {"arabic", arabic, 5000, 50, U"  "},     {"digits", digits, 1100, 50, U" "},
      {"digits", digits, 5000, 10, U""},       {"mixed", mixed, 1000, 50, U" "},
      {"mixed", mixed, 1100, 50, U""},         {"mixed", mixed, 20000, 10, U"\u2003"},
      {"hebrew", hebrew, 5000, 50, U"! "},     {"latin", latin, 1100, 50, U"\u00A0 "},
      {"arabic", arabic, 20000, 50, U"( "},    {"mixed", mixed, 5000, 50, U"12. "},
      {"digits", digits, 1000, 50, U"%  "},    {"digits", digits, 1100, 50, U"%  "},
  };
  for (const Case& c : cases) {
    std::u32string chars;
    const std::size_t separatorAt = c.length * static_cast<std::size_t>(c.separatorPercent) / 100;
    for (std::size_t k = 0; chars.size() < c.length; ++k) {
      if (chars.size() < separatorAt && chars.size() + c.words[k % c.words.size()].size() + 1 >= separatorAt) {
        chars += c.words[k % c.words.size()] + c.beforeSeparator + U"\u2028";
        continue;
      }
      chars += c.words[(k * 7 + k / 3) % c.words.size()];
      chars += U' ';
    }
    chars.resize(c.length);
    const std::string text = Ucs4ToUtf8(chars);
    for (const auto& [face, px] : {std::pair("Tahoma", 13), std::pair("Times New Roman", 16)})
      for (const bool rtl : {false, true}) {
        SCOPED_TRACE(std::string(face) + " " + c.name + " " + std::to_string(c.length) + " separator at " +
                     std::to_string(separatorAt) + (rtl ? " right to left" : " left to right"));
        Canvas canvas(face, px);
        const int qt = ReferenceTextLine(face, px, text, POINT{0, 0}, 0, rtl, 1, 1).Advance;
        RECT calc{0, 0, 0, 0};
        DrawText(canvas.dc, text, &calc, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT | (rtl ? DT_RTLREADING : 0u));
        EXPECT_EQ(calc.right, qt);
        if (rtl) continue;  // the extents read left to right
        SIZE size{};
        GetTextExtentPoint32(canvas.dc, text, &size);
        EXPECT_EQ(size.cx, qt);
        std::vector<int> sums(chars.size());
        int fit = 0;
        GetTextExtentExPoint(canvas.dc, text, 1 << 30, &fit, sums.data(), &size);
        EXPECT_EQ(size.cx, qt);
        EXPECT_EQ(sums.back(), qt);
      }
  }
}

// Controls and noncharacters in a paragraph read right to left, aligned every way: a line feed,
// carriage return or form feed at a run's end, whose room the line's runs leave inside that run
// only; a noncharacter Qt draws twice apart; a digit after a noncharacter in a word read left to
// right, whose carets Qt gives elsewhere; spaces and controls before a line separator, which Qt
// hangs beyond the line's end; a joiner after a letter and a mark after a control or a space, which
// Qt shapes with what stands before them. The same lines again after other lines and after the
// caches are forgotten: what they draw does not depend on what the process met before.
TEST(GdiShapedText, ControlsAndNoncharactersReadRightToLeftDrawAsQtDrawsThem) {
  struct Case {
    const char* face;
    int px;
    std::string text;
  };
  const Case cases[] = {
      {"Tahoma", 16, "\n"},
      {"Tahoma", 16, "\U0001FFFE"},
      {"Tahoma", 16, "\r\x01\u2029\f"},
      {"Tahoma", 20, "\U0001FFFEab\u0645\u0631\r"},
      {"Times New Roman", 16, "\f\u07CA\u07CBab\x1F\u05D0\u05D1\r"},
      {"Courier New", 20, " \u0915\u093F\u0645\u0631\f"},
      {"Noto Sans", 20, "\u0915\x0B\U0001FFFE\f\u0915"},
      {"Noto Sans", 11, "\U0001FFFEab\u0645\u0631\u05D0\u05D1\n\x0B"},
      {"Verdana", 16, "a\U0001FFFE1\uFFFE\n"},
      {"Verdana", 16, "ab\U0001FFFE\U0010FFFE12\uFFFE\n"},
      // A digit that ends a number before a control, whose carets are the control's.
      {"Verdana", 11, "\uFFFF\u0915\u093F\U0001FFFE12\v\U0010FFFE\n"},
      // Spaces and controls before a line separator, which Qt hangs outside the line: a box it draws
      // there wider than the last letter, and words of another direction after them.
      {"Tahoma", 16, "\v\v\r\v\n\u2028"},
      {"Courier New", 20, "\u05D0\u05D1\n \r\v\u2028"},
      {"Tahoma", 11, "\u0645\u0631\x01\v\n \u2028"},
      {"Verdana", 16, "\u0645\u0631\v\u2028"},
      {"Noto Sans", 11, "\u0645\u0631\u062D\u0628\u0627\v\v\u2028\u0645"},
      {"Tahoma", 16, "ab \u0645\u0631\u3000\u2028"},
      {"Verdana", 20, "12 \u05D0\u05D1 \u2002\u2028"},
      // Boxes and spaces hanging wider than the letters beside them.
      {"Tahoma", 16, "il\v\u2028"},
      {"Courier New", 13, "\u0627\u3000\u2028ab\x1F\u07C1\u0915"},
      {"Times New Roman", 20, "\u05D0\u200C\u3000\u2028\f\u07C1\f"},
      // A joiner after a letter, and a mark after a control or a space, which Qt shapes in one
      // cluster with what stands before them: its glyphs where the whole line has them.
      {"Verdana", 20, "\nab\u200D"},
      {"Noto Sans", 20, "ab\u200C\r"},
      {"Tahoma", 20, "12\u200C\r"},
      {"Tahoma", 16, "\u2029ab\u200D"},
      {"Times New Roman", 20, "\u00A0\u0915\u200D\u2029"},
      {"Noto Sans", 16, "\x01\u0301"},
      {"Verdana", 11, "\x1F\u0301"},
      // Boxes of noncharacters (or a joiner) apart in the text that Qt's runs of each hand at one
      // place: each its own, no ligature's; and a box with a joiner Qt shapes in one cluster, which
      // goes where its carets have it with the joiner.
      {"Tahoma", 16, "\f\uFFFE\u07CB\U0001FFFE"},
      {"Courier New", 13, "\f\u3000\uFFFF\u07C1\U0001FFFE\x1F\U0010FFFE\uFFFE"},
      {"Courier New", 13, "\u0915\u093F\uFFFE\f\u200D\u07CA\u07CB "},
      {"Verdana", 16, "\uFFFE\uFFFF\u0301\uFFFE\n\u0301"},
      {"Verdana", 13, "\u2029\v\v\n\u200D12\uFFFF"},
      {"Verdana", 16, "\u00A0\v\n\u200D"},
      {"Noto Sans", 13, "\x1F\u200D\U0001FFFE\u200C\n \u05D0\u05D1"},
      // A mark or joiner after a line end, which Qt draws where the control stands, not at the
      // control's room the carets give.
      {"Verdana", 20, "\u05D0\u05D1\f\u200D"},
      // A mark after a joiner on a letter, which the joiner parts from the letter's face: the line's
      // runs put it where Qt draws it, and the line end's room they leave moves the letter only.
      {"Noto Sans", 16, "12\u05D0\u05D1\u200D\u0301\n\uFFFF"},
      {"Noto Sans", 16, "\u05D0\u05D1\u200D\u0301\n"},
      {"Noto Sans", 13, "\u05D0\u200D\u0301\r"},
      {"Noto Sans", 21, "\u0645\u0631\u200D\u0301\f"},
      {"Noto Sans", 16, "\u05D0\u05D1\u200C\u0301\n"},
      {"Tahoma", 20, "\u07CA\u07CB\u00A0\f\u0301"},
      {"Courier New", 13, "\u07C1\r\u0301\n\u0301"},
      // A line end's room in that cluster, which Qt shares out among its carets: the line end stands
      // at its own edges, not at the caret inside the cluster after it.
      {"Noto Sans", 16, "\n\u0301\u07CA\u07CB"},
      {"Tahoma", 13, "\u07C1\u200D12\r\u200Dab"},
      {"Arial", 16, "\u07C1\r\u200D\u200C\U0010FFFE\U0001FFFE"},
      {"Verdana", 13, "\u07C1\u0645\u0631\n\u0301\uFFFE\U0010FFFE"},
      // Marks that start the paragraph before spaces and a line end: Qt draws them where the whole
      // line has them, a range of them standing the line end's room further; the first where its
      // caret stands, though the line's runs put a fallback face's run the line end's advance further.
      {"Noto Sans", 20, "\u0301\u00A0\u00A0\n12 "},
      {"Verdana", 13, "\u0301 \f\v\u07CA\u07CB\uFFFF\u200D\uFFFE"},
      {"Tahoma", 20, "\u0301\u00A0\u0301\n\u0915\u093F"},
      {"Courier New", 11, "\u0301\u00A0\f\U0001FFFE\u07C1ab"},
      {"Tahoma", 21, "\u0301 \uFFFE\f"},
      {"Arial", 21, "\u0301\u00A0\f"},
      {"Courier New", 11, "\u0301 \f\u200C\x01\n"},
      {"Times New Roman", 16, "\u0301\v\v\fab"},
      {"Tahoma", 16, "\u0301\n\u200D"},
      // A mark on a space after them, which Qt draws in an item of its own at the space's left edge:
      // the line end's room that puts the first mark's face further does not move it.
      {"Noto Sans", 13, "\u0301\u3000\u0301\f\u0645\u0631"},
      {"Noto Sans", 16, "\u0301\u3000\u0301\n\u0645\u0631"},
      {"Tahoma", 13, "\u0301\u3000\u0301\r\u05D0\u05D1"},
      {"Tahoma", 16, "\u0301\u2003\u0301\n\u05D0"},
      {"Arial", 11, "\u0301\u3000\u0301\f"},
      {"Times New Roman", 16, "\u0301\u3000\u0301\n12"},
      {"Courier New", 13, "\u0301\u3000\u0301\r\u0915\u093F"},
      // A mark of a monospaced face whose glyph classes call it a mark: it advances nothing, and its
      // origin is at its caret.
      {"Courier New", 21, "\u0301\u0645\u0631\u2029"},
      // Marks or joiners at the line's start or after a line end, which the line's runs put further by
      // the room the line end's glyph has in its item: Qt draws them at their caret.
      {"Tahoma", 13, "\u2003\u0915\u093F\r\u0301\r\u2029"},
      {"Tahoma", 11, "\u200D\u200D\u0301\u2029\u200D\u200D"},
      {"Arial", 11, "\U0001FFFE\x01\f\u0301\u0301\u2029"},
      // A mark or joiner on a box beside a line end: the ranges Qt hands stand the line end's room
      // further, the box's holding its mark's glyph and the mark's the box's.
      {"Verdana", 13, "\x01\u0301\U0010FFFE\u200D\n"},
      {"Verdana", 11, "\U0010FFFE\u200D\v\n \uFFFE"},
      // A mark or joiner on a space, a box or a control, whose glyphs Qt gives mark first: the ranges
      // before it leave out its room, and the two boxes they may hand at one place are each its own.
      {"Verdana", 16, "\v \u200D"},
      {"Noto Sans", 16, "\uFFFE\u00A0\uFFFE\U0010FFFE\u200D"},
      {"Tahoma", 16, "12\x01\u2003\u200D"},
      {"Noto Sans", 11, "\uFFFE\u00A0\x1F\u0301"},
      {"Noto Sans", 13, "\v\uFFFF\x1F\u2003\U0001FFFE\u0301"},
      // A joiner beside a line end that Qt draws as a box, or on a dotted circle: it takes that
      // glyph's room, which sorted before the line end it stands with would be left out.
      {"Verdana", 13, "\u200C\n12\u07C1\u05D0\u05D112"},
      {"Tahoma", 11, "\u200C\f\x1F\u07C1\u05D0\u05D1"},
      {"Noto Sans", 21, "\f\u200D\u2029\u2003"},
      {"Verdana", 11, "\n\u200D\r\uFFFE\U0001FFFE"},
      // A joiner Qt shapes in one cluster with the line end before it, the cluster keeping the line
      // end's blank glyph and its advance: the joiner takes that room, though another line end
      // stands at its place.
      {"Noto Sans", 13, "\r\u200D\r"},
      {"Noto Sans", 11, "\u2029\u200D\r"},
      {"Noto Sans", 13, "\f\u2029\u200D\u2029\v"},
      {"Noto Sans", 21, "\u00A0\u2029\u200D\nab"},
      // A piece of several of Qt's clusters (two non-joiners, each on a dotted circle) or of a letter
      // and a sign in a run of its own: it spans its first character's leading caret to its last one's
      // trailing caret.
      {"Arial", 11, "\u200C\u200C\u2029\u00A0\u07C1"},
      {"Verdana", 21, "\u200C\u200C\n\u07C1\U0001FFFE\U0001FFFE"},
      {"Courier New", 13, "\u05D1\u093F\r"},
  };
  const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
  // Where the rest of the line stands further right than its width, fit and carets still grow from
  // left to right: no advance is negative, and each cluster starts where the one before it ends.
  const auto growing = [](const Case& c) {
    Canvas canvas(c.face, c.px);
    for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
      for (const int a : GetDrawTextAdvances(canvas.dc, c.text, DT_SINGLELINE | DT_NOPREFIX | reading)) EXPECT_GE(a, 0);
      int x = 0;
      for (const TEXTCLUSTER& k : GetTextClusters(canvas.dc, c.text, reading ? ETO_RTLREADING : 0u)) {
        EXPECT_EQ(k.left, x);
        EXPECT_GE(k.right, k.left);
        x = k.right;
      }
    }
    std::vector<int> dx(Utf8ToUcs4(c.text).size());
    int fit = 0;
    GetTextExtentExPoint(canvas.dc, c.text, 1 << 20, &fit, dx.data(), nullptr);
    EXPECT_TRUE(std::is_sorted(dx.begin(), dx.end()));
    EXPECT_EQ(fit, static_cast<int>(dx.size()));
  };
  const auto all = [&](const char* when) {
    for (const Case& c : cases) {
      for (const UINT align : aligns) {
        SCOPED_TRACE(std::string(when) + ", " + c.face + " " + std::to_string(c.px) + " format " +
                     std::to_string(align) + " " + ::testing::PrintToString(c.text));
        ExpectAlignedAsQt(c.face, c.px, c.text, align | DT_RTLREADING);
      }
      SCOPED_TRACE(std::string(when) + ", " + c.face + " " + std::to_string(c.px) + " " + ::testing::PrintToString(c.text));
      growing(c);
    }
  };
  all("first");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("between words, ") + c.face + " " + std::to_string(c.px) + " " +
                 ::testing::PrintToString(c.text));
    ExpectAlignedAsQt(c.face, c.px, "ab " + c.text + " \u05D0", 0);
  }
  all("after other lines");
  ForgetTextCaches();
  all("after the caches are forgotten");
}

// A line of a table: `text` in `face` at `px` pixels.
struct FaceLine {
  const char* face;
  int px;
  std::string text;
};

// Each line drawn and measured as Qt does, left, centred and right-aligned, read as `reading` says.
void ExpectEveryAlignmentAsQt(std::span<const FaceLine> lines, UINT reading) {
  for (const FaceLine& c : lines)
    for (const UINT align : {0u, static_cast<UINT>(DT_CENTER), static_cast<UINT>(DT_RIGHT)}) {
      SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.px) + " format " + std::to_string(align | reading) +
                   " " + ::testing::PrintToString(c.text));
      ExpectAlignedAsQt(c.face, c.px, c.text, align | reading);
    }
}

// Whether the process runs under ja_JP, whose fallback order Qt took at the process's start.
bool InAJapaneseLocale() {
  const char* locale = std::getenv("LC_ALL");
  return locale && std::string(locale) == "ja_JP.UTF-8";
}

// The running test run again in a child under ja_JP, its outcome this one's; skipped without that locale.
void RerunInAJapaneseLocale() {
  if (ShellOutput("locale -a").find("ja_JP.utf8") == std::string::npos) GTEST_SKIP() << "no ja_JP locale";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string out = ShellOutput("LC_ALL=ja_JP.UTF-8 '" + self + "' --gtest_filter=" + test->test_suite_name() + "." +
                                      test->name() + " 2>&1");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// A paragraph read right to left that starts with a mark beside a line end, where the mark's face is
// the fallback a Japanese locale gives (a CJK face whose glyph classes call the acute a base glyph,
// and whose monospaced sister gives it an advance): Qt draws it at its caret all the same. A mark on
// an ideographic space after it, in that face too, Qt puts at the first one's place: it draws both,
// neither is a ligature's. The fallback order is the process's, taken at its start: the rows run in
// a child under ja_JP.
TEST(GdiShapedText, LeadingMarksInTheFallbackOfAJapaneseLocaleDrawAsQtDrawsThem) {
  if (!InAJapaneseLocale()) return RerunInAJapaneseLocale();
  const FaceLine lines[] = {
      {"Tahoma", 16, "\u0301\n\u200D"},
      {"Tahoma", 21, "\u0301 \uFFFE\f"},
      {"Arial", 21, "\u0301\u00A0\f"},
      {"Courier New", 11, "\u0301 \f\u200C\x01\n"},
      {"Arial", 11, "\u0301\u3000\u0301\f"},
      {"Courier New", 13, "\u0301\u3000\u0301\r\u0915\u093F"},
  };
  ExpectEveryAlignmentAsQt(lines, DT_RTLREADING);
}

// Read left to right beside a line end, a mark after a control (a box, or a line end that shows
// nothing), which Qt shapes in one cluster with it, stands right after the control as Qt draws it,
// not where the line's runs put it past the right-to-left words beside it, after a joiner on the
// control too; joiners on a space, which Qt draws on a dotted circle after the space, not at its
// start; and a box with a joiner on it after a paragraph separator, hanging before a line separator,
// which Qt does not draw.
TEST(GdiShapedText, MarksAfterControlsBesideLineEndsReadLeftToRightDrawAsQtDrawsThem) {
  const FaceLine lines[] = {
      {"Arial", 16, "\n\x01\u0301\f\u05D0\u05D1"},
      {"Courier New", 21, "\r\u0301\u0645\u0631\u200D\f\u3000"},
      {"Courier New", 11, "\n\u030112\u0645\u0631 "},
      {"Times New Roman", 16, "\u0301\n\u0301\u0645\u0631\uFFFE"},
      {"Tahoma", 13, "\u05D0\u05D112\u2029\u0301ab"},
      {"Arial", 11, "\u2003\u2029\u0301\u0645\u0631\u2028\u200C"},
      {"Courier New", 21, "\u200D\u2003\u200C\u200D\u07C1\u2029"},
      {"Arial", 11, "\f\u200D\u0301\u0915\u093F\u07C1"},
      {"Noto Sans", 21, "\u2029\v\u200D\u2028"},
      {"Noto Sans", 21, "\n\v\u0301\u2028"},
      // Runs of marks, whose glyphs stand off their run's place, beside runs a line end's room further.
      {"Noto Sans", 16, "\f\x01\u0301\u05D0\u05D1\u07CA\u07CB"},
      {"Noto Sans", 16, "\u05D0\u05D1\f\u0301\u030112\u0645\u0631"},
      {"Courier New", 21, "\f\u0645\u0631 ab\u05D0\u05D1\u200D"},
  };
  ExpectEveryAlignmentAsQt(lines, 0);
}

// Before a line separator Qt hangs its clusters that start with a space or control, whole, outside
// the line's width: a joiner or mark on a space hangs with it, a non-joiner (a cluster of its own,
// on a dotted circle after a line end beside N'Ko) ends what hangs and shows, and a joiner's blank
// glyph where a space's stands does not join the two. Qt draws a mark on a box in the box's face over
// the box, not after it.
TEST(GdiShapedText, ClustersBeforeLineSeparatorsHangAsQtHangsThem) {
  const FaceLine lines[] = {
      {"Verdana", 21, "\v\r\u3000\u200D \u2028"},
      {"Verdana", 21, "\uFFFE\v\f\u0301\u2028"},
      {"Verdana", 13, "\f\u200C\u2028\u2029\u07CA\u07CB"},
      {"Verdana", 13, "ab\f\u200C\v\u2028\u200C"},
      {"Times New Roman", 13, "\u093F\v\u200D \u2028"},
      {"Courier New", 11, "\u0301\u07C1\f\x01\x1F\u0301"},
  };
  ExpectEveryAlignmentAsQt(lines, 0);
  ExpectEveryAlignmentAsQt(lines, DT_RTLREADING);
}

// Once Qt's faces for a font hold a fallback face whose map has the controls (loaded by a symbol
// only it has, beside Latin, Hebrew and Arabic), Qt gives a control that face's blank glyph of no
// advance, which its line's runs put past the room of a line end before it: a mark after the
// control stands at the control's place as Qt draws it, read either way, aligned any way.
TEST(GdiShapedText, MarksAfterControlsInAFallbackFaceDrawAsQtDrawsThem) {
  const FaceLine lines[] = {
      {"Arial", 16, "\n\x01\u0301\f\u05D0\u05D1"},
      {"Arial", 11, "\x01" "ab\u2029\v\u0301\u05D0\u05D1"},
      {"Noto Sans", 11, "\f\n\x1F\u0301\x1F\u0645\u0631"},
      {"Noto Sans", 16, "\n\x01\u0301\n\f\u0645\u0631"},
  };
  for (const FaceLine& c : lines) {
    ReferenceTextLine(c.face, c.px, "a\u2BD1 \u05D0\u2BD1 \u0645\u2BD1", POINT{0, 0}, 0, false, 1, 1);
    // Qt's own answer changed: a control takes no room now.
    ASSERT_EQ(ReferenceTextLine(c.face, c.px, "a\x01\u05D0\x01\u0645\x01", POINT{0, 0}, 0, false, 1, 1).Advance,
              ReferenceTextLine(c.face, c.px, "a\u05D0\u0645", POINT{0, 0}, 0, false, 1, 1).Advance)
        << c.face << " " << c.px;
  }
  ForgetTextCaches();  // lines these faces measured before Qt's faces changed
  ExpectEveryAlignmentAsQt(lines, 0);
  ExpectEveryAlignmentAsQt(lines, DT_RTLREADING);
}

// Marks and joiners on a line end Qt shows as nothing, aligned any way, read either way: Qt shapes a
// mark after a line end apart from what stands before it (not stacked on the mark or letter before
// the line end), and draws none of a cluster that starts with a line end or control hanging before
// a line separator, nor any cluster after it; which clusters those are follows the faces Qt takes
// for the whole text, past the separator too (a box and a mark before a line separator, N'Ko after
// it), and a line end in the font's own face is one cluster with the marks and joiners after it in
// that face. Beside a line end, two digits alike in a run read right to left keep their order. Line
// ends after a line separator are none of Qt's line: a joiner on a space after a box before it
// draws as in a line without them (the box where the line's runs put it).
TEST(GdiShapedText, JoinersAndMarksAtLineStartsOrOnLineEndsDrawAsQtDrawsThem) {
  const FaceLine lines[] = {
      {"Noto Sans", 16, "\u2029\u200D\u0301\v\u2028"},
      {"Arial", 16, " ab\u0301\f\u0301\u2028"},
      {"Courier New", 13, "\v\u0301\u2028\u00A0\u07C1ab"},
      {"Courier New", 21, "ab\n\u0301\u2028"},
      {"Arial", 16, "\u0301\n\u0301\u2028\u00A0"},
      {"Tahoma", 21, "\r\u0301\n\u0301"},
      {"Tahoma", 21, "\u200D\u0301\f\u0301"},
      {"Noto Sans", 11, "\u200C\n\r\u200D\u0301\u2028"},
      {"Courier New", 11, "\x1F\r\u2029\u0301\u2028"},
      {"Courier New", 11, "\x1F\n\u2029\u0301\u2028"},
      {"Courier New", 21, "\u2029\u0301\u3000\u2028"},
      {"Times New Roman", 21, "\f\u0301\u2028 \x1F"},
      {"Courier New", 21, "\r\r\u0301\u2028"},
      {"Arial", 13, "\x01\u0301\r\u0301"},
      {"Times New Roman", 16, "\u3000\u07C1\u07C1\f\u0645\u0631"},
      {"Noto Sans", 16, "\v\u00A0\u200D\u2028\u2003\n"},
  };
  ExpectEveryAlignmentAsQt(lines, 0);
  ExpectEveryAlignmentAsQt(lines, DT_RTLREADING);
}

// Read left to right beside a line end, a run read right to left after a box (a control's, a
// noncharacter's): the carets of its first letter fall on one place, where the run meets the box,
// and it goes with the letter after it to where the carets put that one, as Qt draws the run.
TEST(GdiShapedText, RunsReadRightToLeftAfterBoxesBesideLineEndsDrawAsQtDrawsThem) {
  struct Case {
    const char* face;
    int px;
    std::string text;
    UINT format;
  };
  const Case cases[] = {
      {"Tahoma", 11, "\v\u0645\u0631\u00A0\f\u05D0\u05D1", 0},
      {"Tahoma", 11, "\v\u200D\u0645\u0631\u00A0\f\u05D0\u05D1", 0},
      {"Times New Roman", 13, "\u00A0\u05D0\u05D1\uFFFF\U0001FFFE\f\u0645\u0631", DT_CENTER},
      {"Arial", 13, "\n\u05D0\u05D1\uFFFE\f\u07CA\u07CB", DT_RIGHT},
      {"Noto Sans", 13, "12\U0001FFFE\u0645\u0631\U0001FFFE\f\u05D0\u05D1", DT_RIGHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.px) + " format " + std::to_string(c.format) + " " +
                 ::testing::PrintToString(c.text));
    ExpectAlignedAsQt(c.face, c.px, c.text, c.format);
  }
}

// Noncharacters beside a line end, which Qt draws as one box each, every box of a face alike, and one
// past the Basic Multilingual Plane as a box for each of its UTF-16 halves: a range asked of the line
// stands a box a line end's room further than the line's runs do, so that a box found at a piece's
// place may be another's (a joiner on a box, which the line's runs place, then takes a neighbour's);
// and where the halves of one take two level runs (the second that of right-to-left letters or of
// digits after it), the second box stands where the line's runs have it, which a range puts at its
// run's start, and the room Qt leaves out of the first half's run does not move it. A run of another
// face after line ends in their item (Arabic before two form feeds, the first half's box after a line
// end and a box) stands where Qt draws it, not a line end's room further where its glyph runs put it.
TEST(GdiShapedText, NoncharactersBesideLineEndsDrawAsQtDrawsThem) {
  const FaceLine leftToRight[] = {
      {"Courier New", 13, "\u05D0\u05D1\n\U0010FFFE\u07C1\u2028"},
      {"Tahoma", 13, "\u05D0\u05D1\n\U0010FFFE\u2003\u07CA\u07CB "},
      {"Arial", 21, "\u05D0\u05D1\n\uFFFF\uFFFE\u200C\u00A0"},
      {"Verdana", 16, "\n\U0010FFFE\u0645\u0631\u07CA\u07CB\U0001FFFE\u200C"},
      {"Verdana", 13, "\u2003\u07CA\u07CB\n\U0001FFFE12"},
      {"Arial", 21, "\u07C1\r\U0001FFFE\u05D0\u05D1\uFFFF "},
      {"Times New Roman", 11, "\uFFFF\u0645\u0631\f\f\u05D0\u05D1\uFFFF"},
      {"Tahoma", 16, "\uFFFE\u0645\u0631\n\v\U0001FFFE\u05D0\u05D1"},
      {"Arial", 13, "\u05D0\u05D1\r\uFFFF\U0001FFFE\u07C1"},
  };
  const FaceLine rightToLeft[] = {
      {"Times New Roman", 21, "\u2003\uFFFE\U0010FFFE\uFFFE\u200C\f"},
  };
  ExpectEveryAlignmentAsQt(leftToRight, 0);
  ExpectEveryAlignmentAsQt(rightToLeft, DT_RTLREADING);
}

// Read left to right, a noncharacter past the Basic Multilingual Plane after a line end, before N'Ko,
// under a Japanese locale, whose fallback gives its halves' boxes other faces: Qt draws box, letter,
// box, each run where its drawing puts it.
TEST(GdiShapedText, NoncharactersBesideLineEndsInAJapaneseLocaleDrawAsQtDrawsThem) {
  if (!InAJapaneseLocale()) return RerunInAJapaneseLocale();
  const FaceLine lines[] = {
      {"Courier New", 13, "\u05D0\u05D1\n\U0010FFFE\u07C1\u2028"},
      {"Tahoma", 16, "\uFFFE\u0645\u0631\n\v\U0001FFFE\u05D0\u05D1"},
  };
  ExpectEveryAlignmentAsQt(lines, 0);
}

// Line ends inside a run read right to left: a range asked of the line stands the characters
// after them a line end's room further, which Qt's drawing gives none. Two letters alike there
// keep their order (each matched to the nearest, the first took the second's place); and the run
// whose room is left out goes on to its next character past line ends between (a box, not the word
// read the other way that the line's runs put at the same place). Read right to left, the line's
// runs may stand the whole run the line ends' room off, where the blank glyphs of two joiners
// found at each other's places swapped them (a letter left where the runs put it); and marks on a
// box, which stand at their carets already, are not moved by that room a second time.
TEST(GdiShapedText, RightToLeftRunsAcrossLineEndsDrawAsQtDrawsThem) {
  const FaceLine leftToRight[] = {
      {"Times New Roman", 16, "\u3000\u07C1\u07C1\f\u0645\u0631"},
  };
  const FaceLine rightToLeft[] = {
      {"Noto Sans", 13, "\u07C1\u0915\u093F\v\r\u2003\n"},
      {"Courier New", 16, " \u200C\u0645\u0631\u200C\f\f"},
      {"Arial", 11, "\u05D0\u05D1\x01\u0301\u3000\f"},
      {"Times New Roman", 16, "\x01\u0301\u0301\u0645\u0631\n\u2003"},
  };
  ExpectEveryAlignmentAsQt(leftToRight, 0);
  ExpectEveryAlignmentAsQt(rightToLeft, DT_RTLREADING);
}

// Seeded random lines past 4,096 UTF-16 units, where Qt ends its items for their length, of words
// that join, ligate or take marks across it, with numbers, Latin words and letters past the Basic
// Multilingual Plane before it, and of Indic syllables it may end inside, in every alignment read
// either way: drawn and measured as Qt does.
TEST(GdiShapedText, RandomLinesPastQtsItemLengthDrawAsQtDrawsThem) {
  const std::vector<std::u32string> words = {
      U"\u0633\u0633\u0633", U"\u0645\u0631\u062D\u0628\u0627", U"\u0644\u0627", U"\u0633\u06CC\u0633",
      U"\u0628\u064E\u0628", U"\u05E9\u05DC\u05D5\u05DD", U"fifi", U"office", U"word", U"12", U"3.5",
      U"\U0001EE01\U0001EE02", U"\u0633", U"\u0639\u0644\u0649"};
  const char* const faces[] = {"Tahoma", "Verdana", "Noto Naskh Arabic", "Times New Roman"};
  const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
  std::mt19937 random(4097);
  for (int round = 0; round < SanitizedShare(18, 6); ++round) {
    const std::size_t length = 4090 + random() % 200;  // characters, before the last word
    std::u32string line;
    while (line.size() < length) {
      line += words[random() % words.size()];
      if (random() % 4 != 0) line += U' ';
    }
    const char* face = faces[random() % std::size(faces)];
    const UINT format = aligns[random() % std::size(aligns)] | (round % 2 ? DT_RTLREADING : 0);
    SCOPED_TRACE(std::string(face) + " format " + std::to_string(format) + " " + std::to_string(line.size()) +
                 " characters, round " + std::to_string(round));
    ExpectAlignedAsQt(face, 13, Ucs4ToUtf8(line), format);
    if (HasFailure()) return;
  }
  // Lines of one script's syllables (conjuncts, vowel signs, nuktas, a reph), so that an item reaches
  // its length among them and ends inside a syllable more often than not.
  const std::vector<std::u32string> syllables[] = {
      {U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0915\u094D\u0937\u093F", U"\u0926\u0941\u0928\u093F\u092F\u093E",
       U"\u0927\u0930\u094D\u092E", U"\u0938\u094D\u0924\u094D\u0930\u0940", U"\u0915\u093C\u0932\u092E",
       U"\u0939\u093F\u0902\u0926\u0940", U"\u0968\u0966"},
      {U"\u09AC\u09BE\u0982\u09B2\u09BE", U"\u0995\u09CD\u09B7\u09BF", U"\u0995\u09CB\u09A5\u09BE\u09AF\u09BC",
       U"\u09B8\u09CD\u09A4\u09CD\u09B0\u09C0", U"\u09A7\u09B0\u09CD\u09AE"},
      {U"\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD", U"\u0B95\u0BCA\u0B9F\u0BC1", U"\u0BAA\u0BC6\u0BAF\u0BB0\u0BCD",
       U"\u0B95\u0BCD\u0BB7"},
  };
  const char* const indicFaces[] = {"Verdana", "Tahoma", "Arial"};
  for (int round = 0; round < SanitizedShare(12, 4); ++round) {
    const std::vector<std::u32string>& pool = syllables[random() % std::size(syllables)];
    const std::size_t length = 4090 + random() % 4200;
    std::u32string line;
    while (line.size() < length) {
      line += pool[random() % pool.size()];
      if (random() % 4 != 0) line += U' ';
    }
    const char* face = indicFaces[random() % std::size(indicFaces)];
    const int px = 13 + static_cast<int>(random() % 4);
    const UINT format = aligns[random() % std::size(aligns)] | (round % 2 ? DT_RTLREADING : 0);
    SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " format " + std::to_string(format) + " " +
                 std::to_string(line.size()) + " characters, syllables' round " + std::to_string(round));
    ExpectAlignedAsQt(face, px, Ucs4ToUtf8(line), format);
    if (HasFailure()) return;
  }
}

// Devanagari words of random letters and signs: a sign at a word's start stands on its space, and
// Qt gives it a dotted circle in one layout and not in another (by what stands about it), so a
// window and the line differ there. Such lines still go by windows (walking the line once for each
// of the few clusters asked of it, not once a cluster) and show as when asked cluster by cluster and
// as Qt draws them, in every alignment. The benchmark's words, with its seeds.
TEST(GdiShapedText, LongLinesOfSignsOnSpacesGoByWindowsAndEqualThemAskedClusterByCluster) {
  std::u32string letters;
  for (char32_t c = 0x0915; c <= 0x0939; ++c) letters += c;
  for (char32_t c = 0x093E; c <= 0x0947; ++c) letters += c;
  letters += U'\u094D';
  unsigned seed = 4;
  auto random = [&seed] { return ++seed; };
  Canvas canvas("Tahoma", 13, kWidth, 2 * kHeight);
  // The short lines are also asked cluster by cluster; the long ones (where Qt's items end by their
  // length, and the line and a window differ more often) only drawn as Qt draws them.
  for (const std::size_t length : {100000u, 100000u, 100000u, 2000u, 2500u, 3000u}) {
    std::u32string chars;
    unsigned x = random() * 2654435761u;
    while (chars.size() < length) chars += Word(x, letters) + U' ';
    chars.resize(length);
    const std::string text = Ucs4ToUtf8(chars);
    for (const UINT align : {static_cast<UINT>(DT_CENTER), static_cast<UINT>(DT_LEFT), static_cast<UINT>(DT_RIGHT)}) {
      SCOPED_TRACE(std::to_string(length) + " characters, format " + std::to_string(align));
      const UINT flags = DT_SINGLELINE | DT_NOPREFIX | align;
      std::vector<Pixel> pictures[2];
      std::size_t walked[2];  // by windows, cluster by cluster
      for (int whole = 0; whole < (length < 10000 ? 2 : 1); ++whole) {
        SetShapeWholeLines(whole == 1);
        const std::size_t before = TextGlyphRunsWalked();
        canvas.Clear();
        RECT box{10, 10, 210, 30};
        DrawText(canvas.dc, text, &box, flags);
        walked[whole] = TextGlyphRunsWalked() - before;
        pictures[whole] = canvas.Pixels();
      }
      SetShapeWholeLines(false);
      EXPECT_LT(walked[0], 200 * chars.size());
      if (length < 10000) {
        EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
      } else {
        ExpectAlignedAsQt("Tahoma", 13, text, align);
      }
      if (HasFailure()) return;
    }
  }
}

// The same words with one line separator at the text's middle, centred and read right to left: the
// line is one run read against its paragraph, a sign now and then on a space after the separator.
// Such a line is cut to the middle of what stands before the separator, beside its tail (the last
// words, the spaces hanging there and the separator), instead of laid out whole (a 100,000-character
// line took seconds and tens of megabytes). Lines of 2,000 to 3,000 characters draw as laid out whole
// and as Qt's own line, some of them cut; 100,000-character ones lay out and put in place a few
// thousand characters of it (the heap a line takes follows those).
TEST(GdiShapedText, CentredLinesOfSignsReadAgainstTheirParagraphWithASeparatorAreCut) {
  std::u32string letters;
  for (char32_t c = 0x0915; c <= 0x0939; ++c) letters += c;
  for (char32_t c = 0x093E; c <= 0x0947; ++c) letters += c;
  letters += U'\u094D';
  auto line = [&](unsigned seed, std::size_t length) {
    unsigned x = seed * 2654435761u;
    std::u32string chars;
    while (chars.size() < length) chars += Word(x, letters) + U' ';
    chars.resize(length);
    chars.insert(chars.find(U' ', length / 2) + 1, 1, U'\u2028');
    return chars;
  };
  Canvas canvas("Tahoma", 13, kWidth, 2 * kHeight);
  const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_CENTER | DT_RTLREADING;
  const RECT boxes[] = {{10, 10, 210, 30}, {40, 10, 280, 40}, {5, 4, 90, 30}};
  int cut = 0;
  for (unsigned seed = 2000000; seed < 2000006; ++seed) {
    const std::u32string chars = line(seed, 2000 + 200 * (seed % 6));
    const std::string text = Ucs4ToUtf8(chars);
    const RECT& box = boxes[seed % 3];
    DRAWTEXTPARAMS params;
    params.iLeftMargin = static_cast<int>(seed % 3);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(chars.size()) + " characters");
    cut += DrawnCutAsWhole(canvas, text, box, format, params);
    EXPECT_EQ(DiffersFromQtCentred(canvas, "Tahoma", text, box, params, true), 0);
    if (HasFailure()) return;
  }
  EXPECT_GE(cut, 2);
  // Marks and spaces that start the line stand at the paragraph's level, at its right end, apart
  // from the run, and marks end what the line keeps after the separator: still cut, as Qt draws it.
  const std::u32string fronts[] = {U"\u0941\u0946", U"\u093F ", U" ", U"\u094D \u0947"};
  int frontCut = 0;
  for (std::size_t k = 0; k < std::size(fronts); ++k) {
    const std::u32string chars = fronts[k] + line(2000020 + static_cast<unsigned>(k), 2000 + 300 * k);
    const std::string text = Ucs4ToUtf8(chars);
    const RECT& box = boxes[k % 3];
    DRAWTEXTPARAMS params;
    params.iRightMargin = static_cast<int>(k % 2);
    SCOPED_TRACE("front \"" + Ucs4ToUtf8(fronts[k]) + "\", " + std::to_string(chars.size()) + " characters");
    frontCut += DrawnCutAsWhole(canvas, text, box, format, params);
    EXPECT_EQ(DiffersFromQtCentred(canvas, "Tahoma", text, box, params, true), 0);
    if (HasFailure()) return;
  }
  EXPECT_GE(frontCut, 3);
  // A sign right after the separator still leaves the line whole (seed 2000011): not among these.
  // Seed 2000037 starts with two signs, and its kept end with a letter's sign.
  for (const unsigned seed : {2000010u, 2000012u, 2000037u}) {
    const std::string text = Ucs4ToUtf8(line(seed, 100000));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", 100,000 characters");
    const std::size_t laidOut = TextLaidOutCharacters(), placed = TextPlacedCharacters();
    RECT box{10, 10, 210, 30};
    DrawText(canvas.dc, text, &box, format);
    EXPECT_LT(TextLaidOutCharacters() - laidOut, 20000u);
    EXPECT_LT(TextPlacedCharacters() - placed, 5000u);
  }
}

// Long lines of scripts whose letters take marks, stack or join (Syriac, Gurmukhi, Mongolian,
// Sinhala, Tibetan, Bengali), now and then a mark after a space, go the roads that cut a line into
// parts, or lay out a long word by windows: each, left, centred and right-aligned, read either way,
// measures and draws as Qt draws it. Random words with a fixed seed, one line of 2,000 to 3,500 characters per script
// and alignment, some right-aligned ones without spaces.
TEST(GdiShapedText, LongLinesOfScriptsWithMarksDrawAsQtDrawsThem) {
  struct Script {
    const char* face;
    std::u32string letters, marks;
  };
  const auto range = [](char32_t from, char32_t to) {
    std::u32string chars;
    for (char32_t c = from; c <= to; ++c) chars += c;
    return chars;
  };
  const Script scripts[] = {
      {"Tahoma", range(0x0710, 0x072C), range(0x0730, 0x074A)},
      {"Courier New", range(0x0A15, 0x0A28) + range(0x0A2A, 0x0A30) + range(0x0A66, 0x0A6F),
       range(0x0A3E, 0x0A42) + U"\u0A47\u0A48\u0A4B\u0A4C\u0A4D\u0A70\u0A71"},
      {"Tahoma", range(0x1820, 0x1877), U"\u180B\u180C"},
      {"Verdana", range(0x0D9A, 0x0DB1), range(0x0DCF, 0x0DD4) + range(0x0DD8, 0x0DDF) + U"\u0DCA"},
      {"Tahoma", range(0x0F40, 0x0F47) + range(0x0F49, 0x0F6C), range(0x0F71, 0x0F7D) + range(0x0F90, 0x0F97)},
      {"Times New Roman", range(0x0995, 0x09A8) + range(0x09AA, 0x09B0), range(0x09BE, 0x09C4) + U"\u09CD"},
  };
  std::mt19937 random(1331);
  for (const Script& script : scripts)
    for (const UINT align : {0u, static_cast<UINT>(DT_CENTER), static_cast<UINT>(DT_RIGHT)}) {
      std::u32string line;
      const std::size_t length = 2000 + random() % 1500;
      const bool spaces = align != DT_RIGHT || random() % 2 == 0;  // else one word, laid out whole
      while (line.size() < length) {
        if (!line.empty() && spaces) line += U' ';
        if (random() % 40 == 0) line += script.marks[random() % script.marks.size()];  // on the space
        for (std::size_t n = 1 + random() % 5; n > 0; --n) {
          line += script.letters[random() % script.letters.size()];
          if (random() % 3 == 0) line += script.marks[random() % script.marks.size()];
        }
      }
      SCOPED_TRACE(std::string(script.face) + " format " + std::to_string(align) + " \"" +
                   Ucs4ToUtf8(line.substr(0, 40)) + "...\"");
      ExpectAlignedAsQt(script.face, 13, Ucs4ToUtf8(line), align);
      ExpectAlignedAsQt(script.face, 13, Ucs4ToUtf8(line), align | DT_RTLREADING);
      if (HasFailure()) return;
    }
}

// Long lines of Syriac words, some abbreviated (the mark's bar stretched over the rest of the word,
// digits inside some), before one another in their runs and among Latin words and numbers: each
// part long enough to be laid out in windows, aligned every way and read either way, draws and
// measures as Qt draws it. Random words with a fixed seed.
TEST(GdiShapedText, LongLinesOfAbbreviatedSyriacWordsDrawAsQtDrawsThem) {
  // The stretched bar's glyphs reach over the space after an abbreviated word: a second space keeps
  // them off the next word's (where they meet, the two are blended in another order than Qt's).
  const std::vector<std::string> words = {"\u0710\u0712", "\u0713\u0730\u0715", "\u070F\u0710\u0712 ",
                                          "\u0710\u070F\u0712\u0713 ", "\u0710\u070F\u071234\u0713 ", "12", "ab"};
  std::mt19937 random(0x070F);
  for (const UINT align : {0u, static_cast<UINT>(DT_CENTER), static_cast<UINT>(DT_RIGHT)})
    for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
      std::string line;
      for (std::size_t length = 2000 + random() % 1500; Utf8Length(line) < length;)
        line += (line.empty() ? "" : " ") + words[random() % words.size()];
      SCOPED_TRACE("format " + std::to_string(align | reading));
      ExpectAlignedAsQt("Tahoma", 13, line, align | reading);
    }
}

// Qt's first layout of a text that draws from a fallback face it has not loaded before may give
// its glyphs another face's advances, and its later layouts of the text the right ones: the width
// kept is the one Qt draws with from then on. Run in a process of its own, as each test is, in a
// face and size no other text here meets these characters in.
TEST(GdiShapedText, WidthsOfFallbackFacesMetFirstAreTheOnesQtKeeps) {
  ExpectAlignedAsQt("Times New Roman", 16, "\U0001D451\U0001D6BF", DT_CENTER);
}

// A character common to scripts takes the script of the letters before it across an emoji's
// picture (at a line's start, of those after it), and that script's face: digits of the scripts
// with their own (Thai, Lao, Khmer, Myanmar, Tibetan, Persian) and a Hangul syllable, emoji pictures
// and pictographs, signs and spaces beside them, in either order, read either way, draw and measure
// as Qt draws them.
TEST(GdiShapedText, CommonsBesideEmojiPicturesDrawAsQtDrawsThem) {
  const std::string letters[] = {"\u0E51", "\u0ED1", "\u17E1", "\u1041", "\u0F21", "\u06F3", "\uD55C"};
  const std::string pictures[] = {"\U0001F34E", "\U0001F600", "\U0001F680"};
  const std::string signs[] = {"\u2600", "\u2665", "\u2605", "\u2708", "%", " "};
  int n = 0;
  for (const auto& [face, px] : {std::pair{"Tahoma", 16}, std::pair{"Courier New", 11}})
    for (const std::string& letter : letters)
      for (const std::string& picture : pictures)
        for (const std::string& sign : signs)
          for (const std::string& text : {letter + picture + sign, sign + picture + letter,
                                          letter + picture + picture + sign, letter + sign + picture + sign}) {
            const bool rtl = ++n % 2 == 0;
            SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + (rtl ? " right to left \"" : " \"") + text + "\"");
            ExpectDrawnAsQt(face, px, text, rtl);
            if (HasFailure()) return;
          }
}

// Random lines over pools of what reads with its neighbours (numbers with separators, signs and a
// fraction slash, digits of several scripts; directional marks, joiners and zero-width spaces about
// words read either way; CJK beside spaces and Latin; pictographs beside letters and digits of
// Lao, Thai, Hangul and Persian; embeddings and isolates; Syriac, Gurmukhi, marks at a line's start
// and pictographs read as text), read either way, in five faces and four sizes, with a fixed seed:
// each draws and measures as Qt draws it.
TEST(GdiShapedText, RandomLinesOfDigitsJoinersAndMarksDrawAsQtDrawsThem) {
  const std::vector<std::vector<std::string>> pools = {
      // Numbers with separators, signs and a fraction slash, and digits of several scripts.
      {"12", "3.5", "1,000", "-7", "+", "%", "$", "\u2044", "/", "\u00BD", " ", "  ", "(", ")", "\u0663\u0664", "\u06F3",
       "\u0E51\u0E52", "\u0ED1", "2024-05-01", "\U0001F600", "\u2600", "0"},
      {"\u200E", "\u200F", "\u200D", "\u200C", "\u200B", "\u2060", "\u061C", "abc", "\u05E9\u05DC\u05D5\u05DD",
       "\u0645\u0631\u062D\u0628\u0627", "050-123", " ", "(", ")", "12", "\u05D1"},
      {"\u306A", "\u3042", "\u30CA", "\u30B5\u30FC\u30D0\u30FC", "\u6F22\u5B57", "\uD55C", "\uC5B4", "\u3002", "\u3001",
       "\u300C", "\u300D", "\u30FC", " ", "  ", "abc", "12", "\u2026", "%"},
      {"\u2600",       "\u2601", "\u2602",       "\u2660", "\u2192", "\u2708",     "\u0E81",
       "\u0E81\u0EB5", "\u0E01", "\u0E01\u0E35", "\u0E3F", "\u0E51", "\u0ED1",     "\uC5B4",
       "\uD55C",       "\u06F3", "\u3002",       " ",      "12",     "\U0001F600", "ab"},
      {"\u2066", "\u2067", "\u2069", "\u202A", "\u202B", "\u202C", "abc", "\u05D0\u05D1", "12", " ", "(", ")", "\u200F",
       "\u0627\u0644"},
      // Syriac with its abbreviation mark and marks, Gurmukhi with addak and its signs, marks that
      // may start a line or follow a space, pictographs with the text presentation selector.
      {"\u0710\u0712", "\u070F\u0710\u0712", "\u0713\u0730", "\u0715\u0741", "\u0710\u070F", "\u0A15\u0A3F",
       "\u0A71\u0A15", "\u0A17\u0A30", "\u0A67\u0A68", "\u0A74", "\u0A71", "\u2665\uFE0E", "\u263A\uFE0E",
       "\u2660\uFE0E", "\u0301", " ", "12", "ab", "\u05D0"},
  };
  const char* const faces[] = {"Tahoma", "Courier New", "Times New Roman", "Noto Sans", "Verdana"};
  const int sizes[] = {11, 16, 20, 27};
  std::mt19937 random(1210);
  for (const std::vector<std::string>& pool : pools)
    for (const char* face : faces)
      for (int round = 0; round < SanitizedShare(16, 4); ++round) {
        std::string text;
        for (std::size_t n = 1 + random() % 8; n > 0; --n) text += pool[random() % pool.size()];
        const int px = sizes[random() % std::size(sizes)];
        const bool rtl = round % 2 == 1;
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + (rtl ? " right to left \"" : " \"") + text + "\"");
        ExpectDrawnAsQt(face, px, text, rtl);
        if (HasFailure()) return;
      }
}

// Random lines over pools of what the look of a stretch depends on beyond it: directional marks,
// embeddings and isolates and their ends about right-to-left words, Latin words and numbers; a
// joiner or a mark right after a tab (tabs expanded); a fraction slash between digits of four
// scripts; CJK punctuation beside spaces after kana, ideographs, Hangul and Latin; pictographs and
// emoji, with and without the emoji selector, beside Lao, Thai, Hangul and Persian letters and
// digits; soft hyphens, some ending the line. Read either way, in five faces and five sizes, with a
// fixed seed (1,680 lines): each draws and measures as Qt draws it, and shaped in parts, measured,
// drawn and shortened to a random width, as shaped whole.
TEST(GdiShapedText, RandomLinesOfMarksTabsFractionsAndNeighboursDrawAsQtDrawsThem) {
  struct Pool {
    std::vector<std::string> pieces;
    bool tabs = false;
  };
  const Pool pools[] = {
      {{"\u200E", "\u200F", "\u061C", "\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067",
        "\u2068", "\u2069", "\u05E9\u05DC\u05D5\u05DD", "\u05E2\u05D5\u05DC\u05DD", "\u05D1",
        "\u0645\u0631\u062D\u0628\u0627", "\u0643\u062A\u0627\u0628", "abc", "word", "050-1234567", "12", "3.5",
        " ", ", ", "-", "(", ")", "."}},
      {{"\t", "\t\u200D", "\t\u200C", "\t\u200F", "\t\u200E", "\t\u061C", "\u200D", "\u200C", "a", "x", "5",
        "12", "\u05D0", "\u05E9\u05DC\u05D5\u05DD", "\u0645\u0631\u062D\u0628\u0627", " ", "abc", "-"},
       true},
      {{"\u2044", "\u2044", "0", "12", "34", "7", "\u0661\u0662", "\u0663", "\u06F1\u06F2", "\u06F4",
        "\u0967\u0968", "\u096A", "/", " ", "-", "abc", "\u0645", "\u05D0", "\u0915"}},
      {{"\u306A", "\u3042", "\u30CA", "\u30B5\u30FC\u30D0\u30FC", "\u6F22\u5B57", "\u6771", "\uD55C",
        "\uC5B4", "abc", "Q", " ", " ", "  ", "\u3002", "\u3001", "\u300C", "\u300D", "\u300E", "\u300F", "\u30FB",
        "\u30FC"}},
      {{"\u2600", "\u2601", "\u2605", "\u2665", "\u2665\uFE0F", "\u2600\uFE0F", "\u2764\uFE0F", "\U0001F600",
        "\U0001F34E", "\U0001F34E\u2600", "\u0ED1", "\u0ED2\u0ED3", "\u17E1", "\u0E51", "\u0E52\u0E53", "\u06F3", "\u06F4\u06F5", "\u0E81",
        "\u0E81\u0EB5", "\u0E01", "\u0E01\u0E35", "\uD55C", "\uC5B4", "\u0641", "\u0627\u0644", "12", " "}},
      {{"word", "co", "op", "\u0645\u0631", "\u05D0\u05D1", "\u0E01\u0E32", "\u0E81\u0EB2", "12", " ",
        "\u00AD", "\u00AD", "-"}},
  };
  const char* const faces[] = {"Tahoma", "Courier New", "Times New Roman", "Noto Sans", "Verdana"};
  const int sizes[] = {11, 13, 16, 20, 27};
  std::mt19937 random(1213);
  for (const Pool& pool : pools)
    for (const char* face : faces)
      for (int round = 0; round < SanitizedShare(56, 8); ++round) {
        std::string text;
        for (std::size_t n = 1 + random() % 8; n > 0; --n) text += pool.pieces[random() % pool.pieces.size()];
        if (&pool == &pools[5] && round % 2 == 0) text += "\u00AD";
        const int px = sizes[random() % std::size(sizes)];
        const bool rtl = round % 2 == 1;
        const int width = 10 + static_cast<int>(random() % 200);
        SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + (rtl ? " right to left" : "") +
                     (pool.tabs ? " tabs \"" : " \"") + text + "\" in " + std::to_string(width));
        // Qt draws a pictograph with the emoji selector in a text face that has the pictograph (a
        // plain heart) where the font lacks the selector; it shows as the colour face's picture here.
        // And Qt counts a soft hyphen inside a line in the line's width in places (before Thai, after
        // Hebrew read right to left), though it draws none there.
        std::string body = text;  // without the soft hyphens that end it
        while (body.ends_with("\u00AD")) body.resize(body.size() - std::string("\u00AD").size());
        if (text.find("\uFE0F") == std::string::npos)
          ExpectDrawnAsQt(face, px, text, rtl, pool.tabs, body.find("\u00AD") == std::string::npos);
        Canvas canvas(face, px);
        ExpectPartsShowAsWhole(canvas, text, width, rtl ? DT_RTLREADING : 0);
        if (HasFailure()) return;
      }
}

// Random lines over pools the other random comparisons leave out: Thaana (whose face Qt draws as
// boxes, a space's too), Syriac and Gurmukhi with addak and its signs, pictographs and emoji with the
// text and emoji presentation selectors, lines of these scripts past 4,096 UTF-16 units, where Qt
// ends its items for their length, and controls and noncharacters among letters of several scripts
// read right to left. Left, centred or right-aligned, read either way, in five faces
// and four sizes, with a fixed seed: each draws and measures as Qt draws it.
TEST(GdiShapedText, RandomLinesOfRarerScriptsAndSelectorsDrawAsQtDrawsThem) {
  struct Pool {
    const char* name;
    std::vector<std::string> pieces;
    int rounds;
    std::size_t length = 0;  // characters at least, for a long line (else 1 to 8 pieces)
    bool rtl = false;        // every line read right to left (else every other one)
  };
  const std::string thaana = "\u0784\u07AA\u0785", syriac = "\u0710\u0712\u0713\u0730", gurmukhi = "\u0A17\u0A41\u0A30";
  const Pool pools[] = {
      {"thaana",
       {"\u0784\u07AA\u0785", "\u078B\u07A8\u0788\u07AC\u0780\u07A8", "\u0780", "\u07B0", "\u07A6\u0787", " ", "12",
        "ab", "\u05D0\u05D1", "\u0645\u0631", "\u060C", "."},
       SanitizedShare(24, 6)},
      {"syriac and gurmukhi",
       {"\u0710\u0712", "\u0710\u0712\u0710", "\u0713\u0730\u0715", "\u0710\u0741", "\u0A15\u0A3F", "\u0A71\u0A15",
        "\u0A17\u0A30\u0A2E\u0A16", "\u0A67\u0A68", "\u0A74", "\u0A70", " ", "12", "ab", " \u070F\u0710\u0712 ",
        " \u0710\u070F\u0712\u0713 ", " \u0710\u070F\u071234\u0713"},
       SanitizedShare(24, 6)},
      {"presentation selectors",
       {"\u2665\uFE0E", "\u263A\uFE0E", "\u2660\uFE0E", "\u2B50\uFE0E", "\U0001F3F3\uFE0E", "\U0001F441\uFE0E",
        "\U0001F600", "\U0001F34E\uFE0F", "\u2600", "\u2665", " ", "ab", "12", "\u05D0"},
       SanitizedShare(24, 6)},
      {"long lines",
       {thaana, syriac, gurmukhi, "\u0710\u0712", "\u0A15\u0A3F", "ab", "12", " ", " ", " \u070F\u0710\u0712 ",
        " \u0710\u070F\u0712\u0713 "},
       SanitizedShare(6, 2), 4090},
      {"controls and noncharacters",
       {"\n", "\r", "\f", "\u2029", "\u2028", "\x01", "\x1F", "\x0B", "\uFFFE", "\uFFFF", "\U0001FFFE", "\U0010FFFE", "\u07C1",
        "\u07CA\u07CB", "ab", "12", " ", "\u05D0\u05D1", "\u0645\u0631", "\u0915\u093F"},
       SanitizedShare(48, 12), 0, true},
  };
  const char* const faces[] = {"Tahoma", "Courier New", "Times New Roman", "Noto Sans", "Verdana"};
  const int sizes[] = {11, 13, 16, 20};
  const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
  // Long lines draw from a sequence of their own, so that the other pools' lines do not depend on
  // how many pieces a long line took.
  std::mt19937 shortLines(1330), longLines(4090);
  for (const Pool& pool : pools)
    for (int round = 0; round < pool.rounds; ++round) {
      std::mt19937& random = pool.length ? longLines : shortLines;
      std::string text;
      std::size_t count = 0;
      const std::size_t pieces = 1 + random() % 8;
      for (std::size_t n = 0; pool.length ? count < pool.length : n < pieces; ++n) {
        const std::string& piece = pool.pieces[random() % pool.pieces.size()];
        text += piece;
        count += Utf8Length(piece);
      }
      const char* face = faces[random() % std::size(faces)];
      const int px = sizes[random() % std::size(sizes)];
      const UINT format = aligns[random() % std::size(aligns)] | (pool.rtl || round % 2 ? DT_RTLREADING : 0);
      SCOPED_TRACE(std::string(pool.name) + ", " + face + " " + std::to_string(px) + " format " +
                   std::to_string(format) + " \"" + (pool.length ? text.substr(0, 40) + "...\"" : text + "\""));
      ExpectAlignedAsQt(face, px, text, format);
      if (HasFailure()) return;
    }
}

// Line and paragraph separators and the line ends Qt shows as nothing, joiners, controls it draws as
// boxes, noncharacters, four kinds of space, Latin, digits, Hebrew, Arabic, N'Ko, a Devanagari
// syllable and a combining mark.
const std::vector<std::string> kBesideLineEnds = {
    "\u2028", "\u2029", "\n", "\r", "\v", "\f", "\u200D", "\u200C", "\x01", "\x1F", "\uFFFE", "\uFFFF",
    "\U0001FFFE", "\U0010FFFE", " ", "\u00A0", "\u2003", "\u3000", "ab", "12", "\u05D0\u05D1", "\u0645\u0631",
    "\u07C1", "\u07CA\u07CB", "\u0301", "\u0915\u093F"};
const char* const kFacesBesideLineEnds[] = {"Tahoma", "Verdana", "Arial", "Courier New", "Times New Roman", "Noto Sans"};

// Seeded random lines of one to six of those pieces, in six faces and four sizes, left, centred or
// right-aligned, read either way: each draws and measures as Qt draws it.
TEST(GdiShapedText, RandomLinesOfControlsJoinersAndMarksBesideLineEndsDrawAsQtDrawsThem) {
  const std::vector<std::string>& pieces = kBesideLineEnds;
  const int sizes[] = {11, 13, 16, 21};
  const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
  std::mt19937 random(2028);
  for (int round = 0; round < SanitizedShare(720, 120); ++round) {
    std::string text;
    for (std::size_t n = 1 + random() % 6; n > 0; --n) text += pieces[random() % pieces.size()];
    const char* face = kFacesBesideLineEnds[random() % std::size(kFacesBesideLineEnds)];
    const int px = sizes[random() % std::size(sizes)];
    const UINT format = aligns[random() % std::size(aligns)] | (round % 2 ? DT_RTLREADING : 0);
    SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " format " + std::to_string(format) + " " +
                 ::testing::PrintToString(text) + ", round " + std::to_string(round));
    ExpectAlignedAsQt(face, px, text, format);
    if (HasFailure()) return;
  }
}

// A long line (`chars` characters) laid out by windows: its glyph runs are walked a bounded number
// of times a character, not once a cluster (the line given up and asked cluster by cluster), and,
// in every alignment, it draws and measures as laid out whole.
void ExpectByWindowsAsLaidOutWhole(const char* face, int px, const std::string& text, std::size_t chars) {
  Canvas canvas(face, px, 2 * kWidth, 3 * kHeight);
  std::vector<int> advances[2];
  std::vector<Pixel> pictures[2];
  std::size_t walked = 0;  // by windows
  for (int whole = 0; whole < 2; ++whole) {
    SetShapeWholeLines(whole == 1);
    const std::size_t before = TextGlyphRunsWalked();
    advances[whole] = GetDrawTextAdvances(canvas.dc, text, DT_SINGLELINE | DT_NOPREFIX);
    if (whole == 0) walked = TextGlyphRunsWalked() - before;
    canvas.Clear();
    for (const UINT align : {0u, static_cast<UINT>(DT_CENTER), static_cast<UINT>(DT_RIGHT)}) {
      const int top = align == DT_CENTER ? kHeight : align == DT_RIGHT ? 2 * kHeight : 0;
      RECT box{10, top + 5, canvas.width - 10, top + kHeight};
      DrawText(canvas.dc, text, &box, align | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    pictures[whole] = canvas.Pixels();
  }
  SetShapeWholeLines(false);
  // A layout that met a face for the first time is laid out again: two layouts, two walks over
  // each window's characters.
  EXPECT_LT(walked, 320 * chars);
  EXPECT_EQ(advances[0], advances[1]);
  EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
}

// Seeded random long lines (600 to 5,000 characters) of a random half of those pieces, read left to
// right without the letters read the other way, so that they are laid out by windows (some reach
// past Qt's item length): a window parts no line end from the marks after it and shapes them apart
// from what stands before it as the line does, two marks at one place are each one's own, and the
// windows end where Qt's line does, at its first line separator. Each goes by windows and draws as
// laid out whole.
TEST(GdiShapedText, RandomLongLinesOfControlsJoinersAndMarksBesideLineEndsGoByWindowsAndDrawAsLaidOutWhole) {
  const int sizes[] = {11, 13, 16, 21};
  const auto readRightToLeft = [](const std::string& piece) {
    const char32_t c = Utf8ToUcs4(piece)[0];
    return c >= 0x0590 && c < 0x0800;  // Hebrew, Arabic, N'Ko
  };
  std::mt19937 random(2029);
  int pastItemLength = 0;  // lines past 4,096 UTF-16 units without Devanagari: Qt may end an item for its length
  for (int round = 0; round < SanitizedShare(60, 10); ++round) {
    std::vector<std::string> some;
    for (const std::string& piece : kBesideLineEnds)
      if (random() % 2 == 0 && !readRightToLeft(piece)) some.push_back(piece);
    if (some.empty()) some.push_back("ab");
    std::string text;
    const std::size_t length = 600 + random() % 4401;
    std::size_t chars = 0, units = 0;
    while (chars < length) {
      const std::string& piece = some[random() % some.size()];
      text += piece;
      for (const char32_t c : Utf8ToUcs4(piece)) units += c > 0xFFFF ? 2 : 1;
      chars += Utf8Length(piece);
    }
    pastItemLength += units > 4096 && text.find("\u0915") == std::string::npos;
    const char* face = kFacesBesideLineEnds[random() % std::size(kFacesBesideLineEnds)];
    const int px = sizes[random() % std::size(sizes)];
    SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + ", " + std::to_string(chars) + " characters, round " +
                 std::to_string(round));
    ExpectByWindowsAsLaidOutWhole(face, px, text, chars);
    if (HasFailure()) return;
  }
  EXPECT_GE(pastItemLength, VT_SANITIZED ? 0 : 6);  // the sanitizer's few lines may hold none
}

// Long lines of marks after line ends and controls under a Japanese locale, whose fallback draws the
// acute after a line end in a CJK face whose glyph classes call it a base: two such acutes at one
// place are each one's own, not a ligature's the line would show otherwise, which gave the windows
// up. Each goes by windows and draws as laid out whole. The fallback order is the process's, taken
// at its start: the rows run in a child under ja_JP.
TEST(GdiShapedText, LongLinesOfMarksAfterLineEndsInAJapaneseLocaleGoByWindowsAndDrawAsLaidOutWhole) {
  if (!InAJapaneseLocale()) return RerunInAJapaneseLocale();
  const FaceLine pieces[] = {
      {"Arial", 16, "\u3000\x1F\u200C\U0010FFFE\u0301\f\u0301\u2029\x01 "},
      {"Verdana", 13, "\x1F\u200D\u0301\u0915\u093F\u0301\x1F\u0301\f\u200D\u0301 "},
  };
  for (const FaceLine& piece : pieces) {
    std::string text;
    std::size_t chars = 0;
    while (chars < 700) {
      text += piece.text;
      chars += Utf8Length(piece.text);
    }
    SCOPED_TRACE(std::string(piece.face) + " " + std::to_string(piece.px) + " " + ::testing::PrintToString(piece.text));
    ExpectByWindowsAsLaidOutWhole(piece.face, piece.px, text, chars);
  }
}

// Whether `kept`, a start of `text`, ends at a syllable's edge: not before a consonant that the
// cluster before stacks, nor before a vowel sign of a cluster of its own.
bool EndsAtSyllableEdge(const std::u32string& text, std::size_t kept) {
  if (kept == 0 || kept >= text.size()) return true;
  const std::vector<std::size_t> bounds = GraphemeBounds(text);
  const auto at = std::find(bounds.begin(), bounds.end(), kept);
  if (at == bounds.end()) return false;
  const std::size_t before = *(at - 1);
  return !JoinsSyllable(std::u32string_view(text).substr(before, kept - before), text[kept]);
}

// Lines of scripts whose letters join or stack, shortened by an end ellipsis in every width.
const std::string kShortened[] = {
    "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0661\u0662\u0663",
    "\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A",
    "\u1000\u1019\u1039\u1018\u102C \u1017\u102F\u1012\u1039\u1013",
    "\u179B\u1780\u17D0\u179A\u17B7 \u1794\u17D0\u1780\u17D0\u178E \u1780\u17D0\u1781\u17C2",
};

// At every width, an end ellipsis keeps its dots whole inside the box (the shortened line's ink,
// drawn unclipped, stays left of the box's right edge) and cuts the line at a syllable's edge: a Khmer
// coeng and the consonant it stacks, Myanmar's AA and its consonant stay together.
TEST(GdiShapedText, EllipsesFitAndCutBetweenSyllablesAtEveryWidth) {
  Canvas canvas("Arial", 11, 160, 30);
  for (const std::string& text : kShortened) {
    const std::u32string chars = Utf8ToUcs4(text);
    for (int width = 20; width <= 100; ++width) {
      SCOPED_TRACE("\"" + text + "\" in " + std::to_string(width));
      canvas.Clear();
      std::string shown = text;
      RECT box{10, 5, 10 + width, 25};
      DrawText(canvas.dc, &shown, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_END_ELLIPSIS | DT_MODIFYSTRING);
      if (shown == text) continue;
      int right = -1;
      const std::vector<Pixel> px = canvas.Pixels();
      for (std::size_t i = 0; i < px.size(); ++i)
        if (px[i] != 0xFFFFFF) right = std::max(right, static_cast<int>(i % 160));
      EXPECT_LT(right, 10 + width) << shown;
      ASSERT_GE(shown.size(), 3u);
      ASSERT_EQ(shown.substr(shown.size() - 3), "...");
      const std::u32string kept = Utf8ToUcs4(shown.substr(0, shown.size() - 3));
      ASSERT_EQ(chars.substr(0, kept.size()), kept) << shown;
      EXPECT_TRUE(EndsAtSyllableEdge(chars, kept.size())) << shown;
    }
  }
}

// The width an ellipsis fit gives the start it keeps is what GetTextExtentPoint32 measures of that
// start, on every road (glyph by glyph, shaped, tabs expanded, read right to left), at every width.
TEST(GdiShapedText, EllipsisFitsGiveTheirStartsExtent) {
  Canvas canvas("Tahoma", 11, 160, 30);
  const std::string texts[] = {"select employee salary", "数据表格 日本語サーバー",
                               "a\tbc\tdef ghi", "abc שלום 12, def",
                               "🍎😀❤️🚀 ok", kShortened[0], kShortened[1],
                               kShortened[2]};
  for (const std::string& text : texts)
    for (const UINT format : {0u, static_cast<UINT>(DT_EXPANDTABS), static_cast<UINT>(DT_RTLREADING)})
      for (int width = 0; width <= 160; width += 3) {
        SCOPED_TRACE("\"" + text + "\" format " + std::to_string(format) + " in " + std::to_string(width));
        int kept = -1;
        const int fit = GetEllipsisFit(canvas.dc, text, width, format, &kept);
        EXPECT_EQ(fit, GetEllipsisFit(canvas.dc, text, width, format));
        SIZE size{};
        GetTextExtentPoint32(canvas.dc, text.substr(0, Utf8OffsetOf(text, static_cast<std::size_t>(fit))), &size);
        EXPECT_EQ(kept, size.cx);
        if (HasFailure()) return;
      }
}

// A long line is shaped only as far as its box shows it (and its ellipsis needs): a memo cell of
// 100,000 characters shows what its first words show, shortened the same, and costs no more
// shaping than they do. Shaped texts are kept by their size: a screen of a thousand cells is
// shaped once.
TEST(GdiShapedText, LongLinesShapeOnlyWhatTheBoxShows) {
  Canvas canvas("Tahoma", 13);
  const std::u32string words[] = {U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0926\u0941\u0928\u093F\u092F\u093E",
                                  U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\U0001F34E", U"caf\u00E9"};
  std::u32string line;
  for (std::size_t n = 0; line.size() < 100000; ++n) line += (n ? U" " : U"") + words[n % 5];
  const std::string longText = Ucs4ToUtf8(line), shortText = Ucs4ToUtf8(line.substr(0, 1500));
  for (const UINT ellipsis : {0u, static_cast<UINT>(DT_END_ELLIPSIS)}) {
    SCOPED_TRACE(ellipsis ? "with an ellipsis" : "clipped");
    std::string shown[3] = {longText, shortText, shortText};
    std::vector<Pixel> pictures[3];
    std::size_t laidOut[3];
    for (int k = 0; k < 3; ++k) {
      SetShapeWholeLines(k == 2);  // the reference: the line shaped whole
      const std::size_t before = TextLaidOutCharacters();
      canvas.Clear();
      RECT box{5, 5, 125, 30};
      DrawText(canvas.dc, &shown[k], &box, DT_SINGLELINE | DT_NOPREFIX | DT_MODIFYSTRING | ellipsis);
      laidOut[k] = TextLaidOutCharacters() - before;
      pictures[k] = canvas.Pixels();
    }
    SetShapeWholeLines(false);
    EXPECT_LT(laidOut[0], 200u);
    EXPECT_EQ(Differing(pictures[0], pictures[2]), 0);
    EXPECT_EQ(Differing(pictures[1], pictures[2]), 0);
    EXPECT_EQ(shown[0].substr(0, 300), shown[2].substr(0, 300));
    if (ellipsis) {
      EXPECT_EQ(shown[0], shown[2]);
      EXPECT_LT(shown[0].size(), 200u);
    }
  }
  // A thousand cells of words no other cell has, drawn twice: the second time shapes nothing.
  std::vector<std::string> cells;
  for (int n = 0; n < 1000; ++n) {
    std::u32string cell = U"\u0915";
    for (int d = n; d > 0; d /= 10) cell += static_cast<char32_t>(U'\u0966' + d % 10);
    cell += U"\u094D\u0937";
    cells.push_back(Ucs4ToUtf8(cell));
  }
  for (int pass = 0; pass < 2; ++pass) {
    const std::size_t before = TextLaidOutCharacters();
    for (const std::string& cell : cells) {
      RECT box{5, 5, 125, 30};
      DrawText(canvas.dc, cell, &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (pass == 1) {
      EXPECT_EQ(TextLaidOutCharacters() - before, 0u);
    }
  }
}

// A short cell that its ellipsis shortens shapes only the words its box shows, and shows what the
// whole line shows: seeded random cells of new words of scripts that join, reorder or stack (and of
// right-to-left words, digits and pictures among them), in boxes of every width and alignment.
TEST(GdiShapedText, ShortCellsShortenedShapeOnlyTheWordsTheirBoxShowsAndDrawAsWhole) {
  Canvas canvas("Tahoma", 11, 330, 30);
  struct Alphabet {
    std::u32string letters, marks;
  };
  const Alphabet alphabets[] = {
      {U"\u0B95\u0B99\u0B9A\u0B9E\u0B9F\u0BA3\u0BA4\u0BA8\u0BAA\u0BAE\u0BAF\u0BB0\u0BB2\u0BB5\u0BB3",
       U"\u0BBE\u0BBF\u0BC0\u0BC1\u0BC6\u0BCD"},
      {U"\u0995\u0996\u0997\u0998\u099A\u099C\u099F\u09A4\u09A6\u09A8\u09AA\u09AC\u09AE\u09B0", U"\u09BE\u09BF\u09C0\u09C7\u09CD"},
      {U"\u0915\u0916\u0917\u091A\u091C\u091F\u0924\u0926\u0928\u092A\u092E\u0930\u0938\u0937", U"\u093E\u093F\u0940\u0947\u094B\u094D\u0902"},
      {U"\u0F40\u0F41\u0F42\u0F44\u0F45\u0F46\u0F47\u0F49\u0F4F\u0F53\u0F54\u0F58\u0F66", U"\u0F72\u0F74\u0F7A\u0F7C"},
      {U"abcdefghijklmnopqrstuvwxyz", U"\u0300\u0301\u0303\u0308\u0327"},
      {U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05E9\u05DC\u05DD\u0627\u0628\u062A\u0644\u0645\u0646", U""},
      {U"0123456789\U0001F34E\U0001F680", U""},
  };
  std::mt19937 random(131);
  auto word = [&](const Alphabet& a) {
    std::u32string w;
    for (std::size_t n = 2 + random() % 6; n > 0; --n) {
      w += a.letters[random() % a.letters.size()];
      if (!a.marks.empty() && random() % 2) w += a.marks[random() % a.marks.size()];
    }
    return w;
  };
  const UINT aligns[] = {0, DT_CENTER, DT_RIGHT};
  for (int n = 0; n < 240; ++n) {
    const Alphabet& main = alphabets[n % 5];
    std::u32string chars;
    for (std::size_t length = 8 + random() % 60; chars.size() < length;)
      chars += (chars.empty() ? U"" : U" ") + word(random() % 6 ? main : alphabets[5 + random() % 2]);
    const std::string text = Ucs4ToUtf8(chars);
    const int width = 10 + static_cast<int>(random() % 300);
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_MODIFYSTRING | aligns[random() % 3] |
                        (random() % 4 ? DT_END_ELLIPSIS : DT_WORD_ELLIPSIS);
    SCOPED_TRACE(text + " in " + std::to_string(width));
    std::string shown[2] = {text, text};
    const BothWays drawn = DrawBothWays(canvas, [&](int whole) {
      RECT box{5, 2, 5 + width, 28};
      return static_cast<std::size_t>(DrawText(canvas.dc, &shown[whole], &box, format));
    });
    EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
    EXPECT_EQ(shown[0], shown[1]);
  }
  // New words past a narrow box are not laid out.
  std::size_t laidOut[2] = {0, 0};
  for (int n = 0; n < 20; ++n) {
    std::u32string chars;
    while (chars.size() < 60) chars += (chars.empty() ? U"" : U" ") + word(alphabets[0]);
    for (int whole = 0; whole < 2; ++whole) {
      SetShapeLongTextsWhole(whole == 1);
      ForgetTextCaches();
      const std::size_t before = TextLaidOutCharacters();
      RECT box{5, 2, 85, 28};
      DrawText(canvas.dc, Ucs4ToUtf8(chars), &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      laidOut[whole] += TextLaidOutCharacters() - before;
    }
    SetShapeLongTextsWhole(false);
  }
  EXPECT_LT(laidOut[0], laidOut[1] * 2 / 3);
}

namespace {

// Lines of words of a script, `apart` between them, read as `reading` says; with `numbers`, a
// number of any value after every word.
struct LinesOfWords {
  const char* name;
  std::vector<std::u32string> words;
  UINT reading;
  std::u32string apart = U" ";
  bool numbers = false;
};

}  // namespace

// Lines of right-to-left words, read either way or among left-to-right words and numbers (of any
// value, each digit a part of its own) or emoji pictures, lines of Thai, Khmer, Lao and Myanmar
// words run together, and rows of pictographs, are put together from their words (syllables,
// digits, pictures) shaped before: once the words are known, a line never drawn shapes nothing.
TEST(GdiShapedText, LinesOfKnownWordsShapeNothingNew) {
  Canvas canvas("Tahoma", 13);
  using Case = LinesOfWords;
  const std::vector<std::u32string> arabic = {U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628",
                                              U"\u0634\u0643\u0631\u0627", U"\u0644\u0627"};
  const std::vector<std::u32string> hebrew = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8", U"abc", U"name"};
  const std::vector<std::u32string> numbers = {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8", U"abc", U"123",
                                               U"2024"};
  const std::vector<std::u32string> pictographs = {U"\U0001F30D", U"\U0001F431", U"\U0001F44D", U"\U0001F600"};
  const std::vector<std::u32string> picturesBetween = {U"\u05E9\u05DC\u05D5\u05DD", U"\u0645\u0631\u062D\u0628\u0627",
                                                       U"\u05E1\u05E4\u05E8", U"\U0001F34E", U"\U0001F525 \U0001F31F",
                                                       U"\U0001F308\U0001F680"};
  const std::vector<std::u32string> thai = {U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u0E20\u0E32\u0E29\u0E32",
                                            U"\u0E19\u0E49\u0E33", U"\u0E40\u0E21\u0E37\u0E2D\u0E07"};
  const std::vector<std::u32string> khmer = {U"\u1797\u17B6\u179F\u17B6", U"\u1781\u17D2\u1798\u17C2\u179A",
                                             U"\u1780\u1798\u17D2\u1796\u17BB\u1787\u17B6", U"\u1791\u17B9\u1780"};
  const std::vector<std::u32string> lao = {U"\u0EAA\u0EB0\u0E9A\u0EB2\u0E8D\u0E94\u0EB5", U"\u0EA5\u0EB2\u0EA7",
                                           U"\u0E9E\u0EB2\u0EAA\u0EB2", U"\u0E9B\u0EB0\u0EC0\u0E97\u0E94"};
  const std::vector<std::u32string> myanmar = {U"\u1019\u103C\u1014\u103A\u1019\u102C",
                                               U"\u1000\u103B\u1031\u102C\u1004\u103A\u1038",
                                               U"\u1010\u1014\u103A\u1016\u102D\u102F\u1038",
                                               U"\u1019\u1004\u103A\u1039\u1002\u101C\u102C\u1015\u102B"};
  const Case cases[] = {{"arabic", arabic, 0},
                        {"arabic read right to left", arabic, DT_RTLREADING},
                        {"hebrew among latin", hebrew, 0},
                        {"hebrew among latin read right to left", hebrew, DT_RTLREADING},
                        {"hebrew among latin and numbers", numbers, 0},
                        {"hebrew among latin and numbers read right to left", numbers, DT_RTLREADING},
                        {"thai words run together", thai, 0, U""},
                        {"khmer words run together", khmer, 0, U""},
                        {"lao words run together", lao, 0, U""},
                        {"myanmar words run together", myanmar, 0, U""},
                        {"hebrew with numbers of every value", hebrew, 0, U" ", true},
                        {"hebrew with numbers of every value read right to left", hebrew, DT_RTLREADING, U" ", true},
                        {"hebrew and arabic words with pictures between them", picturesBetween, 0},
                        {"hebrew and arabic words with pictures between them read right to left", picturesBetween,
                         DT_RTLREADING},
                        {"pictographs side by side", pictographs, 0, U""},
                        {"emoji pictures side by side read right to left", pictographs, DT_RTLREADING, U""}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = [&] {
      std::u32string chars;
      for (int n = 2 + static_cast<int>(random() % 6); n > 0; --n) {
        chars += (chars.empty() ? U"" : c.apart) + c.words[random() % c.words.size()];
        if (c.numbers) chars += U" " + Utf8ToUcs4(std::to_string(random() % 100000));
      }
      return Ucs4ToUtf8(chars);
    };
    std::set<std::string> drawn;
    for (int k = 0; k < 400; ++k) {
      const std::string text = line();
      drawn.insert(text);
      RECT box{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | c.reading);
    }
    std::size_t fresh = 0, laidOut = 0;
    while (fresh < 50) {
      const std::string text = line();
      if (!drawn.insert(text).second) continue;
      ++fresh;
      const std::size_t before = TextLaidOutCharacters();
      RECT box{3, 3, kWidth, kHeight};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | c.reading);
      laidOut += TextLaidOutCharacters() - before;
    }
    EXPECT_EQ(laidOut, 0u);
  }
}

// A screen of texts never drawn before, made of known words (cells of a grid), is put together
// from the words' parts and not kept: what is kept grows by none of them. Random texts of each
// case, with a fixed seed, drawn (whole, or shortened to a cell), measured and asked their
// clusters in a random order among texts met before: each answer equals the text shaped whole.
TEST(GdiShapedText, NewTextsOfKnownWordsAreNotKeptAndShowAsWhole) {
  Canvas canvas("Tahoma", 13);
  const LinesOfWords cases[] = {
      {"arabic", {U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628", U"\u0634\u0643\u0631\u0627", U"\u0644\u0627"}, 0},
      {"hebrew among latin and numbers read right to left",
       {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8", U"abc", U"123", U"2024"},
       DT_RTLREADING},
      {"devanagari", {U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0926\u0941\u0928\u093F\u092F\u093E", U"\u0915\u094D\u0937"}, 0},
      {"arabic words and their numbers, read right to left",
       {U"\u0633\u0644\u0627\u0645" U"12", U"\u0643\u062A\u0627\u0628" U"7", U"\u0645\u0631\u062D\u0628\u0627" U"345",
        U"\u0644\u0627", U"\u0634\u0643\u0631\u0627" U"90"},
       DT_RTLREADING},
      {"hebrew words and their numbers", {U"\u05E9\u05DC\u05D5\u05DD" U"12", U"\u05E1\u05E4\u05E8" U"7", U"\u05E2\u05D5\u05DC\u05DD"}, 0},
  };
  std::mt19937 random(113);
  for (const LinesOfWords& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> seen;
    auto line = [&] {
      std::u32string chars;
      for (int n = 2 + static_cast<int>(random() % 5); n > 0; --n)
        chars += (chars.empty() ? U"" : c.apart) + c.words[random() % c.words.size()];
      return Ucs4ToUtf8(chars);
    };
    std::vector<std::string> known, fresh;
    while (known.size() < 60)
      if (std::string t = line(); seen.insert(t).second) known.push_back(t);
    while (fresh.size() < 150)
      if (std::string t = line(); seen.insert(t).second) fresh.push_back(t);
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | c.reading;
    struct Answer {
      std::vector<int> advances;
      std::vector<Pixel> pixels;
      std::vector<int> clusters;
    };
    auto answer = [&](const std::string& text, int what) {
      Answer a;
      if (what == 0) a.advances = GetDrawTextAdvances(canvas.dc, text, format);
      if (what == 1 || what == 3) {  // whole, or shortened to a cell's box with an ellipsis
        canvas.Clear();
        RECT box{3, 3, what == 1 ? kWidth : 70, kHeight};
        DrawText(canvas.dc, text, &box, format | (what == 3 ? DT_END_ELLIPSIS : 0u));
        a.pixels = canvas.Pixels();
      }
      if (what == 2)
        for (const TEXTCLUSTER& k : GetTextClusters(canvas.dc, text, c.reading ? ETO_RTLREADING : 0u))
          a.clusters.insert(a.clusters.end(), {k.first, k.end, k.left, k.right});
      return a;
    };
    // The model: every text shaped whole.
    std::map<std::string, std::array<Answer, 4>> whole;
    SetShapeWholeLines(true);
    for (const auto* texts : {&known, &fresh})
      for (const std::string& t : *texts)
        for (int what = 0; what < 4; ++what) whole[t][static_cast<std::size_t>(what)] = answer(t, what);
    SetShapeWholeLines(false);
    for (const std::string& t : known) answer(t, 1);
    // A screen of new texts, each drawn whole once; then any of them or of the known ones, drawn
    // shortened (whose start and ellipsis may be a new part), measured or asked their clusters.
    const std::size_t before = TextCacheBytes();
    std::size_t grown = 0;
    for (std::size_t k = 0; k < fresh.size() * 4; ++k) {
      const bool screen = k < fresh.size();
      const std::string& t = screen ? fresh[k] : random() % 2 ? known[random() % known.size()]
                                                              : fresh[random() % fresh.size()];
      const int what = screen ? 1 : static_cast<int>(random() % 4);
      const Answer a = answer(t, what), &model = whole[t][static_cast<std::size_t>(what)];
      EXPECT_EQ(a.advances, model.advances) << t;
      EXPECT_EQ(Differing(a.pixels, model.pixels), 0) << t;
      EXPECT_EQ(a.clusters, model.clusters) << t;
      if (HasFailure()) return;
      if (k + 1 == fresh.size()) grown = TextCacheBytes() - std::min(before, TextCacheBytes());
    }
    EXPECT_LT(grown, fresh.size() * 64);
  }
}

// A long text in a clipped box is laid out and put in place only as far as the box shows it: a
// paragraph wrapped into the rows down to the box's bottom, a right-aligned line from its end. Each
// word is new (a word met before costs no shaping; but a number's digits are known), so laying out
// all of a text costs all its characters. Drawn as when laid out whole, measured whole. Each case
// lays a long text out whole as well: the cases go in groups, one test each, so they run side by side.
class LongTexts : public ::testing::TestWithParam<std::size_t> {};
constexpr std::size_t kLongTextGroups = 8;

TEST_P(LongTexts, LayOutOnlyWhatTheBoxShows) {
  Canvas canvas("Tahoma", 13, 320, 160);
  TEXTMETRIC tm;
  GetTextMetrics(canvas.dc, &tm);
  const std::u32string devanagari = U"\u0966\u0967\u0968\u0969\u096A\u096B\u096C\u096D\u096E\u096F",
                       arabic = U"\u0628\u062A\u062B\u062C\u062D\u062E\u0633\u0634\u0635\u0636\u0637\u0639"
                                U"\u063A\u0641\u0642\u0643\u0644\u0645\u0646\u0647\u064A";
  const RECT tall{5, 5, 305, 125}, narrow{5, 5, 125, 30};
  const UINT wrap = DT_WORDBREAK | DT_NOPREFIX, right = DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX,
             centred = DT_SINGLELINE | DT_CENTER | DT_NOPREFIX;
  struct Case {
    const char* name;
    const std::u32string& letters;  // a word is its stem and its number spelt in these
    std::u32string stem;
    int emoji;           // every emoji'th word is an apple
    int words;           // words to a paragraph (0: one paragraph)
    std::u32string last;  // the last word
    std::size_t length;
    UINT format;
    RECT box;
    std::size_t laidOut;  // at most, and twice as many put in place
    bool byParts = false;  // placed by the widths of its parts, cut without putting them in order
    std::size_t distinct = 0;  // its words' numbers go round so many (0: every word new)
    char32_t gap = U' ';       // between words
    // One of Qt's items ends inside a cluster (a virama broken off its letter), which the line laid
    // out whole here shapes across: held to Qt's own drawing instead.
    bool itemEndInCluster = false;
  };
  const std::u32string salaam = U"\u0633\u0644\u0627\u0645", digits = U"0123456789", latin = U"abcdfghijk",
                       ideographs = U"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341\u767E\u5343",
                       hebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DB\u05DC";
  // Arabic words read left to right are one run, and a last Arabic word makes a paragraph's start,
  // where its emoji are parts of their own, shape otherwise than its whole: each is measured from a
  // start laid out alone up to a letter that settles the levels before it.
  const Case cases[] = {
      {"hindi wrapped", devanagari, U"\u0928\u092E\u0938\u094D\u0924\u0947", 0, 0, U"", 100000, wrap, tall, 3000},
      {"hindi wrapped, unclipped", devanagari, U"\u0928\u092E\u0938", 0, 0, U"", 100000, wrap | DT_NOCLIP, tall, 3000},
      {"arabic wrapped, read right to left, unclipped", arabic, U"\u0644\u0627", 0, 0, U"", 100000,
       wrap | DT_RTLREADING | DT_NOCLIP, tall, 3000},
      {"hindi wrapped with ellipses", devanagari, U"\u0926\u0941\u0928\u093F\u092F\u093E", 0, 0, U"", 30000,
       wrap | DT_END_ELLIPSIS, tall, 3000},
      {"hindi and emoji wrapped", devanagari, U"\u092D\u093E\u0937\u093E", 5, 0, U"", 30000, wrap, tall, 3000},
      {"hindi paragraphs wrapped", devanagari, U"\u092A\u093E\u0928\u0940", 0, 30, U"", 30000, wrap, tall, 3000},
      {"hindi lines", devanagari, U"\u0918\u0930", 0, 7, U"", 30000, DT_NOPREFIX, tall, 3000},
      {"arabic wrapped", arabic, U"\u0627\u0644", 0, 0, U"", 100000, wrap, tall, 3000},
      {"arabic wrapped, read right to left", arabic, U"\u0627\u0644", 0, 0, U"", 100000, wrap | DT_RTLREADING, tall,
       3000},
      {"hindi and emoji wrapped, read right to left", devanagari, U"\u092D\u093E", 5, 0, U"", 30000,
       wrap | DT_RTLREADING, tall, 3000},
      {"arabic paragraphs wrapped, read right to left", arabic, U"\u0645\u0646", 0, 40, U"", 30000,
       wrap | DT_RTLREADING | DT_END_ELLIPSIS, tall, 3000},
      {"hindi and emoji wrapped, then arabic", devanagari, U"\u0906\u092E", 5, 0, salaam, 100000, wrap, tall, 3000},
      {"hebrew with numbers wrapped", digits, U"\u05E9\u05DC\u05D5\u05DD, ", 0, 0, U"", 100000, wrap, tall, 3000},
      {"hebrew with numbers right-aligned", digits, U"\u05E1\u05E4\u05E8: ", 0, 0, U"", 100000, right, narrow, 1000},
      {"hebrew with numbers right-aligned, read right to left", digits, U"\u05E1\u05E4\u05E8, ", 0, 0, U"", 100000,
       right | DT_RTLREADING, narrow, 1000},
      // Centred, a line is placed by the width of all its parts: its words repeat, its numbers are
      // parts of a digit each, so only the middle its box shows is laid out.
      {"hebrew with numbers centred", digits, U"\u05E9\u05DC\u05D5\u05DD, ", 0, 0, U"", 100000, centred, narrow, 1000},
      {"hebrew with numbers centred, read right to left", digits, U"\u05E1\u05E4\u05E8: ", 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000},
      {"arabic with numbers centred", digits, salaam + U" ", 0, 0, U"", 100000, centred, narrow, 1000},
      {"arabic words and their numbers centred, read right to left", digits, salaam, 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000},
      {"hebrew words and their numbers centred", digits, U"\u05E9\u05DC\u05D5\u05DD", 0, 0, U"", 100000, centred,
       narrow, 1000},
      {"latin with numbers centred, read right to left", digits, U"item ", 0, 0, U"", 100000, centred | DT_RTLREADING,
       narrow, 1000},
      // Letters whose advances the font is not proved to keep beside any others (Devanagari's
      // conjuncts) are placed by the widths of their parts summed, in the line's order: nothing is
      // put together or ordered. Arabic, combining accents and Latin beside Hebrew, by their
      // advances' sums.
      {"hindi words centred", devanagari, U"\u0928\u092E\u0938\u094D\u0924\u0947 ", 0, 0, U"", 100000, centred, narrow,
       1000, true, 40, U' ', true},
      {"hindi words centred, read right to left", devanagari, U"\u0915\u094D\u0937\u093F ", 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000, true, 40, U' ', true},
      {"arabic with numbers centred, read right to left", digits, salaam + U" ", 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000},
      {"latin words with combining accents centred", latin, U"re\u0301sume\u0301 na\u0303o", 0, 0, U"", 100000, centred,
       narrow, 1000, false, 40},
      {"latin words with combining accents centred, read right to left", latin, U"e\u0301te\u0301 ", 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000, false, 40},
      {"latin that kerns beside hebrew centred", digits, U"AVATAR \u05E9\u05DC\u05D5\u05DD ", 0, 0, U"", 100000,
       centred, narrow, 1000},
      {"latin that kerns beside hebrew centred, read right to left", digits, U"Tower \u05E9\u05DC\u05D5\u05DD ", 0, 0,
       U"", 100000, centred | DT_RTLREADING, narrow, 1000},
      // Of letters that keep their advances beside each other (the font proved so), the width is the
      // sum of the advances: a line of new words is placed without laying any of them out.
      {"new hebrew words centred", hebrew, U"\u05E9", 0, 0, U"", 100000, centred, narrow, 1000},
      {"new hebrew words with numbers centred, read right to left", hebrew, U"\u05E1\u05E4\u05E8 12, ", 0, 0, U"",
       100000, centred | DT_RTLREADING, narrow, 1000},
      {"new hebrew words and their numbers centred", hebrew, U"\u05E2 7: \u05E2", 0, 0, U"", 100000, centred, narrow,
       1000},
      {"new latin words beside hebrew centred", latin, U"\u05E9\u05DC\u05D5\u05DD ", 0, 0, U"", 100000, centred,
       narrow, 1000},
      {"new latin words beside hebrew centred, read right to left", latin, U"\u05E1\u05E4\u05E8 xy", 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000},
      {"new arabic words centred", arabic, U"\u0633\u0644\u0627", 0, 0, U"", 100000, centred, narrow, 1000},
      {"new arabic words centred, read right to left", arabic, U"\u0644\u0627", 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000},
      {"new arabic words with numbers centred, read right to left", arabic, U"\u0643\u0644\u0627\u0645 12, ", 0, 0, U"",
       100000, centred | DT_RTLREADING, narrow, 1000},
      {"new latin words with combining accents centred", latin, U"re\u0301", 0, 0, U"", 100000, centred, narrow, 1000},
      {"new latin words with combining accents centred, read right to left", latin, U"na\u0303o", 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000},
      {"hindi right-aligned", devanagari, U"\u0915\u094D\u0937\u093F", 0, 0, U"", 100000, right, narrow, 1000},
      {"hindi and emoji right-aligned", devanagari, U"\u0917\u0940\u0924", 5, 0, U"", 30000, right, narrow, 1000},
      {"hindi and emoji right-aligned, then arabic", devanagari, U"\u0930\u093E\u0917", 5, 0, salaam, 30000, right,
       narrow, 1000},
      {"hindi right-aligned with an ellipsis", devanagari, U"\u0926\u0947\u0936", 0, 0, U"", 30000,
       right | DT_END_ELLIPSIS, narrow, 1000},
      // A sign after the last word at the paragraph's level stands apart from the word's run as spaces
      // do: the line's last part is not joined to all before it.
      {"arabic words and a star centred", arabic, salaam, 0, 0, U"\u2605", 100000, centred, narrow, 1000, true, 40},
      {"latin words and a star centred, read right to left", latin, U"item", 0, 0, U"\u2605 ", 100000,
       centred | DT_RTLREADING, narrow, 1000, true, 40},
      // Ideographs with their punctuation read right to left are one run read against the paragraph,
      // cut between two ideographs; centred, placed by the sum of their advances, no part placed.
      {"ideographs read right to left", ideographs, U"\u6587\u5B57", 0, 0, U"", 100000,
       DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING, narrow, 1000, false, 0, U'\uFF0C'},
      {"ideographs right-aligned, read right to left", ideographs, U"\u4E2D", 0, 0, U"", 100000,
       right | DT_RTLREADING, narrow, 1000, false, 0, U'\u3002'},
      {"ideographs centred, read right to left", ideographs, U"\u6587\u5B57", 0, 0, U"", 100000,
       centred | DT_RTLREADING, narrow, 1000, false, 40, U'\uFF0C'},
      // Its start is looked for as long as the font's average characters fill the box, not a fixed length.
      {"latin with combining accents and an ellipsis", latin, U"e\u0301", 0, 0, U"", 2000,
       DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, narrow, 120},
  };
  for (std::size_t k = GetParam(); k < std::size(cases); k += kLongTextGroups) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    std::u32string chars;
    for (std::size_t n = 0; chars.size() < c.length; ++n) {
      if (n) chars += c.words && n % static_cast<std::size_t>(c.words) == 0 ? U'\n' : c.gap;
      if (c.emoji && n % c.emoji == 0) {
        chars += U"\U0001F34E";
        continue;
      }
      chars += c.stem;
      for (std::size_t d = c.distinct ? n % c.distinct : n; d > 0; d /= c.letters.size())
        chars += c.letters[d % c.letters.size()];
    }
    if (!c.last.empty()) chars += U' ' + c.last;
    const std::string text = Ucs4ToUtf8(chars);
    std::vector<Pixel> pictures[2];
    std::size_t laidOut[2], placed[2];
    int height[2];
    const std::size_t byParts = TextCentredByParts(), byUnits = TextCentredByUnits(true),
                      byScripts = TextCentredByScripts(true);
    for (int whole = 0; whole < 2; ++whole) {
      SetShapeLongTextsWhole(whole == 1);
      const std::size_t before = TextLaidOutCharacters(), placedBefore = TextPlacedCharacters();
      canvas.Clear();
      RECT box = c.box;
      height[whole] = DrawText(canvas.dc, text, &box, c.format);
      laidOut[whole] = TextLaidOutCharacters() - before;
      placed[whole] = TextPlacedCharacters() - placedBefore;
      pictures[whole] = canvas.Pixels();
    }
    SetShapeLongTextsWhole(false);
    // Placed by sums (of its parts' widths, of its units' advances, or of its letters' advances proved
    // script by script, a picture among them), nothing put in order.
    EXPECT_EQ(TextCentredByParts() - byParts + TextCentredByUnits(true) - byUnits + TextCentredByScripts(true) -
                  byScripts,
              c.byParts ? 1u : 0u);
    EXPECT_LE(laidOut[0], c.laidOut);
    EXPECT_LE(placed[0], 2 * c.laidOut);
    if (c.itemEndInCluster)
      ExpectAlignedAsQt("Tahoma", 13, text, c.format, false);
    else
      EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
    EXPECT_GT(Differing(pictures[0], std::vector<Pixel>(pictures[0].size(), 0xFFFFFF)), 100);
    if (!(c.format & DT_WORDBREAK)) {  // the rows not made are not counted
      EXPECT_EQ(height[0], height[1]);
    }
    // Measured, all of it: every row, the whole line.
    RECT measured = c.box;
    DrawText(canvas.dc, text, &measured, c.format | DT_CALCRECT);
    std::size_t rows = 0;
    for (std::size_t from = 0; from <= text.size();) {
      const std::size_t end = std::min(text.find('\n', from), text.size());
      rows += c.format & DT_WORDBREAK
                  ? GetWordBreakRows(canvas.dc, text.substr(from, end - from), c.box.right - c.box.left, c.format).size()
                  : 1;
      from = end + 1;
    }
    if (!(c.format & DT_SINGLELINE)) {
      EXPECT_GT(rows, 100u);
      EXPECT_EQ(measured.bottom - measured.top, static_cast<int>(rows) * tm.tmHeight);
    } else if (!(c.format & DT_END_ELLIPSIS)) {  // an ellipsis measures the line it shortened
      SIZE size{};
      GetTextExtentPoint32(canvas.dc, text, &size);
      EXPECT_EQ(measured.right - measured.left, size.cx);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GdiShapedText, LongTexts, ::testing::Range<std::size_t>(0, kLongTextGroups));

// A long cell of each direction (right-to-left words with numbers and separators too), aligned each
// way, with and without an end ellipsis, is laid out and put in place only as far as its box shows
// it (a bounded number of characters, about as many as a short cell of its kind), and draws and
// shortens exactly as when laid out whole. Every word
// is new, so laying out all of a line costs all its characters; but a centred line without an
// ellipsis is placed by the width of all its words, shaped each once: its words repeat, as in
// real text, and only the middle its box shows is put in place.
TEST(GdiShapedText, LongCellsOfEveryAlignmentAndDirectionLayOutWhatTheyShow) {
  Canvas canvas("Tahoma", 13, 260, 40);
  const std::u32string latin = U"abcdefghijklmnopqrstuvwxyz", accents = U"\u0301\u0308",
                       arabic = U"\u0628\u062A\u062B\u062C\u062D\u062E\u0633\u0634\u0635\u0636\u0637\u0639"
                                U"\u063A\u0641\u0642\u0643\u0644\u0645\u0646\u0647\u064A",
                       hebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DB\u05DC";
  // A word spells its number in the letters; `other` words of every `every` are in the other ones.
  // Of `repeated` lines, the numbers go round 40 words.
  auto words = [](const std::u32string& letters, const std::u32string& marks, const std::u32string& other,
                  std::size_t every, std::size_t length, bool repeated = false) {
    std::u32string t;
    for (std::size_t n = 1; t.size() < length; ++n) {
      if (n > 1) t += U' ';
      const std::u32string& set = every && n % every == 0 ? other : letters;
      for (std::size_t d = (repeated ? 1 + n % 40 : n) * 7919; d > 0; d /= set.size()) {
        t += set[d % set.size()];
        if (!marks.empty() && d % 5 == 0) t += marks[d % marks.size()];
      }
    }
    return t;
  };
  // Words with a number and a separator after each (a list of names and their numbers).
  auto numbered = [](const std::u32string& letters, const std::u32string& separator, std::size_t length,
                     bool repeated = false) {
    std::u32string t;
    for (std::size_t n = 1; t.size() < length; ++n) {
      for (std::size_t d = (repeated ? 1 + n % 40 : n) * 7919; d > 0; d /= letters.size()) t += letters[d % letters.size()];
      t += U" " + Utf8ToUcs4(std::to_string(n % 1000)) + separator;
    }
    return t;
  };
  auto emoji = [](std::size_t length) {
    const std::u32string pictures[] = {U"\U0001F34E", U"\U0001F350", U"\U0001F600", U"\U0001F680", U"\U0001F31F"};
    std::u32string t;
    for (unsigned x = 7; t.size() < length; x = x * 1103515245u + 12345u) t += pictures[(x >> 16) % 5];
    return t;
  };
  struct Kind {
    const char* name;
    std::u32string line, repeated, cell;  // long, long of repeated words, and short
    UINT reading;
    bool row = false;  // put together from its clusters, however it is laid out
    bool numbers = false;  // its numbers' digits are parts of their own, known from the first
  };
  // Pictures of two faces read right to left are a row of clusters side by side: laid out whole,
  // only its clusters are laid out, and centred it stays whole (no repeated line).
  // Under the sanitizer, a fifth of the length: still many times what the box shows.
  const std::size_t kLong = VT_SANITIZED ? 20000 : 100000;
  const Kind kinds[] = {
      {"latin with accents", words(latin, accents, U"", 0, kLong), words(latin, accents, U"", 0, kLong, true),
       words(latin, accents, U"", 0, 200), 0},
      {"arabic", words(arabic, U"", U"", 0, kLong), words(arabic, U"", U"", 0, kLong, true),
       words(arabic, U"", U"", 0, 200), 0},
      {"latin, hebrew words", words(latin, U"", hebrew, 5, kLong), words(latin, U"", hebrew, 5, kLong, true),
       words(latin, U"", hebrew, 5, 200), 0},
      {"arabic read right to left", words(arabic, U"", U"", 0, kLong), words(arabic, U"", U"", 0, kLong, true),
       words(arabic, U"", U"", 0, 200), DT_RTLREADING},
      {"hebrew, latin words, read right to left", words(hebrew, U"", latin, 5, kLong),
       words(hebrew, U"", latin, 5, kLong, true), words(hebrew, U"", latin, 5, 200), DT_RTLREADING},
      {"emoji read right to left", emoji(3000), U"", emoji(200), DT_RTLREADING, true},
      {"latin read right to left", words(latin, U"", U"", 0, kLong), words(latin, U"", U"", 0, kLong, true),
       words(latin, U"", U"", 0, 200), DT_RTLREADING},
      {"hebrew with numbers", numbered(hebrew, U", ", kLong), numbered(hebrew, U", ", kLong, true),
       numbered(hebrew, U", ", 200), 0, false, true},
      {"hebrew with numbers read right to left", numbered(hebrew, U", ", kLong), numbered(hebrew, U", ", kLong, true),
       numbered(hebrew, U", ", 200), DT_RTLREADING, false, true},
      {"arabic items with numbers", numbered(arabic, U"; ", kLong), numbered(arabic, U"; ", kLong, true),
       numbered(arabic, U"; ", 200), 0, false, true},
  };
  // Unclipped, the canvas's edge limits what shows.
  const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER, DT_LEFT | DT_NOCLIP, DT_RIGHT | DT_NOCLIP};
  for (const Kind& kind : kinds)
    for (UINT align : alignments)
      for (UINT ellipsis : {0u, static_cast<UINT>(DT_END_ELLIPSIS)}) {
        const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_MODIFYSTRING | kind.reading | align | ellipsis;
        SCOPED_TRACE(std::string(kind.name) + " format " + std::to_string(format));
        const bool centred = (align & DT_CENTER) && !ellipsis, whole = centred && kind.repeated.empty();
        const std::u32string& line = centred && !whole ? kind.repeated : kind.line;
        // The characters a cell laid out, and those it put in place.
        std::size_t placed[2];
        auto draw = [&](const std::u32string& text, std::string& shown, std::size_t& put) {
          RECT box{20, 10, 220, 30};
          shown = Ucs4ToUtf8(text);
          ForgetTextCaches();
          const std::size_t before = TextLaidOutCharacters(), placedBefore = TextPlacedCharacters();
          DrawText(canvas.dc, &shown, &box, format);
          put = TextPlacedCharacters() - placedBefore;
          return TextLaidOutCharacters() - before;
        };
        std::string shown[2];
        // Laid out whole, every part is laid out, those that need no shaping or are put together in
        // visual order too.
        const BothWays drawn = DrawBothWays(
            canvas, [&](int whole) { return draw(line, shown[whole], placed[whole]); },
            [](bool on) {
              SetShapeLongTextsWhole(on);
              SetLayOutPlainParts(on);
              SetLayOutHebrewParts(on);
              SetLayOutArabicParts(on);
            });
        const std::size_t* laidOut = drawn.cost;
        EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
        EXPECT_EQ(shown[0], shown[1]);
        EXPECT_GT(Differing(drawn.pictures[0], std::vector<Pixel>(drawn.pictures[0].size(), 0xFFFFFF)), 50);
        std::string cell;
        std::size_t cellPlaced = 0;
        const std::size_t cellLaidOut = draw(kind.cell, cell, cellPlaced);
        if (!centred && !kind.row) {
          EXPECT_GE(laidOut[1], kind.numbers ? line.size() / 2 : line.size());
        }
        EXPECT_GE(placed[1], line.size());
        if (whole) {
          EXPECT_EQ(laidOut[0], laidOut[1]);
        } else {
          EXPECT_LE(laidOut[0], 3 * std::max<std::size_t>(cellLaidOut, 200));
          EXPECT_LE(placed[0], 3 * std::max<std::size_t>(cellPlaced, 200));
        }
      }
}

// A long line drawn glyph by glyph (plain Latin) is cut to what its box shows, however it is
// aligned, with or without an ellipsis, character extra or margins: only the advances of that
// piece are listed (about as many as a 200-character cell's), a centred one placed by its whole
// width. It draws, shortens and measures exactly as when laid out whole. Every word is new.
TEST(GdiShapedText, LongPlainLinesListOnlyTheAdvancesTheirBoxShows) {
  Canvas canvas("Tahoma", 13, 260, 40);
  auto words = [](std::size_t length) {
    std::u32string t;
    for (std::size_t n = 1; t.size() < length; ++n) {
      if (n > 1) t += n % 7 == 0 ? U", " : U" ";
      for (std::size_t d = n * 7919; d > 0; d /= 26) t += static_cast<char32_t>(U'a' + d % 26);
    }
    return t;
  };
  const std::size_t kLong = VT_SANITIZED ? 20000 : 100000;
  const std::string line = Ucs4ToUtf8(words(kLong)), cell = Ucs4ToUtf8(words(200));
  const UINT alignments[] = {DT_LEFT,      DT_RIGHT,           DT_CENTER,
                             DT_LEFT | DT_NOCLIP, DT_RIGHT | DT_NOCLIP, DT_CENTER | DT_NOCLIP};
  // Margins that make the width left odd, and one past the box.
  const DRAWTEXTPARAMS plainBox{}, margins{sizeof(DRAWTEXTPARAMS), 0, 3, -6, 0};
  for (UINT align : alignments)
    for (UINT ellipsis : {0u, static_cast<UINT>(DT_END_ELLIPSIS)})
      for (int extra : {0, 2})
        for (const DRAWTEXTPARAMS* params : {&plainBox, &margins}) {
          const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_MODIFYSTRING | align | ellipsis;
          SCOPED_TRACE("format " + std::to_string(format) + " extra " + std::to_string(extra) +
                       (params == &margins ? " with margins" : ""));
          SetTextCharacterExtra(canvas.dc, extra);
          // The line in a box from 20 to 221, as a grid's cell: the advances it listed.
          auto draw = [&](const std::string& text, std::string* shown) {
            RECT box{20, 10, 221, 30};
            const std::size_t before = TextAdvancesListed();
            if (params == &plainBox) {
              *shown = text;
              DrawText(canvas.dc, shown, &box, format);
            } else {
              DrawTextEx(canvas.dc, text, &box, format & ~DT_MODIFYSTRING, params);
            }
            return TextAdvancesListed() - before;
          };
          std::string shown[2];
          const BothWays drawn = DrawBothWays(canvas, [&](int whole) { return draw(line, &shown[whole]); });
          EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
          EXPECT_EQ(shown[0], shown[1]);
          EXPECT_GT(Differing(drawn.pictures[0], std::vector<Pixel>(drawn.pictures[0].size(), 0xFFFFFF)), 50);
          std::string shortShown;
          const std::size_t shortCell = draw(cell, &shortShown);
          EXPECT_GE(drawn.cost[1], line.size());
          EXPECT_LE(drawn.cost[0], 3 * std::max<std::size_t>(shortCell, 200));
        }
  SetTextCharacterExtra(canvas.dc, 0);
}

// Lines drawn glyph by glyph cut to their box draw exactly as laid out whole: random plain texts
// (Latin, Greek and Cyrillic words, digits, punctuation, tabs, prefixes, line ends), aligned every
// way, with ellipses, tabs expanded, character extra (also taken away), justification, margins and
// an opaque ground, in boxes of random sizes, clipped or not, with a fixed seed.
TEST(GdiShapedText, LongPlainLinesCutToTheirBoxDrawAsWhole) {
  const std::vector<std::u32string> words = {U"office", U"Select", U"caf\u00E9", U"(abc)", U"12", U"3.5", U"!",
                                             U"&x",     U"&&",     U"\t",        U"\u03B1\u03BB\u03C6\u03B1",
                                             U"\u0434\u043E\u043C", U"WWW", U"i.l"};
  const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER, DT_CENTER | DT_RIGHT};
  std::mt19937 random(2207);
  Canvas canvas("Tahoma", 13, 320, 60);
  const COLORREF ground = SetBkColor(canvas.dc, RGB(200, 220, 255));
  for (int round = 0; round < 150; ++round) {
    std::u32string chars;
    const std::size_t length = 260 + random() % 3000;
    while (chars.size() < length) {
      if (!chars.empty()) chars += random() % 80 == 0 ? U"\r\n" : random() % 6 == 0 ? U"" : U" ";
      chars += words[random() % words.size()];
    }
    const std::string text = Ucs4ToUtf8(chars);
    UINT format = alignments[random() % std::size(alignments)] | (random() % 3 ? DT_SINGLELINE : 0u);
    if (random() % 2) format |= random() % 3 ? DT_END_ELLIPSIS : DT_WORD_ELLIPSIS;
    format |= (random() % 2 ? DT_NOPREFIX : 0u) | (random() % 4 == 0 ? DT_EXPANDTABS : 0u) |
              (random() % 4 == 0 ? DT_NOCLIP : 0u);
    const int extra = random() % 3 == 0 ? static_cast<int>(random() % 4) - 1 : 0;
    const int breaks = random() % 6 == 0 ? 1 + static_cast<int>(random() % 5) : 0;
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " extra " +
                 std::to_string(extra) + " breaks " + std::to_string(breaks) + " \"" + text + "\"");
    SetTextCharacterExtra(canvas.dc, extra);
    SetTextJustification(canvas.dc, 3 * breaks, breaks);
    SetBkMode(canvas.dc, random() % 4 == 0 ? OPAQUE : TRANSPARENT);  // a ground as wide as what is drawn
    const BothWays drawn = DrawBothWays(canvas, [&](int) {
      RECT r = box;
      return DrawTextEx(canvas.dc, text, &r, format, &params);  // its height
    });
    EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
    EXPECT_EQ(drawn.cost[0], drawn.cost[1]);
    if (HasFailure()) break;
  }
  SetTextCharacterExtra(canvas.dc, 0);
  SetTextJustification(canvas.dc, 0, 0);
  SetBkMode(canvas.dc, TRANSPARENT);
  SetBkColor(canvas.dc, ground);
}

// Long centred lines of ideographs with their fullwidth punctuation, Latin words and digits beside,
// are drawn glyph by glyph: placed by the sum of their advances, only the middle the box shows has
// its advances listed, no part is shaped, and they show as Qt draws the whole line. Then random
// lines of such characters, centred or wrapped, in boxes of random sizes, with a fixed seed, draw
// as with every text shaped.
TEST(GdiShapedText, LongCentredIdeographLinesDrawGlyphByGlyphAsQtDrawsThem) {
  const std::u32string stops = U"\uFF0C\u3002\u3001\uFF1A\uFF1B\uFF01\uFF1F\uFF08\uFF09";
  const std::vector<std::u32string> others = {U"SQL", U"select", U"12", U"3.5", U" ", U"\uFF11\uFF12", U"\uFF21\uFF22"};
  // A phrase of new ideographs and a stop; every `otherEvery`th phrase another word after it.
  auto line = [&](std::mt19937& random, std::size_t length, unsigned otherEvery) {
    std::u32string t;
    while (t.size() < length) {
      for (std::size_t k = 2 + random() % 10; k > 0; --k) t += static_cast<char32_t>(0x4E00 + random() % 8000);
      t += stops[random() % stops.size()];
      if (otherEvery && random() % otherEvery == 0) t += others[random() % others.size()];
    }
    t.resize(length);
    return t;
  };
  std::mt19937 random(1311);
  const std::size_t kLong = VT_SANITIZED ? 20000 : 100000;
  const struct {
    std::size_t length;
    unsigned otherEvery;
  } lines[] = {{5000, 0}, {5000, 3}, {20000, 2}, {kLong, 0}, {kLong, 4}};
  Canvas canvas("Tahoma", 13, 260, 40);
  for (const auto& c : lines) {
    const std::string text = Ucs4ToUtf8(line(random, c.length, c.otherEvery));
    SCOPED_TRACE(std::to_string(c.length) + " characters, other words every " + std::to_string(c.otherEvery));
    const std::size_t byParts = TextCentredByParts(), listed = TextAdvancesListed();
    RECT box{20, 10, 221, 30};
    DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
    EXPECT_EQ(TextCentredByParts(), byParts);
    EXPECT_LE(TextAdvancesListed() - listed, 600u);
    ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER);
    if (HasFailure()) return;
  }
  const UINT formats[] = {DT_SINGLELINE | DT_CENTER, DT_SINGLELINE | DT_CENTER | DT_NOCLIP, DT_WORDBREAK | DT_CENTER,
                          DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS};
  for (int round = 0; round < 40; ++round) {
    const std::string text = Ucs4ToUtf8(line(random, 300 + random() % 3000, random() % 4));
    const UINT format = formats[random() % std::size(formats)] | (random() % 2 ? DT_NOPREFIX : 0u);
    const std::pair<DRAWTEXTPARAMS, RECT> box = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " \"" + text + "\"");
    const BothWays drawn = DrawBothWays(
        canvas,
        [&](int) {
          RECT r = box.second;
          DRAWTEXTPARAMS p = box.first;
          return static_cast<std::size_t>(DrawTextEx(canvas.dc, text, &r, format, &p));  // its height
        },
        SetShapeAllText);
    EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
    EXPECT_EQ(drawn.cost[0], drawn.cost[1]);
    if (HasFailure()) break;
  }
  // Read right to left, such a line is one run read left to right between a stop at either end: its
  // middle is placed by the sum of its advances too, only the middle laid out.
  for (const auto& c : lines) {
    std::u32string chars = line(random, c.length, c.otherEvery);
    chars.back() = U'\u3002';
    const std::string text = Ucs4ToUtf8(chars);
    SCOPED_TRACE(std::to_string(c.length) + " characters read right to left, other words every " +
                 std::to_string(c.otherEvery));
    const std::size_t laidOut = TextLaidOutCharacters();
    RECT box{20, 10, 221, 30};
    DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | DT_RTLREADING);
    EXPECT_LE(TextLaidOutCharacters() - laidOut, 3000u);
    ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | DT_RTLREADING);
    if (HasFailure()) return;
  }
  const UINT againstFormats[] = {DT_SINGLELINE | DT_CENTER, DT_SINGLELINE | DT_CENTER | DT_NOCLIP,
                                 DT_WORDBREAK | DT_CENTER};
  for (int round = 0; round < 40; ++round) {
    std::u32string chars = line(random, 300 + random() % 3000, random() % 4);
    // Now and then a stop, a space or a bracket before the first ideograph.
    if (random() % 3 == 0) chars.insert(chars.begin(), U" \u3002\uFF08"[random() % 3]);
    const std::string text = Ucs4ToUtf8(chars);
    const UINT format =
        againstFormats[random() % std::size(againstFormats)] | DT_RTLREADING | (random() % 2 ? DT_NOPREFIX : 0u);
    const std::pair<DRAWTEXTPARAMS, RECT> box = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " read right to left, format " + std::to_string(format) + " \"" +
                 text + "\"");
    const BothWays drawn = DrawBothWays(
        canvas,
        [&](int) {
          RECT r = box.second;
          DRAWTEXTPARAMS p = box.first;
          return static_cast<std::size_t>(DrawTextEx(canvas.dc, text, &r, format, &p));
        },
        SetShapeAllText);
    EXPECT_EQ(Differing(drawn.pictures[0], drawn.pictures[1]), 0);
    EXPECT_EQ(drawn.cost[0], drawn.cost[1]);
    if (HasFailure()) break;
  }
}

// A long line of new ideographs and their punctuation that its box shows one end of proves only
// that end glyph by glyph, and an ideograph beside a sign is proved once per face and sign: a line
// costs a few layouts, not one per new ideograph or pair, and shows as Qt draws it.
TEST(GdiShapedText, LongIdeographLinesProveOnlyWhatTheyShowGlyphByGlyph) {
  const std::u32string stops = U"\uFF0C\u3002\u3001\uFF1A";
  std::mt19937 random(1312);
  auto line = [&](std::size_t length, char32_t from) {
    std::u32string t;
    while (t.size() < length) {
      for (std::size_t k = 2 + random() % 10; k > 0; --k) t += from + static_cast<char32_t>(random() % 4000);
      t += stops[random() % stops.size()];
    }
    t.resize(length);
    return t;
  };
  Canvas canvas("Tahoma", 13, 260, 40);
  const std::size_t kLong = VT_SANITIZED ? 20000 : 100000;
  const struct {
    UINT format;
    char32_t from;  // ideographs from here on, apart from the other lines'
  } lines[] = {{DT_LEFT, 0x5000}, {DT_RIGHT, 0x6000}, {DT_END_ELLIPSIS, 0x7000}, {DT_CENTER, 0x8000}};
  for (const auto& c : lines) {
    const std::string text = Ucs4ToUtf8(line(kLong, c.from));
    SCOPED_TRACE("format " + std::to_string(c.format));
    const std::size_t before = TextPlainLayouts();
    RECT box{20, 10, 221, 30};
    DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | c.format);
    // Centred, every new ideograph is proved alone; its pairs with the signs are not.
    EXPECT_LE(TextPlainLayouts() - before, c.format == DT_CENTER ? 4000u + 64u : 400u);
    if (c.format != DT_END_ELLIPSIS) ExpectAlignedAsQt("Tahoma", 13, text, c.format);
    if (HasFailure()) return;
  }
}

// Only what a clipped box shows of a long text is laid out; it must draw exactly what laying out
// all of it draws. Random long texts of words of every script (right-to-left words among
// left-to-right ones, ligatures, emoji, soft hyphens, tabs, prefixes, line ends), wrapped or in
// lines aligned every way, with ellipses, tabs expanded and character extra, in boxes of random
// sizes, with a fixed seed.
TEST(GdiShapedText, LongTextsCutToTheirBoxDrawAsWhole) {
  // Devanagari words first (most words are theirs), right-to-left words last.
  const std::vector<std::u32string> words = {
      U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0915\u094D\u0937\u093F", U"\u0926\u0941\u0928\u093F\u092F\u093E",
      U"office", U"fluffy", U"Select", U"caf\u00E9", U"na\u0303o", U"(abc)", U"12", U"3.5", U"!", U"&x", U"\t",
      U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u6F22\u5B57\u304B\u306A", U"\U0001F34E",
      U"\U0001F44D\U0001F3FD", U"\U0001F1E9\U0001F1EA", U"co\u00ADop", U"\u0645\u0631\u062D\u0628\u0627",
      U"\u05E9\u05DC\u05D5\u05DD"};
  const UINT formats[] = {DT_WORDBREAK,
                          DT_WORDBREAK | DT_END_ELLIPSIS,
                          DT_WORDBREAK | DT_RIGHT,
                          DT_WORDBREAK | DT_EDITCONTROL,
                          DT_WORDBREAK | DT_RTLREADING,
                          DT_SINGLELINE,
                          DT_SINGLELINE | DT_RIGHT,
                          DT_SINGLELINE | DT_RIGHT | DT_END_ELLIPSIS,
                          DT_SINGLELINE | DT_CENTER | DT_WORD_ELLIPSIS,
                          DT_RIGHT,
                          DT_SINGLELINE | DT_END_ELLIPSIS,
                          DT_SINGLELINE | DT_RTLREADING,
                          DT_SINGLELINE | DT_RTLREADING | DT_RIGHT,
                          DT_SINGLELINE | DT_RTLREADING | DT_END_ELLIPSIS,
                          DT_WORDBREAK | DT_NOCLIP,
                          DT_SINGLELINE | DT_RTLREADING | DT_NOCLIP,
                          DT_SINGLELINE | DT_RIGHT | DT_NOCLIP};
  std::mt19937 random(1061);
  Canvas canvas("Tahoma", 13, 320, 160);
  for (int round = 0; round < 120; ++round) {
    // Mostly words of scripts read left to right: a right-to-left word makes a text shaped whole.
    const std::size_t pool = round % 3 == 0 ? words.size() : words.size() - 2;
    std::u32string chars;
    const std::size_t length = 300 + random() % 2500;
    while (chars.size() < length) {
      if (!chars.empty()) chars += random() % 60 == 0 ? U"\r\n" : random() % 8 == 0 ? U"" : U" ";
      const std::size_t w = random() % (pool + 10);
      chars += words[w < pool ? w : w % 3];
    }
    const std::string text = Ucs4ToUtf8(chars);
    const UINT format = formats[random() % std::size(formats)] | (random() % 2 ? DT_NOPREFIX : 0u) |
                        (random() % 4 == 0 ? DT_EXPANDTABS : 0u);
    const int extra = random() % 4 == 0 ? static_cast<int>(random() % 3) : 0;
    const int left = static_cast<int>(random() % 40), top = static_cast<int>(random() % 30);
    const RECT box{left, top, left + 20 + static_cast<int>(random() % 280), top + 10 + static_cast<int>(random() % 130)};
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " \"" + text + "\"");
    SetTextCharacterExtra(canvas.dc, extra);
    std::vector<Pixel> pictures[2];
    int heights[2];
    for (int whole = 0; whole < 2; ++whole) {
      SetShapeLongTextsWhole(whole == 1);
      canvas.Clear();
      RECT r = box;
      heights[whole] = DrawText(canvas.dc, text, &r, format);
      pictures[whole] = canvas.Pixels();
    }
    SetShapeLongTextsWhole(false);
    EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
    if (!(format & DT_WORDBREAK)) {
      EXPECT_EQ(heights[0], heights[1]);
    }
    if (HasFailure()) break;
  }
  SetTextCharacterExtra(canvas.dc, 0);
}

// A long paragraph whose rows are measured takes its advances from a shaping it does not keep: they
// must be the ones its shaping gives. Random paragraphs of words of every script (read either
// way, ligatures, marks, emoji and flags, digits, soft hyphens, tabs, joiners, directional marks,
// paragraph separators, long words, words run together), read either way, in two faces (one with
// ligatures), with a fixed seed.
TEST(GdiShapedText, ParagraphAdvancesNotKeptAreTheShapedOnes) {
  const std::vector<std::u32string> words = {
      U"office", U"fluffy", U"Select", U"caf\u00E9", U"e\u0301te\u0301", U"\u043F\u0440\u0438\u0432\u0435\u0442",
      U"\u03B1\u03B2\u03B3", U"\u0645\u0631\u062D\u0628\u0627", U"\u05E9\u05DC\u05D5\u05DD", U"12.5", U"(abc)",
      U"\U0001F34E", U"\U0001F44D\U0001F3FD", U"\U0001F1E9\U0001F1EA", U"\U0001F468\u200D\U0001F469\u200D\U0001F467",
      U"co\u00ADop", U"\t", U"\u2029", U"\u200F!", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
      U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u6F22\u5B57\u3002", U"abcdefghijklmnopqrstuvwxyzabcdefghijklmn"};
  std::mt19937 random(6151);
  Canvas faces[] = {Canvas("Tahoma", 13), Canvas("Times New Roman", 13)};  // the second joins "fi" and "ffi"
  for (int round = 0; round < 40; ++round) {
    // Mostly Latin words: the other kinds now and then, each making other parts.
    const std::size_t pool = round % 4 == 0 ? 4 : words.size();
    std::u32string text;
    const std::size_t length = 256 + random() % 3000;
    while (text.size() < length) {
      if (!text.empty() && random() % 8 != 0) text += U' ';
      text += words[random() % pool];
    }
    const bool rtl = random() % 3 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + (rtl ? " rtl \"" : " \"") + Ucs4ToUtf8(text) + "\"");
    EXPECT_TRUE(TextAdvancesAsShaped(faces[round % 2].dc, text, rtl));
    if (HasFailure()) break;
  }
}

// A long centred line is cut to the middle its box shows, placed by the width of all its parts: it
// must draw exactly what laying out all of it draws. Random lines of a language's words (scripts
// read either way, marks, emoji, right-to-left words among numbers and their separators, Arabic
// words whose letters join beside Latin words and numbers), now and
// then another word (brackets, digits, prefixes, other
// scripts), read either way, in boxes of random sizes and margins, clipped or not, on an opaque
// ground or not, with character extra (kept whole), with a fixed seed. Most lines are cut.
TEST(GdiShapedText, LongCentredLinesCutToTheirBoxDrawAsWhole) {
  // The words of a cell's language, and a few others that any text may hold.
  const std::vector<std::vector<std::u32string>> languages = {
      {U"office", U"caf\u00E9", U"na\u0303o", U"fluffy", U"re\u0301sume\u0301"},
      {U"\u0645\u0631\u062D\u0628\u0627", U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", U"\u0643\u062A\u0627\u0628",
       U"\u0633\u0644\u0627\u0645", U"\u0644\u0627", U"\u0627\u0644\u0625\u0633\u0644\u0627\u0645"},
      // Arabic words (lam and alef joined) beside Latin words and numbers.
      {U"\u0633\u0644\u0627\u0645", U"\u0643\u0644\u0627\u0645", U"office", U"12", U"3.5,", U"\u0623\u0644\u0623\u0646",
       U"\u0634\u0643\u0631\u0627", U"AVATAR"},
      {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u05E1\u05E4\u05E8", U"12"},
      {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u05E1\u05E4\u05E8", U"7,", U"12,", U"345:", U"-6",
       U"8;", U"90"},
      {U"office", U"Select", U"text", U"\u05E9\u05DC\u05D5\u05DD"},
      {U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0926\u0941\u0928\u093F\u092F\u093E", U"\u0915\u094D\u0937\u093F"},
      {U"\U0001F34E", U"\U0001F350", U"\U0001F680\U0001F31F"},
      {U"\u0633\u0644\u0627\u0645" U"12", U"\u0643\u062A\u0627\u0628" U"7", U"\u0645\u0631\u062D\u0628\u0627" U"345",
       U"\u05E9\u05DC\u05D5\u05DD" U"90"},
      // New words of letters that keep their advances beside each other, summed up for the line's
      // width, among numbers and signs; and Latin words whose pairs kern ("AV", "To"), which do not.
      {U"\u05D0\u05D1\u05D2", U"\u05D3\u05D4\u05D5\u05D6", U"\u05D7\u05D8", U"\u05D9\u05DB\u05DC\u05DE", U"1.5,",
       U"-23", U"4:", U"\u05E0\u05E1\u05E267"},
      {U"AVATAR", U"Tower", U"\u05E9\u05DC\u05D5\u05DD", U"To", U"12"}};
  const std::vector<std::u32string> others = {U"(abc)", U"3.5", U"!", U"&x", U"\U0001F44D\U0001F3FD", U"[\u05D0\u05D1]",
                                              U"\u0645\u0631\u062D\u0628\u0627", U"caf\u00E9", U"\u0E2A\u0E27\u0E31\u0E2A"};
  std::mt19937 random(4271);
  // Faces whose Latin letters join none, and one whose ligatures join "fi" and "ffi" (their Arabic
  // letters from a face whose forms follow the letters' joining); then, only for lines of fixed
  // words, a face whose Arabic letters take forms by more than their joining.
  Canvas faces[] = {Canvas("Tahoma", 13, 320, 60), Canvas("Times New Roman", 13, 320, 60),
                    Canvas("Verdana", 13, 320, 60), Canvas("Noto Naskh Arabic", 13, 320, 60)};
  COLORREF grounds[3];
  for (int k = 0; k < 3; ++k) grounds[k] = SetBkColor(faces[k].dc, RGB(200, 220, 255));
  int cut = 0;
  // Lines of letters that keep their advances, Latin beside Hebrew words, Hebrew among numbers and
  // signs, Arabic in a face whose forms follow the letters' joining, are summed up for the line's
  // width; letters a ligature joins and Arabic in a face whose forms follow more are not: they are
  // placed by the widths of their parts, summed in the line's order, and cut without putting the
  // parts in order. Read either way, all draw as whole.
  enum Road { kSums, kParts };
  const struct {
    int face;
    std::vector<std::u32string> words;
    Road road;
  } fixed[] = {{0, {U"AVATAR", U"Tower", U"To", U"\u05E9\u05DC\u05D5\u05DD"}, kSums},
               {1, {U"AVATAR", U"Tower", U"To", U"office", U"\u05E9\u05DC\u05D5\u05DD", U"12,", U"-3.5"}, kSums},
               {2, {U"office", U"fluffy", U"\u05E9\u05DC\u05D5\u05DD"}, kParts},
               {0, {U"re\u0301sume\u0301", U"na\u0303o", U"caf\u00E9", U"\u05E9\u05DC\u05D5\u05DD"}, kSums},
               {1, {U"re\u0301sume\u0301", U"na\u0303o", U"u\u0308ber", U"12"}, kSums},
               {0, {U"\u05E9\u05DC\u05D5\u05DD", U"12,", U"\u05E1\u05E4\u05E8", U"-3.5"}, kSums},
               // Arabic letters keep an advance per joining form, lam and alef one for the two.
               {0, {U"\u0633\u0644\u0627\u0645", U"\u0644\u0627", U"\u0627\u0644\u0633\u0644\u0627\u0645",
                    U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628"},
                kSums},
               {1, {U"\u0643\u0644\u0627\u0645", U"office", U"12", U"\u0625\u0644\u0649", U"-3.5", U"Tower",
                    U"\u0644\u0622\u0644\u0626"},
                kSums},
               {2, {U"\u0627\u0644\u0623\u0645\u0644", U"\u0628\u064A\u062A", U"\u0644\u0627", U"7:"}, kSums},
               {3, {U"\u0633\u0644\u0627\u0645", U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628"},
                kParts}};
  for (const auto& f : fixed) {
    const std::string text = Ucs4ToUtf8(f.words[0] + U" ") + RandomWordLine(random, f.words, {}, 0, 2000);
    SCOPED_TRACE(text.substr(0, 40));
    for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
      const std::size_t before[3] = {TextCentredBySums(false), TextCentredBySums(true), TextCentredByParts()};
      DrawnCutAsWhole(faces[f.face], text, RECT{20, 10, 180, 30}, DT_SINGLELINE | DT_CENTER | reading, DRAWTEXTPARAMS{});
      EXPECT_EQ(TextCentredBySums(true) - before[1], f.road == kSums ? 1u : 0u);
      EXPECT_EQ(TextCentredBySums(false) - before[0], f.road == kSums ? 0u : 1u);
      EXPECT_EQ(TextCentredByParts() - before[2], f.road == kParts ? 1u : 0u);
    }
  }
  const std::size_t summed = TextCentredBySums(true), notSummed = TextCentredBySums(false),
                    byParts = TextCentredByParts();
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<std::u32string>& words = languages[random() % languages.size()];
    Canvas& canvas = faces[random() % 3];
    const unsigned othersEvery = random() % 3 == 0 ? 60 : 0;  // words of the language's
    const std::string text = RandomWordLine(random, words, others, othersEvery, 300);
    const UINT format = DT_SINGLELINE | DT_CENTER | (random() % 2 ? DT_RTLREADING : 0u) |
                        (random() % 2 ? DT_NOPREFIX : 0u) | (random() % 4 == 0 ? DT_NOCLIP : 0u);
    const int extra = random() % 6 == 0 ? 1 : 0;
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " extra " +
                 std::to_string(extra) + " \"" + text + "\"");
    SetTextCharacterExtra(canvas.dc, extra);
    SetBkMode(canvas.dc, random() % 3 == 0 ? OPAQUE : TRANSPARENT);
    cut += DrawnCutAsWhole(canvas, text, box, format, params);
    SetTextCharacterExtra(canvas.dc, 0);
    SetBkMode(canvas.dc, TRANSPARENT);
    if (HasFailure()) break;
  }
  EXPECT_GT(cut, kRounds / 3);
  // Both sides of the proof of advances that sum up met.
  EXPECT_GT(TextCentredBySums(true) - summed, 5u);
  EXPECT_GT(TextCentredBySums(false) - notSummed, 5u);
  EXPECT_GT(TextCentredByParts() - byParts, 5u);
  for (int k = 0; k < 3; ++k) SetBkColor(faces[k].dc, grounds[k]);
}

// Read right to left, a long centred line of Latin words that a ligature keeps off the sums of
// advances, after one Hebrew word, is one run of level 2 but for that word: the line shows the run
// left to right, and the middle its box shows is found in the run's order, placed by the widths of
// its parts, about the line's middle and thousands of pixels off it. Each draws as the line laid
// out whole.
TEST(GdiShapedText, RightToLeftCentredLinesOfLeftToRightWordsPlacedByTheirParts) {
  Canvas canvas("Verdana", 13, 320, 60);
  std::mt19937 random(133);
  const std::string text = Ucs4ToUtf8(U"\u05E9\u05DC\u05D5\u05DD ") +
                           RandomWordLine(random, {U"office", U"fluffy", U"waffle", U"fit"}, {}, 0, 3000);
  // About the line's middle, where the run's order and the line's nearly meet, and far off it.
  for (const RECT box : {RECT{20, 10, 180, 30}, RECT{150, 10, 170, 30}, RECT{-4000, 10, 90, 30},
                         RECT{-2500, 10, 60, 30}, RECT{200, 10, 4300, 30}, RECT{240, 10, 2900, 30}}) {
    SCOPED_TRACE("box from " + std::to_string(box.left) + " to " + std::to_string(box.right));
    const std::size_t byParts = TextCentredByParts();
    DrawnCutAsWhole(canvas, text, box, DT_SINGLELINE | DT_CENTER | DT_RTLREADING, DRAWTEXTPARAMS{});
    EXPECT_EQ(TextCentredByParts() - byParts, 1u);
  }
}

// Long centred lines of new words of shaped scripts (syllables, conjuncts, stacks) and of words
// among emoji pictures are placed by the sums of their units' advances, each unit laid out once:
// at 5,000 to 100,000 characters, read either way, they show as Qt draws the whole line. Arabic
// letters join across a unit's edge, so their lines go another road, and show as Qt's too.
TEST(GdiShapedText, LongCentredLinesOfShapedWordsPlacedByTheirUnitsAsQtDrawsThem) {
  std::mt19937 random(6113);
  auto word = [&](std::u32string_view letters, std::u32string_view marks) {
    std::u32string w;
    for (std::size_t k = 2 + random() % 6; k > 0; --k) {
      w += letters[random() % letters.size()];
      if (!marks.empty() && random() % 2) w += marks[random() % marks.size()];
    }
    return w;
  };
  const std::u32string hebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DB\u05DC\u05DE",
                       arabic = U"\u0627\u0628\u062A\u062C\u062F\u0631\u0633\u0639\u0641\u0642\u0643\u0644\u0645\u0646";
  const std::u32string pictures[] = {U"\U0001F34E", U"\U0001F600", U"\U0001F680", U"\U0001F44D", U"\u2764\uFE0F"};
  const struct Kind {
    const char* name;
    std::function<std::u32string()> piece;
    bool units;  // placed by its units' sums
  } kinds[] = {
      {"devanagari",
       [&] {
         return word(U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930\u0932\u0935",
                     U"\u093E\u093F\u0940\u0941\u0947\u094B\u0902\u094D") +
                U" ";
       },
       true},
      {"thai",
       [&] {
         return word(U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E15\u0E19\u0E1A\u0E21\u0E22\u0E23\u0E25\u0E27",
                     U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49") +
                (random() % 3 ? U"" : U" ");
       },
       true},
      {"myanmar",
       [&] {
         return word(U"\u1000\u1001\u1002\u1004\u1005\u1010\u1014\u1015\u1017\u1019\u101A\u101B\u101C",
                     U"\u102C\u102D\u102F\u1031\u1036\u103A") +
                (random() % 3 ? U"" : U" ");
       },
       true},
      {"hebrew, emoji, numbers",
       [&] {
         return random() % 3 == 0   ? pictures[random() % 5] + U" "
                : random() % 4 == 0 ? Utf8ToUcs4(std::to_string(random() % 1000)) + U", "
                                    : word(hebrew, U"") + U" ";
       },
       true},
      {"hebrew and arabic, emoji",
       [&] { return random() % 3 == 0 ? pictures[random() % 5] + U" " : word(random() % 2 ? hebrew : arabic, U"") + U" "; },
       false},
  };
  const std::size_t kLong = VT_SANITIZED ? 20000 : 100000;
  for (const Kind& kind : kinds)
    for (const auto& [length, reading] : {std::pair<std::size_t, UINT>{5000, 0u}, {20000, DT_RTLREADING},
                                          {kLong, (kind.name[0] == 'h') ? DT_RTLREADING : 0u}}) {
      if (!kind.units && length > 5000) continue;  // longer ones: ...OfWordsOfTwoScriptsAndPictures...
      std::u32string chars = kind.name[0] == 'h' ? word(hebrew, U"") + U" " : kind.piece();  // a letter first
      while (chars.size() < length) chars += kind.piece();
      const std::string text = Ucs4ToUtf8(chars);
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(length) + " characters, format " +
                   std::to_string(reading));
      Canvas canvas("Tahoma", 13, 260, 40);
      const std::size_t byUnits = TextCentredByUnits(true);
      RECT box{20, 10, 221, 30};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading);
      EXPECT_EQ(TextCentredByUnits(true) - byUnits, kind.units ? 1u : 0u);
      ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
      if (HasFailure()) return;
    }
}

// A conjunct that one of Qt's items ends inside straight after its virama starts the next item
// with a letter: the line is still placed by its units' sums (the conjunct's second side shaped as
// it starts an item) and shows as Qt draws it, read either way.
TEST(GdiShapedText, CentredLinesWithAConjunctAcrossQtsItemsPlacedByTheirUnits) {
  const std::u32string letters = U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u0932";
  const std::u32string across[] = {U"\u091A\u094D\u092F", U"\u0915\u094D\u0937\u093F",
                                   U"\u0938\u094D\u0924\u0947\u0902", U"\u0926\u094D\u0935\u094D\u092F"};
  std::mt19937 random(4097);
  for (const std::u32string& conjunct : across)
    for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
      // Each of the two items' ends falls after the conjunct's first virama.
      std::u32string line;
      for (const std::size_t end : {std::size_t{4096}, std::size_t{8192}}) {
        while (line.size() < end - 2) {
          for (std::size_t n = 1 + random() % 5; n > 0; --n) line += letters[random() % letters.size()];
          line += U' ';
        }
        line.resize(end - 3);
        line += U' ' + conjunct + U' ';
      }
      while (line.size() < 9000) line += letters[random() % letters.size()];
      const std::string text = Ucs4ToUtf8(line);
      SCOPED_TRACE(Ucs4ToUtf8(conjunct) + " format " + std::to_string(reading));
      Canvas canvas("Tahoma", 13, 260, 40);
      const std::size_t byUnits = TextCentredByUnits(true);
      RECT box{20, 10, 221, 30};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading);
      EXPECT_EQ(TextCentredByUnits(true) - byUnits, 1u);
      ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
    }
}

// A syllable whose marks one of Qt's items ends before starts the next item with them: a line the
// units' sums place (the marks' advance where they start an item, found once per script and marks
// with the caches emptied) shows as Qt draws it, in seeded random lines of Thai, Myanmar and
// Devanagari words, read either way, the marks after a letter or on a space (a word that starts
// with a sign); most are placed so, and the rest draw as Qt draws them too.
TEST(GdiShapedText, CentredLinesWithMarksAcrossQtsItemsPlacedByTheirUnits) {
  const struct Script {
    const char* name;
    std::u32string letters, marks;
  } scripts[] = {
      {"thai", U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E15\u0E19\u0E1A\u0E21", U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49"},
      {"myanmar", U"\u1000\u1001\u1002\u1004\u1005\u1010\u1014\u1015", U"\u102C\u102D\u102F\u1031\u1036"},
      {"devanagari", U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928", U"\u093E\u093F\u0940\u0941\u0947\u0902"},
  };
  std::mt19937 random(7207);
  int placed = 0, placedOnSpace = 0;
  for (const Script& script : scripts)
    for (const auto& [onSpace, reading] :
         {std::pair<bool, UINT>{false, 0u}, {false, DT_RTLREADING}, {true, 0u}, {true, DT_RTLREADING}}) {
      ForgetTextCaches();
      // Words of letters with marks; at each of the two items' ends a letter (or a space) before
      // it and one or two marks after it.
      std::u32string line;
      auto word = [&] {
        for (std::size_t n = 1 + random() % 5; n > 0; --n) {
          line += script.letters[random() % script.letters.size()];
          if (random() % 2) line += script.marks[random() % script.marks.size()];
        }
        line += U' ';
      };
      for (const std::size_t end : {std::size_t{4096}, std::size_t{8192}}) {
        while (line.size() < end - 2) word();
        line.resize(end - 2);
        line += U' ';
        line += onSpace ? U' ' : script.letters[random() % script.letters.size()];
        for (std::size_t n = 1 + random() % 2; n > 0; --n) line += script.marks[random() % script.marks.size()];
      }
      while (line.size() < 9000) word();
      const std::string text = Ucs4ToUtf8(line);
      SCOPED_TRACE(std::string(script.name) + (onSpace ? " on a space" : "") + " format " + std::to_string(reading) +
                   " \"" + text.substr(0, 40) + "\"");
      Canvas canvas("Tahoma", 13, 260, 40);
      const std::size_t byUnits = TextCentredByUnits(true);
      RECT box{20, 10, 221, 30};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading);
      // A line the units refuse goes another road, which must draw it as Qt does too.
      if (TextCentredByUnits(true) != byUnits) ++(onSpace ? placedOnSpace : placed);
      ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
    }
  EXPECT_GE(placed, 5);
  EXPECT_GE(placedOnSpace, 5);
}

// Marks on a space in a script whose shaper sets them on a dotted circle: Qt's shaper leaves the
// circle out where the cluster before of that kind in its run is a multiple of 15 syllables back, so
// such a cluster is as wide in a line as alone only where it stands. Lines centred in a box that
// shows their middle, with two such clusters 15 syllables apart near their start: each draws as Qt
// draws it; and seeded random lines of words of letters and signs (a word now and then starting
// with a sign, on the space before it, or none), each as Qt draws it, those without a sign on a
// space placed by their units' sums.
TEST(GdiShapedText, CentredLinesWithMarksOnSpacesDrawAsQtDrawsThem) {
  const struct Script {
    const char* name;
    std::u32string letters, signs, onSpace;
  } scripts[] = {
      {"devanagari", U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930\u0932",
       U"\u093E\u093F\u0940\u0941\u0947\u094B\u0902\u094D", U"\u0940\u094D"},
      {"bengali", U"\u0995\u0996\u0997\u099A\u099C\u09A4\u09A6\u09A8\u09AA\u09AC\u09AE\u09B0\u09B2",
       U"\u09BE\u09BF\u09C0\u09C1\u09C7\u09CB\u0982\u09CD", U"\u09BF"},
      {"gurmukhi", U"\u0A15\u0A16\u0A17\u0A1A\u0A1C\u0A24\u0A26\u0A28\u0A2A\u0A2C\u0A2E\u0A30\u0A32",
       U"\u0A3E\u0A3F\u0A40\u0A41\u0A47\u0A4B\u0A02", U"\u0A3F"},
      {"khmer", U"\u1780\u1781\u1782\u1784\u1785\u1786\u1787\u1789\u178A\u178F\u1791\u1793\u1794\u1798",
       U"\u17B6\u17B7\u17B8\u17BB\u17C1\u17C4\u17C6\u17D2", U"\u17B6"},
      {"myanmar", U"\u1000\u1001\u1002\u1004\u1005\u1010\u1014\u1015\u1017\u1019\u101A\u101B\u101C",
       U"\u102C\u102D\u102F\u1031\u1036\u103A", U"\u102D"},
      {"thai", U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E15\u0E19\u0E1A\u0E21\u0E22\u0E23\u0E25\u0E27",
       U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49", U"\u0E34"},
  };
  std::mt19937 random(6211);
  auto word = [&](const Script& s, bool signFirst) {
    std::u32string w;
    if (signFirst) w += s.signs[random() % s.signs.size()];
    for (std::size_t n = 1 + random() % 6; n > 0; --n) {
      w += s.letters[random() % s.letters.size()];
      if (random() % 3 == 0) w += s.signs[random() % s.signs.size()];
    }
    return w + U" ";
  };
  for (const Script& s : scripts) {
    // A letter, the marks on a space, 13 letters, the marks on a space again (15 syllables on), then
    // words with no marks on a space.
    std::u32string line = s.letters.substr(0, 1) + U" " + s.onSpace;
    for (std::size_t k = 0; k < 13; ++k) line += s.letters[k % s.letters.size()];
    line += U" " + s.onSpace + s.letters.substr(3, 1) + U" ";
    while (line.size() < 1500) line += word(s, false);
    SCOPED_TRACE(std::string(s.name) + " \"" + Ucs4ToUtf8(line.substr(0, 24)) + "\"");
    ExpectAlignedAsQt("Tahoma", 13, Ucs4ToUtf8(line), DT_CENTER, false);
  }
  int byUnits = 0, plain = 0;
  for (int round = 0; round < 36; ++round) {
    const Script& s = scripts[static_cast<std::size_t>(round) % std::size(scripts)];
    const bool onSpaces = round % 12 < 6;
    std::u32string line = word(s, false);
    for (const std::size_t length = 300 + random() % 2500; line.size() < length;)
      line += word(s, onSpaces && random() % 4 == 0);
    const UINT reading = random() % 2 ? DT_RTLREADING : 0u;
    const std::string text = Ucs4ToUtf8(line);
    SCOPED_TRACE("round " + std::to_string(round) + " " + s.name + " format " + std::to_string(reading) + " \"" +
                 text + "\"");
    const std::size_t before = TextCentredByUnits(true);
    Canvas canvas("Tahoma", 13, 260, 40);
    RECT box{20, 10, 40 + static_cast<int>(random() % 200), 30};
    DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading);
    if (!onSpaces) {
      ++plain;
      byUnits += TextCentredByUnits(true) != before ? 1 : 0;
    }
    ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
    if (HasFailure()) break;
  }
  EXPECT_GE(byUnits, plain - 3);
}

// Letters and signs of words of scripts whose shaper sets marks on a space on a dotted circle: vowel
// signs, then the virama.
struct WordsOfSigns {
  const char* name;
  std::u32string letters, signs;
};
const WordsOfSigns kDevanagariWithSigns{
    "devanagari", U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930\u0932\u0938\u0939",
    U"\u093E\u093F\u0940\u0941\u0942\u0947\u0948\u094B\u0902\u094D"};
const WordsOfSigns kBengaliWithSigns{"bengali",
                                     U"\u0995\u0996\u0997\u099A\u099C\u09A4\u09A6\u09A8\u09AA\u09AC\u09AE\u09B0\u09B2",
                                     U"\u09BE\u09BF\u09C0\u09C1\u09C7\u09CB\u0982\u09CD"};

// Qt's shaper leaves a dotted circle out where the circle it kept last in its run stands a multiple
// of 15 syllables back; the units' walk counts the syllables since, starting again where one of Qt's
// items starts (every 4,096 characters, marks there on a circle of their own). Seeded random
// centred lines of words of letters, vowel signs and viramas in any order (a sign now and then on a
// word's space, a virama before a letter, two signs on one letter, signs on a letter after marks on
// a space that end in a virama), of 300 to 9,000 characters, in boxes of random sizes: each draws
// as the line laid out whole and as Qt draws it, and two in three or more are placed by their units' sums.
TEST(GdiShapedText, CentredLinesWithSignsOnSpacesPlacedByCountedSyllables) {
  const WordsOfSigns scripts[] = {
      kDevanagariWithSigns,
      kBengaliWithSigns,
      // Every consonant (those with a nukta too) and the signs up to E: a virama or sign after a sign.
      {"devanagari, all consonants",
       U"\u0915\u0916\u0917\u0918\u0919\u091A\u091B\u091C\u091D\u091E\u091F\u0920\u0921\u0922\u0923\u0924"
       U"\u0925\u0926\u0927\u0928\u0929\u092A\u092B\u092C\u092D\u092E\u092F\u0930\u0931\u0932\u0933\u0934"
       U"\u0935\u0936\u0937\u0938\u0939",
       U"\u093E\u093F\u0940\u0941\u0942\u0943\u0944\u0945\u0946\u0947\u094D"},
  };
  std::mt19937 random(9157);
  Canvas canvas("Tahoma", 13, 320, 60);
  int byUnits = 0, rounds = 0;
  for (int round = 0; round < 24; ++round, ++rounds) {
    const WordsOfSigns& s = scripts[round % 6 == 5 ? 1 : round % 3 == 2 ? 2 : 0];
    const bool acrossItems = round % 2 == 1;
    const std::size_t length = acrossItems ? 4000 + random() % 5000 : 300 + random() % 2500;
    std::u32string line;
    while (line.size() < length) {
      for (std::size_t n = 2 + random() % 7; n > 0; --n) {
        const std::size_t pick = random() % (s.letters.size() + s.signs.size());
        line += pick < s.letters.size() ? s.letters[pick] : s.signs[pick - s.letters.size()];
      }
      line += U' ';
    }
    const std::string text = Ucs4ToUtf8(line);
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " " + s.name + " \"" + text.substr(0, 60) + "\"");
    const std::size_t before = TextCentredByUnits(true);
    DrawnCutAsWhole(canvas, text, box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX, params);
    byUnits += TextCentredByUnits(true) != before ? 1 : 0;
    ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER, false);
    if (HasFailure()) break;
  }
  EXPECT_GE(byUnits, rounds * 2 / 3);
}

// A line without marks on a space (shorter than one of Qt's items) lays out no count of its units'
// syllables; a later line of the same words with a sign now and then on a word's space asks each
// unit's past the circle, its words all known: seeded random vocabularies, each drawn first without
// signs on spaces, then with them, centred in boxes of random sizes, as the line laid out whole and as
// Qt draws it, the short ones with signs placed by their units' sums (long ones, with items that
// start with marks, too where the walk admits them).
TEST(GdiShapedText, CentredLinesOfKnownWordsWithSignsOnSpacesCountTheirSyllablesAsQt) {
  const WordsOfSigns scripts[] = {kDevanagariWithSigns, kBengaliWithSigns};
  std::mt19937 random(4423);
  Canvas canvas("Tahoma", 13, 320, 60);
  int byUnits = 0, lines = 0;
  for (int round = 0; round < 8; ++round) {
    const WordsOfSigns& s = scripts[static_cast<std::size_t>(round) % std::size(scripts)];
    std::vector<std::u32string> vocabulary(40);
    for (std::u32string& w : vocabulary)
      for (std::size_t n = 1 + random() % 5; n > 0; --n) {
        w += s.letters[random() % s.letters.size()];
        if (random() % 3 == 0) w += s.signs[random() % s.signs.size()];
      }
    const bool acrossItems = round % 4 == 3;
    const std::size_t length = acrossItems ? 4200 + random() % 3000 : 600 + random() % 2500;
    for (const bool signs : {false, true}) {
      std::u32string line;
      while (line.size() < length) {
        // A vowel sign (a virama on a space joins what follows it another way).
        if (signs && random() % 6 == 0) line += s.signs[random() % (s.signs.size() - 1)];
        line += vocabulary[random() % vocabulary.size()] + U" ";
      }
      const std::string text = Ucs4ToUtf8(line);
      const auto [params, box] = RandomBox(random);
      SCOPED_TRACE("round " + std::to_string(round) + " " + s.name + (signs ? " signs" : "") + " \"" +
                   text.substr(0, 60) + "\"");
      const std::size_t before = TextCentredByUnits(true), counted = TextSyllableCountsLaidOut();
      DrawnCutAsWhole(canvas, text, box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX, params);
      if (signs) {
        ++lines;
        byUnits += TextCentredByUnits(true) != before ? 1 : 0;
      } else if (!acrossItems) {
        EXPECT_NE(TextCentredByUnits(true), before);
        EXPECT_EQ(TextSyllableCountsLaidOut(), counted);
      }
      ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER, false);
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(byUnits, lines / 2);
}

// Where a circle goes or stays at the places the walk met refused: marks that start one of Qt's items
// (an item's 4,096th character a letter, its sign the next item's first, on a circle kept as that
// run's first), a word of a letter, a virama and signs (the signs on a circle) after marks on a
// space that end in a virama (the letter joins the syllable before or not: the circle stands where
// both counts keep it, or the line is refused), and marks on a space after a word of two syllables
// (a sign between its letter and its virama) where their circle is left out; each followed, 0 to 15
// syllables on, by marks on a space, whose circle is left out at one of those counts.
TEST(GdiShapedText, CentredLinesWithCirclesAtItemStartsAndAfterViramasDrawAsQtDrawsThem) {
  struct Case {
    const char* name;
    std::u32string unit;
    std::size_t split;  // characters of it before the item's end (0: none)
  };
  const Case cases[] = {
      {"sign starts an item", U"\u092D\u0941", 1},
      {"two signs start an item", U"\u092E\u093F\u0944", 1},
      {"virama and sign start an item", U"\u0915\u0941\u094D", 1},
      {"signs after a virama on a space", U" \u094D\u0939\u094D\u0941\u0947", 0},
      {"two viramas after a virama on a space", U" \u094D\u0924\u094D\u094D\u0938", 0},
      {"marks on a space after a sign and virama", U"\u091D\u0941\u094D\u091F \u0941", 0},
  };
  Canvas canvas("Tahoma", 13, 320, 60);
  int byUnits = 0, lines = 0;
  for (const Case& c : cases)
    for (int gap = 0; gap < 16; ++gap, ++lines) {
      // Words before (their item's end where asked), a sign on a space 0 to 14 syllables before the
      // unit (none where an item starts at it), the unit, then the sign on a space `gap` syllables on.
      std::u32string line;
      while (line.size() < (c.split ? 4096 - c.split - 12 : 300)) line += U"\u0915\u0916 ";
      if (!c.split) line += U" \u093F" + std::u32string(static_cast<std::size_t>(gap % 13), U'\u0917');
      if (c.split) {
        line.append(4096 - c.split - line.size() - 1, U'\u0917');
        line += U' ';
      }
      line += c.unit;
      line += U' ';
      line.append(static_cast<std::size_t>(gap), U'\u0917');
      line += U" \u093F\u0915 ";
      while (line.size() < 4600) line += U"\u0915\u093F\u0916 ";
      const std::string text = Ucs4ToUtf8(line);
      SCOPED_TRACE(std::string(c.name) + " gap " + std::to_string(gap));
      const std::size_t before = TextCentredByUnits(true);
      DrawnCutAsWhole(canvas, text, RECT{20, 10, 200, 40}, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX, DRAWTEXTPARAMS{});
      byUnits += TextCentredByUnits(true) != before ? 1 : 0;
      ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER, false);
      if (HasFailure()) return;
    }
  EXPECT_GE(byUnits, lines * 3 / 4);
}

// Marks on a space that one of Qt's items ends inside (the first side's circle ends its run, the
// second side's marks start the next on a circle of their own), after a sign on a space 0 to 15
// syllables back in the same run: the first side's circle is kept or left out as that count says.
// Centred lines longer than one item, measured and drawn as Qt draws them, each placed by its units'
// sums and only its middle laid out, at every count (where the first side's circle is left out, its
// meeting with the unit before laid out so).
TEST(GdiShapedText, CentredLinesWithAnItemEndInsideMarksOnASpaceDrawAsQtDrawsThem) {
  struct Case {
    std::u32string unit;
    std::size_t split;  // characters of it before the item's end
  };
  const Case cases[] = {
      {U" \u0947\u0945", 2},        // a vowel sign, then a candra one starts the next item
      {U" \u093F\u0902", 2},        // one shown before its place, an anusvara after
      {U" \u0941\u0947\u0902", 2},  // two marks start the next item
      {U" \u0941\u0947\u0902", 3},
  };
  Canvas canvas("Tahoma", 13, 320, 60);
  int byUnits = 0, cut = 0, lines = 0;
  for (const Case& c : cases)
    for (int gap = 0; gap < 16; ++gap, ++lines) {
      // Words, a sign on a space, `gap` letters, a space and the unit where the item ends inside it.
      const std::size_t at = 4096 - c.split, sign = at - 3 - static_cast<std::size_t>(gap);
      std::u32string line;
      while (line.size() + 3 < sign) line += U"\u0915\u0916 ";
      line.append(sign - line.size(), U'\u0917');
      line += U" \u093F";
      line.append(static_cast<std::size_t>(gap), U'\u0917');
      line += U' ';
      ASSERT_EQ(line.size(), at);
      line += c.unit;
      while (line.size() < 4800) line += U" \u0915\u093F\u0916";
      const std::string text = Ucs4ToUtf8(line);
      SCOPED_TRACE("\"" + Ucs4ToUtf8(c.unit) + "\" split " + std::to_string(c.split) + " gap " + std::to_string(gap));
      const std::size_t before = TextCentredByUnits(true);
      cut += DrawnCutAsWhole(canvas, text, RECT{20, 10, 200, 40}, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX,
                             DRAWTEXTPARAMS{})
                 ? 1
                 : 0;
      byUnits += TextCentredByUnits(true) != before ? 1 : 0;
      ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER, false);
      if (HasFailure()) return;
    }
  EXPECT_EQ(byUnits, lines);
  EXPECT_EQ(cut, lines);
}

// A virama alone on a space starts a syllable that Qt's shaper carries on into the consonants after
// it: on the dotted circle, RA and its virama show as a letter, not as a reph over the consonant after
// them, so the two units apart are not as wide as together. The units' walk takes them as one. Centred
// lines holding such a pair after a sign on a space and 0 to 15 letters, then 15 less and another (the
// pair's circle or the next one left out at one of them), in Devanagari and Bengali, and seeded random lines of words
// now and then after a virama on their space, some read right to left: each draws as the line laid
// out whole and as Qt draws it, and each pair's line is placed by its units' sums, laying out about what
// its box shows, as are most random ones (a middle whose circles the line leaves out otherwise than
// alone is laid out whole).
TEST(GdiShapedText, CentredLinesWithAViramaOnASpaceBeforeLettersPlacedAsOneUnit) {
  struct Script {
    char32_t letter, other, sign;
  };
  const Script devanagari{U'\u0917', U'\u0915', U'\u093F'}, bengali{U'\u0997', U'\u0995', U'\u09BF'};
  const struct Case {
    const Script& script;
    std::u32string pair;
  } cases[] = {
      {devanagari, U" \u094D\u0930\u094D\u0938"},            // RA, virama, SA: no reph
      {devanagari, U" \u094D\u0930\u094D\u0915\u093F\u0902"},  // and signs after the conjunct
      {devanagari, U" \u093C\u094D\u0930\u094D\u0938"},       // a nukta before the virama
      {devanagari, U" \u094D\u0930"},
      {devanagari, U" \u094D\u0915\u094D\u0937\u0947"},
      {bengali, U" \u09CD\u09B0\u09CD\u09B8"},
  };
  Canvas canvas("Tahoma", 13, 320, 60);
  // Whether the line was placed by its units' sums, laying out fewer than 200 characters.
  auto drawn = [&](const std::u32string& line, const RECT& box, const DRAWTEXTPARAMS& params, UINT reading) {
    const std::string text = Ucs4ToUtf8(line);
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading;
    const std::size_t byUnits = TextCentredByUnits(true), laidOut = TextLaidOutCharacters();
    DRAWTEXTPARAMS p = params;
    RECT r = box;
    DrawTextEx(canvas.dc, text, &r, format, &p);
    const bool placed = TextCentredByUnits(true) - byUnits == 1 && TextLaidOutCharacters() - laidOut < 200;
    DrawnCutAsWhole(canvas, text, box, format, params);
    ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
    return placed;
  };
  for (const Case& c : cases)
    for (int gap = 0; gap < 16; ++gap) {
      const Script& s = c.script;
      std::u32string line;
      while (line.size() < 300) line += {s.other, s.letter, U' '};
      line += {U' ', s.sign};
      line.append(static_cast<std::size_t>(gap), s.letter);
      line += c.pair;
      line += U' ';
      line.append(static_cast<std::size_t>(15 - gap), s.letter);
      line += {U' ', s.sign, s.other, U' '};
      while (line.size() < 900) line += {s.other, s.sign, s.letter, U' '};
      SCOPED_TRACE(Ucs4ToUtf8(c.pair) + " gap " + std::to_string(gap));
      EXPECT_TRUE(drawn(line, RECT{20, 10, 200, 40}, DRAWTEXTPARAMS{}, 0));
      if (HasFailure()) return;
    }
  // Words of letters and vowel signs, RA and the virama often among them, now and then after a
  // virama or a sign on their space.
  const std::u32string letters = U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930\u0930"
                                 U"\u0932\u0938\u0939",
                       signs = U"\u093E\u093F\u0940\u0941\u0947\u094B\u0902\u094D\u094D";
  std::mt19937 random(5323);
  int placed = 0;
  for (int round = 0; round < 12; ++round) {
    std::u32string line;
    for (const std::size_t length = round % 3 == 2 ? 4000 + random() % 5000 : 300 + random() % 2500;
         line.size() < length;) {
      if (!line.empty() && random() % 4 == 0) line += random() % 3 ? U'\u094D' : signs[random() % (signs.size() - 2)];
      for (std::size_t n = 1 + random() % 5; n > 0; --n) {
        line += letters[random() % letters.size()];
        if (random() % 3 == 0) line += signs[random() % signs.size()];
      }
      line += U' ';
    }
    const auto [params, box] = RandomBox(random);
    const UINT reading = round % 4 == 3 ? DT_RTLREADING : 0u;
    SCOPED_TRACE("round " + std::to_string(round) + " \"" + Ucs4ToUtf8(line.substr(0, 40)) + "\"");
    placed += drawn(line, box, params, reading) ? 1 : 0;
    if (HasFailure()) return;
  }
  EXPECT_GE(placed, 10);
}

// The units' walk proves what many units holding dotted circles count in one line, each unit's lines
// items of their own. Seeded random words of letters and signs in any order, a sign now and then on a
// word's space, in Devanagari and Bengali at two sizes, cut into units as the walk cuts them: what each
// counts proved together equals what it counts proved alone, in a third of the layouts or fewer; and seeded
// centred lines of such words, new to the caches, draw as laid out whole and as Qt draws them, with
// fewer layouts than proved alone.
TEST(GdiShapedText, SyllablesOfUnitsHoldingCirclesProvedTogetherEqualThemProvedAlone) {
  const WordsOfSigns scripts[] = {kDevanagariWithSigns, kBengaliWithSigns};
  std::mt19937 random(7741);
  auto words = [&](const WordsOfSigns& s, std::size_t length) {
    std::u32string line;
    while (line.size() < length) {
      if (random() % 4 == 0) line += s.signs[random() % s.signs.size()];
      for (std::size_t n = 1 + random() % 6; n > 0; --n) {
        const std::size_t pick = random() % (s.letters.size() + s.signs.size());
        line += pick < s.letters.size() ? s.letters[pick] : s.signs[pick - s.letters.size()];
      }
      line += U' ';
    }
    return line;
  };
  for (const WordsOfSigns& s : scripts)
    for (const int px : {13, 21}) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(px) + " px");
      Canvas canvas("Tahoma", px, 320, 60);
      const std::u32string text = words(s, 3000);
      std::vector<std::u32string> units;
      const std::vector<std::size_t> ends = TextUnitEnds(canvas.dc, text);
      for (std::size_t k = 0, from = 0; k < ends.size(); from = ends[k++]) {
        const std::u32string unit = text.substr(from, ends[k] - from);
        if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
      }
      std::vector<std::string> counts[2];
      std::size_t layouts[2];
      for (const bool alone : {true, false}) {
        ForgetTextCaches();
        SetCountUnitsAlone(alone);
        const std::size_t before = TextSyllableCountsLaidOut();
        counts[alone] = TextSyllableCounts(canvas.dc, units, s.letters.substr(0, 1));
        layouts[alone] = TextSyllableCountsLaidOut() - before;
      }
      SetCountUnitsAlone(false);
      ASSERT_EQ(counts[0].size(), units.size());
      int circled = 0;
      for (std::size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(counts[0][k], counts[1][k]) << "\"" << Ucs4ToUtf8(units[k]) << "\"";
        circled += counts[0][k].starts_with("before") ? 1 : 0;
      }
      EXPECT_GE(circled, 40);
      EXPECT_LE(layouts[0] * 3, layouts[1]) << circled << " holding circles of " << units.size();
      if (HasFailure()) return;
    }
  // The walk proving every unit's count past a circle, not leaving those its bounds settle unproved.
  SetBoundCircleCounts(false);
  for (int round = 0; round < 8; ++round) {
    const WordsOfSigns& s = scripts[round % 2];
    const std::u32string line = words(s, round % 4 == 3 ? 4000 + random() % 3000 : 300 + random() % 2500);
    const std::string text = Ucs4ToUtf8(line);
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " " + s.name + " \"" + text.substr(0, 60) + "\"");
    Canvas canvas("Tahoma", 13, 320, 60);
    std::size_t layouts[2];
    for (const bool alone : {true, false}) {
      ForgetTextCaches();
      SetCountUnitsAlone(alone);
      const std::size_t before = TextSyllableCountsLaidOut();
      RECT r = box;
      DRAWTEXTPARAMS p = params;
      DrawTextEx(canvas.dc, text, &r, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX, &p);
      layouts[alone] = TextSyllableCountsLaidOut() - before;
    }
    SetCountUnitsAlone(false);
    EXPECT_LT(layouts[0], layouts[1]);
    DrawnCutAsWhole(canvas, text, box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX, params);
    ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER, false);
    if (HasFailure()) break;
  }
  SetBoundCircleCounts(true);
}

// Past a circle kept, the walk leaves a new unit's syllables unproved where what it counts at least
// and at most (at most one for each character but its script's marks, without a circle) shows every
// circle after it kept, and counts again, proving them, where a circle may stand a multiple of 15 on.
// Seeded random centred lines of new words of letters, signs and viramas in any order (a sign now and
// then on a word's space), across Qt's items or not, in Devanagari and Bengali: each draws as it does
// with every unit's count proved, as laid out whole and as Qt draws it, with fewer characters laid
// out to count syllables.
TEST(GdiShapedText, CentredLinesCountedByBoundsDrawAsCountedByProofsAndAsQt) {
  const WordsOfSigns scripts[] = {kDevanagariWithSigns, kBengaliWithSigns};
  std::mt19937 random(6151);
  Canvas canvas("Tahoma", 13, 320, 60);
  std::size_t shaped[2] = {0, 0};  // characters laid out to count syllables
  int byUnits = 0, rounds = 0;
  for (int round = 0; round < 10; ++round, ++rounds) {
    const WordsOfSigns& s = scripts[round % 2];
    const std::size_t length = round % 3 == 2 ? 4000 + random() % 4000 : 300 + random() % 2500;
    std::u32string line;
    // Circles a few words apart, so that some stand a multiple of 15 syllables on.
    while (line.size() < length) {
      if (random() % 6 == 0) line += s.signs[random() % s.signs.size()];
      for (std::size_t n = 1 + random() % 6; n > 0; --n)
        line += random() % 4 ? s.letters[random() % s.letters.size()] : s.signs[random() % s.signs.size()];
      line += U' ';
    }
    const std::string text = Ucs4ToUtf8(line);
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " " + s.name + " \"" + text.substr(0, 60) + "\"");
    std::vector<Pixel> drawn[2];
    for (const bool bounded : {false, true}) {
      ForgetTextCaches();
      SetBoundCircleCounts(bounded);
      const std::size_t laidOut = TextSyllableCountCharacters(), placed = TextCentredByUnits(true);
      canvas.Clear();
      RECT r = box;
      DRAWTEXTPARAMS p = params;
      DrawTextEx(canvas.dc, text, &r, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX, &p);
      drawn[bounded] = canvas.Pixels();
      shaped[bounded] += TextSyllableCountCharacters() - laidOut;
      if (bounded) byUnits += TextCentredByUnits(true) != placed ? 1 : 0;
    }
    EXPECT_EQ(Differing(drawn[0], drawn[1]), 0);
    DrawnCutAsWhole(canvas, text, box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX, params);
    ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER, false);
    if (HasFailure()) break;
  }
  SetBoundCircleCounts(true);
  EXPECT_GE(byUnits, rounds * 2 / 3);
  EXPECT_LE(shaped[1] * 3, shaped[0] * 2) << shaped[1] << " characters laid out to count against " << shaped[0];
}

// The sums of units' advances against Qt's layout of the same lines: random lines of words of
// shaped scripts, of pictures, digits and signs (a face that kerns some of them across units), read
// either way, centred in boxes of random sizes: those the sums place show as Qt draws them.
TEST(GdiShapedText, UnitSumsPlaceRandomLinesAsQtDrawsThem) {
  const std::vector<std::u32string> words = {
      U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0915\u094D\u0937\u093F", U"\u0926\u0941\u0928\u093F\u092F\u093E",
      U"\u0930\u094D\u092E", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u0E40\u0E1B\u0E47\u0E19",
      // A syllable that ends on a virama or a mark, beside the space between two meetings proved together.
      U"\u0938\u0915\u094D", U"\u092E\u0902\u0917\u0932\u0903", U"\u0E01\u0E34\u0E4C",
      U"\u1019\u103C\u1014\u103A\u1019\u102C", U"\u1000\u1039\u1000", U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8",
      U"\U0001F34E", U"\U0001F1E9\U0001F1EA", U"12", U"3.5", U"!", U",", U"AVATAR", U"To"};
  // Now and then one that keeps no advance of its own in such a line (ligatures, joining, a skin tone).
  const std::vector<std::u32string> rare = {U"office", U"\u0645\u0631\u062D\u0628\u0627", U"\U0001F44D\U0001F3FD"};
  std::mt19937 random(8017);
  int byUnits = 0;
  for (int round = 0; round < 60; ++round) {
    // Mostly one script's words (the first kHomes) with a few others.
    constexpr std::size_t kHomes = 11;
    const std::size_t home = random() % kHomes;
    std::u32string chars = words[home];
    const std::size_t length = 300 + random() % 3000;
    while (chars.size() < length) {
      chars += random() % 4 == 0 ? U"" : U" ";
      chars += random() % 400 == 0 ? rare[random() % rare.size()]
               : random() % 5 == 0 ? words[random() % words.size()]
                                   : words[(home + random() % 2) % kHomes];
    }
    const std::string text = Ucs4ToUtf8(chars);
    const char* face = round % 3 == 0 ? "Verdana" : round % 3 == 1 ? "Tahoma" : "Times New Roman";
    const UINT reading = random() % 2 ? DT_RTLREADING : 0u;
    SCOPED_TRACE("round " + std::to_string(round) + " " + face + " format " + std::to_string(reading) + " \"" + text +
                 "\"");
    const std::size_t before = TextCentredByUnits(true);
    Canvas canvas(face, 13, 260, 40);
    RECT box{20, 10, 40 + static_cast<int>(random() % 200), 30};
    DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading);
    if (TextCentredByUnits(true) == before) continue;  // another road's
    ++byUnits;
    ExpectAlignedAsQt(face, 13, text, DT_CENTER | reading, false);
    if (HasFailure()) break;
  }
  EXPECT_GT(byUnits, 15);
}

// Seeded random words of Devanagari letters and signs in any order (a sign now and then on a word's
// space), one in three a word of a shaped script, a picture, a number or words a face kerns across
// units instead, each with a space after it, to at least `length` characters.
namespace {
std::u32string RandomLineOfSigns(std::mt19937& random, std::size_t length) {
  const std::vector<std::u32string> words = {
      U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0915\u094D\u0937\u093F", U"\u0930\u094D\u092E",
      U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u1019\u103C\u1014\u103A\u1019\u102C", U"\U0001F34E",
      U"12", U"AVATAR", U"To", U"\u05E9\u05DC\u05D5\u05DD"};
  const WordsOfSigns& s = kDevanagariWithSigns;
  std::u32string chars;
  while (chars.size() < length) {
    if (random() % 3) {
      if (random() % 8 == 0) chars += s.signs[random() % s.signs.size()];
      for (std::size_t n = 1 + random() % 6; n > 0; --n)
        chars += random() % 4 ? s.letters[random() % s.letters.size()] : s.signs[random() % s.signs.size()];
    } else {
      chars += words[random() % words.size()];
    }
    chars += U' ';
  }
  return chars;
}
}  // namespace

// New meetings of units proved several in a line are read at the units' edges alone. Seeded random
// centred lines of words of shaped scripts, Devanagari words of letters and signs in any order (a
// sign now and then on a word's space), and words a face kerns across units, read either way: each
// draws as it does with every unit's pieces read, and those placed by their units' sums as Qt draws them.
TEST(GdiShapedText, MeetingsReadAtUnitEdgesDrawAsReadByPiecesAndAsQt) {
  std::mt19937 random(4211);
  int byUnits = 0;
  for (int round = 0; round < 24; ++round) {
    const std::u32string chars = RandomLineOfSigns(random, 300 + random() % 2500);
    const std::string text = Ucs4ToUtf8(chars);
    const char* face = round % 3 == 0 ? "Verdana" : round % 3 == 1 ? "Tahoma" : "Times New Roman";
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | (round % 4 == 3 ? DT_RTLREADING : 0u);
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " " + face + " \"" + text.substr(0, 60) + "\"");
    Canvas canvas(face, 13, 320, 60);
    std::vector<Pixel> drawn[2];
    std::size_t placed[2];
    for (const bool byPieces : {true, false}) {
      ForgetTextCaches();
      SetProveMeetingsByPieces(byPieces);
      const std::size_t before = TextCentredByUnits(true);
      canvas.Clear();
      RECT r = box;
      DRAWTEXTPARAMS p = params;
      DrawTextEx(canvas.dc, text, &r, format, &p);
      drawn[byPieces] = canvas.Pixels();
      placed[byPieces] = TextCentredByUnits(true) - before;
    }
    SetProveMeetingsByPieces(false);
    EXPECT_EQ(placed[0], placed[1]);
    EXPECT_EQ(Differing(drawn[0], drawn[1]), 0);
    if (placed[0] > 0) {
      ++byUnits;
      ExpectAlignedAsQt(face, 13, text, format & (DT_CENTER | DT_RTLREADING), false);
    }
    if (HasFailure()) break;
  }
  EXPECT_GE(byUnits, 8);
}

// A face may move a syllable by the marks of the one before it, where the two meet (Noto's Khmer
// faces: RO carrying a vowel above or below, or a stack, after sign 17D0, a vowel above on RO, or a
// stack, a space between them widened), and RO bare starts with the same glyph. Seeded random long
// centred lines of Khmer words of such syllables each followed by RO bare, then the same words with RO
// carrying a vowel above or below or a stack, read either way, in both Noto Khmer faces at every size
// from 11 to 16 pixels: most lines of bare RO are placed by their units' sums, and every line shows as
// Qt draws it.
TEST(GdiShapedText, KhmerLinesOfSyllablesMovingTheNextPlacedByUnitsAsQt) {
  std::mt19937 random(3307);
  const std::u32string above = U"\u17B7\u17B8\u17B9\u17BA\u17CC", below = U"\u17BC\u17BD";
  const auto consonant = [&] { return static_cast<char32_t>(0x1780 + random() % 0x23); };
  // Syllables that move RO with a sign after them, and the signs RO carries after them.
  const std::function<std::u32string()> movers[] = {
      [&] { return std::u32string{consonant(), U'\u17D0'}; },
      [&] { return std::u32string{U'\u179A', above[random() % above.size()]}; },
      [&] { return std::u32string{consonant(), U'\u17D2', consonant()}; },
  };
  const std::function<std::u32string()> signs[] = {
      [&] { return std::u32string(1, above[random() % above.size()]); },
      [&] { return std::u32string(1, below[random() % below.size()]); },
      [&] { return std::u32string{U'\u17D2', consonant()}; },
  };
  int lines = 0, byUnits = 0;
  for (const char* face : {"Noto Sans Khmer", "Noto Serif Khmer"})
    for (int px = 11; px <= 16; ++px)
      for (const UINT reading : {0u, static_cast<UINT>(DT_RTLREADING)}) {
        std::u32string bare, marked;
        const std::size_t length = 300 + random() % 2700;
        while (bare.size() < length) {
          const std::u32string start(1, consonant()), mover = movers[random() % std::size(movers)](),
                                between = random() % 3 == 0 ? U" " : U"", sign = signs[random() % std::size(signs)]();
          bare += start + mover + between + U"\u179A ";
          marked += start + mover + between + U"\u179A" + (random() % 6 == 0 ? sign : U"") + U" ";
        }
        const auto [params, box] = RandomBox(random);
        for (const std::u32string* chars : {&bare, &marked}) {
          const std::string text = Ucs4ToUtf8(*chars);
          SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px, reading " + std::to_string(reading) +
                       " \"" + text.substr(0, 90) + "\"");
          const std::size_t before = TextCentredByUnits(true);
          Canvas canvas(face, px, 320, 60);
          RECT r = box;
          DRAWTEXTPARAMS p = params;
          DrawTextEx(canvas.dc, text, &r, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading, &p);
          if (chars == &bare) {
            ++lines;
            byUnits += TextCentredByUnits(true) != before;
          }
          ExpectAlignedAsQt(face, px, text, DT_CENTER | reading, false);
          if (HasFailure()) return;
        }
      }
  EXPECT_GE(byUnits * 3, lines * 2);
}

// Meetings of units are kept by their glyphs' sides, numbered: kept few (and looked for among those
// kept alone), they are pushed out, their sides numbered again and proved again. Seeded random centred
// lines of Devanagari words of letters and signs in any order (a sign now and then on a word's space)
// among words of other scripts, a line separator at the middle or none, read either way: each takes
// the same road and draws with a few meetings kept as with many, and those placed by their units'
// sums as Qt draws them.
TEST(GdiShapedText, MeetingsPushedOutAndNumberedAgainDrawAsKeptAndAsQt) {
  std::mt19937 random(6361);
  int byUnits = 0;
  for (int round = 0; round < 16; ++round) {
    std::u32string chars = RandomLineOfSigns(random, 300 + random() % 2000);
    if (round % 3 == 2) chars.insert(chars.find(U' ', chars.size() / 2) + 1, 1, U'\u2028');
    const std::string text = Ucs4ToUtf8(chars);
    const char* face = round % 3 == 0 ? "Verdana" : round % 3 == 1 ? "Tahoma" : "Times New Roman";
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | (round % 4 >= 2 ? DT_RTLREADING : 0u);
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " " + face + " \"" + text.substr(0, 60) + "\"");
    Canvas canvas(face, 13, 320, 60);
    std::vector<Pixel> drawn[2];
    std::size_t placed[2];
    for (const std::size_t kept : {std::size_t{0}, std::size_t{24}}) {
      SetUnitMeetingsKept(kept);
      ForgetTextCaches();
      const std::size_t before = TextCentredByUnits(true);
      canvas.Clear();
      RECT r = box;
      DRAWTEXTPARAMS p = params;
      DrawTextEx(canvas.dc, text, &r, format, &p);
      drawn[kept != 0] = canvas.Pixels();
      placed[kept != 0] = TextCentredByUnits(true) - before;
    }
    EXPECT_EQ(placed[0], placed[1]);
    EXPECT_EQ(Differing(drawn[0], drawn[1]), 0);
    // The canvas holds the line drawn with few kept.
    if (placed[1] > 0) {
      ++byUnits;
      EXPECT_EQ(DiffersFromQtCentred(canvas, face, text, box, params, (format & DT_RTLREADING) != 0), 0);
    }
    SetUnitMeetingsKept(0);
    ForgetTextCaches();
    if (HasFailure()) break;
  }
  EXPECT_GE(byUnits, 6);
}

// Long centred lines of new words of all Hebrew and Arabic letters (more than one proof of both
// alphabets holds), with every third an emoji picture, pictures side by side or none, are placed by
// the sums of their letters' advances, proved script by script, and of their pictures': at 5,000 to
// 100,000 characters, read either way, only the middle a box shows is laid out, and they show as Qt
// draws the whole line.
TEST(GdiShapedText, LongCentredLinesOfWordsOfTwoScriptsAndPicturesLayOutOnlyTheirMiddle) {
  std::mt19937 random(9127);
  auto word = [&](std::u32string_view letters) {
    std::u32string w;
    for (std::size_t k = 2 + random() % 6; k > 0; --k) w += letters[random() % letters.size()];
    return w;
  };
  std::u32string hebrew, arabic;
  for (char32_t c = 0x5D0; c <= 0x5EA; ++c) hebrew += c;
  for (char32_t c = 0x627; c <= 0x64A; ++c)
    if (c < 0x63B || c > 0x640) arabic += c;
  const std::u32string pictures[] = {U"\U0001F34E", U"\U0001F600", U"\U0001F680", U"\U0001F44D", U"\u2764\uFE0F"};
  const struct Kind {
    const char* name;
    std::function<std::u32string(unsigned)> piece;  // the k'th word and the space after it
  } kinds[] = {
      {"hebrew and arabic, emoji",
       [&](unsigned k) {
         return k % 3 == 2 ? pictures[random() % 5] + U" " : word(random() % 2 ? hebrew : arabic) + U" ";
       }},
      {"hebrew and arabic, emoji side by side",
       [&](unsigned k) {
         return k % 4 == 3 ? pictures[random() % 5] + pictures[random() % 5] + U" "
                           : word(random() % 2 ? hebrew : arabic) + U" ";
       }},
      {"hebrew and arabic", [&](unsigned) { return word(random() % 2 ? hebrew : arabic) + U" "; }},
  };
  const std::size_t kLong = VT_SANITIZED ? 20000 : 100000;
  for (const Kind& kind : kinds)
    for (const auto& [length, reading] :
         {std::pair<std::size_t, UINT>{5000, 0u}, {5000, DT_RTLREADING}, {20000, 0u}, {kLong, DT_RTLREADING}}) {
      std::u32string chars = word(hebrew) + U" ";  // a letter first
      for (unsigned k = 0; chars.size() < length; ++k) chars += kind.piece(k);
      const std::string text = Ucs4ToUtf8(chars);
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(length) + " characters, format " +
                   std::to_string(reading));
      Canvas canvas("Tahoma", 13, 260, 40);
      const std::size_t bySums = TextCentredByScripts(true), laidOut = TextLaidOutCharacters();
      RECT box{20, 10, 221, 30};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading);
      EXPECT_EQ(TextCentredByScripts(true) - bySums, 1u);
      EXPECT_LE(TextLaidOutCharacters() - laidOut, 1000u);
      ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
      EXPECT_EQ(TextCentredByScripts(true) - bySums, 2u);
      if (HasFailure()) return;
    }
}

// The sums of letters' advances proved script by script, pictures among them, against the line laid
// out whole: random lines of Hebrew, Arabic (lam and alef joined) and Latin words, numbers and signs,
// emoji pictures between spaces or side by side, now and then what the sums refuse (a picture of
// several, one straight after a word, a mark on an Arabic letter), read either way, in two faces, in
// boxes of random sizes and margins, with a fixed seed: all draw as laid out whole, most by the sums.
TEST(GdiShapedText, ScriptSumsPlaceRandomLinesAsLaidOutWhole) {
  const std::vector<std::u32string> words = {
      U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8", U"\u05D0\u05D1\u05D2\u05D3", U"\u0633\u0644\u0627\u0645",
      U"\u0643\u0644\u0627\u0645", U"\u0645\u0631\u062D\u0628\u0627", U"\u0628\u064A\u062A", U"\u0644\u0627",
      U"\U0001F34E", U"\U0001F600\U0001F680", U"\u2764\uFE0F", U"\U0001F44D", U"office", U"12", U"3.5,", U"!"};
  const std::vector<std::u32string> rare = {U"\U0001F44D\U0001F3FD", U"\u05E9\U0001F34E", U"\u0628\u064E",
                                            U"\u263A"};
  Canvas faces[] = {Canvas("Tahoma", 13, 320, 60), Canvas("Times New Roman", 13, 320, 60)};
  std::mt19937 random(5303);
  const std::size_t before = TextCentredByScripts(true);
  int cut = 0;
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    // Mostly one of the kinds: right-to-left words of both scripts, with pictures or not, or with
    // Latin words, numbers and signs.
    const std::size_t pool = round % 3 == 0 ? words.size() : round % 3 == 1 ? 12 : 8;
    std::u32string chars = words[random() % 3] + U" ";
    const std::size_t length = 300 + random() % 3000;
    while (chars.size() < length) {
      chars += random() % 1500 == 0 ? rare[random() % rare.size()] : words[random() % pool];
      chars += random() % 8 == 0 ? U"  " : U" ";
    }
    const std::string text = Ucs4ToUtf8(chars);
    Canvas& canvas = faces[round % 2];
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | (random() % 2 ? DT_RTLREADING : 0u);
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " \"" + text + "\"");
    cut += DrawnCutAsWhole(canvas, text, box, format, params);
    if (HasFailure()) break;
  }
  EXPECT_GT(cut, kRounds / 2);
  EXPECT_GT(TextCentredByScripts(true) - before, static_cast<std::size_t>(kRounds / 3));
}

// A centred line whose runs of one level are all shorter than Qt's item has no item ended for its
// length, found without reading its scripts: seeded random lines of Hebrew words among runs of Latin
// words (astral letters among them, each two UTF-16 units) of about an item's length, either side
// of it, read either way, drawn cut to their box as laid out whole.
TEST(GdiShapedText, CentredLinesWithRunsAboutAnItemsLengthDrawAsWhole) {
  const std::u32string hebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DB\u05DC";
  const std::u32string latin = U"abcdefghijklmnopqrstuvwxyz";
  std::mt19937 random(4093);
  Canvas canvas("Tahoma", 13, 320, 60);
  for (int round = 0; round < 12; ++round) {
    std::u32string chars;
    auto word = [&](const std::u32string& letters) {
      for (std::size_t k = 2 + random() % 6; k > 0; --k) chars += letters[random() % letters.size()];
      chars += U' ';
    };
    while (chars.size() < 12000) {
      for (std::size_t k = 1 + random() % 20; k > 0; --k) word(hebrew);
      // A run of Latin words (and the spaces between) of 4,090 to 4,100 UTF-16 units.
      const std::size_t units = 4090 + random() % 11;
      std::size_t run = 0;
      while (run + 10 < units) {
        const std::size_t before = chars.size();
        word(latin);
        run += chars.size() - before;
      }
      for (; run < units; ++run) chars += U'x';
      if (random() % 2) {
        chars.back() = U'\U0001D400';  // one unit more
        ++run;
      }
      chars += U' ';
    }
    const std::string text = Ucs4ToUtf8(chars);
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | (round % 2 ? DT_RTLREADING : 0u);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format));
    DrawnCutAsWhole(canvas, text, RECT{20, 10, 40 + static_cast<int>(random() % 250), 30}, format, DRAWTEXTPARAMS{});
    if (HasFailure()) break;
  }
}

// Read left to right, a line with nothing read the other way is all at the paragraph's level: seeded
// random long lines of Latin, Thai and Devanagari words with numbers, their separators and
// terminators, brackets, marks and signs, centred in boxes of random sizes, drawn cut to their box
// as laid out whole.
TEST(GdiShapedText, CentredLinesReadOneWayDrawAsWhole) {
  const std::vector<std::u32string> pieces = {
      U"word",   U"office", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u0928\u092E\u0938\u094D\u0924\u0947",
      U"12",     U"3.5",    U"-7",     U"$40",    U"10%",   U"1,000", U"(a)",  U"[12]", U"e\u0301", U"!",
      U"\u00A9", U"+",      U"/",      U"\U0001D400"};
  std::mt19937 random(1187);
  Canvas canvas("Tahoma", 13, 320, 60);
  int cut = 0;
  for (int round = 0; round < 16; ++round) {
    std::u32string chars = U"a ";
    const std::size_t length = 2000 + random() % 6000;
    while (chars.size() < length) {
      chars += pieces[random() % pieces.size()];
      chars += random() % 5 ? U" " : U"";
    }
    const std::string text = Ucs4ToUtf8(chars);
    SCOPED_TRACE("round " + std::to_string(round));
    cut += DrawnCutAsWhole(canvas, text, RECT{20, 10, 40 + static_cast<int>(random() % 250), 30},
                    DT_SINGLELINE | DT_CENTER | DT_NOPREFIX, DRAWTEXTPARAMS{});
    if (HasFailure()) break;
  }
  EXPECT_GT(cut, 8);
}

// The units' walk finds each unit's end again by the characters from its start to the one after
// it: over seeded random texts of characters whose clusters and syllables join in every way
// (marks, viramas, stackers, joiners, prepended signs, pictures, flags, jamo, runs of marks longer
// than it remembers), drawn twice so the second finds what the first kept, its ends are the
// syllables' ends.
TEST(GdiShapedText, UnitEndsFoundAgainAreTheSyllablesEnds) {
  const std::u32string pool =
      U"\u0E01\u0E02\u0E2A\u0E31\u0E34\u0E38\u0E48\u0E47\u0E40"          // Thai
      U"\u1000\u1001\u101B\u1039\u103A\u102C\u1031\u1038\u102D"          // Myanmar
      U"\u0915\u0937\u0930\u094D\u093F\u0940\u0902\u093C\u0947"          // Devanagari
      U"\u1780\u1781\u17D2\u17B6\u200D\u200C\u0600\u0661"                  // Khmer, joiners, a prepended sign
      U"\U0001F44D\U0001F3FD\U0001F1E9\U0001F1EA\u1100\u1161\u11A8 a1.\t";  // pictures, flags, jamo
  std::mt19937 random(4417);
  std::vector<std::u32string> texts;
  for (int k = 0; k < 300; ++k) {
    std::u32string t;
    for (std::size_t n = 1 + random() % 40; t.size() < n;) {
      const char32_t c = pool[random() % pool.size()];
      t += c;
      if (random() % 30 == 0) t.append(3 + random() % 10, U'\u0E48');  // marks beyond what is remembered
    }
    texts.push_back(t);
  }
  Canvas canvas("Tahoma", 13, 100, 20);
  for (int pass = 0; pass < 2; ++pass)
    for (const std::u32string& t : texts) {
      std::vector<std::size_t> expected;
      for (std::size_t i = 0; i < t.size(); i = expected.back()) expected.push_back(SyllableEnd(t, i));
      ASSERT_EQ(TextUnitEnds(canvas.dc, t), expected) << "pass " << pass << " \"" << Ucs4ToUtf8(t) << "\"";
    }
}

// New meetings of units are proved several in one layout: with the caches emptied before each
// line, every meeting is new. Random lines of words of shaped scripts, digits, signs and letters
// that a face kerns, read either way, centred: those the sums place show as Qt draws them, and a
// kerned pair among the proved ones still sends its line another way.
TEST(GdiShapedText, UnitMeetingsProvedTogetherPlaceLinesAsQtDrawsThem) {
  const std::vector<std::u32string> words = {
      U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0915\u094D\u0937\u093F", U"\u0926\u0941\u0928\u093F\u092F\u093E",
      U"\u0930\u094D\u092E\u093E", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u0E40\u0E1B\u0E47\u0E19",
      U"\u1019\u103C\u1014\u103A\u1019\u102C", U"\u1000\u1039\u1000\u102D", U"12", U"3.5", U"!", U","};
  const std::vector<std::u32string> ligated = {U"office", U"fluffy", U"fin"};
  const std::u32string letters = U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930",
                       marks = U"\u093E\u093F\u0940\u0941\u0947\u094B\u0902\u094D";
  std::mt19937 random(9161);
  int byUnits = 0, refused = 0;
  for (int round = 0; round < 40; ++round) {
    ForgetTextCaches();
    std::u32string chars = words[0];
    const std::size_t length = 400 + random() % 2500;
    const bool ligates = round % 4 == 3;
    while (chars.size() < length) {
      chars += U" ";
      if (ligates && random() % 50 == 0) {
        chars += ligated[random() % ligated.size()];
      } else if (random() % 3 == 0) {
        chars += words[random() % words.size()];
      } else {  // a new Devanagari word
        for (std::size_t k = 2 + random() % 5; k > 0; --k) {
          chars += letters[random() % letters.size()];
          if (random() % 3 == 0) chars += marks[random() % marks.size()];
        }
      }
    }
    const std::string text = Ucs4ToUtf8(chars);
    const char* face = round % 3 == 0 ? "Verdana" : round % 3 == 1 ? "Tahoma" : "Times New Roman";
    const UINT reading = random() % 2 ? DT_RTLREADING : 0u;
    SCOPED_TRACE("round " + std::to_string(round) + " " + face + " format " + std::to_string(reading) + " \"" + text +
                 "\"");
    const std::size_t before = TextCentredByUnits(true), notBefore = TextCentredByUnits(false);
    Canvas canvas(face, 13, 260, 40);
    RECT box{20, 10, 40 + static_cast<int>(random() % 200), 30};
    DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading);
    refused += ligates && TextCentredByUnits(false) != notBefore ? 1 : 0;
    if (TextCentredByUnits(true) == before) continue;  // another road's
    ++byUnits;
    ExpectAlignedAsQt(face, 13, text, DT_CENTER | reading, false);
    if (HasFailure()) break;
  }
  EXPECT_GT(byUnits, 20);
  EXPECT_GT(refused, 2);
}

// Most units of a long line of new words are a letter's of a character or two met before, each found
// by one look-up, its meeting with the one before too. Seeded random centred lines of never-seen
// Thai, Myanmar and Devanagari words (letters with their vowel signs, tone marks, viramas), about as
// long as one, two or three of Qt's items (so an item ends inside a syllable, or just before or after
// one), read either way, in boxes of random sizes and margins: placed by their units' sums, they draw
// as the whole line laid out and as Qt draws it, and most of their units are found so.
TEST(GdiShapedText, CentredLinesOfSyllablesFoundByOneLookUpDrawAsWholeAndAsQt) {
  const struct Script {
    const char* name;
    std::u32string letters, marks;
    bool spaced;  // a space after every word, else after one in three
  } scripts[] = {
      {"thai", U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E15\u0E19\u0E1A\u0E21\u0E22\u0E23\u0E25\u0E27\u0E2A\u0E2B\u0E2D",
       U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49", false},
      {"myanmar", U"\u1000\u1001\u1002\u1004\u1005\u1010\u1014\u1015\u1017\u1019\u101A\u101B\u101C\u101D\u101E",
       U"\u102C\u102D\u102F\u1031\u1036\u103A", false},
      {"devanagari", U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930\u0932\u0935\u0938\u0939",
       U"\u093E\u093F\u0940\u0941\u0947\u094B\u0902\u094D", true},
  };
  std::mt19937 random(5147);
  Canvas canvas("Tahoma", 13, 320, 60);
  const std::size_t allBefore = TextUnitsSummed(false), quickBefore = TextUnitsSummed(true);
  for (const Script& script : scripts)
    for (int round = 0; round < 6; ++round) {
      std::u32string chars;
      // Past two items by a thousand: the middle of a line about two items long is where one ends,
      // which no road of sums cuts at.
      const std::size_t length = 4096 * (1 + round % 3) - 40 + random() % 80 + (round % 3 == 1 ? 1000 : 0);
      while (chars.size() < length) {
        for (std::size_t k = 2 + random() % 7; k > 0; --k) {
          chars += script.letters[random() % script.letters.size()];
          if (random() % 4 == 0) chars += script.marks[random() % script.marks.size()];
        }
        if (script.spaced || random() % 3 == 0) chars += U' ';
      }
      const std::string text = Ucs4ToUtf8(chars);
      const UINT reading = round % 2 ? DT_RTLREADING : 0u;
      SCOPED_TRACE(std::string(script.name) + " round " + std::to_string(round) + " format " + std::to_string(reading));
      const auto [params, box] = RandomBox(random);
      const std::size_t byUnits = TextCentredByUnits(true);
      DrawnCutAsWhole(canvas, text, box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading, params);
      EXPECT_GT(TextCentredByUnits(true), byUnits);
      ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
      if (HasFailure()) return;
    }
  const std::size_t all = TextUnitsSummed(false) - allBefore, quick = TextUnitsSummed(true) - quickBefore;
  // The spaces between words too, after the letter's unit before them.
  EXPECT_GT(quick, all * 7 / 8) << quick << " of " << all;
}

// Letters and marks of Thai, Myanmar and Devanagari for centred lines of random syllables.
struct LettersAndMarks {
  const char* name;
  std::u32string letters, marks;
};
const LettersAndMarks kCentredSyllables[] = {
    {"thai", U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E15\u0E19\u0E1A\u0E21\u0E22\u0E23\u0E25\u0E27\u0E2A\u0E2B\u0E2D",
     U"\u0E31\u0E34\u0E35\u0E38\u0E48\u0E49"},
    {"myanmar", U"\u1000\u1001\u1002\u1004\u1005\u1010\u1014\u1015\u1017\u1019\u101A\u101B\u101C\u101D\u101E",
     U"\u102C\u102D\u102F\u1031\u1036"},
    {"devanagari", U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u092A\u092C\u092E\u092F\u0930\u0932\u0935\u0938\u0939",
     U"\u093E\u093F\u0940\u0941\u0947\u094B\u0902"},
};

// The walk of a centred line takes the quick units after one of them, up to the end of its run of
// one level or the next of Qt's item ends, without asking the levels of each. Seeded random centred
// lines of Thai and Myanmar syllables, alone or among Hebrew words and numbers (runs of each level
// short, or longer than an item), now and then marks on a space or a line separator, one to three
// items long, read either way, in random boxes: drawn as the whole line and as Qt draws them, most
// of those without marks on a space or separator placed by their units' sums.
TEST(GdiShapedText, CentredSyllablesAmongOtherLevelsDrawAsWholeAndAsQt) {
  const std::span<const LettersAndMarks> scripts(kCentredSyllables, 2);  // Thai and Myanmar
  const std::u32string hebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DB\u05DC";
  std::mt19937 random(9157);
  Canvas canvas("Tahoma", 13, 320, 60);
  int plain = 0, byUnits = 0;
  for (int round = 0; round < 16; ++round) {
    const LettersAndMarks& script = scripts[static_cast<std::size_t>(round + round / 4) % std::size(scripts)];
    const bool onSpaces = round % 8 == 3, separator = round % 8 == 5;
    // How often a word of the other kind comes: never (one run, items ending for their length
    // inside it), now and then (runs longer or shorter than an item), or every few words.
    const unsigned other = round % 4 == 0 ? 0 : round % 4 == 1 ? 700 : 4;
    std::u32string chars;
    const std::size_t length = 2500 + random() % 10000;
    while (chars.size() < length) {
      const unsigned kind = other ? random() % other : 2;
      if (kind == 0) {
        for (std::size_t k = 1 + random() % 6; k > 0; --k) chars += hebrew[random() % hebrew.size()];
      } else if (kind == 1) {
        chars += std::u32string(1, U'0' + random() % 10) + U"," + std::u32string(1, U'0' + random() % 10);
      } else {
        if (onSpaces && random() % 6 == 0) chars += script.marks[random() % script.marks.size()];
        for (std::size_t k = 1 + random() % 7; k > 0; --k) {
          chars += script.letters[random() % script.letters.size()];
          if (random() % 3 == 0) chars += script.marks[random() % script.marks.size()];
        }
      }
      chars += U' ';
    }
    chars += script.letters[0];
    // In one run, an item ends for its length between a letter and its mark, a syllable the line
    // met before.
    if (other == 0 && chars.size() > 4100)
      for (const std::size_t at : {std::size_t{200}, std::size_t{4095}}) {
        chars[at] = script.letters[1];
        chars[at + 1] = script.marks[1];
        chars[at + 2] = script.letters[2];
      }
    if (separator) chars.insert(chars.find(U' ', chars.size() / 2) + 1, 1, U'\u2028');
    const std::string text = Ucs4ToUtf8(chars);
    const UINT reading = random() % 2 ? DT_RTLREADING : 0u;
    SCOPED_TRACE(std::string(script.name) + " round " + std::to_string(round) + " format " + std::to_string(reading));
    const auto [params, box] = RandomBox(random);
    const std::size_t before = TextCentredByUnits(true);
    DrawnCutAsWhole(canvas, text, box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading, params);
    if (!onSpaces && !separator) {
      ++plain;
      byUnits += TextCentredByUnits(true) != before ? 1 : 0;
    }
    ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
    if (HasFailure()) return;
  }
  EXPECT_GE(byUnits, plain / 2) << byUnits << " of " << plain;
}

// Qt's item that ends for its length between a letter and its mark shapes the mark as it starts an
// item: the walk of a centred line lays that out once per script and mark, keeps it apart from the
// syllables (which a line meets by thousands) and takes it again for the next line. Lines of Thai,
// Myanmar and Devanagari whose first 4,096 characters hold no space (one run, so one item, read either
// way) and end with a letter whose mark starts the next item, in random boxes: drawn as the whole
// line and as Qt draws them, placed by the units' sums, a second line of the same script and mark
// laying out no item start again, and each item start kept as it is laid out afresh.
TEST(GdiShapedText, CentredLinesAcrossItemStartsReuseTheirProofsAsLaidOutAfresh) {
  const auto& scripts = kCentredSyllables;
  std::mt19937 random(4099);
  Canvas canvas("Tahoma", 13, 320, 60);
  for (const LettersAndMarks& script : scripts)
    for (int round = 0; round < 4; ++round) {
      const char32_t mark = script.marks[random() % script.marks.size()];
      const UINT reading = round % 2 ? DT_RTLREADING : 0u;
      // The same mark at the item's start twice, each reading: the second line finds it kept.
      for (int again = 0; again < 2; ++again) {
        std::u32string chars;
        auto letter = [&] {
          chars += script.letters[random() % script.letters.size()];
          if (random() % 4 == 0) chars += script.marks[random() % script.marks.size()];
        };
        while (chars.size() < 4095) letter();
        chars.resize(4095);
        chars += script.letters[random() % script.letters.size()];
        chars += mark;
        // Its middle far from the item's end; the items after it start with a letter after a space.
        const std::size_t length = 10500 + random() % 4000;
        while (chars.size() < length) {
          for (std::size_t k = 2 + random() % 7; k > 0; --k) letter();
          chars += U' ';
        }
        chars += script.letters[0];
        for (const std::size_t end : {8192, 12288}) {
          chars[end - 1] = U' ';
          chars[end] = script.letters[0];
        }
        const std::string text = Ucs4ToUtf8(chars);
        SCOPED_TRACE(std::string(script.name) + " round " + std::to_string(round) + (again ? " again" : "") +
                     " format " + std::to_string(reading));
        const auto [params, box] = RandomBox(random);
        const std::size_t byUnits = TextCentredByUnits(true), laidOut = TextItemStartsLaidOut();
        DrawnCutAsWhole(canvas, text, box, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | reading, params);
        EXPECT_GT(TextCentredByUnits(true), byUnits);
        if (again) {
          EXPECT_EQ(TextItemStartsLaidOut(), laidOut);
        }
        ExpectAlignedAsQt("Tahoma", 13, text, DT_CENTER | reading, false);
        if (HasFailure()) return;
      }
      // Kept as laid out afresh, for the letter and for any other of its script.
      for (const char32_t before : {script.letters[0], script.letters[random() % script.letters.size()]}) {
        const std::u32string rest(1, mark);
        const long long kept = TextItemStart(canvas.dc, before, rest, false);
        EXPECT_GE(kept, 0);
        EXPECT_EQ(kept, TextItemStart(canvas.dc, before, rest, true));
      }
    }
}

// A long line aligned left or right shows one end of it, cut where the levels the line gives that
// end are found from that end alone: it must draw exactly what laying out all of it draws. Random
// lines of right-to-left words among numbers, their separators and terminators (Arabic digits too),
// words straight before their numbers, now and then a left-to-right word or a bracket pair (whose
// pair may reach across the line), read either way, in boxes of random sizes and margins, with a
// fixed seed. Most lines are cut.
TEST(GdiShapedText, LongLinesAlignedToOneEndCutToTheirBoxDrawAsWhole) {
  const std::vector<std::u32string> words = {
      U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8", U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628",
      U"12,",     U"345:",     U"-6",       U"7.5",      U"$8",      U"90%",      U"\u0661\u0662",
      U"\u05E2\u05D5\u05DC\u05DD" U"45", U"\u0633\u0644\u0627\u0645" U"7"};
  const std::vector<std::u32string> others = {U"office", U"caf\u00E9", U"(abc)", U"[\u05D0\u05D1]", U"!", U"\U0001F34E"};
  std::mt19937 random(7919);
  Canvas canvas("Tahoma", 13, 320, 60);
  int cut = 0;
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    const unsigned othersEvery = random() % 3 == 0 ? 40 : 0;
    const std::string text = RandomWordLine(random, words, others, othersEvery, 600);
    const UINT format = DT_SINGLELINE | (random() % 2 ? DT_RIGHT : 0u) | (random() % 2 ? DT_RTLREADING : 0u) |
                        (random() % 2 ? DT_NOPREFIX : 0u);
    const auto [params, box] = RandomBox(random);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " \"" + text + "\"");
    cut += DrawnCutAsWhole(canvas, text, box, format, params);
    if (HasFailure()) break;
  }
  EXPECT_GT(cut, kRounds / 2);
}

// A long cell (a single line that an end ellipsis shortens in a clipped box) shows only a start of
// its text: only a start is decoded and cut, however long the text, and it draws as the whole line
// does (DrawTextEx with margins takes every text whole).
TEST(GdiShapedText, LongCellsDecodeOnlyTheStartTheirEllipsisShows) {
  Canvas canvas("Tahoma", 13, 320, 40);
  struct Case {
    const char* name;
    std::u32string letters;
    bool words;  // words of the letters between spaces, else the letters one after another
    UINT format;
  };
  const Case cases[] = {
      {"emoji read right to left", U"\U0001F34E\U0001F350\U0001F600\U0001F680\U0001F31F", false, DT_RTLREADING},
      {"arabic words", U"\u0628\u062A\u062B\u0633\u0644\u0645", true, 0},
      {"hebrew words read right to left, right-aligned", U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5", true,
       DT_RTLREADING | DT_RIGHT},
      {"latin words with accents, centred", U"abcdefgh\u0301", true, DT_CENTER},
      {"plain latin words", U"abcdefghijklmnop", true, 0},
  };
  std::mt19937 random(131);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u32string chars;
    while (chars.size() < 200000) {
      for (std::size_t k = 0, n = c.words ? 2 + random() % 6 : 1; k < n; ++k)
        chars += c.letters[random() % c.letters.size()];
      if (c.words) chars += U' ';
    }
    const std::string text = Ucs4ToUtf8(chars);
    const UINT format = DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | c.format;
    std::vector<Pixel> pictures[2];
    int heights[2];
    for (int whole = 0; whole < 2; ++whole) {
      canvas.Clear();
      RECT r{10, 10, 210, 30};
      DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 0, 0, 0, 0};
      const std::size_t before = TextCharactersDecoded();
      heights[whole] = whole ? DrawTextEx(canvas.dc, text, &r, format, &params) : DrawText(canvas.dc, text, &r, format);
      pictures[whole] = canvas.Pixels();
      if (!whole) {
        EXPECT_LT(TextCharactersDecoded() - before, 10000u);
      }
    }
    EXPECT_EQ(heights[0], heights[1]);
    EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
  }
}

// A long cell cut from a start of its text draws as cut from the whole text: random lines of words
// of scripts read either way, numbers, emoji and their sequences, marks, brackets, line separators,
// prefixes, now and then a control, soft hyphen or explicit direction anywhere, with what a start
// cannot settle (an opening bracket, a cluster of many marks, neutrals before a letter, a number
// run) put about where the start ends, a bracket pair or a run of pictures from the box across it,
// in boxes of random widths, read either way, with a fixed seed.
TEST(GdiShapedText, LongCellsCutFromAStartDrawAsCutFromTheWholeLine) {
  const std::vector<std::u32string> words = {
      U"office", U"fluffy", U"caf\u00E9", U"na\u0303o", U"12", U"3.5", U"!", U"&x", U"&&",
      U"\u05E9\u05DC\u05D5\u05DD", U"\u05E1\u05E4\u05E8", U"\u0645\u0631\u062D\u0628\u0627", U"\u0644\u0627",
      U"\U0001F34E", U"\U0001F600\U0001F680", U"\U0001F44D\U0001F3FD", U"\U0001F1E9\U0001F1EA",
      U"\U0001F468\u200D\U0001F469\u200D\U0001F467", U"\u2764\uFE0F", U"(abc)", U"[\u05D0]", U"\u6F22\u5B57",
      U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", U"\u0928\u092E\u0938\u094D\u0924\u0947"};
  // What a start may end inside of or before, put about its end.
  const std::vector<std::u32string> edges = {
      U"(", U"((", U"[x", U")", U"a\u0301\u0302\u0303\u0304\u0305\u0306\u0307\u0308", U"\U0001F34E\U0001F34E\U0001F34E",
      U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", U"\U0001F44D\U0001F3FD", U"\U0001F1E9\U0001F1EA",
      U"  ...  ", U"12345", U"1,234.5%", U"abc", U"\u05D0\u05D1", U"\u0628\u062A", U"\u2028", U"&"};
  // What leaves a line without cuts, in one text of five, anywhere or about where a start ends.
  const std::vector<std::u32string> rare = {U"\t", U"\u202B", U"\u2067x\u2069", U"\u2069", U"\u00AD", U"\r"};
  const UINT formats[] = {DT_SINGLELINE | DT_END_ELLIPSIS,
                          DT_SINGLELINE | DT_END_ELLIPSIS | DT_RTLREADING,
                          DT_SINGLELINE | DT_END_ELLIPSIS | DT_RIGHT,
                          DT_SINGLELINE | DT_END_ELLIPSIS | DT_CENTER | DT_RTLREADING,
                          DT_SINGLELINE | DT_WORD_ELLIPSIS,
                          DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP,
                          DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER | DT_RTLREADING};
  Canvas canvas("Tahoma", 13, 320, 60);
  std::mt19937 random(2131);
  std::size_t fromStarts = 0;
  constexpr int kRounds = 80;
  for (int round = 0; round < kRounds; ++round) {
    const int left = static_cast<int>(random() % 40);
    const RECT box{left, 10, left + 10 + static_cast<int>(random() % 290), 40};
    // Where the first start ends, and the next (as DrawText takes them).
    const std::size_t firstStart = std::max<std::size_t>(2048, 8 * static_cast<std::size_t>(box.right - box.left));
    // Only neutrals (pictures) at first, or only words of one script, or all kinds.
    const int kind = static_cast<int>(random() % 3);
    const std::size_t pool = kind == 1 ? 3 : words.size();
    std::u32string chars;
    const std::size_t length = firstStart * (round % 4 == 0 ? 6 : 3) + random() % 8000;
    while (chars.size() < length) {
      const std::size_t at = chars.size(), start = round % 4 == 0 ? 4 * firstStart : firstStart;
      if (at + 24 > start && at < start + 4 && random() % 2)
        chars += edges[random() % edges.size()];
      else if (kind == 0 && at > 0 && at < firstStart + 400)
        chars += words[13 + random() % 6];
      else
        chars += words[random() % pool];
      if (random() % 4) chars += U' ';
    }
    // A bracket the box shows that closes past where the start ends.
    if (round % 3 == 2) {
      chars.insert(firstStart + random() % 64, U")");
      chars.insert(random() % 20, U"(");
    }
    if (round % 5 == 1)
      chars.insert(random() % 2 ? random() % chars.size() : firstStart - 8 + random() % 16, rare[random() % rare.size()]);
    const std::string text = Ucs4ToUtf8(chars);
    const UINT format = formats[random() % std::size(formats)] | (random() % 2 ? DT_NOPREFIX : 0u);
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format));
    std::vector<Pixel> pictures[2];
    int heights[2];
    for (int whole = 0; whole < 2; ++whole) {
      canvas.Clear();
      RECT r = box;
      DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 0, 0, 0, 0};
      const std::size_t before = TextCharactersDecoded();
      heights[whole] = whole ? DrawTextEx(canvas.dc, text, &r, format, &params) : DrawText(canvas.dc, text, &r, format);
      pictures[whole] = canvas.Pixels();
      if (!whole) fromStarts += TextCharactersDecoded() - before < chars.size();
    }
    EXPECT_EQ(heights[0], heights[1]);
    EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
    if (HasFailure()) break;
  }
  // Most are cut from a start.
  EXPECT_GT(fromStarts, static_cast<std::size_t>(kRounds / 2));
}

// A long cell of Latin words whose first word read right to left lies past the start its box shows
// (a start drawn glyph by glyph) is cut after that word, not laid out whole, and draws as laid out
// whole.
TEST(GdiShapedText, LongCellsWhoseShownStartIsPlainCutAfterTheirFirstShapedWord) {
  Canvas canvas("Tahoma", 13, 320, 40);
  std::mt19937 random(2028);
  const std::u32string latin = U"abcdefghijklmnopqrstuvwxyz", hebrew = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6";
  for (const std::size_t plainStart : {30, 45, 60}) {
    std::u32string chars;
    auto word = [&](const std::u32string& letters) {
      for (std::size_t k = 0, n = 2 + random() % 6; k < n; ++k) chars += letters[random() % letters.size()];
      chars += U' ';
    };
    while (chars.size() < plainStart) word(latin);
    while (chars.size() < 30000) word(random() % 8 == 0 ? hebrew : latin);
    const std::string text = Ucs4ToUtf8(chars);
    SCOPED_TRACE(plainStart);
    std::vector<Pixel> pictures[2];
    std::size_t laidOut = 0;
    for (int whole = 0; whole < 2; ++whole) {
      SetShapeLongTextsWhole(whole == 1);
      canvas.Clear();
      RECT r{10, 10, 210, 30};
      const std::size_t before = TextLaidOutCharacters();
      DrawText(canvas.dc, text, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
      if (!whole) laidOut = TextLaidOutCharacters() - before;
      pictures[whole] = canvas.Pixels();
    }
    SetShapeLongTextsWhole(false);
    EXPECT_LT(laidOut, 2000u);
    EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
  }
}

// An ellipsis and what fits end at a cluster's end: never half a flag or a family without its
// children. Fixed metrics: every character 7 pixels, "..." 21.
TEST(GdiShapedText, EllipsesAndFitsKeepClustersWhole) {
  SetFontSource(std::make_shared<FixedFontSource>(7, 11, 2));
  HDC dc = CreateCompatibleDC(HDC());
  struct Case {
    std::string text;
    int width;
    std::string shown;  // with DT_END_ELLIPSIS
    int fit;            // characters GetTextExtentExPoint fits in `width`
  };
  const std::string de = "\U0001F1E9\U0001F1EA", jp = "\U0001F1EF\U0001F1F5", fr = "\U0001F1EB\U0001F1F7";
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const Case cases[] = {
      // "flag " and the German flag (49) and the first half of the next (7) with the dots: 77.
      {"flag " + de + jp + fr + "!", 77, "flag " + de + "...", 7},
      // The family is five characters (35): "family " (49) and two of them with the dots is 84.
      {"family " + family + " x", 84, "family ...", 7},
      {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", 42, "e\u0301...", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    RECT r{0, 0, c.width, 20};
    DrawText(dc, &text, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    EXPECT_EQ(text, c.shown);
    int fit = -1;
    std::vector<int> dx(Utf8ToUcs4(c.text).size());
    GetTextExtentExPoint(dc, c.text, c.width - 21, &fit, dx.data(), nullptr);
    EXPECT_EQ(fit, c.fit);
  }
  DeleteDC(dc);
  SetFontSource(nullptr);
}

// An emoji sequence (a skin tone, a keycap) is one picture of the colour face wherever it is
// drawn, though the text's fallback finds its pieces in several faces: Qt's drawing of the
// sequence in the colour face, measured as drawn.
TEST(GdiShapedText, EmojiSequencesShowWholeFromTheColourFace) {
  struct Case {
    const char* text;
    const char* inColourFace;  // what the colour face shapes into the same picture
  };
  const Case cases[] = {
      {"\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"},
      {"1\uFE0F\u20E3", "1\u20E3"},
      {"#\uFE0F\u20E3", "#\u20E3"},
  };
  for (const char* face : {"Tahoma", "Courier New"}) {
    Canvas canvas(face);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(face) + " " + c.text);
      const TReferenceLine qt =
          ReferenceTextLine("Noto Color Emoji", 16, c.inColourFace, POINT{10, 5}, tm.tmAscent, false, kWidth, kHeight);
      canvas.Clear();
      RECT box{10, 5, kWidth, kHeight};
      DrawText(canvas.dc, c.text, &box, DT_SINGLELINE | DT_NOPREFIX);
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0);
      canvas.Clear();
      const std::vector<int> adv = GetCharAdvances(canvas.dc, c.text);
      ExtTextOut(canvas.dc, 10, 5, 0, nullptr, c.text, adv.data());
      EXPECT_EQ(Differing(canvas.Pixels(), qt.Pixels), 0) << "at the caller's places";
      SIZE size{};
      GetTextExtentPoint32(canvas.dc, c.text, &size);
      EXPECT_EQ(size.cx, qt.Advance);
    }
  }
}

// A keycap in its cells is the digit in its square: each digit shows, not a blank square over it.
TEST(GdiShapedText, KeycapsInCellsShowTheirDigits) {
  Canvas canvas("Courier New");
  const int cell = GetCharAdvances(canvas.dc, "M")[0];
  const int adv[] = {2 * cell, 0, 0};
  std::vector<std::vector<Pixel>> pictures;
  for (const char* keycap : {"1\uFE0F\u20E3", "2\uFE0F\u20E3", "#\uFE0F\u20E3"}) {
    canvas.Clear();
    ExtTextOut(canvas.dc, 10, 5, ETO_CELLS, nullptr, keycap, adv);
    pictures.push_back(canvas.Pixels());
    int coloured = 0;
    for (Pixel p : pictures.back()) {
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      coloured += std::max({r, g, b}) - std::min({r, g, b}) > 40;
    }
    EXPECT_GT(coloured, 20) << keycap;  // the emoji face's picture, not a letter
  }
  EXPECT_GT(Differing(pictures[0], pictures[1]), 10);
  EXPECT_GT(Differing(pictures[0], pictures[2]), 10);
}

// Conjoining jamo in their cells show the syllable they spell, as the syllable's own character.
TEST(GdiShapedText, JamoInCellsShowTheirSyllable) {
  Canvas canvas("Courier New");
  const int cell = GetCharAdvances(canvas.dc, "M")[0];
  const int jamo[] = {2 * cell, 0, 0}, syllable[] = {2 * cell};
  ExtTextOut(canvas.dc, 10, 5, ETO_CELLS, nullptr, "\uAC01", syllable);
  const std::vector<Pixel> expected = canvas.Pixels();
  canvas.Clear();
  ExtTextOut(canvas.dc, 10, 5, ETO_CELLS, nullptr, "\u1100\u1161\u11A8", jamo);
  EXPECT_EQ(Differing(canvas.Pixels(), expected), 0);
}

// A cluster no installed font has prints as the screen shows it: the face's missing glyph, an
// outline inside its cells, and the closing quote after it stays visible.
TEST(GdiShapedText, ClustersWithoutAFontPrintInsideTheirCells) {
  EnsureGuiApplication();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vt_gdi_missing_cluster.pdf";
  std::filesystem::remove(file);
  TPrinter printer;
  printer.SetOutputFileName(file.string());
  printer.BeginDoc();
  HDC dc = printer.Handle();
  HFONT font = CreateFont(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");
  HFONT old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const int cell = GetCharAdvances(dc, "M")[0];
  // '"', the clusters क्ष, त्रि, य, '"'.
  const std::string text = "\"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F\"";
  const std::vector<int> adv{cell, cell, 0, 0, cell, 0, 0, 0, cell, cell};
  const int x0 = 200, y0 = 200;
  ExtTextOut(dc, x0, y0, ETO_CELLS, nullptr, text, adv.data());
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX), offX = GetDeviceCaps(dc, PHYSICALOFFSETX),
            offY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  SelectObject(dc, old);
  DeleteObject(font);
  printer.EndDoc();
  const std::string pgm = file.string() + ".pgm";
  ShellOutput("pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile -f 1 -l 1 '" + file.string() + "' '" +
              file.string() + "'");
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  std::vector<unsigned char> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  std::filesystem::remove(pgm);
  std::filesystem::remove(file);
  ASSERT_EQ(magic, "P5");
  // Dark pixels per cell over the line's height; columns near a cell's edge are left out (the
  // renderer's smoothing).
  std::vector<int> dark(5), all(5);
  for (int y = offY + y0; y < offY + y0 + 2 * cell && y < height; ++y)
    for (int x = offX + x0; x < offX + x0 + 5 * cell && x < width; ++x) {
      const int c = (x - offX - x0) / cell, off = (x - offX - x0) % cell;
      if (off < 2 || off >= cell - 2) continue;
      ++all[static_cast<std::size_t>(c)];
      if (px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] < 160)
        ++dark[static_cast<std::size_t>(c)];
    }
  for (std::size_t c = 1; c < 4; ++c) {
    EXPECT_GT(dark[c], 0) << "cell " << c;
    EXPECT_LT(dark[c] * 3, all[c]) << "cell " << c << ": a solid block";
  }
  // The quotes are thin: a box drawn over them would fill their cells.
  EXPECT_GT(dark[4], 0);
  EXPECT_LT(dark[4] * 10, all[4]);
}

// A face that shapes a few characters across syllables is cut between the others only: Noto Sans
// Tamil kerns the letter after a consonant joined with vowel sign II (CA, NNNA), its serif face
// kerns after aytham, anusvara and a dead consonant, and Noto Serif Tibetan chooses its signs above
// by the signs above of syllables further on (reversed I and anusvara three letters before an E).
// Lines of words beside those characters, measured, drawn and shortened to several widths, equal
// the lines shaped whole and Qt's own drawing of them.
TEST(GdiShapedText, SyllablesBesideCharactersTheirFaceShapesAcrossShowAsWhole) {
  const struct {
    const char* face;
    std::u32string text;
  } lines[] = {
      {"Tahoma", U"சீக னீகம் சீசீ கீக மனீ கடசீ"},
      {"Noto Sans Tamil", U"சீகம் அனீக ஃப எஃகு கீச்ச"},
      {"Noto Serif Tamil", U"எஃகு அஃது கம்ப ம்க ௮க அக ஆம் சீக"},
      {"Arial", U"ཅྀཾབ྄པསེ ༀམ་ཀོཀོ ཀེཀེ་ཅྀསེ"},
  };
  for (const auto& line : lines)
    for (const int px : {11, 16}) {
      Canvas canvas(line.face, px);
      const std::string text = Ucs4ToUtf8(line.text);
      for (const int width : {30, 75, 400}) {
        SCOPED_TRACE(std::string(line.face) + " " + std::to_string(px) + " px \"" + text + "\" in " +
                     std::to_string(width));
        std::size_t placed = 0;
        EXPECT_EQ(DifferingFromQtInBox(canvas, line.face, px, text, RECT{3, 3, kWidth - 3, kHeight},
                                       DT_SINGLELINE | DT_NOPREFIX, placed),
                  0);
        ExpectPartsShowAsWhole(canvas, text, width, 0);
      }
    }
}

// A Khmer vowel sign written before its consonant (E, AE, AI and the split vowels) is placed by the
// syllable before it: Noto's Khmer faces move E after a vowel above (MO with AE after RO with II
// takes another advance, its vowel moved right), which the pairs of bare letters never meet. Lines of
// every vowel sign and sign of the block, and none, on a consonant before each of those vowels on
// another, the consonants turning, in Noto's Khmer faces, regular and bold, at every size from 11 to
// 21 pixels: measured and drawn, each equals the line shaped whole, and a regular one Qt's own
// drawing of it.
TEST(GdiShapedText, KhmerVowelsWrittenFirstAfterSignsShowAsWhole) {
  const std::u32string consonants = U"\u1780\u1798\u179A\u1794\u179F\u1785\u1793";
  std::vector<std::u32string> lines{U"\u179A\u17B8\u1798\u17C2", U"\u1780\u179A\u17B8\u1798\u17C2\u1780"};
  std::size_t turn = 0;
  for (char32_t before = 0x17B5; before <= 0x17D1; ++before) {
    std::u32string line;
    for (char32_t first = 0x17BE; first <= 0x17C5; ++first) {
      line += consonants[turn++ % consonants.size()];
      if (before != 0x17B5) line += before;  // none before the first
      line += consonants[turn++ % consonants.size()];
      line += first;
      if (first % 4 == 1) {
        lines.push_back(line);
        line.clear();
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  // Each way of cutting for every line in turn: the caches go when it changes.
  for (const char* face : {"Noto Sans Khmer", "Noto Serif Khmer"})
    for (const int weight : {FW_NORMAL, FW_BOLD})
      for (int px = 11; px <= 21; ++px) {
        Canvas canvas(face, px);
        HFONT font = CreateFont(-px, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        SelectObject(canvas.dc, font);
        std::vector<std::vector<int>> advances[2];
        std::vector<std::vector<Pixel>> pictures[2];
        for (int whole = 0; whole < 2; ++whole) {
          SetShapeWholeLines(whole == 1);
          for (const std::u32string& line : lines) {
            const std::string text = Ucs4ToUtf8(line);
            advances[whole].push_back(GetDrawTextAdvances(canvas.dc, text, DT_SINGLELINE | DT_NOPREFIX));
            canvas.Clear();
            RECT box{3, 3, kWidth, kHeight};
            DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX);
            pictures[whole].push_back(canvas.Pixels());
            if (whole == 0 && weight == FW_NORMAL) {
              std::size_t placed = 0;
              EXPECT_EQ(DifferingFromQtInBox(canvas, face, px, text, RECT{3, 3, kWidth - 3, kHeight},
                                             DT_SINGLELINE | DT_NOPREFIX, placed),
                        0)
                  << face << " " << px << " px \"" << text << "\"";
            }
          }
        }
        SetShapeWholeLines(false);
        for (std::size_t n = 0; n < lines.size(); ++n) {
          SCOPED_TRACE(std::string(face) + " weight " + std::to_string(weight) + " " + std::to_string(px) + " px \"" +
                       Ucs4ToUtf8(lines[n]) + "\"");
          EXPECT_EQ(advances[0][n], advances[1][n]);
          EXPECT_EQ(Differing(pictures[0][n], pictures[1][n]), 0);
        }
        SelectObject(canvas.dc, canvas.font);
        DeleteObject(font);
        if (HasFailure()) return;
      }
}

// Hebrew words and numbers before a line end read right to left, which Qt shows as nothing, though a
// form feed is whitespace to the levels: no glyph of the face's (its missing glyph) in its place.
TEST(GdiShapedText, HebrewBesideLineEndsReadRightToLeftDrawAsQtDrawsThem) {
  const FaceLine lines[] = {
      {"Arial", 16, "\u05D0\u05D112\f"},
      {"Tahoma", 16, "\u05D0\u05D1 12\f"},
      {"Times New Roman", 20, "12\f\u05D0\u05D1"},
      {"Verdana", 13, "\u05D0\u05D1\f12"},
      {"Arial", 16, "\u05D0\u05D112\n"},
      {"Tahoma", 16, "\u05D0\u05D112\r"},
      {"Verdana", 16, "\u05D0\u05D112\u2029"},
  };
  ExpectEveryAlignmentAsQt(lines, DT_RTLREADING);
  ExpectEveryAlignmentAsQt(lines, 0);
}

// Marks on a space in another script than the words before them: Qt starts an item at the marks
// (the space stays with the words before), which the cuts after spaces and the centred units' walk
// must meet there too. Seeded lines of 1,500 characters of words of one script with such marks on
// spaces now and then, aligned every way and read either way: each draws as Qt draws it, and some
// centred ones are placed by their units' sums.
TEST(GdiShapedText, MarksOnSpacesOfAnotherScriptDrawAsQtDrawsThem) {
  const struct {
    const char* name;
    std::u32string letters, marks;
  } rows[] = {
      {"devanagari, a thai mark", U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u093E\u093F", U"\u0E34"},
      {"devanagari, a khmer sign", U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u093E\u093F", U"\u17B6"},
      {"devanagari, a hebrew point", U"\u0915\u0916\u0917\u091A\u091C\u0924\u0926\u0928\u093E\u093F", U"\u05B8"},
      {"latin, a devanagari sign", U"abcdefghijklmnop", U"\u093F"},
      {"thai, a devanagari sign", U"\u0E01\u0E02\u0E04\u0E07\u0E08\u0E14\u0E34\u0E48", U"\u0940"},
      {"khmer, a myanmar sign", U"\u1780\u1781\u1782\u1784\u1785\u17B6\u17C1", U"\u102D"},
      {"hebrew, a devanagari sign", U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5", U"\u093F"},
  };
  std::mt19937 random(4231);
  int byUnits = 0;
  for (const auto& row : rows)
    for (const UINT format : {0u, static_cast<UINT>(DT_CENTER), static_cast<UINT>(DT_RIGHT),
                              static_cast<UINT>(DT_RTLREADING | DT_CENTER), static_cast<UINT>(DT_RTLREADING)}) {
      std::u32string line;
      while (line.size() < 1500) {
        for (std::size_t n = 1 + random() % 6; n > 0; --n) line += row.letters[random() % row.letters.size()];
        line += U' ';
        if (random() % 5 == 0) line += row.marks;
      }
      const std::string text = Ucs4ToUtf8(line);
      SCOPED_TRACE(std::string(row.name) + " format " + std::to_string(format));
      const std::size_t before = TextCentredByUnits(true);
      Canvas canvas("Tahoma", 13, 260, 40);
      RECT box{20, 10, 221, 30};
      DrawText(canvas.dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | format);
      byUnits += TextCentredByUnits(true) != before ? 1 : 0;
      ExpectAlignedAsQt("Tahoma", 13, text, format, false);
      if (HasFailure()) return;
    }
  EXPECT_GE(byUnits, 3);
}
