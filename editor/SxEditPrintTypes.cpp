/*
 * Breaks long lines into printable rows in a single pass and spells numbers as Roman numerals,
 * keeping no state between calls.
 */
#include "editor/SxEditPrintTypes.h"

#include <algorithm>

bool WrapTextEx(std::string_view Line, const TSxCharSet& BreakChars, int MaxCol, std::vector<TWrapPos>& WrapPositions) {
  MaxCol = std::max(MaxCol, 1);
  const int cells = GetExpandedLength(Line, 1);
  if (cells <= MaxCol) return true;
  const std::size_t first = WrapPositions.size();
  // Rows are counted in cells (a wide character takes two); a break character followed by a
  // character of no cells is no break (they are one cluster).
  int candidate = 0, candidateCol = 0, lastWrapCol = 0, col = 0;
  std::size_t offset = 0;
  for (int i = 1; offset < Line.size() && cells - lastWrapCol > MaxCol; ++i) {
    int bytes;
    const bool isBreak = static_cast<unsigned char>(Line[offset]) < 0x80 &&
                         BreakChars.test(static_cast<unsigned char>(Line[offset]));
    col += SxCellsAt(Line, offset, col, 1, bytes);
    offset += static_cast<std::size_t>(bytes);
    // The row overflowed, so it ends at the last break character seen. "aa bb cc" with MaxCol 5
    // and breaks at blanks overflows at the sixth cell and wraps after character 3; the remaining
    // 5 cells fit and end the loop. Without a candidate the row runs on past MaxCol to a later
    // break.
    if (col - lastWrapCol > MaxCol && candidate > 0) {
      WrapPositions.push_back(TWrapPos{candidate});
      lastWrapCol = candidateCol;
      candidate = 0;
    } else if (isBreak && !SxJoinsBefore(Line, offset)) {
      candidate = i;
      candidateCol = col;
    }
  }
  return WrapPositions.size() > first;
}

String IntToRoman(int Value) {
  // Must stay in descending order with the subtractive pairs included, so that taking the largest
  // value first works: 1994 becomes M, CM, XC, IV.
  static const struct {
    int value;
    const char* text;
  } kNumerals[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                   {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  String result;
  for (const auto& n : kNumerals)
    while (Value >= n.value) {
      result += n.text;
      Value -= n.value;
    }
  return result;
}
