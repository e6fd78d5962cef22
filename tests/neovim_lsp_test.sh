#!/usr/bin/env bash
# kovrel-format --lsp through a real editor's client, set up as the README
# tells users to: headless Neovim with the README's init.lua (the block for
# Neovim 0.7, Debian 12's) opens a script, saves it (which formats it through
# its own LSP client), and shows the diagnostic of a second script at the
# right line.
# Usage: neovim_lsp_test.sh KOVREL-FORMAT README
set -euo pipefail

formatter=$1
readme=$2
if ! command -v nvim >/dev/null 2>&1; then
  echo "nvim is not installed (Debian: neovim); skipped"
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Tabs from the script's .editorconfig, which only the document's path finds.
printf 'root = true\n[*.j]\nindent_style = tab\n' > "$dir/.editorconfig"
cat > "$dir/format.j" <<'JASS'
globals
integer count=0
endglobals
function Tick takes nothing returns nothing
set count=count+1
if count>10 then
call BJDebugMsg("ten")
endif
endfunction
JASS
cat > "$dir/open.j" <<'JASS'
function Tick takes nothing returns nothing
    loop
        exitwhen true
    endloop
    if true then
        call BJDebugMsg("no endif")
endfunction
JASS
# Without a final line break: Neovim writes one itself, and formatting must
# not leave an empty line for it to write after.
printf '%s' "$(cat "$dir/format.j")" > "$dir/format.j"
"$formatter" "$dir/format.j" > "$dir/expected.j"

# The README's configuration, its indentation taken off; kovrel-format is
# found on the PATH, as there.
sed -n '/<!-- neovim 0.7 begin -->/,/<!-- neovim 0.7 end -->/p' "$readme" |
  grep -v '^<!--' | sed 's/^    //' > "$dir/init.lua"
grep -q "start_client" "$dir/init.lua" || { echo "no Neovim 0.7 block in $readme"; exit 1; }
export PATH="$(cd "$(dirname "$formatter")" && pwd):$PATH"

cat > "$dir/test.lua" <<'LUA'
local dir = os.getenv('KOVREL_DIR')
local result = io.open(dir .. '/result', 'w')

-- Opens a file as a user does and waits until the README's autocommand has
-- attached the server to it.
local function open(name)
  vim.cmd('edit ' .. dir .. '/' .. name)
  local buffer = vim.api.nvim_get_current_buf()
  assert(vim.wait(10000, function()
    for _, client in pairs(vim.lsp.buf_get_clients(buffer)) do
      if client.initialized then return true end
    end
    return false
  end, 10), 'the server did not start')
  return buffer
end

local ok, err = pcall(function()
  open('format.j')
  vim.cmd('write')

  local buffer = open('open.j')
  assert(vim.wait(10000, function() return #vim.diagnostic.get(buffer) > 0 end, 10),
         'no diagnostics came')
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    result:write(string.format('%d %s\n', d.lnum + 1, d.message))
  end
end)
if not ok then result:write('error: ' .. tostring(err) .. '\n') end
result:close()
vim.cmd(ok and 'qall!' or 'cquit! 1')
LUA

status=0
KOVREL_DIR=$dir timeout 120 \
  nvim --headless --clean -n -u "$dir/init.lua" -c "luafile $dir/test.lua" > "$dir/nvim.log" 2>&1 ||
  status=$?
if [[ $status -ne 0 ]]; then
  echo "Neovim failed ($status):"; cat "$dir/nvim.log" "$dir/result" 2>/dev/null || true
  exit 1
fi

if ! cmp -s "$dir/format.j" "$dir/expected.j"; then
  echo "the file Neovim wrote is not what kovrel-format gives:"
  diff -u "$dir/expected.j" "$dir/format.j" || true
  exit 1
fi
grep -q $'^\tset count = count + 1$' "$dir/format.j" || { echo "no tab from .editorconfig"; exit 1; }

expected='5 if without endif'
if [[ "$(cat "$dir/result")" != "$expected" ]]; then
  echo "diagnostics: expected '$expected', got:"; cat "$dir/result"
  exit 1
fi
echo "Neovim formatted the script as kovrel-format does and showed: $expected"
