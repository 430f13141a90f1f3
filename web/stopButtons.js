// The Stop buttons beside Run, Grade and Compare: shown while the worker has
// work, each ends it (engine.stopWork), whichever work it is.

export function wireStopButtons(engine) {
  const buttons = [...document.querySelectorAll('.stopWork')];
  for (const b of buttons) b.addEventListener('click', () => engine.stopWork());
  engine.onBusy((busy) => {
    for (const b of buttons) b.hidden = !busy;
    document.body.dataset.busy = busy ? 'yes' : 'no';
  });
}
