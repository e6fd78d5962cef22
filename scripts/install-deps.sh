#!/usr/bin/env bash
# Installs the Debian packages Kovrel needs, when any is missing. What for is
# the first argument:
#   run      build and open the window, build kovrel-format (make, make run)
#   test     the above and every test (make test)
#   bench    the above and the benchmarks (make bench)
#   package  the above, without the tests, and a Debian package (make package)
#   web      the page, the engine built to WebAssembly (make web)
#   windows  the Windows programs, their packages and their tests under Wine
#            (make windows, make test-windows)
# On other systems it says what to install.
set -euo pipefail

what=${1:-test}
run=(cmake g++ make qt6-base-dev libicu-dev icu-devtools nlohmann-json3-dev
     # a font with the metrics the window is laid out for
     fonts-wine)
test=(libgtest-dev xvfb xauth xclip clang libclang-rt-14-dev
      # validating the installed desktop entry, metadata and manual pages,
      # and the Debian package
      desktop-file-utils appstream man-db dpkg-dev file lintian
      # a real editor as the language server's client
      neovim
      # scratch repositories for --changed and --staged
      git
      # diffs applied as users apply them
      patch
      # the VS Code extension in code-server, driven in Chromium: ripgrep
      # for code-server's search, Kerberos headers and Python for its
      # native modules
      chromium ripgrep libkrb5-dev python3
      # the page: the engine built to WebAssembly, tried in Node and Chromium
      emscripten)
# MinGW-w64 with POSIX threads, Wine to run what it builds, NSIS for the
# installer; GoogleTest's sources (its source package), which Debian has no
# MinGW build of; xdotool presses the window's buttons in the end-to-end test.
windows=(g++-mingw-w64-x86-64-posix wine64 nsis googletest nlohmann-json3-dev cmake make
         xvfb xauth xclip xdotool patch git)
case $what in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  # callgrind counts instructions
  bench) packages=("${run[@]}" "${test[@]}" libbenchmark-dev valgrind) ;;
  # dpkg-shlibdeps finds the package's dependencies; CPack asks file first
  package) packages=("${run[@]}" dpkg-dev file lintian) ;;
  windows) packages=("${windows[@]}") ;;
  web) packages=(emscripten cmake make) ;;
  *) echo "usage: $0 run|test|bench|package|web|windows" >&2; exit 2 ;;
esac

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
else
  cat >&2 <<MSG
kovrel: this is not a Debian-like system, so nothing was installed.
Install by hand: CMake 3.25 or newer, a C++20 compiler (g++ 12 or clang 14),
make, Qt 6 Widgets, ICU and nlohmann JSON (development files);
for the tests GoogleTest, Xvfb, xauth, xclip, desktop-file-utils, AppStream,
man-db and Neovim; for
the benchmarks Google Benchmark and valgrind; for the fuzzer and sanitizer
builds clang with its compiler-rt runtime.
MSG
  exit 0
fi

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "kovrel: installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "kovrel: not root and no sudo; install as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
