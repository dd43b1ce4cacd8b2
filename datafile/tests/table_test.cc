/*
 * Tests of Table over an in-memory file system: creating and opening a table file, adding,
 * changing and deleting passport records, reading them in file order and in key orders, and
 * checking the file afterwards. The TableTest fixture holds one table declaration and one
 * MemFileSystem, and every Table it makes uses both, so several Tables in one test share a single
 * file. check() reopens that file directly as a read-only DataFile and returns the problems
 * check_file finds; tests expect the list to be empty after committed work. Some tests inject
 * write or flush faults into the file system to see the error reported and the earlier state kept.
 */
#include "datafile/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "datafile/byte_order.h"
#include "datafile/data_file.h"
#include "datafile/table_check.h"
#include "datafile/tests/passport_declaration.h"
#include "datafile/tests/passport_record.h"
#include "platform/error_codes.h"
#include "platform/mem_file_system.h"

namespace orvel::datafile {
namespace {

namespace om = platform::open_mode;
using testing::kDateImp;
using testing::kFio;
using testing::kNumSer;
using testing::kSerNum;
using testing::Passport;

void store(Table& t, const Passport& p) { testing::store_passport(t, p); }
Passport loaded(Table& t) { return testing::loaded_passport(t); }

class TableTest : public ::testing::Test {
 protected:
  TableTest() : decl_(passport_declaration()) {}

  // Uses EXPECT rather than ASSERT, so a failed open still returns the Table and the test goes on
  // to report later failures.
  std::unique_ptr<Table> open_table(int mode = om::kReadWrite | om::kDenyNone) {
    auto t = std::make_unique<Table>(decl_, fs_);
    EXPECT_EQ(t->open(mode), kNoError);
    return t;
  }
  // create() runs on a separate Table; a fresh Table then opens the new file read-write and
  // shared.
  std::unique_ptr<Table> created() {
    Table maker(decl_, fs_);
    EXPECT_EQ(maker.create(), kNoError);
    return open_table();
  }
  // Returns the record number the table points at after the add; tests use it with get_by_number
  // and as keys of their models.
  uint32_t add(Table& t, const Passport& p) {
    store(t, p);
    EXPECT_EQ(t.add(), kNoError);
    return t.pointer();
  }
  // The numbers read by next() after a set, or previous() when backward.
  std::vector<std::string> numbers(Table& t, bool forward = true) {
    std::vector<std::string> out;
    while ((forward ? t.next() : t.previous()) == kNoError) out.push_back(loaded(t).num);
    return out;
  }
  // Opens the file below Table, read-only and deny-none, so it works while the fixture's Tables
  // still hold the file open.
  std::vector<std::string> check() {
    std::unique_ptr<platform::File> f;
    EXPECT_EQ(fs_.open(decl_.file_name, om::kReadOnly | om::kDenyNone,
                       platform::Disposition::kOpenExisting, &f),
              kNoError);
    std::unique_ptr<DataFile> file;
    EXPECT_EQ(DataFile::open(std::move(f), om::kReadOnly | om::kDenyNone, {}, &file), kNoError);
    return check_file(file.get());
  }

