#include "machine/LabelTable.h"

#include <cstring>
#include <type_traits>

namespace {

int lowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = lowerAscii(static_cast<unsigned char>(*a));
    int cb = lowerAscii(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

}  // namespace

LabelTable::LabelTable() : buckets(new Label*[LABEL_BUCKETS]()), size(LABEL_BUCKETS) {}

LabelTable::~LabelTable() {
  for (int32_t b = 0; b < size; ++b) {
    Label* l = buckets[b];
    while (l != nullptr) {
      Label* next = l->next;
      delete l;
      l = next;
    }
  }
}

namespace {

template <typename Modulus>
void hashWith(const char* name, Modulus size, int32_t& h1, int32_t& h2) {
  h1 = 0;
  h2 = 0;
  for (const char* p = name; *p != 0; ++p) {
    int a = lowerAscii(static_cast<unsigned char>(*p));
    h1 = (h1 * 255 + a) % size;
    h2 = (h1 * 123 + a) % size;
  }
}

}  // namespace

void LabelTable::hashName(const char* name, int32_t& h1, int32_t& h2) const {
  // The size is always LABEL_BUCKETS; as a constant, the two remainders per
  // character compile to multiplications instead of divisions.
  if (size == LABEL_BUCKETS)
    hashWith(name, std::integral_constant<int32_t, LABEL_BUCKETS>(), h1, h2);
  else
    hashWith(name, size, h1, h2);
}

Label* LabelTable::find(const char* name, bool create) {
  int32_t h1, h2;
  hashName(name, h1, h2);
  for (Label* l = buckets[h1]; l != nullptr; l = l->next)
    if (l->hash2 == h2 && equalsIgnoringCase(l->name, name)) return l;
  if (!create) return nullptr;
  Label* l = new Label;
  std::strncpy(l->name, name, MAX_LABEL_LEN);
  l->name[MAX_LABEL_LEN] = 0;
  l->hash2 = h2;
  l->next = buckets[h1];
  buckets[h1] = l;
  return l;
}
