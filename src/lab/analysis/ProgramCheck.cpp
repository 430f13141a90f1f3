#include "lab/analysis/ProgramCheck.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>

#include "lab/common/words.h"
#include "machine/lookup.h"
#include "parse/CharReader.h"
#include "parse/parseProgram.h"

namespace {

using RegSet = std::bitset<MAX_REG + 1>;

size_t at(int32_t i) {
  return static_cast<size_t>(i);
}

// The successors of each instruction; nInst stands for "past the last line".
struct Graph {
  int32_t n = 0;
  std::vector<int32_t> next[2];  // -1 where there is none
  std::vector<bool> neverJumps;
};

Graph graphOf(const Machine& m) {
  size_t n = static_cast<size_t>(m.nInst);
  Graph g;
  g.n = m.nInst;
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
  while (parent[at(x)] != x) {
    parent[at(x)] = parent[at(parent[at(x)])];
    x = parent[at(x)];
  }
  return x;
}

// Reachable from the first instruction.
std::vector<bool> reachable(const Graph& g) {
  std::vector<bool> reached(at(g.n), false);
  std::vector<int32_t> stack{0};
  reached[0] = true;
  while (!stack.empty()) {
    int32_t i = stack.back();
    stack.pop_back();
    for (const std::vector<int32_t>& e : g.next) {
      int32_t s = e[at(i)];
      if (s >= 0 && s < g.n && !reached[at(s)]) {
        reached[at(s)] = true;
        stack.push_back(s);
      }
    }
  }
  return reached;
}

// From where a path leads past the last line: backwards from there.
std::vector<bool> leadsPastEnd(const Graph& g) {
  std::vector<std::vector<int32_t>> preds(at(g.n) + 1);
  for (int32_t i = 0; i < g.n; ++i)
    for (const std::vector<int32_t>& e : g.next)
      if (e[at(i)] >= 0) preds[at(e[at(i)])].push_back(i);
  std::vector<bool> ends(at(g.n) + 1, false);
  ends[at(g.n)] = true;
  std::vector<int32_t> stack{g.n};
  while (!stack.empty()) {
    int32_t i = stack.back();
    stack.pop_back();
    for (int32_t p : preds[at(i)])
      if (!ends[at(p)]) {
        ends[at(p)] = true;
        stack.push_back(p);
      }
  }
  return ends;
}

Finding neverJumpsFinding(const Instruction& in, int32_t i) {
  return {i, in.line, "never-jumps",
          "rezultat konstant " + std::to_string(in.op2) + " - " + std::to_string(in.op3) +
              " ni nikoli negativen, zato ukaz nikoli ne skoci na \"" + in.target->name + "\""};
}

// What each line shows on its own, with the reachable set.
void lineFindings(const Machine& m, const Graph& g, const std::vector<bool>& reached,
                  std::vector<Finding>& out) {
  std::vector<bool> used(at(g.n), false);
  for (int32_t i = 0; i < g.n; ++i)
    if (m.inst[i].target != nullptr) used[at(m.inst[i].target->inst)] = true;
  for (int32_t i = 0; i < g.n; ++i) {
    const Instruction& in = m.inst[i];
    if (!reached[at(i)])
      out.push_back({i, in.line, "unreachable", "do tega ukaza ne vodi nobena pot od prvega ukaza"});
    if (in.label != nullptr && !used[at(i)])
      out.push_back({i, in.line, "unused-label",
                     std::string("na labelo \"") + in.label->name + "\" ne skoci noben ukaz"});
    if (g.neverJumps[at(i)]) out.push_back(neverJumpsFinding(in, i));
  }
}

// Reachable instructions from which no path ends. The lines that only lead
// into such a place are not where the fault is, so they are peeled off (those
// no other such instruction leads to, until none is left); what remains is
// grouped by the edges between its instructions: each group a trap that a
// run never leaves. no-end as well when the first instruction is in one.
void trapFindings(const Machine& m, const Graph& g, const std::vector<bool>& reached,
                  const std::vector<bool>& ends, std::vector<Finding>& out) {
  auto trapped = [&](int32_t i) { return i >= 0 && i < g.n && reached[at(i)] && !ends[at(i)]; };
  if (trapped(0))
    out.push_back({0, m.inst[0].line, "no-end",
                   "nobena pot od prvega ukaza ne pride cez zadnjo vrstico: program se ne more "
                   "koncati"});

  std::vector<int32_t> into(at(g.n), 0);
  for (int32_t i = 0; i < g.n; ++i)
    if (trapped(i))
      for (const std::vector<int32_t>& e : g.next)
        if (trapped(e[at(i)])) ++into[at(e[at(i)])];
  std::vector<bool> inTrap(at(g.n), false);
  std::vector<int32_t> peel;
  for (int32_t i = 0; i < g.n; ++i)
    if (trapped(i)) {
      inTrap[at(i)] = true;
      if (into[at(i)] == 0) peel.push_back(i);
    }
  while (!peel.empty()) {
    int32_t i = peel.back();
    peel.pop_back();
    inTrap[at(i)] = false;
    for (const std::vector<int32_t>& e : g.next) {
      int32_t s = e[at(i)];
      if (trapped(s) && --into[at(s)] == 0) peel.push_back(s);
    }
  }

  std::vector<int32_t> parent(at(g.n));
  std::iota(parent.begin(), parent.end(), 0);
  for (int32_t i = 0; i < g.n; ++i) {
    if (!inTrap[at(i)]) continue;
    for (const std::vector<int32_t>& e : g.next) {
      int32_t s = e[at(i)];
      if (s >= 0 && s < g.n && inTrap[at(s)]) parent[at(findRoot(parent, i))] = findRoot(parent, s);
    }
  }
  std::vector<std::vector<int32_t>> groups(at(g.n));
  for (int32_t i = 0; i < g.n; ++i)
    if (inTrap[at(i)]) groups[at(findRoot(parent, i))].push_back(i);
  for (const std::vector<int32_t>& grp : groups) {
    if (grp.empty()) continue;
    out.push_back({grp[0], m.inst[grp[0]].line, "endless",
                   "iz teh ukazov ne vodi nobena pot cez zadnjo vrstico; vsak tek, ki pride "
                   "vanje, se nikoli ne konca (vrstice " +
                       lineList(m, grp) + ")",
                   grp});
  }
}

// Registers written on every path to each instruction (an intersection over
// the paths), by a worklist fixpoint; a read outside that set is an input.
void interfaceOf(const Machine& m, const Graph& g, const std::vector<bool>& reached,
                 ProgramCheck& result) {
  int32_t n = g.n;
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
  result.unwrittenReads.assign(at(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    if (!reached[at(i)]) continue;
    const Instruction& in = m.inst[i];
    if (in.op2IsReg && !written[at(i)][static_cast<size_t>(in.op2)]) {
      inputs.set(static_cast<size_t>(in.op2));
      result.unwrittenReads[at(i)] |= READS_OP2;
    }
    if (in.op3IsReg && !written[at(i)][static_cast<size_t>(in.op3)]) {
      inputs.set(static_cast<size_t>(in.op3));
      result.unwrittenReads[at(i)] |= READS_OP3;
    }
    outputs.set(static_cast<size_t>(in.op1));
  }
  for (int r = 1; r <= MAX_REG; ++r) {
    if (inputs[static_cast<size_t>(r)]) result.inputs.push_back(r);
    if (outputs[static_cast<size_t>(r)]) result.outputs.push_back(r);
  }
}

}  // namespace

ProgramCheck checkProgram(const Machine& m) {
  ProgramCheck result;
  if (m.nInst == 0) return result;
  Graph g = graphOf(m);
  std::vector<bool> reached = reachable(g);
  std::vector<bool> ends = leadsPastEnd(g);
  lineFindings(m, g, reached, result.findings);
  trapFindings(m, g, reached, ends, result.findings);
  std::stable_sort(result.findings.begin(), result.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  interfaceOf(m, g, reached, result);
  return result;
}

namespace {

char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

size_t editDistance(std::string_view a, std::string_view b) {
  size_t n = a.size(), k = b.size();
  // Three rows of the table: two back for a swap. Rows of label-sized words
  // stay on the stack, since the label hint compares many such pairs.
  constexpr size_t SHORT = 64;
  size_t rows[3][SHORT];
  std::vector<size_t> longRows;
  size_t *prev2 = rows[0], *prev = rows[1], *row = rows[2];
  if (k + 1 > SHORT) {
    longRows.resize(3 * (k + 1));
    prev2 = longRows.data();
    prev = prev2 + k + 1;
    row = prev + k + 1;
  }
  for (size_t j = 0; j <= k; ++j) prev[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    row[0] = i;
    for (size_t j = 1; j <= k; ++j) {
      size_t cost = lowered(a[i - 1]) == lowered(b[j - 1]) ? 0 : 1;
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && lowered(a[i - 1]) == lowered(b[j - 2]) &&
          lowered(a[i - 2]) == lowered(b[j - 1]))
        row[j] = std::min(row[j], prev2[j - 2] + 1);
    }
    std::swap(prev2, prev);
    std::swap(prev, row);
  }
  return prev[k];
}

namespace {

// Every string that deleting at most `most` letters of the lowered word makes
// (some more than once), as a 64-bit hash each: calls take(hash, deleted).
template <typename Take>
void forEachDeletion(std::string_view word, size_t most, Take&& take) {
  size_t n = word.size();
  auto hashWithout = [&](size_t skip1, size_t skip2) {
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < n; ++i) {
      if (i == skip1 || i == skip2) continue;
      h = (h ^ static_cast<unsigned char>(lowered(word[i]))) * 0x100000001b3u;
    }
    // Mixed, since the bucket is taken from the high bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    return h ^ (h >> 33);
  };
  take(hashWithout(n, n), 0u);
  for (size_t i = 0; i < n && most >= 1; ++i) {
    take(hashWithout(i, n), 1u);
    for (size_t j = i + 1; j < n && most >= 2; ++j) take(hashWithout(i, j), 2u);
  }
}

// The most edits the hint allows for a word of n letters.
size_t hintDistance(size_t n) {
  return std::min<size_t>(2, n > 1 ? n - 1 : 0);
}

}  // namespace

LabelIndex indexLabels(const Machine& m) {
  LabelIndex x;
  for (int32_t b = 0; b < m.labels.size; ++b)
    for (const Label* l = m.labels.buckets[static_cast<size_t>(b)]; l != nullptr; l = l->next)
      if (l->inst >= 0) x.labels.push_back(l);
  size_t count = 0;
  for (const Label* l : x.labels) {
    size_t n = std::strlen(l->name);
    count += 1 + n + n * (n - (n > 0)) / 2;
  }
  // About four strings a bucket: a lookup reads one or two cache lines.
  int bits = 1;
  while ((size_t{4} << bits) < count && bits < 30) ++bits;
  x.shift = 64 - bits;
  // Counted into buckets, then placed: two passes over the strings.
  x.bucketStart.assign((size_t{1} << bits) + 1, 0);
  for (const Label* l : x.labels)
    forEachDeletion(l->name, 2, [&](uint64_t h, uint32_t) { ++x.bucketStart[x.bucketOf(h) + 1]; });
  for (size_t b = 1; b < x.bucketStart.size(); ++b) x.bucketStart[b] += x.bucketStart[b - 1];
  std::vector<uint32_t> fill(x.bucketStart.begin(), x.bucketStart.end() - 1);
  x.entries.resize(x.bucketStart.back());
  for (size_t i = 0; i < x.labels.size(); ++i)
    forEachDeletion(x.labels[i]->name, 2, [&](uint64_t h, uint32_t deleted) {
      x.entries[fill[x.bucketOf(h)]++] = {(static_cast<uint32_t>(h) & ~3u) | deleted,
                                          static_cast<uint32_t>(i)};
    });
  x.seenBy.assign(x.labels.size(), 0);
  return x;
}

const Label* nearestLabel(const LabelIndex& x, std::string_view word) {
  size_t most = hintDistance(word.size());
  // No label is longer than MAX_LABEL_LEN, and each letter more is an edit.
  if (x.labels.empty() || word.size() > MAX_LABEL_LEN + most) return nullptr;
  if (++x.searches == 0) {
    std::fill(x.seenBy.begin(), x.seenBy.end(), 0);
    x.searches = 1;
  }
  const Label* best = nullptr;
  size_t bestDistance = most + 1, bestOrder = 0;
  // Words one edit apart share a string with at most one letter deleted on
  // either side, so those strings are looked at first; the rest only when
  // no label is that near.
  auto look = [&](uint64_t h, uint32_t labelMost) {
    size_t b = x.bucketOf(h);
    for (uint32_t e = x.bucketStart[b]; e < x.bucketStart[b + 1]; ++e) {
      const LabelIndex::Entry& entry = x.entries[e];
      if ((entry.check & ~3u) != (static_cast<uint32_t>(h) & ~3u) ||
          (entry.check & 3u) > labelMost || x.seenBy[entry.label] == x.searches)
        continue;
      x.seenBy[entry.label] = x.searches;
      const Label* l = x.labels[entry.label];
      size_t d = editDistance(word, l->name);
      if (d < bestDistance ||
          (d == bestDistance && best != nullptr &&
           (l->inst < best->inst || (l->inst == best->inst && entry.label < bestOrder)))) {
        best = l;
        bestDistance = d;
        bestOrder = entry.label;
      }
    }
  };
  uint32_t near = most < 1 ? 0 : 1;
  forEachDeletion(word, near, [&](uint64_t h, uint32_t) { look(h, near); });
  if (bestDistance > 1 && most > 1)
    forEachDeletion(word, most, [&](uint64_t h, uint32_t) { look(h, 2); });
  return best;
}

std::vector<size_t> lineStartsOf(const std::string& bytes) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' || bytes[i] == '\r') {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      starts.push_back(i + 1);
    }
  return starts;
}

