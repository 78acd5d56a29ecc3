#pragma once

// Builds binary form bytes for tests, samples, benchmarks and fuzzers.
// Raw appenders write exactly what they say, little-endian; the conveniences
// write the parts every form starts with.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellox::testing {

class FormBuilder {
 public:
  FormBuilder& U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  FormBuilder& I16(std::int16_t v) { return Le(static_cast<std::uint16_t>(v), 2); }
  FormBuilder& U16(std::uint16_t v) { return Le(v, 2); }
  FormBuilder& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
  FormBuilder& U32(std::uint32_t v) { return Le(v, 4); }
  FormBuilder& I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
  FormBuilder& U64(std::uint64_t v) { return Le(v, 8); }
  FormBuilder& Raw(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  FormBuilder& Raw(const std::vector<std::uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // One length byte, then the bytes; s must be at most 255 bytes long.
  FormBuilder& ShortString(std::string_view s) {
    U8(static_cast<std::uint8_t>(s.size()));
    return Raw(s);
  }
  FormBuilder& Tag(std::uint8_t tag) { return U8(tag); }
  FormBuilder& End() { return U8(0); }

  // 0xFF, type 10, the name and its zero byte, memory flags 0x1030 and a
  // data size of 0 (never checked).
  FormBuilder& Header(std::string_view name = "TFORM1") {
    U8(0xFF).U16(10).Raw(name).U8(0);
    return U16(0x1030).U32(0);
  }
  FormBuilder& Signature() { return Raw("TPF0"); }

  // An object record without prefix: class name, object name.
  FormBuilder& Object(std::string_view class_name, std::string_view name) {
    return ShortString(class_name).ShortString(name);
  }
  // The optional byte before an object record: 0xF0 plus the flags (1
  // inherited, 2 child position follows, 4 inline).
  FormBuilder& Prefix(std::uint8_t flags) {
    return U8(static_cast<std::uint8_t>(0xF0 | flags));
  }
  // A property name; its value follows.
  FormBuilder& Property(std::string_view name) { return ShortString(name); }

  // Typed values: tag plus payload.
  FormBuilder& Int8(std::int8_t v) { return Tag(2).U8(static_cast<std::uint8_t>(v)); }
  FormBuilder& Int16(std::int16_t v) { return Tag(3).I16(v); }
  FormBuilder& Int32(std::int32_t v) { return Tag(4).I32(v); }
  FormBuilder& Int64(std::int64_t v) { return Tag(19).I64(v); }
  FormBuilder& String(std::string_view s) { return Tag(6).ShortString(s); }
  FormBuilder& LongString(std::string_view s) {
    Tag(12).U32(static_cast<std::uint32_t>(s.size()));
    return Raw(s);
  }
  FormBuilder& WideString(const std::u16string& s) {
    Tag(18).U32(static_cast<std::uint32_t>(s.size()));
    for (char16_t c : s) U16(static_cast<std::uint16_t>(c));
    return *this;
  }
  // bytes are UTF-8 text, well-formed or not: they are stored as given.
  FormBuilder& Utf8String(std::string_view bytes) {
    Tag(20).U32(static_cast<std::uint32_t>(bytes.size()));
    return Raw(bytes);
  }
  // Nested values: the items follow, then End().
  FormBuilder& BeginList() { return Tag(1); }
  FormBuilder& BeginCollection() { return Tag(14); }
  FormBuilder& Null() { return Tag(0); }
  FormBuilder& Bool(bool v) { return Tag(v ? 9 : 8); }
  FormBuilder& Nil() { return Tag(13); }
  FormBuilder& Ident(std::string_view s) { return Tag(7).ShortString(s); }
  FormBuilder& Binary(const std::vector<std::uint8_t>& b) {
    Tag(10).I32(static_cast<std::int32_t>(b.size()));
    return Raw(b);
  }
  FormBuilder& Set(const std::vector<std::string>& names) {
    Tag(11);
    for (const auto& n : names) ShortString(n);
    return U8(0);
  }
  // 80-bit extended value: 64-bit significand, then sign and 15-bit exponent.
  FormBuilder& Extended(bool negative, std::uint16_t exponent,
                        std::uint64_t significand) {
    Tag(5).U64(significand);
    return U16(static_cast<std::uint16_t>((negative ? 0x8000 : 0) |
                                          (exponent & 0x7FFF)));
  }
  FormBuilder& Single(std::uint32_t bits) { return Tag(15).U32(bits); }
  FormBuilder& Currency(std::int64_t scaled) { return Tag(16).I64(scaled); }
  FormBuilder& Date(std::uint64_t bits) { return Tag(17).U64(bits); }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  FormBuilder& Le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace vellox::testing
