// Boxes of small forms, worked out by hand from the layout's rules and read
// back from the data-box of each object's group.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/formtext/picture/picture_testing.h"

namespace vellox::testing {
namespace {

// One form and the boxes expected in its picture. A box reads "left top width height" and is
// measured from the object that holds it, not from the form: a button at 10 10 on a tab sheet
// stays "10 10 75 25" wherever the page control stands.
struct BoxCase {
  const char* name;
  // A whole form, written out or made by Form() around its objects; the cases that use Form()
  // count on a root F with a client area of 300 by 200.
  std::string text;
  // Object name and its data-box ("" for an object with no place).
  std::vector<std::pair<std::string, std::string>> boxes;
};

// For the root, the frame takes 16 from Width and 39 from Height, so 316 by 239 leaves 300 by 200;
// a main menu takes 20 more, hence the 259. With bsNone nothing is taken. A page control of 289 by
// 193 leaves its sheets 4 at the left, right and bottom and 24 at the top: 289 - 8 = 281 and 193 -
// 28 = 165. Stored positions are held within 32767 either way, and a negative size becomes 0.
TEST(PictureLayout, BoxesWorkedOutByHand) {
  // Alignment takes strips from what is left of the parent, whatever the order of the objects in
  // the text. In the case with all kinds, the tops take 30 and 20 and the status bar 19, leaving
  // 200 - 69 = 131 for the sides; these take 80 and 60, leaving 160 for the client. Among equals,
  // the one nearest the edge goes first: B2 at Top 170 gets the bottom 30, then B1 sits above it
  // at 150. When a top of 250 overfills the 200, the height left is 0, but the width is still
  // shared out.
  const BoxCase cases[] = {
      {"plain positions relative to the parent",
       Form("  object B: TButton\n    Left = 10\n    Top = 20\n"
            "    Width = 80\n    Height = 30\n  end\n"
            "  object N: TEdit\n    Left = -5\n    Top = 190\n"
            "    Width = 400\n    Height = 21\n  end\n"),
       {{"F", "0 0 300 200"}, {"B", "10 20 80 30"}, {"N", "-5 190 400 21"}}},
      {"the root's client area from Width and Height less the frame",
       "object F: TForm1\n  Width = 316\n  Height = 239\nend\n",
       {{"F", "0 0 300 200"}}},
      {"and less the main menu's bar",
       "object F: TForm1\n  Width = 316\n  Height = 259\n  Menu = M\n"
       "  object M: TMainMenu\n  end\nend\n",
       {{"F", "0 0 300 200"}, {"M", "0 0 28 28"}}},
      {"a form without a frame",
       "object F: TForm1\n  BorderStyle = bsNone\n  Width = 300\n"
       "  Height = 200\nend\n",
       {{"F", "0 0 300 200"}}},
      {"a root that stores no size",
       "object F: TForm1\nend\n",
       {{"F", "0 0 320 240"}}},
      {"alTop alone",
       Form("  object P: TPanel\n    Align = alTop\n"
            "    Height = 41\n  end\n"),
       {{"P", "0 0 300 41"}}},
      {"alBottom alone",
       Form("  object P: TPanel\n    Align = alBottom\n"
            "    Height = 19\n  end\n"),
       {{"P", "0 181 300 19"}}},
      {"alLeft alone",
       Form("  object P: TPanel\n    Align = alLeft\n"
            "    Width = 100\n  end\n"),
       {{"P", "0 0 100 200"}}},
      {"alRight alone",
       Form("  object P: TPanel\n    Align = alRight\n"
            "    Width = 50\n  end\n"),
       {{"P", "250 0 50 200"}}},
      {"alClient alone, whatever it stores",
       Form("  object P: TPanel\n    Left = 5\n    Top = 5\n    Width = 10\n"
            "    Height = 10\n    Align = alClient\n  end\n"),
       {{"P", "0 0 300 200"}}},
      {"all kinds in one parent: tops by Top, then bottom, left, right, "
       "client",
       Form("  object C: TPanel\n    Align = alClient\n  end\n"
            "  object R: TPanel\n    Align = alRight\n    Width = 60\n  end\n"
            "  object T2: TPanel\n    Top = 50\n    Align = alTop\n"
            "    Height = 20\n  end\n"
            "  object L: TPanel\n    Align = alLeft\n    Width = 80\n  end\n"
            "  object T1: TPanel\n    Top = 0\n    Align = alTop\n"
            "    Height = 30\n  end\n"
            "  object S: TStatusBar\n  end\n"),
       {{"T1", "0 0 300 30"},
        {"T2", "0 30 300 20"},
        {"S", "0 181 300 19"},
        {"L", "0 50 80 131"},
        {"R", "240 50 60 131"},
        {"C", "80 50 160 131"}}},
      {"the lowest alBottom and the rightmost alRight go first",
       Form("  object B1: TPanel\n    Top = 150\n    Height = 20\n"
            "    Align = alBottom\n  end\n"
            "  object B2: TPanel\n    Top = 170\n    Height = 30\n"
            "    Align = alBottom\n  end\n"
            "  object R1: TPanel\n    Left = 200\n    Width = 30\n"
            "    Align = alRight\n  end\n"
            "  object R2: TPanel\n    Left = 250\n    Width = 50\n"
            "    Align = alRight\n  end\n"),
       {{"B2", "0 170 300 30"},
        {"B1", "0 150 300 20"},
        {"R2", "250 0 50 150"},
        {"R1", "220 0 30 150"}}},
      {"what is left is never below nothing",
       Form("  object T: TPanel\n    Align = alTop\n    Height = 250\n  end\n"
            "  object C: TPanel\n    Align = alClient\n  end\n"
            "  object L: TPanel\n    Align = alLeft\n    Width = 30\n  end\n"),
       {{"T", "0 0 300 250"}, {"L", "0 250 30 0"}, {"C", "30 250 270 0"}}},
      {"nesting three deep, and alignment within a bevel and below a "
       "group's caption",
       Form("  object P: TPanel\n    Left = 10\n    Top = 10\n"
            "    Width = 200\n    Height = 150\n"
            "    object G: TGroupBox\n      Left = 5\n      Top = 5\n"
            "      Width = 150\n      Height = 100\n"
            "      object E: TEdit\n        Left = 8\n        Top = 20\n"
            "        Width = 100\n        Height = 21\n      end\n"
            "      object GC: TMemo\n        Align = alClient\n      end\n"
            "    end\n"
            "    object PC: TPanel\n      Align = alBottom\n"
            "      Height = 20\n      BevelWidth = 2\n"
            "      BorderWidth = 3\n      BevelInner = bvLowered\n"
            "      object Inner: TPanel\n        Align = alClient\n"
            "      end\n    end\n"
            "  end\n"),
       // The group box's caption line is 13 high: 11 pixels * 13 / 11.
       // Within P the bevel takes 1; within PC the outer bevel, the border
       // and the inner bevel 2 + 3 + 2.
       {{"P", "10 10 200 150"},
        {"G", "5 5 150 100"},
        {"E", "8 20 100 21"},
        {"GC", "1 14 148 85"},
        {"PC", "1 129 198 20"},
        {"Inner", "7 7 184 6"}}},
      {"default sizes of the table's classes and of others",
       Form("  object B: TButton\n    Left = 8\n    Top = 8\n  end\n"
            "  object E: TEdit\n    Left = 8\n    Top = 40\n"
            "    Height = 30\n  end\n"
            "  object U: TFooBar\n  end\n"
            "  object W: TFooBar\n    Width = 60\n  end\n"),
       {{"B", "8 8 75 25"},
        {"E", "8 40 121 30"},
        {"U", "0 0 120 24"},
        {"W", "0 0 60 24"}}},
      {"a label that stores no size takes it from its text",
       // Lines of 13 at 11 pixels; 6 pixels a character, 7 in bold, and two
       // for the wide character (three bytes in UTF-8).
       Form("  object L: TLabel\n    Caption = 'ab'#13#10'abcd'\n  end\n"
            "  object K: TLabel\n    Top = 40\n    Height = 30\n"
            "    Caption = 'abc'#26085\n    Font.Style = [fsBold]\n  end\n"
            "  object S: TLabel\n    Width = 10\n    Height = 10\n"
            "    Caption = 'abcdef'\n  end\n"),
       {{"L", "0 0 24 26"}, {"K", "0 40 35 30"}, {"S", "0 0 10 10"}}},
      {"non-visual components and what they hold",
       Form("  object T: TTimer\n    Left = 100\n    Top = 50\n  end\n"
            // Left 100 in the low 16 bits, Top 50 in the high ones.
            "  object D: TDataSource\n    DesignInfo = 3276900\n  end\n"
            "  object X: TFooSource\n    Left = 5\n    Top = 6\n  end\n"
            "  object M: TMainMenu\n    Left = 8\n    Top = 8\n"
            "    object I: TMenuItem\n      Caption = 'File'\n"
            "      object J: TMenuItem\n      end\n    end\n  end\n"),
       {{"T", "100 50 28 28"},
        {"D", "100 50 28 28"},
        {"X", "5 6 28 28"},
        {"M", "8 8 28 28"},
        {"I", ""},
        {"J", ""}}},
      {"a page control's sheets below its tabs, whatever they store",
       Form("  object PC: TPageControl\n    Left = 8\n    Top = 8\n"
            "    ActivePage = S2\n"
            "    object S1: TTabSheet\n      Caption = 'One'\n    end\n"
            "    object S2: TTabSheet\n      Caption = 'Two'\n"
            "      Left = 50\n      Top = 60\n"
            "      object OnTwo: TButton\n        Left = 10\n"
            "        Top = 10\n      end\n    end\n"
            "    object S3: TTabSheet\n      Caption = 'Three'\n    end\n"
            "  end\n"),
       {{"PC", "8 8 289 193"},
        {"S1", "4 24 281 165"},
        {"S2", "4 24 281 165"},
        {"OnTwo", "10 10 75 25"},
        {"S3", "4 24 281 165"}}},
      {"stored sizes clamped",
       Form("  object B: TButton\n    Left = -2147483648\n"
            "    Top = 2147483647\n    Width = 100000\n    Height = -5\n"
            "  end\n"),
       {{"B", "-32767 32767 32767 0"}}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Groups groups(PictureOf(c.text));
    // Objects are looked up by name, so names must be unique within a case. An object that the
    // list leaves out is not checked.
    for (const auto& [name, box] : c.boxes) {
      // Nested in the case's trace, so a failure tells both the form and the object.
      SCOPED_TRACE(name);
      // Compared as text: an object without a place must give "", which differs from a box of no
      // size such as "0 0 0 0".
      EXPECT_EQ(groups.Of(name).box, box);
    }
  }
}

// The order counts as well as the nesting: each object comes before what it holds, and siblings
// keep the order of the text. The menu item under the timer has a group too, although such parts
// have no box.
TEST(PictureLayout, GroupsNestAsTheObjects) {
  const Groups groups(
      PictureOf(Form("  object P: TPanel\n    object G: TGroupBox\n"
                     "      object E: TEdit\n      end\n    end\n  end\n"
                     "  object T: TTimer\n    Left = 1\n    Top = 1\n"
                     "    object I: TMenuItem\n    end\n  end\n")));
  std::vector<std::string> paths;
  for (const ObjectGroup& g : groups.all()) {
    // A group's path names its holders without itself. The root's is empty and would otherwise
    // turn into ".F"; E has "F.P.G" and becomes "F.P.G.E".
    paths.push_back(g.path.empty() ? g.name : g.path + "." + g.name);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"F", "F.P", "F.P.G", "F.P.G.E",
                                             "F.T", "F.T.I"}));
}

// Hidden sheets keep their groups in the picture and are switched off by the display attribute, so
// the test can look up all three sheets in either form.
TEST(PictureLayout, OnlyTheActivePageIsShown) {
  const std::string pages =
      "  object PC: TPageControl\n    ActivePage = S2\n"
      "    object S1: TTabSheet\n    end\n"
      "    object S2: TTabSheet\n    end\n"
      "    object S3: TTabSheet\n    end\n  end\n";
  const Groups groups(PictureOf(Form(pages)));
  for (const char* sheet : {"S1", "S2", "S3"}) {
    SCOPED_TRACE(sheet);
    // Null when the group has no such attribute, which counts as shown; hence the test for null
    // before the value is read.
    const std::string* display = groups.Of(sheet).element->Attribute("display");
    EXPECT_EQ(display != nullptr && *display == "none",
              std::string(sheet) != "S2");
  }
  // Without ActivePage, or with one that names no sheet, the first is.
  std::string none = pages;
  // The line end in the pattern makes it match the value of ActivePage and not the sheet's own
  // line, where S2 is followed by a colon. The 3 counts S, 2 and the line end.
  none.replace(none.find("S2\n"), 3, "Gone\n");
  const Groups first(PictureOf(Form(none)));
  // Stricter than the loop above: the sheet that is shown must carry no display attribute at all.
  EXPECT_EQ(first.Of("S1").element->Attribute("display"), nullptr);
  EXPECT_NE(first.Of("S2").element->Attribute("display"), nullptr);
}

// Objects are drawn down to 64 levels below the root. Deeper ones must not vanish silently, so the
// picture states how many there were.
TEST(PictureLayout, NestingBeyondTheDepthIsLeftOutAndCounted) {
  // A chain of panels 70 deep below the root.
  std::string text = "object F: TForm1\n";
  for (int i = 1; i <= 70; ++i) {
    // No "end" follows here, so each panel opens inside the one before it; the loop below closes
    // all 70, and the last "end" closes the root.
    text += "object P" + std::to_string(i) + ": TPanel\n";
  }
  for (int i = 1; i <= 70; ++i) text += "end\n";
  text += "end\n";
  // Kept in a variable because it is used twice: read into groups, and searched for the note,
  // which belongs to no object's group.
  const std::string svg = PictureOf(text);
  const Groups groups(svg);
  // The root and P1 to P64 make 65.
  EXPECT_EQ(groups.all().size(), 65u);
  // Groups come in document order, so in a single chain the last one is the deepest drawn.
  EXPECT_EQ(groups.all().back().name, "P64");
  // P65 to P70 are the 70 - 64 = 6 left out: every object below the limit is counted, not just the
  // first one cut off.
  EXPECT_NE(svg.find("6 objects nested deeper are not drawn"),
            std::string::npos);
}

}  // namespace
}  // namespace vellox::testing
