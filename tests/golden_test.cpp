// End-to-end runs of the real program. Each case under tests/golden/<topic>/ is
// <case>.out, the expected standard output, with optional <case>.src (the
// program) and <case>.args (one argument a line after the program name; "{src}"
// stands for the .src file, and without an .args file the only argument is the
// .src file). The program runs in the case's folder, so paths print relative.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runProgram.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> goldenCases() {
  std::vector<fs::path> cases;
  for (const auto& e : fs::recursive_directory_iterator(PLAVEC_GOLDEN_DIR))
    if (e.path().extension() == ".out") cases.push_back(e.path());
  std::sort(cases.begin(), cases.end());
  return cases;
}

std::vector<std::string> argsOf(const fs::path& out) {
  fs::path argsFile = fs::path(out).replace_extension(".args");
  std::string src = fs::path(out).replace_extension(".src").filename().string();
  if (!fs::exists(argsFile)) return {src};
  std::vector<std::string> args;
  std::istringstream in(slurp(argsFile));
  for (std::string line; std::getline(in, line);) args.push_back(line == "{src}" ? src : line);
  return args;
}

// The first line where two texts differ, for a readable failure.
std::string firstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int n = 1;; ++n) {
    bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "texts differ only in the final line end";
    if (la != lb || ha != hb)
      return "line " + std::to_string(n) + "\n want: [" + (ha ? la : "<none>") + "]\n  got: [" +
             (hb ? lb : "<none>") + "]";
  }
}

class Golden : public testing::TestWithParam<fs::path> {};

}  // namespace

TEST_P(Golden, OutputMatches) {
  const fs::path& out = GetParam();
  Ran ran = runProgram(out.parent_path().string(), argsOf(out));
  EXPECT_EQ(ran.status, 0);
  std::string want = slurp(out);
  EXPECT_TRUE(ran.out == want) << firstDifference(want, ran.out);
  EXPECT_EQ(ran.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Golden, testing::ValuesIn(goldenCases()),
    [](const testing::TestParamInfo<fs::path>& param) {
      std::string name = fs::relative(param.param, PLAVEC_GOLDEN_DIR).replace_extension().string();
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });
