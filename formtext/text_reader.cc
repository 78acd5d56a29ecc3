#include "formtext/text_reader.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formtext/binary_layout.h"
#include "formtext/binary_writer.h"
#include "formtext/number_parse.h"
#include "formtext/number_text.h"
#include "base/errors.h"

namespace vellox::formtext {

namespace {

// Character classes of the notation's lexical level.
enum : std::uint8_t {
  kBlank = 1,
  kNameChar = 2,  // letters, digits, '_' and every byte above 127
  kDigit = 4,
  kHex = 8,
};

struct CharTable {
  std::uint8_t c[256] = {};
  constexpr CharTable() {
    for (const int blank : {' ', '\t', '\r', '\n'}) c[blank] = kBlank;
    for (int i = '0'; i <= '9'; ++i) c[i] = kNameChar | kDigit | kHex;
    for (int i = 'a'; i <= 'z'; ++i) c[i] = kNameChar;
    for (int i = 'A'; i <= 'Z'; ++i) c[i] = kNameChar;
    for (int i = 'a'; i <= 'f'; ++i) c[i] |= kHex;
    for (int i = 'A'; i <= 'F'; ++i) c[i] |= kHex;
    c[static_cast<int>('_')] = kNameChar;
    for (int i = 128; i < 256; ++i) c[i] = kNameChar;
  }
};
constexpr CharTable kChars;

bool Is(std::uint8_t c, std::uint8_t cls) { return (kChars.c[c] & cls) != 0; }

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

// A line git's merge left: "<<<<<<< ours", "|||||||", "=======",
// ">>>>>>> theirs", of any marker size from 3. No line of the notation
// starts with three of these characters.
bool IsConflictMarker(const std::uint8_t* line, const std::uint8_t* end) {
  const std::uint8_t c = line != end ? *line : 0;
  if (c != '<' && c != '|' && c != '=' && c != '>') return false;
  const std::uint8_t* p = line;
  while (p != end && *p == c) ++p;
  return p - line >= 3 &&
         (p == end || *p == ' ' || *p == '\r' || *p == '\n');
}

// Keywords and the constant identifiers are matched in any case.
bool IsWord(std::string_view name, std::string_view lower_word) {
  if (name.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    if (lower != lower_word[i]) return false;
  }
  return true;
}

// What is open at one level of nesting, kept on an explicit stack so that
// the depth of the text is bounded by memory, never by the thread's stack.
enum class Open : std::uint8_t {
  kProperties,      // an object's properties
  kChildren,        // an object's child objects
  kList,            // a list value
  kCollection,      // a collection value, between its items
  kItemProperties,  // a collection item's properties
};

struct Position {
  std::size_t line;
  std::size_t column;
};

class Compiler {
 public:
  Compiler(const std::uint8_t* data, std::size_t size, TextBuffer& out,
           std::vector<SourceEntry>* outline)
      : data_(data),
        p_(data),
        end_(data + size),
        line_start_(data),
        w_(out),
        outline_(outline) {}

  void Run() {
    static constexpr std::uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
    if (end_ - p_ >= 3 && p_[0] == kBom[0] && p_[1] == kBom[1] &&
        p_[2] == kBom[2]) {
      utf8_ = true;
      p_ += 3;
      // Columns count the bytes of the line's text, not the mark.
      line_start_ = p_;
    }
    SkipBlanks();
    const Position at = Here();
    StartObject(ReadName(kExpectedObject), at, /*root=*/true);
    while (!stack_.empty()) {
      switch (stack_.back()) {
        case Open::kProperties:
          StepProperties(false);
          break;
        case Open::kItemProperties:
          StepProperties(true);
          break;
        case Open::kChildren:
          StepChildren();
          break;
        case Open::kList:
          StepList();
          break;
        case Open::kCollection:
          StepCollection();
          break;
      }
    }
    w_.EndResource();
    SkipBlanks();
    // A Ctrl-Z marks the end of the text for the tools of the files' age;
    // nothing may follow it.
    if (p_ != end_ && *p_ == 0x1A) ++p_;
    if (p_ != end_) Fail(kExpectedTextEnd);
  }

