/*
 * Loads a program in one call and gathers the outcome of every stage in one Loaded. load takes the
 * bytes from the options or from readBytes, parses them, and applies the lists only after a
 * successful parse. A failed stage stops the later ones, so read, parsed and ok show how far it
 * got.
 */
#include "lab/common/loading.h"

#include <cstdio>

#include "lab/common/registerLists.h"
#include "lab/common/terminalText.h"
#include "parse/parseProgram.h"
#include "run/runSimulation.h"

namespace {

// The caller decides what "-" means, so with dashIsInput off a file of that name can still be
// opened.
bool readBytes(const std::string& path, bool standardInput, std::string& bytes,
               std::string& message) {
  std::FILE* f = standardInput ? stdin : openSource(path.c_str());
  bytes.clear();
  if (f != nullptr) {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    bool failed = std::ferror(f) != 0;
    if (!standardInput) std::fclose(f);
    if (!failed) return true;
  }
  message = standardInput ? "Ne morem brati standardnega vhoda."
                          : "Ne morem odpreti datoteke \"" + path + "\".";
  return false;
}

}  // namespace

bool readSource(const std::string& path, std::string& bytes, std::string& message) {
  return readBytes(path, path == STANDARD_INPUT, bytes, message);
}

LoadOptions withLists(const std::optional<std::string>& initList,
                      const std::optional<std::string>& printList, bool* showReg, std::FILE* err) {
  LoadOptions options;
  options.initList = initList;
  options.printList = printList;
  options.showReg = showReg;
  options.err = err;
  return options;
}

Loaded load(const std::string& path, Machine& machine, const LoadOptions& options) {
  Loaded r;
  if (options.bytes) {
    // The bytes are copied, so the result stays valid after the caller's view is gone.
    r.bytes = *options.bytes;
    r.read = true;
  } else {
    r.read = readBytes(path, options.dashIsInput && path == STANDARD_INPUT, r.bytes, r.message);
  }
  if (r.read) {
    ParseLog log;
    r.parsed = parseProgramBytes(machine, r.bytes, nullptr, &log);
    // Only the first logged message is kept, as the result carries one.
    if (!r.parsed && !log.messages.empty()) r.message = log.messages.front();
  }
  // A null showReg skips the lists even when options hold them. A bad item leaves parsed true and
  // ok false.
  r.ok = r.parsed &&
         (options.showReg == nullptr ||
          applyLists(machine, options.initList, options.printList, options.showReg, r.message,
                     &r.badList));
  if (!r.ok && options.err != nullptr)
    std::fprintf(options.err, "%s\n", terminalText(r.message).c_str());
  return r;
}
