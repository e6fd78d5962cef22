#!/usr/bin/env bash
# The page in Debian's Chromium, driven by playwright-core (from npm, pinned
# by the lock file beside this script, installed once into WORK).
#   tests/web/page_test.sh SITE KOVREL_FORMAT WORK [LARGE_SCRIPT]
set -euo pipefail
usage="usage: $0 SITE KOVREL_FORMAT WORK [LARGE_SCRIPT]"
site=${1:?$usage}
format=${2:?$usage}
work=${3:?$usage}
large=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
for tool in chromium node npm; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it): skipped"; exit 77; }
done
[[ -f $site/index.html ]] || { echo "no page in $site (make web builds it): skipped"; exit 77; }
[[ -f $large ]] || large=

tools=$work/tools
if ! cmp -s "$here/package-lock.json" "$tools/.kovrel-lock"; then
  echo "installing playwright-core into $tools (once)"
  rm -rf "$tools"
  mkdir -p "$tools"
  cp "$here/package.json" "$here/package-lock.json" "$tools/"
  (cd "$tools" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$tools/.kovrel-lock"
fi
# A deadline of its own, so that a browser that hangs ends the test.
exec timeout --kill-after=10 600 node "$here/page_test.mjs" "$tools" "$site" "$format" "$work/page.png" $large
