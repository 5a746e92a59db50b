// Drawing the glyphs of a laid-out line: what each face and glyph takes, found once, and the
// batches that draw a text call's glyphs as glyph runs.

#include "platform/gdi/TextDrawing.h"
#include "platform/gdi/TextSeams.h"

#include <QColor>
#include <QList>
#include <QPen>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace gdi {

GlyphDrawings::FaceDrawing& GlyphDrawings::DrawingOf(const QRawFont* face) const {
  if (face == drawingFace_) return *drawingOfFace_;
  auto [it, added] = drawings_.try_emplace(face);
  if (added) {
    it->second.run.setRawFont(*face);
    it->second.colour = faces_.InColour(face);
  }
  drawingFace_ = face;
  return *(drawingOfFace_ = &it->second);
}

namespace {

// An image wide and tall enough for a glyph with room about it, and where its origin goes.
struct GlyphProbe {
  int x0, y0, width, height;
};

// A colour glyph's box is taken as its size's square, not asked of Qt, which decodes the glyph's
// picture to answer: an emoji's picture stays well within the room about it, and one that reaches
// the probe's edge still goes as a glyph.
GlyphProbe ProbeFor(const QRawFont* face, quint32 glyph, bool colour) {
  const double size = face->pixelSize();
  const QRectF ink = colour ? QRectF(0, -size, size, size) : face->boundingRect(glyph);
  const int pad = 4 + static_cast<int>(size);
  GlyphProbe probe{};
  probe.x0 = pad + static_cast<int>(std::ceil(std::max(0.0, -ink.left())));
  probe.width = probe.x0 + static_cast<int>(std::ceil(std::max(0.0, ink.right()))) + pad;
  probe.y0 = pad + static_cast<int>(std::ceil(std::max(size, -ink.top())));
  probe.height = probe.y0 + static_cast<int>(std::ceil(std::max(size, ink.bottom()))) + pad;
  return probe;
}

// The glyph drawn by Qt on the image, its origin at `at`.
void DrawGlyphOn(QImage& image, const QRawFont* face, quint32 glyph, QPoint at, const QPen& pen) {
  QPainter on(&image);
  on.setPen(pen);
  QGlyphRun run;
  run.setRawFont(*face);
  const quint32 glyphs[1] = {glyph};
  const QPointF places[1] = {QPointF(at)};
  run.setRawData(glyphs, places, 1);
  on.drawGlyphRun(QPointF(0, 0), run);
}

// A colour face of its own for probing its glyphs: Qt keeps every colour glyph it draws in the
// face's engine for as long as the engine lives, beside the picture we keep, so probes through the
// shared face would keep each picture twice. A copy set to another size and back has an engine of
// its own, let go with the copy; it draws as the shared one does. One copy serves a few glyphs'
// probes, so that what Qt keeps of them stays small and making copies costs little.
bool colourProbesShared = false;
bool glyphColumnsAlwaysFound = false;
bool inkAlwaysProbed = false;
constexpr int kGlyphsProbedByOneFace = 12;

const QRawFont& OwnColourFace(GlyphDrawings::FaceDrawing& drawing, const QRawFont& face) {
  if (colourProbesShared) return face;
  if (!drawing.probeFace.isValid() || drawing.probed >= kGlyphsProbedByOneFace) {
    drawing.probeFace = QRawFont();  // the last copy and what Qt kept in it go first
    QRawFont own = face;
    const double size = face.pixelSize();
    own.setPixelSize(size + 1);
    own.setPixelSize(size);
    drawing.probeFace = own.isValid() && own.pixelSize() == size ? own : face;
    drawing.probed = 0;
    drawing.probeHeld = 0;
    drawing.atlasX = drawing.atlasY = drawing.atlasRow = drawing.atlasWidth = drawing.atlasHeight = 0;
  }
  ++drawing.probed;
  return drawing.probeFace;
}

// What Qt's atlas of a probe face's colour glyphs holds once a glyph of `w` by `h` pixels is added:
// glyphs go in rows from the left of a strip 256 pixels wide (wider for glyphs over a quarter of
// that), and the strip's height doubles whenever a row passes it, so the atlas holds up to twice
// what its glyphs cover (its pixels in 32 bits, and its image's record).
std::size_t AtlasHolds(GlyphDrawings::FaceDrawing& drawing, int w, int h) {
  if (drawing.atlasWidth == 0) drawing.atlasWidth = std::max(256, static_cast<int>(std::bit_ceil(4u * static_cast<unsigned>(w))));
  if (drawing.atlasX + w > drawing.atlasWidth) {
    drawing.atlasY += drawing.atlasRow;
    drawing.atlasX = drawing.atlasRow = 0;
  }
  drawing.atlasX += w;
  drawing.atlasRow = std::max(drawing.atlasRow, h);
  const int needed = drawing.atlasY + drawing.atlasRow;
  if (needed > drawing.atlasHeight) drawing.atlasHeight = static_cast<int>(std::bit_ceil(static_cast<unsigned>(needed)));
  return HeldBytes(static_cast<std::size_t>(drawing.atlasWidth) * static_cast<std::size_t>(drawing.atlasHeight) * 4) +
         kPictureRecordBytes;
}

}  // namespace

