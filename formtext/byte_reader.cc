#include "formtext/byte_reader.h"

#include <cstring>

#include "base/errors.h"

namespace vellox::formtext {

void ByteReader::ThrowReadError() { throw EReadError(kStreamReadError); }

const std::uint8_t* RecordInput::EnterTail(const std::uint8_t* q) {
  if (tail_start_ != nullptr) {
    // Reads in the input stay below its end, so q is at most the end.
    const std::size_t size = static_cast<std::size_t>(end_ - tail_start_);
    std::memcpy(tail_, tail_start_, size);
    std::memset(tail_ + size, 0, sizeof tail_ - size);
    q = tail_ + (q - tail_start_);
    tail_start_ = nullptr;
    end_ = limit_ = tail_ + size;
  }
  if (q >= end_) ByteReader::ThrowReadError();
  return q;
}

}  // namespace vellox::formtext
