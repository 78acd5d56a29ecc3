#include "formtext/byte_reader.h"

#include "base/errors.h"

namespace vellox::formtext {

void ByteReader::ThrowReadError() { throw EReadError(kStreamReadError); }

}  // namespace vellox::formtext
