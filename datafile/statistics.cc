/*
 * Stores and reads statistics for one index of one table as a 14-byte record under its statistics
 * key, with count at offset 6 and mark at offset 10, both little-endian.
 */
#include "datafile/statistics.h"

#include "datafile/byte_order.h"

namespace orvel::datafile {
Record make_statistics_record(uint32_t table_number, uint8_t index, const Statistics& values) {
  Record record{statistics_key(table_number, index), kStatisticsKeyLength};
  record.bytes.resize(14);
  store_u32_le(record.bytes.data() + 6, values.count);
  store_u32_le(record.bytes.data() + 10, values.mark);
  return record;
}

std::optional<Statistics> read_statistics(RecordStore& store, uint32_t table_number,
                                          uint8_t index) {
  Statistics values;
  const bool found = store.read_equal(StatisticsKey(table_number, index).view(),
                                      [&values](const Record& record) {
    // A shorter record leaves a field at its Statistics default, so one without a mark still reads
    // its count.
    if (record.bytes.size() >= 10) values.count = load_u32_le(record.bytes.data() + 6);
    if (record.bytes.size() >= 14) values.mark = load_u32_le(record.bytes.data() + 10);
  });
  // Only a missing record gives nullopt.
  if (!found) return std::nullopt;
  return values;
}

void write_statistics(RecordStore& store, uint32_t table_number, uint8_t index,
                      const Statistics& values) {
  store.replace(make_statistics_record(table_number, index, values));
}

}  // namespace orvel::datafile
