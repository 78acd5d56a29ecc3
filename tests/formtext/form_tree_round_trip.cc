// Both directions over the generated forms of the benchmark tree, whose
// directory the first argument names (CTest makes it with make_form_tree).
//
// Text to binary to text gives every text back. Binary to text to binary
// gives the form back up to what the text cannot tell apart: the generated
// forms store small integers in wider tags than needed (Left = 50 as a
// 16-bit value) and an extended 3 among their 0.75, 1.5 and 3, whose text
// "3" is an integer's. Their other numbers (singles near 0.1, dates of whole
// and half days) all survive the 15 digits of the text.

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

// The value of the extended payload at b[at] when it is an integer within
// 64 bits, as its text shows it; false otherwise.
bool IntegralExtended(const std::vector<std::uint8_t>& b, std::size_t at,
                      std::int64_t& v) {
  const std::uint64_t significand =
      static_cast<std::uint64_t>(IntegerAt(b, at, 8));
  const int exponent = (b[at + 8] | b[at + 9] << 8) & 0x7FFF;
  const bool negative = (b[at + 9] & 0x80) != 0;
  const int shift = 16383 + 63 - exponent;
  if (significand == 0 || shift < 1 || shift > 63) return false;
  if ((significand & ((std::uint64_t{1} << shift) - 1)) != 0) return false;
  const auto magnitude = static_cast<std::int64_t>(significand >> shift);
  v = negative ? -magnitude : magnitude;
  return true;
}

// The form as its text gives it back: every integer in the smallest of tags
// 2, 3 and 4 that holds it, and an extended value that is an integer as
// that integer. The generator writes such values only where FormBuilder's
// Int8, Int16 and Extended put them, and the compiled form differs from the
// generated one only there, so walking both side by side finds each: the
// first byte that differs is the value's tag, in both.
std::vector<std::uint8_t> Canonical(const std::vector<std::uint8_t>& form) {
  const std::vector<std::uint8_t> compiled =
      vellox::testing::ToBinary(vellox::testing::ToText(form));
  std::vector<std::uint8_t> out;
  std::size_t i = 0, j = 0;
  while (i < form.size() && j < compiled.size()) {
    const std::uint8_t wide = form[i], narrow = compiled[j];
    std::int64_t value = 0;
    std::size_t wide_size = 0;
    if (wide == narrow) {
      out.push_back(form[i++]);
      ++j;
      continue;
    }
    if (wide == 5 && i + 11 <= form.size() &&
        IntegralExtended(form, i + 1, value)) {
      wide_size = 10;
    } else if (wide >= 3 && (wide <= 4 || wide == 19) &&
               i + 1 + IntegerSize(wide) <= form.size()) {
      wide_size = IntegerSize(wide);
      value = IntegerAt(form, i + 1, wide_size);
    }
    if (wide_size == 0 || narrow < 2 || narrow > 4 ||
        j + 1 + IntegerSize(narrow) > compiled.size() ||
        IntegerAt(compiled, j + 1, IntegerSize(narrow)) != value) {
      // Not such a value: the form's byte stays, and the comparison that
      // follows shows it.
      out.push_back(form[i++]);
      ++j;
      continue;
    }
    for (std::size_t k = 0; k <= IntegerSize(narrow); ++k) {
      out.push_back(compiled[j + k]);
    }
    i += 1 + wide_size;
    j += 1 + IntegerSize(narrow);
  }
  out.insert(out.end(), form.begin() + static_cast<std::ptrdiff_t>(i),
             form.end());
  return out;
}

TEST(GeneratedForms, BothDirectionsAreExact) {
  std::vector<std::filesystem::path> forms;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(g_tree)) {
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
    ASSERT_EQ(binary, vellox::testing::WithExactSize(Canonical(form)));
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
