// The shaper of the installed fonts: glyph look-up, clusters and whole texts laid out by Qt's
// text layout, and the caches that keep what they found.

#include "platform/gdi/TextShaperInternal.h"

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
#include "platform/gdi/TextItems.h"
#include "platform/gdi/TextSeams.h"

namespace gdi {

namespace {

bool wholeLines = false;
std::size_t laidOut = 0;  // characters laid out by Qt, for tests
std::size_t runsWalked = 0;  // characters of the lines whose glyph runs were asked, for tests
std::size_t charactersPlaced = 0;  // characters of texts put together from their parts, for tests

// A cluster of conjoining Hangul jamo as the syllable it spells, where there is one: the faces
// installed have no jamo that join, but have every syllable.
std::u32string SyllableOf(const std::u32string& cluster) {
  bool jamo = false;
  for (char32_t c : cluster)
    jamo = jamo || (c >= 0x1100 && c < 0x1200) || (c >= 0xA960 && c < 0xA980) || (c >= 0xD7B0 && c < 0xD800);
  if (!jamo) return cluster;
  const QList<uint> composed = QString::fromUcs4(cluster.data(), static_cast<qsizetype>(cluster.size()))
                                   .normalized(QString::NormalizationForm_C)
                                   .toUcs4();
  return std::u32string(composed.begin(), composed.end());
}

}  // namespace

bool LineLayout::ColourCluster(std::u32string_view chars) const {
  if (chars.size() == 1) return faces_.InColour(faces_.Glyph(chars[0]).second);
  for (const PlacedGlyph& g : Cluster(chars).glyphs)
    if (faces_.InColour(g.font)) return true;
  return false;
}

const LineLayout::Shaped& LineLayout::Cluster(std::u32string_view chars) const {
  if (const auto* kept = clusters.Find(chars)) return kept->value;
  const std::u32string key(chars);
  Shaped shaped;
  const std::u32string text = SyllableOf(key);
  Shape(text, faces_.Font(), false, shaped);
  if (!shaped.oneFace || shaped.missing) InOneFace(text, shaped);
  if (shaped.missing && faces_.Font().italic()) {
    // No italic face has all of it: the upright faces when they have more of it.
    Shaped straight;
    Shape(text, faces_.Upright(), true, straight);
    if (!straight.glyphs.empty() && (!straight.missing || shaped.glyphs.empty())) shaped = std::move(straight);
  }
  if (shaped.glyphs.empty()) {
    // No font has them: the first character as it shows alone (the missing-glyph box).
    auto [g, f] = faces_.Glyph(key[0]);
    shaped.glyphs.push_back({g, f, QPointF(0, 0)});
    shaped.advance = faces_.Advance(key[0]);
    shaped.oneFace = true;
    shaped.straight = false;
    shaped.none = true;
  }
  std::u32string kept = key;
  const std::size_t bytes = HeldBytes(kept) + HeldBytes(shaped.text) + HeldBytes(shaped.glyphs);
  return clusters.Add(std::move(kept), std::move(shaped), bytes).value;
}

void LineLayout::InOneFace(const std::u32string& key, Shaped& shaped) const {
  // The text presentation selector asks for the text glyph: Qt keeps the face its fallback found.
  if (key.find(kTextPresentation) != std::u32string::npos) return;
  std::vector<const QRawFont*> faces;
  for (const PlacedGlyph& g : shaped.glyphs)
    if (std::find(faces.begin(), faces.end(), g.font) == faces.end()) faces.push_back(g.font);
  // The emoji face, when the text's fallback gave a piece of the sequence (a keycap's square) to
  // a face without pictures.
  if (const QRawFont* colourFace = faces_.ColourFace();
      colourFace && std::find(faces.begin(), faces.end(), colourFace) == faces.end())
    faces.push_back(colourFace);
  for (const QRawFont* face : faces) {
    if (!face || !faces_.InColour(face)) continue;  // a letter keeps the text's face, its accents placed on it
    // A variation selector the face lacks only asks for the picture the face has anyway.
    std::u32string chars;
    bool all = true;
    for (char32_t c : key) {
      const bool selector = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
      if (selector && !face->supportsCharacter(c)) continue;
      all = all && face->supportsCharacter(c);
      chars += c;
    }
    if (!all) continue;
    QFont f(face->familyName());
    f.setStyleName(face->styleName());
    f.setPixelSize(faces_.Font().pixelSize());
    f.setKerning(false);
    f.setHintingPreference(faces_.Font().hintingPreference());
    Shaped one;
    Shape(chars, f, shaped.straight, one);
    if (one.oneFace && !one.missing && !one.glyphs.empty()) {
      shaped = std::move(one);
      return;
    }
  }
}

void LineLayout::Shape(const std::u32string& key, const QFont& f, bool straight, Shaped& shaped, bool again) const {
  const std::size_t met = faces_.FacesMet();
  shaped.face = f;
  shaped.text = key;
  QTextLayout layout(QString::fromUcs4(key.data(), static_cast<qsizetype>(key.size())), f);
  // Without its cache a layout lets its glyphs go at endLayout and shapes the line again for
  // every glyph run asked of it.
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return;
  shaped.advance = line.horizontalAdvance();
  shaped.straight = straight;
  const QList<QGlyphRun> runs = layout.glyphRuns();
  shaped.oneFace = runs.size() <= 1;
  for (const QGlyphRun& run : runs) {
    const QList<quint32> g = run.glyphIndexes();
    const QList<QPointF> at = run.positions();
    const QRawFont* face = faces_.KeptFace(run.rawFont(), straight);
    for (qsizetype k = 0; k < g.size() && k < at.size(); ++k) {
      if (g[k] != 0 && face)
        shaped.glyphs.push_back({g[k], face, at[k] - QPointF(0, line.ascent())});
      else
        shaped.missing = true;
    }
  }
  if (again && faces_.FacesMet() != met) {
    shaped = Shaped{};
    Shape(key, f, straight, shaped, false);
  }
}

namespace {

bool RightToLeftClass(QChar::Direction d) { return d == QChar::DirR || d == QChar::DirAL; }

// No character below the Hebrew block, nor between the blocks of scripts read right to left and
// the right-to-left mark, takes part in ordering; the explicit ones lie between that mark and the
// isolates' end.
constexpr char32_t kFirstOrderingChar = 0x0590, kAfterRightToLeftBlocks = 0x0900, kFirstOrderingMark = 0x200F,
                   kFirstExplicitChar = 0x202A, kLastExplicitChar = 0x2069;

bool ExplicitClass(QChar::Direction d) {
  return d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirPDF ||
         d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI || d == QChar::DirPDI;
}

bool AsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// ASCII punctuation that takes its level from the text about it.
bool SignOfNoDirection(char32_t c) {
  if (c < U'!' || c > U'~') return false;
  const QChar::Direction d = QChar::direction(c);
  return d == QChar::DirON || d == QChar::DirCS || d == QChar::DirES || d == QChar::DirET;
}

// A pictograph, or a flag's letter.
bool Pictograph(char32_t c) {
  // Asked at every cluster of a line: the letters below its ranges are answered at once.
  return c >= 0x2190 && (c < 0x2400 || (c >= 0x2600 && c < 0x27C0) || (c >= 0x2B00 && c < 0x2C00) ||
                         (c >= 0x1F000 && c < 0x1FB00));
}

// A skin tone (an emoji modifier) and a flag's letter: never the start of a picture of their own.
bool SkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool FlagLetter(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Characters that show nothing and take no room (bidirectional marks, joiners, a zero-width space):
// Qt gives each the space's glyph at no advance, where the layout puts the character (relied on to
// place them as pieces of their own; RandomLinesOfDigitsJoinersAndMarksDrawAsQtDrawsThem checks it).
bool FormatOnly(std::u32string_view chars) {
  return std::all_of(chars.begin(), chars.end(),
                     [](char32_t c) { return c != kSoftHyphen && QChar::category(c) == QChar::Other_Format; });
}

// A soft hyphen shows nothing and takes no room inside a line; Qt shows the one that ends a line.
bool SoftHyphenInside(const std::u32string& t) {
  const std::size_t at = t.find(kSoftHyphen);
  return at != std::u32string::npos && at + 1 < t.size();
}

// A cluster that may be an emoji's picture: pictographs, flags' letters, keycaps.
bool EmojiCandidate(std::u32string_view chars) {
  return Pictograph(chars[0]) || (chars.size() > 1 && chars.find(U'\u20E3') != std::u32string_view::npos);
}

}  // namespace

bool Ideograph(char32_t c) {
  return c >= 0x3041 && (c < 0x3097 || (c >= 0x30A1 && c < 0x30FB) || (c >= 0x3400 && c < 0x4DC0) ||
         (c >= 0x4E00 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4) || (c >= 0xF900 && c < 0xFB00) ||
         (c >= 0x20000 && c < 0x3FFFE));
}

bool ScriptLetter(char32_t c) {
  auto of = [](char32_t k) {
    const QChar::Script script = QChar::script(k);
    return script != QChar::Script_Common && script != QChar::Script_Inherited && script != QChar::Script_Unknown;
  };
  // The alphabets and their signs from a table: a long line's cutter asks it of every character.
  constexpr char32_t kTabled = 0x3000;
  static const std::bitset<kTabled> table = [&] {
    std::bitset<kTabled> t;
    for (char32_t k = 0; k < kTabled; ++k) t[k] = of(k);
    return t;
  }();
  return c < kTabled ? table[c] : of(c);
}

bool OrderingChar(char32_t c) {
  // Every line asks at each character: the stretches that hold none are answered at once.
  if (c < kFirstOrderingChar || (c >= kAfterRightToLeftBlocks && c < kFirstOrderingMark)) return false;
  const QChar::Direction d = DirectionOf(c);
  return RightToLeftClass(d) || d == QChar::DirAN || d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirRLE ||
         d == QChar::DirRLO || d == QChar::DirPDF || d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI ||
         d == QChar::DirPDI;
}

bool ExplicitChar(char32_t c) {
  return c >= kFirstExplicitChar && c <= kLastExplicitChar && ExplicitClass(DirectionOf(c));
}

bool LineLayout::ColourPicture(std::u32string_view chars) const {
  if (!EmojiCandidate(chars)) return false;
  if (chars.size() != 1) {
    auto it = colourSequences.find(chars);
    if (it != colourSequences.end()) return it->second;
    if (colourSequences.size() >= kColourSequencesKept) colourSequences.clear();  // made-up sequences are not kept forever
    return colourSequences.emplace(std::u32string(chars), LookUpColourPicture(chars)).first->second;
  }
  auto it = colourPictures.find(chars[0]);
  if (it != colourPictures.end()) return it->second;
  return colourPictures[chars[0]] = LookUpColourPicture(chars);
}

bool LineLayout::LookUpColourPicture(std::u32string_view chars) const {
  const Shaped& shaped = Cluster(chars);
  if (shaped.none || !shaped.oneFace || shaped.missing || shaped.glyphs.empty()) return false;
  for (const PlacedGlyph& g : shaped.glyphs)
    if (!faces_.InColour(g.font)) return false;
  return true;
}

// A walk over a line's clusters read one way, which decides at each cluster's start whether the
// line may be cut there: what it has read before the cluster, and each reason to cut.
//
// What a cut relies on in Qt's layout, each proved of the font where the font decides it and
// checked by GdiShapedText's comparisons of lines cut into parts with them laid out whole and with
// Qt's own drawing (TextsShapedInPartsEqualTextsShapedWhole, LinesReadWithTheirNeighboursDrawAsQt-
// DrawsThem, the seeded RandomLinesOfDigitsJoinersAndMarksDrawAsQtDrawsThem):
// - Qt shapes each item (a stretch of one script and level) in one face at a time, with kerning
//   off: nothing is shaped across spaces before a word of a script of its own (WordAfterSpaces),
//   between two ideographs (IdeographsApart) or across an emoji's picture, one glyph of the colour
//   face;
// - a character common to scripts (a space, a digit, a sign, a pictograph) takes the script of the
//   letters before it, across spaces, and the face of that script's fallback faces, which the
//   installed fonts and the locale decide: proved per script and character (FontFaces::
//   CommonInOwnFace, CommonFaceBeside), never assumed;
// - digits are shaped with their neighbours only by the font's features over a run of digits and
//   the characters right beside it (automatic fractions about a fraction slash, contextual forms):
//   proved per neighbour and per pair of digits (DigitsApartBeside, DigitsSideBySide);
// - syllables of Thai, Lao, Khmer and Myanmar shape alone as in a line only where every pair of the
//   script's letters is proved to (SyllablesAlone; SyllablesOfUnspacedScriptsShapedAloneEqualLines-
//   ShapedWhole);
// - a zero-width joiner at a cluster's end joins it to what follows: never cut after one.
struct LineLayout::OneWayScan {
  OneWayScan(const LineLayout& metrics, const std::u32string& text, const std::vector<std::size_t>& clusters,
             bool paragraphRtl);
  // Whether the line may be cut before its cluster b: a cut starts a new part.
  bool CutBefore(std::size_t b);

