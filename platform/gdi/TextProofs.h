#pragma once
// Private to platform/gdi: what a font is proved to do as Qt lays it out, where the line layout's
// cutter and the sums of advances rely on it (see TextShaperInternal.h for the words). Each proof
// lays out lines of the characters concerned once per font, whole and as the cutter would cut them,
// and compares them glyph for glyph; what is not proved is shaped as Qt shapes it. Its tables are
// the font's own (let go with the font); what it hands out lives until the next text call begins.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi/TextShaperInternal.h"

namespace gdi {

struct UnspacedScript;

// A table bounded by a count that keeps what is asked again: each key counts its uses since the
// clock's hand last passed it (up to kMostUses). When full, the hand goes round the keys, taking one
// use from each it passes, and a key it finds without one goes for the new key, which starts with
// none. So a line of new words, each asked once, pushes out its own kind first, not what the lines
// before it keep asking for, and the table never holds more than its count.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class KeptByUse {
public:
  static constexpr std::uint8_t kMostUses = 3;
  explicit KeptByUse(std::size_t most) : most_(most > 0 ? most : 1) {}
  KeptByUse(const KeptByUse&) = delete;
  KeptByUse& operator=(const KeptByUse&) = delete;
  // Valid until the next Keep.
  const Value* Find(const Key& key) {
    const auto it = kept_.find(key);
    if (it == kept_.end()) return nullptr;
    Entry& e = it->second;
    if (e.uses < kMostUses) ++e.uses;
    return &e.value;
  }
  // Lets go of every key.
  void Clear() {
    kept_.clear();
    ring_.clear();
    hand_ = 0;
    keyBytes_ = 0;
  }
  // A key not kept: kept with its value.
  void Keep(Key key, const Value& value) {
    if (kept_.count(key)) return;
    std::size_t at = ring_.size();
    if (kept_.size() >= most_) {
      for (;; hand_ = (hand_ + 1) % ring_.size()) {
        Entry& e = ring_[hand_]->second;
        if (e.uses == 0) break;
        --e.uses;
      }
      at = hand_;
      hand_ = (hand_ + 1) % ring_.size();
      keyBytes_ -= KeyBytes(ring_[at]->first);
      kept_.erase(kept_.find(ring_[at]->first));
    }
    keyBytes_ += KeyBytes(key);
    auto* added = &*kept_.emplace(std::move(key), Entry{value, 0}).first;
    if (at == ring_.size())
      ring_.push_back(added);
    else
      ring_[at] = added;
  }
  std::size_t Size() const { return kept_.size(); }
  // What its keys hold on the heap, of Bytes.
  std::size_t KeyBytes() const { return keyBytes_; }
  // What it holds on the heap.
  std::size_t Bytes() const { return HashMapHeldBytes(kept_) + HeldBytes(ring_) + keyBytes_; }
  // Each kept key and value (for tests).
  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& [key, e] : kept_) f(key, e.value);
  }

private:
  struct Entry {
    Value value;
    std::uint8_t uses = 0;
  };
  using Map = std::unordered_map<Key, Entry, Hash>;
  static std::size_t KeyBytes(const Key& key) {
    if constexpr (std::is_same_v<Key, std::u32string>)
      return HeldBytes(key);
    else
      return 0;
  }
  std::size_t most_;
  Map kept_;
  std::vector<typename Map::value_type*> ring_;  // the keys in the clock's order (a node stays put)
  std::size_t hand_ = 0;
  std::size_t keyBytes_ = 0;
};

class LayoutProofs {
public:
  explicit LayoutProofs(const LineLayout& layout) : layout_(layout) {}
  LayoutProofs(const LayoutProofs&) = delete;
  LayoutProofs& operator=(const LayoutProofs&) = delete;

