#include "formtext/strings.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vellox::formtext {

namespace {

constexpr std::uint32_t kQuote = 39;

// The most one line of a string can take: 64 "#" items of a 16-bit
// character ("#65535"), or an empty run's quotes where a double-byte pair
// was pushed to the next line.
constexpr std::size_t kMaxStringLineBytes = kMaxStringLineChars * 6 + 2;

constexpr bool IsRunByte(std::uint32_t c) { return c >= 32 && c != kQuote; }

constexpr std::array<bool, 256> MakeRunTable() {
  std::array<bool, 256> t{};
  for (std::uint32_t c = 0; c < 256; ++c) t[c] = IsRunByte(c);
  return t;
}
constexpr std::array<bool, 256> kRunByte = MakeRunTable();

constexpr std::array<char, 512> MakeHexTable() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> t{};
  for (int b = 0; b < 256; ++b) {
    t[2 * b] = kDigits[b >> 4];
    t[2 * b + 1] = kDigits[b & 15];
  }
  return t;
}
constexpr std::array<char, 512> kHexPairs = MakeHexTable();

// Tells whether the byte at an index is the second byte of a double-byte
// character, by walking the characters from the string's first byte. The
// layout asks at rising indexes only, so the walk resumes where it stopped
// and the whole string is walked at most once.
class TrailByteScan {
 public:
  TrailByteScan(const std::uint8_t* bytes, std::size_t size,
                const CodePage& code_page)
      : bytes_(bytes), size_(size), code_page_(code_page) {}

  bool IsTrailByte(std::size_t index) {
    if (index >= size_) return false;
    while (pos_ < index) {
      pos_ += code_page_.IsLeadByte(bytes_[pos_]) && pos_ + 1 < size_ ? 2 : 1;
    }
    return pos_ > index;
  }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  const CodePage& code_page_;
  std::size_t pos_ = 0;  // the start of a character
};

// 8-bit characters: runs are copied as they stand.
class ByteChars {
 public:
  ByteChars(ByteView v, const CodePage& code_page)
      : v_(v), scan_(v.data, v.size, code_page) {}
  std::size_t size() const { return v_.size; }
  std::uint32_t operator[](std::size_t i) const { return v_.data[i]; }
  bool IsRunChar(std::size_t i) const { return kRunByte[v_.data[i]]; }
  char* CopyRun(std::size_t from, std::size_t to, char* p) const {
    std::memcpy(p, v_.data + from, to - from);
    return p + (to - from);
  }
  bool IsTrailByte(std::size_t i) { return scan_.IsTrailByte(i); }

 private:
  ByteView v_;
  TrailByteScan scan_;
};

// 16-bit characters: runs hold only characters up to 255, one byte each. The
// double-byte question is asked of the whole string in the code page, which
// is converted when first needed.
class WideChars {
 public:
  WideChars(ByteView v, const CodePage& code_page)
      : v_(v), code_page_(code_page) {}
  std::size_t size() const { return v_.size / 2; }
  std::uint32_t operator[](std::size_t i) const {
    return static_cast<std::uint32_t>(v_.data[2 * i]) |
           (static_cast<std::uint32_t>(v_.data[2 * i + 1]) << 8);
  }
  bool IsRunChar(std::size_t i) const {
    std::uint32_t c = (*this)[i];
    return c <= 255 && kRunByte[c];
  }
  char* CopyRun(std::size_t from, std::size_t to, char* p) const {
    for (std::size_t i = from; i < to; ++i) {
      *p++ = static_cast<char>(v_.data[2 * i]);
    }
    return p;
  }
  bool IsTrailByte(std::size_t i) {
    if (!converted_) {
      std::vector<std::uint16_t> chars(size());
      for (std::size_t c = 0; c < chars.size(); ++c) {
        chars[c] = static_cast<std::uint16_t>((*this)[c]);
      }
      ansi_ = code_page_.FromWide(chars.data(), chars.size());
      converted_ = true;
      scan_.emplace(reinterpret_cast<const std::uint8_t*>(ansi_.data()),
                    ansi_.size(), code_page_);
    }
    return scan_->IsTrailByte(i);
  }

 private:
  ByteView v_;
  const CodePage& code_page_;
  bool converted_ = false;
  std::string ansi_;
  std::optional<TrailByteScan> scan_;
};

