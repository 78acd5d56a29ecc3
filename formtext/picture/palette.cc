/*
 * Turns a colour stored in a form, by name or as an integer, into the 0xRRGGBB value the picture
 * paints. Names go through a binary search of a sorted constant table; integers either index the
 * system colours or have their red and blue bytes swapped. Both functions answer kNoColor for what
 * they cannot resolve, which lies above the 24-bit range and so differs from black.
 */
#include "formtext/picture/palette.h"

#include <algorithm>
#include <iterator>

#include "formtext/keywords.h"

namespace vellox::formtext::picture {

namespace {

// The system colours by their index (COLOR_SCROLLBAR 0 to COLOR_MENUBAR
// 30), as the standard light scheme has them.
constexpr std::uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464,
    0x000000, 0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7,
    0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF,
    0x696969, 0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA,
    0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

struct NamedEntry {
  std::string_view name;  // lower case, without "cl"
  std::uint32_t rgb;
};

// Sorted by name.
constexpr NamedEntry kNames[] = {
    {"3ddkshadow", 0x696969},
    {"3dlight", 0xE3E3E3},
    {"activeborder", 0xB4B4B4},
    {"activecaption", 0x99B4D1},
    {"appworkspace", 0xABABAB},
    {"aqua", 0x00FFFF},
    {"background", 0x000000},
    {"black", 0x000000},
    {"blue", 0x0000FF},
    {"btnface", 0xF0F0F0},
    {"btnhighlight", 0xFFFFFF},
    {"btnshadow", 0xA0A0A0},
    {"btntext", 0x000000},
    {"captiontext", 0x000000},
    {"cream", 0xFFFBF0},
    {"dkgray", 0x808080},
    {"fuchsia", 0xFF00FF},
    {"gradientactivecaption", 0xB9D1EA},
    {"gradientinactivecaption", 0xD7E4F2},
    {"gray", 0x808080},
    {"graytext", 0x6D6D6D},
    {"green", 0x008000},
    {"highlight", 0x0078D7},
    {"highlighttext", 0xFFFFFF},
    {"hotlight", 0x0066CC},
    {"inactiveborder", 0xF4F7FC},
    {"inactivecaption", 0xBFCDDB},
    {"inactivecaptiontext", 0x000000},
    {"infobk", 0xFFFFE1},
    {"infotext", 0x000000},
    {"lime", 0x00FF00},
    {"ltgray", 0xC0C0C0},
    {"maroon", 0x800000},
    {"medgray", 0xA4A0A0},
    {"menu", 0xF0F0F0},
    {"menubar", 0xF0F0F0},
    {"menuhighlight", 0x3399FF},
    {"menutext", 0x000000},
    {"moneygreen", 0xC0DCC0},
    {"navy", 0x000080},
    {"olive", 0x808000},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"scrollbar", 0xC8C8C8},
    {"silver", 0xC0C0C0},
    {"skyblue", 0xA6CAF0},
    {"teal", 0x008080},
    {"white", 0xFFFFFF},
    {"window", 0xFFFFFF},
    {"windowframe", 0x646464},
    {"windowtext", 0x000000},
    {"yellow", 0xFFFF00},
};

// The longest name of the table, after "cl".
constexpr std::size_t kLongestName = 23;

}  // namespace

std::uint32_t NamedColor(std::string_view name) {
  // The upper bound keeps the copy below inside its buffer: 2 + 23 is 25 characters, the length of
  // clGradientInactiveCaption. A longer name in the table needs a larger kLongestName, or it is
  // never found.
  if (name.size() < 3 || name.size() > 2 + kLongestName) return kNoColor;
  // Setting bit 0x20 folds C and L, so CLRED passes as clRed does.
  if ((name[0] | 0x20) != 'c' || (name[1] | 0x20) != 'l') return kNoColor;
  char lower[kLongestName];
  const std::size_t n = name.size() - 2;
  for (std::size_t i = 0; i < n; ++i) {
    lower[i] = FoldAscii(name[2 + i]);
  }
  const std::string_view key(lower, n);
  const NamedEntry* const end = std::end(kNames);
  const NamedEntry* const at = std::lower_bound(
      std::begin(kNames), end, key,
      [](const NamedEntry& e, std::string_view k) { return e.name < k; });
  // The search stops at the first entry not below the key, which may be another name: clBlu stops
  // at "blue". Hence the test for equality.
  return at != end && at->name == key ? at->rgb : kNoColor;
}

std::uint32_t IntegerColor(std::int64_t value) {
  // Keeps the low 32 bits, so a negative integer works: -16777201 becomes 0xFF00000F, index 15,
  // which gives 0xF0F0F0.
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  // A high byte of $FF (or $80, as older versions wrote them) makes a
  // system colour of the index below it; $1FFFFFFF is clNone and $20000000
  // clDefault.
  if ((v >> 24) == 0xFF || (v >> 24) == 0x80) {
    const std::uint32_t index = v & 0xFFFFFF;
    return index < std::size(kSystemColors) ? kSystemColors[index] : kNoColor;
  }
  // With a zero high byte, red and blue change places: 0x00FF8000 becomes 0x0080FF.
  if ((v >> 24) != 0) return kNoColor;
  // $00BBGGRR
  return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

}  // namespace vellox::formtext::picture
