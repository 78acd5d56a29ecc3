#include "formtext/to_text/strings.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "formtext/binary/byte_reader.h"
#include "formtext/little_endian.h"
#include "formtext/to_text/text_writer.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace {

constexpr std::uint32_t kQuote = 39;

// The most one line of a string can take: 64 "#" items of a 16-bit
// character ("#65535"), or an empty run's quotes where a double-byte pair
// was pushed to the next line; spelled in UTF-8, 64 characters of three
// bytes each between quotes, or as many "#" items each after a run that
// it closes.
constexpr std::size_t kMaxStringLineBytes = kMaxStringLineChars * 7 + 2;

constexpr bool IsRunByte(std::uint32_t c) { return c >= 32 && c != kQuote; }

constexpr std::array<bool, 256> MakeRunTable() {
  std::array<bool, 256> t{};
  for (std::uint32_t c = 0; c < 256; ++c) t[c] = IsRunByte(c);
  return t;
}
constexpr std::array<bool, 256> kRunByte = MakeRunTable();

// The two digits of each byte as one 16-bit value, the first digit in the
// low half.
constexpr std::array<std::uint16_t, 256> MakeHexTable() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::uint16_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = static_cast<std::uint16_t>(
        static_cast<unsigned char>(kDigits[b >> 4]) |
        (static_cast<unsigned char>(kDigits[b & 15]) << 8));
  }
  return t;
}
constexpr std::array<std::uint16_t, 256> kHexPairs = MakeHexTable();

// The decimal digits of a character value (at most 65535): "#" items are the
// most frequent numbers in a form's text, so they skip the general path.
[[gnu::always_inline]] inline char* WriteCharCode(std::uint32_t c, char* p) {
  if (c < 10) {
    *p = static_cast<char>('0' + c);
    return p + 1;
  }
  if (c < 100) {
    std::memcpy(p, kDigitPairs + 2 * c, 2);
    return p + 2;
  }
  if (c >= 10000) {
    *p++ = static_cast<char>('0' + c / 10000);
    c %= 10000;
    std::memcpy(p, kDigitPairs + 2 * (c / 100), 2);
    p += 2;
  } else if (c >= 1000) {
    std::memcpy(p, kDigitPairs + 2 * (c / 100), 2);
    p += 2;
  } else {
    *p++ = static_cast<char>('0' + c / 100);
  }
  std::memcpy(p, kDigitPairs + 2 * (c % 100), 2);
  return p + 2;
}

std::uint64_t ItemBits(std::uint64_t x) {
  return UnmaskedItemBits(x) & kItemHighBits;
}

bool HasItemByte(std::uint64_t x) { return ItemBits(x) != 0; }

// Whether every byte of v is below 128. Eight bytes are tested at a time;
// the last block overlaps the one before it rather than reading past v.
bool IsAscii(ByteView v) {
  const std::size_t n = v.size;
  std::uint64_t any = 0;
  if (n >= 8) {
    for (std::size_t i = 0; n - i > 8; i += 8) any |= LoadLe64(v.data + i);
    any |= LoadLe64(v.data + n - 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) any |= v.data[i];
  }
  return (any & (kEachByte * 0x80)) == 0;
}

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

// Appends the pieces of a string spelled in UTF-8: a quoted run is opened
// before the first character that goes into one and closed before an item
// and at the end.
class Utf8Speller {
 public:
  explicit Utf8Speller(char* p) : p_(p) {}
  void Char(std::uint32_t code_point) {
    Open();
    p_ = EncodeUtf8(code_point, p_);
  }
  void Copy(const std::uint8_t* bytes, std::size_t size) {
    Open();
    std::memcpy(p_, bytes, size);
    p_ += size;
  }
  void Item(std::uint32_t unit) {
    Close();
    *p_++ = '#';
    p_ = WriteCharCode(unit, p_);
  }
  char* End() {
    Close();
    return p_;
  }
  // Opens a run for bytes written at At() and ended with Done().
  void Open() {
    if (!open_) *p_++ = '\'';
    open_ = true;
  }
  char* At() const { return p_; }
  void Done(char* end) { p_ = end; }

 private:
  void Close() {
    if (open_) *p_++ = '\'';
    open_ = false;
  }
  char* p_;
  bool open_ = false;
};

