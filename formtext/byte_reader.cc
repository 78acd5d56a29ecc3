#include "formtext/byte_reader.h"

#include <limits>

#include "platform/errors.h"

namespace vellox::formtext {

const std::uint8_t* ByteReader::Need(std::size_t n) const {
  if (n > size_ - pos_) throw EReadError(kStreamReadError);
  return data_ + pos_;
}

std::uint16_t ByteReader::ReadU16() {
  const std::uint8_t* p = Take(2);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ByteReader::ReadU32() {
  const std::uint8_t* p = Take(4);
  return static_cast<std::uint32_t>(p[0]) |
         (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t ByteReader::ReadU64() {
  const std::uint8_t* p = Take(8);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

ByteView ByteReader::ReadArray(std::uint64_t count, std::size_t element_size) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // A byte size beyond size_t is clamped to the largest one, which no input
  // in memory can hold, so Take() rejects it like any short input.
  std::size_t bytes = count > kMax / element_size
                          ? kMax
                          : static_cast<std::size_t>(count) * element_size;
  return {Take(bytes), bytes};
}

ByteView ByteReader::ReadShortString() {
  // The length byte is consumed only with the whole string, so a failed read
  // leaves the position at the length byte.
  std::size_t n = Peek();
  return {Take(1 + n) + 1, n};
}

}  // namespace vellox::formtext
