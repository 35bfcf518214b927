#!/usr/bin/env bash
# The page's benchmark in a headless browser: SITE_DIR (tools/build-web.sh's build-web/site)
# served cross-origin isolated, index.html?bench=FRAMES with &threads=THREADS (THREADS 0: the
# page's default, the browser's cores up to 8), and its figures one a line:
#   fps=F            the frames over their time, the browser's turns between batches included
#   frames_hash=H    as orvane-render --bench --frames FRAMES prints it
#   pixels_total=P   likewise
#
# Usage: bench/page_bench.sh SITE_DIR chromium|firefox THREADS FRAMES
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 4 ]; then
  echo "usage: bench/page_bench.sh SITE_DIR chromium|firefox THREADS FRAMES" >&2
  exit 2
fi
bash "$root/tests/web/npm-ci.sh" >&2
exec node "$root/bench/page_bench.mjs" "$@"
