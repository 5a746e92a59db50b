// Characters of every Unicode block through the text calls of installed fonts.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/core/Utf8.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/Printers.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/TextPicture.h"
#include "platform/gdi/TextReference.h"
#include "platform/gdi/WinGdi.h"

namespace {

// The blocks of the Unicode character database (14.0), first and last code point.
const std::pair<char32_t, char32_t> kBlocks[] = {
    {0x0, 0x7F}, {0x80, 0xFF}, {0x100, 0x17F}, {0x180, 0x24F}, {0x250, 0x2AF}, {0x2B0, 0x2FF}, {0x300, 0x36F},
    {0x370, 0x3FF}, {0x400, 0x4FF}, {0x500, 0x52F}, {0x530, 0x58F}, {0x590, 0x5FF}, {0x600, 0x6FF},
    {0x700, 0x74F}, {0x750, 0x77F}, {0x780, 0x7BF}, {0x7C0, 0x7FF}, {0x800, 0x83F}, {0x840, 0x85F},
    {0x860, 0x86F}, {0x870, 0x89F}, {0x8A0, 0x8FF}, {0x900, 0x97F}, {0x980, 0x9FF}, {0xA00, 0xA7F},
    {0xA80, 0xAFF}, {0xB00, 0xB7F}, {0xB80, 0xBFF}, {0xC00, 0xC7F}, {0xC80, 0xCFF}, {0xD00, 0xD7F},
    {0xD80, 0xDFF}, {0xE00, 0xE7F}, {0xE80, 0xEFF}, {0xF00, 0xFFF}, {0x1000, 0x109F}, {0x10A0, 0x10FF},
    {0x1100, 0x11FF}, {0x1200, 0x137F}, {0x1380, 0x139F}, {0x13A0, 0x13FF}, {0x1400, 0x167F}, {0x1680, 0x169F},
    {0x16A0, 0x16FF}, {0x1700, 0x171F}, {0x1720, 0x173F}, {0x1740, 0x175F}, {0x1760, 0x177F}, {0x1780, 0x17FF},
    {0x1800, 0x18AF}, {0x18B0, 0x18FF}, {0x1900, 0x194F}, {0x1950, 0x197F}, {0x1980, 0x19DF}, {0x19E0, 0x19FF},
    {0x1A00, 0x1A1F}, {0x1A20, 0x1AAF}, {0x1AB0, 0x1AFF}, {0x1B00, 0x1B7F}, {0x1B80, 0x1BBF}, {0x1BC0, 0x1BFF},
    {0x1C00, 0x1C4F}, {0x1C50, 0x1C7F}, {0x1C80, 0x1C8F}, {0x1C90, 0x1CBF}, {0x1CC0, 0x1CCF}, {0x1CD0, 0x1CFF},
    {0x1D00, 0x1D7F}, {0x1D80, 0x1DBF}, {0x1DC0, 0x1DFF}, {0x1E00, 0x1EFF}, {0x1F00, 0x1FFF}, {0x2000, 0x206F},
    {0x2070, 0x209F}, {0x20A0, 0x20CF}, {0x20D0, 0x20FF}, {0x2100, 0x214F}, {0x2150, 0x218F}, {0x2190, 0x21FF},
    {0x2200, 0x22FF}, {0x2300, 0x23FF}, {0x2400, 0x243F}, {0x2440, 0x245F}, {0x2460, 0x24FF}, {0x2500, 0x257F},
    {0x2580, 0x259F}, {0x25A0, 0x25FF}, {0x2600, 0x26FF}, {0x2700, 0x27BF}, {0x27C0, 0x27EF}, {0x27F0, 0x27FF},
    {0x2800, 0x28FF}, {0x2900, 0x297F}, {0x2980, 0x29FF}, {0x2A00, 0x2AFF}, {0x2B00, 0x2BFF}, {0x2C00, 0x2C5F},
    {0x2C60, 0x2C7F}, {0x2C80, 0x2CFF}, {0x2D00, 0x2D2F}, {0x2D30, 0x2D7F}, {0x2D80, 0x2DDF}, {0x2DE0, 0x2DFF},
    {0x2E00, 0x2E7F}, {0x2E80, 0x2EFF}, {0x2F00, 0x2FDF}, {0x2FF0, 0x2FFF}, {0x3000, 0x303F}, {0x3040, 0x309F},
    {0x30A0, 0x30FF}, {0x3100, 0x312F}, {0x3130, 0x318F}, {0x3190, 0x319F}, {0x31A0, 0x31BF}, {0x31C0, 0x31EF},
    {0x31F0, 0x31FF}, {0x3200, 0x32FF}, {0x3300, 0x33FF}, {0x3400, 0x4DBF}, {0x4DC0, 0x4DFF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA48F}, {0xA490, 0xA4CF}, {0xA4D0, 0xA4FF}, {0xA500, 0xA63F}, {0xA640, 0xA69F}, {0xA6A0, 0xA6FF},
    {0xA700, 0xA71F}, {0xA720, 0xA7FF}, {0xA800, 0xA82F}, {0xA830, 0xA83F}, {0xA840, 0xA87F}, {0xA880, 0xA8DF},
    {0xA8E0, 0xA8FF}, {0xA900, 0xA92F}, {0xA930, 0xA95F}, {0xA960, 0xA97F}, {0xA980, 0xA9DF}, {0xA9E0, 0xA9FF},
    {0xAA00, 0xAA5F}, {0xAA60, 0xAA7F}, {0xAA80, 0xAADF}, {0xAAE0, 0xAAFF}, {0xAB00, 0xAB2F}, {0xAB30, 0xAB6F},
    {0xAB70, 0xABBF}, {0xABC0, 0xABFF}, {0xAC00, 0xD7AF}, {0xD7B0, 0xD7FF}, {0xD800, 0xDB7F}, {0xDB80, 0xDBFF},
    {0xDC00, 0xDFFF}, {0xE000, 0xF8FF}, {0xF900, 0xFAFF}, {0xFB00, 0xFB4F}, {0xFB50, 0xFDFF}, {0xFE00, 0xFE0F},
    {0xFE10, 0xFE1F}, {0xFE20, 0xFE2F}, {0xFE30, 0xFE4F}, {0xFE50, 0xFE6F}, {0xFE70, 0xFEFF}, {0xFF00, 0xFFEF},
    {0xFFF0, 0xFFFF}, {0x10000, 0x1007F}, {0x10080, 0x100FF}, {0x10100, 0x1013F}, {0x10140, 0x1018F},
    {0x10190, 0x101CF}, {0x101D0, 0x101FF}, {0x10280, 0x1029F}, {0x102A0, 0x102DF}, {0x102E0, 0x102FF},
    {0x10300, 0x1032F}, {0x10330, 0x1034F}, {0x10350, 0x1037F}, {0x10380, 0x1039F}, {0x103A0, 0x103DF},
    {0x10400, 0x1044F}, {0x10450, 0x1047F}, {0x10480, 0x104AF}, {0x104B0, 0x104FF}, {0x10500, 0x1052F},
    {0x10530, 0x1056F}, {0x10570, 0x105BF}, {0x10600, 0x1077F}, {0x10780, 0x107BF}, {0x10800, 0x1083F},
    {0x10840, 0x1085F}, {0x10860, 0x1087F}, {0x10880, 0x108AF}, {0x108E0, 0x108FF}, {0x10900, 0x1091F},
    {0x10920, 0x1093F}, {0x10980, 0x1099F}, {0x109A0, 0x109FF}, {0x10A00, 0x10A5F}, {0x10A60, 0x10A7F},
    {0x10A80, 0x10A9F}, {0x10AC0, 0x10AFF}, {0x10B00, 0x10B3F}, {0x10B40, 0x10B5F}, {0x10B60, 0x10B7F},
    {0x10B80, 0x10BAF}, {0x10C00, 0x10C4F}, {0x10C80, 0x10CFF}, {0x10D00, 0x10D3F}, {0x10E60, 0x10E7F},
    {0x10E80, 0x10EBF}, {0x10F00, 0x10F2F}, {0x10F30, 0x10F6F}, {0x10F70, 0x10FAF}, {0x10FB0, 0x10FDF},
    {0x10FE0, 0x10FFF}, {0x11000, 0x1107F}, {0x11080, 0x110CF}, {0x110D0, 0x110FF}, {0x11100, 0x1114F},
    {0x11150, 0x1117F}, {0x11180, 0x111DF}, {0x111E0, 0x111FF}, {0x11200, 0x1124F}, {0x11280, 0x112AF},
    {0x112B0, 0x112FF}, {0x11300, 0x1137F}, {0x11400, 0x1147F}, {0x11480, 0x114DF}, {0x11580, 0x115FF},
    {0x11600, 0x1165F}, {0x11660, 0x1167F}, {0x11680, 0x116CF}, {0x11700, 0x1174F}, {0x11800, 0x1184F},
    {0x118A0, 0x118FF}, {0x11900, 0x1195F}, {0x119A0, 0x119FF}, {0x11A00, 0x11A4F}, {0x11A50, 0x11AAF},
    {0x11AB0, 0x11ABF}, {0x11AC0, 0x11AFF}, {0x11C00, 0x11C6F}, {0x11C70, 0x11CBF}, {0x11D00, 0x11D5F},
    {0x11D60, 0x11DAF}, {0x11EE0, 0x11EFF}, {0x11FB0, 0x11FBF}, {0x11FC0, 0x11FFF}, {0x12000, 0x123FF},
    {0x12400, 0x1247F}, {0x12480, 0x1254F}, {0x12F90, 0x12FFF}, {0x13000, 0x1342F}, {0x13430, 0x1343F},
    {0x14400, 0x1467F}, {0x16800, 0x16A3F}, {0x16A40, 0x16A6F}, {0x16A70, 0x16ACF}, {0x16AD0, 0x16AFF},
    {0x16B00, 0x16B8F}, {0x16E40, 0x16E9F}, {0x16F00, 0x16F9F}, {0x16FE0, 0x16FFF}, {0x17000, 0x187FF},
    {0x18800, 0x18AFF}, {0x18B00, 0x18CFF}, {0x18D00, 0x18D7F}, {0x1AFF0, 0x1AFFF}, {0x1B000, 0x1B0FF},
    {0x1B100, 0x1B12F}, {0x1B130, 0x1B16F}, {0x1B170, 0x1B2FF}, {0x1BC00, 0x1BC9F}, {0x1BCA0, 0x1BCAF},
    {0x1CF00, 0x1CFCF}, {0x1D000, 0x1D0FF}, {0x1D100, 0x1D1FF}, {0x1D200, 0x1D24F}, {0x1D2E0, 0x1D2FF},
    {0x1D300, 0x1D35F}, {0x1D360, 0x1D37F}, {0x1D400, 0x1D7FF}, {0x1D800, 0x1DAAF}, {0x1DF00, 0x1DFFF},
    {0x1E000, 0x1E02F}, {0x1E100, 0x1E14F}, {0x1E290, 0x1E2BF}, {0x1E2C0, 0x1E2FF}, {0x1E7E0, 0x1E7FF},
    {0x1E800, 0x1E8DF}, {0x1E900, 0x1E95F}, {0x1EC70, 0x1ECBF}, {0x1ED00, 0x1ED4F}, {0x1EE00, 0x1EEFF},
    {0x1F000, 0x1F02F}, {0x1F030, 0x1F09F}, {0x1F0A0, 0x1F0FF}, {0x1F100, 0x1F1FF}, {0x1F200, 0x1F2FF},
    {0x1F300, 0x1F5FF}, {0x1F600, 0x1F64F}, {0x1F650, 0x1F67F}, {0x1F680, 0x1F6FF}, {0x1F700, 0x1F77F},
    {0x1F780, 0x1F7FF}, {0x1F800, 0x1F8FF}, {0x1F900, 0x1F9FF}, {0x1FA00, 0x1FA6F}, {0x1FA70, 0x1FAFF},
    {0x1FB00, 0x1FBFF}, {0x20000, 0x2A6DF}, {0x2A700, 0x2B73F}, {0x2B740, 0x2B81F}, {0x2B820, 0x2CEAF},
    {0x2CEB0, 0x2EBEF}, {0x2F800, 0x2FA1F}, {0x30000, 0x3134F}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF},
    {0xF0000, 0xFFFFF}, {0x100000, 0x10FFFF},
};

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The clusters' cases in six groups, a test each, so that ctest runs them side by side: a device
// (the window's pixels, the printed page) and a face (regular, bold, italic).
constexpr int kClusterStyles = 3;
class GdiInstalledFontsClusters : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(GdiInstalledFonts, GdiInstalledFontsClusters, ::testing::Range(0, 2 * kClusterStyles));