 private:
  [[noreturn]] void Fail(const char* message) { Fail(message, Here()); }
  // A conflict marker left in the text makes it fail on the marker's line
  // or the one after, whatever was expected there; that is the error named.
  [[noreturn]] void Fail(const char* message, Position at) {
    const std::uint8_t* line = line_start_;
    for (std::size_t n = line_; n + 1 >= at.line && n != 0; --n) {
      if (IsConflictMarker(line, end_)) {
        throw EParserError(kUnresolvedConflictMarker, n, 1);
      }
      line = PreviousLineStart(line);
    }
    throw EParserError(message, at.line, at.column);
  }
  const std::uint8_t* PreviousLineStart(const std::uint8_t* line) const {
    if (line == data_) return line;
    const std::uint8_t* p = line - 1;  // the line end before it
    while (p != data_ && p[-1] != '\n') --p;
    return p;
  }
  Position Here() const {
    return {line_, static_cast<std::size_t>(p_ - line_start_) + 1};
  }
  // The next byte, or 0 at the end, which no rule of the notation takes.
  std::uint8_t Peek() const { return p_ != end_ ? *p_ : 0; }

  // The scanning loops work on locals: a member cursor would go back to
  // memory on every step, since a byte pointer may alias it.
  void SkipBlanks() {
    const std::uint8_t* p = p_;
    while (p != end_ && Is(*p, kBlank)) {
      if (*p == '\n') {
        ++line_;
        line_start_ = p + 1;
      }
      ++p;
    }
    p_ = p;
  }

  // Blanks within a line: an object's header is one line.
  void SkipSpaces() {
    const std::uint8_t* p = p_;
    while (p != end_ && (*p == ' ' || *p == '\t')) ++p;
    p_ = p;
  }
  bool AtLineEnd() const { return p_ == end_ || *p_ == '\r' || *p_ == '\n'; }

  // A run of name characters; fails with message where there is none.
  std::string_view ReadName(const char* message) {
    const std::uint8_t* const start = p_;
    const std::uint8_t* p = p_;
    while (p != end_ && Is(*p, kNameChar)) ++p;
    if (p == start) Fail(message);
    p_ = p;
    return View(start, p);
  }
  // Names joined by dots: Font.Style, Form2.Edit1.
  std::string_view ReadDottedName(const char* message) {
    const std::uint8_t* start = p_;
    ReadName(message);
    while (Peek() == '.') {
      ++p_;
      ReadName(message);
    }
    return View(start, p_);
  }
  static std::string_view View(const std::uint8_t* from,
                               const std::uint8_t* to) {
    return {reinterpret_cast<const char*>(from),
            static_cast<std::size_t>(to - from)};
  }
  void WriteName(std::string_view name, Position at) {
    if (name.size() > kMaxShortString) Fail(kNameTooLong, at);
    w_.ShortString(name);
  }

  // Where an object's header, its property or its "end" starts.
  void Mark(SourcePart part, std::string_view token) {
    if (outline_ == nullptr) return;
    const std::size_t at = static_cast<std::size_t>(
        reinterpret_cast<const std::uint8_t*>(token.data()) - data_);
    outline_->push_back({part, at});
  }

  void Push(Open open) { stack_.push_back(open); }
  void Pop() { stack_.pop_back(); }

  // inherited Panel1: TPanel [2], after its keyword.
  void StartObject(std::string_view keyword, Position at, bool root) {
    Mark(SourcePart::kObject, keyword);
    std::uint8_t flags = 0;
    if (IsWord(keyword, "inherited")) {
      flags = kFlagInherited;
    } else if (IsWord(keyword, "inline")) {
      flags = kFlagInline;
    } else if (!IsWord(keyword, "object")) {
      Fail(kExpectedObject, at);
    }
    SkipSpaces();
    Position name_at = Here();
    std::string_view name = ReadDottedName(kExpectedObjectName);
    std::string_view class_name = name;
    Position class_at = name_at;
    SkipSpaces();
    if (Peek() == ':') {
      ++p_;
      SkipSpaces();
      class_at = Here();
      class_name = ReadDottedName(kExpectedClassName);
      SkipSpaces();
    } else {
      name = {};
    }
    std::int64_t position = 0;
    if (Peek() == '[') {
      flags |= kFlagChildPosition;
      position = ReadIndex(kExpectedPosition);
    }
    if (root) {
      if (class_name.size() > kMaxResourceName) {
        Fail(kResourceNameTooLong, class_at);
      }
      w_.BeginResource(class_name);
    }
    if (flags != 0) w_.U8(kPrefixMask | flags);
    if (flags & kFlagChildPosition) w_.Integer(position);
    WriteName(class_name, class_at);
    WriteName(name, name_at);
    Push(Open::kChildren);
    Push(Open::kProperties);
  }

