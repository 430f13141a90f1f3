// plavec-lab: tools around the simulator's machine and parser, one subcommand
// each. The command line is read with CLI11; its help texts are in Slovene.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "lab/analysis/ProgramCheck.h"
#include "lab/analysis/Submissions.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"

namespace {

// A register list may begin with '-' ("-5=0", "-=1"), which a command-line
// parser takes for an option. Such arguments are marked before parsing and
// unmarked after, so they reach the subcommands as they were typed.
constexpr char LIST_MARK = '\x01';

// A lone "-", which stands for standard input, is too short to match, and in "--limit" the second
// character is '-', so long options pass through as well. Only a digit, '=', ',' or ';' after the
// dash makes a list: "-5=0" matches, "-v" does not.
bool looksLikeList(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' &&
         ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '=' || arg[1] == ',' || arg[1] == ';');
}

// Takes off one mark at most and returns text without a mark unchanged, so it can be applied to a
// value whether or not main marked it.
std::string unmarked(const std::string& arg) {
  return !arg.empty() && arg[0] == LIST_MARK ? arg.substr(1) : arg;
}

void unmark(std::string& arg) {
  arg = unmarked(arg);
}

// An option that was not given stays empty; only a value that is present is rewritten.
void unmark(std::optional<std::string>& arg) {
  if (arg) unmark(*arg);
}

// The first argument of each label call is the key under which CLI11's formatter looks the word
// up, so it has to keep its exact English spelling. The default group applies only to options
// added afterwards, so this must run before an app gets its options.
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
  // Set after slovene(), so that the new help flag falls into the Slovene options group. It
  // replaces the help flag that CLI11 gives every app by itself.
  sub->set_help_flag("-h,--help", "Izpise to pomoc in konca.");
  return sub;
}

// A number option's check, in Slovene: digits only, within [low, high], read
// as decimal. It hands the value on in its plain decimal form, since the
// parser's own conversion would read "010" as octal. Its description is
// empty, so the help shows only the option's type name.
CLI::Validator countIn(int64_t low, int64_t high) {
  // CLI11 takes an empty string from the function as acceptance and any other text as the error
  // message. The options here attach this with transform() and not check(), because check() would
  // throw away the rewritten value.
  return CLI::Validator(
      [low, high](std::string& value) -> std::string {
        int64_t n = -1;
        std::string why;
        if (readCount(value, low, high, n, why)) {
          // For "010" readCount gives 10 and the value becomes "10", which the parser's later
          // conversion reads as ten and not as eight.
          value = std::to_string(n);
          return "";
        }
        // A marked list is named as it was typed.
        readCount(unmarked(value), low, high, n, why);
        // The second readCount call is there only for its message, and its result is dropped. With
        // "--limit -5" the value arrives as the mark followed by "-5"; reading it again without
        // the mark makes the message show what the user typed.
        return why;
      },
      "");
}

// A word option's check, in Slovene: one of the words given.
CLI::Validator oneOf(std::vector<std::string> words) {
  // The words are captured by copy, because the validator lives on inside the option after this
  // function has returned.
  return CLI::Validator(
      [words](std::string& value) -> std::string {
        std::string list;
        for (const std::string& w : words) {
          // The comparison is exact, so case matters, and a value that still carries the list mark
          // can never match.
          if (value == w) return "";
          // The list for the message is built while searching and is complete only when no word
          // matched: for steps and size it reads "steps, size".
          list += (list.empty() ? "" : ", ") + w;
        }
        return "\"" + escapedText(unmarked(value)) + "\" ni ena od " + list;
      },
      "");
}

// CLI11 keeps a reference to limit and writes to it during parsing; if the option is absent, the
// field keeps the value it already had. The default and the maximum are written out by hand in the
// help text, so a change to either has to be made there too.
void addLimit(CLI::App* sub, int64_t& limit) {
  sub->add_option("--limit", limit,
                  "Najvec toliko korakov (privzeto 1000000, najvec 1000000000000).")
      ->transform(countIn(0, MAX_LAB_STEPS))
      ->type_name("N");
}

// A positional argument, with a Slovene name in the help.
template <typename Value>
CLI::Option* addArgument(CLI::App* sub, const char* name, Value& into, const char* description) {
  // The empty type name keeps a word such as BESEDILO from appearing after the argument's name in
  // the help. The option is returned so that the caller can add required().
  return sub->add_option(name, into, description)->type_name("");
}

