// plavec-lab lsp through a real Language Server Protocol client (the
// connection of vscode-languageserver-protocol over vscode-jsonrpc) on
// standard input and output: an example without diagnostics, edits that bring
// errors at their ranges, the changes of one notification in turn, positions
// in UTF-16 and in UTF-8, definition, references, highlights, symbols,
// rename, completion, hover and formatting, the labels of lines that do not
// load, quick fixes, diagnostics' tags and related places, signature help,
// completion with the setting's display names, semantic tokens, cancelling, a
// burst of changes merged (and a request in it answered against the latest
// text), a 100,000-line document, one too large for the memory, bad input,
// and the exit statuses.
// Environment: PLAVEC_LAB, PLAVEC (the binaries), PLAVEC_EXAMPLES (a folder).
// Without the npm packages it is skipped (status 77), except under CI.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Writable } from 'node:stream';
import test, { after } from 'node:test';

let lsp, TextDocument;
try {
  lsp = await import('vscode-languageserver-protocol/node');
  ({ TextDocument } = await import('vscode-languageserver-textdocument'));
} catch (e) {
  console.log(`vscode-languageserver-protocol is missing (npm ci): ${e.message}`);
  process.exit(process.env.CI === 'true' ? 1 : 77);
}

const lab = process.env.PLAVEC_LAB;
const plavec = process.env.PLAVEC;
const examples = process.env.PLAVEC_EXAMPLES;
const average = fs.readFileSync(path.join(examples, 'sbn-povprecje.txt'), 'utf8');
const gcd = fs.readFileSync(path.join(examples, 'nsd.txt'), 'utf8');
const URI = 'file:///tmp/p.sbn';

// Servers that a failed test left running, ended once the tests are done.
const children = [];
after(() => children.forEach((child) => child.kill()));

// A started server with a client connected, the diagnostics it publishes
// kept per document, and its exit status. The client offers capabilities;
// limit is an address-space limit for the server, in MB.
async function start({ capabilities = {}, limit, initializationOptions } = {}) {
  const child = limit === undefined
    ? spawn(lab, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] })
    : spawn('/bin/sh', ['-c', `ulimit -v ${limit * 1024}; exec "$0" lsp`, lab],
      { stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  // What the client writes goes to the server at once, or, between hold()
  // and release(n, tail), is kept and then written in one write, once the
  // client has written n messages, with the bytes of tail after them.
  let held = null;
  const gate = new Writable({
    write(chunk, encoding, done) {
      if (held) {
        held.push(chunk);
        done();
      } else {
        child.stdin.write(chunk, done);
      }
    },
  });
  child.stdin.on('error', (e) => gate.destroy(e));
  const hold = () => { held = []; };
  const release = async (n, tail = '') => {
    const count = () => Buffer.concat(held).toString('latin1').split('Content-Length:').length - 1;
    while (count() < n) await new Promise((resolve) => setImmediate(resolve));
    child.stdin.write(Buffer.concat([...held, Buffer.from(tail)]));
    held = null;
  };
  const connection = lsp.createProtocolConnection(
    new lsp.StreamMessageReader(child.stdout), new lsp.StreamMessageWriter(gate));
  const published = [], shown = [];
  let waiting = [];
  connection.onNotification(lsp.ShowMessageNotification.type, (params) => shown.push(params));
  connection.onNotification(lsp.PublishDiagnosticsNotification.type, (params) => {
    published.push(params);
    for (const w of waiting) w();
    waiting = [];
  });
  connection.listen();
  const init = await connection.sendRequest(lsp.InitializeRequest.type, {
    processId: process.pid, rootUri: null, capabilities, initializationOptions,
  });
  connection.sendNotification(lsp.InitializedNotification.type, {});
  // The next diagnostics for uri (of at least version); an error once the
  // server has ended without them.
  async function diagnostics(uri = URI, version = 0) {
    for (;;) {
      const found = published.findLast((p) => p.uri === uri && (p.version ?? 0) >= version);
      if (found) return found.diagnostics;
      const ended = await Promise.race([
        new Promise((resolve) => waiting.push(() => resolve(null))), exited]);
      if (ended !== null) throw new Error(`the server ended (${ended}) before the diagnostics`);
    }
  }
  async function stop() {
    await connection.sendRequest(lsp.ShutdownRequest.type);
    connection.sendNotification(lsp.ExitNotification.type);
    const code = await exited;
    connection.dispose();
    return code;
  }
  // What a request is answered; an error once the server has ended.
  function ask(type, params) {
    return Promise.race([connection.sendRequest(type, params), exited.then((ended) => {
      throw new Error(`the server ended (${ended}) before it answered`);
    })]);
  }
  return { child, connection, init, published, shown, diagnostics, ask, exited, stop, hold, release };
}

function open(server, text, uri = URI) {
  server.connection.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'sbn', version: 1, text },
  });
  return server.diagnostics(uri, 1);
}

const at = (line, character) => ({ textDocument: { uri: URI }, position: { line, character } });
const range = (line, from, to) => ({
  start: { line, character: from }, end: { line, character: to },
});