  TableDecl decl_;
  platform::MemFileSystem fs_;
};

TEST_F(TableTest, CreateLaysOutTheTableAfterTheSentinel) {
  Table t(decl_, fs_);
  ASSERT_EQ(t.create(), kNoError);
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(fs_.open("passport.hvk", om::kReadOnly | om::kDenyNone,
                     platform::Disposition::kOpenExisting, &f),
            kNoError);
  std::unique_ptr<DataFile> file;
  ASSERT_EQ(DataFile::open(std::move(f), om::kReadOnly | om::kDenyNone, {}, &file), kNoError);
  std::vector<Bytes> keys;
  Bytes key;
  // Each found key becomes the next bound, so the loop ends only because find_first_above returns
  // a record strictly above the key it is given; the loop thus visits every record once, in key
  // order.
  while (const Record* r = file->tree().find_first_above(KeyView(key.data(), key.size()))) {
    key.assign(r->key().begin(), r->key().end());
    keys.push_back(key);
  }
  const Bytes unnamed = {0xFE, 'U', 'N', 'N', 'A', 'M', 'E', 'D'};
  EXPECT_EQ(keys, (std::vector<Bytes>{{0, 0, 0, 1, 0xF6, 0},
                                      {0, 0, 0, 1, 0xF6, 1},
                                      {0, 0, 0, 1, 0xF6, 2},
                                      {0, 0, 0, 1, 0xF6, 3},
                                      {0, 0, 0, 1, 0xF6, 0xF3},
                                      {0, 0, 0, 1, 0xFA, 0, 0},
                                      {0, 0, 0, 1, 0xFB, 1},
                                      unnamed}));
  EXPECT_TRUE(check().empty());
}

TEST_F(TableTest, OpenErrors) {
  Table t(decl_, fs_);
  // The cases run in order on the same fixture file: first missing, then 300 bytes of junk, then
  // removed and created properly for the cases after that.
  EXPECT_EQ(t.open(), kFileNotFound) << "no file";
  EXPECT_EQ(last_error().code, kFileNotFound);
  fs_.set_contents("passport.hvk", Bytes(300, 'x'));
  EXPECT_EQ(t.open(), kInvalidDataFile);
  TableDecl other = decl_;
  // The part after the backslash and exclamation mark names a table inside the file; the file
  // holds no table of that name.
  other.file_name = "passport.hvk\\!archive";
  fs_.remove("passport.hvk");
  ASSERT_EQ(Table(decl_, fs_).create(), kNoError);
  EXPECT_EQ(Table(other, fs_).open(), kFileNotFound) << "no table of that name in the file";
  EXPECT_EQ(t.open(om::kWriteOnly), kAccessDenied);
  TableDecl changed = decl_;
  // Changing one field's type makes the declaration disagree with the one the file holds; the
  // error message then mentions "TYPE".
  changed.fields[3].type = FieldType::kString;
  EXPECT_EQ(Table(changed, fs_).open(), kInvalidRecordDeclaration);
  EXPECT_NE(last_error().message.find("TYPE"), std::string::npos);
  TableDecl no_name = decl_;
  no_name.file_name = "";
  EXPECT_EQ(Table(no_name, fs_).open(), kInvalidFilename);
  TableDecl no_create = decl_;
  no_create.attributes = 0;
  EXPECT_EQ(Table(no_create, fs_).create(), kNoCreateAttribute);
}

TEST_F(TableTest, AddPutDeleteAndCounts) {
  auto t = created();
  uint32_t a = add(*t, {"45 01", "123456", "IVANOV", 74883, 74883, "lost"});
  add(*t, {"45 02", "000001", "PETROV"});
  add(*t, {"45 03", "000002", "SIDOROV"});
  // A change right after the add changes the added record.
  store(*t, {"45 03", "000002", "SIDOROVA"});
  ASSERT_EQ(t->put(), kNoError);
  uint32_t count = 0;
  ASSERT_EQ(t->records(&count), kNoError);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(t->get_by_number(a), kNoError);
  ASSERT_EQ(t->erase(), kNoError);
  EXPECT_EQ(t->erase(), kRecordNotAvailable) << "nothing current after a delete";
  ASSERT_EQ(t->records(&count), kNoError);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(t->records(kFio, &count), kNoError);
  EXPECT_EQ(count, 2u);
  // Blank series and number, lowercase name: only the name key is used, and it finds the record
  // stored in uppercase.
  store(*t, {"", "", "sidorova"});
  ASSERT_EQ(t->get(kFio), kNoError) << "the key ignores Latin case";
  EXPECT_EQ(loaded(*t).fio, "SIDOROVA");
  // This series and number belong to record a, which was erased above, so its key entry must be
  // gone too.
  store(*t, {"45 01", "123456"});
  EXPECT_EQ(t->get(kSerNum), kRecordNotFound);
  // Releases the table before the file is checked from outside.
  t.reset();
  EXPECT_TRUE(check().empty());
}

TEST_F(TableTest, DuplicatesFetchTheLowestNumber) {
  auto t = created();
  // Both records have the same series and number; get on that key returns the one with the lower
  // record number, the one added first.
  uint32_t first = add(*t, {"45 01", "1", "FIRST"});
  add(*t, {"45 01", "1", "SECOND"});
  store(*t, {"45 01", "1"});
  ASSERT_EQ(t->get(kSerNum), kNoError);
  EXPECT_EQ(t->pointer(), first);
  EXPECT_EQ(loaded(*t).fio, "FIRST");
}

TEST_F(TableTest, KeyOrderReadingAndItsEnds) {
  auto t = created();
  // Three records of one series with numbers 30, 10 and 20, then a second number 20 with a blank
  // series.
  for (const char* n : {"30", "10", "20"}) add(*t, {"45 01", n});
  add(*t, {"", "20", "BLANK SERIES"});
  ASSERT_EQ(t->set(kNumSer), kNoError);
  // The kNumSer order sorts by number first, so the two 20s come next to each other.
  EXPECT_EQ(numbers(*t), (std::vector<std::string>{"10", "20", "20", "30"}));
  EXPECT_EQ(t->next(), kRecordNotAvailable) << "still at the end";
  ASSERT_EQ(t->previous(), kNoError) << "the one before the last read";
  EXPECT_EQ(loaded(*t).num, "20");
  // Number 20 with a blank series: the blank series sorts first.
  store(*t, {"", "20"});
  // set_at places the reading before the first entry at or above the stored key, so the next call
  // to next() reads that entry.
  ASSERT_EQ(t->set_at(kNumSer), kNoError);
  ASSERT_EQ(t->next(), kNoError);
  EXPECT_EQ(loaded(*t).fio, "BLANK SERIES");
  store(*t, {"", "25"});
  ASSERT_EQ(t->set_at(kNumSer), kNoError);
  ASSERT_EQ(t->next(), kNoError) << "no 25: the next higher number";
  EXPECT_EQ(loaded(*t).num, "30");
  ASSERT_EQ(t->set(kNumSer), kNoError);
  // After set(), previous() starts from the last entry of the order.
  EXPECT_EQ(numbers(*t, false), (std::vector<std::string>{"30", "20", "20", "10"}));
}

TEST_F(TableTest, EmptyTableThenAnAdd) {
  auto t = created();
  ASSERT_EQ(t->set(kFio), kNoError);
  EXPECT_EQ(t->next(), kRecordNotAvailable);
  add(*t, {"1", "1", "NEW"});
  // Even after next() has failed at the end of an empty order, a record added later is found by
  // the next call to next().
  ASSERT_EQ(t->next(), kNoError);
  EXPECT_EQ(loaded(*t).fio, "NEW");
}

TEST_F(TableTest, FileOrderIsRecordNumberOrder) {
  auto t = created();
  add(*t, {"9", "9"});
  add(*t, {"1", "1"});
  add(*t, {"5", "5"});
  ASSERT_EQ(t->set(), kNoError);
  // File order is record-number order, which here follows the order of the adds, not the values.
  EXPECT_EQ(numbers(*t), (std::vector<std::string>{"9", "1", "5"}));
  ASSERT_EQ(t->set(), kNoError);
  EXPECT_EQ(numbers(*t, false), (std::vector<std::string>{"5", "1", "9"}));
}

TEST_F(TableTest, PositionAndResetComeBackToTheSameRecord) {
  auto t = created();
  for (const char* n : {"1", "2", "3", "4"}) add(*t, {"S", n});
  ASSERT_EQ(t->set(kNumSer), kNoError);
  ASSERT_EQ(t->next(), kNoError);
  ASSERT_EQ(t->next(), kNoError);
  // Taken after reading the second record, number "2".
  Position there = t->position(kNumSer);
  ASSERT_EQ(t->next(), kNoError);
  ASSERT_EQ(t->next(), kNoError);
  // reset places the reading before the saved record, so next() reads "2" again.
  ASSERT_EQ(t->reset(there, kNumSer), kNoError);
  ASSERT_EQ(t->next(), kNoError);
  EXPECT_EQ(loaded(*t).num, "2");
  // reget reads the saved record itself; position() with no key gives a place in file order.
  ASSERT_EQ(t->reget(there, kNumSer), kNoError);
  EXPECT_EQ(loaded(*t).num, "2");
  Position in_file = t->position();
  ASSERT_EQ(t->reget(in_file), kNoError);
  EXPECT_EQ(loaded(*t).num, "2");
  // The saved state holds the current record; after restoring it, next() reads the record after
  // it.
  auto state = t->save_state();
  ASSERT_EQ(t->next(), kNoError);
  ASSERT_EQ(t->restore_state(*state), kNoError);
  ASSERT_EQ(t->next(), kNoError);
  EXPECT_EQ(loaded(*t).num, "3") << "reading goes on after the saved record";
}

TEST_F(TableTest, EntriesOfDeletedRecordsAreSkipped) {
  auto t = created();
  add(*t, {"S", "1"});
  uint32_t gone = add(*t, {"S", "2"});
  add(*t, {"S", "3"});
  ASSERT_EQ(t->set(kNumSer), kNoError);
  ASSERT_EQ(t->next(), kNoError);
  // The cursor sits on record "1"; erasing record "2" removes its key entry, so reading on yields
  // only "3".
  ASSERT_EQ(t->get_by_number(gone), kNoError);
  ASSERT_EQ(t->erase(), kNoError);
  EXPECT_EQ(numbers(*t), (std::vector<std::string>{"3"}));
}

TEST_F(TableTest, ReadOnlyTablesRefuseChanges) {
  // Creates the file and drops the table at once, so the read-only table opens an existing file.
  created().reset();
  auto t = open_table(om::kReadOnly | om::kDenyNone);
  store(*t, {"1", "1"});
  EXPECT_EQ(t->add(), kAccessDenied);
  EXPECT_EQ(t->empty(), kAccessDenied);
}

TEST_F(TableTest, ClosingCutsTheFileAtItsDataEnd) {
  auto t = created();
  for (int i = 0; i < 200; ++i) add(*t, {"S", std::to_string(i), std::string(200, 'F')});
  ASSERT_EQ(t->set(), kNoError);
  while (t->next() == kNoError) ASSERT_EQ(t->erase(), kNoError);
  ASSERT_EQ(t->close(), kNoError);
  std::vector<uint8_t> bytes = fs_.contents("passport.hvk");
  ASSERT_GE(bytes.size(), 0x200u);
  // The four little-endian bytes at offset 6 of the file must equal the file's length after the
  // close.
  EXPECT_EQ(bytes.size(), load_u32_le(bytes.data() + 6)) << "length equals the data end";
  EXPECT_TRUE(check().empty());
}

TEST_F(TableTest, EmptyAndBuild) {
  auto t = created();
  for (int i = 0; i < 50; ++i) {
    store(*t, {"S", std::to_string(i), "NAME" + std::to_string(i % 7)});
    // append stores records without key entries; the name-key count below is 0 until build() makes
    // them.
    ASSERT_EQ(t->append(), kNoError);
  }
  uint32_t count = 0;
  // The return codes are not checked here; only the count is.
  t->records(kFio, &count);
  EXPECT_EQ(count, 0u) << "appends leave the keys to a build";
  ASSERT_EQ(t->build(), kNoError);
  t->records(kFio, &count);
  EXPECT_EQ(count, 50u);
  t.reset();
  EXPECT_TRUE(check().empty());
  // Reopened from scratch; empty() then removes every record, and the file must still pass the
  // check.
  t = open_table();
  ASSERT_EQ(t->empty(), kNoError);
  t->records(&count);
  EXPECT_EQ(count, 0u);
  t.reset();
  EXPECT_TRUE(check().empty());
}

TEST_F(TableTest, TwoTablesOfOneProcessShareTheFile) {
  auto writer = created();
  auto reader = open_table();
  add(*writer, {"S", "1", "SHARED"});
  store(*reader, {"S", "1"});
  // The reader finds the writer's record without reopening, because both Tables work on the one
  // fixture file.
  ASSERT_EQ(reader->get(kSerNum), kNoError);
  EXPECT_EQ(loaded(*reader).fio, "SHARED");
}

// An add that finds no statistics record: a table that another opener removed is taken
// back, but a table whose name still leads to it is damaged and keeps every record.
TEST_F(TableTest, AnAddWithoutStatisticsRecordTellsARemovedTableFromADamagedOne) {
  TableDecl other = decl_;
  other.file_name = "passport.hvk\\!OTHER";
  ASSERT_EQ(Table(other, fs_).create(), kNoError);  // so that removing the passports keeps the file
  auto t = created();
  add(*t, {"S", "1"});
  // Opens the file below Table in the given mode, runs body on it and closes it, so each use sees
  // and leaves a closed file.
  auto with_file = [&](int mode, const std::function<void(DataFile&)>& body) {
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(fs_.open(decl_.file_name, mode, platform::Disposition::kOpenExisting, &f),
              kNoError);
    std::unique_ptr<DataFile> file;
    ASSERT_EQ(DataFile::open(std::move(f), mode, {}, &file), kNoError);
    body(*file);
    ASSERT_EQ(file->close(), kNoError);
  };
  // Looks up the same name key seen in the create test and reads the first four bytes of its data
  // big-endian as the passports table's number.
  auto passports_number = [&] {
    uint32_t number = 0;
    with_file(om::kReadOnly | om::kDenyNone, [&](DataFile& file) {
      const uint8_t name[] = {0xFE, 'U', 'N', 'N', 'A', 'M', 'E', 'D'};
      const Record* r = file.tree().find_equal(KeyView(name, sizeof name));
      ASSERT_TRUE(r);
      number = load_u32_be(r->data().data());
    });
    return number;
  };
  // Counts the records whose first four key bytes equal the table number, walking from that
  // four-byte prefix up to the prefix of table + 1.
  auto records_of = [&](uint32_t table) {
    int count = 0;
    with_file(om::kReadOnly | om::kDenyNone, [&](DataFile& file) {
      uint8_t first[4], beyond[4];
      store_u32_be(first, table);
      store_u32_be(beyond, table + 1);
      for (const Record* r = file.tree().find_first_above(KeyView(first, 4));
           r && std::memcmp(r->key().data(), beyond, 4) < 0;
           r = file.tree().find_first_above(r->key())) {
        ++count;
      }
    });
    return count;
  };
  const uint32_t damaged = passports_number();
  const int before = records_of(damaged);

  with_file(om::kReadWrite | om::kDenyNone, [&](DataFile& file) {
    // The variable's key with the table's number stored in its first four bytes; erasing it and
    // committing leaves the table without that record.
    uint8_t statistics[] = {0, 0, 0, 0, 0xF6, 0xF3};
    store_u32_be(statistics, damaged);
    file.tree().erase(KeyView(statistics, sizeof statistics));
    ASSERT_EQ(file.commit(), kNoError);
  });
  store(*t, {"S", "2"});
  // The add fails with a file-system error whose file code the test pins; only the erased record
  // is missing afterwards.
  EXPECT_EQ(t->add(), kFileSystemError);
  EXPECT_EQ(last_error().file_code, 1927);
  t.reset();
  EXPECT_EQ(records_of(damaged), before - 1) << "nothing but the statistics record is lost";

  ASSERT_EQ(Table(decl_, fs_).create(), kNoError);
  t = open_table();
  // The table number is read after the fresh create, and that table is then removed while t is
  // still open.
  const uint32_t removed = passports_number();
  ASSERT_EQ(Table(decl_, fs_).remove(), kNoError);
  store(*t, {"S", "3"});
  // Adding to the removed table is refused, and nothing of it stays in the file.
  EXPECT_EQ(t->add(), kAccessDenied);
  t.reset();
  EXPECT_EQ(records_of(removed), 0) << "the add left nothing of the removed table";
  EXPECT_TRUE(check().empty());
}

TEST_F(TableTest, AFailedCommitReportsTheErrorAndKeepsTheOldState) {
  auto t = created();
  add(*t, {"S", "1"});
  // The first write fails with a full disk; the add must report that and leave the count at one
  // record.
  fs_.inject_fault({platform::FileCall::kWrite, 1, true, kSystemDiskFull});
  store(*t, {"S", "2"});
  EXPECT_EQ(t->add(), kSystemDiskFull);
  fs_.clear_faults();
  uint32_t count = 0;
  ASSERT_EQ(t->records(&count), kNoError);
  EXPECT_EQ(count, 1u);
  t.reset();
  EXPECT_TRUE(check().empty());
}

// A key build commits as it goes and leaves the writes of those commits to a helper while it
// inserts on. A write that fails there ends the build with the disk's error, not as damage,
// whether it fails before the journal is announced (the file keeps its state) or after
// (the journal is copied again); a later build completes the key.
TEST_F(TableTest, ABuildWhoseWritesBehindFailReportsTheDisksError) {
  constexpr int kPassports = 20000;  // names of 250 bytes: the name key commits several times
  auto t = created();
  ASSERT_EQ(t->logout(), kNoError);
  std::mt19937 rng(4);
  for (int i = 0; i < kPassports; ++i) {
    store(*t, {std::to_string(10 + i % 90), std::to_string(100000 + i),
               "NAME" + std::to_string(rng() % 100000), 1, 2, "REASON"});
    ASSERT_EQ(t->append(), kNoError);
  }
  // The appends are committed before any fault is injected, so each case starts from the same
  // state.
  ASSERT_EQ(t->commit(), kNoError);
  // Flushes of the build's first commit, which leaves its writes to a helper.
  struct Case {
    uint64_t failing_flush;
    std::vector<std::string> problems;  // of the file as another program sees it then
  } cases[] = {
      {1, {}},                         // the journal's: the file keeps its state
      {3, {"a journal is pending"}},   // phase 2's: the next writer copies the journal again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_flush);
    // The numbered flush fails with a full disk; each case in turn expects that error from the
    // build, and neither case counts as damage.
    fs_.inject_fault({platform::FileCall::kFlush, c.failing_flush, false, kSystemDiskFull});
    EXPECT_EQ(t->build(kFio), kSystemDiskFull);
    EXPECT_EQ(last_error().code, kSystemDiskFull);
    fs_.clear_faults();
    uint32_t count = 0;
    ASSERT_EQ(t->records(&count), kNoError) << "the table is not taken for damaged";
    EXPECT_EQ(count, uint32_t(kPassports));
    // The file as another reader sees it: clean in the first case, one pending journal in the
    // second.
    EXPECT_EQ(check(), c.problems);
  }
  // A full build without faults completes the keys; the names must then read in order, with every
  // record present.
  ASSERT_EQ(t->build(), kNoError);
  ASSERT_EQ(t->set(kFio), kNoError);
  uint32_t read = 0;
  std::string last;
  while (t->next() == kNoError) {
    const std::string name = loaded(*t).fio;
    // Every name is "NAME" followed by digits, so byte order of std::string agrees with the key's
    // order.
    EXPECT_LE(last, name);
    last = name;
    ++read;
  }
  EXPECT_EQ(read, uint32_t(kPassports));
  t.reset();
  EXPECT_TRUE(check().empty());
}

TEST_F(TableTest, ClashInALaterUniqueKeyLeavesEveryKeyAsItWas) {
  // The same layout with unique keys: number alone, then name alone.
  decl_.keys = {{"PSP:KL_NUM", "", "num", 0, {{1}}}, {"PSP:KL_FIO", "", "fio", 0, {{2}}}};
  auto t = created();
  add(*t, {"1", "100", "ONE"});
  store(*t, {"2", "200", "ONE"});
  // The first key took its entry before the second key clashed; the add is undone in both.
  EXPECT_EQ(t->add(), kCreatesDuplicateKey) << "the name clashes in the second key";
  uint32_t count = 0;
  t->records(&count);
  EXPECT_EQ(count, 1u);
  t->records(0, &count);
  EXPECT_EQ(count, 1u) << "the entry already made in the first key is gone again";
  store(*t, {"", "200"});
  // Number 200 never got an entry in key 0.
  EXPECT_EQ(t->get(0), kRecordNotFound);
  store(*t, {"1", "100", "ONE"});
  ASSERT_EQ(t->get(0), kNoError);
  store(*t, {"1", "100", "TWO"});
  // Only the name changes; the record's own number 100 does not clash with itself.
  ASSERT_EQ(t->put(), kNoError);
  add(*t, {"3", "300", "THREE"});
  // Record "3" is given number 100, which record "1" already holds in the unique key 0.
  store(*t, {"3", "100", "THREE"});
  EXPECT_EQ(t->put(), kCreatesDuplicateKey) << "a change that clashes is refused";
  t.reset();
  EXPECT_TRUE(check().empty());
}

// Random adds, changes and deletes against a model, read back in every key order both
// ways, with the file checked after every operation now and then.
TEST_F(TableTest, RandomOperationsMatchAModel) {
  // The seed is traced so that a failing run can be repeated.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto t = created();
  std::map<uint32_t, Passport> model;
  auto random_passport = [&] {
    auto digits = [&](int n) {
      std::string s;
      // Digits come from 0 to 2 only, so key values repeat often and duplicate entries are common.
      for (int i = 0; i < n; ++i) s += char('0' + rng() % 3);
      return s;
    };
    // Names include a case variant of the same name, since the name key ignores Latin case.
    const char* names[] = {"IVANOV", "ivanov", "PETROVA", "\xC8\xC2\xC0\xCD", "\xE8\xE2\xE0\xED"};
    return Passport{digits(2) + " " + digits(1), digits(3),          names[rng() % 5] + digits(1),
                    int32_t(rng() % 5),          int32_t(rng() % 3), digits(int(rng() % 4))};
  };
  for (int step = 0; step < 600; ++step) {
    // Actions 0 to 4 add (so does any step on an empty model), 5 to 7 change a random record, 8
    // and 9 delete it.
    int action = int(rng() % 10);
    if (action < 5 || model.empty()) {
      Passport p = random_passport();
      model[add(*t, p)] = p;
    } else {
      auto it = std::next(model.begin(), long(rng() % model.size()));
      ASSERT_EQ(t->get_by_number(it->first), kNoError);
      if (action < 8) {
        Passport p = random_passport();
        store(*t, p);
        ASSERT_EQ(t->put(), kNoError);
        it->second = p;
      } else {
        ASSERT_EQ(t->erase(), kNoError);
        model.erase(it);
      }
    }
    // Every operation has committed: the file on disk must be sound after each.
    std::vector<std::string> problems = check();
    // The streamed message is evaluated only on failure, so front() is never called on an empty
    // list.
    ASSERT_TRUE(problems.empty()) << "step " << step << ": " << problems.front();
    // Every hundred steps the table is closed and reopened, so the model is also checked against a
    // reopened file.
    if (step % 100 == 99) {
      ASSERT_EQ(t->close(), kNoError);
      ASSERT_EQ(t->open(om::kReadWrite | om::kDenyNone), kNoError);
    }
  }
  // Every key order forward equals the model sorted by that key, and backward its reverse.
  for (int key : {kSerNum, kNumSer, kFio, kDateImp}) {
    std::vector<uint32_t> forward, backward;
    ASSERT_EQ(t->set(key), kNoError);
    while (t->next() == kNoError) {
      forward.push_back(t->pointer());
      // operator[] would insert a blank Passport for an unknown number, which then fails the
      // comparison.
      EXPECT_EQ(loaded(*t), model[t->pointer()]);
    }
    ASSERT_EQ(t->set(key), kNoError);
    while (t->previous() == kNoError) backward.push_back(t->pointer());
    std::reverse(backward.begin(), backward.end());
    // Reading backward and reversing must give the same sequence, including the order of records
    // with equal keys.
    EXPECT_EQ(forward, backward) << "key " << key;
    EXPECT_EQ(forward.size(), model.size());
  }
}

// A reader steps forward and backward, in file order and in two key orders, while another
// table of the file adds, changes and deletes records around it between its steps (enough
// of them to split and empty pages). Each step must land on the neighbour of its record in
// the file as it is then, as a fresh reading of the whole order shows it.
TEST_F(TableTest, ReadingStepsFollowChangesMadeBetweenThem) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto writer = created();
  auto reader = open_table();
  // A third table takes fresh full readings, so the reader's own position is never disturbed.
  auto lister = open_table();
  auto random_passport = [&] {
    // Numbers run from 100000 to 999999, four series, and names of up to 40 letters, long enough
    // to fill and split pages.
    std::string num = std::to_string(100000 + rng() % 900000);
    std::string fio(1, char('A' + rng() % 6));
    fio += std::string(size_t(rng() % 40), char('A' + rng() % 26));
    return Passport{"S" + std::to_string(rng() % 4), num, fio};
  };
  std::vector<uint32_t> live;
  for (int i = 0; i < 400; ++i) {
    store(*writer, random_passport());
    // An add may fail on a unique-key clash; only record numbers that were added are kept as live.
    if (writer->add() == kNoError) live.push_back(writer->pointer());
  }
  auto order_of = [&](int key) {
    std::vector<uint32_t> order;
    // kFileOrder picks set() without a key.
    EXPECT_EQ(key == Table::kFileOrder ? lister->set() : lister->set(key), kNoError);
    while (lister->next() == kNoError) order.push_back(lister->pointer());
    return order;
  };
  for (int key : {int(Table::kFileOrder), kSerNum, kFio}) {
    SCOPED_TRACE("key " + std::to_string(key));
    ASSERT_EQ(key == Table::kFileOrder ? reader->set() : reader->set(key), kNoError);
    ASSERT_EQ(reader->next(), kNoError);
    uint32_t at = reader->pointer();
    for (int step = 0; step < 300; ++step) {
      // The writer leaves the reader's own record alone: where a record that moved or went
      // should lead is the business of other tests.
      for (int change = int(rng() % 6); change > 0; --change) {
        size_t pick = rng() % live.size();
        // Skipping the reader's record still uses up one of this step's changes.
        if (live[pick] == at) continue;
        int action = int(rng() % 3);
        // With fewer than 50 live records every change becomes an add, so the list never runs
        // empty.
        if (action == 0 || live.size() < 50) {
          store(*writer, random_passport());
          if (writer->add() == kNoError) live.push_back(writer->pointer());
        } else {
          ASSERT_EQ(writer->get_by_number(live[pick]), kNoError);
          if (action == 1) {
            store(*writer, random_passport());
            writer->put();  // a clash of the unique key leaves the record as it was
          } else {
            ASSERT_EQ(writer->erase(), kNoError);
            live.erase(live.begin() + long(pick));
          }
        }
      }
      std::vector<uint32_t> order = order_of(key);
      auto here = std::find(order.begin(), order.end(), at);
      ASSERT_NE(here, order.end());
      // Forward two steps in three.
      bool forward = rng() % 3 != 0;
      int rc = forward ? reader->next() : reader->previous();
      // At an end the reader must report no record, and its record stays the same for the next
      // step.
      bool at_end = forward ? here + 1 == order.end() : here == order.begin();
      if (at_end) {
        ASSERT_EQ(rc, kRecordNotAvailable) << "step " << step;
        continue;
      }
      ASSERT_EQ(rc, kNoError) << "step " << step;
      uint32_t expected = forward ? *(here + 1) : *(here - 1);
      ASSERT_EQ(reader->pointer(), expected) << "step " << step;
      // Clears the lister's record first, so the compared values come from the fetch and not from
      // an earlier record.
      store(*lister, {});
      ASSERT_EQ(lister->get_by_number(expected), kNoError);
      EXPECT_EQ(loaded(*reader), loaded(*lister));
      at = expected;
    }
  }
}

}  // namespace
}  // namespace orvel::datafile
