// Sorting of fixed-length key entries in bounded memory, for building keys over many
// records.
//
// Entries are collected in memory up to a limit; beyond it each full batch is sorted and
// written to a private temporary file as a run, each entry stored as what it does not share
// with the one before it, less its padding (its longest run of one byte); the runs are
// merged when the entries are taken back. Entries compare as unsigned bytes over their
// whole length.
//
// A helper thread sorts and writes each full batch while the next one fills, so that the
// pass feeding the sorter goes on meanwhile; the two batches share the memory limit. The
// helper touches nothing but the batch it was given and the run it makes; a failed run
// shows at the next add() or at drain(). When the entries are taken back from runs, a
// helper merges the next mebibyte of them while the caller takes the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "platform/temp_file.h"

namespace orvel::datafile {

class EntrySorter {
 public:
  // memory_limit: bytes of entries held in memory at once (at least one entry).
  EntrySorter(size_t entry_length, size_t memory_limit);
  // Waits for the helper.
  ~EntrySorter();
  EntrySorter(const EntrySorter&) = delete;
  EntrySorter& operator=(const EntrySorter&) = delete;

  // False when a run could not be written (no temporary file, or the disk is full).
  bool add(const uint8_t* entry);

  // No entries follow: a sorter that wrote runs hands its last batch to the helper as
  // well, so that it is written while other work goes on. False as for add().
  bool finish();

  // Calls take(entry) for every entry in ascending order; false when a run could not be
  // read back. The sorter is empty afterwards.
  bool drain(const std::function<void(const uint8_t*)>& take);

  // Runs written or being written.
  size_t runs() const { return runs_.size() + (spilled_.valid() ? 1 : 0); }

 private:
  struct Run {
    platform::TempFile file;
    size_t entries;
  };
  // An entry's offset in its batch, and the eight bytes after those every entry shares.
  struct Keyed {
    uint64_t head;
    size_t offset;
  };
  // The entries of batch in ascending order, into *keyed.
  static void sort_batch(const std::vector<uint8_t>& batch, size_t entry_length,
                         std::vector<Keyed>* keyed);
  // Sorts the batch and writes it to a new temporary file through this sorter's scratch
  // buffers; nothing when that fails.
  std::optional<Run> write_run(const std::vector<uint8_t>& batch);
  // Hands the full batch to the helper, once the run it wrote before is taken.
  bool spill_in_background();
  // Waits for the helper's run and keeps it; false when the helper failed.
  bool take_background_run();
  bool merge_runs(const std::function<void(const uint8_t*)>& take);

  size_t entry_length_;
  size_t memory_limit_;
  size_t batch_capacity_;  // entries per batch: half the memory, for two batches at once
  std::vector<uint8_t> batch_;
  std::vector<Run> runs_;
  // The batch the helper sorts and writes, and its result; the helper is waited for before
  // the batch goes.
  std::vector<uint8_t> spilling_;
  std::future<std::optional<Run>> spilled_;
  // Scratch of the sort and of the run's writing, used by one of the two threads at a time,
  // and allocated by this one: memory a helper thread allocates stays with the pool of that
  // thread when it ends.
  std::vector<Keyed> keyed_;
  std::vector<uint8_t> block_;
};

}  // namespace orvel::datafile
