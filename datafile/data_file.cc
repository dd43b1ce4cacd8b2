#include "datafile/data_file.h"

#include <algorithm>

#include "datafile/byte_order.h"
#include "datafile/corruption.h"
#include "datafile/leaf_scan.h"
#include "datafile/page_search.h"
#include "datafile/record_keys.h"
#include "platform/error_codes.h"

namespace orvel::datafile {

DataFile::DataFile(std::unique_ptr<platform::File> file, int mode, DataFileOptions options)
    : file_(std::move(file)),
      writable_(platform::open_mode::can_write(mode)),
      shared_with_writers_(platform::open_mode::sharing(mode) == platform::open_mode::kDenyNone),
      transaction_decided_(std::move(options.transaction_decided)),
      io_(file_.get()),
      tree_(this) {
  if (options.locks) {
    locks_ = options.locks;
  } else {
    own_locks_ = std::make_unique<SingleUserLocks>(writable_);
    locks_ = own_locks_.get();
  }
}

DataFile::~DataFile() = default;

int DataFile::open(std::unique_ptr<platform::File> file, int mode, DataFileOptions options,
                   std::unique_ptr<DataFile>* out) {
  out->reset();
  std::unique_ptr<DataFile> df(new DataFile(std::move(file), mode, std::move(options)));
  int rc = df->refresh_header();
  df->locks_->release_operation_lock();
  df->refreshed_ = false;
  if (rc != kNoError) return rc;
  *out = std::move(df);
  return kNoError;
}

uint32_t DataFile::issue_number() {
  if (refresh_header() != kNoError) corruption_check(1164);
  if (!locks_->held_for_writing()) corruption_check(1163);
  uint32_t n = header_.issue_number();
  changed_ = true;
  return n;
}

int DataFile::end_operation() {
  int rc = commit();
  locks_->release_operation_lock();
  refreshed_ = false;
  return rc;
}

void DataFile::switch_to_writing() {
  await_writes_behind();
  // A reader slot given up means the header was read under it; read it again under the
  // writer byte, since another writer may commit in between.
  if (locks_->switch_to_writing()) refreshed_ = false;
}

int DataFile::close() {
  int rc = commit();
  refreshed_ = false;
  if (writable_) locks_->switch_to_writing();
  if (refresh_header() != kNoError) corruption_check(1143);
  // Only a writer cuts, and never into a pending journal. A file that never got its first
  // commit stays empty rather than growing to the size of a header.
  uint64_t size = 0;
  uint64_t data_end = header_.computed_data_end();
  if (writable_ && locks_->held_for_writing() && header_.data_end() == header_.journal_end() &&
      io_.size(&size) == kNoError && size > data_end) {
    int t = io_.truncate(data_end);
    if (rc == kNoError) rc = t;
  }
  locks_->release_operation_lock();
  refreshed_ = false;
  return rc;
}

void DataFile::read_image(int32_t address, int size_class, Bytes* out) {
  await_writes_behind();
  uint64_t offset = page_offset(address);
  if (auto it = journal_map_.find(offset); it != journal_map_.end()) offset = it->second;
  out->resize(size_t(size_class) * kPageUnit);
  io_.read_full(offset, out->data(), out->size());
}

int32_t DataFile::root_address() {
  if (refresh_header() != kNoError) corruption_check(1013);
  if (header_.all_regions_empty() && !cache_.find(header_.root())) {
    // A file without pages: the tree starts as a root leaf holding only the sentinel.
    Page* root = new_page(0);
    root->contents.records.push_back(sentinel_record());
    root->contents.size_estimate = size_estimate_of(root->contents);
    header_.set_root(root->address);
  }
  return header_.root();
}

const Bytes& DataFile::stored_image(int32_t address, int size_class, bool* checked) {
  if (checked) *checked = false;
  if (retaining()) {
    if (const Bytes* image = retained_.find(address, checked)) return *image;
  }
  read_image(address, size_class, &read_buffer_);
  if (retaining()) retained_.keep(address, read_buffer_);
  return read_buffer_;
}

Page* DataFile::load_page(int32_t address) {
  Page* page = cache_.find(address);
  if (!page) {
    if (address < 0) corruption_check(1735);
    // Only a page that enters the cache can make it too full: most loads find their page
    // there, and trimming at each of them was work for nothing.
    cache_.trim();
    int size_class = header_.size_class_of(address);
    const Bytes& image = stored_image(address, size_class);
    // The record count of the image (offset 10) picks the spare page object to reuse.
    std::unique_ptr<Page> loaded = cache_.page_for_loading(load_u16_le(image.data() + 10));
    loaded->address = address;
    load_page_image(image.data(), image.size(), size_class, &loaded->contents);
    retained_.mark_checked(address);
    page = cache_.insert(std::move(loaded));
  }
  cache_.touch(page);
  return page;
}

const uint8_t* DataFile::uncached_image(int32_t address, size_t* length, int* size_class,
                                       bool* checked) {
  if (cache_.find(address)) return nullptr;
  if (address < 0) corruption_check(1735);
  *size_class = header_.size_class_of(address);
  const Bytes& image = stored_image(address, *size_class, checked);
  *length = image.size();
  return image.data();
}

Page* DataFile::new_page(uint8_t level) {
  auto page = std::make_unique<Page>();
  page->address = next_negative_address();
  page->contents.level = level;
  page->changed = true;
  return cache_.insert(std::move(page));
}

void DataFile::mark_changed(Page* page) {
  cache_.mark_changed(page);
  page->has_image = false;
  changed_ = true;
}

void DataFile::release_page(Page* page) {
  if (page->address >= 0) released_.push_back(page->address);
  cache_.drop(page);
  changed_ = true;
}

void DataFile::change_keeping_image(Page* page) {
  if (page->changed) return;
  int size_class = header_.size_class_of(page->address);
  read_moving_image(page->address, size_class, &page->image.bytes);
  page->image.size_class = size_class;
  page->has_image = true;
  cache_.mark_changed(page);
  changed_ = true;
}

Page* DataFile::load_keeping_image(int32_t address) {
  if (Page* page = cache_.find(address)) {
    change_keeping_image(page);
    return page;
  }
  // Read once: the image is kept for writing, and decoded only for an inner page, whose
  // child addresses a move may change.
  if (address < 0) corruption_check(1735);
  int size_class = header_.size_class_of(address);
  cache_.trim();
  std::unique_ptr<Page> loaded = cache_.page_for_loading(0);
  loaded->address = address;
  read_moving_image(address, size_class, &loaded->image.bytes);
  loaded->image.size_class = size_class;
  const Bytes& image = loaded->image.bytes;
  if (image[12] == 0) {
    loaded->image_only = true;
    loaded->contents.records.clear();
  } else {
    load_page_image(image.data(), image.size(), size_class, &loaded->contents);
  }
  loaded->has_image = true;
  loaded->changed = true;
  changed_ = true;
  return cache_.insert(std::move(loaded));
}

void DataFile::moving_run(int32_t first, int32_t end) {
  moving_run_.begin = page_offset(first);
  moving_run_.end = page_offset(end);
  moving_run_.bytes.clear();
}

void DataFile::read_moving_image(int32_t address, int size_class, Bytes* out) {
  // Each page of a run in a read of its own cost a system call apiece; a run reads in
  // stretches of this many bytes.
  static constexpr uint64_t kStretch = uint64_t(1) << 20;
  await_writes_behind();
  auto& run = moving_run_;
  const uint64_t offset = page_offset(address), length = uint64_t(size_class) * kPageUnit;
  if (!journal_map_.empty() || offset < run.begin || offset + length > run.end) {
    read_image(address, size_class, out);
    return;
  }
  if (offset < run.at || offset + length > run.at + run.bytes.size()) {
    run.bytes.resize(size_t(std::min(run.end - offset, kStretch)));
    run.bytes.resize(io_.read(offset, run.bytes.data(), run.bytes.size()));
    run.at = offset;
    if (run.bytes.size() < length) {
      // A file cut short: the read of the page alone reports it.
      run.bytes.clear();
      read_image(address, size_class, out);
      return;
    }
  }
  const uint8_t* image = run.bytes.data() + (offset - run.at);
  out->assign(image, image + length);
}

void DataFile::first_key_of(const Page* page, Bytes* key) {
  if (!page->image_only) {
    if (page->contents.records.empty()) corruption_check(1891);
    KeyView first = page->contents.records.front().key();
    key->assign(first.begin(), first.end());
    return;
  }
  // Only the first record is read: the image moves as it is, so damage further in is left
  // for the load that reads it to find. The reading is bounded all the same.
  const Bytes& image = page->image.bytes;
  thread_local Record first;
  if (!scan_leaf_image(image.data(), image.size(), page->image.size_class, KeyView(),
                       LeafTarget::kFirst, &first, /*checked=*/true)) {
    corruption_check(1891);
  }
  key->assign(first.key().begin(), first.key().end());
}

// Moves a page and fixes the one reference to it: the header's root, or the child address
// in its parent, found by descending with the page's first key.
void DataFile::move_page(int32_t from, int32_t to) {
  if (from == to) return;
  Page* page = load_keeping_image(from);
  Bytes key;
  first_key_of(page, &key);
  uint8_t level = page->contents.level;
  if (from == header_.root()) {
    header_.set_root(to);
  } else {
    int32_t address = header_.root();
    int above = 256;  // the level of the page before, so that every step goes down
    for (;;) {
      Page* parent = load_page(address);
      const PageContents& c = parent->contents;
      if (c.level <= level || c.level >= above || c.records.empty() ||
          c.children.size() != c.records.size()) {
        corruption_check(1894);
      }
      above = c.level;
      ptrdiff_t i = search_page(parent, KeyView(key.data(), key.size()), false);
      size_t k = size_t(i < 0 ? 0 : i);
      if (c.children[k] == from) {
        change_keeping_image(parent);
        parent->contents.children[k] = to;
        break;
      }
      address = c.children[k];
    }
  }
  if (Page* stale = cache_.find(to); stale && !stale->changed) cache_.drop(stale);
  cache_.rekey(cache_.find(from), to);
}

}  // namespace orvel::datafile
