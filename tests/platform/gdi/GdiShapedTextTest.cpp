// Text of every script as its readers read it: shaped by its fonts, right-to-left runs in
// visual order, measured as drawn; clusters kept whole by ellipses, cells and printed pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Utf8.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Printers.h"
#include "platform/gdi/TextReference.h"
#include "platform/gdi/WinGdi.h"
#include "support/Shell.h"

namespace {

constexpr int kWidth = 320, kHeight = 40;

// A DC on a white surface with a font of the installed-font source selected.
struct Canvas {
  explicit Canvas(const char* face, int px = 16) {
    EnsureGuiApplication();
    surface = std::make_shared<Surface>(kWidth, kHeight);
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
  void Clear() { PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS); }
  std::vector<Pixel> Pixels() const {
    std::vector<Pixel> px;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) px.push_back(surface->At(x, y) & 0xFFFFFF);
    return px;
  }
  std::shared_ptr<Surface> surface;
  HDC dc;
  HFONT font, old;
};

int Differing(const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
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
    {"skin tone", "\U0001F44D\U0001F3FD yes", false, true},
    {"ideographs", "\u6F22\u5B57 and \uD55C\uAE00", false, true},
    {"right to left reading", "\u05E9\u05DC\u05D5\u05DD abc 12", true},
    {"latin read right to left", "(abc 123)!", true},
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
      DrawText(canvas.dc, l.text, &box, DT_SINGLELINE | DT_NOPREFIX | rtl);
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

// Text that needs no shaping takes a path of its own; it must draw and measure exactly what
// the shaped path does. Random strings of Latin, Greek, Cyrillic, digits, punctuation and the
// pairs some faces join (fi, ff), with a fixed seed, in the program's faces.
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
      const int length = 1 + static_cast<int>(random() % 30);
      for (int i = 0; i < length; ++i) chars += pool[random() % pool.size()];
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