test('an example has no diagnostics; edits bring errors at their ranges', async () => {
  const server = await start();
  const caps = server.init.capabilities;
  assert.equal(caps.textDocumentSync.change, lsp.TextDocumentSyncKind.Incremental);
  assert.equal(caps.renameProvider.prepareProvider, true);
  assert.deepEqual(await open(server, average), []);

  // Line 2 gets a misspelt mnemonic and line 4 a register out of range.
  server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: URI, version: 2 },
    contentChanges: [
      { range: range(1, 0, 3), text: 'sbm' },
      { range: range(3, 12, 14), text: 'r300' },
    ],
  });
  const got = await server.diagnostics(URI, 2);
  assert.deepEqual(got.map((d) => [d.range, d.severity, d.code]), [
    [range(1, 0, 3), lsp.DiagnosticSeverity.Error, 'not-sbn'],
    [range(3, 12, 16), lsp.DiagnosticSeverity.Error, 'register-range'],
  ]);
  assert.equal(got[0].message,
    'Napaka v vrstici 2: pricakoval bi "sbn", nasel sem "sbm".\nNamig: Ali je misljeno "sbn"?');
  assert.equal(got[1].data.hint, 'Registri so r1 do r256.');
  assert.equal(got[0].source, 'plavec-lab');

  // A finding is a warning; undoing the edits leaves none.
  server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: URI, version: 3 },
    contentChanges: [{ text: average + 'sbn r1, 5, 3, zanka\n' }],
  });
  const warned = await server.diagnostics(URI, 3);
  assert.deepEqual(warned.map((d) => [d.range, d.severity, d.code]), [
    [range(12, 14, 19), lsp.DiagnosticSeverity.Warning, 'never-jumps'],
  ]);
  assert.equal(await server.stop(), 0);
});

// Each change of a notification counts its positions in the text that the
// changes before it left; a position past its line stands at the line's end,
// one past the last line at the end of the text.
test('the changes of one notification, one after the other', async () => {
  const server = await start();
  const cases = [
    { text: average, changes: [{ text: 'x' }, { range: range(2, 0, 0), text: 'y' }],
      found: [[range(0, 0, 2), 'not-sbn', '"xy"']] },
    { text: 'sbn r1, 1, 1\n',
      changes: [{ range: range(0, 0, 0), text: 'x: sbn r2, 2, 2\n' }, { range: range(1, 4, 6), text: 'r0' }],
      found: [[range(1, 4, 6), 'register-range', 'ne pa 0']] },
    { text: 'sbn r1, 1, 1\n',
      changes: [{ range: range(1, 0, 0), text: 'sbn r2, 2, 2\nsbn r3, 3, 3\n' }, { range: range(2, 4, 6), text: 'r300' },
        { range: range(1, 4, 6), text: 'r0' }],
      found: [[range(1, 4, 6), 'register-range', 'ne pa 0'], [range(2, 4, 8), 'register-range', 'ne pa 300']] },
    { text: 'sbn r1, 1, 1\nsbn r0, 2, 2\n',
      changes: [{ range: { start: { line: 0, character: 99 }, end: { line: 9, character: 9 } }, text: ' x' }],
      found: [[range(0, 13, 14), 'undefined-label', '"x"'], [range(0, 13, 14), 'never-jumps', '"x"']] },
  ];
  for (const [i, c] of cases.entries()) {
    const uri = `file:///tmp/c${i}.sbn`;
    await open(server, c.text, uri);
    server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version: 2 }, contentChanges: c.changes });
    const got = await server.diagnostics(uri, 2);
    assert.deepEqual(got.map((d) => [d.range, d.code]), c.found.map(([r, code]) => [r, code]), `case ${i}`);
    c.found.forEach(([, , quoted], k) => assert.ok(got[k].message.includes(quoted), got[k].message));
  }
  assert.equal(await server.stop(), 0);
});

// Positions count UTF-16 code units (two for a character beyond the BMP) or,
// where the client offers it, bytes; one inside a character stands after it.
test('positions in UTF-16 and in UTF-8', async () => {
  const cases = {
    'utf-16': [['\u0161x', 1, 3], ['\u{1f600}x', 2, 4], ['\u{1f600}x', 1, 4]],
    'utf-8': [['\u0161x', 1, 4], ['\u0161x', 2, 4], ['\u{1f600}x', 2, 6]],
  };
  for (const [encoding, rows] of Object.entries(cases)) {
    const server = await start({ capabilities: { general: { positionEncodings: [encoding] } } });
    assert.equal(server.init.capabilities.positionEncoding, encoding);
    for (const [i, [text, character, end]] of rows.entries()) {
      const uri = `file:///tmp/u${i}.sbn`;
      const label = `${encoding} ${text} at ${character}`;
      const opened = await open(server, text, uri);
      assert.deepEqual(opened[0].range, range(0, 0, end - 1), label);
      server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
        textDocument: { uri, version: 2 },
        contentChanges: [{ range: range(0, character, character), text: 'y' }],
      });
      const got = await server.diagnostics(uri, 2);
      assert.deepEqual(got[0].range, range(0, 0, end), label);
      const typed = [...text][0] + 'yx';
      assert.ok(got[0].message.includes(`nasel sem "${typed}"`), `${label}: ${got[0].message}`);
    }
    assert.equal(await server.stop(), 0);
  }
});

// Rename, semantic tokens, signature help and quick fixes on lines with
// č, € and a character beyond the BMP before the place: in code units of
// the encoding the client offered.
test('positions of the other requests in UTF-16 and in UTF-8', async () => {
  const text = 'zanka: sbn r1, r1, 1\n\u20acx: sbn r1, 1, 1, zanka\n\u{1f600}: sbn r2, 2, 2, zanka\n' +
    'sbn r1, \u20ac, 1\n\u010dx: sbn r1,\u00a0\u2212\u{1f600}1, 1\n';
  const cases = {
    'utf-16': { zanka: [18, 23], tokens: [0, 0, 5, 1, 18, 5, 1, 18, 5], active: [[9, 1], [10, 2]],
      fix: [[4, 0, 1, 'c'], [4, 11, 12, ' '], [4, 12, 13, '-'], [4, 13, 15, '']] },
    'utf-8': { zanka: [20, 25], tokens: [0, 0, 5, 1, 20, 5, 1, 20, 5], active: [[11, 1], [12, 2]],
      fix: [[4, 0, 2, 'c'], [4, 12, 14, ' '], [4, 14, 17, '-'], [4, 17, 21, '']] },
  };
  for (const [encoding, want] of Object.entries(cases)) {
    const server = await start({ capabilities: { general: { positionEncodings: [encoding] } } });
    const c = server.connection;
    const got = await open(server, text);
    const [from, to] = want.zanka;
    const edit = await c.sendRequest(lsp.RenameRequest.type, { ...at(1, from + 1), newName: 'krog' });
    assert.deepEqual(edit.changes[URI].map((e) => e.range),
      [range(0, 0, 5), range(1, from, to), range(2, from, to)], encoding);
    const { data } = await c.sendRequest(lsp.SemanticTokensRequest.type, { textDocument: { uri: URI } });
    assert.deepEqual(data.filter((_, k) => k % 5 < 3), want.tokens, encoding);
    for (const [character, active] of want.active)
      assert.equal((await c.sendRequest(lsp.SignatureHelpRequest.type, at(3, character))).activeParameter,
        active, `${encoding} at ${character}`);
    const fault = got.find((d) => d.range.start.line === 4 && d.data?.fix);
    const actions = await c.sendRequest(lsp.CodeActionRequest.type,
      { textDocument: { uri: URI }, range: fault.range, context: { diagnostics: [fault] } });
    assert.deepEqual(actions[0].edit.changes[URI].map((e) => [e.range.start.line, e.range.start.character,
      e.range.end.character, e.newText]), want.fix, encoding);
    assert.equal(await server.stop(), 0);
  }
});

