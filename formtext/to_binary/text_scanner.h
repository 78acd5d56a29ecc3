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
#include <string_view>

#include "formtext/little_endian.h"

namespace vellox::formtext {

// What a byte can start or continue, and the token each punctuation byte
// is.
namespace text_bytes {

enum : std::uint8_t {
  kNameChar = 1,   // letters, digits, '_' and every byte above 127
  kNameStart = 2,  // the same without the digits
  kDigit = 4,
  kBlank = 8,       // blank, tab, CR, LF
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
  virtual void TakeCharacters(const std::uint8_t* codes, std::size_t count) = 0;

 protected:
  ~PieceSink() = default;
};

// The lines TextScanner::TakeLines() takes whole, each alone on its line
// with its line end right after it:
// - a property "Name = value", the value one of
//   - an integer of at most 18 digits: 192, -11;
//   - one quoted run of at most 255 bytes with no doubled quote and no
//     control byte below 14: 'Caption of Button1';
//   - an identifier: alNone, True, nil, Form1.Panel1;
//   - a set of names with ", " between them: [akLeft, akTop], [];
//   - a short decimal: 1.5, -0.25, 0.100000001490116s, 45000.5d: digits,
//     '.', digits and an optional kind letter, 19 digits at most after
//     leading zeros;
// - "end", in any case;
// - an object header, "object Label1: TLabel", its keyword in any case and
//   ": " between the name and the class: no child position, no class
//   without a name.
enum class HeaderKind : std::uint8_t { kObject, kInherited, kInline };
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
  TextPosition LineEndBefore() const;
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

  // Takes the lines that follow one another from the current token on, a
  // name taken with ScanFor::kName among an object's or an item's
  // properties, while each is one of the lines above and the line after it
  // starts with a name character: property lines while properties are open
  // (until an "end", and again after an object header), "end" and object
  // headers at any time. w writes each line as it is scanned, at a cursor
  // into room of its own that this loop keeps, and may leave a line, writing
  // nothing of it. The line the loop stops at is left to the token path as
  // Advance() would leave it; a line the token path would read otherwise, or
  // raise an error on, is never taken, and the scanner raises nothing here
  // (w raises what its writing raises).
  //
  // What w does, each call returning the cursor after what it wrote, and
  // writing at most 16 bytes beyond that:
  // - Begin(), Refill(end), Finish(end): the room, a LineRoom {at, guard},
  //   with kLineRoom bytes at least from every cursor up to guard; Refill()
  //   and Finish() keep what was written up to end;
  // - Name(o, name, size): a property's name of at most 255 bytes, then its
  //   value from the cursor it returns:
  //   - Integer(t, v);
  //   - String(t, count, above_ascii): the count bytes between the quotes,
  //     which this loop has copied to t + 2, above_ascii after a byte-order
  //     mark only;
  //   - Identifier(t, value, size, head_size), head_size that of the part
  //     before the first '.', or nullptr to leave the line;
  //   - SetStart(t), SetMember(s, name, size) for each name, SetEnd(s);
  //   - Decimal(t, negative, digits, exponent, kind): digits x
  //     10^exponent of the kind its letter names, or nullptr to leave the
  //     line;
  //   and, once the line is taken, Property(name, value_end, line);
  // - End(o, keyword, line) and Header(o, kind, keyword, end, line, name,
  //   name_end, class_name, class_end) for "end" and an object header, or
  //   nullptr to leave the line.
  // line is the line's number.
  //
  // Most lines the loop would not take are seen by LinesMayFollow(), before
  // its call: those with no " = " after the current name, or a value on the
  // next line.
  bool LinesMayFollow() const {
    const std::uint8_t* const p = token_.end;
    return p < limit_ && (LoadLe32(p) & 0xFFFFFF) == kLineEquals &&
           !text_bytes::Is(p[3], text_bytes::kBlank);
  }
  // Defined in line_scan.h, which the .cc that gives the writer includes.
  template <class Writer>
  void TakeLines(Writer& w);
  struct LineRoom {
    std::uint8_t* at;
    std::uint8_t* guard;
  };
  // The most the calls for one line write from the cursor on: a name and an
  // identifier of 255 bytes, a string's 256 bytes as copied, and a set of
  // members up to kMaxSetBytes, each with what is written beyond it.
  static constexpr std::size_t kMaxSetBytes = 320;
  static constexpr std::size_t kLineRoom = 1024;

 private:
  // TakeLines() with the class of name bytes it takes without a UTF-8
  // check: all name characters, or those below 128 after a mark. Out of
  // line, so that its loop has the registers to itself.
  template <std::uint8_t kClass, class Writer>
  [[gnu::noinline]] void TakeLinesOf(Writer& w);
  // After TakeLinesOf() took taken lines, the last of them ending at the line
  // end before the indentation of the name it stopped at, next to next_end
  // with its first '.' at dot: the state Advance() leaves after that line's
  // last token.
  void AfterLines(const std::uint8_t* next, const std::uint8_t* next_end,
                  const std::uint8_t* dot, std::size_t taken);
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
  // TakeLines() starts no line at or beyond this: it is at most
  // last_stop_, so that a run of name characters before it ends within the
  // text, and kLineSlack bytes before the text's end, which every line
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
  if (what == ScanFor::kValue && Is(c, text_bytes::kDigit) && p < last_stop_) {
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

}  // namespace vellox::formtext
