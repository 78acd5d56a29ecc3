#pragma once

// The typical form of the benchmarks and the three versions of its typical
// merge, shared by convert_bench and make_merge_versions so that the merge
// the program is timed on is the one the library is timed on.

#include <cstdint>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "formtext/output_buffer.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "tests/testing/form_builder.h"

namespace vellox::bench {

// The header and the root form's properties, which every benchmark form
// starts with; the root's children follow.
inline void Start(testing::FormBuilder &b) {
  b.Header("TFORM1").Signature();
  b.Object("TForm1", "Form1");
  b.Property("Left").Int16(192).Property("Top").Int16(107);
  b.Property("Caption").String("Benchmark form");
  b.Property("Font.Style").Set({"fsBold"});
  b.End();
}

enum class Strings { kAscii, kUtf8, kCyrillic };

// A few hundred controls with the usual mix of property kinds. Their texts
// are 8-bit strings, or, as a newer designer saves them, UTF-8 strings, most
// of them ASCII and one caption in eight with accented Latin, Cyrillic or
// Japanese letters; or 8-bit strings of a Russian form, every caption and
// every other hint Cyrillic in code page 1251.
inline std::vector<std::uint8_t> TypicalForm(
    Strings strings = Strings::kAscii) {
  const bool utf8 = strings == Strings::kUtf8;
  const bool cyrillic = strings == Strings::kCyrillic;
  // "Кнопка", "Нажмите, чтобы выполнить шаг"
  static const char kButton[] = "\xCA\xED\xEE\xEF\xEA\xE0";
  static const char kPress[] =
      "\xCD\xE0\xE6\xEC\xE8\xF2\xE5, \xF7\xF2\xEE\xE1\xFB "
      "\xE2\xFB\xEF\xEE\xEB\xED\xE8\xF2\xFC \xF8\xE0\xE3";
  static const char *const kLocal[] = {
      "\xC3\x84nderungen f\xC3\xBCr",
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80",
      "\xE8\xA8\xAD\xE5\xAE\x9A"};
  testing::FormBuilder b;
  const auto text = [&](const std::string &s) {
    if (utf8) {
      b.Utf8String(s);
    } else {
      b.String(s);
    }
  };
  Start(b);
  for (int i = 0; i < 400; ++i) {
    const std::string name = "Control" + std::to_string(i);
    if (i % 50 == 0) b.Prefix(1);
    b.Object(i % 3 == 0 ? "TLabel" : i % 3 == 1 ? "TEdit" : "TButton", name);
    b.Property("Left").Int16(static_cast<std::int16_t>(8 + i % 40 * 12));
    b.Property("Top").Int16(static_cast<std::int16_t>(8 + i / 40 * 24));
    b.Property("Width").Int16(75).Property("Height").Int8(25);
    b.Property("Anchors").Set({"akLeft", "akTop", "akRight"});
    b.Property("Align").Ident("alNone");
    b.Property("Caption");
    if (cyrillic) {
      text(kButton + (" " + name));
    } else {
      text(utf8 && i % 8 == 0 ? std::string(kLocal[i / 8 % 3]) + " " + name
                              : "Caption of " + name);
    }
    b.Property("Hint");
    text(cyrillic && i % 2 == 0
             ? kPress + (" " + name)
             : "Press it to run the step that " + name + " stands for");
    b.Property("Font.Height").Int8(-11);
    b.Property("Font.Name");
    text("Tahoma");
    b.Property("Ratio").Extended(false, 0x3FFF, 0xC000000000000000u);  // 1.5
    b.Property("Scale").Single(0x3DCCCCCD);                            // 0.1
    b.Property("Visible").Bool(true);
    b.Property("TabOrder").Int16(static_cast<std::int16_t>(i));
    b.End().End();
  }
  b.End();
  return b.Bytes();
}

struct MergeVersions {
  std::string base, ours, theirs;
};

// text with the first from replaced by to; from must be there.
inline std::string Replaced(std::string text, const std::string &from,
                            const std::string &to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The form a text compiles to, as -b writes it.
inline std::string CompiledText(const std::string &text) {
  formtext::OutputBuffer out;
  formtext::CompileFormText(reinterpret_cast<const std::uint8_t *>(text.data()),
                            text.size(), out);
  return std::string(out.View());
}

// The three versions of a typical merge of the typical form: ours moved
// one control, theirs resized it and added another one. Stored all as text
// ("text"), all binary ("binary"), or with the base binary, ours moved to
// text and theirs binary ("migrated").
inline MergeVersions TypicalMerge(const std::vector<std::uint8_t> &form,
                                  const std::string &stored) {
  formtext::OutputBuffer text;
  formtext::ConvertFormBytes(form.data(), form.size(), text,
                             SingleByteCodePage());
  const std::string base(text.View());
  // Control201 is the first control of row 5, column 1: Left 20, Top 128.
  const std::string control = "object Control201: TLabel\r\n";
  const std::string ours =
      Replaced(base, control + "    Left = 20\r\n    Top = 128\r\n",
               control + "    Left = 30\r\n    Top = 140\r\n");
  const std::string theirs =
      Replaced(Replaced(base,
                        control + "    Left = 20\r\n    Top = 128\r\n"
                                  "    Width = 75\r\n    Height = 25\r\n",
                        control + "    Left = 20\r\n    Top = 128\r\n"
                                  "    Width = 90\r\n    Height = 30\r\n"),
               "  object Control202",
               "  object Added: TButton\r\n    Caption = 'Added'\r\n  end\r\n"
               "  object Control202");
  if (stored == "text") return {base, ours, theirs};
  if (stored == "binary") {
    return {CompiledText(base), CompiledText(ours), CompiledText(theirs)};
  }
  return {CompiledText(base), ours, CompiledText(theirs)};
}

}  // namespace vellox::bench
