/*
 * Turns command lines into moves and queries on a Debugger and prints the answers in Slovene to
 * one stream. execute() splits a line into a name and an argument, looks the name up in COMMANDS,
 * checks whether an argument fits, and calls the member function stored in the row. Commands that
 * move the run hand the resulting Stop to showMove(), which prints a trace line, the reason for
 * the stop and the next instruction. The trace writer works from showReg, so both change together
 * in setShown(). State that lasts between commands is small: the last move for repeating, and the
 * place where a further listing goes on.
 */
#include "lab/debugger/DebugConsole.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <span>

#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"
#include "lab/common/places.h"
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

}  // namespace

std::vector<std::string> readInstructionLines(const char* path, const Machine& machine) {
  std::string bytes, message;
  readSource(path, bytes, message);
  return instructionLines(bytes, machine);
}

std::vector<std::string> instructionLines(std::string_view sourceBytes, const Machine& machine) {
  // One entry per instruction, in instruction order. An instruction whose line never comes up in
  // the source keeps an empty text, so indexing by instruction still works.
  std::vector<std::string> text(static_cast<size_t>(machine.nInst));
  // The callback below reads machine.inst[next] before anything else, so a program without
  // instructions has to leave here.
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
    // False ends the scan once the last instruction has its text; going on would read past the
    // instructions in the test above.
    return next < machine.nInst;
  });
  return text;
}

// `shown` must point at MAX_REG + 1 flags. They are copied before the trace writer is made, since
// the writer is given this object's own array and not the caller's.
DebugConsole::DebugConsole(Machine& machine, const bool* shown, std::vector<std::string> text,
                           std::FILE* outStream)
    : m(machine), dbg(machine), lineText(std::move(text)), out(outStream) {
  std::copy(shown, shown + MAX_REG + 1, showReg);
  trace = std::make_unique<TraceWriter>(out, m, showReg);
  // A list that is too short is filled up with empty texts, so lineText can be indexed by any
  // instruction without a check.
  lineText.resize(static_cast<size_t>(m.nInst));
  // The terminal says nothing of loops: the run's own proof is plavec-lab run's.
  dbg.setProveLoops(false);
}

// The console and the Debugger share the one flag: the Debugger looks at it during a run, and
// execute() sets it back to 0 when the command is over.
void DebugConsole::interruptWith(volatile std::sig_atomic_t* flag) {
  interrupt = flag;
  dbg.interruptWith(flag);
}

