#!/usr/bin/env bash
# The extension in a real VS Code: code-server (from npm, pinned by the lock
# file beside this script, installed once into the build folder) driven in
# Debian's Chromium through playwright-core. A script is formatted and
# saved and the file on disk compared with kovrel-format's output; a block
# left open shows as a problem; with a second formatter for jass, the
# extension's command makes Kovrel the default and it formats.
#   tests/vscode/vscode_test.sh BUILD KOVREL_FORMAT [LARGE_SCRIPT]
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD KOVREL_FORMAT [LARGE_SCRIPT]}" && pwd)
format=${2:?usage: $0 BUILD KOVREL_FORMAT [LARGE_SCRIPT]}
large=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$build/vscode-test
tools=$work/tools
for tool in chromium rg node npm; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (make test installs it): skipped"; exit 77; }
done

fail() { echo "FAILED: $*" >&2; exit 1; }

# code-server and playwright-core, once per lock file. npm runs no
# dependency's install script unless package.json allows it: code-server's
# own (which installs VS Code's modules) runs here, after its modules'
# package.json files allow their native builds. @vscode/ripgrep's would
# fetch rg from GitHub: Debian's ripgrep waits in the cache it looks in
# first. node-gyp builds against Debian's Node headers.
if ! cmp -s "$here/package-lock.json" "$tools/.kovrel-lock"; then
  echo "installing code-server and playwright-core into $tools (once)"
  rm -rf "$tools"
  mkdir -p "$tools" "$work/tmp/vscode-ripgrep-cache-1.15.11"
  cp "$here/package.json" "$here/package-lock.json" "$tools/"
  (cd "$work/tmp" && cp "$(command -v rg)" rg &&
    tar czf vscode-ripgrep-cache-1.15.11/ripgrep-v13.0.0-10-x86_64-unknown-linux-musl.tar.gz rg &&
    rm rg)
  export TMPDIR=$work/tmp npm_config_unsafe_perm=true npm_config_yes=true npm_config_nodedir=/usr
  (cd "$tools" && npm ci --no-audit --no-fund --loglevel=error)
  node -e '
    const fs = require("fs");
    const native = ["@parcel/watcher", "@vscode/deviceid", "@vscode/ripgrep", "@vscode/spdlog",
                    "kerberos", "native-watchdog", "node-pty"];
    for (const file of process.argv.slice(1)) {
      const manifest = JSON.parse(fs.readFileSync(file, "utf8"));
      manifest.allowScripts = Object.fromEntries(native.map((name) => [name, true]));
      fs.writeFileSync(file, JSON.stringify(manifest, null, 2));
    }' "$tools/node_modules/code-server/lib/vscode/package.json" \
      "$tools/node_modules/code-server/lib/vscode/extensions/package.json"
  (cd "$tools/node_modules/code-server" &&
    npm_config_user_agent="npm/$(npm -v) node/$(node -v) linux x64" sh postinstall.sh \
      >"$work/code-server-install.log" 2>&1) ||
    { tail -n 30 "$work/code-server-install.log"; fail "code-server's modules did not install"; }
  cp "$here/package-lock.json" "$tools/.kovrel-lock"
  unset TMPDIR
fi

