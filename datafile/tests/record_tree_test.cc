/*
 * Exercises the record tree through a TestFile: lookups, inserts, erases, overwrites, page splits,
 * the removal of emptied pages, positions that follow their record, and record stores over the
 * tree. The tests load pages through the file, starting from root_address() and going down an
 * inner page's children vector. In that vector, child k lies under the page's record k. Every tree
 * starts with a sentinel record whose key is empty; no lookup ever returns it. After changes,
 * commit_and_check commits and then requires the integrity check to report no problems.
 */
#include "datafile/record_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "datafile/byte_order.h"
#include "datafile/memo_store.h"
#include "datafile/page_image.h"
#include "datafile/tests/test_file.h"

namespace orvel::datafile {
namespace {

using testing::bytes_of;
using testing::check_of;
using testing::joined;
using testing::key_of;
using testing::make_record;
using testing::TestFile;

// Zero-padding to five digits makes byte order match numeric order for 0 to 99999: 7 gives
// "k00007", which sorts before "k00012" for 12.
std::string key_n(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "k%05d", i);
  return buf;
}

class RecordTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(t_.open(), kNoError); }

  // Each call asks the file for the root's address again and loads that page, so a call made after
  // inserts sees the root as it is then.
  Page* root() { return t_.file().load_page(t_.file().root_address()); }
  // Child k is the page under the inner page's record k; index 0 is the page under the sentinel.
  Page* child(Page* inner, size_t k) { return t_.file().load_page(inner->contents.children[k]); }
  // Any problems the check reports are joined into the failure message.
  void commit_and_check() {
    ASSERT_EQ(t_.file().commit(), kNoError);
    auto problems = t_.check();
    ASSERT_TRUE(problems.empty()) << joined(problems);
  }

  TestFile t_;
};

TEST_F(RecordTreeTest, NewFileHasARootLeafWithTheSentinelAtAddressZero) {
  Page* r = root();
  ASSERT_EQ(r->contents.records.size(), 1u);
  EXPECT_TRUE(r->contents.records[0].bytes.empty());
  // A page has a negative address until a commit gives it a place in the file.
  EXPECT_LT(r->address, 0) << "placed only by the first commit";
  t_.insert(make_record("a", 3));
  commit_and_check();
  EXPECT_EQ(t_.file().header().root(), 0);
  Bytes file = t_.bytes();
  ASSERT_GE(file.size(), 0x300u);
  EXPECT_EQ(std::string(file.begin() + 0x0E, file.begin() + 0x12), "hLvK");
  // The page's first four bytes hold its own file offset, in little-endian order.
  EXPECT_EQ(load_u32_le(file.data() + 0x200), 0x200u) << "the root leaf at file offset 0x200";
}

TEST_F(RecordTreeTest, FindsEqualBelowAndAbove) {
  for (const char* k : {"b", "d", "f"}) t_.insert(make_record(k, 2));
  auto k = [](const char* s) { return bytes_of(s); };
  Bytes d = k("d"), c = k("c"), b = k("b"), f = k("f"), empty;
  ASSERT_NE(t_.tree().find_equal(key_of(d)), nullptr);
  EXPECT_EQ(t_.tree().find_equal(key_of(c)), nullptr);
  EXPECT_EQ(t_.tree().find_last_below(key_of(d))->key(), key_of(b));
  EXPECT_EQ(t_.tree().find_last_below(key_of(c))->key(), key_of(b));
  // Only the sentinel lies below "b", and it is never returned.
  EXPECT_EQ(t_.tree().find_last_below(key_of(b)), nullptr) << "the sentinel is no record";
  EXPECT_EQ(t_.tree().find_first_above(key_of(d))->key(), key_of(f));
  EXPECT_EQ(t_.tree().find_first_above(key_of(f)), nullptr);
  // The empty key is the sentinel's own key, so the first record above it is the smallest real
  // one.
  EXPECT_EQ(t_.tree().find_first_above(key_of(empty))->key(), key_of(b));
}

