#pragma once
// Private to platform/gdi: the shaper of the installed fonts. A font resolved from the installed
// faces (QtMetrics) finds each character's glyph and face, shapes clusters and whole texts into
// clusters with their advances and glyph runs in visual order, and keeps what it found in its
// caches. The text output (GdiText.cpp) measures and draws with it. What the caches hold counts
// against the one budget of all fonts (TextCaches.h): clusters, texts, parts and glyph pictures
// are entries let go when least recently used; the rest are the font's own tables, let go with
// the font once it is not used.
//
// Words, each for one notion only:
// - cluster: what a caret steps over (a character and its marks, an emoji sequence), shaped once
//   per font (`Cluster`);
// - piece: one cluster's glyphs placed in a laid-out text (`Piece`);
// - part: a stretch of a line shaped alone, on its own, and kept (`ShapedPart`, `Part`);
// - cut: a place where a line may be split into parts, nothing shaped or ordered across it
//   (`OneWayCuts`, `Cut`, `LineCuts`); cutting to a box keeps of a long line only the stretch its
//   box shows (`ShownEnd`, `ShownStart`, `PlaceRuns` here, `CutToBox`, `CutCentredToBox`,
//   `CutPlainToBox` in GdiText.cpp);
// - run: a stretch of a part's pieces put at its place in the line (`PartRun`); Qt's glyphs of one
//   face are a glyph run, and characters the bidirectional algorithm gives one level a level run;
// - side by side: a text put together from its kept parts at each call, itself not kept
//   (`SideBySide`, `assembled`);
// - keep: hold in a cache, counted against the budget (`KeptMap`, `KeepText`, `KeptPart`,
//   `KeptFace`); stretch: any span of a text, none of the above.

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/TextCaches.h"

namespace gdi {

// Whether the face has lookups that replace glyphs of plain text: ligatures, contextual forms.
bool HasSubstitutions(const QRawFont& face);

// A character's bidirectional class: the scripts of words and their signs are looked up in a table,
// as every line asks it of each of its characters, often more than once.
QChar::Direction DirectionOf(char32_t c);

// The levels the bidirectional algorithm gives the characters of one line, its paragraph read
// right to left when `rtl`, for text of letters, digits and their separators, marks, spaces,
// brackets and other neutrals; empty for text with what else takes part in the order
// (embeddings, isolates, joiners, tabs, line ends).
std::vector<unsigned char> ImplicitLevels(std::u32string_view t, bool rtl);
// The line's bracket pairs (Unicode's BD16), by their openers' order: each closing bracket pairs
// with the nearest open one of its kind (the ones inside it left unpaired), as long as the
// openers stay within 63. Only brackets of the neutral class pair.
std::vector<std::pair<std::size_t, std::size_t>> BracketPairs(std::u32string_view t);
// The characters' indexes from left to right on a line of those levels.
std::vector<std::size_t> VisualOrder(const std::vector<unsigned char>& levels);
// Where each character of a line of those levels stands from the left (its index in VisualOrder),
// found from the line's runs of one level: a long line of words holds far fewer of them than
// characters.
class VisualPlaces {
public:
  VisualPlaces() = default;
  explicit VisualPlaces(const std::vector<unsigned char>& levels);
  std::size_t operator()(std::size_t i) const;

private:
  struct Run {
    std::size_t start, end, place;  // its characters, and where its leftmost one stands
    unsigned char level;
  };
  std::vector<Run> runs_;  // in the line's order
  mutable std::size_t last_ = 0;  // the run found last: a line's cutter asks in the line's order
};
// Characters that take part in ordering across the text: right-to-left letters, Arabic digits
// and the explicit embeddings, overrides and isolates; and the explicit ones alone.
bool OrderingChar(char32_t c);
bool ExplicitChar(char32_t c);

class QtMetrics : public FontMetrics, public TextCacheOwner {
public:
  // ---- The font as its source resolved it ----
  QtMetrics() = default;
  // The glyph cache below points at raw and fallback of this very object.
  QtMetrics(const QtMetrics&) = delete;
  QtMetrics& operator=(const QtMetrics&) = delete;
  QRawFont raw, fallback;
  QFont font;
  // The same face upright, for a character that no italic face has (Arabic in an italic
  // comment): the upright face that has it draws it, slanted.
  QFont upright;
  QRawFont uprightRaw, uprightFallback;
  bool BoxGlyphs() const override { return false; }
  int Advance(char32_t c) const override;

