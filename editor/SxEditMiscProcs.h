#pragma once
// Stateless text helpers of the editor: tab expansion, index/column conversion, scans that
// step over multi-byte characters, UTF-8 stepping, and the character-type folding used by
// word navigation. Lines are UTF-8; every index and column here counts characters.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/SxEditTypes.h"
#include "platform/core/Colors.h"
#include "platform/core/Math.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Utf8.h"
#include "platform/core/WinTypes.h"

// A set of single-byte characters; a multi-byte character is never a member.
using TSxCharSet = std::bitset<256>;
// The set of the listed characters (each an ASCII byte).
TSxCharSet SxCharSet(std::string_view chars);
// The set of the characters lo..hi.
TSxCharSet SxCharRange(unsigned char lo, unsigned char hi);

// Bytes of the UTF-8 character at s[i] (1 for ASCII, for a stray or truncated sequence and at
// the end), so stepping never leaves the string and never splits a character.
int SxCharBytes(std::string_view s, std::size_t i);
// Number of characters of s.
int SxCharCount(std::string_view s);
// Byte offset of the 0-based character index (the length when past the end).
std::size_t SxCharOffset(std::string_view s, int charIndex);

// The character grid: a tab runs to the next tab stop; a character of East Asian width W or F
// takes two cells; a zero-width character (combining mark, joiner, variation selector) takes
// none and goes with the character before it, unless nothing but a tab or the line's start is
// before it (then it takes one); every other character, and a byte that is not UTF-8, takes one.
// A cluster is a character with the zero-width characters after it: the caret, selections and
// deletions never split one.
//
// The code point at byte p (U+FFFD for a byte that is not UTF-8); n gets its bytes.
char32_t SxCharAt(std::string_view line, std::size_t p, int& n);
// Whether the character at byte p goes with the one before it (takes no cell of its own).
bool SxJoinsBefore(std::string_view line, std::size_t p);
// Whether VARIATION SELECTOR-16 (emoji presentation) stands at byte p.
inline bool SxEmojiSelectorAt(std::string_view line, std::size_t p) {
  return p + 2 < line.size() && line[p] == '\xEF' && line[p + 1] == '\xB8' && line[p + 2] == '\x8F';
}
// Cells of the character at byte p when it starts at 0-based column x; n gets its bytes. A
// character with an emoji form takes two when VARIATION SELECTOR-16 follows it.
inline int SxCellsAt(std::string_view line, std::size_t p, int x, int tabWidth, int& n) {
  const unsigned char b = static_cast<unsigned char>(line[p]);
  n = 1;
  if (b == '\t') return tabWidth <= 1 ? 1 : tabWidth - x % tabWidth;
  // ASCII, U+0080..U+02FF and bytes that start no character are one cell, but for keycaps
  // and the copyright and registered signs as emoji.
  if (b < 0xCC) {
    if (b >= 0xC2) n = SxCharBytes(line, p);
    return SxEmojiSelectorAt(line, p + static_cast<std::size_t>(n))
               ? UnicodeCellWidth(SxCharAt(line, p, n), kEmojiPresentationSelector)
               : 1;
  }
  const char32_t c = SxCharAt(line, p, n);
  const int w = UnicodeCellWidth(c);
  if (w == 0) return p == 0 || line[p - 1] == '\t' ? 1 : 0;
  return w == 1 && SxEmojiSelectorAt(line, p + static_cast<std::size_t>(n)) ? UnicodeCellWidth(c, kEmojiPresentationSelector)
                                                                           : w;
}
// Whether the character that ends at byte p takes its cells from the character after it (one
// with an emoji form): an edit at p may change them.
bool SxCellsFollowNext(std::string_view line, std::size_t p);
// Bytes of the cluster at byte p.
std::size_t SxClusterBytes(std::string_view line, std::size_t p);
// Characters of the cluster at byte p.
int SxClusterChars(std::string_view line, std::size_t p);

int MinMax(int x, int lo, int hi);
void SwapInt(int& a, int& b);
// The smaller of two positions, line first; a tie gives a.
TBufferCoord MinPoint(const TBufferCoord& a, const TBufferCoord& b);

// True when the line holds a tab; charsBefore gets the characters before it (all when none).
bool GetHasTabs(std::string_view line, int& charsBefore);