// Every subcommand's options, filled in by the parser.
struct LabOptions {
  // The parser holds references to the fields of these structs, so the one LabOptions object in
  // main has to exist before the options are added and stay in place until the subcommand has run.
  RunOptions run;
  TestOptions test;
  CheckOptions check;
  DebugOptions debug;
  ReportOptions report;
  CompareOptions compare;
};

// A subcommand: its name, the line that the help lists it with, how its
// options are added to the parser, and how it runs once they are read (typed:
// the arguments after the program's name).
struct Subcommand {
  const char* name;
  const char* description;
  // Called for every table entry before anything is parsed, so it can register options but not
  // read their values. The run pointer below is called only for the subcommand that was found on
  // the command line.
  void (*addOptions)(CLI::App& sub, LabOptions& o);
  int (*run)(LabOptions& o, const std::vector<std::string>& typed);
};

// For subcommands without options of their own, so that main can call addOptions for each table
// entry without testing for null.
void addNothing(CLI::App&, LabOptions&) {}

void addRunOptions(CLI::App& sub, LabOptions& o) {
  RunOptions& run = o.run;
  addLimit(&sub, run.limit);
  sub.add_flag("--json", run.json, "Izpise rezultat kot JSON.");
  // Positional arguments are filled in the order in which they are added, so the program has to
  // come before the initial values.
  addArgument(&sub, "PROGRAM", run.program, "Datoteka s programom (- za standardni vhod).")
      ->required();
  addArgument(&sub, "ZACETNE-VREDNOSTI", run.initList,
              "Zacetne vrednosti registrov, kot pri plavec (npr. 1=100,2-5=0).");
}

int runRun(LabOptions& o, const std::vector<std::string>&) {
  // A path can be marked too: "-1.txt" begins like a list. Every free-text value is therefore
  // unmarked before it is used, not only the register lists.
  unmark(o.run.program);
  unmark(o.run.initList);
  return runCommand(o.run);
}

// Which files are the students' submissions, and the tables for a gradebook.
void addSubmissionOptions(CLI::App& sub, TestOptions& test) {
  sub.add_option("--roster", test.roster,
                 "Seznam studentov, CSV: id,ime[,mapa]; student brez programa dobi 0 tock.")
      ->type_name("DATOTEKA");
  // Without allow_extra_args(false) a list option would go on taking the words after it, and
  // "--pick newest primeri.txt" would swallow the file of cases. Each --pick takes one value, and
  // take_all() keeps the values of repeated options in order.
  sub.add_option("--pick", test.pick,
                 "Kateri program vzame, ko jih ima student vec: vzorec imena (npr. \"*.sbn\"), "
                 "newest ali best; lahko vec pravil po vrsti.")
      ->type_name("PRAVILO")
      ->allow_extra_args(false)
      ->take_all();
  // The delimiter lets one option carry several endings: "--ext .txt,.sbn" gives two entries, the
  // same as writing --ext twice.
  sub.add_option("--ext", test.extensions,
                 "Koncnica programov (privzeto .txt in .sbn, v poljubni velikosti crk); lahko "
                 "veckrat.")
      ->type_name("KONCNICA")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->take_all();
  // The pattern is tried while the command line is parsed, so a bad one is reported before any
  // program is tested. The validator sees the value with its mark and strips it for the test only;
  // the stored value is unmarked later, in runTest.
  sub.add_option("--id-pattern", test.idPattern,
                 "Regularni izraz, ki iz imena mape da id (prva skupina) in ime (druga).")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            std::string why;
            if (validIdPattern(unmarked(value), why)) return "";
            return "\"" + escapedText(unmarked(value)) + "\": " + why;
          },
          ""))
      ->type_name("IZRAZ");
  sub.add_option("--gradebook", test.gradebook,
                 "Zapise tabelo za redovalnico: id,name,points,max_points,percent (- na izhod).")
      ->type_name("DATOTEKA");
  sub.add_option("--class-csv", test.classCsv,
                 "Zapise povprecje, mediano in porazdelitev tock kot CSV (- na izhod).")
      ->type_name("DATOTEKA");
}

