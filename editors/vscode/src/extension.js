// Starts plavec-lab lsp for the sbn documents of the window and stops it with
// the extension, and debugs sbn programs with plavec-lab dap. Everything the
// language offers comes from the server, the debugger's all from the adapter;
// the highlighting is the grammar's.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  // A machine setting: a folder's settings cannot name the program to run.
  const command = vscode.workspace.getConfiguration('plavec').get('labPath') || 'plavec-lab';
  const server = { command, args: ['lsp'] };
  // The register list for the display names in completion, first with the
  // start and then on each change of the plavec section.
  const shownRegisters = vscode.workspace.getConfiguration('plavec').get('shownRegisters') || '';
  client = new LanguageClient('plavec', 'plavec-lab lsp', server, {
    documentSelector: [{ language: 'sbn' }],
    initializationOptions: { shownRegisters },
    synchronize: { configurationSection: 'plavec' },
  });
  context.subscriptions.push({ dispose: () => client && client.stop() });
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('plavec', {
    createDebugAdapterDescriptor: () => new vscode.DebugAdapterExecutable(command, ['dap']),
  }));
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
