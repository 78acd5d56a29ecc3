#include "formtext/picture/xml_writer.h"

#include <array>

#include "formtext/to_text/text_writer.h"

namespace vellox::formtext::picture {

namespace {

// What a byte of UTF-8 text is to the escaping: 0 a character copied as it
// is, 1 one written as a reference or replaced, 2 to 4 the first byte of a
// sequence of that many bytes, 5 a byte that starts none.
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

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

}  // namespace

void XmlWriter::Int(std::int64_t value) {
  const OutputBuffer::Span room = out_.Room(kMaxDecimal);
  out_.Commit(FormatDecimal(value, room.begin));
}

void XmlWriter::Color(std::uint32_t rgb) {
  static constexpr char kHex[] = "0123456789abcdef";
  char c[7] = {'#'};
  for (int i = 0; i < 6; ++i) c[1 + i] = kHex[(rgb >> (20 - 4 * i)) & 0xF];
  Raw(std::string_view(c, 7));
}

void XmlWriter::Text(std::string_view utf8, std::size_t max_chars) {
  const auto* const p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t chars = 0;
  std::size_t run = 0;  // where the bytes not yet written start
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t kind = kByteKinds[p[i]];
    if (kind == 0) {
      if (chars++ == max_chars) break;
      ++i;
      continue;
    }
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
      bool whole = kind != 5 && i + kind <= n;
      for (std::size_t k = 1; whole && k < kind; ++k) {
        whole = (p[i + k] & 0xC0) == 0x80;
      }
      // U+FFFE and U+FFFF are no characters of a document.
      const bool non_character = whole && kind == 3 && p[i] == 0xEF &&
                                 p[i + 1] == 0xBF && (p[i + 2] & 0xFE) == 0xBE;
      if (whole && !non_character) {
        size = kind;
        Raw(utf8.substr(i, size));
      } else {
        if (whole) size = kind;
        Raw(kReplacement);
      }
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

std::size_t CountChars(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace vellox::formtext::picture
