#include "datafile/entry_sorter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <queue>

#include "datafile/byte_order.h"
#include "datafile/byte_runs.h"
#include "datafile/helper_thread.h"
#include "datafile/record.h"

namespace orvel::datafile {
namespace {

// A run on disk holds its entries in order, each as: the count of leading bytes it shares
// with the entry before it (u16), where its longest run of one byte starts after those
// (u16), that run's length (u16; 0 when it has none worth leaving out) and byte, then the
// bytes before the run and the bytes after it. Entries of one key share long prefixes and
// hold blank padding, before the record number in a key with duplicates, so a run takes a
// fraction of the entries' own size, and so does the time to write it and read it back.
constexpr size_t kStoredHeader = 7;

size_t stored_bound(size_t entry_length) {
  return kStoredHeader + entry_length;
}

void append_stored(const uint8_t* previous, const uint8_t* entry, size_t length, Bytes* out) {
  const size_t shared = previous ? common_prefix_length(previous, entry, length) : 0;
  // The longest run of one byte among the bytes not shared that covers one of the eight-byte
  // steps from there: every run of 15 bytes or more does, and padding is what matters.
  size_t run_at = shared, run_length = 0;
  for (size_t k = shared; k + 8 <= length; k += 8) {
    uint64_t word;
    std::memcpy(&word, entry + k, 8);
    const uint8_t b = entry[k];
    if (word != uint64_t(b) * 0x0101010101010101u) continue;
    size_t first = k;
    while (first > shared && entry[first - 1] == b) --first;
    size_t end = k + 8;
    for (uint64_t next; end + 8 <= length; end += 8) {
      std::memcpy(&next, entry + end, 8);
      if (next != word) break;
    }
    while (end < length && entry[end] == b) ++end;
    if (end - first > run_length) {
      run_at = first;
      run_length = end - first;
    }
    k = end - 8;  // the next step starts where this run ends
  }
  const size_t before = run_at - shared;
  const size_t after = length - run_at - run_length;
  const size_t at = out->size();
  out->resize(at + kStoredHeader + before + after);
  uint8_t* p = out->data() + at;
  store_u16_le(p, uint16_t(shared));
  store_u16_le(p + 2, uint16_t(run_at));
  store_u16_le(p + 4, uint16_t(run_length));
  p[6] = run_length != 0 ? entry[run_at] : 0;
  p += kStoredHeader;
  if (before != 0) std::memcpy(p, entry + shared, before);
  if (after != 0) std::memcpy(p + before, entry + run_at + run_length, after);
}

// Reads a run back entry by entry, through a buffer of a given size.
class RunReader {
 public:
  RunReader(std::FILE* file, size_t entries, size_t entry_length, size_t buffer)
      : file_(file),
        left_(entries),
        entry_length_(entry_length),
        buffer_(std::max(buffer, 2 * stored_bound(entry_length))),
        entry_(entry_length) {
    advance();
  }

  // The current entry, or null at the end of the run (or on a read error, then failed()).
  const uint8_t* current() const { return has_entry_ ? entry_.data() : nullptr; }
  void advance() { has_entry_ = next(); }
  bool failed() const { return failed_; }

 private:
  bool next() {
    if (left_ == 0 || failed_) return false;
    if (filled_ - pos_ < stored_bound(entry_length_)) refill();
    if (filled_ - pos_ < kStoredHeader) return fail();
    const uint8_t* p = buffer_.data() + pos_;
    const size_t shared = load_u16_le(p);
    const size_t run_at = load_u16_le(p + 2);
    const size_t run_length = load_u16_le(p + 4);
    if (shared > run_at || run_at > entry_length_ || run_length > entry_length_ - run_at ||
        (shared != 0 && !read_any_)) {
      return fail();
    }
    const size_t before = run_at - shared;
    const size_t after = entry_length_ - run_at - run_length;
    const uint8_t run_byte = p[6];
    if (filled_ - pos_ - kStoredHeader < before + after) return fail();
    uint8_t* e = entry_.data();
    p += kStoredHeader;
    if (before != 0) std::memcpy(e + shared, p, before);
    if (run_length != 0) std::memset(e + run_at, run_byte, run_length);
    if (after != 0) std::memcpy(e + run_at + run_length, p + before, after);
    pos_ += kStoredHeader + before + after;
    --left_;
    read_any_ = true;
    return true;
  }

