#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Machine.h"

// What was wrong with a faulty line, beside the message the parser writes for
// it, so that a tool can point at the fault without reading the message.
enum class ParseFault : uint8_t {
  LABEL_TOO_LONG,    // the first word, over 20 characters
  BAD_LABEL,         // the word before ':' is not a label name
  DUPLICATE_LABEL,   // the label is already defined
  NOT_SBN,           // the mnemonic is not sbn (also: empty, or too long after a label)
  MISSING_OPERAND,   // the line ends before operand 1, 2 or 3
  NOT_REGISTER,      // the first operand does not begin with r
  REGISTER_RANGE,    // a register outside r1..r256
  NO_NUMBER,         // no digit where a number must begin (or the end of the file)
  NUMBER_RANGE,      // a number outside the 32-bit range
  TARGET_TOO_LONG,   // the fourth operand, over 20 characters
  BAD_TARGET,        // the fourth operand is not a label name (also: empty)
  EXTRA_TEXT,        // more text after the fourth operand
  TOO_MANY,          // instruction number 100,001
  UNDEFINED_LABEL,   // found at the end: a target no line defines
};

// Columns count bytes from 1 on the line; a span is [column, endColumn), and
// 0 in both where the token is absent.
struct TokenSpan {
  int64_t column = 0;
  int64_t endColumn = 0;
};

struct ParseError {
  ParseFault fault;
  int operand;     // 1..4 for the operand faults, else 0
  int64_t line;    // as the message names it
  TokenSpan span;  // from the first byte of the offending token
};

// Where the tokens of a loaded instruction stand on its line.
struct InstructionSpans {
  TokenSpan label, mnemonic;
  TokenSpan operand[4];  // the fourth is the target
};

// What a tool may ask of a parse beyond its result and its message.
struct ParseLog {
  bool keepGoing = false;                // go on past each faulty line as if it were not there
  std::vector<ParseError> errors;        // one for each message written, in their order
  std::vector<std::string> messages;     // the messages written, without their line ends
  std::vector<InstructionSpans> spans;   // one for each loaded instruction
};

// Loads the sbn source in `source` (opened for binary reading) into a freshly
// built machine. True when the whole file loaded with every jump target
// defined; false after writing exactly one message, naming the line, to
// errStream. The stream is closed on return, whatever the result.
//
// With a log, each message is also kept in it, with its ParseError, and each
// instruction gets its spans; errStream may then be null, to write nothing.
// With log->keepGoing every faulty line writes its own message (one line
// each) and the parse goes on to the end.
bool parseProgram(Machine& machine, std::FILE* source, std::FILE* errStream,
                  ParseLog* log = nullptr);

// The same from a source's bytes in memory, with the same result, message and
// log as the same bytes from a file.
bool parseProgramBytes(Machine& machine, std::string_view source, std::FILE* errStream,
                       ParseLog* log = nullptr);

// One line read alone (its bytes without the line end), as parseProgram reads
// it among the lines of a source, but with no table of labels: the label it
// defines and the one it jumps to are given by name, as written. A line that
// reads here loads in a source unless a line before it defines its label, or
// the source holds MAX_INST instructions before it; one that does not read
// loads in none. No message is written.
struct LineParse {
  bool blank = false;  // blanks alone: no instruction
  bool reads = false;  // an instruction, in (label and target null; line -1) with its spans
  Instruction in;
  InstructionSpans spans;
  // Empty where there is none. A label is noted once the line reads as far as
  // its ':', a target once it reads as far as the fourth operand's end.
  char label[MAX_LABEL_LEN + 1] = {};
  char target[MAX_LABEL_LEN + 1] = {};
};
void parseLineAlone(std::string_view line, LineParse& out);

// Whether word is a label name: a letter or '_', then letters, digits and '_'.
// The length is not tested.
bool isLabelName(const char* word);
