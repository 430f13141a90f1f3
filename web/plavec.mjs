// plavec in a browser or in Node: the simulator's machine, parser and trace
// writer and plavec-lab's analyses, built to WebAssembly (build/wasm/plavec.js,
// `cmake --workflow --preset wasm`), behind plain functions. Every result is
// what the command-line tool writes for the same input, byte for byte; this
// file only moves text in and out of the module.
//
//   import createPlavecModule from '../build/wasm/plavec.js';
//   import { createPlavec } from './plavec.mjs';
//   const plavec = await createPlavec(createPlavecModule);
//   const r = plavec.run(source, '1=100,2=101', 1000000);
//   if (r.status !== 2) show(r.json.outcome); else showError(r.stderr);
//
// Inputs. A source, a list or a cases table is a string (encoded as UTF-8) or
// a Uint8Array (taken byte for byte). An absent list is null or undefined, an
// empty one "", as on the command line: `plavec prog.txt ""` is not
// `plavec prog.txt`. A print list comes after an initial-values list on the
// command line, so without one it is not used either. A step limit is
// null/undefined (the tools' default, 1000000) or an integer 0..1000000000000.
// Every byte of a list counts. A NUL, which no command-line argument can
// hold, makes its item one the tools cannot read: plavec-lab's calls (run,
// report, runCharts, debugger) refuse it as they refuse such an item
// ('Neveljaven element seznama zacetnih vrednosti: "1=5\x00".', status 2),
// and the simulator's (trace, traceSession) skip it as they skip one.
//
// Results. Every call returns a plain object and never throws for anything a
// user can type; a failure is a value with the tools' own Slovene message:
//
//   Result = {
//     status: number,          // the tool's exit status: 0, 1 or 2 as documented per call
//     stdout: string,          // what the tool writes to standard output (UTF-8 decoded)
//     stderr: string,          // what it writes to standard error, e.g. "Premalo pomnilnika.\n"
//     stdoutBytes: Uint8Array, // the same two, byte for byte
//     stderrBytes: Uint8Array,
//     json: object | null,     // run/check/test with JSON output: stdout parsed; else null
//   }
//
// Arguments are read before the module is touched. One that does not read
// (options that are no object, `null` among test()'s programs, a value whose
// toString throws, a program whose name is another's folder, as "a" and
// "a/b") is an error value: status 2 with a message naming the argument,
// e.g. "Neveljaven argument options: ni objekt.\n"; the module and its
// sessions and debuggers are left as they are. A debugger's command that does
// not read answers with that message as its output, the debugger running on.
//
// A C++ exception (out of memory, say) is caught inside the module and comes
// back as status 2 with the tools' message. Only should the module itself
// trap (a fault in it), the call returns status 2 with stderr
// "Notranja napaka modula: <reason>\n", the module is started anew at once,
// and every session and debugger of the old one answers as closed.
//
// Program names. `options.name` (default "program.txt") is the file name the
// tool is shown the source under; it appears where the tool prints a path
// (the report's title, test's "path"). A relative path of plain parts: not
// empty, no "." or ".." part, no leading "/", no control characters; any
// other name is refused with status 2.

const DEFAULT_NAME = 'program.txt';
const DEFAULT_CASES_NAME = 'primeri.cases';
const DEFAULT_REFERENCE_NAME = 'referenca.txt';
// The largest step limit, as the module says it (facts()).
let MAX_LIMIT = 0;
const RUN_SLICE = 1 << 20;  // steps of a run's slice: a few ms
const DEFAULT_MAX_OUTPUT = 256 * 1024 * 1024;
const IO = '/plavec/io/';
const WORK = '/plavec/work/';

const decoder = new TextDecoder('utf-8');
const encoder = new TextEncoder();

