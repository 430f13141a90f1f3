// plavec-lab compare: the pairs with known answers searched every way, the
// smallest counterexample, the same answer on any number of threads, and the
// command line end to end.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lab/analysis/Compare.h"
#include "lab/common/loading.h"
#include "lab/common/registerLists.h"
#include "runProgram.h"
#include "lab/comparePairs.h"

namespace {

std::unique_ptr<Machine> loaded(const char* source) {
  auto m = std::make_unique<Machine>();
  LoadOptions from;
  from.bytes = source;
  EXPECT_TRUE(load("p.txt", *m, from).ok) << source;
  return m;
}

// Two programs and a setup over them, from the start a run without lists has.
struct Compared {
  std::unique_ptr<Machine> program, reference;
  CompareSetup setup;
  Compared(const char* programSource, const char* referenceSource, const char* box,
           const char* outputs)
      : program(loaded(programSource)), reference(loaded(referenceSource)) {
    setup.program = program.get();
    setup.reference = reference.get();
    for (int32_t& r : setup.start.reg) r = DEFAULT_REG_VALUE;
    std::string message;
    EXPECT_TRUE(readInputBox(box, setup.box, message)) << message;
    EXPECT_TRUE(readOutputs(outputs, setup.outputs, message)) << message;
    setup.samples = 20000;
  }
  CompareResult run(SearchMethod method, unsigned jobs = 0, uint64_t seed = 1) {
    setup.method = method;
    setup.jobs = jobs;
    setup.seed = seed;
    return compare(setup);
  }
};

// How a fresh machine runs the source from the counterexample's list, read
// as plavec reads an initial-values list, on the plain run loop: whether it
// ends within the limit, and its registers.
struct PlainRun {
  bool ends;
  int64_t steps;
  MachineState end;
};
PlainRun plainRun(const char* source, const CompareSetup& s, const std::vector<int32_t>& values) {
  std::unique_ptr<Machine> m = loaded(source);
  bool showReg[MAX_REG + 1];
  std::string message;
  EXPECT_TRUE(applyLists(*m, pointList(s, values), std::nullopt, showReg, message)) << message;
  int64_t steps = runSteps(*m, s.limit, [](const StepEvent&) { return true; });
  return {m->ip == m->nInst, steps, MachineState::of(*m)};
}

// The counterexample differs when both programs are run again on their own,
// and what it says of each run is what that run did.
void expectConfirmed(const ComparePair& pair, const CompareSetup& s, const Counterexample& c) {
  EXPECT_TRUE(c.confirmed);
  PlainRun p = plainRun(pair.program, s, c.values), r = plainRun(pair.reference, s, c.values);
  EXPECT_EQ(p.ends, c.program.outcome == Outcome::Ends);
  EXPECT_EQ(r.ends, c.reference.outcome == Outcome::Ends);
  bool differ = p.ends != r.ends;
  for (const OutputRegister& o : s.outputs) {
    if (p.ends) {
      EXPECT_EQ(p.end.reg[o.reg], c.program.end.reg[o.reg]);
    }
    if (r.ends) {
      EXPECT_EQ(r.end.reg[o.reg], c.reference.end.reg[o.reg]);
    }
    if (p.ends && r.ends && p.end.reg[o.reg] != r.end.reg[o.reg]) differ = true;
  }
  if (p.ends) {
    EXPECT_EQ(p.steps, c.program.steps);
  }
  EXPECT_TRUE(differ);
  EXPECT_EQ(c.outcomeDiffers, p.ends != r.ends);
}

}  // namespace