namespace {

// The parser's blank (TAB, VT, FF, space) on a byte of a line.
bool isBlankByte(char c) {
  return isBlank(static_cast<unsigned char>(c));
}

bool isNameByte(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (!first && c >= '0' && c <= '9');
}

bool isLabelWord(const std::string& w) {
  return !w.empty() && w.size() <= MAX_LABEL_LEN && w.find('\0') == std::string::npos &&
         isLabelName(w.c_str());
}

// A faulty line t read as far as it goes, as the parser reads one: a first
// word ending at a blank or ':', the mnemonic, three operands ("r" and a
// number, or a number, signed or not, each ended by what is not a digit) split
// by blanks and at most one comma, and a fourth word.
FaultyLine readFaultyLine(const std::string& t, int64_t lineNo) {
  FaultyLine f{lineNo, {}, {}, {}, {}, false};
  size_t i = 0, n = t.size();
  auto skipBlanks = [&] {
    while (i < n && isBlankByte(t[i])) ++i;
  };
  auto word = [&](bool colonEnds) {
    size_t from = i;
    while (i < n && !isBlankByte(t[i]) && !(colonEnds && t[i] == ':')) ++i;
    return t.substr(from, i - from);
  };
  auto span = [](size_t from, size_t to) {
    return TokenSpan{static_cast<int64_t>(from) + 1, static_cast<int64_t>(to) + 1};
  };
  skipBlanks();
  size_t first = i;
  std::string w = word(true);
  skipBlanks();
  if (i < n && t[i] == ':') {
    if (isLabelWord(w)) {
      f.definition = span(first, first + w.size());
      f.definitionName = w;
    }
    ++i;
    skipBlanks();
    word(false);
  }
  for (int operand = 1; operand <= 3; ++operand) {
    skipBlanks();
    if (i < n && t[i] == ',') ++i;
    skipBlanks();
    if (i == n) {
      f.readThrough = true;  // the line ends before the operand
      return f;
    }
    bool reg = t[i] == 'r' || t[i] == 'R';
    if (reg) ++i;
    bool sign = i < n && (t[i] == '-' || t[i] == '+');
    if (sign) ++i;
    size_t digits = i;
    int64_t value = 0;
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i)
      value = std::min<int64_t>(value * 10 + (t[i] - '0'), MAX_REG + 1);
    if (i == digits) return f;
    if (reg && !sign && value >= 1 && value <= MAX_REG) {
      int16_t* slot = std::find(f.registers, f.registers + 3, 0);
      *slot = static_cast<int16_t>(value);
    }
  }
  skipBlanks();
  if (i < n && t[i] == ',') ++i;
  skipBlanks();
  size_t from = i;
  w = word(false);
  if (isLabelWord(w)) {
    f.target = span(from, from + w.size());
    f.targetName = w;
  } else if (!w.empty()) {
    return f;  // "zanka;" may be a jump to zanka once the rest goes
  }
  f.readThrough = true;  // what follows the fourth word is extra text
  return f;
}

}  // namespace

