// The exactness of the two directions: text to binary to text gives the text
// back, and binary to text to binary gives the form back wherever its text
// tells every value apart.

#include "tests/testing/round_trip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/testing/form_builder.h"

namespace vellox::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> AsBytes(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// bytes with the one occurrence of from replaced by to; both may hold zero
// bytes.
template <std::size_t F, std::size_t T>
std::vector<std::uint8_t> Replaced(const std::vector<std::uint8_t>& bytes,
                                   const char (&from_bytes)[F],
                                   const char (&to_bytes)[T]) {
  const std::string from(from_bytes, F - 1), to(to_bytes, T - 1);
  std::string s(bytes.begin(), bytes.end());
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return AsBytes(s);
}

TEST(RoundTrip, SamplesBothWays) {
  const std::string dir = VELLOX_SOURCE_DIR "/samples/";
  for (const char* name : {"About", "Panels", "Picture", "Status"}) {
    SCOPED_TRACE(name);
    auto form = AsBytes(ReadFile(dir + name + ".dfm"));
    const std::string text = ReadFile(dir + "expected/" + name + ".dfm.txt");
    ASSERT_FALSE(text.empty());
    const auto binary = ToBinary(text);
    EXPECT_EQ(ToText(binary), text);
    // Panels keeps a tag 4 -1 and a 67-byte tag 12 string, whose texts are
    // those of a tag 2 -1 and a tag 6 string.
    if (std::string(name) == "Panels") {
      form = Replaced(form, "\x03Tag\x04\xFF\xFF\xFF\xFF", "\x03Tag\x02\xFF");
      form = Replaced(form, "\x04Hint\x0C\x43\x00\x00\x00", "\x04Hint\x06\x43");
    }
    EXPECT_EQ(binary, WithExactSize(form));
  }
}

struct FormCase {
  const char* name;
  std::function<void(FormBuilder&)> body;  // the root object's properties
};

// Each case is the one property list of a root object, so every value sits
// where the writer's choice of tag shows.
TEST(RoundTrip, FormsAtEveryLimitBothWays) {
  const std::string a64(64, 'a');
  std::vector<std::uint8_t> data31(31), data32(32), data65(65);
  for (std::size_t i = 0; i < data65.size(); ++i) {
    data65[i] = static_cast<std::uint8_t>(i * 37);
    if (i < 31) data31[i] = data65[i];
    if (i < 32) data32[i] = data65[i];
  }
  std::u16string wide65(64, u'x');
  wide65 += u'\u20AC';  // the 65th character, an item on the next line
  const FormCase cases[] = {
      {"integers at each tag's bounds",
       [](FormBuilder& b) {
         b.Property("A").Int8(-128).Property("B").Int8(127);
         b.Property("C").Int16(-129).Property("D").Int16(128);
         b.Property("E").Int16(-32768).Property("F").Int16(32767);
         b.Property("G").Int32(-32769).Property("H").Int32(32768);
         b.Property("I").Int32(INT32_MIN).Property("J").Int32(INT32_MAX);
         b.Property("K").Int64(std::int64_t{INT32_MIN} - 1);
         b.Property("L").Int64(std::int64_t{INT32_MAX} + 1);
         b.Property("M").Int64(INT64_MIN).Property("N").Int64(INT64_MAX);
       }},
      {"strings at the line and tag limits",
       [&](FormBuilder& b) {
         b.Property("Empty").String("");
         b.Property("Line").String(a64);
         b.Property("Split").String(a64 + "b");
         b.Property("CrAt65").String(a64 + "\r\n");
         b.Property("Quotes").String("'It''s'");
         b.Property("Controls").String(std::string("\0\x1F a\x7F", 5));
         b.Property("Ansi").String(
             "Gr\xFC\xDF"
             "e / caf\xE9");
         b.Property("Short").String(std::string(255, 'q'));
         b.Property("Long").LongString(std::string(256, 'q'));
         b.Property("Longer").LongString(std::string(70000, 'z'));
       }},
      {"wide strings",
       [&](FormBuilder& b) {
         b.Property("Euro").WideString(u"\u20AC");
         b.Property("Mixed").WideString(u"caf\u00E9 \u2116 1'\r");
         b.Property("Split").WideString(wide65);
         b.Property("Top").WideString(u"\uFFFF\u0100");
       }},
      {"binary data at its line limit",
       [&](FormBuilder& b) {
         b.Property("None").Binary({});
         b.Property("D31").Binary(data31);
         b.Property("D32").Binary(data32);
         b.Property("D65").Binary(data65);
       }},
      {"constants, identifiers and sets",
       [](FormBuilder& b) {
         b.Property("T").Bool(true).Property("F").Bool(false);
         b.Property("Nil").Nil().Property("Null").Null();
         b.Property("Ref").Ident("Form2.Edit1");
         b.Property("Long").Ident(std::string(255, 'i'));
         b.Property("Empty").Set({});
         b.Property("Two").Set({"fsBold", "fsItalic"});
       }},
      {"lists and collections",
       [](FormBuilder& b) {
         b.Property("Empty").BeginList().End();
         b.Property("Nested").BeginList().BeginList().Int8(1).End();
         b.BeginList().End().String("s").End();
         b.Property("NoItems").BeginCollection().End();
         b.Property("Items").BeginCollection();
         b.BeginList().Property("X").Int8(1).End();
         b.Int8(-1).BeginList().End();
         b.Int16(300).BeginList().Property("L").BeginList().End().End();
         b.Int32(-70000).BeginList().Property("C").BeginCollection();
         b.BeginList().End().End().End();
         b.End();
       }},
      {"numbers whose 15 digits hold them",
       [](FormBuilder& b) {
         b.Property("Half").Extended(false, 0x3FFE, 0x8000000000000000u);
         // The extended values nearest to 0.1 and to 1E-5.
         b.Property("Tenth").Extended(false, 0x3FFB, 0xCCCCCCCCCCCCCCCDu);
         b.Property("Small").Extended(false, 0x3FEE, 0xA7C5AC471B478423u);
         b.Property("Big").Extended(true, 0x4041, 0xAD78EBC5AC620000u);
         b.Property("Inf").Extended(true, 0x7FFF, 0x8000000000000000u);
         b.Property("Nan").Extended(false, 0x7FFF, 0xC000000000000000u);
         b.Property("S").Single(0x3DCCCCCD);
         b.Property("SMax").Single(0x7F7FFFFF);
         b.Property("SInf").Single(0x7F800000);
         b.Property("SNan").Single(0xFFC00000);
         b.Property("D").Date(0x40E5F91000000000u);
         b.Property("DNan").Date(0x7FF8000000000000u);
         b.Property("C").Currency(15000);
         b.Property("CNeg").Currency(-999999999999999);
         b.Property("CBig").Currency(1234567890123450000);
         // Extremes whose texts round beyond them.
         b.Property("DMax").Date(0x7FEFFFFFFFFFFFFFu);
         b.Property("CMax").Currency(INT64_MAX);
         b.Property("CMin").Currency(INT64_MIN);
       }},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b;
    b.Header("TLIMITS").Signature().Object("TLimits", "Limits");
    c.body(b);
    b.End().End();
    const auto form = WithExactSize(b.Bytes());
    const std::string text = ToText(form);
    EXPECT_EQ(ToBinary(text), form);
  }
}

TEST(RoundTrip, ObjectsAtEveryLimitBothWays) {
  FormBuilder b;
  const std::string root(76, 'R');
  b.Header(root).Signature().Prefix(1).Object(root, "").End();
  b.Object("TA", "").End().End();
  b.Prefix(2).Int8(0).Object("TB", "B").End().End();
  b.Prefix(3).Int16(-129).Object("TC", "C").End().End();
  b.Prefix(6).Int32(70000).Object("TD", "D").End().End();
  b.Prefix(4).Object("TE", "E").End().End();
  // Objects nested 200 deep, each with a property.
  for (int i = 0; i < 200; ++i) {
    b.Object("TP", "P" + std::to_string(i)).Property("Tag").Int16(1000);
    b.End();
  }
  for (int i = 0; i < 200; ++i) b.End();
  b.End();
  const auto form = WithExactSize(b.Bytes());
  const std::string text = ToText(form);
  EXPECT_EQ(ToBinary(text), form);
}

// Texts as designers write them give the binary back that gives the text
// vellox writes.
TEST(RoundTrip, DesignerSpellingsGiveTheWrittenText) {
  const struct {
    const char* name;
    std::string text;
    std::string written;
  } cases[] = {
      {"LF line ends and no final line end", "object A: T\n  P = 'x'\nend",
       "object A: T\r\n  P = 'x'\r\nend\r\n"},
      {"items for bytes above 127",
       "object A: T\r\n  P = #228'x'#$FC\r\nend\r\n",
       "object A: T\r\n  P = '\xE4x\xFC'\r\nend\r\n"},
      {"a long string on one line",
       "object A: T\r\n  P = '" + std::string(65, 'a') + "'\r\nend\r\n",
       "object A: T\r\n  P = \r\n    '" + std::string(64, 'a') +
           "' +\r\n    'a'\r\nend\r\n"},
      {"18 digits", "object A: T\r\n  P = 0.123456789012345678\r\nend\r\n",
       "object A: T\r\n  P = 0.123456789012346\r\nend\r\n"},
      {"keywords and constants in other cases",
       "OBJECT A: T\r\n  P = TRUE\r\n  Q = NULL\r\nEND\r\n",
       "object A: T\r\n  P = True\r\n  Q = Null\r\nend\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToText(ToBinary(c.text)), c.written);
  }
}

// The text of an identifier spelled INF or NAN, with s or d after it or
// not, is the text of a number, so it comes back as that number; other
// spellings stay identifiers.
TEST(RoundTrip, IdentifiersSpelledLikeInfinityOrNaNComeBackAsNumbers) {
  const struct {
    const char* ident;
    std::vector<std::uint8_t> value;  // the tag and payload read back
  } cases[] = {
      // Extended infinity: significand 8000000000000000, exponent 7FFF.
      {"INF", {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
      // Single NaN: exponent FF, the quiet bit.
      {"NANs", {15, 0, 0, 0xC0, 0x7F}},
      // Date (a double) infinity: exponent 7FF.
      {"INFd", {17, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F}},
      {"Inf", {7, 3, 'I', 'n', 'f'}},
      {"NANx", {7, 4, 'N', 'A', 'N', 'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ident);
    FormBuilder b;
    b.Header("T").Signature().Object("T", "A").Property("P").Ident(c.ident);
    b.End().End();
    const std::vector<std::uint8_t> back = ToBinary(ToText(b.Bytes()));
    // Header FF 0A 00 "T" 00, flags, size: 11 bytes; "TPF0"; 01 "T" 01 "A"
    // and 01 "P": the value starts at offset 21, before two zero bytes.
    ASSERT_GT(back.size(), 23u);
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 21, back.end() - 2),
              c.value);
  }
}

}  // namespace
}  // namespace vellox::testing
