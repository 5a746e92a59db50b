#pragma once
// Private to platform/gdi: the faces a font resolved from the installed fonts draws with, and what
// each character is in them. The font's own face, the fallback (DejaVu Sans), of an italic font the
// upright ones, and every face a layout hands out (the system's fallback faces) are kept here; a
// character's glyph, face, advance and ink are looked up once. It shapes nothing: the line layout
// (TextShaperInternal.h) asks it.
//
// What it hands out (a glyph's face, a face kept) lives as the shaper's one rule says
// (TextShaperInternal.h): until the next text call begins.

#include <QFont>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gdi {

// Whether the face has lookups that replace glyphs of plain text: ligatures, contextual forms.
bool HasSubstitutions(const QRawFont& face);

// What Qt's layout makes of a control character on a line: a line feed, form feed, carriage
// return or paragraph separator shows nothing and takes no room; a tab is a tab; any other C0
// control is the face's missing glyph (a box), at its advance.
inline constexpr char32_t kLineSeparator = U'\u2028', kParagraphSeparator = U'\u2029';
inline bool ShowsNothing(char32_t c) { return c == U'\n' || c == U'\f' || c == U'\r' || c == kParagraphSeparator; }
inline bool ControlBox(char32_t c) { return c < U' ' && c != U'\t' && !ShowsNothing(c); }
// Whether a character of a text drawn glyph by glyph shows a glyph: not a space, tab or any of those
// that show nothing.
inline bool DrawsGlyph(char32_t c) { return c > U' ' ? !ShowsNothing(c) : ControlBox(c); }

// Whether the face comes from a font file. A layout hands out a face without one where Qt refuses
// to shape a script with any installed font (Thaana): its engine draws each glyph as a box, at the
// size's advance, and has no family, so that asking a name of it crashes. Every road that compares
// faces by name asks this first.
bool HasFontFile(const QRawFont& face);
// The family, style and size of a face with a font file; empty for one without.
QString FaceName(const QRawFont& face);

class FontFaces {
public:
  FontFaces() = default;
  // The glyphs found point at the faces of this very object.
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;

  // Takes the faces of `f` at its size: its own, the fallback, and of an italic font the upright ones.
  void Resolve(const QFont& f);
  const QFont& Font() const { return font_; }
  const QRawFont& Raw() const { return raw_; }
  // The same font upright, for a character that no italic face has (Arabic in an italic comment):
  // the upright face that has it draws it, slanted.
  const QFont& Upright() const { return upright_; }
  // The face has ligatures or contextual forms.
  bool Substitutes() const { return substitutes_; }

  using GlyphOf = std::pair<quint32, const QRawFont*>;
  // The glyph of c and the face holding it (the fallback when the face lacks it, else the system's
  // fallback face for it at the same size, the upright faces for an italic font that none has; the
  // face's own missing glyph when no font has it). Each character is looked up once, as text is
  // drawn glyph by glyph.
  GlyphOf Glyph(char32_t c) const;
  // The advance of c's glyph in whole pixels, and its ink from its origin on the baseline.
  int Advance(char32_t c) const;
  QRectF Ink(char32_t c) const;
  // Every face found by a layout goes through here: it is kept, by family and style, or, a face
  // without a font file (the boxes Qt draws for a script it refuses to shape), as found: drawn as
  // Qt draws it, never asked its name. Straight: an upright face drawn for an italic one.
  const QRawFont* KeptFace(const QRawFont& found, bool straight) const;
  // Changes when KeptFace meets a face for the first time. Qt's first layout that draws from a
  // fallback face it has just loaded may give its glyphs the advances of another face (a layout
  // of the same text answers otherwise from then on): a layout that met a new face is done again.
  std::size_t FacesMet() const { return met_.size(); }
  // Whether shaping gives a glyph no advance: a mark by the face's glyph classes or, in a face
  // without them, the glyph of one of the cluster's nonspacing marks.
  bool Mark(const QRawFont* face, quint32 glyph, std::u32string_view chars) const;
  // Whether the glyph is the face's own for one of the cluster's marks, whatever its glyph classes
  // call it (a CJK face the fallback takes under a CJK locale calls its acute a base).
  bool MarksOwnGlyph(const QRawFont* face, quint32 glyph, std::u32string_view chars) const;
  // Whether two faces handed out are one face: the font's own face and its fallback are kept apart
  // from the same faces a layout hands out. Looked up once per pair.
  bool SameFace(const QRawFont* a, const QRawFont* b) const;
  // Whether the face is one without a font file, which draws every glyph as a box (a space's too).
  bool DrawsBoxes(const QRawFont* face) const;
  // Whether the face draws its glyphs as colour pictures (emoji), looked up once per face.
  bool InColour(const QRawFont* face) const;
  // Whether glyphs of the face stand in for an italic face's: they are drawn slanted.
  bool Slanted(const QRawFont* face) const;
  // The face of the system's emoji pictures, if any (looked up once).
  const QRawFont* ColourFace() const;
  // Whether Qt draws spaces and digits after a letter of `letter`'s script in the font's own face
  // (the face it takes for the script is the font's), looked up once per script.
  bool CommonInOwnFace(char32_t letter) const;
  // Whether Qt draws c, a character common to scripts (a sign, a pictograph, an ideographic stop),
  // beside `letter` in the face it draws c in alone. Qt gives such a character the script of the
  // letters before it (at a line's start, of those after it), across spaces and other common
  // characters, and takes the face from the fallback faces of that script, so this is asked of the
  // letter nearest to c on that side. Proved once per script and character, on the assumption that
  // the face follows from the script alone (which faces a script falls back to is the installed
  // fonts' and the locale's: proved on the machine, never assumed; the random comparisons against
  // Qt's drawing check it). Bounded by a count: kCommonFacesKept.
  bool CommonFaceBeside(char32_t letter, char32_t c) const;

