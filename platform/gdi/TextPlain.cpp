// Whether a text may be drawn glyph by glyph, proved per font by Qt's own layouts of its
// characters and of their neighbours.

#include "platform/gdi/TextPlain.h"

#include <QChar>
#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "platform/gdi/TextCaches.h"
#include "platform/gdi/TextLevels.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/TextShaperInternal.h"

namespace gdi {

namespace {

bool shapeAllText = false;
bool hebrewLaidOut = false;  // SetLayOutHebrewParts
std::size_t plainLayouts = 0;  // layouts proving text plain, for tests

// Characters of scripts that draw as one glyph per character side by side, left to right:
// Latin, Greek and Cyrillic letters without combining marks, and the common punctuation and
// symbols (no joiners, directional marks or variation selectors).
bool PlainCodePoint(char32_t c) {
  return c < 0x300 || (c >= 0x370 && c < 0x483) || (c >= 0x48A && c < 0x530) || (c >= 0x1E00 && c < 0x2000) ||
         (c >= 0x2010 && c < 0x2028) || (c >= 0x2030 && c < 0x205F) || (c >= 0x2070 && c < 0x20D0) ||
         (c >= 0x2100 && c < 0x2190);
}

// Letters, signs and digits of the alphabets and the syllabary that neither join, reorder nor
// stack and hold no combining marks: Armenian (its ligature presentation forms apart), Georgian
// with its old and capital forms, Ethiopic without its three combining marks.
bool AlphabetChar(char32_t c) {
  return (c >= 0x531 && c < 0x590) || (c >= 0x10A0 && c < 0x1100) || (c >= 0x1200 && c < 0x135D) ||
         (c >= 0x1360 && c < 0x13A0) || (c >= 0x1C90 && c < 0x1CC0) || (c >= 0x2D00 && c < 0x2D30) ||
         (c >= 0x2D80 && c < 0x2DE0);
}

// The letters of Hebrew and the signs of its block that are neither points nor marks, all read
// right to left.
bool RightToLeftLetter(char32_t c) {
  return (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x5EF && c <= 0x5F4) || c == 0x5BE || c == 0x5C0 || c == 0x5C3 ||
         c == 0x5C6;
}

// The layout's text as one line, read right to left when `rtl` (else as its letters say), counted
// as a layout proving text plain.
QTextLine LaidOutLine(QTextLayout& layout, bool rtl) {
  ++plainLayouts;
  if (rtl) {
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
  }
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  return line;
}

}  // namespace

bool GlyphByGlyph::PlainChar(char32_t c) const {
  auto look = [&] {
    return c <= ' ' || (c != kSoftHyphen && PlainCodePoint(c) && faces_.Glyph(c).second == &faces_.Raw() &&
                        faces_.Glyph(c).first != 0);
  };
  if (c < 256) {
    signed char& k = plainLow[c];
    if (k == 0) k = look() ? 1 : -1;
    return k > 0;
  }
  auto it = plainHigh.find(c);
  if (it != plainHigh.end()) return it->second;
  return plainHigh[c] = look();
}

bool GlyphByGlyph::PlainPair(char32_t a, char32_t b) const {
  if (a < 256 && b < 256) {
    if (lowPairs.empty()) lowPairs.assign(256 * 256, 0);
    signed char& k = lowPairs[a * 256 + b];
    if (k == 0) k = LookUpPair(a, b) ? 1 : -1;
    return k > 0;
  }
  if (a < kPairPagesEnd && b < kPairPagesEnd) return Paged(pairPages, a, b, [&] { return LookUpPair(a, b); });
  const std::uint64_t key = (std::uint64_t(a) << 32) | b;
  auto it = plainPairs.find(key);
  if (it != plainPairs.end()) return it->second;
  return plainPairs[key] = LookUpPair(a, b);
}

template <typename LookUp>
bool GlyphByGlyph::Paged(PairPages& pages, char32_t a, char32_t b, LookUp lookUp) {
  std::unique_ptr<PairPage>& page = pages[(a >> 8) << 16 | (b >> 8)];
  if (!page) page = std::make_unique<PairPage>();
  const std::size_t k = (a & 0xFF) * 256 + (b & 0xFF);
  std::uint8_t& bits = (*page)[k / 4];
  const unsigned shift = 2 * (k % 4);
  if (((bits >> shift) & 3) == 0) bits = static_cast<std::uint8_t>(bits | (lookUp() ? 1u : 2u) << shift);
  return ((bits >> shift) & 3) == 1;
}

bool GlyphByGlyph::LookUpPair(char32_t a, char32_t b) const {
  ++plainLayouts;
  const char32_t pair[2] = {a, b};
  QTextLayout layout(QString::fromUcs4(pair, 2), faces_.Font());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  bool plain = line.isValid();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  plain = plain && runs.size() == 1 &&
          runs[0].glyphIndexes() == QList<quint32>{faces_.Glyph(a).first, faces_.Glyph(b).first} &&
          std::lround(runs[0].positions()[1].x() - runs[0].positions()[0].x()) == faces_.Advance(a);
  return plain;
}

bool GlyphByGlyph::Plain(const std::u32string& t) const {
  if (shapeAllText) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Known plain: no call. A character no face draws alone settles it without asking the memo,
    // which would keep a copy of the text.
    if (!(t[i] < 256 && plainLow[t[i]] > 0) && !PlainChar(t[i]))
      return !RightToLeftLetter(t[i]) && KindOf(t[i]) != kNotPlain && PlainWithFallback(t);
    if (faces_.Substitutes() && i > 0 && t[i] > ' ' && t[i - 1] > ' ' && !PlainPair(t[i - 1], t[i])) return false;
  }
  return true;
}

