#pragma once

// The lexical level of the text notation: the scanner alone knows bytes,
// blanks and line ends; the parser sees tokens. CR, CR LF and LF are each
// one line end. Every token has a line and a column (both from 1, the
// column in bytes of its line) and its byte offsets, and every error it
// raises names the spot and what was expected there. No line end is
// scanned while a token is current, so the scanner's line and line start
// are the current token's: its place is told from them, not stored with
// each token.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formtext/byte_reader.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

// What a byte can start or continue, and the token each punctuation byte
// is.
namespace text_bytes {

enum : std::uint8_t {
  kNameChar = 1,   // letters, digits, '_' and every byte above 127
  kNameStart = 2,  // the same without the digits
  kDigit = 4,
  kBlank = 8,  // blank, tab, CR, LF
  kAsciiName = 16,  // kNameChar below 128: what needs no UTF-8 check
};

}  // namespace text_bytes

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

namespace text_bytes {

struct ByteClasses {
  std::uint8_t of[256] = {};
  // kOther for the bytes that start more than one byte's token.
  TokenKind punctuation[256] = {};
  constexpr ByteClasses() {
    for (int i = 0; i < 256; ++i) punctuation[i] = TokenKind::kOther;
    for (int i = '0'; i <= '9'; ++i) of[i] = kNameChar | kDigit | kAsciiName;
    for (int i = 'a'; i <= 'z'; ++i) {
      of[i] = kNameChar | kNameStart | kAsciiName;
    }
    for (int i = 'A'; i <= 'Z'; ++i) {
      of[i] = kNameChar | kNameStart | kAsciiName;
    }
    of[static_cast<int>('_')] = kNameChar | kNameStart | kAsciiName;
    for (int i = 128; i < 256; ++i) of[i] = kNameChar | kNameStart;
    for (const int blank : {' ', '\t', '\r', '\n'}) of[blank] = kBlank;
    punctuation[static_cast<int>('=')] = TokenKind::kEquals;
    punctuation[static_cast<int>(':')] = TokenKind::kColon;
    punctuation[static_cast<int>(',')] = TokenKind::kComma;
    punctuation[static_cast<int>('[')] = TokenKind::kOpenBracket;
    punctuation[static_cast<int>(']')] = TokenKind::kCloseBracket;
    punctuation[static_cast<int>('(')] = TokenKind::kOpenParen;
    punctuation[static_cast<int>(')')] = TokenKind::kCloseParen;
    punctuation[static_cast<int>('<')] = TokenKind::kOpenAngle;
    punctuation[static_cast<int>('>')] = TokenKind::kCloseAngle;
    punctuation[static_cast<int>('{')] = TokenKind::kOpenBrace;
  }
};
inline constexpr ByteClasses kBytes;

inline bool Is(std::uint8_t c, std::uint8_t cls) {
  return (kBytes.of[c] & cls) != 0;
}

// Eight bytes at a time: byte i of the text is bits 8i to 8i+7, whatever
// the host's byte order. A test of a class then marks the high bit of each
// byte of the class.
inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighs = 0x8080808080808080;


// The index of the lowest byte of a nonzero mask that has a bit set: the
// first byte that differs, when mask is a load xor-ed with a byte repeated.
inline std::size_t FirstMarked(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask)) / 8;
}

}  // namespace text_bytes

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
  // kInteger: the value; kCharacter: the code. kNumber with short_decimal:
  // the value is value x 10^exponent, value taken unsigned, for digits
  // below 10^19 and an exponent of at most four digits.
  std::int64_t value = 0;
  int exponent = 0;
  bool short_decimal = false;

  std::string_view Text() const {
    return {reinterpret_cast<const char*>(begin),
            static_cast<std::size_t>(end - begin)};
  }
  bool Is(TokenKind k) const { return kind == k; }
};

// What takes the pieces of a string value from TextScanner::
// TakeAdjacentPieces(): a quoted run as the bytes between its quotes, with
// whether they hold a doubled quote and a byte above 127; character items
// that follow one another as their codes, some at a time, each code two
// bytes, the low one first, as a wide string holds it.
class PieceSink {
 public:
  virtual void TakeRun(const std::uint8_t* from, const std::uint8_t* to,
                       bool doubled_quote, bool above_ascii) = 0;
  virtual void TakeCharacters(const std::uint8_t* codes,
                              std::size_t count) = 0;