// 8-bit characters: runs are copied as they stand.
class ByteChars {
 public:
  ByteChars(ByteView v, const CodePage& code_page, const Utf8Spelling* utf8)
      : v_(v), utf8_(utf8), scan_(v.data, v.size, code_page) {}
  std::size_t size() const { return v_.size; }
  std::uint32_t operator[](std::size_t i) const { return v_.data[i]; }
  bool IsRunChar(std::size_t i) const { return kRunByte[v_.data[i]]; }
  // The end of the run that starts at i, at most end.
  std::size_t SkipRun(std::size_t i, std::size_t end) const {
    while (end - i >= 8 && !HasItemByte(LoadLe64(v_.data + i))) i += 8;
    while (i < end && IsRunChar(i)) ++i;
    return i;
  }
  char* CopyRun(std::size_t from, std::size_t to, char* p) const {
    const std::size_t n = to - from;
    if (n <= 16) {
      CopyShort(p, reinterpret_cast<const char*>(v_.data) + from, n);
    } else {
      std::memcpy(p, v_.data + from, n);
    }
    return p + n;
  }
  bool IsTrailByte(std::size_t i) { return scan_.IsTrailByte(i); }
  // A line's characters from..to spelled in UTF-8. Its double-byte pairs
  // lie within it, so decoding stops at its end.
  char* SpellUtf8(std::size_t from, std::size_t to, char* p) const {
    Utf8Speller out(p);
    for (std::size_t i = from; i < to;) {
      // ASCII run bytes are spelled as they are, eight at a time.
      std::size_t ascii = i;
      while (to - ascii >= 8) {
        const std::uint64_t x = LoadLe64(v_.data + ascii);
        if (HasItemByte(x) || (x & (kEachByte * 0x80)) != 0) break;
        ascii += 8;
      }
      while (ascii < to && v_.data[ascii] < 0x80 && kRunByte[v_.data[ascii]]) {
        ++ascii;
      }
      if (ascii != i) {
        out.Copy(v_.data + i, ascii - i);
        i = ascii;
        continue;
      }
      const std::uint8_t b = v_.data[i];
      if (utf8_->IsLeadByte(b) && to - i > 1 && v_.data[i + 1] != 0) {
        const DecodedChar c = utf8_->code_page().Decode(v_.data + i, to - i);
        if (c.defined && IsRunByte(c.unit)) {
          out.Char(c.unit);
        } else {
          out.Item(c.unit);
        }
        i += c.size;
        continue;
      }
      const std::uint32_t spelled = utf8_->Spelled(b);
      if (spelled != 0) {
        out.Open();
        StoreLe32(out.At(), spelled);
        out.Done(out.At() + (spelled >> 24));
      } else {
        out.Item(utf8_->Unit(b));
      }
      ++i;
    }
    return out.End();
  }