LoadedSource loadSource(const std::string& bytes) {
  LoadedSource s;
  s.machine = std::make_unique<Machine>();
  s.log.keepGoing = true;
  s.lineStarts = lineStartsOf(bytes);

  parseProgramBytes(*s.machine, bytes, nullptr, &s.log);
  // An undefined label is found on a line that loaded.
  for (const ParseError& e : s.log.errors)
    if (e.fault != ParseFault::UNDEFINED_LABEL &&
        (s.faulty.empty() || s.faulty.back().line != e.line))
      s.faulty.push_back(readFaultyLine(lineText(bytes, s, e.line), e.line));
  return s;
}

std::string lineText(const std::string& bytes, const LoadedSource& source, int64_t lineNo) {
  return lineText(bytes, source.lineStarts, lineNo);
}

std::string lineText(const std::string& bytes, const std::vector<size_t>& lineStarts,
                     int64_t lineNo) {
  if (lineNo < 1 || static_cast<size_t>(lineNo) > lineStarts.size()) return "";
  size_t start = lineStarts[static_cast<size_t>(lineNo - 1)];
  size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
  return bytes.substr(start, end - start);
}

std::string mendedLines(const std::string& bytes, const std::vector<size_t>& lineStarts,
                        const std::vector<SourceEdit>& edits, size_t* written) {
  std::string text;
  if (edits.empty()) return text;
  auto offset = [&](int64_t line, int64_t column) {
    return lineStarts[static_cast<size_t>(line - 1)] + static_cast<size_t>(column - 1);
  };
  size_t last = lineStarts[static_cast<size_t>(edits.back().endLine - 1)];
  size_t end = std::min(bytes.find_first_of("\r\n", last), bytes.size());
  size_t copied = lineStarts[static_cast<size_t>(edits.front().line - 1)];
  for (const SourceEdit& e : edits) {
    size_t from = offset(e.line, e.column);
    text.append(bytes, copied, from - copied);
    text += e.text;
    copied = offset(e.endLine, e.endColumn);
  }
  text.append(bytes, copied, end - copied);
  if (written != nullptr) *written += text.size();
  return text;
}

