#include "datafile/record_framing.h"

#include <algorithm>
#include <cstring>

#include "datafile/byte_order.h"
#include "datafile/byte_runs.h"
#include "datafile/corruption.h"

namespace orvel::datafile {
namespace {

constexpr uint8_t kHasTotalLength = 0x80;
constexpr uint8_t kHasKeyLength = 0x40;
constexpr uint8_t kSharedMask = 0x3F;
constexpr size_t kMaxShared = 63;

size_t shared_prefix(const Bytes& previous, const Bytes& current) {
  return common_prefix_length(previous.data(), current.data(),
                              std::min({previous.size(), current.size(), kMaxShared}));
}

// Most copies here are the few bytes of a key entry, where a call into the library's
// general copy costs more than the copy: two fixed-size moves that may overlap cover them.
template <size_t kWidth>
inline void copy_ends(uint8_t* to, const uint8_t* from, size_t n) {
  uint8_t head[kWidth], tail[kWidth];
  std::memcpy(head, from, kWidth);
  std::memcpy(tail, from + n - kWidth, kWidth);
  std::memcpy(to, head, kWidth);
  std::memcpy(to + n - kWidth, tail, kWidth);
}

inline void copy_short(uint8_t* to, const uint8_t* from, size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    copy_ends<16>(to, from, n);
  } else if (n >= 8) {
    copy_ends<8>(to, from, n);
  } else if (n >= 4) {
    copy_ends<4>(to, from, n);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace

size_t framed_bound(const std::vector<Record>& records, size_t count) {
  size_t bound = 0;
  for (size_t k = 0; k < count; ++k) bound += 5 + records[k].bytes.size();
  return bound;
}

size_t frame_records(const std::vector<Record>& records, size_t count, uint8_t* out,
                     std::vector<size_t>* ends) {
  uint8_t* p = out;
  const Record* previous = nullptr;
  for (size_t k = 0; k < count; ++k) {
    const Record& record = records[k];
    if (record.bytes.size() > kMaxRecordLength || record.key_length > record.bytes.size()) {
      corruption_check(824);
    }
    uint16_t total = uint16_t(record.bytes.size());
    size_t s = 0;
    uint8_t flags = kHasTotalLength | kHasKeyLength;
    if (previous != nullptr) {
      s = shared_prefix(previous->bytes, record.bytes);
      flags = uint8_t(s);
      if (total != previous->bytes.size()) flags |= kHasTotalLength;
      if (record.key_length != previous->key_length) flags |= kHasKeyLength;
    }
    *p++ = flags;
    if (flags & kHasTotalLength) {
      store_u16_le(p, total);
      p += 2;
    }
    if (flags & kHasKeyLength) {
      store_u16_le(p, record.key_length);
      p += 2;
    }
    copy_short(p, record.bytes.data() + s, total - s);
    p += total - s;
    if (ends) ends->push_back(size_t(p - out));
    previous = &record;
  }
  return size_t(p - out);
}

void frame_records(const std::vector<Record>& records, Bytes* out) {
  const size_t at = out->size();
  out->resize(at + framed_bound(records, records.size()));
  try {
    out->resize(at + frame_records(records, records.size(), out->data() + at));
  } catch (...) {
    out->resize(at);
    throw;
  }
}

void parse_records(const uint8_t* area, size_t length, size_t count, std::vector<Record>* out) {
  // A framed record takes at least its flags byte, so a count above the length cannot hold.
  if (count > length) {
    out->clear();
    corruption_check(1602);
  }
  // Records already in out keep their buffers: a page loaded into recycled records then
  // needs no allocation for most of them.
  out->resize(count);
  size_t pos = 0;
  size_t total = 0;
  size_t key_length = 0;
  for (size_t k = 0; k < count; ++k) {
    if (pos >= length) corruption_check(1602);
    uint8_t flags = area[pos++];
    size_t s = flags & kSharedMask;
    if (k == 0 && (s != 0 || (flags & (kHasTotalLength | kHasKeyLength)) !=
                                 (kHasTotalLength | kHasKeyLength))) {
      corruption_check(1602);
    }
    if (flags & kHasTotalLength) {
      if (length - pos < 2) corruption_check(1602);
      total = load_u16_le(area + pos);
      pos += 2;
    }
    if (flags & kHasKeyLength) {
      if (length - pos < 2) corruption_check(1602);
      key_length = load_u16_le(area + pos);
      pos += 2;
    }
    if (total > kMaxRecordLength || key_length > total || s > total) corruption_check(1602);
    if (k > 0 && s > (*out)[k - 1].bytes.size()) corruption_check(1602);
    if (length - pos < total - s) corruption_check(1602);
    Record& record = (*out)[k];
    record.key_length = uint16_t(key_length);
    // A recycled buffer is overwritten in place; only growth beyond its old size is filled.
    record.bytes.resize(total);
    uint8_t* bytes = record.bytes.data();
    if (s != 0) copy_short(bytes, (*out)[k - 1].bytes.data(), s);
    copy_short(bytes + s, area + pos, total - s);
    pos += total - s;
  }
  if (pos != length) corruption_check(1602);
}

}  // namespace orvel::datafile
