#include "platform/core/Graphemes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "platform/core/Utf8.h"

namespace {

using G = GraphemeClass;

char32_t CharAt(std::string_view s, std::size_t p) { return Utf8Decode(s, p); }

// Utf8DecodeBefore, the well-formed sequences of two to four bytes decoded here: a walk back over
// text beyond ASCII reads every character so. The four bytes before p are taken as one word and
// a sequence's form is matched by masks, its value checked against its length's range (no
// overlong form, no surrogate, nothing past U+10FFFF): a few instructions and no branch for each
// lead byte. Any other bytes, and the text's first bytes, are left to it.
inline char32_t DecodeBefore(std::string_view s, std::size_t& p) {
  if (p >= 4 && p <= s.size()) {
    const auto* e = reinterpret_cast<const unsigned char*>(s.data()) + p;
    if (e[-1] < 0x80) {
      --p;
      return e[-1];
    }
    const std::uint32_t w = std::uint32_t{e[-4]} << 24 | std::uint32_t{e[-3]} << 16 | std::uint32_t{e[-2]} << 8 | e[-1];
    if ((w & 0xE0C0) == 0xC080) {
      const char32_t c = (w >> 2 & 0x7C0) | (w & 0x3F);
      if (c >= 0x80) {
        p -= 2;
        return c;
      }
    } else if ((w & 0xF0C0C0) == 0xE08080) {
      const char32_t c = (w >> 4 & 0xF000) | (w >> 2 & 0xFC0) | (w & 0x3F);
      if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
        p -= 3;
        return c;
      }
    } else if ((w & 0xF8C0C0C0) == 0xF0808080) {
      const char32_t c = (w >> 6 & 0x1C0000) | (w >> 4 & 0x3F000) | (w >> 2 & 0xFC0) | (w & 0x3F);
      if (c >= 0x10000 && c <= 0x10FFFF) {
        p -= 4;
        return c;
      }
    }
  }
  return Utf8DecodeBefore(s, p);
}

// What is remembered of the characters met last, one word each: a text uses few characters,
// which the tables' search would find again for each of them. Their class, and (once a cell count
// asked for them) their cells and whether VARIATION SELECTOR-16 after them makes an emoji: one
// small table, so that a walk over a few characters touches few of its lines. Its part in a
// conjunct (Indic_Conjunct_Break) too, which a word walk asks of every mark it steps over.
constexpr std::uint32_t kCharBits = 0x1FFFFF, kUnknownCells = 3;
constexpr int kClassShift = 21, kCellsShift = 25, kEmojiFormShift = 27, kConjunctShift = 28;
constexpr std::uint32_t kClassMask = 0xF, kConjunctMask = 3;
constexpr auto kNoneMet = [] {
  std::array<std::uint32_t, 256> none{};
  none.fill(0xFFFFFFFF);  // no character: above U+10FFFF
  return none;
}();
thread_local std::array<std::uint32_t, 256> tMet = kNoneMet;
std::uint32_t MetClass(char32_t c) {
  return c | static_cast<std::uint32_t>(GraphemeClassOf(c)) << kClassShift | kUnknownCells << kCellsShift |
         static_cast<std::uint32_t>(IndicConjunctBreakOf(c)) << kConjunctShift;
}
// The place of c when not where its code's last byte says: that byte's other half's place, where
// a character of the first place goes when c takes it, unless a character of the other place's
// own stands there: two characters of a text (of two scripts) whose codes end alike do not push
// each other out at each meeting.
[[gnu::noinline]] std::uint32_t& MetElsewhere(char32_t c) {
  const std::size_t at = c & 0xFF, other = at ^ 0x80;
  std::uint32_t& first = tMet[at];
  std::uint32_t& second = tMet[other];
  if ((second & kCharBits) == c) return second;
  auto own = [](std::uint32_t met, std::size_t place) {
    return (met & kCharBits) != kCharBits && (met & 0xFF) == place;
  };
  if (own(first, at) && !own(second, other)) second = first;
  first = MetClass(c);
  return first;
}
// The place of c, its class known.
std::uint32_t& MetSlot(char32_t c) {
  std::uint32_t& first = tMet[c & 0xFF];
  return (first & kCharBits) == c ? first : MetElsewhere(c);
}

