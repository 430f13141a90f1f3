// The source lines a proved cycle runs through, read from the trace of its
// steps: each trace row names its instruction by label, or as __line_N.

const ROW = /^Korak\s*\d+\]\s*([A-Za-z0-9_]+):  /;
const MAX_SCAN = 200000; // steps; a longer cycle is marked by its first steps
const CHUNK = 10000;

export function cycleLines(trace, result) {
  const lines = new Set();
  if (!result || result.outcome !== 'loops' || !trace) return lines;
  const byLabel = new Map();
  for (const inst of result.lines) if (inst.label) byLabel.set(inst.label.toLowerCase(), inst.line);
  const first = result.loop.from;
  const last = Math.min(result.loop.from + result.loop.length, first + MAX_SCAN, trace.stepCount);
  for (let from = first; from < last; from += CHUNK) {
    const row = trace.rowOfStep(from);
    for (const text of trace.rows(row, Math.min(CHUNK, last - from))) {
      const m = ROW.exec(text);
      if (!m) continue;
      const name = m[1];
      const line = byLabel.get(name.toLowerCase()) ?? (name.startsWith('__line_') ? Number(name.slice(7)) : 0);
      if (line) lines.add(line);
    }
  }
  return lines;
}