// The table of commands. Their order is the help's.
const DebugConsole::Command DebugConsole::COMMANDS[] = {
    {{"s", "step", "n", "next"}, Command::MAYBE, Command::NO_WORDS, true,
     &DebugConsole::stepCommand, "s, step, n, next [N]", "naredi N korakov (privzeto 1)"},
    {{"rs", "back"}, Command::MAYBE, Command::NO_WORDS, true, &DebugConsole::backCommand,
     "rs, back [N]", "razveljavi N korakov ali nastavitev (privzeto 1)"},
    {{"c", "continue"}, Command::NOTHING, Command::NO_WORDS, true,
     &DebugConsole::continueCommand, "c, continue",
     "tece do prelomne tocke, spremembe opazovanega\n"
     "registra, konca programa ali meje korakov (Ctrl-C ustavi)"},
    {{"rc", "reverse-continue"}, Command::NOTHING, Command::NO_WORDS, true,
     &DebugConsole::reverseContinueCommand, "rc, reverse-continue",
     "enako, nazaj, najvec do zacetka"},
    {{"b", "break"}, Command::SOMETHING, Command::PLACES, false, &DebugConsole::breakCommand,
     "b, break VRSTICA|LABELA", "ustavi pred to vrstico"},
    {{"d", "delete"}, Command::SOMETHING, Command::PLACES, false, &DebugConsole::deleteCommand,
     "d, delete VRSTICA|LABELA", "odstrani prelomno tocko"},
    {{"w", "watch"}, Command::SOMETHING, Command::REGISTERS, false, &DebugConsole::watchCommand,
     "w, watch rN|IME", "ustavi, ko se register spremeni"},
    {{"unwatch"}, Command::SOMETHING, Command::REGISTERS, false, &DebugConsole::unwatchCommand,
     "unwatch rN|IME", "ne opazuj vec registra"},
    {{"p", "print"}, Command::MAYBE, Command::REGISTERS, false, &DebugConsole::printCommand,
     "p, print [rN|IME ...|*]", "izpise registre, brez argumenta registre v sledi,\n"
     "z * vseh 256"},
    {{"display"}, Command::MAYBE, Command::REGISTERS, false, &DebugConsole::displayCommand,
     "display [rN|IME ...]", "doda registre v sled; brez argumenta pove, kateri so"},
    {{"undisplay"}, Command::MAYBE, Command::REGISTERS, false, &DebugConsole::undisplayCommand,
     "undisplay [rN|IME ...]", "odstrani registre iz sledi; brez argumenta vse"},
    {{"i", "info"}, Command::SOMETHING, Command::INFO_TOPICS, false, &DebugConsole::infoCommand,
     "i, info b|w|r|display", "izpise prelomne tocke (breakpoints), opazovane\n"
     "registre (watch), vse registre (registers) ali\n"
     "registre v sledi (display)"},
    {{"set"}, Command::SOMETHING, Command::REGISTERS, false, &DebugConsole::setCommand,
     "set rN=V", "nastavi register (tudi to razveljavi back)"},
    {{"l", "list"}, Command::MAYBE, Command::PLACES, false, &DebugConsole::listCommand,
     "l, list [VRSTICA|LABELA]", "izpise program okoli naslednje ali te vrstice;\n"
     "l znova nadaljuje"},
    {{"goto"}, Command::SOMETHING, Command::NO_WORDS, false, &DebugConsole::gotoCommand,
     "goto KORAK", "pojdi na stanje po toliko korakih, naprej ali nazaj"},
    {{"h", "help"}, Command::NOTHING, Command::NO_WORDS, false, &DebugConsole::helpCommand,
     "h, help", "izpise to pomoc"},
    {{"q", "quit"}, Command::NOTHING, Command::NO_WORDS, false, &DebugConsole::quitCommand,
     "q, quit", "konca"},
};
// The header declares the table without a size, so users of it there and in the helpers below
// build a span from this count.
const size_t DebugConsole::N_COMMANDS = std::size(DebugConsole::COMMANDS);

namespace {

// Names match whole and case-sensitively, with no abbreviations beyond those in the table: "st" is
// not "step". Gives nullptr for an unknown name.
const DebugConsole::Command* findCommand(std::string_view name) {
  for (const DebugConsole::Command& c : std::span(DebugConsole::COMMANDS, DebugConsole::N_COMMANDS))
    for (const char* n : c.names)
      if (n != nullptr && name == n) return &c;
  return nullptr;
}

// The topics of info, each with its short forms.
struct InfoTopic {
  const char* names[3];
};
// The order is tied to the case numbers in infoCommand(), so a topic moved or inserted here has to
// be moved there too. The first name of a row is the one offered as a completion.
constexpr InfoTopic INFO_TOPICS[] = {
    {{"breakpoints", "break", "b"}},
    {{"watch", "w", nullptr}},
    {{"registers", "r", nullptr}},
    {{"display", nullptr, nullptr}},
};

}  // namespace

// Adds the line end itself, so formats carry none. Ready-made text is passed through "%s", because
// a '%' in it would otherwise be read as a conversion.
void DebugConsole::message(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fputc('\n', out);
}

// The trace writer is flushed before the stream, so that lines it still holds are part of what is
// checked.
bool DebugConsole::written() {
  return trace->flush() && std::fflush(out) == 0 && !std::ferror(out);
}

