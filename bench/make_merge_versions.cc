// Writes the three versions of each merge that bench/merge_side_by_side.sh
// times vellox-convert --merge on, as DIR/MERGE/{base,ours,theirs}.dfm:
//   typical_text, typical_binary, typical_migrated
//       the typical merge of convert_bench's Merge/typical_STORED;
//   chain_text, chain_binary
//       a form whose root holds a chain of 3,000 objects, each holding the
//       next, some 27 MB of text: ours changes the deepest object, theirs
//       the root, so that the merge is clean;
//   hostile_text, hostile_binary
//       a form of what the matching of objects and the lining up of
//       sequences would take the square of a form's size for, were they not
//       bounded (HostileMerge, below), some 1.6 MB of text; the merge
//       conflicts.
// Every binary version is the program's own compile of the text.
// The same build always writes the same bytes.
// Usage: make_merge_versions DIR

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "bench/typical_form.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/convert.h"
#include "tests/testing/form_builder.h"

namespace {

using vellox::bench::CompiledText;
using vellox::bench::MergeVersions;
using vellox::bench::Replaced;
using vellox::bench::Start;
using vellox::bench::TypicalForm;
using vellox::bench::TypicalMerge;
using vellox::testing::FormBuilder;

constexpr int kChainLength = 3000;
// One object in this many also holds a string list of several lines.
constexpr int kListEvery = 100;

// Each object of the chain is one level deeper than its owner, and a line's
// indentation grows with its level, so the blanks are most of the text:
// 2k of them on each line at level k, 27 MB over the chain's header, "end"
// and one property line an object. One property of the commoner kinds an
// object keeps the text at that size; the lists add 2%.
std::vector<std::uint8_t> ChainForm() {
  FormBuilder b;
  Start(b);
  for (int k = 1; k <= kChainLength; ++k) {
    const std::string n = std::to_string(k);
    b.Object("TPanel", "Panel" + n);
    switch (k % 3) {
      case 0:
        b.Property("Tag").Int16(static_cast<std::int16_t>(k));
        break;
      case 1:
        b.Property("Caption").String("Panel " + n + " of the chain");
        break;
      default:
        b.Property("Anchors").Set({"akLeft", "akTop"});
        break;
    }
    if (k % kListEvery == 0) {
      b.Property("Items.Strings").BeginList();
      b.String("First line of " + n).String("Second line").String("Last");
      b.End();
    }
    b.End();  // the object's properties; its children follow
  }
  for (int k = 0; k <= kChainLength; ++k) b.End();  // the children, root's too
  return b.Bytes();
}

// Ours changes the deepest object's Tag, the only "Tag = 3000"; theirs the
// root's caption, at the other end of the text.
MergeVersions ChainMerge(bool binary) {
  const std::vector<std::uint8_t> form = ChainForm();
  vellox::formtext::OutputBuffer text;
  vellox::formtext::ConvertFormBytes(form.data(), form.size(), text,
                                     vellox::SingleByteCodePage());
  const std::string base(text.View());
  const std::string ours =
      Replaced(base, "Tag = " + std::to_string(kChainLength) + "\r\n",
               "Tag = " + std::to_string(kChainLength + 1) + "\r\n");
  const std::string theirs =
      Replaced(base, "  Caption = 'Benchmark form'\r\n",
               "  Caption = 'Benchmark form, renamed'\r\n");
  if (!binary) return {base, ours, theirs};
  return {CompiledText(base), CompiledText(ours), CompiledText(theirs)};
}

constexpr int kHostileCount = 4000;
constexpr int kHostileLines = 40000;

// The hostile form, with what one side changes: every other one of 4,000
// unnamed panels changed (ours), or one panel inserted before all of them
// (theirs); one line in 40 of a list of 40,000 changed, at other lines on
// each side; 4,000 buttons deleted, each with another button in its place
// unlike it (ours); and 4,000 labels of one name, which no form that loads
// holds, every other one changed (theirs).
std::string HostileText(bool ours, bool theirs) {
  std::string text = "object Form1: TForm1\r\n  Lines.Strings = (";
  for (int i = 0; i < kHostileLines; ++i) {
    const bool changed = (ours && i % 40 == 0) || (theirs && i % 40 == 20);
    text +=
        "\r\n    'line " + std::to_string(i) + (changed ? " changed'" : "'");
  }
  text += ")\r\n";
  if (theirs) text += "  object TPanel\r\n    Tag = -1\r\n  end\r\n";
  for (int i = 0; i < kHostileCount; ++i) {
    const int tag = ours && i % 2 == 1 ? i + 1 : i;
    text +=
        "  object TPanel\r\n    Tag = " + std::to_string(tag) + "\r\n  end\r\n";
  }
  for (int i = 0; i < kHostileCount; ++i) {
    const std::string n = std::to_string(i);
    text += ours ? "  object Other" + n +
                       ": TButton\r\n    Left = " + std::to_string(i + 1) +
                       "\r\n    Top = 1\r\n    Caption = 'Other'\r\n  end\r\n"
                 : "  object Button" + n + ": TButton\r\n    Left = " + n +
                       "\r\n    Top = 0\r\n    Caption = 'Button'\r\n  end\r\n";
  }
  for (int i = 0; i < kHostileCount; ++i) {
    const int tag = theirs && i % 2 == 0 ? i + 1 : i;
    text += "  object Same: TLabel\r\n    Tag = " + std::to_string(tag) +
            "\r\n  end\r\n";
  }
  return text + "end\r\n";
}

MergeVersions HostileMerge(bool binary) {
  const MergeVersions text = {HostileText(false, false),
                              HostileText(true, false),
                              HostileText(false, true)};
  if (!binary) return text;
  return {CompiledText(text.base), CompiledText(text.ours),
          CompiledText(text.theirs)};
}

bool WriteFile(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

bool WriteVersions(const std::filesystem::path &root, const std::string &name,
                   const MergeVersions &v) {
  const std::filesystem::path dir = root / name;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "cannot make %s: %s\n", dir.c_str(),
                 error.message().c_str());
    return false;
  }
  return WriteFile(dir / "base.dfm", v.base) &&
         WriteFile(dir / "ours.dfm", v.ours) &&
         WriteFile(dir / "theirs.dfm", v.theirs);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_merge_versions DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::vector<std::uint8_t> typical = TypicalForm();
  for (const char *stored : {"text", "binary", "migrated"}) {
    if (!WriteVersions(root, std::string("typical_") + stored,
                       TypicalMerge(typical, stored))) {
      return 1;
    }
  }
  if (!WriteVersions(root, "chain_text", ChainMerge(false)) ||
      !WriteVersions(root, "chain_binary", ChainMerge(true)) ||
      !WriteVersions(root, "hostile_text", HostileMerge(false)) ||
      !WriteVersions(root, "hostile_binary", HostileMerge(true))) {
    return 1;
  }
  return 0;
}
