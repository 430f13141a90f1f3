// The playground's speed in headless Chromium (Debian's), as ratios within
// one run:
//   page-open  opening the page from disk to its first result on screen (the
//              default example run), in ms
//   page-run   a 1,000,000-step run: pressing Run until the outcome and the
//              charts are shown, against the WebAssembly `run` alone on the
//              same program in the same browser (a bare page of the module)
// Usage: node bench/pageBench.mjs --page PLAVEC_HTML --module PLAVEC_JS [RUNS]

import { build } from 'esbuild';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { pathToFileURL, fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { deflateRawSync } from 'node:zlib';

const args = process.argv.slice(2);
const opt = (name) => resolve(args.splice(args.indexOf(name), 2)[1]);
const PAGE = opt('--page');
const MODULE = opt('--module');
const RUNS = Number(args[0] ?? 3);
const here = dirname(fileURLToPath(import.meta.url));

// Exactly 1,000,000 steps: r1 counts down from 500000, two steps a round.
const PROGRAM = 'loop: sbn r1, r1, 1\nsbn r2, 0, r1, loop\n';
const INIT = '1=500000';

const work0 = { source: PROGRAM, initList: INIT, printList: null, limit: '', cases: '' };
const LINK = '#w=' + deflateRawSync(Buffer.from(JSON.stringify(work0))).toString('base64url');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const work = mkdtempSync(join(tmpdir(), 'plavec-page-bench-'));

// A bare page of the module: times `run` on the program.
async function probePage() {
  const entry = join(work, 'probe.js');
  writeFileSync(entry, `
    import factory from ${JSON.stringify(MODULE)};
    import { createPlavec } from ${JSON.stringify(join(here, '..', 'web', 'plavec.mjs'))};
    window.timeRun = async (source, init) => {
      const api = await createPlavec(factory);
      api.run(source, init, 1000000);
      const t0 = performance.now();
      const r = api.run(source, init, 1000000);
      const ms = performance.now() - t0;
      return { ms, outcome: r.json.outcome, steps: r.json.steps };
    };`);
  const out = await build({
    entryPoints: [entry], bundle: true, write: false, format: 'iife', minify: true,
    external: ['fs', 'path', 'crypto', 'url', 'module', 'worker_threads'],
    define: { 'import.meta.url': '"file:///plavec.js"' }, logLevel: 'error',
  });
  const path = join(work, 'probe.html');
  writeFileSync(path, `<!DOCTYPE html><meta charset="utf-8"><title>probe</title><script>${out.outputFiles[0].text.replace(/<\/script/gi, '<\\/script')}</script>`);
  return pathToFileURL(path).href;
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const opens = [];
  for (let i = 0; i < RUNS; i++) {
    const page = await browser.newPage();
    const t0 = Date.now();
    await page.goto(pathToFileURL(PAGE).href);
    await page.waitForSelector('body[data-ready=yes]');
    opens.push(Date.now() - t0);
    await page.close();
  }

  const probe = await probePage();
  const bare = [];
  const shown = [];
  const traced = [];
  for (let i = 0; i < RUNS; i++) {
    const p = await browser.newPage();
    await p.goto(probe);
    bare.push((await p.evaluate(([s, l]) => window.timeRun(s, l), [PROGRAM, INIT])).ms);
    await p.close();

    // The program comes in a link, as a teacher would send it.
    const page = await browser.newPage();
    await page.goto(pathToFileURL(PAGE).href + LINK);
    await page.waitForSelector('body[data-ready=yes]');
    await page.waitForSelector('body[data-run=done]');
    const times = await page.evaluate(() => new Promise((done) => {
      const t0 = performance.now();
      const marks = {};
      new MutationObserver(() => {
        const stage = document.body.dataset.run;
        if (!(stage in marks)) marks[stage] = performance.now() - t0;
        if (stage === 'done') done(marks);
      }).observe(document.body, { attributes: true, attributeFilter: ['data-run'] });
      document.getElementById('run').click();
    }));
    shown.push(times.charted);
    traced.push(times.done);
    await page.close();
  }
  const b = median(bare);
  const s = median(shown);
  console.log(`${'workload'.padEnd(9)} ${'page ms'.padStart(10)} ${'wasm ms'.padStart(10)} ${'ratio'.padStart(8)}`);
  console.log(`${'page-open'.padEnd(9)} ${median(opens).toFixed(0).padStart(10)} ${'-'.padStart(10)} ${'-'.padStart(8)}  to the first result shown`);
  console.log(`${'page-run'.padEnd(9)} ${s.toFixed(0).padStart(10)} ${b.toFixed(0).padStart(10)} ${(s / b).toFixed(2).padStart(8)}  1,000,000 steps to outcome and charts; with the trace loaded ${median(traced).toFixed(0)} ms`);
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
