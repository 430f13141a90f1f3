/*
 * Runs a terminal debugger over one Machine: a typed line is split into a command name and an
 * argument, looked up in a table, and handed to a method that moves the run or prints from it.
 * Forward steps and register settings each push an undo record, and moving back pops them newest
 * first, so the registers, the instruction index, the step count and the undo stack must change
 * together. After a move the session shows the trace line of the last step, then a reason to stop
 * if there is one, then the next source line. Register arrays are indexed from 1, with entry 0
 * unused.
 */
#include "lab/analysis/DebugSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <span>

#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"
#include "lab/common/sourceLines.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "machine/runSteps.h"
#include "parse/CharReader.h"
#include "parse/parseProgram.h"
#include "run/regList.h"

namespace {

constexpr size_t SHOWN_LINE_MAX = 200;  // longer source lines are cut for showing
constexpr int LIST_AROUND = 5;          // instructions listed before and after the next one
constexpr int REGISTERS_A_ROW = 8;      // in the listing of all registers

// An empty text is refused here, which is what later turns away a lone sign in a value.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return isDigit(static_cast<unsigned char>(c)); });
}

// Digits as a number, false past `max` (which is far below overflow).
bool readDecimal(std::string_view s, int64_t max, int64_t& n) {
  if (!allDigits(s)) return false;
  n = 0;
  for (char c : s) {
    n = n * 10 + (c - '0');
    // The bound is tested after each digit, so a long text ends at the first excess. With max 999,
    // "1000" grows 1, 10, 100, 1000 and is refused at its last digit. On refusal n holds the
    // partial number and must not be used.
    if (n > max) return false;
  }
  return true;
}

// A register's value: an optional sign and digits, within 32 bits. Unlike the
// simulator's lists, which wrap, a value outside is refused.
bool readValue(std::string_view s, int32_t& v) {
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  int64_t n = 0;
  // A minus sign adds one to the bound, since the negative range is one longer: "-2147483648"
  // passes, while "2147483648" and "+2147483648" are refused.
  if (!readDecimal(s, int64_t{INT32_MAX} + negative, n)) return false;
  // The sign is applied while n still has 64 bits, because 2147483648 has no positive 32-bit form.
  v = static_cast<int32_t>(negative ? -n : n);
  return true;
}

}  // namespace

std::vector<std::string> readInstructionLines(const char* path, const Machine& machine) {
  std::string bytes, message;
  readSource(path, bytes, message);
  return instructionLines(bytes, machine);
}

// Walks the source lines and the instructions side by side, which relies on the instructions being
// in the order of their lines, at most one to a line. The result has nInst entries; one whose line
// is not met stays empty.
std::vector<std::string> instructionLines(std::string_view sourceBytes, const Machine& machine) {
  std::vector<std::string> text(static_cast<size_t>(machine.nInst));
  // Without instructions the callback below would read inst[0], which does not exist.
  if (machine.nInst == 0) return text;
  int32_t next = 0;  // the next instruction whose line is still to come
  forEachSourceLine(sourceBytes, SHOWN_LINE_MAX, [&](int64_t lineNo, const std::string& line, bool cut) {
    if (machine.inst[next].line != lineNo) return true;
    TerminalStyle oneByteAColumn;
    oneByteAColumn.oneColumn = true;
    oneByteAColumn.tab = TerminalStyle::Tab::Blank;
    std::string& shown = text[static_cast<size_t>(next++)];
    shown = shownAtTerminal(trimmed(line), oneByteAColumn);
    if (cut) shown += " ...";
    // Ends the walk once the last instruction has its text; another call would look at inst[next]
    // past the last one.
    return next < machine.nInst;
  });
  return text;
}

DebugSession::DebugSession(Machine& machine, const bool* shown, std::vector<std::string> text,
                           std::FILE* outStream)
    : m(machine),
      lineText(std::move(text)),
      out(outStream),
      breakAt(static_cast<size_t>(machine.nInst) + 1, false) {
  // The flags are copied before the trace writer is made from them. The caller's array must hold
  // MAX_REG + 1 flags.
  std::copy(shown, shown + MAX_REG + 1, showReg);
  trace = std::make_unique<TraceWriter>(out, m, showReg);
  // Gives every instruction an entry, so a caller's shorter list leaves empty texts instead of an
  // index out of range.
  lineText.resize(static_cast<size_t>(m.nInst));
}