  // [N] of a child position or a collection item: the reader takes only
  // the integers of tags 2 to 4 there.
  std::int64_t ReadIndex(const char* message) {
    ++p_;
    SkipSpaces();
    const Position at = Here();
    std::int64_t v = 0;
    if (!ReadInteger(v) || v < INT32_MIN || v > INT32_MAX) Fail(message, at);
    SkipSpaces();
    if (Peek() != ']') Fail(kExpectedCloseBracket);
    ++p_;
    return v;
  }

  // An optional sign and decimal digits, standing alone, within 64 bits.
  bool ReadInteger(std::int64_t& v) {
    const std::uint8_t* q = p_;
    bool negative = false;
    if (q != end_ && (*q == '-' || *q == '+')) negative = *q++ == '-';
    if (q == end_ || !Is(*q, kDigit)) return false;
    std::uint64_t u = 0;
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (; q != end_ && Is(*q, kDigit); ++q) {
      const unsigned d = *q - '0';
      if (u > (limit - d) / 10) return false;
      u = u * 10 + d;
    }
    if (q != end_ && (Is(*q, kNameChar) || *q == '.')) return false;
    p_ = q;
    v = negative ? static_cast<std::int64_t>(0 - u)
                 : static_cast<std::int64_t>(u);
    return true;
  }

  // Properties until "end"; a child object's keyword ends an object's
  // properties. Returns when a value opens a list or a collection.
  void StepProperties(bool item) {
    for (;;) {
      SkipBlanks();
      if (p_ == end_) Fail(kMissingEnd);
      const Position at = Here();
      const std::string_view name =
          ReadDottedName(item ? kExpectedItemProperty : kExpectedProperty);
      const Position after_name = Here();
      SkipBlanks();
      if (Peek() != '=') {
        if (IsWord(name, "end")) {
          if (!item) Mark(SourcePart::kEnd, name);
          w_.U8(0);
          Pop();
          if (!item) {
            // No child objects either.
            w_.U8(0);
            Pop();
          }
          return;
        }
        if (!item && IsObjectKeyword(name)) {
          w_.U8(0);
          Pop();
          StartObject(name, at, false);
          return;
        }
        // On the name's line, where the '=' should have been.
        Fail(kExpectedEquals,
             Here().line == after_name.line ? Here() : after_name);
      }
      ++p_;
      if (!item) Mark(SourcePart::kProperty, name);
      WriteName(name, at);
      SkipSpaces();
      if (AtLineEnd()) {
        // Only a string that is too long for the property's line starts on
        // the next one.
        const Position value_at = Here();
        SkipBlanks();
        if (Peek() != '\'' && Peek() != '#') Fail(kExpectedValue, value_at);
      }
      if (!Value(kExpectedValue)) return;
    }
  }

  static bool IsObjectKeyword(std::string_view name) {
    return IsWord(name, "object") || IsWord(name, "inherited") ||
           IsWord(name, "inline");
  }

  void StepChildren() {
    SkipBlanks();
    if (p_ == end_) Fail(kMissingEnd);
    const Position at = Here();
    const std::string_view keyword = ReadName(kExpectedChild);
    if (IsWord(keyword, "end")) {
      Mark(SourcePart::kEnd, keyword);
      w_.U8(0);
      Pop();
      return;
    }
    if (!IsObjectKeyword(keyword)) Fail(kExpectedChild, at);
    StartObject(keyword, at, false);
  }

  // (
  //   'a'
  //   'b')
  void StepList() {
    for (;;) {
      SkipBlanks();
      if (Peek() == ')') {
        ++p_;
        w_.U8(0);
        Pop();
        return;
      }
      if (!Value(kExpectedListValue)) return;
    }
  }

  // <
  //   item [1]
  //     Name = 'a'
  //   end>
  void StepCollection() {
    SkipBlanks();
    if (Peek() == '>') {
      ++p_;
      w_.U8(0);
      Pop();
      return;
    }
    const Position at = Here();
    if (!IsWord(ReadName(kExpectedItem), "item")) Fail(kExpectedItem, at);
    SkipBlanks();
    if (Peek() == '[') w_.Integer(ReadIndex(kExpectedItemIndex));
    w_.U8(kList);
    Push(Open::kItemProperties);
  }

