#pragma once
// Private to platform/gdi: drawing the glyphs of a laid-out line. What drawing a face takes is found
// once per face and glyph (`GlyphDrawings`: its glyph run, the columns of pixels each glyph touches,
// a colour glyph's picture); a `GlyphBatch` draws the glyphs of one text call as glyph runs, a run
// per face.
//
// What GlyphDrawings hands out (a face's drawing, a picture) lives as the shaper's one rule says
// (TextShaperInternal.h): until the next text call begins.

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QTransform>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi/TextCaches.h"
#include "platform/gdi/TextFace.h"

namespace gdi {

// The slant of an italic letter: how far right its strokes lean per pixel up (about 12 degrees).
inline constexpr double kItalicSlant = 0.21;

// The painter's places leaning as an italic letter leans, about the baseline at `y`.
inline QTransform SlantAbout(double y) { return QTransform(1, 0, -kItalicSlant, 1, kItalicSlant * y, 0); }

class GlyphDrawings {
public:
  explicit GlyphDrawings(const FontFaces& faces) : faces_(faces) {}
  GlyphDrawings(const GlyphDrawings&) = delete;
  GlyphDrawings& operator=(const GlyphDrawings&) = delete;
  const FontFaces& Faces() const { return faces_; }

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
    // By glyph: the columns found by drawing it, then those its box holds (ColumnsHeld).
    std::vector<std::array<std::int16_t, 4>> columns;
    KeptMap<quint32, GlyphPicture> pictures;
    // A colour face's probes draw through a face of their own, renewed every few glyphs: Qt keeps
    // what it draws in a face's engine, which goes with the face.
    QRawFont probeFace;
    int probed = 0;
    std::size_t probeHeld = 0;  // what Qt keeps of the glyphs drawn through it: its atlas, as AtlasHolds counts it
    // Where Qt's atlas of the probe face's glyphs stands: the next glyph's place in its row, the
    // row's top and height, the atlas's size in pixels.
    int atlasX = 0, atlasY = 0, atlasRow = 0, atlasWidth = 0, atlasHeight = 0;
  };
  FaceDrawing& DrawingOf(const QRawFont* face) const;
  // The columns of pixels a glyph touches from its origin, drawn at a whole pixel (none: 0, 0),
  // found once by drawing it.
  std::pair<int, int> GlyphColumns(const QRawFont* face, quint32 glyph) const;
  // Columns [from, to) from a glyph's origin, drawn at a whole pixel, that hold every pixel it
  // touches, known without drawing it: its columns once found, else the whole pixels of its box
  // (the outline's it is rendered from). False for a colour glyph, one of a face the font engine
  // leans, or one without a box, whose columns only drawing it finds.
  bool ColumnsHeld(const QRawFont* face, quint32 glyph, int& from, int& to) const;
  // Lets the columns found of a glyph go, so that they are probed afresh (the probes are compared).
  void ForgetColumns(const QRawFont* face, quint32 glyph) const;
  // A colour glyph's picture as Qt draws it at a whole pixel, which blends the same drawn as an
  // image (relied on: Qt draws a colour glyph as a picture of its own pen, whatever is beneath;
  // RowsOfPictographsFromSeveralFacesDrawAsQtDrawsThem compares); kept in the budget of all fonts.
  // A colour glyph's first probe (GlyphColumns) draws it once for its columns and keeps its picture.
  const GlyphPicture& ColourGlyph(const QRawFont* face, quint32 glyph) const;

  // ---- The budget ----
  // The pictures are its entries; LetGo answers whether any is left.
  bool LetGo(UseStamp limit) const;
  // The bytes of its tables beyond the object itself; letting go of them (the pictures with them).
  std::size_t TableBytes() const;
  void Forget() const;

private:
  const GlyphPicture& KeepPicture(FaceDrawing& drawing, quint32 glyph, GlyphPicture picture) const;
  static constexpr std::int16_t kNotProbed = std::numeric_limits<std::int16_t>::max();
  static constexpr std::int16_t kEveryColumn = std::numeric_limits<std::int16_t>::min();
  const FontFaces& faces_;
  // Caches filled as glyphs are drawn (hence mutable): drawing changes no answer.
  mutable std::unordered_map<const QRawFont*, FaceDrawing> drawings_;
  mutable const QRawFont* drawingFace_ = nullptr;  // looked up last
  mutable FaceDrawing* drawingOfFace_ = nullptr;
};

// Glyphs drawn as runs, a run per face. On the screen, glyphs of several faces whose pixels do not
// meet are drawn face by face: a row of emoji from three faces costs three runs, not one per
// glyph, and shows the same, since only glyphs that share a pixel depend on their order; a colour
// glyph at a whole pixel goes as its picture, kept, which blends as Qt blends it. On a printed
// page the glyphs keep their order, consecutive glyphs of one face going as one run, and a colour
// glyph goes as its picture, since the document writer leaves colour glyphs out.
class GlyphBatch {
public:
  // `ascent` and `height`: the font's, the box of a colour glyph without ink on a printed page.
  GlyphBatch(QPainter& p, const GlyphDrawings& drawings, int ascent, int height, bool printer, double baseline);
  ~GlyphBatch();
  GlyphBatch(const GlyphBatch&) = delete;
  GlyphBatch& operator=(const GlyphBatch&) = delete;
  void Add(quint32 glyph, const QRawFont* face, QPointF at);
  void Flush();

private:
  void Picture(quint32 glyph, const QRawFont* face, QPointF at);
  struct Run {
    const QRawFont* face = nullptr;
    bool pictures = false;  // colour glyphs drawn as their pictures
    std::vector<quint32> glyphs;
    std::vector<QPointF> places;
    std::vector<const GlyphDrawings::GlyphPicture*> shown;  // of each glyph, where it draws pictures
    int left = 0, right = 0;  // the columns its glyphs touch, none when left == right
  };
  static constexpr std::size_t kRuns = 4;
  QPainter& fP;
  const GlyphDrawings& fD;
  int fAscent, fHeight;
  bool fPrinter;
  double fBaseline;
  bool fByFace;
  // The runs' storage, kept from one text to the next (a batch made while another is open has its own).
  static thread_local std::array<Run, kRuns> sRuns;
  static thread_local bool sRunsFree;
  std::array<Run, kRuns> fOwnRuns;
  std::array<Run, kRuns>& fRuns;
  std::size_t fCount = 0;
};

}  // namespace gdi
