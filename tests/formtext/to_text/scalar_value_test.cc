#include "formtext/to_text/scalar_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/fake_code_page.h"

namespace vellox::formtext {
namespace {

using testing::ExpectThrow;
using testing::FakeDoubleBytePage;

const std::uint8_t* Data(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The value stored as tag and payload, read, with what it left unread.
ScalarValue Read(const std::string& stored, std::size_t* left = nullptr) {
  ByteReader in(Data(stored), stored.size());
  const std::uint8_t tag = in.ReadU8();
  const ScalarValue v = ReadScalarValue(in, tag);
  if (left != nullptr) *left = in.remaining();
  return v;
}

std::string Utf8(const ScalarValue& v, const CodePage& code_page) {
  std::string out(Utf8Room(v), '\0');
  char* const end = WriteStringUtf8(v, code_page, &out[0]);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

TEST(ScalarValue, IntegersOfEachTag) {
  struct Case {
    std::string stored;
    std::int64_t value;
  } cases[] = {
      {std::string("\x02\xFF", 2), -1},
      {std::string("\x03\xE8\x03", 3), 1000},
      {std::string("\x04\x60\x79\xFE\xFF", 5), -100000},
      {std::string("\x13\0\0\0\0\0\x01\0\0", 9), std::int64_t{1} << 40},
      // A currency of 1.5 is stored as 15000.
      {std::string("\x10\x98\x3A\0\0\0\0\0\0", 9), 15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::size_t left = 1;
    EXPECT_EQ(Read(c.stored + "rest", &left).integer, c.value);
    EXPECT_EQ(left, 4u);
  }
}

TEST(ScalarValue, StringsInUtf8ThroughTheCodePage) {
  const CodePage& cp1252 = *TableCodePage(1252);
  const FakeDoubleBytePage double_byte;
  struct Case {
    const char* name;
    std::string stored;
    const CodePage* code_page;
    std::string utf8;
  } cases[] = {
      // E9 is e-acute in 1252, after 7, 8 and 9 bytes of ASCII: the bytes
      // below 128 go eight at a time where they can.
      {"7 ASCII, then above 127",
       std::string("\x06\x08"
                   "abcdefg\xE9",
                   10),
       &cp1252, "abcdefg\xC3\xA9"},
      {"8 ASCII",
       std::string("\x06\x09"
                   "abcdefgh\xE9",
                   11),
       &cp1252, "abcdefgh\xC3\xA9"},
      {"9 ASCII",
       std::string("\x06\x0A"
                   "abcdefghi\xE9",
                   12),
       &cp1252, "abcdefghi\xC3\xA9"},
      {"16 ASCII",
       std::string("\x06\x10"
                   "abcdefghijklmnop",
                   18),
       &cp1252, "abcdefghijklmnop"},
      {"a NUL is a character",
       std::string("\x06\x03"
                   "a\0b",
                   5),
       &cp1252, std::string("a\0b", 3)},
      // The fake page's 82 A0 is U+3042, and 81 41 a pair it leaves
      // undefined.
      {"a pair after a block",
       std::string("\x06\x0A"
                   "abcdefgh\x82\xA0",
                   12),
       &double_byte, "abcdefgh\xE3\x81\x82"},
      {"an undefined pair", std::string("\x06\x02\x81\x41", 4), &double_byte,
       "\xEF\xBF\xBD"},
      {"a long string",
       std::string("\x0C\x02\0\0\0"
                   "\xE9x",
                   7),
       &cp1252, "\xC3\xA9x"},
      // A surrogate pair is one character, a lone surrogate U+FFFD.
      {"a wide string",
       std::string("\x12\x04\0\0\0"
                   "A\0\x3D\xD8\x00\xDE\x00\xDC",
                   13),
       &cp1252, "A\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {"a UTF-8 string",
       std::string("\x14\x02\0\0\0"
                   "\xC3\xA9",
                   7),
       &cp1252, "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScalarValue v = Read(c.stored);
    EXPECT_TRUE(IsStringTag(v.tag));
    EXPECT_LE(c.utf8.size(), Utf8Room(v));
    EXPECT_EQ(Utf8(v, *c.code_page), c.utf8);
  }
}

TEST(ScalarValue, SetsIdentifiersAndNames) {
  // The value's bytes are a view into what is stored, which must outlive
  // it.
  const std::string set_stored(
      "\x0B\x01"
      "a\x02"
      "bc\x00",
      7);
  const ScalarValue set = Read(set_stored);
  ByteReader members(set.bytes.data, set.bytes.size);
  std::vector<std::string> names;
  ByteView member;
  while (NextSetMember(members, member)) names.emplace_back(AsText(member));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(AsText(Read("\x07\x05"
                        "alTop")
                       .bytes),
            "alTop");
  // A name that is UTF-8 already stays as it is; another is read through
  // the code page.
  const auto name = [](const std::string& stored) {
    std::string out(3 * stored.size(), '\0');
    char* const end = WriteNameUtf8(ByteView{Data(stored), stored.size()},
                                    *TableCodePage(1252), &out[0]);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
  };
  EXPECT_EQ(name("\xC3\x84rger"), "\xC3\x84rger");
  EXPECT_EQ(name("\xC4rger"), "\xC3\x84rger");
}

TEST(ScalarValue, FailuresAreTheConversions) {
  ExpectThrow<EReadError>([] { Read(std::string("\x04\x01\x02", 3)); },
                          "Stream read error");
  ExpectThrow<EReadError>(
      [] {
        Read(
            std::string("\x14\x02\0\0\0"
                        "\xC3(",
                        7));
      },
      "Invalid property value");
  // A list or a collection holds other values; a byte of no tag.
  for (const char* stored : {"\x01", "\x0E", "\x30"}) {
    ExpectThrow<EReadError>([&] { Read(stored); }, "Invalid property value");
  }
}

}  // namespace
}  // namespace vellox::formtext
