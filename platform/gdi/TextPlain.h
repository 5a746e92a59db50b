#pragma once
// Private to platform/gdi: whether a text may be drawn glyph by glyph, each character the glyph
// its face's character map gives at its whole-pixel advance, side by side, as Qt's layout would
// draw it. What is not proved so is laid out by Qt (the line layout, TextShaperInternal.h).
//
// It rests on what Qt's text layout does, proved per font rather than assumed:
// - the scripts that neither join, reorder nor stack draw one glyph per character, each at its
//   advance, where the face has no ligatures or contextual forms, or where each pair of
//   neighbours is laid out as their own glyphs (`PlainPair`);
// - an ideograph, kana, Hangul syllable or ideographic sign from a fallback face is drawn as the
//   glyph its face's character map gives, at a whole-pixel advance, nothing shaped between two of
//   one script (each character laid out twice over, each neighbour across a change of face or
//   script laid out as a pair);
// - a letter of Armenian, Georgian or Ethiopic (alphabets that neither join, reorder nor stack,
//   with no combining marks) from a fallback face is drawn as the glyph its face's character map
//   gives, at a whole-pixel advance, where it is laid out so twice over and each pair of
//   neighbours, letters of its script included, is laid out as their own glyphs (a ligature
//   longer than two letters none of whose pairs is one is not looked for);
// - a letter of Hebrew (no point or mark), from the face itself or a fallback face, is drawn as
//   the glyph its face's character map gives, at a whole-pixel advance, where it is laid out so
//   twice over read right to left and each pair of neighbours is laid out as their own glyphs read
//   so; a stretch holding such letters stands in the order the bidirectional algorithm gives its
//   characters (ImplicitLevels, no character that mirrors), each at the sum of the advances left of
//   it (`InVisualOrder`);
// - a character common to scripts takes the face of the letter whose script Qt gives it
//   (FontFaces::CommonFaceBeside).
// GdiShapedText's PlainTextDrawsAndMeasuresAsShapedText, IdeographsDrawnGlyphByGlyphDrawAndMeasure-
// AsShaped, HebrewPartsInVisualOrderEqualThemLaidOut and the random comparisons against Qt's drawing
// check each of these.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi/TextFace.h"

namespace gdi {

class GlyphByGlyph {
public:
  explicit GlyphByGlyph(const FontFaces& faces) : faces_(faces) {}
  GlyphByGlyph(const GlyphByGlyph&) = delete;
  GlyphByGlyph& operator=(const GlyphByGlyph&) = delete;

  // Text needs no shaping when each character is one glyph of the face itself at its advance:
  // letters of the scripts that neither join, reorder nor stack, and no neighbours the face
  // substitutes. Such text is drawn glyph by glyph; everything else is laid out by Qt.
  bool Plain(const std::u32string& t) const;
  // Whether every text is to be shaped (SetShapeAllText): nothing is put together glyph by glyph.
  static bool ShapesAll();
  // Whether a stretch read right to left when `rtl`, of Hebrew letters among the characters Plain
  // takes (numbers, signs), is drawn glyph by glyph, each character its glyph at its advance, in the
  // order of the levels the bidirectional algorithm gives them (into `levels`); else Qt lays it out.
  bool InVisualOrder(std::u32string_view t, bool rtl, std::vector<unsigned char>& levels) const;
  // The glyph, face and advance of a character of such a stretch: a Hebrew letter's as Qt lays it
  // out (in the face its script takes, which need not be the one the font's faces give it alone),
  // any other character's those of the font's faces.
  FontFaces::GlyphOf InOrderGlyph(char32_t c) const;
  int InOrderAdvance(char32_t c) const;

