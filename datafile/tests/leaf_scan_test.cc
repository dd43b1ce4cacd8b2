/*
 * Checks scan_leaf_image against a full load_page_image of the same image. For random leaves it
 * compares the record each of the four LeafTarget lookups returns, with the checked flag off and
 * on. For damaged images it compares the corruption check numbers the two paths raise.
 * loaded_answer and scanned_answer turn both paths into an optional Record, and check_of turns a
 * thrown CorruptionError into its check number, or 0 when nothing is thrown. random_leaf builds
 * its inputs with build_page_image, so each image starts well formed.
 */
#include "datafile/leaf_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "datafile/byte_order.h"
#include "datafile/corruption.h"
#include "datafile/page_image.h"
#include "datafile/record_tree.h"
#include "datafile/tests/leaf_answer.h"

namespace orvel::datafile {
namespace {

// What a load of the whole page answers, the model the scan must agree with.
std::optional<Record> loaded_answer(const PageImage& image, KeyView key, LeafTarget target) {
  // The whole page is decoded first and the answer is picked from its records by the test helper,
  // so the scan is judged against the load path and not against itself.
  PageContents page;
  load_page_image(image.bytes.data(), image.bytes.size(), image.size_class, &page);
  return testing::loaded_leaf_answer(page, key, target);
}

std::optional<Record> scanned_answer(const PageImage& image, KeyView key, LeafTarget target,
                                     bool checked = false) {
  Record out;
  if (!scan_leaf_image(image.bytes.data(), image.bytes.size(), image.size_class, key, target,
                       &out, checked)) {
    // A false return means no record meets the target; mapping it to nullopt lets it compare equal
    // to an empty loaded answer.
    return std::nullopt;
  }
  return out;
}

// Only CorruptionError is caught; any other exception passes through and fails the test, and 0
// stands for no corruption raised.
int check_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const CorruptionError& e) {
    return e.check();
  }
  return 0;
}

// Leaves of records that look like the file's: keys sharing long prefixes, data with runs
// (compressed images) or without (stored ones), key lengths that change within a page, the
// sentinel first.
PageImage random_leaf(std::mt19937& rng, bool with_runs) {
  PageContents page;
  // The empty sentinel record goes first, so each key added after it must compare above the empty
  // key.
  page.records.push_back(Record{});
  size_t count = 1 + rng() % 40;
  Bytes key = {0, 0, 0, 1};
  for (size_t k = 0; k < count; ++k) {
    // Lengths run from 4 to 73; growing keeps the old bytes and appends zeros, shrinking cuts the
    // tail.
    key.resize(4 + rng() % 70);
    // From a random position at 4 or later, the tail is rewritten with bytes 0 to 2, so
    // neighbouring keys share long prefixes; a start past the end leaves the key unchanged apart
    // from the increment below.
    for (size_t i = 4 + rng() % 60; i < key.size(); ++i) key[i] = uint8_t(rng() % 3);
    ++key.back();  // ascending: the key grows at its end or changes after a shared part
    // A key that did not come out above the previous one is skipped, so the records stay strictly
    // ascending and a page may hold fewer than count records.
    if (compare_keys(KeyView(key.data(), key.size()), page.records.back().key()) <= 0) continue;
    Bytes data(rng() % 300);
    // With runs, byte i is i / 40, giving runs of 40 equal bytes; otherwise i * 7 + k changes at
    // every byte.
    for (size_t i = 0; i < data.size(); ++i) data[i] = with_runs ? uint8_t(i / 40) : uint8_t(i * 7 + k);
    page.records.push_back(make_record(KeyView(key.data(), key.size()),
                                       KeyView(data.data(), data.size())));
  }
  page.size_estimate = size_estimate_of(page);
  return build_page_image(page);
}

TEST(LeafScanTest, FindsWhatALoadedPageFindsForEveryTargetAndKey) {
  std::mt19937 rng(20261212);
  for (int round = 0; round < 300; ++round) {
    PageImage image = random_leaf(rng, round % 2 == 0);
    PageContents page;
    load_page_image(image.bytes.data(), image.bytes.size(), image.size_class, &page);
    // Every key of the page, and keys between, before and after them.
    std::vector<Bytes> probes = {{}, {0, 0, 0, 1}, {0xFF}};
    for (const Record& r : page.records) {
      Bytes k(r.key().begin(), r.key().end());
      probes.push_back(k);
      // The first half of a key, such as 4 bytes of a 9-byte key, probes between or before the
      // stored keys.
      probes.emplace_back(k.begin(), k.begin() + ptrdiff_t(k.size() / 2));
      // Appending a zero gives a key above k that still has k as its prefix.
      k.push_back(0);
      probes.push_back(k);
    }
    for (const Bytes& probe : probes) {
      KeyView key(probe.data(), probe.size());
      for (LeafTarget target : {LeafTarget::kLastAtOrBelow, LeafTarget::kFirstAbove,
                                LeafTarget::kLastBelow, LeafTarget::kFirst}) {
        const std::optional<Record> loaded = loaded_answer(image, key, target);
        ASSERT_EQ(scanned_answer(image, key, target), loaded)
            << "round " << round << " target " << int(target);
        ASSERT_EQ(scanned_answer(image, key, target, true), loaded)
            << "checked image, round " << round << " target " << int(target);
      }
    }
  }
}

TEST(LeafScanTest, DamagedImagesFailWithTheChecksOfALoad) {
  std::mt19937 rng(7);
  // A compressed image has a stored size at byte 4 below the uncompressed size at byte 6.
  auto is_compressed = [](const PageImage& image) {
    return load_u16_le(image.bytes.data() + 4) < load_u16_le(image.bytes.data() + 6);
  };
  const Bytes key = {0, 0, 0, 1, 1};
  for (int page = 0; page < 12; ++page) {
    // Compressed and stored images alike.
    PageImage image = random_leaf(rng, page % 3 != 0);
    while (page % 3 != 0 && !is_compressed(image)) image = random_leaf(rng, true);
    // Each byte is set to each of four values; a value equal to the one already there leaves the
    // image intact, and both sides then report 0.
    for (size_t at = 0; at < image.bytes.size(); ++at) {
      for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0x81), uint8_t(0xFF)}) {
        PageImage damaged = image;
        damaged.bytes[at] = value;
        int load = check_of([&] {
          PageContents contents;
          load_page_image(damaged.bytes.data(), damaged.bytes.size(), damaged.size_class,
                          &contents);
        });
        int scan = check_of([&] {
          Record out;
          scan_leaf_image(damaged.bytes.data(), damaged.bytes.size(), damaged.size_class,
                          KeyView(key.data(), key.size()), LeafTarget::kLastAtOrBelow, &out);
        });
        // Byte 12 holds the level, so any nonzero value turns the leaf into an inner page, which
        // the scan rejects with its own check.
        if (at == 12 && value != 0) {
          EXPECT_EQ(scan, 1403) << "an inner page where a leaf belongs";
        } else {
          // Everywhere else the scan must fail with the same check as a load, or not fail when the
          // load does not.
          ASSERT_EQ(scan, load) << "page " << page << " byte " << at << " set to " << int(value);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvel::datafile
