// What every browser test of the playground shares: Debian's Chromium through
// playwright-core (never a downloaded browser), the page opened from disk,
// and the page's hygiene checked on every page it opens: no console error, no
// uncaught exception, no request for anything but the page's own file.
// A missing browser or page skips the test (exit 77), except under CI=true.

import { closeSync, existsSync, mkdtempSync, openSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export const CHROMIUM = '/usr/bin/chromium';
export const SKIP = 77;

export function skipOrFail(reason) {
  if (process.env.CI === 'true') {
    console.error(`FAIL: ${reason} (CI=true, so this is a failure, not a skip)`);
    process.exit(1);
  }
  console.log(`SKIP: ${reason}`);
  process.exit(SKIP);
}

// Resolves to playwright-core's chromium, or skips where a part is missing.
export async function launch(pagePath) {
  if (!existsSync(CHROMIUM)) skipOrFail(`${CHROMIUM} is missing (scripts/install-deps installs it)`);
  if (!existsSync(pagePath)) skipOrFail(`the page ${pagePath} was not built (cmake --workflow --preset web needs emscripten)`);
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    skipOrFail('npm playwright-core is missing (scripts/install-deps runs npm ci)');
  }
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  return browser;
}

// Opens the page in a fresh context (its own localStorage) and records what
// must not happen. `faults` lists them; check() throws if there are any.
export async function openPage(browser, pagePath, { hash = '', context = null } = {}) {
  // Offline: the page must work from disk with the network off.
  const ctx = context ?? (await browser.newContext({ acceptDownloads: true, offline: true }));
  const page = await ctx.newPage();
  const faults = [];
  const pageUrl = pathToFileURL(pagePath).href;
  page.on('console', (m) => {
    if (m.type() === 'error') faults.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => faults.push(`uncaught: ${e.message}`));
  page.on('request', (r) => {
    const url = r.url();
    if (url.split('#')[0] !== pageUrl && !url.startsWith('blob:')) faults.push(`request: ${url.slice(0, 120)}`);
  });
  await page.goto(pageUrl + hash);
  await page.waitForSelector('body[data-ready=yes]', { timeout: 15000 });
  page.faults = faults;
  return page;
}

export function checkHygiene(page) {
  if (page.faults.length) throw new Error(`the page misbehaved:\n  ${page.faults.join('\n  ')}`);
}

// What a command-line tool writes to standard output (or, with
// `stream: 'stderr'`, to standard error), whatever its exit status. Its
// input, if any, is a file on its standard input, so a tool that stops
// reading early (the debugger at "q") is no error.
export function toolOutput(binary, args, input, stream = 'stdout') {
  let stdin = 'pipe';
  let folder = null;
  if (input !== undefined) {
    folder = mkdtempSync(join(tmpdir(), 'plavec-input-'));
    writeFileSync(join(folder, 'input'), input);
    stdin = openSync(join(folder, 'input'), 'r');
  }
  try {
    const r = spawnSync(binary, args, { encoding: 'utf8', stdio: [stdin, 'pipe', 'pipe'], maxBuffer: 1 << 30 });
    if (r.error) throw r.error;
    return r[stream];
  } finally {
    if (folder !== null) {
      closeSync(stdin);
      rmSync(folder, { recursive: true, force: true });
    }
  }
}

export function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}:\n  page: ${a}\n  tool: ${b}`);
}

export function assert(condition, what) {
  if (!condition) throw new Error(what);
}

// Replaces the editor's text by typing it, as a person would.
export async function typeProgram(page, text) {
  await page.click('.cm-content');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  for (const [i, line] of text.split('\n').entries()) {
    if (i > 0) await page.keyboard.press('Enter');
    await page.keyboard.type(line);
  }
}

export async function editorText(page) {
  return page.$$eval('.cm-line', (lines) => lines.map((l) => l.textContent).join('\n'));
}

// Runs the named tests of `cases` ({name: async (ctx) => ...}); exits 1 on
// the first failure, with its message.
export async function runCases(cases, names, makeContext) {
  const ctx = await makeContext();
  let failed = false;
  for (const name of names) {
    if (!cases[name]) {
      console.error(`no such test: ${name}`);
      process.exit(2);
    }
    try {
      await cases[name](ctx);
      console.log(`ok - ${name}`);
    } catch (e) {
      failed = true;
      console.error(`not ok - ${name}\n${e.stack || e}`);
    }
  }
  await ctx.close();
  process.exit(failed ? 1 : 0);
}
