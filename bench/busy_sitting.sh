#!/usr/bin/env bash
# `orvane-render --bench` against a competitor under control: on a quiet machine, with one core
# kept busy and with every core kept busy by shell loops (`while :; do :; done`, one a core),
# each with the default thread count and with `--threads 1`. Every build named runs every
# condition in each round, all in turn, so that old and new builds see the same load. Prints
# each run on stderr, then a table of medians over the rounds: fps, the frame-time percentiles
# (p50, p90, p99, ms), the share of frames that ran on more than one thread (shared%; "-" from a
# build that does not tell) and ratio: the median over the rounds of the default's fps over the
# fps of `--threads 1` run right after it (the load of a shared machine changes from minute to
# minute; two runs in a row see the most nearly the same).
#
# The machine's own load is part of every condition: the script prints `uptime` before and after.
#
# Usage: bench/busy_sitting.sh [--rounds N] [--frames N] [BUILD_DIR...]   (default: 3, 720, build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
rounds=3 frames=720 builds=()
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$here/build")
for build in "${builds[@]}"; do
  [ -x "$build/orvane-render" ] || { echo "busy_sitting.sh: $build/orvane-render is missing" >&2; exit 1; }
done
cores=$(nproc)

source "$here/bench/figures.sh"
trap stop_busy EXIT
trap 'exit 130' INT TERM

figures="fps frame_median_ms frame_p90_ms frame_p99_ms shared_frames_pct"
conditions=("quiet:0" "one core busy:1" "all cores busy:$cores")
# A build by its folder and the folder above it ("main/build", "old/build"), as two builds
# in folders of the same name must be told apart.
label() { echo "$(basename "$(dirname "$1")")/$(basename "$1")"; }

declare -A results  # "build|condition|threads|figure" -> one value a round, space-separated
echo "load before: $(uptime)" >&2
for ((round = 1; round <= rounds; round++)); do
  for condition in "${conditions[@]}"; do
    name=${condition%%:*}
    start_busy "${condition##*:}"
    for build in "${builds[@]}"; do
      for threads in default 1; do
        option=() && [ "$threads" = default ] || option=(--threads "$threads")
        out=$(cd "$here/assets" && "$build/orvane-render" --bench --frames "$frames" "${option[@]}")
        line="round $round, $name, $(label "$build"), threads $threads ($(value threads <<<"$out")):"
        for figure in $figures; do
          results["$build|$name|$threads|$figure"]+="$(value "$figure" <<<"$out") "
          line+=" $figure=$(value "$figure" <<<"$out")"
        done
        echo "$line" >&2
      done
      # The two runs just taken one after the other saw the most nearly the same load.
      results["$build|$name|default|ratio"]+="$(awk -v a="$(awk '{ print $NF }' <<<"${results["$build|$name|default|fps"]}")" \
        -v b="$(value fps <<<"$out")" 'BEGIN { printf "%.3f", a / b }') "
    done
    stop_busy
  done
done
echo "load after: $(uptime)" >&2

printf '%-14s %-24s %-8s %8s %8s %8s %8s %8s %8s\n' condition build threads fps p50_ms p90_ms p99_ms \
  shared% ratio
for condition in "${conditions[@]}"; do
  name=${condition%%:*}
  for build in "${builds[@]}"; do
    for threads in default 1; do
      row=()
      for figure in $figures; do
        row+=("$(tr ' ' '\n' <<<"${results["$build|$name|$threads|$figure"]}" | median)")
        [ -n "${row[-1]}" ] || row[-1]=-  # a figure the build does not print
      done
      ratio=1.00
      [ "$threads" = 1 ] ||
        ratio=$(tr ' ' '\n' <<<"${results["$build|$name|default|ratio"]}" | median | xargs printf '%.2f')
      printf '%-14s %-24s %-8s %8s %8s %8s %8s %8s %8s\n' "$name" "$(label "$build")" "$threads" \
        "${row[@]}" "$ratio"
    done
  done
done
