// The core's `check` as editor diagnostics: each faulty line underlined at
// its token with the message and its hint, findings as warnings.

// The offset in the JavaScript string of a 1-based byte column of a line, as
// the core counts columns in the file's bytes (UTF-8 here).
function charOffsetOfByteColumn(text, column) {
  const encoder = new TextEncoder();
  let bytes = 0;
  let i = 0;
  while (i < text.length && bytes < column - 1) {
    const code = text.codePointAt(i);
    const width = code > 0xffff ? 2 : 1;
    bytes += encoder.encode(text.slice(i, i + width)).length;
    i += width;
  }
  return i;
}

function at(doc, lineNo, column) {
  const line = doc.line(Math.max(1, Math.min(lineNo, doc.lines)));
  return line.from + Math.min(charOffsetOfByteColumn(line.text, column || 1), line.length);
}

const withHint = (d) => (d.hint ? `${d.message}\nNamig: ${d.hint}` : d.message);

// The check's JSON as CodeMirror diagnostics: its `diagnostics` (every faulty
// line and every finding, with columns), or from a check without them, the
// first error and the findings by line.
export function diagnose(report, doc) {
  if (!report) return [];
  if (Array.isArray(report.diagnostics)) {
    return report.diagnostics.map((d) => {
      const from = at(doc, d.line, d.column);
      const line = doc.lineAt(from);
      const to = d.endColumn ? Math.max(from, at(doc, d.line, d.endColumn)) : line.to;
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
