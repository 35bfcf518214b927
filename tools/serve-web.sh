#!/usr/bin/env bash
# Serves the page that tools/build-web.sh built (build-web/site) on 127.0.0.1 and prints the
# address to open; Ctrl+C ends it. Only this machine can reach it.
#
# By default the page is served cross-origin isolated (the COOP and COEP headers), where it runs
# its threaded program; --single-thread serves it without them, and it runs with one thread.
#
# Usage: bash tools/serve-web.sh [--port N] [--single-thread]   (default port 8024)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site="$root/build-web/site"
if [ ! -f "$site/index.html" ]; then
  echo "serve-web: $site/index.html not found: run bash tools/build-web.sh first" >&2
  exit 1
fi
mode="with the COOP and COEP headers: cross-origin isolated, the page runs threaded"
for argument in "$@"; do
  [ "$argument" != --single-thread ] ||
    mode="without the COOP and COEP headers: not isolated, the page runs one thread"
done
echo "serve-web: serving $site $mode"
echo "serve-web: open the address below (index.html?tick=T for one frame)"
exec /usr/bin/python3 "$root/tools/web/serve.py" "$site" "$@"
