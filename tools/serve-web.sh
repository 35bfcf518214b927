#!/usr/bin/env bash
# Serves the page that tools/build-web.sh built (build-web/site) on 127.0.0.1 and prints the
# address to open; Ctrl+C ends it. Only this machine can reach it.
#
# Usage: bash tools/serve-web.sh [--port N]   (default port 8024)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site="$root/build-web/site"
if [ ! -f "$site/index.html" ]; then
  echo "serve-web: $site/index.html not found: run bash tools/build-web.sh first" >&2
  exit 1
fi
echo "serve-web: serving $site; open the address below (index.html?tick=T for one frame)"
exec /usr/bin/python3 "$root/tools/web/serve.py" "$site" "$@"
