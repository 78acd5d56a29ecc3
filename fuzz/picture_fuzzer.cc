// Arbitrary bytes as a form to draw. The first byte picks the code page;
// the rest is a form, binary or text (compiled first). A form reads for its
// picture exactly when it converts to text, with the same failure; its
// picture, and those of its change from and to itself, a form of nothing
// and a form of the samples' names, are well-formed XML within the bound of
// their size; a form drawn against
// itself marks nothing; and drawing it again gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/code_page.h"
#include "base/errors.h"
#include "formtext/notation.h"
#include "formtext/output_buffer.h"
#include "formtext/picture/picture.h"
#include "formtext/to_text/convert.h"
#include "fuzz/fuzz_check.h"
#include "tests/testing/form_builder.h"
#include "tests/testing/xml_check.h"

namespace {

using vellox::formtext::OutputBuffer;
using vellox::formtext::PictureForm;

// A form of a root and nothing else.
constexpr char kNothing[] =
    "\xFF\x0A\x00"
    "F\x00\x30\x10\x00\x00\x00\x00"
    "TPF0\x02TF\x01"
    "F\x00\x00";

const std::uint8_t* Data(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// A form with the names and classes of the samples: a panel holding a
// label and a button, a timer, and an inline frame holding a button too.
std::string SomeForm() {
  vellox::testing::FormBuilder b;
  b.Header().Signature().Object("TForm1", "Form1");
  b.Property("Caption").String("Form").End();
  b.Object("TPanel", "Panel1").Property("Align").Ident("alTop").End();
  b.Object("TLabel", "ProductName").Property("Caption").String("x").End().End();
  b.Object("TButton", "OKButton").Property("Left").Int16(112).End().End();
  b.End();
  b.Object("TTimer", "Timer1").Property("Left").Int8(8).End().End();
  b.Prefix(4).Object("TFrame1", "Frame1").End();
  b.Object("TButton", "OKButton").End().End();
  b.End();
  b.End();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

void CheckPicture(std::string_view svg, std::size_t text_size,
                  const char* what) {
  const vellox::testing::XmlCheck xml(svg, false);
  if (!xml.ok()) vellox::fuzz::Fail(what, xml.error());
  if (svg.size() > vellox::formtext::kBytesPerTextByte * text_size +
                       vellox::formtext::kFixedBytes) {
    vellox::fuzz::Fail(what, "larger than its bound");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  static const vellox::CodePage* const kPages[] = {
      &vellox::SingleByteCodePage(), vellox::TableCodePage(1252),
      vellox::TableCodePage(932), vellox::TableCodePage(1251)};
  const vellox::CodePage& code_page = *kPages[data[0] % 4];
  const std::string_view input(reinterpret_cast<const char*>(data + 1),
                               size - 1);
  std::string compiled;
  std::string_view binary = input;
  if (!vellox::formtext::BeginsAsBinary(vellox::formtext::NotationOf(input))) {
    if (!vellox::fuzz::Compile(input, compiled)) return 0;
    binary = compiled;
  }
  const vellox::fuzz::Outcome text = vellox::fuzz::Run([&](OutputBuffer& out) {
    vellox::formtext::ConvertFormBytes(Data(binary), binary.size(), out,
                                       code_page);
  });
  std::unique_ptr<PictureForm> form;
  std::string failure;
  try {
    form =
        std::make_unique<PictureForm>(Data(binary), binary.size(), code_page);
  } catch (const vellox::Exception& e) {
    failure = std::string(e.ClassName()) + ": " + e.Message();
  }
  // Only a text too large to hold is the conversion's alone.
  const bool text_too_large =
      !text.ok &&
      text.failure.find(vellox::kMemoryStreamOutOfMemory) != std::string::npos;
  if (!text_too_large &&
      (text.ok != (form != nullptr) || (!text.ok && failure != text.failure))) {
    vellox::fuzz::Fail("the picture reads another form than the conversion",
                       text.failure + " / " + failure);
  }
  if (form == nullptr) return 0;
  const std::size_t text_size =
      text.ok ? text.text.size() : vellox::fuzz::kTextLimit;

  OutputBuffer svg;
  vellox::formtext::WritePicture(*form, svg);
  CheckPicture(svg.View(), text_size, "picture");
  OutputBuffer again;
  vellox::formtext::WritePicture(*form, again);
  if (again.View() != svg.View()) vellox::fuzz::Fail("two pictures differ");

  OutputBuffer same;
  vellox::formtext::WritePictureDiff(*form, *form, same);
  CheckPicture(same.View(), 2 * text_size, "diff with itself");
  const vellox::testing::XmlCheck same_xml(same.View());
  for (const vellox::testing::XmlElement& e : same_xml.elements()) {
    if (e.Attribute("data-change") != nullptr) {
      vellox::fuzz::Fail("a form drawn against itself marks a change");
    }
  }
  const PictureForm nothing(Data(kNothing), sizeof kNothing - 1, code_page);
  OutputBuffer nothing_text;
  vellox::formtext::ConvertFormBytes(Data(kNothing), sizeof kNothing - 1,
                                     nothing_text, code_page);
  const std::size_t both = text_size + nothing_text.Length();
  OutputBuffer added;
  vellox::formtext::WritePictureDiff(nothing, *form, added);
  CheckPicture(added.View(), both, "diff from nothing");
  OutputBuffer removed;
  vellox::formtext::WritePictureDiff(*form, nothing, removed);
  CheckPicture(removed.View(), both, "diff to nothing");
  // And against a form of the names forms hold, so that objects of the
  // input match some of its and not others.
  static const std::string kSome = SomeForm();
  const PictureForm some(Data(kSome), kSome.size(), code_page);
  OutputBuffer some_text;
  vellox::formtext::ConvertFormBytes(Data(kSome), kSome.size(), some_text,
                                     code_page);
  const std::size_t with_some = text_size + some_text.Length();
  OutputBuffer from_some;
  vellox::formtext::WritePictureDiff(some, *form, from_some);
  CheckPicture(from_some.View(), with_some, "diff from a form");
  OutputBuffer to_some;
  vellox::formtext::WritePictureDiff(*form, some, to_some);
  CheckPicture(to_some.View(), with_some, "diff to a form");
  return 0;
}
