// Retained pages serve loads only while they match the file: every commit, by this open
// or another, and every discard must make the next read see the file as it now is.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "datafile/data_file.h"
#include "datafile/retained_pages.h"
#include "datafile/tests/test_file.h"

namespace orvel::datafile {
namespace {

using testing::bytes_of;
using testing::Contents;
using testing::make_record;
using testing::TestFile;

// Enough records of this size that the tree holds far more pages than the page cache keeps.
constexpr int kRecords = 4000;
constexpr size_t kDataLength = 200;

std::string key_at(int i) {
  return "k" + std::to_string(100000 + i);
}

Contents filled_with(uint8_t fill) {
  Contents c;
  for (int i = 0; i < kRecords; ++i) c[bytes_of(key_at(i))] = Bytes(kDataLength, fill);
  return c;
}

void overwrite_all(DataFile& file, uint8_t fill) {
  file.switch_to_writing();
  for (int i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(file.tree().overwrite(make_record(key_at(i), kDataLength, fill)));
  }
}

// Reads every record, one lookup per operation, as a reading program does.
Contents looked_up(DataFile& file) {
  Contents out;
  for (int i = 0; i < kRecords; ++i) {
    Bytes key = bytes_of(key_at(i));
    if (const Record* r = file.tree().find_equal(testing::key_of(key))) {
      KeyView d = r->data();
      out[key] = Bytes(d.begin(), d.end());
    }
    EXPECT_EQ(file.end_operation(), kNoError);
  }
  return out;
}

class RetainedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(t_.open(), kNoError);
    for (int i = 0; i < kRecords; ++i) t_.insert(make_record(key_at(i), kDataLength, 'a'));
    ASSERT_EQ(t_.file().end_operation(), kNoError);
  }
  TestFile t_;
};

TEST_F(RetainedPagesTest, AnotherProgramsCommitReplacesWhatAReaderRetained) {
  std::unique_ptr<DataFile> reader;
  ASSERT_EQ(t_.open_into(&reader), kNoError);
  EXPECT_EQ(TestFile::contents_of(*reader), filled_with('a'));
  ASSERT_EQ(reader->end_operation(), kNoError);
  ASSERT_GT(reader->retained_page_count(), 0u) << "the reader must hold old pages";

  // Same sizes: every page keeps its address, so only the change counter tells.
  overwrite_all(t_.file(), 'b');
  ASSERT_EQ(t_.file().end_operation(), kNoError);
  EXPECT_EQ(looked_up(*reader), filled_with('b'));
  EXPECT_EQ(TestFile::contents_of(*reader), filled_with('b'));
}

TEST_F(RetainedPagesTest, OwnCommitsAndDiscardsReplaceWhatWasRetained) {
  DataFile& file = t_.file();
  EXPECT_EQ(looked_up(file), filled_with('a'));
  ASSERT_GT(file.retained_page_count(), 0u);

  overwrite_all(file, 'c');
  ASSERT_EQ(file.end_operation(), kNoError);
  EXPECT_EQ(looked_up(file), filled_with('c'));
  ASSERT_GT(file.retained_page_count(), 0u);

  overwrite_all(file, 'd');
  file.discard_changes();
  EXPECT_EQ(looked_up(file), filled_with('c'));

  // Within a transaction, the changes show and retained pages never mask them.
  overwrite_all(file, 'e');
  EXPECT_EQ(TestFile::contents_of(file), filled_with('e'));
  ASSERT_EQ(file.end_operation(), kNoError);
  t_.reopen();
  EXPECT_EQ(t_.contents(), filled_with('e'));
}

