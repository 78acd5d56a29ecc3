#pragma once

// A double-byte code page for tests and fuzzing: lead bytes 0x81 to 0x9F.
// U+3042 converts to the pair 82 A0, characters up to 255 to the byte of
// that value, and any other character to '?'.

#include <cstdint>
#include <string>

#include "base/code_page.h"

namespace vellox::testing {

class FakeDoubleBytePage final : public CodePage {
 public:
  bool IsDoubleByte() const override { return true; }
  bool IsLeadByte(std::uint8_t b) const override {
    return b >= 0x81 && b <= 0x9F;
  }
  std::string FromWide(const std::uint16_t* chars,
                       std::size_t count) const override {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
      if (chars[i] == 0x3042) {
        out += "\x82\xA0";
      } else {
        out += chars[i] < 256 ? static_cast<char>(chars[i]) : '?';
      }
    }
    return out;
  }
  // The pair 82 A0 is U+3042; other pairs are undefined, as U+30FB; single
  // bytes are the characters of their values.
  DecodedChar Decode(const std::uint8_t* bytes,
                     std::size_t size) const override {
    if (IsLeadByte(bytes[0]) && size > 1 && bytes[1] != 0) {
      const bool known = bytes[0] == 0x82 && bytes[1] == 0xA0;
      return {static_cast<std::uint16_t>(known ? 0x3042 : 0x30FB), 2, known};
    }
    return {bytes[0], 1, true};
  }
};

}  // namespace vellox::testing
