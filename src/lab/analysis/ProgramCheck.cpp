#include "lab/analysis/ProgramCheck.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <regex>

#include "parse/parseProgram.h"

namespace {

using RegSet = std::bitset<MAX_REG + 1>;

// The successors of each instruction; nInst stands for "past the last line".
struct Graph {
  std::vector<int32_t> next[2];  // -1 where there is none
  std::vector<bool> neverJumps;
};

Graph graphOf(const Machine& m) {
  size_t n = static_cast<size_t>(m.nInst);
  Graph g;
  g.next[0].assign(n, -1);
  g.next[1].assign(n, -1);
  g.neverJumps.assign(n, false);
  for (size_t i = 0; i < n; ++i) {
    const Instruction& in = m.inst[i];
    int32_t fall = static_cast<int32_t>(i) + 1;
    if (in.target == nullptr) {
      g.next[0][i] = fall;
      continue;
    }
    if (!in.op2IsReg && !in.op3IsReg) {
      int32_t r =
          static_cast<int32_t>(static_cast<uint32_t>(in.op2) - static_cast<uint32_t>(in.op3));
      if (r < 0) {
        g.next[0][i] = in.target->inst;  // always taken: the unconditional jump
      } else {
        g.next[0][i] = fall;
        g.neverJumps[i] = true;
      }
      continue;
    }
    g.next[0][i] = fall;
    g.next[1][i] = in.target->inst;
  }
  return g;
}

std::string lineList(const Machine& m, const std::vector<int32_t>& insts) {
  std::string s;
  size_t shown = std::min<size_t>(insts.size(), 20);
  for (size_t k = 0; k < shown; ++k) s += (k ? ", " : "") + std::to_string(m.inst[insts[k]].line);
  if (insts.size() > shown) s += ", ...";
  return s;
}

int32_t findRoot(std::vector<int32_t>& parent, int32_t x) {
  while (parent[static_cast<size_t>(x)] != x) {
    parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    x = parent[static_cast<size_t>(x)];
  }
  return x;
}

}  // namespace