  // ---- Characters that keep their own advances (the sums of a long centred line) ----
  // Whether each character of `alphabet` (sorted, distinct, each MayKeepOwnAdvance) keeps one
  // advance in a line of any of them: a letter its own, a character common to scripts the one it
  // takes after the letters of each script (Qt gives it the script, and so the face, of the letter
  // before it, across other such characters). Proved once per alphabet by one line laid out whole
  // holding every ordered pair of its characters, and every pair of its common ones after a letter
  // of each script: every character one piece of one glyph, each time at the same glyph and
  // advance (no kerning, ligature or contextual form between any two). A combining mark in it is
  // proved on each of its letters, the two one piece (composed or not), and adds to the letter
  // what that piece is wider. An Arabic letter (OwnAdvanceJoining) keeps one advance per joining
  // form, the forms Unicode's joining gives it beside its neighbours; two letters a ligature joins
  // (lam and alef) one per form of the two, the second adding nothing, and which pairs join so is
  // the same wherever they stand. Those are proved on the same line holding besides every ordered
  // three of its Arabic letters and every pair of them alone, so a ligature of three letters or a
  // form chosen by letters further off shows as a piece of more characters or as two advances of
  // one key; marks beside Arabic are not proved. Kept per font, a proved alphabet answering for its
  // own subsets; one handed out lives until the next text call begins, even where later alphabets
  // push it out of the few kept. Null where it is not so.
  struct OwnAdvances {
    std::u32string alphabet;
    std::vector<int> scripts;        // the scripts of its letters, sorted
    std::vector<long long> advance;  // in 64ths of a pixel: [character * scripts + script before it]
    std::vector<long long> withMark;  // none, or [letter * size + mark]: what the mark adds
    // None, or of Arabic letters: [letter * 4 + form] (form: 2 joins the one before, 1 the one
    // after), -1 unmet; [first * size + second]: -1 unmet, 1 a ligature joins them, 0 none; the
    // ligatures' advances, sorted by (first * size + second) * 4 + the form of the two.
    std::vector<long long> formed;
    std::vector<signed char> ligates;
    std::vector<std::pair<std::size_t, long long>> ligature;
    // The glyph and face each Arabic letter took in each form, as `formed` (none where unmet); of
    // LayoutProofs::ArabicForms only, those each other character took, as `advance`, and whether
    // every glyph stood on the baseline.
    std::vector<std::pair<const QRawFont*, quint32>> glyph, formedGlyph;
    bool glyphsOnBaseline = true;
    static constexpr long long kUnproved = std::numeric_limits<long long>::min();
    bool proved = false;
    static constexpr std::size_t kKept = 16;       // alphabets kept, proved or not
    static constexpr std::size_t kMostChars = 64;  // a larger alphabet is not proved
  };
  static bool MayKeepOwnAdvance(char32_t c);
  // A control, format character, unassigned code point or line or paragraph separator.
  static bool ControlOrSeparator(char32_t c);
  // A combining diacritical mark: it keeps no advance of its own, and adds one to the letter it
  // stands on, proved per letter and mark.
  static bool OwnAdvanceMark(char32_t c) { return c >= 0x300 && c < 0x370; }
  // An Arabic letter that keeps an advance per joining form: 2 joins both ways, 1 only the letter
  // before it; 0 any other character.
  static int OwnAdvanceJoining(char32_t c);
  // The joining form and ligature of the Arabic letter at i of a line: the one rule by which the
  // proof reads its lines, a line is admitted (JoinsAsProved) and its advances are summed
  // (TextCut.cpp's OwnAdvanceSums). Two letters side by side meet where no item of Qt's starts
  // between them; a ligature joins two that meet where `pair` says so, and its second takes no form
  // of its own (its first holds it). A letter joins the one after where it joins both ways and they
  // meet; its form is 2 where the letter before joins it, + 1 where it, or the second letter of the
  // ligature it starts, joins the one after. `joining(j)`: OwnAdvanceJoining of character j, 0 past
  // the line's end (nonzero at i); `itemStarts(j)`: whether an item starts at j, asked only of i,
  // i + 1 and i + 2; `pair(j)`: of letters j, j + 1 that meet, a ligature's number (>= 0), kApart
  // or kUnmet.
  struct ArabicForm {
    static constexpr int kApart = -1, kUnmet = -2, kSecond = -3;
    // The ligature it starts (pair's number), kApart; kSecond; kUnmet: the proof never met it so.
    int ligature = kApart;
    std::size_t form = 0;
    template <class Joining, class ItemStarts, class Pair>
    [[gnu::always_inline]] static ArabicForm At(std::size_t i, Joining&& joining, ItemStarts&& itemStarts, Pair&& pair) {
      const int joinsBefore = i > 0 ? joining(i - 1) : 0;
      const bool meetsBefore = joinsBefore && !itemStarts(i);
      const int before = meetsBefore ? pair(i - 1) : kApart;
      if (before == kUnmet) return {kUnmet, 0};
      if (before >= 0) return {kSecond, 0};
      const bool meetsAfter = joining(i + 1) && !itemStarts(i + 1);
      const int after = meetsAfter ? pair(i) : kApart;
      if (after == kUnmet) return {kUnmet, 0};
      const bool joinsAfter = after >= 0 ? joining(i + 1) == 2 && joining(i + 2) && !itemStarts(i + 2)
                                         : meetsAfter && joining(i) == 2;
      return {after, std::size_t{meetsBefore && joinsBefore == 2 ? 2u : 0u} + (joinsAfter ? 1u : 0u)};
    }
  };
  const OwnAdvances* OwnAdvancesOf(const std::u32string& alphabet) const;
  // Of an alphabet of the space and Arabic letters that join (sorted), one advance and glyph each
  // letter takes per joining form and one the space takes after them, as lines of every ordered
  // three of the letters and of each alone and every pair between spaces, read right to left,
  // show them (ProveForms over them), each glyph on its baseline where the one before it ends; read
  // from one ask of each line's runs, a letter a glyph but for alef after lam, which every Arabic
  // face joins into one (a line that bears that out otherwise refuses). Null where not proved.
  // Once per font: it lays out about 48,000 characters, some 350M instructions. Each ask is a part
  // of the alphabet the caller would lay out without it (with what goes with it, some 70K
  // instructions, of which the proof saves about two thirds), and the proof runs only once such
  // parts show it will repay itself: at the kArabicPartsRepaying-th ask (null before), when they
  // have cost about 40% of it, and the next 8,000 or so repay it. So a window of a few Arabic words
  // never pays for it, and a grid's pages of them soon do.
  const OwnAdvances* ArabicForms(const std::u32string& alphabet) const;
  static constexpr std::size_t kArabicPartsRepaying = 2000;
  // The advance-sums road's one predicate: whether a line's width, and where each character stands
  // in it, is the sum of its characters' own advances (OwnAdvances). It rests on one assumption
  // about Qt's layout: a character of a proved alphabet takes, wherever it stands in a line of that
  // alphabet, the advance it took in the proof line, as long as nothing joins it across the end of
  // one of Qt's items (QtItemCaps: levels, scripts, the 4,096-unit cap). So a line is summable where
  // its first character is a letter, each is MayKeepOwnAdvance (all below kCharsBelow), at most
  // kMostChars distinct ones, their alphabet is proved, and each combining mark stands on a letter it
  // was proved with, and each Arabic letter stands in a form, and beside letters, the proof met
  // (JoinsAsProved). GdiShapedText.LongCentredLinesCutToTheirBoxDrawAsWhole checks the assumption
  // against the line laid out whole, GdiShapedText.LinesAcrossQtsItemsDrawAsQtDrawsThem across Qt's
  // item ends against Qt's drawing. `caps`: where Qt's items end for their length (sorted), which nothing
  // joins across. Sets `alphabet` (sorted); null where the line is not so.
  static constexpr char32_t kCharsBelow = 0x800;
  const OwnAdvances* SummableLine(const std::u32string& line, std::u32string& alphabet,
                                  std::span<const std::size_t> caps = {}) const;
  // The same road's predicate script by script (words of several scripts, whose alphabets one
  // proof would not hold, or with emoji pictures among them): whether each character below
  // kCharsBelow keeps the advance the proof of its script gives it (OwnAdvancesOf of the script's
  // letters with the line's characters common to scripts, and its combining marks where the script
  // joins none). It rests on SummableLine's assumption and one more: Qt shapes nothing across a
  // change of script (an item starts there, QtItemCaps), and a character common to scripts takes the
  // script, so the face and the advance, of the letters before it. A picture (a pictograph past
  // kCharsBelow, kEmojiPresentation after it or not) is left to the caller, which proves it as a unit
  // (UnitOf, UnitsMeet); the forms and ligatures of its Arabic letters, and the marks on its letters,
  // the caller looks up in the proofs as it sums them, refusing what they never met.
  // GdiShapedText.ScriptSumsPlaceRandomLinesAsLaidOutWhole checks it against the line laid out
  // whole. A line of one script and no picture is SummableLine's: false. Sets
  // `alphabet` (sorted, below kCharsBelow), its letters' `scripts` (sorted) and each one's proof.
  static constexpr char32_t kEmojiPresentation = 0xFE0F;
  bool SummableByScripts(const std::u32string& line, std::u32string& alphabet, std::vector<int>& scripts,
                         std::vector<const OwnAdvances*>& proofs) const;
  // Of a line of a proved alphabet: whether each Arabic letter takes a joining form, and joins a
  // ligature, as the proof met it (ArabicForm, items ending at `caps`).
  static bool JoinsAsProved(const OwnAdvances& own, std::u32string_view line, std::span<const std::size_t> caps);

