// Writes the sample forms of the repository: a small dialog, nested panels
// with the less common value kinds, a collection, and an embedded picture.
// Usage: make_samples DIR

#include <cstdio>
#include <string>
#include <vector>

#include "tests/testing/form_builder.h"

using vellox::testing::FormBuilder;

namespace {

// An object is its class and name, its properties, an End, its child objects and another End. So
// the End after the properties here leaves the form open for the label and the button, and
// End().End() closes an object that has no children.
FormBuilder AboutBox() {
  FormBuilder b;
  b.Header("TABOUTBOX").Signature().Object("TAboutBox", "AboutBox");
  b.Property("Left").Int16(200);
  b.Property("Top").Int8(120);
  b.Property("BorderStyle").Ident("bsDialog");
  b.Property("Caption").String("About");
  b.Property("ClientHeight").Int16(160);
  b.Property("ClientWidth").Int16(300);
  b.Property("Font.Charset").Ident("DEFAULT_CHARSET");
  b.Property("Font.Height").Int8(-11);
  b.Property("Font.Name").String("Tahoma");
  b.Property("Font.Style").Set({});
  b.Property("Position").Ident("poScreenCenter");
  b.Property("PixelsPerInch").Int8(96);
  b.Property("TextHeight").Int8(13);
  b.End();
  b.Object("TLabel", "ProductName");
  b.Property("Left").Int8(16);
  b.Property("Top").Int8(16);
  b.Property("Caption").String("vellox\r\nform converter");
  b.Property("Font.Style").Set({"fsBold"});
  b.End().End();
  b.Object("TButton", "OKButton");
  b.Property("Left").Int8(112);
  b.Property("Top").Int8(120);
  b.Property("Caption").String("OK");
  b.Property("Default").Tag(9);
  b.Property("ModalResult").Int8(1);
  b.Property("TabOrder").Int8(0);
  b.End().End();
  b.End();
  return b;
}

FormBuilder Panels() {
  FormBuilder b;
  b.Header("TMAINFORM").Signature();
  // The extra byte has to come before the class name; InnerPanel below has one too, followed by an
  // integer.
  b.U8(0xF1).Object("TMainForm", "MainForm");
  b.Property("Caption").String("Main");
  // 1.5: exponent 16383, significand 1.1000... in binary.
  b.Property("Scale").Extended(false, 16383, 0xC000000000000000u);
  b.Property("Opacity").Single(0x3DCCCCCD);  // nearest single to 0.1
  b.Property("Created").Date(0x40E5F91000000000u);  // 45000.5
  b.Property("Price").Currency(15000);
  b.Property("Serial").Int64(1234567890123);
  b.Property("Tag").Int32(-1);
  // The list needs an End of its own after its last string; the End after the last property is a
  // separate one.
  b.Property("Items.Strings").Tag(1).String("One").String("Two").End();
  b.Property("Hint").LongString(
      "A hint long enough to be split: it holds sixty-seven characters!!!!");
  b.Property("Title").WideString(u"Caf\u00E9 \u20AC");
  b.Property("DataSource").Tag(13);
  b.Property("Value").Tag(0);
  b.Property("Visible").Tag(8);
  b.End();
  b.Object("TPanel", "TopPanel");
  b.Property("Align").Ident("alTop");
  b.End();
  b.U8(0xF2).Int8(0).Object("TPanel", "InnerPanel");
  b.Property("Caption").String("It's inside");
  b.End().End();
  // Closes the children of TopPanel, so ToolFrame1 becomes its sibling, a child of MainForm.
  b.End();
  b.U8(0xF4).Object("TToolFrame", "ToolFrame1");
  b.End().End();
  b.End();
  return b;
}

FormBuilder StatusBar() {
  FormBuilder b;
  b.Header("TSTATUSFORM").Signature().Object("TStatusForm", "StatusForm");
  b.End();
  b.Object("TStatusBar", "StatusBar1");
  b.Property("Panels").Tag(14);
  // Each item of the collection runs from Tag(1) to its own End. The second has an integer in
  // front of that tag, the first has none, and the End after both closes the collection.
  b.Tag(1).Property("Width").Int8(100).End();
  b.Int8(1).Tag(1).Property("Text").String("Ready").Property("Width").Int8(50).End();
  b.End();
  // An empty collection: its End follows the tag directly.
  b.Property("Columns").Tag(14).End();
  b.End().End();
  b.End();
  return b;
}

FormBuilder Picture() {
  FormBuilder b;
  b.Header("TPICTUREFORM").Signature().Object("TPictureForm", "PictureForm");
  b.End();
  b.Object("TImage", "Logo");
  std::vector<std::uint8_t> data;
  // The cast keeps the low 8 bits: 36 gives 252, and 37 gives 259, stored as 3.
  for (int i = 0; i < 40; ++i) data.push_back(static_cast<std::uint8_t>(i * 7));
  b.Property("Picture.Data").Binary(data);
  b.Property("Glyph.Data").Binary({0x42, 0x4D, 0x00, 0xFF});
  b.End().End();
  b.End();
  return b;
}

bool Write(const std::string& path, const FormBuilder& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.Bytes().data(), 1, b.Size(), f) == b.Size();
  // fclose comes first so that the file is closed even after a short write; it also reports
  // buffered bytes that could not be written.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples DIR\n");
    return 1;
  }
  std::string dir = argv[1];
  // Stops at the first sample that fails; those already written stay.
  bool ok = Write(dir + "/About.dfm", AboutBox()) &&
            Write(dir + "/Panels.dfm", Panels()) &&
            Write(dir + "/Status.dfm", StatusBar()) &&
            Write(dir + "/Picture.dfm", Picture());
  if (!ok) std::perror(dir.c_str());
  return ok ? 0 : 1;
}
