// The editor's underlines from the core's byte columns: on random lines of
// one- to four-byte characters (and lone surrogates, which the page sends as
// U+FFFD, three bytes) every diagnostic lands where the UTF-8 prefix of its
// column ends; and a column at the end of a long line costs one walk of the
// line, not one encoding per character.
//
//   node tests/web/lint.test.mjs
import { Text } from '@codemirror/state';
import { diagnose } from '../../web/lint.js';

const encoder = new TextEncoder();
let failed = 0;
const fail = (what) => {
  failed += 1;
  console.error(`not ok - ${what}`);
};

// The offset where a 1-based byte column falls: the shortest prefix of the
// line whose UTF-8 is at least column - 1 bytes, cut between code points.
function truth(line, column) {
  let i = 0;
  while (i < line.length && encoder.encode(line.slice(0, i)).length < column - 1)
    i += line.codePointAt(i) > 0xffff ? 2 : 1;
  return i;
}

let seed = 12345;
const random = (n) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
};
const PIECES = ['a', ' ', ',', '\u00e9', '\u010d', '\u20ac', '\u4e2d', '\u{1F600}', '\u{10348}', '\ud800', '\udc00'];
const randomLine = () => Array.from({ length: random(30) }, () => PIECES[random(PIECES.length)]).join('');

// Random documents and diagnostics on them, out of order and overlapping,
// against the truth.
for (let round = 0; round < 300; round++) {
  const lines = Array.from({ length: 1 + random(5) }, randomLine);
  const doc = Text.of(lines);
  const diagnostics = Array.from({ length: 1 + random(8) }, () => {
    const line = 1 + random(lines.length);
    const bytes = encoder.encode(lines[line - 1]).length;
    const column = 1 + random(bytes + 3);
    return { line, column, endColumn: column + random(bytes + 2), severity: 'error', message: 'm', kind: 'k' };
  });
  const got = diagnose({ diagnostics }, doc);
  diagnostics.forEach((d, k) => {
    const line = doc.line(d.line);
    const from = line.from + Math.min(truth(line.text, d.column), line.length);
    const to = Math.max(from, line.from + Math.min(truth(line.text, d.endColumn), line.length));
    if (got[k].from !== from || got[k].to !== to)
      fail(`${JSON.stringify(line.text)} columns ${d.column}..${d.endColumn}: ${got[k].from}..${got[k].to}, not ${from}..${to}`);
  });
  // The error and findings of a check without diagnostics.
  const e = diagnostics[0];
  const old = diagnose({ error: { line: e.line, column: e.column, message: 'm' }, findings: [] }, doc);
  const line = doc.line(e.line);
  const from = line.from + Math.min(truth(line.text, e.column), line.length);
  if (old[0].from !== from) fail(`the error at ${e.line}:${e.column}: ${old[0].from}, not ${from}`);
}

// One line of 2 MiB with multibyte characters and diagnostics along it:
// the time of a single walk, far below a second.
const long = '\u010da'.repeat(1 << 20);
const doc = Text.of([long]);
const bytes = encoder.encode(long).length;
const many = Array.from({ length: 200 }, (_, k) => ({
  line: 1, column: bytes - 400 + 2 * k, endColumn: bytes - 399 + 2 * k, severity: 'warning', message: 'm', kind: 'k',
}));
const started = performance.now();
const marks = diagnose({ diagnostics: many }, doc);
const took = performance.now() - started;
if (took > 1000) fail(`200 diagnostics at the end of a 2 MiB line took ${Math.round(took)} ms`);
// The first column's prefix is 3 * (2^20 - 134) + 1 bytes: that many pairs
// ("\u010da", three bytes in two units) and then a 'č', which it cuts.
const first = 2 * ((1 << 20) - 134) + 1;
if (marks[0].from !== first) fail(`the first mark of the long line at ${marks[0].from}, not ${first}`);

if (failed) process.exit(1);
console.log('ok - lint columns');