  const LineLayout& m;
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

LineLayout::OneWayScan::OneWayScan(const LineLayout& metrics, const std::u32string& text,
                                   const std::vector<std::size_t>& clusters, bool paragraphRtl)
    : m(metrics), t(text), bounds(clusters), rtl(paragraphRtl), ordered(paragraphRtl) {
  for (char32_t c : t) {
    ordered = ordered || OrderingChar(c);
    explicitLevels = explicitLevels || ExplicitChar(c);
  }
  if (ordered && !explicitLevels) pairs = BracketPairs(t);
}

void LineLayout::OneWayScan::ReadTo(std::size_t i) {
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

char32_t LineLayout::OneWayScan::LetterAfter(std::size_t i) {
  if (letterAfter < i) {
    letterAfter = i;
    while (letterAfter < t.size() && !ScriptLetter(t[letterAfter])) ++letterAfter;
  }
  return letterAfter < t.size() ? t[letterAfter] : 0;
}

// A word after spaces, in a script of its own (its characters choose their faces, not the spaces
// before them): no face shapes across the spaces.
bool LineLayout::OneWayScan::WordAfterSpaces(std::size_t i) const {
  if (wholeLines || i == 0 || t[i - 1] != ' ' || !scriptInPart || !ScriptLetter(t[i])) return false;
  if (!ordered) return true;  // every character at the paragraph's level
  // Ordered text read left to right: after a left-to-right letter and spaces nothing is reordered
  // across, and both sides resolve as they do alone. A paragraph read right to left is shaped whole.
  return pairedUntil <= i && strongBefore != 0 && !rtl && DirectionOf(strongBefore) == QChar::DirL;
}

bool LineLayout::OneWayScan::IdeographsApart(std::size_t i) const {
  return !wholeLines && i > 0 && !ordered && Ideograph(t[i - 1]) && Ideograph(t[i]);
}

// Two pictographs side by side (in the pictures of the faces that have them, where no face has them
// in colour): each is its own glyph, and nothing is shaped between them. They and what follows them
// take the script of the letters about them, and its face: only where those leave them in the font's
// own face do they show alone as in the line.
bool LineLayout::OneWayScan::PictographsApart(std::size_t before, std::size_t i) {
  return !wholeLines && Pictograph(t[before]) && Pictograph(t[i]) && CommonsKeepTheirFaces(i);
}

bool LineLayout::OneWayScan::CommonsKeepTheirFaces(std::size_t i) {
  const char32_t after = LetterAfter(i);
  return (letterBefore == 0 || m.Faces().CommonInOwnFace(letterBefore)) &&
         (after == 0 || m.Faces().CommonInOwnFace(after)) && CommonsInTheirFaces(i, after);
}

// Cut apart from the letters about them, the characters between those letters that the font lacks
// (pictographs, signs of fallback faces) take the faces they have alone: only where those are the
// faces the letters' scripts give them in the line. Asked once for each stretch between letters.
bool LineLayout::OneWayScan::CommonsInTheirFaces(std::size_t i, char32_t after) {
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
bool LineLayout::OneWayScan::DigitsApart(std::size_t before, std::size_t i) {
  if (wholeLines || ordered || i == 0) return false;
  if (letterBefore == 0 && LetterAfter(i) == 0) return DigitsAmongSigns(before, i);
  if (!AsciiDigit(t[i])) {
    return digitsInPart && digitInPart && m.DigitsBeside(t[i], true);
  }
  if (!digitsSinceLetter || (letterBefore == 0 && !AsciiDigit(t[i - 1]))) return false;
  const char32_t letter = letterBefore != 0 ? letterBefore : LetterAfter(i);
  if (digitsEnd <= i) {
    digitsEnd = i;
    while (digitsEnd < t.size() && AsciiDigit(t[digitsEnd])) ++digitsEnd;
    std::size_t k = digitsEnd;
    while (k < t.size() && t[k] == ' ') ++k;
    digitsEndWell = k == t.size() || (m.DigitsBeside(t[k], true) && m.DigitsBeside(letter, false) &&
                                      m.SameUnspacedScript(t[k], letter));
  }
  return digitsEndWell && m.DigitsBeside(letter, false);
}

// A line without letters of a script (a number beside emoji pictures, pictographs and signs) is
// read in the font's own face and the faces that have what it lacks, a character at a time: each of
// its digits is a part of its own where the font shows the pair side by side as alone, and so is a
// pictograph of another face after digits and spaces, or a number after it. Faces shape nothing
// across each other.
bool LineLayout::OneWayScan::DigitsAmongSigns(std::size_t before, std::size_t i) {
  const auto otherFace = [&](std::size_t at) {
    return Pictograph(t[at]) && m.Faces().Glyph(t[at]).second != &m.Faces().Raw();
  };
  if (AsciiDigit(t[i]))
    return AsciiDigit(t[i - 1]) ? m.DigitsSideBySide(t[i - 1], t[i]) && DigitRunApart(i) : otherFace(before);
  return digitsInPart && digitInPart && otherFace(i);
}

// The shaping that links digits with their neighbours (automatic fractions, contextual forms) takes
// a whole run of decimal digits with the characters right beside it: a cut between two digits is
// safe where those two characters are proved to leave the digits alone.
bool LineLayout::OneWayScan::DigitRunApart(std::size_t i) {
  if (signDigitsEnd <= i) {
    const auto digit = [](char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; };
    std::size_t start = i;
    while (start > 0 && digit(t[start - 1])) --start;
    signDigitsEnd = i;
    while (signDigitsEnd < t.size() && digit(t[signDigitsEnd])) ++signDigitsEnd;
    signDigitsApart = (start == 0 || m.DigitsApartBeside(t[start - 1])) &&
                      (signDigitsEnd == t.size() || m.DigitsApartBeside(t[signDigitsEnd]));
  }
  return signDigitsApart;
}

bool LineLayout::OneWayScan::CutBefore(std::size_t b) {
  const std::size_t i = bounds[b];
  // An emoji's picture is a part of its own in text read in one direction, where what the font
  // lacks about it keeps its faces: the characters common to scripts after it take the script of
  // the letters before it, across it (those before it at a line's start, of the letters after it).
  const bool colour = !ordered && m.ColourPicture(std::u32string_view(t.data() + i, bounds[b + 1] - i));
  ReadTo(i);
  bool safe = (i > 0 && (colour || colourBefore) && CommonsKeepTheirFaces(i)) || WordAfterSpaces(i) ||
              IdeographsApart(i);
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

std::vector<std::size_t> LineLayout::OneWayCuts(const std::u32string& t, const std::vector<std::size_t>& bounds,
                                                bool rtl) const {
  if (MarkOnSpace(t, bounds)) return {0, t.size()};
  std::vector<std::size_t> at{0};
  OneWayScan scan(*this, t, bounds, rtl);
  for (std::size_t b = 0; !scan.explicitLevels && b + 1 < bounds.size(); ++b)
    if (scan.CutBefore(b)) at.push_back(bounds[b]);
  at.push_back(t.size());
  return at;
}

namespace {

// Scripts written without spaces between words: a line of them is one word to the cuts at spaces.
struct UnspacedScript {
  QChar::Script script;
  char32_t first, last;                  // its block
  char32_t firstConsonant, lastConsonant;  // which take its marks
};
constexpr UnspacedScript kUnspacedScripts[] = {
    {QChar::Script_Thai, 0x0E00, 0x0E7F, 0x0E01, 0x0E2E},
    {QChar::Script_Lao, 0x0E80, 0x0EFF, 0x0E81, 0x0EAE},
    {QChar::Script_Khmer, 0x1780, 0x17FF, 0x1780, 0x17A2},
    // Its extended letters past the first 128 (Shan, Mon and others) are not cut.
    {QChar::Script_Myanmar, 0x1000, 0x107F, 0x1000, 0x1021},
};

bool MarkCategory(char32_t c) {
  const QChar::Category k = QChar::category(c);
  return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing;
}

// The blocks of those scripts, asked at every syllable of a line: each character's script among
// them (its index + 1, 0: none) and whether it is a mark, looked up once for all of them.
constexpr char32_t kUnspacedFrom = 0x0E00, kUnspacedTo = 0x1800;
static_assert(std::all_of(std::begin(kUnspacedScripts), std::end(kUnspacedScripts),
                          [](const UnspacedScript& s) { return s.first >= kUnspacedFrom && s.last < kUnspacedTo; }));
constexpr unsigned char kUnspacedMark = 0x80;
const std::array<unsigned char, kUnspacedTo - kUnspacedFrom>& UnspacedChars() {
  static const auto table = [] {
    std::array<unsigned char, kUnspacedTo - kUnspacedFrom> chars{};
    for (char32_t c = kUnspacedFrom; c < kUnspacedTo; ++c) {
      unsigned char facts = MarkCategory(c) ? kUnspacedMark : 0;
      for (std::size_t s = 0; s < std::size(kUnspacedScripts); ++s)
        if (c >= kUnspacedScripts[s].first && c <= kUnspacedScripts[s].last && QChar::script(c) == kUnspacedScripts[s].script)
          facts |= static_cast<unsigned char>(s + 1);
      chars[c - kUnspacedFrom] = facts;
    }
    return chars;
  }();
  return table;
}

const UnspacedScript* UnspacedScriptOf(char32_t c) {
  if (c < kUnspacedFrom || c >= kUnspacedTo) return nullptr;
  const unsigned char script = UnspacedChars()[c - kUnspacedFrom] & ~kUnspacedMark;
  return script ? &kUnspacedScripts[script - 1] : nullptr;
}

bool MarkChar(char32_t c) {
  if (c >= kUnspacedFrom && c < kUnspacedTo) return (UnspacedChars()[c - kUnspacedFrom] & kUnspacedMark) != 0;
  return MarkCategory(c);
}

}  // namespace

bool LineLayout::SyllablesApart(std::u32string_view t, std::size_t before, std::size_t i) const {
  if (wholeLines || before >= i || i >= t.size()) return false;
  // A cluster that starts with a sign (Myanmar's AA, its visarga) ends the syllable of the letter
  // before it: the pairs are proved of the syllables' letters.
  while (before > 0 && MarkChar(t[before])) --before;
  const UnspacedScript* script = UnspacedScriptOf(t[i]);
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
  const AloneSyllables& alone = SyllablesAlone(script->script);
  return alone.proved && !alone.Joined(t[before], t[i]);
}

namespace {

// What the font is learnt from, as its pairs are (LookUpPair), is not the texts' shaping: what it
// lays out, walks and puts together is not counted.
struct KeepLaidOutCount {
  std::size_t before = laidOut, walked = runsWalked, placed = charactersPlaced;
  ~KeepLaidOutCount() {
    laidOut = before;
    runsWalked = walked;
    charactersPlaced = placed;
  }
};

}  // namespace

bool LineLayout::DigitsSideBySide(char32_t a, char32_t b) const {
  if (!digitPairsProved) {
    digitPairsProved = true;
    // Every pair of digits in a line, the last with a space after it, laid out whole and a digit
    // at a time: a digit that differs is joined to the digits about it (a kerning pair).
    std::u32string line;
    std::vector<std::size_t> edges{0};
    for (char32_t d = U'0'; d <= U'9'; ++d)
      for (char32_t e = U'0'; e <= U'9'; ++e)
        for (char32_t c : {d, e}) edges.push_back((line += c).size());
    edges.back() = (line += U' ').size();
    const KeepLaidOutCount keep;
    const std::vector<bool> asInLine = PartsAsInLine(line, edges);
    auto join = [&](std::size_t n, std::size_t m) { joinedDigits[(line[n] - U'0') * 10 + (line[m] - U'0')] = true; };
    for (std::size_t n = 0; n < asInLine.size(); ++n)
      if (!asInLine[n]) {
        if (n > 0) join(n - 1, n);
        if (n + 1 < asInLine.size()) join(n, n + 1);
      }
  }
  return !joinedDigits[(a - U'0') * 10 + (b - U'0')];
}

int LineLayout::OwnAdvanceJoining(char32_t c) {
  if (c < 0x620 || c > 0x64A || c == 0x640) return 0;  // tatweel joins as no letter does
  switch (QChar::joiningType(c)) {
    case QChar::Joining_Dual: return 2;
    case QChar::Joining_Right: return 1;
    default: return 0;
  }
}

bool LineLayout::MayKeepOwnAdvance(char32_t c) {
  if (OwnAdvanceMark(c) || OwnAdvanceJoining(c)) return true;
  if (c < U' ' || c >= 0x800 || c == kSoftHyphen || QChar::mirroredChar(c) != c ||
      QChar::joiningType(c) != QChar::Joining_None)
    return false;
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: break;
  }
  // Scripts whose letters take no contextual forms in the shaping Qt gives them.
  switch (QChar::script(c)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Hebrew: return true;
    default: return false;
  }
}

namespace {

// Every ordered three of `letters` once: a de Bruijn sequence of order 3 (the Lyndon words of
// lengths that divide 3, in order), closed round (its first two again at its end).
std::u32string EveryThree(const std::u32string& letters) {
  std::u32string out;
  const long k = static_cast<long>(letters.size());
  std::vector<long> w{-1};
  while (!w.empty()) {
    ++w.back();
    if (3 % w.size() == 0)
      for (long i : w) out += letters[static_cast<std::size_t>(i)];
    const std::size_t m = w.size();
    while (w.size() < 3) w.push_back(w[w.size() - m]);
    while (!w.empty() && w.back() == k - 1) w.pop_back();
  }
  for (std::size_t i = 0, n = out.size(); i < 2 && n > 0; ++i) out += out[i % n];
  return out;
}

// A proof line's Arabic letters as it was laid out: each one's advance in 64ths and glyph, or
// `joined` into the letter before it (a ligature's second, a piece of no glyph of its own).
struct FormLine {
  std::u32string text;
  std::vector<long long> width;
  std::vector<std::pair<const QRawFont*, quint32>> glyph;
  std::vector<char> joined;
};

// Reads the Arabic letters' pieces of `part`, laid out from `line` (the other characters' pieces
// left to the caller). False where one is not a piece of one character of one glyph at whole 64ths,
// or of none joined into the letter before it.
bool ReadForms(const LineLayout::ShapedPart& part, std::u32string line, FormLine& out) {
  out.width.assign(line.size(), -1);
  out.glyph.assign(line.size(), {nullptr, 0});
  out.joined.assign(line.size(), 0);
  for (std::size_t k = 0; k < part.pieces.size(); ++k) {
    const LineLayout::Piece& piece = part.pieces[k];
    if (!LineLayout::OwnAdvanceJoining(line[piece.first])) continue;
    const double right = k + 1 < part.pieces.size() ? part.pieces[k + 1].left : part.width;
    const double sixtyFourths = (right - piece.left) * 64;
    const bool second = piece.owner != LineLayout::kNoOwner;
    if (piece.perChar || piece.end != piece.first + 1 || sixtyFourths != std::round(sixtyFourths) || sixtyFourths < 0 ||
        piece.glyphs.size() != (second ? 0u : 1u) ||
        (second && (piece.owner + 1 != piece.first || !LineLayout::OwnAdvanceJoining(line[piece.owner]))))
      return false;
    out.width[piece.first] = std::llround(sixtyFourths);
    if (!second) out.glyph[piece.first] = {piece.glyphs[0].font, piece.glyphs[0].glyph};
    out.joined[piece.first] = second;
  }
  out.text = std::move(line);
  return true;
}

// The advances of the Arabic letters of proof lines by joining form, and of the pairs ligatures
// join (OwnAdvances::formed, ligates, ligature). False where one key meets two advances or glyphs,
// a pair joins in one place and not in another, or a letter is a ligature's second and another's
// first (where a ligature starts would rest on more than its pair).
bool ProveForms(const std::vector<FormLine>& lines, LineLayout::OwnAdvances& own) {
  const std::u32string& alphabet = own.alphabet;
  const std::size_t size = alphabet.size();
  auto slotOf = [&](char32_t c) {
    return static_cast<std::size_t>(std::lower_bound(alphabet.begin(), alphabet.end(), c) - alphabet.begin());
  };
  using Seen = std::tuple<std::size_t, long long, const QRawFont*, quint32>;  // key, advance, glyph
  std::vector<Seen> formed, ligatures;
  std::vector<char> first(size, 0), second(size, 0);
  for (const FormLine& l : lines) {
    const std::u32string& line = l.text;
    auto joining = [&](std::size_t i) { return i < line.size() ? LineLayout::OwnAdvanceJoining(line[i]) : 0; };
    // The form of the letters [first, last]: 2 where the first joins the one before, 1 where the
    // last joins the one after.
    auto formOf = [&](std::size_t from, std::size_t last) {
      return static_cast<std::size_t>((from > 0 && joining(from - 1) == 2 ? 2 : 0) +
                                      (joining(last) == 2 && joining(last + 1) ? 1 : 0));
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!joining(i)) continue;
      const std::size_t c = slotOf(line[i]);
      const bool ligature = i + 1 < line.size() && l.joined[i + 1];
      if (joining(i + 1)) {
        signed char& pair = own.ligates[c * size + slotOf(line[i + 1])];
        if (pair >= 0 && pair != ligature) return false;
        pair = ligature;
      }
      if (l.joined[i]) continue;
      const auto [font, glyph] = l.glyph[i];
      if (l.width[i] < 0 || !font) return false;
      if (ligature) {
        const std::size_t d = slotOf(line[i + 1]);
        first[c] = second[d] = 1;
        ligatures.emplace_back((c * size + d) * 4 + formOf(i, i + 1), l.width[i] + l.width[i + 1], font, glyph);
      } else {
        formed.emplace_back(c * 4 + formOf(i, i), l.width[i], font, glyph);
      }
    }
  }
  for (std::size_t c = 0; c < size; ++c)
    if (first[c] && second[c]) return false;
  for (std::vector<Seen>* seen : {&formed, &ligatures}) {
    std::sort(seen->begin(), seen->end());
    seen->erase(std::unique(seen->begin(), seen->end()), seen->end());
    for (std::size_t k = 1; k < seen->size(); ++k)
      if (std::get<0>((*seen)[k]) == std::get<0>((*seen)[k - 1])) return false;
  }
  for (const Seen& f : formed) own.formed[std::get<0>(f)] = std::get<1>(f);
  for (const Seen& l : ligatures) own.ligature.emplace_back(std::get<0>(l), std::get<1>(l));
  return true;
}

}  // namespace

const LineLayout::OwnAdvances* LineLayout::OwnAdvancesOf(const std::u32string& alphabet) const {
  for (auto it = ownAdvances.rbegin(); it != ownAdvances.rend(); ++it)
    if (it->proved ? std::includes(it->alphabet.begin(), it->alphabet.end(), alphabet.begin(), alphabet.end())
                   : it->alphabet == alphabet)
      return it->proved ? &*it : nullptr;
  if (ownAdvances.size() >= OwnAdvances::kKept) ownAdvances.erase(ownAdvances.begin());
  OwnAdvances& own = ownAdvances.emplace_back();
  own.alphabet = alphabet;
  if (alphabet.empty() || alphabet.size() > OwnAdvances::kMostChars) return nullptr;
  std::u32string letters, common, marks, unmarked, arabic;
  for (char32_t c : alphabet) {
    if (!MayKeepOwnAdvance(c)) return nullptr;
    const int script = QChar::script(c);
    (OwnAdvanceMark(c) ? marks : script > QChar::Script_Common ? letters : common) += c;
    if (!OwnAdvanceMark(c)) unmarked += c;
    if (OwnAdvanceJoining(c)) arabic += c;
    if (script > QChar::Script_Common && std::find(own.scripts.begin(), own.scripts.end(), script) == own.scripts.end())
      own.scripts.push_back(script);
  }
  if (letters.empty() || (!arabic.empty() && !marks.empty())) return nullptr;
  std::sort(own.scripts.begin(), own.scripts.end());
  // A letter first (common characters before any take the script of those after them), every
  // ordered pair, then two common characters after the first letter of each script, then every
  // letter with each mark on it.
  std::u32string line(1, letters[0]);
  for (char32_t a : unmarked)
    for (char32_t b : unmarked) line += {a, b};
  for (int script : own.scripts) {
    const char32_t letter =
        *std::find_if(letters.begin(), letters.end(), [&](char32_t c) { return QChar::script(c) == script; });
    for (char32_t a : common)
      for (char32_t b : common) line += {letter, a, b};
  }
  for (char32_t letter : letters)
    for (char32_t mark : marks) line += {letter, mark};
  // Every ordered three of the Arabic letters (a de Bruijn sequence, closed round), then every
  // pair of them between two characters that join nothing, in lines of their own each one of Qt's
  // items (QtItemCaps), each starting with the last two letters of the one before. Where the line
  // of pairs is not so short, Arabic is not proved.
  constexpr std::size_t kShortOfItem = QtItemCaps::kShortOfItem;
  std::vector<std::u32string> formLines;
  if (!arabic.empty()) {
    if (line.size() > kShortOfItem) return nullptr;
    const std::u32string threes = EveryThree(arabic);
    for (std::size_t from = 0; from + 2 < threes.size(); from += kShortOfItem - 2)
      formLines.push_back(threes.substr(from, kShortOfItem));
    const auto apart = std::find_if(unmarked.begin(), unmarked.end(), [](char32_t c) { return !OwnAdvanceJoining(c); });
    if (apart != unmarked.end())
      for (char32_t x : arabic) {
        if (formLines.back().size() + 4 * arabic.size() > kShortOfItem) formLines.emplace_back();
        for (char32_t y : arabic) formLines.back() += {*apart, x, y, *apart};
      }
  }
  const std::size_t scripts = own.scripts.size(), size = alphabet.size();
  auto slotOf = [&](char32_t c) {
    return static_cast<std::size_t>(std::lower_bound(alphabet.begin(), alphabet.end(), c) - alphabet.begin());
  };
  if (!arabic.empty()) {
    own.formed.assign(size * 4, -1);
    own.ligates.assign(size * size, -1);
  }
  own.advance.assign(size * scripts, -1);
  for (char32_t mark : marks) std::fill_n(own.advance.begin() + static_cast<std::ptrdiff_t>(slotOf(mark) * scripts), scripts, 0);
  if (!marks.empty()) own.withMark.assign(size * size, OwnAdvances::kUnproved);
  std::vector<const QRawFont*> faces(own.advance.size(), nullptr);
  std::vector<quint32> glyphs(own.advance.size(), 0);
  const KeepLaidOutCount keep;
  const ShapedPart whole = LayOutPart(line, GraphemeBounds(line), false);
  if (whole.pieces.size() != line.size() - letters.size() * marks.size()) return nullptr;
  std::vector<std::size_t> at(line.size(), 0);  // the script before each character, as an index
  for (std::size_t i = 0, before = 0; i < line.size(); ++i) {
    const int script = QChar::script(line[i]);
    if (script > QChar::Script_Common)
      before = static_cast<std::size_t>(std::lower_bound(own.scripts.begin(), own.scripts.end(), script) -
                                        own.scripts.begin());
    at[i] = before;
  }
  // The Arabic letters' pieces, of this line and of the lines of their own.
  std::vector<FormLine> forms(arabic.empty() ? 0 : 1 + formLines.size());
  if (!arabic.empty()) {
    if (!ReadForms(whole, line, forms[0])) return nullptr;
    for (std::size_t k = 0; k < formLines.size(); ++k) {
      const ShapedPart part = LayOutPart(formLines[k], GraphemeBounds(formLines[k]), false);
      if (part.pieces.size() != formLines[k].size() || !ReadForms(part, std::move(formLines[k]), forms[k + 1]))
        return nullptr;
    }
  }
  for (std::size_t k = 0; k < whole.pieces.size(); ++k) {
    const Piece& piece = whole.pieces[k];
    const double right = k + 1 < whole.pieces.size() ? whole.pieces[k + 1].left : whole.width;
    const double sixtyFourths = (right - piece.left) * 64;
    if (OwnAdvanceJoining(line[piece.first])) continue;
    if (piece.perChar || piece.owner != kNoOwner || sixtyFourths != std::round(sixtyFourths) || sixtyFourths <= 0)
      return nullptr;
    const std::size_t c = slotOf(line[piece.first]);
    // A letter with a mark on it: one piece, composed or not, as wide as it is wherever it stands
    // (it stands once in the line).
    if (piece.end == piece.first + 2 && OwnAdvanceMark(line[piece.first + 1]) && !own.withMark.empty()) {
      own.withMark[c * size + slotOf(line[piece.first + 1])] = std::llround(sixtyFourths);
      continue;
    }
    if (piece.end != piece.first + 1 || piece.glyphs.size() != 1) return nullptr;
    const std::size_t slot = c * scripts + at[piece.first];
    const PlacedGlyph& g = piece.glyphs[0];
    if (own.advance[slot] < 0) {
      own.advance[slot] = std::llround(sixtyFourths);
      faces[slot] = g.font;
      glyphs[slot] = g.glyph;
    } else if (own.advance[slot] != std::llround(sixtyFourths) || faces[slot] != g.font || glyphs[slot] != g.glyph) {
      return nullptr;
    }
  }
  if (!forms.empty() && !ProveForms(forms, own)) return nullptr;
  // What a mark adds to the letter it stands on.
  for (std::size_t c = 0; c < own.withMark.size() / std::max<std::size_t>(size, 1); ++c)
    for (char32_t mark : marks) {
      long long& with = own.withMark[c * size + slotOf(mark)];
      const int script = QChar::script(alphabet[c]);
      if (with == OwnAdvances::kUnproved || script <= QChar::Script_Common) continue;
      const auto s = static_cast<std::size_t>(std::lower_bound(own.scripts.begin(), own.scripts.end(), script) -
                                              own.scripts.begin());
      if (own.advance[c * scripts + s] < 0) return nullptr;
      with -= own.advance[c * scripts + s];
    }
  own.proved = true;
  return &own;
}

bool LineLayout::DigitsApartBeside(char32_t c) const {
  if (const auto it = digitNeighbours.find(c); it != digitNeighbours.end()) return it->second;
  if (digitNeighbours.size() >= kDigitNeighboursKept) digitNeighbours.clear();
  // Runs of three digits between two of c, each digit in turn first, laid out whole and cut
  // between the digits as the cutter cuts them: the digits beside c and those a digit away from it.
  std::u32string line(1, c);
  std::vector<std::size_t> edges{0};
  for (char32_t d = 0; d < 10; ++d) {
    for (char32_t k = 0; k < 3; ++k) {
      if (k > 0) edges.push_back(line.size());
      line += static_cast<char32_t>(U'0' + (d + k) % 10);
    }
    line += c;
  }
  edges.push_back(line.size());
  const KeepLaidOutCount keep;
  const std::vector<bool> asInLine = PartsAsInLine(line, edges);
  return digitNeighbours[c] = std::all_of(asInLine.begin(), asInLine.end(), [](bool same) { return same; });
}

namespace {

// Whether two texts put side by side show the same: the same advances, and the same pieces with the
// same glyphs at the same places.
bool SameText(const LineLayout::ShapedText& a, const LineLayout::ShapedText& b) {
  auto samePiece = [](const LineLayout::Piece& p, const LineLayout::Piece& q) {
    return p.first == q.first && p.end == q.end && p.left == q.left && p.perChar == q.perChar && p.owner == q.owner &&
           std::equal(p.glyphs.begin(), p.glyphs.end(), q.glyphs.begin(), q.glyphs.end(),
                      [](const LineLayout::PlacedGlyph& g, const LineLayout::PlacedGlyph& h) {
                        return g.glyph == h.glyph && g.font == h.font && g.place == h.place;
                      });
  };
  return a.adv == b.adv && a.width == b.width &&
         std::equal(a.visual.begin(), a.visual.end(), b.visual.begin(), b.visual.end(), samePiece);
}

}  // namespace

bool LineLayout::AssembledAsWhole(const std::u32string& line, bool rtl, bool& cut) const {
  const KeepLaidOutCount keep;
  const std::vector<std::size_t> bounds = GraphemeBounds(line);
  const std::vector<PartRun> runs = SortedRuns(line, bounds, rtl);
  if (runs.empty()) return true;  // laid out whole: nothing to prove
  cut = true;
  ShapedPart alone = LayOutPart(line, bounds, rtl);
  const PartRun whole{&alone, 0, 0, alone.pieces.size(), 0, alone.width, 0};
  ShapedText assembled, laidOut;
  PutSideBySide(line, runs, assembled);
  PutSideBySide(line, std::span<const PartRun>(&whole, 1), laidOut);
  return SameText(assembled, laidOut);
}

bool LineLayout::ApartAmongWords(char32_t letter, AmongWords kind) const {
  const auto key = std::make_pair(static_cast<int>(QChar::script(static_cast<char32_t>(letter))), static_cast<int>(kind));
  auto [it, added] = apartAmongWords.try_emplace(key, true);  // assumed while it is proved
  if (!added) return it->second;
  // Words of the letter with numbers (every pair of digits among them), signs after them, or
  // pictures (alone, side by side, with a variation selector, a skin tone, a flag, a pictograph no
  // colour face draws) between them, at either end as well, read either way; the cutter must cut
  // one of them.
  const std::u32string w(2, letter);
  std::vector<std::u32string> lines;
  if (kind == kDigitsApart) {
    std::u32string pairs;
    for (char32_t d = U'0'; d <= U'9'; ++d)
      for (char32_t e = U'0'; e <= U'9'; ++e) pairs += {d, e};
    lines = {w + U" " + pairs + U" " + w + U" 7 " + w + U" 12, " + w + U" 3.5", U"908 " + w + U" 6 " + w + U" 31"};
  } else if (kind == kDigitsAfterLetters) {
    std::u32string numbered;
    for (char32_t d = U'0'; d <= U'9'; ++d) numbered += w + d + U"0" + d + U" ";
    lines = {numbered + w + U"3.5 " + w + U"12, " + w + U"7", U"908 " + w + U"6 " + w + U"31: " + w + U"45;"};
  } else if (kind == kSignsApart) {
    lines = {w + U"...", U"ab " + w + U"... " + w + U", cd", U"\U0001F34E " + w + U" " + w + U"!?",
             U"(" + w + U") " + w + U"%:; 12 " + w + U"-/$", U"ab " + w + U"  ..."};
  } else {
    lines = {w + U" \U0001F34E " + w + U" \U0001F350\U0001F680 " + w + U" \u26BD " + w + U" \u2764\uFE0F " + w +
                 U" \U0001F44D\U0001F3FD " + w + U" \U0001F1E9\U0001F1EA " + w + U" \U0001F600",
             U"\U0001F34E " + w + U" \U0001F680"};
  }
  bool proved = true, cut = false;
  for (const std::u32string& line : lines)
    for (const bool rtl : {false, true}) proved = proved && AssembledAsWhole(line, rtl, cut);
  return apartAmongWords[key] = proved && cut;
}

bool LineLayout::DigitsBeside(char32_t c, bool syllableStart) const {
  const UnspacedScript* script = UnspacedScriptOf(c);
  if (!script || (syllableStart && MarkChar(c))) return false;
  return SyllablesAlone(script->script).digitsApart;
}

bool LineLayout::SameUnspacedScript(char32_t a, char32_t b) {
  return UnspacedScriptOf(a) != nullptr && UnspacedScriptOf(a) == UnspacedScriptOf(b);
}

namespace {

// The letters of the script that start a syllable (those the face has), and what follows a
// consonant in its syllable (marks, and letters such as Thai's SARA AM), but not a stacker, which
// joins the next letter to it.
void SyllableLettersAndMarks(const LineLayout& m, const UnspacedScript& unspaced, std::u32string& letters,
                             std::u32string& marks) {
  for (char32_t c = unspaced.first; c <= unspaced.last; ++c) {
    if (QChar::script(c) != unspaced.script || QChar::category(c) == QChar::Other_NotAssigned || c == 0x17B4 ||
        c == 0x17B5)  // Khmer's inherent vowels show nothing
      continue;
    const std::u32string after{unspaced.firstConsonant, c};
    if (GraphemeEnd(after, 0) == 1 && !MarkChar(c)) {
      if (m.Faces().Glyph(c).first != 0) letters += c;
    } else if (!JoinsSyllable(after, unspaced.firstConsonant)) {
      marks += c;
    }
  }
}

// The line of `a` before each of the letters in turn, `mark` after every other `a` (none: 0), and
// where its syllables start (and the line's end).
std::u32string PairsLine(char32_t a, std::u32string_view letters, char32_t mark, std::vector<std::size_t>& syllables) {
  std::u32string line;
  syllables.assign(1, 0);
  for (std::size_t n = 0; n < letters.size(); ++n) {
    const char32_t b = letters[n];
    line += a;
    if (mark != 0 && n % 2 == 0) line += mark;
    syllables.push_back(line.size());
    line += b;
    syllables.push_back(line.size());
  }
  return line;
}

// Whether a piece of a syllable laid out alone is the line's piece, glyph for glyph.
bool SamePiece(const LineLayout::Piece* inLine, const LineLayout::Piece& alone, std::size_t from) {
  return inLine && inLine->end == from + alone.end && !inLine->perChar && !alone.perChar &&
         inLine->owner == LineLayout::kNoOwner && alone.owner == LineLayout::kNoOwner &&
         std::equal(inLine->glyphs.begin(), inLine->glyphs.end(), alone.glyphs.begin(), alone.glyphs.end(),
                    [](const LineLayout::PlacedGlyph& g, const LineLayout::PlacedGlyph& h) {
                      return g.glyph == h.glyph && g.font == h.font && g.place == h.place;
                    });
}

}  // namespace

// The line laid out whole and syllable by syllable: each syllable against the one before it in the
// line (where that one starts, plus its width). A syllable whose glyphs or places differ is joined
// with the syllable before it, and with the one after it.
std::vector<bool> LineLayout::PartsAsInLine(const std::u32string& line, const std::vector<std::size_t>& edges) const {
  const ShapedPart whole = LayOutPart(line, GraphemeBounds(line), false);
  std::vector<const Piece*> byFirst(line.size() + 1, nullptr);
  for (const Piece& w : whole.pieces) byFirst[w.first] = &w;
  std::vector<bool> asInLine;
  double expected = 0;
  for (std::size_t n = 0; n + 1 < edges.size(); ++n) {
    const std::size_t from = edges[n];
    const ShapedPart& part = Part(std::u32string_view(line).substr(from, edges[n + 1] - from), false);
    bool same = !part.pieces.empty();
    double start = 0;
    for (std::size_t k = 0; k < part.pieces.size(); ++k) {
      const Piece& piece = part.pieces[k];
      const Piece* w = byFirst[from + piece.first];
      if (!SamePiece(w, piece, from)) {
        same = false;
        break;
      }
      if (k == 0) start = w->left - piece.left;
      same = same && w->left == start + piece.left && (n == 0 || start == expected);
    }
    asInLine.push_back(same);
    expected = start + part.width;
  }
  return asInLine;
}

void LineLayout::JoinedInLine(const std::u32string& line, const std::vector<std::size_t>& syllables,
                              AloneSyllables& alone) const {
  const std::vector<bool> asInLine = PartsAsInLine(line, syllables);
  for (std::size_t n = 0; n < asInLine.size(); ++n)
    if (!asInLine[n]) {
      if (n > 0) alone.Join(line[syllables[n - 1]], line[syllables[n]]);
      if (n + 2 < syllables.size()) alone.Join(line[syllables[n]], line[syllables[n + 1]]);
    }
}

bool LineLayout::DigitsAsInLines(std::u32string_view letters, std::u32string_view marks, char32_t firstConsonant,
                                 char32_t lastConsonant) const {
  // Parts as the cutter makes them: digits starting a line before a syllable, after one, between
  // two, before spaces and one; each letter in turn (a consonant every other time with a mark),
  // the digits turning; and every pair of digits after the first letter.
  std::size_t consonants = 0;
  auto check = [&](const std::vector<std::u32string>& parts) {
    std::u32string line;
    std::vector<std::size_t> edges{0};
    for (const std::u32string& p : parts) edges.push_back((line += p).size());
    const std::vector<bool> asInLine = PartsAsInLine(line, edges);
    return std::all_of(asInLine.begin(), asInLine.end(), [](bool same) { return same; });
  };
  for (std::size_t n = 0; n < letters.size(); ++n) {
    const char32_t a = letters[n];
    std::u32string syllable(1, a);
    if (a >= firstConsonant && a <= lastConsonant && !marks.empty() && n % 2 == 0)
      syllable += marks[consonants++ % marks.size()];
    auto digit = [&](std::size_t k) { return std::u32string(1, static_cast<char32_t>(U'0' + (n + k) % 10)); };
    if (!check({digit(0), digit(1) + U" ", syllable, digit(2), digit(3), syllable, digit(4) + U" ", syllable, digit(5),
                digit(6)}))
      return false;
  }
  std::vector<std::u32string> pairs{std::u32string(1, letters[0])};
  for (char32_t d = U'0'; d <= U'9'; ++d)
    for (char32_t e = U'0'; e <= U'9'; ++e) {
      pairs.push_back(std::u32string(1, d));
      pairs.push_back(std::u32string(1, e));
    }
  return check(pairs);
}

const LineLayout::AloneSyllables& LineLayout::SyllablesAlone(int script) const {
  // A line asks at each syllable, of one script: the last answer stands (the map's entries stay put).
  if (lastAlone && lastAloneScript == script) return *lastAlone;
  auto it = aloneSyllables.find(script);
  if (it != aloneSyllables.end()) {
    lastAloneScript = script;
    return *(lastAlone = &it->second);
  }
  AloneSyllables& alone = aloneSyllables[script];
  const KeepLaidOutCount keep;
  const UnspacedScript* unspaced = nullptr;
  for (const UnspacedScript& s : kUnspacedScripts)
    if (s.script == script) unspaced = &s;
  if (!unspaced) return alone;
  static_assert(std::all_of(std::begin(kUnspacedScripts), std::end(kUnspacedScripts), [](const UnspacedScript& s) {
    return s.last - s.first + 1 == AloneSyllables::kBlock;
  }));
  alone.block = unspaced->first;
  std::u32string letters, marks;
  SyllableLettersAndMarks(*this, *unspaced, letters, marks);
  // Every ordered pair of letters side by side, and every other time after a consonant one of the
  // others (a consonant takes one of them, each is taken in turn), in lines as short as a cell's
  // (a long line finds its glyphs otherwise), each laid out whole and syllable by syllable. A pair
  // whose glyphs or places differ is joined (a ligature or a contextual form across, kerning); the
  // face is proved when few are.
  std::size_t consonants = 0;
  std::vector<std::size_t> syllables;
  for (char32_t a : letters) {
    const bool consonant = a >= unspaced->firstConsonant && a <= unspaced->lastConsonant;
    const char32_t mark = consonant && !marks.empty() ? marks[consonants++ % marks.size()] : 0;
    const std::u32string line = PairsLine(a, letters, mark, syllables);
    JoinedInLine(line, syllables, alone);
  }
  alone.proved = !letters.empty() && alone.joinedCount * 20 < letters.size() * letters.size();
  alone.digitsApart =
      alone.proved && DigitsAsInLines(letters, marks, unspaced->firstConsonant, unspaced->lastConsonant);
  return alone;
}

LineLayout::Cuts LineLayout::Cut(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                 const std::vector<unsigned char>* levels) const {
  Cuts cuts;
  bool ordered = rtl;
  for (char32_t c : t) ordered = ordered || OrderingChar(c);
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
    return CutAtItemCaps(t, bounds, rtl, std::move(cuts));
  }
  return CutAtItemCaps(t, bounds, rtl, CutByLevels(t, bounds, rtl, std::move(cuts)));
}

// A part is shaped alone as in the line when it is one run of the line (its characters at one
// level), or one run and the spaces after it at a level of their own (between words read in
// two directions), and when, read alone in a direction, each of its characters takes a level
// of the same parity and its runs stay whole. The spaces of their own then stand at one end of
// the part, measured by their own glyphs, and each run is put where the line shows it. Checked
// apart from the walk over the line's cuts, which asks it at each cut and again at the end.
std::size_t LineLayout::AloneAsInLine(const std::u32string& t, const std::vector<unsigned char>& levels,
                                      std::size_t from, std::size_t to, char32_t context, bool& partRtl) const {
  // What precedes the part's first letter takes in the line the script of `context`, and alone
  // that of the letter (none where the part has none), and each script's face: it is plain ASCII,
  // which no script shapes, each character in the face it has alone beside both letters (digits and
  // spaces in the font's own), or an emoji's picture, which is its colour face's wherever it stands.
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
      if (t[k] < ' ' || t[k] > '~') return kNotAlone;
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
LineLayout::Cuts LineLayout::CutByLevels(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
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
void LineLayout::CutBeforeWords(const std::u32string& t, const std::vector<std::size_t>& bounds, Cuts& cuts) const {
  const std::size_t n = t.size();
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
    // A number ends its level run where a separator after it takes the words' level (not a space,
    // which would be drawn in the face of what follows it): Qt shapes nothing across a change of
    // level. The separator still takes the script of the letter before it (a Devanagari digit's
    // too), and so its face, as digits starting a part do.
    const bool digitsApart = i > 0 && AsciiDigit(t[i - 1]) &&
                             (digit ? DigitsSideBySide(t[i - 1], t[i])
                                    : t[i] != ' ' && cuts.levels[i] != cuts.levels[i - 1]);
    // Digits straight after a letter at another level (a right-to-left word and its number, no
    // space between) start a part too: the letter's form does not depend on a digit, and Qt shapes
    // nothing across a change of level.
    const bool digitsAfterLetter =
        digit && i > 0 && ScriptLetter(t[i - 1]) && cuts.levels[i] != cuts.levels[i - 1];
    // Between two ideographs nothing is shaped (OneWayScan::IdeographsApart), at any level.
    const bool ideographs = i > 0 && Ideograph(t[i - 1]) && Ideograph(t[i]);
    bool candidate = (i > 0 && t[i - 1] == ' ' && (ScriptLetter(t[i]) || digit || picture)) || digitsApart ||
                     digitsAfterLetter || (picture && pictureBefore) || ideographs;
    pictureBefore = picture;
    if (candidate && (digit || picture || digitsApart || !scriptInPart)) {
      if (letterAfter < i) {
        letterAfter = i;
        while (letterAfter < n && !ScriptLetter(t[letterAfter])) ++letterAfter;
      }
      const char32_t context = lastLetter != 0 ? lastLetter : letterAfter < n ? t[letterAfter] : 0;
      candidate = context == 0 || faces_.CommonInOwnFace(context);
      if (candidate && context != 0 && (picture || digitsApart || digitsAfterLetter))
        candidate = ApartAmongWords(context, picture            ? kPicturesApart
                                             : digitsAfterLetter ? kDigitsAfterLetters
                                                                 : kDigitsApart);
    }
    // Signs after a word at another level, or after its spaces, end the word's level run too (the
    // dots an ellipsis puts after a right-to-left word in a line read left to right): Qt shapes
    // nothing across a change of level. They take the word's script, so its face for them must be
    // the font's own.
    if (!candidate && b > 0 && SignOfNoDirection(t[i])) {
      std::size_t word = b;
      while (word > 0 && t[bounds[word - 1]] == ' ') --word;
      if (word > 0 && ScriptLetter(t[bounds[word - 1]]) && cuts.levels[i] != cuts.levels[bounds[word - 1]])
        candidate = faces_.CommonInOwnFace(lastLetter) && ApartAmongWords(lastLetter, kSignsApart);
    }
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
void LineLayout::JoinLastPart(const std::u32string& t, Cuts& cuts) const {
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

LineLayout::ShapedPart LineLayout::LayOut(const std::u32string& t, const std::vector<std::size_t>& bounds,
                                          bool rtl) const {
  if (bounds.size() != 2 || !ColourPicture(t)) return LayOutPart(t, bounds, rtl);
  // An emoji alone: its picture from the colour face, as the cluster shapes it (a keycap whole).
  const Shaped& shaped = Cluster(t);
  ShapedPart part;
  Piece piece;
  piece.first = 0;
  piece.end = t.size();
  piece.glyphs = shaped.glyphs;
  part.pieces.push_back(std::move(piece));
  part.width = shaped.advance;
  return part;
}

const LineLayout::ShapedPart& LineLayout::Part(std::u32string_view t, bool rtl) const { return KeptPart(t, rtl).value; }

std::uint64_t LineLayout::ShortPartKey(std::u32string_view t, bool rtl) {
  if (t.empty() || t.size() > 3) return 0;
  std::uint64_t key = rtl ? std::uint64_t(1) << 63 : 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] == 0 || t[k] > 0x10FFFF) return 0;  // would not tell the part from a shorter one
    key |= std::uint64_t(t[k]) << (21 * k);
  }
  return key;
}

const LineLayout::TextMap<LineLayout::ShapedPart>::Entry& LineLayout::KeptPart(std::u32string_view t, bool rtl) const {
  const std::uint64_t shortKey = ShortPartKey(t, rtl);
  if (shortKey != 0) {
    if (shortParts.empty()) shortParts.resize(kShortPartsKept);
    const ShortPart& slot = shortParts[ShortPartSlot(shortKey)];
    if (slot.key == shortKey) {
      slot.entry->Touch();
      return *slot.entry;
    }
  }
  TextMap<ShapedPart>& kept = parts[rtl ? 1 : 0];
  const auto* entry = kept.Find(t);
  if (!entry) {
    std::u32string key(t);
    ShapedPart part = LayOut(key, GraphemeBounds(key), rtl);
    part.withinWidth = std::all_of(part.pieces.begin(), part.pieces.end(), [&](const Piece& piece) {
      return !piece.perChar && piece.left >= 0 && piece.left <= part.width;
    });
    std::size_t bytes = HeldBytes(key) + HeldBytes(part.pieces);
    for (const Piece& p : part.pieces) bytes += p.glyphs.HeldBytes();
    // Keeping it may let others go and empty their slots: this one is filled after.
    entry = &kept.Add(std::move(key), std::move(part), bytes);
  }
  if (shortKey != 0) shortParts[ShortPartSlot(shortKey)] = ShortPart{shortKey, entry};
  return *entry;
}

namespace {

// Neutral characters take their level from the letters about them (marks and joiners from the
// character they follow).
bool NeutralClass(QChar::Direction d) {
  return d == QChar::DirWS || d == QChar::DirON || d == QChar::DirBN || d == QChar::DirNSM;
}

}  // namespace

LineCuts::LineCuts(const LineLayout& m, const std::u32string& t, bool rtl) : m_(m), t_(t), rtl_(rtl) {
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
  unsigned met = 0;  // the facts of the classes met
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    const QChar::Direction d = DirectionOf(directions, c);
    const unsigned f = facts[static_cast<unsigned>(d) & 31u];
    if (c < ' ' || c == kSoftHyphen || (f & kExplicit)) {
      usable_ = false;
      return;
    }
    const bool reads = (f & kReads) != 0;
    if (!paragraphCut && i > 0 && readsBefore && (reads || (f & kNeutral)) && (t[i - 1] == ' ' || Pictograph(c)))
      paragraphCut = true;
    if (!(f & kNeutral)) readsBefore = reads;
    // Only neutrals of the basic plane mirror (Qt's tables): a line of emoji asks no more.
    brackets = brackets || (d == QChar::DirON && c < 0x10000 && QChar::mirroredChar(c) != c);
    met |= f;
  }
  paragraphs = (met & kReads) != 0;
  numbers = (met & kNumber) != 0;
  fixed = (met & (kLetter | kNumber)) != 0;
  // A cut at the paragraph's level has a character that reads its way on either side, or the
  // line's end where nothing but neutrals stands between: none in a line with none of them and
  // something else that is not neutral (numbers among right-to-left words read left to right), nor
  // where every word after a space follows a number (right-to-left words after their numbers).
  noParagraphCut_ = (!paragraphs && fixed) || !paragraphCut;
  if (!t.empty() && !paragraphs && !numbers && !NeutralClass(DirectionOf(t.back()))) {
    const QChar::Direction first = DirectionOf(t[0]);
    against_ = rtl ? first == QChar::DirL : RightToLeftClass(first);
  }
  if (!brackets) return;
  std::vector<std::pair<std::size_t, std::size_t>> pairs = BracketPairs(t);
  std::sort(pairs.begin(), pairs.end());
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
  if (!ideographs && t_[i - 1] == ' ') {
    shapedAlone = ScriptLetter(c) || Colour(i, GraphemeEnd(std::u32string_view(t_), i));
  } else if (!ideographs && Pictograph(c) && Colour(i, GraphemeEnd(std::u32string_view(t_), i))) {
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
  while (i < t_.size() && !At(i, level)) ++i;
  return std::min(i, t_.size());
}

std::size_t LineCuts::Backward(std::size_t from, Level level) const {
  if (level == Level::Paragraph && noParagraphCut_) return 0;
  std::size_t i = std::min(from, t_.size());
  while (i > 0 && !At(i, level)) --i;
  return i;
}

// What a text found again answers, remembered as the text shaped last.
const LineLayout::ShapedText& LineLayout::Remember(const std::u32string& t, bool rtl,
                                                   const TextMap<ShapedText>::Entry* entry,
                                                   const ShapedText* shaped) const {
  lastRtl = rtl;
  lastText = t;
  lastEntry = entry;
  return *(lastShaped = shaped);
}

// A text shaped before: the last one, a row side by side, a kept text or one assembled lately.
const LineLayout::ShapedText* LineLayout::FoundText(const std::u32string& t, bool rtl) const {
  // A text is measured and drawn by several calls in a row: the last one answers at once.
  if (lastShaped && lastRtl == rtl && lastText == t) {
    if (lastEntry) lastEntry->Touch();
    return lastShaped;
  }
  if (const ShapedText* row = !wholeLines ? SideBySide(t, rtl) : nullptr) return &Remember(t, rtl, nullptr, row);
  if (const auto* found = texts[rtl ? 1 : 0].Find(std::u32string_view(t)))
    return &Remember(t, rtl, found, &found->value);
  for (const Assembled& text : assembled)
    if (!wholeLines && text.rtl == rtl && text.text == t) return &Remember(t, rtl, nullptr, &text.shaped);
  return nullptr;
}

// A text with soft hyphens inside it, shaped without them and kept with them.
const LineLayout::ShapedText& LineLayout::ShapeWithoutSoftHyphens(const std::u32string& t, bool rtl) const {
  ShapedText out;
  out.adv.assign(t.size(), 0);
  // A soft hyphen inside a line shows nothing and takes no room, and the text is shaped as if
  // it were not there: the text without them (but the one that ends it, which shows), its
  // advances and pieces put back in place.
  std::u32string without;
  std::vector<std::size_t> place;  // each kept character's index in t
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] != kSoftHyphen || i + 1 == t.size()) {
      without += t[i];
      place.push_back(i);
    }
  place.push_back(t.size());
  const ShapedText& shaped = ShapeText(without, rtl);
  for (std::size_t i = 0; i + 1 < place.size(); ++i) out.adv[place[i]] = shaped.adv[i];
  for (const Piece& piece : shaped.visual) {
    Piece moved = piece;
    moved.first = place[piece.first];
    moved.end = place[piece.end - 1] + 1;
    if (moved.owner != kNoOwner) moved.owner = place[moved.owner];
    out.visual.push_back(std::move(moved));
  }
  return KeepText(rtl, t, std::move(out));
}

// The parts side by side, each from where its line would start: in the order of the parts, or
// each run of them where the line shows it (not yet sorted by place). `alone`: the text's one part
// when it has one. `wholeLine` is set when a part's spaces do not show as in the line.
std::vector<LineLayout::PartRun> LineLayout::RunsOfParts(const std::u32string& t, const Cuts& cuts,
                                                         const ShapedPart& alone, bool& wholeLine) const {
  std::vector<PartRun> runs;
  const std::size_t count = cuts.order.size();
  runs.reserve(cuts.levels.empty() ? count : 2 * count);
  for (std::size_t p : cuts.order) {
    const std::size_t from = cuts.at[p], to = cuts.at[p + 1];
    const ShapedPart& part = count == 1 ? alone : Part(std::u32string_view(t).substr(from, to - from), cuts.rtl[p]);
    const std::size_t size = part.pieces.size();
    if (cuts.levels.empty()) {
      runs.push_back(PartRun{&part, from, 0, size, 0, part.width, runs.size()});
      continue;
    }
    if (cuts.spaces[p] == to) {
      runs.push_back(PartRun{&part, from, 0, size, 0, part.width, cuts.shown(from)});
      continue;
    }
    const bool spacesFirst = cuts.rtl[p];
    std::size_t k = 0;
    double edge = 0;
    if (!SpacesApart(part, cuts.spaces[p] - from, spacesFirst, k, edge)) wholeLine = true;
    const std::size_t spacesAt = cuts.shown(cuts.spaces[p]), textAt = cuts.shown(from);
    runs.push_back(PartRun{&part, from, 0, k, 0, edge, spacesFirst ? spacesAt : textAt});
    runs.push_back(PartRun{&part, from, k, size, edge, part.width, spacesFirst ? textAt : spacesAt});
  }
  return runs;
}

// Spaces of their own stand at one end of the part: its last pieces when it reads left to right,
// from the first one's place; its first ones when it reads right to left, as wide as their glyphs'
// advances.
bool LineLayout::SpacesApart(const ShapedPart& part, std::size_t spaces, bool spacesFirst, std::size_t& k,
                             double& edge) {
  const std::size_t size = part.pieces.size();
  k = 0;
  while (k < size && (part.pieces[k].first >= spaces) == spacesFirst) ++k;
  edge = k < size ? part.pieces[k].left : part.width;
  if (!spacesFirst) return true;
  const GlyphList none;
  const GlyphList& glyphs = k > 0 ? part.pieces[k - 1].glyphs : none;
  const QList<QPointF> advance =
      glyphs.size() == 1 ? glyphs[0].font->advancesForGlyphIndexes(QList<quint32>{glyphs[0].glyph}) : QList<QPointF>{};
  edge = k > 0 && advance.size() == 1 ? part.pieces[k - 1].left + advance[0].x() : 0;
  return advance.size() == 1;
}

bool LineLayout::SumsOfParts(const std::u32string& t, bool rtl, PartSums& out,
                             const std::vector<unsigned char>* levels) const {
  out = PartSums{};
  if (t.size() >= PartSums::kSpaces || t.find(kSoftHyphen) != std::u32string::npos || RowRuns(t, rtl)) return false;
  Cuts cuts = Cut(t, GraphemeBounds(t), rtl, levels);
  const std::size_t count = cuts.at.size() - 1;
  if (count < 2) return false;
  // Levels the cuts left out (a cluster across two) order the line otherwise than its parts show.
  if (cuts.levels.empty() && (rtl || std::any_of(t.begin(), t.end(), OrderingChar))) return false;
  out.edge.reserve(count + 1);
  out.before.reserve(count + 1);
  out.edge.push_back(0);
  out.before.push_back(0);
  double x = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const std::size_t from = cuts.at[p], to = cuts.at[p + 1];
    const ShapedPart& part = Part(std::u32string_view(t).substr(from, to - from), cuts.rtl[p]);
    const std::size_t spaces = cuts.levels.empty() ? to : cuts.spaces[p];
    // As RunsOfParts puts the part: one run, or its text and its spaces of their own apart.
    const bool spacesFirst = cuts.rtl[p];
    std::size_t k = part.pieces.size();
    double edge = part.width;
    if (!part.withinWidth || (spaces < to && !SpacesApart(part, spaces - from, spacesFirst, k, edge))) return false;
    for (std::size_t q = spaces < to ? 0 : part.pieces.size(); q < part.pieces.size(); ++q) {
      const Piece& piece = part.pieces[q];
      const bool first = q < k;
      if (piece.perChar || edge > part.width || piece.left < (first ? 0 : edge) ||
          piece.left > (first ? edge : part.width))
        return false;
    }
    if (spaces < to) {
      out.edge.push_back(static_cast<std::uint32_t>(spaces) | PartSums::kSpaces);
      out.before.push_back(x + (spacesFirst ? part.width - edge : edge));
    }
    x += part.width;
    out.edge.push_back(static_cast<std::uint32_t>(to));
    out.before.push_back(x);
  }
  out.levels = std::move(cuts.levels);
  return true;
}

std::vector<LineLayout::PartRun> LineLayout::SortedRuns(const std::u32string& t, const std::vector<std::size_t>& bounds,
                                                        bool rtl, std::vector<unsigned char>* levels,
                                                        const std::vector<unsigned char>* found) const {
  const Cuts cuts = Cut(t, bounds, rtl, found);
  if (levels) *levels = cuts.levels;
  if (cuts.order.size() == 1) return {};
  bool wholeLine = false;
  std::vector<PartRun> runs = RunsOfParts(t, cuts, ShapedPart{}, wholeLine);
  if (wholeLine) return {};  // a space without its one glyph: the line as Qt lays it out whole
  std::sort(runs.begin(), runs.end(), [](const PartRun& a, const PartRun& b) { return a.place < b.place; });
  return runs;
}

std::vector<LineLayout::PartRun> LineLayout::RunsFromLeft(const std::u32string& t, bool rtl,
                                                          std::vector<unsigned char>& levels,
                                                          const std::vector<unsigned char>* found) const {
  if (RowRuns(t, rtl)) return sideBySideRuns;
  return SortedRuns(t, GraphemeBounds(t), rtl, &levels, found);
}

const LineLayout::ShapedText& LineLayout::ShapeText(const std::u32string& t, bool rtl) const {
  if (const ShapedText* found = FoundText(t, rtl)) return *found;
  if (SoftHyphenInside(t)) return ShapeWithoutSoftHyphens(t, rtl);
  const std::vector<std::size_t> bounds = GraphemeBounds(t);
  std::vector<PartRun> runs = SortedRuns(t, bounds, rtl);
  const bool whole = runs.empty();
  ShapedPart alone;  // a text shaped in one part is not kept twice
  if (whole) {
    alone = LayOut(t, bounds, rtl);
    runs.push_back(PartRun{&alone, 0, 0, alone.pieces.size(), 0, alone.width, 0});
  }
  if (!whole && t.size() < kAssembledTextsKeptFrom) {
    Assembled& slot = assembled[assembledNext];
    assembledNext = (assembledNext + 1) % assembled.size();
    PutSideBySide(t, runs, slot.shaped);
    slot.text = t;
    slot.rtl = rtl;
    return Remember(t, rtl, nullptr, &slot.shaped);
  }
  ShapedText out;
  out.adv.assign(t.size(), 0);
  PutSideBySide(t, runs, out);
  return KeepText(rtl, t, std::move(out));
}

namespace {

// A cluster in a row put together from parts: no letter of a script, no character that takes part
// in ordering.
bool UsableInRow(char32_t c) { return c != kSoftHyphen && !ScriptLetter(c) && !OrderingChar(c); }

// A character that takes the paragraph's level in a row read right to left.
bool NeutralInRow(char32_t c) {
  const QChar::Direction d = DirectionOf(c);
  return d == QChar::DirON || d == QChar::DirBN || d == QChar::DirNSM;
}

}  // namespace

// The row put together last, or its start up to one of its parts' edges (a row shortened to its
// box): those parts. Null for any other text.
const LineLayout::ShapedText* LineLayout::SideBySideAgain(const std::u32string& t, bool rtl) const {
  if (t == sideBySideText && rtl == sideBySideRtl) return &sideBySide[0];
  if (!rtl && !sideBySideRtl && t.size() < sideBySideText.size() &&
      std::u32string_view(sideBySideText).substr(0, t.size()) == t) {
    const auto end = std::lower_bound(sideBySideRuns.begin(), sideBySideRuns.end(), t.size(),
                                      [](const PartRun& run, std::size_t at) { return run.from < at; });
    if (end != sideBySideRuns.end() && end->from == t.size() && end - sideBySideRuns.begin() >= 2) {
      PutSideBySide(t, std::span<const PartRun>(sideBySideRuns.data(), static_cast<std::size_t>(end - sideBySideRuns.begin())),
                    sideBySide[1]);
      return &sideBySide[1];
    }
  }
  return nullptr;
}

// A cluster of one character: what it is, looked up once while the parts are kept.
const LineLayout::RowCluster& LineLayout::RowClusterOf(std::u32string_view cluster) const {
  const char32_t c = cluster[0];
  if (rowClusters.empty()) rowClusters.resize(kRowClustersKept);
  RowCluster& slot = rowClusters[RowClusterSlot(c)];
  if (slot.known && slot.c == c) {
    if (slot.part) slot.part->Touch();
    return slot;
  }
  RowCluster alone{c, true, UsableInRow(c), Pictograph(c), ColourPicture(cluster), nullptr};
  // Keeping the part may let others go, and empty their slots: this one is filled after.
  if (alone.usable) alone.part = &KeptPart(cluster, false);
  return slot = alone;
}

const LineLayout::ShapedText* LineLayout::SideBySide(const std::u32string& t, bool rtl) const {
  if (t.size() < 2 || !EmojiCandidate(std::u32string_view(t).substr(0, 1))) return nullptr;
  if (const ShapedText* again = SideBySideAgain(t, rtl)) return again;
  if (!RowRuns(t, rtl)) return nullptr;
  PutSideBySide(t, sideBySideRuns, sideBySide[0]);
  sideBySideText = t;
  sideBySideRtl = rtl;
  return &sideBySide[0];
}

// The part a row's cluster [i, end) is shaped in, as a part of its own beside the cluster before it
// (`before`, which then becomes this one); null where the text is no such row.
const LineLayout::ShapedPart* LineLayout::RowPart(const std::u32string& t, std::size_t i, std::size_t end, bool rtl,
                                                  RowNeighbour& before) const {
  const std::u32string_view cluster(t.data() + i, end - i);
  const RowCluster* alone = nullptr;
  if (cluster.size() == 1) {
    alone = &RowClusterOf(cluster);
    if (!alone->usable) return nullptr;
  } else if (!std::all_of(cluster.begin(), cluster.end(), UsableInRow)) {
    return nullptr;
  }
  const bool pictograph = alone ? alone->pictograph : Pictograph(cluster[0]);
  const bool colour = alone ? alone->colour : ColourPicture(cluster);
  if (i > 0 && (t[i - 1] == kZeroWidthJoiner || !(colour || before.colour || (pictograph && before.pictograph))))
    return nullptr;
  // Read right to left, emoji pictures, or pictographs of the text's faces, are neutrals that all
  // take the paragraph's level, and the row stands in the reverse order of its clusters; anything
  // else may take another level. A picture and a pictograph side by side are shaped across where
  // either cluster holds more than its character (a variation selector), not where both are one.
  const bool single = cluster.size() == 1;
  const bool kin = colour ? before.colour || i == 0 : pictograph && !before.colour;
  if (rtl && (!(kin || ((colour || pictograph) && single && before.single)) ||
              !std::all_of(cluster.begin(), cluster.end(), NeutralInRow)))
    return nullptr;
  before = RowNeighbour{pictograph, colour, single};
  return alone && !rtl ? &alone->part->value : &Part(cluster, rtl);
}

bool LineLayout::RowRuns(const std::u32string& t, bool rtl) const {
  if (t.size() < 2 || !EmojiCandidate(std::u32string_view(t).substr(0, 1))) return false;
  sideBySideText.clear();  // its runs are about to go
  // Each cluster must be a part of its own as OneWayCuts cuts a line without letters of a script: an
  // emoji's picture, or a pictograph beside one. An ellipsis's dots after a picture are one more
  // (a row shortened to its box).
  std::vector<PartRun>& runs = sideBySideRuns;
  runs.clear();
  auto add = [&](const ShapedPart& part, std::size_t from) {
    runs.push_back(PartRun{&part, from, 0, part.pieces.size(), 0, part.width, runs.size()});
  };
  constexpr std::u32string_view kDots = U"...";
  const bool dotted = t.size() > kDots.size() && std::u32string_view(t).ends_with(kDots) && t[t.size() - 4] != U'.';
  const std::size_t size = dotted ? t.size() - kDots.size() : t.size();
  RowNeighbour before;
  for (std::size_t i = 0; i < size;) {
    const std::size_t end = GraphemeEnd(std::u32string_view(t), i);
    const ShapedPart* part = RowPart(t, i, end, rtl, before);
    if (!part) return false;
    add(*part, i);
    i = end;
  }
  if (dotted) {
    if (!before.colour) return false;
    add(Part(kDots, rtl), size);
  }
  if (runs.size() < 2) return false;
  if (rtl) {
    std::reverse(runs.begin(), runs.end());
    for (std::size_t k = 0; k < runs.size(); ++k) runs[k].place = k;
  }
  return true;
}

namespace {

// Puts a run's pieces where the line puts the run, `x` from its left, after the pieces before it in
// `visual`; the pieces joined into a ligature go to `ligatures` (the piece's first, its owner's).
void PutRun(const LineLayout::PartRun& run, double x, std::vector<LineLayout::Piece>& visual,
            std::vector<std::pair<std::size_t, std::size_t>>& ligatures) {
  for (std::size_t k = run.k0; k < run.k1; ++k) {
    LineLayout::Piece& placed = visual.emplace_back(run.part->pieces[k]);
    placed.first += run.from;
    placed.end += run.from;
    placed.left += x - run.x0;
    // A cluster is drawn from a whole pixel (the line's first one from where the line starts), its
    // glyphs keeping the fraction of a pixel their place in the part has, which Qt rounds as it
    // draws them: a mark stands on its letter, and a letter of a face that places its glyphs at
    // fractions of a pixel (a Nastaliq's) stands, as in Qt's drawing, wherever the part is put.
    if (!placed.glyphs.empty()) {
      const double part = run.part->pieces[k].left;
      const double by = visual.size() == 1 ? placed.left : part - std::round(part);
      for (LineLayout::PlacedGlyph& g : placed.glyphs) g.place.rx() += by;
    }
    if (placed.owner != LineLayout::kNoOwner) {
      placed.owner += run.from;
      ligatures.emplace_back(placed.first, placed.owner);
    }
  }
}

// Each cluster's advance: from its left to the next one's, rounded where the line puts them, from
// where the line starts (a mark may reach left of it, as Qt draws it).
void AdvancesOfPieces(const LineLayout& m, const std::u32string& t, LineLayout::ShapedText& out) {
  long left = 0;
  for (std::size_t k = 0; k < out.visual.size(); ++k) {
    const LineLayout::Piece& piece = out.visual[k];
    const long next = std::lround(k + 1 < out.visual.size() ? out.visual[k + 1].left : std::max(out.width, piece.left));
    if (piece.perChar) {
      for (std::size_t i = piece.first; i < piece.end; ++i) out.adv[i] = m.Faces().Advance(t[i]);
    } else {
      out.adv[piece.first] = static_cast<int>(next - left);
    }
    left = next;
  }
}

}  // namespace

void LineLayout::PutSideBySide(const std::u32string& t, std::span<const PartRun> runs, ShapedText& out) const {
  charactersPlaced += t.size();
  out.adv.assign(t.size(), 0);
  out.visual.clear();
  std::size_t pieces = 0;
  for (const PartRun& run : runs) pieces += run.k1 - run.k0;
  out.visual.reserve(pieces);
  double x = 0;
  std::vector<std::pair<std::size_t, std::size_t>> ligatures;  // (piece's first, its owner's first)
  for (const PartRun& run : runs) {
    PutRun(run, x, out.visual, ligatures);
    x += run.x1 - run.x0;
  }
  out.width = x;
  AdvancesOfPieces(*this, t, out);
  // A ligature's advance stands on its first cluster, which draws its glyph.
  for (const auto& [first, owner] : ligatures) {
    out.adv[owner] += out.adv[first];
    out.adv[first] = 0;
  }
}

const LineLayout::ShapedText& LineLayout::KeepText(bool rtl, std::u32string key, ShapedText out) const {
  std::size_t bytes = HeldBytes(key) + HeldBytes(out.adv) + HeldBytes(out.visual);
  for (const Piece& p : out.visual) bytes += p.glyphs.HeldBytes();
  lastRtl = rtl;
  lastText = key;
  lastEntry = &texts[rtl ? 1 : 0].Add(std::move(key), std::move(out), bytes);
  return *(lastShaped = &lastEntry->value);
}

namespace {

// A glyph of a cluster as the layout's glyph runs of the cluster's characters give it.
struct RunGlyph {
  quint32 glyph = 0;
  const QRawFont* face = nullptr;  // none: the placeholder a layout hands out when no font has it
  QPointF at;
};

// `leftToRight`: the glyphs of each run read right to left (which Qt gives from right to left)
// from left to right.
void AddGlyphs(const LineLayout& m, const QList<QGlyphRun>& runs, std::vector<RunGlyph>& out,
               bool leftToRight = false) {
  for (const QGlyphRun& run : runs) {
    const QList<quint32> g = run.glyphIndexes();
    const QList<QPointF> at = run.positions();
    const QRawFont* face = g.isEmpty() ? nullptr : m.Faces().KeptFace(run.rawFont(), false);
    const std::size_t first = out.size();
    for (qsizetype k = 0; k < g.size() && k < at.size(); ++k) out.push_back(RunGlyph{g[k], face, at[k]});
    if (leftToRight && run.isRightToLeft()) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }
}

// A line's glyph runs of a range of its characters cost as much as the whole line (Qt walks all
// of its items and glyphs), so asking them of each cluster costs a long line quadratic time. A
// part longer than this finds each cluster's glyphs in a short layout of a window of the text
// about it instead, and their places in one walk over the line's glyphs.
constexpr std::size_t kWindowedFrom = 512;
constexpr std::size_t kWindowCore = 64, kWindowContext = 32;  // characters
constexpr std::size_t kLigatureReach = 3;                      // clusters

// Whether the glyph shows nothing (a space's, or the one a format character takes). Asked only
// where two clusters have a glyph in one place.
bool Blank(const RunGlyph& g) { return g.face && g.face->boundingRect(g.glyph).isEmpty(); }

std::tuple<const QRawFont*, quint32, long, long> GlyphKey(const RunGlyph& g) {
  return std::make_tuple(g.face, g.glyph, std::lround(g.at.x() * 64), std::lround(g.at.y() * 64));
}

// The levels of the line's characters, by which its clusters are put in visual order (the walk
// over the line checks that order). Characters that take no part in the order (a zero-width
// space, a joiner) take the level of the one before them. None where the levels cannot be found.
std::optional<std::vector<unsigned char>> LineLevels(const std::u32string& t, const QTextOption& option) {
  const std::size_t n = t.size();
  std::vector<unsigned char> levels(n, 0);
  if (option.textDirection() != Qt::RightToLeft && std::none_of(t.begin(), t.end(), OrderingChar)) return levels;
  std::u32string ordered;
  ordered.reserve(n);
  for (char32_t c : t)
    if (DirectionOf(c) != QChar::DirBN) ordered += c;
  const std::vector<unsigned char> found = ImplicitLevels(ordered, option.textDirection() == Qt::RightToLeft);
  if (found.size() != ordered.size()) return std::nullopt;
  for (std::size_t i = 0, k = 0; i < n; ++i)
    if (DirectionOf(t[i]) != QChar::DirBN)
      levels[i] = found[k++];
    else
      levels[i] = i > 0 ? levels[i - 1] : found.empty() ? 0 : found[0];
  return levels;
}

// The clusters from left to right on a line of those levels; false where a cluster's characters
// stand at two levels.
bool ClustersLeftToRight(const std::vector<unsigned char>& levels, const std::vector<std::size_t>& bounds,
                         std::vector<std::size_t>& visual) {
  const std::size_t count = bounds.size() - 1;
  std::vector<std::size_t> clusterOf(levels.size());
  for (std::size_t b = 0; b < count; ++b)
    for (std::size_t i = bounds[b]; i < bounds[b + 1]; ++i) {
      if (levels[i] != levels[bounds[b]]) return false;
      clusterOf[i] = b;
    }
  visual.reserve(count);
  std::vector<bool> seen(count, false);
  for (std::size_t i : VisualOrder(levels))
    if (!seen[clusterOf[i]]) {
      seen[clusterOf[i]] = true;
      visual.push_back(clusterOf[i]);
    }
  return true;
}

// Of a cluster's glyph in its window, which other cluster shows it first (a ligature's glyph goes
// with the first cluster it joins): that one's glyph, by index; kOwnGlyph: the cluster's own.
constexpr std::size_t kOwnGlyph = static_cast<std::size_t>(-1);
struct OwnerGlyph {
  std::size_t cluster = kOwnGlyph, index = 0;
};

// A window: the clusters [b0, b1) it finds the glyphs of, laid out with the clusters [c0, b0) and
// [b1, c1) about them as context. Relies on Qt shaping a cluster from the characters about it only
// within its item and a few characters either side: a cluster the line shapes otherwise is asked of
// the line (LongLinesLaidOutByWindowsEqualThemAskedClusterByCluster checks it).
struct Window {
  std::size_t b0, b1, c0, c1;
};

Window WindowFrom(const std::vector<std::size_t>& bounds, std::size_t b0) {
  const std::size_t count = bounds.size() - 1;
  std::size_t b1 = b0 + 1;
  while (b1 < count && bounds[b1] - bounds[b0] < kWindowCore) ++b1;
  std::size_t c0 = b0, c1 = b1;
  while (c0 > 0 && bounds[b0] - bounds[c0] < kWindowContext) --c0;
  while (c1 < count && bounds[c1] - bounds[b1] < kWindowContext) ++c1;
  return Window{b0, b1, c0, c1};
}

// The glyphs of the window's clusters in its own layout, and whose each of them is.
bool GlyphsInWindow(const LineLayout& m, const QString& s, const std::vector<int>& u16,
                    const std::vector<std::size_t>& bounds, const QTextOption& option, const Window& w,
                    std::vector<std::vector<RunGlyph>>& out, std::vector<std::vector<OwnerGlyph>>& owners) {
  const int from = u16[bounds[w.c0]], to = u16[bounds[w.c1]];
  QTextLayout window(s.mid(from, to - from), m.Faces().Font());
  window.setTextOption(option);
  window.setCacheEnabled(true);  // its glyphs kept for the glyph runs asked of each cluster
  window.beginLayout();
  const QTextLine windowLine = window.createLine();
  window.endLayout();
  if (!windowLine.isValid()) return false;
  // The few clusters before the window's own ones may own a ligature that reaches into them.
  std::map<std::tuple<const QRawFont*, quint32, long, long>, OwnerGlyph> taken;
  std::vector<RunGlyph> before;
  for (std::size_t b = std::max(w.c0, w.b0 >= kLigatureReach ? w.b0 - kLigatureReach : 0); b < w.b1; ++b) {
    const int u0 = u16[bounds[b]], u1 = u16[bounds[b + 1]];
    std::vector<RunGlyph>& found = b < w.b0 ? before : out[b];
    found.clear();
    AddGlyphs(m, window.glyphRuns(u0 - from, u1 - u0), found);
    runsWalked += bounds[w.c1] - bounds[w.c0];
    for (std::size_t k = 0; k < found.size(); ++k) {
      auto [where, added] = taken.emplace(GlyphKey(found[k]), OwnerGlyph{b, k});
      if (b >= w.b0)
        owners[b].push_back(added || where->second.cluster == b || Blank(found[k]) ? OwnerGlyph{} : where->second);
    }
  }
  return true;
}

// The walk over the line's glyphs from left to right, taken by the clusters from left to right,
// each cluster's glyphs as its window found them.
class LineGlyphWalk {
public:
  LineGlyphWalk(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                const std::vector<std::size_t>& bounds, const QTextLayout& layout, const QTextLine& line,
                std::vector<std::vector<RunGlyph>>& out, std::vector<std::vector<OwnerGlyph>>& owners)
      : m_(m),
        t_(t),
        u16_(u16),
        bounds_(bounds),
        layout_(layout),
        out_(out),
        owners_(owners),
        count_(bounds.size() - 1),
        at_(count_) {
    glyphs_.reserve(t.size());
    AddGlyphs(m, line.glyphRuns(), glyphs_, true);
    runsWalked += t.size();
  }

