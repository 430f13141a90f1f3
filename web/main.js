// The playground: one state object, and the views drawn from it. Each
// concern lives in its own module; this one wires them to the page.

import * as engine from './engine.js';
import { WORDS, t, setLanguage, language } from './words.js';
import { createEditor, setText, showMarks, clearRunMarks, breakpoints, showBreakpoints, cursorLine } from './editor.js';
import { showOutcome, showMessage, showRegisters } from './runPanel.js';
import { showCharts } from './charts.js';
import { createTraceList } from './traceList.js';
import { downloadTrace, formatSize } from './download.js';
import { createDebugPanel, debugKey } from './debugPanel.js';
import { showGrades } from './grading.js';
import { createComparePanel } from './comparePanel.js';
import { fillExamples, exampleAt, exampleNamed } from './examples.js';
import { toFragment, fromFragment, linkRunsItself, MAX_LINK_BYTES, saveLocally, loadLocally, saveFile, readChosenFile } from './keep.js';
import { diagnose } from './lint.js';
import { wireStopButtons } from './stopButtons.js';

const $ = (id) => document.getElementById(id);
const LANG_KEY = 'plavec.language';

// Everything the page shows is drawn from here. The inputs are set by their
// own input handlers (and the editor's change handler), never read back from
// the page; each result keeps the inputs it was made from, so a result of
// other inputs is shown as out of date. The debugger's state is its panel's
// (and its model's), not copied here: the panel tells when it runs (onStep).
const state = {
  source: '',
  initList: null, // null: no list, as on the command line
  printList: null,
  limit: '',
  cases: '',
  fileName: 'program.txt',
  // The last run: `of` the inputs it ran on; then either the run's JSON
  // (result), run's sentence (outcome), the charts and the starting
  // registers, or why there is none (error: the tool's message; notStarted:
  // an input's error is at its field; stopped).
  run: null,
  runNo: 0, // answers of an earlier run are dropped
  runWorking: false, // a run is in the worker
  trace: null, // the engine's loaded trace
  traceOf: null, // the inputs it is of
  grades: null, // { of: { source, cases }, result }
  gradeNo: 0,
  comparison: null, // { source, asked, answer }: the comparison panel's last answer (it draws it), the program and the search it is of
  compareAsked: '', // the comparison's fields (the other program, the search) as they are, by their input handler
  notice: null, // { key, values, tail }: drawn anew in either language
};

const ranOn = () => ({ source: state.source, initList: state.initList, printList: state.printList, limit: state.limit });
const sameInputs = (a, b) => a.source === b.source && a.initList === b.initList && a.printList === b.printList && a.limit === b.limit;

// ---- words

// ARIA names a shortcut's keys as KeyboardEvent.key does: the buttons' "Ctrl"
// is "Control" there, and "Cmd" "Meta".
const ARIA_KEYS = { Ctrl: 'Control', Cmd: 'Meta' };
const ariaKeys = (keys) => keys.split('+').map((key) => ARIA_KEYS[key] ?? key).join('+');

function applyWords() {
  document.documentElement.lang = language();
  document.title = t('title');
  for (const el of document.querySelectorAll('[data-word]')) {
    const keys = el.dataset.keys;
    el.textContent = t(el.dataset.word) + (keys ? ` (${keys})` : '');
    if (keys) el.setAttribute('aria-keyshortcuts', ariaKeys(keys));
  }
  for (const el of document.querySelectorAll('[data-label]')) el.setAttribute('aria-label', t(el.dataset.label));
  for (const el of document.querySelectorAll('[data-placeholder]')) el.placeholder = t(el.dataset.placeholder);
  fillExamples($('examples'));
  drawRun();
  drawGrades();
  drawNotice();
  comparison.refresh();
  debug.refresh();
}

// ---- inputs

function writeInputs() {
  $('initList').value = state.initList ?? '';
  $('initAbsent').checked = state.initList === null;
  $('printList').value = state.printList ?? '';
  $('printAbsent').checked = state.printList === null;
  $('limit').value = state.limit;
  $('cases').value = state.cases;
}