G ClassOf(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return G::Other;
  if (c > 0x10FFFF) return GraphemeClassOf(c);
  return G(MetSlot(c) >> kClassShift & kClassMask);
}
// Whether VARIATION SELECTOR-16 after an ASCII character makes an emoji of it (UnicodeCellWidth's
// table): a keycap's digit, # or *.
constexpr bool AsciiEmojiForm(char32_t c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }
// What is remembered of c, its class at least (its cells unknown for a character the table does
// not keep): a copy a walk keeps with the character, so that its cells need no look-up again. An
// ASCII character's cells are known, so that a keycap's are counted with no look-up either.
std::uint32_t MetOf(char32_t c) {
  if (c >= 0x20 && c < 0x7F)
    return static_cast<std::uint32_t>(G::Other) << kClassShift | 1u << kCellsShift |
           static_cast<std::uint32_t>(AsciiEmojiForm(c)) << kEmojiFormShift;
  if (c > 0x10FFFF) return static_cast<std::uint32_t>(ClassOf(c)) << kClassShift | kUnknownCells << kCellsShift;
  return MetSlot(c);
}
constexpr G ClassIn(std::uint32_t met) { return G(met >> kClassShift & kClassMask); }
constexpr IndicConjunctBreak ConjunctIn(std::uint32_t met) {
  return IndicConjunctBreak(met >> kConjunctShift & kConjunctMask);
}
// The character before byte p, p moved to its start, and what is remembered of it: the one place
// a walk back reads a character, so that its code is met once whichever walk runs.
[[gnu::noinline]] char32_t ReadBefore(std::string_view s, std::size_t& p, std::uint32_t& met) {
  const char32_t c = DecodeBefore(s, p);
  met = MetOf(c);
  return c;
}

constexpr bool IsControl(G g) { return g == G::Control || g == G::CR || g == G::LF; }

// The rules that need only the two characters either side of the boundary; 1 break, 0 none,
// -1 when the characters before them decide (an emoji ZWJ sequence, regional indicator pairs).
constexpr int PairRuleOf(G before, G after) {
  if (before == G::CR && after == G::LF) return 0;
  if (IsControl(before) || IsControl(after)) return 1;
  if (before == G::L && (after == G::L || after == G::V || after == G::LV || after == G::LVT)) return 0;
  if ((before == G::LV || before == G::V) && (after == G::V || after == G::T)) return 0;
  if ((before == G::LVT || before == G::T) && after == G::T) return 0;
  if (after == G::Extend || after == G::ZWJ || after == G::SpacingMark) return 0;
  if (before == G::Prepend) return 0;
  if (before == G::ZWJ && after == G::Pictographic) return -1;
  if (before == G::RegionalIndicator && after == G::RegionalIndicator) return -1;
  return 1;
}

constexpr int kClasses = static_cast<int>(G::Pictographic) + 1;
// PairRuleOf, looked up (every step of a walk asks it): two bits a class after, 0 none, 1 break,
// 2 the characters before decide; a row a class before, all of it in one cache line.
constexpr auto kPairRules = [] {
  std::array<std::uint32_t, kClasses> rules{};
  for (int b = 0; b < kClasses; ++b)
    for (int a = 0; a < kClasses; ++a)
      rules[b] |= static_cast<std::uint32_t>(PairRuleOf(G(b), G(a)) & 3) << (2 * a);
  return rules;
}();
int PairRule(G before, G after) {
  const int rule = kPairRules[static_cast<std::size_t>(before)] >> (2 * static_cast<int>(after)) & 3;
  return rule == 3 ? -1 : rule;
}

using B = IndicConjunctBreak;

// The consonants that join a conjunct all stand in U+0915..U+0D3A (Devanagari to Malayalam).
bool IsConjunctConsonant(char32_t c) {
  return c >= 0x0915 && c <= 0x0D3A && IndicConjunctBreakOf(c) == B::Consonant;
}

// Whether a consonant after a mark or a virama may join what stands before it (a consonant, a
// virama and marks); the characters before decide.
bool MayJoinConjunct(G before, char32_t after) {
  return (before == G::Extend || before == G::ZWJ) && IsConjunctConsonant(after);
}

