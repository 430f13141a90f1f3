#include "craftedLabels.h"

#include <cstdint>
#include <unordered_map>

#include "machine/limits.h"

namespace {

const char CHARS[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
constexpr int N_CHARS = 37;
constexpr uint64_t P = LABEL_BUCKETS;

}  // namespace

// Names are A + B + "z", with A five characters and B two. The chain index of
// a name is (h(A) * 255^3 + h(B + "z")) mod P, so for each A the B that puts
// it into the target chain is looked up among all B by their part; a fixed
// last character then fixes the secondary hash too.
std::vector<std::string> craftedLabelNames(size_t n) {
  std::unordered_multimap<uint64_t, std::string> tails;
  for (int i = 0; i < N_CHARS; ++i)
    for (int j = 0; j < N_CHARS; ++j) {
      uint64_t h = (static_cast<uint64_t>(CHARS[i]) * 255 * 255 +
                    static_cast<uint64_t>(CHARS[j]) * 255 + 'z') %
                   P;
      tails.emplace(h, std::string{CHARS[i], CHARS[j], 'z'});
    }
  // 255^3 shares the factor 9 with P, so a chain reached this way must agree
  // with some tail modulo 9: the tail of "aa" itself is one.
  const uint64_t shift = 255ull * 255 * 255 % P;
  const uint64_t target = (uint64_t{'a'} * 255 * 255 + uint64_t{'a'} * 255 + 'z') % P;
  std::vector<std::string> names;
  std::string a = "aaaaa";
  int idx[5] = {};
  while (names.size() < n) {
    uint64_t h = 0;
    for (char c : a) h = (h * 255 + static_cast<unsigned char>(c)) % P;
    uint64_t need = (target + P - h * shift % P) % P;
    auto [first, last] = tails.equal_range(need);
    for (auto it = first; it != last && names.size() < n; ++it) names.push_back(a + it->second);
    // The next A: the first character a letter or '_', the others any.
    for (int k = 4; k >= 0; --k) {
      int limit = k == 0 ? 26 : N_CHARS;
      if (++idx[k] < limit) {
        a[static_cast<size_t>(k)] = CHARS[idx[k]];
        break;
      }
      idx[k] = 0;
      a[static_cast<size_t>(k)] = CHARS[0];
    }
  }
  return names;
}
