#include "datafile/leaf_scan.h"

#include <algorithm>
#include <cstring>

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

// The leading bytes of a record as the scan rebuilds them: its key, and at least as much as
// the next record may share with it.
struct Head {
  Bytes bytes;
};

}  // namespace

bool scan_leaf_image(const uint8_t* image, size_t image_length, int size_class, KeyView key,
                     LeafTarget target, Record* out) {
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

  // Expanding the runs is a few block copies and fills; what a page load costs beyond it
  // is copying every record, which the scan leaves out.
  const size_t length = uncompressed - h;
  const uint8_t* area = image + h;
  thread_local Bytes expanded;
  if (stored < uncompressed) {
    if (expanded.size() < length) expanded.resize(length);
    run_length_decode(image + h, stored - h, expanded.data(), length);
    area = expanded.data();
  }
  if (count > length) corruption_check(1602);

  thread_local Head heads[2];
  Head* previous = &heads[0];
  Head* current = &heads[1];
  // The record chosen so far: its shared prefix, and where the rest of it lies.
  uint8_t chosen_prefix[kMaxShared];
  const uint8_t* chosen_rest = nullptr;
  size_t chosen_shared = 0, chosen_total = 0, chosen_key_length = 0;
  bool decided = false;  // later records cannot change the choice; they are only checked

  size_t pos = 0, total = 0, key_length = 0, previous_total = 0;
  for (size_t k = 0; k < count; ++k) {
    if (pos >= length) corruption_check(1602);
    const uint8_t flags = area[pos++];
    const size_t shared = flags & kSharedMask;
    if (k == 0 && (shared != 0 || (flags & (kHasTotalLength | kHasKeyLength)) !=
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
    if (total > kMaxRecordLength || key_length > total || shared > total) corruption_check(1602);
    if (k > 0 && shared > previous_total) corruption_check(1602);
    if (length - pos < total - shared) corruption_check(1602);
    const uint8_t* rest = area + pos;
    pos += total - shared;
    previous_total = total;
    if (decided) continue;

    const size_t head_length = std::max(key_length, std::min(total, kMaxShared));
    if (current->bytes.size() < head_length) current->bytes.resize(head_length);
    uint8_t* head = current->bytes.data();
    if (shared != 0) std::memcpy(head, previous->bytes.data(), shared);
    if (head_length > shared) std::memcpy(head + shared, rest, head_length - shared);

    const int order = target == LeafTarget::kFirst ? 1 : compare_keys(KeyView(head, key_length), key);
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
    std::swap(previous, current);
  }
  if (pos != length) corruption_check(1602);
  if (!chosen_rest) return false;

  out->key_length = uint16_t(chosen_key_length);
  out->bytes.resize(chosen_total);
  if (chosen_shared != 0) std::memcpy(out->bytes.data(), chosen_prefix, chosen_shared);
  if (chosen_total > chosen_shared) {
    std::memcpy(out->bytes.data() + chosen_shared, chosen_rest, chosen_total - chosen_shared);
  }
  return true;
}

}  // namespace orvel::datafile
