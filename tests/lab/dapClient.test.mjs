// plavec-lab dap through a real Debug Adapter Protocol client (DebugClient of
// @vscode/debugadapter-testsupport) over standard input and output: stops on
// entry, at breakpoints and on register changes both ways, the registers
// against the simulator's trace, going back, setting a register and undoing
// it, the stops at the end, at the limit and in a proved loop, the bounded
// output, pause during a long run, noDebug, the end of the session, bad input,
// and the output of 500 steps against plavec's trace.
// Environment: PLAVEC_LAB, PLAVEC (the binaries), PLAVEC_EXAMPLES (a folder).
// Without the npm packages it is skipped (status 77), except under CI.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import test from 'node:test';

let DebugClient;
try {
  ({ DebugClient } = (await import('@vscode/debugadapter-testsupport')).default);
} catch (e) {
  console.log(`@vscode/debugadapter-testsupport is missing (npm ci): ${e.message}`);
  process.exit(process.env.CI === 'true' ? 1 : 77);
}

const lab = process.env.PLAVEC_LAB;
const plavec = process.env.PLAVEC;
const examples = process.env.PLAVEC_EXAMPLES;
const average = path.join(examples, 'sbn-povprecje.txt');
const averageLists = ['1=100,2=101,3=123,4=456,5=576', '6=povp,7=vsota'];
const averageLaunch = {
  program: average,
  initialValues: averageLists[0],
  shownRegisters: averageLists[1],
};
const LOOP_LINE = 9;  // zanka: sbn r9, r9, 5, konec
const DEC_LINE = 10;  // sbn r6, r6, -1 (povp)

// An endless loop that plavec-lab run proves (r2 goes 0, 1, 0, ... in lines 2
// and 3), and a count that never ends and whose state never recurs.
const fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'plavec-dap-'));
process.on('exit', () => fs.rmSync(fixtures, { recursive: true, force: true }));
const loop = path.join(fixtures, 'zanka.txt');
fs.writeFileSync(loop, 'sbn r3, 0, -1\nzanka: sbn r2, r3, r2\nsbn r9, -1, 0, zanka\n');
const count = path.join(fixtures, 'stej.txt');
fs.writeFileSync(count, 'zanka: sbn r1, r1, -1\nsbn r9, -1, 0, zanka\n');

// The simulator's report of the average program, line by line.
function plavecLines(program, lists) {
  return execFileSync(plavec, [program, ...lists], { encoding: 'latin1' }).split('\n');
}

// The values "name=value" at the end of a trace line, as an object.
function valuesOf(traceLine) {
  const values = {};
  for (const m of traceLine.slice(70).matchAll(/(\S+)=(-?\d+)/g)) values[m[1]] = m[2];
  return values;
}

// The output is kept up to a few MB per category, and counted in full.
const KEPT_OUTPUT = 1 << 22;

async function withClient(body) {
  const dc = new DebugClient(lab, 'dap', 'plavec');
  dc.defaultTimeout = 10000;
  const output = { stdout: '', console: '', bytes: 0 };
  dc.on('output', (e) => {
    const { category, output: text } = e.body;
    output.bytes += text.length;
    if ((output[category] ?? '').length < KEPT_OUTPUT) output[category] = (output[category] ?? '') + text;
  });
  await dc.start();
  // A test may disconnect itself; then the adapter is gone, and nothing more
  // may be written to it.
  let disconnected = false;
  const disconnect = dc.disconnectRequest.bind(dc);
  dc.disconnectRequest = (args) => {
    disconnected = true;
    return disconnect(args);
  };
  try {
    await body(dc, output);
  } finally {
    if (disconnected) dc.stopAdapter();
    else await dc.stop();
  }
}

// Launches and configures, with the breakpoints set between, and resolves
// with the first stop. configure(dc) sets breakpoints and resolves with the
// answer, which comes back as the stop's `configured`.
async function launchedWith(dc, args, configure) {
  const stopped = dc.waitForEvent('stopped');
  let configured;
  await Promise.all([
    dc.waitForEvent('initialized').then(async () => {
      configured = await configure(dc);
      return dc.configurationDoneRequest();
    }),
    dc.launch(args),
  ]);
  return { ...(await stopped), configured };
}

