// The program's editor: CodeMirror with the sbn highlighting, the core's
// diagnostics, and what a run or the debugger knows drawn on it (counts as a
// heat bar, the lines of a proved cycle, breakpoints, the current line).

import { EditorState, StateField, StateEffect, RangeSetBuilder, Compartment } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, gutter, GutterMarker, Decoration, WidgetType, drawSelection,
  highlightActiveLineGutter,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { linter, lintGutter, lintKeymap } from '@codemirror/lint';
import { sbn } from './sbnLanguage.js';

// What the page draws on the editor, set as a whole by the views.
const setMarks = StateEffect.define();
const toggleBreak = StateEffect.define();
const replaceBreaks = StateEffect.define();

const EMPTY_MARKS = { counts: null, maxCount: 0, cycle: new Set(), current: null, currentLabel: null };

const marksField = StateField.define({
  create: () => EMPTY_MARKS,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setMarks)) value = { ...value, ...e.value };
    return value;
  },
});

// Breakpoints by source line; lines move with edits above them.
const breaksField = StateField.define({
  create: () => new Set(),
  update(value, tr) {
    let next = value;
    if (tr.docChanged && value.size) {
      next = new Set();
      for (const line of value) {
        const oldLine = tr.startState.doc.line(Math.min(line, tr.startState.doc.lines));
        const pos = tr.changes.mapPos(oldLine.from, 1);
        next.add(tr.state.doc.lineAt(pos).number);
      }
    }
    for (const e of tr.effects) {
      if (e.is(replaceBreaks)) next = new Set(e.value);
      if (!e.is(toggleBreak)) continue;
      next = new Set(next);
      if (next.has(e.value)) next.delete(e.value);
      else next.add(e.value);
    }
    return next;
  },
});

// The debugger's step at the end of the line it runs next ("korak 7").
class StepBadge extends WidgetType {
  constructor(text) {
    super();
    this.text = text;
  }
  eq(other) {
    return other.text === this.text;
  }
  toDOM() {
    const badge = document.createElement('span');
    badge.className = 'cm-stepBadge';
    badge.textContent = this.text;
    return badge;
  }
  ignoreEvent() {
    return false;
  }
}

const lineDecorations = EditorView.decorations.compute([marksField, 'doc'], (state) => {
  const { cycle, current, currentLabel } = state.field(marksField);
  const builder = new RangeSetBuilder();
  for (let n = 1; n <= state.doc.lines; n++) {
    const classes = [];
    if (cycle.has(n)) classes.push('cm-cycleLine');
    if (current === n) classes.push('cm-currentLine');
    if (classes.length) {
      const line = state.doc.line(n);
      builder.add(line.from, line.from, Decoration.line({ class: classes.join(' ') }));
      if (current === n && currentLabel) builder.add(line.to, line.to, Decoration.widget({ widget: new StepBadge(currentLabel), side: 1 }));
    }
  }
  return builder.finish();
});

class HeatMarker extends GutterMarker {
  constructor(count, max) {
    super();
    this.count = count;
    this.max = max;
  }
  eq(other) {
    return other.count === this.count && other.max === this.max;
  }
  toDOM() {
    const bar = document.createElement('span');
    bar.className = 'cm-heat';
    bar.title = String(this.count);
    bar.style.width = this.max ? `${Math.max(1, Math.round((this.count / this.max) * 100))}%` : '0';
    if (this.count === 0) bar.classList.add('cm-heatNever');
    return bar;
  }
}

const heatGutter = gutter({
  class: 'cm-heatGutter',
  lineMarker(view, line) {
    const { counts, maxCount } = view.state.field(marksField);
    if (!counts) return null;
    const n = view.state.doc.lineAt(line.from).number;
    if (!counts.has(n)) return null;
    return new HeatMarker(counts.get(n), maxCount);
  },
  lineMarkerChange: (update) => update.transactions.some((tr) => tr.effects.some((e) => e.is(setMarks))),
});