  // Writes the value that starts here. A list or a collection is opened on
  // the stack and false returned; the loop completes it.
  bool Value(const char* expected) {
    const std::uint8_t c = Peek();
    if (c == '\'' || c == '#') {
      StringValue();
    } else if (Is(c, kDigit) || c == '-' || c == '+') {
      NumberValue();
    } else if (Is(c, kNameChar)) {
      IdentifierValue();
    } else if (c == '[') {
      SetValue();
    } else if (c == '{') {
      BinaryValue();
    } else if (c == '(') {
      ++p_;
      w_.U8(kList);
      Push(Open::kList);
      return false;
    } else if (c == '<') {
      ++p_;
      w_.U8(kCollection);
      Push(Open::kCollection);
      return false;
    } else {
      Fail(expected);
    }
    return true;
  }

  // -12, 1.5, 1E-5, 0.100000001490116s, 15000c, 45000.5d, -INF, NANd.
  void NumberValue() {
    const Position at = Here();
    const std::uint8_t* start = p_;
    std::int64_t integer;
    if (ReadInteger(integer)) {
      w_.Integer(integer);
      return;
    }
    if (*p_ == '-' || *p_ == '+') ++p_;
    if (Is(Peek(), kNameChar) && !Is(Peek(), kDigit)) {
      if (!SpecialValue(start, at)) Fail(kExpectedDigit, at);
      return;
    }
    if (!Is(Peek(), kDigit)) Fail(kExpectedDigit);
    while (Is(Peek(), kDigit)) ++p_;
    bool integral = true;
    if (Peek() == '.') {
      ++p_;
      if (!Is(Peek(), kDigit)) Fail(kExpectedDigit);
      while (Is(Peek(), kDigit)) ++p_;
      integral = false;
    }
    if (Peek() == 'E' || Peek() == 'e') {
      ++p_;
      if (Peek() == '-' || Peek() == '+') ++p_;
      if (!Is(Peek(), kDigit)) Fail(kExpectedDigit);
      while (Is(Peek(), kDigit)) ++p_;
      integral = false;
    }
    const std::string_view text = View(start, p_);
    const std::uint8_t suffix = static_cast<std::uint8_t>(Peek() | 0x20);
    NumberKind kind = NumberKind::kExtended;
    if (suffix == 's' || suffix == 'c' || suffix == 'd') {
      ++p_;
      kind = suffix == 's'   ? NumberKind::kSingle
             : suffix == 'c' ? NumberKind::kCurrency
                             : NumberKind::kDouble;
    }
    if (Is(Peek(), kNameChar) || Peek() == '.') Fail(kExpectedNumberEnd);
    if (integral && kind == NumberKind::kExtended) {
      // Digits alone that did not fit an integer.
      Fail(kIntegerOutOfRange, at);
    }
    Decimal decimal;
    if (!ParseDecimal(text, decimal)) Fail(kExpectedDigit, at);
    std::uint8_t payload[10];
    if (!EncodeNumber(decimal, kind, payload) &&
        !EncodeExtreme(decimal, kind, payload)) {
      Fail(RangeMessage(kind), at);
    }
    WriteNumber(kind, payload);
  }

  // Numbers are written with 15 significant digits, and those of the
  // largest date value (1.79769313486232E308d) and of the currency extremes
  // (-9.22337203685478E18c and 9.22337203685478E18c) round up, beyond the
  // value. Such a text is read as the extreme it is written for, so that
  // every number text the converter writes is read back. The largest
  // extended and single values round down and need no such care.
  static bool EncodeExtreme(const Decimal& decimal, NumberKind kind,
                            std::uint8_t* out) {
    std::uint64_t bits;
    Extended extreme;
    if (kind == NumberKind::kDouble) {
      bits = 0x7FEFFFFFFFFFFFFFu | std::uint64_t{decimal.negative} << 63;
      extreme = ExtendedFromDouble(bits);
    } else if (kind == NumberKind::kCurrency) {
      const std::int64_t v = decimal.negative ? INT64_MIN : INT64_MAX;
      bits = static_cast<std::uint64_t>(v);
      extreme = ExtendedFromInt64(v);
    } else {
      return false;
    }
    // 0.d1..dn x 10^e against digits x 10^exponent, trailing zeros aside.
    const DecimalDigits d = GenerateDigits(extreme);
    std::string_view digits = decimal.digits;
    std::int64_t exponent = decimal.exponent;
    while (!digits.empty() && digits.back() == '0') {
      digits.remove_suffix(1);
      ++exponent;
    }
    if (digits !=
            std::string_view(d.digits, static_cast<std::size_t>(d.count)) ||
        exponent != d.exponent - d.count) {
      return false;
    }
    for (int i = 0; i < 8; ++i)
      out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return true;
  }

