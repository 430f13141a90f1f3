// Builds the playground as one self-contained HTML file: the page's modules
// bundled by esbuild together with the WebAssembly module (a single .js file
// with the module inside) and the examples, then inlined with the styles
// into page.html. The worker that runs the long work (worker.js) is bundled
// first and goes into the page as text.
//
//   node web/build.mjs --module build/web/plavec.js --out build/web/plavec.html

import { build } from 'esbuild';
import { readFileSync, readdirSync, writeFileSync, mkdirSync, statSync } from 'node:fs';
import { dirname, join, resolve, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
// The page with the module's code twice (the page's and its worker's copy,
// about 70 KB each) and its WebAssembly bytes once.
const MAX_BYTES = 1.75 * 1024 * 1024;

function option(name) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) {
    console.error(`usage: node web/build.mjs --module PLAVEC_JS --out PAGE_HTML`);
    process.exit(2);
  }
  return resolve(process.argv[i + 1]);
}

const modulePath = option('--module');
const outPath = option('--out');

// The command lines of examples/README.md ("plavec examples/X.txt LISTS"),
// the first for each program, so an example opens with its documented lists.
function readmeLists() {
  const lists = new Map();
  const readme = readFileSync(join(root, 'examples', 'README.md'), 'utf8');
  for (const m of readme.matchAll(/^ {4}plavec (examples\/\S+\.txt)((?: \S+){0,2})\s*$/gm)) {
    const name = m[1].slice('examples/'.length);
    if (lists.has(name)) continue;
    const args = m[2].trim() === '' ? [] : m[2].trim().split(' ');
    lists.set(name, { initList: args[0] ?? null, printList: args[1] ?? null });
  }
  return lists;
}

function examples() {
  const lists = readmeLists();
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir).sort()) {
      const path = join(dir, entry);
      if (statSync(path).isDirectory()) walk(path);
      else if (entry.endsWith('.txt')) found.push(path);
    }
  };
  walk(join(root, 'examples'));
  return found.map((path) => {
    const name = relative(join(root, 'examples'), path);
    const casesPath = path.replace(/\.txt$/, '.cases');
    let cases = '';
    try {
      cases = readFileSync(casesPath, 'utf8');
    } catch {
      // A program without cases.
    }
    const documented = lists.get(name);
    let initList = documented ? documented.initList : null;
    if (!documented && cases) {
      const first = cases.split('\n').find((line) => line.includes('=>') && !line.trimStart().startsWith('#'));
      if (first) initList = first.slice(0, first.indexOf('=>')).trim();
    }
    return {
      name,
      source: readFileSync(path, 'utf8'),
      cases,
      initList,
      printList: documented ? documented.printList : null,
    };
  });
}

// The module file without its WebAssembly bytes, and the bytes (base64):
// the page compiles them once and gives the compiled module to its worker
// (moduleFactory.js), so the bytes are in the page once although the
// module's code is in it twice.
const WASM_URI = /"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/;
const moduleText = readFileSync(modulePath, 'utf8');
const wasmMatch = moduleText.match(WASM_URI);
if (!wasmMatch) {
  console.error(`${modulePath}: no WebAssembly bytes inside (is it built with -sSINGLE_FILE=1?)`);
  process.exit(1);
}
const strippedModule = moduleText.replace(WASM_URI, () => '"data:application/octet-stream;base64,"');

const plugin = (workerSource) => ({
  name: 'plavec',
  setup(b) {
    b.onResolve({ filter: /^plavec-(examples|wasm-bytes|worker-source)$/ }, (a) => ({ path: a.path, namespace: 'plavec' }));
    b.onLoad({ filter: /.*/, namespace: 'plavec' }, (a) => {
      const value = { 'plavec-examples': () => examples(), 'plavec-wasm-bytes': () => wasmMatch[1], 'plavec-worker-source': () => workerSource };
      return { contents: `export default ${JSON.stringify(value[a.path]())};`, loader: 'js' };
    });
    b.onResolve({ filter: /^plavec-wasm-module$/ }, () => ({ path: 'plavec-wasm-module', namespace: 'plavec-module' }));
    b.onLoad({ filter: /.*/, namespace: 'plavec-module' }, () => ({ contents: strippedModule, loader: 'js' }));
  },
});

const bundleOf = async (entry, workerSource) => (await build({
  entryPoints: [join(here, entry)],
  bundle: true,
  write: false,
  format: 'iife',
  target: 'chrome100',
  minify: true,
  legalComments: 'none',
  charset: 'utf8',
  plugins: [plugin(workerSource)],
  // The module's Node.js paths never run in a page.
  external: ['fs', 'path', 'crypto', 'url', 'module', 'worker_threads'],
  define: { 'import.meta.url': '"file:///plavec.js"' },
  logLevel: 'warning',
})).outputFiles[0].text;

// The worker's script goes into the page as text, started from a Blob.
const bundle = { outputFiles: [{ text: await bundleOf('main.js', await bundleOf('worker.js', '')) }] };

const script = bundle.outputFiles[0].text.replace(/<\/(script)/gi, '<\\/$1');
const style = readFileSync(join(here, 'style.css'), 'utf8');
const html = readFileSync(join(here, 'page.html'), 'utf8')
  .replace('/*STYLE*/', () => style)
  .replace('/*SCRIPT*/', () => script);

mkdirSync(dirname(outPath), { recursive: true });
writeFileSync(outPath, html);
const size = Buffer.byteLength(html);
console.log(`${relative(process.cwd(), outPath)}: ${size} bytes`);
if (size > MAX_BYTES) {
  console.error(`the page is ${size} bytes, more than ${MAX_BYTES}`);
  process.exit(1);
}