  // ---- Glyphs and faces ----
  using GlyphOf = std::pair<quint32, const QRawFont*>;
  // The glyph of c and the raw font holding it (the fallback when the face lacks it); each
  // character is looked up once, as text is drawn glyph by glyph.
  GlyphOf Glyph(char32_t c) const;
  // Every face found by a layout goes through here: it is kept, by family and style, or is none
  // for the placeholder a layout hands out when no font has the text (that is no font file, and
  // Qt crashes when asked its family). Straight: an upright face drawn for an italic one.
  const QRawFont* KeptFace(const QRawFont& found, bool straight) const;
  // Whether shaping gives a glyph no advance: a mark by the face's glyph classes or, in a face
  // without them, the glyph of one of the cluster's nonspacing marks.
  bool Mark(const QRawFont* face, quint32 glyph, std::u32string_view chars) const;
  // Whether a cluster shows a colour picture.
  bool ColourCluster(std::u32string_view chars) const;
  // What drawing a face's glyphs takes, found once: its glyph run (its font set once), whether it
  // draws colour pictures, and of each glyph drawn the columns of pixels it touches and, in
  // colour, its picture.
  struct GlyphPicture {
    QImage image;  // the glyph as it is drawn, from `origin` on its baseline; none: it shows nothing
    QPoint origin;
    bool made = false;  // false: it reaches further than was looked at, and goes as a glyph
  };
  struct FaceDrawing {
    QGlyphRun run;
    bool colour = false;
    std::vector<std::array<std::int16_t, 2>> columns;  // by glyph
    KeptMap<quint32, GlyphPicture> pictures;
    // A colour face's probes draw through a face of its own, renewed every few glyphs: Qt keeps
    // what it draws in a face's engine, which goes with the face.
    QRawFont probeFace;
    int probed = 0;
  };
  FaceDrawing& DrawingOf(const QRawFont* face) const;
  // The columns of pixels a glyph touches from its origin, drawn at a whole pixel (none: 0, 0),
  // found once by drawing it.
  std::pair<int, int> GlyphColumns(const QRawFont* face, quint32 glyph) const;
  static constexpr std::int16_t kNotProbed = std::numeric_limits<std::int16_t>::max();
  static constexpr std::int16_t kEveryColumn = std::numeric_limits<std::int16_t>::min();
  // A colour glyph's picture as Qt draws it at a whole pixel, which blends the same drawn as an
  // image; kept in the budget of all fonts.
  const GlyphPicture& ColourGlyph(const QRawFont* face, quint32 glyph) const;
  // Whether glyphs of the face stand in for an italic face's: they are drawn slanted.
  bool Slanted(const QRawFont* face) const;

  // ---- Clusters ----
  // A character with the zero-width ones after it, shaped as the font draws them together
  // (a letter and its accents, an emoji and its skin tone): the glyphs at their places from the
  // cluster's origin on the baseline, and the cluster's advance. Shaped once per cluster.
  struct PlacedGlyph {
    quint32 glyph = 0;
    const QRawFont* font = nullptr;
    QPointF place;
  };
  // A piece's glyphs: a cluster has one or two as a rule, kept in place rather than on the heap.
  class GlyphList {
  public:
    GlyphList& operator=(const std::vector<PlacedGlyph>& glyphs) {
      clear();
      for (const PlacedGlyph& g : glyphs) push_back(g);
      return *this;
    }
    void push_back(const PlacedGlyph& g) {
      if (count_ < kInPlace) {
        inPlace_[count_] = g;
      } else {
        if (count_ == kInPlace) more_.assign(inPlace_.begin(), inPlace_.end());
        more_.push_back(g);
      }
      ++count_;
    }
    void clear() {
      count_ = 0;
      more_.clear();
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    PlacedGlyph* begin() { return count_ > kInPlace ? more_.data() : inPlace_.data(); }
    PlacedGlyph* end() { return begin() + count_; }
    const PlacedGlyph* begin() const { return count_ > kInPlace ? more_.data() : inPlace_.data(); }
    const PlacedGlyph* end() const { return begin() + count_; }
    const PlacedGlyph& operator[](std::size_t k) const { return begin()[k]; }
    // What it holds beyond itself.
    std::size_t HeapBytes() const { return more_.capacity() * sizeof(PlacedGlyph); }

  private:
    static constexpr std::size_t kInPlace = 2;
    std::array<PlacedGlyph, kInPlace> inPlace_{};
    std::vector<PlacedGlyph> more_;
    std::size_t count_ = 0;
  };
  struct Shaped {
    std::vector<PlacedGlyph> glyphs;
    double advance = 0;
    bool oneFace = true;    // one face has them all: it places the marks on their letter
    bool missing = false;   // some character's glyph is none
    bool straight = false;  // shaped in the upright face for an italic one
    QFont face;             // the font it was shaped in
    std::u32string text;    // the characters shaped in it
    bool none = false;      // no font has it: the face's missing glyph
  };
  const Shaped& Cluster(std::u32string_view chars) const;
  // Looked up by a view of the text, which costs no copy of it.
  template <typename T>
  using TextMap = KeptMap<std::u32string, T, TextHash, std::equal_to<>>;
  // The ink of c's glyph from its origin on the baseline, looked up once.
  QRectF Ink(char32_t c) const;

