/*
 * Checks the three-way merge of form files, in text and in binary, by comparing its output byte
 * for byte with forms spelled out as text or built with FormBuilder. Merge() runs one merge three
 * ways, expects the same bytes and the same number of conflicts from each, and returns the bytes
 * with the conflicts as readable paths. Compile() and ToText() carry a form between the two
 * notations, so that an expected binary can be written down as text. Later tests turn to the
 * reading beneath the merge: cut and damaged streams, records on either side of the points where
 * the reading changes its method, and a tree read with another tree as its model.
 */
#include "formtext/form_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/errors.h"
#include "formtext/binary_layout.h"
#include "formtext/convert.h"
#include "formtext/form_compiler.h"
#include "formtext/notation.h"
#include "formtext/parser_messages.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

// The outcome of one merge in a form that EXPECT_EQ can compare and print: the bytes written and
// one string per conflict, in the order the merge reported them.
struct Merged {
  // Holds text or binary. A binary result has zero bytes in it, so it must be filled and compared
  // by length, never as a C string.
  std::string result;
  // "Form1.A Left" for a property, "Form1.A" for a whole object.
  std::vector<std::string> conflicts;
};

// Every merge is made with ours and theirs read like the base, as the
// driver reads them, and also with each read alone and with a binary result
// the long way, through the merged text, which must give the same bytes.
Merged Merge(const std::string& base, const std::string& ours,
             const std::string& theirs, std::size_t marker_size = 7) {
  // The base is constructed first because ours and theirs are given its address to be read like
  // it. Being declared first, it is also destroyed last and so outlives both.
  const FormVersion b(base), o(ours, true, &b), t(theirs, true, &b);
  OutputBuffer out;
  std::vector<MergeConflict> conflicts;
  MergeForms(b, o, t, marker_size, SingleByteCodePage(), out, conflicts);
  // The same bytes read without the base. Should reading like the base take over something
  // wrongly, the two merges would differ.
  const FormVersion o_alone(ours), t_alone(theirs);
  OutputBuffer alone;
  std::vector<MergeConflict> alone_conflicts;
  MergeForms(b, o_alone, t_alone, marker_size, SingleByteCodePage(), alone,
             alone_conflicts);
  // These are EXPECT and not ASSERT because a fatal assertion needs a function returning void, and
  // this one returns the result. After a mismatch the caller still gets the first way's bytes and
  // goes on with its own checks.
  EXPECT_EQ(out.View(), alone.View());
  // Just the number of conflicts is compared between the ways; the paths that the tests look at
  // are those of the first way.
  EXPECT_EQ(conflicts.size(), alone_conflicts.size());
  OutputBuffer long_way;
  std::vector<MergeConflict> long_way_conflicts;
  // Takes the versions read alone, so this way shares neither the shortcut of reading like the
  // base nor, for a binary result, the direct writing.
  MergeFormsThroughText(b, o_alone, t_alone, marker_size,
                        SingleByteCodePage(), long_way, long_way_conflicts);
  EXPECT_EQ(out.View(), long_way.View());
  EXPECT_EQ(conflicts.size(), long_way_conflicts.size());
  Merged m;
  // Copied by length, since a binary result would end at its first zero byte otherwise.
  m.result.assign(out.Data(), out.Length());
  for (const MergeConflict& c : conflicts) {
    // An empty property name stands for a conflict of the whole object. With the object "Form1.A"
    // and the property "Left" the entry is "Form1.A Left"; without a property it is "Form1.A".
    m.conflicts.push_back(c.property.empty() ? c.object
                                             : c.object + " " + c.property);
  }
  return m;
}

// Turns a form's text into its binary form. Values get the smallest tag that holds them, so a form
// built with wide integers does not come back byte for byte from its own text, a difference
// several tests below rely on.
std::string Compile(const std::string& text) {
  OutputBuffer out;
  CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size(), out);
  return std::string(out.Data(), out.Length());
}

// Turns a binary form into its text. Compile(ToText(x)) therefore gives x with its values in the
// smallest tags, which is what a merged binary is expected to look like once theirs has brought a
// change.
std::string ToText(const std::string& binary) {
  OutputBuffer out;
  ConvertFormBytes(reinterpret_cast<const std::uint8_t*>(binary.data()),
                   binary.size(), out, SingleByteCodePage());
  return std::string(out.Data(), out.Length());
}

// Copies the builder's bytes into a string, zero bytes included, so that they can be passed to
// Merge() like a text and outlive the builder.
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

// One row of the table: three versions, the text their merge must give, and the conflicts it must
// report. All forms are text, as the test derives the binary versions itself.
struct Case {
  // Says which rule the row shows; it goes into the trace, so a failure names the rule and not
  // just a position in the table.
  const char* name;
  const char* base;
  const char* ours;
  const char* theirs;
  // With conflicts this is the text including its markers, which no longer reads as a form. The
  // binary result is therefore compared with it, compiled, in rows without conflicts alone.
  const char* expected;
  // Paths as Merge() builds them, in order. An empty list also means that the result must be a
  // clean form.
  std::vector<std::string> conflicts;
};

