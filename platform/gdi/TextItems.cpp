// Where Qt ends its items for their length (TextItems.h says how it counts).

#include "platform/gdi/TextItems.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/gdi/TextShaperInternal.h"
#include "platform/gdi/TextShaperShared.h"

namespace gdi {

namespace {

// What Qt's itemizer keeps apart of the characters beside them.
enum class Kind : unsigned char { Plain, LineSeparator, Tab, Object };

Kind KindOf(char32_t c) {
  switch (c) {
    case U'\t':
      return Kind::Tab;
    case 0x2028:
      return Kind::LineSeparator;
    case 0xFFFC:
      return Kind::Object;
    default:
      return Kind::Plain;
  }
}

// Scripts in a byte each: a long line holds one for each of its characters.
static_assert(QChar::ScriptCount <= 256);
using ScriptByte = unsigned char;

// The script Qt gives each character: characters common to scripts (and marks) take the script of
// the run they stand in, those at the line's start the first run's. A line repeats a few of its
// characters: their scripts are kept by a hash of them as met, which Qt's look-up would find again.
std::vector<ScriptByte> RunScripts(std::u32string_view t) {
  std::vector<ScriptByte> scripts(t.size(), QChar::Script_Common);
  std::array<std::pair<char32_t, ScriptByte>, 256> met;
  met.fill({0, static_cast<ScriptByte>(QChar::script(0))});
  auto scriptOf = [&](char32_t c) {
    auto& [was, script] = met[(c ^ (c >> 8)) & 255];
    if (was != c) {
      was = c;
      script = static_cast<ScriptByte>(QChar::script(c));
    }
    return script;
  };
  std::size_t start = 0;
  ScriptByte script = QChar::Script_Common;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const ScriptByte next = scriptOf(t[i]);
    if (next == script || next <= QChar::Script_Common) continue;
    if (script <= QChar::Script_Common) {
      script = next;
      continue;
    }
    const QChar::Category category = QChar::category(t[i]);
    if (category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing) continue;
    std::fill(scripts.begin() + static_cast<std::ptrdiff_t>(start), scripts.begin() + static_cast<std::ptrdiff_t>(i), script);
    start = i;
    script = next;
  }
  std::fill(scripts.begin() + static_cast<std::ptrdiff_t>(start), scripts.end(), script);
  return scripts;
}

}  // namespace

std::size_t QtItemCaps::Units(std::u32string_view t) {
  // One unit each, and a second beyond the Basic Multilingual Plane (UnitsOf).
  std::size_t units = t.size();
  for (char32_t c : t) units += c > 0xFFFF ? 1 : 0;
  return units;
}

QtItemCaps::QtItemCaps(std::u32string_view t, std::span<const unsigned char> levels) {
  if (!MayCap(t)) return;
  const std::vector<ScriptByte> scripts = RunScripts(t);
  const unsigned char* const level = levels.empty() ? nullptr : levels.data();
  // What the item that started last is of, kept beside the walk: a long line asks it of every
  // character. The kinds apart are rare characters, found only for those that may be one.
  auto kindOf = [](char32_t c) { return c == U'\t' || c >= 0x2028 ? KindOf(c) : Kind::Plain; };
  std::size_t startUnit = 0, unit = 0;
  unsigned char startLevel = level ? level[0] : 0;
  Kind startKind = t.empty() ? Kind::Plain : kindOf(t[0]);
  ScriptByte startScript = scripts.empty() ? 0 : scripts[0];
  const std::size_t n = t.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Past the characters that change nothing: of the item's level, script and kind, in the Basic
    // Multilingual Plane, short of filling the item.
    if (i > 0 && startKind == Kind::Plain)
      while (i < n && unit - startUnit < kItemUnits && (!level || level[i] == startLevel) &&
             scripts[i] == startScript && t[i] != U'\t' && t[i] != 0x2028 && t[i] != 0xFFFC && t[i] <= 0xFFFF) {
        ++i;
        ++unit;
      }
    if (i == n) break;
    const char32_t c = t[i];
    if (i > 0) {
      const Kind kind = kindOf(c);
      const unsigned char at = level ? level[i] : 0;
      const bool apart = at != startLevel || kind != startKind || kind >= Kind::Tab ||
                         (scripts[i] != startScript && c != U'.');
      if (apart || unit - startUnit >= kItemUnits) {
        if (!apart) this->at.push_back(i);
        startLevel = at;
        startKind = kind;
        startScript = scripts[i];
        startUnit = unit;
      }
    }
    ++unit;
    if (c > 0xFFFF) {
      // Its second half may fill the item too.
      if (unit - startUnit >= kItemUnits) {
        splitsCharacter = true;
        split.push_back(i);
        startUnit = unit;
      }
      ++unit;
    }
  }
}


