#pragma once

#include <string>
#include <string_view>

// Outside text for a message at a terminal: printable ASCII as it is, every
// other byte (control bytes, a BOM, UTF-8) as \xNN.
std::string escapedText(std::string_view text);

// A user's text as a message repeats it: printable ASCII, other bytes as \xNN,
// cut after 40 characters with "...".
std::string echoed(std::string_view text);
