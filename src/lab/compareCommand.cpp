// plavec-lab compare: where a program and a reference solution differ. The
// inputs of a box are searched, every point or a seeded sample, or a bounded
// proof asks the solver for one, and the first
// difference found is shrunk to the smallest input that still differs, run
// again and shown with the command lines that show it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "lab/analysis/Compare.h"
#include "lab/analysis/EquivalenceProof.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "lab/formats/JsonWriter.h"

namespace {

// A display name is the user's text, shown as a terminal may show it.
std::string outputName(const OutputRegister& o) {
  return o.name.empty() ? registerName(o.reg) : terminalText(o.name);
}

// Finds the display name by register number, since a counterexample lists its differing registers
// only as numbers. A register that is not among the outputs falls back to its plain name.
std::string nameOf(const CompareSetup& s, int32_t reg) {
  for (const OutputRegister& o : s.outputs)
    if (o.reg == reg) return outputName(o);
  return registerName(reg);
}

// values runs parallel to s.box.inputs: the value at i belongs to the register of input i. Two
// inputs give, for example, "r1=3, r2=-5".
std::string pointText(const CompareSetup& s, const std::vector<int32_t>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    appendFormat(out, "r%d=%d", s.box.inputs[i].reg, values[i]);
  }
  return out.empty() ? "(brez vhodov)" : out;
}

// The command line that runs one of the programs on the point.
std::string runLine(const CompareSetup& s, const std::string& path,
                    const std::vector<int32_t>& values) {
  std::vector<std::string> words{"plavec-lab", "run"};
  // The limit is spelled out only when it differs from MAX_STEPS.
  if (s.limit != MAX_STEPS) {
    words.push_back("--limit");
    words.push_back(std::to_string(s.limit));
  }
  words.push_back(path);
  std::string list = pointList(s, values);
  // An empty list must not become a word, because shellLine would write it as '' and the command
  // would get an extra argument.
  if (!list.empty()) words.push_back(list);
  return shellLine(words);
}

// Register values are told only for a run that ended; the other two outcomes have no final state
// to compare.
std::string sideText(const CompareSetup& s, const SideRun& r) {
  std::string out;
  switch (r.outcome) {
    case Outcome::Ends:
      out = "se konca po " + stepsLocative(r.steps);
      for (const OutputRegister& o : s.outputs)
        appendFormat(out, ", %s = %d", outputName(o).c_str(), r.end.reg[o.reg]);
      break;
    case Outcome::Loops:
      out = "se nikoli ne konca (stanje se ponovi)";
      break;
    case Outcome::Limit:
      out = "se ne konca v " + stepsLocative(r.steps);
      break;
  }
  return out;
}

std::string outputsText(const CompareSetup& s) {
  std::string out;
  for (const OutputRegister& o : s.outputs) out += (out.empty() ? "" : ", ") + outputName(o);
  return out;
}

// What a proof without a difference found says, before the outputs' line.
void writeProofText(const CompareSetup& s, const CompareResult& r, const std::string& box) {
  // An undecided proof returns here, since the sentences below claim equality up to the depth.
  if (!r.decided) {
    std::printf("Dokaz na obmocju %s ni odlocil: %s\n", box.c_str(), r.why.c_str());
    std::printf("Razlika ni najdena, a tudi ni izkljucena (manjsa --depth ali --by exhaustive "
                "ali random morda odlocita).\n");
    return;
  }
  std::printf("Dokaz na obmocju %s: %s.\n", box.c_str(), boundedEqualityText(s.depth).c_str());
  std::printf("Vhodov, kjer vsaj eden od programov tece dlje od %s, dokaz ne pokrije.\n",
              stepsText(s.depth).c_str());
  // Three cases remain once equality up to the depth is shown: both programs end on the same
  // inputs, an input is known where one needs more steps than the other, or that question stayed
  // open and r.why tells the reason.
  if (r.endsAlike) {
    std::printf("Kjer se eden konca v %s, se tudi drugi.\n", stepsLocative(s.depth).c_str());
  } else if (r.slower) {
    const Counterexample& c = *r.slower;
    std::printf("Pri %s se program konca po %s, referenca pa po %s; enako, a tak vhod pokrije "
                "sele vecja --depth.\n",
                pointText(s, c.values).c_str(), stepsLocative(c.program.steps).c_str(),
                stepsLocative(c.reference.steps).c_str());
  } else {
    std::printf("Ali se oba koncata na istih vhodih, dokaz ni odlocil: %s\n", r.why.c_str());
  }
}

