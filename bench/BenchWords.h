#pragma once
// Seeded words of the text benchmarks: each text of its own, made the same from one run to the next.

#include <string>
#include <string_view>

// The next of a seeded sequence of numbers.
inline unsigned Next(unsigned& x) {
  x = x * 1103515245u + 12345u;
  return x >> 16;
}

// A word of `letters`, 2 to 8 of them, with one of `marks` after some.
inline std::u32string Word(unsigned& x, std::u32string_view letters, std::u32string_view marks = {}) {
  std::u32string w;
  for (unsigned k = 0, n = 2 + Next(x) % 7; k < n; ++k) {
    w += letters[Next(x) % letters.size()];
    if (!marks.empty() && Next(x) % 4 == 0) w += marks[Next(x) % marks.size()];
  }
  return w;
}
