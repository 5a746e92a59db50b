// Fonts and text: the font sources, metrics, measuring, TextOut/ExtTextOut and DrawText.
// Measuring and drawing share one list of integer advances per string.

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>

#include <array>
#include <optional>
#include <limits>
#include <set>
#include <tuple>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/TextDrawing.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/TextShaperInternal.h"

namespace gdi {

namespace {

// ---- Fixed metrics -------------------------------------------------------------------------

struct FixedMetrics : FontMetrics {
  int advance = 7;
  std::map<char32_t, int> advances;
  int Advance(char32_t c) const override {
    auto it = advances.find(c);
    return it != advances.end() ? it->second : advance;
  }
};

std::string FontKey(const LOGFONT& lf, int dpi) {
  std::string k(reinterpret_cast<const char*>(&lf), offsetof(LOGFONT, lfFaceName));
  k += lf.lfFaceName;
  k += '/' + std::to_string(dpi);
  return k;
}

// The font a LOGFONT asks for, but its size.
QFont FontAsked(const LOGFONT& lf) {
  QFont f(QString::fromStdString(SubstituteFaceName(lf.lfFaceName)));
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight ? lf.lfWeight : FW_NORMAL, 100, 900)));
  f.setItalic(lf.lfItalic != 0);
  return f;
}

// The size in pixels a LOGFONT asks for of `f`: a character height, or a cell height scaled from a
// reference size.
int PixelSize(const LOGFONT& lf, int dpi, const QFont& f) {
  int px = lf.lfHeight < 0 ? -lf.lfHeight : 0;
  if (lf.lfHeight == 0) px = 12 * dpi / 96;
  if (lf.lfHeight > 0) {  // a cell height: scale from a reference size
    QFont reference = f;
    reference.setPixelSize(100);
    QRawFont ref = QRawFont::fromFont(reference);
    const double cell = std::ceil(ref.ascent()) + std::ceil(ref.descent());
    px = std::max(1, static_cast<int>(std::lround(lf.lfHeight * 100.0 / (cell > 0 ? cell : 100))));
  }
  return px;
}

// The text metrics of a font resolved from `lf` at `px` pixels (its faces set).
void SetTextMetrics(QtMetrics& m, const LOGFONT& lf, int dpi, int px) {
  TEXTMETRIC& tm = m.tm;
  tm.tmAscent = static_cast<LONG>(std::ceil(m.Faces().Raw().ascent()));
  tm.tmDescent = static_cast<LONG>(std::ceil(m.Faces().Raw().descent()));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - px);
  tm.tmExternalLeading = static_cast<LONG>(std::lround(m.Faces().Raw().leading()));
  tm.tmAveCharWidth = std::max<LONG>(1, static_cast<LONG>(std::lround(m.Faces().Raw().averageCharWidth())));
  tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, static_cast<LONG>(std::lround(m.Faces().Raw().maxCharWidth())));
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm.tmItalic = lf.lfItalic;
  tm.tmUnderlined = lf.lfUnderline;
  tm.tmStruckOut = lf.lfStrikeOut;
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = dpi;
  const bool fixed = QFontInfo(m.Faces().Font()).fixedPitch();
  tm.tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                          (fixed ? FF_MODERN : FF_SWISS));
  if (fixed) tm.tmAveCharWidth = tm.tmMaxCharWidth = m.Advance('M');
}

class QtFontSource : public FontSource {
public:
  std::shared_ptr<const FontMetrics> Resolve(const LOGFONT& lf, int dpi) override {
    // Fonts that let go of all they kept are not kept either (those a font object holds stay).
    if (fForgotten != text_caches::FontsForgotten()) {
      fForgotten = text_caches::FontsForgotten();
      std::erase_if(fCache, [](const auto& font) { return font.second->forgotten; });
    }
    const std::string key = FontKey(lf, dpi);
    auto it = fCache.find(key);
    if (it != fCache.end()) return it->second;
    auto m = std::make_shared<QtMetrics>();
    QFont f = FontAsked(lf);
    const int px = PixelSize(lf, dpi, f);
    f.setPixelSize(std::max(px, 1));
    m->Resolve(f);
    SetTextMetrics(*m, lf, dpi, px);
    fCache[key] = m;
    return m;
  }

private:
  std::map<std::string, std::shared_ptr<const QtMetrics>> fCache;
  std::size_t fForgotten = 0;
};

std::shared_ptr<FontSource>& installedSource() {
  static std::shared_ptr<FontSource> s;
  return s;
}

// Changes whenever a source is installed or a fixed source's advances change, so that fonts
// resolve again.
unsigned sourceGeneration = 0;

}  // namespace

std::shared_ptr<const FontMetrics> BeginTextCall(DcObj& dc) {
  FontObj* f = GetFont(dc.s.font);
  static const LOGFONT none;
  const int dpi = dc.dkind == DcKind::Printer ? dc.dpi : 96;
  // The installed source, else one of the defaults, which live to the end of the process.
  FontSource* source = installedSource() ? installedSource().get() : GetFontSource().get();
  std::shared_ptr<const FontMetrics> m;
  if (!f) {
    m = source->Resolve(none, dpi);
  } else {
    // A font keeps what it resolved to: resolving builds a key and searches the source's cache.
    if (!f->metrics || f->metricsSource != source || f->metricsGeneration != sourceGeneration ||
        f->metricsDpi != dpi) {
      f->metrics = source->Resolve(f->lf, dpi);
      f->metricsSource = source;
      f->metricsGeneration = sourceGeneration;
      f->metricsDpi = dpi;
    }
    m = f->metrics;
  }
  // A text call begins: what the caches handed out to earlier calls may go from now on.
  if (!m->BoxGlyphs()) text_caches::Begin(static_cast<const QtMetrics&>(*m));
  return m;
}

namespace {
// Kept to the end of the process: DCs still alive at exit leave it after static destructors.
std::vector<RasterPainter*>& livePainters() {
  static auto* v = new std::vector<RasterPainter*>;
  return *v;
}
// The painters' state holds fonts, which must go before the application object does. The
// application calls its post routines once: a later application needs the routine again.
bool endRoutineAdded = false;
void EndLivePainters() {
  endRoutineAdded = false;
  for (RasterPainter* p : livePainters())
    if (p->painter.isActive()) p->painter.end();
}
}  // namespace

RasterPainter::RasterPainter(Pixel* b, int w, int h, int strideBytes, bool m)
    : image(reinterpret_cast<uchar*>(b), w, h, strideBytes, QImage::Format_RGB32), bits(b), width(w), height(h),
      mono(m) {
  if (!QCoreApplication::instance()) return;
  if (!endRoutineAdded) {
    qAddPostRoutine(EndLivePainters);
    endRoutineAdded = true;
  }
  painter.begin(&image);
  if (mono) painter.setRenderHint(QPainter::TextAntialiasing, false);
  livePainters().push_back(this);
}

RasterPainter::~RasterPainter() {
  auto& v = livePainters();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool RasterPainter::BoundTo(const Surface& target, bool m) const {
  return target.Bits() == bits && target.Width() == width && target.Height() == height && mono == m;
}

}  // namespace gdi

using namespace gdi;

// ---- Sources -------------------------------------------------------------------------------

FixedFontSource::FixedFontSource(int advance, int ascent, int descent, int externalLeading)
    : fAdvance(advance), fAscent(ascent), fDescent(descent), fExternalLeading(externalLeading) {}

std::shared_ptr<const FontMetrics> FixedFontSource::Resolve(const LOGFONT& lf, int) {
  auto m = std::make_shared<FixedMetrics>();
  m->advance = fAdvance;
  m->advances = fAdvances;
  TEXTMETRIC& tm = m->tm;
  tm.tmAscent = fAscent;
  tm.tmDescent = fDescent;
  tm.tmHeight = fAscent + fDescent;
  tm.tmExternalLeading = fExternalLeading;
  tm.tmAveCharWidth = fAdvance;
  int maxWidth = fAdvance;
  for (const auto& [c, a] : fAdvances) maxWidth = std::max(maxWidth, a);
  tm.tmMaxCharWidth = maxWidth;
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm.tmItalic = lf.lfItalic;
  tm.tmUnderlined = lf.lfUnderline;
  tm.tmStruckOut = lf.lfStrikeOut;
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  tm.tmPitchAndFamily = static_cast<BYTE>((maxWidth != fAdvance ? TMPF_FIXED_PITCH : 0) | TMPF_TRUETYPE);
  return m;
}

void SetFontSource(std::shared_ptr<FontSource> source) {
  installedSource() = std::move(source);
  ++sourceGeneration;
}

void FixedFontSource::SetAdvance(char32_t c, int advance) {
  fAdvances[c] = advance;
  ++sourceGeneration;
}


std::shared_ptr<FontSource> GetFontSource() {
  if (auto& s = installedSource()) return s;
  // The installed fonts need the GUI application object; without one, fixed metrics.
  // Kept to the end of the process: Qt font objects must not be destroyed after the application.
  static std::shared_ptr<FontSource>& qt = *new std::shared_ptr<FontSource>(std::make_shared<QtFontSource>());
  static std::shared_ptr<FontSource> fixed = std::make_shared<FixedFontSource>();
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qt : fixed;
}

std::string SubstituteFaceName(const std::string& face) {
  static const std::map<std::string, std::string> table{
      {"courier new", "Liberation Mono"}, {"courier", "Liberation Mono"},       {"terminal", "Liberation Mono"},
      {"fixedsys", "Liberation Mono"},    {"ms sans serif", "Liberation Sans"}, {"tahoma", "Liberation Sans"},
      {"arial", "Liberation Sans"},       {"ms shell dlg", "Liberation Sans"},  {"ms shell dlg 2", "Liberation Sans"},
      {"segoe ui", "Liberation Sans"},    {"verdana", "DejaVu Sans"},           {"times new roman", "Liberation Serif"},
      {"system", "Liberation Sans"}};
  auto it = table.find(LowerCase(std::string(face)));
  if (it != table.end()) return it->second;
  if (!face.empty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QString family = QString::fromStdString(face);
    if (QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0) return face;
  }
  return "DejaVu Sans";
}

// ---- Advances ------------------------------------------------------------------------------

namespace {

// Whether the text is laid out by Qt rather than drawn glyph by glyph. Read right to left, even
// plain text is: its neutral characters take their places from the paragraph.
bool Shaped(const FontMetrics& m, const std::u32string& text, bool rtl) {
  return !m.BoxGlyphs() && (rtl || !static_cast<const QtMetrics&>(m).Plain(text));
}

std::size_t advancesListed = 0;  // characters given their advances one by one, for tests

// The advance of each character in the font: of a shaped text, a cluster's advance on its first
// character. `rtl`: the text reads right to left.
std::vector<int> CharAdvances(const FontMetrics& m, const std::u32string& text, bool rtl, bool* shaped = nullptr) {
  if (Shaped(m, text, rtl)) {
    if (shaped) *shaped = true;
    return static_cast<const QtMetrics&>(m).Layout().ShapeText(text, rtl).adv;
  }
  advancesListed += text.size();
  std::vector<int> a(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) a[i] = m.Advance(text[i]);
  return a;
}

// The character extra, given to each cluster (in a shaped text, the characters with an advance).
void AddCharExtra(DcObj& dc, std::vector<int>& a, bool shaped) {
  if (dc.s.charExtra != 0)
    for (int& x : a)
      if (!shaped || x != 0) x += dc.s.charExtra;
}

// With the character extra, given to each cluster.
std::vector<int> ExtraAdvances(DcObj& dc, const FontMetrics& m, const std::u32string& text, bool rtl) {
  bool shaped = false;
  std::vector<int> a = CharAdvances(m, text, rtl, &shaped);
  AddCharExtra(dc, a, shaped);
  return a;
}

// Advances with character extra and justification, as drawn and measured.
std::vector<int> Advances(DcObj& dc, const FontMetrics& m, const std::u32string& text, bool rtl = false) {
  std::vector<int> a = ExtraAdvances(dc, m, text, rtl);
  int breaks = 0;
  for (char32_t c : text)
    if (c == ' ') ++breaks;
  if (dc.s.justBreaks > 0 && breaks > 0) {
    // The extra spreads over the break characters, the first ones taking the remainder.
    const int each = dc.s.justExtra / dc.s.justBreaks;
    int rest = dc.s.justExtra % dc.s.justBreaks;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == ' ') {
        a[i] += each + (rest > 0 ? 1 : 0);
        if (rest > 0) --rest;
      }
  }
  return a;
}

int Sum(const std::vector<int>& v) {
  long long s = 0;
  for (int x : v) s += x;
  return static_cast<int>(s);
}

struct Frame {  // baseline direction and "down" for the font's escapement
  double ux = 1, uy = 0, vx = 0, vy = 1;
  int angle = 0;
};
Frame FrameOf(DcObj& dc) {
  Frame f;
  FontObj* font = GetFont(dc.s.font);
  if (!font || font->lf.lfEscapement % 3600 == 0) return f;
  f.angle = ((font->lf.lfEscapement % 3600) + 3600) % 3600;
  const double a = f.angle * M_PI / 1800.0;
  f.ux = std::cos(a), f.uy = -std::sin(a), f.vx = std::sin(a), f.vy = std::cos(a);
  // Exact for right angles.
  for (double* p : {&f.ux, &f.uy, &f.vx, &f.vy}) *p = std::round(*p * 1e9) / 1e9;
  return f;
}