  // Keeps what is left of the buffer and reads on behind it.
  void refill() {
    const size_t kept = filled_ - pos_;
    if (kept != 0) std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
    pos_ = 0;
    filled_ = kept + std::fread(buffer_.data() + kept, 1, buffer_.size() - kept, file_);
  }

  bool fail() {
    failed_ = true;
    left_ = 0;
    return false;
  }

  std::FILE* file_;
  size_t left_;
  size_t entry_length_;
  Bytes buffer_;
  Bytes entry_;
  size_t pos_ = 0;
  size_t filled_ = 0;
  bool read_any_ = false;
  bool has_entry_ = false;
  bool failed_ = false;
};

// The runs merged into one ascending stream, taken a block of entries at a time.
class RunMerge {
 public:
  RunMerge(std::vector<RunReader>* readers, size_t entry_length)
      : readers_(*readers), length_(entry_length), heads_(Later{readers, entry_length}) {
    for (size_t i = 0; i < readers_.size(); ++i) {
      if (readers_[i].current()) heads_.push(i);
    }
  }

  // Appends the next entries to *block, up to limit bytes (at least one entry), until the
  // runs end.
  void fill(Bytes* block, size_t limit) {
    while (!heads_.empty() && (block->empty() || block->size() + length_ <= limit)) {
      const size_t i = heads_.top();
      heads_.pop();
      const uint8_t* entry = readers_[i].current();
      block->insert(block->end(), entry, entry + length_);
      readers_[i].advance();
      if (readers_[i].current()) heads_.push(i);
    }
  }

  bool failed() const {
    return std::any_of(readers_.begin(), readers_.end(),
                       [](const RunReader& r) { return r.failed(); });
  }

 private:
  struct Later {
    const std::vector<RunReader>* readers;
    size_t length;
    bool operator()(size_t a, size_t b) const {
      return std::memcmp((*readers)[a].current(), (*readers)[b].current(), length) > 0;
    }
  };
  std::vector<RunReader>& readers_;
  size_t length_;
  std::priority_queue<size_t, std::vector<size_t>, Later> heads_;
};

}  // namespace

EntrySorter::EntrySorter(size_t entry_length, size_t memory_limit)
    : entry_length_(entry_length),
      memory_limit_(std::max(memory_limit, entry_length)),
      batch_capacity_(std::max<size_t>(1, memory_limit / entry_length / 2)) {
  // A block holds at least two stored entries, so that each write carries many.
  block_.reserve(std::max<size_t>(size_t(1) << 20, 2 * stored_bound(entry_length)));
}

EntrySorter::~EntrySorter() {
  // A helper still writing a run uses this sorter's buffers; a run left for later (no
  // helper could be started) is not needed any more.
  if (spilled_.valid() &&
      spilled_.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
    spilled_.wait();
  }
}

bool EntrySorter::add(const uint8_t* entry) {
  if (batch_.size() / entry_length_ == batch_capacity_ && !spill_in_background()) return false;
  // Reserved at once: a batch grown by doubling would pass through copies of itself.
  if (batch_.empty()) batch_.reserve(batch_capacity_ * entry_length_);
  batch_.insert(batch_.end(), entry, entry + entry_length_);
  return true;
}

void EntrySorter::sort_batch(const std::vector<uint8_t>& batch, size_t length,
                             std::vector<Keyed>* keyed) {
  const size_t count = batch.size() / length;
  const uint8_t* base = batch.data();
  // Entries of one key share their leading bytes: the eight after those, as a number,
  // order most pairs without reading the entries again.
  size_t shared = length;
  for (size_t i = 1; i < count && shared != 0; ++i) {
    const uint8_t* e = base + i * length;
    shared = common_prefix_length(e, base, shared);
  }
  keyed->resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = base + i * length;
    uint64_t head = 0;
    for (size_t k = shared; k < shared + 8; ++k) head = (head << 8) | (k < length ? e[k] : 0);
    (*keyed)[i] = {head, i * length};
  }
  std::sort(keyed->begin(), keyed->end(), [base, length](const Keyed& a, const Keyed& b) {
    if (a.head != b.head) return a.head < b.head;
    return std::memcmp(base + a.offset, base + b.offset, length) < 0;
  });
}

