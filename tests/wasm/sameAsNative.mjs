// The WebAssembly module against the native binaries, side by side: the same
// inputs must give the same bytes, on both outputs, and the same status.
//   node sameAsNative.mjs MODE --module plavec.js --plavec PATH --lab PATH [--count N]
// MODE: examples, golden, trace, run, check, test (the last four on random
// programs), slices (run in slices that the caller drives), lines (the trace
// session against full traces), debug (scripted debugger sessions), model (the debugger's model driven by its own calls,
// against the terminal debugger fed the commands that make the same moves),
// lists (lists the command line cannot pass), compare (pairs of programs with
// and without a difference), facts (what the module tells the page: a loop's
// lines, the list an error is about, the limits and the version).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import * as h from './harness.mjs';

const o = h.options();
const mode = o.rest[0];
const count = Number(o.count ?? 2000);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { plavec } = await h.loadPlavec(o.module);
const dir = h.tempDir();

const plavecRun = (args, cwd = dir) => h.native(o.plavec, args, cwd);
const labRun = (args, cwd = dir, input) => h.native(o.lab, args, cwd, input);
const limitArgs = (limit) => (limit === null ? [] : ['--limit', String(limit)]);

function write(name, text) {
  fs.writeFileSync(path.join(dir, name), text);
}

function compareTrace(what, name, src, init, print) {
  h.same(`${what} trace`, plavecRun([name, ...h.listArgs(init, print)]), plavec.trace(src, init, print, { name }));
}

function compareRun(what, name, src, init, limit, json = true) {
  const args = ['run', ...(json ? ['--json'] : []), ...limitArgs(limit), name, ...(init === null ? [] : [init])];
  h.same(`${what} run ${JSON.stringify(args)}`, labRun(args), plavec.run(src, init, limit, { name, json }));
}

// runCharts against run --json, run's text (which opens with the outcome)
// and the charts section of report, for the same inputs.
function compareRunCharts(what, cwd, name, src, init, print) {
  const lists = [...(init === null ? [] : [init]), ...(init !== null && print !== null ? [print] : [])];
  const got = plavec.runCharts(src, init, print, null, { name });
  h.same(`${what} runCharts`, h.native(o.lab, ['run', '--json', name, ...lists.slice(0, 1)], cwd), got);
  if (got.status === 2) return;
  const text = h.native(o.lab, ['run', name, ...lists.slice(0, 1)], cwd).stdout.toString('utf8');
  h.check(got.outcome !== '' && got.outcome.endsWith('\n') && text.startsWith(got.outcome), `${what} runCharts outcome ${JSON.stringify(got.outcome)}`);
  const page = h.native(o.lab, ['report', name, ...lists], cwd).stdout.toString('utf8');
  const section = page.slice(page.indexOf('<section id="charts">'));
  const figures = section.slice(section.indexOf('</p>\n') + 5, section.indexOf('</section>'));
  h.check(got.charts === figures, `${what} runCharts charts differ from the report's`);
  // The starting registers are the debugger's before its first step.
  const dbg = plavec.debugger(src, init, print, { name });
  const before = dbg.state().registers;
  dbg.close();
  h.check(got.start.length === 257 && got.start.every((v, r) => r === 0 || v === before[r]), `${what} runCharts start registers`);
  // The display names are the ones the debugger gives the registers the
  // program names.
  const used = plavec.debugger(src, init, print, { name });
  const model = used.modelState();
  used.close();
  const named = new Map(got.names.map((n) => [n.reg, n.name]));
  h.check(got.names.every((n, k) => k === 0 || n.reg > got.names[k - 1].reg) &&
    model.used.every((u) => (named.get(u.reg) ?? `r${u.reg}`) === u.name), `${what} runCharts names ${JSON.stringify(got.names)}`);
}

function compareCheck(what, name, src, json = true) {
  h.same(`${what} check`, labRun(['check', ...(json ? ['--json'] : []), name]), plavec.check(src, { name, json }));
}

