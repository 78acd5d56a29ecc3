#pragma once

// The lexical level of the text notation: the scanner alone knows bytes,
// blanks and line ends; the parser sees tokens. CR, CR LF and LF are each
// one line end. Every token carries its line and column (both from 1, the
// column in bytes of its line) and its byte offsets, and every error it
// raises names the spot and what was expected there.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellox::formtext {

enum class TokenKind : std::uint8_t {
  kEnd,        // the end of the text
  kName,       // TForm1, Font.Style, end: name characters, dots between
  kInteger,    // 192, -11, +5: digits standing alone, within 64 bits
  kNumber,     // any other number: 1.5, 1E-5, 0.1s, 15000c, -INF, 10^20
  kString,     // a quoted run: 'It''s'
  kCharacter,  // a character item: #13, #$0D
  kEquals,
  kColon,
  kComma,
  kPlus,
  kOpenBracket,
  kCloseBracket,
  kOpenParen,
  kCloseParen,
  kOpenAngle,
  kCloseAngle,
  kOpenBrace,
  kOther,  // any other byte: a control byte, Ctrl-Z, '-', '.'
};

struct TextPosition {
  std::size_t line;
  std::size_t column;
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  // A line end stands between the token before and this one.
  bool new_line = false;
  // kString: the run holds a doubled quote or a byte above 127.
  bool doubled_quote = false;
  bool above_ascii = false;
  // All bytes of the token, the quotes of a string included.
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* end = nullptr;
  // kName: its first '.', or nullptr.
  const std::uint8_t* first_dot = nullptr;
  std::size_t line = 1;
  std::size_t column = 1;
  // kInteger: the value; kCharacter: the code.
  std::int64_t value = 0;

  TextPosition Position() const { return {line, column}; }
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(begin),
            static_cast<std::size_t>(end - begin)};
  }
  bool Is(TokenKind k) const { return kind == k; }
};

// Which tokens a run of name characters that starts with a digit makes:
// where a name is expected (object headers, property names, keywords, set
// members) it is a name; where a value is, a number.
enum class ScanFor : std::uint8_t { kValue, kName };

class TextScanner {
 public:
  // Scans data[0, size); a UTF-8 byte-order mark at its start is taken off
  // and makes the text UTF-8, which names, identifiers and strings must then
  // be. Columns count from after the mark.
  TextScanner(const std::uint8_t* data, std::size_t size);

  bool Utf8() const { return utf8_; }

  // Scans the token after the current one and makes it current. Raises
  // EParserError on a token that is malformed in itself: a number without
  // its digits, a string not ended on its line, a character code beyond
  // 65535, a dot without a name after it, malformed UTF-8.
  const Token& Advance(ScanFor what);
  const Token& Current() const { return token_; }

  // Where the first line end between the token before and the current one
  // stands; meaningful when Current().new_line.
  TextPosition LineEndBefore() const { return line_end_before_; }
  // Where the byte after the current token stands.
  TextPosition AfterCurrent() const {
    return {token_.line, token_.column + static_cast<std::size_t>(
                                             token_.end - token_.begin)};
  }
  // The byte offset of p, a pointer into the text, from its first byte (the
  // byte-order mark included).
  std::size_t Offset(const std::uint8_t* p) const {
    return static_cast<std::size_t>(p - data_);
  }
  // The line of the last byte before the current token's gap: where what
  // came before the current token ended.
  std::size_t LineOfPreviousEnd() const { return previous_end_line_; }
  const std::uint8_t* PreviousEnd() const { return previous_end_; }
  // True when the current token's line is one that git's merge leaves
  // around a conflict: "<<<<<<< ours", "|||||||", "=======", ">>>>>>>
  // theirs", of any marker size from 3. No line of the notation starts with
  // three of these characters.
  bool OnConflictMarker() const;
  // True when nothing at all, not even a blank, follows the current token.
  bool AtTextEndAfterCurrent() const { return token_.end == end_; }

  // Binary data after the current token, '{': hexadecimal pairs with blanks
  // and line ends between pairs, up to '}'. HexDataBound() is the most bytes
  // they can give; ReadHexData() stores them at out, which has room for that
  // many, returns how many it stored and leaves the '}' as the current token
  // (kOther). Raises EParserError where something other than a pair or a
  // blank stands, or when no '}' comes.
  std::size_t HexDataBound();
  std::size_t ReadHexData(std::uint8_t* out);

  [[noreturn]] static void Fail(const char* message, TextPosition at);

 private:
  const std::uint8_t* SkipBlanks(const std::uint8_t* p);
  const std::uint8_t* LineEnd(const std::uint8_t* p);
  void ScanName(const std::uint8_t* p);
  void ScanNumber(const std::uint8_t* p);
  void ScanString(const std::uint8_t* p);
  void ScanCharacter(const std::uint8_t* p);
  void CheckUtf8(const std::uint8_t* from, const std::uint8_t* to) const;
  TextPosition PositionOf(const std::uint8_t* p) const {
    return {line_, static_cast<std::size_t>(p - line_start_) + 1};
  }
  [[noreturn]] void FailAt(const char* message, const std::uint8_t* p) const {
    Fail(message, PositionOf(p));
  }

  const std::uint8_t* const data_;
  const std::uint8_t* const end_;
  const std::uint8_t* line_start_;
  std::size_t line_ = 1;
  bool utf8_ = false;
  Token token_;
  TextPosition line_end_before_ = {1, 1};
  const std::uint8_t* previous_end_;
  std::size_t previous_end_line_ = 1;
  const std::uint8_t* hex_close_ = nullptr;
};

}  // namespace vellox::formtext
