// The record operations that table definitions, memo chunks and keys need of the record
// tree, as an interface so that they can be built and tested over a simple ordered map.
//
// All keys are record keys (record.h). Results are copies: they stay valid after later
// changes. insert of a key already present and erase of a missing key are corruption checks
// of the implementation.
#pragma once

#include <functional>
#include <optional>

#include "datafile/record.h"

namespace orvel::datafile {

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  virtual std::optional<Record> find_equal(KeyView key) = 0;
  // Calls read with the record with this key, valid during the call, and returns true; false
  // when there is none. For the records read at every change, which need no copy.
  virtual bool read_equal(KeyView key, const std::function<void(const Record&)>& read) {
    std::optional<Record> record = find_equal(key);
    if (record) read(*record);
    return record.has_value();
  }
  // The smallest record whose key is strictly greater than key.
  virtual std::optional<Record> find_first_above(KeyView key) = 0;
  // The greatest record whose key is strictly less than key, never the sentinel.
  virtual std::optional<Record> find_last_below(KeyView key) = 0;
  virtual void insert(const Record& record) = 0;
  // Inserts record unless a record with its key is there, and returns that one then.
  virtual std::optional<Record> insert_unless_present(const Record& record) {
    std::optional<Record> present = find_equal(record.key());
    if (!present) insert(record);
    return present;
  }
  virtual void erase(KeyView key) = 0;
  // Calls visit with every record above key, in key order, until it returns false; the
  // record is valid during the call. Nothing may change the store meanwhile.
  virtual void for_each_above(KeyView key, const std::function<bool(const Record&)>& visit) {
    Bytes at(key.begin(), key.end());
    while (std::optional<Record> record = find_first_above(KeyView(at.data(), at.size()))) {
      if (!visit(*record)) return;
      at.assign(record->key().begin(), record->key().end());
    }
  }
  // Stores record in place of the record with its key, or adds it when there is none.
  virtual void replace(const Record& record) {
    if (find_equal(record.key())) erase(record.key());
    insert(record);
  }
};

}  // namespace orvel::datafile