  // ---- Whole texts ----
  // Text needs no shaping when each character is one glyph of the face itself at its advance:
  // letters of the scripts that neither join, reorder nor stack, and no neighbours the face
  // substitutes. Such text is drawn glyph by glyph; everything else is laid out by Qt.
  bool substitutes = false;                         // the face has ligatures or contextual forms
  bool Plain(const std::u32string& t) const;
  // Plain as well: ideographs, kana and Hangul syllables of a fallback face among the face's own
  // plain characters, each its glyph at its advance, as proved of each character alone and of
  // each neighbour across a change of face or script (`FallbackPlainChar`, `FallbackPair`).
  bool PlainWithFallback(const std::u32string& t) const;

  // A text laid out by Qt: shaped by its fonts and put in visual order. Each cluster is one
  // piece, drawn at the place its advance gives it among the pieces from left to right.
  static constexpr std::size_t kNoOwner = static_cast<std::size_t>(-1);
  struct Piece {
    std::size_t first = 0, end = 0;   // its characters
    double left = 0;                  // where Qt put it
    GlyphList glyphs;                 // from its left on the baseline
    bool perChar = false;             // control characters, or no font has it: character by character
    std::size_t owner = kNoOwner;     // joined into the ligature of the cluster starting there
  };

  struct ShapedText {
    std::vector<int> adv;  // the cluster's advance on its first character, 0 on the others
    std::vector<Piece> visual;
    double width = 0;  // as the pieces were put side by side
  };
  // A text shaped in parts where nothing is shaped or ordered across their edges (spaces, an
  // emoji's picture, ideographs or pictographs side by side), each part shaped once and kept, so a
  // text made of known words costs no shaping. What it hands out is used before the next text is
  // shaped: a row put together (`sideBySide`, `assembled`) is put together in the same place.
  const ShapedText& ShapeText(const std::u32string& t, bool rtl) const;
  // Where a text read left to right can end and still reach `width` as its whole would: the end
  // of the first parts that do (the text's end when it cannot be cut). Only those are shaped.
  std::size_t ShownEnd(const std::u32string& t, double width) const;
  // The advances ShapeText gives a text read left to right, of its first `need` characters or
  // more: its start is shaped alone, through an edge of OneWayCuts' parts where the start's own parts
  // are the whole's (the last of them ends where the start does, so only those before it count).
  // All of them when it cannot be cut. `oneWayCuts`: OneWayCuts of the text read left to right, computed
  // once for all the calls of a text.
  std::vector<int> StartAdvances(const std::u32string& t, const std::vector<std::size_t>& oneWayCuts,
                                 std::size_t need) const;
  // Where a text read left to right can start and still reach `width` back from its end, drawn
  // from its end where the whole text puts it: the start of the last parts that do, when their
  // own parts are the whole's and all their places are whole pixels (then where the parts before
  // them end does not move them). 0 when it cannot be cut.
  std::size_t ShownStart(const std::u32string& t, double width) const;
  // Whether every piece of the text laid out stands at a whole pixel from its left and the text
  // is a whole number of pixels wide: then its advances are the same wherever a line puts it.
  bool WholePlaces(const std::u32string& t, bool rtl) const;
  static constexpr char32_t kSoftHyphen = 0xAD;
  static constexpr char32_t kZeroWidthJoiner = 0x200D;
  struct ShapedPart {
    std::vector<Piece> pieces;  // in visual order; characters from the part's start, places from its left
    double width = 0;
  };
  // Parts put side by side: each run of a part's pieces, from where its line starts, at its place.
  struct PartRun {
    const ShapedPart* part;
    std::size_t from, k0, k1;  // the part's start in the text, the run's pieces
    double x0, x1;             // where the run starts and ends in the part
    std::size_t place;         // where the run stands in the line
  };
  // The cuts of a text read one way: where it can be cut into parts shaped alone that read in the
  // paragraph's direction and follow each other in it (its start, the cuts, its end). `Cut` adds
  // the cuts of text whose order the bidirectional algorithm decides.
  std::vector<std::size_t> OneWayCuts(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl) const;
  // Whether the cluster shows as one picture of a colour face (a character alone looked up once).
  bool ColourPicture(std::u32string_view chars) const;
  // Where ShapeText puts the runs of a text put together from parts (a row side by side, or Cut's
  // parts), found without putting the text together: its runs from the left, where each starts
  // (`left`, one more: where the last ends) and the sum of the advances it gives the text. False for
  // a text laid out whole (one part, soft hyphens, a space without its glyph) or with a piece drawn
  // character by character, whose advances do not follow from the places.
  struct RunPlaces {
    std::vector<PartRun> runs;
    std::vector<double> left;
    long long advance = 0;
    std::vector<unsigned char> levels;  // the text's implicit levels where its cuts found them
  };
  bool PlaceRuns(const std::u32string& t, bool rtl, RunPlaces& out) const;

