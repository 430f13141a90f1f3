// The editor package: the grammar against its fixture (vscode-tmgrammar-test,
// configured by the extension's own package.json, so its grammar contribution
// is what is tested), the extension built with esbuild and loaded with a
// stand-in for the editor's API, and what package.json promises on disk.
// Without the npm packages it is skipped (status 77), except under CI.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const extension = path.join(root, 'editors/vscode');
const bin = (name) => path.join(root, 'node_modules/.bin', name);
let esbuild;
try {
  esbuild = await import('esbuild');
  if (!fs.existsSync(bin('vscode-tmgrammar-test'))) throw new Error('no vscode-tmgrammar-test');
  createRequire(import.meta.url).resolve('vscode-languageclient/node');
} catch (e) {
  console.log(`the npm packages are missing (npm ci): ${e.message}`);
  process.exit(process.env.CI === 'true' ? 1 : 77);
}
const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));

test('the grammar gives every token its scope', () => {
  const out = execFileSync(bin('vscode-tmgrammar-test'),
    ['--config', path.join(extension, 'package.json'), path.join(root, 'editors/tests/*.test.sbn')],
    { cwd: extension, encoding: 'utf8' });
  assert.match(out, /run successfuly/);
});

test('the extension builds, starts plavec-lab lsp for sbn documents and debugs with plavec-lab dap', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'plavec-ext-'));
  const outfile = path.join(dir, 'extension.js');
  const result = await esbuild.build({
    entryPoints: [path.join(extension, 'src/extension.js')], bundle: true, platform: 'node',
    format: 'cjs', external: ['vscode'], outfile, logLevel: 'silent',
  });
  assert.deepEqual(result.errors, []);
  const required = new Set([...fs.readFileSync(outfile, 'utf8').matchAll(/require\("([^"]+)"\)/g)]
    .map((m) => m[1]));
  const builtins = new Set(['child_process', 'crypto', 'fs', 'net', 'os', 'path', 'readline', 'util']);
  for (const name of required) assert.ok(name === 'vscode' || builtins.has(name), name);

  // The editor's API as far as activate reaches: the setting read, and the
  // client made with the server's command; the client itself is stood in for.
  const started = [];
  const adapters = {};
  const require = createRequire(outfile);
  const Module = require('module');
  const load = Module._load;
  const settings = { get: (key) => (key === 'labPath' ? '/opt/plavec-lab' : undefined) };
  Module._load = function (request, ...rest) {
    if (request === 'vscode') {
      return {
        workspace: { getConfiguration: () => settings },
        debug: {
          registerDebugAdapterDescriptorFactory(type, factory) {
            adapters[type] = factory;
            return { dispose() {} };
          },
        },
        DebugAdapterExecutable: class {
          constructor(command, args) { Object.assign(this, { command, args }); }
        },
      };
    }
    if (request.endsWith('vscode-languageclient/node')) {
      return {
        LanguageClient: class {
          constructor(id, name, server, options) { started.push({ id, server, options }); }
          start() { return Promise.resolve(); }
          stop() { return Promise.resolve(); }
        },
      };
    }
    return load.call(this, request, ...rest);
  };
  try {
    // The bundle with the client left out, so the stand-in is the one used.
    const light = path.join(dir, 'light.js');
    await esbuild.build({
      entryPoints: [path.join(extension, 'src/extension.js')], bundle: true, platform: 'node',
      format: 'cjs', external: ['vscode', 'vscode-languageclient/node'], outfile: light,
      logLevel: 'silent',
    });
    const ext = require(light);
    const context = { subscriptions: [] };
    await ext.activate(context);
    assert.deepEqual(started, [{
      id: 'plavec', server: { command: '/opt/plavec-lab', args: ['lsp'] },
      options: { documentSelector: [{ language: 'sbn' }], initializationOptions: { shownRegisters: '' },
        synchronize: { configurationSection: 'plavec' } },
    }]);
    assert.deepEqual({ ...adapters.plavec.createDebugAdapterDescriptor({}) },
      { command: '/opt/plavec-lab', args: ['dap'] });
    assert.equal(context.subscriptions.length, 2);
    await ext.deactivate();
  } finally {
    Module._load = load;
    fs.rmSync(dir, { recursive: true });
  }
});