// The table of commands. Their order is the help's.
const DebugSession::Command DebugSession::COMMANDS[] = {
    {{"s", "step", "n", "next"}, Command::MAYBE, Command::NO_WORDS, true,
     &DebugSession::stepCommand, "s, step, n, next [N]", "naredi N korakov (privzeto 1)"},
    {{"rs", "back"}, Command::MAYBE, Command::NO_WORDS, true, &DebugSession::backCommand,
     "rs, back [N]", "razveljavi N korakov ali nastavitev (privzeto 1)"},
    {{"c", "continue"}, Command::NOTHING, Command::NO_WORDS, true,
     &DebugSession::continueCommand, "c, continue",
     "tece do prelomne tocke, spremembe opazovanega\n"
     "registra, konca programa ali meje korakov (Ctrl-C ustavi)"},
    {{"rc", "reverse-continue"}, Command::NOTHING, Command::NO_WORDS, true,
     &DebugSession::reverseContinueCommand, "rc, reverse-continue",
     "enako, nazaj, najvec do zacetka"},
    {{"b", "break"}, Command::SOMETHING, Command::PLACES, false, &DebugSession::breakCommand,
     "b, break VRSTICA|LABELA", "ustavi pred to vrstico"},
    {{"d", "delete"}, Command::SOMETHING, Command::PLACES, false, &DebugSession::deleteCommand,
     "d, delete VRSTICA|LABELA", "odstrani prelomno tocko"},
    {{"w", "watch"}, Command::SOMETHING, Command::REGISTERS, false, &DebugSession::watchCommand,
     "w, watch rN|IME", "ustavi, ko se register spremeni"},
    {{"unwatch"}, Command::SOMETHING, Command::REGISTERS, false, &DebugSession::unwatchCommand,
     "unwatch rN|IME", "ne opazuj vec registra"},
    {{"p", "print"}, Command::MAYBE, Command::REGISTERS, false, &DebugSession::printCommand,
     "p, print [rN|IME ...|*]", "izpise registre, brez argumenta registre v sledi,\n"
     "z * vseh 256"},
    {{"display"}, Command::MAYBE, Command::REGISTERS, false, &DebugSession::displayCommand,
     "display [rN|IME ...]", "doda registre v sled; brez argumenta pove, kateri so"},
    {{"undisplay"}, Command::MAYBE, Command::REGISTERS, false, &DebugSession::undisplayCommand,
     "undisplay [rN|IME ...]", "odstrani registre iz sledi; brez argumenta vse"},
    {{"i", "info"}, Command::SOMETHING, Command::INFO_TOPICS, false, &DebugSession::infoCommand,
     "i, info b|w|r|display", "izpise prelomne tocke (breakpoints), opazovane\n"
     "registre (watch), vse registre (registers) ali\n"
     "registre v sledi (display)"},
    {{"set"}, Command::SOMETHING, Command::REGISTERS, false, &DebugSession::setCommand,
     "set rN=V", "nastavi register (tudi to razveljavi back)"},
    {{"l", "list"}, Command::MAYBE, Command::PLACES, false, &DebugSession::listCommand,
     "l, list [VRSTICA|LABELA]", "izpise program okoli naslednje ali te vrstice;\n"
     "l znova nadaljuje"},
    {{"goto"}, Command::SOMETHING, Command::NO_WORDS, false, &DebugSession::gotoCommand,
     "goto KORAK", "pojdi na stanje po toliko korakih, naprej ali nazaj"},
    {{"h", "help"}, Command::NOTHING, Command::NO_WORDS, false, &DebugSession::helpCommand,
     "h, help", "izpise to pomoc"},
    {{"q", "quit"}, Command::NOTHING, Command::NO_WORDS, false, &DebugSession::quitCommand,
     "q, quit", "konca"},
};
const size_t DebugSession::N_COMMANDS = std::size(DebugSession::COMMANDS);

namespace {

// Names must match in full; a mere beginning of a name finds nothing. Rows with fewer names than
// slots leave null slots, which are skipped.
const DebugSession::Command* findCommand(std::string_view name) {
  for (const DebugSession::Command& c : std::span(DebugSession::COMMANDS, DebugSession::N_COMMANDS))
    for (const char* n : c.names)
      if (n != nullptr && name == n) return &c;
  return nullptr;
}

// The topics of info, each with its short forms.
struct InfoTopic {
  // Unused slots are null, so loops over the names must test for it. The first name is the one
  // offered as a completion.
  const char* names[3];
};
// The position of a topic here is its case number in infoCommand, so both must be changed
// together.
constexpr InfoTopic INFO_TOPICS[] = {
    {{"breakpoints", "break", "b"}},
    {{"watch", "w", nullptr}},
    {{"registers", "r", nullptr}},
    {{"display", nullptr, nullptr}},
};

}  // namespace