// Where a conjunct stands before a character, carried forward: 1 after a consonant and its
// marks, 2 once a virama followed it (a consonant next joins).
int ConjunctState(int state, char32_t c) {
  if (state == 0 && !(c >= 0x0915 && c <= 0x0D3A)) return 0;  // only a consonant starts one
  switch (IndicConjunctBreakOf(c)) {
    case B::Consonant: return 1;
    case B::Linker: return state ? 2 : 0;
    case B::Extend: return state;
    default: return 0;
  }
}

// A character's cells (UnicodeCellWidth) and whether VARIATION SELECTOR-16 after it makes an emoji
// of it, remembered beside its class.
struct CellsMet {
  int w;
  bool emojiForm;
};
CellsMet CellsIn(std::uint32_t met) {
  return CellsMet{static_cast<int>(met >> kCellsShift & 3), (met >> kEmojiFormShift & 1) != 0};
}
// The bits of what is remembered of c that its cells give.
std::uint32_t MeasuredCells(char32_t c) {
  return static_cast<std::uint32_t>(UnicodeCellWidth(c)) << kCellsShift |
         static_cast<std::uint32_t>(UnicodeCellWidth(c, kEmojiPresentationSelector) == 2) << kEmojiFormShift;
}
CellsMet CellsOfChar(char32_t c) {
  if (c > 0x10FFFF) return CellsIn(MeasuredCells(c));
  std::uint32_t& slot = MetSlot(c);
  if ((slot >> kCellsShift & 3) == kUnknownCells)
    slot = (slot & (kCharBits | kClassMask << kClassShift | kConjunctMask << kConjunctShift)) | MeasuredCells(c);
  return CellsIn(slot);
}

// The cells of a cluster (see GraphemeCells) whose characters `next` gives in order with what
// is remembered of them (MetOf, or a class alone), false after the last.
template <typename Next>
int CellsOf(Next&& next) {
  char32_t before = 0, c;
  std::uint32_t beforeMet = 0, met;
  auto cellsOf = [](char32_t c, std::uint32_t met) {
    return (met >> kCellsShift & 3) != kUnknownCells ? CellsIn(met) : CellsOfChar(c);
  };
  int cells = 0;
  while (next(c, met)) {
    const G g = ClassIn(met);
    // A regional indicator, and a skin tone (of East Asian width W, which the width table counts
    // as none: it goes with the character before it), make an emoji.
    if (g == G::RegionalIndicator || (c >= 0x1F3FB && c <= 0x1F3FF)) return 2;
    if (before && ((g == G::Pictographic && ClassIn(beforeMet) == G::ZWJ) ||
                   (c == kEmojiPresentationSelector && cellsOf(before, beforeMet).emojiForm)))
      return 2;
    cells += c < 0x300 ? 1 : cellsOf(c, met).w;
    before = c;
    beforeMet = met;
  }
  return cells > 0 ? cells : 1;
}

}  // namespace

bool GraphemeStartsAt(std::string_view S, std::size_t P) {
  if (P == 0 || P >= S.size()) return true;
  const std::size_t q = Utf8Prev(S, P);
  const char32_t a = CharAt(S, P);
  const G before = ClassOf(CharAt(S, q)), after = ClassOf(a);
  const int rule = PairRule(before, after);
  if (rule == 1 && MayJoinConjunct(before, a)) {
    // Joined when marks and at least one virama stand back to a consonant.
    bool linker = false;
    for (std::size_t r = P; r > 0;) {
      r = Utf8Prev(S, r);
      const B b = IndicConjunctBreakOf(CharAt(S, r));
      if (b == B::Consonant) return !linker;
      if (b == B::Linker)
        linker = true;
      else if (b != B::Extend)
        return true;
    }
    return true;
  }
  if (rule >= 0) return rule == 1;
  if (after == G::Pictographic) {
    // Joined when a pictograph with extending characters only stands before the joiner.
    for (std::size_t r = q; r > 0;) {
      r = Utf8Prev(S, r);
      const G g = ClassOf(CharAt(S, r));
      if (g == G::Pictographic) return false;
      if (g != G::Extend) return true;
    }
    return true;
  }
  // A regional indicator pairs with the one before it when an even number stands before that.
  std::size_t run = 1;
  for (std::size_t r = q; r > 0;) {
    r = Utf8Prev(S, r);
    if (ClassOf(CharAt(S, r)) != G::RegionalIndicator) break;
    ++run;
  }
  return run % 2 == 0;
}