// Runs each row in text and again in binary. Rows are independent of each other, and a new rule
// needs just a new row.
TEST(MergeForms, RulesOfTheMerge) {
  // Positions matter as much as values here. In the row on additions, the base has Left and Top,
  // ours puts Hint after Left, theirs puts Cursor before Left and Enabled after Tag, and both add
  // Tag = 5 after Top. The result is Cursor, Left, Hint, Top, Tag, Enabled: each addition keeps
  // its predecessor, and Tag appears once. In the row on order, theirs swaps A and B while ours
  // adds C after B, so the children come out as B, C, A.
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
      {"a list is one value",
       "object Form1: TForm1\r\n"
       "  Items = (\r\n"
       "    'a'\r\n"
       "    'b')\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Items = (\r\n"
       "    'a'\r\n"
       "    'b'\r\n"
       "    'c')\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "  Items = (\r\n"
       "    'z'\r\n"
       "    'b')\r\n"
       "end\r\n",
       "object Form1: TForm1\r\n"
       "<<<<<<< ours\r\n"
       "  Items = (\r\n"
       "    'a'\r\n"
       "    'b'\r\n"
       "    'c')\r\n"
       "||||||| base\r\n"
       "  Items = (\r\n"
       "    'a'\r\n"
       "    'b')\r\n"
       "=======\r\n"
       "  Items = (\r\n"
       "    'z'\r\n"
       "    'b')\r\n"
       ">>>>>>> theirs\r\n"
       "end\r\n",
       {"Form1 Items"}},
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
      // The last two children end alike in all three, but the second
      // unnamed one of theirs is the one that pairs with the first of the
      // others.
      {"unnamed objects pair in their order, at the end too",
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
       "    Tag = 5\r\n"
       "  end\r\n"
       "  object T1\r\n"
       "  end\r\n"
       "  object Z: TZ\r\n"
       "  end\r\n"
       "end\r\n",
       {}},
  };
  // A header is weighed apart from what the object holds. When one side alone changes it, as in
  // inline A: TFrame1 [2], the other side's Top = 5 is still merged inside. When both sides change
  // it differently, the whole object is marked, even though its Top was changed by theirs alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default marker size of 7 applies, which is the length of the markers spelled out in the
    // table.
    const Merged m = Merge(c.base, c.ours, c.theirs);
    EXPECT_EQ(m.result, c.expected);
    EXPECT_EQ(m.conflicts, c.conflicts);
    // The same forms stored binary merge alike; clean, the result is what
    // -b writes for the merged text.
    const Merged binary =
        Merge(Compile(c.base), Compile(c.ours), Compile(c.theirs));
    // The conflicts must not depend on the notation, so the binary versions are held to the same
    // list as the text ones.
    EXPECT_EQ(binary.conflicts, c.conflicts);
    // With a conflict the binary versions give text with markers, which Compile() could not read,
    // so the bytes are compared for clean rows alone.
    if (c.conflicts.empty()) {
      EXPECT_EQ(binary.result, Compile(c.expected));
    }
  }
}

// With no difference anywhere the text must come back byte for byte, line ends and indentation
// included.
TEST(MergeForms, TheSameFormThreeTimesComesBackUnchanged) {
  const Merged m = Merge(kBase, kBase, kBase);
  EXPECT_EQ(m.result, kBase);
  EXPECT_TRUE(m.conflicts.empty());
}

// Both sides change P from 1 to different values, which forces a conflict, and the size passed is
// 9 instead of the default 7.
TEST(MergeForms, MarkersTakeTheSizeGiven) {
  const Merged m = Merge("object A: T\r\n  P = 1\r\nend\r\n",
                         "object A: T\r\n  P = 2\r\nend\r\n",
                         "object A: T\r\n  P = 3\r\nend\r\n", 9);
  // Each of the four markers is nine characters long, the separator too; the labels after them do
  // not change with the size.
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

// Ours changes the root's class from T to U and theirs its kind from object to inline. There is no
// outer object to hold the markers, so they are the first and last lines of the result.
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
  // A root has no parent, so its path is its bare name.
  EXPECT_EQ(m.conflicts, std::vector<std::string>{"A"});
}

// A Ctrl-Z that closes ours' text must stay its last byte, after the
// markers too, or the text no longer reads.
TEST(MergeForms, AClosingCtrlZOfOursStaysLast) {
  // Only ours ends in the byte 1A. The root conflicts, so the last line of the merge is a marker
  // and not ours' own end line.
  const Merged conflict =
      Merge("object A: T\r\nend\r\n", "object A: U\r\nend\r\n\x1A",
            "inline A: T\r\nend\r\n");
  // The byte comes after the closing marker. Copying ours' tail along with ours' object would have
  // put it before the base marker instead.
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
  // The same without a conflict: theirs' X = 2 replaces the value inside ours' text, and the tail
  // after the end line stays.
  const Merged clean = Merge("object A: T\r\n  X = 1\r\nend\r\n",
                             "object A: T\r\n  X = 1\r\nend\r\n\x1A",
                             "object A: T\r\n  X = 2\r\nend\r\n");
  EXPECT_EQ(clean.result, "object A: T\r\n  X = 2\r\nend\r\n\x1A");
  EXPECT_TRUE(clean.conflicts.empty());
}

// The form of kBase stored the way a designer may store it: every integer
// as a 32-bit one, which its text does not tell from the smallest tag.
std::string WideIntegerBase(std::int32_t b_text_width) {
  // The argument is the Width of child B. With 0 the property is left out altogether, which gives
  // the form of kBase; 200 and 300 give two different changes to it.
  testing::FormBuilder b;
  b.Header("TFORM1").Signature().Object("TForm1", "Form1");
  // The lone End() closes Form1's list of properties; its children follow, and their list is
  // closed by the last End() of the function.
  b.Property("Left").Int32(10).Property("Top").Int32(20).End();
  b.Object("TButton", "A");
  // A child needs two End() calls, one for its properties and one for its children, even when it
  // has none. One missing would make the next object part of this one.
  b.Property("Left").Int32(1).Property("Top").Int32(2).End().End();
  b.Object("TEdit", "B");
  b.Property("Text").String("b");
  // The width is added after Text, so in the merged text it appears as the last property of B.
  if (b_text_width != 0) b.Property("Width").Int32(b_text_width);
  b.End().End();
  b.End();
  return Bytes(b);
}

