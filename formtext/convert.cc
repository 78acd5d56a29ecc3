#include "formtext/convert.h"

#include <cstring>
#include <vector>

#include "formtext/binary_layout.h"
#include "formtext/byte_reader.h"
#include "formtext/number_text.h"
#include "formtext/strings.h"
#include "formtext/text_writer.h"
#include "platform/errors.h"

namespace vellox::formtext {

namespace {

// The input stream is taken into memory in blocks of this size.
constexpr std::size_t kReadBlock = 64 * 1024;
// Room for the text beyond its estimate, for forms of a few bytes.
constexpr std::size_t kTextSlack = 4096;

// The longest text of a scalar value: an identifier of 255 bytes.
constexpr std::size_t kMaxScalarText = 255;
static_assert(kMaxScalarText >= kMaxNumberText + 1 &&
              kMaxScalarText >= kMaxDecimal);

// Property lines up to this level are written in place with a fixed block
// of blanks; deeper ones go the general way.
constexpr std::size_t kInPlaceLevels = 16;
constexpr char kBlanks[kInPlaceLevels * kBlanksPerLevel + 1] =
    "                                ";
// Room for such a line besides its name: blanks, " = ", value, CR LF.
constexpr std::size_t kInPlaceLine = sizeof kBlanks + 3 + kMaxScalarText + 2;
// Names up to this length are copied as one block.
constexpr std::size_t kNameBlock = 32;
// Room for the longest object header line up to kInPlaceLevels: blanks,
// "inherited ", a name and ": ", a class name and " [", an index, "]" and
// CR LF.
constexpr std::size_t kInPlaceHeader =
    sizeof kBlanks + 10 + 255 + 2 + 255 + 2 + kMaxDecimal + 1 + 2;

bool IsShortInteger(std::uint8_t tag) {
  return tag == kInt8 || tag == kInt16 || tag == kInt32;
}

// What is open at one level of nesting. Nesting is kept on an explicit
// stack rather than the call stack, so the depth of the input is limited by
// memory and the size of its text, never by the thread's stack.
enum class Open : std::uint8_t {
  kProperties,      // an object's properties, at level
  kItemProperties,  // a collection item's properties, at level
  kChildren,        // an object's child objects; the object is at level
  kList,            // a list value started at level
  kCollection,      // a collection value started at level
};

struct Frame {
  Open open;
  // For property frames: a value above this frame is still open, and its
  // property's line needs its CR LF once the value is complete.
  bool value_open;
  std::size_t level;
};

class Converter {
 public:
  Converter(const std::uint8_t* data, std::size_t size, TMemoryStream& out,
            const CodePage& code_page)
      : data_(data),
        size_(size),
        in_(data, size),
        w_(out),
        code_page_(code_page) {}

