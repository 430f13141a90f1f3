// The trace as the simulator prints it, in a list that only ever holds the
// rows on screen: a million-step trace scrolls without being kept, since the
// session renders any rows on demand.

const ROW_HEIGHT = 18; // px; the CSS gives .traceRow the same height
const OVERSCAN = 20;

// `trace` is the engine's view of a loaded trace (rows(from, count), rowCount,
// rowOfStep(step)); `el` the scrolling element.
export function createTraceList(el) {
  const spacer = document.createElement('div');
  spacer.className = 'traceSpacer';
  const rowsEl = document.createElement('div');
  rowsEl.className = 'traceRows';
  spacer.append(rowsEl);
  // Where there is no trace, why not.
  const why = document.createElement('p');
  why.className = 'traceWhy';
  why.hidden = true;
  el.replaceChildren(why, spacer);

  let trace = null;
  let marked = -1;
  let drawn = { from: -1, count: 0 };

  function draw() {
    if (!trace) {
      rowsEl.replaceChildren();
      spacer.style.height = '0';
      return;
    }
    const first = Math.max(0, Math.floor(el.scrollTop / ROW_HEIGHT) - OVERSCAN);
    const count = Math.min(trace.rowCount - first, Math.ceil(el.clientHeight / ROW_HEIGHT) + 2 * OVERSCAN);
    if (drawn.from === first && drawn.count === count) return;
    drawn = { from: first, count };
    const texts = trace.rows(first, count);
    rowsEl.style.transform = `translateY(${first * ROW_HEIGHT}px)`;
    const rows = texts.map((text, i) => {
      const row = document.createElement('div');
      row.className = 'traceRow';
      row.dataset.row = String(first + i);
      if (first + i === marked) row.classList.add('marked');
      row.textContent = text;
      return row;
    });
    rowsEl.replaceChildren(...rows);
  }

  function goToRow(row) {
    if (row < 0) return false;
    marked = row;
    drawn = { from: -1, count: 0 };
    const top = row * ROW_HEIGHT;
    // Scrolls only when the row is out of sight, so that stepping reads on.
    if (top < el.scrollTop || top + ROW_HEIGHT > el.scrollTop + el.clientHeight)
      el.scrollTop = Math.max(0, top - el.clientHeight / 3);
    draw();
    return true;
  }

  function unmark() {
    if (marked < 0) return;
    marked = -1;
    drawn = { from: -1, count: 0 };
    draw();
  }

  el.addEventListener('scroll', draw, { passive: true });
  new ResizeObserver(() => {
    drawn = { from: -1, count: 0 };
    draw();
  }).observe(el);

  return {
    show(next) {
      trace = next;
      marked = -1;
      drawn = { from: -1, count: 0 };
      spacer.style.height = trace ? `${trace.rowCount * ROW_HEIGHT}px` : '0';
      el.scrollTop = 0;
      draw();
    },
    // Scrolls to the row of a step and marks it; false when there is no such step.
    goToStep(step) {
      return trace !== null && goToRow(trace.rowOfStep(step));
    },
    // Follows a debugger after `done` steps whose last trace line is `line`:
    // marks the row where the trace says the same, and none where it does
    // not (a trace of other inputs, or registers the debugger set).
    follow(done, line) {
      if (!trace) return;
      const row = trace.rowAfter(done);
      if (row >= 0 && trace.rows(row, 1)[0] === line) goToRow(row);
      else unmark();
    },
    unmark,
    // Says why there is no trace ("" for nothing to say).
    say(text) {
      why.textContent = text;
      why.hidden = text === '';
    },
  };
}