 private:
  ByteView v_;
  const Utf8Spelling* utf8_;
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
    return LoadLe16(v_.data + 2 * i);
  }
  bool IsRunChar(std::size_t i) const {
    std::uint32_t c = (*this)[i];
    return c <= 255 && kRunByte[c];
  }
  // Four characters at a time: all high bytes zero, and no low byte below
  // 32 or the quote (the high bytes, set to FF for the test, are neither).
  std::size_t SkipRun(std::size_t i, std::size_t end) const {
    constexpr std::uint64_t kHighBytes = 0xFF00FF00FF00FF00u;
    while (end - i >= 4) {
      const std::uint64_t x = LoadLe64(v_.data + 2 * i);
      if ((x & kHighBytes) != 0 || HasItemByte(x | kHighBytes)) break;
      i += 4;
    }
    while (i < end && IsRunChar(i)) ++i;
    return i;
  }
  // The low bytes of four characters at a time (their high bytes are zero).
  char* CopyRun(std::size_t from, std::size_t to, char* p) const {
    std::size_t i = from;
    for (; to - i >= 4; i += 4, p += 4) {
      const std::uint64_t x = LoadLe64(v_.data + 2 * i);
      StoreLe32(p, static_cast<std::uint32_t>(
                       (x & 0xFF) | ((x >> 8) & 0xFF00) |
                       ((x >> 16) & 0xFF0000) | ((x >> 24) & 0xFF000000)));
    }
    for (; i < to; ++i) *p++ = static_cast<char>(v_.data[2 * i]);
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
  // A line's characters from..to spelled in UTF-8; a surrogate pair is one
  // character only when both halves are on the line.
  char* SpellUtf8(std::size_t from, std::size_t to, char* p) const {
    Utf8Speller out(p);
    for (std::size_t i = from; i < to; ++i) {
      // Runs of ASCII characters, four at a time: all high bytes zero, and
      // no low byte below 32, the quote or above 127.
      std::size_t ascii = i;
      while (to - ascii >= 4) {
        constexpr std::uint64_t kHighBytes = 0xFF00FF00FF00FF00u;
        const std::uint64_t x = LoadLe64(v_.data + 2 * ascii);
        if ((x & (kHighBytes | kEachByte * 0x80)) != 0 ||
            HasItemByte(x | kHighBytes)) {
          break;
        }
        ascii += 4;
      }
      if (ascii != i) {
        out.Open();
        out.Done(CopyRun(i, ascii, out.At()));
        i = ascii - 1;
        continue;
      }
      const std::uint32_t c = (*this)[i];
      if (!IsRunByte(c) || (c >= 0xD800 && c <= 0xDFFF)) {
        const std::uint32_t low = i + 1 < to ? (*this)[i + 1] : 0;
        if (c >= 0xD800 && c <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 -> U+1F600
          out.Char(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
          ++i;
        } else {
          out.Item(c);
        }
        continue;
      }
      // A run of characters beyond ASCII, encoded without leaving the loop.
      out.Open();
      char* q = out.At();
      std::uint32_t next = c;
      do {
        q = EncodeUtf8(next, q);
        if (++i == to) break;
        next = (*this)[i];
      } while (next >= 0x80 && (next < 0xD800 || next > 0xDFFF));
      out.Done(q);
      --i;
    }
    return out.End();
  }

 private:
  ByteView v_;
  const CodePage& code_page_;
  bool converted_ = false;
  std::string ansi_;
  std::optional<TrailByteScan> scan_;
};

// The code-page spelling of a line's characters from..to: runs and items.
template <typename Chars>
char* WritePiece(const Chars& s, std::size_t from, std::size_t to, char* p) {
  std::size_t i = from;
  while (i < to) {
    if (!s.IsRunChar(i)) {
      // #13, #39, #8364
      *p++ = '#';
      p = WriteCharCode(s[i], p);
      ++i;
      continue;
    }
    const std::size_t run_start = i;
    i = s.SkipRun(i + 1, to);
    *p++ = '\'';
    p = s.CopyRun(run_start, i, p);
    *p++ = '\'';
  }
  return p;
}

// The quoted-string layout over either kind of character. A line holds 64
// characters, a "#" item counting as one, and a line break is written only
// when characters remain. Where a line ends is decided before it is
// spelled, the same way for both spellings, so the UTF-8 one splits at the
// same places.
template <typename Chars>
void WriteQuoted(OutputBuffer& out, Chars& s, std::size_t level, bool double_byte,
                 bool utf8) {
  TextWriter w(out);
  const std::size_t n = s.size();
  if (n == 0) {
    w.Write("''");
    w.Flush();
    return;
  }
  ++level;
  if (n > kMaxStringLineChars) w.NewLine(level);
  std::size_t line_start = 0;
  for (;;) {
    // Room for the most a line can hold.
    char* p = w.Room(kMaxStringLineBytes);
    const bool full = n - line_start > kMaxStringLineChars;
    const std::size_t line_end = full ? line_start + kMaxStringLineChars : n;
    // A double-byte pair must stay on one line, so a full line that ends
    // in a run gives back the run's last byte, the pair's first.
    const bool gave_back = full && double_byte && s.IsRunChar(line_end - 1) &&
                           s.IsTrailByte(line_end);
    const std::size_t piece_end = gave_back ? line_end - 1 : line_end;
    if (utf8) {
      p = s.SpellUtf8(line_start, piece_end, p);
    } else {
      p = WritePiece(s, line_start, piece_end, p);
      // A run of that byte alone is left empty and still written as ''.
      if (gave_back &&
          (piece_end == line_start || !s.IsRunChar(piece_end - 1))) {
        *p++ = '\'';
        *p++ = '\'';
      }
    }
    w.Done(p);
    if (!full) break;
    w.Write(" +");
    w.NewLine(level);
    line_start = piece_end;
  }
  w.Flush();
}

// Two digits per byte. Four bytes' digits are gathered into one 64-bit
// value, so the loop stores eight digits at a time.
char* WriteHexDigits(const std::uint8_t* in, std::size_t count, char* p) {
  const std::uint8_t* const end = in + count;
  for (; end - in >= 4; in += 4, p += 8) {
    StoreLe64(p, static_cast<std::uint64_t>(kHexPairs[in[0]]) |
                     (static_cast<std::uint64_t>(kHexPairs[in[1]]) << 16) |
                     (static_cast<std::uint64_t>(kHexPairs[in[2]]) << 32) |
                     (static_cast<std::uint64_t>(kHexPairs[in[3]]) << 48));
  }
  for (; in < end; ++in, p += 2) StoreLe16(p, kHexPairs[*in]);
  return p;
}

}  // namespace

Utf8Spelling::Utf8Spelling(const CodePage& code_page) : code_page_(code_page) {
  const bool double_byte = code_page.IsDoubleByte();
  for (std::uint32_t b = 0; b < 256; ++b) {
    const std::uint8_t byte = static_cast<std::uint8_t>(b);
    lead_[b] = double_byte && code_page.IsLeadByte(byte);
    // Bytes below 128 are the same character in every code page.
    const DecodedChar c =
        b < 0x80 ? DecodedChar{byte, 1, true} : code_page.Decode(&byte, 1);
    units_[b] = c.unit;
    spelled_[b] = 0;
    if (c.defined && IsRunByte(c.unit) && !lead_[b]) {
      // U+041E -> D0 9E -> 0x02009ED0
      char utf8[4];
      const auto size =
          static_cast<std::uint32_t>(EncodeUtf8(c.unit, utf8) - utf8);
      std::uint32_t packed = size << 24;
      for (std::uint32_t i = 0; i < size; ++i) {
        packed |= std::uint32_t{static_cast<std::uint8_t>(utf8[i])} << (8 * i);
      }
      spelled_[b] = packed;
    }
  }
}