TEST(RetainedPages, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsedFirst) {
  RetainedPages retained(20000);
  for (int32_t address = 0; address < 10; ++address) {
    retained.find(0);  // page 0 stays in use
    retained.keep(address, Bytes(4000, uint8_t(address)));
  }
  EXPECT_LE(retained.bytes(), 20000u);
  EXPECT_LT(retained.size(), 10u);
  ASSERT_NE(retained.find(0), nullptr) << "a page in use stays";
  EXPECT_EQ(*retained.find(0), Bytes(4000, 0));
  EXPECT_EQ(retained.find(1), nullptr) << "the least recently used went first";
  ASSERT_NE(retained.find(9), nullptr);
  EXPECT_EQ(*retained.find(9), Bytes(4000, 9));

  retained.keep(9, Bytes(256, 0x99));
  EXPECT_EQ(*retained.find(9), Bytes(256, 0x99)) << "a page kept again holds its new image";
  retained.keep(20, Bytes(30000, 1));
  EXPECT_EQ(retained.find(20), nullptr) << "an image above the budget is not kept";
  retained.clear();
  EXPECT_EQ(retained.size(), 0u);
  EXPECT_EQ(retained.bytes(), 0u);
  EXPECT_EQ(retained.find(0), nullptr);
}

// The mark that an image passed every check belongs to those bytes: a new image for the same
// page starts unchecked, and a page that is not kept cannot be marked.
TEST(RetainedPages, AnImageIsCheckedOnlyOnceMarkedAndUntilReplaced) {
  RetainedPages retained(1 << 20);
  bool checked = true;
  retained.keep(5, Bytes(300, 1));
  ASSERT_NE(retained.find(5, &checked), nullptr);
  EXPECT_FALSE(checked);
  retained.mark_checked(5);
  retained.find(5, &checked);
  EXPECT_TRUE(checked);
  retained.keep(5, Bytes(300, 2));
  retained.find(5, &checked);
  EXPECT_FALSE(checked) << "a new image of the page";
  retained.mark_checked(6);
  EXPECT_EQ(retained.find(6, &checked), nullptr);
  retained.keep(6, Bytes(300, 3));
  retained.find(6, &checked);
  EXPECT_FALSE(checked) << "marked before it was kept";
}

// Many keeps and evictions of clustered addresses, against a plain map of what must still
// be there: every removal from the table must leave each other page findable.
TEST(RetainedPages, FindsExactlyThePagesItKeepsThroughManyKeepsAndEvictions) {
  constexpr size_t kImage = 256;
  RetainedPages probe(size_t(1) << 20);
  probe.keep(0, Bytes(kImage));
  const size_t entry_cost = probe.bytes();
  const size_t kHeld = 700;
  RetainedPages retained(kHeld * entry_cost);
  std::map<int32_t, uint64_t> stamp_of;  // address -> stamp of its image
  std::map<uint64_t, int32_t> by_use;    // last use -> address, least recent first
  std::map<int32_t, uint64_t> last_use;
  auto use = [&](int32_t address, uint64_t when) {
    if (auto it = last_use.find(address); it != last_use.end()) by_use.erase(it->second);
    last_use[address] = when;
    by_use[when] = address;
  };
  auto image_of = [&](uint64_t stamp) {
    Bytes image(kImage);
    std::memcpy(image.data(), &stamp, sizeof stamp);
    return image;
  };
  std::mt19937 random(7);
  for (uint64_t step = 1; step < 100000; ++step) {
    int32_t address = int32_t(random() % 3000) * (step % 3 == 0 ? 1 : 7);
    if (random() % 2 == 0) {
      retained.keep(address, image_of(step));
      stamp_of[address] = step;
      use(address, step);
      while (stamp_of.size() > kHeld) {
        int32_t oldest = by_use.begin()->second;
        by_use.erase(by_use.begin());
        last_use.erase(oldest);
        stamp_of.erase(oldest);
      }
    } else {
      const Bytes* image = retained.find(address);
      auto it = stamp_of.find(address);
      ASSERT_EQ(image != nullptr, it != stamp_of.end()) << "step " << step;
      if (image) {
        EXPECT_EQ(*image, image_of(it->second));
        use(address, step);
      }
    }
    ASSERT_EQ(retained.size(), stamp_of.size());
  }
}

}  // namespace
}  // namespace orvel::datafile
