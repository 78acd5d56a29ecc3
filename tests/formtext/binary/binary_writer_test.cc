#include "formtext/binary/binary_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/code_page.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"

namespace vellox::formtext {
namespace {

// A child's class name of 240 bytes or more has a length byte of 0xF0 or
// above, which every reader takes for the prefix byte; the writer puts the
// prefix byte 0xF0 (no flags) before it, and the form converts back.
TEST(BinaryWriter, LongChildClassNamesGetThePrefixByte) {
  struct Keyword {
    const char* word;
    std::uint8_t flags;
  };
  const Keyword keywords[] = {{"object", 0}, {"inherited", 1}, {"inline", 4}};
  for (const Keyword& k : keywords) {
    for (std::size_t length = 239; length <= 255; ++length) {
      SCOPED_TRACE(std::string(k.word) + " " + std::to_string(length));
      const std::string class_name(length, 'C');
      const std::string text = "object A: TA\r\n  " + std::string(k.word) +
                               " B: " + class_name + "\r\n  end\r\nend\r\n";
      OutputBuffer form;
      CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                      text.size(), form);
      // The header FF 0A 00 "TA" 00, flags and size: 12 bytes; "TPF0" 4;
      // the root 02 "TA" 01 "A" and the end of its properties: 6. The child
      // starts at offset 22.
      std::string child;
      if (k.flags != 0 || length >= 240) {
        child += static_cast<char>(0xF0 | k.flags);
      }
      child += static_cast<char>(length);
      child += class_name;
      child += std::string(
          "\x01"
          "B"
          "\x00\x00\x00",
          5);
      ASSERT_GT(form.Length(), 22u);
      EXPECT_EQ(form.View().substr(22), child);

      OutputBuffer back;
      ConvertFormBytes(reinterpret_cast<const std::uint8_t*>(form.Data()),
                       form.Length(), back, SingleByteCodePage());
      EXPECT_EQ(back.View(), text);
    }
  }
}

}  // namespace
}  // namespace vellox::formtext