 protected:
  ~PieceSink() = default;
};

// A property line of the commonest shapes, "Name = value" with its line end
// right after the value, as TextScanner::TakePropertyLines() hands it on. The
// name and the value are as the token path reads them; the shapes are:
// - kInteger: 192, -11, of at most 18 digits;
// - kString: 'Caption of Button1', one quoted run of at most 255 bytes with
//   no doubled quote and no control byte below 14;
// - kIdentifier: alNone, True, nil, Form1.Panel1;
// - kSet: [akLeft, akTop], [], of at most kMaxMembers names with ", "
//   between them;
// - kDecimal: 1.5, -0.25, 0.100000001490116s, 45000.5d: digits, '.', digits
//   and an optional kind letter, 19 digits at most after leading zeros.
struct PropertyLine {
  enum class Shape : std::uint8_t {
    kInteger,
    kString,
    kIdentifier,
    kSet,
    kDecimal
  };
  static constexpr std::size_t kMaxMembers = 16;

  const std::uint8_t* name = nullptr;
  const std::uint8_t* name_end = nullptr;
  std::size_t line = 0;
  Shape shape = Shape::kInteger;
  // The value's text, quotes and brackets included.
  const std::uint8_t* value = nullptr;
  const std::uint8_t* value_end = nullptr;
  // kInteger.
  std::int64_t integer = 0;
  // kDecimal: digits x 10^exponent, with the sign and the kind letter (0
  // for none) apart.
  std::uint64_t digits = 0;
  int exponent = 0;
  bool negative = false;
  std::uint8_t suffix = 0;
  // kString: after a byte-order mark, the run holds a byte above 127 (and
  // is well-formed UTF-8).
  bool above_ascii = false;
  // kIdentifier: the end of its part before the first '.'.
  const std::uint8_t* head_end = nullptr;
  // kSet: the names.
  std::size_t members = 0;
  const std::uint8_t* member[kMaxMembers];
  const std::uint8_t* member_end[kMaxMembers];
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
  // Where the current token stands, and a byte of its line.
  TextPosition CurrentPosition() const { return PositionOf(token_.begin); }
  std::size_t CurrentLine() const { return line_; }
  const std::uint8_t* CurrentLineStart() const { return line_start_; }
  TextPosition PositionOf(const std::uint8_t* p) const {
    return {line_, static_cast<std::size_t>(p - line_start_) + 1};
  }
  // The punctuation byte c when it follows the current token after at most
  // one blank, as '=' does after most property names and ',' after most set
  // members; nullptr when it does not.
  const std::uint8_t* FollowsCurrent(std::uint8_t c) const {
    const std::uint8_t* p = token_.end;
    if (end_ - p >= 2 && *p == ' ') ++p;
    return p != end_ && *p == c ? p : nullptr;
  }
  // Scans the token after the punctuation byte at p, the current token or
  // the one FollowsCurrent() found, like Advance() with that byte current:
  // most properties go from their name to their value in this one step.
  const Token& AdvancePast(const std::uint8_t* p, ScanFor what) {
    token_.end = p + 1;
    return Advance(what);
  }
  // True when a quoted run or a character item follows the current token
  // with nothing between them.
  bool AdjacentPieceFollows() const {
    const std::uint8_t* const p = token_.end;
    return p != end_ && (*p == '#' || *p == '\'');
  }
  // Hands the runs and items that follow the current token with nothing
  // between them to sink, in their order, and makes the last of them the
  // current token. Raises the errors Advance() raises for them.
  void TakeAdjacentPieces(PieceSink& sink);

