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
#include "platform/core/Graphemes.h"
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
// the end), so stepping never leaves the string and never splits a character. Inline for the
// characters whose bytes need no check past being continuations (two bytes, and three after a
// lead other than E0 and ED): a line of Brahmic or Southeast Asian script is walked character by
// character, every walk of it through here.
inline int SxCharBytes(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 1;
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  auto continues = [&](std::size_t k) {
    return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
  };
  if (b >= 0xC2 && b <= 0xDF && continues(i + 1)) return 2;
  if (b >= 0xE1 && b <= 0xEF && b != 0xED && continues(i + 1) && continues(i + 2)) return 3;
  return static_cast<int>(Utf8CharLen(s, i));
}
// Number of characters of s.
int SxCharCount(std::string_view s);
// Byte offset of the 0-based character index (the length when past the end).
std::size_t SxCharOffset(std::string_view s, int charIndex);

// The character grid: a tab runs to the next tab stop; every other cluster (Unicode's extended
// grapheme cluster: a letter with its accents, a consonant with its spacing vowel sign, a Hangul
// syllable of jamo, a flag, an emoji ZWJ sequence) takes two cells when it holds a character of
// East Asian width W or F or is an emoji, else one (a mark alone, after a tab or at the line's
// start, too). The first character of a cluster takes its cells, the others none; a byte that is
// not UTF-8 is a character. The caret, selections and deletions never split a cluster.
//
// The code point at byte p (U+FFFD for a byte that is not UTF-8); n gets its bytes.
char32_t SxCharAt(std::string_view line, std::size_t p, int& n);
// Whether the character at byte p belongs to the cluster before it (takes no cell of its own).
inline bool SxJoinsBefore(std::string_view line, std::size_t p) {
  if (p == 0 || p >= line.size()) return false;
  // Between characters below U+0300 no cluster goes on (but after a prepended mark).
  if (static_cast<unsigned char>(line[p]) < 0xCC && static_cast<unsigned char>(line[p - 1]) < 0x80) return false;
  return !GraphemeStartsAt(line, p);
}
// Cells of the character at byte p that is not a tab (see SxCellsAt).
int SxClusterCellsAt(std::string_view line, std::size_t p, int& n, std::size_t* clusterEnd);
// Tests: whether SxClusterCellsAt keeps the ends and cells of the clusters it met (on), or finds
// every one afresh, so that the two can be compared.
void SxKeepClusterCells(bool On);
// Cells of the character at byte p when it starts at 0-based column x; n gets its bytes.
// A walk through the line passes clusterEnd: where the cluster of the character before ends (a
// walk that starts at a cluster start sets it there). The walk then never looks back for where
// a cluster starts, which in a run of regional indicators would cost the run's length at every
// character.
inline int SxCellsAt(std::string_view line, std::size_t p, int x, int tabWidth, int& n,
                     std::size_t* clusterEnd = nullptr) {
  const unsigned char b = static_cast<unsigned char>(line[p]);
  n = 1;
  if (b == '\t') {
    if (clusterEnd) *clusterEnd = p + 1;
    return tabWidth <= 1 ? 1 : tabWidth - x % tabWidth;
  }
  // A character below U+0300 (or a byte that starts none) between ASCII ones is a cluster of one cell.
  if (b < 0xCC) {
    if (b >= 0xC2) n = SxCharBytes(line, p);
    const std::size_t q = p + static_cast<std::size_t>(n);
    if ((p == 0 || static_cast<unsigned char>(line[p - 1]) < 0x80) &&
        (q >= line.size() || static_cast<unsigned char>(line[q]) < 0x80)) {
      if (clusterEnd) *clusterEnd = q;
      return 1;
    }
  }
  return SxClusterCellsAt(line, p, n, clusterEnd);
}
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
// The 0-based column after text that starts at 0-based column `column` (its tabs run to the stops
// of the line it goes into).
int ExpandedColumnAfter(std::string_view text, int column, int tabWidth);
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
