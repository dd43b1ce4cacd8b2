// The passports a batched import appended since the keys were last built, found by the
// encoded value of their series and number.
//
// A batched import appends new passports without their key entries and builds the keys in
// one sorted pass later, so until then the key that finds passports by series and number
// does not know them; this set does. Values all have one length (that of the key's
// encoding); each keeps the record number of the first passport appended with it. Memory
// is bounded by the capacity given: about the value length plus 20 bytes per passport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "datafile/record.h"

namespace orvel::app {

class AppendedPassports {
 public:
  // expected, when known, is about how many values will be added before the set is cleared,
  // so that the table need not be rebuilt as it fills; it grows beyond that as needed.
  AppendedPassports(size_t value_length, size_t capacity, size_t expected = 0);

  bool full() const { return records_.size() >= capacity_; }
  size_t size() const { return records_.size(); }
  // The record number of the passport appended with value, if any.
  std::optional<uint32_t> find(const datafile::Bytes& value) const;
  // Adds value, unless it is there or the set is full.
  void add(const datafile::Bytes& value, uint32_t record);
  void clear();

 private:
  static constexpr size_t kMinSlots = 1024;

  uint64_t hash(const uint8_t* value) const;
  // The slot that holds value, or the empty one where it would go.
  size_t slot_of(const uint8_t* value, uint64_t hash) const;
  // Rebuilds the table with the given number of slots, a power of 2.
  void rehash(size_t slots);

  size_t value_length_;
  size_t capacity_;
  std::vector<uint8_t> values_;     // value i at i x value_length_
  std::vector<uint32_t> records_;   // record number of value i
  // A slot holds the upper half of its value's hash and the value's index + 1, so that a
  // probe compares values only when their hashes agree; 0 is a free slot. A power of 2.
  std::vector<uint64_t> slots_;
};

}  // namespace orvel::app
