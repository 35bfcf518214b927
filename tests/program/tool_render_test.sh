#!/usr/bin/env bash
# orvane-render from the outside: its outputs, their agreement with each other and with the
# reference frames, and its answers to bad options.
# usage: tool_render_test.sh ORVANE_RENDER ASSETS_DIR REFERENCE_DIR
set -u
tool=$1 assets=$2 references=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/testkit/checks.sh"

# The tool's spelling of a path of this machine: NATIVE_PATH_COMMAND (e.g. "winepath -w" for a
# Windows build under Wine) or the path itself.
native_path() { if [ -n "${NATIVE_PATH_COMMAND:-}" ]; then $NATIVE_PATH_COMMAND "$1"; else echo "$1"; fi; }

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

# -- --dir moves only the texture reads; the loader's errors and warnings --
mkdir -p "$work/start"
out=$(cd "$work/start" && "$tool" --dir "$assets" --tick 0 --png dir.png --raw=sub-dir.raw)
check "--dir finds the textures" "printed: $out" test "$out" = "xcount=53644"
check "--dir: a relative output lands in the start directory" "$(ls "$work/start")" \
  test -s "$work/start/dir.png" -a -s "$work/start/sub-dir.raw" -a ! -e "$assets/dir.png"
(cd "$work" && "$tool" --tick 0 >/dev/null 2>"$work/missing.err"); status=$?
check "missing texture: exit status 1" "status $status" test "$status" = 1
check "missing texture: the loader's message, with the program's name" \
  "stderr: $(cat "$work/missing.err")" \
  grep -qxF "orvane-render: Cannot open file \"$(native_path "$work/wall.jpg")\". No such file or directory" \
  "$work/missing.err"
# A PNG saved as wall.jpg: the exact message first, then the file and libjpeg's explanation.
mkdir -p "$work/png-as-jpeg" "$work/cut"
cp "$work/frame.png" "$work/png-as-jpeg/wall.jpg"
cp "$assets/height.jpg" "$work/png-as-jpeg/"
"$tool" --dir "$work/png-as-jpeg" --tick 0 >/dev/null 2>"$work/jpeg.err"; status=$?
printf '%s\n' "orvane-render: JPEG error #53" \
  "orvane-render: wall.jpg: Not a JPEG file: starts with 0x89 0x50" >"$work/jpeg.expected"
check "not a JPEG: exit status 1" "status $status" test "$status" = 1
check "not a JPEG: the message, then the file and libjpeg's explanation" \
  "stderr: $(cat "$work/jpeg.err")" cmp -s "$work/jpeg.err" "$work/jpeg.expected"
# A JPEG cut short loads, padded, and says so.
head -c 20000 "$assets/wall.jpg" >"$work/cut/wall.jpg"
cp "$assets/height.jpg" "$work/cut/"
out=$("$tool" --dir "$work/cut" --tick 47124 2>"$work/cut.err"); status=$?
check "a JPEG cut short: rendered all the same" "status $status, printed: $out" \
  test "$status" = 0 -a "$out" = "xcount=163338"
check "a JPEG cut short: libjpeg's warning names the file" "stderr: $(cat "$work/cut.err")" \
  test "$(cat "$work/cut.err")" = "wall.jpg: Premature end of JPEG file"

# -- bad options: status 2, one line saying what was wrong, then where to look --
bad_options=(
  "" "--bench --tick 0" "--tick" "--tick x" "--tick 2147483648" "--frames 10"
  "--bench --frames 0" "--bench --png x.png" "--walk diagonal --bench" "--threads 0 --bench"
  "--dir /nonexistent/orvane --tick 0" "--frobnicate" "-x" "--bench=yes" "--tick=" "--png"
  "--tick 0 --repeat 2" "--tick 0 --json x.json" "--bench --repeat 0" "--bench --json -"
  "--tick 0 --png - --raw -" "--orbit 0 --png f%d.png" "--orbit 3" "--orbit 3 --tick 0"
  "--orbit 3 --png frame.png" "--orbit 3 --png f%d-%d.png" "--orbit 3 --png f%s.png"
  "--orbit 3 --raw f%n.raw" "--orbit 3 --png f%ld.png" "--orbit 3 --png f%123d.png"
  "--orbit 3 --png f%*d.png" "--orbit 3 --png f%d%.png"
)
mkdir -p "$work/bad"
for options in "${bad_options[@]}"; do
  # shellcheck disable=SC2086
  (cd "$work/bad" && "$tool" $options >"$work/bad.out" 2>"$work/bad.err"); status=$?
  first=$(head -n 1 "$work/bad.err")
  check "\"$options\": exit status 2, one line of what was wrong and where to look" \
    "status $status, stderr: $(head -c 300 "$work/bad.err")" \
    test "$status" = 2 -a ! -s "$work/bad.out" -a "$(wc -l <"$work/bad.err")" = 2 \
    -a "${first#orvane-render: }" != "$first" \
    -a "$(tail -n 1 "$work/bad.err")" = "Try 'orvane-render --help'."
