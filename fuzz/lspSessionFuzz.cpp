// Arbitrary input to plavec-lab lsp: in the first mode each input line is
// framed as one message body behind initialize and the opening of a document
// (so the fuzzer reaches the requests on it), in the other the bytes are the
// raw stream. The server must answer without crashing or hanging, and
// everything it writes must be framed JSON-RPC 2.0.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  if (in == nullptr || out == nullptr) std::abort();
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    frameMessage(in, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
    frameMessage(in, R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                     R"({"uri":"u","version":1,"text":"zanka: sbn r1, r1, 1, konec\nsbn r9, -1, 0, zanka\n)"
                     R"(konec: sbn r2, r1, 0\n\tsbm r300\n"}}})");
    frameLines(in, input, 64);
  } else {
    std::fwrite(input.data(), 1, input.size(), in);
  }
  std::rewind(in);
  serveLanguageServer(in, out, true);

  std::rewind(out);
  MessageReader reader{out};
  std::string body, error;
  for (;;) {
    ReadStatus status = readMessage(reader, body, error);
    if (status == ReadStatus::End) break;
    if (status != ReadStatus::Message) std::abort();
    nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded() || message.value("jsonrpc", "") != "2.0") std::abort();
  }
  std::fclose(in);
  std::fclose(out);
  return 0;
}