void GlyphDrawings::ForgetColumns(const QRawFont* face, quint32 glyph) const {
  std::vector<std::array<std::int16_t, 4>>& known = DrawingOf(face).columns;
  if (glyph < known.size()) known[glyph] = {kNotProbed, kNotProbed, kNotProbed, kNotProbed};
}

bool GlyphDrawings::ColumnsHeld(const QRawFont* face, quint32 glyph, int& from, int& to) const {
  FaceDrawing& drawing = DrawingOf(face);
  std::vector<std::array<std::int16_t, 4>>& known = drawing.columns;
  if (glyph < known.size() && known[glyph][0] != kNotProbed) {
    std::tie(from, to) = GlyphColumns(face, glyph);
    return true;
  }
  // A face the font engine leans (an italic asked of an upright face) may put pixels past the box
  // of the outline it leans.
  if (drawing.colour || inkAlwaysProbed || face->style() != QFont::StyleNormal) return false;
  if (glyph >= known.size()) known.resize(glyph + 1, {kNotProbed, kNotProbed, kNotProbed, kNotProbed});
  std::int16_t* box = &known[glyph][2];
  if (box[0] == kNotProbed) {
    // Its pixels lie within the box's whole pixels: Qt renders the outline the box is taken of
    // (GdiCellDrawing.ClustersPlacedByTheirGlyphBoxesDrawAsProbed compares). No box: a blank.
    const QRectF r = face->boundingRect(glyph);
    const double limit = std::numeric_limits<std::int16_t>::max() / 2;
    box[0] = box[1] = kEveryColumn;
    if (!r.isEmpty() && std::abs(r.left()) < limit && std::abs(r.right()) < limit) {
      box[0] = static_cast<std::int16_t>(std::floor(r.left()));
      box[1] = static_cast<std::int16_t>(std::ceil(r.right()));
    }
  }
  if (box[0] == kEveryColumn) return false;
  from = box[0];
  to = box[1];
  return true;
}

namespace {

// The picture of a colour glyph drawn on a clear image at a whole pixel, its origin at (x0, y0):
// the drawing cut to the columns [from, to) from the origin that it touches and the rows it
// touches in them.
GlyphDrawings::GlyphPicture CutPicture(const QImage& drawn, int x0, int y0, int from, int to) {
  GlyphDrawings::GlyphPicture picture;
  picture.made = true;
  int top = drawn.height(), bottom = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
    for (int x = x0 + from; x < x0 + to; ++x)
      if (line[x] != 0) {
        top = std::min(top, y);
        bottom = y + 1;
        break;
      }
  }
  if (top < bottom) {
    picture.image = drawn.copy(x0 + from, top, to - from, bottom - top);
    picture.origin = QPoint(-from, y0 - top);
  }
  return picture;
}

}  // namespace