namespace {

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

struct Hint {
  std::string text;
  HintFix fix;
};

// The bytes [from, to) of line lineNo (indices from 0) become text.
HintFix fixOf(std::string title, int64_t lineNo, size_t from, size_t to, std::string text) {
  return {std::move(title),
          {{lineNo, static_cast<int64_t>(from) + 1, lineNo, static_cast<int64_t>(to) + 1,
            std::move(text)}}};
}

// What stands for a character outside ASCII, as a student means it: a Slovene
// (or Croatian) letter without its mark, a space or a dash of typography as
// the plain one; nothing for the rest.
const char* asciiFor(uint32_t code) {
  switch (code) {
    case 0x10c: case 0x106: return "C";
    case 0x10d: case 0x107: return "c";
    case 0x160: return "S";
    case 0x161: return "s";
    case 0x17d: return "Z";
    case 0x17e: return "z";
    case 0x110: return "D";
    case 0x111: return "d";
    case 0xa0: case 0x2002: case 0x2003: case 0x2009: case 0x202f: return " ";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return "-";
    default: return "";
  }
}

// Each character of t outside ASCII (a UTF-8 sequence, or a byte that starts
// none) replaced by asciiFor's text.
HintFix asciiFix(int64_t lineNo, const std::string& t) {
  HintFix fix{"Zamenjaj znake, ki niso ASCII", {}};
  for (size_t i = 0; i < t.size();) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    uint32_t code = length == 1 ? 0 : c & (0x7fu >> length);
    size_t k = 1;
    for (; k < length && i + k < t.size() &&
           (static_cast<unsigned char>(t[i + k]) & 0xc0) == 0x80;
         ++k)
      code = code << 6 | (static_cast<unsigned char>(t[i + k]) & 0x3fu);
    if (k < length) code = 0;  // cut short: the bytes go
    fix.edits.push_back(fixOf("", lineNo, i, i + k, asciiFor(code)).edits[0]);
    i += k;
  }
  return fix;
}

