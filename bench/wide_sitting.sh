#!/usr/bin/env bash
# The wide formats and column walks against each other in one sitting: ROUNDS rounds (default 3),
# each running in turn `orvane-render --bench` of the default build (x87 wide format) with its
# default walk, plain and wide4, and of a -DORVANE_PORTABLE_WIDE=ON build (the software wide
# format, as on ARM64 and in the browser) with plain and wide4. Prints each run, then per
# configuration the medians of fps and of the edge and span stages, and fps against the default
# build's default walk. Every run must print the same frames_hash, or the sitting fails.
#
# Usage: bench/wide_sitting.sh [DEFAULT_BUILD] [PORTABLE_BUILD] [ROUNDS] [-- BENCH OPTIONS...]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
default=$(cd "${1:-$here/build}" && pwd)
portable=$(cd "${2:-$here/build-portable}" && pwd)
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
[ "${1:-}" = -- ] && shift
for build in "$default" "$portable"; do
  [ -x "$build/orvane-render" ] || { echo "wide_sitting.sh: $build/orvane-render is missing" >&2; exit 1; }
done

configurations=(
  "default default:$default/orvane-render"
  "default plain:$default/orvane-render --walk plain"
  "default wide4:$default/orvane-render --walk wide4"
  "software plain:$portable/orvane-render --walk plain"
  "software wide4:$portable/orvane-render --walk wide4"
)
source "$here/bench/figures.sh"

declare -A fps edges spans
hash=
for ((i = 1; i <= rounds; i++)); do
  for entry in "${configurations[@]}"; do
    name=${entry%%:*}
    read -r -a command <<<"${entry#*:}"
    figures=$(cd "$here/assets" && "${command[@]}" --bench "$@")
    run_hash=$(value frames_hash <<<"$figures")
    if [ -n "$hash" ] && [ "$run_hash" != "$hash" ]; then
      echo "wide_sitting.sh: $name gave frames_hash=$run_hash, not $hash" >&2
      exit 1
    fi
    hash=$run_hash
    fps[$name]+="$(value fps <<<"$figures") "
    edges[$name]+="$(value edges_ms <<<"$figures") "
    spans[$name]+="$(value spans_ms <<<"$figures") "
    echo "round $i: $name walk=$(value walk <<<"$figures") fps=$(value fps <<<"$figures")" >&2
  done
done

base=$(tr ' ' '\n' <<<"${fps[default default]}" | grep . | median)
echo "frames_hash=$hash"
printf '%-16s %8s %9s %9s %8s\n' configuration fps edges_ms spans_ms ratio
for entry in "${configurations[@]}"; do
  name=${entry%%:*}
  f=$(tr ' ' '\n' <<<"${fps[$name]}" | grep . | median)
  e=$(tr ' ' '\n' <<<"${edges[$name]}" | grep . | median)
  s=$(tr ' ' '\n' <<<"${spans[$name]}" | grep . | median)
  awk -v n="$name" -v f="$f" -v e="$e" -v s="$s" -v b="$base" \
    'BEGIN { printf "%-16s %8.1f %9.4f %9.4f %8.2f\n", n, f, e, s, f / b }'
done