void writeText(const CompareOptions& o, const CompareSetup& s, const CompareResult& r) {
  std::string box = boxText(s.box);
  if (box.empty()) box = "(brez vhodov)";
  // Everything after this block relies on a difference being there, so the block has to return.
  if (!r.difference) {
    // The last branch takes any method other than Proof and Exhaustive for a random search, so a
    // new SearchMethod needs a branch of its own here and in the closing lines below.
    if (r.method == SearchMethod::Proof)
      writeProofText(s, r, box);
    else if (r.method == SearchMethod::Exhaustive)
      std::printf("Programa se ujemata na %s obmocja %s (izcrpno iskanje).\n",
                  r.points == 1 ? "edini tocki" : ("vseh " + std::to_string(r.points) + " tockah").c_str(),
                  box.c_str());
    else
      std::printf(
          "Programa se ujemata na %" PRIu64 " nakljucnih tockah obmocja %s (seme %" PRIu64
          ").\nTo ni dokaz: obmocje ima vec tock, kot jih je iskanje preizkusilo.\n",
          r.tried, box.c_str(), r.seed);
    // With no output registers, only the way the runs finish was compared, and the reader is told
    // so.
    if (s.outputs.empty())
      std::printf("Primerjan je le izid: referenca ne nastavi nobenega registra.\n");
    else
      std::printf("Primerjani: izid in %s.\n", outputsText(s).c_str());
    return;
  }
  const Counterexample& c = *r.difference;
  std::printf("Programa se razlikujeta pri %s.\n", pointText(s, c.values).c_str());
  std::printf("  program:   %s\n", sideText(s, c.program).c_str());
  std::printf("  referenca: %s\n", sideText(s, c.reference).c_str());
  // When the outcomes differ, that alone is named and c.differing is not listed.
  if (c.outcomeDiffers) {
    std::printf("Razlika je v izidu.\n");
  } else {
    std::string regs;
    for (int32_t reg : c.differing) regs += (regs.empty() ? "" : ", ") + nameOf(s, reg);
    std::printf("%s %s.\n", c.differing.size() == 1 ? "Razlika je v registru" : "Razlika je v registrih",
                regs.c_str());
  }
  // The order of the tests matters: a proven minimum comes first, then an input that shrinking
  // changed (found r1=90, shown r1=7), and last one that is still the input first found.
  if (c.smallest)
    std::printf("Manjsega takega vhoda ni (po vsoti absolutnih vrednosti, nato po stevilu "
                "nenicelnih vhodov).\n");
  else if (c.found != c.values)
    std::printf("Vhod je pomanjsan iz %s; manjsi bi lahko se obstajal.\n",
                pointText(s, c.found).c_str());
  else
    std::printf("Vseh manjsih vhodov iskanje ni preizkusilo; manjsi bi lahko obstajal.\n");
  if (!c.confirmed)
    std::printf("Pozor: ponovni tek te razlike ne potrdi.\n");
  // shellLine quotes for the shell and terminalText then escapes for the terminal. A path with
  // control bytes therefore shows as \xNN here, while the JSON form passes the line to the writer
  // without that escaping.
  std::printf("Poglejte si ju:\n  %s\n  %s\n",
              terminalText(runLine(s, o.program, c.values)).c_str(),
              terminalText(runLine(s, o.reference, c.values)).c_str());
  if (r.method == SearchMethod::Proof)
    std::printf("Dokaz do %s: razliko je nasel resevalnik, zagon jo potrdi.\n",
                stepsText(s.depth).c_str());
  else if (r.method == SearchMethod::Exhaustive)
    std::printf("Izcrpno iskanje: prva razlika pri tocki %" PRIu64 " od %" PRIu64 ".\n", r.tried,
                r.points);
  else
    std::printf("Nakljucno iskanje (seme %" PRIu64 "): prva razlika pri tocki %" PRIu64
                " od %" PRIu64 ".\n",
                r.seed, r.tried, static_cast<uint64_t>(o.samples));
}

