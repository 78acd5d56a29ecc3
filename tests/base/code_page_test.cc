#include "base/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vellox {
namespace {

// The pages are those the system under Wine gives a program run with
// LC_ALL set to each name.
TEST(PosixLocaleAnsiCodePage, GivesThePageWindowsGivesTheLocale) {
  struct Case {
    const char* locale;
    std::uint32_t page;
  } cases[] = {
      {"ja_JP.UTF-8", 932},
      {"ja", 932},
      {"zh_CN.GB18030", 936},
      {"zh_SG", 936},
      {"zh", 936},
      {"zh_TW.UTF-8", 950},
      {"zh_HK", 950},
      {"ko_KR.EUC-KR", 949},
      {"ru_RU.KOI8-R", 1251},
      {"ru", 1251},
      {"pl_PL", 1250},
      {"el_GR.UTF-8", 1253},
      {"tr_TR", 1254},
      {"he_IL", 1255},
      {"ar_EG", 1256},
      {"lt_LT", 1257},
      {"vi_VN", 1258},
      {"th_TH.TIS-620", 874},
      {"sr_RS@latin", 1250},
      {"uz_UZ@cyrillic", 1251},
      {"uz", 1254},
      {"JA_jp", 932},
      // Locales the system knows without an LCID of their own, or with no
      // ANSI code page, or not at all.
      {"ru_UA", 1252},
      {"sr_RS", 1252},
      {"hi_IN", 1252},
      {"de_AT@euro", 1252},
      {"xx_YY", 1252},
      {"en_US.UTF-8", 1252},
      {"C", 1252},
      {"C.UTF-8", 1252},
      {"POSIX", 1252},
      {"", 1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(PosixLocaleAnsiCodePage(c.locale), c.page);
  }
}

TEST(TableCodePage, KnowsTheAnsiPagesOnly) {
  EXPECT_EQ(TableCodePageNumbers(),
            "874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, "
            "1256, 1257, 1258");
  for (std::uint32_t n : {0u, 437u, 850u, 1200u, 1249u, 1259u, 65001u}) {
    EXPECT_EQ(TableCodePage(n), nullptr) << n;
  }
}

// A few values each page is known for; the test under Wine compares them
// all with the system.
TEST(TableCodePage, DecodesAndSplitsAsItsPage) {
  const CodePage& p932 = *TableCodePage(932);
  const CodePage& p1251 = *TableCodePage(1251);
  const CodePage& p874 = *TableCodePage(874);
  ASSERT_TRUE(p932.IsDoubleByte());
  EXPECT_FALSE(p1251.IsDoubleByte());
  EXPECT_TRUE(p932.IsLeadByte(0x82));
  EXPECT_FALSE(p932.IsLeadByte(0xB1));  // a half-width katakana
  struct Case {
    const char* name;
    const CodePage& page;
    std::string bytes;
    DecodedChar want;
  } cases[] = {
      {"Cyrillic O", p1251, "\xCE", {0x041E, 1, true}},
      {"undefined in 1253", *TableCodePage(1253), "\xAA", {0xF8F9, 1, false}},
      {"Thai ko kai", p874, "\xA1", {0x0E01, 1, true}},
      {"hiragana a", p932, "\x82\xA0", {0x3042, 2, true}},
      {"pair with no character", p932, "\x85\x40", {0x30FB, 2, false}},
      {"lead byte at the end", p932, "\x82", {0x30FB, 1, false}},
      {"lead byte before NUL",
       p932,
       std::string("\x82\0", 2),
       {0x30FB, 1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    const DecodedChar got = c.page.Decode(bytes, c.bytes.size());
    EXPECT_EQ(got.unit, c.want.unit);
    EXPECT_EQ(got.size, c.want.size);
    EXPECT_EQ(got.defined, c.want.defined);
  }
  const std::uint16_t wide[] = {0x3042, 'a', 0x00A7, 0x2460};
  EXPECT_EQ(p932.FromWide(wide, 4),
            "\x82\xA0"
            "a\x81\x98\x87\x40");
  // Best fit: a character the page lacks becomes the one nearest to it.
  const std::uint16_t a_grave = 0x00C0;
  EXPECT_EQ(p1251.FromWide(&a_grave, 1), "A");
}

}  // namespace
}  // namespace vellox
