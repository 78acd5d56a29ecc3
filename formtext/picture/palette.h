#pragma once

// The colours of a picture: a stored colour (a name such as clBtnFace, or
// an integer holding $00BBGGRR, or a system colour's index with the high
// bit set) as the RGB value the picture paints, after the system colours of
// the standard light scheme.

#include <cstdint>
#include <string_view>

namespace vellox::formtext::picture {

// A colour that is not there (clNone, clDefault, or a name the picture
// does not know): the look's own colour is used instead.
inline constexpr std::uint32_t kNoColor = 0xFF000000u;

// 0xRRGGBB of a colour's name, in any case, or kNoColor.
std::uint32_t NamedColor(std::string_view name);
// 0xRRGGBB of a colour stored as an integer, or kNoColor.
std::uint32_t IntegerColor(std::int64_t value);

// The system colours the looks paint with.
inline constexpr std::uint32_t kBtnFace = 0xF0F0F0;
inline constexpr std::uint32_t kBtnShadow = 0xA0A0A0;
inline constexpr std::uint32_t kBtnHighlight = 0xFFFFFF;
inline constexpr std::uint32_t kWindow = 0xFFFFFF;
inline constexpr std::uint32_t kWindowText = 0x000000;
inline constexpr std::uint32_t kGrayText = 0x6D6D6D;
inline constexpr std::uint32_t kHighlight = 0x0078D7;

// The marks of a change's picture, which its legend names.
inline constexpr std::uint32_t kAddedColor = 0x1E9E3A;
inline constexpr std::uint32_t kRemovedColor = 0xD93025;
inline constexpr std::uint32_t kMovedColor = 0x1A73E8;
inline constexpr std::uint32_t kChangeColor = 0xE8900C;

}  // namespace vellox::formtext::picture
