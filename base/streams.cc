/*
 * Gives the streams their exact-count transfers, a forward-only reader and a growable memory
 * block. ReadBuffer and WriteBuffer loop over the virtual Read and Write and take a return of 0 as
 * failure. TMemoryStream keeps size_ within both capacity_ and limit_, but lets position_ lie past
 * size_ until a write fills the gap.
 */
#include "base/streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"

namespace vellox {

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  char* p = static_cast<char*>(buffer);
  while (count > 0) {
    std::size_t got = Read(p, count);
    if (got == 0) throw EReadError(kStreamReadError);
    p += got;
    count -= got;
  }
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    std::size_t put = Write(p, count);
    if (put == 0) throw EWriteError(kStreamWriteError);
    p += put;
    count -= put;
  }
}

std::size_t TSequentialStream::Read(void* buffer, std::size_t count) {
  const std::size_t n = ReadNext(buffer, count);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

// Returning 0 makes WriteBuffer throw EWriteError for any count above 0.
std::size_t TSequentialStream::Write(const void* /*buffer*/,
                                     std::size_t /*count*/) {
  return 0;
}

// Only a query for the current position succeeds, which is an offset of 0 from kCurrent.
std::int64_t TSequentialStream::Seek(std::int64_t offset, SeekOrigin origin) {
  if (offset != 0 || origin != SeekOrigin::kCurrent) {
    throw EStreamError(kStreamReadError);
  }
  return position_;
}

void TSequentialStream::SetSize(std::int64_t /*size*/) {
  throw EStreamError(kStreamWriteError);
}

TMemoryStream::~TMemoryStream() { std::free(data_); }

void TMemoryStream::Grow(std::size_t extra) {
  if (extra > limit_ - size_) throw EStreamError(kMemoryStreamOutOfMemory);
  data_ = GrowBlock(data_, capacity_, size_ + extra, limit_);
}

// needed must not exceed limit, or the loop would stay at limit and never end. From 4096 with a
// limit of 10000, a need of 9000 gives 8192 and then 10000. When realloc fails, the old block and
// capacity are left as they were, so the caller still owns its data.
char* GrowBlock(char* data, std::size_t& capacity, std::size_t needed,
                std::size_t limit) {
  // Doubling keeps appends amortised constant; the cap keeps the last step
  // from asking for more than the limit allows. The first block is capped
  // by the limit too, or a block with a small limit would take appends past
  // it until that block was full.
  std::size_t grown_capacity =
      std::max<std::size_t>(capacity, std::min<std::size_t>(4096, limit));
  while (grown_capacity < needed) {
    grown_capacity = grown_capacity > limit / 2 ? limit : grown_capacity * 2;
  }
  void* grown = std::realloc(data, grown_capacity);
  if (grown == nullptr) throw EStreamError(kMemoryStreamOutOfMemory);
  capacity = grown_capacity;
  return static_cast<char*>(grown);
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (position_ >= size_) return 0;
  std::size_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // Compared by subtraction, since position_ + count could wrap.
  if (position_ > limit_ || count > limit_ - position_) {
    throw EStreamError(kMemoryStreamOutOfMemory);
  }
  std::size_t end = position_ + count;
  if (end > capacity_) Grow(end - size_);
  // A seek past the end leaves a gap: with size 10 and position 15, bytes 10 to 14 are cleared
  // before the data goes in.
  if (position_ > size_) std::memset(data_ + size_, 0, position_ - size_);
  std::memcpy(data_ + position_, buffer, count);
  position_ = end;
  size_ = std::max(size_, end);
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = static_cast<std::int64_t>(position_);
  if (origin == SeekOrigin::kEnd) base = static_cast<std::int64_t>(size_);
  std::int64_t target = base + offset;
  // A negative target is ignored and the position stays; one past the end is accepted without
  // growing the block.
  if (target >= 0) position_ = static_cast<std::size_t>(target);
  return static_cast<std::int64_t>(position_);
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0 || static_cast<std::uint64_t>(size) > limit_) {
    throw EStreamError(kMemoryStreamOutOfMemory);
  }
  std::size_t n = static_cast<std::size_t>(size);
  if (n > capacity_) Grow(n - size_);
  // Needed even when the block does not grow, as bytes past size_ may remain from before an
  // earlier shrink.
  if (n > size_) std::memset(data_ + size_, 0, n - size_);
  size_ = n;
  if (position_ > size_) position_ = size_;
}

}  // namespace vellox
