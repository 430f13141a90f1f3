#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Machine.h"
#include "parse/parseProgram.h"

// What plavec-lab check finds in a program that loads, from its control-flow
// graph alone: each instruction goes on to the next one and, when it has a
// target, to the target; when both operands are constants the jump is
// decided (always or never) and only that edge is kept.
struct Finding {
  int32_t inst;  // the instruction's index
  int64_t line;
  std::string kind;  // unreachable, unused-label, never-jumps, endless, no-end
  std::string text;  // Slovene ASCII
  std::vector<int32_t> insts = {};  // an endless trap's instructions; else empty
};

struct ProgramCheck {
  std::vector<Finding> findings;  // in line order
  std::vector<int> inputs;        // registers some path reads before any instruction writes them
  std::vector<int> outputs;       // registers that reachable instructions write
  // Per instruction, which of its source operands is a register that some
  // path reads before any instruction writes it: READS_OP2, READS_OP3.
  std::vector<uint8_t> unwrittenReads;
};
constexpr uint8_t READS_OP2 = 1, READS_OP3 = 2;

// Linear in the number of instructions (the register sets are fixed-size
// bit sets, and the fixpoint takes few rounds on real programs).
ProgramCheck checkProgram(const Machine& machine);

// The edit distance of two words without regard to letter case, a swap of
// two neighbours counting as one edit.
size_t editDistance(std::string_view a, std::string_view b);

// The labels that a machine's table defines (a label defined on a line that
// did not load counts too: it is in the table), indexed by every string that
// deleting at most two letters of a name makes. Two words within two edits
// share such a string, so the nearest label to a word is found among the few
// that share one with it, not by comparing the word with every label.
struct LabelIndex {
  std::vector<const Label*> labels;   // in the order of the table's chains
  std::vector<uint32_t> bucketStart;  // per bucket of hashes, its first entry; one more at the end
  struct Entry {
    uint32_t check;  // the low bits of the string's hash
    uint32_t label;  // into labels
  };
  std::vector<Entry> entries;
  int shift = 64;  // a hash's bucket is hash >> shift
  size_t bucketOf(uint64_t hash) const { return static_cast<size_t>(hash >> shift); }
  // Per label, the last search that measured it, so that a search measures
  // each label once; an index therefore serves one thread at a time.
  mutable std::vector<uint32_t> seenBy;
  mutable uint32_t searches = 0;
};
LabelIndex indexLabels(const Machine& machine);

// The defined label nearest to word, if one is near enough to be a typo: at
// most two edits away, and fewer than word has letters. Of labels equally
// near, the one on the earliest instruction, then the first in the table's
// chains. nullptr when there is none.
const Label* nearestLabel(const LabelIndex& index, std::string_view word);

// The labels of a line that did not load, read as the parser reads a line,
// as far as it can be read: a label name before ':', and a fourth operand
// after three words that read as operands (a register or a number, in range
// or not). The machine's table holds a label defined so; a fourth operand it
// holds only when the parser got that far.
struct FaultyLine {
  int64_t line;
  TokenSpan definition;  // zero where the line defines no label
  TokenSpan target;      // zero where it names none
  std::string definitionName, targetName;  // as written; empty where there is none
  // False where a word in an operand's place does not read as one, the
  // fourth as a label name included: a label there or further on cannot be
  // told from other text.
  bool readThrough;
  // The registers in r1..r256 of the operands that read, in order; 0 past them.
  int16_t registers[3] = {};
};

// A source's bytes loaded as far as they go: each faulty line is left out as
// if it were not there, so the lines after it still load.
struct LoadedSource {
  std::unique_ptr<Machine> machine;
  ParseLog log;                    // an error and its message per faulty line, spans per instruction
  std::vector<size_t> lineStarts;  // the offset of each line's first byte, line 1 first
  std::vector<FaultyLine> faulty;  // each line that did not load, in line order
  bool loaded() const { return log.errors.empty(); }
};
LoadedSource loadSource(const std::string& bytes);

// The offset of each line's first byte in bytes, line 1 first, the lines cut
// as the parser cuts them (LF, CR, CR LF).
std::vector<size_t> lineStartsOf(const std::string& bytes);

