/*
 * Converts between a page's contents and its stored image. load_page_image checks the size class
 * and the header sizes, expands a compressed record area into a per-thread buffer, then parses the
 * records and the child addresses. build_page_image frames the records, run-length encodes them
 * and keeps the encoding only when it saves a 256-byte unit. prefix_stored_sizes gives the stored
 * size of the image of each prefix of a page's records from one framing. Framing, encoding and
 * decompression reuse thread_local buffers that only grow.
 */
#include "datafile/page_image.h"

#include <cstring>

#include "datafile/byte_order.h"
#include "datafile/corruption.h"
#include "datafile/record_framing.h"
#include "datafile/run_length.h"

namespace orvel::datafile {
namespace {

constexpr size_t kStoredSizeAt = 4;
constexpr size_t kUncompressedSizeAt = 6;
constexpr size_t kSizeEstimateAt = 8;
constexpr size_t kRecordCountAt = 10;
constexpr size_t kLevelAt = 12;
constexpr uint8_t kPadding = 0xB0;

size_t round_up_to_unit(size_t n) {
  // This needs kPageUnit to be a power of two: 300 becomes 512, and 256 stays 256.
  return (n + kPageUnit - 1) & ~(kPageUnit - 1);
}

size_t header_length(uint8_t level, size_t record_count) {
  // A leaf's header is the 13 fixed bytes; an inner page with 10 records adds 40 bytes of child
  // addresses, 53 in all.
  return kPageHeaderSize + (level > 0 ? 4 * record_count : 0);
}

// The stored size of an image with this header and area: compressed when that saves a unit.
size_t stored_size(size_t header, size_t uncompressed, size_t encoded_length) {
  // Example: a header of 13, an uncompressed size of 600 (three units) and an encoding of 400 give
  // 413, which is two units, so 413 is stored. An encoding of 550 gives 563, still three units, so
  // 600 is stored.
  const bool compress = encoded_length != 0 &&
                        round_up_to_unit(header + encoded_length) < round_up_to_unit(uncompressed);
  return compress ? header + encoded_length : uncompressed;
}

// The framing of the first count records of page, in a buffer kept per thread that grows as
// pages need and is never cleared: a commit builds thousands of images.
const uint8_t* framed_area(const PageContents& page, size_t count, size_t* length,
                           std::vector<size_t>* ends) {
  thread_local Bytes framed;
  const size_t bound = framed_bound(page.records, count);
  if (framed.size() < bound) framed.resize(bound);
  *length = frame_records(page.records, count, framed.data(), ends);
  return framed.data();
}

}  // namespace

void load_page_image(const uint8_t* image, size_t image_length, int size_class, PageContents* out) {
  if (size_class < 1 || size_class > kMaxSizeClass ||
      image_length != size_t(size_class) * kPageUnit) {
    corruption_check(1477);
  }
  size_t stored = load_u16_le(image + kStoredSizeAt);
  size_t uncompressed = load_u16_le(image + kUncompressedSizeAt);
  if (round_up_to_unit(stored) != image_length) corruption_check(1477);
  size_t count = load_u16_le(image + kRecordCountAt);
  uint8_t level = image[kLevelAt];
  size_t h = header_length(level, count);
  // The page header and the child addresses are never compressed, so both sizes cover them.
  if (h > stored || h > uncompressed) corruption_check(1602);

  out->level = level;
  out->size_estimate = load_u16_le(image + kSizeEstimateAt);
  // A stored size below the uncompressed size is the only sign that the record area is compressed.
  if (stored < uncompressed) {
    // One buffer per thread for the decompressed area: loading a page allocates nothing
    // for it.
    thread_local Bytes area;
    if (area.size() < uncompressed - h) area.resize(uncompressed - h);
    run_length_decode(image + h, stored - h, area.data(), uncompressed - h);
    parse_records(area.data(), uncompressed - h, count, &out->records);
  } else {
    // An uncompressed area is parsed in place within the image.
    parse_records(image + h, uncompressed - h, count, &out->records);
  }
  out->children.clear();
  if (level > 0) {
    out->children.resize(count);
    for (size_t k = 0; k < count; ++k) {
      out->children[k] = int32_t(load_u32_le(image + kPageHeaderSize + 4 * k));
    }
  }
}

PageImage build_page_image(const PageContents& page) {
  size_t count = page.records.size();
  size_t h = header_length(page.level, count);
  size_t framed_length = 0;
  const uint8_t* framed = framed_area(page, count, &framed_length, nullptr);
  size_t uncompressed = h + framed_length;
  if (uncompressed > page.size_estimate) corruption_check(1659);

  thread_local Bytes encoded;
  if (encoded.size() < run_length_bound(framed_length)) {
    encoded.resize(run_length_bound(framed_length));
  }
  size_t encoded_length = run_length_encode(framed, framed_length, encoded.data());
  size_t stored = stored_size(h, uncompressed, encoded_length);
  bool compress = stored < uncompressed;
  size_t rounded = round_up_to_unit(stored);
  if (rounded > kMaxPageImage) corruption_check(1678);

  PageImage result;
  result.size_class = int(rounded / kPageUnit);
  result.bytes.reserve(rounded);
  // resize zero-fills the header, which leaves offset 0 and the child addresses zero for the
  // writer.
  result.bytes.resize(h);
  const uint8_t* area = compress ? encoded.data() : framed;
  result.bytes.insert(result.bytes.end(), area, area + (stored - h));
  result.bytes.resize(rounded, kPadding);
  uint8_t* p = result.bytes.data();
  store_u16_le(p + kStoredSizeAt, uint16_t(stored));
  store_u16_le(p + kUncompressedSizeAt, uint16_t(uncompressed));
  store_u16_le(p + kSizeEstimateAt, page.size_estimate);
  store_u16_le(p + kRecordCountAt, uint16_t(count));
  p[kLevelAt] = page.level;
  return result;
}

std::vector<size_t> prefix_stored_sizes(const PageContents& page, size_t first, size_t last) {
  thread_local std::vector<size_t> ends;
  ends.clear();
  size_t framed_length = 0;
  const uint8_t* framed = framed_area(page, last, &framed_length, &ends);
  // Each encoded length becomes the stored size in its place.
  std::vector<size_t> sizes(last - first + 1);
  // ends[c - 1] is the framed length of the first c records, so the encoded lengths start at the
  // prefix of the first `first` records.
  run_length_encoded_lengths(framed, ends.data() + (first - 1), sizes.size(), sizes.data());
  for (size_t c = first; c <= last; ++c) {
    const size_t h = header_length(page.level, c);
    // Example: with first = 2 on a leaf, sizes[0] becomes the stored size of an image of the first
    // 2 records, with an uncompressed size of 13 plus ends[1].
    sizes[c - first] = stored_size(h, h + ends[c - 1], sizes[c - first]);
  }
  return sizes;
}

}  // namespace orvel::datafile
