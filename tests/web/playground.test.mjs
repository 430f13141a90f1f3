// The playground in Debian's Chromium, used as a person uses it: typing,
// clicking, keys. Every figure the page shows is compared with what the
// command-line tools print for the same input.
//
//   node tests/web/playground.test.mjs --page build/web/plavec.html \
//     --plavec build/test/plavec --lab build/test/plavec-lab --root . TEST...

import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  launch, openPage, checkHygiene, toolOutput, assert, assertEqual, typeProgram, editorText, runCases,
} from './pageHarness.mjs';

const args = process.argv.slice(2);
const opt = (name) => {
  const i = args.indexOf(name);
  return i < 0 ? null : resolve(args.splice(i, 2)[1]);
};
const PAGE = opt('--page');
const PLAVEC = opt('--plavec');
const LAB = opt('--lab');
const ROOT = opt('--root');
const SCREENSHOT = opt('--screenshot');
const SHOTS = opt('--shots'); // where the walk writes its pictures (doc/ for the README)
const names = args;

const work = mkdtempSync(join(tmpdir(), 'plavec-page-'));
function file(name, text) {
  const path = join(work, name);
  writeFileSync(path, text);
  return path;
}

const AVERAGE = 'examples/sbn-povprecje.txt';
const AVERAGE_INIT = '1=100,2=101,3=123,4=456,5=576';
const AVERAGE_PRINT = '1-5,6=povp,7=vsota';

async function setList(page, id, value) {
  await page.fill(`#${id}`, value);
}

async function chooseExample(page, name) {
  await page.selectOption('#examples', { label: name });
  await page.waitForFunction((n) => document.querySelector('.cm-content').textContent.length > 0, name);
}

async function runByKeyboard(page) {
  await page.focus('#run');
  await page.keyboard.press('Enter');
  await page.waitForSelector('body[data-run=done]');
}

// The rows of the trace list that are on screen, by their row number.
async function traceRows(page) {
  return page.$$eval('.traceRow', (rows) => rows.map((r) => [Number(r.dataset.row), r.textContent]));
}

async function lintPanel(page) {
  await page.click('.cm-content');
  await page.keyboard.press('Control+Shift+M');
  await page.waitForSelector('.cm-panel-lint');
  return page.$$eval('.cm-panel-lint li', (items) => items.map((i) => i.textContent));
}

async function waitForLint(page, present) {
  await page.waitForFunction(
    (want) => (document.querySelector('.cm-lintRange-error') !== null) === want, present, { timeout: 5000 });
}

// Two counters: r1 counts down through all of its values, and r2 counts
// each round; no state recurs before 2^64 rounds.
const COUNTERS = 'a: sbn r1, r1, 1, a\nsbn r2, r2, -1\nsbn r1, 0, 1, a';

// What body() gives, which must be `want`, within a second: a page whose
// thread is held answers nothing.
async function answers(page, when, body, want) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve('(no answer within a second)'), 1000);
  });
  const got = await Promise.race([body(), late]);
  clearTimeout(timer);
  assertEqual(got, want, `the page answers ${when}`);
}

