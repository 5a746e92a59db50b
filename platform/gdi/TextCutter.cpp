// Where a line may be cut into parts shaped alone: the walk over a line read one way, the cuts of
// text whose order the bidirectional algorithm decides, and the cuts of a long line about a box.
#include "platform/gdi/TextShaperInternal.h"
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextShaperShared.h"

#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/TextSeams.h"

namespace gdi {

namespace {
bool cutsAnsweredAgain = true;  // SetAskCutsAgain
// Room made at once for a line's cuts: a cell's all fit, a long line's grow from there.
constexpr std::size_t kCutsReserved = 64;
}  // namespace

LineCutter::LineCutter(const LineLayout& layout, const PartCache& parts)
    : layout_(layout), faces_(layout.Faces()), proofs_(&layout.Proofs()), parts_(parts) {}

// A walk over a line's clusters read one way, which decides at each cluster's start whether the
// line may be cut there: what it has read before the cluster, and each reason to cut.
//
// What a cut relies on in Qt's layout, each proved of the font where the font decides it and
// checked by GdiShapedText's comparisons of lines cut into parts with them laid out whole and with
// Qt's own drawing (TextsShapedInPartsEqualTextsShapedWhole, LinesReadWithTheirNeighboursDrawAsQt-
// DrawsThem, the seeded RandomLinesOfDigitsJoinersAndMarksDrawAsQtDrawsThem):
// - Qt shapes each item (a stretch of one script and level) in one face at a time, with kerning
//   off: nothing is shaped across spaces before a word of a script of its own (WordAfterSpaces;
//   but spaces between syllables of one script stand in their item, which a face may move them by:
//   proved per pair of syllables, SpacesUnmoved), between two ideographs (IdeographsApart) or across
//   an emoji's picture, one glyph of the colour face;
// - a character common to scripts (a space, a digit, a sign, a pictograph) takes the script of the
//   letters before it, across spaces, and the face of that script's fallback faces, which the
//   installed fonts and the locale decide: proved per script and character (FontFaces::
//   CommonInOwnFace, CommonFaceBeside), never assumed;
// - digits are shaped with their neighbours only by the font's features over a run of digits and
//   the characters right beside it (automatic fractions about a fraction slash, contextual forms):
//   proved per neighbour and per pair of digits (DigitsApartBeside, DigitsSideBySide);
// - syllables of Thai, Lao, Khmer and Myanmar shape alone as in a line only where every pair of the
//   script's letters is proved to (SyllablesAlone; SyllablesOfUnspacedScriptsShapedAloneEqualLines-
//   ShapedWhole), and those of Devanagari, Bengali, Tamil and Tibetan words only where no pair of
//   their syllables differs but beside the few characters the proof refuses (SyllablesOfIndicAnd-
//   TibetanWordsShapedAloneEqualLinesShapedWhole, SyllablesBesideCharactersTheirFaceShapesAcross-
//   ShowAsWhole), or a face that shapes across them, after the sign between them only where proved
//   so (Tibetan's tsheg: TibetanCutAfterTshegsEqualsLinesShapedWhole);
// - a zero-width joiner at a cluster's end joins it to what follows: never cut after one.
struct LineCutter::OneWayScan {
  OneWayScan(const LineCutter& metrics, const std::u32string& text, const std::vector<std::size_t>& clusters,
             bool paragraphRtl);
  // Whether the line may be cut before its cluster b: a cut starts a new part.
  bool CutBefore(std::size_t b);

  const LineCutter& m;
  const std::u32string& t;
  const std::vector<std::size_t>& bounds;
  const bool rtl;
  bool ordered;                 // the bidirectional algorithm orders the line
  bool explicitLevels = false;  // embeddings or isolates: the line is not cut
  // A pair of brackets takes its direction from what it holds: no cut inside one. The pairs opened
  // before the cluster close before pairedUntil.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::size_t nextPair = 0, pairedUntil = 0;
  std::size_t read = 0;         // the characters before it are read
  bool colourBefore = false;    // the cluster before is an emoji's picture
  char32_t strongBefore = 0;    // the last character before the spaces at the cluster that is not one
  bool scriptInPart = false;    // the part so far has a letter of a script, which its spaces follow
  char32_t letterBefore = 0;    // the last letter of a script before the cluster
  std::size_t letterAfter = 0;  // where the first letter of a script at or after the cluster stands
  bool digitsSinceLetter = true;  // nothing but digits since letterBefore (or the line's start)
  bool digitsInPart = true;       // nothing but digits and spaces in the part so far
  bool digitInPart = false;       // and a digit among them
  // The run of digits the cluster is in, and whether spaces and a syllable of the script of the
  // letter before it (or after it) or the line's end follow it.
  std::size_t digitsEnd = 0;
  bool digitsEndWell = false;