// Adds the line end itself. Text typed by the user or taken from the program may only be passed as
// an argument, never as the format, since a percent sign in it would be read as a conversion.
void DebugSession::message(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fputc('\n', out);
}

bool DebugSession::written() {
  // The trace writer is flushed into the stream before the stream itself is. The error flag of a
  // stream stays set, so an earlier failed write is reported too.
  return trace->flush() && std::fflush(out) == 0 && !std::ferror(out);
}

std::string DebugSession::nameOf(int r) const {
  return displayName(m, r);
}

void DebugSession::start() {
  showState();
}

// Steps forwards at most maxSteps times, and never past the step limit. When
// stopping, a run also stops before a line with a breakpoint and after a step
// that changed a watched register; both say so. An interrupt stops any run.
bool DebugSession::stopsAt(int32_t at) const {
  // The condition is asked only where a breakpoint is set, and without one every breakpoint stops.
  // An index of nInst is allowed here, as breakAt has one entry more than there are instructions.
  return breakAt[static_cast<size_t>(at)] && (!breakCondition || breakCondition(at));
}

void DebugSession::forward(int64_t maxSteps, bool stopping) {
  // Cuts the request to what the limit leaves: with a limit of 1000 and 990 steps done, 50 becomes
  // 10. It also lets continue simply pass the whole limit.
  maxSteps = std::min(maxSteps, stepLimit - stepNo);
  int changed = 0;
  int32_t before = 0;
  bool stopped = false, atBreak = false;
  int64_t done = runSteps(m, maxSteps, [&](const StepEvent& e) {
    const Instruction& in = m.inst[e.at];
    // Recorded before any of the returns below, so that a step that ends the run can be undone
    // like the others. The jump flag is kept because the trace line may have to be written again
    // after later steps are undone.
    undo.push_back(UndoRecord{e.at, e.oldValue, static_cast<uint16_t>(in.op1),
                              m.jumped ? UndoRecord::JUMPED_STEP : UndoRecord::STEP});
    // Tested before `stopping`, so plain steps and goto can be interrupted as well.
    if (interrupted()) {
      stopped = true;
      return false;
    }
    if (!stopping) return true;
    // Compares values, so a step that writes the value the register already had does not stop the
    // run. A watched change also wins over a breakpoint on the next line, because it returns
    // first.
    if (watched[in.op1] && m.reg[in.op1] != e.oldValue) {
      changed = in.op1;
      before = e.oldValue;
      return false;
    }
    // Looks at the instruction that comes next, after a step is done. A run that starts on a
    // breakpoint therefore leaves it instead of stopping there again. The end has no instruction
    // to stop before.
    atBreak = m.ip != m.nInst && stopsAt(m.ip);
    return !atBreak;
  });
  // The count is brought up to date only after the run; while it goes on, the undo stack is ahead
  // of stepNo.
  stepNo += done;
  showTraceLine();
  // The end is named before the limit when the last allowed step also ends the program. A watched
  // change or a breakpoint replaces this reason below.
  stop = Stop{m.ip == m.nInst        ? StopReason::End
              : stepNo == stepLimit ? StopReason::Limit
                                    : StopReason::Step};
  // Zero means no watched change, which works because registers are numbered from 1.
  if (changed != 0) {
    stop = Stop{StopReason::Watch, changed, before, m.reg[changed]};
    message("%s se je spremenil z %d na %d.", nameOf(changed).c_str(), before, m.reg[changed]);
  } else if (atBreak) {
    stop = Stop{StopReason::Breakpoint};
    message("Ustavljeno na prelomni tocki v vrstici %" PRId64 ".", m.inst[m.ip].line);
  } else if (stopped && m.ip != m.nInst) {
    message("Prekinjeno po %s.", stepsLocative(stepNo).c_str());
  }
  showNext();
}

// Needs a record on the stack; the callers check. Records hold only the one register changed and
// the index before it, so they are right only when undone newest first. A setting was not a step
// and leaves stepNo alone. m.jumped is not restored here but in traceLineTo.
void DebugSession::undoOne() {
  UndoRecord r = undo.back();
  undo.pop_back();
  m.reg[r.reg] = r.oldValue;
  m.ip = r.ip;
  if (r.kind != UndoRecord::SET) --stepNo;
}

