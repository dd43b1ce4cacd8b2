// Finding the run of equal bytes at the end of a buffer: the padding of a fixed-width field,
// which is most of a wide one. Words of eight bytes are compared at a time.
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

}  // namespace orvel::datafile
