// Building the entries of a key from the data records of its table, in one sorted pass.
//
// A build starts at the key's build mark (the lowest record number the key does not hold),
// or at record 1 for a full build; a complete key (mark 0) needs nothing. Entries are sorted
// in bounded memory (EntrySorter) and inserted in order. The host commits the record tree
// whenever its cache holds many pages, so that a build over millions of records keeps
// memory bounded. A dynamic index keeps its entries and count in a private tree of its own,
// always built from record 1 and never committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "datafile/key_index.h"
#include "datafile/record.h"

namespace orvel::datafile {

// What a build needs of the open table around it.
class KeyBuildHost {
 public:
  virtual ~KeyBuildHost() = default;
  // Pages held in the record tree's cache; a build commits at 400 or more.
  virtual size_t cached_pages() = 0;
  // Commits the record tree; 0 or an error number.
  virtual int commit() = 0;
  // Commits the record tree at a checkpoint after which the build goes on: a host may
  // leave the writes to finish meanwhile, a failure of theirs showing at its next commit.
  virtual int commit_and_go_on() { return commit(); }
  // The record image of a stored data record (text converted back for an OEM table).
  virtual void image_of(const Record& data_record, Bytes* image) = 0;
};

struct KeyBuildOptions {
  bool full_build = false;                           // start from record 1
  std::function<bool(const uint8_t* image)> filter;  // empty: every record
  size_t sort_memory = size_t(64) << 20;             // bytes of entries sorted in memory
  RecordStore* private_tree = nullptr;               // a dynamic index's own, emptied first
};

inline constexpr size_t kBuildCommitPages = 400;

// Builds keys, in the order given, from one pass over the data records; their sorts share
// the sort memory. Returns 0, or the first key's failure, which leaves the keys after it as
// they were: kCreatesDuplicateKey when records clash in a key without duplicates (the key
// then stays incomplete from the lowest clashing record), the error of a commit, or
// kSystemDiskFull when a sort cannot spill.
int build_keys(const TableKeys& table, const std::vector<const KeyDescriptor*>& keys,
               KeyBuildHost& host, const KeyBuildOptions& options);

// Builds one key, as build_keys does.
inline int build_key(const TableKeys& table, const KeyDescriptor& key, KeyBuildHost& host,
                     const KeyBuildOptions& options) {
  return build_keys(table, {&key}, host, options);
}

}  // namespace orvel::datafile