  void Run() {
    SkipHeader();
    CheckSignature();
    StartObject(0);
    while (depth_ != 0) {
      switch (Top().open) {
        case Open::kProperties:
        case Open::kItemProperties:
          StepProperties();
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
    // Whatever follows the root object is not part of the form.
  }

 private:
  Frame& Top() { return stack_[depth_ - 1]; }
  void Push(Open open, std::size_t level) {
    if (depth_ == stack_.size()) GrowStack();
    stack_[depth_++] = Frame{open, false, level};
  }
  void Pop() { --depth_; }
  [[gnu::noinline]] void GrowStack() { stack_.resize(2 * stack_.size() + 16); }

  void SkipHeader() {
    if (size_ < kNameOffset) throw EInvalidImage(kInvalidStreamFormat);
    // A file may be shorter than the probe; the zero-filled rest of the area
    // then ends the name, and a header cut off that way fails when the
    // reading goes past the end.
    std::uint8_t area[kHeaderArea] = {};
    std::memcpy(area, data_, size_ < kHeaderProbe ? size_ : kHeaderProbe);
    if (area[0] != 0xFF || (area[1] | (area[2] << 8)) != kRcData) {
      throw EInvalidImage(kInvalidStreamFormat);
    }
    std::size_t name = 0;
    while (area[kNameOffset + name] != 0) ++name;
    // A longer name would end beyond the area, where the header cannot be
    // located.
    if (name == kMaxResourceName && size_ > kHeaderProbe &&
        data_[kHeaderProbe] != 0) {
      throw EInvalidImage(kInvalidStreamFormat);
    }
    in_.Skip(kNameOffset + name + kHeaderTail);
  }

  void CheckSignature() {
    ByteView sig = in_.ReadBytes(4);
    if (std::memcmp(sig.data, kSignature, 4) != 0) {
      throw EReadError(kInvalidStreamFormat);
    }
  }

  // The payload of tags 2, 3 and 4.
  static std::int64_t ReadShortInteger(ByteReader& in, std::uint8_t tag) {
    if (tag == kInt8) return in.ReadI8();
    if (tag == kInt16) return in.ReadI16();
    return in.ReadI32();
  }

  // Reads an object record up to its properties and writes its header line,
  // e.g. "inherited Panel1: TPanel [2]".
  void StartObject(std::size_t level) {
    ByteReader in = in_;
    std::uint8_t flags = 0;
    if ((in.Peek() & kPrefixMask) == kPrefixMask) {
      flags = in.ReadU8() & ~kPrefixMask;
    }
    std::int64_t position = 0;
    if (flags & kFlagChildPosition) {
      std::uint8_t tag = in.ReadU8();
      if (!IsShortInteger(tag)) throw EReadError(kInvalidPropertyValue);
      position = ReadShortInteger(in, tag);
    }
    const ByteView class_name = in.ReadShortString();
    const ByteView name = in.ReadShortString();
    in_ = in;

    // Each keyword sits in a block of the longest one's size, so that it
    // can be copied as a whole block.
    static constexpr char kInherited[11] = "inherited ";
    static constexpr char kInline[11] = "inline ";
    static constexpr char kObject[11] = "object ";
    const std::string_view keyword =
        flags & kFlagInherited ? std::string_view(kInherited, 10)
        : flags & kFlagInline  ? std::string_view(kInline, 7)
                               : std::string_view(kObject, 7);
    // Up to kInPlaceLevels the line is written in place, when the text has
    // room for the longest header.
    char* p =
        level <= kInPlaceLevels ? w_.ReserveUpTo(kInPlaceHeader) : nullptr;
    if (p != nullptr) {
      char* const start = p;
      std::memcpy(p, kBlanks, kInPlaceLevels * kBlanksPerLevel);
      p += level * kBlanksPerLevel;
      std::memcpy(p, keyword.data(), 10);
      p += keyword.size();
      p = CopyName(p, name, in.end());
      if (name.size != 0) {
        std::memcpy(p, ": ", 2);
        p += 2;
      }
      p = CopyName(p, class_name, in.end());
      if (flags & kFlagChildPosition) {
        std::memcpy(p, " [", 2);
        p = FormatDecimal(position, p + 2);
        *p++ = ']';
      }
      p[0] = '\r';
      p[1] = '\n';
      w_.Commit(static_cast<std::size_t>(p + 2 - start));
    } else {
      const std::string_view separator =
          name.size != 0 ? std::string_view(": ") : std::string_view();
      if (flags & kFlagChildPosition) {
        char digits[kMaxDecimal];
        const std::string_view index(
            digits,
            static_cast<std::size_t>(FormatDecimal(position, digits) - digits));
        w_.WriteIndented(level,
                         {keyword, AsText(name), separator, AsText(class_name),
                          " [", index, "]"},
                         true);
      } else {
        w_.WriteIndented(level,
                         {keyword, AsText(name), separator, AsText(class_name)},
                         true);
      }
    }
    Push(Open::kChildren, level);
    Push(Open::kProperties, level + 1);
  }

  // Copies a name at p and returns its end. A short name is copied as one
  // block when the input holds that many bytes from it; what the block
  // carries beyond the name is overwritten by what follows.
  static char* CopyName(char* p, ByteView name, const std::uint8_t* end) {
    if (name.size <= kNameBlock &&
        static_cast<std::size_t>(end - name.data) >= kNameBlock) {
      std::memcpy(p, name.data, kNameBlock);
    } else {
      std::memcpy(p, name.data, name.size);
    }
    return p + name.size;
  }

  // Converts properties until one opens a nested value or the list ends.
  void StepProperties() {
    const std::size_t top = depth_ - 1;
    const std::size_t level = stack_[top].level;
    if (stack_[top].value_open) {
      w_.EndLine();
      stack_[top].value_open = false;
    }
    for (;;) {
      if (level <= kInPlaceLevels) WriteSimpleProperties(level);
      if (in_.Peek() == 0) break;
      const ByteView name = in_.ReadShortString();
      const std::uint8_t tag = in_.ReadU8();
      if (IsScalar(tag)) {
        char value[kMaxScalarText];
        const std::size_t n = FormatScalar(in_, tag, value);
        w_.WriteIndented(level, {AsText(name), " = ", {value, n}}, true);
        continue;
      }
      w_.WriteIndented(level, {AsText(name), " = "}, false);
      if (!StartValue(tag, level)) {
        stack_[top].value_open = true;
        return;
      }
      w_.EndLine();
    }
    in_.ReadU8();
    if (stack_[top].open == Open::kItemProperties) WriteEnd(level - 1, false);
    Pop();
  }

  // Most properties hold one short value: a scalar, a set, or a string that
  // stays one run on its line. Their lines are written in place, as long as
  // the text has room for the longest such line, by a loop that keeps both
  // cursors in locals: the stores into the text may alias anything, and
  // would otherwise make every read of a member cursor go back to memory.
  // Returns at the end of the properties, at a value that takes the general
  // way, or when the text must grow; what was converted is then committed.
  // A read past the end raises the error the general way would, before
  // anything of the unfinished run is committed.
  void WriteSimpleProperties(std::size_t level) {
    ByteReader in = in_;
    char* const tail = w_.Tail();
    char* const room_end = tail + w_.Spare();
    char* p = tail;
    const std::size_t indent = level * kBlanksPerLevel;
    while (in.remaining() != 0) {
      const std::size_t name_size = in.Peek();
      if (name_size == 0 ||
          static_cast<std::size_t>(room_end - p) < kInPlaceLine + name_size) {
        break;
      }
      const ByteReader at_property = in;
      char* const line = p;
      const ByteView name = in.ReadShortString();
      const std::uint8_t tag = in.ReadU8();
      // Blanks and names are copied in whole blocks; what a block carries
      // beyond the piece is overwritten by the next one.
      std::memcpy(p, kBlanks, kInPlaceLevels * kBlanksPerLevel);
      p += indent;
      p = CopyName(p, name, in.end());
      std::memcpy(p, " = ", 3);
      p += 3;
      if (IsScalar(tag)) {
        p += FormatScalar(in, tag, p);
      } else if (tag == kString) {
        p = WriteOneRunString(in.ReadShortString(), p);
      } else if (tag == kUtf8String) {
        // A 32-bit length always fits a size_t, and the inline read keeps
        // the reader's address from escaping the loop.
        const std::uint32_t length = in.ReadU32();
        p = WriteOneRunUtf8String(in.ReadBytes(length), p);
      } else if (tag == kSet) {
        p = WriteSimpleSet(in, p, room_end);
      } else {
        p = nullptr;
      }
      if (p == nullptr) {
        in = at_property;
        p = line;
        break;
      }
      p[0] = '\r';
      p[1] = '\n';
      p += 2;
    }
    in_ = in;
    w_.Commit(static_cast<std::size_t>(p - tail));
  }

  // [fsBold, fsItalic] at p, while the text has room for each name with
  // what may follow it; nullptr when it has not.
  [[gnu::always_inline]] static char* WriteSimpleSet(ByteReader& in, char* p,
                                                     char* room_end) {
    *p++ = '[';
    bool first = true;
    for (ByteView name = in.ReadShortString(); name.size != 0;
         name = in.ReadShortString()) {
      // ", ", the name or its block, "]" and CR LF.
      if (static_cast<std::size_t>(room_end - p) < kNameBlock + name.size + 5) {
        return nullptr;
      }
      if (!first) {
        std::memcpy(p, ", ", 2);
        p += 2;
      }
      p = CopyName(p, name, in.end());
      first = false;
    }
    *p++ = ']';
    return p;
  }

  // "end" at level, then CR LF when end_line, as one append. Where the
  // text cannot take that much more, the pieces go one by one, so that the
  // text holds what fitted when the limit is reached.
  void WriteEnd(std::size_t level, bool end_line) {
    const std::size_t size = level * kBlanksPerLevel + 3 + (end_line ? 2 : 0);
    if (w_.ReserveUpTo(size) != nullptr) {
      w_.WriteIndented(level, {"end"}, end_line);
      return;
    }
    w_.Indent(level);
    w_.Write("end");
    if (end_line) w_.EndLine();
  }

  void StepChildren() {
    const std::size_t level = Top().level;
    if (in_.Peek() != 0) {
      StartObject(level + 1);
      return;
    }
    in_.ReadU8();
    WriteEnd(level, true);
    Pop();
  }

  // (
  //     'a'
  //     'b')
  void StepList() {
    const std::size_t level = Top().level;
    while (in_.Peek() != 0) {
      w_.NewLine(level + 1);
      if (!StartValue(in_.ReadU8(), level + 1)) return;
    }
    in_.ReadU8();
    w_.Write(')');
    Pop();
  }

  // <
  //     item [1]
  //       Name = 'a'
  //     end>
  void StepCollection() {
    const std::size_t level = Top().level;
    if (in_.Peek() == 0) {
      in_.ReadU8();
      w_.Write('>');
      Pop();
      return;
    }
    w_.NewLine(level + 1);
    w_.Write("item");
    if (IsShortInteger(in_.Peek())) {
      std::int64_t index = ReadShortInteger(in_, in_.ReadU8());
      w_.Write(" [");
      w_.WriteDecimal(index);
      w_.Write(']');
    }
    w_.EndLine();
    if (in_.ReadU8() != kList) throw EReadError(kInvalidPropertyValue);
    Push(Open::kItemProperties, level + 2);
  }

  // Writes the number text of value and the kind's suffix at out, which
  // has room for kMaxNumberText + 1 bytes; returns the count.
  static std::size_t FormatNumber(const Extended& value, char suffix,
                                  char* out) {
    std::size_t n = FormatNumberText(value, out);
    if (suffix != 0) out[n++] = suffix;
    return n;
  }

  // The values whose text is one piece of at most kMaxScalarText bytes.
  static bool IsScalar(std::uint8_t tag) {
    switch (tag) {
      case kNull:
      case kInt8:
      case kInt16:
      case kInt32:
      case kInt64:
      case kExtended:
      case kSingle:
      case kCurrency:
      case kDate:
      case kIdent:
      case kFalse:
      case kTrue:
      case kNil:
        return true;
      default:
        return false;
    }
  }

  // Reads the payload of a scalar tag from in and writes its text at out;
  // returns the count. Always inlined, so that the loop of simple properties
  // keeps its reader in registers rather than handing out its address.
  [[gnu::always_inline]] std::size_t FormatScalar(ByteReader& in,
                                                  std::uint8_t tag, char* out) {
    switch (tag) {
      case kNull:
        return Put(out, "Null");
      case kInt8:
      case kInt16:
      case kInt32:
        return static_cast<std::size_t>(
            FormatDecimal(ReadShortInteger(in, tag), out) - out);
      case kInt64:
        return static_cast<std::size_t>(FormatDecimal(in.ReadI64(), out) - out);
      case kExtended:
      case kSingle:
      case kCurrency:
      case kDate:
        return FormatFloat(tag, in.ReadBytes(FloatSize(tag)).data, out);
      case kIdent: {
        // out has room for kMaxScalarText bytes, more than a name block.
        const ByteView ident = in.ReadShortString();
        return static_cast<std::size_t>(CopyName(out, ident, in.end()) - out);
      }
      case kFalse:
        return Put(out, "False");
      case kTrue:
        return Put(out, "True");
      default:  // kNil
        return Put(out, "nil");
    }
  }

  // The payload size of a number kind.
  static std::size_t FloatSize(std::uint8_t tag) {
    return tag == kExtended ? 10 : tag == kSingle ? 4 : 8;
  }

  // The number kinds, from their payload, kept out of line so that the
  // integers, names and constants that make up most properties take a short
  // path. A form repeats the same few numbers (a scale, a step, a date) on
  // control after control, so the text of recent ones is kept, by kind and
  // payload; out has room for a whole kept text, and what a copy of one
  // carries beyond the text is overwritten by what follows.
  [[gnu::noinline]] std::size_t FormatFloat(std::uint8_t tag,
                                            const std::uint8_t* payload,
                                            char* out) {
    // Currency below 10^15 is written as fast as it could be looked up.
    if (tag == kCurrency) return FormatNumberOf(tag, payload, out);
    const std::size_t size = FloatSize(tag);
    ByteReader in(payload, size);
    const std::uint64_t low = size == 4 ? in.ReadU32() : in.ReadU64();
    const std::uint16_t high = size == 10 ? in.ReadU16() : 0;
    // The slot follows the first bytes alone, so that numbers of another
    // kind or exponent with the same bytes meet in one slot.
    NumberMemo& memo = memo_[(low * 0x9E3779B97F4A7C15u) >> (64 - kMemoBits)];
    if (memo.tag == tag && memo.low == low && memo.high == high) {
      std::memcpy(out, memo.text, sizeof memo.text);
      return memo.size;
    }
    const std::size_t n = FormatNumberOf(tag, payload, out);
    memo.tag = tag;
    memo.low = low;
    memo.high = high;
    memo.size = static_cast<std::uint8_t>(n);
    std::memcpy(memo.text, out, sizeof memo.text);
    return n;
  }

  static std::size_t FormatNumberOf(std::uint8_t tag,
                                    const std::uint8_t* payload, char* out) {
    ByteReader in(payload, FloatSize(tag));
    switch (tag) {
      case kExtended:
        return FormatNumber(DecodeExtended(payload), 0, out);
      case kSingle:
        return FormatNumber(ExtendedFromSingle(in.ReadU32()), 's', out);
      case kCurrency: {
        // The value is not scaled, so below 10^15 its number text is the
        // integer itself, every digit kept and no exponent.
        constexpr std::int64_t kExactBound = 1000000000000000;
        const std::int64_t value = in.ReadI64();
        if (value > -kExactBound && value < kExactBound) {
          char* end = FormatDecimal(value, out);
          *end++ = 'c';
          return static_cast<std::size_t>(end - out);
        }
        return FormatNumber(ExtendedFromInt64(value), 'c', out);
      }
      default:  // kDate
        return FormatNumber(ExtendedFromDouble(in.ReadU64()), 'd', out);
    }
  }

  static std::size_t Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return text.size();
  }

  // Writes the value of tag, which starts on a line at level. A list or
  // collection is opened on the stack and false returned; the loop
  // completes it.
  bool StartValue(std::uint8_t tag, std::size_t level) {
    if (IsScalar(tag)) {
      char text[kMaxScalarText];
      const std::size_t n = FormatScalar(in_, tag, text);
      w_.Write(std::string_view(text, n));
      return true;
    }
    switch (tag) {
      case kList:
        w_.Write('(');
        Push(Open::kList, level);
        return false;
      case kString: {
        const ByteView text = in_.ReadShortString();
        // Most strings stay one run on their line, as in a list of lines.
        if (char* room = w_.ReserveUpTo(kMaxStringLineChars + 2)) {
          if (char* end = WriteOneRunString(text, room)) {
            w_.Commit(static_cast<std::size_t>(end - room));
            return true;
          }
        }
        WriteQuotedString(w_, text, level, code_page_);
        return true;
      }
      case kLongString: {
        std::uint32_t length = in_.ReadU32();
        WriteQuotedString(w_, in_.ReadArray(length, 1), level, code_page_);
        return true;
      }
      case kWideString: {
        std::uint32_t count = in_.ReadU32();
        WriteWideString(w_, in_.ReadArray(count, 2), level, code_page_);
        return true;
      }
      case kUtf8String: {
        std::uint32_t length = in_.ReadU32();
        WriteUtf8String(w_, in_.ReadArray(length, 1), level, code_page_);
        return true;
      }
      case kBinary: {
        std::int32_t count = in_.ReadI32();
        ByteView bytes;
        if (count > 0)
          bytes = in_.ReadArray(static_cast<std::uint32_t>(count), 1);
        WriteHexBlock(w_, bytes, level);
        return true;
      }
      case kSet: {
        // [fsBold, fsItalic]
        w_.Write('[');
        bool first = true;
        for (ByteView name = in_.ReadShortString(); name.size != 0;
             name = in_.ReadShortString()) {
          if (!first) w_.Write(", ");
          w_.Write(AsText(name));
          first = false;
        }
        w_.Write(']');
        return true;
      }
      case kCollection:
        w_.Write('<');
        Push(Open::kCollection, level);
        return false;
      default:
        throw EReadError(kInvalidPropertyValue);
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  ByteReader in_;
  TextWriter w_;
  const CodePage& code_page_;
  // The open frames are stack_[0, depth_); the vector only ever grows, and
  // its growth is out of line, so that a push is a store.
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;
  // The number texts kept by FormatFloat, in slots chosen by a hash of the
  // payload's first bytes; a slot of tag 0 holds nothing.
  struct NumberMemo {
    std::uint64_t low = 0;   // the payload's first eight bytes, or four
    std::uint16_t high = 0;  // an extended value's last two
    std::uint8_t tag = 0;
    std::uint8_t size = 0;
    char text[kMaxNumberText + 1];
  };
  static constexpr int kMemoBits = 4;
  NumberMemo memo_[1 << kMemoBits];
};

}  // namespace

void ConvertFormBytes(const std::uint8_t* data, std::size_t size,
                      TMemoryStream& form_text, const CodePage& code_page) {
  Converter(data, size, form_text, code_page).Run();
}

void ConvertFormResource(TStream& input, TMemoryStream& form_text,
                         const CodePage& code_page) {
  TMemoryStream bytes;
  // What the stream says it holds is read into one block of that size, so a
  // large file is not copied again and again as the block grows. A stream
  // beyond the memory stream's limit fails on that first block.
  const std::int64_t expected = input.Size() - input.Position();
  bool at_end = false;
  if (expected > 0) {
    const std::size_t want =
        static_cast<std::uint64_t>(expected) > TMemoryStream::kDefaultLimit
            ? TMemoryStream::kDefaultLimit + 1
            : static_cast<std::size_t>(expected);
    char* block = bytes.Reserve(want);
    std::size_t got = 0;
    while (got < want) {
      const std::size_t n = input.Read(block + got, want - got);
      if (n == 0) {
        at_end = true;
        break;
      }
      got += n;
    }
    bytes.Commit(got);
    // One byte tells whether the stream ends where it said, without growing
    // the block when it does.
    char next;
    if (!at_end) {
      if (input.Read(&next, 1) == 0) {
        at_end = true;
      } else {
        bytes.Append(next);
      }
    }
  }
  // A stream that does not know its size, or holds more than it said.
  while (!at_end) {
    char* block = bytes.Reserve(kReadBlock);
    const std::size_t n = input.Read(block, kReadBlock);
    bytes.Commit(n);
    at_end = n == 0;
  }
  // The text of a form is about twice its size (a hex digit pair for every
  // byte of binary data, a line of a few dozen characters for every few
  // bytes of a property), so its buffer is taken at that size once.
  const std::uint64_t estimate =
      std::uint64_t{bytes.Length()} / 4 * 9 + kTextSlack;
  form_text.ReserveHint(static_cast<std::size_t>(
      estimate < TMemoryStream::kDefaultLimit ? estimate
                                              : TMemoryStream::kDefaultLimit));
  ConvertFormBytes(reinterpret_cast<const std::uint8_t*>(bytes.Data()),
                   bytes.Length(), form_text, code_page);
}

}  // namespace vellox::formtext
