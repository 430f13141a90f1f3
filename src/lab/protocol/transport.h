#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Framed messages over byte streams, as the language server and the debug
// adapter both frame them: header lines ended by CR LF, a blank line, then
// exactly Content-Length bytes of body (JSON, which this layer does not read).

enum class ReadStatus {
  Message,    // body holds one message
  End,        // the stream ended between messages
  Malformed,  // error says why; the reader has skipped past the bad frame
};

struct MessageReader {
  std::FILE* in = nullptr;
  // A body longer than this is refused (and skipped), so that a header
  // claiming terabytes cannot make the server allocate them.
  size_t maxBody = size_t{256} << 20;
};

// Reads the next message. Header names are compared ignoring letter case and
// headers other than Content-Length (Content-Type) are ignored; a bare LF ends
// a header line as well as CR LF. A frame without a usable Content-Length, or
// one whose body ends early, is Malformed: the caller answers it and reads on.
ReadStatus readMessage(MessageReader& reader, std::string& body, std::string& error);

// Writes one message with its Content-Length header and flushes. False when the
// stream would not take it.
bool writeMessage(std::FILE* out, const std::string& body);