// Output limit. One call's standard output (and, apart, its standard error)
// keeps at most settings.maxOutputBytes bytes (default 256 MiB): a trace
// can be gigabytes, more than a page can hold. Past the limit a write fails
// as on a full disk, and the tools say so as they would there: trace() gives
// status 1 with stderr "Napaka pri pisanju izpisa.\n" and the output cut;
// lines() gives null.
//
// Creates the interface on a fresh instance of the module. `factory` is the
// default export of build/wasm/plavec.js; settings = { maxOutputBytes }.
// Resolves to a Plavec:
//
//   Plavec = {
//     trace(source, initList, printList, options?) -> Result & { ended: boolean }
//         The whole trace `plavec` writes, in stdout (the simulator writes
//         everything, its error messages too, to standard output); status 0, or
//         1 when it ran out of memory. ended: the program ran past its last
//         instruction within the step limit (false for a source that does not
//         load). A full trace can be 2.5 GB: use traceSession for big runs.
//     traceSession(source, initList, printList, options?) -> TraceSession
//     run(source, initList, limit, options?) -> Result
//         `plavec-lab run --json` (options.json === false: the text form).
//         status 0 ends, 1 loops or limit, 2 the source or the list is bad.
//         It runs startRun's slices one after another.
//     startRun(source, initList, limit, options?) -> RunTask
//         run, in slices that the caller drives, so that a long run is no
//         one long call: V8 puts a function's optimised code in place only
//         between calls, so one long call would run in its first, slow code,
//         and a page can take a Stop, or draw, only between slices.
//     check(source, options?) -> Result
//         `plavec-lab check --json` (options.json === false: the text form).
//         status 0 no findings, 1 findings, 2 the source does not load.
//     test(casesText, programs, options?) -> Result
//         `plavec-lab test --json CASES PROGRAM...`, programs an array of
//         {name, source}; options.limit as --limit, options.format one of
//         'json' (default), 'text', 'csv', 'tap'; options.casesName the cases
//         file's name in messages (default "primeri.cases"). Two programs of
//         one name are one file: with different sources they are refused
//         (status 2, the message names the name); with the same one it is
//         graded twice, as on the command line. status 0 all passed, 1 some
//         failed, 2 the cases table or an argument is bad.
//     report(source, initList, printList, limit, options?) -> Result
//         The page `plavec-lab report` writes, in stdout. status as run.
//     runCharts(source, initList, printList, limit, options?)
//         -> Result & { outcome: string, charts: string, start: number[] | null,
//                       names: { reg: number, name: string }[] }
//         run's JSON (as run), and from the same analysis the outcome text
//         `plavec-lab run` writes, the report's register charts (its
//         <figure> elements, HTML) for those lists and the registers before
//         the first step (start[r] for r1..r256) and the display names the
//         lists give (names, ascending by reg, as the trace names them);
//         "", "", null and [] when status is 2. A bad print list fails as in report.
//         options.chartWidth: the charts drawn for a page, that many pixels
//         wide (the SVG's width and height are pixels, the text 13 px, each
//         column's tip in data-tips and its first and last step in
//         data-first and data-last); absent, as the report draws them.
//     startRunCharts(source, initList, printList, limit, options?) -> RunTask
//         runCharts in slices, as startRun is run (options as runCharts'); its
//         result, with outcome, charts, start, names and errorList, is what
//         runCharts gives, byte for byte.
//     redrawCharts(width) -> string | null
//         the charts of the last runCharts (or startRunCharts) that finished
//         drawn again at `width` pixels, as runCharts with that chartWidth
//         would draw them, from the data the run kept; null when there is
//         none (none finished, one is running, or the module was started
//         anew after a trap).
//     compare(source, referenceSource, options) -> Result
//         `plavec-lab compare --json` of the program against the reference
//         (options.json === false: the text form). options: inputs (the box,
//         "r1=-1000..1000,r2=0..50"; required), outputs (a register list;
//         absent: every register the reference writes), initList, limit (as
//         --limit), by ('auto' (default), 'exhaustive', 'random'; 'proof' is
//         refused with status 2: the module has no solver), budget and
//         samples (as --budget and --samples, integers 1..1000000000000,
//         defaults 100000000 and 1000000), seed (an integer
//         0..9007199254740991; absent: one is drawn, and the answer gives
//         it), name and referenceName (the files' names in the answer's
//         command lines; defaults "program.txt" and "referenca.txt"). One
//         thread. status 0 no difference found, 1 a difference, 2 trouble.
//     debugger(source, initList, printList, options?) -> Debugger
//     facts() -> { version, versionLine, defaultLimit, maxLimit, registers }
//         what the tools are: the version (versionLine is what
//         `plavec-lab --version` prints), the default and the largest step
//         limit, and the number of registers
//     limitReads(text) -> { ok: true, limit } | { ok: false, message }
//         whether text reads as --limit reads one; message is the tools'
//         ('--limit: "x" ni celo stevilo od 0 do 1000000000000.')
//     version: string   // facts().version
//   }
//
// A failure of run, startRun's result, runCharts and debugger also says, as
// `errorList`, which list an item that does not read is in: 'init' or
// 'print'; null when the failure was none of a list's (and on success).
//
//   RunTask = {
//     advance(maxSteps = 2^20) -> boolean
//         runs on for about maxSteps more steps (of the run or of its loop
//         proof); true once the run is over: then `result` is what run()
//         gives for the same arguments, byte for byte, however it was cut.
//         A bad source or argument is over at once (true on the first call).
//     steps(): number      steps run so far (of the run and of its proof);
//                          0 once it is over
//     stop(): true         ends an unfinished run; `result` stays null
//     done: boolean,       // advance() has returned true, or stop() was called
//     result: Result | null,
//   }
//   The module keeps a few MB per unfinished run: stop() one that is left.
//   A run whose module was started anew meanwhile is stopped.
//
//   TraceSession = {
//     status: number,   // 0, or 2 when the module failed (stderr says why)
//     stderr: string,
//     ended: boolean,   // as trace()
//     head: string,     // the trace before the first step's line: the list
//                       // messages ("r1 := 5") and "Zacetne vrednosti: ...",
//                       // or the whole output of a source that does not load
//     tail: string,     // after the last step's line: "" or the step-limit line
//     stepCount(): number,             // steps run, at most 1000000
//     lines(from, count): string|null, // the lines of steps [from, from+count),
//                                      // clipped to [0, stepCount()), each with
//                                      // its "\n"; rendered on demand; null past
//                                      // the output limit
//     close(): void,                   // frees the session's memory (about 5 MB)
//   }
//   head + lines(0, stepCount()) + tail is exactly trace().stdout.
//
//   Debugger = {
//     status: number,    // 0, or 2 when the source or a list is bad (stderr)
//     stderr: string,
//     errorList: 'init' | 'print' | null,  // the list that is bad, if one is
//     output: string,    // what `plavec-lab debug` shows at the start
//     execute(line) -> { output: string, running: boolean }
//         one command line of `plavec-lab debug` ("s 10", "rc", "b loop",
//         "w r3", "p", "set r1=5", "goto 100", "q", ...); output is what the
//         terminal debugger writes for it; running is false after "q" (then
//         every further command gives output "" and running false).
//         start output + the outputs of the commands in order is exactly what
//         `plavec-lab debug` writes when fed those lines on standard input.
//     step(n = 1), back(n = 1), continue(), reverseContinue(), goto(step),
//     breakpoint(lineOrLabel), deleteBreakpoint(lineOrLabel), watch(reg),
//     unwatch(reg), print(reg?), set(reg, value), list()
//         -> the same as execute() with that command; reg is "r3", a display
//         name, or a number 1..256.
//     state() -> {
//         step: number,           // steps done
//         ip: number,             // index of the next instruction
//         line: number | null,    // its source line; null when the program has ended
//         ended: boolean,         // ip is past the last instruction
//         registers: Int32Array,  // 257 values: registers[n] is rN; [0] is unused
//         lastTraceLine: string,  // the trace line of the last step, as `plavec`
//                                 // writes it, or the line of starting values
//                                 // at step 0 ("" for a program without
//                                 // instructions); without its "\n"
//       }  (null when the debugger is closed or did not load)
//
//     The model's moves and state, with no command line: each returns a
//     DebugState (null when the debugger is closed), and nothing is written
//     to the transcript of execute(). A refusal leaves everything as it was
//     and says why in stop.message (a move) or change.message (a setting).
//     forward(n = 1), backward(n = 1)      n steps on; n records (steps and
//                                          registers set) undone
//     continueForward(block?), continueBack(block?)
//         run until something stops it; with block (steps, or records
//         undone) a continue that meets nothing stops with reason
//         'running', to be called again: a caller that must stay
//         responsive runs it in blocks
//     goToStep(step), runToLine(line, block?)
//     setBreakpoint(lineOrLabel, condition?), clearBreakpoint(lineOrLabel)
//         a source line (number or digits) or a label; condition as in the
//         debug adapter ("r1 > 3"), null/undefined for none
//     setWatch(reg), clearWatch(reg), setRegister(reg, value)
//         reg as for execute()'s helpers; value an integer or its digits
//     modelState() -> DebugState    where it stands now
//     close(): void,
//   }
//
//   DebugState = {
//     step, ip: number, line: number | null, ended, atLimit: boolean,
//     history: number,           // records that backward() can undo
//     registers: number[],       // 257 values; [0] is unused
//     breakpoints: [{ line, at, condition: string | null }],  // as held, in line order
//     watches: [{ reg, name }],  // as held, ascending; name as the trace shows it
//     used: [{ reg, name }],     // the registers the instructions name, ascending,
//                                // each with its name as the trace shows it
//     stop: { reason, message?, reg?, before?, after?, loopFrom?, loopLength? },
//         // the last move's: reason one of 'none' (nothing moved yet),
//         // 'step', 'breakpoint', 'watch' (reg changed from before to
//         // after), 'start', 'end', 'limit', 'loop' (the state after
//         // loopFrom steps recurs after loopLength more), 'running',
//         // 'refused' (message says why)
//     change?: { result: 'done' | 'already' | 'refused', message? },
//         // after a setting: what became of it
//     traceLine: string,         // as state().lastTraceLine
//   }
export async function createPlavec(factory, settings = {}) {
  const mod = await factory();
  return makePlavec(factory, mod, settings.maxOutputBytes ?? DEFAULT_MAX_OUTPUT);
}