// Every example with the lists of each of its cases, and its cases graded.
function examples() {
  const exampleDir = path.join(root, 'examples');
  const files = [];
  for (const sub of ['', 'idiomi', 'napake'])
    for (const f of fs.readdirSync(path.join(exampleDir, sub)).sort())
      if (f.endsWith('.txt')) files.push(path.join(sub, f));
  for (const f of files) {
    const src = fs.readFileSync(path.join(exampleDir, f));
    const casesFile = path.join(exampleDir, f.replace(/\.txt$/, '.cases'));
    const cases = fs.existsSync(casesFile) ? fs.readFileSync(casesFile) : null;
    const lists = [null];
    if (cases)
      for (const line of cases.toString('latin1').split('\n')) {
        const m = /^([^#]*?)\s*=>/.exec(line);
        if (m) lists.push(m[1].trim());
      }
    for (const init of lists) {
      h.same(`${f} trace ${init}`, h.native(o.plavec, [f, ...h.listArgs(init, null)], exampleDir),
        plavec.trace(src, init, null, { name: f }));
      for (const json of [true, false])
        h.same(`${f} run ${init}`, h.native(o.lab, ['run', ...(json ? ['--json'] : []), f, ...(init === null ? [] : [init])], exampleDir),
          plavec.run(src, init, null, { name: f, json }));
      h.same(`${f} report ${init}`, h.native(o.lab, ['report', f, ...(init === null ? [] : [init])], exampleDir),
        plavec.report(src, init, null, null, { name: f }));
      compareRunCharts(`${f} ${init}`, exampleDir, f, src, init, null);
    }
    for (const json of [true, false])
      h.same(`${f} check`, h.native(o.lab, ['check', ...(json ? ['--json'] : []), f], exampleDir), plavec.check(src, { name: f, json }));
    if (cases) {
      const casesName = f.replace(/\.txt$/, '.cases');
      for (const format of ['json', 'text', 'csv', 'tap']) {
        const flag = format === 'text' ? [] : [`--${format}`];
        h.same(`${f} test ${format}`, h.native(o.lab, ['test', ...flag, casesName, f], exampleDir),
          plavec.test(cases, [{ name: f, source: src }], { casesName, format }));
      }
    }
  }
  // The README's run of the worked example, with names in the print list.
  const f = 'sbn-povprecje.txt';
  const src = fs.readFileSync(path.join(exampleDir, f));
  const init = '1=100,2=101,3=123,4=456,5=576';
  const print = '1-5,6=povp,7=vsota';
  h.same('README trace', h.native(o.plavec, [f, init, print], exampleDir), plavec.trace(src, init, print, { name: f }));
  h.same('README report', h.native(o.lab, ['report', f, init, print], exampleDir), plavec.report(src, init, print, null, { name: f }));
  compareRunCharts('README', exampleDir, f, src, init, print);
  // A bad print list fails as in report: its message, no JSON.
  h.same('README runCharts, a bad print list', h.native(o.lab, ['report', f, init, '1-5,x'], exampleDir),
    plavec.runCharts(src, init, '1-5,x', null, { name: f }));
}

// Each golden case of the simulator whose program is its .src file.
function golden() {
  const goldenDir = path.join(root, 'tests/golden');
  for (const topic of fs.readdirSync(goldenDir).sort())
    for (const f of fs.readdirSync(path.join(goldenDir, topic)).sort()) {
      if (!f.endsWith('.out')) continue;
      const base = path.join(goldenDir, topic, f.slice(0, -4));
      if (!fs.existsSync(`${base}.src`)) continue;
      const args = fs.existsSync(`${base}.args`) ? fs.readFileSync(`${base}.args`, 'latin1').split('\n') : ['{src}'];
      if (args[args.length - 1] === '') args.pop();
      if (args[0] !== '{src}') continue;
      const name = path.basename(`${base}.src`);
      const src = fs.readFileSync(`${base}.src`);
      const init = args.length > 1 ? Buffer.from(args[1], 'latin1') : null;
      const print = args.length > 2 ? Buffer.from(args[2], 'latin1') : null;
      const want = fs.readFileSync(`${base}.out`);
      h.same(`golden ${topic}/${f}`, { status: 0, stdout: want, stderr: '' }, plavec.trace(src, init, print, { name }));
      write(name, src);
      compareCheck(`golden ${topic}/${f}`, name, src);
    }
}

// Random programs, each with random lists; those that run long are traced
// only now and then (a trace that reaches the step limit is a million lines).
function randomTraces() {
  let traced = 0;
  let long = 0;
  for (let seed = 1; traced < count; seed++) {
    const rnd = h.random(seed);
    const src = h.randomProgram(rnd);
    const init = h.randomList(rnd, true);
    const print = h.randomList(rnd, false);
    const short = plavec.run(src, init, 20000).json;
    if ((!short || short.outcome !== 'ends') && long++ >= 3) continue;
    write('p.txt', src);
    compareTrace(`seed ${seed}`, 'p.txt', src, init, print);
    traced++;
  }
}

function randomRuns() {
  for (let seed = 1; seed <= count; seed++) {
    const rnd = h.random(100000 + seed);
    const src = h.randomProgram(rnd);
    const init = h.randomList(rnd, true);
    const limit = rnd.of([null, 0, 1, 1 + rnd.pick(50), 1000, 100000]);
    write('p.txt', src);
    compareRun(`seed ${seed}`, 'p.txt', src, init, limit, rnd.chance(0.8));
  }
}

// run in slices that the caller drives, against run in one process: long
// runs cut into many slices (a limit and its proof's probe, a loop proved
// long after the start, an end inside a slice), then random programs in
// slices of a few steps.
function slicedRuns() {
  const sliced = (src, init, limit, json, slice) => {
    const task = plavec.startRun(src, init, limit, { name: 'p.txt', json });
    let calls = 1;
    while (!task.advance(slice)) calls++;
    return [task.result, calls];
  };
  const countdown = 'a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n';
  const rows = [
    ['a limit', countdown, '1=1000000', 250001],
    ['a loop proved late', countdown + 'b: sbn r4, 0, 1, b\n', '1=100000', 1000000],
    ['a loop whose cycle is long', countdown + 'sbn r1, r5, 0\nsbn r2, 0, 1, a\n', '1=100000,5=100000', 3000000],
    ['an end inside a slice', countdown, '1=123457', null],
  ];
  for (const [what, src, init, limit] of rows) {
    write('p.txt', src);
    for (const slice of [1000, 65536, 1 << 20])
      for (const json of [true, false]) {
        const args = ['run', ...(json ? ['--json'] : []), ...limitArgs(limit), 'p.txt', init];
        const [got, calls] = sliced(src, init, limit, json, slice);
        h.same(`${what}, slices of ${slice}, ${JSON.stringify(args)}`, labRun(args), got);
        if (slice === 1000) h.check(calls > 100, `${what}: ${calls} slices of ${slice}`);
      }
  }
  for (let seed = 1; seed <= count; seed++) {
    const rnd = h.random(150000 + seed);
    const src = h.randomProgram(rnd);
    const init = h.randomList(rnd, true);
    const limit = rnd.of([null, 1 + rnd.pick(50), 1000, 100000]);
    const json = rnd.chance(0.8);
    write('p.txt', src);
    const args = ['run', ...(json ? ['--json'] : []), ...limitArgs(limit), 'p.txt', ...(init === null ? [] : [init])];
    h.same(`seed ${seed} in slices ${JSON.stringify(args)}`, labRun(args), sliced(src, init, limit, json, 1 + rnd.pick(40))[0]);
  }
  // runCharts in slices against runCharts in one call: the same run's JSON,
  // outcome, chart figures and starting registers, with and without a print
  // list, on the runs above and on random programs in slices of a few steps;
  // the steps it tells grow while it runs.
  const chartedSliced = (src, init, print, limit, slice) => {
    const task = plavec.startRunCharts(src, init, print, limit, { name: 'p.txt' });
    const told = [];
    while (!task.advance(slice)) told.push(task.steps());
    return [task.result, told];
  };
  const sameCharted = (what, one, [sliced]) => {
    h.same(what, one, sliced);
    for (const key of ['outcome', 'charts', 'start', 'names'])
      h.check(JSON.stringify(one[key]) === JSON.stringify(sliced[key]), `${what}: ${key} differs`);
  };
  for (const [what, src, init, limit] of rows) {
    for (const print of [null, '1,2', '1=n,4']) {
      const one = plavec.runCharts(src, init, print, limit, { name: 'p.txt' });
      for (const slice of [1000, 1 << 20]) {
        const got = chartedSliced(src, init, print, limit, slice);
        sameCharted(`${what}, charted in slices of ${slice}, print ${print}`, one, got);
        const told = got[1];
        if (slice === 1000) {
          h.check(told.length > 100, `${what}: ${told.length} charted slices of ${slice}`);
          h.check(told.every((n, k) => n > 0 && (k === 0 || n >= told[k - 1])), `${what}: the steps told grow: ${told.slice(0, 5)}`);
        }
      }
    }
  }
  for (let seed = 1; seed <= count; seed++) {
    const rnd = h.random(160000 + seed);
    const src = h.randomProgram(rnd);
    const init = h.randomList(rnd, true);
    const print = init === null ? null : rnd.of([null, '1-3', '2=b,5']);
    const limit = rnd.of([null, 1 + rnd.pick(50), 1000, 100000]);
    const one = plavec.runCharts(src, init, print, limit, { name: 'p.txt' });
    sameCharted(`seed ${seed} charted in slices`, one, chartedSliced(src, init, print, limit, 1 + rnd.pick(40)));
  }
  // A run stopped half way is gone, and others go on.
  const stopped = plavec.startRun(countdown, '1=1000000', null);
  h.check(!stopped.advance(1000) && stopped.stop() && stopped.done && stopped.result === null, 'a stopped run');
  write('p.txt', countdown);
  h.same('after a stop', labRun(['run', '--json', 'p.txt', '1=1000']), plavec.run(countdown, '1=1000', null, { name: 'p.txt' }));
}

function randomChecks() {
  for (let seed = 1; seed <= count; seed++) {
    const rnd = h.random(200000 + seed);
    const src = h.randomProgram(rnd);
    write('p.txt', src);
    compareCheck(`seed ${seed}`, 'p.txt', src, rnd.chance(0.8));
  }
}

// Random programs graded in groups of 20 against a random cases table.
function randomTests() {
  for (let seed = 1; seed * 20 <= count; seed++) {
    const rnd = h.random(300000 + seed);
    const programs = [];
    for (let i = 0; i < 20; i++) {
      programs.push({ name: `p${i}.txt`, source: h.randomProgram(rnd) });
      write(`p${i}.txt`, programs[i].source);
    }
    let cases = '# primeri\n';
    for (let k = 1 + rnd.pick(5); k > 0; k--) {
      const expect = [];
      for (let e = rnd.pick(3); e >= 0; e--) expect.push(`r${1 + rnd.pick(6)}=${rnd.pick(11) - 5}`);
      if (rnd.chance(0.3)) expect.push(`steps<=${rnd.pick(30)}`);
      cases += `${h.randomList(rnd, true) ?? ''} => ${expect.join(' ')}\n`;
    }
    if (rnd.chance(0.05)) cases += 'to ni primer\n';
    write('primeri.cases', cases);
    const limit = rnd.of([null, 10, 1000]);
    const format = rnd.of(['json', 'json', 'text', 'csv', 'tap']);
    const flag = format === 'text' ? [] : [`--${format}`];
    h.same(`seed ${seed} test`, labRun(['test', ...flag, ...limitArgs(limit), 'primeri.cases', ...programs.map((p) => p.name)]),
      plavec.test(cases, programs, { limit, format, casesName: 'primeri.cases' }));
  }
}

// lines(from, count) against slices of the full trace: at random places, at
// both ends, past the end, and over the last steps of a run that reaches the
// step limit.
function sessionLines() {
  const programs = [
    ['countdown', 'zanka: sbn r1, r1, 1\nsbn r2, r2, -1\nsbn r3, 0, r1, zanka\n', '1=400000', '1-3,2=koraki'],
    ['endless', 'a: sbn r1, r1, 1\nsbn r2, 0, 1, a\n', '1=0', null],
    ['wraps', 'a: sbn r1, r1, 1000000007, a\nb: sbn r2, r2, r1, a\n', null, null],
    ['empty', '', null, null],
    ['broken', 'sbn r1, r2\n', '1=1', null],
  ];
  const rnd = h.random(4242);
  for (const [what, src, init, print] of programs) {
    write('s.txt', src);
    const full = plavecRun(['s.txt', ...h.listArgs(init, print)]).stdout;
    const session = plavec.traceSession(src, init, print, { name: 's.txt' });
    h.check(session.status === 0, `${what}: session opened`);
    const steps = session.stepCount();
    // The native trace's lines: those of the steps start with "Korak".
    const text = full.toString('latin1');
    const all = text.split('\n');
    const first = all.findIndex((l) => l.startsWith('Korak'));
    const start = first < 0 ? all.length - 1 : first;
    const stepLines = first < 0 ? [] : all.slice(first, first + steps);
    h.check(stepLines.length === steps, `${what}: ${steps} steps, native has ${stepLines.length} step lines`);
    const whole = session.head + session.lines(0, steps) + session.tail;
    h.check(Buffer.from(whole, 'utf8').equals(full), `${what}: head + lines + tail is the trace`);
    h.check(session.head === all.slice(0, start).map((l) => l + '\n').join(''), `${what}: head`);
    const slice = (from, n) => stepLines.slice(from, from + n).map((l) => l + '\n').join('');
    const places = [[0, 10], [steps - 5, 5], [steps - 1000, 1000], [steps, 10], [steps + 5, 3], [-3, 5], [7, 0]];
    for (let i = 0; i < 40; i++) places.push([rnd.pick(steps + 1), 1 + rnd.pick(1500)]);
    for (const [from, n] of places) {
      const f = Math.max(0, Math.min(steps, from));
      const want = slice(f, Math.max(0, Math.min(n, steps - f)) - (from < 0 ? 0 : 0));
      h.check(session.lines(from, n) === want, `${what}: lines(${from}, ${n})`);
    }
    h.check(session.ended === (session.tail === '' && first >= 0 && !text.includes('Napaka')) || what === 'empty' || what === 'broken',
      `${what}: ended`);
    session.close();
    h.check(session.lines(0, 1) === '' && session.stepCount() === 0, `${what}: closed`);
  }
}

// Scripted debugger sessions: the start output and each command's output, in
// order, are what plavec-lab debug writes when fed the same lines; state()
// agrees with what the session shows.
function debugSessions() {
  const commands = ['s', 's 3', 'step 100', 'rs', 'back 2', 'c', 'rc', 'b L0', 'b 2', 'd 2', 'delete L1', 'w r1', 'watch ime',
    'unwatch r1', 'p', 'p r2', 'print ime', 'set r1=5', 'set r2=-2147483648', 'set r9 = x', 'l', 'list', 'goto 50', 'goto 0',
    'goto 2000000', 'h', 'bogus', 's x', 's 0', '', '  s  ', 'c 1', 'rs 1000000'];
  for (let seed = 1; seed <= count; seed++) {
    const rnd = h.random(400000 + seed);
    const src = h.randomProgram(rnd);
    const init = h.randomList(rnd, true);
    const print = init === null ? null : h.randomList(rnd, false);
    const script = [];
    for (let k = 1 + rnd.pick(12); k > 0; k--) script.push(rnd.chance(0.02) ? 'q' : rnd.of(commands));
    write('d.txt', src);
    const nat = labRun(['debug', 'd.txt', ...h.listArgs(init, print)], dir, script.join('\n') + '\n');
    const d = plavec.debugger(src, init, print, { name: 'd.txt' });
    let transcript = d.output;
    for (const line of script) transcript += d.execute(line).output;
    h.same(`seed ${seed} debug ${JSON.stringify(script)}`, nat, { status: d.status, stdout: transcript, stderr: d.stderr });
    const st = d.state();
    if (st !== null && st.registers[0] !== undefined) {
      const shown = d.goto(st.step).output.split('\n')[0];
      if (!st.ended || st.step > 0) h.check(shown === st.lastTraceLine, `seed ${seed}: state().lastTraceLine ${JSON.stringify(st.lastTraceLine)} vs ${JSON.stringify(shown)}`);
      const r = 1 + rnd.pick(6);
      h.check(d.print(r).output.endsWith(`=${st.registers[r]}\n`), `seed ${seed}: state().registers[${r}]`);
    }
    d.close();
    h.check(d.state() === null && d.step().running === false, `seed ${seed}: closed`);
  }
}

// The debugger's model, driven by its calls, against plavec-lab debug fed
// the command that makes each move. Between the commands the native side is
// fed a marker (an unknown command), so its transcript splits into each
// command's output. A setting or a move that the model refuses is one the
// terminal refuses with the same sentence; at the end, what the model holds
// (breakpoints, watches, registers) is what the terminal lists, and the
// terminal's listings in the module are the native ones byte for byte.
// Besides, every move that goes back must bring back the state last seen
// with as many records in the history: a move that forgets its undo record
// fails here whatever the terminal says.
function modelSessions() {
  const MARK = (k) => `marker${k}`;
  const places = ['L0', 'L1', 'L3', 'nikjer', '0', '1', '2', '3', '4', '5', '9', '99999999999999999999'];
  const regs = ['r1', 'r2', 'r3', 'R4', 'ime', 'vsota', 'nobody', 'r0', 'r257'];
  const values = ['5', '-3', '0', '-2147483648', '2147483647', '2147483648', 'x', ''];
  // A continue in blocks of a few steps, as a caller that must stay
  // responsive makes it, and past 50 blocks at one go (an endless loop
  // runs to the limit).
  const inBlocks = (call, block) => {
    let st = call(block);
    for (let k = 1; st !== null && st.stop.reason === 'running'; k++) st = call(k < 50 ? block : undefined);
    return st;
  };
  const moves = [
    (rnd) => { const n = 1 + rnd.pick(5); return [`s ${n}`, (d) => d.forward(n)]; },
    (rnd) => { const n = 1 + rnd.pick(4); return [`back ${n}`, (d) => d.backward(n)]; },
    () => ['c', (d) => d.continueForward()],
    (rnd) => { const b = 1 + rnd.pick(3); return ['c', (d) => inBlocks((n) => d.continueForward(n), b)]; },
    () => ['rc', (d) => d.continueBack()],
    (rnd) => { const b = 1 + rnd.pick(3); return ['rc', (d) => inBlocks((n) => d.continueBack(n), b)]; },
    (rnd) => { const n = rnd.pick(30); return [`goto ${n}`, (d) => d.goToStep(n)]; },
    (rnd) => { const at = rnd.of(places); return [`b ${at}`, (d) => d.setBreakpoint(at)]; },
    (rnd) => { const at = rnd.of(places); return [`d ${at}`, (d) => d.clearBreakpoint(at)]; },
    (rnd) => { const r = rnd.of(regs); return [`w ${r}`, (d) => d.setWatch(r)]; },
    (rnd) => { const r = rnd.of(regs); return [`unwatch ${r}`, (d) => d.clearWatch(r)]; },
    (rnd) => {
      const r = rnd.of(regs);
      const v = rnd.of(values);
      return [`set ${r}=${v}`, (d) => d.setRegister(r, v)];
    },
  ];
  const finals = ['info breakpoints', 'info watch', 'info registers'];
  for (let seed = 1; seed <= count; seed++) {
    const rnd = h.random(500000 + seed);
    const src = h.randomProgram(rnd);
    const init = h.randomList(rnd, true);
    const print = init === null ? null : h.randomList(rnd, false);
    const script = Array.from({ length: 1 + rnd.pick(14) }, () => rnd.of(moves)(rnd));
    const fed = [];
    for (const [line] of script) fed.push(line, MARK(fed.length));
    for (const line of finals) fed.push(line, MARK(fed.length));
    write('m.txt', src);
    const nat = labRun(['debug', 'm.txt', ...h.listArgs(init, print)], dir, fed.join('\n') + '\n');
    const d = plavec.debugger(src, init, print, { name: 'm.txt' });
    const what = `seed ${seed} model ${JSON.stringify(script.map(([line]) => line))}`;
    if (d.status !== 0) {
      h.check(nat.status === 2 && d.modelState() === null, `${what}: refused lists`);
      continue;
    }
    // Each command's output: what lies between its marker and the one before.
    const text = nat.stdout.toString('utf8').slice(d.output.length);
    const outputs = text.split(/^Neznan ukaz "marker\d+"; ukaze izpise help\.\n/m);
    let st = d.modelState();
    const seen = new Map([[st.history, st]]);
    for (let k = 0; k < script.length; k++) {
      const [line, call] = script[k];
      const before = st;
      st = call(d);
      const out = outputs[k];
      // A setting answers with its change; a move with its stop.
      const said = st.change ?? { result: st.stop.reason, message: st.stop.message };
      const refusal = said.result === 'refused' ? said.message : null;
      if (refusal !== null) {
        h.check(out === `${refusal}\n`, `${what}: ${line}: refused with ${JSON.stringify(refusal)}, the terminal said ${JSON.stringify(out)}`);
        h.check(JSON.stringify({ ...st, change: undefined, stop: undefined }) === JSON.stringify({ ...before, change: undefined, stop: undefined }),
          `${what}: ${line}: a refusal changed the state`);
      } else if (st.history < before.history && seen.has(st.history)) {
        const then = seen.get(st.history);
        h.check(st.step === then.step && st.ip === then.ip && st.registers.every((v, r) => v === then.registers[r]),
          `${what}: ${line}: back to ${st.history} records, not the state seen there`);
      }
      seen.set(st.history, st);
    }
    // The terminal's listings, in the module and natively, and what the model holds.
    const listed = finals.map((line) => d.execute(line).output);
    for (let k = 0; k < finals.length; k++)
      h.check(listed[k] === outputs[script.length + k], `${what}: ${finals[k]} differs from the native one`);
    const lines = [...listed[0].matchAll(/^Prelomna tocka v vrstici (\d+):/gm)].map((m) => Number(m[1]));
    h.check(JSON.stringify(st.breakpoints.map((b) => b.line)) === JSON.stringify(lines), `${what}: breakpoints ${JSON.stringify(st.breakpoints)} vs ${JSON.stringify(listed[0])}`);
    const names = /^Opazujem: (.*)\.$/m.exec(listed[1]);
    h.check(st.watches.map((w) => w.name).join(' ') === (names ? names[1] : ''), `${what}: watches ${JSON.stringify(st.watches)} vs ${JSON.stringify(listed[1])}`);
    // r1..r256 in order, each under its display name.
    const values = [0, ...[...listed[2].matchAll(/=(-?\d+)(?: |$)/gm)].map((m) => Number(m[1]))];
    h.check(values.length === 257 && values.every((v, r) => r === 0 || st.registers[r] === v), `${what}: registers ${st.registers.slice(1, 7)} differ from info registers ${JSON.stringify(listed[2].slice(0, 80))}`);
    // The registers the program names, each under the name info registers gives it.
    const listedNames = [null, ...[...listed[2].matchAll(/(\S+)=-?\d+(?: |$)/gm)].map((m) => m[1])];
    h.check(st.used.every((u, k) => (k === 0 || st.used[k - 1].reg < u.reg) && listedNames[u.reg] === u.name),
      `${what}: used ${JSON.stringify(st.used)} vs info registers ${JSON.stringify(listed[2].slice(0, 80))}`);
    d.close();
    h.check(d.modelState() === null && d.forward() === null, `${what}: closed`);
  }
}

// Lists no command line passes to the tools, against what the tools do with
// the nearest ones it can pass. A list holding a NUL: the lab refuses the
// item holding it, as it refuses an unreadable item, and the simulator skips
// that item, as it skips one. The native side gets the NUL as \x02, which
// neither tool reads in a number either (so its message, \x02 read as \x00,
// is the one wanted), or, for a display name, where \x02 would be read,
// the item left empty and the refusal given here. (Not \x01: plavec-lab
// takes a leading \x01 for its own mark of a list that begins with '-'.)
// Last, a print list without an initial-values list, which the command line
// cannot have: it is not used.
function lists() {
  const average = fs.readFileSync(path.join(root, 'examples/sbn-povprecje.txt'));
  const broken = 'sbn r1, r2\n';
  const rows = [
    // [init, print, source, the lab's refusal where the native side cannot give it]
    ['1=5\0,2=7', null],
    ['1=5\0garbage', '1-3'],
    ['\0', null],
    ['1=5;2=7\0', '1-3,7=vsota'],
    ['x,1=5\0', null],
    ['1=5', '1-2,3\0'],
    ['1=5', 'x,3\0'],
    ['1=5\0', '1-2', broken],
    ['1=5', '1-2;3=a\0b', average, 'Neveljaven element seznama registrov za izpis: "3=a\\x00b".\n'],
    [null, '1-3\0'],
    [null, '2=pol,7=vsota'],
    [null, '1-3,x'],
  ];
  const viaX02 = (list) => (list === null ? null : list.replaceAll('\0', '\x02'));
  const emptied = (list) => (list === null ? null : list.split(/([,;])/).map((item) => (item.includes('\0') ? '' : item)).join(''));
  const fromX02 = (r) => ({ ...r, stderr: Buffer.from(r.stderr.toString('latin1').replaceAll('\\x02', '\\x00'), 'latin1') });
  const listsOf = (init, print) => h.listArgs(init, init === null ? null : print);
  for (const [init, print, source = average, refusal = null] of rows) {
    const what = `lists ${JSON.stringify([init, print])}${source === broken ? ' of a broken source' : ''}`;
    write('l.txt', source);
    const lab = (args) => {
      if (refusal === null) return fromX02(labRun([...args, 'l.txt', ...listsOf(viaX02(init), viaX02(print))]));
      return { status: 2, stdout: Buffer.alloc(0), stderr: Buffer.from(refusal, 'latin1') };
    };
    const run = fromX02(labRun(['run', '--json', 'l.txt', ...listsOf(viaX02(init), null)]));
    h.same(`${what} run`, run, plavec.run(source, init, null, { name: 'l.txt' }));
    const report = lab(['report']);
    h.same(`${what} report`, report, plavec.report(source, init, print, null, { name: 'l.txt' }));
    if (report.status === 2) {
      // A source that does not load gives run's JSON; a refused list, report's failure.
      h.same(`${what} runCharts`, source === broken ? run : report, plavec.runCharts(source, init, print, null, { name: 'l.txt' }));
      const d = plavec.debugger(source, init, print, { name: 'l.txt' });
      h.same(`${what} debugger`, lab(['debug']), { status: d.status, stdout: d.output, stderr: d.stderr });
    } else {
      compareRunCharts(what, dir, 'l.txt', source, init, print);
    }
    const simulator = refusal === null ? viaX02 : emptied;
    const trace = plavec.trace(source, init, print, { name: 'l.txt' });
    h.same(`${what} trace`, plavecRun(['l.txt', ...listsOf(simulator(init), simulator(print))]), trace);
    const session = plavec.traceSession(source, init, print, { name: 'l.txt' });
    h.check(session.head + session.lines(0, session.stepCount()) + session.tail === trace.stdout, `${what} trace session`);
    session.close();
  }
}

// compare on pairs with a difference and without, in both forms, against
// the native tool with the same options (one thread there too), and its
// refusals: a bad box and a bad output list as the tool's, a proof as the
// module's own.
function comparisons() {
  const exampleDir = path.join(root, 'examples');
  const reference = fs.readFileSync(path.join(exampleDir, 'abs-max.txt'));
  const faulty = fs.readFileSync(path.join(exampleDir, 'napake/abs-max-preliv.txt'));
  // abs-max written otherwise: the larger of r1 and r2 into r4 without |r1| in r3.
  const noAbs = fs.readFileSync(path.join(exampleDir, 'abs-max.txt'), 'latin1').replace('sbn r3, r1, 0, negativno\nsbn r9, -1, 0, maks\nnegativno: sbn r3, 0, r1\n', '');
  const loops = 'a: sbn r9, 0, 1, a\n';
  const counts = 'a: sbn r1, r1, 1\nsbn r9, 0, r1, a\nsbn r4, r1, 0\n';
  const pairs = [
    // [what, program, reference, options]
    ['equal, exhaustive', faulty, reference, { inputs: 'r1=-40..40,r2=-40..40' }],
    ['a difference, random', faulty, reference, { inputs: 'r1=*,r2=*', seed: 1 }],
    ['a difference at the wrap, exhaustive', faulty, reference, { inputs: 'r1=2147483600..2147483647,r2=-60..-1', by: 'exhaustive' }],
    ['equal near INT32_MIN', faulty, reference, { inputs: 'r1=-2147483648..-2147483600,r2=-2147483648..-2147483640', by: 'exhaustive' }],
    ['equal, random', reference, reference, { inputs: 'r1=*,r2=*', seed: 7, samples: 20000 }],
    ['outputs named', faulty, reference, { inputs: 'r2=*', outputs: '4=maks', initList: '1=0', seed: 3, samples: 5000 }],
    ['a loop against an end', loops, noAbs, { inputs: 'r1=0..3', limit: 1000 }],
    ['a budget too small', counts, reference, { inputs: 'r1=0..100', by: 'exhaustive', budget: 10 }],
    ['auto goes random past the budget', counts, noAbs, { inputs: 'r1=-5..5,r2=0', budget: 10, samples: 50, seed: 2, limit: 100 }],
    ['a bad box', faulty, reference, { inputs: 'r1=5..1' }],
    ['a bad output list', faulty, reference, { inputs: 'r1=0', outputs: 'x' }],
    ['a reference that does not load', faulty, 'sbn r1\n', { inputs: 'r1=0' }],
    ['one file for both', reference, reference, { inputs: 'r1=-3..3', referenceName: 'program.txt' }],
  ];
  for (const [what, program, ref, options] of pairs) {
    const name = options.name ?? 'program.txt';
    const refName = options.referenceName ?? 'referenca.txt';
    write(name, program);
    if (refName !== name) write(refName, ref);
    const args = ['--inputs', options.inputs];
    if (options.outputs !== undefined) args.push('--outputs', options.outputs);
    args.push(...limitArgs(options.limit ?? null));
    if (options.by !== undefined) args.push('--by', options.by);
    args.push('--budget', String(options.budget ?? 100000000), '--samples', String(options.samples ?? 1000000));
    args.push('--seed', String(options.seed ?? 0), '--jobs', '1', name, refName);
    if (options.initList !== undefined) args.push(options.initList);
    for (const json of [true, false]) {
      const got = plavec.compare(program, ref, { seed: 0, ...options, json });
      h.same(`compare ${what}${json ? ' --json' : ''}`, labRun(['compare', ...(json ? ['--json'] : []), ...args]), got);
      if (json && got.status < 2) h.check(got.json !== null && got.json.equal === (got.status === 0), `compare ${what}: its JSON`);
    }
  }
  const found = plavec.compare(faulty, reference, { inputs: 'r1=*,r2=*', seed: 1 }).json;
  h.check(found.counterexample.inputs.r1 === 0 && found.counterexample.inputs.r2 === -2147483648, 'compare: the README\'s counterexample');
  const proof = plavec.compare(faulty, reference, { inputs: 'r1=0', by: 'proof' });
  h.check(proof.status === 2 && proof.stdout === '' && /modul nima resevalnika/.test(proof.stderr), `compare --by proof: ${proof.stderr}`);
  const seedless = plavec.compare(reference, reference, { inputs: 'r1=*', samples: 10 });
  h.check(seedless.status === 0 && Number.isInteger(seedless.json.seed), 'compare without a seed reports the one drawn');
  for (const [options, message] of [
    [{ inputs: 'r1=0', by: 'symbolic' }, 'Neznan nacin iskanja: "symbolic".\n'],
    [{ inputs: 'r1=0', budget: 0 }, 'Neveljaven argument options.budget: ni celo stevilo 1..1000000000000.\n'],
    [{ inputs: 'r1=0', seed: -1 }, 'Neveljaven argument options.seed: ni celo stevilo 0..9007199254740991.\n'],
    [{ inputs: 'r1=0', referenceName: 'program.txt' }, 'Dve datoteki z imenom "program.txt" se razlikujeta.\n'],
    [{ inputs: 'r1=0', referenceName: 'program.txt/r.txt' }, 'Neveljaven argument options.referenceName: ime "program.txt/r.txt" vodi skozi datoteko "program.txt".\n'],
  ]) {
    const r = plavec.compare(faulty, reference, options);
    h.check(r.status === 2 && r.stderr === message, `compare ${JSON.stringify(options)}: ${r.stderr}`);
  }
}

// What the page takes from the module instead of working it out: a proved
// loop's lines (all of them, in a cycle far longer than a trace is read),
// the list an item error is in, the tools' version and limits, and the
// limit field judged as --limit judges it.
const COUNTDOWN = 'odst: sbn r1, r1, 1\nsbn r2, 0, r1, odst\n';

function facts() {
  // Line 1 counts r1 up to 0, 250,000 steps; line 2 sets it back: a cycle of
  // 250,001 steps of which only the last is line 2's.
  const longLoop = 'a: sbn r1, r1, -1, a\nsbn r1, 0, 250000, a\n';
  write('long.txt', longLoop);
  const native = labRun(['run', '--json', 'long.txt', '1=-250000']);
  const got = plavec.run(longLoop, '1=-250000', null, { name: 'long.txt' });
  h.same('run of the long loop', native, got);
  const loop = got.json && got.json.loop;
  h.check(loop && loop.length === 250001 && JSON.stringify(loop.lines) === '[1,2]', `the long loop's lines: ${JSON.stringify(loop)}`);
  const charted = plavec.runCharts(longLoop, '1=-250000', null, null);
  h.check(JSON.stringify(charted.json.loop.lines) === '[1,2]', 'runCharts names the long loop\'s lines');
  write('ends.txt', COUNTDOWN);
  h.check(JSON.parse(labRun(['run', '--json', 'ends.txt', '1=3']).stdout).loop === null, 'a run that ends has no loop');

  // The names the print list gives, with the run; the charts drawn again at
  // another width from the run's data are those a run at that width draws,
  // and there are none to draw while a run is open.
  const average = fs.readFileSync(path.join(root, 'examples', 'sbn-povprecje.txt'), 'utf8');
  const lists = ['1=100,2=101,3=123,4=456,5=576', '6=povp,7=vsota,9'];
  const wide = plavec.runCharts(average, ...lists, null, { chartWidth: 900 });
  h.check(JSON.stringify(wide.names) === '[{"reg":6,"name":"povp"},{"reg":7,"name":"vsota"}]', `names ${JSON.stringify(wide.names)}`);
  const narrow = plavec.runCharts(average, ...lists, null, { chartWidth: 330 }).charts;
  h.check(narrow !== wide.charts && plavec.redrawCharts(330) === narrow && plavec.redrawCharts(900) === wide.charts, 'charts drawn again at another width');
  const open = plavec.startRunCharts(average, ...lists, null, { chartWidth: 330 });
  h.check(plavec.redrawCharts(330) === null, 'no charts to draw again while a run is open');
  while (!open.advance(5)) { /* on */ }
  h.check(plavec.redrawCharts(330) === narrow && plavec.redrawCharts(0) === null, 'the sliced run\'s charts drawn again');
  h.check(plavec.runCharts('sbn r1\n', null, null, null).status === 2 && plavec.redrawCharts(330) === null, 'no charts after a run that did not load');

  // The list an error is about, for every call the page makes that loads a
  // program with lists.
  const cases = [
    ['a bad initial value', COUNTDOWN, '1=x', '1', 'init'],
    ['a bad print item', COUNTDOWN, '1=3', '1,?', 'print'],
    ['a source that does not load', 'sbn r1\n', '1=x', '1,?', null],
    ['good lists', COUNTDOWN, '1=3', '1=odst', null],
  ];
  for (const [what, src, init, print, list] of cases) {
    const run = plavec.run(src, init, null);
    h.check(run.errorList === (list === 'print' ? null : list), `${what}: run's errorList ${run.errorList}`);
    const charts = plavec.runCharts(src, init, print, null);
    h.check(charts.errorList === list, `${what}: runCharts' errorList ${charts.errorList}`);
    const dbg = plavec.debugger(src, init, print);
    h.check(dbg.errorList === list, `${what}: the debugger's errorList ${dbg.errorList}`);
    dbg.close();
    h.check((list !== null) === (charts.status === 2 && /seznama/.test(charts.stderr)), `${what}: the message agrees`);
  }

  // The version and the limits are the tools'.
  const f = plavec.facts();
  h.check(labRun(['--version']).stdout.toString() === `${f.versionLine}\n` && f.versionLine === `plavec-lab ${f.version}` && plavec.version === f.version, `version ${JSON.stringify(f)}`);
  const spin = JSON.parse(labRun(['run', '--json', 'ends.txt', '1=2000000']).stdout);
  h.check(spin.outcome === 'limit' && spin.steps === f.defaultLimit, `the default limit ${f.defaultLimit}, run stops at ${spin.steps}`);
  h.check(Object.keys(spin.registers).length === f.registers, `registers ${f.registers}`);
  for (const text of ['0', '5', String(f.maxLimit), String(f.maxLimit + 1), '', 'x', ' 5', '-1', '+5', '5e3', '1_000']) {
    const nat = labRun(['run', '--limit', text, 'ends.txt', '1=3']);
    const read = plavec.limitReads(text);
    if (nat.status === 2) {
      const message = nat.stderr.toString().split('\n')[0];
      h.check(!read.ok && `plavec-lab: ${read.message}` === message, `limit ${JSON.stringify(text)}: ${JSON.stringify(read)} against ${message}`);
    } else {
      h.check(read.ok && read.limit === Number(text), `limit ${JSON.stringify(text)}: ${JSON.stringify(read)}`);
    }
  }
}

const modes = { examples, golden, trace: randomTraces, run: randomRuns, slices: slicedRuns, check: randomChecks, test: randomTests, lines: sessionLines, debug: debugSessions, model: modelSessions, lists, compare: comparisons, facts };
if (!modes[mode]) {
  console.error(`unknown mode ${mode}`);
  process.exit(2);
}
modes[mode]();
h.finish(mode);
