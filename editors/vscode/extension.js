// The plinkfold MML extension: starts plinkfold-lsp for .mml files through the language
// client, and binds the server's play and export commands to the editor's commands.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const server = vscode.workspace.getConfiguration('plinkfold').get('server') || 'plinkfold-lsp';
  client = new LanguageClient(
    'plinkfold',
    'plinkfold MML',
    { command: server, args: ['--stdio'] },
    { documentSelector: [{ scheme: 'file', language: 'mml' }] });
  // The server offers these commands itself; the editor's own commands pass it the song and
  // the cursor.
  const run = (command, withCursor) => async () => {
    const editor = vscode.window.activeTextEditor;
    if (!editor || editor.document.languageId !== 'mml') return;
    const args = [editor.document.uri.toString()];
    if (withCursor) {
      const at = editor.selection.active;
      args.push({ line: at.line, character: at.character });
    }
    try {
      const result = await client.sendRequest('workspace/executeCommand', { command, arguments: args });
      if (result && result.file) vscode.window.showInformationMessage('Wrote ' + result.file);
    } catch (e) {
      vscode.window.showWarningMessage('plinkfold: ' + e.message);
    }
  };
  for (const [name, cursor] of [['play', false], ['playFromCursor', true], ['exportWav', false], ['exportVgm', false]])
    context.subscriptions.push(vscode.commands.registerCommand('plinkfold.' + name + '.editor', run('plinkfold.' + name, cursor)));
  context.subscriptions.push(vscode.commands.registerCommand('plinkfold.stop.editor', async () => {
    await client.sendRequest('workspace/executeCommand', { command: 'plinkfold.stop', arguments: [] });
  }));
  client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