  // Reads the characters and the brackets' openers before i.
  void ReadTo(std::size_t i);
  char32_t LetterAfter(std::size_t i);
  bool WordAfterSpaces(std::size_t i) const;
  bool IdeographsApart(std::size_t i) const;
  bool PictographsApart(std::size_t before, std::size_t i);
  // Whether the characters common to scripts between the letters about the cluster (spaces,
  // digits, signs, pictographs) take the faces they have alone: a cut among them then changes none.
  bool CommonsKeepTheirFaces(std::size_t i);
  bool DigitsApart(std::size_t before, std::size_t i);
  bool DigitsAmongSigns(std::size_t before, std::size_t i);
  // The run of digits (of any script) the cluster is in, and whether the characters about it leave
  // its digits as they are alone.
  std::size_t signDigitsEnd = 0;
  bool signDigitsApart = false;
  bool DigitRunApart(std::size_t i);
  // The stretch between letters the cluster is in (its end), and whether its characters of other
  // faces keep their faces alone.
  std::size_t commonsEnd = 0;
  bool commonsAlone = false;
  bool CommonsInTheirFaces(std::size_t i, char32_t after);
};

LineCutter::OneWayScan::OneWayScan(const LineCutter& metrics, const std::u32string& text,
                                   const std::vector<std::size_t>& clusters, bool paragraphRtl)
    : m(metrics), t(text), bounds(clusters), rtl(paragraphRtl), ordered(paragraphRtl) {
  for (char32_t c : t) {
    ordered = ordered || OrderingChar(c);
    explicitLevels = explicitLevels || ExplicitChar(c);
  }
  if (ordered && !explicitLevels) pairs = BracketPairs(t);
}

void LineCutter::OneWayScan::ReadTo(std::size_t i) {
  for (; nextPair < pairs.size() && pairs[nextPair].first < i; ++nextPair)
    pairedUntil = std::max(pairedUntil, pairs[nextPair].second + 1);
  for (; read < i; ++read) {
    const char32_t c = t[read];
    if (c != ' ') strongBefore = c;
    if (ScriptLetter(c)) {
      scriptInPart = true;
      letterBefore = c;
      digitsSinceLetter = true;
    } else if (!AsciiDigit(c)) {
      digitsSinceLetter = false;
    }
    digitsInPart = digitsInPart && (AsciiDigit(c) || c == ' ');
    digitInPart = digitInPart || AsciiDigit(c);
  }
}

char32_t LineCutter::OneWayScan::LetterAfter(std::size_t i) {
  if (letterAfter < i) {
    letterAfter = i;
    while (letterAfter < t.size() && !ScriptLetter(t[letterAfter])) ++letterAfter;
  }
  return letterAfter < t.size() ? t[letterAfter] : 0;
}

// A word after spaces, in a script of its own (its characters choose their faces, not the spaces
// before them): no face shapes across the spaces.
bool LineCutter::OneWayScan::WordAfterSpaces(std::size_t i) const {
  if (wholeLines || i == 0 || t[i - 1] != ' ' || !scriptInPart || !ScriptLetter(t[i])) return false;
  if (!ordered) return true;  // every character at the paragraph's level
  // Ordered text read left to right: after a left-to-right letter and spaces nothing is reordered
  // across, and both sides resolve as they do alone. A paragraph read right to left is shaped whole.
  return pairedUntil <= i && strongBefore != 0 && !rtl && DirectionOf(strongBefore) == QChar::DirL;
}

bool LineCutter::OneWayScan::IdeographsApart(std::size_t i) const {
  return !wholeLines && i > 0 && !ordered && Ideograph(t[i - 1]) && Ideograph(t[i]);
}

// Two pictographs side by side (in the pictures of the faces that have them, where no face has them
// in colour): each is its own glyph, and nothing is shaped between them. They and what follows them
// take the script of the letters about them, and its face: only where those leave them in the font's
// own face do they show alone as in the line.
bool LineCutter::OneWayScan::PictographsApart(std::size_t before, std::size_t i) {
  return !wholeLines && Pictograph(t[before]) && Pictograph(t[i]) && CommonsKeepTheirFaces(i);
}

bool LineCutter::OneWayScan::CommonsKeepTheirFaces(std::size_t i) {
  const char32_t after = LetterAfter(i);
  return (letterBefore == 0 || m.Faces().CommonInOwnFace(letterBefore)) &&
         (after == 0 || m.Faces().CommonInOwnFace(after)) && CommonsInTheirFaces(i, after);
}

// Cut apart from the letters about them, the characters between those letters that the font lacks
// (pictographs, signs of fallback faces) take the faces they have alone: only where those are the
// faces the letters' scripts give them in the line. Asked once for each stretch between letters.
bool LineCutter::OneWayScan::CommonsInTheirFaces(std::size_t i, char32_t after) {
  if (letterBefore == 0 && after == 0) return true;
  if (commonsEnd != letterAfter || commonsEnd <= i) {
    commonsEnd = letterAfter;
    std::size_t start = i;
    while (start > 0 && !ScriptLetter(t[start - 1])) --start;
    commonsAlone = true;
    for (std::size_t k = start; commonsAlone && k < commonsEnd; ++k) {
      const char32_t c = t[k];
      if (c <= ' ' || QChar::script(static_cast<char32_t>(c)) == QChar::Script_Inherited ||
          m.Faces().Glyph(c).second == &m.Faces().Raw())
        continue;  // the font's own characters: CommonInOwnFace
      commonsAlone = (letterBefore == 0 || m.Faces().CommonFaceBeside(letterBefore, c)) &&
                     (after == 0 || m.Faces().CommonFaceBeside(after, c));
    }
  }
  return commonsAlone;
}

// Digits among the syllables of Thai, Lao, Khmer or Myanmar (a number in a cell's text, before or
// after its words): each digit is a part of its own, after a syllable of the script or after digits
// that follow one (or that start the line before one), where the run of digits ends the line or is
// followed by spaces and a syllable of the script; and the syllable after digits and spaces that
// are a part of their own. Only where the face is proved to show them alone as in a line.
bool LineCutter::OneWayScan::DigitsApart(std::size_t before, std::size_t i) {
  if (wholeLines || ordered || i == 0) return false;
  if (letterBefore == 0 && LetterAfter(i) == 0) return DigitsAmongSigns(before, i);
  if (!AsciiDigit(t[i])) {
    return digitsInPart && digitInPart && m.Proofs().DigitsBeside(t[i], true);
  }
  if (!digitsSinceLetter || (letterBefore == 0 && !AsciiDigit(t[i - 1]))) return false;
  const char32_t letter = letterBefore != 0 ? letterBefore : LetterAfter(i);
  if (digitsEnd <= i) {
    digitsEnd = i;
    while (digitsEnd < t.size() && AsciiDigit(t[digitsEnd])) ++digitsEnd;
    std::size_t k = digitsEnd;
    while (k < t.size() && t[k] == ' ') ++k;
    digitsEndWell = k == t.size() || (m.Proofs().DigitsBeside(t[k], true) && m.Proofs().DigitsBeside(letter, false) &&
                                      m.Proofs().SameUnspacedScript(t[k], letter));
  }
  return digitsEndWell && m.Proofs().DigitsBeside(letter, false);
}

// A line without letters of a script (a number beside emoji pictures, pictographs and signs) is
// read in the font's own face and the faces that have what it lacks, a character at a time: each of
// its digits is a part of its own where the font shows the pair side by side as alone, and so is a
// pictograph of another face after digits and spaces, or a number after it. Faces shape nothing
// across each other.
bool LineCutter::OneWayScan::DigitsAmongSigns(std::size_t before, std::size_t i) {
  const auto otherFace = [&](std::size_t at) {
    return Pictograph(t[at]) && m.Faces().Glyph(t[at]).second != &m.Faces().Raw();
  };
  if (AsciiDigit(t[i]))
    return AsciiDigit(t[i - 1]) ? m.Proofs().DigitsSideBySide(t[i - 1], t[i]) && DigitRunApart(i) : otherFace(before);
  return digitsInPart && digitInPart && otherFace(i);
}

// The shaping that links digits with their neighbours (automatic fractions, contextual forms) takes
// a whole run of decimal digits with the characters right beside it: a cut between two digits is
// safe where those two characters are proved to leave the digits alone.
bool LineCutter::OneWayScan::DigitRunApart(std::size_t i) {
  if (signDigitsEnd <= i) {
    const auto digit = [](char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; };
    std::size_t start = i;
    while (start > 0 && digit(t[start - 1])) --start;
    signDigitsEnd = i;
    while (signDigitsEnd < t.size() && digit(t[signDigitsEnd])) ++signDigitsEnd;
    signDigitsApart = (start == 0 || m.Proofs().DigitsApartBeside(t[start - 1])) &&
                      (signDigitsEnd == t.size() || m.Proofs().DigitsApartBeside(t[signDigitsEnd]));
  }
  return signDigitsApart;
}

bool LineCutter::OneWayScan::CutBefore(std::size_t b) {
  const std::size_t i = bounds[b];
  // An emoji's picture is a part of its own in text read in one direction, where what the font
  // lacks about it keeps its faces: the characters common to scripts after it take the script of
  // the letters before it, across it (those before it at a line's start, of the letters after it).
  const bool colour = !ordered && m.ColourPicture(std::u32string_view(t.data() + i, bounds[b + 1] - i));
  ReadTo(i);
  bool safe = (i > 0 && (colour || colourBefore) && CommonsKeepTheirFaces(i)) ||
              (WordAfterSpaces(i) && m.SpacesUnmoved(t, bounds, b)) || IdeographsApart(i);
  // Syllables of Thai, Lao, Khmer or Myanmar side by side, where their face shapes each alone as in a line.
  if (b > 0 && !ordered && !safe)
    safe = m.SyllablesApart(t, bounds[b - 1], i) || PictographsApart(bounds[b - 1], i) || DigitsApart(bounds[b - 1], i);
  colourBefore = colour;
  // A joiner at a cluster's end still joins it to what follows, for the faces that have the pair.
  if (!safe || t[i - 1] == kZeroWidthJoiner) return false;
  scriptInPart = false;
  digitsInPart = true;
  digitInPart = false;
  return true;
}

namespace {

// A pictograph that no colour face draws as its picture, one character that reads no way and
// mirrors nothing (a symbol face's, or a text face's own glyph for an emoji): like an ASCII sign, it
// takes the level of the letters about it and, with their script, a face of that script's fallback
// faces, which CommonFaceBeside proves is the one it has alone.
bool PlainPictograph(std::u32string_view t, std::size_t k, std::size_t end) {
  return end == k + 1 && Pictograph(t[k]) && !SkinTone(t[k]) && !FlagLetter(t[k]) &&
         QChar::direction(t[k]) == QChar::DirON && QChar::mirroredChar(t[k]) == t[k];
}

// A mark on a space (a syllable broken off its letter): whether Qt draws it alone or on a dotted
// circle follows from what stands about it in its item, which a part alone does not hold.
bool MarkOnSpace(const std::u32string& t, const std::vector<std::size_t>& bounds) {
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b)
    if (t[bounds[b]] == ' ' && bounds[b + 1] > bounds[b] + 1) {
      const QChar::Category k = QChar::category(t[bounds[b] + 1]);
      if (k >= QChar::Mark_NonSpacing && k <= QChar::Mark_Enclosing) return true;
    }
  return false;
}

}  // namespace

