/*
 * Holds copies of page images in a least-recently-used set bounded by bytes_: keep() drops the
 * oldest entries until a new image fits, find() moves a hit to the newest end, and clear() drops
 * all. Entries sit in one vector, chained both ways by index; forget() puts an entry on a free
 * chain linked through older, which keep() reuses before growing the vector.
 */
#include "datafile/retained_pages.h"

#include <utility>

namespace orvel::datafile {

void RetainedPages::unlink(uint32_t index) {
  Entry& e = entries_[index];
  (e.older == kNone ? oldest_ : entries_[e.older].newer) = e.newer;
  (e.newer == kNone ? newest_ : entries_[e.newer].older) = e.older;
}

void RetainedPages::link_newest(uint32_t index) {
  Entry& e = entries_[index];
  e.older = newest_;
  e.newer = kNone;
  (newest_ == kNone ? oldest_ : entries_[newest_].newer) = index;
  newest_ = index;
}

void RetainedPages::forget(uint32_t index) {
  Entry& e = entries_[index];
  unlink(index);
  index_.erase(e.address);
  bytes_ -= e.cost;
  --count_;
  e.image = Bytes{};  // the memory held is what is counted
  e.older = free_;
  e.newer = kNone;
  free_ = index;
}

void RetainedPages::keep(int32_t address, const Bytes& image) {
  if (const uint32_t* held = index_.find(address)) forget(*held);
  // For example an image of 4000 bytes costs 4000 plus sizeof(Entry) plus 32; a cost above the
  // whole budget is refused before anything is evicted.
  size_t cost = sizeof(Entry) + 4 * sizeof(uint64_t) + image.size();
  if (cost > budget_) return;
  while (bytes_ + cost > budget_) forget(oldest_);

  uint32_t index = free_;
  if (index == kNone) {
    index = uint32_t(entries_.size());
    entries_.emplace_back();
  } else {
    // Takes the head of the free chain.
    free_ = entries_[index].older;
  }
  Entry& e = entries_[index];
  e.address = address;
  e.cost = cost;
  e.checked = false;
  e.image.assign(image.begin(), image.end());  // an empty buffer: capacity is the size
  link_newest(index);
  index_.set(address, index);
  bytes_ += cost;
  ++count_;
}

const Bytes* RetainedPages::find(int32_t address, bool* checked) {
  const uint32_t* held = index_.find(address);
  if (!held) return nullptr;
  uint32_t index = *held;
  if (index != newest_) {
    unlink(index);
    link_newest(index);
  }
  if (checked) *checked = entries_[index].checked;
  return &entries_[index].image;
}

void RetainedPages::mark_checked(int32_t address) {
  if (const uint32_t* held = index_.find(address)) entries_[*held].checked = true;
}

void RetainedPages::clear() {
  if (entries_.empty()) return;
  entries_.clear();
  index_.clear();
  oldest_ = newest_ = free_ = kNone;
  bytes_ = 0;
  count_ = 0;
}

}  // namespace orvel::datafile
