// Whether a frame shares its bands with the worker threads or runs them all on the calling
// thread (threads/bands.h): whichever gave the shorter frames lately.
//
// A frame takes a few hundred microseconds, and the system hands a core out in slices of
// milliseconds. On a quiet machine the workers run when the frame is handed out, and two threads
// render it 1.3 to 1.6 times as fast as one. Where another program keeps a core busy, a worker is
// often put aside while it holds a band, and the frame waits for it for a slice: the frame on the
// calling thread alone is then faster. No measurement taken inside one frame tells the two apart
// in advance, so the choice tries: it keeps the way that is faster now, and every so often runs
// a few frames the other way and compares their times with the last frames' (the first frame
// after a change of way, which pays for waking the workers, counts for neither). A try that loses
// waits twice as long for the next (up to MaxInterval frames), so that on a machine that stays
// busy, or stays quiet, the tries cost a few frames in a thousand; one that wins switches over,
// and the tries come often again, in case the machine changes back.
//
// The choice only says which threads run which rows; any split gives the same frame.
#pragma once
#include <cstdint>

class TSharingChoice {
 public:
  static constexpr int32_t RecentFrames = 8;   // the frames of the way kept, compared with a try
  static constexpr int32_t TryFrames = 4;      // the frames of a try, after its first
  static constexpr int32_t FirstInterval = 16; // frames between the tries after a switch
  static constexpr int32_t MaxInterval = 512;
  // A try wins only where its frames are this much shorter: a tie keeps the way it has. Sharing
  // must win clearly: a frame that shares risks a worker put aside for a slice, one that runs
  // alone risks no more than the second thread's gain. Where every core is busy, both ways are
  // slow and noisy, and with one margin for both the frames went back to sharing on noise.
  static constexpr double MarginToShare = 0.10;
  static constexpr double MarginToRunAlone = 0.03;

  // At the start of every frame, with the time since the last frame started (nanoseconds;
  // ignored for the first). Returns whether this frame shares its bands.
  bool NextFrame(int64_t SinceLast);

  bool Sharing() const { return FSharing; }

 private:
  void Count(double Time);
  void Decide();

  bool FSharing = true;       // the way kept
  bool FLastShared = true;    // the way the last frame ran
  bool FStarted = false;      // a frame has started
  bool FChanged = false;      // the last frame ran another way than the one before it
  bool FTrying = false;       // the frames now run the other way
  int32_t FTried = 0;         // frames of the try so far
  double FTriedTime = 0;      // their times summed
  double FRecent[RecentFrames] = {};  // the last frames run the way kept, a ring
  int32_t FRecentCount = 0;            // how many of them hold a frame
  int32_t FNextRecent = 0;             // the slot of the next
  int32_t FInterval = FirstInterval;
  int32_t FUntilTry = 1;  // the first try as soon as the way kept has its frames
};