std::vector<std::size_t> LineCutter::OneWayCuts(const std::u32string& t, const std::vector<std::size_t>& bounds,
                                                bool rtl, bool ofStart) const {
  // A cell's line is cut where its box is looked for (ShownEnd) and again where it is shaped; its
  // cuts follow from the text and the font alone.
  constexpr std::size_t kAskedAgainUpTo = 256;
  const bool again = cutsAnsweredAgain && t.size() <= kAskedAgainUpTo && last_.call == text_caches::Now() && last_.rtl == rtl &&
                     last_.ofStart == ofStart && last_.text == t && last_.bounds == bounds;
  if (again) return last_.at;
  std::vector<std::size_t> at;
  at.reserve(std::min<std::size_t>(bounds.size(), kCutsReserved));  // a cell's cuts in one block
  at.push_back(0);
  if (!ofStart && MarkOnSpace(t, bounds)) {
    at.push_back(t.size());
  } else {
    OneWayScan scan(*this, t, bounds, rtl);
    for (std::size_t b = 0; !scan.explicitLevels && b + 1 < bounds.size(); ++b)
      if (scan.CutBefore(b)) at.push_back(bounds[b]);
    at.push_back(t.size());
  }
  if (t.size() <= kAskedAgainUpTo) {
    last_.call = text_caches::Now();
    last_.text = t;
    last_.bounds = bounds;
    last_.at = at;
    last_.rtl = rtl;
    last_.ofStart = ofStart;
  }
  return at;
}

void LineCutter::ForgetLookUps() const {
  last_.call = 0;
  Release(last_.text);
  Release(last_.bounds);
  Release(last_.at);
}

bool LineCutter::SyllablesApart(std::u32string_view t, std::size_t before, std::size_t i) const {
  if (wholeLines || before >= i || i >= t.size()) return false;
  // A cluster that starts with a sign (Myanmar's AA, its visarga) ends the syllable of the letter
  // before it: the pairs are proved of the syllables' letters.
  while (before > 0 && MarkChar(t[before])) --before;
  const UnspacedScript* script = UnspacedScriptOf(t[i]);
  if (script && script->spaced) {
    // Devanagari, Bengali, Tamil or Tibetan: a syllable of a letter the proof laid out, beside one.
    if (MarkChar(t[i]) || UnspacedScriptOf(t[before]) != script) return false;
    const LayoutProofs::AloneSyllables& alone = proofs_->SyllablesAlone(script->script);
    return alone.proved && alone.MayCut(t, before, i);
  }
  if (!script || MarkChar(t[i]) || UnspacedScriptOf(t[before]) != script ||
      JoinsSyllable(t.substr(before, i - before), t[i]))
    return false;
  // The pairs are proved of letters with a mark, not of Myanmar's stacked consonants: a face
  // places a stack by the syllable before it (Noto Sans Myanmar's bha under ma after ka), so no
  // cut beside a syllable that stacks.
  if (script->script == QChar::Script_Myanmar) {
    constexpr char32_t kStacker = 0x1039;
    if (before > 0 && (t[before - 1] == kStacker || (t[before - 1] == 0x200D && before > 1 && t[before - 2] == kStacker)))
      return false;
    for (std::size_t k = i + 1; k < t.size() && (MarkChar(t[k]) || t[k] == 0x200D); ++k)
      if (t[k] == kStacker) return false;
  }
  const LayoutProofs::AloneSyllables& alone = proofs_->SyllablesAlone(script->script);
  return alone.proved && !alone.Joined(t[before], t[i]) && alone.NoneDrawnFirst(t, i) && proofs_->NoneReached(alone, t, i);
}

