#include "lab/analysis/RunAnalysis.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "lab/common/labSupport.h"

namespace {

// Keys of a hash of the registers, H = sum of key[r] * reg[r] modulo 2^64, so a
// step that writes one register changes H by one product.
struct StateHash {
  uint64_t key[MAX_REG + 1];

  StateHash() {
    uint64_t s = 0x9e3779b97f4a7c15u;  // splitmix64 from a fixed seed
    for (uint64_t& k : key) {
      uint64_t z = (s += 0x9e3779b97f4a7c15u);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
      k = (z ^ (z >> 31)) | 1u;
    }
  }
  uint64_t of(const int32_t* reg) const {
    uint64_t h = 0;
    for (int32_t r = 1; r <= MAX_REG; ++r) h += key[r] * static_cast<uint32_t>(reg[r]);
    return h;
  }
  uint64_t update(uint64_t h, int32_t r, int32_t oldValue, int32_t newValue) const {
    return h + key[r] * (uint64_t{static_cast<uint32_t>(newValue)} -
                         uint64_t{static_cast<uint32_t>(oldValue)});
  }
};

const StateHash HASH;

bool sameRegs(const int32_t* a, const int32_t* b) {
  return std::memcmp(a, b, sizeof(int32_t) * (MAX_REG + 1)) == 0;
}

// The counts of one instruction while a run goes on: its steps that went on to
// the next instruction (steps[0]) and that jumped (steps[1]), one increment a
// step, and its wraps.
struct alignas(32) Tally {
  uint64_t steps[2] = {};
  uint64_t wraps = 0;
};

// Adds one executed step to the counts of its instruction. The machine holds
// the state after the step. The minuend x is read back (from oldValue when it
// was the register written) and the subtrahend follows from x and the result:
// the difference wrapped exactly when x and y differ in sign and the result's
// sign differs from x's.
inline void countStep(Tally& t, const ProgramRun& m, const StepEvent& e) {
  const Instruction& in = m.inst[e.at];
  uint32_t result = static_cast<uint32_t>(m.reg[in.op1]);
  uint32_t x = static_cast<uint32_t>(!in.op2IsReg       ? in.op2
                                     : in.op2 == in.op1 ? e.oldValue
                                                        : m.reg[in.op2]);
  uint32_t y = x - result;
  ++t.steps[m.jumped];
  if (((x ^ y) & (x ^ result)) >> 31) ++t.wraps;  // rare, so a branch beats an add
}

// A state of the program with its hash, stepped beside the machine's own.
struct HashedState {
  MachineState s;
  uint64_t hash = 0;

  void step(const ProgramRun& m) {
    PLAVEC_CHECK(0 <= s.ip && s.ip < m.nInst);
    const Instruction& in = m.inst[s.ip];
    int32_t old = s.reg[in.op1];
    Machine::stepRegisters(in, s.ip, s.reg);
    hash = HASH.update(hash, in.op1, old, s.reg[in.op1]);
  }
  bool operator==(const HashedState& o) const {
    return hash == o.hash && s.ip == o.s.ip && sameRegs(s.reg, o.s.reg);
  }
};

HashedState hashed(const MachineState& s) {
  return HashedState{s, HASH.of(s.reg)};
}

// The smallest mu >= from with state mu equal to state mu + lambda, given that
// state `from` is `at` and that such a mu exists. Leaves `at` at state mu.
int64_t cycleStart(const ProgramRun& m, HashedState& at, int64_t from, int64_t lambda) {
  HashedState ahead = at;
  for (int64_t k = 0; k < lambda; ++k) ahead.step(m);
  int64_t mu = from;
  while (!(at == ahead)) {
    at.step(m);
    ahead.step(m);
    ++mu;
  }
  return mu;
}

// Fills in a proved loop: runs its cycle once from state mu (in `at`) for the
// lines and registers it touches, and takes from the counts the steps that were
// counted past mu + lambda (whole cycles and the start of one).
void describeLoop(ProgramRun& machine, RunAnalysis& a, std::vector<Tally>& tally,
                  const HashedState& at, int64_t counted) {
  int64_t mu = a.loopFrom, lambda = a.loopLength;
  int64_t over = counted - mu - lambda;
  uint64_t wholeCycles = static_cast<uint64_t>(over / lambda);
  int64_t partLength = over % lambda;

  size_t n = static_cast<size_t>(machine.nInst);
  std::vector<Tally> cycle(n), part(n);
  at.s.restore(machine);
  runSteps(machine, lambda, [&](const StepEvent& e) {
    countStep(cycle[static_cast<size_t>(e.at)], machine, e);
    int32_t dest = machine.inst[e.at].op1;
    if (machine.reg[dest] != e.oldValue) a.cycleChanges[dest] = true;
    if (e.stepNo + 1 == partLength) part = cycle;
    return true;
  });
  for (size_t i = 0; i < n; ++i) {
    for (int j = 0; j < 2; ++j)
      tally[i].steps[j] -= wholeCycles * cycle[i].steps[j] + part[i].steps[j];
    tally[i].wraps -= wholeCycles * cycle[i].wraps + part[i].wraps;
    if (cycle[i].steps[0] + cycle[i].steps[1] > 0) a.cycleInsts.push_back(static_cast<int32_t>(i));
  }
  a.outcome = Outcome::Loops;
  a.steps = mu + lambda;
  a.end = at.s;
  a.end.restore(machine);
}

}  // namespace