function fieldError(which, message) {
  $(`${which}Error`).textContent = message ?? '';
  $(which).setAttribute('aria-invalid', message ? 'true' : 'false');
}

function clearFieldErrors() {
  for (const which of ['initList', 'printList', 'limit']) fieldError(which, null);
}

// The limit field as the core reads it: { limit } (null, the default, when
// the field is empty) or { message } when it does not read.
function limitValue() {
  const text = state.limit.trim();
  if (text === '') return { limit: null };
  const read = engine.limitReads(text);
  return read.ok ? { limit: read.limit } : { message: read.message };
}

// Shows a tool's error at the field of the list it is about (the module
// says which); true when it was a list's.
function routeError(message, list) {
  if (list === 'init') fieldError('initList', message);
  else if (list === 'print') fieldError('printList', message);
  return list === 'init' || list === 'print';
}

// ---- running

function closeTrace() {
  if (state.trace) state.trace.close();
  state.trace = null;
  state.traceOf = null;
}

// The stages of a run, for whoever waits on the page (its tests, the
// benchmark): "charted" with the result on screen, then "done" with the
// trace loaded.
function runStage(stage) {
  document.body.dataset.run = stage;
}

const reducedMotion = () => window.matchMedia('(prefers-reduced-motion: reduce)').matches;

// Scrolls `el` to the top of the window unless it is all in sight already.
function bringIntoView(el) {
  const box = el.getBoundingClientRect();
  if (box.top >= 0 && box.bottom <= window.innerHeight) return;
  el.scrollIntoView({ block: 'start', behavior: reducedMotion() ? 'auto' : 'smooth' });
}

// Runs the program on the inputs as they are. `reveal`: the person asked for
// it, so the outcome is scrolled into sight.
async function run({ reveal = false } = {}) {
  clearFieldErrors();
  if (debug.active()) debug.stop();
  const of = ranOn();
  const no = ++state.runNo;
  const { limit, message } = limitValue();
  if (message) {
    fieldError('limit', message);
    finishRun({ of, notStarted: true }, reveal);
    return;
  }
  closeTrace();
  // A run still working is of no more use.
  if (state.runWorking) engine.stopWork();
  setRunWorking(true);
  runStage('running');
  // A long run's steps are said in the outcome, with a Stop beside them; on
  // a small screen they are brought into sight as they begin.
  let told = false;
  const onProgress = (steps) => {
    if (no !== state.runNo) return;
    showMessage($('outcome'), t('runningSteps', { count: steps }));
    if (reveal && !told) bringIntoView($('runPanel'));
    told = true;
  };
  const chartWidth = chartsWidth();
  // A bad print list is shown at its field, and the charts are then the ones
  // the report draws without it.
  let ran = await engine.runCharted(of.source, of.initList, of.printList, limit, { chartWidth, onProgress });
  if (no !== state.runNo) return;
  let printError = null;
  if (!ran.stopped && ran.result.error && ran.result.errorList === 'print') {
    printError = ran.result.error;
    ran = await engine.runCharted(of.source, of.initList, null, limit, { chartWidth, onProgress });
    if (no !== state.runNo) return;
  }
  setRunWorking(false);
  if (ran.stopped) {
    finishRun({ of, stopped: true }, reveal);
    return;
  }
  const { result, outcome, charts, start, names } = ran;
  if (result.error) {
    const atField = routeError(result.error, result.errorList);
    finishRun(atField ? { of, notStarted: true } : { of, error: result.error }, reveal);
    return;
  }
  if (printError) routeError(printError, 'print');
  state.run = { of, result, outcome, charts, start, names, chartWidth };
  // The editor first and in one update: it lays out the page as it stands,
  // so before the rest of the page changes.
  const counts = new Map(result.lines.map((inst) => [inst.line, inst.count]));
  showMarks(editor, { counts, cycle: new Set(result.loop ? result.loop.lines : []) });
  drawRun();
  runStage('charted');
  if (reveal) bringIntoView($('runPanel'));
  fitCharts();
  // The trace takes another pass of the core over the run: the result is on
  // screen first.
  setTimeout(() => {
    if (state.runNo !== no) return;
    loadTrace(of.source, of.initList, of.printList);
    runStage('done');
  }, 0);
}

