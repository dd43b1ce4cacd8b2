// A commit whose writes and flushes a helper makes while the caller goes on (the protocol
// is described in data_file.h; the writes, their order and the flushes between them are
// those of commit()).
#include <memory>
#include <vector>

#include "datafile/commit_writes.h"
#include "datafile/data_file.h"
#include "datafile/helper_thread.h"
#include "platform/error_codes.h"

namespace orvel::datafile {
namespace {

// Everything a commit writes, recorded with copies of the bytes, since the caller goes on
// changing its pages meanwhile.
struct WritesBehind {
  std::vector<PlannedWrite> phase1;  // pages past the old data end, the journal, its header
  uint64_t zeros_at = 0;             // where room is left past a small commit; 0: none
  FileHeader announced;              // the old header announcing the journal
  FileHeader stable_old;             // the old header as it was, for a failed phase 1
  std::vector<PlannedWrite> phase2;  // the journaled pages at their places, the new header

  // Makes the writes through io; 0 or the error that stopped them. A failed phase 1 leaves
  // the file in its old state, a failed phase 2 with the journal announced, which the next
  // refresh copies again.
  int run(FileIo& io) const {
    io.clear_pending_error();
    for (const PlannedWrite& w : phase1) io.write(w.offset, w.bytes.data(), w.bytes.size());
    if (zeros_at != 0) io.write_zeros(zeros_at, kFileSlack);
    io.flush();
    if (int error = io.pending_error(); error != kNoError) {
      io.clear_pending_error();
      io.flush();
      return error;
    }
    io.write(0, announced.bytes(), kFileHeaderSize);
    io.flush();
    if (int error = io.pending_error(); error != kNoError) {
      io.clear_pending_error();
      io.write(0, stable_old.bytes(), kFileHeaderSize);
      io.flush();
      return error;
    }
    for (const PlannedWrite& w : phase2) io.write(w.offset, w.bytes.data(), w.bytes.size());
    if (io.pending_error() == kNoError) finish_header_at(io);
    return io.pending_error();
  }
};

}  // namespace

int DataFile::commit_writing_behind() {
  if (int rc = settle_writes_behind(); rc != kNoError) return rc;
  if (!changed_) return kNoError;
  // An empty file gets its first header, and the pages behind it, in the foreground.
  uint64_t file_size = 0;
  if (io_.size(&file_size) != kNoError || file_size == 0) return commit();

  locks_->take_all_slots();
  all_slots_held_ = true;
  auto writes = std::make_shared<WritesBehind>();
  writes->announced = committed_header_;
  const uint32_t old_data_end = header_.computed_data_end();
  writes->stable_old = without_journal(committed_header_, old_data_end);

  place_changed_pages();
  GatheredWrite in_place(&writes->phase1);
  GatheredWrite journal(&writes->phase1);
  const uint64_t journal_end = gather_changed_pages(old_data_end, in_place, journal);
  if (journal_end > file_size && journal_end - file_size <= kSmallGrowth) {
    writes->zeros_at = journal_end;
  }
  writes->announced.set_data_end(header_.data_end());
  writes->announced.set_journal_end(uint32_t(journal_end));
  GatheredWrite copies(&writes->phase2);
  gather_journaled_pages(copies);

  // The header as the finish will leave it on disk.
  take_header(finished_header(header_));
  // Readers stay shut out until the writes are done.
  forget_changes_holding_slots();
  platform::File* file = file_.get();
  writing_behind_ = on_helper([writes, file] {
    FileIo io(file);
    return writes->run(io);
  });
  return kNoError;
}

int DataFile::settle_writes_behind() {
  if (!writing_behind_.valid()) return kNoError;
  const int rc = writing_behind_.get();
  if (rc != kNoError) {
    discard_changes();
    return rc;
  }
  release_all_slots();
  return kNoError;
}

void DataFile::await_writes_behind() {
  if (!writing_behind_.valid()) return;
  const int rc = writing_behind_.get();
  if (rc != kNoError) throw WriteBehindError(rc);
  release_all_slots();
}

}  // namespace orvel::datafile
