// The images of pages read from the file, kept so that a page needed again after the page
// cache has let it go is decoded from memory instead of being read again.
//
// The page cache keeps only a few dozen decoded leaves. Every image the owner reads from the
// file is also kept here, keyed by its page's address, up to a bounded number of bytes; the
// least recently used images go first. Images rather than decoded pages: an image is
// several times smaller than its records in memory, so many more pages fit in the same
// memory, and decoding one into a page object the cache has just let go writes to memory
// that is still in the processor's caches, where a decoded page kept for long is not.
//
// The images are good only while the file holds them: the owner clears everything when the
// header shows a commit (another program's or its own), when changes are discarded, and
// keeps nothing while it has uncommitted changes or reads through a journal.
//
// The entries sit in one array, chained oldest to newest by index, and are found through
// an address map of entry indices. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "datafile/address_map.h"
#include "datafile/record.h"

namespace orvel::datafile {

class RetainedPages {
 public:
  // Enough for the leaves that fetches by one key reach in a directory of a million
  // passports (the data pages and that key's leaves, about 110 MiB of images), so that a warm
  // directory is not read from the file again; a system call costs more than searching an
  // image.
  static constexpr size_t kDefaultBudget = size_t(128) << 20;

  explicit RetainedPages(size_t budget = kDefaultBudget) : budget_(budget) {}
  RetainedPages(const RetainedPages&) = delete;
  RetainedPages& operator=(const RetainedPages&) = delete;

  // Keeps a copy of the image of the page at address, replacing any kept before; an image
  // larger than the budget is not kept.
  void keep(int32_t address, const Bytes& image);
  // The image kept for the page at address, now the most recently used, or null. Valid
  // until the next keep() or clear(). *checked, when given, tells whether mark_checked()
  // was called for this image.
  const Bytes* find(int32_t address, bool* checked = nullptr);
  // Notes that the image kept for address passed every check of a load, so that a search
  // of the same bytes need not check all of them again. Nothing when none is kept.
  void mark_checked(int32_t address);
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
    bool checked = false;
    Bytes image;
  };

  void unlink(uint32_t entry);
  void link_newest(uint32_t entry);
  // Unlinks the entry, removes it from the map and puts it on the free chain.
  void forget(uint32_t entry);

  size_t budget_;
  size_t bytes_ = 0;
  size_t count_ = 0;
  std::vector<Entry> entries_;
  AddressMap<uint32_t> index_;  // address -> entry
  uint32_t oldest_ = kNone;
  uint32_t newest_ = kNone;
  uint32_t free_ = kNone;
};

}  // namespace orvel::datafile