// A rectangle in text space (u along the baseline from `o`, v downwards) as a device rectangle.
RECT TextRect(const Frame& f, POINT o, double u0, double v0, double u1, double v1) {
  const double xs[4] = {o.x + u0 * f.ux + v0 * f.vx, o.x + u1 * f.ux + v0 * f.vx, o.x + u0 * f.ux + v1 * f.vx,
                        o.x + u1 * f.ux + v1 * f.vx};
  const double ys[4] = {o.y + u0 * f.uy + v0 * f.vy, o.y + u1 * f.uy + v0 * f.vy, o.y + u0 * f.uy + v1 * f.vy,
                        o.y + u1 * f.uy + v1 * f.vy};
  return RECT{static_cast<LONG>(std::lround(*std::min_element(xs, xs + 4))),
              static_cast<LONG>(std::lround(*std::min_element(ys, ys + 4))),
              static_cast<LONG>(std::lround(*std::max_element(xs, xs + 4))),
              static_cast<LONG>(std::lround(*std::max_element(ys, ys + 4)))};
}

// The raster painter of the DC's target, begun again when the target is not the one it was
// begun on.
QPainter* TargetPainter(DcObj& dc, Surface& target) {
  const bool mono = TargetMono(dc);
  if (dc.raster && !dc.raster->BoundTo(target, mono)) dc.raster.reset();
  if (!dc.raster)
    dc.raster = std::make_unique<RasterPainter>(target.Bits(), target.Width(), target.Height(), target.StrideBytes(), mono);
  return dc.raster->painter.isActive() ? &dc.raster->painter : nullptr;
}

// In cells, each character with the characters of advance 0 after it is one cluster drawn
// inside its advance: Fn(first, end, x, advance) per cluster, x from the text's origin.
template <class Fn>
void ForEachCluster(const std::u32string& text, const std::vector<int>& adv, Fn&& fn, std::size_t from = 0,
                    std::size_t to = std::u32string::npos, int x = 0) {
  to = std::min(to, text.size());
  for (std::size_t i = from; i < to;) {
    std::size_t j = i + 1;
    while (j < to && adv[j] == 0) ++j;
    fn(i, j, x, adv[i]);
    for (std::size_t k = i; k < j; ++k) x += adv[k];
    i = j;
  }
}

// As ForEachCluster, but clusters that their font joins into one syllable (JoinsSyllable: a
// consonant that Khmer's coeng or Myanmar's virama sets under the one before, Myanmar's AA after
// its consonant) go as one over all their cells, when one face shapes the syllable whole; they
// stay apart for the caret and the cells.
template <class Fn>
void ForEachSyllable(const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv, Fn&& fn) {
  std::size_t first = 0, last = 0, end = 0;  // the run of clusters, its last cluster's start
  int left = 0, right = 0;
  auto flush = [&] {
    if (end == first) return;
    const LineLayout::Shaped* shaped = nullptr;
    if (last != first) shaped = &m.Layout().Cluster(std::u32string_view(text.data() + first, end - first));
    if (!shaped || (shaped->oneFace && !shaped->missing && !shaped->none))
      fn(first, end, left, right - left);
    else
      ForEachCluster(text, adv, fn, first, end, left);
  };
  ForEachCluster(text, adv, [&](std::size_t i, std::size_t j, int x, int cell) {
    if (end != first && cell > 0 &&
        JoinsSyllable(std::u32string_view(text.data() + last, i - last), text[i])) {
      last = i;
    } else {
      flush();
      first = last = i;
      left = x;
    }
    end = j;
    right = x + cell;
  });
  flush();
}

// A cluster's glyphs placed centred in its cell [0, cell) (on the baseline), and whether all
// their ink stays inside it.
struct CellGlyphs {
  std::vector<LineLayout::PlacedGlyph> glyphs;
  bool fits = true;
};
void PlaceCluster(const QtMetrics& m, std::u32string_view chars, int cell, CellGlyphs& out) {
  out.glyphs.clear();
  double natural;
  if (chars.size() == 1) {
    auto [g, font] = m.Faces().Glyph(chars[0]);
    out.glyphs.push_back({g, font, QPointF(0, 0)});
    natural = m.Advance(chars[0]);
  } else {
    const LineLayout::Shaped& shaped = m.Layout().Cluster(chars);
    out.glyphs = shaped.glyphs;
    natural = shaped.advance;
  }
  const double off = std::floor((cell - natural) / 2);
  out.fits = true;
  for (std::size_t k = 0; k < out.glyphs.size(); ++k) {
    LineLayout::PlacedGlyph& g = out.glyphs[k];
    g.place += QPointF(off, 0);
    QRectF ink = (chars.size() == 1 ? m.Faces().Ink(chars[0]) : g.font->boundingRect(g.glyph)).translated(g.place);
    if (k > 0 && !ink.isEmpty() && (ink.left() < 0 || ink.right() > cell)) {
      // A mark from another face than its letter's is not placed on it: over the cell's middle.
      const double dx = std::round(cell / 2.0 - ink.center().x());
      g.place += QPointF(dx, 0);
      ink.translate(dx, 0);
    }
    if (!ink.isEmpty() && (ink.left() < 0 || ink.right() > cell)) out.fits = false;
  }
}

// Text drawn in the face at `at` on the baseline; slanted when an upright face stands in for an
// italic one. The painter's font is the face's afterwards.
void DrawTextIn(QPainter& p, const QFont& face, QPointF at, const QString& text, bool slant) {
  p.setFont(face);
  if (!slant) {
    p.drawText(at, text);
    return;
  }
  p.save();
  p.setTransform(SlantAbout(at.y()), true);
  p.drawText(at, text);
  p.restore();
}

// The face's missing glyph for c at `at` on the baseline.
void DrawMissing(QPainter& p, const QtMetrics& m, char32_t c, QPointF at) {
  auto [g, face] = m.Faces().Glyph(c);
  QGlyphRun run;
  run.setRawFont(*face);
  run.setGlyphIndexes({g});
  run.setPositions({QPointF(0, 0)});
  p.drawGlyphRun(at, run);
}

// A letter with the characters of no cells after it, drawn as text in the cell from `at` (on the
// baseline): as one shaped text when one face has them all (it sets the marks on the letter),
// else the letter centred and each mark, from the face that has it (another face cannot place it
// on the letter), as that face's glyph with its ink centred over the letter's ink, leaning as an
// italic letter leans at the mark's height, and kept inside the cell.
void DrawClusterText(QPainter& p, const QtMetrics& m, std::u32string_view chars, QPointF at, int cell) {
  auto text = [](std::u32string_view c) { return QString::fromUcs4(c.data(), static_cast<qsizetype>(c.size())); };
  const LineLayout::Shaped& shaped = m.Layout().Cluster(chars);
  if (shaped.none) {
    // As the glyph it is, not as text: the text stack's stand-in for no font is a box of its
    // own size, solid on a printed page.
    DrawMissing(p, m, chars[0], at + QPointF(std::floor((cell - shaped.advance) / 2), 0));
    return;
  }
  if (shaped.oneFace) {
    DrawTextIn(p, shaped.face, at + QPointF(std::floor((cell - shaped.advance) / 2), 0), text(shaped.text),
               shaped.straight);
    return;
  }
  const double left = std::floor((cell - m.Advance(chars[0])) / 2);
  const bool straight = m.Faces().Slanted(m.Faces().Glyph(chars[0]).second);
  DrawTextIn(p, straight ? m.Faces().Upright() : m.Faces().Font(), at + QPointF(left, 0), text(chars.substr(0, 1)),
             straight);
  const QRectF letter = m.Faces().Ink(chars[0]).translated(left, 0);
  const double slant = m.Faces().Font().italic() ? kItalicSlant : 0;
  QGlyphRun run;
  for (std::size_t k = 1; k < chars.size(); ++k) {
    auto [glyph, face] = m.Faces().Glyph(chars[k]);
    const QRectF ink = face->boundingRect(glyph);
    if (ink.isEmpty() || glyph == 0) continue;
    double x = cell / 2.0 - ink.center().x();
    if (!letter.isEmpty()) x = letter.center().x() + slant * (letter.center().y() - ink.center().y()) - ink.center().x();
    x = std::round(x);
    if (ink.width() <= cell) x = std::clamp(x, -ink.left(), cell - ink.right());
    run.setRawFont(*face);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(x, 0)});
    p.drawGlyphRun(at, run);
  }
}

// Text that needs shaping, from `shift` on the baseline. Each cluster goes where the advances put
// it: with the caller's places (`positioned`) its characters stay in their order, each cluster
// shaped on its own at its first character's place; else the clusters are shaped together and
// shown in visual order, each taking its advance from the left.
void DrawShaped(QPainter& p, const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv,
                bool positioned, bool rtl, QPointF shift, bool printer) {
  GlyphBatch batch(p, m.Drawings(), m.tm.tmAscent, m.tm.tmHeight, printer, shift.y());
  if (positioned) {
    const std::vector<std::size_t> bounds = GraphemeBounds(text);
    long long x = 0;
    std::size_t i = 0;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
      const std::size_t first = bounds[b], end = bounds[b + 1];
      for (; i < first; ++i) x += adv[i];
      const QPointF at = QPointF(static_cast<double>(x), 0) + shift;
      // A soft hyphen shows only at the text's end, as the hyphen Qt shows there.
      if (end == first + 1 && !(text[first] == kSoftHyphen && end == text.size())) {
        if (text[first] <= ' ' || text[first] == kSoftHyphen) continue;
        auto [g, face] = m.Faces().Glyph(text[first]);
        batch.Add(g, face, at);
        continue;
      }
      for (const LineLayout::PlacedGlyph& g :
           m.Layout().Cluster(std::u32string_view(text.data() + first, end - first)).glyphs)
        batch.Add(g.glyph, g.font, at + g.place);
    }
    return;
  }
  long long x = 0;
  for (const LineLayout::Piece& piece : m.Layout().ShapeText(text, rtl).visual) {
    const QPointF at = QPointF(static_cast<double>(x), 0) + shift;
    if (piece.perChar) {
      long long c = x;
      for (std::size_t k = piece.first; k < piece.end; ++k) {
        if (text[k] > ' ') {
          auto [g, face] = m.Faces().Glyph(text[k]);
          batch.Add(g, face, QPointF(static_cast<double>(c), 0) + shift);
        }
        c += adv[k];
      }
    } else if (printer || !(piece.end == piece.first + 1 && text[piece.first] == ' ')) {
      // A space draws nothing on the screen; left out, the words about it go as one run when it
      // is in a face of its own. A printed page keeps it, for the text read back from the page.
      for (const LineLayout::PlacedGlyph& g : piece.glyphs) batch.Add(g.glyph, g.font, at + g.place);
    }
    for (std::size_t k = piece.first; k < piece.end; ++k) x += adv[k];
  }
}

// Sets the painter up for a text output at `base`: clip, pen, and on a raster target the glyphs'
// device offset (returned) or a transform for a turned font; anything else saves the painter, to
// be restored after the output.
QPointF SetUpTextPainter(DcObj& dc, QPainter* p, const Frame& f, POINT base, Surface* target,
                         const std::vector<RECT>& clipRects, POINT off, Pixel color) {
  QPointF shift(0, 0);  // added to the glyphs' places
  if (target) {
    // Clip and pen are set only when they change. The painter stays untransformed between
    // outputs: unturned glyphs take their device places (the places a translation would have
    // given them), turned ones a transform for the output.
    RasterPainter& rp = *dc.raster;
    if (!rp.clipSet || rp.clip.size() != clipRects.size() ||
        !std::equal(clipRects.begin(), clipRects.end(), rp.clip.begin(), [&](const RECT& a, const RECT& b) {
          return a.left + off.x == b.left && a.top + off.y == b.top && a.right + off.x == b.right &&
                 a.bottom + off.y == b.bottom;
        })) {
      rp.clip.clear();
      for (const RECT& c : clipRects)
        rp.clip.push_back(RECT{c.left + off.x, c.top + off.y, c.right + off.x, c.bottom + off.y});
      if (rp.clip.size() == 1) {
        p->setClipRect(ToQRect(rp.clip[0]));
      } else {
        QRegion clip;
        for (const RECT& c : rp.clip) clip += ToQRect(c);
        p->setClipRegion(clip);
      }
      rp.clipSet = true;
    }
    if (!rp.penSet || rp.pen != color) {
      p->setPen(QColor::fromRgb(color));
      rp.pen = color;
      rp.penSet = true;
    }
    if (f.angle) {
      // The transform a new painter gets from translate and rotate.
      QTransform place = QTransform::fromTranslate(base.x + off.x, base.y + off.y);
      place.rotate(-f.angle / 10.0);
      p->setTransform(place);
    } else {
      shift = QPointF(base.x + off.x, base.y + off.y);
    }
  } else {
    p->save();
    QRegion clip;
    for (const RECT& c : clipRects) clip += ToQRect(c);
    p->setClipRegion(clip);
    p->setPen(QColor::fromRgb(color));
    p->translate(base.x, base.y);
    if (f.angle) p->rotate(-f.angle / 10.0);
  }
  return shift;
}

