#include "lab/analysis/Compare.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "lab/analysis/ProgramCheck.h"
#include "lab/common/registerLists.h"
#include "lab/common/terminalText.h"
#include "lab/common/threads.h"
#include "lab/common/words.h"
#ifdef PLAVEC_SOLVER
#include "lab/analysis/EquivalenceProof.h"
#include "machine/Engine.h"
#endif

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A decimal number within the 32-bit range, optionally signed.
bool readValue(std::string_view s, int32_t& out) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  }
  int64_t v = 0;
  const char* end = s.data() + s.size();
  auto [stop, error] = std::from_chars(s.data(), end, v);
  if (stop != end || error != std::errc() || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// A register number 1..MAX_REG, with or without its 'r'.
bool readRegister(std::string_view s, int32_t& out) {
  if (!s.empty() && (s.front() == 'r' || s.front() == 'R')) s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  int64_t v = 0;
  const char* end = s.data() + s.size();
  auto [stop, error] = std::from_chars(s.data(), end, v);
  if (stop != end || error != std::errc() || v < 1 || v > MAX_REG) return false;
  out = static_cast<int32_t>(v);
  return true;
}

uint64_t rangeSize(const InputRange& r) {
  return uint64_t{static_cast<uint32_t>(r.hi) - static_cast<uint32_t>(r.lo)} + 1;
}

// The value nearest 0 in the range, from which its values are taken in order.
int64_t centre(const InputRange& r) {
  return std::clamp<int64_t>(0, r.lo, r.hi);
}

// The k-th value of the range in the search's order: by absolute value, the
// positive one first of two equal ones (0, 1, -1, 2, -2, ...).
int32_t nthValue(const InputRange& r, uint64_t k) {
  int64_t c = centre(r);
  uint64_t above = static_cast<uint64_t>(r.hi - c), below = static_cast<uint64_t>(c - r.lo);
  uint64_t both = std::min(above, below);
  int64_t v;
  if (k == 0)
    v = c;
  else if (k <= 2 * both)
    v = k % 2 == 1 ? c + static_cast<int64_t>((k + 1) / 2) : c - static_cast<int64_t>(k / 2);
  else
    v = above > below ? c + static_cast<int64_t>(k - both) : c - static_cast<int64_t>(k - both);
  return static_cast<int32_t>(v);
}

uint64_t absValue(int32_t v) {
  return static_cast<uint64_t>(v < 0 ? -int64_t{v} : int64_t{v});
}

// Where v stands among values of its absolute value: the positive one first.
uint64_t rankOf(int32_t v) {
  return v > 0 ? 2 * absValue(v) - 1 : 2 * absValue(v);
}

// The order of shrinking: the sum of the absolute values, then the count of
// non-zero values, then the values' ranks from the first input on.
struct PointKey {
  uint64_t sum = 0;
  int nonZero = 0;
  std::vector<uint64_t> ranks;
  bool operator<(const PointKey& o) const {
    if (sum != o.sum) return sum < o.sum;
    if (nonZero != o.nonZero) return nonZero < o.nonZero;
    return ranks < o.ranks;
  }
};

PointKey keyOf(const std::vector<int32_t>& values) {
  PointKey k;
  for (int32_t v : values) {
    k.sum += absValue(v);
    k.nonZero += v != 0;
    k.ranks.push_back(rankOf(v));
  }
  return k;
}

bool bothAgree(const CompareSetup& s, const SideRun& p, const SideRun& r,
               std::vector<int32_t>* differing) {
  if (p.outcome != r.outcome) return false;
  if (p.outcome != Outcome::Ends) return true;
  bool same = true;
  for (const OutputRegister& o : s.outputs) {
    if (p.end.reg[o.reg] == r.end.reg[o.reg]) continue;
    same = false;
    if (differing != nullptr) differing->push_back(o.reg);
  }
  return same;
}

// The runs of one thread: each program decoded once, on registers of its
// own, reset before each point to the start in the registers that either
// program writes or the box sets.
struct PointRunner {
  const CompareSetup& setup;
  DecodedRun program, reference;
  std::vector<int32_t> touched;

  explicit PointRunner(const CompareSetup& s)
      : setup(s),
        program(s.program->inst.get(), s.program->nInst, s.start),
        reference(s.reference->inst.get(), s.reference->nInst, s.start) {
    bool seen[MAX_REG + 1] = {};
    for (const Machine* m : {s.program, s.reference})
      for (int32_t i = 0; i < m->nInst; ++i) seen[m->inst[i].op1] = true;
    for (const InputRange& in : s.box.inputs) seen[in.reg] = true;
    for (int32_t r = 1; r <= MAX_REG; ++r)
      if (seen[r]) touched.push_back(r);
  }

  // Runs one program on the point for at most a few thousand steps on the
  // bare engine, which is all that most runs need; whether it ended.
  bool endsSoon(DecodedRun& run, const int32_t* values) {
    constexpr int64_t SHORT_RUN = 4096;
    int32_t* reg = run.reg();
    for (int32_t r : touched) reg[r] = setup.start.reg[r];
    for (size_t i = 0; i < setup.box.inputs.size(); ++i) reg[setup.box.inputs[i].reg] = values[i];
    run.run(0, std::min(setup.limit, SHORT_RUN));
    return run.ended();
  }

  // How a run that endsSoon left in `run` turned out: it ended, or it is run
  // again by the analysis, which decides its outcome as plavec-lab run does.
  SideRun side(DecodedRun& run, bool ended, const Machine& m, const int32_t* values) {
    if (!ended) {
      std::vector<int32_t> point(values, values + setup.box.inputs.size());
      return runSide(m, startAt(setup, point), setup.limit);
    }
    SideRun out;
    out.outcome = Outcome::Ends;
    out.end.ip = static_cast<int32_t>(run.ip);
    std::memcpy(out.end.reg, run.reg(), sizeof out.end.reg);
    return out;
  }

  // Whether the two differ at the point. Where both end soon only the
  // outputs are compared, on the runs' own registers.
  bool differs(const int32_t* values) {
    bool programEnds = endsSoon(program, values), referenceEnds = endsSoon(reference, values);
    if (programEnds && referenceEnds) {
      const int32_t *p = program.reg(), *r = reference.reg();
      for (const OutputRegister& o : setup.outputs)
        if (p[o.reg] != r[o.reg]) return true;
      return false;
    }
    SideRun p = side(program, programEnds, *setup.program, values);
    SideRun r = side(reference, referenceEnds, *setup.reference, values);
    return !bothAgree(setup, p, r, nullptr);
  }
  bool differs(const std::vector<int32_t>& values) { return differs(values.data()); }
};

unsigned threadsFor(const CompareSetup& s, uint64_t points) {
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 1;
  unsigned jobs = s.jobs == 0 ? cores : std::min(s.jobs, cores);
  return static_cast<unsigned>(std::clamp<uint64_t>(points / 256, 1, jobs));
}

// Searches points 0..count-1, point k's values made by pointAt(k, values), on
// all threads, in chunks handed out in order. Returns the first k whose point
// differs, or count: a chunk past a difference found is not started, and
// every chunk before it is finished, so the answer is the first in the order
// whatever the threads do.
template <typename PointAt>
uint64_t firstDifference(const CompareSetup& s, uint64_t count, PointAt&& pointAt,
                         bool& outOfMemory) {
  constexpr uint64_t CHUNK = 1024;
  // Apart, so that handing out a chunk does not take from every thread the
  // line it reads `first` from.
  alignas(64) std::atomic<uint64_t> next{0};
  alignas(64) std::atomic<uint64_t> first{count};
  std::atomic<bool> noMemory{false};
  onThreads(threadsFor(s, count), noMemory, [&] {
    PointRunner runner(s);
    std::vector<int32_t> values(s.box.inputs.size());
    for (uint64_t k; !noMemory && (k = next.fetch_add(CHUNK)) < first.load();) {
      uint64_t stop = std::min(count, k + CHUNK);
      for (uint64_t i = k; i < stop && i < first.load(std::memory_order_relaxed); ++i) {
        pointAt(i, values);
        if (!runner.differs(values)) continue;
        uint64_t seen = first.load();
        while (i < seen && !first.compare_exchange_weak(seen, i)) {
        }
        break;
      }
    }
  });
  outOfMemory = noMemory;
  return first;
}

// Every point of the box in order: the first input slowest, each input's
// values as nthValue takes them.
struct BoxOrder {
  const InputBox& box;
  void operator()(uint64_t k, std::vector<int32_t>& values) const {
    for (size_t i = box.inputs.size(); i-- > 0;) {
      uint64_t n = rangeSize(box.inputs[i]);
      values[i] = nthValue(box.inputs[i], k % n);
      k /= n;
    }
  }
};

uint64_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// The seed's samples: sample k's value for input i is drawn from a hash of
// the seed, k and i alone, so the samples are the same however many threads
// draw them. Half of the draws take one of the input's edge values.
struct RandomOrder {
  const InputBox& box;
  std::vector<std::vector<int32_t>> edges;
  uint64_t seed;
  void operator()(uint64_t k, std::vector<int32_t>& values) const {
    for (size_t i = 0; i < box.inputs.size(); ++i) {
      uint64_t h = mix(seed * 0x9e3779b97f4a7c15u + mix(k * 0x100000001b3u + i + 1));
      const InputRange& r = box.inputs[i];
      const std::vector<int32_t>& e = edges[i];
      if ((h & 1) != 0 && !e.empty()) {
        values[i] = e[(h >> 1) % e.size()];
      } else {
        uint64_t n = rangeSize(r), draw = mix(h);
        values[i] =
            static_cast<int32_t>(static_cast<uint32_t>(r.lo) + static_cast<uint32_t>(draw % n));
      }
    }
  }
};

// The values of an input that are nearest 0, and farthest from it.
uint64_t leastAbs(const InputRange& r) {
  return absValue(static_cast<int32_t>(centre(r)));
}
uint64_t mostAbs(const InputRange& r) {
  return std::max(absValue(r.lo), absValue(r.hi));
}

// Moves each input towards 0 while the point still differs: to the value
// nearest 0 at once, else halfway there, a quarter, ..., one; round after
// round until no input moves. At most `tries` runs.
void shrinkGreedily(const CompareSetup& s, PointRunner& runner, std::vector<int32_t>& values,
                    uint64_t tries) {
  bool moved = true;
  while (moved && tries > 0) {
    moved = false;
    for (size_t i = 0; i < values.size() && tries > 0; ++i) {
      const InputRange& r = s.box.inputs[i];
      int64_t t = centre(r);
      for (bool again = true; again && tries > 0;) {
        again = false;
        int64_t cur = values[i];
        for (int64_t delta = cur - t; delta != 0 && tries > 0; delta /= 2) {
          std::vector<int32_t> cand = values;
          cand[i] = static_cast<int32_t>(cur - delta);
          --tries;
          if (!runner.differs(cand)) continue;
          values = cand;
          again = moved = true;
          break;
        }
      }
      // Of two values as far from 0, the positive one.
      if (values[i] < 0 && values[i] != INT32_MIN && -values[i] <= r.hi && tries > 0) {
        std::vector<int32_t> cand = values;
        cand[i] = -values[i];
        --tries;
        if (runner.differs(cand)) values = cand;
      }
    }
  }
}

// Every point of the box whose absolute values sum to `sum`, calling
// visit(values) for each; false when the work ran out first (`cap` counts
// each value tried for each input).
bool pointsWithSum(const InputBox& box, uint64_t sum, std::vector<int32_t>& values, size_t i,
                   const std::vector<uint64_t>& leastAfter, uint64_t& cap,
                   const std::function<void(const std::vector<int32_t>&)>& visit) {
  const InputRange& r = box.inputs[i];
  uint64_t lo = leastAbs(r), hi = std::min(mostAbs(r), sum - leastAfter[i]);
  if (i + 1 == box.inputs.size()) lo = sum;
  for (uint64_t a = lo; a <= hi; ++a) {
    if (cap == 0) return false;
    --cap;
    for (int sign : {1, -1}) {
      if (a == 0 && sign < 0) continue;
      int64_t v = sign * static_cast<int64_t>(a);
      if (v < r.lo || v > r.hi) continue;
      values[i] = static_cast<int32_t>(v);
      if (i + 1 < box.inputs.size()) {
        if (!pointsWithSum(box, sum - a, values, i + 1, leastAfter, cap, visit)) return false;
        continue;
      }
      visit(values);
    }
  }
  return true;
}

// Runs the points smaller than `values` in the order of PointKey, smallest
// first, while `cap` lasts (pointsWithSum's work): the first that differs
// replaces `values`.
// Returns whether every smaller point was run, so that `values` is the
// smallest.
bool sweepSmaller(const CompareSetup& s, PointRunner& runner, std::vector<int32_t>& values,
                  uint64_t cap) {
  const InputBox& box = s.box;
  if (box.inputs.empty()) return true;
  PointKey best = keyOf(values);
  std::vector<uint64_t> leastAfter(box.inputs.size(), 0);
  uint64_t least = 0;
  for (size_t i = box.inputs.size(); i-- > 0;) {
    leastAfter[i] = least;
    least += leastAbs(box.inputs[i]);
  }
  // More sums below the point than the work allows: the sweep could not
  // finish, and at such a distance from the smallest it would not get there.
  if (best.sum - least > cap) return false;
  std::vector<int32_t> scratch(box.inputs.size());
  // Levels of one sum each, smallest first, gathered into batches large
  // enough to share out to the threads.
  std::vector<std::pair<PointKey, std::vector<int32_t>>> batch;
  bool whole = true;
  for (uint64_t sum = least; sum <= best.sum && whole; ++sum) {
    size_t levelStart = batch.size();
    whole =
        pointsWithSum(box, sum, scratch, 0, leastAfter, cap, [&](const std::vector<int32_t>& v) {
          PointKey k = keyOf(v);
          if (k < best) batch.emplace_back(std::move(k), v);
        });
    std::sort(batch.begin() + static_cast<std::ptrdiff_t>(levelStart), batch.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    if (batch.size() < 4096 && sum < best.sum && whole) continue;
    size_t at = batch.size();
    if (batch.size() < 256) {
      for (at = 0; at < batch.size() && !runner.differs(batch[at].second);) ++at;
    } else {
      bool outOfMemory = false;
      at = static_cast<size_t>(firstDifference(
          s, batch.size(),
          [&](uint64_t k, std::vector<int32_t>& v) { v = batch[static_cast<size_t>(k)].second; },
          outOfMemory));
      if (outOfMemory) throw std::bad_alloc();
    }
    if (at < batch.size()) {
      values = batch[at].second;
      // Only the last level can have been cut short.
      return whole || at < levelStart;
    }
    batch.clear();
  }
  return whole;
}

// Runs both programs on the counterexample again as plavec-lab run runs them,
// and fills in how they ran and what differs.
void confirm(const CompareSetup& s, Counterexample& c) {
  MachineState start = startAt(s, c.values);
  c.program = runSide(*s.program, start, s.limit);
  c.reference = runSide(*s.reference, start, s.limit);
  c.differing.clear();
  c.outcomeDiffers = c.program.outcome != c.reference.outcome;
  c.confirmed = !bothAgree(s, c.program, c.reference, &c.differing);
}

// Shrinks the point found, running at most about `sweep` smaller points, and
// confirms the smallest.
Counterexample shrunk(const CompareSetup& s, std::vector<int32_t> found, uint64_t sweep) {
  Counterexample c;
  c.found = found;
  PointRunner runner(s);
  shrinkGreedily(s, runner, found, 4096);
  c.smallest = sweepSmaller(s, runner, found, sweep);
  c.values = found;
  confirm(s, c);
  return c;
}

void addValue(std::vector<int32_t>& out, const InputRange& r, int64_t v) {
  if (v >= r.lo && v <= r.hi) out.push_back(static_cast<int32_t>(v));
}

// Every choice of an edge value for each input, smallest first (as shrinking
// orders points), where there are at most `most` of them; else none.
std::vector<std::vector<int32_t>> edgeGrid(const std::vector<std::vector<int32_t>>& edges,
                                           uint64_t most) {
  uint64_t n = 1;
  for (const std::vector<int32_t>& e : edges) {
    if (e.empty() || n > most / e.size()) return {};
    n *= e.size();
  }
  std::vector<std::pair<PointKey, std::vector<int32_t>>> keyed;
  keyed.reserve(static_cast<size_t>(n));
  std::vector<int32_t> values(edges.size());
  for (uint64_t k = 0; k < n; ++k) {
    uint64_t rest = k;
    for (size_t i = edges.size(); i-- > 0;) {
      values[i] = edges[i][rest % edges[i].size()];
      rest /= edges[i].size();
    }
    keyed.emplace_back(keyOf(values), values);
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<int32_t>> grid;
  grid.reserve(static_cast<size_t>(n));
  for (auto& [key, point] : keyed) grid.push_back(std::move(point));
  return grid;
}

void searchBox(const CompareSetup& s, CompareResult& result, uint64_t count, uint64_t sweep,
               const std::function<void(uint64_t, std::vector<int32_t>&)>& pointAt) {
  bool outOfMemory = false;
  uint64_t first = firstDifference(s, count, pointAt, outOfMemory);
  if (outOfMemory) throw std::bad_alloc();
  result.tried = first < count ? first + 1 : count;
  if (first == count) return;
  std::vector<int32_t> values(s.box.inputs.size());
  pointAt(first, values);
  result.difference = shrunk(s, values, sweep);
}

#ifdef PLAVEC_SOLVER
// The bounded proof of EquivalenceProof.h on the box; a difference it finds
// is shrunk and confirmed as a search's is. False with the message of a
// query the proof refuses (a depth beyond the limit) or a solver's failure.
bool proveBox(const CompareSetup& s, CompareResult& result, uint64_t sweep) {
  ProofQuery q;
  q.program = s.program;
  q.reference = s.reference;
  for (const InputRange& r : s.box.inputs) q.inputs.push_back({r.reg, r.lo, r.hi});
  q.start = s.start.reg;
  for (const OutputRegister& o : s.outputs) q.outputs.push_back(o.reg);
  q.depth = s.depth;
  q.limit = s.limit;
  q.timeoutMs = s.proofTimeoutMs;
  q.memoryMb = s.proofMemoryMb;
  ProofAnswer answer;
  if (!proveEquivalent(q, answer, result.message)) return false;
  std::vector<int32_t> values;
  for (const auto& [reg, value] : answer.inputs) values.push_back(value);
  result.why = answer.why;
  switch (answer.kind) {
    case ProofAnswer::DIFFERENT:
      result.tried = 1;
      result.difference = shrunk(s, values, sweep);
      break;
    case ProofAnswer::EQUAL_WITHIN_DEPTH:
      result.endsAlike = answer.endsAlike;
      if (!answer.endsAlike && !values.empty()) {
        Counterexample c;
        c.values = c.found = values;
        confirm(s, c);
        result.slower = c;
      }
      break;
    case ProofAnswer::UNKNOWN:
      result.decided = false;
      break;
  }
  return true;
}
#endif

}  // namespace

bool readInputBox(std::string_view text, InputBox& box, std::string& message) {
  box.inputs.clear();
  bool named[MAX_REG + 1] = {};
  bool ok = true;
  forEachListItem(text, [&](const char* first, const char* end) {
    std::string_view item = trimmed(std::string_view(first, static_cast<size_t>(end - first)));
    if (!ok || item.empty()) return;
    size_t eq = item.find('=');
    InputRange r{};
    std::string_view values = eq == std::string_view::npos ? "" : trimmed(item.substr(eq + 1));
    size_t dots = values.find("..");
    bool read = eq != std::string_view::npos && readRegister(trimmed(item.substr(0, eq)), r.reg);
    if (read && values == "*") {
      r.lo = INT32_MIN;
      r.hi = INT32_MAX;
    } else if (read && dots != std::string_view::npos) {
      read = readValue(trimmed(values.substr(0, dots)), r.lo) &&
             readValue(trimmed(values.substr(dots + 2)), r.hi);
    } else if (read) {
      read = readValue(values, r.lo);
      r.hi = r.lo;
    }
    if (!read) {
      message = "Neveljaven element seznama vhodov: \"" + escapedText(std::string(item)) +
                "\" (pricakovano npr. r1=-10..10, r2=5 ali r3=*).";
      ok = false;
    } else if (r.lo > r.hi) {
      message = "Prazno obmocje vhoda: \"" + escapedText(std::string(item)) +
                "\" (spodnja meja je vecja od zgornje).";
      ok = false;
    } else if (named[r.reg]) {
      message = "Vhod " + registerName(r.reg) + " je v seznamu vhodov dvakrat.";
      ok = false;
    } else {
      named[r.reg] = true;
      box.inputs.push_back(r);
    }
  });
  return ok;
}

uint64_t boxPoints(const InputBox& box) {
  uint64_t n = 1;
  for (const InputRange& r : box.inputs) {
    uint64_t k = rangeSize(r);
    if (n > std::numeric_limits<uint64_t>::max() / k) return std::numeric_limits<uint64_t>::max();
    n *= k;
  }
  return n;
}

std::string boxText(const InputBox& box) {
  std::string out;
  for (const InputRange& r : box.inputs) {
    if (!out.empty()) out += ", ";
    out += registerName(r.reg) + "=";
    if (r.lo == INT32_MIN && r.hi == INT32_MAX)
      out += "*";
    else if (r.lo == r.hi)
      appendInt(out, r.lo);
    else
      appendFormat(out, "%d..%d", r.lo, r.hi);
  }
  return out;
}

bool readOutputs(std::string_view text, std::vector<OutputRegister>& outputs,
                 std::string& message) {
  outputs.clear();
  bool listed[MAX_REG + 1] = {};
  bool ok = true;
  forEachListItem(text, [&](const char* first, const char* end) {
    std::string item(trimmed(std::string_view(first, static_cast<size_t>(end - first))));
    if (!ok || item.empty()) return;
    // "r3-r5=vsota" is "3-5=vsota" in the simulator's syntax.
    std::string plain = item;
    size_t eq = plain.find('=');
    for (size_t at = 0; at < std::min(eq, plain.size()); ++at)
      if ((plain[at] == 'r' || plain[at] == 'R') && (at == 0 || plain[at - 1] == '-'))
        plain.erase(at, 1);
    RegItem read;
    if (!readRegItem(plain.data(), plain.data() + plain.size(), false, read)) {
      message = "Neveljaven element seznama izhodov: \"" + escapedText(item) + "\".";
      ok = false;
      return;
    }
    for (int32_t r = read.lo; r <= read.hi; ++r) {
      std::string name = read.name != nullptr ? std::string(read.name, read.nameLen) : "";
      if (listed[r]) {
        for (OutputRegister& o : outputs)
          if (o.reg == r && read.name != nullptr) o.name = name;
        continue;
      }
      listed[r] = true;
      outputs.push_back({r, name});
    }
  });
  if (ok && outputs.empty()) {
    message = "Seznam izhodov je prazen.";
    ok = false;
  }
  return ok;
}

std::vector<OutputRegister> defaultOutputs(const Machine& reference) {
  std::vector<OutputRegister> out;
  for (int r : checkProgram(reference).outputs) out.push_back({r, ""});
  return out;
}

const char* methodName(SearchMethod m) {
  switch (m) {
    case SearchMethod::Exhaustive:
      return "exhaustive";
    case SearchMethod::Random:
      return "random";
    case SearchMethod::Proof:
      return "proof";
    case SearchMethod::Auto:
      break;
  }
  return "auto";
}

MachineState startAt(const CompareSetup& setup, const std::vector<int32_t>& values) {
  MachineState s = setup.start;
  s.ip = 0;
  for (size_t i = 0; i < setup.box.inputs.size(); ++i) s.reg[setup.box.inputs[i].reg] = values[i];
  return s;
}

SideRun runSide(const Machine& machine, const MachineState& start, int64_t limit) {
  ProgramRun run(machine);
  start.restore(run);
  RunAnalysis a = analyzeRun(run, start, limit);
  return SideRun{a.outcome, a.steps, a.end};
}

std::string pointList(const CompareSetup& setup, const std::vector<int32_t>& values) {
  std::string list = setup.initList;
  for (size_t i = 0; i < setup.box.inputs.size(); ++i) {
    if (!list.empty()) list += ',';
    appendFormat(list, "%d=%d", setup.box.inputs[i].reg, values[i]);
  }
  return list;
}

std::vector<int32_t> edgeValues(const InputRange& range, const Machine& a, const Machine& b) {
  std::vector<int32_t> out;
  auto around = [&](int64_t v) {
    for (int64_t d = -1; d <= 1; ++d) addValue(out, range, v + d);
  };
  around(0);
  around(range.lo);
  around(range.hi);
  around(INT32_MIN + 1);
  around(INT32_MAX - 1);
  for (const Machine* m : {&a, &b}) {
    for (int32_t i = 0; i < m->nInst; ++i) {
      const Instruction& in = m->inst[i];
      for (auto [isReg, op] : {std::pair{in.op2IsReg, in.op2}, std::pair{in.op3IsReg, in.op3}}) {
        if (isReg) continue;
        around(op);
        around(-int64_t{op});
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

CompareResult compare(const CompareSetup& setup) {
  // The smaller points that shrinking runs at most, as pointsWithSum counts them.
  constexpr uint64_t SWEEP = 100000;
  CompareResult result;
  result.points = boxPoints(setup.box);
  SearchMethod method = setup.method;
  if (method == SearchMethod::Auto)
    method = result.points <= setup.budget ? SearchMethod::Exhaustive : SearchMethod::Random;
  result.method = method;
  switch (method) {
    case SearchMethod::Exhaustive:
      if (result.points > setup.budget) {
        result.message = "Obmocje vhodov ima vec kot " + std::to_string(setup.budget) +
                         " tock (--budget), zato ga ni mogoce preiskati izcrpno.";
        return result;
      }
      // As many smaller points as the box has, up to a million: no more work
      // than a search of the box, which the budget allows.
      searchBox(setup, result, result.points, std::clamp<uint64_t>(result.points, SWEEP, 1000000),
                BoxOrder{setup.box});
      break;
    case SearchMethod::Random: {
      RandomOrder order{setup.box, {}, setup.seed};
      for (const InputRange& r : setup.box.inputs)
        order.edges.push_back(edgeValues(r, *setup.program, *setup.reference));
      // At most half the samples, and no more than a few MB of points.
      std::vector<std::vector<int32_t>> grid =
          edgeGrid(order.edges, std::min<uint64_t>(setup.samples / 2, 1 << 18));
      result.seed = setup.seed;
      searchBox(setup, result, setup.samples, SWEEP, [&](uint64_t k, std::vector<int32_t>& values) {
        if (k < grid.size())
          values = grid[static_cast<size_t>(k)];
        else
          order(k, values);
      });
      break;
    }
    case SearchMethod::Proof:
#ifdef PLAVEC_SOLVER
      if (!proveBox(setup, result, SWEEP)) return result;
      break;
#else
      result.message = "Ta izdaja nima resevalnika Z3, zato dokaza (--by proof) ne zmore.";
      return result;
#endif
    case SearchMethod::Auto:
      break;
  }
  result.ok = true;
  return result;
}