void addTestOptions(CLI::App& sub, LabOptions& o) {
  TestOptions& test = o.test;
  addLimit(&sub, test.limit);
  sub.add_option("--jobs", test.jobs, "Toliko niti (privzeto in najvec: ena na jedro).")
      ->transform(countIn(1, 1024))
      ->type_name("J");
  CLI::Option* json = sub.add_flag("--json", test.json, "Izpise rezultat kot JSON.");
  CLI::Option* csv = sub.add_flag("--csv", test.csv, "Izpise vrstico CSV za vsak primer.");
  CLI::Option* tap = sub.add_flag("--tap", test.tap, "Izpise rezultat v obliki TAP 13.");
  CLI::Option* markdown =
      sub.add_flag("--markdown", test.markdown, "Izpise povzetek v obliki Markdown.");
  CLI::Option* summary = sub.add_flag(
      "--summary", test.summary,
      "Izpise vrstico za vsak program ter povprecje, mediano in porazdelitev tock (z --csv le "
      "vrstice kot CSV).");
  // In CLI11 an exclusion holds in both directions, so each pair is written once. Of the ten pairs
  // among these five flags nine are ruled out; only --csv with --summary is allowed, which prints
  // the summary lines as CSV.
  json->excludes(csv)->excludes(tap)->excludes(markdown)->excludes(summary);
  csv->excludes(tap)->excludes(markdown);
  tap->excludes(markdown)->excludes(summary);
  markdown->excludes(summary);
  sub.add_option("--junit", test.junit, "Zapise tudi porocilo JUnit XML v datoteko (- na izhod).")
      ->type_name("DATOTEKA");
  CLI::Option* gradescope =
      sub.add_option("--gradescope", test.gradescope,
                     "Zapise results.json za platformo Gradescope (en program; - na izhod).")
          ->type_name("DATOTEKA");
  // needs() makes the parser refuse this option when --gradescope is absent, since the setting
  // only affects results.json. failureText turns that refusal into a message naming both options.
  sub.add_option("--hidden-visibility", test.hiddenVisibility,
                 "Vidnost skritih primerov v results.json (privzeto after_published).")
      ->check(oneOf({"hidden", "after_due_date", "after_published", "visible"}))
      ->needs(gradescope)
      ->type_name("VIDNOST");
  CLI::Option* stats =
      sub.add_flag("--stats", test.stats,
                   "Izpise tudi statistiko vsakega primera: delez pravilnih, najpogostejse napacne "
                   "vrednosti in izid neuspesnih (besedilo, --summary, --json, --markdown).");
  CLI::Option* leaderboard =
      sub.add_option("--leaderboard", test.leaderboard,
                     "Izpise tudi lestvico pravilnih programov po korakih ali velikosti.")
          ->check(oneOf({"steps", "size"}))
          ->type_name("steps|size");
  // Neither extra can go with --tap or --csv, which leaves plain text, --summary, --json and
  // --markdown, the outputs that the help of --stats lists. The exclusion of --csv also holds when
  // --summary is given with it.
  for (CLI::Option* extra : {stats, leaderboard}) extra->excludes(tap);
  stats->excludes(csv);
  leaderboard->excludes(csv);
  sub.add_flag("--student", test.student,
               "Skritim primerom ne pokaze seznama in pricakovanih vrednosti.");
  addSubmissionOptions(sub, test);
  addArgument(&sub, "PRIMERI", test.cases, "Datoteka s primeri.")->required();
  // Must be added after PRIMERI: the first positional word goes to the cases and all later ones
  // come here. The -1 means no upper limit, while at least one program is required.
  sub.add_option("PROGRAM", test.programs,
                 "Programi, ki jih preveri: datoteke, mape (.txt, .sbn) ali - za seznam poti "
                 "na standardnem vhodu.")
      ->type_name("")
      ->required()
      ->expected(1, -1);
}

int runTest(LabOptions& o, const std::vector<std::string>&) {
  TestOptions& test = o.test;
  unmark(test.cases);
  for (std::string& p : test.programs) unmark(p);
  unmark(test.junit);
  unmark(test.gradescope);
  // These four are plain strings, so one loop over their addresses covers them. A new option that
  // takes free text has to be unmarked in this function too, or its value may reach testCommand
  // with the mark in front.
  for (std::string* path : {&test.roster, &test.gradebook, &test.classCsv, &test.idPattern})
    unmark(*path);
  for (std::string& p : test.pick) unmark(p);
  return testCommand(test);
}

