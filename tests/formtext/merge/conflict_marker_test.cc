/*
 * Feeds short form texts to the compiler and checks the place and message of the error when a
 * merge conflict marker is left in them. Failure() turns the thrown EParserError into one string,
 * so a row of the table is a text and a single expected value. The last two rows hold the limits:
 * two marker characters at the start of a line, or seven inside a line, give the ordinary error of
 * that place.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "formtext/to_binary/form_compiler.h"

namespace vellox::formtext {
namespace {

// Where a text fails to compile: "LINE:COLUMN: message".
std::string Failure(const std::string& text) {
  OutputBuffer out;
  try {
    CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                    text.size(), out);
  } catch (const EParserError& e) {
    return std::to_string(e.Line()) + ":" + std::to_string(e.Column()) + ": " +
           e.Message();
  }
  // Reached when nothing was thrown. No row expects it, so a text that compiles shows up as a
  // plain mismatch.
  return "compiled";
}

// Lines and columns count from 1: in "  P <<<<<<< 1" two spaces, P and a space come first, so the
// error is at 2:5.
TEST(CompileFormText, ConflictMarkersLeftAreNamedWhereverTheyStand) {
  struct Case {
    const char* name;
    std::string text;
    std::string failure;
  } cases[] = {
      {"around a property",
       "object A: T\r\n"
       "<<<<<<< ours\r\n"
       "  P = 1\r\n"
       "=======\r\n"
       "  P = 2\r\n"
       ">>>>>>> theirs\r\n"
       "end\r\n",
       "2:1: unresolved conflict marker"},
      {"the base part, at the marker size git was given",
       "object A: T\r\n"
       "  P = 1\r\n"
       "||||||||||\r\n"
       "end\r\n",
       "3:1: unresolved conflict marker"},
      {"where a value of a list may start",
       "object A: T\r\n"
       "  P = (\r\n"
       "<<< ours\r\n"
       "    1)\r\n"
       "end\r\n",
       "3:1: unresolved conflict marker"},
      {"where a collection may close",
       "object A: T\r\n"
       "  P = <\r\n"
       "    item\r\n"
       "    end\r\n"
       ">>>>>>> theirs\r\n"
       "end\r\n",
       "5:1: unresolved conflict marker"},
      {"the line after a value expected on the next line",
       "object A: T\r\n"
       "  P =\r\n"
       "=======\r\n"
       "end\r\n",
       "3:1: unresolved conflict marker"},
      {"LF line ends", "object A: T\n  P = 1\n=======\nend\n",
       "3:1: unresolved conflict marker"},
      {"two of a marker's characters are not one",
       "object A: T\r\n"
       "== x\r\n"
       "end\r\n",
       "2:1: expected a property, an object or 'end'"},
      {"a marker's characters inside a line are not one",
       "object A: T\r\n"
       "  P <<<<<<< 1\r\n"
       "end\r\n",
       "2:5: expected '=' after the property name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Failure(c.text), c.failure);
  }
}

}  // namespace
}  // namespace vellox::formtext
