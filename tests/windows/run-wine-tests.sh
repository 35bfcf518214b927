#!/usr/bin/env bash
# The Windows build under Wine: the unit and golden-frame tests, the orvane-render tool test, the
# default orbit's frames against the Linux build's, and the real program in its window under a
# virtual X server (geometry, style, caption, closing, and start-up errors in the error box).
#
# Usage: bash tests/windows/run-wine-tests.sh [BUILD-DIR [STEP...]]
#   BUILD-DIR defaults to build-windows; STEPs (unit_tests tool_test orbit_test window_test
#   start_up_errors) to all of them.
# Needs wine, Xvfb and the build of tools/build-cross.sh windows. The Wine prefix is kept in
# BUILD-DIR/wineprefix, so only the first run pays for setting it up.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build-windows}")
assets="$root/assets"

export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# Without these two Wine would offer to fetch its .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree=;mshtml="

readonly running_caption='^orvane Engine v0\.2 Software rendering 100 polygons\. '\
'FPS=[0-9]+ xcount=[0-9]+ 0$'

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-wine.XXXXXX")
xvfb_pid=
started=()
source "$here/../../testkit/checks.sh"

cleanup() {
  local pid
  for pid in "${started[@]}"; do
    { kill -KILL "$pid" && wait "$pid"; } 2>/dev/null
  done
  wineserver -k 2>/dev/null  # this prefix's server only
  [ -n "$xvfb_pid" ] && { kill -TERM "$xvfb_pid"; wait "$xvfb_pid"; } 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "wine tests: interrupted" >&2; exit 130' INT TERM HUP

run() { bash "$here/wine-run.sh" "$@"; }
# field NAME FILE: the value of a "name=value" line.

# ---- Wine and the X server ----------------------------------------------------------------------

start_xvfb() {
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if ! wait_until 10 test -s "$work/display"; then
    echo "wine tests: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
}

prepare_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return
  echo "wine tests: setting up the Wine prefix $WINEPREFIX (once)"
  wine wineboot --init >"$work/wineboot.log" 2>&1
  wineserver -w
}

# ---- the test programs --------------------------------------------------------------------------

