#!/usr/bin/env bash
# Installs the browser tests' npm packages (puppeteer-core) into tests/web/node_modules, as
# tests/web/package-lock.json pins them, unless they are there already. puppeteer-core downloads
# no browser: the tests launch Debian's chromium and firefox-esr.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lock="$here/package-lock.json"
installed="$here/node_modules/.package-lock.json"
# npm ci writes its own copy of the lock file into node_modules: the same packages when newer.
[ -f "$installed" ] && [ "$installed" -nt "$lock" ] && exit 0
if ! command -v npm >/dev/null; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=1200 install -y -q npm
fi
echo "npm ci: puppeteer-core into $here/node_modules"
(cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
