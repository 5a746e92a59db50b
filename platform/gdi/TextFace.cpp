// The faces of a font resolved from the installed fonts: each character's glyph, face, advance and
// ink, looked up once.

#include "platform/gdi/TextFace.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

#include "platform/gdi/TextCaches.h"
#include "platform/gdi/TextSeams.h"

namespace gdi {

namespace {
std::size_t faceLayouts = 0;  // layouts made to find and prove faces, for tests

// Whether `glyph` is the face's glyph for one of `chars` that `picked` takes.
template <class Pick>
bool OwnGlyphOf(const QRawFont* face, quint32 glyph, std::u32string_view chars, Pick picked) {
  // The question goes through the character map, not shaping, so a glyph that only a substitution
  // makes belongs to no character here. A character that maps to several glyphs is passed over.
  for (char32_t c : chars)
    if (picked(c)) {
      const QList<quint32> own = face->glyphIndexesForString(QString::fromUcs4(&c, 1));
      if (own.size() == 1 && own[0] == glyph) return true;
    }
  return false;
}
}  // namespace

// The faces are set up in the order LookUpGlyph tries them. The upright pair exists only for an
// italic font, where it stands in for characters that no italic face holds.
void FontFaces::Resolve(const QFont& f) {
  font_ = f;
  raw_ = QRawFont::fromFont(f);
  substitutes_ = HasSubstitutions(raw_);
  QFont fb(QStringLiteral("DejaVu Sans"));
  fb.setPixelSize(f.pixelSize());
  fb.setWeight(f.weight());
  fb.setItalic(f.italic());
  fb.setHintingPreference(f.hintingPreference());
  fallback_ = QRawFont::fromFont(fb);
  if (f.italic()) {
    upright_ = f;
    upright_.setItalic(false);
    uprightRaw_ = QRawFont::fromFont(upright_);
    fb.setItalic(false);
    uprightFallback_ = QRawFont::fromFont(fb);
  }
}

// Walks the feature list of the GSUB table for ligature and contextual features, whichever script
// or language they are listed under. A face without the table gives an empty array and so answers
// false.
bool HasSubstitutions(const QRawFont& face) {
  const QByteArray gsub = face.fontTable("GSUB");
  // Big-endian as font tables are; -1 past the end, so a truncated table ends the search: a list
  // offset of -1 returns at once, and a count of -1 runs no loop.
  auto u16 = [&gsub](qsizetype at) -> int {
    if (at < 0 || at + 2 > gsub.size()) return -1;
    return (static_cast<unsigned char>(gsub[at]) << 8) | static_cast<unsigned char>(gsub[at + 1]);
  };
  const int list = u16(6);
  if (list <= 0) return false;
  const int count = u16(list);
  for (int i = 0; i < count; ++i) {
    // Each record is a four-byte tag and a two-byte offset, after the two-byte count. With the
    // list at 30, record 2 starts at 30 + 2 + 12 = 44.
    const qsizetype record = list + 2 + 6 * i;
    if (record + 4 > gsub.size()) break;
    const QByteArray tag = gsub.mid(record, 4);
    if (tag == "liga" || tag == "clig" || tag == "calt" || tag == "rlig" || tag == "rclt") return true;
  }
  return false;
}

// Every font file holds the small "maxp" table, and a face without a file answers no table at all:
// it answers as the character map would, without copying that map (tens of kB) on each call.
bool HasFontFile(const QRawFont& face) { return face.isValid() && !face.fontTable("maxp").isEmpty(); }

// Family, style and pixel size, as in "DejaVu Sans/Bold/13". The empty name of a face without a
// file means "not comparable": SameFace and CommonFaceBeside never take two empty names as a
// match.
QString FaceName(const QRawFont& face) {
  if (!HasFontFile(face)) return QString();
  return face.familyName() + QLatin1Char('/') + face.styleName() + QLatin1Char('/') + QString::number(face.pixelSize());
}

// Three stores by character: an array below 256, pages below kPagedCharsEnd, a hash map above. A
// null face marks "not looked up yet"; LookUpGlyph always names a face, so a character that no
// face holds is also remembered, as glyph 0.
FontFaces::GlyphOf FontFaces::Glyph(char32_t c) const {
  if (c < 256) {
    GlyphOf& g = lowGlyph_[c];
    if (!g.second) g = LookUpGlyph(c);
    return g;
  }
  if (c < kPagedCharsEnd) {
    // This reference outlives the look-up, during which SystemFallback may write to the same
    // character's facts: a page, once made, stays where it is until the look-ups are forgotten.
    GlyphOf& g = FactsOf(c).glyph;
    if (!g.second) g = LookUpGlyph(c);
    return g;
  }
  auto it = highGlyph_.find(c);
  if (it != highGlyph_.end()) return it->second;
  return highGlyph_[c] = LookUpGlyph(c);
}

// The page is the character's high part and the slot its low byte: U+4E2D lies in page 0x4E, slot
// 0x2D. A page is allocated when one of its characters is first asked for, and counted for
// TableBytes. Valid only for `c` below kPagedCharsEnd.
FontFaces::CharFacts& FontFaces::NewFactsPage(char32_t c) const {
  if (charPages_.empty()) charPages_.resize(kPagedCharsEnd >> 8);
  auto& page = charPages_[c >> 8];
  if (!page) {
    page = std::make_unique<std::array<CharFacts, 256>>();
    ++charPageCount_;
  }
  return (*page)[c & 0xFF];
}

FontFaces::GlyphOf FontFaces::LookUpGlyph(char32_t c) const {
  const QString s = QString::fromUcs4(&c, 1);
  // Glyph 0 is a font's "missing" glyph, so 0 serves here as "this face lacks it".
  auto in = [&s](const QRawFont& f) -> quint32 {
    if (!f.isValid()) return 0;
    const QList<quint32> g = f.glyphIndexesForString(s);
    return g.isEmpty() ? 0 : g[0];
  };
  if (quint32 g = in(raw_)) return {g, &raw_};
  if (quint32 g = in(fallback_)) return {g, &fallback_};
  // The costly step, a whole layout, comes after both ready faces have failed. An italic font then
  // goes through the same three steps upright.
  const GlyphOf found = SystemFallback(c, s, font_, false);
  if (found.first != 0 || !font_.italic()) return found;
  if (quint32 g = in(uprightRaw_)) return {g, &uprightRaw_};
  if (quint32 g = in(uprightFallback_)) return {g, &uprightFallback_};
  const GlyphOf straight = SystemFallback(c, s, upright_, true);
  // When the upright faces fail too, `found` is glyph 0 of the font's own face, so the missing
  // glyph is drawn from the font itself.
  return straight.first != 0 ? straight : found;
}

// Lays the character out alone and takes the first run with a real glyph, which shows the face Qt
// chose. `f` must be the upright font when `straight` is set, since that flag decides where
// KeptFace files the face.
FontFaces::GlyphOf FontFaces::SystemFallback(char32_t c, const QString& s, const QFont& f, bool straight) const {
  QTextLayout layout(s, f);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  ++faceLayouts;
  const QList<QGlyphRun> runs = line.isValid() ? layout.glyphRuns() : QList<QGlyphRun>{};
  for (const QGlyphRun& run : runs) {
    const QList<quint32> g = run.glyphIndexes();
    if (g.isEmpty() || g[0] == 0) continue;
    // KeptFace gives null for an invalid face, and the next run is tried. The fact aloneInFace
    // spares AloneFace a second layout; it is noted only for a single run, and not for an upright
    // one, since AloneFace asks about the font as it is.
    if (const QRawFont* face = KeptFace(run.rawFont(), straight)) {
      // Kept by family and style at the font's size: named as the face found.
      if (!straight && runs.size() == 1 && c >= 256 && c < kPagedCharsEnd) FactsOf(c).aloneInFace = true;
      return {g[0], face};
    }
  }
  return {0, &raw_};
}

// Turns a passing QRawFont into one object with a lasting address. Other methods know faces by
// address, so the containers must not move their elements.
const QRawFont* FontFaces::KeptFace(const QRawFont& found, bool straight) const {
  // A face met before answers at once: its tables and names are not read again.
  for (const Met& face : met_)
    if (face.straight == straight && face.found == found) return face.kept;
  const QRawFont* kept = nullptr;
  if (HasFontFile(found)) {
    auto& faces = straight ? uprights_ : others_;
    // Upright and leaning faces are filed apart under the same kind of key, so that Slanted can
    // tell by the map a face lies in whether it stands in for an italic.
    const QString key = found.familyName() + '/' + found.styleName();
    auto it = faces.find(key);
    if (it == faces.end()) it = faces.emplace(key, found).first;
    kept = &it->second;
  } else if (found.isValid()) {
    // Faces without a file have no name to be filed under, so they are matched by equality. Being
    // in this list is what DrawsBoxes tests.
    const auto it = std::find(boxes_.begin(), boxes_.end(), found);
    kept = it != boxes_.end() ? &*it : &boxes_.emplace_back(found);
  }
  // An invalid face is remembered too, with null as its answer.
  met_.push_back(Met{found, straight, kept});
  return kept;
}

// Two objects may be the same face, so names decide where addresses differ. Reading names is slow,
// hence the remembered pairs.
bool FontFaces::SameFace(const QRawFont* a, const QRawFont* b) const {
  if (a == b) return true;
  if (!a || !b) return false;
  // Ordering the two addresses lets (a, b) and (b, a) share one entry. std::less is used because
  // plain < between unrelated pointers has no specified order.
  const std::pair<const QRawFont*, const QRawFont*> key =
      std::less<const QRawFont*>{}(a, b) ? std::pair(a, b) : std::pair(b, a);
  for (const auto& [pair, same] : sameFaces_)
    if (pair == key) return same;
  const QString name = FaceName(*a);
  const bool same = !name.isEmpty() && name == FaceName(*b);
  sameFaces_.emplace_back(key, same);
  return same;
}

bool FontFaces::DrawsBoxes(const QRawFont* face) const {
  return std::any_of(boxes_.begin(), boxes_.end(), [face](const QRawFont& box) { return &box == face; });
}

// One of the three tables is enough, and those after the first one found are not read. `face` must
// not be null.
bool FontFaces::InColour(const QRawFont* face) const {
  auto it = colour_.find(face);
  if (it != colour_.end()) return it->second;
  bool c = false;
  // Asked by the small tables that locate the pictures: a copy of the pictures' own table (most
  // of an emoji font's file) would bring every page of the file into memory.
  for (const char* table : {"CBLC", "COLR", "sbix"}) c = c || !face->fontTable(table).isEmpty();
  return colour_[face] = c;
}

// The font's own glyph classes decide where it has them; otherwise the characters behind the glyph
// do. The classes are read once per face into sorted ranges.
bool FontFaces::Mark(const QRawFont* face, quint32 glyph, std::u32string_view chars) const {
  if (!face) return false;
  auto [it, isNew] = markGlyphs_.try_emplace(face);
  MarkGlyphs& marks = it->second;
  if (isNew) {
    // The glyph class definition of the GDEF table: class 3 is a mark.
    const QByteArray gdef = face->fontTable("GDEF");
    auto u16 = [&](std::size_t at) -> quint32 {
      // Reads past the end give 0, which is neither a known format nor the mark class, so a
      // cut-off table adds no marks from there on.
      return at + 2 <= static_cast<std::size_t>(gdef.size())
                 ? static_cast<quint32>(static_cast<unsigned char>(gdef[static_cast<qsizetype>(at)]) << 8 |
                                        static_cast<unsigned char>(gdef[static_cast<qsizetype>(at + 1)]))
                 : 0;
    };
    const std::size_t def = u16(4);
    const quint32 format = def != 0 ? u16(def) : 0;
    // True even if no glyph turns out to be a mark: a font that has classes is taken at its word,
    // and the characters are not asked.
    marks.classed = format == 1 || format == 2;
    auto add = [&](quint32 first, quint32 last) {
      // Neighbouring glyphs grow one range: 5, then 6, then 7 leave the single range (5, 7).
      if (!marks.ranges.empty() && marks.ranges.back().second + 1 == first)
        marks.ranges.back().second = last;
      else
        marks.ranges.emplace_back(first, last);
    };
    if (format == 1) {
      // Format 1 lists one class per glyph from `start` on, so its ranges come out in ascending
      // order.
      const quint32 start = u16(def + 2), count = u16(def + 4);
      for (quint32 k = 0; k < count; ++k)
        if (u16(def + 6 + 2 * std::size_t{k}) == 3) add(start + k, start + k);
    } else if (format == 2) {
      const quint32 count = u16(def + 2);
      for (quint32 k = 0; k < count; ++k) {
        // Format 2 holds six-byte records of first glyph, last glyph and class: record 2 starts 16
        // bytes into the definition. A record whose first glyph lies after its last is dropped.
        const std::size_t at = def + 4 + 6 * std::size_t{k};
        if (u16(at + 4) == 3 && u16(at) <= u16(at + 2)) add(u16(at), u16(at + 2));
      }
      // The binary search below needs this order, which the file's records are not relied on to
      // have.
      std::sort(marks.ranges.begin(), marks.ranges.end());
    }
  }
  if (marks.classed) {
    // Finds the first range starting after the glyph; the one before it is the only candidate.
    // With (5, 8) and (20, 20), glyph 7 lands on (5, 8) and is a mark, while 9 lands there too but
    // exceeds 8.
    auto after = std::upper_bound(marks.ranges.begin(), marks.ranges.end(),
                                  std::pair<quint32, quint32>{glyph, std::numeric_limits<quint32>::max()});
    return after != marks.ranges.begin() && glyph <= std::prev(after)->second;
  }
  return OwnGlyphOf(face, glyph, chars, [](char32_t c) { return QChar::category(c) == QChar::Mark_NonSpacing; });
}

// Wider than Mark: spacing and enclosing marks count as well, and the font's glyph classes are not
// consulted.
bool FontFaces::MarksOwnGlyph(const QRawFont* face, quint32 glyph, std::u32string_view chars) const {
  return face && OwnGlyphOf(face, glyph, chars, [](char32_t c) { return QChar::isMark(c); });
}

// True for an upright face used in an italic font. Faces are compared by address, so only pointers
// handed out by this object are recognised.
bool FontFaces::Slanted(const QRawFont* face) const {
  if (!font_.italic() || !face) return false;
  if (face == &uprightRaw_ || face == &uprightFallback_) return true;
  for (const auto& [key, f] : uprights_)
    if (&f == face) return true;
  return false;
}

// The box is relative to the glyph's origin. A character without a glyph gets the box of the
// font's missing glyph.
QRectF FontFaces::Ink(char32_t c) const {
  auto it = inks_.find(c);
  if (it != inks_.end()) return it->second;
  auto [g, f] = Glyph(c);
  return inks_[c] = f->boundingRect(g);
}

const QRawFont* FontFaces::ColourFace() const {
  if (!colourFaceFound_) {
    // Set before the search, so that finding no colour face is remembered as well and the four
    // characters are not tried again.
    colourFaceFound_ = true;
    for (char32_t c : {U'\U0001F600', U'\U0001F34E', U'\U0001F44D', U'\U0001F680'}) {
      const GlyphOf g = Glyph(c);
      if (g.first != 0 && g.second && InColour(g.second)) {
        colourFace_ = g.second;
        break;
      }
    }
  }
  return colourFace_;
}

// Whole pixels, halves rounded away from zero: 7.5 becomes 8. A character that no face holds takes
// the width of the missing glyph.
int FontFaces::Compute(char32_t c) const {
  if (ShowsNothing(c)) return 0;
  auto [g, f] = Glyph(c);
  const QList<QPointF> a = f->advancesForGlyphIndexes(QList<quint32>{g});
  return a.isEmpty() ? 0 : static_cast<int>(std::lround(a[0].x()));
}

int FontFaces::Advance(char32_t c) const {
  if (c < 256) {
    if (low_[c] == 0) low_[c] = Compute(c) + 1;  // stored + 1: 0 means "not yet"
    return low_[c] - 1;
  }
  if (c < kPagedCharsEnd) {
    int& advance = FactsOf(c).advance;
    // Only a negative value means "not yet" here, so a zero advance is kept as it is, unlike in
    // the array above.
    if (advance < 0) advance = Compute(c);
    return advance;
  }
  auto it = high_.find(c);
  if (it != high_.end()) return it->second;
  return high_[c] = Compute(c);
}

// Whether `c` after `letter` is drawn in the face it gets alone. The key holds the letter's
// script, not the letter, so the first letter asked about answers for its whole script.
bool FontFaces::CommonFaceBeside(char32_t letter, char32_t c) const {
  const std::uint64_t key = (std::uint64_t(QChar::script(static_cast<char32_t>(letter))) << 32) | c;
  if (const auto it = commonFaces_.find(key); it != commonFaces_.end()) return it->second;
  // The table is emptied whole at its limit; answers lost this way are simply laid out again.
  if (commonFaces_.size() >= kCommonFacesKept) commonFaces_.clear();
  const QString face = AloneFace(c);
  if (face.isEmpty()) return commonFaces_[key] = false;
  const QString before = QString::fromUcs4(&letter, 1);
  // The size counts UTF-16 units: a letter beyond U+FFFF takes two, and the look must start at 2
  // to see `c` alone.
  return commonFaces_[key] = LaidOutFace(before + QString::fromUcs4(&c, 1), static_cast<int>(before.size())) == face;
}

// The face that draws `s` from `at` on, in UTF-16 units. Empty if several runs share that part or
// its face has no file.
QString FontFaces::LaidOutFace(const QString& s, int at) const {
  QTextLayout layout(s, font_);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  ++faceLayouts;
  const QList<QGlyphRun> runs =
      line.isValid() ? layout.glyphRuns(at, static_cast<int>(s.size()) - at) : QList<QGlyphRun>{};
  return runs.size() == 1 ? FaceName(runs[0].rawFont()) : QString();
}

// The short way works once Glyph has looked the character up; before that, a layout finds the
// name.
QString FontFaces::AloneFace(char32_t c) const {
  if (c >= 256 && c < kPagedCharsEnd) {
    const CharFacts& facts = FactsOf(c);
    if (facts.aloneInFace && facts.glyph.second) return FaceName(*facts.glyph.second);
  }
  return LaidOutFace(QString::fromUcs4(&c, 1), 0);
}

bool FontFaces::CommonInOwnFace(char32_t letter) const {
  if (letter == 0) return false;
  const QChar::Script script = QChar::script(static_cast<char32_t>(letter));
  auto it = ownFaceScripts_.find(script);
  if (it != ownFaceScripts_.end()) return it->second;
  // A letter, then a space and digits and a space: Qt draws those in the face it takes for the
  // letter's script, which may be another than the font's own.
  QString s = QString::fromUcs4(&letter, 1);
  const int start = static_cast<int>(s.size());
  s += QStringLiteral(" 12 ");
  QTextLayout layout(s, font_);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  ++faceLayouts;
  // A font without a file has no names to compare and answers false. Every run after the letter
  // must then match family and style, so one digit in another face is enough for false.
  bool own = line.isValid() && HasFontFile(raw_);
  for (const QGlyphRun& run : layout.glyphRuns(start, static_cast<int>(s.size()) - start))
    own = own && HasFontFile(run.rawFont()) && run.rawFont().familyName() == raw_.familyName() &&
          run.rawFont().styleName() == raw_.styleName();
  return ownFaceScripts_[script] = own;
}

std::size_t FontFaces::TableBytes() const {
  std::size_t bytes = 0;  // beyond the object itself, which its owner counts
  bytes += HashMapHeldBytes(high_) + HashMapHeldBytes(highGlyph_) + HashMapHeldBytes(inks_);
  // The outer table and its pages are separate allocations; unused pages are null and cost only
  // their pointer.
  bytes += HeldBytes(charPages_) + charPageCount_ * HeldBytes(sizeof(std::array<CharFacts, 256>));
  bytes += TreeMapHeldBytes(colour_) + HashMapHeldBytes(commonFaces_) + TreeMapHeldBytes(ownFaceScripts_);
  bytes += HashMapHeldBytes(markGlyphs_);
  for (const auto& [face, marks] : markGlyphs_) bytes += HeldBytes(marks.ranges);
  bytes += HeldBytes(met_) + HeldBytes(sameFaces_) + TreeMapHeldBytes(others_) + TreeMapHeldBytes(uprights_);
  // Each entry is counted as a list node: two links and the face.
  bytes += boxes_.size() * HeldBytes(2 * sizeof(void*) + sizeof(QRawFont));
  return bytes;
}

// Drops only answers per character that can be found again. The faces stay, so pointers to them,
// those in lowGlyph_ included, remain good.
void FontFaces::ForgetLookUps() const {
  Release(high_);
  Release(highGlyph_);
  Release(inks_);
  Release(charPages_);
  charPageCount_ = 0;
}

void FontFaces::ForgetTables() const {
  // Every glyph found points at one of the faces kept here: they all go together.
  ForgetLookUps();
  // The advances in low_ may stay, being plain numbers that point at no face.
  lowGlyph_.fill(GlyphOf{});
  others_.clear();
  uprights_.clear();
  boxes_.clear();
  Release(met_);
  Release(sameFaces_);
  // This table and the marks are keyed by a face's address; a later face at the same address would
  // otherwise inherit the old one's answers.
  colour_.clear();
  Release(markGlyphs_);
  colourFace_ = nullptr;
  colourFaceFound_ = false;
  ownFaceScripts_.clear();
  Release(commonFaces_);
}

}  // namespace gdi

