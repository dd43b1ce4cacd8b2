#include "datafile/placement.h"

#include <algorithm>

#include "datafile/corruption.h"

namespace orvel::datafile {

int32_t Placement::place(int32_t address, int size_class) {
  int old_class = address < 0 ? 0 : header_->size_class_of(address);
  if (old_class == size_class) return address;
  if (old_class != 0) {
    int32_t parked = mover_->next_negative_address();
    mover_->move_page(address, parked);
    free_slot(address, old_class);
    address = parked;
  }
  int32_t slot = allocate(size_class);
  mover_->move_page(address, slot);
  return slot;
}

void Placement::free_slot(int32_t address, int k) {
  int32_t last = end(k) - k;
  mover_->move_page(last, address);
  header_->set_region(k, start(k), end(k) - k);
}

int32_t Placement::allocate(int k) {
  if (make_room_below(k - 1, k)) {
    header_->set_region(k, start(k) - k, end(k));
    return start(k);
  }
  make_room_above(k, k);
  int32_t slot = end(k);
  header_->set_region(k, start(k), end(k) + k);
  return slot;
}

std::array<std::vector<int32_t>, kRegionCount> Placement::allocate_many(
    const std::array<int32_t, kRegionCount>& count) {
  // Where every region goes, from region 1 up. A region with a gap below it grows down into
  // the gap first; the rest of its new slots go at its end. A region that the one below it
  // now reaches into moves up, by whole pages while it holds more than one, so that its
  // pages keep their slots.
  std::array<int32_t, kRegionCount> new_start{}, below{};  // below: new slots under S[k]
  int32_t below_end = 0;
  for (int k = 1; k <= kMaxClass; ++k) {
    int32_t s = start(k), length = end(k) - s;
    if (below_end <= s) {
      below[k] = std::min(count[k], (s - below_end) / k);
      new_start[k] = s - below[k] * k;
    } else {
      int32_t shift = below_end - s;
      if (length >= 2 * k) shift = (shift + k - 1) / k * k;
      new_start[k] = s + shift;
    }
    below_end = new_start[k] + length + count[k] * k;
  }

  // The moves, from the top region down, so that every page moves into room already left.
  // A region moving less than its length sends its first pages to its end; one moving
  // farther sends every page the whole way.
  std::array<std::vector<int32_t>, kRegionCount> slots;
  for (int k = kMaxClass; k >= 1; --k) {
    int32_t s = start(k), e = end(k);
    int32_t shift = new_start[k] + below[k] * k - s;
    if (shift > 0 && e > s) {
      if (e - s == k || shift >= e - s) {
        mover_->moving_run(s, e);
        for (int32_t a = s; a < e; a += k) mover_->move_page(a, a + shift);
      } else {
        mover_->moving_run(s, s + shift);
        for (int32_t moved = 0; moved < shift; moved += k) mover_->move_page(s + moved, e + moved);
      }
    }
    int32_t pages_end = new_start[k] + below[k] * k + (e - s);
    for (int32_t i = 0; i < below[k]; ++i) slots[k].push_back(new_start[k] + i * k);
    for (int32_t i = below[k]; i < count[k]; ++i) slots[k].push_back(pages_end + (i - below[k]) * k);
    header_->set_region(k, new_start[k], pages_end + (count[k] - below[k]) * k);
  }
  return slots;
}

bool Placement::make_room_below(int j, int32_t n) {
  if (j <= 0) return false;
  int32_t gap = start(j + 1) - end(j);
  if (gap >= n) return true;
  int32_t need = (n - gap + j - 1) / j * j;
  if (!make_room_below(j - 1, need)) return false;
  while (start(j + 1) - end(j) < n) {
    // The last page of region j goes to the free slot in front of it; an empty region
    // just moves.
    if (end(j) > start(j)) mover_->move_page(end(j) - j, start(j) - j);
    header_->set_region(j, start(j) - j, end(j) - j);
  }
  return true;
}

void Placement::make_room_above(int k, int32_t n) {
  if (n > k) corruption_check(1781);
  if (k >= kMaxClass) return;
  if (start(k + 1) - end(k) >= n) return;
  int m = k + 1;
  int pages = header_->pages_in_region(m);
  if (pages >= 2) {
    make_room_above(m, m);
    mover_->move_page(start(m), end(m));
    header_->set_region(m, start(m) + m, end(m) + m);
  } else {
    int32_t d = n - (start(k + 1) - end(k));
    make_room_above(m, d);
    if (pages == 1) mover_->move_page(start(m), start(m) + d);
    header_->set_region(m, start(m) + d, end(m) + d);
  }
}

void Placement::compact() {
  for (int i = 2; i <= kMaxClass; ++i) {
    int pages = header_->pages_in_region(i);
    if (pages >= 2) {
      while (start(i) - end(i - 1) >= i) {
        mover_->move_page(end(i) - i, start(i) - i);
        header_->set_region(i, start(i) - i, end(i) - i);
      }
    } else {
      if (pages == 1) mover_->move_page(start(i), end(i - 1));
      int32_t s = end(i - 1);
      header_->set_region(i, s, s + pages * i);
    }
  }
}

}  // namespace orvel::datafile
