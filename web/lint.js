// The core's `check` as editor diagnostics: each faulty line underlined at
// its token with the message and its hint, findings as warnings.

// UTF-8 bytes of the code unit at text[i] (a pair counts at its first
// unit; a lone surrogate is sent as U+FFFD, three bytes).
function bytesAt(code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
}

// Offsets in a line's JavaScript string of 1-based byte columns, as the core
// counts columns in the file's bytes (UTF-8 here): where the shortest prefix
// of at least column - 1 bytes ends, between code points. It walks on from
// the last column asked, so columns asked in ascending order cost one walk
// of the line.
function columnWalker(text) {
  let i = 0;
  let bytes = 0;
  return (column) => {
    const want = column - 1;
    if (want < bytes) {
      i = 0;
      bytes = 0;
    }
    while (i < text.length && bytes < want) {
      const code = text.charCodeAt(i);
      const pair = code >= 0xd800 && code < 0xdc00 && i + 1 < text.length &&
        text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) < 0xe000;
      bytes += pair ? 4 : bytesAt(code);
      i += pair ? 2 : 1;
    }
    return i;
  };
}

// The document offsets of (line, byte column) places, each line walked once:
// the places are taken in line and column order.
function offsetsOf(doc, places) {
  const order = places.map((_, k) => k).sort((a, b) => places[a][0] - places[b][0] || places[a][1] - places[b][1]);
  const out = new Array(places.length);
  let lineNo = -1;
  let line = null;
  let walk = null;
  for (const k of order) {
    const [n, column] = places[k];
    const clamped = Math.max(1, Math.min(n, doc.lines));
    if (clamped !== lineNo) {
      lineNo = clamped;
      line = doc.line(clamped);
      walk = columnWalker(line.text);
    }
    out[k] = line.from + Math.min(walk(column || 1), line.length);
  }
  return out;
}

const at = (doc, lineNo, column) => offsetsOf(doc, [[lineNo, column]])[0];

const withHint = (d) => (d.hint ? `${d.message}\nNamig: ${d.hint}` : d.message);

// The check's JSON as CodeMirror diagnostics: its `diagnostics` (every faulty
// line and every finding, with columns), or from a check without them, the
// first error and the findings by line.
export function diagnose(report, doc) {
  if (!report) return [];
  if (Array.isArray(report.diagnostics)) {
    const places = report.diagnostics.flatMap((d) => [[d.line, d.column], [d.line, d.endColumn || 1]]);
    const offsets = offsetsOf(doc, places);
    return report.diagnostics.map((d, k) => {
      const from = offsets[2 * k];
      const to = d.endColumn ? Math.max(from, offsets[2 * k + 1]) : doc.lineAt(from).to;
      return { from, to, severity: d.severity === 'error' ? 'error' : 'warning', message: withHint(d), source: d.kind };
    });
  }
  const out = [];
  if (report.error) {
    const e = report.error;
    if (e.line && e.line <= doc.lines) {
      const from = at(doc, e.line, e.column);
      out.push({ from, to: Math.min(from + 1, doc.lineAt(from).to), severity: 'error', message: withHint(e) });
    } else {
      out.push({ from: doc.length, to: doc.length, severity: 'error', message: e.message || String(e) });
    }
  }
  for (const f of report.findings || []) {
    const line = doc.line(Math.max(1, Math.min(f.line, doc.lines)));
    out.push({ from: line.from, to: line.to, severity: 'warning', message: f.text, source: f.kind });
  }
  return out;
}