// Whether a form is text or binary is merged by the same rule as a value: if one side alone moved
// away from the base's notation, the result takes that side's.
TEST(MergeForms, NotationIsMergedLikeAProperty) {
  // Base and theirs differ in the added Width of B alone, while the text of ours has the base's
  // values. The change of notation and the change of value thus come from different sides.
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
    // Ours brings the notation and theirs the Width, so the result is text with Width = 300,
    // although theirs itself is binary.
    const Merged m = Merge(binary_base, text_ours, binary_theirs);
    EXPECT_EQ(m.result, merged_text);
    EXPECT_TRUE(m.conflicts.empty());
  }
  {
    SCOPED_TRACE("theirs moved it to text, ours changed the binary");
    // The sides are swapped. The result must be the same text, as neither change depends on which
    // side made it.
    const Merged m = Merge(binary_base, binary_theirs, text_ours);
    EXPECT_EQ(m.result, merged_text);
  }
  {
    SCOPED_TRACE("binary throughout: what -b writes for the merged text");
    // Here ours equals the base and all three are binary, so the result stays binary and takes
    // theirs' Width.
    const Merged m = Merge(binary_base, binary_base, binary_theirs);
    // Not the bytes of theirs: there every integer is 32 bits wide, while here Left = 10 fits 8
    // bits and Width = 300 needs 16.
    EXPECT_EQ(m.result, Compile(merged_text));
  }
  {
    SCOPED_TRACE("binary with a conflict: text with markers");
    // The base has no Width and the sides add 200 and 300. Markers exist in text alone, so three
    // binary versions give a text, and the base part between the markers is empty.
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

// A binary result is written straight from the trees as -b writes the
// merged text: each row a child object as a binary version stores it, and
// the bytes of it that the text compiles to.
TEST(MergeForms, ABinaryResultIsWhatTheMergedTextCompilesTo) {
  using namespace std::string_literals;
  using testing::FormBuilder;
  // A stored function adds one child to an open Form1 and leaves that child's last list or lists
  // open; the loop below adds the closing calls. The bytes in written stop at the same point.
  struct Row {
    const char* name;
    void (*stored)(FormBuilder&);
    // The s suffix on the literals keeps their zero bytes, which the conversion from a plain
    // literal would cut off at the first one.
    std::string written;
  };
  // Bytes are the length and name of the class, then of the object, then each property's name, tag
  // and value, low byte first. An Int32 of -200 is FF38 in 16 bits, so it goes out as 03 38 FF; an
  // Int64 of 70000 is 11170 in hex, so it goes out as 04 70 11 01 00. Literals are split after an
  // escape such as \x01 where a hex digit follows, since "\x01C" would be read as one escape.
  const Row rows[] = {
      {"an Int16 that 8 bits hold",
       [](FormBuilder& b) { b.Object("TC", "C").Property("P").Int16(5); },
       "\x02TC\x01" "C\x01P\x02\x05"s},
      {"an Int32 that 16 bits hold",
       [](FormBuilder& b) { b.Object("TC", "C").Property("P").Int32(-200); },
       "\x02TC\x01" "C\x01P\x03\x38\xFF"s},
      {"an Int64 that 32 bits hold",
       [](FormBuilder& b) { b.Object("TC", "C").Property("P").Int64(70000); },
       "\x02TC\x01" "C\x01P\x04\x70\x11\x01\x00"s},
      {"a long string of two bytes",
       [](FormBuilder& b) {
         // The text shows the characters and not the kind of string, so two bytes come back under
         // tag 06 with a one-byte length.
         b.Object("TC", "C").Property("P").LongString("ab");
       },
       "\x02TC\x01" "C\x01P\x06\x02" "ab"s},
      {"a wide string of ASCII",
       [](FormBuilder& b) {
         // In text these look like any other 'ab'; the result has one byte per character and the
         // same tag 06 as the row before.
         b.Object("TC", "C").Property("P").WideString(u"ab");
       },
       "\x02TC\x01" "C\x01P\x06\x02" "ab"s},
      {"an identifier spelled like a constant",
       [](FormBuilder& b) { b.Object("TC", "C").Property("P").Ident("True"); },
       "\x02TC\x01" "C\x01P\x09"s},
      {"data of a negative count",
       [](FormBuilder& b) {
         // A count of -1 stands for no data, as the written count of four zero bytes shows.
         b.Object("TC", "C").Property("P").Tag(10).I32(-1);
       },
       "\x02TC\x01" "C\x01P\x0A\x00\x00\x00\x00"s},
      // 1.5 and 2^-63 more, whose 15 digits are 1.5.
      {"an extended beyond 15 digits",
       [](FormBuilder& b) {
         // The last bit of the mantissa is lost on the way through 15 digits: the written mantissa
         // is C000000000000000, low byte first, followed by the exponent word 3FFF.
         b.Object("TC", "C").Property("P").Extended(false, 0x3FFF,
                                                    0xC000000000000001u);
       },
       "\x02TC\x01" "C\x01P\x05\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F"s},
      {"a list of those, in a collection item",
       [](FormBuilder& b) {
         // The rules for single values must hold at every depth. This nests a list in a property
         // of a collection's item.
         b.Object("TC", "C").Property("P").BeginCollection();
         // The item's number 7 shrinks from 16 to 8 bits, the 1 in the list from 32 to 8, and the
         // identifier nil becomes the one-byte tag 0D.
         b.Int16(7).BeginList().Property("Q").BeginList().Int32(1).Ident("nil");
         // Closes the list, the item and the collection, in this order: the three zero bytes at
         // the end of the expected bytes.
         b.End().End().End();
       },
       "\x02TC\x01" "C\x01P\x0E\x02\x07\x01\x01Q\x01\x02\x01\x0D\x00\x00\x00"s},
      // Each side of the boundaries of the integer tags.
      {"Int16 and Int32 of 127, -128, 128 and 32768",
       [](FormBuilder& b) {
         // P is repeated on purpose: properties of one name are all written, in their order. 127
         // and -128 are the last values that 8 bits hold, hence tag 02 with 7F and 80.
         b.Object("TC", "C").Property("P").Int16(127).Property("P").Int16(-128);
         // One past each limit: 128 needs tag 03 and goes out as 80 00, 32768 needs tag 04 and
         // goes out as 00 80 00 00.
         b.Property("P").Int16(128).Property("P").Int32(32768);
       },
       "\x02TC\x01" "C\x01P\x02\x7F\x01P\x02\x80\x01P\x03\x80\x00"
       "\x01P\x04\x00\x80\x00\x00"s},
      {"strings with a byte above 127 or below 32 last, at each length of "
       "the check's loads",
       [](FormBuilder& b) {
         // The byte out of the ordinary is the last one each time, at lengths 1, 2, 4, 8 and 10,
         // with plain letters before it. A check that missed the tail of a string of some length
         // would fail at one of these.
         b.Object("TC", "C").Property("P").String("\xE9");
         b.Property("P").String("a\x01").Property("P").String("abc\x7F");
         b.Property("P").String("abcdefg\x80");
         b.Property("P").String("abcdefghi\x1F");
       },
       "\x02TC\x01" "C\x01P\x06\x01\xE9\x01P\x06\x02" "a\x01"
       "\x01P\x06\x04" "abc\x7F\x01P\x06\x08" "abcdefg\x80"
       "\x01P\x06\x0A" "abcdefghi\x1F"s},
      {"a set, an identifier and True, as stored",
       [](FormBuilder& b) {
         // These are already in their smallest form, so the expected bytes are the stored ones: a
         // set ends in a zero byte after its members, and True is a tag without a value.
         b.Object("TC", "C").Property("S").Set({"akLeft", "akTop"});
         b.Property("I").Ident("alNone").Property("V").Bool(true);
       },
       "\x02TC\x01" "C\x01S\x0B\x06" "akLeft\x05" "akTop\x00"
       "\x01I\x07\x06" "alNone\x01V\x09"s},
      // Records alike byte for byte to one at their place that went out
      // as stored go out so too; others at that place are still read.
      {"records alike at their place in several objects, and others",
       [](FormBuilder& b) {
         // C and D have the same properties, byte for byte, at the same places, and stored as they
         // are to be written.
         b.Object("TC", "C").Property("P").Int8(5).Property("S").Set({"x"});
         b.End().End();
         b.Object("TC", "D").Property("P").Int8(5).Property("S").Set({"x"});
         b.End().End();
         // E's first property sits at the same place as C's and has the same name and value, but
         // as an Int16. It must be narrowed to 02 05 and not be mistaken for the earlier one.
         b.Object("TC", "E").Property("P").Int16(5).End().End();
         // F repeats E's record, which did not go out as stored. Being alike to it is therefore no
         // reason to copy F's bytes, and it is narrowed as well.
         b.Object("TC", "F").Property("P").Int16(5);
       },
       "\x02TC\x01" "C\x01P\x02\x05\x01S\x0B\x01x\x00\x00\x00"
       "\x02TC\x01" "D\x01P\x02\x05\x01S\x0B\x01x\x00\x00\x00"
       "\x02TC\x01" "E\x01P\x02\x05\x00\x00"
       "\x02TC\x01" "F\x01P\x02\x05"s},
      {"a property named like a keyword, which goes through its text",
       [](FormBuilder& b) {
         // The name alone is what makes this row special; the bytes written are the stored ones,
         // whichever way they are made.
         b.Object("TC", "C").Property("End").Int8(1);
       },
       "\x02TC\x01" "C\x03" "End\x02\x01"s},
      {"a prefix of bit 8 alone, which no text shows",
       [](FormBuilder& b) { b.Prefix(8).Object("TC", "C"); },
       "\x02TC\x01" "C"s},
      {"inherited and inline, shown as inherited, at an Int16 position",
       [](FormBuilder& b) { b.Prefix(7).Int16(3).Object("TC", "C"); },
       "\xF3\x02\x03\x02TC\x01" "C"s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Two versions that differ in the root's Tag alone, 1 and 2, with the same child in both.
    std::string versions[2];
    for (int tag = 1; tag <= 2; ++tag) {
      FormBuilder b;
      b.Header("TFORM1").Signature().Object("TForm1", "Form1");
      b.Property("Tag").Int8(static_cast<std::int8_t>(tag)).End();
      row.stored(b);
      // Closes the child's properties, its children and then Form1's children. These are the three
      // zero bytes appended to the expected bytes below.
      b.End().End().End();
      versions[tag - 1] = Bytes(b);
    }
    // Theirs must differ somewhere, or ours would come back untouched with its wide values. The
    // change is in the root, so the child has to be rewritten without being changed itself.
    const Merged m = Merge(versions[0], versions[0], versions[1]);
    EXPECT_TRUE(m.conflicts.empty());
    const std::string root = "TPF0\x06TForm1\x05" "Form1\x03Tag\x02\x02\x00"s;
    // Skips what Header() puts before the form and finds the root with theirs' Tag of 2 in it,
    // which also shows that theirs' change was taken.
    const std::size_t at = m.result.find(root);
    // A missing root would make the substr below throw, so the test stops here.
    ASSERT_NE(at, std::string::npos);
    // Compared to the end of the result, so bytes too many after the child fail as much as wrong
    // ones in it. In the last row the prefix 7, made of 1, 2 and 4, comes back as F3 with 1 and 2,
    // and its position narrows from 16 bits to 02 03.
    EXPECT_EQ(m.result.substr(at + root.size()),
              row.written + "\x00\x00\x00"s);
  }
  // A name that no text holds as it is leaves it to the text, which fails;
  // so does one that a plain name checked before it looks like, or the
  // same name where no dots may stand.
  const struct {
    const char* name;
    void (*stored)(FormBuilder&);
  } unreadable[] = {
      {"a name with '@'", [](FormBuilder& b) { b.Property("P@").Int8(1); }},
      {"after a plain name of its length, first and last byte",
       [](FormBuilder& b) {
         // Pxa and P@a agree in length and in first and last byte. Taking the second for a name
         // already checked on those grounds would let the '@' through.
         b.Property("Pxa").Int8(1).Property("P@a").Int8(1);
       }},
      {"a set member spelled like a property name before it",
       [](FormBuilder& b) {
         // The dotted name may stand for a property but not for a set's member. Having passed as
         // the one must not make it pass as the other.
         b.Property("A.B").Int8(1).Property("S").Set({"A.B"});
       }},
  };
  // Builds a base with the name in child C, makes theirs by changing the root's Tag, and expects
  // the merge to throw instead of writing the name.
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.name);
    FormBuilder b;
    b.Header("TFORM1").Signature().Object("TForm1", "Form1");
    b.Property("Tag").Int8(1).End().Object("TC", "C");
    c.stored(b);
    b.End().End().End();
    const std::string base = Bytes(b);
    std::string theirs = base;
    // The pattern is the length byte 03, the three letters, the tag 02 and the value 01. The value
    // is thus at offset 5 and becomes 2 in place, without moving any other byte.
    theirs[theirs.find("\x03Tag\x02\x01") + 5] = '\x02';
    // Not through Merge(), whose way through the text fails in any case.
    const FormVersion b_version(base), o_version(base), t_version(theirs);
    OutputBuffer out;
    std::vector<MergeConflict> conflicts;
    // Theirs' change rules out returning ours as it is, so the child must be written, and its name
    // is then read as text, which raises the parser's error.
    EXPECT_THROW(MergeForms(b_version, o_version, t_version, 7,
                            SingleByteCodePage(), out, conflicts),
                 EParserError);
  }
}

