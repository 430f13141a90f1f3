// What the WebAssembly tests share: the module and the native binaries they
// are compared with, files for the native side, random programs and lists,
// and the comparison that reports the first differing line.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { createPlavec } from '../../web/plavec.mjs';

export const SKIP = 77;

// Options from the command line: --module PATH --plavec PATH --lab PATH.
export function options(argv = process.argv.slice(2)) {
  const o = { rest: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i].startsWith('--')) o[argv[i].slice(2)] = argv[++i];
    else o.rest.push(argv[i]);
  }
  return o;
}

// Without the module (emscripten missing) a test is skipped, saying so; under
// CI it fails, since there nothing may be missing.
export async function loadPlavec(modulePath) {
  if (!modulePath || !fs.existsSync(modulePath)) {
    const why = `the WebAssembly module ${modulePath} is not built (emscripten missing?)`;
    if (process.env.CI === 'true') {
      console.error(`FAIL: ${why}`);
      process.exit(1);
    }
    console.log(`SKIP: ${why}`);
    process.exit(SKIP);
  }
  const factory = (await import(pathToFileURL(path.resolve(modulePath)).href)).default;
  return { plavec: await createPlavec(factory), factory };
}

export function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'plavec-wasm-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

let inputFolder = null;

// A native run in cwd: status and both outputs as bytes. Its input, if any,
// is a file on its standard input, so a child that stops reading early (a
// debugger at "q", or one refusing its lists) is no error.
export function native(binary, args, cwd, input) {
  let stdin = 'pipe';
  if (input !== undefined) {
    inputFolder ??= tempDir();
    const file = path.join(inputFolder, 'input');
    fs.writeFileSync(file, input);
    stdin = fs.openSync(file, 'r');
  }
  try {
    const r = spawnSync(binary, args, { cwd, stdio: [stdin, 'pipe', 'pipe'], maxBuffer: 1 << 30 });
    if (r.error) throw r.error;
    return { status: r.status, stdout: r.stdout, stderr: r.stderr };
  } finally {
    if (stdin !== 'pipe') fs.closeSync(stdin);
  }
}

function firstDifference(want, got) {
  const a = Buffer.from(want).toString('latin1').split('\n');
  const b = Buffer.from(got).toString('latin1').split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); i++)
    if (a[i] !== b[i]) return `line ${i + 1}\n  native: ${JSON.stringify(a[i])}\n  wasm:   ${JSON.stringify(b[i])}`;
  return 'no line differs';
}

let failures = 0;
let compared = 0;

// Records a failure when the native result and the module's differ in a
// byte of either output or in the status.
export function same(what, nat, wasm) {
  compared++;
  const problems = [];
  if (nat.status !== wasm.status) problems.push(`status native ${nat.status}, wasm ${wasm.status}`);
  if (Buffer.compare(Buffer.from(nat.stdout), Buffer.from(wasm.stdoutBytes ?? wasm.stdout)) !== 0)
    problems.push(`stdout differs at ${firstDifference(nat.stdout, wasm.stdoutBytes ?? wasm.stdout)}`);
  if (Buffer.compare(Buffer.from(nat.stderr), Buffer.from(wasm.stderrBytes ?? wasm.stderr)) !== 0)
    problems.push(`stderr differs at ${firstDifference(nat.stderr, wasm.stderrBytes ?? wasm.stderr)}`);
  if (problems.length > 0) fail(`${what}: ${problems.join('; ')}`);
}

export function check(cond, what) {
  compared++;
  if (!cond) fail(what);
}

export function fail(what) {
  failures++;
  if (failures <= 20) console.error(`FAIL ${what}`);
}

export function finish(label) {
  console.log(`${label}: ${compared} comparisons, ${failures} failed`);
  process.exit(failures === 0 && compared > 0 ? 0 : 1);
}

// A seeded random source (mulberry32), so a failure can be repeated.
export function random(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (n) => Math.floor(next() * n);
  return { pick, of: (list) => list[pick(list.length)], chance: (p) => next() < p };
}

const EXTREMES = ['2147483647', '-2147483648', '1000000000', '-1000000000', '65536'];

// A random program of 1..8 lines on r1..r6: register or constant operands
// (some at the ends of the 32-bit range, so that subtractions wrap), jumps
// forwards and backwards to labels, comments and blank lines; now and then
// a fault for the parser (a missing operand, an unknown label, r0).
export function randomProgram(rnd) {
  const n = 1 + rnd.pick(8);
  const labels = Array.from({ length: n }, (_, i) => (rnd.chance(0.6) ? `L${i}` : null));
  if (!labels.some((l) => l)) labels[rnd.pick(n)] = `L${rnd.pick(n)}x`;
  const named = labels.filter((l) => l);
  const reg = () => `r${1 + rnd.pick(6)}`;
  const operand = () => {
    if (rnd.chance(0.55)) return reg();
    if (rnd.chance(0.15)) return rnd.of(EXTREMES);
    return String(rnd.pick(9) - 4);
  };
  let src = '';
  for (let i = 0; i < n; i++) {
    if (rnd.chance(0.08)) src += rnd.chance(0.5) ? '\n' : '# opomba\n';
    let line = `${labels[i] ? labels[i] + ': ' : ''}${rnd.chance(0.9) ? 'sbn' : 'SBN'} ${reg()}, ${operand()}, ${operand()}`;
    if (rnd.chance(0.6)) line += `, ${rnd.of(named)}`;
    if (rnd.chance(0.1)) line += ' ; opomba';
    src += line + (rnd.chance(0.05) ? '\r\n' : '\n');
  }
  if (rnd.chance(0.04)) src += rnd.of(['sbn r1, r2\n', 'sbn r0, 1, 1\n', 'sbn r1, 1, 1, nikjer\n', 'x: y: sbn r1, 1, 1\n', 'sbn r257, 1, 1\n']);
  return src;
}

// An initial-values list ("1=5,2-3=-7"), a print list ("1-3,4=ime"), or
// now and then null (absent), "" (empty), or one with an unreadable item.
export function randomList(rnd, withValues) {
  if (rnd.chance(0.15)) return null;
  if (rnd.chance(0.05)) return '';
  const items = [];
  for (let k = 1 + rnd.pick(4); k > 0; k--) {
    const a = 1 + rnd.pick(6);
    const range = rnd.chance(0.3) ? `${a}-${a + rnd.pick(3)}` : String(a);
    if (withValues) items.push(`${range}=${rnd.chance(0.2) ? rnd.of(EXTREMES) : rnd.pick(21) - 10}`);
    else items.push(rnd.chance(0.3) ? `${a}=${rnd.of(['ime', 'x', 'vsota', 'a_b'])}` : range);
  }
  if (rnd.chance(0.03)) items.push(rnd.of(['x', '1=', '=5', '1-', '300=1', '0=1']));
  return items.join(rnd.chance(0.85) ? ',' : ';');
}

// The native arguments for the lists: an absent list is left out; the
// simulator has a print list only after an initial-values list.
export function listArgs(init, print) {
  if (init === null) return [];
  return print === null ? [init] : [init, print];
}