  // The bytes its tables hold beyond the object itself; lets go of what they only remember of look-ups (glyphs, advances,
  // inks: found again when asked); lets go of everything it found, the faces kept as well.
  std::size_t TableBytes() const;
  void ForgetLookUps() const;
  void ForgetTables() const;

private:
  QFont font_, upright_;
  QRawFont raw_, fallback_, uprightRaw_, uprightFallback_;
  bool substitutes_ = false;

  // Everything below is a cache of look-ups, filled as characters and faces are asked (hence
  // mutable): asking changes no answer.
  GlyphOf LookUpGlyph(char32_t c) const;
  // A character neither face has (Hangul, kana, Devanagari in a locale's dates) comes from the
  // font the system's font configuration gives for it, at the same size; the face's own
  // missing glyph when no font has it.
  // Laid out in the font itself (not straight), the layout is also c's layout alone: the face Qt
  // draws c in alone is kept for CommonFaceBeside.
  GlyphOf SystemFallback(char32_t c, const QString& s, const QFont& f, bool straight) const;
  // The name of the face Qt draws c in, laid out alone in the font; empty where that is not one face.
  // A layout of a colour picture decodes it: a character whose glyph a layout found is not laid out
  // again for it.
  QString AloneFace(char32_t c) const;
  // The face of the glyphs of s from `at` to its end, laid out in the font; empty where not one face.
  QString LaidOutFace(const QString& s, int at) const;
  int Compute(char32_t c) const;
  mutable std::array<int, 256> low_{};  // advances, stored + 1 (0: not yet)
  mutable std::unordered_map<char32_t, int> high_;
  mutable std::array<GlyphOf, 256> lowGlyph_{};  // font nullptr: not yet looked up
  mutable std::unordered_map<char32_t, GlyphOf> highGlyph_;
  mutable std::unordered_map<char32_t, QRectF> inks_;
  // What is looked up of a character beyond Latin-1 and before the end of the ideographs' planes,
  // in pages of 256 characters (the CJK blocks are large, and a line of them asks again for every
  // one of them at every call); the maps above keep the rest.
  struct CharFacts {
    GlyphOf glyph{0, nullptr};  // font nullptr: not yet looked up
    int advance = -1;           // -1: not yet
    bool aloneInFace = false;   // a layout of it alone found the glyph: one run, in the glyph's face
  };
  static constexpr char32_t kPagedCharsEnd = 0x40000;
  CharFacts& FactsOf(char32_t c) const {  // 256 <= c < kPagedCharsEnd
    if (!charPages_.empty())
      if (const auto& page = charPages_[c >> 8]) return (*page)[c & 0xFF];
    return NewFactsPage(c);
  }
  CharFacts& NewFactsPage(char32_t c) const;
  mutable std::vector<std::unique_ptr<std::array<CharFacts, 256>>> charPages_;
  mutable std::size_t charPageCount_ = 0;
  // The faces met, and what each is found to be.
  mutable std::map<QString, QRawFont> others_;    // the system's fallback faces, by family and style
  mutable std::map<QString, QRawFont> uprights_;  // those drawn for an italic face
  mutable std::list<QRawFont> boxes_;             // faces without a font file, as found
  struct Met {
    QRawFont found;  // as a layout handed it out
    bool straight;
    const QRawFont* kept;
  };
  mutable std::vector<Met> met_;  // every face a layout handed out, and what KeptFace made of it
  mutable std::map<const QRawFont*, bool> colour_;
  mutable std::vector<std::pair<std::pair<const QRawFont*, const QRawFont*>, bool>> sameFaces_;
  struct MarkGlyphs {
    bool classed = false;                             // the face classes its glyphs
    std::vector<std::pair<quint32, quint32>> ranges;  // its marks, first and last, in order
  };
  mutable std::unordered_map<const QRawFont*, MarkGlyphs> markGlyphs_;  // read once per face
  mutable const QRawFont* colourFace_ = nullptr;
  mutable bool colourFaceFound_ = false;
  mutable std::map<int, bool> ownFaceScripts_;
  mutable std::unordered_map<std::uint64_t, bool> commonFaces_;
};

}  // namespace gdi
