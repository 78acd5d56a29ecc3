#pragma once

// Words and names as the notation and the designer read them: in any ASCII
// case. The object keywords, "end" and "item", the constant identifiers,
// and component and class names, whose letters differ only in case when
// they are one name.

#include <cstddef>
#include <string_view>

namespace vellox::formtext {

constexpr char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether name, in any ASCII case, is lower_word, which is in lower case.
inline bool IsWord(std::string_view name, std::string_view lower_word) {
  if (name.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (FoldAscii(name[i]) != lower_word[i]) return false;
  }
  return true;
}

// Whether a and b are one name, the case of ASCII letters aside.
inline bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Names in the order of their bytes, the case of ASCII letters aside: <0,
// 0 or >0.
constexpr int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace vellox::formtext
