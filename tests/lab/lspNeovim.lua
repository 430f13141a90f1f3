-- Run by lspNeovim.sh inside Neovim: the built-in client on the buffer, as
-- the README's snippet starts it (0.7's form). Written one a line to $OUT:
-- the diagnostics it received (line:column:severity message, the message's
-- first line); the quick fix of the first, applied, and the line it leaves
-- with the count of diagnostics then, and so for three more; a rename of a
-- label that a line which does not load jumps to, applied, and the lines it
-- leaves; the signature help's active parameter on that line.
local out = {}
local function note(line) table.insert(out, line) end
local function finish()
  vim.fn.writefile(out, os.getenv('OUT'))
  vim.cmd('qa!')
end

local id = vim.lsp.start_client({
  name = 'plavec-lab',
  cmd = { os.getenv('PLAVEC_LAB'), 'lsp' },
  root_dir = vim.fn.getcwd(),
})
vim.lsp.buf_attach_client(0, id)
local client = vim.lsp.get_client_by_id(id)
vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
for _, d in ipairs(vim.diagnostic.get(0)) do
  local first = d.message:gsub('\n.*', '')
  note(string.format('%d:%d:%d %s', d.lnum + 1, d.col + 1, d.severity, first))
end

-- The quick fix, as the client's code action would apply it.
local uri = vim.uri_from_bufnr(0)
local d = vim.diagnostic.get(0)[1]
if d == nil then return finish() end
local params = {
  textDocument = { uri = uri },
  range = { start = { line = d.lnum, character = d.col }, ['end'] = { line = d.end_lnum, character = d.end_col } },
  context = { diagnostics = { d.user_data.lsp } },  -- the diagnostic as the server sent it
}
local answers = vim.lsp.buf_request_sync(0, 'textDocument/codeAction', params, 5000) or {}
local actions = (answers[id] or {}).result or {}
if actions[1] == nil then
  note('no quick fix')
  return finish()
end
vim.lsp.util.apply_workspace_edit(actions[1].edit, client.offset_encoding)
vim.wait(5000, function() return #vim.diagnostic.get(0) == 0 end, 20)
note(string.format('fix "%s": %s; %d', actions[1].title, vim.api.nvim_buf_get_lines(0, d.lnum, d.lnum + 1, true)[1],
  #vim.diagnostic.get(0)))

-- Fixes whose edits the client must place with care: several on a line after
-- characters of two and four UTF-16 code units, one across a line end, one
-- over the bytes of a byte-order mark.
for _, lines in ipairs({
  { 'sbn r1,\194\160\240\159\152\128\226\136\146' .. '1, 1' },
  { 'zanka:', '  sbn r1, r1, 1, zanka' },
  { '\239\187\191sbn r1, r1, 1' },
}) do
  vim.api.nvim_buf_set_lines(0, 0, -1, true, lines)
  vim.wait(5000, function() return #vim.diagnostic.get(0) > 0 end, 20)
  local fault = vim.diagnostic.get(0)[1]
  local got = {}
  if fault ~= nil then
    got = (vim.lsp.buf_request_sync(0, 'textDocument/codeAction', {
      textDocument = { uri = uri },
      range = { start = { line = fault.lnum, character = fault.col }, ['end'] = { line = fault.end_lnum, character = fault.end_col } },
      context = { diagnostics = { fault.user_data.lsp } },
    }, 5000) or {})[id] or {}
  end
  local action = (got.result or {})[1]
  if action == nil then
    note('no quick fix for ' .. lines[1])
  else
    vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
    vim.wait(5000, function() return #vim.diagnostic.get(0) == 0 end, 20)
    note(string.format('fix "%s": %s; %d', action.title,
      table.concat(vim.api.nvim_buf_get_lines(0, 0, -1, true), ' | '), #vim.diagnostic.get(0)))
  end
end

-- A rename of zanka, which line 2 (r300 out of range) jumps to.
vim.api.nvim_buf_set_lines(0, 0, -1, true, { 'zanka: sbn r1, r1, 1', 'sbn r300, 1, 1, zanka' })
vim.wait(5000, function() return #vim.diagnostic.get(0) > 0 end, 20)
answers = vim.lsp.buf_request_sync(0, 'textDocument/rename',
  { textDocument = { uri = uri }, position = { line = 0, character = 2 }, newName = 'krog' }, 5000) or {}
local edit = (answers[id] or {}).result
if edit == nil then
  note('no rename: ' .. vim.inspect((answers[id] or {}).err))
else
  vim.lsp.util.apply_workspace_edit(edit, client.offset_encoding)
  note('rename: ' .. table.concat(vim.api.nvim_buf_get_lines(0, 0, -1, true), ' | '))
end

-- After "sbn r300, 1, ": the third operand (c) goes there.
answers = vim.lsp.buf_request_sync(0, 'textDocument/signatureHelp',
  { textDocument = { uri = uri }, position = { line = 1, character = 13 } }, 5000) or {}
local help = (answers[id] or {}).result
if help == nil then
  note('no signature')
else
  local sig = help.signatures[1]
  local p = sig.parameters[help.activeParameter + 1].label
  note(string.format('signature %s: %s', sig.label, sig.label:sub(p[1] + 1, p[2])))
end
vim.lsp.stop_client(id)
finish()
