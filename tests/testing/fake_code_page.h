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
};

}  // namespace vellox::testing
