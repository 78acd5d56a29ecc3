#pragma once

// Both directions of the conversion over bytes in memory, for the tests of
// their exactness.

#include <cstdint>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/streams.h"
#include "formtext/output_buffer.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "platform/platform.h"

namespace vellox::testing {

inline std::string ToText(const std::vector<std::uint8_t>& form) {
  formtext::OutputBuffer text;
  formtext::ConvertFormBytes(form.data(), form.size(), text,
                             SingleByteCodePage());
  return std::string(text.View());
}

inline std::vector<std::uint8_t> ToBinary(const std::string& text) {
  formtext::OutputBuffer form;
  formtext::CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                            text.size(), form);
  return std::vector<std::uint8_t>(form.Data(), form.Data() + form.Length());
}

// The form with the data size in its header set to the exact size of what
// follows the header, as the writers of binary forms store it; FormBuilder
// writes 0 there, which the reader never looks at.
inline std::vector<std::uint8_t> WithExactSize(std::vector<std::uint8_t> form) {
  std::size_t name_end = 3;
  while (name_end < form.size() && form[name_end] != 0) ++name_end;
  const std::size_t at = name_end + 1 + 2;  // past the zero and the flags
  if (at + 4 > form.size()) return form;
  const auto size = static_cast<std::uint32_t>(form.size() - at - 4);
  for (int i = 0; i < 4; ++i) {
    form[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
  }
  return form;
}

}  // namespace vellox::testing