void addCheckOptions(CLI::App& sub, LabOptions& o) {
  CheckOptions& check = o.check;
  sub.add_flag("--json", check.json, "Izpise rezultat kot JSON.");
  sub.add_flag("-v,--verbose", check.verbose,
               "Izpise tudi opombe, ki jih dobi vecina pravilnih programov (registri, ki "
               "jih program bere in nastavlja).");
  addArgument(&sub, "PROGRAM", check.program, "Datoteka s programom (- za standardni vhod).")
      ->required();
}

int runCheck(LabOptions& o, const std::vector<std::string>&) {
  unmark(o.check.program);
  return checkCommand(o.check);
}

void addDebugOptions(CLI::App& sub, LabOptions& o) {
  DebugOptions& debug = o.debug;
  // Unlike in run and check, the help offers no "-" here, because standard input carries the
  // debugger's commands.
  addArgument(&sub, "PROGRAM", debug.program, "Datoteka s programom.")->required();
  addArgument(&sub, "ZACETNE-VREDNOSTI", debug.initList,
              "Zacetne vrednosti registrov, kot pri plavec (npr. 1=100,2-5=0).");
  // As the third positional argument it can be given only after a list of initial values.
  addArgument(&sub, "IZPISANI-REGISTRI", debug.printList,
              "Registri v sledi in njihova imena, kot pri plavec (npr. 1-5,6=povp).");
}

int runDebug(LabOptions& o, const std::vector<std::string>&) {
  unmark(o.debug.program);
  unmark(o.debug.initList);
  unmark(o.debug.printList);
  return debugCommand(o.debug);
}

// Neither parameter is used, but the signature has to match the run pointer in Subcommand.
int runDap(LabOptions&, const std::vector<std::string>&) {
  return dapCommand();
}

int runLsp(LabOptions&, const std::vector<std::string>&) {
  return lspCommand();
}

void addReportOptions(CLI::App& sub, LabOptions& o) {
  ReportOptions& report = o.report;
  sub.add_option("-o,--output", report.output, "Zapise stran v datoteko (privzeto: na izhod).")
      ->type_name("DATOTEKA");
  addLimit(&sub, report.limit);
  addArgument(&sub, "PROGRAM", report.program, "Datoteka s programom (- za standardni vhod).")
      ->required();
  addArgument(&sub, "ZACETNE-VREDNOSTI", report.initList,
              "Zacetne vrednosti registrov, kot pri plavec (npr. 1=100,2-5=0).");
  addArgument(&sub, "IZPISANI-REGISTRI", report.printList,
              "Registri na strani in njihova imena, kot pri plavec (npr. 1-5,6=povp).");
}

// The command line for the page is built from typed and not from the parser's arguments, which may
// contain marks. The program name is fixed instead of taken from argv, so a call through a longer
// path still yields the words plavec-lab, report, a.txt, -5=0.
int runReport(LabOptions& o, const std::vector<std::string>& typed) {
  ReportOptions& report = o.report;
  unmark(report.program);
  unmark(report.initList);
  unmark(report.printList);
  unmark(report.output);
  std::vector<std::string> words{"plavec-lab"};
  words.insert(words.end(), typed.begin(), typed.end());
  report.commandLine = shellLine(words);
  return reportCommand(report);
}