// Whether a run is in the worker: the outcome's own Stop is shown while it is.
function setRunWorking(working) {
  state.runWorking = working;
  const stop = $('stopOutcome');
  if (!working && document.activeElement === stop) $('run').focus({ preventScroll: true });
  $('stopOutcomeRow').hidden = !working;
}

// The charts are drawn at the width they are shown at (at most the report's).
const chartsWidth = () => Math.min($('charts').clientWidth, 900);

// After the charts' place changed width the run's charts are drawn again at
// the new one, from the data the run left in the worker; where it has none
// (the worker was stopped since) the picture stays as drawn, scaled down by
// the page's style.
let fitting = false;
async function fitCharts() {
  const r = state.run;
  if (fitting || state.runWorking || !r || !r.result || r.chartWidth === chartsWidth()) return;
  fitting = true;
  const width = chartsWidth();
  const charts = await engine.redrawCharts(width);
  fitting = false;
  if (state.run !== r) return;
  if (charts !== null) {
    r.charts = charts;
    r.chartWidth = width;
    showCharts($('charts'), charts);
  } else {
    r.chartWidth = width; // nothing to draw it from: kept as it is
  }
  fitCharts();
}

// A run with no result: why is said in the outcome and in the trace.
function finishRun(run, reveal) {
  state.run = run;
  clearRunMarks(editor);
  closeTrace();
  traceList.show(null);
  drawRun();
  runStage(run.stopped ? 'stopped' : 'done');
  if (reveal) bringIntoView($('runPanel'));
}

// The last run's views: the outcome, the registers, the charts, the trace's
// words; then whether they are out of date.
function drawRun() {
  const r = state.run;
  const outcome = $('outcome');
  if (!r) showOutcome(outcome, null);
  else if (r.result) showOutcome(outcome, r.result, r.outcome);
  else showMessage(outcome, r.error ?? t(r.stopped ? 'workStopped' : 'runNotStarted'));
  drawRunRegisters();
  showCharts($('charts'), r && r.result ? r.charts : null);
  let why = '';
  if (r && !r.result) why = r.error ? t('traceFailed') : t(r.stopped ? 'workStopped' : 'runNotStarted');
  traceList.say(why);
  $('traceInfo').textContent = state.trace ? t('traceSteps', { count: state.trace.stepCount }) : '';
  drawStale();
}

// The run's final registers; while the debugger runs they are still the
// run's, and the heading says so, beside the debugger's own.
let debugging = false; // as the debugger panel last said (onStep)
function drawRunRegisters() {
  const r = state.run;
  $('registersHeading').textContent = t(debugging ? 'registersOfRun' : 'registers');
  $('runPanel').dataset.debugging = debugging ? 'yes' : 'no';
  if (r && r.result) showRegisters($('registers'), r.result.registers, r.start, { names: r.names, count: engine.facts().registers });
  else showRegisters($('registers'), null);
}

// Marks every result that is not of the inputs as they are now, at once.
function drawStale() {
  const runStale = state.run !== null && !sameInputs(state.run.of, ranOn());
  const gradeStale = state.grades !== null
    && (state.grades.of.source !== state.source || state.grades.of.cases !== state.cases);
  const compareStale = state.comparison !== null
    && (state.comparison.source !== state.source || state.comparison.asked !== state.compareAsked);
  const mark = (id, stale) => {
    if (stale) $(id).dataset.stale = 'yes';
    else delete $(id).dataset.stale;
  };
  for (const id of ['runPanel', 'tracePanel', 'chartPanel', 'editor']) mark(id, runStale);
  mark('gradePanel', gradeStale);
  mark('comparePanel', compareStale);
  $('stale').hidden = !(runStale || gradeStale || compareStale);
}