function launched(dc, args, lines = []) {
  return launchedWith(dc, args, async () => lines.length > 0 && dc.setBreakpointsRequest({
    source: { path: args.program }, breakpoints: lines.map((line) => ({ line })),
  }));
}

async function frame(dc) {
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  return trace.body.stackFrames[0];
}

async function registers(dc, scope) {
  const vars = await dc.variablesRequest({ variablesReference: scope });
  return Object.fromEntries(vars.body.variables.map((v) => [v.name, v.value]));
}

const SHOWN = 1, ALL = 2, LAST_STEP = 3;

// A request that moves the run, and the stop it ends with.
async function moved(dc, request) {
  const [, stop] = await Promise.all([request({ threadId: 1 }), dc.waitForEvent('stopped')]);
  return stop;
}

// The events of these names, as they come.
function recorded(dc, ...names) {
  const seen = [];
  for (const name of names) dc.on(name, (e) => seen.push([name, e.body]));
  return seen;
}

function traceLines(text) {
  return text.split('\n').filter((l) => l.startsWith('Korak'));
}

test('launch stops on entry, with the simulator\'s first lines as output', () =>
  withClient(async (dc, output) => {
    const init = await dc.initializeRequest();
    assert.equal(init.body.supportsStepBack, true);
    assert.equal(init.body.supportsDataBreakpoints, true);
    assert.equal(init.body.supportsConditionalBreakpoints, true);
    const stop = await launched(dc, { ...averageLaunch, stopOnEntry: true });
    assert.equal(stop.body.reason, 'entry');
    const top = await frame(dc);
    assert.equal(top.line, 1);
    assert.equal(top.name, 'Korak 0');
    assert.equal(path.resolve(top.source.path), path.resolve(average));
    const sim = plavecLines(average, averageLists);
    assert.equal(output.stdout, sim.slice(0, 6).join('\n') + '\n');
    const scopes = await dc.scopesRequest({ frameId: top.id });
    assert.deepEqual(scopes.body.scopes.map((s) => s.variablesReference), [SHOWN, ALL, LAST_STEP]);
    assert.deepEqual(await registers(dc, SHOWN), { povp: '2004', vsota: '2004' });
    const all = await registers(dc, ALL);
    assert.equal(Object.keys(all).length, 256);
    assert.equal(all.r1, '100');
    assert.equal(all.r256, '2004');
  }));

test('a breakpoint is hit, and the registers are the trace\'s at that step', () =>
  withClient(async (dc) => {
    const stop = await launched(dc, averageLaunch, [LOOP_LINE]);
    assert.equal(stop.body.reason, 'breakpoint');
    const top = await frame(dc);
    assert.equal(top.line, LOOP_LINE);
    assert.equal(top.name, 'Korak 8');
    const sim = plavecLines(average, averageLists);
    const afterStep7 = sim.find((l) => l.startsWith('Korak   7]'));
    assert.deepEqual(await registers(dc, SHOWN), valuesOf(afterStep7));
    assert.deepEqual(await registers(dc, LAST_STEP), { r9: '1356' });
  }));

test('a breakpoint on the first line stops before the first step', () =>
  withClient(async (dc) => {
    const stop = await launched(dc, averageLaunch, [1]);
    assert.equal(stop.body.reason, 'breakpoint');
    assert.equal((await frame(dc)).name, 'Korak 0');
    assert.equal((await moved(dc, (a) => dc.continueRequest(a))).body.reason, 'end');
  }));

test('a condition on the first line is looked at before the first step', async () => {
  // povp is 2004 at the start; the loop's line is the next breakpoint.
  for (const [condition, name, line] of [['povp == 5', 'Korak 8', LOOP_LINE],
                                         ['povp == 2004', 'Korak 0', 1]]) {
    await withClient(async (dc) => {
      const stop = await launchedWith(dc, averageLaunch, () => dc.setBreakpointsRequest({
        source: { path: average }, breakpoints: [{ line: 1, condition }, { line: LOOP_LINE }],
      }));
      assert.equal(stop.body.reason, 'breakpoint', condition);
      const top = await frame(dc);
      assert.deepEqual([top.name, top.line], [name, line], condition);
    });
  }
});

