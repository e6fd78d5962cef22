#!/usr/bin/env bash
# Takes the README's picture of the window: the real program in English under
# Xvfb, captured from the screen once it has drawn itself.
set -euo pipefail
build=${1:-build}
out=${2:-docs/screenshot.png}
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 480x360x24" bash -c '
  LC_ALL=C LANG=C LANGUAGE= QT_QPA_PLATFORM=xcb "$1/app/kovrel" &
  pid=$!
  trap "kill $pid 2>/dev/null" EXIT
  QT_QPA_PLATFORM=xcb "$1/docs/kovrel_screenshot" "$2"
' _ "$build" "$out"
echo "saved $out"
