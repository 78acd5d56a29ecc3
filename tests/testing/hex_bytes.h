#pragma once

// Expected binary bytes as the tests write them by hand.

#include <cstdint>
#include <string>
#include <vector>

namespace vellox::testing {

// "06 03 61 62 63" -> {6, 3, 0x61, 0x62, 0x63}; blanks are only for reading.
inline std::vector<std::uint8_t> Hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int v = c <= '9' ? c - '0' : c - 'A' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a,
                                      const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace vellox::testing
