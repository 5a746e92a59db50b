// The shaper of the installed fonts: glyph look-up, clusters and whole texts laid out by Qt's
// text layout, and the caches that keep what they found.

#include "platform/gdi/TextShaperInternal.h"

#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/TextSeams.h"

namespace gdi {

namespace {

bool shapeAllText = false;

// Characters of scripts that draw as one glyph per character side by side, left to right:
// Latin, Greek and Cyrillic letters without combining marks, and the common punctuation and
// symbols (no joiners, directional marks or variation selectors).
bool PlainCodePoint(char32_t c) {
  return c < 0x300 || (c >= 0x370 && c < 0x483) || (c >= 0x48A && c < 0x530) || (c >= 0x1E00 && c < 0x2000) ||
         (c >= 0x2010 && c < 0x2028) || (c >= 0x2030 && c < 0x205F) || (c >= 0x2070 && c < 0x20D0) ||
         (c >= 0x2100 && c < 0x2190);
}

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

bool HasSubstitutions(const QRawFont& face) {
  const QByteArray gsub = face.fontTable("GSUB");
  auto u16 = [&gsub](qsizetype at) -> int {
    if (at < 0 || at + 2 > gsub.size()) return -1;
    return (static_cast<unsigned char>(gsub[at]) << 8) | static_cast<unsigned char>(gsub[at + 1]);
  };
  const int list = u16(6);
  if (list <= 0) return false;
  const int count = u16(list);
  for (int i = 0; i < count; ++i) {
    const qsizetype record = list + 2 + 6 * i;
    if (record + 4 > gsub.size()) break;
    const QByteArray tag = gsub.mid(record, 4);
    if (tag == "liga" || tag == "clig" || tag == "calt" || tag == "rlig" || tag == "rclt") return true;
  }
  return false;
}

std::vector<std::size_t> ClusterBounds(const std::u32string& t) {
  std::string utf8;
  std::vector<std::size_t> at;  // byte offset of each character
  at.reserve(t.size() + 1);
  for (char32_t c : t) {
    at.push_back(utf8.size());
    Utf8Append(utf8, c);
  }
  at.push_back(utf8.size());
  std::vector<std::size_t> bounds{0};
  std::size_t i = 0;
  for (std::size_t p = 0; p < utf8.size();) {
    p = GraphemeEnd(utf8, p);
    while (i < t.size() && at[i] < p) ++i;
    bounds.push_back(i);
  }
  return bounds;
}

QtMetrics::GlyphOf QtMetrics::Glyph(char32_t c) const {
  if (c < 256) {
    GlyphOf& g = lowGlyph[c];
    if (!g.second) g = LookUpGlyph(c);
    return g;
  }
  auto it = highGlyph.find(c);
  if (it != highGlyph.end()) return it->second;
  return highGlyph[c] = LookUpGlyph(c);
}

QtMetrics::GlyphOf QtMetrics::LookUpGlyph(char32_t c) const {
  const QString s = QString::fromUcs4(&c, 1);
  auto in = [&s](const QRawFont& f) -> quint32 {
    if (!f.isValid()) return 0;
    const QList<quint32> g = f.glyphIndexesForString(s);
    return g.isEmpty() ? 0 : g[0];
  };
  if (quint32 g = in(raw)) return {g, &raw};
  if (quint32 g = in(fallback)) return {g, &fallback};
  const GlyphOf found = SystemFallback(s, font, false);
  if (found.first != 0 || !font.italic()) return found;
  if (quint32 g = in(uprightRaw)) return {g, &uprightRaw};
  if (quint32 g = in(uprightFallback)) return {g, &uprightFallback};
  const GlyphOf straight = SystemFallback(s, upright, true);
  return straight.first != 0 ? straight : found;
}

QtMetrics::GlyphOf QtMetrics::SystemFallback(const QString& s, const QFont& f, bool straight) const {
  QTextLayout layout(s, f);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QList<quint32> g = run.glyphIndexes();
    if (g.isEmpty() || g[0] == 0) continue;
    if (const QRawFont* face = Keep(run.rawFont(), straight)) return {g[0], face};
  }
  return {0, &raw};
}

const QRawFont* QtMetrics::Keep(const QRawFont& found, bool straight) const {
  if (!found.isValid() || found.fontTable("cmap").isEmpty()) return nullptr;
  auto& faces = straight ? uprights : others;
  const QString key = found.familyName() + '/' + found.styleName();
  auto it = faces.find(key);
  if (it == faces.end()) it = faces.emplace(key, found).first;
  return &it->second;
}

bool QtMetrics::InColour(const QRawFont* face) const {
  auto it = colour.find(face);
  if (it != colour.end()) return it->second;
  bool c = false;
  for (const char* table : {"CBDT", "sbix", "COLR"}) c = c || !face->fontTable(table).isEmpty();
  return colour[face] = c;
}

bool QtMetrics::ColourCluster(std::u32string_view chars) const {
  if (chars.size() == 1) return InColour(Glyph(chars[0]).second);
  for (const PlacedGlyph& g : Cluster(chars).glyphs)
    if (InColour(g.font)) return true;
  return false;
}

bool QtMetrics::Slanted(const QRawFont* face) const {
  if (!font.italic() || !face) return false;
  if (face == &uprightRaw || face == &uprightFallback) return true;
  for (const auto& [key, f] : uprights)
    if (&f == face) return true;
  return false;
}

const QtMetrics::Shaped& QtMetrics::Cluster(std::u32string_view chars) const {
  const std::u32string key(chars);
  auto it = clusters.find(key);
  if (it != clusters.end()) return it->second;
  Shaped& shaped = clusters[key];
  const std::u32string text = SyllableOf(key);
  Shape(text, font, false, shaped);
  if (!shaped.oneFace || shaped.missing) InOneFace(text, shaped);
  if (shaped.missing && font.italic()) {
    // No italic face has all of it: the upright faces when they have more of it.
    Shaped straight;
    Shape(text, upright, true, straight);
    if (!straight.glyphs.empty() && (!straight.missing || shaped.glyphs.empty())) shaped = std::move(straight);
  }
  if (shaped.glyphs.empty()) {
    // No font has them: the first character as it shows alone (the missing-glyph box).
    auto [g, f] = Glyph(key[0]);
    shaped.glyphs.push_back({g, f, QPointF(0, 0)});
    shaped.advance = Advance(key[0]);
    shaped.oneFace = true;
    shaped.straight = false;
    shaped.none = true;
  }
  return shaped;
}

void QtMetrics::InOneFace(const std::u32string& key, Shaped& shaped) const {
  std::vector<const QRawFont*> faces;
  for (const PlacedGlyph& g : shaped.glyphs)
    if (std::find(faces.begin(), faces.end(), g.font) == faces.end()) faces.push_back(g.font);
  for (const QRawFont* face : faces) {
    if (!InColour(face)) continue;  // a letter keeps the text's face, its accents placed on it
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
    f.setPixelSize(font.pixelSize());
    f.setKerning(false);
    f.setHintingPreference(font.hintingPreference());
    Shaped one;
    Shape(chars, f, shaped.straight, one);
    if (one.oneFace && !one.missing && !one.glyphs.empty()) {
      shaped = std::move(one);
      return;
    }
  }
}

void QtMetrics::Shape(const std::u32string& key, const QFont& f, bool straight, Shaped& shaped) const {
  shaped.face = f;
  shaped.text = key;
  QTextLayout layout(QString::fromUcs4(key.data(), static_cast<qsizetype>(key.size())), f);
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
    const QRawFont* face = Keep(run.rawFont(), straight);
    for (qsizetype k = 0; k < g.size() && k < at.size(); ++k) {
      if (g[k] != 0 && face)
        shaped.glyphs.push_back({g[k], face, at[k] - QPointF(0, line.ascent())});
      else
        shaped.missing = true;
    }
  }
}

