#pragma once

// Integers at the bounds of the tags that hold them, each with the bytes of
// the smallest tag that does, worked out by hand: the compile's tests take
// them as values of their own and as property lines, whose step reads at
// most 18 digits and leaves longer ones to the token path.

namespace vellox::testing {

struct IntegerText {
  const char* name;
  const char* text;
  const char* bytes;  // as Hex() reads them
};

inline constexpr IntegerText kIntegerTexts[] = {
    {"zero", "0", "02 00"},
    {"largest of one byte", "127", "02 7F"},
    {"smallest of one byte", "-128", "02 80"},
    {"above one byte", "128", "03 80 00"},
    {"below one byte", "-129", "03 7F FF"},
    {"largest of two bytes", "32767", "03 FF 7F"},
    {"smallest of two bytes", "-32768", "03 00 80"},
    {"above two bytes", "32768", "04 00 80 00 00"},
    {"below two bytes", "-32769", "04 FF 7F FF FF"},
    {"largest of four bytes", "2147483647", "04 FF FF FF 7F"},
    {"smallest of four bytes", "-2147483648", "04 00 00 00 80"},
    {"above four bytes", "2147483648", "13 00 00 00 80 00 00 00 00"},
    {"below four bytes", "-2147483649", "13 FF FF FF 7F FF FF FF FF"},
    // 10^18 - 1 = 0DE0B6B3A763FFFF.
    {"eighteen digits", "999999999999999999", "13 FF FF 63 A7 B3 B6 E0 0D"},
    {"largest integer", "9223372036854775807", "13 FF FF FF FF FF FF FF 7F"},
    {"smallest integer", "-9223372036854775808",
     "13 00 00 00 00 00 00 00 80"},
    {"plus sign", "+5", "02 05"},
    {"leading zeros", "007", "02 07"},
    {"minus zero", "-0", "02 00"},
};

}  // namespace vellox::testing