// Whether a fix mends its lines: the lines it edits, mended, load alone (a
// jump to a label that another line of the source defines aside) and define
// no label that another line defines before them or loads with. A fix that
// leaves a second fault of the line, a jump to no label, or a duplicate is
// not offered. Each test parses into a machine of its own, so a check makes
// at most TESTED_FIXES of them; past that, hints come without their fix.
struct FixTest {
  static constexpr int TESTED_FIXES = 64;
  int left = TESTED_FIXES;
  bool mends(const std::string& bytes, const LoadedSource& source, const HintFix& fix) {
    int64_t first = fix.edits.front().line, last = fix.edits.back().endLine;
    std::string text = mendedLines(bytes, source.lineStarts, fix.edits);
    // A line that goes as a whole (a comment alone) leaves nothing to load.
    if (text.find_first_not_of(" \t\v\f\r\n") == std::string::npos) return true;
    if (left == 0) return false;
    --left;
    Machine m;
    ParseLog log;
    log.keepGoing = true;
    parseProgramBytes(m, text, nullptr, &log);
    const Machine& sm = *source.machine;
    // Where the source defines name: on a line that loaded, or on one that did not.
    auto defined = [&](const char* name) {
      const Label* l = labelNamed(sm.labels, name);
      if (l == nullptr) return false;
      if (l->inst >= 0 && l->inst < sm.nInst && sm.inst[l->inst].label == l) return true;
      for (const FaultyLine& f : source.faulty)
        if (!f.definitionName.empty() && labelNamed(sm.labels, f.definitionName) == l) return true;
      return false;
    };
    for (const ParseError& e : log.errors) {
      if (e.fault != ParseFault::UNDEFINED_LABEL) return false;
      // A jump to a label of another line, which must define it.
      int32_t i = instructionAtLine(m, e.line);
      if (i < 0 || m.inst[i].target == nullptr || !defined(m.inst[i].target->name)) return false;
    }
    for (int32_t i = 0; i < m.nInst; ++i) {
      if (m.inst[i].label == nullptr) continue;
      const Label* other = labelNamed(sm.labels, m.inst[i].label->name);
      if (other == nullptr) continue;
      // The table holds a label of a faulty line too, with no instruction of its own.
      if (other->inst >= 0 && other->inst < sm.nInst && sm.inst[other->inst].label == other) {
        int64_t line = sm.inst[other->inst].line;
        if (line < first || line > last) return false;
      }
      for (const FaultyLine& f : source.faulty)
        if (f.line < first && !f.definitionName.empty() &&
            labelNamed(sm.labels, f.definitionName) == other)
          return false;
    }
    return true;
  }
};

