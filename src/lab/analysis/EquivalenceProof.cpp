#include "lab/analysis/EquivalenceProof.h"

#include <z3++.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

#include "lab/common/words.h"
#include "machine/runSteps.h"

namespace {

using Clock = std::chrono::steady_clock;

// Candidates of the second question that the runs did not confirm, kept out
// one by one, before the search for one is given up.
constexpr int SLOWER_CANDIDATES = 4;
// The first depth at which the questions are put before the full one.
constexpr int FIRST_SHALLOW_DEPTH = 8;
// How long a difference found is shrunk, at most.
constexpr int SHRINK_MS = 2000;

// The registers the proof follows (those either program names, the inputs and
// the outputs), each with a slot in a symbolic register file.
struct Slots {
  int of[MAX_REG + 1];
  std::vector<int> regs;

  Slots() { std::fill(std::begin(of), std::end(of), -1); }
  void add(int r) {
    if (of[r] >= 0) return;
    of[r] = static_cast<int>(regs.size());
    regs.push_back(r);
  }
};

void addRegisters(const Machine& m, Slots& slots) {
  for (int32_t i = 0; i < m.nInst; ++i) {
    const Instruction& in = m.inst[i];
    slots.add(in.op1);
    if (in.op2IsReg) slots.add(in.op2);
    if (in.op3IsReg) slots.add(in.op3);
  }
}

// The term builders fold constants and drop what a true or false guard
// decides, so that what every input runs alike (an unconditional jump, a
// counter set from a constant) adds nothing for the solver, and two programs
// that compute alike build the same terms: Z3 shares equal terms, so a
// difference of equal terms is seen without asking the solver.
bool constantOf(const z3::expr& e, uint32_t& value) {
  return e.is_numeral() && e.is_numeral_u(value);
}

z3::expr subtract(const z3::expr& x, const z3::expr& y) {
  uint32_t a, b;
  if (constantOf(x, a) && constantOf(y, b)) return x.ctx().bv_val(a - b, 32);
  return x - y;
}

z3::expr isNegative(const z3::expr& value) {
  uint32_t v;
  if (constantOf(value, v)) return value.ctx().bool_val((v >> 31) != 0);
  return z3::slt(value, value.ctx().bv_val(0, 32));
}

z3::expr both(const z3::expr& a, const z3::expr& b) {
  if (a.is_true() || b.is_false()) return b;
  if (b.is_true() || a.is_false()) return a;
  return a && b;
}

z3::expr either(const z3::expr& a, const z3::expr& b) {
  if (a.is_false() || b.is_true()) return b;
  if (b.is_false() || a.is_true()) return a;
  return a || b;
}

z3::expr negation(const z3::expr& a) {
  if (a.is_true()) return a.ctx().bool_val(false);
  if (a.is_false()) return a.ctx().bool_val(true);
  return !a;
}

z3::expr choice(const z3::expr& guard, const z3::expr& then, const z3::expr& otherwise) {
  if (guard.is_true() || z3::eq(then, otherwise)) return then;
  if (guard.is_false()) return otherwise;
  return z3::ite(guard, then, otherwise);
}

// One program's state after some steps, for every input at once: each
// instruction index the run may stand at (nInst: it has ended), with the
// condition on the inputs under which it stands there and the registers as
// the runs that stand there hold them, by slot. The conditions are disjoint
// and one of them holds on every input of the box.
//
// Runs are merged where they meet, at one index after one number of steps;
// each index keeps its own registers, so that what a run does elsewhere (the
// last instruction's scratch write, say) never shows in the terms of the runs
// that did not do it, and equal programs keep equal terms.
struct Branch {
  int32_t ip;
  z3::expr guard;
  std::vector<z3::expr> reg;
};

struct SymbolicState {
  std::vector<Branch> at;
};

// What unrolling one program needs besides its state.
struct Unrolling {
  z3::context& ctx;
  const Machine& m;
  const Slots& slots;
  std::vector<int> next;  // by index: its entry in the next state, or -1