ProgramCheck checkProgram(const Machine& m) {
  ProgramCheck result;
  int32_t n = m.nInst;
  if (n == 0) return result;
  auto at = [](int32_t i) { return static_cast<size_t>(i); };
  Graph g = graphOf(m);

  // Reachable from the first instruction.
  std::vector<bool> reached(at(n), false);
  std::vector<int32_t> stack{0};
  reached[0] = true;
  while (!stack.empty()) {
    int32_t i = stack.back();
    stack.pop_back();
    for (const std::vector<int32_t>& e : g.next) {
      int32_t s = e[at(i)];
      if (s >= 0 && s < n && !reached[at(s)]) {
        reached[at(s)] = true;
        stack.push_back(s);
      }
    }
  }

  // From where a path leads past the last line: backwards from there.
  std::vector<std::vector<int32_t>> preds(at(n) + 1);
  for (int32_t i = 0; i < n; ++i)
    for (const std::vector<int32_t>& e : g.next)
      if (e[at(i)] >= 0) preds[at(e[at(i)])].push_back(i);
  std::vector<bool> ends(at(n) + 1, false);
  ends[at(n)] = true;
  stack = {n};
  while (!stack.empty()) {
    int32_t i = stack.back();
    stack.pop_back();
    for (int32_t p : preds[at(i)])
      if (!ends[at(p)]) {
        ends[at(p)] = true;
        stack.push_back(p);
      }
  }

  std::vector<bool> used(at(n), false);
  for (int32_t i = 0; i < n; ++i)
    if (m.inst[i].target != nullptr) used[at(m.inst[i].target->inst)] = true;

  for (int32_t i = 0; i < n; ++i) {
    const Instruction& in = m.inst[i];
    if (!reached[at(i)])
      result.findings.push_back(
          {in.line, "unreachable", "do tega ukaza ne vodi nobena pot od prvega ukaza"});
    if (in.label != nullptr && !used[at(i)])
      result.findings.push_back(
          {in.line, "unused-label",
           std::string("na labelo \"") + in.label->name + "\" ne skoci noben ukaz"});
    if (g.neverJumps[at(i)])
      result.findings.push_back(
          {in.line, "never-jumps",
           "rezultat konstant " + std::to_string(in.op2) + " - " + std::to_string(in.op3) +
               " ni nikoli negativen, zato ukaz nikoli ne skoci na \"" + in.target->name + "\""});
  }

  if (!ends[0]) {
    result.findings.push_back({m.inst[0].line, "no-end",
                               "nobena pot od prvega ukaza ne pride cez zadnjo vrstico: program "
                               "se ne more koncati"});
  } else {
    // Reachable instructions from which no path ends, grouped by the edges
    // between them: each group is a trap that a run never leaves.
    std::vector<int32_t> parent(at(n));
    std::iota(parent.begin(), parent.end(), 0);
    for (int32_t i = 0; i < n; ++i) {
      if (!reached[at(i)] || ends[at(i)]) continue;
      for (const std::vector<int32_t>& e : g.next) {
        int32_t s = e[at(i)];
        if (s >= 0 && s < n && !ends[at(s)]) parent[at(findRoot(parent, i))] = findRoot(parent, s);
      }
    }
    std::vector<std::vector<int32_t>> groups(at(n));
    for (int32_t i = 0; i < n; ++i)
      if (reached[at(i)] && !ends[at(i)]) groups[at(findRoot(parent, i))].push_back(i);
    for (const std::vector<int32_t>& grp : groups) {
      if (grp.empty()) continue;
      result.findings.push_back({m.inst[grp[0]].line, "endless",
                                 "iz teh ukazov ne vodi nobena pot cez zadnjo vrstico; vsak "
                                 "tek, ki pride vanje, se nikoli ne konca (vrstice " +
                                     lineList(m, grp) + ")"});
    }
  }
  std::stable_sort(result.findings.begin(), result.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });

  // Registers written on every path to each instruction (an intersection
  // over the paths), by a worklist fixpoint; a read outside that set is an
  // input.
  std::vector<RegSet> written(at(n));
  RegSet all;
  all.set();
  for (int32_t i = 1; i < n; ++i) written[at(i)] = all;
  std::vector<int32_t> work{0};
  std::vector<bool> queued(at(n), false);
  queued[0] = true;
  while (!work.empty()) {
    int32_t i = work.back();
    work.pop_back();
    queued[at(i)] = false;
    RegSet out = written[at(i)];
    out.set(static_cast<size_t>(m.inst[i].op1));
    for (const std::vector<int32_t>& e : g.next) {
      int32_t s = e[at(i)];
      if (s <= 0 || s >= n) continue;  // past the end, or the first instruction (nothing written)
      RegSet narrowed = written[at(s)] & out;
      if (narrowed != written[at(s)]) {
        written[at(s)] = narrowed;
        if (!queued[at(s)]) {
          queued[at(s)] = true;
          work.push_back(s);
        }
      }
    }
  }
  RegSet inputs, outputs;
  for (int32_t i = 0; i < n; ++i) {
    if (!reached[at(i)]) continue;
    const Instruction& in = m.inst[i];
    if (in.op2IsReg && !written[at(i)][static_cast<size_t>(in.op2)])
      inputs.set(static_cast<size_t>(in.op2));
    if (in.op3IsReg && !written[at(i)][static_cast<size_t>(in.op3)])
      inputs.set(static_cast<size_t>(in.op3));
    outputs.set(static_cast<size_t>(in.op1));
  }
  for (int r = 1; r <= MAX_REG; ++r) {
    if (inputs[static_cast<size_t>(r)]) result.inputs.push_back(r);
    if (outputs[static_cast<size_t>(r)]) result.outputs.push_back(r);
  }
  return result;
}

namespace {

// A stream over bytes in memory that counts how many the reader took.
struct CountingSource {
  const std::string* bytes;
  size_t pos = 0;
};

ssize_t readCounting(void* cookie, char* buf, size_t size) {
  CountingSource& s = *static_cast<CountingSource*>(cookie);
  size_t n = std::min(size, s.bytes->size() - s.pos);
  std::memcpy(buf, s.bytes->data() + s.pos, n);
  s.pos += n;
  return static_cast<ssize_t>(n);
}

int closeCounting(void*) {
  return 0;
}

bool hasNonAscii(const std::string& s, size_t& where) {
  for (size_t i = 0; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) {
      where = i;
      return true;
    }
  return false;
}

bool isBlankByte(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool isNameByte(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (!first && c >= '0' && c <= '9');
}

// "r" or "R", one or more blanks, then a digit or '-'.
bool hasBlankAfterR(const std::string& t) {
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    if (t[i] != 'r' && t[i] != 'R') continue;
    size_t j = i + 1;
    while (j < t.size() && isBlankByte(t[j])) ++j;
    if (j > i + 1 && j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == '-')) return true;
  }
  return false;
}

// Blanks, a label name, blanks, ':', blanks: a label with no instruction.
bool isLabelAlone(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && isBlankByte(t[i])) ++i;
  size_t name = i;
  while (i < t.size() && isNameByte(t[i], i == name)) ++i;
  if (i == name) return false;
  while (i < t.size() && isBlankByte(t[i])) ++i;
  if (i == t.size() || t[i] != ':') return false;
  for (++i; i < t.size(); ++i)
    if (!isBlankByte(t[i])) return false;
  return true;
}