  static const char* RangeMessage(NumberKind kind) {
    switch (kind) {
      case NumberKind::kSingle:
        return kSingleOutOfRange;
      case NumberKind::kDouble:
        return kDoubleOutOfRange;
      case NumberKind::kCurrency:
        return kCurrencyOutOfRange;
      default:
        return kExtendedOutOfRange;
    }
  }

  void WriteNumber(NumberKind kind, const std::uint8_t* payload) {
    w_.U8(kind == NumberKind::kSingle     ? kSingle
          : kind == NumberKind::kDouble   ? kDate
          : kind == NumberKind::kCurrency ? kCurrency
                                          : kExtended);
    w_.Bytes(payload, PayloadSize(kind));
  }

  // INF or NAN, in upper case as numbers are written, with an optional
  // sign (from start) and kind suffix; the name is at p_. False, with
  // nothing consumed, for any other name.
  bool SpecialValue(const std::uint8_t* start, Position at) {
    const std::uint8_t* name = p_;
    while (p_ != end_ && Is(*p_, kNameChar)) ++p_;
    const std::string_view word = View(name, p_);
    const std::string_view base = word.substr(0, 3);
    if ((base != "INF" && base != "NAN") || word.size() > 4) {
      p_ = name;
      return false;
    }
    NumberKind kind = NumberKind::kExtended;
    if (word.size() == 4) {
      const char suffix = static_cast<char>(word[3] | 0x20);
      if (suffix == 's') {
        kind = NumberKind::kSingle;
      } else if (suffix == 'd') {
        kind = NumberKind::kDouble;
      } else if (suffix == 'c') {
        // Currency is an integer; it has neither.
        Fail(kCurrencyOutOfRange, at);
      } else {
        p_ = name;
        return false;
      }
    }
    if (Peek() == '.') Fail(kExpectedNumberEnd);
    std::uint8_t payload[10];
    EncodeSpecial(*start == '-', base == "NAN", kind, payload);
    WriteNumber(kind, payload);
    return true;
  }

  // True, False, nil and Null in any case are values of their own; INF and
  // NAN are numbers; any other name is an identifier, dots included.
  void IdentifierValue() {
    const Position at = Here();
    if (SpecialValue(p_, at)) return;
    const std::string_view name = ReadDottedName(kExpectedValue);
    if (IsWord(name, "true")) {
      w_.U8(kTrue);
    } else if (IsWord(name, "false")) {
      w_.U8(kFalse);
    } else if (IsWord(name, "nil")) {
      w_.U8(kNil);
    } else if (IsWord(name, "null")) {
      w_.U8(kNull);
    } else {
      w_.U8(kIdent);
      WriteName(name, at);
    }
  }

  // [fsBold, fsItalic]
  void SetValue() {
    ++p_;
    w_.U8(kSet);
    SkipBlanks();
    if (Peek() != ']') {
      for (;;) {
        SkipBlanks();
        const Position at = Here();
        WriteName(ReadName(kExpectedSetMember), at);
        SkipBlanks();
        if (Peek() == ']') break;
        if (Peek() != ',') Fail(kExpectedSetSeparator);
        ++p_;
      }
    }
    ++p_;
    w_.U8(0);
  }

