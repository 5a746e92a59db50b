#pragma once
// Private to platform/gdi: the shaper of the installed fonts. A font resolved from the installed
// faces (QtMetrics) is four parts, each with its own tables behind a narrow interface:
// - its faces (FontFaces, TextFace.h): each character's glyph, face, advance and ink, the faces a
//   layout hands out, which face Qt takes for a character common to scripts;
// - whether a text is drawn glyph by glyph (GlyphByGlyph, TextPlain.h), proved against Qt's layouts;
// - laying out a line (LineLayout, here): clusters, their glyph runs and advances (TextShaper.cpp,
//   kept in ClusterCache, which ColourPictures asks), the line shaped in parts, each kept
//   (PartCache, TextParts.cpp), and put in visual order, the text kept (TextCache) or put together
//   at each call (SideBySideTexts), and where a line may be cut into those parts (LineCutter,
//   TextCutter.cpp), relying on what the font
//   is proved to do as Qt lays it out (LayoutProofs, TextProofs.h: the proofs beside GlyphByGlyph's);
// - drawing a laid-out line's glyphs (GlyphDrawings and GlyphBatch, TextDrawing.h).
// The text output (GdiText.cpp) measures and draws with them, and cuts a long line to the stretch
// its box shows through the cutter (TextCut.h), which asks the line layout. What they keep
// counts against the one budget of all fonts (TextCaches.h): clusters, texts, parts and glyph
// pictures are entries let go when least recently used; the rest are the font's own tables, let go
// with the font once it is not used.
//
// Lifetime, the one rule for all of them: what a part hands out (a reference to a cluster, a
// shaped text or part, a face's `const QRawFont*`, a glyph's picture or a face's drawing) stays
// valid until the next text call begins (`BeginTextCall`, GdiInternal.h, the only caller of
// `text_caches::Begin`), and no longer. That holds too of a text ShapeText puts together from its
// parts rather than keeps (a row side by side, a short text assembled), in one of a few places
// reused from call to call, and of a proof its table lets go of: the line layout's CallHold, the
// one object that owns what a text call is handed and reuses, keeps what was handed out during
// the call until the next one begins. Each of those classes says how that rule holds of what it
// keeps.
//
// Words, each for one notion only:
// - cluster: what a caret steps over (a character and its marks, an emoji sequence), shaped once
//   per font (`Cluster`);
// - piece: one cluster's glyphs placed in a laid-out text (`Piece`);
// - part: a stretch of a line shaped alone, on its own, and kept (`ShapedPart`, `PartCache`);
// - cut: a place where a line may be split into parts, nothing shaped or ordered across it
//   (`LineCutter`, `LineCuts`); cutting to a box keeps of a long line only the stretch its
//   box shows (`ShownEnd`, `ShownStart`, `PlaceRuns`, `SumsOfParts`, `CutToBox`, `CutCentredToBox`,
//   `CutPlainToBox` in TextCut.cpp);
// - run: a stretch of a part's pieces put at its place in the line (`PartRun`); Qt's glyphs of one
//   face are a glyph run, and characters the bidirectional algorithm gives one level a level run
//   (`LevelRuns`);
// - item: a stretch Qt shapes apart from the rest of its line, of one level and script and at
//   most 4,096 UTF-16 units (`QtItemCaps`, TextItems.h): nothing is shaped across an item's end;
// - side by side: a text put together from its kept parts at each call, itself not kept
//   (`SideBySideTexts`: `SideBySide`, `Assemble`, held through the call by the layout's `CallHold`);
// - keep: hold in a cache, counted against the budget (`KeptMap`, `KeepText`, `PartCache::KeptPart`,
//   `KeptFace`); stretch: any span of a text, none of the above.

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/InPlaceList.h"
#include "platform/gdi/TextCaches.h"
#include "platform/gdi/TextDrawing.h"
#include "platform/gdi/TextFace.h"
#include "platform/gdi/TextLevels.h"
#include "platform/gdi/TextPlain.h"

