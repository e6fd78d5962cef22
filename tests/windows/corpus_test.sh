#!/usr/bin/env bash
# Every real script of ../shared/corpus formatted by kovrel-format.exe gives
# the same bytes as the Linux build's kovrel-format, in both styles: each
# build rewrites its own copy of the corpus in place, and the copies are
# compared. Skipped where the corpus or the Linux build is not there.
set -euo pipefail
linux_build=${1:?usage: $0 LINUX_BUILD KOVREL_FORMAT_EXE CORPUS}
exe=${2:?usage: $0 LINUX_BUILD KOVREL_FORMAT_EXE CORPUS}
corpus=${3:?usage: $0 LINUX_BUILD KOVREL_FORMAT_EXE CORPUS}
linux=$linux_build/cli/kovrel-format
[[ -d $corpus ]] || { echo "no corpus at $corpus: skipped"; exit 77; }
[[ -x $linux ]] || { echo "no Linux kovrel-format in $linux_build: skipped"; exit 77; }
unset DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=$(find "$corpus" -type f \( -name '*.j' -o -name '*.ai' -o -name '*.zn' -o -name '*.vj' -o -name '*.jass' \) | wc -l)
for style in kovrel classic; do
  for build in linux windows; do
    cp -r "$corpus" "$work/$build-$style"
    chmod -R u+w "$work/$build-$style"
  done
  set +e
  "$linux" -q -i --style=$style "$work/linux-$style" 2>"$work/linux.err"
  linux_status=$?
  "${KOVREL_WINE:-wine64}" "$exe" -q -i --style=$style "$work/windows-$style" 2>"$work/windows.err"
  windows_status=$?
  set -e
  if [[ $linux_status != "$windows_status" ]]; then
    echo "$style: Linux build ended with $linux_status, Windows build with $windows_status"
    cat "$work/linux.err" "$work/windows.err"
    exit 1
  fi
  if ! diff -r -q "$work/linux-$style" "$work/windows-$style"; then
    echo "$style: the builds formatted the files above differently"
    exit 1
  fi
  changed=$(diff -r -q "$corpus" "$work/windows-$style" | wc -l || true)
  echo "$style: $files files formatted by both builds, all identical ($changed changed by formatting)"
  # Files that are not UTF-8, which both refused above: read as
  # windows-1252, ICU on Linux and the code page on Windows.
  while IFS= read -r -d '' file; do
    iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 && continue
    "$linux" --style=$style --encoding=windows-1252 "$file" >"$work/linux.out" 2>&1
    "${KOVREL_WINE:-wine64}" "$exe" --style=$style --encoding=windows-1252 "$file" >"$work/windows.out" 2>&1
    if ! cmp -s "$work/linux.out" "$work/windows.out"; then
      echo "$style: $file as windows-1252 came out differently"
      exit 1
    fi
    echo "$style: ${file#"$corpus"/} (not UTF-8) as windows-1252: identical"
  done < <(find "$corpus" -type f \( -name '*.j' -o -name '*.ai' -o -name '*.zn' -o -name '*.vj' -o -name '*.jass' \) -print0)
done