void WriteQuotedString(OutputBuffer& out, ByteView bytes, std::size_t level,
                       const CodePage& code_page, const Utf8Spelling* utf8) {
  ByteChars chars(bytes, code_page, utf8);
  WriteQuoted(out, chars, level, code_page.IsDoubleByte(), utf8 != nullptr);
}

char* WriteOneRunUtf8String(ByteView utf8, char* p) {
  return WriteOneRun(utf8, p, kEachByte * 0x80);
}

char* WriteOneRunString(ByteView bytes, const Utf8Spelling& utf8, char* p) {
  const std::size_t n = bytes.size;
  if (n > kMaxStringLineChars) return nullptr;
  char* q = p;
  *q++ = '\'';
  for (std::size_t i = 0; i < n; ++i) {
    // All four bytes are stored, which is one store; the next character
    // overwrites what is beyond the count.
    const std::uint32_t spelled = utf8.Spelled(bytes.data[i]);
    if (spelled == 0) return nullptr;
    StoreLe32(q, spelled);
    q += spelled >> 24;
  }
  *q++ = '\'';
  return q;
}

void WriteWideString(OutputBuffer& out, ByteView chars, std::size_t level,
                     const CodePage& code_page, const Utf8Spelling* utf8) {
  WideChars wide(chars, code_page);
  WriteQuoted(out, wide, level, code_page.IsDoubleByte(), utf8 != nullptr);
}

void WriteUtf8String(OutputBuffer& out, ByteView utf8, std::size_t level,
                     const CodePage& code_page, const Utf8Spelling* spelled) {
  // Characters below 128 are written alike by both layouts, and are one
  // byte, never a lead byte, in every code page, so text of ASCII alone
  // takes the 8-bit layout without being decoded.
  if (IsAscii(utf8)) {
    WriteQuotedString(out, utf8, level, code_page, spelled);
    return;
  }
  // No character takes more 16-bit units than it has bytes.
  std::vector<std::uint8_t> units(2 * utf8.size);
  const std::size_t size = DecodeUtf8(utf8, units.data());
  WriteWideString(out, {units.data(), size}, level, code_page, spelled);
}

// Its loop is the whole cost of a picture's text, and runs a fifth slower
// when the function happens to start in the middle of a 64-byte line, as
// code elsewhere moves it: it starts on a line of its own.
[[gnu::aligned(64)]] void WriteHexBlock(OutputBuffer& out, ByteView bytes,
                                        std::size_t level) {
  TextWriter w(out);
  w.Write('{');
  // Data shorter than a line stays on the property's line.
  const bool own_lines = bytes.size >= kHexBytesPerLine;
  const std::size_t indent = own_lines ? (level + 1) * kBlanksPerLevel : 0;
  const std::size_t line_prefix = own_lines ? 2 + indent : 0;
  // A short line start is copied as one 16-byte block; the digits that
  // follow on a full line overwrite the blanks beyond it.
  constexpr std::size_t kBlock = 16;
  char prefix_block[kBlock];
  std::memset(prefix_block, ' ', kBlock);
  prefix_block[0] = '\r';
  prefix_block[1] = '\n';
  const bool block_prefix = own_lines && line_prefix <= kBlock;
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
    const std::size_t full_lines = batch / kHexBytesPerLine;
    const std::size_t rest = batch % kHexBytesPerLine;
    const std::size_t batch_text =
        (full_lines + (rest != 0 ? 1 : 0)) * line_prefix + 2 * batch;
    char* p = w.Room(batch_text);
    for (std::size_t line = 0; line < full_lines; ++line) {
      if (block_prefix) {
        std::memcpy(p, prefix_block, kBlock);
      } else if (own_lines) {
        p[0] = '\r';
        p[1] = '\n';
        std::memset(p + 2, ' ', indent);
      }
      p = WriteHexDigits(in, kHexBytesPerLine, p + line_prefix);
      in += kHexBytesPerLine;
    }
    if (rest != 0) {
      if (own_lines) {
        p[0] = '\r';
        p[1] = '\n';
        std::memset(p + 2, ' ', indent);
      }
      p = WriteHexDigits(in, rest, p + line_prefix);
      in += rest;
    }
    w.Done(p);
    left -= batch;
  }
  w.Write('}');
  w.Flush();
}

}  // namespace vellox::formtext