std::optional<EntrySorter::Run> EntrySorter::write_run(const std::vector<uint8_t>& batch) {
  const size_t length = entry_length_;
  platform::TempFile file = platform::open_private_temp_file();
  if (!file) return std::nullopt;
  sort_batch(batch, length, &keyed_);
  // The sorted entries go out in blocks, not one call each.
  const size_t block_limit = block_.capacity();
  block_.clear();
  const uint8_t* previous = nullptr;
  for (const Keyed& k : keyed_) {
    const uint8_t* entry = batch.data() + k.offset;
    append_stored(previous, entry, length, &block_);
    previous = entry;
    if (block_.size() + stored_bound(length) > block_limit) {
      if (std::fwrite(block_.data(), 1, block_.size(), file.get()) != block_.size()) {
        return std::nullopt;
      }
      block_.clear();
    }
  }
  if (std::fwrite(block_.data(), 1, block_.size(), file.get()) != block_.size()) {
    return std::nullopt;
  }
  if (std::fflush(file.get()) != 0) return std::nullopt;
  return Run{std::move(file), batch.size() / length};
}

bool EntrySorter::take_background_run() {
  if (!spilled_.valid()) return true;
  std::optional<Run> run = spilled_.get();
  if (!run) return false;
  runs_.push_back(std::move(*run));
  return true;
}

bool EntrySorter::spill_in_background() {
  if (!take_background_run()) return false;
  spilling_.swap(batch_);
  batch_.clear();
  keyed_.reserve(batch_capacity_);
  spilled_ = on_helper([this] { return write_run(spilling_); });
  return true;
}

bool EntrySorter::finish() {
  if (runs() == 0 || batch_.empty()) return true;
  return spill_in_background();
}

bool EntrySorter::drain(const std::function<void(const uint8_t*)>& take) {
  if (!take_background_run()) return false;
  spilling_ = {};
  if (runs_.empty()) {
    sort_batch(batch_, entry_length_, &keyed_);
    for (const Keyed& k : keyed_) take(batch_.data() + k.offset);
    batch_.clear();
    return true;
  }
  if (!batch_.empty()) {
    std::optional<Run> last = write_run(batch_);
    if (!last) return false;
    runs_.push_back(std::move(*last));
    batch_.clear();
  }
  bool ok = merge_runs(take);
  runs_.clear();
  return ok;
}

bool EntrySorter::merge_runs(const std::function<void(const uint8_t*)>& take) {
  // Memory for the merge: the sort's budget shared by the runs' read buffers.
  const size_t buffer = memory_limit_ / runs_.size();
  std::vector<RunReader> readers;
  readers.reserve(runs_.size());
  for (Run& run : runs_) {
    std::rewind(run.file.get());
    readers.emplace_back(run.file.get(), run.entries, entry_length_, buffer);
  }
  RunMerge merge(&readers, entry_length_);
  // A helper merges the next block of entries while this thread hands on the one before.
  constexpr size_t kBlock = size_t(1) << 20;
  Bytes ready, next;
  merge.fill(&ready, kBlock);
  while (!ready.empty()) {
    std::future<void> merging = on_helper([&merge, &next] { merge.fill(&next, kBlock); });
    for (size_t at = 0; at < ready.size(); at += entry_length_) take(ready.data() + at);
    merging.get();
    ready.swap(next);
    next.clear();
  }
  return !merge.failed();
}

}  // namespace orvel::datafile
