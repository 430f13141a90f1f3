// Grading: the program against a table of cases in the `plavec-lab test`
// format, each case's verdict in a table; a click on a case puts its initial
// values into the inputs.

import { t } from './words.js';

// The initial-values list of the case on `line` of the cases text.
export function caseList(casesText, line) {
  const text = casesText.split(/\r\n|\r|\n/)[line - 1] ?? '';
  const arrow = text.indexOf('=>');
  return arrow < 0 ? '' : text.slice(0, arrow).trim();
}

// The page's word for a case's outcome code in the JSON ("ends", "loops",
// "limit", "error"; null when the case could not run).
const OUTCOME_WORDS = { ends: 'caseEnds', loops: 'caseLoops', limit: 'caseLimit', error: 'caseError' };
const outcomeWord = (code) => (code === null ? '' : OUTCOME_WORDS[code] ? t(OUTCOME_WORDS[code]) : code);

function cell(tag, text) {
  const el = document.createElement(tag);
  el.textContent = text;
  return el;
}

// Draws the JSON of `plavec-lab test` for one program, or its error.
export function showGrades({ summaryEl, tableEl, casesText, result, onLoadCase }) {
  tableEl.replaceChildren();
  if (!result) {
    summaryEl.textContent = '';
    return;
  }
  if (result.error) {
    summaryEl.textContent = result.error;
    summaryEl.className = 'error';
    return;
  }
  const program = result.programs[0];
  summaryEl.className = program.failed || program.errors ? 'failed' : 'passed';
  if (!program.loaded) {
    summaryEl.textContent = program.error;
    return;
  }
  summaryEl.textContent = t('gradeSummary', { passed: program.passed, total: program.passed + program.failed });
  const table = document.createElement('table');
  table.className = 'cases';
  const head = document.createElement('tr');
  for (const key of ['caseLine', 'caseList', 'caseVerdict', 'caseOutcome', 'caseSteps', 'caseFailures', 'caseLoad']) {
    const th = cell('th', t(key));
    th.scope = 'col';
    head.append(th);
  }
  const thead = document.createElement('thead');
  thead.append(head);
  const body = document.createElement('tbody');
  for (const c of program.cases) {
    const row = document.createElement('tr');
    row.className = c.passed ? 'passed' : 'failed';
    row.dataset.line = String(c.line);
    const list = caseList(casesText, c.line);
    const load = document.createElement('button');
    load.type = 'button';
    load.textContent = t('caseLoad');
    load.setAttribute('aria-label', `${t('caseLoad')}: ${t('caseLine')} ${c.line}`);
    load.addEventListener('click', () => onLoadCase(list));
    const action = document.createElement('td');
    action.append(load);
    row.append(
      cell('td', String(c.line)),
      cell('td', list),
      cell('td', c.passed ? t('casePassed') : t('caseFailed')),
      cell('td', outcomeWord(c.outcome)),
      cell('td', String(c.steps)),
      cell('td', c.failures.join('; ')),
      action,
    );
    body.append(row);
  }
  table.append(thead, body);
  // It scrolls sideways on a narrow screen, so it can be reached by keyboard.
  const scroll = document.createElement('div');
  scroll.className = 'tableScroll';
  scroll.tabIndex = 0;
  scroll.setAttribute('role', 'region');
  scroll.setAttribute('aria-label', t('gradeTable'));
  scroll.append(table);
  tableEl.append(scroll);
}
