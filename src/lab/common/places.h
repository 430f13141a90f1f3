#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/Machine.h"

// The places and registers a person names to the lab's debuggers, read
// against the loaded program, and the refusals when there is none: built
// here alone, so every front end says them alike.

// "Ni labele "NAME".", "Ni registra "NAME".", "V vrstici N ni ukaza.", with
// the text as the person wrote it (echoed for a terminal).
std::string noLabelMessage(std::string_view name);
std::string noRegisterMessage(std::string_view name);
std::string noInstructionMessage(std::string_view line);
// "Register zunaj r1..r256: "TEXT".", for rN with N out of range, and
// "Ime "NAME" ima vec registrov (rA, rB ...); uporabite rN.", for a display
// name that two registers (A and B the first two) have.
std::string registerOutOfRangeMessage(std::string_view text);
std::string manyRegistersMessage(std::string_view name, int first, int second);
// "Neveljavno stevilo: "TEXT".", for a count of steps that is no number.
std::string badCountMessage(std::string_view text);
// "Neveljavna vrednost: "TEXT".", for a register's value that does not read.
std::string badValueMessage(std::string_view text);

// Digits (nothing else, at least one) as a number; false past max, which
// must lie far below overflow.
bool readDigits(std::string_view text, int64_t max, int64_t& n);

// A count of steps, or a step: digits, at most MAX_LAB_STEPS. False with
// badCountMessage(text) in error.
bool readCount(std::string_view text, int64_t& n, std::string& error);

// A register's value: an optional sign and digits, within 32 bits. Unlike
// the simulator's lists, which wrap, a value outside is refused.
bool readValue(std::string_view text, int32_t& v);

// A source line (digits) or a label defined on a loaded line, as the
// instruction index there. False with the refusal in error.
bool readPlace(const Machine& m, std::string_view text, int32_t& at, std::string& error);

// The same, with badValueMessage(text) in error when it does not read.
bool readValue(std::string_view text, int32_t& v, std::string& error);

// rN (1..MAX_REG, letter r in either case) or a display name that one
// register alone has. False with the refusal in error.
bool readRegister(const Machine& m, std::string_view text, int& r, std::string& error);