  // ---- Units larger than a character (the sums of a long centred line of shaped scripts) ----
  // A unit is a syllable as its font shapes it (SyllableEnd: a cluster, with the clusters
  // JoinsSyllable joins to it), so a conjunct, a stack or an emoji's picture is one. A letter's unit
  // (its first character a letter of a script) takes, laid out alone, one advance; a unit common to
  // scripts (a space, a digit, a sign, a picture) the one it takes after a letter of the script
  // before it, in the face Qt gives it there. Each is laid out once per font and kept (a count
  // bounds them: kUnitsKept). A line's width is the sum of its units' advances where each two side
  // by side keep them: proved once per font and kind of meeting, the glyphs that meet (the two
  // last of the one on the left, the first of the one on the right, as each is laid out alone) and
  // how their levels stand, by a layout of the first two units met so (after the letter before
  // them where the first is common to scripts), each unit's pieces as wide as its advance. Kerning
  // is between the glyphs that meet, and a contextual form across a syllable's edge changes them,
  // so it shows as a meeting refused. Qt's items (QtItemCaps) end apart from the units' meetings
  // for the sums' caller to ask. The units' road admits a line by these alone (UnitOf, UnitsMeet,
  // UnitAcrossItems, asked unit by unit as its walk sums them);
  // GdiShapedText.UnitSumsPlaceRandomLinesAsQtDrawsThem checks them against Qt's drawing.
  using UnitGlyph = std::pair<const void*, std::uint32_t>;  // a face and its glyph
  struct Unit {
    long long advance = -1;  // in 64ths of a pixel; -1: no advance of its own (pieces across, not at 64ths)
    UnitGlyph left{}, right{}, beforeRight{};  // its glyphs at its ends, as laid out alone
    // It holds a dotted circle its shaper set (marks on no letter, as on a space). Qt's shaper leaves
    // the circle out where the one before it in the same shaping run stands a multiple of 15
    // syllables back (it tells them apart by a count that wraps): such a unit is as wide in a line as
    // alone only as the first of its run (where it starts one of Qt's items).
    bool circle = false;
    // As it stands where its shaper leaves its first circle out (CirclesAlong): advance and end glyphs
    // as laid out so.
    bool bare = false;
  };
  // Meetings are kept by far more than units: a line of new words meets each new unit's neighbours,
  // and a meeting pushed out is laid out again when met (16,384 of them kept, a line of 100,000
  // characters of random Devanagari letters and signs proved some 4,000 meetings again and again).
  static constexpr std::size_t kUnitsKept = 8192, kUnitMeetingsKept = 65536, kItemStartsKept = 1024;
  // SetUnitMeetingsKept's count (0: none set): where set, every meeting is looked for in the kept ones,
  // not first in slots or among quick meetings.
  static inline std::size_t meetingsKeptForTests = 0;
  static std::size_t UnitMeetingsKept() { return meetingsKeptForTests ? meetingsKeptForTests : kUnitMeetingsKept; }
  // How many lines the units and their meetings have laid out so far: a line that needs more than
  // a few hundred (ideographs, each a unit of its own) is not summed so.
  std::size_t UnitLayouts() const { return unitLayouts; }
  // Whether a unit may keep an advance: not an ideograph, kana or Hangul syllable (thousands of
  // units of one character); no joining letter, mirrored sign, control, format character,
  // separator or picture of several pictures (a skin tone, a joined sequence) in it.
  static bool UnitMayKeepAdvance(std::u32string_view unit);
  // A letter's unit (`context` empty) alone, or a unit common to scripts after the letter's unit
  // `context` of `script`.
  Unit UnitOf(std::u32string_view unit, int script, std::u32string_view context) const;
  // Whether `a` then `b` (their units `ua`, `ub`; `context` the letter's unit before `a` where `a` is
  // common to scripts) keep their advances side by side; `levels`: 0 both at one even level, 1 at one
  // odd level, 2 at two levels.
  bool UnitsMeet(std::u32string_view context, std::u32string_view a, const Unit& ua, std::u32string_view b,
                 const Unit& ub, int levels) const;
  // A unit new to a line, for UnitsOfAll: as UnitOf's arguments.
  struct UnitAsked {
    std::u32string_view unit, context;
    int script;
  };
  // The unit where it is kept (UnitOf); none where it is new. `hash`: UnitHash(unit), where known.
  std::optional<Unit> KnownUnit(std::u32string_view unit, int script) const;
  std::optional<Unit> KnownUnit(std::u32string_view unit, int script, std::uint64_t hash) const {
    if (const Unit* u = FoundUnit(unit, script, hash)) return *u;
    return std::nullopt;
  }
  // As KnownUnit, where it is kept: valid until the next unit is asked or kept.
  const Unit* FoundUnit(std::u32string_view unit, int script, std::uint64_t hash) const {
    // Asked at every unit of a line: the unit met last in its slot answers most.
    if (const UnitSlot* slot = SlotOf(unit, script, hash);
        slot && slot->size == unit.size() + 1 && slot->key[0] == static_cast<char32_t>(script)) {
      bool same = true;
      for (std::size_t k = 0; same && k < unit.size(); ++k) same = slot->key[k + 1] == unit[k];
      if (same) return &slot->unit;
    }
    return KeptUnit(unit, script, hash);
  }
  // `h`: the hash of the characters before `unit`, to go on from.
  static std::uint64_t UnitHash(std::u32string_view unit, std::uint64_t h = 0) {
    for (char32_t c : unit) h = (h ^ c) * 0x100000001B3ull;
    return h;
  }
  // The end of the unit that starts at i of t (SyllableEnd, a function of the characters from i to
  // the one it ends before), found again by those characters, one at a time: a line asks at every
  // unit, and its units are few. `hash`: UnitHash of the unit; `script`: its first character's.
  std::size_t UnitEnd(std::u32string_view t, std::size_t i, std::uint64_t& hash, int& script) const;
  // A letter's unit of one or two characters (of the Basic Multilingual Plane) at i of t, found by
  // the characters from i to the one after it alone: one look-up where a line asks at every unit
  // (UnitEnd and the unit's own). Null where not kept so; `size`: its characters. Kept by
  // KeepQuickUnit, once a unit is found the long way.
  struct QuickUnit {
    int script = 0;          // its first character's; 0: common to scripts
    std::uint32_t ends = 0;  // its glyphs at its ends, as a number (QuickMet)
    Unit unit;
  };
  // Also a unit of one character common to scripts (a space between words) after a letter's of
  // `before` (its script; 0: none), as UnitOf keeps it.
  [[gnu::always_inline]] const QuickUnit* QuickUnitAt(std::u32string_view t, std::size_t i, std::size_t& size,
                                                      int before = 0) const {
    const std::size_t n = t.size();
    if (i + 1 >= n || t[i] > 0xFFFF || t[i + 1] > 0xFFFF) return nullptr;
    const UnitTables& tables = Units();
    if (const QuickUnit* q = FindQuick(tables, QuickKey(t[i], t[i + 1], 0, 1))) {
      size = 1;
      return q;
    }
    if (i + 2 < n && t[i + 2] <= 0xFFFF)
      if (const QuickUnit* q = FindQuick(tables, QuickKey(t[i], t[i + 1], t[i + 2], 2))) {
        size = 2;
        return q;
      }
    if (before == 0) return nullptr;
    if (const QuickUnit* q = FindQuick(tables, QuickKey(t[i], t[i + 1], static_cast<char32_t>(before), kCommonAfter))) {
      size = 1;
      return q;
    }
    return nullptr;
  }
  // The letter's unit [i, e) of t (UnitOf with no context: `u`, `script` its first character's),
  // kept for QuickUnitAt where it may be found so.
  // With `before` (a script), the unit [i, e) common to scripts after a letter's of that script.
  void KeepQuickUnit(std::u32string_view t, std::size_t i, std::size_t e, int script, const Unit& u,
                     int before = 0) const {
    const std::size_t size = e - i;
    if (size < 1 || size > (before ? 1 : 2) || e >= t.size() || u.advance < 0 || u.circle || u.bare) return;
    for (std::size_t k = i; k <= e; ++k)
      if (t[k] > 0xFFFF) return;
    const std::uint64_t key = before ? QuickKey(t[i], t[i + 1], static_cast<char32_t>(before), kCommonAfter)
                                     : QuickKey(t[i], t[i + 1], size == 2 ? t[i + 2] : 0, static_cast<unsigned>(size));
    if (FindQuick(Units(), key)) return;
    const std::uint32_t ends = EndsOf(u);  // first: it may empty the tables
    UnitTables& tables = Units();
    const std::size_t at = QuickWayFor(tables.quickKeys[QuickBucketOf(key)].keys, key);
    tables.quickKeys[QuickBucketOf(key)].keys[at] = key;
    tables.quick[QuickBucketOf(key) * kQuickWays + at] = QuickUnit{before ? 0 : script, ends, u};
  }
  // Whether two quick units side by side (`a` then `b`, by their `ends`) keep their advances at
  // `levels` (as UnitsMet), where asked before: a line asks at every unit, and a meeting's own
  // look-up weighs its glyphs.
  std::optional<bool> QuickMet(std::uint32_t a, std::uint32_t b, int levels) const {
    if (meetingsKeptForTests) return std::nullopt;
    const std::uint64_t key = QuickMeetingKey(a, b, levels);
    for (const std::uint64_t k : Units().quickMet[QuickMeetingBucketOf(key)].keys)
      if ((k & ~kQuickKept) == key) return (k & kQuickKept) != 0;
    return std::nullopt;
  }
  void KeepQuickMet(std::uint32_t a, std::uint32_t b, int levels, bool kept) const {
    const std::uint64_t key = QuickMeetingKey(a, b, levels);
    auto& keys = Units().quickMet[QuickMeetingBucketOf(key)].keys;
    std::size_t at = keys.size();
    for (std::size_t k = 0; k < keys.size() && at == keys.size(); ++k)
      if ((keys[k] & ~kQuickKept) == key) at = k;
    if (at == keys.size()) at = QuickWayFor(keys, key);
    keys[at] = key | (kept ? kQuickKept : 0);
  }
  // Lays out such units together, each after its context in items of its own (a tab between two),
  // and keeps each as UnitOf would: a line of new words holds hundreds of new syllables.
  void UnitsOfAll(std::span<const UnitAsked> asked) const;
  // Whether the meeting of `ua` then `ub` is known (by UnitsMeet, UnitsMeetAll) to keep their
  // advances; none where it is new.
  std::optional<bool> UnitsMet(const Unit& ua, const Unit& ub, int levels) const {
    if (ua.advance < 0 || ub.advance < 0) return false;
    // Asked at every unit of a line: the meeting met last in its slot answers most.
    const UnitMeeting meeting = MeetingOf(ua, ub, levels);
    const MeetingSlot& slot = Units().meetingSlots[MeetingSlotOf(meeting)];
    if (slot.met && slot.meeting == meeting && !meetingsKeptForTests) return slot.kept;
    return KeptMeeting(meeting);
  }
  // A new meeting at one even level that a line asks, for UnitsMeetAll: as UnitsMeet's arguments.
  struct MeetingAsked {
    std::u32string_view context, a, b;
    Unit ua, ub;
    bool apart = false;  // proved of these characters alone: not kept, refused where not so
  };
  // Proves such meetings together: one line of all of them, each its context and its two units in
  // items of their own (a tab between two), where each unit is as wide as alone; one that is not so
  // there is laid out alone (UnitsMeet). False where one is refused. A line of new words meets
  // hundreds of new pairs of syllables: a layout each would cost most of its time.
  bool UnitsMeetAll(std::span<const MeetingAsked> asked) const;
  // How many go in one layout: reading a layout's pieces costs more than their count, so a few.
  static constexpr std::size_t kMeetingsTogether = 8;
  // A unit (of the Basic Multilingual Plane) that one of Qt's items ends inside, `split` characters
  // into it (QtItemCaps: its two sides are shaped apart, the second starting with marks broken off
  // their letter or a space, or, a conjunct split after its virama, with a letter): its first side
  // as it ends a line alone (after `context`, the letter's unit of `script` before it, where it is
  // common to scripts: a space the marks after it were broken off), the second as it starts an item
  // after a line of the first letter of the unit (or of `context`) that fills the one before
  // (ItemStart: the marks, then the letters after them as alone, or else, and where it starts with a
  // letter, the second side whole), where a line that the second side starts, with the unit after
  // it (`next`, its unit `un`, where given), shows them so. Advance -1 where not so. `placedFirst`: the
  // first side as a walk along its run placed it (its dotted circle kept or left out, CirclesAlong).
  Unit UnitAcrossItems(std::u32string_view unit, std::size_t split, int script, std::u32string_view context,
                       std::u32string_view next = {}, const Unit* un = nullptr, int levels = 0,
                       const Unit* placedFirst = nullptr) const;
  // Kept apart from the units and meetings by the letter's script and `rest` (a line asks one at each
  // of Qt's item ends, the units' table thousands of syllables: kept among them, it would go first,
  // and each costs a layout an item long). `fresh`: laid out again, whether kept or not (for tests).
  Unit ItemStart(char32_t letter, std::u32string_view rest, bool fresh = false) const;
  // How many item starts have been laid out so far (for tests).
  static std::size_t ItemStartLayouts();