QRectF QtMetrics::Ink(char32_t c) const {
  auto it = inks.find(c);
  if (it != inks.end()) return it->second;
  auto [g, f] = Glyph(c);
  return inks[c] = f->boundingRect(g);
}

bool QtMetrics::PlainChar(char32_t c) const {
  auto look = [&] { return c <= ' ' || (PlainCodePoint(c) && Glyph(c).second == &raw && Glyph(c).first != 0); };
  if (c < 256) {
    signed char& k = plainLow[c];
    if (k == 0) k = look() ? 1 : -1;
    return k > 0;
  }
  auto it = plainHigh.find(c);
  if (it != plainHigh.end()) return it->second;
  return plainHigh[c] = look();
}

bool QtMetrics::PlainPair(char32_t a, char32_t b) const {
  if (a < 256 && b < 256) {
    if (lowPairs.empty()) lowPairs.assign(256 * 256, 0);
    signed char& k = lowPairs[a * 256 + b];
    if (k == 0) k = LookUpPair(a, b) ? 1 : -1;
    return k > 0;
  }
  const std::uint64_t key = (std::uint64_t(a) << 32) | b;
  auto it = plainPairs.find(key);
  if (it != plainPairs.end()) return it->second;
  return plainPairs[key] = LookUpPair(a, b);
}

bool QtMetrics::LookUpPair(char32_t a, char32_t b) const {
  const char32_t pair[2] = {a, b};
  QTextLayout layout(QString::fromUcs4(pair, 2), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  bool plain = line.isValid();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  plain = plain && runs.size() == 1 && runs[0].glyphIndexes() == QList<quint32>{Glyph(a).first, Glyph(b).first} &&
          std::lround(runs[0].positions()[1].x() - runs[0].positions()[0].x()) == Advance(a);
  return plain;
}

bool QtMetrics::Plain(const std::u32string& t) const {
  if (shapeAllText) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!PlainChar(t[i])) return false;
    if (substitutes && i > 0 && t[i] > ' ' && t[i - 1] > ' ' && !PlainPair(t[i - 1], t[i])) return false;
  }
  return true;
}