// The direction changes just the wording for a watched register. The values are in program order
// both ways: if a step took r1 from 3 to 7, going back over it also says from 3 to 7.
std::string stopText(const Debugger& d, const Stop& s, bool backwards) {
  std::string text;
  switch (s.reason) {
    case StopReason::Watch: {
      std::string name = displayName(d.machine(), s.reg);
      appendFormat(text, backwards ? "Tu se %s spremeni z %d na %d." : "%s se je spremenil z %d na %d.",
                   name.c_str(), s.before, s.after);
      break;
    }
    case StopReason::Breakpoint:
      appendFormat(text, "Ustavljeno na prelomni tocki v vrstici %" PRId64 ".", d.line());
      break;
    case StopReason::Interrupted:
      text = "Prekinjeno po " + stepsLocative(d.steps()) + ".";
      break;
    case StopReason::Start:
      text = "Na zacetku.";
      break;
    // The remaining reasons give no text here; the program's end and the step limit are told by
    // standingText() from where the run stands.
    default:
      break;
  }
  return text;
}

std::string standingText(const Debugger& d) {
  // The end is tested before the limit, so a program that finishes exactly on its last permitted
  // step is reported as finished.
  if (d.atEnd()) return "Program se je koncal po " + stepsLocative(d.steps()) + ".";
  if (d.atLimit()) return "Dosezena je meja " + std::to_string(d.stepLimit()) + " korakov.";
  return "";
}

std::string DebugConsole::nameOf(int r) const {
  return displayName(m, r);
}

void DebugConsole::start() {
  showState();
}

// What a move shows: its refusal, or the trace line where it stopped, why it
// stopped there, and the next line.
void DebugConsole::showMove(const Stop& s, bool backwards) {
  // A refused move has left the run where it was, so there is no new state to print.
  if (s.refused()) {
    message("%s", s.message.c_str());
    return;
  }
  showTraceLine();
  std::string why = stopText(dbg, s, backwards);
  if (!why.empty()) message("%s", why.c_str());
  showNext();
}

void DebugConsole::showState() {
  showTraceLine();
  showNext();
}

// The trace line of the last step done, exactly as the simulator writes it,
// with the registers as they are now; at the start, the line of starting values.
void DebugConsole::showTraceLine() {
  traceLineTo(*trace);
}

// Uses a writer of its own on the other stream, with the same shown registers, so the console's
// writer and its output are left alone.
void DebugConsole::writeTraceLine(std::FILE* to) {
  TraceWriter writer(to, m, showReg);
  traceLineTo(writer);
}

void DebugConsole::traceLineTo(TraceWriter& writer) {
  // Going back and setting a register change values without passing through the writer, so it
  // takes them afresh before it writes.
  writer.rereadValues();
  if (const UndoRecord* last = dbg.lastStep()) {
    // Undoing a step does not restore m.jumped, so it is set from the record of the step being
    // shown; otherwise the line could carry the jump state of a step since undone.
    m.jumped = last->kind == UndoRecord::JUMPED_STEP;
    // steps() counts finished steps while the trace numbers them from 0: after three steps, the
    // line shown is that of step 2, at the address where that step began.
    writer.writeStep(dbg.steps() - 1, last->ip);
  } else if (m.nInst > 0) {
    writer.writeInitial();
  }
  writer.flush();
}

void DebugConsole::showNext() {
  std::string standing = standingText(dbg);
  if (!standing.empty()) message("%s", standing.c_str());
  // At the end there is no next instruction, and m.ip is no valid index for the lookups below. At
  // the step limit there still is one, so it is shown after the limit's message.
  if (dbg.atEnd()) return;
  message("-> %" PRId64 ": %s", m.inst[m.ip].line, lineText[static_cast<size_t>(m.ip)].c_str());
}

