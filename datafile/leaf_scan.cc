#include "datafile/leaf_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "datafile/byte_order.h"
#include "datafile/corruption.h"
#include "datafile/page_image.h"
#include "datafile/run_length.h"

namespace orvel::datafile {
namespace {

// The framing of records (record_framing.h): flags with the shared prefix length in the low
// six bits, then the lengths that differ from the previous record's.
constexpr uint8_t kHasTotalLength = 0x80;
constexpr uint8_t kHasKeyLength = 0x40;
constexpr uint8_t kSharedMask = 0x3F;
constexpr size_t kMaxShared = 63;

// Reads the output of a record area in order without expanding it: bytes asked for are
// copied, skipped ones only counted, so that a run costs one step whatever its length. A
// stored area is one literal block. The checks are those of run_length_decode (522, 530);
// asking for more than the output holds is 1602. A copy goes on from the same point.
class AreaCursor {
 public:
  AreaCursor(const uint8_t* in, size_t in_length, size_t out_length, bool compressed)
      : in_(in), in_length_(in_length), out_left_(out_length), out_length_(out_length) {
    if (!compressed) {
      literal_left_ = out_length;
      repeat_next_ = true;
    }
  }

  size_t remaining() const { return out_left_; }

  void read(uint8_t* out, size_t n) {
    if (n != 0 && n <= literal_left_) {  // most reads lie within one literal block
      std::memcpy(out, in_ + pos_, n);
      pos_ += n;
      literal_left_ -= n;
      out_left_ -= n;
      return;
    }
    take(out, n);
  }
  void skip(size_t n) {
    if (n > out_left_) corruption_check(1602);
    out_left_ -= n;
    for (;;) {
      if (n <= literal_left_) {
        pos_ += n;
        literal_left_ -= n;
        return;
      }
      n -= literal_left_;
      pos_ += literal_left_;
      literal_left_ = 0;
      if (n <= repeat_left_) {
        repeat_left_ -= n;
        return;
      }
      n -= repeat_left_;
      repeat_left_ = 0;
      next_block(out_left_ + n);
    }
  }
  uint8_t read_byte() {
    uint8_t b = 0;
    read(&b, 1);
    return b;
  }
  uint16_t read_u16() {
    uint8_t b[2];
    read(b, 2);
    return load_u16_le(b);
  }

 private:
  void take(uint8_t* out, size_t n) {
    if (n > out_left_) corruption_check(1602);
    while (n > 0) {
      if (literal_left_ != 0) {
        size_t m = std::min(n, literal_left_);
        std::memcpy(out, in_ + pos_, m);
        out += m;
        pos_ += m;
        literal_left_ -= m;
        out_left_ -= m;
        n -= m;
      } else if (repeat_left_ != 0) {
        size_t m = std::min(n, repeat_left_);
        std::memset(out, last_, m);
        out += m;
        repeat_left_ -= m;
        out_left_ -= m;
        n -= m;
      } else {
        next_block(out_left_);
      }
    }
  }

  // Reads the next count; each takes at least one input byte, so a damaged stream ends.
  // left: the output bytes not yet produced when the block starts.
  void next_block(size_t left) {
    uint64_t count = 0;
    if (repeat_next_) {
      if (literal_count_ != 0) last_ = in_[pos_ - 1];
      if (!get_count(&count) || count > left) corruption_check(530);
      if (count != 0 && left == out_length_) corruption_check(530);  // no byte before
      repeat_left_ = size_t(count);
    } else {
      if (!get_count(&count)) corruption_check(522);
      if (count > left || count > in_length_ - pos_) corruption_check(522);
      literal_left_ = literal_count_ = size_t(count);
    }
    repeat_next_ = !repeat_next_;
  }

  bool get_count(uint64_t* value) {
    if (pos_ < in_length_ && in_[pos_] < 0x80) {  // most counts take one byte
      *value = in_[pos_++];
      return true;
    }
    uint64_t result = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (pos_ >= in_length_) return false;
      uint8_t byte = in_[pos_++];
      result |= uint64_t(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) {
        *value = result;
        return true;
      }
    }
    return false;
  }

  const uint8_t* in_;
  size_t in_length_;
  size_t pos_ = 0;
  size_t out_left_;
  size_t out_length_;
  size_t literal_left_ = 0;
  size_t literal_count_ = 0;  // of the last literal block
  size_t repeat_left_ = 0;
  bool repeat_next_ = false;
  uint8_t last_ = 0;
};

}  // namespace

