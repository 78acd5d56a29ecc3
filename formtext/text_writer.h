#pragma once

// Lines of text appended straight into a TMemoryStream. The writer knows
// lines, indentation (two blanks per level) and CR LF, nothing of the form
// notation. When the stream cannot grow it raises EStreamError "Out of memory
// while expanding memory stream"; what was appended before stays.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/streams.h"

namespace vellox::formtext {

inline constexpr std::size_t kBlanksPerLevel = 2;

class TextWriter {
 public:
  explicit TextWriter(TMemoryStream& out) : out_(out) {}

  void Write(std::string_view text);
  void Write(char c) { out_.Append(c); }
  void WriteDecimal(std::int64_t value);
  // The blanks that open a line at level.
  void Indent(std::size_t level);
  // CR LF, then the blanks of level.
  void NewLine(std::size_t level);
  // CR LF.
  void EndLine() { out_.Append("\r\n", 2); }

  // The blanks of level, then the pieces, then CR LF when end_line, as one
  // append: the stream is asked for room once for the whole line.
  void WriteIndented(std::size_t level,
                     std::initializer_list<std::string_view> pieces,
                     bool end_line);

  // Room for exactly count bytes at the end, which the caller fills before
  // Commit(count). For layouts that know their size ahead.
  char* Reserve(std::size_t count) { return out_.Reserve(count); }
  void Commit(std::size_t count) { out_.Commit(count); }
  // The room already there after the end, to be filled, then committed.
  char* Tail() { return out_.Tail(); }
  std::size_t Spare() const { return out_.Spare(); }
  // Room for up to count bytes, or nullptr when that many would pass the
  // stream's limit; the caller then writes at the exact size instead.
  char* ReserveUpTo(std::size_t count) {
    return out_.ReserveWithinLimit(count);
  }

 private:
  void WriteLong(std::string_view text);
  void IndentDeep(std::size_t blanks);

  TMemoryStream& out_;
};

// Writes the decimal digits of value, with a leading "-" when negative, at
// p, which has room for kMaxDecimal bytes; returns the end.
inline constexpr std::size_t kMaxDecimal = 20;

// "00" to "99", two characters each.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

inline char* FormatDecimal(std::int64_t value, char* p) {
  // Negated in unsigned arithmetic, so the most negative value stays exact.
  std::uint64_t u = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *p++ = '-';
    u = 0 - u;
  }
  // Most numbers of a form are coordinates, sizes and counts of a few
  // digits, which skip the general path: 7, 42, 192, 1024.
  if (u < 100) {
    if (u < 10) {
      *p = static_cast<char>('0' + u);
      return p + 1;
    }
    std::memcpy(p, kDigitPairs + 2 * u, 2);
    return p + 2;
  }
  if (u < 10000) {
    if (u < 1000) {
      *p++ = static_cast<char>('0' + u / 100);
    } else {
      std::memcpy(p, kDigitPairs + 2 * (u / 100), 2);
      p += 2;
    }
    std::memcpy(p, kDigitPairs + 2 * (u % 100), 2);
    return p + 2;
  }
  // to_chars of an integer never consults the locale.
  return std::to_chars(p, p + kMaxDecimal, u).ptr;
}

// Most pieces of a line (names, numbers, blanks) are short. Copying them as
// two overlapping fixed-size blocks spares a library call per piece; the
// stream is asked for the exact size only, so text that ends right at its
// limit still fits.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

inline void TextWriter::Write(std::string_view text) {
  if (text.size() > 16) {
    WriteLong(text);
    return;
  }
  CopyShort(out_.Reserve(text.size()), text.data(), text.size());
  out_.Commit(text.size());
}

inline char* PutShort(char* p, std::string_view text) {
  if (text.size() > 16) {
    std::memcpy(p, text.data(), text.size());
  } else {
    CopyShort(p, text.data(), text.size());
  }
  return p + text.size();
}

inline void TextWriter::WriteIndented(
    std::size_t level, std::initializer_list<std::string_view> pieces,
    bool end_line) {
  const std::size_t blanks = level * kBlanksPerLevel;
  std::size_t total = blanks + (end_line ? 2 : 0);
  for (std::string_view piece : pieces) total += piece.size();
  char* const start = out_.Reserve(total);
  char* p = start;
  if (blanks <= 16) {
    static constexpr char kBlanks[17] = "                ";
    CopyShort(p, kBlanks, blanks);
  } else {
    std::memset(p, ' ', blanks);
  }
  p += blanks;
  for (std::string_view piece : pieces) p = PutShort(p, piece);
  if (end_line) {
    p[0] = '\r';
    p[1] = '\n';
  }
  out_.Commit(total);
}

inline void TextWriter::WriteDecimal(std::int64_t value) {
  char digits[kMaxDecimal];
  Write(std::string_view(
      digits, static_cast<std::size_t>(FormatDecimal(value, digits) - digits)));
}

inline void TextWriter::NewLine(std::size_t level) {
  // Line breaks up to level 8 are copied as one block, when the text has
  // room for all of it; else they go the exact way.
  static constexpr char kBreak[19] = "\r\n                ";
  const std::size_t n = 2 + level * kBlanksPerLevel;
  if (n <= 18) {
    if (char* p = out_.ReserveWithinLimit(18)) {
      std::memcpy(p, kBreak, 18);
      out_.Commit(n);
      return;
    }
  }
  EndLine();
  Indent(level);
}

inline void TextWriter::Indent(std::size_t level) {
  static constexpr char kBlanks[17] = "                ";
  const std::size_t n = level * kBlanksPerLevel;
  if (n <= 16) {
    Write(std::string_view(kBlanks, n));
    return;
  }
  IndentDeep(n);
}

}  // namespace vellox::formtext