const cases = {
  // A faulty program gets the tool's message under the character where
  // reading stopped; fixing it clears the mark.
  async diagnostics({ browser }) {
    const page = await openPage(browser, PAGE);
    const faulty = 'zanka: sbn r1, r1, 1\nsbn r2, 0, r1, zanka ; nazaj\nsbn r3, 0, 0';
    await typeProgram(page, faulty);
    await waitForLint(page, true);
    const expected = JSON.parse(toolOutput(LAB, ['check', '--json', file('faulty.txt', faulty)])).error;
    const where = await page.$eval('.cm-lintRange-error', (el) => {
      const line = el.closest('.cm-line');
      const lines = [...document.querySelectorAll('.cm-line')];
      const range = document.createRange();
      range.setStart(line, 0);
      range.setEnd(el, 0);
      return { line: lines.indexOf(line) + 1, column: range.toString().length + 1, text: el.textContent };
    });
    assertEqual([where.line, where.column], [expected.line, expected.column], 'the mark of the error');
    const items = await lintPanel(page);
    const all = JSON.parse(toolOutput(LAB, ['check', '--json', file('faulty.txt', faulty)])).diagnostics ?? [expected];
    assertEqual(items.length, all.length, `every diagnostic in the panel: ${items.join(' | ')}`);
    assert(items.some((i) => i.includes(expected.message) && i.includes(expected.hint)),
      `the lint panel shows the message and its hint: ${items.join(' | ')}`);
    await page.keyboard.press('Escape');
    // Mend it: remove the comment.
    await page.click('.cm-content');
    await typeProgram(page, 'zanka: sbn r1, r1, 1\nsbn r2, 0, r1, zanka\nsbn r3, 0, 0');
    await waitForLint(page, false);
    // A finding is a warning in the gutter, with the tool's text.
    const odd = 'zanka: sbn r1, 5, 3, zanka\nsbn r2, 0, 0';
    await typeProgram(page, odd);
    await page.waitForSelector('.cm-lint-marker-warning');
    const findings = JSON.parse(toolOutput(LAB, ['check', '--json', file('odd.txt', odd)])).findings;
    const listed = await lintPanel(page);
    for (const f of findings) assert(listed.some((i) => i.includes(f.text)), `the finding "${f.text}" in ${listed.join(' | ')}`);
    await page.keyboard.press('Escape');
    // The tool counts columns in bytes; a character outside the BMP is four
    // of them and two JavaScript units: the underline is still the tool's
    // token, all of it and nothing more.
    const wide = 'sbn r1, 1, 1\nx\u{1F600}y\u{1F600}z: sbn r2, 0, 0\nsbn r3, 0, 0';
    await typeProgram(page, wide);
    await waitForLint(page, true);
    const token = JSON.parse(toolOutput(LAB, ['check', '--json', file('wide.txt', wide)])).diagnostics[0];
    const tokenText = Buffer.from(wide.split('\n')[token.line - 1]).subarray(token.column - 1, token.endColumn - 1).toString();
    const underlined = await page.$$eval('.cm-lintRange-error', (els) => ({
      lines: [...new Set(els.map((el) => [...document.querySelectorAll('.cm-line')].indexOf(el.closest('.cm-line')) + 1))],
      text: els.map((el) => el.textContent).join(''),
    }));
    assertEqual([underlined.lines, underlined.text], [[token.line], tokenText], 'the underline after a character outside the BMP');
    checkHygiene(page);
  },

  // The average example with the README's lists: the outcome, the last trace
  // line and line 500 as the tools print them.
  async average({ browser }) {
    const page = await openPage(browser, PAGE);
    await chooseExample(page, 'sbn-povprecje.txt');
    await setList(page, 'initList', AVERAGE_INIT);
    await setList(page, 'printList', AVERAGE_PRINT);
    await runByKeyboard(page);
    const source = join(ROOT, AVERAGE);
    const outcome = toolOutput(LAB, ['run', source, AVERAGE_INIT]).split('\n\n')[0];
    assertEqual(await page.textContent('#outcome'), outcome, 'the outcome');
    const trace = toolOutput(PLAVEC, [source, AVERAGE_INIT, AVERAGE_PRINT]).replace(/\n$/, '').split('\n');
    await page.fill('#traceGoto', '493');
    await page.press('#traceGoto', 'Enter');
    const rows = new Map(await traceRows(page));
    assertEqual(rows.get(499), trace[499], 'line 500 of the trace');
    assertEqual(await page.textContent('.traceRow.marked'), trace.find((l) => l.startsWith('Korak 493]')), 'the step jumped to');
    await page.$eval('#trace', (el) => {
      el.scrollTop = el.scrollHeight;
    });
    await page.waitForFunction((n) => [...document.querySelectorAll('.traceRow')].some((r) => Number(r.dataset.row) === n), trace.length - 1);
    const end = new Map(await traceRows(page));
    assertEqual(end.get(trace.length - 1), trace[trace.length - 1], 'the last line of the trace');
    const registers = await page.$$eval('#registers .reg.changed', (regs) => regs.map((r) => r.dataset.reg + '=' + r.querySelector('dd').textContent));
    const json = JSON.parse(toolOutput(LAB, ['run', '--json', source, AVERAGE_INIT]));
    assert(registers.includes(`r6=${json.registers.r6}`) && registers.includes(`r7=${json.registers.r7}`), `the final registers: ${registers}`);
    // Each under the name the print list gives it, as the trace names it.
    const named = await page.$$eval('#registers .reg', (regs) => regs.map((r) => r.querySelector('dt').textContent));
    assertEqual(named.filter((n) => n.includes(' ')), ['povp r6', 'vsota r7'], 'the registers\' display names');
    const charts = await page.$$eval('#charts figcaption', (c) => c.map((x) => x.textContent));
    assertEqual(charts, ['r1', 'r2', 'r3', 'r4', 'r5', 'povp (r6)', 'vsota (r7)'], 'the charts');
    // The values under the pointer, in the middle of the vsota chart.
    const chart = page.locator('#charts svg.chart').last();
    await chart.scrollIntoViewIfNeeded();
    const box = await chart.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const tip = await page.locator('#charts .tip').last().textContent();
    assert(/^po \d+( do \d+)? korak(ih|u): /.test(tip), `the value under the pointer: "${tip}"`);
    // And by keyboard: Home is the chart's first state, the starting value.
    await chart.focus();
    await page.keyboard.press('Home');
    const first = await page.locator('#charts .tip').last().textContent();
    assert(/^po 0 (do \d+ )?korak(ih|u): /.test(first) && first.includes('2004'), `the first column by keyboard: "${first}"`);
    checkHygiene(page);
  },

  // "Download trace" saves the very bytes the simulator writes, here for a
  // run that reaches the step limit (a million steps, with its message).
  async download({ browser }) {
    const page = await openPage(browser, PAGE);
    const program = 'zanka: sbn r1, r1, 1\nsbn r9, -1, 0, zanka';
    await typeProgram(page, program);
    await page.fill('#initList', '1=0');
    await page.fill('#printList', '1=n');
    await runByKeyboard(page);
    // The page says how big the trace will be before it starts.
    let asked = '';
    page.once('dialog', (d) => {
      asked = d.message();
      d.accept();
    });
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 90000 }), page.click('#download')]);
    assert(/\d+(\.\d+)? MB/.test(asked), `the size asked about: "${asked}"`);
    const saved = readFileSync(await download.path());
    const expected = spawnSync(PLAVEC, [file('limit.txt', program), '1=0', '1=n'], { maxBuffer: 1 << 30 }).stdout;
    assert(saved.equals(expected), `the downloaded trace (${saved.length} bytes) is the simulator's (${expected.length} bytes)`);
    // The list scrolls to the end of the million lines without holding them.
    const lines = expected.toString('latin1').replace(/\n$/, '').split('\n');
    await page.$eval('#trace', (el) => {
      el.scrollTop = el.scrollHeight;
    });
    await page.waitForFunction((n) => [...document.querySelectorAll('.traceRow')].some((r) => Number(r.dataset.row) === n), lines.length - 1);
    const end = new Map(await traceRows(page));
    assertEqual([end.get(lines.length - 2), end.get(lines.length - 1)], lines.slice(-2), 'the last lines of a million-step trace');
    assert((await page.$$('.traceRow')).length < 200, 'only the rows on screen are in the page');
    checkHygiene(page);
  },

  // A proved endless loop: the tool's sentence, and its lines marked.
  async endless({ browser }) {
    const page = await openPage(browser, PAGE);
    const program = 'a: sbn r1, r1, 1\nx: sbn r2, r2, 0\nsbn r9, -1, 0, x\nsbn r3, 0, 0';
    await typeProgram(page, program);
    await page.fill('#initList', '1=5');
    await runByKeyboard(page);
    const text = toolOutput(LAB, ['run', file('endless.txt', program), '1=5']).split('\n');
    assertEqual(await page.textContent('#outcome'), text.slice(0, 3).join('\n'), 'the proof, its lines and registers');
    const marked = await page.$$eval('.cm-line', (lines) => lines.flatMap((l, i) => (l.classList.contains('cm-cycleLine') ? [i + 1] : [])));
    const cycle = text[1].startsWith('Zanka tece skozi') ? text[1].match(/\d+/g).map(Number) : [];
    assertEqual(marked, cycle, `the cycle's lines (${text[1]})`);
    checkHygiene(page);
  },

  // A proved loop of 250,001 steps that runs line 2 only at its last step:
  // both lines marked, as run --json names them.
  async longLoop({ browser }) {
    const page = await openPage(browser, PAGE);
    const program = 'a: sbn r1, r1, -1, a\nsbn r1, 0, 250000, a';
    await typeProgram(page, program);
    await page.fill('#initList', '1=-250000');
    await runByKeyboard(page);
    const loop = JSON.parse(toolOutput(LAB, ['run', '--json', file('long.txt', program), '1=-250000'])).loop;
    assertEqual(loop.length, 250001, 'the loop\'s length');
    const marked = await page.$$eval('.cm-line', (lines) => lines.flatMap((l, i) => (l.classList.contains('cm-cycleLine') ? [i + 1] : [])));
    assertEqual(marked, loop.lines, 'the long loop\'s lines');
    checkHygiene(page);
  },

  // Charts a student can read at a phone's width, a laptop's and a wide
  // screen's: the text at least 12 px on screen, the plot at least 150 px
  // tall, the print list's names, the steps on the x axis.
  async charts({ browser }) {
    // Each size, then the window resized to the next: the charts drawn again
    // at the new width from the run's data, not run again.
    const sizes = [[390, 844], [1366, 768], [1920, 1080]];
    for (const [k, [width, height]] of sizes.entries()) {
      const context = await browser.newContext({ offline: true, viewport: { width, height } });
      const page = await openPage(browser, PAGE, { context });
      await chooseExample(page, 'sbn-povprecje.txt');
      await setList(page, 'initList', AVERAGE_INIT);
      await setList(page, 'printList', AVERAGE_PRINT);
      await runByKeyboard(page);
      const steps = JSON.parse(toolOutput(LAB, ['run', '--json', join(ROOT, AVERAGE), AVERAGE_INIT])).steps;
      const look = async (w) => {
        const seen = await page.$$eval('#charts figure', (figures) => figures.map((f) => {
          const svg = f.querySelector('svg.chart');
          const box = svg.getBoundingClientRect();
          const scale = box.width / svg.viewBox.baseVal.width;
          const texts = [...svg.querySelectorAll('text')];
          const sizes = texts.map((t) => parseFloat(getComputedStyle(t).fontSize) * scale);
          // Text that sticks out of the chart is cut at its edge.
          const out = texts.filter((t) => {
            const b = t.getBoundingClientRect();
            return b.left < box.left - 0.5 || b.right > box.right + 0.5;
          }).map((t) => t.textContent);
          // The plot's height: the axis's vertical stroke, on screen.
          const axis = svg.querySelector('.axis path').getBoundingClientRect();
          // The x axis's labels: those below the plot.
          const bottom = Number(/V([\d.]+)H/.exec(svg.querySelector('.axis path').getAttribute('d'))[1]);
          const ticks = [...svg.querySelectorAll('.axis text:not(.title)')].filter((t) => Number(t.getAttribute('y')) > bottom).map((t) => t.textContent);
          return { caption: f.querySelector('figcaption').textContent, smallest: Math.min(...sizes), plot: axis.height, ticks, right: box.right, out };
        }));
        const where = `at ${w} px`;
        assertEqual(seen.map((c) => c.caption), ['r1', 'r2', 'r3', 'r4', 'r5', 'povp (r6)', 'vsota (r7)'], `the charts' names ${where}`);
        for (const c of seen) {
          assert(c.smallest >= 12, `${c.caption}: text ${c.smallest.toFixed(1)} px ${where}`);
          assert(c.plot >= 150, `${c.caption}: plot ${c.plot.toFixed(0)} px tall ${where}`);
          assert(c.right <= w, `${c.caption}: inside the window ${where}`);
          assertEqual(c.out, [], `${c.caption}: text cut at the chart's edge ${where}`);
        }
        const ticks = seen[6].ticks.map(Number);
        assert(ticks[0] === 0 && ticks[ticks.length - 1] === steps, `the x axis in steps 0..${steps}: ${ticks} ${where}`);
      };
      await look(width);
      const [next, nextHeight] = sizes[(k + 1) % sizes.length];
      await page.evaluate(() => {
        window.ranOnce = document.querySelector('#registers dl');
      });
      await page.setViewportSize({ width: next, height: nextHeight });
      await page.waitForFunction(() => [...document.querySelectorAll('#charts svg.chart')].every((svg) =>
        Number(svg.getAttribute('width')) === Math.min(document.getElementById('charts').clientWidth, 900)), null, { timeout: 5000 });
      await look(next);
      assert(await page.evaluate(() => window.ranOnce === document.querySelector('#registers dl') && document.body.dataset.run === 'done'), `from ${width} to ${next} px: drawn again without a run`);
      checkHygiene(page);
      await context.close();
    }
  },

  // The debugger by keyboard and the gutter, against the terminal debugger
  // fed the same commands.
  async debugger({ browser }) {
    const page = await openPage(browser, PAGE);
    await chooseExample(page, 'sbn-povprecje.txt');
    await setList(page, 'initList', AVERAGE_INIT);
    await setList(page, 'printList', '6=povp,7=vsota');
    await page.click('#dbgStart');
    // The trace list follows the debugger: the row of its last step marked
    // (the trace numbers steps from 0).
    const trace = toolOutput(PLAVEC, [join(ROOT, AVERAGE), AVERAGE_INIT, '6=povp,7=vsota']).split('\n');
    const traceAt = (done) => trace.find((l) => new RegExp(`^Korak +${done - 1}\\]`).test(l));
    for (let i = 0; i < 3; i++) await page.keyboard.press('F10');
    assertEqual(await page.textContent('.traceRow.marked'), traceAt(3), 'the trace row after three steps');
    await page.keyboard.press('Shift+F10');
    assert((await page.textContent('#dbgWhere')).includes('2'), 'two steps after three forwards and one back');
    assertEqual(await page.textContent('.traceRow.marked'), traceAt(2), 'the trace row after one back');
    // A breakpoint on line 9 by clicking its number in the gutter.
    const gutterLine = page.locator('.cm-lineNumbers .cm-gutterElement', { hasText: /^9$/ });
    await gutterLine.click();
    await page.waitForSelector('.cm-breakpoint');
    await page.keyboard.press('F8');
    await page.keyboard.press('F8');
    await page.keyboard.press('Shift+F8');
    const current = await page.$$eval('.cm-line', (lines) => lines.flatMap((l, i) => (l.classList.contains('cm-currentLine') ? [i + 1] : [])));
    assertEqual(current, [9], 'the current line after reverse continue');
    // A watch stops the next continue where povp changes; then a step number.
    await page.fill('#watchName', 'povp');
    await page.press('#watchName', 'Enter');
    await page.keyboard.press('F8');
    await page.fill('#dbgGotoStep', '100');
    await page.press('#dbgGotoStep', 'Enter');
    assert((await page.textContent('#dbgWhere')).startsWith('Korak 100'), 'at step 100');
    assertEqual(await page.textContent('.traceRow.marked'), traceAt(100), 'the trace row of step 100, scrolled to');
    // The moves are the model's, so the command line's transcript holds the
    // start and what is typed there: any command of the terminal debugger,
    // answered as the terminal answers it where the session stands.
    const commands = 's\ns\ns\nrs\nb 9\nc\nc\nrc\nwatch povp\nc\ngoto 100\n';
    const terminal = (more) => toolOutput(LAB, ['debug', join(ROOT, AVERAGE), AVERAGE_INIT, '6=povp,7=vsota'], more);
    const begin = terminal('');
    assertEqual(await page.textContent('#dbgOutput'), begin.replace(/\n$/, ''), 'the transcript before a command is typed');
    await page.click('#dbgTranscript summary');
    await page.fill('#dbgCommand', 'p povp');
    await page.press('#dbgCommand', 'Enter');
    const answer = terminal(`${commands}p povp\n`).slice(terminal(commands).length);
    assertEqual(await page.textContent('#dbgOutput'), `${begin}(plavec) p povp\n${answer}`.replace(/\n$/, ''), 'a typed command');
    // The program's end is a stop: the session stays, refuses a step past
    // it, and goes back from there.
    await page.fill('#dbgGotoStep', '100000');
    await page.press('#dbgGotoStep', 'Enter');
    assertEqual(await page.textContent('#dbgWhere'), 'Korak 823, konec programa', 'at the end');
    await page.keyboard.press('F10');
    assert(terminal('goto 100000\ns\n').includes('Program se je ze koncal'), 'the tool refuses a step past the end');
    assertEqual(await page.textContent('#dbgMove'), 'Korak 823: program se je ze koncal', 'and so does the page, in its words');
    await page.keyboard.press('Shift+F10');
    assertEqual(await page.textContent('#dbgWhere'), 'Korak 822, Vrstica 12', 'a step back from the end');
    checkHygiene(page);
  },

  // What the debugger refuses is never shown as set, and its message is on
  // screen: a breakpoint on a line with no instruction, set before the start
  // and while it runs, and a watch on a register the program does not have.
  // A step back, after a step and after a register set by hand, shows the
  // registers as they were.
  async debuggerHolds({ browser }) {
    const page = await openPage(browser, PAGE);
    const program = 'a: sbn r1, r1, 1\n\nsbn r2, 0, r1, a\nsbn r3, r3, 1';
    await typeProgram(page, program);
    await setList(page, 'initList', '1=3');
    const path = file('held.txt', program);
    const refusals = toolOutput(LAB, ['debug', path, '1=3'], 'b 2\nw nobody\n').split('\n').slice(2, 4);
    // All 256 registers as the panel shows them: those it lists, the rest as
    // they start (the terminal's listing of them all).
    const listing = toolOutput(LAB, ['debug', path, '1=3'], 'info registers\n').split('\n').slice(2).join('\n');
    const start = [...listing.matchAll(/=(-?\d+)(?: |$)/gm)].map((m) => m[1]);
    const registers = async () => {
      const values = [null, ...start];
      const listed = await page.$$eval('#dbgRegisters tbody tr', (rows) => rows.map((r) => [r.dataset.reg, r.querySelector('.v').textContent]));
      for (const [reg, value] of listed) values[Number(reg.slice(1))] = value;
      return values.slice(1).join(' ');
    };
    const gutterLine = (n) => page.locator('.cm-lineNumbers .cm-gutterElement', { hasText: new RegExp(`^${n}$`) });
    const dots = () => page.$$eval('.cm-breakpoint', (els) => els.length);
    const watched = () => page.$$eval('#watchList li', (items) => items.map((li) => li.textContent));
    const refusal = () => page.textContent('#dbgRefusal');
    await gutterLine(2).click();
    await gutterLine(3).click();
    await page.fill('#watchName', 'nobody');
    await page.press('#watchName', 'Enter');
    await page.click('#dbgStart');
    assertEqual(await refusal(), refusals.join('\n'), 'the refusals of the start, as the terminal says them');
    assertEqual(await dots(), 1, 'only the breakpoint on line 3 is shown');
    assertEqual(await watched(), [], 'the refused watch is not listed');
    await gutterLine(2).click();
    assertEqual(await refusal(), refusals[0], 'a breakpoint on line 2, refused while running');
    assertEqual(await dots(), 1, 'line 2 has no dot');
    await page.fill('#watchName', 'nobody');
    await page.press('#watchName', 'Enter');
    assertEqual(await refusal(), refusals[1], 'a refused watch while running');
    assertEqual(await watched(), [], 'still no watch listed');
    await page.fill('#watchName', 'r2');
    await page.press('#watchName', 'Enter');
    assertEqual(await watched(), ['r2 \u00d7'], 'an accepted watch is listed');
    assertEqual(await refusal(), '', 'and no refusal shown');
    // The registers panel after a move and the step back.
    await page.keyboard.press('F10');
    const afterOne = await registers();
    await page.keyboard.press('F10');
    assert((await registers()) !== afterOne, 'the second step changes a register');
    await page.keyboard.press('Shift+F10');
    assertEqual(await registers(), afterOne, 'a step back shows the registers before the step');
    await page.click('#dbgTranscript summary');
    await page.fill('#dbgCommand', 'set r1=77');
    await page.press('#dbgCommand', 'Enter');
    assert((await registers()).startsWith('77 '), 'the register set by hand is shown');
    await page.keyboard.press('Shift+F10');
    assertEqual(await registers(), afterOne, 'a step back undoes the register set by hand');
    assertEqual(await page.textContent('#dbgWhere'), 'Korak 1, Vrstica 3', 'back after one step');
    // A source that does not load: F10 starts nothing and says why, in sight
    // (the command line's transcript is closed at first).
    const faulty = 'sbn r1, r1\n';
    await typeProgram(page, faulty);
    await page.keyboard.press('F10');
    const why = toolOutput(LAB, ['debug', file('faulty.txt', faulty), '1=3'], '', 'stderr').replace(/\n$/, '');
    assertEqual([await refusal(), await page.textContent('#dbgWhere')], [why, ''], 'the reason a session did not start');
    checkHygiene(page);
  },

  // The panel on the model's state: F10 starts a session from the editor and
  // steps; the editor's current line carries the step; the register table
  // lists the registers the program names under the print list's names, the
  // last move's change highlighted with its old value; the last move in
  // words; continues to a breakpoint, a watch and the cursor's line,
  // against the terminal debugger fed the same commands.
  async debugPanel({ browser }) {
    const page = await openPage(browser, PAGE);
    const FIB = 'examples/fibonacci.txt';
    await chooseExample(page, 'fibonacci.txt');
    await setList(page, 'initList', '1=10');
    await setList(page, 'printList', '2=fib');
    const terminal = (commands) => toolOutput(LAB, ['debug', join(ROOT, FIB), '1=10', '2=fib'], commands);
    // The step the terminal stands at after the commands: its last trace line's, plus one.
    const stepAfter = (commands) => Number([...terminal(commands).matchAll(/^Korak +(\d+)\]/gm)].pop()[1]) + 1;
    const fibWas = /^fib=(-?\d+)$/m.exec(terminal('p fib\n'))[1];
    const fibThen = /^fib=(-?\d+)$/m.exec(terminal('s\np fib\n'))[1];
    await page.click('.cm-content');
    await page.keyboard.press('F10');
    assertEqual(await page.textContent('#dbgWhere'), 'Korak 1, Vrstica 2', 'F10 with no session starts one and steps');
    const badge = () => page.$$eval('.cm-line', (lines) => lines.flatMap((l, i) => {
      const b = l.querySelector('.cm-stepBadge');
      return l.classList.contains('cm-currentLine') ? [[i + 1, b ? b.textContent : null]] : [];
    }));
    assertEqual(await badge(), [[2, 'korak 1']], 'the step at the editor\'s current line');
    const table = () => page.$$eval('#dbgRegisters tbody tr', (rows) => rows.map((r) => ({
      reg: r.dataset.reg,
      name: r.querySelector('.name').textContent,
      value: r.querySelector('.v').textContent,
      changed: r.classList.contains('changed'),
      title: r.querySelector('.value').title,
      spoken: r.querySelector('.value').textContent,
      watched: r.classList.contains('watched'),
    })));
    let rows = await table();
    assertEqual(rows.map((r) => r.reg), ['r1', 'r2', 'r3', 'r4', 'r5', 'r6'], 'the registers the program names');
    const fib = rows.find((r) => r.reg === 'r2');
    assertEqual([fib.name, fib.value, fib.changed, fib.title, fib.spoken], ['fib', fibThen, true, `prej ${fibWas}`, `${fibThen} (prej ${fibWas})`],
      'fib by its name, changed, its old value on hover and for screen readers');
    assertEqual(rows.filter((r) => r.changed).map((r) => r.reg), ['r2'], 'only the changed register highlighted');
    assertEqual(await page.textContent('#dbgMove'), `Korak 1: fib ${fibWas} -> ${fibThen}`, 'the last move in words');
    await page.keyboard.press('F10');
    rows = await table();
    assertEqual(rows.filter((r) => r.changed).map((r) => r.reg), ['r3'], 'the second step\'s change, and fib no longer highlighted');
    // A continue to a breakpoint on line 8, in both languages.
    await page.locator('.cm-lineNumbers .cm-gutterElement', { hasText: /^8$/ }).click();
    await page.keyboard.press('F8');
    const atBreak = stepAfter('s\ns\nb 8\nc\n');
    assertEqual(await page.textContent('#dbgMove'), `Korak ${atBreak}: prelomna tocka v vrstici 8`, 'a continue to the breakpoint');
    assertEqual(await badge(), [[8, `korak ${atBreak}`]], 'the badge at the breakpoint\'s line');
    await page.click('#language');
    assertEqual(await page.textContent('#dbgMove'), `Step ${atBreak}: breakpoint on line 8`, 'the same in English');
    assertEqual(await badge(), [[8, `step ${atBreak}`]], 'the badge in English');
    await page.click('#language');
    // A watch on fib, the breakpoint cleared: the continue stops where fib changes.
    await page.fill('#watchName', 'fib');
    await page.press('#watchName', 'Enter');
    assertEqual((await table()).filter((r) => r.watched).map((r) => r.reg), ['r2'], 'the watched register marked');
    await page.locator('.cm-lineNumbers .cm-gutterElement', { hasText: /^8$/ }).click();
    await page.keyboard.press('F8');
    const said = terminal('s\ns\nb 8\nc\nw fib\nd 8\nc\n');
    const [, from, to] = /^fib se je spremenil z (-?\d+) na (-?\d+)\.$/m.exec(said);
    assertEqual(await page.textContent('#dbgMove'), `Korak ${stepAfter('s\ns\nb 8\nc\nw fib\nd 8\nc\n')}: opazovani fib ${from} -> ${to}`, 'a continue to the watch');
    // Run to the cursor's line, the watch gone: as a breakpoint there and a continue.
    await page.click('#watchList button');
    await page.click('.cm-line >> nth=9');
    await page.click('#dbgToCursor');
    const atCursor = stepAfter('s\ns\nb 8\nc\nw fib\nd 8\nc\nunwatch fib\nb 10\nc\n');
    assertEqual(await page.textContent('#dbgWhere'), `Korak ${atCursor}, Vrstica 10`, 'run to the cursor\'s line');
    // A button that its own press disables hands the focus on, never to
    // the page's body: Stop to Start, Start to Step.
    const focused = () => page.evaluate(() => document.activeElement.id);
    for (const [button, next] of [['dbgStop', 'dbgStart'], ['dbgStart', 'dbgStep']]) {
      await page.focus(`#${button}`);
      await page.keyboard.press('Enter');
      assertEqual(await focused(), next, `the focus after #${button}`);
    }
    checkHygiene(page);
  },

  // A continue runs in blocks with the page answering between them: Pause
  // ends it between two, and a continue to the step limit (10^6 steps, the
  // debugger's bound) stops there. By construction, not by timing: the
  // continue's progress after its first block presses Pause (the first
  // time) or posts a task of the page's own (the second), which must run
  // while the continue still runs.
  async debugLong({ browser }) {
    const page = await openPage(browser, PAGE);
    await typeProgram(page, 'a: sbn r1, r1, 1\nsbn r2, 0, r1, a');
    await setList(page, 'initList', '1=2000000');
    await page.evaluate(() => {
      window.pauseNow = true;
      window.answered = [];
      let asked = false;
      new MutationObserver(() => {
        if (document.body.dataset.debug !== 'running') return;
        if (window.pauseNow) {
          window.pauseNow = false;
          document.getElementById('dbgPause').click();
        } else if (!asked) {
          asked = true;
          setTimeout(() => window.answered.push(document.body.dataset.debug), 0);
        }
      }).observe(document.getElementById('dbgMove'), { childList: true, characterData: true, subtree: true });
    });
    await page.keyboard.press('F8');
    await page.waitForSelector('body[data-debug=stopped]');
    const paused = /^Korak (\d+): ustavljeno$/.exec(await page.textContent('#dbgMove'));
    assert(paused && Number(paused[1]) > 0 && Number(paused[1]) < 1000000, `Pause between blocks: "${await page.textContent('#dbgMove')}"`);
    assertEqual(await page.textContent('#dbgWhere'), `Korak ${paused[1]}, Vrstica ${Number(paused[1]) % 2 + 1}`, 'where it paused');
    await page.keyboard.press('F8');
    await page.waitForSelector('body[data-debug=stopped]');
    assertEqual(await page.textContent('#dbgMove'), 'Korak 1000000: dosezena meja korakov', 'the continue stops at the limit');
    assertEqual(await page.evaluate(() => window.answered), ['running'], 'a task of the page ran while the continue ran');
    checkHygiene(page);
  },

  // On a phone the debugger with its command line open never widens the
  // document: the transcript's long lines scroll inside their box.
  async debugPhone({ browser }) {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, offline: true });
    const page = await openPage(browser, PAGE, { context });
    const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    await chooseExample(page, 'sbn-povprecje.txt');
    await page.keyboard.press('F10');
    assertEqual(await overflow(), 0, 'no overflow with the debugger open');
    await page.click('#dbgTranscript summary');
    await page.fill('#dbgCommand', 's 3');
    await page.press('#dbgCommand', 'Enter');
    await page.fill('#dbgCommand', 'info registers');
    await page.press('#dbgCommand', 'Enter');
    assertEqual(await overflow(), 0, 'no overflow with the transcript open');
    const box = await page.$eval('#dbgOutput', (el) => [el.scrollWidth, el.clientWidth]);
    assert(box[0] > box[1], `the transcript's lines are wider than its box, which scrolls (${box})`);
    await page.keyboard.press('F8');
    assertEqual(await overflow(), 0, 'no overflow after a continue');
    await context.close();
  },

  // Grading an example against its cases, and loading a case's values.
  async grading({ browser }) {
    const page = await openPage(browser, PAGE);
    await chooseExample(page, 'mnozenje.txt');
    const casesPath = join(ROOT, 'examples/mnozenje.cases');
    // One wrong expectation, so both verdicts show.
    const cases = readFileSync(casesPath, 'utf8') + '1=6,2=7 => r3=43\n';
    await page.fill('#cases', cases);
    await page.click('#grade');
    await page.waitForSelector('table.cases');
    const rows = await page.$$eval('table.cases tbody tr', (trs) => trs.map((tr) => [Number(tr.dataset.line), tr.className === 'passed']));
    const json = JSON.parse(toolOutput(LAB, ['test', '--json', file('mnozenje.cases', cases), join(ROOT, 'examples/mnozenje.txt')]));
    assertEqual(rows, json.programs[0].cases.map((c) => [c.line, c.passed]), 'the verdicts');
    const outcomes = () => page.$$eval('table.cases tbody td:nth-child(4)', (tds) => [...new Set(tds.map((td) => td.textContent))]);
    assertEqual(await outcomes(), ['se konca'], 'the outcome column in Slovene');
    await page.click('#language');
    assertEqual(await outcomes(), ['ends'], 'the outcome column in English');
    await page.click('#language');
    const last = page.locator('table.cases tbody tr').last().locator('button');
    await last.focus();
    await page.keyboard.press('Enter');
    assertEqual(await page.inputValue('#initList'), '1=6,2=7', 'the case\'s values in the inputs');
    checkHygiene(page);
  },

  // Open puts a chosen file in the editor, and Save gives the edited text
  // back under the file's name; the cases' Open fills the cases, which then
  // grade as the tool grades that file.
  async files({ browser }) {
    const page = await openPage(browser, PAGE);
    const program = readFileSync(join(ROOT, 'examples/mnozenje.txt'), 'utf8');
    const programPath = file('moje.txt', program);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#open')]);
    await chooser.setFiles(programPath);
    await page.waitForFunction((first) => document.querySelector('.cm-line')?.textContent === first, program.split('\n')[0]);
    assertEqual(await editorText(page), program, 'the opened file in the editor');
    // It runs at once: the outcome is the file's, on the inputs as they are.
    const args = ['run', programPath];
    if (!(await page.isChecked('#initAbsent'))) args.push(await page.inputValue('#initList'));
    const outcome = toolOutput(LAB, args).split('\n\n')[0];
    await page.waitForFunction((text) => document.getElementById('outcome').textContent === text, outcome, { timeout: 5000 })
      .catch(async () => assertEqual(await page.textContent('#outcome'), outcome, 'the opened file\'s outcome'));
    assertEqual(await page.$$('[data-stale]'), [], 'no result marked as stale');
    await page.click('.cm-content');
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('zacetek: ');
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    assertEqual(saved.suggestedFilename(), 'moje.txt', 'the saved file\'s name');
    assertEqual(readFileSync(await saved.path(), 'utf8'), 'zacetek: ' + program, 'the saved text');

    const cases = readFileSync(join(ROOT, 'examples/mnozenje.cases'), 'utf8') + '1=6,2=7 => r3=43\n';
    const casesPath = file('moje.cases', cases);
    const [casesChooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#casesOpen')]);
    await casesChooser.setFiles(casesPath);
    await page.waitForFunction((text) => document.getElementById('cases').value === text, cases);
    await page.click('#grade');
    await page.waitForSelector('table.cases');
    const rows = await page.$$eval('table.cases tbody tr', (trs) => trs.map((tr) => [Number(tr.dataset.line), tr.className === 'passed']));
    const json = JSON.parse(toolOutput(LAB, ['test', '--json', casesPath, file('popravljeno.txt', 'zacetek: ' + program)]));
    assertEqual(rows, json.programs[0].cases.map((c) => [c.line, c.passed]), 'the verdicts of the opened cases');
    checkHygiene(page);
  },

  // A link restores the work in a new page; a reload restores it too.
  async keeping({ browser }) {
    const page = await openPage(browser, PAGE);
    const program = 'sbn r3, r1, r2\nsbn r4, 0, r3';
    await typeProgram(page, program);
    await page.fill('#initList', '1=7;2=5');
    await page.fill('#printList', '3=razlika');
    await page.fill('#limit', '500');
    await page.click('#share');
    await page.waitForFunction(() => location.hash.startsWith('#w='));
    const hash = await page.evaluate(() => location.hash);
    const other = await openPage(browser, PAGE, { hash });
    assertEqual(await editorText(other), program, 'the linked program');
    assertEqual([await other.inputValue('#initList'), await other.inputValue('#printList'), await other.inputValue('#limit')],
      ['1=7;2=5', '3=razlika', '500'], 'the linked lists');
    // The link's page is edited, then reloaded: the edit comes back.
    await typeProgram(other, 'sbn r5, 1, 2');
    await other.waitForFunction(() => location.hash === '');
    await other.reload();
    await other.waitForSelector('body[data-ready=yes]');
    assertEqual(await editorText(other), 'sbn r5, 1, 2', 'the program after a reload');
    checkHygiene(page);
    checkHygiene(other);
    // An absent list and an empty one are two inputs (`plavec p.txt` is not
    // `plavec p.txt ""`): each comes back as it was, through a link and
    // through the page's storage.
    const listsShown = async (p) => [
      await p.isChecked('#initAbsent'), await p.inputValue('#initList'),
      await p.isChecked('#printAbsent'), await p.inputValue('#printList')];
    for (const [initAbsent, printAbsent] of [[true, false], [false, true]]) {
      const first = await openPage(browser, PAGE);
      await typeProgram(first, program);
      for (const [id, absent] of [['initList', initAbsent], ['printList', printAbsent]]) {
        await first.fill(`#${id}`, '1');
        await first.fill(`#${id}`, '');
        if (absent) await first.check(`#${id.replace('List', 'Absent')}`);
      }
      const want = [initAbsent, '', printAbsent, ''];
      assertEqual(await listsShown(first), want, 'the lists as set');
      await first.click('#share');
      await first.waitForFunction(() => location.hash.startsWith('#w='));
      const linked = await openPage(browser, PAGE, { hash: await first.evaluate(() => location.hash) });
      assertEqual(await listsShown(linked), want, `the lists through a link (absent: ${initAbsent}, ${printAbsent})`);
      await first.waitForFunction(([source, initList, printList]) => {
        const kept = JSON.parse(localStorage.getItem('plavec.work') ?? 'null');
        return kept !== null && kept.source === source && kept.initList === initList && kept.printList === printList;
      }, [program, initAbsent ? null : '', printAbsent ? null : '']);
      const stored = await openPage(browser, PAGE, { context: first.context() });
      assertEqual(await listsShown(stored), want, `the lists through the page's storage (absent: ${initAbsent}, ${printAbsent})`);
      for (const p of [first, linked, stored]) checkHygiene(p);
    }
  },

  // A list item the simulator would skip is an error at its field.
  async lists({ browser }) {
    const page = await openPage(browser, PAGE);
    await chooseExample(page, 'odstevanje.txt');
    await page.fill('#initList', 'r1=5');
    await runByKeyboard(page);
    await page.waitForFunction(() => document.querySelector('#initListError').textContent !== '');
    const source = join(ROOT, 'examples/odstevanje.txt');
    const message = toolOutput(LAB, ['run', source, 'r1=5'], '', 'stderr').trim();
    assertEqual(await page.textContent('#initListError'), message, 'the item error at its field');
    const notRun = 'Program se ni pognal: popravi napako pri oznacenem polju.';
    assertEqual(await page.textContent('#outcome'), notRun, 'the outcome says the run did not start');
    assertEqual(await page.textContent('#trace .traceWhy'), notRun, 'and so does the trace');
    assertEqual(await page.$$('.traceRow'), [], 'no rows of an earlier run');
    await page.fill('#initList', '1=3');
    await page.fill('#printList', '1=stevec,x');
    await runByKeyboard(page);
    await page.waitForFunction(() => document.querySelector('#printListError').textContent !== '');
    assert((await page.textContent('#printListError')).includes('"x"'), 'the print list item error');
    // A limit that is not a whole number in range: the tools' message.
    await page.fill('#limit', '1000000000001');
    await runByKeyboard(page);
    const limitMessage = toolOutput(LAB, ['run', '--limit', '1000000000001', source, '1=3'], '', 'stderr').split('\n')[0];
    assertEqual(`plavec-lab: ${await page.textContent('#limitError')}`, limitMessage, 'the limit error');
    assertEqual(await page.textContent('#outcome'), notRun, 'the outcome of a bad limit');
    // A program that does not load: the tool's message, and the trace says why it is empty.
    await page.fill('#limit', '');
    await typeProgram(page, 'sbn r1, r1');
    await runByKeyboard(page);
    const error = toolOutput(LAB, ['run', file('short.txt', 'sbn r1, r1\n')], undefined, 'stderr').replace(/\n$/, '');
    assertEqual(await page.textContent('#outcome'), error, 'the tool\'s message as the outcome');
    assertEqual(await page.textContent('#trace .traceWhy'), 'Sledi ni: program se ni pognal (zakaj, pove izid).', 'the trace says why it is empty');
    checkHygiene(page);
  },

  // The page's words in English, and back.
  async language({ browser }) {
    const page = await openPage(browser, PAGE);
    assertEqual(await page.textContent('#run'), 'Pozeni (Ctrl+Enter)', 'the Slovene run button');
    await page.click('#language');
    assertEqual(await page.textContent('#run'), 'Run (Ctrl+Enter)', 'the English run button');
    assertEqual(await page.getAttribute('html', 'lang'), 'en', 'the page\'s language');
    // ARIA names the keys as KeyboardEvent.key does: Control, not Ctrl.
    const shortcuts = await page.$$eval('[aria-keyshortcuts]', (els) => els.map((el) => [el.id, el.getAttribute('aria-keyshortcuts')]));
    assertEqual(shortcuts, [['run', 'Control+Enter'], ['dbgStep', 'F10'], ['dbgBack', 'Shift+F10'], ['dbgContinue', 'F8'], ['dbgReverse', 'Shift+F8']],
      'the buttons\' aria-keyshortcuts');
    await page.click('#language');
    assertEqual(await page.textContent('#run'), 'Pozeni (Ctrl+Enter)', 'Slovene again');
    // The last notice is said again in the new language.
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('notice').textContent !== '');
    assertEqual(await page.textContent('#notice'), 'Povezava je v naslovni vrstici in v odlozisce.', 'the notice');
    await page.click('#language');
    assertEqual(await page.textContent('#notice'), 'The link is in the address bar and on the clipboard.', 'the notice in English');
    // The trace's step field and the debugger's have names of their own.
    for (const lang of ['en', 'sl']) {
      const names = await page.evaluate(() => ['traceGoto', 'dbgGotoStep', 'traceGotoButton', 'dbgGoto']
        .map((id) => { const el = document.getElementById(id); return el.labels?.[0]?.textContent ?? el.textContent; }));
      assert(names[0] !== names[1] && names[2] !== names[3] && names.every((n) => n), `${lang}: the step fields' names ${JSON.stringify(names)}`);
      if (lang === 'en') await page.click('#language');
    }
    // A move the debugger refuses at either end of the run is said in the
    // page's language; the tool's own words are the transcript's.
    await page.click('#language');
    await page.keyboard.press('F10');
    await page.keyboard.press('Shift+F10');
    await page.keyboard.press('Shift+F10');
    assertEqual(await page.textContent('#dbgMove'), 'Step 0: at the start; there is no step back', 'a step back at the start');
    await page.keyboard.press('F8');
    await page.waitForSelector('body[data-debug=stopped]');
    await page.keyboard.press('F10');
    const steps = await page.evaluate(() => document.getElementById('dbgWhere').textContent.match(/\d+/)[0]);
    assertEqual(await page.textContent('#dbgMove'), `Step ${steps}: the program has ended already`, 'a step at the end');
    await page.click('#language');
    assertEqual(await page.textContent('#dbgMove'), `Korak ${steps}: program se je ze koncal`, 'and in Slovene');
    checkHygiene(page);
  },

  // Moving through the examples menu by the arrow keys does not replace the
  // work; Enter (or a click) chooses.
  async examplesMenu({ browser }) {
    const page = await openPage(browser, PAGE);
    const before = await editorText(page);
    const beforeList = await page.inputValue('#initList');
    await page.focus('#examples');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assertEqual([await editorText(page), await page.inputValue('#initList')], [before, beforeList], 'the work after two arrows');
    const chosen = await page.$eval('#examples', (el) => el.selectedOptions[0].textContent);
    // Left without Enter, the menu names the example on screen again.
    await page.keyboard.press('Tab');
    assertEqual(await page.$eval('#examples', (el) => el.selectedOptions[0].textContent), 'sbn-povprecje.txt', 'the menu after leaving it');
    await page.focus('#examples');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-run=done]');
    assertEqual(await editorText(page), readFileSync(join(ROOT, 'examples', chosen), 'utf8'), `the example chosen by Enter (${chosen})`);
    // A new program starts a new history: Undo does not bring back the one
    // before without its inputs.
    const inputs = await page.inputValue('#initList');
    await page.click('.cm-content');
    await page.keyboard.press('Control+z');
    assertEqual([await editorText(page), await page.inputValue('#initList')], [readFileSync(join(ROOT, 'examples', chosen), 'utf8'), inputs],
      'the work after Undo');
    await page.keyboard.type('x');
    await page.keyboard.press('Control+z');
    assertEqual(await editorText(page), readFileSync(join(ROOT, 'examples', chosen), 'utf8'), 'an edit after it is undone');
    // The breakpoints and watches of one program are not the next one's,
    // with the debugger running or not.
    const held = () => page.evaluate(() => [document.querySelectorAll('.cm-breakpoint').length, document.getElementById('watchList').textContent]);
    for (const [example, running] of [['sbn-povprecje.txt', true], ['mnozenje.txt', false]]) {
      await page.click('.cm-lineNumbers .cm-gutterElement >> text="3"');
      await page.fill('#watchName', 'r1');
      await page.press('#watchName', 'Enter');
      if (running) await page.keyboard.press('F10');
      assertEqual((await held())[0], 1, `${example}: the breakpoint set`);
      await chooseExample(page, example);
      await page.waitForSelector('body[data-run=done]');
      assertEqual(await held(), [0, ''], `${example}: nothing held from the program before`);
      await page.keyboard.press('F10');
      assertEqual(await held(), [0, ''], `${example}: nor by the debugger`);
      await page.click('#dbgStop');
    }
    checkHygiene(page);
  },

  // No serious or critical finding of axe-core, with every panel filled.
  async axe({ browser }) {
    const { default: AxeBuilder } = await import('@axe-core/playwright');
    const page = await openPage(browser, PAGE);
    await chooseExample(page, 'mnozenje.txt');
    await runByKeyboard(page);
    await page.click('#grade');
    await page.waitForSelector('table.cases');
    await page.click('#dbgStart');
    await page.keyboard.press('F10');
    // At a laptop's width (two columns) and a phone's (one); then with every
    // result marked out of date, as after an edit.
    const check = async (when) => {
      for (const width of [1366, 390]) {
        await page.setViewportSize({ width, height: 800 });
        for (const lang of ['sl', 'en']) {
          const results = await new AxeBuilder({ page }).analyze();
          // Landmarks of one name cannot be told apart, though axe-core calls it moderate.
          const bad = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical' || v.id === 'landmark-unique');
          assert(bad.length === 0, `axe-core (${when}, ${width} px, ${lang}): ${bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`).join('; ')}`);
          await page.click('#language');
        }
      }
    };
    await check('debugging');
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\nsbn r9, r9, 1');
    await page.waitForFunction(() => !document.getElementById('stale').hidden);
    await check('out of date');
    checkHygiene(page);
  },

  // The compare panel: a second program with a planted fault typed in, the
  // counterexample the tool finds for the same search, its load into the
  // initial values; agreement on a small box; a bad box's message; a file
  // too big to read; a phone's width; axe-core on the panel.
  async compare({ browser }) {
    const { default: AxeBuilder } = await import('@axe-core/playwright');
    const page = await openPage(browser, PAGE);
    await chooseExample(page, 'abs-max.txt');
    const faulty = readFileSync(join(ROOT, 'examples/napake/abs-max-preliv.txt'), 'utf8').replace(/\n$/, '');
    await page.click('#cmpOther');
    await page.keyboard.type(faulty);
    const compare = async (inputs, seed = '') => {
      await page.fill('#cmpInputs', inputs);
      await page.fill('#cmpSeed', seed);
      await page.click('#compare');
      await page.waitForSelector('body[data-compare=done]');
      return page.textContent('#cmpSummary');
    };
    // The page's budget at its default limit of 1000 steps a run.
    const budget = String(50000000 / 1000);
    const native = (inputs, seed) => JSON.parse(toolOutput(LAB, ['compare', '--json', '--inputs', inputs, '--limit', '1000',
      '--budget', budget, '--samples', budget, '--seed', seed, '--jobs', '1',
      join(ROOT, 'examples/abs-max.txt'), file('preliv.txt', `${faulty}\n`)]));
    const want = native('r1=*,r2=*', '1').counterexample;
    assert(want !== null, 'the tool finds the planted fault');
    const point = Object.entries(want.inputs).map(([r, v]) => `${r}=${v}`).join(', ');
    assertEqual(await compare('r1=*,r2=*', '1'), `Programa se razlikujeta pri ${point}.`, 'the counterexample');
    const rows = await page.$$eval('#cmpResult tbody tr', (trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent)));
    const side = (name, s) => [name, 'se konca', String(s.steps), ...['r3', 'r4', 'r9'].map((r) => String(s.registers[r]))];
    assertEqual(rows, [side('Program v urejevalniku', want.program), side('Drugi program', want.reference)], 'both programs\' runs');
    assertEqual(await page.textContent('#cmpResult p:nth-of-type(1)'), `Razlika je v: ${want.differing.join(', ')}.`, 'what differs');
    // At a phone's width nothing sticks out sideways.
    await page.setViewportSize({ width: 390, height: 800 });
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert(wide <= 390, `the page is ${wide} px wide at 390 px`);
    for (const lang of ['sl', 'en']) {
      const results = await new AxeBuilder({ page }).include('#comparePanel').analyze();
      const bad = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
      assert(bad.length === 0, `axe-core on the panel (${lang}): ${bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`).join('; ')}`);
      await page.click('#language');
    }
    const list = Object.entries(want.inputs).map(([r, v]) => `${r.slice(1)}=${v}`).join(',');
    await page.click('#cmpLoad');
    assertEqual(await page.inputValue('#initList'), list, 'the counterexample in the initial values');
    assert(!(await page.isChecked('#initAbsent')), 'the list is no longer absent');
    await page.setViewportSize({ width: 1280, height: 900 });
    // Every point of a small box, where the two agree.
    assertEqual(await compare('r1=-20..20,r2=-20..20'), 'Programa se ujemata na vseh 1681 tockah (izcrpno iskanje).', 'agreement');
    assertEqual(native('r1=-20..20,r2=-20..20', '0').equal, true, 'the tool agrees');
    // A change of the other program or of the search marks the answer at once.
    const marked = () => page.$eval('#comparePanel', (el) => el.dataset.stale === 'yes' && !document.getElementById('stale').hidden);
    for (const [id, changed, was] of [['cmpOther', `${faulty}\nsbn r9, 0, 0`, faulty], ['cmpInputs', 'r1=-20..21,r2=-20..20', 'r1=-20..20,r2=-20..20'],
      ['cmpOutputs', 'r3', ''], ['cmpLimit', '50', ''], ['cmpSeed', '7', '']]) {
      await page.fill(`#${id}`, changed);
      assertEqual(await marked(), true, `the answer after a change of #${id}`);
      await page.fill(`#${id}`, was);
      assertEqual(await marked(), false, `the answer with #${id} as it was`);
    }
    // A run's limit past the page's: refused at its field, nothing searched.
    await page.fill('#cmpLimit', '10001');
    await page.click('#compare');
    assertEqual(await page.textContent('#cmpLimitError'), 'Meja mora biti celo stevilo od 0 do 10000 (za vec korakov na tek je plavec-lab compare).', 'the limit refused');
    assertEqual(await page.textContent('#cmpSummary'), 'Programa se ujemata na vseh 1681 tockah (izcrpno iskanje).', 'the last answer stands');
    await page.fill('#cmpLimit', '');
    // A box that does not read: the tool's message.
    const message = toolOutput(LAB, ['compare', '--inputs', 'r1=5..1', file('a.txt', 'sbn r1, 0, 0\n'), file('b.txt', 'sbn r1, 0, 0\n')], undefined, 'stderr');
    assertEqual(`${await compare('r1=5..1')}\n`, message, 'a bad box');
    // A file too big is not read; a small one is.
    await page.setInputFiles('#cmpFile', { name: 'big.txt', mimeType: 'text/plain', buffer: Buffer.alloc(1024 * 1024 + 1, 'a') });
    await page.waitForFunction(() => document.getElementById('cmpFileError').textContent !== '');
    assertEqual(await page.inputValue('#cmpOther'), faulty, 'a big file left the program as it was');
    await page.setInputFiles('#cmpFile', { name: 'small.txt', mimeType: 'text/plain', buffer: Buffer.from('sbn r4, 0, 0\n') });
    await page.waitForFunction(() => document.getElementById('cmpOther').value === 'sbn r4, 0, 0\n');
    assertEqual(await page.textContent('#cmpFileError'), '', 'the message gone');
    assertEqual(await marked(), true, 'the answer after the other program came from a file');
    checkHygiene(page);
  },

  // The walk of a student through the page at a laptop's, a phone's and a
  // wide screen's size: after every action the document is no wider than the
  // window, the outcome and the grading table are in sight after their
  // buttons, and after an example change or an edit no result of the old
  // program stands unmarked.
  async walk({ browser }) {
    const RESULTS = ['runPanel', 'tracePanel', 'chartPanel', 'editor', 'gradePanel', 'comparePanel'];
    for (const [width, height] of [[1366, 768], [390, 844], [1920, 1080]]) {
      const context = await browser.newContext({ viewport: { width, height }, offline: true, reducedMotion: 'reduce' });
      const page = await openPage(browser, PAGE, { context });
      const at = `at ${width}x${height}`;
      const fits = async (after) => {
        const [wide, inner] = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
        assert(wide <= inner, `${at} the page is ${wide} px wide in a ${inner} px window after ${after}`);
      };
      const inSight = async (selector, after) => {
        const [top, bottom] = await page.$eval(selector, (el) => {
          const box = el.getBoundingClientRect();
          return [box.top, box.bottom];
        });
        assert(top >= 0 && top + Math.min(40, bottom - top) <= height, `${at} ${selector} is at ${Math.round(top)}..${Math.round(bottom)} px, out of the window, after ${after}`);
      };
      const stale = () => page.$$eval(RESULTS.map((id) => `#${id}`).join(','), (els) => els.filter((el) => el.dataset.stale === 'yes').map((el) => el.id).sort());
      const shot = (name) => page.screenshot({ path: join(SHOTS ?? work, `playground-${width}${name}.png`) });
      // A button at the window's bottom edge, as a person scrolls to it,
      // pressed by keyboard.
      const press = async (selector) => {
        await page.$eval(selector, (el) => {
          el.scrollIntoView({ block: 'end' });
          el.focus({ preventScroll: true });
        });
        await page.keyboard.press('Enter');
      };
      const grade = async () => {
        await press('#grade');
        await page.waitForSelector('body[data-grade=done]');
        await page.waitForSelector('table.cases');
        await inSight('table.cases', 'Oceni');
        await fits('Oceni');
      };
      const compare = async () => {
        await page.fill('#cmpOther', await editorText(page));
        await page.fill('#cmpInputs', 'r1=0..3,r2=0..3');
        await page.click('#compare');
        await page.waitForSelector('body[data-compare=done]');
        await fits('a comparison');
      };
      // The outcome as run prints it for the work on screen.
      const toolOutcome = async (name) => {
        const args = ['run', file(name, `${await editorText(page)}\n`)];
        if (!(await page.isChecked('#initAbsent'))) args.push(await page.inputValue('#initList'));
        return toolOutput(LAB, args).split('\n\n')[0];
      };

      await fits('loading');
      await press('#run');
      await page.waitForSelector('body[data-run=done]');
      await inSight('#outcome', 'Run');
      await fits('Run');
      // From a laptop's width up the trace's register columns are not cut.
      if (width >= 1366) {
        const [rows, box] = await page.$eval('#trace', (el) => [el.scrollWidth, el.clientWidth]);
        assert(rows <= box, `${at} the trace's rows are ${rows} px wide in a ${box} px box`);
      }
      await shot('');
      await grade();
      await compare();

      // Another example runs itself: every result is the new program's, or
      // marked as the old one's.
      const oldOutcome = await page.textContent('#outcome');
      await chooseExample(page, 'mnozenje.txt');
      await page.waitForSelector('body[data-run=done]');
      await fits('an example change');
      assertEqual(await page.textContent('#outcome'), await toolOutcome('mnozenje.txt'), `${at} the new example's outcome`);
      assert(oldOutcome !== (await page.textContent('#outcome')), `${at} the outcome changed`);
      const steps = JSON.parse(toolOutput(LAB, ['run', '--json', join(ROOT, 'examples/mnozenje.txt'), await page.inputValue('#initList')])).steps;
      assertEqual(await page.textContent('#traceInfo'), `Korakov v sledi: ${steps}`, `${at} the new example's trace`);
      assertEqual(await page.$$eval('#charts figure', (f) => f.length) > 0, true, `${at} the new example's charts`);
      assertEqual(await page.$$('table.cases'), [], `${at} the old grading is gone`);
      assertEqual(await stale(), ['comparePanel'], `${at} only the comparison is of the old program, and marked`);
      assert(await page.isVisible('#stale'), `${at} the note says so`);
      await grade();
      await compare();
      assertEqual(await stale(), [], `${at} nothing is stale after running, grading and comparing`);

      // An edit marks every result at once, the editor's count bars too.
      await page.click('.cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('\nsbn r9, r9, 1');
      await page.waitForFunction(() => !document.getElementById('stale').hidden);
      await fits('an edit');
      assertEqual(await stale(), [...RESULTS].sort(), `${at} every result marked after an edit`);
      const dim = await page.evaluate(() => ['#outcome', '#registers', '#trace', '#charts', '#gradeTable', '#cmpResult', '.cm-heat']
        .map((s) => [s, getComputedStyle(document.querySelector(s)).filter]).filter(([, f]) => !f.includes('grayscale')).map(([s]) => s));
      assertEqual(dim, [], `${at} the views not greyed`);
      assert((await page.textContent('#stale')).startsWith('Program se je spremenil; pozeni znova.'), `${at} the note's words`);
      await shot('-stale');
      await press('#staleRun');
      await page.waitForSelector('body[data-run=done]');
      await inSight('#outcome', 'Run beside the note');
      assertEqual(await page.textContent('#outcome'), await toolOutcome('edited.txt'), `${at} the edited program's outcome`);
      assertEqual(await stale(), ['comparePanel', 'gradePanel'], `${at} after Run, grading and comparison are still the old program's`);
      await grade();
      await compare();

      // The debugger: the registers at the top say whose they are.
      await page.click('#dbgStart');
      for (let i = 0; i < 3; i++) await page.keyboard.press('F10');
      await fits('three steps of the debugger');
      assertEqual(await page.textContent('#registersHeading'), 'Registri ob koncu teka (ne razhroscevalnika)', `${at} the top registers while debugging`);
      await shot('-debugger');
      await page.click('#dbgStop');
      assertEqual(await page.textContent('#registersHeading'), 'Registri', `${at} the top registers after the debugger`);

      // A long run by keyboard: its steps in sight as they are told, with a
      // Stop there that ends it.
      await page.click('.cm-content');
      await page.keyboard.press('Control+A');
      await page.keyboard.type(COUNTERS);
      await page.fill('#initList', '1=-1');
      await page.fill('#limit', '1000000000000');
      await press('#run');
      await page.waitForFunction(() => /korakov do zdaj: [1-9]/.test(document.getElementById('outcome').textContent), null, { timeout: 5000 });
      await inSight('#outcome', 'a long Run');
      await inSight('#stopOutcome', 'a long Run');
      await fits('a long Run');
      await page.focus('#stopOutcome');
      await page.keyboard.press('Enter');
      await page.waitForSelector('body[data-run=stopped]', { timeout: 1000 });
      assert((await page.textContent('#outcome')).startsWith('Ustavljeno'), `${at} the outcome says it was stopped`);
      assert(await page.isHidden('#stopOutcome'), `${at} no Stop at the outcome once stopped`);
      checkHygiene(page);
      await context.close();
    }
  },

  // An endless run that no proof ends (two counters: the state recurs only
  // after 2^64 turns) with a limit of 10^12 steps, about an hour and a half:
  // the page answers while it runs, shows how far it is, and Stop ends it
  // within a second, keeping the program and its inputs; a run after it works.
  async stop({ browser }) {
    const page = await openPage(browser, PAGE);
    await typeProgram(page, COUNTERS);
    await page.fill('#limit', '1000000000000');
    await page.fill('#initList', '1=-1');
    // Clicked from within the page, so that a page that blocks cannot
    // block the test's click too.
    await page.evaluate(() => setTimeout(() => document.getElementById('run').click(), 0));
    await page.waitForSelector('body[data-run=running]');
    await answers(page, 'while the run works', async () => {
      await page.fill('#printList', '1,2');
      return page.evaluate(() => document.getElementById('printList').value);
    }, '1,2');
    await page.waitForSelector('#stopRun:not([hidden])', { timeout: 2000 });
    await page.waitForFunction(() => /korakov do zdaj: [1-9]\d*$/.test(document.getElementById('outcome').textContent), null, { timeout: 5000 });
    const started = Date.now();
    await page.click('#stopRun');
    await page.waitForSelector('body[data-run=stopped]', { timeout: 1000 });
    assert(Date.now() - started < 1000, `Stop took ${Date.now() - started} ms`);
    assert((await page.textContent('#outcome')).startsWith('Ustavljeno'), 'the outcome says it was stopped');
    assert(await page.isHidden('#stopRun'), 'no Stop once stopped');
    assertEqual([await editorText(page), await page.inputValue('#initList'), await page.inputValue('#printList'),
      await page.inputValue('#limit')], [COUNTERS, '1=-1', '1,2', '1000000000000'], 'the program and its inputs kept');
    await page.fill('#limit', '5000');
    await runByKeyboard(page);
    const outcome = toolOutput(LAB, ['run', '--limit', '5000', file('counters.txt', COUNTERS), '1=-1']).split('\n\n')[0];
    assertEqual(await page.textContent('#outcome'), outcome, 'a run after the Stop');
    checkHygiene(page);
  },

  // The links of a hostile sender, made by the page's own encoder: an
  // endless run with a limit of 10^12 steps, 256 MiB of JSON in a few
  // hundred KB, and 16 MiB on one line. The page opens each without a freeze
  // and without running it: the big ones refused with a notice, the others
  // waiting for Run.
  async hostileLinks({ browser }) {
    const { toFragment } = await import('../../web/keep.js');
    const longLine = (n) => `sbn r1, r1, 1${' '.repeat(n)}, a b`;
    const work = (source, limit = '') => ({ source, initList: '1=-1', printList: null, limit, cases: '' });
    const links = [
      { name: 'endless', work: work(COUNTERS, '1000000000000'), refused: false },
      { name: '256 MiB', work: work('a'.repeat(256 * 1024 * 1024 - 100)), refused: true },
      { name: '16 MiB line', work: work(longLine(16 * 1024 * 1024)), refused: true },
      // Below the bound, but too big to run by itself; its error falls at
      // the far end of the line, where the editor's underline must find it.
      { name: '3 MiB line', work: work(longLine(3 * 1024 * 1024)), refused: false },
    ];
    for (const link of links) {
      const hash = '#' + (await toFragment(link.work));
      if (link.name === 'endless') assert(hash.length < 200, `the endless link is ${hash.length} characters`);
      const page = await openPage(browser, PAGE, { hash });
      await answers(page, `after opening the ${link.name} link`, () => page.evaluate(() => document.body.dataset.ready), 'yes');
      const notice = await page.textContent('#notice');
      if (link.refused) {
        assert(notice.startsWith('Povezava je prevelika'), `the ${link.name} link refused with a notice: ${notice}`);
        assert((await editorText(page)).length < 100000, `the ${link.name} link's work is not in the editor`);
      } else {
        assert(notice.startsWith('Delo iz povezave se ni zagnalo'), `the ${link.name} link waits for Run: ${notice}`);
        assertEqual(await page.inputValue('#limit'), link.work.limit, `the ${link.name} link's limit`);
        if (link.name === '3 MiB line') await page.waitForSelector('.cm-lint-marker-error', { timeout: 5000 });
      }
      // A refused link leaves the page as it would be without one.
      if (!link.refused) assert(await page.evaluate(() => document.body.dataset.run === undefined), `the ${link.name} link did not run`);
      // A second later the page still answers: the editor's check of the
      // source has come and gone.
      await page.waitForTimeout(1000);
      await answers(page, `a second after the ${link.name} link`, async () => {
        await page.fill('#printList', '1');
        return page.inputValue('#printList');
      }, '1');
      checkHygiene(page);
      await page.close();
    }
  },

  // The picture for the README.
  async screenshot({ browser }) {
    const page = await openPage(browser, PAGE);
    await page.setViewportSize({ width: 1280, height: 900 });
    await chooseExample(page, 'sbn-povprecje.txt');
    await runByKeyboard(page);
    await page.click('#dbgStart');
    for (let i = 0; i < 9; i++) await page.keyboard.press('F10');
    const out = SCREENSHOT ?? join(work, 'playground.png');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: out });
    console.log(`screenshot: ${out}`);
    checkHygiene(page);
  },
};

await runCases(cases, names.length ? names : Object.keys(cases), async () => {
  const browser = await launch(PAGE);
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(work, { recursive: true, force: true });
    },
  };
});
