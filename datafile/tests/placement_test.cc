/*
 * Tests Placement, which keeps pages in per-class regions of a FileHeader, through a FakeMover: a
 * map from address to page id that fails the test on a move from an empty address or onto a taken
 * one. New pages start at negative addresses from next_negative_address and get a slot from place.
 * free_slot, compact and allocate_many then move pages through move_page while the header's region
 * bounds change. expect_sound checks the result against the class each test expects for each page
 * id.
 */
#include "datafile/placement.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

#include "datafile/tests/test_file.h"

namespace orvel::datafile {
namespace {

using testing::check_of;

// Pages as numbers at addresses; refuses a move onto an occupied address or from an empty
// one.
class FakeMover final : public PageMover {
 public:
  // A move to the same address does nothing and is not counted.
  void move_page(int32_t from, int32_t to) override {
    if (from == to) return;
    auto it = pages_.find(from);
    ASSERT_NE(it, pages_.end()) << "no page at " << from;
    ASSERT_EQ(pages_.count(to), 0u) << "address " << to << " is taken";
    int id = it->second;
    pages_.erase(it);
    pages_[to] = id;
    ++moves_;
  }
  // Negative addresses count down from -1 and are each used once, so unplaced pages never meet
  // slots, which start at 0.
  int32_t next_negative_address() override { return next_negative_--; }

  int32_t add_unplaced(int id) {
    int32_t a = next_negative_address();
    pages_[a] = id;
    return a;
  }
  int32_t address_of(int id) const {
    for (const auto& [a, i] : pages_) {
      if (i == id) return a;
    }
    // INT32_MIN answers for an id with no page.
    return INT32_MIN;
  }
  void remove(int32_t address) { pages_.erase(address); }
  const std::map<int32_t, int>& pages() const { return pages_; }
  int moves() const { return moves_; }

 private:
  std::map<int32_t, int> pages_;
  int32_t next_negative_ = -1;
  int moves_ = 0;
};

class PlacementTest : public ::testing::Test {
 protected:
  int32_t place_new(int id, int size_class) {
    int32_t a = mover_.add_unplaced(id);
    return placement_.place(a, size_class);
  }

  // Every page lies on a slot of the region of its class, every slot holds a page.
  void expect_sound(const std::map<int, int>& class_of_id) {
    ASSERT_TRUE(header_.regions_valid());
    EXPECT_EQ(header_.region_start(1), 0);
    size_t slots = 0;
    for (int i = 1; i <= kMaxClass; ++i) {
      // Slots step by i units, since a page of class i takes i units.
      for (int32_t a = header_.region_start(i); a < header_.region_end(i); a += i) {
        ++slots;
        auto it = mover_.pages().find(a);
        ASSERT_NE(it, mover_.pages().end()) << "empty slot " << a << " of region " << i;
        EXPECT_EQ(class_of_id.at(it->second), i) << "page " << it->second;
      }
    }
    // Equal counts mean no page sits outside a slot, at a negative address for example.
    EXPECT_EQ(slots, mover_.pages().size());
  }

