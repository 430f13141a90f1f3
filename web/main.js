// The playground: one state object, and the views drawn from it. Each
// concern lives in its own module; this one wires them to the page.

import * as engine from './engine.js';
import { WORDS, t, setLanguage, language } from './words.js';
import { createEditor, setText, showMarks, clearRunMarks, breakpoints, showBreakpoints } from './editor.js';
import { showOutcome, showMessage, showRegisters } from './runPanel.js';
import { showCharts } from './charts.js';
import { createTraceList } from './traceList.js';
import { downloadTrace, formatSize } from './download.js';
import { createDebugPanel, debugKey } from './debugPanel.js';
import { showGrades } from './grading.js';
import { createComparePanel } from './comparePanel.js';
import { fillExamples, exampleAt, exampleNamed } from './examples.js';
import { listOfError } from './toolWords.js';
import { toFragment, fromFragment, linkRunsItself, MAX_LINK_BYTES, saveLocally, loadLocally, saveFile, readChosenFile } from './keep.js';
import { diagnose } from './lint.js';
import { wireStopButtons } from './stopButtons.js';

const $ = (id) => document.getElementById(id);
const MAX_LIMIT = 1000000000000;
const DEFAULT_LIMIT = 1000000;
const LANG_KEY = 'plavec.language';

const state = {
  source: '',
  initList: null, // null: no list, as on the command line
  printList: null,
  limit: '',
  cases: '',
  fileName: 'program.txt',
  result: null, // plavec-lab run --json
  trace: null, // the engine's loaded trace
  traceOf: null, // the inputs it is of
  grades: null,
};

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
  if (state.trace) $('traceInfo').textContent = t('traceSteps', { count: state.trace.stepCount });
  drawGrades();
  comparison.refresh();
  debug.refresh();
}

// ---- inputs

function readInputs() {
  state.initList = $('initAbsent').checked ? null : $('initList').value;
  state.printList = $('printAbsent').checked ? null : $('printList').value;
  state.limit = $('limit').value;
  state.cases = $('cases').value;
}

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

// The limit as a number, the simulator's when the field is empty; null when
// it does not read.
function limitValue() {
  const text = state.limit.trim();
  if (text === '') return DEFAULT_LIMIT;
  if (!/^[0-9]+$/.test(text)) return null;
  const n = Number(text);
  return n <= MAX_LIMIT ? n : null;
}

// Shows a tool's error at the field it is about; true when it was a list's.
function routeError(message) {
  const list = listOfError(message);
  if (list === 'init') fieldError('initList', message);
  else if (list === 'print') fieldError('printList', message);
  return list !== null;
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

let runNumber = 0;
let runPending = false;

async function run() {
  const number = ++runNumber;
  // A run still working is of no more use.
  if (runPending) engine.stopWork();
  readInputs();
  clearFieldErrors();
  if (debug.active()) debug.stop();
  const limit = limitValue();
  if (limit === null) {
    fieldError('limit', t('limitBad'));
    runStage('done');
    return;
  }
  closeTrace();
  runStage('running');
  const source = editor.state.doc.toString();
  const { initList, printList } = state;
  // A bad print list is shown at its field, and the charts are then the ones
  // the report draws without it.
  const onProgress = (steps) => {
    if (number === runNumber) showMessage($('outcome'), t('runningSteps', { count: steps }));
  };
  runPending = true;
  let ran = await engine.runCharted(source, initList, printList, limit, { onProgress });
  let printError = null;
  if (!ran.stopped && ran.result.error && printList !== null && listOfError(ran.result.error) === 'print') {
    printError = ran.result.error;
    ran = await engine.runCharted(source, initList, null, limit, { onProgress });
  }
  // A later run has taken over.
  if (number !== runNumber) return;
  runPending = false;
  if (ran.stopped) {
    // The earlier results stay, marked as not of this run.
    showMessage($('outcome'), t('workStopped'));
    for (const id of ['runPanel', 'tracePanel', 'chartPanel']) $(id).classList.add('stale');
    runStage('stopped');
    return;
  }
  for (const id of ['runPanel', 'tracePanel', 'chartPanel']) $(id).classList.remove('stale');
  const { result, outcome, charts, start } = ran;
  state.result = null;
  if (result.error) {
    clearRunMarks(editor);
    if (!routeError(result.error)) showMessage($('outcome'), result.error);
    else showOutcome($('outcome'), null);
    showRegisters($('registers'), null);
    showCharts($('charts'), null);
    traceList.show(null);
    $('traceInfo').textContent = '';
    runStage('done');
    return;
  }
  state.result = result;
  // The editor first and in one update: it lays out the page as it stands,
  // so before the rest of the page changes.
  const counts = new Map(result.lines.map((inst) => [inst.line, inst.count]));
  showMarks(editor, { counts, cycle: new Set() });
  if (printError) routeError(printError);
  showOutcome($('outcome'), result, outcome);
  showRegisters($('registers'), result.registers, start);
  showCharts($('charts'), charts);
  runStage('charted');
  // The trace takes another pass of the core over the run: the result is on
  // screen first.
  setTimeout(() => {
    if (state.result !== result) return;
    loadTrace(source, initList, printList);
    showMarks(editor, { cycle: engine.cycleLines(state.trace, result) });
    runStage('done');
  }, 0);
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
    casesText: state.cases,
    result: state.grades,
    onLoadCase: loadInitList,
  });
}