bool GlyphByGlyph::PlainWithFallback(const std::u32string& t) const {
  for (const PlainAsked& asked : plainAsked)
    if (asked.text == t) return asked.plain;
  PlainAsked& asked = plainAsked[plainAskedNext];
  plainAskedNext = (plainAskedNext + 1) % plainAsked.size();
  asked.text = t;
  asked.plain = LookUpPlainWithFallback(t);
  return asked.plain;
}

bool GlyphByGlyph::LookUpPlainWithFallback(const std::u32string& t) const {
  // A face that substitutes might join its own characters otherwise in the script of the
  // ideographs before them, which its pairs were not proved in.
  return !faces_.Substitutes() && ProvedCharByChar(t, false);
}

bool GlyphByGlyph::ShapesAll() { return shapeAllText; }

bool GlyphByGlyph::InVisualOrder(std::u32string_view t, bool rtl, std::vector<unsigned char>& levels) const {
  // A face that substitutes might join its own characters otherwise in Hebrew's script, as above.
  // Hebrew words and the numbers and signs among them; a stretch without a Hebrew letter (numbers
  // and signs alone, as beside Arabic words) is left to the layout.
  if (shapeAllText || hebrewLaidOut || faces_.Substitutes() ||
      std::none_of(t.begin(), t.end(), RightToLeftLetter))
    return false;
  // No embedding, isolate, joiner, control or tab, which the levels leave to the layout, and no
  // character that a line read right to left shows as its mirror's glyph.
  bool mirrored = false;
  if (!ImplicitLevelsSettle(t, mirrored) || mirrored || !ProvedCharByChar(t, true)) return false;
  levels = ImplicitLevels(t, rtl);
  return levels.size() == t.size();
}

