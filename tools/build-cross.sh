#!/usr/bin/env bash
# Cross builds: bash tools/build-cross.sh arm64|windows
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  arm64|windows) exec bash "$root/tools/cross/$1.sh" "${@:2}" ;;
  *) echo "usage: bash tools/build-cross.sh arm64|windows" >&2; exit 2 ;;
esac
