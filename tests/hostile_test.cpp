// The program against hostile input and a lost report: each answered with its
// one message (or its trace) and exit status 0, or, when the report cannot be
// written, with the write-error line on standard error and status 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <string>

#include "runProgram.h"

namespace {

// Counts line ends, so a last line without one is not included.
size_t countLines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

TEST(Hostile, SourcesGetTheirAnswer) {
  struct Row {
    const char* what;
    std::string source;
    std::string out;
  } rows[] = {
      {"NUL first", std::string("\0\xff\xfe\x80 r1", 8),
       "Napaka v vrstici 1: pricakoval bi \"sbn\", nasel sem \"\".\n"},
      {"high bytes as a label", "\x80\x81\xff: sbn r1,r2,r3",
       "Neustrezna labela v vrstici 1: \"\x80\x81\xff\".\n"},
      {"a 10 MB word", std::string(10 << 20, 'a'),
       "Predolga labela v vrstici 1.  Prvih 20 znakov: \"aaaaaaaaaaaaaaaaaaaa\".\n"},
      {"a 10 MB line of blanks after an instruction",
       "sbn r1, 1, 0" + std::string(10 << 20, ' ') + "x",
       "Napaka v vrstici 1: cetrti operand je \"x\", ki pa ni labela nobene vrstice.\n"},
      {"only CR bytes, then a mnemonic", std::string(1000, '\r') + "sbn",
       "Napaka v vrstici 1001: manjka prvi operand.\n"},
      {"eleven digits", "sbn r1, 12345678901, 0",
       "Napaka pri branju drugega operanda v 1. vrstici.  Stevilo je preveliko (overflow).\n"},
      {"thirty leading zeros and a register", "sbn r" + std::string(30, '0') + "257, 1, 0",
       "Napaka pri prvem operandu v vrstici 1: stevilka registra bi morala biti z intervala "
       "1..256, ne pa 257.\n"},
      {"a 21-character label", std::string(21, 'L') + ": sbn r1, 1, 0",
       "Predolga labela v vrstici 1.  Prvih 20 znakov: \"LLLLLLLLLLLLLLLLLLLL\".\n"},
      // Hostile sources that load.
      {"only CR bytes", std::string(100000, '\r'), "r1 := 1\n"},
      {"a 10 MB line of blanks", std::string(10 << 20, ' '), "r1 := 1\n"},
      {"thirty leading zeros, a 20-character label",
       std::string(20, 'L') + ": sbn r" + std::string(30, '0') + "1, 0" + std::string(30, '0') +
           "7, -" + std::string(30, '0') + "0",
       "r1 := 1\n"
       "Zacetne vrednosti:                                                     r1=1\n"
       "Korak   0] LLLLLLLLLLLLLLLLLLLL:  SBN r1, 7, 0                         r1=7\n"},
  };
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // All rows get the same register list. Its echo, "r1 := 1", appears only for sources that
    // load, so a rejected source must be reported before the list is.
    Ran ran = runProgram(dir.path, {dir.write("prog.txt", row.source), "1=1", "1"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, row.out);
    EXPECT_EQ(ran.err, "");
  }
}

TEST(Hostile, RandomBinaryGetsOneMessage) {
  // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
  std::mt19937 rng(8);
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    // The length is 1 to 5000, so the source is never empty.
    std::string bytes(static_cast<size_t>(1 + rng() % 5000), '\0');
    for (char& c : bytes) {
      // One byte in eight is forced to NUL and one in eight to a line end, far more often than
      // evenly random bytes would contain them.
      unsigned r = rng() % 8;
      c = r == 0 ? '\0' : r == 1 ? '\n' : static_cast<char>(rng() % 256);
    }
    SCOPED_TRACE(round);
    Ran ran = runProgram(dir.path, {dir.write("prog.bin", bytes)});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(countLines(ran.out), 1u);
    EXPECT_EQ(ran.out.back(), '\n');
    EXPECT_EQ(ran.err, "");
  }
}

TEST(Hostile, ProgramTooLong) {
  std::string source;
  // The bound is inclusive, which makes 100001 instructions, one more than a program may have.
  for (int i = 0; i <= 100000; ++i) source += "sbn r1, r1, 1\n";
  TempDir dir;
  Ran ran = runProgram(dir.path, {dir.write("prog.txt", source)});
  EXPECT_EQ(ran.out,
            "Napaka v vrstici 100001: program je predolg -- to bi bila ze 100001. instrukcija v "
            "programu.\n");
}

