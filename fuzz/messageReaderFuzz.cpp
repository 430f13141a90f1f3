// Any bytes on a protocol server's standard input: the reader must return a
// message, a malformed frame or the end, never crash or run on without
// consuming the stream, and never keep a body over its limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lab/protocol/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::rewind(f);
  MessageReader reader{f, 512};
  std::string body, error;
  // Every read that is not the end consumes at least one byte.
  for (size_t reads = 0; reads <= size + 1; ++reads) {
    ReadStatus status = readMessage(reader, body, error);
    if (status == ReadStatus::End) break;
    if (status == ReadStatus::Message && body.size() > reader.maxBody) std::abort();
    if (status == ReadStatus::Malformed && error.empty()) std::abort();
    if (reads == size + 1) std::abort();
  }
  std::fclose(f);
  return 0;
}