test('labels: definition, references, highlights, symbols and rename', async () => {
  const server = await start();
  await open(server, gcd);
  const c = server.connection;
  // "zanka" at the end of line 5 (from 0: line 4), typed in another case too.
  const def = await c.sendRequest(lsp.DefinitionRequest.type, at(4, 17));
  assert.deepEqual(def, { uri: URI, range: range(0, 0, 5) });
  const refs = await c.sendRequest(lsp.ReferencesRequest.type,
    { ...at(0, 2), context: { includeDeclaration: false } });
  assert.deepEqual(refs.map((r) => r.range), [range(4, 15, 20), range(6, 15, 20)]);
  // The definition too where the context asks for it, and only there.
  for (const [asked, lines] of [
    [{ context: { includeDeclaration: true } }, [0, 4, 6]],
    [{ includeDeclaration: true, context: { includeDeclaration: false } }, [4, 6]],
    [{ includeDeclaration: true }, [4, 6]],
  ]) {
    const found = await c.sendRequest(lsp.ReferencesRequest.type, { ...at(4, 17), ...asked });
    assert.deepEqual(found.map((r) => r.range.start.line), lines, JSON.stringify(asked));
  }
  const highlights = await c.sendRequest(lsp.DocumentHighlightRequest.type, at(6, 18));
  assert.deepEqual(highlights.map((h) => [h.range.start.line, h.kind]), [
    [0, lsp.DocumentHighlightKind.Write], [4, lsp.DocumentHighlightKind.Read],
    [6, lsp.DocumentHighlightKind.Read],
  ]);
  const symbols = await c.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri: URI } });
  assert.deepEqual(symbols.map((s) => [s.name, s.selectionRange.start.line]),
    [['zanka', 0], ['vecji', 3], ['manjsi', 5], ['konec', 7]]);
  assert.equal(await c.sendRequest(lsp.DefinitionRequest.type, at(1, 5)), null);

  // On the label's first character, inside it, and just after it.
  for (const character of [0, 2, 5]) {
    const prepared = await c.sendRequest(lsp.PrepareRenameRequest.type, at(3, character));
    assert.deepEqual(prepared, { range: range(3, 0, 5), placeholder: 'vecji' }, `at ${character}`);
  }
  assert.equal(await c.sendRequest(lsp.PrepareRenameRequest.type, at(3, 7)), null);
  const edit = await c.sendRequest(lsp.RenameRequest.type, { ...at(3, 2), newName: 'Vecje' });
  assert.deepEqual(edit.changes[URI].map((e) => [e.range, e.newText]),
    [[range(3, 0, 5), 'Vecje'], [range(1, 15, 20), 'Vecje']]);
  // A name that is not a label, or that another label has (letter case aside).
  for (const newName of ['9x', 'a-b', 'abcdefghijklmnopqrstu', 'KONEC']) {
    await assert.rejects(c.sendRequest(lsp.RenameRequest.type, { ...at(3, 2), newName }),
      (e) => e.code === lsp.LSPErrorCodes.RequestFailed, newName);
  }
  // Its own name in another case is a rename like any other.
  const recased = await c.sendRequest(lsp.RenameRequest.type, { ...at(3, 2), newName: 'VECJI' });
  assert.equal(recased.changes[URI].length, 2);
  assert.equal(await server.stop(), 0);
});

test('completion, hover and formatting', async () => {
  const server = await start();
  const source = 'x:sbn r1 , 5 ,r2, konec\n\n  konec:   SBN R2,-3, 0\nsbn r3, r1, ';
  await open(server, source);
  const c = server.connection;
  const labels = async (line, character) =>
    (await c.sendRequest(lsp.CompletionRequest.type, at(line, character))).items.map((i) => i.label);
  assert.deepEqual(await labels(3, 0), ['sbn']);
  assert.deepEqual(await labels(0, 2), ['sbn']);
  const registers = await labels(3, 4);
  assert.equal(registers.length, 256);
  assert.deepEqual([registers[0], registers[255]], ['r1', 'r256']);
  assert.equal((await labels(3, 12)).length, 256);
  assert.deepEqual(await labels(0, 18), ['x', 'konec']);

  const hover = async (line, character) =>
    (await c.sendRequest(lsp.HoverRequest.type, at(line, character)))?.contents.value;
  assert.equal(await hover(0, 7),
    'Shrani 5 - r2 v r1; ce je rezultat negativen, skoci na "konec" (vrstica 3).');
  assert.equal(await hover(2, 4), 'Labela "konec": vrstica 3; nanjo skoci 1 ukaz.');
  assert.equal(await hover(2, 12), 'Shrani -3 - 0 v r2.');
  assert.equal(await c.sendRequest(lsp.HoverRequest.type, at(1, 0)), null);

  // The last line does not load: no layout for a faulty program, and the
  // editor is told why.
  assert.deepEqual(await c.sendRequest(lsp.DocumentFormattingRequest.type,
    { textDocument: { uri: URI }, options: { tabSize: 2, insertSpaces: true } }), []);
  assert.deepEqual(server.shown.map((m) => [m.type, m.message]), [[lsp.MessageType.Warning,
    'Programa ne oblikujem, ker se ne nalozi: Napaka v vrstici 4: manjka tretji operand.']]);
  assert.equal(await server.stop(), 0);
});