namespace gdi {

// A character's bidirectional class: the scripts of words and their signs are looked up in a table,
// as every line asks it of each of its characters, often more than once.
inline constexpr char32_t kDirectionsTabled = 0x3000;  // the alphabets, their signs and the general punctuation
const std::array<unsigned char, kDirectionsTabled>& DirectionTable();
// A walk over a long line holds the table at hand.
inline QChar::Direction DirectionOf(const std::array<unsigned char, kDirectionsTabled>& table, char32_t c) {
  return c < kDirectionsTabled ? static_cast<QChar::Direction>(table[c]) : QChar::direction(c);
}
inline QChar::Direction DirectionOf(char32_t c) {
  static const std::array<unsigned char, kDirectionsTabled>& table = DirectionTable();
  return DirectionOf(table, c);
}

// Ideographs, kana and Hangul syllables: one glyph each, nothing shaped between two of them.
bool Ideograph(char32_t c);
// A character of a script of its own (not common to scripts, nor taking its neighbours').
bool ScriptLetter(char32_t c);
// Shows nothing and takes no room inside a line; Qt shows the one that ends a line as a hyphen.
inline constexpr char32_t kSoftHyphen = 0xAD;
// Characters that take part in ordering across the text: right-to-left letters, Arabic digits
// and the explicit embeddings, overrides and isolates; and the explicit ones alone.
bool OrderingChar(char32_t c);
bool ExplicitChar(char32_t c);
// A space or control that Qt's line may end at before a line separator, hanging outside the line.
bool HangsBeforeLineSeparator(char32_t c);
// A line shorter than this that holds a line separator is laid out whole; a longer one in parts.
inline constexpr std::size_t kWholeWithSeparatorBelow = 1024;

// A text's cluster bounds (GraphemeBounds) in a vector reused from text to text: a new cell's line
// and every new part of it ask for them. Taken from a free list of the thread while held, so that a
// layout inside another (a proof's line) takes one of its own; a long line's room is let go.
class ClusterBounds {
public:
  explicit ClusterBounds(std::u32string_view t);
  ~ClusterBounds();
  ClusterBounds(const ClusterBounds&) = delete;
  ClusterBounds& operator=(const ClusterBounds&) = delete;
  const std::vector<std::size_t>& operator*() const { return bounds_; }

private:
  std::vector<std::size_t> bounds_;
};

class CallHold;
class ClusterCache;
class ColourPictures;
class SideBySideTexts;
class TextCache;
class LayoutProofs;
class LineCutter;
class PartCache;

// Laying out a line: its clusters, the glyph runs and advances of each, and the line in visual
// order, shaped in parts cut where nothing is shaped or ordered across, each part kept (see the
// words above). It asks the font's faces (FontFaces) for glyphs and faces and Qt's text layout for
// the rest; what it keeps counts against the budget (TextCaches.h).
class LineLayout {
public:
  // `plain` tells the parts that need no shaping and the parts of Hebrew letters drawn glyph by
  // glyph (TextPlain.h).
  LineLayout(const FontFaces& faces, const GlyphByGlyph& plain);
  ~LineLayout();
  LineLayout(const LineLayout&) = delete;
  LineLayout& operator=(const LineLayout&) = delete;
  const FontFaces& Faces() const { return faces_; }
  // What the font is proved to do as Qt lays it out (TextProofs.h).
  const LayoutProofs& Proofs() const { return *proofs_; }
  // Where a line may be cut into parts (LineCutter), and the parts, each shaped once and kept (PartCache).
  const LineCutter& Cutter() const { return *cutter_; }
  const PartCache& Parts() const { return *parts_; }

  // Whether a cluster shows a colour picture.
  bool ColourCluster(std::u32string_view chars) const;

  // ---- Clusters ----
  // A character with the zero-width ones after it, shaped as the font draws them together
  // (a letter and its accents, an emoji and its skin tone): the glyphs at their places from the
  // cluster's origin on the baseline, and the cluster's advance. Shaped once per cluster.
  struct PlacedGlyph {
    quint32 glyph = 0;
    const QRawFont* font = nullptr;
    QPointF place;
  };
  // A piece's glyphs: a cluster has one or two as a rule, kept in place rather than on the heap. A
  // part keeps one list a cluster: its size is most of what a kept character takes.
  using GlyphList = InPlaceList<PlacedGlyph, 2>;
  struct Shaped {
    std::vector<PlacedGlyph> glyphs;
    double advance = 0;
    bool oneFace = true;    // one face has them all: it places the marks on their letter
    bool missing = false;   // some character's glyph is none
    bool straight = false;  // shaped in the upright face for an italic one
    QFont face;             // the font it was shaped in
    std::u32string text;    // the characters shaped in it
    bool none = false;      // no font has it: the face's missing glyph
    // Whether Qt lays out a line of it twice over as these glyphs, the second copy its advance
    // further (ClusterCache::TwiceOverAsAlone): 0 not asked yet, 1 so, -1 not.
    mutable signed char twiceOver = 0;
  };
  const Shaped& Cluster(std::u32string_view chars) const;
  // Looked up by a view of the text, which costs no copy of it.
  template <typename T>
  using TextMap = KeptMap<std::u32string, T, TextHash, std::equal_to<>>;

  // ---- Whole texts ----

  // A text laid out by Qt: shaped by its fonts and put in visual order. Each cluster is one
  // piece, drawn at the place its advance gives it among the pieces from left to right.
  static constexpr std::size_t kNoOwner = static_cast<std::size_t>(-1);
  struct Piece {
    std::size_t first = 0, end = 0;   // its characters
    double left = 0;                  // where Qt put it
    GlyphList glyphs;                 // from its left on the baseline
    bool perChar = false;             // controls, or a glyph of no face: character by character
    std::size_t owner = kNoOwner;     // joined into the ligature of the cluster starting there
  };