std::vector<std::size_t> QtItemCaps::BeforeLetters(std::u32string_view t) const {
  std::vector<std::size_t> letters;
  for (const std::size_t i : at)
    if (ScriptLetter(t[i])) letters.push_back(i);
  return letters;
}

namespace {

constexpr char32_t kTatweel = 0x0640;

bool LeadsItsLetter(char32_t c) { return c == kTatweel || MarkChar(c); }

// Scripts whose marks go on their letter without forming syllables (no conjunct, no reordering):
// shaped without the letter, they start the next item as they start a line.
bool MarksApartFromSyllables(QChar::Script script) {
  switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Hebrew:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool QtItemCaps::StartsWithMarks(std::u32string_view t, std::size_t cap) {
  // A spacing sign of a syllable (Devanagari's vowel sign I) counts as a letter: not here.
  return cap < t.size() && !ScriptLetter(t[cap]) && LeadsItsLetter(t[cap]);
}

std::vector<std::size_t> QtItemCaps::BeforeLettersOrTheirMarks(std::u32string_view t) const {
  std::vector<std::size_t> caps;
  for (const std::size_t i : at) {
    // A joiner starts the next item as it starts a line, whatever stands beside it: the letters
    // about it (a virama's and its consonant's, or `f` and `i` after another joiner) neither join
    // nor ligate across it.
    const bool joiner = t[i] == 0x200C || t[i] == 0x200D;
    if (ScriptLetter(t[i]) || joiner) {
      caps.push_back(i);
      continue;
    }
    if (!StartsWithMarks(t, i)) continue;
    // Alone, the marks and the tatweel take the script of the letter after them; in the line, of
    // the item's letters before: the same where both are one script.
    std::size_t next = i, before = i;
    while (next < t.size() && LeadsItsLetter(t[next])) ++next;
    while (before > 0 && LeadsItsLetter(t[before - 1])) --before;
    if (next < t.size() && before > 0 && ScriptLetter(t[next]) && ScriptLetter(t[before - 1]) &&
        QChar::script(t[next]) == QChar::script(t[before - 1]) && MarksApartFromSyllables(QChar::script(t[next])))
      caps.push_back(i);
  }
  return caps;
}

QtItemCaps QtItemCaps::Of(std::u32string_view t, bool rtl) {
  std::vector<unsigned char> levels;
  if (MayCap(t) && (rtl || std::any_of(t.begin(), t.end(), OrderingChar))) {
    levels = ImplicitLevels(t, rtl);
    if (levels.size() != t.size()) {
      QtItemCaps unknown(std::u32string_view(), levels);
      unknown.splitsCharacter = true;
      return unknown;
    }
  }
  return QtItemCaps(t, levels);
}

QtItemCaps QtItemCaps::Of(std::u32string_view t, bool rtl, const std::vector<unsigned char>* levels) {
  // Levels all at one where Of finds none (a line read left to right with no character that
  // orders it) end items where none do.
  return levels && levels->size() == t.size() ? QtItemCaps(t, *levels) : Of(t, rtl);
}

bool ItemsAsInLine(std::u32string_view t, bool rtl, std::size_t a, std::size_t b) {
  return ItemsAsInLine(t, a, b, [&] { return QtItemCaps::Of(t, rtl); });
}

bool QtItemCaps::NoneInside(const QtItemCaps& items, std::u32string_view t, std::size_t a, std::size_t b) {
  // Any end inside the stretch, before a mark or a sign as before a letter: laid out alone, the
  // stretch would shape across it. One before a space changes nothing a space's neighbours show.
  if (items.splitsCharacter && items.split.empty()) return false;  // its levels not found
  return std::none_of(items.at.begin(), items.at.end(),
                      [&](std::size_t cap) { return cap > a && cap < b && t[cap] != U' '; }) &&
         std::none_of(items.split.begin(), items.split.end(), [&](std::size_t i) { return i >= a && i < b; });
}

// The line layout's side: a line is cut into parts shaped alone, so each end of an item for its
// length before a letter or a sign of a script (inside a cluster too) is a cut where both sides
// shape alone as in the line.
LineCutter::Cuts LineCutter::CutAtItemCaps(const std::u32string& t, const std::vector<std::size_t>& /*bounds*/,
                                           bool rtl, Cuts cuts) const {
  if (!QtItemCaps::MayCap(t) || cuts.at.size() <= 2) return cuts;
  const bool ordered = rtl || std::any_of(t.begin(), t.end(), OrderingChar);
  // Text read one way cuts anywhere; text whose order is decided here only inside one level run.
  if (cuts.levels.empty() && ordered) return cuts;
  const QtItemCaps items = cuts.levels.empty() ? QtItemCaps::Of(t, rtl) : QtItemCaps(t, cuts.levels);
  if (items.splitsCharacter) {
    Cuts whole;
    whole.at = {0, t.size()};
    whole.rtl = {rtl};
    whole.order = {0};
    return whole;
  }
  for (const std::size_t cap : items.BeforeLettersOrTheirMarks(t)) {
    const std::size_t p =
        static_cast<std::size_t>(std::upper_bound(cuts.at.begin(), cuts.at.end(), cap) - cuts.at.begin()) - 1;
    // Marks that start the next item are cut off their letter, and a syllable its end falls inside
    // (after a virama, before a vowel sign or a nukta) is cut in two: each side is shaped as Qt
    // shapes it, the end of one item and the start of the next.
    const bool marks = QtItemCaps::StartsWithMarks(t, cap);
    if (cuts.at[p] == cap) continue;
    if (cuts.levels.empty()) {
      cuts.at.insert(cuts.at.begin() + static_cast<std::ptrdiff_t>(p) + 1, cap);
      cuts.rtl.insert(cuts.rtl.begin() + static_cast<std::ptrdiff_t>(p), rtl);
      continue;
    }
    // Both halves of the level run's part (not among the spaces after it) shaped alone as in the line.
    // Marks that start the second at the level of its first letter, which its reading follows.
    std::size_t letter = cap;
    while (marks && letter < cuts.spaces[p] && QtItemCaps::StartsWithMarks(t, letter) &&
           cuts.levels[letter] == cuts.levels[cap])
      ++letter;
    bool firstRtl = false, secondRtl = false;
    if (cuts.spaces[p] <= letter || cuts.levels[letter] != cuts.levels[cap] ||
        std::any_of(t.begin() + static_cast<std::ptrdiff_t>(cap), t.begin() + static_cast<std::ptrdiff_t>(letter),
                    [&](char32_t c) { return !MarkChar(c) && !faces_.CommonFaceBeside(t[letter], c); }) ||
        AloneAsInLine(t, cuts.levels, cuts.at[p], cap, 0, firstRtl) != cap ||
        AloneAsInLine(t, cuts.levels, letter, cuts.at[p + 1], 0, secondRtl) != cuts.spaces[p] ||
        secondRtl != cuts.rtl[p])
      continue;
    cuts.at.insert(cuts.at.begin() + static_cast<std::ptrdiff_t>(p) + 1, cap);
    cuts.spaces.insert(cuts.spaces.begin() + static_cast<std::ptrdiff_t>(p), cap);
    cuts.rtl.insert(cuts.rtl.begin() + static_cast<std::ptrdiff_t>(p), firstRtl);
  }
  if (cuts.levels.empty()) {
    const std::size_t count = cuts.at.size() - 1;
    cuts.order.clear();
    for (std::size_t n = 0; n < count; ++n) cuts.order.push_back(rtl ? count - 1 - n : n);
  } else {
    cuts.order.resize(cuts.rtl.size());
    for (std::size_t p = 0; p < cuts.rtl.size(); ++p) cuts.order[p] = p;
  }
  return cuts;
}

}  // namespace gdi
