#include "formtext/byte_reader.h"

#include <limits>

#include "platform/errors.h"

namespace vellox::formtext {

void ByteReader::ThrowReadError() { throw EReadError(kStreamReadError); }

ByteView ByteReader::ReadArray(std::uint64_t count, std::size_t element_size) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // A byte size beyond size_t is clamped to the largest one, which no input
  // in memory can hold, so Take() rejects it like any short input.
  std::size_t bytes = count > kMax / element_size
                          ? kMax
                          : static_cast<std::size_t>(count) * element_size;
  return {Take(bytes), bytes};
}

}  // namespace vellox::formtext