function makePlavec(factory, firstModule, maxOutput) {
  let mod = firstModule;
  let generation = 0;  // bumped whenever the module is started anew
  prepareFs(mod, maxOutput);

  // Starting anew, synchronously: the module is compiled synchronously
  // (-sWASM_ASYNC_COMPILATION=0), so the factory's argument object is ready
  // when it returns.
  function restart() {
    const fresh = {};
    factory(fresh);
    mod = fresh;
    generation += 1;
    prepareFs(mod, maxOutput);
  }

  // Runs body(mod) and turns a trap of the module into a value.
  function guarded(body, onTrap) {
    try {
      if (mod === null) restart();
      mod.plavecOut.reset();
      mod.plavecErr.reset();
      return body(mod);
    } catch (e) {
      const reason = e && e.message ? e.message : String(e);
      try {
        restart();
      } catch (again) {
        mod = null;
      }
      return onTrap(`Notranja napaka modula: ${reason}\n`);
    }
  }

  // One call: read() takes its arguments apart in plain JavaScript first, so
  // one that does not read is an error value (failed(result)) and the module
  // and its sessions stay as they are; then body(mod, args) runs in guarded.
  function call(read, body, failed = (r) => r) {
    const args = readArguments(read);
    if (args instanceof BadArgument) return failed(errorResult(args.message));
    return guarded((m) => body(m, args), (msg) => failed(errorResult(msg)));
  }

  // What the tools are, read once from the module.
  const facts = guarded((m) => {
    m._plavec_facts();
    return JSON.parse(m.plavecOut.text());
  }, (msg) => {
    throw new Error(msg);
  });
  MAX_LIMIT = facts.maxLimit;

  // A page's chart width in pixels; 0 for the report's own size.
  const pageWidth = (width) => (Number.isFinite(width) && width > 0 ? width : 0);

  // Which list the last failed load could not read, or null.
  const errorListOf = (m, r) => Object.assign(r, { errorList: r.status === 2 ? cString(m, m._plavec_error_list()) : null });

  const plavec = {
    version: facts.version,

    facts: () => ({ ...facts }),

    limitReads(text) {
      const bytes = readArguments(() => textArg('text', text));
      if (bytes instanceof BadArgument) return { ok: false, message: bytes.message.replace(/\n$/, '') };
      return guarded((m) => {
        writeInput(m, 'limit', bytes);
        if (m._plavec_limit_reads() !== 0) return { ok: false, message: m.plavecErr.text().replace(/\n$/, '') };
        return { ok: true, limit: Number(m.plavecOut.text()) };
      }, (msg) => ({ ok: false, message: msg.replace(/\n$/, '') }));
    },

    trace(source, initList, printList, options) {
      return call(() => programArgs(options, ['name'], source, initList, printList), (m, a) => {
        writeProgram(m, a);
        const code = m._plavec_trace();
        const r = collect(m, code < 0 ? 1 : 0, false);
        return Object.assign(r, { ended: code === 1 });
      }, (r) => Object.assign(r, { ended: false }));
    },

    traceSession(source, initList, printList, options) {
      return openTraceSession(source, initList, printList, options);
    },

    run(source, initList, limit, options) {
      const task = plavec.startRun(source, initList, limit, options);
      while (!task.advance()) {
        // slice after slice, each a call of its own
      }
      return task.result;
    },

    startRun(source, initList, limit, options) {
      return openRun(source, initList, limit, options);
    },

    check(source, options) {
      return call(() => programArgs(options, ['name', 'json'], source, null, null), (m, a) => {
        writeProgram(m, a);
        const json = a.options.json !== false;
        return collect(m, m._plavec_check(json ? 1 : 0), json);
      });
    },

    test(casesText, programs, options) {
      return call(() => testArgs(casesText, programs, options), (m, a) => {
        writePrograms(m, a);
        const code = m._plavec_test(a.limit, a.format);
        return collect(m, code, a.format === FORMATS.indexOf('json'));
      });
    },

    report(source, initList, printList, limit, options) {
      return call(() => programArgs(options, ['name'], source, initList, printList, limit), (m, a) => {
        writeProgram(m, a);
        return collect(m, m._plavec_report(a.limit), false);
      });
    },

    runCharts(source, initList, printList, limit, options) {
      const none = (r) => Object.assign(r, { outcome: '', charts: '', start: null, names: [], errorList: r.errorList ?? null });
      return call(() => programArgs(options, ['name', 'chartWidth'], source, initList, printList, limit), (m, a) => {
        writeProgram(m, a);
        const width = a.options.chartWidth;
        return errorListOf(m, chartedResult(m, m._plavec_run_charts(a.limit, pageWidth(width))));
      }, none);
    },

    startRunCharts(source, initList, printList, limit, options) {
      return openChartedRun(source, initList, printList, limit, options);
    },

    redrawCharts(width) {
      if (!(Number.isFinite(width) && width > 0)) return null;
      return guarded((m) => {
        const drawn = m._plavec_charts_redraw(width) === 1 ? moduleText(m, 1) : null;
        m._plavec_texts_release();
        return drawn;
      }, () => null);
    },

    compare(source, referenceSource, options) {
      return call(() => compareArgs(source, referenceSource, options), (m, a) => {
        clearWork(m);
        writeWorkFile(m, a.name, a.source);
        if (a.referenceName !== a.name) writeWorkFile(m, a.referenceName, a.reference);
        writeInput(m, 'name', encoder.encode(a.name));
        writeInput(m, 'reference-name', encoder.encode(a.referenceName));
        writeInput(m, 'inputs', a.inputs);
        writeList(m, 'outputs', a.outputs);
        writeList(m, 'init', a.init);
        const code = m._plavec_compare(a.limit, a.json ? 1 : 0, a.by, a.budget, a.samples, a.seed);
        return collect(m, code, a.json);
      });
    },

    debugger(source, initList, printList, options) {
      return openDebugger(source, initList, printList, options);
    },
  };

  // A run in slices: the module's run stops after about maxSteps steps and
  // goes on from there in the next call.
  function openRun(source, initList, limit, options) {
    let json = true;
    return slicedTask(
      () => programArgs(options, ['name', 'json'], source, initList, null, limit),
      (m, a) => {
        json = a.options.json !== false;
        return m._plavec_run_open(a.limit, json ? 1 : 0);
      },
      (m, id, n) => m._plavec_run_advance(id, n),
      (m, code) => collect(m, code, json),
      (r) => r);
  }

  // runCharts in slices, as openRun: `result` once done is what runCharts
  // gives for the same arguments.
  function openChartedRun(source, initList, printList, limit, options) {
    const none = (r) => Object.assign(r, { outcome: '', charts: '', start: null, names: [], errorList: r.errorList ?? null });
    return slicedTask(
      () => programArgs(options, ['name', 'chartWidth'], source, initList, printList, limit),
      (m, a) => m._plavec_run_charts_open(a.limit, pageWidth(a.options.chartWidth)),
      (m, id, n) => m._plavec_run_charts_advance(id, n),
      (m, code) => chartedResult(m, code),
      none);
  }

  // A task on a sliced run of the module: read() the arguments, open(m, a)
  // it (minus its id, or a status: over at once), advance(m, id, n) it on
  // (-1 while it goes on, else a status), finish(m, status) the Result;
  // failed(r) completes an error Result.
  function slicedTask(read, open, advance, finish, failed) {
    let id = 0;
    let gen = generation;
    const task = {
      done: false,
      result: null,
      advance(maxSteps = RUN_SLICE) {
        if (task.done) return true;
        if (gen !== generation) return task.stop();
        const n = Number.isSafeInteger(maxSteps) && maxSteps > 0 ? maxSteps : RUN_SLICE;
        const r = guarded((m) => {
          const code = advance(m, id, n);
          return code === -1 ? null : Object.assign(finish(m, code), { errorList: null });
        }, (msg) => failed(errorResult(msg)));
        if (r === null) return false;
        task.done = true;
        task.result = r;
        return true;
      },
      // The steps run so far (of the run and its proof); 0 once it is over.
      steps() {
        if (task.done || gen !== generation) return 0;
        return guarded((m) => Math.max(0, m._plavec_run_steps(id)), () => 0);
      },
      stop() {
        if (!task.done && gen === generation) guarded((m) => m._plavec_run_close(id), () => {});
        task.done = true;
        return true;
      },
    };
    const opened = call(read, (m, a) => {
      writeProgram(m, a);
      const code = open(m, a);
      if (code >= 0) return errorListOf(m, finish(m, code));
      id = -code;
      gen = generation;
      return null;
    }, failed);
    if (opened !== null) {
      task.done = true;
      task.result = Object.assign(opened, { errorList: opened.errorList ?? null });
    }
    return task;
  }

  // run's Result with the texts of a charted run (none for status 2).
  function chartedResult(m, code) {
    const r = collect(m, code, true);
    if (r.status === 2) {
      m._plavec_texts_release();
      return Object.assign(r, { outcome: '', charts: '', start: null, names: [] });
    }
    const [outcome, charts, regs, names] = [0, 1, 2, 3].map((i) => moduleText(m, i));
    m._plavec_texts_release();
    const start = [0, ...regs.split(' ').map(Number)];
    return Object.assign(r, { outcome, charts, start, names: namesOf(names) });
  }

  // Text i of the module's last charted run, as plavec_text gives it.
  function moduleText(m, i) {
    const at = m._plavec_text(i);
    return decoder.decode(m.HEAPU8.subarray(at, at + m._plavec_text_size(i)));
  }

  // "6 povp" a line, as [{ reg: 6, name: 'povp' }].
  function namesOf(text) {
    return text === '' ? [] : text.replace(/\n$/, '').split('\n').map((line) => {
      const space = line.indexOf(' ');
      return { reg: Number(line.slice(0, space)), name: line.slice(space + 1) };
    });
  }

  function openTraceSession(source, initList, printList, options) {
    let id = -1;
    let gen = generation;
    const session = {
      status: 0,
      stderr: '',
      ended: false,
      head: '',
      tail: '',
      stepCount: () => 0,
      lines: () => '',
      close: () => {},
    };
    const opened = call(() => programArgs(options, ['name'], source, initList, printList), (m, a) => {
      writeProgram(m, a);
      id = m._plavec_trace_open();
      if (id < 0) return collect(m, 2, false);
      return {
        status: 0,
        head: m.plavecOut.text(),
        tail: readText(m, IO + 'tail'),
        ended: m._plavec_trace_ended(id) === 1,
        steps: m._plavec_trace_steps(id),
      };
    });
    if (opened.status !== 0) {
      session.status = 2;
      session.stderr = opened.stderr;
      return session;
    }
    gen = generation;
    const steps = opened.steps;
    const live = () => id >= 0 && gen === generation;
    Object.assign(session, {
      head: opened.head,
      tail: opened.tail,
      ended: opened.ended,
      stepCount: () => (live() ? steps : 0),
      lines(from, count) {
        if (!live()) return '';
        const f = clampInt(from, 0, steps);
        const n = clampInt(count, 0, steps - f);
        return guarded((m) => {
          if (m._plavec_trace_lines(id, f, n) < 0) return null;
          return m.plavecOut.text();
        }, () => '');
      },
      close() {
        if (live()) guarded((m) => m._plavec_close(id), () => {});
        id = -1;
      },
    });
    return session;
  }

  function openDebugger(source, initList, printList, options) {
    let id = -1;
    let gen = generation;
    let running = false;
    const closedAnswer = () => ({ output: '', running: false });
    // The command line that build() makes of a helper's arguments; one that
    // does not read is answered with a message and leaves the session as it is.
    const command = (build) => {
      if (!running || gen !== generation) return closedAnswer();
      const line = readArguments(build);
      if (line instanceof BadArgument) return { output: line.message, running };
      return dbg.execute(line);
    };
    // A call on the model: read() takes the arguments apart (a BadArgument
    // is a refusal, the session as it was), write(m, args) leaves the inputs
    // in the module and calls it; its answer is the state it writes.
    const setting = (read, call) => {
      if (!running || gen !== generation) return null;
      const args = readArguments(read);
      if (args instanceof BadArgument) {
        const s = dbg.modelState();
        if (s === null) return null;
        const message = args.message.replace(/\n$/, '');
        return Object.assign(s, { change: { result: 'refused', message } });
      }
      return guarded((m) => {
        for (const [name, bytes] of Object.entries(args)) writeList(m, name, bytes);
        if (call(m) < 0) return null;
        return JSON.parse(m.plavecOut.text());
      }, () => {
        running = false;
        return null;
      });
    };
    const move = (read) => {
      const args = readArguments(read);
      if (args instanceof BadArgument) {
        const s = dbg.modelState();
        if (s === null) return null;
        const message = args.message.replace(/\n$/, '');
        return Object.assign(s, { stop: { reason: 'refused', message } });
      }
      return setting(() => ({}), (m) => m._plavec_debug_move(id, ...args));
    };
    const dbg = {
      status: 0,
      stderr: '',
      output: '',
      execute(line) {
        if (!running || gen !== generation) return closedAnswer();
        const typed = readArguments(() => textArg('line', line, String));
        if (typed instanceof BadArgument) return { output: typed.message, running };
        return guarded((m) => {
          writeInput(m, 'command', encoder.encode(typed));
          const code = m._plavec_debug_execute(id);
          running = code === 1;
          const text = m.plavecOut.text() + m.plavecErr.text();
          if (!running) {
            m._plavec_close(id);
            id = -1;
          }
          return { output: text, running };
        }, (msg) => {
          running = false;
          return { output: msg, running: false };
        });
      },
      step: (n = 1) => command(() => `step ${textArg('n', n, String)}`),
      back: (n = 1) => command(() => `back ${textArg('n', n, String)}`),
      continue: () => dbg.execute('continue'),
      reverseContinue: () => dbg.execute('reverse-continue'),
      goto: (step) => command(() => `goto ${textArg('step', step, String)}`),
      breakpoint: (at) => command(() => `break ${textArg('lineOrLabel', at, String)}`),
      deleteBreakpoint: (at) => command(() => `delete ${textArg('lineOrLabel', at, String)}`),
      watch: (reg) => command(() => `watch ${regArg(reg)}`),
      unwatch: (reg) => command(() => `unwatch ${regArg(reg)}`),
      print: (reg) => command(() => (reg === undefined || reg === null ? 'print' : `print ${regArg(reg)}`)),
      set: (reg, value) => command(() => `set ${regArg(reg)}=${textArg('value', value, String)}`),
      list: () => dbg.execute('list'),
      forward: (n = 1) => move(() => [0, countArg('n', n), 0, -1]),
      backward: (n = 1) => move(() => [1, countArg('n', n), 0, -1]),
      continueForward: (block) => move(() => [2, 0, 0, blockArg(block)]),
      continueBack: (block) => move(() => [3, 0, 0, blockArg(block)]),
      goToStep: (step) => move(() => [4, countArg('step', step, 0), 0, -1]),
      runToLine: (line, block) => move(() => [5, 0, countArg('line', line, 0), blockArg(block)]),
      setBreakpoint: (at, condition) => setting(() => placeArgs(at, condition), (m) => m._plavec_debug_breakpoint(id, 1)),
      clearBreakpoint: (at) => setting(() => placeArgs(at), (m) => m._plavec_debug_breakpoint(id, 0)),
      setWatch: (reg) => setting(() => regArgs(reg), (m) => m._plavec_debug_watch(id, 1)),
      clearWatch: (reg) => setting(() => regArgs(reg), (m) => m._plavec_debug_watch(id, 0)),
      setRegister: (reg, value) => setting(() => ({ ...regArgs(reg), value: textArg('value', value ?? '') }), (m) => m._plavec_debug_set_register(id)),
      modelState: () => setting(() => ({}), (m) => m._plavec_debug_model(id)),
      state() {
        if (!running || gen !== generation) return null;
        return guarded((m) => {
          const at = m._plavec_debug_state(id) >> 2;
          const s = m.HEAP32;
          const ip = s[at];
          const nInst = s[at + 1];
          const lineAt = at + 2;  // a double, 8-aligned by the module
          const stepAt = at + 4;
          const f64 = m.HEAPF64;
          const line = f64[lineAt >> 1];
          const registers = s.slice(at + 6, at + 6 + 257);
          const traceLine = m.plavecOut.text();
          return {
            step: f64[stepAt >> 1],
            ip,
            line: ip < nInst ? line : null,
            ended: ip >= nInst,
            registers,
            lastTraceLine: traceLine.endsWith('\n') ? traceLine.slice(0, -1) : traceLine,
          };
        }, () => null);
      },
      close() {
        if (running && gen === generation) guarded((m) => m._plavec_close(id), () => {});
        running = false;
        id = -1;
      },
    };
    const opened = call(() => programArgs(options, ['name'], source, initList, printList), (m, a) => {
      writeProgram(m, a);
      id = m._plavec_debug_open();
      return errorListOf(m, collect(m, id < 0 ? 2 : 0, false));
    });
    dbg.status = opened.status;
    dbg.stderr = opened.stderr;
    dbg.errorList = opened.errorList ?? null;
    if (opened.status === 0) {
      dbg.output = opened.stdout;
      running = true;
      gen = generation;
    }
    return dbg;
  }

  // The run's code is run once now, briefly, so that V8 is compiling it
  // optimised before the first real run; a run's slices take that code up
  // at the first call after it is ready.
  plavec.run('a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n', '1=20000', null);

  return plavec;
}

