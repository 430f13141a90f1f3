// plavec-lab dap through a real Debug Adapter Protocol client (DebugClient of
// @vscode/debugadapter-testsupport) over standard input and output: stops on
// entry, at breakpoints and on register changes both ways, the registers
// against the simulator's trace, going back, setting a register and undoing
// it, the end, bad input, and the output of 500 steps against plavec's trace.
// Environment: PLAVEC_LAB, PLAVEC (the binaries), PLAVEC_EXAMPLES (a folder).
// Without the npm packages it is skipped (status 77), except under CI.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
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

async function withClient(body) {
  const dc = new DebugClient(lab, 'dap', 'plavec');
  dc.defaultTimeout = 10000;
  const output = { stdout: '', console: '' };
  dc.on('output', (e) => { output[e.body.category] = (output[e.body.category] ?? '') + e.body.output; });
  await dc.start();
  try {
    await body(dc, output);
  } finally {
    await dc.stop();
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
    const [, next] = await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('terminated')]);
    assert.equal(next.event, 'terminated');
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
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('terminated')]);
    assert.deepEqual(stops, ['data breakpoint']);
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

test('the program\'s end gives exited and terminated, with the debugger\'s message', () =>
  withClient(async (dc, output) => {
    const exited = dc.waitForEvent('exited');
    const terminated = dc.waitForEvent('terminated');
    await Promise.all([dc.configurationSequence(), dc.launch(averageLaunch)]);
    assert.equal((await exited).body.exitCode, 0);
    await terminated;
    assert.equal(output.stdout, plavecLines(average, averageLists).join('\n'));
    assert.match(output.console, /Program se je koncal po 823 korakih\./);
  }));

test('the step limit ends the run with the simulator\'s limit message', () =>
  withClient(async (dc, output) => {
    const terminated = dc.waitForEvent('terminated');
    await Promise.all([dc.configurationSequence(), dc.launch({ ...averageLaunch, limit: 20 })]);
    await terminated;
    const lines = output.stdout.split('\n');
    assert.equal(lines.at(-2), 'Program se ne konca vedno v 20 ali manj korakih.');
    assert.equal(lines.filter((l) => l.startsWith('Korak')).length, 20);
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
    await assert.rejects(dc.launchRequest({ program: 5 }), /invalid params/);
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