TEST(Compare, ExhaustiveFindsTheKnownSmallest) {
  for (const ComparePair& pair : comparePairs()) {
    SCOPED_TRACE(pair.name);
    Compared c(pair.program, pair.reference, pair.box, pair.outputs);
    CompareResult r = c.run(SearchMethod::Auto);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.method, SearchMethod::Exhaustive);
    ASSERT_EQ(r.difference.has_value(), pair.smallest.has_value());
    if (!pair.smallest) {
      EXPECT_EQ(r.tried, r.points);
      continue;
    }
    EXPECT_EQ(r.difference->values, *pair.smallest);
    EXPECT_TRUE(r.difference->smallest);
    EXPECT_EQ(r.difference->outcomeDiffers, pair.outcomeDiffers);
    expectConfirmed(pair, c.setup, *r.difference);
  }
}

TEST(Compare, RandomFindsTheKnownSmallestInTheWideBox) {
  for (const ComparePair& pair : comparePairs()) {
    for (uint64_t seed : {1, 77}) {
      SCOPED_TRACE(std::string(pair.name) + " seed " + std::to_string(seed));
      Compared c(pair.program, pair.reference, pair.wideBox, pair.outputs);
      CompareResult r = c.run(SearchMethod::Random, 0, seed);
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(r.seed, seed);
      ASSERT_EQ(r.difference.has_value(), pair.smallest.has_value());
      if (!pair.smallest) {
        EXPECT_EQ(r.tried, c.setup.samples);
        continue;
      }
      EXPECT_EQ(r.difference->values, *pair.smallest);
      // Where the smallest lies 2^31 from 0, there are too many points below
      // it to run them all.
      int64_t sum = 0;
      for (int32_t v : *pair.smallest) sum += v < 0 ? -int64_t{v} : v;
      EXPECT_EQ(r.difference->smallest, sum < 1000);
      expectConfirmed(pair, c.setup, *r.difference);
    }
  }
}

TEST(Compare, ShrinksPastThePointFoundFirst) {
  // The program differs where r2 >= 50 or r1 == 2: in the search's order
  // (r1 = 0 first) (0, 50) comes first, but (2, 0) is smaller.
  const char* program =
      "sbn r3, 0, 0\nsbn r5, r2, 50, low\nsbn r3, 1, 0\nlow: sbn r5, r1, 2, done\n"
      "sbn r5, 2, r1, done\nsbn r3, 1, 0\ndone: sbn r9, 0, 0\n";
  for (const char* box : {"r1=-100..100,r2=-100..100", "r1=*,r2=*"}) {
    SCOPED_TRACE(box);
    Compared c(program, "sbn r3, 0, 0\n", box, "r3");
    CompareResult r = c.run(SearchMethod::Auto);
    ASSERT_TRUE(r.difference.has_value());
    if (r.method == SearchMethod::Exhaustive) {
      EXPECT_EQ(r.difference->found, (std::vector<int32_t>{0, 50}));
    }
    EXPECT_EQ(r.difference->values, (std::vector<int32_t>{2, 0}));
    EXPECT_TRUE(r.difference->smallest);
  }
}

TEST(Compare, AnExhaustiveSearchProvesALargerSmallest) {
  // abs-max with r4 = 0 planted where r2 = 400: (0, 400) is found first and
  // is the smallest, which takes some 300,000 smaller points to show.
  const ComparePair& maxPair = comparePairs()[6];
  std::string planted = std::string(maxPair.reference);
  planted.replace(planted.find("konec: sbn r9, 0, 0\n"), std::string::npos,
                  "konec: sbn r9, r2, 400, ok\nsbn r9, 400, r2, ok\nsbn r4, 0, 0\n"
                  "ok: sbn r9, 0, 0\n");
  Compared c(planted.c_str(), maxPair.reference, "r1=-500..499,r2=-500..499", "r3-r4");
  CompareResult r = c.run(SearchMethod::Auto);
  ASSERT_TRUE(r.difference.has_value());
  EXPECT_EQ(r.difference->values, (std::vector<int32_t>{0, 400}));
  EXPECT_TRUE(r.difference->smallest);
}