// Line lineNo (from 1) of bytes, without its line end; empty past the end.
std::string lineText(const std::string& bytes, const LoadedSource& source, int64_t lineNo);

// One replacement in a source: the bytes from (line, column) up to
// (endLine, endColumn) become text; lines and byte columns count from 1.
struct SourceEdit {
  int64_t line, column, endLine, endColumn;
  std::string text;
};

// What a hint proposes, where the remedy is known: its edits, applied
// together, remove the fault the hint is about.
struct HintFix {
  std::string title;  // Slovene ASCII, e.g. "Zamenjaj z \"sbn\""
  std::vector<SourceEdit> edits;
};

// The lines of bytes (cut at lineStarts) from the first edit's line to the
// last one's, the last without its line end, with the edits applied; the
// edits stand in order and apart, as a fix's do. Built front to back, so a
// fix of one edit a character costs no more than its line: written, when
// given, grows by each byte written into the text.
std::string mendedLines(const std::string& bytes, const std::vector<size_t>& lineStarts,
                        const std::vector<SourceEdit>& edits, size_t* written = nullptr);

// One thing check says about one place in a source.
struct Diagnostic {
  int64_t line;
  int64_t column;     // from 1, in bytes: the offending token's first byte
  int64_t endColumn;  // one past its last byte
  bool error;         // a line that does not load; else a finding
  std::string kind;   // the finding's kind, or the fault's
  std::string message;
  std::string hint;  // empty when no common cause fits
  HintFix fix = {};   // no edits where the hint has no remedy, or there is no hint
  std::vector<int64_t> relatedLines = {};  // an endless trap's lines
};

// Every faulty line (the simulator's message first, then the others in the
// order the parser meets them), then the findings. Where a line did not load
// only the findings a single line shows are given. Without withFixes every
// hint comes without its fix (plavec-lab check shows none), and a line
// outside ASCII is spared its edit a character.
struct SourceCheck {
  bool loaded = false;
  std::string unreadable;  // the message, when the source could not be read
  ProgramCheck program;  // of the lines that loaded
  std::vector<Diagnostic> diagnostics;
};
SourceCheck checkSource(const std::string& bytes, const LoadedSource& source,
                        bool withFixes = true);

// Line lineNo (from 1) of bytes cut at lineStarts, without its line end.
std::string lineText(const std::string& bytes, const std::vector<size_t>& lineStarts,
                     int64_t lineNo);

// A source that an editor changes, and its check, kept up to date by checking
// again only the lines that changed where that gives what a whole check of
// the bytes gives (loadSource, then checkSource), and by a whole check where
// it does not.
struct EditedSource {
  std::string bytes;  // as they are now
  // Of the bytes at the last recheck: no machine before the first one (or
  // after one that ran out of memory). Its lineStarts are those of bytes,
  // kept as they change, or empty until cutLines cuts them.
  LoadedSource source;
  SourceCheck check;
  // Since the machine was last brought up to the bytes, the lines before
  // firstChanged (from 0) and the last sameAtEnd lines are what they were,
  // unless whole is set.
  size_t firstChanged = SIZE_MAX;
  size_t sameAtEnd = 0;
  bool whole = true;
  // The machine's lines may run ahead of the check (updateLines): its number
  // of lines, and whether an instruction changed since the check over the graph.
  size_t machineLines = 0;
  bool graphChanged = false;
};

// New bytes for all of the source.
void setBytes(EditedSource& s, std::string bytes);
// The line starts of s.bytes.
const std::vector<size_t>& cutLines(EditedSource& s);
// The bytes [from, to) of s.bytes become text (from <= to <= s.bytes.size()).
void replaceBytes(EditedSource& s, size_t from, size_t to, std::string_view text);
// Brings the machine up to the lines changed since, where recheck would do
// so in place; the check waits for recheck. False, with a whole check to come,
// where it does not. Between edits, so that edits far apart are each in place.
bool updateLines(EditedSource& s);
// Brings source and check up to the bytes. In place, where the lines that
// changed hold the same instructions as before with the same labels, written
// the same (operands, blanks and blank lines changed) in a source that loads;
// else a whole check, the old analysis freed first. True when it was in place.
bool recheck(EditedSource& s);
