// Finding one record in the stored image of a leaf page without loading the page.
//
// A lookup that reaches a leaf the page cache does not hold needs one record of it, not
// all of them. Loading the page would copy every record into a record object of its own;
// a search expands the record area into one reused buffer, reads of each record its key,
// and copies only the record wanted.
//
// An image not known to be sound is expanded and read to its end, so that a damaged image
// fails with the same corruption checks as a load: 1477 (stored size and class disagree),
// 522 and 530 (the compressed stream), 1602 (framing, or records that do not end at the
// uncompressed size). An image whose level is not 0 is corruption check 1403, like any
// child at the wrong level. Nothing outside the image is read. Only an image known to have
// passed those checks already (a load or a whole search of the same bytes) may be expanded
// and searched up to the answer and no further: the answer is the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/record.h"

namespace orvel::datafile {

enum class LeafTarget {
  kLastAtOrBelow,  // the last record whose key is <= the key
  kFirstAbove,     // the first record whose key is > the key
  kLastBelow,      // the last record whose key is < the key
  kFirst,          // the first record, whatever the key
};

// Looks for the target record in the image of a leaf (image_length == size_class x 256).
// On success copies it into *out (its buffer reused) and returns true; false when the leaf
// holds no such record. checked: the image has passed every check before, so the search
// stops at its answer.
bool scan_leaf_image(const uint8_t* image, size_t image_length, int size_class, KeyView key,
                     LeafTarget target, Record* out, bool checked = false);

}  // namespace orvel::datafile