  // {0A1B...}: pairs of hexadecimal digits, lines between pairs.
  void BinaryValue() {
    const Position at = Here();
    ++p_;
    w_.U8(kBinary);
    const std::size_t count_at = w_.Placeholder32();
    // The data ends at the first '}', so it holds at most half the bytes up
    // to there; they are decoded straight into room for that many.
    const auto* close =
        static_cast<const std::uint8_t*>(std::memchr(p_, '}', end_ - p_));
    if (close == nullptr) close = end_;
    std::uint8_t* const data =
        w_.Reserve(static_cast<std::size_t>(close - p_) / 2);
    std::uint8_t* q = data;
    // The cursor is a local: the stores of the data bytes may alias any
    // member.
    const std::uint8_t* p = p_;
    while (p != close) {
      if (close - p >= 2) {
        const unsigned high = kHexValue.v[p[0]];
        const unsigned low = kHexValue.v[p[1]];
        if ((high | low) < 16) {
          *q++ = static_cast<std::uint8_t>(high << 4 | low);
          p += 2;
          continue;
        }
      }
      p_ = p;
      if (!Is(*p, kBlank)) Fail(kExpectedHexPair);
      SkipBlanks();
      p = p_;
    }
    p_ = p;
    if (p_ == end_) Fail(kExpectedHexPair);
    ++p_;
    const auto count = static_cast<std::size_t>(q - data);
    w_.Commit(count);
    if (count > kMaxCount) Fail(kTooLong, at);
    w_.Patch32(count_at, static_cast<std::uint32_t>(count));
  }

  // 'It''s'#13#10'next' + (line end) 'more': quoted runs and # items,
  // adjacent or joined by '+'.
  void StringValue() {
    const Position at = Here();
    text_.clear();
    wide_ = false;
    above_ascii_ = false;
    high_surrogate_ = 0;
    for (;;) {
      const std::uint8_t c = Peek();
      if (c == '\'') {
        QuotedRun();
      } else if (c == '#') {
        CharacterItem();
      } else {
        SkipBlanks();
        if (Peek() != '+') break;
        ++p_;
        SkipBlanks();
        if (Peek() != '\'' && Peek() != '#') Fail(kExpectedStringAfterPlus);
      }
    }
    if (high_surrogate_ != 0) Fail(kLoneSurrogate, surrogate_at_);
    const std::size_t count = wide_ ? text_.size() / 2 : text_.size();
    if (count > kMaxCount) Fail(kTooLong, at);
    if (wide_) {
      w_.WideString(text_, count);
    } else if (above_ascii_) {
      w_.Utf8String(text_);
    } else {
      w_.String(text_);
    }
  }

  // 'text', with '' for a quote; it ends on its line.
  void QuotedRun() {
    const Position at = Here();
    ++p_;
    for (;;) {
      const std::uint8_t* const start = p_;
      const std::uint8_t* p = p_;
      std::uint8_t high = 0;
      while (p != end_ && *p != '\'' && *p != '\r' && *p != '\n') high |= *p++;
      if (p == end_ || *p != '\'') Fail(kUnterminatedString, at);
      p_ = p;
      AddRunBytes(start, p_, high >= 0x80);
      if (end_ - p_ >= 2 && p_[1] == '\'') {
        AddCharacter('\'');
        p_ += 2;
        continue;
      }
      ++p_;
      return;
    }
  }

  void AddRunBytes(const std::uint8_t* from, const std::uint8_t* to,
                   bool above_ascii) {
    if (high_surrogate_ != 0 && from != to) {
      Fail(kLoneSurrogate, surrogate_at_);
    }
    if (wide_) {
      // Without a byte-order mark each byte is the character of its value.
      for (const std::uint8_t* q = from; q != to; ++q) AddWide(*q);
      return;
    }
    if (utf8_ && above_ascii) {
      CheckUtf8(from, to);
      above_ascii_ = true;
    }
    text_.append(reinterpret_cast<const char*>(from),
                 static_cast<std::size_t>(to - from));
  }

  // What the reader of UTF-8 strings takes: no stray continuation byte, no
  // overlong form, no encoded surrogate, nothing above U+10FFFF.
  void CheckUtf8(const std::uint8_t* from, const std::uint8_t* to) {
    for (const std::uint8_t* q = from; q != to;) {
      const std::uint8_t b = *q;
      if (b < 0x80) {
        ++q;
        continue;
      }
      std::size_t n = 0;
      std::uint32_t cp = 0;
      std::uint32_t min = 0;
      if (b >= 0xC2 && b <= 0xDF) {
        n = 1, cp = b & 0x1F, min = 0x80;
      } else if (b >= 0xE0 && b <= 0xEF) {
        n = 2, cp = b & 0x0F, min = 0x800;
      } else if (b >= 0xF0 && b <= 0xF4) {
        n = 3, cp = b & 0x07, min = 0x10000;
      } else {
        FailAt(kInvalidUtf8, q);
      }
      if (static_cast<std::size_t>(to - q) <= n) FailAt(kInvalidUtf8, q);
      for (std::size_t i = 1; i <= n; ++i) {
        if ((q[i] & 0xC0) != 0x80) FailAt(kInvalidUtf8, q);
        cp = cp << 6 | (q[i] & 0x3F);
      }
      if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        FailAt(kInvalidUtf8, q);
      }
      q += n + 1;
    }
  }
  // Runs hold no line end, so q is on the current line.
  [[noreturn]] void FailAt(const char* message, const std::uint8_t* q) {
    Fail(message, {line_, static_cast<std::size_t>(q - line_start_) + 1});
  }

