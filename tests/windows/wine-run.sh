#!/usr/bin/env bash
# Runs a Windows console program under Wine as if it were a program of this machine: its output
# with Unix line ends, its exit status passed on.
# Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]   (WINEPREFIX etc. from the environment)
set -u
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
status=$?
tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
exit "$status"
