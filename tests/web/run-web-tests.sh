#!/usr/bin/env bash
# The WebAssembly build (tools/build-web.sh): its unit and golden-frame tests and the
# orvane-render tool test under Node, the default orbit's frames against the native build's, and
# the page in headless Chromium and in headless Firefox (tests/web/browser_test.mjs, driven by
# puppeteer-core), served on 127.0.0.1, cross-origin isolated (threaded) and not (one thread):
# the still page's canvas against the native orvane-render's frames, the benchmark's frames_hash
# against the native one, the running page's caption and thread count, the error texts of a
# missing and of a broken texture.
#
# Usage: bash tests/web/run-web-tests.sh [BUILD-DIR [STEP...]]
#   BUILD-DIR defaults to build-web; STEPs (unit_tests tool_test orbit_test chromium_test
#   firefox_test) to all of them. The browser tests compare with NATIVE_RENDER (default
#   build/orvane-render).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build-web}")
assets="$root/assets"
native=${NATIVE_RENDER:-$root/build/orvane-render}

# Node, the browsers, Python for the page's server, and ImageMagick for the tool test.
packages=(nodejs chromium firefox-esr python3 imagemagick)
who="web tests"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
source "$root/tools/cross/common.sh"
install_packages

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-web.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/testkit/checks.sh"

# GoogleTest reads a test's stderr by pointing descriptor 2 at a file (dup2), which reaches no
# file under Node: the cases that read their own stderr are left to the native builds.
declare -A left_out=(
  [platform_forms_test]="AppFixture.FailedStartUpIsReportedAndEndsWithStatus1WithoutATick:\
AppFixture.ErrorDetailGoesToStderrAfterTheMessageAndNotIntoTheBox:\
AppFixture.RunReturnsTheExitStatusOfHowTheLoopEnded"
)

unit_tests() {
  local js name filter
  for js in "$build"/tests/*_test.js; do
    name=$(basename "$js" .js)
    filter=${left_out[$name]:+--gtest_filter=-${left_out[$name]}}
    if (cd "$build/tests" && node "$js" --gtest_brief=1 $filter) >"$work/$name.log" 2>&1; then
      pass "$name: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$work/$name.log" |
        head -n1)"
    else
      fail "$name" "$(tail -n 30 "$work/$name.log")"
    fi
  done
}

# The tool test drives "orvane-render": here that is the .js under Node.
tool_test() {
  printf '#!/usr/bin/env bash\nexec node %q "$@"\n' "$build/orvane-render.js" >"$work/orvane-render"
  chmod +x "$work/orvane-render"
  if bash "$root/tests/program/tool_render_test.sh" "$work/orvane-render" "$assets" \
      "$root/tests/program/golden" >"$work/tool.log" 2>&1; then
    pass "tool_render_test: $(tail -n1 "$work/tool.log")"
  else
    fail "tool_render_test" "$(grep -v '^ok' "$work/tool.log")"
  fi
}

orbit_test() {
  (cd "$assets" && node "$build/orvane-render.js" --bench) >"$work/orbit.log" 2>&1
  check_orbit "the default orbit under Node: the native build's frames" "$work/orbit.log"
  echo "web tests: orbit under Node: $(grep -E '^(threads|walk|fps)=' "$work/orbit.log" |
    tr '\n' ' ')"
}

# browser_test ENGINE: the page in that browser (chromium or firefox).
browser_test() {
  local engine=$1 log="$work/browser-$1.log"
  if [ ! -x "$native" ]; then
    fail "$engine browser test" "no native orvane-render at $native to compare with (NATIVE_RENDER)"
    return
  fi
  bash "$here/npm-ci.sh" || { fail "$engine browser test" "npm ci failed"; return; }
  node "$here/browser_test.mjs" --browser "$engine" --site "$build/site" --native "$native" \
    --assets "$assets" >"$log" 2>&1
  local status=$?
  grep -E '^(ok|FAIL|browser test:) ' "$log"
  passed=$((passed + $(grep -c '^ok ' "$log")))
  failed=$((failed + $(grep -c '^FAIL ' "$log")))
  if [ "$status" != 0 ] && ! grep -q '^FAIL ' "$log"; then
    fail "$engine browser test" "status $status: $(tail -n 30 "$log")"
  fi
}
chromium_test() { browser_test chromium; }
firefox_test() { browser_test firefox; }

timed() {
  local start=$SECONDS
  "$@"
  echo "web tests: $1 took $((SECONDS - start)) s"
}

steps=("${@:2}")
[ ${#steps[@]} -gt 0 ] || steps=(unit_tests tool_test orbit_test chromium_test firefox_test)
for step in "${steps[@]}"; do timed "$step"; done
report "web tests"
