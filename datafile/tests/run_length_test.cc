/*
 * Checks run-length coding of byte areas and its stream layout. A stream is a series of blocks,
 * each a literal count, that many bytes and a repeat count for the last of them; the stream ends
 * with a literal count and its bytes. An empty encoding means the area is kept as it is. The tests
 * pin down the exact streams for small areas and the counts of seven bits per byte. They also
 * cover streams the decoder accepts though the encoder never writes them, and the checks that
 * damaged streams raise. Random areas are compared against a byte-at-a-time reference encoder and
 * cover expansion a part at a time and the encoded lengths of prefixes.
 */
#include "datafile/run_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "datafile/corruption.h"
#include "datafile/record.h"

namespace orvel::datafile {
namespace {

Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The buffer is sized to the bound first, then cut to the length the encoder returns; a length of
// 0 leaves the result empty.
Bytes encode(const Bytes& in) {
  Bytes out(run_length_bound(in.size()));
  out.resize(run_length_encode(in.data(), in.size(), out.data()));
  return out;
}

// The output length must be known beforehand; damage is raised as a CorruptionError.
Bytes decode(const Bytes& stream, size_t length) {
  Bytes out(length);
  run_length_decode(stream.data(), stream.size(), out.data(), out.size());
  return out;
}

// Returns the number of the check that the decode raised, or 0 when it raised none.
int decode_check(const Bytes& stream, size_t length) {
  try {
    decode(stream, length);
  } catch (const CorruptionError& e) {
    return e.check();
  }
  return 0;
}

TEST(RunLengthTest, EncodesExactly) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;  // empty: stored as it is
  };
  // A run must reach four equal bytes to be coded. It is written as one literal byte and a repeat
  // count of the rest: 201 blanks become one literal 0x20 and 200 repeats.
  const Case cases[] = {
      {"three equal bytes stay literal", bytes_of("xAAAy"), {}},
      {"no run at all", bytes_of("abcdefg"), {}},
      {"four equal bytes repeat three times",
       bytes_of("xAAAAy"),
       {0x02, 'x', 'A', 0x03, 0x01, 'y'}},
      {"area ending in a run has final count 0", bytes_of("xAAAA"), {0x02, 'x', 'A', 0x03, 0x00}},
      {"run at the start", bytes_of("AAAAAb"), {0x01, 'A', 0x04, 0x01, 'b'}},
      {"two runs", bytes_of("AAAAxyBBBB"), {0x01, 'A', 0x03, 0x03, 'x', 'y', 'B', 0x03, 0x00}},
      {"repeat count 200 is C8 01", Bytes(201, 0x20), {0x01, 0x20, 0xC8, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.in), c.out);
    // Only areas that were encoded can be decoded.
    if (!c.out.empty()) {
      EXPECT_EQ(decode(c.out, c.in.size()), c.in);
    }
  }
}

TEST(RunLengthTest, CountsUseSevenBitsLowGroupFirst) {
  struct Case {
    uint64_t value;
    Bytes bytes;
  };
  // Each byte holds seven bits, low group first, and its high bit is set while more follow. For
  // 300 = 2 × 128 + 44, that gives 44 | 0x80 = 0xAC, then 0x02.
  const Case cases[] = {{0, {0x00}},         {127, {0x7F}},       {128, {0x80, 0x01}},
                        {200, {0xC8, 0x01}}, {300, {0xAC, 0x02}}, {16384, {0x80, 0x80, 0x01}}};
  for (const Case& c : cases) {
    uint8_t out[10];
    size_t length = put_count(out, c.value);
    EXPECT_EQ(Bytes(out, out + length), c.bytes) << c.value;
  }
  // A literal count of 130 needs two bytes.
  Bytes area(130, 0);
  for (size_t i = 0; i < area.size(); ++i) area[i] = uint8_t(i);
  area.insert(area.end(), 5, 0xEE);
  Bytes stream = encode(area);
  ASSERT_GE(stream.size(), 2u);
  // 0x83 0x01 is 3 + 1 × 128 = 131: the 130 distinct bytes and the first 0xEE.
  EXPECT_EQ(stream[0], 0x83);  // 131 literal bytes, the first of the run included
  EXPECT_EQ(stream[1], 0x01);
  EXPECT_EQ(decode(stream, area.size()), area);
}

TEST(RunLengthTest, DecoderAcceptsStreamsTheEncoderWouldNotWrite) {
  // Repeats of 0, a run split over two blocks, and a stream ending in a repeat.
  Bytes stream = {0x01, 'A', 0x00, 0x01, 'A', 0x02, 0x02, 'b', 'c', 0x03};
  // Tracing the stream: "A" repeated 0 times, then "A" repeated twice for "AAAA", then "bc" with
  // "c" repeated 3 times for "bcccc", nine bytes in all.
  EXPECT_EQ(decode(stream, 9), bytes_of("AAAAbcccc"));
  // A repeat count of three bytes (16384).
  Bytes long_run = {0x01, 'z', 0x80, 0x80, 0x01, 0x01, '.'};
  Bytes expected(16385, 'z');
  expected.push_back('.');
  EXPECT_EQ(decode(long_run, expected.size()), expected);
  // Bytes after the complete output are ignored.
  EXPECT_EQ(decode({0x02, 'x', 'y', 0x55, 0x66}, 2), bytes_of("xy"));
}