  struct ShapedText {
    std::vector<int> adv;  // the cluster's advance on its first character, 0 on the others
    std::vector<Piece> visual;
    double width = 0;  // as the pieces were put side by side
  };
  // A text shaped in parts where nothing is shaped or ordered across their edges (spaces, an
  // emoji's picture, ideographs or pictographs side by side), each part shaped once and kept, so a
  // text made of known words costs no shaping. What it hands out lives until the next text call
  // begins, a row or short text put together (SideBySideTexts) too.
  const ShapedText& ShapeText(const std::u32string& t, bool rtl) const;
  // ShapeText's advances of a text, the text not kept (a long paragraph whose rows are measured:
  // only its rows are drawn, and keeping it pushed out what they are put together from).
  std::vector<int> AdvancesOfText(const std::u32string& t, bool rtl) const;
  static constexpr char32_t kZeroWidthJoiner = 0x200D;
  static constexpr char32_t kTextPresentation = 0xFE0E;
  struct ShapedPart {
    std::vector<Piece> pieces;  // in visual order; characters from the part's start, places from its left
    double width = 0;
    bool withinWidth = false;  // kept: every piece placed, not character by character, from 0 to `width`
  };
  // Parts put side by side: each run of a part's pieces, from where its line starts, at its place.
  struct PartRun {
    const ShapedPart* part;
    std::size_t from, k0, k1;  // the part's start in the text, the run's pieces
    double x0, x1;             // where the run starts and ends in the part
    std::size_t place;         // where the run stands in the line
  };
  // The cutter's cuts of a text read one way (LineCutter::OneWayCuts).
  std::vector<std::size_t> OneWayCuts(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                      bool ofStart = false) const;
  // Whether the cluster shows as one picture of a colour face (a character alone looked up once).
  bool ColourPicture(std::u32string_view chars) const;
  // The runs of a text's parts from the left, as ShapeText puts them side by side: a row's, or
  // those of its cuts (`levels`: the text's implicit levels where the cuts found them; `found`:
  // where the caller found them already); none for a text laid out whole.
  std::vector<PartRun> RunsFromLeft(const std::u32string& t, bool rtl, std::vector<unsigned char>& levels,
                                    const std::vector<unsigned char>* found = nullptr) const;
  // A line's parts as ShapeText puts them side by side, by their widths only: the edges of their
  // stretches at one level (a part, or its text and its spaces of their own apart) in the line's
  // order, and the widths before each, summed; the line's levels where its cuts found them (none:
  // all at the paragraph's). Nothing is put together or ordered. False where the line is laid out
  // whole or its runs do not follow from the widths (a row, soft hyphens, a piece drawn character by
  // character or outside its run, a space of its own without its one glyph, levels not found).
  struct PartSums {
    static constexpr std::uint32_t kSpaces = 1u << 31;  // marks an edge where a part's own spaces start
    std::vector<std::uint32_t> edge;  // the line's start, then each stretch's end
    std::vector<double> before;       // by edge
    std::vector<unsigned char> levels;
  };
  // `levels`: the line's implicit levels where the caller found them already.
  bool SumsOfParts(const std::u32string& t, bool rtl, PartSums& out,
                   const std::vector<unsigned char>* levels = nullptr) const;
  // Where a part's pieces from `spaces` on (its spaces at one end, read right to left when
  // `spacesFirst`: its first pieces) stand apart from the rest, as the line puts the two: the
  // pieces before `k` are one run, up to `edge` from the part's left. False where the spaces read
  // right to left do not have their one glyph to measure them by.
  static bool SpacesApart(const ShapedPart& part, std::size_t spaces, bool spacesFirst, std::size_t& k, double& edge);
  // A part shaped once and kept (in the budget of all fonts: PartCache::Part).
  const ShapedPart& Part(std::u32string_view t, bool rtl) const;

  // ---- The budget ----
  // Its entries are the clusters, texts and parts; LetGo answers whether none is left.
  bool LetGo(UseStamp limit) const;
  // Its tables beyond the object itself (counted with the font's); letting go of what they only
  // remember of look-ups; of all of them (its entries gone already).
  std::size_t TableBytes() const;
  void ForgetLookUps() const;
  void ForgetTables() const;

private:
  friend class LayoutProofs;  // lays out its proof lines as the line layout does
  friend class PartCache;     // lays out the parts it keeps
  const FontFaces& faces_;
  const GlyphByGlyph& plain_;
  std::unique_ptr<LayoutProofs> proofs_;
  std::unique_ptr<PartCache> parts_;
  std::unique_ptr<LineCutter> cutter_;
  std::unique_ptr<ClusterCache> clusters_;
  std::unique_ptr<ColourPictures> colours_;

