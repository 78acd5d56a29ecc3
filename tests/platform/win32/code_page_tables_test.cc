// The generated code page tables against the system's conversions, value by
// value: every byte, every pair of a lead byte and every 16-bit unit, and
// the locales' default code pages.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/code_page.h"

namespace vellox {
namespace {

constexpr unsigned kPages[] = {874,  932,  936,  949,  950,  1250, 1251,
                               1252, 1253, 1254, 1255, 1256, 1257, 1258};

// What MultiByteToWideChar makes of bytes: all its units, and whether the
// strict conversion takes them.
struct SystemDecode {
  std::vector<std::uint16_t> units;
  bool defined;
};
SystemDecode Decode(unsigned page, const std::uint8_t* bytes, int size) {
  const auto* multi = reinterpret_cast<const char*>(bytes);
  wchar_t out[4];
  const int n = ::MultiByteToWideChar(page, /*flags=*/0, multi, size, out, 4);
  SystemDecode d{std::vector<std::uint16_t>(out, out + (n > 0 ? n : 0)), false};
  d.defined = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, multi, size,
                                    out, 4) > 0;
  return d;
}

std::string Encode(unsigned page, const std::vector<std::uint16_t>& units) {
  const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
  char out[512];
  const int n = ::WideCharToMultiByte(
      page, /*flags=*/0, wide, static_cast<int>(units.size()), out, sizeof out,
      /*default_char=*/nullptr, /*used_default=*/nullptr);
  return std::string(out, n > 0 ? n : 0);
}

// Each table the tools carry is one of the pages checked below, so none
// goes unchecked.
TEST(CodePageTables, EveryTableIsChecked) {
  std::string checked;
  for (unsigned number : kPages) {
    if (!checked.empty()) checked += ", ";
    checked += std::to_string(number);
  }
  EXPECT_EQ(TableCodePageNumbers(), checked);
}

TEST(CodePageTables, EveryByteAndPairDecodesAsTheSystemDecodesIt) {
  for (unsigned number : kPages) {
    SCOPED_TRACE(number);
    const CodePage* page = TableCodePage(number);
    ASSERT_NE(page, nullptr);
    CPINFO info;
    ASSERT_TRUE(::GetCPInfo(number, &info));
    ASSERT_EQ(page->IsDoubleByte(), info.MaxCharSize == 2);
    int failures = 0;
    for (unsigned b = 0; b < 256 && failures < 5; ++b) {
      const std::uint8_t one = static_cast<std::uint8_t>(b);
      const SystemDecode want = Decode(number, &one, 1);
      const DecodedChar got = page->Decode(&one, 1);
      ASSERT_EQ(want.units.size(), 1u) << b;
      if (got.unit != want.units[0] || got.size != 1 ||
          got.defined != want.defined) {
        ADD_FAILURE() << "byte " << b;
        ++failures;
      }
      const bool lead = ::IsDBCSLeadByteEx(number, one) != 0;
      if (page->IsDoubleByte() && page->IsLeadByte(one) != lead) {
        ADD_FAILURE() << "lead byte " << b;
        ++failures;
      }
      if (!lead) continue;
      for (unsigned t = 0; t < 256; ++t) {
        const std::uint8_t two[2] = {one, static_cast<std::uint8_t>(t)};
        const SystemDecode pair = Decode(number, two, 2);
        const DecodedChar first = page->Decode(two, 2);
        // A NUL after a lead byte is a character of its own.
        const std::size_t units = first.size == 2 ? 1 : 2;
        const bool same =
            pair.units.size() == units && first.unit == pair.units[0] &&
            (first.size == 2 ? first.defined == pair.defined
                             : page->Decode(two + 1, 1).unit == pair.units[1]);
        if (!same) {
          ADD_FAILURE() << "pair " << b << " " << t;
          if (++failures >= 5) break;
        }
      }
    }
  }
}

TEST(CodePageTables, EveryUnitEncodesAsTheSystemEncodesIt) {
  for (unsigned number : kPages) {
    SCOPED_TRACE(number);
    const CodePage* page = TableCodePage(number);
    ASSERT_NE(page, nullptr);
    int failures = 0;
    for (unsigned u = 0; u < 65536 && failures < 5; ++u) {
      const std::uint16_t unit = static_cast<std::uint16_t>(u);
      if (page->FromWide(&unit, 1) != Encode(number, {unit})) {
        ADD_FAILURE() << "unit " << u;
        ++failures;
      }
    }
    // Whole strings convert unit by unit, surrogate pairs included.
    const std::vector<std::uint16_t> text = {0xD83D, 0xDE00, 'a',    0x3042,
                                             0xD800, 0x00E9, 0xDC00, 0x20AC,
                                             0x0416, 0x4E2D, 0xAC00, 0x0E01};
    EXPECT_EQ(page->FromWide(text.data(), text.size()), Encode(number, text));
  }
}

BOOL CALLBACK CheckLocale(LPWSTR wide_name, DWORD /*flags*/, LPARAM param) {
  int& checked = *reinterpret_cast<int*>(param);
  std::string name;
  for (const wchar_t* p = wide_name; *p != 0; ++p) {
    name += static_cast<char>(*p);
  }
  if (name.empty() || name.find('_') != std::string::npos) return TRUE;
  // The system runs a locale without an LCID of its own under 1252.
  const LCID lcid = ::LocaleNameToLCID(wide_name, /*flags=*/0);
  unsigned want = 1252;
  wchar_t value[8];
  if (lcid != 0 && lcid != LOCALE_CUSTOM_UNSPECIFIED &&
      ::GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE, value, 8) > 0) {
    want = static_cast<unsigned>(std::wcstoul(value, nullptr, 10));
  }
  if (TableCodePage(want) == nullptr) want = 1252;
  EXPECT_EQ(WindowsLocaleAnsiCodePage(name), want) << name;
  ++checked;
  return TRUE;
}

TEST(CodePageTables, EveryLocaleHasTheSystemsDefaultCodePage) {
  int checked = 0;
  ASSERT_TRUE(::EnumSystemLocalesEx(CheckLocale, LOCALE_ALL,
                                    reinterpret_cast<LPARAM>(&checked),
                                    /*reserved=*/nullptr));
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace vellox