TEST(RunLengthTest, DamagedStreamsAreCorruption) {
  struct Case {
    const char* name;
    Bytes stream;
    size_t length;
    int check;
  };
  // Failures in a literal count or its bytes raise one check; failures in a repeat count raise the
  // other.
  const Case cases[] = {
      {"literal count beyond the output", {0x05, 'a', 'b', 'c', 'd', 'e'}, 3, 522},
      {"literal bytes beyond the stream", {0x03, 'a'}, 3, 522},
      {"stream ends before a literal count", {0x01, 'a', 0x01}, 4, 522},
      {"literal count that never ends", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, 4, 522},
      {"huge literal count", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 4, 522},
      {"empty stream", {}, 1, 522},
      {"repeat count beyond the output", {0x01, 'a', 0x09}, 4, 530},
      {"stream ends before a repeat count", {0x01, 'a'}, 4, 530},
      {"repeat with no byte before it", {0x00, 0x02}, 2, 530},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_check(c.stream, c.length), c.check);
  }
}

// The encoder's steps one byte at a time, as the format describes them.
Bytes reference_encode(const Bytes& in) {
  Bytes out;
  auto count = [&](size_t value) {
    uint8_t buffer[10];
    out.insert(out.end(), buffer, buffer + put_count(buffer, value));
  };
  // pending is where the bytes not yet written as literals begin.
  size_t pending = 0, i = 0;
  bool any_run = false;
  while (i < in.size()) {
    size_t end = i + 1;
    while (end < in.size() && in[end] == in[i]) ++end;
    // A run of four or more ends the literal block with its first byte and repeats that byte end -
    // i - 1 times.
    if (end - i >= 4) {
      count(i - pending + 1);
      out.insert(out.end(), in.begin() + ptrdiff_t(pending), in.begin() + ptrdiff_t(i) + 1);
      count(end - i - 1);
      pending = end;
      any_run = true;
    }
    i = end;
  }
  // With no run at all, the area is kept as it is.
  if (!any_run) return {};
  count(in.size() - pending);
  out.insert(out.end(), in.begin() + ptrdiff_t(pending), in.end());
  return out;
}

// Literal bytes, blanks, and runs of every length an encoder must tell apart.
Bytes random_area(std::mt19937& rng, size_t length) {
  Bytes area;
  while (area.size() < length) {
    // One byte in four is a blank; the others are random.
    uint8_t byte = uint8_t(rng() % 4 == 0 ? 0x20 : rng());
    // One time in three the byte starts a run of up to 12 or up to 300 bytes.
    size_t run = rng() % 3 == 0 ? 1 + rng() % (rng() % 2 ? 12 : 300) : 1;
    area.insert(area.end(), std::min(run, length - area.size()), byte);
  }
  return area;
}

TEST(RunLengthTest, RandomAreasRoundTrip) {
  std::random_device device;
  unsigned seed = device();
  // The seed is printed with any failure, so the round can be run again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 500; ++round) {
    Bytes area = random_area(rng, rng() % 3000);
    Bytes stream = encode(area);
    ASSERT_EQ(stream, reference_encode(area));
    ASSERT_LE(stream.size(), run_length_bound(area.size()));
    if (stream.empty()) continue;
    ASSERT_EQ(decode(stream, area.size()), area);
    // Expanded a few blocks at a time, as a search reads: every part asked for is right.
    Bytes partial(area.size());
    // The expander writes into partial as far as each expand_to asks; the amounts asked grow from
    // round to round.
    RunLengthExpander expander(stream.data(), stream.size(), partial.data(), partial.size());
    for (size_t want = 1 + rng() % 40; want <= area.size(); want += 1 + rng() % 200) {
      expander.expand_to(want);
      ASSERT_TRUE(std::equal(area.begin(), area.begin() + ptrdiff_t(want), partial.begin()))
          << "expanded to " << want;
    }
  }
}

// Every prefix at once, as a split weighs them: prefixes that cut a run anywhere (inside
// it, three bytes in, at its end), prefixes repeated, and the empty one.
TEST(RunLengthTest, EncodedLengthsOfPrefixesAreThoseOfTheEncoder) {
  std::random_device device;
  unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    Bytes area = random_area(rng, rng() % 1500);
    std::vector<size_t> ends;
    // Every prefix length from 0 to the full size appears, and some appear twice.
    for (size_t m = 0; m <= area.size(); ++m) {
      ends.push_back(m);
      if (rng() % 50 == 0) ends.push_back(m);
    }
    std::vector<size_t> lengths(ends.size());
    // One call gives the encoded lengths of all the prefixes.
    run_length_encoded_lengths(area.data(), ends.data(), ends.size(), lengths.data());
    for (size_t k = 0; k < ends.size(); ++k) {
      Bytes prefix(area.begin(), area.begin() + ptrdiff_t(ends[k]));
      ASSERT_EQ(lengths[k], encode(prefix).size()) << "prefix of " << ends[k];
    }
  }
}

}  // namespace
}  // namespace orvel::datafile
