// Units larger than a character, each laid out once per font, and the meetings of two side by side
// proved to keep their advances (LayoutProofs::UnitOf, UnitsMeet): the sums of a long centred line
// of shaped scripts.
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextShaperShared.h"

#include <QChar>

#include <cmath>
#include <optional>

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

bool LayoutProofs::UnitMayKeepAdvance(std::u32string_view unit) {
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
    switch (QChar::category(c)) {
      case QChar::Other_Control:
      case QChar::Other_Format:
      case QChar::Other_NotAssigned:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph: return false;
      default: break;
    }
  }
  return !unit.empty();
}

LayoutProofs::Unit LayoutProofs::UnitOf(std::u32string_view unit, int script, std::u32string_view context) const {
  UnitSlot* slot = nullptr;
  if (unit.size() < UnitSlot{}.key.size()) {
    std::size_t h = static_cast<std::size_t>(script) * 0x9E3779B97F4A7C15ull;
    for (char32_t c : unit) h = (h ^ c) * 0x100000001B3ull;
    if (!unitSlots) unitSlots = std::make_unique<std::array<UnitSlot, kUnitSlots>>();
    slot = &(*unitSlots)[(h ^ (h >> 32)) % kUnitSlots];
    if (slot->size == unit.size() + 1 && slot->key[0] == static_cast<char32_t>(script) &&
        std::equal(unit.begin(), unit.end(), slot->key.begin() + 1))
      return slot->unit;
  }
  auto remember = [&](const Unit& u) {
    if (!slot) return u;
    slot->key[0] = static_cast<char32_t>(script);
    std::copy(unit.begin(), unit.end(), slot->key.begin() + 1);
    slot->size = unit.size() + 1;
    slot->unit = u;
    return u;
  };
  unitKey.assign(1, static_cast<char32_t>(script));
  unitKey += unit;
  if (const auto it = units.find(unitKey); it != units.end()) return remember(it->second);
  std::u32string key(unitKey);
  if (units.size() >= kUnitsKept) {
    Release(units);
    unitKeyBytes = 0;
  }
  Unit u;
  if (UnitMayKeepAdvance(unit)) {
    std::u32string line(context);
    line += unit;
    const KeepLaidOutCount keep;
    const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), false);
    if (!ReadUnit(part, context.size(), line.size(), u)) u = Unit{};
  }
  unitKeyBytes += HeldBytes(key);
  units.emplace(std::move(key), u);
  return remember(u);
}

bool LayoutProofs::UnitsMeet(std::u32string_view context, std::u32string_view a, const Unit& ua,
                             std::u32string_view b, const Unit& ub, int levels) const {
  if (ua.advance < 0 || ub.advance < 0) return false;
  // Read right to left, the one on the right is the first.
  const Unit& leftUnit = levels == 1 ? ub : ua;
  const Unit& rightUnit = levels == 1 ? ua : ub;
  const UnitMeeting meeting{leftUnit.right, leftUnit.beforeRight, rightUnit.left, levels};
  if (!meetingSlots) meetingSlots = std::make_unique<std::array<MeetingSlot, kUnitSlots>>();
  MeetingSlot& slot = (*meetingSlots)[UnitMeetingHash{}(meeting) % kUnitSlots];
  if (slot.met && slot.meeting == meeting) return slot.kept;
  auto remember = [&](bool kept) {
    slot = MeetingSlot{meeting, true, kept};
    return kept;
  };
  if (const auto it = unitMeetings.find(meeting); it != unitMeetings.end()) return remember(it->second);
  if (unitMeetings.size() >= kUnitMeetingsKept) unitMeetings.clear();
  std::u32string line(context);
  line += a;
  line += b;
  const KeepLaidOutCount keep;
  const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), levels == 1);
  const std::size_t at = context.size(), mid = at + a.size();
  Unit first, second;
  const bool kept = ReadUnit(part, at, mid, first) && ReadUnit(part, mid, line.size(), second) &&
                    first.advance == ua.advance && second.advance == ub.advance;
  unitMeetings.emplace(meeting, kept);
  return remember(kept);
}

LayoutProofs::Unit LayoutProofs::UnitAcrossItems(std::u32string_view unit, std::size_t split, std::u32string_view next,
                                                 const Unit* un, int levels) const {
  if (split == 0 || split >= unit.size() || unit[0] > 0xFFFF || (un && (un->advance < 0 || levels == 1)))
    return Unit{};
  // Its first side ends an item as it ends a line alone; its second starts the next item.
  const Unit first = UnitOf(unit.substr(0, split), 0, {}), letter = UnitOf(unit.substr(0, 1), 0, {});
  if (first.advance < 0 || letter.advance < 0) return Unit{};
  const std::u32string_view rest = unit.substr(split);
  // Keyed by its script (the item's), apart from any unit laid out alone (scripts and characters
  // lie below this): the letter before it is shaped in the item before.
  std::u32string key(1, static_cast<char32_t>(0x110000 + QChar::script(unit[0])));
  key += rest;
  Unit second;
  bool found = false;
  if (const auto it = units.find(key); it != units.end()) {
    second = it->second;
    found = true;
  }
  const UnitMeeting meeting{second.right, second.beforeRight, un ? un->left : UnitGlyph{}, levels + 4};
  std::optional<bool> meets;
  if (found && un)
    if (const auto m = unitMeetings.find(meeting); m != unitMeetings.end()) meets = m->second;
  if (!found) {
    // A line of the unit's first letter that fills an item, then the second side: the letter and
    // the second side are one cluster, shaped in two items.
    std::u32string line(QtItemCaps::kItemUnits, unit[0]);
    const std::size_t at = line.size();
    line += rest;
    const KeepLaidOutCount keep;
    const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), false);
    if (!UnitMayKeepAdvance(rest) || !ReadUnit(part, at - 1, line.size(), second) || second.advance < letter.advance)
      second = Unit{};
    else
      second.advance -= letter.advance;
    if (units.size() >= kUnitsKept) {
      Release(units);
      unitKeyBytes = 0;
    }
    unitKeyBytes += HeldBytes(key);
    units.emplace(std::move(key), second);
  }
  if (un && !meets && second.advance >= 0) {
    // The unit after it, beside the second side where that starts a line (an item too), which must
    // show as wide as it does after the item before.
    std::u32string line(rest);
    line += next;
    const KeepLaidOutCount keep;
    const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), false);
    Unit alone, after;
    meets = ReadUnit(part, 0, rest.size(), alone) && alone.advance == second.advance &&
            ReadUnit(part, rest.size(), line.size(), after) && after.advance == un->advance;
    if (unitMeetings.size() >= kUnitMeetingsKept) unitMeetings.clear();
    unitMeetings.emplace(UnitMeeting{second.right, second.beforeRight, un->left, levels + 4}, *meets);
  }
  if (second.advance < 0 || (un && !*meets)) return Unit{};
  Unit u = second;
  u.advance += first.advance;
  u.left = first.left;
  return u;
}

}  // namespace gdi