// The formatted program does what the source does: plavec's trace of both.
test('formatting keeps what the program does', async () => {
  const server = await start();
  const messy = average.replace('zanka: sbn r9, r9, 5, konec', '  zanka :sbn R9 r9,5,KONEC')
    .replace('sbn r6, r6, -1', 'SbN r6,r6 , -1').replace(/\n/g, '\r\n');
  await open(server, messy);
  const edits = await server.connection.sendRequest(lsp.DocumentFormattingRequest.type,
    { textDocument: { uri: URI }, options: { tabSize: 2, insertSpaces: true } });
  assert.equal(edits.length, 1);
  const formatted = edits[0].newText;
  assert.equal(formatted.split('\r\n')[8], 'zanka: sbn r9, r9, 5, KONEC');
  assert.equal(formatted.split('\r\n')[0], '       sbn r8, 0, r1');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'plavec-lsp-'));
  const trace = (text) => {
    fs.writeFileSync(path.join(dir, 'p.txt'), text);
    return execFileSync(plavec, [path.join(dir, 'p.txt'), '1=100,2=101,3=123,4=456,5=576'],
      { encoding: 'latin1' });
  };
  assert.equal(trace(formatted), trace(messy));
  fs.rmSync(dir, { recursive: true });
  // Formatting what is formatted changes nothing.
  server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: URI, version: 2 }, contentChanges: [{ text: formatted }],
  });
  await server.diagnostics(URI, 2);
  assert.deepEqual(await server.connection.sendRequest(lsp.DocumentFormattingRequest.type,
    { textDocument: { uri: URI }, options: { tabSize: 2, insertSpaces: true } }), []);
  assert.equal(await server.stop(), 0);
});

// A line that does not load still defines and names labels as far as it
// reads; a rename that cannot see a line's labels is refused, naming it.
test('labels on lines that do not load', async () => {
  const server = await start();
  const c = server.connection;
  const source = 'zanka: sbn r1, r1, 1\nsbn r300, 1, 1, zanka\ntudi: sbm r2, 1, 1\nsbn r2, 1, 1, tudi\nsbn r3, 1, 1, t';
  await open(server, source);
  assert.deepEqual(await c.sendRequest(lsp.DefinitionRequest.type, at(3, 16)),
    { uri: URI, range: range(2, 0, 4) });
  const refs = await c.sendRequest(lsp.ReferencesRequest.type,
    { ...at(0, 1), context: { includeDeclaration: true } });
  assert.deepEqual(refs.map((r) => r.range), [range(0, 0, 5), range(1, 16, 21)]);
  const edit = await c.sendRequest(lsp.RenameRequest.type, { ...at(0, 1), newName: 'krog' });
  assert.deepEqual(edit.changes[URI].map((e) => e.range), [range(0, 0, 5), range(1, 16, 21)]);
  const symbols = await c.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri: URI } });
  assert.deepEqual(symbols.map((s) => [s.name, s.selectionRange]), [['zanka', range(0, 0, 5)], ['tudi', range(2, 0, 4)]]);
  const completed = await c.sendRequest(lsp.CompletionRequest.type, at(4, 15));
  assert.deepEqual(completed.items.map((i) => i.label), ['tudi']);
  assert.equal((await c.sendRequest(lsp.HoverRequest.type, at(2, 1))).contents.value,
    'Labela "tudi": vrstica 3; nanjo skoci 1 ukaz.');

  // Line 2 no longer reads as far as its fourth operand: "zanka" there may
  // be a jump, so a rename of zanka is refused; tudi's rename is not.
  server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: URI, version: 2 }, contentChanges: [{ range: range(1, 4, 8), text: 'r 5' }],
  });
  await server.diagnostics(URI, 2);
  await assert.rejects(c.sendRequest(lsp.RenameRequest.type, { ...at(0, 1), newName: 'krog' }),
    (e) => e.code === lsp.LSPErrorCodes.RequestFailed && e.message.startsWith('Vrstica 2 '), 'hidden use');
  const renamed = await c.sendRequest(lsp.RenameRequest.type, { ...at(2, 1), newName: 'krog' });
  assert.equal(renamed.changes[URI].length, 2);
  // A fourth word that does not read as a label may hold one: "zanka;" is a
  // jump to zanka once the comment goes.
  for (const [k, fourth] of ['zanka;x', 'zanka,', 'zanka\u20ac'].entries()) {
    server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
      textDocument: { uri: URI, version: 3 + k }, contentChanges: [{ text: `zanka: sbn r1, r1, 1\nsbn r2, 1, 1, ${fourth}\n` }],
    });
    await server.diagnostics(URI, 3 + k);
    await assert.rejects(c.sendRequest(lsp.RenameRequest.type, { ...at(0, 1), newName: 'krog' }),
      (e) => e.code === lsp.LSPErrorCodes.RequestFailed && e.message.startsWith('Vrstica 2 '), fourth);
  }
  assert.equal(await server.stop(), 0);
});