// Tab expanders: each tab becomes tab characters up to the next stop, so the expanded
// length in characters is the width in columns; width <= 1 turns each tab into one blank.
using TConvertTabsProcEx = String (*)(std::string_view line, int tabWidth, bool& hasTabs);
using TConvertTabsProc = String (*)(std::string_view line, int tabWidth);
String ConvertTabs1Ex(std::string_view line, int tabWidth, bool& hasTabs);
String ConvertTabs2nEx(std::string_view line, int tabWidth, bool& hasTabs);
String ConvertTabsGeneralEx(std::string_view line, int tabWidth, bool& hasTabs);
String ConvertTabs1(std::string_view line, int tabWidth);
String ConvertTabs2n(std::string_view line, int tabWidth);
String ConvertTabsGeneral(std::string_view line, int tabWidth);
TConvertTabsProcEx GetBestConvertTabsProcEx(int tabWidth);
TConvertTabsProc GetBestConvertTabsProc(int tabWidth);

// Width in columns of the expanded line, without building it.
int GetExpandedLength(std::string_view line, int tabWidth);
// 1-based character index to 1-based column.
int CharIndexToColumn(int index, int tabWidth, std::string_view line);

// First 1-based index >= start whose character is in chars; 0 when none or out of range.
int StrScanForCharInSet(std::string_view line, int start, const TSxCharSet& chars);
// Last 1-based index <= start whose character is in chars; 0 when none or out of range.
int StrRScanForCharInSet(std::string_view line, int start, const TSxCharSet& chars);
// First index >= start / last index <= start that holds a multi-byte character; 0 when none.
int StrScanForMultiByteChar(std::string_view line, int start);
int StrRScanForMultiByteChar(std::string_view line, int start);

// The first NUL, LF or CR at or after p; null for null.
const char* GetEOL(const char* p);

// Character-type-3 flags and their folding into a word class 0..9.
constexpr unsigned C3_SYMBOL = 0x08, C3_KATAKANA = 0x10, C3_HIRAGANA = 0x20, C3_HALFWIDTH = 0x40, C3_FULLWIDTH = 0x80,
                   C3_IDEOGRAPH = 0x100, C3_LEXICAL = 0x400, C3_ALPHA = 0x8000;
int CharClassOfType3(unsigned flags);
// The character-type-3 flags of a character, as the system's classification gives them for
// the words of far-east text: ideographs, hiragana, katakana (full and half width), full-width
// letters and symbols, and every character of ordinary width as half-width (a letter or digit
// with the alpha flag, any other with the symbol flag). Blanks and controls have none.
unsigned CharType3(char32_t c);

// One band of a stepped gradient: the rectangle and its RGB colour (0x00BBGGRR).
struct TSxGradientBand {
  int Left, Top, Right, Bottom;
  std::uint32_t Color;
};
// The bands of a gradient from startRGB to endRGB over the rectangle (steps clamped to
// 2..256); a painter fills each with a solid brush.
template <class Fn>
void GradientBands(std::uint32_t startRGB, std::uint32_t endRGB, int steps, int left, int top, int right, int bottom,
                   bool horizontal, Fn&& fill);
// Fills the rectangle on dc with the bands above, one solid brush each; system colours are
// resolved to their current values first.
void GradientFill(HDC dc, TColor startColor, TColor endColor, int steps, const RECT& rect, bool horizontal);

template <class Fn>
void GradientBands(std::uint32_t startRGB, std::uint32_t endRGB, int steps, int left, int top, int right, int bottom,
                   bool horizontal, Fn&& fill) {
  steps = MinMax(steps, 2, 256);
  const int extent = horizontal ? right - left : bottom - top;
  const int start = horizontal ? left : top;
  auto channel = [&](int shift, int i) {
    const int s = int((startRGB >> shift) & 0xFF), e = int((endRGB >> shift) & 0xFF);
    return std::uint32_t(s + MulDiv(i, e - s, steps - 1)) << shift;
  };
  for (int i = 0; i < steps; ++i) {
    const int a = start + MulDiv(i, extent, steps), b = start + MulDiv(i + 1, extent, steps);
    const std::uint32_t color = channel(0, i) | channel(8, i) | channel(16, i);
    if (horizontal)
      fill(TSxGradientBand{a, top, b, bottom, color});
    else
      fill(TSxGradientBand{left, a, right, b, color});
  }
}
