// Units larger than a character, each laid out once per font, and the meetings of two side by side
// proved to keep their advances (LayoutProofs::UnitOf, UnitsMeet): the sums of a long centred line
// of shaped scripts.
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextShaperShared.h"

#include <QChar>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "platform/core/Graphemes.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/TextItems.h"
#include "platform/gdi/TextSeams.h"

namespace gdi {

namespace {

// How many characters of the filler before an item's start go in one cluster of its layout: fewer
// than the 64 at the core of a window of a long layout, so that a window holds two clusters with one
// on either side (the filler laid out about twice over), not one with two (three times over).
constexpr std::size_t kFillerCluster = 63;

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

// Whether the pieces of characters [from, to) of a part hold the dotted circle a syllabic shaper
// sets marks on where they stand on no letter (on a space). Qt's shaper leaves it out where the
// cluster of that kind before it in the same shaping run stands a multiple of 15 syllables back (it
// tells them apart by a count that wraps), so such a unit is as wide in a line as alone only by
// where it stands.
std::size_t DottedCircles(const LineLayout::ShapedPart& part, std::size_t from, std::size_t to) {
  const QRawFont* font = nullptr;
  quint32 circle = 0;
  std::size_t count = 0;
  for (const LineLayout::Piece& piece : part.pieces) {
    if (piece.first < from || piece.first >= to) continue;
    for (const LineLayout::PlacedGlyph& g : piece.glyphs) {
      if (g.font != font) {
        font = g.font;
        const QList<quint32> found = font ? font->glyphIndexesForString(QString(QChar(0x25CC))) : QList<quint32>();
        circle = found.isEmpty() ? 0 : found[0];
      }
      count += circle != 0 && g.glyph == circle;
    }
  }
  return count;
}
bool HoldsDottedCircle(const LineLayout::ShapedPart& part, std::size_t from, std::size_t to) {
  return DottedCircles(part, from, to) > 0;
}

// The count at which Qt's shaper tells its syllables apart again.
constexpr int kSyllableCount = 15;

// How many viramas after a sign (not a letter or nukta) stand before a letter in a unit: each ends
// its syllable there, so such a unit mostly counts one more (a dozen of units that holds one does
// not count 12).
std::size_t ViramasAfterSigns(std::u32string_view unit) {
  std::size_t n = 0;
  for (std::size_t k = 1; k + 1 < unit.size(); ++k)
    n += QChar::combiningClass(unit[k]) == 9 && !QChar::isLetter(unit[k - 1]) &&
         QChar::combiningClass(unit[k - 1]) != 7 && QChar::isLetter(unit[k + 1]);
  return n;
}

}  // namespace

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

std::optional<LayoutProofs::Unit> LayoutProofs::KnownUnit(std::u32string_view unit, int script) const {
  return KnownUnit(unit, script, UnitHash(unit));
}

static_assert(QChar::ScriptCount <= 256, "a script is kept in a byte");

std::size_t LayoutProofs::UnitEnd(std::u32string_view t, std::size_t i, std::uint64_t& hash, int& script) const {
  const std::size_t n = t.size();
  std::array<EndSlot, kEndSlots>& ends = Units().endSlots;
  auto slotOf = [&](std::uint64_t h) -> EndSlot& { return ends[(h ^ (h >> 29)) % kEndSlots]; };
  auto mix = [](std::uint64_t h, char32_t c) { return (h ^ c) * 0x100000001B3ull; };
  std::uint64_t h = mix(0, t[i]);  // of the characters before i + j
  std::size_t j = 1;
  for (; i + j < n && j < kEndKey; ++j) {
    const std::uint64_t next = mix(h, t[i + j]);
    const EndSlot& slot = slotOf(next);
    bool same = slot.size == j + 1;
    for (std::size_t k = 0; same && k <= j; ++k) same = slot.key[k] == t[i + k];
    if (!same) {
      // New: found as Unicode's clusters and the syllables their fonts join give it, and kept for
      // each of its characters from here on.
      const std::size_t e = SyllableEnd(t, i);
      script = QChar::script(t[i]);
      std::uint64_t k = h;
      for (std::size_t m = j; m <= e - i && i + m < n && m < kEndKey; ++m) {
        EndSlot& filled = slotOf(k = mix(k, t[i + m]));
        std::copy(t.begin() + i, t.begin() + i + m + 1, filled.key.begin());
        filled.size = static_cast<std::uint8_t>(m + 1);
        filled.end = m == e - i;
        filled.script = static_cast<std::uint8_t>(script);
      }
      hash = UnitHash(t.substr(i, e - i));
      return e;
    }
    if (slot.end) {
      hash = h;
      script = slot.script;
      return i + j;
    }
    h = next;
  }
  script = QChar::script(t[i]);
  if (i + j < n) {  // longer than the memo holds
    const std::size_t e = SyllableEnd(t, i);
    hash = UnitHash(t.substr(i, e - i));
    return e;
  }
  hash = h;
  return n;
}

const LayoutProofs::Unit* LayoutProofs::KeptUnit(std::u32string_view unit, int script, std::uint64_t hash) const {
  UnitTables& t = Units();
  t.key.assign(1, static_cast<char32_t>(script));
  t.key += unit;
  const Unit* kept = t.units.Find(t.key);
  if (!kept) return nullptr;
  UnitSlot* slot = SlotOf(unit, script, hash);
  if (!slot) return kept;
  FillSlot(*slot, unit, script, *kept);
  return &slot->unit;
}

void LayoutProofs::FillSlot(UnitSlot& slot, std::u32string_view unit, int script, const Unit& u) {
  slot.key[0] = static_cast<char32_t>(script);
  std::copy(unit.begin(), unit.end(), slot.key.begin() + 1);
  slot.size = unit.size() + 1;
  slot.unit = u;
}

LayoutProofs::Unit LayoutProofs::RememberUnit(std::u32string_view unit, int script, const Unit& u) const {
  UnitTables& t = Units();
  std::u32string key(1, static_cast<char32_t>(script));
  key += unit;
  t.units.Keep(std::move(key), u);
  if (UnitSlot* slot = SlotOf(unit, script, UnitHash(unit))) FillSlot(*slot, unit, script, u);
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
    if (!ReadUnit(part, context.size(), line.size(), u))
      u = Unit{};
    else
      u.circle = HoldsDottedCircle(part, context.size(), line.size());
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
        !KnownUnit(asked[k].unit, asked[k].script)) {
      u.circle = HoldsDottedCircle(part, at[k], at[k] + asked[k].unit.size());
      RememberUnit(asked[k].unit, asked[k].script, u);
    }
  }
}