  // ---- The budget ----
  void Collect(std::vector<std::pair<UseStamp, std::size_t>>& out) const override;
  void LetGo(UseStamp limit) const override;
  std::size_t TableBytes() const override;
  // Lets go of the font's own tables (its entries gone already): as resolved, nothing looked up.
  void ForgetTables() const;
  void ForgetLookUps() const override;

private:
  // ---- The font's own tables (counted as one entry of the budget, let go with the font) ----
  mutable std::array<int, 256> low{};
  mutable std::unordered_map<char32_t, int> high;
  mutable std::array<GlyphOf, 256> lowGlyph{};  // font nullptr: not yet looked up
  mutable std::unordered_map<char32_t, GlyphOf> highGlyph;
  GlyphOf LookUpGlyph(char32_t c) const;
  // A character neither face has (Hangul, kana, Devanagari in a locale's dates) comes from the
  // font the system's font configuration gives for it, at the same size; the face's own
  // missing glyph when no font has it.
  GlyphOf SystemFallback(const QString& s, const QFont& f, bool straight) const;
  mutable std::unordered_map<char32_t, QRectF> inks;
  int Compute(char32_t c) const;
  // The faces met, and what each is found to be.
  mutable std::map<QString, QRawFont> others;    // the system's fallback faces, by family and style
  mutable std::map<QString, QRawFont> uprights;  // those drawn for an italic face
  struct Met {
    QRawFont found;  // as a layout handed it out
    bool straight;
    const QRawFont* kept;
  };
  mutable std::vector<Met> met;  // every face a layout handed out, and what KeptFace made of it
  // Whether the face draws its glyphs as colour pictures (emoji), looked up once per face.
  bool InColour(const QRawFont* face) const;
  mutable std::map<const QRawFont*, bool> colour;
  struct MarkGlyphs {
    bool classed = false;                               // the face classes its glyphs
    std::vector<std::pair<quint32, quint32>> ranges;  // its marks, first and last, in order
  };
  mutable std::unordered_map<const QRawFont*, MarkGlyphs> markGlyphs;  // read once per face
  mutable std::unordered_map<const QRawFont*, FaceDrawing> drawings;
  mutable const QRawFont* drawingFace = nullptr;  // looked up last
  mutable FaceDrawing* drawingOfFace = nullptr;
  // The face of the system's emoji pictures, if any (looked up once).
  const QRawFont* ColourFace() const;
  mutable const QRawFont* colourFace = nullptr;
  mutable bool colourFaceFound = false;
  bool LookUpColourPicture(std::u32string_view chars) const;
  // Bounded by a count: kColourSequencesKept.
  mutable std::unordered_map<char32_t, bool> colourPictures;  // ColourPicture's, of a character
  mutable std::unordered_map<std::u32string, bool, TextHash, std::equal_to<>> colourSequences;  // and of a cluster of more
  // Plain text's look-ups.
  mutable std::array<signed char, 256> plainLow{};  // 0: not yet looked up
  mutable std::unordered_map<char32_t, bool> plainHigh;
  mutable std::unordered_map<std::uint64_t, bool> plainPairs;
  // Pairs of the characters before kPairPagesEnd beyond Latin-1 (lowPairs), in pages by the pages
  // of their two characters: two bits a pair (0: not looked up, 1: plain, 2: not).
  static constexpr char32_t kPairPagesEnd = 0x2200;
  using PairPage = std::array<std::uint8_t, 256 * 256 / 4>;
  mutable std::unordered_map<std::uint32_t, std::unique_ptr<PairPage>> pairPages;
  bool PlainChar(char32_t c) const;
  // Whether the face draws the two characters as their own glyphs side by side.
  bool PlainPair(char32_t a, char32_t b) const;
  mutable std::vector<signed char> lowPairs;
  bool LookUpPair(char32_t a, char32_t b) const;
  // Whether Qt lays out a line of the character twice over as its glyph of a fallback face
  // (neither colour nor slanted) at a whole-pixel advance, each at the sum of the advances before
  // it, on the baseline.
  bool FallbackPlainChar(char32_t c) const;
  // Whether Qt lays out the two characters side by side as each one's own glyph and face, the
  // second at the first one's advance. Bounded by a count: kFallbackPairsKept.
  bool FallbackPair(char32_t a, char32_t b) const;
  bool LaidOutAsGlyphs(std::u32string_view t) const;
  // What a character is to plain text, looked up once in pages of 256 characters (a line of
  // ideographs asks again for every one of them at every call).
  enum PlainKind : signed char {
    kNotLookedUp = 0, kNotPlain, kOwnPlain,
    kHan, kHiragana, kKatakana, kHangul,  // ideographs, kana, syllables from a fallback face, by script
    kFallbackPlain,                       // another character from a fallback face
  };
  PlainKind KindOf(char32_t c) const;
  // The texts PlainWithFallback answered last: a cell asks about its text and about its start
  // with the ellipsis, each again as it is measured and drawn.
  struct PlainAsked {
    std::u32string text;
    bool plain = false;
  };
  mutable std::array<PlainAsked, 2> plainAsked;
  mutable std::size_t plainAskedNext = 0;
  bool LookUpPlainWithFallback(const std::u32string& t) const;
  // What is looked up of a character beyond Latin-1 and before the end of the ideographs' planes,
  // in pages of 256 characters (the CJK blocks are large, and a line of them asks again for every
  // one of them at every call); the maps above keep the rest.
  struct CharFacts {
    GlyphOf glyph{0, nullptr};  // font nullptr: not yet looked up
    int advance = -1;           // -1: not yet
    PlainKind kind = kNotLookedUp;
  };
  static constexpr char32_t kPagedCharsEnd = 0x40000;
  CharFacts& FactsOf(char32_t c) const {  // 256 <= c < kPagedCharsEnd
    if (!charPages.empty())
      if (const auto& page = charPages[c >> 8]) return (*page)[c & 0xFF];
    return NewFactsPage(c);
  }
  CharFacts& NewFactsPage(char32_t c) const;
  mutable std::vector<std::unique_ptr<std::array<CharFacts, 256>>> charPages;
  mutable std::size_t charPageCount = 0;
  mutable std::unordered_map<std::uint64_t, bool> fallbackPairs;

