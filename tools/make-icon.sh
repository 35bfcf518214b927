#!/usr/bin/env bash
# Makes the desktop icon from a frame of the demo: the frame at tick 10472, where the camera
# looks down the row of panels, cut to a square around them and scaled to each size the
# packages install (packaging/icons/SIZE/orvane.png). Run again when the frames change.
# usage: bash tools/make-icon.sh [BUILD-DIR]   (default build/, with orvane-render built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$build/orvane-render" --dir "$root/assets" --tick 10472 --png frame.png >/dev/null)
for size in 48 128 256; do
  mkdir -p "$root/packaging/icons/${size}x${size}"
  convert "$work/frame.png" -crop 520x520+280+56 +repage -resize "${size}x${size}" -strip \
    "$root/packaging/icons/${size}x${size}/orvane.png"
done
echo "made packaging/icons/{48x48,128x128,256x256}/orvane.png"
