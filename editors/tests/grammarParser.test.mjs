// The TextMate grammar judged against the parser on thousands of seeded random
// lines: a line the parser takes has no token the grammar marks invalid, and a
// line the parser refuses has at least one. Each line is tokenised as the
// editor does it (vscode-textmate with the Oniguruma engine), the parser's
// verdict is `plavec-lab check --json` on all the lines as one program.
//
// What one line cannot tell, and the grammar therefore leaves alone: whether a
// jump target is defined somewhere in the program, and whether a label is
// defined twice (the parser's undefined-label and duplicate-label); a NUL byte,
// which the parser takes as a word's end and the editor does not show, is not
// among the random lines.
//
// Environment: PLAVEC_LAB (the binary). Without the npm packages it is skipped
// (status 77), except under CI.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const grammarPath = path.join(root, 'editors/vscode/syntaxes/sbn.tmLanguage.json');
const require = createRequire(import.meta.url);
let textmate, oniguruma;
try {
  textmate = require('vscode-textmate');
  oniguruma = require('vscode-oniguruma');
} catch (e) {
  console.log(`the npm packages are missing (npm ci): ${e.message}`);
  process.exit(process.env.CI === 'true' ? 1 : 77);
}
const lab = process.env.PLAVEC_LAB;
assert.ok(lab, 'PLAVEC_LAB names plavec-lab');

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.length));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () => textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'),
      grammarPath),
  });
  return registry.loadGrammar('source.sbn');
}

// A small seeded generator (mulberry32), so a failure can be run again.
function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Pieces near the edges of every rule, each list the valid ones and then the
// invalid ones: register numbers, constants and label lengths at and past their
// limits, separators, signs, letter case, stray characters.
const pieces = {
  register: [['r1', 'R7', 'r256', 'r0256', 'r0001', 'r12'], ['r0', 'r257', 'r-1', 'r', 'r 5', 'r99999999999']],
  constant: [['0', '7', '-5', '-0', '2147483647', '-2147483648', '0002147483647', '-0002147483648'],
    ['2147483648', '-2147483649', '99999999999', '+5', '--3', '-', '5x']],
  label: [['zanka', 'x', '_a1', 'Konec', 'sbn', 'r2', 'a'.repeat(20)],
    ['b'.repeat(21), '1abc', 'zan-ka', 'ča', '']],  // and names made up in randomLabel
  blank: [[' ', '  ', '\t', '\v', '\f', ' \t '], ['']],
  separator: [[', ', ',', ' ', '', ' , ', '\t,'], [',,', ';', ', ,']],
  mnemonic: [['sbn', 'SBN', 'SbN'], ['sbm', 'sb', 'sbnn', 'sbn:', 'sbn,']],
  stray: [[''], [';', '# komentar', ':', 'x', 'sbn r1,1,1', '€', '\u{1F600}', '?', '=', ',']],
};

function pick(next, list) {
  return list[Math.floor(next() * list.length)];
}

// A label name of 1 to 20 characters, so that few lines define the same one.
function randomLabel(next) {
  const first = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_';
  const rest = `${first}0123456789`;
  const length = next() < 0.2 ? 20 : 1 + Math.floor(next() * 20);
  let name = pick(next, first);
  while (name.length < length) name += pick(next, rest);
  return name;
}

// A piece of the kind, invalid once in about `odds` picks.
function piece(next, kind, odds = 25) {
  const [valid, invalid] = pieces[kind];
  if (kind === 'label' && next() < 0.7 && next() * odds >= 1) return randomLabel(next);
  return pick(next, next() * odds < 1 ? invalid : valid);
}

