#!/usr/bin/env bash
# Installs what is missing, builds the demo (Release) and starts it next to its textures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" demo
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target orvane
cd "$root/assets"  # the demo reads wall.jpg and height.jpg from the current directory
exec "$root/build/orvane"
