/*
 * Checks the conversion of binary forms to text by building forms piece by piece and comparing the
 * output, or the exception raised, with what is expected. A FormBuilder collects header,
 * signature, object records and values in stream order, and Convert passes its bytes through
 * ConvertFormBytes into a fresh output stream. Tables of lambdas append the varying part of a
 * form, and a loop wraps it in the common part. One rich form and its text are kept as a pair and
 * serve the repetition, text limit, truncation and stream tests. The last tests enter through
 * ConvertFormResource, which reads a stream instead of a buffer and so has to cope with positions,
 * short reads and misleading sizes.
 */
#include "formtext/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/streams.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

using testing::ExpectThrow;
using testing::FormBuilder;

// Builds a new output stream per call, so no text carries over between cases, and copies the view
// into a string because the stream ends with the call. Exceptions pass through to the caller,
// which the failure tests rely on.
std::string Convert(const std::vector<std::uint8_t>& bytes) {
  TMemoryStream out;
  ConvertFormBytes(bytes.data(), bytes.size(), out, SingleByteCodePage());
  return std::string(out.View());
}

// Gives a builder that is ready for the root object or its prefix. Tests of the header itself
// start from an empty FormBuilder instead, since nothing written here can be taken back.
FormBuilder Form() {
  FormBuilder b;
  b.Header().Signature();
  return b;
}

// The lambda appends exactly one value, and the text is what follows "P = " when the property is
// at level 1, without the closing line break. Lines after the first therefore carry their level 1
// blanks, four for the items of a list.
struct ValueCase {
  const char* name;
  std::function<void(FormBuilder&)> value;
  std::string text;
};

// The text of a value whose property is deeper by extra levels: every line
// after the first has 2 * extra more blanks.
std::string Deeper(const std::string& text, std::size_t extra) {
  // With extra = 16, "(\r\n    'a')" gets 32 blanks after its '\n', so 'a' moves from column 4 to
  // column 36. A text of one line comes back unchanged. A text that ended in a line break would
  // gain trailing blanks, so the case texts end without one.
  std::string deeper;
  for (char c : text) {
    deeper += c;
    if (c == '\n') deeper.append(2 * extra, ' ');
  }
  return deeper;
}