  Unrolling(z3::context& context, const Machine& machine, const Slots& followed)
      : ctx(context),
        m(machine),
        slots(followed),
        next(static_cast<size_t>(machine.nInst) + 1, -1) {}
};

// The symbolic form of Machine::stepRegisters: one step of every run, at
// every index where it stands.
void step(Unrolling& u, SymbolicState& state) {
  std::vector<Branch> at;
  at.reserve(state.at.size() + 1);
  auto reach = [&](int32_t ip, const z3::expr& guard, std::vector<z3::expr>&& reg) {
    if (guard.is_false()) return;
    int& index = u.next[static_cast<size_t>(ip)];
    if (index < 0) {
      index = static_cast<int>(at.size());
      at.push_back(Branch{ip, guard, std::move(reg)});
      return;
    }
    Branch& met = at[static_cast<size_t>(index)];
    for (size_t s = 0; s < reg.size(); ++s) met.reg[s] = choice(guard, reg[s], met.reg[s]);
    met.guard = either(met.guard, guard);
  };
  for (Branch& branch : state.at) {
    if (branch.ip == u.m.nInst) {
      reach(branch.ip, branch.guard, std::move(branch.reg));
      continue;
    }
    const Instruction& in = u.m.inst[branch.ip];
    auto operand = [&](bool isReg, int32_t op) {
      return isReg ? branch.reg[static_cast<size_t>(u.slots.of[op])]
                   : u.ctx.bv_val(static_cast<uint32_t>(op), 32);
    };
    z3::expr result = subtract(operand(in.op2IsReg, in.op2), operand(in.op3IsReg, in.op3));
    z3::expr jumps = in.target == nullptr || in.target->inst == branch.ip + 1
                         ? u.ctx.bool_val(false)
                         : isNegative(result);
    branch.reg[static_cast<size_t>(u.slots.of[in.op1])] = result;
    if (jumps.is_false()) {
      reach(branch.ip + 1, branch.guard, std::move(branch.reg));
    } else if (jumps.is_true()) {
      reach(in.target->inst, branch.guard, std::move(branch.reg));
    } else {
      reach(in.target->inst, both(branch.guard, jumps), std::vector<z3::expr>(branch.reg));
      reach(branch.ip + 1, both(branch.guard, negation(jumps)), std::move(branch.reg));
    }
  }
  for (const Branch& branch : at) u.next[static_cast<size_t>(branch.ip)] = -1;
  state.at = std::move(at);
}

// The branch of the runs that have ended, or null when none has.
const Branch* endedBranch(const Unrolling& u, const SymbolicState& state) {
  for (const Branch& branch : state.at)
    if (branch.ip == u.m.nInst) return &branch;
  return nullptr;
}

// A run of one program on the inputs, to the limit, as the engine runs it.
ProofRun runOn(const Machine& m, const ProofQuery& query,
               const std::vector<std::pair<int, int32_t>>& inputs) {
  ProgramRun run(m);
  std::memcpy(run.reg, query.start, sizeof run.reg);
  for (const auto& [r, v] : inputs) run.reg[r] = v;
  ProofRun result;
  result.steps = runSteps(run, query.limit, [](const StepEvent&) { return true; });
  result.ended = run.ip == run.nInst;
  for (int r : query.outputs) result.outputs.push_back(run.reg[r]);
  return result;
}

bool differ(const ProofRun& a, const ProofRun& b) {
  return a.ended != b.ended || (a.ended && a.outputs != b.outputs);
}

bool validQuery(const ProofQuery& query, std::string& message) {
  if (query.program == nullptr || query.reference == nullptr || query.start == nullptr) {
    message = "Dokaz potrebuje oba programa in zacetne vrednosti registrov.";
    return false;
  }
  if (query.limit < 1 || query.depth < 1 || query.depth > query.limit) {
    message.clear();
    appendFormat(message, "Globina dokaza mora biti med 1 in mejo korakov (%lld), ne %d.",
                 static_cast<long long>(query.limit), query.depth);
    return false;
  }
  bool named[MAX_REG + 1] = {};
  for (const ProofBox& box : query.inputs) {
    if (box.reg < 1 || box.reg > MAX_REG) {
      message.clear();
      appendFormat(message, "Vhodni register zunaj r1..r%d: %d.", MAX_REG, box.reg);
      return false;
    }
    if (named[box.reg]) {
      message = "Vhod " + registerName(box.reg) + " je podan dvakrat.";
      return false;
    }
    named[box.reg] = true;
    if (box.lo > box.hi) {
      message.clear();
      appendFormat(message, "Prazen obseg vhoda r%d: %d..%d.", box.reg, box.lo, box.hi);
      return false;
    }
  }
  for (int r : query.outputs) {
    if (r < 1 || r > MAX_REG) {
      message.clear();
      appendFormat(message, "Izhodni register zunaj r1..r%d: %d.", MAX_REG, r);
      return false;
    }
  }
  return true;
}

// The sentence for a question the solver left open.
std::string unknownReason(std::string_view reason, const ProofQuery& query) {
  std::string why;
  if (reason == "timeout" || reason == "canceled")
    appendFormat(why, "Resevalnik Z3 se v %u ms ni odlocil.", query.timeoutMs);
  else if (reason.find("resource") != std::string_view::npos)
    appendFormat(why, "Resevalniku Z3 je zmanjkalo dovoljenega dela (meja %u).",
                 query.resourceLimit);
  else if (reason == "memory")
    appendFormat(why, "Resevalniku Z3 je zmanjkalo pomnilnika (meja %u MB).", query.memoryMb);
  else
    why = "Resevalnik Z3 se ni odlocil (" + std::string(reason) + ").";
  return why;
}

// The memory budget, watched from a thread of its own, which interrupts the
// solver once Z3's count of its memory passes it; the unrolling reads the
// count between steps. Z3's own limit (memory_max_size) is not used: where
// it strikes, Z3 4.8 can end the process with an exception it does not catch.
struct MemoryWatch {
  uint64_t budget;  // bytes; 0: none
  std::atomic<bool> exceeded{false};
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  std::thread thread;

