#!/usr/bin/env bash
# Builds orvane for the web browser and for Node with Debian's emscripten:
#   build-web/site/             the page: index.html, orvane.js and orvane.wasm (one thread),
#                               orvane-threads.js, .wasm and .worker.js (threads, for a page that
#                               is cross-origin isolated), wall.jpg and height.jpg: a folder any
#                               static web server serves as it is
#   build-web/orvane-render.js  orvane-render for Node, reading and writing real files
#   build-web/tests/*_test.js   the unit and golden-frame tests, for Node
# zlib, libpng, libjpeg-turbo and GoogleTest are compiled to WebAssembly from Debian's own
# source packages, once: they stay in build-web/deps, and a second run reuses them. The threaded
# program needs every object compiled with -pthread (shared memory): zlib, libpng and
# libjpeg-turbo are built a second time so, into build-web/deps/threads, and orvane in
# build-web/threads. Nothing is downloaded but Debian's packages (emscripten's own ports are not
# used).
#
# Usage: bash tools/build-web.sh [TARGET...]   (default: the page, both programs, the Node tool
#   and the tests). TARGETs are built in build-web (one thread); the threaded program is built
#   too when no TARGET is given or orvane_site is among them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-web"
deps="$build/deps"
prefix="$deps/prefix"
sources="$deps"  # Debian's source packages, unpacked once for both builds of the libraries
cflags=""        # the libraries' compile flags beyond CMake's for Release
jobs=2
who=web
# Debian's emscripten finds its Node helpers (acorn, terser) there.
export NODE_PATH=/usr/share/nodejs

step() { printf '\n== web: %s\n' "$*"; }
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# ---- packages of the build machine -----------------------------------------------------------

packages=(
  cmake ninja-build make dpkg-dev emscripten nodejs
  nlohmann-json3-dev  # header only: the build machine's copy serves this target too
  libgtest-dev  # its sources, built here for WebAssembly
)

source "$root/tools/cross/common.sh"

# ---- the libraries, built for WebAssembly ----------------------------------------------------

cmake_dependency() {
  local name=$1 source=$2
  shift 2
  rm -f "$deps/build-$name.log"
  logged "$name" emcmake cmake -Wno-dev -S "$source" -B "$deps/build-$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$cflags" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" "$@"
  logged "$name" cmake --build "$deps/build-$name" -j "$jobs"
  logged "$name" cmake --install "$deps/build-$name"
}

build_zlib() {
  built zlib && return
  step "zlib${cflags:+ ($cflags)}"
  deps=$sources fetch_source zlib
  # zlib builds in its source tree: a build of its own gets a clean copy of it.
  local tree="$deps/build-zlib"
  rm -rf "$tree" "$deps/build-zlib.log"
  cp -r "$sources/src/zlib/unpacked" "$tree"
  [ ! -f "$tree/Makefile" ] || logged zlib emmake make -C "$tree" distclean
  logged zlib env -C "$tree" CFLAGS="-O3 $cflags" emconfigure ./configure --static \
    --prefix="$prefix"
  logged zlib emmake make -C "$tree" -j "$jobs" libz.a
  logged zlib emmake make -C "$tree" install
  mark_built zlib
}

build_libpng() {
  built libpng && return
  step "libpng${cflags:+ ($cflags)}"
  deps=$sources fetch_source libpng1.6
  cmake_dependency libpng "$sources/src/libpng1.6/unpacked" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DZLIB_ROOT="$prefix"
  mark_built libpng
}

build_libjpeg() {
  built libjpeg && return
  step "libjpeg-turbo${cflags:+ ($cflags)}"
  deps=$sources fetch_source libjpeg-turbo
  local source="$sources/src/libjpeg-turbo/unpacked" out="$deps/build-libjpeg"
  rm -f "$deps/build-libjpeg.log"
  # No SIMD: its assembly is for x86 and ARM only. CMake's check_type_size misreads sizes from
  # a WebAssembly object, so the two sizes it asks for are given (wasm32: 4 bytes each).
  logged libjpeg emcmake cmake -Wno-dev -S "$source" -B "$out" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
  # The library alone: its programs and their tests would each be linked to WebAssembly.
  logged libjpeg cmake --build "$out" -j "$jobs" --target jpeg-static
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$out/libjpeg.a" "$prefix/lib/"
  cp "$out/jconfig.h" "$source/jpeglib.h" "$source/jmorecfg.h" "$source/jerror.h" \
    "$prefix/include/"
  mark_built libjpeg
}

build_googletest() {
  built googletest && return
  step "GoogleTest"
  # The tests check thrown errors: exceptions are caught only when compiled in.
  cmake_dependency googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_CXX_FLAGS=-fexceptions
  mark_built googletest
}

# ---- orvane ----------------------------------------------------------------------------------

build_orvane() {
  step "orvane"
  emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DORVANE_WINDOW=ON -DORVANE_BENCH=OFF >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$build" -j "$jobs" --target "$@"
  else
    cmake --build "$build" -j "$jobs"
  fi
}

# The threaded program alone, into the single-thread build's site.
build_threaded_page() {
  step "orvane with threads"
  emcmake cmake -S "$root" -B "$build/threads" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$threads_prefix" -DORVANE_WINDOW=ON -DORVANE_BENCH=OFF \
    -DORVANE_TESTS=OFF -DORVANE_WEB_THREADS=ON -DORVANE_SITE="$build/site" >/dev/null
  cmake --build "$build/threads" -j "$jobs" --target orvane_site
}

wants_page() {
  [ $# -eq 0 ] && return
  local target
  for target in "$@"; do [ "$target" = orvane_site ] && return; done
  return 1
}

install_packages
enable_source_packages
mkdir -p "$deps"
build_zlib
build_libpng
build_libjpeg
build_googletest
# The same libraries with -pthread, for the threaded program.
deps="$build/deps/threads" prefix="$build/deps/threads/prefix" cflags=-pthread
threads_prefix=$prefix
mkdir -p "$deps"
build_zlib
build_libpng
build_libjpeg
deps="$build/deps" prefix="$build/deps/prefix" cflags=""
build_orvane "$@"
if wants_page "$@"; then build_threaded_page; fi
step "built: build-web/site ($(cd "$build/site" 2>/dev/null && ls | tr '\n' ' ')), \
build-web/orvane-render.js"
