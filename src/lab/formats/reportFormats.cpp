/*
 * Escapes outside text for CSV, TAP, YAML, XML, Markdown and HTML. Each escaper starts from
 * validUtf8's result, markdownLineText by way of markdownText, and can then go byte by byte: the
 * bytes of a multi-byte character are all 0x80 or above, so none is mistaken for an ASCII
 * character to escape. The functions share no state, and a text should pass through one of them
 * once, since a second pass would escape the escapes.
 */
#include "lab/formats/reportFormats.h"

#include <cstdio>
#include <string_view>

#include "lab/common/utf8.h"

std::string validUtf8(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8Length(s, i);
    // Length 0 means no valid character starts here; stepping one byte gives each such byte its
    // own '?' and keeps the loop moving.
    if (n == 0) {
      out += '?';
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

std::string csvField(const std::string& raw) {
  std::string s = validUtf8(raw);
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  // For example, a"b becomes "a""b".
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string tapText(const std::string& raw) {
  std::string out;
  for (char c : validUtf8(raw)) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f)
      out += ' ';
    else if (c == '#')
      out += "\\#";
    else
      out += c;
  }
  return out;
}

std::string yamlString(const std::string& raw) {
  std::string out = "\"";
  for (char c : validUtf8(raw)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      // A line feed becomes \x0a: four characters and the terminator, which fit in buf.
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string xmlText(const std::string& raw) {
  std::string out, s = validUtf8(raw);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    unsigned char u = static_cast<unsigned char>(c);
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are valid UTF-8 but no XML characters.
    if (u == 0xef && s.compare(i + 1, 1, "\xbf") == 0 && i + 2 < s.size() &&
        (s[i + 2] == '\xbe' || s[i + 2] == '\xbf')) {
      // One '?' stands for all three bytes: i moves by 2 here and by 1 in the loop header.
      out += '?';
      i += 2;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += '?';
        else
          out += c;
    }
  }
  return out;
}

std::string markdownText(const std::string& raw) {
  std::string out;
  for (char c : validUtf8(raw)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (u < 0x20 || u == 0x7f)
      out += ' ';
    else if (std::string_view("\\`*_[]|~").find(c) != std::string_view::npos) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string markdownLineText(const std::string& raw) {
  // Control bytes are blanks from here on, so a leading tab or line end is caught by the test for
  // a blank.
  std::string s = markdownText(raw);
  if (s.empty()) return s;
  // A blank as a character reference: the line then starts with text, not
  // with the indent of a code block.
  if (s[0] == ' ') return "&#32;" + s.substr(1);
  if (std::string_view("#-+=").find(s[0]) != std::string_view::npos) return "\\" + s;
  // The count of leading digits: 0 when there are none, npos when nothing else follows. "12. x"
  // gives 2 and becomes "12\. x".
  size_t digits = s.find_first_not_of("0123456789");
  if (digits > 0 && digits != std::string::npos && (s[digits] == '.' || s[digits] == ')'))
    s.insert(digits, 1, '\\');
  return s;
}

// The apostrophe passes unchanged, so an attribute that holds the result needs double quotes.
std::string htmlText(const std::string& raw) {
  std::string out;
  for (char c : validUtf8(raw)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else if (u < 0x20 || u == 0x7f)
      out += ' ';
    else
      out += c;
  }
  return out;
}
