#include "formtext/to_binary/text_scanner.h"

#include "base/errors.h"
#include "formtext/to_binary/number_kinds.h"
#include "formtext/to_binary/parser_messages.h"
#include "formtext/to_binary/scanner_internal.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

using text_bytes::FirstMarked;
using text_bytes::Is;
using text_bytes::kBlank;
using text_bytes::kDigit;
using text_bytes::kHighs;
using text_bytes::kNameChar;
using text_bytes::kNameStart;
using text_bytes::kOnes;

TextScanner::TextScanner(const std::uint8_t* data, std::size_t size)
    : data_(data),
      end_(data + size),
      line_start_(data),
      line_end_(data),
      line_end_line_start_(data),
      previous_end_(data) {
  const std::uint8_t* p = data;
  if (StartsWithUtf8Mark({reinterpret_cast<const char*>(p), size})) {
    utf8_ = true;
    p += kUtf8ByteOrderMark.size();
    line_start_ = p;
  }
  token_.begin = token_.end = p;
  last_stop_ = end_;
  do {
    if (last_stop_ == p) break;
    --last_stop_;
  } while (Is(*last_stop_, kNameChar));
  limit_ = size > kLineSlack ? end_ - kLineSlack : data;
  if (limit_ > last_stop_) limit_ = last_stop_;
}

void TextScanner::AfterLines(const std::uint8_t* next,
                             const std::uint8_t* next_end,
                             const std::uint8_t* dot, std::size_t taken) {
  // Before next stand the blanks of its indentation and the line end that
  // followed the last line's value; no line taken holds a line end.
  const std::uint8_t* p = next;
  while (p[-1] == ' ') --p;
  const std::uint8_t* const next_start = p;
  --p;
  if (*p == '\n' && p[-1] == '\r') --p;
  // The start of the last line taken, when it is not the first, is found
  // by LineEndBefore() if it is ever asked for.
  const std::uint8_t* const start = taken > 1 ? nullptr : line_start_;
  token_.kind = TokenKind::kName;
  token_.new_line = true;
  token_.begin = next;
  token_.end = next_end;
  token_.first_dot = dot;
  previous_end_ = p;
  line_end_ = p;
  line_end_line_ = line_ + taken - 1;
  line_end_line_start_ = start;
  line_ += taken;
  line_start_ = next_start;
}

TextPosition TextScanner::LineEndBefore() const {
  // After lines taken whole the start of that line is looked for only here,
  // for an error: it follows the line end before it.
  const std::uint8_t* start = line_end_line_start_;
  if (start == nullptr) {
    const std::uint8_t* const first = data_ + (utf8_ ? 3 : 0);
    start = line_end_;
    while (start != first && start[-1] != '\n' && start[-1] != '\r') --start;
  }
  return {line_end_line_, static_cast<std::size_t>(line_end_ - start) + 1};
}

bool TextScanner::OnConflictMarker() const {
  if (token_.begin == nullptr) return false;
  const std::uint8_t* const line = line_start_;
  const std::uint8_t c = line != end_ ? *line : 0;
  if (c != '<' && c != '|' && c != '=' && c != '>') return false;
  const std::uint8_t* p = line;
  while (p != end_ && *p == c) ++p;
  return p - line >= 3 && (p == end_ || *p == ' ' || *p == '\r' || *p == '\n');
}

void TextScanner::Fail(const char* message, TextPosition at) {
  throw EParserError(message, at.line, at.column);
}

