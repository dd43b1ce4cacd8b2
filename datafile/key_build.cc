#include "datafile/key_build.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "datafile/corruption.h"
#include "datafile/entry_sorter.h"
#include "datafile/record_keys.h"
#include "platform/error_codes.h"

namespace orvel::datafile {
namespace {

bool is_data_record_of(const Record& record, uint32_t table_number) {
  return record.key_length == kDataKeyLength && table_number_of(record.key()) == table_number &&
         record.bytes[4] == record_kind::kData;
}

// Deletes the key's entries of records numbered start or higher; returns how many remain.
uint32_t drop_entries_from(RecordStore& store, const KeyIndex& index, uint32_t start) {
  uint32_t remaining = 0;
  std::vector<Bytes> doomed;
  for (auto entry = index.first(); entry; entry = index.next_after(*entry)) {
    if (key_entry_record_number(*entry) >= start) {
      doomed.emplace_back(entry->key().begin(), entry->key().end());
    } else {
      ++remaining;
    }
  }
  for (const Bytes& key : doomed) store.erase(KeyView(key.data(), key.size()));
  return remaining;
}

}  // namespace

namespace {

// One key of a build: where it starts, its count and its sorted entries.
struct KeyJob {
  const KeyDescriptor* key;
  Statistics stats;
  uint32_t start;
  bool rebuilt;  // entries from start on were dropped: none can exist already
  std::unique_ptr<EntrySorter> sorter;
};

// Inserts the job's sorted entries and commits as the build goes; the result of the key.
int insert_entries(const TableKeys& table, KeyJob& job, KeyBuildHost& host, RecordStore& entries,
                   bool dynamic) {
  const KeyDescriptor& key = *job.key;
  KeyIndex index(entries, table.table_number, key, table.text);
  // A key rebuilt loses its entries from the start first, and only when its turn comes,
  // so that a build that fails before it leaves it as it was.
  if (dynamic) {
    drop_entries_from(entries, index, job.start);
    job.stats.count = 0;
  } else if (job.rebuilt) {
    job.stats.count = drop_entries_from(entries, index, job.start);
  }
  uint32_t lowest_clash = 0;
  int commit_error = kNoError;
  auto checkpoint = [&](bool last) -> int {
    write_statistics(entries, table.table_number, key.number, job.stats);
    if (dynamic) return kNoError;
    return last ? host.commit() : host.commit_and_go_on();
  };
  Record entry;
  entry.key_length = key.entry_key_length();
  bool drained = job.sorter->drain([&](const uint8_t* bytes) {
    if (commit_error != kNoError) return;
    entry.bytes.assign(bytes, bytes + key.entry_length());
    if (!key.dup() || !job.rebuilt) {
      // An entry with this record key may be there already: then nothing is inserted.
      if (std::optional<Record> existing = entries.insert_unless_present(entry)) {
        // A record with an entry's key that is no entry of the key: a damaged file.
        if (!index.belongs(*existing)) corruption_check(706);
        uint32_t number = key_entry_record_number(entry);
        if (!key.dup() && key_entry_record_number(*existing) != number) {
          lowest_clash = lowest_clash == 0 ? number : std::min(lowest_clash, number);
        }
        return;
      }
    } else {
      entries.insert(entry);
    }
    ++job.stats.count;
    if (!dynamic && host.cached_pages() >= kBuildCommitPages) commit_error = checkpoint(false);
  });
  if (commit_error != kNoError) return commit_error;
  if (!drained) return kSystemDiskFull;
  job.stats.mark = lowest_clash;
  if (int rc = checkpoint(true); rc != kNoError) return rc;
  return lowest_clash != 0 ? kCreatesDuplicateKey : kNoError;
}

}  // namespace

int build_keys(const TableKeys& table, const std::vector<const KeyDescriptor*>& keys,
               KeyBuildHost& host, const KeyBuildOptions& options) {
  RecordStore& store = *table.store;
  RecordStore& entries = options.private_tree ? *options.private_tree : store;
  const uint32_t table_number = table.table_number;
  const bool dynamic = options.private_tree != nullptr;

  std::vector<KeyJob> jobs;
  uint32_t first_start = UINT32_MAX;
  for (const KeyDescriptor* key : keys) {
    KeyJob job{key, {}, 0, key->is_static_index() || options.full_build, nullptr};
    if (dynamic) {
      job.stats.mark = 1;
    } else {
      job.stats = read_statistics(store, table_number, key->number).value_or(Statistics{});
      if (options.full_build) job.stats.mark = 1;
    }
    job.start = job.stats.mark;
    if (job.start == 0) continue;  // complete
    first_start = std::min(first_start, job.start);
    jobs.push_back(std::move(job));
  }
  if (jobs.empty()) return kNoError;

  // One pass over the data records feeds every key's sort; the sorts share the memory.
  const size_t memory = std::max<size_t>(1, options.sort_memory / jobs.size());
  for (KeyJob& job : jobs) {
    job.sorter = std::make_unique<EntrySorter>(job.key->entry_length(), memory);
  }
  Bytes image, entry;
  Bytes probe = data_key(table_number, first_start - 1);
  bool spilled = true;
  store.for_each_above(KeyView(probe.data(), probe.size()), [&](const Record& record) {
    if (!is_data_record_of(record, table_number)) return false;
    host.image_of(record, &image);
    if (options.filter && !options.filter(image.data())) return true;
    uint32_t number = record_number_of(record.key());
    for (KeyJob& job : jobs) {
      if (number < job.start) continue;
      if (job.key->opt() && is_empty_for_opt(*job.key, image.data())) continue;
      entry.resize(job.key->entry_length());
      write_key_entry(table_number, *job.key, image.data(), table.text, number, entry.data());
      if (!(spilled = job.sorter->add(entry.data()))) return false;
    }
    return true;
  });
  if (!spilled) return kSystemDiskFull;
  // The last runs are written while the first key's entries go in.
  for (KeyJob& job : jobs) {
    if (!job.sorter->finish()) return kSystemDiskFull;
  }

  for (KeyJob& job : jobs) {
    if (int rc = insert_entries(table, job, host, entries, dynamic); rc != kNoError) return rc;
  }
  return kNoError;
}

}  // namespace orvel::datafile