  // Each cluster in visual order takes its glyphs' places from the line's; one that the line
  // shows otherwise than its window is asked of the line.
  bool TakeAll(const std::vector<std::size_t>& visual) {
    for (std::size_t b : visual) {
      if (Take(b)) continue;
      if (!Ask(b)) return false;
      owners_[b].assign(out_[b].size(), OwnerGlyph{});
      if (!Take(b)) return false;
    }
    return next_ == glyphs_.size();
  }

  // A glyph another cluster owns stands where that cluster's glyph does.
  bool PlaceOwnedGlyphs() {
    for (std::size_t b = 0; b < count_; ++b)
      for (std::size_t k = 0; k < out_[b].size(); ++k) {
        const OwnerGlyph& r = owners_[b][k];
        if (r.cluster != kOwnGlyph &&
            (r.index >= at_[r.cluster].size() || owners_[r.cluster][r.index].cluster != kOwnGlyph))
          return false;  // its owner was asked of the line
        out_[b][k].at = r.cluster == kOwnGlyph ? at_[b][k] : at_[r.cluster][r.index];
      }
    return true;
  }

  // The ligatures' owners as the line's places make them, as LayOutPart finds them: a cluster
  // whose glyphs the window shares otherwise is asked of the line.
  bool OwnersAsInLine() {
    using Taken = std::map<std::tuple<const QRawFont*, quint32, long, long>, std::size_t>;
    Taken taken;
    std::vector<Taken::iterator> added;
    for (std::size_t b = 0; b < count_; ++b) {
      if (std::all_of(t_.begin() + static_cast<std::ptrdiff_t>(bounds_[b]),
                      t_.begin() + static_cast<std::ptrdiff_t>(bounds_[b + 1]), [](char32_t c) { return c < ' '; }))
        continue;  // control characters are not asked
      added.clear();
      bool agrees = true;
      for (std::size_t k = 0; agrees && k < out_[b].size(); ++k) {
        if (out_[b][k].glyph == 0 || !out_[b][k].face) continue;
        auto [where, isNew] = taken.emplace(GlyphKey(out_[b][k]), b);
        if (isNew) added.push_back(where);
        const bool own = isNew || where->second == b || Blank(out_[b][k]);
        const OwnerGlyph& r = owners_[b][k];
        agrees = own == (r.cluster == kOwnGlyph) && (own || where->second == r.cluster);
      }
      if (agrees) continue;
      for (Taken::iterator where : added) taken.erase(where);
      if (!Ask(b)) return false;
      for (const RunGlyph& g : out_[b])
        if (g.glyph != 0 && g.face) taken.emplace(GlyphKey(g), b);
    }
    return true;
  }

private:
  static constexpr std::size_t kNotMatched = static_cast<std::size_t>(-1);