  // The bytes of its tables beyond the object itself; letting go of what they remember beyond
  // Latin-1 (found again when asked).
  std::size_t TableBytes() const;
  void ForgetLookUps() const;

private:
  // Plain as well: ideographs, kana and Hangul syllables of a fallback face among the face's own
  // plain characters, each its glyph at its advance, as proved of each character alone and of
  // each neighbour across a change of face or script (`FallbackPlainChar`, `FallbackPair`); and
  // letters of the alphabets above, of each neighbour whatever it is.
  bool PlainWithFallback(const std::u32string& t) const;
  bool LookUpPlainWithFallback(const std::u32string& t) const;
  // The walk of both over the characters: each plain, each neighbour proved, each character common
  // to scripts in the face it takes beside its letters; Hebrew letters among them when `ordered`.
  bool ProvedCharByChar(std::u32string_view t, bool ordered) const;
  bool PlainChar(char32_t c) const;
  // Whether the face draws the two characters as their own glyphs side by side.
  bool PlainPair(char32_t a, char32_t b) const;
  bool LookUpPair(char32_t a, char32_t b) const;
  // Whether Qt lays out a line of the character twice over as its glyph of a fallback face
  // (neither colour nor slanted) at a whole-pixel advance, each at the sum of the advances before
  // it, on the baseline.
  bool FallbackPlainChar(char32_t c) const;
  // Whether Qt lays out a line of the Hebrew letter twice over, read right to left, as its glyph
  // (of the face itself or a fallback face, neither colour nor slanted) at a whole-pixel advance.
  bool RightToLeftPlainChar(char32_t c) const;
  // Whether Qt lays out the two characters side by side as each one's own glyph and face, the
  // second at the first one's advance. Bounded by a count: kFallbackPairsKept; pairs of two
  // characters of the alphabets are kept in pages.
  bool FallbackPair(char32_t a, char32_t b) const;
  // Read right to left when `rtl`: each glyph where the levels of the line put its character.
  bool LaidOutAsGlyphs(std::u32string_view t, bool rtl = false) const;
  // What a character is to plain text, looked up once.
  enum PlainKind : signed char {
    kNotLookedUp = 0, kNotPlain, kOwnPlain,
    kHan, kHiragana, kKatakana, kHangul,  // ideographs, kana, syllables from a fallback face, by script
    kAlphabet,                            // a letter of Armenian, Georgian, Ethiopic from a fallback face
    kRightToLeft,                         // a Hebrew letter, of the face itself or a fallback face
    kFallbackPlain,                       // another character from a fallback face
  };
  PlainKind KindOf(char32_t c) const;

  const FontFaces& faces_;
  // Everything below is a cache of what was proved, filled as texts are asked (hence mutable):
  // asking changes no answer.
  mutable std::array<signed char, 256> plainLow{};  // 0: not yet looked up
  mutable std::unordered_map<char32_t, bool> plainHigh;
  mutable std::unordered_map<std::uint64_t, bool> plainPairs;
  // Pairs of the characters before kPairPagesEnd beyond Latin-1 (lowPairs), in pages by the pages
  // of their two characters: two bits a pair (0: not looked up, 1: plain, 2: not).
  static constexpr char32_t kPairPagesEnd = 0x2200;
  using PairPage = std::array<std::uint8_t, 256 * 256 / 4>;
  using PairPages = std::unordered_map<std::uint32_t, std::unique_ptr<PairPage>>;
  template <typename LookUp>
  static bool Paged(PairPages& pages, char32_t a, char32_t b, LookUp lookUp);
  mutable PairPages pairPages;
  // FallbackPair's answers for two characters of the alphabets, and for a Hebrew letter beside a
  // character before kPairPagesEnd (no letter of the alphabets is one: the two never meet in a
  // slot), in pages as well (a few pages: their blocks are few).
  mutable PairPages scriptPairPages;
  // What RightToLeftPlainChar found of each character of the Hebrew block (none: not proved).
  static constexpr char32_t kHebrewFrom = 0x590, kHebrewEnd = 0x600;
  struct LaidOutGlyph {
    quint32 glyph = 0;
    const QRawFont* face = nullptr;
    int advance = 0;
  };
  using HebrewGlyphs = std::array<LaidOutGlyph, kHebrewEnd - kHebrewFrom>;
  mutable std::unique_ptr<HebrewGlyphs> hebrewGlyphs;  // none until a letter is proved
  mutable std::vector<signed char> lowPairs;
  mutable std::unordered_map<std::uint64_t, bool> fallbackPairs;
  mutable std::vector<const QRawFont*> squareFaces;  // the faces of ideographs met beside other kinds
  // KindOf's answers beyond Latin-1 and before the end of the ideographs' planes, in pages of 256
  // characters (the CJK blocks are large, and a line of them asks again for every one of them at
  // every call).
  static constexpr char32_t kPagedCharsEnd = 0x40000;
  using KindPage = std::array<PlainKind, 256>;
  PlainKind& KindSlot(char32_t c) const {  // 256 <= c < kPagedCharsEnd
    if (!kindPages.empty())
      if (const auto& page = kindPages[c >> 8]) return (*page)[c & 0xFF];
    return NewKindPage(c);
  }
  PlainKind& NewKindPage(char32_t c) const;
  mutable std::vector<std::unique_ptr<KindPage>> kindPages;
  mutable std::size_t kindPageCount = 0;
  // The texts PlainWithFallback answered last: a cell asks about its text and about its start
  // with the ellipsis, each again as it is measured and drawn.
  struct PlainAsked {
    std::u32string text;
    bool plain = false;
  };
  mutable std::array<PlainAsked, 2> plainAsked;
  mutable std::size_t plainAskedNext = 0;
};

}  // namespace gdi