// Loads the trace of those inputs into the trace list, unless it is there.
function loadTrace(source, initList, printList) {
  const of = JSON.stringify([source, initList, printList]);
  if (state.trace && state.traceOf === of) return;
  closeTrace();
  const trace = engine.openTrace(source, initList, printList);
  if (trace.error) showMessage($('traceInfo'), trace.error);
  else state.trace = trace;
  state.traceOf = state.trace ? of : null;
  traceList.show(state.trace);
  $('traceInfo').textContent = state.trace ? t('traceSteps', { count: state.trace.stepCount }) : '';
}

// ---- grading

function drawGrades() {
  showGrades({
    summaryEl: $('gradeSummary'),
    tableEl: $('gradeTable'),
    casesText: state.grades ? state.grades.of.cases : state.cases,
    result: state.grades ? state.grades.result : null,
    onLoadCase: loadInitList,
  });
  drawStale();
}

// Puts a list into the initial-values field, as if typed there.
function loadInitList(list) {
  $('initList').value = list;
  $('initAbsent').checked = false;
  inputChanged();
  $('initList').focus();
}

async function grade() {
  const of = { source: state.source, cases: state.cases };
  const no = ++state.gradeNo;
  // For whoever waits on the page, as runStage.
  document.body.dataset.grade = 'running';
  const result = await engine.grade(of.cases, state.fileName, of.source);
  if (no !== state.gradeNo) return;
  if (!result || !result.stopped) {
    state.grades = { of, result };
    drawGrades();
    bringIntoView($('gradeSummary'));
  }
  document.body.dataset.grade = result && result.stopped ? 'stopped' : 'done';
}

// ---- keeping work

function work() {
  return {
    source: state.source,
    initList: state.initList,
    printList: state.printList,
    limit: state.limit,
    cases: state.cases,
  };
}

let keepTimer = 0;
let linkedWork = null; // the work as the address's link has it
function keepSoon() {
  clearTimeout(keepTimer);
  keepTimer = setTimeout(() => {
    const now = work();
    saveLocally(now);
    // Once the work differs from the link's, a reload should bring back the
    // work, not the link.
    if (linkedWork !== null && JSON.stringify(now) !== linkedWork) {
      history.replaceState(null, '', location.pathname + location.search);
      linkedWork = null;
    }
  }, 300);
}

// What the comparison's answer depends on besides the program, as its
// fields have it.
const COMPARE_FIELDS = ['cmpOther', 'cmpInputs', 'cmpOutputs', 'cmpLimit', 'cmpBy', 'cmpSeed'];
function compareChanged() {
  state.compareAsked = JSON.stringify(COMPARE_FIELDS.map((id) => $(id).value));
  drawStale();
}

// The one place the input fields come into the state.
function inputChanged() {
  state.initList = $('initAbsent').checked ? null : $('initList').value;
  state.printList = $('printAbsent').checked ? null : $('printList').value;
  state.limit = $('limit').value;
  state.cases = $('cases').value;
  keepSoon();
  drawStale();
}

function restore(saved) {
  state.initList = saved.initList;
  state.printList = saved.printList;
  state.limit = saved.limit;
  state.cases = saved.cases;
  writeInputs();
  setText(editor, saved.source);
  state.source = saved.source;
}

let shownExample = null; // the name of the example in the editor, if any

// A new example replaces the work and its results: it runs at once.
function loadExample(example) {
  state.fileName = example.name.split('/').pop();
  // The menu names the example on screen, however it was chosen.
  shownExample = example.name;
  const option = [...$('examples').options].find((o) => o.textContent === example.name);
  if (option) $('examples').value = option.value;
  restore({ source: example.source, initList: example.initList, printList: example.printList, limit: '', cases: example.cases });
  debug.forget();
  state.grades = null;
  drawGrades();
  keepSoon();
  return run();
}

// The notice is kept as its word and values, so a change of language says
// it anew; `tail` is a message of the tools, shown as it is.
function notice(key, values = {}, tail = '') {
  state.notice = { key, values, tail };
  drawNotice();
}

function drawNotice() {
  const n = state.notice;
  $('notice').textContent = n ? `${t(n.key, n.values)}${n.tail ? ` ${n.tail}` : ''}` : '';
}