namespace {

// The pair of syllables about the spaces before cluster b that its face may move, if any.
std::optional<LayoutProofs::SpacedPair> SpacedPairAt(const LayoutProofs& proofs, std::u32string_view t,
                                                     const std::vector<std::size_t>& bounds, std::size_t b) {
  const std::size_t i = bounds[b];
  const UnspacedScript* script = UnspacedScriptOf(t[i]);
  std::size_t k = b;
  while (k > 0 && t[bounds[k - 1]] == U' ' && bounds[k] - bounds[k - 1] == 1) --k;
  if (!script || k == 0 || k == b || !proofs.MovesSpaces(script->script)) return std::nullopt;
  // The syllable before the spaces: its clusters the font joins (a stack under a coeng) with it.
  std::size_t start = k - 1;
  while (start > 0 && JoinsSyllable(t.substr(bounds[start - 1], bounds[start] - bounds[start - 1]), t[bounds[start]]))
    --start;
  // A word of another script ends Qt's item at the spaces.
  if (UnspacedScriptOf(t[bounds[start]]) != script) return std::nullopt;
  return LayoutProofs::SpacedPair{bounds[start], i, SyllableEnd(t, i)};
}

}  // namespace

// A new word's pairs about spaces are mostly new: one space between syllables of the script's block,
// the one after it a syllable that its face moves after no syllable of the proof's, nor is drawn
// first, settles the pair without a layout of its own.
bool LineCutter::SpacesSettled(std::u32string_view t, std::size_t from, std::size_t after) const {
  const UnspacedScript* script = UnspacedScriptOf(t[after]);
  if (!script || script->spaced || after < from + 2 || t[after - 2] == U' ') return false;
  const LayoutProofs::AloneSyllables& alone = proofs_->SyllablesAlone(script->script);
  if (!alone.proved) return false;
  for (std::size_t k = from; k + 1 < after; ++k)
    if (t[k] < alone.block || t[k] - alone.block >= LayoutProofs::AloneSyllables::kBlock) return false;
  return alone.NoneDrawnFirst(t, after) && proofs_->NoneReached(alone, t, after, true);
}

bool LineCutter::SpacesUnmoved(std::u32string_view t, const std::vector<std::size_t>& bounds, std::size_t b) const {
  const std::optional<LayoutProofs::SpacedPair> pair = SpacedPairAt(*proofs_, t, bounds, b);
  if (!pair) return true;
  if (SpacesSettled(t, pair->from, pair->after)) return true;
  const std::u32string_view asked = t.substr(pair->from, pair->end - pair->from);
  if (const std::optional<bool> kept = proofs_->SpacedPairKept(asked)) return *kept;
  // A new pair: the line's new pairs of its script after it are proved with it in one layout (a
  // line of new words meets several).
  constexpr std::size_t kPairsInLine = 8;
  const UnspacedScript* script = UnspacedScriptOf(t[pair->after]);
  std::vector<LayoutProofs::SpacedPair> pairs{*pair};
  for (std::size_t c = b + 1; c + 1 < bounds.size() && pairs.size() < kPairsInLine; ++c) {
    if (t[bounds[c - 1]] != U' ' || t[bounds[c]] == U' ' || UnspacedScriptOf(t[bounds[c]]) != script) continue;
    const std::optional<LayoutProofs::SpacedPair> next = SpacedPairAt(*proofs_, t, bounds, c);
    if (next && !proofs_->SpacedPairKept(t.substr(next->from, next->end - next->from))) pairs.push_back(*next);
  }
  if (pairs.size() > 1) proofs_->SpacesUnmovedInLine(t, pairs);
  return proofs_->SpacesUnmoved(asked, pair->after - pair->from);
}

LineCutter::Cuts LineCutter::Cut(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                 const std::vector<unsigned char>* levels) const {
  Cuts cuts;
  bool ordered = rtl;
  for (char32_t c : t) ordered = ordered || OrderingChar(c);
  // A line separator ends what Qt's line shows, and the spaces and controls before it hang outside
  // the line (read right to left, left of it, the line's glyphs after them further right than its
  // width says): a part after it would show, and only the whole line puts what stands beside its
  // first run where Qt does. A long line keeps its parts: laid out whole, a centred line of 100,000
  // characters took seconds.
  if (t.size() < kWholeWithSeparatorBelow && t.find(kLineSeparator) != std::u32string::npos) {
    cuts.at = {0, t.size()};
    cuts.rtl = {rtl};
    cuts.order = {0};
    return cuts;
  }
  if (ordered && !wholeLines && !MarkOnSpace(t, bounds)) cuts.levels = levels ? *levels : ImplicitLevels(t, rtl);
  // A cluster is drawn at one level.
  for (std::size_t b = 0; !cuts.levels.empty() && b + 1 < bounds.size(); ++b)
    for (std::size_t i = bounds[b] + 1; i < bounds[b + 1]; ++i)
      if (cuts.levels[i] != cuts.levels[bounds[b]]) cuts.levels.clear();
  if (cuts.levels.empty()) {
    // The parts read in the paragraph's direction, side by side in it.
    cuts.at = OneWayCuts(t, bounds, rtl);
    const std::size_t count = cuts.at.size() - 1;
    cuts.rtl.assign(count, rtl);
    for (std::size_t n = 0; n < count; ++n) cuts.order.push_back(rtl ? count - 1 - n : n);
    return ShownBeforeLineSeparator(t, rtl, CutAtItemCaps(t, bounds, rtl, std::move(cuts)));
  }
  return ShownBeforeLineSeparator(t, rtl, CutAtItemCaps(t, bounds, rtl, CutByLevels(t, bounds, rtl, std::move(cuts))));
}

// A long line's parts after its first line separator: Qt's line ends at it, so they show nowhere
// and take no room. They stay cut (the levels before the separator are the whole line's), but are
// left out of the order the parts are put side by side in. The part that holds the separator holds
// the spaces that hang before it too, which its layout leaves out of its width as the line does;
// where a cut parts them, the line is laid out whole.
LineCutter::Cuts LineCutter::ShownBeforeLineSeparator(const std::u32string& t, bool rtl, Cuts cuts) {
  const std::size_t separator = cuts.separator = t.find(kLineSeparator);
  if (separator == std::u32string::npos || cuts.at.size() <= 2) return cuts;
  std::size_t hangs = separator;
  while (hangs > 0 && HangsBeforeLineSeparator(t[hangs - 1])) --hangs;
  if (std::any_of(cuts.at.begin() + 1, cuts.at.end() - 1, [&](std::size_t at) { return at > hangs && at <= separator; })) {
    Cuts whole;
    whole.at = {0, t.size()};
    whole.rtl = {rtl};
    whole.order = {0};
    return whole;
  }
  std::erase_if(cuts.order, [&](std::size_t p) { return cuts.at[p] > separator; });
  return cuts;
}

