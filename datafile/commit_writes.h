// How the writes of a commit reach the file (the protocol is described in data_file.h).
//
// Pages go out in the order of their addresses, gathered into one write while they follow
// one another; the bytes that reach the file are those of one write per page. A commit
// made in the foreground writes as it goes; one left to a helper (commit_writing_behind)
// first records its writes, with copies of the bytes, and the helper replays them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "datafile/file_header.h"
#include "datafile/file_io.h"
#include "datafile/page_cache.h"
#include "datafile/record.h"

namespace orvel::datafile {

// Zeroed room left past the journal of a commit that lengthens the file by little.
inline constexpr uint64_t kSmallGrowth = uint64_t(64) << 10;
inline constexpr uint64_t kFileSlack = uint64_t(256) << 10;

struct PlannedWrite {
  uint64_t offset;
  Bytes bytes;
};

// Items written at their offsets with few system calls: items that follow one another in
// the file go out together, up to about a mebibyte at a time. Written to the file, or
// recorded in a plan for later.
class GatheredWrite {
 public:
  explicit GatheredWrite(FileIo& io) : io_(&io) {}
  explicit GatheredWrite(std::vector<PlannedWrite>* plan) : plan_(plan) {}

  void append(uint64_t offset, const uint8_t* item, size_t length) {
    if (!buffer_.empty() && (offset != end() || buffer_.size() + length > kLimit)) write_out();
    if (buffer_.empty()) offset_ = offset;
    buffer_.insert(buffer_.end(), item, item + length);
  }
  // Where an item that follows the last one goes.
  uint64_t end() const { return offset_ + buffer_.size(); }
  void write_out() {
    if (buffer_.empty()) return;
    const uint64_t length = buffer_.size();
    if (plan_) {
      plan_->push_back({offset_, std::move(buffer_)});
      buffer_ = Bytes();
    } else {
      io_->write(offset_, buffer_.data(), buffer_.size());
      buffer_.clear();
    }
    offset_ += length;
  }

 private:
  static constexpr size_t kLimit = size_t(1) << 20;
  FileIo* io_ = nullptr;
  std::vector<PlannedWrite>* plan_ = nullptr;
  uint64_t offset_ = 0;
  Bytes buffer_;
};

// The pages in the order of their addresses, so that neighbours in the file go out in one
// write.
inline std::vector<Page*> by_address(std::vector<Page*> pages) {
  std::sort(pages.begin(), pages.end(),
            [](const Page* a, const Page* b) { return a->address < b->address; });
  return pages;
}

// h describing no journal: data end and journal end both at end.
inline FileHeader without_journal(FileHeader h, uint32_t end) {
  h.set_data_end(end);
  h.set_journal_end(end);
  return h;
}

// The header that ends a commit: no journal past the data end of its regions, and the
// change counter raised.
inline FileHeader finished_header(const FileHeader& h) {
  FileHeader finished = without_journal(h, h.computed_data_end());
  finished.set_change_counter(finished.change_counter() + 1);
  return finished;
}

// Phase 2's last step on the file: flush, read the header, finish it (finished_header),
// write, flush. Returns the header written.
FileHeader finish_header_at(FileIo& io);

}  // namespace orvel::datafile