  // A cluster's own glyphs are the line's from `next_` when they are the same glyphs at the same
  // places from each other (in any order: a cluster's glyphs from two faces come face by face,
  // in an order of Qt's own); then they take the line's places.
  bool Take(std::size_t b) {
    const std::size_t size = out_[b].size();
    std::size_t own = 0;
    for (const OwnerGlyph& r : owners_[b]) own += r.cluster == kOwnGlyph;
    if (glyphs_.size() - next_ < own) return false;
    // A bracket may pair otherwise in the window than in the line, and be mirrored there.
    const bool mirrored = size == 1 && bounds_[b + 1] - bounds_[b] == 1 &&
                          QChar::hasMirrored(static_cast<char32_t>(t_[bounds_[b]]));
    std::optional<QPointF> shift;  // from the window's places to the line's
    match_.assign(size, kNotMatched);
    std::vector<bool> used(own, false);
    for (std::size_t k = 0; k < size; ++k) {
      if (owners_[b][k].cluster != kOwnGlyph) continue;
      const RunGlyph& w = out_[b][k];
      for (std::size_t j = 0; j < own && match_[k] == kNotMatched; ++j) {
        const RunGlyph& g = glyphs_[next_ + j];
        if (used[j] || g.face != w.face || (g.glyph != w.glyph && !mirrored)) continue;
        const QPointF d = g.at - w.at;
        if (shift && (std::abs(d.x() - shift->x()) > 1e-6 || std::abs(d.y() - shift->y()) > 1e-6)) continue;
        shift = d;
        used[j] = true;
        match_[k] = next_ + j;
      }
      if (match_[k] == kNotMatched) return false;
    }
    at_[b].resize(size);
    for (std::size_t k = 0; k < size; ++k)
      if (match_[k] != kNotMatched) {
        out_[b][k].glyph = glyphs_[match_[k]].glyph;
        at_[b][k] = glyphs_[match_[k]].at;
      }
    next_ += own;
    return true;
  }