// The proof gives every pair's known answer on both boxes, and the solver's
// own shrinking (then the search's) the known smallest, 2^31 from 0 included.
TEST(Compare, ProofAgreesWithTheKnownAnswers) {
  for (const ComparePair& pair : comparePairs()) {
    for (const char* box : {pair.box, pair.wideBox}) {
      SCOPED_TRACE(std::string(pair.name) + " " + box);
      Compared c(pair.program, pair.reference, box, pair.outputs);
      c.setup.limit = 5000;
      c.setup.depth = 100;
      CompareResult r = c.run(SearchMethod::Proof);
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(r.method, SearchMethod::Proof);
      ASSERT_TRUE(r.decided) << r.why;
      ASSERT_EQ(r.difference.has_value(), pair.smallest.has_value());
      if (!pair.smallest) {
        EXPECT_TRUE(r.endsAlike);
        continue;
      }
      EXPECT_EQ(r.difference->values, *pair.smallest);
      EXPECT_EQ(r.difference->outcomeDiffers, pair.outcomeDiffers);
      expectConfirmed(pair, c.setup, *r.difference);
    }
  }
}

TEST(Compare, TheAnswerDoesNotDependOnTheThreads) {
  // r3 = r1, but 0 from r1 = 30000 on: the threads that search past it find
  // a difference at once, while the one before it has yet to reach it.
  const char* program = "sbn r3, r1, 0\nsbn r5, r1, 30000, done\nsbn r3, 0, 0\ndone: sbn r9, 0, 0\n";
  Compared c(program, "sbn r3, r1, 0\n", "r1=0..100000", "r3");
  for (SearchMethod method : {SearchMethod::Exhaustive, SearchMethod::Random}) {
    CompareResult one = c.run(method, 1, 5);
    ASSERT_TRUE(one.difference.has_value());
    if (method == SearchMethod::Exhaustive) {
      EXPECT_EQ(one.tried, 30001u);
      EXPECT_EQ(one.difference->found, std::vector<int32_t>{30000});
    }
    for (unsigned jobs : {2u, 4u, 8u}) {
      SCOPED_TRACE(std::string(methodName(method)) + " jobs " + std::to_string(jobs));
      CompareResult many = c.run(method, jobs, 5);
      ASSERT_TRUE(many.difference.has_value());
      EXPECT_EQ(many.tried, one.tried);
      EXPECT_EQ(many.difference->found, one.difference->found);
      EXPECT_EQ(many.difference->values, std::vector<int32_t>{30000});
    }
  }
}

TEST(Compare, RandomSamplesReachWhatTheEdgesMiss) {
  // r3 = 0 where 10^7 <= r1 < 1.1 * 10^7, a band that no edge of the box or
  // the programs stands in: the sample finds it, and shrinking walks down to
  // its lower end.
  const char* program =
      "sbn r3, r1, 0\nsbn r5, r1, 5000000\nsbn r5, r5, 5000000, done\n"
      "sbn r6, r5, 1000000, zero\nsbn r9, -1, 0, done\nzero: sbn r3, 0, 0\n"
      "done: sbn r9, 0, 0\n";
  Compared c(program, "sbn r3, r1, 0\n", "r1=0..20000000", "r3");
  for (uint64_t seed : {1, 2, 77}) {
    SCOPED_TRACE(seed);
    CompareResult r = c.run(SearchMethod::Random, 0, seed);
    ASSERT_TRUE(r.difference.has_value());
    EXPECT_GE(r.difference->found[0], 10000000);
    EXPECT_LT(r.difference->found[0], 11000000);
    EXPECT_EQ(r.difference->values, std::vector<int32_t>{10000000});
    EXPECT_FALSE(r.difference->smallest);
    EXPECT_TRUE(r.difference->confirmed);
  }
}