async function share() {
  const now = work();
  const fragment = await toFragment(now);
  history.replaceState(null, '', `#${fragment}`);
  linkedWork = JSON.stringify(now);
  try {
    await navigator.clipboard.writeText(location.href);
  } catch {
    // Pages from disk may not reach the clipboard; the address bar has the link.
  }
  notice('shareCopied');
}

// ---- the page

const traceList = createTraceList($('trace'));

const editor = createEditor({
  parent: $('editor'),
  text: '',
  label: WORDS.sl.editorLabel,
  diagnose: (text, doc) => (engine.ready() ? diagnose(engine.check(text), doc) : []),
  onChange(text) {
    state.source = text;
    if (debug.active()) debug.stop();
    keepSoon();
    drawStale();
  },
  onBreaks(lines) {
    debug.setBreaks(lines);
  },
  keys: [],
});

const debug = createDebugPanel({
  els: {
    start: $('dbgStart'), step: $('dbgStep'), back: $('dbgBack'), cont: $('dbgContinue'),
    reverse: $('dbgReverse'), toCursor: $('dbgToCursor'), pause: $('dbgPause'), gotoStep: $('dbgGotoStep'),
    gotoButton: $('dbgGoto'), stop: $('dbgStop'), where: $('dbgWhere'), move: $('dbgMove'), output: $('dbgOutput'),
    registers: $('dbgRegisters'), command: $('dbgCommand'),
    watchName: $('watchName'), watchAdd: $('watchAdd'), watchList: $('watchList'), refusal: $('dbgRefusal'),
  },
  open() {
    clearFieldErrors();
    const { source } = state;
    const opened = engine.openDebugger(source, state.initList, state.printList);
    if (opened.error && routeError(opened.error, opened.errorList)) return null;
    // The trace list follows the debugger through the same run.
    if (!opened.error) loadTrace(source, state.initList, state.printList);
    return opened;
  },
  onLine(line, step) {
    showMarks(editor, { current: line, currentLabel: line === null ? null : t('stepBadge', { step }) });
  },
  cursorLine: () => cursorLine(editor),
  showBreaks(lines) {
    showBreakpoints(editor, lines);
  },
  onStep(s) {
    if (s) traceList.follow(s.step, s.traceLine);
    else traceList.unmark();
    debugging = s !== null;
    drawRunRegisters();
  },
});

const comparison = createComparePanel({
  els: {
    other: $('cmpOther'), open: $('cmpOpen'), file: $('cmpFile'), fileError: $('cmpFileError'),
    inputs: $('cmpInputs'), outputs: $('cmpOutputs'), limit: $('cmpLimit'), limitError: $('cmpLimitError'),
    by: $('cmpBy'), seed: $('cmpSeed'), seedError: $('cmpSeedError'), button: $('compare'),
    budget: $('cmpBudget'), summary: $('cmpSummary'), result: $('cmpResult'),
  },
  // The answer is of the program as it is now; an edit marks it.
  compare(...args) {
    const { source, compareAsked: asked } = state;
    const answer = engine.compare(...args);
    Promise.resolve(answer).then((done) => {
      if (done && done.stopped) return;
      state.comparison = { source, asked, answer: done };
      drawStale();
    });
    return answer;
  },
  program: () => state.source,
  onLoad: loadInitList,
});