  // The line ends its items for their length (QtItemCaps), where a cluster may
  // take another form than in its window: such a cluster is asked of the line, a few times.
  bool Ask(std::size_t b) {
    if (++asked_ > 16 + count_ / 1024) return false;
    const int u0 = u16_[bounds_[b]], u1 = u16_[bounds_[b + 1]];
    out_[b].clear();
    AddGlyphs(m_, layout_.glyphRuns(u0, u1 - u0), out_[b]);
    runsWalked += t_.size();
    return true;
  }

  const LineLayout& m_;
  const std::u32string& t_;
  const std::vector<int>& u16_;
  const std::vector<std::size_t>& bounds_;
  const QTextLayout& layout_;
  std::vector<std::vector<RunGlyph>>& out_;
  std::vector<std::vector<OwnerGlyph>>& owners_;
  const std::size_t count_;
  std::vector<RunGlyph> glyphs_;           // the line's, from left to right
  std::vector<std::vector<QPointF>> at_;   // by cluster, its own glyphs' places on the line
  std::size_t next_ = 0;                   // the line's first glyph not yet taken
  std::vector<std::size_t> match_;         // by own glyph, the line's glyph it is
  std::size_t asked_ = 0;
};

// Each cluster's glyphs as the line's glyph runs of its characters give them, in linear time:
// the glyphs come from a window's layout (the cluster's characters and some context on either
// side, shaped as in the line), and each takes the place of the line's glyph it is; the line's
// glyphs are walked once, the clusters in visual order. False where the window and the line
// disagree in anything (a glyph, a count, a ligature's owner, a cluster at two levels): the
// clusters are then asked one by one.
bool WindowedClusterGlyphs(const LineLayout& m, const std::u32string& t, const QString& s, const std::vector<int>& u16,
                           const std::vector<std::size_t>& bounds, const QTextOption& option, const QTextLayout& layout,
                           const QTextLine& line, std::vector<std::vector<RunGlyph>>& out) {
  const std::optional<std::vector<unsigned char>> levels = LineLevels(t, option);
  std::vector<std::size_t> visual;
  if (!levels || !ClustersLeftToRight(*levels, bounds, visual)) return false;
  const std::size_t count = bounds.size() - 1;
  out.assign(count, {});
  std::vector<std::vector<OwnerGlyph>> owners(count);
  for (std::size_t b0 = 0; b0 < count;) {
    const Window w = WindowFrom(bounds, b0);
    if (!GlyphsInWindow(m, s, u16, bounds, option, w, out, owners)) return false;
    b0 = w.b1;
  }
  LineGlyphWalk walk(m, t, u16, bounds, layout, line, out, owners);
  return walk.TakeAll(visual) && walk.PlaceOwnedGlyphs() && walk.OwnersAsInLine();
}

}  // namespace

// Whether a line of `kWindowedFrom` characters or more shows an emoji's picture: Qt lays out such
// a line at a cost far above that of asking the line's glyph runs (it reads the picture again for
// each layout), so it is not laid out again in windows.
bool HasPictures(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& bounds) {
  bool pictures = false;
  for (std::size_t b = 0; !pictures && t.size() >= kWindowedFrom && b + 1 < bounds.size(); ++b) {
    const std::u32string_view chars(t.data() + bounds[b], bounds[b + 1] - bounds[b]);
    pictures = EmojiCandidate(chars) && m.ColourPicture(chars);
  }
  return pictures;
}

// A line whose runs all read left to right and whose clusters are one character each, with one
// glyph each in the characters' order, the glyph and face the character has alone: one ask of the
// line's runs gives each cluster the glyph asking its own runs would (each ask costs what the whole
// line does). False for any other line (a ligature, a glyph a character takes in its word or that
// Qt puts elsewhere, a run read right to left, a cluster of several characters).
bool OneGlyphEach(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& bounds,
                  const QTextLine& line, std::vector<std::vector<RunGlyph>>& out) {
  if (bounds.size() != t.size() + 1) return false;
  const QList<QGlyphRun> runs = line.glyphRuns();
  if (std::any_of(runs.begin(), runs.end(), [](const QGlyphRun& run) { return run.isRightToLeft(); })) return false;
  std::vector<RunGlyph> all;
  all.reserve(t.size());
  AddGlyphs(m, runs, all);
  runsWalked += t.size();
  if (all.size() != t.size()) return false;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const FontFaces::GlyphOf own = m.Faces().Glyph(t[k]);
    if (all[k].glyph == 0 || !all[k].face || all[k].glyph != own.first || all[k].face != own.second) return false;
  }
  out.assign(t.size(), {});
  for (std::size_t k = 0; k < t.size(); ++k) out[k].push_back(all[k]);
  return true;
}

