/*
 * Turns the payload that follows a tag byte into a ScalarValue, and the stored characters of
 * strings and names into UTF-8. ReadScalarValue picks the read by tag and, for strings,
 * identifiers and sets, keeps a view of the stored bytes. A caller then sizes a buffer with
 * Utf8Room and passes the same value to WriteStringUtf8. The writers check no bounds themselves:
 * each takes the write position and returns the new end, so that room must exist beforehand.
 */
#include "formtext/to_text/scalar_value.h"

#include <cstring>
#include <limits>

#include "base/errors.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

bool IsWellFormedUtf8(ByteView v) {
  return FindMalformedUtf8(v.data, v.data + v.size) == v.data + v.size;
}

// Three bytes of UTF-8 for each of count characters of at most U+FFFF, or
// for a pair of surrogates that make one of four; saturated, so that a
// count beyond memory asks for more than any block can hold.
std::size_t ThreeEach(std::size_t count) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  return count > kMax / 3 ? kMax : 3 * count;
}

char* WriteEightBit(ByteView bytes, const CodePage& code_page, char* p) {
  for (std::size_t i = 0; i < bytes.size;) {
    // Bytes below 128 are the same character in every code page, and no
    // lead byte is one of them: they are copied, eight at a time where
    // they can be.
    if (i + 8 <= bytes.size &&
        (LoadLe64(bytes.data + i) & 0x8080808080808080u) == 0) {
      std::memcpy(p, bytes.data + i, 8);
      p += 8;
      i += 8;
      continue;
    }
    if (bytes.data[i] < 0x80) {
      *p++ = static_cast<char>(bytes.data[i++]);
      continue;
    }
    // Decode is given all the remaining bytes so that a lead byte can be joined with the one after
    // it; c.size then says how many were used.
    const DecodedChar c = code_page.Decode(bytes.data + i, bytes.size - i);
    const bool character = c.defined && !IsSurrogate(c.unit);
    p = EncodeUtf8(character ? c.unit : kReplacement, p);
    i += c.size;
  }
  return p;
}

char* WriteWide(ByteView chars, char* p) {
  // An odd last byte is dropped here, as in Utf8Room, so the room and the output agree.
  const std::size_t units = chars.size / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = LoadLe16(chars.data + 2 * i);
    std::uint32_t code_point = unit;
    if (IsSurrogate(unit)) {
      code_point = kReplacement;
      // Only a high surrogate with a unit after it can start a pair; a low one met here has no
      // partner and stays U+FFFD.
      if (unit < 0xDC00 && i + 1 < units) {
        const std::uint32_t low = LoadLe16(chars.data + 2 * i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D834 DD1E gives 0x10000 + 0xD000 + 0x11E = U+1D11E.
          code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    p = EncodeUtf8(code_point, p);
  }
  return p;
}

char* Copy(ByteView bytes, char* p) {
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (bytes.size != 0) std::memcpy(p, bytes.data, bytes.size);
  return p + bytes.size;
}

}  // namespace

ScalarValue ReadScalarValue(ByteReader& in, std::uint8_t tag) {
  ScalarValue v;
  v.tag = tag;
  switch (tag) {
    case kNull:
    case kFalse:
    case kTrue:
    case kNil:
      break;
    case kInt8:
      v.integer = in.ReadI8();
      break;
    case kInt16:
      v.integer = in.ReadI16();
      break;
    case kInt32:
      v.integer = in.ReadI32();
      break;
    case kInt64:
      v.integer = in.ReadI64();
      break;
    case kExtended:
      v.number = DecodeExtended(in.ReadBytes(10).data);
      break;
    case kSingle:
      v.bits = in.ReadU32();
      v.number = ExtendedFromSingle(static_cast<std::uint32_t>(v.bits));
      break;
    case kDate:
      v.bits = in.ReadU64();
      v.number = ExtendedFromDouble(v.bits);
      break;
    case kCurrency:
      v.integer = in.ReadI64();
      // The number stays scaled: an amount of 1.5 is stored as 15000, and both fields hold 15000.
      v.number = ExtendedFromInt64(v.integer);
      break;
    case kString:
    case kIdent:
      v.bytes = in.ReadShortString();
      break;
    case kLongString:
    case kWideString:
    case kBinary:
      v.bytes = ReadCountedPayload(in, tag);
      break;
    case kUtf8String:
      v.bytes = ReadCountedPayload(in, tag);
      // WriteStringUtf8 copies these bytes without another check, so malformed ones have to be
      // stopped here.
      if (!IsWellFormedUtf8(v.bytes)) throw EReadError(kInvalidPropertyValue);
      break;
    case kSet: {
      const std::uint8_t* const members = in.next();
      while (in.Peek() != 0) in.ReadShortString();
      // Consumes the empty record's zero byte, which leaves the reader after the set and puts the
      // terminator inside the view: 01 61 00 gives three bytes.
      in.ReadU8();
      v.bytes = {members, static_cast<std::size_t>(in.next() - members)};
      break;
    }
    default:
      throw EReadError(kInvalidPropertyValue);
  }
  return v;
}

std::size_t Utf8Room(const ScalarValue& v) {
  switch (v.tag) {
    case kWideString:
      return ThreeEach(v.bytes.size / 2);
    case kUtf8String:
      return v.bytes.size;
    default:
      return ThreeEach(v.bytes.size);
  }
}

char* WriteStringUtf8(const ScalarValue& v, const CodePage& code_page,
                      char* p) {
  switch (v.tag) {
    case kWideString:
      return WriteWide(v.bytes, p);
    case kUtf8String:
      return Copy(v.bytes, p);
    default:
      return WriteEightBit(v.bytes, code_page, p);
  }
}

char* WriteNameUtf8(ByteView name, const CodePage& code_page, char* p) {
  // The choice is made for the whole name: C3 A9 is copied as one character whatever the code
  // page, while a lone E9 sends every byte through the code page.
  if (IsWellFormedUtf8(name)) return Copy(name, p);
  return WriteEightBit(name, code_page, p);
}

}  // namespace vellox::formtext