std::pair<int, int> GlyphDrawings::GlyphColumns(const QRawFont* face, quint32 glyph) const {
  FaceDrawing& drawing = DrawingOf(face);
  std::vector<std::array<std::int16_t, 4>>& known = drawing.columns;
  if (glyph >= known.size()) known.resize(glyph + 1, {kNotProbed, kNotProbed, kNotProbed, kNotProbed});
  const std::array<std::int16_t, 4> found = known[glyph];
  if (found[0] == kEveryColumn) return {std::numeric_limits<int>::min() / 4, std::numeric_limits<int>::max() / 4};
  if (found[0] != kNotProbed) return {found[0], found[1]};
  // Drawn at a whole pixel, a plain glyph in the surfaces' format, black on white: a pixel the
  // glyph covers at all changes. A colour glyph is drawn once, on a clear image, with the pen its
  // picture is drawn with (Qt keeps a colour glyph's picture for each pen it draws it with): a
  // pixel it covers at all is not clear, as it would change on white or on black; the drawing is
  // its picture, kept. A glyph that reaches the probe's edge may reach beyond it: it touches every
  // column.
  const auto [x0, y0, width, height] = ProbeFor(face, glyph, drawing.colour);
  QImage probe(width, height, drawing.colour ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  const QRgb plain = drawing.colour ? QRgb(0) : QColor(Qt::white).rgb();
  probe.fill(drawing.colour ? QColor(Qt::transparent) : QColor(Qt::white));
  DrawGlyphOn(probe, drawing.colour ? &OwnColourFace(drawing, *face) : face, glyph, QPoint(x0, y0), QPen(Qt::black));
  int from = width, to = 0;
  bool edge = false;
  for (int y = 0; y < height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
    for (int x = 0; x < width; ++x)
      if (line[x] != plain) {
        from = std::min(from, x);
        to = std::max(to, x + 1);
        edge = edge || x == 0 || y == 0 || x + 1 == width || y + 1 == height;
      }
  }
  // Too far for the table: as if it reached the edge.
  const int limit = std::numeric_limits<std::int16_t>::max() / 2;
  if (!edge && from < to && (std::abs(from - x0) > limit || std::abs(to - x0) > limit)) edge = true;
  const std::array<std::int16_t, 2> columns =
      edge        ? std::array<std::int16_t, 2>{kEveryColumn, kEveryColumn}
      : from < to ? std::array<std::int16_t, 2>{static_cast<std::int16_t>(from - x0), static_cast<std::int16_t>(to - x0)}
                  : std::array<std::int16_t, 2>{0, 0};
  known[glyph][0] = columns[0];
  known[glyph][1] = columns[1];
  if (drawing.colour && !drawing.pictures.Find(glyph)) {
    GlyphPicture picture;  // none, or one that reaches further than was looked at
    picture.made = !edge;
    if (!edge && from < to) picture = CutPicture(probe, x0, y0, from - x0, to - x0);
    KeepPicture(drawing, glyph, std::move(picture));
  }
  return GlyphColumns(face, glyph);
}

const GlyphDrawings::GlyphPicture& GlyphDrawings::KeepPicture(FaceDrawing& drawing, quint32 glyph,
                                                              GlyphPicture picture) const {
  const std::size_t bytes =
      picture.image.isNull() ? 0 : HeldBytes(static_cast<std::size_t>(picture.image.sizeInBytes())) + kPictureRecordBytes;
  // Qt keeps the glyph drawn in the probe face's engine as long as the face lives, in an atlas.
  if (!picture.image.isNull()) drawing.probeHeld = AtlasHolds(drawing, picture.image.width(), picture.image.height());
  // Ranked as the picture's cluster and parts are: drawing it again decodes its image twice over.
  return drawing.pictures.Add(glyph, std::move(picture), bytes, kPictureEntryCalls).value;
}

const GlyphDrawings::GlyphPicture& GlyphDrawings::ColourGlyph(const QRawFont* face, quint32 glyph) const {
  FaceDrawing& drawing = DrawingOf(face);
  if (const auto* kept = drawing.pictures.Find(glyph)) return kept->value;
  // Its first probe keeps its picture; one let go since is drawn again, on a clear image at a
  // whole pixel, and cut to the pixels it touches.
  const auto [from, to] = GlyphColumns(face, glyph);
  if (const auto* kept = drawing.pictures.Find(glyph)) return kept->value;
  const auto [x0, y0, width, height] = ProbeFor(face, glyph, true);
  GlyphPicture picture;
  picture.made = from == to;
  if (from < to && x0 + from >= 0 && x0 + to <= width) {
    QImage drawn(width, height, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    DrawGlyphOn(drawn, &OwnColourFace(drawing, *face), glyph, QPoint(x0, y0), QPen(Qt::black));
    picture = CutPicture(drawn, x0, y0, from, to);
  }
  return KeepPicture(drawing, glyph, std::move(picture));
}

bool GlyphDrawings::LetGo(UseStamp limit) const {
  bool pictures = false;
  for (auto& [face, drawing] : drawings_) {
    drawing.pictures.LetGo(limit);
    pictures = pictures || !drawing.pictures.empty();
  }
  return pictures;
}

std::size_t GlyphDrawings::TableBytes() const {
  std::size_t bytes = HashMapHeldBytes(drawings_);
  for (const auto& [face, drawing] : drawings_) bytes += HeldBytes(drawing.columns) + drawing.probeHeld;
  return bytes;
}

void GlyphDrawings::Forget() const {
  Release(drawings_);
  drawingFace_ = nullptr;
  drawingOfFace_ = nullptr;
}

GlyphBatch::GlyphBatch(QPainter& p, const GlyphDrawings& drawings, int ascent, int height, bool printer,
                       double baseline)
    : fP(p), fD(drawings), fAscent(ascent), fHeight(height), fPrinter(printer), fBaseline(baseline),
      fByFace(!printer && p.transform().isIdentity() && p.testRenderHint(QPainter::TextAntialiasing)),
      fRuns(sRunsFree ? sRuns : fOwnRuns) {
  sRunsFree = false;
}

GlyphBatch::~GlyphBatch() {
  Flush();
  if (&fRuns == &sRuns) sRunsFree = true;
}

void GlyphBatch::Add(quint32 glyph, const QRawFont* face, QPointF at) {
  const bool colour = fD.DrawingOf(face).colour;
  if (fPrinter && colour) {
    Flush();
    Picture(glyph, face, at);
    return;
  }
  // Only the columns of the runs after a glyph's own are asked: a glyph that goes to the first
  // run while it is the only one (a text of one face, most texts) needs none, nor a picture.
  if (!colour && !glyphColumnsAlwaysFound && fCount <= 1 &&
      (fCount == 0 || (fRuns[0].face == face && !fRuns[0].pictures))) {
    Run& run = fRuns[0];
    if (fCount == 0) {
      fCount = 1;
      run.face = face;
      run.pictures = false;
    }
    run.glyphs.push_back(glyph);
    run.places.push_back(at);
    return;
  }
  // The columns of pixels the glyph can touch; a face drawn slanted may touch any.
  int left = std::numeric_limits<int>::min() / 2, right = std::numeric_limits<int>::max() / 2;
  // Kept for the flush: the call that draws keeps what it uses.
  const GlyphDrawings::GlyphPicture* shown = nullptr;
  if (fByFace && !fD.Faces().Slanted(face)) {
    const auto [from, to] = fD.GlyphColumns(face, glyph);
    const double x = std::floor(at.x());
    const int slack = x == at.x() ? 0 : 1;  // drawn between pixels: maybe one further either way
    left = static_cast<int>(x) + from - slack;
    right = static_cast<int>(x) + to + slack;
    if (colour && slack == 0 && at.y() == std::floor(at.y())) {
      shown = &fD.ColourGlyph(face, glyph);
      if (!shown->made) shown = nullptr;
    }
  }
  const bool picture = shown != nullptr;
  std::size_t k = 0;
  while (k < fCount && (fRuns[k].face != face || fRuns[k].pictures != picture)) ++k;
  bool meets = !fByFace && k + 1 != fCount;  // in order: only the last run takes more
  // Runs are drawn in the order they started: the glyph may share pixels with glyphs of the runs
  // before its own, which are drawn before it, not with those of the runs after it.
  for (std::size_t j = k + 1; j < fCount && !meets; ++j)
    meets = left < right && fRuns[j].left < right && left < fRuns[j].right;
  if (meets || (k == fCount && fCount == kRuns)) {
    Flush();
    k = 0;
  }
  Run& run = fRuns[k];
  if (k == fCount) {
    ++fCount;
    run.face = face;
    run.pictures = picture;
    run.left = left;
    run.right = left;
  }
  run.glyphs.push_back(glyph);
  run.places.push_back(at);
  if (picture) run.shown.push_back(shown);
  if (left < right) {
    run.left = run.left < run.right ? std::min(run.left, left) : left;
    run.right = std::max(run.right, right);
  }
}
void GlyphBatch::Flush() {
  for (std::size_t k = 0; k < fCount; ++k) {
    Run& r = fRuns[k];
    if (r.pictures) {
      for (std::size_t g = 0; g < r.glyphs.size(); ++g) {
        const GlyphDrawings::GlyphPicture& picture = *r.shown[g];
        if (!picture.image.isNull())
          fP.drawImage(QPoint(static_cast<int>(r.places[g].x()), static_cast<int>(r.places[g].y())) - picture.origin,
                       picture.image);
      }
    } else {
      // The face's own run, its font set once; the glyphs lent to it for the call.
      QGlyphRun& run = fD.DrawingOf(r.face).run;
      run.setRawData(r.glyphs.data(), r.places.data(), static_cast<int>(r.glyphs.size()));
      const bool slant = fD.Faces().Slanted(r.face);
      if (slant) {
        fP.save();
        fP.setTransform(SlantAbout(fBaseline), true);
      }
      fP.drawGlyphRun(QPointF(0, 0), run);
      if (slant) fP.restore();
    }
    r.glyphs.clear();
    r.places.clear();
    r.shown.clear();
  }
  fCount = 0;
}

void GlyphBatch::Picture(quint32 glyph, const QRawFont* face, QPointF at) {
  QRect box = face->boundingRect(glyph).toAlignedRect();
  if (box.isEmpty()) {
    const QList<QPointF> a = face->advancesForGlyphIndexes(QList<quint32>{glyph});
    box = QRect(0, -fAscent, a.isEmpty() ? 0 : static_cast<int>(std::ceil(a[0].x())), fHeight);
  }
  if (box.isEmpty()) return;
  QImage picture(box.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  DrawGlyphOn(picture, face, glyph, -box.topLeft(), fP.pen());
  fP.drawImage(at + QPointF(box.topLeft()), picture);
}

thread_local std::array<GlyphBatch::Run, GlyphBatch::kRuns> GlyphBatch::sRuns;
thread_local bool GlyphBatch::sRunsFree = true;

}  // namespace gdi

void SetProbeColourGlyphsThroughSharedFaces(bool on) { gdi::colourProbesShared = on; }
void SetFindGlyphColumnsAlways(bool on) { gdi::glyphColumnsAlwaysFound = on; }
void SetProbeCellInkAlways(bool on) { gdi::inkAlwaysProbed = on; }
