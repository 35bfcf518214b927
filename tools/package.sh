#!/usr/bin/env bash
# Builds every package into dist/: orvane_<version>_amd64.deb and orvane_<version>_arm64.deb,
# orvane-<version>-windows-x64.zip, orvane-<version>-web.zip and SHA256SUMS over them.
# The programs are those the test command builds and tests: each build folder (build/,
# build-arm64/, build-windows/, build-web/) is configured and built by the command the tests
# use, so a folder the tests have built is only brought up to date, not built again.
# usage: bash tools/package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist="$root/dist"
bash "$root/tools/install-deps.sh" package

step() { printf '\n== package: %s\n' "$*"; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
rm -rf "$dist"
mkdir -p "$dist"

# deb BUILD-DIR: the Debian package of a build folder, into dist/.
deb() {
  (cd "$1" && cpack -G DEB -B "$stage/cpack" >"$stage/cpack.log" 2>&1) || {
    cat "$stage/cpack.log" >&2
    echo "package: cpack -G DEB failed in $1" >&2
    exit 1
  }
  mv "$stage"/cpack/*.deb "$dist/"
  rm -rf "$stage/cpack"
}

step "amd64: build/"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j 2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/CMakeCache.txt")
deb "$root/build"

step "arm64: build-arm64/"
bash "$root/tools/build-cross.sh" arm64
deb "$root/build-arm64"

step "Windows: build-windows/"
bash "$root/tools/build-cross.sh" windows
name="orvane-$version-windows-x64"
mkdir -p "$stage/$name"
for program in orvane orvane-render; do
  # Symbols and the debug sections of the static libraries out: they name the build's folders.
  x86_64-w64-mingw32-strip -o "$stage/$name/$program.exe" "$root/build-windows/$program.exe"
done
cp "$root/assets/wall.jpg" "$root/assets/height.jpg" "$stage/$name/"
# Text files with Windows line ends, so that Notepad shows them as they are.
sed 's/$/\r/' "$root/packaging/windows/README.txt" >"$stage/$name/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/$name/LICENSE.txt"
(cd "$stage" && zip -q -r -X "$dist/$name.zip" "$name")

step "web: build-web/"
if [ ! -f "$root/tools/build-web.sh" ]; then
  echo "package: tools/build-web.sh is missing: the web build cannot be made" >&2
  exit 1
fi
bash "$root/tools/build-web.sh"
name="orvane-$version-web"
cp -r "$root/build-web/site" "$stage/$name"
(cd "$stage" && zip -q -r -X "$dist/$name.zip" "$name")

(cd "$dist" && sha256sum -- *.deb *.zip >SHA256SUMS)
step "built $dist:"
(cd "$dist" && ls -l -- *.deb *.zip SHA256SUMS)
