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
  // Bytes read from in's descriptor and not yet taken, from at on. A stream
  // with a descriptor is read through it, past stdio, so that inputWaiting
  // can tell what is left; one without (fmemopen) is read with getc.
  std::string buffer{};
  size_t at = 0;
};

// Reads the next message. Header names are compared ignoring letter case and
// headers other than Content-Length (Content-Type) are ignored; a bare LF ends
// a header line as well as CR LF. A frame without a usable Content-Length, or
// one whose body ends early, is Malformed: the caller answers it and reads on.
ReadStatus readMessage(MessageReader& reader, std::string& body, std::string& error);

// Whether bytes of a further message have already arrived: taken into the
// reader and not yet framed, or waiting on the descriptor (its end too), so
// that a read would not wait. A stream without a descriptor always has.
bool inputWaiting(MessageReader& reader);

// Writes one message with its Content-Length header and flushes. False when the
// stream would not take it.
bool writeMessage(std::FILE* out, const std::string& body);