  // ---- Clusters: entries of the budget (kTextCacheBytes) ----
  // An emoji cluster whose characters came from several faces (a keycap's digit from the text
  // face, its enclosing square from the emoji face) is shaped in the emoji face when it has them
  // all, which makes of them the one picture they stand for.
  void InOneFace(const std::u32string& key, Shaped& shaped) const;
  void Shape(const std::u32string& key, const QFont& f, bool straight, Shaped& shaped) const;
  mutable TextMap<Shaped> clusters;

  // ---- Texts and parts: entries of the budget (kTextCacheBytes), but for the rows put together ----
  const ShapedText& KeepText(bool rtl, std::u32string key, ShapedText shaped) const;  // in the cache
  const ShapedText* FoundText(const std::u32string& t, bool rtl) const;
  const ShapedText& Remember(const std::u32string& t, bool rtl, const TextMap<ShapedText>::Entry* entry,
                             const ShapedText* shaped) const;
  const ShapedText& ShapeWithoutSoftHyphens(const std::u32string& t, bool rtl) const;
  // A part shaped once and kept (in the budget of all fonts).
  const ShapedPart& Part(std::u32string_view t, bool rtl) const;
  const TextMap<ShapedPart>::Entry& KeptPart(std::u32string_view t, bool rtl) const;
  ShapedPart LayOut(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl) const;
  ShapedPart LayOutPart(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl) const;
  // Texts by their reading (left to right, right to left).
  mutable std::array<TextMap<ShapedText>, 2> texts;
  // The text shaped or found last: in `texts` (`lastEntry`, which LetGo clears with it) or a row
  // put together.
  mutable const ShapedText* lastShaped = nullptr;
  mutable const TextMap<ShapedText>::Entry* lastEntry = nullptr;
  mutable bool lastRtl = false;
  mutable std::u32string lastText;
  mutable std::array<TextMap<ShapedPart>, 2> parts;  // by their reading
  // Parts of up to three characters (syllables, ideographs, pictures) are asked at every cluster of
  // a line: their entries are found again by their characters packed in a key, in kShortPartsKept
  // slots by a hash of it, each holding the last part met there. `parts` empties a slot when it
  // lets its entry go.
  struct ShortPart {
    std::uint64_t key = 0;  // none: 0
    const TextMap<ShapedPart>::Entry* entry = nullptr;
  };
  mutable std::vector<ShortPart> shortParts;
  // The key of a part that has one (0: none), and its slot.
  static std::uint64_t ShortPartKey(std::u32string_view t, bool rtl);
  static std::size_t ShortPartSlot(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 32) * kShortPartsKept >> 32;
  }
  void PutSideBySide(const std::u32string& t, std::span<const PartRun> runs, ShapedText& out) const;
  // The runs of a text's parts from the left, as ShapeText puts them side by side; none when the
  // text is laid out whole (one part, or a part's spaces do not show as in the line).
  // `levels`, when given, receives the line's levels where its cuts needed them (none otherwise).
  std::vector<PartRun> SortedRuns(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                  std::vector<unsigned char>* levels = nullptr) const;
  // A text whose every cluster is a part of its own (pictographs side by side, emoji pictures;
  // read right to left, only pictures or only pictographs) is put together from its parts, which
  // costs less than keeping it: the row into `sideBySide[0]`, a start of the row put together last
  // (a row read left to right shortened to its box) from the row's parts into `sideBySide[1]`.
  // Null for any other text.
  const ShapedText* SideBySide(const std::u32string& t, bool rtl) const;
  const ShapedText* SideBySideAgain(const std::u32string& t, bool rtl) const;
  // Whether the text is such a row: then its runs are in `sideBySideRuns` (not yet put together).
  bool RowRuns(const std::u32string& t, bool rtl) const;
  mutable std::array<ShapedText, 2> sideBySide;
  // The short texts of several parts (kAssembledTextsKeptFrom) put together last, in turn: such a
  // text is not kept, its place is reused (a cell drawn shortened to its box asks for the text
  // and for its start with the ellipsis, each again at every paint).
  struct Assembled {
    std::u32string text;  // empty: none yet
    bool rtl = false;
    ShapedText shaped;
  };
  mutable std::array<Assembled, 4> assembled;
  mutable std::size_t assembledNext = 0;
  mutable std::vector<PartRun> sideBySideRuns;  // of the row in sideBySide[0] (empty text: none)
  mutable std::u32string sideBySideText;
  mutable bool sideBySideRtl = false;
  // A character met as a cluster of its own in a row: whether it can be a part of its own there.
  // Asked at every cluster of every row: kept in kRowClustersKept slots by a hash of the
  // character, each holding the last one met there.
  struct RowCluster {
    char32_t c = 0;
    bool known = false;   // the slot holds c
    bool usable = false;  // no letter of a script, no character that takes part in ordering
    bool pictograph = false, colour = false;
    const TextMap<ShapedPart>::Entry* part = nullptr;  // in `parts`, which empties the slot when it lets it go
  };
  mutable std::vector<RowCluster> rowClusters;  // clusters of one character met in rows
  static std::size_t RowClusterSlot(char32_t c) {
    return std::uint64_t(std::uint32_t(c * 2654435761u)) * kRowClustersKept >> 32;
  }
  const RowCluster& RowClusterOf(std::u32string_view cluster) const;
  // What the cluster before a row's cluster is; the part a row's cluster is shaped in (RowRuns).
  struct RowNeighbour {
    bool pictograph = false, colour = false, single = false;  // single: a cluster of one character
  };
  const ShapedPart* RowPart(const std::u32string& t, std::size_t i, std::size_t end, bool rtl,
                            RowNeighbour& before) const;