std::uint32_t LayoutProofs::EndsOf(const Unit& u) const {
  UnitTables& t = Units();
  if (t.ends.size() >= kMostEnds) {
    // The numbers start again: what was kept by the old ones goes.
    t.ends.clear();
    t.quickKeys.fill(QuickBucket{});
    t.quickMet.fill(QuickMeetingBucket{});
  }
  const auto [it, added] = t.ends.try_emplace({u.left, u.right, u.beforeRight}, 0);
  if (added) it->second = static_cast<std::uint32_t>(t.ends.size());
  return it->second;
}

std::uint64_t LayoutProofs::MeetingKey(const UnitMeeting& meeting) const {
  UnitTables& t = Units();
  if (t.sides.size() + 2 > t.meetingsKept) {
    // The numbers start again: what was kept by the old ones goes.
    t.sides.clear();
    t.meetings.Clear();
  }
  auto number = [&](const UnitGlyph& a, const UnitGlyph& b) {
    const auto [it, added] = t.sides.try_emplace({a, b}, 0);
    if (added) it->second = static_cast<std::uint32_t>(t.sides.size());
    return std::uint64_t{it->second};
  };
  const std::uint64_t left = number(meeting.a, meeting.b);
  return (left << 34) | (number(meeting.c, UnitGlyph{}) << 2) | static_cast<std::uint64_t>(meeting.levels & 3);
}

bool LayoutProofs::RememberMeeting(const UnitMeeting& meeting, bool kept) const {
  UnitTables& t = Units();
  t.meetings.Keep(MeetingKey(meeting), kept);
  t.meetingSlots[MeetingSlotOf(meeting)] = MeetingSlot{meeting, true, kept};
  return kept;
}

std::optional<bool> LayoutProofs::KeptMeeting(const UnitMeeting& meeting) const {
  UnitTables& t = Units();
  const bool* kept = t.meetings.Find(MeetingKey(meeting));
  if (!kept) return std::nullopt;
  t.meetingSlots[MeetingSlotOf(meeting)] = MeetingSlot{meeting, true, *kept};
  return *kept;
}

bool LayoutProofs::UnitsMeet(std::u32string_view context, std::u32string_view a, const Unit& ua,
                             std::u32string_view b, const Unit& ub, int levels) const {
  if (const std::optional<bool> known = UnitsMet(ua, ub, levels)) return *known;
  if (ua.bare || ub.bare) return levels == 0 && BareUnitsMeet(context, a, ua, b, ub);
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

namespace {
bool meetingsByPieces = false;  // SetProveMeetingsByPieces
}  // namespace

std::vector<long long> LayoutProofs::PlacesInLine(const std::u32string& line, std::span<const std::size_t> at) const {
  QString s;
  s.reserve(static_cast<qsizetype>(line.size()));
  std::vector<int> u16(line.size() + 1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    u16[i] = static_cast<int>(s.size());
    AppendToLayoutText(s, line[i]);
  }
  u16[line.size()] = static_cast<int>(s.size());
  QTextLayout layout(s, layout_.Faces().Font());
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);  // its glyphs kept for the places asked
  layout.beginLayout();
  const QTextLine qtLine = layout.createLine();
  layout.endLayout();
  std::vector<long long> places;
  places.reserve(at.size());
  for (const std::size_t i : at) {
    const double x = qtLine.isValid() ? qtLine.cursorToX(u16[i]) * 64 : 0.5;
    places.push_back(x == std::round(x) ? std::llround(x) : -1);
  }
  return places;
}

bool LayoutProofs::UnitsMeetAll(std::span<const MeetingAsked> asked) const {
  if (asked.empty()) return true;
  // The meetings side by side with a space between two, which no syllable, joining form or order
  // at one even level reaches across: one item, shaped once (a font of many lookups costs each
  // shaping far more than its few characters). A meeting whose units are not as wide there as
  // alone (kerned against the space, or refused) is laid out alone.
  std::u32string line;
  std::vector<std::size_t> at;
  at.reserve(asked.size());
  bool plain = true;  // of characters Qt lays out as they are (LineLayout::LayOutPart)
  for (const MeetingAsked& m : asked) {
    if (!line.empty()) line += U' ';
    line += m.context;
    at.push_back(line.size());
    line += m.a;
    line += m.b;
  }
  for (const char32_t c : line)
    plain = plain && !ShowsNothing(c) && (c < 0xD800 || (c >= 0xE000 && c != 0xFEFF)) && c <= 0x10FFFF;
  // Only the sums matter: the two are as wide as alone where the line places their edges at the sums
  // of their advances from where the first starts, read from Qt's layout at those edges alone.
  std::vector<bool> kept(asked.size(), false);
  if (!meetingsByPieces && plain) {
    std::vector<std::size_t> edges;
    edges.reserve(3 * asked.size());
    for (std::size_t k = 0; k < asked.size(); ++k)
      edges.insert(edges.end(), {at[k], at[k] + asked[k].a.size(), at[k] + asked[k].a.size() + asked[k].b.size()});
    ++unitLayouts;
    const std::vector<long long> x = PlacesInLine(line, edges);
    for (std::size_t k = 0; k < asked.size(); ++k)
      kept[k] = x[3 * k] >= 0 && x[3 * k + 1] >= 0 && x[3 * k + 2] >= 0 &&
                x[3 * k + 1] - x[3 * k] == asked[k].ua.advance && x[3 * k + 2] - x[3 * k + 1] == asked[k].ub.advance;
  } else {
    ShapedPart part;
    {
      const KeepLaidOutCount keep;
      ++unitLayouts;
      part = layout_.LayOutPart(line, GraphemeBounds(line), false);
    }
    for (std::size_t k = 0; k < asked.size(); ++k) {
      const std::size_t mid = at[k] + asked[k].a.size();
      Unit first, second;
      kept[k] = ReadUnit(part, at[k], mid, first) && ReadUnit(part, mid, mid + asked[k].b.size(), second) &&
                first.advance == asked[k].ua.advance && second.advance == asked[k].ub.advance;
    }
  }
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const MeetingAsked& m = asked[k];
    if (m.apart) {
      if (!kept[k] || m.ua.bare || m.ub.bare) return false;
      continue;
    }
    if (kept[k] && m.ua.advance >= 0 && m.ub.advance >= 0 && !m.ua.bare && !m.ub.bare) {
      RememberMeeting(MeetingOf(m.ua, m.ub, 0), true);
      continue;
    }
    if (!UnitsMeet(m.context, m.a, m.ua, m.b, m.ub, 0)) return false;
  }
  return true;
}