// The instructions around index `around`, or from listNext on when it is set.
void DebugConsole::showList(int32_t around) {
  if (m.nInst == 0) {
    message("Program nima ukazov.");
    return;
  }
  // The clamp to the last instruction matters at the program's end, where the next instruction
  // lies one past it. With 30 instructions and around 30, the listing starts at 29 - 5 = 24; with
  // around 2 it starts at 0.
  int32_t first = listNext >= 0 ? listNext
                                : std::max(0, std::min(around, m.nInst - 1) - LIST_AROUND);
  if (first > m.nInst) {
    message("Ni vec vrstic.");
    return;
  }
  // A full page is 11 instructions. With 30 of them and around 12, the first page is 7 to 17, a
  // further one 18 to 28, and the last is 29 alone.
  int32_t last = std::min(m.nInst - 1, first + 2 * LIST_AROUND);
  for (int32_t i = first; i <= last; ++i)
    message("%s%c %6" PRId64 "  %s", i == m.ip ? "->" : "  ",
            dbg.hasBreakpoint(i) ? '*' : ' ', m.inst[i].line,
            lineText[static_cast<size_t>(i)].c_str());
  // No listed line can carry the arrow when the run is past the last instruction, so the end gets
  // a line of its own.
  if (last == m.nInst - 1 && m.ip == m.nInst) message("-> (konec programa)");
  // After the last instruction, listNext becomes nInst + 1 and not nInst, which makes the next `l`
  // fail the test above and say that there are no more lines.
  listNext = last + 1 == m.nInst ? m.nInst + 1 : last + 1;
}

// `which` has MAX_REG + 1 flags; index 0 is not used, as registers count from 1.
void DebugConsole::showRegisters(const bool* which) {
  bool any = false;
  for (int i = 1; i <= MAX_REG; ++i) {
    if (!which[i]) continue;
    std::fprintf(out, "%s%s=%d", any ? " " : "", nameOf(i).c_str(), m.reg[i]);
    any = true;
  }
  // With registers printed, the empty text just adds the line end to the row.
  message("%s", any ? "" : "Noben register ni izbran za izpis.");
}

// The last row gets its line end from the modulo test, which relies on MAX_REG being a multiple of
// REGISTERS_A_ROW: 256 registers make 32 full rows.
void DebugConsole::showAllRegisters() {
  for (int i = 1; i <= MAX_REG; ++i)
    std::fprintf(out, "%s=%d%c", nameOf(i).c_str(), m.reg[i],
                 i % REGISTERS_A_ROW == 0 ? '\n' : ' ');
}

// Goes by instruction, so a place with both a line and a label breakpoint is listed once.
void DebugConsole::showBreakpoints() {
  bool any = false;
  for (int32_t i = 0; i < m.nInst; ++i) {
    if (!dbg.hasBreakpoint(i)) continue;
    message("Prelomna tocka v vrstici %" PRId64 ": %s", m.inst[i].line,
            lineText[static_cast<size_t>(i)].c_str());
    any = true;
  }
  if (!any) message("Ni prelomnih tock.");
}

std::string DebugConsole::namesOf(const bool* which) const {
  std::string names;
  for (int i = 1; i <= MAX_REG; ++i)
    if (which[i]) names += (names.empty() ? "" : " ") + nameOf(i);
  return names;
}

void DebugConsole::showWatched() {
  // The watches come as a list of numbers and are turned into flags, so that namesOf() serves them
  // and the shown registers alike.
  bool watched[MAX_REG + 1] = {};
  for (int r : dbg.watches()) watched[r] = true;
  std::string names = namesOf(watched);
  if (names.empty())
    message("Ne opazujem nobenega registra.");
  else
    message("Opazujem: %s.", names.c_str());
}

void DebugConsole::showShown() {
  std::string names = namesOf(showReg);
  if (names.empty())
    message("V sledi ni registrov.");
  else
    message("V sledi: %s.", names.c_str());
}