namespace {

// A cluster read character by character: what the look-back rules need, carried forward.
class ClusterReader {
public:
  explicit ClusterReader(char32_t first) { Start(first, ClassOf(first)); }
  ClusterReader(char32_t first, G g) { Start(first, g); }
  // Whether c joins the cluster read so far; when it does not, a cluster starts at c.
  bool Joins(char32_t c) { return Joins(c, ClassOf(c)); }
  bool Joins(char32_t c, G after) {
    int rule = PairRule(fBefore, after);
    if (rule < 0) rule = after == G::Pictographic ? fPictograph != 2 : fIndicators % 2 == 0;
    if (rule == 1 && !(fConjunct == 2 && MayJoinConjunct(fBefore, c))) {
      Start(c, after);
      return false;
    }
    fConjunct = ConjunctState(fConjunct, c);
    if (after == G::Pictographic)
      fPictograph = 1;
    else if (fPictograph == 1 && after == G::ZWJ)
      fPictograph = 2;
    else if (!(fPictograph == 1 && after == G::Extend))
      fPictograph = 0;
    fIndicators = after == G::RegionalIndicator ? fIndicators + 1 : 0;
    fBefore = after;
    return true;
  }

private:
  void Start(char32_t c, G g) {
    fBefore = g;
    fPictograph = g == G::Pictographic ? 1 : 0;
    fIndicators = g == G::RegionalIndicator ? 1 : 0;
    fConjunct = ConjunctState(0, c);
  }
  G fBefore = G::Other;
  // 1 after a pictograph with extending characters, 2 after those and a joiner; the regional
  // indicators in a row; where a conjunct stands.
  int fPictograph = 0, fIndicators = 0, fConjunct = 0;
};

// The end of the cluster starting at P, the characters read by `next` (which steps past one).
template <typename Text, typename Next>
std::size_t ClusterEnd(Text S, std::size_t P, Next next) {
  if (P >= S.size()) return S.size();
  std::size_t p = P;
  ClusterReader cluster(next(S, p));
  while (p < S.size()) {
    std::size_t stepped = p;
    if (!cluster.Joins(next(S, stepped))) break;
    p = stepped;
  }
  return p;
}

}  // namespace

std::size_t GraphemeEnd(std::string_view S, std::size_t P) {
  return ClusterEnd(S, P, [](std::string_view s, std::size_t& p) { return Utf8Decode(s, p); });
}

std::size_t GraphemeEnd(std::u32string_view S, std::size_t P) {
  return ClusterEnd(S, P, [](std::u32string_view s, std::size_t& p) { return s[p++]; });
}

namespace {
// Whether the character before byte P is a cluster of its own because it and the one before it
// are ASCII (but a CR's LF): most of most lines, decided from two bytes.
bool AsciiClusterBefore(std::string_view S, std::size_t P) {
  if (P < 2) return false;
  const unsigned char last = static_cast<unsigned char>(S[P - 1]);
  const unsigned char before = static_cast<unsigned char>(S[P - 2]);
  return last < 0x80 && before < 0x80 && !(before == '\r' && last == '\n');
}
}  // namespace

std::size_t GraphemeStartBefore(std::string_view S, std::size_t P, std::size_t* Chars) {
  GraphemeWalkBack walk(S, P);
  const std::size_t chars = walk.Step();
  if (Chars) *Chars = chars;
  return walk.Pos();
}

std::size_t GraphemeWalkBack::Step() {
  if (fPos == 0) return 0;
  fEnd = fPos;
  fLast = kKept;
  if (fNext == fCount) {
    if (AsciiClusterBefore(fText, fPos)) {
      fHeld = false;
      fFirst = static_cast<unsigned char>(fText[--fPos]);
      return 1;
    }
    if (const std::size_t chars = ReadBack()) return chars;
  }
  // The nearest cluster start not handed out yet (the farthest character read starts one).
  const std::size_t k = fNext + static_cast<std::size_t>(std::countr_zero(fStarts >> fNext));
  fPos = fRead[k].At;
  fFirst = fRead[k].C;
  const std::size_t chars = k + 1 - fNext;
  fFrom = fNext;
  fLast = k;
  fNext = k + 1;
  return chars;
}

