#pragma once
// The implicit part of the bidirectional algorithm, as the line layout and the cutter use it: a
// line's levels and the order of its characters from left to right.

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace gdi {

// The levels the bidirectional algorithm gives the characters of one line, its paragraph read
// right to left when `rtl`, for text of letters, digits and their separators, marks, spaces,
// brackets and other neutrals; empty for text with what else takes part in the order
// (embeddings, isolates, joiners, tabs, line ends).
std::vector<unsigned char> ImplicitLevels(std::u32string_view t, bool rtl);
// Whether ImplicitLevels settles the line (its levels are not empty), found without them; and
// whether it holds a neutral that mirrors (a bracket, which may pair with one far from it).
// `otherWay`: whether it holds a letter or number read right to left (without one, a line whose
// paragraph reads left to right is all at level 0).
bool ImplicitLevelsSettle(std::u32string_view t, bool& mirrored, bool* otherWay = nullptr);
// The line's bracket pairs (Unicode's BD16), by their openers' order: each closing bracket pairs
// with the nearest open one of its kind (the ones inside it left unpaired), as long as the
// openers stay within 63. Only brackets of the neutral class pair.
std::vector<std::pair<std::size_t, std::size_t>> BracketPairs(std::u32string_view t);
// The characters' indexes from left to right on a line of those levels.
std::vector<std::size_t> VisualOrder(const std::vector<unsigned char>& levels);
// The same into `order`, as long as the levels (a short part's, with no vector of its own).
void VisualOrder(const std::vector<unsigned char>& levels, std::span<std::size_t> order);
// Where each character of a line of those levels stands from the left (its index in VisualOrder),
// found from the line's runs of one level: a long line of words holds far fewer of them than
// characters.
class VisualPlaces {
public:
  VisualPlaces() = default;
  explicit VisualPlaces(const std::vector<unsigned char>& levels);
  std::size_t operator()(std::size_t i) const;

private:
  struct Run {
    std::size_t start, end, place;  // its characters, and where its leftmost one stands
    unsigned char level;
  };
  std::vector<Run> runs_;  // in the line's order
  mutable std::size_t last_ = 0;  // the run found last: a line's cutter asks in the line's order
};

}  // namespace gdi
