#include "formtext/picture/xml_writer.h"

#include <algorithm>
#include <array>

#include "formtext/little_endian.h"
#include "formtext/to_text/text_writer.h"
#include "formtext/utf8.h"

namespace vellox::formtext::picture {

namespace {

// What a byte of UTF-8 text is to the escaping: 0 a character copied as it
// is, 1 one written as a reference or replaced, 2 to 4 the first byte of a
// sequence of that many bytes, 5 a byte that starts none. A byte of kind 2
// to 4 may still start a malformed one.
constexpr std::array<std::uint8_t, 256> MakeByteKinds() {
  std::array<std::uint8_t, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t k = 0;
    if (b < 0x20 || b == '&' || b == '<' || b == '>' || b == '"') {
      k = 1;
    } else if (b < 0x80) {
      k = 0;
    } else if (b < 0xC2) {
      k = 5;
    } else if (b < 0xE0) {
      k = 2;
    } else if (b < 0xF0) {
      k = 3;
    } else if (b < 0xF5) {
      k = 4;
    } else {
      k = 5;
    }
    kinds[b] = k;
  }
  return kinds;
}
constexpr std::array<std::uint8_t, 256> kByteKinds = MakeByteKinds();

// Whether some byte of x is not copied as it is (kind 0): at or above 0x80,
// below 0x20, or one of " & < >. A byte below n sets its high bit in
// (x - n in each byte) & ~x, and a byte equal to c is one below 1 in x ^ c.
constexpr std::uint64_t kEach = 0x0101010101010101u;
constexpr std::uint64_t kHigh = kEach * 0x80;
inline std::uint64_t Below(std::uint64_t x, std::uint64_t n) {
  return (x - kEach * n) & ~x;
}
inline bool NeedsAttention(std::uint64_t x) {
  return ((x | Below(x, 0x20) | Below(x ^ (kEach * '"'), 1) |
           Below(x ^ (kEach * '&'), 1) | Below(x ^ (kEach * '<'), 1) |
           Below(x ^ (kEach * '>'), 1)) &
          kHigh) != 0;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

}  // namespace

// Room is asked for in blocks of this size at least.
constexpr std::size_t kBlock = 16 * 1024;

void XmlWriter::Refill(std::size_t n) {
  const std::size_t count = std::max(n, kBlock);
  const OutputBuffer::Span room =
      p_ == nullptr ? out_.Room(count) : out_.Refill(p_, count);
  p_ = room.begin;
  end_ = room.end;
}

void XmlWriter::Flush() {
  if (p_ == nullptr) return;
  out_.Commit(p_);
  p_ = end_ = nullptr;
}

// The two hexadecimal digits of each byte.
constexpr std::array<char, 512> MakeHexPairs() {
  std::array<char, 512> pairs{};
  constexpr char kHex[] = "0123456789abcdef";
  for (int b = 0; b < 256; ++b) {
    pairs[2 * b] = kHex[b >> 4];
    pairs[2 * b + 1] = kHex[b & 0xF];
  }
  return pairs;
}
constexpr std::array<char, 512> kHexPairs = MakeHexPairs();

void XmlWriter::Color(std::uint32_t rgb) {
  Need(7);
  *p_++ = '#';
  for (int shift = 16; shift >= 0; shift -= 8) {
    std::memcpy(p_, &kHexPairs[2 * ((rgb >> shift) & 0xFF)], 2);
    p_ += 2;
  }
}

void XmlWriter::Text(std::string_view utf8, std::size_t max_chars, bool plain) {
  const auto* const p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t n = utf8.size();
  // Most texts are a few words of ASCII, copied as they are.
  if (plain && n <= max_chars) {
    Raw(utf8);
    return;
  }
  std::size_t chars = 0;
  std::size_t run = 0;  // where the bytes not yet written start
  std::size_t i = 0;
  while (i < n) {
    // A run of characters copied as they are, one byte each.
    std::size_t end = i;
    const std::size_t most =
        max_chars - chars < n - i ? i + (max_chars - chars) : n;
    while (end + 8 <= most && !NeedsAttention(LoadLe64(p + end))) end += 8;
    while (end < most && kByteKinds[p[end]] == 0) ++end;
    chars += end - i;
    i = end;
    if (i == n) break;
    const std::uint8_t kind = kByteKinds[p[i]];
    if (kind == 0) break;  // at most max_chars characters
    Raw(utf8.substr(run, i - run));
    if (chars++ == max_chars) {
      run = i;
      break;
    }
    std::size_t size = 1;
    if (kind == 1) {
      switch (p[i]) {
        case '&':
          Raw("&amp;");
          break;
        case '<':
          Raw("&lt;");
          break;
        case '>':
          Raw("&gt;");
          break;
        case '"':
          Raw("&quot;");
          break;
        case '\t':
          Raw("&#9;");
          break;
        case '\n':
          Raw("&#10;");
          break;
        case '\r':
          Raw("&#13;");
          break;
        default:
          Raw(kReplacement);
          break;
      }
    } else {
      // A sequence that is well-formed (no overlong form, no surrogate,
      // nothing above U+10FFFF) is one character; U+FFFE and U+FFFF are
      // none of a document.
      const bool whole = kind != 5 && i + kind <= n &&
                         FindMalformedUtf8(p + i, p + i + kind) == p + i + kind;
      const bool non_character = whole && kind == 3 && p[i] == 0xEF &&
                                 p[i + 1] == 0xBF && (p[i + 2] & 0xFE) == 0xBE;
      if (whole) size = kind;
      Raw(whole && !non_character ? utf8.substr(i, size) : kReplacement);
    }
    i += size;
    run = i;
  }
  if (i < n) {
    Raw(utf8.substr(run, i - run));
    Raw(kEllipsis);
    return;
  }
  Raw(utf8.substr(run, n - run));
}

bool IsPlainXml(std::string_view text) {
  for (const char c : text) {
    if (kByteKinds[static_cast<unsigned char>(c)] != 0) return false;
  }
  return true;
}

std::size_t CountChars(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace vellox::formtext::picture