void DebugConsole::showHelp() {
  std::fputs("Ukazi:\n", out);
  for (const Command& c : std::span(COMMANDS, N_COMMANDS)) {
    std::string_view help = c.help;
    // Two blanks and a field of 25 make 27 columns, the same width as the blank field put before
    // continuation lines, so the help texts line up. A usage longer than 25 characters would push
    // its text to the right.
    std::fprintf(out, "  %-25s", c.usage);
    // Prints and cuts off one line at a time; the rest, without a line end, is printed after the
    // loop. The length goes with each piece because a string_view part has no terminating zero.
    for (size_t end; (end = help.find('\n')) != std::string_view::npos;) {
      std::fprintf(out, " %.*s\n%27s", static_cast<int>(end), help.data(), "");
      help.remove_prefix(end + 1);
    }
    std::fprintf(out, " %.*s\n", static_cast<int>(help.size()), help.data());
  }
  std::fputs("Prazna vrstica ponovi zadnji premik (s, rs, c, rc).\n", out);
}

bool DebugConsole::readCount(std::string_view arg, int64_t& n) {
  std::string error;
  // The leading :: is needed, since inside the class the plain name finds this method and hides
  // the free function. readRegister() below does the same.
  if (::readCount(arg, n, error)) return true;
  message("%s", error.c_str());
  return false;
}

bool DebugConsole::readRegister(std::string_view arg, int& r) {
  std::string error;
  if (::readRegister(m, arg, r, error)) return true;
  message("%s", error.c_str());
  return false;
}

// Registers separated by blanks, marked in which (of MAX_REG + 1 flags). A
// display name may hold blanks itself: the whole text that is one register's
// name is that register.
bool DebugConsole::readRegisters(std::string_view args, bool* which) {
  std::fill(which, which + MAX_REG + 1, false);
  int named = 0, names = 0;
  // Counts the registers that have this whole text as their given name and keeps the first. If two
  // share it, the count is 2 and the text is read word by word instead, as if no name had matched.
  for (int i = 1; i <= MAX_REG; ++i)
    if (m.regName[i] && nameOf(i) == args && names++ == 0) named = i;
  if (names == 1) {
    which[named] = true;
    return true;
  }
  // Takes one word per round: "r1 r3" marks 1 and 3, and a register named twice is just marked
  // again. Text that is blank marks nothing and succeeds. On a failure, flags marked so far stay
  // set, so callers must not use `which` then.
  while (!(args = trimmed(args)).empty()) {
    size_t end = 0;
    while (end < args.size() && !isWhiteSpace(static_cast<unsigned char>(args[end]))) ++end;
    int r = 0;
    if (!readRegister(args.substr(0, end), r)) return false;
    which[r] = true;
    args.remove_prefix(end);
  }
  return true;
}

bool DebugConsole::readInstruction(std::string_view arg, int32_t& at) {
  std::string error;
  if (readPlace(m, arg, at, error)) return true;
  message("%s", error.c_str());
  return false;
}

void DebugConsole::quitCommand(std::string_view) {
  // Takes effect when execute() returns, after the usual work at the end of a command.
  quitting = true;
}

void DebugConsole::helpCommand(std::string_view) {
  showHelp();
}

void DebugConsole::stepCommand(std::string_view arg) {
  int64_t n = 1;
  // A count that cannot be read leaves the run untouched, while a readable one below 1 is refused
  // by the Debugger and reported through showMove().
  if (!arg.empty() && !readCount(arg, n)) return;
  showMove(dbg.forward(n));
}

void DebugConsole::backCommand(std::string_view arg) {
  int64_t n = 1;
  if (!arg.empty() && !readCount(arg, n)) return;
  // No direction is passed: the Debugger's back() does not stop for a watched register, the one
  // case where the wording would differ.
  showMove(dbg.back(n));
}

void DebugConsole::continueCommand(std::string_view) {
  showMove(dbg.continueForward());
}