std::size_t TextFaceLayouts() { return gdi::faceLayouts; }

// One entry per face, repeats included: an invalid face first, then each installed family's
// styles, then the faces Qt picks for each text.
std::vector<TFaceFile> TextFaceFiles(const std::vector<std::string>& texts) {
  std::vector<QRawFont> faces{QRawFont()};
  for (const QString& family : QFontDatabase::families())
    for (const QString& style : QFontDatabase::styles(family)) {
      QFont f = QFontDatabase::font(family, style, 12);
      // The pixel size replaces the 12 points given above.
      f.setPixelSize(13);
      faces.push_back(QRawFont::fromFont(f));
    }
  for (const std::string& text : texts) {
    QTextLayout layout(QString::fromStdString(text), QFont(QStringLiteral("DejaVu Sans"), 12));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) faces.push_back(run.rawFont());
  }
  std::vector<TFaceFile> out;
  for (const QRawFont& face : faces) {
    TFaceFile f;
    f.CharacterMap = face.isValid() && !face.fontTable("cmap").isEmpty();
    f.FontFile = gdi::HasFontFile(face);
    // A face without a character map keeps the name it started with.
    if (f.CharacterMap) f.Name = (face.familyName() + QLatin1Char(' ') + face.styleName()).toStdString();
    out.push_back(std::move(f));
  }
  return out;
}
