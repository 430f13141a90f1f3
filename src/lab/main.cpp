// plavec-lab: tools around the simulator's machine and parser, one subcommand
// each. The command line is read with CLI11; its help texts are in Slovene.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "lab/commands.h"
#include "lab/common/labSupport.h"

namespace {

// A register list may begin with '-' ("-5=0", "-=1"), which a command-line
// parser takes for an option. Such arguments are marked before parsing and
// unmarked after, so they reach the subcommands as they were typed.
constexpr char LIST_MARK = '\x01';

bool looksLikeList(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' &&
         ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '=' || arg[1] == ',' || arg[1] == ';');
}

std::string unmarked(const std::string& arg) {
  return !arg.empty() && arg[0] == LIST_MARK ? arg.substr(1) : arg;
}

void unmark(std::string& arg) {
  arg = unmarked(arg);
}

void unmark(std::optional<std::string>& arg) {
  if (arg) unmark(*arg);
}

void slovene(CLI::App& app) {
  auto f = app.get_formatter();
  f->label("Usage", "Uporaba");
  f->label("OPTIONS", "MOZNOSTI");
  f->label("SUBCOMMAND", "UKAZ");
  f->label("SUBCOMMANDS", "UKAZI");
  f->label("POSITIONALS", "ARGUMENTI");
  f->label("Positionals", "Argumenti");
  f->label("Options", "Moznosti");
  f->label("Subcommands", "Ukazi");
  f->label("REQUIRED", "OBVEZNO");
  f->label("TEXT", "BESEDILO");
  f->label("INT", "STEVILO");
  f->label("UINT", "STEVILO");
  f->label("Excludes", "Izkljucuje");
  f->label("Needs", "Potrebuje");
  f->column_width(34);
  app.option_defaults()->group("Moznosti");
}

// A subcommand with the conventions of all of them: Slovene help, -h and --help.
CLI::App* addCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App* sub = app.add_subcommand(name, description);
  sub->group("Ukazi");
  slovene(*sub);
  sub->set_help_flag("-h,--help", "Izpise to pomoc in konca.");
  return sub;
}

// The reason of a command-line error, in Slovene where the kind is known; the
// parser's own text follows, since it names the argument.
const char* reasonOf(const CLI::ParseError& e) {
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) return "manjka argument";
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) return "odvecen ali neznan argument";
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) return "neveljavna vrednost";
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) return "neveljavna vrednost";
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) return "napacno stevilo vrednosti";
  return "napaka v ukazni vrstici";
}

