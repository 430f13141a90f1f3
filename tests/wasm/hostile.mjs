// A thousand hostile inputs in a row: random bytes as sources, lists and
// cases, huge lists, a 10 MB line, sessions until memory runs out, names that
// are no file names, nonsense limits. Each answer must be a value (no throw),
// and afterwards the module must answer exactly as before. Then arguments
// that do not read, with sessions open, and a trap.
//   node hostile.mjs --module plavec.js
import * as h from './harness.mjs';

const o = h.options();
const { plavec, factory } = await h.loadPlavec(o.module);

const SAMPLE = 'zanka: sbn r1, r1, 1\nsbn r2, 0, r1, zanka\n';

// --huge: a source of 600 MB, more than the module's memory (1 GB) holds
// with its copy, runs it out of memory: a message, and the module goes on.
// Some 2.5 GB for a few seconds, so on the slow label.
if (o.huge !== undefined) {
  const huge = new Uint8Array(600 * 1024 * 1024).fill(0x78);
  for (const [what, call] of [['check', () => plavec.check(huge)], ['run', () => plavec.run(huge, null, null)]]) {
    const r = call();
    h.check(r.status === 2 && r.stderr === 'Premalo pomnilnika.\n', `${what} of a huge source: ${r.status} ${JSON.stringify(r.stderr)}`);
  }
  // The simulator reads its source as a stream, so it needs no such memory.
  const t = plavec.trace(huge, null, null);
  h.check(t.status === 0 && t.stdout.startsWith('Predolga labela v vrstici 1.'), `trace of a huge source: ${t.stdout.slice(0, 60)}`);
  h.check(plavec.check(SAMPLE).status === 0, 'after a huge source the module works');
  h.finish('huge source');
}
const baseline = () => [
  plavec.trace(SAMPLE, '1=3', '1-2').stdout,
  plavec.run(SAMPLE, '1=30', null).stdout,
  plavec.check(SAMPLE).stdout,
  plavec.test('1=3 => r1=0\n', [{ name: 'a.txt', source: SAMPLE }]).stdout,
  plavec.report(SAMPLE, '1=3', null, null).stdout,
].join('\0');
const before = baseline();

const rnd = h.random(99);
const bytes = (n) => Uint8Array.from({ length: n }, () => rnd.pick(256));
const hostileText = () => rnd.of([
  () => bytes(rnd.pick(3000)),
  () => 'sbn r1, r2\n'.repeat(rnd.pick(50)),
  () => 'L: '.repeat(1000) + 'sbn r1, 1, 1',
  () => 'sbn r1, 99999999999999999999, 1\n',
  () => `${'a'.repeat(30)}: sbn r1, 1, 1\n`,
  () => 'sbn r1, 1, 1, x\n'.repeat(200),
  () => '\r\r\n\n\0\0\xff',
  () => 'zanka: sbn r1, r1, 0, zanka\n',
])();
const hostileList = () => rnd.of([
  () => null,
  () => bytes(rnd.pick(200)),
  () => '1=1,'.repeat(250000),
  () => '1-256=-2147483648;'.repeat(1000),
  () => '-5=0,,;;=',
  () => `1=${'9'.repeat(100000)}`,
  () => '1=' + 'x'.repeat(300),
])();
const hostileLimit = () => rnd.of([null, -1, 1.5, NaN, Infinity, 1e13, '100', {}, 0, 5]);
const hostileName = () => rnd.of([undefined, '', '/abs', '../up', 'a/../b', 'a\nb', 'x'.repeat(300), 'ok/sub.txt', 'p.txt']);

let answered = 0;
function answer(what, fn) {
  let r;
  try {
    r = fn();
  } catch (e) {
    h.fail(`${what} threw ${e && e.stack ? e.stack : e}`);
    return null;
  }
  answered++;
  h.check(r !== undefined, `${what} gave a value`);
  if (r && typeof r.status === 'number') {
    h.check([0, 1, 2].includes(r.status), `${what} status ${r.status}`);
    void r.stdout;
    void r.stderr;
    void r.json;
  }
  return r;
}

const calls = [
  () => plavec.trace(hostileText(), hostileList(), hostileList(), { name: hostileName() }),
  () => plavec.run(hostileText(), hostileList(), hostileLimit(), { name: hostileName() }),
  () => plavec.check(hostileText(), { name: hostileName(), json: rnd.chance(0.5) }),
  () => plavec.test(hostileText(), [{ name: hostileName(), source: hostileText() }, { name: 'b.txt', source: hostileText() }],
    { limit: hostileLimit(), format: rnd.of(['json', 'tap', 'xml', undefined]) }),
  () => plavec.test(hostileText(), rnd.of([[], null, 'x', [{}], [null]])),
  () => plavec.report(hostileText(), hostileList(), hostileList(), hostileLimit()),
  () => {
    const s = plavec.traceSession(hostileText(), hostileList(), hostileList());
    const out = s.lines(rnd.of([-1, 0, 1e12, NaN, 'x']), rnd.of([1, 1e9, -5, undefined]));
    s.close();
    return { status: s.status, stdout: out, stderr: s.stderr };
  },
  () => {
    const d = plavec.debugger(hostileText(), hostileList(), hostileList());
    for (let k = 0; k < 5; k++) d.execute(rnd.of([bytes(50), 'c', 'rc', 'goto 99999999999999999999', 'set r1=x', `b ${'9'.repeat(40)}`, 's 1000000']));
    d.state();
    d.close();
    return { status: d.status, stdout: d.output, stderr: d.stderr };
  },
];