  // ---- Dotted circles along one of Qt's shaping runs ----
  // Qt's shaper sets marks on no letter (a word that starts with a sign, on the space before it) on a
  // dotted circle, but leaves the circle out where the last circle it kept in its run stands a
  // multiple of 15 syllables back (it tells its syllables apart by a count that wraps). So a unit
  // holding a circle is as wide in a line as alone, or as without its first circle, by the count of
  // its shaper's syllables since the circle kept last, which a walk over a line carries unit by unit
  // (CircleRun; one of Qt's items starts a run): a unit without a circle counts one; one holding
  // circles one before its first and none after its last (only its first may go: the others stand
  // fewer than 15 back); a letter's unit after one ending in a virama none where the shaper joins the
  // two (proved per virama and letter). Each unit's count is proved once per font by one layout
  // against its script's reference (marks on a space after a letter, kept, and again 15 syllables on,
  // left out), where a unit holding circles is also read without its first; what counts otherwise is
  // refused. GdiShapedText.CentredLinesWithMarksOnSpacesDrawAsQtDrawsThem checks it against Qt's drawing.
  struct CircleRun {
    static constexpr signed char kNone = -1, kUnknown = -2;
    // Syllables since the circle kept last, modulo 15; kNone before the run's first circle, kUnknown
    // where it is not known (after a unit that an item ends inside, its second side marks).
    signed char since = kNone;
    // Where the walk only bounds the count (units whose syllables are not proved yet): it may be up to
    // `spread` more than `since` (15: any).
    signed char spread = 0;
    bool unproved = false;  // the count rests on such bounds (its units' syllables not all proved)
    bool lastCircle = false, lastBare = false;  // the unit before held one; without its first
  };
  // The exact run before a unit, where the bounds of its count leave its circle in doubt (false: not
  // proved): the walk counts its units again from where it last knew the count.
  using ExactRun = std::function<bool(CircleRun&)>;
  // Whether a walk bounds the counts of units not proved yet instead of proving them (on by default).
  static bool CircleCountsBounded();
  static void SetCircleCountsBounded(bool on);
  // Steps `run` over `unit` (its kept unit `u`; `before` as UnitOf's; `script` its letters';
  // `letterBefore` the letter's unit before it, `prior` the unit before it; `starts`: one of Qt's
  // items starts with it): `placed` is `u` as it stands there. False where that is not proved.
  // With `exact`, a unit whose syllables are not proved yet is left so where the bounds of the count
  // show every circle kept (`exact` counts the run again, proving them, where they do not): its
  // shaper's syllables split its characters, so a unit counts at most one a character (without a
  // circle, none for its script's marks), one a letter starts at least, and one holding circles at
  // most one fewer than its characters before its first and after its last.
  bool CirclesAlong(CircleRun& run, bool starts, std::u32string_view unit, int before, int script,
                    std::u32string_view letterBefore, std::u32string_view prior, const Unit& u, Unit& placed,
                    const ExactRun* exact = nullptr) const;
  // Proves the syllables of such units (as UnitsOfAll's: kept) and keeps them for CirclesAlong: those
  // of a few characters without circles a dozen at a time where each counts one, the others many to
  // a line (each unit's lines items of their own, as SyllablesOf lays them out) where each counts as
  // most such units do; the rest are left to it.
  void CountsOfAll(std::span<const UnitAsked> asked) const;
  // Each unit laid out (UnitOf) and what it counts proved as a line's walk proves those of a stretch
  // ahead (CountsOfAll, then CirclesAlong's ask of each): "" where not proved (for tests).
  std::vector<std::string> CountsOfUnits(std::span<const UnitAsked> asked) const;
  // Starts `run` at the second side of a unit one of Qt's items ends inside (`rest`, as
  // UnitAcrossItems shapes it): marks there stand on their run's first circle, counted from its last.
  void CirclesFromItemStart(CircleRun& run, std::u32string_view rest) const;

