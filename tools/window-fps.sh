#!/usr/bin/env bash
# Runs the demo window under a virtual X server of its own for some seconds, reads the caption's
# FPS once a second and prints each reading and their median. The first two seconds are left
# out: the window is still coming up.
#
# The camera follows the clock around its orbit once every 62.8 s, and the frame rate follows
# the view: a few seconds sample one stretch of the orbit, which differs from run to run. The
# default, 63 s, covers the whole orbit, as `orvane-render --bench` does.
#
# Usage: bash tools/window-fps.sh [SECONDS] [ORVANE-BINARY]   (defaults: 63, build/orvane)
# Needs Xvfb and xdotool (tools/install-deps.sh installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-63}
binary=$(realpath "${2:-$root/build/orvane}")
[ -x "$binary" ] || { echo "window-fps: no program at $binary" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-fps.XXXXXX")
xvfb_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "window-fps: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

(cd "$root/assets" && exec "$binary") >"$work/out" 2>&1 &
app_pid=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "window-fps: no window; the program said: $(cat "$work/out")" >&2; exit 1; }

sleep 2
# One xdotool, one connection to the server for every reading. A new client a second costs the
# server a connection set-up while the frames wait for it, and the reading then shows the very
# batch it slowed.
for _ in $(seq "$seconds"); do printf 'sleep 1\ngetwindowname %s\n' "$win"; done |
  xdotool - >"$work/captions" 2>/dev/null || true
readings=($(sed -n 's/.* FPS=\([0-9]*\) .*/\1/p' "$work/captions"))
[ ${#readings[@]} -gt 0 ] || { echo "window-fps: the caption never showed a rate" >&2; exit 1; }
echo "readings=${readings[*]}"
printf '%s\n' "${readings[@]}" | sort -n |
  awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print "median_fps=" m }'
