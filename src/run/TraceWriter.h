#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "machine/Machine.h"

// Writes the trace of a run to `out`: the line of starting values, then one line
// per executed step, each followed by the shown registers.
//
// The trace is the bulk of a run's work (a full one is about 2.5 GB), so lines
// are composed straight into a large buffer that is handed to `out` in big
// blocks, and text that does not change from step to step is rendered once:
// the operand text of every register, the " name=value" list of the shown
// registers (a step re-renders only the register it wrote), and, in a small
// cache indexed by instruction, the fixed part of each instruction's line with
// its jump suffix. Nothing of the trace is kept beyond the buffer.
//
// The shown set and the display names are taken when the writer is built;
// register values are read from the machine. A false result means a write to
// `out` failed; the writer then writes nothing more.
//
// Step numbers may be as large as an int64_t holds, and they are written whole.
struct TraceWriter {
  TraceWriter(std::FILE* out, const Machine& machine, const bool* showReg);
  // The same, appending the trace to `text` instead of a stream.
  TraceWriter(std::string& text, const Machine& machine, const bool* showReg);
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // The line "Zacetne vrednosti:" with the registers as they are now.
  bool writeInitial();
  // The line of step stepNo, which has just executed the instruction at index `at`.
  bool writeStep(int64_t stepNo, int32_t at);
  // Hands everything composed so far to `out` and flushes it.
  bool flush();
  // Renders every shown value anew from the machine, for a caller that changed
  // registers other than the one a step writes (by undoing steps, say).
  void rereadValues();

 private:
  static constexpr size_t OPERAND_NAME_LEN = 50;  // display names in operands
  static constexpr size_t VALUE_MAX_LEN = 11;     // "-2147483648"
  static constexpr size_t REG_TEXT_MAX = 1 + MAX_LABEL_LEN + 1 + VALUE_MAX_LEN;
  static constexpr size_t LINE_CAPACITY = 512 + MAX_REG * REG_TEXT_MAX + 1;
  static constexpr size_t BUFFER_SIZE = 1 << 18;
  static constexpr size_t SLOTS = 1024;  // a power of two
  // "name:" or "__line_<n>:" with a 64-bit line number
  static constexpr size_t LABEL_TEXT_MAX = 7 + 20 + 1;
  // "%20s  SBN %s, %s, %s" and " --> name   " at their longest
  static constexpr size_t SLOT_TEXT =
      LABEL_TEXT_MAX + 6 + 3 * OPERAND_NAME_LEN + 4 + 5 + MAX_LABEL_LEN + 3;
  static constexpr size_t SHORT_COPY = 64;  // slot texts up to this long are copied whole

  struct OperandText {
    char text[OPERAND_NAME_LEN];
    uint8_t len;
  };

  // The rendered line of one instruction, from its label text to its last
  // operand, without (text[0]) and with (text[1]) the suffix of a taken jump;
  // both are filled with blanks after their len[] characters.
  struct Slot {
    int32_t inst = -1;  // the instruction rendered here, or -1
    uint8_t len[2] = {};
    char text[2][SLOT_TEXT];
  };

  std::FILE* out;         // null when writing to textOut
  std::string* textOut;  // null when writing to out
  const Machine& machine;
  bool failed = false;

  std::unique_ptr<char[]> buffer;  // BUFFER_SIZE bytes of composed trace
  size_t used = 0;

  OperandText opText[MAX_REG + 1];  // display name or "r<n>" of every register

  // The shown registers' text: " name=value" for each, in ascending order.
  char regText[MAX_REG * REG_TEXT_MAX];
  size_t regTextLen = 0;
  int32_t nShown = 0;
  int32_t shownIndex[MAX_REG + 1];  // rank among the shown registers, or -1 when not shown
  uint32_t valueAt[MAX_REG];        // where each shown value starts in regText
  uint8_t valueLen[MAX_REG];
  int32_t value[MAX_REG];  // the value rendered there

  std::unique_ptr<Slot[]> slots;  // SLOTS lines, slot ip % SLOTS holds instruction ip

  // "Korak %3d] " of step stepTextNo, then blanks; room for any int64_t
  static constexpr size_t STEP_TEXT_SIZE = 32;
  char stepText[STEP_TEXT_SIZE];
  size_t stepTextLen = 0;
  int64_t stepTextNo = -1;

  void renderValue(int32_t index, int32_t v);
  const Slot& slotOf(int32_t at);
  void renderStepText(int64_t stepNo);
  char* startLine();
  void endLine(char* lineStart, char* p);
};