// Lines are scanned by hand, never with std::regex, whose matcher recurses
// once a character and would overflow the stack on a long line.
// labels is indexed when the first undefined label needs it; the ASCII fix,
// an edit a character, is built only withFixes.
Hint hintFor(const ParseError& e, const std::string& t, const std::string& bytes,
             const LoadedSource& source, bool bom, std::optional<LabelIndex>& labels,
             bool withFixes) {
  const Machine& m = *source.machine;
  size_t col = static_cast<size_t>(e.span.column - 1);  // the offending byte's index
  char here = col < t.size() ? t[col] : '\n';
  char before = col > 0 && col <= t.size() ? t[col - 1] : '\n';
  std::string word = col < t.size() ? t.substr(col, static_cast<size_t>(e.span.endColumn -
                                                                         e.span.column))
                                    : "";
  int64_t line = e.line;
  if (bom && e.line == 1) return {BOM_HINT, fixOf("Odstrani oznako BOM", 1, 0, 3, "")};
  if (e.fault == ParseFault::NO_NUMBER && here == '+')
    return {"Jezik ne pozna znaka +: pisi 5, ne +5.", fixOf("Odstrani +", line, col, col + 1, "")};
  if (e.fault == ParseFault::REGISTER_RANGE) {
    // The number after r is out of range; below 1 it becomes r1, above 256 r256.
    std::string r = word.size() > 1 && word[1] == '-' ? "r1" : "r" + std::to_string(MAX_REG);
    if (word.size() > 1 && word.find_first_not_of('0', 1) == std::string::npos) r = "r1";
    return {"Registri so r1 do r256.",
            fixOf("Zamenjaj z " + r, line, col, col + word.size(), r)};
  }
  if (e.fault == ParseFault::NO_NUMBER && isBlankByte(here) && (before == 'r' || before == 'R')) {
    size_t k = col;
    while (k < t.size() && isBlankByte(t[k])) ++k;
    return {"Med r in stevilko registra ne sme biti presledka: r1, ne r 1.",
            fixOf("Odstrani presledek za r", line, col, k, "")};
  }
  size_t comment = std::min(t.find_first_of(";#"), t.find("//"));
  if (comment != std::string::npos) {
    size_t from = comment;
    while (from > 0 && isBlankByte(t[from - 1])) --from;
    return {"Jezik nima komentarjev: besedilo za ukazom se bere kot cetrti operand (labela) ali "
            "odvec znaki. Opis programa napisi v locen dokument.",
            fixOf("Odstrani komentar", line, from, t.size(), "")};
  }
  if (e.fault == ParseFault::NOT_SBN && isLabelAlone(t)) {
    Hint hint{"Labela mora stati v isti vrstici kot njen ukaz, npr. \"zanka: sbn r1, r1, 1\".",
              {}};
    // Joined with the next line, where that is an instruction without a label.
    const Instruction* next = std::lower_bound(
        m.inst.get(), m.inst.get() + m.nInst, line + 1,
        [](const Instruction& in, int64_t l) { return in.line < l; });
    std::string after = lineText(bytes, source, line + 1);
    size_t k = 0;
    while (k < after.size() && isBlankByte(after[k])) ++k;
    size_t end = t.size();
    while (end > 0 && isBlankByte(t[end - 1])) --end;
    if (next != m.inst.get() + m.nInst && next->line == line + 1 && next->label == nullptr) {
      hint.fix = {"Zdruzi z naslednjo vrstico",
                  {{line, static_cast<int64_t>(end) + 1, line + 1, static_cast<int64_t>(k) + 1,
                    " "}}};
    }
    return hint;
  }
  if (e.fault == ParseFault::NO_NUMBER && isNameByte(here, true) && before >= '0' &&
      before <= '9')
    // No edit is known to mend it: the letter begins no operand that may stand there.
    return {"Stevilo se konca, kjer se zacne crka: v \"" + t.substr(col - 1, 2) + "\" je " +
                before + " konec stevila, " + here + " pa zacetek naslednjega operanda.",
            {}};
  if (e.fault == ParseFault::NOT_SBN && !word.empty()) {
    if (editDistance(word, "sbn") <= 1)
      return {"Ali je misljeno \"sbn\"?",
              fixOf("Zamenjaj z \"sbn\"", line, col, col + word.size(), "sbn")};
    size_t k = col + word.size();
    while (k < t.size() && isBlankByte(t[k])) ++k;
    if (isLabelName(word.c_str()) && editDistance(t.substr(k, 3), "sbn") == 0)
      return {"Za labelo manjka dvopicje: \"" + word + ": sbn ...\".",
              fixOf("Dodaj dvopicje", line, col + word.size(), col + word.size(), ":")};
  }
  if (e.fault == ParseFault::UNDEFINED_LABEL) {
    if (!labels) labels = indexLabels(m);
    if (const Label* l = nearestLabel(*labels, word))
      return {std::string("Ali je misljena labela \"") + l->name + "\"?",
              fixOf(std::string("Zamenjaj z \"") + l->name + "\"", line, col, col + word.size(),
                    l->name)};
  }
  for (size_t i = 0; i < t.size(); ++i)
    if (static_cast<unsigned char>(t[i]) >= 0x80)
      return {"V vrstici so znaki, ki niso ASCII (prvi v stolpcu " + std::to_string(i + 1) +
                  "); jezik pozna le znake ASCII.",
              withFixes ? asciiFix(line, t) : HintFix{}};
  return {};
}

