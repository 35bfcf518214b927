#!/usr/bin/env bash
# Every speed comparison the project claims, in one sitting: ROUNDS rounds, each running every
# configuration below once, in turn, so that all of them see the same load on a shared machine;
# figures from different sittings do not compare. Writes the table of medians and ratios, with
# the date and the machine, as Markdown (into docs/performance.md, between its sitting markers)
# and as JSON beside it (docs/sitting.json). A configuration whose program is not built, or
# whose tools are missing, is left out with a note in the table. Every run that hashes its
# frames must print the same frames_hash, or the sitting fails.
#
# Usage: bash bench/sitting.sh [--rounds N] [--build DIR] [--portable DIR] [--web DIR]
#                              [--out DIR] [--no-window] [BUILD_DIR [ROUNDS]]
#   --rounds N      rounds of every configuration in turn (default 3)
#   --build DIR     the release build (default build/): the tool, the window, the OpenGL peer
#   --portable DIR  a -DORVANE_PORTABLE_WIDE=ON release build (default build-portable/)
#   --web DIR       tools/build-web.sh's folder (default build-web/): the page and the Node tool
#   --out DIR       write DIR/sitting.md and DIR/sitting.json and leave docs/ alone
#   --no-window     leave out the window (63 s a round)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
rounds=3 build=$here/build portable=$here/build-portable web=$here/build-web out= window=yes
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --portable) portable=$2; shift 2 ;;
    --web) web=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --no-window) window=; shift ;;
    -*) sed -n '10,18s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
# The earlier form, bench/sitting.sh [BUILD_DIR] [ROUNDS], still works.
[ -z "${positional[0]:-}" ] || build=${positional[0]}
[ -z "${positional[1]:-}" ] || rounds=${positional[1]}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "sitting.sh: rounds must be a whole number from 1, not \"$rounds\"" >&2; exit 2; }
absolute() { [ -d "$1" ] && (cd "$1" && pwd) || echo "$1"; }
build=$(absolute "$build") portable=$(absolute "$portable") web=$(absolute "$web")
[ -x "$build/orvane-render" ] || { echo "sitting.sh: $build/orvane-render is missing" >&2; exit 1; }

# key|label|base key|how to run it. The base is the row a ratio is taken against (row / base).
# Kinds: bench (orvane-render's --bench lines, run in assets/), busy (the same beside a busy
# loop that keeps one core taken), window, gl, page.
configurations=()
skipped=()
add() { configurations+=("$1"); }
skip() { skipped+=("$1|$2"); echo "sitting.sh: leaving out $1: $2" >&2; }

render=$build/orvane-render
add "native|native, default||bench $render"
add "native_1t|native, 1 thread|native|bench $render --threads 1"
add "native_plain|native, plain walk|native|bench $render --walk plain"
add "native_wide4|native, 4-lane walk|native|bench $render --walk wide4"
add "native_busy_1t|native, 1 thread, one core kept busy|native_1t|busy $render --threads 1"
add "native_busy|native, default, one core kept busy|native_busy_1t|busy $render"
if [ -x "$portable/orvane-render" ]; then
  add "software_wide4|software wide format, 4-lane walk|native|bench $portable/orvane-render --walk wide4"
  add "software_wide4_1t|software wide format, 4-lane walk, 1 thread|native_1t|bench $portable/orvane-render --walk wide4 --threads 1"
else
  skip "software wide format" "no $portable/orvane-render (configure with -DORVANE_PORTABLE_WIDE=ON)"
fi
if [ -z "$window" ]; then
  skip "window" "--no-window"
elif [ -x "$build/orvane" ] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  add "window|window, caption over one orbit (Xvfb)|native|window $build/orvane"
else
  skip "window" "needs $build/orvane, Xvfb and xdotool"
fi
if [ -x "$build/orvane-gl-orbit" ]; then
  add "llvmpipe|OpenGL on llvmpipe, 2 threads|native|gl $build/orvane-gl-orbit"
else
  skip "OpenGL peer" "no $build/orvane-gl-orbit (needs OSMesa)"
