#include "formtext/text_scanner.h"

#include <cstring>

#include "base/errors.h"
#include "formtext/parser_messages.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

using text_bytes::FirstMarked;
using text_bytes::InRange;
using text_bytes::Is;
using text_bytes::kHighs;
using text_bytes::kOnes;
using text_bytes::Load64;
using text_bytes::NonZeroBytes;
using text_bytes::ZeroBytes;
using text_bytes::kBlank;
using text_bytes::kDigit;
using text_bytes::kNameChar;
using text_bytes::kNameStart;

namespace {

// The value of a hexadecimal digit, 16 for any other byte.
struct HexTable {
  std::uint8_t v[256] = {};
  constexpr HexTable() {
    for (int i = 0; i < 256; ++i) v[i] = 16;
    for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
      v['a' + i] = v['A' + i] = static_cast<std::uint8_t>(10 + i);
    }
  }
};
constexpr HexTable kHexValue;

// The bytes of sixteen hexadecimal digits, x holding the first eight and y
// the next as Load64 reads them, with the first byte lowest; false when one
// of the sixteen is no digit.
bool DecodeHex16(std::uint64_t x, std::uint64_t y, std::uint64_t& bytes) {
  const std::uint64_t letters_x = InRange(x | kOnes * 0x20, 'a', 'f');
  const std::uint64_t letters_y = InRange(y | kOnes * 0x20, 'a', 'f');
  if (((x | y) & kHighs) != 0 ||
      ((InRange(x, '0', '9') | letters_x) &
       (InRange(y, '0', '9') | letters_y)) != kHighs) {
    return false;
  }
  // '0'-'9' are 30-39 and 'A'-'F', 'a'-'f' are 41-46, 61-66: the low nibble,
  // plus 9 for a letter. Each even byte then takes its nibble as the high
  // half and the next one's as the low half, and the even bytes close up.
  const auto join = [](std::uint64_t v) {
    std::uint64_t t = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FF;
    t = (t | t >> 8) & 0x0000FFFF0000FFFF;
    return (t | t >> 16) & 0xFFFFFFFF;
  };
  bytes = join((x & kOnes * 0x0F) + (letters_x >> 7) * 9) |
          join((y & kOnes * 0x0F) + (letters_y >> 7) * 9) << 32;
  return true;
}

// Stores v's bytes, the lowest first. On a little-endian host that is its
// own layout, one store.
void StoreLow64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    std::memcpy(p, &v, 8);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

}  // namespace

TextScanner::TextScanner(const std::uint8_t* data, std::size_t size)
    : data_(data),
      end_(data + size),
      line_start_(data),
      line_end_(data),
      line_end_line_start_(data),
      previous_end_(data) {
  const std::uint8_t* p = data;
  if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    utf8_ = true;
    p += 3;
    line_start_ = p;
  }
  token_.begin = token_.end = p;
  last_stop_ = end_;
  do {
    if (last_stop_ == p) break;
    --last_stop_;
  } while (Is(*last_stop_, kNameChar));
}

bool TextScanner::OnConflictMarker() const {
  if (token_.begin == nullptr) return false;
  const std::uint8_t* const line = token_.begin - (token_.column - 1);
  const std::uint8_t c = line != end_ ? *line : 0;
  if (c != '<' && c != '|' && c != '=' && c != '>') return false;
  const std::uint8_t* p = line;
  while (p != end_ && *p == c) ++p;
  return p - line >= 3 &&
         (p == end_ || *p == ' ' || *p == '\r' || *p == '\n');
}

void TextScanner::Fail(const char* message, TextPosition at) {
  throw EParserError(message, at.line, at.column);
}

const std::uint8_t* TextScanner::SkipBlanks(const std::uint8_t* p) {
  for (;;) {
    const std::uint8_t c = *p;
    if (c == '\r' || c == '\n') {
      if (!token_.new_line) {
        token_.new_line = true;
        line_end_ = p;
        line_end_line_ = line_;
        line_end_line_start_ = line_start_;
      }
      ++p;
      if (c == '\r' && p != end_ && *p == '\n') ++p;
      ++line_;
      line_start_ = p;
      // The indentation after a line end is a run of blanks, taken eight at
      // a time; most often a token follows it.
      for (; end_ - p >= 8; p += 8) {
        const std::uint64_t x = Load64(p) ^ (kOnes * ' ');
        if (x != 0) {
          p += FirstMarked(NonZeroBytes(x));
          break;
        }
      }
      if (p == end_ || !Is(*p, kBlank)) return p;
    } else if (c == ' ' || c == '\t') {
      if (++p == end_) return p;
    } else {
      return p;
    }
  }
}

