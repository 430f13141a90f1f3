// A deliberately plain trace formatter, one printf per field, kept as the
// oracle that the fast trace writer is compared against.
#include "referenceTrace.h"

#include <cstdlib>
#include <cstring>

#include "machine/runSteps.h"
#include "run/TraceWriter.h"

namespace {

// The text of one operand: its display name, "r<n>", or the constant.
void operandText(char* buf, size_t size, const Machine& m, bool isReg, int32_t x) {
  // Precision 50 keeps a long display name within the 60-byte operand buffers that referenceStep
  // passes.
  if (!isReg)
    std::snprintf(buf, size, "%d", x);
  else if (m.regName[x])
    std::snprintf(buf, size, "%.50s", m.regName[x]->c_str());
  else
    std::snprintf(buf, size, "r%d", x);
}

// Pads the text to 70 columns, then appends " name=value" for each marked register in ascending
// order. A longer text is not cut, so the values just start further right. The first failed write
// ends the line and gives false.
bool writeLine(std::FILE* out, const Machine& m, const bool* showReg, const char* text) {
  if (std::fprintf(out, "%-70s", text) < 0) return false;
  for (int r = 1; r <= MAX_REG; ++r) {
    if (!showReg[r]) continue;
    int n = m.regName[r] ? std::fprintf(out, " %s=%d", m.regName[r]->c_str(), m.reg[r])
                         : std::fprintf(out, " r%d=%d", r, m.reg[r]);
    if (n < 0) return false;
  }
  return std::fprintf(out, "\n") >= 0;
}

}  // namespace

bool referenceInitial(std::FILE* out, const Machine& machine, const bool* showReg) {
  return writeLine(out, machine, showReg, "Zacetne vrednosti:");
}

bool referenceStep(std::FILE* out, const Machine& machine, const bool* showReg, int64_t stepNo,
                   int32_t at) {
  const Instruction& in = machine.inst[at];
  char label[40], op1[60], op2[60], op3[60], text[500];
  if (in.label != nullptr)
    std::snprintf(label, sizeof label, "%s:", in.label->name);
  else
    std::snprintf(label, sizeof label, "__line_%lld:", static_cast<long long>(in.line));
  operandText(op1, sizeof op1, machine, true, in.op1);
  operandText(op2, sizeof op2, machine, in.op2IsReg, in.op2);
  operandText(op3, sizeof op3, machine, in.op3IsReg, in.op3);
  // n is the text's length and the offset where a jump suffix goes. With the label at most 39
  // characters and each operand at most 59, the text stays well below 500, so text + n is inside
  // the buffer.
  int n = std::snprintf(text, sizeof text, "Korak %3lld] %20s  SBN %s, %s, %s",
                        static_cast<long long>(stepNo), label, op1,
                        op2, op3);
  // Reads the machine as the step left it: ip must already be the jump's target, and that
  // instruction must carry a label.
  if (machine.jumped)
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " --> %s   ",
                  machine.inst[machine.ip].label->name);
  return writeLine(out, machine, showReg, text);
}

void traceBothWays(Machine& machine, const bool* showReg, int32_t maxSteps, std::string& fast,
                   std::string& plain) {
  int32_t start[MAX_REG + 1];
  std::memcpy(start, machine.reg, sizeof start);
  for (std::string* text : {&fast, &plain}) {
    std::memcpy(machine.reg, start, sizeof start);
    char* bytes = nullptr;
    size_t size = 0;
    // bytes and size are settled only once the stream is flushed or closed, so they are read after
    // fclose; the buffer must then be freed here.
    std::FILE* out = open_memstream(&bytes, &size);
    if (out == nullptr) std::abort();
    bool viaWriter = text == &fast;
    TraceWriter trace(out, machine, showReg);
    machine.ip = 0;
    // An empty program gets no line of starting values on either pass.
    if (machine.ip != machine.nInst) {
      if (viaWriter)
        trace.writeInitial();
      else
        referenceInitial(out, machine, showReg);
    }
    runSteps(machine, maxSteps, [&](const StepEvent& e) {
      return viaWriter ? trace.writeStep(e.stepNo, e.at)
                       : referenceStep(out, machine, showReg, e.stepNo, e.at);
    });
    trace.flush();
    std::fclose(out);
    text->assign(bytes, size);
    std::free(bytes);
  }
}