  // ---- Texts and parts: entries of the budget (kTextCacheBytes), but for the texts put together ----
  friend class SideBySideTexts;  // puts its rows and short texts together as the line layout does
  const ShapedText* FoundText(const std::u32string& t, bool rtl) const;
  const ShapedText& ShapeWithoutSoftHyphens(const std::u32string& t, bool rtl) const;
  ShapedPart LayOut(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl) const;
  // A part of emoji pictures and the spaces or dots beside them, put together without a layout of
  // its own (TextParts.cpp); false for any other part.
  bool PicturesBesideSpaces(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                            ShapedPart& out) const;
  // A part of Hebrew letters among other characters, each its own glyph (GlyphByGlyph::InVisualOrder),
  // put together glyph by glyph in visual order (TextParts.cpp); false for any other part.
  bool GlyphsInVisualOrder(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                           ShapedPart& out) const;
  // A part of Arabic letters and spaces read right to left, each letter the glyph and advance its
  // joining form was proved to take (LayoutProofs::OwnAdvances), put together in visual order
  // (TextParts.cpp); false for any other part.
  bool ArabicInForms(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                     ShapedPart& out) const;
  // A word of Hebrew and Arabic letters read right to left, with the spaces after it: its stretches
  // of one script side by side, each put together as a part of its own is by the two above
  // (TextParts.cpp); false for any other part, or where either refuses a stretch.
  bool ScriptsSideBySide(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                         ShapedPart& out) const;
  // A part read left to right that needs no shaping (a word between emoji pictures), its glyphs side
  // by side at their advances, as drawn glyph by glyph, without a layout, its letters with combining
  // accents as each shows alone (TextParts.cpp); false for any other part.
  bool GlyphsSideBySide(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                        ShapedPart& out) const;
  ShapedPart LayOutPart(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                        bool again = true) const;
  // The glyphs of `t` laid out as one line read right to left, each of its runs so, from the right
  // (the characters' order where each takes one glyph), each placed from the line's left on its
  // baseline, and the line's advance: one ask of its runs. False where a run reads left to right or
  // no face has a glyph.
  bool GlyphsRightToLeft(const std::u32string& t, std::vector<PlacedGlyph>& glyphs, double& width,
                         bool again = true) const;
  // The runs a text is put together from, from the left: its parts', or, where the cutter finds
  // none, the whole text laid out in `alone`.
  std::vector<PartRun> RunsOfText(const std::u32string& t, bool rtl, ShapedPart& alone) const;
  void PutSideBySide(const std::u32string& t, std::span<const PartRun> runs, ShapedText& out) const;
  // Holds what a proof's table lets go of until the next text call begins (CallHold), `bytes` on the
  // heap, counted with the font's tables meanwhile.
  void HoldThroughCall(std::shared_ptr<const void> kept, std::size_t bytes) const;
  std::unique_ptr<CallHold> callHold_;  // what one text call is handed and reuses
  std::unique_ptr<TextCache> texts_;
  std::unique_ptr<SideBySideTexts> sideBySide_;
};

// The clusters the line layout shapes (TextShaper.cpp), each once per font: entries of the budget
// (kTextCacheBytes), let go when least recently used; a cluster handed out stays until the next
// text call begins.
class ClusterCache {
public:
  using Shaped = LineLayout::Shaped;
  using PlacedGlyph = LineLayout::PlacedGlyph;
  explicit ClusterCache(const FontFaces& faces) : faces_(faces) {}
  ClusterCache(const ClusterCache&) = delete;
  ClusterCache& operator=(const ClusterCache&) = delete;
  const Shaped& Cluster(std::u32string_view chars) const;
  // Whether a cluster shaped alone at a whole-pixel advance is laid out so by Qt in a line of it
  // twice over: its glyphs in their faces at their places, the second copy at its advance. Asked
  // once per cluster kept.
  bool TwiceOverAsAlone(const Shaped& shaped) const;
  // While one is held, a cluster not kept already is shaped apart from the cache and let go with
  // the last one held: a proof lays out thousands of syllables once, and what the cache hands out
  // stays until the next text call begins, beyond the budget.
  class Apart {
  public:
    explicit Apart(const ClusterCache& cache) : cache_(cache) { ++cache_.apartHeld_; }
    ~Apart() {
      if (--cache_.apartHeld_ == 0) Release(cache_.apart_);
    }
    Apart(const Apart&) = delete;
    Apart& operator=(const Apart&) = delete;

  private:
    const ClusterCache& cache_;
  };

  // ---- Its share of the budget ----
  void LetGo(UseStamp limit) const { clusters.LetGo(limit); }
  bool Empty() const { return clusters.empty(); }

private:
  static constexpr char32_t kTextPresentation = LineLayout::kTextPresentation;
  // An emoji cluster whose characters came from several faces (a keycap's digit from the text
  // face, its enclosing square from the emoji face) is shaped in the emoji face when it has them
  // all, which makes of them the one picture they stand for.
  void InOneFace(const std::u32string& key, Shaped& shaped) const;
  // `again`: laid out once more where the layout met a new face (FontFaces::FacesMet).
  void Shape(const std::u32string& key, const QFont& f, bool straight, Shaped& shaped, bool again = true) const;
  const FontFaces& faces_;
  mutable LineLayout::TextMap<Shaped> clusters;  // a cache: shaping a cluster changes no answer
  mutable std::unordered_map<std::u32string, Shaped, TextHash, std::equal_to<>> apart_;  // while Apart is held
  mutable int apartHeld_ = 0;
};

// Whether a cluster shows as one picture of a colour face (TextShaper.cpp), looked up once: the
// font's own tables beside its faces, counted with the font's and kept until the font forgets what
// it looked up (ForgetLookUps), the clusters of several characters bounded by kColourSequencesKept.
class ColourPictures {
public:
  ColourPictures(const FontFaces& faces, const ClusterCache& clusters) : faces_(faces), clusters_(clusters) {}
  ColourPictures(const ColourPictures&) = delete;
  ColourPictures& operator=(const ColourPictures&) = delete;
  bool ColourPicture(std::u32string_view chars) const;
  std::size_t TableBytes() const;
  void Forget() const;

private:
  using Shaped = LineLayout::Shaped;
  using PlacedGlyph = LineLayout::PlacedGlyph;
  const Shaped& Cluster(std::u32string_view chars) const { return clusters_.Cluster(chars); }
  bool LookUpColourPicture(std::u32string_view chars) const;
  const FontFaces& faces_;
  const ClusterCache& clusters_;
  // A cache, filled as clusters are asked: looking one up changes no answer.
  mutable std::unordered_map<char32_t, bool> colourPictures;  // ColourPicture's, of a character
  mutable std::unordered_map<std::u32string, bool, TextHash, std::equal_to<>> colourSequences;  // and of a cluster of more
};

inline const LineLayout::Shaped& LineLayout::Cluster(std::u32string_view chars) const {
  return clusters_->Cluster(chars);
}
inline bool LineLayout::ColourPicture(std::u32string_view chars) const { return colours_->ColourPicture(chars); }

// What one text call is handed and reuses, the line layout's own (TextShaper.cpp): where the
// lifetime rule at this header's head holds of what is no entry of the budget (entries hold by
// themselves, as the budget lets go of none the call used). A place a text is put together in (a
// row side by side, a short text assembled), filled anew during the call that handed out its text,
// sets that text aside until the next call begins while a spare takes its place; a proof its table
// lets go of during the call is held as long.
class CallHold {
public:
  using ShapedText = LineLayout::ShapedText;
  CallHold() = default;
  CallHold(const CallHold&) = delete;
  CallHold& operator=(const CallHold&) = delete;

