-- plinkfold-lsp in Neovim (0.7 or later), with the built-in client (vim.lsp).
-- Put editors/neovim on the runtime path and call require('plinkfold').setup() from init.lua;
-- docs/editors.md shows how.
local M = {}

local clients = {} -- by folder, where vim.lsp.start is missing (Neovim before 0.8)

local function start(buf, config)
  local name = vim.api.nvim_buf_get_name(buf)
  local root = vim.fn.fnamemodify(name, ':p:h')
  if vim.lsp.start then
    vim.lsp.start({ name = 'plinkfold', cmd = config.cmd, root_dir = root }, { bufnr = buf })
    return
  end
  local id = clients[root]
  if not id or vim.lsp.client_is_stopped(id) then
    id = vim.lsp.start_client({ name = 'plinkfold', cmd = config.cmd, root_dir = root })
    clients[root] = id
  end
  if id then vim.lsp.buf_attach_client(buf, id) end
end

-- Runs one of the server's commands on the current buffer.
local function command(name, extra)
  local uri = vim.uri_from_bufnr(0)
  local arguments = { uri }
  if extra then table.insert(arguments, extra) end
  vim.lsp.buf_request(0, 'workspace/executeCommand', { command = name, arguments = arguments },
    function(err, result)
      if err then
        vim.notify('plinkfold: ' .. err.message, vim.log.levels.WARN)
      elseif result and result.file then
        vim.notify('plinkfold: wrote ' .. result.file)
      end
    end)
end

-- opts.cmd: the server's command line (default { 'plinkfold-lsp' }).
function M.setup(opts)
  opts = opts or {}
  local config = { cmd = opts.cmd or { 'plinkfold-lsp' } }
  local group = vim.api.nvim_create_augroup('plinkfold', { clear = true })
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    group = group, pattern = '*.mml',
    callback = function() vim.bo.filetype = 'mml' end,
  })
  vim.api.nvim_create_autocmd('FileType', {
    group = group, pattern = 'mml',
    callback = function(args)
      vim.bo[args.buf].commentstring = '; %s'
      start(args.buf, config)
    end,
  })
  vim.api.nvim_create_user_command('PlinkfoldPlay', function() command('plinkfold.play') end, {})
  vim.api.nvim_create_user_command('PlinkfoldPlayHere', function()
    local cursor = vim.api.nvim_win_get_cursor(0)
    command('plinkfold.playFromCursor', { line = cursor[1] - 1, character = cursor[2] })
  end, {})
  vim.api.nvim_create_user_command('PlinkfoldStop', function()
    vim.lsp.buf_request(0, 'workspace/executeCommand', { command = 'plinkfold.stop' }, function() end)
  end, {})
  vim.api.nvim_create_user_command('PlinkfoldExportWav', function() command('plinkfold.exportWav') end, {})
  vim.api.nvim_create_user_command('PlinkfoldExportVgm', function() command('plinkfold.exportVgm') end, {})
end

return M
