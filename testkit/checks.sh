# The checks of the test scripts, sourced by each: one "ok" or "FAIL" line a check, and a closing
# "N passed, N failed" line whose status tells whether any failed.
passed=0
failed=0

pass() { echo "ok   - $1"; passed=$((passed + 1)); }
fail() { echo "FAIL - $1: $2"; failed=$((failed + 1)); }
# check NAME REASON-IF-FAILED COMMAND...
check() {
  local name=$1 reason=$2
  shift 2
  if "$@"; then pass "$name"; else fail "$name" "$reason"; fi
}
# report [PREFIX]: the closing line; its status is 0 when nothing failed.
report() {
  echo "${1:+$1: }$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# field NAME FILE: the value of the first NAME=value line of FILE.
field() { sed -n "s/^$1=//p" "$2" | head -n1; }

# The default orbit as every build renders it (orvane-render --bench, 720 frames).
readonly orbit_hash=06ae270e068df50c orbit_pixels=88741648
# check_orbit NAME LOG: the orbit whose --bench output LOG holds rendered those frames.
check_orbit() {
  local hash pixels
  hash=$(field frames_hash "$2")
  pixels=$(field pixels_total "$2")
  check "$1" "frames_hash=$hash pixels_total=$pixels, expected $orbit_hash and $orbit_pixels" \
    test "$hash" = "$orbit_hash" -a "$pixels" = "$orbit_pixels"
}

now_us() { echo "${EPOCHREALTIME/./}"; }
# wait_until SECONDS COMMAND...: polls COMMAND every 50 ms until it succeeds (status 0) or
# SECONDS have passed (status 1).
wait_until() {
  local deadline=$(($(now_us) + $1 * 1000000))
  shift
  until "$@"; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
# ended PID: the process is gone.
ended() { ! kill -0 "$1" 2>/dev/null; }