// The letters' cases in a group for each family the program names, a test each.
const char* const kLetterFaces[] = {"Tahoma", "Courier New", "Times New Roman", "Verdana"};
class GdiInstalledFontsLetters : public ::testing::TestWithParam<std::size_t> {};
INSTANTIATE_TEST_SUITE_P(GdiInstalledFonts, GdiInstalledFontsLetters, ::testing::Range<std::size_t>(0, std::size(kLetterFaces)));

}  // namespace

// A character no installed font has (Thaana, private use, unassigned) is measured and drawn
// as the missing glyph of the font itself; none of them may bring the program down. A few
// characters of each block, chosen by a fixed seed, in the two kinds of face the program uses.
TEST(GdiInstalledFonts, CharactersOfEveryUnicodeBlockMeasureAndDraw) {
  EnsureGuiApplication();
  std::mt19937 random(85);
  auto surface = std::make_shared<Surface>(400, 60);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  SetBkMode(dc, TRANSPARENT);
  for (const char* face : {"Tahoma", "Courier New"}) {
    HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HFONT old = SelectObject(dc, font);
    // An unassigned and a private-use character: no installed font has them.
    EXPECT_EQ(GetCharAdvances(dc, "\u0378\U0010FFFD"), std::vector<int>(2, GetCharAdvances(dc, "\U0010FFFD")[0]));
    EXPECT_EQ(TextPicture(font, "\u0378"), TextPicture(font, "\U0010FFFD"));
    for (const auto& [first, last] : kBlocks) {
      if (IsSurrogate(first)) continue;
      std::uniform_int_distribution<std::uint32_t> pick(first, last);
      std::u32string chars{first, last};
      for (int i = 0; i < 3; ++i) chars += static_cast<char32_t>(pick(random));
      std::string text;
      for (char32_t c : chars) Utf8Append(text, c);
      SCOPED_TRACE(::testing::Message() << face << " U+" << std::hex << static_cast<unsigned>(first));
      const std::vector<int> advances = GetCharAdvances(dc, text);
      ASSERT_EQ(advances.size(), chars.size());
      SIZE size{};
      ASSERT_TRUE(GetTextExtentPoint32(dc, text, &size));
      EXPECT_EQ(size.cx, std::accumulate(advances.begin(), advances.end(), 0));
      EXPECT_TRUE(TextOut(dc, 2, 2, text));
      RECT r{0, 20, 400, 60};
      DrawText(dc, text, &r, DT_LEFT | DT_SINGLELINE);
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }
  DeleteDC(dc);
}

// Clusters (each chosen character with a combining mark, a spacing vowel sign and a joiner after
// it) of every block, in the regular, bold and italic faces: shaped and drawn in their cells on a
// window's pixels and on a printed page, measured; characters no font has among them.
TEST_P(GdiInstalledFontsClusters, ClustersOfEveryUnicodeBlockDrawInEveryFace) {
  EnsureGuiApplication();
  std::mt19937 random(94);
  auto surface = std::make_shared<Surface>(400, 60);
  HDC screen = CreateSurfaceDC(surface, POINT{}, HRGN());
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vt_gdi_cluster_blocks-" + std::to_string(::getpid()) + ".pdf");
  TPrinter printer;
  printer.SetOutputFileName(file.string());
  printer.BeginDoc();
  int group = 0;
  for (HDC dc : {screen, printer.Handle()}) {
    SetBkMode(dc, TRANSPARENT);
    for (const auto& [weight, italic] : {std::pair{FW_NORMAL, 0}, {FW_BOLD, 0}, {FW_NORMAL, 1}}) {
      if (group++ != GetParam()) {
        // Another group's: its blocks' picks still come out of the one sequence.
        for (const auto& [first, last] : kBlocks) {
          if (IsSurrogate(first)) continue;
          std::uniform_int_distribution<std::uint32_t> pick(first, last);
          pick(random);
          pick(random);
        }
        continue;
      }
      HFONT font = CreateFont(-13, 0, 0, 0, weight, static_cast<BYTE>(italic), 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              "Courier New");
      HFONT old = SelectObject(dc, font);
      const int cell = GetCharAdvances(dc, "M")[0];
      for (const auto& [first, last] : kBlocks) {
        if (IsSurrogate(first)) continue;
        std::uniform_int_distribution<std::uint32_t> pick(first, last);
        std::string text;
        std::vector<int> advances;
        for (char32_t base : {first, last, static_cast<char32_t>(pick(random)), static_cast<char32_t>(pick(random))})
          for (char32_t after : {0x0301, 0x093F, 0x200D}) {
            Utf8Append(text, base);
            Utf8Append(text, after);
            advances.insert(advances.end(), {2 * cell, 0});
          }
        SCOPED_TRACE(::testing::Message() << "weight " << weight << " italic " << italic << " U+" << std::hex
                                          << static_cast<unsigned>(first));
        EXPECT_EQ(GetCharAdvances(dc, text).size(), advances.size());
        EXPECT_TRUE(ExtTextOut(dc, 2, 2, ETO_CELLS, nullptr, text, advances.data()));
      }
      SelectObject(dc, old);
      DeleteObject(font);
    }
  }
  printer.EndDoc();
  DeleteDC(screen);
  std::filesystem::remove(file);
}

// Arabic in an italic face: no italic face has it, so the upright face that does draws it; the
// character no font has stays the face's missing glyph.
TEST(GdiInstalledFonts, ItalicTextOfAnotherScriptTakesTheUprightFace) {
  EnsureGuiApplication();
  HFONT italic = CreateFont(-16, 0, 0, 0, FW_NORMAL, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");
  const std::vector<Pixel> missing = TextPicture(italic, "\U0010FFFD");
  for (const char* arabic : {"\u0639", "\u0633", "\u0628"})
    EXPECT_NE(TextPicture(italic, arabic), missing) << arabic;
  DeleteObject(italic);
}

namespace {

// `text` on one line in the DC's font, `face` at `px` pixels: measured as wide as Qt's own layout
// makes it and drawn as Qt draws it, its cell's top left at (4, 4) of the surface.
void ExpectLaidOutAsQt(HDC dc, const Surface& surface, const char* face, int px, const std::string& text) {
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const TReferenceLine qt =
      ReferenceTextLine(face, px, text, POINT{4, 4}, tm.tmAscent, false, surface.Width(), surface.Height());
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32(dc, text, &size));
  EXPECT_EQ(size.cx, qt.Advance);
  PatBlt(dc, 0, 0, surface.Width(), surface.Height(), WHITENESS);
  RECT box{4, 4, surface.Width(), surface.Height()};
  DrawText(dc, text, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  EXPECT_TRUE(SurfacePixels(surface) == qt.Pixels) << "drawn unlike Qt";
}

}  // namespace

// A letter of every script the installed fonts draw, beside each character common to scripts
// (after it, and before it), in each family the program names: measured, drawn with TextOut and
// DrawText, as wide as Qt's own layout makes it and, on one line, drawn as Qt draws it. Thaana,
// whose every face Qt refuses to shape, is drawn as Qt's boxes, one to a cluster.
TEST_P(GdiInstalledFontsLetters, LettersOfEveryScriptBesideCommonCharactersShowAsQtLaysThemOut) {
  EnsureGuiApplication();
  constexpr int kPx = 13, kWidth = 80, kHeight = 32;
  const std::u32string commons = U".\\!1 ,:;?()-+%#/'\"09";
  auto surface = std::make_shared<Surface>(kWidth, kHeight);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  SetBkMode(dc, TRANSPARENT);
  std::size_t scripts = 0;
  {
    const char* face = kLetterFaces[GetParam()];
    HFONT font = CreateFont(-kPx, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HFONT old = SelectObject(dc, font);
    const std::vector<char32_t> letters = ReferenceScriptLetters(face, kPx);
    scripts = letters.size();
    for (char32_t letter : letters)
      for (char32_t common : commons)
        for (const std::u32string& chars : {std::u32string{letter, common}, std::u32string{common, letter}}) {
          const std::string text = Ucs4ToUtf8(chars);
          SCOPED_TRACE(::testing::Message() << face << " U+" << std::hex << static_cast<unsigned>(chars[0]) << " U+"
                                            << static_cast<unsigned>(chars[1]));
          ExpectLaidOutAsQt(dc, *surface, face, kPx, text);
          EXPECT_TRUE(TextOut(dc, 4, 4, text));
        }
    SelectObject(dc, old);
    DeleteObject(font);
  }
  EXPECT_GT(scripts, 100u);
  DeleteDC(dc);
}

// Dhivehi words with their vowels, a period, digits and Arabic beside them: shaped, measured,
// shortened in a cell and wrapped as Qt lays them out, a box to each cluster.
TEST(GdiInstalledFonts, DhivehiTextShowsAsQtsBoxes) {
  EnsureGuiApplication();
  constexpr int kPx = 13, kWidth = 320, kHeight = 32;
  auto surface = std::make_shared<Surface>(kWidth, kHeight);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  SetBkMode(dc, TRANSPARENT);
  for (const char* face : {"Tahoma", "Courier New"}) {
    HFONT font = CreateFont(-kPx, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HFONT old = SelectObject(dc, font);
    for (const char* text : {"\u078B\u07A8\u0788\u07AC\u0780\u07A8", "\u078B\u07A8\u0788\u07AC\u0780\u07A8 \u0784\u07A6\u0790\u07B0.",
                             "abc \u078B\u07A8\u0788\u07AC\u0780\u07A8 12 \u0645\u0631\u062D\u0628\u0627!",
                             "\u0645\u0631\u062D\u0628\u0627 \u0780\\ 3.5"}) {
      SCOPED_TRACE(::testing::Message() << face << " " << text);
      ExpectLaidOutAsQt(dc, *surface, face, kPx, text);
      SIZE size{};
      GetTextExtentPoint32(dc, text, &size);
      RECT cell{4, 4, 4 + size.cx / 2, kHeight};
      DrawText(dc, text, &cell, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      RECT wrapped{0, 0, 40, 0};
      EXPECT_GT(DrawText(dc, text, &wrapped, DT_WORDBREAK | DT_CALCRECT), 0);
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }
  DeleteDC(dc);
}