int GraphemeWalkBack::Cells() const {
  if (fLast >= kKept) return GraphemeCells(fText.substr(fPos, fEnd - fPos));
  std::size_t j = fLast + 1;
  return CellsOf([&](char32_t& c, std::uint32_t& met) {
    if (j == fFrom) return false;
    --j;
    c = fRead[j].C;
    met = fRead[j].Met;
    return true;
  });
}

std::size_t GraphemeWalkBack::ReadBack() {
  // Back to a break that no character before it can undo (the pair's rule alone decides it), so
  // the clusters from there on are those the forward walk reads: each character is read once
  // back and its cluster decided forward, where asking each for a break would look back over the
  // cluster from each.
  std::size_t n = 0, from = fPos;
  char32_t a = 0;
  std::uint32_t afterMet = 0;
  if (fHeld) {
    a = fBefore.C;
    afterMet = fBefore.Met;
    from = fBefore.At;
    fRead[n++] = fBefore;
  }
  fHeld = false;
  // Whether the pair rule alone joins every two characters read (a letter and its marks, an emoji
  // and its modifier): the run is then one cluster, with nothing for the forward walk to decide.
  bool joined = true;
  // One place reads a character back, the first one too: a step's code stays small.
  while (from > 0) {
    std::size_t q = from;
    // Kept with the character: its class now, its cells when the step's cells are asked.
    std::uint32_t met;
    const char32_t c = ReadBefore(fText, q, met);
    if (n > 0) {
      const G before = ClassIn(met);
      const int rule = PairRule(before, ClassIn(afterMet));
      if (rule == 1 && !MayJoinConjunct(before, a)) [[likely]] {
        fHeld = true;
        fBefore = {q, c, met};
        break;
      }
      joined = joined && rule == 0;
    }
    from = q;
    a = c;
    afterMet = met;
    if (n < kKept) fRead[n] = {from, a, afterMet};
    ++n;
  }
  fNext = 0;
  if (n > kKept) [[unlikely]]
    return ReadRunAgain({from, a, afterMet}, n);
  fCount = n;
  fStarts = std::uint32_t{1} << (n - 1);
  if (!joined) FindStarts();
  return 0;
}

void GraphemeWalkBack::FindStarts() {
  ClusterReader cluster(fRead[fCount - 1].C, ClassIn(fRead[fCount - 1].Met));
  for (std::size_t k = fCount - 1; k-- > 0;)
    if (!cluster.Joins(fRead[k].C, ClassIn(fRead[k].Met))) fStarts |= std::uint32_t{1} << k;
}

std::size_t GraphemeWalkBack::ReadRunAgain(Read First, std::size_t Chars) {
  // A long run (of regional indicators, of marks): read forward again for the last cluster.
  fCount = 0;
  const std::size_t from = First.At;
  ClusterReader cluster(First.C, ClassIn(First.Met));
  std::size_t start = from, chars = Chars;
  for (std::size_t p = Utf8Next(fText, from), k = Chars - 1; p < fPos; --k) {
    std::size_t next = p;
    if (!cluster.Joins(Utf8Decode(fText, next))) {
      start = p;
      chars = k;
    }
    p = next;
  }
  // The look back from a start within the run reads again.
  fHeld = fHeld && start == from;
  fPos = start;
  fFirst = CharAt(fText, start);
  return chars;
}

namespace {
// The regional indicators (U+1F1E6..U+1F1FF, four bytes each) in a row before byte P.
std::size_t IndicatorsBefore(std::string_view S, std::size_t P) {
  const auto* b = reinterpret_cast<const unsigned char*>(S.data());
  std::size_t n = 0;
  for (; P >= 4 && b[P - 4] == 0xF0 && b[P - 3] == 0x9F && b[P - 2] == 0x87 && b[P - 1] - 0xA6u < 26; P -= 4) ++n;
  return n;
}
// A cluster stepped back over: its start, its characters, its first character, its cells.
struct SteppedCluster {
  std::size_t At, Chars;
  char32_t First;
  int Cells;
};
// A step of GraphemeWalkBack from P: the clusters whose edges the loop below does not settle.
[[gnu::cold, gnu::noinline]] SteppedCluster StepBackSlowly(std::string_view S, std::size_t P) {
  GraphemeWalkBack walk(S, P);
  const std::size_t chars = walk.Step();
  return {walk.Pos(), chars, walk.First(), walk.Cells()};
}
}  // namespace

