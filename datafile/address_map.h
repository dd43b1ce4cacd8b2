// A map from page addresses to values, for the lookups that every page access makes.
//
// Open addressing with linear probing in one array of address and value pairs, kept at most
// half full, so that a lookup reads a slot or two of contiguous memory instead of following
// the nodes of a general hash table. Addresses are spread by Fibonacci hashing, so that the
// consecutive addresses of a file's pages fill the table evenly. Removal shifts the rest of
// a probe run back, so no lookup ever stops short. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvel::datafile {

template <typename Value>
class AddressMap {
 public:
  // The value of address, or null.
  Value* find(int32_t address) {
    if (count_ == 0) return nullptr;
    Slot& slot = slots_[slot_of(address)];
    return slot.used ? &slot.value : nullptr;
  }
  const Value* find(int32_t address) const {
    return const_cast<AddressMap*>(this)->find(address);
  }

  // Sets the value of address, adding it when missing.
  void set(int32_t address, Value value) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    Slot& slot = slots_[slot_of(address)];
    if (!slot.used) ++count_;
    slot = Slot{address, true, value};
  }

  // Removes address; nothing when it is missing.
  void erase(int32_t address) {
    if (count_ == 0) return;
    size_t mask = slots_.size() - 1;
    size_t hole = slot_of(address);
    if (!slots_[hole].used) return;
    for (size_t next = (hole + 1) & mask; slots_[next].used; next = (next + 1) & mask) {
      // An entry moves into the hole when its home slot does not lie between the hole
      // and it.
      size_t home = home_slot(slots_[next].address);
      if (((next - home) & mask) >= ((next - hole) & mask)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = Slot{};
    --count_;
  }

  void clear() {
    slots_.clear();
    shift_ = kFirstShift;
    count_ = 0;
  }
  size_t size() const { return count_; }

 private:
  struct Slot {
    int32_t address = 0;
    bool used = false;
    Value value{};
  };
  static constexpr int kFirstShift = 58;  // 64 slots

  size_t home_slot(int32_t address) const {
    return size_t((uint64_t(uint32_t(address)) * 0x9E3779B97F4A7C15u) >> shift_);
  }
  // The slot that holds address, or the empty one where it would go.
  size_t slot_of(int32_t address) const {
    size_t mask = slots_.size() - 1;
    size_t slot = home_slot(address);
    while (slots_[slot].used && slots_[slot].address != address) slot = (slot + 1) & mask;
    return slot;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? size_t(1) << (64 - kFirstShift) : 2 * old.size(), Slot{});
    shift_ = old.empty() ? kFirstShift : shift_ - 1;
    for (const Slot& s : old) {
      if (s.used) slots_[slot_of(s.address)] = s;
    }
  }

  std::vector<Slot> slots_;  // a power of 2 in size
  int shift_ = kFirstShift;  // 64 - log2 of the size
  size_t count_ = 0;
};

}  // namespace orvel::datafile
