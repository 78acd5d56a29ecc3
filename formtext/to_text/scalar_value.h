#pragma once

// The values of the binary notation that hold no other values, decoded to
// what they hold: integers, numbers, the characters of strings in UTF-8,
// identifiers, sets and binary data. Every reader of what a form means (the
// library's tree, the picture) decodes them here; lists and collections are
// walked by their readers, a value at a time.

#include <cstddef>
#include <cstdint>

#include "base/code_page.h"
#include "formtext/binary/binary_layout.h"
#include "formtext/binary/byte_reader.h"
#include "formtext/binary/value_grammar.h"
#include "formtext/to_text/number_text.h"

namespace vellox::formtext {

struct ScalarValue {
  std::uint8_t tag = kNull;
  // An integer's value (tags 2, 3, 4 and 19), and the stored integer of a
  // currency (tag 16), which is its amount times 10000.
  std::int64_t integer = 0;
  // The payload of a single (tag 15) or a date (tag 17) as stored.
  std::uint64_t bits = 0;
  // The value of a number of any of the four kinds (tags 5, 15, 16, 17).
  Extended number;
  // A string's stored characters (8-bit, 16-bit little-endian or UTF-8), an
  // identifier, binary data, or a set's member records up to the empty one
  // that ends them.
  ByteView bytes;
};

inline bool IsIntegerTag(std::uint8_t tag) {
  return IsShortInteger(tag) || tag == kInt64;
}
inline bool IsStringTag(std::uint8_t tag) {
  return tag == kString || tag == kLongString || tag == kWideString ||
         tag == kUtf8String;
}

// The payload of tag, which was consumed already, from in. Raises EReadError
// "Stream read error" for a payload cut off by the end, and "Invalid property
// value" for a tag that is a list, a collection or no tag, and for a UTF-8
// string that is not well-formed.
ScalarValue ReadScalarValue(ByteReader& in, std::uint8_t tag);

// The next member of a set, read from a reader over its ScalarValue::bytes:
// false once the members are done.
inline bool NextSetMember(ByteReader& members, ByteView& member) {
  if (members.remaining() == 0 || members.Peek() == 0) return false;
  member = members.ReadShortString();
  return true;
}

// The most bytes the characters of the string value v take in UTF-8.
std::size_t Utf8Room(const ScalarValue& v);

// Writes the characters of the string value v at p in UTF-8 and returns
// their end; p has room for Utf8Room(v). An 8-bit string's bytes are
// decoded through code_page (a double-byte pair as one character), a wide
// string's surrogate pair is one character, a UTF-8 string is copied; a
// byte the page leaves undefined and a lone surrogate become U+FFFD.
char* WriteStringUtf8(const ScalarValue& v, const CodePage& code_page, char* p);

// Writes a name (of an object, a class, a property, an identifier, a set
// member) at p in UTF-8 and returns its end: as stored where it is
// well-formed UTF-8 already, as a UTF-8 text or a writer of UTF-8 names
// stores it, else its bytes decoded as an 8-bit string's. p has room for
// three bytes for each byte of name.
char* WriteNameUtf8(ByteView name, const CodePage& code_page, char* p);

}  // namespace vellox::formtext
