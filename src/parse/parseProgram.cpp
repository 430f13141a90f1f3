#include "parse/parseProgram.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "parse/CharReader.h"

namespace {

bool isSbn(const char* word) {
  return (word[0] == 's' || word[0] == 'S') && (word[1] == 'b' || word[1] == 'B') &&
         (word[2] == 'n' || word[2] == 'N') && word[3] == 0;
}

bool isRegLetter(int c) {
  return c == 'r' || c == 'R';
}

// One parse: the reader, where the current line began, and the log, if any.
struct Parse {
  CharReader& reader;
  MessageSink out;  // the stream's, and the log's messages
  ParseLog* log;
  int64_t lineNo = 1;
  int64_t lineStart = 0;  // reader.consumed at the line's first byte

  int64_t column() const { return reader.consumed - lineStart + 1; }

  // Notes what the message just written was about; always false, for the
  // caller to return.
  bool fault(ParseFault what, int operand, int64_t from, int64_t to) {
    if (log != nullptr)
      log->errors.push_back({what, operand, lineNo, {from, to > from ? to : from + 1}});
    return false;
  }
};

// Blanks, at most one comma, blanks: what may stand between two operands.
// True when the separator held a comma.
bool skipSeparator(CharReader& reader) {
  int c;
  reader.skipBlanks(c);
  c = reader.getCh();
  if (c != ',') {
    reader.putBack(c);
    return false;
  }
  reader.skipBlanks(c);
  return true;
}

bool atLineEnd(CharReader& reader) {
  return reader.atEof() || reader.atEol();
}

// readInt for operand `which` (1..3), noting why it failed.
bool readOperandNumber(Parse& p, int which, int32_t& value, int64_t from) {
  static const char* const words[] = {"prvega operanda", "drugega operanda", "tretjega operanda"};
  NumberFault why = NumberFault::NONE;
  if (p.reader.readInt(value, p.out, p.lineNo, words[which - 1], &why)) return true;
  if (why == NumberFault::OUT_OF_RANGE)
    return p.fault(ParseFault::NUMBER_RANGE, which, from, p.column());
  return p.fault(ParseFault::NO_NUMBER, which, p.column(), p.column() + 1);
}

// The second (which == 2) or third operand: a register "r<n>" with n in
// 1..MAX_REG, or a constant of any 32-bit value.
bool readSourceOperand(Parse& p, int which, bool& isReg, int32_t& value, TokenSpan& span) {
  span.column = p.column();
  int c = p.reader.getCh();
  isReg = isRegLetter(c);
  if (!isReg) p.reader.putBack(c);
  if (!readOperandNumber(p, which, value, span.column)) return false;
  span.endColumn = p.column();
  if (!isReg || (value >= 1 && value <= MAX_REG)) return true;
  if (which == 2)
    p.out.write("Napaka pri drugem operandu v vrstici %" PRId64
                ": stevilka registra bi morala biti z "
                "intervala %d..%d, ne pa %d.\n",
                p.lineNo, 1, MAX_REG, value);
  else
    p.out.write("Napaka pri tretjem operandu v vrstici %" PRId64
                ": stevilka registra bi morala biti z "
                "intervala %d..%d, ne pa %d.\n",
                p.lineNo, 1, MAX_REG, value);
  return p.fault(ParseFault::REGISTER_RANGE, which, span.column, span.endColumn);
}

int64_t wordEnd(int64_t from, const char* word) {
  return from + static_cast<int64_t>(std::strlen(word));
}

// What a line's labels do: enter the machine's table, where the first
// definition of a label wins and a target is entered at its first mention.
struct MachineLabels {
  Machine& machine;
  // False when word is defined already.
  bool define(const char* word, Instruction& in) {
    Label* label = machine.labels.find(word, true);
    if (label->inst >= 0) return false;
    label->inst = machine.nInst;
    in.label = label;
    return true;
  }
  void jumpTo(const char* word, Instruction& in) { in.target = machine.labels.find(word, true); }
};

// A line read alone: its labels are only noted by name.
struct NamedLabels {
  LineParse& out;
  bool define(const char* word, Instruction&) {
    std::strcpy(out.label, word);
    return true;
  }
  void jumpTo(const char* word, Instruction&) { std::strcpy(out.target, word); }
};

// Reads one instruction line whose first blanks are already skipped and which
// holds more than blanks. On success `in` is complete and the line end consumed.
template <class Labels>
bool parseLine(Parse& p, Labels& labels, Instruction& in, InstructionSpans& spans) {
  CharReader& reader = p.reader;
  MessageSink& out = p.out;
  int64_t lineNo = p.lineNo;
  char word[MAX_LABEL_LEN + 1];
  int c;

  // The first word may be a label: it also ends at a colon.
  int64_t first = p.column();
  if (!reader.readWord(word, MAX_LABEL_LEN, ":")) {
    out.write("Predolga labela v vrstici %" PRId64 ".  Prvih %d znakov: \"%s\".\n", lineNo,
              MAX_LABEL_LEN, word);
    return p.fault(ParseFault::LABEL_TOO_LONG, 0, first, p.column());
  }
  spans.mnemonic = {first, wordEnd(first, word)};
  reader.skipBlanks(c);
  c = reader.getCh();
  if (c == ':') {
    if (!isLabelName(word)) {
      out.write("Neustrezna labela v vrstici %" PRId64 ": \"%s\".\n", lineNo, word);
      return p.fault(ParseFault::BAD_LABEL, 0, first, wordEnd(first, word));
    }
    if (!labels.define(word, in)) {
      out.write("Podvojena labela v vrstici %" PRId64 ": \"%s\".\n", lineNo, word);
      return p.fault(ParseFault::DUPLICATE_LABEL, 0, first, wordEnd(first, word));
    }
    spans.label = spans.mnemonic;
    reader.skipBlanks(c);
    int64_t from = p.column();
    if (!reader.readWord(word, MAX_LABEL_LEN, "")) {
      out.write("Napaka v vrstici %" PRId64 ": pricakoval bi \"sbn\", nasel sem \"%s\".\n", lineNo,
                word);
      return p.fault(ParseFault::NOT_SBN, 0, from, p.column());
    }
    spans.mnemonic = {from, wordEnd(from, word)};
  } else {
    reader.putBack(c);
  }
  if (!isSbn(word)) {
    out.write("Napaka v vrstici %" PRId64 ": pricakoval bi \"sbn\", nasel sem \"%s\".\n", lineNo,
              word);
    return p.fault(ParseFault::NOT_SBN, 0, spans.mnemonic.column, spans.mnemonic.endColumn);
  }

  // The destination is always a register.
  reader.skipBlanks(c);
  if (atLineEnd(reader)) {
    out.write("Napaka v vrstici %" PRId64 ": manjka prvi operand.\n", lineNo);
    return p.fault(ParseFault::MISSING_OPERAND, 1, p.column(), p.column());
  }
  spans.operand[0].column = p.column();
  c = reader.getCh();
  if (!isRegLetter(c)) {
    out.write("Napaka v vrstici %" PRId64
              ": prvi operand bi moral biti register in se zaceti na \"r\", "
              "ne na \"%c\".\n",
              lineNo, c);
    return p.fault(ParseFault::NOT_REGISTER, 1, spans.operand[0].column, p.column());
  }
  if (!readOperandNumber(p, 1, in.op1, spans.operand[0].column)) return false;
  spans.operand[0].endColumn = p.column();
  if (in.op1 < 1 || in.op1 > MAX_REG) {
    out.write("Napaka pri prvem operandu v vrstici %" PRId64
              ": stevilka registra bi morala biti z "
              "intervala %d..%d, ne pa %d.\n",
              lineNo, 1, MAX_REG, in.op1);
    return p.fault(ParseFault::REGISTER_RANGE, 1, spans.operand[0].column,
                   spans.operand[0].endColumn);
  }

  skipSeparator(reader);
  if (atLineEnd(reader)) {
    out.write("Napaka v vrstici %" PRId64 ": manjka drugi operand.\n", lineNo);
    return p.fault(ParseFault::MISSING_OPERAND, 2, p.column(), p.column());
  }
  if (!readSourceOperand(p, 2, in.op2IsReg, in.op2, spans.operand[1])) return false;

  skipSeparator(reader);
  if (atLineEnd(reader)) {
    out.write("Napaka v vrstici %" PRId64 ": manjka tretji operand.\n", lineNo);
    return p.fault(ParseFault::MISSING_OPERAND, 3, p.column(), p.column());
  }
  if (!readSourceOperand(p, 3, in.op3IsReg, in.op3, spans.operand[2])) return false;

  // A comma after the third operand promises a fourth one.
  bool comma = skipSeparator(reader);
  if (comma || !atLineEnd(reader)) {
    int64_t from = p.column();
    if (!reader.readWord(word, MAX_LABEL_LEN, "")) {
      out.write("Predolga labela kot cetrti operand v vrstici %" PRId64
                ".  Prvih %d znakov: \"%s\".\n",
                lineNo, MAX_LABEL_LEN, word);
      return p.fault(ParseFault::TARGET_TOO_LONG, 4, from, p.column());
    }
    if (!isLabelName(word)) {
      out.write("Neustrezna labela kot cetrti operand v vrstici %" PRId64 ": \"%s\".\n", lineNo,
                word);
      return p.fault(ParseFault::BAD_TARGET, 4, from, wordEnd(from, word));
    }
    // Entered at its first mention, so a label may be used before its definition.
    labels.jumpTo(word, in);
    spans.operand[3] = {from, wordEnd(from, word)};
  }

  reader.skipBlanks(c);
  if (!atLineEnd(reader)) {
    int64_t at = p.column();
    c = reader.getCh();
    out.write("Napaka v vrstici %" PRId64
              ": za cetrtim operandom pride se nepricakovani znak \"%c\".\n",
              lineNo, c);
    return p.fault(ParseFault::EXTRA_TEXT, 0, at, at + 1);
  }
  reader.skipEol();
  return true;
}

// Past what is left of a faulty line and its line end.
void skipLine(CharReader& reader) {
  while (!atLineEnd(reader)) reader.getCh();
  reader.skipEol();
}

}  // namespace