// Counts records, not steps: a setting takes one of them. The caller must not ask for more than
// the stack holds.
void DebugSession::backward(int64_t records) {
  for (int64_t i = 0; i < records; ++i) undoOne();
  stop = Stop{StopReason::Step};
  showState();
}

// Undoes until the change just undone was one of a watched register, the next
// line has a breakpoint, the run is back at its start, or an interrupt comes.
void DebugSession::reverseContinue() {
  while (!undo.empty()) {
    UndoRecord r = undo.back();
    // Read before the undo overwrites it. The message tells the change in the forward direction:
    // undoing a step that took r3 from 5 to 8 says from 5 to 8, though r3 now holds 5.
    int32_t now = m.reg[r.reg];
    undoOne();
    if (watched[r.reg] && now != r.oldValue) {
      stop = Stop{StopReason::Watch, r.reg, r.oldValue, now};
      showTraceLine();
      message("Tu se %s spremeni z %d na %d.", nameOf(r.reg).c_str(), r.oldValue, now);
      showNext();
      return;
    }
    // Undoing a setting does not move the run, so without this test a setting made while standing
    // on a breakpoint would make the run stop on that same line at once.
    if (r.kind != UndoRecord::SET && stopsAt(m.ip)) {
      stop = Stop{StopReason::Breakpoint};
      showTraceLine();
      message("Ustavljeno na prelomni tocki v vrstici %" PRId64 ".", m.inst[m.ip].line);
      showNext();
      return;
    }
    // When the interrupt comes with the last record, the loop ends by itself and the start is
    // reported instead.
    if (interrupted() && !undo.empty()) {
      stop = Stop{StopReason::Step};
      showTraceLine();
      message("Prekinjeno po %s.", stepsLocative(stepNo).c_str());
      showNext();
      return;
    }
  }
  stop = Stop{StopReason::Start};
  showTraceLine();
  message("Na zacetku.");
  showNext();
}

void DebugSession::goTo(int64_t target) {
  // Undoes until the count fits, taking along settings made after later steps. Settings made at
  // the target step itself stay: with a setting after step 5 and the run at step 8, goto 5 undoes
  // three steps and keeps it.
  if (target <= stepNo) {
    while (stepNo > target) undoOne();
    stop = Stop{StopReason::Step};
    showState();
    return;
  }
  // Breakpoints and watched registers are passed over on the way.
  forward(target - stepNo, false);
  // Only an early end is explained here; an interrupt has already been reported by forward.
  if (stepNo < target && m.ip == m.nInst)
    message("Korak %" PRId64 " ni mogoc: program se konca ze po %s.", target,
            stepsLocative(stepNo).c_str());
}

void DebugSession::showState() {
  showTraceLine();
  showNext();
}

// The trace line of the last step done, exactly as the simulator writes it,
// with the registers as they are now; at the start, the line of starting values.
void DebugSession::showTraceLine() {
  traceLineTo(*trace);
}

void DebugSession::writeTraceLine(std::FILE* to) {
  // A writer of its own sends the line to another stream without disturbing the session's trace.
  TraceWriter writer(to, m, showReg);
  traceLineTo(writer);
}

void DebugSession::traceLineTo(TraceWriter& writer) {
  // Undoing and setting change registers without the writer's part, so it has to take their values
  // afresh before each line.
  writer.rereadValues();
  // Asks for the step count, not for an empty undo stack, since settings made before the first
  // step leave records there too.
  if (stepNo == 0) {
    if (m.nInst > 0) writer.writeInitial();
  } else {
    // Skips settings to reach the last step. One is there whenever stepNo is above 0, because each
    // step pushes one record and the count falls only when such a record is popped.
    auto last = std::find_if(undo.rbegin(), undo.rend(),
                             [](const UndoRecord& r) { return r.kind != UndoRecord::SET; });
    // After an undo the machine's flag would still be that of a step no longer done, so it is put
    // back from the record.
    m.jumped = last->kind == UndoRecord::JUMPED_STEP;
    // Steps are written from 0: after the first step stepNo is 1 and the line gets number 0. The
    // index is where that step stood, not where the run is now.
    writer.writeStep(stepNo - 1, last->ip);
  }
  writer.flush();
}

void DebugSession::showNext() {
  if (m.ip == m.nInst) {
    message("Program se je koncal po %s.", stepsLocative(stepNo).c_str());
    return;
  }
  if (stepNo == stepLimit) message("Dosezena je meja %" PRId64 " korakov.", stepLimit);
  message("-> %" PRId64 ": %s", m.inst[m.ip].line, lineText[static_cast<size_t>(m.ip)].c_str());
}

