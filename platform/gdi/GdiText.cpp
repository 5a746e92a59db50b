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
#include "platform/gdi/GdiTextLayout.h"
#include "platform/gdi/TextDrawing.h"
#include "platform/gdi/TextCut.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/TextShaperInternal.h"
#include "platform/gdi/TextProofs.h"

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

namespace gdi {

// Whether the text is laid out by Qt rather than drawn glyph by glyph. Read right to left, even
// plain text is: its neutral characters take their places from the paragraph.
bool Shaped(const FontMetrics& m, const std::u32string& text, bool rtl) {
  return !m.BoxGlyphs() && (rtl || !static_cast<const QtMetrics&>(m).Plain(text));
}

}  // namespace gdi

namespace {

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

// Where what a line measures ends. Qt's line ends at a line separator and leaves the spaces and
// controls before it hanging outside its width: a shorter line, laid out whole, measures so; a
// longer one is laid out in parts, which would add those and all that follows the separator.
std::size_t MeasuredEnd(const std::u32string& t) {
  if (t.size() < kWholeWithSeparatorBelow) return t.size();
  std::size_t end = t.find(kLineSeparator);
  if (end == std::u32string::npos) return t.size();
  while (end > 0 && HangsBeforeLineSeparator(t[end - 1])) --end;
  return end;
}

// The text a line measures: t itself, or its start, put in cut, where a line separator ends it.
const std::u32string& MeasuredText(const std::u32string& t, std::u32string& cut) {
  const std::size_t end = MeasuredEnd(t);
  if (end == t.size()) return t;
  cut.assign(t, 0, end);
  return cut;
}

}  // namespace