const char* faultName(ParseFault f) {
  switch (f) {
    case ParseFault::LABEL_TOO_LONG: return "label-too-long";
    case ParseFault::BAD_LABEL: return "bad-label";
    case ParseFault::DUPLICATE_LABEL: return "duplicate-label";
    case ParseFault::NOT_SBN: return "not-sbn";
    case ParseFault::MISSING_OPERAND: return "missing-operand";
    case ParseFault::NOT_REGISTER: return "not-register";
    case ParseFault::REGISTER_RANGE: return "register-range";
    case ParseFault::NO_NUMBER: return "no-number";
    case ParseFault::NUMBER_RANGE: return "number-range";
    case ParseFault::TARGET_TOO_LONG: return "target-too-long";
    case ParseFault::BAD_TARGET: return "bad-target";
    case ParseFault::EXTRA_TEXT: return "extra-text";
    case ParseFault::TOO_MANY: return "too-many";
    case ParseFault::UNDEFINED_LABEL: return "undefined-label";
  }
  return "";
}

// Where a finding points: a label at its definition, a jump at its target,
// anything else at the whole instruction.
TokenSpan spanOf(const Finding& f, const InstructionSpans& s) {
  if (f.kind == "unused-label") return s.label;
  if (f.kind == "never-jumps") return s.operand[3];
  TokenSpan whole = s.label.column > 0 ? s.label : s.mnemonic;
  whole.endColumn = s.operand[3].column > 0 ? s.operand[3].endColumn : s.operand[2].endColumn;
  return whole;
}

void addFindings(const LoadedSource& source, const std::vector<Finding>& findings,
                 std::vector<Diagnostic>& out) {
  const Machine& m = *source.machine;
  for (const Finding& f : findings) {
    TokenSpan span = spanOf(f, source.log.spans[at(f.inst)]);
    std::vector<int64_t> lines;
    for (int32_t i : f.insts) lines.push_back(m.inst[i].line);
    out.push_back(
        {f.line, span.column, span.endColumn, false, f.kind, f.text, "", {}, std::move(lines)});
  }
}

}  // namespace

SourceCheck checkSource(const std::string& bytes, const LoadedSource& source, bool withFixes) {
  SourceCheck c;
  c.loaded = source.loaded();
  const Machine& m = *source.machine;
  bool bom = startsWithBom(bytes);
  std::optional<LabelIndex> labels;
  FixTest tested;
  for (size_t k = 0; k < source.log.errors.size(); ++k) {
    const ParseError& e = source.log.errors[k];
    Hint hint = hintFor(e, lineText(bytes, source, e.line), bytes, source, bom, labels, withFixes);
    if (!withFixes || (!hint.fix.edits.empty() && !tested.mends(bytes, source, hint.fix)))
      hint.fix = {};
    c.diagnostics.push_back({e.line, e.span.column, e.span.endColumn, true, faultName(e.fault),
                             source.log.messages[k], std::move(hint.text), std::move(hint.fix)});
  }
  std::vector<Finding> findings;
  if (c.loaded) {
    c.program = checkProgram(m);
    findings = c.program.findings;
  } else {
    Graph g = graphOf(m);
    for (int32_t i = 0; i < m.nInst; ++i)
      if (g.neverJumps[at(i)]) findings.push_back(neverJumpsFinding(m.inst[i], i));
  }
  addFindings(source, findings, c.diagnostics);
  return c;
}

void setBytes(EditedSource& s, std::string bytes) {
  s.bytes = std::move(bytes);
  std::vector<size_t>().swap(s.source.lineStarts);  // cut when needed, not twice for a check
  s.whole = true;
}

const std::vector<size_t>& cutLines(EditedSource& s) {
  if (s.source.lineStarts.empty()) s.source.lineStarts = lineStartsOf(s.bytes);
  return s.source.lineStarts;
}

void replaceBytes(EditedSource& s, size_t from, size_t to, std::string_view text) {
  cutLines(s);
  std::vector<size_t>& starts = s.source.lineStarts;
  // The lines from the one before from's to the one after to's are cut
  // again: a line end may join a CR before or an LF after it.
  auto lineAt = [&](size_t offset) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                               starts.begin()) - 1;
  };
  size_t first = lineAt(from), last = lineAt(to);
  first = first > 0 ? first - 1 : 0;
  size_t oldLines = starts.size();
  size_t kept = std::min(last + 2, oldLines);  // the first line kept as it was
  bool toEnd = kept == oldLines;
  size_t begin = starts[first];
  size_t oldEnd = toEnd ? s.bytes.size() : starts[kept];
  s.bytes.replace(from, to - from, text);
  size_t end = oldEnd - (to - from) + text.size();

  std::vector<size_t> cut{begin};
  for (size_t i = begin; i < end; ++i)
    if (s.bytes[i] == '\n' || s.bytes[i] == '\r') {
      if (s.bytes[i] == '\r' && i + 1 < s.bytes.size() && s.bytes[i + 1] == '\n') ++i;
      if (i + 1 < end || toEnd) cut.push_back(i + 1);
    }
  std::vector<size_t> after(starts.begin() + static_cast<std::ptrdiff_t>(kept), starts.end());
  starts.resize(first);
  starts.insert(starts.end(), cut.begin(), cut.end());
  for (size_t a : after) starts.push_back(a - (to - from) + text.size());

  s.firstChanged = std::min(s.firstChanged, first);
  s.sameAtEnd = std::min(s.sameAtEnd, oldLines - kept);
}

