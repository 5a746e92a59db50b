#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/TextItems.h"
#include "platform/gdi/TextLevels.h"
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextReference.h"

namespace {

using gdi::QtItemCaps;

// Where Qt's items end for their length, by a plain walk of the rules TextItems.h states: each
// character's script (a common one or a mark taking its run's), then items started at every change
// of level, script or kind (at every tab and object) and ended every kItemUnits units.
QtItemCaps PlainCaps(std::u32string_view t, const std::vector<unsigned char>& levels) {
  QtItemCaps caps({}, {});
  if (!QtItemCaps::MayCap(t)) return caps;
  std::vector<int> scripts(t.size());
  std::size_t runStart = 0;
  int script = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const TReferenceCharacter c = ReferenceCharacter(t[i]);
    if (c.Script == script || c.Script == 0 || (script != 0 && c.Mark)) continue;
    if (script != 0) {
      for (std::size_t k = runStart; k < i; ++k) scripts[k] = script;
      runStart = i;
    }
    script = c.Script;
  }
  for (std::size_t k = runStart; k < t.size(); ++k) scripts[k] = script;
  // A tab and an object stand alone; line separators side by side share an item.
  auto kind = [](char32_t c) { return c == 0x2028 ? 1 : c == U'\t' ? 2 : c == 0xFFFC ? 3 : 0; };
  auto level = [&](std::size_t i) { return levels.empty() ? 0 : levels[i]; };
  std::size_t start = 0, startUnit = 0, unit = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i > 0) {
      const bool apart = level(i) != level(start) || kind(t[i]) != kind(t[start]) || kind(t[i]) >= 2 ||
                         (scripts[i] != scripts[start] && t[i] != U'.');
      if (apart || unit - startUnit >= QtItemCaps::kItemUnits) {
        if (!apart) caps.at.push_back(i);
        start = i;
        startUnit = unit;
      }
    }
    for (int half = 0; half < (t[i] > 0xFFFF ? 2 : 1); ++half) {
      if (half == 1 && ++unit - startUnit >= QtItemCaps::kItemUnits) {
        caps.splitsCharacter = true;
        caps.split.push_back(i);
        startUnit = unit;
      }
    }
    ++unit;
  }
  return caps;
}

// Seeded random lines past an item's length, of long runs of one script and level (where the walk
// passes over characters) broken by what starts an item: other scripts, marks, a period between
// scripts, tabs, line separators, objects, characters past the Basic Multilingual Plane, levels.
TEST(GdiTextItems, ItemEndsAsAPlainWalkFindsThem) {
  const std::u32string pool[] = {
      U"\u0E01\u0E34\u0E48", U"\u0E02\u0E31", U"\u1000\u102D", U"\u0915\u094D\u0937", U"\u0928\u093F",
      U"\u05D0\u05D1", U"\u0633\u064E", U"abc", U"e\u0301", U" ", U".", U"12", U"\u4E00\u4E01",
      U"\uFF0C", U"\t", U"\u2028", U"\uFFFC", U"\U0001F600", U"\U00020000", U"\u0301", U"\u200D"};
  std::mt19937 random(4096);
  for (int round = 0; round < 60; ++round) {
    std::u32string t;
    std::vector<unsigned char> levels;
    const std::size_t length = 2000 + random() % 9000;
    const std::size_t kinds = 1 + random() % 4;  // how many of the pool's pieces the line draws from
    std::vector<std::size_t> drawn;
    for (std::size_t k = 0; k < kinds; ++k) drawn.push_back(random() % std::size(pool));
    unsigned char level = 0;
    while (t.size() < length) {
      const std::u32string& piece = pool[drawn[random() % drawn.size()]];
      const std::size_t times = 1 + random() % 300;
      if (random() % 3 == 0) level = static_cast<unsigned char>(random() % 3);
      for (std::size_t k = 0; k < times; ++k) t += piece;
      levels.resize(t.size(), level);
    }
    if (round % 4 == 0) levels.clear();  // all at one level
    const QtItemCaps fast(t, levels), plain = PlainCaps(t, levels);
    EXPECT_EQ(fast.at, plain.at) << "round " << round;
    EXPECT_EQ(fast.split, plain.split) << "round " << round;
    EXPECT_EQ(fast.splitsCharacter, plain.splitsCharacter) << "round " << round;
    if (HasFailure()) return;
  }
}

