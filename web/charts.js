// The register charts of `plavec-lab report`: the core draws them (a min and
// max per pixel column, the wrap-arounds marked) as the report's figures; the
// page shows those and adds the values under the pointer.

import { t, language } from './words.js';

// Shows the module's chart figures (its own HTML, escaped by it) in el, each
// with its values under the pointer.
export function showCharts(el, chartsHtml) {
  el.innerHTML = chartsHtml ?? '';
  for (const figure of [...el.querySelectorAll('figure')]) {
    const svg = figure.querySelector('svg.chart');
    if (svg) addPointer(svg, figure.querySelector('.tip'));
    else figure.remove();
  }
}

function addPointer(svg, tip) {
  if (!tip) return;
  // The values are read when the pointer first comes.
  let min = null;
  let max = null;
  const cols = Number(svg.dataset.cols);
  const states = Number(svg.dataset.states);
  // The plot's edges in the chart's own units, as the report draws them.
  const left = Number(svg.dataset.left);
  const right = Number(svg.dataset.right);
  let column = -1;
  function show(c) {
    column = c;
    if (c < 0 || c >= cols) {
      tip.textContent = '';
      return;
    }
    min ??= svg.dataset.min.split(',');
    max ??= svg.dataset.max.split(',');
    const a = Math.ceil((c * states) / cols);
    const b = Math.ceil(((c + 1) * states) / cols) - 1;
    const value = min[c] === max[c] ? min[c] : t('chartRange', { min: min[c], max: max[c] });
    // Slovene takes the singular after a number ending in 01; English after 1.
    const one = language() === 'sl' ? b % 100 === 1 : b === 1;
    const when = a === b ? t(one ? 'chartAtOne' : 'chartAt', { step: a }) : t(one ? 'chartSpanOne' : 'chartSpan', { from: a, to: b });
    tip.textContent = `${when}: ${value}`;
  }
  svg.addEventListener('mousemove', (e) => {
    const box = svg.getBoundingClientRect();
    const x = ((e.clientX - box.left) / box.width) * svg.viewBox.baseVal.width;
    show(Math.floor(((x - left) / (right - left)) * cols));
  });
  // The same by keyboard: the arrows walk the columns, Home and End jump.
  svg.setAttribute('tabindex', '0');
  tip.setAttribute('aria-live', 'polite');
  svg.addEventListener('keydown', (e) => {
    const next = { ArrowLeft: column - 1, ArrowRight: column + 1, Home: 0, End: cols - 1 }[e.key];
    if (next === undefined) return;
    e.preventDefault();
    show(Math.max(0, Math.min(cols - 1, next)));
  });
  svg.addEventListener('blur', () => show(-1));
  svg.addEventListener('mouseleave', () => {
    tip.textContent = '';
  });
}
