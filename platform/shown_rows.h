// Copying a bottom-up image into a top-down window on the band threads.
#pragma once
#include <algorithm>
#include <cstdint>

#include "threads/bands.h"

// Runs Copy(ImageRow, WindowRow) for every row of a bottom-up image of Height rows that a window
// of Rows rows shows: window row Y shows image row Height - 1 - Y. The bands split the image's
// rows, as the renderer's bands do, so that each thread copies the rows it has just drawn,
// which are still in its own core's cache; split by window rows, every thread would read the
// other's rows.
template <class TCopy>
void ForEachShownRow(int32_t Height, int32_t Rows, TCopy&& Copy) {
  ForEachBand(Height, [&](TRowBand Band) {
    for (int32_t Row = std::max(Band.First, Height - Rows); Row < Band.End; ++Row)
      Copy(Row, Height - 1 - Row);
  });
}
