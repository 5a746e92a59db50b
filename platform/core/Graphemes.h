#pragma once
// Extended grapheme clusters: what a reader takes for one character (a letter with its accents,
// a consonant with its spacing vowel sign, a Hangul syllable of jamo, a flag, an emoji ZWJ
// sequence). The caret, deletions and selections step over clusters and never split one; a
// cluster is drawn as one piece of text. Positions are byte offsets into UTF-8 text at
// character boundaries; a byte that is not UTF-8 counts as U+FFFD.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The cluster break class of a character; Pictographic is an Extended_Pictographic character
// (of class Other).
enum class GraphemeClass : std::uint8_t {
  Other,
  CR,
  LF,
  Control,
  Extend,
  ZWJ,
  RegionalIndicator,
  Prepend,
  SpacingMark,
  L,
  V,
  T,
  LV,
  LVT,
  Pictographic,
};
GraphemeClass GraphemeClassOf(char32_t C);
// Indic_Conjunct_Break: a consonant, a virama (Linker) and the next consonant are one cluster,
// whatever marks (Extend) stand between them.
enum class IndicConjunctBreak : std::uint8_t { None, Consonant, Linker, Extend };
IndicConjunctBreak IndicConjunctBreakOf(char32_t C);

// Whether the cluster `Before` and the cluster that starts with `Next` are one syllable to their
// font, which Unicode's clusters keep apart: `Before` ends with a stacker (Khmer's coeng, Myanmar's
// virama, a virama that stacks the next consonant; a zero width joiner may follow it) and `Next`
// is a letter of its script, which the font sets under or beside the letter `Before` starts with
// (no vowel sign between them; Khmer's coeng and Myanmar's virama also alone or after a space,
// where the font gives them a dotted circle, a virama of another script not); or `Next` is
// a vowel sign or tone mark that starts a cluster of its own (Myanmar's AA, its visarga) after a
// cluster that starts with a letter or such a mark of its script. The clusters stay apart for the
// caret, deletions and cells; only drawing shapes them together.
bool JoinsSyllable(std::u32string_view Before, char32_t Next);
// Whether the cluster that starts at byte P of S and the cluster before it are one syllable to
// their font (JoinsSyllable). Looks back only over the marks of the cluster before: the scripts
// whose syllables join have no other clusters.
bool SyllableJoinsAt(std::string_view S, std::size_t P);
// Where an edit's caret may stand: at a cluster start that joins no syllable before it (always at
// 0 and at the end). A syllable its font joins is one step for the caret, deletions and cuts.
bool SyllableStartsAt(std::string_view S, std::size_t P);
// The bytes of S's longest start of at most Chars characters that ends where a syllable ends:
// what a length limit keeps of a text, never half a cluster or a stacked syllable.
std::size_t SyllableCut(std::string_view S, std::size_t Chars);
// Where a start of the text may end before an ellipsis: at a syllable's edge, so the clusters
// JoinsSyllable joins stay together (as flags and families do). 0 first, the length last.
std::vector<std::size_t> SyllableEdges(std::u32string_view S);
// The next edge SyllableEdges gives after P (an edge): the end of the syllable that starts at P.
std::size_t SyllableEnd(std::u32string_view S, std::size_t P);

