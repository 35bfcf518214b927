#!/usr/bin/env bash
# What cmake --install and cpack hand a user: the two programs, the textures where the
# installed demo and tool find them, the README, and Debian packages that name the runtime
# libraries.
# usage: package_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/testkit/checks.sh"


# -- cmake --install --
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1
installed=$(cd "$work/prefix" && find . -type f | sort | tr '\n' ' ')
expected="./bin/orvane ./bin/orvane-render ./share/doc/orvane/README.md"
expected+=" ./share/orvane/height.jpg ./share/orvane/wall.jpg "
check "cmake --install puts the programs, textures and README in place" "$installed" \
  test "$installed" = "$expected"
# The README's command for the installed tool, run from elsewhere.
out=$(cd "$work" &&
  "$work/prefix/bin/orvane-render" --dir "$work/prefix/share/orvane" --tick 0 --png f.png)
check "the installed tool renders from the installed textures" "printed: $out" \
  test "$out" = "xcount=53644" -a -s "$work/f.png"

# -- cpack --
(cd "$build" && cpack -G "DEB;TGZ" -B "$work/packages" >"$work/cpack.log" 2>&1); status=$?
check "cpack -G DEB and -G TGZ succeed" "status $status: $(tail -5 "$work/cpack.log")" \
  test "$status" = 0
deb=$(ls "$work"/packages/*.deb 2>/dev/null | head -1)
depends=$(dpkg-deb -f "$deb" Depends 2>/dev/null)
for library in libsdl2 libjpeg libpng; do
  check "the .deb depends on $library" "Depends: $depends" grep -q "$library" <<<"$depends"
done
contents=$(dpkg-deb -c "$deb" 2>/dev/null | awk '{print $6}' | tr '\n' ' ')
for file in ./usr/bin/orvane ./usr/bin/orvane-render ./usr/share/orvane/wall.jpg \
    ./usr/share/orvane/height.jpg ./usr/share/doc/orvane/README.md; do
  check ".deb holds $file" "$contents" grep -qF " $file " <<<" $contents"
done
tgz=$(ls "$work"/packages/*.tar.gz 2>/dev/null | head -1)
listing=$(tar -tzf "$tgz" 2>/dev/null | tr '\n' ' ')
for file in bin/orvane bin/orvane-render share/orvane/wall.jpg share/orvane/height.jpg; do
  check "the archive holds $file" "$listing" grep -qF "/$file " <<<"$listing"
done

# -- the demo's command installs only what the demo needs --
demo=$(bash "$source/tools/install-deps.sh" demo --list | tr '\n' ' ')
all=$(bash "$source/tools/install-deps.sh" test --list | tr '\n' ' ')
for package in libsdl2-dev libjpeg62-turbo-dev libpng-dev cmake ninja-build g++ pkg-config; do
  check "the demo's packages include $package" "$demo" grep -qF " $package " <<<" $demo"
done
for package in libgtest-dev libbenchmark-dev clang xvfb imagemagick xdotool; do
  check "the demo's packages leave out $package" "$demo" \
    test -z "$(grep -F " $package " <<<" $demo")"
  check "the test packages include $package" "$all" grep -qF " $package " <<<" $all"
done
check "run-demo.sh installs the demo's set" "$(grep install-deps "$source/tools/run-demo.sh")" \
  grep -q 'install-deps.sh" demo$' "$source/tools/run-demo.sh"

report