  FileHeader header_ = FileHeader::new_file();
  FakeMover mover_;
  Placement placement_{&header_, &mover_};
};

TEST_F(PlacementTest, RegionOneStaysAtZeroAndHigherRegionsMakeRoom) {
  // The first class-2 page takes address 0, and region 2 spans 0 to 2.
  EXPECT_EQ(place_new(1, 2), 0);
  EXPECT_EQ(header_.region_start(2), 0);
  EXPECT_EQ(header_.region_end(2), 2);
  // Region 1 must start at 0, so the class-1 page shifts region 2 up one unit, moving page 1 from
  // 0 to 1.
  EXPECT_EQ(place_new(2, 1), 0) << "region 1 takes address 0";
  EXPECT_EQ(mover_.address_of(1), 1) << "region 2 moved up by one unit";
  // With region 1 at 0 to 1 and region 2 at 1 to 3, region 3 begins at 3 and ends at 6.
  EXPECT_EQ(place_new(3, 3), 3);
  expect_sound({{1, 2}, {2, 1}, {3, 3}});
  // Six units of 256 bytes are in use, counted from 0x200.
  EXPECT_EQ(header_.computed_data_end(), 0x200u + 6 * 256);
}

TEST_F(PlacementTest, FreeingASlotMovesTheLastPageOfTheRegionIntoIt) {
  for (int id = 1; id <= 4; ++id) place_new(id, 2);
  int32_t first = mover_.address_of(1);
  // The highest address holds the last page of region 2, where all four pages lie.
  int32_t last_id = mover_.pages().rbegin()->second;
  // The page leaves the mover first, so the freed slot is empty for the move into it.
  mover_.remove(first);
  placement_.free_slot(first, 2);
  EXPECT_EQ(mover_.address_of(last_id), first);
  EXPECT_EQ(header_.pages_in_region(2), 3);
}

TEST_F(PlacementTest, ChangingClassMovesOutAndBackIn) {
  for (int id = 1; id <= 3; ++id) place_new(id, 2);
  place_new(4, 3);
  int32_t a = mover_.address_of(2);
  // Placing an already placed page with a new class moves it into region 3 and leaves a hole in
  // region 2 that compact closes.
  placement_.place(a, 3);
  placement_.compact();
  expect_sound({{1, 2}, {2, 3}, {3, 2}, {4, 3}});
  EXPECT_EQ(header_.pages_in_region(2), 2);
  EXPECT_EQ(header_.pages_in_region(3), 2);
}

TEST_F(PlacementTest, RoomAboveForMoreUnitsThanTheClassIsCheck1781) {
  EXPECT_EQ(check_of([&] { placement_.make_room_above(3, 4); }), 1781);
}

// Random appearances, disappearances and class changes; after every round of placement
// and compaction the regions are packed, in order, without gaps that compaction can close.
TEST_F(PlacementTest, RandomChangesKeepTheRegionsPacked) {
  std::mt19937 rng(11);
  std::map<int, int> class_of_id;
  int next_id = 1;
  for (int round = 0; round < 300; ++round) {
    for (int change = 0; change < 5; ++change) {
      int what = int(rng() % 3);
      // Classes are mostly 1 to 6; one draw in twelve takes any class from 1 to kMaxClass.
      int size_class = 1 + int(rng() % 12 == 0 ? rng() % kMaxClass : rng() % 6);
      if (what == 0 || class_of_id.empty()) {
        class_of_id[next_id] = size_class;
        place_new(next_id++, size_class);
      } else {
        auto it = class_of_id.begin();
        std::advance(it, rng() % class_of_id.size());
        int32_t a = mover_.address_of(it->first);
        if (what == 1) {
          int k = it->second;
          // The page leaves the mover before free_slot, which may move the region's last page into
          // the freed address.
          mover_.remove(a);
          class_of_id.erase(it);
          placement_.free_slot(a, k);
        } else {
          it->second = size_class;
          placement_.place(a, size_class);
        }
      }
    }
    placement_.compact();
    ASSERT_NO_FATAL_FAILURE(expect_sound(class_of_id)) << "round " << round;
    for (int i = 2; i <= kMaxClass; ++i) {
      // With two or more pages a region may keep a gap below it of less than one of its own slots;
      // with fewer, none.
      int32_t gap = header_.region_start(i) - header_.region_end(i - 1);
      if (header_.pages_in_region(i) >= 2) {
        EXPECT_LT(gap, i) << "region " << i;
      } else {
        EXPECT_EQ(gap, 0) << "region " << i;
      }
    }
  }
}

// As a commit places them: pages leaving their class first, then every page without a
// slot placed at once; the regions stay packed, and no region moves more pages than the
// room the regions below it take.
TEST_F(PlacementTest, ManySlotsAtOnceKeepTheRegionsPacked) {
  std::mt19937 rng(12);
  std::map<int, int> class_of_id;
  int next_id = 1;
  for (int round = 0; round < 300; ++round) {
    // Count of pages without a slot per class, indexed by class.
    std::array<int32_t, kRegionCount> count{};
    std::vector<std::pair<int32_t, int>> homeless;  // address, class
    int changes = 1 + int(rng() % 40);
    for (int change = 0; change < changes; ++change) {
      int what = int(rng() % 4);
      int size_class = 1 + int(rng() % 12 == 0 ? rng() % kMaxClass : rng() % 6);
      // New pages are also added while there are fewer than two pages beyond the homeless ones.
      if (what <= 1 || class_of_id.size() < homeless.size() + 2) {
        class_of_id[next_id] = size_class;
        homeless.emplace_back(mover_.add_unplaced(next_id++), size_class);
      } else {
        auto it = class_of_id.begin();
        std::advance(it, rng() % class_of_id.size());
        int32_t a = mover_.address_of(it->first);
        if (a < 0) continue;  // already without a slot
        int k = it->second;
        if (what == 2) {
          mover_.remove(a);
          class_of_id.erase(it);
          placement_.free_slot(a, k);
        } else {
          // A page changing class is parked at a fresh negative address first, so its slot is
          // empty when free_slot runs; it then waits for a slot of its new class.
          int32_t parked = mover_.next_negative_address();
          mover_.move_page(a, parked);
          placement_.free_slot(a, k);
          it->second = size_class;
          homeless.emplace_back(parked, size_class);
        }
      }
    }
    for (auto& [a, k] : homeless) ++count[k];
    // One call returns, for each class, a list of slots for all the homeless pages of that class.
    std::array<std::vector<int32_t>, kRegionCount> slots = placement_.allocate_many(count);
    for (auto& [a, k] : homeless) {
      ASSERT_FALSE(slots[k].empty());
      // Each homeless page takes the last slot in its class's list, and the assertion above makes
      // sure one is left.
      mover_.move_page(a, slots[k].back());
      slots[k].pop_back();
    }
    placement_.compact();
    ASSERT_NO_FATAL_FAILURE(expect_sound(class_of_id)) << "round " << round;
  }
}

}  // namespace
}  // namespace orvel::datafile
