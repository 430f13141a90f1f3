-- Run by lspNeovim.sh inside Neovim: the built-in client on the buffer, as
-- the README's snippet starts it (0.7's form), and the diagnostics it
-- received written one a line to $OUT: line:column:severity message (the
-- message's first line).
local id = vim.lsp.start_client({
  name = 'plavec-lab',
  cmd = { os.getenv('PLAVEC_LAB'), 'lsp' },
  root_dir = vim.fn.getcwd(),
})
vim.lsp.buf_attach_client(0, id)
vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
local lines = {}
for _, d in ipairs(vim.diagnostic.get(0)) do
  local first = d.message:gsub('\n.*', '')
  table.insert(lines, string.format('%d:%d:%d %s', d.lnum + 1, d.col + 1, d.severity, first))
end
vim.fn.writefile(lines, os.getenv('OUT'))
vim.lsp.stop_client(id)
vim.cmd('qa!')
