#include "lab/analysis/RunAnalysis.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "lab/common/words.h"

namespace {

// Keys of a hash of the registers, H = sum of key[r] * reg[r] modulo 2^64, so a
// step that writes one register changes H by one product.
struct StateHash {
  uint64_t key[SPARE_SLOT + 1] = {};  // 0 past the registers: the slots no state holds

  StateHash() {
#ifdef PLAVEC_WEAK_STATE_HASH
    // A test build's hash that tells no two register files apart, so that
    // every answer rests on the full comparisons behind the hash.
#else
    uint64_t s = 0x9e3779b97f4a7c15u;  // splitmix64 from a fixed seed
    for (int r = 0; r <= MAX_REG; ++r) {
      uint64_t& k = key[r];
      uint64_t z = (s += 0x9e3779b97f4a7c15u);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
      k = (z ^ (z >> 31)) | 1u;
    }
#endif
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
// state `from` is `at` and that such a mu exists, no greater than mostMu.
// Leaves `at` at state mu.
int64_t cycleStart(const ProgramRun& m, HashedState& at, int64_t from, int64_t lambda,
                   int64_t mostMu, int64_t& work) {
  HashedState ahead = at;
  for (int64_t k = 0; k < lambda; ++k) ahead.step(m);
  int64_t mu = from;
  while (!(at == ahead)) {
    PLAVEC_CHECK(mu < mostMu);
    at.step(m);
    ahead.step(m);
    ++mu;
  }
  work += lambda + 2 * (mu - from);
  return mu;
}

// The counts of the first steps of a run, from the taken jumps and wraps of
// each instruction and where the run began and stopped: each arrival at an
// instruction, from the one before, by a jump or at the start, is one execution
// of it, except the last arrival of all.
template <typename Op>
std::vector<LineCounts> spreadCounts(const Engine<Op>& engine, long long startIp,
                                     long long endIp) {
  size_t n = static_cast<size_t>(engine.nInst);
  std::vector<uint64_t> jumpedTo(n + 1, 0);
  for (size_t i = 0; i < n; ++i)
    jumpedTo[static_cast<size_t>(engine.targetOf(i))] += engine.jumpsOf(i);
  std::vector<LineCounts> lines(n);
  uint64_t fallen = 0;  // arrivals from the instruction before
  for (size_t k = 0; k < n; ++k) {
    uint64_t arrivals = fallen + jumpedTo[k] + (static_cast<long long>(k) == startIp);
    lines[k] = {arrivals - (static_cast<long long>(k) == endIp), engine.jumpsOf(k),
                 engine.wrapsOf(k)};
    fallen = lines[k].count - lines[k].jumps;
  }
  return lines;
}

// Fills in a proved loop: runs its cycle once from state mu (in `at`) for the
// lines and registers it touches, and takes from the counts the steps that were
// counted past mu + lambda (whole cycles and the start of one).
void describeLoop(ProgramRun& machine, RunAnalysis& a, const HashedState& at, int64_t counted) {
  int64_t mu = a.loopFrom, lambda = a.loopLength;
  int64_t over = counted - mu - lambda;
  uint64_t wholeCycles = static_cast<uint64_t>(over / lambda);
  int64_t partLength = over % lambda;

  size_t n = static_cast<size_t>(machine.nInst);
  std::vector<LineCounts> cycle(n), part(n);
  at.s.restore(machine);
  runSteps(machine, lambda, [&](const StepEvent& e) {
    const Instruction& in = machine.inst[e.at];
    LineCounts& c = cycle[static_cast<size_t>(e.at)];
    ++c.count;
    c.jumps += machine.jumped;
    c.wraps += stepWrapped(in, machine.reg, e.oldValue);
    if (machine.reg[in.op1] != e.oldValue) a.cycleChanges[in.op1] = true;
    if (e.stepNo + 1 == partLength) part = cycle;
    return true;
  });
  a.work += lambda;
  for (size_t i = 0; i < n; ++i) {
    a.lines[i].count -= wholeCycles * cycle[i].count + part[i].count;
    a.lines[i].jumps -= wholeCycles * cycle[i].jumps + part[i].jumps;
    a.lines[i].wraps -= wholeCycles * cycle[i].wraps + part[i].wraps;
    if (cycle[i].count > 0) a.cycleInsts.push_back(static_cast<int32_t>(i));
  }
  a.outcome = Outcome::Loops;
  a.steps = mu + lambda;
  a.end = at.s;
  a.end.restore(machine);
}

// What the steps since a point of the run wrote, per slot: the lowest and
// highest value and whether a write wrapped; lo > hi where none wrote.
struct Written {
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  bool wrapped = false;

  PLAVEC_ALWAYS_INLINE void add(int32_t value) {
    if (value < lo) lo = value;
    if (value > hi) hi = value;
  }
  PLAVEC_ALWAYS_INLINE void add(int32_t value, bool wrappedNow) {
    add(value);
    if (PLAVEC_UNLIKELY(wrappedNow)) wrapped = true;
  }
  void merge(const Written& o) {
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
    wrapped = wrapped || o.wrapped;
  }
};

// A run kept for its charts while it is analysed, whose length is known only
// at its end: the states at some points of it (blocks of about `spacing`
// steps between them) and, for each block, what the steps in it wrote to the
// charted registers. Once the length is known, the chart skips every block
// that lies inside one column and reruns only the rest, from the state
// before it.
struct ChartTrail {
  std::vector<int> charted;   // the charted registers
  std::vector<int> written;   // the registers the program writes
  std::vector<Written> live;  // per slot, since the last point
  // Per point: the state's step, its ip and written registers; per block
  // after a point, the writes to each charted register.
  std::vector<int64_t> at;
  std::vector<int32_t> state;
  std::vector<Written> blocks;
  size_t maxPoints;
  int64_t spacing = 128;
  int64_t nextAt = 0;  // the engine's `reach` past which the next point is taken

  ChartTrail(const ProgramRun& m, const bool* chartedReg) : live(SPARE_SLOT + 1) {
    bool writes[MAX_REG + 1] = {};
    for (long long i = 0; i < m.nInst; ++i) writes[m.inst[i].op1] = true;
    for (int r = 1; r <= MAX_REG; ++r) {
      if (chartedReg[r]) charted.push_back(r);
      if (writes[r]) written.push_back(r);
    }
    // A few MB at most, however many registers.
    size_t perPoint = 3 + written.size() + 3 * charted.size();
    maxPoints = std::clamp<size_t>((size_t{1} << 20) / perPoint, 1024, 1 << 18) & ~size_t{1};
  }

  // A point at state `step`, standing at ip with the registers regs; reach is
  // the engine's.
  void point(int64_t step, long long ip, const int32_t* regs, int64_t reach) {
    if (!at.empty()) {
      for (int r : charted) {
        blocks.push_back(live[static_cast<size_t>(r)]);
        live[static_cast<size_t>(r)] = Written{};
      }
    }
    if (at.size() == maxPoints) halve();
    at.push_back(step);
    state.push_back(static_cast<int32_t>(ip));
    for (int r : written) state.push_back(regs[r]);
    nextAt = reach + spacing;
  }

  // Every other point dropped and the blocks on either side of it merged, so
  // that points are twice as far apart; with a block after every point (an
  // even number of them).
  void halve() {
    size_t perState = 1 + written.size(), perBlock = charted.size(), n = at.size();
    for (size_t k = 0; 2 * k < n; ++k) {
      at[k] = at[2 * k];
      std::copy_n(state.begin() + static_cast<std::ptrdiff_t>(2 * k * perState), perState,
                  state.begin() + static_cast<std::ptrdiff_t>(k * perState));
      for (size_t s = 0; s < perBlock; ++s) {
        Written w = blocks[2 * k * perBlock + s];
        w.merge(blocks[(2 * k + 1) * perBlock + s]);
        blocks[k * perBlock + s] = w;
      }
    }
    size_t kept = n / 2;
    at.resize(kept);
    state.resize(kept * perState);
    blocks.resize(kept * perBlock);
    spacing *= 2;
  }

  // The chart of the first `steps` steps, which the points reach; `again`
  // counts the steps run again for it. A block inside one column is taken
  // from its summary; the rest is stepped again on the engine: a stretch
  // inside a column summed up as it goes, each state that opens a column, and
  // a block holding a register's first write, fed to the chart state by state.
  template <typename Op>
  RunChart chart(const ProgramRun& machine, const MachineState& start, const bool* chartedReg,
                 int width, int64_t steps, int64_t& again) const {
    RunChart c(steps, width, chartedReg);
    c.begin(start.reg);
    // No limit, so no stop but the end's: the steps run again were run once and went on.
    Engine<Op> rerun(machine.inst, machine.nInst, start, std::numeric_limits<int64_t>::max());
    int32_t* reg = rerun.value();
    std::vector<Written> sums(SPARE_SLOT + 1);    // per slot, in a stretch run again
    std::vector<Written> merged(charted.size());  // per series, over skipped blocks
    auto sum = [&sums](uint32_t dest, int32_t value, bool wrapped) PLAVEC_ALWAYS_INLINE {
      sums[dest].add(value, wrapped);
    };
    size_t perState = 1 + written.size(), nSeries = charted.size();
    size_t k = 0;  // the point at or before the run's state
    int64_t p = 0;
    long long ip = start.ip;
    // Where the whole block after point j ends, or -1 past the last one that
    // the first `steps` steps hold.
    auto blockEndAfter = [&](size_t j) -> int64_t {
      return j + 1 < at.size() && at[j + 1] <= steps ? at[j + 1] : -1;
    };
    // Whether the steps after point j may hold a series' first write: one
    // not yet written that the block writes, or any not yet written when
    // there is no whole block to tell.
    auto mayWriteFirst = [&](size_t j, bool whole) {
      for (size_t s = 0; s < nSeries; ++s) {
        if (c.firstWrite[s] >= 0) continue;
        if (!whole || blocks[j * nSeries + s].lo <= blocks[j * nSeries + s].hi) return true;
      }
      return false;
    };
    auto feed = [&](uint32_t dest, int32_t value, bool wrapped) {
      c.step(++p, static_cast<int>(dest), value, wrapped);
    };
    while (p < steps) {
      // The states run from a point: a whole block, or the last of the run.
      int64_t end = blockEndAfter(k);
      bool whole = end >= 0;
      int64_t blockEnd = whole ? end : steps;
      bool firstWrites = mayWriteFirst(k, whole);
      if (whole && !firstWrites && blockEnd < c.nextColumnAt()) {
        // This block and the whole ones after it inside the column, with no
        // first write: their summaries, and the state after the last.
        do {
          for (size_t s = 0; s < nSeries; ++s) merged[s].merge(blocks[k * nSeries + s]);
          end = blockEndAfter(++k);
        } while (end >= 0 && end < c.nextColumnAt() && !mayWriteFirst(k, true));
        const int32_t* saved = &state[k * perState];
        ip = saved[0];
        for (size_t i = 0; i < written.size(); ++i) reg[written[i]] = saved[1 + i];
        for (size_t s = 0; s < nSeries; ++s) {
          c.spanned(s, merged[s].lo, merged[s].hi, merged[s].wrapped, reg[charted[s]]);
          merged[s] = Written{};
        }
        p = at[k];
        continue;
      }
      if (firstWrites) {
        again += blockEnd - p;
        ip = rerun.replay(ip, blockEnd - p, feed);
      }
      while (p < blockEnd) {
        // The states before the next column's first, then that one.
        int64_t inside = std::min(blockEnd, c.nextColumnAt() - 1) - p;
        if (inside > 0) {
          ip = rerun.replay(ip, inside, sum);
          for (size_t s = 0; s < nSeries; ++s) {
            Written& w = sums[static_cast<size_t>(charted[s])];
            c.spanned(s, w.lo, w.hi, w.wrapped, reg[charted[s]]);
            w = Written{};
          }
          p += inside;
          again += inside;
        }
        if (p == blockEnd) break;
        ip = rerun.replay(ip, 1, feed);
        ++again;
      }
      if (k + 1 < at.size() && at[k + 1] == p) ++k;
    }
    c.finish();
    return c;
  }
};

// analyzeRun, keeping the run in `trail` when Charting, in slices: each
// advance(budget) runs on until the analysis is done or the engine's `reach`
// has grown by about `budget` since the slice began. A slice ends only at a
// taken jump, as an event, and the event looks at nothing that it would not
// have looked at had the run gone on, so the slices change no answer.
template <bool Charting, typename Op>
struct Analyzer final : ResumableRun::State {
  static constexpr int64_t NONE = std::numeric_limits<int64_t>::max();

  ProgramRun& machine;
  MachineState start;
  int64_t limit;
  ChartTrail* trail;
  Engine<Op> engine;

  // Brent's method on the states after taken jumps, since every cycle takes
  // one: the tortoise waits at such a state while the machine runs on, and
  // moves to the one after a wait of about `power` steps, twice as long each
  // time; the first return to it gives lambda. The tortoise before is kept to
  // narrow down the search for mu.
  HashedState tortoise, before;
  int64_t tortoiseStep = 0, beforeStep = 0, power = 1, windowEnd;
  bool found = false, hasBefore = false;
  long long ip;
  int64_t done = 0;  // the steps of the first run, once it stopped

  // Once the limit came first: a probe from the state at the limit for the
  // first state after a jump there, and its return.
  std::unique_ptr<Engine<Op>> probe;
  MachineState first;
  int64_t firstStep = -1, lambda = 0;
  long long probeIp = 0;

  enum class Phase { Run, Probe, Done } phase = Phase::Run;

  Analyzer(ProgramRun& m, const MachineState& from, int64_t stepLimit, ChartTrail* chartTrail)
      : machine(m),
        start(from),
        limit(stepLimit),
        trail(chartTrail),
        engine(m.inst, m.nInst, from, stepLimit, HASH.key),
        tortoise(hashed(from)),
        before(tortoise),
        windowEnd(engine.reach + power),
        ip(from.ip) {
    engine.hash = engine.watchHash = tortoise.hash;
    if constexpr (Charting) trail->point(0, ip, engine.value(), engine.reach);
  }

  static int64_t sliceEndOf(int64_t reach, int64_t budget) {
    return budget >= NONE - reach ? NONE : reach + budget;
  }
  int64_t nextPoint() const {
    if constexpr (Charting) return trail->nextAt;
    return NONE;
  }

  int64_t stepsDone() const override {
    if (phase == Phase::Run) return engine.done(ip);
    if (phase == Phase::Probe) return done + probe->done(probeIp);
    return a.work;
  }

  bool advance(int64_t budget) override {
    if (phase == Phase::Run) {
      if (!runOn(budget)) return false;
      finishRun();
      // The probe, if any, in the slices after.
      return phase == Phase::Done;
    }
    if (phase == Phase::Probe) {
      if (!probeOn(budget)) return false;
      finishProbe();
    }
    return true;
  }

  // The run up to its end, the limit or a return to the tortoise; false when
  // the slice ended first.
  bool runOn(int64_t budget) {
    int64_t sliceEnd = sliceEndOf(engine.reach, budget);
    bool paused = false;
    const int32_t* regs = engine.value();
    engine.placeStop(ip, std::min({limit, windowEnd, nextPoint(), sliceEnd}));
    // What the steps write, kept per slot for the trail.
    struct Seen {
      Written* live;
      PLAVEC_ALWAYS_INLINE void write(uint32_t dest, int32_t value) const {
        if constexpr (Charting) live[dest].add(value);
      }
      PLAVEC_ALWAYS_INLINE void wrap(uint32_t dest) const {
        if constexpr (Charting) live[dest].wrapped = true;
      }
    } seen{Charting ? trail->live.data() : nullptr};
    engine.template run<true>(ip, seen, [&](long long from, long long to) {
      if (engine.stopped(from)) {
        ip = from;
        return false;
      }
      ip = to;
      if (engine.hash == tortoise.hash && to == tortoise.s.ip && sameRegs(regs, tortoise.s.reg)) {
        found = true;
        return false;
      }
      if (engine.reach > windowEnd) {
        before = tortoise;
        beforeStep = tortoiseStep;
        hasBefore = true;
        tortoise.s.ip = static_cast<int32_t>(to);
        std::memcpy(tortoise.s.reg, regs, sizeof tortoise.s.reg);
        tortoise.hash = engine.hash;
        tortoiseStep = engine.done(to);
        power *= 2;
        windowEnd = engine.reach + power;
        engine.watchHash = tortoise.hash;
      }
      if constexpr (Charting)
        if (engine.reach > trail->nextAt) trail->point(engine.done(to), to, regs, engine.reach);
      if (engine.reach > sliceEnd) {
        paused = true;
        return false;
      }
      engine.placeStop(to, std::min({limit, windowEnd, nextPoint(), sliceEnd}));
      return true;
    });
    return !paused;
  }

  void finishRun() {
    done = engine.done(ip);
    if constexpr (Charting) trail->point(done, ip, engine.value(), engine.reach);
    a.work = done;
    machine.ip = ip;
    engine.copyRegsTo(machine.reg);
    a.lines = spreadCounts(engine, start.ip, ip);
    phase = Phase::Done;

    if (found) {
      // The first return is after lambda steps: every state of the cycle is
      // reached by the same step each time round, a jump or not, so the return
      // to a tortoise after a jump, in the cycle, follows the same jump. (The
      // tortoise at the start, or at mu reached from before the cycle, is seen
      // again at its first return or never.)
      a.loopLength = done - tortoiseStep;
      // Had the tortoise before stood past the cycle's start, it would have seen
      // its return if it waited at least a cycle, so then it stood no later.
      bool narrowed = hasBefore && tortoiseStep - beforeStep >= a.loopLength;
      HashedState at = narrowed ? before : hashed(start);
      a.loopFrom =
          cycleStart(machine, at, narrowed ? beforeStep : 0, a.loopLength, tortoiseStep, a.work);
      describeLoop(machine, a, at, done);
      return;
    }
    a.steps = done;
    a.end = MachineState::of(machine);
    if (machine.ip == machine.nInst) {
      a.outcome = Outcome::Ends;
      return;
    }

    // The limit came first. If some state up to it recurs, the state at the
    // limit lies on the cycle, and so does the first state after a jump from
    // there, which recurs after lambda <= limit steps, after the same jump.
    probeIp = a.end.ip;
    probe = std::make_unique<Engine<Op>>(machine.inst, machine.nInst, a.end,
                                         limit + machine.nInst, HASH.key);
    probe->hash = engine.hash;
    phase = Phase::Probe;
  }

  // The probe up to the first state's return or its limit; false when the
  // slice ended first.
  bool probeOn(int64_t budget) {
    Engine<Op>& p = *probe;
    int64_t sliceEnd = sliceEndOf(p.reach, budget);
    bool paused = false;
    // Every jump is an event until the first state is taken.
    p.placeStop(probeIp, firstStep < 0 ? std::numeric_limits<int64_t>::min()
                                       : std::min(p.limit, sliceEnd));
    p.template run<true>(probeIp, NO_STEP, [&](long long from, long long to) {
      if (p.stopped(from)) {
        probeIp = from;
        return false;
      }
      probeIp = to;
      const int32_t* probeRegs = p.value();
      if (firstStep < 0) {
        first.ip = static_cast<int32_t>(to);
        std::memcpy(first.reg, probeRegs, sizeof first.reg);
        firstStep = p.done(to);
        p.watchHash = p.hash;
        p.limit = firstStep + limit;
      } else if (p.hash == p.watchHash && to == first.ip && sameRegs(probeRegs, first.reg)) {
        lambda = p.done(to) - firstStep;
        return false;
      }
      if (p.reach > sliceEnd) {
        paused = true;
        return false;
      }
      p.placeStop(to, std::min(p.limit, sliceEnd));
      return true;
    });
    return !paused;
  }

  void finishProbe() {
    phase = Phase::Done;
    a.work += probe->done(probeIp);
    probe.reset();
    // The cycle found may begin past the limit, which proves nothing.
    if (lambda > 0) {
      HashedState at = hashed(start);
      int64_t mu = cycleStart(machine, at, 0, lambda, done + firstStep, a.work);
      if (mu + lambda <= limit) {
        a.loopFrom = mu;
        a.loopLength = lambda;
        describeLoop(machine, a, at, done);
        return;
      }
    }
    a.outcome = Outcome::Limit;
    a.end.restore(machine);
  }
};

// analyzeCharted's run: the analysis, keeping the run in a trail of its
// own, and at the end the chart drawn from the trail.
template <typename Op>
struct ChartingRun final : ResumableRun::State {
  ProgramRun& machine;
  MachineState start;
  bool charted[MAX_REG + 1];
  int width;
  ChartTrail trail;
  Analyzer<true, Op> run;

  ChartingRun(ProgramRun& m, const MachineState& from, int64_t limit, const bool* chartedReg,
              int chartWidth)
      : machine(m),
        start(from),
        width(chartWidth),
        trail(m, chartedReg),
        run(m, from, limit, &trail) {
    std::copy(chartedReg, chartedReg + MAX_REG + 1, charted);
  }

  bool advance(int64_t budget) override {
    if (!run.advance(budget)) return false;
    a = std::move(run.a);
    return true;
  }
  int64_t stepsDone() const override { return run.stepsDone(); }

  ChartedRun takeCharted() override {
    int64_t again = 0;
    RunChart chart = trail.chart<Op>(machine, start, charted, width, a.steps, again);
    return ChartedRun{std::move(a), std::move(chart), again};
  }
};

template <bool Charting, typename Op>
RunAnalysis analyze(ProgramRun& machine, const MachineState& start, int64_t limit,
                    ChartTrail* trail) {
  Analyzer<Charting, Op> run(machine, start, limit, trail);
  while (!run.advance(Analyzer<Charting, Op>::NONE)) {
  }
  return std::move(run.a);
}

}  // namespace

static bool narrowFor(const ProgramRun& machine, EngineLayout layout) {
  return layout == EngineLayout::Narrow ||
         (layout == EngineLayout::Fitting && fitsNarrow(machine.nInst));
}

RunAnalysis analyzeRun(ProgramRun& machine, const MachineState& start, int64_t limit,
                       EngineLayout layout) {
  return narrowFor(machine, layout) ? analyze<false, NarrowOp>(machine, start, limit, nullptr)
                                    : analyze<false, WideOp>(machine, start, limit, nullptr);
}

ResumableRun::ResumableRun(ProgramRun& machine, const MachineState& start, int64_t limit,
                           EngineLayout layout) {
  if (narrowFor(machine, layout))
    state = std::make_unique<Analyzer<false, NarrowOp>>(machine, start, limit, nullptr);
  else
    state = std::make_unique<Analyzer<false, WideOp>>(machine, start, limit, nullptr);
}

ResumableRun::ResumableRun(ProgramRun& machine, const MachineState& start, int64_t limit,
                           const bool* charted, int width, EngineLayout layout) {
  if (narrowFor(machine, layout))
    state = std::make_unique<ChartingRun<NarrowOp>>(machine, start, limit, charted, width);
  else
    state = std::make_unique<ChartingRun<WideOp>>(machine, start, limit, charted, width);
}

ResumableRun::~ResumableRun() = default;

ChartedRun ResumableRun::State::takeCharted() {
  bool none[MAX_REG + 1] = {};
  return ChartedRun{std::move(a), RunChart(0, 0, none), 0};
}

ChartedRun ResumableRun::takeCharted() {
  return state->takeCharted();
}

bool ResumableRun::advance(int64_t maxSteps) {
  if (!finished) finished = state->advance(std::max<int64_t>(maxSteps, 1));
  return finished;
}

ChartedRun analyzeCharted(ProgramRun& machine, const MachineState& start, int64_t limit,
                          const bool* charted, int width, EngineLayout layout) {
  ResumableRun run(machine, start, limit, charted, width, layout);
  while (!run.advance(std::numeric_limits<int64_t>::max())) {
  }
  return run.takeCharted();
}

int64_t runBare(ProgramRun& machine, int64_t maxSteps, EngineLayout layout) {
  return runEngine(machine, maxSteps, layout);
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

const char* outcomeName(Outcome o) {
  switch (o) {
    case Outcome::Ends:
      return "ends";
    case Outcome::Loops:
      return "loops";
    case Outcome::Limit:
      break;
  }
  return "limit";
}