  // #13 or #$0D.
  void CharacterItem() {
    const Position at = Here();
    ++p_;
    const bool hex = Peek() == '$';
    if (hex) ++p_;
    const std::uint8_t digit = hex ? kHex : kDigit;
    if (!Is(Peek(), digit)) Fail(kExpectedCharCode);
    std::uint32_t v = 0;
    while (Is(Peek(), digit)) {
      v = hex ? v * 16 + std::uint32_t{kHexValue.v[*p_]} : v * 10 + (*p_ - '0');
      if (v > 0xFFFF) Fail(kCharCodeTooLarge, at);
      ++p_;
    }
    if (!utf8_) {
      AddCharacter(v);
      return;
    }
    // After a byte-order mark the items are UTF-16 code units, a character
    // above U+FFFF a pair of them.
    if (high_surrogate_ != 0) {
      if (v < 0xDC00 || v > 0xDFFF) Fail(kLoneSurrogate, surrogate_at_);
      v = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (v - 0xDC00);
      high_surrogate_ = 0;
    } else if (v >= 0xD800 && v <= 0xDBFF) {
      high_surrogate_ = v;
      surrogate_at_ = at;
      return;
    } else if (v >= 0xDC00 && v <= 0xDFFF) {
      Fail(kLoneSurrogate, at);
    }
    AddCharacter(v);
  }

  void AddCharacter(std::uint32_t v) {
    if (utf8_) {
      if (high_surrogate_ != 0) Fail(kLoneSurrogate, surrogate_at_);
      AppendUtf8(v);
      return;
    }
    if (v > 0xFF && !wide_) {
      // A character above 255 makes it a wide string; what came before are
      // characters of the values of its bytes.
      std::string bytes;
      bytes.swap(text_);
      wide_ = true;
      for (char b : bytes) AddWide(static_cast<std::uint8_t>(b));
    }
    if (wide_) {
      AddWide(v);
    } else {
      text_.push_back(static_cast<char>(v));
    }
  }

  void AddWide(std::uint32_t v) {
    text_.push_back(static_cast<char>(v & 0xFF));
    text_.push_back(static_cast<char>(v >> 8));
  }

  void AppendUtf8(std::uint32_t cp) {
    if (cp < 0x80) {
      text_.push_back(static_cast<char>(cp));
      return;
    }
    above_ascii_ = true;
    if (cp < 0x800) {
      text_.push_back(static_cast<char>(0xC0 | cp >> 6));
    } else if (cp < 0x10000) {
      text_.push_back(static_cast<char>(0xE0 | cp >> 12));
      text_.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    } else {
      text_.push_back(static_cast<char>(0xF0 | cp >> 18));
      text_.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      text_.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    }
    text_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }

  const std::uint8_t* const data_;
  const std::uint8_t* p_;
  const std::uint8_t* const end_;
  const std::uint8_t* line_start_;
  std::size_t line_ = 1;
  bool utf8_ = false;
  BinaryWriter w_;
  std::vector<SourceEntry>* outline_;
  std::vector<Open> stack_;
  // The string being read: its bytes, or its 16-bit characters
  // little-endian once wide_; after a byte-order mark its UTF-8.
  std::string text_;
  bool wide_ = false;
  bool above_ascii_ = false;
  std::uint32_t high_surrogate_ = 0;
  Position surrogate_at_ = {0, 0};
};

}  // namespace

void CompileFormText(const std::uint8_t* data, std::size_t size,
                     TextBuffer& out, std::vector<SourceEntry>* outline) {
  Compiler(data, size, out, outline).Run();
}

}  // namespace vellox::formtext
