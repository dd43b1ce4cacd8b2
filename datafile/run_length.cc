#include "datafile/run_length.h"

#include <bit>
#include <cstring>

#include "datafile/corruption.h"

namespace orvel::datafile {
namespace {

constexpr size_t kMinRun = 4;

// A count read from a stream and where the stream goes on after it. A count that does not
// end inside the stream or does not fit 32 bits (no valid area is that long) reads as
// kNoCount, which exceeds every room a check compares it with.
struct Count {
  uint64_t value;
  size_t end;
};
constexpr uint64_t kNoCount = UINT64_MAX;

Count read_count(const uint8_t* in, size_t in_length, size_t pos) {
  uint64_t result = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (pos >= in_length) break;
    uint8_t byte = in[pos++];
    result |= uint64_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return {result, pos};
  }
  return {kNoCount, pos};
}

}  // namespace

size_t put_count(uint8_t* out, uint64_t value) {
  size_t length = 0;
  while (value >= 0x80) {
    out[length++] = uint8_t(value | 0x80);
    value >>= 7;
  }
  out[length++] = uint8_t(value);
  return length;
}

namespace {

uint64_t load_word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Index of the lowest byte of w that is zero, counted from the lowest address; w has one.
size_t first_zero_byte(uint64_t w) {
  uint64_t flags = (w - 0x0101010101010101u) & ~w & 0x8080808080808080u;
  return size_t(std::countr_zero(flags)) / 8;
}

// The end of the run of bytes equal to in[i]: eight bytes compared at a time.
size_t run_end(const uint8_t* in, size_t i, size_t n) {
  const uint8_t byte = in[i];
  size_t end = i + 1;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t pattern = 0x0101010101010101u * byte;
    for (; end + 8 <= n; end += 8) {
      if (uint64_t diff = load_word(in + end) ^ pattern; diff != 0) {
        return end + size_t(std::countr_zero(diff)) / 8;
      }
    }
  }
  while (end < n && in[end] == byte) ++end;
  return end;
}

// The first k >= i whose byte equals the next one, or n: where the next run of two or more
// equal bytes starts, when i starts a run.
size_t next_pair(const uint8_t* in, size_t i, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 9 <= n; i += 8) {
      uint64_t same = load_word(in + i) ^ load_word(in + i + 1);  // zero bytes: equal pairs
      if ((same - 0x0101010101010101u) & ~same & 0x8080808080808080u) {
        return i + first_zero_byte(same);
      }
    }
  }
  for (; i + 1 < n; ++i) {
    if (in[i] == in[i + 1]) return i;
  }
  return n;
}

}  // namespace

size_t run_length_encode(const uint8_t* in, size_t n, uint8_t* out) {
  size_t written = 0;
  size_t pending = 0;  // start of the literal bytes not yet written
  bool any_run = false;
  // Runs of one byte stay literal; only where two equal bytes meet can a run start.
  for (size_t i = next_pair(in, 0, n); i < n; i = next_pair(in, i, n)) {
    size_t end = run_end(in, i, n);
    if (end - i >= kMinRun) {
      size_t literal = i - pending + 1;
      written += put_count(out + written, literal);
      std::memcpy(out + written, in + pending, literal);
      written += literal;
      written += put_count(out + written, end - i - 1);
      pending = end;
      any_run = true;
    }
    i = end;
  }
  if (!any_run) return 0;
  written += put_count(out + written, n - pending);
  if (n > pending) std::memcpy(out + written, in + pending, n - pending);
  return written + (n - pending);
}

namespace {

// The bytes put_count writes for value.
size_t count_length(uint64_t value) {
  size_t length = 1;
  for (; value >= 0x80; value >>= 7) ++length;
  return length;
}

}  // namespace

void run_length_encoded_lengths(const uint8_t* in, const size_t* ends, size_t count,
                                size_t* lengths) {
  if (count == 0) return;
  const size_t n = ends[count - 1];
  // The state of the encoder over in[0, n) after the runs it has written so far, which is
  // also its state over every prefix that holds those runs whole.
  size_t written = 0, pending = 0;
  bool any_run = false;
  auto closed_at = [&](size_t m) {
    return any_run ? written + count_length(m - pending) + (m - pending) : 0;
  };
  size_t k = 0;
  for (size_t i = next_pair(in, 0, n);; i = next_pair(in, i, n)) {
    // A prefix that ends before the pair at i is complete: its last literal bytes close it.
    for (; k < count && ends[k] <= i + 1; ++k) lengths[k] = closed_at(ends[k]);
    if (k == count) return;
    // One that ends inside the run at i holds it cut short, as a repeat when still long
    // enough, then an empty literal.
    const size_t end = run_end(in, i, n);
    for (; k < count && ends[k] < end; ++k) {
      const size_t m = ends[k];
      if (m - i < kMinRun) {
        lengths[k] = closed_at(m);
      } else {
        const size_t literal = i - pending + 1;
        lengths[k] = written + count_length(literal) + literal + count_length(m - i - 1) + 1;
      }
    }
    if (end - i >= kMinRun) {
      const size_t literal = i - pending + 1;
      written += count_length(literal) + literal + count_length(end - i - 1);
      pending = end;
      any_run = true;
    }
    i = end;
  }
}

void RunLengthExpander::expand_blocks(size_t n) {
  // Local copies that nothing takes the address of, so that the loop keeps them in
  // registers.
  const uint8_t* const in = in_;
  uint8_t* const out = out_;
  const size_t in_length = in_length_, out_length = out_length_;
  size_t pos = pos_, done = done_;
  auto next_count = [&]() -> uint64_t {
    if (pos + 1 < in_length) {  // most counts take one byte, long runs two
      const uint8_t first = in[pos];
      if (first < 0x80) {
        pos += 1;
        return first;
      }
      const uint8_t second = in[pos + 1];
      if (second < 0x80) {
        pos += 2;
        return (first & 0x7Fu) | uint64_t(second) << 7;
      }
    }
    const Count count = read_count(in, in_length, pos);
    pos = count.end;
    return count.value;
  };
  // Most blocks are short: with 32 bytes of room on both sides they are copied in fixed
  // moves, the bytes past the block being overwritten by the blocks after it.
  constexpr size_t kShort = 32;
  do {
    const uint64_t literal = next_count();
    if (literal > out_length - done || literal > in_length - pos) corruption_check(522);
    if (literal <= kShort && out_length - done >= kShort && in_length - pos >= kShort) {
      std::memcpy(out + done, in + pos, kShort);
    } else if (literal != 0) {
      std::memcpy(out + done, in + pos, literal);
    }
    pos += literal;
    done += literal;
    if (done == out_length) break;
    const uint64_t repeat = next_count();
    if (repeat > out_length - done) corruption_check(530);
    if (repeat != 0) {
      if (done == 0) corruption_check(530);
      const uint8_t byte = out[done - 1];
      if (repeat <= kShort && out_length - done >= kShort) {
        std::memset(out + done, byte, kShort);
      } else {
        std::memset(out + done, byte, repeat);
      }
      done += repeat;
    }
  } while (done < n && done != out_length);
  pos_ = pos;
  done_ = done;
}

void run_length_decode(const uint8_t* in, size_t in_length, uint8_t* out, size_t out_length) {
  RunLengthExpander(in, in_length, out, out_length).expand_to(out_length);
}

}  // namespace orvel::datafile
