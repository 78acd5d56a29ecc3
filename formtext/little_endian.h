#pragma once

// Little-endian values in bytes, the byte order of the binary notation and
// of the words the scanners and writers handle eight bytes at a time. Each
// is assembled or taken apart with shifts, lowest byte first, which
// compilers turn into one load or store where the host allows it.

#include <cstdint>

namespace vellox::formtext {

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
  return std::uint64_t{LoadLe32(p)} | std::uint64_t{LoadLe32(p + 4)} << 32;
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
