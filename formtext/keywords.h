#pragma once

// The words of the text notation, which read in any ASCII case: the object
// keywords, "end" and "item", and the constant identifiers.

#include <string_view>

namespace vellox::formtext {

// Whether name, in any ASCII case, is lower_word, which is in lower case.
inline bool IsWord(std::string_view name, std::string_view lower_word) {
  if (name.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    if (lower != lower_word[i]) return false;
  }
  return true;
}

}  // namespace vellox::formtext
