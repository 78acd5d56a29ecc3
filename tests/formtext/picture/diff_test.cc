// The picture of a change: what each object's group says changed, where
// deleted objects and old places are drawn, and what the marks list.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/formtext/picture/picture_testing.h"

namespace vellox::testing {
namespace {

const char kOld[] =
    "object F: TForm1\n  ClientWidth = 300\n  ClientHeight = 200\n"
    "  object P: TPanel\n    Left = 10\n    Top = 10\n    Width = 200\n"
    "    Height = 100\n"
    "    object A: TButton\n      Left = 5\n      Top = 5\n"
    "      Caption = 'A'\n    end\n"
    "    object B: TButton\n      Left = 5\n      Top = 40\n    end\n"
    "    object C: TButton\n      Left = 100\n      Top = 5\n"
    "      Caption = 'C'\n    end\n"
    "  end\n"
    "  object Q: TPanel\n    Left = 10\n    Top = 120\n    Width = 200\n"
    "    Height = 70\n  end\n"
    "  object Gone: TEdit\n    Left = 220\n    Top = 10\n  end\n"
    "  object M: TMainMenu\n    Left = 250\n    Top = 150\n"
    "    object Item: TMenuItem\n      Caption = 'Old'\n    end\n"
    "    object Dropped: TMenuItem\n    end\n  end\n"
    "  inline Fr1: TFrameX\n    Left = 220\n    Top = 40\n    Width = 70\n"
    "    Height = 30\n    object OK: TButton\n      Caption = 'One'\n"
    "    end\n  end\n"
    "  inline Fr2: TFrameX\n    Left = 220\n    Top = 80\n    Width = 70\n"
    "    Height = 30\n    object OK: TButton\n      Caption = 'Two'\n"
    "    end\n  end\n"
    "end\n";

// kOld with each pair's first replaced by its second.
std::string Changed(std::vector<std::pair<std::string, std::string>> edits) {
  std::string text = kOld;
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

TEST(PictureDiff, AnUnchangedFormMarksNothing) {
  const Groups groups(DiffPictureOf(kOld, kOld));
  for (const ObjectGroup& g : groups.all()) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(g.change, "");
  }
  bool legend = false;
  for (const XmlElement& e : groups.xml().elements()) {
    legend = legend || e.Attribute("data-legend") != nullptr;
  }
  EXPECT_TRUE(legend);
}

TEST(PictureDiff, EachObjectSaysWhatChanged) {
  const std::string now = Changed({
      // P moves: its children, still where they were in it, do not.
      {"    Left = 10\n    Top = 10\n    Width = 200\n",
       "    Left = 20\n    Top = 10\n    Width = 200\n"},
      {"      Caption = 'A'", "      Caption = 'Z'"},
      // B goes from P into Q, at the same Left and Top.
      {"    object B: TButton\n      Left = 5\n      Top = 40\n    end\n", ""},
      {"    Height = 70\n  end\n",
       "    Height = 80\n    object B: TButton\n      Left = 5\n"
       "      Top = 40\n    end\n  end\n"},
      {"      Left = 100\n      Top = 5\n      Caption = 'C'",
       "      Left = 90\n      Top = 5\n      Width = 60\n"
       "      Caption = 'D'"},
      {"  object Gone: TEdit\n    Left = 220\n    Top = 10\n  end\n",
       "  object New: TCheckBox\n    Left = 220\n    Top = 10\n  end\n"},
      {"      Caption = 'Two'", "      Caption = 'Deux'"},
      {"    object Dropped: TMenuItem\n    end\n", ""},
  });
  const Groups groups(DiffPictureOf(kOld, now));
  const std::pair<std::string, std::string> expected[] = {
      {"F", ""},
      {"P", "moved"},
      {"A", "changed"},
      {"C", "moved resized changed"},
      {"Q", "resized"},
      {"B", "moved"},
      {"New", "added"},
      {"M", ""},
      {"Item", ""},
      {"Fr1", ""},
      {"Fr2", ""},
      {"Gone", "removed"},
      {"Dropped", "removed"},
  };
  std::vector<std::string> got;
  for (const ObjectGroup& g : groups.all()) got.push_back(g.name);
  for (const auto& [name, change] : expected) {
    SCOPED_TRACE(name);
    if (name == "Dropped") {
      // A deleted part has no place for a ghost: the mark of what holds it
      // lists it.
      EXPECT_EQ(std::count(got.begin(), got.end(), name), 0);
      continue;
    }
    EXPECT_EQ(groups.Of(name).change, change);
  }
  // The two frames' buttons of one name are each their frame's own.
  std::vector<std::string> ok_changes;
  for (const ObjectGroup& g : groups.all()) {
    if (g.name == "OK") ok_changes.push_back(g.path + ":" + g.change);
  }
  EXPECT_EQ(ok_changes, (std::vector<std::string>{"F.Fr1:", "F.Fr2:changed"}));
  // The ghost stands where it stood, in what held it.
  EXPECT_EQ(groups.Of("Gone").path, "F");
  EXPECT_EQ(groups.Of("Gone").box, "220 10 121 21");
}

// The texts of the titles of the marks in the picture, in document order.
std::vector<std::string> MarkTitles(const Groups& groups) {
  std::vector<std::string> titles;
  const auto& all = groups.xml().elements();
  for (const XmlElement& e : all) {
    if (e.name == "title" && e.parent != kNoParent &&
        all[e.parent].name == "circle") {
      titles.push_back(e.text);
    }
  }
  return titles;
}

TEST(PictureDiff, MarksListEachChange) {
  const std::string now = Changed({
      {"      Caption = 'A'", "      Caption = 'Z'\n      Hint = 'h'"},
      {"      Caption = 'Old'", "      Caption = 'New'"},
      {"  object M: TMainMenu\n", "  object M: TPopupMenu\n"},
      {"    object Dropped: TMenuItem\n    end\n", ""},
  });
  EXPECT_EQ(MarkTitles(Groups(DiffPictureOf(kOld, now))),
            (std::vector<std::string>{
                "Caption: 'A' \xE2\x86\x92 'Z'\n"
                "Hint: (not stored) \xE2\x86\x92 'h'",
                "class: TMainMenu \xE2\x86\x92 TPopupMenu\n"
                "Item.Caption: 'Old' \xE2\x86\x92 'New'\n"
                "Dropped: TMenuItem removed",
            }));
  // A long value is cut, a value of many lines joined into one.
  const std::string long_caption(100, 'x');
  const std::string lines = Changed(
      {{"      Caption = 'A'", "      Caption = '" + long_caption + "'"},
       {"      Caption = 'C'", "      Caption = 'a'#13#10'b'"}});
  EXPECT_EQ(
      MarkTitles(Groups(DiffPictureOf(kOld, lines))),
      (std::vector<std::string>{
          "Caption: 'A' \xE2\x86\x92 '" + std::string(59, 'x') + "\xE2\x80\xA6",
          "Caption: 'C' \xE2\x86\x92 'a'#13#10'b'",
      }));
}

TEST(PictureDiff, OldPlacesAreDashedWhereTheyWere) {
  const std::string now = Changed({{"      Left = 5\n      Top = 40\n",
                                    "      Left = 50\n      Top = 40\n"}});
  const Groups groups(DiffPictureOf(kOld, now));
  EXPECT_EQ(groups.Of("B").change, "moved");
  // In P's client area, at B's old box: a stroke of one pixel around the
  // box's edge pixels.
  const auto& all = groups.xml().elements();
  const XmlElement* p = groups.Of("P").element;
  std::vector<std::string> dashed;
  for (const XmlElement& e : all) {
    const std::string* dashes = e.Attribute("stroke-dasharray");
    if (e.name != "rect" || dashes == nullptr || *dashes != "4 3") continue;
    bool in_p = false;
    for (std::size_t q = e.parent; q != kNoParent; q = all[q].parent) {
      in_p = in_p || &all[q] == p;
    }
    if (!in_p) continue;
    dashed.push_back(*e.Attribute("x") + " " + *e.Attribute("y") + " " +
                     *e.Attribute("width") + " " + *e.Attribute("height"));
  }
  EXPECT_EQ(dashed, (std::vector<std::string>{"5 40 74 24"}));
}

}  // namespace
}  // namespace vellox::testing
