// The core's `check` as editor diagnostics: a source that does not load is
// underlined where reading stopped, with the message and its hint; findings
// are warnings on their lines.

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

export function diagnose(report, doc) {
  if (!report) return [];
  const out = [];
  const lineOf = (n) => doc.line(Math.max(1, Math.min(n, doc.lines)));
  if (report.error) {
    const e = report.error;
    if (e.line && e.line <= doc.lines) {
      const line = lineOf(e.line);
      const from = line.from + Math.min(charOffsetOfByteColumn(line.text, e.column || 1), line.length);
      const to = Math.min(from + 1, line.to);
      out.push({
        from,
        to: Math.max(to, from),
        severity: 'error',
        message: e.hint ? `${e.message}\nNamig: ${e.hint}` : e.message,
      });
    } else {
      out.push({ from: doc.length, to: doc.length, severity: 'error', message: e.message || String(e) });
    }
  }
  for (const f of report.findings || []) {
    const line = lineOf(f.line);
    out.push({ from: line.from, to: line.to, severity: 'warning', message: f.text, source: f.kind });
  }
  return out;
}
