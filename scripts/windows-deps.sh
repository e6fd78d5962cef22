#!/usr/bin/env bash
# Builds what the Windows programs link and Debian ships no MinGW build of,
# from Debian's own sources, into BUILD/deps/prefix:
#   GoogleTest, from Debian's googletest package (its sources);
#   nlohmann JSON, header-only: Debian's headers copied.
# Each is built once; a second run finds it in place.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER}
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
deps=$(mkdir -p "$build/deps" && cd "$build/deps" && pwd)
prefix=$deps/prefix
mkdir -p "$prefix/include" "$prefix/lib"

cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKOVREL_WINDOWS_PREFIX="$prefix"
       -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
       -DBUILD_SHARED_LIBS=OFF)

if [[ ! -f $prefix/lib/libgtest.a ]]; then
  cmake -S /usr/src/googletest -B "$deps/googletest-build" "${cross[@]}" -DINSTALL_GTEST=ON \
    -Dgtest_disable_pthreads=OFF >"$deps/googletest.log"
  cmake --build "$deps/googletest-build" -j "$(nproc)" >>"$deps/googletest.log"
  cmake --install "$deps/googletest-build" >>"$deps/googletest.log"
fi

if [[ ! -f $prefix/include/nlohmann/json.hpp ]]; then
  cp -r /usr/include/nlohmann "$prefix/include/"
fi
