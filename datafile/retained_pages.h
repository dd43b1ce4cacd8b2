// The decoded contents of unchanged pages that the page cache has let go, kept so that a
// page needed again is neither read nor decoded again.
//
// The page cache keeps only a few dozen unchanged pages; a page it trims moves here, keyed
// by its address, and moves back when it is loaded again, so each page lives in one of the
// two at a time. The contents are good only while the file holds what they were decoded
// from: the owner clears everything when the header shows a commit (another program's or
// its own), when changes are discarded, and keeps nothing while it has uncommitted changes
// or reads through a journal. The memory held is bounded; the least recently kept pages go
// first. Not thread-safe.
//
// Every lookup of a page the cache does not hold comes here, so the entries sit in one
// array, chained oldest to newest by index, and are found through an open-addressing table
// of entry indices: a keep or a take touches a few adjacent words instead of chasing list
// and hash nodes scattered over the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "datafile/page_image.h"

namespace orvel::datafile {

class RetainedPages {
 public:
  static constexpr size_t kDefaultBudget = size_t(64) << 20;

  explicit RetainedPages(size_t budget = kDefaultBudget) : budget_(budget) {}
  RetainedPages(const RetainedPages&) = delete;
  RetainedPages& operator=(const RetainedPages&) = delete;

  // Keeps the contents of the page at address, replacing any kept before. *contents is left
  // holding the record buffers of a page let go to make room, or nothing, so that the
  // caller can load another page into them instead of allocating anew; contents too large
  // for the budget stay where they are.
  void keep(int32_t address, PageContents* contents);
  // Moves the kept contents of the page at address into out and forgets them; false when
  // none are kept.
  bool take(int32_t address, PageContents* out);
  void clear();

  size_t size() const { return count_; }
  size_t bytes() const { return bytes_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Entry {
    int32_t address = 0;
    uint32_t older = kNone;  // also the link of the chain of free entries
    uint32_t newer = kNone;
    size_t cost = 0;
    PageContents contents;
  };

  static size_t cost_of(const PageContents& contents);
  size_t home_slot(int32_t address) const;
  // The slot of the table that holds address, or the empty slot where it would go.
  size_t slot_of(int32_t address) const;
  void grow_table();
  // Unlinks the entry, removes it from the table and puts it on the free chain; its
  // contents are left for the caller to move out.
  void forget(uint32_t entry);

  size_t budget_;
  size_t bytes_ = 0;
  size_t count_ = 0;
  std::vector<Entry> entries_;
  std::vector<uint32_t> table_;  // entry index + 1, or 0 for an empty slot; size a power of 2
  int table_shift_ = 64;         // 64 - log2 of the table's size
  uint32_t oldest_ = kNone;
  uint32_t newest_ = kNone;
  uint32_t free_ = kNone;
};

}  // namespace orvel::datafile
