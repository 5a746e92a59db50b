// The shaper of the installed fonts: glyph look-up, clusters and whole texts laid out by Qt's
// text layout, and the caches that keep what they found.

#include "platform/gdi/TextShaperInternal.h"
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextShaperShared.h"

#include <QGlyphRun>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory_resource>
#include <optional>
#include <set>
#include <tuple>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/TextItems.h"
#include "platform/gdi/TextSeams.h"

namespace gdi {

bool wholeLines = false;
namespace {
bool formedLettersAsked = true;  // SetAskJoiningLettersOneByOne
}  // namespace
std::size_t laidOut = 0;  // characters laid out by Qt, for tests
std::size_t runsWalked = 0;  // characters of the lines whose glyph runs were asked, for tests
std::size_t charactersPlaced = 0;  // characters of texts put together from their parts, for tests

namespace {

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

namespace {
// ClusterBounds' free list: as many as were held at once, each of at most kReusedBoundsUpTo.
constexpr std::size_t kReusedBoundsUpTo = 4096;
thread_local std::vector<std::vector<std::size_t>> spareBounds;
}  // namespace

ClusterBounds::ClusterBounds(std::u32string_view t) {
  if (!spareBounds.empty()) {
    bounds_.swap(spareBounds.back());
    spareBounds.pop_back();
  }
  GraphemeBounds(t, bounds_);
}

ClusterBounds::~ClusterBounds() {
  if (bounds_.capacity() <= kReusedBoundsUpTo) spareBounds.push_back(std::move(bounds_));
}

LineLayout::LineLayout(const FontFaces& faces, const GlyphByGlyph& plain)
    : faces_(faces),
      plain_(plain),
      proofs_(std::make_unique<LayoutProofs>(*this)),
      parts_(std::make_unique<PartCache>(*this)),
      cutter_(std::make_unique<LineCutter>(*this, *parts_)),
      clusters_(std::make_unique<ClusterCache>(faces)),
      colours_(std::make_unique<ColourPictures>(faces, *clusters_)),
      callHold_(std::make_unique<CallHold>()),
      texts_(std::make_unique<TextCache>()),
      sideBySide_(std::make_unique<SideBySideTexts>(*this, *parts_, *callHold_)) {}

LineLayout::~LineLayout() = default;

bool LineLayout::ColourCluster(std::u32string_view chars) const {
  if (chars.size() == 1) return faces_.InColour(faces_.Glyph(chars[0]).second);
  for (const PlacedGlyph& g : Cluster(chars).glyphs)
    if (faces_.InColour(g.font)) return true;
  return false;
}

const ClusterCache::Shaped& ClusterCache::Cluster(std::u32string_view chars) const {
  if (const auto* kept = clusters.Find(chars)) return kept->value;
  if (apartHeld_ > 0)
    if (const auto it = apart_.find(chars); it != apart_.end()) return it->second;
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
  if (apartHeld_ > 0) return apart_.emplace(std::move(kept), std::move(shaped)).first->second;
  const std::size_t bytes = HeldBytes(kept) + HeldBytes(shaped.text) + HeldBytes(shaped.glyphs);
  // A picture's cluster comes back on screen after screen as a picture's part does, and shaping it
  // again decodes its image again.
  const bool picture = std::any_of(shaped.glyphs.begin(), shaped.glyphs.end(),
                                   [&](const PlacedGlyph& g) { return faces_.InColour(g.font); });
  return clusters.Add(std::move(kept), std::move(shaped), bytes, picture ? kPictureEntryCalls : 0).value;
}

void ClusterCache::InOneFace(const std::u32string& key, Shaped& shaped) const {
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

void ClusterCache::Shape(const std::u32string& key, const QFont& f, bool straight, Shaped& shaped, bool again) const {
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

bool ClusterCache::TwiceOverAsAlone(const Shaped& shaped) const {
  if (shaped.twiceOver != 0) return shaped.twiceOver > 0;
  shaped.twiceOver = -1;
  const std::size_t n = shaped.glyphs.size();
  const double advance = shaped.advance;
  if (shaped.none || shaped.missing || shaped.straight || n == 0 || n > 16 || advance < 1 ||
      advance != std::round(advance))
    return false;
  const std::size_t met = faces_.FacesMet();
  const std::u32string twice = shaped.text + shaped.text;
  QTextLayout layout(QString::fromUcs4(twice.data(), static_cast<qsizetype>(twice.size())), shaped.face);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid() || line.horizontalAdvance() != 2 * advance) return false;
  const QList<QGlyphRun> runs = layout.glyphRuns();
  // A face met for the first time may have given another face's advances: asked again next time.
  if (faces_.FacesMet() != met) {
    shaped.twiceOver = 0;
    return false;
  }
  // Each glyph of the line is one of the cluster's alone, the second copy's its advance further (a
  // letter and an accent of two faces come face by face).
  std::vector<PlacedGlyph> found;
  for (const QGlyphRun& run : runs) {
    const QList<quint32> g = run.glyphIndexes();
    const QList<QPointF> at = run.positions();
    const QRawFont* face = faces_.KeptFace(run.rawFont(), false);
    if (run.isRightToLeft() || !face || g.size() != at.size()) return false;
    for (qsizetype k = 0; k < g.size(); ++k) found.push_back({g[k], face, at[k] - QPointF(0, line.ascent())});
  }
  if (found.size() != 2 * n) return false;
  std::vector<bool> used(found.size(), false);
  for (std::size_t k = 0; k < 2 * n; ++k) {
    const PlacedGlyph& alone = shaped.glyphs[k % n];
    const QPointF place = alone.place + QPointF(k < n ? 0 : advance, 0);
    std::size_t j = 0;
    while (j < found.size() &&
           (used[j] || found[j].glyph != alone.glyph || found[j].font != alone.font ||
            std::abs(found[j].place.x() - place.x()) > 1e-9 || std::abs(found[j].place.y() - place.y()) > 1e-9))
      ++j;
    if (j == found.size()) return false;
    used[j] = true;
  }
  shaped.twiceOver = 1;
  return true;
}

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

bool ColourPictures::ColourPicture(std::u32string_view chars) const {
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

bool ColourPictures::LookUpColourPicture(std::u32string_view chars) const {
  const Shaped& shaped = Cluster(chars);
  if (shaped.none || !shaped.oneFace || shaped.missing || shaped.glyphs.empty()) return false;
  for (const PlacedGlyph& g : shaped.glyphs)
    if (!faces_.InColour(g.font)) return false;
  return true;
}

std::size_t ColourPictures::TableBytes() const {
  // Each cluster's characters, a few past what a string holds in place, as a rule.
  return HashMapHeldBytes(colourPictures) + HashMapHeldBytes(colourSequences) +
         colourSequences.size() * HeldBytes(5 * sizeof(char32_t));
}

void ColourPictures::Forget() const {
  Release(colourPictures);
  Release(colourSequences);
}

LineLayout::ShapedPart LineLayout::LayOut(const std::u32string& t, const std::vector<std::size_t>& bounds,
                                          bool rtl) const {
  if (bounds.size() != 2 || !ColourPicture(t)) {
    ShapedPart part;
    if (GlyphsSideBySide(t, bounds, rtl, part) || PicturesBesideSpaces(t, bounds, rtl, part) ||
        GlyphsInVisualOrder(t, bounds, rtl, part) || ArabicInForms(t, bounds, rtl, part) ||
        ScriptsSideBySide(t, bounds, rtl, part))
      return part;
    return LayOutPart(t, bounds, rtl);
  }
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

// What a text found again answers, remembered as the text shaped last.
const TextCache::ShapedText& TextCache::Remember(const std::u32string& t, bool rtl, const Texts::Entry* entry,
                                                 const ShapedText* shaped, HeldText* held) const {
  lastRtl = rtl;
  lastText = t;
  lastEntry = entry;
  lastHeld = held;
  return *(lastShaped = shaped);
}

void CallHold::Renew() {
  if (call_ == text_caches::Now()) return;
  call_ = text_caches::Now();
  for (std::unique_ptr<ShapedText>& text : setAside_) spare_.push_back(std::move(text));
  setAside_.clear();
  held_.clear();
  heldBytes_ = 0;
}

CallHold::ShapedText& CallHold::Refill(HeldText& place) {
  Renew();
  if (place.shaped && place.handedOut == call_) setAside_.push_back(std::move(place.shaped));
  if (!place.shaped) {
    if (spare_.empty()) {
      place.shaped = std::make_unique<ShapedText>();
    } else {
      place.shaped = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  place.handedOut = kNeverHandedOut;
  return *place.shaped;
}

void CallHold::Hold(std::shared_ptr<const void> kept, std::size_t bytes) {
  Renew();
  held_.push_back(std::move(kept));
  heldBytes_ += bytes;
}

std::size_t CallHold::HeldBytes() const {
  std::size_t bytes = gdi::HeldBytes(setAside_) + gdi::HeldBytes(spare_) + gdi::HeldBytes(held_) + heldBytes_;
  for (const auto* texts : {&setAside_, &spare_})
    for (const std::unique_ptr<ShapedText>& text : *texts)
      bytes += gdi::HeldBytes(sizeof(ShapedText)) + gdi::HeldBytes(text->adv) + gdi::HeldBytes(text->visual);
  return bytes;
}

void CallHold::Release() {
  gdi::Release(setAside_);
  gdi::Release(spare_);
  gdi::Release(held_);
  heldBytes_ = 0;
  call_ = kNeverHandedOut;
}

const TextCache::ShapedText* TextCache::Last(const std::u32string& t, bool rtl) const {
  // A text is measured and drawn by several calls in a row: the last one answers at once.
  if (!lastShaped || lastRtl != rtl || lastText != t) return nullptr;
  if (lastEntry) lastEntry->Touch();
  if (lastHeld) CallHold::HandOut(*lastHeld);
  return lastShaped;
}

// A text shaped before: the last one, a row side by side, a kept text or one assembled lately.
const LineLayout::ShapedText* LineLayout::FoundText(const std::u32string& t, bool rtl) const {
  using HeldText = SideBySideTexts::HeldText;
  if (const ShapedText* last = texts_->Last(t, rtl)) return last;
  if (HeldText* row = !wholeLines ? sideBySide_->SideBySide(t, rtl) : nullptr)
    return &texts_->Remember(t, rtl, nullptr, CallHold::HandOut(*row), row);
  if (const auto* found = texts_->Find(t, rtl))
    return &texts_->Remember(t, rtl, found, &found->value);
  if (HeldText* text = !wholeLines ? sideBySide_->Assembled(t, rtl) : nullptr)
    return &texts_->Remember(t, rtl, nullptr, CallHold::HandOut(*text), text);
  return nullptr;
}

SideBySideTexts::HeldText* SideBySideTexts::Assembled(const std::u32string& t, bool rtl) const {
  for (AssembledText& text : assembled)
    if (text.rtl == rtl && text.text == t) return &text.shaped;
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
  return texts_->KeepText(rtl, t, std::move(out));
}

// The parts side by side, each from where its line would start: in the order of the parts, or
// each run of them where the line shows it (not yet sorted by place). `alone`: the text's one part
// when it has one. `wholeLine` is set when a part's spaces do not show as in the line.
std::vector<LineCutter::PartRun> LineCutter::RunsOfParts(const std::u32string& t, const Cuts& cuts,
                                                         const ShapedPart& alone, bool& wholeLine) const {
  std::vector<PartRun> runs;
  const std::size_t count = cuts.order.size();
  runs.reserve(cuts.levels.empty() ? count : 2 * count);
  for (std::size_t p : cuts.order) {
    const std::size_t from = cuts.at[p], to = cuts.at[p + 1];
    const ShapedPart& part = cuts.at.size() == 2 ? alone : Part(std::u32string_view(t).substr(from, to - from), cuts.rtl[p]);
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
  if (t.size() >= PartSums::kSpaces || t.find(kSoftHyphen) != std::u32string::npos || sideBySide_->RowRuns(t, rtl))
    return false;
  LineCutter::Cuts cuts = cutter_->Cut(t, *ClusterBounds(t), rtl, levels);
  const std::size_t count = cuts.at.size() - 1;
  if (count < 2 || cuts.order.size() != count) return false;  // not parts that do not show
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

std::vector<LineCutter::PartRun> LineCutter::SortedRuns(const std::u32string& t, const std::vector<std::size_t>& bounds,
                                                        bool rtl, std::vector<unsigned char>* levels,
                                                        const std::vector<unsigned char>* found) const {
  const Cuts cuts = Cut(t, bounds, rtl, found);
  if (levels) *levels = cuts.levels;
  if (cuts.at.size() == 2) return {};
  bool wholeLine = false;
  std::vector<PartRun> runs = RunsOfParts(t, cuts, ShapedPart{}, wholeLine);
  if (wholeLine) return {};  // a space without its one glyph: the line as Qt lays it out whole
  std::sort(runs.begin(), runs.end(), [](const PartRun& a, const PartRun& b) { return a.place < b.place; });
  RoomBeforeLineSeparator(t, cuts.separator, runs);
  return runs;
}

std::vector<LineLayout::PartRun> LineLayout::RunsFromLeft(const std::u32string& t, bool rtl,
                                                          std::vector<unsigned char>& levels,
                                                          const std::vector<unsigned char>* found) const {
  if (sideBySide_->RowRuns(t, rtl)) return sideBySide_->RowRunsFound();
  return cutter_->SortedRuns(t, *ClusterBounds(t), rtl, &levels, found);
}

const LineLayout::ShapedText& LineLayout::ShapeText(const std::u32string& t, bool rtl) const {
  if (const ShapedText* found = FoundText(t, rtl)) return *found;
  if (SoftHyphenInside(t)) return ShapeWithoutSoftHyphens(t, rtl);
  ShapedPart alone;  // a text shaped in one part is not kept twice
  const std::vector<PartRun> runs = RunsOfText(t, rtl, alone);
  if (runs.front().part != &alone && t.size() < kAssembledTextsKeptFrom) {
    SideBySideTexts::HeldText& slot = sideBySide_->Assemble(t, rtl, runs);
    return texts_->Remember(t, rtl, nullptr, CallHold::HandOut(slot), &slot);
  }
  ShapedText out;
  PutSideBySide(t, runs, out);
  return texts_->KeepText(rtl, t, std::move(out));
}

std::vector<LineLayout::PartRun> LineLayout::RunsOfText(const std::u32string& t, bool rtl, ShapedPart& alone) const {
  const ClusterBounds found(t);
  const std::vector<std::size_t>& bounds = *found;
  std::vector<PartRun> runs = cutter_->SortedRuns(t, bounds, rtl);
  if (runs.empty()) {
    alone = LayOut(t, bounds, rtl);
    runs.push_back(PartRun{&alone, 0, 0, alone.pieces.size(), 0, alone.width, 0});
  }
  return runs;
}

SideBySideTexts::HeldText& SideBySideTexts::Assemble(const std::u32string& t, bool rtl,
                                                     std::span<const PartRun> runs) const {
  AssembledText& slot = assembled[assembledNext];
  assembledNext = (assembledNext + 1) % assembled.size();
  PutSideBySide(t, runs, callHold_.Refill(slot.shaped));
  slot.text = t;
  slot.rtl = rtl;
  return slot.shaped;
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
SideBySideTexts::HeldText* SideBySideTexts::SideBySideAgain(const std::u32string& t, bool rtl) const {
  if (t == sideBySideText && rtl == sideBySideRtl) return &sideBySide[0];
  if (!rtl && !sideBySideRtl && t.size() < sideBySideText.size() &&
      std::u32string_view(sideBySideText).substr(0, t.size()) == t) {
    const auto end = std::lower_bound(sideBySideRuns.begin(), sideBySideRuns.end(), t.size(),
                                      [](const PartRun& run, std::size_t at) { return run.from < at; });
    if (end != sideBySideRuns.end() && end->from == t.size() && end - sideBySideRuns.begin() >= 2) {
      PutSideBySide(t, std::span<const PartRun>(sideBySideRuns.data(), static_cast<std::size_t>(end - sideBySideRuns.begin())),
                    callHold_.Refill(sideBySide[1]));
      return &sideBySide[1];
    }
  }
  return nullptr;
}

// A cluster of one character: what it is, looked up once while the parts are kept.
const SideBySideTexts::RowCluster& SideBySideTexts::RowClusterOf(std::u32string_view cluster) const {
  const char32_t c = cluster[0];
  if (rowClusters.empty()) rowClusters.resize(kRowClustersKept);
  RowCluster& slot = rowClusters[RowClusterSlot(c)];
  if (slot.known && slot.c == c) {
    if (slot.part) slot.part->Touch();
    return slot;
  }
  RowCluster alone{c, true, UsableInRow(c), Pictograph(c), ColourPicture(cluster), nullptr};
  // Keeping the part may let others go, and empty their slots: this one is filled after.
  if (alone.usable) alone.part = &parts_->KeptPart(cluster, false);
  return slot = alone;
}

SideBySideTexts::HeldText* SideBySideTexts::SideBySide(const std::u32string& t, bool rtl) const {
  if (t.size() < 2 || !EmojiCandidate(std::u32string_view(t).substr(0, 1))) return nullptr;
  if (HeldText* again = SideBySideAgain(t, rtl)) return again;
  if (!RowRuns(t, rtl)) return nullptr;
  PutSideBySide(t, sideBySideRuns, callHold_.Refill(sideBySide[0]));
  sideBySideText = t;
  sideBySideRtl = rtl;
  return &sideBySide[0];
}

// The part a row's cluster [i, end) is shaped in, as a part of its own beside the cluster before it
// (`before`, which then becomes this one); null where the text is no such row.
const SideBySideTexts::ShapedPart* SideBySideTexts::RowPart(const std::u32string& t, std::size_t i, std::size_t end,
                                                            bool rtl, RowNeighbour& before) const {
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

bool SideBySideTexts::RowRuns(const std::u32string& t, bool rtl) const {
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
    // After a pictograph no colour face draws, the dots may share its face: only where proved apart.
    if (!before.colour && !(before.pictograph && before.single && layout_.Proofs().DotsApartAfter(t[size - 1])))
      return false;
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
// where the line starts (a mark may reach left of it, as Qt draws it), the last to the line's end.
// Where Qt hangs a glyph left of a line read right to left (before a line separator), the rest
// stands further right and may reach past the line's end: the advances stay the line's width and
// none is negative (fit and carets only grow from left to right), the pieces standing that much
// further left, their glyphs the same further right, where Qt draws them.
void AdvancesOfPieces(const LineLayout& m, const std::u32string& t, LineLayout::ShapedText& out) {
  const long end = std::lround(out.width);
  long past = 0;  // how far the pieces reach past the line's end
  for (const LineLayout::Piece& piece : out.visual)
    if (piece.left > out.width) past = std::max(past, std::lround(piece.left) - end);
  // A piece drawn character by character goes where its advances put it: only one that draws
  // nothing may stand elsewhere than Qt put it.
  const auto moved = [&](const LineLayout::Piece& piece) { return std::min(past, std::max(0L, std::lround(piece.left))); };
  if (past > 0 && std::none_of(out.visual.begin(), out.visual.end(), [&](const LineLayout::Piece& piece) {
        return piece.perChar && moved(piece) > 0 &&
               std::any_of(t.begin() + static_cast<std::ptrdiff_t>(piece.first),
                           t.begin() + static_cast<std::ptrdiff_t>(piece.end), DrawsGlyph);
      })) {
    long left = 0;
    for (std::size_t k = 0; k < out.visual.size(); ++k) {
      LineLayout::Piece& piece = out.visual[k];
      const long next = k + 1 < out.visual.size() ? std::lround(out.visual[k + 1].left) - moved(out.visual[k + 1]) : end;
      for (std::size_t i = piece.first; i < piece.end; ++i) out.adv[i] = 0;
      out.adv[piece.first] = static_cast<int>(next - left);
      const double by = static_cast<double>(moved(piece));
      for (LineLayout::PlacedGlyph& g : piece.glyphs) g.place.rx() += by;
      left = next;
    }
    return;
  }
  long left = 0;
  for (std::size_t k = 0; k < out.visual.size(); ++k) {
    const LineLayout::Piece& piece = out.visual[k];
    const long next = std::lround(k + 1 < out.visual.size() ? out.visual[k + 1].left : out.width);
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

std::vector<int> LineLayout::AdvancesOfText(const std::u32string& t, bool rtl) const {
  if (const ShapedText* found = FoundText(t, rtl)) return found->adv;
  if (t.size() < kAssembledTextsKeptFrom || SoftHyphenInside(t)) return ShapeText(t, rtl).adv;
  ShapedPart alone;
  ShapedText out;  // not kept: the paragraph's rows are shaped when drawn
  PutSideBySide(t, RunsOfText(t, rtl, alone), out);
  return std::move(out.adv);
}

const TextCache::ShapedText& TextCache::KeepText(bool rtl, std::u32string key, ShapedText out) const {
  std::size_t bytes = HeldBytes(key) + HeldBytes(out.adv) + HeldBytes(out.visual);
  for (const Piece& p : out.visual) bytes += p.glyphs.HeldBytes();
  lastRtl = rtl;
  lastText = key;
  lastEntry = &texts[rtl ? 1 : 0].Add(std::move(key), std::move(out), bytes);
  return *(lastShaped = &lastEntry->value);
}

bool ContinuesCluster(char32_t c);
// A window's layout holds the characters [from, to) of the line, its text from u16[from].
void ShapeMarksApartFromLineEnds(const std::u32string& t, const QString& s, const std::vector<int>& u16,
                                 QTextLayout& layout, std::size_t from = 0, std::size_t to = std::u32string::npos);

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

// Where Qt's drawing of a line puts each of its runs of one face: a paint engine that keeps the
// left edge and width of each text item it is handed, and draws nothing.
class RunPlaces final : public QPaintEngine, public QPaintDevice {
 public:
  RunPlaces() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  Type type() const override { return QPaintEngine::User; }
  void drawTextItem(const QPointF& at, const QTextItem& item) override { runs.emplace_back(at.x(), item.width()); }
  QPaintEngine* paintEngine() const override { return const_cast<RunPlaces*>(this); }
  int metric(PaintDeviceMetric metric) const override {
    if (metric == PdmWidth || metric == PdmHeight) return 1 << 20;
    if (metric == PdmDepth) return 32;
    return metric >= PdmDpiX && metric <= PdmPhysicalDpiY ? 96 : 1;
  }
  std::vector<std::pair<double, double>> runs;  // left edge, width
};

// The line's glyph runs where Qt draws them. Qt shapes a line in items, each run of one face of an
// item placed after the ones before it in the item by their glyphs' advances: its glyph runs count a
// line end's (a line feed's, form feed's, carriage return's, separator's), which it neither draws nor
// gives room in its drawing and carets, so a run of another face after one in its item stands that
// room further than drawn. Its drawing hands each such run to the paint engine, left to right by
// place (read right to left, an item's runs come last first, at one place where one is empty), and
// runs of line ends alone too, for some of which it hands out no glyph run: the glyph runs pair with
// the drawn ones in order, leaving out drawn runs without width where that puts the glyph runs (each
// by its leftmost glyph that advances) nearest their drawn places, and each
// goes to its drawn place. Where the two do not pair, the glyph runs are as Qt hands them.
QList<QGlyphRun> LineRunsAsDrawn(const QTextLine& line) {
  QList<QGlyphRun> runs = line.glyphRuns();
  // The pairing's table grows with both counts: a line of more runs keeps them as Qt hands them.
  constexpr std::size_t kPairedUpTo = 256;
  if (static_cast<std::size_t>(runs.size()) > kPairedUpTo) return runs;
  RunPlaces places;
  {
    QPainter painter(&places);
    line.draw(&painter, QPointF(0, 0));
  }
  std::vector<std::pair<double, double>>& drawn = places.runs;
  std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t n = static_cast<std::size_t>(runs.size()), d = drawn.size();
  if (d < n || d > 2 * kPairedUpTo) return runs;
  // Each run's leftmost glyph that advances (a mark stands off its run's place); none, a run without
  // one, pairs anywhere and stays.
  std::vector<std::optional<double>> left(n);
  for (std::size_t j = 0; j < n; ++j) {
    const QGlyphRun& run = runs[static_cast<qsizetype>(j)];
    const QList<QPointF> at = run.positions();
    const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
    for (qsizetype k = 0; k < at.size() && k < advances.size(); ++k)
      if (advances[k].x() > 0) left[j] = std::min(left[j].value_or(at[k].x()), at[k].x());
  }
  // How far the glyph run j stands from the drawn run i; cost[i][j]: of pairing the first j glyph runs
  // with the first i drawn ones.
  const auto apart = [&](std::size_t i, std::size_t j) { return left[j] ? std::abs(*left[j] - drawn[i].first) : 0.0; };
  std::vector<std::vector<double>> cost(d + 1, std::vector<double>(n + 1, std::numeric_limits<double>::infinity()));
  cost[0][0] = 0;
  for (std::size_t i = 1; i <= d; ++i)
    for (std::size_t j = 0; j <= std::min(i, n); ++j) {
      if (drawn[i - 1].second == 0) cost[i][j] = cost[i - 1][j];
      if (j > 0) cost[i][j] = std::min(cost[i][j], cost[i - 1][j - 1] + apart(i - 1, j - 1));
    }
  if (std::isinf(cost[d][n])) return runs;
  for (std::size_t i = d, j = n; j > 0; --i) {
    if (cost[i - 1][j - 1] + apart(i - 1, j - 1) != cost[i][j]) continue;  // drawn run i - 1 left out
    --j;
    if (!left[j] || *left[j] == drawn[i - 1].first) continue;
    QList<QPointF> at = runs[static_cast<qsizetype>(j)].positions();
    for (QPointF& p : at) p.rx() += drawn[i - 1].first - *left[j];
    runs[static_cast<qsizetype>(j)].setPositions(at);
  }
  return runs;
}

// A line's glyph runs, where its drawing puts them when read left to right beside line ends, found
// once for the passes that match pieces to them.
class LineRuns {
 public:
  LineRuns(const QTextLine& line, bool asDrawn) : line_(line), asDrawn_(asDrawn) {}
  const QList<QGlyphRun>& Get() {
    if (!runs_) runs_ = asDrawn_ ? LineRunsAsDrawn(line_) : line_.glyphRuns();
    return *runs_;
  }

 private:
  const QTextLine& line_;
  bool asDrawn_;
  std::optional<QList<QGlyphRun>> runs_;
};

// `layout`'s text as one line that does not wrap, read in `direction`.
QTextLine OneLine(QTextLayout& layout, Qt::LayoutDirection direction) {
  QTextOption option;
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  return line;
}

// A line's glyph runs of a range of its characters cost as much as the whole line (Qt walks all
// of its items and glyphs), so asking them of each cluster costs a long line quadratic time. A
// part longer than this finds each cluster's glyphs in a short layout of a window of the text
// about it instead, and their places in one walk over the line's glyphs.
constexpr std::size_t kWindowedFrom = 512;
constexpr std::size_t kWindowCore = 64, kWindowContext = 32;  // characters
constexpr std::size_t kLigatureReach = 3;                      // clusters
// A part up to this long (characters) puts its glyphs where the line's own runs have them.
constexpr std::size_t kLinesGlyphsUpTo = 64;

// Whether the glyph shows nothing (a space's, or the one a format character takes). Asked only
// where two clusters have a glyph in one place.
bool Blank(const RunGlyph& g) { return g.face && g.face->boundingRect(g.glyph).isEmpty(); }

// Whether the glyph is its face's own for a mark of both clusters, whatever the face's glyph classes
// call it (a CJK face the fallback takes under a CJK locale calls its acute a base).
bool MarkOfBoth(const LineLayout& m, const RunGlyph& g, std::u32string_view chars, std::u32string_view other) {
  return m.Faces().MarksOwnGlyph(g.face, g.glyph, chars) && m.Faces().MarksOwnGlyph(g.face, g.glyph, other);
}

// Whether a glyph the cluster `other` has in the same place is still the cluster's own, no
// ligature's: a blank one, or a mark (two marks after line ends stand in one place, and Qt draws both).
bool OwnAtOnePlace(const LineLayout& m, const RunGlyph& g, std::u32string_view chars, std::u32string_view other) {
  return Blank(g) || (g.face && (m.Faces().Mark(g.face, g.glyph, chars) || MarkOfBoth(m, g, chars, other)));
}

std::tuple<const QRawFont*, quint32, long, long> GlyphKey(const RunGlyph& g) {
  return std::make_tuple(g.face, g.glyph, std::lround(g.at.x() * 64), std::lround(g.at.y() * 64));
}

// The levels of the line's characters, by which its clusters are put in visual order (the walk
// over the line checks that order). Characters that take no part in the order (a zero-width
// space, a joiner) take the level of the one before them. None where the levels cannot be found.
std::optional<std::vector<unsigned char>> OrderingLevels(const std::u32string& t, const QTextOption& option) {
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

// Its context never parts a line end from the marks or joiners after it, which the line shapes
// apart from what stands before the line end and a window starting with them would not.
Window WindowFrom(const std::u32string& t, const std::vector<std::size_t>& bounds, std::size_t b0) {
  const std::size_t count = bounds.size() - 1;
  const auto parts = [&](std::size_t b) { return ShowsNothing(t[bounds[b] - 1]) && ContinuesCluster(t[bounds[b]]); };
  std::size_t b1 = b0 + 1;
  while (b1 < count && bounds[b1] - bounds[b0] < kWindowCore) ++b1;
  std::size_t c0 = b0, c1 = b1;
  while (c0 > 0 && (bounds[b0] - bounds[c0] < kWindowContext || parts(c0))) --c0;
  while (c1 < count && (bounds[c1] - bounds[b1] < kWindowContext || parts(c1))) ++c1;
  return Window{b0, b1, c0, c1};
}

// The glyphs of the window's clusters in its own layout, and whose each of them is.
bool GlyphsInWindow(const LineLayout& m, const std::u32string& t, const QString& s, const std::vector<int>& u16,
                    const std::vector<std::size_t>& bounds, const QTextOption& option, const Window& w,
                    std::vector<std::vector<RunGlyph>>& out, std::vector<std::vector<OwnerGlyph>>& owners) {
  const int from = u16[bounds[w.c0]], to = u16[bounds[w.c1]];
  QTextLayout window(s.mid(from, to - from), m.Faces().Font());
  window.setTextOption(option);
  window.setCacheEnabled(true);  // its glyphs kept for the glyph runs asked of each cluster
  ShapeMarksApartFromLineEnds(t, s, u16, window, bounds[w.c0], bounds[w.c1]);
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
    // The line's runs, in its order: a cluster's glyphs of two faces come as Qt draws them (the
    // layout's runs merge them by face in an order of a hash's, which may differ from the line's).
    AddGlyphs(m, windowLine.glyphRuns(u0 - from, u1 - u0), found);
    runsWalked += bounds[w.c1] - bounds[w.c0];
    const auto charsOf = [&](std::size_t c) {
      return std::u32string_view(t.data() + bounds[c], bounds[c + 1] - bounds[c]);
    };
    for (std::size_t k = 0; k < found.size(); ++k) {
      auto [where, added] = taken.emplace(GlyphKey(found[k]), OwnerGlyph{b, k});
      if (b >= w.b0)
        owners[b].push_back(added || where->second.cluster == b ||
                                    OwnAtOnePlace(m, found[k], charsOf(b), charsOf(where->second.cluster))
                                ? OwnerGlyph{}
                                : where->second);
    }
  }
  return true;
}

// The walk over the line's glyphs from left to right, taken by the clusters from left to right,
// each cluster's glyphs as its window found them.
class LineGlyphWalk {
public:
  LineGlyphWalk(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                const std::vector<std::size_t>& bounds, const QTextLine& line, std::vector<std::vector<RunGlyph>>& out,
                std::vector<std::vector<OwnerGlyph>>& owners)
      : m_(m),
        t_(t),
        u16_(u16),
        bounds_(bounds),
        line_(line),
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
    std::size_t before = count_;  // the cluster taken last
    for (std::size_t b : visual) {
      if (!Take(b) && !(before != count_ && TakeCircleAfter(before) && Take(b))) {
        if (!Ask(b)) return false;
        owners_[b].assign(out_[b].size(), OwnerGlyph{});
        if (!Take(b)) return false;
      }
      before = b;
    }
    if (before != count_ && next_ + 1 == glyphs_.size()) TakeCircleAfter(before);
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
      const std::u32string_view chars(t_.data() + bounds_[b], bounds_[b + 1] - bounds_[b]);
      for (std::size_t k = 0; agrees && k < out_[b].size(); ++k) {
        if (out_[b][k].glyph == 0 || !out_[b][k].face) continue;
        auto [where, isNew] = taken.emplace(GlyphKey(out_[b][k]), b);
        if (isNew) added.push_back(where);
        const bool own =
            isNew || where->second == b ||
            OwnAtOnePlace(m_, out_[b][k], chars,
                          std::u32string_view(t_).substr(bounds_[where->second],
                                                         bounds_[where->second + 1] - bounds_[where->second]));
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
    if (MarksOnBlank(b)) return TakeMarksOnBlank(b);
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

  // Marks on a space or another blank: the line may give them a dotted circle to stand on where
  // their window gives none, or the other way round (Qt decides it by what stands about them), and
  // the circle moves the marks. Such a cluster's glyphs are the window's but for circles, taken in
  // the line's order with the line's circles among them and at the line's places.
  bool MarksOnBlank(std::size_t b) const {
    const std::size_t i0 = bounds_[b], i1 = bounds_[b + 1];
    if (i1 - i0 < 2 || !QChar::isSpace(t_[i0])) return false;
    for (std::size_t i = i0 + 1; i < i1; ++i)
      if (!QChar::isMark(t_[i])) return false;
    return true;
  }

  bool Circle(const RunGlyph& g) {
    if (!g.face) return false;
    auto [where, added] = circles_.emplace(g.face, 0);
    if (added) {
      const QList<quint32> found = g.face->glyphIndexesForString(QString(QChar(0x25CC)));
      where->second = found.size() == 1 ? found[0] : 0;
    }
    return where->second != 0 && g.glyph == where->second;
  }

  bool TakeMarksOnBlank(std::size_t b) {
    std::vector<RunGlyph> want;  // the window's own glyphs but circles
    for (std::size_t k = 0; k < out_[b].size(); ++k)
      if (owners_[b][k].cluster == kOwnGlyph && !Circle(out_[b][k])) want.push_back(out_[b][k]);
      else if (owners_[b][k].cluster != kOwnGlyph)
        return false;  // a ligature across a blank: not this case
    std::vector<RunGlyph> taken;
    std::vector<bool> used(want.size(), false);
    std::size_t j = next_, left = want.size(), circles = bounds_[b + 1] - bounds_[b] - 1;  // one a mark at most
    for (; left > 0 && j < glyphs_.size(); ++j) {
      const RunGlyph& g = glyphs_[j];
      bool found = false;
      for (std::size_t k = 0; k < want.size() && !found; ++k)
        if (!used[k] && want[k].face == g.face && want[k].glyph == g.glyph) used[k] = found = true;
      if (found)
        --left;
      else if (!Circle(g) || circles-- == 0)
        return false;
      taken.push_back(g);
    }
    if (left > 0) return false;
    out_[b] = taken;
    owners_[b].assign(taken.size(), OwnerGlyph{});
    at_[b].resize(taken.size());
    for (std::size_t k = 0; k < taken.size(); ++k) at_[b][k] = taken[k].at;
    next_ = j;
    marksOnBlank_ = b;
    return true;
  }

  // A circle the line puts after marks on a blank (under a sign drawn before its base) belongs to
  // them; taken, the next cluster finds its own glyphs.
  bool TakeCircleAfter(std::size_t b) {
    if (marksOnBlank_ != b || next_ >= glyphs_.size() || !Circle(glyphs_[next_])) return false;
    out_[b].push_back(glyphs_[next_]);
    owners_[b].emplace_back();
    at_[b].push_back(glyphs_[next_].at);
    ++next_;
    marksOnBlank_ = count_;
    return true;
  }

  // The line ends its items for their length (QtItemCaps), where a cluster may
  // take another form than in its window: such a cluster is asked of the line, a few times.
  bool Ask(std::size_t b) {
    if (++asked_ > 16 + count_ / 1024) return false;
    const int u0 = u16_[bounds_[b]], u1 = u16_[bounds_[b + 1]];
    out_[b].clear();
    AddGlyphs(m_, line_.glyphRuns(u0, u1 - u0), out_[b]);
    runsWalked += t_.size();
    return true;
  }

  const LineLayout& m_;
  const std::u32string& t_;
  const std::vector<int>& u16_;
  const std::vector<std::size_t>& bounds_;
  const QTextLine line_;
  std::vector<std::vector<RunGlyph>>& out_;
  std::vector<std::vector<OwnerGlyph>>& owners_;
  const std::size_t count_;
  std::vector<RunGlyph> glyphs_;           // the line's, from left to right
  std::vector<std::vector<QPointF>> at_;   // by cluster, its own glyphs' places on the line
  std::size_t next_ = 0;                   // the line's first glyph not yet taken
  std::vector<std::size_t> match_;         // by own glyph, the line's glyph it is
  std::size_t asked_ = 0;
  std::map<const QRawFont*, quint32> circles_;  // by face, its dotted circle's glyph (0: none)
  std::size_t marksOnBlank_ = static_cast<std::size_t>(-1);  // the marks on a blank taken last
};

// Each cluster's glyphs as the line's glyph runs of its characters give them, in linear time:
// the glyphs come from a window's layout (the cluster's characters and some context on either
// side, shaped as in the line), and each takes the place of the line's glyph it is; the line's
// glyphs are walked once, the clusters in visual order. False where the window and the line
// disagree in anything (a glyph, a count, a ligature's owner, a cluster at two levels): the
// clusters are then asked one by one.
bool WindowedClusterGlyphs(const LineLayout& m, const std::u32string& t, const QString& s, const std::vector<int>& u16,
                           const std::vector<std::size_t>& bounds, const QTextOption& option, const QTextLine& line,
                           std::vector<std::vector<RunGlyph>>& out) {
  const std::optional<std::vector<unsigned char>> levels = OrderingLevels(t, option);
  std::vector<std::size_t> visual;
  if (!levels || !ClustersLeftToRight(*levels, bounds, visual)) return false;
  const std::size_t count = bounds.size() - 1;
  out.assign(count, {});
  std::vector<std::vector<OwnerGlyph>> owners(count);
  // Qt's line ends at a line separator: the clusters after it have no glyphs there, which a window
  // of them alone would lay out as a line.
  const std::size_t shown = static_cast<std::size_t>(
      std::upper_bound(bounds.begin(), bounds.end(), t.find(kLineSeparator)) - bounds.begin());
  for (std::size_t b0 = 0; b0 < std::min(shown, count);) {
    const Window w = WindowFrom(t, bounds, b0);
    if (!GlyphsInWindow(m, t, s, u16, bounds, option, w, out, owners)) return false;
    b0 = w.b1;
  }
  LineGlyphWalk walk(m, t, u16, bounds, line, out, owners);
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

// Whether OneGlyphEach refuses the line before asking its runs: a cluster of several characters,
// or a letter read right to left, which stands in a run read so (the runs, which cost what the
// line's shaping nearly does, are not asked in vain).
bool OneGlyphEachRefusedUnasked(const std::u32string& t, const std::vector<std::size_t>& bounds) {
  return bounds.size() != t.size() + 1 ||
         std::any_of(t.begin(), t.end(), [](char32_t c) { return RightToLeftClass(DirectionOf(c)); });
}

// A line whose runs all read left to right and whose clusters are one character each, with one
// glyph each in the characters' order, the glyph and face the character has alone: one ask of the
// line's runs gives each cluster the glyph asking its own runs would (each ask costs what the whole
// line does). False for any other line (a ligature, a glyph a character takes in its word or that
// Qt puts elsewhere, a run read right to left, a cluster of several characters).
bool OneGlyphEach(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& bounds,
                  const QTextLine& line, std::vector<std::vector<RunGlyph>>& out) {
  if (OneGlyphEachRefusedUnasked(t, bounds)) return false;
  const QList<QGlyphRun> runs = line.glyphRuns();
  if (std::any_of(runs.begin(), runs.end(), [](const QGlyphRun& run) { return run.isRightToLeft(); })) return false;
  std::vector<RunGlyph> all;
  all.reserve(t.size());
  AddGlyphs(m, runs, all);
  runsWalked += t.size();
  if (all.size() != t.size()) return false;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const FontFaces::GlyphOf own = m.Faces().Glyph(t[k]);
    if (all[k].glyph == 0 || !all[k].face || all[k].glyph != own.first || !m.Faces().SameFace(all[k].face, own.second))
      return false;
  }
  out.assign(t.size(), {});
  for (std::size_t k = 0; k < t.size(); ++k) out[k].push_back(all[k]);
  return true;
}

// A short part whose clusters the line shows as each shows alone (a letter with its accents, a
// syllable, a Hebrew word: no ligature or contextual form between them) takes each cluster's glyphs
// from one ask of the line's runs, where each cluster's glyphs follow the one before's: the cluster
// cache's glyphs of each cluster, at one shift from those places, tell which of the line's are its
// own. Asking each cluster's runs costs what the whole line's do. False for any other part (then
// each cluster is asked): a glyph or place otherwise than alone, characters at two levels or runs
// out of the characters' order, and clusters a part handles apart (controls, format characters,
// emoji, joining letters, whose forms alone are never those in a word). Into `glyphs` the line's
// glyphs, cluster b's from `from[b]` to `from[b + 1]`, in the order asking its runs gives them.
bool AloneClusterGlyphs(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& bounds,
                        const QTextOption& option, const QTextLine& line, std::vector<RunGlyph>& glyphs,
                        std::vector<std::size_t>& from) {
  const std::size_t count = bounds.size() - 1;
  if (count < 2 || t.size() >= kWindowedFrom) return false;
  for (char32_t c : t)
    if (c < U' ' || ShowsNothing(c) || QChar::category(c) == QChar::Other_Format || DirectionOf(c) == QChar::DirAL ||
        c == kLineSeparator || c == 0x070F || QChar::hasMirrored(c))
      return false;
  // Each cluster's glyphs alone, before the line's runs are asked: not asked in vain.
  std::vector<const LineLayout::Shaped*> alones(count);
  for (std::size_t b = 0; b < count; ++b) {
    const std::u32string_view chars(t.data() + bounds[b], bounds[b + 1] - bounds[b]);
    if (EmojiCandidate(chars)) return false;
    const LineLayout::Shaped& alone = m.Cluster(chars);
    if (alone.none || alone.missing || alone.straight || alone.glyphs.empty()) return false;
    alones[b] = &alone;
  }
  // One level: the runs give the glyphs in the characters' order, read right to left as one run.
  bool odd = false;
  if (option.textDirection() == Qt::RightToLeft || std::any_of(t.begin(), t.end(), OrderingChar)) {
    const std::optional<std::vector<unsigned char>> levels = OrderingLevels(t, option);
    if (!levels || levels->empty() ||
        std::any_of(levels->begin(), levels->end(), [&](unsigned char v) { return v != levels->front(); }))
      return false;
    odd = levels->front() % 2 != 0;
  }
  QList<QGlyphRun> runs = line.glyphRuns();
  runsWalked += t.size();
  if (std::any_of(runs.begin(), runs.end(), [odd](const QGlyphRun& run) { return run.isRightToLeft() != odd; }))
    return false;
  // Runs read right to left come from left to right, each one's glyphs from right to left.
  if (odd) std::reverse(runs.begin(), runs.end());
  glyphs.clear();
  AddGlyphs(m, runs, glyphs);
  from.assign(1, 0);
  double lastShift = 0;
  for (std::size_t b = 0; b < count; ++b) {
    const std::u32string_view chars(t.data() + bounds[b], bounds[b + 1] - bounds[b]);
    const LineLayout::Shaped& alone = *alones[b];
    const std::size_t first = from.back(), size = alone.glyphs.size();
    if (glyphs.size() - first < size) return false;
    // Each of its glyphs alone is one of the line's next ones (in any order: a cluster's glyphs of two
    // faces come face by face), all at one shift from their places alone.
    std::optional<QPointF> shift;
    unsigned used = 0;
    for (const LineLayout::PlacedGlyph& g : alone.glyphs) {
      bool found = false;
      for (std::size_t k = first; !found && k < first + size && k - first < 32; ++k) {
        const RunGlyph& r = glyphs[k];
        if ((used >> (k - first) & 1u) || r.glyph != g.glyph || !r.face || !m.Faces().SameFace(r.face, g.font))
          continue;
        const QPointF d = r.at - g.place;
        if (shift && (std::abs(d.x() - shift->x()) > 1e-6 || std::abs(d.y() - shift->y()) > 1e-6)) continue;
        shift = d;
        used |= 1u << (k - first);
        found = true;
      }
      // A character common to scripts (a space, a digit) takes the face of the letters beside it
      // in the line: its own glyph there.
      if (!found && size == 1 && chars.size() == 1 && glyphs[first].face && !used) {
        const RunGlyph& r = glyphs[first];
        const QString c = QString::fromUcs4(&chars[0], 1);
        quint32 own[2] = {};
        int n = 2;
        if (r.face->glyphIndexesForChars(c.constData(), static_cast<int>(c.size()), own, &n) && n == 1 &&
            own[0] == r.glyph && own[0] != 0) {
          shift = r.at - g.place;
          used = 1;
          found = true;
        }
      }
      if (!found) return false;
    }
    // Each cluster stands on the side of the one before that the line's direction puts it on.
    if (b > 0 && (odd ? shift->x() > lastShift + 1e-6 : shift->x() < lastShift - 1e-6)) return false;
    lastShift = shift->x();
    from.push_back(first + size);
  }
  return from.back() == glyphs.size();
}

// A short part of Arabic letters and spaces, a character a cluster, whose one ask of its line's runs
// gives runs read right to left (their glyphs in the characters' order) of one glyph per character,
// each the glyph and face its letter took in its joining form in parts asked cluster by cluster
// (LayoutProofs::FormGlyphs): each character's glyph is that one. Asking each cluster's runs costs what
// the whole line's do. False for any other part (a ligature, a mark, an alternate form, a form not
// seen yet: each cluster is then asked, and its glyphs seen). Into `glyphs` and `from` as
// AloneClusterGlyphs.
bool FormedLetterGlyphs(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& bounds,
                        const QTextLine& line, std::vector<RunGlyph>& glyphs, std::vector<std::size_t>& from) {
  if (!formedLettersAsked || t.size() < 2 || t.size() >= kWindowedFrom || bounds.size() != t.size() + 1) return false;
  using FormGlyphs = LayoutProofs::FormGlyphs;
  if (!std::all_of(t.begin(), t.end(), FormGlyphs::Formed) || t.find_first_not_of(U' ') == std::u32string::npos)
    return false;
  // Each letter's glyph in its form seen, before the line's runs are asked: not asked in vain.
  thread_local std::vector<unsigned char> forms;
  FormGlyphs::FormsOf(t, forms);
  const FormGlyphs* seen = m.Proofs().LetterForms();
  if (!seen) return false;
  for (std::size_t k = 0; k < t.size(); ++k)
    if (!seen->Of(t[k], forms[k])) return false;
  QList<QGlyphRun> runs = line.glyphRuns();
  runsWalked += t.size();
  // Read right to left (a run a face: the spaces may be the font's own), from left to right: the
  // characters' order is the runs' reversed, each one's glyphs as they come.
  if (std::any_of(runs.begin(), runs.end(), [](const QGlyphRun& run) { return !run.isRightToLeft(); })) return false;
  std::reverse(runs.begin(), runs.end());
  glyphs.clear();
  AddGlyphs(m, runs, glyphs);
  if (glyphs.size() != t.size()) return false;
  from.assign(1, 0);
  for (std::size_t k = 0; k < t.size(); ++k) {
    const FormGlyphs::Seen* s = seen->Of(t[k], forms[k]);
    if (glyphs[k].glyph != s->glyph || glyphs[k].face != s->face) return false;
    from.push_back(k + 1);
  }
  return true;
}

bool LineLayout::GlyphsRightToLeft(const std::u32string& t, std::vector<PlacedGlyph>& glyphs, double& width,
                                   bool again) const {
  const std::size_t met = faces_.FacesMet();
  QTextLayout layout(QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size())), faces_.Font());
  const QTextLine line = OneLine(layout, Qt::RightToLeft);
  if (!line.isValid()) return false;
  QList<QGlyphRun> runs = line.glyphRuns();
  // A face Qt has just loaded may give the first layout from it another face's advances.
  if (again && faces_.FacesMet() != met) return GlyphsRightToLeft(t, glyphs, width, false);
  if (std::any_of(runs.begin(), runs.end(), [](const QGlyphRun& run) { return !run.isRightToLeft(); })) return false;
  std::reverse(runs.begin(), runs.end());
  thread_local std::vector<RunGlyph> found;
  found.clear();
  AddGlyphs(*this, runs, found);
  glyphs.clear();
  glyphs.reserve(found.size());
  for (const RunGlyph& g : found) {
    if (!g.face || g.glyph == 0) return false;
    glyphs.push_back(PlacedGlyph{g.glyph, g.face, g.at - QPointF(0, line.ascent())});
  }
  width = line.horizontalAdvance();
  return true;
}

// Of a part whose clusters were asked one by one: where it is FormedLetterGlyphs' kind, one glyph
// a character and no ligature, the glyph each letter took in its form.
void SeeLetterForms(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& bounds,
                    const std::vector<LineLayout::Piece>& pieces) {
  using FormGlyphs = LayoutProofs::FormGlyphs;
  if (bounds.size() != t.size() + 1 || pieces.size() != t.size() || !std::all_of(t.begin(), t.end(), FormGlyphs::Formed))
    return;
  for (const LineLayout::Piece& piece : pieces)
    if (piece.perChar || piece.owner != LineLayout::kNoOwner || piece.glyphs.size() != 1 || !piece.glyphs[0].font ||
        piece.end != piece.first + 1)
      return;
  thread_local std::vector<unsigned char> forms;
  FormGlyphs::FormsOf(t, forms);
  FormGlyphs& seen = m.Proofs().LetterFormsSeen();
  for (const LineLayout::Piece& piece : pieces)
    seen.See(t[piece.first], forms[piece.first], piece.glyphs[0].glyph, piece.glyphs[0].font);
}

// What a part's layout gives each cluster: its glyphs, from the line's windows or asked of the line.
struct PartLine {
  const std::u32string& t;
  const std::vector<int>& u16;  // each character's index in the layout's text
  const QTextLine& line;
  bool byWindows;
  const std::vector<std::vector<RunGlyph>>& windowed;
  std::vector<RunGlyph> asked;  // reused from cluster to cluster
  // A ligature's glyph goes with its first cluster, which owns the clusters it joins. Its nodes,
  // one a glyph, come from the room of the part's layout and go with it, never one by one.
  std::pmr::map<std::tuple<const QRawFont*, quint32, long, long>, std::size_t> taken;
  // Found as the clusters show alone (AloneClusterGlyphs): the line's glyphs and where each cluster's start.
  std::vector<RunGlyph> lined = {};
  std::vector<std::size_t> linedFrom = {};
  // The first cluster of the ligature the cluster before belongs to (its own first where it is
  // none's): only that one may own a glyph the next cluster shares.
  std::size_t ligatureBefore = LineLayout::kNoOwner;
};

// A joiner or a mark: Qt shapes it in one cluster with what stands before it.
bool ContinuesCluster(char32_t c) {
  const QChar::Category k = QChar::category(c);
  return c == 0x200C || c == LineLayout::kZeroWidthJoiner || k == QChar::Mark_NonSpacing || k == QChar::Mark_Enclosing;
}

// Where a piece starts: where its glyphs advance from. A mark (which advances nothing) may be
// placed beyond its letter, left of it in a right-to-left run, and its ink reaches out of the
// piece as it does out of the part. A piece of marks alone starts at the leftmost. Infinity: it
// has no glyph.
double PieceLeft(const LineLayout& m, std::span<const RunGlyph> found, std::u32string_view chars) {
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
// a line and one on the letter after it, or on a space after it in a face whose glyph classes call
// the mark a base), and Qt draws both. A ligature joins clusters side by side in the text: a glyph
// shared with a cluster further back (Qt's runs of a range about a control may hand two
// noncharacters' boxes at one place) is the piece's own, and so is a face's missing glyph, which no
// font puts in place of several characters (a range beside a mark on a blank may hand two boxes at
// one place), unless the piece is marks or joiners that Qt shapes with the control before them.
void TakeGlyphs(const LineLayout& m, PartLine& l, std::span<const RunGlyph> found, LineLayout::Piece& piece) {
  bool shared = false, own = false, blankOnly = true;
  const std::u32string_view chars(l.t.data() + piece.first, piece.end - piece.first);
  // Whether the glyph is the face's own for a mark of the piece and of the one that took it before.
  const auto markOfBoth = [&](const RunGlyph& g, std::size_t before) {
    return before < piece.first &&
           MarkOfBoth(m, g, chars, std::u32string_view(l.t).substr(before, piece.first - before));
  };
  for (const RunGlyph& g : found) {
    // A character no face has is the missing glyph of the face Qt took for it, which may be that
    // of the script beside it (a noncharacter after N'Ko, an unassigned letter before a Tamil
    // sign, whose sign Qt then puts on a dotted circle): drawn where Qt puts it, in a cluster too.
    if (!g.face) {
      piece.perChar = true;
      continue;
    }
    // The same glyph twice in one place within the piece is the piece's own twice (a mark
    // repeated), not a ligature's.
    auto [where, added] = l.taken.emplace(GlyphKey(g), piece.first);
    if (added || where->second == piece.first || where->second != l.ligatureBefore || Blank(g) ||
        (g.glyph == 0 && !ContinuesCluster(chars[0])) || m.Faces().Mark(g.face, g.glyph, chars) ||
        markOfBoth(g, where->second)) {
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
    const std::span<const RunGlyph> found =
        !l.byWindows ? std::span<const RunGlyph>(l.asked)
        : !l.linedFrom.empty()
            ? std::span<const RunGlyph>(l.lined).subspan(l.linedFrom[b], l.linedFrom[b + 1] - l.linedFrom[b])
            : std::span<const RunGlyph>(l.windowed[b]);
    const std::u32string_view chars(t.data() + piece.first, piece.end - piece.first);
    left = PieceLeft(m, found, chars);
    TakeGlyphs(m, l, found, piece);
    // Qt's range of a sign that starts a cluster of its own (Myanmar's AA) hands the letter before
    // it too, which that letter's piece took: the sign's piece starts where its own glyph does.
    if (piece.owner == LineLayout::kNoOwner && !piece.perChar && piece.glyphs.size() < found.size()) {
      double own = std::numeric_limits<double>::infinity();
      for (const LineLayout::PlacedGlyph& g : piece.glyphs)
        if (!g.font->boundingRect(g.glyph).isEmpty() && !m.Faces().Mark(g.font, g.glyph, chars))
          own = std::min(own, g.place.x());
      if (!std::isinf(own) && own > left) left = own;
    }
  }
  if (controls || !line.isValid()) piece.perChar = true;
  empty = std::isinf(left);
  if (empty) {
    // No glyph: its place is the edge its characters start at, the left one read either way. Where
    // Qt's cluster goes on past the piece (a mark or joiner after a line end), it puts the caret
    // after the piece inside that cluster, a share of the room it gives the line end there: the
    // piece's own trailing edge stands for it.
    left = 0;
    if (line.isValid()) {
      const bool clusterGoesOn =
          piece.end < t.size() && ShowsNothing(t[piece.end - 1]) && ContinuesCluster(t[piece.end]);
      int start = u0, end = clusterGoesOn ? u16[piece.end - 1] : u1;
      left = std::min(line.cursorToX(&start),
                      line.cursorToX(&end, clusterGoesOn ? QTextLine::Trailing : QTextLine::Leading));
    }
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

// A noncharacter, which no face has: Qt draws it as the missing glyph of the face it takes.
bool Noncharacter(char32_t c) { return (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF); }

// Of a piece of one noncharacter past the Basic Multilingual Plane, the box Qt's line puts in a level
// run apart from the paragraph's (Qt draws a box for each UTF-16 half, and the halves may take levels
// of their own, the second that of a run read the other way after it, where a range asked of the line
// puts it at that run's start): it stands where the line's runs have it, and a room left out of the
// line end's run does not move it. None (the glyph count) otherwise.
std::size_t HalfInAnotherRun(const std::u32string& t, const std::vector<int>& u16, const QTextLine& line, bool rtl,
                             const LineLayout::Piece& piece) {
  const std::size_t none = piece.glyphs.size();
  if (piece.end != piece.first + 1 || t[piece.first] <= 0xFFFF || !Noncharacter(t[piece.first]) || none != 2)
    return none;
  const QList<QGlyphRun> runs = line.glyphRuns(u16[piece.first], 2);  // left to right
  if (runs.size() != 2 || runs[0].isRightToLeft() == runs[1].isRightToLeft()) return none;
  const std::size_t right = piece.glyphs[1].place.x() > piece.glyphs[0].place.x() ? 1 : 0;
  return runs[1].isRightToLeft() != rtl ? right : 1 - right;
}

using FaceGlyph = std::pair<const QRawFont*, quint32>;

// A piece's glyph (glyph n of piece k) and where it is looked for on the line.
struct OwnGlyph {
  double x;
  std::size_t k, n;
};

// The pieces' glyphs `own`, all of them `key`, matched to the line's ones alike not yet taken from
// left to right, where the two count as many and stand on one baseline.
void MatchInOrder(FaceGlyph key, std::vector<OwnGlyph>& own, const std::vector<LineLayout::Piece>& pieces,
                  const std::vector<RunGlyph>& all, double ascent, std::vector<bool>& taken,
                  std::vector<std::vector<std::size_t>>& at) {
  std::vector<std::size_t> lined;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!taken[i] && FaceGlyph(all[i].face, all[i].glyph) == key) lined.push_back(i);
  if (own.size() != lined.size()) return;
  std::stable_sort(own.begin(), own.end(), [](const OwnGlyph& a, const OwnGlyph& b) { return a.x < b.x; });
  std::stable_sort(lined.begin(), lined.end(), [&](std::size_t a, std::size_t b) { return all[a].at.x() < all[b].at.x(); });
  bool level = true;  // on the baseline where the piece has it
  for (std::size_t j = 0; j < own.size(); ++j)
    level = level && std::abs(all[lined[j]].at.y() - ascent - pieces[own[j].k].glyphs[own[j].n].place.y()) <= 0.01;
  if (!level) return;
  for (std::size_t j = 0; j < own.size(); ++j) {
    taken[lined[j]] = true;
    at[own[j].k][own[j].n] = lined[j];
  }
}

// Qt draws each noncharacter as its face's missing glyph, one box alike for all, which beside a line
// end a range asked of the line and the line's own runs may place a line end's room apart (a range
// stands it further, the runs only within the line end's item, or its face's glyphs there): a box
// found at a piece's place may be another's. Both keep the boxes in order: each glyph a piece that
// starts with a noncharacter holds (its box, a joiner's on it) is matched, with the same glyph of
// every other piece, to the line's ones not yet taken from left to right, where the two count as
// many and stand on one baseline.
void MatchNoncharacterBoxesInOrder(const std::u32string& t, const std::vector<LineLayout::Piece>& pieces,
                                   const std::vector<bool>& usable, const std::vector<RunGlyph>& all, double ascent,
                                   std::vector<bool>& taken, std::vector<std::vector<std::size_t>>& at) {
  std::vector<FaceGlyph> keys;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    if (usable[k] && Noncharacter(t[pieces[k].first]))
      for (const LineLayout::PlacedGlyph& g : pieces[k].glyphs)
        if (std::find(keys.begin(), keys.end(), FaceGlyph(g.font, g.glyph)) == keys.end()) keys.emplace_back(g.font, g.glyph);
  for (const FaceGlyph& key : keys) {
    std::vector<OwnGlyph> own;
    for (std::size_t k = 0; k < pieces.size(); ++k)
      for (std::size_t n = 0; usable[k] && n < pieces[k].glyphs.size(); ++n) {
        const LineLayout::PlacedGlyph& g = pieces[k].glyphs[n];
        if (FaceGlyph(g.font, g.glyph) == key) own.push_back({pieces[k].left + g.place.x(), k, n});
      }
    MatchInOrder(key, own, pieces, all, ascent, taken, at);
  }
}

// Where a line keeps a character that shows nothing (a paragraph separator in a line that its
// characters order), Qt draws the line with it taking no room, but may place the glyphs of a range
// asked of the line further right, as if it took a space's: each piece goes where the line's own
// runs have its first glyph, the one in its place, else the nearest left of it.
void PlaceBesideSeparators(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                           std::vector<LineLayout::Piece>& pieces, const QTextLine& line, LineRuns& runs, bool rtl) {
  std::vector<RunGlyph> all;
  AddGlyphs(m, runs.Get(), all);
  std::vector<bool> taken(all.size(), false);
  std::vector<bool> placed(pieces.size(), false);
  // The boxes of noncharacters, which their places may mistake for one another, go in order.
  std::vector<bool> usable(pieces.size());
  std::vector<std::vector<std::size_t>> at(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    usable[k] = !pieces[k].glyphs.empty() && !pieces[k].perChar && pieces[k].owner == LineLayout::kNoOwner;
    at[k].assign(pieces[k].glyphs.size(), all.size());
  }
  MatchNoncharacterBoxesInOrder(t, pieces, usable, all, line.ascent(), taken, at);
  for (std::size_t k = 0; k < pieces.size(); ++k)
    if (usable[k] && at[k][0] < all.size()) {
      LineLayout::Piece& piece = pieces[k];
      placed[k] = true;
      piece.left = all[at[k][0]].at.x() - piece.glyphs[0].place.x();
      const std::size_t apart = HalfInAnotherRun(t, u16, line, rtl, piece);
      if (apart < piece.glyphs.size() && at[k][apart] < all.size())
        piece.glyphs.begin()[apart].place.rx() = all[at[k][apart]].at.x() - piece.left;
    }
  // Where the range put the first glyph of each piece placed by its nearest glyph below, and which
  // pieces were so placed.
  std::vector<double> from(pieces.size());
  std::vector<bool> nearest(pieces.size(), false);
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      LineLayout::Piece& piece = pieces[k];
      if (placed[k] || piece.glyphs.empty() || piece.perChar || piece.owner != LineLayout::kNoOwner) continue;
      const LineLayout::PlacedGlyph& g = piece.glyphs[0];
      const double x = piece.left + g.place.x();
      std::size_t best = all.size();
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (taken[i] || all[i].glyph != g.glyph || all[i].face != g.font) continue;
        const double at = all[i].at.x();
        if (pass == 0 ? std::abs(at - x) < 0.01 : at < x && (best == all.size() || at > all[best].at.x())) best = i;
      }
      if (best == all.size()) continue;
      taken[best] = placed[k] = nearest[k] = true;
      from[k] = x;
      piece.left += all[best].at.x() - x;
    }
  // Pieces of one glyph keep their order: where the range of one stands in the place of another's
  // (two N'Ko digits, the range of each a line end's room further), each goes to the line's glyph
  // that its order gives it.
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!nearest[k]) continue;
    const LineLayout::PlacedGlyph& g = pieces[k].glyphs[0];
    std::vector<std::size_t> same;
    for (std::size_t j = k; j < pieces.size(); ++j)
      if (nearest[j] && pieces[j].glyphs[0].glyph == g.glyph && pieces[j].glyphs[0].font == g.font) same.push_back(j);
    if (same.size() < 2) continue;
    std::vector<double> at;
    for (const std::size_t j : same) {
      at.push_back(pieces[j].left + pieces[j].glyphs[0].place.x());
      nearest[j] = false;
    }
    std::sort(at.begin(), at.end());
    std::stable_sort(same.begin(), same.end(), [&](std::size_t a, std::size_t b) { return from[a] < from[b]; });
    for (std::size_t n = 0; n < same.size(); ++n) {
      LineLayout::Piece& piece = pieces[same[n]];
      piece.left += at[n] - (piece.left + piece.glyphs[0].place.x());
    }
  }
}

// The leading and trailing carets of character i.
std::pair<double, double> CaretsOf(const std::vector<int>& u16, const QTextLine& line, std::size_t i) {
  int leading = u16[i], trailing = leading;
  return {line.cursorToX(&leading), line.cursorToX(&trailing, QTextLine::Trailing)};
}

// Read right to left beside a line end, the line's runs may stand glyphs a line end's room from
// where Qt draws them, and a range asked of the line from either: a glyph found at a piece's place
// may be a neighbour's (two joiners' blank glyphs, a box's). The carets are where Qt draws, in the
// order the runs keep: each glyph not yet matched goes, with the same glyph of every other piece,
// to the line's ones not yet taken from left to right, ordered by where the piece's carets put it,
// where the two count as many and stand on one baseline.
void MatchGlyphsInCaretOrder(const std::vector<int>& u16, const QTextLine& line,
                             const std::vector<LineLayout::Piece>& pieces, const std::vector<bool>& usable,
                             const std::vector<RunGlyph>& all, double ascent, std::vector<bool>& taken,
                             std::vector<std::vector<std::size_t>>& at) {
  std::map<FaceGlyph, std::vector<OwnGlyph>> own;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!usable[k]) continue;
    // Not a piece whose carets fall on one place (where two level runs meet), which they do not order.
    const auto [a, b] = CaretsOf(u16, line, pieces[k].first);
    if (std::abs(a - b) < 0.5) continue;
    for (std::size_t n = 0; n < pieces[k].glyphs.size(); ++n) {
      const LineLayout::PlacedGlyph& g = pieces[k].glyphs[n];
      if (at[k][n] >= all.size()) own[FaceGlyph(g.font, g.glyph)].push_back({std::min(a, b) + g.place.x(), k, n});
    }
  }
  for (auto& [key, glyphs] : own) {
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const OwnGlyph& a, const OwnGlyph& b) { return a.x < b.x; });
    bool apart = true;  // no two pieces' glyphs at one place, whose order the carets do not tell
    for (std::size_t j = 1; j < glyphs.size(); ++j)
      apart = apart && (glyphs[j].k == glyphs[j - 1].k || glyphs[j].x - glyphs[j - 1].x >= 0.5);
    if (apart) MatchInOrder(key, glyphs, pieces, all, ascent, taken, at);
  }
}

// Qt's shaping keeps a joiner with the letter before it, and a mark with the control or space
// before it, in one cluster, which the pieces (graphemes) part; its glyph runs of a range of a line
// that orders its characters then give the range's glyphs elsewhere than its drawing of the whole
// line puts them, or give a glyph of the cluster's other piece as the range's own. The line's own
// runs are what Qt draws: each glyph of such a piece goes where they have it (one in its place
// first, else the nearest that no piece has in its place); one they have nowhere left is not drawn.
// The piece then starts where its first glyph that shows something and is no mark does.
void PutAtLinesGlyphs(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                      std::vector<LineLayout::Piece>& pieces, const QTextLine& line, LineRuns& runs, bool rtl) {
  const bool lineEnds = std::any_of(t.begin(), t.end(), ShowsNothing);
  const auto usable = [](const LineLayout::Piece& piece) {
    return !piece.glyphs.empty() && !piece.perChar && piece.owner == LineLayout::kNoOwner;
  };
  // Pieces are in logical order here.
  // Beside a line end, Qt's ranges of a box and the marks or joiners on it, one cluster whose glyphs
  // come mark first (read right to left, or a mark set over a box of its face read left to right),
  // hand the box's range the marks' glyphs and the marks' range the box's: each piece takes back
  // its own.
  if (lineEnds)
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
      LineLayout::Piece& box = pieces[k];
      LineLayout::Piece& on = pieces[k + 1];
      if (!usable(box) || !usable(on) || box.end != on.first || !ContinuesCluster(t[on.first]) ||
          QChar::isLetterOrNumber(t[box.first]) || QChar::category(t[box.first]) == QChar::Separator_Space)
        continue;
      const auto marks = [&](const LineLayout::PlacedGlyph& g) {
        return !g.font || g.font->boundingRect(g.glyph).isEmpty() ||
               m.Faces().Mark(g.font, g.glyph, std::u32string_view(t.data() + on.first, on.end - on.first));
      };
      if (!std::all_of(box.glyphs.begin(), box.glyphs.end(), marks) ||
          std::all_of(on.glyphs.begin(), on.glyphs.end(), marks))
        continue;
      // Read left to right, only where the marks' range was handed the box itself.
      if (!rtl && std::none_of(on.glyphs.begin(), on.glyphs.end(), [](const LineLayout::PlacedGlyph& g) { return g.glyph == 0; }))
        continue;
      LineLayout::GlyphList boxes, own;
      for (const LineLayout::Piece* piece : {&box, &on})
        for (LineLayout::PlacedGlyph g : piece->glyphs) {
          g.place.rx() += piece->left;
          LineLayout::GlyphList& to = marks(g) ? own : boxes;
          // The same mark handed to both ranges at one place is one glyph.
          if (std::none_of(to.begin(), to.end(), [&](const LineLayout::PlacedGlyph& h) {
                return h.font == g.font && h.glyph == g.glyph && std::abs(h.place.x() - g.place.x()) < 0.01;
              }))
            to.push_back(g);
        }
      for (LineLayout::PlacedGlyph& g : boxes) g.place.rx() -= box.left;
      for (LineLayout::PlacedGlyph& g : own) g.place.rx() -= on.left;
      box.glyphs = std::move(boxes);
      on.glyphs = std::move(own);
    }
  // A mark or joiner on a space, a box or a control: Qt's glyphs of that cluster read right to left
  // come mark first, and its runs of a range before the cluster then leave out the cluster's room.
  // Not beside line ends, whose passes put the pieces where the line's runs have them. A spacing
  // vowel sign (Tamil's O before an anusvara) is no blank: it and the marks after it stand on its
  // letter.
  std::size_t blankTo = 0;  // the pieces up to the last that holds such a mark or joiner
  // Only what stands before a line separator is in Qt's line.
  const auto shown = t.begin() + static_cast<std::ptrdiff_t>(std::min(t.find(kLineSeparator), t.size()));
  if (std::none_of(t.begin(), shown, ShowsNothing)) {
    char32_t base = U' ';
    for (std::size_t k = 0; k < pieces.size(); ++k)
      for (std::size_t i = pieces[k].first; i < pieces[k].end; ++i)
        if (QChar::category(t[i]) == QChar::Mark_SpacingCombining)
          continue;
        else if (!ContinuesCluster(t[i]))
          base = t[i];
        else if (i > 0 && !QChar::isLetterOrNumber(base))
          blankTo = k + 1;
  }
  std::vector<bool> cut(pieces.size(), false);
  bool any = false;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const LineLayout::Piece& piece = pieces[k];
    const bool joiner = std::any_of(t.begin() + static_cast<std::ptrdiff_t>(piece.first),
                                    t.begin() + static_cast<std::ptrdiff_t>(piece.end),
                                    [](char32_t c) { return c == 0x200C || c == LineLayout::kZeroWidthJoiner; });
    const bool startsWithMark = ContinuesCluster(t[piece.first]);
    // Not where the piece after it was taken as a ligature's: the two are not placed apart.
    const bool markAfter = piece.end < t.size() && ContinuesCluster(t[piece.end]) && k + 1 < pieces.size() &&
                           pieces[k + 1].owner == LineLayout::kNoOwner;
    cut[k] = usable(piece) && (joiner || startsWithMark || markAfter || k < blankTo);
    any = any || cut[k];
  }
  if (!any) return;
  std::vector<RunGlyph> all;
  AddGlyphs(m, lineEnds ? runs.Get() : line.glyphRuns(), all);
  const double ascent = line.ascent();
  std::vector<bool> taken(all.size(), false);
  std::vector<std::vector<std::size_t>> at(pieces.size());
  // Where each piece's glyphs are looked for: where its range put them, or, beside a mark or joiner
  // on a blank, from where its carets put it, which that range leaves out.
  std::vector<double> from(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    at[k].assign(pieces[k].glyphs.size(), all.size());
    from[k] = pieces[k].left;
    // So too, read right to left beside a line end, any piece: a range stands its room further.
    if (!(rtl && lineEnds && usable(pieces[k])) && (!cut[k] || k >= blankTo)) continue;
    int leading = u16[pieces[k].first], trailing = leading;
    const double a = line.cursorToX(&leading), b = line.cursorToX(&trailing, QTextLine::Trailing);
    if (std::abs(a - b) >= 0.5) from[k] = std::min(a, b);
  }
  if (lineEnds) {
    std::vector<bool> usableK(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) usableK[k] = usable(pieces[k]);
    MatchNoncharacterBoxesInOrder(t, pieces, usableK, all, ascent, taken, at);
    if (rtl) MatchGlyphsInCaretOrder(u16, line, pieces, usableK, all, ascent, taken, at);
  }
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (!usable(pieces[k]) || (pass == 1 && !cut[k])) continue;
      for (std::size_t n = 0; n < pieces[k].glyphs.size(); ++n) {
        if (at[k][n] < all.size()) continue;
        const LineLayout::PlacedGlyph& g = pieces[k].glyphs[n];
        const double x = from[k] + g.place.x();
        std::size_t best = all.size();
        for (std::size_t i = 0; i < all.size(); ++i) {
          if (taken[i] || all[i].glyph != g.glyph || all[i].face != g.font ||
              std::abs(all[i].at.y() - ascent - g.place.y()) > 0.01)
            continue;
          const double d = std::abs(all[i].at.x() - x);
          if (pass == 0 ? d < 0.01 : best == all.size() || d < std::abs(all[best].at.x() - x)) best = i;
        }
        if (best == all.size()) continue;
        taken[best] = true;
        at[k][n] = best;
      }
    }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!cut[k]) continue;
    LineLayout::Piece& piece = pieces[k];
    const std::u32string_view chars(t.data() + piece.first, piece.end - piece.first);
    std::vector<RunGlyph> kept;
    for (std::size_t n = 0; n < piece.glyphs.size(); ++n)
      if (at[k][n] < all.size()) kept.push_back(all[at[k][n]]);
    // A format character's blank glyph may stand apart from its letter: the letter's place counts.
    // A space's blank glyph is its own and takes room: a piece that starts with one (joiners on it
    // that Qt draws on a dotted circle) starts where it does.
    const bool spaceFirst = QChar::category(chars[0]) == QChar::Separator_Space;
    std::vector<RunGlyph> inked;
    std::copy_if(kept.begin(), kept.end(), std::back_inserter(inked), [&](const RunGlyph& g) {
      return (spaceFirst || !Blank(g)) && !m.Faces().Mark(g.face, g.glyph, chars);
    });
    const double left = kept.empty() ? piece.left : PieceLeft(m, inked.empty() ? kept : inked, chars);
    piece.glyphs.clear();
    for (const RunGlyph& g : kept) piece.glyphs.push_back({g.glyph, g.face, g.at - QPointF(left, ascent)});
    piece.left = left;
    // Read right to left beside a line end, the line's runs stand a mark or joiner that starts a
    // piece further by the room the line end's glyph has in its item, which Qt's drawing gives none:
    // where its carets fall on one place, it stands there.
    if (rtl && lineEnds && !kept.empty() && ContinuesCluster(chars[0])) {
      int leading = u16[piece.first], trailing = leading;
      const double a = line.cursorToX(&leading), b = line.cursorToX(&trailing, QTextLine::Trailing);
      if (std::abs(a - b) < 0.01) piece.left = a;
    }
  }
}

// A piece of marks or joiners alone after a control, drawn by a face of its own rather than as a
// box: Qt shapes it with the control, where its runs put it.
bool MarksAlone(const LineLayout& m, const std::u32string& t, const LineLayout::Piece& piece) {
  return piece.first > 0 && (ShowsNothing(t[piece.first - 1]) || ControlBox(t[piece.first - 1])) &&
         std::all_of(t.begin() + static_cast<std::ptrdiff_t>(piece.first),
                     t.begin() + static_cast<std::ptrdiff_t>(piece.end), ContinuesCluster) &&
         std::none_of(piece.glyphs.begin(), piece.glyphs.end(),
                      [&](const LineLayout::PlacedGlyph& g) { return g.glyph == 0 || m.Faces().DrawsBoxes(g.font); });
}

// How far a piece's glyphs advance from its left.
double GlyphsAdvance(const LineLayout::GlyphList& glyphs) {
  double end = 0;
  for (const LineLayout::PlacedGlyph& g : glyphs)
    if (g.font) end = std::max(end, g.place.x() + g.font->advancesForGlyphIndexes(QList<quint32>{g.glyph}).value(0).x());
  return end;
}

// Whether the carets of a piece's first character fall on one place and the piece stands there.
bool AtOneCaret(const std::vector<int>& u16, const QTextLine& line, const LineLayout::Piece& piece) {
  const auto [a, b] = CaretsOf(u16, line, piece.first);
  return std::abs(a - b) < 0.01 && std::abs(piece.left - a) < 0.01;
}

// The line's runs may also leave a space's room after such a character, before the words read
// right to left that precede it, which Qt's drawing and width leave out: where the carets say the
// piece nearest right of the character starts at it, that piece and all right of it go left by the
// room.
void LeaveOutRoomBesideSeparators(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                                  const QTextLine& line, bool rtl, std::vector<LineLayout::Piece>& pieces) {
  const auto nothing = [&t](const LineLayout::Piece& p) {
    return std::all_of(t.begin() + static_cast<std::ptrdiff_t>(p.first), t.begin() + static_cast<std::ptrdiff_t>(p.end),
                       ShowsNothing);
  };
  std::vector<std::size_t> separators;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    if (nothing(pieces[k])) separators.push_back(k);
  // Whether piece `j` is the run's next character after piece `last` (the one before it read right
  // to left, after it read left to right), past characters that show nothing between.
  const auto nextInRun = [&](std::size_t j, std::size_t last) {
    const auto between = [&](std::size_t from, std::size_t to) {
      return from <= to && std::all_of(t.begin() + static_cast<std::ptrdiff_t>(from),
                                       t.begin() + static_cast<std::ptrdiff_t>(to), ShowsNothing);
    };
    return between(pieces[j].end, pieces[last].first) || between(pieces[last].end, pieces[j].first);
  };
  // From left to right, so that each finds the room of its own only.
  std::sort(separators.begin(), separators.end(),
            [&](std::size_t a, std::size_t b) { return pieces[a].left < pieces[b].left; });
  for (const std::size_t k : separators) {
    const double x = pieces[k].left;
    std::size_t next = pieces.size();
    for (std::size_t j = 0; j < pieces.size(); ++j)
      if (!pieces[j].glyphs.empty() && !nothing(pieces[j]) && pieces[j].left > x - 0.01 &&
          (next == pieces.size() || pieces[j].left < pieces[next].left))
        next = j;
    if (next == pieces.size() || pieces[next].left < x + 0.01) continue;
    int a = u16[pieces[next].first], b = u16[pieces[next].end];
    if (std::abs(std::min(line.cursorToX(&a), line.cursorToX(&b)) - x) > 0.01) continue;
    const double from = pieces[next].left, room = from - x;
    // The room is only within the separator's run: a run after it that the line's runs already
    // put in place overlaps the shifted run's end by the room, and it and what follows stay.
    std::vector<std::size_t> right;
    for (std::size_t j = 0; j < pieces.size(); ++j)
      if (!nothing(pieces[j]) && pieces[j].left >= from - 0.01) right.push_back(j);
    std::stable_sort(right.begin(), right.end(),
                     [&](std::size_t a, std::size_t b) { return pieces[a].left < pieces[b].left; });
    double end = from;
    std::size_t last = next;  // the run's piece shifted last
    for (std::size_t i = 0; i < right.size(); ++i) {
      // Of pieces at one place, the run's next character (the one before it read right to left,
      // after it read left to right) first.
      for (std::size_t n = i + 1; n < right.size() && pieces[right[n]].left < pieces[right[i]].left + 0.5; ++n)
        if (nextInRun(right[n], last)) {
          std::swap(right[i], right[n]);
          break;
        }
      LineLayout::Piece& piece = pieces[right[i]];
      const std::size_t apart = HalfInAnotherRun(t, u16, line, rtl, piece);
      LineLayout::GlyphList inRun;
      for (std::size_t n = 0; n < piece.glyphs.size(); ++n)
        if (n != apart) inRun.push_back(piece.glyphs[n]);
      const double advance = GlyphsAdvance(inRun);  // a mark's none: it may stand on its letter
      if (advance > 0) {
        if (piece.left < end - 0.5) break;
        end = std::max(end, piece.left + advance);
        last = right[i];
      }
      // Read right to left, a mark or joiner that starts a piece stands at its carets already where
      // they fall on one place (PutAtLinesGlyphs put it there, where Qt draws it): it keeps it.
      if (rtl && ContinuesCluster(t[piece.first]) && AtOneCaret(u16, line, piece)) continue;
      piece.left -= room;
      if (apart < piece.glyphs.size()) piece.glyphs.begin()[apart].place.rx() += room;
      // A mark after a joiner on a letter, in another face than the letter's (the joiner parts it from
      // the letter's face), the line's runs put where Qt draws it already: it keeps its place.
      const std::u32string_view chars(t.data() + piece.first, piece.end - piece.first);
      const bool afterJoiner = chars.size() > 2 && QChar::isLetter(chars[0]) && (chars[1] == 0x200C || chars[1] == LineLayout::kZeroWidthJoiner);
      if (!afterJoiner) continue;
      const auto letter = std::find_if(piece.glyphs.begin(), piece.glyphs.end(), [&](const LineLayout::PlacedGlyph& g) {
        return g.font && !g.font->boundingRect(g.glyph).isEmpty() && !m.Faces().Mark(g.font, g.glyph, chars);
      });
      if (letter != piece.glyphs.end())
        for (LineLayout::PlacedGlyph& g : piece.glyphs)
          if (g.font && g.font != letter->font && m.Faces().Mark(g.font, g.glyph, chars)) g.place.rx() += room;
    }
  }
}

// In a line read left to right that keeps characters that show nothing, Qt draws marks alone after
// a control (shaped in one cluster with it), where they read left to right, right after the
// control, where its own runs put them elsewhere (past a run read right to left beside them): a
// piece of such marks stands at the trailing edge of the control's piece before it. So do the marks
// after a joiner there, whose blank glyph, shaped with the control, the runs put the control's room
// left of them.
void PutMarksAfterTheirControls(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                                const QTextLine& line, std::vector<LineLayout::Piece>& pieces) {
  // Pieces are in logical order here.
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    LineLayout::Piece& piece = pieces[k];
    const LineLayout::Piece& control = pieces[k - 1];
    if (control.end != piece.first || piece.glyphs.empty() || !MarksAlone(m, t, piece)) continue;
    const QList<QGlyphRun> runs = line.glyphRuns(u16[piece.first], u16[piece.end] - u16[piece.first]);
    if (std::any_of(runs.begin(), runs.end(), [](const QGlyphRun& r) { return r.isRightToLeft(); })) continue;
    // Marks shaped with a control's box in its face stand over it, where the line's runs put them.
    if (!control.perChar && std::any_of(control.glyphs.begin(), control.glyphs.end(), [&](const LineLayout::PlacedGlyph& c) {
          return c.glyph == 0 && std::any_of(piece.glyphs.begin(), piece.glyphs.end(),
                             [&](const LineLayout::PlacedGlyph& g) { return m.Faces().SameFace(c.font, g.font); });
        }))
      continue;
    // A control drawn by a glyph ends where its trailing caret does. The line's runs may put its
    // glyph further: a face other than the line end's before it in one item (a fallback face whose
    // map has the controls, once Qt's faces hold it, a blank glyph of no advance) stands past the
    // line end's advance, which Qt's drawing gives none.
    double edge = control.left;
    if (!control.perChar) {
      int trailing = u16[control.end - 1];
      edge = line.cursorToX(&trailing, QTextLine::Trailing);
    }
    piece.left = edge;
    double inked = std::numeric_limits<double>::infinity();
    for (const LineLayout::PlacedGlyph& g : piece.glyphs)
      if (!g.font->boundingRect(g.glyph).isEmpty()) inked = std::min(inked, g.place.x());
    if (std::isinf(inked)) continue;
    for (LineLayout::PlacedGlyph& g : piece.glyphs)
      if (!g.font->boundingRect(g.glyph).isEmpty()) g.place.rx() -= inked;
  }
}

// Where a line read right to left keeps characters that show nothing, its runs may still leave the
// room of one after the characters before it (left of it in the run), and so may a range asked of
// the line, by a face's advance for it (a fallback face's, a box face's), where Qt's drawing and its
// carets give it none. A piece whose first character the carets give an edge on either side (not
// one where two level runs meet, where both carets fall on one place) goes where they have it, from
// its first character's leading edge to its last one's trailing edge (a sign in another run, two
// non-joiners each on a dotted circle, a ligature's with the pieces it joins); a piece of marks
// alone keeps its place.
void PutAtCaretsBesideSeparators(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                                 const QTextLayout& layout, const QTextLine& line, bool rtl,
                                 std::vector<LineLayout::Piece>& pieces) {
  // Of each ligature's owner, the last character it joins.
  std::vector<std::size_t> joinedTo(t.size(), 0);
  for (const LineLayout::Piece& piece : pieces)
    if (piece.owner < joinedTo.size()) joinedTo[piece.owner] = std::max(joinedTo[piece.owner], piece.end - 1);
  struct Move {
    std::size_t piece;
    double left, right;  // the carets' edges
  };
  std::vector<Move> moves;
  std::vector<std::pair<double, double>> settled;  // edges of pieces that stand at their carets
  std::vector<std::size_t> atOnePlace;  // letters read right to left whose carets fall on one place
  const auto rightToLeft = [&t](std::size_t i) {
    const QChar::Direction d = DirectionOf(t[i]);
    return d == QChar::DirR || d == QChar::DirAL;
  };
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const LineLayout::Piece& piece = pieces[k];
    if (piece.glyphs.empty() || piece.perChar || piece.owner != LineLayout::kNoOwner) continue;
    const std::u32string_view chars(t.data() + piece.first, piece.end - piece.first);
    // The piece stands where its first glyph that is no mark does, or, its glyphs all at its left
    // (a box face's), where they do.
    const auto mark = [&](const LineLayout::PlacedGlyph& g) { return m.Faces().Mark(g.font, g.glyph, chars); };
    const bool atLeft = std::all_of(piece.glyphs.begin(), piece.glyphs.end(),
                                    [](const LineLayout::PlacedGlyph& g) { return g.place.x() == 0; });
    if (!atLeft && std::all_of(piece.glyphs.begin(), piece.glyphs.end(), mark)) continue;
    // Nor marks or a joiner after a control, which Qt shapes with it: they stand where the line's
    // runs have them, where the carets give the control's room.
    if (MarksAlone(m, t, piece)) continue;
    // A piece of several of Qt's clusters in one of its graphemes ends at its last one's trailing
    // caret, where that is the leading one of what follows (a character inside a cluster may take
    // the next one's carets). A character a caret may stand before (a joiner Qt leaves on its own
    // between two runs) is no end of the piece's room. Only read right to left: in a paragraph read
    // left to right a run read the other way inside it gives its characters' carets otherwise.
    std::size_t last = std::max(piece.first, joinedTo[piece.first]);
    if (rtl && piece.end - 1 > last && !layout.isValidCursorPosition(u16[piece.end - 1])) {
      int end = u16[piece.end - 1], after = u16[piece.end];
      if (std::abs(line.cursorToX(&end, QTextLine::Trailing) - line.cursorToX(&after)) < 0.5) last = piece.end - 1;
    }
    int leading = u16[piece.first], trailing = u16[last];
    const double a = line.cursorToX(&leading), b = line.cursorToX(&trailing, QTextLine::Trailing);
    if (std::abs(a - b) < 0.5) {
      if (rightToLeft(piece.first)) atOnePlace.push_back(k);
      continue;
    }
    // Carets that read against the character's own direction are a neighbour's (a digit that ends
    // a number before a control at the paragraph's level): the piece stays where the line drew it.
    const QChar::Direction d = DirectionOf(t[piece.first]);
    const bool leftToRight = d == QChar::DirL || d == QChar::DirEN || d == QChar::DirAN;
    if (leftToRight ? a > b : (d == QChar::DirR || d == QChar::DirAL) && a < b) continue;
    if (std::abs(piece.left - std::min(a, b)) < 0.5) {
      settled.emplace_back(std::min(a, b), std::max(a, b));
      continue;
    }
    // Glyphs further apart than the carets' edges (a character Qt draws twice, apart) stand where
    // the line drew them.
    const auto [lo, hi] = std::minmax_element(piece.glyphs.begin(), piece.glyphs.end(),
                                              [](const LineLayout::PlacedGlyph& p, const LineLayout::PlacedGlyph& q) {
                                                return p.place.x() < q.place.x();
                                              });
    if (hi->place.x() - lo->place.x() > std::abs(a - b) + 0.5) continue;
    moves.push_back({k, std::min(a, b), std::max(a, b)});
  }
  // Nor where a piece that stands at its own carets is: about the edges of runs at other levels
  // (a digit after a noncharacter in a word read left to right) the carets of a character may give
  // a place that is not where Qt draws it.
  std::sort(settled.begin(), settled.end());
  // A moved piece's place, by its first character; the pieces of its ligature go with it.
  std::vector<std::optional<double>> movedTo;
  for (const Move& move : moves) {
    auto at = std::lower_bound(settled.begin(), settled.end(), std::pair(move.right - 0.5, 0.0));
    if (at != settled.begin() && std::prev(at)->second > move.left + 0.5) continue;
    if (movedTo.empty()) movedTo.resize(t.size());
    movedTo[pieces[move.piece].first] = move.left;
  }
  if (movedTo.empty()) return;
  // A letter read right to left whose carets fall on one place (the first of its run, after a box
  // read the other way) goes with the letter after it in its run, by as much.
  for (auto k = atOnePlace.rbegin(); k != atOnePlace.rend(); ++k) {
    const std::size_t next = *k + 1;
    if (next >= pieces.size() || pieces[next].first != pieces[*k].end || !rightToLeft(pieces[next].first) ||
        !movedTo[pieces[next].first] || movedTo[pieces[*k].first])
      continue;
    movedTo[pieces[*k].first] = pieces[*k].left + (*movedTo[pieces[next].first] - pieces[next].left);
  }
  for (LineLayout::Piece& piece : pieces) {
    const std::size_t by = piece.owner < movedTo.size() ? piece.owner : piece.first;
    if (movedTo[by]) piece.left = *movedTo[by];
  }
}

// Qt hangs the spaces and controls that end its line before a line separator beyond the line's end
// (left of its start, read right to left), outside its width, and draws no glyph for most of them:
// the pieces without a glyph stand at the line's edge, so that they take no room.
void KeepInLineBeforeLineSeparator(std::vector<LineLayout::Piece>& pieces, const QTextLine& line) {
  const double end = line.horizontalAdvance();
  for (LineLayout::Piece& piece : pieces)
    if (piece.glyphs.empty() || piece.perChar) piece.left = std::clamp(piece.left, 0.0, end);
}

// A space or control that Qt's line may end at before a line separator, hanging outside the line.
bool HangsBeforeLineSeparator(char32_t c) { return QChar::isSpace(c) && QChar::decompositionTag(c) != QChar::NoBreak; }

// Qt's clusters that hang before a line separator: from the first character that hangs (the
// separator where none does) to the end of the first such cluster. `laidOut`: found by a layout,
// where a space or control is followed, among the characters that may hang, by another.
struct HangingClusters {
  std::size_t from, firstEnd;
  bool laidOut = false;
};

// Qt's line hangs the clusters before a line separator that each start with a space or control,
// whole: a joiner or mark after a space, which its shaping keeps in the space's cluster, hangs with
// it, and a non-joiner, a cluster of its own, ends what hangs. Clusters are Qt's shaping's (of its
// faces), found in a layout of the text as one line, where no line end cuts them.
HangingClusters QtHangingClusters(const LineLayout& m, const std::u32string& t, std::size_t separator) {
  HangingClusters out{separator, separator};
  while (out.from > 0 && HangsBeforeLineSeparator(t[out.from - 1])) --out.from;
  if (out.from < separator) out.firstEnd = out.from + 1;
  // Only where a space or control is followed, among the characters that may hang, by another.
  std::size_t from = separator;
  bool joined = false;
  while (from > 0 && !QChar::isLetterOrNumber(t[from - 1]) && !QChar::isPunct(t[from - 1])) {
    joined = joined || (from < separator && HangsBeforeLineSeparator(t[from - 1]) && !HangsBeforeLineSeparator(t[from]));
    --from;
  }
  if (!joined) return out;
  // Read left to right, whatever the line's way: a range of a run read right to left may be handed
  // glyphs of its neighbours. The whole text, with spaces for its line separators, which end no
  // line there: the faces Qt takes follow the scripts about a character, past the separator too.
  QString whole;
  std::vector<int> u16(t.size() + 1);
  for (std::size_t i = 0; i < t.size(); ++i) {
    u16[i] = static_cast<int>(whole.size());
    AppendToLayoutText(whole, t[i] == kLineSeparator ? U' ' : t[i]);
  }
  u16[t.size()] = static_cast<int>(whole.size());
  QTextLayout before(whole, m.Faces().Font());
  const QTextLine line = OneLine(before, Qt::LeftToRight);
  if (!line.isValid()) return out;
  out = {separator, separator, true};
  const auto glyphsOf = [&](std::size_t i) {
    std::vector<RunGlyph> found;
    AddGlyphs(m, line.glyphRuns(u16[i], u16[i + 1] - u16[i]), found);
    return found;
  };
  // The range of a character of a cluster but its last holds the cluster's first glyph alone (or
  // nothing), which the last one's holds with the rest: a blank glyph of a joiner that ends one
  // cluster may stand where a space's after it does, at one place, in another.
  const auto within = [](const std::vector<RunGlyph>& some, const std::vector<RunGlyph>& all) {
    return !some.empty() && std::all_of(some.begin(), some.end(), [&](const RunGlyph& x) {
      return std::any_of(all.begin(), all.end(), [&](const RunGlyph& y) {
        return x.glyph == y.glyph && x.face == y.face && x.at == y.at;
      });
    });
  };
  // Qt keeps a line end in the font's own face, glyph or none: marks or a joiner after it in that
  // face are one cluster with it, whose glyphs the ranges of the line end and of the joiners
  // before the last do not hand. Not a non-joiner, which its shaping keeps a cluster of its own.
  const auto onLineEnd = [&](std::size_t i, const std::vector<RunGlyph>& own, const std::vector<RunGlyph>& after) {
    return own.empty() && !after.empty() && ContinuesCluster(t[i + 1]) && t[i + 1] != 0x200C &&
           (ContinuesCluster(t[i]) ||
            (ShowsNothing(t[i]) && m.Faces().SameFace(after[0].face, m.Faces().KeptFace(m.Faces().Raw(), false))));
  };
  // Qt's hanging clusters, from the separator back: each that starts with a space or control.
  std::vector<RunGlyph> next = separator > from ? glyphsOf(separator - 1) : std::vector<RunGlyph>{};
  for (std::size_t end = separator; end > from;) {
    std::size_t start = end - 1;
    std::vector<RunGlyph> glyphs = std::move(next);
    next.clear();
    while (start > 0 && (within(next = glyphsOf(start - 1), glyphs) || onLineEnd(start - 1, next, glyphs))) --start;
    if (!HangsBeforeLineSeparator(t[start])) break;
    out.from = start;
    out.firstEnd = end;
    end = start;
  }
  return out;
}

// Qt's line before a line separator is as long as its characters up to the first that hangs, and
// one more for the separator; it draws only the clusters that end before the one that holds the
// character where that length ends. The hanging spaces and controls after the first take no glyph
// of the line's runs, but where the first is one cluster with what follows it (a joiner, a mark, a
// tag in its face), the runs hold that cluster's glyphs and Qt draws none of them, nor any of the
// clusters after it (a box): their pieces keep no glyph either.
void HideClusterAcrossLineEnd(const std::u32string& t, const std::vector<int>& u16, const HangingClusters& hanging,
                              std::size_t separator, const QTextLine& drawn, std::vector<LineLayout::Piece>& pieces) {
  if (!hanging.laidOut) return;
  const std::size_t hangFrom = hanging.from, firstEnd = hanging.firstEnd;
  // Where the first is a cluster of its own, the length ends at the next, which the line's runs may
  // hold glyphs of where it laid out a zero-width space in place of a line end before them (a box
  // after a paragraph separator): Qt draws none from there.
  if (firstEnd <= hangFrom + 1) {
    for (LineLayout::Piece& piece : pieces)
      if (piece.first >= firstEnd && piece.first < separator) {
        piece.glyphs.clear();
        piece.perChar = false;
      }
    return;
  }
  // Nor does it take room in its item: read right to left, the characters before it in its item
  // (of its level and script) stand left of where the runs put them, by its width. Those of
  // another item the runs put where Qt draws them, not beside it.
  int a = u16[hangFrom], b = u16[firstEnd];
  const double right = drawn.cursorToX(&a), width = right - drawn.cursorToX(&b);
  std::size_t itemFrom = hangFrom;
  QChar::Script script = QChar::Script_Common;
  while (width > 0.5 && itemFrom > 0) {
    const char32_t c = t[itemFrom - 1];
    const QChar::Direction d = DirectionOf(c);
    if (d == QChar::DirL || d == QChar::DirEN || d == QChar::DirAN || c < U' ') break;
    const QChar::Script own = QChar::script(c);
    if (own > QChar::Script_Common && script != own) {
      if (script != QChar::Script_Common) break;
      script = own;
    }
    --itemFrom;
  }
  const auto beside = std::find_if(pieces.begin(), pieces.end(), [&](const LineLayout::Piece& piece) {
    return piece.first < hangFrom && piece.end >= hangFrom;
  });
  const bool inItem = itemFrom < hangFrom && beside != pieces.end() && std::abs(beside->left - right) < 0.5;
  for (LineLayout::Piece& piece : pieces)
    if (piece.first >= hangFrom && piece.first < separator) {
      piece.glyphs.clear();
      piece.perChar = false;
    } else if (inItem && piece.first >= itemFrom && piece.first < hangFrom && piece.left > right - 0.5) {
      piece.left -= width;
    }
}

// Where Qt places glyphs by where the range of them it is asked starts, the pieces [from, to) of a
// part (in the text's order) are one, a ligature's: the first takes their glyphs at the places Qt
// draws them, from the stretch's left edge, and the stretch's width; the others join it. False
// where a glyph is missing (the pieces stay as they are). `placed`: the pieces hold their glyphs where
// the line draws them already (found by the walk over the whole line's glyphs), which the line is not
// asked for again.
bool JoinPieces(const LineLayout& m, const std::vector<int>& u16, const QTextLine& line,
                std::vector<LineLayout::Piece>& pieces, std::size_t from, std::size_t to, bool placed = false) {
  int start = u16[pieces[from].first], end = u16[pieces[to - 1].end];
  std::vector<RunGlyph> found;
  if (!placed) AddGlyphs(m, line.glyphRuns(start, end - start), found);
  for (std::size_t p = from; placed && p < to; ++p) {
    if (pieces[p].perChar) return false;
    for (const LineLayout::PlacedGlyph& g : pieces[p].glyphs)
      found.push_back(RunGlyph{g.glyph, g.font, g.place + QPointF(pieces[p].left, line.ascent())});
  }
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

// `placed`: each piece holds its glyphs where the line draws them (found by the walk over the whole
// line's glyphs), not where a range of the line asked alone puts them.
void JoinAbbreviatedWords(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                          const QTextLine& line, std::vector<LineLayout::Piece>& pieces, bool placed) {
  const auto inWord = [&](std::size_t p) {
    const LineLayout::Piece& piece = pieces[p];
    return !piece.perChar && std::all_of(t.begin() + static_cast<std::ptrdiff_t>(piece.first),
                                         t.begin() + static_cast<std::ptrdiff_t>(piece.end), InWord);
  };
  std::size_t last = 0;  // where the last word joined ends
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::u32string_view chars(t.data() + pieces[k].first, pieces[k].end - pieces[k].first);
    if (chars.find(kAbbreviationMark) == std::u32string_view::npos || !inWord(k)) continue;
    std::size_t from = k, to = k + 1;  // the word's pieces, in the text's order
    while (from > 0 && inWord(from - 1)) --from;
    while (to < pieces.size() && inWord(to)) ++to;
    JoinPieces(m, u16, line, pieces, from, to, placed);
    last = std::max(last, pieces[from].end);
    k = to - 1;
  }
  // Qt places the glyphs of a range asked by the advances of those left of it in its item, and a
  // stretched bar advances less than its word's place: what stands right of such a word in its run
  // read right to left (before it) is asked again with the rest of the run, which puts it where the
  // line draws it. Pieces found by the walk over the line's glyphs stand there already; asking the
  // line costs as much as all of it: a short text only.
  if (last == 0 || placed || t.size() >= kWindowedFrom) return;
  // Digits in the run stand inside it, at a level of their own.
  const auto inRun = [](char32_t c) { return DirectionOf(c) != QChar::DirL; };
  std::vector<RunGlyph> withRest, rest;
  std::map<std::tuple<const QRawFont*, quint32, long, long>, std::size_t> restShows;
  std::vector<bool> taken;
  for (LineLayout::Piece& piece : pieces) {
    if (piece.first >= last || piece.owner != LineLayout::kNoOwner || piece.glyphs.empty()) continue;
    // A word joined holds the glyphs of all its pieces: the run must reach past them.
    std::size_t own = piece.end, end = piece.first;
    for (const LineLayout::Piece& joined : pieces)
      if (joined.owner == piece.first) own = std::max(own, joined.end);
    while (end < t.size() && inRun(t[end])) ++end;
    if (end <= own) continue;
    // The piece's glyphs are those of the stretch with the rest of the run that the rest alone does
    // not show: the rest stands left of the piece, so nothing left of it in its items moves it. A
    // word with digits holds glyphs of several items, which move apart.
    withRest.clear();
    rest.clear();
    AddGlyphs(m, line.glyphRuns(u16[piece.first], u16[end] - u16[piece.first]), withRest);
    AddGlyphs(m, line.glyphRuns(u16[own], u16[end] - u16[own]), rest);
    restShows.clear();
    for (const RunGlyph& r : rest) ++restShows[GlyphKey(r)];
    taken.assign(withRest.size(), false);
    std::size_t ownGlyphs = withRest.size();
    for (std::size_t k = 0; k < withRest.size(); ++k)
      if (auto shown = restShows.find(GlyphKey(withRest[k])); shown != restShows.end() && shown->second > 0) {
        --shown->second;
        taken[k] = true;
        --ownGlyphs;
      }
    if (ownGlyphs != piece.glyphs.size()) continue;
    std::vector<QPointF> at;  // each of the piece's glyphs, where the line draws it
    for (const LineLayout::PlacedGlyph& g : piece.glyphs)
      for (std::size_t k = 0; k < withRest.size(); ++k)
        if (!taken[k] && withRest[k].glyph == g.glyph && withRest[k].face == g.font) {
          taken[k] = true;
          at.push_back(withRest[k].at - QPointF(0, line.ascent()));
          break;
        }
    if (at.size() != piece.glyphs.size()) continue;
    // Moved alike, the piece moves with the pieces joined to it; else its glyphs move apart.
    const QPointF by = at[0] - (piece.glyphs[0].place + QPointF(piece.left, 0));
    bool alike = true;
    for (std::size_t k = 0; k < at.size(); ++k) {
      const QPointF d = at[k] - (piece.glyphs[k].place + QPointF(piece.left, 0)) - by;
      alike = alike && std::abs(d.x()) < 1e-6 && std::abs(d.y()) < 1e-6;
    }
    if (!alike) {
      for (std::size_t k = 0; k < at.size(); ++k) piece.glyphs.begin()[k].place = at[k] - QPointF(piece.left, 0);
      continue;
    }
    const double left = piece.left + by.x();
    for (LineLayout::Piece& joined : pieces)
      if (&joined == &piece || joined.owner == piece.first) joined.left = left;
  }
}

// Qt draws the first mark of a paragraph read right to left where its caret stands, at the line's
// right edge: nothing right of it advances. The line's runs of a line holding a line end may put the
// run of the mark's face further, by the advance the line end's glyph has in its item, which Qt's
// drawing gives no room: that face's glyphs of its piece go back by as much. Not those of a mark on
// a space after it, a piece of its own, which the passes beside line ends put where Qt draws it
// already (at the space's left edge, in an item of its own, or at the first mark's place, in one
// face with it). The mark is its character's own glyph too where the face's glyph
// classes call every glyph a base (a CJK face the fallback takes under a CJK locale): Qt draws it at
// its caret all the same.
void PutFirstMarkAtItsCaret(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                            const QTextLine& line, std::vector<LineLayout::Piece>& pieces) {
  LineLayout::Piece& first = pieces[0];
  const std::u32string_view chars(t.data() + first.first, first.end - first.first);
  const auto mark = std::find_if(first.glyphs.begin(), first.glyphs.end(), [&](const LineLayout::PlacedGlyph& g) {
    return m.Faces().Mark(g.font, g.glyph, chars) || m.Faces().MarksOwnGlyph(g.font, g.glyph, chars);
  });
  if (mark == first.glyphs.end()) return;
  // Its leading edge, right of it, at the caret: a mark advances nothing where its face's glyph
  // classes call it one, else by its face's advance (a monospaced face's).
  int start = u16[first.first];
  const double advance = m.Faces().Mark(mark->font, mark->glyph, chars)
                             ? 0
                             : mark->font->advancesForGlyphIndexes(QList<quint32>{mark->glyph}).value(0).x();
  const double by = line.cursorToX(&start) - (first.left + mark->place.x() + advance);
  if (std::abs(by) < 0.01) return;
  const QRawFont* face = mark->font;
  for (LineLayout::PlacedGlyph& g : first.glyphs)
    if (g.font == face) g.place.rx() += by;
}

// A part read right to left that starts with a mark (a paragraph read so, or marks that start one
// of Qt's items, which the cutter parts from their letter): Qt places the marks, spaces and digits before its first letter by the range asked too, the
// first mark at the paragraph's right edge in the line, where its cluster alone puts it at the
// left. They are one piece.
// `placed`: the pieces stand where the line draws them (put there beside line ends, where a range
// asked of the line stands a control's room further).
void JoinLeadingMarks(const LineLayout& m, const std::u32string& t, const std::vector<int>& u16,
                      const QTextLine& line, std::vector<LineLayout::Piece>& pieces, bool placed) {
  const auto strong = [](char32_t c) {
    const QChar::Direction d = DirectionOf(c);
    return d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL;
  };
  std::size_t to = 0;
  while (to < pieces.size() && !pieces[to].perChar &&
         std::none_of(t.begin() + static_cast<std::ptrdiff_t>(pieces[to].first),
                      t.begin() + static_cast<std::ptrdiff_t>(pieces[to].end), strong))
    ++to;
  if (placed && to > 0) PutFirstMarkAtItsCaret(m, t, u16, line, pieces);
  if (to > 1) JoinPieces(m, u16, line, pieces, 0, to, placed);
}

// Qt shapes a line end alone where a mark or joiner after it takes another face, and a mark after
// it never on what stands before it. The zero-width space laid out in its place would be skipped by
// the marks after it, which the shaping then stacks on the letter or marks before the line end: each
// such space is an item of its own, which a format of its own makes it.
void ShapeMarksApartFromLineEnds(const std::u32string& t, const QString& s, const std::vector<int>& u16,
                                 QTextLayout& layout, std::size_t from, std::size_t to) {
  QList<QTextLayout::FormatRange> apart;
  for (std::size_t i = from; i < std::min(to, t.size()) && i + 1 < t.size(); ++i)
    if (ShowsNothing(t[i]) && ContinuesCluster(t[i + 1]) && s[u16[i]] == QChar(0x200B)) {
      QTextLayout::FormatRange range{u16[i] - u16[from], 1, {}};
      range.format.setProperty(QTextFormat::UserProperty, true);
      apart.push_back(range);
    }
  if (!apart.isEmpty()) layout.setFormats(apart);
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
  // it), the line lays out a zero-width space in their place, which Qt places as it draws it. Not
  // among the spaces and controls that end the line before a line separator: Qt leaves those out
  // of the line's width, which a zero-width space among them would not let it do.
  const bool unordered = !rtl && std::none_of(t.begin(), t.end(), OrderingChar);
  const std::size_t separator = t.find(kLineSeparator);
  // What Qt hangs there is laid out as it is. A no-break space is none that Qt's line ends at: it,
  // and what stands before it, stay in the line.
  const HangingClusters hanging = separator != std::u32string::npos ? QtHangingClusters(*this, t, separator)
                                                                    : HangingClusters{separator, separator};
  const std::size_t spacesFrom = hanging.from;
  s.reserve(static_cast<qsizetype>(t.size()));
  for (std::size_t i = 0; i < t.size(); ++i) {
    u16[i] = static_cast<int>(s.size());
    const char32_t c = t[i];
    if (ShowsNothing(c) && unordered && !(i >= spacesFrom && i < separator))
      s += QChar(0x200B);
    else
      AppendToLayoutText(s, c);
  }
  u16[t.size()] = static_cast<int>(s.size());
  QTextLayout layout(s, faces_.Font());
  QTextOption option;
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);  // its glyphs kept for the glyph runs asked of each cluster
  if (unordered) ShapeMarksApartFromLineEnds(t, s, u16, layout);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  std::vector<Piece>& pieces = out.pieces;
  pieces.reserve(bounds.empty() ? 0 : bounds.size() - 1);
  const bool pictures = HasPictures(*this, t, bounds);
  std::vector<std::vector<RunGlyph>> windowed;
  const bool byWindows = !wholeLines && !pictures && line.isValid() && t.size() >= kWindowedFrom &&
                         WindowedClusterGlyphs(*this, t, s, u16, bounds, option, line, windowed);
  // A cell's glyphs taken in room on the stack, a longer part's in blocks as they grow.
  std::array<std::byte, 4096> takenRoom;
  std::pmr::monotonic_buffer_resource takenNodes(takenRoom.data(), takenRoom.size());
  PartLine partLine{t, u16, line, false, windowed, {}, decltype(PartLine::taken)(&takenNodes)};
  const bool byLine = !wholeLines && !byWindows && line.isValid() &&
                      (OneGlyphEach(*this, t, bounds, line, windowed) ||
                       (OneGlyphEachRefusedUnasked(t, bounds) &&
                        (AloneClusterGlyphs(*this, t, bounds, option, line, partLine.lined, partLine.linedFrom) ||
                         FormedLetterGlyphs(*this, t, bounds, line, partLine.lined, partLine.linedFrom))));
  if (!byLine) partLine.linedFrom.clear();
  partLine.byWindows = byWindows || byLine;
  std::vector<std::size_t> invisible;  // pieces without glyphs that are no control characters
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    bool empty = false;
    Piece piece = PieceOfCluster(*this, partLine, b, bounds[b], bounds[b + 1], empty);
    partLine.ligatureBefore = piece.owner != kNoOwner ? piece.owner : piece.first;
    if (empty && !piece.perChar) invisible.push_back(pieces.size());
    pieces.push_back(std::move(piece));
  }
  LineRuns runs(line, !rtl);
  if (!partLine.byWindows && !unordered && line.isValid() && t.size() <= kLinesGlyphsUpTo)
    PutAtLinesGlyphs(*this, t, u16, pieces, line, runs, rtl);
  if (!partLine.byWindows && !wholeLines && line.isValid()) SeeLetterForms(*this, t, bounds, pieces);
  // Only what stands before a line separator is in Qt's line.
  const auto shown = t.begin() + static_cast<std::ptrdiff_t>(std::min(separator, t.size()));
  const bool besideLineEnds = !unordered && line.isValid() && std::any_of(t.begin(), shown, ShowsNothing);
  if (besideLineEnds) {
    PlaceBesideSeparators(*this, t, u16, pieces, line, runs, rtl);
    LeaveOutRoomBesideSeparators(*this, t, u16, line, rtl, pieces);
    PutAtCaretsBesideSeparators(*this, t, u16, layout, line, rtl, pieces);
    if (!rtl) PutMarksAfterTheirControls(*this, t, u16, line, pieces);
  }
  if (!invisible.empty() && line.isValid()) PutInvisible(pieces, invisible, line, rtl);
  if (line.isValid() && separator != std::u32string::npos) {
    KeepInLineBeforeLineSeparator(pieces, line);
    HideClusterAcrossLineEnd(t, u16, hanging, separator, line, pieces);
  }
  if (line.isValid() && t.find(kAbbreviationMark) != std::u32string::npos) JoinAbbreviatedWords(*this, t, u16, line, pieces, byWindows || byLine);
  if (line.isValid() && rtl && !t.empty() && QChar::category(t[0]) >= QChar::Mark_NonSpacing &&
      QChar::category(t[0]) <= QChar::Mark_Enclosing)
    JoinLeadingMarks(*this, t, u16, line, pieces, besideLineEnds);
  // A piece of format characters stands where Qt put its glyph, which takes no room: before the
  // piece that starts at the same place (at the end of the run before it, or where a run read right
  // to left puts what follows it on the left). So does one of characters that show nothing (a
  // paragraph separator between two runs read left to right in a paragraph read right to left).
  // A joiner Qt draws as a box or on a dotted circle (after a control) takes that glyph's room. So
  // does one Qt shapes in one cluster with the line end before it, where the cluster keeps a glyph's
  // advance (a face's glyph for the line end, blank): the carets give the joiner that room, which the
  // line end, drawn as nothing, does not take.
  const auto noRoom = [&](const Piece& p) {
    const std::u32string_view s = std::u32string_view(t).substr(p.first, p.end - p.first);
    if (std::all_of(s.begin(), s.end(), ShowsNothing)) return true;
    if (!FormatOnly(s) || std::any_of(p.glyphs.begin(), p.glyphs.end(), [](const PlacedGlyph& g) {
          return g.font && !g.font->boundingRect(g.glyph).isEmpty();
        }))
      return false;
    if (p.glyphs.empty() || p.first == 0 || !ShowsNothing(t[p.first - 1])) return true;
    const auto [a, b] = CaretsOf(u16, line, p.first);
    return std::abs(a - b) < 0.5;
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

void TextCache::LetGo(UseStamp limit) const {
  for (Texts& kept : texts)
    kept.LetGo(limit, [this](const std::u32string&, const ShapedText& text) {
      if (&text == lastShaped) lastShaped = nullptr, lastEntry = nullptr;
    });
}

void TextCache::ForgetLookUps() const {
  lastShaped = nullptr;
  lastEntry = nullptr;
  lastHeld = nullptr;
  Release(lastText);
}

void SideBySideTexts::PartGone(const std::u32string& key, bool rtl) const {
  if (!rtl && key.size() == 1 && !rowClusters.empty()) {
    RowCluster& slot = rowClusters[RowClusterSlot(key[0])];
    if (slot.c == key[0]) slot = RowCluster{};
  }
}

std::size_t SideBySideTexts::TableBytes() const {
  std::size_t bytes = HeldBytes(rowClusters);
  auto heldText = [](const HeldText& place) {
    return place.shaped ? HeldBytes(sizeof(ShapedText)) + HeldBytes(place.shaped->adv) + HeldBytes(place.shaped->visual)
                        : 0;
  };
  for (const HeldText& row : sideBySide) bytes += heldText(row);
  for (const AssembledText& text : assembled) bytes += HeldBytes(text.text) + heldText(text.shaped);
  bytes += HeldBytes(sideBySideRuns) + HeldBytes(sideBySideText);
  return bytes;
}

void SideBySideTexts::ForgetLookUps() const {
  Release(sideBySide);
  Release(assembled);
  assembledNext = 0;
  Release(sideBySideRuns);
  Release(sideBySideText);
}

void SideBySideTexts::ForgetTables() const { Release(rowClusters); }

void LineLayout::HoldThroughCall(std::shared_ptr<const void> kept, std::size_t bytes) const {
  callHold_->Hold(std::move(kept), bytes);
}

bool LineLayout::LetGo(UseStamp limit) const {
  clusters_->LetGo(limit);
  texts_->LetGo(limit);
  const bool partsGone =
      parts_->LetGo(limit, [this](const std::u32string& key, bool rtl) { sideBySide_->PartGone(key, rtl); });
  if (partsGone) sideBySide_->PartsGone();
  return !clusters_->Empty() || !texts_->Empty() || !parts_->Empty();
}

std::size_t LineLayout::TableBytes() const {
  std::size_t bytes = HeldBytes(sizeof(LayoutProofs)) + proofs_->TableBytes();
  bytes += HeldBytes(sizeof(ClusterCache)) + HeldBytes(sizeof(ColourPictures)) + colours_->TableBytes();
  bytes += HeldBytes(sizeof(TextCache)) + texts_->TableBytes();
  bytes += HeldBytes(sizeof(SideBySideTexts)) + sideBySide_->TableBytes() + parts_->TableBytes();
  bytes += HeldBytes(sizeof(CallHold)) + callHold_->HeldBytes() + cutter_->TableBytes();
  return bytes;
}

void LineLayout::ForgetLookUps() const {
  cutter_->ForgetLookUps();
  colours_->Forget();
  sideBySide_->ForgetLookUps();
  callHold_->Release();
  texts_->ForgetLookUps();
}

void LineLayout::ForgetTables() const {
  ForgetLookUps();
  proofs_->Forget();
  sideBySide_->ForgetTables();
  parts_->ForgetTables();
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

void SetAskJoiningLettersOneByOne(bool on) { gdi::formedLettersAsked = !on; }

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
