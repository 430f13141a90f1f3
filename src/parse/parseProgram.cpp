#include "parse/parseProgram.h"

#include <cinttypes>
#include <cstdint>

#include "parse/CharReader.h"

namespace {

bool isSbn(const char* word) {
  return (word[0] == 's' || word[0] == 'S') && (word[1] == 'b' || word[1] == 'B') &&
         (word[2] == 'n' || word[2] == 'N') && word[3] == 0;
}

bool isRegLetter(int c) {
  return c == 'r' || c == 'R';
}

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

// The second (which == 2) or third operand: a register "r<n>" with n in
// 1..MAX_REG, or a constant of any 32-bit value.
bool readSourceOperand(CharReader& reader, int which, bool& isReg, int32_t& value,
                       std::FILE* errStream, int64_t lineNo) {
  int c = reader.getCh();
  isReg = isRegLetter(c);
  if (!isReg) reader.putBack(c);
  if (!reader.readInt(value, errStream, lineNo,
                      which == 2 ? "drugega operanda" : "tretjega operanda"))
    return false;
  if (!isReg || (value >= 1 && value <= MAX_REG)) return true;
  if (which == 2)
    std::fprintf(errStream,
                 "Napaka pri drugem operandu v vrstici %" PRId64
                 ": stevilka registra bi morala biti z "
                 "intervala %d..%d, ne pa %d.\n",
                 lineNo, 1, MAX_REG, value);
  else
    std::fprintf(errStream,
                 "Napaka pri tretjem operandu v vrstici %" PRId64
                 ": stevilka registra bi morala biti z "
                 "intervala %d..%d, ne pa %d.\n",
                 lineNo, 1, MAX_REG, value);
  return false;
}

// Reads one instruction line whose first blanks are already skipped and which
// holds more than blanks. On success `in` is complete and the line end consumed.
bool parseLine(Machine& machine, CharReader& reader, Instruction& in, std::FILE* errStream,
               int64_t lineNo) {
  char word[MAX_LABEL_LEN + 1];
  int c;

  // The first word may be a label: it also ends at a colon.
  if (!reader.readWord(word, MAX_LABEL_LEN, ":")) {
    std::fprintf(errStream, "Predolga labela v vrstici %" PRId64 ".  Prvih %d znakov: \"%s\".\n",
                 lineNo, MAX_LABEL_LEN, word);
    return false;
  }
  reader.skipBlanks(c);
  c = reader.getCh();
  if (c == ':') {
    if (!isLabelName(word)) {
      std::fprintf(errStream, "Neustrezna labela v vrstici %" PRId64 ": \"%s\".\n", lineNo, word);
      return false;
    }
    Label* label = machine.labels.find(word, true);
    if (label->inst >= 0) {
      std::fprintf(errStream, "Podvojena labela v vrstici %" PRId64 ": \"%s\".\n", lineNo, word);
      return false;
    }
    label->inst = machine.nInst;
    in.label = label;
    reader.skipBlanks(c);
    if (!reader.readWord(word, MAX_LABEL_LEN, "")) {
      std::fprintf(errStream,
                   "Napaka v vrstici %" PRId64 ": pricakoval bi \"sbn\", nasel sem \"%s\".\n",
                   lineNo, word);
      return false;
    }
  } else {
    reader.putBack(c);
  }
  if (!isSbn(word)) {
    std::fprintf(errStream,
                 "Napaka v vrstici %" PRId64 ": pricakoval bi \"sbn\", nasel sem \"%s\".\n", lineNo,
                 word);
    return false;
  }

  // The destination is always a register.
  reader.skipBlanks(c);
  if (atLineEnd(reader)) {
    std::fprintf(errStream, "Napaka v vrstici %" PRId64 ": manjka prvi operand.\n", lineNo);
    return false;
  }
  c = reader.getCh();
  if (!isRegLetter(c)) {
    std::fprintf(errStream,
                 "Napaka v vrstici %" PRId64
                 ": prvi operand bi moral biti register in se zaceti na \"r\", "
                 "ne na \"%c\".\n",
                 lineNo, c);
    return false;
  }
  if (!reader.readInt(in.op1, errStream, lineNo, "prvega operanda")) return false;
  if (in.op1 < 1 || in.op1 > MAX_REG) {
    std::fprintf(errStream,
                 "Napaka pri prvem operandu v vrstici %" PRId64
                 ": stevilka registra bi morala biti z "
                 "intervala %d..%d, ne pa %d.\n",
                 lineNo, 1, MAX_REG, in.op1);
    return false;
  }

  skipSeparator(reader);
  if (atLineEnd(reader)) {
    std::fprintf(errStream, "Napaka v vrstici %" PRId64 ": manjka drugi operand.\n", lineNo);
    return false;
  }
  if (!readSourceOperand(reader, 2, in.op2IsReg, in.op2, errStream, lineNo)) return false;

  skipSeparator(reader);
  if (atLineEnd(reader)) {
    std::fprintf(errStream, "Napaka v vrstici %" PRId64 ": manjka tretji operand.\n", lineNo);
    return false;
  }
  if (!readSourceOperand(reader, 3, in.op3IsReg, in.op3, errStream, lineNo)) return false;

  // A comma after the third operand promises a fourth one.
  bool comma = skipSeparator(reader);
  if (comma || !atLineEnd(reader)) {
    if (!reader.readWord(word, MAX_LABEL_LEN, "")) {
      std::fprintf(errStream,
                   "Predolga labela kot cetrti operand v vrstici %" PRId64
                   ".  Prvih %d znakov: \"%s\".\n",
                   lineNo, MAX_LABEL_LEN, word);
      return false;
    }
    if (!isLabelName(word)) {
      std::fprintf(errStream,
                   "Neustrezna labela kot cetrti operand v vrstici %" PRId64 ": \"%s\".\n", lineNo,
                   word);
      return false;
    }
    // Entered at its first mention, so a label may be used before its definition.
    in.target = machine.labels.find(word, true);
  }

  reader.skipBlanks(c);
  if (!atLineEnd(reader)) {
    c = reader.getCh();
    std::fprintf(errStream,
                 "Napaka v vrstici %" PRId64
                 ": za cetrtim operandom pride se nepricakovani znak \"%c\".\n",
                 lineNo, c);
    return false;
  }
  reader.skipEol();
  return true;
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

bool parseProgram(Machine& machine, std::FILE* source, std::FILE* errStream) {
  CharReader reader(source);
  for (int64_t lineNo = 1;; ++lineNo) {
    int c;
    reader.skipBlanks(c);
    if (reader.atEol()) {
      reader.mustSkipEol();
      continue;
    }
    if (reader.atEof()) break;

    Instruction in;
    in.line = lineNo;
    if (!parseLine(machine, reader, in, errStream, lineNo)) return false;
    // Tested after the whole line, so a faulty line reports its own error first.
    if (machine.nInst == MAX_INST) {
      std::fprintf(errStream,
                   "Napaka v vrstici %" PRId64
                   ": program je predolg -- to bi bila ze %d. instrukcija v "
                   "programu.\n",
                   lineNo, machine.nInst + 1);
      return false;
    }
    machine.inst[machine.nInst++] = in;
  }

  for (int32_t i = 0; i < machine.nInst; ++i) {
    const Instruction& in = machine.inst[i];
    if (in.target != nullptr && in.target->inst < 0) {
      std::fprintf(errStream,
                   "Napaka v vrstici %" PRId64
                   ": cetrti operand je \"%s\", ki pa ni labela nobene "
                   "vrstice.\n",
                   in.line, in.target->name);
      return false;
    }
  }
  return true;
}