bool GlyphByGlyph::ProvedCharByChar(std::u32string_view t, bool ordered) const {
  PlainKind before = kNotPlain;
  char32_t letter = 0;     // the last letter of a script before the character, else the line's first
  bool ownLetter = true;   // that letter is the font's own
  bool noneAhead = false;  // the line has no letter of a script after the characters read
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    if (!ordered && RightToLeftLetter(c)) return false;  // read left to right only
    const PlainKind kind = c < 256 && plainLow[c] > 0 ? kOwnPlain : KindOf(c);
    if (kind == kNotPlain) return false;
    // Ideographs of one script side by side are each a glyph of their own: nothing is shaped
    // between them, and their face is the one their script takes. Letters of an alphabet may be
    // kerned or joined by their face: each pair is proved.
    const bool apart =
        i == 0 || (kind == before && kind != kFallbackPlain && kind != kAlphabet && kind != kRightToLeft);
    if (!apart && !FallbackPair(t[i - 1], c)) return false;
    before = kind;
    if (ScriptLetter(c)) {
      letter = c;
      ownLetter = kind == kOwnPlain;
      continue;
    }
    // A character common to scripts takes its face from the script of the letters about it, past
    // the spaces between: a stop of a fallback face, and a space or a digit beside letters of a
    // fallback face (whose script's faces may not begin with the font's own).
    if (c < ' ') continue;
    if (letter == 0 && !noneAhead) {
      std::size_t k = i + 1;
      while (k < t.size() && !ScriptLetter(t[k])) ++k;
      noneAhead = k == t.size();
      if (!noneAhead) {
        letter = t[k];
        ownLetter = KindOf(letter) == kOwnPlain;
      }
    }
    if (letter != 0 && (kind == kFallbackPlain || !ownLetter) && !faces_.CommonFaceBeside(letter, c)) return false;
  }
  return true;
}

GlyphByGlyph::PlainKind& GlyphByGlyph::NewKindPage(char32_t c) const {
  if (kindPages.empty()) kindPages.resize(kPagedCharsEnd >> 8);
  auto& page = kindPages[c >> 8];
  if (!page) {
    page = std::make_unique<KindPage>();
    page->fill(kNotLookedUp);
    ++kindPageCount;
  }
  return (*page)[c & 0xFF];
}

GlyphByGlyph::PlainKind GlyphByGlyph::KindOf(char32_t c) const {
  auto look = [&] {
    if (PlainChar(c)) return kOwnPlain;
    if (RightToLeftLetter(c)) return RightToLeftPlainChar(c) ? kRightToLeft : kNotPlain;
    if (!FallbackPlainChar(c)) return kNotPlain;
    if (!Ideograph(c)) return AlphabetChar(c) && ScriptLetter(c) ? kAlphabet : kFallbackPlain;  // else of the script before it
    if (c >= 0x3041 && c < 0x3097) return kHiragana;
    if (c >= 0x30A1 && c < 0x30FB) return kKatakana;
    if (c >= 0xAC00 && c < 0xD7A4) return kHangul;
    return kHan;
  };
  if (c < 256 || c >= kPagedCharsEnd) return look();
  PlainKind& kind = KindSlot(c);
  if (kind == kNotLookedUp) kind = look();
  return kind;
}

bool GlyphByGlyph::FallbackPlainChar(char32_t c) const {
  // Ideographs, kana, Hangul syllables, the prolonged sound mark that kana take, the
  // ideographic commas, stops and brackets, and the fullwidth signs, digits and letters that
  // ideographic text sets among them (its commas and colons); the characters of the alphabets
  // that neither join, reorder nor stack.
  if (!Ideograph(c) && c != 0x30FC && !(c > 0x3000 && c < 0x3020) && !(c > 0xFF00 && c < 0xFF61) && !AlphabetChar(c))
    return false;
  const auto [glyph, face] = faces_.Glyph(c);
  if (glyph == 0 || !face || face == &faces_.Raw() || faces_.InColour(face) || faces_.Slanted(face) ||
      faces_.Advance(c) <= 0)
    return false;
  const char32_t twice[2] = {c, c};
  return LaidOutAsGlyphs(std::u32string_view(twice, 2));
}

