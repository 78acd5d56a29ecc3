#include "formtext/utf8.h"

#include "base/errors.h"
#include "formtext/little_endian.h"

namespace vellox::formtext {

namespace {

// The character that starts at p (p < end): its code point in cp and its
// length, or 0 when no well-formed character starts there. The lead byte
// gives the number of continuation bytes and the least value that needs
// them; a value below it is an overlong form. C0 and C1 could only start
// overlong forms, F5 to FF only values above U+10FFFF, and 80 to BF start
// nothing.
std::size_t DecodeOne(const std::uint8_t* p, const std::uint8_t* end,
                      std::uint32_t& cp) {
  std::uint32_t c = *p;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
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
    return 0;
  }
  if (static_cast<std::size_t>(end - p) <= follow) return 0;
  for (std::size_t k = 1; k <= follow; ++k) {
    const std::uint8_t b = p[k];
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  cp = c;
  return 1 + follow;
}

void StoreUnit(std::uint32_t unit, std::uint8_t*& out) {
  StoreLe16(out, static_cast<std::uint16_t>(unit));
  out += 2;
}

}  // namespace

const std::uint8_t* FindMalformedUtf8(const std::uint8_t* from,
                                      const std::uint8_t* to) {
  std::uint32_t cp;
  while (from != to) {
    const std::size_t n = DecodeOne(from, to, cp);
    if (n == 0) return from;
    from += n;
  }
  return to;
}

std::size_t DecodeUtf8(ByteView utf8, std::uint8_t* out) {
  const std::uint8_t* p = utf8.data;
  const std::uint8_t* const end = p + utf8.size;
  std::uint8_t* const start = out;
  while (p != end) {
    if (*p < 0x80) {
      StoreUnit(*p++, out);
      continue;
    }
    std::uint32_t c;
    const std::size_t n = DecodeOne(p, end, c);
    if (n == 0) throw EReadError(kInvalidPropertyValue);
    p += n;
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