function randomLine(next) {
  const operand = () => piece(next, next() < 0.5 ? 'register' : 'constant');
  const parts = [next() < 0.5 ? '' : piece(next, 'blank', 1000)];
  if (next() < 0.4)
    parts.push(piece(next, 'label'), next() < 0.7 ? '' : piece(next, 'blank', 1000), ':',
      next() < 0.3 ? '' : piece(next, 'blank', 1000));
  parts.push(piece(next, 'mnemonic'), piece(next, 'blank'));
  const operands = [piece(next, next() < 0.97 ? 'register' : 'constant'), operand(), operand()];
  if (next() < 0.4) operands.push(piece(next, 'label'));
  const kept = next() < 0.95 ? operands.length : Math.floor(next() * operands.length);
  for (let i = 0; i < kept; i++) {
    if (i > 0) parts.push(piece(next, 'separator'));
    parts.push(operands[i]);
  }
  parts.push(piece(next, 'stray'));
  if (next() < 0.3) parts.push(piece(next, 'blank', 1000));
  // Now and then a piece dropped or doubled, as a line being typed has it.
  if (next() < 0.05) parts.splice(Math.floor(next() * parts.length), 1);
  if (next() < 0.05) {
    const at = Math.floor(next() * parts.length);
    parts.splice(at, 0, parts[at]);
  }
  return parts.join('');
}

// The label a line defines, as the parser reads a first word and its colon,
// in lower case (labels ignore letter case); undefined where it defines none.
function definedLabel(line) {
  return /^[ \t\f\v]*([^ \t\n\v\f\r:]{1,20})[ \t\f\v]*:/.exec(line)?.[1].toLowerCase();
}

// The lines the parser refuses for a reason of the line itself. A label defined
// a second time stops the parse of its line before anything else is looked
// at, so the lines are checked in programs where no label is defined twice.
function refusedLines(lines) {
  const programs = [];
  lines.forEach((line, i) => {
    const label = definedLabel(line);
    let program = programs.find((p) => label === undefined || !p.labels.has(label));
    if (program === undefined) programs.push(program = { labels: new Set(), lines: [] });
    if (label !== undefined) program.labels.add(label);
    program.lines.push(i);
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'plavec-grammar-'));
  try {
    const refused = new Set();
    programs.forEach((program, n) => {
      const file = path.join(dir, `${n}.sbn`);
      fs.writeFileSync(file, `${program.lines.map((i) => lines[i]).join('\n')}\n`);
      let out;
      try {
        out = execFileSync(lab, ['check', '--json', file], { encoding: 'utf8', maxBuffer: 1 << 28 });
      } catch (e) {
        out = e.stdout;  // check's status says that the program has errors
      }
      for (const d of JSON.parse(out).diagnostics) {
        if (d.severity !== 'error' || d.kind === 'undefined-label') continue;
        assert.notEqual(d.kind, 'duplicate-label', lines[program.lines[d.line - 1]]);
        refused.add(program.lines[d.line - 1]);
      }
    });
    return refused;
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
}

test('the grammar marks invalid exactly the lines the parser refuses', async () => {
  const grammar = await loadGrammar();
  const seed = 20261225;
  const next = random(seed);
  const lines = Array.from({ length: 6000 }, () => randomLine(next));
  const refused = refusedLines(lines);
  const wrong = [];
  let taken = 0;
  lines.forEach((line, i) => {
    const { tokens } = grammar.tokenizeLine(line, textmate.INITIAL);
    const invalid = tokens.some((t) => t.scopes.some((s) => s.startsWith('invalid')));
    if (!refused.has(i)) taken++;
    if (invalid !== refused.has(i))
      wrong.push(`${refused.has(i) ? 'refused' : 'taken'} by the parser, ` +
        `${invalid ? 'marked invalid' : 'not marked'}: ${JSON.stringify(line)}`);
  });
  // Both verdicts must be well represented, or the test proves little.
  assert.ok(taken > lines.length / 5 && taken < lines.length * 4 / 5, `${taken} of ${lines.length} taken`);
  assert.deepEqual(wrong.slice(0, 20), [], `seed ${seed}: ${wrong.length} lines judged otherwise`);
});