TEST(Compare, OutcomesMustAgree) {
  // Both never end for negative r1 (the same loop); the program also never
  // ends for r1 = 3, and the other one hits the limit there.
  const char* loops = "sbn r5, r1, 0, loop\nsbn r3, r1, 0\nsbn r9, -1, 0, done\n"
                      "loop: sbn r9, -1, 0, loop\ndone: sbn r9, 0, 0\n";
  Compared same(loops, loops, "r1=-20..20", "r3");
  CompareResult r = same.run(SearchMethod::Exhaustive);
  EXPECT_FALSE(r.difference.has_value());

  const char* longer = "sbn r5, r1, 0, loop\nsbn r3, r1, 0\nsbn r6, r1, 3, done\n"
                       "sbn r6, 3, r1, done\nsbn r7, 0, 100\nslow: sbn r7, r7, -1, slow\n"
                       "sbn r9, -1, 0, done\nloop: sbn r9, -1, 0, loop\ndone: sbn r9, 0, 0\n";
  Compared limited(longer, loops, "r1=-20..20", "r3");
  limited.setup.limit = 50;
  r = limited.run(SearchMethod::Exhaustive);
  ASSERT_TRUE(r.difference.has_value());
  EXPECT_EQ(r.difference->values, std::vector<int32_t>{3});
  EXPECT_EQ(r.difference->program.outcome, Outcome::Limit);
  EXPECT_EQ(r.difference->reference.outcome, Outcome::Ends);
  EXPECT_TRUE(r.difference->outcomeDiffers);
  EXPECT_TRUE(r.difference->confirmed);
}

// The short runs of the search at the step limit and around the length it
// gives them, on both widths of decoded records and on either side: a
// countdown that ends after 2 r1 + 2 steps (2 r1 + 4 with the lines it jumps
// over) against a program that ends at once, on a box of the inputs around
// where the countdown passes the limit. The first input that differs is the
// first on which the plain machine does not end within the limit.
TEST(Compare, ShortRunsAtTheLimitOnBothWidths) {
  std::string countdown = "sbn r3, r1, 0\nsbn r8, 0, 0\na: sbn r1, r1, 1\nsbn r9, 0, r1, a\n";
  // Past the most lines the narrow records hold, never run.
  std::string wide = countdown + "sbn r9, -1, 0, end\n";
  for (int i = 0; i < 33000; ++i) wide += "sbn r8, " + std::to_string(i) + ", 0\n";
  wide += "end: sbn r9, 0, 0\n";
  const char* atOnce = "sbn r3, r1, 0\n";
  struct Row {
    bool wideRecords, slowIsReference;
    int64_t limit;
  } rows[] = {
      {false, false, 100},  {false, false, 101},  {false, true, 100},   {true, false, 100},
      {true, true, 101},    {false, false, 4095}, {false, false, 4096}, {false, true, 4097},
      {true, false, 4096},  {true, true, 4097},   {false, false, 5000}, {true, true, 5001},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.wideRecords ? "wide" : "narrow") +
                 (row.slowIsReference ? ", slow reference" : ", slow program") + ", limit " +
                 std::to_string(row.limit));
    const char* slow = row.wideRecords ? wide.c_str() : countdown.c_str();
    std::vector<int32_t> box;
    for (int64_t k = row.limit / 2 - 4; k <= row.limit / 2 + 1; ++k) box.push_back(static_cast<int32_t>(k));
    std::string boxText = "r1=" + std::to_string(box.front()) + ".." + std::to_string(box.back());
    Compared c(row.slowIsReference ? atOnce : slow, row.slowIsReference ? slow : atOnce,
               boxText.c_str(), "r3");
    c.setup.limit = row.limit;
    std::optional<int32_t> first;
    for (int32_t k : box) {
      if (!plainRun(slow, c.setup, {k}).ends) {
        first = k;
        break;
      }
    }
    ASSERT_TRUE(first.has_value());
    CompareResult r = c.run(SearchMethod::Exhaustive, 1);
    ASSERT_TRUE(r.difference.has_value());
    EXPECT_EQ(r.difference->values, std::vector<int32_t>{*first});
    EXPECT_TRUE(r.difference->outcomeDiffers);
  }
}

