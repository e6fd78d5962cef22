#!/usr/bin/env bash
# Pictures of the Windows window for the README: kovrel.exe under Wine on a
# virtual X display, in English and German, at 100% and 200% (Wine's
# LogPixels 96 and 192), captured by the Linux build's screenshot tool.
set -euo pipefail
windows_build=${1:?usage: $0 WINDOWS_BUILD LINUX_BUILD FOLDER}
linux_build=${2:?usage: $0 WINDOWS_BUILD LINUX_BUILD FOLDER}
folder=${3:?usage: $0 WINDOWS_BUILD LINUX_BUILD FOLDER}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$(cd "$windows_build" && pwd)/wine-screenshot WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$folder"
for scale in 100:96 200:192; do
  percent=${scale%%:*}
  dpi=${scale#*:}
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  "$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w
  for language in en:C de:de_DE.UTF-8; do
    name=${language%%:*}
    locale=${language#*:}
    out="$folder/windows-$name-$percent.png"
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
      LANG=$3 LC_ALL=$3 "$4" "$1/app/kovrel.exe" &
      pid=$!
      trap "kill $pid 2>/dev/null" EXIT
      QT_QPA_PLATFORM=xcb "$2/docs/kovrel_screenshot" "$5"
    ' _ "$windows_build" "$linux_build" "$locale" "$wine" "$out"
    "$(dirname "$wine")/wineserver" -k 2>/dev/null || wineserver -k
    echo "saved $out"
  done
done