// What a part's layout gives each cluster: its glyphs, from the line's windows or asked of the line.
struct PartLine {
  const std::u32string& t;
  const std::vector<int>& u16;  // each character's index in the layout's text
  const QTextLine& line;
  bool byWindows;
  const std::vector<std::vector<RunGlyph>>& windowed;
  std::vector<RunGlyph> asked;  // reused from cluster to cluster
  // A ligature's glyph goes with its first cluster, which owns the clusters it joins.
  std::map<std::tuple<const QRawFont*, quint32, long, long>, std::size_t> taken;
};

// Where a piece starts: where its glyphs advance from. A mark (which advances nothing) may be
// placed beyond its letter, left of it in a right-to-left run, and its ink reaches out of the
// piece as it does out of the part. A piece of marks alone starts at the leftmost. Infinity: it
// has no glyph.
double PieceLeft(const LineLayout& m, const std::vector<RunGlyph>& found, std::u32string_view chars) {
  double left = std::numeric_limits<double>::infinity();
  double marksLeft = std::numeric_limits<double>::infinity();
  for (const RunGlyph& g : found)
    if (found.size() > 1 && m.Faces().Mark(g.face, g.glyph, chars))
      marksLeft = std::min(marksLeft, g.at.x());
    else
      left = std::min(left, g.at.x());
  return std::isinf(left) ? marksLeft : left;
}