const std::uint8_t* TextScanner::SkipBlanks(const std::uint8_t* p) {
  for (;;) {
    const std::uint8_t c = *p;
    if (c == '\r' || c == '\n') {
      p = LineEnd(p);
      // The indentation after a line end is a run of blanks, taken eight at
      // a time; most often a token follows it.
      for (; end_ - p >= 8; p += 8) {
        const std::uint64_t x = LoadLe64(p) ^ (kOnes * ' ');
        if (x != 0) {
          p += FirstMarked(x);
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
  // Strings first: most of a long text value is quoted runs, one a line.
  if (c == '\'') {
    ScanString(p);
  } else if (what == ScanFor::kValue &&
             (Is(c, kDigit) || c == '-' ||
              (c == '+' && end_ - p >= 2 && Is(p[1], kNameChar)))) {
    ScanNumber(p);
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
  if (p != end_ &&
      KindOfSuffix(static_cast<char>(*p)) != NumberKind::kExtended) {
    ++p;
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

// The eight bytes from p on, or those up to the text's end and zeros for
// the rest.
std::uint64_t TextScanner::LoadUpTo8(const std::uint8_t* p) const {
  if (end_ - p >= 8) return LoadLe64(p);
  std::uint64_t x = 0;
  for (std::size_t i = 0; p + i != end_; ++i) {
    x |= std::uint64_t{p[i]} << (8 * i);
  }
  return x;
}

// 'text', with '' for a quote; it ends on its line.
inline TextScanner::Run TextScanner::ScanRun(const std::uint8_t* p) const {
  const std::uint8_t* const open = p++;
  const std::uint8_t* const text = p;
  bool doubled = false;
  std::uint64_t seen = 0;
  for (;;) {
    // Up to a quote or a control byte, eight bytes at a time: a zero byte
    // of the bytes less one (a quote's, in x ^ quotes) or a byte below 14
    // is marked exactly when it comes first, since the borrows run from it
    // to the bytes after it only. The zeros after the text's end are such
    // bytes too.
    const std::uint64_t x = LoadUpTo8(p);
    const std::uint64_t quotes = x ^ (kOnes * '\'');
    const std::uint64_t stops =
        (((quotes - kOnes) & ~quotes) | ((x - kOnes * 0x0E) & ~x)) & kHighs;
    if (stops == 0) {
      seen |= x;
      p += 8;
      continue;
    }
    // The bits below the first stop's mark: the bytes before it.
    seen |= x & ((stops & (0 - stops)) - 1);
    p += FirstMarked(stops);
    if (p != end_ && *p == '\'') {
      if (end_ - p >= 2 && p[1] == '\'') {
        doubled = true;
        p += 2;
        continue;
      }
      break;
    }
    // A line end ends the run too soon; any other control byte belongs to
    // it.
    if (p == end_ || *p == '\r' || *p == '\n') {
      FailAt(kUnterminatedString, open);
    }
    ++p;
  }
  // A byte above 127 is one whose high bit was seen.
  const bool high = (seen & kHighs) != 0;
  if (utf8_ && high) CheckUtf8(text, p);
  return {p + 1, doubled, high};
}

// Apart from ScanOther(), whose numbers would otherwise pay for the
// registers of the run's loop.
[[gnu::noinline]] void TextScanner::ScanString(const std::uint8_t* p) {
  const Run run = ScanRun(p);
  token_.kind = TokenKind::kString;
  token_.end = run.end;
  token_.doubled_quote = run.doubled_quote;
  token_.above_ascii = run.above_ascii;
}

// #13: the digits are read without a look at the text's end where eight
// bytes are left, up to six of them, since six make a code beyond 65535;
// the branch on each is taken the same way for items of the same length.
// Near the end, and for '$' and leading zeros, ScanCodeSlowly() takes them
// one by one.
inline TextScanner::Character TextScanner::ScanCode(
    const std::uint8_t* p, const std::uint8_t* end) const {
  const std::uint8_t* const start = p++;
  if (end - p < 8) return ScanCodeSlowly(start);
  // The first digit from 1 to 9; '0', '$' and any other byte go the longer
  // way, which also raises what they raise.
  std::uint32_t v = static_cast<std::uint32_t>(*p) - '0';
  if (v - 1 > 8) return ScanCodeSlowly(start);
  for (int i = 1; i < 6; ++i) {
    const std::uint32_t d = static_cast<std::uint32_t>(p[i]) - '0';
    if (d > 9) {
      if (v > 0xFFFF) FailAt(kCharCodeTooLarge, start);
      return {p + i, v};
    }
    v = v * 10 + d;
  }
  FailAt(kCharCodeTooLarge, start);
}

// #$0D, #0013, #13 near the text's end, or a '#' that no digit follows.
TextScanner::Character TextScanner::ScanCodeSlowly(
    const std::uint8_t* p) const {
  const std::uint8_t* const start = p++;
  std::uint32_t v = 0;
  if (p != end_ && *p == '$') {
    ++p;
    if (p == end_ || kHexDigits.low[*p] > 0xF) FailAt(kExpectedCharCode, p);
    for (; p != end_ && kHexDigits.low[*p] <= 0xF; ++p) {
      v = v * 16 + kHexDigits.low[*p];
      if (v > 0xFFFF) FailAt(kCharCodeTooLarge, start);
    }
  } else {
    if (p == end_ || !Is(*p, kDigit)) FailAt(kExpectedCharCode, p);
    for (; p != end_ && Is(*p, kDigit); ++p) {
      v = v * 10 + (*p - '0');
      if (v > 0xFFFF) FailAt(kCharCodeTooLarge, start);
    }
  }
  return {p, v};
}

// The pieces of a string value come one after another without a token of
// their own: most of a wide string is items (#1047#1076), a few bytes each,
// which are handed on in batches.
void TextScanner::TakeAdjacentPieces(PieceSink& sink) {
  constexpr std::size_t kBatch = 32;
  std::uint8_t codes[2 * kBatch];
  Run run = {};
  const std::uint8_t* const end = end_;
  const std::uint8_t* p = token_.end;
  const std::uint8_t* piece = token_.begin;
  std::size_t count = 0;
  while (p != end) {
    if (*p == '#') {
      count = 0;
      do {
        piece = p;
        const Character c = ScanCode(p, end);
        // Two stores written out: StoreLe16() here makes the compiler lay
        // out the loop so that a string of items costs 1 to 2% more.
        codes[2 * count] = static_cast<std::uint8_t>(c.code);
        codes[2 * count + 1] = static_cast<std::uint8_t>(c.code >> 8);
        ++count;
        p = c.end;
      } while (count != kBatch && p != end && *p == '#');
      sink.TakeCharacters(codes, count);
    } else if (*p == '\'') {
      piece = p;
      run = ScanRun(p);
      sink.TakeRun(p + 1, run.end - 1, run.doubled_quote, run.above_ascii);
      p = run.end;
    } else {
      break;
    }
  }
  if (piece == token_.begin) return;
  previous_end_ = piece;
  token_.new_line = false;
  token_.begin = piece;
  token_.end = p;
  if (*piece == '#') {
    token_.kind = TokenKind::kCharacter;
    token_.value = LoadLe16(codes + 2 * count - 2);
  } else {
    token_.kind = TokenKind::kString;
    token_.doubled_quote = run.doubled_quote;
    token_.above_ascii = run.above_ascii;
  }
}

void TextScanner::ScanCharacter(const std::uint8_t* p) {
  const Character c = ScanCode(p, end_);
  token_.kind = TokenKind::kCharacter;
  token_.value = c.code;
  token_.end = c.end;
}

}  // namespace vellox::formtext
