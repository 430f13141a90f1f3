// Times the bounded equivalence proof (wall seconds, since the solver's time
// is what a user waits for).
// Usage: proofBench PROGRAM REFERENCE INPUTS OUTPUTS DEPTH [mutants]
//   INPUTS: "1=lo..hi,2=*,3=5"; OUTPUTS: "3,4". Every other register is 2004.
// Prints the answer, the seconds, the solver's questions and, for an equal
// answer, whether the ends agree too ("alike"), one ended later ("later") or
// the solver left that open ("open"), for PROGRAM against REFERENCE. With "mutants", PROGRAM
// against every copy of REFERENCE with one constant operand one larger, one line per mutant, then a
// summary: mutants, how many of each answer, the slowest seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lab/analysis/EquivalenceProof.h"
#include "lab/common/loading.h"

namespace {

bool readInputs(const char* text, std::vector<ProofBox>& boxes) {
  std::string s(text);
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(',', at);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(at, end - at);
    size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    ProofBox box;
    box.reg = std::atoi(item.c_str());
    std::string range = item.substr(eq + 1);
    if (range != "*") {
      size_t dots = range.find("..");
      box.lo = static_cast<int32_t>(std::strtol(range.c_str(), nullptr, 10));
      box.hi = dots == std::string::npos
                   ? box.lo
                   : static_cast<int32_t>(std::strtol(range.c_str() + dots + 2, nullptr, 10));
    }
    boxes.push_back(box);
    at = end + 1;
  }
  return true;
}

const char* kindName(ProofAnswer::Kind kind) {
  switch (kind) {
    case ProofAnswer::EQUAL_WITHIN_DEPTH:
      return "equal";
    case ProofAnswer::DIFFERENT:
      return "different";
    case ProofAnswer::UNKNOWN:
      break;
  }
  return "unknown";
}

bool timedProof(const ProofQuery& q, ProofAnswer& answer, double& seconds) {
  std::string message;
  auto t0 = std::chrono::steady_clock::now();
  bool ok = proveEquivalent(q, answer, message);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!ok) std::fprintf(stderr, "proofBench: %s\n", message.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && !(argc == 7 && std::strcmp(argv[6], "mutants") == 0)) {
    std::fprintf(stderr, "usage: proofBench PROGRAM REFERENCE INPUTS OUTPUTS DEPTH [mutants]\n");
    return 2;
  }
  Machine program, reference;
  LoadOptions how;
  how.err = stderr;
  if (!load(argv[1], program, how).ok || !load(argv[2], reference, how).ok) return 2;
  program.setAllRegs(DEFAULT_REG_VALUE);
  reference.setAllRegs(DEFAULT_REG_VALUE);
  ProofQuery q;
  q.program = &program;
  q.reference = &reference;
  q.start = program.reg;
  if (!readInputs(argv[3], q.inputs)) return 2;
  for (const char* p = argv[4]; *p != '\0';) {
    char* end;
    q.outputs.push_back(static_cast<int>(std::strtol(p, &end, 10)));
    p = *end == ',' ? end + 1 : end;
  }
  q.depth = std::atoi(argv[5]);
  q.timeoutMs = 60000;

  ProofAnswer answer;
  double seconds;
  if (argc == 6) {
    if (!timedProof(q, answer, seconds)) return 2;
    const char* ends = answer.kind != ProofAnswer::EQUAL_WITHIN_DEPTH ? "-"
                       : answer.endsAlike                             ? "alike"
                       : answer.inputs.empty()                        ? "open"
                                                                      : "later";
    std::printf("%s %.3f %d %s\n", kindName(answer.kind), seconds, answer.checks, ends);
    return 0;
  }
  int mutants = 0, counts[3] = {};
  double slowest = 0;
  for (int32_t i = 0; i < reference.nInst; ++i) {
    for (int operand = 2; operand <= 3; ++operand) {
      Instruction& in = reference.inst[i];
      bool isReg = operand == 2 ? in.op2IsReg : in.op3IsReg;
      int32_t& value = operand == 2 ? in.op2 : in.op3;
      if (isReg || value == INT32_MAX) continue;
      ++value;
      bool ok = timedProof(q, answer, seconds);
      --value;
      if (!ok) return 2;
      ++mutants;
      ++counts[answer.kind];
      if (seconds > slowest) slowest = seconds;
      std::printf("line %d operand %d: %s %.3f %d\n", i + 1, operand, kindName(answer.kind),
                  seconds, answer.checks);
    }
  }
  std::printf("mutants %d equal %d different %d unknown %d slowest %.3f\n", mutants,
              counts[ProofAnswer::EQUAL_WITHIN_DEPTH], counts[ProofAnswer::DIFFERENT],
              counts[ProofAnswer::UNKNOWN], slowest);
  return 0;
}
