// The two-phase commit and the discarding of changes (the protocol is described in
// data_file.h).
#include <algorithm>
#include <array>
#include <future>
#include <utility>
#include <vector>

#include "datafile/byte_order.h"
#include "datafile/commit_writes.h"
#include "datafile/corruption.h"
#include "datafile/data_file.h"
#include "datafile/helper_thread.h"
#include "platform/error_codes.h"

namespace orvel::datafile {

int DataFile::commit() {
  int rc = commit_phase1();
  if (rc == kNoError) commit_phase2();
  return rc;
}

int DataFile::commit_phase1() {
  if (int rc = settle_writes_behind(); rc != kNoError) return rc;
  if (!changed_) return kNoError;

  // Shut readers out; remember the header and where its data ends.
  locks_->take_all_slots();
  all_slots_held_ = true;
  const FileHeader old_header = committed_header_;
  const uint32_t old_data_end = header_.computed_data_end();
  const FileHeader stable_old = without_journal(old_header, old_data_end);

  io_.clear_pending_error();
  // A file without bytes gets a valid empty header first, so that pages written past it
  // never leave a file without a header after a loss of power.
  uint64_t file_size = 0;
  const bool was_empty = io_.size(&file_size) == kNoError && file_size == 0;
  if (was_empty) {
    io_.write(0, stable_old.bytes(), kFileHeaderSize);
    io_.flush();
  }
  // On failure the file returns to its old state: an empty file to no bytes, and an
  // announced journal is taken back.
  auto fail = [&](int error, bool announced) {
    io_.clear_pending_error();
    if (was_empty) {
      io_.truncate(0);
    } else if (announced) {
      io_.write(0, stable_old.bytes(), kFileHeaderSize);
    }
    io_.flush();
    discard_changes();
    return error;
  };

  // Every changed page gets its image and a slot of the image's class.
  place_changed_pages();
  GatheredWrite in_place(io_);
  GatheredWrite journal(io_);
  const uint64_t journal_end = gather_changed_pages(old_data_end, in_place, journal);
  if (journal_end > file_size && journal_end - file_size <= kSmallGrowth) {
    // A flush after writes that lengthen the file costs about twice one after writes
    // inside it, so a small commit that lengthens it leaves zeroed room behind the
    // journal: the small commits that follow, one per added record by default, then
    // write inside the file. Large commits, whose flush the data outweighs, leave none.
    // Closing cuts the file at its data end again.
    io_.write_zeros(journal_end, kFileSlack);
  }

  // The journal reaches the disk before the old header announces it.
  io_.flush();
  if (int error = io_.pending_error(); error != kNoError) return fail(error, false);
  FileHeader announced = old_header;
  announced.set_data_end(header_.data_end());
  announced.set_journal_end(uint32_t(journal_end));
  io_.write(0, announced.bytes(), kFileHeaderSize);
  io_.flush();
  // The announcement may or may not be on disk: take it back, so that the file keeps its
  // old state as the error says.
  if (int error = io_.pending_error(); error != kNoError) return fail(error, true);
  journal_pending_ = true;
  return kNoError;
}

uint64_t DataFile::gather_changed_pages(uint32_t old_data_end, GatheredWrite& in_place,
                                        GatheredWrite& journal) {
  // The journal starts past both the old and the new data.
  const uint32_t data_end = std::max(header_.computed_data_end(), old_data_end);
  header_.set_data_end(data_end);
  header_.set_journal_end(data_end);
  header_.set_change_counter(header_.change_counter() + 1);

  // Pages past the old data end go to their places; the others to the journal. Nothing
  // the old state uses lies past its data end, so the order of these writes is free.
  uint64_t journal_next = data_end;
  const std::vector<Page*> changed = cache_.changed_pages();
  for (Page* page : by_address(changed)) {
    if (!page->has_image) {
      page->image = build_page_image(page->contents);
      page->has_image = true;
    }
    stamp_page(page);
    const Bytes& image = page->image.bytes;
    uint64_t offset = page_offset(page->address);
    if (offset >= old_data_end) {
      in_place.append(offset, image.data(), image.size());
    } else {
      journal.append(journal_next, image.data(), image.size());
      journal_next += image.size();
    }
  }
  in_place.write_out();
  // Written pages join the unchanged ones in the order they were changed, so that those the
  // work in hand changed last, such as the right edge of a key being built, stay cached
  // longest.
  for (Page* page : changed) {
    if (page_offset(page->address) >= old_data_end) written(page);
  }

  // The header copy ends the journal and records its final end.
  const uint64_t journal_end = journal_next + kFileHeaderSize;
  header_.set_journal_end(uint32_t(journal_end));
  journal.append(journal_next, header_.bytes(), kFileHeaderSize);
  journal.write_out();
  return journal_end;
}

void DataFile::gather_journaled_pages(GatheredWrite& in_place) {
  const std::vector<Page*> journaled = cache_.changed_pages();
  for (Page* page : by_address(journaled)) {
    in_place.append(page_offset(page->address), page->image.bytes.data(),
                    page->image.bytes.size());
  }
  in_place.append(0, header_.bytes(), kFileHeaderSize);
  in_place.write_out();
  for (Page* page : journaled) written(page);
}

void DataFile::build_missing_images() {
  std::vector<Page*> missing;
  for (Page* page : cache_.changed_pages()) {
    if (!page->has_image) missing.push_back(page);
  }
  auto build = [](Page* const* first, Page* const* last) {
    for (; first != last; ++first) {
      (*first)->image = build_page_image((*first)->contents);
      (*first)->has_image = true;
    }
  };
  Page* const* begin = missing.data();
  Page* const* end = begin + missing.size();
  // An image depends on its page alone, and the framing and encoding buffers are per
  // thread: the commits of a batch or a key build, hundreds of pages each, share the work
  // with a helper. A few pages are not worth starting one.
  constexpr size_t kShared = 64;
  if (missing.size() < kShared) {
    build(begin, end);
    return;
  }
  Page* const* half = begin + missing.size() / 2;
  std::future<void> helper = on_helper([&build, half, end] { build(half, end); });
  try {
    build(begin, half);
  } catch (...) {
    helper.wait();  // it still works on pages of this cache
    throw;
  }
  helper.get();
}

void DataFile::place_changed_pages() {
  // The pages read ahead for a run of moves hold what the file holds only while placement
  // runs: nothing is written meanwhile. They are forgotten when it ends, however it ends.
  struct ForgetMovingRun {
    DataFile* file;
    ~ForgetMovingRun() { file->moving_run(0, 0); }
  } forget_moving_run{this};
  Placement placement(&header_, this);
  // Slots of pages that left the tree, highest first, so that the page filling a slot is
  // never itself one that left.
  std::sort(released_.begin(), released_.end(), std::greater<int32_t>());
  for (int32_t address : released_) placement.free_slot(address, header_.size_class_of(address));
  released_.clear();

  // Placing pages may move others, which then keep their class; repeat until all fit. Pages
  // whose image needs a slot of another class leave their old slot first, then all take
  // new slots together. Each page needs one placement at most; more rounds mean the
  // regions are damaged.
  size_t rounds = 0;
  for (;;) {
    if (++rounds > cache_.changed_count() + 2) corruption_check(1735);
    build_missing_images();
    std::vector<std::pair<Page*, int>> homeless;
    std::array<int32_t, kRegionCount> count{};
    for (Page* page : cache_.changed_pages()) {
      int size_class = page->image.size_class;
      int current = page->address < 0 ? 0 : header_.find_size_class(page->address);
      if (current == size_class) continue;
      if (current != 0) {
        int32_t old_address = page->address;
        move_page(old_address, next_negative_address());
        placement.free_slot(old_address, current);
      }
      homeless.emplace_back(page, size_class);
      ++count[size_class];
    }
    if (homeless.empty()) break;
    std::array<std::vector<int32_t>, kRegionCount> slots = placement.allocate_many(count);
    for (auto& [page, size_class] : homeless) {
      move_page(page->address, slots[size_class].back());
      slots[size_class].pop_back();
    }
  }
  placement.compact();
}

// Fills in the page's own offset and its children's addresses, which placement has fixed
// only now.
void DataFile::stamp_page(Page* page) {
  uint8_t* image = page->image.bytes.data();
  store_u32_le(image, uint32_t(page_offset(page->address)));
  if (page->contents.level > 0) {
    for (size_t k = 0; k < page->contents.children.size(); ++k) {
      store_u32_le(image + kPageHeaderSize + 4 * k, uint32_t(page->contents.children[k]));
    }
  }
}

void DataFile::written(Page* page) {
  if (page->image_only) {
    cache_.drop(page);
  } else {
    cache_.mark_written(page);
  }
}

void DataFile::commit_phase2() {
  if (!journal_pending_) return;
  journal_pending_ = false;
  io_.clear_pending_error();
  GatheredWrite in_place(io_);
  gather_journaled_pages(in_place);
  if (io_.pending_error() == kNoError) {
    finish_header();
  }
  if (io_.pending_error() != kNoError) {
    // The journal on disk is complete and announced: the next refresh copies it again.
    header_valid_ = false;
    refreshed_ = false;
    drop_cached_pages();
  }
  forget_changes();
}

void DataFile::reset_journal() {
  if (journal_pending_) {
    // The header at offset 0 still describes the old state; finishing it ends the journal.
    io_.clear_pending_error();
    finish_header();
  }
  discard_changes();
}

FileHeader finish_header_at(FileIo& io) {
  io.flush();
  uint8_t bytes[kFileHeaderSize];
  io.read_full(0, bytes, kFileHeaderSize);
  const FileHeader h = finished_header(FileHeader::from_bytes(bytes));
  io.write(0, h.bytes(), kFileHeaderSize);
  io.flush();
  return h;
}

void DataFile::finish_header() {
  take_header(finish_header_at(io_));
}

void DataFile::take_header(const FileHeader& h) {
  header_ = h;
  committed_header_ = h;
  header_valid_ = true;
}

// The state after a commit or a discard: nothing changed, no page waits for an address.
void DataFile::forget_changes() {
  forget_changes_holding_slots();
  release_all_slots();
}

void DataFile::forget_changes_holding_slots() {
  // A commit or a discard may have changed any page; what was retained is no longer known
  // to match the file.
  retained_.clear();
  // The pages a commit wrote join the unchanged ones, and loads trim only when they miss.
  cache_.trim();
  changed_ = false;
  released_.clear();
  next_negative_ = -1;
  journal_pending_ = false;
}

void DataFile::release_all_slots() {
  if (all_slots_held_) {
    locks_->release_all_slots();
    all_slots_held_ = false;
  }
}

void DataFile::drop_cached_pages() {
  cache_.drop_all();
  retained_.clear();
}

void DataFile::discard_changes() {
  // Writes a commit left to a helper end first, whatever their outcome: the changes since,
  // and theirs if they failed, are given up alike, and the file is read again.
  if (writing_behind_.valid()) {
    writing_behind_.wait();
    writing_behind_ = {};
  }
  header_valid_ = false;
  refreshed_ = false;
  drop_cached_pages();
  journal_map_.clear();
  forget_changes();
  locks_->release_operation_lock();
}

}  // namespace orvel::datafile
