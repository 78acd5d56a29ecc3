/*
 * Keeps growing text in one malloc-style block and serves the cases the inline Room() and Commit()
 * cannot. Room() comes here once the block is full, which either reuses the block, grows it or
 * lends a scratch area that the next Commit() copies in. The checks rely on size_ staying within
 * both capacity_ and limit_, so the subtractions cannot wrap.
 */
#include "formtext/output_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/streams.h"

namespace vellox::formtext {

// ReserveHint() gets the block from realloc, so free releases it, not delete[].
OutputBuffer::~OutputBuffer() { std::free(data_); }

void OutputBuffer::Overwrite(std::size_t at, const void* bytes,
                             std::size_t count) {
  assert(at <= size_ && count <= size_ - at);
  std::memcpy(data_ + at, bytes, count);
}

void OutputBuffer::Insert(std::size_t at, const void* bytes,
                          std::size_t count) {
  assert(at <= size_ && !in_scratch_ && !dropped_);
  if (count > limit_ - size_) {
    throw EStreamError(limit_message_ != nullptr ? limit_message_
                                                 : kMemoryStreamOutOfMemory);
  }
  if (count > capacity_ - size_) Grow(count);
  // The two ranges can overlap, hence memmove, and the tail must move before the new bytes land on
  // it.
  std::memmove(data_ + at + count, data_ + at, size_ - at);
  std::memcpy(data_ + at, bytes, count);
  size_ += count;
}

void OutputBuffer::Truncate(std::size_t size) {
  assert(size <= size_);
  size_ = size;
}

OutputBuffer::Span OutputBuffer::Refill(const char* end, std::size_t count) {
  Commit(end);
  return Room(count);
}

void OutputBuffer::Bound(std::size_t limit, const char* message) {
  assert(size_ <= limit && limit <= limit_);
  limit_ = full_limit_ = limit;
  limit_message_ = message;
}

void OutputBuffer::Drop() {
  // With a limit of 100 and 30 bytes held, 70 remain for the text that follows.
  limit_ -= size_;
  size_ = 0;
  // Room is handed out up to the capacity unchecked, so the block counts
  // as no larger than what the limit leaves.
  capacity_ = std::min(capacity_, limit_);
  dropped_ = true;
}

OutputBuffer::Span OutputBuffer::RoomBeyond(std::size_t count) {
  // Past what is kept, the block is used again from its start instead of
  // growing.
  if (size_ > 0 && (dropped_ || size_ >= keep_ || count > keep_ - size_)) {
    Drop();
    // A block still too small falls through to be grown, now with size_ at 0.
    if (count <= capacity_) return {data_, data_ + capacity_};
  }
  if (count <= limit_ - size_) {
    Grow(count);
    return {data_ + size_, data_ + capacity_};
  }
  // Near the limit the piece is put together aside, so that it is taken at
  // its exact size.
  if (count > scratch_size_) {
    try {
      scratch_.reset(new char[count]);
    } catch (const std::bad_alloc&) {
      throw EStreamError(kMemoryStreamOutOfMemory);
    }
    // Set only after the allocation succeeds, so a failed one leaves the size matching the older
    // area.
    scratch_size_ = count;
  }
  in_scratch_ = true;
  return {scratch_.get(), scratch_.get() + count};
}

void OutputBuffer::CommitScratch(const char* end) {
  // Cleared before anything can throw, so a rejected piece does not leave later commits pointing
  // at scratch.
  in_scratch_ = false;
  const std::size_t n = static_cast<std::size_t>(end - scratch_.get());
  if (n == 0) return;
  if (n > limit_ - size_) {
    throw EStreamError(limit_message_ != nullptr ? limit_message_
                                                 : kMemoryStreamOutOfMemory);
  }
  // The piece may be shorter than the room asked for and fit without growing.
  if (n > capacity_ - size_) Grow(n);
  std::memcpy(data_ + size_, scratch_.get(), n);
  size_ += n;
}

void OutputBuffer::Grow(std::size_t extra) {
  data_ = GrowBlock(data_, capacity_, size_ + extra, limit_);
}

void OutputBuffer::ReserveHint(std::size_t count) {
  // Clamping before adding avoids overflow: limit 100, size 90 and count 50 give 100.
  const std::size_t wanted = size_ + std::min(count, limit_ - size_);
  if (wanted <= capacity_) return;
  void* grown = std::realloc(data_, wanted);
  // A failed realloc leaves the old block valid and still owned.
  if (grown == nullptr) return;
  data_ = static_cast<char*>(grown);
  capacity_ = wanted;
}

}  // namespace vellox::formtext
