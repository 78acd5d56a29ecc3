// The C API's tree of a form: the sample forms read in both notations,
// held against their texts, and the value kinds the samples lack.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/testing/form_builder.h"
#include "vellox/vellox.h"

namespace vellox {
namespace {

using testing::FormBuilder;

// Reads forms through the C API and checks the tree it returns. Most tests build bytes with
// FormBuilder or load a sample, pass them to Read, and walk from the root with the accessors. For
// whole trees, DescribeObject and Describe turn the nodes into one string, with each value's kind
// and tag, which is compared with a string written out by hand. Objects, values and strings are
// borrowed from the form, so a test keeps its Form in a variable for as long as it uses them.
struct FormFree {
  void operator()(vellox_form* f) const { vellox_form_free(f); }
};
using Form = std::unique_ptr<vellox_form, FormFree>;

std::string Bytes(const FormBuilder& b) {
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the line ends and control bytes as they are on disk.
  std::ifstream in(path, std::ios::binary);
  // A file that does not open fails the test here with its path, and the caller goes on with an
  // empty string.
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Sample(const std::string& name) {
  return ReadFile(std::string(VELLOX_SOURCE_DIR) + "/samples/" + name);
}
// The text of About.dfm is samples/expected/About.dfm.txt: the suffix is added to the whole name.
std::string SampleText(const std::string& name) {
  return ReadFile(std::string(VELLOX_SOURCE_DIR) + "/samples/expected/" + name +
                  ".txt");
}

// The form comes back even when reading fails, so callers ask vellox_form_ok. Many pass a
// temporary string that is gone after the call, so the tests count on the form not pointing into
// its input.
Form Read(const std::string& bytes, std::uint32_t code_page = 1252) {
  vellox_options o;
  vellox_options_init(&o);
  o.code_page = code_page;
  return Form(vellox_form_read(bytes.data(), bytes.size(), &o));
}

// A null pointer shows as "(null)", which keeps it apart from an empty string in the expected
// trees.
std::string Str(const char* data, std::size_t size) {
  return data == nullptr ? "(null)" : std::string(data, size);
}

// Declared ahead because Properties and Describe call each other: a collection's items have
// properties, and these have values.
std::string Describe(const vellox_value* v);

// Objects and collection items have accessors of the same shape but on different types. The node
// therefore travels as a void pointer, and the callers pass lambdas without captures, which
// convert to these function pointers and cast it back. The result reads like "Left = integer(2)
// 16; Top = integer(2) 16".
std::string Properties(std::size_t count,
                       const char* (*name)(const void*, std::size_t,
                                           std::size_t*),
                       const vellox_value* (*value)(const void*, std::size_t),
                       const void* node) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t size = 0;
    // A statement of its own, because size has to be set before Str reads it, and the order in
    // which the arguments of one call are evaluated is not fixed.
    const char* n = name(node, i, &size);
    s += (i == 0 ? "" : "; ") + Str(n, size) + " = " + Describe(value(node, i));
  }
  return s;
}

// A value as "kind(tag) what it holds": its number text and double, its
// characters in UTF-8, its members, values or items.
std::string Describe(const vellox_value* v) {
  const std::string tag = "(" + std::to_string(vellox_value_tag(v)) + ")";
  std::size_t size = 0;
  // There is no default case: a kind outside this list falls through to "(unknown kind)" at the
  // end, which matches no expected tree.
  switch (vellox_value_get_kind(v)) {
    case VELLOX_VALUE_INTEGER: {
      const char* text = vellox_value_number_text(v, &size);
      const std::string number = std::to_string(vellox_value_integer(v));
      // The text, the integer and the double have to agree. For -1 these are "-1", -1 and -1.0; if
      // one is off, " (differs)" is added and the comparison of the trees fails.
      const bool same = Str(text, size) == number &&
                        vellox_value_number(v) ==
                            static_cast<double>(vellox_value_integer(v));
      return "integer" + tag + " " + number + (same ? "" : " (differs)");
    }
    case VELLOX_VALUE_EXTENDED:
    case VELLOX_VALUE_SINGLE:
    case VELLOX_VALUE_CURRENCY:
    case VELLOX_VALUE_DATE: {
      const char* text = vellox_value_number_text(v, &size);
      // Extended, single, currency and date have to be the kinds 1 to 4 in this order, as the kind
      // less 1 is the index.
      const char* kinds[] = {"extended", "single", "currency", "date"};
      return std::string(kinds[vellox_value_get_kind(v) - 1]) + tag + " " +
             Str(text, size);
    }
    case VELLOX_VALUE_STRING: {
      // The characters are shown without escapes, so a quote or a line break in the value stands
      // as it is: 'It's inside'.
      const char* s = vellox_value_string(v, &size);
      return "string" + tag + " '" + Str(s, size) + "'";
    }
    case VELLOX_VALUE_IDENTIFIER: {
      const char* s = vellox_value_identifier(v, &size);
      return "ident" + tag + " " + Str(s, size);
    }
    case VELLOX_VALUE_FALSE:
      return "false" + tag;
    case VELLOX_VALUE_TRUE:
      return "true" + tag;
    case VELLOX_VALUE_NIL:
      return "nil" + tag;
    case VELLOX_VALUE_NULL:
      return "null" + tag;
    case VELLOX_VALUE_BINARY: {
      // Unsigned bytes, because the shift below makes an index: a signed 0xFF would give a
      // negative one.
      const auto* b =
          static_cast<const unsigned char*>(vellox_value_bytes(v, &size));
      std::string hex;
      for (std::size_t i = 0; i < size; ++i) {
        const char digits[] = "0123456789ABCDEF";
        // The high half comes first: 0x4D gives digits 4 and 13, "4D".
        hex += digits[b[i] >> 4];
        hex += digits[b[i] & 15];
      }
      return "binary" + tag + " {" + hex + "}";
    }
    case VELLOX_VALUE_SET: {
      std::string s = "set" + tag + " [";
      for (std::size_t i = 0; i < vellox_value_count(v); ++i) {
        const char* m = vellox_value_set_member(v, i, &size);
        s += (i == 0 ? "" : ", ") + Str(m, size);
      }
      return s + "]";
    }
    case VELLOX_VALUE_LIST: {
      std::string s = "list" + tag + " (";
      for (std::size_t i = 0; i < vellox_value_count(v); ++i) {
        // Nested lists recurse here, one call for each level, so this suits shallow trees. The
        // test of deep nesting walks its values in a loop instead.
        s += (i == 0 ? "" : ", ") + Describe(vellox_value_list_item(v, i));
      }
      return s + ")";
    }
    case VELLOX_VALUE_COLLECTION: {
      std::string s = "collection" + tag + " <";
      for (std::size_t i = 0; i < vellox_value_count(v); ++i) {
        const vellox_item* item = vellox_value_collection_item(v, i);
        std::int64_t index = -1;
        s += i == 0 ? "item" : ", item";
        // The index is shown where the call reports one, so "item" and "item [1]" stay distinct.
        // The -1 above is not printed when there is none.
        if (vellox_item_index(item, &index)) {
          s += " [" + std::to_string(index) + "]";
        }
        s += " {" +
             Properties(
                 vellox_item_property_count(item),
                 [](const void* n, std::size_t k, std::size_t* sz) {
                   return vellox_item_property_name(
                       static_cast<const vellox_item*>(n), k, sz);
                 },
                 [](const void* n, std::size_t k) {
                   return vellox_item_property_value(
                       static_cast<const vellox_item*>(n), k);
                 },
                 item) +
             "}";
      }
      return s + ">";
    }
  }
  return "(unknown kind)";
}

// An object and its children, one line each, indented by level: its
// header as the text shows it, then its properties.
std::string DescribeObject(const vellox_object* o, int level = 0) {
  static const char* const kKeywords[] = {"object", "inherited", "inline"};
  std::size_t size = 0;
  std::string s(2 * level, ' ');
  s += kKeywords[vellox_object_get_kind(o)];
  const char* name = vellox_object_name(o, &size);
  // Without a name there is no colon either: an unnamed object reads "object TButton".
  if (size != 0) s += " " + Str(name, size) + ":";
  const char* class_name = vellox_object_class(o, &size);
  s += " " + Str(class_name, size);
  std::int64_t position = 0;
  if (vellox_object_position(o, &position)) {
    s += " [" + std::to_string(position) + "]";
  }
  s += "\n";
  const std::string props = Properties(
      vellox_object_property_count(o),
      [](const void* n, std::size_t k, std::size_t* sz) {
        return vellox_object_property_name(static_cast<const vellox_object*>(n),
                                           k, sz);
      },
      [](const void* n, std::size_t k) {
        return vellox_object_property_value(
            static_cast<const vellox_object*>(n), k);
      },
      o);
  // An object without properties gets no line for them, as ToolFrame1 in Panels.dfm shows.
  if (!props.empty()) s += std::string(2 * level + 2, ' ') + props + "\n";
  for (std::size_t i = 0; i < vellox_object_child_count(o); ++i) {
    s += DescribeObject(vellox_object_child(o, i), level + 1);
  }
  return s;
}

// The samples' trees, worked out from their texts in samples/expected; the
// tags are those the samples' bytes store. Each sample reads alike from its
// binary and from its text, but for the tags the text does not tell.
TEST(Tree, SamplesReadAsTheirTextsShow) {
  // The trees are literal, tags included, so a change to a sample's bytes needs the same change
  // here.
  struct Case {
    const char* name;
    std::string tree;
  } cases[] = {
      {"About.dfm",
       "object AboutBox: TAboutBox\n"
       "  Left = integer(3) 200; Top = integer(2) 120; BorderStyle = "
       "ident(7) bsDialog; Caption = string(6) 'About'; ClientHeight = "
       "integer(3) 160; ClientWidth = integer(3) 300; Font.Charset = "
       "ident(7) DEFAULT_CHARSET; Font.Height = integer(2) -11; Font.Name = "
       "string(6) 'Tahoma'; Font.Style = set(11) []; Position = ident(7) "
       "poScreenCenter; PixelsPerInch = integer(2) 96; TextHeight = "
       "integer(2) 13\n"
       "  object ProductName: TLabel\n"
       "    Left = integer(2) 16; Top = integer(2) 16; Caption = string(6) "
       "'vellox\r\nform converter'; Font.Style = set(11) [fsBold]\n"
       "  object OKButton: TButton\n"
       "    Left = integer(2) 112; Top = integer(2) 120; Caption = string(6) "
       "'OK'; Default = true(9); ModalResult = integer(2) 1; TabOrder = "
       "integer(2) 0\n"},
      {"Panels.dfm",
       "inherited MainForm: TMainForm\n"
       "  Caption = string(6) 'Main'; Scale = extended(5) 1.5; Opacity = "
       "single(15) 0.100000001490116; Created = date(17) 45000.5; Price = "
       "currency(16) 15000; Serial = integer(19) 1234567890123; Tag = "
       "integer(4) -1; Items.Strings = list(1) (string(6) 'One', string(6) "
       "'Two'); Hint = string(12) 'A hint long enough to be split: it holds "
       "sixty-seven characters!!!!'; Title = string(18) 'Caf\xC3\xA9 "
       "\xE2\x82\xAC'; DataSource = nil(13); Value = null(0); Visible = "
       "false(8)\n"
       "  object TopPanel: TPanel\n"
       "    Align = ident(7) alTop\n"
       "    object InnerPanel: TPanel [0]\n"
       "      Caption = string(6) 'It's inside'\n"
       "  inline ToolFrame1: TToolFrame\n"},
      {"Picture.dfm",
       "object PictureForm: TPictureForm\n"
       "  object Logo: TImage\n"
       "    Picture.Data = binary(10) "
       "{00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9E0E7"
       "EEF5FC030A11}; Glyph.Data = binary(10) {424D00FF}\n"},
      {"Status.dfm",
       "object StatusForm: TStatusForm\n"
       "  object StatusBar1: TStatusBar\n"
       "    Panels = collection(14) <item {Width = integer(2) 100}, item [1] "
       "{Text = string(6) 'Ready'; Width = integer(2) 50}>; Columns = "
       "collection(14) <>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Form binary = Read(Sample(c.name));
    ASSERT_EQ(vellox_form_ok(binary.get()), 1)
        << vellox_error_text(vellox_form_get_error(binary.get()));
    // A form that reads has no error object at all, rather than one with an empty text.
    EXPECT_EQ(vellox_form_get_error(binary.get()), nullptr);
    EXPECT_EQ(DescribeObject(vellox_form_root(binary.get())), c.tree);
    const Form text = Read(SampleText(c.name));
    ASSERT_EQ(vellox_form_ok(text.get()), 1);
    // The text stores each integer in the smallest tag and each string in
    // the shortest that holds it.
    std::string untagged = c.tree;
    // Two values of Panels.dfm are stored wider than needed, and their tags change when the text
    // is compiled: Tag goes from integer(4) to integer(2), Hint from string(12) to string(6). Each
    // pattern occurs at most once in a tree, so replacing the first match is enough.
    for (const auto& [stored, compiled] :
         {std::pair<std::string, std::string>{"integer(4) -1", "integer(2) -1"},
          {"string(12)", "string(6)"}}) {
      const std::size_t at = untagged.find(stored);
      if (at != std::string::npos)
        untagged.replace(at, stored.size(), compiled);
    }
    EXPECT_EQ(DescribeObject(vellox_form_root(text.get())), untagged);
  }
}

TEST(Tree, NumbersAsDoublesAndAsTheirTexts) {
  const Form form = Read(Sample("Panels.dfm"));
  const vellox_object* root = vellox_form_root(form.get());
  struct Case {
    // The position in the root's property list of Panels.dfm, where Caption is 0. A property added
    // to the sample before Tag would shift these numbers.
    std::size_t property;
    double number;
  } cases[] = {
      {1, 1.5},                        // Scale, extended
      {2, static_cast<double>(0.1f)},  // Opacity, single
      {3, 45000.5},                    // Created, date
      {4, 15000},                      // Price, currency
      {5, 1234567890123.0},            // Serial, 64-bit integer
      {6, -1},                         // Tag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(
        vellox_value_number(vellox_object_property_value(root, c.property)),
        c.number);
  }
  // Other kinds have neither.
  const vellox_value* caption = vellox_object_property_value(root, 0);
  // Starts at 1 so that the 0 expected below has to come from the call.
  std::size_t size = 1;
  EXPECT_STREQ(vellox_value_number_text(caption, &size), "");
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(vellox_value_number(caption), 0);
  EXPECT_EQ(vellox_value_integer(caption), 0);
  // Asking for the wrong kind gives null from these accessors, where the number text gives an
  // empty string and the numbers give 0.
  EXPECT_EQ(vellox_value_identifier(caption, &size), nullptr);
  EXPECT_EQ(vellox_value_bytes(caption, &size), nullptr);
  EXPECT_EQ(vellox_value_count(caption), 0u);
  EXPECT_EQ(vellox_value_list_item(caption, 0), nullptr);
}

// A form of one object whose properties are built by add, read in code
// page code_page.
template <typename Add>
std::string OneObject(Add add) {
  FormBuilder b;
  b.Header().Signature().Object("TForm1", "F");
  // The callback writes into the open property list of F and has to close whatever it opens
  // itself. The two Ends below close the properties and the children of F.
  add(b);
  b.End().End();
  return Bytes(b);
}

TEST(Tree, ValueKindsTheSamplesLack) {
  const std::string f = OneObject([](FormBuilder& b) {
    b.Property("I8").Int8(-128);
    b.Property("I16").Int16(-32768);
    // Written as a difference because 2147483648 does not fit a 32-bit int, so its negation would
    // not be an int either.
    b.Property("I32").Int32(-2147483647 - 1);
    b.Property("I64").Int64(INT64_MIN);
    // 1 x 2^1 = 2, negative; the largest extended is an infinity as a
    // double, and 2^-16382 a zero.
    b.Property("Ext").Extended(true, 16384, std::uint64_t{1} << 63);
    // The largest finite exponent with all 64 bits set. The text keeps its value,
    // 1.18973149535723E4932, though as a double it is an infinity.
    b.Property("Huge").Extended(false, 0x7FFE, ~std::uint64_t{0});
    b.Property("Tiny").Extended(false, 1, std::uint64_t{1} << 63);
    b.Property("Inf").Extended(true, 0x7FFF, std::uint64_t{1} << 63);
    // The exponent is that of the infinity above; the extra low bit in the significand is what
    // makes it a NaN.
    b.Property("NaN").Extended(false, 0x7FFF, (std::uint64_t{1} << 63) | 1);
    // The stored integer comes back unscaled. The text rounds it to 15 digits,
    // 1.23456789012346E18.
    b.Property("Cur").Currency(1234567890123456789);
    b.Property("Utf8").Utf8String("\xE2\x82\xAC \xF0\x9F\x98\x80");
    // The two units are a surrogate pair for one character, U+1F600, which takes four bytes in
    // UTF-8: F0 9F 98 80.
    b.Property("Pair").WideString(u"\xD83D\xDE00!");
    // Neither surrogate has a partner, so each becomes U+FFFD, EF BF BD in UTF-8. The literal is
    // split before the b because it would otherwise count as another hex digit of the escape.
    b.Property("Lone").WideString(
        std::u16string(u"a\xDC00"
                       "b\xD800",
                       4));
    // 1252 gives 0x81 a character of its own, U+0081.
    b.Property("C1").String("\x81x");
    // 300 characters are more than a length of one byte can count, so this needs the long string,
    // tag 12.
    b.Property("Long").LongString(std::string(300, 'z'));
    b.Property("Empty").String("");
    b.Property("Set").Set({"akLeft", "akTop"});
    // The first End closes the inner list. On the next line one End closes the empty collection
    // and the other the outer list.
    b.Property("Nested").BeginList().Int8(1).BeginList().String("x").End();
    b.BeginCollection().End().End();
    b.Property("Items").BeginCollection();
    // An item may have an index before its property list: tag 2 and the byte 3 are an 8-bit
    // integer and give "item [3]". The second item, with the property Null, has no index.
    b.Tag(2).U8(3).BeginList().Property("Sub").BeginCollection();
    b.BeginList().Property("Deep").Bool(true).End().End().End();
    b.BeginList().Property("Null").Null().End().End();
  });
  const Form form = Read(f);
  ASSERT_EQ(vellox_form_ok(form.get()), 1)
      << vellox_error_text(vellox_form_get_error(form.get()));
  EXPECT_EQ(
      DescribeObject(vellox_form_root(form.get())),
      "object F: TForm1\n"
      "  I8 = integer(2) -128; I16 = integer(3) -32768; I32 = integer(4) "
      "-2147483648; I64 = integer(19) -9223372036854775808; Ext = "
      "extended(5) -2; Huge = extended(5) 1.18973149535723E4932; Tiny = "
      "extended(5) 3.36210314311209E-4932; Inf = extended(5) -INF; NaN = "
      "extended(5) NAN; Cur = currency(16) 1.23456789012346E18; Utf8 = "
      "string(20) '\xE2\x82\xAC \xF0\x9F\x98\x80'; Pair = string(18) "
      "'\xF0\x9F\x98\x80!'; Lone = string(18) 'a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD'; C1 = string(6) '\xC2\x81x'; Long = "
      "string(12) '" +
          std::string(300, 'z') +
          "'; Empty = string(6) ''; "
          "Set = set(11) [akLeft, akTop]; Nested = list(1) (integer(2) 1, "
          "list(1) (string(6) 'x'), collection(14) <>); Items = collection(14) "
          "<item [3] {Sub = collection(14) <item {Deep = true(9)}>}, item "
          "{Null "
          "= null(0)}>\n");
  const vellox_object* root = vellox_form_root(form.get());
  // Takes the position in the order built above: I8 is 0, Ext is 4 and Cur is 9.
  auto number = [root](std::size_t i) {
    return vellox_value_number(vellox_object_property_value(root, i));
  };
  EXPECT_EQ(number(4), -2.0);
  EXPECT_EQ(number(5), HUGE_VAL);
  EXPECT_EQ(number(6), 0.0);
  EXPECT_EQ(number(7), -HUGE_VAL);
  // A NaN is unequal even to itself, so a comparison with EXPECT_EQ would fail.
  EXPECT_TRUE(std::isnan(number(8)));
  EXPECT_EQ(number(9), 1234567890123456789.0);
}

// An extended value rounded to a double: to the nearest, a tie to the even
// one, below the normal range to the denormal steps, past it to infinity.
TEST(Tree, ExtendedValuesRoundToTheNearestDouble) {
  // The significand has 64 bits with its leading 1 stored, and a double keeps 53 of them. The low
  // 11 bits are rounded off: bit 11 is the double's last bit and bit 10 half a step. With both set
  // above one, the value lies 1.5 steps up, between the odd step 1 and the even step 2, and rounds
  // to 2.
  constexpr std::uint64_t kOne = std::uint64_t{1} << 63;
  struct Case {
    const char* name;
    // Stored with a bias of 16383, so 16383 - 1074 stands for 2^-1074. At 2^-1070 the denormal
    // step is still 2^-1074, which is the leading bit shifted right by 4; shifted by 5 it is half
    // a step.
    std::uint16_t exponent;
    std::uint64_t significand;
    double expected;
  } cases[] = {
      {"one", 16383, kOne, 1.0},
      {"half a step above one: a tie, to even", 16383, kOne | (1u << 10), 1.0},
      {"a tie above an odd last bit rounds up", 16383,
       kOne | (1u << 11) | (1u << 10), 1.0 + 2 * 0x1p-52},
      {"just above half a step", 16383, kOne | (1u << 10) | 1, 1.0 + 0x1p-52},
      {"the largest double", 16383 + 1023, ~std::uint64_t{0} << 11,
       0x1.fffffffffffffp1023},
      {"past it by half a step: infinity", 16383 + 1023,
       ~std::uint64_t{0} << 10, HUGE_VAL},
      {"the smallest denormal", 16383 - 1074, kOne, 0x1p-1074},
      {"half of it: a tie, to zero", 16383 - 1075, kOne, 0.0},
      {"just above half of it", 16383 - 1075, kOne | 1, 0x1p-1074},
      {"a denormal's last bit", 16383 - 1070, kOne | (kOne >> 4),
       0x1p-1070 + 0x1p-1074},
      {"half a denormal's step: a tie, to even", 16383 - 1070,
       kOne | (kOne >> 5), 0x1p-1070},
      {"just above it", 16383 - 1070, kOne | (kOne >> 5) | 1,
       0x1p-1070 + 0x1p-1074},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Form form = Read(OneObject([&](FormBuilder& b) {
      b.Property("X").Extended(false, c.exponent, c.significand);
    }));
    const vellox_value* v =
        vellox_object_property_value(vellox_form_root(form.get()), 0);
    // Compared exactly, since an error in the last bit is what the cases look for.
    EXPECT_EQ(vellox_value_number(v), c.expected);
  }
}

TEST(Tree, EightBitStringsThroughTheCodePage) {
  // The same bytes read differently by page: 82 A0 is the one character U+3042 in 932, but two in
  // 1251, U+201A and U+00A0.
  struct Case {
    std::uint32_t code_page;
    std::string bytes;
    const char* utf8;
  } cases[] = {
      // A double-byte pair is one character, and so is one the page leaves
      // undefined (a lead byte and a blank); 0xA0 is none, 0x80 U+0080.
      {932, "\x82\xA0\x80\xA0\xC0\x81 ",
       "\xE3\x81\x82\xC2\x80\xEF\xBF\xBD\xEF\xBE\x80\xEF\xBF\xBD"},
      {1251, "\x82\xA0\x80\xC0", "\xE2\x80\x9A\xC2\xA0\xD0\x82\xD0\x90"},
      // 0xAA is no character of 1253.
      {1253, "\xAA\xC1", "\xEF\xBF\xBD\xCE\x91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    const Form form = Read(
        OneObject([&](FormBuilder& b) { b.Property("S").String(c.bytes); }),
        c.code_page);
    std::size_t size = 0;
    const char* s = vellox_value_string(
        vellox_object_property_value(vellox_form_root(form.get()), 0), &size);
    EXPECT_EQ(Str(s, size), c.utf8);
  }
}

// Names are the bytes stored, a zero byte among them, and each is followed
// by a zero byte of its own.
TEST(Tree, NamesAreTheStoredBytes) {
  FormBuilder b;
  // The class comes first and the name second, here empty. The length 3 is given because a string
  // made from the pointer alone would end at the zero byte.
  b.Header().Signature().Object(std::string("T\0x", 3), "");
  b.Property(std::string("a\0b", 3)).Ident("\xE9").End().End();
  const Form form = Read(Bytes(b));
  const vellox_object* root = vellox_form_root(form.get());
  std::size_t size = 9;
  EXPECT_STREQ(vellox_object_name(root, &size), "");
  EXPECT_EQ(size, 0u);
  const char* class_name = vellox_object_class(root, &size);
  // Reads one byte past the reported size on purpose, to see the closing zero that the size does
  // not count.
  EXPECT_EQ(std::string(class_name, size + 1), std::string("T\0x\0", 4));
  const char* property = vellox_object_property_name(root, 0, &size);
  EXPECT_EQ(std::string(property, size + 1), std::string("a\0b\0", 4));
  const char* ident =
      vellox_value_identifier(vellox_object_property_value(root, 0), &size);
  EXPECT_EQ(std::string(ident, size + 1), std::string("\xE9\0", 2));
  // F has one property and no children, so these indexes are just past the end, and the accessors
  // answer null.
  EXPECT_EQ(vellox_object_property_name(root, 1, &size), nullptr);
  EXPECT_EQ(vellox_object_property_value(root, 1), nullptr);
  EXPECT_EQ(vellox_object_child(root, 0), nullptr);
  // A value the call has to leave alone: the object has no position, so the result is 0 and the 7
  // stays.
  std::int64_t position = 7;
  EXPECT_EQ(vellox_object_position(root, &position), 0);
  EXPECT_EQ(position, 7);
}

// With names_utf8 every name is UTF-8: one that is well-formed UTF-8 as
// stored, any other through the code page, as an 8-bit string is. In 1251,
// CA is U+041A (D0 9A) and E9 U+0439 (D0 B9).
TEST(Tree, NamesInUtf8WhenAskedFor) {
  FormBuilder b;
  // The name is well-formed UTF-8 and has to stay as it is, though 1251 could read its last two
  // bytes as two characters. The class is not well-formed, so its CA goes through the code page.
  b.Header().Signature().Object("T\xCA", "Caf\xC3\xA9");
  b.Property("\xE9").Ident("a\xE9").Property("S").Set({"\xCA", "ok"});
  b.End().End();
  const std::string bytes = Bytes(b);
  // Filled in here and not through Read, which has no way to set names_utf8.
  vellox_options o;
  vellox_options_init(&o);
  o.code_page = 1251;
  o.names_utf8 = 1;
  const Form form(vellox_form_read(bytes.data(), bytes.size(), &o));
  ASSERT_TRUE(vellox_form_ok(form.get()));
  const vellox_object* root = vellox_form_root(form.get());
  std::size_t size = 0;
  const char* name = vellox_object_name(root, &size);
  EXPECT_EQ(std::string(name, size), "Caf\xC3\xA9");
  const char* class_name = vellox_object_class(root, &size);
  EXPECT_EQ(std::string(class_name, size), "T\xD0\x9A");
  const char* property = vellox_object_property_name(root, 0, &size);
  EXPECT_EQ(std::string(property, size), "\xD0\xB9");
  const char* ident =
      vellox_value_identifier(vellox_object_property_value(root, 0), &size);
  EXPECT_EQ(std::string(ident, size), "a\xD0\xB9");
  const vellox_value* set = vellox_object_property_value(root, 1);
  const char* member = vellox_value_set_member(set, 0, &size);
  EXPECT_EQ(std::string(member, size), "\xD0\x9A");
  member = vellox_value_set_member(set, 1, &size);
  EXPECT_EQ(std::string(member, size), "ok");
  // An options struct of the size before the field: names as stored.
  o.size = offsetof(vellox_options, names_utf8);
  // names_utf8 is still 1 in the struct, but the size now ends before it, so the field has to be
  // ignored and the class keeps its byte CA.
  const Form stored(vellox_form_read(bytes.data(), bytes.size(), &o));
  class_name = vellox_object_class(vellox_form_root(stored.get()), &size);
  EXPECT_EQ(std::string(class_name, size), "T\xCA");
}

TEST(Tree, AFormThatDoesNotReadHasItsErrorAndNoTree) {
  // A null text means that some error is required but its wording is left open. In "2:8" the line
  // and column count from 1: after two blanks, "Left" and a blank, 192 starts in column 8.
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"cut short", Sample("About.dfm").substr(0, 40),
       "Stream read error (EReadError)"},
      {"a text with a syntax error",
       "object F: TForm1\r\n  Left 192\r\nend\r\n",
       "2:8: expected '=' after the property name"},
      {"no bytes", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Form form = Read(c.bytes);
    // A failed read still returns a form, since that is what holds the error.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(vellox_form_ok(form.get()), 0);
    EXPECT_EQ(vellox_form_root(form.get()), nullptr);
    const vellox_error* e = vellox_form_get_error(form.get());
    ASSERT_NE(e, nullptr);
    if (c.text != nullptr) {
      EXPECT_STREQ(vellox_error_text(e), c.text);
    }
  }
  const Form data_null(vellox_form_read(nullptr, 0, nullptr));
  EXPECT_EQ(vellox_form_ok(data_null.get()), 0);
}