// Puts a list into the initial-values field, as if typed there.
function loadInitList(list) {
  $('initList').value = list;
  $('initAbsent').checked = false;
  readInputs();
  keepSoon();
  $('initList').focus();
}

async function grade() {
  readInputs();
  document.body.dataset.grade = 'running';
  const grades = await engine.grade(state.cases, state.fileName, editor.state.doc.toString());
  state.grades = grades.stopped ? { error: t('workStopped') } : grades;
  drawGrades();
  document.body.dataset.grade = grades.stopped ? 'stopped' : 'done';
}

// ---- keeping work

function work() {
  return {
    source: editor.state.doc.toString(),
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

function restore(saved) {
  state.initList = saved.initList;
  state.printList = saved.printList;
  state.limit = saved.limit;
  state.cases = saved.cases;
  writeInputs();
  setText(editor, saved.source);
}

function loadExample(example) {
  state.fileName = example.name.split('/').pop();
  restore({ source: example.source, initList: example.initList, printList: example.printList, limit: '', cases: example.cases });
  state.grades = null;
  drawGrades();
  keepSoon();
}

function notice(text) {
  $('notice').textContent = text;
}

async function share() {
  readInputs();
  const now = work();
  const fragment = await toFragment(now);
  history.replaceState(null, '', `#${fragment}`);
  linkedWork = JSON.stringify(now);
  try {
    await navigator.clipboard.writeText(location.href);
  } catch {
    // Pages from disk may not reach the clipboard; the address bar has the link.
  }
  notice(t('shareCopied'));
}

// ---- the page

const traceList = createTraceList($('trace'));

const editor = createEditor({
  parent: $('editor'),
  text: '',
  label: WORDS.sl.editorLabel,
  diagnose: (text, doc) => (engine.ready() ? diagnose(engine.check(text), doc) : []),
  onChange() {
    if (debug.active()) debug.stop();
    keepSoon();
  },
  onBreaks(lines) {
    debug.setBreaks(lines);
  },
  keys: [],
});

const debug = createDebugPanel({
  els: {
    start: $('dbgStart'), step: $('dbgStep'), back: $('dbgBack'), cont: $('dbgContinue'),
    reverse: $('dbgReverse'), gotoStep: $('dbgGotoStep'), gotoButton: $('dbgGoto'), stop: $('dbgStop'),
    where: $('dbgWhere'), output: $('dbgOutput'), registers: $('dbgRegisters'), command: $('dbgCommand'),
    watchName: $('watchName'), watchAdd: $('watchAdd'), watchList: $('watchList'), refusal: $('dbgRefusal'),
  },
  open() {
    readInputs();
    clearFieldErrors();
    const source = editor.state.doc.toString();
    const opened = engine.openDebugger(source, state.initList, state.printList);
    if (opened.error && routeError(opened.error)) return null;
    // The trace list follows the debugger through the same run.
    if (!opened.error) loadTrace(source, state.initList, state.printList);
    return opened;
  },
  onLine(line) {
    showMarks(editor, { current: line });
  },
  showBreaks(lines) {
    showBreakpoints(editor, lines);
  },
  onStep(s) {
    if (s) traceList.follow(s.step, s.traceLine);
    else traceList.unmark();
  },
});

const comparison = createComparePanel({
  els: {
    other: $('cmpOther'), open: $('cmpOpen'), file: $('cmpFile'), fileError: $('cmpFileError'),
    inputs: $('cmpInputs'), outputs: $('cmpOutputs'), limit: $('cmpLimit'), limitError: $('cmpLimitError'),
    by: $('cmpBy'), seed: $('cmpSeed'), seedError: $('cmpSeedError'), button: $('compare'),
    budget: $('cmpBudget'), summary: $('cmpSummary'), result: $('cmpResult'),
  },
  compare: engine.compare,
  program: () => editor.state.doc.toString(),
  onLoad: loadInitList,
});

function wire() {
  wireStopButtons(engine);
  $('run').addEventListener('click', run);
  for (const id of ['initList', 'printList', 'limit']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key === 'Enter') run();
    });
  }
  for (const id of ['initList', 'printList', 'limit', 'cases', 'initAbsent', 'printAbsent']) {
    $(id).addEventListener('input', () => {
      if (id === 'initList') $('initAbsent').checked = false;
      if (id === 'printList') $('printAbsent').checked = false;
      readInputs();
      keepSoon();
    });
  }
  $('traceGotoButton').addEventListener('click', () => traceList.goToStep(Number($('traceGoto').value)));
  $('traceGoto').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') traceList.goToStep(Number($('traceGoto').value));
  });
  $('download').addEventListener('click', async () => {
    if (!state.trace) return;
    const size = await downloadTrace(state.trace, state.fileName.replace(/\.[^.]*$/, '') + '.trace.txt', {
      confirmSize: (text) => Promise.resolve(window.confirm(t('downloadSize', { size: text }))),
      progress: (f) => notice(t('downloading', { percent: Math.round(f * 100) })),
    });
    if (size !== null) notice(t('downloaded', { size: formatSize(size) }));
  });
  $('grade').addEventListener('click', grade);
  $('casesOpen').addEventListener('click', () => $('casesFile').click());
  $('casesFile').addEventListener('change', async () => {
    const file = await readChosenFile($('casesFile'));
    if (!file) return;
    $('cases').value = file.text;
    readInputs();
    keepSoon();
  });
  $('open').addEventListener('click', () => $('openFile').click());
  $('openFile').addEventListener('change', async () => {
    const file = await readChosenFile($('openFile'));
    if (!file) return;
    state.fileName = file.name;
    setText(editor, file.text);
  });
  $('save').addEventListener('click', () => saveFile(state.fileName, editor.state.doc.toString()));
  $('share').addEventListener('click', share);
  $('examples').addEventListener('change', () => {
    const example = exampleAt($('examples').value);
    if (example) loadExample(example);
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
  document.addEventListener('keydown', (e) => {
    if (debugKey(e, debug)) return;
    if (e.key === 'Enter' && e.ctrlKey) {
      e.preventDefault();
      e.stopPropagation();
      run();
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
    notice(`${t('noEngine')} ${e && e.message ? e.message : ''}`);
    return;
  }
  const { work: linked, refused } = await fromFragment(location.hash);
  const saved = linked ?? loadLocally();
  if (linked) linkedWork = JSON.stringify(linked);
  if (saved) {
    restore(saved);
    if (!linked) notice(t('restored'));
  } else {
    loadExample(exampleNamed('sbn-povprecje.txt') ?? exampleAt('0'));
  }
  if (refused) notice(t(refused, { size: MAX_LINK_BYTES / (1024 * 1024) }));
  // A link's long or big work waits for Run.
  if (linked && !linkRunsItself(linked, limitValue(), DEFAULT_LIMIT)) notice(t('linkNotRun'));
  else run();
  document.body.dataset.ready = 'yes';
}

start();
