/*
 * Passes each positioned read and write straight to the File, holding lengths to multiples of 64.
 * A failed read becomes a corruption check, while a failed or short write, or a failed flush,
 * becomes a sticky pending error.
 */
#include "datafile/file_io.h"

#include <algorithm>

#include "datafile/corruption.h"
#include "platform/error_codes.h"

namespace orvel::datafile {

size_t FileIo::read(uint64_t offset, void* buf, size_t len) {
  if (len % 64 != 0) corruption_check(2272);
  size_t got = 0;
  if (file_->read_at(offset, buf, len, &got) != kNoError) corruption_check(kReadFailedCheck);
  return got;
}

void FileIo::read_full(uint64_t offset, void* buf, size_t len) {
  if (read(offset, buf, len) != len) corruption_check(2172);
}

void FileIo::write(uint64_t offset, const void* buf, size_t len) {
  if (len % 64 != 0) corruption_check(2286);
  // Once an error is pending, every later write is skipped, so the first error is the one the
  // commit tests.
  if (pending_error_ != kNoError) return;
  size_t written = 0;
  int rc = file_->write_at(offset, buf, len, &written);
  if (rc != kNoError) {
    pending_error_ = rc;
  } else if (written != len) {
    pending_error_ = kAccessDenied;
  }
}

void FileIo::write_zeros(uint64_t offset, size_t len) {
  static constexpr size_t kBlock = size_t(64) << 10;
  // One static zero block serves every call, so a 200 KiB request goes out as writes of 64, 64, 64
  // and 8 KiB, stopping quietly at the first failure.
  static const uint8_t zeros[kBlock] = {};
  while (len != 0) {
    size_t part = std::min(len, kBlock);
    size_t written = 0;
    if (file_->write_at(offset, zeros, part, &written) != kNoError || written != part) return;
    offset += part;
    len -= part;
  }
}

void FileIo::flush() {
  // A flush error never replaces an error already pending.
  if (int rc = file_->flush(); rc != kNoError && pending_error_ == kNoError) pending_error_ = rc;
}

int FileIo::truncate(uint64_t size) {
  return file_->truncate(size);
}

int FileIo::size(uint64_t* size) {
  return file_->size(size);
}

}  // namespace orvel::datafile
