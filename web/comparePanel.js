// The comparison panel: the editor's program against a second one (a
// student's other version, or a solution handed out), searched on a box of
// inputs as `plavec-lab compare` searches it, by every point or a seeded
// sample. The module has no solver, so there is no proof here. The answer is
// drawn from the tool's JSON; a counterexample can be loaded into the page's
// initial values.

import { t } from './words.js';

// One comparison runs at most this many steps of search (points times the
// step limit of a run), so that its answer comes within about a second; it
// runs in the page's worker, so the page answers meanwhile and Stop ends it.
// Shrinking a difference runs up to about 10^5 points more, so a run's limit
// is kept at MAX_RUN_LIMIT: 10^9 steps at the very worst.
export const COMPARE_STEPS = 50000000;
export const DEFAULT_RUN_LIMIT = 1000;
export const MAX_RUN_LIMIT = 10000;
// A file bigger than this is not read as the second program.
export const MAX_FILE_BYTES = 1024 * 1024;

// The points one comparison may run at that limit.
export const pointsFor = (limit) => Math.max(1, Math.floor(COMPARE_STEPS / Math.max(1, limit)));

// "1=-1,2=0": the initial-values list that starts a run at the point.
export function pointList(inputs) {
  return Object.entries(inputs).map(([reg, value]) => `${reg.slice(1)}=${value}`).join(',');
}

function el(tag, props = {}, children = []) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  e.append(...children);
  return e;
}

function outcomeWord(outcome) {
  return t({ ends: 'compareEnds', loops: 'compareLoops', limit: 'compareLimitReached' }[outcome] ?? outcome);
}

const pointText = (inputs) => Object.entries(inputs).map(([r, v]) => `${r}=${v}`).join(', ') || t('compareNoInputs');
const outputName = (json, reg) => json.outputs.find((o) => o.register === reg)?.name ?? reg;

// The answer: `json` is compare's, `error` a message when nothing was searched.
function drawAnswer(els, answer, onLoad) {
  const { summary, result } = els;
  result.replaceChildren();
  summary.className = '';
  if (!answer) {
    summary.textContent = '';
    return;
  }
  if (answer.error) {
    summary.textContent = answer.error;
    summary.className = 'error';
    return;
  }
  const json = answer.json;
  const outputs = json.outputs.map((o) => o.name ?? o.register).join(', ');
  const covered = outputs === '' ? t('compareOutcomeOnly') : t('compareCovered', { outputs });
  if (json.equal) {
    summary.className = 'passed';
    summary.textContent = json.method === 'exhaustive'
      ? t('compareEqualAll', { points: json.points })
      : t('compareEqualRandom', { tried: json.tried, seed: json.seed });
    result.append(el('p', { textContent: covered }));
    if (json.method !== 'exhaustive') result.append(el('p', { className: 'legend', textContent: t('compareNoProof') }));
    return;
  }
  const c = json.counterexample;
  summary.className = 'failed';
  summary.textContent = t('compareDiffer', { point: pointText(c.inputs) });
  const differing = new Set(c.differing);
  const head = el('tr', {}, [
    el('th', { scope: 'col', textContent: t('compareWhich') }),
    el('th', { scope: 'col', textContent: t('caseOutcome') }),
    el('th', { scope: 'col', textContent: t('caseSteps') }),
    ...json.outputs.map((o) => el('th', { scope: 'col', textContent: o.name ?? o.register })),
  ]);
  const row = (word, side) => el('tr', {}, [
    el('th', { scope: 'row', textContent: t(word) }),
    el('td', { textContent: outcomeWord(side.outcome), className: c.outcomeDiffers ? 'differs' : '' }),
    el('td', { textContent: String(side.steps) }),
    ...json.outputs.map((o) => el('td', {
      textContent: side.registers ? String(side.registers[o.register]) : '-',
      className: differing.has(o.register) ? 'differs' : '',
    })),
  ]);
  const table = el('table', { className: 'cases compare' }, [
    el('thead', {}, [head]),
    el('tbody', {}, [row('compareThis', c.program), row('compareOther', c.reference)]),
  ]);
  // It scrolls sideways on a narrow screen, so it can be reached by keyboard.
  const scroll = el('div', { className: 'tableScroll', tabIndex: 0 }, [table]);
  scroll.setAttribute('role', 'region');
  scroll.setAttribute('aria-label', t('compareRuns'));
  result.append(scroll);
  result.append(el('p', {
    textContent: c.outcomeDiffers ? t('compareInOutcome')
      : t('compareInRegisters', { registers: c.differing.map((r) => outputName(json, r)).join(', ') }),
  }));
  const found = pointText(c.found);
  const size = c.smallest ? t('compareSmallest')
    : found !== pointText(c.inputs) ? t('compareShrunk', { found }) : t('compareMaybeSmaller');
  result.append(el('p', { className: 'legend', textContent: size }));
  const where = json.method === 'exhaustive'
    ? t('compareAtExhaustive', { tried: json.tried, points: json.points })
    : t('compareAtRandom', { tried: json.tried, seed: json.seed });
  result.append(el('p', { className: 'legend', textContent: where }));
  if (!c.confirmed) result.append(el('p', { className: 'legend', textContent: t('compareUnconfirmed') }));
  const list = pointList(c.inputs);
  const load = el('button', { type: 'button', id: 'cmpLoad', textContent: t('compareLoad', { list }) });
  load.addEventListener('click', () => onLoad(list));
  result.append(el('p', {}, [load]));
}

