// The model a search of a leaf's stored image must agree with: what a search of the loaded
// page answers for each target. Shared by the leaf scan tests and the page image fuzz target.
#pragma once

#include <cstddef>
#include <optional>

#include "datafile/leaf_scan.h"
#include "datafile/page_image.h"
#include "datafile/record_tree.h"

namespace orvel::datafile::testing {

inline std::optional<Record> loaded_leaf_answer(const PageContents& page, KeyView key,
                                                LeafTarget target) {
  ptrdiff_t i = target == LeafTarget::kLastBelow ? last_below(page, key)
                                                 : last_at_or_below(page, key);
  if (target == LeafTarget::kFirstAbove) ++i;
  if (target == LeafTarget::kFirst) i = 0;
  if (i < 0 || size_t(i) >= page.records.size()) return std::nullopt;
  return page.records[size_t(i)];
}

}  // namespace orvel::datafile::testing
