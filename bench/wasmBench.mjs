// Figures of the WebAssembly module in Node, for bench/run: one line each,
// "name value unit", the median of RUNS where timed.
//   node bench/wasmBench.mjs MODULE WORKDIR RUNS [LAB]
// WORKDIR holds bench/run's programs (ends.txt, watch.txt, load.txt,
// count.txt, count.cases). With LAB (a native plavec-lab), run's first call
// in a fresh process and its later calls are timed apart, each against the
// native run of the same program timed next to it: RUNS fresh Node
// processes, alternating with the native runs, since a first call is a
// process's only first call.
//   node bench/wasmBench.mjs --calls MODULE WORKDIR N
// is one such process: the seconds of N run calls in a row, on one line.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { createPlavec } from '../web/plavec.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const time = (fn) => {
  const t0 = performance.now();
  const r = fn();
  return [performance.now() - t0, r];
};
const RUN_ARGS = ['1=50000000', 200000000];  // 100,000,000 steps of ends.txt
const RUN_STEPS = 100000000;

if (process.argv[2] === '--calls') {
  const [modulePath, work, n] = process.argv.slice(3);
  const factory = (await import(pathToFileURL(path.resolve(modulePath)).href)).default;
  const plavec = await createPlavec(factory);
  const ends = fs.readFileSync(path.join(work, 'ends.txt'));
  const seconds = [];
  for (let i = 0; i < Number(n); i++) {
    const [ms, r] = time(() => plavec.run(ends, ...RUN_ARGS));
    if (r.json.steps !== RUN_STEPS) throw new Error(`run: ${r.stdout}${r.stderr}`);
    seconds.push((ms / 1000).toFixed(4));
  }
  console.log(seconds.join(' '));
  process.exit(0);
}

const [modulePath, work, runsArg, lab] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const read = (name) => fs.readFileSync(path.join(work, name));

let t0 = performance.now();
const factory = (await import(pathToFileURL(path.resolve(modulePath)).href)).default;
const importMs = performance.now() - t0;
const starts = [];
let plavec;
for (let i = 0; i < Math.max(runs, 5); i++) {
  t0 = performance.now();
  plavec = await createPlavec(factory);
  starts.push(performance.now() - t0);
}
console.log(`size ${fs.statSync(modulePath).size} bytes`);
console.log(`import ${importMs.toFixed(1)} ms`);
console.log(`instantiate-first ${starts[0].toFixed(1)} ms`);
console.log(`instantiate ${median(starts).toFixed(1)} ms`);

// run: 100,000,000 steps of a countdown, as plavec-lab run --json.
const ends = read('ends.txt');
const runTimes = [];
for (let i = 0; i < runs; i++) {
  const [ms, r] = time(() => plavec.run(ends, '1=50000000', 200000000));
  if (r.json.steps !== 100000000) throw new Error(`run: ${r.stdout}${r.stderr}`);
  runTimes.push(ms);
}
console.log(`run ${(median(runTimes) / 1000).toFixed(4)} s`);

// run's first call in a fresh process, and its fourth, against native.
if (lab) {
  const native = () => {
    const t = performance.now();
    const p = spawnSync(lab, ['run', '--json', '--limit', String(RUN_ARGS[1]), 'ends.txt', RUN_ARGS[0]],
      { cwd: work, stdio: ['ignore', 'ignore', 'inherit'] });
    if (p.status !== 0) throw new Error(`native run: status ${p.status}`);
    return (performance.now() - t) / 1000;
  };
  const self = fileURLToPath(import.meta.url);
  const first = [], later = [], firstSpeed = [], laterSpeed = [];
  for (let i = 0; i < Math.max(runs, 5); i++) {
    const before = native();
    const p = spawnSync(process.execPath, [self, '--calls', modulePath, work, '4'], { encoding: 'utf8' });
    if (p.status !== 0) throw new Error(`--calls: ${p.stderr}`);
    const after = native();
    const calls = p.stdout.trim().split(' ').map(Number);
    const n = (before + after) / 2;
    first.push(calls[0]);
    later.push(calls[3]);
    firstSpeed.push(n / calls[0]);
    laterSpeed.push(n / calls[3]);
  }
  console.log(`run-first ${median(first).toFixed(4)} s`);
  console.log(`run-later ${median(later).toFixed(4)} s`);
  console.log(`run-first-speed ${median(firstSpeed).toFixed(2)} x`);
  console.log(`run-later-speed ${median(laterSpeed).toFixed(2)} x`);
}

// trace: the watch run's 1,000,000 steps, the whole text.
const watch = read('watch.txt');
const traceTimes = [];
for (let i = 0; i < runs; i++)
  traceTimes.push(time(() => plavec.trace(watch, '1=500000', '1=stevec,2=minus,3=ostalo').stdoutBytes.length)[0]);
console.log(`trace ${(median(traceTimes) / 1000).toFixed(4)} s`);

// lines(): 1,000 lines at 50 random places of that trace; opening the session.
const [openMs, session] = time(() => plavec.traceSession(watch, '1=500000', '1=stevec,2=minus,3=ostalo'));
let seed = 7;
const lineTimes = [];
for (let i = 0; i < 50; i++) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  const from = seed % (session.stepCount() - 1000);
  lineTimes.push(time(() => session.lines(from, 1000))[0]);
}
session.close();
console.log(`session-open ${openMs.toFixed(1)} ms`);
console.log(`lines-median ${median(lineTimes).toFixed(2)} ms`);
console.log(`lines-max ${Math.max(...lineTimes).toFixed(2)} ms`);

// check of the 100,000-line program; test of 1,000 cases of 10,000 steps.
const load = read('load.txt');
const checkTimes = [];
for (let i = 0; i < runs; i++) checkTimes.push(time(() => plavec.check(load))[0]);
console.log(`check ${(median(checkTimes) / 1000).toFixed(4)} s`);
const cases = read('count.cases');
const count = read('count.txt');
const testTimes = [];
for (let i = 0; i < runs; i++)
  testTimes.push(time(() => plavec.test(cases, [{ name: 'count.txt', source: count }]))[0]);
console.log(`test ${(median(testTimes) / 1000).toFixed(4)} s`);