// Ours is kept byte for byte as long as theirs adds nothing to it; rewriting starts with the first
// change that theirs brings.
TEST(MergeForms, OursComesBackAsItIsWhenTheirsBringsNothing) {
  // Its 32-bit integers are not what -b writes for its text.
  const std::string binary = WideIntegerBase(0);
  const std::string changed = WideIntegerBase(300);
  // Nothing changed on either side, so even the 32-bit integers stay, which a rewritten binary
  // would have narrowed.
  EXPECT_EQ(Merge(binary, binary, binary).result, binary);
  // Theirs equals the base, so ours' change is there already and its own bytes are the result.
  EXPECT_EQ(Merge(binary, changed, binary).result, changed);
  // Both sides made the same change, so again theirs has nothing that ours lacks.
  EXPECT_EQ(Merge(binary, changed, changed).result, changed);
  // Once theirs brings a change, the result is what -b writes.
  EXPECT_EQ(Merge(binary, binary, changed).result, Compile(ToText(changed)));
}

TEST(MergeForms, AnEndLineIsWrittenWhateverTheNamesHold) {
  // A binary form may hold any byte in its names, a line end too.
  testing::FormBuilder b;
  // The line feed in the class name would break the root's header line in two if it were shown as
  // text.
  b.Header().Signature().Object("T\nX", "Form1").End().End();
  const Merged m =
      Merge(Bytes(b), Bytes(b), "object Form1: TForm1\r\n  Tag = 1\r\nend\r\n");
  // Theirs changes the class, adds Tag and moves the form to text, and ours changes nothing, so
  // the result is theirs' text, closing line included.
  EXPECT_EQ(m.result, "object Form1: TForm1\r\n  Tag = 1\r\nend\r\n");
}

