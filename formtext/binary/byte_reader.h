#pragma once

// A little-endian cursor over bytes in memory. Every read goes through one
// bounds check; a read that does not fit raises EReadError "Stream read error"
// and leaves the position where it was.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "formtext/binary/binary_layout.h"
#include "formtext/little_endian.h"

namespace vellox::formtext {

// A view of bytes inside the input.
struct ByteView {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The bytes as 8-bit text, for names that are copied unchanged.
inline std::string_view AsText(ByteView v) {
  return {reinterpret_cast<const char*>(v.data), v.size};
}

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size)
      : begin_(data), next_(data), end_(data + size) {}

  // The next byte, not consumed.
  std::uint8_t Peek() const { return *Need(1); }

  std::uint8_t ReadU8() { return *Take(1); }
  std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
  std::uint16_t ReadU16() { return LoadLe16(Take(2)); }
  std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
  std::uint32_t ReadU32() { return LoadLe32(Take(4)); }
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  std::uint64_t ReadU64() { return LoadLe64(Take(8)); }
  std::int64_t ReadI64() { return static_cast<std::int64_t>(ReadU64()); }

  ByteView ReadBytes(std::size_t n) { return {Take(n), n}; }
  // count elements of element_size bytes each; a count whose byte size does
  // not even fit in size_t fails like any other read past the end.
  // Inline, so that a reader kept in registers does not hand out its
  // address for it.
  ByteView ReadArray(std::uint64_t count, std::size_t element_size) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    // A byte size beyond size_t is clamped to the largest one, which no
    // input in memory can hold, so Take() rejects it like any short input.
    const std::size_t bytes =
        count > kMax / element_size
            ? kMax
            : static_cast<std::size_t>(count) * element_size;
    return {Take(bytes), bytes};
  }
  // One length byte, then that many bytes. The length byte is consumed only
  // with the whole string.
  ByteView ReadShortString() {
    const std::size_t n = Peek();
    return {Take(1 + n) + 1, n};
  }
  void Skip(std::size_t n) { Take(n); }

  std::size_t offset() const {
    return static_cast<std::size_t>(next_ - begin_);
  }
  // The first byte not read yet.
  const std::uint8_t* next() const { return next_; }
  // Where the bytes end, for copies that may read ahead within them.
  const std::uint8_t* end() const { return end_; }
  // Bytes not read yet.
  std::size_t remaining() const {
    return static_cast<std::size_t>(end_ - next_);
  }

  // Raises EReadError "Stream read error", as every read past the end does.
  [[noreturn]] static void ThrowReadError();

 private:
  // The only comparison against the end. It cannot overflow because next_
  // never passes end_.
  const std::uint8_t* Need(std::size_t n) const {
    if (n > remaining()) ThrowReadError();
    return next_;
  }
  const std::uint8_t* Take(std::size_t n) {
    const std::uint8_t* p = Need(n);
    next_ += n;
    return p;
  }

  const std::uint8_t* begin_;
  const std::uint8_t* next_;  // the first byte not read yet
  const std::uint8_t* end_;
};

// Bytes read a record at a time: one check at the start of a record makes
// the next kWindow bytes readable without checks, which suits records of a
// bounded size (a name, a tag and a small value), and a ByteReader from the
// same place reads what is longer. Near the end the cursor moves to a copy
// of the last bytes followed by zeros, so that a record cut off by the end
// reads zeros, which only ever mean "empty" or "the list ends" to a reader
// of records, and fails at the next check: at the next record's start, or
// at Verify() before anything is done with what was read.
class RecordInput {
 public:
  static constexpr std::size_t kWindow = 1024;

  RecordInput(const std::uint8_t* data, std::size_t size)
      : end_(data + size),
        limit_(size > kWindow ? end_ - kWindow : data),
        tail_start_(limit_) {}
  RecordInput(const RecordInput&) = delete;
  RecordInput& operator=(const RecordInput&) = delete;

  // q, the start of a record, where kWindow bytes may be read unchecked,
  // perhaps moved to the copy of the last bytes. Raises EReadError "Stream
  // read error" when no byte is left at q.
  [[gnu::always_inline]] const std::uint8_t* Window(const std::uint8_t* q) {
    return q < limit_ ? q : EnterTail(q);
  }
  // Raises EReadError "Stream read error" when what was read before q went
  // past the end.
  void Verify(const std::uint8_t* q) const {
    if (q > end_) ByteReader::ThrowReadError();
  }
  // A checked reader of the bytes from q on; the bytes before q are
  // verified.
  ByteReader From(const std::uint8_t* q) const {
    Verify(q);
    return ByteReader(q, static_cast<std::size_t>(end_ - q));
  }

 private:
  [[gnu::noinline]] const std::uint8_t* EnterTail(const std::uint8_t* q);

  // The end of the bytes the cursor is in: the input's, then the copy's.
  const std::uint8_t* end_;
  // Records that start before it have kWindow bytes after them.
  const std::uint8_t* limit_;
  // Where the copied bytes start in the input.
  const std::uint8_t* tail_start_;
  bool in_tail_ = false;
  std::uint8_t tail_[2 * kWindow];
};

}  // namespace vellox::formtext
