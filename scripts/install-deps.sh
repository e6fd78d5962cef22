#!/usr/bin/env bash
# Installs the Debian packages Kovrel needs to build, test and run, when any
# is missing. On other systems it says what to install.
set -euo pipefail

packages=(cmake g++ make qt6-base-dev libicu-dev libeditorconfig-dev libgtest-dev
          libbenchmark-dev xvfb xauth xclip clang libclang-rt-14-dev)
# The benchmarks also count instructions with callgrind.
[[ "${1:-}" == bench ]] && packages+=(valgrind)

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
make, Qt 6 Widgets (development files), ICU and EditorConfig (development
files), GoogleTest,
Google Benchmark, and for the window tests Xvfb, xauth and xclip; for the
fuzzer and sanitizer builds clang with its compiler-rt runtime.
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