  // A place a text is put together in rather than kept, reused from call to call.
  static constexpr UseStamp kNeverHandedOut = std::numeric_limits<UseStamp>::max();
  struct HeldText {
    std::unique_ptr<ShapedText> shaped;  // none until first used
    UseStamp handedOut = kNeverHandedOut;  // the text call it was last handed out in
  };
  // The place's text, to be put together anew.
  ShapedText& Refill(HeldText& place);
  // The place's text, handed out (a place not yet used holds the empty text).
  static const ShapedText* HandOut(HeldText& place) {
    if (!place.shaped) place.shaped = std::make_unique<ShapedText>();
    place.handedOut = text_caches::Now();
    return place.shaped.get();
  }
  // Holds what a cache lets go of until the next text call begins, `bytes` on the heap.
  void Hold(std::shared_ptr<const void> kept, std::size_t bytes);
  // Its tables (counted with the font's), and letting go of them between calls.
  std::size_t HeldBytes() const;
  void Release();

private:
  // A new text call: what was set aside or held may go, the texts as spares.
  void Renew();
  UseStamp call_ = kNeverHandedOut;
  std::vector<std::unique_ptr<ShapedText>> setAside_, spare_;
  std::vector<std::shared_ptr<const void>> held_;
  std::size_t heldBytes_ = 0;  // what held_ holds on the heap
};

// The texts ShapeText puts together from their kept parts at each call rather than keeps
// (TextShaper.cpp): a row of pictographs and emoji pictures side by side, its start shortened to
// its box, and the short texts of several parts assembled last, each in one of a few places reused
// from call to call. What it hands out lives as CallHold says (a place filled again during the call
// refills through it), and what it found of the kept parts (the row's runs, the row clusters'
// slots) goes as soon as they may go (PartGone, PartsGone).
class SideBySideTexts {
public:
  using ShapedText = LineLayout::ShapedText;
  using ShapedPart = LineLayout::ShapedPart;
  using PartRun = LineLayout::PartRun;
  template <typename T>
  using TextMap = LineLayout::TextMap<T>;
  using HeldText = CallHold::HeldText;
  SideBySideTexts(const LineLayout& layout, const PartCache& parts, CallHold& callHold)
      : layout_(layout), parts_(&parts), callHold_(callHold) {}
  SideBySideTexts(const SideBySideTexts&) = delete;
  SideBySideTexts& operator=(const SideBySideTexts&) = delete;

  // A text whose every cluster is a part of its own (pictographs side by side, emoji pictures;
  // read right to left, only pictures or only pictographs) is put together from its parts, which
  // costs less than keeping it: the row into `sideBySide[0]`, a start of the row put together last
  // (a row read left to right shortened to its box) from the row's parts into `sideBySide[1]`.
  // Null for any other text.
  HeldText* SideBySide(const std::u32string& t, bool rtl) const;
  // Whether the text is such a row: then its runs are in `RowRunsFound` (not yet put together).
  bool RowRuns(const std::u32string& t, bool rtl) const;
  const std::vector<PartRun>& RowRunsFound() const { return sideBySideRuns; }
  // A short text of several parts assembled lately (null if none), or assembled anew from its runs:
  // its place, whose text is not yet handed out.
  HeldText* Assembled(const std::u32string& t, bool rtl) const;
  HeldText& Assemble(const std::u32string& t, bool rtl, std::span<const PartRun> runs) const;
  // The part cache let go of the part of that text and reading; of some parts.
  void PartGone(const std::u32string& key, bool rtl) const;
  void PartsGone() const { sideBySideText.clear(); }  // its runs may point at parts let go

