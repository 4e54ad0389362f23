// A 5x7 bitmap font for the frame overlay: digits and the few letters and
// marks the overlay uses. Drawn by hand so frames need no font library.
#pragma once

namespace recgen {

constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;

// True when the glyph of `c` has ink at (column, row). Characters the font
// lacks are blank, like a space.
bool glyph_ink(char c, int column, int row);

// True when the font has a glyph for `c` (space counts).
bool has_glyph(char c);

} // namespace recgen