TEST(MergeForms, AUtf8TextTakesWhatTheMergeBringsInUtf8) {
  // The byte-order mark, then the text's UTF-8: the é of 'Café' is C3 A9.
  const std::string base = "\xEF\xBB\xBFobject A: T\r\n  P = 'x'\r\nend\r\n";
  const std::string cafe =
      "\xEF\xBB\xBFobject A: T\r\n  P = 'Caf\xC3\xA9'\r\nend\r\n";
  // A plain text merge: the mark at the start and the two-byte letter come through unchanged, with
  // nothing encoded a second time.
  EXPECT_EQ(Merge(base, base, cafe).result, cafe);
  // Ours moved the binary form to that text; theirs changed the binary,
  // where the é is the ANSI byte E9.
  const auto form = [](std::string_view value, std::string_view child) {
    testing::FormBuilder b;
    b.Header().Signature().Object("T", "A");
    b.Property("P").String(value).End();
    // The child's two lists are closed here; the End() after it closes the root's list of children
    // and is needed without a child too.
    if (!child.empty()) b.Object("T", child).End().End();
    b.End();
    return Bytes(b);
  };
  // The result takes ours' notation, so theirs' byte E9 has to go from the code page to C3 A9 to
  // fit a text with the mark. Copying it as it is would give neither valid UTF-8 nor the expected
  // text.
  EXPECT_EQ(Merge(form("x", ""), base, form("Caf\xE9", "")).result, cafe);
  // A name is written as its bytes, and E9 alone is no UTF-8.
  EXPECT_RAISES(
      EWriteError, [&] { Merge(form("x", ""), base, form("x", "Caf\xE9")); },
      kNotUtf8AfterUtf8Mark);
}