TEST_F(RecordTreeTest, DuplicateMissingAndReadOnlyAreCorruptionChecks) {
  t_.insert(make_record("a", 1));
  // check_of returns the number of the corruption check that the call raises. Here the checks are
  // a duplicate insert, an erase of a missing key, and changes on a read-only open.
  EXPECT_EQ(check_of([&] { t_.insert(make_record("a", 5)); }), 706);
  EXPECT_EQ(check_of([&] { t_.erase("zz"); }), 780);
  t_.close();
  ASSERT_EQ(t_.open(platform::open_mode::kReadOnly | platform::open_mode::kDenyNone), kNoError);
  EXPECT_EQ(check_of([&] { t_.insert(make_record("b", 1)); }), 1194);
  EXPECT_EQ(check_of([&] { t_.erase("a"); }), 1203);
  EXPECT_EQ(check_of([&] { t_.file().issue_number(); }), 1163);
}

// Overwriting is a change in place for a record of the same lengths only; the store's
// replace falls back to erase and insert for anything else, and adds a missing record.
TEST_F(RecordTreeTest, OverwriteAndReplace) {
  for (int i = 0; i < 300; ++i) t_.insert(make_record(key_n(i), 40));
  commit_and_check();
  RecordTree& tree = t_.file().tree();
  TreeRecordStore store(&tree);
  const Bytes k150 = bytes_of(key_n(150)), k151 = bytes_of(key_n(151)), missing = bytes_of("m");
  // At 51 bytes a record, 300 records make the root an inner page. An overwrite of equal lengths
  // must leave that page's estimate as it was.
  const uint16_t estimate = root()->contents.size_estimate;
  EXPECT_TRUE(tree.overwrite(make_record(key_n(150), 40, 'y')));
  EXPECT_EQ(tree.find_equal(key_of(k150))->data(), key_of(Bytes(40, 'y')));
  EXPECT_EQ(root()->contents.size_estimate, estimate);
  // A different data length is refused and leaves the old record untouched.
  EXPECT_FALSE(tree.overwrite(make_record(key_n(151), 41, 'y')));
  // A missing key is refused, and overwrite does not add it.
  EXPECT_FALSE(tree.overwrite(make_record("m", 40)));
  EXPECT_EQ(tree.find_equal(key_of(k151))->data().size(), 40u);
  EXPECT_EQ(tree.find_equal(key_of(missing)), nullptr);

  // The length changes, so replace takes the erase-and-insert path.
  store.replace(make_record(key_n(151), 41, 'z'));
  store.replace(make_record("m", 3, 'z'));
  EXPECT_EQ(store.find_equal(key_of(k151))->data().size(), 41u);
  EXPECT_EQ(store.find_equal(key_of(missing))->data().size(), 3u);
  commit_and_check();
  t_.close();
  ASSERT_EQ(t_.open(platform::open_mode::kReadOnly | platform::open_mode::kDenyNone), kNoError);
  // An overwrite on a read-only open raises the same check as an insert.
  EXPECT_EQ(check_of([&] { t_.file().tree().overwrite(make_record(key_n(1), 40)); }), 1194);
}

TEST_F(RecordTreeTest, SmallRecordsSplitOnlyWhenTheEstimatePasses4096) {
  // 21 records of 100 bytes: estimate 18 + 21 x 105 = 2223, still one leaf.
  for (int i = 0; i < 21; ++i) t_.insert(make_record(key_n(i), 94));
  EXPECT_EQ(root()->contents.level, 0);
  EXPECT_EQ(root()->contents.records.size(), 22u);
  // The estimate is 13, plus 5 for the empty sentinel, plus 105 for each record: a 6-byte key, 94
  // bytes of data and 5 more.
  EXPECT_EQ(root()->contents.size_estimate, 13 + 5 + 21 * 105);
  int i = 21;
  // Inserts go on until the root becomes an inner page. Before each insert, the estimate must
  // still be within kSplitWhenCrowded.
  while (root()->contents.level == 0) {
    ASSERT_LE(root()->contents.size_estimate, kSplitWhenCrowded);
    t_.insert(make_record(key_n(i++), 94));
  }
  // After 38 records the estimate is 18 + 38 × 105 = 4008; the 39th takes it to 4113 and splits
  // the leaf, leaving i at 39.
  EXPECT_EQ(i, 39) << "the 39th record takes the estimate to 4113";
  commit_and_check();
}