// The advance of `rest` where it starts an item after a line of `letter`s that fills the one before
// (the letter and what starts `rest` being one cluster shaped in two items), kept by its script.
namespace {
std::size_t itemStartLayouts = 0;
}  // namespace

std::size_t LayoutProofs::ItemStartLayouts() { return itemStartLayouts; }

LayoutProofs::Unit LayoutProofs::ItemStart(char32_t letter, std::u32string_view rest, bool fresh) const {
  UnitTables& t = Units();
  std::u32string key(1, static_cast<char32_t>(QChar::script(letter)));
  key += rest;
  if (const Unit* kept = fresh ? nullptr : t.itemStarts.Find(key)) return *kept;
  const Unit alone = UnitOf(std::u32string_view(&letter, 1), 0, {});
  // Spaces fill the item before a letter read left to right: they take its script and level and cost
  // little to shape, where a line of letters of some scripts costs tens of milliseconds.
  const bool leftToRight = QChar::direction(letter) == QChar::DirL;
  std::u32string line(QtItemCaps::kItemUnits - 1, leftToRight ? U' ' : letter);
  line += letter;
  const std::size_t at = line.size();
  line += rest;
  // Read left to right, the letter's cluster ends the line: only it is read, its glyphs asked of the
  // line (each ask of a stretch of the line costs what the whole line does, where gathering the
  // filler's too lays it out about twice over in windows). Else the filler goes in clusters of many
  // characters: the line's layout is the same, but its glyphs are gathered a few clusters at a time
  // instead of one by one.
  std::vector<std::size_t> bounds;
  for (std::size_t b = 0; !leftToRight && b < at - 1; b += kFillerCluster) bounds.push_back(b);
  for (const std::size_t b : GraphemeBounds(std::u32string_view(line).substr(at - 1))) bounds.push_back(at - 1 + b);
  const KeepLaidOutCount keep;
  ++unitLayouts;
  ++itemStartLayouts;
  const ShapedPart part = layout_.LayOutPart(line, bounds, false);
  Unit u;
  if (alone.advance < 0 || !UnitMayKeepAdvance(rest) || !ReadUnit(part, at - 1, line.size(), u) ||
      u.advance < alone.advance)
    u = Unit{};
  else
    u.advance -= alone.advance;
  if (!fresh) t.itemStarts.Keep(std::move(key), u);
  return u;
}

LayoutProofs::Unit LayoutProofs::UnitAcrossItems(std::u32string_view unit, std::size_t split, int script,
                                                 std::u32string_view context, std::u32string_view next, const Unit* un,
                                                 int levels, const Unit* placedFirst) const {
  if (split == 0 || split >= unit.size() || unit[0] > 0xFFFF || (un && (un->advance < 0 || levels == 1)))
    return Unit{};
  // A unit common to scripts (marks on a space) takes the script and face of the letter before it.
  const bool common = QChar::script(unit[0]) <= QChar::Script_Common;
  if (common && (context.empty() || context[0] > 0xFFFF)) return Unit{};
  const char32_t letter = common ? context[0] : unit[0];
  UnitTables& t = Units();
  // Its first side ends an item as it ends a line alone; its second starts the next item: the marks
  // it starts with (a cluster broken off its letter), then the letters' clusters as alone, where a
  // line the second side starts shows it so; else the second side as a whole.
  const Unit first = placedFirst ? *placedFirst
                   : common      ? UnitOf(unit.substr(0, split), script, context)
                                 : UnitOf(unit.substr(0, split), 0, {});
  // A first side set on a dotted circle is as wide as alone only where it is its run's first so,
  // unless the walk placed it along its run.
  if (first.advance < 0 || (first.circle && !placedFirst)) return Unit{};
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
    if (const bool* kept = t.itemStartLines.Find(meeting)) return *kept;
    std::u32string line(rest);
    if (un) line += next;
    const KeepLaidOutCount keep;
    ++unitLayouts;
    const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), false);
    Unit alone, beside;
    const bool shown = ReadUnit(part, 0, rest.size(), alone) && alone.advance == wide &&
                       (!un || (ReadUnit(part, rest.size(), line.size(), beside) && beside.advance == un->advance));
    t.itemStartLines.Keep(meeting, shown);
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
    if (second.advance < 0 || second.circle) return Unit{};
    const Unit u = of(second, Unit{0});
    return startsLine(u, second.advance, 3) ? u : Unit{};
  }
  const Unit second = ItemStart(letter, broken), after = letters.empty() ? Unit{0} : UnitOf(letters, 0, {});
  if (second.advance >= 0 && after.advance >= 0 && !after.circle) {
    const Unit u = of(second, after);
    if (startsLine(u, second.advance + after.advance, 1)) return u;
  }
  const Unit whole = ItemStart(letter, rest);
  if (whole.advance < 0) return Unit{};
  const Unit u = of(whole, Unit{0});
  return startsLine(u, whole.advance, 2) ? u : Unit{};
}

