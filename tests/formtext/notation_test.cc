/*
 * Checks the two predicates that tell a form's notation from its leading bytes, using tables of
 * inputs and expected answers. IsTextNotation passes over one whole mark, then blanks and line
 * ends, before it wants a keyword. The two are not complements: empty input and a TPF0 signature
 * without a header are refused by both.
 */
#include "formtext/notation.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

// A line end may stand before the keyword but not right after it, where only a space or tab will
// do.
TEST(IsTextNotation, FirstKeywordAfterMarkAndBlanksFollowedByABlank) {
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
  } cases[] = {
      {"object", "object Form1: TForm1\r\n", true},
      {"upper case", "OBJECT Form1: TForm1\r\n", true},
      {"inherited, mixed case", "Inherited Form1: TForm1\r\n", true},
      {"inline", "inline Frame1: TFrame1\r\n", true},
      {"tab after keyword", "object\tForm1: TForm1", true},
      {"mark, blanks and line ends first",
       "\xEF\xBB\xBF \t\r\n\n  object Form1: TForm1", true},
      {"keyword at the very end", "object", false},
      {"line end after keyword", "object\r\nForm1: TForm1", false},
      {"longer word", "objects Form1", false},
      {"no blank", "objectForm1", false},
      {"other word", "begin Form1", false},
      {"empty", "", false},
      {"only blanks", " \r\n\t", false},
      {"mark only", "\xEF\xBB\xBF", false},
      {"mark cut short", "\xEF\xBB object Form1", false},
      {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBFobject Form1", false},
      {"other control byte first", "\x0C object Form1", false},
      {"signature", "TPF0\x06TForm1\x05Form1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsTextNotation(c.bytes), c.text);
  }
}

TEST(IsTextNotation, BinaryFormWithATextLikeNameIsBinary) {
  // The resource header's name is the form's class; one spelled like the
  // text's first line must not make the form text.
  testing::FormBuilder b;
  b.Header("OBJECT X").Signature().Object("object X", "X").End().End();
  // Copying by iterators keeps zero bytes, which a C string would end at.
  const std::string bytes(b.Bytes().begin(), b.Bytes().end());
  EXPECT_FALSE(IsTextNotation(bytes));
}

TEST(IsBinaryNotation, OnlyTheResourceHeader) {
  struct Case {
    const char* name;
    // Explicit lengths keep the zero bytes: from the bare literal, "\xFF\x0A\x00" would shrink to
    // two bytes and equal the header cut short. The signature's literal is split before "A"
    // because \x01A would be read as one escape.
    std::string bytes;
    bool binary;
  } cases[] = {
      {"header", std::string("\xFF\x0A\x00TFORM1\x00", 10), true},
      {"header alone", std::string("\xFF\x0A\x00", 3), true},
      {"header cut short", "\xFF\x0A", false},
      {"other resource type", std::string("\xFF\x0B\x00", 3), false},
      {"signature without header", "TPF0\x06TForm1\x01" "A", false},
      {"text", "object A: T\r\nend\r\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsBinaryNotation(c.bytes), c.binary);
  }
}

}  // namespace
}  // namespace vellox::formtext
