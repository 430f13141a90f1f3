// The examples menu: every program under examples/ with its cases and the
// lists of its command line in examples/README.md, gathered at build time.

import EXAMPLES from 'plavec-examples';
import { t } from './words.js';

export function fillExamples(select) {
  const current = select.value;
  const first = document.createElement('option');
  first.value = '';
  first.textContent = t('examplesChoose');
  select.replaceChildren(
    first,
    ...EXAMPLES.map((example, i) => {
      const option = document.createElement('option');
      option.value = String(i);
      option.textContent = example.name;
      return option;
    }),
  );
  select.value = current;
}

export function exampleAt(value) {
  return value === '' ? null : EXAMPLES[Number(value)] ?? null;
}

export function exampleNamed(name) {
  return EXAMPLES.find((example) => example.name === name) ?? null;
}