unit_tests() {
  local exe name
  for exe in "$build"/tests/*_test.exe; do
    name=$(basename "$exe" .exe)
    if (cd "$build/tests" && run "$exe" --gtest_brief=1) >"$work/$name.log" 2>&1; then
      pass "$name: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$work/$name.log" |
        head -n1)"
    else
      fail "$name" "$(tail -n 30 "$work/$name.log")"
    fi
  done
}

tool_test() {
  # The tool test drives "orvane-render"; here that is the .exe under Wine, and the paths it
  # prints are Windows paths.
  printf '#!/usr/bin/env bash\nexec bash %q %q "$@"\n' "$here/wine-run.sh" \
    "$build/orvane-render.exe" >"$work/orvane-render"
  chmod +x "$work/orvane-render"
  if NATIVE_PATH_COMMAND="winepath -w" NO_TERMINAL=1 bash "$root/tests/program/tool_render_test.sh" \
      "$work/orvane-render" "$assets" "$root/tests/program/golden" >"$work/tool.log" 2>&1; then
    pass "tool_render_test: $(tail -n1 "$work/tool.log")"
  else
    fail "tool_render_test" "$(grep -v '^ok' "$work/tool.log")"
  fi
}

orbit_test() {
  (cd "$assets" && run "$build/orvane-render.exe" --bench) >"$work/orbit.log" 2>&1
  check_orbit "the default orbit: the Linux build's frames" "$work/orbit.log"
  echo "wine tests: orbit: $(grep -E '^(threads|ms_per_frame|fps)' "$work/orbit.log" | tr '\n' ' ')"
}

# ---- the window ---------------------------------------------------------------------------------

# launch DIR NAME: starts orvane.exe in DIR; its pid lands in $app, its output in $work/NAME.*
launch() {
  (cd "$1" && exec wine "$build/orvane.exe") >"$work/$2.out" 2>"$work/$2.err" &
  app=$!
  started+=("$app")
}

# await_exit SECONDS: sets $status to the program's exit status, or "hung" after killing it.
await_exit() {
  if wait_until "$1" ended "$app"; then
    wait "$app"
    status=$?
  else
    kill -KILL "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    status=hung
  fi
}

# The probe writes text lines, which a Windows program ends with CR LF.
probe() { run "$build/tests/window_probe.exe" "$@" | tr -d '\r'; }

window_test() {
  local dir="$work/textured"
  mkdir -p "$dir"
  cp "$assets/wall.jpg" "$assets/height.jpg" "$dir/"
  launch "$dir" window
  if ! probe running 90 >"$work/probe.txt"; then
    fail "window: the first batch" "no window with a running caption within 90 s; stderr: \
$(head -c 400 "$work/window.err")"
    return
  fi
  check "window: client area 800x600" "$(field client "$work/probe.txt")" \
    test "$(field client "$work/probe.txt")" = 800x600
  check "window: centred on the screen" "off by $(field off_centre "$work/probe.txt")" \
    test "$(field off_centre "$work/probe.txt")" = 0,0
  check "window: a tool window that cannot be resized" "$(grep -E 'tool|sizing|maximize' \
"$work/probe.txt" | tr '\n' ' ')" test "$(field tool_window "$work/probe.txt")\
$(field sizing_border "$work/probe.txt")$(field maximize_box "$work/probe.txt")" = 100
  local caption
  caption=$(field caption "$work/probe.txt")
  check "window: the caption after the first batch" "caption: $caption" \
    eval '[[ "$caption" =~ $running_caption ]]'
  sleep 3  # the rate settles once the window is up
  probe running 5 >"$work/probe.txt"
  echo "wine tests: caption after 3 s: $(field caption "$work/probe.txt")"
  probe close
  await_exit 10
  check "window: closed by its close request, exit status 0" "status $status" test "$status" = 0
}

# start_up_error NAME EXPECTED-TEXT: orvane.exe in $work/NAME must show EXPECTED-TEXT in the
# error box and on stderr, then end with status 1 once the box is dismissed.
start_up_error() {
  local name=$1 expected=$2
  launch "$work/$name" "$name"
  if ! probe error 60 >"$work/$name.box"; then
    fail "$name: an error box appears" "none within 60 s; stderr: $(cat "$work/$name.err")"
    return
  fi
  check "$name: the error box shows the loader's message" \
    "it shows: $(field text "$work/$name.box"), expected: $expected" \
    test "$(field text "$work/$name.box")" = "$expected"
  await_exit 10
  check "$name: exit status 1 after the box" "status $status" test "$status" = 1
  check "$name: the same message first on stderr" "stderr: $(cat "$work/$name.err")" \
    test "$(tr -d '\r' <"$work/$name.err" | head -n 1)" = "$expected"
}

start_up_errors() {
  mkdir -p "$work/missing" "$work/broken"
  start_up_error missing \
    "Cannot open file \"$(winepath -w "$work/missing/wall.jpg")\". No such file or directory"
  echo "not a picture" >"$work/broken/wall.jpg"
  cp "$assets/height.jpg" "$work/broken/"
  # libjpeg-turbo's code for a file that does not start as a JPEG: the Linux build's text.
  start_up_error broken "JPEG error #53"
}

timed() {
  local start=$SECONDS
  "$@"
  echo "wine tests: $1 took $((SECONDS - start)) s"
}

steps=("${@:2}")
[ ${#steps[@]} -gt 0 ] || steps=(unit_tests tool_test orbit_test window_test start_up_errors)
start_xvfb
timed prepare_prefix
# One server for every program of the run, rather than one started and stopped for each.
wineserver -p
for step in "${steps[@]}"; do timed "$step"; done
report "wine tests"
