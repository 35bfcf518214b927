#!/usr/bin/env bash
# The renderer against OpenGL on llvmpipe over the same orbit: runs `orvane-render --bench` and
# `orvane-gl-orbit` in turn, ROUNDS times (default 3), both on THREADS threads (default 2), and
# prints each side's median fps and their ratio. Runs made in turn see the same load on a
# shared machine; a single pair does not.
#
# Usage: bench/compare_gl.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-3}
threads=${THREADS:-2}
for tool in orvane-render orvane-gl-orbit; do
  [ -x "$build/$tool" ] || { echo "compare_gl.sh: $build/$tool is missing (OSMesa installed?)" >&2; exit 1; }
done

fps() { sed -n 's/^fps=//p' | head -n 1; }
source "$here/bench/figures.sh"

cd "$here/assets"
ours=() gl=()
for ((i = 1; i <= rounds; i++)); do
  ours+=("$("$build/orvane-render" --bench --threads "$threads" | fps)")
  gl+=("$(LP_NUM_THREADS=$threads "$build/orvane-gl-orbit" | fps)")
  echo "round $i: orvane ${ours[-1]} fps, llvmpipe ${gl[-1]} fps" >&2
done
o=$(printf '%s\n' "${ours[@]}" | median)
g=$(printf '%s\n' "${gl[@]}" | median)
echo "orvane_fps=$o"
echo "llvmpipe_fps=$g"
awk -v o="$o" -v g="$g" 'BEGIN { printf "ratio=%.2f\n", o / g }'