  // Where the first line end between the token before and the current one
  // stands; meaningful when Current().new_line.
  TextPosition LineEndBefore() const {
    return {line_end_line_,
            static_cast<std::size_t>(line_end_ - line_end_line_start_) + 1};
  }
  // Where the byte after the current token stands.
  TextPosition AfterCurrent() const { return PositionOf(token_.end); }
  // The byte offset of p, a pointer into the text, from its first byte (the
  // byte-order mark included).
  std::size_t Offset(const std::uint8_t* p) const {
    return static_cast<std::size_t>(p - data_);
  }
  // The line of the last byte before the current token's gap: where what
  // came before the current token ended.
  std::size_t LineOfPreviousEnd() const {
    // The first line end of the gap stands on the line where the token
    // before ended; no token but binary data spans lines, and it ends in
    // its '}'.
    return token_.new_line ? line_end_line_ : line_;
  }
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

  // Takes the property lines that follow one another from the current token
  // on, a name taken with ScanFor::kName, while each is a PropertyLine and
  // the line after it starts with a name after its blanks: take(line), a
  // bool(const PropertyLine&), writes each, or returns false, writing
  // nothing, to leave it. The line it stops at is left with its name as the
  // current token, as Advance() leaves it, for the token path to go on
  // from; a line the token path would read otherwise, or raise an error on,
  // is never taken, and the scanner raises nothing here (take() raises what
  // its writing raises). Most of a form is such lines:
  // they are scanned with the place kept in locals, one line at a time.
  template <class Take>
  void TakePropertyLines(Take& take) {
    // Most lines the loop would not take are seen here, before its call:
    // those with no " = " after the name, or a value on the next line.
    const std::uint8_t* const p = token_.end;
    if (p >= limit_ || (LoadLe32(p) & 0xFFFFFF) != kLineEquals ||
        text_bytes::Is(p[3], text_bytes::kBlank)) {
      return;
    }
    if (utf8_) {
      TakePropertyLinesOf<text_bytes::kAsciiName>(take);
    } else {
      TakePropertyLinesOf<text_bytes::kNameChar>(take);
    }
  }

 private:
  // TakePropertyLines() with the class of name bytes it takes without a
  // UTF-8 check: all name characters, or those below 128 after a mark.
  // Out of line, so that its loop has the registers to itself.
  template <std::uint8_t kClass, class Take>
  [[gnu::noinline]] void TakePropertyLinesOf(Take& take);
  // The end of the dotted name of kClass bytes that starts at p, and its
  // first '.' in dot; nullptr when p starts none, when a '.' has no name
  // after it, when the name goes on with name characters of another class
  // (bytes above 127 after a mark), or when it reaches limit. limit is
  // limit_, passed so that the loop keeps it in a register across the bytes
  // it writes.
  template <std::uint8_t kClass>
  static const std::uint8_t* LineName(const std::uint8_t* p,
                                      const std::uint8_t* limit,
                                      const std::uint8_t*& dot);
  // The value of a PropertyLine at p into line; false for any other.
  // last_stop is last_stop_.
  template <std::uint8_t kClass>
  static bool ScanLineValue(const std::uint8_t* p, const std::uint8_t* limit,
                            const std::uint8_t* last_stop,
                            PropertyLine& line);

  // The end of the run of name characters that starts at p, which is one.
  const std::uint8_t* NameEnd(const std::uint8_t* p) const;
  const std::uint8_t* SkipBlanks(const std::uint8_t* p);
  // Past the line end at p, CR, LF or CR LF, counting the line.
  const std::uint8_t* LineEnd(const std::uint8_t* p);
  // The dotted rest of a name and its UTF-8 check.
  void ScanNameRest(const std::uint8_t* p);
  // Numbers, strings, character items, '+' and any other byte.
  void ScanOther(const std::uint8_t* p, ScanFor what);
  void ScanNumber(const std::uint8_t* p);
  // Decimal digits from p on taken into u, which wraps beyond 19 digits;
  // returns the end of the digits.
  const std::uint8_t* AccumulateDigits(const std::uint8_t* p,
                                       std::uint64_t& u) const;
  // A quoted run or a character item at p, as the token scanners and
  // TakeAdjacentPieces() take them: where it ends, and what it holds.
  struct Run {
    const std::uint8_t* end;
    bool doubled_quote;
    bool above_ascii;
  };
  struct Character {
    const std::uint8_t* end;
    std::uint32_t code;
  };
  Run ScanRun(const std::uint8_t* p) const;
  // end is the text's end, end_, passed so that a loop of items can keep it
  // in a register across the calls it makes.
  Character ScanCode(const std::uint8_t* p, const std::uint8_t* end) const;
  Character ScanCodeSlowly(const std::uint8_t* p) const;
  std::uint64_t LoadUpTo8(const std::uint8_t* p) const;

