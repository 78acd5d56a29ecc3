#include "formtext/text_scanner.h"

#include <cstring>

#include "base/errors.h"
#include "formtext/parser_messages.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace {

// What a byte can start or continue.
enum : std::uint8_t {
  kNameChar = 1,   // letters, digits, '_' and every byte above 127
  kNameStart = 2,  // the same without the digits
  kDigit = 4,
  kBlank = 8,  // blank, tab, CR, LF
};

struct ByteClasses {
  std::uint8_t of[256] = {};
  TokenKind punctuation[256] = {};
  constexpr ByteClasses() {
    for (int i = 0; i < 256; ++i) punctuation[i] = TokenKind::kOther;
    for (int i = '0'; i <= '9'; ++i) of[i] = kNameChar | kDigit;
    for (int i = 'a'; i <= 'z'; ++i) of[i] = kNameChar | kNameStart;
    for (int i = 'A'; i <= 'Z'; ++i) of[i] = kNameChar | kNameStart;
    of[static_cast<int>('_')] = kNameChar | kNameStart;
    for (int i = 128; i < 256; ++i) of[i] = kNameChar | kNameStart;
    for (const int blank : {' ', '\t', '\r', '\n'}) of[blank] = kBlank;
    punctuation[static_cast<int>('=')] = TokenKind::kEquals;
    punctuation[static_cast<int>(':')] = TokenKind::kColon;
    punctuation[static_cast<int>(',')] = TokenKind::kComma;
    punctuation[static_cast<int>('+')] = TokenKind::kPlus;
    punctuation[static_cast<int>('[')] = TokenKind::kOpenBracket;
    punctuation[static_cast<int>(']')] = TokenKind::kCloseBracket;
    punctuation[static_cast<int>('(')] = TokenKind::kOpenParen;
    punctuation[static_cast<int>(')')] = TokenKind::kCloseParen;
    punctuation[static_cast<int>('<')] = TokenKind::kOpenAngle;
    punctuation[static_cast<int>('>')] = TokenKind::kCloseAngle;
    punctuation[static_cast<int>('{')] = TokenKind::kOpenBrace;
  }
};
constexpr ByteClasses kBytes;

bool Is(std::uint8_t c, std::uint8_t cls) { return (kBytes.of[c] & cls) != 0; }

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

// Eight bytes at a time: byte i of the text is bits 8i to 8i+7, whatever
// the host's byte order.
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

// The high bit of each byte of x that is not zero, without carries between
// bytes.
std::uint64_t NonZeroBytes(std::uint64_t x) {
  constexpr std::uint64_t kLows = ~kHighs;
  return (((x & kLows) + kLows) | x) & kHighs;
}
std::uint64_t ZeroBytes(std::uint64_t x) { return ~NonZeroBytes(x) & kHighs; }

// The index of the lowest byte marked in a nonzero mask.
std::size_t FirstMarked(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask)) / 8;
}

// The high bit of each byte of x, all of whose bytes are below 0x80, that
// lies in [low, high].
std::uint64_t InRange(std::uint64_t x, std::uint8_t low, std::uint8_t high) {
  return (x + kOnes * (0x80 - low)) & ~(x + kOnes * (0x7F - high)) & kHighs;
}

// 16 hexadecimal digits give their 8 bytes as bits 0 to 63 in text order
// (x holds the first eight digits, y the next); false when one of the 16 is
// no digit.
bool DecodeHex16(std::uint64_t x, std::uint64_t y, std::uint8_t* out) {
  const std::uint64_t lower_x = x | kOnes * 0x20;
  const std::uint64_t lower_y = y | kOnes * 0x20;
  const std::uint64_t letters_x = InRange(lower_x, 'a', 'f');
  const std::uint64_t letters_y = InRange(lower_y, 'a', 'f');
  const std::uint64_t digits =
      (InRange(x, '0', '9') | letters_x) & (InRange(y, '0', '9') | letters_y);
  if (((x | y) & kHighs) != 0 || digits != kHighs) return false;
  // '0'-'9' are 30-39 and 'A'-'F', 'a'-'f' are 41-46, 61-66: the low nibble,
  // plus 9 for a letter.
  const std::uint64_t vx = (x & kOnes * 0x0F) + (letters_x >> 7) * 9;
  const std::uint64_t vy = (y & kOnes * 0x0F) + (letters_y >> 7) * 9;
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>((vx >> (16 * i)) << 4 |
                                       (vx >> (16 * i + 8) & 0x0F));
    out[4 + i] = static_cast<std::uint8_t>((vy >> (16 * i)) << 4 |
                                           (vy >> (16 * i + 8) & 0x0F));
  }
  return true;
}

}  // namespace

TextScanner::TextScanner(const std::uint8_t* data, std::size_t size)
    : data_(data), end_(data + size), line_start_(data), previous_end_(data) {
  const std::uint8_t* p = data;
  if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    utf8_ = true;
    p += 3;
    line_start_ = p;
  }
  token_.begin = token_.end = p;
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

const std::uint8_t* TextScanner::LineEnd(const std::uint8_t* p) {
  if (!token_.new_line) {
    token_.new_line = true;
    line_end_before_ = PositionOf(p);
  }
  if (*p++ == '\r' && p != end_ && *p == '\n') ++p;
  ++line_;
  line_start_ = p;
  return p;
}