std::optional<double> LineCutter::HangingSpaceRoom(const std::u32string& t, std::size_t separator,
                                                   const std::vector<LineLayout::Piece>& pieces, std::size_t from) {
  if (separator >= t.size() || separator == 0 || !HangsBeforeLineSeparator(t[separator - 1])) return 0.0;
  std::size_t hangs = separator;
  while (hangs > 0 && HangsBeforeLineSeparator(t[hangs - 1])) --hangs;
  if (t[hangs] < U' ' || t[hangs] == 0x85) return 0.0;  // a space only: Qt lays a tab or another control out otherwise
  if (hangs < from) return std::nullopt;
  const auto piece =
      std::find_if(pieces.begin(), pieces.end(), [&](const LineLayout::Piece& p) { return p.first == hangs - from; });
  if (piece == pieces.end() || piece->glyphs.size() != 1 || piece->perChar) return std::nullopt;
  const LineLayout::PlacedGlyph& glyph = piece->glyphs[0];
  const QList<QPointF> advance = glyph.font->advancesForGlyphIndexes(QList<quint32>{glyph.glyph});
  if (advance.size() != 1 || advance[0].x() <= 0) return std::nullopt;
  return advance[0].x();
}

// Qt's line leaves the first space hanging before a line separator the room of its glyph where the
// line shows it, and leaves the room out of its width: what stands right of it (the line, read right
// to left; the rest of a run read right to left that holds it) stands that much further right. The
// part that holds the space, laid out alone, does the same among its own pieces: its run that ends at
// its right reaches that much further, and the line's last run as much less, so the runs right of it
// stand where the line puts them and the runs still sum to the line's width.
void LineCutter::RoomBeforeLineSeparator(const std::u32string& t, std::size_t separator, std::vector<PartRun>& runs) {
  if (runs.size() < 2 || separator >= t.size() || separator == 0 || !HangsBeforeLineSeparator(t[separator - 1])) return;
  std::size_t hangs = separator;
  while (hangs > 0 && HangsBeforeLineSeparator(t[hangs - 1])) --hangs;
  // The part that holds it: the last to start at or before it (the parts tile the line).
  const PartRun* holder = nullptr;
  for (const PartRun& run : runs)
    if (run.from <= hangs && (!holder || run.from > holder->from)) holder = &run;
  if (!holder) return;
  const ShapedPart& part = *holder->part;
  const std::optional<double> room = HangingSpaceRoom(t, separator, part.pieces, holder->from);
  if (!room || *room <= 0) return;
  const auto right = std::find_if(runs.begin(), runs.end(), [&](const PartRun& run) {
    return run.part == holder->part && run.from == holder->from && run.x1 == part.width;
  });
  if (right == runs.end()) return;
  right->x1 += *room;
  runs.back().x1 -= *room;
}

// A part is shaped alone as in the line when it is one run of the line (its characters at one
// level), or one run and the spaces after it at a level of their own (between words read in
// two directions), and when, read alone in a direction, each of its characters takes a level
// of the same parity and its runs stay whole. The spaces of their own then stand at one end of
// the part, measured by their own glyphs, and each run is put where the line shows it. Checked
// apart from the walk over the line's cuts, which asks it at each cut and again at the end.
std::size_t LineCutter::AloneAsInLine(const std::u32string& t, const std::vector<unsigned char>& levels,
                                      std::size_t from, std::size_t to, char32_t context, bool& partRtl) const {
  // What precedes the part's first letter takes in the line the script of `context`, and alone
  // that of the letter (none where the part has none), and each script's face: it is plain ASCII,
  // which no script shapes, or a pictograph of another face, each character in the face it has alone
  // beside both letters (digits and spaces in the font's own), or an emoji's picture, which is its
  // colour face's wherever it stands.
  if (!ScriptLetter(t[from])) {
    std::size_t first = from;
    while (first < to && !ScriptLetter(t[first])) ++first;
    const char32_t letters[] = {first < to ? t[first] : 0, context};
    for (std::size_t k = from; k < first; ++k) {
      if (Pictograph(t[k])) {
        const std::size_t end = GraphemeEnd(std::u32string_view(t), k);
        if (end <= to && ColourPicture(std::u32string_view(t).substr(k, end - k))) {
          k = end - 1;
          continue;
        }
      }
      if ((t[k] < ' ' || t[k] > '~') && !PlainPictograph(t, k, GraphemeEnd(std::u32string_view(t), k)))
        return kNotAlone;
      for (const char32_t letter : letters)
        if (letter != 0 && !(t[k] == ' ' || AsciiDigit(t[k]) ? faces_.CommonInOwnFace(letter)
                                                             : faces_.CommonFaceBeside(letter, t[k])))
          return kNotAlone;
    }
  }
  std::size_t spaces = to;
  while (spaces > from && t[spaces - 1] == ' ') --spaces;
  // Neutrals that end the line after its last word (a sign or a picture) take the paragraph's level
  // from the line's end, as they do at the end of its last part read alone: they stand apart as
  // its spaces do. Not a bracket, which may pair across the part's start.
  if (to == t.size()) {
    std::size_t neutrals = spaces, start = spaces;
    while (neutrals > from) {
      const char32_t c = t[neutrals - 1];
      const QChar::Direction d = DirectionOf(c);
      if (d == QChar::DirNSM && neutrals - 1 > from) {
        --neutrals;
      } else if ((d == QChar::DirWS || d == QChar::DirON) && QChar::mirroredChar(c) == c) {
        start = --neutrals;
      } else {
        break;
      }
    }
    if (start > from) spaces = start;  // a part of neutrals alone keeps them as its text
  }
  if (spaces == from) return kNotAlone;
  const unsigned char level = levels[from];
  for (std::size_t k = from; k < spaces; ++k)
    if (levels[k] != level) return kNotAlone;
  std::size_t own = to;  // where spaces of their own start
  if (spaces < to && levels[spaces] != level) {
    for (std::size_t k = spaces; k < to; ++k)
      if (levels[k] != levels[spaces]) return kNotAlone;
    own = spaces;
  } else {
    for (std::size_t k = spaces; k < to; ++k)
      if (levels[k] != level) return kNotAlone;
  }
  // Spaces at the end of a line read alone go the line's way.
  partRtl = (own == to ? level : levels[own]) % 2 != 0;
  // Letters of one direction (and their marks), or digits and letters read left to right, at a
  // level of that direction, and the spaces after them: read alone, they go that way and the
  // spaces the part's.
  bool letters = true;
  for (std::size_t k = from; letters && k < spaces; ++k) {
    const QChar::Direction d = DirectionOf(t[k]);
    if (d == QChar::DirNSM)
      letters = k > from;
    else if (level % 2 != 0)
      letters = d == QChar::DirR || d == QChar::DirAL;
    else
      letters = d == QChar::DirL || (t[k] >= '0' && t[k] <= '9');
  }
  if (letters) return own;
  const std::vector<unsigned char> read = ImplicitLevels(std::u32string_view(t).substr(from, to - from), partRtl);
  if (read.size() != to - from) return kNotAlone;
  for (std::size_t k = 0; k < read.size(); ++k)
    if (((read[k] ^ levels[from + k]) & 1) || read[k] != read[from + k < own ? 0 : own - from])
      return kNotAlone;
  return own;
}