TEST_F(RecordTreeTest, RootSplitKeepsTheAddressAndStartsWithTheEmptyKey) {
  t_.insert(make_record("a", 1));
  commit_and_check();
  int32_t root_address = t_.file().header().root();
  for (int i = 0; root()->contents.level == 0; ++i) t_.insert(make_record(key_n(i), 94));
  Page* r = root();
  EXPECT_EQ(r->address, root_address);
  EXPECT_EQ(r->contents.level, 1);
  // One record leads the left half with the empty key; the other is the separator for the right
  // half.
  ASSERT_EQ(r->contents.records.size(), 2u);
  EXPECT_TRUE(r->contents.records[0].bytes.empty());
  EXPECT_EQ(r->contents.records[1].total_length(), r->contents.records[1].key_length)
      << "separators are bare keys";
  commit_and_check();
  EXPECT_EQ(t_.file().header().root(), root_address);
  // The count is the record "a" plus the key_n records it took to split the root.
  EXPECT_EQ(t_.contents().size(), 40u);
}

TEST_F(RecordTreeTest, TwoLargeRecordsSplitIntoOnePageEach) {
  // Out of key order, so that the page splits in the middle.
  t_.insert(make_record("b", 8000, 'b'));
  t_.insert(make_record("a", 8000, 'a'));
  Page* r = root();
  ASSERT_EQ(r->contents.level, 1);
  ASSERT_EQ(r->contents.records.size(), 3u) << "the sentinel's page, a's page and b's page";
  // The last child holds "b" alone.
  EXPECT_EQ(child(r, 2)->contents.records.size(), 1u);
  EXPECT_EQ(child(r, 2)->contents.records[0].key(), key_of(bytes_of("b")));
  commit_and_check();
  // Records as long as fit a page alone.
  t_.insert(make_record("c", kSplitAlways - 13 - 5 - 1, 'c'));
  commit_and_check();
}

// Calls visit with the contents of every leaf of the tree, in key order.
void for_each_leaf(TestFile& t, const std::function<void(const PageContents&)>& visit) {
  std::function<void(int32_t)> walk = [&](int32_t address) {
    Page* page = t.file().load_page(address);
    if (page->contents.level == 0) {
      visit(page->contents);
      return;
    }
    std::vector<int32_t> children = page->contents.children;
    for (int32_t child : children) walk(child);
  };
  walk(t.file().root_address());
}

// Leaves of the tree in key order: their record counts and size estimates.
std::vector<std::pair<size_t, uint16_t>> leaves(TestFile& t) {
  std::vector<std::pair<size_t, uint16_t>> out;
  for_each_leaf(t, [&](const PageContents& leaf) {
    out.emplace_back(leaf.records.size(), leaf.size_estimate);
  });
  return out;
}

TEST_F(RecordTreeTest, InsertsInKeyOrderLeaveLeavesNearlyFullWithRoomToSpare) {
  // A run at the end of the tree, then a run between two records already there, which the
  // records after it keep following.
  for (int i = 0; i < 3000; i += 2) t_.insert(make_record(key_n(i), 40));
  t_.insert(make_record(key_n(5000), 40));
  for (int i = 3000; i < 4000; ++i) t_.insert(make_record(key_n(i), 40));
  commit_and_check();
  auto all = leaves(t_);
  ASSERT_GT(all.size(), 20u);
  // The cost of one record is a 6-byte key, 40 bytes of data and 5 more, as in the estimate.
  const size_t record_cost = 6 + 40 + 5;
  size_t off = 0;
  // The last leaf is left out: the run was still filling it.
  for (size_t k = 0; k + 1 < all.size(); ++k) {
    const size_t estimate = all[k].second;
    // A leaf counts as off when it is under three quarters of the limit or has no room for one
    // more record. With a limit of 4096, that means below 3072 or above 4045.
    if (4 * estimate < 3 * kSplitWhenCrowded || estimate + record_cost > kSplitWhenCrowded) ++off;
  }
  EXPECT_LE(off, 3u) << "only where a run begins or ends may a leaf be part full or full";

  // Out of order, pages split in the middle and are about two thirds full.
  TestFile shuffled;
  ASSERT_EQ(shuffled.open(), kNoError);
  // 7919 is prime and does not divide 4000, so i × 7919 mod 4000 gives each number from 0 to 3999
  // exactly once, in scattered order.
  for (int i = 0; i < 4000; ++i) shuffled.insert(make_record(key_n(i * 7919 % 4000), 40));
  // Scattered inserts must give at least a fifth more leaves than the ordered run.
  EXPECT_GT(leaves(shuffled).size(), all.size() * 6 / 5);
}

