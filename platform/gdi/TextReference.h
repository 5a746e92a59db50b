#pragma once
// The text stack's own layout and drawing of one line, with none of this layer's code between:
// what tests hold DrawText, ExtTextOut and the measuring functions to.

#include <string>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/gdi/WinGdi.h"

struct TReferenceLine {
  std::vector<Pixel> Pixels;  // width × height, row by row, 0xRRGGBB, black ink on white
  int Advance = 0;            // the line's advance, rounded to whole pixels
  int Height = 0;             // the line's rows: the tallest and deepest of the faces it uses
};

// `text` in the installed face `face` (substituted as the font source does, unkerned, fully
// hinted, normal weight) at `px` pixels, its cell's top left at `at` on a picture of
// `width` × `height`; `ascent` places the baseline; tabs stop every `tabStep` pixels (Qt's own
// stops when 0). Needs the GUI application.
TReferenceLine ReferenceTextLine(const char* face, int px, const std::string& text, POINT at, int ascent, bool rtl,
                                 int width, int height, int tabStep = 0);

// Where the text stack's layout of `text` as one left-to-right line (as ReferenceTextLine lays it
// out) lets a caret stand: each position in characters (code points) and the x of its caret from
// the line's left. Needs the GUI application.
struct TReferenceCaret {
  int Pos = 0;
  double X = 0;
};
std::vector<TReferenceCaret> ReferenceCarets(const char* face, int px, const std::string& text);

// How the text stack's line edit measures a line of `text` in the installed face `face` (set up as
// above) at `px` pixels to centre it: the height of its glyphs' boxes, at least the font's line,
// the font's ascent, and its line's ascent less that rounded. Needs the GUI application.
TEXTLINEBOX ReferenceLineEditBox(const char* face, int px, const std::string& text);

// Qt's own drawing of lines of text, as a program drawing with Qt alone draws them: each text with
// QPainter::drawText in the installed face `face` (set up as above) at `px` pixels, one below the
// other on a picture of `width` × `height`, shortened to the width with an ellipsis when `elide`.
// What benchmarks hold the text functions' memory to. Needs the GUI application.
void ReferenceDrawLines(const char* face, int px, const std::vector<std::string>& texts, int width, int height,
                        bool elide);

// One letter of each script that the installed fonts draw in `face` at `px` pixels, the first of
// the script in code point order that Qt's layout gives a glyph (of a font's, or the box it draws
// where it refuses every font's shaping of the script). Needs the GUI application.
std::vector<char32_t> ReferenceScriptLetters(const char* face, int px);

// Where Qt's layout of `text` wrapped at words into rows `width` pixels wide (in `face`, set up as
// above, at `px` pixels) starts each row, in characters (code points). Needs the GUI application.
std::vector<int> ReferenceWrappedRows(const char* face, int px, const std::string& text, int width);

// The text stack's own properties of a character, for tests' plain models of what it does: its
// script (0 for characters common to scripts, inherited or unknown: they take their run's), whether
// it is a mark, and its bidirectional class by Unicode's short name ("L", "R", "AL", "EN", ...).
struct TReferenceCharacter {
  int Script = 0;
  bool Mark = false;
  const char* Direction = "";
};
TReferenceCharacter ReferenceCharacter(char32_t c);