// The cuts of a line whose levels the bidirectional algorithm decides (cuts.levels), each part a
// level run shaped alone as in the line.
LineCutter::Cuts LineCutter::CutByLevels(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                         Cuts cuts) const {
  CutBeforeWords(t, bounds, cuts);
  JoinLastPart(t, cuts);
  if (cuts.at.size() == 2) {  // the whole line, as the paragraph reads
    cuts.levels.clear();
    cuts.rtl.assign(1, rtl);
    cuts.order.assign(1, 0);
    return cuts;
  }
  cuts.order.resize(cuts.rtl.size());
  for (std::size_t p = 0; p < cuts.rtl.size(); ++p) cuts.order[p] = p;
  cuts.shown = VisualPlaces(cuts.levels);
  return cuts;
}

namespace {

// The letter whose script Qt gives the characters common to scripts at `from` (and its face): the
// last letter before them, else, at a line's start, the first one after them; 0 if none.
char32_t CommonsContext(const std::u32string& t, std::size_t from) {
  for (std::size_t k = from; k > 0; --k)
    if (ScriptLetter(t[k - 1])) return t[k - 1];
  for (std::size_t k = from; k < t.size(); ++k)
    if (ScriptLetter(t[k])) return t[k];
  return 0;
}

}  // namespace

// Cuts after spaces before a word of a script, as in text read one way, where both parts are
// shaped alone as in the line (never before spaces: Qt draws spaces in the face of the text they
// follow, or of the word they start a line with): cuts.at from the line's start, and of each part
// before the last its spaces of their own and its reading.
void LineCutter::CutBeforeWords(const std::u32string& t, const std::vector<std::size_t>& bounds, Cuts& cuts) const {
  const std::size_t n = t.size();
  // A cell's cuts in one block each, not one for each doubling.
  const std::size_t reserved = std::min<std::size_t>(bounds.size(), kCutsReserved);
  cuts.at.reserve(reserved);
  cuts.spaces.reserve(reserved);
  cuts.rtl.reserve(reserved);
  cuts.at.assign(1, 0);
  bool scriptInPart = false;
  char32_t lastLetter = 0;      // of a script
  std::size_t letterAfter = 0;  // where the first letter of a script at or after i stands
  bool pictureBefore = false;   // the cluster before i is an emoji's picture
  const char32_t firstLetter = CommonsContext(t, 0);
  char32_t partContext = firstLetter;  // whose script what starts the part takes in the line
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const std::size_t i = bounds[b];
    // Digits after spaces start a part too, and a part may hold no letter, where the script they
    // take in the line (the last letter's before them, else the first one's after them) leaves
    // them in the font's own face: shaped alone, they are. So do each digit of a number, what
    // follows a number at another level, and an emoji's picture after spaces or beside another (a
    // row's number and pictures among its words, a new number then shaping nothing), where the
    // font shows two digits side by side as alone and the cutter's parts of a line of the script's
    // words with numbers, or pictures, between them are proved to show as the line.
    const bool digit = AsciiDigit(t[i]);
    const bool picture = Pictograph(t[i]) && ColourPicture(std::u32string_view(t).substr(i, bounds[b + 1] - i));
    // A pictograph of another face after spaces starts a part as a picture does, where it takes
    // beside the letter whose script it takes in the line the face it has alone.
    const bool pictograph = !picture && PlainPictograph(t, i, bounds[b + 1]);
    // A number ends its level run where a separator after it takes the words' level (not a space,
    // which would be drawn in the face of what follows it): Qt shapes nothing across a change of
    // level. The separator still takes the script of the letter before it (a Devanagari digit's
    // too), and so its face, as digits starting a part do.
    const bool digitsApart = i > 0 && AsciiDigit(t[i - 1]) &&
                             (digit ? proofs_->DigitsSideBySide(t[i - 1], t[i])
                                    : t[i] != ' ' && cuts.levels[i] != cuts.levels[i - 1]);
    // Digits straight after a letter at another level (a right-to-left word and its number, no
    // space between) start a part too: the letter's form does not depend on a digit, and Qt shapes
    // nothing across a change of level.
    const bool digitsAfterLetter =
        digit && i > 0 && ScriptLetter(t[i - 1]) && cuts.levels[i] != cuts.levels[i - 1];
    // Between two ideographs nothing is shaped (OneWayScan::IdeographsApart), at any level.
    const bool ideographs = i > 0 && Ideograph(t[i - 1]) && Ideograph(t[i]);
    bool candidate = (i > 0 && t[i - 1] == ' ' && (ScriptLetter(t[i]) || digit || picture || pictograph)) ||
                     digitsApart || digitsAfterLetter || (picture && pictureBefore) || ideographs;
    pictureBefore = picture;
    if (candidate && (digit || picture || pictograph || digitsApart || !scriptInPart)) {
      if (letterAfter < i) {
        letterAfter = i;
        while (letterAfter < n && !ScriptLetter(t[letterAfter])) ++letterAfter;
      }
      const char32_t context = lastLetter != 0 ? lastLetter : letterAfter < n ? t[letterAfter] : 0;
      candidate = context == 0 || faces_.CommonInOwnFace(context);
      if (candidate && context != 0 && pictograph) candidate = faces_.CommonFaceBeside(context, t[i]);
      if (candidate && context != 0 && (picture || pictograph || digitsApart || digitsAfterLetter))
        candidate = proofs_->ApartAmongWords(context, picture || pictograph ? LayoutProofs::kPicturesApart
                                             : digitsAfterLetter ? LayoutProofs::kDigitsAfterLetters
                                                                 : LayoutProofs::kDigitsApart);
    }
    // Signs after a word at another level, or after its spaces, end the word's level run too (the
    // dots an ellipsis puts after a right-to-left word in a line read left to right): Qt shapes
    // nothing across a change of level. They take the word's script, so its face for them must be
    // the font's own.
    if (!candidate && b > 0 && SignOfNoDirection(t[i])) {
      std::size_t word = b;
      while (word > 0 && t[bounds[word - 1]] == ' ') --word;
      if (word > 0 && ScriptLetter(t[bounds[word - 1]]) && cuts.levels[i] != cuts.levels[bounds[word - 1]])
        candidate = faces_.CommonInOwnFace(lastLetter) && proofs_->ApartAmongWords(lastLetter, LayoutProofs::kSignsApart);
    }
    // Spaces between syllables of one script stand in their item, which a face may position them by.
    candidate = candidate && SpacesUnmoved(t, bounds, b);
    bool partRtl = false;
    const std::size_t own =
        candidate ? AloneAsInLine(t, cuts.levels, cuts.at.back(), i, partContext, partRtl) : kNotAlone;
    if (own != kNotAlone) {
      partContext = lastLetter != 0 ? lastLetter : firstLetter;
      cuts.at.push_back(i);
      cuts.spaces.push_back(own);
      cuts.rtl.push_back(partRtl);
      scriptInPart = !ScriptLetter(t[i]);  // digits in the font's own face, and the spaces after them
    }
    if (ScriptLetter(t[i])) {
      scriptInPart = true;
      lastLetter = t[i];
    }
  }
}