namespace {

// The machine brought up to the lines changed since it was, in place, or
// false where that does not apply (nothing changed then).
bool linesInPlace(EditedSource& s) {
  LoadedSource& source = s.source;
  if (s.whole || source.machine == nullptr || !source.loaded() || source.lineStarts.empty())
    return false;
  Machine& m = *source.machine;
  const std::vector<size_t>& starts = source.lineStarts;
  size_t oldLines = s.machineLines, newLines = starts.size();
  size_t first = std::min({s.firstChanged, oldLines, newLines});
  size_t same = std::min({s.sameAtEnd, oldLines - first, newLines - first});
  // Past a few thousand lines a whole check costs about as much.
  constexpr size_t MOST_LINES = 4096;
  if (newLines - same - first > MOST_LINES) return false;
  auto firstFrom = [&](int64_t line) {
    return static_cast<int32_t>(
        std::lower_bound(m.inst.get(), m.inst.get() + m.nInst, line,
                         [](const Instruction& in, int64_t l) { return in.line < l; }) -
        m.inst.get());
  };
  // The old instructions of the changed lines (numbered from 1).
  int32_t i0 = firstFrom(static_cast<int64_t>(first) + 1);
  int32_t i1 = firstFrom(static_cast<int64_t>(oldLines - same) + 1);
  std::vector<LineParse> parsed;
  std::vector<int64_t> lineNos;
  for (size_t line = first; line < newLines - same; ++line) {
    int64_t lineNo = static_cast<int64_t>(line) + 1;
    size_t start = starts[line];
    size_t end = std::min(s.bytes.find_first_of("\r\n", start), s.bytes.size());
    LineParse p;
    parseLineAlone(std::string_view(s.bytes).substr(start, end - start), p);
    if (p.blank) continue;
    int32_t i = i0 + static_cast<int32_t>(parsed.size());
    // The same instruction, with the same label and target written the same.
    auto writtenAs = [](const Label* l, const char* written) {
      return l == nullptr ? written[0] == 0 : std::strcmp(l->name, written) == 0;
    };
    if (!p.reads || i >= i1 || !writtenAs(m.inst[at(i)].label, p.label) ||
        !writtenAs(m.inst[at(i)].target, p.target))
      return false;
    parsed.push_back(p);
    lineNos.push_back(lineNo);
  }
  if (i0 + static_cast<int32_t>(parsed.size()) != i1) return false;

  bool graph = newLines != oldLines;
  for (size_t k = 0; k < parsed.size(); ++k) {
    Instruction& in = m.inst[static_cast<size_t>(i0) + k];
    const Instruction& p = parsed[k].in;
    if (in.op1 != p.op1 || in.op2 != p.op2 || in.op3 != p.op3 || in.op2IsReg != p.op2IsReg ||
        in.op3IsReg != p.op3IsReg || in.line != lineNos[k])
      graph = true;
    in.op1 = p.op1;
    in.op2 = p.op2;
    in.op3 = p.op3;
    in.op2IsReg = p.op2IsReg;
    in.op3IsReg = p.op3IsReg;
    in.line = lineNos[k];
    source.log.spans[static_cast<size_t>(i0) + k] = parsed[k].spans;
  }
  int64_t shift = static_cast<int64_t>(newLines) - static_cast<int64_t>(oldLines);
  if (shift != 0)
    for (int32_t i = i1; i < m.nInst; ++i) m.inst[at(i)].line += shift;
  s.machineLines = newLines;
  s.graphChanged = s.graphChanged || graph;
  s.firstChanged = SIZE_MAX;
  s.sameAtEnd = SIZE_MAX;
  return true;
}

}  // namespace

bool updateLines(EditedSource& s) {
  if (linesInPlace(s)) return true;
  s.whole = true;
  return false;
}

bool recheck(EditedSource& s) {
  bool inPlace = linesInPlace(s);
  if (inPlace) {
    if (s.graphChanged) s.check.program = checkProgram(*s.source.machine);
    s.check.diagnostics.clear();
    addFindings(s.source, s.check.program.findings, s.check.diagnostics);
  } else {
    s.source = LoadedSource{};
    s.check = SourceCheck{};
    s.source = loadSource(s.bytes);
    s.check = checkSource(s.bytes, s.source);
    s.machineLines = s.source.lineStarts.size();
  }
  s.whole = false;
  s.graphChanged = false;
  s.firstChanged = SIZE_MAX;
  s.sameAtEnd = SIZE_MAX;
  return inPlace;
}