// Nesting a million deep reads as the programs read it, without the call
// stack, both in values and in objects.
TEST(Tree, AMillionDeepIsReadWithoutTheCallStack) {
  constexpr std::size_t kDepth = 1000000;
  FormBuilder lists;
  lists.Header().Signature().Object("TForm1", "F").Property("P");
  // Each list is the single item of the one around it, and the innermost stays empty.
  for (std::size_t i = 0; i < kDepth; ++i) lists.BeginList();
  for (std::size_t i = 0; i < kDepth; ++i) lists.End();
  lists.End().End();
  {
    // The inner scope frees this form before the second deep one is built, so both trees are not
    // held at once. Freeing it also has to cope with the full depth.
    const Form form = Read(Bytes(lists));
    ASSERT_EQ(vellox_form_ok(form.get()), 1)
        << vellox_error_text(vellox_form_get_error(form.get()));
    const vellox_value* v =
        vellox_object_property_value(vellox_form_root(form.get()), 0);
    std::size_t depth = 0;
    // Stops at the innermost list, whose count is 0, after one step fewer than there are lists;
    // hence the depth + 1 below.
    for (; vellox_value_count(v) == 1; ++depth)
      v = vellox_value_list_item(v, 0);
    EXPECT_EQ(depth + 1, kDepth);
    EXPECT_EQ(vellox_value_get_kind(v), VELLOX_VALUE_LIST);
  }
  FormBuilder objects;
  objects.Header().Signature();
  // This End closes the property list and leaves the children open, so the next object becomes a
  // child of this one. The loop after it closes the million lists of children.
  for (std::size_t i = 0; i < kDepth; ++i) objects.Object("T", "").End();
  for (std::size_t i = 0; i < kDepth; ++i) objects.End();
  const Form form = Read(Bytes(objects));
  ASSERT_EQ(vellox_form_ok(form.get()), 1)
      << vellox_error_text(vellox_form_get_error(form.get()));
  const vellox_object* o = vellox_form_root(form.get());
  // Starts at 1 to count the root, so here the depth equals the number of objects without a
  // correction.
  std::size_t depth = 1;
  for (; vellox_object_child_count(o) == 1; ++depth) {
    o = vellox_object_child(o, 0);
  }
  EXPECT_EQ(depth, kDepth);
}

}  // namespace
}  // namespace vellox
