// A minimal interpreter of the subtract-and-branch kind, the kind of tool one
// would pick instead of plavec-lab to run such a program fast and untraced,
// written here only to time plavec-lab's engine against. An instruction is
// three words a, b, c: mem[b] -= mem[a], then a jump to c when the result is
// <= 0, else on to the next three words. The run halts when the program
// counter goes past the last code address. Words are 16 bits (65,536 of them,
// code below 32,768) where the program fits, else 32 bits.
//
// It runs the shapes of plavec-lab's benchmark, each as the same program in
// its own words:
//   nested    an inner count from 30,000 to 0, N times
//   tight     one instruction jumping to itself 30,000 times, N times
//   straight  10,000 instructions without a jump, N times
//   far3125   a cycle through 3,125 lines, each jumping 1,001 lines on, N times
//   far31250  the same through 31,250 lines, 10,001 lines on
// Usage: minimalInterpreter SHAPE N RUNS
// Prints: the median processor seconds of RUNS timed runs, and the steps of one run.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>
#include <vector>

namespace {

// The words are read as addresses unsigned and as values signed.
template <typename Word, bool Counted>
int64_t run(Word* mem, uint32_t lastAddress) {
  using Address = std::make_unsigned_t<Word>;
  // With 16-bit words the bound is a constant, as a tool of that kind has it.
  if constexpr (std::is_same_v<Word, int16_t>) lastAddress = 32767;
  uint32_t pc = 0;
  int64_t steps = 0;
  while (pc <= lastAddress) {
    Address a = static_cast<Address>(mem[pc]);
    Address b = static_cast<Address>(mem[pc + 1]);
    Address c = static_cast<Address>(mem[pc + 2]);
    Word r = static_cast<Word>(mem[b] - mem[a]);
    mem[b] = r;
    pc = r <= 0 ? c : pc + 3;
    if constexpr (Counted) ++steps;
  }
  return steps;
}

// A program in words: its code from address 0, then its data.
struct Program {
  std::vector<int64_t> code;  // a, b, c per instruction; data addresses as -1 - k for data k
  std::vector<int64_t> data;
  uint32_t codeEnd() const { return static_cast<uint32_t>(code.size()); }
  void add(int64_t a, int64_t b, int64_t c) { code.insert(code.end(), {a, b, c}); }
  int64_t at(size_t inst) const { return static_cast<int64_t>(3 * inst); }
  int64_t datum(int64_t value) {
    data.push_back(value);
    return -static_cast<int64_t>(data.size());
  }
  // Past the last code address: a jump there halts.
  static constexpr int64_t HALT = -1000000000;

  template <typename Word>
  std::vector<Word> words(uint32_t& lastAddress) const {
    uint32_t end = codeEnd();
    size_t size = std::is_same_v<Word, int16_t> ? 65536 : end + data.size();
    lastAddress = std::is_same_v<Word, int16_t> ? 32767 : end - 1;
    std::vector<Word> mem(size, 0);
    auto resolve = [&](int64_t w) -> Word {
      if (w == HALT) return static_cast<Word>(-1);
      if (w < 0) return static_cast<Word>(end + static_cast<uint32_t>(-w - 1));
      return static_cast<Word>(w);
    };
    for (size_t i = 0; i < code.size(); ++i) mem[i] = resolve(code[i]);
    for (size_t k = 0; k < data.size(); ++k) mem[end + k] = static_cast<Word>(data[k]);
    return mem;
  }
};

Program shape(const char* name, int64_t n) {
  Program p;
  int64_t z = p.datum(0), one = p.datum(1), minusOne = p.datum(-1);
  if (std::strcmp(name, "nested") == 0) {
    // The inner loop takes two instructions a round (the count, then a jump
    // back through Z - Z = 0), the outer one four.
    int64_t r1 = p.datum(30000), r2 = p.datum(n), minusInner = p.datum(-30000);
    p.add(one, r1, p.at(2));      // in:  r1 -= 1; out when it reaches 0
    p.add(z, z, p.at(0));         //      back to in
    p.add(one, r2, Program::HALT);  // out: r2 -= 1; halt when it reaches 0
    p.add(minusInner, r1, 0);     //      r1 = inner (it was 0), never <= 0
    p.add(z, z, p.at(0));         //      back to in
  } else if (std::strcmp(name, "tight") == 0) {
    int64_t r1 = p.datum(-30000), r2 = p.datum(-n), inner = p.datum(30000);
    p.add(minusOne, r1, p.at(0));  // in: r1 += 1, again while <= 0
    p.add(r1, r1, p.at(2));        //     r1 = 0
    p.add(inner, r1, p.at(3));     //     r1 = -30000
    p.add(minusOne, r2, p.at(0));  //     r2 += 1, again while <= 0
    p.add(z, z, Program::HALT);
  } else if (std::strcmp(name, "straight") == 0) {
    int64_t r1 = p.datum(0), r2 = p.datum(-n);
    for (int i = 0; i < 10000; ++i) p.add(one, r1, p.at(static_cast<size_t>(i) + 1));
    p.add(minusOne, r2, p.at(0));  // r2 += 1, again while <= 0
    p.add(z, z, Program::HALT);
  } else {
    bool big = std::strcmp(name, "far31250") == 0;
    if (!big && std::strcmp(name, "far3125") != 0) return Program{};
    size_t lines = big ? 31250 : 3125, hop = big ? 10001 : 1001;
    int64_t count = p.datum(-n);
    for (size_t i = 0; i < lines; ++i) {
      int64_t to = p.at((i + hop) % lines);
      if (i + 1 < lines)
        p.add(z, z, to);  // always jumps
      else
        p.add(minusOne, count, to);  // count += 1, on while <= 0
    }
    p.add(z, z, Program::HALT);
  }
  return p;
}

template <typename Word>
void timeRuns(const Program& p, int runs) {
  uint32_t last = 0;
  std::vector<Word> first = p.words<Word>(last);
  int64_t steps = run<Word, true>(first.data(), last);
  std::vector<double> times;
  Word left = 0;
  for (int i = 0; i < runs; ++i) {
    std::vector<Word> mem = p.words<Word>(last);
    std::clock_t t0 = std::clock();  // processor time, as plavec-lab's benchmark takes it
    run<Word, false>(mem.data(), last);
    times.push_back(static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC);
    left = static_cast<Word>(left + mem[p.codeEnd() + 4]);  // so that the run cannot be dropped
  }
  std::sort(times.begin(), times.end());
  std::printf("%.6f %" PRId64 " %d\n", times[times.size() / 2], steps, static_cast<int>(left));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: minimalInterpreter SHAPE N RUNS\n");
    return 2;
  }
  long n = std::strtol(argv[2], nullptr, 10);
  int runs = std::atoi(argv[3]);
  Program p = shape(argv[1], n);
  if (p.code.empty() || n < 1 || n > 32767 || runs < 1) {
    std::fprintf(stderr, "minimalInterpreter: an unknown SHAPE, or N not in 1..32767, or RUNS < 1\n");
    return 2;
  }
  if (p.codeEnd() + p.data.size() <= 32768)
    timeRuns<int16_t>(p, runs);
  else
    timeRuns<int32_t>(p, runs);
  return 0;
}