// The big ones, each once: a 10 MB line, a source of 20 MB, sessions until
// the module's memory is exhausted.
const tenMb = 'sbn r1, 1, 1 ' + 'x'.repeat(10 * 1024 * 1024);
const r1 = answer('10 MB line check', () => plavec.check(tenMb));
h.check(r1 && r1.status === 2 && r1.json && r1.json.error.line === 1, '10 MB line: the error at line 1');
answer('10 MB line trace', () => plavec.trace(tenMb, null, null));
answer('20 MB source run', () => plavec.run('sbn r1, 1, 1\n'.repeat(1600000), null, null));

// A session holds its program, so each one here holds 100,000 lines.
const sessionSource = 'sbn r1, r1, 1\n'.repeat(100000);
const sessions = [];
let exhausted = null;
for (let i = 0; i < 1000 && !exhausted; i++) {
  const s = answer(`session ${i}`, () => plavec.traceSession(sessionSource, '1=3', null));
  if (s && s.status !== 0) exhausted = s;
  else sessions.push(s);
}
h.check(exhausted && exhausted.stderr === 'Premalo pomnilnika.\n', `memory runs out as a message (${exhausted && exhausted.stderr})`);
for (const s of sessions) s.close();

while (answered < 1000) answer(`call ${answered}`, rnd.of(calls));

h.check(baseline() === before, 'the module answers as before');

// An argument that does not read is an error value naming it, made before the
// module is touched: a trace session and a debugger opened before go on as
// they were. Each row: what, the argument the message must name, the call.
{
  const session = plavec.traceSession(SAMPLE, '1=3', null);
  const firstLines = session.lines(0, 3);
  const dbg = plavec.debugger(SAMPLE, '1=3', null);
  dbg.step(2);
  const throwing = { toString() { throw new Error('ne bere se'); } };
  const CASES = '1=3 => r1=0\n';
  const one = (name, source = SAMPLE) => ({ name, source });
  const badCalls = [
    ['run, options null', 'options', () => plavec.run(SAMPLE, '1=3', null, null)],
    ['check, options null', 'options', () => plavec.check(SAMPLE, null)],
    ['trace, options a number', 'options', () => plavec.trace(SAMPLE, null, null, 5)],
    ['test, options null', 'options', () => plavec.test(CASES, [one('a.txt')], null)],
    ['an option whose getter throws', 'options.name', () => plavec.run(SAMPLE, null, null, { get name() { throw new Error('x'); } })],
    ['test, a null program', 'programs[0]', () => plavec.test(CASES, [null])],
    ['test, a program that is a string', 'programs[1]', () => plavec.test(CASES, [one('a.txt'), 'b.txt'])],
    ['test, a and a/b', 'programs[1]', () => plavec.test(CASES, [one('a'), one('a/b')])],
    ['test, a/b/c and a', 'programs[1]', () => plavec.test(CASES, [one('a/b/c'), one('a')])],
    ['test, cases named as a program\'s folder', 'programs[0]', () => plavec.test(CASES, [one('t/p.txt')], { casesName: 't' })],
    ['test, one name, two sources', '"a.txt"', () => plavec.test(CASES, [one('a.txt'), one('a.txt', 'sbn r1, 1, 1\n')])],
    ['run, a source whose toString throws', 'source', () => plavec.run(throwing, null, null)],
    ['report, an initial-values list whose toString throws', 'initList', () => plavec.report(SAMPLE, throwing, null, null)],
    ['trace, a print list whose toString throws', 'printList', () => plavec.trace(SAMPLE, '1=3', throwing)],
    ['runCharts, a limit whose toString throws', 'limit', () => plavec.runCharts(SAMPLE, null, null, throwing)],
    ['test, cases whose toString throws', 'casesText', () => plavec.test(throwing, [one('a.txt')])],
    ['test, a program\'s source whose toString throws', 'programs[0].source', () => plavec.test(CASES, [one('a.txt', throwing)])],
    ['test, a format whose toString throws', 'format', () => plavec.test(CASES, [one('a.txt')], { format: throwing })],
    ['a name whose toString throws', 'name', () => plavec.check(SAMPLE, { name: throwing })],
    ['traceSession, a list whose toString throws', 'initList', () => plavec.traceSession(SAMPLE, throwing, null)],
    ['debugger, options null', 'options', () => plavec.debugger(SAMPLE, null, null, null)],
    ['debugger, a source whose toString throws', 'source', () => plavec.debugger(throwing, null, null)],
  ];
  // What call() answers, or null once the check has failed because it threw.
  const answer = (what, call) => {
    try {
      return call();
    } catch (e) {
      h.fail(`${what} threw ${e}`);
      return null;
    }
  };
  for (const [what, names, call] of badCalls) {
    const r = answer(what, call);
    if (r === null) continue;
    h.check(r.status === 2 && r.stderr.includes(names) && !r.stderr.startsWith('Notranja napaka'),
      `${what}: status ${r.status}, ${JSON.stringify(r.stderr)} should name ${names}`);
  }
  for (const [what, names, call] of [
    ['a command whose toString throws', 'line', () => dbg.execute(throwing)],
    ['set, a value whose toString throws', 'value', () => dbg.set('r1', throwing)],
    ['watch, a register whose toString throws', 'reg', () => dbg.watch(throwing)],
  ]) {
    const r = answer(what, call);
    if (r === null) continue;
    h.check(r.running === true && r.output.includes(names), `${what}: ${JSON.stringify(r)} should name ${names}`);
  }
  // The model's calls answer such an argument with a refusal naming it,
  // the state as it was.
  for (const [what, names, call] of [
    ['setWatch, a register whose toString throws', 'reg', () => dbg.setWatch(throwing)],
    ['setRegister, a value whose toString throws', 'value', () => dbg.setRegister('r1', throwing)],
    ['setBreakpoint, a condition whose toString throws', 'condition', () => dbg.setBreakpoint(1, throwing)],
    ['forward, a count that is no number', 'n', () => dbg.forward(throwing)],
    ['goToStep, a step of -1', 'step', () => dbg.goToStep(-1)],
    ['continueForward, a block of 1.5', 'block', () => dbg.continueForward(1.5)],
  ]) {
    const r = answer(what, call);
    if (r === null) continue;
    const said = r.change ?? r.stop;
    h.check(r.step === 2 && (said.result ?? said.reason) === 'refused' && said.message.includes(names),
      `${what}: ${JSON.stringify(said)} should name ${names}`);
  }
  let traceLines;
  try {
    traceLines = session.lines(Symbol('x'), { valueOf() { throw new Error('x'); } });
  } catch (e) {
    h.fail(`lines() of values that do not read threw ${e}`);
  }
  h.check(traceLines === '', `lines() of values that do not read: ${JSON.stringify(traceLines)}`);
  h.check(session.lines(0, 3) === firstLines && firstLines.split('\n').length === 4, 'the trace session answers as before');
  const st = dbg.state();
  h.check(st !== null && st.step === 2, `the debugger answers as before: ${JSON.stringify(st && st.step)}`);
  h.check(dbg.step().running === true && dbg.state().step === 3, 'the debugger goes on stepping');
  // One name twice with the same source is one file, graded twice, as the
  // tool grades `test primeri.cases a.txt a.txt`.
  const twice = plavec.test(CASES, [one('a.txt'), one('a.txt')]);
  h.check(twice.status === 0 && twice.json.programs.length === 2, `one program twice: ${twice.status} ${twice.stderr}`);
  session.close();
  dbg.close();
}

