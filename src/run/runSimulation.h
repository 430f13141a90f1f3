#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

struct Machine;

// Runs one program: loads the source at sourcePath, gives the registers their
// starting values (initList) and chooses the registers shown (printList), then
// writes the trace of at most MAX_STEPS steps. Everything goes to the report
// file at reportPath, created anew, or to standard output when reportPath is
// null. A null list is absent; an empty one is present and empty.
//
// True when the program ran past its last instruction within the step limit;
// false when the source could not be opened or loaded, the step limit was
// reached, or a write of the report failed.
bool runSimulation(const char* sourcePath, const char* reportPath, const char* initList,
                   const char* printList);

// The same with lists of bytes, nullopt for an absent one, as a caller that is
// not a command line has them: a list may then hold a NUL, and the item that
// holds it is one that cannot be read (readRegItem), skipped as any other.
bool runSimulation(const char* sourcePath, const char* reportPath,
                   std::optional<std::string_view> initList,
                   std::optional<std::string_view> printList);

// The part of a run before its first step: loads the source at sourcePath and
// applies the lists as runSimulation does, writing what it writes before the
// trace (its error messages, the "r1 := 5" lines) to fRept. Leaves the
// machine ready to run and the shown registers in showReg (MAX_REG + 1 flags).
// False when the source could not be opened or loaded.
bool prepareSimulation(const char* sourcePath, std::optional<std::string_view> initList,
                       std::optional<std::string_view> printList, std::FILE* fRept,
                       Machine& machine, bool* showReg);

// The line with which a trace ends when the program has not ended within the
// step limit.
void writeLimitMessage(std::FILE* fRept);

// Opens the source at sourcePath for reading bytes, or gives null. A stream
// whose first read fails (a directory, say) is no source either.
std::FILE* openSource(const char* sourcePath);
