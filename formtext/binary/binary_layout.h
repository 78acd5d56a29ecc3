#pragma once

// The constants of the binary form notation, shared by its reader and its
// writer: the resource header, the value tags and the object prefix flags.

#include <cstddef>
#include <cstdint>

namespace vellox::formtext {

// The resource header: 0xFF, the 16-bit type, the name and its zero byte,
// the 16-bit memory flags and the 32-bit size of what follows.
inline constexpr std::uint8_t kResourceMarker = 0xFF;
inline constexpr std::uint16_t kRcData = 10;
// The memory flags the writers of these files store (moveable, pure,
// discardable).
inline constexpr std::uint16_t kFormMemoryFlags = 0x1030;

// The header is probed through an area of this size holding the file's first
// kHeaderProbe bytes; its last byte is always zero.
inline constexpr std::size_t kHeaderArea = 80;
inline constexpr std::size_t kHeaderProbe = 79;
inline constexpr std::size_t kNameOffset = 3;
inline constexpr std::size_t kMaxResourceName =
    kHeaderArea - 1 - kNameOffset;  // 76
// After the name's zero byte: 16-bit memory flags, 32-bit data size.
inline constexpr std::size_t kHeaderTail = 1 + 2 + 4;

inline constexpr char kSignature[] = "TPF0";

enum Tag : std::uint8_t {
  kNull = 0,
  kList = 1,
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kExtended = 5,
  kString = 6,
  kIdent = 7,
  kFalse = 8,
  kTrue = 9,
  kBinary = 10,
  kSet = 11,
  kLongString = 12,
  kNil = 13,
  kCollection = 14,
  kSingle = 15,
  kCurrency = 16,
  kDate = 17,
  kWideString = 18,
  kInt64 = 19,
  kUtf8String = 20,
};

// The prefix byte of an object record has all four high bits set; its low
// bits are flags.
inline constexpr std::uint8_t kPrefixMask = 0xF0;
inline constexpr std::uint8_t kFlagInherited = 1;
inline constexpr std::uint8_t kFlagChildPosition = 2;
inline constexpr std::uint8_t kFlagInline = 4;

}  // namespace vellox::formtext