void addLimit(CLI::App* sub, int64_t& limit) {
  sub->add_option("--limit", limit,
                  "Najvec toliko korakov (privzeto 1000000, najvec 1000000000000).")
      ->check(CLI::Range(int64_t{0}, MAX_LAB_STEPS))
      ->type_name("N");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"plavec-lab: orodja za programe za plavec (sbn).", "plavec-lab"};
  slovene(app);
  app.set_help_flag("-h,--help", "Izpise to pomoc in konca.");
  app.set_version_flag("--version", "plavec-lab " PLAVEC_VERSION, "Izpise razlicico in konca.");
  app.require_subcommand(1);
  app.footer("Pomoc za posamezen ukaz: plavec-lab UKAZ --help\n");

  RunOptions run;
  CLI::App* runCmd = addCommand(
      app, "run",
      "Pozene program brez sledi in pove, kako se konca: po koliko korakih, ali se nikoli "
      "ne konca (z dokazom), kateri registri so se spremenili in kaj je storila vsaka "
      "vrstica.");
  addLimit(runCmd, run.limit);
  runCmd->add_flag("--json", run.json, "Izpise rezultat kot JSON.");
  runCmd->add_option("PROGRAM", run.program, "Datoteka s programom.")->required();
  runCmd->add_option("INITIAL-VALUES", run.initList,
                     "Zacetne vrednosti registrov, kot pri plavec (npr. 1=100,2-5=0).");

  TestOptions test;
  CLI::App* testCmd = addCommand(
      app, "test",
      "Preveri programe s tabelo primerov: za vsak primer zacetne vrednosti in pricakovane "
      "koncne vrednosti registrov (in najvec korakov).");
  addLimit(testCmd, test.limit);
  testCmd->add_option("--jobs", test.jobs, "Toliko niti (privzeto: ena na jedro).")
      ->check(CLI::Range(1, 1024))
      ->type_name("J");
  CLI::Option* json = testCmd->add_flag("--json", test.json, "Izpise rezultat kot JSON.");
  CLI::Option* csv = testCmd->add_flag("--csv", test.csv, "Izpise vrstico CSV za vsak primer.");
  CLI::Option* tap = testCmd->add_flag("--tap", test.tap, "Izpise rezultat v obliki TAP 13.");
  CLI::Option* markdown =
      testCmd->add_flag("--markdown", test.markdown, "Izpise povzetek v obliki Markdown.");
  CLI::Option* summary = testCmd->add_flag(
      "--summary", test.summary,
      "Izpise vrstico za vsak program ter povprecje, mediano in porazdelitev tock (z --csv kot "
      "CSV).");
  json->excludes(csv)->excludes(tap)->excludes(markdown)->excludes(summary);
  csv->excludes(tap)->excludes(markdown);
  tap->excludes(markdown)->excludes(summary);
  markdown->excludes(summary);
  testCmd->add_option("--junit", test.junit, "Zapise tudi porocilo JUnit XML v datoteko (- na izhod).")
      ->type_name("FILE");
  testCmd
      ->add_option("--gradescope", test.gradescope,
                   "Zapise results.json za platformo Gradescope (en program; - na izhod).")
      ->type_name("FILE");
  testCmd
      ->add_option("--hidden-visibility", test.hiddenVisibility,
                   "Vidnost skritih primerov v results.json (privzeto after_published).")
      ->check(CLI::IsMember({"hidden", "after_due_date", "after_published", "visible"}))
      ->type_name("VIS");
  testCmd->add_flag("--student", test.student,
                    "Skritim primerom ne pokaze seznama in pricakovanih vrednosti.");
  testCmd->add_option("CASES", test.cases, "Datoteka s primeri.")->required();
  testCmd->add_option("PROGRAM", test.programs,
                      "Programi, ki jih preveri: datoteke, mape (.txt, .sbn) ali - za seznam poti "
                      "na standardnem vhodu.")
      ->required()
      ->expected(1, -1);

  CheckOptions check;
  CLI::App* checkCmd = addCommand(
      app, "check",
      "Pregleda program, ne da bi ga pognal: pri napaki v izvorni datoteki pokaze mesto in "
      "namig, sicer najde nedosegljive vrstice, neuporabljene labele, skoke, ki se nikoli ne "
      "zgodijo, in zanke brez izhoda ter izpise vhodne in izhodne registre.");
  checkCmd->add_flag("--json", check.json, "Izpise rezultat kot JSON.");
  checkCmd->add_option("PROGRAM", check.program, "Datoteka s programom.")->required();

  DebugOptions debug;
  CLI::App* debugCmd =
      addCommand(app, "debug",
                 "Pozene program korak za korakom po ukazih s standardnega vhoda: koraki naprej in "
                 "nazaj, prelomne tocke, opazovani registri, izpis in nastavljanje registrov "
                 "(seznam ukazov izpise help).");
  debugCmd->add_option("PROGRAM", debug.program, "Datoteka s programom.")->required();
  debugCmd->add_option("INITIAL-VALUES", debug.initList,
                       "Zacetne vrednosti registrov, kot pri plavec (npr. 1=100,2-5=0).");
  debugCmd->add_option("SHOWN-REGISTERS", debug.printList,
                       "Registri v sledi in njihova imena, kot pri plavec (npr. 1-5,6=povp).");

  ReportOptions report;
  CLI::App* reportCmd = addCommand(
      app, "report",
      "Zapise tek programa kot eno spletno stran: izid, program s stevili izvedb vsake "
      "vrstice, graf vsakega izpisanega registra po korakih in prve in zadnje korake sledi.");
  reportCmd
      ->add_option("-o,--output", report.output, "Zapise stran v datoteko (privzeto: na izhod).")
      ->type_name("FILE");
  addLimit(reportCmd, report.limit);
  reportCmd->add_option("PROGRAM", report.program, "Datoteka s programom.")->required();
  reportCmd->add_option("INITIAL-VALUES", report.initList,
                        "Zacetne vrednosti registrov, kot pri plavec (npr. 1=100,2-5=0).");
  reportCmd->add_option("SHOWN-REGISTERS", report.printList,
                        "Registri na strani in njihova imena, kot pri plavec (npr. 1-5,6=povp).");

  std::vector<std::string> marked(argv, argv + argc);
  bool optionsEnd = false;
  for (size_t i = 1; i < marked.size(); ++i) {
    if (marked[i] == "--") optionsEnd = true;
    if (!optionsEnd && looksLikeList(marked[i])) marked[i].insert(0, 1, LIST_MARK);
  }
  std::vector<char*> args;
  for (std::string& a : marked) args.push_back(a.data());
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "plavec-lab: %s: %s\n", reasonOf(e), unmarked(e.what()).c_str());
    std::fprintf(stderr, "Za pomoc: plavec-lab --help\n");
    return EXIT_TROUBLE;
  }

  int status = EXIT_TROUBLE;
  try {
    if (runCmd->parsed()) {
      unmark(run.program);
      unmark(run.initList);
      status = runCommand(run);
    } else if (testCmd->parsed()) {
      unmark(test.cases);
      for (std::string& p : test.programs) unmark(p);
      unmark(test.junit);
      unmark(test.gradescope);
      status = testCommand(test);
    } else if (checkCmd->parsed()) {
      unmark(check.program);
      status = checkCommand(check);
    } else if (debugCmd->parsed()) {
      unmark(debug.program);
      unmark(debug.initList);
      unmark(debug.printList);
      status = debugCommand(debug);
    } else if (reportCmd->parsed()) {
      unmark(report.program);
      unmark(report.initList);
      unmark(report.printList);
      unmark(report.output);
      status = reportCommand(report);
    }
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("Premalo pomnilnika.\n", stderr);
    return EXIT_TROUBLE;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("Napaka pri pisanju izpisa.\n", stderr);
    return EXIT_TROUBLE;
  }
  return status;
}
