/*
 * Exercises PageCache through the calls the file makes: insert, find by address, touch to mark
 * use, trim, rekey, mark_changed and drop_all. The fixture's lookup trims, then finds or inserts,
 * then touches, so trimming happens just before a page is taken. The tests check the counts of
 * unchanged, changed and kept pages after each step, and which pages go first when a trim removes
 * some. They also check that rekey gives a page a new serial while a kept page that is touched
 * again keeps its own.
 */
#include "datafile/page_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvel::datafile {
namespace {

class PageCacheTest : public ::testing::Test {
 protected:
  // The cache owns the page after insert; the returned pointer is the cache's.
  Page* add(int32_t address) {
    auto page = std::make_unique<Page>();
    page->address = address;
    return cache_.insert(std::move(page));
  }
  // A lookup as the file does it: trim, find, touch.
  Page* lookup(int32_t address) {
    // The trim runs before the page is found or added, so a page loaded here is not counted
    // against that trim's limit; this is why a trim to 19 ends with 20 unchanged pages.
    cache_.trim();
    Page* p = cache_.find(address);
    if (!p) p = add(address);
    cache_.touch(p);
    return p;
  }

  PageCache cache_;
};

TEST_F(PageCacheTest, FindsPagesByAddressAcrossBuckets) {
  // The addresses include negative ones and are spaced apart, so the lookups cross buckets.
  for (int32_t a : {0, 100, 200, -1, -101, 7}) add(a);
  for (int32_t a : {0, 100, 200, -1, -101, 7}) {
    ASSERT_NE(cache_.find(a), nullptr) << a;
    EXPECT_EQ(cache_.find(a)->address, a);
  }
  EXPECT_EQ(cache_.find(300), nullptr);
  Page* p = cache_.find(100);
  uint64_t serial = p->serial;
  // After the move from 100 to 300 only the new address finds the page, and its serial differs
  // from the old one.
  cache_.rekey(p, 300);
  EXPECT_EQ(cache_.find(100), nullptr);
  EXPECT_EQ(cache_.find(300), p);
  EXPECT_NE(p->serial, serial) << "a moved page is not the page positions saw";
}

TEST_F(PageCacheTest, TrimsTo99ThenByTheAgeRule) {
  for (int32_t a = 0; a < 150; ++a) add(a);
  // An old hot page makes the clock run far ahead of the number of pages.
  for (int i = 0; i < 5000; ++i) cache_.touch(cache_.find(149));
  // Touching the pages in address order makes 0 the least recently used and 149 the most recently
  // used.
  for (int32_t a = 0; a < 150; ++a) cache_.touch(cache_.find(a));
  ASSERT_EQ(cache_.unchanged_count(), 150u);
  // The lookup's trim cuts 150 pages to 99, dropping the 51 oldest, addresses 0 to 50.
  lookup(149);
  EXPECT_EQ(cache_.unchanged_count(), 99u)
      << "recently used pages stay once fewer than 100 are kept";
  EXPECT_EQ(cache_.find(50), nullptr) << "the least recently used went first";
  EXPECT_NE(cache_.find(51), nullptr);

  // Pages left idle for long compared with their age go, but never below 20.
  for (int i = 0; i < 1000; ++i) cache_.touch(cache_.find(149));
  lookup(149);
  EXPECT_LT(cache_.unchanged_count(), 99u);
  EXPECT_GE(cache_.unchanged_count(), 20u);
  EXPECT_NE(cache_.find(149), nullptr);
  // After 100000 more touches every other page has been idle for long, so the lookup of the new
  // address 5000 trims down to 19 and then adds its page.
  for (int i = 0; i < 100000; ++i) cache_.touch(cache_.find(149));
  lookup(5000);
  EXPECT_EQ(cache_.unchanged_count(), 20u) << "19 kept, and the page loaded";
}

TEST_F(PageCacheTest, ChangedPagesAreNeverTrimmed) {
  std::vector<Page*> changed;
  for (int32_t a = 0; a < 130; ++a) {
    Page* p = add(a);
    // Every even address, 65 of the 130, is marked changed, and the vector records the order of
    // marking.
    if (a % 2 == 0) {
      cache_.mark_changed(p);
      changed.push_back(p);
    }
  }
  // 10000 lookups cycling over 300 new addresses force many trims, which the changed pages must
  // survive.
  for (int i = 0; i < 10000; ++i) lookup(1000 + i % 300);
  EXPECT_EQ(cache_.changed_count(), 65u);
  EXPECT_LT(cache_.unchanged_count(), 100u);
  EXPECT_EQ(cache_.changed_pages(), changed) << "in the order they were changed";
  for (Page* p : changed) EXPECT_EQ(cache_.find(p->address), p);
  cache_.drop_all();
  EXPECT_EQ(cache_.changed_count() + cache_.unchanged_count(), 0u);
}

TEST_F(PageCacheTest, InnerPagesLetGoAreKeptUpToTheLimitAndComeBackOnAccess) {
  const int32_t kInner = int32_t(PageCache::kKeptInnerPages) + 10;
  for (int32_t a = 0; a < kInner; ++a) {
    cache_.trim();
    Page* p = add(a);
    // Level 1 makes the page an inner one, which a trim sets aside among the kept pages, up to
    // kKeptInnerPages, instead of dropping it.
    p->contents.level = 1;
    cache_.touch(p);
  }
  // The 300 leaf lookups push the inner pages out of the unchanged set; the ten beyond the limit,
  // addresses 0 to 9, are dropped.
  for (int32_t a = 0; a < 300; ++a) lookup(100000 + a);  // leaves
  EXPECT_EQ(cache_.kept_count(), PageCache::kKeptInnerPages);
  EXPECT_EQ(cache_.find(9), nullptr) << "the least recently kept went first";
  Page* kept = cache_.find(10);
  ASSERT_NE(kept, nullptr) << "a kept page is still found";
  EXPECT_EQ(cache_.find(100000), nullptr) << "leaves are dropped";

  uint64_t serial = kept->serial;
  size_t unchanged = cache_.unchanged_count();
  // Touching a kept page moves it back among the unchanged pages, so the kept count falls by one
  // without a reload.
  cache_.touch(kept);
  EXPECT_EQ(cache_.kept_count(), PageCache::kKeptInnerPages - 1);
  EXPECT_EQ(cache_.unchanged_count(), unchanged + 1) << "back among the unchanged pages";
  EXPECT_EQ(kept->serial, serial) << "never dropped, so the same page";
  // Marking a kept page changed also takes it out of the kept set.
  cache_.mark_changed(cache_.find(11));
  EXPECT_EQ(cache_.kept_count(), PageCache::kKeptInnerPages - 2);
  EXPECT_EQ(cache_.changed_count(), 1u);

  cache_.drop_all();
  EXPECT_EQ(cache_.kept_count() + cache_.changed_count() + cache_.unchanged_count(), 0u);
  EXPECT_EQ(cache_.find(12), nullptr);
}

}  // namespace
}  // namespace orvel::datafile
