-- Run by neovim_test.sh in a headless Neovim: the shipped configuration starts plinkfold-lsp
-- for a song, and what Neovim received is written to a JSON file for the script to check.
-- Arguments (globals): Editors (editors/neovim), Server, Song, Out.
vim.opt.runtimepath:prepend(Editors)
require('plinkfold').setup({ cmd = { Server } })
vim.cmd('edit ' .. vim.fn.fnameescape(Song))

local result = { diagnostics = {}, attached = false }
local function finish()
  vim.fn.writefile({ vim.fn.json_encode(result) }, Out)
  vim.cmd('qall!')
end

local ok = vim.wait(15000, function() return #vim.diagnostic.get(0) > 0 end, 50)
result.attached = #vim.lsp.buf_get_clients(0) > 0
if not ok then finish() return end
for _, d in ipairs(vim.diagnostic.get(0)) do
  local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)
  table.insert(result.diagnostics, { line = d.lnum, col = d.col, code = code, message = d.message })
end

local function at(line, character)
  return { textDocument = { uri = vim.uri_from_bufnr(0) }, position = { line = line, character = character } }
end
local function ask(method, params)
  local answers = vim.lsp.buf_request_sync(0, method, params, 10000) or {}
  for _, a in pairs(answers) do
    if a.result then return a.result end
  end
  return vim.NIL
end
result.hover = ask('textDocument/hover', at(Hover[1], Hover[2]))
result.definition = ask('textDocument/definition', at(Definition[1], Definition[2]))
finish()