// A cell that a glyph's ink would leave is clipped to: nothing spills into the next one.
void ClipToCell(QPainter& p, double left, int cell) {
  p.save();
  p.setClipRect(QRectF(left, -1e5, cell, 2e5), Qt::IntersectClip);
}

// On a printed page, characters as text, so that the document keeps them readable; each cluster
// (or syllable) in its cells.
void DrawPrinterCells(QPainter& p, const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv) {
  p.setFont(m.Faces().Font());
  CellGlyphs placed;
  ForEachSyllable(m, text, adv, [&](std::size_t i, std::size_t j, int x, int cell) {
    if (cell <= 0 || (j == i + 1 && text[i] <= ' ')) return;
    const std::u32string_view chars(text.data() + i, j - i);
    if (m.Layout().ColourCluster(chars)) {
      // The document writer leaves colour glyphs out: the cluster goes as its picture.
      const int up = m.tm.tmAscent;
      QImage picture(cell, up + m.tm.tmDescent, QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      {
        QPainter onPicture(&picture);
        onPicture.setPen(p.pen());
        DrawClusterText(onPicture, m, chars, QPointF(0, up), cell);
      }
      p.drawImage(QPointF(x, -up), picture);
      return;
    }
    if (j > i + 1) {
      ClipToCell(p, x, cell);
      DrawClusterText(p, m, chars, QPointF(x, 0), cell);
      p.restore();
      return;
    }
    PlaceCluster(m, chars, cell, placed);
    if (!placed.fits) ClipToCell(p, x, cell);
    if (m.Faces().Glyph(text[i]).first == 0) {
      DrawMissing(p, m, text[i], QPointF(x + std::floor((cell - m.Advance(text[i])) / 2), 0));
      if (!placed.fits) p.restore();
      return;
    }
    const bool straight = m.Faces().Slanted(m.Faces().Glyph(text[i]).second);
    DrawTextIn(p, straight ? m.Faces().Upright() : m.Faces().Font(),
               QPointF(x + std::floor((cell - m.Advance(text[i])) / 2), 0), QString::fromUcs4(chars.data(), 1),
               straight);
    if (straight) p.setFont(m.Faces().Font());
    if (!placed.fits) p.restore();
  });
}

// On a printed page, characters as text, so that the document keeps them readable.
void DrawPrinterChars(QPainter& p, const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv) {
  p.setFont(m.Faces().Font());
  int x = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] > ' ') {
      const bool straight = m.Faces().Slanted(m.Faces().Glyph(text[i]).second);
      DrawTextIn(p, straight ? m.Faces().Upright() : m.Faces().Font(), QPointF(x, 0), QString::fromUcs4(&text[i], 1),
                 straight);
      if (straight) p.setFont(m.Faces().Font());
    }
    x += adv[i];
  }
}

// Consecutive glyphs of one raw font go as one run: drawn in the same order at the same places, a
// run per glyph only costs more. The run's lists are the raster painter's, their storage reused.
struct RasterRuns {
  QPainter& p;
  const QtMetrics& m;
  RasterPainter& rp;
  QPointF shift;
  const QRawFont* runFont = nullptr;
  void Add(quint32 glyph, const QRawFont* font, QPointF place) {
    if (font != runFont) {
      Flush();
      runFont = font;
    }
    rp.glyphs.push_back(glyph);
    rp.places.push_back(place);
  }
  void Flush() {
    if (rp.glyphs.isEmpty()) return;
    rp.run.setRawFont(*runFont);
    rp.run.setGlyphIndexes(rp.glyphs);
    rp.run.setPositions(rp.places);
    const bool slant = m.Faces().Slanted(runFont);
    if (slant) {
      p.save();
      p.setTransform(SlantAbout(shift.y()), true);
    }
    p.drawGlyphRun(QPointF(0, 0), rp.run);
    if (slant) p.restore();
    rp.run.clear();  // gives the lists back unshared, so clearing them keeps their storage
    rp.glyphs.clear();
    rp.places.clear();
  }
};

// On a raster target, each cluster (or syllable) in its cells.
void DrawRasterCells(RasterRuns& runs, const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv) {
  CellGlyphs placed;
  ForEachSyllable(m, text, adv, [&](std::size_t i, std::size_t j, int x, int cell) {
    if (cell <= 0 || (j == i + 1 && text[i] <= ' ')) return;
    const std::u32string_view chars(text.data() + i, j - i);
    if (j > i + 1) {
      runs.Flush();
      ClipToCell(runs.p, runs.shift.x() + x, cell);
      DrawClusterText(runs.p, m, chars, QPointF(x, 0) + runs.shift, cell);
      runs.p.restore();
      return;
    }
    PlaceCluster(m, chars, cell, placed);
    if (!placed.fits) {
      runs.Flush();
      ClipToCell(runs.p, runs.shift.x() + x, cell);
    }
    for (const LineLayout::PlacedGlyph& g : placed.glyphs)
      runs.Add(g.glyph, g.font, g.place + QPointF(x, 0) + runs.shift);
    if (!placed.fits) {
      runs.Flush();
      runs.p.restore();
    }
  });
}

// On a raster target, each character's glyph at its advance.
void DrawRasterChars(RasterRuns& runs, const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv) {
  int x = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] > ' ') {
      auto [g, font] = m.Faces().Glyph(text[i]);
      runs.Add(g, font, QPointF(x, 0) + runs.shift);
    }
    x += adv[i];
  }
}

void DrawQtGlyphs(DcObj& dc, const QtMetrics& m, const Frame& f, POINT base, const std::u32string& text,
                  const std::vector<int>& adv, bool cells, bool positioned,
                  bool rtl) {
  Surface* target = TargetSurface(dc);
  if (target && target->Empty()) return;
  const std::vector<RECT>& clipRects = ClipRects(dc);
  QPainter* p = dc.painter;
  POINT off{};
  if (target) {
    // Nothing of the text can show: the painter would clip it all away.
    if (clipRects.empty()) return;
    p = TargetPainter(dc, *target);
    off = TargetOffset(dc);
  }
  if (!p) return;
  Pixel color = PixelFromColor(dc.s.text);
  if (TargetMono(dc)) color = ToMonoPixel(color);
  const QPointF shift = SetUpTextPainter(dc, p, f, base, target, clipRects, off, color);
  if (!cells && Shaped(m, text, rtl)) {
    DrawShaped(*p, m, text, adv, positioned, rtl, shift, dc.dkind == DcKind::Printer);
  } else if (dc.dkind == DcKind::Printer && cells) {
    DrawPrinterCells(*p, m, text, adv);
  } else if (dc.dkind == DcKind::Printer) {
    DrawPrinterChars(*p, m, text, adv);
  } else {
    RasterPainter& rp = *dc.raster;
    rp.glyphs.clear();
    rp.places.clear();
    RasterRuns runs{*p, m, rp, shift, nullptr};
    if (cells)
      DrawRasterCells(runs, m, text, adv);
    else
      DrawRasterChars(runs, m, text, adv);
    runs.Flush();
  }
  if (target) {
    if (f.angle) p->resetTransform();
    const int w = Sum(adv);
    const RECT cell = TextRect(f, base, 0, -m.tm.tmAscent, w, m.tm.tmDescent);
    MarkDirty(dc, IntersectRects(dc.clipBox, cell));
  } else {
    p->restore();
  }
}

}  // namespace

namespace gdi {

void DrawGlyphs(DcObj& dc, const FontMetrics& m, POINT base, const std::u32string& text, const std::vector<int>& adv,
                const RECT* clip, bool filled, bool cells, bool positioned, bool rtl) {
  if (dc.dkind == DcKind::Measure || dc.inPath) return;
  const Frame f = FrameOf(dc);
  cells = cells && f.angle == 0;
  ClipScope scope(dc, clip);
  const TEXTMETRIC& tm = m.tm;
  const int width = Sum(adv);
  if (dc.s.bkMode == OPAQUE && !filled) {
    Ink bk = SolidInk(dc, dc.s.bk);
    bk.rop2 = R2_COPYPEN;
    FillDevice(dc, TextRect(f, base, 0, -tm.tmAscent, width, tm.tmDescent), bk);
  }
  Ink ink = SolidInk(dc, dc.s.text);
  ink.rop2 = R2_COPYPEN;
  if (m.BoxGlyphs() && cells) {
    // A box as wide as the character's own advance, centred in its cell and no wider.
    ForEachCluster(text, adv, [&](std::size_t i, std::size_t, int x, int cell) {
      if (text[i] <= ' ' || cell <= 1) return;
      const int w = std::min(m.Advance(text[i]), cell), left = x + (cell - w) / 2;
      if (w > 1) FillDevice(dc, TextRect(f, base, left, -(tm.tmAscent - tm.tmInternalLeading), left + w - 1, 0), ink);
    });
  } else if (m.BoxGlyphs()) {
    int x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] > ' ' && adv[i] > 1)
        FillDevice(dc, TextRect(f, base, x, -(tm.tmAscent - tm.tmInternalLeading), x + adv[i] - 1, 0), ink);
      x += adv[i];
    }
  } else {
    DrawQtGlyphs(dc, static_cast<const QtMetrics&>(m), f, base, text, adv, cells, positioned, rtl);
  }
  FontObj* font = GetFont(dc.s.font);
  const int thick = std::max(1, static_cast<int>(tm.tmHeight / 14));
  if (font && font->lf.lfUnderline) FillDevice(dc, TextRect(f, base, 0, 1, width, 1 + thick), ink);
  if (font && font->lf.lfStrikeOut) {
    const int v = -std::max(1, static_cast<int>(tm.tmAscent / 3));
    FillDevice(dc, TextRect(f, base, 0, v, width, v + thick), ink);
  }
}

}  // namespace gdi

namespace {

// The device baseline origin of a text of `width` drawn at logical (x, y) with the DC's alignment.
POINT AlignedBase(DcObj& dc, POINT ref, int width, const TEXTMETRIC& tm, UINT align) {
  const Frame f = FrameOf(dc);
  const POINT d = ToDevice(dc, ref);
  double u = 0, v = 0;
  if ((align & TA_CENTER) == TA_CENTER)
    u = -width / 2;
  else if (align & TA_RIGHT)
    u = -width;
  if ((align & TA_BASELINE) == TA_BASELINE)
    v = 0;
  else if (align & TA_BOTTOM)
    v = -tm.tmDescent;
  else
    v = tm.tmAscent;
  return POINT{static_cast<LONG>(std::lround(d.x + u * f.ux + v * f.vx)),
               static_cast<LONG>(std::lround(d.y + u * f.uy + v * f.vy))};
}

// The characters of a text output, decoded into a buffer every output reuses.
const std::u32string& DecodeForOutput(std::string_view text) {
  thread_local std::u32string chars;
  chars.clear();
  for (std::size_t p = 0; p < text.size();) chars += Utf8Decode(text, p);
  return chars;
}

// `positioned`: `dx` holds the caller's places of the characters, which a cluster keeps.
BOOL TextOutImpl(DcObj& dc, int x, int y, UINT options, const RECT* r, const std::u32string& text, const int* dx,
                 bool positioned) {
  auto m = BeginTextCall(dc);
  const bool rtl = (options & ETO_RTLREADING) != 0;
  thread_local std::vector<int> given;  // the caller's advances: storage reused
  std::vector<int> computed;
  if (dx)
    given.assign(dx, dx + text.size());
  else
    computed = Advances(dc, *m, text, rtl);
  const std::vector<int>& adv = dx ? given : computed;
  const int width = Sum(adv);
  const UINT align = dc.s.textAlign;
  POINT ref{x, y};
  if (align & TA_UPDATECP) ref = dc.s.current;
  RECT dr{};
  if (r) dr = NormalRect(ToDevice(dc, *r));
  if (r && (options & ETO_OPAQUE)) {
    Ink bk = SolidInk(dc, dc.s.bk);
    bk.rop2 = R2_COPYPEN;
    RecordGuard g(dc);
    FillDevice(dc, dr, bk);
  }
  const POINT base = AlignedBase(dc, ref, width, m->tm, align);
  // Clipped to the rectangle it has just filled, the text's own background would repaint it.
  const bool clipped = r && (options & ETO_CLIPPED);
  DrawGlyphs(dc, *m, base, text, adv, clipped ? &dr : nullptr, clipped && (options & ETO_OPAQUE),
             (options & ETO_CELLS) != 0, positioned, rtl);
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) == TA_CENTER) {
    } else if (align & TA_RIGHT)
      dc.s.current.x -= width;
    else
      dc.s.current.x += width;
  }
  return TRUE;
}

void RecordText(DcObj& dc, const char* op, POINT p, const RECT* r, std::string_view text, UINT flags,
                const int* dx = nullptr, std::size_t chars = 0) {
  if (!Recording(dc)) return;
  GdiRecord& rec = Record(dc, op);
  rec.points = {p};
  if (r) rec.rect = *r;
  rec.text = std::string(text);
  rec.flags = flags;
  if (dx) rec.dx.assign(dx, dx + chars);
}

}  // namespace

