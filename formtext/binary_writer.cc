/*
 * Encodes form data as the tagged binary records that the converter turns into text, with numbers
 * stored low byte first. Output is appended in call order, so the caller's sequence of calls is
 * the record layout. BeginResource leaves the size field zero and remembers its offset for
 * EndResource, so the two must be paired, one resource at a time.
 */
#include "formtext/binary_writer.h"

#include "formtext/binary_layout.h"

namespace vellox::formtext {

void BinaryWriter::U16(std::uint16_t v) {
  const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out_.Append(b, 2);
}

void BinaryWriter::U32(std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                     static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out_.Append(b, 4);
}

void BinaryWriter::BeginResource(std::string_view root_class) {
  U8(kResourceMarker);
  U16(kRcData);
  // Resource names are stored in upper case; only ASCII letters have a case
  // that does not depend on the code page.
  for (char c : root_class) {
    out_.Append(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // The reader finds the end of the name by this zero, so root_class must not contain one.
  U8(0);
  U16(kFormMemoryFlags);
  size_at_ = Placeholder32();
  Bytes(kSignature, 4);
}

void BinaryWriter::EndResource() {
  // Counts from after the four-byte field, signature included: field at 20, 124 bytes written,
  // gives 100.
  Patch32(size_at_, static_cast<std::uint32_t>(Size() - size_at_ - 4));
}

void BinaryWriter::Integer(std::int64_t v) {
  // Takes the narrowest signed width that fits: 200 exceeds 127, so it becomes kInt16 with bytes
  // C8 00.
  const std::uint8_t tag = v >= INT8_MIN && v <= INT8_MAX     ? kInt8
                           : v >= INT16_MIN && v <= INT16_MAX ? kInt16
                           : v >= INT32_MIN && v <= INT32_MAX ? kInt32
                                                              : kInt64;
  const std::size_t size = tag == kInt8    ? 1
                           : tag == kInt16 ? 2
                           : tag == kInt32 ? 4
                                           : 8;
  // Most properties are integers: tag and payload go out in one append.
  std::uint8_t* p = Reserve(1 + size);
  p[0] = tag;
  const auto u = static_cast<std::uint64_t>(v);
  for (std::size_t i = 0; i < size; ++i) {
    p[1 + i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
  Commit(1 + size);
}

void BinaryWriter::String(std::string_view bytes) {
  if (bytes.size() <= kMaxShortString) {
    U8(kString);
    ShortString(bytes);
    return;
  }
  U8(kLongString);
  U32(static_cast<std::uint32_t>(bytes.size()));
  out_.Append(bytes.data(), bytes.size());
}

void BinaryWriter::WideString(std::string_view chars_le, std::size_t count) {
  U8(kWideString);
  // The count is in two-byte units, so chars_le must hold exactly 2 * count bytes or the following
  // records are misread.
  U32(static_cast<std::uint32_t>(count));
  out_.Append(chars_le.data(), chars_le.size());
}

void BinaryWriter::Utf8String(std::string_view bytes) {
  U8(kUtf8String);
  U32(static_cast<std::uint32_t>(bytes.size()));
  out_.Append(bytes.data(), bytes.size());
}

std::size_t BinaryWriter::Placeholder32() {
  const std::size_t at = Size();
  U32(0);
  return at;
}

void BinaryWriter::Patch32(std::size_t at, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                     static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  // The end position is restored so that later writes do not land inside the patched data.
  const std::int64_t end = out_.Position();
  out_.SetPosition(static_cast<std::int64_t>(at));
  out_.WriteBuffer(b, 4);
  out_.SetPosition(end);
}

}  // namespace vellox::formtext
