// plavec-lab run end to end: its outcomes, exit statuses, JSON and errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runProgram.h"

namespace {

const char* COUNTDOWN = "a: sbn r1, r1, 1\nsbn r2, 0, r1, a\n";
const char* PREFIX_LOOP = "sbn r1, 5, 0\nsbn r2, 3, 0\na: sbn r1, 0, 1\nsbn r3, -1, 0, a\n";

}  // namespace

TEST(LabRun, TextReport) {
  TempDir dir;
  dir.write("p.txt", COUNTDOWN);
  Ran ran = runLab(dir, {"run", "p.txt", "1=3"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.out,
            "Program se konca po 6 korakih.\n"
            "\n"
            "Registri, ki so se spremenili (po 6 korakih):\n"
            "  r1 = 0 (na zacetku 3)\n"
            "  r2 = 0 (na zacetku 2004)\n"
            "\n"
            "vrstica  labela                   izvedena       skokov     prelivov\n"
            "      1  a                               3            0            0\n"
            "      2  -                               3            2            0\n");

  dir.write("loop.txt", PREFIX_LOOP);
  ran = runLab(dir, {"run", "loop.txt"});
  EXPECT_EQ(ran.status, 1);
  // The registers are those after M = 4 steps, not after M + L = 6, and the
  // table counts the first M + L steps.
  EXPECT_EQ(ran.out,
            "Program se nikoli ne konca: stanje po koraku 4 se ponovi po 2 korakih.\n"
            "Zanka tece skozi vrstici 3, 4.\n"
            "V zanki se ne spremeni noben register.\n"
            "\n"
            "Registri, ki so se spremenili (po 4 korakih):\n"
            "  r1 = -1 (na zacetku 2004)\n"
            "  r2 = 3 (na zacetku 2004)\n"
            "  r3 = -1 (na zacetku 2004)\n"
            "\n"
            "vrstica  labela                   izvedena       skokov     prelivov\n"
            "      1  -                               1            0            0\n"
            "      2  -                               1            0            0\n"
            "      3  a                               2            0            0\n"
            "      4  -                               2            2            0\n");

  ran = runLab(dir, {"run", "--limit", "5", "p.txt", "1=3"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')),
            "Program se ne konca v 5 korakih; stanje se v tem casu ne ponovi.");
}

TEST(LabRun, Json) {
  TempDir dir;
  dir.write("loop.txt", std::string("x: ") + PREFIX_LOOP);
  Ran ran = runLab(dir, {"run", "loop.txt", "--json", "2-4=7"});
  EXPECT_EQ(ran.status, 1);
  nlohmann::json j = nlohmann::json::parse(ran.out);
  EXPECT_EQ(j["outcome"], "loops");
  EXPECT_EQ(j["steps"], 6);
  EXPECT_EQ(j["loop"]["from"], 4);
  EXPECT_EQ(j["loop"]["length"], 2);
  // The source lines the cycle runs through, as the text form names them.
  EXPECT_EQ(j["loop"]["lines"], nlohmann::json::array({3, 4}));
  ASSERT_EQ(j["registers"].size(), 256u);
  EXPECT_EQ(j["registers"]["r1"], -1);
  EXPECT_EQ(j["registers"]["r3"], -1);
  EXPECT_EQ(j["registers"]["r4"], 7);
  EXPECT_EQ(j["registers"]["r256"], 2004);
  ASSERT_EQ(j["lines"].size(), 4u);
  EXPECT_EQ(
      j["lines"][0],
      (nlohmann::json{{"line", 1}, {"label", "x"}, {"count", 1}, {"jumps", 0}, {"wraps", 0}}));
  EXPECT_EQ(
      j["lines"][3],
      (nlohmann::json{{"line", 4}, {"label", nullptr}, {"count", 2}, {"jumps", 2}, {"wraps", 0}}));

  dir.write("p.txt", COUNTDOWN);
  j = nlohmann::json::parse(runLab(dir, {"run", "--json", "p.txt", "1=2"}).out);
  EXPECT_EQ(j["outcome"], "ends");
  EXPECT_EQ(j["steps"], 4);
  EXPECT_TRUE(j["loop"].is_null());
  j = nlohmann::json::parse(runLab(dir, {"run", "--json", "--limit", "3", "p.txt", "1=2"}).out);
  EXPECT_EQ(j["outcome"], "limit");
  EXPECT_EQ(j["steps"], 3);
}

TEST(LabRun, Errors) {
  TempDir dir;
  dir.write("p.txt", COUNTDOWN);
  dir.write("bad.txt", "sbn r1, r2\n");
  struct Row {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"run", "bad.txt"}, "Napaka v vrstici 1: manjka tretji operand.\n"},
      {{"run", "missing.txt"}, "Ne morem odpreti datoteke \"missing.txt\".\n"},
      {{"run", "p.txt", "1=5,r2=3"}, "Neveljaven element seznama zacetnih vrednosti: \"r2=3\".\n"},
      {{"run", "p.txt", "5"}, "Neveljaven element seznama zacetnih vrednosti: \"5\".\n"},
      {{"run", "p.txt", "1=x"}, "Neveljaven element seznama zacetnih vrednosti: \"1=x\".\n"},
      {{"run", "p.txt", "5-3=1"}, "Neveljaven element seznama zacetnih vrednosti: \"5-3=1\".\n"},
      // A message is kept whole, however long.
      {{"run", std::string(600, 'd') + ".txt"},
       "Ne morem odpreti datoteke \"" + std::string(600, 'd') + ".txt\".\n"},
      // A list copied from an editor that began it with a BOM: the BOM shows.
      {{"run", "p.txt", "\xef\xbb\xbf" "1=5"},
       "Neveljaven element seznama zacetnih vrednosti: \"\\xEF\\xBB\\xBF1=5\".\n"},
      {{"report", "p.txt", "1=5", "1=x,\x1b[2J"},
       "Neveljaven element seznama registrov za izpis: \"\\x1B[2J\".\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[1] + (row.args.size() > 2 ? " " + row.args[2] : ""));
    Ran ran = runLab(dir, row.args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, row.err);
  }
}

// Command-line errors are Slovene, name what was wrong, and point to the help
// of the subcommand they belong to.
TEST(LabRun, CommandLineErrorsInSlovene) {
  TempDir dir;
  dir.write("p.txt", COUNTDOWN);
  const std::string top = "\nZa pomoc: plavec-lab --help\n";
  const std::string run = "\nZa pomoc: plavec-lab run --help\n";
  struct Row {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{}, "plavec-lab: manjka ukaz (run, test, check, debug, dap, lsp, report, compare)." + top},
      {{"run"}, "plavec-lab: manjka argument PROGRAM." + run},
      {{"test", "cases.txt"},
       "plavec-lab: manjka argument PROGRAM.\nZa pomoc: plavec-lab test --help\n"},
      {{"run", "p.txt", "1=1", "extra"}, "plavec-lab: odvecen argument \"extra\"." + run},
      {{"nosuch"}, "plavec-lab: neznan ukaz \"nosuch\"." + top},
      {{"tets", "p.txt"}, "plavec-lab: neznan ukaz \"tets\". Ali ste mislili test?" + top},
      {{"rpeort"}, "plavec-lab: neznan ukaz \"rpeort\". Ali ste mislili report?" + top},
      {{"chek"}, "plavec-lab: neznan ukaz \"chek\". Ali ste mislili check?" + top},
      {{"lps"}, "plavec-lab: neznan ukaz \"lps\". Ali ste mislili lsp?" + top},
      {{"pad"}, "plavec-lab: neznan ukaz \"pad\". Ali ste mislili dap?" + top},
      {{"--bogus"}, "plavec-lab: neznana moznost --bogus." + top},
      {{"run", "--bogus", "p.txt"}, "plavec-lab: neznana moznost --bogus." + run},
      {{"run", "--limit", "x", "p.txt"},
       "plavec-lab: --limit: \"x\" ni celo stevilo od 0 do 1000000000000." + run},
      {{"run", "--limit", "1000000000001", "p.txt"},
       "plavec-lab: --limit: \"1000000000001\" ni celo stevilo od 0 do 1000000000000." + run},
      {{"run", "--limit", "-5", "p.txt"},
       "plavec-lab: --limit: \"-5\" ni celo stevilo od 0 do 1000000000000." + run},
      {{"run", "p.txt", "--limit"}, "plavec-lab: moznost --limit potrebuje vrednost." + run},
      // Numbers are decimal: no hexadecimal, no sign.
      {{"run", "--limit", "0x10", "p.txt"},
       "plavec-lab: --limit: \"0x10\" ni celo stevilo od 0 do 1000000000000." + run},
      {{"run", "--limit", "+5", "p.txt"},
       "plavec-lab: --limit: \"+5\" ni celo stevilo od 0 do 1000000000000." + run},
      {{"test", "--jobs", "0x2", "c", "p.txt"},
       "plavec-lab: --jobs: \"0x2\" ni celo stevilo od 1 do 1024.\nZa pomoc: plavec-lab test --help\n"},
      {{"test", "--jobs", "0", "c", "p.txt"},
       "plavec-lab: --jobs: \"0\" ni celo stevilo od 1 do 1024.\nZa pomoc: plavec-lab test --help\n"},
      {{"test", "--json", "--csv", "c", "p.txt"},
       "plavec-lab: moznosti --json in --csv ne gresta skupaj.\nZa pomoc: plavec-lab test --help\n"},
      {{"run", "--limit", "\x1b[2J", "p.txt"},
       "plavec-lab: --limit: \"\\x1B[2J\" ni celo stevilo od 0 do 1000000000000." + run},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.err);
    Ran ran = runLab(dir, row.args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, row.err);
  }
  // The help has no English words of the parser's: no type names, no ranges.
  for (const char* sub : {"run", "test", "check", "debug", "dap", "lsp", "report", "compare"}) {
    Ran ran = runLab(dir, {sub, "--help"});
    for (const char* english : {"TEXT", "INT", "REQUIRED", "Excludes", "Usage", "FILE", "[0 -"})
      EXPECT_EQ(ran.out.find(english), std::string::npos) << sub << ": " << english;
  }
}