// The quoted-string layout over either kind of character. A line ends when
// 64 characters are on it; a line break is written only when characters
// remain.
template <typename Chars>
void WriteQuoted(TextWriter& w, Chars& s, std::size_t level,
                 bool double_byte) {
  const std::size_t n = s.size();
  if (n == 0) {
    w.Write("''");
    return;
  }
  ++level;
  if (n > kMaxStringLineChars) w.NewLine(level);
  std::size_t i = 0;
  std::size_t line_start = 0;
  while (i < n) {
    // A line is put together aside and appended at its exact size.
    char line[kMaxStringLineBytes + kMaxDecimal];
    char* p = line;
    bool line_full = false;
    while (i < n && !line_full) {
      if (!s.IsRunChar(i)) {
        // #13, #39, #8364
        *p++ = '#';
        p = FormatDecimal(s[i], p);
        ++i;
        line_full = i - line_start == kMaxStringLineChars;
        continue;
      }
      const std::size_t run_start = i;
      ++i;
      while (i < n && s.IsRunChar(i) &&
             i - line_start < kMaxStringLineChars) {
        ++i;
      }
      if (i - line_start == kMaxStringLineChars) {
        line_full = true;
        // A double-byte pair must stay on one line, so the run gives back
        // its last byte, the pair's first. A run of that byte alone is left
        // empty and still written as ''.
        if (double_byte && s.IsTrailByte(i)) --i;
      }
      *p++ = '\'';
      p = s.CopyRun(run_start, i, p);
      *p++ = '\'';
    }
    w.Write(std::string_view(line, static_cast<std::size_t>(p - line)));
    if (line_full && i < n) {
      w.Write(" +");
      w.NewLine(level);
      line_start = i;
    }
  }
}

}  // namespace

void WriteQuotedString(TextWriter& w, ByteView bytes, std::size_t level,
                       const CodePage& code_page) {
  ByteChars chars(bytes, code_page);
  WriteQuoted(w, chars, level, code_page.IsDoubleByte());
}

void WriteWideString(TextWriter& w, ByteView chars, std::size_t level,
                     const CodePage& code_page) {
  WideChars wide(chars, code_page);
  WriteQuoted(w, wide, level, code_page.IsDoubleByte());
}

void WriteHexBlock(TextWriter& w, ByteView bytes, std::size_t level) {
  w.Write('{');
  // Data shorter than a line stays on the property's line.
  const bool own_lines = bytes.size >= kHexBytesPerLine;
  const std::size_t indent = own_lines ? (level + 1) * kBlanksPerLevel : 0;
  const std::size_t line_prefix = own_lines ? 2 + indent : 0;
  // Lines go out in batches of about 64 KiB of text, so the stream is asked
  // for room once per batch rather than once per line.
  const std::size_t line_bytes = line_prefix + 2 * kHexBytesPerLine;
  const std::size_t batch_lines = line_bytes >= 65536 ? 1 : 65536 / line_bytes;
  const std::uint8_t* in = bytes.data;
  std::size_t left = bytes.size;
  while (left > 0) {
    const std::size_t batch = left < batch_lines * kHexBytesPerLine
                                  ? left
                                  : batch_lines * kHexBytesPerLine;
    const std::size_t lines = (batch + kHexBytesPerLine - 1) / kHexBytesPerLine;
    const std::size_t batch_text = lines * line_prefix + 2 * batch;
    char* p = w.Reserve(batch_text);
    for (std::size_t line = 0; line < lines; ++line) {
      const std::size_t piece = line + 1 < lines
                                    ? kHexBytesPerLine
                                    : batch - line * kHexBytesPerLine;
      if (own_lines) {
        p[0] = '\r';
        p[1] = '\n';
        std::memset(p + 2, ' ', indent);
        p += line_prefix;
      }
      for (std::size_t b = 0; b < piece; ++b) {
        p[0] = kHexPairs[2 * in[b]];
        p[1] = kHexPairs[2 * in[b] + 1];
        p += 2;
      }
      in += piece;
    }
    w.Commit(batch_text);
    left -= batch;
  }
  w.Write('}');
}

}  // namespace vellox::formtext
