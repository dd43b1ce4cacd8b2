#include "datafile/retained_pages.h"

#include <utility>

namespace orvel::datafile {
size_t RetainedPages::cost_of(const PageContents& contents) {
  size_t cost = sizeof(Entry) + 2 * sizeof(uint32_t) +  // the entry and its table slots
                contents.records.capacity() * sizeof(Record) +
                contents.children.capacity() * sizeof(int32_t);
  for (const Record& r : contents.records) cost += r.bytes.capacity();
  return cost;
}

// Fibonacci hashing: the top bits of the product, so that consecutive page addresses spread
// over the whole table.
size_t RetainedPages::home_slot(int32_t address) const {
  return size_t((uint64_t(uint32_t(address)) * 0x9E3779B97F4A7C15u) >> table_shift_);
}

size_t RetainedPages::slot_of(int32_t address) const {
  size_t mask = table_.size() - 1;
  size_t slot = home_slot(address);
  while (table_[slot] != 0 && entries_[table_[slot] - 1].address != address) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

// The table stays at most half full, so that a probe ends after a slot or two.
void RetainedPages::grow_table() {
  std::vector<uint32_t> old = std::move(table_);
  table_.assign(old.empty() ? 64 : 2 * old.size(), 0);
  table_shift_ = old.empty() ? 58 : table_shift_ - 1;
  for (uint32_t held : old) {
    if (held != 0) table_[slot_of(entries_[held - 1].address)] = held;
  }
}

void RetainedPages::forget(uint32_t index) {
  Entry& e = entries_[index];
  (e.older == kNone ? oldest_ : entries_[e.older].newer) = e.newer;
  (e.newer == kNone ? newest_ : entries_[e.newer].older) = e.older;

  // Backward-shift removal: each later entry of the probe run moves into the hole when its
  // home slot does not lie between the hole and it, so no probe ever stops short.
  size_t mask = table_.size() - 1;
  size_t hole = slot_of(e.address);
  for (size_t next = (hole + 1) & mask; table_[next] != 0; next = (next + 1) & mask) {
    size_t home = home_slot(entries_[table_[next] - 1].address);
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      table_[hole] = table_[next];
      hole = next;
    }
  }
  table_[hole] = 0;

  bytes_ -= e.cost;
  --count_;
  e.older = free_;
  e.newer = kNone;
  free_ = index;
}

void RetainedPages::keep(int32_t address, PageContents* contents) {
  if (!table_.empty()) {
    size_t slot = slot_of(address);
    if (table_[slot] != 0) {
      uint32_t index = table_[slot] - 1;
      forget(index);
      entries_[index].contents = PageContents{};
    }
  }
  size_t cost = cost_of(*contents);
  if (cost > budget_) return;
  PageContents let_go;
  while (bytes_ + cost > budget_) {
    uint32_t index = oldest_;
    forget(index);
    let_go = std::move(entries_[index].contents);
    entries_[index].contents = PageContents{};
  }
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
  e.contents = std::move(*contents);
  e.older = newest_;
  e.newer = kNone;
  (newest_ == kNone ? oldest_ : entries_[newest_].newer) = index;
  newest_ = index;
  table_[slot_of(address)] = index + 1;
  *contents = std::move(let_go);
  bytes_ += cost;
  ++count_;
}

bool RetainedPages::take(int32_t address, PageContents* out) {
  if (count_ == 0) return false;
  size_t slot = slot_of(address);
  if (table_[slot] == 0) return false;
  uint32_t index = table_[slot] - 1;
  forget(index);
  *out = std::move(entries_[index].contents);
  entries_[index].contents = PageContents{};
  return true;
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