  void ScanString(const std::uint8_t* p);
  void ScanCharacter(const std::uint8_t* p);
  void CheckUtf8(const std::uint8_t* from, const std::uint8_t* to) const;
  [[noreturn]] void FailAt(const char* message, const std::uint8_t* p) const {
    Fail(message, PositionOf(p));
  }

  const std::uint8_t* const data_;
  const std::uint8_t* const end_;
  const std::uint8_t* line_start_;
  std::size_t line_ = 1;
  bool utf8_ = false;
  Token token_;
  // The first line end between the token before and the current one, its
  // line and the start of that line.
  const std::uint8_t* line_end_;
  std::size_t line_end_line_ = 1;
  const std::uint8_t* line_end_line_start_;
  const std::uint8_t* previous_end_;
  const std::uint8_t* hex_close_ = nullptr;
  // The last byte of the text that is not a name character, or the text's
  // start when there is none.
  const std::uint8_t* last_stop_;
  // TakePropertyLines() starts no step at or beyond this: it is at most
  // last_stop_, so that a run of name characters before it ends within the
  // text, and kLineSlack bytes before the text's end, which every step
  // reads within.
  static constexpr std::size_t kLineSlack = 64;
  // " = " as the low three bytes of a load.
  static constexpr std::uint32_t kLineEquals = ' ' | '=' << 8 | ' ' << 16;
  const std::uint8_t* limit_;
};

// Names and one-byte tokens are scanned here, inline, since they are most
// of a form's tokens.
inline const Token& TextScanner::Advance(ScanFor what) {
  using text_bytes::Is;
  const std::uint8_t* p = token_.end;
  previous_end_ = p;
  token_.new_line = false;
  // Most gaps are one blank between two tokens of a line.
  if (p != end_ && *p == ' ') ++p;
  if (p != end_ && Is(*p, text_bytes::kBlank)) p = SkipBlanks(p);
  token_.begin = p;
  if (p == end_) {
    token_.kind = TokenKind::kEnd;
    token_.end = p;
    return token_;
  }
  const std::uint8_t c = *p;
  if (Is(c, what == ScanFor::kName ? text_bytes::kNameChar
                                   : text_bytes::kNameStart)) {
    token_.kind = TokenKind::kName;
    token_.first_dot = nullptr;
    p = NameEnd(p);
    token_.end = p;
    if (utf8_ || (p != end_ && *p == '.')) ScanNameRest(p);
    return token_;
  }
  if (what == ScanFor::kValue && Is(c, text_bytes::kDigit) &&
      p < last_stop_) {
    // Most numbers are a few digits standing alone: 8, 192, 1024. Their run
    // of name characters ends at last_stop_ at the latest.
    std::uint64_t u = c - '0';
    const std::uint8_t* q = p + 1;
    for (; q - p < 18; ++q) {
      const unsigned d = static_cast<unsigned>(*q) - '0';
      if (d > 9) break;
      u = u * 10 + d;
    }
    if (q - p < 18 && !Is(*q, text_bytes::kNameChar) && *q != '.') {
      token_.kind = TokenKind::kInteger;
      token_.value = static_cast<std::int64_t>(u);
      token_.end = q;
      return token_;
    }
  }
  const TokenKind punctuation = text_bytes::kBytes.punctuation[c];
  if (punctuation != TokenKind::kOther) {
    token_.kind = punctuation;
    token_.end = p + 1;
    return token_;
  }
  ScanOther(p, what);
  return token_;
}

inline const std::uint8_t* TextScanner::NameEnd(const std::uint8_t* p) const {
  // Every byte after last_stop_ is a name character; before it, a run of
  // them ends at last_stop_ at the latest, which the loop needs no other test
  // for.
  if (p >= last_stop_) return end_;
  // Two bytes a step: the step's first byte may be the stop, and nothing
  // after it is read then.
  for (;; p += 2) {
    if (!text_bytes::Is(p[1], text_bytes::kNameChar)) return p + 1;
    if (!text_bytes::Is(p[2], text_bytes::kNameChar)) return p + 2;
  }
}

