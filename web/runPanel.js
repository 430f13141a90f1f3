// The run's result: the outcome in the tool's words, and the registers with those that differ
// from their starting value highlighted.

// `sentence` is the tool's own (from the report); `result` the run's JSON.
export function showOutcome(el, result, sentence) {
  el.textContent = result ? sentence : '';
  el.dataset.outcome = result ? result.outcome : '';
}

export function showMessage(el, message) {
  el.textContent = message;
  el.dataset.outcome = 'error';
}

// Lists the registers that differ from `start` ("rN" to value, as
// `registers`), highlighting those that differ from `before`: for a run both
// are the starting values; for the debugger `before` is the state before the
// last command, so its change stands out. `names`: the display names the
// lists give ([{ reg, name }], as the core gives them with the run), shown
// beside rN; `count` the registers there are (the core's facts).
export function showRegisters(el, registers, start, { before = start, names = [], count } = {}) {
  el.replaceChildren();
  if (!registers) return;
  const nameOf = new Map(names.map((n) => [n.reg, n.name]));
  const list = document.createElement('dl');
  for (let r = 1; r <= count; r++) {
    const key = `r${r}`;
    const moved = !start || registers[key] !== start[key];
    const changed = before && registers[key] !== before[key];
    if (!moved && !changed) continue;
    const item = document.createElement('div');
    item.className = 'reg';
    item.dataset.reg = key;
    if (changed) item.classList.add('changed');
    const name = document.createElement('dt');
    name.textContent = key;
    if (nameOf.has(r)) {
      const shown = document.createElement('span');
      shown.className = 'name';
      shown.textContent = nameOf.get(r);
      name.prepend(shown, ' ');
    }
    const value = document.createElement('dd');
    value.textContent = String(registers[key]);
    item.append(name, value);
    list.append(item);
  }
  el.append(list);
}
