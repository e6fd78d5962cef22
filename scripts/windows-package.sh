#!/usr/bin/env bash
# Packs the Windows build: kovrel-VERSION-windows-x64.zip (the two programs,
# README and licence) and kovrel-VERSION-windows-x64-setup.exe (NSIS), both
# in the build folder and copied to the repository root.
set -euo pipefail
build=${1:?usage: $0 BUILD_FOLDER}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=kovrel-$version-windows-x64
stage=$build/package/$name
rm -rf "$build/package"
cmake --install "$build" --prefix "$stage" >/dev/null
x86_64-w64-mingw32-strip "$stage"/*.exe
(cd "$build/package" && cmake -E tar cf "$build/$name.zip" --format=zip "$name")
makensis -V2 -DVERSION="$version" -DSOURCE="$stage" -DOUTPUT="$build/$name-setup.exe" \
  "$root/cmake/windows/kovrel.nsi"
cp "$build/$name.zip" "$build/$name-setup.exe" "$root/"
ls -l "$root/$name.zip" "$root/$name-setup.exe"
