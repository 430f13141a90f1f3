#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "machine/Machine.h"
#include "machine/runSteps.h"

#if defined(__GNUC__) || defined(__clang__)
#define PLAVEC_UNLIKELY(cond) __builtin_expect(!!(cond), 0)
#define PLAVEC_ALWAYS_INLINE __attribute__((always_inline))
#else
#define PLAVEC_UNLIKELY(cond) (cond)
#define PLAVEC_ALWAYS_INLINE
#endif

// Whether x - y lies outside the 32-bit range; result gets it wrapped modulo 2^32,
// the value a step stores (Machine::stepRegisters).
inline bool subtractWraps(int32_t x, int32_t y, int32_t& result) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_sub_overflow(x, y, &result);
#else
  uint32_t ux = static_cast<uint32_t>(x), r = ux - static_cast<uint32_t>(y);
  result = static_cast<int32_t>(r);
  // Wrapped exactly when x and y differ in sign and the result's sign differs from x's.
  return (((ux ^ static_cast<uint32_t>(y)) & (ux ^ r)) >> 31) != 0;
#endif
}

// The slots of an engine's value file: the registers 0..MAX_REG, a -1 and a 0
// for the stops, a slot that only the stops write, then the program's constants.
constexpr uint32_t MINUS_ONE_SLOT = MAX_REG + 1, ZERO_SLOT = MAX_REG + 2, SPARE_SLOT = MAX_REG + 3;
constexpr uint32_t FIRST_CONSTANT_SLOT = MAX_REG + 4;

// One instruction decoded for the untraced run. Both operands name slots of the
// value file, so a step reads two slots whatever its operands are and never
// branches on them; the target is an instruction index. The destination and
// whether there is a target share one field: the register in the low bits,
// JUMP_BIT where the instruction has a target.
//
// Two widths: NarrowOp (8 bytes) for a program whose slots and jumps fit 16
// bits, WideOp (16 bytes) for any other. A step reads one record and the
// next record's address comes from it, so the records' size decides how much
// of a program that jumps about stays in the nearest cache.
template <typename Index>
struct CompactOp {
  Index x, y;         // slots of the minuend and the subtrahend
  Index target;       // where a taken jump goes; STOP_TARGET from a stop
  uint16_t destJump;  // the destination slot, | JUMP_BIT where there is a target
};
using NarrowOp = CompactOp<uint16_t>;
using WideOp = CompactOp<uint32_t>;
static_assert(sizeof(NarrowOp) == 8 && sizeof(WideOp) == 16);
constexpr uint16_t JUMP_BIT = 0x8000, DEST_MASK = 0x1ff;
static_assert(SPARE_SLOT <= DEST_MASK);

// Which records an engine decodes to.
enum class EngineLayout {
  Fitting,  // NarrowOp where the program fits it, else WideOp
  Narrow,
  Wide,
};

// Whether a program of nInst instructions fits NarrowOp: a slot for each of
// its constants, and every instruction index beside STOP_TARGET, in 16 bits.
constexpr bool fitsNarrow(long long nInst) {
  return FIRST_CONSTANT_SLOT + 2 * nInst <= 0x10000 && nInst < 0xffff;
}

// The engine of every untraced run: the simulator's step (Machine::step) on
// a decoded copy of the program and a value file of its own.
//
// No step is counted on its own. `reach` is the steps done plus those that
// would follow if the run went straight on to the end, nInst - ip; going
// straight leaves it as it is, and a taken jump from `at` to `to` adds
// at + 1 - to. So a run looks
// at nothing but the jumps: it stops to think only when a jump takes `reach`
// past `nextEvent` (a caller's point in the run), comes from a stop, or, in a
// counted run, the hash of the registers meets `watchHash`.
//
// The end and the step limit are stops in the program, so a step tests
// neither: a stop always jumps, writes only SPARE_SLOT, and its jump is no
// step (stopped() takes it back). One stands past the last instruction, and
// one is put in for a while where the step limit falls.
//
// The hash key of a slot stands at a fixed distance before the slot's value,
// so that a step addresses it from the value file it holds anyway.
template <typename Op>
struct Engine {
  using Index = std::remove_cv_t<decltype(Op::x)>;
  static constexpr uint32_t STOP_TARGET = std::numeric_limits<Index>::max();
  static constexpr Op STOP{static_cast<Index>(MINUS_ONE_SLOT), static_cast<Index>(ZERO_SLOT),
                           static_cast<Index>(STOP_TARGET),
                           static_cast<uint16_t>(SPARE_SLOT | JUMP_BIT)};
  // A counted run counts its jumps in 32 bits, half the cache lines of 64,
  // and adds them to 64-bit totals once `reach` has grown by FOLD_EVERY since
  // the last time. Between two folds fewer than FOLD_EVERY + 2 * nInst steps
  // run (a jump that has not met nextEvent leaves the steps done at most
  // `reach`), so no count passes 2^32.
  static constexpr int64_t FOLD_EVERY = int64_t{1} << 30;
  static constexpr size_t KEY_BYTES = (SPARE_SLOT + 1) * sizeof(uint64_t);

