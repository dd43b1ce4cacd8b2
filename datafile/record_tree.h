// The record tree: one ordered B-tree of every record of a keyed data file.
//
// Leaves (level 0) hold the records; an inner page holds separators, each a copy of the
// key of the first record of its child's subtree (key only, no data) with the child's page
// address. The sentinel record (empty key, no data) is the first record of the tree and is
// never deleted, so every inner page on the left edge starts with the empty key and every
// descent finds a separator. Keys are unique in the whole tree.
//
// A page splits when its size estimate (13, plus total length + 5 per record, plus 4 per
// record on an inner page) exceeds 15094, or exceeds 4096 while it holds more than 20
// records. It splits in the middle, except in a run of inserts in key order (each record
// going right after the one inserted before it): then the records after the new one move
// to the new page by themselves, or the new record moves there with from a sixteenth to a
// quarter of those before it: the share that packs the most records into each 256-byte
// unit of the stored image left behind, with a little room in its last unit. Pages built in
// order are so nearly full yet take a few inserts of other orders without splitting or
// changing their size class. Pages are never merged; a page goes only when its last record
// is deleted. The root keeps its address: when it splits, its records move to a new child
// first.
//
// A descent to a leaf remembers the leaf and the range of keys that lead to it. The next
// descents with a key in such a range go straight to the leaf while it is in the cache,
// unchanged but for this tree's own inserts and changes in place, and no separator has
// changed since. An exact lookup also remembers where it found its record: the next lookup
// of that key, as the statistics of a table are read at every change, looks there first.
//
// The tree reaches its pages through a PageStore (the open file with its page cache); it
// holds no page pointer across two page loads, since a load may drop unchanged pages.
// Record pointers it returns are valid until the next call on the tree or the file. The
// finds that need no position (find_equal, find_first_above, find_last_below) read a leaf
// the cache does not hold in its stored image instead of loading it: a lookup needs one
// record of a leaf, and the cache is left to the pages that positions and changes use.
//
// Corruption checks: 706 (insert of a key already present), 780 (delete of a missing key),
// 1194 and 1203 (insert or delete while the file is not held for writing), 1364 (a page to
// split holds one record or fewer), 1403 (a child that is not one level below its parent, or
// an inner page without separators), and those of loading pages. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>

#include "datafile/leaf_scan.h"
#include "datafile/page_cache.h"
#include "datafile/record.h"
#include "datafile/record_store.h"

namespace orvel::datafile {

inline constexpr uint16_t kSplitAlways = 15094;
inline constexpr uint16_t kSplitWhenCrowded = 4096;
inline constexpr size_t kCrowdedRecords = 20;

// What the tree needs of the open file.
class PageStore {
 public:
  virtual ~PageStore() = default;
  // The root's address, after refreshing the header; creates an empty tree (a root leaf
  // holding the sentinel) when the file has none.
  virtual int32_t root_address() = 0;
  // A lookup in the page cache, loading the page from the file when it is not there.
  virtual Page* load_page(int32_t address) = 0;
  // The page when it is in the cache, else null; not an access.
  virtual Page* cached_page(int32_t address) = 0;
  // The stored image of a placed page the cache does not hold, without loading the page:
  // *length bytes of size class *size_class, valid until the next call on the store. Null
  // when the cache holds the page. *checked tells whether these very bytes have passed every
  // check of a load since they were read (mark_image_checked).
  virtual const uint8_t* uncached_image(int32_t address, size_t* length, int* size_class,
                                        bool* checked) = 0;
  // Notes that the image uncached_image last gave for address passed every check of a load.
  virtual void mark_image_checked(int32_t address) = 0;
  // A new empty changed page at the next negative address.
  virtual Page* new_page(uint8_t level) = 0;
  // Records that the page's records changed; marks the file changed.
  virtual void mark_changed(Page* page) = 0;
  // An emptied page leaves the tree: it is dropped and its slot freed by the next commit.
  virtual void release_page(Page* page) = 0;
  virtual bool held_for_writing() = 0;
};

// A reader's place in the tree: a copy of the key of its current record and, while the page
// is unchanged, the leaf and index that hold it. A changed, moved or dropped page is found
// again by key.
class TreePosition {
 public:
  KeyView key() const { return KeyView(key_.data(), key_.size()); }

 private:
  friend class RecordTree;
  Bytes key_;
  int32_t page_address_ = 0;
  uint64_t page_serial_ = 0;
  size_t index_ = 0;
  bool on_page_ = false;
};

class RecordTree {
 public:
  explicit RecordTree(PageStore* store) : store_(store) {
    for (int32_t& recent : recent_stored_) recent = kNoLeaf;
  }
  RecordTree(const RecordTree&) = delete;
  RecordTree& operator=(const RecordTree&) = delete;

  // The record with this key, or null.
  const Record* find_equal(KeyView key);
  // The same, with the leaf that holds it and the record's index there.
  const Record* find_equal_with_page(KeyView key, Page** page, size_t* index);
  // The greatest record with a key strictly below key; null when that is the sentinel.
  const Record* find_last_below(KeyView key);
  // The smallest record with a key strictly above key, or null.
  const Record* find_first_above(KeyView key);

  // Adds a record (706 when its key is present, 1194 when not held for writing) and splits
  // what overflows.
  void insert(const Record& record);
  // Inserts the record unless one with its key is there, in one descent; returns that
  // record then (valid until the next call), else null.
  const Record* insert_unless_present(const Record& record);
  // Removes the record with this key (780 when missing, 1203 when not held for writing);
  // pages left empty leave the tree.
  void erase(KeyView key);
  // Overwrites the record with record's key when both have the same total and key length,
  // which leaves every size estimate as it was; false, with nothing changed, otherwise.
  // 1194 when not held for writing.
  bool overwrite(const Record& record);