namespace gdi {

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
std::vector<int> Advances(DcObj& dc, const FontMetrics& m, const std::u32string& text, bool rtl) {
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

}  // namespace gdi

namespace {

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
// stay apart for the caret and the cells. Fn's fifth argument is the syllable's shaping where it
// joins several clusters (looked up to see that one face has it), so that it is not looked up
// again; else null.
template <class Fn>
void ForEachSyllable(const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv, Fn&& fn) {
  std::size_t first = 0, last = 0, end = 0;  // the run of clusters, its last cluster's start
  int left = 0, right = 0;
  auto flush = [&] {
    if (end == first) return;
    const LineLayout::Shaped* shaped = nullptr;
    if (last != first) shaped = &m.Layout().Cluster(std::u32string_view(text.data() + first, end - first));
    if (!shaped || (shaped->oneFace && !shaped->missing && !shaped->none))
      fn(first, end, left, right - left, shaped);
    else
      ForEachCluster(
          text, adv, [&](std::size_t i, std::size_t j, int x, int cell) { fn(i, j, x, cell, nullptr); }, first, end,
          left);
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

// The marks after a letter drawn from `left` of its cell, each from the face that has it (another
// face than the letter's cannot place it on the letter): Fn(glyph, face, x from the cell's left)
// with its ink centred over the letter's ink, leaning as an italic letter leans at the mark's
// height, and kept inside the cell.
template <class Fn>
void ForEachMarkApart(const QtMetrics& m, std::u32string_view chars, double left, int cell, Fn&& fn) {
  const QRectF letter = m.Faces().Ink(chars[0]).translated(left, 0);
  const double slant = m.Faces().Font().italic() ? kItalicSlant : 0;
  for (std::size_t k = 1; k < chars.size(); ++k) {
    auto [glyph, face] = m.Faces().Glyph(chars[k]);
    const QRectF ink = face->boundingRect(glyph);
    if (ink.isEmpty() || glyph == 0) continue;
    double x = cell / 2.0 - ink.center().x();
    if (!letter.isEmpty()) x = letter.center().x() + slant * (letter.center().y() - ink.center().y()) - ink.center().x();
    x = std::round(x);
    if (ink.width() <= cell) x = std::clamp(x, -ink.left(), cell - ink.right());
    fn(glyph, face, x);
  }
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
  QGlyphRun run;
  ForEachMarkApart(m, chars, left, cell, [&](quint32 glyph, const QRawFont* face, double x) {
    run.setRawFont(*face);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(x, 0)});
    p.drawGlyphRun(at, run);
  });
}

// Text that needs shaping, from `shift` on the baseline. Each cluster goes where the advances put
// it: with the caller's places (`positioned`) its characters stay in their order, each cluster
// shaped on its own at its first character's place; else the clusters are shaped together and
// shown in visual order, each taking its advance from the left.
void DrawShaped(QPainter& p, const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv,
                bool positioned, bool rtl, QPointF shift, bool printer) {
  GlyphBatch batch(p, m.Drawings(), m.tm.tmAscent, m.tm.tmHeight, printer, shift.y());
  if (positioned) {
    const ClusterBounds foundBounds(text);
    const std::vector<std::size_t>& bounds = *foundBounds;
    long long x = 0;
    std::size_t i = 0;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
      const std::size_t first = bounds[b], end = bounds[b + 1];
      for (; i < first; ++i) x += adv[i];
      const QPointF at = QPointF(static_cast<double>(x), 0) + shift;
      // A soft hyphen shows only at the text's end, as the hyphen Qt shows there.
      if (end == first + 1 && !(text[first] == kSoftHyphen && end == text.size())) {
        if (!DrawsGlyph(text[first]) || text[first] == kSoftHyphen) continue;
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
  const auto draw = [&](const LineLayout::Piece& piece, long long x) {
    const QPointF at = QPointF(static_cast<double>(x), 0) + shift;
    if (piece.perChar) {
      long long c = x;
      for (std::size_t k = piece.first; k < piece.end; ++k) {
        if (DrawsGlyph(text[k])) {
          auto [g, face] = m.Faces().Glyph(text[k]);
          batch.Add(g, face, QPointF(static_cast<double>(c), 0) + shift);
        }
        c += adv[k];
      }
    } else if (printer || !(piece.end == piece.first + 1 && text[piece.first] == ' ') ||
               (!piece.glyphs.empty() && m.Faces().DrawsBoxes(piece.glyphs[0].font))) {
      // A space draws nothing on the screen (but in a face that draws boxes); left out, the words
      // about it go as one run when it is in a face of its own. A printed page keeps it, for the
      // text read back from the page.
      for (const LineLayout::PlacedGlyph& g : piece.glyphs) batch.Add(g.glyph, g.font, at + g.place);
    }
  };
  const auto advance = [&](const LineLayout::Piece& piece) {
    long long a = 0;
    for (std::size_t k = piece.first; k < piece.end; ++k) a += adv[k];
    return a;
  };
  // Qt draws a run read right to left from its right, and where its glyphs overlap (a Nastaliq's)
  // the one drawn last shows: each stretch of pieces that follow one another in the text from right
  // to left goes from its right.
  const std::vector<LineLayout::Piece>& visual = m.Layout().ShapeText(text, rtl).visual;
  long long x = 0;
  for (std::size_t from = 0, to = 0; from < visual.size(); from = to) {
    long long right = x;
    for (to = from; to < visual.size() && (to == from || visual[to].end == visual[to - 1].first); ++to)
      right += advance(visual[to]);
    x = right;
    for (std::size_t k = to; k-- > from;) {
      right -= advance(visual[k]);
      draw(visual[k], right);
    }
  }
}

// Sets the painter up for a text output at `base`: clip, pen, and on a raster target the glyphs'
// device offset (returned) or a transform for a turned font; anything else saves the painter, to
// be restored after the output.
QPointF SetUpTextPainter(DcObj& dc, QPainter* p, const Frame& f, POINT base, Surface* target,
                         const std::vector<RECT>& clipRects, POINT off, Pixel color) {
  QPointF shift(0, 0);  // added to the glyphs' places
  const double fraction = dc.s.baselineFraction;  // the painter puts each glyph on whole rows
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
      place.translate(0, fraction);
      p->setTransform(place);
    } else {
      shift = QPointF(base.x + off.x, base.y + off.y + fraction);
    }
  } else {
    p->save();
    QRegion clip;
    for (const RECT& c : clipRects) clip += ToQRect(c);
    p->setClipRegion(clip);
    p->setPen(QColor::fromRgb(color));
    p->translate(base.x, base.y);
    if (f.angle) p->rotate(-f.angle / 10.0);
    p->translate(0, fraction);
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
  ForEachSyllable(m, text, adv, [&](std::size_t i, std::size_t j, int x, int cell, const LineLayout::Shaped*) {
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
    if (DrawsGlyph(text[i])) {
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

bool cellClustersAsText = false;

// The glyphs DrawClusterText draws of a cluster in its cell, placed from the cell's left on the
// baseline: a cluster of one face as its kept shaping, centred by its advance; else its letter's
// glyph, centred by its advance, and its marks apart. False where it is drawn as text (the face's
// missing glyph, a letter or cluster drawn slanted). `known`: the cluster's shaping where the caller
// has it.
bool ClusterGlyphsInCell(const QtMetrics& m, std::u32string_view chars, int cell,
                         std::vector<LineLayout::PlacedGlyph>& out, const LineLayout::Shaped* known = nullptr) {
  out.clear();
  if (cellClustersAsText) return false;
  const LineLayout::Shaped& shaped = known ? *known : m.Layout().Cluster(chars);
  if (shaped.none || shaped.straight) return false;
  if (shaped.oneFace) {
    if (shaped.missing) return false;
    const double left = std::floor((cell - shaped.advance) / 2);
    for (const LineLayout::PlacedGlyph& g : shaped.glyphs) out.push_back({g.glyph, g.font, g.place + QPointF(left, 0)});
    return true;
  }
  auto [glyph, face] = m.Faces().Glyph(chars[0]);
  if (glyph == 0 || !face || m.Faces().Slanted(face)) return false;
  const double left = std::floor((cell - m.Advance(chars[0])) / 2);
  out.push_back({glyph, face, QPointF(left, 0)});
  ForEachMarkApart(m, chars, left, cell,
                   [&](quint32 g, const QRawFont* f, double x) { out.push_back({g, f, QPointF(x, 0)}); });
  return true;
}

// Whether every pixel the cluster's glyphs touch, drawn from `left` of its cell, lies inside the
// cell: columns that hold each glyph's pixels, one further either way from a place between
// pixels. A clip to the cell then changes nothing. [InkFrom, InkTo) are the columns from the
// cell's left that the glyphs may touch (unset for a slanted glyph, which says false at once).
//
// A glyph's columns are its box's until drawing found them (ColumnsHeld), so that a new
// syllable's glyphs are not drawn twice, once to find them; a glyph without a box (a colour
// picture, a blank, a face the font engine leans) is drawn for them. A box holds the glyph's pixels: a cluster found inside by
// boxes is inside, and one found beyond only goes onto a copy of its cells, which shows the
// same pixels (CellCopy).
bool InsideCell(const QtMetrics& m, const std::vector<LineLayout::PlacedGlyph>& glyphs, int cell, int& InkFrom,
                int& InkTo) {
  InkFrom = 0;
  InkTo = 0;
  for (const LineLayout::PlacedGlyph& g : glyphs) {
    if (m.Faces().Slanted(g.font)) return false;
    int from, to;
    if (!m.Drawings().ColumnsHeld(g.font, g.glyph, from, to))
      std::tie(from, to) = m.Drawings().GlyphColumns(g.font, g.glyph);
    if (from == to) continue;
    const double x = g.place.x(), whole = std::floor(x);
    const int slack = whole == x ? 0 : 1;
    InkFrom = std::min(InkFrom, static_cast<int>(whole) + from - slack);
    InkTo = std::max(InkTo, static_cast<int>(whole) + to + slack);
  }
  return InkFrom >= 0 && InkTo <= cell;
}

bool cellClipsThroughPainter = false;

// A cluster that its cell clips, drawn on a copy of the target's pixels about the cell and copied
// back inside the cell only: the pixels a clip of the painter to the cell gives (the same glyphs
// blended over the same pixels, moved by whole pixels), without the clip buffer the painter makes
// afresh for each clip, which costs a long line of stacked syllables more than its glyphs do.
// Slanted glyphs (a transform), a clip of several rectangles and a mono target keep the painter's
// clip.
class CellCopy {
public:
  // Whether the glyphs, placed on the target, may go through a copy of the cell's pixels.
  bool Fits(const QtMetrics& m, const RasterPainter& rp, const std::vector<LineLayout::PlacedGlyph>& glyphs,
            QPointF at, double left, int cell) {
    if (cellClipsThroughPainter || rp.mono || rp.clip.size() != 1) return false;
    const RECT& c = rp.clip[0];
    const int l = static_cast<int>(std::floor(left));
    if (l != left) return false;
    shown_ = RECT{std::max<LONG>(c.left, l), std::max<LONG>(c.top, 0), std::min<LONG>(c.right, l + cell),
                  std::min<LONG>(c.bottom, rp.height)};
    shown_.right = std::min<LONG>(shown_.right, rp.width);
    shown_.left = std::max<LONG>(shown_.left, 0);
    // Copy origin: left of and above every glyph's origin and the cell's shown part, so that places
    // stay positive and move by whole pixels.
    double ox = shown_.left, oy = shown_.top;
    for (const LineLayout::PlacedGlyph& g : glyphs) {
      if (m.Faces().Slanted(g.font)) return false;
      const QPointF p = at + g.place;
      ox = std::min(ox, std::floor(p.x()));
      oy = std::min(oy, std::floor(p.y()));
    }
    origin_ = QPoint(static_cast<int>(ox), static_cast<int>(oy));
    return shown_.right - origin_.x() <= kSide && shown_.bottom - origin_.y() <= kSide;
  }
  // Nothing of the cell shows: nothing to draw.
  bool Hidden() const { return shown_.left >= shown_.right || shown_.top >= shown_.bottom; }

  // A cluster that Fits, its glyphs at `at` on the target, put off to Drawn: clusters of a text go
  // onto one copy together where none's ink reaches another's shown part, one draw call for them
  // all instead of one each (which cost a row of stacked syllables more than their glyphs). Every
  // pixel a cluster leaves on the target is in its own cells, so the order of drawing changes no
  // pixel. [InkFrom, InkTo): the columns from the cell's left its ink may touch.
  void Put(const std::vector<LineLayout::PlacedGlyph>& glyphs, QPointF at, double left, int cell, int inkFrom,
           int inkTo) {
    Held h{shown_, origin_, static_cast<int>(left) + inkFrom - 1, static_cast<int>(left) + inkTo + 1,
           held_glyphs_.size(), 0, left, cell, 0};
    for (const LineLayout::PlacedGlyph& g : glyphs) held_glyphs_.push_back({g.glyph, g.font, at + g.place});
    h.to = held_glyphs_.size();
    // The first group it may join: right of all its members' shown parts, its ink clear of
    // theirs and theirs clear of it, and the copy not too wide.
    std::size_t k = 0;
    for (; k < groups_.size(); ++k) {
      const Group& g = groups_[k];
      if (h.shown.left >= g.shownRight && h.inkFrom >= g.shownRight && g.inkTo <= h.shown.left &&
          h.shown.right - std::min<LONG>(g.origin.x(), h.origin.x()) <= kWidest)
        break;
    }
    if (k == groups_.size()) groups_.push_back(Group{h.shown.right, h.inkTo, h.origin, h.shown.bottom});
    Group& g = groups_[k];
    g.shownRight = std::max<LONG>(g.shownRight, h.shown.right);
    g.inkTo = std::max(g.inkTo, h.inkTo);
    g.origin = QPoint(std::min(g.origin.x(), h.origin.x()), std::min(g.origin.y(), h.origin.y()));
    g.bottom = std::max<LONG>(g.bottom, h.shown.bottom);
    h.group = k;
    held_.push_back(h);
  }
  // The clusters put off, a group at a time on one copy (through the painter's clip, one by one,
  // when no copy can be made).
  void Drawn(RasterRuns& runs, const QtMetrics& m) {
    for (std::size_t k = 0; k < groups_.size(); ++k) {
      const Group& g = groups_[k];
      // As wide as the target (up to the widest group), so that the copy is made once, not once
      // more each time a group is wider.
      QPainter* onCopy =
          Painter(runs.rp, std::max(std::min(runs.rp.width, kWidest), static_cast<int>(g.shownRight) - g.origin.x()),
                  static_cast<int>(g.bottom) - g.origin.y());
      if (!onCopy) break;
      for (const Held& h : held_)
        if (h.group == k)
          Move(runs.rp.image, copy_->image, h.shown, h.shown.left, h.shown.top, h.shown.left - g.origin.x(),
               h.shown.top - g.origin.y());
      {
        GlyphBatch batch(*onCopy, m.Drawings(), m.tm.tmAscent, m.tm.tmHeight, false, runs.shift.y() - g.origin.y());
        for (const Held& h : held_)
          if (h.group == k)
            for (std::size_t i = h.from; i < h.to; ++i)
              batch.Add(held_glyphs_[i].glyph, held_glyphs_[i].font, held_glyphs_[i].place - QPointF(g.origin));
      }
      for (const Held& h : held_)
        if (h.group == k)
          Move(copy_->image, runs.rp.image, h.shown, h.shown.left - g.origin.x(), h.shown.top - g.origin.y(),
               h.shown.left, h.shown.top);
      for (Held& h : held_)
        if (h.group == k) h.from = h.to;
    }
    for (const Held& h : held_) {
      if (h.from == h.to) continue;
      ClipToCell(runs.p, h.left, h.cell);
      {
        GlyphBatch batch(runs.p, m.Drawings(), m.tm.tmAscent, m.tm.tmHeight, false, runs.shift.y());
        for (std::size_t i = h.from; i < h.to; ++i)
          batch.Add(held_glyphs_[i].glyph, held_glyphs_[i].font, held_glyphs_[i].place);
      }
      runs.p.restore();
    }
    held_.clear();
    held_glyphs_.clear();
    groups_.clear();
  }

private:
  static constexpr int kSide = 256, kWidest = 4096;
  // The copy's painter, its image at least Width by Height, in the target's pen.
  QPainter* Painter(RasterPainter& rp, int width, int height) {
    if (!copy_ || !copy_->painter.isActive() || copy_->width < width || copy_->height < height) {
      copy_.reset();
      const int w = std::max({kSide, width, wide_}), h = std::max(kSide, height);
      wide_ = w;
      pixels_.assign(static_cast<std::size_t>(w) * h, 0);
      copy_ = std::make_unique<RasterPainter>(pixels_.data(), w, h, w * 4, false);
      if (!copy_->painter.isActive()) return nullptr;
      copy_->penSet = false;
    }
    if (!copy_->penSet || copy_->pen != rp.pen) {
      copy_->painter.setPen(QColor::fromRgb(rp.pen));
      copy_->pen = rp.pen;
      copy_->penSet = true;
    }
    return &copy_->painter;
  }
  // Rows of a shown part between the two images (which wrap memory of their own: nothing detaches).
  static void Move(const QImage& from, const QImage& to, const RECT& shown, int fx, int fy, int tx, int ty) {
    const std::size_t bytes = static_cast<std::size_t>(shown.right - shown.left) * sizeof(Pixel);
    const std::ptrdiff_t fromLine = from.bytesPerLine(), toLine = to.bytesPerLine();
    const uchar* source = from.constBits() + fy * fromLine + fx * 4;
    uchar* into = const_cast<uchar*>(to.constBits()) + ty * toLine + tx * 4;
    for (int r = 0; r < shown.bottom - shown.top; ++r, source += fromLine, into += toLine)
      std::memcpy(into, source, bytes);
  }
  struct Held {
    RECT shown;
    QPoint origin;
    int inkFrom, inkTo;     // target columns
    std::size_t from, to;  // its glyphs in held_glyphs_, at their target places
    double left;
    int cell;
    std::size_t group;
  };
  struct Group {
    LONG shownRight;
    int inkTo;
    QPoint origin;
    LONG bottom;
  };
  RECT shown_{};
  QPoint origin_;
  int wide_ = 0;
  std::vector<Pixel> pixels_;
  std::unique_ptr<RasterPainter> copy_;
  std::vector<Held> held_;
  std::vector<LineLayout::PlacedGlyph> held_glyphs_;
  std::vector<Group> groups_;
};

CellCopy& TheCellCopy() {
  thread_local CellCopy copy;
  return copy;
}

// On a raster target, each cluster (or syllable) in its cells. A cluster of one face goes as its
// kept glyphs, so a repaint shapes nothing and a colour glyph goes as its kept picture (Qt's text
// drawing reads a colour face's pictures again to shape them); those whose pixels stay in their
// cells go through one batch, unclipped, and those their cells clip a few at a time at the end.
//
// Each cluster's pixels stay in its own cells (or its cell's clip), so the order in which clusters
// of several characters (a batch) and of one (the runs) are drawn changes no pixel: neither waits
// for the other. Only glyphs added under a clip of the painter are drawn before it is lifted.
void DrawRasterCells(RasterRuns& runs, const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv) {
  CellGlyphs placed;
  std::vector<LineLayout::PlacedGlyph> cluster;
  std::optional<GlyphBatch> batch;
  auto endBatch = [&] { batch.reset(); };
  ForEachSyllable(m, text, adv, [&](std::size_t i, std::size_t j, int x, int cell, const LineLayout::Shaped* shaped) {
    if (cell <= 0 || (j == i + 1 && text[i] <= ' ')) return;
    const std::u32string_view chars(text.data() + i, j - i);
    if (j > i + 1) {
      const QPointF at = QPointF(x, 0) + runs.shift;
      if (ClusterGlyphsInCell(m, chars, cell, cluster, shaped)) {
        int inkFrom, inkTo;
        const bool inside = InsideCell(m, cluster, cell, inkFrom, inkTo);
        CellCopy& copy = TheCellCopy();
        if (!inside && copy.Fits(m, runs.rp, cluster, at, runs.shift.x() + x, cell)) {
          if (!copy.Hidden()) copy.Put(cluster, at, runs.shift.x() + x, cell, inkFrom, inkTo);
          return;
        }
        if (!inside) {
          endBatch();
          ClipToCell(runs.p, runs.shift.x() + x, cell);
        }
        if (!batch) batch.emplace(runs.p, m.Drawings(), m.tm.tmAscent, m.tm.tmHeight, false, runs.shift.y());
        for (const LineLayout::PlacedGlyph& g : cluster) batch->Add(g.glyph, g.font, at + g.place);
        if (!inside) {
          endBatch();
          runs.p.restore();
        }
        return;
      }
      endBatch();
      ClipToCell(runs.p, runs.shift.x() + x, cell);
      DrawClusterText(runs.p, m, chars, at, cell);
      runs.p.restore();
      return;
    }
    PlaceCluster(m, chars, cell, placed);
    const QPointF at = QPointF(x, 0) + runs.shift;
    CellCopy& copy = TheCellCopy();
    if (!placed.fits && copy.Fits(m, runs.rp, placed.glyphs, at, runs.shift.x() + x, cell)) {
      // With the clusters of several characters: a row of wide letters in narrow cells (Myanmar's,
      // Thai's) takes one copy and draw call, not one each.
      if (copy.Hidden()) return;
      int inkFrom, inkTo;
      InsideCell(m, placed.glyphs, cell, inkFrom, inkTo);
      copy.Put(placed.glyphs, at, runs.shift.x() + x, cell, inkFrom, inkTo);
      return;
    }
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
  endBatch();
  runs.Flush();
  TheCellCopy().Drawn(runs, m);
}

// On a raster target, each character's glyph at its advance.
void DrawRasterChars(RasterRuns& runs, const QtMetrics& m, const std::u32string& text, const std::vector<int>& adv) {
  int x = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (DrawsGlyph(text[i])) {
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
  std::u32string t = Utf8ToUcs4(text);
  t.resize(MeasuredEnd(t));
  *size = SIZE{Sum(Advances(*dc, *m, t)), m->tm.tmHeight};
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
  // What follows the end of what the line measures takes no room.
  std::u32string cut;
  std::vector<int> adv = Advances(*dc, *m, MeasuredText(t, cut));
  adv.resize(t.size(), 0);
  long long sum = 0;
  int fits = 0;
  // What fits ends at a cluster's end: a cluster is never cut.
  const ClusterBounds foundBounds(t);
  const std::vector<std::size_t>& bounds = *foundBounds;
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
    const ClusterBounds foundBounds(t);
    const std::vector<std::size_t>& bounds = *foundBounds;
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

// Set by tests: long texts are laid out whole, however little of them their box shows.
bool longTextsWhole = false;
std::size_t charactersDecoded = 0;  // of DrawText's texts, for tests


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

// The text's paragraphs, at line ends unless it is a single line. A text of one paragraph is that
// paragraph, not copied; the others are copied once each, never char by char.
std::vector<Line> Paragraphs(Line whole, UINT fmt) {
  std::vector<Line> paras;
  const std::u32string& t = whole.text;
  if ((fmt & DT_SINGLELINE) || t.find_first_of(U"\r\n") == std::u32string::npos) {
    paras.push_back(std::move(whole));
    return paras;
  }
  for (std::size_t from = 0;;) {
    const std::size_t end = std::min(t.find_first_of(U"\r\n", from), t.size());
    Line p;
    p.text = t.substr(from, end - from);
    if (whole.underline >= static_cast<int>(from) && whole.underline < static_cast<int>(end))
      p.underline = whole.underline - static_cast<int>(from);
    paras.push_back(std::move(p));
    if (end == t.size()) break;
    std::size_t next = end + 1;
    if (t[end] == '\r' && next < t.size() && t[next] == '\n') ++next;
    if (next == t.size()) break;  // a final line end adds no line
    from = next;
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
// `openEnd`: the input is the start of a longer single line (see DrawTextOfStart); `unsure` is set
// where that start does not settle what the box shows.
std::vector<Line> RowsInBox(DcObj& dc, const TextLayout& layout, const FontMetrics& m, std::u32string input,
                            UINT fmt, const DrawBox& d, std::size_t& shown, std::u32string* shortened,
                            bool openEnd = false, bool* unsure = nullptr) {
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
  if (openEnd && (!cut || m.BoxGlyphs() || shown != 1 || wholeSize <= kLongLine)) {
    *unsure = true;
    return lines;
  }
  if (cut && !m.BoxGlyphs() &&
      !box_cuts::CutLinesToBox(layout, static_cast<const QtMetrics&>(m), lines, shown, fmt, d.box, shows, noClip,
                               d.leftMargin, d.rightMargin, openEnd)) {
    *unsure = true;
    return lines;
  }
  // A cell's line that its ellipsis shortens is shaped only as far as the box shows it: most of a
  // new cell's words past its box would be shaped for nothing. Character extra taken away or
  // justification could make the whole line narrower than a start of it: kept whole. A line that
  // its characters order is one part to the cutter: looking for its start would cost for nothing.
  if (cut && !m.BoxGlyphs() && (fmt & DT_SINGLELINE) && (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) &&
      !(fmt & (DT_PATH_ELLIPSIS | DT_RTLREADING)) && shown == 1 && wholeSize <= kLongLine && dc.s.charExtra >= 0 &&
      dc.s.justBreaks <= 0 && lines[0].text.size() == wholeSize &&
      std::none_of(lines[0].text.begin(), lines[0].text.end(), OrderingChar) && Shaped(m, lines[0].text, false))
    box_cuts::CutToEllipsisStart(layout, static_cast<const QtMetrics&>(m), lines[0], d.width);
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
  // A wrapped row was measured as drawn already: the rows of a long paragraph, measured again
  // once all were made, were put together from parts the processor's caches no longer held.
  for (const Line& l : lines) {
    if (l.measured >= 0) {
      maxW = std::max(maxW, l.measured);
      continue;
    }
    std::u32string cut;
    maxW = std::max(maxW, layout.W(MeasuredText(l.text, cut)));
  }
  r->right = r->left + maxW + d.leftMargin + d.rightMargin;
  const int totalH = static_cast<int>(lines.size()) * d.lineH;
  r->bottom = r->top + ((fmt & DT_SINGLELINE) && lines.empty() ? d.lineH : totalH);
  return r->bottom - r->top;
}

int DrawTextImpl(DcObj& dc, std::u32string input, RECT* r, UINT fmt, const DRAWTEXTPARAMS* params,
                 std::u32string* shortened = nullptr, bool openEnd = false, bool* unsure = nullptr) {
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
  const std::vector<Line> lines = RowsInBox(dc, layout, *m, std::move(input), fmt, d, shown, shortened, openEnd, unsure);
  if (openEnd && *unsure) return 0;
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

// Whether UTF-8 text holds no character that leaves a line without cuts wherever it stands (see
// LineCuts): a C0 control, a soft hyphen (C2 AD) or an explicit directional one (E2 80 AA..AE,
// E2 81 A6..A9). Blocks of bytes without their lead bytes are passed over in one test each.
bool HoldsNoCutBreaker(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  constexpr std::size_t kBlock = 64;
  for (std::size_t i = 0; i < n; i += kBlock) {
    unsigned any = 1;
    if (i + kBlock <= n) {
      any = 0;  // without branches, so that the compiler tests many bytes at once
      for (std::size_t k = 0; k < kBlock; ++k) {
        const unsigned c = b[i + k];
        any |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c == 0xC2) | static_cast<unsigned>(c == 0xE2);
      }
    }
    if (!any) continue;
    for (std::size_t k = i; k < std::min(n, i + kBlock); ++k) {
      if (b[k] < 0x20) return false;
      const unsigned char c1 = k + 1 < n ? b[k + 1] : 0, c2 = k + 2 < n ? b[k + 2] : 0;
      if (b[k] == 0xC2 && c1 == 0xAD) return false;
      if (b[k] == 0xE2 && ((c1 == 0x80 && c2 >= 0xAA && c2 <= 0xAE) || (c1 == 0x81 && c2 >= 0xA6 && c2 <= 0xA9)))
        return false;
    }
  }
  return true;
}

// A long single line that an end ellipsis shortens in a clipped box shows only a start of it: that
// start alone is decoded and cut, as long as a box of a few times its width of narrow characters
// needs, four times longer while it does not settle what the box shows as the whole line would.
// Nothing when it is not such a line or no start settles it: the whole line is to be drawn.
std::optional<int> DrawTextOfStart(DcObj& dc, std::string_view text, RECT* r, UINT fmt) {
  if (longTextsWhole || !(fmt & DT_SINGLELINE) || !(fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) ||
      (fmt & (DT_PATH_ELLIPSIS | DT_CALCRECT)))
    return std::nullopt;
  // Characters enough for a box eight times as wide, of characters a pixel wide.
  std::size_t want = std::max<std::size_t>(8 * kLongLine, 8 * static_cast<std::size_t>(std::max<LONG>(0, r->right - r->left)));
  if (text.size() <= 2 * want) return std::nullopt;  // not even twice such a start: decoded whole
  std::u32string start;
  std::size_t p = 0, counted = 0;
  for (bool restAsked = false; 2 * p < text.size(); want *= 4) {
    start.reserve(want);
    while (p < text.size() && start.size() < want) {
      const auto b = static_cast<unsigned char>(text[p]);
      if (b < 0x80) {
        start += static_cast<char32_t>(b);
        ++p;
      } else {
        start += Utf8Decode(text, p);
      }
    }
    charactersDecoded += start.size() - counted;
    counted = start.size();
    if (p >= text.size()) return DrawTextImpl(dc, std::move(start), r, fmt, nullptr);  // all of it
    // The rest is asked once: each longer start's rest is a part of it.
    if (!restAsked && !HoldsNoCutBreaker(text.substr(p))) return std::nullopt;
    restAsked = true;
    bool unsure = false;
    const int height = DrawTextImpl(dc, start, r, fmt, nullptr, nullptr, true, &unsure);
    if (!unsure) return height;
  }
  return std::nullopt;
}

}  // namespace

void SetShapeLongTextsWhole(bool on) { longTextsWhole = on; }
void SetDrawCellClustersAsText(bool on) { cellClustersAsText = on; }
void SetClipCellsThroughPainter(bool on) { cellClipsThroughPainter = on; }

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

bool TextAnswersHoldThroughCall(HDC h, const std::vector<std::u32string>& texts,
                                const std::vector<std::u32string>& alphabets) {
  DcObj* dc = GetDC(h);
  if (!dc) return false;
  auto m = BeginTextCall(*dc);
  if (m->BoxGlyphs()) return false;
  const LineLayout& layout = static_cast<const QtMetrics&>(*m).Layout();
  std::vector<std::pair<const LineLayout::ShapedText*, std::vector<int>>> shaped;
  for (const std::u32string& t : texts) {
    const LineLayout::ShapedText& text = layout.ShapeText(t, false);
    shaped.emplace_back(&text, text.adv);
  }
  std::vector<std::pair<const LayoutProofs::OwnAdvances*, std::u32string>> proved;
  for (const std::u32string& alphabet : alphabets)
    if (const LayoutProofs::OwnAdvances* own = layout.Proofs().OwnAdvancesOf(alphabet)) proved.emplace_back(own, own->alphabet);
  return std::all_of(shaped.begin(), shaped.end(), [](const auto& s) { return s.first->adv == s.second; }) &&
         std::all_of(proved.begin(), proved.end(), [](const auto& p) { return p.first->alphabet == p.second; });
}

bool TextAdvancesAsShaped(HDC h, const std::u32string& text, bool rtl) {
  DcObj* dc = GetDC(h);
  if (!dc) return false;
  auto m = BeginTextCall(*dc);
  if (m->BoxGlyphs()) return true;
  const LineLayout& layout = static_cast<const QtMetrics&>(*m).Layout();
  const std::vector<int> measured = layout.AdvancesOfText(text, rtl);  // first: not found kept
  return measured == layout.ShapeText(text, rtl).adv;
}

std::size_t TextAdvancesListed() { return advancesListed; }
std::size_t TextCharactersDecoded() { return charactersDecoded; }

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
  if (!params)
    if (const std::optional<int> height = DrawTextOfStart(*dc, text, r, format)) return *height;
  std::u32string chars = Utf8ToUcs4(text);
  charactersDecoded += chars.size();
  return DrawTextImpl(*dc, std::move(chars), r, format, params);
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
