/*
 * Exercises CharReader on short streams: words, numbers, line ends, look-ahead and push-back. The
 * table tests pair an input with the expected result and with the text that must remain. rest()
 * drains the reader after the call under test, so a row also fails when one character too many or
 * too few was consumed. SCOPED_TRACE adds the row's input to a failure message.
 */
#include "parse/CharReader.h"

#include <gtest/gtest.h>

#include <string>

#include "testUtil.h"

using namespace std::string_literals;

namespace {

// The rest of the stream, as the reader hands it out.
std::string rest(CharReader& r) {
  std::string s;
  // getCh gives bytes as 0 to 255 and the end as -1, so a NUL or 0xff byte does not end the loop.
  for (int c = r.getCh(); c >= 0; c = r.getCh()) s += static_cast<char>(c);
  return s;
}

}  // namespace

TEST(CharReader, ReadWord) {
  // Twenty characters fit. A 21st makes the call fail and is itself consumed: after "...rstu!x"
  // the 'u' is gone and "!x" remains. A NUL ends the word and is swallowed, whereas blanks, line
  // ends and stop characters stay unread. Inputs with a NUL need the s suffix, or the string would
  // end there. "\x0b" is split from "cd" because a hex escape would take in those letters as
  // digits.
  struct Row {
    std::string input;
    const char* stopChars;
    bool ok;
    std::string word;
    std::string after;  // what getCh returns next, to the end
  } rows[] = {
      {"label: sbn", ":", true, "label", ": sbn"},
      {"label: sbn", "", true, "label:", " sbn"},
      {"abcdefghijklmnopqrst x", "", true, "abcdefghijklmnopqrst", " x"},
      {"abcdefghijklmnopqrstu!x", "", false, "abcdefghijklmnopqrst", "!x"},
      {"abcdefghijklmnopqrstuvwxyz", "", false, "abcdefghijklmnopqrst", "vwxyz"},
      {" x", "", true, "", " x"},
      {":x", ":", true, "", ":x"},
      {"", "", true, "", ""},
      {"sbn", "", true, "sbn", ""},
      {"ab\0cd"s, "", true, "ab", "cd"},
      {"ab\0cd"s, ":", true, "ab", "cd"},
      {"\xe9\xff\x80 ", "", true, "\xe9\xff\x80", " "},
      {"ab\r\ncd", "", true, "ab", "\r\ncd"},
      {"ab\x0b"
       "cd",
       "", true, "ab",
       "\x0b"
       "cd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    CharReader r(streamOf(row.input));
    // Room for 20 characters and the terminating NUL.
    char word[21];
    EXPECT_EQ(r.readWord(word, 20, row.stopChars), row.ok);
    // The word is checked on failure too: it must hold the first 20 characters, terminated.
    EXPECT_EQ(std::string(word), row.word);
    EXPECT_EQ(rest(r), row.after);
  }
}

// Were bytes handed out as signed char, 0xff would become -1 and look like the end of the stream.
// The push-back must keep the two apart as well.
TEST(CharReader, HighBytesSurvivePushBack) {
  CharReader r(streamOf("\xe9\xff"));
  int c = r.getCh();
  EXPECT_EQ(c, 0xe9);
  r.putBack(c);
  EXPECT_EQ(r.getCh(), 233);
  c = r.getCh();
  r.putBack(c);
  EXPECT_EQ(r.getCh(), 255);
  EXPECT_EQ(r.getCh(), -1);
  r.putBack(-1);  // nothing pending: the stream is read again, still at its end
  EXPECT_EQ(r.getCh(), -1);
  EXPECT_TRUE(r.atEof());
}

// "\r\n" counts as one line end but "\n\r" as two, since only a '\n' right after a '\r' joins it.
// In "\r\r\n" the first '\r' stands alone and the second pairs up, which makes two.
TEST(CharReader, LineEnds) {
  // Each row: the input, then how many line ends skipEol consumes in a row,
  // and what is left after them.
  struct Row {
    std::string input;
    int lineEnds;
    std::string after;
  } rows[] = {
      {"\nx", 1, "x"},     {"\rx", 1, "x"}, {"\r\nx", 1, "x"}, {"\r", 1, ""},     {"\n\rx", 2, "x"},
      {"\r\r\nx", 2, "x"}, {"x", 0, "x"},   {"", 0, ""},       {"\n\n\n", 3, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    CharReader r(streamOf(row.input));
    int n = 0;
    while (r.skipEol()) ++n;
    EXPECT_EQ(n, row.lineEnds);
    EXPECT_EQ(rest(r), row.after);
  }
}

TEST(CharReader, LookAheadConsumesNothing) {
  CharReader r(streamOf("a\nb"));
  EXPECT_FALSE(r.atEol());
  EXPECT_FALSE(r.atEof());
  EXPECT_EQ(r.getCh(), 'a');
  EXPECT_TRUE(r.atEol());
  // Asked twice because the first look must leave the newline in place; the getCh that follows
  // still has to return it.
  EXPECT_TRUE(r.atEol());
  EXPECT_EQ(r.getCh(), '\n');
  EXPECT_FALSE(r.atEof());
  EXPECT_EQ(r.getCh(), 'b');
  EXPECT_FALSE(r.atEol());  // end of file is no line end
  EXPECT_TRUE(r.atEof());

  CharReader empty(streamOf(""));
  // The end is known before any read, unlike feof, which turns true only after a read has failed.
  EXPECT_TRUE(empty.atEof());
}

TEST(CharReader, SkipBlanks) {
  // skipBlanks reports the next character in c without consuming it. Tab, vertical tab, form feed
  // and space all count as blanks.
  int c = 0;
  CharReader r(streamOf("\t\x0b\x0c  x"));
  EXPECT_TRUE(r.skipBlanks(c));
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(r.getCh(), 'x');

  CharReader eol(streamOf("\r\n"));
  // False means that a line end comes next; the '\r' is left for the caller to read.
  EXPECT_FALSE(eol.skipBlanks(c));
  EXPECT_EQ(c, '\r');
  EXPECT_EQ(eol.getCh(), '\r');

  CharReader eof(streamOf("  "));
  // The end of the file is not a line end, so the result is true and c tells the difference with
  // -1.
  EXPECT_TRUE(eof.skipBlanks(c));
  EXPECT_EQ(c, -1);
  EXPECT_TRUE(eof.atEof());
}

TEST(CharReader, ReadInt) {
  // The start shared by all error reports, built from the line number 7 and the operand name
  // passed to readInt below.
  const std::string pre = "Napaka pri branju drugega operanda v 7. vrstici.  ";
  struct Row {
    std::string input;
    bool ok;
    int32_t value;       // when ok
    std::string report;  // when not
    // In "99999999999" nine digits still fit and the tenth overflows, so it is consumed and one
    // '9' of the eleven remains. A character that cannot start a number stays unread, but a '-'
    // before it is already gone: "- 1" leaves " 1". A leading '+' is refused here, although
    // parseIntSpan accepts it.
    std::string after;   // what is left to read (a failing digit is consumed)
  } rows[] = {
      {"2147483647", true, 2147483647, "", ""},
      {"-2147483648", true, -2147483647 - 1, "", ""},
      {"2147483648", false, 0, pre + "Stevilo je preveliko (overflow).\n", ""},
      {"21474836470", false, 0, pre + "Stevilo je preveliko (overflow).\n", ""},
      {"-2147483649", false, 0, pre + "Stevilo je premajhno (underflow).\n", ""},
      {"99999999999", false, 0, pre + "Stevilo je preveliko (overflow).\n", "9"},
      {"-99999999999", false, 0, pre + "Stevilo je premajhno (underflow).\n", "9"},
      {"007", true, 7, "", ""},
      {"-0", true, 0, "", ""},
      {std::string(30, '0') + "1", true, 1, "", ""},
      {"12,r3", true, 12, "", ",r3"},
      {"-5-3", true, -5, "", "-3"},
      {"", false, 0, pre + "Pricakoval bi stevilo, nasel sem EOF.\n", ""},
      {"-", false, 0, pre + "Pricakoval bi stevilo, nasel sem EOF.\n", ""},
      {"- 1", false, 0, pre + "Pricakoval bi stevilo, nasel sem znak 0x20.\n", " 1"},
      {"--1", false, 0, pre + "Pricakoval bi stevilo, nasel sem znak 0x2d.\n", "-1"},
      {"+1", false, 0, pre + "Pricakoval bi stevilo, nasel sem znak 0x2b.\n", "+1"},
      {"x", false, 0, pre + "Pricakoval bi stevilo, nasel sem znak 0x78.\n", "x"},
      {"\n", false, 0, pre + "Pricakoval bi stevilo, nasel sem znak 0x0a.\n", "\n"},
      {",5", false, 0, pre + "Pricakoval bi stevilo, nasel sem znak 0x2c.\n", ",5"},
      {"\xe9", false, 0, pre + "Pricakoval bi stevilo, nasel sem znak 0xe9.\n", "\xe9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    // A new capture for each row keeps one row's report out of the next comparison.
    Capture report;
    CharReader r(streamOf(row.input));
    // No row expects 12345, so a call that succeeds without storing its result is noticed.
    int32_t value = 12345;
    EXPECT_EQ(r.readInt(value, report.f, 7, "drugega operanda"), row.ok);
    // After a failure the value is not compared, so these rows set no rule for what it then holds.
    if (row.ok) {
      EXPECT_EQ(value, row.value);
    }
    // Rows that succeed expect an empty report, so a stray message fails them too.
    EXPECT_EQ(report.text(), row.report);
    EXPECT_EQ(rest(r), row.after);
  }
}

TEST(CharReaderDeathTest, SecondPushBackStops) {
  CharReader r(streamOf("ab"));
  // This fills the single push-back place with 'a', which is still unread when the next putBack
  // comes.
  r.putBack(r.getCh());
  // The pattern is matched against what the dying process writes to stderr, so it depends on the
  // wording of the condition checked in putBack.
  EXPECT_DEATH(r.putBack('x'), "putBackCh < 0");
}