class BreakMarker extends GutterMarker {
  toDOM() {
    const dot = document.createElement('span');
    dot.className = 'cm-breakpoint';
    dot.textContent = '\u25cf';
    return dot;
  }
}
const BREAK = new BreakMarker();

const breakGutter = gutter({
  class: 'cm-breakGutter',
  lineMarker(view, line) {
    const n = view.state.doc.lineAt(line.from).number;
    return view.state.field(breaksField).has(n) ? BREAK : null;
  },
  lineMarkerChange: (update) => update.transactions.some((tr) => tr.effects.some((e) => e.is(toggleBreak) || e.is(replaceBreaks)) || tr.docChanged),
  domEventHandlers: {
    mousedown(view, line) {
      view.dispatch({ effects: toggleBreak.of(view.state.doc.lineAt(line.from).number) });
      return true;
    },
  },
});

// The editor in `parent`. `diagnose(text)` gives CodeMirror diagnostics,
// `onChange(text)` and `onBreaks(lines)` report edits and breakpoints, and
// `keys` are extra key bindings (the debugger's).
// The undo history, in a compartment of its own so that a new program can
// start a new one.
const historyPlace = new Compartment();

export function createEditor({ parent, text, label, diagnose, onChange, onBreaks, keys }) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        marksField,
        breaksField,
        breakGutter,
        lineNumbers({
          domEventHandlers: {
            mousedown(v, line) {
              v.dispatch({ effects: toggleBreak.of(v.state.doc.lineAt(line.from).number) });
              return true;
            },
          },
        }),
        heatGutter,
        lintGutter(),
        highlightActiveLineGutter(),
        historyPlace.of(history()),
        drawSelection(),
        sbn(),
        lineDecorations,
        linter((v) => diagnose(v.state.doc.toString(), v.state.doc), { delay: 300 }),
        keymap.of([
          {
            key: 'Ctrl-b',
            run: (v) => {
              v.dispatch({ effects: toggleBreak.of(v.state.doc.lineAt(v.state.selection.main.head).number) });
              return true;
            },
          },
          ...keys,
          ...lintKeymap,
          ...defaultKeymap,
          ...historyKeymap,
        ]),
        EditorView.contentAttributes.of({ 'aria-label': label }),
        EditorView.updateListener.of((u) => {
          if (u.docChanged) onChange(u.state.doc.toString());
          const before = u.startState.field(breaksField);
          const after = u.state.field(breaksField);
          if (before !== after) onBreaks([...after].sort((a, b) => a - b));
        }),
      ],
    }),
  });
  return view;
}

// A new program (an example, a file, the kept work): its history starts
// with it, so Undo never brings back the one before without its inputs.
export function setText(view, text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, effects: historyPlace.reconfigure([]) });
  view.dispatch({ effects: historyPlace.reconfigure(history()) });
}

// Counts per source line (a Map), the lines of a cycle, the current line
// and the words shown at its end (currentLabel).
export function showMarks(view, marks) {
  const value = { ...marks };
  if (marks.counts) value.maxCount = Math.max(0, ...marks.counts.values());
  view.dispatch({ effects: setMarks.of(value) });
}

export function clearRunMarks(view) {
  view.dispatch({ effects: setMarks.of({ counts: null, maxCount: 0, cycle: new Set() }) });
}

export function breakpoints(view) {
  return [...view.state.field(breaksField)].sort((a, b) => a - b);
}

// Shows exactly these breakpoints (a debugger's, as it holds them).
export function showBreakpoints(view, lines) {
  const now = view.state.field(breaksField);
  if (lines.length === now.size && lines.every((line) => now.has(line))) return;
  view.dispatch({ effects: replaceBreaks.of(lines) });
}

// The line the cursor is on.
export function cursorLine(view) {
  return view.state.doc.lineAt(view.state.selection.main.head).number;
}