  // Positions. seek() places the position at key and returns the record there, or null
  // when no record has that key (the position keeps the key). current() finds the record
  // again. next() and previous() move to the neighbouring record and return it; at either
  // end they return null and leave the position unchanged. The sentinel reads as no record.
  // A step within a page the position remembers costs no descent; the header is refreshed
  // first all the same, so another program's commit is never missed.
  const Record* seek(TreePosition* position, KeyView key);
  // find_first_above and find_last_below that place the position on the record found; a
  // position is left as it was when nothing is found.
  const Record* place_first_above(TreePosition* position, KeyView key);
  const Record* place_last_below(TreePosition* position, KeyView key);
  const Record* current(TreePosition* position);
  const Record* next(TreePosition* position);
  const Record* previous(TreePosition* position);

 private:
  // A record found: in a page of the cache (page and index), or copied from a leaf's
  // stored image (stored).
  struct Found {
    Page* page = nullptr;
    size_t index = 0;
    const Record* stored = nullptr;
    const Record* record() const { return page ? &page->contents.records[index] : stored; }
  };

  // The address of the page at level whose range holds key, loaded unless it is a leaf
  // and load_leaf is false (the root is always loaded).
  int32_t descend(KeyView key, uint8_t level, bool load_leaf = true);
  // Searches the leaf at address in its stored image when the cache does not hold it: then
  // *found is the target record (in stored_) or null, and the result is true. False when
  // the leaf is cached and must be read there.
  bool search_stored_leaf(int32_t address, KeyView key, LeafTarget target, const Record** found);
  Found last_below_in(KeyView key, bool load_leaf);
  Found first_above_in(int32_t address, KeyView key, int expected_level, bool load_leaf);
  Page* remembered_page(TreePosition* position);
  // Inserts at level; a record with the same key there is corruption check 706, or, with
  // present given, is returned in it and nothing is inserted.
  void insert_at_level(const Record& record, int32_t child, uint8_t level,
                       const Record** present = nullptr);
  void split_if_needed(int32_t address);
  void remove_at(Page* page, size_t index);
  const Record* place(TreePosition* position, Page* page, size_t index);

  // A leaf a descent reached and the keys that lead to it: those >= lower (when bounded
  // below) and < upper (when bounded above).
  struct LeafHint {
    bool valid = false;
    int32_t address = 0;
    uint64_t serial = 0;  // the leaf's, when the hint was made or the tree last inserted
    uint64_t shape = 0;   // shape_ then
    bool bounded_below = false, bounded_above = false;
    Bytes lower, upper;
  };
  static constexpr size_t kLeafHints = 4;

  // True, with the leaf's address, when a hint covers key.
  bool hinted_leaf(KeyView key, int32_t* address);
  // A separator changed somewhere: every hint is void.
  void shape_changed() { ++shape_; }
  // Marks a leaf changed whose range of keys stays as it was, so that its hints stay good.
  void mark_changed_keeping_hints(Page* page);

  // Where an exact lookup found its record in a cached leaf, by the last bytes of the key:
  // the next lookup of that key checks there first, and takes the record while the leaf is
  // cached and holds that key at that index. Statistics are read and written at every
  // change; other keys seldom come back, and cost a comparison of their last bytes.
  struct KeyTail {
    uint64_t last_bytes;  // up to eight
    size_t size;
    bool operator==(const KeyTail&) const = default;
  };
  struct FoundAt {
    KeyTail tail{};
    int32_t address = 0;
    size_t index = 0;
    bool valid = false;
  };
  static constexpr int kFoundSlotBits = 4;
  static KeyTail tail_of(KeyView key);
  FoundAt& found_slot(const KeyTail& tail);
  const Record* found_again(KeyView key, Page** page, size_t* index);
  void remember_found(KeyView key, const Page* leaf, size_t index);

  PageStore* store_;
  FoundAt found_at_[size_t(1) << kFoundSlotBits];
  Record stored_;  // the record a search of a stored leaf image found
  static constexpr size_t kRecentStoredLeaves = 8;
  static constexpr int32_t kNoLeaf = INT32_MIN;
  int32_t recent_stored_[kRecentStoredLeaves];  // leaves lately searched in their images
  size_t next_recent_ = 0;
  LeafHint hints_[kLeafHints];
  size_t next_hint_ = 0;
  uint64_t shape_ = 1;
  LeafHint building_;  // the hint a descent in progress collects
};

// Index of the last record of page with a key <= key, or -1 when every key is greater.
ptrdiff_t last_at_or_below(const PageContents& page, KeyView key);
// Index of the last record with a key < key, or -1.
ptrdiff_t last_below(const PageContents& page, KeyView key);
// 13, plus every record's total length + 5, plus 4 per record on an inner page.
uint16_t size_estimate_of(const PageContents& page);
bool needs_split(const PageContents& page);

// A RecordStore over a record tree; results are copies.
class TreeRecordStore final : public RecordStore {
 public:
  explicit TreeRecordStore(RecordTree* tree) : tree_(tree) {}
  std::optional<Record> find_equal(KeyView key) override;
  bool read_equal(KeyView key, const std::function<void(const Record&)>& read) override;
  std::optional<Record> find_first_above(KeyView key) override;
  std::optional<Record> find_last_below(KeyView key) override;
  void insert(const Record& record) override { tree_->insert(record); }
  void erase(KeyView key) override { tree_->erase(key); }
  std::optional<Record> insert_unless_present(const Record& record) override;
  void replace(const Record& record) override;
  // Steps through the leaves with a position instead of searching for every record.
  void for_each_above(KeyView key, const std::function<bool(const Record&)>& visit) override;

 private:
  RecordTree* tree_;
};

}  // namespace orvel::datafile