  // ---- Cuts ----
  // The parts a text is shaped in: also, for text whose order the bidirectional algorithm
  // decides, cut on either side of spaces before a word where each part shaped alone shows as
  // in the line: one level run of it (its characters at one level), or one level run and the
  // spaces after it at a level of their own, each put where the line shows it.
  struct Cuts {
    std::vector<std::size_t> at;        // the text's start, the cuts, its end
    std::vector<bool> rtl;              // each part read right to left
    std::vector<std::size_t> order;     // the parts from left to right, where the line has no levels
    std::vector<unsigned char> levels;  // the characters' levels, where the order is decided here
    std::vector<std::size_t> spaces;    // where each part's spaces of their own start (its end if none)
    VisualPlaces shown;                 // each character's place from the left
  };
  Cuts Cut(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl) const;
  // OneWayCuts' walk over a line's clusters, with its reasons to cut.
  struct OneWayScan;
  Cuts CutByLevels(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl, Cuts cuts) const;
  void CutBeforeWords(const std::u32string& t, const std::vector<std::size_t>& bounds, Cuts& cuts) const;
  void JoinLastPart(const std::u32string& t, Cuts& cuts) const;
  std::vector<PartRun> RunsOfParts(const std::u32string& t, const Cuts& cuts, const ShapedPart& alone,
                                   bool& wholeLine) const;
  // Whether the characters from..to of a line of those levels shape alone as in the line: where
  // the part's spaces of their own start (`to` if none), partRtl its reading; kNotAlone if not.
  static constexpr std::size_t kNotAlone = static_cast<std::size_t>(-1);
  std::size_t AloneAsInLine(const std::u32string& t, const std::vector<unsigned char>& levels, std::size_t from,
                            std::size_t to, bool& partRtl) const;
  // Whether Qt draws spaces and digits after a letter of `letter`'s script in the font's own face
  // (the face it takes for the script is the font's), looked up once per script.
  bool CommonInOwnFace(char32_t letter) const;
  mutable std::map<int, bool> ownFaceScripts;
  // Whether Qt draws c, a character common to scripts (a sign, a pictograph, an ideographic stop),
  // beside `letter` in the face it draws c in alone. Qt gives such a character the script of the
  // letters before it (at a line's start, of those after it), across spaces and other common
  // characters, and takes the face from the fallback faces of that script, so this is asked of the
  // letter nearest to c on that side. Proved once per script and character, on the assumption that
  // the face follows from the script alone. Bounded by a count: kCommonFacesKept.
  bool CommonFaceBeside(char32_t letter, char32_t c) const;
  mutable std::unordered_map<std::uint64_t, bool> commonFaces;
  // Whether a text may be cut between the syllables starting at `before` and at `i`: both of one
  // script written without spaces between its words (Thai, Lao, Khmer, Myanmar), no stack across,
  // and the face Qt takes for the script shapes the two alone as in a line.
  bool SyllablesApart(std::u32string_view t, std::size_t before, std::size_t i) const;
  // Proved once per script: every pair of the script's letters, with and without a mark between,
  // laid out in a line, where its syllables laid out alone put it, glyph for glyph. The pairs
  // that differ (a ligature, a contextual form or kerning across) are joined: never cut.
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
  };
  static std::uint64_t PairKey(char32_t a, char32_t b) { return (std::uint64_t(a) << 32) | b; }
  const AloneSyllables& SyllablesAlone(int script) const;
  // Whether c is a letter (a syllable's start, with `syllableStart`) of Thai, Lao, Khmer or Myanmar
  // whose face is proved to show digits beside its syllables, and each digit, alone as in a line.
  bool DigitsBeside(char32_t c, bool syllableStart) const;
  static bool SameUnspacedScript(char32_t a, char32_t b);
  // Whether the font's own digits a, b show one at a time as side by side in a line (every pair
  // proved once).
  bool DigitsSideBySide(char32_t a, char32_t b) const;
  mutable bool digitPairsProved = false;
  mutable std::bitset<100> joinedDigits;  // 10 * a + b
  // Whether the font shapes the digits of a run with c beside it as it shapes them alone, so the
  // run may be cut between its digits (not so where a fraction slash makes numerators and
  // denominators of the digits on either side, or a contextual form takes them): proved once per
  // character. Bounded by a count: kDigitNeighboursKept.
  bool DigitsApartBeside(char32_t c) const;
  mutable std::unordered_map<char32_t, bool> digitNeighbours;
  // Whether the cutter's parts of lines of the script's words (`letter`'s) with numbers, or emoji
  // pictures, between them (each digit, each picture a part of its own), or signs after them at
  // another level, put side by side, show as the lines laid out whole, read either way, glyph for
  // glyph: proved once per script and kind, and assumed while it is being proved.
  enum AmongWords { kDigitsApart, kPicturesApart, kSignsApart };
  bool ApartAmongWords(char32_t letter, AmongWords kind) const;
  mutable std::map<std::pair<int, int>, bool> apartAmongWords;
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
  void JoinedInLine(const std::u32string& line, const std::vector<std::size_t>& syllables, AloneSyllables& alone) const;
  mutable std::map<int, AloneSyllables> aloneSyllables;
  mutable int lastAloneScript = 0;
  mutable const AloneSyllables* lastAlone = nullptr;  // in aloneSyllables, of lastAloneScript
};

