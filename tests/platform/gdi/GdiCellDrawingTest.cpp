// Clusters drawn in their cells (ETO_CELLS) as their kept glyphs show what Qt's drawing of the
// same clusters as text shows, pixel for pixel, in every script, face, size, colour and clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/WinGdi.h"
#include "tests/editor/ScriptLines.h"
#include "tests/platform/gdi/TextPicture.h"

namespace {

// The clusters of every script's words, and sequences the words lack (orphan marks, a keycap of
// #, a flag, a mark no face of the letter has, an emoji with the text selector, stacked marks).
std::vector<std::string> EveryCluster() {
  std::vector<std::string> out = scriptlines::EveryScriptsClusters();
  for (const char* more : {"\u0301", "\uFE0F", "#\uFE0F\u20E3", "\U0001F1EB\U0001F1F7", "a\u0E31", "\u2764\uFE0E",
                           "\U0001F469\U0001F3FD\u200D\U0001F4BB", "o\u0302\u0323\u0308", "\u05D1\u05BC\u05B8",
                           "\u0915\u093F", "\u1780\u17D2\u179A", "\uAC01", "\u1100\u1161\u11A8"})
    out.emplace_back(more);
  return out;
}

// The clusters of one script's words, blanks and tabs left out.
std::vector<std::string> ScriptClusters(int script) {
  const std::string words = scriptlines::kScripts[script].Words;
  std::vector<std::string> out;
  for (std::size_t p = 0; p < words.size();) {
    const std::size_t e = GraphemeEnd(words, p);
    if (words.compare(p, e - p, " ") != 0 && words.compare(p, e - p, "\t") != 0) out.push_back(words.substr(p, e - p));
    p = e;
  }
  return out;
}

// A Courier New of `px` pixels, bold one time in three and italic one in four, drawn from `rng`.
struct TRandomFont {
  HFONT font;
  int weight;
  bool italic;
};
TRandomFont RandomFont(std::mt19937& rng, int px) {
  const int weight = rng() % 3 == 0 ? FW_BOLD : FW_NORMAL;
  const bool italic = rng() % 4 == 0;
  return {CreateFont(-px, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New"), weight, italic};
}

// A row of `count` clusters drawn from `rng`, each in one cell of `cell` pixels or, one time in
// `twoIn`, in two; a cluster's further characters take none.
void RandomRow(std::mt19937& rng, const std::vector<std::string>& clusters, int count, int cell, unsigned twoIn,
               std::string& text, std::vector<int>& adv) {
  for (int n = 0; n < count; ++n) {
    const std::string& c = clusters[rng() % clusters.size()];
    const std::u32string chars = Utf8ToUcs4(c);
    const int cells = rng() % twoIn == 0 ? 2 : 1;
    for (std::size_t k = 0; k < chars.size(); ++k) adv.push_back(k == 0 ? cells * cell : 0);
    text += c;
  }
}

TEST(GdiCellDrawing, KeptClusterGlyphsDrawAsQtDrawsTheText) {
  EnsureGuiApplication();
  const std::vector<std::string> clusters = EveryCluster();
  std::mt19937 rng(20261216);
  constexpr int kWidth = 360, kHeight = 48;
  auto surface = std::make_shared<Surface>(kWidth, kHeight);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  const COLORREF pens[] = {RGB(0, 0, 0), RGB(0, 0, 128), RGB(255, 255, 255), RGB(200, 30, 30)};
  const COLORREF grounds[] = {RGB(255, 255, 255), RGB(51, 153, 255), RGB(0, 0, 0)};
  for (int round = 0; round < 120; ++round) {
    const int px = 12 + static_cast<int>(rng() % 10);
    const auto [font, weight, italic] = RandomFont(rng, px);
    HFONT old = SelectObject(dc, font);
    SIZE m{};
    GetTextExtentPoint32(dc, "M", &m);
    const int cell = m.cx;
    // A row of clusters, each in one or two cells (a stray mark now and then in one of its own).
    std::string text;
    std::vector<int> adv;
    RandomRow(rng, clusters, 10, cell, 3, text, adv);
    const COLORREF pen = pens[rng() % std::size(pens)], ground = grounds[rng() % std::size(grounds)];
    const bool opaque = rng() % 2 == 0;
    const int x = 2 + static_cast<int>(rng() % 7), y = px + 4 + static_cast<int>(rng() % 3);
    // A clip that may cut through a cluster, as a selection's edge does.
    const RECT clip{x + static_cast<LONG>(rng() % (2 * cell)), 0, kWidth - static_cast<LONG>(rng() % (4 * cell)),
                    kHeight};
    const bool clipped = rng() % 2 == 0;
    auto draw = [&](std::vector<Pixel>& into) {
      PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
      SetTextColor(dc, pen);
      SetBkColor(dc, ground);
      SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
      ExtTextOut(dc, x, y, ETO_CELLS | (clipped ? ETO_CLIPPED | (opaque ? ETO_OPAQUE : 0) : 0),
                 clipped ? &clip : nullptr, text, adv.data());
      into = SurfacePixels(*surface);
    };
    if (round % 3 == 0) ForgetTextCaches();
    // As kept glyphs afresh, then from what that kept; as text.
    std::vector<Pixel> glyphs, again, asText;
    draw(glyphs);
    draw(again);
    SetDrawCellClustersAsText(true);
    draw(asText);
    SetDrawCellClustersAsText(false);
    SCOPED_TRACE(::testing::Message() << "round " << round << " px " << px << " weight " << weight << " italic "
                                      << italic << " text " << text);
    EXPECT_EQ(glyphs, asText);
    EXPECT_EQ(again, asText);
    SelectObject(dc, old);
    DeleteObject(font);
  }
  DeleteDC(dc);
}

// A cluster its cell clips (cells narrower than its glyphs, a mark centred over a narrow letter)
// shows the same pixels drawn on a copy of the pixels about its cell as drawn through a clip of
// the painter, over a patterned ground, in every script, size, slant and colour, at a text's start
// left of the surface, under a clip of one rectangle or of several, and over an edge of the surface.
TEST(GdiCellDrawing, ClustersTheirCellsClipDrawAsThroughAClip) {
  EnsureGuiApplication();
  const std::vector<std::string> clusters = EveryCluster();
  std::mt19937 rng(20261217);
  constexpr int kWidth = 300, kHeight = 40;
  auto surface = std::make_shared<Surface>(kWidth, kHeight);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  const COLORREF pens[] = {RGB(0, 0, 0), RGB(0, 0, 128), RGB(255, 255, 255), RGB(200, 30, 30)};
  for (int round = 0; round < 150; ++round) {
    const int px = 11 + static_cast<int>(rng() % 12);
    const auto [font, weight, italic] = RandomFont(rng, px);
    HFONT old = SelectObject(dc, font);
    SIZE m{};
    GetTextExtentPoint32(dc, "M", &m);
    // Cells from a third of the font's to its own, one or two to a cluster.
    const int cell = std::max(2, static_cast<int>(m.cx) / 3 + static_cast<int>(rng() % (m.cx - m.cx / 3 + 1)));
    std::string text;
    std::vector<int> adv;
    RandomRow(rng, clusters, 16, cell, 4, text, adv);
    const COLORREF pen = pens[rng() % std::size(pens)];
    const int x = static_cast<int>(rng() % 40) - 12, y = px + static_cast<int>(rng() % 8) - 2;
    const RECT clip{static_cast<LONG>(rng() % 30), static_cast<LONG>(rng() % 6),
                    kWidth - static_cast<LONG>(rng() % 60), kHeight - static_cast<LONG>(rng() % 6)};
    const int clipKind = static_cast<int>(rng() % 3);  // none, the output's rectangle, and a region of two
    const unsigned pattern = static_cast<unsigned>(rng());
    auto draw = [&](std::vector<Pixel>& into) {
      SelectClipRgn(dc, HRGN());
      // A ground of stripes of several colours, so that what the copy takes in counts.
      for (int k = 0; k < kWidth; k += 3) {
        HBRUSH b = CreateSolidBrush(RGB((pattern + k * 7) & 255, (pattern >> 8) + k * 3, k & 255));
        const RECT r{k, 0, k + 3, kHeight};
        FillRect(dc, &r, b);
        DeleteObject(b);
      }
      if (clipKind == 2) {
        HRGN a = CreateRectRgn(0, 0, kWidth / 2 - 7, kHeight);
        HRGN b = CreateRectRgn(kWidth / 2 + 5, 3, kWidth, kHeight - 2);
        CombineRgn(a, a, b, RGN_OR);
        SelectClipRgn(dc, a);
        DeleteObject(a);
        DeleteObject(b);
      }
      SetTextColor(dc, pen);
      SetBkMode(dc, TRANSPARENT);
      ExtTextOut(dc, x, y, ETO_CELLS | (clipKind == 1 ? ETO_CLIPPED : 0), clipKind == 1 ? &clip : nullptr, text,
                 adv.data());
      into = SurfacePixels(*surface);
    };
    if (round % 5 == 0) ForgetTextCaches();
    std::vector<Pixel> copied, again, throughClip;
    draw(copied);
    draw(again);
    SetClipCellsThroughPainter(true);
    draw(throughClip);
    SetClipCellsThroughPainter(false);
    SCOPED_TRACE(::testing::Message() << "round " << round << " px " << px << " cell " << cell << " italic "
                                      << italic << " clip " << clipKind << " x " << x << " text " << text);
    EXPECT_EQ(copied, throughClip);
    EXPECT_EQ(again, throughClip);
    SelectObject(dc, old);
    DeleteObject(font);
  }
  SelectClipRgn(dc, HRGN());
  DeleteDC(dc);
}

// Rows of one script's clusters across a wide surface, most of them clipped by narrow cells beside
// others so clipped (stacked syllables side by side), some rows wider than one copy of the pixels
// may be: the clipped clusters go onto copies several at a time and show what a clip of the
// painter to each cell shows.
TEST(GdiCellDrawing, RowsOfClippedClustersDrawAsThroughAClip) {
  EnsureGuiApplication();
  std::mt19937 rng(20261218);
  constexpr int kHeight = 36;
  const COLORREF pens[] = {RGB(0, 0, 0), RGB(0, 0, 128), RGB(255, 255, 255), RGB(200, 30, 30)};
  for (int script = 0; script < scriptlines::kEveryScript; ++script) {
    const std::vector<std::string> clusters = ScriptClusters(script);
    for (int round = 0; round < 4; ++round) {
      const int width = round == 3 ? 4600 : 700;
      auto surface = std::make_shared<Surface>(width, kHeight);
      HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
      const int px = 12 + static_cast<int>(rng() % 10);
      const auto [font, weight, italic] = RandomFont(rng, px);
      HFONT old = SelectObject(dc, font);
      SIZE m{};
      GetTextExtentPoint32(dc, "M", &m);
      const int cell = std::max(3, static_cast<int>(m.cx) / 2 + static_cast<int>(rng() % (m.cx / 2 + 1)));
      std::string text;
      std::vector<int> adv;
      RandomRow(rng, clusters, width / cell + 4, cell, 5, text, adv);
      const COLORREF pen = pens[rng() % std::size(pens)];
      const int x = static_cast<int>(rng() % 20) - 8, y = px + static_cast<int>(rng() % 6);
      const RECT clip{static_cast<LONG>(rng() % 40), 0, width - static_cast<LONG>(rng() % 40), kHeight};
      const bool clipped = rng() % 2 == 0;
      const unsigned pattern = static_cast<unsigned>(rng());
      auto draw = [&](std::vector<Pixel>& into) {
        for (int k = 0; k < width; k += 5) {
          HBRUSH b = CreateSolidBrush(RGB((pattern + k * 5) & 255, (pattern >> 8) + k, (k * 3) & 255));
          const RECT r{k, 0, k + 5, kHeight};
          FillRect(dc, &r, b);
          DeleteObject(b);
        }
        SetTextColor(dc, pen);
        SetBkMode(dc, TRANSPARENT);
        ExtTextOut(dc, x, y, ETO_CELLS | (clipped ? ETO_CLIPPED : 0), clipped ? &clip : nullptr, text, adv.data());
        into = SurfacePixels(*surface);
      };
      std::vector<Pixel> copied, throughClip;
      draw(copied);
      SetClipCellsThroughPainter(true);
      draw(throughClip);
      SetClipCellsThroughPainter(false);
      SCOPED_TRACE(::testing::Message() << "script " << scriptlines::kScripts[script].Name << " round " << round
                                        << " px " << px << " cell " << cell << " italic " << italic << " text "
                                        << text);
      EXPECT_EQ(copied, throughClip);
      SelectObject(dc, old);
      DeleteObject(font);
      DeleteDC(dc);
    }
  }
}


// A cluster whose glyphs' boxes lie inside its cells is drawn unclipped without its glyphs being
// drawn once more to find their columns, and one whose boxes leave them goes onto a copy of its
// cells: rows of every script's clusters, in cells from narrower than their glyphs to wider, show
// what finding every glyph's columns by drawing it shows, with fresh caches and with the columns
// found kept.
TEST(GdiCellDrawing, ClustersPlacedByTheirGlyphBoxesDrawAsProbed) {
  EnsureGuiApplication();
  std::mt19937 rng(20261217);
  constexpr int kWidth = 900, kHeight = 36;
  const COLORREF pens[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 30, 30)};
  const std::vector<std::string> every = EveryCluster();
  for (int script = 0; script <= scriptlines::kEveryScript; ++script) {
    const std::vector<std::string> clusters = script == scriptlines::kEveryScript ? every : ScriptClusters(script);
    for (int round = 0; round < 6; ++round) {
      auto surface = std::make_shared<Surface>(kWidth, kHeight);
      HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
      const int px = 11 + static_cast<int>(rng() % 12);
      // Upright and italic (whose faces may lean glyphs of an upright outline) in turn, bold or not.
      const bool italic = round % 2 == 1;
      const int weight = rng() % 2 == 0 ? FW_BOLD : FW_NORMAL;
      HFONT font = CreateFont(-px, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");
      HFONT old = SelectObject(dc, font);
      SIZE m{};
      GetTextExtentPoint32(dc, "M", &m);
      const int cell = std::max(3, static_cast<int>(m.cx) / 3 + static_cast<int>(rng() % (2 * m.cx)));
      std::string text;
      std::vector<int> adv;
      RandomRow(rng, clusters, kWidth / cell + 2, cell, 4, text, adv);
      const COLORREF pen = pens[rng() % std::size(pens)];
      const int x = static_cast<int>(rng() % 12) - 4, y = px + static_cast<int>(rng() % 6);
      const RECT clip{static_cast<LONG>(rng() % 40), 0, kWidth - static_cast<LONG>(rng() % 40), kHeight};
      const bool clipped = rng() % 2 == 0;
      auto draw = [&](std::vector<Pixel>& into) {
        const RECT all{0, 0, kWidth, kHeight};
        HBRUSH b = CreateSolidBrush(RGB(40, 120, 220));
        FillRect(dc, &all, b);
        DeleteObject(b);
        SetTextColor(dc, pen);
        SetBkMode(dc, TRANSPARENT);
        ExtTextOut(dc, x, y, ETO_CELLS | (clipped ? ETO_CLIPPED : 0), clipped ? &clip : nullptr, text, adv.data());
        into = SurfacePixels(*surface);
      };
      std::vector<Pixel> byBoxes, probed, byColumnsFound;
      ForgetTextCaches();
      draw(byBoxes);
      ForgetTextCaches();
      SetProbeCellInkAlways(true);
      draw(probed);
      SetProbeCellInkAlways(false);
      draw(byColumnsFound);
      SCOPED_TRACE(::testing::Message() << "script " << script << " round " << round << " px " << px << " weight "
                                        << weight << " italic " << italic << " cell " << cell << " text " << text);
      EXPECT_EQ(byBoxes, probed);
      EXPECT_EQ(byColumnsFound, probed);
      SelectObject(dc, old);
      DeleteObject(font);
      DeleteDC(dc);
    }
  }
}

}  // namespace