GraphemeWord GraphemeWordBefore(std::string_view S, std::size_t P, GraphemeGroupOf Group, const void* Context) {
  GraphemeWord word{std::min(P, S.size()), 0, 0, 0};
  // The last character of the cluster before word.Pos, read already when the step before ended
  // at a break those two characters settle.
  std::size_t q = 0;
  char32_t c = 0;
  std::uint32_t met = 0;
  bool held = false;
  while (word.Pos > 0) {
    const std::size_t end = word.Pos;
    SteppedCluster k{end - 1, 1, 0, 1};
    // A character whose cells the table does not hold: the cluster's cells are counted as
    // GraphemeCells counts them (a regional indicator's never are: it answers for them without
    // them). What makes an emoji of a cluster, two cells: a skin tone, a pictograph after a joiner,
    // VARIATION SELECTOR-16 after a character with an emoji form.
    bool odd = false, emoji = false;
    if (AsciiClusterBefore(S, end)) {
      k.First = static_cast<unsigned char>(S[end - 1]);
      held = false;
    } else {
      if (!held) {
        q = end;
        c = ReadBefore(S, q, met);
      }
      held = false;
      k = {0, 1, 0, 0};
      // A joiner and a pictograph after it stepped over: one cluster when a pictograph stands
      // before the joiner, extending characters between.
      bool joined = false;
      // A consonant after a mark or a virama stepped over as joined to what stands before: 1 until
      // a virama, 2 after one. It is when a consonant stands before the marks and viramas; else the
      // cluster ends where the consonant starts, as the loop found it there (`broken`), -1.
      int conjunct = 0;
      struct {
        SteppedCluster k;
        bool odd, emoji;
        std::size_t q;
        char32_t c;
        std::uint32_t met;
      } broken;
      for (;;) {
        const std::uint32_t w = met >> kCellsShift & 3;
        odd |= c >= 0x300 && w == kUnknownCells;
        emoji |= c - 0x1F3FBu < 5 || c - 0x1F1E6u < 26;  // a skin tone, a regional indicator
        k.Cells += c < 0x300 ? 1 : static_cast<int>(w);
        if (q == 0) break;
        std::size_t r = q;
        std::uint32_t beforeMet;
        const char32_t b = ReadBefore(S, r, beforeMet);
        const G before = ClassIn(beforeMet);
        int rule = PairRule(before, ClassIn(met));
        // Two regional indicators make a flag when an even number stands before them.
        if (rule < 0 && before == G::RegionalIndicator) rule = IndicatorsBefore(S, r) % 2;
        if (rule == 1 && !joined && conjunct == 0) [[likely]] {
          if (!((before == G::Extend || before == G::ZWJ) && ConjunctIn(met) == B::Consonant)) [[likely]] {
            k.At = q;
            k.First = c;
            held = true;
            q = r;
            c = b;
            met = beforeMet;
            break;
          }
          broken = {{q, k.Chars, c, k.Cells}, odd, emoji, r, b, beforeMet};
          conjunct = 1;
        } else if (rule == 0) {
          if (joined && before != G::Extend) {
            if (before != G::Pictographic) break;
            joined = false;
          }
          // The selector after a character with an emoji form: without a branch, emoji pictures and
          // their selectors come in any order.
          const bool selector = c == kEmojiPresentationSelector;
          odd |= selector & ((beforeMet >> kCellsShift & 3) == kUnknownCells);
          emoji |= selector & ((beforeMet >> kEmojiFormShift & 1) != 0);
        } else if (rule == 1 && conjunct != 0) {
          conjunct = -1;
          break;
        } else if (rule == 1 || ClassIn(met) != G::Pictographic) {
          break;
        } else {
          joined = emoji = true;
        }
        q = r;
        c = b;
        met = beforeMet;
        ++k.Chars;
        if (conjunct != 0) {
          const B part = ConjunctIn(met);
          if (part == B::Linker) {
            conjunct = 2;
          } else if (part == B::Consonant && conjunct == 2) {
            conjunct = 0;
          } else if (part != B::Extend) {
            conjunct = -1;
            break;
          }
        }
      }
      if (conjunct != 0) {
        // No conjunct: the break where the consonant starts stands.
        k = broken.k;
        odd = broken.odd;
        emoji = broken.emoji;
        held = true;
        q = broken.q;
        c = broken.c;
        met = broken.met;
      } else if (!held) {
        if (q == 0 && !joined) {
          k.First = c;  // the text's first cluster
        } else {
          k = StepBackSlowly(S, end);
          odd = emoji = false;
        }
      }
    }
    const int g = Group(Context, k.First);
    if (word.Group != 0 && g != word.Group) break;
    word.Group = g;
    word.Pos = k.At;
    word.Chars += k.Chars;
    if (k.First == '\t') word.Cells = -1;
    if (word.Cells >= 0) {
      if (odd && !emoji) [[unlikely]]
        word.Cells += GraphemeCells(S.substr(k.At, end - k.At));
      else
        word.Cells += emoji ? 2 : std::max(k.Cells, 1);
    }
  }
  return word;
}