  MemoryWatch(z3::context& ctx, unsigned megabytes) : budget(uint64_t{megabytes} << 20) {
    if (budget == 0) return;
    thread = std::thread([this, &ctx] {
      std::unique_lock<std::mutex> lock(mutex);
      while (!wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return done; })) {
        if (!over()) continue;
        ctx.interrupt();
      }
    });
  }
  ~MemoryWatch() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    wake.notify_one();
    thread.join();
  }
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

  bool over() {
    if (budget != 0 && Z3_get_estimated_alloc_size() > budget) exceeded = true;
    return exceeded;
  }
};

enum class Verdict { NONE, FOUND, OPEN };

struct Questions {
  z3::expr outputsDiffer;
  z3::expr oneEnds;
};

struct Prover {
  const ProofQuery& query;
  ProofAnswer& answer;
  z3::context& ctx;
  MemoryWatch& memory;
  Clock::time_point deadline;
  std::vector<z3::expr> inputs;  // by the query's inputs

  std::optional<Clock::time_point> shrinkUntil;  // while shrinking: its own end

  // Milliseconds left of the time budget, at least 1; 0 when it is spent.
  unsigned remainingMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<unsigned>(left.count());
  }

  // Asks for inputs of the box on which `question` holds: NONE when there are
  // none, FOUND with them in found, OPEN with answer.why when undecided.
  Verdict ask(const z3::expr& question, const std::vector<z3::expr>& excluded,
              std::vector<std::pair<int, int32_t>>& found) {
    if (question.is_false()) return Verdict::NONE;
    if (memory.over()) {
      answer.why = unknownReason("memory", query);
      return Verdict::OPEN;
    }
    z3::params params(ctx);
    if (query.timeoutMs != 0 || shrinkUntil) {
      unsigned left = query.timeoutMs != 0 ? remainingMs() : UINT32_MAX;
      if (shrinkUntil) {
        auto until =
            std::chrono::duration_cast<std::chrono::milliseconds>(*shrinkUntil - Clock::now());
        left = std::min(left, until.count() <= 0 ? 0u : static_cast<unsigned>(until.count()));
      }
      if (left == 0) {
        answer.why = unknownReason("timeout", query);
        return Verdict::OPEN;
      }
      params.set("timeout", left);
    }
    if (query.resourceLimit != 0) params.set("rlimit", query.resourceLimit);
    z3::solver solver(ctx, "QF_BV");
    solver.set(params);
    for (size_t i = 0; i < inputs.size(); ++i) {
      const ProofBox& box = query.inputs[i];
      if (box.lo != INT32_MIN) solver.add(z3::sge(inputs[i], ctx.bv_val(box.lo, 32)));
      if (box.hi != INT32_MAX) solver.add(z3::sle(inputs[i], ctx.bv_val(box.hi, 32)));
    }
    for (const z3::expr& e : excluded) solver.add(e);
    solver.add(question);
    ++answer.checks;
    switch (solver.check()) {
      case z3::unsat:
        return Verdict::NONE;
      case z3::unknown:
        answer.why = unknownReason(memory.over() ? "memory" : solver.reason_unknown(), query);
        return Verdict::OPEN;
      case z3::sat:
        break;
    }
    z3::model model = solver.get_model();
    found.clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
      uint32_t v = 0;
      model.eval(inputs[i], true).is_numeral_u(v);
      found.emplace_back(query.inputs[i].reg, static_cast<int32_t>(v));
    }
    return Verdict::FOUND;
  }

  // Whether the runs on found show a difference. The answer keeps the inputs
  // and the runs when they do, or when keep says to.
  bool confirmed(const std::vector<std::pair<int, int32_t>>& found, bool keep) {
    ProofRun program = runOn(*query.program, query, found);
    ProofRun reference = runOn(*query.reference, query, found);
    bool different = differ(program, reference);
    if (different || keep) {
      answer.inputs = found;
      answer.program = std::move(program);
      answer.reference = std::move(reference);
    }
    return different;
  }

  // The difference found for question is asked again with a bound on the
  // sum of the inputs' absolute values, halving the gap to 0, then at that
  // sum with fewer inputs that are not 0, for at most SHRINK_MS in all: so
  // the counterexample a person reads is the smallest the question has (as
  // compare orders them), or nearer it. Each one is confirmed by running both
  // programs; the answer keeps the smallest confirmed.
  void shrink(const z3::expr& question) {
    if (inputs.empty()) return;
    auto sizeOf = [](const std::vector<std::pair<int, int32_t>>& values) {
      uint64_t sum = 0;
      for (const auto& [reg, v] : values)
        sum += v < 0 ? 0 - static_cast<uint64_t>(int64_t{v}) : static_cast<uint64_t>(v);
      return sum;
    };
    z3::expr total = ctx.bv_val(uint64_t{0}, 64);
    for (const z3::expr& x : inputs) {
      z3::expr wide = z3::sext(x, 32);
      total = total + z3::ite(z3::slt(x, ctx.bv_val(0, 32)), -wide, wide);
    }
    shrinkUntil = Clock::now() + std::chrono::milliseconds(SHRINK_MS);
    std::vector<z3::expr> excluded;
    std::vector<std::pair<int, int32_t>> found;
    uint64_t lo = 0, hi = sizeOf(answer.inputs);
    for (int tries = 0; lo < hi && tries < 128; ++tries) {
      uint64_t mid = lo + (hi - lo) / 2;
      std::vector<z3::expr> bounded = excluded;
      bounded.push_back(z3::ule(total, ctx.bv_val(mid, 64)));
      Verdict verdict = ask(question, bounded, found);
      if (verdict == Verdict::OPEN) break;
      if (verdict == Verdict::NONE) {
        lo = mid + 1;
      } else if (confirmed(found, false)) {
        hi = sizeOf(found);
      } else {
        // One that ends later, alike: not a difference, and not asked again.
        z3::expr other = ctx.bool_val(false);
        for (size_t i = 0; i < inputs.size(); ++i)
          other =
              either(other, inputs[i] != ctx.bv_val(static_cast<uint32_t>(found[i].second), 32));
        excluded.push_back(other);
      }
    }
    // Then, at that sum, fewer inputs that are not 0.
    auto nonZero = [](const std::vector<std::pair<int, int32_t>>& values) {
      return static_cast<unsigned>(
          std::count_if(values.begin(), values.end(), [](const auto& p) { return p.second != 0; }));
    };
    z3::expr count = ctx.bv_val(0u, 16);
    for (const z3::expr& x : inputs)
      count = count + z3::ite(x != ctx.bv_val(0, 32), ctx.bv_val(1u, 16), ctx.bv_val(0u, 16));
    for (unsigned k = nonZero(answer.inputs); k > 0;) {
      std::vector<z3::expr> bounded = excluded;
      bounded.push_back(z3::ule(total, ctx.bv_val(sizeOf(answer.inputs), 64)));
      bounded.push_back(z3::ult(count, ctx.bv_val(k, 16)));
      if (ask(question, bounded, found) != Verdict::FOUND || !confirmed(found, false)) break;
      k = nonZero(found);
    }
    shrinkUntil.reset();
    answer.why.clear();
  }

  // The two questions on the states after the same number of steps: both
  // have ended and some output differs; one has ended and the other not.
  Questions questionsOf(const Unrolling& unrollA, const SymbolicState& a, const Unrolling& unrollB,
                        const SymbolicState& b, const Slots& slots) {
    const Branch* endA = endedBranch(unrollA, a);
    const Branch* endB = endedBranch(unrollB, b);
    z3::expr endedA = endA != nullptr ? endA->guard : ctx.bool_val(false);
    z3::expr endedB = endB != nullptr ? endB->guard : ctx.bool_val(false);
    z3::expr outputsDiffer = ctx.bool_val(false);
    if (endA != nullptr && endB != nullptr) {
      for (int r : query.outputs) {
        size_t s = static_cast<size_t>(slots.of[r]);
        if (!z3::eq(endA->reg[s], endB->reg[s]))
          outputsDiffer = either(outputsDiffer, endA->reg[s] != endB->reg[s]);
      }
    }
    return {both(both(endedA, endedB), outputsDiffer),
            z3::eq(endedA, endedB) ? ctx.bool_val(false) : endedA != endedB};
  }

  // Where both runs ended within the depth the engine must agree with the
  // solver; not to is a fault of this module.
  static bool unconfirmed(std::string& message) {
    message = "Protiprimera resevalnika zagon ne potrdi: napaka v plavec-lab.";
    return false;
  }

  bool prove(std::string& message) {
    Slots slots;
    addRegisters(*query.program, slots);
    addRegisters(*query.reference, slots);
    for (const ProofBox& box : query.inputs) slots.add(box.reg);
    for (int r : query.outputs) slots.add(r);

    std::vector<z3::expr> start;
    for (int r : slots.regs) start.push_back(ctx.bv_val(static_cast<uint32_t>(query.start[r]), 32));
    for (const ProofBox& box : query.inputs) {
      inputs.push_back(ctx.bv_const(registerName(box.reg).c_str(), 32));
      start[static_cast<size_t>(slots.of[box.reg])] = inputs.back();
    }
    SymbolicState a{{Branch{query.program->ip, ctx.bool_val(true), start}}};
    SymbolicState b{{Branch{query.reference->ip, ctx.bool_val(true), start}}};
    Unrolling unrollA(ctx, *query.program, slots), unrollB(ctx, *query.reference, slots);
    std::vector<std::pair<int, int32_t>> found;
    // Both questions are put on the way as well, after 8, 16, 32 ... steps:
    // a difference found there is one at the full depth too (a run that has
    // ended stays so), and a short one is found in the time it takes.
    int shallow = FIRST_SHALLOW_DEPTH;
    for (int t = 1; t <= query.depth; ++t) {
      if (query.timeoutMs != 0 && remainingMs() == 0) {
        answer.why.clear();
        appendFormat(answer.why, "V %u ms sta bila programa razvita le do %s od %d.",
                     query.timeoutMs, stepsText(t - 1).c_str(), query.depth);
        answer.kind = ProofAnswer::UNKNOWN;
        return true;
      }
      if (memory.over()) {
        answer.why.clear();
        appendFormat(answer.why, "Z %u MB pomnilnika sta bila programa razvita le do %s od %d.",
                     query.memoryMb, stepsText(t - 1).c_str(), query.depth);
        answer.kind = ProofAnswer::UNKNOWN;
        return true;
      }
      step(unrollA, a);
      step(unrollB, b);
      if (t != shallow || t == query.depth) continue;
      shallow *= 2;
      Questions questions = questionsOf(unrollA, a, unrollB, b, slots);
      for (const z3::expr& question : {questions.outputsDiffer, questions.oneEnds}) {
        switch (ask(question, {}, found)) {
          case Verdict::OPEN:
            answer.kind = ProofAnswer::UNKNOWN;
            return true;
          case Verdict::FOUND:
            if (confirmed(found, false)) {
              answer.kind = ProofAnswer::DIFFERENT;
              shrink(question);
              return true;
            }
            if (z3::eq(question, questions.outputsDiffer)) return unconfirmed(message);
            break;  // the other ends later: only the full depth's question tells
          case Verdict::NONE:
            break;
        }
      }
    }
    Questions questions = questionsOf(unrollA, a, unrollB, b, slots);
    switch (ask(questions.outputsDiffer, {}, found)) {
      case Verdict::OPEN:
        answer.kind = ProofAnswer::UNKNOWN;
        return true;
      case Verdict::FOUND:
        if (!confirmed(found, false)) return unconfirmed(message);
        answer.kind = ProofAnswer::DIFFERENT;
        shrink(questions.outputsDiffer);
        return true;
      case Verdict::NONE:
        break;
    }

    // Equal where both end within the depth; now where only one of them does.
    answer.kind = ProofAnswer::EQUAL_WITHIN_DEPTH;
    std::vector<z3::expr> excluded;
    for (int tries = 0;; ++tries) {
      Verdict verdict = ask(questions.oneEnds, excluded, found);
      if (verdict == Verdict::NONE) return true;
      if (verdict == Verdict::OPEN) {
        answer.endsAlike = false;
        return true;
      }
      if (confirmed(found, true)) {
        answer.kind = ProofAnswer::DIFFERENT;
        shrink(questions.oneEnds);
        return true;
      }
      // The slower program ends later, alike: the answer keeps it as the note.
      answer.endsAlike = false;
      if (tries == SLOWER_CANDIDATES) return true;
      z3::expr other = ctx.bool_val(false);
      for (size_t i = 0; i < inputs.size(); ++i)
        other = either(other, inputs[i] != ctx.bv_val(static_cast<uint32_t>(found[i].second), 32));
      excluded.push_back(other);
    }
    return true;
  }
};

}  // namespace

bool proveEquivalent(const ProofQuery& query, ProofAnswer& answer, std::string& message) {
  answer = ProofAnswer{};
  if (!validQuery(query, message)) return false;
  try {
    z3::context ctx;
    MemoryWatch memory(ctx, query.memoryMb);
    Prover prover{
        query, answer, ctx, memory, Clock::now() + std::chrono::milliseconds(query.timeoutMs),
        {},    {}};
    return prover.prove(message);
  } catch (const z3::exception& e) {
    message = "Resevalnik Z3 je odpovedal: " + std::string(e.msg()) + ".";
  } catch (const std::bad_alloc&) {
    message = "Dokazu je zmanjkalo pomnilnika.";
  }
  return false;
}
