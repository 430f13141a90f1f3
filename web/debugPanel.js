// The debugger: the terminal debugger's session driven by buttons and keys,
// with its transcript shown as it writes it, and the editor marking the line
// to run next. Breakpoints come from the editor's gutter, watches from the
// list here; both are sent to the session as its own commands.

import { t } from './words.js';
import { showRegisters } from './runPanel.js';

const KEEP_TRANSCRIPT = 200; // lines

// onLine(line) gets the source line to run next (null when none), onStep(s)
// the session's state after every move (null when it stops).
export function createDebugPanel({ els, open, onLine, onStep = () => {} }) {
  let session = null;
  let transcript = [];
  let breaks = [];
  const watches = [];
  let initial = null;

  function say(text) {
    if (!text) return;
    transcript.push(...text.replace(/\n$/, '').split('\n'));
    if (transcript.length > KEEP_TRANSCRIPT) transcript = transcript.slice(-KEEP_TRANSCRIPT);
    els.output.textContent = transcript.join('\n');
    els.output.scrollTop = els.output.scrollHeight;
  }

  function refresh() {
    const active = !!session;
    for (const b of [els.step, els.back, els.cont, els.reverse, els.gotoButton, els.stop, els.command]) b.disabled = !active;
    els.start.disabled = active;
    if (!session) {
      els.where.textContent = '';
      showRegisters(els.registers, null);
      onLine(null);
      onStep(null);
      return;
    }
    const s = session.state();
    els.where.textContent = `${t('debugStep')} ${s.step}` + (s.line ? `, ${t('debugLine')} ${s.line}` : `, ${t('debugEnded')}`);
    showRegisters(els.registers, s.registers, initial, s.previous ?? initial);
    onLine(s.line || null);
    onStep(s);
  }

  function command(text) {
    if (!session) return;
    say(session.execute(text));
    if (!session.running()) api.stop();
    else refresh();
  }

  function renderWatches() {
    els.watchList.replaceChildren(
      ...watches.map((name) => {
        const item = document.createElement('li');
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.textContent = `${name} \u00d7`;
        remove.setAttribute('aria-label', t('watchRemove', { name }));
        remove.addEventListener('click', () => {
          watches.splice(watches.indexOf(name), 1);
          if (session) command(`unwatch ${name}`);
          renderWatches();
        });
        item.append(remove);
        return item;
      }),
    );
  }

  const api = {
    start() {
      api.stop();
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
      for (const line of breaks) say(session.execute(`b ${line}`));
      for (const name of watches) say(session.execute(`watch ${name}`));
      refresh();
      els.step.focus();
    },
    stop() {
      if (session) session.close();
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
    setBreaks(lines) {
      if (session) {
        for (const line of breaks) if (!lines.includes(line)) command(`d ${line}`);
        for (const line of lines) if (!breaks.includes(line)) command(`b ${line}`);
      }
      breaks = lines;
    },
    addWatch(name) {
      name = name.trim();
      if (!name || watches.includes(name)) return;
      watches.push(name);
      renderWatches();
      if (session) command(`watch ${name}`);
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
