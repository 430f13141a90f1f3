// The debugger: the session's model moved by buttons and keys, and what it
// holds shown as it holds it: where it stands (the editor marks the line to
// run next with the step), the registers the program uses with the last
// move's changes, the last move in words from the stop the model gave, the
// breakpoints (the editor's gutter) and the watches (the list here). A
// setting the model refuses is not shown as set, and its message is. Between
// sessions the page keeps what the person asked for, to be set at the next
// start. The terminal debugger's transcript stays for typed commands, in a
// box of its own that is closed at first.

import { t } from './words.js';

const KEEP_TRANSCRIPT = 200; // lines
// Steps (or records undone) of a continue between two yields to the page:
// a few ms of the module's time.
const BLOCK = 100000;
// Register changes named in the last move's words; the table shows them all.
const CHANGES_SAID = 4;

const yieldToPage = () => new Promise((resolve) => setTimeout(resolve, 0));

// onLine(line, step) gets the source line to run next (null when none) and
// the steps done, onStep(s) the model's state after every move (null when
// it stops), showBreaks(lines) the breakpoints the session holds,
// cursorLine() the editor's line for "run to the cursor".
export function createDebugPanel({ els, open, onLine, onStep = () => {}, showBreaks = () => {}, cursorLine = () => null }) {
  let session = null;
  let model = null; // the model's state now
  let before = null; // its state before the last move
  let asked = null; // the way of the last move: 'forward', 'backward' or null
  let continuing = null; // a continue running in blocks: { paused, session }
  let transcript = [];
  // Asked for while no session runs; a session holds its own.
  let wantedBreaks = [];
  let wantedWatches = [];

  function say(text) {
    if (!text) return;
    transcript.push(...text.replace(/\n$/, '').split('\n'));
    if (transcript.length > KEEP_TRANSCRIPT) transcript = transcript.slice(-KEEP_TRANSCRIPT);
    els.output.textContent = transcript.join('\n');
    els.output.scrollTop = els.output.scrollHeight;
  }

  // The refusals of the last changes, one a line ("" for none).
  function refused(messages) {
    els.refusal.textContent = messages.filter((m) => m).join('\n');
  }
  const refusalOf = (s) => (s && s.change && s.change.result === 'refused' ? s.change.message : null);

  // The name a register goes by in the trace, and its rN.
  function nameOf(reg) {
    const held = [...(model?.used ?? []), ...(model?.watches ?? [])].find((u) => u.reg === reg);
    return held ? held.name : `r${reg}`;
  }

  // The registers the last move changed, in order.
  function changes() {
    if (!model || !before) return [];
    const out = [];
    for (let r = 1; r < model.registers.length; r++) {
      if (model.registers[r] !== before.registers[r]) out.push({ reg: r, from: before.registers[r], to: model.registers[r] });
    }
    return out;
  }

  // The last move in words, from the stop the model gave.
  function moveWords() {
    const { step, stop } = model;
    switch (stop.reason) {
      case 'none':
        return t('moveReady');
      case 'breakpoint':
        return t('moveBreakpoint', { step, line: model.line });
      case 'watch':
        return t('moveWatch', { step, name: nameOf(stop.reg), before: stop.before, after: stop.after });
      case 'start':
        return t('moveStart', { step });
      case 'end':
        return t('moveEnd', { step });
      case 'limit':
        return t('moveLimit', { step });
      case 'loop':
        return t('moveLoop', { step, from: stop.loopFrom, length: stop.loopLength });
      case 'running':
        return t(continuing ? 'moveRunning' : 'movePaused', { step });
      case 'interrupted':
        return t('movePaused', { step });
      case 'refused':
        // At either end of the run the model's state tells why, in the
        // page's words; other refusals are the model's message.
        if (asked === 'forward' && model.ended) return t('moveRefusedEnded', { step });
        if (asked === 'backward' && model.history === 0) return t('moveRefusedStart', { step });
        return t('moveRefused', { step, message: stop.message });
      default: {
        const moved = changes();
        if (moved.length === 0) return t('moveNoChange', { step });
        const said = moved.slice(0, CHANGES_SAID).map((c) => `${nameOf(c.reg)} ${c.from} -> ${c.to}`);
        if (moved.length > CHANGES_SAID) said.push('...');
        return t('moveStep', { step, changes: said.join(', ') });
      }
    }
  }

  // The registers the program uses, those the last move changed and the
  // watched ones, in order, as the table shows them.
  function registerRows() {
    if (!model) return [];
    const watched = new Set(model.watches.map((w) => w.reg));
    const moved = new Map(changes().map((c) => [c.reg, c.from]));
    const regs = new Set([...model.used.map((u) => u.reg), ...moved.keys(), ...watched]);
    return [...regs].sort((a, b) => a - b).map((reg) => ({
      reg,
      name: nameOf(reg),
      value: model.registers[reg],
      before: moved.has(reg) ? moved.get(reg) : null,
      watched: watched.has(reg),
    }));
  }

  function renderRegisters() {
    const rows = registerRows();
    if (rows.length === 0) {
      els.registers.replaceChildren();
      return;
    }
    const table = document.createElement('table');
    table.className = 'dbgRegs';
    const head = document.createElement('tr');
    for (const word of ['regColumn', 'regName', 'regValue', 'regWatched']) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = t(word);
      head.append(th);
    }
    const thead = document.createElement('thead');
    thead.append(head);
    const body = document.createElement('tbody');
    for (const row of rows) {
      const tr = document.createElement('tr');
      tr.dataset.reg = `r${row.reg}`;
      const reg = document.createElement('th');
      reg.scope = 'row';
      reg.textContent = `r${row.reg}`;
      const name = document.createElement('td');
      name.className = 'name';
      name.textContent = row.name === `r${row.reg}` ? '' : row.name;
      const value = document.createElement('td');
      value.className = 'value';
      const shown = document.createElement('span');
      shown.className = 'v';
      shown.textContent = String(row.value);
      value.append(shown);
      if (row.before !== null) {
        tr.classList.add('changed');
        const was = t('regWas', { value: row.before });
        value.title = was;
        const spoken = document.createElement('span');
        spoken.className = 'visuallyHidden';
        spoken.textContent = ` (${was})`;
        value.append(spoken);
      }
      const watch = document.createElement('td');
      watch.className = 'watch';
      if (row.watched) {
        tr.classList.add('watched');
        watch.textContent = t('watchedMark');
      }
      tr.append(reg, name, value, watch);
      body.append(tr);
    }
    table.append(thead, body);
    els.registers.replaceChildren(table);
  }

  function refreshButtons() {
    const active = !!session;
    const busy = !!continuing;
    const focused = document.activeElement;
    for (const b of [els.step, els.back, els.cont, els.reverse, els.gotoButton, els.toCursor, els.command]) b.disabled = !active || busy;
    els.stop.disabled = !active;
    els.pause.disabled = !busy;
    els.start.disabled = active;
    // A control disabled under the keyboard's focus would drop it to the
    // page's body: it goes to the control the panel is used by next.
    if (focused && focused.disabled && els.start.closest('section').contains(focused)) {
      const next = !active ? els.start : busy ? els.pause : els.step;
      next.focus({ preventScroll: true });
    }
    document.body.dataset.debug = busy ? 'running' : active ? 'stopped' : 'off';
    // A continue's progress is not read out block by block: its stop is.
    els.move.setAttribute('aria-busy', busy ? 'true' : 'false');
  }

  function refresh() {
    refreshButtons();
    if (!session || !model) {
      els.where.textContent = '';
      els.move.textContent = '';
      renderRegisters();
      renderWatches(wantedWatches.map((name) => ({ name })));
      onLine(null, null);
      onStep(null);
      return;
    }
    const s = model;
    els.where.textContent = `${t('debugStep')} ${s.step}` + (s.line ? `, ${t('debugLine')} ${s.line}` : `, ${t('debugEnded')}`);
    els.move.textContent = moveWords();
    els.move.dataset.reason = s.stop.reason;
    renderRegisters();
    renderWatches(s.watches);
    showBreaks(s.breakpoints.map((b) => b.line));
    onLine(s.line ?? null, s.step);
    onStep(s);
  }

  // The state a call of the session left; null (closed) ends the session.
  function took(s, was) {
    if (!s) {
      api.stop();
      return false;
    }
    before = was;
    model = s;
    return true;
  }

  function move(call, way) {
    if (!session || continuing) return;
    asked = way;
    refused([]);
    if (took(call(session), model)) refresh();
  }

  // A continue in blocks, with a yield to the page between them, until the
  // model stops it for a reason of its own or Pause ends it.
  async function continueInBlocks(call, way) {
    if (!session || continuing) return;
    asked = way;
    refused([]);
    const was = model;
    const run = { paused: false, session };
    continuing = run;
    let s = call(session, BLOCK);
    while (s && s.stop.reason === 'running' && !run.paused) {
      model = s;
      refresh();
      await yieldToPage();
      if (run.paused || session !== run.session) break;
      s = call(session, BLOCK);
    }
    if (continuing === run) continuing = null;
    if (session !== run.session) return;
    if (took(s, was)) refresh();
  }

  function command(text) {
    if (!session || continuing) return;
    asked = null;
    refused([]);
    const was = model;
    const answer = session.execute(text);
    say(answer.output);
    if (!answer.running) {
      api.stop();
      return;
    }
    if (took(session.modelState(), was)) refresh();
  }

  // Watches as {reg, name} (a session's) or {name} (asked for).
  function renderWatches(watches) {
    els.watchList.replaceChildren(
      ...watches.map(({ reg, name }) => {
        const item = document.createElement('li');
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.textContent = `${name} \u00d7`;
        remove.setAttribute('aria-label', t('watchRemove', { name }));
        remove.addEventListener('click', () => api.removeWatch(reg, name));
        item.append(remove);
        return item;
      }),
    );
  }

  // A setting on the session: its refusal shown, its state taken.
  function setting(call) {
    const s = call(session);
    if (!s) {
      api.stop();
      return;
    }
    model = s;
    refused([refusalOf(s)]);
    refresh();
  }

  const api = {
    // True when a session opened.
    start({ focus = true } = {}) {
      api.stop();
      refused([]);
      const opened = open();
      if (!opened) return false;
      transcript = [];
      if (opened.error) {
        // The transcript is closed at first: the reason is shown where the refusals are.
        say(opened.error);
        refused([opened.error]);
        return false;
      }
      session = opened;
      say(session.begin());
      const messages = [];
      for (const line of wantedBreaks) messages.push(refusalOf(session.setBreakpoint(line)));
      for (const name of wantedWatches) messages.push(refusalOf(session.setWatch(name)));
      model = session.modelState();
      before = null;
      if (!model) {
        api.stop();
        return false;
      }
      refused(messages);
      refresh();
      if (focus) els.step.focus();
      return true;
    },
    stop() {
      if (continuing) continuing.paused = true;
      continuing = null;
      if (session && model) {
        // What the session held is asked for again at the next start.
        wantedBreaks = model.breakpoints.map((b) => b.line);
        wantedWatches = model.watches.map((w) => w.name);
      }
      if (session) session.close();
      session = null;
      model = null;
      before = null;
      refresh();
    },
    // A new program (an example, a file): the breakpoints and watches of
    // the one before are forgotten, with its session.
    forget() {
      if (session) api.stop();
      wantedBreaks = [];
      wantedWatches = [];
      refused([]);
      showBreaks([]);
      refresh();
    },
    // Ends a continue between its blocks.
    pause() {
      if (continuing) continuing.paused = true;
    },
    active: () => !!session,
    continuing: () => !!continuing,
    // The model's state as shown (plavec.mjs's DebugState), null when no
    // session runs.
    state: () => (session ? model : null),
    // The register table's rows: { reg, name, value, before (null when the
    // last move left it), watched }.
    registersShown: registerRows,
    step: () => move((d) => d.forward(1), 'forward'),
    back: () => move((d) => d.backward(1), 'backward'),
    cont: () => continueInBlocks((d, block) => d.continueForward(block), 'forward'),
    reverse: () => continueInBlocks((d, block) => d.continueBack(block), 'backward'),
    toCursor() {
      const line = cursorLine();
      if (line !== null) continueInBlocks((d, block) => d.runToLine(line, block), 'forward');
    },
    goTo(step) {
      if (/^\s*\d+\s*$/.test(step)) move((d) => d.goToStep(step.trim()), null);
    },
    // The breakpoints the person set in the gutter.
    setBreaks(lines) {
      if (!session) {
        wantedBreaks = lines;
        return;
      }
      // The gutter shows what the session holds, and showing it comes back
      // here: then there is nothing to change.
      const held = model.breakpoints.map((b) => b.line);
      const cleared = held.filter((line) => !lines.includes(line));
      const added = lines.filter((line) => !held.includes(line));
      if (cleared.length === 0 && added.length === 0) return;
      const messages = [];
      const change = (s) => {
        if (s) model = s;
        messages.push(refusalOf(s));
      };
      for (const line of cleared) change(session.clearBreakpoint(line));
      for (const line of added) change(session.setBreakpoint(line));
      refused(messages);
      refresh();
    },
    addWatch(name) {
      name = name.trim();
      if (!name) return;
      if (session) setting((d) => d.setWatch(name));
      else if (!wantedWatches.includes(name)) wantedWatches.push(name);
      refresh();
    },
    removeWatch(reg, name) {
      if (session) setting((d) => d.clearWatch(reg));
      else wantedWatches = wantedWatches.filter((w) => w !== name);
      refresh();
    },
    refresh,
  };

  els.start.addEventListener('click', () => api.start());
  els.stop.addEventListener('click', () => api.stop());
  els.pause.addEventListener('click', () => api.pause());
  els.step.addEventListener('click', api.step);
  els.back.addEventListener('click', api.back);
  els.cont.addEventListener('click', api.cont);
  els.reverse.addEventListener('click', api.reverse);
  els.toCursor.addEventListener('click', api.toCursor);
  els.gotoButton.addEventListener('click', () => api.goTo(els.gotoStep.value));
  els.gotoStep.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') api.goTo(els.gotoStep.value);
  });
  // Any command of the terminal debugger, as typed there.
  els.command.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || !session) return;
    const text = els.command.value;
    els.command.value = '';
    say(`(plavec) ${text}`);
    command(text);
  });
  els.watchAdd.addEventListener('click', () => {
    api.addWatch(els.watchName.value);
    els.watchName.value = '';
  });
  els.watchName.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      api.addWatch(els.watchName.value);
      els.watchName.value = '';
    }
  });
  refresh();
  return api;
}

// The shortcuts of browser debuggers: F10 steps, F8 continues; with Shift,
// the same backwards. F10 and F8 start the debugger when none runs, from
// anywhere on the page: an F-key means nothing in a text field, so they
// work there too. The shifted ones (Shift+F10 opens the context menu) and
// F11 are the debugger's only while it runs.
export function debugKey(e, panel) {
  const key = (e.shiftKey ? 'Shift+' : '') + e.key;
  const action = { F10: panel.step, 'Shift+F10': panel.back, F8: panel.cont, 'Shift+F8': panel.reverse, F11: panel.step }[key];
  if (!action || e.ctrlKey || e.altKey || e.metaKey) return false;
  if (!panel.active() && (key !== 'F10' && key !== 'F8')) return false;
  e.preventDefault();
  e.stopPropagation();
  if (!panel.active() && !panel.start({ focus: false })) return true;
  action();
  return true;
}
