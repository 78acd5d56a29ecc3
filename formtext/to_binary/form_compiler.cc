#include "formtext/to_binary/form_compiler.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "formtext/binary/binary_layout.h"
#include "formtext/binary/binary_writer.h"
#include "formtext/keywords.h"
#include "formtext/little_endian.h"
#include "formtext/to_binary/line_writer.h"
#include "formtext/to_binary/nesting.h"
#include "formtext/to_binary/number_kinds.h"
#include "formtext/to_binary/number_parse.h"
#include "formtext/to_binary/parser_messages.h"
#include "formtext/to_binary/string_value_writer.h"
#include "formtext/to_binary/text_scanner.h"
#include "formtext/to_text/number_text.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace {

// "object", "inherited" or "inline", with the flags each gives the object.
bool IsObjectKeyword(std::string_view name, std::uint8_t& flags) {
  flags = 0;
  if (IsWord(name, "object")) return true;
  flags = kFlagInherited;
  if (IsWord(name, "inherited")) return true;
  flags = kFlagInline;
  return IsWord(name, "inline");
}

// A token's place and text, held while the scanner moves on.
struct Mark {
  const std::uint8_t* begin;
  const std::uint8_t* end;
  std::size_t line;
  // The start of its line, which its column is told from when asked.
  const std::uint8_t* line_start;

  // Of the current token.
  Mark(const Token& t, const TextScanner& sc)
      : begin(t.begin),
        end(t.end),
        line(sc.CurrentLine()),
        line_start(sc.CurrentLineStart()) {}
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(begin),
            static_cast<std::size_t>(end - begin)};
  }
  TextPosition Position() const {
    return {line, static_cast<std::size_t>(begin - line_start) + 1};
  }
};

// The parser: it sees the scanner's tokens and writes the binary form as it
// goes, mirroring the converter's reading of it. Each step leaves the
// scanner on the first token it has not taken.
class FormCompiler final {
 public:
  FormCompiler(const std::uint8_t* data, std::size_t size, OutputBuffer& out,
               std::vector<SourceEntry>* outline, bool whole_lines)
      : sc_(data, size),
        w_(out),
        outline_(outline),
        whole_lines_(whole_lines),
        lines_(sc_, w_, nesting_, outline_),
        strings_(w_, sc_.Utf8()) {}

