#pragma once
// Switches for tests that compare the text output's paths; the product never sets them.

// Text that needs no shaping (one glyph of the face per character, no neighbours it joins or
// substitutes) is drawn glyph by glyph; other text is shaped by its fonts and shown in visual
// order. With `on`, every text is shaped, so the two can be compared.
void SetShapeAllText(bool on);
