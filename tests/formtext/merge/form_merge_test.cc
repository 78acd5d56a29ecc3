/*
 * Checks the three-way merge of forms on whole results: the merged bytes and the list of
 * conflicts. Merge() reads base, ours and theirs, runs MergeForms() and flattens the outcome into
 * strings. Tables of texts go through ExpectMerges(), which merges a row as text and again as
 * compiled binary. Later tests build binary forms with FormBuilder, where stored tags, code pages,
 * record sizes and cut or broken input matter. The helpers that build such forms close two lists
 * for an object, first its properties and then its children.
 */
#include "formtext/merge/form_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/errors.h"
#include "formtext/binary/binary_layout.h"
#include "formtext/notation.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_binary/parser_messages.h"
#include "formtext/to_text/convert.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

// One merge's outcome as plain strings, so a test can compare it after the output buffer is gone.
// The conflicts keep the order in which MergeForms() gave them, and the tests compare that order
// too.
struct Merged {
  std::string result;
  // "Form1.A Left" for a property, "Form1.A" for a whole object, with what
  // more is said after ", " or ": " ("Form1 Items, items 2 to 3",
  // "Form1.A: moved into P2 and into P3").
  std::vector<std::string> conflicts;
};

// Runs one merge from three byte strings. Each may be text or binary, since FormVersion is given
// just the bytes and tells the notation from them. Nothing is caught here: an exception from
// reading a version or from writing the result reaches the caller, and one test expects such an
// EWriteError. The default marker size of 7 is git's own.
Merged Merge(const std::string& base, const std::string& ours,
             const std::string& theirs, std::size_t marker_size = 7,
             const CodePage& code_page = SingleByteCodePage()) {
  const FormVersion b(base), o(ours), t(theirs);
  OutputBuffer out;
  std::vector<MergeConflict> conflicts;
  // The three versions have one type, so swapping two of them would still compile. The order is
  // base, ours, theirs, and it matters beyond the labels: where the sides order the children
  // differently, ours decides.
  MergeForms(b, o, t, marker_size, code_page, out, conflicts);
  Merged m;
  // The length is passed because a binary form holds zero bytes, at which a plain C string would
  // end.
  m.result.assign(out.Data(), out.Length());
  for (const MergeConflict& c : conflicts) {
    std::string text =
        c.property.empty() ? c.object : c.object + " " + c.property;
    // The parentheses around the choice of separator are needed: + binds tighter than ?:, so
    // without them a conflict of a whole object would get ": " and lose its detail.
    if (!c.detail.empty())
      text += (c.property.empty() ? ": " : ", ") + c.detail;
    m.conflicts.push_back(text);
  }
  return m;
}

// Gives the binary form of a text, the measure for binary results in the tables. Integers get the
// smallest tag that holds them, so forms with wider tags are made with FormBuilder instead. A text
// that does not read, one with conflict markers left in it for example, throws EParserError.
std::string Compile(const std::string& text) {
  OutputBuffer out;
  CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size(), out);
  return std::string(out.Data(), out.Length());
}

// The other direction, for tests that give one form in both notations. It uses the code page that
// Merge() takes by default, so string bytes above 7F mean the same on both ways.
std::string ToText(const std::string& binary) {
  OutputBuffer out;
  ConvertFormBytes(reinterpret_cast<const std::uint8_t*>(binary.data()),
                   binary.size(), out, SingleByteCodePage());
  return std::string(out.Data(), out.Length());
}

// The two iterators come from two calls of Bytes(), so this relies on Bytes() handing out one and
// the same container, not a fresh copy each time.
std::string Bytes(const testing::FormBuilder& b) {
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// Line 1 object Form1, 2-3 its Left and Top, 4-7 child A with Left and Top,
// 8-10 child B with Text, 11 end.
constexpr char kBase[] =
    "object Form1: TForm1\r\n"
    "  Left = 10\r\n"
    "  Top = 20\r\n"
    "  object A: TButton\r\n"
    "    Left = 1\r\n"
    "    Top = 2\r\n"
    "  end\r\n"
    "  object B: TEdit\r\n"
    "    Text = 'b'\r\n"
    "  end\r\n"
    "end\r\n";

// One row of the first table. The expected result is given as text, markers included, and an empty
// list of conflicts also tells ExpectMerges() to compare the binary result. Plain pointers are
// enough here because the texts are literals, which live as long as the program.
struct Case {
  const char* name;
  const char* base;
  const char* ours;
  const char* theirs;
  const char* expected;
  std::vector<std::string> conflicts;
};

// Each case merged as texts, to the text expected, and as the binary forms
// those texts compile to: with the same conflicts, and clean, to the
// records as the versions store them, which are what -b writes for these
// texts.
template <typename Cases>
void ExpectMerges(const Cases& cases) {
  // Works for Case and for Rule alike: it needs the same six member names in both, and pointers as
  // well as strings turn into the std::string that Merge() and Compile() take.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Merged m = Merge(c.base, c.ours, c.theirs);
    EXPECT_EQ(m.result, c.expected);
    EXPECT_EQ(m.conflicts, c.conflicts);
    // The three versions come from the compiler here, so a record copied from any of them has the
    // tags the compiler gives. That is why a clean result can be compared with the compiled
    // expected text; with wider tags in the versions the comparison would not hold.
    const Merged binary =
        Merge(Compile(c.base), Compile(c.ours), Compile(c.theirs));
    // Object paths, property names and item numbers must not depend on the notation the versions
    // came in.
    EXPECT_EQ(binary.conflicts, c.conflicts);
    // With conflicts the merge of binary versions gives a text with markers, and Compile() would
    // throw on the markers in the expected text, so the conflict list is the whole check then.
    if (c.conflicts.empty()) {
      EXPECT_EQ(binary.result, Compile(c.expected));
    }
  }
}

