// Both tables of the page's words have the same keys, and no word is empty,
// so switching the language never shows a key or a blank.
import { readFileSync, readdirSync } from 'node:fs';
import { WORDS } from '../../web/words.js';

const web = new URL('../../web/', import.meta.url);

const [sl, en] = [WORDS.sl, WORDS.en];
const missing = [
  ...Object.keys(sl).filter((k) => !(k in en)).map((k) => `en lacks ${k}`),
  ...Object.keys(en).filter((k) => !(k in sl)).map((k) => `sl lacks ${k}`),
  ...Object.entries({ ...sl }).filter(([, v]) => !v).map(([k]) => `sl.${k} is empty`),
  ...Object.entries({ ...en }).filter(([, v]) => !v).map(([k]) => `en.${k} is empty`),
];
// A placeholder in one language must be in the other.
for (const key of Object.keys(sl)) {
  const names = (text) => [...(text ?? '').matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join(',');
  if (key in en && names(sl[key]) !== names(en[key])) missing.push(`${key}: placeholders differ`);
}
// Every key the page asks for is in the tables.
const used = new Set();
for (const name of readdirSync(web).filter((n) => n.endsWith('.js'))) {
  const text = readFileSync(new URL(name, web), 'utf8');
  for (const m of text.matchAll(/\b(?:t|notice)\('(\w+)'/g)) used.add(m[1]);
  // t(which ? 'one' : 'other')
  for (const m of text.matchAll(/\bt\([^()'?]*\? '(\w+)' : '(\w+)'\)/g)) used.add(m[1]).add(m[2]);
}
for (const m of readFileSync(new URL('page.html', web), 'utf8').matchAll(/data-(?:word|label|placeholder)="(\w+)"/g)) used.add(m[1]);
for (const key of used) if (!(key in sl)) missing.push(`${key} is used but not in the tables`);
// Two buttons that do different things do not say the same word.
const buttons = new Set([...readFileSync(new URL('page.html', web), 'utf8').matchAll(/<button[^>]*data-word="(\w+)"/g)].map((m) => m[1]));
for (const [lang, words] of [['sl', sl], ['en', en]]) {
  const byWord = new Map();
  for (const key of buttons) byWord.set(words[key], [...(byWord.get(words[key]) ?? []), key]);
  for (const [word, keys] of byWord) if (keys.length > 1) missing.push(`${lang}: the buttons ${keys.join(', ')} all say "${word}"`);
}
if (missing.length) {
  console.error(missing.join('\n'));
  process.exit(1);
}
console.log(`ok - ${Object.keys(sl).length} words in both languages`);
