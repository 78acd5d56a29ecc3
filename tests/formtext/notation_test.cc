/*
 * Checks which notation NotationOf reports from the first bytes of a form's data: binary with a
 * resource header, binary from the signature on, another resource, text, or neither. A table runs
 * short inputs through it and sets near misses beside the inputs that count, such as a header cut
 * by one byte. A second test builds a binary form whose names read like text and expects the
 * header to decide.
 */
#include "formtext/notation.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

// The text keywords match in any mix of cases but need a blank or a tab right after them:
// "object\tForm1" is text, while "object\r\nForm1", "objects Form1" and a bare "object" are
// neither.
TEST(NotationOf, TellsEachNotationFromTheFirstBytes) {
  struct Case {
    const char* name;
    // A plain literal turned into a string ends at its first zero byte, so the header cases pass a
    // length: 10 is 3 bytes up to the name, 6 for TFORM1 and the closing zero.
    std::string bytes;
    Notation notation;
  } cases[] = {
      {"header", std::string("\xFF\x0A\x00TFORM1\x00", 10), Notation::kBinary},
      {"header alone", std::string("\xFF\x0A\x00", 3), Notation::kBinary},
      {"header cut short", "\xFF\x0A", Notation::kOtherResource},
      {"marker alone", "\xFF", Notation::kOtherResource},
      {"other resource type", std::string("\xFF\x0B\x00", 3),
       Notation::kOtherResource},
      {"type with a high byte", "\xFF\x0A\x01", Notation::kOtherResource},
      {"type 10 after a line-end conversion", "\xFF\r\n\x00",
       Notation::kOtherResource},
      {"signature without header", std::string("TPF0\x06TForm1\x01") + "A",
       Notation::kHeaderlessBinary},
      {"signature alone", "TPF0", Notation::kHeaderlessBinary},
      {"signature cut short", "TPF", Notation::kNeither},
      {"object", "object Form1: TForm1\r\n", Notation::kText},
      {"upper case", "OBJECT Form1: TForm1\r\n", Notation::kText},
      {"inherited, mixed case", "Inherited Form1: TForm1\r\n", Notation::kText},
      {"inline", "inline Frame1: TFrame1\r\n", Notation::kText},
      {"tab after keyword", "object\tForm1: TForm1", Notation::kText},
      {"mark, blanks and line ends first",
       "\xEF\xBB\xBF \t\r\n\n  object Form1: TForm1", Notation::kText},
      {"keyword at the very end", "object", Notation::kNeither},
      {"line end after keyword", "object\r\nForm1: TForm1", Notation::kNeither},
      {"longer word", "objects Form1", Notation::kNeither},
      {"no blank", "objectForm1", Notation::kNeither},
      {"other word", "begin Form1", Notation::kNeither},
      {"empty", "", Notation::kNeither},
      {"only blanks", " \r\n\t", Notation::kNeither},
      {"mark only", "\xEF\xBB\xBF", Notation::kNeither},
      {"mark cut short", "\xEF\xBB object Form1", Notation::kNeither},
      {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBFobject Form1", Notation::kNeither},
      {"other control byte first", "\x0C object Form1", Notation::kNeither},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NotationOf(c.bytes), c.notation);
  }
}

TEST(NotationOf, BinaryFormWithATextLikeNameIsBinary) {
  // The resource header's name is the form's class; one spelled like the
  // text's first line must not make the form text.
  testing::FormBuilder b;
  b.Header("OBJECT X").Signature().Object("object X", "X").End().End();
  const std::string bytes(b.Bytes().begin(), b.Bytes().end());
  EXPECT_EQ(NotationOf(bytes), Notation::kBinary);
}

}  // namespace
}  // namespace vellox::formtext