std::string ReadSample(const std::string& name) {
  // The two literals and the macro join at compile time, so VELLOX_SOURCE_DIR has to be a string
  // literal. The mode is binary because line ends and zero bytes must arrive unchanged.
  std::FILE* f = std::fopen(
      (std::string(VELLOX_SOURCE_DIR "/samples/") + name).c_str(), "rb");
  std::string bytes;
  // A file that cannot be opened gives an empty string; the caller asserts that the expected text
  // is not empty before it uses it.
  if (f == nullptr) return bytes;
  char block[4096];
  // Reads until a block comes back empty. The last block is usually short, so n bytes are appended
  // and not the whole buffer.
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
    // Takes the position after the line feed, so each piece keeps its line end. The text has to
    // end in a line feed, as the last line is found by it too.
    const std::size_t end = text.find('\n', at) + 1;
    std::string l = text.substr(at, end - at);
    at = end;
    ++number;
    // A line that opens a list, data or a collection is kept, since taking it out would leave the
    // lines of its value behind. Object and end lines have no " = " and are kept as well.
    if (number == line && l.find(" = ") != std::string::npos &&
        l.find_first_of("(<{") == std::string::npos) {
      continue;  // a property of one line
    }
    if (number == digit) {
      // Looks for 0 to 8 and not for 9, so the edit changes the line whenever it finds something:
      // 10 becomes 90, and 90 becomes 99. The digit may also be in a name, and a line without one
      // stays as it is.
      const std::size_t d = l.find_first_of("012345678");
      if (d != std::string::npos) l[d] = '9';
    }
    out += l;
  }
  return out;
}

// Tries every pair of lines of each sample as places to edit, and checks that a merge gives either
// a form that reads again or a text with markers.
TEST(MergeForms, EveryMergeOfTheSamplesIsAForm) {
  for (const char* name : {"About.dfm", "Panels.dfm", "Status.dfm"}) {
    SCOPED_TRACE(name);
    const std::string binary = ReadSample(name);
    // The sample's text comes from the expected conversion, not from converting the binary here,
    // so the two bases are independent files.
    const std::string text =
        ReadSample(std::string("expected/") + name + ".txt");
    ASSERT_FALSE(text.empty());
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    std::size_t clean = 0;
    std::size_t conflicted = 0;
    for (std::size_t a = 1; a <= lines; ++a) {
      for (std::size_t b = 1; b <= lines; ++b) {
        // Ours drops line a and changes a digit in line b, and theirs does the reverse, so one
        // pair puts a deletion against a change at both lines. When a equals b, both sides get the
        // same edit.
        const std::string ours = Edited(text, a, b);
        const std::string theirs = Edited(text, b, a);
        // A line of a string that goes on over lines is no property.
        bool forms = true;
        // Checks both sides before merging. Just a parser error excuses a pair; any other
        // exception ends the test as a failure.
        for (const std::string* side : {&ours, &theirs}) {
          try {
            FormVersion v(*side);
          } catch (const EParserError&) {
            forms = false;
          }
        }
        if (!forms) continue;
        for (const std::string* base : {&text, &binary}) {
          // The notations are mixed on purpose. Ours is text and theirs binary, so over the text
          // base it is theirs that changed the notation, and over the binary base it is ours.
          const Merged m = Merge(*base, ours, Compile(theirs));
          if (m.conflicts.empty()) {
            ++clean;
            // Reads the merged bytes as a version again; an exception means that a merge reported
            // as clean wrote no form. The two numbers name the pair that did it.
            ASSERT_NO_THROW(FormVersion v(m.result)) << a << " " << b;
          } else {
            ++conflicted;
            // A conflict must show in the output itself, in text, and not just in the list.
            EXPECT_NE(m.result.find("<<<<<<< ours\r\n"), std::string::npos);
          }
        }
        // Ours as the sample stores it: a binary result holding its values.
        const Merged stored = Merge(binary, binary, Compile(theirs));
        EXPECT_TRUE(stored.conflicts.empty());
        ASSERT_NO_THROW(FormVersion v(stored.result)) << a << " " << b;
      }
    }
    // Line a deleted on one side, changed on the other, conflicts; two
    // different lines merge.
    EXPECT_GT(clean, lines);
    // Guards against the loop passing without having tested anything, for instance if each pair
    // were skipped or each merge came out clean.
    EXPECT_GT(conflicted, 0u);
  }
}

// A form of some 3.9 KB: children C0 to C7, each with a property of a
// 255-byte name holding 200 bytes, then Q, a set and a list, so that the
// records cross the last kilobyte, which the tree reads from a copy.
std::string LongRecordsForm(const std::vector<std::int8_t>& q) {
  testing::FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1").End();
  // There is one child for each value given, and its Q is that value; the rest is the same in
  // every child, so forms made with equal counts differ in the bytes of Q alone.
  for (std::size_t i = 0; i < q.size(); ++i) {
    b.Object("TC", "C" + std::to_string(i));
    // 255 is the longest name that a length byte can give. Name, string, the short properties and
    // the closing bytes make 482 bytes for a child, so eight make 3856, and the last 1024 bytes
    // begin inside C5.
    b.Property(std::string(255, 'N')).String(std::string(200, 'a'));
    b.Property("Q").Int8(q[i]).Property("S").Set({"x"});
    // The three End() calls close the list, the child's properties and its children.
    b.Property("L").BeginList().Int8(1).End().End().End();
  }
  b.End();
  return Bytes(b);
}

// Cut anywhere from the first child's name on, a version fails as the
// conversion does, also where it is read like the whole form, whose
// objects before the cut it takes.
void ExpectEveryCutFromChildC0Fails(const std::string& form) {
  // The length byte belongs to the pattern, so the search finds the object's name and not the same
  // letters elsewhere. The literal is split because "\x02C0" would be a single escape.
  const std::size_t first = form.find("\x02" "C0");
  ASSERT_NE(first, std::string::npos);
  const FormVersion whole(form);
  // Covers every cut up to the one that lacks just the last byte, the zero that closes the root's
  // children.
  for (std::size_t size = first; size < form.size(); ++size) {
    SCOPED_TRACE(size);
    const std::string cut = form.substr(0, size);
    // A version read alone must notice the end at each of these places, whether it falls in a
    // length, a name, a value or a closing byte.
    EXPECT_RAISES(
        EReadError, [&] { FormVersion v(cut); }, kStreamReadError);
    // Read like the whole form, the cut one has the same bytes up to its end. Taking objects from
    // there must not hide that the rest is gone.
    EXPECT_RAISES(
        EReadError, [&] { FormVersion v(cut, true, &whole); },
        kStreamReadError);
  }
}