void writePoint(JsonWriter& j, const CompareSetup& s, const std::vector<int32_t>& values) {
  j.beginObject();
  // Keys are plain register names such as "r1", not display names.
  for (size_t i = 0; i < values.size(); ++i) j.field(registerName(s.box.inputs[i].reg), values[i]);
  j.endObject();
}

void writeSide(JsonWriter& j, const CompareSetup& s, const SideRun& r) {
  j.beginObject();
  j.field("outcome", outcomeName(r.outcome));
  j.field("steps", r.steps);
  j.key("registers");
  // The key is already written, so a run that did not end needs an explicit null as its value.
  if (r.outcome == Outcome::Ends) {
    j.beginObject();
    for (const OutputRegister& o : s.outputs) j.field(registerName(o.reg), r.end.reg[o.reg]);
    j.endObject();
  } else {
    j.null();
  }
  j.endObject();
}

void writeJson(const CompareOptions& o, const CompareSetup& s, const CompareResult& r) {
  JsonWriter j(stdout);
  j.beginObject();
  j.key("equal");
  // "equal" has three values: true, false, and null for a search that could not decide. A reader
  // must not take null for false.
  if (r.decided)
    j.value(!r.difference.has_value());
  else
    j.null();
  j.field("method", methodName(r.method));
  j.key("inputs");
  j.beginArray();
  for (const InputRange& in : s.box.inputs) {
    j.beginObject();
    j.field("register", registerName(in.reg));
    j.field("from", in.lo);
    j.field("to", in.hi);
    j.endObject();
  }
  j.endArray();
  j.key("outputs");
  j.beginArray();
  for (const OutputRegister& out : s.outputs) {
    j.beginObject();
    j.field("register", registerName(out.reg));
    j.key("name");
    j.stringOrNull(out.name);
    j.endObject();
  }
  j.endArray();
  j.field("limit", s.limit);
  j.key("points");
  // UINT64_MAX is not given out as a count of points; it becomes null.
  if (r.points == UINT64_MAX)
    j.null();
  else
    j.value(r.points);
  j.field("tried", r.tried);
  j.key("seed");
  // The setup holds a seed whatever the method is, but only a random search reports one.
  if (r.method == SearchMethod::Random)
    j.value(r.seed);
  else
    j.null();
  j.key("proof");
  if (r.method != SearchMethod::Proof) {
    j.null();
  } else {
    j.beginObject();
    j.field("depth", s.depth);
    j.field("decided", r.decided);
    // Guarded so that it is true only for a decided proof without a difference, whatever
    // r.endsAlike holds otherwise.
    j.field("endsAlike", r.decided && !r.difference && r.endsAlike);
    j.key("why");
    j.stringOrNull(r.why);
    j.key("slower");
    if (!r.slower) {
      j.null();
    } else {
      j.beginObject();
      j.key("inputs");
      writePoint(j, s, r.slower->values);
      j.key("program");
      writeSide(j, s, r.slower->program);
      j.key("reference");
      writeSide(j, s, r.slower->reference);
      j.endObject();
    }
    j.endObject();
  }
  j.key("counterexample");
  if (!r.difference) {
    j.null();
  } else {
    const Counterexample& c = *r.difference;
    j.beginObject();
    j.key("inputs");
    writePoint(j, s, c.values);
    // "found" is the input as the search met it and "inputs" above is the one after shrinking;
    // they are equal when nothing smaller was reached.
    j.key("found");
    writePoint(j, s, c.found);
    j.field("smallest", c.smallest);
    j.field("confirmed", c.confirmed);
    j.field("outcomeDiffers", c.outcomeDiffers);
    j.key("differing");
    j.beginArray();
    for (int32_t reg : c.differing) j.value(registerName(reg));
    j.endArray();
    j.key("program");
    writeSide(j, s, c.program);
    j.key("reference");
    writeSide(j, s, c.reference);
    j.key("commands");
    j.beginArray();
    j.value(runLine(s, o.program, c.values));
    j.value(runLine(s, o.reference, c.values));
    j.endArray();
    j.endObject();
  }
  j.endObject();
  j.end();
}