// The lines below put a unit where its circle goes or stays: after the script's reference (a letter,
// marks on a space: kept as the run's first), a space, and letters enough that what follows stands a
// multiple of 15 syllables on from the reference's circle. Each piece is laid out in an item of its
// own (a tab between two), so the count starts again in each.
const LayoutProofs::CircleReference* LayoutProofs::ReferenceOf(int script, char32_t letter,
                                                               std::u32string_view unit) const {
  UnitTables& t = Units();
  if (const auto it = t.references.find(script); it != t.references.end())
    return it->second.proved ? &it->second : nullptr;
  const auto mark = std::find_if(unit.begin(), unit.end(), [](char32_t c) { return QChar::isMark(c); });
  if (mark == unit.end() || *mark > 0xFFFF || QChar::script(*mark) != script || !UnitMayKeepAdvance(unit)) return nullptr;
  // Where no letter is at hand (marks that start a line), the first of the script's block.
  for (char32_t c = *mark & ~char32_t{0x7F}; letter == 0 && c < (*mark | 0x7F); ++c)
    if (QChar::isLetter(c) && QChar::script(c) == script) letter = c;
  if (letter == 0 || letter > 0xFFFF || !QChar::isLetter(letter) || QChar::script(letter) != script) return nullptr;
  CircleReference r{letter, std::u32string(U" ") + *mark, false};
  // Its circle kept, then 15 syllables on (the space, 12 letters, the space, the marks) left out.
  std::u32string line(1, letter);
  line += r.circle + U" " + std::u32string(12, letter) + r.circle;
  const KeepLaidOutCount keep;
  ++unitLayouts;
  const ShapedPart part = layout_.LayOutPart(line, GraphemeBounds(line), false);
  r.proved = DottedCircles(part, 0, 3) == 1 && DottedCircles(part, 3, line.size()) == 0;
  return &(t.references[script] = r);
}

namespace {
std::size_t syllableCountLayouts = 0, syllableCountCharacters = 0;
bool unitsCountedAlone = false;  // SetCountUnitsAlone
}  // namespace

LineLayout::ShapedPart LayoutProofs::LayOutReadAt(const std::u32string& line, std::vector<std::size_t> edges) const {
  ++syllableCountLayouts;
  syllableCountCharacters += line.size();
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  const KeepLaidOutCount keep;
  ++unitLayouts;
  return layout_.LayOutPart(line, edges, false);
}

// The unit in lines of its own (items, a tab between two), one for each count it may take, after
// the reference, a space and letters (none where it starts with marks: it starts its item), then a
// space, letters and the reference again: it is left out where what the unit counts after its last
// circle (all it counts, without one) is as supposed. Holding circles, its first is left out where
// the count before it is as supposed; alone first, for how many it holds.
LayoutProofs::CountLines LayoutProofs::AppendCountLines(std::u32string& line, std::vector<std::size_t>& edges,
                                                        std::u32string_view unit, const CircleReference& r, bool circle,
                                                        int least, int most, int afterLess) {
  const bool marksFirst = QChar::isMark(unit[0]);
  const std::u32string_view c = r.circle;
  const std::size_t size = unit.size(), from = line.size();
  CountLines at;
  at.least = least;
  at.afterLess = afterLess;
  auto item = [&] {
    if (!line.empty()) line += U'\t';
  };
  if (circle && !marksFirst) {
    item();
    line += r.letter;
    at.alone = line.size();
    line += unit;
  }
  for (int k = least; k <= most; ++k) {
    item();
    CountLines::Tried one{line.size(), 0, 0};
    if (!marksFirst) {
      line += r.letter;
      line += c;
      line += U' ';
      line.append(static_cast<std::size_t>(circle ? 13 - k : 0), r.letter);
    }
    one.at = line.size();
    line += unit;
    line += U' ';
    line.append(static_cast<std::size_t>(circle ? 12 - (k - afterLess) : 11 - k), r.letter);
    one.tail = line.size();
    line += c;
    at.tried.push_back(one);
  }
  // Only the references, the unit and the last circles are read.
  edges.insert(edges.end(), {from, line.size()});
  if (circle && !marksFirst) edges.insert(edges.end(), {at.alone - 1, at.alone, at.alone + size});
  for (const CountLines::Tried& one : at.tried) {
    edges.insert(edges.end(), {one.at, one.at + size, one.tail, one.tail + 2});
    if (!marksFirst) edges.insert(edges.end(), {one.reference, one.reference + 3});
    if (one.reference > 0) edges.insert(edges.end(), {one.reference - 1, one.reference});
  }
  return at;
}

LayoutProofs::Syllables LayoutProofs::ReadCounts(const ShapedPart& part, const CountLines& at, std::size_t size,
                                                 bool circle, bool marksFirst) {
  const std::size_t first = marksFirst ? at.tried[0].at : at.alone;
  const std::size_t circles = !circle ? 0 : DottedCircles(part, first, first + size);
  Syllables s;
  int counts = 0, befores = 0;
  bool fine = !circle || circles > 0;
  for (std::size_t k = 0; k < at.tried.size(); ++k) {
    const CountLines::Tried& one = at.tried[k];
    const int hypothesis = static_cast<int>(k) + at.least;
    if (!marksFirst) fine = fine && DottedCircles(part, one.reference, one.reference + 3) == 1;
    if (DottedCircles(part, one.tail, one.tail + 2) == 0) {
      ++counts;
      s.count = s.after = static_cast<signed char>(hypothesis - at.afterLess);
    }
    const std::size_t held = DottedCircles(part, one.at, one.at + size);
    if (!circle || marksFirst) {
      fine = fine && held == circles;
    } else if (held + 1 == circles) {
      ++befores;
      s.before = static_cast<signed char>(hypothesis);
      fine = fine && ReadUnit(part, one.at, one.at + size, s.bare);
    } else {
      fine = fine && held == circles;
    }
  }
  if (marksFirst) s.before = -1;
  s.proved = fine && counts == 1 && (!circle || marksFirst || befores == 1);
  if (s.proved && circle && !marksFirst) {
    s.bare.circle = true;
    s.bare.bare = true;
  }
  return s;
}

