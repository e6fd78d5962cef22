#!/usr/bin/env bash
# What kovrel-format.exe does that only Windows asks of it, under Wine:
# encodings through the code pages, names outside ASCII and past 260
# characters, a file replaced through ReplaceFileW keeping its attributes,
# a read-only file left alone, and Windows's own errors named.
set -uo pipefail
. "$(dirname "$0")/common.sh"
exe=${1:?usage: $0 KOVREL_FORMAT_EXE}
wine=${KOVREL_WINE:-wine64}
unset DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


# run ARGS...: kovrel-format.exe, its output in $work/out and $work/err.
run() {
  "$wine" "$exe" "$@" >"$work/out" 2>"$work/err"
  status=$?
}

expect_status() {
  [[ $status == "$1" ]] || fail "$2: status $status, not $1: $(cat "$work/err")"
}

windows_name() { printf 'Z:%s' "${1//\//\\}"; }

script='function f takes nothing returns nothing\ncall g("%s",1)\nendfunction\n'
formatted='function f takes nothing returns nothing\n    call g("%s", 1)\nendfunction\n'

# Encodings: each file's bytes outside ASCII come back as they were; what
# Windows cannot round-trip or does not read as ASCII is refused.
while IFS='|' read -r encoding text; do
  printf "$script" "$text" | iconv -f UTF-8 -t "$encoding" >"$work/in.j"
  printf "$formatted" "$text" | iconv -f UTF-8 -t "$encoding" >"$work/want.j"
  run --encoding="$encoding" "$work/in.j"
  expect_status 0 "$encoding"
  cmp -s "$work/out" "$work/want.j" || fail "$encoding: the bytes changed"
done <<'TABLE'
windows-1252|café \ naïve
shift_jis|日本語 \ テスト
gbk|中文 \ 字
big5|中文 \ 測試
cp866|Привет \ мир
TABLE

# A Shift-JIS character whose second byte is 0x5C: JASS reads a backslash
# there, which escapes the quote after it. In a comment it stays; in a
# string the check refuses the change it would make.
printf 'function f takes nothing returns nothing // 表\ncall g(1,2)\nendfunction\n' |
  iconv -f UTF-8 -t shift_jis >"$work/trail.j"
printf 'function f takes nothing returns nothing // 表\n    call g(1, 2)\nendfunction\n' |
  iconv -f UTF-8 -t shift_jis >"$work/trail-want.j"
run --encoding=shift_jis "$work/trail.j"
expect_status 0 "a 0x5C trail byte in a comment"
cmp -s "$work/out" "$work/trail-want.j" || fail "a 0x5C trail byte in a comment: the bytes changed"
printf "$script" "表" | iconv -f UTF-8 -t shift_jis >"$work/trail.j"
run --encoding=shift_jis "$work/trail.j"
expect_status 2 "a 0x5C trail byte before a quote"
grep -q "ends in the byte 0x5C, which JASS reads as a backslash" "$work/err" ||
  fail "a 0x5C trail byte before a quote: $(cat "$work/err")"

printf "$script" "x" >"$work/ascii.j"
while IFS='|' read -r encoding message; do
  run --encoding="$encoding" "$work/ascii.j"
  expect_status 2 "$encoding"
  grep -q "$message" "$work/err" || fail "$encoding: no \"$message\" in: $(cat "$work/err")"
done <<'TABLE'
ibm-037|is not supported
utf-7|is not supported
no-such-encoding|unknown encoding 'no-such-encoding'
TABLE

# UTF-16 with its byte-order mark, both ways round.
printf '\xFF\xFE' >"$work/wide.j"
printf "$script" "ü" | iconv -f UTF-8 -t UTF-16LE >>"$work/wide.j"
printf '\xFF\xFE' >"$work/wide-want.j"
printf "$formatted" "ü" | iconv -f UTF-8 -t UTF-16LE >>"$work/wide-want.j"
run --encoding=utf-16 "$work/wide.j"
expect_status 0 "utf-16"
cmp -s "$work/out" "$work/wide-want.j" || fail "utf-16: not the formatted bytes with the mark"

# Names outside ASCII, in place and in messages, and a folder's
# .editorconfig found through them.
folder="$work/Karten äöü 字"
mkdir -p "$folder"
printf '[*.j]\nindent_style = tab\n' >"$folder/.editorconfig"
printf "$script" "x" >"$folder/Zauber ß.j"
run --check "$folder"
expect_status 1 "--check on a folder named outside ASCII"
grep -q "Zauber ß.j" "$work/out" || fail "the name outside ASCII is not shown as UTF-8: $(cat "$work/out")"
run -i "$folder/Zauber ß.j"
expect_status 0 "-i on a name outside ASCII"
printf 'function f takes nothing returns nothing\n\tcall g("x", 1)\nendfunction\n' >"$work/tabbed.j"
cmp -s "$folder/Zauber ß.j" "$work/tabbed.j" || fail "the .editorconfig beside a name outside ASCII was not read"