  // ---- Syllables of the scripts written without spaces, digits and signs apart ----
  // Proved once per script: every pair of the script's letters, with and without a mark between,
  // laid out in a line, where its syllables laid out alone put it, glyph for glyph. The pairs
  // that differ (a ligature, a contextual form or kerning across) are joined: never cut. A script
  // whose words are spaced (UnspacedScript::spaced) is proved of its syllables as they come in
  // words (conjuncts, a reph, vowel signs written before their consonant, stacks, signs after),
  // and only where no pair differs but beside a few characters the proof finds and refuses.
  struct AloneSyllables {
    // Each script's letters lie in its block of 128: the pairs (first letters of the two syllables)
    // are bits, asked at every syllable of a line.
    static constexpr std::size_t kBlock = 128;
    bool proved = false;
    bool digitsApart = false;  // digits among its syllables show alone as in a line (DigitsAsInLines)
    char32_t block = 0;  // its first character
    std::size_t joinedCount = 0;
    std::bitset<kBlock * kBlock> joined;
    bool Joined(char32_t a, char32_t b) const { return joined[(a - block) * kBlock + (b - block)]; }
    void Join(char32_t a, char32_t b) {
      joinedCount += !Joined(a, b);
      joined[(a - block) * kBlock + (b - block)] = true;
    }
    // An unspaced script's marks its face draws before their consonant (a vowel written first, a
    // stack's first glyph not its consonant's), placed by the glyphs of the syllable before them
    // (Noto's Khmer faces move AE right of a vowel above a narrow letter): never cut before one.
    std::bitset<kBlock> drawnFirst;
    // Whether the syllable at i of t holds no mark drawn first.
    bool NoneDrawnFirst(std::u32string_view t, std::size_t i) const;
    // A letter a face moves by the marks of the syllable before it, where it carries a mark or a
    // stack of its own (Noto's Khmer faces move RO with a sign above or below, or a stack, after sign
    // 17D0, a vowel above on RO, or a stack): [letter * kBlock + mark] (the stacker for a stack),
    // each proved when a cut first asks for it (LayoutProofs::NoneReached), never cut before one.
    // The marks and consonants its pairs were proved of, the first consonant and the stacker (0: none).
    std::u32string marks, consonants;
    char32_t firstConsonant = 0, stacker = 0;
    // After a space between the two (reachedAfterSpace), a letter bare too: [letter * kBlock + letter].
    mutable std::bitset<kBlock * kBlock> reachedAsked, reached, reachedAfterSpace;
    // A spaced script's: the letters that may start a part (a letter or digit that its face shows
    // alone without a dotted circle), and the characters its proof laid out (from `block` on: its
    // letters, marks and the virama that joins a conjunct).
    bool spaced = false;
    std::bitset<kBlock> starts;
    std::bitset<2 * kBlock> laidOut;
    // The characters its face shapes across a cut, found by the proof: never cut before a syllable
    // holding one of `refusedBefore` (a vowel sign that takes another form at a part's start), nor
    // after a cluster holding one of `refusedAfter` (a sign whose syllable moves or changes the next).
    std::bitset<2 * kBlock> refusedBefore, refusedAfter;
    // Where set, the face is proved of cuts after this character only (UnspacedScript::between): it
    // shapes across the script's other syllables.
    char32_t onlyAfter = 0;
    bool Starts(char32_t c) const { return !spaced || (c >= block && c - block < kBlock && starts[c - block]); }
    bool LaidOut(char32_t c) const { return c >= block && c - block < 2 * kBlock && laidOut[c - block]; }
    // Whether a spaced script's line may be cut between the cluster at `before` and the syllable at
    // i (its own letters there and proved, no joiner, no character of another block beside the cut,
    // none refused on its side of the cut): the proof's lines are cut where this says, and the lines
    // the cutter cuts.
    bool MayCut(std::u32string_view t, std::size_t before, std::size_t i) const;
  };
  static std::uint64_t PairKey(char32_t a, char32_t b) { return (std::uint64_t(a) << 32) | b; }
  const AloneSyllables& SyllablesAlone(int script) const;
  // Whether the syllable at i of t (of `alone`'s script, which is proved) carries no mark, nor stack,
  // by which its face moves its letter after the syllable before it (AloneSyllables::reached): each
  // letter and mark proved once, by a line of that syllable after its own letter and after the first
  // consonant, bare, with each mark and with each consonant stacked under it, as the syllable alone
  // puts it.
  // With `afterSpace`, of the syllable after a space (and a syllable before it): whether it carries
  // nothing, bare or not, by which its face moves it or the space, where the script is proved so
  // (false where not: a pair of such syllables is proved on its own, SpacesUnmoved).
  bool NoneReached(const AloneSyllables& alone, std::u32string_view t, std::size_t i, bool afterSpace = false) const;
  // Whether c is a letter (a syllable's start, with `syllableStart`) of Thai, Lao, Khmer or Myanmar
  // whose face is proved to show digits beside its syllables, and each digit, alone as in a line.
  bool DigitsBeside(char32_t c, bool syllableStart) const;
  static bool SameUnspacedScript(char32_t a, char32_t b);
  // Whether the font's own digits a, b show one at a time as side by side in a line (every pair
  // proved once).
  bool DigitsSideBySide(char32_t a, char32_t b) const;
  // Whether the font shapes the digits of a run with c beside it as it shapes them alone, so the
  // run may be cut between its digits (not so where a fraction slash makes numerators and
  // denominators of the digits on either side, or a contextual form takes them): proved once per
  // character. Bounded by a count: kDigitNeighboursKept.
  bool DigitsApartBeside(char32_t c) const;
  // Whether the cutter's parts of lines of the script's words (`letter`'s) with numbers, or emoji
  // pictures, between them (each digit, each picture a part of its own), or signs after them at
  // another level, or numbers straight after them at another level, put side by side, show as the lines laid out whole, read either way, glyph for
  // glyph: proved once per script and kind, and assumed while it is being proved.
  enum AmongWords { kDigitsApart, kPicturesApart, kSignsApart, kDigitsAfterLetters };
  bool ApartAmongWords(char32_t letter, AmongWords kind) const;
  // Whether an ellipsis's dots after the pictograph c (a cluster of one character that no colour face
  // draws: its face may be the dots' own) show, each laid out alone and put side by side as a row
  // puts them, as the two laid out whole, read either way: proved once per character. Bounded by a
  // count: kDigitNeighboursKept.
  bool DotsApartAfter(char32_t c) const;
  // Whether the face shapes nothing across the spaces in `pair` (a syllable, spaces and, from
  // `after` on, a syllable of the same script, one item of Qt's): laid out whole, it shows as its
  // part before `after` and the rest laid out alone, side by side. Not so where a face positions
  // the spaces by the marks about them (Noto's Khmer faces widen a space after vowel sign YY on
  // RO, or after sign 17D0, before vowel sign AE). Proved once per pair and found again by its
  // characters packed (SpacedPairKey) in kSpacedPairSlots slots, two a hash, holding the two pairs
  // met last there; a pair that does not pack in a table bounded by a count: kDigitNeighboursKept.
  bool SpacesUnmoved(std::u32string_view pair, std::size_t after) const;
  // A kept pair's answer, found without a layout; none where it is not kept.
  std::optional<bool> SpacedPairKept(std::u32string_view pair) const;
  // A line's pairs never met (of one script, at most eight), proved in one layout of them one after
  // another, a space between each two: each pair whose glyphs there are its two sides' side by side
  // is kept as unmoved (a space's glyph and place follow from the syllables about it, which each
  // pair's own layout relies on too); one shown otherwise is left to its own layout when asked. A
  // line of new words asks several pairs; HarfBuzz's cost is mostly per character, so one layout of
  // them all spares most of what a layout each costs beyond its characters.
  struct SpacedPair {
    std::size_t from, after, end;  // of the line: its first syllable, its second, its end
  };
  void SpacesUnmovedInLine(std::u32string_view t, std::span<const SpacedPair> pairs) const;
  // Whether the face may move a space between two syllables of the script (so SpacesUnmoved is asked
  // of each pair): true where any did in lines of each mark (or none) on a syllable before a space
  // beside each one after it, the letters in turn, laid out whole and cut after each space. Proved
  // once per script.
  bool MovesSpaces(int script) const;

