// Where a run over the rows of an image cuts them into bands (threads/bands.h).
//
// Evenly at first. Then, after each frame, every cut moves halfway towards the row where the
// bands before it would have taken their share of the frame's time, each band's time taken as
// spread evenly over its rows. A thread works on the same bands frame after frame, so the cuts
// follow both where the frame's work lies and how fast each thread ran: where one core is slower
// than the other (shared with the X server, or given less by the machine's host), its bands
// shrink until both threads finish together. Halfway, so that one frame's noise moves the cuts
// only a little; not at all after a frame far slower than the one before, in which the system
// will have put a thread aside.
//
// Any cuts give the same frame: a band's result depends on its own rows alone.
#pragma once
#include <cstdint>

#include "threads/bands.h"

struct TBandCuts {
  int32_t Rows = 0;
  int32_t Bands = 0;
  int32_t First[MaxBands + 1] = {};  // band I holds rows First[I] .. First[I + 1] - 1
  double LastTotal = 0;               // the time of all bands in the last run; 0: none yet

  // Rows split into Bands bands as evenly as they go (1 <= Bands <= MaxBands).
  void Even(int32_t RowCount, int32_t BandCount);
  TRowBand Band(int32_t Index) const { return TRowBand{First[Index], First[Index + 1], Index}; }
  // After a run in which band I took Nanos[I] nanoseconds. Every band keeps a row at least.
  void Rebalance(const int64_t* Nanos);
};