BOOL GetTextMetrics(HDC h, TEXTMETRIC* tm) {
  DcObj* dc = GetDC(h);
  if (!dc || !tm) return FALSE;
  *tm = BeginTextCall(*dc)->tm;
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC h, std::string_view text, SIZE* size) {
  DcObj* dc = GetDC(h);
  if (!size) return FALSE;
  *size = SIZE{};
  if (!dc) return FALSE;
  auto m = BeginTextCall(*dc);
  *size = SIZE{Sum(Advances(*dc, *m, Utf8ToUcs4(text))), m->tm.tmHeight};
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC h, const char* text, int length, SIZE* size) {
  return GetTextExtentPoint32(h, std::string_view(text ? text : "", text ? std::max(length, 0) : 0), size);
}

BOOL GetTextExtentExPoint(HDC h, std::string_view text, int maxExtent, int* fit, int* dx, SIZE* size) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  auto m = BeginTextCall(*dc);
  const std::u32string t = Utf8ToUcs4(text);
  const std::vector<int> adv = Advances(*dc, *m, t);
  long long sum = 0;
  int fits = 0;
  // What fits ends at a cluster's end: a cluster is never cut.
  const std::vector<std::size_t> bounds = GraphemeBounds(t);
  std::size_t b = 1;
  bool fitting = true;
  for (std::size_t i = 0; i < t.size(); ++i) {
    sum += adv[i];
    if (dx) dx[i] = static_cast<int>(sum);
    fitting = fitting && sum <= maxExtent;
    while (b < bounds.size() && bounds[b] <= i) ++b;
    if (fitting && b < bounds.size() && bounds[b] == i + 1) fits = static_cast<int>(i) + 1;
  }
  if (fit) *fit = fits;
  if (size) *size = SIZE{static_cast<LONG>(sum), m->tm.tmHeight};
  return TRUE;
}

std::vector<int> GetCharAdvances(HDC h, std::string_view text) {
  DcObj* dc = GetDC(h);
  if (!dc) return {};
  auto m = BeginTextCall(*dc);
  return CharAdvances(*m, Utf8ToUcs4(text), false);
}

namespace {

// Whether each character reads right to left on a line: the parity of its level. Characters that
// take no part in the order (joiners, soft hyphens) go the way of the one before; empty where the
// text has what the levels leave to the layout (embeddings, tabs).
std::vector<bool> RightToLeftChars(const std::u32string& t, bool rtl) {
  std::u32string ordered;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (QChar::direction(t[i]) != QChar::DirBN) {
      ordered += t[i];
      at.push_back(i);
    }
  const std::vector<unsigned char> levels = ImplicitLevels(ordered, rtl);
  if (levels.size() != ordered.size()) return {};
  std::vector<bool> out(t.size(), rtl);
  for (std::size_t k = 0; k < at.size(); ++k) {
    const bool odd = (levels[k] & 1) != 0;
    for (std::size_t i = at[k]; i < (k + 1 < at.size() ? at[k + 1] : t.size()); ++i) out[i] = odd;
  }
  return out;
}

// The clusters a ligature joins share its advance as Qt's caret does: each the part of it its
// characters' share of the ligature's UTF-16 units gives, the first from the edge its reading
// starts at (so the caret moves inside a lam-alef). `owners`: of each cluster in `out`, the first
// character of the ligature's cluster that it is joined into, if any.
void SplitLigatures(const std::u32string& t, const std::vector<std::size_t>& owners, std::vector<TEXTCLUSTER>& out) {
  if (std::all_of(owners.begin(), owners.end(), [](std::size_t o) { return o == LineLayout::kNoOwner; })) return;
  std::map<std::size_t, std::vector<std::size_t>> ligatures;  // by the owner's first character: its clusters
  for (std::size_t v = 0; v < owners.size(); ++v)
    if (owners[v] != LineLayout::kNoOwner) ligatures[owners[v]].push_back(v);
  for (std::size_t v = 0; v < out.size(); ++v) {
    const auto found = ligatures.find(static_cast<std::size_t>(out[v].first));
    if (found != ligatures.end()) found->second.push_back(v);
  }
  auto units = [&](std::size_t from, std::size_t to) {
    std::size_t u = 0;
    for (std::size_t i = from; i < to; ++i) u += t[i] >= 0x10000 ? 2 : 1;
    return u;
  };
  for (auto& [owner, members] : ligatures) {
    std::sort(members.begin(), members.end(),
              [&](std::size_t a, std::size_t b) { return out[a].first < out[b].first; });
    if (static_cast<std::size_t>(out[members[0]].first) != owner) continue;  // its owner is not a cluster
    int left = out[members[0]].left, right = out[members[0]].right;
    for (std::size_t v : members) left = std::min(left, out[v].left), right = std::max(right, out[v].right);
    const std::size_t from = owner, total = units(from, static_cast<std::size_t>(out[members.back()].end));
    const bool rtl = out[members[0]].rtl;
    for (std::size_t v : members) {
      const long long a = static_cast<long long>(right - left) * static_cast<long long>(units(from, out[v].first));
      const long long b = static_cast<long long>(right - left) * static_cast<long long>(units(from, out[v].end));
      const int start = static_cast<int>(a / static_cast<long long>(total));
      const int end = static_cast<int>(b / static_cast<long long>(total));
      out[v].left = rtl ? right - end : left + start;
      out[v].right = rtl ? right - start : left + end;
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const TEXTCLUSTER& a, const TEXTCLUSTER& b) { return a.left < b.left; });
}

}  // namespace

std::vector<TEXTCLUSTER> GetTextClusters(HDC h, std::string_view text, UINT options) {
  DcObj* dc = GetDC(h);
  if (!dc) return {};
  auto m = BeginTextCall(*dc);
  const bool rtl = (options & ETO_RTLREADING) != 0;
  const std::u32string t = Utf8ToUcs4(text);
  // The advances and the order the output draws with: each cluster's advance on its characters.
  const std::vector<int> adv = Advances(*dc, *m, t, rtl);
  std::vector<TEXTCLUSTER> out;
  std::vector<std::size_t> owners;  // of a shaped text's clusters, the ligature each is joined into
  int x = 0;
  auto add = [&](std::size_t first, std::size_t end) {
    int width = 0;
    for (std::size_t k = first; k < end; ++k) width += adv[k];
    out.push_back(TEXTCLUSTER{static_cast<int>(first), static_cast<int>(end), x, x + width});
    x += width;
  };
  if (Shaped(*m, t, rtl)) {
    for (const LineLayout::Piece& piece : static_cast<const QtMetrics&>(*m).Layout().ShapeText(t, rtl).visual) {
      add(piece.first, piece.end);
      owners.push_back(piece.owner);
    }
  } else {
    const std::vector<std::size_t> bounds = GraphemeBounds(t);
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) add(bounds[b], bounds[b + 1]);
  }
  const std::vector<bool> chars = RightToLeftChars(t, rtl);
  const std::size_t n = out.size();
  for (std::size_t v = 0; v < n; ++v) {
    if (!chars.empty()) {
      out[v].rtl = chars[static_cast<std::size_t>(out[v].first)];
      continue;
    }
    // Else a cluster reads right to left when it stands left of the one after it in the text, or
    // alone, when its first character is a letter read so.
    const QChar::Direction d = QChar::direction(t[static_cast<std::size_t>(out[v].first)]);
    out[v].rtl = (v > 0 && out[v - 1].first == out[v].end) || (v + 1 < n && out[v + 1].end == out[v].first) ||
                 d == QChar::DirR || d == QChar::DirAL;
  }
  SplitLigatures(t, owners, out);
  return out;
}

BOOL GetCharWidth32(HDC h, UINT first, UINT last, int* widths) {
  DcObj* dc = GetDC(h);
  if (!dc || !widths || last < first) return FALSE;
  auto m = BeginTextCall(*dc);
  for (UINT c = first; c <= last; ++c) widths[c - first] = m->Advance(c);
  return TRUE;
}

BOOL GetCharABCWidths(HDC h, UINT first, UINT last, ABC* abc) {
  DcObj* dc = GetDC(h);
  if (!dc || !abc || last < first) return FALSE;
  auto m = BeginTextCall(*dc);
  for (UINT c = first; c <= last; ++c) abc[c - first] = ABC{0, static_cast<UINT>(m->Advance(c)), 0};
  return TRUE;
}

BOOL TextOut(HDC h, int x, int y, std::string_view text) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  RecordText(*dc, "TextOut", POINT{x, y}, nullptr, text, 0);
  RecordGuard g(*dc);
  return TextOutImpl(*dc, x, y, 0, nullptr, DecodeForOutput(text), nullptr, false);
}

BOOL TextOut(HDC h, int x, int y, const char* text, int length) {
  return TextOut(h, x, y, std::string_view(text ? text : "", text ? std::max(length, 0) : 0));
}

BOOL ExtTextOut(HDC h, int x, int y, UINT options, const RECT* r, std::string_view text, const int* dx) {
  DcObj* dc = GetDC(h);
  if (!dc) return FALSE;
  const std::u32string& chars = DecodeForOutput(text);
  RecordText(*dc, "ExtTextOut", POINT{x, y}, r, text, options, dx, chars.size());
  RecordGuard g(*dc);
  return TextOutImpl(*dc, x, y, options, r, chars, dx, dx != nullptr);
}

BOOL ExtTextOut(HDC h, int x, int y, UINT options, const RECT* r, const char* text, UINT length, const int* dx) {
  return ExtTextOut(h, x, y, options, r, std::string_view(text ? text : "", text ? length : 0), dx);
}

BOOL TextOutW(HDC h, int x, int y, std::u16string_view text) { return TextOut(h, x, y, WideToUtf8(text)); }

// ---- Tabs ----------------------------------------------------------------------------------

namespace {
int NextTab(int x, int tabCount, const int* stops, int defaultStep) {
  if (tabCount == 1 && stops && stops[0] > 0) defaultStep = stops[0];
  if (tabCount > 1 && stops)
    for (int i = 0; i < tabCount; ++i)
      if (stops[i] > x) return stops[i];
  if (defaultStep <= 0) return x;
  return (x / defaultStep + 1) * defaultStep;
}

// Advances where each tab reaches the next stop (positions relative to `origin` of the first char).
std::vector<int> TabbedAdvances(DcObj& dc, const FontMetrics& m, const std::u32string& t, int start, int tabCount,
                                const int* stops) {
  std::vector<int> adv = Advances(dc, m, t);
  int x = start;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\t') adv[i] = NextTab(x, tabCount, stops, 8 * m.tm.tmAveCharWidth) - x;
    x += adv[i];
  }
  return adv;
}
}  // namespace

DWORD GetTabbedTextExtent(HDC h, std::string_view text, int tabCount, const int* tabStops) {
  DcObj* dc = GetDC(h);
  if (!dc) return 0;
  auto m = BeginTextCall(*dc);
  const int w = Sum(TabbedAdvances(*dc, *m, Utf8ToUcs4(text), 0, tabCount, tabStops));
  return MAKELONG(static_cast<WORD>(w), static_cast<WORD>(m->tm.tmHeight));
}

LONG TabbedTextOut(HDC h, int x, int y, std::string_view text, int tabCount, const int* tabStops, int tabOrigin) {
  DcObj* dc = GetDC(h);
  if (!dc) return 0;
  RecordText(*dc, "TabbedTextOut", POINT{x, y}, nullptr, text, 0);
  RecordGuard g(*dc);
  auto m = BeginTextCall(*dc);
  const std::u32string t = Utf8ToUcs4(text);
  std::vector<int> adv = TabbedAdvances(*dc, *m, t, x - tabOrigin, tabCount, tabStops);
  TextOutImpl(*dc, x, y, 0, nullptr, t, adv.data(), false);
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(Sum(adv)), static_cast<WORD>(m->tm.tmHeight)));
}

// ---- DrawText ------------------------------------------------------------------------------

