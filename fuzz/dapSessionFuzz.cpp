// Arbitrary input to plavec-lab dap, on a small program with a loop, a label
// and display names: in the first mode each input line is framed as one
// message body (so the fuzzer reaches the requests behind launch), in the
// other the bytes are the raw stream. The adapter must answer without
// crashing or hanging, and everything it writes must be framed JSON numbered
// 1, 2, 3, ...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lab/commands.h"
#include "framing.h"
#include "lab/protocol/transport.h"
#include "traceCheck.h"

namespace {

// The program, written once to a file of its own.
const char* programPath() {
  static std::string path = [] {
    char name[] = "/tmp/dapSessionFuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    std::FILE* f = fdopen(fd, "w");
    if (f == nullptr) std::abort();
    std::fputs(LOOP_PROGRAM, f);
    std::fclose(f);
    return std::string(name);
  }();
  return path.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  if (in == nullptr || out == nullptr) std::abort();
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    frameMessage(in, R"({"seq":1,"type":"request","command":"initialize","arguments":{}})");
    frameMessage(in, R"({"seq":2,"type":"request","command":"launch","arguments":{"program":"p",)"
                     R"("initialValues":"1=30","shownRegisters":"1,2=dva,3=<b>&","limit":500}})");
    frameLines(in, input, 64);
  } else {
    std::fwrite(input.data(), 1, input.size(), in);
  }
  std::rewind(in);
  serveDebugAdapter(in, out, DapServerOptions{programPath(), 2000});

  std::rewind(out);
  MessageReader reader{out};
  std::string body, error;
  for (int64_t seq = 1;; ++seq) {
    ReadStatus status = readMessage(reader, body, error);
    if (status == ReadStatus::End) break;
    if (status != ReadStatus::Message) std::abort();
    nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded() || message.value("seq", int64_t{0}) != seq) std::abort();
  }
  std::fclose(in);
  std::fclose(out);
  return 0;
}