// The folders the module and this file exchange files in: inputs and
// outputs in IO, the programs under their names in WORK (the working folder).
// Standard output and standard error go to devices that keep at most
// maxOutput bytes: past that a write fails as on a full disk, so a trace of
// gigabytes ends with the tools' "Napaka pri pisanju izpisa." instead of
// taking all the page's memory.
function prepareFs(mod, maxOutput) {
  const FS = mod.FS;
  for (const dir of ['/plavec', IO, WORK]) {
    try {
      FS.mkdir(dir);
    } catch (e) {
      // there already
    }
  }
  FS.chdir(WORK);
  mod.plavecOut = outputDevice(FS, IO + 'stdout', 64, maxOutput);
  mod.plavecErr = outputDevice(FS, IO + 'stderr', 65, maxOutput);
}

const ENOSPC = 51;

function outputDevice(FS, path, major, maxOutput) {
  let chunks = [];
  let size = 0;
  const dev = FS.makedev(major, 0);
  FS.registerDevice(dev, {
    read: () => 0,
    write(stream, buffer, offset, length) {
      if (size + length > maxOutput) throw new FS.ErrnoError(ENOSPC);
      chunks.push(buffer.slice(offset, offset + length));
      size += length;
      return length;
    },
  });
  FS.mkdev(path, 0o666, dev);
  const bytes = () => {
    if (chunks.length !== 1) {
      const all = new Uint8Array(size);
      let at = 0;
      for (const c of chunks) {
        all.set(c, at);
        at += c.length;
      }
      chunks = [all];
    }
    return chunks[0];
  };
  return {
    reset() {
      chunks = [];
      size = 0;
    },
    bytes: () => (size === 0 ? new Uint8Array(0) : bytes()),
    text: () => (size === 0 ? '' : decoder.decode(bytes())),
  };
}