// The subcommands that the message for a missing one names are those that the
// help lists, and each has a help of its own.
TEST(LabRun, EverySubcommandListedAndWithItsHelp) {
  TempDir dir;
  std::string err = runLab(dir, {}).err;
  size_t open = err.find('('), close = err.find(')');
  ASSERT_NE(close, std::string::npos) << err;
  std::vector<std::string> names;
  std::stringstream list(err.substr(open + 1, close - open - 1));
  for (std::string name; std::getline(list, name, ',');)
    names.push_back(name.substr(name[0] == ' '));
  EXPECT_EQ(names,
            (std::vector<std::string>{"run", "test", "check", "debug", "dap", "lsp", "report",
                                      "compare"}));
  std::string help = runLab(dir, {"--help"}).out;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << help;
    Ran ran = runLab(dir, {name, "--help"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.out.find("\nUporaba: plavec-lab " + name + " "), std::string::npos) << ran.out;
  }
}

// "-" as the program reads standard input, once, in run, check and report;
// the answers are those of the same source in a file. debug reads its commands
// there, so it refuses.
TEST(LabRun, StandardInputAsTheProgram) {
  TempDir dir;
  // CR line ends, so that a second reading of a pipe (which has nothing more
  // to give) or a reading of its own would show.
  const std::string source = "a: sbn r1, r1, 1\rsbn r2, 0, r1, a\r\rsbn r3, 0, 0";
  dir.write("p.txt", source);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"run", "P", "1=3"}, {"run", "--json", "P", "1=3"},
        {"check", "P"}, {"check", "--json", "P"}, {"report", "P", "1=3"}}) {
    std::vector<std::string> fromFile = args, fromInput = args;
    std::replace(fromFile.begin(), fromFile.end(), std::string("P"), std::string("p.txt"));
    std::replace(fromInput.begin(), fromInput.end(), std::string("P"), std::string("-"));
    Ran file = runLab(dir, fromFile);
    Ran input = runBinary(PLAVEC_LAB_BINARY, dir.path, fromInput, nullptr, &source);
    SCOPED_TRACE(args[0] + " " + args[1]);
    EXPECT_EQ(input.status, file.status);
    EXPECT_EQ(input.err, file.err);
    std::string out = input.out, want = file.out;
    // The report's header names the program (and "-" stands in its command line).
    for (std::string* page : {&out, &want})
      for (const std::string name : {"p.txt", "(standardni vhod)", "report - "})
        for (size_t at; (at = page->find(name)) != std::string::npos;)
          page->replace(at, name.size(), name == "report - " ? "report P " : "P");
    EXPECT_EQ(out, want);
    if (args[0] == "report") {
      EXPECT_NE(out.find("sbn r3, 0, 0"), std::string::npos);
    }
  }
  std::string script = "s\n";
  Ran ran = runBinary(PLAVEC_LAB_BINARY, dir.path, {"debug", "-"}, nullptr, &script);
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err,
            "Program za debug mora biti datoteka: ukazi pridejo s standardnega vhoda.\n");
}

