#include "formtext/to_binary/form_compiler.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "formtext/binary/binary_layout.h"
#include "formtext/binary/binary_writer.h"
#include "formtext/keywords.h"
#include "formtext/to_binary/number_kinds.h"
#include "formtext/to_binary/number_parse.h"
#include "formtext/to_binary/parser_messages.h"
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

// What is open at one level of nesting, kept on an explicit stack so that
// the depth of the text is bounded by memory, never by the thread's stack.
enum class Open : std::uint8_t {
  kProperties,      // an object's properties
  kChildren,        // an object's child objects
  kList,            // a list value
  kCollection,      // a collection value, between its items
  kItemProperties,  // a collection item's properties
};

// A token's place and text, kept while the scanner moves on.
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
class FormCompiler final : private PieceSink {
 public:
  FormCompiler(const std::uint8_t* data, std::size_t size, OutputBuffer& out,
               std::vector<SourceEntry>* outline, bool whole_lines)
      : sc_(data, size),
        w_(out),
        outline_(outline),
        whole_lines_(whole_lines) {}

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
    return stack_.back() == Open::kList ? ScanFor::kValue : ScanFor::kName;
  }

  void WriteName(std::string_view name, TextPosition at) {
    if (name.size() > kMaxShortString) Fail(kNameTooLong, at);
    w_.ShortString(name);
  }

  void Push(Open open) { stack_.push_back(open); }
  void Pop() { stack_.pop_back(); }

  // Outline entries. A part ends where the token before the current one
  // ends.
  std::size_t depth() const { return open_parts_ - 1; }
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
    Note(SourcePart::kObject, open_parts_, keyword);
    ++open_parts_;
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
        if (outline_ != nullptr) {
          LineWriter<true> lines(*this);
          sc_.TakeLines(lines);
        } else {
          LineWriter<false> lines(*this);
          sc_.TakeLines(lines);
        }
        // After an "end" or an object header the lines go on in another
        // object, among children or between items: the step of what is
        // open now goes on from there.
        if (keyword_taken_) {
          keyword_taken_ = false;
          return;
        }
      }
      const Token& current = sc_.Current();
      if (current.Is(TokenKind::kEnd)) Fail(kMissingEnd, Where(current));
      if (!current.Is(TokenKind::kName)) {
        Fail(item ? kExpectedItemProperty : kExpectedProperty,
             Where(current));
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
          --open_parts_;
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

  // The lines the scanner takes whole, written as the token path writes
  // them, the outline entries included with kOutline.
  template <bool kOutline>
  class LineWriter {
   public:
    using Room = TextScanner::LineRoom;

    explicit LineWriter(FormCompiler& c) : c_(c) {}

    Room Begin() {
      const OutputBuffer::Span span =
          c_.w_.ReserveSpan(TextScanner::kLineRoom);
      return {reinterpret_cast<std::uint8_t*>(span.begin),
              reinterpret_cast<std::uint8_t*>(span.end) -
                  TextScanner::kLineRoom};
    }
    Room Refill(std::uint8_t* end) {
      c_.w_.CommitTo(end);
      return Begin();
    }
    void Finish(std::uint8_t* end) { c_.w_.CommitTo(end); }

    // The text has 16 bytes after each name, value and member handed on, so
    // that the short ones go as one block of 16.
    static std::uint8_t* ShortString(std::uint8_t* o, const std::uint8_t* s,
                                     std::size_t size) {
      o[0] = static_cast<std::uint8_t>(size);
      if (size <= 16) {
        std::memcpy(o + 1, s, 16);
      } else {
        std::memcpy(o + 1, s, size);
      }
      return o + 1 + size;
    }
    static std::uint8_t* Name(std::uint8_t* o, const std::uint8_t* name,
                              std::size_t size) {
      return ShortString(o, name, size);
    }

    // The smallest of tags 2, 3 and 4 that holds v, or tag 19, as
    // BinaryWriter::Integer() writes it; all eight bytes go into the room.
    static std::uint8_t* Integer(std::uint8_t* t, std::int64_t v) {
      const auto u = static_cast<std::uint64_t>(v);
      std::uint8_t tag;
      std::size_t size;
      if (u + 0x80 < 0x100) {
        tag = kInt8;
        size = 1;
      } else if (u + 0x8000 < 0x10000) {
        tag = kInt16;
        size = 2;
      } else if (u + 0x80000000 < 0x100000000) {
        tag = kInt32;
        size = 4;
      } else {
        tag = kInt64;
        size = 8;
      }
      // The tag and the payload's first seven bytes as one word.
      StoreLe64(t, u << 8 | tag);
      t[8] = static_cast<std::uint8_t>(u >> 56);
      return t + 1 + size;
    }

    // The count bytes stand at t + 2.
    static std::uint8_t* String(std::uint8_t* t, std::size_t count,
                                bool above_ascii) {
      if (!above_ascii) {
        t[0] = kString;
        t[1] = static_cast<std::uint8_t>(count);
        return t + 2 + count;
      }
      std::memmove(t + 5, t + 2, count);
      t[0] = kUtf8String;
      StoreLe32(t + 1, static_cast<std::uint32_t>(count));
      return t + 5 + count;
    }

    // True, False, nil and Null in any case are values of their own; INF
    // and NAN are numbers, which the token path reads.
    static std::uint8_t* Identifier(std::uint8_t* t, const std::uint8_t* value,
                                    std::size_t size, std::size_t head_size) {
      if (head_size <= 4 && head_size >= 3 &&
          (std::memcmp(value, "INF", 3) == 0 ||
           std::memcmp(value, "NAN", 3) == 0)) {
        return nullptr;
      }
      // Or-ing 0x20 into a name's byte gives a lower-case letter only for
      // that letter and its capital.
      const std::uint64_t x = LoadLe64(value) | 0x2020202020202020;
      std::uint8_t tag = kIdent;
      if (size == 4) {
        const std::uint32_t four = static_cast<std::uint32_t>(x);
        if (four == Word("true")) {
          tag = kTrue;
        } else if (four == Word("null")) {
          tag = kNull;
        }
      } else if (size == 5) {
        if ((x & 0xFFFFFFFFFF) == Word("false")) tag = kFalse;
      } else if (size == 3) {
        if ((x & 0xFFFFFF) == Word("nil")) tag = kNil;
      } else if (size > kMaxShortString) {
        return nullptr;
      }
      if (tag != kIdent) {
        t[0] = tag;
        return t + 1;
      }
      t[0] = kIdent;
      return ShortString(t + 1, value, size);
    }

    static std::uint8_t* SetStart(std::uint8_t* t) {
      t[0] = kSet;
      return t + 1;
    }
    static std::uint8_t* SetMember(std::uint8_t* s, const std::uint8_t* name,
                                   std::size_t size) {
      return ShortString(s, name, size);
    }
    static std::uint8_t* SetEnd(std::uint8_t* s) {
      s[0] = 0;
      return s + 1;
    }

    std::uint8_t* Decimal(std::uint8_t* t, bool negative, std::uint64_t digits,
                          int exponent, std::uint8_t suffix) {
      const NumberKind kind = KindOfSuffix(static_cast<char>(suffix));
      if (!c_.EncodeDecimal(negative, digits, exponent, kind, t + 1)) {
        return nullptr;
      }
      t[0] = FactsOf(kind).tag;
      return t + 1 + FactsOf(kind).payload_size;
    }

    void Property(const std::uint8_t* name, const std::uint8_t* end,
                  std::size_t line) {
      if (!kOutline) return;
      c_.outline_->push_back(
          {SourcePart::kProperty,
           c_.depth(),
           {c_.sc_.Offset(name), c_.sc_.Offset(end), line, line}});
    }

    // As StepProperties() and StepChildren() write them; nullptr where
    // those would read them otherwise: the root's "end", which the text's
    // end must follow, and an object header among an item's properties,
    // either in a list or between items.
    std::uint8_t* End(std::uint8_t* o, const std::uint8_t* keyword,
                      std::size_t line) {
      const Open open = c_.stack_.back();
      // An object's properties close with its children: two zeros.
      std::size_t closed;
      if (open == Open::kProperties) {
        closed = 2;
      } else if (open == Open::kChildren || open == Open::kItemProperties) {
        closed = 1;
      } else {
        return nullptr;
      }
      if (c_.stack_.size() == closed) return nullptr;
      o[0] = 0;
      o[1] = 0;
      if (kOutline) {
        c_.outline_->push_back(
            {SourcePart::kEnd,
             c_.depth(),
             {c_.sc_.Offset(keyword), c_.sc_.Offset(keyword + 3), line, line}});
      }
      --c_.open_parts_;
      c_.stack_.resize(c_.stack_.size() - closed);
      c_.keyword_taken_ = true;
      return o + closed;
    }
    std::uint8_t* Header(std::uint8_t* o, HeaderKind kind,
                         const std::uint8_t* keyword, const std::uint8_t* end,
                         std::size_t line, const std::uint8_t* name,
                         const std::uint8_t* name_end,
                         const std::uint8_t* class_name,
                         const std::uint8_t* class_end) {
      const Open open = c_.stack_.back();
      if (open != Open::kProperties && open != Open::kChildren) return nullptr;
      const auto name_size = static_cast<std::size_t>(name_end - name);
      const auto class_size = static_cast<std::size_t>(class_end - class_name);
      // One test for both: kMaxShortString is one less than a power of two.
      static_assert((kMaxShortString & (kMaxShortString + 1)) == 0);
      if ((name_size | class_size) > kMaxShortString) return nullptr;
      const std::uint8_t flags = kind == HeaderKind::kInherited ? kFlagInherited
                                 : kind == HeaderKind::kInline  ? kFlagInline
                                                                : 0;
      // The properties before the first child end.
      if (open == Open::kProperties) {
        *o++ = 0;
        c_.Pop();
      }
      // ObjectPrefix() without a position.
      if (flags != 0 || class_size >= kPrefixMask) *o++ = kPrefixMask | flags;
      o = ShortString(o, class_name, class_size);
      o = ShortString(o, name, name_size);
      if (kOutline) {
        c_.outline_->push_back(
            {SourcePart::kObject,
             c_.open_parts_,
             {c_.sc_.Offset(keyword), c_.sc_.Offset(end), line, line}});
      }
      ++c_.open_parts_;
      c_.Push(Open::kChildren);
      c_.Push(Open::kProperties);
      c_.keyword_taken_ = true;
      return o;
    }

   private:
    // The bytes of a lower-case word as a little-endian load gives them.
    static constexpr std::uint64_t Word(const char* w) {
      std::uint64_t v = 0;
      for (int i = 0; w[i] != 0; ++i) {
        v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(w[i]))
             << (8 * i);
      }
      return v;
    }
    // Spelled out, so that the compiler makes one store of them.
    static void StoreLe32(std::uint8_t* p, std::uint32_t v) {
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v >> 16);
      p[3] = static_cast<std::uint8_t>(v >> 24);
    }
    static void StoreLe64(std::uint8_t* p, std::uint64_t v) {
      StoreLe32(p, static_cast<std::uint32_t>(v));
      StoreLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
    }

    FormCompiler& c_;
  };

  void EndProperty() {
    if (outline_ == nullptr) return;
    EndNote(open_properties_.back());
    open_properties_.pop_back();
  }

  // After a list or a collection closed: its property ends with it.
  void CloseNested() {
    Pop();
    sc_.Advance(AfterValue());
    if (stack_.back() != Open::kList) EndProperty();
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
      --open_parts_;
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
      if (!Value(kExpectedListValue)) return;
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
    Note(SourcePart::kItem, open_parts_, item);
    ++open_parts_;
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
    for (int i = 0; i < 8; ++i)
      out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return true;
  }

  // EncodeShortDecimal() into payload, ten bytes, of which the kind's
  // are the value's. A form repeats the same few numbers (a scale, a
  // ratio) on control after control, so the payloads of recent ones are
  // kept, by what they are encoded from, and a kept one is copied.
  bool EncodeDecimal(bool negative, std::uint64_t digits, int exponent,
                     NumberKind kind, std::uint8_t* payload) {
    const std::uint64_t key =
        digits ^ static_cast<std::uint64_t>(exponent) << 56;
    const auto slot =
        static_cast<unsigned>((key * 0x9E3779B97F4A7C15u) >> (64 - kKeptBits));
    KeptDecimal& kept = kept_[slot];
    const bool filled = (kept_filled_ >> slot & 1) != 0;
    if (filled && kept.digits == digits && kept.exponent == exponent &&
        kept.kind == kind && kept.negative == negative) {
      std::memcpy(payload, kept.payload, sizeof kept.payload);
      return true;
    }
    std::uint8_t encoded[10] = {};
    if (!EncodeShortDecimal(negative, digits, exponent, kind, encoded)) {
      return false;
    }
    kept = {digits, exponent, kind, negative, {}};
    std::memcpy(kept.payload, encoded, sizeof encoded);
    kept_filled_ |= 1u << slot;
    std::memcpy(payload, encoded, sizeof encoded);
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
      if (stack_.back() == Open::kList) Fail(kNullInList, Where(t));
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
          Fail(kExpectedSetSeparator,
               sc_.PositionOf(t->first_dot));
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
    string_at_ = w_.BeginString();
    wide_ = false;
    above_ascii_ = false;
    high_surrogate_ = 0;
    const Token* t = &sc_.Current();
    for (;;) {
      if (t->Is(TokenKind::kString)) {
        AddRun(t->begin + 1, t->end - 1, t->doubled_quote, t->above_ascii);
      } else {
        const std::uint8_t code[2] = {static_cast<std::uint8_t>(t->value),
                                      static_cast<std::uint8_t>(t->value >> 8)};
        AddCharacters(code, 1);
      }
      if (sc_.AdjacentPieceFollows()) sc_.TakeAdjacentPieces(*this);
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
    if (high_surrogate_ != 0) UnpairHighSurrogate();
    const std::size_t bytes = w_.Size() - string_at_ - 2;
    const std::size_t count = wide_ ? bytes / 2 : bytes;
    if (count > kMaxCount) Fail(kTooLong, at);
    w_.EndString(string_at_,
                 wide_          ? kWideString
                 : above_ascii_ ? kUtf8String
                                : kString,
                 count);
  }

  // The pieces of a string after its first, from the scanner.
  void TakeRun(const std::uint8_t* from, const std::uint8_t* to,
               bool doubled_quote, bool above_ascii) override {
    AddRun(from, to, doubled_quote, above_ascii);
  }
  void TakeCharacters(const std::uint8_t* codes, std::size_t count) override {
    AddCharacters(codes, count);
  }

  // The bytes between the quotes, a doubled quote taken as one.
  void AddRun(const std::uint8_t* from, const std::uint8_t* const to,
              bool doubled_quote, bool above_ascii) {
    // An empty run leaves a pair split around it whole.
    if (high_surrogate_ != 0 && from != to) UnpairHighSurrogate();
    if (sc_.Utf8() && above_ascii) above_ascii_ = true;
    if (!doubled_quote) {
      AddBytes(from, to);
      return;
    }
    // Up to and with the first quote of each pair.
    while (from != to) {
      const auto* quote = static_cast<const std::uint8_t*>(
          std::memchr(from, '\'', static_cast<std::size_t>(to - from)));
      if (quote == nullptr) {
        AddBytes(from, to);
        return;
      }
      AddBytes(from, quote + 1);
      from = quote + 2;
    }
  }

  // Bytes of a run: as they stand, or as 16-bit units in a wide string.
  void AddBytes(const std::uint8_t* from, const std::uint8_t* to) {
    const auto count = static_cast<std::size_t>(to - from);
    if (wide_) {
      w_.WideChars(from, count, sc_.Utf8());
    } else {
      w_.Bytes(from, count);
    }
  }

  // Character items, count codes of two bytes each, the low one first, in
  // the string's form so far: bytes while none is beyond 255, the first
  // that is making it a wide string of 16-bit units; after a byte-order
  // mark UTF-8, unless a lone surrogate made it wide.
  void AddCharacters(const std::uint8_t* codes, std::size_t count) {
    const std::uint8_t* c = codes;
    const std::uint8_t* const end = codes + 2 * count;
    if (!wide_) {
      if (sc_.Utf8()) {
        while (c != end && AddUtf8Character(c[0] | c[1] << 8)) c += 2;
      } else {
        std::uint8_t* const room = w_.Reserve(count);
        std::size_t n = 0;
        for (; c != end && c[1] == 0; c += 2) room[n++] = c[0];
        w_.Commit(n);
        // What came before are characters of the values of its bytes.
        if (c != end) Widen();
      }
      if (c == end) return;
    }
    w_.Bytes(c, static_cast<std::size_t>(end - c));
  }

  // After a byte-order mark the items are UTF-16 code units, a character
  // above U+FFFF a pair of them, and the string is written in UTF-8. A
  // surrogate that is not half of a pair has no UTF-8 form: the string then
  // becomes a wide string of its units, and false is returned for v to be
  // stored as one of them.
  bool AddUtf8Character(std::uint32_t v) {
    const bool low = v >= 0xDC00 && v <= 0xDFFF;
    if (high_surrogate_ != 0) {
      if (!low) {
        UnpairHighSurrogate();
        return false;
      }
      v = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (v - 0xDC00);
      high_surrogate_ = 0;
    } else if (v >= 0xD800 && v <= 0xDBFF) {
      high_surrogate_ = v;
      return true;
    } else if (low) {
      Widen();
      return false;
    }
    if (v >= 0x80) above_ascii_ = true;
    char* const room = reinterpret_cast<char*>(w_.Reserve(4));
    w_.Commit(static_cast<std::size_t>(EncodeUtf8(v, room) - room));
    return true;
  }

  // The string so far, bytes or UTF-8, rewritten as 16-bit units.
  void Widen() {
    w_.WidenString(string_at_, sc_.Utf8());
    wide_ = true;
  }

  // The waiting high surrogate stands alone: it goes in as a unit of its
  // own.
  void UnpairHighSurrogate() {
    Widen();
    AddWide(high_surrogate_);
    high_surrogate_ = 0;
  }

  void AddWide(std::uint32_t v) {
    std::uint8_t* p = w_.Reserve(2);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    w_.Commit(2);
  }

  // The payloads EncodeDecimal() keeps, in slots chosen by a hash of the
  // digits and the exponent.
  struct KeptDecimal {
    std::uint64_t digits;
    int exponent;
    NumberKind kind;
    bool negative;
    std::uint8_t payload[10];
  };
  static constexpr int kKeptBits = 3;
  // The line step took an "end" or an object header since it began: what
  // is open may have changed.
  bool keyword_taken_ = false;
  KeptDecimal kept_[1 << kKeptBits];
  // Bit i set: kept_[i] holds a payload.
  unsigned kept_filled_ = 0;

  TextScanner sc_;
  BinaryWriter w_;
  std::vector<SourceEntry>* const outline_;
  // Whether property lines of the commonest shapes are taken whole.
  const bool whole_lines_;
  std::vector<Open> stack_;
  // Objects and collection items begun and not yet ended.
  std::size_t open_parts_ = 0;
  // The outline entries of properties whose list or collection is open.
  std::vector<std::size_t> open_properties_;
  // The string being written: where it began, whether its characters are
  // 16-bit, whether (after a byte-order mark) one is above ASCII, and a
  // high surrogate waiting for its low one.
  std::size_t string_at_ = 0;
  bool wide_ = false;
  bool above_ascii_ = false;
  std::uint32_t high_surrogate_ = 0;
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
