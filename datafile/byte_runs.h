// Scans over the long stretches of alike bytes that keys and records hold: the run of equal
// bytes at the end of a buffer (the padding of a fixed-width field, which is most of a wide
// one), and the leading bytes two neighbouring records have in common. Words of eight bytes
// are compared at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvel::datafile {

// Where the run of bytes equal to bytes[size - 1] begins; size must be at least 1.
inline size_t trailing_run_start(const uint8_t* bytes, size_t size) {
  const uint8_t last = bytes[size - 1];
  const uint64_t pattern = 0x0101010101010101u * last;
  size_t start = size;
  while (start >= 8) {
    uint64_t word;
    std::memcpy(&word, bytes + start - 8, 8);
    if (word != pattern) break;
    start -= 8;
  }
  while (start > 0 && bytes[start - 1] == last) --start;
  return start;
}

// How many leading bytes a and b have in common, at most length.
inline size_t common_prefix_length(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t k = 0;
  for (; k + 8 <= length; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) break;
  }
  while (k < length && a[k] == b[k]) ++k;
  return k;
}

}  // namespace orvel::datafile
