#include "app/appended_passports.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::app {
namespace {

constexpr size_t kValueLength = 40;  // as the key by series and number encodes them

// Values that differ only in a few digits, as series and numbers do.
datafile::Bytes value_of(uint32_t n) {
  std::string digits = std::to_string(1000000 + n);
  datafile::Bytes value(kValueLength, ' ');
  for (size_t i = 0; i < digits.size(); ++i) value[20 + i] = uint8_t(digits[i]);
  return value;
}

// Many values, through every growth of the table and after clearing it, whether or not the
// number to expect was given.
TEST(AppendedPassports, FindsEveryValueAddedAndNoOther) {
  constexpr uint32_t kValues = 20000;
  for (size_t expected : {size_t(0), size_t(kValues), size_t(100)}) {
    SCOPED_TRACE(expected);
    AppendedPassports set(kValueLength, kValues + 10, expected);
    for (int round = 0; round < 2; ++round) {
      for (uint32_t n = 0; n < kValues; n += 2) set.add(value_of(n), n + 7);
      set.add(value_of(0), 99);  // already there: the first record stays
      EXPECT_EQ(set.size(), kValues / 2);
      for (uint32_t n = 0; n < kValues; ++n) {
        std::optional<uint32_t> found = set.find(value_of(n));
        if (n % 2 == 0) {
          ASSERT_EQ(found, n + 7) << n;
        } else {
          ASSERT_EQ(found, std::nullopt) << n;
        }
      }
      set.clear();
      EXPECT_EQ(set.find(value_of(2)), std::nullopt);
    }
  }
}

TEST(AppendedPassports, AddsNothingWhenFullOrOfAnotherLength) {
  AppendedPassports set(kValueLength, 3, 3);
  for (uint32_t n = 0; n < 5; ++n) set.add(value_of(n), n + 1);
  EXPECT_TRUE(set.full());
  EXPECT_EQ(set.find(value_of(2)), 3u);
  EXPECT_EQ(set.find(value_of(3)), std::nullopt);
  set.add(datafile::Bytes(12, 'x'), 9);
  EXPECT_EQ(set.find(datafile::Bytes(12, 'x')), std::nullopt);
}

}  // namespace
}  // namespace orvel::app