function bytesOf(value) {
  if (value instanceof Uint8Array) return value;
  return encoder.encode(String(value));
}

// An argument that does not read, and the call's message for it.
class BadArgument {
  constructor(message) {
    this.message = message;
  }
}

function badArgument(what, why) {
  throw new BadArgument(`Neveljaven argument ${what}: ${why}.\n`);
}

// What read() returns, or the BadArgument it threw.
function readArguments(read) {
  try {
    return read();
  } catch (e) {
    return e instanceof BadArgument ? e : new BadArgument('Neveljaven argument.\n');
  }
}

// A value as its bytes (convert = String: as a string); one whose String()
// throws is a bad argument.
function textArg(what, value, convert = bytesOf) {
  try {
    return convert(value);
  } catch {
    return badArgument(what, 'ni berljiv kot besedilo');
  }
}

// A list's bytes, or null for an absent list.
function listArg(what, value) {
  return value === null || value === undefined ? null : textArg(what, value);
}

// The named fields of a call's options, each read once; undefined options
// are none, anything else that is no object is a bad argument.
function optionsArg(options, fields) {
  if (options === undefined) return {};
  if (options === null || typeof options !== 'object') badArgument('options', 'ni objekt');
  const o = {};
  for (const f of fields) {
    try {
      o[f] = options[f];
    } catch {
      badArgument(`options.${f}`, 'ni berljiv');
    }
  }
  return o;
}