namespace {

struct Line {
  std::u32string text;
  int underline = -1;  // index of the prefixed character
  // Of a line cut to the middle its box shows: the whole line's width, which places it, and how
  // far from the whole line's start the text kept starts (-1, 0: the text is all of the line).
  int width = -1, left = 0;
};

struct TextRow {
  std::size_t start, shown;
};

// Lines longer than this are cut to what their box shows before they are shaped.
constexpr std::size_t kLongLine = 256;
constexpr std::size_t kAllRows = std::numeric_limits<std::size_t>::max();

// Set by tests: long texts are laid out whole, however little of them their box shows.
bool longTextsWhole = false;

int Width(const std::vector<int>& adv, std::size_t from, std::size_t to) {
  long long s = 0;
  for (std::size_t i = from; i < to; ++i) s += adv[i];
  return static_cast<int>(s);
}

// How much of `head` an end ellipsis keeps: the syllables its advances fit into `room`, fewer
// while what is drawn does not fit (`fits(end)`, with the head kept up to `end`: drawn alone, a
// joining letter takes another form than inside its word).
template <class Fits>
std::size_t EllipsisEnd(const std::u32string& head, const std::vector<int>& adv, long long room, Fits&& fits) {
  // The edges of the syllables that fit by their advances, found only as far as they reach.
  std::vector<std::size_t> edges;
  edges.reserve(std::min<std::size_t>(head.size() + 1, 64));  // a cell's syllables, grown only for longer rows
  edges.push_back(0);
  for (long long x = 0; edges.back() < head.size();) {
    const std::size_t next = SyllableEnd(head, edges.back());
    x += Width(adv, edges.back(), next);
    if (x > room) break;
    edges.push_back(next);
  }
  std::size_t e = edges.size() - 1;
  while (e > 0 && !fits(edges[e])) --e;
  return edges[e];
}

// A start of a long line, laid out alone, whose advances before `last` (a cut at or after `want`)
// are the line's: it ends at the next cut, and the first character after `last` that is not
// neutral is a letter before that end, which settles the levels before it as in the line; all its
// places are whole pixels, so they do not depend on where the line puts it. Its end, or 0.
std::size_t CutStart(const QtMetrics& m, const LineCuts& cuts, const std::u32string& t, bool rtl, std::size_t want,
                      std::size_t& last) {
  const std::size_t n = t.size();
  for (last = cuts.Forward(want, LineCuts::Level::Any); last < n; last = cuts.Forward(last + 1, LineCuts::Level::Any)) {
    const std::size_t end = cuts.Forward(last + 1, LineCuts::Level::Any);
    if (end >= n) return 0;
    const std::size_t fixed = cuts.NextFixed(last);
    if (fixed < n && (fixed >= end || !cuts.Strong(fixed))) continue;
    const std::u32string kept = t.substr(0, end);
    return Shaped(m, kept, rtl) && m.Layout().WholePlaces(kept, rtl) ? end : 0;
  }
  return 0;
}

class TextLayout {
public:
  TextLayout(DcObj& dc, const FontMetrics& m, UINT fmt, int tabLength) : fDc(dc), fM(m), fFmt(fmt) {
    fTabStep = (tabLength > 0 ? tabLength : 8) * m.tm.tmAveCharWidth;
  }
  std::vector<int> Adv(const std::u32string& t) const {
    std::vector<int> a = Advances(fDc, fM, t, Rtl());
    if (fFmt & DT_EXPANDTABS) {
      int x = 0;
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\t') a[i] = fTabStep > 0 ? (x / fTabStep + 1) * fTabStep - x : 0;
        x += a[i];
      }
    }
    return a;
  }
  int W(const std::u32string& t) const { return Sum(Adv(t)); }
  bool Rtl() const { return (fFmt & DT_RTLREADING) != 0; }
  DcObj& Dc() const { return fDc; }
  const FontMetrics& Metrics() const { return fM; }

  // Breaks one paragraph at spaces to fit `width`; a longer word is cut only for edit controls.
  // At most `maxRows` rows.
  void Wrap(const Line& para, int width, std::vector<Line>& out, std::size_t maxRows = kAllRows) const {
    const std::u32string& t = para.text;
    for (const TextRow& row : Rows(t, width, maxRows)) {
      Line l;
      l.text = t.substr(row.start, row.shown);
      if (para.underline >= static_cast<int>(row.start) && para.underline < static_cast<int>(row.start + row.shown))
        l.underline = para.underline - static_cast<int>(row.start);
      out.push_back(std::move(l));
    }
  }

  // The advances Adv gives a paragraph for the text from a row's start (tabs and justification
  // depend on it), found as far as the rows walked reach: asked for its first rows only, a long
  // paragraph is shaped only as far as they reach when a start of it laid out alone keeps its
  // advances (CutStart: read right to left, or with words whose order the bidirectional algorithm
  // decides), or when it is read left to right.
  class ParagraphAdvances {
  public:
    ParagraphAdvances(const TextLayout& layout, const std::u32string& t, std::size_t maxRows)
        : l_(layout), t_(t),
          partial_(maxRows != kAllRows && t.size() > kLongLine && !layout.Rtl() && Shaped(layout.fM, t, false)) {
      if (maxRows != kAllRows && t.size() > kLongLine && !layout.fM.BoxGlyphs() &&
          (layout.Rtl() || std::any_of(t.begin(), t.end(), OrderingChar)))
        cuts_.emplace(static_cast<const QtMetrics&>(layout.fM).Layout(), t, layout.Rtl());
    }
    int operator[](std::size_t i) {
      std::size_t last = 0, end = 0;
      if (i >= base_.size() && cuts_ && cuts_->Usable() &&
          (end = CutStart(static_cast<const QtMetrics&>(l_.fM), *cuts_, t_, l_.Rtl(),
                           std::max({i + 1, 2 * base_.size(), kLongLine}), last)) != 0) {
        base_ = ExtraAdvances(l_.fDc, l_.fM, t_.substr(0, end), l_.Rtl());
        base_.resize(last);
      }
      if (i >= base_.size()) {
        if (partial_) {
          const QtMetrics& m = static_cast<const QtMetrics&>(l_.fM);
          if (oneWayCuts_.empty()) oneWayCuts_ = m.Layout().OneWayCuts(t_, GraphemeBounds(t_), false);
          base_ = m.Layout().StartAdvances(t_, oneWayCuts_, std::max({i + 1, 2 * base_.size(), kLongLine}));
          AddCharExtra(l_.fDc, base_, true);
        } else {
          base_ = ExtraAdvances(l_.fDc, l_.fM, t_, l_.Rtl());
        }
      }
      return base_[i];
    }

  private:
    const TextLayout& l_;
    const std::u32string& t_;
    const bool partial_;
    std::optional<LineCuts> cuts_;
    std::vector<int> base_;
    std::vector<std::size_t> oneWayCuts_;
  };

  // Where the row from `start` ends, from its start, as its advances reach `width`: at its last
  // break, or for a word longer than the row after it (edit controls) or at the word's end; the
  // row's end when it fits. `breaks`: where it may end before that.
  std::size_t RowEnd(const std::u32string& t, std::size_t start, int width, ParagraphAdvances& advance,
                     std::vector<std::size_t>& breaks) const {
    const bool justify = fDc.s.justBreaks > 0;
    const int each = justify ? fDc.s.justExtra / fDc.s.justBreaks : 0;
    const int remainder = justify ? fDc.s.justExtra % fDc.s.justBreaks : 0;
    const std::size_t n = t.size() - start;
    std::size_t lastBreak = std::string::npos;
    long long x = 0;
    int spaces = 0;
    breaks.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t c = t[start + i];
      long long a = advance[start + i];
      if (c == ' ' && justify) a += each + (spaces++ < remainder ? 1 : 0);
      if (c == '\t' && (fFmt & DT_EXPANDTABS)) a = fTabStep > 0 ? (x / fTabStep + 1) * fTabStep - x : 0;
      if (c == ' ' || c == '\t') {
        lastBreak = i;
        if (i > 0) breaks.push_back(i);
      }
      x += a;
      if (x > width && c != ' ') {
        if (lastBreak != std::string::npos) return lastBreak;
        if (fFmt & DT_EDITCONTROL) return std::max<std::size_t>(i, 1);
        std::size_t j = i;  // the whole word stays on the line
        while (j < n && t[start + j] != ' ') ++j;
        return j;
      }
    }
    return n;
  }

  // The rows Wrap makes of a paragraph: where each starts and how many of its characters are
  // shown (the spaces at a break are not). The advances are those Adv gives for the text from the
  // row's start, computed while walking the paragraph, so a long one costs linear time. An empty
  // paragraph is one empty row.
  std::vector<TextRow> Rows(const std::u32string& t, int width, std::size_t maxRows = kAllRows) const {
    std::vector<TextRow> rows;
    if (t.empty() || maxRows == 0) {
      if (maxRows > 0) rows.push_back(TextRow{0, 0});
      return rows;
    }
    ParagraphAdvances advance(*this, t, maxRows);
    // Shaped text drawn a row at a time may take other faces, forms and rounded places than in its
    // paragraph: a row is measured as it is drawn.
    const bool shaped = Shaped(fM, t, Rtl());
    std::vector<std::size_t> breaks;  // of the row, where it may end
    std::size_t start = 0;
    while (start < t.size()) {
      const std::size_t n = t.size() - start;
      std::size_t end = RowEnd(t, start, width, advance, breaks);
      auto shown = [&](std::size_t e) {
        while (e > 0 && t[start + e - 1] == ' ') --e;  // trailing spaces are not drawn
        return e;
      };
      if (shaped) {
        // A row wider as drawn than its box ends at an earlier break, while it has one.
        std::size_t b = static_cast<std::size_t>(std::lower_bound(breaks.begin(), breaks.end(), end) - breaks.begin());
        while (b > 0 && W(t.substr(start, shown(end))) > width) end = breaks[--b];
      }
      const std::size_t keep = shown(end);
      rows.push_back(TextRow{start, keep});
      if (rows.size() == maxRows) break;
      std::size_t next = end;
      while (next < n && t[start + next] == ' ') ++next;  // the break's spaces are consumed
      if (next == 0) next = 1;
      start += next;
    }
    return rows;
  }

  // Shortens a line to `width` with "..." at its end, or before the last path element.
  // Answers whether it shortened the line.
  bool Ellipsis(Line& l, int width) const {
    std::vector<int> whole = Adv(l.text);
    if (Sum(whole) <= width) return false;
    const std::u32string dots = U"...";
    const int dotsW = W(dots);
    std::u32string head = l.text, tail;
    if (fFmt & DT_PATH_ELLIPSIS) {
      const std::size_t sep = l.text.find_last_of(U"\\/");
      if (sep != std::u32string::npos && sep > 0) {
        head = l.text.substr(0, sep);
        tail = l.text.substr(sep);
        if (dotsW + W(tail) > width) head = l.text, tail.clear();
      }
    }
    const int tailW = W(tail);
    // Whole syllables only: no half a flag, no family without its children, no stacker without
    // the consonant it stacks before the dots; and the line as drawn fits. The whole line's
    // advances are the head's when it is the whole line.
    const std::size_t end = EllipsisEnd(head, tail.empty() ? std::move(whole) : Adv(head),
                                        static_cast<long long>(width) - dotsW - tailW,
                                        [&](std::size_t e) { return W(head.substr(0, e) + dots + tail) <= width; });
    if (l.underline >= static_cast<int>(end)) l.underline = -1;
    l.text = head.substr(0, end) + dots + tail;
    return true;
  }

private:
  DcObj& fDc;
  const FontMetrics& fM;
  UINT fFmt;
  int fTabStep = 0;
};

// The levels the bidirectional algorithm gives a line's characters, found when first asked.
class LineLevels {
public:
  LineLevels(const std::u32string& t, bool rtl) : t_(t), rtl_(rtl) {}
  // None where the line has what the implicit levels leave to the layout (embeddings, tabs).
  const std::vector<unsigned char>& Levels() const {
    if (!found_) levels_ = ImplicitLevels(t_, rtl_), found_ = true;
    return levels_;
  }
  bool Known() const { return !t_.empty() && Levels().size() == t_.size(); }
  // The line's levels as another walk of it found them (ImplicitLevels of the same line).
  void Found(std::vector<unsigned char>&& levels) const {
    if (!found_ && !levels.empty() && levels.size() == t_.size()) levels_ = std::move(levels), found_ = true;
  }
  // Whether the stretches [a0, b0) and [a1, b1) side by side, laid out alone, take the levels the
  // line gives them.
  bool Alone(std::size_t a0, std::size_t b0, std::size_t a1 = 0, std::size_t b1 = 0) const {
    const std::u32string kept = t_.substr(a0, b0 - a0) + t_.substr(a1, b1 - a1);
    const std::vector<unsigned char> alone = ImplicitLevels(kept, rtl_);
    const auto at = [&](std::size_t k) { return levels_.begin() + static_cast<std::ptrdiff_t>(k); };
    return alone.size() == kept.size() && std::equal(alone.begin(), alone.begin() + (at(b0) - at(a0)), at(a0)) &&
           std::equal(alone.begin() + (at(b0) - at(a0)), alone.end(), at(a1));
  }
  // Where a stretch from `from` that the line continues after `end` ends so that nothing after it
  // settles its levels: after its last character that is no space, neutral or separator.
  std::size_t SettledEnd(std::size_t from, std::size_t end) const {
    while (end > from && Settled(t_[end - 1])) --end;
    return end;
  }

private:
  static bool Settled(char32_t c) {
    const QChar::Direction d = DirectionOf(c);
    return d == QChar::DirWS || d == QChar::DirON || d == QChar::DirCS || d == QChar::DirES || d == QChar::DirET ||
           d == QChar::DirBN;
  }
  const std::u32string& t_;
  bool rtl_;
  mutable bool found_ = false;
  mutable std::vector<unsigned char> levels_;
};

// The characters of the part whose run the line puts at `x` from its left (before the line: its
// first run's part; past it: its last run's).
std::pair<std::size_t, std::size_t> PartAt(const LineLayout::RunPlaces& places, double x) {
  const auto r = std::upper_bound(places.left.begin() + 1, places.left.end() - 1, x) - places.left.begin() - 1;
  const LineLayout::PartRun& run = places.runs[static_cast<std::size_t>(r)];
  std::size_t end = run.from;
  for (const LineLayout::Piece& piece : run.part->pieces) end = std::max(end, run.from + piece.end);
  return {run.from, end};
}

