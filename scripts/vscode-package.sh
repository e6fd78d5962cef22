#!/usr/bin/env bash
# Packs the VS Code extension (editors/vscode) into OUT: a .vsix for each
# system named with its kovrel-format inside, and a universal one without a
# program (it runs kovrel.path or the PATH's kovrel-format).
#   scripts/vscode-package.sh OUT [linux-x64=PROGRAM] [win32-x64=PROGRAM.exe] [universal]
# The extension's tools come from the npm registry, pinned by its lock file,
# and are installed again only when the lock file changes.
set -euo pipefail
out=${1:?usage: $0 OUT [TARGET=PROGRAM]... [universal]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
ext=$root/editors/vscode
version=$(sed -n 's/^project(Kovrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
manifest=$(node -p "require('$ext/package.json').version")
if [[ $manifest != "$version" && $manifest != "$version".* ]]; then
  echo "vscode-package: editors/vscode/package.json says $manifest, the project $version" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

if ! cmp -s "$ext/package-lock.json" "$ext/node_modules/.kovrel-lock"; then
  (cd "$ext" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$ext/package-lock.json" "$ext/node_modules/.kovrel-lock"
fi
(cd "$ext" && npm run -s check && npm run -s build >/dev/null)

for what in "$@"; do
  target=${what%%=*}
  program=
  [[ $what == *=* ]] && program=${what#*=}
  stage=$out/stage-$target
  rm -rf "$stage"
  mkdir -p "$stage/dist"
  cp "$ext/package.json" "$ext/README.md" "$ext/language-configuration.json" "$ext/.vscodeignore" \
    "$stage/"
  cp "$root/LICENSE" "$stage/"
  cp "$ext/dist/extension.js" "$stage/dist/"
  args=(--no-dependencies --allow-missing-repository)
  if [[ $target == universal ]]; then
    name=kovrel-$version.vsix
  else
    [[ -f $program ]] || { echo "vscode-package: no program for $target: $program" >&2; exit 1; }
    exe=kovrel-format
    [[ $target == win32-* ]] && exe=kovrel-format.exe
    mkdir -p "$stage/bin/$target"
    cp "$program" "$stage/bin/$target/$exe"
    chmod 755 "$stage/bin/$target/$exe"
    args+=(--target "$target")
    name=kovrel-$version-$target.vsix
  fi
  (cd "$stage" && "$ext/node_modules/.bin/vsce" package "${args[@]}" -o "$out/$name" >/dev/null)
  rm -rf "$stage"
  echo "$out/$name ($(du -k "$out/$name" | cut -f1) KB)"
done
