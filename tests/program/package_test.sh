#!/usr/bin/env bash
# What a user is handed. cmake --install: the programs, textures, documents, desktop entry, icons
# and manual pages in place, the entry and the pages naming the folder the textures went to.
# With DIST-DIR, the packages tools/package.sh made there: each Debian package unpacked into a
# scratch root, checked by lintian and desktop-file-validate, and its tool run from there (the
# arm64 one under qemu); the Windows zip's tool run under Wine in the unzipped folder; the web
# zip's page; the checksums; and no file in any of them naming a folder of the build machine.
# usage: package_test.sh BUILD-DIR SOURCE-DIR [DIST-DIR]
set -u
build=$(realpath "$1") source=$(realpath "$2") dist=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/testkit/checks.sh"

# has WORD TEXT: TEXT, a list of words, holds WORD; lacks: it does not.
has() { grep -qF " $1 " <<<" $2 "; }
lacks() { ! has "$@"; }
# Every line of a text file ends in CR LF.
windows_lines() { ! grep -qv $'\r$' "$1"; }
no_errors_in() { ! grep -q '^E:' "$1"; }
checksums_verify() { (cd "$dist" && sha256sum --quiet -c SHA256SUMS); }
# The links and pictures of a Markdown file into docs/ that name no file there, one a line.
missing_docs_targets() {
  local target
  grep -oE '\]\(docs/[^):#]+(#[^)]*)?\)' "$1" | sed -E 's/^\]\(//; s/[#)].*//' | sort -u |
    while read -r target; do [ -e "$(dirname "$1")/$target" ] || echo "$target"; done
}
# The frame every installed tool renders, against the build's own tool.
readonly tick=47124
xcount=$(cd "$work" && "$build/orvane-render" --dir "$source/assets" --tick $tick)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "package_test: version $version; the build's frame at tick $tick: $xcount"

# Every option --help names is in the tool's manual page.
check_manual_lists_options() {
  local page=$1 option missing=""
  for option in $("$build/orvane-render" --help | grep -oE -- '--[a-z]+' | sort -u); do
    zcat "$page" | grep -qF -- "${option//-/\\-}" || missing+=" $option"
  done
  check "the tool's manual page names every option of --help" "missing:$missing" \
    test -z "$missing"
}

# -- cmake --install --
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
expected="./bin/orvane ./bin/orvane-render ./share/applications/orvane.desktop"
expected+=" ./share/doc/orvane/LICENSE ./share/doc/orvane/README.md"
expected+=" ./share/doc/orvane/changelog.gz ./share/doc/orvane/copyright"
for page in building.md design.md guide.md orbit.png performance.md platforms.md sitting.json; do
  expected+=" ./share/doc/orvane/docs/$page"
done
expected+=" ./share/icons/hicolor/128x128/apps/orvane.png"
expected+=" ./share/icons/hicolor/256x256/apps/orvane.png"
expected+=" ./share/icons/hicolor/48x48/apps/orvane.png"
expected+=" ./share/man/man1/orvane-render.1.gz ./share/man/man6/orvane.6.gz"
expected+=" ./share/orvane/height.jpg ./share/orvane/wall.jpg "
check "cmake --install puts the programs, textures, documents, entry, icons and pages in place" \
  "installed: $installed" test "$installed" = "$expected"
missing=$(missing_docs_targets "$prefix/share/doc/orvane/README.md")
check "the installed README's links and picture into docs/ find their files" "missing: $missing" \
  test -z "$missing"
# The README's command for the installed tool, run from elsewhere.
out=$(cd "$work" && "$prefix/bin/orvane-render" --dir "$prefix/share/orvane" --tick $tick --png f.png)
check "the installed tool renders the build's frame from the installed textures" \
  "printed: $out" test "$out" = "$xcount" -a -s "$work/f.png"
path=$(sed -n 's/^Path=//p' "$prefix/share/applications/orvane.desktop")
check "the desktop entry starts the demo in the folder its textures went to" "Path=$path" \
  test "$path" = "$prefix/share/orvane"
check "the demo's manual page names that folder" "" \
  grep -qF "$prefix/share/orvane" <(zcat "$prefix/share/man/man6/orvane.6.gz")
check_manual_lists_options "$prefix/share/man/man1/orvane-render.1.gz"

# -- the demo's command installs only what the demo needs --
demo=$(bash "$source/tools/install-deps.sh" demo --list | tr '\n' ' ')
all=$(bash "$source/tools/install-deps.sh" test --list | tr '\n' ' ')
for package in libsdl2-dev libjpeg62-turbo-dev libpng-dev cmake ninja-build g++ pkg-config; do
  check "the demo's packages include $package" "$demo" has "$package" "$demo"
done
for package in libgtest-dev libbenchmark-dev clang xvfb imagemagick xdotool lintian; do
  check "the demo's packages leave out $package" "$demo" lacks "$package" "$demo"
  check "the test packages include $package" "$all" has "$package" "$all"
done
check "run-demo.sh installs the demo's set" "$(grep install-deps "$source/tools/run-demo.sh")" \
  grep -q 'install-deps.sh" demo$' "$source/tools/run-demo.sh"

[ -n "$dist" ] || { report package_test; exit; }

