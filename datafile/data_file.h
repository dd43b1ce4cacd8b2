// One open keyed data file: its header copy, page cache, record tree, commit and recovery.
//
// Changes to the tree collect in the page cache until a commit writes them. Every operation
// first refreshes the header (once per operation): another program's commit, seen by a
// higher change counter, drops the cache, and an interrupted commit is finished or
// discarded there. The commit is two-phase:
//
//   phase 1  take the all-slots lock; place every changed page in the region of its size
//            class and compact the regions; write the pages that lie at or above the old
//            data end in place, and append the others to the journal past the data end,
//            followed by a copy of the new header; flush; write the old header with data
//            end and journal end announcing the journal; flush.
//   phase 2  copy the journaled pages to their places; write the new header; flush; read
//            it back, end the journal (data end = journal end = data end of the regions),
//            raise the change counter; write; flush; release the all-slots lock.
//
// A loss of power at any moment leaves a file that opens in the old or the new state: until
// the old header announces the journal nothing that the old state uses was overwritten, and
// once it does, the journal is complete on disk and recovery copies it again.
//
// Pages the commit has written stay in the cache as unchanged pages: they hold what the
// file holds, and the next operation needs them again more often than not.
//
// A long piece of work that commits as it goes (a key build) may leave a commit's writes and
// flushes to a helper thread and go on meanwhile (commit_writing_behind): the writes are
// the same, in the same order, and readers stay shut out until they are done. Whatever
// touches the file next waits for them first.
//
// Errors. A write that fails during phase 1 discards all changes and commit returns its
// error; the file keeps its old state. Damaged contents end the current call with
// CorruptionError (corruption.h); the caller's operation frame turns that into error 90.
// Besides the checks of the tree and of page images: 1013, 1143 and 1164 (the header
// refresh fails before the tree, a close or a new number), 1737 (the region table of a
// header read from the file is out of order, overlapping or unpacked), 1735 (an address in
// no region, also for placement that cannot settle), 1891 and 1894 (a page to move has no
// records, or its parent is not found).
//
// DataFile owns its File and its page cache; the FileLocks given in the options must outlive
// it. Not thread-safe: one thread at a time, as the engine's process-wide lock ensures; a
// helper making writes behind uses the File alone, and every use of it waits for that.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "datafile/file_header.h"
#include "datafile/file_io.h"
#include "datafile/file_locks.h"
#include "datafile/page_cache.h"
#include "datafile/placement.h"
#include "datafile/record_tree.h"
#include "datafile/retained_pages.h"
#include "platform/file.h"

namespace orvel::datafile {

struct DataFileOptions {
  // The locks of the sharing layer; null for a file no other program shares (held for
  // writing exactly when opened for writing).
  FileLocks* locks = nullptr;
  // Asked when a complete journal is found in a file holding a transaction marker record
  // (key 0xFF): true to roll the journal forward, false to discard it. Unset: roll forward.
  std::function<bool(const Record& marker)> transaction_decided;
};

class GatheredWrite;

// Writes that a commit left to a helper failed with error(), noticed by a read in the middle
// of an operation: the operation's frame discards its changes and ends with that error.
class WriteBehindError : public std::exception {
 public:
  explicit WriteBehindError(int error) : error_(error) {}
  int error() const { return error_; }
  const char* what() const noexcept override { return "write behind failed"; }

 private:
  int error_;
};

class DataFile final : public PageStore, private PageMover {
 public:
  // Opens over file, opened with the open mode mode (platform/file.h). Reads the header:
  // an empty file is a new file; 1 to 511 bytes or no magic "hLvK" fail with 36. A pending
  // journal is resolved as by refresh_header().
  static int open(std::unique_ptr<platform::File> file, int mode, DataFileOptions options,
                  std::unique_ptr<DataFile>* out);
  ~DataFile() override;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  RecordTree& tree() { return tree_; }
  const FileHeader& header() const { return header_; }
  PageCache& cache() { return cache_; }
  FileIo& io() {
    await_writes_behind();
    return io_;
  }
  bool changed() const { return changed_; }
  // Pages trimmed from the page cache whose decoded contents are kept for a later load.
  size_t retained_page_count() const { return retained_.size(); }
  // True while a reader sees a pending commit through the journal.
  bool reading_through_journal() const { return !journal_map_.empty(); }

