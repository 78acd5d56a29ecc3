#pragma once

// What the conversion needs to know of an ANSI code page: how quoted
// strings split between double-byte characters, and which characters their
// bytes are. The platform provides the system's; tests pass a fake
// double-byte page.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellox {

// One character of an 8-bit string: the UTF-16 unit the system's
// conversion gives it, the bytes it takes, and whether the code page defines
// it. A byte or pair it leaves undefined still has a unit: a private-use
// character or the page's default one.
struct DecodedChar {
  std::uint16_t unit;
  std::uint8_t size;
  bool defined;
};

class CodePage {
 public:
  virtual ~CodePage() = default;
  virtual bool IsDoubleByte() const = 0;
  // Only asked when IsDoubleByte() is true.
  virtual bool IsLeadByte(std::uint8_t byte) const = 0;
  // The 16-bit characters converted to this code page. Only asked when
  // IsDoubleByte() is true.
  virtual std::string FromWide(const std::uint16_t* chars,
                               std::size_t count) const = 0;
  // The character that starts at bytes[0], of the size > 0 bytes there: a
  // lead byte takes the byte after it, unless none follows or it is NUL.
  virtual DecodedChar Decode(const std::uint8_t* bytes,
                             std::size_t size) const = 0;
};

// A code page in which every byte is the character of its value.
const CodePage& SingleByteCodePage();

// The code page of a locale whose own is not one of the tables'.
inline constexpr std::uint32_t kDefaultAnsiCodePage = 1252;

// The ANSI code pages the tool carries tables of, which give what the
// Windows conversions give: 874, 932, 936, 949, 950 and 1250 to 1258. The
// one of that number, or nullptr.
const CodePage* TableCodePage(std::uint32_t number);
// Their numbers, ascending: "874, 932, ..., 1258".
std::string TableCodePageNumbers();

// The default ANSI code page Windows gives a locale, by its Windows name
// ("ja-JP", "sr-Latn-RS", "zh"); 1252 for one it does not know or that has
// a page beyond the tables.
std::uint32_t WindowsLocaleAnsiCodePage(std::string_view name);
// The same for a POSIX locale name ("ja_JP.UTF-8", "sr_RS@latin"): its
// language, the script of its modifier and its territory make the Windows
// name. C, POSIX and an empty name give 1252.
std::uint32_t PosixLocaleAnsiCodePage(std::string_view locale);

}  // namespace vellox
