#!/usr/bin/env bash
# The installer under Wine, silently (/S) and with kovrel-format put on the
# PATH (/PATH): the programs, the Start menu entry, the uninstaller's entry
# and the PATH are there, the installed kovrel-format formats, and the
# uninstaller takes all of it away again.
set -uo pipefail
. "$(dirname "$0")/common.sh"
setup=${1:?usage: $0 SETUP_EXE}
wine=${KOVREL_WINE:-wine64}
[[ -f $setup ]] || { echo "no installer at $setup (make windows makes it): skipped"; exit 77; }
unset DISPLAY
# A Wine of its own: the installer changes the user's PATH and settings,
# which the programs the other tests start there would read.
if [[ -n ${WINEPREFIX:-} ]]; then
  export WINEPREFIX=$WINEPREFIX-install
fi

# A folder below one of Windows's own (%LOCALAPPDATA%, %APPDATA%) as
# Linux sees it.
unix_name() {
  local base
  base=$("$wine" cmd /c echo "%$1%" | tr -d '\r')
  printf '%s/%s' "$("$wine" winepath -u "$base" 2>/dev/null | tr -d '\r')" "$2"
}
folder=$(unix_name LOCALAPPDATA Programs/Kovrel)
menu=$(unix_name APPDATA 'Microsoft/Windows/Start Menu/Programs')
user_path() { "$wine" reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r'; }
uninstall_key() { "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kovrel' /v DisplayName >/dev/null 2>&1; }
no_uninstall_key() { ! uninstall_key; }

"$wine" "$setup" /S /PATH
status=$?
[[ $status == 0 ]] || fail "the installer ended with $status"
for file in kovrel.exe kovrel-format.exe uninstall.exe README.md LICENSE; do
  [[ -f $folder/$file ]] || fail "$file is not in $folder"
done
[[ -f $menu/Kovrel.lnk ]] || fail "no Start menu entry in $menu"
uninstall_key || fail "no entry for the uninstaller"
user_path | grep -q 'Programs\\Kovrel' || fail "kovrel-format is not on the PATH: $(user_path)"

printf 'function f takes nothing returns nothing\ncall g(1,2)\nendfunction\n' >"${TMPDIR:-/tmp}/kovrel-installed.j"
out=$("$wine" "$folder/kovrel-format.exe" --style=classic "${TMPDIR:-/tmp}/kovrel-installed.j")
rm -f "${TMPDIR:-/tmp}/kovrel-installed.j"
[[ $out == *"    call g(1, 2)"* ]] || fail "the installed kovrel-format did not format: $out"

"$wine" "$folder/uninstall.exe" /S
# The uninstaller runs from a copy of itself and ends later.
until_true 60 test ! -e "$folder/kovrel.exe" || fail "the uninstaller left the programs"
until_true 30 test ! -e "$folder" || fail "the uninstaller left its folder"
[[ ! -e $menu/Kovrel.lnk ]] || fail "the uninstaller left the Start menu entry"
until_true 10 no_uninstall_key || fail "the uninstaller left its entry"
user_path | grep -q 'Programs\\Kovrel' && fail "the uninstaller left kovrel-format on the PATH: $(user_path)"

finish
