#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lab/debugger/Debugger.h"
#include "machine/Machine.h"
#include "run/TraceWriter.h"

// The text of each instruction's source line, for showing where a run stands,
// with its line ends as the parser counts them (LF, CR, CR LF).
// Characters that a terminal would act on are shown as '?', and a very long
// line is cut.
std::vector<std::string> instructionLines(std::string_view sourceBytes, const Machine& machine);
// The same from the file at path (or "-", standard input).
std::vector<std::string> readInstructionLines(const char* path, const Machine& machine);

// The debugger's words for why a move stopped, as the terminal says them and
// the debug adapter too: a watched register's change (going back, where it
// changes), a breakpoint, an interrupt, the start; "" for a stop with nothing
// to say. No line end.
std::string stopText(const Debugger& debugger, const Stop& stop, bool backwards);
// Its words for a run that can go no further where it stands: at the
// program's end, or at the step limit; "" anywhere else.
std::string standingText(const Debugger& debugger);

// The terminal debugger: command lines read and carried out on a Debugger,
// and everything it says, in Slovene. All output, error messages included,
// goes to `out`, so a scripted session reads as one transcript. The machine
// must be ready to run (registers set, ip 0), and it must outlive the console;
// the shown registers are copied from showReg and can then be changed with
// display and undisplay.
struct DebugConsole {
  using StopReason = ::StopReason;
  using Stop = ::Stop;

  DebugConsole(Machine& machine, const bool* showReg, std::vector<std::string> lineText,
               std::FILE* out);
  DebugConsole(const DebugConsole&) = delete;
  DebugConsole& operator=(const DebugConsole&) = delete;

  // Shows the starting state.
  void start();
  // Carries out one command line. False when the session ends (quit). An empty
  // line repeats the last command that moved the run.
  bool execute(std::string_view line);
  // Whether every write to `out` succeeded.
  bool written();
  // A flag that a signal handler sets to stop a run where it stands (Ctrl-C);
  // the console clears it when a command is done.
  void interruptWith(volatile std::sig_atomic_t* flag);
  // The words that may complete the last word of `line` (the text before the
  // cursor): command names for the first word, then labels or register names
  // as the command takes them. Each is a whole word.
  std::vector<std::string> completions(std::string_view line) const;

  // The trace line that the console shows for where it stands (the last
  // step's, or the starting values'), written to `to` instead of `out`.
  void writeTraceLine(std::FILE* to);

  // The model under it, for what the commands do not show.
  Debugger& debugger() { return dbg; }
  const Debugger& debugger() const { return dbg; }
  int64_t steps() const { return dbg.steps(); }
  const Machine& machine() const { return m; }
  const std::vector<UndoRecord>& history() const { return dbg.history(); }
  // Why the last move stopped; Refused when it was not made.
  const Stop& lastStop() const { return dbg.lastStop(); }

  // Moves no further than this many steps (at most, and by default, the
  // simulator's limit); the limit's messages name it.
  void setStepLimit(int64_t limit) { dbg.setStepLimit(limit); }
  // See Debugger::setBreakCondition.
  void setBreakCondition(std::function<bool(int32_t at)> condition) {
    dbg.setBreakCondition(std::move(condition));
  }

  // One command of the console: its names, what argument it takes, whether it
  // moves the run (an empty line repeats it), and what it does.
  struct Command {
    const char* names[4];  // the short name first; unused slots are nullptr
    enum Takes { NOTHING, MAYBE, SOMETHING } takes;
    enum Completes { NO_WORDS, PLACES, REGISTERS, INFO_TOPICS } completes;
    bool moves;
    void (DebugConsole::*run)(std::string_view arg);
    const char* usage;  // as the help shows it
    const char* help;   // may hold line ends, for a help of several lines
  };
  static const Command COMMANDS[];
  static const size_t N_COMMANDS;

 private:
  Machine& m;
  Debugger dbg;
  bool showReg[MAX_REG + 1];
  std::vector<std::string> lineText;  // per instruction
  std::FILE* out;
  std::unique_ptr<TraceWriter> trace;  // made anew when the shown registers change
  volatile std::sig_atomic_t* interrupt = nullptr;
  std::string lastMove;     // the last command line that moved the run
  int32_t listNext = -1;    // where a further `l` goes on, or -1 after anything else
  bool listing = false;     // the command now running is a list
  bool quitting = false;

  // The commands.
  void quitCommand(std::string_view arg);
  void helpCommand(std::string_view arg);
  void stepCommand(std::string_view arg);
  void backCommand(std::string_view arg);
  void continueCommand(std::string_view arg);
  void reverseContinueCommand(std::string_view arg);
  void breakCommand(std::string_view arg);
  void deleteCommand(std::string_view arg);
  void watchCommand(std::string_view arg);
  void unwatchCommand(std::string_view arg);
  void printCommand(std::string_view arg);
  void displayCommand(std::string_view arg);
  void undisplayCommand(std::string_view arg);
  void infoCommand(std::string_view arg);
  void setCommand(std::string_view arg);
  void listCommand(std::string_view arg);
  void gotoCommand(std::string_view arg);

  void setBreak(std::string_view arg, bool set);
  void setWatch(std::string_view arg, bool set);
  void setShown(std::string_view arg, bool shown);

  // Showing.
  void showMove(const Stop& s, bool backwards = false);
  void showState();
  void showTraceLine();
  void traceLineTo(TraceWriter& writer);
  void showNext();
  void showList(int32_t around);
  void showRegisters(const bool* which);
  void showAllRegisters();
  void showBreakpoints();
  void showWatched();
  void showShown();
  void showHelp();

  // Reading arguments; each writes its own message when it fails.
  bool readCount(std::string_view arg, int64_t& n);
  bool readRegister(std::string_view arg, int& r);
  bool readRegisters(std::string_view args, bool* which);
  bool readInstruction(std::string_view arg, int32_t& at);
  std::string nameOf(int r) const;
  std::string namesOf(const bool* which) const;  // of the registers marked, blank-separated
  void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