bool GlyphByGlyph::RightToLeftPlainChar(char32_t c) const {
  for (int again = 0; again < 2; ++again) {
    const std::size_t met = faces_.FacesMet();
    const char32_t twice[2] = {c, c};
    QTextLayout layout(QString::fromUcs4(twice, 2), faces_.Font());
    const QTextLine line = LaidOutLine(layout, true);
    if (!line.isValid()) return false;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1) return false;
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    const QList<QPointF> at = runs[0].positions();
    if (glyphs.size() != 2 || at.size() != 2 || glyphs[0] != glyphs[1] || glyphs[0] == 0) return false;
    const QRawFont* face = faces_.KeptFace(runs[0].rawFont(), false);
    // A face Qt has just loaded may give the first layout from it another face's advances.
    if (faces_.FacesMet() != met) continue;
    if (!face || faces_.InColour(face) || faces_.Slanted(face) || faces_.DrawsBoxes(face)) return false;
    const double left = std::min(at[0].x(), at[1].x()), right = std::max(at[0].x(), at[1].x());
    const double advance = right - left;
    if (left != 0 || advance < 1 || advance != std::round(advance) || at[0].y() != line.ascent() ||
        at[1].y() != line.ascent() || line.horizontalAdvance() != 2 * advance)
      return false;
    if (!hebrewGlyphs) hebrewGlyphs = std::make_unique<HebrewGlyphs>();
    (*hebrewGlyphs)[c - kHebrewFrom] = LaidOutGlyph{glyphs[0], face, static_cast<int>(advance)};
    return true;
  }
  return false;
}

FontFaces::GlyphOf GlyphByGlyph::InOrderGlyph(char32_t c) const {
  if (hebrewGlyphs && c >= kHebrewFrom && c < kHebrewEnd && (*hebrewGlyphs)[c - kHebrewFrom].face)
    return {(*hebrewGlyphs)[c - kHebrewFrom].glyph, (*hebrewGlyphs)[c - kHebrewFrom].face};
  return faces_.Glyph(c);
}

int GlyphByGlyph::InOrderAdvance(char32_t c) const {
  if (hebrewGlyphs && c >= kHebrewFrom && c < kHebrewEnd && (*hebrewGlyphs)[c - kHebrewFrom].face)
    return (*hebrewGlyphs)[c - kHebrewFrom].advance;
  return faces_.Advance(c);
}

bool GlyphByGlyph::FallbackPair(char32_t a, char32_t b) const {
  if (a < ' ' || b < ' ') return false;
  // Beside a Hebrew letter, read right to left, so that a neutral stands in the letter's run (a
  // line read left to right puts it in a run apart at most, where nothing is shaped across).
  const bool rtl = RightToLeftLetter(a) || RightToLeftLetter(b);
  if (rtl && a < kPairPagesEnd && b < kPairPagesEnd) {
    const char32_t pair[2] = {a, b};
    return Paged(scriptPairPages, a, b, [&] { return LaidOutAsGlyphs(std::u32string_view(pair, 2), true); });
  }
  // Two characters of the alphabets: a line of new words asks again for the few pairs their
  // letters make, more than the bound below would keep.
  if (AlphabetChar(a) && AlphabetChar(b)) {
    const char32_t pair[2] = {a, b};
    return Paged(scriptPairPages, a, b, [&] { return LaidOutAsGlyphs(std::u32string_view(pair, 2)); });
  }
  std::uint64_t key = (std::uint64_t(a) << 32) | b;
  // An ideograph, kana or Hangul syllable beside a character of another kind is proved once per
  // its face, kind and that character: such a face sets them all on one square, none kerned or
  // formed by a neighbour otherwise than the others (each also proved alone), and a line of new
  // ideographs would otherwise cost a layout per ideograph and sign.
  const PlainKind kindA = KindOf(a), kindB = KindOf(b);
  auto square = [](PlainKind k) { return k == kHan || k == kHiragana || k == kKatakana || k == kHangul; };
  if (square(kindA) != square(kindB)) {
    const bool first = square(kindA);
    const QRawFont* face = faces_.Glyph(first ? a : b).second;
    std::size_t index = 0;
    while (index < squareFaces.size() && squareFaces[index] != face) ++index;
    if (index == squareFaces.size()) squareFaces.push_back(face);
    key = std::uint64_t(1) << 63 | std::uint64_t(first) << 62 | std::uint64_t(index) << 40 |
          std::uint64_t(first ? kindA : kindB) << 32 | (first ? b : a);
  }
  auto it = fallbackPairs.find(key);
  if (it != fallbackPairs.end()) return it->second;
  if (fallbackPairs.size() >= kFallbackPairsKept) fallbackPairs.clear();
  const char32_t pair[2] = {a, b};
  return fallbackPairs[key] = LaidOutAsGlyphs(std::u32string_view(pair, 2), rtl);
}

