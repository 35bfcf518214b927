// Work over the rows of an image that the program may share out among its own threads: a blit
// copies every row on its own, so its rows can be copied at once. The platform has no threads
// of its own; the program lends its threads with ShareRows. Until it does, or after
// ShareRows(nullptr), the rows are worked on the calling thread.
#pragma once

// Does rows First .. End - 1 of some work.
using TRowWork = void (*)(int First, int End, void* Context);
// Runs Work over rows 0 .. Rows - 1 in ranges that do not overlap and together cover them all,
// on any of the program's threads, and returns once every range is done.
using TRowSharer = void (*)(int Rows, TRowWork Work, void* Context);

void ShareRows(TRowSharer Sharer);
// Works Rows rows through the sharer, or on the calling thread.
void RunRows(int Rows, TRowWork Work, void* Context);