  // ---- Its tables (counted with the font's) ----
  std::size_t TableBytes() const;
  void ForgetLookUps() const;
  void ForgetTables() const;  // the row clusters' slots (its look-ups forgotten already)

private:
  static constexpr char32_t kZeroWidthJoiner = LineLayout::kZeroWidthJoiner;
  bool ColourPicture(std::u32string_view chars) const { return layout_.ColourPicture(chars); }
  const ShapedPart& Part(std::u32string_view t, bool rtl) const { return layout_.Part(t, rtl); }
  void PutSideBySide(const std::u32string& t, std::span<const PartRun> runs, ShapedText& out) const {
    layout_.PutSideBySide(t, runs, out);
  }
  const LineLayout& layout_;
  const PartCache* parts_;
  CallHold& callHold_;  // the line layout's
  // Everything below is filled as texts are laid out (hence mutable): it changes no answer.
  HeldText* SideBySideAgain(const std::u32string& t, bool rtl) const;
  mutable std::array<HeldText, 2> sideBySide;
  // The short texts of several parts (kAssembledTextsKeptFrom) put together last, in turn: such a
  // text is not kept, its place is reused (a cell drawn shortened to its box asks for the text
  // and for its start with the ellipsis, each again at every paint).
  struct AssembledText {
    std::u32string text;  // empty: none yet
    bool rtl = false;
    HeldText shaped;
  };
  mutable std::array<AssembledText, 4> assembled;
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
    const TextMap<ShapedPart>::Entry* part = nullptr;  // in `parts_`, whose letting go empties the slot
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
};

// The texts ShapeText keeps (TextShaper.cpp), by their reading, and the text it answered last,
// found again at once (a text is measured and drawn by several calls in a row). Lifetime: a text
// it hands out stays until the next text call begins, kept as an entry of the budget
// (kTextCacheBytes) or in the place SideBySideTexts put it together in; the memo of the last one
// goes with its entry.
class TextCache {
public:
  using ShapedText = LineLayout::ShapedText;
  using HeldText = CallHold::HeldText;
  using Texts = LineLayout::TextMap<ShapedText>;  // by one reading
  TextCache() = default;
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;
  // The text answered last, if it is `t` read that way: its entry used again, or its place handed out.
  const ShapedText* Last(const std::u32string& t, bool rtl) const;
  const Texts::Entry* Find(const std::u32string& t, bool rtl) const {
    return texts[rtl ? 1 : 0].Find(std::u32string_view(t));
  }
  const ShapedText& KeepText(bool rtl, std::u32string key, ShapedText shaped) const;  // in the cache
  // What a text found again answers, remembered as the text answered last.
  const ShapedText& Remember(const std::u32string& t, bool rtl, const Texts::Entry* entry,
                             const ShapedText* shaped, HeldText* held = nullptr) const;

  // ---- Its share of the budget ----
  void LetGo(UseStamp limit) const;
  bool Empty() const { return texts[0].empty() && texts[1].empty(); }
  std::size_t TableBytes() const { return HeldBytes(lastText); }
  void ForgetLookUps() const;

private:
  using Piece = LineLayout::Piece;
  // A cache, filled as texts are laid out (hence mutable): it changes no answer.
  // Texts by their reading (left to right, right to left).
  mutable std::array<Texts, 2> texts;
  // The text shaped or found last: in `texts` (`lastEntry`, which LetGo clears with it) or a row
  // put together.
  mutable const ShapedText* lastShaped = nullptr;
  mutable const Texts::Entry* lastEntry = nullptr;
  mutable HeldText* lastHeld = nullptr;  // the place it is in, when put together
  mutable bool lastRtl = false;
  mutable std::u32string lastText;
};

// The parts a line is shaped in (TextParts.cpp): each a stretch of a line the line layout shapes
// alone, once, and keeps, an entry of the budget (kTextCacheBytes) by its reading.
class PartCache {
public:
  using ShapedPart = LineLayout::ShapedPart;
  using Piece = LineLayout::Piece;
  template <typename T>
  using TextMap = LineLayout::TextMap<T>;
  explicit PartCache(const LineLayout& layout) : layout_(layout) {}
  PartCache(const PartCache&) = delete;
  PartCache& operator=(const PartCache&) = delete;
  const ShapedPart& Part(std::u32string_view t, bool rtl) const;
  // Its entry, which stays where it is until the budget lets it go.
  const TextMap<ShapedPart>::Entry& KeptPart(std::u32string_view t, bool rtl) const;

  // ---- Its share of the budget ----
  // Lets go of the parts used last before `limit`, telling `gone` of each (its text, its reading);
  // answers whether any went.
  bool LetGo(UseStamp limit, const std::function<void(const std::u32string&, bool)>& gone) const;
  bool Empty() const { return parts[0].empty() && parts[1].empty(); }
  // Its table of short parts beyond the object itself; letting go of it (its entries gone already).
  std::size_t TableBytes() const { return HeldBytes(shortParts); }
  void ForgetTables() const { Release(shortParts); }

private:
  ShapedPart LayOut(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl) const {
    return layout_.LayOut(t, bounds, rtl);
  }
  const LineLayout& layout_;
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
};

// Where a line may be cut into parts shaped alone (TextCutter.cpp): nothing shaped or ordered
// across a cut, and each part laid out alone as in the line, as the font's faces and what it is
// proved to do as Qt lays it out (LayoutProofs) say; and the runs the parts make, put where the
// line shows them. It keeps nothing between text calls but the cuts it found last of a short text
// (a cell's line is cut to find how far its box shows it, and again when it is put together).
class LineCutter {
public:
  using PartRun = LineLayout::PartRun;
  using ShapedPart = LineLayout::ShapedPart;
  LineCutter(const LineLayout& layout, const PartCache& parts);
  LineCutter(const LineCutter&) = delete;
  LineCutter& operator=(const LineCutter&) = delete;
  const FontFaces& Faces() const { return faces_; }
  const LayoutProofs& Proofs() const { return *proofs_; }

