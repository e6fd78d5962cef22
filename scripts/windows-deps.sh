#!/usr/bin/env bash
# Builds what the Windows programs link and Debian ships no MinGW build of,
# from Debian's own sources, into BUILD/deps/prefix:
#   PCRE2 and the EditorConfig C library, from their Debian source packages
#   (apt-get source, through the deb-src line install-deps.sh adds);
#   GoogleTest, from Debian's googletest package (its sources);
#   nlohmann JSON, header-only: Debian's headers copied.
# Each is built once; a second run finds it in place.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER}
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
deps=$(mkdir -p "$build/deps" && cd "$build/deps" && pwd)
prefix=$deps/prefix
src=$deps/src
mkdir -p "$src" "$prefix/include" "$prefix/lib"

# The sources of one Debian package, unpacked once into src/NAME.
# apt-get source can fail on a part the build does not need (the
# EditorConfig package's test tarball is missing from some mirrors): what
# counts is that the upstream tarball came.
unpack() {
  local package=$1 folder=$src/$1
  [[ -d $folder ]] && return 0
  (cd "$src" && apt-get source --download-only -qq "$package" >/dev/null 2>"$package.log" || true)
  local tarball
  tarball=$(ls "$src/${package}"_*.orig.tar.* 2>/dev/null | head -n 1)
  if [[ -z $tarball ]]; then
    echo "windows-deps: could not get Debian's source of $package:" >&2
    cat "$src/$package.log" >&2
    echo "(is there a deb-src line? scripts/install-deps.sh windows adds one)" >&2
    exit 1
  fi
  mkdir -p "$folder.tmp"
  tar xf "$tarball" -C "$folder.tmp" --strip-components=1
  mv "$folder.tmp" "$folder"
}

cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKOVREL_WINDOWS_PREFIX="$prefix"
       -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
       -DBUILD_SHARED_LIBS=OFF)

if [[ ! -f $prefix/lib/libpcre2-8.a ]]; then
  unpack pcre2
  cmake -S "$src/pcre2" -B "$deps/pcre2-build" "${cross[@]}" -DPCRE2_BUILD_PCRE2GREP=OFF \
    -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=OFF >"$deps/pcre2.log"
  cmake --build "$deps/pcre2-build" -j "$(nproc)" >>"$deps/pcre2.log"
  cmake --install "$deps/pcre2-build" >>"$deps/pcre2.log"
fi

if [[ ! -f $prefix/lib/libeditorconfig.a ]]; then
  unpack editorconfig-core
  cmake -S "$src/editorconfig-core" -B "$deps/editorconfig-build" "${cross[@]}" \
    -DBUILD_STATICALLY_LINKED_EXE=ON -DPCRE2_STATIC=ON -DBUILD_DOCUMENTATION=OFF \
    >"$deps/editorconfig.log"
  cmake --build "$deps/editorconfig-build" -j "$(nproc)" --target editorconfig_static \
    >>"$deps/editorconfig.log"
  # Only the library and its headers: the package's install step also wants
  # its command-line program and documentation.
  cp "$deps/editorconfig-build/lib/libeditorconfig_static.a" "$prefix/lib/libeditorconfig.a"
  mkdir -p "$prefix/include/editorconfig"
  cp "$src/editorconfig-core/include/editorconfig/"*.h "$prefix/include/editorconfig/"
fi

if [[ ! -f $prefix/lib/libgtest.a ]]; then
  cmake -S /usr/src/googletest -B "$deps/googletest-build" "${cross[@]}" -DINSTALL_GTEST=ON \
    -Dgtest_disable_pthreads=OFF >"$deps/googletest.log"
  cmake --build "$deps/googletest-build" -j "$(nproc)" >>"$deps/googletest.log"
  cmake --install "$deps/googletest-build" >>"$deps/googletest.log"
fi

if [[ ! -f $prefix/include/nlohmann/json.hpp ]]; then
  cp -r /usr/include/nlohmann "$prefix/include/"
fi
