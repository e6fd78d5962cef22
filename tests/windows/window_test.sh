#!/usr/bin/env bash
# kovrel.exe end to end, under Wine on a virtual X display with the real X
# clipboard, in English and in German: a script put on the clipboard, the
# run button pressed (Return, as a user would), the formatted script read
# back; the recover button pressed, the script read back as it was. What the
# window shows is read by a small Windows program (window_probe).
set -uo pipefail
. "$(dirname "$0")/common.sh"
exe=${1:?usage: $0 KOVREL_EXE WINDOW_PROBE_EXE}
probe=${2:?usage: $0 KOVREL_EXE WINDOW_PROBE_EXE}
wine=${KOVREL_WINE:-wine64}
for tool in xvfb-run xclip xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

# A Wine of its own: Wine draws every window of a prefix through one desktop
# process, which the first program started there ties to its display (or to
# none, for the console tests beside this one).
if [[ -n ${WINEPREFIX:-} ]]; then
  export WINEPREFIX=$WINEPREFIX-desktop
fi

if [[ -z ${KOVREL_ON_DISPLAY:-} ]]; then
  KOVREL_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT


probe_has() { "$wine" "$probe" 2>/dev/null | tr -d '\r' | grep -qxF "$1"; }

# The clipboard holds exactly the bytes of file (Wine hands X its text with
# LF where Windows has CR LF).
clipboard_is() { xclip -selection clipboard -o 2>/dev/null | cmp -s - "$1"; }

script='function f takes nothing returns nothing\ncall g(1,2)\nif a then\nendif\nendfunction\n'
printf "$script" >"$work/script.j"
{
  printf 'function f takes nothing returns nothing\n    call g(1, 2)\n    if a then\n    endif\nendfunction\n\n\n'
  printf "//Code indented using Morvane's Kovrel\n"
  printf '//Download the newest version and report bugs at https://kovrel.example\n'
} >"$work/formatted.j"

# At 100% and 200% (Wine's LogPixels), each in English and German.
for case in "96|C|Paste + Align + Copy|Done!|Recovered old code to clipboard" \
            "96|de_DE.UTF-8|Einfügen + Einrücken + Kopieren|Fertig!|Alter Code ist in der Zwischenablage!" \
            "192|C|Paste + Align + Copy|Done!|Recovered old code to clipboard" \
            "192|de_DE.UTF-8|Einfügen + Einrücken + Kopieren|Fertig!|Alter Code ist in der Zwischenablage!"; do
  IFS='|' read -r dpi locale caption done restored <<<"$case"
  # A new scale takes a new start of this Wine: the setting is written when
  # its server ends, which it does once no program of it is left.
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  "$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null
  where="$locale, $dpi dpi"
  LANG=$locale LC_ALL=$locale "$wine" "$exe" >"$work/kovrel.log" 2>&1 &
  pids+=($!)
  if ! until_true 60 probe_has "run=$caption"; then
    fail "$where: no window with the run button \"$caption\""
    "$wine" "$probe"
    continue
  fi
  probe_has "status=Coded by Morvane" || fail "$where: the status line does not show the credit"
  probe_has "dpi=$dpi" || fail "$where: the window is not at $dpi dpi"
  "$wine" "$probe" layout | tr -d '\r' | grep -qx "layout=ok" ||
    fail "$where: $("$wine" "$probe" layout | tr -d '\r')"
  probe_has "recover-enabled=0" || fail "$where: recover is enabled before a run"

  # xclip serves the clipboard until another program takes it.
  xclip -selection clipboard -i "$work/script.j"
  window=$(xdotool search --name '^Kovrel$' | head -n 1)
  xdotool key --window "$window" Return
  until_true 20 clipboard_is "$work/formatted.j" ||
    fail "$where: the clipboard does not hold the formatted script: $(xclip -selection clipboard -o | head -c 300)"
  until_true 5 probe_has "status=$done" || fail "$where: the status line does not say \"$done\""
  probe_has "recover-enabled=1" || fail "$where: recover is not enabled after a run"
  # Two seconds later the credit again.
  until_true 10 probe_has "status=Coded by Morvane" || fail "$where: the credit did not come back"

  # A click on recover where the window shows it.
  read -r x y < <("$wine" "$probe" | tr -d '\r' | sed -n 's/^recover-center=//p')
  xdotool mousemove --window "$window" "$x" "$y" click 1
  until_true 20 clipboard_is "$work/script.j" ||
    fail "$where: recover did not put the script back: $(xclip -selection clipboard -o | head -c 300)"
  until_true 5 probe_has "status=$restored" || fail "$where: the status line does not say \"$restored\""

  "$wine" "$probe" close
  until_true 20 bash -c "! kill -0 ${pids[-1]} 2>/dev/null" || fail "$where: the window did not close"
done

finish
