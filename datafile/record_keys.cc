/*
 * Builds the byte key of each record kind and reads numbers back out of keys. Keys with a table
 * number start with its four big-endian bytes and a kind byte, written by with_prefix or in place
 * by the DataKey and StatisticsKey constructors; the bytes after them depend on the kind. The
 * readers take fixed offsets, so callers must pass keys long enough for them.
 */
#include "datafile/record_keys.h"

#include "datafile/byte_order.h"

namespace orvel::datafile {
namespace {

// length must be at least 5; callers fill every byte after the kind themselves.
Bytes with_prefix(uint32_t table, uint8_t kind, size_t length) {
  Bytes key(length);
  store_u32_be(key.data(), table);
  key[4] = kind;
  return key;
}

}  // namespace

Bytes table_kind_prefix(uint32_t table, uint8_t kind) {
  return with_prefix(table, kind, kTablePrefixLength);
}

DataKey::DataKey(uint32_t table, uint32_t record_number) {
  store_u32_be(bytes_, table);
  bytes_[4] = record_kind::kData;
  store_u32_be(bytes_ + 5, record_number);
}

Bytes data_key(uint32_t table, uint32_t record_number) {
  const DataKey key(table, record_number);
  return Bytes(key.view().begin(), key.view().end());
}

StatisticsKey::StatisticsKey(uint32_t table, uint8_t index) {
  store_u32_be(bytes_, table);
  bytes_[4] = record_kind::kStatistics;
  bytes_[5] = index;
}

Bytes statistics_key(uint32_t table, uint8_t index) {
  const StatisticsKey key(table, index);
  return Bytes(key.view().begin(), key.view().end());
}

Bytes definition_key(uint32_t table, uint16_t block) {
  Bytes key = with_prefix(table, record_kind::kDefinition, kDefinitionKeyLength);
  // The block number alone is little-endian, so blocks sort by bytes, not number: block 256 (00
  // 01) comes before block 1 (01 00).
  store_u16_le(key.data() + 5, block);
  return key;
}

Bytes collation_key(uint32_t table) {
  Bytes key = with_prefix(table, record_kind::kCollation, kCollationKeyLength);
  key[5] = kCollationTag;
  return key;
}

Bytes memo_chunk_key(uint32_t table, uint32_t record_number, uint8_t memo, uint16_t sequence) {
  Bytes key = with_prefix(table, record_kind::kMemoChunk, kMemoChunkKeyLength);
  store_u32_be(key.data() + 5, record_number);
  key[9] = memo;
  store_u16_be(key.data() + 10, sequence);
  return key;
}

Bytes memo_prefix(uint32_t table, uint32_t record_number, uint8_t memo) {
  // A whole chunk key cut to its first 10 bytes is the shared prefix of every chunk of that memo.
  Bytes key = memo_chunk_key(table, record_number, memo, 0);
  key.resize(kMemoPrefixLength);
  return key;
}

Bytes table_name_key(std::string_view name) {
  Bytes key;
  key.reserve(1 + name.size());
  key.push_back(record_kind::kTableName);
  key.insert(key.end(), name.begin(), name.end());
  return key;
}

Bytes transaction_marker_key() {
  return Bytes{record_kind::kTransactionMarker};
}

// A key shorter than prefix yields false; an empty prefix matches every key.
bool has_prefix(KeyView key, KeyView prefix) {
  return key.substr(0, prefix.size()) == prefix;
}

uint32_t table_number_of(KeyView key) {
  return load_u32_be(key.data());
}

uint32_t record_number_of(KeyView key) {
  return load_u32_be(key.data() + 5);
}

// Bytes 10 and 11 exist only in 12-byte memo chunk keys.
uint16_t memo_sequence_of(KeyView key) {
  return load_u16_be(key.data() + 10);
}

}  // namespace orvel::datafile