// Wires the panel. els: the panel's elements by role; compare(source,
// other, options) is the engine's; program() the editor's text; onLoad(list)
// puts an initial-values list into the page's field.
export function createComparePanel({ els, compare, program, onLoad }) {
  let answer = null;

  function fieldError(which, message) {
    els[`${which}Error`].textContent = message ?? '';
    els[which].setAttribute('aria-invalid', message ? 'true' : 'false');
  }

  // The run limit and the seed as numbers, the defaults for empty fields;
  // null for a field that does not read (its error shown).
  function readNumber(which, byDefault, max) {
    const text = els[which].value.trim();
    if (text === '') return byDefault;
    const n = /^[0-9]+$/.test(text) ? Number(text) : NaN;
    if (Number.isSafeInteger(n) && n <= max) return n;
    fieldError(which, which === 'limit' ? t('compareLimitBad', { max: MAX_RUN_LIMIT }) : t('compareSeedBad'));
    return null;
  }

  function showBudget() {
    const text = els.limit.value.trim();
    const n = /^[0-9]+$/.test(text) ? Number(text) : DEFAULT_RUN_LIMIT;
    const limit = n <= MAX_RUN_LIMIT ? n : DEFAULT_RUN_LIMIT;
    els.budget.textContent = t('compareBudget', { points: pointsFor(limit), steps: COMPARE_STEPS, limit });
  }

  async function run() {
    fieldError('limit', null);
    fieldError('seed', null);
    const limit = readNumber('limit', DEFAULT_RUN_LIMIT, MAX_RUN_LIMIT);
    const seed = readNumber('seed', null, Number.MAX_SAFE_INTEGER);
    if (limit === null || (seed === null && els.seed.value.trim() !== '')) return;
    const outputs = els.outputs.value.trim();
    const points = pointsFor(limit);
    document.body.dataset.compare = 'running';
    const answered = await compare(program(), els.other.value, {
      inputs: els.inputs.value,
      outputs: outputs === '' ? null : outputs,
      limit,
      by: els.by.value,
      budget: points,
      samples: points,
      ...(seed === null ? {} : { seed }),
    });
    answer = answered.stopped ? { error: t('workStopped') } : answered;
    drawAnswer(els, answer, onLoad);
    document.body.dataset.compare = answered.stopped ? 'stopped' : 'done';
  }

  els.button.addEventListener('click', run);
  for (const which of ['inputs', 'outputs', 'limit', 'seed'])
    els[which].addEventListener('keydown', (e) => {
      if (e.key === 'Enter') run();
    });
  els.limit.addEventListener('input', showBudget);
  els.open.addEventListener('click', () => els.file.click());
  els.file.addEventListener('change', async () => {
    const file = els.file.files && els.file.files[0];
    els.file.value = '';
    if (!file) return;
    // The size is known before a byte is read.
    if (file.size > MAX_FILE_BYTES) {
      els.fileError.textContent = t('compareFileTooBig', { name: file.name, size: MAX_FILE_BYTES });
      return;
    }
    els.fileError.textContent = '';
    els.other.value = await file.text();
    // As if typed: the answer of the program before is then out of date.
    els.other.dispatchEvent(new Event('input', { bubbles: true }));
  });

  return {
    // Draws the panel's words anew (after a change of language).
    refresh() {
      showBudget();
      drawAnswer(els, answer, onLoad);
    },
  };
}