// run --json on a source that does not load writes check --json's document,
// with status 2, and the message on standard error as run does.
TEST(LabRun, JsonOfASourceThatDoesNotLoad) {
  TempDir dir;
  dir.write("bad.txt", "sbn r1, r2\n");
  for (const char* name : {"bad.txt", "missing.txt"}) {
    SCOPED_TRACE(name);
    Ran run = runLab(dir, {"run", "--json", name});
    Ran check = runLab(dir, {"check", "--json", name});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, check.out);
    nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["loaded"], false);
    EXPECT_EQ(j["error"]["message"].get<std::string>() + "\n", run.err);
  }
}

TEST(LabRun, CommandLineConventions) {
  TempDir dir;
  dir.write("p.txt", COUNTDOWN);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"run", "--help"}, {"-h"}, {"run", "-h"}}) {
    Ran ran = runLab(dir, args);
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.out.find("Uporaba: plavec-lab"), std::string::npos) << ran.out;
  }
  Ran ran = runLab(dir, {"--version"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out.rfind("plavec-lab ", 0), 0u);
  // Lists that begin with '-' are lists, not options; options may follow operands.
  ran = runLab(dir, {"run", "p.txt", "-=1", "--limit", "2"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')), "Program se konca po 2 korakih.");
  ran = runLab(dir, {"run", "p.txt", "-5=2"});
  EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')), "Program se konca po 4 korakih.");
  // A leading zero is no octal prefix: 010 is ten.
  for (const char* ten : {"010", "0000000010"}) {
    ran = runLab(dir, {"run", "--limit", ten, "p.txt", "1=100"});
    EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')),
              "Program se ne konca v 10 korakih; stanje se v tem casu ne ponovi.")
        << ten;
  }
}

TEST(LabRun, StepsAgreeWithTheSimulatorsTrace) {
  // The average of five numbers: the simulator prints 823 step lines.
  TempDir dir;
  Ran ran = runBinary(PLAVEC_LAB_BINARY, PLAVEC_EXAMPLES_DIR,
                      {"run", "sbn-povprecje.txt", "1=100,2=101,3=123,4=456,5=576"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')), "Program se konca po 823 korakih.");
  EXPECT_NE(ran.out.find("  r6 = 271 (na zacetku 2004)\n  r7 = 1356 (na zacetku 2004)\n"),
            std::string::npos);
}

// In the README: an indented "plavec-lab ..." line, then a line "prints" and
// the whole output, indented.
TEST(LabRun, ReadmeCommandLinesPrintWhatItSays) {
  std::ifstream in(std::string(PLAVEC_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  int checked = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("    plavec-lab ", 0) != 0) continue;
    SCOPED_TRACE(lines[i]);
    std::istringstream words(lines[i]);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    args.erase(args.begin());
    size_t j = i + 1;
    while (j < lines.size() && lines[j].empty()) ++j;
    if (j == lines.size() || lines[j] != "prints") continue;
    std::string want;
    for (++j; j < lines.size() && lines[j].empty();) ++j;
    for (; j < lines.size() && (lines[j].empty() || lines[j].rfind("    ", 0) == 0); ++j)
      want += lines[j].empty() ? "\n" : lines[j].substr(4) + "\n";
    while (want.size() >= 2 && want.substr(want.size() - 2) == "\n\n") want.pop_back();
    Ran ran = runBinary(PLAVEC_LAB_BINARY, PLAVEC_SOURCE_DIR, args);
    EXPECT_EQ(ran.out, want);
    ++checked;
  }
  EXPECT_GE(checked, 1);
}

// A source is read once, and the parser and the listings share its bytes: from
// a FIFO, which gives its bytes only once, check shows its caret and hint,
// report its source rows and debug its lines. Should a command open the FIFO
// a second time, the writer answers that open at once with nothing, so the
// command cannot hang: it only loses its listing.
TEST(LabSources, ReadOnceFromAFifo) {
  struct Row {
    std::vector<std::string> args;
    std::string source;
    std::string input;   // the debugger's commands
    std::string shows;   // in standard output
  } rows[] = {
      {{"check", "fifo"}, "sbn r1, 1, 1 ; r1\n", "", "sbn r1, 1, 1 ; r1\n             ^\nNamig:"},
      {{"report", "fifo"}, COUNTDOWN, "", "<td class=\"code\">sbn r2, 0, r1, a</td>"},
      {{"debug", "fifo", "1=1"}, COUNTDOWN, "q\n", "-> 1: a: sbn r1, r1, 1\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    TempDir dir;
    std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done = false;
    std::thread writer([&] {
      int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      EXPECT_EQ(write(fd, row.source.data(), row.source.size()),
                static_cast<ssize_t>(row.source.size()));
      close(fd);
      while (!done) {
        int again = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (again >= 0) close(again);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    Ran ran = runBinary(PLAVEC_LAB_BINARY, dir.path, row.args, nullptr, &row.input);
    done = true;
    writer.join();
    EXPECT_NE(ran.out.find(row.shows), std::string::npos) << ran.out << ran.err;
  }
}

// Control bytes from a source reach no terminal through the lab's messages:
// they are shown as \xNN, while the simulator prints its message as it is.
TEST(LabSources, ControlBytesInMessagesAreShownAsHex) {
  TempDir dir;
  dir.write("p.txt", "\x1b]0;pwned\x07\x1b[2J: sbn r1, 1, 1\n");
  dir.write("c.cases", "1=1 => r1=0\n");
  const std::vector<std::string> commands[] = {
      {"run", "p.txt"},   {"check", "p.txt"},           {"debug", "p.txt"},
      {"report", "p.txt"}, {"test", "c.cases", "p.txt"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    Ran ran = runLab(dir, args);
    EXPECT_EQ(ran.status, args[0] == "test" ? 1 : 2);  // test grades the program's cases as failed
    std::string all = ran.out + ran.err;
    EXPECT_EQ(all.find_first_of("\x1b\x07"), std::string::npos) << all;
    EXPECT_NE(all.find("\\x1B]0;pwned\\x07\\x1B[2J"), std::string::npos) << all;
  }
  Ran plain = runBinary(PLAVEC_BINARY, dir.path, {"p.txt"});
  EXPECT_NE(plain.out.find("\x1b]0;pwned\x07\x1b[2J"), std::string::npos);
}

// Out of memory, --json says so as the text forms do, with status 2; it never
// aborts (the JSON library's tree allocates while it is destroyed, so a
// document held as a tree turned one bad_alloc into std::terminate).
TEST(LabRun, JsonUnderAMemoryLimit) {
#ifdef PLAVEC_ASAN
  GTEST_SKIP() << "AddressSanitizer cannot start under a low address-space limit";
#endif
  TempDir dir;
  std::string big;
  for (int i = 0; i < 30000; ++i) big += "L" + std::to_string(i) + ": sbn r1, r1, 1\n";
  dir.write("big.txt", big);
  int reported = 0, written = 0;
  for (const char* command : {"run --json --limit 1000", "check --json"}) {
    // Up to 72 MB: the solver's library alone takes some 24 MB of the space.
    for (int mb = 24; mb <= 72; mb += 4) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(mb));
      std::string script = "ulimit -v " + std::to_string(mb * 1024) + "; exec '" +
                           std::string(PLAVEC_LAB_BINARY) + "' " + command + " big.txt";
      if (!startsUnder(mb, dir.path)) continue;
      Ran ran = runBinary("/bin/sh", dir.path, {"-c", script});
      // Too little for the loader, before the program's first line runs.
      if (ran.err.find("error while loading shared libraries") != std::string::npos ||
          ran.err.find("cannot allocate TLS data structures") != std::string::npos)
        continue;
      if (ran.status == 2 && ran.err == "Premalo pomnilnika.\n") {
        ++reported;
      } else {
        EXPECT_TRUE(ran.status == 0 || ran.status == 1) << ran.status << ran.err;
        EXPECT_TRUE(nlohmann::json::accept(ran.out));
        ++written;
      }
    }
  }
  EXPECT_GT(reported, 0);
  EXPECT_GT(written, 0);
}
