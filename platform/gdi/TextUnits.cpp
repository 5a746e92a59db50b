// Units larger than a character, each laid out once per font, and the meetings of two side by side
// proved to keep their advances (LayoutProofs::UnitOf, UnitsMeet): the sums of a long centred line
// of shaped scripts.
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextShaperShared.h"

#include <QChar>

#include <cmath>

#include "platform/core/Graphemes.h"
#include "platform/gdi/TextItems.h"

namespace gdi {

namespace {

// The advance of the pieces of characters [from, to) of a part, in 64ths, and their glyphs at
// their ends. False where one is drawn character by character, joins a ligature, is not at whole
// 64ths, or the stretch has no glyph.
bool ReadUnit(const LineLayout::ShapedPart& part, std::size_t from, std::size_t to, LayoutProofs::Unit& out) {
  long long sum = 0;
  std::size_t glyphs = 0;
  for (std::size_t k = 0; k < part.pieces.size(); ++k) {
    const LineLayout::Piece& piece = part.pieces[k];
    if (piece.first < from || piece.first >= to) continue;
    if (piece.perChar || piece.owner != LineLayout::kNoOwner || piece.end > to) return false;
    const double right = k + 1 < part.pieces.size() ? part.pieces[k + 1].left : part.width;
    const double sixtyFourths = (right - piece.left) * 64;
    if (sixtyFourths != std::round(sixtyFourths)) return false;
    sum += std::llround(sixtyFourths);
    for (const LineLayout::PlacedGlyph& g : piece.glyphs) {
      const LayoutProofs::UnitGlyph glyph{g.font, g.glyph};
      if (glyphs++ == 0) out.left = glyph;
      out.beforeRight = out.right;
      out.right = glyph;
    }
  }
  if (glyphs == 0) return false;
  if (glyphs == 1) out.beforeRight = {};
  out.advance = sum;
  return true;
}

}  // namespace

LayoutProofs::UnitTables& LayoutProofs::Units() const {
  if (!unitTables) unitTables = std::make_unique<UnitTables>();
  return *unitTables;
}

bool LayoutProofs::UnitMayKeepAdvance(std::u32string_view unit) {
  // Ideographs, kana and Hangul syllables are each a unit of their own among thousands: a line of
  // new ones would lay out each.
  switch (QChar::script(unit.empty() ? 0 : unit[0])) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Yi: return false;
    default: break;
  }
  for (char32_t c : unit) {
    if (c < U' ' || c == kSoftHyphen || QChar::mirroredChar(c) != c) return false;
    // A picture of several (a skin tone, a sequence joined): where the line's fallback finds its
    // pieces in several faces, Qt's layout of the line shows them apart.
    if ((c >= 0x1F3FB && c <= 0x1F3FF) || c == LineLayout::kZeroWidthJoiner) return false;
    switch (QChar::joiningType(c)) {
      case QChar::Joining_None:
      case QChar::Joining_Transparent: break;
      default: return false;
    }
    if (ControlOrSeparator(c)) return false;
  }
  return !unit.empty();
}

LayoutProofs::UnitSlot* LayoutProofs::SlotOf(std::u32string_view unit, int script) const {
  if (unit.size() >= UnitSlot{}.key.size()) return nullptr;
  std::size_t h = static_cast<std::size_t>(script) * 0x9E3779B97F4A7C15ull;
  for (char32_t c : unit) h = (h ^ c) * 0x100000001B3ull;
  return &Units().unitSlots[(h ^ (h >> 32)) % kUnitSlots];
}

std::optional<LayoutProofs::Unit> LayoutProofs::KnownUnit(std::u32string_view unit, int script) const {
  UnitTables& t = Units();
  UnitSlot* slot = SlotOf(unit, script);
  if (slot && slot->size == unit.size() + 1 && slot->key[0] == static_cast<char32_t>(script) &&
      std::equal(unit.begin(), unit.end(), slot->key.begin() + 1))
    return slot->unit;
  t.key.assign(1, static_cast<char32_t>(script));
  t.key += unit;
  const auto it = t.units.find(t.key);
  if (it == t.units.end()) return std::nullopt;
  if (slot) FillSlot(*slot, unit, script, it->second);
  return it->second;
}

void LayoutProofs::FillSlot(UnitSlot& slot, std::u32string_view unit, int script, const Unit& u) {
  slot.key[0] = static_cast<char32_t>(script);
  std::copy(unit.begin(), unit.end(), slot.key.begin() + 1);
  slot.size = unit.size() + 1;
  slot.unit = u;
}

LayoutProofs::Unit LayoutProofs::RememberUnit(std::u32string_view unit, int script, const Unit& u) const {
  UnitTables& t = Units();
  if (t.units.size() >= kUnitsKept) {
    Release(t.units);
    t.keyBytes = 0;
  }
  std::u32string key(1, static_cast<char32_t>(script));
  key += unit;
  t.keyBytes += HeldBytes(key);
  t.units.emplace(std::move(key), u);
  if (UnitSlot* slot = SlotOf(unit, script)) FillSlot(*slot, unit, script, u);
  return u;
}