# The extension for Linux with this build's kovrel-format, and the other
# formatter.
"$root/scripts/vscode-package.sh" "$work" "linux-x64=$format" >/dev/null
version=$(sed -n 's/^project(Kovrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
rm -rf "$work/other" && cp -r "$here/other-formatter" "$work/other"
(cd "$work/other" && "$root/editors/vscode/node_modules/.bin/vsce" package --no-dependencies \
  --allow-missing-repository -o "$work/other.vsix" >/dev/null)

run=$work/run
rm -rf "$run"
mkdir -p "$run/user/User" "$run/extensions" "$run/workspace"
cat >"$run/user/User/settings.json" <<'JSON'
{
  "files.autoSave": "off",
  "security.workspace.trust.enabled": false,
  "workbench.startupEditor": "none",
  "workbench.tips.enabled": false,
  "workbench.welcomePage.walkthroughs.openOnInstall": false,
  "extensions.ignoreRecommendations": true,
  "telemetry.telemetryLevel": "off",
  "update.mode": "none",
  "editor.minimap.enabled": false,
  "kovrel.trace.server": "messages"
}
JSON
printf 'bind-addr: 127.0.0.1:0\nauth: none\ncert: false\n' >"$run/config.yaml"
ws=$run/workspace
printf 'globals\ninteger    count=0\nendglobals\nfunction  Spawn takes integer n returns nothing\nlocal integer i=0\nloop\nexitwhen i>=n\ncall CreateUnit(Player(0),'"'"'hfoo'"'"',0,0,270)\nset i=i+1\nendloop\nendfunction\n' >"$ws/units.j"
printf 'function F takes nothing returns nothing\nif true then\ncall BJDebugMsg("open")\nendfunction\n' >"$ws/open-if.j"
printf 'function G takes nothing returns nothing\ncall BJDebugMsg("other")\nendfunction\n' >"$ws/other.j"
for name in units other; do
  "$format" --stdin-filepath "$ws/$name.j" <"$ws/$name.j" >"$run/$name.expected"
done
problem=$({ "$format" --check "$ws/open-if.j" 2>&1 || true; } |
  sed -n 's/^.*open-if.j:[0-9]*: warning: //p' | head -n 1)
[[ -n $problem ]] || fail "kovrel-format names no problem in open-if.j"
if [[ -n $large ]]; then cp "$large" "$ws/"; fi

code=("$tools/node_modules/.bin/code-server" --config "$run/config.yaml" --user-data-dir "$run/user"
      --extensions-dir "$run/extensions")
"${code[@]}" --install-extension "$work/kovrel-$version-linux-x64.vsix" >"$run/install.log" 2>&1 ||
  { cat "$run/install.log"; fail "the extension did not install"; }
"${code[@]}" --install-extension "$work/other.vsix" >>"$run/install.log" 2>&1 ||
  { cat "$run/install.log"; fail "the other formatter did not install"; }

# Its own process group, ended whole: its file watcher outlives it. The log
# is there before it starts, so that the first look at it finds a file.
: >"$run/code-server.log"
setsid "${code[@]}" --disable-telemetry --disable-update-check --disable-workspace-trust \
  --ignore-last-opened "$ws" >"$run/code-server.log" 2>&1 &
server=$!
trap 'kill -TERM -- -$server 2>/dev/null; sleep 0.2; kill -KILL -- -$server 2>/dev/null; true' EXIT
url=
for ((tries = 0; tries < 1200; ++tries)); do
  url=$(sed -n 's/.*HTTP server listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$run/code-server.log" | head -n 1)
  [[ -n $url ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$run/code-server.log"; fail "code-server ended"; }
  sleep 0.1
done
[[ -n $url ]] || { cat "$run/code-server.log"; fail "code-server did not listen within 120 s"; }

cp "$here/drive.mjs" "$tools/drive.mjs"
timed=()
[[ -n $large ]] && timed=("$ws/$(basename "$large")")
node "$tools/drive.mjs" "$url" "$ws" "$work/vscode.png" "$problem" "${timed[@]}" ||
  { tail -n 40 "$run/code-server.log"; fail "VS Code was not driven to the end"; }

# What the editor saved, once the file stops changing.
for name in units other; do
  for ((tries = 0; tries < 100; ++tries)); do
    cmp -s "$ws/$name.j" "$run/$name.expected" && break
    sleep 0.1
  done
  cmp -s "$ws/$name.j" "$run/$name.expected" ||
    fail "$name.j as saved differs from kovrel-format's output: $(diff "$run/$name.expected" "$ws/$name.j" | head -n 20)"
done
node -e '
  const settings = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  for (const id of ["jass", "jass-zinc"]) {
    if (settings[`[${id}]`]?.["editor.defaultFormatter"] !== "kovrel.kovrel")
      throw new Error(`no default formatter for ${id}: ${JSON.stringify(settings)}`);
  }' "$run/user/User/settings.json" || fail "the default formatter was not written"
echo "all passed (a picture of the editor: $work/vscode.png)"