namespace {

bool scan(const uint8_t* image, size_t image_length, int size_class, KeyView key,
          LeafTarget target, Record* out, bool checked) {
  if (size_class < 1 || size_class > kMaxSizeClass ||
      image_length != size_t(size_class) * kPageUnit) {
    corruption_check(1477);
  }
  const size_t stored = load_u16_le(image + 4);
  const size_t uncompressed = load_u16_le(image + 6);
  if (((stored + kPageUnit - 1) & ~(kPageUnit - 1)) != image_length) corruption_check(1477);
  const size_t count = load_u16_le(image + 10);
  if (image[12] != 0) corruption_check(1403);
  const size_t h = kPageHeaderSize;
  if (h > stored || h > uncompressed) corruption_check(1602);

  const size_t length = uncompressed - h;
  AreaCursor area(image + h, stored < uncompressed ? stored - h : length, length,
                  stored < uncompressed);
  if (count > length) corruption_check(1602);

  // The leading bytes of the record read last, its key at least; the next record's shared
  // prefix lies in place there, once the bytes it shares beyond those are read through a
  // cursor left where the reading of that record stopped.
  thread_local Bytes head_bytes;
  if (head_bytes.size() < kMaxShared) head_bytes.resize(kMaxShared);
  std::optional<AreaCursor> previous_rest;
  size_t previous_have = 0;
  // The record chosen so far: its shared prefix, and where the rest of it starts.
  uint8_t chosen_prefix[kMaxShared];
  std::optional<AreaCursor> chosen_rest;
  size_t chosen_shared = 0, chosen_total = 0, chosen_key_length = 0;
  bool decided = false;  // later records cannot change the choice; they are only checked

  size_t total = 0, key_length = 0, previous_total = 0;
  for (size_t k = 0; k < count; ++k) {
    if (area.remaining() == 0) corruption_check(1602);
    const uint8_t flags = area.read_byte();
    const size_t shared = flags & kSharedMask;
    if (k == 0 && (shared != 0 || (flags & (kHasTotalLength | kHasKeyLength)) !=
                                      (kHasTotalLength | kHasKeyLength))) {
      corruption_check(1602);
    }
    if (flags & kHasTotalLength) total = area.read_u16();
    if (flags & kHasKeyLength) key_length = area.read_u16();
    if (total > kMaxRecordLength || key_length > total || shared > total) corruption_check(1602);
    if (k > 0 && shared > previous_total) corruption_check(1602);
    if (area.remaining() < total - shared) corruption_check(1602);
    previous_total = total;
    if (decided) {
      if (checked) break;
      area.skip(total - shared);
      continue;
    }

    if (head_bytes.size() < key_length) head_bytes.resize(key_length);
    uint8_t* head = head_bytes.data();
    if (shared > previous_have) {
      previous_rest->read(head + previous_have, shared - previous_have);
    }
    const AreaCursor rest = area;
    const size_t have = std::max(shared, key_length);
    if (key_length > shared) area.read(head + shared, key_length - shared);
    previous_rest = area;
    previous_have = have;
    area.skip(total - have);

    const int order =
        target == LeafTarget::kFirst ? 1 : compare_keys(KeyView(head, key_length), key);
    const bool ascending_target = target == LeafTarget::kFirstAbove || target == LeafTarget::kFirst;
    const bool candidate = target == LeafTarget::kLastAtOrBelow ? order <= 0
                           : target == LeafTarget::kLastBelow   ? order < 0
                                                                : order > 0;
    if (candidate) {
      if (shared != 0) std::memcpy(chosen_prefix, head, shared);
      chosen_rest = rest;
      chosen_shared = shared;
      chosen_total = total;
      chosen_key_length = key_length;
      decided = ascending_target;
    } else {
      decided = !ascending_target;
    }
  }
  if (!checked && area.remaining() != 0) corruption_check(1602);
  if (!chosen_rest) return false;

  out->key_length = uint16_t(chosen_key_length);
  out->bytes.resize(chosen_total);
  if (chosen_shared != 0) std::memcpy(out->bytes.data(), chosen_prefix, chosen_shared);
  if (chosen_total > chosen_shared) {
    chosen_rest->read(out->bytes.data() + chosen_shared, chosen_total - chosen_shared);
  }
  return true;
}

}  // namespace

bool scan_leaf_image(const uint8_t* image, size_t image_length, int size_class, KeyView key,
                     LeafTarget target, Record* out, bool checked) {
  try {
    return scan(image, image_length, size_class, key, target, out, checked);
  } catch (const CorruptionError& e) {
    // A load expands the whole compressed stream before it reads a record, so a damaged
    // stream is what it reports, even where the records break before the stream does.
    const size_t stored = load_u16_le(image + 4), uncompressed = load_u16_le(image + 6);
    if (e.check() == 1602 && stored < uncompressed && stored >= kPageHeaderSize) {
      Bytes expanded(uncompressed - kPageHeaderSize);
      run_length_decode(image + kPageHeaderSize, stored - kPageHeaderSize, expanded.data(),
                        expanded.size());
    }
    throw;
  }
}

}  // namespace orvel::datafile