// Returns false so that a bool function can report and leave in one statement.
bool fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", terminalText(message).c_str());
  return false;
}

bool loadBoth(const CompareOptions& o, Machine& program, Machine& reference) {
  // Standard input can be read through only once, so it cannot supply both programs.
  if (o.program == STANDARD_INPUT && o.reference == STANDARD_INPUT)
    return fail("Standardni vhod je lahko le eden od obeh programov.");
  // Each message names its file, since there are two.
  bool showReg[MAX_REG + 1];
  // Both programs get the same starting list, and the first that fails to load ends the loop, so
  // at most one error is printed. showReg is filled only because loading with lists asks for it;
  // nothing reads it afterwards.
  for (auto [path, machine] : {std::pair{&o.program, &program}, std::pair{&o.reference, &reference}}) {
    Loaded loaded = load(*path, *machine, withLists(o.initList, std::nullopt, showReg));
    if (!loaded.ok) return fail(*path + ": " + loaded.message);
  }
  return true;
}

}  // namespace

// Reads the box and the outputs before loading, so a mistake in the options is reported without
// touching the program files. It then fills one CompareSetup, lets compare do the search, and
// hands the same setup and result to one of the two writers.
int compareCommand(const CompareOptions& options) {
  CompareSetup setup;
  std::string message;
  // The comma operator prints the message, drops fail's false and returns EXIT_TROUBLE.
  if (!readInputBox(options.inputs, setup.box, message)) return fail(message), EXIT_TROUBLE;
  if (options.outputs && !readOutputs(*options.outputs, setup.outputs, message))
    return fail(message), EXIT_TROUBLE;
  Machine program, reference;
  if (!loadBoth(options, program, reference)) return EXIT_TROUBLE;
  // setup points at these local machines, so they must outlive every use of it, the writers
  // included.
  setup.program = &program;
  setup.reference = &reference;
  // Taken after loading, so it includes the starting values; the same list went into both
  // machines, so one of them can stand for both.
  setup.start = MachineState::of(program);
  setup.initList = options.initList.value_or("");
  // Has to wait until the reference is loaded, because the default outputs are derived from it.
  if (!options.outputs) setup.outputs = defaultOutputs(reference);
  setup.limit = options.limit;
  // Any other word, not just "auto", ends up as Auto, so a new method name must be added to this
  // chain.
  setup.method = options.by == "exhaustive" ? SearchMethod::Exhaustive
                 : options.by == "random"   ? SearchMethod::Random
                 : options.by == "proof"    ? SearchMethod::Proof
                                            : SearchMethod::Auto;
  setup.budget = static_cast<uint64_t>(options.budget);
  setup.samples = static_cast<uint64_t>(options.samples);
  // The mask applies only to a drawn seed and keeps it within 0..2147483647. The seed is reported
  // with a random search, so the same points can be asked for again.
  setup.seed = options.seed ? static_cast<uint64_t>(*options.seed)
                            : std::random_device{}() & 0x7fffffffu;
  setup.jobs = static_cast<unsigned>(options.jobs);
  // The default depth does not exceed the step limit: a limit of 50 gives 50, a limit of 1000
  // gives 200. A depth that was given is taken as it is.
  setup.depth = options.depth.value_or(static_cast<int>(std::min<int64_t>(200, options.limit)));
  setup.proofTimeoutMs = static_cast<unsigned>(options.proofSeconds) * 1000u;

  CompareResult result = compare(setup);
  if (!result.ok) return fail(result.message), EXIT_TROUBLE;
  if (options.json)
    writeJson(options, setup, result);
  else
    writeText(options, setup, result);
  // The status follows the difference alone, so an undecided proof also returns EXIT_DONE; the
  // text or "equal": null tells it apart.
  return result.difference ? EXIT_NOT_OK : EXIT_DONE;
}
