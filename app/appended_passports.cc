/*
 * Maps fixed-length byte values to record numbers with an open-addressed table that probes
 * linearly. Values sit end to end in values_, record numbers run parallel in records_, and each
 * slot of slots_ packs a hash tag with an index into both. add doubles the table before each
 * insertion would fill more than half of it, and rehash reinserts every stored value. clear keeps
 * the table's size.
 */
#include "app/appended_passports.h"

#include <algorithm>
#include <cstring>

namespace orvel::app {

AppendedPassports::AppendedPassports(size_t value_length, size_t capacity, size_t expected)
    : value_length_(value_length), capacity_(capacity) {
  // No more than capacity values are ever stored, so a larger estimate is not used; with 0 the
  // table stays empty until the first add.
  expected = std::min(expected, capacity);
  if (expected == 0) return;
  // For example, expected 1000 gives 2048 slots: 1024 is less than 2000, so it doubles once.
  size_t slots = kMinSlots;
  while (slots < 2 * expected) slots *= 2;
  rehash(slots);
  values_.reserve(expected * value_length_);
  records_.reserve(expected);
}

// Eight bytes at a time, each word mixed in by a multiply, the rest byte by byte; then mixed
// so that the low bits the table uses depend on all.
uint64_t AppendedPassports::hash(const uint8_t* value) const {
  uint64_t h = 0x9E3779B97F4A7C15u;
  size_t i = 0;
  for (; i + 8 <= value_length_; i += 8) {
    uint64_t word;
    std::memcpy(&word, value + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  }
  for (; i < value_length_; ++i) h = (h ^ value[i]) * 0x100000001B3u;
  return h ^ (h >> 29);
}

// Termination relies on a free slot existing, which add's growth keeps true; slots_ must not be
// empty.
size_t AppendedPassports::slot_of(const uint8_t* value, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash >> 32;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint64_t held = slots_[slot];
    if (held == 0) return slot;
    if ((held >> 32) == tag) {
      // The slot's low half holds index + 1.
      size_t index = size_t(uint32_t(held)) - 1;
      if (std::memcmp(values_.data() + index * value_length_, value, value_length_) == 0) {
        return slot;
      }
    }
  }
}

void AppendedPassports::rehash(size_t slots) {
  slots_.assign(slots, 0);
  for (uint32_t i = 0; i < records_.size(); ++i) {
    const uint8_t* value = values_.data() + size_t(i) * value_length_;
    uint64_t h = hash(value);
    slots_[slot_of(value, h)] = (h >> 32 << 32) | (i + 1);
  }
}

std::optional<uint32_t> AppendedPassports::find(const datafile::Bytes& value) const {
  // With nothing added, slots_ can still be empty, so the probe is skipped.
  if (records_.empty() || value.size() != value_length_) return std::nullopt;
  uint64_t held = slots_[slot_of(value.data(), hash(value.data()))];
  if (held == 0) return std::nullopt;
  return records_[uint32_t(held) - 1];
}

void AppendedPassports::add(const datafile::Bytes& value, uint32_t record) {
  if (full() || value.size() != value_length_) return;
  // For example, 1024 slots holding 512 values: the 513th needs 1026 > 1024 slots, so the table
  // grows to 2048.
  if (2 * (records_.size() + 1) > slots_.size()) {
    rehash(slots_.empty() ? kMinSlots : 2 * slots_.size());
  }
  uint64_t h = hash(value.data());
  size_t slot = slot_of(value.data(), h);
  // A value already present keeps its first record.
  if (slots_[slot] != 0) return;
  slots_[slot] = (h >> 32 << 32) | (records_.size() + 1);
  values_.insert(values_.end(), value.begin(), value.end());
  records_.push_back(record);
}

void AppendedPassports::clear() {
  values_.clear();
  records_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);  // sized for as many again
}

}  // namespace orvel::app