done
check "bad options write nothing" "$(ls "$work/bad" | head -3)" test -z "$(ls "$work/bad")"
for help in --help -h "--bench --help"; do
  # shellcheck disable=SC2086
  "$tool" $help >"$work/help.out" 2>"$work/help.err"; status=$?
  check "\"$help\" explains every option on stdout" "status $status" \
    test "$status" = 0 -a ! -s "$work/help.err" -a -n "$(grep -- --threads "$work/help.out")" \
    -a -n "$(grep -- --orbit "$work/help.out")" -a -n "$(grep -- --version "$work/help.out")"
done
version=$("$tool" --version); status=$?
check "--version names the program and its version" "status $status, printed: $version" \
  grep -qE '^orvane-render [0-9]+\.[0-9]+\.[0-9]+( \(commit [0-9a-f]+(-dirty)?\))?$' <<<"$version"

# -- --option=value is --option value --
a=$(cd "$assets" && "$tool" --tick=47124 --threads=1 --walk=plain)
b=$(cd "$assets" && "$tool" --tick 47124 --threads 1 --walk plain)
check "--option=value reads as --option value" "$a / $b" test "$a" = "$b" -a "$a" = "xcount=163338"

# -- pictures to standard output --
(cd "$assets" && "$tool" --tick 47124 --png - >"$work/stdout.png" 2>"$work/stdout.err")
check "--png - writes the PNG to standard output" "differs from --png FILE" \
  cmp -s "$work/stdout.png" "$work/frame.png"
check "--png -: the pixel count goes to stderr" "stderr: $(cat "$work/stdout.err")" \
  test "$(cat "$work/stdout.err")" = "xcount=163338"
(cd "$assets" && "$tool" --tick 47124 --raw - 2>/dev/null) | cmp -s - "$work/frame.raw"
check "--raw - writes the plane to standard output" "differs from --raw FILE" test $? = 0

# -- a short orbit: the same frames with one thread and with two --
one=$(cd "$assets" && "$tool" --bench --frames 24 --threads 1 | grep -E '^(pixels_total|frames_hash)=')
two=$(cd "$assets" && "$tool" --bench --frames 24 --threads 2 | grep -E '^(pixels_total|frames_hash)=')
check "--bench: the same frames with one and two threads" "$one / $two" test "$one" = "$two"
check "--bench prints the figures" "$one" test -n "$one"

# -- what --bench tells of the run, --repeat and --json --
(cd "$assets" && "$tool" --bench --frames 24 --repeat 3 --threads 1 --walk plain \
  --json "$work/bench.json" >"$work/bench.out")
header=$(head -n 11 "$work/bench.out" | sed 's/=.*//' | tr '\n' ' ')
check "--bench starts by describing the build, the machine and the run" "$header" \
  grep -qE '^version (commit )?compiler build_type cpu cores threads walk wide frames repeat' \
  <<<"$header"
check "--bench: the version is the tool's" "$(head -n 1 "$work/bench.out") / $version" \
  test "orvane-render $(sed -n 's/^version=//p' "$work/bench.out")" = "${version%% (*}"
check "--bench: threads and walk as chosen" "$(cat "$work/bench.out")" \
  grep -qzE 'threads=1.walk=plain' "$work/bench.out"