template <std::uint8_t kClass>
inline const std::uint8_t* TextScanner::LineName(const std::uint8_t* p,
                                                 const std::uint8_t* limit,
                                                 const std::uint8_t*& dot) {
  constexpr std::uint8_t cls = kClass;
  using text_bytes::Is;
  dot = nullptr;
  for (;;) {
    if (p >= limit || !Is(*p, cls)) return nullptr;
    // As in NameEnd(): the run ends at last_stop_ at the latest.
    for (;; p += 2) {
      if (!Is(p[1], cls)) {
        ++p;
        break;
      }
      if (!Is(p[2], cls)) {
        p += 2;
        break;
      }
    }
    if (p >= limit) return nullptr;
    // After a byte-order mark a byte above 127 goes on with the name, which
    // then takes the UTF-8 check of the token path.
    if (kClass != text_bytes::kNameChar && Is(*p, text_bytes::kNameChar)) {
      return nullptr;
    }
    if (*p != '.') return p;
    if (dot == nullptr) dot = p;
    ++p;
  }
}

template <std::uint8_t kClass>
inline bool TextScanner::ScanLineValue(const std::uint8_t* p,
                                       const std::uint8_t* limit,
                                       const std::uint8_t* last_stop,
                                       PropertyLine& line) {
  using text_bytes::Is;
  using text_bytes::kOnes;
  const std::uint8_t c = *p;
  line.value = p;
  if (c == '\'') {
    // The stop test of ScanRun(): the first quote or control byte.
    const std::uint8_t* const text = p + 1;
    const std::uint8_t* q = text;
    std::uint64_t seen = 0;
    for (;;) {
      if (q >= limit) return false;
      const std::uint64_t x = LoadLe64(q);
      const std::uint64_t quotes = x ^ (kOnes * '\'');
      const std::uint64_t stops =
          (((quotes - kOnes) & ~quotes) | ((x - kOnes * 0x0E) & ~x)) &
          text_bytes::kHighs;
      if (stops == 0) {
        seen |= x;
        q += 8;
        continue;
      }
      seen |= x & ((stops & (0 - stops)) - 1);
      q += text_bytes::FirstMarked(stops);
      break;
    }
    if (*q != '\'' || q[1] == '\'' || q - text > 255) return false;
    // After a byte-order mark names are taken in ASCII alone.
    const bool high =
        kClass == text_bytes::kAsciiName && (seen & text_bytes::kHighs) != 0;
    if (high && FindMalformedUtf8(text, q) != q) return false;
    line.shape = PropertyLine::Shape::kString;
    line.above_ascii = high;
    line.value_end = q + 1;
    return true;
  }
  if (Is(c, text_bytes::kDigit) ||
      (c == '-' && Is(p[1], text_bytes::kDigit))) {
    const bool negative = c == '-';
    const std::uint8_t* const first = p + (negative ? 1 : 0);
    const std::uint8_t* q = first;
    // A run of digits that starts before last_stop ends at it at the
    // latest; more than 18 of them are the token path's, whatever u became.
    if (first >= last_stop) return false;
    std::uint64_t u = 0;
    for (unsigned d; (d = static_cast<unsigned>(*q) - '0') <= 9; ++q) {
      u = u * 10 + d;
    }
    const auto whole = static_cast<std::size_t>(q - first);
    if (whole > 18) return false;
    if (*q != '.') {
      line.shape = PropertyLine::Shape::kInteger;
      line.integer = negative ? -static_cast<std::int64_t>(u)
                              : static_cast<std::int64_t>(u);
      line.value_end = q;
      return true;
    }
    // As ScanNumber() counts them: the leading zeros are no digits of the
    // value, those of the fraction are.
    std::size_t zeros = 0;
    while (zeros < whole && first[zeros] == '0') ++zeros;
    const std::uint8_t* const fraction = ++q;
    if (fraction >= last_stop) return false;
    for (unsigned d; (d = static_cast<unsigned>(*q) - '0') <= 9; ++q) {
      u = u * 10 + d;
    }
    const auto places = static_cast<std::size_t>(q - fraction);
    if (places == 0 || whole - zeros + places > 19) return false;
    line.suffix = 0;
    const std::uint8_t letter = static_cast<std::uint8_t>(*q | 0x20);
    if (letter == 's' || letter == 'd' || letter == 'c') line.suffix = *q++;
    line.shape = PropertyLine::Shape::kDecimal;
    line.negative = negative;
    line.digits = u;
    line.exponent = -static_cast<int>(places);
    line.value_end = q;
    return true;
  }
  if (Is(c, text_bytes::kNameStart)) {
    const std::uint8_t* dot;
    const std::uint8_t* const end = LineName<kClass>(p, limit, dot);
    if (end == nullptr) return false;
    line.shape = PropertyLine::Shape::kIdentifier;
    line.head_end = dot != nullptr ? dot : end;
    line.value_end = end;
    return true;
  }
  if (c == '[') {
    const std::uint8_t* q = p + 1;
    std::size_t n = 0;
    if (*q != ']') {
      for (;;) {
        const std::uint8_t* dot;
        const std::uint8_t* const end = LineName<kClass>(q, limit, dot);
        if (n == PropertyLine::kMaxMembers || end == nullptr ||
            dot != nullptr || end - q > 255) {
          return false;
        }
        line.member[n] = q;
        line.member_end[n] = end;
        ++n;
        q = end;
        if (*q == ']') break;
        if (q[0] != ',' || q[1] != ' ') return false;
        q += 2;
      }
    }
    line.shape = PropertyLine::Shape::kSet;
    line.members = n;
    line.value_end = q + 1;
    return true;
  }
  return false;
}

