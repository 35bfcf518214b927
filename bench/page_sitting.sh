#!/usr/bin/env bash
# The page against the native tool in one sitting: ROUNDS rounds (default 3), each running in turn
# the native `orvane-render --bench --threads 1` of the default build, the same of a
# -DORVANE_PORTABLE_WIDE=ON build with `--walk wide4` (the algorithm the page runs: the software
# wide format and the 4-lane walk), then the page's benchmark (bench/page_bench.sh) with one
# thread and with its default threads, in Chromium and in Firefox. Prints each run, then a table
# of medians and their ratios to the portable build's. Every run must give the same frames_hash,
# or the sitting fails.
#
# Usage: bench/page_sitting.sh [SITE_DIR] [DEFAULT_BUILD] [PORTABLE_BUILD] [ROUNDS] [FRAMES]
#   defaults: build-web/site, build, build-portable, 3 rounds, 720 frames
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
site=$(cd "${1:-$here/build-web/site}" && pwd)
default=$(cd "${2:-$here/build}" && pwd)
portable=$(cd "${3:-$here/build-portable}" && pwd)
rounds=${4:-3}
frames=${5:-720}
for build in "$default" "$portable"; do
  [ -x "$build/orvane-render" ] || { echo "page_sitting.sh: $build/orvane-render is missing" >&2; exit 1; }
done

configurations=(
  "native default:native $default/orvane-render"
  "native software wide4:native $portable/orvane-render --walk wide4"
  "chromium 1 thread:page chromium 1"
  "chromium threaded:page chromium 0"
  "firefox 1 thread:page firefox 1"
  "firefox threaded:page firefox 0"
)
source "$here/bench/figures.sh"
native() { (cd "$here/assets" && "$@" --bench --threads 1 --frames "$frames"); }
page() { bash "$here/bench/page_bench.sh" "$site" "$1" "$2" "$frames" 2>/dev/null; }

declare -A fps
hash=
for ((i = 1; i <= rounds; i++)); do
  for entry in "${configurations[@]}"; do
    name=${entry%%:*}
    read -r -a command <<<"${entry#*:}"
    figures=$("${command[@]}") || { echo "page_sitting.sh: $name failed" >&2; exit 1; }
    run_hash=$(value frames_hash <<<"$figures")
    if [ -n "$hash" ] && [ "$run_hash" != "$hash" ]; then
      echo "page_sitting.sh: $name gave frames_hash=$run_hash, not $hash" >&2
      exit 1
    fi
    hash=$run_hash
    fps[$name]+="$(value fps <<<"$figures") "
    echo "round $i: $name fps=$(value fps <<<"$figures") (load $(cut -d' ' -f1 /proc/loadavg))" >&2
  done
done

base=$(tr ' ' '\n' <<<"${fps[native software wide4]}" | grep . | median)
echo "frames=$frames rounds=$rounds frames_hash=$hash"
echo "| run | rounds (fps) | median | against native software wide4 |"
echo "|---|---|---|---|"
for entry in "${configurations[@]}"; do
  name=${entry%%:*}
  f=$(tr ' ' '\n' <<<"${fps[$name]}" | grep . | median)
  awk -v n="$name" -v r="${fps[$name]% }" -v f="$f" -v b="$base" \
    'BEGIN { gsub(/ /, ", ", r); printf "| %s | %s | %.1f | %.2f |\n", n, r, f, f / b }'
done