  // ---- The glyph each Arabic letter takes in each of its joining forms ----
  // A word's letters take their forms from their neighbours, so a letter's glyph alone tells nothing
  // of its glyph in the word; but in a face without contextual alternates a letter takes one glyph
  // per form. Seen in parts whose clusters were asked one by one (a letter or space a cluster each,
  // one glyph each, no ligature): the glyph and face each took, by its form (ArabicForm's rule, the
  // part alone). A form seen with two glyphs (an alternate chosen by letters further off) is never
  // answered. A part whose one ask of its line's runs gives, glyph for glyph, the glyphs seen for
  // its letters' forms takes them from that ask (TextShaper.cpp's FormedLetterGlyphs).
  struct FormGlyphs {
    static constexpr char32_t kFirst = 0x621, kLast = 0x64A;  // the letters; tatweel is none of them
    struct Seen {
      std::uint32_t glyph = 0;
      const void* face = nullptr;  // none: not seen
      bool twice = false;          // seen with two glyphs
    };
    // Whether c is a letter of the table (or a space, which takes the face of the letters beside it).
    static bool Formed(char32_t c) { return c == U' ' || (c >= kFirst && c <= kLast && c != 0x640); }
    // The forms of a part's characters, each Formed: ArabicForm's rule over the part alone.
    static void FormsOf(std::u32string_view t, std::vector<unsigned char>& forms);
    void See(char32_t c, unsigned form, std::uint32_t glyph, const void* face) {
      Seen& s = seen[Slot(c, form)];
      if (!s.face) {
        s.glyph = glyph;
        s.face = face;
      } else if (s.glyph != glyph || s.face != face) {
        s.twice = true;
      }
    }
    // Null where not seen, or seen with two glyphs.
    const Seen* Of(char32_t c, unsigned form) const {
      const Seen& s = seen[Slot(c, form)];
      return s.face && !s.twice ? &s : nullptr;
    }

  private:
    static std::size_t Slot(char32_t c, unsigned form) {
      return (c == U' ' ? 0 : c - kFirst + 1) * 4 + (form & 3u);
    }
    std::array<Seen, (kLast - kFirst + 2) * 4> seen{};
  };
  // Null where the font has shaped no such part yet; made when a part's glyphs are first seen.
  const FormGlyphs* LetterForms() const { return letterForms.get(); }
  FormGlyphs& LetterFormsSeen() const {
    if (!letterForms) [[unlikely]]
      letterForms = std::make_unique<FormGlyphs>();
    return *letterForms;
  }

  // Its tables beyond the object itself; letting go of them all.
  std::size_t TableBytes() const;
  void Forget() const;

private:
  using Piece = LineLayout::Piece;
  using PlacedGlyph = LineLayout::PlacedGlyph;
  using ShapedPart = LineLayout::ShapedPart;
  using ShapedText = LineLayout::ShapedText;
  using PartRun = LineLayout::PartRun;
  static constexpr std::size_t kNoOwner = LineLayout::kNoOwner;
  // Whether a line put together from the cutter's parts shows as the line laid out whole (true
  // where the cutter lays it out whole; `cut` is set where it does not).
  bool AssembledAsWhole(const std::u32string& line, bool rtl, bool& cut) const;
  // Lines of digits before, between and after the letters' syllables, and of every pair of digits,
  // each part where the cutter cuts them laid out alone as in the line.
  bool DigitsAsInLines(std::u32string_view letters, std::u32string_view marks, char32_t firstConsonant,
                       char32_t lastConsonant) const;
  // Of each part of the line between `edges`, whether it is laid out alone as in the line, glyph for
  // glyph, from where the parts before it end.
  std::vector<bool> PartsAsInLine(const std::u32string& line, const std::vector<std::size_t>& edges) const;
  // A part of a proof that lays out its own (each once, let go with `own`).
  const ShapedPart& OwnPart(std::map<std::u32string, ShapedPart, std::less<>>& own, std::u32string_view text) const;
  void JoinedInLine(const std::u32string& line, const std::vector<std::size_t>& syllables, AloneSyllables& alone) const;
  // An unspaced script's marks drawn first (AloneSyllables::drawnFirst): each on its first consonant.
  void MarksDrawnFirst(const UnspacedScript& unspaced, std::u32string_view letters, std::u32string_view marks,
                       AloneSyllables& alone) const;
  // Whether the face moves `letter` carrying `mark` (a stack under it, where `mark` is the stacker;
  // nothing, where `mark` is the letter) after some syllable before it, right beside it or after a
  // space (AloneSyllables::reached, reachedAfterSpace, at `at`).
  void ProveReached(const AloneSyllables& alone, char32_t letter, char32_t mark, std::size_t at) const;
  // A spaced script's syllables (SyllablesAlone): `alone` proved where no part of its lines of
  // pairs, cut where MayCut says, differs laid out alone, once the few characters its face shapes
  // across are refused.
  void ProveSpacedSyllables(const UnspacedScript& script, AloneSyllables& alone) const;
  // Of a proof line cut at `edges`: whether each part laid out alone is as in the line; where one is
  // not, the cuts it needs to stay uncut (those beside it whose part, laid out with it, puts it as
  // the line does), each a list of the cuts of which one will do, added to `blamed`.
  bool PartsBlamed(const std::u32string& line, const std::vector<std::size_t>& edges,
                   std::map<std::u32string, ShapedPart, std::less<>>& own,
                   std::vector<std::vector<std::size_t>>& blamed) const;