// A step limit as the module takes it: -1 for the default.
function limitArg(limit, what) {
  if (limit === null || limit === undefined) return -1;
  if (Number.isInteger(limit) && limit >= 0 && limit <= MAX_LIMIT) return limit;
  const text = textArg(what, limit, String);
  throw new BadArgument(`Neveljavna meja korakov: "${text}" (dovoljeno 0..${MAX_LIMIT}).\n`);
}

function nameProblem(name) {
  if (name === '' || name.startsWith('/')) return true;
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(name)) return true;
  return name.split('/').some((part) => part === '' || part === '.' || part === '..');
}

// A file name (undefined: the default), or a bad argument; `refusal` opens
// the message for a string that is no file name.
function nameArg(what, name, byDefault, refusal) {
  if (name === undefined) return byDefault;
  if (typeof name !== 'string') badArgument(what, 'ni niz');
  if (nameProblem(name)) throw new BadArgument(`${refusal}: "${name}".\n`);
  return name;
}

// The arguments of a call on one program: the options' fields, the program's
// name and source, the lists and the limit.
function programArgs(options, fields, source, initList, printList, limit) {
  const o = optionsArg(options, fields);
  return {
    options: o,
    limit: limitArg(limit, 'limit'),
    name: nameArg('options.name', o.name, DEFAULT_NAME, 'Neveljavno ime programa'),
    source: textArg('source', source ?? ''),
    init: listArg('initList', initList),
    print: listArg('printList', printList),
  };
}

