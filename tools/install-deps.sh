#!/usr/bin/env bash
# Installs the Debian packages that are missing (as root; sudo otherwise).
# usage: install-deps.sh [demo|package|test] [--list]
#   demo    what building and running the demo and orvane-render need
#   package that, and what tools/package.sh needs (the cross builds install their own)
#   test    all that, and what the tests, benchmarks, sanitizer and fuzz builds need (the default)
#   --list  print the packages of the set, one a line, and install nothing
set -euo pipefail

demo_packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libx11-dev libxext-dev libjpeg62-turbo-dev libpng-dev nlohmann-json3-dev
)
package_packages=(dpkg-dev zip)
test_packages=(
  clang libclang-rt-14-dev libgtest-dev libbenchmark-dev libglu1-mesa-dev libosmesa6-dev
  xvfb xdotool x11-utils imagemagick python3
  python3-markdown-it  # the docs check reads the pages with it
  lintian desktop-file-utils unzip file  # the release files' tests
)

case "${1:-test}" in
  demo) packages=("${demo_packages[@]}") ;;
  package) packages=("${demo_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${demo_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [demo|package|test] [--list]" >&2; exit 2 ;;
esac
if [ "${2:-}" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "installing: ${missing[*]}" >&2
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