void addCompareOptions(CLI::App& sub, LabOptions& o) {
  CompareOptions& compare = o.compare;
  // An option and yet required: with two programs and possibly a list of initial values as
  // positional arguments, the inputs are told apart by their name. It is added first, so
  // failureText names it first when several required things are missing.
  sub.add_option("--inputs", compare.inputs,
                 "Vhodni registri in njihove vrednosti (npr. r1=-1000..1000,r2=0..50,r3=*).")
      ->required()
      ->type_name("SEZNAM");
  sub.add_option("--outputs", compare.outputs,
                 "Registri, ki se morajo ujemati, kot seznam za izpis pri plavec (npr. r3 ali "
                 "3-5,6=povp; privzeto vsi, ki jih referencna resitev nastavlja).")
      ->type_name("SEZNAM");
  addLimit(&sub, compare.limit);
  sub.add_option("--by", compare.by,
                 "Nacin iskanja: exhaustive (vse tocke), random (nakljucne tocke) ali proof "
                 "(privzeto izbere sam).")
      ->check(oneOf({"auto", "exhaustive", "random", "proof"}))
      ->type_name("NACIN");
  // The lowest budget is 1, as for --samples, so a search over no points at all cannot be asked
  // for; --limit and --seed do accept 0.
  sub.add_option("--budget", compare.budget,
                 "Najvec toliko tock preisce izcrpno (privzeto 100000000).")
      ->transform(countIn(1, MAX_LAB_STEPS))
      ->type_name("N");
  sub.add_option("--samples", compare.samples,
                 "Toliko nakljucnih tock (privzeto 1000000).")
      ->transform(countIn(1, MAX_LAB_STEPS))
      ->type_name("N");
  sub.add_option("--seed", compare.seed, "Seme nakljucnega iskanja (privzeto nakljucno).")
      ->transform(countIn(0, INT64_MAX))
      ->type_name("N");
  sub.add_option("--jobs", compare.jobs, "Toliko niti (privzeto in najvec: ena na jedro).")
      ->transform(countIn(1, 1024))
      ->type_name("J");
  // The range here ends at MAX_STEPS, not at MAX_LAB_STEPS as for the other step counts. A
  // validator sees only its own value, so the relation to --limit that the help mentions is not
  // tested at this point.
  sub.add_option("--depth", compare.depth,
                 "Dokaz odvije oba programa do toliko korakov (privzeto 200 ali --limit, ce je manjsa; najvec --limit).")
      ->transform(countIn(1, MAX_STEPS))
      ->type_name("K");
  sub.add_option("--proof-time", compare.proofSeconds,
                 "Toliko sekund ima resevalnik za dokaz (privzeto 60).")
      ->transform(countIn(1, 86400))
      ->type_name("S");
  sub.add_flag("--json", compare.json, "Izpise rezultat kot JSON.");
  addArgument(&sub, "PROGRAM", compare.program, "Datoteka s programom (- za standardni vhod).")
      ->required();
  addArgument(&sub, "REFERENCA", compare.reference, "Datoteka z referencno resitvijo.")
      ->required();
  addArgument(&sub, "ZACETNE-VREDNOSTI", compare.initList,
              "Zacetne vrednosti registrov, ki niso vhodi, kot pri plavec (npr. 4=0).");
}

// The numbers and --by need no unmarking: countIn hands on only plain decimal digits, and oneOf
// refuses a value that still has its mark.
int runCompare(LabOptions& o, const std::vector<std::string>&) {
  CompareOptions& compare = o.compare;
  unmark(compare.program);
  unmark(compare.reference);
  unmark(compare.initList);
  unmark(compare.inputs);
  unmark(compare.outputs);
  return compareCommand(compare);
}

// In the order the help lists them.
const Subcommand SUBCOMMANDS[] = {
    {"run",
     "Pozene program brez sledi in pove, kako se konca: po koliko korakih, ali se nikoli "
     "ne konca (z dokazom), kateri registri so se spremenili in kaj je storila vsaka "
     "vrstica.",
     addRunOptions, runRun},
    {"test",
     "Preveri programe s tabelo primerov: za vsak primer zacetne vrednosti in pricakovane "
     "koncne vrednosti registrov (in najvec korakov).",
     addTestOptions, runTest},
    {"check",
     "Pregleda program, ne da bi ga pognal: pri napaki v izvorni datoteki pokaze mesto in "
     "namig, sicer najde nedosegljive vrstice, neuporabljene labele, skoke, ki se nikoli ne "
     "zgodijo, in zanke brez izhoda ter izpise vhodne in izhodne registre.",
     addCheckOptions, runCheck},
    {"debug",
     "Pozene program korak za korakom po ukazih s standardnega vhoda: koraki naprej in "
     "nazaj, prelomne tocke, opazovani registri, izpis in nastavljanje registrov "
     "(seznam ukazov izpise help).",
     addDebugOptions, runDebug},
    {"dap",
     "Razhroscevalnik ukaza debug za urejevalnike: protokol Debug Adapter Protocol na "
     "standardnem vhodu in izhodu (koraki naprej in nazaj, prelomne tocke s pogoji, "
     "opazovani registri).",
     addNothing, runDap},
    {"lsp",
     "Streznik za urejevalnike: protokol Language Server Protocol na standardnem vhodu in "
     "izhodu (vse napake ob tipkanju, skok na labelo, preimenovanje label, dopolnjevanje, "
     "opisi ukazov, urejanje postavitve).",
     addNothing, runLsp},
    {"report",
     "Zapise tek programa kot eno spletno stran: izid, program s stevili izvedb vsake "
     "vrstice, graf vsakega izpisanega registra po korakih in prve in zadnje korake sledi.",
     addReportOptions, runReport},
    {"compare",
     "Primerja program z referencno resitvijo na obmocju vhodov (vse tocke ali nakljucne) in "
     "pokaze najmanjsi vhod, pri katerem se razlikujeta.",
     addCompareOptions, runCompare},
};

