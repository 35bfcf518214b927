# What a cross build (tools/cross/windows.sh, tools/build-web.sh) needs of the build machine:
# its Debian packages, Debian's own source packages of the libraries it compiles for its target,
# and those libraries built once into a prefix. The caller sets:
#   packages  the Debian packages the build needs on this machine
#   deps      the folder the sources are unpacked and the libraries built in
#   as_root   the command prefix that runs as root (empty when root already)
#   who       the prefix of this script's messages ("windows", "web")

install_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  printf '\n== %s: installing %s\n' "$who" "${missing[*]}"
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=1200 update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=1200 install -y -q "${missing[@]}"
}

# built NAME: true when NAME has been built into the prefix already.
built() { [ -f "$deps/built-$1" ]; }
mark_built() { touch "$deps/built-$1"; }

# logged NAME COMMAND...: runs COMMAND with its output in $deps/build-NAME.log, shown on failure.
logged() {
  local log="$deps/build-$1.log"
  shift
  "$@" >>"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "$who: failed: $* (whole log: $log)" >&2
    exit 1
  }
}

# apt-get source needs source entries. They are derived from the machine's own sources file,
# the same archives with Types: deb-src, so no archive is named here.
source_list=/etc/apt/sources.list.d/orvane-deb-src.sources
enable_source_packages() {
  [ -f "$source_list" ] && return
  local own=/etc/apt/sources.list.d/debian.sources
  if [ ! -f "$own" ]; then
    echo "$who: $own not found: cannot derive source entries for apt-get source" >&2
    exit 1
  fi
  printf '\n== %s: enabling source packages (%s, from %s)\n' "$who" "$source_list" "$own"
  sed 's/^Types:.*/Types: deb-src/' "$own" | "${as_root[@]}" tee "$source_list" >/dev/null
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=1200 update -q
}

# fetch_source PACKAGE: unpacks Debian's source package into $deps/src/PACKAGE (once).
fetch_source() {
  local package=$1 dir="$deps/src/$1"
  [ -d "$dir/unpacked" ] && return
  rm -rf "$dir"
  mkdir -p "$dir"
  # The newest version first; where its archive serves no sources (security updates, here),
  # the release's own version.
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if ! (cd "$dir" && apt-get source -q "$package" >"$dir/fetch.log" 2>&1); then
    echo "$who: no source of the newest $package; taking the one of $codename" >&2
    find "$dir" -mindepth 1 -delete
    (cd "$dir" && apt-get source -q "$package/$codename" >"$dir/fetch.log" 2>&1) || {
      cat "$dir/fetch.log" >&2
      exit 1
    }
  fi
  local tree
  tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)
  mv "$tree" "$dir/unpacked"
}