test('function breakpoints are labels: the run stops before the label\'s line', () =>
  withClient(async (dc) => {
    const stop = await launchedWith(dc, averageLaunch, () => dc.setFunctionBreakpointsRequest({
      breakpoints: [{ name: 'KONEC' }, { name: 'nikjer' }, { name: 'zanka', condition: 'povp == 2' }],
    }));
    assert.deepEqual(stop.configured.body.breakpoints.map((b) => [b.verified, b.line ?? b.message]),
      [[true, 12], [false, 'Ni labele "nikjer".'], [true, LOOP_LINE]]);
    assert.equal(stop.body.reason, 'breakpoint');
    assert.equal((await frame(dc)).line, LOOP_LINE);
    assert.equal((await registers(dc, SHOWN)).povp, '2');
    const threads = await dc.threadsRequest();
    assert.deepEqual(threads.body.threads, [{ id: 1, name: 'plavec' }]);
    assert.equal((await dc.pauseRequest({ threadId: 1 })).success, true);
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.equal((await frame(dc)).line, 12);
  }));

test('a label\'s breakpoint and a line\'s on one instruction are removed each alone', () =>
  withClient(async (dc) => {
    await launched(dc, { ...averageLaunch, stopOnEntry: true });
    await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'zanka' }] });
    await dc.setBreakpointsRequest({ source: { path: average }, breakpoints: [{ line: LOOP_LINE }] });
    await dc.setBreakpointsRequest({ source: { path: average }, breakpoints: [] });
    const stop = await moved(dc, (a) => dc.continueRequest(a));
    assert.equal(stop.body.reason, 'breakpoint');
    assert.equal((await frame(dc)).line, LOOP_LINE);
    await dc.setBreakpointsRequest({ source: { path: average }, breakpoints: [{ line: LOOP_LINE }] });
    await dc.setFunctionBreakpointsRequest({ breakpoints: [] });
    assert.equal((await moved(dc, (a) => dc.continueRequest(a))).body.reason, 'breakpoint');
  }));

