/*
 * Takes a decimal number's text apart into a sign, digits and a power of ten, and writes
 * infinities and NaNs as little-endian floating-point patterns. ParseDecimal() rounds nothing: the
 * value is its digits, read as one integer, times ten to the exponent. PayloadSize() tells how
 * many bytes a number of each kind takes.
 */
#include "formtext/number_parse.h"

#include <cassert>
#include <cstdint>
#include <utility>

namespace vellox::formtext {
namespace {

// Beyond this an exponent changes nothing: 10^(10^15) overflows every kind
// and its inverse rounds to zero, whatever the digits.
constexpr std::int64_t kExponentBound = 1000000000000000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Shifting makes the result independent of the machine's own byte order. count is at most 8, since
// a shift by 64 bits would be undefined.
void StoreLittleEndian(std::uint64_t v, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

}  // namespace

// Fills a local Decimal and moves it to out only once the whole text has matched, so a failure
// leaves out as it was.
bool ParseDecimal(std::string_view text, Decimal& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  Decimal d;
  if (p != end && (*p == '+' || *p == '-')) d.negative = *p++ == '-';
  if (p == end || !IsDigit(*p)) return false;
  while (p != end && *p == '0') ++p;
  const char* const whole = p;
  while (p != end && IsDigit(*p)) ++p;
  d.digits.assign(whole, p);
  std::int64_t fraction_length = 0;
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !IsDigit(*p)) return false;
    const char* const fraction = p;
    while (p != end && IsDigit(*p)) ++p;
    fraction_length = p - fraction;
    // 0.0012 -> digits "12": the zeros after the point lead only when no
    // whole digit came before them.
    const char* first = fraction;
    if (d.digits.empty()) {
      while (first != p && *first == '0') ++first;
    }
    d.digits.append(first, p);
  }
  std::int64_t written_exponent = 0;
  bool has_exponent = false;
  if (p != end && (*p == 'E' || *p == 'e')) {
    has_exponent = true;
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    if (p == end || !IsDigit(*p)) return false;
    for (; p != end && IsDigit(*p); ++p) {
      // Tested before the multiplication: a value below 10^15 grows to less than 10^16, which fits
      // 64 bits. Later digits are still read, so that what follows them is checked, but no longer
      // change the value.
      if (written_exponent < kExponentBound) {
        written_exponent = written_exponent * 10 + (*p - '0');
      }
    }
    if (written_exponent > kExponentBound) written_exponent = kExponentBound;
    if (exponent_negative) written_exponent = -written_exponent;
  }
  if (p != end) return false;
  d.integral_text = fraction_length == 0 && !has_exponent;
  // 12.050 gives digits 12050 and exponent -3; 0.0012 gives 12 and -4, because the skipped zeros
  // still count in fraction_length. A zero has no digits and gets exponent 0, so 0e5 and 0.00
  // agree in both.
  d.exponent = d.digits.empty() ? 0 : written_exponent - fraction_length;
  out = std::move(d);
  return true;
}

std::size_t PayloadSize(NumberKind kind) {
  switch (kind) {
    case NumberKind::kExtended:
      return 10;
    case NumberKind::kSingle:
      return 4;
    case NumberKind::kDouble:
    case NumberKind::kCurrency:
      return 8;
  }
  return 0;
}

bool EncodeNumber(const Decimal& value, NumberKind kind, std::uint8_t* out) {
  return EncodeNumberByBigInteger(value, kind, out);
}

bool EncodeNumberByBigInteger(const Decimal& /*value*/, NumberKind /*kind*/,
                              std::uint8_t* /*out*/) {
  // Not written yet: every value is reported out of range.
  return false;
}

void EncodeSpecial(bool negative, bool nan, NumberKind kind,
                   std::uint8_t* out) {
  switch (kind) {
    case NumberKind::kExtended: {
      // The extended format stores its leading 1 bit explicitly, so bit 63 is set for infinity
      // too; bit 62 makes the NaN a quiet one.
      const std::uint64_t significand =
          nan ? 0xC000000000000000 : 0x8000000000000000;
      StoreLittleEndian(significand, 8, out);
      StoreLittleEndian(negative ? 0xFFFF : 0x7FFF, 2, out + 8);
      return;
    }
    case NumberKind::kSingle: {
      std::uint32_t bits = nan ? 0x7FC00000 : 0x7F800000;
      if (negative) bits |= 0x80000000;
      StoreLittleEndian(bits, 4, out);
      return;
    }
    case NumberKind::kDouble: {
      std::uint64_t bits = nan ? 0x7FF8000000000000 : 0x7FF0000000000000;
      if (negative) bits |= std::uint64_t{1} << 63;
      StoreLittleEndian(bits, 8, out);
      return;
    }
    case NumberKind::kCurrency:
      assert(false && "currency has no infinity or NaN");
      return;
  }
}

}  // namespace vellox::formtext
