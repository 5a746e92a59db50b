#pragma once
// The toolkit's own single-line edit showing a text, with none of this layer's code between: what
// tests hold an edit's placement of its line to.

#include <string>
#include <vector>

#include "platform/gdi/Surface.h"

// A line edit `width` × `height` showing `text` from its start in the installed face `face` at
// `px` pixels (set up as the font source sets fonts up), unfocused, black on white, with the
// style's frame when `framed`: its picture row by row, 0xRRGGBB; empty where the process's
// application object is one without widgets (EnsureShellApplication before any other makes the
// one it needs).
std::vector<Pixel> ReferenceLineEdit(const char* face, int px, const std::string& text, int width, int height,
                                     bool framed = false);