TEST(MergeForms, RecordsReadAlikeEitherSideOfTheLastKilobyte) {
  const std::vector<std::int8_t> zeros(8, 0);
  const std::string form = LongRecordsForm(zeros);
  // Keeps the form well above one kilobyte, or the reading far from the end would not be tested at
  // all.
  ASSERT_GT(form.size(), 3000u);
  ExpectEveryCutFromChildC0Fails(form);
  // A byte that is no tag, far from the end and within its last kilobyte.
  for (const char* name : {"\x02" "C0", "\x02" "C7"}) {
    SCOPED_TRACE(name);
    std::string bad = form;
    // The pattern is the length 01, the letter Q and the tag 02, so offset 2 is the tag. The
    // search starts at the child's name, which picks C0 far from the end or C7 close to it.
    bad[bad.find("\x01Q\x02", bad.find(name)) + 2] = '\x7F';
    EXPECT_RAISES(
        EReadError, [&] { FormVersion v(bad); }, kInvalidPropertyValue);
  }
  // Each child is opened and its properties listed, ours' all at once as a
  // text: Q changed alike on both sides in the even children, differently
  // in the odd ones.
  const std::string ours = LongRecordsForm({1, 1, 1, 1, 1, 1, 1, 1});
  // The base has 0 in each. In C0 both sides made it 1, which is one change; in C1 ours made it 1
  // and theirs 2, which is a conflict.
  const std::string theirs = LongRecordsForm({1, 2, 1, 2, 1, 2, 1, 2});
  const std::vector<std::string> conflicts = {"Form1.C1 Q", "Form1.C3 Q",
                                              "Form1.C5 Q", "Form1.C7 Q"};
  // The same three forms in three mixtures of binary and text; the conflicts must come out alike
  // and in the children's order.
  EXPECT_EQ(Merge(form, ours, theirs).conflicts, conflicts);
  EXPECT_EQ(Merge(form, ToText(ours), theirs).conflicts, conflicts);
  EXPECT_EQ(Merge(ToText(form), ours, ToText(theirs)).conflicts, conflicts);
  // Without conflicts, the merged binary is both sides' changes.
  const std::string even = LongRecordsForm({3, 0, 3, 0, 3, 0, 3, 0});
  const std::string odd = LongRecordsForm({0, 4, 0, 4, 0, 4, 0, 4});
  const std::string both = LongRecordsForm({3, 4, 3, 4, 3, 4, 3, 4});
  const std::string merged = Merge(form, even, odd).result;
  const std::size_t root = both.find("TPF0");
  ASSERT_NE(merged.find("TPF0"), std::string::npos);
  // The builder's values are already in their smallest tags, so the rewritten form can be compared
  // with its bytes directly. The comparison starts at the form's signature and leaves out the
  // header before it.
  EXPECT_EQ(merged.substr(merged.find("TPF0")), both.substr(root));
}

// A form of some 2.4 KB: children C0 to C2, each with Q and a set S whose
// members run from within 768 bytes of the record's start, where the tree
// reads a member without checks, past it, where it reads them checked.
std::string LongSetsForm(const std::vector<std::string>& last_members,
                         std::int8_t q0) {
  testing::FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1").End();
  for (std::size_t i = 0; i < last_members.size(); ++i) {
    b.Object("TC", "C" + std::to_string(i));
    // Just C0 has a Q that can be chosen, which gives a test a change in a child apart from the
    // changes to its set.
    b.Property("Q").Int8(i == 0 ? q0 : 0);
    // Name, tag and the member x take 5 bytes of S and each long member 256. The third long one
    // runs from 517 to 773, across the 768 bytes, and the last member begins after them.
    b.Property("S").Set({"x", std::string(255, 'a'), std::string(255, 'b'),
                         std::string(255, 'c'), last_members[i]});
    b.End().End();
  }
  b.End();
  return Bytes(b);
}

// The last member decides whether two sets are equal, and it lies in the part read checked; an
// error at the crossing would show as a false match or a false conflict.
TEST(MergeForms, SetsReadAlikeEitherSideOfTheirUncheckedPart) {
  const std::string form = LongSetsForm({"y", "y", "y"}, 0);
  ASSERT_GT(form.size(), 2000u);
  // Sets are cut at every byte, in the unchecked part and after it, and each cut must end in the
  // same read error.
  ExpectEveryCutFromChildC0Fails(form);
  // The last member, read checked, far from the end (C0) and in the last
  // kilobyte (C2), tells the sets apart.
  EXPECT_EQ(Merge(form, LongSetsForm({"y", "y", "z"}, 1),
                  LongSetsForm({"y", "y", "w"}, 0))
                .conflicts,
            std::vector<std::string>{"Form1.C2 S"});
  const std::string merged = Merge(form, LongSetsForm({"z", "y", "y"}, 0),
                                   LongSetsForm({"y", "y", "w"}, 1))
                                 .result;
  // Ours changed the set of C0, theirs the Q of C0 and the set of C2. The changes touch different
  // properties, so the merged form has all three.
  const std::string both = LongSetsForm({"z", "y", "w"}, 1);
  ASSERT_NE(merged.find("TPF0"), std::string::npos);
  EXPECT_EQ(merged.substr(merged.find("TPF0")), both.substr(both.find("TPF0")));
}