// Each hint's quick fix, applied as the client applies a WorkspaceEdit:
// the text it makes, and a check of it finds nothing. Where no edit is known
// to mend the fault, none is offered.
test('quick fixes', async () => {
  const server = await start();
  const cases = [
    ['sbm r1, r1, 1\n', 'not-sbn', 'sbn r1, r1, 1\n'],
    ['sbn r1, r1, 1, x\nx: sbm r1, 1, 1\n', 'not-sbn', 'sbn r1, r1, 1, x\nx: sbn r1, 1, 1\n'],
    ['sbn r1, r1, 1, konc\nsbn r2, 1, 1\nkonec: sbn r3, 1, 1\n', 'undefined-label',
      'sbn r1, r1, 1, konec\nsbn r2, 1, 1\nkonec: sbn r3, 1, 1\n'],
    ['sbn r1, r1, 1 ; zmanjsaj r1\n', 'bad-target', 'sbn r1, r1, 1\n'],
    ['# opis\nsbn r1, r1, 1\n', 'not-sbn', '\nsbn r1, r1, 1\n'],
    ['sbn r1, +5, 1\n', 'no-number', 'sbn r1, 5, 1\n'],
    ['sbn r 5, 1, 1\n', 'no-number', 'sbn r5, 1, 1\n'],
    ['\ufeffsbn r1, r1, 1\n', 'not-sbn', 'sbn r1, r1, 1\n'],
    ['zanka:\n  sbn r1, r1, 1, zanka\n', 'not-sbn', 'zanka: sbn r1, r1, 1, zanka\n'],
    ['zanka sbn r1, r1, 1, zanka\n', 'not-sbn', 'zanka: sbn r1, r1, 1, zanka\n'],
    ['sbn r300, 1, 1\n', 'register-range', 'sbn r256, 1, 1\n'],
    ['sbn r1, r0, 1\n', 'register-range', 'sbn r1, r1, 1\n'],
    ['zan\u010dka: sbn r1, r1, 1, zan\u010dka\n', 'bad-label', 'zancka: sbn r1, r1, 1, zancka\n'],
    ['sbn r1,\u00a0\u2212\u{1f600}1, 1\n', 'no-number', 'sbn r1, -1, 1\n'],
  ];
  for (const [i, [text, code, fixed]] of cases.entries()) {
    const uri = `file:///tmp/f${i}.sbn`;
    const got = await open(server, text, uri);
    const fault = got.find((d) => d.code === code);
    assert.ok(fault?.data?.fix, `case ${i}: ${JSON.stringify(got)}`);
    const actions = await server.connection.sendRequest(lsp.CodeActionRequest.type, {
      textDocument: { uri }, range: fault.range, context: { diagnostics: [fault] },
    });
    assert.equal(actions.length, 1, `case ${i}`);
    assert.equal(actions[0].kind, lsp.CodeActionKind.QuickFix);
    assert.equal(actions[0].title, fault.data.fix);
    assert.deepEqual(actions[0].diagnostics, [fault]);
    const doc = TextDocument.create(uri, 'sbn', 1, text);
    const after = TextDocument.applyEdits(doc, actions[0].edit.changes[uri]);
    assert.equal(after, fixed, `case ${i}`);
    server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version: 2 }, contentChanges: [{ text: after }] });
    assert.deepEqual(await server.diagnostics(uri, 2), [], `case ${i}`);
  }
  // A digit then a letter, and a character outside ASCII that stands for
  // nothing: a hint, but no edit known to mend the line. Nor is a fix offered
  // that would leave the line faulty, for a second fault on it, jump to a
  // label no line defines, or define a label again.
  for (const text of ['sbn r1, 5x, 3\n', 'sbn r1, r1, 1, konc ; x\nkonec: sbn r2, 1, 1\n',
    'sbn r2, \u010d, 1\n', 'sbm r1, 1\n', 'x sbn r1, 1\n',
    'sbn r300, r300, 1\n', 'sbn r1, +5, +3\n', 'sbn r 300, 1, 1\n', '\ufeffsbm r1, 1, 1\n',
    'x: sbn r1, r1, 1\nx: sbn r2, 1, 1 ; c\n', 'x: sbn r1, r1, 1\nx sbn r2, 1, 1\n']) {
    const uri = 'file:///tmp/none.sbn';
    const [fault] = await open(server, text, uri);
    assert.ok(fault.data.hint && !fault.data.fix, `${text}: ${JSON.stringify(fault)}`);
    assert.deepEqual(await server.connection.sendRequest(lsp.CodeActionRequest.type, {
      textDocument: { uri }, range: fault.range, context: { diagnostics: [fault] },
    }), [], text);
  }
  assert.equal(await server.stop(), 0);
});

test('diagnostics: unreachable lines fade, a duplicate and a trap point to their places', async () => {
  const server = await start();
  const trap = 'sbn r1, r1, 1, zanka\nsbn r2, 0, 1, konec\nsbn r2, 1, 1\n' +
    'zanka: sbn r3, r3, 1\nsbn r4, 0, 1, zanka\nkonec: sbn r5, 1, 1\n';
  const got = await open(server, trap);
  assert.deepEqual(got.map((d) => [d.code, d.range.start.line, d.tags]),
    [['unreachable', 2, [lsp.DiagnosticTag.Unnecessary]], ['endless', 3, undefined]]);
  assert.deepEqual(got[1].relatedInformation.map((r) => [r.location.uri, r.location.range, r.message]), [
    [URI, range(3, 0, 20), 'vrstica 4 te zanke'], [URI, range(4, 0, 19), 'vrstica 5 te zanke'],
  ]);
  const duplicate = await open(server, 'x: sbn r1, r1, 1\nsbn r2, 1, 1\nx: sbn r3, 1, 1\n', 'file:///tmp/d.sbn');
  assert.deepEqual(duplicate.map((d) => [d.code, d.message, d.relatedInformation]), [['duplicate-label',
    'Podvojena labela v vrstici 3: "x".\nPrvic je definirana v vrstici 1.',
    [{ location: { uri: 'file:///tmp/d.sbn', range: range(0, 0, 1) }, message: 'prva definicija' }]]]);
  assert.equal(await server.stop(), 0);
});

