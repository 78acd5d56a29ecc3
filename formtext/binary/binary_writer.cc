/*
 * Appends the pieces of the form notation to an OutputBuffer and goes back to fill in what is
 * known only once the content is there. Small pieces are stored into reserved room and then
 * committed. The resource size and a string's head are put down first and overwritten later, at an
 * offset kept from the begin step: in size_at_ for the resource, with the caller for a string. A
 * second BeginResource would replace size_at_, so EndResource must come first.
 */
#include "formtext/binary/binary_writer.h"

#include <string>

#include "formtext/binary/binary_layout.h"
#include "formtext/little_endian.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

void BinaryWriter::U16(std::uint16_t v) {
  StoreLe16(Reserve(2), v);
  Commit(2);
}

void BinaryWriter::U32(std::uint32_t v) {
  StoreLe32(Reserve(4), v);
  Commit(4);
}

void BinaryWriter::BeginResource(std::string_view root_class) {
  U8(kResourceMarker);
  U16(kRcData);
  // Resource names are stored in upper case; only ASCII letters have a case
  // that does not depend on the code page.
  for (char c : root_class) {
    U8(static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  U8(0);
  U16(kFormMemoryFlags);
  size_at_ = Placeholder32();
  Bytes(kSignature, 4);
}

void BinaryWriter::EndResource() {
  // The size field's own four bytes are not counted: with the field at 20 and 124 bytes in the
  // buffer, 100 is stored.
  Patch32(size_at_, static_cast<std::uint32_t>(Size() - size_at_ - 4));
}

void BinaryWriter::ObjectPrefix(std::uint8_t flags, std::int64_t position,
                                std::size_t class_name_size) {
  // A 239-byte name starts with 0xEF and needs no prefix; a 240-byte one gets a bare 0xF0 first.
  if (flags != 0 || class_name_size >= kPrefixMask) U8(kPrefixMask | flags);
  if (flags & kFlagChildPosition) Integer(position);
}

void BinaryWriter::WiderInteger(std::int64_t v) {
  const std::uint8_t tag = v >= INT8_MIN && v <= INT8_MAX     ? kInt8
                           : v >= INT16_MIN && v <= INT16_MAX ? kInt16
                           : v >= INT32_MIN && v <= INT32_MAX ? kInt32
                                                              : kInt64;
  const std::size_t size = tag == kInt8    ? 1
                           : tag == kInt16 ? 2
                           : tag == kInt32 ? 4
                                           : 8;
  // Most properties are integers: tag and payload go out in one append. The
  // payload is the low bytes of all eight, and the room holds all eight.
  std::uint8_t* p = Reserve(1 + 8);
  p[0] = tag;
  // 200 is beyond a signed byte and goes out as 03 C8 00.
  StoreLe64(p + 1, static_cast<std::uint64_t>(v));
  Commit(1 + size);
}

std::size_t BinaryWriter::BeginString() {
  const std::size_t at = Size();
  std::uint8_t* p = Reserve(2);
  p[0] = kString;
  p[1] = 0;
  Commit(2);
  return at;
}

void BinaryWriter::EndString(std::size_t at, std::uint8_t tag,
                             std::size_t count) {
  if (tag == kString && count <= kMaxShortString) {
    const std::uint8_t head[2] = {kString, static_cast<std::uint8_t>(count)};
    out_.Overwrite(at, head, 2);
    return;
  }
  if (tag == kString) tag = kLongString;
  std::uint8_t head[5] = {tag};
  StoreLe32(head + 1, static_cast<std::uint32_t>(count));
  // For 300 bytes the head is 0C 2C 01 00 00: two bytes replace the old head and three go in
  // before the content, so an offset taken inside the string no longer holds.
  out_.Overwrite(at, head, 2);
  out_.Insert(at + 2, head + 2, 3);
}

void BinaryWriter::WideChars(const std::uint8_t* bytes, std::size_t count,
                             bool utf8) {
  if (count == 0) return;
  // Each byte gives at most one unit; four UTF-8 bytes give two.
  std::uint8_t* const p = Reserve(2 * count);
  if (utf8) {
    Commit(DecodeUtf8({bytes, count}, p));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    p[2 * i] = bytes[i];
    p[2 * i + 1] = 0;
  }
  Commit(2 * count);
}

// Needs the string to be the last thing in the buffer with its two-byte head, so it comes before
// EndString(). The bytes are copied out first because the 16-bit units are written over their
// place.
void BinaryWriter::WidenString(std::size_t at, bool utf8) {
  const std::size_t from = at + 2;
  const std::string narrow(out_.Data() + from, Size() - from);
  out_.Truncate(from);
  WideChars(reinterpret_cast<const std::uint8_t*>(narrow.data()), narrow.size(),
            utf8);
}

std::size_t BinaryWriter::Placeholder32() {
  const std::size_t at = Size();
  U32(0);
  return at;
}

void BinaryWriter::Patch32(std::size_t at, std::uint32_t v) {
  std::uint8_t b[4];
  StoreLe32(b, v);
  out_.Overwrite(at, b, 4);
}

}  // namespace vellox::formtext