TEST(Hostile, StepLimitEndsWithItsMessage) {
  TempDir dir;
  // The result is -1 - 0 = -1 each time, so the jump back to the label is always taken.
  Ran ran = runProgram(dir.path, {dir.write("prog.txt", "a: sbn r1, -1, 0, a\n"), ""});
  EXPECT_EQ(ran.status, 0);
  // One line of initial values, 1000000 steps numbered from 0, and the closing message.
  EXPECT_EQ(countLines(ran.out), 1000001u + 1u);
  std::string tail = ran.out.substr(ran.out.size() - 200);
  // The label is right-aligned in 19 columns, hence 18 blanks before the one-letter name.
  std::string last = "Korak 999999] " + std::string(18, ' ') + "a:  SBN r1, -1, 0 --> a   ";
  last += std::string(70 - last.size(), ' ') + "\n";
  EXPECT_NE(tail.find(last + "Program se ne konca vedno v 1000000 ali manj korakih.\n"),
            std::string::npos)
      << tail;
}

TEST(WriteErrors, FullDiskIsReportedWithStatusOne) {
  TempDir dir;
  std::string prog = dir.write("prog.txt", "a: sbn r1, -1, 0, a\n");
  // The four argument lists cover a plain trace, one with a register list, a call without
  // arguments and a missing file, so error messages are tested for lost output as well as traces.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{prog}, {prog, "1=5"}, {}, {"no-such-file"}}) {
    Ran ran = runProgram(dir.path, args, "/dev/full");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "Napaka pri pisanju izpisa.\n");
  }
}

TEST(WriteErrors, ClosedPipeWithSigpipeIgnored) {
  // The disposition SIG_IGN survives exec, so the child sees EPIPE instead of
  // being killed, and must stop on its own.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the only read end closed, a write to the pipe cannot succeed.
  close(fds[0]);
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  TempDir dir;
  // The path names the inherited write end by number, so that descriptor has to stay open until
  // the run is over.
  std::string path = "/dev/fd/" + std::to_string(fds[1]);
  Ran ran = runProgram(dir.path, {dir.write("prog.txt", "a: sbn r1, -1, 0, a\n")}, path.c_str());
  // Restored only after the run, since the child takes its disposition from this process when it
  // starts.
  sigaction(SIGPIPE, &old, nullptr);
  close(fds[1]);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "Napaka pri pisanju izpisa.\n");
}

// Under a lowered address-space limit: a limit too low for the program to
// start at all says nothing about it, but every other run either prints the
// whole report or ends with the out-of-memory line and status 1, never with
// the library's abort. Some limit in the range must reach that line.
TEST(Hostile, OutOfMemoryIsReportedWithStatusOne) {
#ifdef PLAVEC_ASAN
  GTEST_SKIP() << "AddressSanitizer cannot start under a low address-space limit";
#endif
  TempDir dir;
  std::string prog = dir.write("prog.txt", "sbn r1, 5, 0\n");
  // The text must not exceed 70 characters, or the unsigned subtraction wraps to a huge count.
  auto pad70 = [](std::string text) { return text + std::string(70 - text.size(), ' '); };
  // An instruction without a label is shown under a made-up one built from its line number, here
  // __line_1.
  std::string whole = "r1 := 1\n" + pad70("Zacetne vrednosti:") + " r1=1\n" +
                      pad70("Korak   0]            __line_1:  SBN r1, 5, 0") + " r1=5\n";
  int reported = 0;
  for (int kb = 4000; kb <= 60000; kb += 500) {
    SCOPED_TRACE(kb);
    // The limit is in units of 1024 bytes and carries over exec. As exec replaces the shell, the
    // status and error text read below are the program's own.
    std::string script = "ulimit -v " + std::to_string(kb) + "; exec '" +
                         std::string(PLAVEC_BINARY) + "' prog.txt 1=1";
    Ran ran = runBinary("/bin/sh", dir.path, {"-c", script});
    // This message comes from the dynamic loader, before any code of the program has run.
    if (ran.err.find("error while loading shared libraries") != std::string::npos) continue;
    if (ran.status == 0) {
      EXPECT_EQ(ran.out, whole);
      EXPECT_EQ(ran.err, "");
    } else {
      EXPECT_EQ(ran.status, 1) << ran.err;
      EXPECT_EQ(ran.err, "Premalo pomnilnika.\n");
      ++reported;
    }
  }
  EXPECT_GT(reported, 0);
}