void DebugConsole::reverseContinueCommand(std::string_view) {
  showMove(dbg.continueBack(), true);
}

// Resolves the argument to an instruction first, so a label and its line mean the same place.
// Deleting therefore also removes a breakpoint that was set by label there.
void DebugConsole::setBreak(std::string_view arg, bool set) {
  int32_t at = 0;
  if (!readInstruction(arg, at)) return;
  Change c = set ? dbg.setBreakpointAt(at) : dbg.clearBreakpointAt(at);
  if (c.result == Change::AlreadySo) {
    if (set)
      message("Prelomna tocka v vrstici %" PRId64 " je ze postavljena.", c.line);
    else
      message("V vrstici %" PRId64 " ni prelomne tocke.", c.line);
  } else if (set) {
    message("Prelomna tocka v vrstici %" PRId64 ".", c.line);
  } else {
    message("Prelomna tocka v vrstici %" PRId64 " je odstranjena.", c.line);
  }
}

void DebugConsole::breakCommand(std::string_view arg) {
  setBreak(arg, true);
}

void DebugConsole::deleteCommand(std::string_view arg) {
  setBreak(arg, false);
}

void DebugConsole::setWatch(std::string_view arg, bool set) {
  int r = 0;
  if (!readRegister(arg, r)) return;
  // The result is not looked at, so watching a register twice gives the same answer as watching it
  // once.
  if (set)
    dbg.setWatch(r);
  else
    dbg.clearWatch(r);
  message(set ? "Opazujem %s." : "Ne opazujem vec %s.", nameOf(r).c_str());
}

void DebugConsole::watchCommand(std::string_view arg) {
  setWatch(arg, true);
}

void DebugConsole::unwatchCommand(std::string_view arg) {
  setWatch(arg, false);
}

void DebugConsole::printCommand(std::string_view arg) {
  // Tested before the argument is read as names, so "*" cannot mean a register.
  if (arg == "*") {
    showAllRegisters();
    return;
  }
  // Left unset on purpose of readRegisters(), which clears the flags before it marks any; they are
  // read only after it succeeds.
  bool which[MAX_REG + 1];
  if (arg.empty())
    showRegisters(showReg);
  else if (readRegisters(arg, which))
    showRegisters(which);
}

// Changes which registers the trace lines show; the lines stay the simulator's
// for the registers shown, so the writer is made anew.
void DebugConsole::setShown(std::string_view arg, bool shown) {
  bool which[MAX_REG + 1];
  // An empty argument stands for all registers. displayCommand() keeps that case for itself, so it
  // arrives here from undisplay, which then empties the trace.
  if (arg.empty())
    std::fill(which, which + MAX_REG + 1, true);
  else if (!readRegisters(arg, which))
    return;
  for (int i = 1; i <= MAX_REG; ++i)
    if (which[i]) showReg[i] = shown;
  // What the old writer still holds has to reach the stream before the new one begins, or the
  // order of the transcript would suffer.
  trace->flush();
  trace = std::make_unique<TraceWriter>(out, m, showReg);
  showShown();
}

void DebugConsole::displayCommand(std::string_view arg) {
  if (arg.empty())
    showShown();
  else
    setShown(arg, true);
}

void DebugConsole::undisplayCommand(std::string_view arg) {
  setShown(arg, false);
}

