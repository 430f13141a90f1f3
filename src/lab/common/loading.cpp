#include "lab/common/loading.h"

#include <cstdio>

#include "lab/common/registerLists.h"
#include "lab/formats/reportFormats.h"
#include "parse/parseProgram.h"
#include "run/runSimulation.h"

bool readSource(const std::string& path, std::string& bytes, std::string& message) {
  bool standardInput = path == STANDARD_INPUT;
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

namespace {

// Runs parse(report), a load that writes its message to the stream report,
// and keeps that message, whole, without its line end.
template <typename Parse>
bool keepingMessage(std::string& message, Parse&& parse) {
  std::FILE* report = std::tmpfile();
  if (report == nullptr) {
    message = "Ne morem odpreti zacasne datoteke.";
    return false;
  }
  bool ok = parse(report);
  if (!ok) {
    std::rewind(report);
    message.clear();
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, report)) > 0;) message.append(buf, n);
    while (!message.empty() && message.back() == '\n') message.pop_back();
  }
  std::fclose(report);
  return ok;
}

}  // namespace

bool loadBytesQuietly(std::string_view bytes, Machine& machine, std::string& message) {
  return keepingMessage(message,
                        [&](std::FILE* report) { return parseProgramBytes(machine, bytes, report); });
}

bool loadProgram(const std::string& path, Machine& machine, std::FILE* err, std::string& bytes) {
  std::string message;
  if (readSource(path, bytes, message) && loadBytesQuietly(bytes, machine, message)) return true;
  std::fprintf(err, "%s\n", terminalText(message).c_str());
  return false;
}

bool loadProgram(const char* path, Machine& machine, std::FILE* err) {
  std::string bytes;
  return loadProgram(std::string(path), machine, err, bytes);
}

bool loadQuietly(const std::string& path, Machine& machine, std::string& message) {
  std::string bytes;
  return readSource(path, bytes, message) && loadBytesQuietly(bytes, machine, message);
}

bool loadStreamQuietly(std::FILE* source, Machine& machine, std::string& message) {
  bool parsed = false;
  bool ok = keepingMessage(message, [&](std::FILE* report) {
    parsed = true;
    return parseProgram(machine, source, report);
  });
  if (!parsed) std::fclose(source);
  return ok;
}

bool loadAndApply(const std::string& path, const std::optional<std::string>& initList,
                  const std::optional<std::string>& printList, Machine& machine, bool* showReg,
                  std::FILE* err, std::string& bytes) {
  return loadProgram(path, machine, err, bytes) &&
         applyLists(machine, initList, printList, showReg, err);
}
