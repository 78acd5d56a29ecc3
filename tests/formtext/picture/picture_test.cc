// What the picture draws and says: fonts, text, names, images, titles and
// the bound of its size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/code_page.h"
#include "formtext/picture/xml_writer.h"
#include "formtext/to_text/convert.h"
#include "tests/formtext/picture/picture_testing.h"
#include "tests/testing/form_builder.h"

namespace vellox::testing {
namespace {

constexpr char kFallbacks[] =
    "Tahoma, Arial, 'Liberation Sans', 'DejaVu Sans', sans-serif";

std::string AttributeOr(const XmlElement* e, const char* name) {
  const std::string* v = e->Attribute(name);
  return v != nullptr ? *v : "(none)";
}

// The elements of a picture that are children of element.
std::vector<const XmlElement*> ChildrenOf(const XmlCheck& xml,
                                          const XmlElement* element) {
  std::vector<const XmlElement*> children;
  const auto& all = xml.elements();
  for (const XmlElement& e : all) {
    if (e.parent != kNoParent && &all[e.parent] == element) {
      children.push_back(&e);
    }
  }
  return children;
}

const XmlElement* ChildNamed(const XmlCheck& xml, const XmlElement* element,
                             const std::string& name) {
  for (const XmlElement* c : ChildrenOf(xml, element)) {
    if (c->name == name) return c;
  }
  ADD_FAILURE() << "no " << name << " in " << element->name;
  return element;
}

TEST(Picture, FontsAreInheritedWhereParentFontLeavesThem) {
  const Groups groups(
      PictureOf("object F: TForm1\n  Font.Name = 'Arial'\n  Font.Height = -13\n"
                "  object P: TPanel\n"
                "    object Own: TLabel\n      ParentFont = False\n"
                "      Font.Style = [fsBold, fsItalic]\n    end\n"
                "    object Sized: TLabel\n      Font.Size = 10\n    end\n"
                "    object Parents: TLabel\n      Font.Color = clRed\n"
                "      ParentFont = True\n    end\n"
                "  end\nend\n"));
  struct Case {
    const char* object;
    std::string family, size, weight, style;
  } cases[] = {
      {"F", std::string("'Arial', ") + kFallbacks, "13", "normal", "normal"},
      {"P", "(none)", "(none)", "(none)", "(none)"},
      // A font of its own starts from the default one, not the parent's.
      {"Own", std::string("'Tahoma', ") + kFallbacks, "11", "bold", "italic"},
      // 10 points are 13 pixels at 96 pixels an inch, 72 points.
      {"Sized", std::string("'Tahoma', ") + kFallbacks, "(none)", "(none)",
       "(none)"},
      {"Parents", "(none)", "(none)", "(none)", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const XmlElement* g = groups.Of(c.object).element;
    EXPECT_EQ(AttributeOr(g, "font-family"), c.family);
    EXPECT_EQ(AttributeOr(g, "font-size"), c.size);
    EXPECT_EQ(AttributeOr(g, "font-weight"), c.weight);
    EXPECT_EQ(AttributeOr(g, "font-style"), c.style);
  }
  // A font's colour is its text's.
  const Groups red(
      PictureOf("object F: TForm1\n  object L: TLabel\n    Caption = 'x'\n"
                "    Font.Color = clRed\n  end\nend\n"));
  const XmlElement* svg = ChildNamed(red.xml(), red.Of("L").element, "svg");
  EXPECT_EQ(AttributeOr(ChildNamed(red.xml(), svg, "text"), "fill"), "#ff0000");
}

TEST(Picture, TextIsClippedToItsControlAndCut) {
  const std::string long_caption(300, 'w');
  const Groups groups(PictureOf(
      "object F: TForm1\n  object L: TLabel\n    Left = 8\n    Top = 8\n"
      "    Width = 40\n    Height = 17\n    Caption = 'A caption far "
      "longer than its box'\n  end\n"
      "  object Long: TEdit\n    Text = '" +
      long_caption + "'\n  end\nend\n"));
  // The text lies in the viewport of the control's own box, which clips.
  const XmlElement* box =
      ChildNamed(groups.xml(), groups.Of("L").element, "svg");
  EXPECT_EQ(AttributeOr(box, "x"), "8");
  EXPECT_EQ(AttributeOr(box, "width"), "40");
  EXPECT_EQ(AttributeOr(box, "height"), "17");
  EXPECT_EQ(ChildNamed(groups.xml(), box, "text")->text,
            "A caption far longer than its box");
  // 256 characters are drawn, then an ellipsis.
  const XmlElement* edit =
      ChildNamed(groups.xml(), groups.Of("Long").element, "svg");
  EXPECT_EQ(ChildNamed(groups.xml(), edit, "text")->text,
            std::string(256, 'w') + "\xE2\x80\xA6");
}

TEST(Picture, StatusBarPanelsAreNotTheItemsOfAnotherList) {
  // Items.Strings after the panels holds other items, and more of them
  // than there are panels' widths.
  const std::string svg = PictureOf(
      "object F: TForm1\n  object S: TStatusBar\n"
      "    Panels = <\n      item\n        Text = 'Ready'\n"
      "        Width = 60\n      end\n      item\n        Text = 'Two'\n"
      "      end>\n    Items.Strings = (\n      'x'\n      'y'\n      'z')\n"
      "  end\nend\n");
  EXPECT_NE(svg.find(">Ready</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Two</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">z</text>"), std::string::npos);
}

TEST(Picture, NamesAndStringsAreUtf8ThroughTheCodePage) {
  FormBuilder b;
  b.Header().Signature();
  // An 8-bit name (E4 is a-umlaut in 1252), and one in UTF-8 already.
  b.Object("TForm1", "F\xE4");
  b.Property("Caption").String("caf\xE9").End();
  b.Object("TLabel", "\xC3\x84<&\">");
  b.Property("Caption").WideString(u"\u20AC \xD800x\tz\x01");
  b.End().End();
  b.End();
  const std::string svg = PictureOf(b.Bytes(), *TableCodePage(1252));
  const Groups groups(svg);
  ASSERT_EQ(groups.all().size(), 2u);
  EXPECT_EQ(groups.all()[0].name, "F\xC3\xA4");
  EXPECT_EQ(groups.all()[1].name, "\xC3\x84<&\">");
  EXPECT_NE(svg.find("data-name=\"\xC3\x84&lt;&amp;&quot;&gt;\""),
            std::string::npos);
  const XmlElement* label =
      ChildNamed(groups.xml(), groups.Of("\xC3\x84<&\">").element, "svg");
  // A lone surrogate and a control character are no characters: U+FFFD.
  EXPECT_EQ(ChildNamed(groups.xml(), label, "text")->text,
            "\xE2\x82\xAC \xEF\xBF\xBDx\tz\xEF\xBF\xBD");
  EXPECT_NE(svg.find("x&#9;z"), std::string::npos);
  // A double-byte page's pair is one character.
  FormBuilder j;
  j.Header().Signature().Object("TForm1", "F");
  j.Property("Caption").String("\x82\xA0");
  j.End().End();
  const std::string japanese = PictureOf(j.Bytes(), *TableCodePage(932));
  EXPECT_NE(japanese.find(">\xE3\x81\x82</text>"), std::string::npos);
}

TEST(Picture, TitlesNameTheObjectAndItsMainProperties) {
  const Groups groups(PictureOf(
      Form("  object B: TButton\n    Left = 10\n    Top = 20\n    Width = 80\n"
           "    Height = 30\n    Caption = 'OK'#13#10'second'\n"
           "    Visible = False\n  end\n"
           "  object P: TPanel\n    Align = alTop\n  end\n"
           "  inherited I: TEdit\n  end\n")));
  const auto title = [&](const char* name) {
    return ChildNamed(groups.xml(), groups.Of(name).element, "title")->text;
  };
  EXPECT_EQ(title("B"), "B: TButton\nOK\nVisible: False");
  EXPECT_EQ(title("P"), "P: TPanel\nAlign: alTop");
  EXPECT_EQ(title("I"), "I: TEdit (inherited)");
  EXPECT_EQ(AttributeOr(groups.Of("B").element, "opacity"), "0.5");
  EXPECT_EQ(AttributeOr(groups.Of("I").element, "data-kind"), "inherited");
}

TEST(Picture, ImagesShowTheirPictureWhereItsDataHoldsOne) {
  const auto image = [](const std::string& data, bool stretch) {
    FormBuilder b;
    b.Header().Signature().Object("TForm1", "F").End();
    b.Object("TImage", "I");
    if (stretch) b.Property("Stretch").Bool(true);
    b.Property("Picture.Data")
        .Binary(std::vector<std::uint8_t>(data.begin(), data.end()));
    b.End().End().End();
    const std::string svg = PictureOf(b.Bytes());
    const Groups groups(svg);
    const XmlElement* box =
        ChildNamed(groups.xml(), groups.Of("I").element, "svg");
    const std::vector<const XmlElement*> drawn = ChildrenOf(groups.xml(), box);
    EXPECT_EQ(drawn.size(), 1u);
    return drawn.empty()
               ? std::string()
               : drawn[0]->name + " " + AttributeOr(drawn[0], "width") + " " +
                     AttributeOr(drawn[0], "height") + " " +
                     AttributeOr(drawn[0], "href");
  };
  // A bitmap's class name, its 32-bit size and the file's bytes, stretched
  // over the box: "BM\0" is Qk0A in base 64.
  EXPECT_EQ(image(std::string("\x07TBitmap\x03\0\0\0BM\0", 15), true),
            "image 105 105 data:image/bmp;base64,Qk0A");
  // A PNG straight after its class name, at the size its header gives, 16
  // by 8: the signature, IHDR's length and name, width and height.
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x08",
                        24);
  EXPECT_EQ(image("\x09TPngImage" + png, false),
            "image 16 8 "
            "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAI");
  // Data of no picture that an SVG shows: the box the designer draws.
  EXPECT_EQ(image("\x09TMetafile\x01\0\0\0\x01", false).substr(0, 13),
            "rect 104 104 ");
}

// The text of a binary form, which the picture's size is held against.
std::size_t TextSize(const std::vector<std::uint8_t>& form) {
  formtext::OutputBuffer text;
  formtext::ConvertFormBytes(form.data(), form.size(), text,
                             SingleByteCodePage());
  return text.Length();
}

TEST(Picture, SizeStaysWithinItsBoundOnHostileForms) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> form;
  };
  std::vector<Case> cases;
  {
    // Objects with no name and no class, the least text an object has.
    FormBuilder b;
    b.Header().Signature().Object("", "").End();
    for (int i = 0; i < 20000; ++i) b.Object("", "").End().End();
    b.End();
    cases.push_back({"empty objects", b.Bytes()});
  }
  {
    // The looks that draw the most for the least text, each faded, in a
    // font of its own and of another colour.
    FormBuilder b;
    b.Header().Signature().Object("TForm1", "F").End();
    const char* const classes[] = {"TStringGrid", "TPageControl", "TTimer",
                                   "TComboBox",   "TTrackBar",    "TFooBar",
                                   "TCheckBox",   "TGroupBox",    "TImage"};
    for (int i = 0; i < 2000; ++i) {
      b.Object(classes[i % 9], "");
      b.Property("Visible").Bool(false);
      b.Property("Font.Color").Ident("clRed");
      b.Property("Left").Int32(-2000000000).Property("Top").Int32(2000000000);
      b.End().End();
    }
    b.End();
    cases.push_back({"many looks", b.Bytes()});
  }
  {
    // Radio groups and tab controls draw a button or a tab an item.
    FormBuilder b;
    b.Header().Signature().Object("TForm1", "F").End();
    b.Object("TRadioGroup", "").Property("Columns").Int8(64);
    b.Property("Items.Strings").BeginList();
    for (int i = 0; i < 64; ++i) b.String("&");
    b.End().End().End();
    b.Object("TTabControl", "").Property("Tabs.Strings").BeginList();
    for (int i = 0; i < 64; ++i) b.String("");
    b.End().End().End();
    b.End();
    cases.push_back({"items", b.Bytes()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = PictureOf(c.form);
    EXPECT_TRUE(XmlCheck(svg, false).ok());
    EXPECT_LE(svg.size(), formtext::kBytesPerTextByte * TextSize(c.form) +
                              formtext::kFixedBytes);
  }
}

TEST(Picture, NestingOfAnyDepthIsDrawnWithoutTheCallStack) {
  FormBuilder b;
  b.Header().Signature();
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) b.Object("TPanel", "").End();
  for (int i = 0; i < kDepth; ++i) b.End();
  const std::string svg = PictureOf(b.Bytes());
  const XmlCheck xml(svg);
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_LT(svg.size(), 100000u);
}

}  // namespace
}  // namespace vellox::testing