  // The cuts of a text read one way: where it can be cut into parts shaped alone that read in the
  // paragraph's direction and follow each other in it (its start, the cuts, its end). `Cut` adds
  // the cuts of text whose order the bidirectional algorithm decides. `ofStart`: cuts nothing is
  // shaped or ordered across, though a mark on a space keeps the parts between from showing alone
  // as in the line (a start up to one, laid out whole, shows as the text's start).
  std::vector<std::size_t> OneWayCuts(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                      bool ofStart = false) const;
  // The cuts found last, which only the text call that found them asks again (counted with the
  // font's tables), and letting go of them.
  std::size_t TableBytes() const { return HeldBytes(last_.text) + HeldBytes(last_.bounds) + HeldBytes(last_.at); }
  void ForgetLookUps() const;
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
    std::size_t separator = std::u32string::npos;  // the first line separator, where the cuts looked for it
  };
  // `levels`: the text's implicit levels where the caller found them already.
  Cuts Cut(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
           const std::vector<unsigned char>* levels = nullptr) const;
  // The runs of a text's parts from the left, as ShapeText puts them side by side; none when the
  // text is laid out whole (one part, or a part's spaces do not show as in the line).
  // `levels`, when given, receives the line's levels where its cuts needed them (none otherwise);
  // `found`: the line's implicit levels where the caller found them already.
  std::vector<PartRun> SortedRuns(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                  std::vector<unsigned char>* levels = nullptr,
                                  const std::vector<unsigned char>* found = nullptr) const;
  // The room Qt's line gives the first space hanging before the line separator at `separator`, outside
  // its width, where it shows it: that space's one glyph's advance among `pieces` (a part's or a
  // text's, whose characters start at `from` in `t`). 0 where none hangs or a control hangs first
  // (Qt lays those out otherwise); none where the space is not one glyph there.
  static std::optional<double> HangingSpaceRoom(const std::u32string& t, std::size_t separator,
                                                const std::vector<LineLayout::Piece>& pieces, std::size_t from);

private:
  static constexpr char32_t kZeroWidthJoiner = LineLayout::kZeroWidthJoiner;
  bool ColourPicture(std::u32string_view chars) const { return layout_.ColourPicture(chars); }
  const ShapedPart& Part(std::u32string_view t, bool rtl) const { return parts_.Part(t, rtl); }
  static bool SpacesApart(const ShapedPart& part, std::size_t spaces, bool spacesFirst, std::size_t& k, double& edge) {
    return LineLayout::SpacesApart(part, spaces, spacesFirst, k, edge);
  }
  // The cuts also where Qt's items end for their length before a letter (QtItemCaps).
  Cuts CutAtItemCaps(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl, Cuts cuts) const;
  // OneWayCuts' walk over a line's clusters, with its reasons to cut.
  struct OneWayScan;
  Cuts CutByLevels(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl, Cuts cuts) const;
  // Leaves out of the order the parts after a line separator, which show nowhere.
  static Cuts ShownBeforeLineSeparator(const std::u32string& t, bool rtl, Cuts cuts);
  // Gives the runs from the left the room Qt's line leaves for the first space hanging before a
  // line separator, which its part alone leaves among its own pieces only.
  static void RoomBeforeLineSeparator(const std::u32string& t, std::size_t separator, std::vector<PartRun>& runs);
  void CutBeforeWords(const std::u32string& t, const std::vector<std::size_t>& bounds, Cuts& cuts) const;
  void JoinLastPart(const std::u32string& t, Cuts& cuts) const;
  std::vector<PartRun> RunsOfParts(const std::u32string& t, const Cuts& cuts, const ShapedPart& alone,
                                   bool& wholeLine) const;
  // Whether the characters from..to of a line of those levels shape alone as in the line: where
  // the part's spaces of their own start (`to` if none), partRtl its reading; kNotAlone if not.
  // `context`: the letter whose script the characters common to scripts that start the part take
  // in the line (0: none).
  static constexpr std::size_t kNotAlone = static_cast<std::size_t>(-1);
  std::size_t AloneAsInLine(const std::u32string& t, const std::vector<unsigned char>& levels, std::size_t from,
                            std::size_t to, char32_t context, bool& partRtl) const;
  // Whether a text may be cut between the syllables starting at `before` and at `i`: both of one
  // script written without spaces between its words (Thai, Lao, Khmer, Myanmar), no stack across,
  // and the face Qt takes for the script shapes the two alone as in a line.
  bool SyllablesApart(std::u32string_view t, std::size_t before, std::size_t i) const;
  // Whether the pair of syllables from `from` to the syllable at `after`, one space before it, is
  // settled unmoved by what the script's proofs found of the syllable after the space
  // (LayoutProofs::NoneReached), without a proof of its own.
  bool SpacesSettled(std::u32string_view t, std::size_t from, std::size_t after) const;
  // Whether a text may be cut after the spaces before its cluster b, for the face: spaces between
  // two syllables of one of those scripts (and of Devanagari, Bengali, Tamil, Tibetan) stand in
  // Qt's item with them, where a face may move them by the syllables about them
  // (LayoutProofs::SpacesUnmoved); true elsewhere.
  bool SpacesUnmoved(std::u32string_view t, const std::vector<std::size_t>& bounds, std::size_t b) const;

  const LineLayout& layout_;
  const FontFaces& faces_;
  const LayoutProofs* proofs_;
  const PartCache& parts_;
  // OneWayCuts' last answer for a short text, and what it was asked.
  struct LastCuts {
    UseStamp call = 0;  // the text call that asked: none is 0
    std::u32string text;
    std::vector<std::size_t> bounds, at;
    bool rtl = false, ofStart = false;
  };
  mutable LastCuts last_;
};

inline std::vector<std::size_t> LineLayout::OneWayCuts(const std::u32string& t, const std::vector<std::size_t>& bounds,
                                                       bool rtl, bool ofStart) const {
  return cutter_->OneWayCuts(t, bounds, rtl, ofStart);
}
inline const LineLayout::ShapedPart& LineLayout::Part(std::u32string_view t, bool rtl) const {
  return parts_->Part(t, rtl);
}