const LayoutProofs::Syllables* LayoutProofs::SyllablesOf(std::u32string_view unit, int before, int script,
                                                         std::u32string_view context, const Unit& u) const {
  UnitTables& t = Units();
  std::u32string key(1, static_cast<char32_t>(before));
  key += unit;
  if (const Syllables* kept = t.syllables.Find(key)) return kept->proved ? kept : nullptr;
  const bool marksFirst = QChar::isMark(unit[0]);
  const char32_t letter = before != 0 ? (context.empty() ? 0 : context[0]) : marksFirst ? 0 : unit[0];
  const CircleReference* r = ReferenceOf(script, letter, unit);
  if (!r || (marksFirst && !u.circle)) return nullptr;
  const std::size_t size = unit.size();
  auto tryCounts = [&](int most) {
    std::u32string line;
    std::vector<std::size_t> edges;
    const CountLines at = AppendCountLines(line, edges, unit, *r, u.circle, u.circle ? 0 : 1, most, 0);
    return ReadCounts(LayOutReadAt(line, std::move(edges)), at, size, u.circle, marksFirst);
  };
  // Most units count one, or, holding a circle, one or none before it and none after: those counts
  // are tried alone first, in a line a few times shorter (a count of 15 or 16 would look the same, so
  // not for a unit of as many characters).
  Syllables s;
  if (size < kSyllableCount) s = tryCounts(1);
  if (!s.proved) s = tryCounts(static_cast<int>(std::min<std::size_t>(size, 4)));
  t.syllables.Keep(std::move(key), s);
  return s.proved ? t.syllables.Find(std::u32string(1, static_cast<char32_t>(before)) += unit) : nullptr;
}

void LayoutProofs::CountsInItems(std::span<const UnitAsked> asked, std::span<const std::pair<std::size_t, bool>> apart,
                                 const CircleReference& r) const {
  // Each unit's line as SyllablesOf lays it out for the count it most likely takes (holding circles:
  // one before its first, as a space and marks on it count, and none after its last; without, one
  // more for each virama after a sign, ViramasAfterSigns), items of their own after a
  // tab: Qt shapes each item apart, so each reads as in a line of its own. A count proved so is the
  // one: the circle it shows left out stands a multiple of 15 syllables on, and a unit of fewer
  // than 15 characters counts fewer. A unit they do not prove is left to SyllablesOf. Each line is
  // shorter than those the line layout reads through windows laid out again.
  constexpr std::size_t kMostCharacters = 480;
  UnitTables& t = Units();
  std::u32string line;
  std::vector<std::size_t> edges;
  std::vector<CountLines> lines;
  for (std::size_t from = 0, to = 0; from < apart.size(); from = to) {
    line.clear();
    edges.clear();
    lines.clear();
    // A unit's lines take fewer than 64 characters and three times its own.
    for (to = from; to < apart.size(); ++to) {
      const auto& [k, circle] = apart[to];
      if (to > from && line.size() + 64 + 3 * asked[k].unit.size() >= kMostCharacters) break;
      const int count = circle ? 1 : 1 + static_cast<int>(ViramasAfterSigns(asked[k].unit));
      lines.push_back(AppendCountLines(line, edges, asked[k].unit, r, circle, count, count, circle ? 1 : 0));
    }
    const auto these = apart.subspan(from, to - from);
    const ShapedPart part = LayOutReadAt(line, std::move(edges));
    for (std::size_t k = 0; k < these.size(); ++k) {
      const UnitAsked& a = asked[these[k].first];
      Syllables s = ReadCounts(part, lines[k], a.unit.size(), these[k].second, QChar::isMark(a.unit[0]));
      if (!s.proved) continue;
      std::u32string kept(1, static_cast<char32_t>(a.script));
      kept += a.unit;
      t.syllables.Keep(std::move(kept), std::move(s));
    }
  }
}