TEST(Compare, ReadsTheInputBox) {
  struct Row {
    const char* text;
    bool ok;
    const char* shown;  // boxText, or the message
    uint64_t points;
  };
  const Row rows[] = {
      {"r1=-1000..1000,r2=0..50", true, "r1=-1000..1000, r2=0..50", 2001 * 51},
      {" 1 = 5 ; R7=-3..-3 ,", true, "r1=5, r7=-3", 1},
      {"r3=*", true, "r3=*", uint64_t{1} << 32},
      {"r1=*,r2=*", true, "r1=*, r2=*", UINT64_MAX},
      {"r1=-2147483648..2147483647,r2=0..0", true, "r1=*, r2=0", uint64_t{1} << 32},
      {"", true, "", 1},
      {"r1=5..1", false, "Prazno obmocje vhoda: \"r1=5..1\" (spodnja meja je vecja od zgornje).", 0},
      {"r1=1,1=2", false, "Vhod r1 je v seznamu vhodov dvakrat.", 0},
      {"r0=1", false,
       "Neveljaven element seznama vhodov: \"r0=1\" (pricakovano npr. r1=-10..10, r2=5 ali r3=*).",
       0},
      {"r257=1", false,
       "Neveljaven element seznama vhodov: \"r257=1\" (pricakovano npr. r1=-10..10, r2=5 ali "
       "r3=*).",
       0},
      {"r1=2147483648", false,
       "Neveljaven element seznama vhodov: \"r1=2147483648\" (pricakovano npr. r1=-10..10, r2=5 "
       "ali r3=*).",
       0},
      {"r1=..5", false,
       "Neveljaven element seznama vhodov: \"r1=..5\" (pricakovano npr. r1=-10..10, r2=5 ali "
       "r3=*).",
       0},
      {"r1", false,
       "Neveljaven element seznama vhodov: \"r1\" (pricakovano npr. r1=-10..10, r2=5 ali r3=*).",
       0},
      // One sign at most: '+' then '-' is no number.
      {"r1=+5..+7", true, "r1=5..7", 3},
      {"r1=+-5", false,
       "Neveljaven element seznama vhodov: \"r1=+-5\" (pricakovano npr. r1=-10..10, r2=5 ali "
       "r3=*).",
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    InputBox box;
    std::string message;
    ASSERT_EQ(readInputBox(row.text, box, message), row.ok);
    EXPECT_EQ(row.ok ? boxText(box) : message, row.shown);
    if (row.ok) {
      EXPECT_EQ(boxPoints(box), row.points);
    }
  }
}

TEST(Compare, ReadsTheOutputs) {
  struct Row {
    const char* text;
    const char* read;  // "r3:vsota r4:" or the message
  };
  const Row rows[] = {
      {"r3", "r3:"},
      {"3-5", "r3: r4: r5:"},
      {"r3-r5,6=povp", "r3: r4: r5: r6:povp"},
      {"3=vsota,3", "r3:vsota"},
      {"", "Seznam izhodov je prazen."},
      {"x", "Neveljaven element seznama izhodov: \"x\"."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<OutputRegister> outputs;
    std::string message;
    std::string read;
    if (readOutputs(row.text, outputs, message))
      for (const OutputRegister& o : outputs)
        read += (read.empty() ? "r" : " r") + std::to_string(o.reg) + ":" + o.name;
    else
      read = message;
    EXPECT_EQ(read, row.read);
  }
}

TEST(Compare, EdgeValuesWithinTheRange) {
  std::unique_ptr<Machine> a = loaded("sbn r3, r1, 100\n"), b = loaded("sbn r3, -7, r1\n");
  EXPECT_EQ(edgeValues({1, -10, 200}, *a, *b),
            (std::vector<int32_t>{-10, -9, -8, -7, -6, -1, 0, 1, 6, 7, 8, 99, 100, 101, 199, 200}));
  EXPECT_EQ(edgeValues({1, INT32_MIN, INT32_MAX}, *a, *a),
            (std::vector<int32_t>{INT32_MIN, INT32_MIN + 1, INT32_MIN + 2, -101, -100, -99, -1, 0,
                                  1, 99, 100, 101, INT32_MAX - 2, INT32_MAX - 1, INT32_MAX}));
}

TEST(LabCompare, TextAnswerAndItsCommandLines) {
  const ComparePair& pair = comparePairs()[2];  // wrong for negative inputs
  TempDir dir;
  dir.write("prog.txt", pair.program);
  dir.write("ref.txt", pair.reference);
  Ran ran = runLab(dir, {"compare", "--inputs", "r1=-100..100,r2=-3..3", "--outputs", "3=abs",
                         "prog.txt", "ref.txt", "5=1"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.out,
            "Programa se razlikujeta pri r1=-1, r2=0.\n"
            "  program:   se konca po 1 koraku, abs = -1\n"
            "  referenca: se konca po 3 korakih, abs = 1\n"
            "Razlika je v registru abs.\n"
            "Manjsega takega vhoda ni (po vsoti absolutnih vrednosti, nato po stevilu "
            "nenicelnih vhodov).\n"
            "Poglejte si ju:\n"
            "  plavec-lab run prog.txt 5=1,1=-1,2=0\n"
            "  plavec-lab run ref.txt 5=1,1=-1,2=0\n"
            "Izcrpno iskanje: prva razlika pri tocki 15 od 1407.\n");
  // The command line shows what the answer says.
  ran = runLab(dir, {"run", "--json", "ref.txt", "5=1,1=-1,2=0"});
  EXPECT_EQ(nlohmann::json::parse(ran.out)["registers"]["r3"], 1);

  ran = runLab(dir, {"compare", "--inputs", "r1=0..100", "ref.txt", "ref.txt"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out,
            "Programa se ujemata na vseh 101 tockah obmocja r1=0..100 (izcrpno iskanje).\n"
            "Primerjani: izid in r3, r9.\n");
  ran = runLab(dir, {"compare", "--inputs", "r1=0..100,r2=*", "--seed", "9", "--samples", "500",
                     "--outputs", "r3", "prog.txt", "ref.txt"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out,
            "Programa se ujemata na 500 nakljucnih tockah obmocja r1=0..100, r2=* (seme 9).\n"
            "To ni dokaz: obmocje ima vec tock, kot jih je iskanje preizkusilo.\n"
            "Primerjani: izid in r3.\n");
  // A display name is shown as a terminal may show it.
  ran = runLab(dir, {"compare", "--inputs", "r1=1", "--outputs", "3=a\x1b[2J", "ref.txt", "ref.txt"});
  EXPECT_EQ(ran.out,
            "Programa se ujemata na edini tocki obmocja r1=1 (izcrpno iskanje).\n"
            "Primerjani: izid in a\\x1B[2J.\n");
  // A reference that writes nothing leaves only the outcome to compare.
  dir.write("empty.txt", "");
  ran = runLab(dir, {"compare", "--inputs", "r1=5", "empty.txt", "empty.txt"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out,
            "Programa se ujemata na edini tocki obmocja r1=5 (izcrpno iskanje).\n"
            "Primerjan je le izid: referenca ne nastavi nobenega registra.\n");
}

TEST(LabCompare, JsonAnswer) {
  const ComparePair& pair = comparePairs()[4];  // loops for r1 = 7
  TempDir dir;
  dir.write("prog.txt", pair.program);
  dir.write("ref.txt", pair.reference);
  Ran ran = runLab(dir, {"compare", "--json", "--by", "random", "--seed", "3", "--inputs",
                         "r1=*", "--limit", "5000", "prog.txt", "ref.txt"});
  EXPECT_EQ(ran.status, 1);
  nlohmann::json j = nlohmann::json::parse(ran.out);
  EXPECT_EQ(j["equal"], false);
  EXPECT_EQ(j["method"], "random");
  EXPECT_EQ(j["seed"], 3);
  EXPECT_EQ(j["limit"], 5000);
  EXPECT_EQ(j["points"], uint64_t{1} << 32);
  EXPECT_EQ(j["outputs"], nlohmann::json::parse(R"([{"register": "r3", "name": null}])"));
  const nlohmann::json& c = j["counterexample"];
  EXPECT_EQ(c["inputs"], nlohmann::json::parse(R"({"r1": 7})"));
  EXPECT_EQ(c["smallest"], true);
  EXPECT_EQ(c["confirmed"], true);
  EXPECT_EQ(c["outcomeDiffers"], true);
  EXPECT_EQ(c["program"], nlohmann::json::parse(R"({"outcome": "loops", "steps": 5,
                                                      "registers": null})"));
  EXPECT_EQ(c["reference"], nlohmann::json::parse(R"({"outcome": "ends", "steps": 1,
                                                        "registers": {"r3": 7}})"));
  EXPECT_EQ(c["commands"], nlohmann::json::parse(R"(["plavec-lab run --limit 5000 prog.txt 1=7",
                                                     "plavec-lab run --limit 5000 ref.txt 1=7"])"));
}

// The proof's answers as the command writes them: a bounded equality with
// what it does not cover, a slower program that ends beyond the depth, a
// difference the solver found, and the same as JSON.
TEST(LabCompare, ProofAnswers) {
  TempDir dir;
  dir.write("copy.txt", "sbn r3, r1, 0\n");
  // r3 = r1 counted up one by one: 3 r1 + 4 steps for r1 >= 0.
  dir.write("slow.txt",
            "sbn r3, 0, 0\nsbn r4, r1, 0\nzanka: sbn r4, r4, 1, konec\nsbn r3, r3, -1\n"
            "sbn r9, -1, 0, zanka\nkonec: sbn r9, 0, 0\n");
  dir.write("abs.txt", comparePairs()[2].reference);
  Ran ran = runLab(dir, {"compare", "--by", "proof", "--inputs", "r1=0..50", "--outputs", "r3",
                         "slow.txt", "copy.txt"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.out,
            "Dokaz na obmocju r1=0..50: enake na vseh vhodih, kjer se oba koncata v 200 "
            "korakih.\n"
            "Vhodov, kjer vsaj eden od programov tece dlje od 200 korakov, dokaz ne pokrije.\n"
            "Kjer se eden konca v 200 korakih, se tudi drugi.\n"
            "Primerjani: izid in r3.\n");
  // At depth 30 the slower program ends beyond the bound on r1 >= 9.
  ran = runLab(dir, {"compare", "--by", "proof", "--depth", "30", "--json", "--inputs", "r1=0..50",
                     "--outputs", "r3", "slow.txt", "copy.txt"});
  EXPECT_EQ(ran.status, 0);
  nlohmann::json j = nlohmann::json::parse(ran.out);
  EXPECT_EQ(j["equal"], true);
  EXPECT_EQ(j["method"], "proof");
  EXPECT_EQ(j["counterexample"], nullptr);
  const nlohmann::json& proof = j["proof"];
  EXPECT_EQ(proof["depth"], 30);
  EXPECT_EQ(proof["decided"], true);
  EXPECT_EQ(proof["endsAlike"], false);
  int r1 = proof["slower"]["inputs"]["r1"];
  EXPECT_GE(r1, 9);
  EXPECT_EQ(proof["slower"]["program"]["steps"], 3 * r1 + 4);
  EXPECT_EQ(proof["slower"]["program"]["registers"]["r3"], r1);
  EXPECT_EQ(proof["slower"]["reference"]["steps"], 1);

  // A limit below the depth's default is the depth, since none was given.
  ran = runLab(dir, {"compare", "--by", "proof", "--limit", "30", "--inputs", "r1=0..5",
                     "--outputs", "r3", "slow.txt", "copy.txt"});
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')),
            "Dokaz na obmocju r1=0..5: enake na vseh vhodih, kjer se oba koncata v 30 korakih.");

  ran = runLab(dir, {"compare", "--by", "proof", "--inputs", "r1=*", "--outputs", "r3",
                     "copy.txt", "abs.txt"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "Programa se razlikujeta pri r1=-1.\n"
            "  program:   se konca po 1 koraku, r3 = -1\n"
            "  referenca: se konca po 3 korakih, r3 = 1\n"
            "Razlika je v registru r3.\n"
            "Manjsega takega vhoda ni (po vsoti absolutnih vrednosti, nato po stevilu "
            "nenicelnih vhodov).\n"
            "Poglejte si ju:\n"
            "  plavec-lab run copy.txt 1=-1\n"
            "  plavec-lab run abs.txt 1=-1\n"
            "Dokaz do 200 korakov: razliko je nasel resevalnik, zagon jo potrdi.\n");
  ran = runLab(dir, {"compare", "--by", "proof", "--json", "--inputs", "r1=*", "--outputs", "r3",
                     "copy.txt", "abs.txt"});
  j = nlohmann::json::parse(ran.out);
  EXPECT_EQ(j["equal"], false);
  EXPECT_EQ(j["proof"]["decided"], true);
  EXPECT_EQ(j["proof"]["endsAlike"], false);
  EXPECT_EQ(j["proof"]["slower"], nullptr);
  EXPECT_EQ(j["counterexample"]["inputs"], nlohmann::json::parse(R"({"r1": -1})"));
  EXPECT_EQ(j["counterexample"]["confirmed"], true);
}

TEST(LabCompare, Refusals) {
  TempDir dir;
  dir.write("a.txt", "sbn r3, r1, 0\n");
  dir.write("bad.txt", "sbn r3, r1\n");
  struct Row {
    std::vector<std::string> args;
    const char* err;
  };
  const Row rows[] = {
      {{"--by", "proof", "--depth", "300", "--limit", "100", "--inputs", "r1=0..5", "a.txt",
        "a.txt"},
       "Globina dokaza mora biti med 1 in mejo korakov (100), ne 300.\n"},
      {{"--inputs", "r1=5..1", "a.txt", "a.txt"},
       "Prazno obmocje vhoda: \"r1=5..1\" (spodnja meja je vecja od zgornje).\n"},
      {{"--inputs", "r1=*", "--by", "exhaustive", "--budget", "1000", "a.txt", "a.txt"},
       "Obmocje vhodov ima vec kot 1000 tock (--budget), zato ga ni mogoce preiskati izcrpno.\n"},
      {{"--inputs", "r1=1", "--outputs", "r", "a.txt", "a.txt"},
       "Neveljaven element seznama izhodov: \"r\".\n"},
      {{"--inputs", "r1=1", "-", "-"}, "Standardni vhod je lahko le eden od obeh programov.\n"},
      {{"a.txt", "a.txt"}, "plavec-lab: manjka argument --inputs.\nZa pomoc: plavec-lab compare --help\n"},
      {{"--by", "smart", "--inputs", "r1=1", "a.txt", "a.txt"},
       "plavec-lab: --by: \"smart\" ni ena od auto, exhaustive, random, proof.\nZa pomoc: plavec-lab "
       "compare --help\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args{"compare"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(args[1]);
    Ran ran = runLab(dir, args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, row.err);
  }
  Ran ran = runLab(dir, {"compare", "--inputs", "r1=1", "bad.txt", "a.txt"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "bad.txt: Napaka v vrstici 1: manjka tretji operand.\n");
}
