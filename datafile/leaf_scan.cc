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

// The record area as plain bytes: the image's own for a stored area, else a buffer that a
// compressed area is expanded into as far as the reading has come. Reading past the area
// is corruption check 1602, as in a load.
class Area {
 public:
  Area(const uint8_t* image, size_t stored, size_t uncompressed, bool expand_all) {
    const size_t h = kPageHeaderSize;
    length_ = uncompressed - h;
    if (stored >= uncompressed) {
      bytes_ = image + h;
      return;
    }
    thread_local Bytes buffer;
    if (buffer.size() < length_) buffer.resize(length_);
    bytes_ = buffer.data();
    expander_.emplace(image + h, stored - h, buffer.data(), length_);
    // The whole stream first, so that a damaged one fails as in a load, before any record
    // is read.
    if (expand_all) expander_->expand_to(length_);
  }

  size_t length() const { return length_; }
  // The bytes [at, at + n), expanded.
  const uint8_t* need(size_t at, size_t n) {
    if (n > length_ - at) corruption_check(1602);
    if (expander_) expander_->expand_to(at + n);
    return bytes_ + at;
  }
  // Bytes already asked for.
  const uint8_t* at(size_t offset) const { return bytes_ + offset; }

 private:
  const uint8_t* bytes_;
  size_t length_;
  std::optional<RunLengthExpander> expander_;
};

}  // namespace

bool scan_leaf_image(const uint8_t* image, size_t image_length, int size_class, KeyView key,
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
  if (kPageHeaderSize > stored || kPageHeaderSize > uncompressed) corruption_check(1602);

  Area area(image, stored, uncompressed, !checked);
  const size_t length = area.length();
  if (count > length) corruption_check(1602);

  // The leading bytes of the record read last, its key at least; the next record's shared
  // prefix lies in place there, but for the bytes it shares beyond those, which are read
  // from the area where that record's own bytes lie.
  // Short copies are made in fixed moves of kShortCopy bytes, which the head buffer always
  // has room for past the bytes it holds.
  constexpr size_t kShortCopy = 32;
  constexpr size_t kHeadRoom = kMaxShared + 1 + kShortCopy;
  thread_local Bytes head_bytes;
  if (head_bytes.size() < kHeadRoom) head_bytes.resize(kHeadRoom);
  size_t previous_have = 0, previous_shared = 0, previous_own_at = 0;
  // The record chosen so far: its shared prefix, and where the rest of it lies.
  uint8_t chosen_prefix[kMaxShared + 1];
  bool chosen = false;
  size_t chosen_own_at = 0, chosen_shared = 0, chosen_total = 0, chosen_key_length = 0;
  bool decided = false;  // later records cannot change the choice; they are only checked

  const bool ascending_target = target == LeafTarget::kFirstAbove || target == LeafTarget::kFirst;
  size_t at = 0, total = 0, key_length = 0, previous_total = 0;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t flags = *area.need(at, 1);
    at += 1;
    const size_t shared = flags & kSharedMask;
    if (k == 0 && (shared != 0 || (flags & (kHasTotalLength | kHasKeyLength)) !=
                                      (kHasTotalLength | kHasKeyLength))) {
      corruption_check(1602);
    }
    if (flags & kHasTotalLength) {
      total = load_u16_le(area.need(at, 2));
      at += 2;
    }
    if (flags & kHasKeyLength) {
      key_length = load_u16_le(area.need(at, 2));
      at += 2;
    }
    if (total > kMaxRecordLength || key_length > total || shared > total) corruption_check(1602);
    if (k > 0 && shared > previous_total) corruption_check(1602);
    if (decided && checked) break;
    const size_t own_at = at;
    const uint8_t* own = area.need(own_at, total - shared);
    at += total - shared;
    previous_total = total;
    if (decided) continue;

    if (head_bytes.size() < key_length + kShortCopy) head_bytes.resize(key_length + kShortCopy);
    uint8_t* head = head_bytes.data();
    if (shared > previous_have) {
      std::memcpy(head + previous_have,
                  area.at(previous_own_at + (previous_have - previous_shared)),
                  shared - previous_have);
    }
    if (key_length > shared) {
      if (key_length - shared <= kShortCopy && length - own_at >= kShortCopy) {
        std::memcpy(head + shared, own, kShortCopy);
      } else {
        std::memcpy(head + shared, own, key_length - shared);
      }
    }
    previous_have = std::max(shared, key_length);
    previous_shared = shared;
    previous_own_at = own_at;

    const int order =
        target == LeafTarget::kFirst ? 1 : compare_keys(KeyView(head, key_length), key);
    const bool candidate = target == LeafTarget::kLastAtOrBelow ? order <= 0
                           : target == LeafTarget::kLastBelow   ? order < 0
                                                                : order > 0;
    if (candidate) {
      std::memcpy(chosen_prefix, head, sizeof chosen_prefix);  // shared bytes at most
      chosen = true;
      chosen_own_at = own_at;
      chosen_shared = shared;
      chosen_total = total;
      chosen_key_length = key_length;
      decided = ascending_target;
    } else {
      decided = !ascending_target;
    }
  }
  if (!checked && at != length) corruption_check(1602);
  if (!chosen) return false;

  out->key_length = uint16_t(chosen_key_length);
  out->bytes.resize(chosen_total);
  if (chosen_shared != 0) std::memcpy(out->bytes.data(), chosen_prefix, chosen_shared);
  if (chosen_total > chosen_shared) {
    std::memcpy(out->bytes.data() + chosen_shared, area.at(chosen_own_at),
                chosen_total - chosen_shared);
  }
  return true;
}

}  // namespace orvel::datafile