// The instructions around index `around`, or from listNext on when it is set.
void DebugSession::showList(int32_t around) {
  if (m.nInst == 0) {
    message("Program nima ukazov.");
    return;
  }
  // The index is held to the last instruction because an ended run stands at nInst. With 30
  // instructions, index 12 lists 7 to 17 and an ended run lists 24 to 29.
  int32_t first = listNext >= 0 ? listNext
                                : std::max(0, std::min(around, m.nInst - 1) - LIST_AROUND);
  if (first > m.nInst) {
    message("Ni vec vrstic.");
    return;
  }
  int32_t last = std::min(m.nInst - 1, first + 2 * LIST_AROUND);
  for (int32_t i = first; i <= last; ++i)
    message("%s%c %6" PRId64 "  %s", i == m.ip ? "->" : "  ",
            breakAt[static_cast<size_t>(i)] ? '*' : ' ', m.inst[i].line,
            lineText[static_cast<size_t>(i)].c_str());
  if (last == m.nInst - 1 && m.ip == m.nInst) message("-> (konec programa)");
  // nInst + 1 marks a listing that has reached the end, so the next plain list finds it above
  // nInst and says there are no more lines. Of 30 instructions, a list ending at 29 leaves 31, one
  // ending at 17 leaves 18.
  listNext = last + 1 == m.nInst ? m.nInst + 1 : last + 1;
}

void DebugSession::showRegisters(const bool* which) {
  bool any = false;
  for (int i = 1; i <= MAX_REG; ++i) {
    if (!which[i]) continue;
    std::fprintf(out, "%s%s=%d", any ? " " : "", nameOf(i).c_str(), m.reg[i]);
    any = true;
  }
  // After some registers the message is empty and serves only to end their line.
  message("%s", any ? "" : "Noben register ni izbran za izpis.");
}

void DebugSession::showAllRegisters() {
  // The line ends after r8, r16 and so on. The last row gets its end only if REGISTERS_A_ROW
  // divides MAX_REG.
  for (int i = 1; i <= MAX_REG; ++i)
    std::fprintf(out, "%s=%d%c", nameOf(i).c_str(), m.reg[i],
                 i % REGISTERS_A_ROW == 0 ? '\n' : ' ');
}

void DebugSession::showBreakpoints() {
  bool any = false;
  for (int32_t i = 0; i < m.nInst; ++i) {
    if (!breakAt[static_cast<size_t>(i)]) continue;
    message("Prelomna tocka v vrstici %" PRId64 ": %s", m.inst[i].line,
            lineText[static_cast<size_t>(i)].c_str());
    any = true;
  }
  if (!any) message("Ni prelomnih tock.");
}

std::string DebugSession::namesOf(const bool* which) const {
  std::string names;
  for (int i = 1; i <= MAX_REG; ++i)
    if (which[i]) names += (names.empty() ? "" : " ") + nameOf(i);
  return names;
}

void DebugSession::showWatched() {
  std::string names = namesOf(watched);
  if (names.empty())
    message("Ne opazujem nobenega registra.");
  else
    message("Opazujem: %s.", names.c_str());
}

void DebugSession::showShown() {
  std::string names = namesOf(showReg);
  if (names.empty())
    message("V sledi ni registrov.");
  else
    message("V sledi: %s.", names.c_str());
}

void DebugSession::showHelp() {
  std::fputs("Ukazi:\n", out);
  for (const Command& c : std::span(COMMANDS, N_COMMANDS)) {
    std::string_view help = c.help;
    std::fprintf(out, "  %-25s", c.usage);
    for (size_t end; (end = help.find('\n')) != std::string_view::npos;) {
      // The 27 blanks are the two before the usage and its 25 columns, so later lines of a help
      // text start under the first. The length is given because this part of the text is not ended
      // by a null.
      std::fprintf(out, " %.*s\n%27s", static_cast<int>(end), help.data(), "");
      help.remove_prefix(end + 1);
    }
    std::fprintf(out, " %.*s\n", static_cast<int>(help.size()), help.data());
  }
  std::fputs("Prazna vrstica ponovi zadnji premik (s, rs, c, rc).\n", out);
}

bool DebugSession::readCount(std::string_view arg, int64_t& n) {
  // Zero passes here: goto uses it for the start, while step and back refuse it themselves.
  if (readDecimal(arg, MAX_LAB_STEPS, n)) return true;
  message("Neveljavno stevilo: \"%s\".", echoed(arg).c_str());
  return false;
}