const std::uint8_t* TextScanner::AccumulateDigits(const std::uint8_t* p,
                                                  std::uint64_t& u) const {
  std::uint64_t v = u;
  for (; p != end_; ++p) {
    const unsigned d = static_cast<unsigned>(*p) - '0';
    if (d > 9) break;
    v = v * 10 + d;
  }
  u = v;
  return p;
}

void TextScanner::ScanOther(const std::uint8_t* p, ScanFor what) {
  const std::uint8_t c = *p;
  if (what == ScanFor::kValue &&
      (Is(c, kDigit) || c == '-' ||
       (c == '+' && end_ - p >= 2 && Is(p[1], kNameChar)))) {
    ScanNumber(p);
  } else if (c == '\'') {
    ScanString(p);
  } else if (c == '#') {
    ScanCharacter(p);
  } else {
    token_.kind = c == '+' ? TokenKind::kPlus : TokenKind::kOther;
    token_.end = p + 1;
  }
}

void TextScanner::CheckUtf8(const std::uint8_t* from,
                            const std::uint8_t* to) const {
  const std::uint8_t* bad = FindMalformedUtf8(from, to);
  if (bad != to) FailAt(kInvalidUtf8, bad);
}

void TextScanner::ScanNameRest(const std::uint8_t* p) {
  while (p != end_ && *p == '.') {
    if (token_.first_dot == nullptr) token_.first_dot = p;
    ++p;
    if (p == end_ || !Is(*p, kNameChar)) FailAt(kExpectedNameAfterDot, p);
    p = NameEnd(p);
  }
  token_.end = p;
  if (utf8_) CheckUtf8(token_.begin, p);
}

// -12, 1.5, 1E-5, 0.100000001490116s, 15000c, 45000.5d; a sign before a
// name (-INF) is a number token too, which the parser takes or refuses.
void TextScanner::ScanNumber(const std::uint8_t* p) {
  token_.kind = TokenKind::kNumber;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p++ == '-';
    if (p != end_ && Is(*p, kNameStart)) {
      const std::uint8_t* const name = p;
      while (p != end_ && Is(*p, kNameChar)) ++p;
      if (p != end_ && *p == '.') FailAt(kExpectedNumberEnd, p);
      token_.end = p;
      token_.short_decimal = false;
      if (utf8_) CheckUtf8(name, p);
      return;
    }
  }
  if (p == end_ || !Is(*p, kDigit)) FailAt(kExpectedDigit, p);
  // Leading zeros count for nothing; up to 19 digits after them stay below
  // 10^19 < 2^64, and more make no integer and no short decimal.
  while (p != end_ && *p == '0') ++p;
  const std::uint8_t* const digits = p;
  std::uint64_t u = 0;
  p = AccumulateDigits(p, u);
  std::size_t count = static_cast<std::size_t>(p - digits);
  if (p == end_ || (!Is(*p, kNameChar) && *p != '.')) {
    token_.end = p;
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (count <= 19 && u <= limit) {
      token_.kind = TokenKind::kInteger;
      token_.value = negative ? static_cast<std::int64_t>(0 - u)
                              : static_cast<std::int64_t>(u);
    } else {
      token_.short_decimal = false;
    }
    return;
  }
  int fraction = 0;
  if (*p == '.') {
    ++p;
    if (p == end_ || !Is(*p, kDigit)) FailAt(kExpectedDigit, p);
    const std::uint8_t* const first = p;
    p = AccumulateDigits(p, u);
    fraction = static_cast<int>(p - first);
    count += static_cast<std::size_t>(fraction);
  }
  int written = 0;
  std::size_t exponent_digits = 0;
  if (p != end_ && (*p == 'E' || *p == 'e')) {
    ++p;
    bool exponent_negative = false;
    if (p != end_ && (*p == '-' || *p == '+')) exponent_negative = *p++ == '-';
    if (p == end_ || !Is(*p, kDigit)) FailAt(kExpectedDigit, p);
    const std::uint8_t* const first = p;
    for (; p != end_ && Is(*p, kDigit); ++p) {
      if (p - first < 4) written = written * 10 + (*p - '0');
    }
    exponent_digits = static_cast<std::size_t>(p - first);
    if (exponent_negative) written = -written;
  }
  if (p != end_) {
    const std::uint8_t suffix = static_cast<std::uint8_t>(*p | 0x20);
    if (suffix == 's' || suffix == 'c' || suffix == 'd') ++p;
  }
  if (p != end_ && (Is(*p, kNameChar) || *p == '.')) {
    FailAt(kExpectedNumberEnd, p);
  }
  token_.end = p;
  // 0.001 has one digit that counts, yet its zeros after the point are
  // counted too; such a number is rare enough to go the general way.
  token_.short_decimal = count <= 19 && exponent_digits <= 4;
  token_.value = static_cast<std::int64_t>(u);
  token_.exponent = written - fraction;
}