void LayoutProofs::CountsOfAll(std::span<const UnitAsked> asked) const {
  // Units that count one syllable each, a dozen at a time side by side (letters for the rest) between
  // marks on a space: the marks after them are left out only where the dozen count 12 together, so
  // one each, as none counts less (none ends in a virama a letter after it could join). Each dozen
  // holds at most 26 characters, so they cannot count 27 (a circle 30 syllables on is left out too).
  // The dozens follow one another in one line: after a circle left out or kept, the next one stands
  // 15 syllables on where its dozen counts 12.
  constexpr std::size_t kDozen = 12, kMostCharacters = 26, kMostDozens = 8;
  UnitTables& t = Units();
  int script = 0;
  const CircleReference* r = nullptr;
  std::vector<std::size_t> chosen;  // in `asked`
  std::vector<std::pair<std::size_t, bool>> apart;  // in `asked`, and whether it holds circles
  std::vector<std::u32string> apartKeys;
  std::u32string key;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const UnitAsked& a = asked[k];
    const std::u32string_view unit = a.unit;
    if (unit.empty() || !UnitMayKeepAdvance(unit)) continue;
    const bool alike = unit.size() <= 4 && !QChar::isMark(unit[0]) && QChar::combiningClass(unit.back()) != 9 &&
                       ViramasAfterSigns(unit) == 0;
    if (!alike && (unitsCountedAlone || unit.size() >= kSyllableCount)) continue;
    const int of = a.script != 0 ? a.script : QChar::script(unit[0]);
    if (script == 0) script = of;
    if (of != script) continue;
    // The script's reference, where not proved yet, proved as SyllablesOf would at the first unit
    // holding its marks.
    if (!r) {
      const char32_t letter = a.script != 0            ? (a.context.empty() ? 0 : a.context[0])
                              : QChar::isMark(unit[0]) ? 0
                                                       : unit[0];
      r = ReferenceOf(script, letter, unit);
    }
    key.assign(1, static_cast<char32_t>(a.script));
    key += unit;
    if (t.syllables.Find(key)) continue;
    const std::optional<Unit> u = KnownUnit(unit, a.script);
    if (!u || u->advance < 0) continue;
    if (!u->circle && alike) {
      chosen.push_back(k);
    } else if (!unitsCountedAlone && unit.size() < kSyllableCount && (u->circle || !QChar::isMark(unit[0])) &&
               std::find(apartKeys.begin(), apartKeys.end(), key) == apartKeys.end()) {
      apartKeys.push_back(key);
      apart.push_back({k, u->circle});
    }
  }
  if (!r) return;
  CountsInItems(asked, apart, *r);
  struct Dozen {
    std::size_t first, last;          // of `chosen`
    std::size_t units, filler, probe;  // where they start in the line
  };
  for (std::size_t from = 0; from < chosen.size();) {
    std::u32string line(1, r->letter);
    line += r->circle;
    std::vector<Dozen> dozens;
    while (from < chosen.size() && dozens.size() < kMostDozens) {
      Dozen d{from, from, 0, 0, 0};
      line += U' ';
      d.units = line.size();
      std::size_t characters = 0;
      while (d.last < chosen.size() && d.last - d.first < kDozen) {
        const std::size_t size = asked[chosen[d.last]].unit.size();
        if (characters + size + (kDozen - (d.last - d.first) - 1) > kMostCharacters) break;
        characters += size;
        line += asked[chosen[d.last++]].unit;
      }
      if (d.last == d.first) {  // a unit too long to stand in a dozen
        ++from;
        line.pop_back();
        continue;
      }
      d.filler = line.size();
      line.append(kDozen - (d.last - d.first), r->letter);
      d.probe = line.size();
      line += r->circle;
      dozens.push_back(d);
      from = d.last;
    }
    if (dozens.empty()) continue;
    std::vector<std::size_t> edges{0, 3, line.size()};
    for (const Dozen& d : dozens) edges.insert(edges.end(), {d.units - 1, d.units, d.filler, d.probe, d.probe + 2});
    const ShapedPart part = LayOutReadAt(line, std::move(edges));
    if (DottedCircles(part, 0, 3) != 1) return;
    for (const Dozen& d : dozens) {
      if (DottedCircles(part, d.units, d.filler) != 0 || DottedCircles(part, d.probe, d.probe + 2) != 0) continue;
      Syllables one;
      one.proved = true;
      one.count = one.after = 1;
      for (std::size_t k = d.first; k < d.last; ++k) {
        const UnitAsked& a = asked[chosen[k]];
        std::u32string kept(1, static_cast<char32_t>(a.script));
        kept += a.unit;
        t.syllables.Keep(std::move(kept), one);
      }
    }
  }
}

std::vector<std::string> LayoutProofs::CountsOfUnits(std::span<const UnitAsked> asked) const {
  std::vector<Unit> units;
  for (const UnitAsked& a : asked) units.push_back(UnitOf(a.unit, a.script, a.context));
  CountsOfAll(asked);
  std::vector<std::string> counts;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const UnitAsked& a = asked[k];
    const int script = a.script != 0 ? a.script : QChar::script(a.unit[0]);
    const Syllables* s = units[k].advance < 0 ? nullptr : SyllablesOf(a.unit, a.script, script, a.context, units[k]);
    if (!s) {
      counts.emplace_back();
    } else if (!units[k].circle) {
      counts.push_back("count " + std::to_string(s->count));
    } else {
      counts.push_back("before " + std::to_string(s->before) + " after " + std::to_string(s->after) + " bare " +
                       std::to_string(s->bare.advance) +
                       (s->bare.left == units[k].left ? " same left" : " other left"));
    }
  }
  return counts;
}

int LayoutProofs::JoinsAfterVirama(std::u32string_view prior, bool priorCircle, bool priorBare,
                                   std::u32string_view next, int script, std::u32string_view letterBefore) const {
  UnitTables& t = Units();
  // A virama after a sign ends its syllable where one after a letter or alone joins the letter after
  // it, and joined, the letters after it may take other forms (no reph): kept by the two.
  auto key = std::make_pair(std::u32string(prior) += next, priorCircle + priorBare);
  if (const auto it = t.joins.find(key); it != t.joins.end()) return it->second;
  // What the two count together against what each counts alone.
  const int before = QChar::script(prior[0]) > QChar::Script_Common ? 0 : script;
  const std::u32string_view context = before ? letterBefore : std::u32string_view();
  Unit kind;
  kind.circle = priorCircle;
  const std::u32string both = std::u32string(prior) += next;
  // A copy of the first: asking for the others may let its entry go.
  const Syllables* asked = SyllablesOf(prior, before, script, context, kind);
  const std::optional<Syllables> p = asked ? std::optional(*asked) : std::nullopt;
  const int first = p ? (priorCircle ? p->after : p->count) : -1;
  const Syllables* n = first < 0 ? nullptr : SyllablesOf(next, 0, script, {}, Unit{});
  const int second = n ? n->count : -1;
  const Syllables* pn = second < 0 ? nullptr : SyllablesOf(both, before, script, context, kind);
  const int joined = pn ? first + second - (priorCircle ? pn->after : pn->count) : -1;
  signed char joins = joined == 0 || joined == 1 ? static_cast<signed char>(joined) : -1;
  if (joins >= 0) {
    // The two as wide together as apart, with the same glyphs at their ends.
    const Unit a = UnitOf(prior, before, context), b = UnitOf(next, 0, {}), ab = UnitOf(both, before, context);
    if (a.advance < 0 || b.advance < 0 || ab.advance != a.advance + b.advance || ab.left != a.left ||
        ab.right != b.right || (b.beforeRight != UnitGlyph{} && ab.beforeRight != b.beforeRight))
      joins = -1;
  }
  const CircleReference* r = joins >= 0 && priorBare ? ReferenceOf(script, 0, {}) : nullptr;
  if (r && p->before >= 0 && p->before <= 13) {
    // Without the first circle before: after the reference, the space and letters where it is left out.
    std::u32string line(1, r->letter);
    line += r->circle;
    line += U' ';
    line.append(static_cast<std::size_t>(13 - p->before), r->letter);
    const std::size_t at = line.size();
    line += both;
    ShapedPart part;
    {
      const KeepLaidOutCount keep;
      ++unitLayouts;
      part = layout_.LayOutPart(line, GraphemeBounds(line), false);
    }
    const Unit b = UnitOf(next, 0, {});
    Unit ab;
    if (!ReadUnit(part, at, line.size(), ab) || b.advance < 0 || ab.advance != p->bare.advance + b.advance ||
        ab.left != p->bare.left || ab.right != b.right)
      joins = -1;
  } else if (priorBare) {
    joins = -1;
  }
  t.joins.emplace(std::move(key), joins);
  return joins;
}