const FORMATS = ['text', 'json', 'csv', 'tap'];

// The arguments of test(): the cases file and the programs as files of the
// working folder. Two programs of one name must have the same bytes (they
// are one file), and no file may stand where another's folder is.
function testArgs(casesText, programs, options) {
  const o = optionsArg(options, ['limit', 'format', 'casesName']);
  const format = o.format ?? 'json';
  if (!FORMATS.includes(format))
    throw new BadArgument(`Neznana oblika izpisa: "${textArg('options.format', format, String)}".\n`);
  const limit = limitArg(o.limit, 'options.limit');
  const casesName = nameArg('options.casesName', o.casesName, DEFAULT_CASES_NAME, 'Neveljavno ime datoteke s primeri');
  const cases = textArg('casesText', casesText ?? '');
  if (!Array.isArray(programs) || programs.length === 0) throw new BadArgument('Ni programov za preverjanje.\n');
  const files = new Map([[casesName, null]]); // name to bytes; null for the cases
  const folders = new Map(); // a folder to the first file under it
  const enter = (what, name) => {
    if (folders.has(name)) badArgument(what, `ime "${name}" je mapa datoteke "${folders.get(name)}"`);
    const parts = name.split('/');
    for (let k = 1; k < parts.length; k++) {
      const folder = parts.slice(0, k).join('/');
      if (files.has(folder)) badArgument(what, `ime "${name}" vodi skozi datoteko "${folder}"`);
      if (!folders.has(folder)) folders.set(folder, name);
    }
  };
  enter('options.casesName', casesName);
  const names = [];
  for (let i = 0; i < programs.length; i++) {
    const what = `programs[${i}]`;
    let name;
    let source;
    try {
      const p = programs[i];
      if (p === null || typeof p !== 'object') badArgument(what, 'ni objekt {name, source}');
      ({ name, source } = p);
    } catch (e) {
      if (e instanceof BadArgument) throw e;
      badArgument(what, 'ni berljiv');
    }
    name = nameArg(`${what}.name`, name, DEFAULT_NAME, 'Neveljavno ime programa');
    const bytes = textArg(`${what}.source`, source ?? '');
    if (files.has(name)) {
      const before = files.get(name);
      if (before === null || !sameBytes(before, bytes))
        throw new BadArgument(`Dve datoteki z imenom "${name}" se razlikujeta.\n`);
    } else {
      enter(what, name);
      files.set(name, bytes);
    }
    names.push(name);
  }
  return { cases, casesName, files, names, limit, format: FORMATS.indexOf(format) };
}

const METHODS = ['auto', 'exhaustive', 'random', 'proof'];

// A count of points as --budget and --samples take one.
function budgetArg(what, value, byDefault) {
  if (value === null || value === undefined) return byDefault;
  if (Number.isInteger(value) && value >= 1 && value <= MAX_LIMIT) return value;
  return badArgument(what, `ni celo stevilo 1..${MAX_LIMIT}`);
}

// The arguments of compare(): two programs, which are one file when they
// have one name (and then must have the same bytes), the box and the lists.
function compareArgs(source, referenceSource, options) {
  const o = optionsArg(options, ['inputs', 'outputs', 'initList', 'limit', 'by', 'budget', 'samples', 'seed', 'name', 'referenceName', 'json']);
  const by = o.by ?? 'auto';
  if (!METHODS.includes(by))
    throw new BadArgument(`Neznan nacin iskanja: "${textArg('options.by', by, String)}".\n`);
  const name = nameArg('options.name', o.name, DEFAULT_NAME, 'Neveljavno ime programa');
  const referenceName = nameArg('options.referenceName', o.referenceName, DEFAULT_REFERENCE_NAME, 'Neveljavno ime programa');
  if (name.startsWith(referenceName + '/')) badArgument('options.name', `ime "${name}" vodi skozi datoteko "${referenceName}"`);
  if (referenceName.startsWith(name + '/')) badArgument('options.referenceName', `ime "${referenceName}" vodi skozi datoteko "${name}"`);
  const a = {
    name,
    referenceName,
    source: textArg('source', source ?? ''),
    reference: textArg('referenceSource', referenceSource ?? ''),
    inputs: textArg('options.inputs', o.inputs ?? ''),
    outputs: listArg('options.outputs', o.outputs),
    init: listArg('options.initList', o.initList),
    limit: limitArg(o.limit, 'options.limit'),
    by: METHODS.indexOf(by),
    budget: budgetArg('options.budget', o.budget, 100000000),
    samples: budgetArg('options.samples', o.samples, 1000000),
    seed: o.seed ?? Math.floor(Math.random() * 0x80000000),
    json: o.json !== false,
  };
  if (!Number.isSafeInteger(a.seed) || a.seed < 0) badArgument('options.seed', 'ni celo stevilo 0..9007199254740991');
  if (name === referenceName && !sameBytes(a.source, a.reference))
    throw new BadArgument(`Dve datoteki z imenom "${name}" se razlikujeta.\n`);
  return a;
}

