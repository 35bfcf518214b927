#!/usr/bin/env bash
# Runs a Windows console program under Wine as if it were a program of this machine: its
# standard output as it wrote it (orvane-render writes it in binary mode), its standard error
# with Unix line ends, its exit status passed on.
# Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]   (WINEPREFIX etc. from the environment)
set -u
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
status=$?
cat "$out"
tr -d '\r' <"$err" >&2
exit "$status"
