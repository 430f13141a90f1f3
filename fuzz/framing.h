#pragma once

#include <algorithm>
#include <cstdio>
#include <string_view>

// The protocol servers' fuzz targets frame their input as a client would.

inline void frameMessage(std::FILE* f, std::string_view body) {
  std::fprintf(f, "Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), f);
}

// Each line of input framed as one message body, at most maxMessages of them.
inline void frameLines(std::FILE* f, std::string_view input, int maxMessages) {
  for (int messages = 0; !input.empty() && messages < maxMessages; ++messages) {
    size_t end = std::min(input.find('\n'), input.size());
    frameMessage(f, input.substr(0, end));
    input.remove_prefix(std::min(end + 1, input.size()));
  }
}
