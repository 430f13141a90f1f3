// Builds the extension's installable package, build/plavec-sbn.vsix, offline:
// the folder's files are copied to a staging folder beside the output, the
// client is bundled into it with esbuild from the repository's node_modules
// (so the package needs no npm install of its own), the copyright notice is
// put in as its LICENSE, and vsce packs it without looking for dependencies.
//
// Usage (from anywhere): node editors/vscode/package.mjs [OUT.vsix]
// or, from the repository's root, npm run package:vscode.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const out = path.resolve(process.argv[2] ?? path.join(root, 'build/plavec-sbn.vsix'));
const stage = `${out}.d`;

// What the package holds besides the bundle: everything the manifest points at.
const files = ['package.json', 'README.md', 'language-configuration.json', 'syntaxes'];

fs.rmSync(stage, { recursive: true, force: true });
fs.mkdirSync(stage, { recursive: true });
for (const name of files)
  fs.cpSync(path.join(here, name), path.join(stage, name), { recursive: true });
fs.copyFileSync(path.join(root, 'doc/copyright'), path.join(stage, 'LICENSE'));

const esbuild = await import('esbuild');
await esbuild.build({
  entryPoints: [path.join(here, 'src/extension.js')], bundle: true, platform: 'node',
  format: 'cjs', external: ['vscode'], outfile: path.join(stage, 'dist/extension.js'),
  minify: true, logLevel: 'warning',
});

// The package's manifest is the folder's, with the licence where the package
// holds it; nothing is left to install, so the build script and the private
// flag are of no use there.
const manifest = JSON.parse(fs.readFileSync(path.join(stage, 'package.json'), 'utf8'));
manifest.license = 'SEE LICENSE IN LICENSE';
delete manifest.scripts;
delete manifest.private;
manifest.files = ['dist', ...files.filter((name) => name !== 'package.json'), 'LICENSE'];
fs.writeFileSync(path.join(stage, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);

fs.mkdirSync(path.dirname(out), { recursive: true });
execFileSync(path.join(root, 'node_modules/.bin/vsce'),
  ['package', '--no-dependencies', '--allow-missing-repository', '--out', out],
  { cwd: stage, stdio: ['ignore', 'inherit', 'inherit'] });
fs.rmSync(stage, { recursive: true, force: true });