// Where a long line, its paragraph read right to left when `rtl`, may be cut so that the stretch a box
// shows is laid out alone as the whole line lays it out there, found about the box's edge without
// walking the line. A cut is after spaces before a letter of a script or an emoji's picture,
// between two pictures or between two ideographs (nothing is shaped across those), and inside no
// pair of brackets. Whether
// the levels of a stretch are those the line gives its characters is the caller's to ask
// (`AtParagraphLevel`, `NextFixed`). Not usable for a line with embeddings, isolates, control
// characters or soft hyphens.
// Of an open `t` (`openEnd`: the start of a longer line, whose rest holds no such character), only
// the cuts the start alone settles are found forward: not usable where an opening bracket of it is
// unpaired (it may pair past its end), none from a cluster that may run past its end on (`Forward`
// answers the text's end), and `OpenLevels` tells `NextFixed`'s reaching the end from the line's
// (unless all of the start is neutral: before the first character that is not, every one stands at
// the paragraph's level whatever follows).
// `controls`: a line whose start an end ellipsis keeps, or one end of which its box shows, may hold
// control characters (a memo's line ends): it is cut only where nothing is shaped across
// (Level::Any) or beside a letter read the paragraph's way (Level::Start, Level::End), and a control
// is no neutral that a letter after it settles (NextFixed stops at it), so a start kept before one
// is not cut.
class LineCuts {
public:
  LineCuts(const LineLayout& m, const std::u32string& t, bool rtl, bool openEnd = false, bool controls = false);
  bool Usable() const { return usable_; }
  bool OpenLevels() const { return openLevels_; }
  // Whether all the line's letters read against its paragraph, from its first character, a letter,
  // to its last one, not neutral: then the whole line is one level run of the other direction.
  bool Against() const { return against_; }
  // Where such a run starts in a line that is one but for marks and spaces before it (they stand at
  // the paragraph's level, apart from the run) and marks after its last letter (which take its
  // direction); npos in a line that is not so.
  std::size_t AgainstFrom() const { return againstFrom_; }
  // What must hold about a cut: only that nothing is shaped across it; that both sides stand at
  // the paragraph's level; that both sides are letters of a line read against its paragraph; that
  // the nearest character before it (Start) or after it (End) that is not neutral is a letter read
  // the paragraph's way. A start kept up to a Start cut, or an end kept from an End cut, takes
  // alone the levels the line gives it (what lies beyond settles none of them: the neutrals at the
  // cut stand at the paragraph's level either way) and no run of a higher level crosses the cut,
  // whatever the line holds beyond it (a memo's line ends, whose levels are not worked out here).
  enum class Level { Any, Paragraph, Against, Start, End };
  // The first cut at or after `from` (the line's length if none), the last at or before it (0).
  std::size_t Forward(std::size_t from, Level level) const;
  std::size_t Backward(std::size_t from, Level level) const;
  // Where the first character at or after `i` that is not neutral stands (the line's length if
  // none), and whether it is a letter, which settles the neutrals before it alone as in the line.
  std::size_t NextFixed(std::size_t i) const;
  bool Strong(std::size_t i) const;
  // Whether the line holds a control character (as `controls` lets it).
  bool Controls() const { return controls_; }

private:
  bool At(std::size_t i, Level level) const;
  bool Colour(std::size_t from, std::size_t to) const;
  std::size_t PreviousFixed(std::size_t i) const;  // before i; the line's length if none
  const LineLayout& m_;
  const std::u32string& t_;
  bool rtl_, open_, openLevels_ = false, usable_ = true, against_ = false, noParagraphCut_ = false, controls_ = false;
  std::size_t againstFrom_ = std::u32string::npos;
  mutable bool unsure_ = false;  // an open text met a cluster that may run past its end
  std::vector<std::pair<std::size_t, std::size_t>> paired_;  // spans of bracket pairs, merged
  mutable std::pair<std::size_t, std::size_t> nextMemo_{1, 0}, previousMemo_{1, 0};
};

// A font resolved from the installed faces, as the text output sees it: its faces, whether a text
// is drawn glyph by glyph, its line layout and the drawing of its glyphs, each with its own tables,
// and all that they keep as one owner of the budget.
class QtMetrics final : public FontMetrics, public TextCacheOwner {
public:
  QtMetrics() = default;
  // Its parts point at each other.
  QtMetrics(const QtMetrics&) = delete;
  QtMetrics& operator=(const QtMetrics&) = delete;
  // Takes the faces of `f` at its size (its text metrics are the source's to set).
  void Resolve(const QFont& f) { faces_.Resolve(f); }
  bool BoxGlyphs() const override { return false; }
  int Advance(char32_t c) const override { return faces_.Advance(c); }
  const FontFaces& Faces() const { return faces_; }
  // Whether the text is drawn glyph by glyph; anything else is laid out by Qt.
  bool Plain(const std::u32string& t) const { return plain_.Plain(t); }
  const LineLayout& Layout() const { return layout_; }
  const GlyphDrawings& Drawings() const { return drawings_; }

  // ---- The budget ----
  void LetGo(UseStamp limit) const override;
  std::size_t TableBytes() const override;
  void ForgetLookUps() const override;

private:
  // Lets go of the font's own tables (its entries gone already): as resolved, nothing looked up.
  void ForgetTables() const;
  FontFaces faces_;
  GlyphByGlyph plain_{faces_};
  LineLayout layout_{faces_, plain_};
  GlyphDrawings drawings_{faces_};
};

}  // namespace gdi
