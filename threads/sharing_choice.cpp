#include "threads/sharing_choice.h"

#include <algorithm>

bool TSharingChoice::NextFrame(int64_t SinceLast) {
  if (FStarted) Count(double(std::max<int64_t>(SinceLast, 0)));
  if (!FTrying && FRecentCount == RecentFrames && --FUntilTry <= 0) {
    FTrying = true;
    FTried = 0;
    FTriedTime = 0;
  }
  const bool Shared = FTrying ? !FSharing : FSharing;
  FChanged = FStarted && Shared != FLastShared;
  FStarted = true;
  FLastShared = Shared;
  return Shared;
}

void TSharingChoice::Count(double Time) {
  // The first frame after a change pays for it (workers woken from their sleep, or still
  // spinning beside it): it says little of how the frames after it will go.
  if (FChanged) return;
  if (FLastShared != FSharing) {
    FTriedTime += Time;
    if (++FTried == TryFrames) Decide();
    return;
  }
  FRecent[FNextRecent] = Time;
  FNextRecent = (FNextRecent + 1) % RecentFrames;
  FRecentCount = std::min(FRecentCount + 1, RecentFrames);
}

void TSharingChoice::Decide() {
  double Kept = 0;
  for (const double Time : FRecent) Kept += Time;
  const double Margin = FSharing ? MarginToRunAlone : MarginToShare;
  const bool TryWins = FTriedTime / TryFrames < (1 - Margin) * Kept / RecentFrames;
  FTrying = false;
  if (TryWins) {
    FSharing = !FSharing;
    FRecentCount = 0;
    FInterval = FirstInterval;
  } else {
    FInterval = std::min(2 * FInterval, MaxInterval);
  }
  FUntilTry = FInterval;
}