// Each value as the one property of a root object, so it sits at level 1,
// and again at level 17, deeper than where lines are written in place.
TEST(ConvertForm, EveryValueKind) {
  // 64 characters are the longest string these cases keep on the property's line. With one more,
  // the value starts on a new line and is split into a piece of 64 and a piece of 1, joined by "
  // +".
  const std::string a64(64, 'a');
  // The lambdas run twice, on two different builders, so they must not keep state between calls.
  // Those that capture do so by reference, which holds because the strings outlive the table. The
  // smallest integers are written as -max - 1 because the positive literal would not fit the type
  // before the minus is applied.
  const ValueCase cases[] = {
      {"null", [](FormBuilder& b) { b.Null(); }, "Null"},
      {"-1 in one byte", [](FormBuilder& b) { b.Int8(-1); }, "-1"},
      {"-1 in two bytes", [](FormBuilder& b) { b.Int16(-1); }, "-1"},
      {"-1 in four bytes", [](FormBuilder& b) { b.Int32(-1); }, "-1"},
      {"largest one-byte", [](FormBuilder& b) { b.Int8(127); }, "127"},
      {"smallest two-byte", [](FormBuilder& b) { b.Int16(-32768); }, "-32768"},
      {"largest four-byte", [](FormBuilder& b) { b.Int32(2147483647); },
       "2147483647"},
      {"smallest four-byte", [](FormBuilder& b) { b.Int32(-2147483647 - 1); },
       "-2147483648"},
      {"smallest eight-byte",
       [](FormBuilder& b) { b.Int64(-9223372036854775807LL - 1); },
       "-9223372036854775808"},
      {"eight-byte beyond 32 bits", [](FormBuilder& b) { b.Int64(5000000000); },
       "5000000000"},
      {"zero", [](FormBuilder& b) { b.Int8(0); }, "0"},
      {"identifier", [](FormBuilder& b) { b.Ident("alClient"); }, "alClient"},
      {"false", [](FormBuilder& b) { b.Bool(false); }, "False"},
      {"true", [](FormBuilder& b) { b.Bool(true); }, "True"},
      {"nil", [](FormBuilder& b) { b.Nil(); }, "nil"},
      {"string", [](FormBuilder& b) { b.String("abc"); }, "'abc'"},
      {"empty string", [](FormBuilder& b) { b.String(""); }, "''"},
      {"string of 64 characters", [&](FormBuilder& b) { b.String(a64); },
       "'" + a64 + "'"},
      {"string of 65 characters", [&](FormBuilder& b) { b.String(a64 + "b"); },
       "\r\n    '" + a64 + "' +\r\n    'b'"},
      {"string with a quote and a control character",
       [](FormBuilder& b) { b.String("it's\t"); }, "'it'#39's'#9"},
      {"identifier of 40 characters",
       [](FormBuilder& b) {
         b.Ident("Forty_characters_long_identifier_ABCDEFG");
       },
       "Forty_characters_long_identifier_ABCDEFG"},
      {"long string", [](FormBuilder& b) { b.LongString("it's"); },
       "'it'#39's'"},
      {"empty long string", [](FormBuilder& b) { b.LongString(""); }, "''"},
      {"long string of 65 characters",
       [&](FormBuilder& b) { b.LongString(a64 + "b"); },
       "\r\n    '" + a64 + "' +\r\n    'b'"},
      {"wide string", [](FormBuilder& b) { b.WideString(u"\u00E9\u20AC"); },
       "'\xE9'#8364"},
      {"binary data",
       [](FormBuilder& b) {
         // Bytes become pairs of upper-case hex digits in input order. So few stay on the
         // property's line; the longer blocks further down begin on a line of their own.
         b.Binary({0x01, 0x02, 0xFF});
       },
       "{0102FF}"},
      {"binary count 0", [](FormBuilder& b) { b.Tag(10).I32(0); }, "{}"},
      {"negative binary count reads nothing more",
       [](FormBuilder& b) { b.Tag(10).I32(-5); }, "{}"},
      {"empty set", [](FormBuilder& b) { b.Set({}); }, "[]"},
      {"set of two",
       [](FormBuilder& b) {
         b.Set({"a", "b"});
       },
       "[a, b]"},
      {"set of a long and a short name",
       [](FormBuilder& b) {
         b.Set({"fsStrikeOutAndEverythingElseThatCanBeSet", "x"});
       },
       "[fsStrikeOutAndEverythingElseThatCanBeSet, x]"},
      {"extended 192",
       [](FormBuilder& b) { b.Extended(false, 0x4006, 0xC000000000000000u); },
       "192"},
      {"single nearest to 0.1", [](FormBuilder& b) { b.Single(0x3DCCCCCD); },
       "0.100000001490116s"},
      {"currency 1.5", [](FormBuilder& b) { b.Currency(15000); }, "15000c"},
      {"currency 0", [](FormBuilder& b) { b.Currency(0); }, "0c"},
      {"currency of 15 digits",
       [](FormBuilder& b) { b.Currency(-999999999999999); },
       "-999999999999999c"},
      {"currency of 16 digits",
       [](FormBuilder& b) { b.Currency(-1000000000000000); }, "-1E15c"},
      {"date 1.5", [](FormBuilder& b) { b.Date(0x3FF8000000000000u); }, "1.5d"},
      {"empty list", [](FormBuilder& b) { b.BeginList().End(); }, "()"},
      {"list of two strings",
       [](FormBuilder& b) { b.BeginList().String("a").String("b").End(); },
       "(\r\n    'a'\r\n    'b')"},
      {"lists in a list",
       [](FormBuilder& b) {
         // The three ends close the innermost, middle and outer list in that order. In the text
         // the brackets pile up as ")))" behind the last item, because a closing bracket gets no
         // line of its own.
         b.BeginList().BeginList().Int8(1).BeginList().End().End().End();
       },
       "(\r\n    (\r\n      1\r\n      ()))"},
      {"empty collection", [](FormBuilder& b) { b.BeginCollection().End(); },
       "<>"},
      {"collection, second item with index 1",
       [](FormBuilder& b) {
         // An item is a property list opened by BeginList, and an integer in front of it is its
         // index. The first item has none and prints as plain "item"; the second has 1 and prints
         // as "item [1]". The last End closes the collection, whose ">" joins the "end" of the
         // last item.
         b.BeginCollection();
         b.BeginList().Property("A").Int8(1).End();
         b.Int8(1).BeginList().Property("A").Int8(2).End();
         b.End();
       },
       "<\r\n    item\r\n      A = 1\r\n    end\r\n"
       "    item [1]\r\n      A = 2\r\n    end>"},
      {"item indexes of two and four bytes",
       [](FormBuilder& b) {
         // The index is signed and may come in different widths: FFFF in two bytes prints as -1,
         // and 70000 needs the four-byte form because it is beyond 16 bits.
         b.BeginCollection();
         b.Int16(-1).BeginList().End();
         b.Int32(70000).BeginList().End();
         b.End();
       },
       "<\r\n    item [-1]\r\n    end\r\n    item [70000]\r\n    end>"},
      {"list in a collection item",
       [](FormBuilder& b) {
         // The End after the 5 closes the list, and the two after it close the item and then the
         // collection. The list's own item is indented from the property L inside the item, not
         // from P.
         b.BeginCollection().BeginList();
         b.Property("L").BeginList().Int8(5).End();
         b.End().End();
       },
       "<\r\n    item\r\n      L = (\r\n        5)\r\n    end>"},
      {"collection in a list",
       [](FormBuilder& b) {
         // The ends close item, collection and list. The item has no properties, yet "item" and
         // "end" still take separate lines, and both closing marks follow on the line of that
         // "end".
         b.BeginList().BeginCollection().BeginList().End().End().End();
       },
       "(\r\n    <\r\n      item\r\n      end>)"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b = Form();
    // Object leaves the property list open, so the value lands directly behind the name P. Of the
    // two ends after it, the first closes the property list and the second the list of children.
    b.Object("TForm1", "Form1").Property("P");
    c.value(b);
    b.End().End();
    EXPECT_EQ(Convert(b.Bytes()),
              "object Form1: TForm1\r\n  P = " + c.text + "\r\nend\r\n");

    // The property of the innermost object is at level 17, one deeper than the object at level 16.
    // The loop below therefore runs to kDepth inclusive and opens 17 objects.
    constexpr std::size_t kDepth = 16;
    FormBuilder deep = Form();
    std::string head, tail;
    for (std::size_t level = 0; level <= kDepth; ++level) {
      deep.Object("TPanel", "P" + std::to_string(level));
      // An outer object must close its property list before the next object can follow as its
      // child. The innermost one keeps its list open, since P is still to be added.
      if (level < kDepth) deep.End();
      head += std::string(2 * level, ' ') + "object P" + std::to_string(level) +
              ": TPanel\r\n";
      // Objects close from the inside out, so each "end" line goes in front of those collected so
      // far, while the opening lines are added at the back.
      tail = std::string(2 * level, ' ') + "end\r\n" + tail;
    }
    deep.Property("P");
    c.value(deep);
    deep.End().End();
    for (std::size_t level = 0; level < kDepth; ++level) deep.End().End();
    // 2 * 17 = 34 blanks precede "P". Only the later lines of the value go through Deeper, which
    // adds 2 * 16 = 32 blanks to the four they already have.
    const std::string blanks(2 * (kDepth + 1), ' ');
    EXPECT_EQ(Convert(deep.Bytes()),
              head + blanks + "P = " + Deeper(c.text, kDepth) + "\r\n" + tail);
  }
}

// Numbers of different kinds whose payloads share their bits, and numbers
// that come again, each get their own text.
TEST(ConvertForm, RepeatedNumbersOfEveryKind) {
  // A, B and C alternate two kinds over the same 32 bits: 3F800000 is 1 as a single but 1065353216
  // as a currency integer. Text reused for equal bits without regard to the kind would make B or C
  // wrong.
  FormBuilder b = Form();
  b.Object("TForm1", "Form1");
  b.Property("A").Single(0x3F800000);
  b.Property("B").Currency(0x3F800000);
  b.Property("C").Single(0x3F800000);
  // The same idea with 64 bits: 3FF0000000000000 is 1 as a double, but as a currency integer it is
  // 4607182418800017408, printed with 15 significant digits as 4.60718241880002E18.
  b.Property("D").Date(0x3FF0000000000000u);
  b.Property("E").Currency(0x3FF0000000000000);
  b.Property("F").Extended(false, 0x3FFF, 0x8000000000000000u);
  b.Property("G").Extended(false, 0x4000, 0x8000000000000000u);
  b.Property("H").Date(0x8000000000000000u);
  b.Property("I").Extended(false, 0x3FFF, 0x8000000000000000u);
  b.End().End();
  EXPECT_EQ(Convert(b.Bytes()),
            "object Form1: TForm1\r\n"
            "  A = 1s\r\n"
            "  B = 1065353216c\r\n"
            "  C = 1s\r\n"
            "  D = 1d\r\n"
            "  E = 4.60718241880002E18c\r\n"
            "  F = 1\r\n"
            "  G = 2\r\n"
            "  H = 0d\r\n"
            "  I = 1\r\n"
            "end\r\n");
}

TEST(ConvertForm, SmallFormGivesFortyOneBytes) {
  // The form is spelled out as raw bytes, so this test does not depend on how the builder encodes
  // objects and values. FF and the little-endian 000A open the header, followed by the
  // zero-terminated name, two bytes of flags and four of size.
  FormBuilder b;
  b.U8(0xFF).U8(0x0A).U8(0x00).Raw("TFORM1").U8(0x00).U8(0x30).U8(0x10);
  b.U8(0x00).U8(0x00).U8(0x00).U8(0x00).Raw("TPF0");
  // Names carry their length in front, and the class comes before the object's name, the reverse
  // of the text.
  b.U8(0x06).Raw("TForm1").U8(0x05).Raw("Form1");
  // Tag 3 announces a two-byte integer with the low byte first, so C0 00 is 192. The last two zero
  // bytes end the properties and the children.
  b.U8(0x04).Raw("Left").U8(0x03).U8(0xC0).U8(0x00).U8(0x00).U8(0x00);
  const std::string text = Convert(b.Bytes());
  EXPECT_EQ(text, "object Form1: TForm1\r\n  Left = 192\r\nend\r\n");
  // The three lines take 22, 14 and 5 bytes with their line breaks, 41 together.
  EXPECT_EQ(text.size(), 41u);
}

struct FormCase {
  const char* name;
  std::function<void(FormBuilder&)> body;  // everything after the signature
  std::string text;
};

TEST(ConvertForm, ObjectRecords) {
  // The prefix is a set of bits: 1 gives "inherited", 2 says that a child position follows, and 4
  // gives "inline". With both 1 and 4 set, as in 5, only "inherited" is printed.
  const FormCase cases[] = {
      {"no properties, no children",
       [](FormBuilder& b) { b.Object("TForm1", "Form1").End().End(); },
       "object Form1: TForm1\r\nend\r\n"},
      {"empty name", [](FormBuilder& b) { b.Object("TForm1", "").End().End(); },
       "object TForm1\r\nend\r\n"},
      {"inherited with child position",
       [](FormBuilder& b) {
         // 3 is 1 + 2, so the line begins with "inherited" and the integer after the prefix is the
         // position. It is read before the names but printed behind them in brackets.
         b.Prefix(3).Int8(2).Object("TPanel", "Panel1").End().End();
       },
       "inherited Panel1: TPanel [2]\r\nend\r\n"},
      {"inherited",
       [](FormBuilder& b) { b.Prefix(1).Object("T", "A").End().End(); },
       "inherited A: T\r\nend\r\n"},
      {"inline",
       [](FormBuilder& b) { b.Prefix(4).Object("T", "A").End().End(); },
       "inline A: T\r\nend\r\n"},
      {"inherited wins over inline",
       [](FormBuilder& b) { b.Prefix(5).Object("T", "A").End().End(); },
       "inherited A: T\r\nend\r\n"},
      {"flag 8 has no effect",
       [](FormBuilder& b) { b.Prefix(8).Object("T", "A").End().End(); },
       "object A: T\r\nend\r\n"},
      {"prefix without flags",
       [](FormBuilder& b) { b.Prefix(0).Object("T", "A").End().End(); },
       "object A: T\r\nend\r\n"},
      {"child position in two bytes",
       [](FormBuilder& b) {
         // 6 is 4 + 2: inline with a position. The two-byte integer is signed, so FFFF prints as
         // [-1].
         b.Prefix(6).Int16(-1).Object("T", "A").End().End();
       },
       "inline A: T [-1]\r\nend\r\n"},
      {"child position in four bytes",
       [](FormBuilder& b) {
         // A is 8 + 2, which shows that the bit without effect does not disturb the position that
         // follows.
         b.Prefix(0xA).Int32(100000).Object("T", "A").End().End();
       },
       "object A: T [100000]\r\nend\r\n"},
      {"children nest one level deeper",
       [](FormBuilder& b) {
         // The End here closes only the properties of Form1, so the objects that follow become its
         // children. B is complete within its line; the single End after it closes the children of
         // A, which makes C a sibling of A and not of B.
         b.Object("TForm1", "Form1").Property("Caption").String("x").End();
         b.Object("TA", "A").End();
         b.Object("TB", "B").Property("Tag").Int8(1).End().End();
         b.End();
         b.Object("TC", "C").End().End();
         b.End();
       },
       "object Form1: TForm1\r\n  Caption = 'x'\r\n  object A: TA\r\n"
       "    object B: TB\r\n      Tag = 1\r\n    end\r\n  end\r\n"
       "  object C: TC\r\n  end\r\nend\r\n"},
      {"bytes after the root object are ignored",
       [](FormBuilder& b) {
         // Reading stops at the End that closes the root's children, so what follows need not be
         // valid. The blank after \xFF also ends the hex escape.
         b.Object("T", "A").End().End().Raw("\x01\xFF junk");
       },
       "object A: T\r\nend\r\n"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b = Form();
    c.body(b);
    EXPECT_EQ(Convert(b.Bytes()), c.text);
  }
}

TEST(ConvertForm, ResourceHeaders) {
  // 76 bytes is the longest name accepted; the failure table has the same name with one byte more.
  const std::string name76(76, 'N');
  struct HeaderCase {
    const char* name;
    std::function<void(FormBuilder&)> header;
  };
  const HeaderCase cases[] = {
      {"empty name",
       [](FormBuilder& b) { b.U8(0xFF).U16(10).U8(0).U16(0).U32(0); }},
      {"flags and size are not checked",
       [](FormBuilder& b) {
         // The size of 7 is less than what follows the header, and the form still converts in
         // full: its end is found from the records, not from this field.
         b.U8(0xFF).U16(10).Raw("X").U8(0).U16(0xFFFF).U32(7);
       }},
      {"76-byte name",
       [&](FormBuilder& b) {
         b.U8(0xFF).U16(10).Raw(name76).U8(0).U16(0).U32(0);
       }},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b;
    c.header(b);
    b.Signature().Object("T", "A").End().End();
    EXPECT_EQ(Convert(b.Bytes()), "object A: T\r\nend\r\n");
  }
}

// ExpectThrow takes the exception type as a template argument, which a table cannot hold, so this
// stands for it until the loop picks the call. A header refused at its start or for its name gives
// EInvalidImage; input that ends too early after that, or is wrong further on, gives EReadError.
enum class Raised { kInvalidImage, kReadError };

struct FailureCase {
  const char* name;
  // When false, the case starts from an empty builder and has to write its own header, or leave it
  // out.
  bool after_signature;  // the bytes follow a valid header and signature
  std::function<void(FormBuilder&)> bytes;
  Raised raised;
  const char* message;
};

TEST(ConvertForm, Failures) {
  // On its own behind the three leading bytes, this name makes an input of 1 + 2 + 76 = 79 bytes
  // that stops where the terminating zero belongs. That is a read error, whereas a 77th name byte
  // is an invalid image.
  const std::string name76(76, 'N');
  const FailureCase cases[] = {
      {"empty input", false, [](FormBuilder&) {}, Raised::kInvalidImage,
       kInvalidStreamFormat},
      {"one byte", false, [](FormBuilder& b) { b.U8(0xFF); },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"two bytes that start a header", false,
       [](FormBuilder& b) { b.U8(0xFF).U8(10); }, Raised::kInvalidImage,
       kInvalidStreamFormat},
      {"first byte not FF", false,
       [](FormBuilder& b) {
         b.U8(0xFE).U16(10).U8(0).U16(0).U32(0).Signature();
       },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"resource type 11", false,
       [](FormBuilder& b) {
         b.U8(0xFF).U16(11).U8(0).U16(0).U32(0).Signature();
       },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"resource type with a high byte", false,
       [](FormBuilder& b) {
         // The low byte is 0A, the accepted type 10, so the case fails only if both bytes are
         // compared.
         b.U8(0xFF).U16(0x010A).U8(0).U16(0).U32(0).Signature();
       },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"name longer than 76 bytes", false,
       [&](FormBuilder& b) {
         // A complete form follows, so the length of the name, 77 bytes, is the only reason left
         // for refusing this input.
         b.U8(0xFF).U16(10).Raw(name76).Raw("X").U8(0).U16(0).U32(0);
         b.Signature().Object("T", "A").End().End();
       },
       Raised::kInvalidImage, kInvalidStreamFormat},
      {"76-byte name in a file of 79 bytes", false,
       [&](FormBuilder& b) { b.U8(0xFF).U16(10).Raw(name76); },
       Raised::kReadError, kStreamReadError},
      {"header of three bytes", false,
       [](FormBuilder& b) { b.U8(0xFF).U16(10); }, Raised::kReadError,
       kStreamReadError},
      {"wrong signature", false, [](FormBuilder& b) { b.Header().Raw("TPF1"); },
       Raised::kReadError, kInvalidStreamFormat},
      {"cut signature", false, [](FormBuilder& b) { b.Header().Raw("TP"); },
       Raised::kReadError, kStreamReadError},
      {"tag 20", true,
       [](FormBuilder& b) { b.Object("T", "A").Property("P").Tag(20); },
       Raised::kReadError, kInvalidPropertyValue},
      {"tag 128", true,
       [](FormBuilder& b) { b.Object("T", "A").Property("P").Tag(128); },
       Raised::kReadError, kInvalidPropertyValue},
      {"tag 255", true,
       [](FormBuilder& b) { b.Object("T", "A").Property("P").Tag(255); },
       Raised::kReadError, kInvalidPropertyValue},
      {"child position that is a string", true,
       [](FormBuilder& b) { b.Prefix(2).String("x").Object("T", "A"); },
       Raised::kReadError, kInvalidPropertyValue},
      {"child position of eight bytes", true,
       [](FormBuilder& b) { b.Prefix(2).Int64(1).Object("T", "A"); },
       Raised::kReadError, kInvalidPropertyValue},
      {"collection item not opened by tag 1", true,
       [](FormBuilder& b) {
         b.Object("T", "A").Property("P").BeginCollection();
         // Int8(0) is taken as the item's index. The next value is the number 1 behind an integer
         // tag, which is not the same as tag 1, so no item is opened.
         b.Int8(0).Int8(1).End().End();
       },
       Raised::kReadError, kInvalidPropertyValue},
      {"collection item opened by a string", true,
       [](FormBuilder& b) {
         // A string is neither an index nor the start of an item, so it is refused at its tag.
         b.Object("T", "A").Property("P").BeginCollection().String("x").End();
       },
       Raised::kReadError, kInvalidPropertyValue},
      {"binary count of 2 GB in a short input", true,
       [](FormBuilder& b) {
         // The count claims 2147483647 bytes and 60 are there. The outcome has to be the ordinary
         // read error, not a failure to provide room for the claimed size.
         b.Object("T", "A").Property("P").Tag(10).I32(0x7FFFFFFF);
         b.Raw(std::string(60, '\0'));
       },
       Raised::kReadError, kStreamReadError},
      {"long string of 4 GB", true,
       [](FormBuilder& b) {
         b.Object("T", "A").Property("P").Tag(12).U32(0xFFFFFFFF).Raw("abc");
       },
       Raised::kReadError, kStreamReadError},
      {"wide string whose byte size wraps 32 bits", true,
       [](FormBuilder& b) {
         // The count is in characters of two bytes: 0x80000000 * 2 is 2^32, which is 0 in 32 bits.
         // A size computed that way would pass as an empty string, so the product needs a wider
         // type or a check before it.
         b.Object("T", "A").Property("P").Tag(18).U32(0x80000000);
         b.Raw(std::string(8, 'a'));
       },
       Raised::kReadError, kStreamReadError},
      {"wide string of the largest count", true,
       [](FormBuilder& b) {
         // Doubled, this count is 1FFFFFFFE, which would wrap to FFFFFFFE in 32 bits. The input
         // ends after three bytes, so either size is too large for it.
         b.Object("T", "A").Property("P").Tag(18).U32(0xFFFFFFFF).Raw("abc");
       },
       Raised::kReadError, kStreamReadError},
      {"wide string one byte short", true,
       [](FormBuilder& b) {
         // Two characters need four bytes and three are present, so even the first complete
         // character does not save the value.
         b.Object("T", "A").Property("P").Tag(18).U32(2).Raw("a b");
       },
       Raised::kReadError, kStreamReadError},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormBuilder b = c.after_signature ? Form() : FormBuilder();
    c.bytes(b);
    // The conversion is put off into a lambda so that it runs inside ExpectThrow, while the
    // builder's own calls stay outside and cannot be mistaken for the failure under test.
    const auto run = [&] { Convert(b.Bytes()); };
    if (c.raised == Raised::kInvalidImage) {
      ExpectThrow<EInvalidImage>(run, c.message);
    } else {
      ExpectThrow<EReadError>(run, c.message);
    }
  }
}

// A form with every value kind, a prefix with a child position and nested
// children.
FormBuilder RichForm() {
  // The text in kRichText has to change together with this form, line for line. The form must also
  // end with the End that closes the root: bytes behind it are ignored, so the longest cuts in the
  // truncation test would then convert instead of raising.
  FormBuilder b = Form();
  b.Object("TForm1", "Form1");
  b.Property("N").Null();
  b.Property("I8").Int8(-5);
  b.Property("I16").Int16(1000);
  b.Property("I32").Int32(-70000);
  b.Property("I64").Int64(5000000000);
  b.Property("E").Extended(false, 0x4006, 0xC000000000000000u);
  b.Property("S").String("it's");
  b.Property("Id").Ident("alClient");
  b.Property("F").Bool(false);
  b.Property("T").Bool(true);
  b.Property("B").Binary({0x01, 0x02, 0xFF});
  b.Property("St").Set({"akLeft", "akTop"});
  b.Property("LS").LongString("ab\r\n");
  b.Property("Nl").Nil();
  b.Property("C").BeginCollection();
  // The first item has index 0 and prints as "item [0]", while the second has no index and prints
  // as "item". An index of zero is thus kept apart from a missing one.
  b.Int8(0).BeginList().Property("X").Int8(1).End();
  b.BeginList().Property("Y").String("z").End();
  b.End();
  b.Property("Sg").Single(0x3F000000);
  b.Property("Cu").Currency(15000);
  b.Property("D").Date(0x3FF8000000000000u);
  b.Property("W").WideString(u"\u00E9\u20AC");
  b.Property("L").BeginList().Int8(1).String("a").End();
  // Closes the properties of Form1, so the next record is a child. Panel1 closes its own
  // properties after Caption and then holds Frame1; the last two ends close the children of Panel1
  // and of Form1.
  b.End();
  b.Prefix(3).Int16(2).Object("TPanel", "Panel1");
  b.Property("Caption").String("x").End();
  b.Prefix(4).Object("TFrame1", "Frame1").End().End();
  b.End();
  b.End();
  return b;
}

// In W the first character is written as the single byte E9 of the code page, and the second as
// its number, 20AC hex = 8364. The quote after \xE9 ends the hex escape, so the byte can stand
// inside the literal.
const char kRichText[] =
    "object Form1: TForm1\r\n"
    "  N = Null\r\n"
    "  I8 = -5\r\n"
    "  I16 = 1000\r\n"
    "  I32 = -70000\r\n"
    "  I64 = 5000000000\r\n"
    "  E = 192\r\n"
    "  S = 'it'#39's'\r\n"
    "  Id = alClient\r\n"
    "  F = False\r\n"
    "  T = True\r\n"
    "  B = {0102FF}\r\n"
    "  St = [akLeft, akTop]\r\n"
    "  LS = 'ab'#13#10\r\n"
    "  Nl = nil\r\n"
    "  C = <\r\n"
    "    item [0]\r\n"
    "      X = 1\r\n"
    "    end\r\n"
    "    item\r\n"
    "      Y = 'z'\r\n"
    "    end>\r\n"
    "  Sg = 0.5s\r\n"
    "  Cu = 15000c\r\n"
    "  D = 1.5d\r\n"
    "  W = '\xE9'#8364\r\n"
    "  L = (\r\n"
    "    1\r\n"
    "    'a')\r\n"
    "  inherited Panel1: TPanel [2]\r\n"
    "    Caption = 'x'\r\n"
    "    inline Frame1: TFrame1\r\n"
    "    end\r\n"
    "  end\r\n"
    "end\r\n";

// The second call takes the same bytes, so anything an earlier conversion left behind that affects
// the text would show as a difference.
TEST(ConvertForm, RichFormTwiceGivesTheSameText) {
  const std::vector<std::uint8_t> bytes = RichForm().Bytes();
  EXPECT_EQ(Convert(bytes), kRichText);
  EXPECT_EQ(Convert(bytes), kRichText);
}

// Under a text limit of every size up to the whole text, the conversion
// either fits exactly or fails, keeping a beginning of the text: no layout
// asks for more room than it fills, however near the limit it writes.
TEST(ConvertForm, TextLimitOfEverySize) {
  // 40 bytes fill one hex line of 32 bytes and start another with 8. With a line break and four
  // blanks before both, that is 6 + 64 + 6 + 16 = 92 bytes, the figure the length check at the end
  // uses.
  std::vector<std::uint8_t> data(40);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i);
  }
  const std::string a64(64, 'a');
  // This form has the layouts that spread over several lines: a split string, a hex block and a
  // list. The rich form keeps its strings and binary data on one line.
  FormBuilder lines = Form();
  lines.Object("TForm1", "Form1");
  lines.Property("P").LongString(a64 + "b").Property("Q").Binary(data);
  lines.Property("R").BeginList().String("x").String("y").End();
  lines.End().End();
  const std::string lines_text =
      "object Form1: TForm1\r\n"
      "  P = \r\n    '" +
      a64 +
      "' +\r\n    'b'\r\n"
      "  Q = {\r\n"
      "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
      "\r\n    2021222324252627}\r\n"
      "  R = (\r\n    'x'\r\n    'y')\r\n"
      "end\r\n";
  const struct {
    std::vector<std::uint8_t> form;
    std::string text;
  } cases[] = {{RichForm().Bytes(), kRichText}, {lines.Bytes(), lines_text}};
  for (const auto& c : cases) {
    // The limit runs up to and including the full length, so the last round is the one that must
    // succeed; the rounds before it are at least one byte short.
    for (std::size_t limit = 0; limit <= c.text.size(); ++limit) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      TMemoryStream out(limit);
      if (limit == c.text.size()) {
        ConvertFormBytes(c.form.data(), c.form.size(), out,
                         SingleByteCodePage());
        EXPECT_EQ(out.View(), c.text);
        continue;
      }
      ExpectThrow<EStreamError>(
          [&] {
            ConvertFormBytes(c.form.data(), c.form.size(), out,
                             SingleByteCodePage());
          },
          kMemoryStreamOutOfMemory);
      // Cutting the expected text to the length actually written makes this a test for a correct
      // beginning. It would also hold for an empty output, so the length needs its own check.
      EXPECT_EQ(out.View(), c.text.substr(0, out.Length()));
      // What fits is kept: only the piece that did not fit is missing. The
      // longest piece of these texts is the hex block, 92 bytes in one
      // append.
      EXPECT_GE(out.Length() + 92, limit);
    }
  }
}

