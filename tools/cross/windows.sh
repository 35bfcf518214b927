#!/usr/bin/env bash
# Builds orvane for 64-bit Windows with MinGW-w64 on Debian: build-windows/orvane.exe,
# orvane-render.exe and the test executables, each linked statically so that it runs without a
# DLL beside it. zlib, libpng, libjpeg-turbo and GoogleTest are built for Windows from Debian's
# own source packages, once: they stay in build-windows/deps, and a second run reuses them.
#
# Usage: bash tools/build-cross.sh windows
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-windows"
deps="$build/deps"
prefix="$deps/prefix"
toolchain="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
host=x86_64-w64-mingw32
jobs=2

step() { printf '\n== windows: %s\n' "$*"; }
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# ---- packages of the build machine -----------------------------------------------------------

packages=(
  cmake ninja-build make dpkg-dev nasm g++-mingw-w64-x86-64-posix
  libgtest-dev  # its sources, built here for Windows
  nlohmann-json3-dev  # header only: the build machine's copy serves (cmake/json.cmake)
  wine wine64 xvfb xdotool x11-utils  # the tests under Wine
)

who=windows
source "$root/tools/cross/common.sh"

# ---- the libraries, built for Windows --------------------------------------------------------

cmake_dependency() {
  local name=$1 source=$2
  shift 2
  rm -f "$deps/build-$name.log"
  logged "$name" cmake -Wno-dev -S "$source" -B "$deps/build-$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DORVANE_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  logged "$name" cmake --build "$deps/build-$name" -j "$jobs"
  logged "$name" cmake --install "$deps/build-$name"
}

build_zlib() {
  built zlib && return
  step "zlib"
  fetch_source zlib
  # Debian's source has no win32 makefile; zlib's own configure knows the cross compiler by
  # CHOST.
  rm -f "$deps/build-zlib.log"
  logged zlib env -C "$deps/src/zlib/unpacked" CHOST=$host ./configure --static --prefix="$prefix"
  logged zlib make -C "$deps/src/zlib/unpacked" -j "$jobs" libz.a
  logged zlib make -C "$deps/src/zlib/unpacked" install
  mark_built zlib
}

build_libpng() {
  built libpng && return
  step "libpng"
  fetch_source libpng1.6
  cmake_dependency libpng "$deps/src/libpng1.6/unpacked" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DZLIB_ROOT="$prefix"
  mark_built libpng
}

build_libjpeg() {
  built libjpeg && return
  step "libjpeg-turbo"
  fetch_source libjpeg-turbo
  cmake_dependency libjpeg "$deps/src/libjpeg-turbo/unpacked" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON
  mark_built libjpeg
}

build_googletest() {
  built googletest && return
  step "GoogleTest"
  cmake_dependency googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF
  mark_built googletest
}

# ---- orvane ----------------------------------------------------------------------------------

build_orvane() {
  step "orvane"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORVANE_WINDOWS_DEPS="$prefix" \
    -DORVANE_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
}

install_packages
enable_source_packages
mkdir -p "$deps"
build_zlib
build_libpng
build_libjpeg
build_googletest
build_orvane
step "built: $(cd "$build" && ls -1 ./*.exe tests/*.exe | tr '\n' ' ')"