  const LineLayout& layout_;
  mutable bool digitPairsProved = false;
  mutable std::bitset<100> joinedDigits;  // 10 * a + b
  mutable std::unordered_map<char32_t, bool> digitNeighbours;
  mutable std::unordered_map<char32_t, bool> dotsAfter;
  mutable std::unordered_map<std::u32string, bool> spacesUnmoved;
  mutable std::size_t spacesUnmovedKeyBytes = 0;  // what its keys hold on the heap
  // A pair's characters, 12 bits each (one of the unspaced scripts' blocks, a space or a joiner:
  // never 0), up to ten of them: none (both 0) where it holds more or another character.
  struct SpacedPairKey {
    std::uint64_t low = 0, high = 0;
    bool operator==(const SpacedPairKey&) const = default;
  };
  static SpacedPairKey PackedPair(std::u32string_view pair);
  struct SpacedPairSlot {
    SpacedPairKey key;  // none: empty
    bool unmoved = false;
  };
  mutable std::vector<SpacedPairSlot> spacedPairSlots;  // made at the first pair that packs
  // The two slots a packed pair is kept in (none where it does not pack or pairs are not kept); the
  // one of them that holds it, moved first; a pair kept first there, pushing the second out.
  SpacedPairSlot* PairSlots(const SpacedPairKey& packed) const;
  static const SpacedPairSlot* FoundIn(SpacedPairSlot* slot, const SpacedPairKey& packed);
  static void Keep(SpacedPairSlot* slot, const SpacedPairKey& packed, bool unmoved);
  mutable std::map<int, bool> movesSpaces;
  mutable std::vector<std::shared_ptr<OwnAdvances>> ownAdvances;  // the last asked last
  mutable std::unique_ptr<OwnAdvances> arabicForms;  // ArabicForms, proved or not; none before it ran
  mutable std::size_t arabicFormsAsked = 0;          // before it ran
  // What a proof of own advances holds on the heap.
  static std::size_t HeldBytesOf(const OwnAdvances& own);
  mutable std::map<std::pair<int, int>, bool> apartAmongWords;
  struct UnitMeeting {
    UnitGlyph a, b, c;
    int levels;
    // Where the glyphs do not tell the text they stand for: a hash of that text.
    std::uint64_t text = 0;
    bool operator==(const UnitMeeting&) const = default;
  };
  struct UnitMeetingHash {
    std::size_t operator()(const UnitMeeting& m) const {
      std::uint64_t h = static_cast<std::uint64_t>(m.levels) ^ m.text;
      for (const UnitGlyph& g : {m.a, m.b, m.c}) {
        h = (h ^ reinterpret_cast<std::uintptr_t>(g.first)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ g.second) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
      }
      return static_cast<std::size_t>(h);
    }
  };
  // A meeting's glyphs on either side (the two on its left, the one on its right), each numbered once.
  struct SidesHash {
    std::size_t operator()(const std::pair<UnitGlyph, UnitGlyph>& s) const {
      std::uint64_t h = 0;
      for (const UnitGlyph& g : {s.first, s.second}) {
        h = (h ^ reinterpret_cast<std::uintptr_t>(g.first)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ g.second) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
      }
      return static_cast<std::size_t>(h);
    }
  };
  // A line asks at every unit: the units and meetings met last, found again by a hash of them in
  // slots (each the last one met there) before the maps.
  struct UnitSlot {
    std::array<char32_t, 8> key{};  // the script before (0: a letter's), then the unit's characters
    std::size_t size = 0;           // of key; 0: empty
    Unit unit;
  };
  struct MeetingSlot {
    UnitMeeting meeting{};
    bool met = false, kept = false;
  };
  static constexpr std::size_t kUnitSlots = 1024, kMeetingSlots = 4096;
  // The quick units' slots: a font's letters with and without a mark, each before any letter; their
  // keys apart, in buckets of several ways, so that a look-up reads one short line of keys and the
  // letters of a script met together do not push one another out (a line of new words meets
  // thousands of them, and of their meetings).
  struct UnitTables;
  static constexpr unsigned kQuickBucketBits = 11;
  static constexpr std::size_t kQuickWays = 4, kQuickSlots = kQuickWays << kQuickBucketBits;
  struct alignas(32) QuickBucket {
    std::array<std::uint64_t, kQuickWays> keys{};  // 0: empty
  };
  // A unit's characters and the one after it, and its size (1 or 2; the third character 0 for 1); or
  // (kCommonAfter) a character common to scripts, the one after it and the script of the letter before.
  static constexpr unsigned kCommonAfter = 3;
  static std::uint64_t QuickKey(char32_t a, char32_t b, char32_t c, unsigned size) {
    return a | (std::uint64_t{b} << 16) | (std::uint64_t{c} << 32) | (std::uint64_t{size} << 48);
  }
  static std::size_t QuickBucketOf(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kQuickBucketBits));
  }
  static const QuickUnit* FindQuick(const UnitTables& tables, std::uint64_t key) {
    const std::size_t bucket = QuickBucketOf(key);
    const std::array<std::uint64_t, kQuickWays>& keys = tables.quickKeys[bucket].keys;
    for (std::size_t k = 0; k < kQuickWays; ++k)
      if (keys[k] == key) return &tables.quick[bucket * kQuickWays + k];
    return nullptr;
  }
  // The way a new key takes in its bucket (none of them its own): an empty one, else one its bits pick.
  template <std::size_t kWays>
  static std::size_t QuickWayFor(const std::array<std::uint64_t, kWays>& keys, std::uint64_t key) {
    for (std::size_t k = 0; k < kWays; ++k)
      if (keys[k] == 0) return k;
    return static_cast<std::size_t>((key * 0xBF58476D1CE4E5B9ull) >> 61) % kWays;
  }
  // The meetings of quick units, by the numbers of their ends (never 0) and the levels, with whether
  // they keep their advances in the key's top bit; eight to a bucket of one cache line.
  static constexpr std::uint64_t kQuickKept = std::uint64_t{1} << 63;
  static constexpr unsigned kQuickMeetingBits = 12;
  struct alignas(64) QuickMeetingBucket {
    std::array<std::uint64_t, 2 * kQuickWays> keys{};  // 0: empty
  };
  // Numbers of ends given before the quick tables start again (their keys hold 30 bits of each).
  static constexpr std::uint32_t kMostEnds = 1u << 16;
  static std::uint64_t QuickMeetingKey(std::uint32_t a, std::uint32_t b, int levels) {
    return (std::uint64_t{a} << 32) | (std::uint64_t{b} << 2) | static_cast<std::uint64_t>(levels);
  }
  static std::size_t QuickMeetingBucketOf(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kQuickMeetingBits));
  }
  // The number of a unit's glyphs at its ends (left, right, before right): the same for units whose
  // meetings are the same.
  std::uint32_t EndsOf(const Unit& u) const;
  // A unit's start and the character after it (`size` of them), and whether the unit ends before
  // that last one.
  static constexpr std::size_t kEndKey = 8, kEndSlots = 8192;
  struct EndSlot {
    std::array<char32_t, kEndKey> key{};
    std::uint8_t size = 0;  // 0: empty
    bool end = false;
    std::uint8_t script = 0;  // of the first
  };
  // A unit's syllables along a run (CirclesAlong): proved, and where it holds circles, as it stands
  // without its first.
  struct Syllables {
    bool proved = false;
    // Without circles: how many it counts; holding some: how many before its first (-1: it starts
    // with marks, so it stands only at a run's start) and after its last.
    signed char count = 0, before = 0, after = 0;
    Unit bare;
  };
  // A script's reference: its letter, and marks on a space after it, whose circle is kept as the
  // run's first and left out 15 syllables on (a letter, the space, 13 letters and the space before).
  struct CircleReference {
    char32_t letter = 0;
    std::u32string circle;
    bool proved = false;
  };
  const CircleReference* ReferenceOf(int script, char32_t letter, std::u32string_view unit) const;
  // Null where not proved. It lives in the table, valid until the next one is kept there: a later
  // ask may keep one.
  // Steps `run` over `unit` by the bounds of what it counts (its syllables as proved where kept); false
  // where they leave a circle of it in doubt.
  bool BoundedAlong(CircleRun& run, std::u32string_view unit, int before, std::u32string_view prior,
                    const Unit& u) const;
  const Syllables* SyllablesOf(std::u32string_view unit, int before, int script, std::u32string_view context,
                               const Unit& u) const;
  // CountsOfAll's units not proved by the dozen (`apart`: where in `asked`, and whether it holds
  // circles) proved many to a line against `r`.
  void CountsInItems(std::span<const UnitAsked> asked, std::span<const std::pair<std::size_t, bool>> apart,
                     const CircleReference& r) const;
  // A unit's lines for SyllablesOf, one for each count from `least` up to `most` it may take (holding
  // circles, before its first, and `afterLess` fewer after its last), appended to a proof's line
  // (after a tab, where it holds some) with the edges they are read at: where they stand.
  struct CountLines {
    int least = 0, afterLess = 0;
    std::size_t alone = 0;  // the unit after the letter, where it holds circles and starts with a letter
    struct Tried {
      std::size_t reference, at, tail;
    };
    std::vector<Tried> tried;  // for the counts from `least` on
  };
  static CountLines AppendCountLines(std::u32string& line, std::vector<std::size_t>& edges, std::u32string_view unit,
                                     const CircleReference& r, bool circle, int least, int most, int afterLess);
  // What the unit counts, read from a proof's line holding its lines at `at`.
  static Syllables ReadCounts(const ShapedPart& part, const CountLines& at, std::size_t size, bool circle,
                              bool marksFirst);
  // A proof's line laid out as clusters between `edges` (where it is read; the line's ends among
  // them), the letters between read as one: each cluster read costs a walk over the whole line.
  ShapedPart LayOutReadAt(const std::u32string& line, std::vector<std::size_t> edges) const;
  // Whether a letter's unit `next` joins the syllable of `prior` (ending in a virama): 1 joins, 0 not,
  // -1 not proved.
  int JoinsAfterVirama(std::u32string_view prior, bool priorCircle, bool priorBare, std::u32string_view next,
                       int script, std::u32string_view letterBefore) const;
  // The places of `at` (characters of `line`, read left to right) in Qt's layout of the line, in
  // 64ths of a pixel; -1 where one is not at a whole 64th. Only these are read: a meeting's proof
  // asks nothing of the pieces between its units' edges.
  std::vector<long long> PlacesInLine(const std::u32string& line, std::span<const std::size_t> at) const;
  bool BareUnitsMeet(std::u32string_view context, std::u32string_view a, const Unit& ua, std::u32string_view b,
                     const Unit& ub) const;
  // The units' tables, made when a line first asks for a unit.
  struct UnitTables {
    KeptByUse<std::u32string, Unit> units{kUnitsKept};  // by the script before (0: a letter's) and its text
    std::u32string key;                                 // the last key asked, its place reused
    // By MeetingKey: a meeting's sides numbered, so that each kept costs a few words; numbered again
    // from 1 once there are as many sides as meetings kept.
    std::size_t meetingsKept = UnitMeetingsKept();
    KeptByUse<std::uint64_t, bool> meetings{meetingsKept};
    std::unordered_map<std::pair<UnitGlyph, UnitGlyph>, std::uint32_t, SidesHash> sides;  // numbered from 1
    std::array<UnitSlot, kUnitSlots> unitSlots;
    std::array<MeetingSlot, kMeetingSlots> meetingSlots;
    std::array<EndSlot, kEndSlots> endSlots;
    std::array<QuickBucket, kQuickSlots / kQuickWays> quickKeys;
    std::array<QuickUnit, kQuickSlots> quick;
    std::array<QuickMeetingBucket, std::size_t{1} << kQuickMeetingBits> quickMet;
    std::map<std::array<UnitGlyph, 3>, std::uint32_t> ends;  // numbered from 1
    KeptByUse<std::u32string, Syllables> syllables{kUnitsKept};  // keyed as `units`
    // ItemStart's, by the letter's script and the characters that start the item; and what lines they
    // start show (UnitAcrossItems), by their glyphs, the unit after them and the characters.
    KeptByUse<std::u32string, Unit> itemStarts{kItemStartsKept};
    KeptByUse<UnitMeeting, bool, UnitMeetingHash> itemStartLines{kItemStartsKept};
    std::map<int, CircleReference> references;                     // by script; tried once
    std::map<std::pair<std::u32string, int>, signed char> joins;  // by the two units, the circle before (2: left out)
  };
  UnitTables& Units() const {
    if (!unitTables) [[unlikely]]
      MakeUnits();
    return *unitTables;
  }
  [[gnu::noinline]] void MakeUnits() const { unitTables = std::make_unique<UnitTables>(); }
  UnitSlot* SlotOf(std::u32string_view unit, int script, std::uint64_t hash) const {
    if (unit.size() >= UnitSlot{}.key.size()) return nullptr;
    const std::uint64_t h = hash ^ (static_cast<std::uint64_t>(script) * 0x9E3779B97F4A7C15ull);
    return &Units().unitSlots[(h ^ (h >> 32)) % kUnitSlots];
  }
  const Unit* KeptUnit(std::u32string_view unit, int script, std::uint64_t hash) const;
  static void FillSlot(UnitSlot& slot, std::u32string_view unit, int script, const Unit& u);
  Unit RememberUnit(std::u32string_view unit, int script, const Unit& u) const;
  static UnitMeeting MeetingOf(const Unit& ua, const Unit& ub, int levels) {
    // Read right to left, the one on the right is the first.
    const Unit& leftUnit = levels == 1 ? ub : ua;
    const Unit& rightUnit = levels == 1 ? ua : ub;
    return UnitMeeting{leftUnit.right, leftUnit.beforeRight, rightUnit.left, levels, 0};
  }
  static std::size_t MeetingSlotOf(const UnitMeeting& m) {
    std::uint64_t h = (reinterpret_cast<std::uintptr_t>(m.a.first) ^ (std::uint64_t(m.a.second) << 32) ^ m.c.second ^
                       (std::uint64_t(m.b.second) << 16)) *
                      0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 31) ^ reinterpret_cast<std::uintptr_t>(m.c.first) ^ static_cast<std::uint64_t>(m.levels) ^ m.text) *
        0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>((h ^ (h >> 29)) % kMeetingSlots);
  }
  // The kept meetings' key: its sides' numbers and levels (every meeting kept tells its text by its glyphs).
  std::uint64_t MeetingKey(const UnitMeeting& meeting) const;
  std::optional<bool> KeptMeeting(const UnitMeeting& meeting) const;
  bool RememberMeeting(const UnitMeeting& meeting, bool kept) const;
  mutable std::unique_ptr<UnitTables> unitTables;
  mutable std::size_t unitLayouts = 0;
  mutable std::unique_ptr<FormGlyphs> letterForms;
  mutable std::map<int, AloneSyllables> aloneSyllables;
  mutable int lastAloneScript = 0;
  mutable const AloneSyllables* lastAlone = nullptr;  // in aloneSyllables, of lastAloneScript
};

}  // namespace gdi
