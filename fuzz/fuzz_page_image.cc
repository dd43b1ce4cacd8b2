// Fuzz target for loading page images.
//
// The first 256 x c bytes of the input are loaded as a page of size class c, for every class
// the input is long enough for, each from a heap copy of exactly that size so that
// AddressSanitizer sees a read beyond the image. A damaged image may only be refused with a
// CorruptionError. A page that loads is built again, its child addresses filled in as the
// writer does, and loaded once more: it must give the same contents. The build may refuse a
// page whose content is above its size estimate or whose image would be too large, since a
// hostile image can claim both.
//
// The same image is also searched where it lies, as a lookup does for a leaf the cache does
// not hold: the search must fail with the load's check when the load fails, refuse an inner
// page, and on a leaf whose keys ascend find what a search of the loaded page finds, for
// every target and for keys of the page, between them and beside them, whether it reads the
// whole leaf or, as for a leaf known to be sound, stops at its answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "datafile/byte_order.h"
#include "datafile/corruption.h"
#include "datafile/leaf_scan.h"
#include "datafile/page_image.h"
#include "datafile/tests/leaf_answer.h"
#include "fuzz/fuzz_check.h"

namespace orvel::datafile {
namespace {

using fuzz::require;

bool same_contents(const PageContents& a, const PageContents& b) {
  return a.level == b.level && a.size_estimate == b.size_estimate && a.records == b.records &&
         a.children == b.children;
}

void check_rebuild(const PageContents& page) {
  PageImage image;
  try {
    image = build_page_image(page);
  } catch (const CorruptionError& e) {
    require(e.check() == 1659 || e.check() == 1678,
            "a loaded page is refused by the build only for its estimate or its size");
    return;
  }
  require(image.size_class >= 1 && image.size_class <= kMaxSizeClass &&
              image.bytes.size() == size_t(image.size_class) * kPageUnit,
          "a built image fills its size class");
  for (size_t k = 0; k < page.children.size(); ++k) {
    store_u32_le(image.bytes.data() + kPageHeaderSize + 4 * k, uint32_t(page.children[k]));
  }
  PageContents again;
  load_page_image(image.bytes.data(), image.bytes.size(), image.size_class, &again);
  require(same_contents(page, again), "a rebuilt page loads the same contents");
}

constexpr LeafTarget kTargets[] = {LeafTarget::kLastAtOrBelow, LeafTarget::kFirstAbove,
                                   LeafTarget::kLastBelow, LeafTarget::kFirst};

// The scan's answer, or the check it failed with.
struct Scanned {
  std::optional<Record> record;
  int check = 0;
};

Scanned scan(const std::vector<uint8_t>& image, int size_class, KeyView key,
             LeafTarget target, bool checked = false) {
  Scanned s;
  try {
    Record out;
    if (scan_leaf_image(image.data(), image.size(), size_class, key, target, &out, checked)) {
      s.record = std::move(out);
    }
  } catch (const CorruptionError& e) {
    s.check = e.check();
  }
  return s;
}

bool keys_ascend(const PageContents& page) {
  for (size_t k = 1; k < page.records.size(); ++k) {
    if (compare_keys(page.records[k - 1].key(), page.records[k].key()) >= 0) return false;
  }
  return true;
}

void check_scan_of_loaded(const std::vector<uint8_t>& image, int size_class,
                          const PageContents& page) {
  if (page.level != 0) {
    for (LeafTarget target : kTargets) {
      require(scan(image, size_class, {}, target).check == 1403,
              "a search in place refuses an inner page");
    }
    return;
  }
  const bool ascending = keys_ascend(page);
  std::vector<Bytes> probes = {{}, {0xFF}};
  for (size_t k = 0; k < page.records.size() && k < 16; ++k) {
    Bytes key(page.records[k].key().begin(), page.records[k].key().end());
    probes.emplace_back(key.begin(), key.begin() + ptrdiff_t(key.size() / 2));
    probes.push_back(key);
    key.push_back(0);
    probes.push_back(std::move(key));
  }
  for (const Bytes& probe : probes) {
    const KeyView key(probe.data(), probe.size());
    for (LeafTarget target : kTargets) {
      Scanned s = scan(image, size_class, key, target);
      require(s.check == 0, "a search in place accepts a leaf that loads");
      // A leaf that loads has passed every check: searched as such, it stops at its answer.
      Scanned short_search = scan(image, size_class, key, target, true);
      require(short_search.check == 0, "a search of a checked leaf accepts it");
      if (ascending) {
        require(s.record == testing::loaded_leaf_answer(page, key, target),
                "a search in place finds what a search of the loaded leaf finds");
        require(short_search.record == s.record,
                "a search of a checked leaf finds what a whole search finds");
      }
    }
  }
}

void check_load(const uint8_t* data, int size_class) {
  const size_t length = size_t(size_class) * kPageUnit;
  std::vector<uint8_t> image(data, data + length);
  PageContents page;
  try {
    load_page_image(image.data(), image.size(), size_class, &page);
  } catch (const CorruptionError& e) {
    const Scanned s = scan(image, size_class, {}, LeafTarget::kLastAtOrBelow);
    require(s.check == e.check() || (image[12] != 0 && s.check == 1403),
            "a search in place fails with the check of the load");
    return;
  }
  check_scan_of_loaded(image, size_class, page);
  require(page.children.size() == (page.level > 0 ? page.records.size() : 0),
          "an inner page has one child per record, a leaf none");
  for (const Record& record : page.records) {
    require(record.key_length <= record.bytes.size() && record.bytes.size() <= kMaxRecordLength,
            "a loaded record has a key inside it and a length a file allows");
  }
  check_rebuild(page);
}

}  // namespace
}  // namespace orvel::datafile

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvel::datafile;
  const int classes = int(std::min<size_t>(size / kPageUnit, kMaxSizeClass));
  for (int size_class = 1; size_class <= classes; ++size_class) check_load(data, size_class);
  return 0;
}
