#include "datafile/retained_pages.h"

#include <utility>

namespace orvel::datafile {

// Fibonacci hashing: the top bits of the product, so that consecutive page addresses spread
// over the whole table.
size_t RetainedPages::home_slot(int32_t address) const {
  return size_t((uint64_t(uint32_t(address)) * 0x9E3779B97F4A7C15u) >> table_shift_);
}

size_t RetainedPages::slot_of(int32_t address) const {
  size_t mask = table_.size() - 1;
  size_t slot = home_slot(address);
  while (table_[slot].entry != 0 && table_[slot].address != address) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

// The table stays at most half full, so that a probe ends after a slot or two.
void RetainedPages::grow_table() {
  std::vector<Slot> old = std::move(table_);
  table_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
  table_shift_ = old.empty() ? 58 : table_shift_ - 1;
  for (const Slot& held : old) {
    if (held.entry != 0) table_[slot_of(held.address)] = held;
  }
}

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

  // Backward-shift removal: each later entry of the probe run moves into the hole when its
  // home slot does not lie between the hole and it, so no probe ever stops short.
  size_t mask = table_.size() - 1;
  size_t hole = slot_of(e.address);
  for (size_t next = (hole + 1) & mask; table_[next].entry != 0; next = (next + 1) & mask) {
    size_t home = home_slot(table_[next].address);
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      table_[hole] = table_[next];
      hole = next;
    }
  }
  table_[hole] = Slot{};

  bytes_ -= e.cost;
  --count_;
  e.image = Bytes{};  // the memory held is what is counted
  e.older = free_;
  e.newer = kNone;
  free_ = index;
}

void RetainedPages::keep(int32_t address, const Bytes& image) {
  if (!table_.empty()) {
    size_t slot = slot_of(address);
    if (table_[slot].entry != 0) forget(table_[slot].entry - 1);
  }
  size_t cost = sizeof(Entry) + 2 * sizeof(Slot) + image.size();
  if (cost > budget_) return;
  while (bytes_ + cost > budget_) forget(oldest_);
  if (2 * (count_ + 1) > table_.size()) grow_table();

  uint32_t index = free_;
  if (index == kNone) {
    index = uint32_t(entries_.size());
    entries_.emplace_back();
  } else {
    free_ = entries_[index].older;
  }
  Entry& e = entries_[index];
  e.address = address;
  e.cost = cost;
  e.image.assign(image.begin(), image.end());  // an empty buffer: capacity is the size
  link_newest(index);
  table_[slot_of(address)] = Slot{address, index + 1};
  bytes_ += cost;
  ++count_;
}

const Bytes* RetainedPages::find(int32_t address) {
  if (count_ == 0) return nullptr;
  const Slot& slot = table_[slot_of(address)];
  if (slot.entry == 0) return nullptr;
  uint32_t index = slot.entry - 1;
  if (index != newest_) {
    unlink(index);
    link_newest(index);
  }
  return &entries_[index].image;
}

void RetainedPages::clear() {
  if (entries_.empty()) return;
  entries_.clear();
  table_.clear();
  oldest_ = newest_ = free_ = kNone;
  bytes_ = 0;
  count_ = 0;
}

}  // namespace orvel::datafile