namespace {

RunAnalysis analyze(ProgramRun& machine, const MachineState& start, int64_t limit,
                    std::vector<Tally>& tally) {
  RunAnalysis a;
  tally.assign(static_cast<size_t>(machine.nInst), Tally{});
  start.restore(machine);

  // Brent's method: the tortoise waits at step power - 1 of each window of
  // `power` steps while the machine runs on; the first return to it gives
  // lambda. The window before is kept to narrow down the search for mu.
  HashedState tortoise = hashed(start), before = tortoise;
  int64_t tortoiseStep = 0, beforeStep = 0, power = 1, beforePower = 0, lam = 0;
  uint64_t hash = tortoise.hash;
  bool found = false;
  Tally* lines = tally.data();
  int64_t done = 0;
  while (done < limit && machine.ip != machine.nInst) {
    // One window: at most `power` steps away from the tortoise.
    int64_t window = std::min(power, limit - done);
    const uint64_t tortoiseHash = tortoise.hash;
    lam = runSteps(
        machine, window,
        [&](const StepEvent& e) {
          countStep(lines[e.at], machine, e);
          int32_t dest = machine.inst[e.at].op1;
          hash = HASH.update(hash, dest, e.oldValue, machine.reg[dest]);
          if (hash == tortoiseHash && machine.ip == tortoise.s.ip &&
              sameRegs(machine.reg, tortoise.s.reg))
            found = true;
          return !found;
        },
        done);
    done += lam;
    if (found || machine.ip == machine.nInst) break;
    before = tortoise;
    beforeStep = tortoiseStep;
    beforePower = power;
    tortoise = HashedState{MachineState::of(machine), hash};
    tortoiseStep = done;
    power *= 2;
  }

  if (found) {
    // No return to the window before within its length means its tortoise
    // stood before the cycle, when the window was long enough to see it.
    a.loopLength = lam;
    bool narrowed = beforePower >= lam && tortoiseStep > 0;
    HashedState at = narrowed ? before : hashed(start);
    a.loopFrom = cycleStart(machine, at, narrowed ? beforeStep : 0, lam);
    describeLoop(machine, a, tally, at, done);
    return a;
  }
  a.steps = done;
  a.end = MachineState::of(machine);
  if (machine.ip == machine.nInst) {
    a.outcome = Outcome::Ends;
    return a;
  }

  // The limit came first. If some state up to it recurs, the state at the
  // limit lies on the cycle and recurs within `limit` further steps.
  HashedState atLimit{a.end, hash};
  HashedState probe = atLimit;
  int64_t lambda = 0;
  while (lambda < limit && probe.s.ip != machine.nInst) {
    probe.step(machine);
    ++lambda;
    if (probe == atLimit) break;
  }
  if (lambda > 0 && probe == atLimit) {
    HashedState at = hashed(start);
    int64_t mu = cycleStart(machine, at, 0, lambda);
    if (mu + lambda <= limit) {
      a.loopFrom = mu;
      a.loopLength = lambda;
      describeLoop(machine, a, tally, at, done);
      return a;
    }
  }
  a.outcome = Outcome::Limit;
  a.end.restore(machine);
  return a;
}

}  // namespace

RunAnalysis analyzeRun(ProgramRun& machine, const MachineState& start, int64_t limit) {
  std::vector<Tally> tally;
  RunAnalysis a = analyze(machine, start, limit, tally);
  a.lines.resize(tally.size());
  for (size_t i = 0; i < tally.size(); ++i)
    a.lines[i] = {tally[i].steps[0] + tally[i].steps[1], tally[i].steps[1], tally[i].wraps};
  return a;
}

std::string outcomeText(const Machine& m, const RunAnalysis& a) {
  std::string out;
  switch (a.outcome) {
    case Outcome::Ends:
      out += "Program se konca po " + stepsLocative(a.steps) + ".\n";
      break;
    case Outcome::Loops: {
      appendFormat(out, "Program se nikoli ne konca: stanje po koraku %" PRId64 " se ponovi po ",
                   a.loopFrom);
      out += stepsLocative(a.loopLength) + ".\n";
      size_t nLines = a.cycleInsts.size();
      out += nLines == 1 ? "Zanka tece skozi vrstico" : nLines == 2 ? "Zanka tece skozi vrstici"
                                                                    : "Zanka tece skozi vrstice";
      const char* sep = " ";
      for (int32_t i : a.cycleInsts) {
        appendFormat(out, "%s%" PRId64, sep, m.inst[i].line);
        sep = ", ";
      }
      out += ".\n";
      int nChanged = 0;
      std::string changed;
      for (int r = 1; r <= MAX_REG; ++r) {
        if (!a.cycleChanges[r]) continue;
        appendFormat(changed, nChanged++ == 0 ? " r%d" : ", r%d", r);
      }
      out += nChanged == 0   ? "V zanki se ne spremeni noben register"
             : nChanged == 1 ? "V zanki se spreminja register"
             : nChanged == 2 ? "V zanki se spreminjata registra"
                             : "V zanki se spreminjajo registri";
      out += changed + ".\n";
      break;
    }
    case Outcome::Limit:
      out += "Program se ne konca v " + stepsLocative(a.steps) +
             "; stanje se v tem casu ne ponovi.\n";
      break;
  }
  return out;
}