namespace {
bool circleCountsBounded = true;  // SetCircleCountsBounded
}  // namespace

bool LayoutProofs::CircleCountsBounded() { return circleCountsBounded; }
void LayoutProofs::SetCircleCountsBounded(bool on) { circleCountsBounded = on; }

bool LayoutProofs::BoundedAlong(CircleRun& run, std::u32string_view unit, int before, std::u32string_view prior,
                                const Unit& u) const {
  const int size = static_cast<int>(unit.size());
  // Past a circle left out, the letter after a virama is proved to join or not with it.
  if (run.lastBare || size >= kSyllableCount) return false;
  UnitTables& t = Units();
  t.key.assign(1, static_cast<char32_t>(before));
  t.key += unit;
  const Syllables* known = t.syllables.Find(t.key);
  if (known && !known->proved) known = nullptr;
  // A letter after a virama or a joiner may join the syllable before, counting one less: so far as the
  // walk proved it, by the two.
  const bool afterVirama = !prior.empty() && QChar::isLetter(unit[0]) &&
                           (QChar::combiningClass(prior.back()) == 9 || prior.back() == 0x200C || prior.back() == 0x200D);
  int joinsLeast = 0, joins = afterVirama ? 1 : 0;
  if (afterVirama && known && !u.circle) {
    const auto it = t.joins.find({std::u32string(prior) += unit, run.lastCircle ? 1 : 0});
    if (it != t.joins.end() && it->second >= 0) joinsLeast = joins = it->second;
  }
  // Any other letter starts a syllable: a unit that starts with one counts one at least.
  const int starting = !afterVirama && QChar::isLetter(unit[0]) ? 1 : 0;
  if (!u.circle) {
    // Laid out alone without a circle, none of its script's marks after its first character starts a
    // syllable (with no letter before it, one would stand on a circle): at most one for each other.
    int script = 0, others = 0;
    for (std::size_t k = 0; k < unit.size(); ++k) {
      const char32_t c = unit[k];
      if (!script && QChar::script(c) > QChar::Script_Common) script = QChar::script(c);
      others += k == 0 || !QChar::isMark(c) || QChar::script(c) != script ? 1 : 0;
    }
    const int most = known ? known->count - joinsLeast : others, least = known ? known->count - joins : starting;
    run.unproved = run.unproved || most != least || !known || joins != joinsLeast;
    run.since = static_cast<signed char>((run.since + std::max(0, least)) % kSyllableCount);
    run.spread = static_cast<signed char>(std::min(kSyllableCount, run.spread + most - std::max(0, least)));
    run.lastCircle = false;
    return true;
  }
  if (QChar::isMark(unit[0]) || (known && known->before < 0)) return false;
  // Its first circle's syllable stands `first` to `last` syllables after the circle kept last; it is
  // kept where no multiple of 15 lies between.
  const int before0 = known ? known->before : 0, before1 = known ? known->before : size - 1;
  const int first = run.since + before0 + 1 - joins, last = run.since + run.spread + before1 + 1;
  if (run.spread >= kSyllableCount || first <= 0 || (first - 1) / kSyllableCount != last / kSyllableCount) return false;
  // The circles after its first stand fewer than 15 syllables on: all kept, the count goes on from its last.
  run.since = static_cast<signed char>(known ? known->after : 0);
  run.spread = static_cast<signed char>(known ? 0 : size - 1);
  run.unproved = !known;
  run.lastCircle = true;
  return true;
}

bool LayoutProofs::CirclesAlong(CircleRun& run, bool starts, std::u32string_view unit, int before, int script,
                                std::u32string_view letterBefore, std::u32string_view prior, const Unit& u,
                                Unit& placed, const ExactRun* exact) const {
  placed = u;
  if (exact && !starts && run.since >= 0) {
    if (BoundedAlong(run, unit, before, prior, u)) return true;
    if (run.unproved && !(*exact)(run)) return false;
  }
  if (run.unproved && !starts) return false;  // what follows is proved of a count proved
  const std::u32string_view context = before ? letterBefore : std::u32string_view();
  if (starts) run = CircleRun{};
  const bool lastCircle = run.lastCircle, lastBare = run.lastBare;
  run.lastCircle = u.circle;
  run.lastBare = false;
  if (run.since == CircleRun::kUnknown) return !u.circle;
  // Before the run's first circle nothing counts, and that one is kept.
  if (run.since == CircleRun::kNone && !u.circle) return true;
  int joined = 0;
  if (run.since != CircleRun::kNone && !prior.empty() && QChar::combiningClass(prior.back()) == 9 &&
      QChar::isLetter(unit[0])) {
    if (u.circle) {
      // Its letter joins the syllable before or not: its first circle stands where it is kept, or left
      // out, either way, or it is refused. What follows counts from its last circle all the same.
      const Syllables* s = SyllablesOf(unit, before, script, context, u);
      if (!s || s->before < 0) return false;
      const int at = run.since + s->before + 1;
      if (at % kSyllableCount == 0 || (at - 1) % kSyllableCount == 0) return false;
      run.since = s->after;
      return true;
    }
    joined = JoinsAfterVirama(prior, lastCircle, lastBare, unit, script, letterBefore);
    if (joined < 0) return false;
  }
  const Syllables* s = SyllablesOf(unit, before, script, context, u);
  if (!s) {
    // The run's first circle is kept all the same; what follows counts from a place not known.
    if (run.since != CircleRun::kNone) return false;
    run.since = CircleRun::kUnknown;
    return true;
  }
  if (!u.circle) {
    run.since = static_cast<signed char>((run.since + s->count - joined) % kSyllableCount);
    return true;
  }
  // Its first circle is left out where it stands a multiple of 15 on.
  if (run.since != CircleRun::kNone) {
    if (s->before < 0) return false;
    if ((run.since + s->before + 1) % kSyllableCount == 0) {
      placed = s->bare;
      run.lastBare = true;
    }
  }
  run.since = s->after;
  return true;
}

