/*
 * Tells binary forms from text by their first bytes, and turns text into a binary form for callers
 * that want only that. NotationOf() tries the binary markers before the keywords, and
 * BinaryFormOf() lets its answer choose between handing the bytes back and compiling them.
 */
#include "formtext/notation.h"

#include "formtext/binary/binary_layout.h"
#include "formtext/keywords.h"
#include "formtext/little_endian.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace {

constexpr std::string_view kFirstKeywords[] = {"object", "inherited", "inline"};

bool IsText(std::string_view bytes) {
  std::string_view text = bytes;
  if (StartsWithUtf8Mark(text)) {
    text.remove_prefix(kUtf8ByteOrderMark.size());
  }
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  for (std::string_view word : kFirstKeywords) {
    // The keyword is followed by the object's name on the same line; a
    // blank or a tab keeps "objects" or "inlined..." from counting.
    if (text.size() > word.size() &&
        IsWord(text.substr(0, word.size()), word) &&
        (text[word.size()] == ' ' || text[word.size()] == '\t')) {
      return true;
    }
  }
  return false;
}

}  // namespace

Notation NotationOf(std::string_view bytes) {
  const auto* const data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!bytes.empty() && data[0] == kResourceMarker) {
    // The size is tested first because LoadLe16 reads the two bytes after the marker. FF 0A 00 is
    // binary, while FF 0D 0A loads as 0x0A0D and counts as another resource.
    return bytes.size() >= 3 && LoadLe16(data + 1) == kRcData
               ? Notation::kBinary
               : Notation::kOtherResource;
  }
  if (bytes.substr(0, 4) == kSignature) return Notation::kHeaderlessBinary;
  return IsText(bytes) ? Notation::kText : Notation::kNeither;
}

std::string_view BinaryFormOf(std::string_view bytes, OutputBuffer& compiled) {
  if (BeginsAsBinary(NotationOf(bytes))) return bytes;
  CompileFormText(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                  bytes.size(), compiled);
  // The view covers all of compiled, including anything it held before the call, and must not be
  // used once that buffer is written again.
  return compiled.View();
}

}  // namespace vellox::formtext