// The registers of the program first, with the display names of the
// plavec.shownRegisters setting, from initializationOptions and then from a
// change of the configuration; the signature with the operand being typed.
test('signature help, and completion with the display names of the setting', async () => {
  const server = await start({ initializationOptions: { shownRegisters: '1-3,5=vsota' } });
  const c = server.connection;
  await open(server, 'sbn r5, r9, 1\nsbn r3, 1, 1\nsbn ');
  const registers = async () => (await c.sendRequest(lsp.CompletionRequest.type, at(2, 4))).items;
  const first = (items) => items.slice(0, 4).map((i) => [i.label, i.detail]);
  let items = await registers();
  assert.equal(items.length, 256);
  assert.deepEqual(first(items), [['r3', 'v programu'], ['r5', 'vsota'], ['r9', 'v programu'], ['r1', undefined]]);
  assert.deepEqual(items.map((i) => i.sortText), [...items.map((i) => i.sortText)].sort());
  c.sendNotification(lsp.DidChangeConfigurationNotification.type,
    { settings: { plavec: { shownRegisters: '9=n,1' } } });
  items = await registers();
  assert.deepEqual(first(items), [['r3', 'v programu'], ['r5', 'v programu'], ['r9', 'n'], ['r1', undefined]]);
  // The registers of lines that do not load count too, as far as those read.
  await open(server, 'sbn r7, r300, 1\nsbm r4, r2, 1\nsbn r8, 1, 1\nsbn ', 'file:///tmp/r.sbn');
  items = (await c.sendRequest(lsp.CompletionRequest.type,
    { textDocument: { uri: 'file:///tmp/r.sbn' }, position: { line: 3, character: 4 } })).items;
  assert.deepEqual(items.slice(0, 5).map((i) => i.label), ['r2', 'r4', 'r7', 'r8', 'r1']);

  const signature = async (line, character) => c.sendRequest(lsp.SignatureHelpRequest.type, at(line, character));
  const help = await signature(2, 4);
  const label = help.signatures[0].label;
  assert.equal(label, 'sbn a, b, c[, label]');
  assert.deepEqual(help.signatures[0].parameters.map((p) => label.slice(...p.label)), ['a', 'b', 'c', 'label']);
  const active = [];
  for (const character of [4, 6, 7, 11, 13]) active.push((await signature(0, character))?.activeParameter);
  assert.deepEqual(active, [0, 0, 1, 2, 2]);
  await open(server, 'x: sbn r1, 1, 1, x ', 'file:///tmp/s.sbn');
  const more = [];
  for (const character of [1, 3, 17, 19]) {
    more.push((await c.sendRequest(lsp.SignatureHelpRequest.type,
      { textDocument: { uri: 'file:///tmp/s.sbn' }, position: { line: 0, character } }))?.activeParameter ?? null);
  }
  assert.deepEqual(more, [null, null, 3, null]);
  assert.equal(await server.stop(), 0);
});

// Labels defined and undefined, and the registers read before any write,
// as the client decodes the tokens with the server's legend.
test('semantic tokens', async () => {
  const server = await start();
  const legend = server.init.capabilities.semanticTokensProvider.legend;
  const tokens = async (text, uri) => {
    await open(server, text, uri);
    const { data } = await server.connection.sendRequest(lsp.SemanticTokensRequest.type, { textDocument: { uri } });
    const out = [];
    for (let k = 0, line = 0, start = 0; k < data.length; k += 5) {
      start = data[k] === 0 ? start + data[k + 1] : data[k + 1];
      line += data[k];
      const modifiers = legend.tokenModifiers.filter((_, bit) => data[k + 4] & (1 << bit));
      out.push([line, start, data[k + 2], legend.tokenTypes[data[k + 3]], ...modifiers]);
    }
    return out;
  };
  assert.deepEqual(await tokens('a: sbn r2, r1, r2\nsbn r3, r2, 1, a\n', 'file:///tmp/t1.sbn'), [
    [0, 0, 1, 'label', 'declaration'], [0, 11, 2, 'parameter'], [0, 15, 2, 'parameter'], [1, 15, 1, 'label'],
  ]);
  assert.deepEqual(await tokens('\u010d: sbn r1, r1, 0, b\nb: sbm r2, 1, 1, c\n', 'file:///tmp/t2.sbn'), [
    [0, 18, 1, 'label'], [1, 0, 1, 'label', 'declaration'], [1, 17, 1, 'label', 'undefined'],
  ]);
  assert.equal(await server.stop(), 0);
});

// A request cancelled while it waits behind a slow change is answered as
// cancelled; a 100,000-line document gets its diagnostics.
test('cancel, and a long document', async () => {
  const server = await start();
  await open(server, average);
  let big = '';
  for (let i = 0; i < 100000; i++) big += `l${i}: sbn r${i % 256 + 1}, r1, 1, l${(i * 7) % 100000}\n`;
  server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: URI, version: 2 }, contentChanges: [{ text: big + 'sbn r0, 1, 1\n' }],
  });
  const source = new lsp.CancellationTokenSource();
  const hover = server.connection.sendRequest(lsp.HoverRequest.type, at(0, 0), source.token);
  source.cancel();
  await assert.rejects(hover, (e) => e.code === lsp.LSPErrorCodes.RequestCancelled);
  const got = await server.diagnostics(URI, 2);
  assert.deepEqual(got.map((d) => [d.range.start.line, d.code]), [[100000, 'register-range']]);
  assert.equal((await server.connection.sendRequest(lsp.HoverRequest.type, at(99999, 0)))
    .contents.value.startsWith('Labela "l99999"'), true);
  assert.equal(await server.stop(), 0);
});