bool GlyphByGlyph::LaidOutAsGlyphs(std::u32string_view t, bool rtl) const {
  QTextLayout layout(QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size())), faces_.Font());
  const QTextLine line = LaidOutLine(layout, rtl);
  if (!line.isValid()) return false;
  auto same = [](double a, double b) { return std::abs(a - b) < 1e-9; };
  // Read right to left, where each character stands: after the advances of those left of it. Read
  // left to right, each stands after those before it, asked only as far as the line holds (a
  // character's advance may look up its face).
  std::vector<long long> places;
  long long x = 0;
  if (rtl) {
    const std::vector<unsigned char> levels = ImplicitLevels(t, true);
    if (levels.size() != t.size()) return false;
    places.resize(t.size());
    for (const std::size_t i : VisualOrder(levels)) {
      places[i] = x;
      x += InOrderAdvance(t[i]);
    }
  }
  int at = 0;  // in UTF-16 units
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    const int units = QChar::requiresSurrogates(c) ? 2 : 1;
    const QList<QGlyphRun> runs = layout.glyphRuns(at, units);
    const auto [glyph, face] = InOrderGlyph(c);
    if (runs.size() != 1 || runs[0].glyphIndexes() != QList<quint32>{glyph} || !face) return false;
    const QRawFont found = runs[0].rawFont();
    // The very face needs no names; another with a file is the same face if it has the same names.
    if (found != *face && (!HasFontFile(found) || FaceName(found) != FaceName(*face))) return false;
    const QPointF place = runs[0].positions()[0];
    if (!same(place.x(), static_cast<double>(rtl ? places[i] : x)) || !same(place.y(), line.ascent())) return false;
    if (!rtl) x += InOrderAdvance(c);
    at += units;
  }
  return same(line.horizontalAdvance(), static_cast<double>(x));
}

std::size_t GlyphByGlyph::TableBytes() const {
  std::size_t bytes = HashMapHeldBytes(plainHigh) + HashMapHeldBytes(plainPairs);
  bytes += HashMapHeldBytes(pairPages) + pairPages.size() * HeldBytes(sizeof(PairPage));
  bytes += HashMapHeldBytes(scriptPairPages) + scriptPairPages.size() * HeldBytes(sizeof(PairPage));
  if (hebrewGlyphs) bytes += HeldBytes(sizeof(HebrewGlyphs));
  for (const PlainAsked& asked : plainAsked) bytes += HeldBytes(asked.text);
  bytes += HashMapHeldBytes(fallbackPairs) + HeldBytes(squareFaces) + HeldBytes(kindPages) + kindPageCount * HeldBytes(sizeof(KindPage));
  bytes += HeldBytes(lowPairs);
  return bytes;
}

void GlyphByGlyph::ForgetLookUps() const {
  Release(plainHigh);
  Release(plainPairs);
  Release(pairPages);
  Release(scriptPairPages);
  hebrewGlyphs.reset();
  Release(fallbackPairs);
  Release(squareFaces);
  Release(plainAsked);
  Release(kindPages);
  kindPageCount = 0;
  Release(lowPairs);
}

}  // namespace gdi

void SetShapeAllText(bool on) { gdi::shapeAllText = on; }
void SetLayOutHebrewParts(bool on) { gdi::hebrewLaidOut = on; }
std::size_t TextPlainLayouts() { return gdi::plainLayouts; }