// The message for a command-line error, in Slovene, worked out from what the
// parser saw rather than from its English text; args are the arguments after
// the program's name, as typed.
std::string failureText(const CLI::App& app, const CLI::Error& e,
                        const std::vector<std::string>& args) {
  // The branches below go by the type of the exception and by whether a subcommand had been
  // recognised. A branch that finds nothing to name leaves text empty, and the general message
  // near the end takes over.
  std::string text;
  std::vector<CLI::App*> parsed = app.get_subcommands();
  const CLI::App* sub = parsed.empty() ? nullptr : parsed.front();
  const std::string what = unmarked(e.what());
  if (sub == nullptr && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    // Finds the first word that could be meant as a command. This branch runs when no subcommand
    // was recognised, so such a word is not a known name.
    auto first = std::find_if(args.begin(), args.end(),
                              [](const std::string& a) { return !a.empty() && a[0] != '-'; });
    auto option = std::find_if(args.begin(), args.end(),
                               [](const std::string& a) { return a.size() > 1 && a[0] == '-'; });
    // Whichever comes first on the line is blamed: "--foo bar" reports the option --foo, while
    // "bar --foo" reports the command bar. With no words at all, or only a lone "-", the command
    // is reported as missing.
    if (option != args.end() && (first == args.end() || option < first)) {
      text = "neznana moznost " + escapedText(*option) + ".";
    } else if (first == args.end()) {
      std::string names;
      for (const Subcommand& c : SUBCOMMANDS)
        names += (names.empty() ? "" : ", ") + std::string(c.name);
      text = "manjka ukaz (" + names + ").";
    } else {
      text = "neznan ukaz \"" + escapedText(*first) + "\".";
      const char* nearest = nullptr;
      size_t best = 3;  // suggest only what is at most two edits away
      for (const Subcommand& c : SUBCOMMANDS) {
        // Only a strictly smaller distance replaces the best so far, so on a tie the earlier table
        // entry wins. For "tst", run is 3 away and is not taken, test is 1 away and is, and lsp at
        // 2 no longer beats it.
        size_t d = editDistance(*first, c.name);
        if (d < best) {
          best = d;
          nearest = c.name;
        }
      }
      if (nearest != nullptr) text += " Ali ste mislili " + std::string(nearest) + "?";
    }
  } else if (sub != nullptr && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    // Options are visited in the order they were added, so the first missing one is named: test
    // without any arguments complains about PRIMERI, not PROGRAM.
    for (const CLI::Option* o : sub->get_options())
      if (o->get_required() && o->count() == 0) {
        text = "manjka argument " + o->get_name() + ".";
        break;
      }
  } else if (sub != nullptr && dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
    // Exclusions are stored on both options, so a clashing pair turns up twice; the test for empty
    // text keeps the first find. The order of the names follows registration: "--csv --json" is
    // reported as --json and --csv.
    for (const CLI::Option* o : sub->get_options())
      for (const CLI::Option* x : o->get_excludes())
        if (text.empty() && o->count() > 0 && x->count() > 0)
          text = "moznosti " + o->get_name() + " in " + x->get_name() + " ne gresta skupaj.";
  } else if (sub != nullptr && dynamic_cast<const CLI::RequiresError*>(&e) != nullptr) {
    // Looks for an option that was given while one it needs was not, such as --hidden-visibility
    // without --gradescope.
    for (const CLI::Option* o : sub->get_options())
      for (const CLI::Option* x : o->get_needs())
        if (text.empty() && o->count() > 0 && x->count() == 0)
          text = "moznost " + o->get_name() + " potrebuje moznost " + x->get_name() + ".";
  } else if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
    // The validators in this file already answer in Slovene, and CLI11 puts the option's name in
    // front of their text, so the message needs only its full stop.
    text = what + ".";
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // CLI11 begins this message with the option's name and a colon, and only the name is kept. If
    // there were no colon, find would return npos and substr the whole message.
    text = "moznost " + what.substr(0, what.find(':')) + " potrebuje vrednost.";
  } else if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // Leftover words are kept by the app that was parsing when they turned up, hence the choice
    // between the subcommand and the top level. Only the first one is reported, without its mark.
    std::vector<std::string> extras = (sub != nullptr ? sub : &app)->remaining();
    std::string extra = extras.empty() ? "" : unmarked(extras.front());
    if (extra.size() > 1 && extra[0] == '-')
      text = "neznana moznost " + escapedText(extra) + ".";
    else
      text = "odvecen argument \"" + escapedText(extra) + "\".";
  }
  if (text.empty()) text = "napaka v ukazni vrstici.";
  // Points to the help of the subcommand in use when there is one, since the general help does not
  // show that subcommand's options.
  std::string help = sub != nullptr ? "plavec-lab " + sub->get_name() + " --help" : "plavec-lab --help";
  return "plavec-lab: " + text + "\nZa pomoc: " + help + "\n";
}

}  // namespace