// Changes that arrive together are merged: only the last text is analysed and
// its diagnostics alone are published, and a request sent between them is
// answered against that text. The burst reaches the server in one write, so
// that all of it has arrived before the server reads any of it.
test('a burst of changes: the latest text wins', async () => {
  const server = await start();
  const c = server.connection;
  await open(server, 'v1: sbn r1, r1, 1, w1\nsbn r2, r2, 1\n');
  const LAST = 50;
  server.hold();
  let hover;
  for (let k = 2; k <= LAST; k++) {
    // The whole first line, its end past the line's (clamped), then a second
    // change in the same notification that counts in the text the first left.
    c.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
      textDocument: { uri: URI, version: k },
      contentChanges: [
        { range: range(0, 0, 1000), text: `v${k}: sbn r1, r1, 1, w` },
        { range: range(0, 19 + String(k).length, 19 + String(k).length), text: `${k}` },
      ],
    });
    if (k === 10) hover = c.sendRequest(lsp.HoverRequest.type, at(0, 0));
  }
  await server.release(LAST - 1 + 1);
  assert.match((await hover).contents.value, new RegExp(`^Labela "v${LAST}"`));
  const got = await server.diagnostics(URI, LAST);
  assert.deepEqual(got.map((d) => [d.range, d.code]), [[range(0, 20, 23), 'undefined-label']]);
  assert.match(got[0].message, new RegExp(`w${LAST}`));
  // Diagnostics go out in order: none for an overtaken text came before.
  assert.deepEqual(server.published.filter((p) => p.uri === URI).map((p) => p.version), [1, LAST]);

  // Whole texts, with no request to wait for them: the server applies each
  // long before it has read the next (about 30 KB in all, which one write
  // delivers whole), and still analyses the last alone.
  server.hold();
  for (let k = 1; k <= 5; k++) {
    const lines = Array.from({ length: 300 }, (_, i) => `x${i}: sbn r1, r1, 1, x${(i + 1) % 300}`);
    lines[k * 10] = `x${k * 10}: sbn r1, r1, 1, nowhere${k}`;
    c.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
      textDocument: { uri: URI, version: LAST + k }, contentChanges: [{ text: lines.join('\n') }],
    });
  }
  await server.release(5);
  const whole = await server.diagnostics(URI, LAST + 5);
  assert.deepEqual(whole.map((d) => [d.range.start.line, d.code]), [[50, 'undefined-label']]);
  assert.deepEqual(server.published.filter((p) => p.uri === URI).map((p) => p.version), [1, LAST, LAST + 5]);
  assert.equal(await server.stop(), 0);
});

// Changes that keep every label, spread over a document and sent without
// waiting (operands made constants, blanks, blank lines), each brought in
// place: what the server then says of the document is what it says of the
// same text opened afresh.
test('changes checked line by line answer as a whole check', async () => {
  const server = await start();
  const c = server.connection;
  const N = 40;
  const lines = Array.from({ length: N }, (_, i) => `L${i}: sbn r1, r2, 1, L${(i + 1) % N}`);
  await open(server, lines.join('\n') + '\n');
  server.hold();
  const LAST = 31;
  for (let k = 2; k <= LAST; k++) {
    // Last, blank lines, each above the one before.
    const label = k <= 25 ? (k * 7) % N : N - (k - 25) * 6;
    const line = lines.findIndex((t) => t.trimStart().startsWith(`L${label}:`));
    const t = lines[line];
    let change;
    if (k > 25) {
      change = { range: range(line, 0, 0), text: '\n' };  // the lines after it move down
      lines.splice(line, 0, '');
    } else if (k % 2 === 0 && t.includes('r2')) {
      const from = t.indexOf('r2');
      change = { range: range(line, from, from + 2), text: '5' };  // a jump never taken
      lines[line] = t.slice(0, from) + '5' + t.slice(from + 2);
    } else {
      change = { range: range(line, 0, 0), text: '  ' };
      lines[line] = '  ' + t;
    }
    c.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
      textDocument: { uri: URI, version: k }, contentChanges: [change],
    });
  }
  await server.release(LAST - 1);
  const OTHER = 'file:///tmp/q.sbn';
  const told = async (uri, version) => {
    const hovers = [];
    for (let line = 0; line < lines.length; line += 3)
      for (const character of [1, 12, 20]) {
        const h = await server.ask(lsp.HoverRequest.type,
          { textDocument: { uri }, position: { line, character } });
        const d = await server.ask(lsp.DefinitionRequest.type,
          { textDocument: { uri }, position: { line, character } });
        hovers.push([h?.contents.value, d?.range]);
      }
    const diagnostics = (await server.diagnostics(uri, version)).map((d) =>
      JSON.stringify(d).replaceAll(uri, 'URI'));
    return { diagnostics, hovers };
  };
  const inPlace = await told(URI, LAST);
  await open(server, lines.join('\n') + '\n', OTHER);
  const whole = await told(OTHER, 1);
  assert.ok(inPlace.diagnostics.some((d) => d.includes('never-jumps')));
  assert.deepEqual(inPlace, whole);
  assert.equal(await server.stop(), 0);
});

// A message that stops half way (the client has yet to send the rest) holds
// up neither the answer to a request before it nor the diagnostics of a
// change; they come a moment later.
test('a frame cut short holds up nothing before it', async () => {
  const server = await start();
  await open(server, 'a: sbn r1, r1, 1\n');
  server.hold();
  server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: URI, version: 2 }, contentChanges: [{ range: range(0, 0, 1), text: 'b' }],
  });
  const hover = server.ask(lsp.HoverRequest.type, at(0, 0));
  await server.release(2, 'Content-Length: 100\r\n\r\n{"jsonrpc": ');
  assert.match((await hover).contents.value, /^Labela "b"/);
  assert.deepEqual((await server.diagnostics(URI, 2)).map((d) => d.message),
    ['na labelo "b" ne skoci noben ukaz']);
  server.child.kill();
});

