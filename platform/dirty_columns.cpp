#include "platform/dirty_columns.h"

#include <array>
#include <vector>

namespace {

// The dirty columns of one numbered image.
struct TKept {
  uint64_t Number = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Everywhere = true;
  std::vector<TColumnRange> Dirty;
};

// The last images numbered, image n in slot n % Kept.size(). A window holds the image before
// the next one; the X11 present's other block the one before that.
std::array<TKept, 8> Kept;
uint64_t LastNumber = 0;

// The dirty columns of image Number if they are kept and it has this size; null otherwise.
const TColumnRange* KeptDirty(uint64_t Number, int32_t Width, int32_t Height) {
  if (Number == 0) return nullptr;
  const TKept& Image = Kept[Number % Kept.size()];
  if (Image.Number != Number || Image.Everywhere || Image.Width != Width ||
      Image.Height != Height)
    return nullptr;
  return Image.Dirty.data();
}

}  // namespace

TImage NumberImage(const void* Bits, int32_t Width, int32_t Height, const TColumnRange* Dirty) {
  const uint64_t Number = ++LastNumber;
  TKept& Image = Kept[Number % Kept.size()];
  Image.Number = Number;
  Image.Width = Width;
  Image.Height = Height;
  Image.Everywhere = Dirty == nullptr || Height <= 0;
  if (Image.Everywhere)
    Image.Dirty.clear();
  else
    Image.Dirty.assign(Dirty, Dirty + Height);
  return TImage{Bits, Width, Height, Number};
}

TDirtyColumns::TDirtyColumns(const TImage& Image, uint64_t Held)
    : FImage(Image),
      FDirty(KeptDirty(Image.Number, Image.Width, Image.Height)),
      FHeldDirty(KeptDirty(Held, Image.Width, Image.Height)) {}

TWindowRect TDirtyColumns::Rect(int32_t Width, int32_t Rows) const {
  TWindowRect Rect;
  for (int32_t Y = 0; Y < std::min(Rows, FImage.Height); ++Y) {
    const TColumnRange Columns = Row(FImage.Height - 1 - Y, Width);
    if (Columns.Count() == 0) continue;
    Rect.Columns.Add(Columns);
    Rect.Rows.Add(Y, Y);
  }
  return Rect;
}