bool DebugSession::readRegister(std::string_view arg, int& r) {
  int64_t n = 0;
  // The form rN is tried before the display names. A number up to 999 but out of range, such as
  // r0, gets the range message; r1000 fails the bound and is looked up as a name instead.
  if (arg.size() >= 2 && (arg[0] == 'r' || arg[0] == 'R') && readDecimal(arg.substr(1), 999, n)) {
    if (n >= 1 && n <= MAX_REG) {
      r = static_cast<int>(n);
      return true;
    }
    message("Register zunaj r1..r%d: \"%s\".", MAX_REG, echoed(arg).c_str());
    return false;
  }
  int found = 0;
  for (int i = 1; i <= MAX_REG; ++i) {
    // The search goes on after a match, because a name shared by two registers must be refused
    // rather than taken for the first. r is written only on success.
    if (!m.regName[i] || nameOf(i) != arg) continue;
    if (found != 0) {
      message("Ime \"%s\" ima vec registrov (r%d, r%d ...); uporabite rN.", echoed(arg).c_str(),
              found, i);
      return false;
    }
    found = i;
  }
  if (found == 0) {
    message("Ni registra \"%s\".", echoed(arg).c_str());
    return false;
  }
  r = found;
  return true;
}

// Registers separated by blanks, marked in which (of MAX_REG + 1 flags). A
// display name may hold blanks itself: the whole text that is one register's
// name is that register.
bool DebugSession::readRegisters(std::string_view args, bool* which) {
  std::fill(which, which + MAX_REG + 1, false);
  int named = 0, names = 0;
  for (int i = 1; i <= MAX_REG; ++i)
    if (m.regName[i] && nameOf(i) == args && names++ == 0) named = i;
  // With no match, or more than one, the text is read word by word, and readRegister reports what
  // is wrong.
  if (names == 1) {
    which[named] = true;
    return true;
  }
  while (!(args = trimmed(args)).empty()) {
    size_t end = 0;
    while (end < args.size() && !isWhiteSpace(static_cast<unsigned char>(args[end]))) ++end;
    int r = 0;
    // On failure the flags may be partly marked, so callers must not use them.
    if (!readRegister(args.substr(0, end), r)) return false;
    which[r] = true;
    args.remove_prefix(end);
  }
  return true;
}

bool DebugSession::readInstruction(std::string_view arg, int32_t& at) {
  int64_t lineNo = 0;
  // Digits alone are a line number; anything else is taken for a label.
  if (allDigits(arg)) {
    const Instruction* begin = m.inst.get();
    const Instruction* end = begin + m.nInst;
    const Instruction* in =
        readDecimal(arg, INT64_MAX / 10, lineNo)
            ? std::lower_bound(begin, end, lineNo,
                               [](const Instruction& i, int64_t l) { return i.line < l; })
            : end;
    if (in != end && in->line == lineNo) {
      at = static_cast<int32_t>(in - m.inst.get());
      return true;
    }
    message("V vrstici %s ni ukaza.", echoed(arg).c_str());
    return false;
  }
  std::string name(arg);
  Label* label = name.size() <= static_cast<size_t>(MAX_LABEL_LEN) && isLabelName(name.c_str())
                     ? m.labels.find(name.c_str(), false)
                     : nullptr;
  // A negative index means the label is known but stands at no instruction.
  if (label != nullptr && label->inst >= 0) {
    at = label->inst;
    return true;
  }
  message("Ni labele \"%s\".", echoed(arg).c_str());
  return false;
}

// Moving forwards needs a next line and room below the step limit.
bool DebugSession::canGoOn() {
  if (m.ip == m.nInst)
    message("Program se je ze koncal, po %s.", stepsLocative(stepNo).c_str());
  else if (stepNo == stepLimit)
    message("Dosezena je meja %" PRId64 " korakov; naprej ne gre.", stepLimit);
  else
    return true;
  return false;
}

void DebugSession::quitCommand(std::string_view) {
  quitting = true;
}

void DebugSession::helpCommand(std::string_view) {
  showHelp();
}

void DebugSession::stepCommand(std::string_view arg) {
  int64_t n = 1;
  if (!arg.empty() && !readCount(arg, n)) return;
  if (n == 0)
    message("Stevilo korakov mora biti vsaj 1.");
  else if (canGoOn())
    forward(n, false);
}