// Registers all subcommands, marks the list-like arguments, parses, and then runs the chosen
// subcommand. Its return value becomes the exit status unless parsing, memory or the final flush
// fails.
int main(int argc, char** argv) {
  CLI::App app{"plavec-lab: orodja za programe za plavec (sbn).", "plavec-lab"};
  slovene(app);
  app.set_help_flag("-h,--help", "Izpise to pomoc in konca.");
  app.set_version_flag("--version", "plavec-lab " PLAVEC_VERSION, "Izpise razlicico in konca.");
  // Requires exactly one subcommand. Without this, an empty command line would parse successfully
  // and nothing would be run.
  app.require_subcommand(1);
  app.footer("Pomoc za posamezen ukaz: plavec-lab UKAZ --help\n");
  // Copied before any marking, for error messages and for the report page. The failure callback
  // below holds a reference to it, so it has to outlive every call to app.exit.
  std::vector<std::string> typed(argv + 1, argv + argc);
  app.failure_message(
      [&typed](const CLI::App* top, const CLI::Error& e) { return failureText(*top, e, typed); });

  LabOptions options;
  std::vector<CLI::App*> subs;
  for (const Subcommand& c : SUBCOMMANDS) {
    // subs gets one entry per table row in the same order, and the loop that runs the subcommand
    // relies on subs[i] belonging to SUBCOMMANDS[i].
    subs.push_back(addCommand(app, c.name, c.description));
    c.addOptions(*subs.back(), options);
  }

  std::vector<std::string> marked(argv, argv + argc);
  bool optionsEnd = false;
  for (size_t i = 1; i < marked.size(); ++i) {
    // After "--" the parser treats everything as positional by itself, so later arguments need no
    // mark.
    if (marked[i] == "--") optionsEnd = true;
    // "-5=0" becomes the mark followed by "-5=0"; as it no longer begins with '-', the parser
    // accepts it as a value or a positional argument.
    if (!optionsEnd && looksLikeList(marked[i])) marked[i].insert(0, 1, LIST_MARK);
  }
  std::vector<char*> args;
  // These pointers lead into the strings of marked, so they are collected only after the last
  // insertion, which could have moved a string's buffer. marked must stay unchanged until parsing
  // is done.
  for (std::string& a : marked) args.push_back(a.data());
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp& e) {
    // In CLI11 the requests for help and version are also derived from ParseError, so they have to
    // be caught before it. Otherwise "--help" would end with EXIT_TROUBLE instead of the success
    // code that app.exit returns for it.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Prints the text from failureText. The code it returns is CLI11's own number for the kind of
    // error and is dropped in favour of the tool's single status for trouble.
    app.exit(e);
    return EXIT_TROUBLE;
  }

  int status = EXIT_TROUBLE;
  try {
    // Because exactly one subcommand is required, one entry is marked as parsed and its run
    // function sets the status.
    for (size_t i = 0; i < subs.size(); ++i)
      if (subs[i]->parsed()) status = SUBCOMMANDS[i].run(options, typed);
  } catch (const std::bad_alloc&) {
    // Output written so far is pushed out before the message. The message is a fixed literal, so
    // no string has to be built while memory is short.
    std::fflush(stdout);
    std::fputs("Premalo pomnilnika.\n", stderr);
    return EXIT_TROUBLE;
  }
  // Output is buffered, so a full disk may show only at this flush, while ferror also reports a
  // write that failed earlier. Either one overrides the subcommand's status, so that a script does
  // not take cut-off output for a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("Napaka pri pisanju izpisa.\n", stderr);
    return EXIT_TROUBLE;
  }
  return status;
}