// Each object of a tree as the offsets and sizes of its views in data, its
// flags, position and children, for comparing two readings of one form.
std::string Shape(const FormTree& tree, const std::string& data) {
  // The field alike is left out on purpose: it differs between a tree read alone and one read like
  // another, while everything listed here must not.
  std::string shape;
  const auto view = [&](std::string_view v) {
    // Writes where the view starts and not what it holds, so a view of equal bytes at another
    // place, or in another form's data, shows as a difference. The views must point into data.
    return std::to_string(v.data() - data.data()) + "+" +
           std::to_string(v.size()) + " ";
  };
  for (const FormObject& o : tree.objects) {
    shape += std::to_string(o.flags) + " " + std::to_string(o.position) + " " +
             view(o.class_name) + view(o.name) + view(o.record) +
             view(o.header) + view(o.property_records) + "[";
    for (std::size_t i = 0; i < o.child_count; ++i) {
      // Children are written as their indices in the tree, which makes their order and number part
      // of the comparison.
      shape += std::to_string(tree.ChildrenOf(o)[i]) + " ";
    }
    shape += "] " + std::to_string(o.subtree_end) + "\n";
  }
  return shape;
}

// Reading a form with a similar tree at hand must change nothing about the tree but the marks of
// what was taken over.
TEST(MergeForms, ATreeReadLikeAnotherIsTheTreeReadAlone) {
  // Objects in the order of their records: 0 Form1, 1 A, 2 A1, 3 A2, 4 B,
  // 5 C.
  const auto form = [](std::int8_t a1_left, bool with_b, bool d_before_b,
                       bool child_of_c, bool b_first) {
    testing::FormBuilder f;
    f.Header().Signature().Object("TForm1", "Form1");
    f.Property("Left").Int8(1).End();
    // A holds A1 and A2; the latter has a prefix, so that flags are compared too and not just
    // names and values.
    const auto a = [&] {
      f.Object("TPanel", "A").Property("Top").Int8(2).End();
      f.Object("TLabel", "A1").Property("Left").Int8(a1_left).End().End();
      f.Prefix(kFlagInherited).Object("TLabel", "A2");
      f.Property("Left").Int8(3).End().End();
      f.End();
    };
    const auto b = [&] {
      f.Object("TEdit", "B").Property("Text").String("b").End().End();
    };
    // B goes before A or after it, never both. With with_b false and b_first false it is missing.
    if (b_first) b();
    a();
    if (d_before_b) f.Object("TEdit", "D").End().End();
    if (with_b && !b_first) b();
    f.Object("TMemo", "C").Property("Top").Int16(300).End();
    if (child_of_c) f.Object("TLabel", "C1").End().End();
    f.End();
    f.End();
    return Bytes(f);
  };
  const std::string base = form(1, true, false, false, false);
  // The tree's views point into base, which has to stay alive and unchanged for as long as the
  // tree is used.
  const FormTree like = ReadFormTree(
      reinterpret_cast<const std::uint8_t*>(base.data()), base.size());
  // The counts expected below rest on these six objects.
  ASSERT_EQ(like.objects.size(), 6u);
  // How many objects are taken from the base's tree, worked out from where
  // the reading stands in it after each object read.
  const struct {
    const char* what;
    std::string version;
    // An object around a change is not taken either. D before B leaves out D and Form1, 5 of 7
    // objects; C1 in C leaves out C1, C and Form1, 4 of 7.
    std::size_t taken;
  } rows[] = {
      {"the same form", base, 6},
      {"A1 changed", form(9, true, false, false, false), 3},
      {"B deleted", form(1, false, false, false, false), 3},
      {"D added before B", form(1, true, true, false, false), 5},
      {"C1 added in C", form(1, true, false, true, false), 4},
      {"B moved before A", form(1, true, false, false, true), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string& v = row.version;
    const auto* data = reinterpret_cast<const std::uint8_t*>(v.data());
    const FormTree alone = ReadFormTree(data, v.size());
    const FormTree read_like = ReadFormTree(data, v.size(), &like);
    // Both trees were read from the same bytes, so their offsets can be compared directly.
    EXPECT_EQ(Shape(read_like, v), Shape(alone, v));
    std::size_t taken = 0;
    for (std::size_t i = 0; i < read_like.objects.size(); ++i) {
      // An index into the model tree, or kNotAlike for an object that was read in full.
      const std::size_t from = read_like.objects[i].alike;
      if (from == FormObject::kNotAlike) continue;
      ++taken;
      // Compares the bytes of the two records, which lie in different buffers when the version is
      // not the base itself.
      EXPECT_EQ(read_like.objects[i].record, like.objects[from].record);
      // Asked in both directions, as the answer must not depend on which of the two trees was read
      // like the other.
      EXPECT_TRUE(read_like.SameRecord(i, like, from));
      EXPECT_TRUE(like.SameRecord(from, read_like, i));
    }
    // A count too low means that the shortcut was missed, which the comparison of shapes cannot
    // show, as a tree read in full passes it.
    EXPECT_EQ(taken, row.taken);
  }
}

// A version fails when it is constructed, before any merge, and with the error of its own
// notation: the parser's for text, the reader's for binary.
TEST(MergeForms, AVersionThatIsNoFormFails) {
  // The property has a value but no equals sign.
  EXPECT_RAISES(
      EParserError, [] { FormVersion v("object A: T\r\n  P 1\r\nend\r\n"); },
      kExpectedEquals);
  testing::FormBuilder cut;
  // The stream stops after the root's names, without the closing bytes of its properties and
  // children.
  cut.Header().Signature().Object("TForm1", "Form1");
  const std::string bytes = Bytes(cut);
  EXPECT_RAISES(
      EReadError, [&] { FormVersion v(bytes); }, kStreamReadError);
  // A tag 20 value has a text only when it is well-formed UTF-8; C0 never
  // is, as it could only start an overlong form.
  testing::FormBuilder bad_utf8;
  bad_utf8.Header().Signature().Object("TForm1", "Form1");
  // The form is complete, with both lists closed, so the string's bytes are the one thing that can
  // make the reading fail.
  bad_utf8.Property("Caption").Utf8String("a\xC0\x80").End().End();
  const std::string bad = Bytes(bad_utf8);
  EXPECT_RAISES(
      EReadError, [&] { FormVersion v(bad); }, kInvalidPropertyValue);
}

}  // namespace
}  // namespace vellox::formtext