LayoutProofs::Unit LayoutProofs::UnitOf(std::u32string_view unit, int script, std::u32string_view context) const {
  if (const std::optional<Unit> known = KnownUnit(unit, script)) return *known;
  Unit u;
  if (UnitMayKeepAdvance(unit)) {
    std::u32string line(context);
    line += unit;
    const KeepLaidOutCount keep;
    ++unitLayouts;
    const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), false);
    if (!ReadUnit(part, context.size(), line.size(), u)) u = Unit{};
  }
  return RememberUnit(unit, script, u);
}

void LayoutProofs::UnitsOfAll(std::span<const UnitAsked> asked) const {
  // As UnitsMeetAll: each unit (after its context) in items of its own, laid out as alone. One not
  // read so there is left for UnitOf to lay out alone.
  std::u32string line;
  std::vector<std::size_t> at(asked.size(), std::u32string::npos);
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const UnitAsked& a = asked[k];
    if (!UnitMayKeepAdvance(a.unit)) continue;
    if (!line.empty()) line += U'\t';
    line += a.context;
    at[k] = line.size();
    line += a.unit;
  }
  if (line.empty()) return;
  ShapedPart part;
  {
    const KeepLaidOutCount keep;
    ++unitLayouts;
    part = layout_.LayOutPart(line, GraphemeBounds(line), false);
  }
  for (std::size_t k = 0; k < asked.size(); ++k) {
    Unit u;
    if (at[k] != std::u32string::npos && ReadUnit(part, at[k], at[k] + asked[k].unit.size(), u) &&
        !KnownUnit(asked[k].unit, asked[k].script))
      RememberUnit(asked[k].unit, asked[k].script, u);
  }
}

LayoutProofs::UnitMeeting LayoutProofs::MeetingOf(const Unit& ua, const Unit& ub, int levels) {
  // Read right to left, the one on the right is the first.
  const Unit& leftUnit = levels == 1 ? ub : ua;
  const Unit& rightUnit = levels == 1 ? ua : ub;
  return UnitMeeting{leftUnit.right, leftUnit.beforeRight, rightUnit.left, levels, 0};
}

bool LayoutProofs::RememberMeeting(const UnitMeeting& meeting, bool kept) const {
  UnitTables& t = Units();
  if (t.meetings.size() >= kUnitMeetingsKept) t.meetings.clear();
  t.meetings.emplace(meeting, kept);
  t.meetingSlots[UnitMeetingHash{}(meeting) % kUnitSlots] = MeetingSlot{meeting, true, kept};
  return kept;
}

std::optional<bool> LayoutProofs::UnitsMet(const Unit& ua, const Unit& ub, int levels) const {
  if (ua.advance < 0 || ub.advance < 0) return false;
  const UnitMeeting meeting = MeetingOf(ua, ub, levels);
  UnitTables& t = Units();
  MeetingSlot& slot = t.meetingSlots[UnitMeetingHash{}(meeting) % kUnitSlots];
  if (slot.met && slot.meeting == meeting) return slot.kept;
  const auto it = t.meetings.find(meeting);
  if (it == t.meetings.end()) return std::nullopt;
  slot = MeetingSlot{meeting, true, it->second};
  return it->second;
}

bool LayoutProofs::UnitsMeet(std::u32string_view context, std::u32string_view a, const Unit& ua,
                             std::u32string_view b, const Unit& ub, int levels) const {
  if (const std::optional<bool> known = UnitsMet(ua, ub, levels)) return *known;
  std::u32string line(context);
  line += a;
  line += b;
  const KeepLaidOutCount keep;
  ++unitLayouts;
  const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), levels == 1);
  const std::size_t at = context.size(), mid = at + a.size();
  Unit first, second;
  const bool kept = ReadUnit(part, at, mid, first) && ReadUnit(part, mid, line.size(), second) &&
                    first.advance == ua.advance && second.advance == ub.advance;
  return RememberMeeting(MeetingOf(ua, ub, levels), kept);
}

bool LayoutProofs::UnitsMeetAll(std::span<const MeetingAsked> asked) const {
  if (asked.empty()) return true;
  // Qt shapes the stretches between tabs apart (each an item of its own), and the bidirectional
  // algorithm orders nothing across one: each meeting is laid out as it is alone.
  std::u32string line;
  std::vector<std::size_t> at;
  at.reserve(asked.size());
  for (const MeetingAsked& m : asked) {
    if (!line.empty()) line += U'\t';
    line += m.context;
    at.push_back(line.size());
    line += m.a;
    line += m.b;
  }
  ShapedPart part;
  {
    const KeepLaidOutCount keep;
    ++unitLayouts;
    part = layout_.LayOutPart(line, GraphemeBounds(line), false);
  }
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const MeetingAsked& m = asked[k];
    const std::size_t mid = at[k] + m.a.size();
    Unit first, second;
    if (m.ua.advance >= 0 && m.ub.advance >= 0 && ReadUnit(part, at[k], mid, first) &&
        ReadUnit(part, mid, mid + m.b.size(), second) && first.advance == m.ua.advance &&
        second.advance == m.ub.advance) {
      RememberMeeting(MeetingOf(m.ua, m.ub, 0), true);
      continue;
    }
    if (!UnitsMeet(m.context, m.a, m.ua, m.b, m.ub, 0)) return false;
  }
  return true;
}