const std::uint8_t* TextScanner::SkipBlanks(const std::uint8_t* p) {
  for (;;) {
    // Indentation comes in runs of blanks, taken eight at a time.
    while (end_ - p >= 8) {
      const std::uint64_t x = Load64(p) ^ (kOnes * ' ');
      if (x != 0) {
        p += FirstMarked(NonZeroBytes(x));
        break;
      }
      p += 8;
    }
    if (p == end_) return p;
    const std::uint8_t c = *p;
    if (c == ' ' || c == '\t') {
      ++p;
    } else if (c == '\r' || c == '\n') {
      p = LineEnd(p);
    } else {
      return p;
    }
  }
}

const Token& TextScanner::Advance(ScanFor what) {
  previous_end_ = token_.end;
  previous_end_line_ = line_;
  token_.new_line = false;
  const std::uint8_t* p = SkipBlanks(token_.end);
  token_.begin = p;
  token_.line = line_;
  token_.column = static_cast<std::size_t>(p - line_start_) + 1;
  if (p == end_) {
    token_.kind = TokenKind::kEnd;
    token_.end = p;
    return token_;
  }
  const std::uint8_t c = *p;
  if (Is(c, what == ScanFor::kName ? kNameChar : kNameStart)) {
    ScanName(p);
  } else if (what == ScanFor::kValue &&
             (Is(c, kDigit) || c == '-' ||
              (c == '+' && end_ - p >= 2 && Is(p[1], kNameChar)))) {
    ScanNumber(p);
  } else if (c == '\'') {
    ScanString(p);
  } else if (c == '#') {
    ScanCharacter(p);
  } else {
    token_.kind = kBytes.punctuation[c];
    token_.end = p + 1;
  }
  return token_;
}

void TextScanner::CheckUtf8(const std::uint8_t* from,
                            const std::uint8_t* to) const {
  const std::uint8_t* bad = FindMalformedUtf8(from, to);
  if (bad != to) FailAt(kInvalidUtf8, bad);
}

void TextScanner::ScanName(const std::uint8_t* p) {
  token_.kind = TokenKind::kName;
  token_.first_dot = nullptr;
  const std::uint8_t* const start = p;
  for (;;) {
    while (p != end_ && Is(*p, kNameChar)) ++p;
    if (p == end_ || *p != '.') break;
    if (token_.first_dot == nullptr) token_.first_dot = p;
    ++p;
    if (p == end_ || !Is(*p, kNameChar)) FailAt(kExpectedNameAfterDot, p);
  }
  token_.end = p;
  if (utf8_) CheckUtf8(start, p);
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
      if (utf8_) CheckUtf8(name, p);
      return;
    }
  }
  if (p == end_ || !Is(*p, kDigit)) FailAt(kExpectedDigit, p);
  // Digits alone within 64 bits are an integer.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t u = 0;
  bool fits = true;
  for (; p != end_ && Is(*p, kDigit); ++p) {
    const unsigned d = *p - '0';
    if (u > (limit - d) / 10) fits = false;
    u = u * 10 + d;
  }
  if (p == end_ || (!Is(*p, kNameChar) && *p != '.')) {
    token_.end = p;
    if (fits) {
      token_.kind = TokenKind::kInteger;
      token_.value = negative ? static_cast<std::int64_t>(0 - u)
                              : static_cast<std::int64_t>(u);
    }
    return;
  }
  if (*p == '.') {
    ++p;
    if (p == end_ || !Is(*p, kDigit)) FailAt(kExpectedDigit, p);
    while (p != end_ && Is(*p, kDigit)) ++p;
  }
  if (p != end_ && (*p == 'E' || *p == 'e')) {
    ++p;
    if (p != end_ && (*p == '-' || *p == '+')) ++p;
    if (p == end_ || !Is(*p, kDigit)) FailAt(kExpectedDigit, p);
    while (p != end_ && Is(*p, kDigit)) ++p;
  }
  if (p != end_) {
    const std::uint8_t suffix = static_cast<std::uint8_t>(*p | 0x20);
    if (suffix == 's' || suffix == 'c' || suffix == 'd') ++p;
  }
  if (p != end_ && (Is(*p, kNameChar) || *p == '.')) {
    FailAt(kExpectedNumberEnd, p);
  }
  token_.end = p;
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
  const bool hex = p != end_ && *p == '$';
  if (hex) ++p;
  const auto digit = [&](std::uint8_t c) {
    return hex ? kHexValue.v[c] < 16 : Is(c, kDigit);
  };
  if (p == end_ || !digit(*p)) FailAt(kExpectedCharCode, p);
  std::uint32_t v = 0;
  for (; p != end_ && digit(*p); ++p) {
    v = hex ? v * 16 + kHexValue.v[*p] : v * 10 + (*p - '0');
    if (v > 0xFFFF) FailAt(kCharCodeTooLarge, start);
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
    if (close - p >= 16 && DecodeHex16(Load64(p), Load64(p + 8), q)) {
      p += 16;
      q += 8;
      continue;
    }
    if (close - p >= 2) {
      const unsigned high = kHexValue.v[p[0]];
      const unsigned low = kHexValue.v[p[1]];
      if ((high | low) < 16) {
        *q++ = static_cast<std::uint8_t>(high << 4 | low);
        p += 2;
        continue;
      }
    }
    if (!Is(*p, kBlank)) FailAt(kExpectedHexPair, p);
    p = SkipBlanks(p);
    if (p == end_) break;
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
