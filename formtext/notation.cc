/*
 * Tells the two form notations apart from the leading bytes alone, by two independent tests that
 * both return false for input matching neither.
 */
#include "formtext/notation.h"

namespace vellox::formtext {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kFirstKeywords[] = {"object", "inherited", "inline"};

// Folds ASCII letters only, whatever the locale; bytes from 0x80 up pass unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is folded, so lower_word must already be in lower case.
bool StartsWithFolded(std::string_view text, std::string_view lower_word) {
  if (text.size() < lower_word.size()) return false;
  for (std::size_t i = 0; i < lower_word.size(); ++i) {
    if (Lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

}  // namespace

bool IsTextNotation(std::string_view bytes) {
  std::string_view text = bytes;
  // substr stops at the end of the input, so fewer than three bytes compare unequal instead of
  // throwing.
  if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    text.remove_prefix(kUtf8ByteOrderMark.size());
  }
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  for (std::string_view word : kFirstKeywords) {
    // The keyword is followed by the object's name on the same line; a
    // blank or a tab keeps "objects" or "inlined..." from counting.
    if (StartsWithFolded(text, word) && text.size() > word.size() &&
        (text[word.size()] == ' ' || text[word.size()] == '\t')) {
      return true;
    }
  }
  return false;
}

bool IsBinaryNotation(std::string_view bytes) {
  // The explicit length keeps the final zero byte, which a length taken from the terminator would
  // drop.
  static constexpr std::string_view kResourceHeader("\xFF\x0A\x00", 3);
  return bytes.substr(0, kResourceHeader.size()) == kResourceHeader;
}

}  // namespace vellox::formtext