  // Issues the next table or record number. Corruption checks 1164 (the refresh fails), 1163
  // (not held for writing), 1173 (the counter is exhausted).
  uint32_t issue_number();

  // Brings the header up to date with the file (once per operation); returns 0, 36 when the
  // file is shorter than a header or lacks the magic, or the I/O error that stopped a writer
  // copying a pending journal (the next refresh tries again). A read the system fails is
  // corruption check 2277, also during recovery.
  int refresh_header();
  // Commits pending changes, releases the operation lock; the next access refreshes again.
  int end_operation();
  // Marks the file as changing it, before an operation's first access to the tree: the next
  // refresh then takes the writer byte of a shared file.
  void switch_to_writing();

  // Phase 1, then phase 2 when phase 1 succeeded; returns phase 1's result.
  int commit();
  // Returns 0 or the I/O error that made it discard the changes.
  int commit_phase1();
  // Commits as commit() does, but returns once the pages are placed and their writes
  // recorded, as if they were made, and leaves the writes and flushes to a helper while
  // the caller goes on changing pages. Their outcome shows at the next commit, which first
  // waits for them: when they failed, it discards every change since and returns their
  // error. A read of the file or a lock in between waits for them too, and throws
  // WriteBehindError when they failed. An empty file is committed in the foreground.
  int commit_writing_behind();
  void commit_phase2();
  // Undoes a phase 1 whose phase 2 has not run: ends the journal on disk without applying
  // it, so the file keeps its old state, and discards the changes.
  void reset_journal();
  // Forgets every change and the header in memory; the next access reads the file again.
  void discard_changes();
  // Commits, refreshes the header (corruption check 1143 when that fails) and cuts the file
  // at the data end; a file shared with writers is cut under the writer byte. Returns the
  // commit's result, else the truncation's.
  int close();

  // Reads the stored image of the page at address (size_class units) into out, through the
  // journal when a reader sees one. Corruption check 2172 when the file is too short.
  void read_image(int32_t address, int size_class, Bytes* out);

  // PageStore
  int32_t root_address() override;
  Page* load_page(int32_t address) override;
  Page* cached_page(int32_t address) override { return cache_.find(address); }
  const uint8_t* uncached_image(int32_t address, size_t* length, int* size_class,
                                bool* checked) override;
  void mark_image_checked(int32_t address) override { retained_.mark_checked(address); }
  Page* new_page(uint8_t level) override;
  void mark_changed(Page* page) override;
  void release_page(Page* page) override;
  // The operation lock that decides it is taken by the operation's first access, which may
  // be this question; a failed refresh shows at the access that follows.
  bool held_for_writing() override {
    refresh_header();
    return locks_->held_for_writing();
  }

 private:
  DataFile(std::unique_ptr<platform::File> file, int mode, DataFileOptions options);

  // PageMover
  void move_page(int32_t from, int32_t to) override;
  int32_t next_negative_address() override { return next_negative_--; }
  void moving_run(int32_t first, int32_t end) override;

  // The stored image of a page that placement moves or changes, read with its neighbours
  // when it lies in the run placement announced last.
  void read_moving_image(int32_t address, int size_class, Bytes* out);