# ---- the packages of tools/package.sh --------------------------------------------------------
windows="orvane-$version-windows-x64" web="orvane-$version-web"
names="orvane_${version}_amd64.deb orvane_${version}_arm64.deb $windows.zip $web.zip"
listing=$(cd "$dist" && ls | sort | tr '\n' ' ')
check "dist/ holds the four packages and SHA256SUMS" "it holds: $listing" \
  test "$listing" = "$(tr ' ' '\n' <<<"$names SHA256SUMS" | sort | tr '\n' ' ')"
summed=$(awk '{print $2}' "$dist/SHA256SUMS" | sort | tr '\n' ' ')
check "SHA256SUMS covers the four packages" "it covers: $summed" \
  test "$summed" = "$(tr ' ' '\n' <<<"$names" | sort | tr '\n' ' ')"
check "the checksums verify" "$(cd "$dist" && sha256sum -c SHA256SUMS 2>&1)" \
  checksums_verify

# -- the Debian packages --
deb_files=${expected//.\//./usr/}  # the installed tree, under /usr
declare -A machine=([amd64]="x86-64" [arm64]="ARM aarch64")
declare -A run=([amd64]="" [arm64]="qemu-aarch64 -L /")
for arch in amd64 arm64; do
  deb="$dist/orvane_${version}_$arch.deb" root="$work/$arch"
  dpkg-deb -x "$deb" "$root" && dpkg-deb -e "$deb" "$root/DEBIAN"
  check "$arch: the package's architecture" "$(dpkg-deb -f "$deb" Architecture)" \
    test "$(dpkg-deb -f "$deb" Architecture)" = "$arch"
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6 libstdc++6 libsdl2-2.0-0 libjpeg62-turbo libpng16-16; do
    check "$arch: depends on $library, as dpkg-shlibdeps found it" "Depends: $depends" \
      grep -qxF "$library" <(tr ',' '\n' <<<"$depends" | awk '{print $1}')
  done
  files=$(cd "$root" && find . -path ./DEBIAN -prune -o -type f -print | sort | tr '\n' ' ')
  check "$arch: the package's files" "it holds: $files" test "$files" = "$deb_files"
  for program in orvane orvane-render; do
    kind=$(file -b "$root/usr/bin/$program")
    check "$arch: $program is a ${machine[$arch]} program" "$kind" \
      grep -qF "${machine[$arch]}" <<<"$kind"
  done
  out=$(cd "$work" && ${run[$arch]} "$root/usr/bin/orvane-render" --dir "$root/usr/share/orvane" \
    --tick $tick 2>&1)
  check "$arch: the packaged tool renders the build's frame from the packaged textures" \
    "printed: $out" test "$out" = "$xcount"
  entry="$root/usr/share/applications/orvane.desktop"
  check "$arch: desktop-file-validate accepts the desktop entry" \
    "$(desktop-file-validate "$entry" 2>&1)" desktop-file-validate "$entry"
  path=$(sed -n 's/^Path=//p' "$entry") exec=$(sed -n 's/^Exec=//p' "$entry")
  check "$arch: the entry starts /usr/bin/$exec in /usr/share/orvane, where the textures are" \
    "Path=$path Exec=$exec" test "$path" = /usr/share/orvane -a -f "$root$path/wall.jpg" \
    -a -f "$root$path/height.jpg" -a -x "$root/usr/bin/$exec"
  check_manual_lists_options "$root/usr/share/man/man1/orvane-render.1.gz"
  lintian --tag-display-limit 0 "$deb" >"$work/lintian-$arch.log" 2>&1
  grep -v '^running with root privileges' "$work/lintian-$arch.log" | sed "s/^/  lintian $arch: /"
  check "$arch: lintian reports no errors" "$(grep '^E:' "$work/lintian-$arch.log")" \
    no_errors_in "$work/lintian-$arch.log"
done

# -- the Windows zip: unzip and double-click --
unzip -q "$dist/$windows.zip" -d "$work/windows"
files=$(cd "$work/windows" && find . -type f | sort | tr '\n' ' ')
expected=""
for file in LICENSE.txt README.txt height.jpg orvane-render.exe orvane.exe wall.jpg; do
  expected+="./$windows/$file "
done
check "the Windows zip holds the programs, the textures beside them and the texts" \
  "it holds: $files" test "$files" = "$expected"
for text in README.txt LICENSE.txt; do
  check "the Windows zip's $text has Windows line ends" "" \
    windows_lines "$work/windows/$windows/$text"
done
export WINEPREFIX=${WINEPREFIX:-$source/build-windows/wineprefix} WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
out=$(cd "$work/windows/$windows" &&
  bash "$source/tests/windows/wine-run.sh" orvane-render.exe --tick $tick 2>"$work/wine.err")
check "the zip's orvane-render.exe, run in the unzipped folder, renders the build's frame" \
  "printed: $out; stderr: $(tail -n 5 "$work/wine.err")" test "$out" = "$xcount"

# -- the web zip: a folder for any static host --
unzip -q "$dist/$web.zip" -d "$work/web"
check "the web zip holds one folder with the page at its top" \
  "it holds: $(ls -A "$work/web" | tr '\n' ' ')" \
  test "$(ls -A "$work/web")" = "$web" -a -f "$work/web/$web/index.html"

# -- no file names a folder of the build machine --
named=$(grep -rlaF -e "$source" -e "$build" "$work/amd64" "$work/arm64" "$work/windows" \
  "$work/web" | sed "s|^$work/||" | tr '\n' ' ')
check "no packaged file names $source or $build" "named in: $named" test -z "$named"

report package_test
