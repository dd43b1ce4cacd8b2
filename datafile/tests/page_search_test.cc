#include "datafile/page_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "datafile/record_tree.h"

namespace orvel::datafile {
namespace {

// Keys over a small alphabet with zero bytes, sharing long prefixes and being prefixes of
// one another: where the index's eight bytes and their zero padding are tested hardest.
Bytes random_key(std::mt19937& rng, size_t shared) {
  Bytes key(shared, 7);
  size_t length = shared + rng() % 14;
  while (key.size() < length) key.push_back(uint8_t(rng() % 3));
  return key;
}

TEST(PageSearchTest, AnswersAsThePlainSearchesDo) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    std::set<Bytes> keys;
    const size_t shared = rng() % 12;
    const size_t count = 1 + rng() % 60;
    while (keys.size() < count) keys.insert(random_key(rng, shared));
    Page page;
    if (round % 2 == 0) page.contents.records.push_back(Record{});  // the left edge
    for (const Bytes& k : keys) {
      if (k.empty()) continue;
      Record r;
      r.bytes = k;
      r.key_length = uint16_t(k.size());
      page.contents.records.push_back(r);
    }
    page.serial = uint64_t(round) + 1;
    std::vector<Bytes> probes(keys.begin(), keys.end());
    for (int p = 0; p < 40; ++p) probes.push_back(random_key(rng, rng() % 2 ? shared : rng() % 4));
    probes.push_back({});
    for (const Bytes& probe : probes) {
      KeyView key(probe.data(), probe.size());
      ASSERT_EQ(search_page(&page, key, false), last_at_or_below(page.contents, key))
          << "round " << round;
      ASSERT_EQ(search_page(&page, key, true), last_below(page.contents, key)) << "round " << round;
    }
    // A change of the records with a new serial is seen.
    page.contents.records.pop_back();
    page.serial += 1000;
    for (const Bytes& probe : probes) {
      KeyView key(probe.data(), probe.size());
      ASSERT_EQ(search_page(&page, key, false), last_at_or_below(page.contents, key));
    }
  }
}

}  // namespace
}  // namespace orvel::datafile
