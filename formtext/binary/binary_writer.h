#pragma once

// The binary form notation written: the mirror of ByteReader. Every tag,
// length and payload goes out through this one place, little-endian.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formtext/binary/binary_layout.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext {

// The largest name, identifier or tag 6 string: one length byte.
inline constexpr std::size_t kMaxShortString = 255;
// The largest count of a long string, wide string or binary data that the
// reader takes back: a signed 32-bit count.
inline constexpr std::size_t kMaxCount = 0x7FFFFFFF;

// Copies count bytes from from to to, which do not overlap. Names and most
// strings are short: up to 16 bytes go as two fixed-size copies that
// overlap in the middle, which compile to a load and a store each, without
// a call.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from,
                      std::size_t count) {
  if (count > 16) {
    std::memcpy(to, from, count);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + count - 2, from + count - 2, 2);
  } else if (count == 1) {
    to[0] = from[0];
  }
}

class BinaryWriter {
 public:
  explicit BinaryWriter(OutputBuffer& out) : out_(out) {}

  void U8(std::uint8_t v) {
    *Reserve(1) = v;
    Commit(1);
  }
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void Bytes(const void* bytes, std::size_t count) {
    if (count == 0) return;
    CopyBytes(Reserve(count), static_cast<const std::uint8_t*>(bytes), count);
    Commit(count);
  }
  // One length byte, then the bytes. s holds at most kMaxShortString bytes;
  // the parser checks that where it can say where.
  void ShortString(std::string_view s) {
    std::uint8_t* p = Reserve(1 + s.size());
    p[0] = static_cast<std::uint8_t>(s.size());
    CopyBytes(p + 1, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    Commit(1 + s.size());
  }

  // The resource header with the upper-case class name as its resource name
  // and a data size to be patched by EndResource, then the signature. name
  // holds at most kMaxResourceName bytes.
  void BeginResource(std::string_view root_class);
  // Stores the exact size of what followed the header.
  void EndResource();

  // What comes before an object's class name: the prefix byte with flags
  // when any is set, then, with kFlagChildPosition, position as Integer().
  // A class name of class_name_size 240 or more gets the prefix byte even
  // without flags, since its length byte would read as one.
  void ObjectPrefix(std::uint8_t flags, std::int64_t position,
                    std::size_t class_name_size);

  // The smallest of tags 2, 3 and 4 that holds v, or tag 19.
  void Integer(std::int64_t v) {
    // Most properties are integers of one byte.
    if (v >= INT8_MIN && v <= INT8_MAX) {
      std::uint8_t* p = Reserve(2);
      p[0] = kInt8;
      p[1] = static_cast<std::uint8_t>(v);
      Commit(2);
      return;
    }
    WiderInteger(v);
  }

  // A string written in place as its pieces come: BeginString() puts down a
  // tag and a one-byte length and returns where, the content follows by
  // Bytes(), and EndString() gives it its tag (kString, kWideString or
  // kUtf8String) and count (bytes, or 16-bit characters for kWideString).
  // A kString beyond kMaxShortString bytes becomes tag 12; tags 12, 18 and
  // 20 take a 32-bit count, for which the content moves up three bytes.
  std::size_t BeginString();
  void EndString(std::size_t at, std::uint8_t tag, std::size_t count);
  // Appends the characters of bytes[0, count) as 16-bit units,
  // little-endian: with utf8 the bytes are well-formed UTF-8, a character
  // above U+FFFF giving its surrogate pair; without it each byte is the
  // character of its value.
  void WideChars(const std::uint8_t* bytes, std::size_t count, bool utf8);
  // Rewrites the content of the string begun at at, as WideChars() reads
  // it, as 16-bit units.
  void WidenString(std::size_t at, bool utf8);

  // Room for up to count bytes at the end, filled by the caller; Commit(n)
  // then adds the n bytes written there. One room is open at a time.
  std::uint8_t* Reserve(std::size_t count) {
    room_ = out_.Room(count).begin;
    return reinterpret_cast<std::uint8_t*>(room_);
  }
  void Commit(std::size_t count) { out_.Commit(room_ + count); }
  // Reserve() for a writer that fills room piece after piece: the room is
  // [begin, end), at least count bytes, and CommitTo(p) adds the bytes up
  // to p.
  OutputBuffer::Span ReserveSpan(std::size_t count) {
    const OutputBuffer::Span room = out_.Room(count);
    room_ = room.begin;
    return room;
  }
  void CommitTo(const std::uint8_t* end) {
    out_.Commit(reinterpret_cast<const char*>(end));
  }

  // A 32-bit count to be filled in later by Patch32; returns where it is.
  std::size_t Placeholder32();
  void Patch32(std::size_t at, std::uint32_t v);

  std::size_t Size() const { return out_.Length(); }

 private:
  void WiderInteger(std::int64_t v);

  OutputBuffer& out_;
  char* room_ = nullptr;
  std::size_t size_at_ = 0;
};

}  // namespace vellox::formtext
