# Debian's own source packages of the libraries a cross build compiles for its target, sourced
# by tools/cross/windows.sh and tools/build-web.sh. The caller sets:
#   deps     the folder the sources are unpacked in (deps/src/PACKAGE/unpacked)
#   as_root  the command prefix that runs as root (empty when root already)
#   who      the prefix of this script's messages ("windows", "web")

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