// Whether a cluster starts at byte P of S (always at 0 and at the end). Looks back only as far
// as the rules need: the character before, or a run of regional indicators, of an emoji's
// extending characters or of the marks and viramas after a consonant.
bool GraphemeStartsAt(std::string_view S, std::size_t P);
// The end of the cluster that starts at P (a cluster start): bytes of UTF-8, or characters.
std::size_t GraphemeEnd(std::string_view S, std::size_t P);
std::size_t GraphemeEnd(std::u32string_view S, std::size_t P);
// The start of the cluster that holds the character before byte P (0 at 0): a step back over a
// cluster, in one walk back to where a cluster surely starts and forward from there. Chars, when
// given, gets the characters stepped over (as Utf8Length counts them), which the walk read.
std::size_t GraphemeStartBefore(std::string_view S, std::size_t P, std::size_t* Chars = nullptr);
// Steps back over a text's clusters one at a time from byte P, as GraphemeStartBefore does from
// each start: a walk back over several (a word) reads each character once. The clusters found
// forward from a break that no character before it can undo are handed out without reading them
// again, and the character read before that break starts the next look back.
class GraphemeWalkBack {
public:
  GraphemeWalkBack(std::string_view S, std::size_t P) : fText(S), fPos(std::min(P, S.size())) {}
  // The start of the cluster last stepped over (P before the first step).
  std::size_t Pos() const { return fPos; }
  // The first character of the cluster last stepped over (0 before the first step).
  char32_t First() const { return fFirst; }
  // Steps back over the cluster that holds the character before Pos (nothing at 0): the
  // characters stepped over, as Utf8Length counts them.
  std::size_t Step();
  // GraphemeCells of the cluster last stepped over, from the characters the step read.
  int Cells() const;

private:
  struct Read {
    std::size_t At;
    char32_t C;
    std::uint32_t Met;  // what is remembered of C: its class, its cells when known
  };
  static constexpr std::size_t kKept = 32;
  // The run ReadBack read back to First, of Chars characters, longer than it keeps: its last
  // cluster, out of the way of the usual step.
  [[gnu::cold, gnu::noinline]] std::size_t ReadRunAgain(Read First, std::size_t Chars);
  // Reads back from Pos to a settled break and finds the clusters there; a run too long to keep
  // is read forward again for its last cluster alone, stepped over at once: its characters then.
  std::size_t ReadBack();
  // The cluster starts among the characters ReadBack kept, read forward: where the pair rule
  // alone did not join them (an emoji sequence, regional indicators, a conjunct).
  [[gnu::noinline]] void FindStarts();
  std::string_view fText;
  std::size_t fPos;
  char32_t fFirst = 0;
  // Where the cluster last stepped over ends, and its characters in fRead (from fLast down to
  // fFrom, in the text's order) when kept there; fLast past fCount when it is one ASCII character
  // or was read again forward.
  std::size_t fEnd = 0, fFrom = 0, fLast = kKept;
  // The characters read back from the last look back's start, nearest first; the bits of those
  // a cluster starts at; the next of them to hand out, and how many there are.
  std::array<Read, kKept> fRead;
  std::uint32_t fStarts = 0;
  std::size_t fNext = 0, fCount = 0;
  // The character before the break the last look back stopped at, read already.
  bool fHeld = false;
  Read fBefore{};
};
// A word before byte P (a cluster start): the clusters stepped back over, past those whose first
// character's group is 0 and then past those of the group of the first cluster that is not.
struct GraphemeWord {
  std::size_t Pos;    // where the word starts (0 when none stands before P)
  std::size_t Chars;  // the characters stepped over, as Utf8Length counts them
  int Cells;          // GraphemeCells of the clusters stepped over; -1 when one of them is a tab
  int Group;          // the word's group; 0 when only clusters of group 0 stand before P
};
using GraphemeGroupOf = int (*)(const void* Context, char32_t First);
// The word before P, in one walk back: a cluster the characters either side of its edges settle
// alone (a letter with its marks, most of any text) is read once, each character its class and
// cells in one look-up; any other (an emoji sequence, regional indicators, a conjunct) is a step
// of GraphemeWalkBack.
GraphemeWord GraphemeWordBefore(std::string_view S, std::size_t P, GraphemeGroupOf Group, const void* Context);
template <class Group>
GraphemeWord GraphemeWordBefore(std::string_view S, std::size_t P, const Group& GroupOf) {
  return GraphemeWordBefore(
      S, P, [](const void* g, char32_t c) { return (*static_cast<const Group*>(g))(c); }, &GroupOf);
}

// Where the text's clusters start, and its length last: GraphemeEnd from each start, in one pass.
std::vector<std::size_t> GraphemeBounds(std::u32string_view S);
// The same into Bounds, whose room is reused.
void GraphemeBounds(std::u32string_view S, std::vector<std::size_t>& Bounds);
// The first cluster start after the character at P that holds whatever text stands before P:
// the clusters from there on are those of every text that has S's bytes from P on (the end of S
// when there is none).
std::size_t GraphemeSettledStart(std::string_view S, std::size_t P);

// Cells of a fixed grid that a cluster takes: an emoji (a regional indicator, a flag, a ZWJ
// sequence of pictographs, a skin tone, a character with an emoji form before VARIATION
// SELECTOR-16, so a keycap) two; any other cluster the cells of its characters, as terminals count
// them (East Asian width W or F two, a spacing character one, a nonspacing mark or a joiner none),
// at least one (a mark alone too).
int GraphemeCells(std::string_view Cluster);
