#include "datafile/entry_sorter.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace orvel::datafile {
namespace {

// Reads a run back in blocks of entries.
class RunReader {
 public:
  RunReader(std::FILE* file, size_t entries, size_t entry_length, size_t block_entries)
      : file_(file),
        left_(entries),
        entry_length_(entry_length),
        block_(block_entries * entry_length) {}

  // The current entry, or null at the end of the run (or on a read error, then failed()).
  const uint8_t* current() {
    if (pos_ == filled_ && !refill()) return nullptr;
    return block_.data() + pos_;
  }
  void advance() { pos_ += entry_length_; }
  bool failed() const { return failed_; }

 private:
  bool refill() {
    if (left_ == 0) return false;
    size_t want = std::min(left_, block_.size() / entry_length_);
    if (std::fread(block_.data(), entry_length_, want, file_) != want) {
      failed_ = true;
      left_ = 0;
      return false;
    }
    left_ -= want;
    pos_ = 0;
    filled_ = want * entry_length_;
    return true;
  }

  std::FILE* file_;
  size_t left_;
  size_t entry_length_;
  std::vector<uint8_t> block_;
  size_t pos_ = 0;
  size_t filled_ = 0;
  bool failed_ = false;
};

}  // namespace

EntrySorter::EntrySorter(size_t entry_length, size_t memory_limit)
    : entry_length_(entry_length),
      batch_capacity_(std::max<size_t>(1, memory_limit / entry_length)) {}

bool EntrySorter::add(const uint8_t* entry) {
  if (batch_.size() / entry_length_ == batch_capacity_ && !spill()) return false;
  batch_.insert(batch_.end(), entry, entry + entry_length_);
  return true;
}

std::vector<size_t> EntrySorter::sorted_batch() const {
  const size_t count = batch_.size() / entry_length_;
  const uint8_t* base = batch_.data();
  const size_t length = entry_length_;
  // Entries of one key share their leading bytes: the eight after those, as a number,
  // order most pairs without reading the entries again.
  size_t shared = length;
  for (size_t i = 1; i < count && shared != 0; ++i) {
    const uint8_t* e = base + i * length;
    size_t k = 0;
    while (k < shared && e[k] == base[k]) ++k;
    shared = k;
  }
  struct Keyed {
    uint64_t head;
    size_t offset;
  };
  std::vector<Keyed> keyed(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = base + i * length;
    uint64_t head = 0;
    for (size_t k = shared; k < shared + 8; ++k) head = (head << 8) | (k < length ? e[k] : 0);
    keyed[i] = {head, i * length};
  }
  std::sort(keyed.begin(), keyed.end(), [base, length](const Keyed& a, const Keyed& b) {
    if (a.head != b.head) return a.head < b.head;
    return std::memcmp(base + a.offset, base + b.offset, length) < 0;
  });
  std::vector<size_t> offsets(count);
  for (size_t i = 0; i < count; ++i) offsets[i] = keyed[i].offset;
  return offsets;
}

bool EntrySorter::spill() {
  platform::TempFile file = platform::open_private_temp_file();
  if (!file) return false;
  // The sorted entries go out in blocks, not one call each.
  std::vector<uint8_t> block;
  block.reserve(std::min<size_t>(batch_.size(), size_t(1) << 20));
  for (size_t offset : sorted_batch()) {
    if (block.size() + entry_length_ > block.capacity()) {
      if (std::fwrite(block.data(), 1, block.size(), file.get()) != block.size()) return false;
      block.clear();
    }
    block.insert(block.end(), batch_.data() + offset, batch_.data() + offset + entry_length_);
  }
  if (std::fwrite(block.data(), 1, block.size(), file.get()) != block.size()) return false;
  if (std::fflush(file.get()) != 0) return false;
  runs_.push_back({std::move(file), batch_.size() / entry_length_});
  batch_.clear();
  return true;
}

bool EntrySorter::drain(const std::function<void(const uint8_t*)>& take) {
  if (runs_.empty()) {
    for (size_t offset : sorted_batch()) take(batch_.data() + offset);
    batch_.clear();
    return true;
  }
  if (!batch_.empty() && !spill()) return false;
  bool ok = merge_runs(take);
  runs_.clear();
  return ok;
}

bool EntrySorter::merge_runs(const std::function<void(const uint8_t*)>& take) {
  // Memory for the merge: the batch's budget shared by the runs' read blocks.
  size_t block_entries = std::max<size_t>(16, batch_capacity_ / runs_.size());
  std::vector<RunReader> readers;
  readers.reserve(runs_.size());
  for (Run& run : runs_) {
    std::rewind(run.file.get());
    readers.emplace_back(run.file.get(), run.entries, entry_length_, block_entries);
  }
  size_t length = entry_length_;
  auto later = [&](size_t a, size_t b) {
    return std::memcmp(readers[a].current(), readers[b].current(), length) > 0;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
  for (size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].current()) heads.push(i);
  }
  while (!heads.empty()) {
    size_t i = heads.top();
    heads.pop();
    take(readers[i].current());
    readers[i].advance();
    if (readers[i].current()) heads.push(i);
  }
  return std::none_of(readers.begin(), readers.end(),
                      [](const RunReader& r) { return r.failed(); });
}

}  // namespace orvel::datafile
