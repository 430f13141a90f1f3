/*
 * Finds and creates labels by name, ignoring ASCII case. A lookup hashes the name to a chain,
 * walks its first CHAIN_WALK entries and, when more follow, asks the keyed index for the rest. New
 * labels go to the head of the chain, which pushes one entry out of the walk's reach, so creation
 * also hands that entry to the index. The chains own the labels; the index only points at them.
 */
#include "machine/LabelTable.h"

#include <cstring>
#include <random>
#include <type_traits>

namespace {

// Bytes of 128 and up pass through unchanged and non-negative, which keeps the remainders in
// hashWith non-negative.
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

namespace {

uint64_t rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

void sipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13) ^ v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16) ^ v2;
  v0 += v3;
  v3 = rotl(v3, 21) ^ v0;
  v2 += v1;
  v1 = rotl(v1, 17) ^ v2;
  v2 = rotl(v2, 32);
}

// SipHash-1-3 of the name with ASCII letters folded to lower case, under key.
uint64_t keyedHash(const char* name, const uint64_t key[2]) {
  // Eight spare zero bytes let the last block be read whole: a 10-character name takes bytes 0..7,
  // then bytes 8..15, of which only two are set.
  unsigned char bytes[MAX_LABEL_LEN + 8] = {};
  size_t len = 0;
  for (; name[len] != 0 && len < MAX_LABEL_LEN; ++len)
    bytes[len] = static_cast<unsigned char>(lowerAscii(static_cast<unsigned char>(name[len])));
  uint64_t v0 = key[0] ^ 0x736f6d6570736575u, v1 = key[1] ^ 0x646f72616e646f6du;
  uint64_t v2 = key[0] ^ 0x6c7967656e657261u, v3 = key[1] ^ 0x7465646279746573u;
  size_t blocks = len / 8;
  for (size_t b = 0; b <= blocks; ++b) {
    uint64_t m = 0;
    for (int i = 7; i >= 0; --i) m = (m << 8) | bytes[b * 8 + static_cast<size_t>(i)];
    if (b == blocks) m |= static_cast<uint64_t>(len) << 56;  // the last block holds the length
    v3 ^= m;
    sipRound(v0, v1, v2, v3);
    v0 ^= m;
  }
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) sipRound(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

// Linear probing; it ends because insert keeps at least half the slots empty, and it needs a
// non-zero capacity, since the mask is capacity - 1.
LabelTable::Index::Slot* LabelTable::Index::slotOf(const char* name, uint64_t hash) const {
  size_t mask = capacity - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot* slot = &slots[i];
    if (slot->label == nullptr ||
        (slot->hash == hash && equalsIgnoringCase(slot->label->name, name)))
      return slot;
  }
}

Label* LabelTable::Index::lookup(const char* name) const {
  return slotOf(name, keyedHash(name, key))->label;
}

void LabelTable::Index::insert(Label* label) {
  if (capacity == 0) {
    std::random_device random;
    for (uint64_t& k : key) k = (static_cast<uint64_t>(random()) << 32) ^ random();
  }
  // With 1024 slots, 512 entries fit and the 513th (2 * 513 > 1024) doubles the table first.
  if (2 * (count + 1) > capacity) {
    size_t bigger = capacity == 0 ? 1024 : 2 * capacity;
    std::unique_ptr<Slot[]> old = std::move(slots);
    size_t oldCapacity = capacity;
    slots.reset(new Slot[bigger]());
    capacity = bigger;
    // The key stays the same, so the stored hashes serve again; slots and capacity are already the
    // new ones, as slotOf probes those.
    for (size_t i = 0; i < oldCapacity; ++i)
      if (old[i].label != nullptr) *slotOf(old[i].label->name, old[i].hash) = old[i];
  }
  uint64_t hash = keyedHash(label->name, key);
  *slotOf(label->name, hash) = Slot{hash, label};
  // Counted without a check for a label already present: find passes each one just once, as it
  // leaves the walk.
  ++count;
}

LabelTable::Buckets::Buckets()
    : pages(new std::unique_ptr<Label*[]>[(LABEL_BUCKETS + PAGE - 1) / PAGE]) {}

Label*& LabelTable::Buckets::at(size_t b) {
  std::unique_ptr<Label*[]>& page = pages[b / PAGE];
  // The () nulls the new heads, which find and the destructor read as empty chains.
  if (!page) page.reset(new Label*[PAGE]());
  return page[b % PAGE];
}

LabelTable::LabelTable() : size(LABEL_BUCKETS) {}

LabelTable::~LabelTable() {
  // The pages that hold a chain, not every head: a small table goes quickly.
  for (int32_t p = 0; p < (size + Buckets::PAGE - 1) / Buckets::PAGE; ++p) {
    const std::unique_ptr<Label*[]>& page = buckets.pages[static_cast<size_t>(p)];
    if (!page) continue;
    for (int32_t b = 0; b < Buckets::PAGE; ++b) {
      Label* l = page[static_cast<size_t>(b)];
      while (l != nullptr) {
        Label* next = l->next;
        delete l;
        l = next;
      }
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
    // Uses the h1 just updated and not the previous h2, so the final h2 depends only on the final
    // h1 and the last character.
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
  Label* last = nullptr;  // the last entry walked
  int walked = 0;
  for (Label* l = buckets[static_cast<size_t>(h1)]; l != nullptr && walked < CHAIN_WALK; l = l->next, ++walked) {
    if (l->hash2 == h2 && equalsIgnoringCase(l->name, name)) return l;
    last = l;
  }
  // The rest of a long chain is in the index.
  bool longChain = walked == CHAIN_WALK && last->next != nullptr;
  // More than CHAIN_WALK entries mean that an earlier creation filled the index, so its capacity
  // is not 0 here.
  if (longChain) {
    if (Label* l = index.lookup(name)) return l;
  }
  if (!create) return nullptr;
  Label* l = new Label;
  std::strncpy(l->name, name, MAX_LABEL_LEN);
  l->name[MAX_LABEL_LEN] = 0;
  l->hash2 = h2;
  Label*& head = buckets.at(static_cast<size_t>(h1));
  l->next = head;
  head = l;
  // The entry that was last in reach of the walk now stands one further down.
  if (walked == CHAIN_WALK) index.insert(last);
  return l;
}
