#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Machine.h"

// The words and numbers plavec-lab writes.

// The form of a Slovene noun that agrees with the count n: `one` for 1, 101,
// 201 ..., `two` for 2, 102 ..., `few` for 3 and 4, 103 ..., `many` for the
// rest ("1 korak", "2 koraka", "3 koraki", "5 korakov").
const char* agreeing(int64_t n, const char* one, const char* two, const char* few,
                     const char* many);

// A noun as "od" takes it: the genitive singular, after 1, 101, 201 ..., and
// the plural (dual and plural are one form in the genitive), after the rest.
struct CountedNoun {
  const char* one;
  const char* many;
};
constexpr CountedNoun CASES{"primera", "primerov"};
constexpr CountedNoun POINTS{"tocke", "tock"};
constexpr CountedNoun PROGRAMS{"programa", "programov"};
constexpr CountedNoun STUDENTS{"studenta", "studentov"};

// "3 od 5 primerov", "1 od 1 primera": part of whole, the noun agreeing with
// whole.
std::string outOf(const std::string& part, int64_t whole, CountedNoun noun);

// "N korak(a/i/ov)" and, for "po ..." and "v ...", "N koraku/korakih".
std::string stepsText(int64_t n);
std::string stepsLocative(int64_t n);

// Reads a count as the command line takes one (--limit, --jobs): decimal
// digits only, low..high. False, with why ("\"x\" ni celo stevilo od 0 do
// 1000000000000"), when it does not read.
bool readCount(const std::string& text, int64_t low, int64_t high, int64_t& n, std::string& why);

// Whether a source starts with a UTF-8 byte-order mark, which the simulator
// reads as text of the first line, and the advice for one that does.
bool startsWithBom(std::string_view bytes);
constexpr const char* BOM_HINT =
    "Datoteka se zacne z oznako BOM (bajti EF BB BF), ki jo doda urejevalnik za UTF-8; shrani jo "
    "kot navadno besedilo brez nje.";

// Appends the printf-formatted text to out (at most 255 bytes of it).
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Append v as "%d" and as "%.1f" write it, faster than printf (a chart has
// thousands of them).
void appendInt(std::string& out, int64_t v);
void appendTenths(std::string& out, double v);
// The same written at buf, which has room for TENTHS_MAX bytes; returns the
// length.
constexpr size_t TENTHS_MAX = 352;
size_t formatTenths(char* buf, double v);

// "r12" for 12.
std::string registerName(int r);

// The name register r goes by where the trace lists the shown registers: its
// display name cut to MAX_LABEL_LEN characters, or "r12".
std::string displayName(const Machine& m, int r);

// The words as one line that a shell reads back as them: words of plain
// characters as they are, others in single quotes.
std::string shellLine(const std::vector<std::string>& words);