// Out of memory while it loads a document (16 MiB of empty lines under an
// address-space limit), the server says so in the document's one diagnostic
// and answers for the document as for one it has not loaded, until a change
// loads. Under the lowest limit the message itself may not be read, under the
// highest the document may load: each limit must end as one of the three.
test('a document too large for the memory', async (t) => {
  try {
    execFileSync('/bin/sh', ['-c', `ulimit -v ${300 * 1024}; exec "$0" --version`, lab]);
  } catch {
    t.skip('the server cannot start under a low address-space limit (AddressSanitizer)');
    return;
  }
  const text = '\n'.repeat(16 << 20);
  const outcomes = [];
  for (const limit of [300, 400, 500]) {
    const server = await start({ limit });
    server.connection.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
      textDocument: { uri: URI, languageId: 'sbn', version: 1, text },
    });
    const answers = [
      await server.ask(lsp.HoverRequest.type, at(3, 0)),
      await server.ask(lsp.DefinitionRequest.type, at(3, 0)),
      await server.ask(lsp.CompletionRequest.type, at(3, 0)),
      await server.ask(lsp.DocumentSymbolRequest.type, { textDocument: { uri: URI } }),
    ];
    const published = server.published.findLast((p) => p.uri === URI);
    if (published === undefined) {
      outcomes.push('unread');
    } else if (published.diagnostics[0]?.code === 'out-of-memory') {
      outcomes.push('out of memory');
      assert.deepEqual(published.diagnostics.map((d) => [d.range, d.severity, d.message]),
        [[range(0, 0, 0), lsp.DiagnosticSeverity.Error, 'Premalo pomnilnika.']]);
      assert.deepEqual(answers, [null, null, null, null], `${limit} MB`);
      server.connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
        textDocument: { uri: URI, version: 2 }, contentChanges: [{ text: 'sbn r1, 1, 1\n' }],
      });
      assert.deepEqual(await server.diagnostics(URI, 2), []);
      assert.ok((await server.ask(lsp.HoverRequest.type, at(0, 0))).contents.value.startsWith('Shrani'));
    } else {
      outcomes.push('loaded');
    }
    assert.equal(await server.stop(), 0, `${limit} MB`);
  }
  t.diagnostic(`300, 400 and 500 MB: ${outcomes.join(', ')}`);
  assert.ok(outcomes.includes('out of memory'), outcomes.join(', '));
});

// Raw frames: the answers to what no client library would send.
function frame(body) {
  return `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
}

async function rawSession(input) {
  const child = spawn(lab, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => { out += d.toString('latin1'); });
  const code = new Promise((resolve) => child.on('exit', resolve));
  child.stdin.on('error', () => {});  // a server that ended reads no more
  child.stdin.end(input);
  const status = await code;
  const bodies = [];
  for (let rest = out; rest.length > 0;) {
    const m = /^Content-Length: (\d+)\r\n\r\n/.exec(rest);
    assert.ok(m, `a framed answer: ${rest.slice(0, 80)}`);
    const start = m[0].length;
    bodies.push(JSON.parse(Buffer.from(rest.slice(start), 'latin1').subarray(0, Number(m[1])).toString()));
    rest = Buffer.from(Buffer.from(rest.slice(start), 'latin1').subarray(Number(m[1]))).toString('latin1');
  }
  return { status, bodies };
}

const request = (id, method, params) => frame(JSON.stringify({ jsonrpc: '2.0', id, method, params }));
const notification = (method, params) => frame(JSON.stringify({ jsonrpc: '2.0', method, params }));

test('bad input never ends the server', async () => {
  const { status, bodies } = await rawSession([
    request(1, 'textDocument/hover', at(0, 0)),  // before initialize
    request(2, 'initialize', { processId: null, rootUri: null, capabilities: {} }),
    'Content-Type: nothing\r\n\r\n',              // no Content-Length
    frame('{"jsonrpc": "2.0", "id": 3, "method": '), // not JSON
    frame('[1, 2]'),
    request(4, 'textDocument/nothing', {}),
    request(5, 'textDocument/hover', { textDocument: 7 }),
    notification('textDocument/didOpen', { textDocument: { uri: 5 } }),
    request(6, 'textDocument/hover', at(0, 0)),
    notification('textDocument/didOpen', { textDocument: { uri: URI, version: 1, text: 'x: sbn r1, 1, 1, x\n' } }),
    // A list of changes that cannot be read through changes nothing.
    notification('textDocument/didChange', {
      textDocument: { uri: URI, version: 2 }, contentChanges: [{ range: range(0, 0, 1), text: 'y' }, { text: 5 }],
    }),
    // Positions beyond any number a line or a column can have, written out
    // as no JavaScript number can be.
    ...[['9223372036854775807', '0'], ['0', '18446744073709551615'], ['-9223372036854775808', '-1'],
      ['1e300', '0']].map(([line, character], i) => frame('{"jsonrpc": "2.0", "id": ' + (20 + i) +
      ', "method": "textDocument/definition", "params": {"textDocument": {"uri": "' + URI +
      '"}, "position": {"line": ' + line + ', "character": ' + character + '}}}')),
    request(7, 'shutdown'),
    request(8, 'textDocument/hover', at(0, 0)),
    notification('exit'),
  ].join(''));
  assert.equal(status, 0);
  const byId = (id) => bodies.find((b) => b.id === id);
  assert.equal(byId(1).error.code, -32002);
  assert.ok(byId(2).result.capabilities);
  const unnumbered = bodies.filter((b) => b.id === null).map((b) => b.error.code);
  assert.deepEqual(unnumbered, [-32700, -32700, -32600]);
  assert.equal(byId(4).error.code, -32601);
  assert.equal(byId(5).error.code, -32602);
  assert.equal(byId(6).result, null);
  const x = { uri: URI, range: range(0, 0, 1) };
  assert.deepEqual([20, 21, 22].map((id) => byId(id).result), [null, x, x]);
  assert.equal(byId(23).error.code, -32602);
  assert.equal(byId(7).result, null);
  assert.equal(byId(8).error.code, -32600);
});

test('exit without shutdown is status 1; so is the end of the input', async () => {
  const init = request(1, 'initialize', { processId: null, rootUri: null, capabilities: {} });
  assert.equal((await rawSession(init + notification('exit'))).status, 1);
  assert.equal((await rawSession(init)).status, 1);
  assert.equal((await rawSession('')).status, 1);
});
