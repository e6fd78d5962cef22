#!/usr/bin/env bash
# Takes the README's pictures of the window, in English and in German: the
# real program under Xvfb, captured from the screen once it has drawn itself.
set -euo pipefail
build=${1:-build}
folder=${2:-docs}
mkdir -p "$folder"
for language in en:C de:de_DE.UTF-8; do
  name=${language%%:*}
  locale=${language#*:}
  xvfb-run -a -s "-screen 0 480x360x24" bash -c '
    LC_ALL=$3 LANG=$3 LANGUAGE= QT_QPA_PLATFORM=xcb "$1/app/kovrel" &
    pid=$!
    trap "kill $pid 2>/dev/null" EXIT
    QT_QPA_PLATFORM=xcb "$1/docs/kovrel_screenshot" "$2"
  ' _ "$build" "$folder/screenshot-$name.png" "$locale"
  echo "saved $folder/screenshot-$name.png"
done