// A trap inside the module (a fault that no input should reach, stood in for
// by an export that traps once): the call answers with a message, the module
// starts anew, and the sessions of the old one answer as closed.
let trapOnce = true;
const trapping = (arg = {}) => {
  const ready = factory(arg);
  const real = arg._plavec_check;
  arg._plavec_check = (...args) => {
    if (!trapOnce) return real(...args);
    trapOnce = false;
    throw new WebAssembly.RuntimeError('unreachable');
  };
  return ready;
};
const { createPlavec } = await import('../../web/plavec.mjs');
const fragile = await createPlavec(trapping);
const old = fragile.traceSession(SAMPLE, '1=3', null);
const dbg = fragile.debugger(SAMPLE, '1=3', null);
const trapped = fragile.check(SAMPLE);
h.check(trapped.status === 2 && trapped.stderr === 'Notranja napaka modula: unreachable\n', `a trap is a message (${trapped.stderr})`);
h.check(fragile.check(SAMPLE).stdout === plavec.check(SAMPLE).stdout, 'after a trap the module works');
h.check(old.lines(0, 1) === '' && old.stepCount() === 0, 'a session of the trapped module is closed');
h.check(dbg.step().running === false && dbg.state() === null, 'a debugger of the trapped module is closed');
h.check(fragile.traceSession(SAMPLE, '1=3', null).lines(0, 1) === plavec.traceSession(SAMPLE, '1=3', null).lines(0, 1),
  'a new session works');

// Past the output limit a write fails as on a full disk.
const small = await createPlavec(factory, { maxOutputBytes: 4096 });
const cut = small.trace('a: sbn r1, r1, 1, a\n', '1=0', null);
h.check(cut.status === 1 && cut.stderr === 'Napaka pri pisanju izpisa.\n' && cut.stdoutBytes.length <= 4096 && !cut.ended,
  `a trace past the limit: status ${cut.status}, ${JSON.stringify(cut.stderr)}, ${cut.stdoutBytes.length} bytes`);
const big = small.traceSession('a: sbn r1, r1, 1, a\n', '1=0', null);
h.check(big.lines(0, 1000) === null && big.lines(0, 3).split('\n').length === 4, 'lines() past the limit is null, within it lines');
h.finish('hostile');