// The first digit followed at once by a letter or '_', as in "5x".
size_t numberIntoLetters(const std::string& t) {
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] >= '0' && t[i] <= '9' && isNameByte(t[i + 1], true)) return i;
  return std::string::npos;
}

// Lines are scanned by hand, never with std::regex, whose matcher recurses
// once a character and would overflow the stack on a long line.
std::string hintFor(const SourceError& e, bool bom) {
  const std::string& t = e.text;
  const std::string& msg = e.message;
  size_t nonAscii;
  if (bom && e.line == 1)
    return "Datoteka se zacne z oznako BOM (bajti EF BB BF), ki jo doda urejevalnik za UTF-8; "
           "shrani jo kot navadno besedilo brez nje.";
  if (msg.find("0x2b") != std::string::npos) return "Jezik ne pozna znaka +: pisi 5, ne +5.";
  if (msg.find("stevilka registra bi morala biti z intervala") != std::string::npos)
    return "Registri so r1 do r256.";
  if (msg.find("0x20") != std::string::npos && hasBlankAfterR(t))
    return "Med r in stevilko registra ne sme biti presledka: r1, ne r 1.";
  if (t.find_first_of(";#") != std::string::npos || t.find("//") != std::string::npos)
    return "Jezik nima komentarjev: besedilo za ukazom se bere kot cetrti operand (labela) ali "
           "odvec znaki. Opis programa napisi v locen dokument.";
  if (msg.find("nasel sem \"\"") != std::string::npos && isLabelAlone(t))
    return "Labela mora stati v isti vrstici kot njen ukaz, npr. \"zanka: sbn r1, r1, 1\".";
  size_t k = numberIntoLetters(t);
  if (msg.find("nasel sem znak 0x") != std::string::npos && k != std::string::npos)
    return "Stevilo se konca, kjer se zacne crka: v \"" + t.substr(k, 2) + "\" je " +
           t.substr(k, 1) + " konec stevila, " + t.substr(k + 1, 1) +
           " pa zacetek naslednjega operanda.";
  if (hasNonAscii(t, nonAscii))
    return "V vrstici so znaki, ki niso ASCII (prvi v stolpcu " + std::to_string(nonAscii + 1) +
           "); jezik pozna le znake ASCII.";
  return "";
}

}  // namespace

SourceError explainError(const std::string& bytes, const std::string& message) {
  SourceError e;
  e.message = message;
  std::smatch m;
  if (std::regex_search(message, m, std::regex("vrstici (-?[0-9]+)")) ||
      std::regex_search(message, m, std::regex("v (-?[0-9]+)\\. vrstici")))
    e.line = std::stoll(m[1].str());

  // Load again from memory, unbuffered, so that the count is the reader's.
  CountingSource source{&bytes};
  cookie_io_functions_t io = {readCounting, nullptr, nullptr, closeCounting};
  std::FILE* f = fopencookie(&source, "rb", io);
  std::FILE* sink = std::tmpfile();
  if (f != nullptr && sink != nullptr) {
    std::setvbuf(f, nullptr, _IONBF, 0);
    Machine machine;
    parseProgram(machine, f, sink);  // closes f
  }
  if (sink != nullptr) std::fclose(sink);

  // The line the message names, cut as the reader cuts lines.
  size_t start = 0, lineNo = 1;
  while (static_cast<int64_t>(lineNo) < e.line && start < bytes.size()) {
    size_t k = bytes.find_first_of("\r\n", start);
    if (k == std::string::npos) {
      start = bytes.size();
      break;
    }
    start = k + (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n' ? 2 : 1);
    ++lineNo;
  }
  size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
  e.text = bytes.substr(start, end - start);

  size_t stopped = source.pos == 0 ? 0 : source.pos - 1;  // the last byte read
  if (message.find("ki pa ni labela nobene vrstice") != std::string::npos) {
    // Found undefined at the end of the file: point at the label on its line.
    std::smatch name;
    std::regex_search(message, name, std::regex("operand je \"([^\"]*)\""));
    std::string lower = e.text, label = name[1].str();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t k = label.empty() ? std::string::npos : lower.rfind(label);
    e.column = k == std::string::npos ? 1 : static_cast<int64_t>(k) + 1;
  } else if (message.find("program je predolg") != std::string::npos || stopped < start) {
    e.column = 1;
  } else if (stopped >= end || message.find("EOF") != std::string::npos) {
    e.column = static_cast<int64_t>(end - start) + 1;
  } else {
    e.column = static_cast<int64_t>(stopped - start) + 1;
  }
  e.hint = hintFor(e, bytes.compare(0, 3, "\xef\xbb\xbf") == 0);
  return e;
}
