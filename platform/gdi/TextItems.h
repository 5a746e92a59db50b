#pragma once

// Qt's items: the stretches of a line Qt's layout shapes apart from one another, each of one level
// and one script, at most kItemUnits long. Nothing joins, ligates or is placed across an item's end,
// even inside a word; so a stretch of a line shaped alone shows as in the line only where the
// line's items end at its ends or hold it whole, and what sums a line's advances breaks joining
// where an item ends.
//
// How Qt counts, found by laying out long lines of one script and reading their glyphs (a joining
// letter's form shows where its item ends):
// - an item starts at the line's start, where the level or the script changes (a character common
//   to scripts takes the script of the letters before it, at the line's start of the first ones
//   after it; a mark that of its letter), at a tab, a line separator or an object's place, and
//   after each of the last three;
// - an item ends kItemUnits UTF-16 units after its start, counted from that start (spaces and
//   words alike, a character past the Basic Multilingual Plane as two), whatever stands there: a
//   word, a cluster (a mark then starts the next item alone, shaped as a mark without its letter),
//   even a character's two halves.
// The cutter keeps apart an end before a letter or a sign of a script, inside a syllable too (after
// a virama, before a vowel sign or a nukta, before a joiner wherever it stands: Qt shapes the first
// side as a syllable that ends a line, the second as one that starts a line), and one before a mark
// or a tatweel that a letter of the item's script follows (`BeforeLettersOrTheirMarks`: the next item
// then starts as a part of those characters alone starts); any other end before a mark or a character
// common to scripts is shaped across as the rest of the line is; a line with one inside a character
// is not cut at all, as no part alone shows the character's halves
// apart as the line does. A stretch laid out alone for its box holds no end of any kind
// (`ItemsAsInLine`).

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace gdi {

struct QtItemCaps {
  static constexpr std::size_t kItemUnits = 4096;
  // A stretch this long of characters of the Basic Multilingual Plane is one item where it starts
  // one: what a proof lays out to read a face's forms is shorter.
  static constexpr std::size_t kShortOfItem = 4000;

  // The characters of `t` that start an item because the one before filled its item; `levels` are
  // its characters' levels (none: all at one). splitsCharacter: an item ends inside a character
  // (`split` says which).
  QtItemCaps(std::u32string_view t, std::span<const unsigned char> levels);
  std::vector<std::size_t> at;
  bool splitsCharacter = false;
  std::vector<std::size_t> split;
  // Of those, the ones before a letter of a script (no mark, no character common to scripts).
  std::vector<std::size_t> BeforeLetters(std::u32string_view t) const;
  // Of those, the ones before a letter or a sign of a script (inside a syllable too) or a joiner,
  // and the ones before marks (inside a cluster: the marks then
  // start the next item without their letter) or a tatweel that a letter of the script of the
  // letters before the end follows, of a script whose marks form no syllables (Arabic, Latin):
  // the next item starts as a line of the same characters starts.
  std::vector<std::size_t> BeforeLettersOrTheirMarks(std::u32string_view t) const;
  // Whether the item that starts at `cap` starts with marks or a tatweel before its first letter.
  static bool StartsWithMarks(std::u32string_view t, std::size_t cap);

  // Of a line whose paragraph reads right to left when `rtl`, by the levels the bidirectional
  // algorithm gives it; where they cannot be found, splitsCharacter.
  static QtItemCaps Of(std::u32string_view t, bool rtl);
  // As above, by the line's `levels` where given (its ImplicitLevels, found by a walk before).
  static QtItemCaps Of(std::u32string_view t, bool rtl, const std::vector<unsigned char>* levels);
  // Whether a stretch of one level `units` UTF-16 units long may hold such an end: only one longer
  // than an item, as an item ends for its length only where another unit of it follows.
  static bool Overfills(std::size_t units) { return units > kItemUnits; }
  // Whether a line of `t` may have such ends at all.
  static bool MayCap(std::u32string_view t) { return t.size() > kItemUnits / 2 && Overfills(Units(t)); }
  // The UTF-16 units Qt counts of a character; of a text.
  static constexpr std::size_t UnitsOf(char32_t c) { return c > 0xFFFF ? 2 : 1; }
  static std::size_t Units(std::u32string_view t);
  // Whether `items` (a line's) end nowhere inside [a, b) of its text `t` but before a space.
  static bool NoneInside(const QtItemCaps& items, std::u32string_view t, std::size_t a, std::size_t b);
};

// Whether the stretch [a, b) of a line, its paragraph read right to left when `rtl`, laid out alone
// is cut into Qt's items as the line is there: from the line's start, or inside one item.
bool ItemsAsInLine(std::u32string_view t, bool rtl, std::size_t a, std::size_t b);
// As above, the line's items given by `items()` (QtItemCaps::Of the line), asked only where the
// stretch's length does not tell: a line that asks of several stretches finds its items once.
template <class Items>
bool ItemsAsInLine(std::u32string_view t, std::size_t a, std::size_t b, Items&& items) {
  if (a == 0 || b <= a || !QtItemCaps::MayCap(t)) return true;
  if (QtItemCaps::MayCap(t.substr(a, b - a))) return false;
  return QtItemCaps::NoneInside(items(), t, a, b);
}

}  // namespace gdi
