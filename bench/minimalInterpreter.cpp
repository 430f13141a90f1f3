// A minimal interpreter of the subtract-and-branch kind, the kind of tool one
// would pick instead of plavec-lab to run such a program fast and untraced,
// written here only to time plavec-lab's engine against. Memory is 65,536
// words of 16 bits; an instruction is three words a, b, c: mem[b] -= mem[a],
// then a jump to c when the result is <= 0, else on to the next three words.
// The run halts when the program counter goes past address 32767.
//
// It runs the nested countdown of plavec-lab's benchmark: an inner count from
// INNER to 0, OUTER times.
// Usage: minimalInterpreter OUTER INNER RUNS
// Prints: the median processor seconds of RUNS timed runs, and the steps of one run.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr uint32_t LAST_ADDRESS = 32767;

// The words are read as addresses unsigned and as values signed.
template <bool Counted>
int64_t run(int16_t* mem) {
  uint32_t pc = 0;
  int64_t steps = 0;
  while (pc <= LAST_ADDRESS) {
    uint16_t a = static_cast<uint16_t>(mem[pc]);
    uint16_t b = static_cast<uint16_t>(mem[pc + 1]);
    uint16_t c = static_cast<uint16_t>(mem[pc + 2]);
    int16_t r = static_cast<int16_t>(mem[b] - mem[a]);
    mem[b] = r;
    pc = r <= 0 ? c : pc + 3;
    if constexpr (Counted) ++steps;
  }
  return steps;
}

// The countdown: the inner loop takes two instructions a round (the count,
// then a jump back through Z - Z = 0), the outer one four.
std::vector<int16_t> countdown(int16_t outer, int16_t inner) {
  enum : int16_t { IN = 0, OUT = 6, ONE = 15, R1 = 16, R2 = 17, Z = 18, MINUS_INNER = 19 };
  std::vector<int16_t> mem(65536, 0);
  const int16_t code[] = {
      ONE,         R1, OUT,  // in:  r1 -= 1; out when it reaches 0
      Z,           Z,  IN,   //      back to in
      ONE,         R2, -1,   // out: r2 -= 1; halt when it reaches 0
      MINUS_INNER, R1, 0,    //      r1 = inner (it was 0), never <= 0
      Z,           Z,  IN,   //      back to in
  };
  std::copy(std::begin(code), std::end(code), mem.begin());
  mem[ONE] = 1;
  mem[R1] = inner;
  mem[R2] = outer;
  mem[MINUS_INNER] = static_cast<int16_t>(-inner);
  return mem;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: minimalInterpreter OUTER INNER RUNS\n");
    return 2;
  }
  long outer = std::strtol(argv[1], nullptr, 10), inner = std::strtol(argv[2], nullptr, 10);
  int runs = std::atoi(argv[3]);
  if (outer < 1 || outer > 32767 || inner < 1 || inner > 32767 || runs < 1) {
    std::fprintf(stderr, "minimalInterpreter: OUTER and INNER in 1..32767, RUNS >= 1\n");
    return 2;
  }
  std::vector<int16_t> first = countdown(static_cast<int16_t>(outer), static_cast<int16_t>(inner));
  int64_t steps = run<true>(first.data());
  std::vector<double> times;
  int16_t left = 0;
  for (int i = 0; i < runs; ++i) {
    std::vector<int16_t> mem = countdown(static_cast<int16_t>(outer), static_cast<int16_t>(inner));
    std::clock_t t0 = std::clock();  // processor time, as plavec-lab's benchmark takes it
    run<false>(mem.data());
    times.push_back(static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC);
    left = static_cast<int16_t>(left + mem[17]);  // so that the run cannot be dropped
  }
  std::sort(times.begin(), times.end());
  std::printf("%.6f %" PRId64 " %d\n", times[times.size() / 2], steps, left);
  return 0;
}