fi
# The page and the Node tool run the software wide format and the 4-lane walk: they are set
# against the native build of the same algorithm where there is one.
web_base=native_1t
[ -x "$portable/orvane-render" ] && web_base=software_wide4_1t
if [ -f "$web/orvane-render.js" ] && command -v node >/dev/null; then
  add "node|Node tool, 1 thread|$web_base|bench node $web/orvane-render.js"
else
  skip "Node tool" "no $web/orvane-render.js or no node"
fi
if [ -f "$here/bench/page_bench.sh" ] && [ -f "$web/site/index.html" ]; then
  for browser in chromium firefox; do
    add "page_${browser}_1t|page in $browser, 1 thread|$web_base|page $browser 1"
    add "page_${browser}|page in $browser, its default threads|native|page $browser 0"
  done
else
  skip "page" "needs bench/page_bench.sh and $web/site (tools/build-web.sh)"
fi

source "$here/bench/figures.sh"
results=$(mktemp)
trap 'stop_busy; rm -f "$results"' EXIT
hash=

# Runs one configuration once; prints "fps worst_frame_ms frames_hash threads walk" (- where it
# has none).
run_once() {
  local kind=$1
  shift
  local figures status=0
  case "$kind" in
    bench) figures=$(cd "$here/assets" && "$@" --bench) || status=$? ;;
    busy)
      start_busy 1
      figures=$(cd "$here/assets" && "$@" --bench) || status=$?
      stop_busy ;;
    window) figures=$(bash "$here/tools/window-fps.sh" 63 "$1" | sed 's/^median_fps=/fps=/') ||
      status=$? ;;
    gl) figures=$(cd "$here/assets" && LP_NUM_THREADS=2 "$1") || status=$? ;;
    page) figures=$(bash "$here/bench/page_bench.sh" "$web/site" "$1" "$2" 720) || status=$? ;;
  esac
  # A failed run counts as no figure: the table shows the rounds that gave one.
  [ "$status" = 0 ] || { echo "sitting.sh: $kind $* failed (status $status)" >&2; figures=; }
  local name
  for name in fps frame_worst_ms frames_hash threads walk; do
    local figure
    figure=$(value "$name" <<<"$figures")
    printf '%s ' "${figure:--}"
  done
  echo
}

load_before=$(cut -d' ' -f1 /proc/loadavg)
for ((i = 1; i <= rounds; i++)); do
  for entry in "${configurations[@]}"; do
    IFS='|' read -r key _ _ command <<<"$entry"
    read -r -a words <<<"$command"
    line=$(run_once "${words[@]}")
    read -r fps worst run_hash threads walk <<<"$line"
    if [ "$run_hash" != - ]; then
      if [ -n "$hash" ] && [ "$run_hash" != "$hash" ]; then
        echo "sitting.sh: $key gave frames_hash=$run_hash, not $hash" >&2
        exit 1
      fi
      hash=$run_hash
    fi
    echo "$key $fps $worst $threads $walk" >>"$results"
    echo "round $i: $key fps=$fps" >&2
  done
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

if [ -n "$out" ]; then
  mkdir -p "$out"
  markdown=$out/sitting.md json=$out/sitting.json page=
else
  markdown=$(mktemp) json=$here/docs/sitting.json page=$here/docs/performance.md
fi
printf '%s\n' "${configurations[@]//"$here/"/}" >"$results.configurations"
printf '%s\n' "${skipped[@]+"${skipped[@]//"$here/"/}"}" >"$results.skipped"
python3 "$here/bench/sitting_table.py" --results "$results" \
  --configurations "$results.configurations" --skipped "$results.skipped" \
  --rounds "$rounds" --frames-hash "${hash:--}" \
  --commit "$(git -C "$here" describe --always --dirty 2>/dev/null || echo unknown)" \
  --cpu "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)" \
  --cores "$(nproc)" --load "$load_before to $load_after" \
  --markdown "$markdown" --json "$json" ${page:+--page "$page"}
rm -f "$results.configurations" "$results.skipped"
cat "$markdown"
[ -n "$out" ] || rm -f "$markdown"