runs=$(sed -n 's/^fps_run[0-9]*=//p' "$work/bench.out" | sort -g | tr '\n' ' ')
fps=$(sed -n 's/^fps=//p' "$work/bench.out")
check "--repeat 3: three runs, and fps is their median" "runs $runs, fps $fps" \
  test "$(wc -w <<<"$runs")" = 3 -a "$(cut -d' ' -f2 <<<"$runs")" = "$fps"
check "--repeat: the runs render the same frames" "$(grep frames_hash "$work/bench.out")" \
  test "$(grep -E '^(pixels_total|frames_hash)=' "$work/bench.out")" = "$one"
json_check=$(python3 - "$work/bench.json" "$work/bench.out" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
lines = dict(l.rstrip("\n").split("=", 1) for l in open(sys.argv[2]))
everything = {**data["run"], **data["figures"]}
missing = [k for k in lines if str(everything.get(k)) != lines[k] and
           not (isinstance(everything.get(k), float) and float(lines[k]) == everything[k])]
ticks = data["ticks"]
ok = (not missing and len(data["runs"]) == 3 and ticks == [i * 62832 // 24 for i in range(24)]
      and all(len(r["frame_ms"]) == 24 and len(r["render_ms"]) == 24 for r in data["runs"])
      and all(len(v) == 24 for v in data["stages"].values()) and len(data["stages"]) == 5)
print("ok" if ok else "missing or different: %s" % missing)
PY
)
check "--json holds every figure, the run and the time of every frame" "$json_check" \
  test "$json_check" = ok
# On a terminal the progress line counts every pass, the staged one too. (NO_TERMINAL: the tool
# runs where a pseudo-terminal is no terminal to it, as under Wine.)
if [ -z "${NO_TERMINAL:-}" ]; then
  script -qec "cd '$assets' && '$tool' --bench --frames 40 --repeat 2 >/dev/null" /dev/null \
    >"$work/progress.out" 2>&1
  progress=$(tr '\r' '\n' <"$work/progress.out")
  for pass in "run 1 of 2" "run 2 of 2" "stages"; do
    check "the progress line on a terminal covers \"$pass\"" "$(tail -c 300 <<<"$progress")" \
      grep -q "^$pass: frame 40 of 40" <<<"$progress"
  done
fi

# -- pictures of a whole orbit --
(cd "$work" && "$tool" --dir "$assets" --orbit 4 --png "orbit/f-%03d.png" >/dev/null \
  2>"$work/nofolder.err"); status=$?
check "a missing output folder: status 1 and the file named, with the program's name" \
  "status $status, stderr: $(cat "$work/nofolder.err")" test "$status" = 1 -a \
  "$(cat "$work/nofolder.err")" = \
  'orvane-render: Cannot write file "orbit/f-000.png". No such file or directory'
mkdir -p "$work/orbit"
(cd "$work" && "$tool" --dir "$assets" --orbit 4 --png "orbit/f-%03d.png" --raw "orbit/%%-%d.raw" \
  >"$work/orbit.out" 2>&1); status=$?
written=$(ls "$work/orbit" | tr '\n' ' ')
check "--orbit 4 writes four frames by the patterns" "status $status: $written" test "$written" = \
  "%-0.raw %-1.raw %-2.raw %-3.raw f-000.png f-001.png f-002.png f-003.png "
(cd "$assets" && "$tool" --tick 47124 --raw "$work/tick-47124.raw" >/dev/null)
check "--orbit frame i is the --tick frame at tick i * 62832 / N" "frame 3 of 4 vs tick 47124" \
  cmp -s "$work/orbit/%-3.raw" "$work/tick-47124.raw"
differing=$(compare -metric AE "$work/orbit/f-003.png" "$references/tick_47124.png" null: 2>&1)
check "--orbit PNG is the reference frame" "$differing pixels differ" test "$differing" = 0
orbit=$(grep -E '^(pixels_total|frames_hash)=' "$work/orbit.out")
bench=$(cd "$assets" && "$tool" --bench --frames 4 | grep -E '^(pixels_total|frames_hash)=')
check "--orbit N renders the frames of --bench --frames N" "$orbit / $bench" \
  test -n "$orbit" -a "$orbit" = "$bench"
size=$(cd "$assets" && "$tool" --orbit 3 --raw - 2>/dev/null | wc -c)
check "--orbit --raw - writes the frames one after the other" "$size bytes" test "$size" = 5760000

report