// The piece's glyphs of those found, from the line's baseline: each one no cluster before took (a
// ligature's glyph goes with the first cluster it joins, which owns the piece when it has none of
// its own); a glyph no font has makes the piece go character by character. A glyph that shows
// nothing is no ligature's: Qt gives each format character (a directional mark, a joiner) the
// space's glyph at no advance, and two of them may stand in one place (a mark at each end of a
// run read the other way); it is the piece's own, but makes no piece of a ligature its own. A mark
// is no ligature's either: two clusters may each put the same mark in one place (a mark that starts
// a line and one on the letter after it), and Qt draws both.
void TakeGlyphs(const LineLayout& m, PartLine& l, const std::vector<RunGlyph>& found, LineLayout::Piece& piece) {
  bool shared = false, own = false, blankOnly = true;
  const std::u32string_view chars(l.t.data() + piece.first, piece.end - piece.first);
  for (const RunGlyph& g : found) {
    // A character no face has alone is the missing glyph of the face Qt took for it, which may be
    // that of the script beside it (a noncharacter after N'Ko): drawn where Qt puts it.
    if (!g.face || (g.glyph == 0 && piece.end != piece.first + 1)) {
      piece.perChar = true;
      continue;
    }
    // The same glyph twice in one place within the piece is the piece's own twice (a mark
    // repeated), not a ligature's.
    auto [where, added] = l.taken.emplace(GlyphKey(g), piece.first);
    if (added || where->second == piece.first || Blank(g) || m.Faces().Mark(g.face, g.glyph, chars)) {
      piece.glyphs.push_back({g.glyph, g.face, g.at - QPointF(0, l.line.ascent())});
      own = true;
    } else if (!shared) {
      shared = true;
      piece.owner = where->second;
    }
  }
  if (shared && own)
    for (const LineLayout::PlacedGlyph& g : piece.glyphs)
      blankOnly = blankOnly && g.font->boundingRect(g.glyph).isEmpty();
  if (shared && own && blankOnly) {
    piece.glyphs.clear();  // a format character's glyph taken with a ligature's letter: the ligature's
    own = false;
  }
  if (own || piece.perChar) piece.owner = LineLayout::kNoOwner;
}

// The piece of the cluster [first, end) (cluster b of the part) at its place on the line; `empty`:
// it has no glyph, and stands at the edge its characters start at.
LineLayout::Piece PieceOfCluster(const LineLayout& m, PartLine& l, std::size_t b, std::size_t first, std::size_t end,
                                 bool& empty) {
  const std::u32string& t = l.t;
  const QTextLine& line = l.line;
  const std::vector<int>& u16 = l.u16;
  LineLayout::Piece piece;
  piece.first = first;
  piece.end = end;
  const int u0 = u16[piece.first], u1 = u16[piece.end];
  bool controls = true;
  // Characters Qt shows nothing for, and tabs, go by their own advances; any other control is the
  // missing glyph of the face Qt takes for it.
  for (std::size_t k = piece.first; k < piece.end; ++k) controls = controls && (t[k] == U'\t' || ShowsNothing(t[k]));
  double left = std::numeric_limits<double>::infinity();
  if (line.isValid() && !controls) {
    if (!l.byWindows) {
      l.asked.clear();
      // The line's own runs: the layout's would merge them by face, at a cost above asking them.
      AddGlyphs(m, line.glyphRuns(u0, u1 - u0), l.asked);
      runsWalked += t.size();
    }
    const std::vector<RunGlyph>& found = l.byWindows ? l.windowed[b] : l.asked;
    left = PieceLeft(m, found, std::u32string_view(t.data() + piece.first, piece.end - piece.first));
    TakeGlyphs(m, l, found, piece);
  }
  if (controls || !line.isValid()) piece.perChar = true;
  empty = std::isinf(left);
  if (empty) {
    // No glyph: its place is the edge its characters start at, the left one read either way.
    int start = u0, end = u1;
    left = line.isValid() ? std::min(line.cursorToX(&start), line.cursorToX(&end)) : 0;
  }
  piece.left = left;
  if (piece.perChar) piece.glyphs.clear();
  for (LineLayout::PlacedGlyph& g : piece.glyphs) g.place -= QPointF(left, 0);
  return piece;
}

// A character that shows nothing (a soft hyphen inside a line, a zero-width space) takes no
// room: it stands where the characters after it start.
void PutInvisible(std::vector<LineLayout::Piece>& pieces, const std::vector<std::size_t>& invisible,
                  const QTextLine& line, bool rtl) {
  double start = std::numeric_limits<double>::infinity();
  for (const LineLayout::Piece& piece : pieces)
    if (!piece.glyphs.empty()) start = std::min(start, piece.left);
  if (std::isinf(start)) start = 0;
  const double end = rtl ? start : start + line.horizontalAdvance();
  for (std::size_t n = invisible.size(); n-- > 0;) {
    const std::size_t k = invisible[n];
    pieces[k].left = k + 1 < pieces.size() ? pieces[k + 1].left : end;
  }
}