test('stepBack restores the previous values exactly; reverseContinue stops at the breakpoint before', () =>
  withClient(async (dc) => {
    await launched(dc, averageLaunch, [LOOP_LINE]);
    const before = await registers(dc, ALL);
    await Promise.all([dc.nextRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.notDeepEqual(await registers(dc, ALL), before);
    const [, back] = await Promise.all([dc.stepBackRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.equal(back.body.reason, 'step');
    assert.deepEqual(await registers(dc, ALL), before);
    assert.equal((await frame(dc)).line, LOOP_LINE);

    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.equal((await frame(dc)).name, 'Korak 14');
    const [, rc] = await Promise.all([dc.reverseContinueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.equal(rc.body.reason, 'breakpoint');
    assert.equal((await frame(dc)).name, 'Korak 11');
    assert.equal((await frame(dc)).line, LOOP_LINE);
  }));

test('after going back, the next step\'s output is the simulator\'s line for that step again', () =>
  withClient(async (dc, output) => {
    await launched(dc, averageLaunch, [LOOP_LINE]);
    const sim = plavecLines(average, averageLists).filter((l) => l.startsWith('Korak'));
    const stepOutput = async (request) => {
      const start = output.stdout.length;
      await Promise.all([request({ threadId: 1 }), dc.waitForEvent('stopped')]);
      return output.stdout.slice(start);
    };
    // Steps 8 and 9, two back, then 8 and 9 again, each one line of the trace.
    assert.equal(await stepOutput((a) => dc.nextRequest(a)), sim[8] + '\n');
    assert.equal(await stepOutput((a) => dc.nextRequest(a)), sim[9] + '\n');
    await stepOutput((a) => dc.stepBackRequest(a));
    await stepOutput((a) => dc.stepBackRequest(a));
    assert.equal((await frame(dc)).name, 'Korak 8');
    assert.equal(await stepOutput((a) => dc.nextRequest(a)), sim[8] + '\n');
    assert.equal(await stepOutput((a) => dc.nextRequest(a)), sim[9] + '\n');
  }));

test('a data breakpoint on a register stops where it changes, forwards and backwards', () =>
  withClient(async (dc) => {
    await launched(dc, { ...averageLaunch, stopOnEntry: true });
    const info = await dc.dataBreakpointInfoRequest({ variablesReference: SHOWN, name: 'povp' });
    assert.equal(info.body.dataId, 'r6');
    const set = await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.body.dataId }] });
    assert.equal(set.body.breakpoints[0].verified, true);
    const sim = plavecLines(average, averageLists);

    // povp is 2004 at the start; step 6 sets it to 0, then each round of the loop adds 1.
    const [, first] = await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.equal(first.body.reason, 'data breakpoint');
    assert.match(first.body.text, /povp se je spremenil z 2004 na 0/);
    assert.equal((await frame(dc)).name, 'Korak 7');
    assert.deepEqual(await registers(dc, SHOWN), valuesOf(sim.find((l) => l.startsWith('Korak   6]'))));
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.equal((await registers(dc, SHOWN)).povp, '1');
    assert.equal((await frame(dc)).name, 'Korak 10');

    const [, back] = await Promise.all([dc.reverseContinueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.equal(back.body.reason, 'data breakpoint');
    assert.equal((await frame(dc)).name, 'Korak 9');
    assert.equal((await frame(dc)).line, DEC_LINE);
    assert.equal((await registers(dc, SHOWN)).povp, '0');
  }));

test('a data breakpoint removed in the editor no longer stops the run', () =>
  withClient(async (dc) => {
    await launched(dc, { ...averageLaunch, stopOnEntry: true });
    const stops = [];
    dc.on('stopped', (e) => stops.push(e.body.reason));
    await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: 'r6' }] });
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.deepEqual(stops, ['data breakpoint']);
    const cleared = await dc.setDataBreakpointsRequest({ breakpoints: [] });
    assert.deepEqual(cleared.body.breakpoints, []);
    await moved(dc, (a) => dc.continueRequest(a));
    assert.deepEqual(stops, ['data breakpoint', 'end']);
  }));