// The middle between the cuts of `level` about the parts at either edge of what shows, `from` to
// `to` from the line's left: its start and end.
std::pair<std::size_t, std::size_t> CutsAboutEdges(const LineLayout::RunPlaces& places, const LineCuts& cuts,
                                                   LineCuts::Level level, double from, double to) {
  const auto [leftFrom, leftEnd] = PartAt(places, from);
  const auto [rightFrom, rightEnd] = PartAt(places, to);
  return {cuts.Backward(std::min(leftFrom, rightFrom), level), cuts.Forward(std::max(leftEnd, rightEnd), level)};
}

// The middle [a, end) of a line of `n` characters three times as wide: as many characters again on
// either side, out to cuts of `level` (or the line's ends).
void Widen(const LineCuts& cuts, LineCuts::Level level, std::size_t n, std::size_t& a, std::size_t& end) {
  const std::size_t size = end - a;
  a = a > size ? cuts.Backward(a - size, level) : 0;
  end = n - end > size ? cuts.Forward(end + size, level) : n;
}

// Where the line puts a middle's leftmost piece (infinity: it has none), and the first piece right
// of it that is not the middle's (none: where the line ends).
struct MiddlePlace {
  double left, next;
};

// The place of the middle [a, b) among the pieces of the line's runs.
MiddlePlace PlaceOfMiddle(const LineLayout::RunPlaces& places, std::size_t a, std::size_t b) {
  const std::vector<LineLayout::PartRun>& runs = places.runs;
  auto eachPiece = [&](auto&& fn) {
    for (std::size_t r = 0; r < runs.size(); ++r)
      for (std::size_t k = runs[r].k0; k < runs[r].k1; ++k) {
        const LineLayout::Piece& piece = runs[r].part->pieces[k];
        const std::size_t first = runs[r].from + piece.first;
        fn(piece.left + (places.left[r] - runs[r].x0), first >= a && first < b);
      }
  };
  MiddlePlace at{std::numeric_limits<double>::infinity(), places.left.back()};
  eachPiece([&](double x, bool inMiddle) {
    if (inMiddle) at.left = std::min(at.left, x);
  });
  eachPiece([&](double x, bool inMiddle) {
    if (!inMiddle && x >= at.left) at.next = std::min(at.next, x);
  });
  return at;
}

// Whether the middle shows in the line as a block as wide as it is alone: from its leftmost piece
// to the next piece not its own, as `alone` lays it out from its left.
bool ShowsAsBlock(const MiddlePlace& at, const LineLayout::ShapedText& alone) {
  return !std::isinf(at.left) && !alone.visual.empty() && alone.visual.front().left == 0 &&
         at.next - at.left == alone.width;
}

// Cuts a long centred line (no ellipsis) to the middle its box shows, `shownLeft` to `shownRight` from
// the left of the box's margins. The line's place is its whole width's: the sum of its advances,
// which its parts' widths side by side give (`PlaceRuns`, parts kept: a line of known words shapes
// nothing for it), without putting the line together. The middle kept lies between two cuts of the
// level `level` (of a line read against its paragraph, the spaces before the end cut left out),
// which, laid out alone, is laid out as the line lays it out there (`alike`: at whole pixels); it
// is drawn from where the line puts its leftmost piece, when the line shows no other piece among
// its own. Anything else stays whole.
template <class Alike>
void CutCentredToBox(const QtMetrics& m, const LineCuts& cuts, LineCuts::Level level, const LineLevels& lineLevels,
                     Line& l, bool rtl, int width, double shownLeft, double shownRight, Alike&& alike) {
  const std::u32string& t = l.text;
  const std::size_t n = t.size();
  LineLayout::RunPlaces places;
  if (!m.Layout().PlaceRuns(t, rtl, places) || places.advance > std::numeric_limits<int>::max() / 4) return;
  lineLevels.Found(std::move(places.levels));
  const int whole = static_cast<int>(places.advance);
  // Where DrawText puts the line, and what shows of it from its left.
  const int x0 = (width - whole) / 2;
  const double from = shownLeft - x0, to = shownRight - x0;
  if (from <= 0 && to >= whole) return;
  // The middle between cuts of the level, or, where none fits (numbers and their separators among
  // right-to-left words), between any cuts where the middle alone takes the levels the line gives
  // it, ending after its last character that is no space or separator (the line's characters after
  // it settle those).
  for (const bool byLevels : {false, true}) {
    if (byLevels && (level == LineCuts::Level::Any || !lineLevels.Known())) return;
    const LineCuts::Level cutLevel = byLevels ? LineCuts::Level::Any : level;
    auto [a, end] = CutsAboutEdges(places, cuts, cutLevel, from, to);
    // A middle drawn glyph by glyph (as the line does not draw it: a line of Latin words with a few
    // Hebrew ones), or that the box shows beyond (the spaces left out at its end): one three times
    // as wide, a few times.
    for (int wider = 0; wider < 4; ++wider) {
      if (wider > 0) Widen(cuts, cutLevel, n, a, end);
      std::size_t b = end;
      // Inside a run read against the paragraph, spaces at the end of a stretch alone would stand at
      // the paragraph's level.
      if (level == LineCuts::Level::Against && b < n)
        while (b > a && t[b - 1] == ' ') --b;
      if (byLevels && b < n) b = lineLevels.SettledEnd(a, b);
      if (b <= a || (a == 0 && b >= n)) break;
      std::u32string kept = t.substr(a, b - a);
      if (!Shaped(m, kept, rtl)) continue;
      if (!alike(kept) || (byLevels && !lineLevels.Alone(a, b))) break;
      const MiddlePlace at = PlaceOfMiddle(places, a, b);
      const LineLayout::ShapedText& alone = m.Layout().ShapeText(kept, rtl);
      if (!ShowsAsBlock(at, alone)) break;
      const long long shownFrom = std::lround(at.left);
      if (shownFrom > from || shownFrom + Sum(alone.adv) < to) continue;
      l.underline = l.underline >= static_cast<int>(a) && l.underline < static_cast<int>(b)
                        ? l.underline - static_cast<int>(a)
                        : -1;
      l.text = std::move(kept);
      l.width = whole;
      l.left = static_cast<int>(shownFrom);
      return;
    }
  }
}

// How many characters a stretch of a long line that reaches `needed` pixels across is looked for
// with first: as many as the font's average characters fill it, and a few more (a cell shows a few
// dozen), twice as many each time it does not reach.
std::size_t FirstWant(const TextLayout& layout, double needed) {
  const int average = std::max(1, static_cast<int>(layout.Metrics().tm.tmAveCharWidth));
  return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0.0, needed) / average) + 8, 16, kLongLine);
}

// Cuts a long line with an end ellipsis to a start that reaches past `needed` before its last cut.
void CutForEllipsis(const TextLayout& layout, const QtMetrics& m, const LineCuts& cuts, Line& l, bool rtl,
                    double needed) {
  const std::u32string& t = l.text;
  for (std::size_t want = FirstWant(layout, needed); want < t.size(); want *= 2) {
    std::size_t last = 0;
    const std::size_t end = CutStart(m, cuts, t, rtl, want, last);
    if (end == 0) return;
    std::u32string kept = t.substr(0, end);
    if (Width(layout.Adv(kept), 0, last) > needed) {
      if (l.underline >= static_cast<int>(end)) l.underline = -1;
      l.text = std::move(kept);
      return;
    }
  }
}

// Cuts a long line aligned left or right to the end it shows there, its start when `start`, which
// reaches past `needed` (`alike` as for CutCentredToBox).
template <class Alike>
void CutEndToBox(const TextLayout& layout, const LineCuts& cuts, LineCuts::Level level, Line& l, bool start,
                 double needed, Alike&& alike) {
  const std::u32string& t = l.text;
  const std::size_t n = t.size();
  for (std::size_t want = FirstWant(layout, needed); want < n; want *= 2) {
    std::size_t cut = start ? cuts.Forward(want, level) : cuts.Backward(n - want, level);
    if (cut == 0 || cut >= n) return;
    // The start of such a line ends before the spaces at the cut: alone, they would stand at the
    // paragraph's level, in the line they are inside its run.
    if (level == LineCuts::Level::Against && start)
      while (cut > 0 && t[cut - 1] == ' ') --cut;
    if (cut == 0) return;
    std::u32string kept = start ? t.substr(0, cut) : t.substr(cut);
    if (!alike(kept)) return;
    if (Sum(layout.Adv(kept)) > needed) {
      if (start)
        l.underline = l.underline >= static_cast<int>(cut) ? -1 : l.underline;
      else
        l.underline = l.underline >= static_cast<int>(cut) ? l.underline - static_cast<int>(cut) : -1;
      l.text = std::move(kept);
      return;
    }
  }
}

// Cuts a long line aligned left or right to the stretch its box shows, found by the levels the line
// gives its characters where no cut of one level fits (numbers and their separators among
// right-to-left words, a line read against its paragraph up to a separator at the paragraph's
// level). The side where the paragraph starts (`startSide`) shows its logical start, or, where the
// line's first run of higher levels is long, what precedes that run and the run's logical end,
// which it shows reversed there; the other side its logical end, or the logical start of its last
// run of higher levels and what follows that run. What is kept is put together from those
// stretches: laid out alone, each character takes the level the line gives it, nothing is shaped
// across where they meet (a change of level), what follows the run takes its faces from the same
// script, and the right side is kept at whole pixels (`alike`), so it shows as the line does there.
template <class Alike>
void CutByLevelsToBox(const TextLayout& layout, const LineCuts& cuts, const LineLevels& lineLevels, Line& l, bool rtl,
                      bool startSide, bool rightSide, double needed, Alike&& alike) {
  const std::u32string& t = l.text;
  const std::size_t n = t.size();
  if (!lineLevels.Known()) return;
  const std::vector<unsigned char>& levels = lineLevels.Levels();
  const unsigned base = rtl ? 1 : 0;
  // Whether a cut before i lies inside a run of levels above `above`.
  auto inside = [&](std::size_t i, unsigned above) { return i > 0 && i < n && levels[i - 1] > above && levels[i] > above; };
  // The first and the last run of higher levels: [first, firstEnd), [last, lastEnd).
  std::size_t first = 0;
  while (first < n && levels[first] == base) ++first;
  std::size_t firstEnd = first;
  while (firstEnd < n && levels[firstEnd] > base) ++firstEnd;
  std::size_t lastEnd = n;
  while (lastEnd > 0 && levels[lastEnd - 1] == base) --lastEnd;
  std::size_t last = lastEnd;
  while (last > 0 && levels[last - 1] > base) --last;
  // The script that the characters after i - 1 take from the letters before them.
  auto scriptBefore = [&](std::size_t i) {
    for (std::size_t k = i; k-- > 0;)
      if (QChar::script(static_cast<char32_t>(t[k])) > QChar::Script_Common) return QChar::script(static_cast<char32_t>(t[k]));
    return QChar::Script_Common;
  };
  // Keeps the stretches [a0, b0) and [a1, b1) side by side where they show as in the line.
  auto keep = [&](std::size_t a0, std::size_t b0, std::size_t a1, std::size_t b1) {
    if (b0 <= a0 && b1 <= a1) return false;
    if (!lineLevels.Alone(a0, b0, a1, b1)) return false;
    if (a1 < b1 && b0 > a0 && a1 != b0 && QChar::script(static_cast<char32_t>(t[a1])) <= QChar::Script_Common &&
        scriptBefore(b0) != scriptBefore(a1))
      return false;
    std::u32string kept = t.substr(a0, b0 - a0) + t.substr(a1, b1 - a1);
    if (!Shaped(layout.Metrics(), kept, rtl) || (rightSide && !alike(kept)) || Sum(layout.Adv(kept)) <= needed)
      return false;
    const int u = l.underline;
    l.underline = u >= static_cast<int>(a0) && u < static_cast<int>(b0)   ? u - static_cast<int>(a0)
                  : u >= static_cast<int>(a1) && u < static_cast<int>(b1) ? static_cast<int>(b0 - a0) + u - static_cast<int>(a1)
                                                                          : -1;
    l.text = std::move(kept);
    return true;
  };
  for (std::size_t want = FirstWant(layout, needed); want < n; want *= 2) {
    if (startSide) {
      // What precedes the first run, and the run's logical end, where the run is longer than wanted.
      if (first < want && firstEnd - first > want) {
        const std::size_t a = cuts.Backward(firstEnd - want, LineCuts::Level::Any);
        if (a > first && !inside(a, base + 1) && keep(0, first, a, firstEnd)) return;
        continue;
      }
      const std::size_t b = lineLevels.SettledEnd(0, cuts.Forward(want, LineCuts::Level::Any));
      if (b >= n) return;
      if (!inside(b, base) && keep(0, b, b, b)) return;
    } else {
      // The last run's logical start, and what follows the run, where the run is longer than wanted.
      if (n - lastEnd < want && lastEnd - last > want) {
        const std::size_t b = lineLevels.SettledEnd(last, cuts.Forward(last + want, LineCuts::Level::Any));
        if (b > last && b < lastEnd && !inside(b, base + 1) && keep(last, b, lastEnd, n)) return;
        continue;
      }
      const std::size_t a = cuts.Backward(n - want, LineCuts::Level::Any);
      if (a == 0) return;
      if (!inside(a, base) && keep(a, n, n, n)) return;
    }
  }
}

