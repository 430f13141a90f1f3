#pragma once

#include <string>
#include <string_view>

// Texts from outside (file names, lists, messages) made safe for the report
// formats that plavec-lab writes. Bytes that are not valid UTF-8 become '?',
// so every result is valid UTF-8.

// A CSV field: quoted, with quotes doubled, when it holds a comma, a quote or
// a line end.
std::string csvField(const std::string& s);

// Text on a TAP test line: line ends and other control bytes but TAB become
// blanks and '#' (which starts a directive there) becomes "\#".
std::string tapText(const std::string& s);

// A YAML scalar in double quotes, with '\' and '"' escaped and control
// characters written as \xHH.
std::string yamlString(const std::string& s);

// XML character data or attribute text: & < > " ' escaped; the characters
// that XML 1.0 does not allow (control characters but TAB, LF and CR, U+FFFE,
// U+FFFF) become '?'.
std::string xmlText(const std::string& s);

// Markdown inline text: characters that mark up are escaped with '\', and
// < > & written as entities, line ends and other control bytes as blanks.
std::string markdownText(const std::string& s);

// markdownText for a text that starts a line (a list item's, say): a leading
// '#', '-', '+' or '=', digits with '.' or ')', or a blank, which would start
// a heading, a list or a code block there, is escaped too ('>', which would
// start a quote, is an entity already).
std::string markdownLineText(const std::string& s);

// HTML text, for raw HTML in Markdown (where '\' escapes nothing): & < > "
// as entities, line ends and other control bytes as blanks.
std::string htmlText(const std::string& s);

// s with every byte that is not part of valid UTF-8 replaced by '?'.
std::string validUtf8(const std::string& s);