// The last part joins those before it until it is shaped alone as in the line; then the line's
// end closes cuts.at.
void LineCutter::JoinLastPart(const std::u32string& t, Cuts& cuts) const {
  for (bool partRtl = false; cuts.at.size() > 1; cuts.at.pop_back(), cuts.spaces.pop_back(), cuts.rtl.pop_back())
    if (const std::size_t own =
            AloneAsInLine(t, cuts.levels, cuts.at.back(), t.size(), CommonsContext(t, cuts.at.back()), partRtl);
        own != kNotAlone) {
      cuts.spaces.push_back(own);
      cuts.rtl.push_back(partRtl);
      break;
    }
  cuts.at.push_back(t.size());
}

namespace {

// Neutral characters take their level from the letters about them (marks and joiners from the
// character they follow).
bool NeutralClass(QChar::Direction d) {
  return d == QChar::DirWS || d == QChar::DirON || d == QChar::DirBN || d == QChar::DirNSM;
}

// Whether an opening bracket of `t` is in none of its `pairs` (sorted, as BracketPairs finds them).
bool OpensUnpaired(const std::u32string& t, const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
  auto pair = pairs.begin();
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    if (DirectionOf(c) != QChar::DirON || QChar::mirroredChar(c) == c || QChar::category(c) != QChar::Punctuation_Open)
      continue;
    while (pair != pairs.end() && pair->first < i) ++pair;
    if (pair == pairs.end() || pair->first != i) return true;
  }
  return false;
}

}  // namespace

LineCuts::LineCuts(const LineLayout& m, const std::u32string& t, bool rtl, bool openEnd, bool controls)
    : m_(m), t_(t), rtl_(rtl), open_(openEnd) {
  bool brackets = false, paragraphs = false, numbers = false, fixed = false;
  // Whether some place could be a cut at the paragraph's level: after a space, or before a
  // pictograph, with no character that is not neutral before it, or one that reads the paragraph's
  // way, and the same at it (a neutral there is taken as reading so).
  bool readsBefore = true, paragraphCut = false;
  // What the walk asks of a class, as bits of a table: every character of a long line asks it.
  // A number: neither neutral nor a letter.
  enum : unsigned char { kReads = 1, kNeutral = 2, kLetter = 4, kExplicit = 8, kNumber = 16 };
  std::array<unsigned char, 32> facts{};
  for (unsigned k = 0; k < facts.size(); ++k) {
    const auto d = static_cast<QChar::Direction>(k);
    const bool letter = d == QChar::DirL || RightToLeftClass(d);
    facts[k] = static_cast<unsigned char>(((rtl ? RightToLeftClass(d) : d == QChar::DirL) ? kReads : 0) |
                                          (NeutralClass(d) ? kNeutral : 0) | (letter ? kLetter : 0) |
                                          (ExplicitClass(d) ? kExplicit : 0) |
                                          (!NeutralClass(d) && !letter ? kNumber : 0));
  }
  const std::array<unsigned char, kDirectionsTabled>& directions = DirectionTable();
  // Beyond the table (emoji, the ideographs' planes), the classes of the characters met last, by a
  // hash of them: a line repeats a few of them, whose classes Qt's look-up would find again.
  std::array<std::pair<char32_t, QChar::Direction>, 64> high;
  high.fill({0, QChar::DirL});
  auto direction = [&](char32_t c) {
    if (c < kDirectionsTabled) return static_cast<QChar::Direction>(directions[c]);
    auto& [met, d] = high[(c ^ (c >> 6)) & 63];
    if (met != c) {
      met = c;
      d = QChar::direction(c);
    }
    return d;
  };
  unsigned met = 0;  // the facts of the classes met
  std::size_t afterFixed = 0;  // after the last character that is not neutral
  std::size_t firstFixed = t.size();  // the first such character
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    const QChar::Direction d = direction(c);
    const unsigned f = facts[static_cast<unsigned>(d) & 31u];
    if ((c < ' ' && !controls) || c == kSoftHyphen || (f & kExplicit)) {
      usable_ = false;
      return;
    }
    controls_ = controls_ || c < ' ';
    const bool reads = (f & kReads) != 0;
    if (!paragraphCut && i > 0 && readsBefore && (reads || (f & kNeutral)) && (t[i - 1] == ' ' || Pictograph(c)))
      paragraphCut = true;
    if (!(f & kNeutral)) {
      readsBefore = reads;
      afterFixed = i + 1;
      firstFixed = std::min(firstFixed, i);
    }
    // Only neutrals of the basic plane mirror (Qt's tables): a line of emoji asks no more.
    brackets = brackets || (d == QChar::DirON && c < 0x10000 && QChar::mirroredChar(c) != c);
    met |= f;
  }
  // Nothing but neutrals from there on: none is looked for again.
  nextMemo_ = {afterFixed, t.size()};
  openLevels_ = open_ && afterFixed > 0;
  paragraphs = (met & kReads) != 0;
  numbers = (met & kNumber) != 0;
  fixed = (met & (kLetter | kNumber)) != 0;
  // A cut at the paragraph's level has a character that reads its way on either side, or the
  // line's end where nothing but neutrals stands between: none in a line with none of them and
  // something else that is not neutral (numbers among right-to-left words read left to right), nor
  // where every word after a space follows a number (right-to-left words after their numbers).
  noParagraphCut_ = (!paragraphs && fixed) || !paragraphCut;
  if (!paragraphs && !numbers && firstFixed < t.size()) {
    const QChar::Direction first = DirectionOf(t[firstFixed]);
    const bool against = rtl ? first == QChar::DirL : RightToLeftClass(first);
    against_ = against && firstFixed == 0 && !NeutralClass(DirectionOf(t.back()));
    // Marks after the last letter take its direction.
    std::size_t last = t.size();
    while (DirectionOf(t[last - 1]) == QChar::DirNSM) --last;
    if (against && !NeutralClass(DirectionOf(t[last - 1])) &&
        std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(firstFixed),
                    [](char32_t c) { return c == U' ' || DirectionOf(c) == QChar::DirNSM; }))
      againstFrom_ = firstFixed;
  }
  if (!brackets) return;
  std::vector<std::pair<std::size_t, std::size_t>> pairs = BracketPairs(t);
  std::sort(pairs.begin(), pairs.end());
  // An opening bracket the start leaves unpaired may pair past it, which no cut may cross.
  if (open_ && OpensUnpaired(t, pairs)) {
    usable_ = false;
    return;
  }
  for (const auto& [open, close] : pairs) {
    if (!paired_.empty() && open <= paired_.back().second)
      paired_.back().second = std::max(paired_.back().second, close);
    else
      paired_.emplace_back(open, close);
  }
}

