#include "machine/LabelTable.h"

#include <gtest/gtest.h>

#include <string>

TEST(LabelTable, HashValues) {
  struct Row {
    const char* name;
    int32_t h1, h2;
  } rows[] = {
      {"abc", 31443, 66942}, {"ABC", 31443, 66942}, {"a", 97, 12028},
      {"A", 97, 12028},      {"_", 95, 11780},      {"", 0, 0},
  };
  LabelTable t;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int32_t h1 = -1, h2 = -1;
    t.hashName(r.name, h1, h2);
    EXPECT_EQ(h1, r.h1);
    EXPECT_EQ(h2, r.h2);
  }
}

TEST(LabelTable, FindIgnoresCaseAndKeepsFirstSpelling) {
  LabelTable t;
  EXPECT_EQ(t.find("Loop", false), nullptr);
  EXPECT_EQ(t.find("Loop", false), nullptr);  // a failed lookup adds nothing

  Label* l = t.find("LoOp", true);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->name, "LoOp");
  EXPECT_EQ(l->inst, -1);
  EXPECT_EQ(t.find("loop", true), l);
  EXPECT_EQ(t.find("LOOP", false), l);
  EXPECT_STREQ(l->name, "LoOp");

  // Only A..Z fold: "[" (0x5b) is not the upper case of "{" (0x7b).
  EXPECT_NE(t.find("x[", true), t.find("x{", true));

  std::string twenty(MAX_LABEL_LEN, 'z');
  Label* longest = t.find(twenty.c_str(), true);
  EXPECT_EQ(std::string(longest->name), twenty);
}

TEST(LabelTable, SharedBucketHoldsNewestFirst) {
  // aby and uaa share bucket 31465 with different secondary hashes; aaajq and
  // acnaq share bucket 52118 and, ending in the same letter, secondary hash 9539,
  // so only the text comparison tells them apart.
  LabelTable t;
  int32_t h1, h2, g1, g2;
  t.hashName("aaajq", h1, h2);
  t.hashName("ACNAQ", g1, g2);
  ASSERT_EQ(h1, g1);
  ASSERT_EQ(h2, g2);

  Label* aby = t.find("aby", true);
  Label* uaa = t.find("uaa", true);
  EXPECT_EQ(t.buckets[31465], uaa);
  EXPECT_EQ(uaa->next, aby);
  EXPECT_NE(aby->hash2, uaa->hash2);

  Label* first = t.find("aaajq", true);
  Label* second = t.find("ACNAQ", true);
  EXPECT_NE(first, second);
  EXPECT_EQ(t.buckets[52118], second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->hash2, 9539);
  EXPECT_EQ(second->hash2, 9539);
  EXPECT_EQ(t.find("AAAJQ", false), first);
  EXPECT_EQ(t.find("acnaq", false), second);
}
