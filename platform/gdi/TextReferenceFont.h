#pragma once
// The font the reference drawings use, for references drawn by the toolkit's widgets.

#include <QFont>

// The installed face `face` at `px` pixels as the font source sets it up: substituted, unkerned,
// fully hinted, normal weight.
QFont ReferenceFont(const char* face, int px);
