#!/usr/bin/env bash
# Every speed figure of the demo in one sitting: ROUNDS rounds (default 3), each running in turn
# `orvane-render --bench`, the window over one whole orbit (tools/window-fps.sh) and OpenGL on
# llvmpipe (orvane-gl-orbit, two threads). Prints each round, then the medians and the ratios
# the figures are judged by: the window against the headless renderer, the renderer against
# llvmpipe. Figures taken in turn see the same load on a shared machine; figures from different
# sittings do not compare.
#
# Usage: bench/sitting.sh [BUILD_DIR] [ROUNDS]   (needs Xvfb, xdotool and OSMesa)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-3}
for tool in orvane orvane-render orvane-gl-orbit; do
  [ -x "$build/$tool" ] || { echo "sitting.sh: $build/$tool is missing" >&2; exit 1; }
done

value() { sed -n "s/^$1=//p" | head -n 1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

bench=() worst=() window=() gl=()
for ((i = 1; i <= rounds; i++)); do
  figures=$(cd "$here/assets" && "$build/orvane-render" --bench)
  bench+=("$(value fps <<<"$figures")")
  worst+=("$(value frame_worst_ms <<<"$figures")")
  window+=("$(bash "$here/tools/window-fps.sh" 63 "$build/orvane" | value median_fps)")
  gl+=("$(cd "$here/assets" && LP_NUM_THREADS=2 "$build/orvane-gl-orbit" | value fps)")
  echo "round $i: bench ${bench[-1]} fps (worst frame ${worst[-1]} ms), window ${window[-1]}," \
    "llvmpipe ${gl[-1]} fps" >&2
done
b=$(printf '%s\n' "${bench[@]}" | median)
w=$(printf '%s\n' "${window[@]}" | median)
g=$(printf '%s\n' "${gl[@]}" | median)
echo "bench_fps=$b"
echo "worst_frame_ms=$(printf '%s\n' "${worst[@]}" | median)"
echo "window_fps=$w"
echo "llvmpipe_fps=$g"
awk -v b="$b" -v w="$w" -v g="$g" \
  'BEGIN { printf "window_to_bench=%.2f\nbench_to_llvmpipe=%.2f\n", w / b, b / g }'
