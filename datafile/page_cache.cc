/*
 * Keeps the decoded pages in three rings with sentinel heads plus an address index: unchanged
 * pages by last access, changed pages by order of change, and kept inner pages by order of
 * keeping. Each move between rings is a detach, which unlinks the page and lowers its ring's
 * count, then a link_before at the most recent end, with the new ring's count raised. Dropped
 * pages are deleted or, up to kSparePages of them, reset and held for page_for_loading().
 */
#include "datafile/page_cache.h"

#include <atomic>

namespace orvel::datafile {

// Every page in the cache is in exactly one ring and in the address index; the rings own
// them.

uint64_t PageCache::next_serial() {
  // One counter for the whole process, and the first serial is 1, so the 0 of a new Page is never
  // issued.
  static std::atomic<uint64_t> serials{0};
  return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

PageCache::PageCache() {
  for (Page* ring : {&unchanged_ring_, &changed_ring_, &kept_ring_}) {
    ring->ring_prev_ = ring;
    ring->ring_next_ = ring;
  }
}

PageCache::~PageCache() {
  drop_all();
}

void PageCache::unlink(Page* page) {
  page->ring_prev_->ring_next_ = page->ring_next_;
  page->ring_next_->ring_prev_ = page->ring_prev_;
  page->ring_prev_ = page->ring_next_ = nullptr;
}

void PageCache::link_before(Page* ring, Page* page) {
  page->ring_next_ = ring;
  page->ring_prev_ = ring->ring_prev_;
  ring->ring_prev_->ring_next_ = page;
  ring->ring_prev_ = page;
}

// A kept page also has changed false, so kept_ must be tested first or the unchanged count would
// drop for it.
void PageCache::detach(Page* page) {
  unlink(page);
  if (page->kept_) {
    page->kept_ = false;
    --kept_count_;
  } else if (page->changed) {
    --changed_count_;
  } else {
    --unchanged_count_;
  }
}

void PageCache::forget_address(Page* page) {
  Page* const* held = by_address_.find(page->address);
  // Another page may hold this address by now, after rekey() or an insert at the same address, and
  // its entry must stay.
  if (held && *held == page) by_address_.erase(page->address);
}

Page* PageCache::find(int32_t address) const {
  Page* const* held = by_address_.find(address);
  return held ? *held : nullptr;
}

Page* PageCache::insert(std::unique_ptr<Page> owned) {
  Page* page = owned.release();
  page->created = clock_;
  page->last_access = clock_;
  page->serial = next_serial();
  by_address_.set(page->address, page);
  if (page->changed) {
    link_before(&changed_ring_, page);
    ++changed_count_;
  } else {
    link_before(&unchanged_ring_, page);
    ++unchanged_count_;
  }
  return page;
}

void PageCache::touch(Page* page) {
  // Changed pages keep the order they were changed in, and touching one leaves the clock and its
  // access count as they are.
  if (page->changed) return;
  detach(page);
  link_before(&unchanged_ring_, page);
  ++unchanged_count_;
  page->last_access = ++clock_;
  ++page->access_count;
}

void PageCache::mark_changed(Page* page) {
  page->serial = next_serial();
  if (page->changed) return;
  detach(page);
  page->changed = true;
  link_before(&changed_ring_, page);
  ++changed_count_;
}

void PageCache::mark_written(Page* page) {
  if (!page->changed) return;
  detach(page);
  page->changed = false;
  page->has_image = false;
  page->image = PageImage{};
  link_before(&unchanged_ring_, page);
  ++unchanged_count_;
  page->last_access = ++clock_;
}

void PageCache::rekey(Page* page, int32_t address) {
  forget_address(page);
  page->address = address;
  page->serial = next_serial();
  by_address_.set(address, page);
}

void PageCache::drop(Page* page) {
  forget_address(page);
  detach(page);
  std::unique_ptr<Page> owned(page);
  if (spare_.size() < kSparePages) {
    // The records are moved out and back across the reset, so their buffers serve the next load.
    std::vector<Record> records = std::move(page->contents.records);
    *page = Page{};
    page->contents.records = std::move(records);
    spare_.push_back(std::move(owned));
  }
}

std::unique_ptr<Page> PageCache::page_for_loading(size_t records) {
  if (spare_.empty()) return std::make_unique<Page>();
  // The spare whose record count is nearest: data pages and key pages hold records of very
  // different counts and sizes, and a page of the same kind fits without new buffers.
  auto distance = [records](const std::unique_ptr<Page>& p) {
    size_t n = p->contents.records.size();
    return n > records ? n - records : records - n;
  };
  auto best = spare_.begin();
  for (auto it = spare_.begin(); it != spare_.end(); ++it) {
    // Example: with spares of 3 and 200 records and a request for 180, the distances are 177 and
    // 20, so the 200-record page is taken.
    if (distance(*it) < distance(*best)) best = it;
  }
  std::unique_ptr<Page> page = std::move(*best);
  *best = std::move(spare_.back());
  spare_.pop_back();
  return page;
}

void PageCache::drop_all() {
  for (Page* ring : {&unchanged_ring_, &changed_ring_, &kept_ring_}) {
    while (ring->ring_next_ != ring) drop(ring->ring_next_);
  }
}

void PageCache::trim() {
  while (unchanged_count_ >= kMinUnchanged) {
    Page* lru = unchanged_ring_.ring_next_;
    uint64_t n = unchanged_count_;
    uint64_t idle = clock_ - lru->last_access;
    uint64_t age = clock_ - lru->created;
    // Example with n = 50 and clock 1000: a least recently used page created at 200 and last used
    // at 900 has idle 100 against 4 x (800 / 50) = 64, so it goes. Had it been used at 950, idle
    // would be 50 and trimming would stop. At 100 pages or more it goes whatever its idle time.
    if (n < kMaxUnchanged && idle < 4 * (age / n)) return;
    if (lru->contents.level == 0) {
      drop(lru);
      continue;
    }
    detach(lru);
    lru->kept_ = true;
    link_before(&kept_ring_, lru);
    // Once one more page arrives beyond kKeptInnerPages, the oldest kept page is dropped.
    if (++kept_count_ > kKeptInnerPages) drop(kept_ring_.ring_next_);
  }
}

std::vector<Page*> PageCache::changed_pages() const {
  std::vector<Page*> pages;
  pages.reserve(changed_count_);
  for (Page* p = changed_ring_.ring_next_; p != &changed_ring_; p = p->ring_next_) {
    pages.push_back(p);
  }
  return pages;
}

}  // namespace orvel::datafile