bool isLabelName(const char* word) {
  int first = static_cast<unsigned char>(word[0]);
  if (!isLetter(first) && first != '_') return false;
  for (const char* p = word; *p != 0; ++p) {
    int c = static_cast<unsigned char>(*p);
    if (!isLetter(c) && !isDigit(c) && c != '_') return false;
  }
  return true;
}

namespace {

bool parseFrom(CharReader& reader, Machine& machine, std::FILE* errStream, ParseLog* log) {
  Parse p{reader, MessageSink(errStream, log != nullptr ? &log->messages : nullptr), log};
  MachineLabels labels{machine};
  bool keepGoing = log != nullptr && log->keepGoing;
  bool ok = true, full = false;
  for (;; ++p.lineNo) {
    p.lineStart = reader.consumed;
    int c;
    reader.skipBlanks(c);
    if (reader.atEol()) {
      reader.mustSkipEol();
      continue;
    }
    if (reader.atEof()) break;

    Instruction in;
    in.line = p.lineNo;
    InstructionSpans spans;
    if (!parseLine(p, labels, in, spans)) {
      if (!keepGoing) return false;
      ok = false;
      skipLine(reader);
      continue;
    }
    // Tested after the whole line, so a faulty line reports its own error first.
    if (machine.nInst == MAX_INST) {
      if (!full)
        p.out.write("Napaka v vrstici %" PRId64
                    ": program je predolg -- to bi bila ze %d. instrukcija v "
                    "programu.\n",
                    p.lineNo, machine.nInst + 1);
      if (!full) p.fault(ParseFault::TOO_MANY, 0, spans.mnemonic.column, spans.mnemonic.endColumn);
      if (!keepGoing) return false;
      ok = false;
      full = true;
      continue;
    }
    machine.inst.store(static_cast<size_t>(machine.nInst++), in);
    if (log != nullptr) log->spans.push_back(spans);
  }

  for (int32_t i = 0; i < machine.nInst; ++i) {
    const Instruction& in = machine.inst[i];
    if (in.target != nullptr && in.target->inst < 0) {
      p.out.write("Napaka v vrstici %" PRId64
                  ": cetrti operand je \"%s\", ki pa ni labela nobene "
                  "vrstice.\n",
                  in.line, in.target->name);
      if (log != nullptr) {
        p.lineNo = in.line;
        const TokenSpan& target = log->spans[static_cast<size_t>(i)].operand[3];
        p.fault(ParseFault::UNDEFINED_LABEL, 4, target.column, target.endColumn);
      }
      if (!keepGoing) return false;
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool parseProgram(Machine& machine, std::FILE* source, std::FILE* errStream, ParseLog* log) {
  CharReader reader(source);
  return parseFrom(reader, machine, errStream, log);
}

bool parseProgramBytes(Machine& machine, std::string_view source, std::FILE* errStream,
                       ParseLog* log) {
  CharReader reader(source.data(), source.size());
  return parseFrom(reader, machine, errStream, log);
}

void parseLineAlone(std::string_view line, LineParse& out) {
  out = LineParse{};
  CharReader reader(line.data(), line.size());
  Parse p{reader, MessageSink(nullptr), nullptr};
  int c;
  reader.skipBlanks(c);
  // Cut from a source, the line holds no line end.
  if (reader.atEof()) {
    out.blank = true;
    return;
  }
  NamedLabels labels{out};
  out.reads = parseLine(p, labels, out.in, out.spans);
}
