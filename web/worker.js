// The page's long work (a run with its charts, grading, a comparison) on a
// thread of its own, so that the page answers while it runs and a Stop can
// end it: the page ends this worker and starts another. The page sends the
// compiled module first ({ module }), then one call at a time
// ({ id, call, args }); each is answered with { id, result }, a run also
// with { id, progress } (steps done) between its slices.

import { createPlavec } from './plavec.mjs';
import { moduleFactory } from './moduleFactory.js';

let api = null;

// The parts of a Result the page reads, as plain data.
function plain(r) {
  const out = { status: r.status, stdout: r.stdout, stderr: r.stderr, json: r.json };
  for (const key of ['outcome', 'charts', 'start', 'names', 'errorList']) if (key in r) out[key] = r[key];
  return out;
}

// A run in slices, telling the page the steps done after each.
function runCharts(id, args) {
  if (!api.startRunCharts) return api.runCharts(...args);
  const task = api.startRunCharts(...args);
  while (!task.advance()) postMessage({ id, progress: task.steps() });
  return task.result;
}

const CALLS = {
  runCharts,
  test: (id, args) => api.test(...args),
  compare: (id, args) => api.compare(...args),
  redrawCharts: (id, [width]) => ({ charts: api.redrawCharts(width) }),
};

self.onmessage = async (e) => {
  const message = e.data;
  if (message.module) {
    try {
      api = await createPlavec(moduleFactory(message.module));
      postMessage({ ready: true });
    } catch (error) {
      postMessage({ failed: error && error.message ? error.message : String(error) });
    }
    return;
  }
  const { id, call, args } = message;
  postMessage({ id, result: plain(CALLS[call](id, args)) });
};
