#pragma once

#include <cstdint>
#include <memory>

#include "machine/limits.h"

// One label: its name as first written, and the instruction it stands on.
struct Label {
  char name[MAX_LABEL_LEN + 1] = {};  // zero-terminated, letter case as first looked up
  int32_t inst = -1;                  // index of the defining instruction; -1 until defined
  int32_t hash2 = 0;                  // secondary hash of name, compared before the text
  Label* next = nullptr;              // next entry of the same chain
};

// Hash table of labels with one chain per bucket, newest entry first. Names are
// matched without regard to ASCII letter case. The table owns every entry, and
// entries never move, so pointers to them stay valid as long as the table lives.
struct LabelTable {
  // The chain heads, nullptr for an empty chain, in pages of PAGE heads that
  // are allocated when a label first falls into them: a table costs memory
  // in proportion to its labels, not LABEL_BUCKETS heads.
  struct Buckets {
    static constexpr int32_t PAGE = 256;
    std::unique_ptr<std::unique_ptr<Label*[]>[]> pages;

    Buckets();
    // The head of chain b.
    Label* operator[](size_t b) const {
      const std::unique_ptr<Label*[]>& page = pages[b / PAGE];
      return page ? page[b % PAGE] : nullptr;
    }
    // The head of chain b, to be set.
    Label*& at(size_t b);
  } buckets;
  int32_t size;  // number of buckets, LABEL_BUCKETS

  // A second index, for the entries that stand deep in a long chain. The chain
  // hash is fixed and known, so names can be crafted to share one chain, and
  // lookups that walked all of it would make loading such a source quadratic.
  // A lookup walks only the first CHAIN_WALK entries of a chain; every entry
  // further down is also in this index, which hashes with a key drawn when it
  // is first needed, so no source can aim at it. Ordinary sources, whose
  // chains are short, never use it. Open-addressed, grown by doubling.
  static constexpr int CHAIN_WALK = 8;
  struct Index {
    struct Slot {
      uint64_t hash;  // the keyed hash of label's name, compared before the name
      Label* label;   // nullptr for an empty slot
    };
    std::unique_ptr<Slot[]> slots;
    size_t capacity = 0;  // a power of two, or 0 before the first entry
    size_t count = 0;
    uint64_t key[2] = {};

    // The slot where the entry of name, whose keyed hash is hash, is, or the
    // empty slot where it would go.
    Slot* slotOf(const char* name, uint64_t hash) const;
    // The entry of name, or nullptr.
    Label* lookup(const char* name) const;
    void insert(Label* label);
  } index;

  LabelTable();
  ~LabelTable();
  LabelTable(const LabelTable&) = delete;
  LabelTable& operator=(const LabelTable&) = delete;

  // The bucket index h1 and the secondary hash h2 of name, both in 0..size-1.
  void hashName(const char* name, int32_t& h1, int32_t& h2) const;

  // The entry whose name equals name regardless of case. When there is none,
  // creates one (inst -1, name copied as given) if create is true, else returns
  // nullptr. name must be a valid label name of at most MAX_LABEL_LEN characters.
  Label* find(const char* name, bool create);
};
