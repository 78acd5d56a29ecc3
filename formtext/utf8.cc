#include "formtext/utf8.h"

#include "base/errors.h"

namespace vellox::formtext {

namespace {

[[noreturn]] void ThrowMalformed() { throw EReadError(kInvalidPropertyValue); }

void StoreUnit(std::uint32_t unit, std::uint8_t*& out) {
  out[0] = static_cast<std::uint8_t>(unit);
  out[1] = static_cast<std::uint8_t>(unit >> 8);
  out += 2;
}

}  // namespace

std::size_t DecodeUtf8(ByteView utf8, std::uint8_t* out) {
  const std::uint8_t* p = utf8.data;
  const std::uint8_t* const end = p + utf8.size;
  std::uint8_t* const start = out;
  while (p != end) {
    std::uint32_t c = *p;
    if (c < 0x80) {
      StoreUnit(c, out);
      ++p;
      continue;
    }
    // The lead byte gives the number of continuation bytes and the least
    // value that needs them; a value below it is an overlong form. C0 and C1
    // could only start overlong forms, F5 to FF only values above U+10FFFF,
    // and 80 to BF start nothing.
    std::size_t follow;
    std::uint32_t least;
    if (c >= 0xC2 && c <= 0xDF) {
      follow = 1;
      least = 0x80;
      c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      follow = 2;
      least = 0x800;
      c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      follow = 3;
      least = 0x10000;
      c &= 0x07;
    } else {
      ThrowMalformed();
    }
    if (static_cast<std::size_t>(end - p) <= follow) ThrowMalformed();
    for (std::size_t k = 1; k <= follow; ++k) {
      const std::uint8_t b = p[k];
      if ((b & 0xC0) != 0x80) ThrowMalformed();
      c = (c << 6) | (b & 0x3F);
    }
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      ThrowMalformed();
    }
    p += 1 + follow;
    if (c < 0x10000) {
      StoreUnit(c, out);
    } else {
      // U+1F600 -> D83D DE00
      c -= 0x10000;
      StoreUnit(0xD800 | (c >> 10), out);
      StoreUnit(0xDC00 | (c & 0x3FF), out);
    }
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace vellox::formtext
