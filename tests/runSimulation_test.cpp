/*
 * Calls runSimulation on small programs written to a temporary folder and compares the report file
 * line by line. Files owns the folder and both paths, and reportLines reads the report back after
 * the run. When a program loads, the report holds the assignments from the starting list, then the
 * line of starting values, then one line per step, so after a single assignment step k is at index
 * k + 2. The tests cover the step limit, an old report, load failures and a report that cannot be
 * opened.
 */
#include "run/runSimulation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A source file and a report file in a fresh temporary folder.
struct Files {
  std::string dir, source, report;
  explicit Files(const std::string& program) {
    char tmpl[] = "/tmp/plavec-test-XXXXXX";
    dir = mkdtemp(tmpl);
    source = dir + "/prog.txt";
    report = dir + "/report.txt";
    std::ofstream(source, std::ios::binary) << program;
  }
  // rmdir removes only an empty folder, so a test must leave nothing there but these two files.
  ~Files() {
    unlink(source.c_str());
    unlink(report.c_str());
    rmdir(dir.c_str());
  }
  std::vector<std::string> reportLines() const {
    std::ifstream in(report, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Counts r1 down from its starting value, two steps per round, and ends when it
// reaches 0: a start of n takes 2n steps.
const char* COUNTDOWN =
    "loop: sbn r1, r1, 1\n"
    "sbn r2, 0, r1, loop\n";

// text must be at most 70 characters, or the unsigned difference wraps.
std::string pad70(const std::string& text) {
  return text + std::string(70 - text.size(), ' ');
}

}  // namespace

TEST(RunSimulation, ExactlyTheStepLimitEndsNormally) {
  Files f(COUNTDOWN);
  EXPECT_TRUE(runSimulation(f.source.c_str(), f.report.c_str(), "1=500000", ""));
  std::vector<std::string> lines = f.reportLines();
  ASSERT_EQ(lines.size(), 1u + 1u + 1000000u);
  EXPECT_EQ(lines[0], "r1 := 500000");
  EXPECT_EQ(lines[1], pad70("Zacetne vrednosti:"));
  EXPECT_EQ(lines[2], pad70("Korak   0]                loop:  SBN r1, r1, 1"));
  EXPECT_EQ(lines[1000 + 2],
            pad70("Korak 1000]                loop:  SBN r1, r1, 1"));  // four digits
  EXPECT_EQ(lines[1001 + 2], pad70("Korak 1001]            __line_2:  SBN r2, 0, r1 --> loop   "));
  // r1 has reached 0, so r2 becomes 0 - 0, which is not negative: no jump, and the program ends.
  EXPECT_EQ(lines.back(), pad70("Korak 999999]            __line_2:  SBN r2, 0, r1"));
}

TEST(RunSimulation, OneStepMoreHitsTheLimit) {
  Files f(COUNTDOWN);
  // 500001 rounds need 1000002 steps. After 1000000 of them r1 is 1, the last step still jumps,
  // and the limit message follows its line.
  EXPECT_FALSE(runSimulation(f.source.c_str(), f.report.c_str(), "1=500001", "1"));
  std::vector<std::string> lines = f.reportLines();
  ASSERT_EQ(lines.size(), 1u + 1u + 1000000u + 1u);
  EXPECT_EQ(lines[lines.size() - 2],
            pad70("Korak 999999]            __line_2:  SBN r2, 0, r1 --> loop   ") + " r1=1");
  EXPECT_EQ(lines.back(), "Program se ne konca vedno v 1000000 ali manj korakih.");
}

TEST(RunSimulation, ReportFileIsCreatedAnew) {
  Files f("sbn r1, 1, 0\n");
  std::ofstream(f.report) << "old text that must go\nand more\n";
  EXPECT_TRUE(runSimulation(f.source.c_str(), f.report.c_str(), "1=0", nullptr));
  std::vector<std::string> lines = f.reportLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "r1 := 0");
  EXPECT_EQ(lines[2], pad70("Korak   0]            __line_1:  SBN r1, 1, 0") + " r1=1");
}

TEST(RunSimulation, FailuresAndTheirReports) {
  Files f("sbn r1, r2\n");
  EXPECT_FALSE(runSimulation(f.source.c_str(), f.report.c_str(), "1=1", "1"));
  // Each failing call leaves just its own message, so the report is rewritten even when loading
  // fails.
  EXPECT_EQ(f.reportLines(),
            std::vector<std::string>{"Napaka v vrstici 1: manjka tretji operand."});
  EXPECT_FALSE(runSimulation(nullptr, f.report.c_str(), nullptr, nullptr));
  EXPECT_EQ(f.reportLines(), std::vector<std::string>{"Ne morem odpreti datoteke \"\"."});
  EXPECT_FALSE(runSimulation(f.dir.c_str(), f.report.c_str(), nullptr, nullptr));
  EXPECT_EQ(f.reportLines(),
            std::vector<std::string>{"Ne morem odpreti datoteke \"" + f.dir + "\"."});
}

TEST(RunSimulationDeathTest, UnopenableReportFileStops) {
  Files f("sbn r1, 1, 0\n");
  std::string report = f.dir + "/no/such/folder/report.txt";
  // The call runs in a child process, whose standard error must match "fRept".
  EXPECT_DEATH(runSimulation(f.source.c_str(), report.c_str(), nullptr, nullptr), "fRept");
}
