#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what lands where:
# the programs answer, the desktop entry and the AppStream metadata pass
# their validators, the manual pages read cleanly and name every option, and
# the shell completion completes.
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh test)"; exit 77; }
done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr > /dev/null
root="$dest/usr"

expected="bin/kovrel
bin/kovrel-format
share/applications/example.kovrel.Kovrel.desktop
share/bash-completion/completions/kovrel-format
share/doc/kovrel/README.md
share/doc/kovrel/changelog.gz
share/doc/kovrel/copyright
share/icons/hicolor/scalable/apps/example.kovrel.Kovrel.svg
share/man/man1/kovrel-format.1.gz
share/man/man1/kovrel.1.gz
share/metainfo/example.kovrel.Kovrel.metainfo.xml"
landed=$(cd "$root" && find . -type f | sed 's|^\./||' | grep -v '^share/lintian/' | LC_ALL=C sort)
if [[ "$landed" != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$landed") >&2 || true
  fail "installed files differ from the list above (- expected, + installed)"
fi
echo "installed under /usr:"
echo "$landed" | sed 's/^/  /'

[[ $("$root/bin/kovrel-format" --version) == "kovrel-format "* ]] || fail "kovrel-format --version"
"$root/bin/kovrel-format" --version | grep -q "MIT" || fail "kovrel-format --version names no licence"
grep -q "^License: Expat" "$root/share/doc/kovrel/copyright" || fail "copyright"
zcat "$root/share/doc/kovrel/changelog.gz" | head -1 | grep -qE '^kovrel \([0-9.]+\) unstable; urgency=medium$' ||
  fail "changelog.gz is no Debian changelog"
[[ $(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/kovrel" --version) == "kovrel "* ]] ||
  fail "kovrel --version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/kovrel" --help | grep -q "^Usage: kovrel" ||
  fail "kovrel --help"

desktop-file-validate "$root/share/applications/example.kovrel.Kovrel.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$root/share/metainfo/example.kovrel.Kovrel.metainfo.xml" ||
  fail "appstreamcli validate"
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/example.kovrel.Kovrel.svg" || fail "icon"

for page in kovrel kovrel-format; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "man $page: $warnings"
done
# Every option of the help is in the manual page.
manual=$(MANWIDTH=200 man -l "$root/share/man/man1/kovrel-format.1.gz" 2>/dev/null)
for option in $("$root/bin/kovrel-format" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$option" <<< "$manual" || fail "kovrel-format(1) does not name $option"
done

# The completion completes options, their values and script files.
completions=$(cd "$dest" && touch a.j b.txt && bash -c '
  source "$1"
  complete -p kovrel-format > /dev/null
  try() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
          _kovrel_format; echo "${COMPREPLY[*]}"; }
  try kovrel-format --che
  try kovrel-format --eol ""
  try kovrel-format ""
' _ "$root/share/bash-completion/completions/kovrel-format" 2>&1)
[[ "$completions" == $'--check\nkeep crlf lf\na.j usr' || "$completions" == $'--check\nkeep crlf lf\nusr a.j' ]] ||
  fail "completion gave: $completions"

# The Debian package of the same build passes Debian's package checker,
# where it is installed (make package installs it).
if command -v lintian > /dev/null && command -v dpkg-shlibdeps > /dev/null; then
  (cd "$build" && cpack -G DEB -B "$dest/package" > /dev/null) || fail "cpack"
  status=0
  report=$(lintian --fail-on error,warning "$dest"/package/*.deb 2>&1) || status=$?
  report=$(grep -v "running with root privileges" <<< "$report" || true)
  ((status == 0)) && [[ -z "$report" ]] || fail "lintian: $report"
  echo "lintian: the package is clean"
else
  echo "lintian or dpkg-dev is missing: the package is not checked"
fi
echo "all installed files check out"