test('package.json promises what is there', () => {
  assert.equal(manifest.main, './dist/extension.js');
  assert.match(manifest.scripts.build, /--outfile=dist\/extension\.js/);
  const [language] = manifest.contributes.languages;
  assert.deepEqual(language.extensions, ['.sbn']);
  const config = JSON.parse(fs.readFileSync(path.join(extension, language.configuration), 'utf8'));
  assert.equal(config.comments, undefined);  // the language has none
  const [grammar] = manifest.contributes.grammars;
  const tm = JSON.parse(fs.readFileSync(path.join(extension, grammar.path), 'utf8'));
  assert.equal(tm.scopeName, grammar.scopeName);
  const labPath = manifest.contributes.configuration.properties['plavec.labPath'];
  assert.equal(labPath.scope, 'machine');
  assert.deepEqual(manifest.capabilities.untrustedWorkspaces.restrictedConfigurations,
    ['plavec.labPath']);
  // The debugger: gutter breakpoints in sbn files, and launch attributes that
  // plavec-lab dap reads.
  assert.deepEqual(manifest.contributes.breakpoints, [{ language: 'sbn' }]);
  const [debuggerType] = manifest.contributes.debuggers;
  assert.equal(debuggerType.type, 'plavec');
  assert.ok(manifest.activationEvents.includes('onDebugResolve:plavec'));
  const launch = debuggerType.configurationAttributes.launch;
  assert.deepEqual(launch.required, ['program']);
  assert.deepEqual(Object.keys(launch.properties).sort(),
    ['initialValues', 'limit', 'program', 'shownRegisters', 'stopOnEntry', 'traceLines']);
  for (const config of [...debuggerType.initialConfigurations,
    ...debuggerType.configurationSnippets.map((s) => s.body)])
    assert.equal(config.type, 'plavec');
});

// The lowest version a range such as ^1.91.0 or >=1.82 allows, as [major, minor, patch].
function lowest(range) {
  const m = /(\d+)\.(\d+)\.(\d+)/.exec(range);
  assert.ok(m, range);
  return m.slice(1).map(Number);
}
const older = (a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2];

test('the .vsix a student installs holds the manifest, grammar, client and licence', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'plavec-vsix-'));
  try {
    const vsix = path.join(dir, 'plavec-sbn.vsix');
    execFileSync(process.execPath, [path.join(extension, 'package.mjs'), vsix],
      { stdio: ['ignore', 'ignore', 'inherit'] });
    const unzipped = path.join(dir, 'x');
    execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])',
      vsix, unzipped]);
    const inside = (name) => path.join(unzipped, 'extension', name);
    const packed = JSON.parse(fs.readFileSync(inside('package.json'), 'utf8'));
    for (const key of ['name', 'publisher', 'version', 'contributes', 'activationEvents'])
      assert.deepEqual(packed[key], manifest[key], key);
    assert.ok(fs.existsSync(inside(packed.main)), packed.main);
    const [grammar] = packed.contributes.grammars;
    assert.deepEqual(JSON.parse(fs.readFileSync(inside(grammar.path), 'utf8')),
      JSON.parse(fs.readFileSync(path.join(extension, grammar.path), 'utf8')));
    assert.ok(fs.existsSync(inside(packed.contributes.languages[0].configuration)));
    // The client is in the bundle, not left for an npm install the package never gets.
    const bundle = fs.readFileSync(inside(packed.main), 'utf8');
    assert.doesNotMatch(bundle, /require\("vscode-languageclient/);
    assert.match(bundle, /textDocument\/didOpen/);
    // The licence travels inside the package, not as a path outside it.
    const xml = fs.readFileSync(path.join(unzipped, 'extension.vsixmanifest'), 'utf8');
    const licence = /<License>([^<]+)<\/License>/.exec(xml);
    assert.ok(licence, 'the manifest names a licence');
    assert.equal(fs.readFileSync(path.join(unzipped, licence[1]), 'utf8'),
      fs.readFileSync(path.join(root, 'doc/copyright'), 'utf8'));
    // The editor may not be older than what the bundled client was built for.
    const client = JSON.parse(fs.readFileSync(
      path.join(root, 'node_modules/vscode-languageclient/package.json'), 'utf8'));
    assert.ok(older(lowest(packed.engines.vscode), lowest(client.engines.vscode)) >= 0,
      `engines.vscode ${packed.engines.vscode} is older than the client's ${client.engines.vscode}`);
    assert.match(xml, new RegExp(`Code\\.Engine" Value="\\${packed.engines.vscode}"`));
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
});