// Where a long line, its paragraph read right to left when `rtl`, may be cut so that the stretch a box
// shows is laid out alone as the whole line lays it out there, found about the box's edge without
// walking the line. A cut is after spaces before a letter of a script or an emoji's picture, or
// between two pictures (nothing is shaped across those), and inside no pair of brackets. Whether
// the levels of a stretch are those the line gives its characters is the caller's to ask
// (`AtParagraphLevel`, `NextFixed`). Not usable for a line with embeddings, isolates, control
// characters or soft hyphens.
class LineCuts {
public:
  LineCuts(const QtMetrics& m, const std::u32string& t, bool rtl);
  bool Usable() const { return usable_; }
  // Whether all the line's letters read against its paragraph, from its first character, a letter,
  // to its last one, not neutral: then the whole line is one level run of the other direction.
  bool Against() const { return against_; }
  // What must hold about a cut: only that nothing is shaped across it; that both sides stand at
  // the paragraph's level; that both sides are letters of a line read against its paragraph.
  enum class Level { Any, Paragraph, Against };
  // The first cut at or after `from` (the line's length if none), the last at or before it (0).
  std::size_t Forward(std::size_t from, Level level) const;
  std::size_t Backward(std::size_t from, Level level) const;
  // Where the first character at or after `i` that is not neutral stands (the line's length if
  // none), and whether it is a letter, which settles the neutrals before it alone as in the line.
  std::size_t NextFixed(std::size_t i) const;
  bool Strong(std::size_t i) const;

private:
  bool At(std::size_t i, Level level) const;
  bool Colour(std::size_t from, std::size_t to) const;
  std::size_t PreviousFixed(std::size_t i) const;  // before i; the line's length if none
  const QtMetrics& m_;
  const std::u32string& t_;
  bool rtl_, usable_ = true, against_ = false, noParagraphCut_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> paired_;  // spans of bracket pairs, merged
  mutable std::pair<std::size_t, std::size_t> nextMemo_{1, 0}, previousMemo_{1, 0};
};

}  // namespace gdi
