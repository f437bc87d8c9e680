#pragma once

class QTableView;

namespace harkel {

// Grids in the pixel sizes a form gives them. A header's own minimum section
// size follows its font, for a column the font's widest glyph (91 pixels for
// a Persian face) and for a row its line with the header's margins, and
// silently widens or heightens every column and row the form makes smaller.

// Lets the grid's columns and rows take the sizes the program gives them, down
// to a few pixels (the user can still drag a column that narrow, no more).
void AllowFormSizes(QTableView *Grid);

// A row of Height pixels as the form gives it, or taller when a line of the
// grid's font with a pixel of room above and below does not fit in it.
int RowHeightFor(const QTableView *Grid, int Height);

// AllowFormSizes, and rows of RowHeightFor(Height) pixels.
void SetFormRowHeight(QTableView *Grid, int Height);

} // namespace harkel