function writeInput(mod, name, bytes) {
  mod.FS.writeFile(IO + name, bytes);
}

// An absent list leaves no file, so the module sees the list as absent.
function writeList(mod, name, bytes) {
  try {
    mod.FS.unlink(IO + name);
  } catch (e) {
    // none from the last call
  }
  if (bytes !== null) writeInput(mod, name, bytes);
}

function errorResult(message) {
  return makeResult(2, new Uint8Array(0), encoder.encode(message), false);
}

// Empties the working folder.
function clearWork(mod) {
  const FS = mod.FS;
  const remove = (path) => {
    for (const entry of FS.readdir(path)) {
      if (entry === '.' || entry === '..') continue;
      const full = path + entry;
      if (FS.isDir(FS.stat(full).mode)) {
        remove(full + '/');
        FS.rmdir(full);
      } else {
        FS.unlink(full);
      }
    }
  };
  remove(WORK);
}

function writeWorkFile(mod, name, bytes) {
  const FS = mod.FS;
  const parts = name.split('/');
  let dir = WORK;
  for (const part of parts.slice(0, -1)) {
    dir += part + '/';
    try {
      FS.mkdir(dir);
    } catch (e) {
      // there already
    }
  }
  FS.writeFile(WORK + name, bytes);
}

// The program under its name and the two lists, for one call (programArgs).
function writeProgram(mod, a) {
  clearWork(mod);
  writeWorkFile(mod, a.name, a.source);
  writeInput(mod, 'name', encoder.encode(a.name));
  writeList(mod, 'init', a.init);
  writeList(mod, 'print', a.print);
}

// The cases and the programs of one test() call (testArgs).
function writePrograms(mod, a) {
  clearWork(mod);
  writeWorkFile(mod, a.casesName, a.cases);
  for (const [name, bytes] of a.files) if (bytes !== null) writeWorkFile(mod, name, bytes);
  writeInput(mod, 'cases-name', encoder.encode(a.casesName));
  writeInput(mod, 'programs', encoder.encode(a.names.join('\n')));
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// v as an integer in lo..hi; lo for anything that is no number.
function clampInt(v, lo, hi) {
  let n;
  try {
    n = Math.trunc(Number(v));
  } catch {
    return lo;
  }
  if (!Number.isFinite(n)) return lo;
  return Math.max(lo, Math.min(hi, n));
}

// A debugger's count, step or line: a whole number from lo, or its digits.
function countArg(what, value, lo = 1) {
  const n = typeof value === 'string' && /^[0-9]+$/.test(value) ? Number(value) : value;
  if (Number.isInteger(n) && n >= lo && n <= Number.MAX_SAFE_INTEGER) return n;
  throw new BadArgument(`Neveljaven argument ${what}: ${JSON.stringify(textArg(what, value, String))}.\n`);
}

// A continue's block: null/undefined for none, or a count of steps.
function blockArg(block) {
  return block === null || block === undefined ? -1 : countArg('block', block);
}

// The inputs of a breakpoint's setting: its place and condition (absent: none).
function placeArgs(at, condition) {
  return {
    place: textArg('lineOrLabel', at),
    condition: condition === null || condition === undefined ? null : textArg('condition', condition),
  };
}

// The input of a watch's or a register's setting: the register's name.
function regArgs(reg) {
  return { register: encoder.encode(regArg(reg)) };
}

function regArg(reg) {
  return typeof reg === 'number' ? `r${reg}` : textArg('reg', reg, String);
}

function readBytes(mod, path) {
  try {
    return mod.FS.readFile(path);
  } catch (e) {
    return new Uint8Array(0);
  }
}

// The NUL-terminated string at `at` in the module's memory; null for 0.
function cString(mod, at) {
  if (!at) return null;
  let end = at;
  while (mod.HEAPU8[end] !== 0) end++;
  return decoder.decode(mod.HEAPU8.subarray(at, end));
}

function readText(mod, path) {
  return decoder.decode(readBytes(mod, path));
}

function collect(mod, status, json) {
  return makeResult(status, mod.plavecOut.bytes(), mod.plavecErr.bytes(), json);
}

// Decoding waits until a text is asked for: a trace may be large and read
// only as bytes.
function makeResult(status, stdoutBytes, stderrBytes, json) {
  let out = null;
  let err = null;
  let parsed;
  return {
    status,
    stdoutBytes,
    stderrBytes,
    get stdout() {
      if (out === null) out = decoder.decode(stdoutBytes);
      return out;
    },
    get stderr() {
      if (err === null) err = decoder.decode(stderrBytes);
      return err;
    },
    get json() {
      if (parsed === undefined) {
        parsed = null;
        if (json && stdoutBytes.length > 0) {
          try {
            parsed = JSON.parse(decoder.decode(stdoutBytes));
          } catch (e) {
            parsed = null;
          }
        }
      }
      return parsed;
    },
  };
}