void DebugConsole::infoCommand(std::string_view arg) {
  // The index into INFO_TOPICS chooses the case below; -1, for a word in no row, ends in the usage
  // message.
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

void DebugConsole::setCommand(std::string_view arg) {
  // Splits at the first '=' and trims both sides, so "r3 = -5" gives "r3" and "-5". Both parts are
  // read before anything is changed, the register first, so its message comes when both are wrong.
  size_t eq = arg.find('=');
  int r = 0;
  if (eq == std::string_view::npos) {
    message("Uporaba: set rN=V.");
    return;
  }
  std::string_view value = trimmed(arg.substr(eq + 1));
  if (!readRegister(trimmed(arg.substr(0, eq)), r)) return;
  int32_t v = 0;
  std::string error;
  if (!readValue(value, v, error)) {
    message("%s", error.c_str());
    return;
  }
  dbg.setRegister(r, v);
  message("r%d := %d", r, v);
}

void DebugConsole::listCommand(std::string_view arg) {
  int32_t around = m.ip;
  if (!arg.empty()) {
    if (!readInstruction(arg, around)) return;
    // A named place starts a new listing; without this, showList() would prefer the place where
    // the previous one left off.
    listNext = -1;
  }
  showList(around);
  // Tells execute() to keep listNext, so that a further `l` goes on from there.
  listing = true;
}

void DebugConsole::gotoCommand(std::string_view arg) {
  int64_t target = 0;
  if (!readCount(arg, target)) return;
  showMove(dbg.goToStep(target));
  // A program may end before the target: asked for step 50 and finished after 12, the run stands
  // at 12 and this adds that 50 cannot be reached. A refused move has already had its own message,
  // so it gets no second one.
  if (dbg.steps() < target && dbg.atEnd() && !dbg.lastStop().refused())
    message("Korak %" PRId64 " ni mogoc: program se konca ze po %s.", target,
            stepsLocative(dbg.steps()).c_str());
}

bool DebugConsole::execute(std::string_view line) {
  line = trimmed(line);
  std::string repeated;
  if (line.empty()) {
    if (lastMove.empty()) return true;
    // Works on a copy, because `line` and `arg` are views and lastMove is assigned again below,
    // before the command has used its argument.
    repeated = lastMove;
    line = repeated;
  }
  size_t space = 0;
  while (space < line.size() && !isWhiteSpace(static_cast<unsigned char>(line[space]))) ++space;
  std::string_view name = line.substr(0, space);
  std::string_view arg = trimmed(line.substr(space));
  // The name must be followed by a blank or the line's end, so "s5" is looked up as a name and not
  // as "s 5".
  const Command* c = findCommand(name);
  listing = false;
  if (c == nullptr)
    message("Neznan ukaz \"%s\"; ukaze izpise help.", echoed(name).c_str());
  else if (c->takes == Command::NOTHING && !arg.empty())
    message("Ukaz %s nima argumentov.", c->names[0]);
  else if (c->takes == Command::SOMETHING && arg.empty())
    message("Ukaz %s potrebuje argument.", c->names[0]);
  else {
    // Stored with its argument, so an empty line after "s 5" makes five more steps. It is stored
    // before the run, hence also when the move is refused, but not when the argument check above
    // fails.
    if (c->moves) lastMove = line;
    (this->*(c->run))(arg);
  }
  // Anything but a list, an unknown command included, makes the next `l` start around the next
  // instruction again.
  if (!listing) listNext = -1;
  // An interrupt that came during this command must not stop the next run.
  if (interrupt != nullptr) *interrupt = 0;
  return !quitting;
}

// The word being completed runs back from the line's end to the nearest blank: "b lo" gives the
// word "lo" after "b", and "b " gives an empty word, which all candidates match.
std::vector<std::string> DebugConsole::completions(std::string_view line) const {
  size_t wordStart = line.size();
  while (wordStart > 0 && !isWhiteSpace(static_cast<unsigned char>(line[wordStart - 1])))
    --wordStart;
  std::string_view word = line.substr(wordStart);
  std::string_view before = trimmed(line.substr(0, wordStart));
  std::vector<std::string> words;
  // Keeps candidates that begin with the word, in the order offered, and drops repeats, such as
  // two instructions with labels of the same name.
  auto offer = [&](std::string_view w) {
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
  // The first word alone decides what is offered, so a second or third register after `p` is
  // completed like the first.
  const Command* c = findCommand(before.substr(0, space));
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
        // A register with a given name is offered under that name and under its plain one, since
        // both can be typed.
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
