#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the unit, long-run and window tests
# of the release build; that README.md and docs/ stay true to the code; the golden frames and an
# orbit of the software wide format; the ARM64 cross build's tests under qemu; the unit and
# window tests and a headless orbit under AddressSanitizer and UndefinedBehaviorSanitizer; the
# multi-threaded rendering under ThreadSanitizer; then a short run of each fuzz target
# (libFuzzer, clang); then the Windows cross build and its tests under Wine; then the
# WebAssembly build under Node and in headless Chromium and Firefox; then the release files made
# from those build folders, installed and run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/tools/install-deps.sh" test

# Each step's heading gives the minutes and seconds since the start, for the time each one takes.
step() { printf '\n== %s (at %dm%02ds)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }
# Every ctest run's summary is kept, for the closing count.
summaries=$(mktemp)
trap 'rm -f "$summaries"' EXIT
run_ctest() { ctest "$@" | tee -a "$summaries"; }

step "release build and tests"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs"
run_ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

step "the docs: their links, the files they name and their cheap commands"
"$root/tests/tools/check_docs_test.py" | tee -a "$summaries"
"$root/tests/tools/sitting_table_test.py" | tee -a "$summaries"
"$root/tools/check-docs.py" --build "$root/build" | tee -a "$summaries"

# ---- the wide format on every platform: the software wide type on x86-64, and ARM64 ----------
step "software wide format (ORVANE_PORTABLE_WIDE=ON): golden frames and an orbit"
portable="$root/build-portable"
cmake -S "$root" -B "$portable" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_PORTABLE_WIDE=ON \
  -DORVANE_WINDOW=OFF -DORVANE_BENCH=OFF >/dev/null
cmake --build "$portable" -j "$jobs" --target golden_test double_shortcuts_test orvane-render
"$portable/tests/golden_test" --gtest_brief=1
"$portable/tests/double_shortcuts_test" --gtest_brief=1
orbit() { "$@" --bench --frames 120 --dir "$root/assets" | grep -E '^(pixels_total|frames_hash)='; }
for walk in wide4 plain; do
  [ "$(orbit "$portable/orvane-render" --walk "$walk")" = "$(orbit "$root/build/orvane-render")" ] ||
    { echo "the software wide format renders other frames than long double (walk $walk)" >&2; exit 1; }
done
echo "same orbit as the long double build, with the 4-lane and the plain walk"

step "ARM64 cross build, its tests under qemu and an orbit against this machine's"
bash "$root/tools/build-cross.sh" arm64 --test | tee -a "$summaries"
# ---- end of the wide format's steps --------------------------------------------------------

step "sanitizer build and tests"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
# The long run is left to the release build: its 20000 frames are too slow here.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -E '^LongRun\.'

step "sanitizer orbit"
"$root/build-asan/orvane-render" --bench --frames 360 --dir "$root/assets" |
  grep -E '^(frames|pixels_total|frames_hash)='
unset ASAN_OPTIONS UBSAN_OPTIONS

step "render threads under ThreadSanitizer"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DORVANE_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target golden_test edges_test platform_forms_test \
  sdl_x11_present_test band_cuts_test orvane-render
export TSAN_OPTIONS=halt_on_error=1
"$root/build-tsan/tests/golden_test" --gtest_brief=1
"$root/build-tsan/tests/edges_test" --gtest_brief=1
"$root/build-tsan/tests/band_cuts_test" --gtest_brief=1
"$root/build-tsan/tests/platform_forms_test" --gtest_brief=1
xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp -noreset" \
  "$root/build-tsan/tests/sdl_x11_present_test" --gtest_brief=1
"$root/build-tsan/orvane-render" --bench --frames 60 --threads 2 --dir "$root/assets" |
  grep -E '^(threads|pixels_total|frames_hash)='
unset TSAN_OPTIONS

step "fuzz build and short fuzz runs"
fuzz="$root/build-fuzz"
cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_FUZZ=ON -DORVANE_SANITIZE=ON \
  -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF >/dev/null
cmake --build "$fuzz" -j "$jobs" --target picture_fuzz raster_fuzz
# A fixed seed and a fresh corpus grown from the committed seeds: every run starts alike.
# A crash, sanitizer report, leak or an input slower than a second stops the run; the input is
# kept in build-fuzz/findings.
for target in picture raster; do
  rm -rf "$fuzz/corpus/$target"
  mkdir -p "$fuzz/corpus/$target" "$fuzz/findings"
  if ! "$fuzz/fuzz/${target}_fuzz" -seed=1 -max_total_time=60 -timeout=1 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$fuzz/findings/$target-" \
      "$fuzz/corpus/$target" "$root/fuzz/corpus/$target" >"$fuzz/$target.log" 2>&1; then
    tail -n 40 "$fuzz/$target.log"
    echo "${target}_fuzz found a fault: see $fuzz/$target.log and $fuzz/findings" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec)' \
    "$fuzz/$target.log"
done

# ---- Windows ----------------------------------------------------------------------------------
# Kept apart from the Linux steps above: the MinGW-w64 cross build (its dependencies are built
# once and kept in build-windows/deps) and its tests under Wine and a virtual X server.
step "Windows cross build"
bash "$root/tools/build-cross.sh" windows
step "Windows build under Wine"
bash "$root/tests/windows/run-wine-tests.sh" "$root/build-windows" | tee -a "$summaries"

# ---- the web browser -------------------------------------------------------------------------
# The emscripten build (its libraries are built once and kept in build-web/deps), its tests
# under Node, and the page in headless Chromium and Firefox against the release build's frames.
step "WebAssembly build"
bash "$root/tools/build-web.sh"
step "WebAssembly build under Node and in headless Chromium and Firefox"
NATIVE_RENDER="$root/build/orvane-render" bash "$root/tests/web/run-web-tests.sh" "$root/build-web" |
  tee -a "$summaries"

# ---- the release files ------------------------------------------------------------------------
# After every build above (the web build's included): tools/package.sh only packs what they built.
step "release files (tools/package.sh), installed into a scratch folder and run"
bash "$root/tools/package.sh"
bash "$root/tests/program/package_test.sh" "$root/build" "$root" "$root/dist" | tee -a "$summaries"

step "all tests passed"
# ctest's summaries, and the closing lines of the Wine, web and package scripts ("N passed, 0 failed").
passed=$(sed -n -e 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' \
  -e 's/^[a-z_ ]*: \([0-9]*\) passed, 0 failed$/\1/p' "$summaries" | awk '{n += $1} END {print n + 0}')
echo "$passed passed, 0 failed"
