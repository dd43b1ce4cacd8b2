// Searching the records of a page in the cache, for the descents that every operation makes.
//
// A page's records are each in a buffer of their own, so a plain binary search reads a
// record from somewhere else in memory at every step. A page searched often keeps an index
// beside it instead: the eight bytes of every record's key that follow the prefix all the
// keys share, packed into one array. A search compares those first and reads whole keys
// only among records whose eight bytes agree. The index belongs to the page's contents as
// they were when it was made: it is made again once the page's serial has changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/page_cache.h"

namespace orvel::datafile {

// Index of the last record of page with a key <= key (< key when strict), or -1 when there
// is none: the same answers as last_at_or_below and last_below.
ptrdiff_t search_page(Page* page, KeyView key, bool strict);

}  // namespace orvel::datafile