  std::vector<Op> ops;  // nInst + 1: the last is the stop past the end
  long long nInst;
  int64_t limit;
  int64_t reach;
  int64_t nextEvent;
  uint64_t hash = 0, watchHash = 0;
  long long stopAt = -1;  // where a stop stands in for the instruction `held`
  Op held{};
  bool counting = false;  // whether the run going on counts its jumps
  // How far `reach` grows between folds of the counts: FOLD_EVERY, or less
  // where the folding itself is tried.
  int64_t foldEvery = FOLD_EVERY;

 private:
  // The hash keys of the slots (SPARE_SLOT + 1 of them, 0 where a run keeps
  // no hash), then the slots' values, in one block.
  std::unique_ptr<uint64_t[]> store;
  int32_t* slots = nullptr;
  std::vector<uint32_t> jumps;       // per instruction, since the last fold
  std::vector<uint64_t> jumpTotals;  // per instruction, up to the last fold
  std::vector<uint64_t> wraps;       // per instruction
  int64_t foldAt = 0;                // the `reach` past which the counts are folded

 public:
  // The program inst[0..nInst-1] decoded, standing at `start`, with the step
  // limit stepLimit. hashKeys: SPARE_SLOT + 1 keys for a counted run, else null.
  Engine(const Instruction* inst, long long n, const MachineState& start, int64_t stepLimit,
         const uint64_t* hashKeys = nullptr)
      : ops(static_cast<size_t>(n) + 1),
        nInst(n),
        limit(stepLimit),
        reach(n - start.ip),
        nextEvent(stepLimit) {
    if constexpr (std::is_same_v<Op, NarrowOp>) PLAVEC_CHECK(fitsNarrow(n));
    // A slot for each value among the constant operands: equal ones share
    // it, so a program whose lines all name the same few constants keeps
    // only its records in the cache.
    size_t nConstants = 0;
    for (long long i = 0; i < n; ++i) nConstants += !inst[i].op2IsReg + !inst[i].op3IsReg;
    size_t nSlots = FIRST_CONSTANT_SLOT + nConstants;
    store.reset(new uint64_t[SPARE_SLOT + 1 + (nSlots + 1) / 2]());
    if (hashKeys != nullptr) std::memcpy(store.get(), hashKeys, KEY_BYTES);
    slots = reinterpret_cast<int32_t*>(store.get() + SPARE_SLOT + 1);
    std::memcpy(slots, start.reg, sizeof start.reg);
    slots[MINUS_ONE_SLOT] = -1;
    size_t constant = FIRST_CONSTANT_SLOT;
    // Open addressing on the values, at most half full: slot + 1, 0 where empty.
    size_t mask = 15;
    while (mask < 2 * nConstants) mask = 2 * mask + 1;
    std::vector<uint32_t> seen(mask + 1, 0);
    auto operand = [&](bool isReg, int32_t op) {
      if (isReg) return static_cast<Index>(op);
      size_t at = (static_cast<uint32_t>(op) * 0x9e3779b1u) & mask;
      while (seen[at] != 0 && slots[seen[at] - 1] != op) at = (at + 1) & mask;
      if (seen[at] == 0) {
        slots[constant] = op;
        seen[at] = static_cast<uint32_t>(++constant);
      }
      return static_cast<Index>(seen[at] - 1);
    };
    for (long long i = 0; i < n; ++i) {
      const Instruction& in = inst[i];
      Op& o = ops[static_cast<size_t>(i)];
      o.x = operand(in.op2IsReg, in.op2);
      o.y = operand(in.op3IsReg, in.op3);
      o.target = static_cast<Index>(in.target != nullptr ? in.target->inst : i + 1);
      o.destJump = static_cast<uint16_t>(in.op1 | (in.target != nullptr ? JUMP_BIT : 0));
    }
    ops.back() = STOP;
    placeStop(start.ip, limit);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The value file: registers 0..MAX_REG first.
  int32_t* value() { return slots; }
  const int32_t* value() const { return slots; }

  // Where a taken jump of instruction i goes.
  long long targetOf(size_t i) const { return ops[i].target; }
  // The counts of instruction i in the counted runs so far.
  uint64_t jumpsOf(size_t i) const { return jumps.empty() ? 0 : jumpTotals[i] + jumps[i]; }
  uint64_t wrapsOf(size_t i) const { return wraps.empty() ? 0 : wraps[i]; }

  // The steps done, standing at ip.
  int64_t done(long long ip) const { return reach - (nInst - ip); }

  // A straight run begins at ip: puts a stop where the limit falls if the run
  // could get there before the end, and has the run stop at `eventAt` or,
  // while a stop stands, at every jump, since a jump forward lowers `reach`
  // and one may leave the stop behind.
  void placeStop(long long ip, int64_t eventAt) {
    liftStop();
    nextEvent = eventAt;
    if (reach > limit) {
      stopAt = ip + (limit - done(ip));
      held = ops[static_cast<size_t>(stopAt)];
      ops[static_cast<size_t>(stopAt)] = STOP;
      nextEvent = std::numeric_limits<int64_t>::min();
    }
  }

  // Whether the jump just taken from `from` was a stop's, which is no step:
  // then takes it back and puts back the instruction the stop stood in for.
  bool stopped(long long from) {
    if (from != stopAt && from != nInst) return false;
    reach -= from + 1 - static_cast<int64_t>(STOP_TARGET);
    // Counted in this very step: a stop's jump lowers `reach` by far more
    // than a program's, so it folds nothing.
    if (counting) --jumps[static_cast<size_t>(from)];
    liftStop();
    return true;
  }

  void liftStop() {
    if (stopAt >= 0) ops[static_cast<size_t>(stopAt)] = held;
    stopAt = -1;
  }

  // Sets a run without counts going again from ip, with the step limit
  // stepLimit, on the registers value() holds: a program decoded once and
  // run again and again from fresh registers costs its steps, not a decode.
  void restart(long long ip, int64_t stepLimit) {
    PLAVEC_CHECK(jumps.empty());
    limit = stepLimit;
    reach = nInst - ip;
    placeStop(ip, stepLimit);
  }

  // Runs from ip until onEvent(from, to) returns false; it is called after a
  // taken jump from `from` to `to` that meets nextEvent, comes from a stop or
  // meets watchHash (with `reach` and `hash` up to date, and free to change
  // them, nextEvent and watchHash). With Counted, the instructions count
  // their taken jumps and wraps, and the hash is kept. The observer's
  // write(dest, value) sees every step's write (a stop's to SPARE_SLOT too),
  // and with Counted its wrap(dest) every wrap before that write, both
  // inlined into the loop.
  template <bool Counted, typename Observer, typename OnEvent>
  void run(long long ip, Observer&& seen, OnEvent&& onEvent) {
    if constexpr (Counted) {
      if (jumps.empty()) {
        jumps.assign(ops.size(), 0);
        jumpTotals.assign(ops.size(), 0);
        wraps.assign(ops.size(), 0);
        // Kept from one call to the next, so that a run resumed after an
        // event still folds within the bound.
        foldAt = reach + foldEvery;
      }
    }
    counting = Counted;
    const Op* base = ops.data();
    const Op* op = base + ip;
    int32_t* v = slots;
    uint32_t* count = jumps.data();
    auto keyOf = [v](uint32_t dest) PLAVEC_ALWAYS_INLINE {
      return reinterpret_cast<const uint64_t*>(reinterpret_cast<const unsigned char*>(v) -
                                               KEY_BYTES)[dest];
    };
    // The next `reach` to stop at: nextEvent, or a fold that comes first.
    auto nextStop = [&] { return Counted ? std::min(nextEvent, foldAt) : nextEvent; };
    int64_t far = reach, next = nextStop();
    uint64_t h = hash, watch = watchHash;
    // One step; false when onEvent ends the run.
    auto step = [&]() PLAVEC_ALWAYS_INLINE {
      uint32_t destJump = op->destJump, dest = destJump & DEST_MASK;
      int32_t r;
      bool wrapped = subtractWraps(v[op->x], v[op->y], r);
      if constexpr (Counted) {
        // Rare, so a branch beats an add.
        if (PLAVEC_UNLIKELY(wrapped)) {
          ++wraps[static_cast<size_t>(op - base)];
          seen.wrap(dest);
        }
        h += keyOf(dest) * (uint64_t{static_cast<uint32_t>(r)} -
                            uint64_t{static_cast<uint32_t>(v[dest])});
      } else {
        (void)wrapped;
      }
      v[dest] = r;
      seen.write(dest, r);
      if (!((static_cast<uint32_t>(r) >> 16) & destJump & JUMP_BIT)) {
        ++op;
        return true;
      }
      // Read first: onEvent may put a stop in the place of this very instruction.
      uint32_t to = op->target;
      long long at = op - base;
      far += at + 1 - static_cast<long long>(to);
      if constexpr (Counted) ++count[at];
      if (PLAVEC_UNLIKELY(far > next) || PLAVEC_UNLIKELY(to == STOP_TARGET) ||
          (Counted && PLAVEC_UNLIKELY(h == watch))) {
        if constexpr (Counted) {
          if (far > foldAt) {
            for (size_t i = 0; i < jumps.size(); ++i) jumpTotals[i] += std::exchange(jumps[i], 0);
            foldAt = far + foldEvery;
          }
        }
        if (far > nextEvent || to == STOP_TARGET || (Counted && h == watch)) {
          reach = far;
          hash = h;
          if (!onEvent(at, static_cast<long long>(to))) {
            liftStop();
            return false;
          }
          far = reach;
          watch = watchHash;
        }
        next = nextStop();
      }
      op = base + to;
      return true;
    };
    // Two steps a round, so that a step that goes straight on falls through
    // into the next one instead of branching back.
    while (step() && step()) {
    }
  }

  // Runs n steps from ip, for a stretch of a run known to go on for them
  // (no stop may stand in it): each step's write seen by
  // onStep(dest, value, wrapped). Returns where it stands after them.
  template <typename OnStep>
  long long replay(long long ip, int64_t n, OnStep&& onStep) {
    const Op* base = ops.data();
    const Op* op = base + ip;
    int32_t* v = slots;
    for (int64_t k = 0; k < n; ++k) {
      uint32_t dest = op->destJump & DEST_MASK;
      int32_t r;
      bool wrapped = subtractWraps(v[op->x], v[op->y], r);
      v[dest] = r;
      onStep(dest, r, wrapped);
      op = (static_cast<uint32_t>(r) >> 16) & op->destJump & JUMP_BIT ? base + op->target : op + 1;
    }
    return op - base;
  }

  void copyRegsTo(int32_t* reg) const { std::memcpy(reg, slots, sizeof(int32_t) * (MAX_REG + 1)); }
};

// An observer for Engine::run that looks at nothing.
struct NoSteps {
  void write(uint32_t, int32_t) const {}
  void wrap(uint32_t) const {}
};
constexpr NoSteps NO_STEP;

// Runs the engine from ip, standing as it was made or restarted, to its end
// or its step limit, with no counts; returns the steps executed, ip where it
// stands after them.
template <typename Op>
int64_t runToStop(Engine<Op>& engine, long long& ip) {
  engine.template run<false>(ip, NO_STEP, [&](long long from, long long to) {
    if (engine.stopped(from)) {
      ip = from;
      return false;
    }
    engine.placeStop(to, engine.limit);
    return true;
  });
  return engine.done(ip);
}

// Runs `run` from where it stands for at most maxSteps steps or to its end on
// the engine, with no counts; returns the steps executed. What runSteps with
// an observer that looks at nothing does, on the decoded program.
template <typename Op>
int64_t runEngine(ProgramRun& run, int64_t maxSteps) {
  Engine<Op> engine(run.inst, run.nInst, MachineState::of(run), maxSteps);
  long long ip = run.ip;
  int64_t done = runToStop(engine, ip);
  run.ip = ip;
  engine.copyRegsTo(run.reg);
  return done;
}

inline bool narrowFor(long long nInst, EngineLayout layout) {
  return layout == EngineLayout::Narrow || (layout == EngineLayout::Fitting && fitsNarrow(nInst));
}

// runEngine on the layout asked for.
inline int64_t runEngine(ProgramRun& run, int64_t maxSteps, EngineLayout layout) {
  return narrowFor(run.nInst, layout) ? runEngine<NarrowOp>(run, maxSteps)
                                      : runEngine<WideOp>(run, maxSteps);
}

// A program decoded once for many short runs, each from registers set anew
// (compare runs both programs on every point of a box): a run costs its
// steps alone. The registers stay as the last run left them until set.
struct DecodedRun {
  std::unique_ptr<Engine<NarrowOp>> narrow;  // one of the two, as the layout says
  std::unique_ptr<Engine<WideOp>> wide;
  long long nInst;
  long long ip;  // where the last run stopped

  // The program inst[0..n-1] on the registers of `start`.
  DecodedRun(const Instruction* inst, long long n, const MachineState& start,
             EngineLayout layout = EngineLayout::Fitting)
      : nInst(n), ip(start.ip) {
    if (narrowFor(n, layout))
      narrow = std::make_unique<Engine<NarrowOp>>(inst, n, start, 0);
    else
      wide = std::make_unique<Engine<WideOp>>(inst, n, start, 0);
  }

  // Registers 0..MAX_REG, to set before a run and read after it.
  int32_t* reg() { return narrow ? narrow->value() : wide->value(); }

  // Runs from instruction `from` for at most maxSteps steps or to the end;
  // returns the steps executed.
  int64_t run(long long from, int64_t maxSteps) {
    ip = from;
    if (narrow) {
      narrow->restart(ip, maxSteps);
      return runToStop(*narrow, ip);
    }
    wide->restart(ip, maxSteps);
    return runToStop(*wide, ip);
  }

  bool ended() const { return ip == nInst; }
};