  // The stored image of the placed page at address: a retained one, else read from the file
  // (and retained). Valid until the next read. *checked, when given, tells whether a load
  // or a whole search has checked the retained image.
  const Bytes& stored_image(int32_t address, int size_class, bool* checked = nullptr);
  // A page that placement touches becomes changed with its stored image, so that it keeps
  // its size class.
  void change_keeping_image(Page* page);
  // The page at address, loaded when missing (a leaf as image only), changed with its
  // stored image.
  Page* load_keeping_image(int32_t address);
  // The key of the first record of a page; corruption check 1891 when it has none.
  static void first_key_of(const Page* page, Bytes* key);
  // A page the commit has written: kept as an unchanged page, or dropped when its records
  // were never read.
  void written(Page* page);
  // Gives every changed page without an image its image.
  void build_missing_images();
  void place_changed_pages();
  void stamp_page(Page* page);
  // Phase 1's writes after placement: sets the header's data end, journal end and change
  // counter; the pages past the old data end go to in_place (and count as written), the
  // others and then the header copy to the journal. Returns the journal's end.
  uint64_t gather_changed_pages(uint32_t old_data_end, GatheredWrite& in_place,
                                GatheredWrite& journal);
  // Phase 2's writes: the journaled pages at their places (they count as written), then the
  // header.
  void gather_journaled_pages(GatheredWrite& in_place);
  // Waits for writes left to a helper; 0, or their error after discarding the changes.
  int settle_writes_behind();
  // The same in the middle of an operation, where a failure throws WriteBehindError.
  void await_writes_behind();
  void forget_changes();
  // forget_changes but for the all-slots lock, which writes left to a helper still need.
  void forget_changes_holding_slots();
  void release_all_slots();
  // Drops every page of the page cache and every retained page.
  void drop_cached_pages();
  // Retained pages hold the committed state: they serve only while nothing has changed and
  // no journal is read through.
  bool retaining() const { return !changed_ && journal_map_.empty(); }
  // Takes h as the header in memory and as the last committed one.
  void take_header(const FileHeader& h);
  // Phase 2's last step: flush, read the header, end the journal, raise the counter, write,
  // flush.
  void finish_header();
  // Returns 0, or the I/O error that stopped a writer copying a complete journal.
  int recover();
  // Whether the header in memory still describes the file whose header on disk is on_disk.
  bool still_current(const FileHeader& on_disk) const;
  bool decide_journal(const FileHeader& copy, const std::map<uint64_t, uint64_t>& map);
  // Drops the cache and the header in memory: the next access reads the file again.
  void forget_header();

  // Constant after construction.
  std::unique_ptr<platform::File> file_;
  bool writable_;
  bool shared_with_writers_;
  std::unique_ptr<FileLocks> own_locks_;
  FileLocks* locks_;
  std::function<bool(const Record&)> transaction_decided_;

  FileIo io_;
  FileHeader header_;
  // The header as the file last held it, without this object's uncommitted changes (issued
  // numbers, a new tree's root): what the old header of a commit must restore.
  FileHeader committed_header_;
  bool header_valid_ = false;
  bool refreshed_ = false;
  bool changed_ = false;
  PageCache cache_;
  RetainedPages retained_;
  RecordTree tree_;
  int32_t next_negative_ = -1;
  std::vector<int32_t> released_;  // placed pages emptied since the last commit
  // Destination offset -> journal offset, while a reader sees a pending journal.
  std::map<uint64_t, uint64_t> journal_map_;
  // The header on disk that announced the journal read through: while it stays, so does
  // the journal.
  struct {
    uint32_t change_counter = 0, data_end = 0, journal_end = 0;
  } journal_announcement_;
  Bytes read_buffer_;
  // The run of pages placement moves next, from offset begin to end, and a stretch of the
  // file read from it: bytes from offset at. Nothing is written while placement runs, so the
  // stretch holds what the file holds until placement ends and forgets the run (on the way
  // out of place_changed_pages, also when a check ends it).
  struct {
    uint64_t begin = 0, end = 0, at = 0;
    Bytes bytes;
  } moving_run_;

  // Between the phases of a commit.
  bool all_slots_held_ = false;
  bool journal_pending_ = false;
  // The outcome of writes left to a helper; last, so that it is waited for before the
  // file and the cache go.
  std::future<int> writing_behind_;
};

}  // namespace orvel::datafile
