// Both directions over the generated forms of the benchmark tree, whose
// directory the first argument names (CTest makes it with make_form_tree).
//
// Text to binary to text gives every text back. The generated forms store
// small integers in wider tags than needed (Left = 50 as a 16-bit value),
// which their text cannot tell apart, so binary to text to binary gives the
// form with the smallest tags instead: that form gives the same text and is
// itself given back byte for byte. Their numbers (extended 0.75 to 3,
// singles near 0.1, dates of whole and half days) all survive the 15 digits.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/testing/round_trip.h"

namespace {

std::string g_tree;

std::int64_t IntegerAt(const std::vector<std::uint8_t>& b, std::size_t at,
                       std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) {
    v |= std::uint64_t{b[at + i]} << (8 * i);
  }
  const int shift = 64 - 8 * static_cast<int>(size);
  return static_cast<std::int64_t>(v << shift) >> shift;
}

std::size_t IntegerSize(std::uint8_t tag) {
  return tag == 2 ? 1 : tag == 3 ? 2 : tag == 4 ? 4 : 8;
}

// The form with every integer value in the smallest of tags 2, 3 and 4 that
// holds it. The generator writes integers only where FormBuilder's Int8,
// Int16, Int32 and Int64 put them, and the compiled form differs from the
// generated one only there, so walking both side by side finds each: the
// first byte that differs is an integer's tag, in both.
std::vector<std::uint8_t> Narrowed(const std::vector<std::uint8_t>& form) {
  const std::vector<std::uint8_t> compiled =
      vellox::testing::ToBinary(vellox::testing::ToText(form));
  std::vector<std::uint8_t> out;
  std::size_t i = 0, j = 0;
  while (i < form.size() && j < compiled.size()) {
    if (form[i] == compiled[j]) {
      out.push_back(form[i++]);
      ++j;
      continue;
    }
    const std::uint8_t wide = form[i], narrow = compiled[j];
    if (wide < 2 || (wide > 4 && wide != 19) || narrow < 2 || narrow >= wide ||
        i + 1 + IntegerSize(wide) > form.size() ||
        IntegerAt(form, i + 1, IntegerSize(wide)) !=
            IntegerAt(compiled, j + 1, IntegerSize(narrow))) {
      // Not an integer written wider: keep the form's byte, and the
      // comparison that follows shows it.
      out.push_back(form[i++]);
      ++j;
      continue;
    }
    for (std::size_t k = 0; k <= IntegerSize(narrow); ++k) {
      out.push_back(compiled[j + k]);
    }
    i += 1 + IntegerSize(wide);
    j += 1 + IntegerSize(narrow);
  }
  out.insert(out.end(), form.begin() + static_cast<std::ptrdiff_t>(i),
             form.end());
  return out;
}

TEST(GeneratedForms, BothDirectionsAreExact) {
  std::vector<std::filesystem::path> forms;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(g_tree)) {
    if (entry.path().extension() == ".dfm") forms.push_back(entry.path());
  }
  std::sort(forms.begin(), forms.end());
  ASSERT_GE(forms.size(), 100u);
  for (const auto& path : forms) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> form(std::istreambuf_iterator<char>(in),
                                         {});
    const std::string text = vellox::testing::ToText(form);
    const std::vector<std::uint8_t> binary = vellox::testing::ToBinary(text);
    ASSERT_EQ(vellox::testing::ToText(binary), text);
    ASSERT_EQ(binary, vellox::testing::WithExactSize(Narrowed(form)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: form_tree_round_trip DIR\n");
    return 2;
  }
  g_tree = argv[1];
  return RUN_ALL_TESTS();
}