const QtMetrics::ShapedText& QtMetrics::ShapeText(const std::u32string& t, bool rtl) const {
  std::u32string key = t;
  key += rtl ? U'R' : U'L';
  auto it = texts.find(key);
  if (it != texts.end()) return it->second;
  if (texts.size() >= 512) texts.clear();
  ShapedText& out = texts[key];
  out.adv.assign(t.size(), 0);
  const std::vector<std::size_t> bounds = ClusterBounds(t);
  // Qt's places of a cluster cost a walk over the line's items: long texts go in parts.
  constexpr std::size_t kPart = 1024;
  for (std::size_t b = 0; b + 1 < bounds.size();) {
    std::size_t e = b + 1;
    while (e + 1 < bounds.size() && bounds[e + 1] - bounds[b] <= kPart) ++e;
    ShapePart(t, bounds, b, e, rtl, out);
    b = e;
  }
  return out;
}

void QtMetrics::ShapePart(const std::u32string& t, const std::vector<std::size_t>& bounds, std::size_t b0,
                          std::size_t b1, bool rtl, ShapedText& out) const {
  const std::size_t from = bounds[b0], to = bounds[b1];
  std::vector<int> u16(to - from + 1);
  QString s;
  for (std::size_t i = from; i < to; ++i) {
    u16[i - from] = static_cast<int>(s.size());
    s += QString::fromUcs4(&t[i], 1);
  }
  u16[to - from] = static_cast<int>(s.size());
  QTextLayout layout(s, font);
  QTextOption option;
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  std::vector<Piece> pieces;
  std::set<std::tuple<const QRawFont*, quint32, long, long>> taken;  // a ligature's glyph goes with its first cluster
  for (std::size_t b = b0; b < b1; ++b) {
    Piece piece;
    piece.first = bounds[b];
    piece.end = bounds[b + 1];
    const int u0 = u16[piece.first - from], u1 = u16[piece.end - from];
    bool controls = true;
    for (std::size_t k = piece.first; k < piece.end; ++k) controls = controls && t[k] < ' ';
    double left = std::numeric_limits<double>::infinity();
    if (line.isValid() && !controls) {
      for (const QGlyphRun& run : layout.glyphRuns(u0, u1 - u0)) {
        const QList<quint32> g = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        const QRawFont* face = g.isEmpty() ? nullptr : Keep(run.rawFont(), false);
        for (qsizetype k = 0; k < g.size() && k < at.size(); ++k) {
          left = std::min(left, at[k].x());
          if (g[k] == 0 || !face) {
            piece.perChar = true;
            continue;
          }
          if (taken.emplace(face, g[k], std::lround(at[k].x() * 64), std::lround(at[k].y() * 64)).second)
            piece.glyphs.push_back({g[k], face, at[k] - QPointF(0, line.ascent())});
        }
      }
    }
    if (controls || !line.isValid()) piece.perChar = true;
    if (std::isinf(left)) {
      int cursor = u0;
      left = line.isValid() ? line.cursorToX(&cursor) : 0;
    }
    piece.left = left;
    if (piece.perChar) piece.glyphs.clear();
    for (PlacedGlyph& g : piece.glyphs) g.place -= QPointF(left, 0);
    pieces.push_back(std::move(piece));
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.left < b.left; });
  // The line's end is its start and its advance (the last glyph's ink may reach further).
  const double right = line.isValid() && !pieces.empty() ? pieces.front().left + line.horizontalAdvance() : 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    Piece& piece = pieces[k];
    if (piece.perChar) {
      for (std::size_t i = piece.first; i < piece.end; ++i) out.adv[i] = Advance(t[i]);
    } else {
      const double next = k + 1 < pieces.size() ? pieces[k + 1].left : std::max(right, piece.left);
      out.adv[piece.first] = static_cast<int>(std::lround(next) - std::lround(piece.left));
    }
    out.visual.push_back(std::move(piece));
  }
}

int QtMetrics::Compute(char32_t c) const {
  auto [g, f] = Glyph(c);
  const QList<QPointF> a = f->advancesForGlyphIndexes(QList<quint32>{g});
  return a.isEmpty() ? 0 : static_cast<int>(std::lround(a[0].x()));
}

int QtMetrics::Advance(char32_t c) const {
  if (c < 256) {
    if (low[c] == 0) low[c] = Compute(c) + 1;  // stored + 1: 0 means "not yet"
    return low[c] - 1;
  }
  auto it = high.find(c);
  if (it != high.end()) return it->second;
  return high[c] = Compute(c);
}

}  // namespace gdi

void SetShapeAllText(bool on) { gdi::shapeAllText = on; }