// Cuts a long line to the stretch its box shows where that stretch, laid out alone, is laid out as the
// line lays it out there, for a paragraph read either way; a line no cut fits is left whole.
// - An end ellipsis reads the advances of the line's start only: a start that reaches past the box
//   before its last cut, the letter after that cut settling the levels before it as in the line.
// - Aligned left or right, the line shows one end of it: the stretch between that end and a cut at
//   the paragraph's level, which the bidirectional algorithm orders as a block of its own; or, of a
//   line that is one level run read against its paragraph, between that end and a cut inside the
//   level run with letters on both sides, the stretch keeping the levels it has there.
// - Centred, the middle the box shows (CutCentredToBox), between cuts of the same kind.
// Tabs, character extra taken away and justification, which depend on the line's start, stay
// whole, as does a centred line with character extra, which its parts' widths do not count.
// `width`: the box's, less its margins. `reachRight`, `reachLeft`: how far what shows reaches from
// the line's left start, and back from its right end when aligned right.
void CutToBox(const TextLayout& layout, const QtMetrics& m, Line& l, UINT fmt, int width, double reachRight,
              double reachLeft, double margin) {
  DcObj& dc = layout.Dc();
  const bool endEllipsis = (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
  const bool centred = !endEllipsis && (fmt & DT_CENTER);
  if ((fmt & DT_PATH_ELLIPSIS) || (centred && dc.s.charExtra != 0) || dc.s.charExtra < 0 || dc.s.justBreaks > 0)
    return;
  const bool rtl = layout.Rtl();
  if (!Shaped(m, l.text, rtl)) return;
  const LineCuts cuts(m.Layout(), l.text, rtl);
  if (!cuts.Usable()) return;
  if (endEllipsis) return CutForEllipsis(layout, m, cuts, l, rtl, reachRight + margin);
  // Whether a stretch is laid out as in the line: shaped too, and at whole pixels.
  auto alike = [&](const std::u32string& kept) { return Shaped(m, kept, rtl) && m.Layout().WholePlaces(kept, rtl); };
  const bool against = cuts.Against();
  const LineCuts::Level level = against ? LineCuts::Level::Against : LineCuts::Level::Paragraph;
  const LineLevels lineLevels(l.text, rtl);
  if (centred)
    return CutCentredToBox(m, cuts, level, lineLevels, l, rtl, width, width - reachLeft - margin, reachRight + margin,
                           alike);
  const bool leftEnd = !(fmt & DT_RIGHT);
  // A paragraph read left to right shows its start at its left end, one read right to left its end;
  // a line that is one run read against its paragraph the other way round.
  const bool start = (leftEnd != rtl) != against;
  const std::size_t size = l.text.size();
  CutEndToBox(layout, cuts, level, l, start, (leftEnd ? reachRight : reachLeft) + margin, alike);
  if (l.text.size() == size)
    CutByLevelsToBox(layout, cuts, lineLevels, l, rtl, leftEnd != rtl, !leftEnd, (leftEnd ? reachRight : reachLeft) + margin,
                     alike);
}

// Cuts a long line drawn glyph by glyph (plain, read left to right) to the stretch its box shows.
// Each glyph stands at the sum of the advances before it, so a stretch draws as the line does there:
// - an end ellipsis, or a line aligned left, keeps a start that reaches past the box;
// - aligned right, an end that reaches back past the box's left (tabs expanded depend on the start);
// - centred, the middle the box shows, placed by the whole line's width (`Line::width`, `left`),
//   which the sum of its advances gives without listing them (not with tabs expanded).
// Only the advances of what is kept are listed. Justification and character extra taken away,
// which make advances depend on the whole line or shrink them, keep the line whole.
// `width`: the box's, less its margins; `reachRight`, `reachLeft` as for CutToBox.
void CutPlainToBox(const TextLayout& layout, const QtMetrics& m, Line& l, UINT fmt, int width, double reachRight,
                    double reachLeft, double margin) {
  DcObj& dc = layout.Dc();
  if ((fmt & DT_PATH_ELLIPSIS) || dc.s.charExtra < 0 || dc.s.justBreaks > 0) return;
  const std::u32string& t = l.text;
  const std::size_t n = t.size();
  const bool expandTabs = (fmt & DT_EXPANDTABS) != 0;
  auto keep = [&](std::size_t from, std::size_t to) {
    l.underline = l.underline >= static_cast<int>(from) && l.underline < static_cast<int>(to)
                      ? l.underline - static_cast<int>(from)
                      : -1;
    l.text = t.substr(from, to - from);
  };
  // A start or an end of `length` characters, while it does not reach past `needed`: twice as long.
  auto keepEnd = [&](bool start, double needed) {
    for (std::size_t length = 64; length < n; length *= 2) {
      const std::size_t from = start ? 0 : n - length;
      if (Sum(layout.Adv(t.substr(from, length))) > needed) return keep(from, from + length);
    }
  };
  if ((fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) || !(fmt & (DT_RIGHT | DT_CENTER)))
    return keepEnd(true, reachRight + margin);
  if (expandTabs && t.find(U'\t') != std::u32string::npos) return;
  if (!(fmt & DT_CENTER)) return keepEnd(false, reachLeft + margin);
  std::array<int, 256> low;  // the advances of the first 256 characters, at hand
  for (char32_t c = 0; c < 256; ++c) low[c] = m.Advance(c) + dc.s.charExtra;
  auto advance = [&](char32_t c) { return c < 256 ? low[c] : m.Advance(c) + dc.s.charExtra; };
  long long whole = 0;
  for (char32_t c : t) whole += advance(c);
  if (whole > std::numeric_limits<int>::max() / 4) return;
  // Where DrawText places the line, from the left of its box's margins; what shows, from there.
  const long long x0 = (width - whole) / 2;
  const double shownLeft = width - reachLeft - margin, shownRight = reachRight + margin;
  long long x = x0;
  std::size_t from = 0;
  for (int a = 0; from < n && x + (a = advance(t[from])) <= shownLeft; ++from) x += a;
  const long long left = x - x0;
  std::size_t to = from;
  for (; to < n && x < shownRight; ++to) x += advance(t[to]);
  if (from == 0 && to == n) return;
  keep(from, to);
  l.width = static_cast<int>(whole);
  l.left = static_cast<int>(left);
}

// `shortened`, when given, receives the single line as shown if an ellipsis shortened it.
// Cuts a long line that a box shows only one end of to that end, at an edge of its parts read left
// to right (its start when it overflows to the right or an ellipsis shortens it, its end when it is
// aligned right), kept only where it reaches past the box with the advances it is drawn with.
void CutShapedLineToBox(const TextLayout& layout, const QtMetrics& qm, Line& l, UINT fmt, double reachRight,
                        double reachLeft, double margin) {
  DcObj& dc = layout.Dc();
  const bool endEllipsis = (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
  // What is kept must reach past the box with the advances it is drawn with (a part's width
  // counts a tab as the text stack sets it): asked to reach further until it does.
  auto further = [](double reach) { return std::max(2 * reach, reach + kLongLine); };
  if (!(fmt & (DT_RIGHT | DT_CENTER)) || endEllipsis) {
    // A line that overflows its box to the right, or that an ellipsis shortens, shows only
    // its start: what is kept reaches past the box as the whole line does, so an ellipsis
    // shortens it the same.
    const double needed = reachRight + margin;
    for (double reach = needed;; reach = further(reach)) {
      const std::size_t end = qm.Layout().ShownEnd(l.text, reach);
      if (end >= l.text.size()) break;
      std::u32string kept = l.text.substr(0, end);
      if (!Shaped(qm, kept, false)) break;
      if (Sum(layout.Adv(kept)) > needed) {
        l.text = std::move(kept);
        break;
      }
    }
  } else if (!(fmt & DT_CENTER) && dc.s.charExtra >= 0 && dc.s.justBreaks <= 0 &&
             !((fmt & DT_EXPANDTABS) && l.text.find(U'\t') != std::u32string::npos)) {
    // Right-aligned, it shows only its end, at the places the whole line gives it (its tabs
    // and justification would depend on its start).
    const double needed = reachLeft + margin;
    for (double reach = needed;; reach = further(reach)) {
      const std::size_t start = qm.Layout().ShownStart(l.text, reach);
      if (start == 0) break;
      std::u32string kept = l.text.substr(start);
      if (!Shaped(qm, kept, false)) break;
      if (Sum(layout.Adv(kept)) > needed) {
        l.text = std::move(kept);
        l.underline = l.underline >= static_cast<int>(start) ? l.underline - static_cast<int>(start) : -1;
        break;
      }
    }
  }
}

// Cuts the long lines shown of a clipped box to what the box (`shows`: what the device's clip lets
// show of it, unclipped) shows of them.
void CutLinesToBox(const TextLayout& layout, const QtMetrics& qm, std::vector<Line>& lines, std::size_t shown,
                   UINT fmt, const RECT& box, const RECT& shows, bool noClip, int leftMargin, int rightMargin) {
  const DcObj& dc = layout.Dc();
  const int width = (box.right - box.left) - leftMargin - rightMargin;
  // Ink this far past the box does not reach into it.
  const double margin = 2.0 * (qm.tm.tmMaxCharWidth + dc.s.charExtra);
  // How far what shows reaches from a line's start at the left, and back from its end at the right.
  double reachRight = std::max(width, width + rightMargin), reachLeft = width + leftMargin;
  if (noClip) {
    reachRight = std::max(width, shows.right - (box.left + leftMargin));
    reachLeft = (box.right - rightMargin) - shows.left;
  }
  // A line drawn glyph by glyph is cut anywhere; a shaped one where cuts are found about the
  // box's edge first, where they find none at the edges of the line's parts (which walk all of it).
  std::vector<std::size_t> sizes;
  std::vector<bool> plain;
  for (std::size_t k = 0; k < shown; ++k) {
    sizes.push_back(lines[k].text.size());
    plain.push_back(sizes[k] > kLongLine && !layout.Rtl() && !Shaped(qm, lines[k].text, false));
    if (plain[k])
      CutPlainToBox(layout, qm, lines[k], fmt, width, reachRight, reachLeft, margin);
    else if (sizes[k] > kLongLine)
      CutToBox(layout, qm, lines[k], fmt, width, reachRight, reachLeft, margin);
  }
  for (std::size_t k = 0; k < shown; ++k) {
    Line& l = lines[k];
    if (plain[k] || l.text.size() != sizes[k] || l.text.size() <= kLongLine ||
        (fmt & (DT_RTLREADING | DT_PATH_ELLIPSIS)) || !Shaped(qm, l.text, false))
      continue;
    CutShapedLineToBox(layout, qm, l, fmt, reachRight, reachLeft, margin);
  }
}

// Draws the lines shown from `y` down, each aligned in the box less its margins, with the
// prefix's underline; returns where the row after them would start.
int DrawLines(DcObj& dc, const TextLayout& layout, const FontMetrics& fm, const std::vector<Line>& lines,
              std::size_t shown, UINT fmt, const RECT& box, int leftMargin, int rightMargin, int lineH, int y) {
  const TEXTMETRIC& tm = fm.tm;
  const int width = (box.right - box.left) - leftMargin - rightMargin;
  for (std::size_t k = 0; k < shown; ++k) {
    const Line& l = lines[k];
    const std::vector<int> adv = layout.Adv(l.text);
    const int lw = Sum(adv);
    int x = box.left + leftMargin;
    if (fmt & DT_CENTER)
      x = box.left + leftMargin + (width - (l.width >= 0 ? l.width : lw)) / 2 + l.left;
    else if (fmt & DT_RIGHT)
      x = box.right - rightMargin - lw;
    const POINT base = AlignedBase(dc, POINT{x, y}, lw, tm, TA_TOP);
    DrawGlyphs(dc, fm, base, l.text, adv, nullptr, false, false, false, layout.Rtl());
    if (l.underline >= 0 && l.underline < static_cast<int>(l.text.size())) {
      Ink ink = SolidInk(dc, dc.s.text);
      ink.rop2 = R2_COPYPEN;
      const int ux = Width(adv, 0, l.underline);
      const POINT d = ToDevice(dc, POINT{x + ux, y + tm.tmAscent + 1});
      FillDevice(dc, RECT{d.x, d.y, d.x + adv[l.underline], d.y + 1}, ink);
    }
    y += lineH;
  }
  return y;
}

// The text with its prefixes taken out: "&&" is "&", "&x" underlines x (the first one), a final
// "&" is dropped.
Line StripPrefixes(std::u32string input, UINT fmt) {
  Line whole;
  if (fmt & DT_NOPREFIX) {
    whole.text = std::move(input);  // a long line is not copied
  } else {
    whole.text.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] == '&') {
        if (i + 1 < input.size() && input[i + 1] == '&') {
          whole.text += U'&';
          ++i;
          continue;
        }
        if (i + 1 < input.size() && whole.underline < 0 && !(fmt & DT_HIDEPREFIX))
          whole.underline = static_cast<int>(whole.text.size());
        continue;
      }
      whole.text += input[i];
    }
  }
  return whole;
}

