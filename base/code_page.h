#pragma once

// What the conversion needs to know of the system's ANSI code page: how
// quoted strings split between double-byte characters. The platform
// provides the real one; tests pass a fake double-byte page.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellox {

class CodePage {
 public:
  virtual ~CodePage() = default;
  virtual bool IsDoubleByte() const = 0;
  // Only asked when IsDoubleByte() is true.
  virtual bool IsLeadByte(std::uint8_t byte) const = 0;
  // The 16-bit characters converted to this code page. Only asked when
  // IsDoubleByte() is true.
  virtual std::string FromWide(const std::uint16_t* chars,
                               std::size_t count) const = 0;
};

// A code page in which every character is one byte.
const CodePage& SingleByteCodePage();

}  // namespace vellox
