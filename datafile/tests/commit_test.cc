/*
 * Tests committing a DataFile through the TestFile harness on an in-memory file system. Each test
 * makes changes and commits, either in one call or as phase 1 and phase 2 separately. It then
 * inspects the raw bytes and header on disk, the write, flush and lock counts, and what a reopened
 * or second DataFile reads. Phase 1 writes pages and appends a journal while the header at 0 still
 * describes the old state; phase 2 brings the header up to the new state. Injected faults, files
 * cut short and second DataFile objects on the same path model failures, crashes and other
 * programs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "datafile/byte_order.h"
#include "datafile/data_file.h"
#include "datafile/tests/test_file.h"

namespace orvel::datafile {
namespace {

using platform::FileCall;
using testing::bytes_of;
using testing::check_of;
using testing::Contents;
using testing::joined;
using testing::key_of;
using testing::make_record;
using testing::TestFile;
namespace om = platform::open_mode;

// Fills n bytes from the seeded generator, keeping the low byte of each draw, so a fixed seed
// gives the same incompressible data on every run.
Bytes random_bytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

// Decodes the header from the file's bytes on disk rather than the copy held by the open DataFile;
// between the two commit phases the two differ.
FileHeader disk_header(TestFile& t) {
  Bytes b = t.bytes();
  EXPECT_GE(b.size(), kFileHeaderSize);
  return FileHeader::from_bytes(b.data());
}

// Each test starts with t_ open and empty; commit_and_check stops the test if the commit fails or
// the integrity check reports any problem, printing them joined.
class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(t_.open(), kNoError); }
  void commit_and_check() {
    ASSERT_EQ(t_.file().commit(), kNoError);
    auto problems = t_.check();
    ASSERT_TRUE(problems.empty()) << joined(problems);
  }
  // Adds n records after those added before.
  void fill(int n, size_t data_length = 60) {
    // filled_ carries on across calls, so keys stay distinct: fill(300) makes r1000 to r1299 and a
    // later fill(1) makes r1300. The fill byte follows i, so it restarts at 'a' with each call.
    for (int i = 0; i < n; ++i, ++filled_) {
      t_.insert(make_record("r" + std::to_string(1000 + filled_), data_length, 'a' + i % 26));
    }
  }

  TestFile t_;
  // Number of records added by fill so far; it sets the next key number.
  int filled_ = 0;
};

// A file of 300 zero bytes, and a fresh header with one byte changed, must both be refused as not
// a data file.
TEST_F(CommitTest, ShortOrForeignFilesDoNotOpen) {
  TestFile other;
  other.fs().set_contents(other.path(), Bytes(300, 0));
  EXPECT_EQ(other.open(), kInvalidDataFile);
  FileHeader h = FileHeader::new_file();
  Bytes header(h.bytes(), h.bytes() + kFileHeaderSize);
  header[0x0E] = 'X';
  other.fs().set_contents(other.path(), header);
  EXPECT_EQ(other.open(), kInvalidDataFile);
}

TEST_F(CommitTest, FirstCommitPutsTheRootAtAddressZeroAndJournalsOnlyTheHeader) {
  t_.insert(make_record("a", 10));
  // Phase 1 alone: the root page is written, but the header on disk keeps describing the empty
  // file.
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  FileHeader on_disk = disk_header(t_);
  EXPECT_TRUE(on_disk.all_regions_empty()) << "the header at 0 still describes the old state";
  EXPECT_EQ(on_disk.data_end(), 0x300u);
  // 0x500 - 0x300 = 0x200, the same 512 bytes that IssuedNumbersAloneStillJournalTheHeader checks
  // for a journal holding only the header copy.
  EXPECT_EQ(on_disk.journal_end(), 0x500u) << "the journal holds only the header copy";
  Bytes file = t_.bytes();
  EXPECT_EQ(load_u32_le(file.data() + 0x200), 0x200u) << "the root went straight to its place";
  // Phase 2 drops the journal: journal_end falls back to data_end, and the root stands at address
  // 0 as the single unit of region 1, spanning 0 to 1.
  t_.file().commit_phase2();
  on_disk = disk_header(t_);
  EXPECT_EQ(on_disk.data_end(), 0x300u);
  EXPECT_EQ(on_disk.journal_end(), 0x300u);
  EXPECT_EQ(on_disk.root(), 0);
  EXPECT_EQ(on_disk.region_start(1), 0);
  EXPECT_EQ(on_disk.region_end(1), 1);
  EXPECT_TRUE(t_.check().empty());
}

TEST_F(CommitTest, ACommitFlushesTwiceInEachPhase) {
  t_.insert(make_record("a", 10));
  commit_and_check();
  t_.insert(make_record("b", 10));
  // Counting starts after the first commit, so only the second commit's flushes count: two by the
  // end of phase 1 and two more after phase 2.
  uint64_t flushes = t_.fs().call_count(FileCall::kFlush);
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  EXPECT_EQ(t_.fs().call_count(FileCall::kFlush) - flushes, 2u);
  t_.file().commit_phase2();
  EXPECT_EQ(t_.fs().call_count(FileCall::kFlush) - flushes, 4u);
}

TEST_F(CommitTest, IssuedNumbersAloneStillJournalTheHeader) {
  t_.insert(make_record("a", 10));
  commit_and_check();
  // issue_number hands out numbers from 1 upward without changing a page. Phase 1 still journals
  // the 512-byte header, and after reopening numbering resumes at 3.
  EXPECT_EQ(t_.file().issue_number(), 1u);
  EXPECT_EQ(t_.file().issue_number(), 2u);
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  FileHeader on_disk = disk_header(t_);
  EXPECT_EQ(on_disk.journal_end() - on_disk.data_end(), 512u);
  t_.file().commit_phase2();
  t_.reopen();
  EXPECT_EQ(t_.file().header().last_issued(), 2u);
  EXPECT_EQ(t_.file().issue_number(), 3u);
}

TEST_F(CommitTest, APageGrowingFromTwoToThreeUnitsMovesToRegionThree) {
  std::mt19937 rng(5);
  // Many leaves, then three records of 100 random bytes left in each: pages of two units.
  for (int i = 0; i < 400; ++i) {
    t_.insert(make_record(bytes_of("r" + std::to_string(1000 + i)), random_bytes(rng, 100)));
  }
  commit_and_check();
  Page* root = t_.file().load_page(t_.file().root_address());
  std::vector<int32_t> leaves = root->contents.children;
  for (int32_t leaf : leaves) {
    Page* p = t_.file().load_page(leaf);
    // Keys are collected first and erased afterwards, so erasing does not change the records of
    // the page being read.
    std::vector<Bytes> keys;
    for (size_t k = 3; k < p->contents.records.size(); ++k) {
      keys.emplace_back(p->contents.records[k].key().begin(), p->contents.records[k].key().end());
    }
    for (const Bytes& k : keys) t_.tree().erase(key_of(k));
  }
  commit_and_check();
  const FileHeader before = t_.file().header();
  // At least three two-unit pages in region 2 and none in region 3 give a page to grow, a last
  // page to move and an empty region to move into.
  ASSERT_GE(before.pages_in_region(2), 3);
  ASSERT_EQ(before.pages_in_region(3), 0);

  int32_t grown = before.region_start(2);
  // Pages in region 2 take two units, so the last one starts two units before the region end.
  int32_t last = before.region_end(2) - 2;
  Page* p = t_.file().load_page(grown);
  Bytes grown_first(p->contents.records[0].key().begin(), p->contents.records[0].key().end());
  Bytes last_first(t_.file().load_page(last)->contents.records[0].key().begin(),
                   t_.file().load_page(last)->contents.records[0].key().end());
  // Two more records of 100 random bytes, keyed just after the first key of the page at the region
  // start, join that page and grow it past two units.
  for (const char* suffix : {"a", "b"}) {
    Bytes k = grown_first;
    k.push_back(uint8_t(suffix[0]));
    t_.tree().insert(make_record(k, random_bytes(rng, 100)));
  }
  commit_and_check();
  const FileHeader& after = t_.file().header();
  // The grown page leaves region 2 and the last page of region 2 fills its slot, so region 2 loses
  // one page while region 3 gains one.
  EXPECT_EQ(after.pages_in_region(2), before.pages_in_region(2) - 1);
  EXPECT_EQ(after.pages_in_region(3), 1);
  Page* filled = t_.file().load_page(grown);
  EXPECT_EQ(filled->contents.records[0].key(), key_of(last_first))
      << "the last page of region 2 moved into the freed slot";
  Page* moved = t_.file().load_page(after.region_start(3));
  EXPECT_EQ(moved->contents.records[0].key(), key_of(grown_first));
}

// Regions above a growing one move up page by page; pages that move together are read
// together, in stretches, and a run longer than one stretch must come out whole.
TEST_F(CommitTest, RegionsMovedUpByMegabytesKeepEveryPage) {
  std::mt19937 rng(7);
  auto add = [&](const std::string& prefix, int n, size_t length) {
    for (int i = 0; i < n; ++i) {
      t_.insert(make_record(bytes_of(prefix + std::to_string(100000 + i)), random_bytes(rng, length)));
    }
  };
  add("b", 4000, 1000);  // pages of about 15 KiB, all in the highest region used
  commit_and_check();
  const Contents committed = t_.contents();
  const FileHeader before = t_.file().header();
  // Searches down from the highest class for the top region in use, which holds the pages of about
  // 15 KiB.
  int top = kMaxClass;
  while (before.pages_in_region(top) == 0) --top;
  // Region bounds count units; the message takes 8192 of them as over two mebibytes.
  ASSERT_GT(before.region_end(top) - before.region_start(top), 8192) << "over two mebibytes";

  add("a", 20000, 100);  // pages of about 4 KiB, all in regions below the top one
  commit_and_check();
  const FileHeader& after = t_.file().header();
  ASSERT_GT(after.region_start(top) - before.region_start(top), 4096)
      << "the top region moved up by more than a mebibyte";
  Contents expected = t_.contents();
  // Only records committed before the move are compared, since the second add brought others; at()
  // throws, failing the test, if a key went missing.
  for (const auto& [key, data] : committed) EXPECT_EQ(expected.at(key), data);
  t_.reopen();
  EXPECT_EQ(t_.contents(), expected);
  EXPECT_TRUE(t_.check().empty());
}

// The images of a large commit are built by two threads: a page that fails its check fails
// the commit, on either thread, and the file keeps its old state.
TEST_F(CommitTest, APageThatFailsItsImageCheckFailsALargeCommitOnEitherThread) {
  // Runs twice, damaging either the first or the last changed page, which fall to this thread's
  // half and the helper's half as the trace names say.
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "the helper's half" : "this thread's half");
    TestFile t;
    ASSERT_EQ(t.open(), kNoError);
    t.insert(make_record("a", 10));
    ASSERT_EQ(t.file().commit(), kNoError);
    const Bytes before = t.bytes();
    std::mt19937 rng(3);
    for (int i = 0; i < 4000; ++i) {
      t.insert(make_record(bytes_of("r" + std::to_string(10000 + i)), random_bytes(rng, 100)));
    }
    std::vector<Page*> changed = t.file().cache().changed_pages();
    // Guards that the inserts changed many pages, so the commit is a large one.
    ASSERT_GE(changed.size(), 100u);
    Page* damaged = last ? changed.back() : changed.front();
    damaged->contents.size_estimate = kPageHeaderSize;  // less than its records take
    // check_of runs the commit and returns the number of the check that failed; the unchanged
    // bytes show nothing of the failed commit reached the disk.
    EXPECT_EQ(check_of([&] { t.file().commit(); }), 1659);
    EXPECT_EQ(t.bytes(), before);
  }
}

TEST_F(CommitTest, ClosingCutsTheFileAtTheDataEnd) {
  fill(300);
  commit_and_check();
  fill(1);  // rewrites live pages: a journal is appended past the data end
  ASSERT_EQ(t_.file().commit(), kNoError);
  // Before closing, the file runs past data_end by the journal; closing truncates it to data_end
  // exactly.
  EXPECT_GT(t_.bytes().size(), t_.file().header().data_end());
  uint32_t data_end = t_.file().header().data_end();
  t_.close();
  EXPECT_EQ(t_.bytes().size(), data_end);

  // A file opened and closed without a commit gets no header written.
  TestFile untouched;
  ASSERT_EQ(untouched.open(), kNoError);
  untouched.close();
  EXPECT_EQ(untouched.bytes().size(), 0u) << "a file never committed stays empty";
}

// A flush after writes inside the file is cheaper than one that lengthens it, so a commit
// that lengthens the file by little leaves zeroed room past its journal for the next ones.
TEST_F(CommitTest, ASmallCommitThatLengthensTheFileLeavesZeroedRoom) {
  fill(300);
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  const uint64_t journal_end = disk_header(t_).journal_end();
  Bytes file = t_.bytes();
  // fill(300) lengthens the file by little, so phase 1 leaves at least 256 KiB (256 << 10 bytes)
  // of zeros after the journal.
  ASSERT_GE(file.size(), journal_end + (256 << 10));
  EXPECT_TRUE(std::all_of(file.begin() + journal_end, file.end(), [](uint8_t b) { return b == 0; }));
  t_.file().commit_phase2();
  ASSERT_TRUE(t_.check().empty());

  const uint64_t with_room = t_.bytes().size();
  // Five one-record commits each fit in the room, so the file's length stays the same.
  for (int i = 0; i < 5; ++i) {
    fill(1);
    commit_and_check();
  }
  EXPECT_EQ(t_.bytes().size(), with_room) << "the commits after it wrote inside the file";
  t_.close();
  ASSERT_EQ(t_.open(), kNoError);
  EXPECT_EQ(t_.bytes().size(), t_.file().header().data_end()) << "closing cut the room off";

  TestFile large;  // a commit that lengthens the file by much leaves none
  ASSERT_EQ(large.open(), kNoError);
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    large.insert(make_record(bytes_of("r" + std::to_string(10000 + i)), random_bytes(rng, 60)));
  }
  ASSERT_EQ(large.file().commit_phase1(), kNoError);
  // 2000 records of 60 random bytes lengthen the file by much, so phase 1 ends the file right at
  // the journal end.
  EXPECT_EQ(large.bytes().size(), disk_header(large).journal_end());
  large.file().commit_phase2();
}

TEST_F(CommitTest, AFailedWriteOfTheRoomDoesNotFailTheCommit) {
  // The same commit on a twin file tells how many writes phase 1 makes; the room is written
  // last before the header that announces the journal.
  TestFile twin;
  ASSERT_EQ(twin.open(), kNoError);
  for (int i = 0; i < 300; ++i) twin.insert(make_record("r" + std::to_string(1000 + i), 60));
  fill(300);
  // Writes are counted on the twin from just before its phase 1, so phase1_writes holds only that
  // phase's writes.
  const uint64_t writes = twin.fs().call_count(FileCall::kWrite);
  ASSERT_EQ(twin.file().commit_phase1(), kNoError);
  const uint64_t phase1_writes = twin.fs().call_count(FileCall::kWrite) - writes;

  // With N writes in phase 1, write N is the header announcing the journal and write N - 1 the
  // room, so this fault hits the room. Phase 1 still succeeds, and the file is shorter than the
  // twin's.
  t_.fs().inject_fault({FileCall::kWrite, phase1_writes - 1, false, kSystemDiskFull});
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  EXPECT_LT(t_.bytes().size(), twin.bytes().size()) << "the failed write was one of the room";
  t_.file().commit_phase2();
  ASSERT_TRUE(t_.check().empty());
  t_.reopen();
  // After reopening, the data end matches the twin's, so the failed room write changed no data.
  EXPECT_EQ(t_.file().header().data_end(), disk_header(twin).data_end());
  ASSERT_TRUE(t_.check().empty());
}

// A commit may leave its writes to a helper while changes go on: the file comes out byte for
// byte as with commits in the foreground, and the flushes are the same four.
TEST_F(CommitTest, ACommitWritingBehindWritesWhatACommitWrites) {
  TestFile foreground;
  ASSERT_EQ(foreground.open(), kNoError);
  // The same seeded sequence runs on both files, committing in the foreground on one and writing
  // behind on the other, so their bytes can be compared.
  auto run = [&](TestFile& t, bool behind) {
    std::mt19937 rng(11);
    auto add = [&](int first, int n, const std::string& suffix = "") {
      for (int i = first; i < first + n; ++i) {
        t.insert(make_record(bytes_of("r" + std::to_string(100000 + i) + suffix),
                             random_bytes(rng, 90)));
      }
    };
    add(0, 500);
    ASSERT_EQ(t.file().commit(), kNoError);
    for (int round = 1; round <= 3; ++round) {
      add(round * 1000, 700);         // new pages, and moves of the pages above them
      add(round * 7, 3, "+" + std::to_string(round));  // committed pages change: the journal
      const uint64_t flushes = t.fs().call_count(FileCall::kFlush);
      ASSERT_EQ(behind ? t.file().commit_writing_behind() : t.file().commit(), kNoError);
      // Flushes are counted only in the foreground, since writes behind may still be going on when
      // commit_writing_behind returns.
      if (!behind) {
        EXPECT_EQ(t.fs().call_count(FileCall::kFlush) - flushes, 4u);
      }
    }
    ASSERT_EQ(t.file().commit(), kNoError);  // waits for the last writes behind
  };
  run(foreground, false);
  run(t_, true);
  EXPECT_EQ(t_.bytes(), foreground.bytes());
  // Equal lock counts on both file systems.
  EXPECT_EQ(t_.fs().lock_count(), foreground.fs().lock_count()) << "readers are let in again";
  const Contents expected = foreground.contents();
  EXPECT_EQ(t_.contents(), expected);
  t_.reopen();
  EXPECT_EQ(t_.contents(), expected);
  EXPECT_TRUE(t_.check().empty());
}

// A write behind that fails shows at the next commit, which discards the changes made since
// and returns the error; the file opens in the state of a commit, never between two. Until
// the old header announces the journal that is the state before; after it, the journal is
// copied again when the file is opened.
TEST_F(CommitTest, AFailedWriteBehindFailsTheNextCommit) {
  // Each case fails one of the commit's four flushes; committed says whether reopening must show
  // the new state.
  struct Case {
    const char* name;
    uint64_t failing_flush;  // of the four the commit makes
    bool committed;
  } cases[] = {
      {"the journal's flush", 1, false},
      {"the announcement's flush", 2, false},
      {"phase 2's flush", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFile t;
    ASSERT_EQ(t.open(), kNoError);
    for (int i = 0; i < 300; ++i) t.insert(make_record("a" + std::to_string(1000 + i), 60));
    ASSERT_EQ(t.file().commit(), kNoError);
    const Contents before = t.contents();
    for (int i = 0; i < 300; ++i) t.insert(make_record("b" + std::to_string(1000 + i), 60));
    const Contents written = t.contents();
    // commit_writing_behind returns success before the fault shows; the next commit reports
    // kSystemDiskFull.
    t.fs().inject_fault({FileCall::kFlush, c.failing_flush, false, kSystemDiskFull});
    ASSERT_EQ(t.file().commit_writing_behind(), kNoError);
    t.insert(make_record("c", 60));  // goes on meanwhile
    EXPECT_EQ(t.file().commit(), kSystemDiskFull);
    EXPECT_FALSE(t.file().changed()) << "the changes since were discarded";
    t.reopen();
    // Failing flush 1 or 2 leaves the old header in charge, so reopening gives before. Flush 3
    // comes after the journal was announced, so opening copies it again and gives written.
    EXPECT_EQ(t.contents(), c.committed ? written : before);
    EXPECT_TRUE(t.check().empty());
  }
}

// A read of the file in the middle of an operation waits for the writes behind; when they
// failed it cannot go on from a state the file does not hold, and throws.
TEST_F(CommitTest, AReadAfterAFailedWriteBehindThrows) {
  fill(300);
  commit_and_check();
  fill(300);
  // The first write from here on fails, which falls among the writes behind of the second commit.
  t_.fs().inject_fault({FileCall::kWrite, 1, false, kSystemDiskFull});
  ASSERT_EQ(t_.file().commit_writing_behind(), kNoError);
  Bytes image;
  try {
    // Reading an image waits for the writes behind and throws WriteBehindError carrying the failed
    // call's error.
    t_.file().read_image(0, 1, &image);
    ADD_FAILURE() << "the read went on";
  } catch (const WriteBehindError& e) {
    EXPECT_EQ(e.error(), kSystemDiskFull);
  }
  // Discarding the changes clears the failure; after reopening, only the 300 records of the first
  // commit remain.
  t_.file().discard_changes();
  t_.reopen();
  EXPECT_EQ(t_.contents().size(), 300u);
  EXPECT_TRUE(t_.check().empty());
}

TEST_F(CommitTest, RefreshKeepsTheCacheUntilAnotherCommitRaisesTheCounter) {
  fill(300);
  commit_and_check();
  // end_operation between lookups lets the file refresh; with no other commit the change counter
  // is equal, so the cached page keeps its serial.
  ASSERT_EQ(t_.file().end_operation(), kNoError);
  Bytes key = bytes_of("r1100");
  ASSERT_NE(t_.tree().find_equal(key_of(key)), nullptr);
  Page* page = nullptr;
  size_t index = 0;
  t_.tree().find_equal_with_page(key_of(key), &page, &index);
  uint64_t serial = page->serial;
  ASSERT_EQ(t_.file().end_operation(), kNoError);
  t_.tree().find_equal_with_page(key_of(key), &page, &index);
  EXPECT_EQ(page->serial, serial) << "an equal change counter keeps the cached pages";
  ASSERT_EQ(t_.file().end_operation(), kNoError);

  std::unique_ptr<DataFile> other;
  // A second DataFile on the same path inserts and ends its operation, raising the counter, so t_
  // finds the new record without reopening.
  ASSERT_EQ(t_.open_into(&other), kNoError);
  other->tree().insert(make_record("new", 5));
  ASSERT_EQ(other->end_operation(), kNoError);
  EXPECT_NE(t_.tree().find_equal(key_of(bytes_of("new"))), nullptr);
}

TEST_F(CommitTest, AWriterRollsAnAnnouncedJournalForward) {
  fill(200);
  commit_and_check();
  Contents old_contents = t_.contents();
  fill(220);
  Contents new_contents = t_.contents();
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  // data_end below journal_end shows the journal is announced on disk.
  ASSERT_LT(disk_header(t_).data_end(), disk_header(t_).journal_end());
  // The program ends before phase 2.
  std::unique_ptr<DataFile> writer;
  // Opening another writer before phase 2 copies the journal into place: it reads the new contents
  // and leaves journal_end equal to data_end.
  ASSERT_EQ(t_.open_into(&writer), kNoError);
  EXPECT_EQ(TestFile::contents_of(*writer), new_contents);
  FileHeader on_disk = disk_header(t_);
  EXPECT_EQ(on_disk.data_end(), on_disk.journal_end());
  EXPECT_NE(new_contents, old_contents);
}

TEST_F(CommitTest, AJournalCutShortIsDiscarded) {
  fill(200);
  commit_and_check();
  Contents old_contents = t_.contents();
  fill(220);
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  Bytes file = t_.bytes();
  file.resize(disk_header(t_).journal_end() - 256);  // the header copy is cut
  t_.fs().set_contents(t_.path(), file);
  std::unique_ptr<DataFile> writer;
  // A journal shorter than announced is dropped on open: the writer reads the old contents and
  // sets journal_end back to data_end.
  ASSERT_EQ(t_.open_into(&writer), kNoError);
  EXPECT_EQ(TestFile::contents_of(*writer), old_contents);
  EXPECT_EQ(disk_header(t_).data_end(), disk_header(t_).journal_end());
  EXPECT_TRUE(check_integrity(writer.get()).empty());
}

TEST_F(CommitTest, AReaderSeesAPendingJournalWithoutWriting) {
  fill(200);
  commit_and_check();
  fill(220);
  Contents new_contents = t_.contents();
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  Bytes pending = t_.bytes();

  std::unique_ptr<DataFile> reader;
  // A read-only open denying nothing reads through the pending journal without writing; after
  // phase 2 and end_operation it reads the file directly.
  ASSERT_EQ(t_.open_into(&reader, om::kReadOnly | om::kDenyNone), kNoError);
  EXPECT_EQ(TestFile::contents_of(*reader), new_contents);
  EXPECT_TRUE(reader->reading_through_journal());
  EXPECT_EQ(t_.bytes(), pending) << "the reader wrote nothing";
  ASSERT_EQ(reader->end_operation(), kNoError);
  EXPECT_EQ(TestFile::contents_of(*reader), new_contents) << "still pending: same view";

  t_.file().commit_phase2();
  ASSERT_EQ(reader->end_operation(), kNoError);
  EXPECT_EQ(TestFile::contents_of(*reader), new_contents);
  EXPECT_FALSE(reader->reading_through_journal());
}

TEST_F(CommitTest, AReaderThatTurnsWriterFinishesThePendingJournal) {
  fill(200);
  commit_and_check();
  fill(220);
  Contents new_contents = t_.contents();
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  // The locks start as not writing, so the other file opens as a reader through the journal; after
  // set_writing(true), its next change first finishes the pending journal.
  SingleUserLocks locks(false);
  DataFileOptions options;
  options.locks = &locks;
  std::unique_ptr<DataFile> other;
  ASSERT_EQ(t_.open_into(&other, om::kReadWrite | om::kDenyNone, options), kNoError);
  ASSERT_TRUE(other->reading_through_journal());
  ASSERT_EQ(other->end_operation(), kNoError);
  locks.set_writing(true);
  other->tree().insert(make_record("after", 3));
  EXPECT_FALSE(other->reading_through_journal());
  ASSERT_EQ(other->end_operation(), kNoError);
  // make_record("after", 3) gives three 'x' bytes, so the expected contents gain that entry.
  new_contents[bytes_of("after")] = Bytes(3, 'x');
  EXPECT_EQ(TestFile::contents_of(*other), new_contents);
  EXPECT_TRUE(check_integrity(other.get()).empty());
}

TEST_F(CommitTest, AReaderSeesTheOldStateWhenTheJournalIsIncomplete) {
  fill(200);
  commit_and_check();
  Contents old_contents = t_.contents();
  fill(220);
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  Bytes file = t_.bytes();
  // With 256 bytes cut from the journal, a read-only open falls back to the old state and leaves
  // the cut file as it is.
  file.resize(disk_header(t_).journal_end() - 256);
  t_.fs().set_contents(t_.path(), file);
  std::unique_ptr<DataFile> reader;
  ASSERT_EQ(t_.open_into(&reader, om::kReadOnly | om::kDenyNone), kNoError);
  EXPECT_EQ(TestFile::contents_of(*reader), old_contents);
  EXPECT_EQ(t_.bytes(), file);
}

TEST_F(CommitTest, AnUndecidedTransactionDiscardsTheJournal) {
  fill(50);
  commit_and_check();
  Contents old_contents = t_.contents();
  // The record under key 0xFF is the one handed to transaction_decided when the pending journal is
  // found on open.
  t_.insert(make_record(Bytes{0xFF}, Bytes{1, 2, 3, 4, 'x', 0}));
  fill(60);
  ASSERT_EQ(t_.file().commit_phase1(), kNoError);
  int asked = 0;
  DataFileOptions options;
  options.transaction_decided = [&](const Record& marker) {
    ++asked;
    EXPECT_EQ(marker.data(), key_of(Bytes{1, 2, 3, 4, 'x', 0}));
    return false;
  };
  std::unique_ptr<DataFile> writer;
  // The callback is asked once and answers false, so the writer discards the journal and reads the
  // old contents.
  ASSERT_EQ(t_.open_into(&writer, om::kReadWrite | om::kDenyNone, options), kNoError);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(TestFile::contents_of(*writer), old_contents);
}

TEST_F(CommitTest, DiscardingForgetsChangesAndIssuedNumbers) {
  fill(10);
  commit_and_check();
  Contents old_contents = t_.contents();
  // The number issued after the commit goes with the discarded changes: last_issued returns to the
  // committed 0.
  t_.file().issue_number();
  fill(30);
  t_.file().discard_changes();
  EXPECT_FALSE(t_.file().changed());
  EXPECT_EQ(t_.contents(), old_contents);
  EXPECT_EQ(t_.file().header().last_issued(), 0u);
}

}  // namespace
}  // namespace orvel::datafile