TEST_F(RecordTreeTest, InsertsInKeyOrderFillTheUnitsOfTheLeavesTheyLeaveBehind) {
  // Records of 60 bytes that do not compress: a leaf's image grows by about a quarter of a
  // unit with each, so a fixed share of records would leave half a unit unused on average.
  for (int i = 0; i < 6000; ++i) {
    Bytes data(60);
    for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(i * 31 + k * 7 + k / 5);
    t_.insert(make_record(bytes_of(key_n(i)), data));
  }
  commit_and_check();
  std::vector<size_t> unused;  // bytes of the last unit of each leaf's image, in key order
  for_each_leaf(t_, [&](const PageContents& leaf) {
    PageImage image = build_page_image(leaf);
    // The image's length, less the little-endian 16-bit value at offset 4 of the image.
    unused.push_back(image.bytes.size() - load_u16_le(image.bytes.data() + 4));
  });
  unused.pop_back();  // the leaf the run goes on in
  ASSERT_GT(unused.size(), 100u);
  size_t total = 0;
  for (size_t bytes : unused) {
    // Every leaf left behind keeps at least 24 bytes free in its last unit.
    EXPECT_GE(bytes, 24u) << "room for a small insert without a larger size class";
    total += bytes;
  }
  // The mean must stay under three eighths of a unit, below the half unit that a fixed share of
  // records would leave.
  EXPECT_LT(total / unused.size(), 3 * kPageUnit / 8);
}

TEST_F(RecordTreeTest, DeletingTheFirstRecordOfALeafReplacesItsSeparator) {
  for (int i = 0; i < 60; ++i) t_.insert(make_record(key_n(i), 94));
  Page* r = root();
  ASSERT_EQ(r->contents.level, 1);
  // The separator's key is copied into its own bytes because the test compares against it after
  // the erase has changed the root.
  Bytes second_first(r->contents.records[1].key().begin(), r->contents.records[1].key().end());
  std::string first_key(second_first.begin(), second_first.end());
  t_.erase(first_key);
  r = root();
  // The new separator is greater than the one removed.
  EXPECT_GT(compare_keys(r->contents.records[1].key(), key_of(second_first)), 0);
  // The separator equals the new first key of its child.
  EXPECT_EQ(r->contents.records[1].key(), child(root(), 1)->contents.records[0].key());
  commit_and_check();
}

TEST_F(RecordTreeTest, EmptiedLeavesAndInnerPagesLeaveTheTree) {
  // Enough records for three levels (long keys fill the inner pages); then delete all but a
  // few, which empties leaves and inner pages.
  const int n = 3000;
  // 100-byte keys let few separators fit on each inner page, so 3000 records reach three levels.
  auto long_key = [](int i) { return key_n(i) + std::string(94, 'p'); };
  for (int i = 0; i < n; ++i) t_.insert(make_record(long_key(i), 120));
  ASSERT_GE(root()->contents.level, 2);
  commit_and_check();
  // The data end with the tree full, for comparison after the erases.
  uint32_t full_end = t_.file().header().computed_data_end();
  for (int i = 5; i < n; ++i) {
    t_.erase(long_key(i));
    // Checks every 500 erases also cover the tree while pages are only partly emptied.
    if (i % 500 == 0) commit_and_check();
  }
  commit_and_check();
  EXPECT_EQ(t_.contents().size(), 5u);
  EXPECT_LT(t_.file().header().computed_data_end(), full_end / 10)
      << "freed slots are given back to the regions";
  Page* r = root();
  // Going down the leftmost edge, every inner page must have just its first record left.
  while (r->contents.level > 0) {
    EXPECT_EQ(r->contents.records.size(), 1u) << "only the left edge is left";
    r = child(r, 0);
  }
}

