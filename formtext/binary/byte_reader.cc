#include "formtext/binary/byte_reader.h"

#include <cstring>

#include "base/errors.h"

namespace vellox::formtext {

void ByteReader::ThrowReadError() { throw EReadError(kStreamReadError); }

const std::uint8_t* RecordInput::EnterTail(const std::uint8_t* q) {
  if (!in_tail_) {
    // Reads in the input stay below its end, so q is at most the end, and
    // a window from below the end stays within kWindow zeros after it.
    const std::size_t size = static_cast<std::size_t>(end_ - tail_start_);
    if (size != 0) std::memcpy(tail_, tail_start_, size);
    std::memset(tail_ + size, 0, kWindow);
    q = tail_ + (q - tail_start_);
    in_tail_ = true;
    end_ = limit_ = tail_ + size;
  }
  if (q >= end_) ByteReader::ThrowReadError();
  return q;
}

}  // namespace vellox::formtext