std::size_t LineCuts::NextFixed(std::size_t i) const {
  if (i >= nextMemo_.first && i <= nextMemo_.second) return nextMemo_.second;
  std::size_t j = i;
  while (j < t_.size() && NeutralClass(DirectionOf(t_[j]))) ++j;
  nextMemo_ = {i, j};
  return j;
}

std::size_t LineCuts::PreviousFixed(std::size_t i) const {
  if (i >= previousMemo_.first && i <= previousMemo_.second) return previousMemo_.first == 0 ? t_.size() : previousMemo_.first - 1;
  std::size_t j = i;
  while (j > 0 && NeutralClass(DirectionOf(t_[j - 1]))) --j;
  previousMemo_ = {j, i};
  return j == 0 ? t_.size() : j - 1;
}

bool LineCuts::Strong(std::size_t i) const {
  const QChar::Direction d = DirectionOf(t_[i]);
  return d == QChar::DirL || RightToLeftClass(d);
}

bool LineCuts::Colour(std::size_t from, std::size_t to) const {
  return to > from && Pictograph(t_[from]) && m_.ColourPicture(std::u32string_view(t_).substr(from, to - from));
}

bool LineCuts::At(std::size_t i, Level level) const {
  const std::size_t n = t_.size();
  if (i == 0 || i >= n || t_[i - 1] == LineLayout::kZeroWidthJoiner) return false;
  const char32_t c = t_[i];
  // After spaces, before a picture or between ideographs: the letters inside words, met most, are
  // answered at once.
  const bool ideographs = Ideograph(t_[i - 1]) && Ideograph(c);
  if (t_[i - 1] != ' ' && !Pictograph(c) && !ideographs) return false;
  // Only a character that starts a cluster: not a mark, joiner, modifier or flag's second letter.
  if (NeutralClass(DirectionOf(c)) && !Pictograph(c)) return false;
  if (SkinTone(c) || FlagLetter(c)) return false;
  // Nothing is shaped between two ideographs, each its face's glyph (as OneWayScan::IdeographsApart
  // relies on): a line of them read against its paragraph is cut between them too.
  bool shapedAlone = ideographs;
  // The cluster at i, which an open text may end inside of: no cut is then sure from there on.
  auto cluster = [&] {
    const std::size_t end = GraphemeEnd(std::u32string_view(t_), i);
    unsure_ = unsure_ || (open_ && end >= n);
    return end;
  };
  if (!ideographs && t_[i - 1] == ' ') {
    shapedAlone = ScriptLetter(c) || Colour(i, cluster());
  } else if (!ideographs && Pictograph(c) && Colour(i, cluster())) {
    // The picture before: back over its marks, variation selectors and modifiers.
    std::size_t s = i - 1;
    while (s > 0 && (DirectionOf(t_[s]) == QChar::DirNSM || SkinTone(t_[s]))) --s;
    shapedAlone = !FlagLetter(t_[s]) && (s == 0 || t_[s - 1] != LineLayout::kZeroWidthJoiner) &&
                  GraphemeEnd(std::u32string_view(t_), s) == i && Colour(s, i);
  }
  if (!shapedAlone) return false;
  const auto span = std::upper_bound(paired_.begin(), paired_.end(), std::make_pair(i, n));
  if (span != paired_.begin() && std::prev(span)->first < i && std::prev(span)->second >= i) return false;
  if (level == Level::Any) return true;
  if (level == Level::Start || level == Level::End) {
    const std::size_t k = level == Level::Start ? PreviousFixed(i) : NextFixed(i);
    if (k >= n) return false;
    const QChar::Direction d = DirectionOf(t_[k]);
    return rtl_ ? RightToLeftClass(d) : d == QChar::DirL;
  }
  // The nearest letters on either side read the paragraph's way (both sides at its level), or,
  // in a line read against it, the other way (the cut inside its one run).
  const bool way = rtl_ != (level == Level::Against);
  auto reads = [&](std::size_t k, bool edge) {
    if (k == n) return edge;
    const QChar::Direction d = DirectionOf(t_[k]);
    return way ? RightToLeftClass(d) : d == QChar::DirL;
  };
  const bool paragraph = level == Level::Paragraph;
  return reads(PreviousFixed(i), paragraph) && reads(NextFixed(i), paragraph);
}

std::size_t LineCuts::Forward(std::size_t from, Level level) const {
  if (level == Level::Paragraph && noParagraphCut_) return t_.size();
  std::size_t i = std::max<std::size_t>(from, 1);
  while (i < t_.size() && !At(i, level) && !unsure_) ++i;
  return unsure_ ? t_.size() : std::min(i, t_.size());
}

std::size_t LineCuts::Backward(std::size_t from, Level level) const {
  if (level == Level::Paragraph && noParagraphCut_) return 0;
  std::size_t i = std::min(from, t_.size());
  while (i > 0 && !At(i, level)) --i;
  return i;
}

}  // namespace gdi

void SetAskCutsAgain(bool on) { gdi::cutsAnsweredAgain = on; }