TEST_F(RecordTreeTest, PositionsFollowTheirRecordThroughChanges) {
  for (int i = 0; i < 10; ++i) t_.insert(make_record(key_n(i * 2), 10));
  TreePosition pos;
  Bytes k4 = bytes_of(key_n(4));
  ASSERT_NE(t_.tree().seek(&pos, key_of(k4)), nullptr);
  ASSERT_EQ(t_.tree().next(&pos)->key(), key_of(bytes_of(key_n(6))));
  // Key 7 lands on the same leaf as 6, which changes that page.
  t_.insert(make_record(key_n(7), 10));  // changes the page under the position
  EXPECT_EQ(t_.tree().current(&pos)->key(), key_of(bytes_of(key_n(6))));
  EXPECT_EQ(t_.tree().next(&pos)->key(), key_of(bytes_of(key_n(7))));
  for (int i = 100; i < 400; ++i) t_.insert(make_record(key_n(i), 40));  // splits
  ASSERT_EQ(t_.file().commit(), kNoError);
  // With the cache emptied, the position must find its record again from the file.
  t_.file().cache().drop_all();  // the position's page is no longer in memory
  EXPECT_EQ(t_.tree().previous(&pos)->key(), key_of(bytes_of(key_n(6))));
  t_.erase(key_n(6));
  EXPECT_EQ(t_.tree().current(&pos), nullptr) << "the record has gone";
  // The position still keeps the erased key, so next goes on from there.
  EXPECT_EQ(t_.tree().next(&pos)->key(), key_of(bytes_of(key_n(7))));
  Bytes k0 = bytes_of(key_n(0));
  ASSERT_NE(t_.tree().seek(&pos, key_of(k0)), nullptr);
  EXPECT_EQ(t_.tree().previous(&pos), nullptr) << "the sentinel is no record";
  // A failed previous leaves the position on its record.
  EXPECT_EQ(pos.key(), key_of(k0));
}

TEST_F(RecordTreeTest, RecordStoreGivesCopies) {
  TreeRecordStore store(&t_.tree());
  store.insert(make_record("m", 4, 'q'));
  auto r = store.find_equal(key_of(bytes_of("m")));
  ASSERT_TRUE(r.has_value());
  store.erase(key_of(bytes_of("m")));
  // The copy taken before the erase still holds its data.
  EXPECT_EQ(r->data(), key_of(Bytes(4, 'q')));
  EXPECT_FALSE(store.find_equal(key_of(bytes_of("m"))).has_value());
  // After the erase, only the sentinel lies below "z".
  EXPECT_FALSE(store.find_last_below(key_of(bytes_of("z"))).has_value());
  EXPECT_FALSE(store.find_first_above(key_of(Bytes())).has_value());
}

// The record kinds built over a RecordStore work over the tree, across a reopening.
TEST_F(RecordTreeTest, MemoChunksRoundTripThroughTheTree) {
  TreeRecordStore store(&t_.tree());
  MemoDecl blob;
  blob.flags = memo_flag::kBlob;
  Bytes value(50000);
  for (size_t i = 0; i < value.size(); ++i) value[i] = uint8_t(i * 7 / 3);
  // The two issued numbers become the slot's table and record number, which delete_memos uses.
  MemoSlot slot{t_.file().issue_number(), t_.file().issue_number(), 0};
  store_memo(store, slot, blob, false, key_of(value));
  commit_and_check();
  t_.reopen();
  TreeRecordStore reopened(&t_.tree());
  EXPECT_EQ(read_memo(reopened, slot, blob, false), value);
  delete_memos(reopened, slot.table, slot.record_number);
  commit_and_check();
  // The memo's chunks were the only records, so deleting them empties the file.
  EXPECT_TRUE(t_.contents().empty());
}

}  // namespace
}  // namespace orvel::datafile