TEST(ConvertForm, EveryTruncationRaises) {
  const std::vector<std::uint8_t> form = RichForm().Bytes();
  // The uncut form is left out because it converts. The longest cut lacks only the last End, and
  // even that must raise: the end of the input does not stand in for an end mark.
  for (std::size_t n = 0; n < form.size(); ++n) {
    SCOPED_TRACE("first " + std::to_string(n) + " bytes");
    const std::vector<std::uint8_t> cut(form.begin(), form.begin() + n);
    // A cut never changes what the bytes before it mean, so it always ends
    // in a read past the end; only the header probe needs three bytes first.
    if (n < 3) {
      ExpectThrow<EInvalidImage>([&] { Convert(cut); }, kInvalidStreamFormat);
    } else {
      ExpectThrow<EReadError>([&] { Convert(cut); }, kStreamReadError);
    }
  }
}

// Hands out at most three bytes per Read, as a slow pipe might, and reports
// a size that need not be the true one.
class TricklingStream final : public TStream {
 public:
  // The reported size is stored apart from the bytes, so a case can make it too small, too large
  // or zero without changing what Read delivers.
  TricklingStream(std::vector<std::uint8_t> bytes, std::int64_t reported_size)
      : bytes_(std::move(bytes)), reported_size_(reported_size) {}
  // Returns fewer bytes than asked for while more remain, and 0 only at the end or for a count of
  // 0. A reader that takes a short read for the end would lose the rest of the form.
  std::size_t Read(void* buffer, std::size_t count) override {
    std::size_t n = std::min<std::size_t>({count, 3, bytes_.size() - pos_});
    std::copy_n(bytes_.data() + pos_, n, static_cast<std::uint8_t*>(buffer));
    pos_ += n;
    return n;
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  // Does not move and returns the current position, whatever is asked. The stream can only be read
  // forward, and seeking to the end does not reveal its true length.
  std::int64_t Seek(std::int64_t, SeekOrigin) override {
    return static_cast<std::int64_t>(pos_);
  }
  std::int64_t Size() override { return reported_size_; }
  void SetSize(std::int64_t) override {}

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t reported_size_;
  std::size_t pos_ = 0;
};

// A form whose binary data (100,000 bytes, lines of the bytes 00 to 1F) is
// larger than one read block, and its text.
FormBuilder LargeBinaryForm() {
  // 100000 / 32 = 3125 without remainder, and the values repeat with a period of 32, so the hex
  // lines are full and identical. This lets the expected text be built by repeating one line.
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 100000; ++i)
    data.push_back(static_cast<std::uint8_t>(i % 32));
  FormBuilder b = Form();
  b.Object("T", "A").Property("P").Binary(data).End().End();
  return b;
}