// The text's paragraphs, at line ends unless it is a single line.
std::vector<Line> Paragraphs(Line whole, UINT fmt) {
  std::vector<Line> paras;
  if (fmt & DT_SINGLELINE) {
    paras.push_back(std::move(whole));
  } else {
    Line cur;
    for (std::size_t i = 0; i <= whole.text.size(); ++i) {
      const bool end = i == whole.text.size();
      const char32_t c = end ? 0 : whole.text[i];
      if (end || c == '\n' || c == '\r') {
        paras.push_back(cur);
        cur = Line{};
        if (!end && c == '\r' && i + 1 < whole.text.size() && whole.text[i + 1] == '\n') ++i;
        if (!end && i + 1 == whole.text.size()) break;  // a final line end adds no line
        continue;
      }
      if (static_cast<int>(i) == whole.underline) cur.underline = static_cast<int>(cur.text.size());
      cur.text += c;
    }
  }
  return paras;
}

// The rows of the paragraphs, wrapped at words in `width` where asked, down to `shownLines`.
std::vector<Line> Rows(const TextLayout& layout, std::vector<Line>& paras, UINT fmt, int width, std::size_t shownLines) {
  std::vector<Line> lines;
  for (Line& p : paras) {
    if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE)) {
      // The rows past those are not made (the height returned is theirs): a paragraph is shaped
      // only as far as its rows shown reach.
      if (lines.size() >= shownLines) break;
      layout.Wrap(p, width, lines, shownLines == kAllRows ? kAllRows : shownLines - lines.size());
    } else {
      lines.push_back(std::move(p));
    }
  }
  return lines;
}

// The box DrawText puts its rows in: its rectangle, its margins, the width of a row between them
// and a row's height.
struct DrawBox {
  RECT box;
  int leftMargin, rightMargin, width, lineH;
};

// The rows of the text, `shown` of them in the box, those cut to what the box shows and shortened
// with their ellipses (a single line's shortened text into `shortened`).
std::vector<Line> RowsInBox(DcObj& dc, const TextLayout& layout, const FontMetrics& m, std::u32string input,
                            UINT fmt, const DrawBox& d, std::size_t& shown, std::u32string* shortened) {
  const std::size_t inputSize = input.size();
  Line whole = StripPrefixes(std::move(input), fmt);
  // Paragraphs at line ends (unless single line), then word wrap, then ellipses.
  const std::size_t wholeSize = whole.text.size();
  std::vector<Line> paras = Paragraphs(std::move(whole), fmt);
  // A clipped box shows only part of a long text: the rows that reach into it, and of a long line
  // what reaches across it. Only that is laid out, for a memo of a megabyte as for a word;
  // measuring lays out all of it. Turned text is kept whole: its rows do not run down the box.
  // Unclipped, what the device's clip lets show of it (a printed page keeps all of its text).
  const bool noClip = (fmt & DT_NOCLIP) != 0;
  const bool cut = !longTextsWhole && !(fmt & DT_CALCRECT) && !(noClip && dc.dkind == DcKind::Printer) &&
                   FrameOf(dc).angle == 0 && d.lineH > 0;
  RECT shows = d.box;
  if (noClip) {
    ClipRects(dc);
    const POINT origin = ToDevice(dc, POINT{0, 0});
    shows = RECT{dc.clipBox.left - origin.x, dc.clipBox.top - origin.y, dc.clipBox.right - origin.x,
                 dc.clipBox.bottom - origin.y};
  }
  // The rows down to the bottom of what shows, and one more, whose ink may reach up into it.
  std::size_t shownLines = kAllRows;
  if (cut && !(fmt & DT_SINGLELINE) && wholeSize > kLongLine)
    shownLines = static_cast<std::size_t>(std::max(0, (shows.bottom - d.box.top + d.lineH - 1) / d.lineH)) + 1;
  std::vector<Line> lines = Rows(layout, paras, fmt, d.width, shownLines);
  if (inputSize == 0) lines.clear();
  shown = std::min(lines.size(), shownLines);
  if (cut && !m.BoxGlyphs())
    CutLinesToBox(layout, static_cast<const QtMetrics&>(m), lines, shown, fmt, d.box, shows, noClip, d.leftMargin,
                  d.rightMargin);
  if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
    for (std::size_t k = 0; k < shown; ++k)
      if (layout.Ellipsis(lines[k], d.width) && shortened && (fmt & DT_SINGLELINE)) *shortened = lines[k].text;
  return lines;
}

// Where the first row starts: a single line stands at the box's top, middle or bottom.
int FirstRowTop(UINT fmt, const DrawBox& d, const std::vector<Line>& lines) {
  if (!(fmt & DT_SINGLELINE)) return d.box.top;
  const int h = lines.empty() ? d.lineH : static_cast<int>(lines.size()) * d.lineH;
  if (fmt & DT_VCENTER) return d.box.top + (d.box.bottom - d.box.top - h) / 2;
  if (fmt & DT_BOTTOM) return d.box.bottom - h;
  return d.box.top;
}

// DT_CALCRECT: the box made as wide as the widest row and its margins, and as high as the rows
// (a single line a row's height however empty); returns that height.
int MeasureRows(const TextLayout& layout, const std::vector<Line>& lines, UINT fmt, const DrawBox& d, RECT* r) {
  int maxW = 0;
  for (const Line& l : lines) maxW = std::max(maxW, layout.W(l.text));
  r->right = r->left + maxW + d.leftMargin + d.rightMargin;
  const int totalH = static_cast<int>(lines.size()) * d.lineH;
  r->bottom = r->top + ((fmt & DT_SINGLELINE) && lines.empty() ? d.lineH : totalH);
  return r->bottom - r->top;
}

int DrawTextImpl(DcObj& dc, std::u32string input, RECT* r, UINT fmt, const DRAWTEXTPARAMS* params,
                 std::u32string* shortened = nullptr) {
  auto m = BeginTextCall(dc);
  const TEXTMETRIC& tm = m->tm;
  DrawBox d{*r, params ? params->iLeftMargin : 0, params ? params->iRightMargin : 0, 0,
            tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0)};
  d.width = (d.box.right - d.box.left) - d.leftMargin - d.rightMargin;
  int tabLength = params ? params->iTabLength : 0;
  if (fmt & DT_TABSTOP) tabLength = (fmt >> 8) & 0xFF, fmt &= ~0xFF00u;
  TextLayout layout(dc, *m, fmt, tabLength);
  const std::size_t inputSize = input.size();
  std::size_t shown = 0;
  const std::vector<Line> lines = RowsInBox(dc, layout, *m, std::move(input), fmt, d, shown, shortened);
  if (params) const_cast<DRAWTEXTPARAMS*>(params)->uiLengthDrawn = static_cast<UINT>(inputSize);
  if (fmt & DT_CALCRECT) return MeasureRows(layout, lines, fmt, d, r);

  const RECT devBox = NormalRect(ToDevice(dc, d.box));
  ClipScope clip(dc, (fmt & DT_NOCLIP) ? nullptr : &devBox);
  const UINT savedAlign = dc.s.textAlign;
  dc.s.textAlign = TA_LEFT | TA_TOP;
  const int y = DrawLines(dc, layout, *m, lines, shown, fmt, d.box, d.leftMargin, d.rightMargin, d.lineH,
                          FirstRowTop(fmt, d, lines));
  dc.s.textAlign = savedAlign;
  if (fmt & DT_SINGLELINE && (fmt & (DT_VCENTER | DT_BOTTOM))) return y - d.box.top;
  return static_cast<int>(lines.size()) * d.lineH;
}

}  // namespace

void SetShapeLongTextsWhole(bool on) { longTextsWhole = on; }

std::vector<int> ColourGlyphProbed(HDC h, char32_t c) {
  DcObj* dc = GetDC(h);
  if (!dc) return {};
  auto m = BeginTextCall(*dc);
  if (m->BoxGlyphs()) return {};
  const QtMetrics& q = static_cast<const QtMetrics&>(*m);
  const auto [glyph, face] = q.Faces().Glyph(c);
  if (glyph == 0 || !face) return {};
  const GlyphDrawings& drawings = q.Drawings();
  if (!drawings.DrawingOf(face).colour) return {};
  drawings.ForgetColumns(face, glyph);
  const auto [from, to] = drawings.GlyphColumns(face, glyph);
  const GlyphDrawings::GlyphPicture& picture = drawings.ColourGlyph(face, glyph);
  std::vector<int> out{from, to, picture.made, picture.origin.x(), picture.origin.y(), picture.image.width(),
                       picture.image.height()};
  for (int y = 0; y < picture.image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(picture.image.constScanLine(y));
    out.insert(out.end(), line, line + picture.image.width());
  }
  return out;
}

std::size_t TextAdvancesListed() { return advancesListed; }

int DrawTextEx(HDC h, std::string_view text, RECT* r, UINT format, const DRAWTEXTPARAMS* params) {
  DcObj* dc = GetDC(h);
  if (!dc || !r) return 0;
  if (Recording(*dc) && !(format & DT_CALCRECT)) {
    GdiRecord& rec = Record(*dc, "DrawText");
    rec.rect = *r;
    rec.text = std::string(text);
    rec.flags = format;
  }
  RecordGuard g(*dc);
  return DrawTextImpl(*dc, Utf8ToUcs4(text), r, format, params);
}

int DrawText(HDC h, std::string_view text, RECT* r, UINT format) { return DrawTextEx(h, text, r, format, nullptr); }

std::vector<int> GetDrawTextAdvances(HDC h, std::string_view text, UINT format) {
  DcObj* dc = GetDC(h);
  if (!dc) return {};
  auto m = BeginTextCall(*dc);
  return TextLayout(*dc, *m, format, 0).Adv(Utf8ToUcs4(text));
}

int GetEllipsisFit(HDC h, std::string_view text, int maxExtent, UINT format, int* keptWidth) {
  DcObj* dc = GetDC(h);
  if (!dc) return 0;
  auto m = BeginTextCall(*dc);
  const TextLayout layout(*dc, *m, format, 0);
  const std::u32string t = Utf8ToUcs4(text);
  // Each start of a text drawn glyph by glyph is drawn so too, as wide as its advances.
  const bool plain = !Shaped(*m, t, layout.Rtl());
  const std::vector<int> adv = layout.Adv(t);
  std::size_t measured = 0;  // the last start measured alone, and its width
  int measuredWidth = 0;
  const std::size_t end = EllipsisEnd(t, adv, maxExtent, [&](std::size_t e) {
    if (plain) return true;
    measured = e;
    measuredWidth = layout.W(t.substr(0, e));
    return measuredWidth <= maxExtent;
  });
  if (keptWidth) {
    // The layout's widths are GetTextExtentPoint32's where it neither reads right to left nor
    // expands tabs.
    const bool asExtent = !layout.Rtl() && !((format & DT_EXPANDTABS) && t.find(U'\t') != std::u32string::npos);
    if (asExtent && plain)
      *keptWidth = Width(adv, 0, end);
    else if (asExtent && end > 0 && measured == end)
      *keptWidth = measuredWidth;
    else
      *keptWidth = Sum(Advances(*dc, *m, t.substr(0, end)));
  }
  return static_cast<int>(end);
}

std::vector<int> GetWordBreakRows(HDC h, std::string_view line, int width, UINT format) {
  DcObj* dc = GetDC(h);
  if (!dc) return {0};
  auto m = BeginTextCall(*dc);
  std::vector<int> starts;
  for (const TextRow& row : TextLayout(*dc, *m, format, 0).Rows(Utf8ToUcs4(line), width))
    starts.push_back(static_cast<int>(row.start));
  return starts;
}

int DrawText(HDC h, std::string* text, RECT* r, UINT format) {
  if (!text) return 0;
  DcObj* dc = GetDC(h);
  if (!dc || !r) return 0;
  if (!(format & DT_MODIFYSTRING)) return DrawText(h, std::string_view(*text), r, format);
  if (Recording(*dc) && !(format & DT_CALCRECT)) {
    GdiRecord& rec = Record(*dc, "DrawText");
    rec.rect = *r;
    rec.text = *text;
    rec.flags = format;
  }
  RecordGuard g(*dc);
  std::u32string shortened;
  const int height = DrawTextImpl(*dc, Utf8ToUcs4(*text), r, format, nullptr, &shortened);
  if (!shortened.empty()) *text = Ucs4ToUtf8(shortened);
  return height;
}

int DrawText(HDC h, const char* text, int length, RECT* r, UINT format) {
  if (!text) return 0;
  const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  return DrawText(h, std::string_view(text, n), r, format);
}

int DrawTextW(HDC h, std::u16string_view text, RECT* r, UINT format) {
  return DrawText(h, WideToUtf8(text), r, format);
}
