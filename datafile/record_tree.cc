#include "datafile/record_tree.h"

#include <algorithm>
#include <cstring>

#include "datafile/corruption.h"
#include "datafile/page_image.h"
#include "datafile/page_search.h"

namespace orvel::datafile {
namespace {

// A page of the tree whose child does not lie one level below it, or an inner page without
// separators: the tree cannot be descended.
constexpr int kBadTreeShape = 1403;

Record separator_for(KeyView key) {
  Record r;
  r.bytes.assign(key.begin(), key.end());
  r.key_length = uint16_t(key.size());
  return r;
}

uint16_t record_cost(const Record& r, uint8_t level) {
  return uint16_t(r.total_length() + 5 + (level > 0 ? 4 : 0));
}

}  // namespace

ptrdiff_t last_at_or_below(const PageContents& page, KeyView key) {
  const auto& r = page.records;
  size_t lo = 0, hi = r.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (compare_keys(r[mid].key(), key) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return ptrdiff_t(lo) - 1;
}

ptrdiff_t last_below(const PageContents& page, KeyView key) {
  const auto& r = page.records;
  size_t lo = 0, hi = r.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (compare_keys(r[mid].key(), key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return ptrdiff_t(lo) - 1;
}

uint16_t size_estimate_of(const PageContents& page) {
  size_t estimate = kPageHeaderSize;
  for (const auto& r : page.records) estimate += record_cost(r, page.level);
  return uint16_t(estimate);
}

// The split rule for a page of that size estimate and record count.
static bool overflows(size_t estimate, size_t count) {
  return estimate > kSplitAlways || (estimate > kSplitWhenCrowded && count > kCrowdedRecords);
}

bool needs_split(const PageContents& page) {
  return overflows(page.size_estimate, page.records.size());
}

// Whether the first count records of page would fit one page.
static bool fits_before(const PageContents& page, size_t count) {
  size_t estimate = kPageHeaderSize;
  for (size_t k = 0; k < count; ++k) estimate += record_cost(page.records[k], page.level);
  return !overflows(estimate, count);
}

// Bytes of its last 256-byte unit that the image of a page built in order keeps free: room
// for an entry of a number key or a record's changed bytes. A page whose image outgrows its
// size class moves to the region of the larger class, and a page of every larger class moves
// to make room for it.
constexpr size_t kRoomInLastUnit = 24;

// Where a run of inserts in key order divides its page when the new record, at index at,
// moves on: the page left behind keeps from three quarters to fifteen sixteenths of the
// records before it, so that it takes a few inserts of other orders without splitting. Of
// those counts, the one with the most records to each unit its image needs (with the room
// above) is kept, the larger on a tie: images take whole units, and a fixed share of the
// records left half a unit unused on average.
static size_t in_order_divider(const PageContents& page, size_t at) {
  const size_t fewest = std::max<size_t>(1, at - at / 4);
  const size_t most = std::max(fewest, at - at / 16);
  const std::vector<size_t> sizes = prefix_stored_sizes(page, fewest, most);
  auto units = [&](size_t count) {
    return (sizes[count - fewest] + kRoomInLastUnit + kPageUnit - 1) / kPageUnit;
  };
  size_t best = most;
  for (size_t count = most; count-- > fewest;) {
    // count / its units > best / its units, without division
    if (count * units(best) > best * units(count)) best = count;
  }
  return best;
}

void RecordTree::mark_changed_keeping_hints(Page* page) {
  const uint64_t serial = page->serial;
  store_->mark_changed(page);
  for (LeafHint& h : hints_) {
    if (h.valid && h.address == page->address && h.serial == serial) h.serial = page->serial;
  }
}

bool RecordTree::hinted_leaf(KeyView key, int32_t* address) {
  for (const LeafHint& h : hints_) {
    if (!h.valid || h.shape != shape_) continue;
    if (h.bounded_below && compare_keys(key, KeyView(h.lower.data(), h.lower.size())) < 0) continue;
    if (h.bounded_above && compare_keys(key, KeyView(h.upper.data(), h.upper.size())) >= 0) continue;
    Page* leaf = store_->cached_page(h.address);
    if (!leaf || leaf->serial != h.serial) continue;
    *address = h.address;
    return true;
  }
  return false;
}

// Descends from the root to the page of the given level whose range holds key: in every
// inner page the child of the last separator <= key (the first one when all are greater).
int32_t RecordTree::descend(KeyView key, uint8_t level, bool load_leaf) {
  int32_t address = store_->root_address();
  if (level == 0) {
    int32_t hinted = 0;
    if (hinted_leaf(key, &hinted)) {
      if (load_leaf) store_->load_page(hinted);
      return hinted;
    }
    building_.bounded_below = building_.bounded_above = false;
  }
  Page* page = store_->load_page(address);
  if (page->contents.level < level) corruption_check(kBadTreeShape);
  while (page->contents.level > level) {
    const PageContents& c = page->contents;
    if (c.records.empty() || c.children.size() != c.records.size()) {
      corruption_check(kBadTreeShape);
    }
    ptrdiff_t i = search_page(page, key, false);
    address = c.children[size_t(i < 0 ? 0 : i)];
    if (level == 0) {
      // The leaf's range narrows at every level: from the separator taken to the next one.
      if (i >= 0) {
        KeyView k = c.records[size_t(i)].key();
        building_.lower.assign(k.begin(), k.end());
        building_.bounded_below = true;
      }
      if (size_t(i + 1) < c.records.size()) {
        KeyView k = c.records[size_t(i + 1)].key();
        building_.upper.assign(k.begin(), k.end());
        building_.bounded_above = true;
      }
    }
    uint8_t expected = uint8_t(c.level - 1);
    if (expected == 0 && !load_leaf) {
      // Whoever reads the leaf checks its level; only a leaf in the cache can be hinted.
      page = store_->cached_page(address);
      if (!page) return address;
      if (page->contents.level != 0) corruption_check(kBadTreeShape);
      break;
    }
    page = store_->load_page(address);
    if (page->contents.level != expected) corruption_check(kBadTreeShape);
  }
  if (level == 0) {
    LeafHint& h = hints_[next_hint_];
    next_hint_ = (next_hint_ + 1) % kLeafHints;
    std::swap(h.lower, building_.lower);
    std::swap(h.upper, building_.upper);
    h.bounded_below = building_.bounded_below;
    h.bounded_above = building_.bounded_above;
    h.address = address;
    h.serial = page->serial;
    h.shape = shape_;
    h.valid = true;
  }
  return address;
}

bool RecordTree::search_stored_leaf(int32_t address, KeyView key, LeafTarget target,
                                    const Record** found) {
  for (int32_t recent : recent_stored_) {
    if (recent == address) return false;
  }
  size_t length = 0;
  int size_class = 0;
  bool checked = false;
  const uint8_t* image = store_->uncached_image(address, &length, &size_class, &checked);
  if (!image) return false;
  recent_stored_[next_recent_] = address;
  next_recent_ = (next_recent_ + 1) % kRecentStoredLeaves;
  *found = scan_leaf_image(image, length, size_class, key, target, &stored_, checked)
               ? &stored_
               : nullptr;
  if (!checked) store_->mark_image_checked(address);
  return true;
}

RecordTree::KeyTail RecordTree::tail_of(KeyView key) {
  // The last bytes of a key tell apart the records looked up again and again (statistics,
  // names, definitions): they end in a table's index byte or number.
  KeyTail tail{0, key.size()};
  const size_t n = std::min<size_t>(key.size(), 8);
  if (n != 0) std::memcpy(&tail.last_bytes, key.data() + key.size() - n, n);
  return tail;
}

RecordTree::FoundAt& RecordTree::found_slot(const KeyTail& tail) {
  const uint64_t mixed = (tail.last_bytes ^ (uint64_t(tail.size) << 56)) * 0x9E3779B97F4A7C15u;
  return found_at_[mixed >> (64 - kFoundSlotBits)];
}

const Record* RecordTree::found_again(KeyView key, Page** page, size_t* index) {
  const KeyTail tail = tail_of(key);
  const FoundAt& at = found_slot(tail);
  if (!at.valid || at.tail != tail) return nullptr;
  store_->root_address();  // another program's commit empties the cache
  Page* leaf = store_->cached_page(at.address);
  if (!leaf || leaf->contents.level != 0 || at.index >= leaf->contents.records.size()) {
    return nullptr;
  }
  const Record& record = leaf->contents.records[at.index];
  if (compare_keys(record.key(), key) != 0) return nullptr;
  store_->load_page(at.address);  // an access, as a descent makes it
  if (page) *page = leaf;
  if (index) *index = at.index;
  return &record;
}

void RecordTree::remember_found(KeyView key, const Page* leaf, size_t index) {
  const KeyTail tail = tail_of(key);
  found_slot(tail) = {tail, leaf->address, index, true};
}

const Record* RecordTree::find_equal_with_page(KeyView key, Page** page, size_t* index) {
  if (const Record* again = found_again(key, page, index)) return again;
  Page* leaf = store_->load_page(descend(key, 0));
  ptrdiff_t i = last_at_or_below(leaf->contents, key);
  if (i < 0 || compare_keys(leaf->contents.records[size_t(i)].key(), key) != 0) return nullptr;
  remember_found(key, leaf, size_t(i));
  if (page) *page = leaf;
  if (index) *index = size_t(i);
  return &leaf->contents.records[size_t(i)];
}

const Record* RecordTree::find_equal(KeyView key) {
  if (const Record* again = found_again(key, nullptr, nullptr)) return again;
  int32_t address = descend(key, 0, false);
  const Record* found = nullptr;
  if (search_stored_leaf(address, key, LeafTarget::kLastAtOrBelow, &found)) {
    return found && compare_keys(found->key(), key) == 0 ? found : nullptr;
  }
  Page* leaf = store_->load_page(address);
  if (leaf->contents.level != 0) corruption_check(kBadTreeShape);
  ptrdiff_t i = last_at_or_below(leaf->contents, key);
  if (i < 0 || compare_keys(leaf->contents.records[size_t(i)].key(), key) != 0) return nullptr;
  remember_found(key, leaf, size_t(i));
  return &leaf->contents.records[size_t(i)];
}

RecordTree::Found RecordTree::last_below_in(KeyView key, bool load_leaf) {
  int32_t address = store_->root_address();
  int expected = -1;  // the level the page at address must have; -1 for the root
  for (;;) {
    if (expected == 0 && !load_leaf) {
      const Record* found = nullptr;
      if (search_stored_leaf(address, key, LeafTarget::kLastBelow, &found)) {
        if (!found || found->key().empty()) return {};  // none, or the sentinel
        return {nullptr, 0, found};
      }
    }
    Page* page = store_->load_page(address);
    const PageContents& c = page->contents;
    if (expected >= 0 && c.level != expected) corruption_check(kBadTreeShape);
    ptrdiff_t i = c.level > 0 ? search_page(page, key, true) : last_below(c, key);
    if (i < 0) return {};
    if (c.level == 0) {
      if (c.records[size_t(i)].key().empty()) return {};  // the sentinel
      return {page, size_t(i)};
    }
    if (c.children.size() != c.records.size()) corruption_check(kBadTreeShape);
    expected = c.level - 1;
    address = c.children[size_t(i)];
  }
}

const Record* RecordTree::find_last_below(KeyView key) {
  return last_below_in(key, false).record();
}

// The first record above key in the subtree at address: first the child whose range holds
// key, then the child after it, all of whose keys are greater. expected_level is -1 for the
// root.
RecordTree::Found RecordTree::first_above_in(int32_t address, KeyView key, int expected_level,
                                             bool load_leaf) {
  if (expected_level == 0 && !load_leaf) {
    const Record* found = nullptr;
    if (search_stored_leaf(address, key, LeafTarget::kFirstAbove, &found)) {
      return {nullptr, 0, found};
    }
  }
  Page* page = store_->load_page(address);
  const PageContents& c = page->contents;
  if (expected_level >= 0 && c.level != expected_level) corruption_check(kBadTreeShape);
  ptrdiff_t i = c.level > 0 ? search_page(page, key, false) : last_at_or_below(c, key);
  if (c.level == 0) {
    if (size_t(i + 1) < c.records.size()) return {page, size_t(i + 1)};
    return {};
  }
  if (c.records.empty() || c.children.size() != c.records.size()) {
    corruption_check(kBadTreeShape);
  }
  size_t k = size_t(i < 0 ? 0 : i);
  int32_t child = c.children[k];
  bool has_next = k + 1 < c.records.size();
  int32_t next_child = has_next ? c.children[k + 1] : 0;
  int child_level = c.level - 1;
  Found f = first_above_in(child, key, child_level, load_leaf);
  if (f.record() || !has_next) return f;
  return first_above_in(next_child, key, child_level, load_leaf);
}

const Record* RecordTree::find_first_above(KeyView key) {
  return first_above_in(store_->root_address(), key, -1, false).record();
}

void RecordTree::insert(const Record& record) {
  if (!store_->held_for_writing()) corruption_check(1194);
  insert_at_level(record, 0, 0);
}

const Record* RecordTree::insert_unless_present(const Record& record) {
  if (!store_->held_for_writing()) corruption_check(1194);
  const Record* present = nullptr;
  insert_at_level(record, 0, 0, &present);
  return present;
}

void RecordTree::insert_at_level(const Record& record, int32_t child, uint8_t level,
                                 const Record** present) {
  int32_t address = descend(record.key(), level);
  Page* page = store_->load_page(address);
  PageContents& c = page->contents;
  ptrdiff_t i = last_at_or_below(c, record.key());
  if (i >= 0 && compare_keys(c.records[size_t(i)].key(), record.key()) == 0) {
    if (!present) corruption_check(706);
    *present = &c.records[size_t(i)];
    return;
  }
  size_t at = size_t(i + 1);
  c.records.insert(c.records.begin() + ptrdiff_t(at), record);
  if (level > 0) {
    c.children.insert(c.children.begin() + ptrdiff_t(at), child);
    shape_changed();
  }
  c.size_estimate = uint16_t(c.size_estimate + record_cost(record, level));
  page->inserting_in_order = page->last_insert >= 0 && at == size_t(page->last_insert) + 1;
  page->last_insert = int32_t(at);
  // The tree's own insert leaves the leaf's range as it was.
  mark_changed_keeping_hints(page);
  split_if_needed(address);
}

void RecordTree::split_if_needed(int32_t address) {
  Page* page = store_->load_page(address);
  if (!needs_split(page->contents)) return;
  if (page->contents.records.size() <= 1) corruption_check(1364);
  shape_changed();

  if (address == store_->root_address()) {
    // The root keeps its address: its records move to a new child Q, which splits instead.
    Page* q = store_->new_page(page->contents.level);
    q->contents = std::move(page->contents);
    q->last_insert = page->last_insert;
    q->inserting_in_order = page->inserting_in_order;
    page->contents = PageContents{};
    page->last_insert = -1;
    page->inserting_in_order = false;
    page->contents.level = uint8_t(q->contents.level + 1);
    page->contents.size_estimate = kPageHeaderSize;
    Record separator = separator_for(q->contents.records.front().key());
    page->contents.size_estimate =
        uint16_t(page->contents.size_estimate + record_cost(separator, page->contents.level));
    page->contents.records.push_back(std::move(separator));
    page->contents.children.push_back(q->address);
    store_->mark_changed(page);
    store_->mark_changed(q);
    page = q;
    address = q->address;
  }

  // The records from the divider on move to R. In a run of inserts in key order the run
  // goes on undisturbed: records after the new one move to R by themselves when the rest
  // fits, and the run stays; else the new record moves to R with a few of the records
  // before it, and the page left behind is nearly full. Otherwise the divider is the middle
  // record, which joins the side with fewer records (R on a tie).
  PageContents& p = page->contents;
  Page* r_page = store_->new_page(p.level);
  PageContents& r = r_page->contents;
  const size_t n = p.records.size();
  size_t divider = n / 2;
  bool run_stays = false, run_moves = false;
  if (page->inserting_in_order && page->last_insert >= 1 && size_t(page->last_insert) < n) {
    size_t at = size_t(page->last_insert);
    run_stays = at + 1 < n && fits_before(p, at + 1);
    run_moves = !run_stays;
    divider = run_stays ? at + 1 : in_order_divider(p, at);
  }
  r.records.assign(std::make_move_iterator(p.records.begin() + ptrdiff_t(divider)),
                   std::make_move_iterator(p.records.end()));
  p.records.erase(p.records.begin() + ptrdiff_t(divider), p.records.end());
  if (p.level > 0) {
    r.children.assign(p.children.begin() + ptrdiff_t(divider), p.children.end());
    p.children.erase(p.children.begin() + ptrdiff_t(divider), p.children.end());
  }
  p.size_estimate = size_estimate_of(p);
  r.size_estimate = size_estimate_of(r);
  r_page->last_insert = run_moves ? int32_t(size_t(page->last_insert) - divider) : -1;
  r_page->inserting_in_order = run_moves;
  if (!run_stays) {
    page->last_insert = -1;
    page->inserting_in_order = false;
  }
  store_->mark_changed(page);
  store_->mark_changed(r_page);

  int32_t r_address = r_page->address;
  uint8_t level = p.level;
  insert_at_level(separator_for(r.records.front().key()), r_address, uint8_t(level + 1));
  split_if_needed(address);
  split_if_needed(r_address);
}

void RecordTree::remove_at(Page* page, size_t index) {
  PageContents& c = page->contents;
  if (c.level > 0) shape_changed();
  page->last_insert = -1;
  page->inserting_in_order = false;
  c.size_estimate = uint16_t(c.size_estimate - record_cost(c.records[index], c.level));
  c.records.erase(c.records.begin() + ptrdiff_t(index));
  if (c.level > 0) c.children.erase(c.children.begin() + ptrdiff_t(index));
  store_->mark_changed(page);
}

// Removes the record, then walks up: a child that became empty leaves the tree together
// with its separator, and a child whose first key grew gets a separator with that key. Each
// parent is found by descending with the erased key, which keeps leading to it because the
// levels above are not touched before their turn.
void RecordTree::erase(KeyView key) {
  if (!store_->held_for_writing()) corruption_check(1203);
  int32_t child = descend(key, 0);
  Page* leaf = store_->load_page(child);
  ptrdiff_t i = last_at_or_below(leaf->contents, key);
  if (i < 0 || compare_keys(leaf->contents.records[size_t(i)].key(), key) != 0) {
    corruption_check(780);
  }
  remove_at(leaf, size_t(i));
  bool child_changed_first = i == 0;

  for (uint8_t level = 1; child_changed_first; ++level) {
    if (child == store_->root_address()) return;
    Page* child_page = store_->load_page(child);
    bool emptied = child_page->contents.records.empty();
    Bytes new_first;
    if (!emptied) {
      KeyView k = child_page->contents.records.front().key();
      new_first.assign(k.begin(), k.end());
    }
    int32_t address = descend(key, level);
    Page* page = store_->load_page(address);
    PageContents& c = page->contents;
    ptrdiff_t s = last_at_or_below(c, key);
    if (s < 0) s = 0;
    if (size_t(s) >= c.children.size() || c.children[size_t(s)] != child) {
      corruption_check(kBadTreeShape);
    }
    if (emptied) {
      store_->release_page(store_->cached_page(child));
      remove_at(page, size_t(s));
      child_changed_first = s == 0;
    } else if (compare_keys(KeyView(new_first.data(), new_first.size()),
                            c.records[size_t(s)].key()) > 0) {
      remove_at(page, size_t(s));
      insert_at_level(separator_for(KeyView(new_first.data(), new_first.size())), child, level);
      child_changed_first = s == 0;
    } else {
      child_changed_first = false;
    }
    child = address;
  }
}

bool RecordTree::overwrite(const Record& record) {
  if (!store_->held_for_writing()) corruption_check(1194);
  Page* page = nullptr;
  size_t index = 0;
  const Record* found = find_equal_with_page(record.key(), &page, &index);
  if (!found || found->bytes.size() != record.bytes.size() ||
      found->key_length != record.key_length) {
    return false;
  }
  page->contents.records[index].bytes = record.bytes;
  mark_changed_keeping_hints(page);
  return true;
}

const Record* RecordTree::place(TreePosition* position, Page* page, size_t index) {
  const Record& record = page->contents.records[index];
  position->key_.assign(record.key().begin(), record.key().end());
  position->page_address_ = page->address;
  position->page_serial_ = page->serial;
  position->index_ = index;
  position->on_page_ = true;
  return record.key().empty() ? nullptr : &record;
}

const Record* RecordTree::seek(TreePosition* position, KeyView key) {
  Page* page = nullptr;
  size_t index = 0;
  if (find_equal_with_page(key, &page, &index)) return place(position, page, index);
  position->key_.assign(key.begin(), key.end());
  position->on_page_ = false;
  return nullptr;
}

const Record* RecordTree::place_first_above(TreePosition* position, KeyView key) {
  Found f = first_above_in(store_->root_address(), key, -1, true);
  return f.page ? place(position, f.page, f.index) : nullptr;
}

const Record* RecordTree::place_last_below(TreePosition* position, KeyView key) {
  Found f = last_below_in(key, true);
  return f.page ? place(position, f.page, f.index) : nullptr;
}

// The page the position remembers, when it is still the same page. The refresh comes
// first: a commit of another program drops the cache, and with it the remembered page.
Page* RecordTree::remembered_page(TreePosition* position) {
  store_->root_address();
  if (!position->on_page_ || !store_->cached_page(position->page_address_)) return nullptr;
  Page* page = store_->load_page(position->page_address_);
  if (page->serial != position->page_serial_ || position->index_ >= page->contents.records.size()) {
    position->on_page_ = false;
    return nullptr;
  }
  return page;
}

const Record* RecordTree::current(TreePosition* position) {
  if (Page* page = remembered_page(position)) {
    const Record& r = page->contents.records[position->index_];
    return r.key().empty() ? nullptr : &r;
  }
  Bytes key = position->key_;
  return seek(position, KeyView(key.data(), key.size()));
}

const Record* RecordTree::next(TreePosition* position) {
  if (Page* page = remembered_page(position)) {
    if (position->index_ + 1 < page->contents.records.size()) {
      return place(position, page, position->index_ + 1);
    }
  }
  return place_first_above(position, position->key());
}

const Record* RecordTree::previous(TreePosition* position) {
  if (Page* page = remembered_page(position)) {
    if (position->index_ > 0) {
      if (page->contents.records[position->index_ - 1].key().empty()) return nullptr;
      return place(position, page, position->index_ - 1);
    }
  }
  return place_last_below(position, position->key());
}

std::optional<Record> TreeRecordStore::find_equal(KeyView key) {
  const Record* r = tree_->find_equal(key);
  return r ? std::optional<Record>(*r) : std::nullopt;
}

void TreeRecordStore::replace(const Record& record) {
  if (tree_->overwrite(record)) return;
  if (tree_->find_equal(record.key())) tree_->erase(record.key());
  tree_->insert(record);
}

void TreeRecordStore::for_each_above(KeyView key,
                                     const std::function<bool(const Record&)>& visit) {
  TreePosition position;
  for (const Record* r = tree_->place_first_above(&position, key); r; r = tree_->next(&position)) {
    if (!visit(*r)) return;
  }
}

bool TreeRecordStore::read_equal(KeyView key, const std::function<void(const Record&)>& read) {
  const Record* r = tree_->find_equal(key);
  if (r) read(*r);
  return r != nullptr;
}

std::optional<Record> TreeRecordStore::insert_unless_present(const Record& record) {
  const Record* present = tree_->insert_unless_present(record);
  return present ? std::optional<Record>(*present) : std::nullopt;
}

std::optional<Record> TreeRecordStore::find_first_above(KeyView key) {
  const Record* r = tree_->find_first_above(key);
  return r ? std::optional<Record>(*r) : std::nullopt;
}

std::optional<Record> TreeRecordStore::find_last_below(KeyView key) {
  const Record* r = tree_->find_last_below(key);
  return r ? std::optional<Record>(*r) : std::nullopt;
}

}  // namespace orvel::datafile
