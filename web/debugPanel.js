// The debugger: the terminal debugger's session driven by buttons and keys,
// with its transcript shown as it writes it, and the editor marking the line
// to run next. Breakpoints (the editor's gutter) and watches (the list here)
// are set on the session's model, and what is shown is what it holds, read
// back after every change: one it refuses is not shown as set, and its
// message is. Between sessions the page keeps what the person asked for,
// to be set at the next start.

import { t } from './words.js';
import { showRegisters } from './runPanel.js';

const KEEP_TRANSCRIPT = 200; // lines

// onLine(line) gets the source line to run next (null when none), onStep(s)
// the session's state after every move (null when it stops), showBreaks(lines)
// the breakpoints the session holds.
export function createDebugPanel({ els, open, onLine, onStep = () => {}, showBreaks = () => {} }) {
  let session = null;
  let transcript = [];
  // Asked for while no session runs; a session holds its own.
  let wantedBreaks = [];
  let wantedWatches = [];
  let initial = null;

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

  function refresh() {
    const active = !!session;
    for (const b of [els.step, els.back, els.cont, els.reverse, els.gotoButton, els.stop, els.command]) b.disabled = !active;
    els.start.disabled = active;
    if (!session) {
      els.where.textContent = '';
      showRegisters(els.registers, null);
      renderWatches(wantedWatches.map((name) => ({ name })));
      onLine(null);
      onStep(null);
      return;
    }
    const s = session.state();
    if (!s) {
      api.stop();
      return;
    }
    els.where.textContent = `${t('debugStep')} ${s.step}` + (s.line ? `, ${t('debugLine')} ${s.line}` : `, ${t('debugEnded')}`);
    showRegisters(els.registers, s.registers, initial, s.previous ?? initial);
    renderWatches(s.watches);
    showBreaks(s.breakpoints);
    onLine(s.line || null);
    onStep(s);
  }

  function command(text) {
    if (!session) return;
    refused([]);
    say(session.execute(text));
    if (!session.running()) api.stop();
    else refresh();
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
        remove.addEventListener('click', () => {
          if (session) refused([session.clearWatch(reg)]);
          else wantedWatches = wantedWatches.filter((w) => w !== name);
          refresh();
        });
        item.append(remove);
        return item;
      }),
    );
  }

  const api = {
    start() {
      api.stop();
      refused([]);
      const opened = open();
      if (!opened) return;
      if (opened.error) {
        transcript = [];
        say(opened.error);
        return;
      }
      session = opened;
      transcript = [];
      say(session.begin());
      initial = session.state().registers;
      refused([...wantedBreaks.map((line) => session.setBreakpoint(line)), ...wantedWatches.map((name) => session.setWatch(name))]);
      refresh();
      els.step.focus();
    },
    stop() {
      if (session) {
        // What the session held is asked for again at the next start.
        const s = session.state();
        if (s) {
          wantedBreaks = s.breakpoints;
          wantedWatches = s.watches.map((w) => w.name);
        }
        session.close();
      }
      session = null;
      initial = null;
      refresh();
    },
    active: () => !!session,
    step: () => command('s'),
    back: () => command('rs'),
    cont: () => command('c'),
    reverse: () => command('rc'),
    goTo(step) {
      if (/^\s*\d+\s*$/.test(step)) command(`goto ${step.trim()}`);
    },
    // The breakpoints the person set in the gutter.
    setBreaks(lines) {
      if (!session) {
        wantedBreaks = lines;
        return;
      }
      // The gutter shows what the session holds, and showing it comes back
      // here: then there is nothing to change.
      const held = session.state().breakpoints;
      const cleared = held.filter((line) => !lines.includes(line));
      const added = lines.filter((line) => !held.includes(line));
      if (cleared.length === 0 && added.length === 0) return;
      refused([...cleared.map((line) => session.clearBreakpoint(line)), ...added.map((line) => session.setBreakpoint(line))]);
      refresh();
    },
    addWatch(name) {
      name = name.trim();
      if (!name) return;
      if (session) refused([session.setWatch(name)]);
      else if (!wantedWatches.includes(name)) wantedWatches.push(name);
      refresh();
    },
    refresh,
  };

  els.start.addEventListener('click', () => api.start());
  els.stop.addEventListener('click', () => api.stop());
  els.step.addEventListener('click', api.step);
  els.back.addEventListener('click', api.back);
  els.cont.addEventListener('click', api.cont);
  els.reverse.addEventListener('click', api.reverse);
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
// the same backwards.
export function debugKey(e, panel) {
  if (!panel.active()) return false;
  const key = (e.shiftKey ? 'Shift+' : '') + e.key;
  const action = { F10: panel.step, 'Shift+F10': panel.back, F8: panel.cont, 'Shift+F8': panel.reverse, F11: panel.step }[key];
  if (!action) return false;
  e.preventDefault();
  e.stopPropagation();
  action();
  return true;
}