test('setVariable sets a register and stepBack undoes it', () =>
  withClient(async (dc) => {
    await launched(dc, averageLaunch, [DEC_LINE]);
    const set = await dc.setVariableRequest({ variablesReference: SHOWN, name: 'povp', value: '-7' });
    assert.equal(set.body.value, '-7');
    assert.equal((await dc.evaluateRequest({ expression: 'r6' })).body.result, '-7');
    assert.equal((await dc.evaluateRequest({ expression: 'povp < 0' })).body.result, '1');
    await Promise.all([dc.stepBackRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.equal((await registers(dc, SHOWN)).povp, '0');
    assert.equal((await frame(dc)).name, 'Korak 9');
    await assert.rejects(
      dc.setVariableRequest({ variablesReference: SHOWN, name: 'povp', value: 'x' }),
      /Neveljavna vrednost/);
  }));

test('goto STEP in the debug console moves to the state after that many steps, either way', () =>
  withClient(async (dc, output) => {
    await launched(dc, { ...averageLaunch, stopOnEntry: true });
    const start = output.stdout.length;
    const [there, stop] = await Promise.all([
      dc.evaluateRequest({ expression: 'goto 9', context: 'repl' }), dc.waitForEvent('stopped')]);
    assert.equal(there.body.result, 'Korak 9');
    assert.equal(stop.body.reason, 'goto');
    assert.equal((await frame(dc)).line, DEC_LINE);
    const sim = plavecLines(average, averageLists).filter((l) => l.startsWith('Korak'));
    assert.equal(output.stdout.slice(start), sim.slice(0, 9).join('\n') + '\n');
    await Promise.all([
      dc.evaluateRequest({ expression: 'goto 2', context: 'repl' }), dc.waitForEvent('stopped')]);
    assert.equal((await frame(dc)).name, 'Korak 2');
    // Step 1 was sbn r8, r8, r2: -100 - 101.
    assert.deepEqual(await registers(dc, LAST_STEP), { r8: '-201' });
    // Past the program's end a goto stops as any move there does.
    const [, end] = await Promise.all([
      dc.evaluateRequest({ expression: 'goto 999999', context: 'repl' }), dc.waitForEvent('stopped')]);
    assert.equal(end.body.reason, 'end');
    assert.match((await frame(dc)).name, /^Konec po \d+ korakih$/);
    await assert.rejects(dc.evaluateRequest({ expression: 'goto x', context: 'repl' }),
      /Neveljavno stevilo: "x"/);
    // Outside the console it is no expression.
    await assert.rejects(dc.evaluateRequest({ expression: 'goto 3', context: 'watch' }));
  }));

test('conditional breakpoints stop where the condition holds; others are refused', () =>
  withClient(async (dc) => {
    const stop = await launchedWith(dc, averageLaunch, () => dc.setBreakpointsRequest({
      source: { path: average },
      breakpoints: [{ line: DEC_LINE, condition: 'povp >= 3' }, { line: 3, condition: 'r3 + 1' },
                    { line: 13 }],
    }));
    const answer = stop.configured;
    assert.equal(answer.body.breakpoints[0].verified, true);
    assert.equal(answer.body.breakpoints[1].verified, false);
    assert.match(answer.body.breakpoints[1].message, /Neveljaven pogoj "r3 \+ 1"/);
    assert.equal(answer.body.breakpoints[2].verified, false);
    assert.equal(answer.body.breakpoints[2].message, 'V vrstici 13 ni ukaza.');
    assert.equal(stop.body.reason, 'breakpoint');
    assert.equal((await registers(dc, SHOWN)).povp, '3');
    await assert.rejects(dc.evaluateRequest({ expression: 'r300' }), /Register zunaj r1..r256/);
  }));

test('the program\'s end is a stop: the registers stay, Step Back goes on from there, and disconnect sends exited 0', () =>
  withClient(async (dc, output) => {
    const ended = recorded(dc, 'exited', 'terminated');
    const stop = await launched(dc, averageLaunch);
    assert.equal(stop.body.reason, 'end');
    assert.equal(stop.body.description, 'Program se je koncal po 823 korakih.');
    const sim = plavecLines(average, averageLists);
    assert.equal(output.stdout, sim.join('\n'));
    assert.match(output.console, /Program se je koncal po 823 korakih\./);
    const top = await frame(dc);
    assert.deepEqual([top.name, top.line], ['Konec po 823 korakih', 12]);
    assert.deepEqual(await registers(dc, SHOWN), valuesOf(traceLines(sim.join('\n')).at(-1)));
    assert.deepEqual(await registers(dc, LAST_STEP), { r9: '1' });

    const back = await moved(dc, (a) => dc.stepBackRequest(a));
    assert.equal(back.body.reason, 'step');
    assert.deepEqual([(await frame(dc)).name, (await frame(dc)).line], ['Korak 822', 12]);
    assert.equal((await moved(dc, (a) => dc.nextRequest(a))).body.reason, 'end');
    await assert.rejects(dc.continueRequest({ threadId: 1 }), /Program se je ze koncal, po 823 korakih\./);
    assert.equal((await dc.evaluateRequest({ expression: 'povp' })).body.result, '271');
    assert.deepEqual(ended, []);

    const exited = dc.waitForEvent('exited');
    await dc.disconnectRequest();
    assert.equal((await exited).body.exitCode, 0);
  }));

test('the step limit is a stop with reason limit; terminate ends it with status 1, and nothing moves after', () =>
  withClient(async (dc, output) => {
    const ended = recorded(dc, 'exited', 'terminated');
    const stop = await launched(dc, { ...averageLaunch, limit: 20 });
    assert.equal(stop.body.reason, 'limit');
    assert.equal(stop.body.description, 'Dosezena je meja 20 korakov.');
    const lines = output.stdout.split('\n');
    assert.equal(lines.at(-2), 'Program se ne konca vedno v 20 ali manj korakih.');
    const steps = traceLines(output.stdout);
    assert.deepEqual(steps, traceLines(plavecLines(average, averageLists).join('\n')).slice(0, 20));
    assert.equal((await frame(dc)).name, 'Korak 20');
    assert.deepEqual(await registers(dc, SHOWN), valuesOf(steps.at(-1)));
    await assert.rejects(dc.continueRequest({ threadId: 1 }), /Dosezena je meja 20 korakov; naprej ne gre\./);
    assert.equal((await moved(dc, (a) => dc.stepBackRequest(a))).body.reason, 'step');
    assert.equal((await moved(dc, (a) => dc.nextRequest(a))).body.reason, 'limit');
    assert.deepEqual(ended, []);

    await Promise.all([dc.terminateRequest(), dc.waitForEvent('terminated')]);
    assert.deepEqual(ended, [['exited', { exitCode: 1 }], ['terminated', undefined]]);
    const stops = recorded(dc, 'stopped');
    await assert.rejects(dc.stepBackRequest({ threadId: 1 }), /Seja je koncana/);
    await assert.rejects(dc.nextRequest({ threadId: 1 }), /Seja je koncana/);
    await dc.disconnectRequest();
    assert.deepEqual(stops, []);
    assert.equal(ended.length, 2);
  }));

test('continue on an endless loop with the default launch: bounded output, the loop proved, a stop inside it', () =>
  withClient(async (dc, output) => {
    const proof = spawnSync(lab, ['run', loop], { encoding: 'latin1' }).stdout.split('\n');
    const [, from, length] = proof[0].match(/stanje po koraku (\d+) se ponovi po (\d+) korakih/);
    const loopLines = proof[1].match(/\d+/g).map(Number);
    const ended = recorded(dc, 'exited', 'terminated');
    const stop = await launched(dc, { program: loop });
    assert.equal(stop.body.reason, 'loop');
    assert.equal(stop.body.description, `zanka: stanje po koraku ${from} se ponovi po ${length} korakih`);
    assert.ok(loopLines.includes((await frame(dc)).line), JSON.stringify(await frame(dc)));
    // 1,000 trace lines of the million steps, and one line for the rest.
    assert.equal(traceLines(output.stdout).length, 1000);
    assert.ok(output.bytes < 1000 * 200, `${output.bytes} bytes of output`);
    assert.match(output.console, /Izpuscenih vrstic sledi: 999000\..*traceLines/);
    // The default shows the registers the program writes.
    assert.deepEqual(Object.keys(valuesOf(traceLines(output.stdout)[0])), ['r2', 'r3', 'r9']);
    assert.deepEqual(ended, []);
    assert.equal((await moved(dc, (a) => dc.stepBackRequest(a))).body.reason, 'step');
  }));

test('traceLines sets the bound of each continue\'s trace lines', () =>
  withClient(async (dc, output) => {
    // Steps 0 to 8, then 9 to 11, then 12 to the end.
    await launched(dc, { ...averageLaunch, traceLines: 5 }, [DEC_LINE]);
    const sim = traceLines(plavecLines(average, averageLists).join('\n'));
    assert.deepEqual(traceLines(output.stdout), sim.slice(0, 5));
    assert.match(output.console, /^Izpuscenih vrstic sledi: 4\. .*\(zdaj 5\)/);
    let [stdout, console] = [output.stdout.length, output.console.length];
    assert.equal((await moved(dc, (a) => dc.continueRequest(a))).body.reason, 'breakpoint');
    assert.deepEqual(traceLines(output.stdout.slice(stdout)), sim.slice(9, 12));
    assert.doesNotMatch(output.console.slice(console), /Izpuscenih/);
    await dc.setBreakpointsRequest({ source: { path: average }, breakpoints: [] });
    [stdout, console] = [output.stdout.length, output.console.length];
    assert.equal((await moved(dc, (a) => dc.continueRequest(a))).body.reason, 'end');
    assert.deepEqual(traceLines(output.stdout.slice(stdout)), sim.slice(12, 17));
    assert.match(output.console.slice(console), /^Izpuscenih vrstic sledi: 806\./);
  }));

test('pause is answered at once while a long run goes on, and stops it where it stands', () =>
  withClient(async (dc) => {
    // Every register shown and no bound on the trace: a million lines of 2.5 kB,
    // which the adapter cannot write faster than the client reads them.
    await launched(dc, { program: count, shownRegisters: '1-256', traceLines: 1000000, stopOnEntry: true });
    const stopped = dc.waitForEvent('stopped', 60000);
    const running = dc.waitForEvent('output');
    await dc.continueRequest({ threadId: 1 });
    await running;
    const t0 = performance.now();
    await dc.pauseRequest({ threadId: 1 });
    const answered = performance.now() - t0;
    const stop = await stopped;
    const paused = performance.now() - t0;
    assert.equal(stop.body.reason, 'pause');
    console.log(`pause answered after ${answered.toFixed(1)} ms, stopped after ${paused.toFixed(1)} ms`);
    // The aim is 100 ms; the bound leaves room for a slow build on a busy machine.
    assert.ok(answered < 1000 && paused < 1000, `${answered} ms, ${paused} ms`);
    const step = Number((await frame(dc)).name.replace('Korak ', ''));
    assert.ok(step > 0 && step < 1000000, `${step}`);
    assert.equal((await registers(dc, ALL)).r1, String(2004 + Math.ceil(step / 2)));
  }));

test('pause stops a long reverse continue and a long goto where they stand', () =>
  withClient(async (dc) => {
    // The count stops at the limit, a million steps from the start.
    await launched(dc, { program: count });
    // The pause goes out in one write with the move, so the adapter has it
    // before the move's second block of steps.
    async function paused(request) {
      const stopped = dc.waitForEvent('stopped');
      const stdin = dc._adapterProcess.stdin;
      stdin.cork();
      const answered = Promise.all([request(), dc.pauseRequest({ threadId: 1 })]);
      stdin.uncork();
      await answered;
      const stop = await stopped;
      return [stop.body.reason, Number((await frame(dc)).name.replace('Korak ', ''))];
    }
    const [back, backStep] = await paused(() => dc.reverseContinueRequest({ threadId: 1 }));
    assert.equal(back, 'pause');
    assert.ok(backStep > 0 && backStep < 1000000, `${backStep}`);
    await Promise.all([
      dc.evaluateRequest({ expression: 'goto 0', context: 'repl' }), dc.waitForEvent('stopped')]);
    const [ahead, aheadStep] = await paused(() =>
      dc.evaluateRequest({ expression: 'goto 1000000', context: 'repl' }));
    assert.equal(ahead, 'pause');
    assert.ok(aheadStep > 0 && aheadStep < 1000000, `${aheadStep}`);
    assert.equal((await registers(dc, ALL)).r1, String(2004 + Math.ceil(aheadStep / 2)));
  }));

test('noDebug runs to the end without stopping, then exited with the tool\'s status and terminated', async () => {
  for (const [args, status, text] of [[averageLaunch, 0, plavecLines(average, averageLists).join('\n')],
                                      [{ program: loop }, 1, null]]) {
    await withClient(async (dc, output) => {
      const seen = recorded(dc, 'stopped', 'exited', 'terminated');
      const terminated = dc.waitForEvent('terminated');
      await Promise.all([
        dc.waitForEvent('initialized')
          .then(() => dc.setBreakpointsRequest({ source: { path: args.program }, breakpoints: [{ line: 2 }] }))
          .then(() => dc.configurationDoneRequest()),
        dc.launch({ ...args, noDebug: true }),
      ]);
      await terminated;
      assert.deepEqual(seen.map(([name]) => name), ['exited', 'terminated'], args.program);
      assert.equal(seen[0][1].exitCode, status, args.program);
      if (text !== null) assert.equal(output.stdout, text);
      else assert.match(output.console, /zanka: stanje po koraku 3 se ponovi po 4 korakih/);
    });
  }
});

test('refused watches are unverified with the debugger\'s message, and never stop a run', () =>
  withClient(async (dc) => {
    await launched(dc, { ...averageLaunch, stopOnEntry: true });
    const info = await dc.dataBreakpointInfoRequest({ name: 'nobody' });
    assert.deepEqual([info.body.dataId, info.body.description], [null, 'Ni registra "nobody".']);
    const set = await dc.setDataBreakpointsRequest({
      breakpoints: [{ dataId: 'nobody' }, { dataId: 'r300' }, { dataId: 'povp < 3' }, { dataId: 'r7' }],
    });
    const answers = set.body.breakpoints.map((b) => [b.verified, b.message ?? b.description]);
    assert.deepEqual(answers.map(([verified]) => verified), [false, false, false, true]);
    assert.equal(answers[0][1], 'Ni registra "nobody".');
    assert.match(answers[1][1], /Register zunaj r1..r256/);
    assert.equal(answers[3][1], 'vsota');
    // vsota changes once, in step 6; then the run goes to the end.
    const stops = [];
    for (let i = 0; i < 2; ++i) stops.push((await moved(dc, (a) => dc.continueRequest(a))).body.reason);
    assert.deepEqual(stops, ['data breakpoint', 'end']);
  }));

test('launch.json values of the wrong type are answered in Slovene, naming the field', () =>
  withClient(async (dc) => {
    for (const [args, field] of [[{ program: 5 }, 'program'],
                                 [{ program: average, initialValues: 3 }, 'initialValues'],
                                 [{ program: average, shownRegisters: ['r6'] }, 'shownRegisters'],
                                 [{ program: average, stopOnEntry: 'yes' }, 'stopOnEntry'],
                                 [{ program: average, noDebug: 1 }, 'noDebug'],
                                 [{ program: average, limit: '20' }, 'limit'],
                                 [{ program: average, limit: 2.5 }, 'limit'],
                                 [{ program: average, traceLines: -1 }, 'traceLines']]) {
      const error = await dc.launchRequest(args).then(() => null, (e) => e.message);
      assert.match(error ?? 'accepted', new RegExp(`^Polje "${field}" v launch.json mora biti `), JSON.stringify(args));
    }
    await assert.rejects(dc.launchRequest({ program: average, limit: 1000001 }),
      /Meja korakov \(limit\) mora biti med 0 in 1000000\./);
  }));

test('the default launch shows the registers the program writes, as the check finds them', () =>
  withClient(async (dc, output) => {
    const check = JSON.parse(execFileSync(lab, ['check', '--json', average], { encoding: 'latin1' }));
    await launched(dc, { program: average, stopOnEntry: true });
    assert.deepEqual(Object.keys(await registers(dc, SHOWN)), check.outputs);
    await moved(dc, (a) => dc.nextRequest(a));
    assert.deepEqual(Object.keys(valuesOf(traceLines(output.stdout)[0])), check.outputs);
  }));

test('500 next requests give the first 500 lines of plavec\'s trace', () =>
  withClient(async (dc, output) => {
    await launched(dc, { ...averageLaunch, stopOnEntry: true });
    const start = output.stdout.length;
    for (let i = 0; i < 500; ++i)
      await Promise.all([dc.nextRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    const steps = output.stdout.slice(start).split('\n');
    const sim = plavecLines(average, averageLists).filter((l) => l.startsWith('Korak'));
    assert.deepEqual(steps.slice(0, -1), sim.slice(0, 500));
  }));

test('bad input never ends the adapter', () =>
  withClient(async (dc) => {
    await assert.rejects(dc.nextRequest({ threadId: 1 }), /najprej launch/);
    await assert.rejects(dc.customRequest('nonsense'), /unknown method: nonsense/);
    const raw = dc._adapterProcess.stdin;
    raw.write('Content-Length: 7\r\n\r\n{"seq":');
    raw.write('Content-Length: 2\r\n\r\n[]');
    raw.write('Content-Length: nine\r\n\r\n');
    await assert.rejects(dc.launchRequest({ program: 5 }), /Polje "program" v launch.json/);
    await assert.rejects(dc.launchRequest({ program: average, initialValues: 'r1=5' }),
      /Neveljaven element seznama zacetnih vrednosti: "r1=5"/);
    const ended = dc.waitForEvent('terminated');
    await assert.rejects(dc.launchRequest({ program: path.join(examples, 'ni-ga.txt') }),
      /Ne morem odpreti datoteke/);
    await ended;
    await assert.rejects(dc.stepOutRequest({ threadId: 1 }), /nima podprogramov/);
    const init = await dc.initializeRequest();
    assert.equal(init.success, true);
  }));
