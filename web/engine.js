// The one module that talks to the WebAssembly build of the core (through
// its interface, plavec.mjs). Everything else in the page calls these
// functions, so a change of that interface is mended here alone. Results are
// the tools' own JSON, parsed; a failure is a value { error: message } with
// the tools' message.
//
// Two instances of the module: the quick, bounded calls (check for the
// editor's underlines, a trace session of at most 10^6 steps, the debugger,
// whose continue runs in blocks) answer at once on the page's thread; the
// long work (runCharted, grade, compare) runs in a worker (worker.js) and
// answers with a Promise, so the page answers meanwhile. stopWork() ends the
// worker and starts another; the pending call then resolves to
// { stopped: true }.

import { createPlavec } from './plavec.mjs';
import { moduleFactory } from './moduleFactory.js';
import wasmBase64 from 'plavec-wasm-bytes';
import workerSource from 'plavec-worker-source';

let api = null;
let compiled = null;
let workerUrl = null;
let worker = null;
let pending = null; // { id, resolve, onProgress } of the call the worker runs
let queue = []; // calls waiting for it
let nextId = 1;
const busyListeners = [];

export const ready = () => api !== null;

function wasmBytes() {
  const text = atob(wasmBase64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// Loads and instantiates the module once, and starts the worker.
export async function loadEngine() {
  if (!api) {
    compiled = new WebAssembly.Module(wasmBytes());
    api = await createPlavec(moduleFactory(compiled));
    workerUrl = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
    startWorker();
  }
  return api;
}

function startWorker() {
  worker = new Worker(workerUrl);
  // A worker that cannot start its module answers every call with why.
  let failure = null;
  const answerFailed = () => {
    while (pending) {
      const done = pending;
      pending = null;
      done.resolve({ status: 2, stdout: '', stderr: failure, json: null, outcome: '', charts: '', start: null });
      next();
    }
  };
  worker.onerror = (e) => {
    failure = e.message || 'worker';
    answerFailed();
  };
  worker.onmessage = (e) => {
    const m = e.data;
    if (m.failed) {
      failure = m.failed;
      answerFailed();
      return;
    }
    if (!pending || m.id !== pending.id) return;
    if ('progress' in m) {
      if (pending.onProgress) pending.onProgress(m.progress);
      return;
    }
    const done = pending;
    pending = null;
    done.resolve(m.result);
    next();
  };
  worker.postMessage({ module: compiled });
}

// Whether the worker has work; listener(busy) hears of every change.
export const busy = () => pending !== null;
export function onBusy(listener) {
  busyListeners.push(listener);
}
const told = () => busyListeners.forEach((l) => l(busy()));

function next() {
  if (pending || queue.length === 0) {
    told();
    return;
  }
  pending = queue.shift();
  worker.postMessage({ id: pending.id, call: pending.call, args: pending.args });
  told();
}

// One call of the worker's module: a Promise of its Result, or of
// { stopped: true } when stopWork() came first.
function inWorker(call, args, onProgress = null) {
  return new Promise((resolve) => {
    queue.push({ id: nextId++, call, args, resolve, onProgress });
    next();
  });
}

// Ends the worker's work, the running call and those waiting: each resolves
// to { stopped: true }; a new worker takes the next call.
export function stopWork() {
  if (!worker) return;
  const ended = pending ? [pending, ...queue] : queue;
  pending = null;
  queue = [];
  worker.terminate();
  startWorker();
  for (const call of ended) call.resolve({ stopped: true });
  told();
}

const messageOf = (r) => (r.stderr || r.stdout).replace(/\n+$/, '');

// A failure says which list it is about ('init', 'print' or null), as the
// module tells it.
function jsonOf(r) {
  if (r.status === 2 || !r.json) return { error: messageOf(r), errorList: r.errorList ?? null };
  return r.json;
}

// What the tools are: { version, versionLine, defaultLimit, maxLimit, registers }.
export const facts = () => api.facts();

// Whether a limit field's text reads as --limit reads one:
// { ok: true, limit } or { ok: false, message } with the tools' message.
export const limitReads = (text) => api.limitReads(text);

// `plavec-lab check --json`; a source that does not load gives its JSON too.
export function check(source) {
  const r = api.check(source);
  return r.json ?? { error: messageOf(r) };
}

// `plavec-lab test --json` of the cases against one program: a Promise.
export async function grade(casesText, name, source) {
  const r = await inWorker('test', [casesText, [{ name, source }]]);
  if (r.stopped) return r;
  if (r.status === 2 && !r.json) return { error: messageOf(r) };
  return r.json ?? { error: messageOf(r) };
}

// `plavec-lab compare --json` of the program against the other one (the
// reference); options as plavec.mjs's compare. A Promise of { json } or
// { error }.
export async function compare(source, otherSource, options) {
  const r = await inWorker('compare', [source, otherSource, options]);
  if (r.stopped) return r;
  if (r.status === 2 || !r.json) return { error: messageOf(r) };
  return { json: r.json };
}

// `plavec-lab run --json` (a list is null when absent) with, from the same
// analysis, run's outcome text, the report's chart figures (HTML) for the
// print list and the registers before the first step ("rN" to value); a
// failure's result says which list it is about (errorList), and the display
// names the lists give (names: [{ reg, name }]). A Promise;
// options.chartWidth: the charts drawn that many pixels wide;
// options.onProgress(steps) hears of the steps done while it runs.
export async function runCharted(source, initList, printList, limit, options = {}) {
  const r = await inWorker('runCharts', [source, initList, printList, limit, { chartWidth: options.chartWidth }],
    options.onProgress ?? null);
  if (r.stopped) return r;
  return {
    result: jsonOf(r),
    outcome: r.outcome.replace(/\n$/, ''),
    charts: r.charts,
    start: r.start ? registerMap(r.start) : null,
    names: r.names ?? [],
  };
}

// The charts of the last run that finished in the worker drawn again at
// `width` pixels from the data the run kept: a Promise of their HTML, or of
// null when the worker has none (it was stopped since, or another run works).
export async function redrawCharts(width) {
  const r = await inWorker('redrawCharts', [width]);
  return r.stopped ? null : r.charts;
}

function splitRows(text) {
  return text === '' ? [] : text.replace(/\n$/, '').split('\n');
}

// A loaded trace as the rows the simulator prints: the lines of the applied
// initial values and the starting line, one row per step, and the limit's
// message. Step rows are rendered on demand; none is kept.
export function openTrace(source, initList, printList) {
  const session = api.traceSession(source, initList, printList);
  if (session.status !== 0) return { error: messageOf(session) };
  const headRows = splitRows(session.head);
  const tailRows = splitRows(session.tail);
  const stepCount = session.stepCount();
  const rowCount = headRows.length + stepCount + tailRows.length;
  return {
    stepCount,
    rowCount,
    ended: session.ended,
    rowOfStep: (step) => (Number.isInteger(step) && step >= 0 && step < stepCount ? headRows.length + step : -1),
    // The row that ends the trace after `done` steps: the last step's, or
    // at 0 the line of starting values; -1 when there is none.
    rowAfter: (done) => (done === 0 ? headRows.length - 1 : Number.isInteger(done) && done > 0 && done <= stepCount ? headRows.length + done - 1 : -1),
    rows(from, count) {
      const out = [];
      const end = Math.min(rowCount, from + count);
      for (let r = from; r < end && r < headRows.length; r++) out.push(headRows[r]);
      const firstStep = Math.max(0, from - headRows.length);
      const lastStep = Math.min(stepCount, end - headRows.length);
      if (lastStep > firstStep) out.push(...splitRows(session.lines(firstStep, lastStep - firstStep)));
      for (let r = Math.max(from, headRows.length + stepCount); r < end; r++) out.push(tailRows[r - headRows.length - stepCount]);
      return out;
    },
    close: () => session.close(),
  };
}

function registerMap(registers) {
  const map = {};
  for (let r = 1; r <= api.facts().registers; r++) map[`r${r}`] = registers[r];
  return map;
}

// A debugger on the program, moved and set on its model: every call but
// begin() and execute() answers with the model's state (plavec.mjs's
// DebugState: the step, the line, the registers, what is set, the last
// move's stop or setting's change), null once it has ended. begin() is what
// the terminal debugger shows at the start, execute(line) what it shows for
// a typed command ({ output, running }).
export function openDebugger(source, initList, printList) {
  const dbg = api.debugger(source, initList, printList);
  if (dbg.status !== 0) return { error: messageOf(dbg), errorList: dbg.errorList };
  const session = { begin: () => dbg.output, execute: (line) => dbg.execute(line), close: () => dbg.close() };
  for (const name of ['forward', 'backward', 'continueForward', 'continueBack', 'goToStep', 'runToLine',
    'setBreakpoint', 'clearBreakpoint', 'setWatch', 'clearWatch', 'setRegister', 'modelState']) {
    session[name] = (...args) => dbg[name](...args);
  }
  return session;
}