// The advance of `rest` where it starts an item after a line of `letter`s that fills the one before
// (the letter and what starts `rest` being one cluster shaped in two items), kept by its script.
LayoutProofs::Unit LayoutProofs::ItemStart(char32_t letter, std::u32string_view rest) const {
  UnitTables& t = Units();
  std::u32string key(1, static_cast<char32_t>(0x110000 + QChar::script(letter)));
  key += rest;
  if (const auto it = t.units.find(key); it != t.units.end()) return it->second;
  const Unit alone = UnitOf(std::u32string_view(&letter, 1), 0, {});
  // Spaces fill the item before a letter read left to right: they take its script and level and cost
  // little to shape, where a line of letters of some scripts costs tens of milliseconds.
  std::u32string line(QtItemCaps::kItemUnits - 1, QChar::direction(letter) == QChar::DirL ? U' ' : letter);
  line += letter;
  const std::size_t at = line.size();
  line += rest;
  const KeepLaidOutCount keep;
  ++unitLayouts;
  const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), false);
  Unit u;
  if (alone.advance < 0 || !UnitMayKeepAdvance(rest) || !ReadUnit(part, at - 1, line.size(), u) ||
      u.advance < alone.advance)
    u = Unit{};
  else
    u.advance -= alone.advance;
  if (t.units.size() >= kUnitsKept) {
    Release(t.units);
    t.keyBytes = 0;
  }
  t.keyBytes += HeldBytes(key);
  t.units.emplace(std::move(key), u);
  return u;
}

LayoutProofs::Unit LayoutProofs::UnitAcrossItems(std::u32string_view unit, std::size_t split, std::u32string_view next,
                                                 const Unit* un, int levels) const {
  if (split == 0 || split >= unit.size() || unit[0] > 0xFFFF || (un && (un->advance < 0 || levels == 1)))
    return Unit{};
  UnitTables& t = Units();
  // Its first side ends an item as it ends a line alone; its second starts the next item: the marks
  // it starts with (a cluster broken off its letter), then the letters' clusters as alone, where a
  // line the second side starts shows it so; else the second side as a whole.
  const Unit first = UnitOf(unit.substr(0, split), 0, {});
  if (first.advance < 0) return Unit{};
  const std::u32string_view rest = unit.substr(split);
  std::size_t marks = 0;
  while (marks < rest.size() && QChar::isMark(rest[marks])) ++marks;
  const std::u32string_view broken = rest.substr(0, marks), letters = rest.substr(marks);
  if (!letters.empty() && QChar::script(letters[0]) <= QChar::Script_Common) return Unit{};
  // Whether a line the second side starts shows it `wide`, and the unit after it as wide as alone.
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (char32_t c : rest) h = (h ^ c) * 0x100000001B3ull;
  auto startsLine = [&](const Unit& u, long long wide, int kind) {
    const UnitMeeting meeting{u.right, u.beforeRight, un ? un->left : UnitGlyph{}, levels + 4 * kind, h};
    if (const auto m = t.meetings.find(meeting); m != t.meetings.end()) return m->second;
    std::u32string line(rest);
    if (un) line += next;
    const KeepLaidOutCount keep;
    ++unitLayouts;
    const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), false);
    Unit alone, beside;
    const bool shown = ReadUnit(part, 0, rest.size(), alone) && alone.advance == wide &&
                       (!un || (ReadUnit(part, rest.size(), line.size(), beside) && beside.advance == un->advance));
    if (t.meetings.size() >= kUnitMeetingsKept) t.meetings.clear();
    t.meetings.emplace(meeting, shown);
    return shown;
  };
  auto of = [&](const Unit& second, const Unit& after) {
    Unit u;
    u.advance = first.advance + second.advance + after.advance;
    u.left = first.left;
    const Unit& right = after.advance > 0 || after.right.first ? after : second;
    u.right = right.right;
    u.beforeRight = right.beforeRight;
    return u;
  };
  if (broken.empty()) {
    // A conjunct split after its virama: its letters start the next item, shaped apart from the one
    // before as they start a line.
    const Unit second = UnitOf(letters, 0, {});
    if (second.advance < 0) return Unit{};
    const Unit u = of(second, Unit{0});
    return startsLine(u, second.advance, 3) ? u : Unit{};
  }
  const Unit second = ItemStart(unit[0], broken), after = letters.empty() ? Unit{0} : UnitOf(letters, 0, {});
  if (second.advance >= 0 && after.advance >= 0) {
    const Unit u = of(second, after);
    if (startsLine(u, second.advance + after.advance, 1)) return u;
  }
  const Unit whole = ItemStart(unit[0], rest);
  if (whole.advance < 0) return Unit{};
  const Unit u = of(whole, Unit{0});
  return startsLine(u, whole.advance, 2) ? u : Unit{};
}

}  // namespace gdi