// Base Left = 10 against 11 in ours and 12 in theirs is a conflict on that line, while Top, 20 in
// base and theirs and 21 in ours, becomes 21 right below it. Equal changes count once. A deletion
// is a change like another: it is made when the other side left the property as it was, and it
// conflicts when the other side changed it, with the deleting side's part of the markers empty.
TEST(MergeForms, RulesOfTheMerge) {
  // Additions are placed by the sibling before them. With A, B in the base, ours adding C after B,
  // and theirs adding D after A and E after B, the result is A, D, B, C, E: where both add after
  // B, ours' comes first. If theirs turns A, B into B, A and ours adds C after B, the result is B,
  // C, A. Two different orders, C, A, B in ours and B, A, C in theirs, keep ours' without a
  // conflict.
  const Case cases[] = {
      {"a change on one side is taken",
       kBase,
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'new'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'new'\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"moving against resizing the same control",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 100\r\n"
       "    Top = 200\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "    Width = 80\r\n"
       "    Height = 30\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 100\r\n"
       "    Top = 200\r\n"
       "    Width = 80\r\n"
       "    Height = 30\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"the same change on both sides is made once",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 11\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 11\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 11\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"different values for one property conflict on its line alone",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 11\r\n"
       "  Top = 21\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 12\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "<<<<<<< ours\r\n"
       "  Left = 11\r\n"
       "||||||| base\r\n"
       "  Left = 10\r\n"
       "=======\r\n"
       "  Left = 12\r\n"
       ">>>>>>> theirs\r\n"
       "  Top = 21\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {"Form1 Left"}},
      {"an addition goes after the property it follows; one added alike on "
       "both sides is kept once",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Hint = 'h'\r\n"
       "    Top = 2\r\n"
       "    Tag = 5\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Cursor = crHandPoint\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "    Tag = 5\r\n"
       "    Enabled = False\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Cursor = crHandPoint\r\n"
       "    Left = 1\r\n"
       "    Hint = 'h'\r\n"
       "    Top = 2\r\n"
       "    Tag = 5\r\n"
       "    Enabled = False\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"one property added on both sides with different values",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  Caption = 'Ours'\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  Caption = 'Theirs'\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "<<<<<<< ours\r\n"
       "  Caption = 'Ours'\r\n"
       "||||||| base\r\n"
       "=======\r\n"
       "  Caption = 'Theirs'\r\n"
       ">>>>>>> theirs\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {"Form1 Caption"}},
      {"a deletion is made where the other side left the property",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'ours'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'ours'\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"a deletion against a change of the property",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 3\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "<<<<<<< ours\r\n"
       "||||||| base\r\n"
       "    Top = 2\r\n"
       "=======\r\n"
       "    Top = 3\r\n"
       ">>>>>>> theirs\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {"Form1.A Top"}},
      {"children added to one parent on both sides: theirs' after the "
       "sibling it follows there and after ours' additions there",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "  object C: TLabel\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object D: TMemo\r\n"
       "    Lines.Strings = (\r\n"
       "      'x')\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "  object E: TLabel\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object D: TMemo\r\n"
       "    Lines.Strings = (\r\n"
       "      'x')\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "  object C: TLabel\r\n"
       "  end\r\n"
       "  object E: TLabel\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"an object of one name added on both sides, the same once and "
       "different ones as a conflict of the whole objects",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "    object S: TShape\r\n"
       "    end\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "    object N: TLabel\r\n"
       "      Caption = 'ours'\r\n"
       "    end\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "    object S: TShape\r\n"
       "    end\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "    object N: TLabel\r\n"
       "      Caption = 'theirs'\r\n"
       "    end\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "    object S: TShape\r\n"
       "    end\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "<<<<<<< ours\r\n"
       "    object N: TLabel\r\n"
       "      Caption = 'ours'\r\n"
       "    end\r\n"
       "||||||| base\r\n"
       "=======\r\n"
       "    object N: TLabel\r\n"
       "      Caption = 'theirs'\r\n"
       "    end\r\n"
       ">>>>>>> theirs\r\n"
       "  end\r\n"
       "end\r\n",
       {"Form1.B.N"}},
      {"an object deleted where the other side left it",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 15\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 15\r\n"
       "  Top = 20\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"an object deleted on one side and changed inside on the other",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'changed'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "<<<<<<< ours\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'changed'\r\n"
       "  end\r\n"
       "||||||| base\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "=======\r\n"
       ">>>>>>> theirs\r\n"
       "end\r\n",
       {"Form1.B"}},
      {"a class changed on one side and the kind on the other: the whole "
       "object conflicts",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TBitBtn\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  inherited A: TButton [1]\r\n"
       "    Left = 1\r\n"
       "    Top = 5\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "<<<<<<< ours\r\n"
       "  object A: TBitBtn\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "||||||| base\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "=======\r\n"
       "  inherited A: TButton [1]\r\n"
       "    Left = 1\r\n"
       "    Top = 5\r\n"
       "  end\r\n"
       ">>>>>>> theirs\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {"Form1.A"}},
      {"a header changed on one side only is taken with the other side's "
       "changes inside",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 5\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  inline A: TFrame1 [2]\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  inline A: TFrame1 [2]\r\n"
       "    Left = 1\r\n"
       "    Top = 5\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"a change of order on one side only is taken; what the other side "
       "added follows the sibling it follows there",
       kBase,
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 21\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "  object C: TLabel\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 20\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Left = 10\r\n"
       "  Top = 21\r\n"
       "  object B: TEdit\r\n"
       "    Text = 'b'\r\n"
       "  end\r\n"
       "  object C: TLabel\r\n"
       "  end\r\n"
       "  object A: TButton\r\n"
       "    Left = 1\r\n"
       "    Top = 2\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"different changes of order keep ours' and do not conflict",
       "object Form1: TForm1\r\n"
       "  object A: TButton\r\n"
       "  end\r\n"
       "  object B: TButton\r\n"
       "  end\r\n"
       "  object C: TButton\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object C: TButton\r\n"
       "  end\r\n"
       "  object A: TButton\r\n"
       "  end\r\n"
       "  object B: TButton\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object B: TButton\r\n"
       "  end\r\n"
       "  object A: TButton\r\n"
       "  end\r\n"
       "  object C: TButton\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object C: TButton\r\n"
       "  end\r\n"
       "  object A: TButton\r\n"
       "  end\r\n"
       "  object B: TButton\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"unnamed objects pair by their order among the unnamed",
       "object TForm1\r\n"
       "  object TButton\r\n"
       "    Tag = 1\r\n"
       "  end\r\n"
       "  object TButton\r\n"
       "    Tag = 2\r\n"
       "  end\r\n"
       "end\r\n",
       "object TForm1\r\n"
       "  object TButton\r\n"
       "    Tag = 1\r\n"
       "  end\r\n"
       "  object TButton\r\n"
       "    Tag = 22\r\n"
       "  end\r\n"
       "end\r\n",
       "object TForm1\r\n"
       "  object TButton\r\n"
       "    Tag = 11\r\n"
       "  end\r\n"
       "  object TButton\r\n"
       "    Tag = 2\r\n"
       "  end\r\n"
       "end\r\n",
       "object TForm1\r\n"
       "  object TButton\r\n"
       "    Tag = 11\r\n"
       "  end\r\n"
       "  object TButton\r\n"
       "    Tag = 22\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"binary data is one value",
       "object Form1: TForm1\r\n"
       "  Data = {0102}\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Data = {0902}\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Data = {0109}\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "<<<<<<< ours\r\n"
       "  Data = {0902}\r\n"
       "||||||| base\r\n"
       "  Data = {0102}\r\n"
       "=======\r\n"
       "  Data = {0109}\r\n"
       ">>>>>>> theirs\r\n"
       "end\r\n",
       {"Form1 Data"}},
      {"the root's header is merged like any other",
       "object Form1: TForm1\r\n"
       "  Tag = 1\r\n"
       "end\r\n",
       "object MainForm: TForm1\r\n"
       "  Tag = 1\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Tag = 2\r\n"
       "end\r\n",
       "object MainForm: TForm1\r\n"
       "  Tag = 2\r\n"
       "end\r\n",
       {}},
  };
  // The rows on headers show how coarse a conflict can get. Class, kind and position make one
  // header, so TBitBtn in ours against an inherited TButton [1] in theirs marks the object with
  // all its lines, unchanged ones too. A header changed on one side alone still takes the other
  // side's changes inside the object, such as Top = 5.
  ExpectMerges(cases);
}

// A form of three panels, P1 holding what in_p1 says, and so on, and the
// root what in_form says after them.
std::string Panels(const std::string& in_p1, const std::string& in_p2,
                   const std::string& in_p3, const std::string& in_form = "") {
  // The arguments go in as they are, so each must be empty or made of whole lines ending in CR LF:
  // four spaces deep for what a panel holds, two for in_form. The panels have different Left
  // values, 8, 100 and 200, so none has the same content as another.
  return "object Form1: TForm1\r\n"
         "  object P1: TPanel\r\n"
         "    Left = 8\r\n" +
         in_p1 +
         "  end\r\n"
         "  object P2: TPanel\r\n"
         "    Left = 100\r\n" +
         in_p2 +
         "  end\r\n"
         "  object P3: TPanel\r\n"
         "    Left = 200\r\n" +
         in_p3 + "  end\r\n" + in_form + "end\r\n";
}

// A button in a panel.
std::string Button(const std::string& name, const std::string& width,
                   const std::string& caption) {
  // Four properties make the rename rule easy to count. Another width leaves three of four alike,
  // and a button with a new name then still counts as the old one renamed; a button with another
  // Left and Top shares just two and counts as a new object. The lines have the depth of a panel's
  // child, so a button placed directly in the form has to be written out by the row.
  return "    object " + name +
         ": TButton\r\n"
         "      Left = 4\r\n"
         "      Top = 6\r\n"
         "      Width = " +
         width +
         "\r\n"
         "      Caption = '" +
         caption +
         "'\r\n"
         "    end\r\n";
}

// A form whose root holds a list of the items given, each on a line.
std::string Items(const std::vector<std::string>& items) {
  // The closing bracket shares the line of the last item: for a and b the last line of the list is
  // 'b') and not a bracket alone. When a conflict covers the last item the bracket cannot stay
  // there, since marker lines stand by themselves, and the row for that case expects it on its own
  // line after the theirs marker.
  std::string text = "object Form1: TForm1\r\n  Items = (";
  for (const std::string& item : items) text += "\r\n    '" + item + "'";
  return text + ")\r\nend\r\n";
}

// The marker lines at the default size of 7. They start in the first column however deep the
// marked lines are, which is where the parser recognises them. Rows begin a chain with
// std::string(kOurs), since two character arrays cannot be joined with +.
constexpr char kOurs[] = "<<<<<<< ours\r\n";
// A version that lacks the object or property leaves its part empty. For something added on both
// sides this line is therefore followed at once by the next marker.
constexpr char kBaseMarker[] = "||||||| base\r\n";
constexpr char kSplit[] = "=======\r\n";
constexpr char kTheirs[] = ">>>>>>> theirs\r\n";

// Has the members of Case but owns its strings. The rows are put together from Panels(), Button()
// and Items(), whose results are temporaries, and a pointer into one of those would dangle as soon
// as the row was built.
struct Rule {
  std::string name, base, ours, theirs, expected;
  std::vector<std::string> conflicts;
};

// Objects followed by their names wherever they move, renames, lists and
// collections item by item, sets member by member.
TEST(MergeForms, ObjectsByNameListsItemByItemSetsByMember) {
  // The caption differs from the name, so a rename of B to Save leaves the caption alone and the
  // four properties stay alike.
  const std::string go = Button("B", "75", "Go");
  // Name and caption are equal here, and the rename to Save changes both. The change of caption
  // then counts as part of the rename: when theirs sets the caption to 'Press', the result is Save
  // with the caption 'Press' and no conflict, although both sides changed that line.
  const std::string own_caption = Button("B", "75", "B");
  // One component refers to another by its bare name. After ours renamed B to Save, the label that
  // theirs added must say Save, or it would name an object that is gone. After ours deleted B
  // there is no name to put there, so FocusControl alone is in conflict and the label around it is
  // still added.
  const std::string label_b =
      "    object L: TLabel\r\n"
      "      FocusControl = B\r\n"
      "    end\r\n";
  // The closing > stands on the last item's end line. When theirs adds a third item with Width =
  // 30, the second item's last line turns from end> into end, and that must not count as a change
  // of the second item. The first item's Width, 10 to 15 in ours, then merges with the addition.
  const std::string collection =
      "object Form1: TForm1\r\n"
      "  Columns = <\r\n"
      "    item\r\n"
      "      Width = 10\r\n"
      "    end\r\n"
      "    item\r\n"
      "      Width = 20\r\n"
      "    end>\r\n"
      "end\r\n";
  // Ours adds akRight and theirs akBottom, which gives [akLeft, akTop, akRight, akBottom]; ours'
  // added fsItalic with theirs' removal of fsBold gives [fsItalic]. An empty set is a set without
  // members and not a deleted property. When ours deletes Anchors itself while theirs adds
  // akBottom, there is no set left to add to, and the property conflicts.
  const std::string sets =
      "object Form1: TForm1\r\n"
      "  Anchors = [akLeft, akTop]\r\n"
      "  Font.Style = [fsBold]\r\n"
      "end\r\n";
  // B moved to P2 by ours and to P3 by theirs is marked in both panels, with one side's part
  // filled in each, but listed once, under ours' path. List items are numbered from 1, and edits
  // of neighbouring items conflict. In a, b, c, d, e the changes of items 1 and 5 merge, while B
  // for item 2 and C for item 3 touch, so the markers cover both items: B, c in ours against b, C
  // in theirs.
  const Rule rules[] = {
      {"a move into another panel against a resize: both apply",
       Panels(go, "", ""),
       Panels("", go, ""),
       Panels(Button("B", "90", "Go"), "", ""),
       Panels("", Button("B", "90", "Go"), ""),
       {}},
      {"a move out of a panel against a resize: the lines taken take the "
       "depth it moved to",
       Panels(go, "", ""),
       Panels("", "", "",
              "  object B: TButton\r\n"
              "    Left = 4\r\n"
              "    Top = 6\r\n"
              "    Width = 75\r\n"
              "    Caption = 'Go'\r\n"
              "  end\r\n"),
       Panels(Button("B", "90", "Go"), "", ""),
       Panels("", "", "",
              "  object B: TButton\r\n"
              "    Left = 4\r\n"
              "    Top = 6\r\n"
              "    Width = 90\r\n"
              "    Caption = 'Go'\r\n"
              "  end\r\n"),
       {}},
      {"moves into two panels: in conflict in each, said once",
       Panels(go, "", ""),
       Panels("", go, ""),
       Panels("", "", go),
       Panels("", std::string(kOurs) + go + kBaseMarker + kSplit + kTheirs,
              std::string(kOurs) + kBaseMarker + kSplit + go + kTheirs),
       {"Form1.P2.B: moved into P2 and into P3"}},
      {"moves of two panels each into the other: each in conflict where "
       "each side put it",
       "object Form1: TForm1\r\n"
       "  object P1: TPanel\r\n"
       "  end\r\n"
       "  object P2: TPanel\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object P2: TPanel\r\n"
       "    object P1: TPanel\r\n"
       "    end\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object P1: TPanel\r\n"
       "    object P2: TPanel\r\n"
       "    end\r\n"
       "  end\r\n"
       "end\r\n",
       std::string("object Form1: TForm1\r\n") + kOurs +
           "  object P2: TPanel\r\n"
           "    object P1: TPanel\r\n"
           "    end\r\n"
           "  end\r\n" +
           kBaseMarker + kSplit + kTheirs + kOurs + kBaseMarker + kSplit +
           "  object P1: TPanel\r\n"
           "    object P2: TPanel\r\n"
           "    end\r\n"
           "  end\r\n" +
           kTheirs + "end\r\n",
       {"Form1.P2", "Form1.P1"}},
      {"a move into a panel the other side deleted: both in conflict",
       Panels(go, "", ""),
       "object Form1: TForm1\r\n"
       "  object P1: TPanel\r\n"
       "    Left = 8\r\n" +
           go +
           "  end\r\n"
           "  object P3: TPanel\r\n"
           "    Left = 200\r\n"
           "  end\r\n"
           "end\r\n",
       Panels("", go, ""),
       std::string("object Form1: TForm1\r\n"
                   "  object P1: TPanel\r\n"
                   "    Left = 8\r\n") +
           kOurs + go + kBaseMarker + kSplit + kTheirs + "  end\r\n" + kOurs +
           kBaseMarker +
           "  object P2: TPanel\r\n"
           "    Left = 100\r\n"
           "  end\r\n" +
           kSplit +
           "  object P2: TPanel\r\n"
           "    Left = 100\r\n" +
           go + "  end\r\n" + kTheirs +
           "  object P3: TPanel\r\n"
           "    Left = 200\r\n"
           "  end\r\n"
           "end\r\n",
       {"Form1.P1.B", "Form1.P2"}},
      {"a rename against a move: both apply",
       Panels(go, "", ""),
       Panels(Button("Save", "75", "Go"), "", ""),
       Panels("", go, ""),
       Panels("", Button("Save", "75", "Go"), ""),
       {}},
      {"a rename with the designer's caption change against a resize",
       Panels(own_caption, "", ""),
       Panels(Button("Save", "75", "Save"), "", ""),
       Panels(Button("B", "90", "B"), "", ""),
       Panels(Button("Save", "90", "Save"), "", ""),
       {}},
      {"a rename with the designer's caption change against a new caption: "
       "the new caption",
       Panels(own_caption, "", ""),
       Panels(Button("Save", "75", "Save"), "", ""),
       Panels(Button("B", "75", "Press"), "", ""),
       Panels(Button("Save", "75", "Press"), "", ""),
       {}},
      // Three of four entries alike: a rename with a change of its own.
      {"a rename with one entry in four changed against a move: both apply",
       Panels(go, "", ""),
       Panels(Button("Save", "80", "Go"), "", ""),
       Panels("", go, ""),
       Panels("", Button("Save", "80", "Go"), ""),
       {}},
      // Two of four alike (Width and Caption): another button, not B
      // renamed, so theirs' change of B is no change of N.
      {"a new object in the place of one deleted and unlike it is no rename",
       Panels(go, "", ""),
       Panels("    object N: TButton\r\n"
              "      Left = 40\r\n"
              "      Top = 60\r\n"
              "      Width = 75\r\n"
              "      Caption = 'Go'\r\n"
              "    end\r\n",
              "", ""),
       Panels(Button("B", "75", "Run"), "", ""),
       Panels(std::string("    object N: TButton\r\n"
                          "      Left = 40\r\n"
                          "      Top = 60\r\n"
                          "      Width = 75\r\n"
                          "      Caption = 'Go'\r\n"
                          "    end\r\n") +
                  kOurs + kBaseMarker + go + kSplit + Button("B", "75", "Run") +
                  kTheirs,
              "", ""),
       {"Form1.P1.B"}},
      // The frame's objects are the frame's: they follow it by their names
      // within it.
      {"a frame renamed against a change inside it",
       "object Form1: TForm1\r\n"
       "  inline F1: TFrame1\r\n"
       "    Left = 10\r\n"
       "    Top = 20\r\n"
       "    Width = 300\r\n" +
           go +
           "  end\r\n"
           "end\r\n",
       "object Form1: TForm1\r\n"
       "  inline F1: TFrame1\r\n"
       "    Left = 10\r\n"
       "    Top = 20\r\n"
       "    Width = 300\r\n" +
           Button("B", "90", "Go") +
           "  end\r\n"
           "end\r\n",
       "object Form1: TForm1\r\n"
       "  inline F2: TFrame1\r\n"
       "    Left = 10\r\n"
       "    Top = 20\r\n"
       "    Width = 300\r\n" +
           go +
           "  end\r\n"
           "end\r\n",
       "object Form1: TForm1\r\n"
       "  inline F2: TFrame1\r\n"
       "    Left = 10\r\n"
       "    Top = 20\r\n"
       "    Width = 300\r\n" +
           Button("B", "90", "Go") +
           "  end\r\n"
           "end\r\n",
       {}},
      {"two renames of one object: in conflict",
       Panels(go, "", ""),
       Panels(Button("Save", "75", "Go"), "", ""),
       Panels(Button("Store", "75", "Go"), "", ""),
       Panels(std::string(kOurs) + Button("Save", "75", "Go") + kBaseMarker +
                  go + kSplit + Button("Store", "75", "Go") + kTheirs,
              "", ""),
       {"Form1.P1.B: renamed to Save and to Store"}},
      {"a reference the other side added follows a rename",
       Panels(go, "", ""),
       Panels(Button("Save", "75", "Go"), "", ""),
       Panels(go, label_b, ""),
       Panels(Button("Save", "75", "Go"),
              "    object L: TLabel\r\n"
              "      FocusControl = Save\r\n"
              "    end\r\n",
              ""),
       {}},
      // A collection item theirs added names B, which ours renamed.
      {"a reference in a collection item the other side added follows a "
       "rename",
       "object Form1: TForm1\r\n"
       "  object B: TButton\r\n"
       "    Left = 4\r\n"
       "    Top = 6\r\n"
       "    Width = 75\r\n"
       "    Caption = 'Go'\r\n"
       "  end\r\n"
       "  object G: TGridPanel\r\n"
       "    ControlCollection = <\r\n"
       "      item\r\n"
       "        Control = B\r\n"
       "      end\r\n"
       "      item\r\n"
       "        Row = 1\r\n"
       "      end>\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object Save: TButton\r\n"
       "    Left = 4\r\n"
       "    Top = 6\r\n"
       "    Width = 75\r\n"
       "    Caption = 'Go'\r\n"
       "  end\r\n"
       "  object G: TGridPanel\r\n"
       "    ControlCollection = <\r\n"
       "      item\r\n"
       "        Control = Save\r\n"
       "      end\r\n"
       "      item\r\n"
       "        Row = 1\r\n"
       "      end>\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object B: TButton\r\n"
       "    Left = 4\r\n"
       "    Top = 6\r\n"
       "    Width = 75\r\n"
       "    Caption = 'Go'\r\n"
       "  end\r\n"
       "  object G: TGridPanel\r\n"
       "    ControlCollection = <\r\n"
       "      item\r\n"
       "        Control = B\r\n"
       "      end\r\n"
       "      item\r\n"
       "        Row = 1\r\n"
       "      end\r\n"
       "      item\r\n"
       "        Control = B\r\n"
       "        Row = 2\r\n"
       "      end>\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object Save: TButton\r\n"
       "    Left = 4\r\n"
       "    Top = 6\r\n"
       "    Width = 75\r\n"
       "    Caption = 'Go'\r\n"
       "  end\r\n"
       "  object G: TGridPanel\r\n"
       "    ControlCollection = <\r\n"
       "      item\r\n"
       "        Control = Save\r\n"
       "      end\r\n"
       "      item\r\n"
       "        Row = 1\r\n"
       "      end\r\n"
       "      item\r\n"
       "        Control = Save\r\n"
       "        Row = 2\r\n"
       "      end>\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
      {"a reference the other side added to a deleted component: in "
       "conflict",
       Panels(go, "", ""),
       Panels("", "", ""),
       Panels(go, label_b, ""),
       Panels("",
              std::string("    object L: TLabel\r\n") + kOurs + kBaseMarker +
                  kSplit + "      FocusControl = B\r\n" + kTheirs +
                  "    end\r\n",
              ""),
       {"Form1.P2.L FocusControl"}},
      {"one name added on both sides into a panel one side made an inline "
       "frame: in conflict, never twice",
       Panels("", "", ""),
       "object Form1: TForm1\r\n"
       "  object P1: TPanel\r\n"
       "    Left = 8\r\n"
       "  end\r\n"
       "  inline P2: TPanel\r\n"
       "    Left = 100\r\n"
       "    object X: TLabel\r\n"
       "      Caption = 'o'\r\n"
       "    end\r\n"
       "  end\r\n"
       "  object P3: TPanel\r\n"
       "    Left = 200\r\n"
       "  end\r\n"
       "end\r\n",
       Panels("",
              "    object X: TLabel\r\n"
              "      Caption = 't'\r\n"
              "    end\r\n",
              ""),
       std::string("object Form1: TForm1\r\n"
                   "  object P1: TPanel\r\n"
                   "    Left = 8\r\n"
                   "  end\r\n"
                   "  inline P2: TPanel\r\n"
                   "    Left = 100\r\n"
                   "    object X: TLabel\r\n"
                   "      Caption = 'o'\r\n"
                   "    end\r\n") +
           kOurs + kBaseMarker + kSplit +
           "    object X: TLabel\r\n"
           "      Caption = 't'\r\n"
           "    end\r\n" +
           kTheirs +
           "  end\r\n"
           "  object P3: TPanel\r\n"
           "    Left = 200\r\n"
           "  end\r\n"
           "end\r\n",
       {"Form1.P2.X"}},
      {"list edits apart merge",
       Items({"a", "b", "c", "d", "e"}),
       Items({"A", "b", "c", "d", "e"}),
       Items({"a", "b", "c", "d", "E"}),
       Items({"A", "b", "c", "d", "E"}),
       {}},
      {"list edits that touch: the items in conflict inside the list",
       Items({"a", "b", "c", "d", "e"}),
       Items({"a", "B", "c", "d", "e"}),
       Items({"a", "b", "C", "d", "e"}),
       std::string("object Form1: TForm1\r\n"
                   "  Items = (\r\n"
                   "    'a'\r\n") +
           kOurs + "    'B'\r\n    'c'\r\n" + kBaseMarker +
           "    'b'\r\n    'c'\r\n" + kSplit + "    'b'\r\n    'C'\r\n" +
           kTheirs + "    'd'\r\n    'e')\r\nend\r\n",
       {"Form1 Items, items 2 to 3"}},
      {"list edits of one item",
       Items({"a", "b", "c", "d", "e"}),
       Items({"a", "b", "C1", "d", "e"}),
       Items({"a", "b", "C2", "d", "e"}),
       std::string("object Form1: TForm1\r\n"
                   "  Items = (\r\n"
                   "    'a'\r\n"
                   "    'b'\r\n") +
           kOurs + "    'C1'\r\n" + kBaseMarker + "    'c'\r\n" + kSplit +
           "    'C2'\r\n" + kTheirs + "    'd'\r\n    'e')\r\nend\r\n",
       {"Form1 Items, items 3 to 3"}},
      {"list edits of the last item: the bracket on a line of its own",
       Items({"a", "b"}),
       Items({"a", "B1"}),
       Items({"a", "B2"}),
       std::string("object Form1: TForm1\r\n"
                   "  Items = (\r\n"
                   "    'a'\r\n") +
           kOurs + "    'B1'\r\n" + kBaseMarker + "    'b'\r\n" + kSplit +
           "    'B2'\r\n" + kTheirs + "  )\r\nend\r\n",
       {"Form1 Items, items 2 to 2"}},
      // The items inside the collection are no items of the list.
      {"list edits apart, one inside a collection in the list",
       "object Form1: TForm1\r\n"
       "  L = (\r\n"
       "    'a'\r\n"
       "    'k'\r\n"
       "    <\r\n"
       "      item\r\n"
       "        X = 1\r\n"
       "      end>)\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  L = (\r\n"
       "    'A'\r\n"
       "    'k'\r\n"
       "    <\r\n"
       "      item\r\n"
       "        X = 1\r\n"
       "      end>)\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  L = (\r\n"
       "    'a'\r\n"
       "    'k'\r\n"
       "    <\r\n"
       "      item\r\n"
       "        X = 3\r\n"
       "      end>)\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  L = (\r\n"
       "    'A'\r\n"
       "    'k'\r\n"
       "    <\r\n"
       "      item\r\n"
       "        X = 3\r\n"
       "      end>)\r\n"
       "end\r\n",
       {}},
      {"a collection item changed against one added",
       collection,
       "object Form1: TForm1\r\n"
       "  Columns = <\r\n"
       "    item\r\n"
       "      Width = 15\r\n"
       "    end\r\n"
       "    item\r\n"
       "      Width = 20\r\n"
       "    end>\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Columns = <\r\n"
       "    item\r\n"
       "      Width = 10\r\n"
       "    end\r\n"
       "    item\r\n"
       "      Width = 20\r\n"
       "    end\r\n"
       "    item\r\n"
       "      Width = 30\r\n"
       "    end>\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Columns = <\r\n"
       "    item\r\n"
       "      Width = 15\r\n"
       "    end\r\n"
       "    item\r\n"
       "      Width = 20\r\n"
       "    end\r\n"
       "    item\r\n"
       "      Width = 30\r\n"
       "    end>\r\n"
       "end\r\n",
       {}},
      {"set members added on both sides, and one removed",
       sets,
       "object Form1: TForm1\r\n"
       "  Anchors = [akLeft, akTop, akRight]\r\n"
       "  Font.Style = [fsBold, fsItalic]\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Anchors = [akLeft, akTop, akBottom]\r\n"
       "  Font.Style = []\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Anchors = [akLeft, akTop, akRight, akBottom]\r\n"
       "  Font.Style = [fsItalic]\r\n"
       "end\r\n",
       {}},
      {"a set deleted against a member added: in conflict",
       sets,
       "object Form1: TForm1\r\n"
       "  Font.Style = [fsBold]\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Anchors = [akLeft, akTop, akBottom]\r\n"
       "  Font.Style = [fsBold]\r\n"
       "end\r\n",
       std::string("object Form1: TForm1\r\n") + kOurs + kBaseMarker +
           "  Anchors = [akLeft, akTop]\r\n" + kSplit +
           "  Anchors = [akLeft, akTop, akBottom]\r\n" + kTheirs +
           "  Font.Style = [fsBold]\r\n"
           "end\r\n",
       {"Form1 Anchors"}},
      // Theirs inserted B and the unnamed T0 before the unnamed T1, which
      // ours changed: T1 is still T1.
      {"an unnamed object inserted before others does not shift their pairs",
       "object Form1: TForm1\r\n"
       "  object A: TA\r\n"
       "  end\r\n"
       "  object T1\r\n"
       "  end\r\n"
       "  object Z: TZ\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object A: TA\r\n"
       "  end\r\n"
       "  object T1\r\n"
       "    Tag = 5\r\n"
       "  end\r\n"
       "  object Z: TZ\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object A: TA\r\n"
       "  end\r\n"
       "  object B: TB\r\n"
       "  end\r\n"
       "  object T0\r\n"
       "  end\r\n"
       "  object T1\r\n"
       "  end\r\n"
       "  object Z: TZ\r\n"
       "  end\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  object A: TA\r\n"
       "  end\r\n"
       "  object B: TB\r\n"
       "  end\r\n"
       "  object T0\r\n"
       "  end\r\n"
       "  object T1\r\n"
       "    Tag = 5\r\n"
       "  end\r\n"
       "  object Z: TZ\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
  };
  // A move changes indentation in a text and just the nesting in a binary form. Running the rows
  // in both notations therefore shows that objects are paired by what they are and not by how
  // their lines look.
  ExpectMerges(rules);
}

// With no change on either side the text must come back to the byte, line ends and spacing
// included.
TEST(MergeForms, TheSameFormThreeTimesComesBackUnchanged) {
  const Merged m = Merge(kBase, kBase, kBase);
  EXPECT_EQ(m.result, kBase);
  EXPECT_TRUE(m.conflicts.empty());
}

// P is 1, 2 and 3 in the three versions, so a conflict is certain and the four kinds of marker
// line appear. The size of 9 changes the number of marker characters; the labels and the marked
// lines stay as they are at size 7.
TEST(MergeForms, MarkersTakeTheSizeGiven) {
  const Merged m = Merge("object A: T\r\n  P = 1\r\nend\r\n",
                         "object A: T\r\n  P = 2\r\nend\r\n",
                         "object A: T\r\n  P = 3\r\nend\r\n", 9);
  EXPECT_EQ(m.result,
            "object A: T\r\n"
            "<<<<<<<<< ours\r\n"
            "  P = 2\r\n"
            "||||||||| base\r\n"
            "  P = 1\r\n"
            "=========\r\n"
            "  P = 3\r\n"
            ">>>>>>>>> theirs\r\n"
            "end\r\n");
}

// Ours changes the root's class from T to U and theirs its kind from object to inline, so the two
// headers cannot be joined. No object encloses the root, so the markers stand outside the form and
// the result begins with a marker line. The conflict is listed as the bare name A, with no path
// before it.
TEST(MergeForms, ARootInConflictIsMarkedWhole) {
  const Merged m = Merge("object A: T\r\nend\r\n", "object A: U\r\nend\r\n",
                         "inline A: T\r\nend\r\n");
  EXPECT_EQ(m.result,
            "<<<<<<< ours\r\n"
            "object A: U\r\n"
            "end\r\n"
            "||||||| base\r\n"
            "object A: T\r\n"
            "end\r\n"
            "=======\r\n"
            "inline A: T\r\n"
            "end\r\n"
            ">>>>>>> theirs\r\n");
  EXPECT_EQ(m.conflicts, std::vector<std::string>{"A"});
}

// A Ctrl-Z that closes ours' text must stay its last byte, after the
// markers too, or the text no longer reads.
TEST(MergeForms, AClosingCtrlZOfOursStaysLast) {
  // The Ctrl-Z follows ours' last end line, and that line goes between the ours and the base
  // marker. Copied along with it, the byte would land in the middle of the result, so it has to be
  // held back until the theirs marker is written.
  const Merged conflict =
      Merge("object A: T\r\nend\r\n", "object A: U\r\nend\r\n\x1A",
            "inline A: T\r\nend\r\n");
  EXPECT_EQ(conflict.result,
            "<<<<<<< ours\r\n"
            "object A: U\r\n"
            "end\r\n"
            "||||||| base\r\n"
            "object A: T\r\n"
            "end\r\n"
            "=======\r\n"
            "inline A: T\r\n"
            "end\r\n"
            ">>>>>>> theirs\r\n"
            "\x1A");
  // Ours equals the base but for the Ctrl-Z, so the one change of a value comes from theirs, which
  // has no such byte. Taking theirs' text whole would give X = 2 and lose the Ctrl-Z.
  const Merged clean = Merge("object A: T\r\n  X = 1\r\nend\r\n",
                             "object A: T\r\n  X = 1\r\nend\r\n\x1A",
                             "object A: T\r\n  X = 2\r\nend\r\n");
  EXPECT_EQ(clean.result, "object A: T\r\n  X = 2\r\nend\r\n\x1A");
  EXPECT_TRUE(clean.conflicts.empty());
}

// The form of kBase stored the way a designer may store it: every integer
// as a 32-bit one, which its text does not tell from the smallest tag.
std::string WideIntegerBase(std::int32_t b_text_width) {
  // An object holds two lists, and End() closes the innermost one still open. The End() after the
  // form's Top closes the form's properties, the pairs of End() for A and B close both lists of
  // each child, and the last one closes the form's children. One too few or too many would shift
  // the nesting of what follows.
  testing::FormBuilder b;
  b.Header("TFORM1").Signature().Object("TForm1", "Form1");
  b.Property("Left").Int32(10).Property("Top").Int32(20).End();
  b.Object("TButton", "A");
  b.Property("Left").Int32(1).Property("Top").Int32(2).End().End();
  b.Object("TEdit", "B");
  b.Property("Text").String("b");
  // A width of 0 stands for no Width property at all, which is how the base is made, so a stored
  // Width of 0 cannot be asked for.
  if (b_text_width != 0) b.Property("Width").Int32(b_text_width);
  b.End().End();
  b.End();
  return Bytes(b);
}

// Whether a version is text or binary is merged by the rule for values: the side that departs from
// the base's notation wins. Ours' text here says the same as binary_base, so its notation is its
// one change, and the added Width = 300 is theirs' one change. The merged text must show both.
TEST(MergeForms, NotationIsMergedLikeAProperty) {
  const std::string binary_base = WideIntegerBase(0);
  const std::string binary_theirs = WideIntegerBase(300);
  const std::string text_ours =
      "object Form1: TForm1\r\n"
      "  Left = 10\r\n"
      "  Top = 20\r\n"
      "  object A: TButton\r\n"
      "    Left = 1\r\n"
      "    Top = 2\r\n"
      "  end\r\n"
      "  object B: TEdit\r\n"
      "    Text = 'b'\r\n"
      "  end\r\n"
      "end\r\n";
  const std::string merged_text =
      "object Form1: TForm1\r\n"
      "  Left = 10\r\n"
      "  Top = 20\r\n"
      "  object A: TButton\r\n"
      "    Left = 1\r\n"
      "    Top = 2\r\n"
      "  end\r\n"
      "  object B: TEdit\r\n"
      "    Text = 'b'\r\n"
      "    Width = 300\r\n"
      "  end\r\n"
      "end\r\n";
  {
    SCOPED_TRACE("ours moved the form to text, theirs changed the binary");
    const Merged m = Merge(binary_base, text_ours, binary_theirs);
    EXPECT_EQ(m.result, merged_text);
    EXPECT_TRUE(m.conflicts.empty());
  }
  {
    SCOPED_TRACE("theirs moved it to text, ours changed the binary");
    // The sides are swapped: the result is text although ours is binary, so the notation follows
    // the change and does not simply stay as ours has it.
    const Merged m = Merge(binary_base, binary_theirs, text_ours);
    EXPECT_EQ(m.result, merged_text);
  }
  {
    SCOPED_TRACE("binary throughout, ours the base: theirs as it is");
    const Merged m = Merge(binary_base, binary_base, binary_theirs);
    // The built header gives a size of 0, and the comparison does not go through WithRealSize().
    // Theirs must therefore come through as its own bytes; a result put together anew would carry
    // the real size and differ.
    EXPECT_EQ(m.result, binary_theirs);
  }
  {
    SCOPED_TRACE("binary with a conflict: text with markers");
    // A binary form has no place for marker lines, so a conflict turns the result into text even
    // though the three versions are binary. Width is missing in the base, which leaves the base
    // part empty.
    const Merged m = Merge(binary_base, WideIntegerBase(200), binary_theirs);
    EXPECT_EQ(m.result,
              "object Form1: TForm1\r\n"
              "  Left = 10\r\n"
              "  Top = 20\r\n"
              "  object A: TButton\r\n"
              "    Left = 1\r\n"
              "    Top = 2\r\n"
              "  end\r\n"
              "  object B: TEdit\r\n"
              "    Text = 'b'\r\n"
              "<<<<<<< ours\r\n"
              "    Width = 200\r\n"
              "||||||| base\r\n"
              "=======\r\n"
              "    Width = 300\r\n"
              ">>>>>>> theirs\r\n"
              "  end\r\n"
              "end\r\n");
  }
}

// The resource header of a built form, which FormBuilder leaves at size 0,
// with the size of what follows it: the four bytes before "TPF0".
std::string WithRealSize(std::string form) {
  // The form is taken by value, so the caller's copy stays as built. It must hold the signature
  // with at least four bytes before it, as the forms made with Header() do; the size counts from
  // the first byte of the signature to the end.
  const std::size_t signature = form.find("TPF0");
  const std::uint32_t size =
      static_cast<std::uint32_t>(form.size() - signature);
  // The lowest byte goes first: a size of 300, hex 12C, is stored as 2C 01 00 00. The cast keeps
  // the low eight bits of the shifted value.
  for (int i = 0; i < 4; ++i) {
    form[signature - 4 + i] = static_cast<char>(size >> (8 * i));
  }
  return form;
}

// A binary result holds each record as the version it comes from stores
// it, tag and bytes, whatever its text would compile to and whatever the
// code page: each row a child object C as the versions store it. Ours adds Left
// to the root; theirs changes the root's Tag, or adds X to C, so that C is
// ours' record or merged from ours' and theirs'.
TEST(MergeForms, ABinaryResultHoldsTheRecordsAsStored) {
  using testing::FormBuilder;
  // One way of storing the child C. The function writes C's header and properties but leaves the
  // property list open, so that the test can add X to it before closing it. The lambdas capture
  // nothing, which is what lets them convert to a plain function pointer.
  struct Row {
    const char* name;
    void (*stored)(FormBuilder&);
  };
  const Row rows[] = {
      {"an Int16 that 8 bits hold",
       [](FormBuilder& b) { b.Object("TC", "C").Property("P").Int16(5); }},
      {"an Int32 that 16 bits hold",
       [](FormBuilder& b) { b.Object("TC", "C").Property("P").Int32(-200); }},
      {"an Int64 that 32 bits hold",
       [](FormBuilder& b) { b.Object("TC", "C").Property("P").Int64(70000); }},
      {"a long string of two bytes",
       [](FormBuilder& b) {
         b.Object("TC", "C").Property("P").LongString("ab");
       }},
      {"a wide string of Latin-1, and one of ASCII",
       [](FormBuilder& b) {
         // Latin-1 has the é, 00E9, but code page 1251 does not, so a detour through bytes of that
         // page would change this string.
         b.Object("TC", "C").Property("P").WideString(u"Caf\u00E9");
         b.Property("Q").WideString(u"ab");
       }},
      {"a UTF-8 string",
       [](FormBuilder& b) {
         b.Object("TC", "C").Property("P").Utf8String("Caf\xC3\xA9");
       }},
      {"an identifier spelled like a constant",
       [](FormBuilder& b) { b.Object("TC", "C").Property("P").Ident("True"); }},
      {"data of a negative count",
       [](FormBuilder& b) {
         // The tag and the count are written by hand, and no data follows the count of -1: the
         // next byte belongs to C's property list again. Taken as an unsigned number the count
         // would be 4294967295 and lead far past the end of the form.
         b.Object("TC", "C").Property("P").Tag(10).I32(-1);
       }},
      // 1.5 and 2^-63 more, whose 15 digits are 1.5; and 40273 exactly.
      {"extended numbers beyond 15 digits and of an integer's value",
       [](FormBuilder& b) {
         // The exponent is stored with 16383, hex 3FFF, added to it, so it is 0 here. The top bit
         // of the significand then counts 1, the next one a half and the lowest one 2^-63, which
         // is the bit that 15 digits cannot show.
         b.Object("TC", "C").Property("P").Extended(false, 0x3FFF,
                                                    0xC000000000000001u);
         // Hex 400E is 15 more than 3FFF, so the top bit counts 2^15 and the upper 16 bits, hex
         // 9D51, are the whole integer 40273. Its text reads like an integer and would compile to
         // an integer's tag.
         b.Property("D").Extended(false, 0x400E, 0x9D51000000000000u);
       }},
      {"a list of those, in a collection item",
       [](FormBuilder& b) {
         b.Object("TC", "C").Property("P").BeginCollection();
         b.Int16(7).BeginList().Property("Q").BeginList().Int32(1).Ident("nil");
         // These close the inner list, the item and the collection, in that order. C's property
         // list stays open, as in the other rows.
         b.End().End().End();
       }},
      {"names no text holds as they are",
       [](FormBuilder& b) {
         // A text could not give these names back: @ cannot stand in a plain name, and End would
         // be read as the word that closes the object.
         b.Object("TC", "C").Property("P@").Int8(1).Property("End").Int8(1);
         b.Property("S").Set({"A.B"});
       }},
      {"a prefix of bit 8 alone, which no text shows",
       [](FormBuilder& b) { b.Prefix(8).Object("TC", "C"); }},
      {"inherited and inline at an Int16 position",
       [](FormBuilder& b) { b.Prefix(7).Int16(3).Object("TC", "C"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Builds one version around the row's child: tag is the root's Tag, left adds Left = 5 to the
    // root, and x adds X = 1 to C. The base is tag 1 with neither, and ours is tag 1 with Left.
    // Against theirs with tag 2 and neither, the result must be tag 2 with Left. What the row
    // stored is the same in the three versions, so a difference in its bytes can come from the
    // merge alone.
    const auto form = [&](std::int8_t tag, bool left, bool x) {
      FormBuilder b;
      b.Header("TFORM1").Signature().Object("TForm1", "Form1");
      b.Property("Tag").Int8(tag);
      if (left) b.Property("Left").Int8(5);
      b.End();
      row.stored(b);
      if (x) b.Property("X").Int8(1);
      // Closes C's properties, C's children and the form's children. The form's own properties
      // were closed before C was written, since children come after them.
      b.End().End().End();
      return Bytes(b);
    };
    const std::string base = form(1, false, false);
    const std::string ours = form(1, true, false);
    // A code page matters when string bytes become text. Expecting the same bytes under two
    // different pages shows that a binary result does not take its strings on that way.
    for (const CodePage* page : {&SingleByteCodePage(), TableCodePage(1251)}) {
      Merged m = Merge(base, ours, form(2, false, false), 7, *page);
      EXPECT_TRUE(m.conflicts.empty());
      // A merged result has the true size in its header, while the builder leaves 0 there, so the
      // expected form has to be filled in before the bytes can be equal.
      EXPECT_EQ(m.result, WithRealSize(form(2, true, false)));
      // Theirs changes C this time, so C's record cannot be copied whole from ours. What the row
      // stored must still keep its tags and bytes beside the X that comes in.
      m = Merge(base, ours, form(1, false, true), 7, *page);
      EXPECT_TRUE(m.conflicts.empty());
      EXPECT_EQ(m.result, WithRealSize(form(1, true, true)));
    }
  }
}

TEST(MergeForms, OursComesBackAsItIsWhenTheirsBringsNothing) {
  // Its 32-bit integers are not what -b writes for its text.
  const std::string binary = WideIntegerBase(0);
  // Differs from the base by one added Width, so the four merges below cover no change, a change
  // by ours, the same change by both and a change by theirs. In each the result is one of the
  // inputs byte for byte, the size of 0 in the built header included.
  const std::string changed = WideIntegerBase(300);
  EXPECT_EQ(Merge(binary, binary, binary).result, binary);
  EXPECT_EQ(Merge(binary, changed, binary).result, changed);
  EXPECT_EQ(Merge(binary, changed, changed).result, changed);
  // Ours left as the base was: theirs, as it stores its integers.
  EXPECT_EQ(Merge(binary, binary, changed).result, changed);
}

TEST(MergeForms, AnEndLineIsWrittenWhateverTheNamesHold) {
  // A binary form may hold any byte in its names, a line end too.
  testing::FormBuilder b;
  b.Header().Signature().Object("T\nX", "Form1").End().End();
  // Base and ours are one and the same binary form, so theirs wins throughout: its class name, its
  // added Tag and its text notation. The result must be theirs' text with a single end line,
  // although the old class name, written out as text, would break the header line in two.
  const Merged m =
      Merge(Bytes(b), Bytes(b), "object Form1: TForm1\r\n  Tag = 1\r\nend\r\n");
  EXPECT_EQ(m.result, "object Form1: TForm1\r\n  Tag = 1\r\nend\r\n");
}

TEST(MergeForms, AUtf8TextTakesWhatTheMergeBringsInUtf8) {
  // The byte-order mark, then the text's UTF-8: the é of 'Café' is C3 A9.
  const std::string base = "\xEF\xBB\xBFobject A: T\r\n  P = 'x'\r\nend\r\n";
  // A hex escape in a literal runs on over the hex digits after it. These end in the right place
  // because the o of object and the quote after A9 are no hex digits; a letter from a to f there
  // would be read into the escape.
  const std::string cafe =
      "\xEF\xBB\xBFobject A: T\r\n  P = 'Caf\xC3\xA9'\r\nend\r\n";
  EXPECT_EQ(Merge(base, base, cafe).result, cafe);
  // Ours moved the binary form to that text; theirs changed the binary,
  // where the é is the ANSI byte E9.
  const auto form = [](std::string_view value, std::string_view child) {
    // The value and the child's name go in as raw bytes, in no particular encoding. An empty child
    // leaves the form without children, and the last End() closes the list of children in either
    // case.
    testing::FormBuilder b;
    b.Header().Signature().Object("T", "A");
    b.Property("P").String(value).End();
    if (!child.empty()) b.Object("T", child).End().End();
    b.End();
    return Bytes(b);
  };
  // One value in two encodings: the E9 in theirs' binary has to become C3 A9 in a text that starts
  // with the UTF-8 mark. The value is 'x' in base and ours, so its change is theirs', while the
  // text notation with its mark is ours' change.
  EXPECT_EQ(Merge(form("x", ""), base, form("Caf\xE9", "")).result, cafe);
  // A name is written as its bytes, and E9 alone is no UTF-8.
  EXPECT_RAISES(
      EWriteError, [&] { Merge(form("x", ""), base, form("x", "Caf\xE9")); },
      kNotUtf8AfterUtf8Mark);
}

std::string ReadSample(const std::string& name) {
  // Opened in binary mode, so that CR LF arrives as it is stored and the merged bytes can be
  // compared with it. A file that cannot be opened gives an empty string, and the test asserts
  // that the expected text is not empty before it goes on.
  std::FILE* f = std::fopen(
      (std::string(VELLOX_SOURCE_DIR "/samples/") + name).c_str(), "rb");
  std::string bytes;
  if (f == nullptr) return bytes;
  char block[4096];
  // The last block is usually short, so just the n bytes read are appended, and a count of 0 ends
  // the loop.
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
    bytes.append(block, n);
  }
  std::fclose(f);
  return bytes;
}

// The text without its line `line` when that holds a property, and with
// the first digit of line `digit` made a 9.
std::string Edited(const std::string& text, std::size_t line,
                   std::size_t digit) {
  std::string out;
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // The line keeps its line feed. The text's last line must have one too: find() would give npos
    // otherwise, npos + 1 is 0, and the loop would start again from the top.
    const std::size_t end = text.find('\n', at) + 1;
    std::string l = text.substr(at, end - at);
    at = end;
    ++number;
    // Deletion is looked at first, so when line and digit are the same number a property of one
    // line goes and no digit is changed. A line with ( < or { may open a value that runs on over
    // the next lines. Without its first line the rest would not read, so such a line is kept.
    if (number == line && l.find(" = ") != std::string::npos &&
        l.find_first_of("(<{") == std::string::npos) {
      continue;  // a property of one line
    }
    if (number == digit) {
      // 9 is left out of the digits searched for, so that a line with a digit found really
      // changes: Left = 98 becomes Left = 99. The digit may also belong to a name, and an object
      // Panel1 then becomes Panel9, which the merge meets as a rename.
      const std::size_t d = l.find_first_of("012345678");
      if (d != std::string::npos) l[d] = '9';
    }
    out += l;
  }
  return out;
}

// Goes over the pairs of lines a and b of three sample forms. Ours lacks line a and has a digit
// changed in line b, theirs the reverse, so for a property line with a digit one side deletes what
// the other changes. With a equal to b both sides are the same text. What is checked is that a
// clean result reads as a form and that a conflict is marked, not the exact content.
TEST(MergeForms, EveryMergeOfTheSamplesIsAForm) {
  for (const char* name : {"About.dfm", "Panels.dfm", "Status.dfm"}) {
    SCOPED_TRACE(name);
    const std::string binary = ReadSample(name);
    const std::string text =
        ReadSample(std::string("expected/") + name + ".txt");
    ASSERT_FALSE(text.empty());
    std::size_t lines = 0;
    // The comparison gives 0 or 1, so this counts line feeds, and the count agrees with the line
    // numbers that Edited() uses.
    for (const char c : text) lines += c == '\n';
    std::size_t clean = 0;
    std::size_t conflicted = 0;
    for (std::size_t a = 1; a <= lines; ++a) {
      for (std::size_t b = 1; b <= lines; ++b) {
        const std::string ours = Edited(text, a, b);
        const std::string theirs = Edited(text, b, a);
        // A line of a string that goes on over lines is no property.
        bool forms = true;
        // An edit can spoil the text itself, and such a pair says nothing about the merge. Both
        // sides are therefore read on their own first, and the pair is skipped on EParserError. An
        // exception of another type is not caught and fails the test.
        for (const std::string* side : {&ours, &theirs}) {
          try {
            FormVersion v(*side);
          } catch (const EParserError&) {
            forms = false;
          }
        }
        if (!forms) continue;
        // Ours goes in as text and theirs compiled. Against the text base theirs alone differs in
        // notation, and against the binary base ours alone does, so both directions of that change
        // are tried with the same edits.
        for (const std::string* base : {&text, &binary}) {
          const Merged m = Merge(*base, ours, Compile(theirs));
          if (m.conflicts.empty()) {
            ++clean;
            // Reading the result again is the proof that it is a form. The two numbers name the
            // pair of lines, as the trace gives just the sample.
            ASSERT_NO_THROW(FormVersion v(m.result)) << a << " " << b;
          } else {
            ++conflicted;
            // A listed conflict and marked lines must go together: a result with conflicts but
            // without markers would pass for a finished merge.
            EXPECT_NE(m.result.find("<<<<<<< ours\r\n"), std::string::npos);
          }
        }
        // Ours as the sample stores it: a binary result holding its values.
        const Merged stored = Merge(binary, binary, Compile(theirs));
        // Ours is the base itself here, so theirs' edits meet no change and there is nothing to
        // conflict with.
        EXPECT_TRUE(stored.conflicts.empty());
        ASSERT_NO_THROW(FormVersion v(stored.result)) << a << " " << b;
      }
    }
    // Line a deleted on one side, changed on the other, conflicts; two
    // different lines merge.
    EXPECT_GT(clean, lines);
    // Pairs may be skipped above, so the two counts make sure that clean and conflicting merges
    // both took place; otherwise the loops could pass without having tested one of them.
    EXPECT_GT(conflicted, 0u);
  }
}

// A form of some 3.9 KB: children C0 to C7, each with a property of a
// 255-byte name holding 200 bytes, then Q, a set and a list, so that the
// records cross the last kilobyte, which the tree reads from a copy.
std::string LongRecordsForm(const std::vector<std::int8_t>& q) {
  // q gives the number of children and the value of Q in each. A child takes some 480 bytes, most
  // of them in its long name and value, so with eight children the last 1024 bytes cover C7, C6
  // and the tail of C5, and the others lie before them.
  testing::FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1").End();
  for (std::size_t i = 0; i < q.size(); ++i) {
    b.Object("TC", "C" + std::to_string(i));
    // 255 is the longest name that a length of one byte can announce.
    b.Property(std::string(255, 'N')).String(std::string(200, 'a'));
    b.Property("Q").Int8(q[i]).Property("S").Set({"x"});
    // The three closings at the end belong to the list L, the child's properties and the child's
    // children.
    b.Property("L").BeginList().Int8(1).End().End().End();
  }
  b.End();
  return Bytes(b);
}

// Cut anywhere from the first child's name on, a version fails as the
// conversion does.
void ExpectEveryCutFromChildC0Fails(const std::string& form) {
  // The name is found by its length byte 02 and its two letters. The literal is split because C
  // and 0 are hex digits and would otherwise be read into the escape before them.
  const std::size_t first = form.find(
      "\x02"
      "C0");
  // Without this check a name not found would leave first at npos, the loop below would not run
  // once, and the test would pass without having cut anything.
  ASSERT_NE(first, std::string::npos);
  // The shortest cut ends just before the length byte of C0, and the longest lacks a single byte,
  // the end of the form's children. A form one byte short must fail like one that lacks kilobytes;
  // the whole form is not among the sizes.
  for (std::size_t size = first; size < form.size(); ++size) {
    SCOPED_TRACE(size);
    const std::string cut = form.substr(0, size);
    EXPECT_RAISES(
        EReadError, [&] { FormVersion v(cut); }, kStreamReadError);
  }
}

TEST(MergeForms, RecordsReadAlikeEitherSideOfTheLastKilobyte) {
  const std::vector<std::int8_t> zeros(8, 0);
  const std::string form = LongRecordsForm(zeros);
  // Keeps the setup honest: in a form of no more than a kilobyte C0 and C7 would both lie within
  // the last one, and the two ways of reading would no longer be compared.
  ASSERT_GT(form.size(), 3000u);
  ExpectEveryCutFromChildC0Fails(form);
  // A byte that is no tag, far from the end and within its last kilobyte.
  for (const char* name : {"\x02"
                           "C0",
                           "\x02"
                           "C7"}) {
    SCOPED_TRACE(name);
    std::string bad = form;
    // 01 Q 02 is the length of the name, the name itself and the tag of an 8-bit integer, so the
    // byte 2 past the match is the tag. The search starts at the child's name, which makes it the
    // Q of C0 in the first round and that of C7 in the second.
    bad[bad.find("\x01Q\x02", bad.find(name)) + 2] = '\x7F';
    EXPECT_RAISES(
        EReadError, [&] { FormVersion v(bad); }, kInvalidPropertyValue);
  }
  // Each child is opened and its properties listed, ours' all at once as a
  // text: Q changed alike on both sides in the even children, differently
  // in the odd ones.
  const std::string ours = LongRecordsForm({1, 1, 1, 1, 1, 1, 1, 1});
  // Q is 0 in the base. C0 goes to 1 on both sides, which is one change made twice, while C1 goes
  // to 1 in ours and to 2 in theirs and conflicts. The other children repeat these two cases,
  // before and within the last kilobyte.
  const std::string theirs = LongRecordsForm({1, 2, 1, 2, 1, 2, 1, 2});
  const std::vector<std::string> conflicts = {"Form1.C1 Q", "Form1.C3 Q",
                                              "Form1.C5 Q", "Form1.C7 Q"};
  EXPECT_EQ(Merge(form, ours, theirs).conflicts, conflicts);
  // The same three contents again with ours as text, and after that with base and theirs as text.
  // Which side is text must not alter the conflicts found or their order.
  EXPECT_EQ(Merge(form, ToText(ours), theirs).conflicts, conflicts);
  EXPECT_EQ(Merge(ToText(form), ours, ToText(theirs)).conflicts, conflicts);
  // Without conflicts, the merged binary is both sides' changes.
  const std::string even = LongRecordsForm({3, 0, 3, 0, 3, 0, 3, 0});
  const std::string odd = LongRecordsForm({0, 4, 0, 4, 0, 4, 0, 4});
  // Ours takes C0, C2, C4 and C6 from 0 to 3 and theirs takes the others from 0 to 4. No child is
  // changed twice, so there is one right result: 3, 4, 3, 4 and so on.
  const std::string both = LongRecordsForm({3, 4, 3, 4, 3, 4, 3, 4});
  const std::string merged = Merge(form, even, odd).result;
  const std::size_t root = both.find("TPF0");
  // substr() throws when its start is npos, so a result without a signature has to be stopped
  // here. The bytes before the signature are left out of the comparison because they hold the
  // size, 0 as built and real as merged.
  ASSERT_NE(merged.find("TPF0"), std::string::npos);
  EXPECT_EQ(merged.substr(merged.find("TPF0")), both.substr(root));
}

// A form of some 2.4 KB: children C0 to C2, each with Q and a set S whose
// members run from within 768 bytes of the record's start, where the tree
// reads a member without checks, past it, where it reads them checked.
// (Members joined by '+' in last_members are that many members.)
std::string LongSetsForm(const std::vector<std::string>& last_members,
                         std::int8_t q0) {
  // The sizes are chosen for the limit of 768 bytes. With their length bytes, x and the three long
  // members take 2 + 3 * 256 = 770 bytes, so the third long member crosses the limit and whatever
  // comes from last_members starts beyond it.
  testing::FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1").End();
  for (std::size_t i = 0; i < last_members.size(); ++i) {
    b.Object("TC", "C" + std::to_string(i));
    // q0 goes to C0 alone, so that a test can change the child's Q on one side and its set on the
    // other.
    b.Property("Q").Int8(i == 0 ? q0 : 0);
    std::vector<std::string> members = {"x", std::string(255, 'a'),
                                        std::string(255, 'b'),
                                        std::string(255, 'c')};
    // Splits at '+': for "z+w" the first round takes z and sets from to 2, the second finds no
    // further '+', so plus is the length 3, takes w and sets from to 4, which ends the loop. An
    // empty string would still give one member, an empty one.
    for (std::size_t from = 0; from <= last_members[i].size();) {
      const std::size_t plus =
          std::min(last_members[i].find('+', from), last_members[i].size());
      members.push_back(last_members[i].substr(from, plus - from));
      from = plus + 1;
    }
    b.Property("S").Set(members);
    b.End().End();
  }
  b.End();
  return Bytes(b);
}

TEST(MergeForms, SetsReadAlikeEitherSideOfTheirUncheckedPart) {
  // A child takes some 790 bytes, so C2 lies wholly within the last kilobyte and C0 wholly before
  // it. The part of a set beyond the limit is thus read in both places.
  const std::string form = LongSetsForm({"y", "y", "y"}, 0);
  ASSERT_GT(form.size(), 2000u);
  ExpectEveryCutFromChildC0Fails(form);
  // The last member, read checked, far from the end (C0) and in the last
  // kilobyte (C2), tells the sets apart: where both sides changed it,
  // both changes are made.
  const auto after_signature = [](const std::string& form) {
    // Drops the header, whose size differs between a built and a merged form. The min() makes a
    // result without a signature an empty string, which then fails the comparison instead of
    // throwing.
    return form.substr(std::min(form.find("TPF0"), form.size()));
  };
  // In C2 the base has y, ours z and theirs w. Taken by member, y is removed on both sides and z
  // and w are added, ours' first, so the set ends in z, w and nothing conflicts. The Q of C0, 1 in
  // ours, comes along from the other end of the form.
  const Merged both_changed = Merge(form, LongSetsForm({"y", "y", "z"}, 1),
                                    LongSetsForm({"y", "y", "w"}, 0));
  EXPECT_TRUE(both_changed.conflicts.empty());
  EXPECT_EQ(after_signature(both_changed.result),
            after_signature(LongSetsForm({"y", "y", "z+w"}, 1)));
  // C0 is changed on both sides in different properties: its set ends in z in ours, and its Q is 1
  // in theirs. Its record has to be joined from both, while C2 with w comes from theirs and C1 is
  // unchanged.
  const std::string merged = Merge(form, LongSetsForm({"z", "y", "y"}, 0),
                                   LongSetsForm({"y", "y", "w"}, 1))
                                 .result;
  ASSERT_NE(merged.find("TPF0"), std::string::npos);
  EXPECT_EQ(after_signature(merged),
            after_signature(LongSetsForm({"z", "y", "w"}, 1)));
}

// RecordsAlike() says whether two records are alike byte for byte, however
// deep they differ: each object of a chain against each of another where
// one value deep inside, or a child's place, differs; in chains of small
// records and of records past 4 KB, which are told apart by their hashes
// first.
TEST(MergeForms, RecordsAreTheSameExactlyWhenTheirBytesAre) {
  // Builds Form1 with the panels P0 to P3 nested in one another and the labels A and B in P3. deep
  // is the Tag of P3, swapped puts B before A, and data is the length of P3's string. A change of
  // deep alters the records of P3 and of what encloses it, five in all, and leaves those of the
  // labels alone.
  const auto chain = [](std::int8_t deep, bool swapped, std::size_t data) {
    testing::FormBuilder f;
    f.Header().Signature().Object("TForm1", "Form1").End();
    for (int level = 0; level < 4; ++level) {
      f.Object("TPanel", "P" + std::to_string(level));
      f.Property("Tag").Int8(level == 3 ? deep : 0);
      if (level == 3) f.Property("Data").LongString(std::string(data, 'd'));
      // Closes the properties and leaves the list of children open, so the next panel, or the
      // labels, go inside this one. The four End() calls after the labels close those lists from
      // P3 outwards.
      f.End();
    }
    const auto leaf = [&](const char* name) {
      f.Object("TLabel", name).End().End();
    };
    leaf(swapped ? "B" : "A");
    leaf(swapped ? "A" : "B");
    for (int level = 0; level < 4; ++level) f.End();
    f.End();
    return Bytes(f);
  };
  // The string of 5000 bytes in P3 brings the records of the form and of the four panels past 4
  // KB. With 10 bytes they stay small, and the labels are small in all six forms, so both ways of
  // comparing are used.
  const std::string forms[] = {chain(1, false, 10),   chain(2, false, 10),
                               chain(1, true, 10),    chain(1, false, 5000),
                               chain(2, false, 5000), chain(1, true, 5000)};
  for (const std::string& x : forms) {
    // A form also meets itself in these loops, so whole records that are alike are certain to
    // occur beside those that differ.
    for (const std::string& y : forms) {
      const FormTree a = ReadFormTree(
          reinterpret_cast<const std::uint8_t*>(x.data()), x.size());
      const FormTree b = ReadFormTree(
          reinterpret_cast<const std::uint8_t*>(y.data()), y.size());
      // The form, four panels and two labels. With the count fixed, the loops below cannot pass by
      // running over too few objects.
      ASSERT_EQ(a.objects.size(), 7u);
      for (std::size_t i = 0; i < a.objects.size(); ++i) {
        for (std::size_t j = 0; j < b.objects.size(); ++j) {
          SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
          // The plain comparison of the record bytes is the measure. Positions are crossed as
          // well, so the label A of one chain meets the A that stands second in a swapped one,
          // which must be alike, and also B, which must not be.
          EXPECT_EQ(a.RecordsAlike(i, b, j),
                    a.objects[i].record == b.objects[j].record);
        }
      }
    }
  }
}

// The failure has to come while the version is read, before there is a merge, and as the exception
// of its notation: the text without its = fails in the parser, the binary forms in the reader.
TEST(MergeForms, AVersionThatIsNoFormFails) {
  EXPECT_RAISES(
      EParserError, [] { FormVersion v("object A: T\r\n  P 1\r\nend\r\n"); },
      kExpectedEquals);
  testing::FormBuilder cut;
  // No End() follows, so both lists of the root are missing and the reader meets the end of the
  // bytes where the first property should start.
  cut.Header().Signature().Object("TForm1", "Form1");
  const std::string bytes = Bytes(cut);
  EXPECT_RAISES(
      EReadError, [&] { FormVersion v(bytes); }, kStreamReadError);
  // A tag 20 value has a text only when it is well-formed UTF-8; C0 never
  // is, as it could only start an overlong form.
  testing::FormBuilder bad_utf8;
  bad_utf8.Header().Signature().Object("TForm1", "Form1");
  // Both lists are closed properly here, so the bytes of the string are the one thing that can
  // make this form fail.
  bad_utf8.Property("Caption").Utf8String("a\xC0\x80").End().End();
  const std::string bad = Bytes(bad_utf8);
  EXPECT_RAISES(
      EReadError, [&] { FormVersion v(bad); }, kInvalidPropertyValue);
}

}  // namespace
}  // namespace vellox::formtext
