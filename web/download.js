// "Download trace": the exact bytes the simulator writes, gathered in chunks
// of rows into a Blob (the browser may keep its parts on disk), so a trace of
// hundreds of megabytes is never one string.

import { saveBlob } from './keep.js';

const CHUNK_ROWS = 20000;
const ASK_ABOVE = 50 * 1024 * 1024;

export function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 * 1024 * 1024) return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
  return `${(bytes / 1024 / 1024 / 1024).toFixed(2)} GB`;
}

// The size from a sample of rows at the start, the middle and the end.
export function estimateSize(trace) {
  const n = trace.rowCount;
  if (n <= 3000) return trace.rows(0, n).reduce((sum, row) => sum + row.length + 1, 0);
  let bytes = 0;
  let rows = 0;
  for (const from of [0, Math.floor(n / 2), n - 1000]) {
    for (const row of trace.rows(from, 1000)) {
      bytes += row.length + 1;
      rows++;
    }
  }
  return Math.round((bytes / rows) * n);
}

// Saves the trace as `name`. `confirmSize(text)` is asked first when the trace
// is large; `progress(fraction)` hears how far it got. Resolves to the size
// written, or null when the user declined.
export async function downloadTrace(trace, name, { confirmSize, progress }) {
  const estimate = estimateSize(trace);
  if (estimate > ASK_ABOVE && !(await confirmSize(formatSize(estimate)))) return null;
  const parts = [];
  let size = 0;
  const encoder = new TextEncoder();
  for (let from = 0; from < trace.rowCount; from += CHUNK_ROWS) {
    const rows = trace.rows(from, Math.min(CHUNK_ROWS, trace.rowCount - from));
    const bytes = encoder.encode(rows.join('\n') + '\n');
    size += bytes.length;
    parts.push(new Blob([bytes]));
    progress(Math.min(1, (from + CHUNK_ROWS) / trace.rowCount));
    // Let the page breathe between chunks.
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  saveBlob(name, new Blob(parts, { type: 'text/plain' }));
  return size;
}
