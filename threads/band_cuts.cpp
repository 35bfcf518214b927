#include "threads/band_cuts.h"

#include <algorithm>
#include <cmath>

void TBandCuts::Even(int32_t RowCount, int32_t BandCount) {
  Rows = RowCount;
  Bands = BandCount;
  LastTotal = 0;
  for (int32_t I = 0; I <= Bands; ++I) First[I] = int32_t(int64_t(Rows) * I / Bands);
}

void TBandCuts::Rebalance(const int64_t* Nanos) {
  if (Rows < Bands) return;  // some band has no row to give
  double Time[MaxBands];
  double Total = 0;
  for (int32_t I = 0; I < Bands; ++I) Total += Time[I] = double(std::max<int64_t>(Nanos[I], 1));
  // A frame far slower than the one before is one in which the system put a thread aside for a
  // while: its times tell little about the rows, and the next frame will look like the last.
  const bool Disturbed = LastTotal > 0 && Total > 1.5 * LastTotal;
  LastTotal = Total;
  if (Disturbed) return;
  // Nor does any band count for more than twice the mean, or for nothing: every band has a cost.
  const double Ceiling = 2 * Total / Bands;
  Total = 0;
  for (int32_t I = 0; I < Bands; ++I) Total += Time[I] = std::min(Time[I], Ceiling);

  int32_t Cut[MaxBands + 1];
  Cut[0] = 0;
  Cut[Bands] = Rows;
  int32_t Band = 0;      // the band in which the share ends
  double Before = 0.0;   // the time of the bands before it
  for (int32_t K = 1; K < Bands; ++K) {
    const double Share = Total * K / Bands;
    while (Band < Bands - 1 && Before + Time[Band] < Share) Before += Time[Band++];
    const double InBand = First[Band + 1] - First[Band];
    const double Balanced = First[Band] + std::min((Share - Before) / Time[Band], 1.0) * InBand;
    const int32_t Halfway = int32_t(std::lround((First[K] + Balanced) / 2));
    Cut[K] = std::clamp(Halfway, Cut[K - 1] + 1, Rows - (Bands - K));
  }
  std::copy(Cut, Cut + Bands + 1, First);
}