template <std::uint8_t kClass, class Take>
void TextScanner::TakePropertyLinesOf(Take& take) {
  using text_bytes::kOnes;
  const std::uint8_t* const limit = limit_;
  const std::uint8_t* const last_stop = last_stop_;
  PropertyLine line;
  // The line's name and place, kept here rather than in the scanner.
  const std::uint8_t* name = token_.begin;
  const std::uint8_t* name_end = token_.end;
  const std::uint8_t* dot = token_.first_dot;
  std::size_t number = line_;
  const std::uint8_t* line_start = line_start_;
  // The end of the last line taken and its line's start.
  const std::uint8_t* taken = nullptr;
  const std::uint8_t* taken_start = nullptr;
  for (;;) {
    const std::uint8_t* const p = name_end;
    if (p >= limit || p - name > 255 || (LoadLe32(p) & 0xFFFFFF) != kLineEquals ||
        !ScanLineValue<kClass>(p + 3, limit, last_stop, line)) {
      break;
    }
    // The line end, as LineEnd() takes it, and the blanks of the next line.
    const std::uint8_t* q = line.value_end;
    if (*q == '\n') {
      ++q;
    } else if (*q == '\r') {
      ++q;
      if (*q == '\n') ++q;
    } else {
      break;
    }
    const std::uint8_t* const next_start = q;
    for (; q < limit; q += 8) {
      const std::uint64_t x = LoadLe64(q) ^ (kOnes * ' ');
      if (x != 0) {
        q += text_bytes::FirstMarked(x);
        break;
      }
    }
    const std::uint8_t* next_dot;
    const std::uint8_t* const next_end = LineName<kClass>(q, limit, next_dot);
    if (next_end == nullptr) break;
    line.name = name;
    line.name_end = name_end;
    line.line = number;
    if (!take(static_cast<const PropertyLine&>(line))) break;
    taken = line.value_end;
    taken_start = line_start;
    name = q;
    name_end = next_end;
    dot = next_dot;
    ++number;
    line_start = next_start;
  }
  if (taken == nullptr) return;
  // The state Advance() leaves after the line end that follows taken.
  token_.kind = TokenKind::kName;
  token_.new_line = true;
  token_.begin = name;
  token_.end = name_end;
  token_.first_dot = dot;
  previous_end_ = taken;
  line_end_ = taken;
  line_end_line_ = number - 1;
  line_end_line_start_ = taken_start;
  line_ = number;
  line_start_ = line_start;
}

}  // namespace vellox::formtext
