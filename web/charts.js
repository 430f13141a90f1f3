// The register charts of `plavec-lab report`: the core draws them (a min and
// max per pixel column, the wrap-arounds marked) at the page's size, with
// each column's tip and its first and last step; the page shows those and
// the tip of the column under the pointer.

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

const list = (svg, name, by) => svg.dataset[name].split(by);

// Column c's tip: the core's own words in Slovene; in English from the
// column's steps and values, as the core gives them.
function tipOf(svg, c) {
  if (language() === 'sl') return list(svg, 'tips', '|')[c];
  const [a, b] = [list(svg, 'first', ',')[c], list(svg, 'last', ',')[c]];
  const [min, max] = [list(svg, 'min', ',')[c], list(svg, 'max', ',')[c]];
  const value = min === max ? min : t('chartRange', { min, max });
  const one = b === '1';
  const when = a === b ? t(one ? 'chartAtOne' : 'chartAt', { step: a }) : t(one ? 'chartSpanOne' : 'chartSpan', { from: a, to: b });
  return `${when}: ${value}`;
}

function addPointer(svg, tip) {
  if (!tip) return;
  const cols = Number(svg.dataset.cols);
  // The plot's edges in the chart's own units, as the core draws them.
  const left = Number(svg.dataset.left);
  const right = Number(svg.dataset.right);
  let column = -1;
  function show(c) {
    column = c;
    tip.textContent = c >= 0 && c < cols ? tipOf(svg, c) : '';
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