# Past 260 characters.
long="$work"
while [[ ${#long} -lt 300 ]]; do long="$long/a-folder-with-a-long-name-$RANDOM"; done
mkdir -p "$long"
printf "$script" "x" >"$long/deep.j"
run -i "$long/deep.j"
expect_status 0 "-i past 260 characters"
printf "$formatted" "x" | cmp -s - "$long/deep.j" || fail "a file past 260 characters was not rewritten"
# A folder past 260 characters, walked, with a settings file of its own.
printf "$script" "x" >"$long/deep.j"
printf '[*.j]\nindent_size = 2\n' >"$long/.editorconfig"
run --check "$long"
expect_status 1 "--check of a folder past 260 characters"
grep -q 'deep.j' "$work/out" || fail "the file in a folder past 260 characters was not checked"
run -i "${long%/*}"
expect_status 0 "-i of a folder holding one past 260 characters"
printf "${formatted//    /  }" "x" | cmp -s - "$long/deep.j" ||
  fail "a file in a folder past 260 characters was not rewritten with its settings: $(cat "$long/deep.j")"

# ReplaceFileW keeps the file's attributes; a read-only one is left alone.
printf "$script" "x" >"$work/hidden.j"
"$wine" attrib +h "$(windows_name "$work/hidden.j")" >/dev/null 2>&1
run -i "$work/hidden.j"
expect_status 0 "-i on a hidden file"
"$wine" attrib "$(windows_name "$work/hidden.j")" 2>/dev/null | grep -q ' H ' ||
  fail "the hidden attribute was lost"
printf "$formatted" "x" | cmp -s - "$work/hidden.j" || fail "the hidden file was not rewritten"
[[ -z $(find "$work" -maxdepth 1 -name '.*kovrel-*') ]] || fail "a temporary file was left behind"

printf "$script" "x" >"$work/locked.j"
"$wine" attrib +r "$(windows_name "$work/locked.j")" >/dev/null 2>&1
run -i "$work/locked.j"
expect_status 2 "-i on a read-only file"
grep -q "read-only; left as it is" "$work/err" || fail "read-only: $(cat "$work/err")"
printf "$script" "x" | cmp -s - "$work/locked.j" || fail "the read-only file changed"

# Ctrl-C (Wine passes SIGINT on as the console's Ctrl-C) while a folder is
# rewritten: no temporary file is left, and every file is whole, old or new.
mkdir -p "$work/many"
{
  for i in $(seq 1 4000); do printf "$script" "$i"; done
} >"$work/big.j"
run "$work/big.j"
cp "$work/out" "$work/big-formatted.j"
for i in $(seq 1 300); do cp "$work/big.j" "$work/many/$i.j"; done
"$wine" "$exe" -q -i "$work/many" 2>"$work/err" &
pid=$!
one_done() { ! cmp -s "$work/many/1.j" "$work/big.j"; }
until_true 30 one_done
kill -INT "$pid"
wait "$pid"
status=$?
[[ $status == 58 ]] || fail "Ctrl-C: status $status, not 58 (0xC000013A, STATUS_CONTROL_C_EXIT): $(cat "$work/err")"
[[ -z $(find "$work/many" -name '.*kovrel-*') ]] || fail "Ctrl-C left temporary files"
for file in "$work"/many/*.j; do
  cmp -s "$file" "$work/big.j" || cmp -s "$file" "$work/big-formatted.j" || fail "Ctrl-C left $file half written"
done

# The language server with a document named as VS Code names it on Windows
# (file:///z%3A/...): its .editorconfig is found beside it.
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
mkdir -p "$work/served"
printf '[*.j]\nindent_style = tab\n' >"$work/served/.editorconfig"
uri="file:///z%3A${work// /%20}/served/a.j"
text='function f takes nothing returns nothing\ncall g(1,2)\nendfunction\n'
{
  frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
  frame '{"jsonrpc":"2.0","method":"initialized","params":{}}'
  frame '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"'"$uri"'","languageId":"jass","version":1,"text":"'"$text"'"}}}'
  frame '{"jsonrpc":"2.0","id":2,"method":"textDocument/formatting","params":{"textDocument":{"uri":"'"$uri"'"},"options":{"tabSize":4,"insertSpaces":true}}}'
  frame '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'
  frame '{"jsonrpc":"2.0","method":"exit"}'
} >"$work/lsp.in"
"$wine" "$exe" --lsp <"$work/lsp.in" >"$work/lsp.out" 2>"$work/err"
grep -qF '\tcall g(1, 2)' "$work/lsp.out" ||
  fail "the language server did not read the .editorconfig beside $uri: $(cat "$work/lsp.out" "$work/err")"

run "$work/no such file.j"
expect_status 2 "a file that is not there"
grep -q "no such file.j: cannot read: ." "$work/err" ||
  fail "missing file: $(cat "$work/err")"

finish
