// The bounded equivalence proof: pairs of programs with known answers, every
// counterexample run again, and the solver's answers against a search of
// every point of small boxes for random pairs.
#include "lab/analysis/EquivalenceProof.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "machine/runSteps.h"
#include "testUtil.h"

namespace {

// A program loaded, with every register at 2004, standing at its start.
struct Loaded {
  Machine m;
  explicit Loaded(const std::string& source) { loadReady(m, source); }
};

ProofQuery queryOf(const Loaded& program, const Loaded& reference, std::vector<ProofBox> inputs,
                   std::vector<int> outputs, int depth) {
  ProofQuery q;
  q.program = &program.m;
  q.reference = &reference.m;
  q.inputs = std::move(inputs);
  q.start = program.m.reg;
  q.outputs = std::move(outputs);
  q.depth = depth;
  q.timeoutMs = 0;  // no answer below may rest on how fast the machine is
  return q;
}

// A run to the limit, as the test sees it, apart from the module's own.
struct Run {
  bool ended;
  int64_t steps;
  std::vector<int32_t> outputs;
};

Run runOn(const Machine& m, const int32_t* start, const std::vector<std::pair<int, int32_t>>& in,
          const std::vector<int>& outputs, int64_t limit) {
  ProgramRun run(m);
  std::memcpy(run.reg, start, sizeof run.reg);
  for (const auto& [r, v] : in) run.reg[r] = v;
  Run result;
  result.steps = runSteps(run, limit, [](const StepEvent&) { return true; });
  result.ended = run.ip == run.nInst;
  for (int r : outputs) result.outputs.push_back(run.reg[r]);
  return result;
}

bool differ(const Run& a, const Run& b) {
  return a.ended != b.ended || (a.ended && a.outputs != b.outputs);
}

// The answer's inputs cover the box once each, lie in it, and the two programs
// differ on them as the answer's runs say.
void expectConfirmed(const ProofQuery& q, const ProofAnswer& answer) {
  ASSERT_EQ(answer.inputs.size(), q.inputs.size());
  for (size_t i = 0; i < q.inputs.size(); ++i) {
    EXPECT_EQ(answer.inputs[i].first, q.inputs[i].reg);
    EXPECT_GE(answer.inputs[i].second, q.inputs[i].lo);
    EXPECT_LE(answer.inputs[i].second, q.inputs[i].hi);
  }
  Run a = runOn(*q.program, q.start, answer.inputs, q.outputs, q.limit);
  Run b = runOn(*q.reference, q.start, answer.inputs, q.outputs, q.limit);
  EXPECT_TRUE(differ(a, b));
  EXPECT_EQ(answer.program.ended, a.ended);
  EXPECT_EQ(answer.program.steps, a.steps);
  EXPECT_EQ(answer.program.outputs, a.outputs);
  EXPECT_EQ(answer.reference.ended, b.ended);
  EXPECT_EQ(answer.reference.steps, b.steps);
  EXPECT_EQ(answer.reference.outputs, b.outputs);
}

std::string inputsText(const std::vector<std::pair<int, int32_t>>& inputs) {
  std::string s;
  for (const auto& [r, v] : inputs) s += "r" + std::to_string(r) + "=" + std::to_string(v) + " ";
  return s;
}

constexpr int32_t MIN = INT32_MIN, MAX = INT32_MAX;

// r3 = max(r1, 0), as a teacher writes it.
constexpr const char* POSITIVE_PART =
    "sbn r3, r1, 0, neg\n"
    "sbn r9, -1, 0, end\n"
    "neg: sbn r3, 0, 0\n"
    "end: sbn r9, 0, 0\n";
// r3 = r1 * r2 by repeated addition (examples/mnozenje.txt).
constexpr const char* MULTIPLY =
    "sbn r3, 0, 0\n"
    "sbn r4, r2, 0\n"
    "sbn r5, 0, r1\n"
    "zanka: sbn r4, r4, 1, konec\n"
    "sbn r3, r3, r5\n"
    "sbn r6, -1, 0, zanka\n"
    "konec: sbn r4, 0, 0\n";

struct KnownCase {
  const char* name;
  const char* program;
  const char* reference;
  std::vector<ProofBox> inputs;
  std::vector<int> outputs;
  int depth;
  ProofAnswer::Kind kind;
  // DIFFERENT: where every difference lies, r1 in onlyLo..onlyHi.
  int32_t onlyLo = MIN, onlyHi = MAX;
  bool programEnds = true;  // DIFFERENT: whether the program ends on it
};

TEST(EquivalenceProof, KnownAnswers) {
  const KnownCase cases[] = {
      {"sum written two ways, equal at every wrap",
       "sbn r4, 0, r2\nsbn r3, r1, r4\n",
       "sbn r3, r2, 0\nsbn r5, 0, r1\nsbn r3, r3, r5\n",
       {{1, MIN, MAX}, {2, MIN, MAX}}, {3}, 10, ProofAnswer::EQUAL_WITHIN_DEPTH},
      {"positive part, branches the other way round",
       "sbn r9, r1, 0, neg\nsbn r3, r1, 0\nsbn r9, -1, 0, end\n"
       "neg: sbn r3, r1, r1\nend: sbn r9, 1, 0\n",
       POSITIVE_PART, {{1, MIN, MAX}}, {3}, 10, ProofAnswer::EQUAL_WITHIN_DEPTH},
      {"multiplication with the sum kept negated",
       "sbn r7, 0, 0\nsbn r4, r2, 0\nzanka: sbn r4, r4, 1, konec\nsbn r7, r7, r1\n"
       "sbn r6, -1, 0, zanka\nkonec: sbn r3, 0, r7\n",
       MULTIPLY, {{1, MIN, MAX}, {2, 0, 8}}, {3}, 40, ProofAnswer::EQUAL_WITHIN_DEPTH},
      {"r1 < 10 tested as r1 < 11: wrong at the edge alone",
       "sbn r3, 0, 0\nsbn r9, r1, 11, ja\nsbn r9, -1, 0, konec\n"
       "ja: sbn r3, 1, 0\nkonec: sbn r9, 0, 0\n",
       "sbn r3, 0, 0\nsbn r9, r1, 10, ja\nsbn r9, -1, 0, konec\n"
       "ja: sbn r3, 1, 0\nkonec: sbn r9, 0, 0\n",
       {{1, -1000, 1000}}, {3}, 10, ProofAnswer::DIFFERENT, 10, 10},
      {"a copy for the absolute value: wrong for negative inputs alone",
       "sbn r3, r1, 0\n",
       "sbn r3, r1, 0, neg\nsbn r9, -1, 0, end\nneg: sbn r3, 0, r1\nend: sbn r9, 0, 0\n",
       {{1, MIN, MAX}}, {3}, 10, ProofAnswer::DIFFERENT, MIN + 1, -1},
      {"the sign tested on -r1: wrong at INT32_MIN alone, where -r1 wraps",
       "sbn r9, 0, r1, pos\nsbn r3, 0, 0\nsbn r9, -1, 0, end\n"
       "pos: sbn r3, r1, 0\nend: sbn r9, 0, 0\n",
       POSITIVE_PART, {{1, MIN, MAX}}, {3}, 10, ProofAnswer::DIFFERENT, MIN, MIN},
      {"loops for one input alone",
       "sbn r9, r1, 7, go\nsbn r9, 7, r1, go\nloop: sbn r9, -1, 0, loop\ngo: sbn r3, r1, 0\n",
       "sbn r3, r1, 0\n", {{1, -100, 100}}, {3}, 20, ProofAnswer::DIFFERENT, 7, 7, false},
      {"the visible answers hard-coded: 1 + 2 and 3 + 4",
       "sbn r3, 3, 0\nsbn r9, r1, 3, konec\nsbn r3, 7, 0\nkonec: sbn r9, 0, 0\n",
       "sbn r4, 0, r2\nsbn r3, r1, r4\n", {{1, -50, 50}, {2, -50, 50}}, {3}, 10,
       ProofAnswer::DIFFERENT},
      {"an output the program never writes",
       "sbn r3, r1, 0\n", "sbn r3, r1, 0\nsbn r4, 1, 0\n", {{1, MIN, MAX}}, {3, 4}, 10,
       ProofAnswer::DIFFERENT},
  };
  for (const KnownCase& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded program(c.program), reference(c.reference);
    ProofQuery q = queryOf(program, reference, c.inputs, c.outputs, c.depth);
    ProofAnswer answer;
    std::string message;
    ASSERT_TRUE(proveEquivalent(q, answer, message)) << message;
    ASSERT_EQ(answer.kind, c.kind) << answer.why;
    if (c.kind == ProofAnswer::EQUAL_WITHIN_DEPTH) {
      EXPECT_TRUE(answer.endsAlike);
      EXPECT_TRUE(answer.inputs.empty());
      continue;
    }
    expectConfirmed(q, answer);
    EXPECT_GE(answer.inputs[0].second, c.onlyLo);
    EXPECT_LE(answer.inputs[0].second, c.onlyHi);
    EXPECT_EQ(answer.program.ended, c.programEnds);
  }
}

TEST(EquivalenceProof, SameProgramTwiceNeedsNoSolver) {
  Loaded program(MULTIPLY), reference(MULTIPLY);
  ProofQuery q = queryOf(program, reference, {{1, MIN, MAX}, {2, MIN, MAX}}, {3}, 500);
  ProofAnswer answer;
  std::string message;
  ASSERT_TRUE(proveEquivalent(q, answer, message)) << message;
  EXPECT_EQ(answer.kind, ProofAnswer::EQUAL_WITHIN_DEPTH);
  EXPECT_TRUE(answer.endsAlike);
  EXPECT_EQ(answer.checks, 0);
  EXPECT_EQ(boundedEqualityText(500), "enake na vseh vhodih, kjer se oba koncata v 500 korakih");
  EXPECT_EQ(boundedEqualityText(1), "enake na vseh vhodih, kjer se oba koncata v 1 koraku");
}

// r3 = r1 counted up one by one: 3 r1 + 4 steps for r1 >= 0.
constexpr const char* SLOW_COPY =
    "sbn r3, 0, 0\n"
    "sbn r4, r1, 0\n"
    "zanka: sbn r4, r4, 1, konec\n"
    "sbn r3, r3, -1\n"
    "sbn r9, -1, 0, zanka\n"
    "konec: sbn r9, 0, 0\n";

// Where the slower program needs more than the depth, the solver's candidate
// is not a difference: the runs show it ends later, alike. The bound holds,
// with the input as its note; a depth that covers every run settles it.
TEST(EquivalenceProof, SlowerProgramBeyondTheDepthIsNoDifference) {
  Loaded program(SLOW_COPY), reference("sbn r3, r1, 0\n");
  for (int depth : {30, 154}) {
    SCOPED_TRACE(depth);
    ProofQuery q = queryOf(program, reference, {{1, 0, 50}}, {3}, depth);
    ProofAnswer answer;
    std::string message;
    ASSERT_TRUE(proveEquivalent(q, answer, message)) << message;
    ASSERT_EQ(answer.kind, ProofAnswer::EQUAL_WITHIN_DEPTH) << answer.why;
    if (depth == 154) {
      EXPECT_TRUE(answer.endsAlike);
      continue;
    }
    EXPECT_FALSE(answer.endsAlike);
    ASSERT_EQ(answer.inputs.size(), 1u);
    int32_t r1 = answer.inputs[0].second;
    EXPECT_GE(r1, 9);  // 3 * 9 + 4 = 31 steps: the first beyond 30
    EXPECT_TRUE(answer.program.ended);
    EXPECT_EQ(answer.program.steps, 3 * r1 + 4);
    EXPECT_EQ(answer.program.outputs, answer.reference.outputs);
  }
  // With the step limit at the depth, the slower program's run is cut where
  // the solver's is, and the same input is a difference.
  ProofQuery q = queryOf(program, reference, {{1, 0, 50}}, {3}, 30);
  q.limit = 30;
  ProofAnswer answer;
  std::string message;
  ASSERT_TRUE(proveEquivalent(q, answer, message)) << message;
  ASSERT_EQ(answer.kind, ProofAnswer::DIFFERENT);
  expectConfirmed(q, answer);
  EXPECT_FALSE(answer.program.ended);
}

TEST(EquivalenceProof, ExhaustedBudgetIsUnknown) {
  // The multiplication against its negated-sum form, which the solver must
  // work at: with one unit of work it cannot, and a megabyte is less than Z3
  // takes before the first step.
  Loaded program(
      "sbn r7, 0, 0\nsbn r4, r2, 0\nzanka: sbn r4, r4, 1, konec\nsbn r7, r7, r1\n"
      "sbn r6, -1, 0, zanka\nkonec: sbn r3, 0, r7\n"),
      reference(MULTIPLY);
  struct Case {
    unsigned resourceLimit, memoryMb;
    const char* why;
  };
  const Case cases[] = {
      {1, 0, "Resevalniku Z3 je zmanjkalo dovoljenega dela (meja 1)."},
      {0, 1, "Z 1 MB pomnilnika sta bila programa razvita le do 0 korakov od 40."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ProofQuery q = queryOf(program, reference, {{1, MIN, MAX}, {2, 0, 8}}, {3}, 40);
    q.resourceLimit = c.resourceLimit;
    q.memoryMb = c.memoryMb;
    ProofAnswer answer;
    std::string message;
    ASSERT_TRUE(proveEquivalent(q, answer, message)) << message;
    EXPECT_EQ(answer.kind, ProofAnswer::UNKNOWN);
    EXPECT_EQ(answer.why, c.why);
    EXPECT_TRUE(answer.inputs.empty());
  }
}

TEST(EquivalenceProof, MalformedQueriesFailWithOneMessage) {
  Loaded program("sbn r3, r1, 0\n");
  struct Case {
    const char* name;
    void (*change)(ProofQuery&);
    const char* message;
  };
  const Case cases[] = {
      {"no reference", [](ProofQuery& q) { q.reference = nullptr; },
       "Dokaz potrebuje oba programa in zacetne vrednosti registrov."},
      {"depth 0", [](ProofQuery& q) { q.depth = 0; },
       "Globina dokaza mora biti med 1 in mejo korakov (1000000), ne 0."},
      {"depth beyond the limit", [](ProofQuery& q) { q.limit = 100; },
       "Globina dokaza mora biti med 1 in mejo korakov (100), ne 200."},
      {"register 257", [](ProofQuery& q) { q.inputs.push_back({257, 0, 0}); },
       "Vhodni register zunaj r1..r256: 257."},
      {"an input twice", [](ProofQuery& q) { q.inputs.push_back({1, 0, 5}); },
       "Vhod r1 je podan dvakrat."},
      {"an empty box", [](ProofQuery& q) { q.inputs[0] = {1, 5, 4}; },
       "Prazen obseg vhoda r1: 5..4."},
      {"output register 0", [](ProofQuery& q) { q.outputs.push_back(0); },
       "Izhodni register zunaj r1..r256: 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProofQuery q = queryOf(program, program, {{1, MIN, MAX}}, {3}, 200);
    c.change(q);
    ProofAnswer answer;
    std::string message;
    EXPECT_FALSE(proveEquivalent(q, answer, message));
    EXPECT_EQ(message, c.message);
  }
}

// One line "Li: sbn rX, A, B[, Lk]" of a program of n lines on r1..r3 with
// small constants, most lines with a jump.
std::string randomLine(int i, int n, std::mt19937& rng) {
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  auto operand = [&] {
    return pick(2) ? "r" + std::to_string(1 + pick(3)) : std::to_string(pick(7) - 3);
  };
  std::string line = "L" + std::to_string(i) + ": sbn r" + std::to_string(1 + pick(3)) + ", " +
                     operand() + ", " + operand();
  if (pick(3) != 0) line += ", L" + std::to_string(pick(n));
  return line + "\n";
}

// The solver against every point of a 13 x 13 box, for random pairs: a
// program and another at random, or the same with one line changed, which is
// often equal. The step limit is the depth, so "does not end within the
// depth" means the same to both, and the answer is decided exactly.
TEST(EquivalenceProof, AgreesWithExhaustiveSearchOnRandomPairs) {
  std::mt19937 rng(20261225);
  constexpr int DEPTH = 12;
  int equal = 0, different = 0;
  for (int pair = 0; pair < 300; ++pair) {
    int n = 1 + static_cast<int>(rng() % 6);
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(randomLine(i, n, rng));
    std::string a, b;
    for (const std::string& line : lines) a += line;
    if (pair % 3 == 0) {
      for (int i = 0; i < n; ++i) b += randomLine(i, n, rng);
    } else {
      lines[rng() % static_cast<unsigned>(n)] = randomLine(0, n, rng);
      // The changed line keeps its own label.
      for (int i = 0; i < n; ++i) {
        std::string line = lines[static_cast<size_t>(i)];
        b += "L" + std::to_string(i) + line.substr(line.find(':'));
      }
    }
    SCOPED_TRACE(a + "----\n" + b);
    Loaded program(a), reference(b);
    int32_t start[MAX_REG + 1];
    std::fill(std::begin(start), std::end(start), 0);
    start[3] = 1;
    ProofQuery q = queryOf(program, reference, {{1, -6, 6}, {2, -6, 6}}, {1, 2, 3}, DEPTH);
    q.start = start;
    q.limit = DEPTH;
    ProofAnswer answer;
    std::string message;
    ASSERT_TRUE(proveEquivalent(q, answer, message)) << message;

    std::vector<std::vector<std::pair<int, int32_t>>> differences;
    for (int32_t x = -6; x <= 6; ++x)
      for (int32_t y = -6; y <= 6; ++y) {
        std::vector<std::pair<int, int32_t>> in{{1, x}, {2, y}};
        if (differ(runOn(program.m, start, in, q.outputs, DEPTH),
                   runOn(reference.m, start, in, q.outputs, DEPTH)))
          differences.push_back(in);
      }
    if (differences.empty()) {
      ++equal;
      EXPECT_EQ(answer.kind, ProofAnswer::EQUAL_WITHIN_DEPTH) << inputsText(answer.inputs);
      EXPECT_TRUE(answer.endsAlike);
    } else {
      ++different;
      ASSERT_EQ(answer.kind, ProofAnswer::DIFFERENT) << inputsText(differences[0]);
      expectConfirmed(q, answer);
    }
  }
  // Both answers are well represented.
  EXPECT_GT(equal, 30);
  EXPECT_GT(different, 30);
}

}  // namespace