// A line read left to right is all at level 0 unless a character reads right to left (a letter or
// an Arabic number), and has no levels where a character takes part in the order the implicit
// levels leave to the layout (embeddings, isolates, tabs, line ends): seeded random lines of one
// way's letters, digits, neutrals, brackets, marks and now and then one of the others, against the
// characters' classes as Qt gives them.
TEST(GdiTextItems, LinesReadOneWayAreAtTheirLevelOrUnsettled) {
  const char32_t pool[] = {U'a', U'Z', U'\u0E01', U'\u0915', U'\u4E00', U'1', U' ', U',', U'(', U')', U'\u0301',
                           U'\U0001F600', U'\u00A0', U'%', U'+', U'\u05D0', U'\u0627', U'\u0661', U'\t',
                           U'\u202A', U'\u2067', U'\u2029'};
  std::mt19937 random(131);
  for (int round = 0; round < 600; ++round) {
    std::u32string t;
    const std::size_t common = 15 + random() % 3;  // how many of the pool a line draws from mostly
    for (std::size_t k = 0, n = 1 + random() % 3000; k < n; ++k)
      t += pool[random() % 40 == 0 ? random() % std::size(pool) : random() % common];
    bool otherWay = false, unsettled = false;
    for (const char32_t c : t) {
      const std::string_view d = ReferenceCharacter(c).Direction;
      otherWay = otherWay || d == "R" || d == "AL" || d == "AN";
      const bool settled = d == "L" || d == "R" || d == "AL" || d == "EN" || d == "ES" || d == "ET" || d == "AN" ||
                           d == "CS" || d == "NSM" || d == "WS" || d == "ON";
      unsettled = unsettled || !settled;
    }
    const std::vector<unsigned char> levels = gdi::ImplicitLevels(t, false);
    if (unsettled)
      EXPECT_TRUE(levels.empty()) << "round " << round;
    else if (!otherWay)
      EXPECT_EQ(levels, std::vector<unsigned char>(t.size(), 0)) << "round " << round;
    else
      EXPECT_EQ(levels.size(), t.size()) << "round " << round;
    if (HasFailure()) return;
  }
}

// Nothing joins across one of Qt's item ends: a line's Arabic letters are admitted with the ends
// where, and only where, each item is admitted alone. Seeded random proofs (forms, pairs a ligature
// joins or not or never met, the ligatures' forms, each proved or not) and lines of their alphabet
// (the pairs ligatures join among other letters, spaces), with ends anywhere, side by side too.
TEST(GdiTextItems, ArabicFormsAcrossItemEndsAsItemsAlone) {
  using gdi::LayoutProofs;
  const std::u32string alphabet = U" \u0627\u0628\u062F\u0633\u0644\u0646";  // sorted
  const std::size_t size = alphabet.size();
  std::mt19937 random(133);
  int admitted = 0;
  for (int round = 0; round < 3000; ++round) {
    LayoutProofs::OwnAdvances own;
    own.alphabet = alphabet;
    own.formed.assign(size * 4, -1);
    for (long long& f : own.formed) f = random() % 8 == 0 ? -1 : 64;
    own.ligates.assign(size * size, 0);
    for (signed char& l : own.ligates) l = random() % 10 == 0 ? -1 : 0;
    // Lam with alef; seen with beh as well, a second that joins the letter after it.
    for (const std::size_t pair : {4 * size + 2, 5 * size + 1}) {
      for (std::size_t form = 0; form < 4; ++form)
        if (random() % 8 != 0) own.ligature.emplace_back(pair * 4 + form, 100);
      own.ligates[pair] = static_cast<signed char>(random() % 6 == 0 ? -1 : 1);
    }
    std::u32string line;
    for (std::size_t k = 0, n = 1 + random() % 24; k < n; ++k)
      line += alphabet[random() % 3 == 0 ? 4 + k % 2 : random() % 3 == 0 ? 1 + k % 2 : random() % size];
    std::vector<std::size_t> caps;
    for (std::size_t i = 1; i < line.size(); ++i)
      if (random() % 5 == 0) caps.push_back(i);
    bool alone = true;
    for (std::size_t from = 0, c = 0; from < line.size(); ++c) {
      const std::size_t to = c < caps.size() ? caps[c] : line.size();
      alone = alone && LayoutProofs::JoinsAsProved(own, std::u32string_view(line).substr(from, to - from), {});
      from = to;
    }
    EXPECT_EQ(LayoutProofs::JoinsAsProved(own, line, caps), alone) << "round " << round;
    admitted += alone;
    if (HasFailure()) return;
  }
  EXPECT_GT(admitted, 300);
}

}  // namespace
