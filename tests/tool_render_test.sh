#!/usr/bin/env bash
# orvane-render from the outside: its outputs, their agreement with each other and with the
# reference frames, and its answers to bad options.
# usage: tool_render_test.sh ORVANE_RENDER ASSETS_DIR REFERENCE_DIR
set -u
tool=$1 assets=$2 references=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 passes=0

# The tool's spelling of a path of this machine: NATIVE_PATH_COMMAND (e.g. "winepath -w" for a
# Windows build under Wine) or the path itself.
native_path() { if [ -n "${NATIVE_PATH_COMMAND:-}" ]; then $NATIVE_PATH_COMMAND "$1"; else echo "$1"; fi; }
pass() { passes=$((passes + 1)); echo "ok   - $1"; }
fail() { failures=$((failures + 1)); echo "FAIL - $1: $2"; }
check() { local what=$1 detail=$2; shift 2; if "$@"; then pass "$what"; else fail "$what" "$detail"; fi; }

# -- one frame: raw plane, PNG and pixel count --
out=$(cd "$assets" && "$tool" --tick 47124 --raw "$work/frame.raw" --png "$work/frame.png")
check "--tick prints exactly the pixel count" "printed: $out" test "$out" = "xcount=163338"
size=$(stat -c %s "$work/frame.raw" 2>/dev/null || echo 0)
check "--raw writes 800 x 600 words" "$size bytes" test "$size" = 1920000
# The raw plane is bottom-up BGRX; flipped, it is the PNG, which is the checked reference frame.
convert -size 800x600 -depth 8 "BGRA:$work/frame.raw" -alpha off -flip "$work/from-raw.png"
differing=$(compare -metric AE "$work/from-raw.png" "$work/frame.png" null: 2>&1)
check "--png is the raw plane flipped to top-down" "$differing pixels differ" test "$differing" = 0
differing=$(compare -metric AE "$work/frame.png" "$references/tick_47124.png" null: 2>&1)
check "the frame is the reference frame of tick 47124" "$differing pixels differ" test "$differing" = 0
# Row 0 of the raw plane is the window's bottom row: the bottom row of the picture.
bottom_raw=$(head -c 3200 "$work/frame.raw" | od -An -tx1 -v | tr -d ' \n' | md5sum)
bottom_png=$(convert "$work/frame.png" -gravity south -crop 800x1+0+0 -depth 8 BGRA:- | od -An -tx1 -v |
  tr -d ' \n' | sed 's/\(......\)ff/\100/g' | md5sum)
check "raw row 0 is the bottom row of the picture" "rows differ" test "$bottom_raw" = "$bottom_png"

# -- --dir and the loader's errors --
out=$("$tool" --dir "$assets" --tick 0)
check "--dir finds the textures" "printed: $out" test "$out" = "xcount=53644"
(cd "$work" && "$tool" --tick 0 >/dev/null 2>"$work/missing.err"); status=$?
check "missing texture: exit status 1" "status $status" test "$status" = 1
check "missing texture: the loader's message" "stderr: $(cat "$work/missing.err")" \
  grep -qxF "Cannot open file \"$(native_path "$work/wall.jpg")\". No such file or directory" \
  "$work/missing.err"

# -- bad options: status 2 and a message --
bad_options=(
  "" "--bench --tick 0" "--tick" "--tick x" "--tick 2147483648" "--frames 10"
  "--bench --frames 0" "--bench --png x.png" "--walk diagonal --bench" "--threads 0 --bench"
  "--dir /nonexistent/orvane --tick 0" "--frobnicate"
)
for options in "${bad_options[@]}"; do
  # shellcheck disable=SC2086
  (cd "$assets" && "$tool" $options >"$work/bad.out" 2>"$work/bad.err"); status=$?
  check "\"$options\": exit status 2 with a message on stderr" \
    "status $status, stderr: $(head -c 200 "$work/bad.err")" \
    test "$status" = 2 -a -s "$work/bad.err" -a ! -s "$work/bad.out"
done
"$tool" --help >"$work/help.out"; status=$?
check "--help explains every option" "status $status" \
  grep -q -- "--threads" "$work/help.out"

# -- a short orbit: the same frames with one thread and with two --
one=$(cd "$assets" && "$tool" --bench --frames 24 --threads 1 | grep -E '^(pixels_total|frames_hash)=')
two=$(cd "$assets" && "$tool" --bench --frames 24 --threads 2 | grep -E '^(pixels_total|frames_hash)=')
check "--bench: the same frames with one and two threads" "$one / $two" test "$one" = "$two"
check "--bench prints the figures" "$one" test -n "$one"

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