function wire() {
  wireStopButtons(engine);
  const runAsked = () => run({ reveal: true });
  $('run').addEventListener('click', runAsked);
  $('stopOutcome').addEventListener('click', () => engine.stopWork());
  $('staleRun').addEventListener('click', runAsked);
  for (const id of ['initList', 'printList', 'limit']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key === 'Enter') runAsked();
    });
  }
  for (const id of ['initList', 'printList', 'limit', 'cases', 'initAbsent', 'printAbsent']) {
    $(id).addEventListener('input', () => {
      if (id === 'initList') $('initAbsent').checked = false;
      if (id === 'printList') $('printAbsent').checked = false;
      inputChanged();
    });
  }
  for (const id of COMPARE_FIELDS) $(id).addEventListener('input', compareChanged);
  compareChanged();
  $('traceGotoButton').addEventListener('click', () => traceList.goToStep(Number($('traceGoto').value)));
  $('traceGoto').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') traceList.goToStep(Number($('traceGoto').value));
  });
  $('download').addEventListener('click', async () => {
    if (!state.trace) return;
    const size = await downloadTrace(state.trace, state.fileName.replace(/\.[^.]*$/, '') + '.trace.txt', {
      confirmSize: (text) => Promise.resolve(window.confirm(t('downloadSize', { size: text }))),
      progress: (f) => notice('downloading', { percent: Math.round(f * 100) }),
    });
    if (size !== null) notice('downloaded', { size: formatSize(size) });
  });
  $('grade').addEventListener('click', grade);
  $('casesOpen').addEventListener('click', () => $('casesFile').click());
  $('casesFile').addEventListener('change', async () => {
    const file = await readChosenFile($('casesFile'));
    if (!file) return;
    $('cases').value = file.text;
    inputChanged();
  });
  $('open').addEventListener('click', () => $('openFile').click());
  $('openFile').addEventListener('change', async () => {
    const file = await readChosenFile($('openFile'));
    if (!file) return;
    state.fileName = file.name;
    setText(editor, file.text);
    debug.forget();
    run();
  });
  $('save').addEventListener('click', () => saveFile(state.fileName, state.source));
  $('share').addEventListener('click', share);
  // A choice in the menu is made by a click or by Enter: moving through it
  // by the arrow keys only moves (it changes the menu's value at once).
  let browsing = false;
  const chooseExample = () => {
    browsing = false;
    const example = exampleAt($('examples').value);
    if (example) loadExample(example);
  };
  $('examples').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      chooseExample();
    } else {
      browsing = !e.altKey && ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown'].includes(e.key);
    }
  });
  $('examples').addEventListener('pointerdown', () => {
    browsing = false;
  });
  // Left without a choice, the menu names the example on screen again.
  $('examples').addEventListener('blur', () => {
    if (!browsing) return;
    browsing = false;
    const option = [...$('examples').options].find((o) => o.textContent === shownExample);
    $('examples').value = option ? option.value : '';
  });
  $('examples').addEventListener('change', () => {
    if (browsing) return;
    chooseExample();
  });
  $('language').addEventListener('click', () => {
    setLanguage(language() === 'sl' ? 'en' : 'sl');
    try {
      localStorage.setItem(LANG_KEY, language());
    } catch {
      // The choice lasts for this visit only.
    }
    applyWords();
  });
  let resized = null;
  new ResizeObserver(() => {
    clearTimeout(resized);
    resized = setTimeout(fitCharts, 150);
  }).observe($('charts'));
  document.addEventListener('keydown', (e) => {
    if (debugKey(e, debug)) return;
    if (e.key === 'Enter' && e.ctrlKey) {
      e.preventDefault();
      e.stopPropagation();
      runAsked();
    }
  }, true);
}

async function start() {
  try {
    setLanguage(localStorage.getItem(LANG_KEY) ?? 'sl');
  } catch {
    setLanguage('sl');
  }
  wire();
  applyWords();
  try {
    await engine.loadEngine();
  } catch (e) {
    notice('noEngine', {}, e && e.message ? e.message : '');
    return;
  }
  const { work: linked, refused } = await fromFragment(location.hash);
  const saved = linked ?? loadLocally();
  if (linked) linkedWork = JSON.stringify(linked);
  if (saved) {
    restore(saved);
    if (!linked) notice('restored');
    // A link's long or big work waits for Run.
    const { defaultLimit } = engine.facts();
    const { limit, message } = limitValue();
    if (linked && (message || !linkRunsItself(linked, limit ?? defaultLimit, defaultLimit))) notice('linkNotRun');
    else await run();
  } else {
    await loadExample(exampleNamed('sbn-povprecje.txt') ?? exampleAt('0'));
  }
  if (refused) notice(refused, { size: MAX_LINK_BYTES / (1024 * 1024) });
  document.body.dataset.ready = 'yes';
}

start();
