#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Machine.h"
#include "run/TraceWriter.h"

// One undone-able change of the machine: a step, or a register set by hand.
// A step writes exactly one register, so the register, its old value and the
// old instruction index bring the machine back; 12 bytes, so the history of a
// whole run of a million steps takes 12 MB.
struct UndoRecord {
  int32_t ip;        // the instruction index before the change
  int32_t oldValue;  // what the register held before it
  uint16_t reg;      // the register changed
  uint16_t kind;     // STEP, JUMPED_STEP or SET
  static constexpr uint16_t STEP = 0, JUMPED_STEP = 1, SET = 2;
};
static_assert(sizeof(UndoRecord) == 12);

// The text of each instruction's source line, for showing where a run stands:
// read once, with its line ends as the parser counts them (LF, CR, CR LF).
// Characters that a terminal would act on are shown as '?', and a very long
// line is cut.
std::vector<std::string> readInstructionLines(const char* path, const Machine& machine);

// An interactive run of a loaded program: commands move it forwards and
// backwards, stop it at lines and on register changes, and show it. All output,
// error messages included, goes to `out`, so a scripted session reads as one
// transcript. The machine must be ready to run (registers set, ip 0), and it
// and showReg must outlive the session.
struct DebugSession {
  DebugSession(Machine& machine, const bool* showReg, std::vector<std::string> lineText,
               std::FILE* out);
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  // Shows the starting state.
  void start();
  // Carries out one command line. False when the session ends (quit).
  bool execute(std::string_view line);
  // Whether every write to `out` succeeded.
  bool written();

  int64_t steps() const { return stepNo; }
  const Machine& machine() const { return m; }
  const std::vector<UndoRecord>& history() const { return undo; }

 private:
  Machine& m;
  const bool* showReg;
  std::vector<std::string> lineText;  // per instruction
  std::FILE* out;
  TraceWriter trace;
  std::vector<UndoRecord> undo;
  int64_t stepNo = 0;              // steps done, sets not counted
  std::vector<bool> breakAt;       // per instruction
  bool watched[MAX_REG + 1] = {};  // registers whose changes stop a run

  // Moving.
  void forward(int64_t maxSteps, bool stopping);
  void undoOne();
  void backward(int64_t records);
  void reverseContinue();
  void goTo(int64_t target);

  // Showing.
  void showState();
  void showTraceLine();
  void showNext();
  void showList();
  void showRegister(int r);
  void showHelp();

  // Reading arguments; each writes its own message when it fails.
  bool readCount(std::string_view arg, int64_t& n);
  bool readRegister(std::string_view arg, int& r);
  bool readInstruction(std::string_view arg, int32_t& at);
  std::string nameOf(int r) const;
  void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