void DebugSession::backCommand(std::string_view arg) {
  int64_t n = 1;
  if (!arg.empty() && !readCount(arg, n)) return;
  if (n == 0)
    message("Stevilo korakov mora biti vsaj 1.");
  else if (undo.empty())
    message("Smo na zacetku; nazaj ne gre.");
  else if (static_cast<uint64_t>(n) > undo.size())
    message("Nazaj gre le se %s.", stepsText(static_cast<int64_t>(undo.size())).c_str());
  else
    backward(n);
}

void DebugSession::continueCommand(std::string_view) {
  if (canGoOn()) forward(stepLimit, true);
}

void DebugSession::reverseContinueCommand(std::string_view) {
  if (undo.empty())
    message("Smo na zacetku; nazaj ne gre.");
  else
    reverseContinue();
}

void DebugSession::setBreak(std::string_view arg, bool set) {
  int32_t at = 0;
  if (!readInstruction(arg, at)) return;
  int64_t line = m.inst[at].line;
  if (breakAt[static_cast<size_t>(at)] == set) {
    if (set)
      message("Prelomna tocka v vrstici %" PRId64 " je ze postavljena.", line);
    else
      message("V vrstici %" PRId64 " ni prelomne tocke.", line);
    return;
  }
  breakAt[static_cast<size_t>(at)] = set;
  if (set)
    message("Prelomna tocka v vrstici %" PRId64 ".", line);
  else
    message("Prelomna tocka v vrstici %" PRId64 " je odstranjena.", line);
}

void DebugSession::breakCommand(std::string_view arg) {
  setBreak(arg, true);
}

void DebugSession::deleteCommand(std::string_view arg) {
  setBreak(arg, false);
}

void DebugSession::setWatch(std::string_view arg, bool set) {
  int r = 0;
  if (!readRegister(arg, r)) return;
  watched[r] = set;
  message(set ? "Opazujem %s." : "Ne opazujem vec %s.", nameOf(r).c_str());
}

void DebugSession::watchCommand(std::string_view arg) {
  setWatch(arg, true);
}

void DebugSession::unwatchCommand(std::string_view arg) {
  setWatch(arg, false);
}

void DebugSession::printCommand(std::string_view arg) {
  if (arg == "*") {
    showAllRegisters();
    return;
  }
  bool which[MAX_REG + 1];
  if (arg.empty())
    showRegisters(showReg);
  else if (readRegisters(arg, which))
    showRegisters(which);
}

// Changes which registers the trace lines show; the lines stay the simulator's
// for the registers shown, so the writer is made anew.
void DebugSession::setShown(std::string_view arg, bool shown) {
  // Left unset at first: both ways below fill all of it before it is read.
  bool which[MAX_REG + 1];
  if (arg.empty())
    std::fill(which, which + MAX_REG + 1, true);
  else if (!readRegisters(arg, which))
    return;
  // Only the marked registers change; the others keep their flag.
  for (int i = 1; i <= MAX_REG; ++i)
    if (which[i]) showReg[i] = shown;
  // Lines the old writer still holds must reach the stream before it is replaced.
  trace->flush();
  trace = std::make_unique<TraceWriter>(out, m, showReg);
  showShown();
}

void DebugSession::displayCommand(std::string_view arg) {
  if (arg.empty())
    showShown();
  else
    setShown(arg, true);
}

void DebugSession::undisplayCommand(std::string_view arg) {
  setShown(arg, false);
}

void DebugSession::infoCommand(std::string_view arg) {
  // Stays -1 for an unknown topic, which leads to the usage message.
  int topic = -1;
  for (size_t t = 0; t < std::size(INFO_TOPICS); ++t)
    for (const char* n : INFO_TOPICS[t].names)
      if (n != nullptr && arg == n) topic = static_cast<int>(t);
  switch (topic) {
    case 0:
      showBreakpoints();
      break;
    case 1:
      showWatched();
      break;
    case 2:
      showAllRegisters();
      break;
    case 3:
      showShown();
      break;
    default:
      message("Uporaba: info breakpoints|watch|registers|display.");
  }
}

void DebugSession::setCommand(std::string_view arg) {
  // Only the first equals sign divides the text, and blanks around it are dropped, so "r3 = -5"
  // works like "r3=-5".
  size_t eq = arg.find('=');
  int r = 0;
  if (eq == std::string_view::npos) {
    message("Uporaba: set rN=V.");
    return;
  }
  std::string_view value = trimmed(arg.substr(eq + 1));
  if (!readRegister(trimmed(arg.substr(0, eq)), r)) return;
  int32_t v = 0;
  if (!readValue(value, v)) {
    message("Neveljavna vrednost: \"%s\".", echoed(value).c_str());
    return;
  }
  // The old value is recorded before it is overwritten. The index is the present one, so undoing
  // the setting leaves the run where it stands.
  undo.push_back(UndoRecord{m.ip, m.reg[r], static_cast<uint16_t>(r), UndoRecord::SET});
  m.reg[r] = v;
  message("r%d := %d", r, v);
}