std::string LargeBinaryText() {
  // The opening brace stays on the property's line and the data begins on the next. The closing
  // brace follows the last digits directly, as the final line is not ended before it.
  std::string text = "object A: T\r\n  P = {";
  for (int line = 0; line < 3125; ++line) {
    text +=
        "\r\n    000102030405060708090A0B0C0D0E0F"
        "101112131415161718191A1B1C1D1E1F";
  }
  return text + "}\r\nend\r\n";
}

TEST(ConvertFormResource, ReadsFromTheCurrentPosition) {
  TMemoryStream input;
  input.Write("skip", 4);
  const std::vector<std::uint8_t> form = RichForm().Bytes();
  input.Write(form.data(), form.size());
  // Skips the four bytes written first. A conversion that went back to the start would meet "skip"
  // instead of the header's FF and fail.
  input.SetPosition(4);
  TMemoryStream out;
  ConvertFormResource(input, out, SingleByteCodePage());
  EXPECT_EQ(out.View(), kRichText);
}

TEST(ConvertFormResource, ReadsEverythingWhateverTheSizeSays) {
  const std::vector<std::uint8_t> form = LargeBinaryForm().Bytes();
  const std::int64_t size = static_cast<std::int64_t>(form.size());
  // The reported size can serve as a hint at most: 0 must not mean empty input, a size 70000 too
  // small must not cut the data, and one 5 too large must not cause a read error.
  const struct {
    const char* name;
    std::int64_t reported;
  } cases[] = {
      {"true size", size},
      {"unknown size", 0},
      {"less than there is", size - 70000},
      {"more than there is", size + 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stream per case, since the position of the previous one is at the end and its Seek
    // cannot bring it back.
    TricklingStream input(form, c.reported);
    TMemoryStream out;
    ConvertFormResource(input, out, SingleByteCodePage());
    EXPECT_EQ(out.View(), LargeBinaryText());
  }
}

TEST(ConvertFormResource, AppendsToTheText) {
  TMemoryStream input;
  const std::vector<std::uint8_t> form = RichForm().Bytes();
  input.Write(form.data(), form.size());
  // Writing leaves the position behind the form, so without this step the conversion would find no
  // input.
  input.SetPosition(0);
  TMemoryStream out;
  // The conversion starts writing behind these four bytes. It neither clears the output nor
  // returns to its start, so a caller can collect several texts in one stream.
  out.Write("kept", 4);
  ConvertFormResource(input, out, SingleByteCodePage());
  EXPECT_EQ(out.View(), std::string("kept") + kRichText);
}

}  // namespace
}  // namespace vellox::formtext
