#include "formtext/to_binary/string_value_writer.h"

#include <cstring>

#include "formtext/little_endian.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

// Up to and with the first quote of each pair.
void StringValueWriter::TakeDoubledQuotes(const std::uint8_t* from,
                                          const std::uint8_t* to) {
  while (from != to) {
    const auto* quote = static_cast<const std::uint8_t*>(
        std::memchr(from, '\'', static_cast<std::size_t>(to - from)));
    if (quote == nullptr) {
      AddBytes(from, to);
      return;
    }
    AddBytes(from, quote + 1);
    from = quote + 2;
  }
}

// Character items, count codes of two bytes each, the low one first, in
// the string's form so far: bytes while none is beyond 255, the first
// that is making it a wide string of 16-bit units; after a byte-order
// mark UTF-8, unless a lone surrogate made it wide.
void StringValueWriter::TakeCharacters(const std::uint8_t* codes,
                                       std::size_t count) {
  const std::uint8_t* c = codes;
  const std::uint8_t* const end = codes + 2 * count;
  if (!wide_) {
    if (utf8_) {
      while (c != end && AddUtf8Character(LoadLe16(c))) c += 2;
    } else {
      std::uint8_t* const room = w_.Reserve(count);
      std::size_t n = 0;
      for (; c != end && c[1] == 0; c += 2) room[n++] = c[0];
      w_.Commit(n);
      // What came before are characters of the values of its bytes.
      if (c != end) Widen();
    }
    if (c == end) return;
  }
  w_.Bytes(c, static_cast<std::size_t>(end - c));
}

// After a byte-order mark the items are UTF-16 code units, a character
// above U+FFFF a pair of them, and the string is written in UTF-8. A
// surrogate that is not half of a pair has no UTF-8 form: the string then
// becomes a wide string of its units, and false is returned for v to be
// stored as one of them.
bool StringValueWriter::AddUtf8Character(std::uint32_t v) {
  const bool low = v >= 0xDC00 && v <= 0xDFFF;
  if (high_surrogate_ != 0) {
    if (!low) {
      UnpairHighSurrogate();
      return false;
    }
    v = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (v - 0xDC00);
    high_surrogate_ = 0;
  } else if (v >= 0xD800 && v <= 0xDBFF) {
    high_surrogate_ = v;
    return true;
  } else if (low) {
    Widen();
    return false;
  }
  if (v >= 0x80) above_ascii_ = true;
  char* const room = reinterpret_cast<char*>(w_.Reserve(4));
  w_.Commit(static_cast<std::size_t>(EncodeUtf8(v, room) - room));
  return true;
}

// The string so far, bytes or UTF-8, rewritten as 16-bit units.
void StringValueWriter::Widen() {
  w_.WidenString(at_, utf8_);
  wide_ = true;
}

// The waiting high surrogate stands alone: it goes in as a unit of its
// own.
void StringValueWriter::UnpairHighSurrogate() {
  Widen();
  AddWide(high_surrogate_);
  high_surrogate_ = 0;
}

void StringValueWriter::AddWide(std::uint32_t v) {
  StoreLe16(w_.Reserve(2), static_cast<std::uint16_t>(v));
  w_.Commit(2);
}

}  // namespace vellox::formtext