void LayoutProofs::CirclesFromItemStart(CircleRun& run, std::u32string_view rest) const {
  run = CircleRun{};
  if (rest.empty() || !QChar::isMark(rest[0])) return;
  // Marks that start an item stand on a circle, the run's first, so kept; what follows counts from
  // its last circle.
  Unit kind;
  kind.circle = true;
  const Syllables* s = SyllablesOf(rest, 0, QChar::script(rest[0]), {}, kind);
  run.since = s ? s->after : CircleRun::kUnknown;
  run.lastCircle = true;
}

bool LayoutProofs::BareUnitsMeet(std::u32string_view context, std::u32string_view a, const Unit& ua,
                                 std::u32string_view b, const Unit& ub) const {
  // Laid out where the bare one's circle is left out: after the reference, the space and letters
  // enough that its first circle stands 15 syllables on (the left one's syllables before it, or the
  // right one's and all of the left one's, as counted along the line).
  if (ua.bare == ub.bare || (ub.bare && ua.circle)) return false;
  int script = 0;
  for (const std::u32string_view v : {context, a, b})
    for (char32_t c : v)
      if (!script && QChar::script(c) > QChar::Script_Common) script = QChar::script(c);
  const CircleReference* r = ReferenceOf(script, 0, {});
  if (!r) return false;
  UnitTables& t = Units();
  auto syllables = [&](std::u32string_view unit) {
    std::u32string key(1, static_cast<char32_t>(QChar::script(unit[0]) > QChar::Script_Common ? 0 : script));
    key += unit;
    const Syllables* s = t.syllables.Find(key);
    return s && s->proved ? s : nullptr;
  };
  const Syllables* sa = syllables(a);
  const Syllables* sb = ub.bare ? syllables(b) : nullptr;
  if (!sa || (ub.bare && !sb)) return false;
  const int filler = ua.bare ? 13 - sa->before : 13 - sa->count - sb->before;
  if (filler < 0 || (ua.bare && sa->before < 0) || (ub.bare && sb->before < 0)) return false;
  std::u32string line(1, r->letter);
  line += r->circle;
  line += U' ';
  line.append(static_cast<std::size_t>(filler), r->letter);
  const std::size_t at = line.size(), mid = at + a.size();
  line += a;
  line += b;
  ShapedPart part;
  {
    const KeepLaidOutCount keep;
    ++unitLayouts;
    part = layout_.LayOutPart(line, GraphemeBounds(line), false);
  }
  Unit first, second;
  const bool kept = ReadUnit(part, at, mid, first) && ReadUnit(part, mid, line.size(), second) &&
                    first.advance == ua.advance && second.advance == ub.advance && first.right == ua.right &&
                    second.left == ub.left;
  return RememberMeeting(MeetingOf(ua, ub, 0), kept);
}

}  // namespace gdi

std::vector<std::size_t> TextUnitEnds(HDC h, const std::u32string& text) {
  gdi::DcObj* dc = gdi::GetDC(h);
  if (!dc) return {};
  auto m = gdi::BeginTextCall(*dc);
  if (m->BoxGlyphs()) return {};
  const gdi::LayoutProofs& proofs = static_cast<const gdi::QtMetrics&>(*m).Layout().Proofs();
  std::vector<std::size_t> ends;
  std::uint64_t hash = 0;
  int script = 0;
  for (std::size_t i = 0; i < text.size(); i = ends.back()) {
    const std::size_t e = proofs.UnitEnd(text, i, hash, script);
    // Its hash is the one its kept unit is found by, its script its first character's.
    const bool found = hash == gdi::LayoutProofs::UnitHash(std::u32string_view(text).substr(i, e - i)) &&
                       script == QChar::script(text[i]);
    ends.push_back(found ? e : text.size());
  }
  return ends;
}

std::size_t TextItemStartsLaidOut() { return gdi::LayoutProofs::ItemStartLayouts(); }

std::size_t TextSyllableCountsLaidOut() { return gdi::syllableCountLayouts; }
std::size_t TextSyllableCountCharacters() { return gdi::syllableCountCharacters; }

void SetCountUnitsAlone(bool on) { gdi::unitsCountedAlone = on; }
void SetBoundCircleCounts(bool on) { gdi::LayoutProofs::SetCircleCountsBounded(on); }
void SetProveMeetingsByPieces(bool on) { gdi::meetingsByPieces = on; }
void SetUnitMeetingsKept(std::size_t most) { gdi::LayoutProofs::meetingsKeptForTests = most; }

std::vector<std::string> TextSyllableCounts(HDC h, const std::vector<std::u32string>& units,
                                            const std::u32string& letter) {
  gdi::DcObj* dc = gdi::GetDC(h);
  if (!dc) return {};
  auto m = gdi::BeginTextCall(*dc);
  if (m->BoxGlyphs()) return {};
  std::vector<gdi::LayoutProofs::UnitAsked> asked;
  for (const std::u32string& u : units) {
    const bool common = QChar::script(u[0]) <= QChar::Script_Common;
    asked.push_back(
        {u, common ? std::u32string_view(letter) : std::u32string_view(), common ? QChar::script(letter[0]) : 0});
  }
  return static_cast<const gdi::QtMetrics&>(*m).Layout().Proofs().CountsOfUnits(asked);
}

long long TextItemStart(HDC h, char32_t letter, const std::u32string& rest, bool fresh) {
  gdi::DcObj* dc = gdi::GetDC(h);
  if (!dc) return -1;
  auto m = gdi::BeginTextCall(*dc);
  if (m->BoxGlyphs()) return -1;
  return static_cast<const gdi::QtMetrics&>(*m).Layout().Proofs().ItemStart(letter, rest, fresh).advance;
}