// Where Qt places glyphs by where the range of them it is asked starts, the pieces [from, to) of a
// part (in the text's order) are one, a ligature's: the first takes their glyphs at the places Qt
// draws them, from the stretch's left edge, and the stretch's width; the others join it. False
// where a glyph is missing (the pieces stay as they are).
bool JoinPieces(const LineLayout& m, const std::vector<int>& u16, const QTextLine& line,
                std::vector<LineLayout::Piece>& pieces, std::size_t from, std::size_t to) {
  int start = u16[pieces[from].first], end = u16[pieces[to - 1].end];
  std::vector<RunGlyph> found;
  AddGlyphs(m, line.glyphRuns(start, end - start), found);
  if (std::any_of(found.begin(), found.end(), [](const RunGlyph& g) { return g.glyph == 0 || !g.face; }))
    return false;
  const double left = std::min(line.cursorToX(&start), line.cursorToX(&end));
  LineLayout::Piece& owner = pieces[from];
  owner.glyphs.clear();
  for (const RunGlyph& g : found) owner.glyphs.push_back({g.glyph, g.face, g.at - QPointF(left, line.ascent())});
  for (std::size_t p = from; p < to; ++p) {
    pieces[p].left = left;
    pieces[p].owner = p == from ? LineLayout::kNoOwner : owner.first;
    if (p != from) pieces[p].glyphs.clear();
  }
  return true;
}

// The Syriac abbreviation mark draws a bar over the rest of its word: the font's stretching
// repeats the bar's glyphs and moves the word's letters under it, their glyphs no longer within
// their characters' places (some left of the word), where Qt places them by where the range asked
// starts (its cluster's or the word's). Each word that holds one is one piece.
constexpr char32_t kAbbreviationMark = 0x070F;

bool InWord(char32_t c) {
  const QChar::Category k = QChar::category(c);
  return (k >= QChar::Mark_NonSpacing && k <= QChar::Number_Other) ||
         (k >= QChar::Letter_Uppercase && k <= QChar::Letter_Other) || k == QChar::Other_Format;
}

void JoinAbbreviatedWords(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                          const QTextLine& line, std::vector<LineLayout::Piece>& pieces) {
  const auto inWord = [&](std::size_t p) {
    const LineLayout::Piece& piece = pieces[p];
    return !piece.perChar && std::all_of(t.begin() + static_cast<std::ptrdiff_t>(piece.first),
                                         t.begin() + static_cast<std::ptrdiff_t>(piece.end), InWord);
  };
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::u32string_view chars(t.data() + pieces[k].first, pieces[k].end - pieces[k].first);
    if (chars.find(kAbbreviationMark) == std::u32string_view::npos || !inWord(k)) continue;
    std::size_t from = k, to = k + 1;  // the word's pieces, in the text's order
    while (from > 0 && inWord(from - 1)) --from;
    while (to < pieces.size() && inWord(to)) ++to;
    JoinPieces(m, u16, line, pieces, from, to);
    k = to - 1;
  }
}

// A part read right to left that starts with a mark (a paragraph read so, which no cut starts
// there): Qt places the marks, spaces and digits before its first letter by the range asked too, the
// first mark at the paragraph's right edge in the line, where its cluster alone puts it at the
// left. They are one piece.
void JoinLeadingMarks(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                      const QTextLine& line, std::vector<LineLayout::Piece>& pieces) {
  const auto strong = [](char32_t c) {
    const QChar::Direction d = DirectionOf(c);
    return d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL;
  };
  std::size_t to = 0;
  while (to < pieces.size() && !pieces[to].perChar &&
         std::none_of(t.begin() + static_cast<std::ptrdiff_t>(pieces[to].first),
                      t.begin() + static_cast<std::ptrdiff_t>(pieces[to].end), strong))
    ++to;
  if (to > 1) JoinPieces(m, u16, line, pieces, 0, to);
}

// An emoji sequence is its colour face's one picture, as it is in a part of its own, though the
// line's fallback found its pieces in several faces: what follows it moves by the difference,
// which this returns.
double PicturesWhole(const LineLayout& m, const std::u32string& t, std::vector<LineLayout::Piece>& pieces,
                     double width) {
  double shift = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    LineLayout::Piece& piece = pieces[k];
    const double next = k + 1 < pieces.size() ? pieces[k + 1].left : width;
    const double left = piece.left;
    piece.left += shift;
    if (piece.perChar || piece.owner != LineLayout::kNoOwner) continue;
    const std::u32string_view chars(t.data() + piece.first, piece.end - piece.first);
    if (!EmojiCandidate(chars) || !m.ColourPicture(chars)) continue;
    const LineLayout::Shaped& picture = m.Cluster(chars);
    piece.glyphs = picture.glyphs;
    shift += picture.advance - (std::max(next, left) - left);
  }
  return shift;
}

LineLayout::ShapedPart LineLayout::LayOutPart(const std::u32string& t, const std::vector<std::size_t>& bounds,
                                              bool rtl, bool again) const {
  const std::size_t met = faces_.FacesMet();
  ShapedPart out;
  laidOut += t.size();
  std::vector<int> u16(t.size() + 1);
  QString s;
  // Qt shows a line feed, form feed, carriage return or paragraph separator as nothing and gives it
  // no room, but places the glyphs after one, asked of a stretch of the line, as if it took a
  // space's: where they order nothing (a line read left to right without characters that order
  // it), the line lays out a zero-width space in their place, which Qt places as it draws it.
  const bool unordered = !rtl && std::none_of(t.begin(), t.end(), OrderingChar);
  // Characters the decoder takes as they are (no surrogate, byte order mark or value beyond the
  // code space) are written straight in; any other goes through it alone, as it always did.
  s.reserve(static_cast<qsizetype>(t.size()));
  for (std::size_t i = 0; i < t.size(); ++i) {
    u16[i] = static_cast<int>(s.size());
    const char32_t c = t[i];
    if (ShowsNothing(c) && unordered) {
      s += QChar(0x200B);
    } else if (c < 0xD800 || (c >= 0xE000 && c <= 0xFFFF && c != 0xFEFF)) {
      s += QChar(static_cast<char16_t>(c));
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
      s.append(pair, 2);
    } else {
      s += QString::fromUcs4(&t[i], 1);
    }
  }
  u16[t.size()] = static_cast<int>(s.size());
  QTextLayout layout(s, faces_.Font());
  QTextOption option;
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);  // its glyphs kept for the glyph runs asked of each cluster
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  std::vector<Piece>& pieces = out.pieces;
  pieces.reserve(bounds.empty() ? 0 : bounds.size() - 1);
  const bool pictures = HasPictures(*this, t, bounds);
  std::vector<std::vector<RunGlyph>> windowed;
  const bool byWindows = !wholeLines && !pictures && line.isValid() && t.size() >= kWindowedFrom &&
                         WindowedClusterGlyphs(*this, t, s, u16, bounds, option, layout, line, windowed);
  const bool byLine = !wholeLines && !byWindows && line.isValid() && OneGlyphEach(*this, t, bounds, line, windowed);
  PartLine partLine{t, u16, line, byWindows || byLine, windowed, {}, {}};
  std::vector<std::size_t> invisible;  // pieces without glyphs that are no control characters
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    bool empty = false;
    Piece piece = PieceOfCluster(*this, partLine, b, bounds[b], bounds[b + 1], empty);
    if (empty && !piece.perChar) invisible.push_back(pieces.size());
    pieces.push_back(std::move(piece));
  }
  if (!invisible.empty() && line.isValid()) PutInvisible(pieces, invisible, line, rtl);
  if (line.isValid() && t.find(kAbbreviationMark) != std::u32string::npos) JoinAbbreviatedWords(*this, t, u16, line, pieces);
  if (line.isValid() && rtl && !t.empty() && QChar::category(t[0]) >= QChar::Mark_NonSpacing &&
      QChar::category(t[0]) <= QChar::Mark_Enclosing)
    JoinLeadingMarks(*this, t, u16, line, pieces);
  // A piece of format characters stands where Qt put its glyph, which takes no room: before the
  // piece that starts at the same place (at the end of the run before it, or where a run read right
  // to left puts what follows it on the left). So does one of characters that show nothing (a
  // paragraph separator between two runs read left to right in a paragraph read right to left).
  const auto noRoom = [&t](const Piece& p) {
    const std::u32string_view s = std::u32string_view(t).substr(p.first, p.end - p.first);
    return FormatOnly(s) || std::all_of(s.begin(), s.end(), ShowsNothing);
  };
  const auto before = [&noRoom](const Piece& a, const Piece& b) {
    if (a.left != b.left) return a.left < b.left;
    return noRoom(a) && !noRoom(b);
  };
  // Read left to right they come in order as a rule: sorting them would take a copy's memory.
  if (!std::is_sorted(pieces.begin(), pieces.end(), before)) std::stable_sort(pieces.begin(), pieces.end(), before);
  // The part's pieces from where its line starts (a mark's ink may reach left of it); its end is
  // its advance (the last glyph's ink may reach further).
  out.width = line.isValid() ? line.horizontalAdvance() : 0;
  out.width += PicturesWhole(*this, t, pieces, out.width);
  if (again && faces_.FacesMet() != met) return LayOutPart(t, bounds, rtl, false);
  return out;
}

void LineLayout::Collect(std::vector<std::pair<UseStamp, std::size_t>>& out) const {
  clusters.Collect(out);
  for (const TextMap<ShapedText>& kept : texts) kept.Collect(out);
  for (const TextMap<ShapedPart>& kept : parts) kept.Collect(out);
}

bool LineLayout::LetGo(UseStamp limit) const {
  clusters.LetGo(limit);
  for (TextMap<ShapedText>& kept : texts)
    kept.LetGo(limit, [this](const std::u32string&, const ShapedText& text) {
      if (&text == lastShaped) lastShaped = nullptr, lastEntry = nullptr;
    });
  bool partsGone = false;
  for (std::size_t rtl = 0; rtl < parts.size(); ++rtl)
    parts[rtl].LetGo(limit, [&](const std::u32string& key, const ShapedPart&) {
      partsGone = true;
      if (const std::uint64_t shortKey = ShortPartKey(key, rtl == 1); shortKey != 0 && !shortParts.empty()) {
        ShortPart& slot = shortParts[ShortPartSlot(shortKey)];
        if (slot.key == shortKey) slot = ShortPart{};
      }
      if (rtl == 0 && key.size() == 1 && !rowClusters.empty()) {
        RowCluster& slot = rowClusters[RowClusterSlot(key[0])];
        if (slot.c == key[0]) slot = RowCluster{};
      }
    });
  if (partsGone) sideBySideText.clear();  // its runs may point at parts let go
  return !clusters.empty() || !texts[0].empty() || !texts[1].empty() || !parts[0].empty() || !parts[1].empty();
}

std::size_t LineLayout::TableBytes() const {
  std::size_t bytes = HashMapHeldBytes(digitNeighbours) + HashMapHeldBytes(colourPictures);
  bytes += TreeMapHeldBytes(aloneSyllables) + TreeMapHeldBytes(apartAmongWords);
  // Each cluster's characters, a few past what a string holds in place, as a rule.
  bytes += HashMapHeldBytes(colourSequences) + colourSequences.size() * HeldBytes(5 * sizeof(char32_t));
  bytes += HeldBytes(rowClusters) + HeldBytes(shortParts);
  for (const ShapedText& row : sideBySide) bytes += HeldBytes(row.adv) + HeldBytes(row.visual);
  for (const Assembled& text : assembled)
    bytes += HeldBytes(text.text) + HeldBytes(text.shaped.adv) + HeldBytes(text.shaped.visual);
  bytes += HeldBytes(sideBySideRuns) + HeldBytes(sideBySideText) + HeldBytes(lastText) + HeldBytes(ownAdvances);
  for (const OwnAdvances& own : ownAdvances)
    bytes += HeldBytes(own.alphabet) + HeldBytes(own.scripts) + HeldBytes(own.advance) + HeldBytes(own.withMark) +
             HeldBytes(own.formed) + HeldBytes(own.ligates) + HeldBytes(own.ligature);
  return bytes;
}

void LineLayout::ForgetLookUps() const {
  Release(colourPictures);
  Release(colourSequences);
  Release(sideBySide);
  Release(assembled);
  assembledNext = 0;
  Release(sideBySideRuns);
  Release(sideBySideText);
  lastShaped = nullptr;
  lastEntry = nullptr;
  Release(lastText);
}

void LineLayout::ForgetTables() const {
  ForgetLookUps();
  aloneSyllables.clear();
  digitPairsProved = false;
  joinedDigits.reset();
  apartAmongWords.clear();
  Release(digitNeighbours);
  Release(ownAdvances);
  lastAlone = nullptr;
  Release(rowClusters);
  Release(shortParts);
}

void QtMetrics::Collect(std::vector<std::pair<UseStamp, std::size_t>>& out) const {
  layout_.Collect(out);
  drawings_.Collect(out);
}

void QtMetrics::LetGo(UseStamp limit) const {
  const bool kept = layout_.LetGo(limit);
  const bool pictures = drawings_.LetGo(limit);
  // A font not used since goes with all it keeps (its entries, used no later, are gone).
  if (used <= limit && used < text_caches::Now() && !forgotten && !kept && !pictures) {
    ForgetTables();
    text_caches::Forgotten(*this);
  }
}

std::size_t QtMetrics::TableBytes() const {
  return sizeof(QtMetrics) + faces_.TableBytes() + plain_.TableBytes() + layout_.TableBytes() + drawings_.TableBytes();
}

void QtMetrics::ForgetLookUps() const {
  faces_.ForgetLookUps();
  drawings_.Forget();
  plain_.ForgetLookUps();
  layout_.ForgetLookUps();
}

void QtMetrics::ForgetTables() const {
  ForgetLookUps();
  layout_.ForgetTables();
  // Every glyph found points at one of the faces kept there: they go last.
  faces_.ForgetTables();
}

}  // namespace gdi

void SetShapeWholeLines(bool on) {
  // The texts kept were cut the other way.
  if (on != gdi::wholeLines) ForgetTextCaches();
  gdi::wholeLines = on;
}

std::size_t TextLaidOutCharacters() { return gdi::laidOut; }

std::size_t TextPlacedCharacters() { return gdi::charactersPlaced; }

std::size_t TextMirroredCharacters(std::vector<char32_t>& outside) {
  std::size_t mirrored = 0;
  for (char32_t c = 0; c < 0x110000; ++c)
    if (QChar::mirroredChar(c) != c) {
      ++mirrored;
      if (QChar::direction(c) != QChar::DirON || c >= 0x10000) outside.push_back(c);
    }
  return mirrored;
}

std::size_t TextOrderingCharacters(std::vector<char32_t>& wrong) {
  std::size_t ordering = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    const QChar::Direction d = QChar::direction(c);
    const bool isExplicit = d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirRLE || d == QChar::DirRLO ||
                            d == QChar::DirPDF || d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI ||
                            d == QChar::DirPDI;
    const bool isOrdering = isExplicit || d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
    ordering += isOrdering;
    if (gdi::OrderingChar(c) != isOrdering || gdi::ExplicitChar(c) != isExplicit) wrong.push_back(c);
  }
  return ordering;
}

std::size_t TextGlyphRunsWalked() { return gdi::runsWalked; }