std::vector<std::size_t> GraphemeBounds(std::u32string_view S) {
  std::vector<std::size_t> bounds;
  GraphemeBounds(S, bounds);
  return bounds;
}

void GraphemeBounds(std::u32string_view S, std::vector<std::size_t>& Bounds) {
  Bounds.clear();
  Bounds.reserve(S.size() + 1);
  Bounds.push_back(0);
  if (S.empty()) return;
  // One pass: each character classified once.
  ClusterReader cluster(S[0]);
  for (std::size_t p = 1; p < S.size(); ++p)
    if (!cluster.Joins(S[p])) Bounds.push_back(p);
  Bounds.push_back(S.size());
}

bool SyllableJoinsAt(std::string_view S, std::size_t P) {
  // Stackers, joiners, letters and marks that join syllables are all beyond ASCII.
  if (P == 0 || P >= S.size() || static_cast<unsigned char>(S[P - 1]) < 0x80 ||
      static_cast<unsigned char>(S[P]) < 0x80)
    return false;
  // The cluster before: a character and the marks after it.
  auto mark = [&S](std::size_t q) {
    const G g = ClassOf(CharAt(S, q));
    return g == G::Extend || g == G::SpacingMark || g == G::ZWJ;
  };
  std::size_t start = Utf8Prev(S, P);
  while (start > 0 && mark(start)) start = Utf8Prev(S, start);
  std::u32string before;
  for (std::size_t q = start; q < P;) before += Utf8Decode(S, q);
  return JoinsSyllable(before, CharAt(S, P));
}

bool SyllableStartsAt(std::string_view S, std::size_t P) {
  return GraphemeStartsAt(S, P) && !SyllableJoinsAt(S, P);
}

std::size_t SyllableCut(std::string_view S, std::size_t Chars) {
  std::size_t p = Utf8OffsetOf(S, Chars);
  if (p >= S.size()) return S.size();
  while (p > 0 && !SyllableStartsAt(S, p)) p = Utf8Prev(S, p);
  return p;
}

std::vector<std::size_t> SyllableEdges(std::u32string_view S) {
  const std::vector<std::size_t> bounds = GraphemeBounds(S);
  std::vector<std::size_t> edges{0};
  for (std::size_t b = 1; b < bounds.size(); ++b)
    if (b + 1 == bounds.size() || !JoinsSyllable(S.substr(bounds[b - 1], bounds[b] - bounds[b - 1]), S[bounds[b]]))
      edges.push_back(bounds[b]);
  return edges;
}

std::size_t SyllableEnd(std::u32string_view S, std::size_t P) {
  std::size_t start = P, end = GraphemeEnd(S, P);
  while (end < S.size() && JoinsSyllable(S.substr(start, end - start), S[end])) {
    start = end;
    end = GraphemeEnd(S, end);
  }
  return end;
}

std::size_t GraphemeSettledStart(std::string_view S, std::size_t P) {
  if (P >= S.size()) return S.size();
  std::size_t p = P;
  G before = ClassOf(Utf8Decode(S, p));
  while (p < S.size()) {
    std::size_t next = p;
    const char32_t c = Utf8Decode(S, next);
    const G after = ClassOf(c);
    if (PairRule(before, after) == 1 && !MayJoinConjunct(before, c)) return p;
    before = after;
    p = next;
  }
  return S.size();
}

int GraphemeCells(std::string_view Cluster) {
  std::size_t p = 0;
  return CellsOf([&](char32_t& c, std::uint32_t& met) {
    if (p >= Cluster.size()) return false;
    c = Utf8Decode(Cluster, p);
    met = MetOf(c);
    return true;
  });
}