// 'text', with '' for a quote; it ends on its line.
void TextScanner::ScanString(const std::uint8_t* p) {
  token_.kind = TokenKind::kString;
  const std::uint8_t* const open = p++;
  const std::uint8_t* const text = p;
  bool doubled = false;
  std::uint64_t high = 0;
  for (;;) {
    // The run's end, a line end or a byte above 127, eight bytes at a time.
    for (; end_ - p >= 8; p += 8) {
      const std::uint64_t x = Load64(p);
      const std::uint64_t stops = ZeroBytes(x ^ (kOnes * '\'')) |
                                  ZeroBytes(x ^ (kOnes * '\r')) |
                                  ZeroBytes(x ^ (kOnes * '\n'));
      if (stops != 0) {
        const std::size_t n = FirstMarked(stops);
        // Only the bytes before the stop count.
        high |= x & kHighs & ((std::uint64_t{1} << (8 * n)) - 1);
        p += n;
        break;
      }
      high |= x & kHighs;
    }
    while (p != end_ && *p != '\'' && *p != '\r' && *p != '\n') {
      high |= *p++ & 0x80;
    }
    if (p == end_ || *p != '\'') FailAt(kUnterminatedString, open);
    if (end_ - p >= 2 && p[1] == '\'') {
      doubled = true;
      p += 2;
      continue;
    }
    break;
  }
  token_.end = p + 1;
  token_.doubled_quote = doubled;
  token_.above_ascii = high != 0;
  if (utf8_ && high != 0) CheckUtf8(text, p);
}

// #13 or #$0D.
void TextScanner::ScanCharacter(const std::uint8_t* p) {
  token_.kind = TokenKind::kCharacter;
  const std::uint8_t* const start = p++;
  std::uint32_t v = 0;
  if (p != end_ && *p == '$') {
    ++p;
    if (p == end_ || kHexValue.v[*p] == 16) FailAt(kExpectedCharCode, p);
    for (; p != end_ && kHexValue.v[*p] != 16; ++p) {
      v = v * 16 + kHexValue.v[*p];
      if (v > 0xFFFF) FailAt(kCharCodeTooLarge, start);
    }
  } else {
    if (p == end_ || !Is(*p, kDigit)) FailAt(kExpectedCharCode, p);
    for (; p != end_ && Is(*p, kDigit); ++p) {
      v = v * 10 + (*p - '0');
      if (v > 0xFFFF) FailAt(kCharCodeTooLarge, start);
    }
  }
  token_.value = v;
  token_.end = p;
}

std::size_t TextScanner::HexDataBound() {
  const std::uint8_t* const p = token_.end;
  hex_close_ = static_cast<const std::uint8_t*>(std::memchr(p, '}', end_ - p));
  if (hex_close_ == nullptr) hex_close_ = end_;
  return static_cast<std::size_t>(hex_close_ - p) / 2;
}

std::size_t TextScanner::ReadHexData(std::uint8_t* out) {
  const std::uint8_t* p = token_.end;
  const std::uint8_t* const close = hex_close_;
  std::uint8_t* q = out;
  token_.new_line = false;
  while (p != close) {
    // A line of data is 64 digits: sixteen at a time, then pairs.
    std::uint64_t bytes;
    while (close - p >= 16 && DecodeHex16(Load64(p), Load64(p + 8), bytes)) {
      StoreLow64(q, bytes);
      p += 16;
      q += 8;
    }
    if (p == close) break;
    if (Is(*p, kBlank)) {
      p = SkipBlanks(p);
      if (p == end_) break;
      continue;
    }
    if (close - p < 2) FailAt(kExpectedHexPair, p);
    const unsigned high = kHexValue.v[p[0]];
    const unsigned low = kHexValue.v[p[1]];
    if ((high | low) >= 16) FailAt(kExpectedHexPair, p);
    *q++ = static_cast<std::uint8_t>(high << 4 | low);
    p += 2;
  }
  if (p == end_) FailAt(kExpectedHexPair, p);
  // The '}' becomes the current token.
  token_.kind = TokenKind::kOther;
  token_.begin = p;
  token_.end = p + 1;
  token_.line = line_;
  token_.column = static_cast<std::size_t>(p - line_start_) + 1;
  return static_cast<std::size_t>(q - out);
}

}  // namespace vellox::formtext
