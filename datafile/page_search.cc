#include "datafile/page_search.h"

#include <algorithm>
#include <cstring>

#include "datafile/byte_runs.h"
#include "datafile/record_tree.h"

namespace orvel::datafile {
namespace {

// Pages with fewer records are searched plainly: the index would not pay for itself.
constexpr size_t kIndexedRecords = 16;

// The eight bytes of key from at on, big-endian, zero beyond its end: their order as
// numbers is the order of the bytes.
uint64_t head_of(KeyView key, size_t at) {
  uint8_t bytes[8] = {};
  if (at < key.size()) std::memcpy(bytes, key.data() + at, std::min<size_t>(8, key.size() - at));
  uint64_t head = 0;
  for (uint8_t b : bytes) head = (head << 8) | b;
  return head;
}

// The words of the index that hold the prefix.
size_t prefix_words(size_t prefix) {
  return (prefix + 7) / 8;
}

void make_index(Page* page) {
  const std::vector<Record>& records = page->contents.records;
  const size_t n = records.size();
  page->search_first = records[0].key().empty() ? 1 : 0;
  KeyView low = records[page->search_first].key(), high = records[n - 1].key();
  const size_t prefix =
      common_prefix_length(low.data(), high.data(), std::min(low.size(), high.size()));
  page->search_prefix = uint16_t(prefix);
  // The prefix goes first, in the same array as the heads, so that the search reads no
  // record before it needs one.
  const size_t words = prefix_words(prefix);
  page->search_heads.assign(words + n, 0);
  std::memcpy(page->search_heads.data(), low.data(), prefix);
  uint64_t* heads = page->search_heads.data() + words;
  for (size_t k = page->search_first; k < n; ++k) heads[k] = head_of(records[k].key(), prefix);
  page->search_serial = page->serial;
}

}  // namespace

ptrdiff_t search_page(Page* page, KeyView key, bool strict) {
  const std::vector<Record>& records = page->contents.records;
  const size_t n = records.size();
  if (n < kIndexedRecords || key.empty()) {
    return strict ? last_below(page->contents, key) : last_at_or_below(page->contents, key);
  }
  const size_t words = prefix_words(page->search_prefix);
  if (page->search_serial != page->serial || page->search_heads.size() != words + n) {
    make_index(page);
  }

  // Against the prefix every indexed key starts with: below all of them, or above all.
  const size_t first = page->search_first;
  const size_t prefix = page->search_prefix;
  const uint64_t* index = page->search_heads.data();
  const size_t common = std::min(prefix, key.size());
  int order = common == 0 ? 0 : std::memcmp(key.data(), index, common);
  if (order < 0 || (order == 0 && key.size() < prefix)) {
    // An empty first key is below every key, the empty one included, but not strictly
    // below the empty key.
    return first == 1 && !(strict && key.empty()) ? 0 : -1;
  }
  if (order > 0) return ptrdiff_t(n) - 1;

  // Keys whose eight bytes are below the key's lie below it, above it above; among equal
  // ones the whole keys decide.
  const uint64_t head = head_of(key, prefix);
  const uint64_t* heads = index + prefix_words(prefix);
  size_t lo = size_t(std::lower_bound(heads + first, heads + n, head) - heads);
  size_t hi = size_t(std::upper_bound(heads + lo, heads + n, head) - heads);
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = compare_keys(records[mid].key(), key);
    if (strict ? c < 0 : c <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return ptrdiff_t(lo) - 1;
}

}  // namespace orvel::datafile