void DebugSession::listCommand(std::string_view arg) {
  int32_t around = m.ip;
  if (!arg.empty()) {
    if (!readInstruction(arg, around)) return;
    // A place given by the user starts a new listing instead of going on from the last.
    listNext = -1;
  }
  showList(around);
  // Tells execute to keep listNext; after another command, or a list that failed to find its
  // place, the listing starts afresh.
  listing = true;
}

void DebugSession::gotoCommand(std::string_view arg) {
  int64_t target = 0;
  if (!readCount(arg, target)) return;
  if (target > stepLimit)
    message("Korak mora biti med 0 in %" PRId64 ".", stepLimit);
  else
    goTo(target);
}

bool DebugSession::execute(std::string_view line) {
  line = trimmed(line);
  std::string repeated;
  if (line.empty()) {
    if (lastMove.empty()) return true;
    // A copy is needed because line becomes a view of this text and is assigned to lastMove
    // further down, which would otherwise be assigned from itself.
    repeated = lastMove;
    line = repeated;
  }
  size_t space = 0;
  while (space < line.size() && !isWhiteSpace(static_cast<unsigned char>(line[space]))) ++space;
  std::string_view name = line.substr(0, space);
  std::string_view arg = trimmed(line.substr(space));
  const Command* c = findCommand(name);
  listing = false;
  if (c == nullptr)
    message("Neznan ukaz \"%s\"; ukaze izpise help.", echoed(name).c_str());
  else if (c->takes == Command::NOTHING && !arg.empty())
    message("Ukaz %s nima argumentov.", c->names[0]);
  else if (c->takes == Command::SOMETHING && arg.empty())
    message("Ukaz %s potrebuje argument.", c->names[0]);
  else {
    // The whole line is kept, count included, so an empty line after "s 5" does five more steps.
    // It is kept before the command runs, even if its count is then refused.
    if (c->moves) lastMove = line;
    (this->*(c->run))(arg);
  }
  if (!listing) listNext = -1;
  // Cleared after the command, so an interrupt that came too late for it does not stop the next
  // run.
  if (interrupt != nullptr) *interrupt = 0;
  return !quitting;
}

std::vector<std::string> DebugSession::completions(std::string_view line) const {
  // The word being completed runs from the last blank to the end of the line and may be empty, in
  // which case everything that fits the place is offered.
  size_t wordStart = line.size();
  while (wordStart > 0 && !isWhiteSpace(static_cast<unsigned char>(line[wordStart - 1])))
    --wordStart;
  std::string_view word = line.substr(wordStart);
  std::string_view before = trimmed(line.substr(0, wordStart));
  std::vector<std::string> words;
  auto offer = [&](std::string_view w) {
    // The same word can come from two sources, such as a display name equal to rN, and is listed
    // once. The order of offering is kept.
    if (w.substr(0, word.size()) == word && std::find(words.begin(), words.end(), w) == words.end())
      words.emplace_back(w);
  };
  if (before.empty()) {
    for (const Command& c : std::span(COMMANDS, N_COMMANDS))
      for (const char* n : c.names)
        if (n != nullptr) offer(n);
    return words;
  }
  size_t space = 0;
  while (space < before.size() && !isWhiteSpace(static_cast<unsigned char>(before[space])))
    ++space;
  const Command* c = findCommand(before.substr(0, space));
  // After an unknown command there is nothing to tell which words fit.
  if (c == nullptr) return words;
  switch (c->completes) {
    case Command::NO_WORDS:
      break;
    case Command::PLACES:
      for (int32_t i = 0; i < m.nInst; ++i)
        if (m.inst[i].label != nullptr) offer(m.inst[i].label->name);
      break;
    case Command::REGISTERS:
      for (int r = 1; r <= MAX_REG; ++r) {
        if (m.regName[r] && !m.regName[r]->empty()) offer(nameOf(r));
        offer(registerName(r));
      }
      break;
    case Command::INFO_TOPICS:
      for (const InfoTopic& t : INFO_TOPICS) offer(t.names[0]);
      break;
  }
  return words;
}
