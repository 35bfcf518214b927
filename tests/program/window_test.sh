#!/usr/bin/env bash
# The real program in a real window, under a virtual X server of its own: the window's geometry
# and style, the caption after the first batch, what the client area shows, the four ways the
# program is ended, and the two ways start-up fails.
#
# Usage: bash window_test.sh ORVANE-BINARY ASSETS-DIR
# ORVANE-BINARY may be a script that starts the program under an emulator (qemu for ARM64); as
# the program then runs many times slower, WINDOW_TEST_SLOWDOWN=N makes every wait on it N times
# longer.
# Needs Xvfb, xdotool, xwininfo/xprop/xdpyinfo (x11-utils), ImageMagick (import, convert) and a
# C compiler with Xlib headers for tests/program/window_close.c (or WINDOW_CLOSE=<built helper>).
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 ORVANE-BINARY ASSETS-DIR" >&2
  exit 2
fi
binary=$(realpath "$1")
assets=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Every program started below gets its own process group (and SIGINT left at its default,
# which a script's background jobs would otherwise ignore).
set -m

readonly running_caption='^orvane Engine v0\.2 Software rendering 100 polygons\. '\
'FPS=[0-9]+ xcount=[0-9]+ 0$'
readonly screen_w=1280 screen_h=1024 client_w=800 client_h=600
readonly slowdown=${WINDOW_TEST_SLOWDOWN:-1}
# patience SECONDS: how long to wait on the program for what takes it SECONDS natively.
patience() { echo $(($1 * slowdown)); }

# ---- what the client area may show -------------------------------------------------------------
# Each colour of a screenshot taken after the first batch falls into one feature; each feature
# is "must" (at least one pixel), "may" or "never". Tighten these as the renderer lands: e.g.
# texel=must once the scene is textured.
#   black       #000000: the cleared colour plane
#   marker      #FF0000: an edge marker
#   texel       a colour of wall.jpg or height.jpg, as decoded by ImageMagick
#   outside     #008000: a texel address outside the texture (at a panel's very edge)
#   background  clBtnFace #F0F0F0, where no frame has been presented (height.jpg holds that grey
#               too, so the colour counts as a texel while the textures are in use)
#   other       anything else
# A colour counts for the first feature of this list that it fits.
# Red markers show only where a panel is nearer than the fill's near limit, which depends on where
# the camera is on its orbit when the screenshot is taken; the frames at fixed ticks are checked
# to the bit, markers included, by the golden test.
declare -A frame_policy=([background]=never [black]=must [marker]=may [texel]=must [outside]=may [other]=never)

# ---- bookkeeping ------------------------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-window.XXXXXX")
work=$(cd "$work" && pwd -P)
xvfb_pid=
started=()
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/testkit/checks.sh"

cleanup() {
  local pid
  for pid in "${started[@]}"; do
    { kill -KILL -- "-$pid" && wait "$pid"; } 2>/dev/null
  done
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    for _ in $(seq 20); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "window_test: interrupted" >&2; exit 130' INT TERM HUP

finish() {
  report window_test
  exit $?
}

# same_text FILE TEXT: the file holds exactly TEXT (a final newline aside).
same_text() { [ "$(cat "$1")" = "$2" ]; }
# one_line_naming_display FILE
one_line_naming_display() { [ "$(wc -l <"$1")" = 1 ] && grep -qi display "$1"; }

# ---- the X server ------------------------------------------------------------------------------

start_xvfb() {
  # -displayfd lets the server pick a free display number and tell us which once it listens.
  Xvfb -displayfd 9 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp -noreset \
    9>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if ! wait_until 10 test -s "$work/display"; then
    echo "window_test: Xvfb did not start within 10 s:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  # Nor is there a session bus. Left to find one, libdbus (which SDL starts) tries to launch
  # one, and where that fails it leaks a buffer that sanitizer builds report at exit.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
  if ! wait_until 10 xdpyinfo >/dev/null 2>&1; then
    echo "window_test: Xvfb on $DISPLAY does not answer xdpyinfo" >&2
    exit 1
  fi
}

# ---- the program -----------------------------------------------------------------------------

# launch DIR NAME: starts the program in DIR; its pid lands in $app, its output in $work/NAME.*
launch() {
  local dir=$1 name=$2
  (cd "$dir" && exec "$binary") >"$work/$name.out" 2>"$work/$name.err" &
  app=$!
  started+=("$app")
}

# await_exit PID SECONDS: waits for the program to end and sets $status to its exit status, or
# to "hung" (having killed it) when it outlives SECONDS.
await_exit() {
  local pid=$1
  if wait_until "$2" ended "$pid"; then
    wait "$pid"
    status=$?
  else
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=hung
  fi
}

# The main window: the top-level window that carries the program's pid.
main_window() { timeout 5 xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1; }
caption_of() { timeout 5 xdotool getwindowname "$1" 2>/dev/null; }
has_running_caption() { [[ "$(caption_of "$1")" =~ $running_caption ]]; }

find_main_window() { win=$(main_window "$app") && [ -n "$win" ]; }

# Top-level windows that are mapped, one id a line.
mapped_windows() {
  local id
  for id in $(timeout 5 xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ {print $1}'); do
    timeout 5 xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
}

# start_running NAME: starts the program next to its textures and waits for its first batch.
# Sets $app and $win; returns non-zero (having said why) when it does not get that far.
start_running() {
  local name=$1
  launch "$textured" "$name"
  win=
  if ! wait_until "$(patience 15)" find_main_window; then
    fail "$name: window appears" \
      "no visible window within $(patience 15) s; stderr: $(head -c 400 "$work/$name.err")"
  elif ! wait_until "$(patience 30)" has_running_caption "$win"; then
    fail "$name: first batch" "caption is still \"$(caption_of "$win")\" after $(patience 30) s"
  else
    return 0
  fi
  kill -KILL -- "-$app" 2>/dev/null
  return 1
}

# ---- the checks ------------------------------------------------------------------------------

size_pinned() {
  grep -q "minimum size: $client_w by $client_h" <<<"$1" &&
    grep -q "maximum size: $client_w by $client_h" <<<"$1"
}

geometry_field() {
  timeout 5 xwininfo -id "$1" | awk -F: -v f="$2" '$1 ~ f {gsub(/ /, "", $2); print $2}'
}

check_geometry() {
  local win=$1 w h x y hints
  w=$(geometry_field "$win" 'Width')
  h=$(geometry_field "$win" 'Height')
  x=$(geometry_field "$win" 'Absolute upper-left X')
  y=$(geometry_field "$win" 'Absolute upper-left Y')
  check "client area is ${client_w}x${client_h}" "it is ${w}x${h}" \
    test "$w" = "$client_w" -a "$h" = "$client_h"
  local cx=$(((screen_w - client_w) / 2)) cy=$(((screen_h - client_h) / 2))
  check "centred on the ${screen_w}x${screen_h} screen" "client area at $x,$y, expected $cx,$cy" \
    test "$x" = "$cx" -a "$y" = "$cy"
  hints=$(timeout 5 xprop -id "$win" WM_NORMAL_HINTS)
  check "not resizable (minimum = maximum = ${client_w}x${client_h})" "WM_NORMAL_HINTS: $hints" \
    size_pinned "$hints"
  local type
  type=$(timeout 5 xprop -id "$win" _NET_WM_WINDOW_TYPE)
  check "tool window (utility type)" "$type" grep -q _NET_WM_WINDOW_TYPE_UTILITY <<<"$type"
  local protocols
  protocols=$(timeout 5 xprop -id "$win" WM_PROTOCOLS)
  check "accepts WM_DELETE_WINDOW" "$protocols" grep -q WM_DELETE_WINDOW <<<"$protocols"
}

# Every distinct texture colour as #RRGGBB, once per test run.
texture_colours() {
  if [ ! -s "$work/texels" ]; then
    local f
    for f in wall.jpg height.jpg; do
      convert "$assets/$f" -depth 8 -format %c histogram:info:- 2>/dev/null
    done | grep -o '#[0-9A-F]\{6\}' | sort -u >"$work/texels"
  fi
  cat "$work/texels"
}

# check_frame WIN: every colour of the client area must fall into a feature the policy allows,
# and every "must" feature must be present.
check_frame() {
  local win=$1
  if ! timeout 20 import -window "$win" "$work/frame.png" 2>"$work/import.err"; then
    fail "client area screenshot" "import failed: $(cat "$work/import.err")"
    return
  fi
  convert "$work/frame.png" -depth 8 -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\):.*\(#[0-9A-F]\{6\}\).*/\2 \1/p' >"$work/frame.colours"
  texture_colours >/dev/null
  # colour count -> feature count, one line per colour
  awk -v texels="$work/texels" '
    BEGIN { while ((getline c < texels) > 0) texel[c] = 1 }
    { f = $1 == "#000000" ? "black" : $1 == "#FF0000" ? "marker" : ($1 in texel) ? "texel" : \
          $1 == "#008000" ? "outside" : $1 == "#F0F0F0" ? "background" : "other"
      print f, $2, $1 }' "$work/frame.colours" >"$work/frame.features"

  local feature policy count examples ok=1 summary=""
  for feature in black marker texel outside background other; do
    policy=${frame_policy[$feature]}
    count=$(awk -v f="$feature" '$1 == f {n += $2} END {print n + 0}' "$work/frame.features")
    summary+=" $feature=$count"
    if [ "$policy" = never ] && [ "$count" -gt 0 ]; then
      examples=$(awk -v f="$feature" '$1 == f {print $3}' "$work/frame.features" |
        head -n5 | tr '\n' ' ')
      fail "client area has no $feature pixels" "$count of them, e.g. $examples"
      ok=0
    elif [ "$policy" = must ] && [ "$count" -eq 0 ]; then
      fail "client area has $feature pixels" "none"
      ok=0
    fi
  done
  [ "$ok" = 1 ] && pass "client area shows only what a frame may hold at this stage ($summary )"
}

# ---- run ---------------------------------------------------------------------------------------

for tool in Xvfb xdotool xwininfo xprop xdpyinfo import convert; do
  command -v "$tool" >/dev/null || { echo "window_test: $tool is not installed" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "window_test: no program at $binary" >&2; exit 1; }

start_xvfb
echo "window_test: $binary on $DISPLAY"

# The close helper: a prebuilt one if given, else built here.
window_close=${WINDOW_CLOSE:-}
if [ -z "$window_close" ]; then
  window_close="$work/window_close"
  if ! ${CC:-cc} -o "$window_close" "$here/window_close.c" -lX11 2>"$work/cc.err"; then
    fail "build tests/program/window_close.c" "$(cat "$work/cc.err")"
    window_close=
  fi
fi

# -- start-up failures: neither needs the textures to load --

# No display at all: one clear line, status 1, no window to wait for.
status=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY timeout "$(patience 10)" "$binary" \
  >"$work/nodisplay.out" 2>"$work/nodisplay.err"; echo $?)
check "without a display: exit status 1" "status $status" test "$status" = 1
check "without a display: one line on stderr naming the display" \
  "stderr was: $(cat "$work/nodisplay.err")" \
  one_line_naming_display "$work/nodisplay.err"

# Textures missing: the loader's error on stderr and in a box; status 1 once the box is gone.
# (Needs the texture loader's error text.)
mkdir -p "$work/empty"
launch "$work/empty" missing
# Only the text matters: the loop's status is that of the last window it looked at, which is the
# hidden main window wherever the server lists that one last.
find_box() { box=$(mapped_windows | head -n1); [ -n "$box" ]; }
box=
wait_until "$(patience 15)" find_box
expected="Cannot open file \"$work/empty/wall.jpg\". No such file or directory"
if [ -z "$box" ]; then
  fail "textures missing: an error box appears" "no window within $(patience 15) s"
else
  pass "textures missing: an error box appears"
  timeout 5 xdotool key --window "$box" Return 2>/dev/null
  if ! wait_until "$(patience 2)" ended "$app" && [ -n "$window_close" ]; then
    "$window_close" "$box" 2>/dev/null  # not every box takes keys that are sent to it
  fi
fi
await_exit "$app" "$(patience 3)"
check "textures missing: exit status 1 after the box" "status $status" test "$status" = 1
check "textures missing: the loader's error, and nothing else, on stderr" \
  "stderr was: $(head -c 600 "$work/missing.err"), expected: $expected" \
  same_text "$work/missing.err" "$expected"

# -- the running program: everything from here needs both textures to load --

textured="$work/textured"
mkdir -p "$textured"
if ! cp "$assets/wall.jpg" "$assets/height.jpg" "$textured/" 2>"$work/cp.err"; then
  fail "textures copied from $assets" "$(cat "$work/cp.err")"
  finish
fi

if start_running window; then
  check "caption after the first batch" "caption: $(caption_of "$win")" has_running_caption "$win"
  sleep 2  # a few batches more: the rate settles once the window is up
  caption=$(caption_of "$win")
  echo "window_test: caption after 2 s: $caption"
  check "the caption counts drawn pixels" "caption: $caption" \
    test "$(sed -n 's/.* xcount=\([0-9]*\) 0$/\1/p' <<<"$caption")" -gt 0
  check_geometry "$win"
  check_frame "$win"
  if [ -z "$window_close" ]; then
    fail "closed by WM_DELETE_WINDOW" "no close helper"
    kill -KILL -- "-$app"
  else
    "$window_close" "$win"
    await_exit "$app" "$(patience 2)"
    check "closed by WM_DELETE_WINDOW: exit status 0 within $(patience 2) s" "status $status" test "$status" = 0
  fi
fi

# Another program destroys the window (no close request): the program ends as after a close,
# with no X error.
if start_running destroyed; then
  timeout 5 xdotool windowclose "$win" 2>/dev/null
  await_exit "$app" "$(patience 2)"
  check "destroyed by another program: exit status 0 within $(patience 2) s" \
    "status $status; stderr: $(head -c 400 "$work/destroyed.err")" test "$status" = 0
  check "destroyed by another program: nothing on stderr" \
    "stderr: $(head -c 400 "$work/destroyed.err")" same_text "$work/destroyed.err" ""
fi

for signal in TERM INT; do
  if start_running "SIG$signal"; then
    kill "-$signal" "$app"
    await_exit "$app" "$(patience 2)"
    check "SIG$signal: exit status 0 within $(patience 2) s" "status $status" test "$status" = 0
  fi
done

finish
