#pragma once

// Little-endian values in bytes, the byte order of the binary notation and
// of the words the scanners and writers handle eight bytes at a time. Every
// host built for (x86-64, i686, WebAssembly) is little-endian, so a value is
// read as a copy of its bytes, one load. Bytes put together with shifts
// would be one load as well for GCC and for clang on x86-64, but clang for
// WebAssembly keeps them as a load a byte, which cost the module a fifth of
// a typical form's conversion. Values are stored with shifts, lowest byte
// first: stored as copies, they gained the module nothing that showed and
// cost the native conversion to text 3% of its instructions.

#include <cstdint>
#include <cstring>

namespace vellox::formtext {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "values are read as copies of their bytes");

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Byte is char or std::uint8_t: text and binary are written alike.
template <typename Byte>
inline void StoreLe16(Byte* p, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}
template <typename Byte>
inline void StoreLe32(Byte* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}
template <typename Byte>
inline void StoreLe64(Byte* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

}  // namespace vellox::formtext