  void Run() {
    const Token& first = sc_.Advance(ScanFor::kName);
    if (!first.Is(TokenKind::kName)) Fail(kExpectedObject, Where(first));
    const Mark keyword(first, sc_);
    sc_.Advance(ScanFor::kName);
    std::uint8_t flags;
    if (!IsObjectKeyword(keyword.Text(), flags)) {
      Fail(kExpectedObject, keyword.Position());
    }
    StartObject(keyword, flags, /*root=*/true);
    while (!nesting_.open.empty()) {
      switch (nesting_.open.back()) {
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
    // A Ctrl-Z marks the end of the text for the tools of the files' age;
    // nothing may follow it.
    const Token& t = sc_.Current();
    if (t.Is(TokenKind::kOther) && *t.begin == 0x1A) {
      if (!sc_.AtTextEndAfterCurrent()) {
        Fail(kExpectedTextEnd, sc_.AfterCurrent());
      }
      return;
    }
    if (!t.Is(TokenKind::kEnd)) Fail(kExpectedTextEnd, Where(t));
  }

 private:
  // A conflict marker left in the text makes it fail on the marker's line,
  // whatever was expected there; that is the error it names.
  [[noreturn]] void Fail(const char* message, TextPosition at) const {
    if (sc_.OnConflictMarker()) {
      TextScanner::Fail(kUnresolvedConflictMarker, {sc_.CurrentLine(), 1});
    }
    TextScanner::Fail(message, at);
  }
  // Where a token that must stay on the line before stands: at that line's
  // end when it has moved to the next.
  TextPosition OnLine(const Token& t) const {
    return t.new_line ? sc_.LineEndBefore() : Where(t);
  }
  // Where t, the current token, stands.
  TextPosition Where(const Token& t) const { return sc_.PositionOf(t.begin); }
  ScanFor AfterValue() const {
    return nesting_.open.back() == Open::kList ? ScanFor::kValue
                                               : ScanFor::kName;
  }

  void WriteName(std::string_view name, TextPosition at) {
    if (name.size() > kMaxShortString) Fail(kNameTooLong, at);
    w_.ShortString(name);
  }

  void Push(Open open) { nesting_.open.push_back(open); }
  void Pop() { nesting_.open.pop_back(); }

  // Outline entries. A part ends where the token before the current one
  // ends.
  std::size_t depth() const { return nesting_.depth(); }
  void Note(SourcePart part, std::size_t depth, const Mark& first) {
    if (outline_ == nullptr) return;
    outline_->push_back(
        {part, depth, {sc_.Offset(first.begin), 0, first.line, 0}});
    EndNote(outline_->size() - 1);
  }
  void EndNote(std::size_t entry) {
    if (outline_ == nullptr) return;
    SourceSpan& span = (*outline_)[entry].span;
    span.end = sc_.Offset(sc_.PreviousEnd());
    span.last_line = sc_.LineOfPreviousEnd();
  }
  void NoteEnd(const Mark& end) {
    if (outline_ == nullptr) return;
    outline_->push_back(
        {SourcePart::kEnd,
         depth(),
         {sc_.Offset(end.begin), sc_.Offset(end.end), end.line, end.line}});
  }

  // inherited Panel1: TPanel [2], all on the line of its keyword, which has
  // been taken; the current token is the one after it.
  void StartObject(const Mark& keyword, std::uint8_t flags, bool root) {
    if (sc_.Current().new_line || !sc_.Current().Is(TokenKind::kName)) {
      Fail(kExpectedObjectName, OnLine(sc_.Current()));
    }
    const Mark name_token(sc_.Current(), sc_);
    std::string_view name = name_token.Text();
    std::string_view class_name = name;
    TextPosition class_at = name_token.Position();
    const Token* t = &sc_.Current();
    const std::uint8_t* colon = sc_.FollowsCurrent(':');
    if (colon == nullptr) {
      t = &sc_.Advance(ScanFor::kName);
      if (!t->new_line && t->Is(TokenKind::kColon)) colon = t->begin;
    }
    if (colon != nullptr) {
      t = &sc_.AdvancePast(colon, ScanFor::kName);
      if (t->new_line || !t->Is(TokenKind::kName)) {
        Fail(kExpectedClassName, OnLine(*t));
      }
      class_name = t->Text();
      class_at = Where(*t);
      t = &sc_.Advance(ScanFor::kName);
    } else {
      name = {};
    }
    std::int64_t position = 0;
    if (!t->new_line && t->Is(TokenKind::kOpenBracket)) {
      flags |= kFlagChildPosition;
      position = ReadIndex(kExpectedPosition);
      sc_.Advance(ScanFor::kName);
    }
    if (root) {
      if (class_name.size() > kMaxResourceName) {
        Fail(kResourceNameTooLong, class_at);
      }
      w_.BeginResource(class_name);
    }
    w_.ObjectPrefix(flags, position, class_name.size());
    WriteName(class_name, class_at);
    WriteName(name, name_token.Position());
    Note(SourcePart::kObject, nesting_.parts, keyword);
    ++nesting_.parts;
    Push(Open::kChildren);
    Push(Open::kProperties);
  }

  // [N] of a child position or a collection item, on the line of its '[',
  // the current token: the reader takes only the integers of tags 2 to 4
  // there. Leaves the ']' current.
  std::int64_t ReadIndex(const char* message) {
    const Token& t = sc_.Advance(ScanFor::kValue);
    if (t.new_line || !t.Is(TokenKind::kInteger) || t.value < INT32_MIN ||
        t.value > INT32_MAX) {
      Fail(message, OnLine(t));
    }
    const std::int64_t v = t.value;
    const Token& close = sc_.Advance(ScanFor::kName);
    if (close.new_line || !close.Is(TokenKind::kCloseBracket)) {
      Fail(kExpectedCloseBracket, OnLine(close));
    }
    return v;
  }

  // Properties until "end"; a child object's keyword ends an object's
  // properties. Returns when a value opens a list or a collection.
  void StepProperties(bool item) {
    for (;;) {
      if (whole_lines_ && sc_.Current().Is(TokenKind::kName) &&
          sc_.LinesMayFollow()) {
        // After an "end" or an object header the lines go on in another
        // object, among children or between items: the step of what is
        // open now goes on from there.
        if (lines_.WriteLines()) return;
      }
      const Token& current = sc_.Current();
      if (current.Is(TokenKind::kEnd)) Fail(kMissingEnd, Where(current));
      if (!current.Is(TokenKind::kName)) {
        Fail(item ? kExpectedItemProperty : kExpectedProperty, Where(current));
      }
      const Mark name(current, sc_);
      const std::uint8_t* equals = sc_.FollowsCurrent('=');
      if (equals == nullptr) {
        if (sc_.Advance(ScanFor::kName).Is(TokenKind::kEquals)) {
          equals = sc_.Current().begin;
        }
      }
      if (equals == nullptr) {
        const Token& next = sc_.Current();
        const std::string_view word = name.Text();
        if (IsWord(word, "end")) {
          NoteEnd(name);
          --nesting_.parts;
          w_.U8(0);
          Pop();
          if (!item) {
            // No child objects either.
            w_.U8(0);
            Pop();
          }
          return;
        }
        std::uint8_t flags;
        if (!item && IsObjectKeyword(word, flags)) {
          w_.U8(0);
          Pop();
          StartObject(name, flags, false);
          return;
        }
        // On the name's line, where the '=' should have been.
        Fail(kExpectedEquals, OnLine(next));
      }
      const std::string_view name_text = name.Text();
      if (name_text.size() > kMaxShortString) {
        Fail(kNameTooLong, name.Position());
      }
      const Token& value = sc_.AdvancePast(equals, ScanFor::kValue);
      // Only a string that is too long for the property's line starts on
      // the next one.
      if (value.new_line && !value.Is(TokenKind::kString) &&
          !value.Is(TokenKind::kCharacter)) {
        Fail(kExpectedValue, sc_.LineEndBefore());
      }
      if (outline_ != nullptr) {
        Note(SourcePart::kProperty, depth(), name);
        open_properties_.push_back(outline_->size() - 1);
      }
      // The name, and with it the commonest value, an integer of one byte,
      // go out in one room.
      const std::size_t size = name_text.size();
      std::uint8_t* room = w_.Reserve(1 + size + 2);
      room[0] = static_cast<std::uint8_t>(size);
      CopyBytes(room + 1,
                reinterpret_cast<const std::uint8_t*>(name_text.data()), size);
      if (value.Is(TokenKind::kInteger) && value.value >= INT8_MIN &&
          value.value <= INT8_MAX) {
        room[1 + size] = kInt8;
        room[2 + size] = static_cast<std::uint8_t>(value.value);
        w_.Commit(3 + size);
        // What follows a property is a name: another property, "end" or a
        // child object's keyword.
        sc_.Advance(ScanFor::kName);
      } else {
        w_.Commit(1 + size);
        if (!Value(kExpectedValue)) return;
      }
      EndProperty();
    }
  }

  void EndProperty() {
    if (outline_ == nullptr) return;
    EndNote(open_properties_.back());
    open_properties_.pop_back();
  }

  // After a list or a collection closed: its property ends with it, or
  // the list value it is.
  void CloseNested() {
    Pop();
    sc_.Advance(AfterValue());
    if (nesting_.open.back() != Open::kList) {
      EndProperty();
    } else {
      EndListValue();
    }
  }

  void StartListValue() {
    if (outline_ == nullptr) return;
    Note(SourcePart::kValue, depth(), Mark(sc_.Current(), sc_));
    open_values_.push_back(outline_->size() - 1);
  }
  void EndListValue() {
    if (outline_ == nullptr) return;
    EndNote(open_values_.back());
    open_values_.pop_back();
  }

  void StepChildren() {
    const Token& current = sc_.Current();
    if (current.Is(TokenKind::kEnd)) Fail(kMissingEnd, Where(current));
    if (!current.Is(TokenKind::kName)) {
      Fail(kExpectedChild, Where(current));
    }
    const Mark keyword(current, sc_);
    sc_.Advance(ScanFor::kName);
    if (IsWord(keyword.Text(), "end")) {
      NoteEnd(keyword);
      --nesting_.parts;
      w_.U8(0);
      Pop();
      return;
    }
    std::uint8_t flags;
    if (!IsObjectKeyword(keyword.Text(), flags)) {
      Fail(kExpectedChild, keyword.Position());
    }
    StartObject(keyword, flags, false);
  }

  // (
  //   'a'
  //   'b')
  void StepList() {
    for (;;) {
      if (sc_.Current().Is(TokenKind::kCloseParen)) {
        w_.U8(0);
        CloseNested();
        return;
      }
      StartListValue();
      if (!Value(kExpectedListValue)) return;
      EndListValue();
    }
  }

  // <
  //   item [1]
  //     Name = 'a'
  //   end>
  void StepCollection() {
    const Token& current = sc_.Current();
    if (current.Is(TokenKind::kCloseAngle)) {
      w_.U8(0);
      CloseNested();
      return;
    }
    if (!current.Is(TokenKind::kName) || !IsWord(current.Text(), "item")) {
      Fail(kExpectedItem, Where(current));
    }
    const Mark item(current, sc_);
    if (sc_.Advance(ScanFor::kName).Is(TokenKind::kOpenBracket)) {
      w_.Integer(ReadIndex(kExpectedItemIndex));
      sc_.Advance(ScanFor::kName);
    }
    w_.U8(kList);
    Note(SourcePart::kItem, nesting_.parts, item);
    ++nesting_.parts;
    Push(Open::kItemProperties);
  }

  // Writes the value that starts at the current token and moves past it. A
  // list or a collection is opened on the stack and false returned; the
  // loop completes it.
  bool Value(const char* expected) {
    const Token& t = sc_.Current();
    switch (t.kind) {
      case TokenKind::kInteger:
        w_.Integer(t.value);
        break;
      case TokenKind::kString:
      case TokenKind::kCharacter:
        // It takes what follows to see where it ends.
        StringValue();
        return true;
      case TokenKind::kNumber:
        NumberValue(t);
        break;
      case TokenKind::kName:
        IdentifierValue(t);
        break;
      case TokenKind::kOpenBracket:
        SetValue();
        break;
      case TokenKind::kOpenBrace:
        BinaryValue();
        break;
      case TokenKind::kOpenParen:
        w_.U8(kList);
        Push(Open::kList);
        sc_.Advance(ScanFor::kValue);
        return false;
      case TokenKind::kOpenAngle:
        w_.U8(kCollection);
        Push(Open::kCollection);
        sc_.Advance(ScanFor::kName);
        return false;
      case TokenKind::kPlus:
        // A sign that no digit follows.
        Fail(kExpectedDigit, sc_.AfterCurrent());
      default:
        Fail(expected, Where(t));
    }
    sc_.Advance(AfterValue());
    return true;
  }

  // -12.5, 1E-5, 0.100000001490116s, 15000c, 45000.5d, -INF, NANd.
  void NumberValue(const Token& t) {
    const TextPosition at = Where(t);
    std::string_view text = t.Text();
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') {
      const std::string_view word = text.substr(1);
      if (word[0] < '0' || word[0] > '9') {
        NumberKind kind;
        if (!IsSpecial(word, at, kind)) Fail(kExpectedDigit, at);
        WriteSpecial(negative, word, kind);
        return;
      }
    }
    const NumberKind kind = KindOfSuffix(text.back());
    if (kind != NumberKind::kExtended) text.remove_suffix(1);
    std::uint8_t payload[10] = {};
    // A short decimal has a '.', an exponent or a suffix.
    if (t.short_decimal &&
        EncodeShortDecimal(negative, static_cast<std::uint64_t>(t.value),
                           t.exponent, kind, payload)) {
      WriteNumber(kind, payload);
      return;
    }
    if (kind == NumberKind::kExtended &&
        text.find_first_of(".Ee") == std::string_view::npos) {
      // Digits alone that did not fit an integer.
      Fail(kIntegerOutOfRange, at);
    }
    Decimal decimal;
    if (!ParseDecimal(text, decimal)) Fail(kExpectedDigit, at);
    if (!EncodeNumber(decimal, kind, payload) &&
        !EncodeExtreme(decimal, kind, payload)) {
      Fail(FactsOf(kind).range_message, at);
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
    StoreLe64(out, bits);
    return true;
  }

  // payload holds room for the largest payload, ten bytes, which are copied
  // as one block whatever the kind's size.
  void WriteNumber(NumberKind kind, const std::uint8_t* payload) {
    std::uint8_t* p = w_.Reserve(1 + 10);
    p[0] = FactsOf(kind).tag;
    std::memcpy(p + 1, payload, 10);
    w_.Commit(1 + FactsOf(kind).payload_size);
  }

  // INF or NAN, in upper case as numbers are written, with an optional kind
  // suffix: true with its kind; false for any other word.
  bool IsSpecial(std::string_view word, TextPosition at,
                 NumberKind& kind) const {
    const std::string_view base = word.substr(0, 3);
    if ((base != "INF" && base != "NAN") || word.size() > 4) return false;
    kind = NumberKind::kExtended;
    if (word.size() == 4) {
      kind = KindOfSuffix(word[3]);
      if (kind == NumberKind::kExtended) return false;
      // Currency is an integer; it has neither.
      if (kind == NumberKind::kCurrency) Fail(kCurrencyOutOfRange, at);
    }
    return true;
  }

  void WriteSpecial(bool negative, std::string_view word, NumberKind kind) {
    std::uint8_t payload[10] = {};
    EncodeSpecial(negative, word[0] == 'N', kind, payload);
    WriteNumber(kind, payload);
  }

  // True, False, nil and Null in any case are values of their own; INF and
  // NAN are numbers; any other name is an identifier, dots included.
  void IdentifierValue(const Token& t) {
    const std::string_view name = t.Text();
    const std::string_view head =
        t.first_dot == nullptr
            ? name
            : name.substr(0, static_cast<std::size_t>(t.first_dot - t.begin));
    NumberKind kind;
    if (IsSpecial(head, Where(t), kind)) {
      if (t.first_dot != nullptr) {
        Fail(kExpectedNumberEnd, sc_.PositionOf(t.begin + head.size()));
      }
      WriteSpecial(false, head, kind);
    } else if (IsWord(name, "true")) {
      w_.U8(kTrue);
    } else if (IsWord(name, "false")) {
      w_.U8(kFalse);
    } else if (IsWord(name, "nil")) {
      w_.U8(kNil);
    } else if (IsWord(name, "null")) {
      if (nesting_.open.back() == Open::kList) Fail(kNullInList, Where(t));
      w_.U8(kNull);
    } else {
      w_.U8(kIdent);
      WriteName(name, Where(t));
    }
  }

  // [fsBold, fsItalic]: names without dots. Leaves the ']' current.
  void SetValue() {
    w_.U8(kSet);
    const Token* t = &sc_.Advance(ScanFor::kName);
    if (!t->Is(TokenKind::kCloseBracket)) {
      for (;;) {
        if (!t->Is(TokenKind::kName)) Fail(kExpectedSetMember, Where(*t));
        if (t->first_dot != nullptr) {
          Fail(kExpectedSetSeparator, sc_.PositionOf(t->first_dot));
        }
        WriteName(t->Text(), Where(*t));
        if (const std::uint8_t* comma = sc_.FollowsCurrent(',')) {
          t = &sc_.AdvancePast(comma, ScanFor::kName);
          continue;
        }
        t = &sc_.Advance(ScanFor::kName);
        if (t->Is(TokenKind::kCloseBracket)) break;
        if (!t->Is(TokenKind::kComma)) {
          Fail(kExpectedSetSeparator, Where(*t));
        }
        t = &sc_.Advance(ScanFor::kName);
      }
    }
    w_.U8(0);
  }

  // {0A1B...}: pairs of hexadecimal digits, lines between pairs. The data
  // ends at the first '}', so it holds at most half the bytes up to there;
  // they are decoded straight into room for that many.
  void BinaryValue() {
    const TextPosition at = sc_.CurrentPosition();
    w_.U8(kBinary);
    const std::size_t count_at = w_.Placeholder32();
    std::uint8_t* const data = w_.Reserve(sc_.HexDataBound());
    const std::size_t count = sc_.ReadHexData(data);
    w_.Commit(count);
    if (count > kMaxCount) Fail(kTooLong, at);
    w_.Patch32(count_at, static_cast<std::uint32_t>(count));
  }

  // 'It''s'#13#10'next' + (line end) 'more': quoted runs and # items,
  // adjacent or joined by '+', written in place as they come.
  void StringValue() {
    const TextPosition at = sc_.CurrentPosition();
    strings_.Begin();
    const Token* t = &sc_.Current();
    for (;;) {
      if (t->Is(TokenKind::kString)) {
        strings_.TakeRun(t->begin + 1, t->end - 1, t->doubled_quote,
                         t->above_ascii);
      } else {
        std::uint8_t code[2];
        StoreLe16(code, static_cast<std::uint16_t>(t->value));
        strings_.TakeCharacters(code, 1);
      }
      if (sc_.AdjacentPieceFollows()) sc_.TakeAdjacentPieces(strings_);
      t = &sc_.Advance(AfterValue());
      if (!t->Is(TokenKind::kPlus)) {
        // In a list "+5" is a number token; after a string it is a '+'
        // without a string after it.
        if ((t->Is(TokenKind::kInteger) || t->Is(TokenKind::kNumber)) &&
            *t->begin == '+') {
          Fail(kExpectedStringAfterPlus, sc_.PositionOf(t->begin + 1));
        }
        break;
      }
      t = &sc_.Advance(ScanFor::kValue);
      if (!t->Is(TokenKind::kString) && !t->Is(TokenKind::kCharacter)) {
        Fail(kExpectedStringAfterPlus, Where(*t));
      }
    }
    if (!strings_.End()) Fail(kTooLong, at);
  }

  TextScanner sc_;
  BinaryWriter w_;
  std::vector<SourceEntry>* const outline_;
  // Whether property lines of the commonest shapes are taken whole.
  const bool whole_lines_;
  Nesting nesting_;
  // The outline entries of properties whose list or collection is open,
  // and of the list values open in them.
  std::vector<std::size_t> open_properties_;
  std::vector<std::size_t> open_values_;
  LineWriter lines_;
  StringValueWriter strings_;
};

}  // namespace

void CompileFormText(const std::uint8_t* data, std::size_t size,
                     OutputBuffer& out, std::vector<SourceEntry>* outline) {
  FormCompiler(data, size, out, outline, /*whole_lines=*/true).Run();
}

void CompileFormTextByTokens(const std::uint8_t* data, std::size_t size,
                             OutputBuffer& out,
                             std::vector<SourceEntry>* outline) {
  FormCompiler(data, size, out, outline, /*whole_lines=*/false).Run();
}

}  // namespace vellox::formtext
