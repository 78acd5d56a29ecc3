#include "formtext/convert.h"

#include <cstring>
#include <optional>
#include <vector>

#include "formtext/binary_layout.h"
#include "formtext/byte_reader.h"
#include "formtext/number_text.h"
#include "formtext/strings.h"
#include "formtext/text_writer.h"
#include "base/errors.h"

namespace vellox::formtext {

namespace {

// The input stream is taken into memory in blocks of this size.
constexpr std::size_t kReadBlock = 64 * 1024;
// Room for the text beyond its estimate, for forms of a few bytes.
constexpr std::size_t kTextSlack = 4096;
// The text bound: kBoundFloor and kBoundFactor bytes for each byte of form.
constexpr std::size_t kBoundFloor = 16u << 20;
constexpr std::size_t kBoundFactor = 64;

// The longest name: a short string.
constexpr std::size_t kMaxName = 255;
// Names up to this length are copied as one block.
constexpr std::size_t kNameBlock = 32;
// The longest text of a scalar value: an identifier of 255 bytes.
constexpr std::size_t kMaxScalarText = 255;
static_assert(kMaxScalarText >= kMaxNumberText + 1 &&
              kMaxScalarText >= kMaxDecimal &&
              kMaxScalarText >= kMaxStringLineChars + 2 &&
              kMaxName >= kNameBlock);
// An object header line besides its blanks: "inherited ", a name and ": ",
// a class name, " [", an index, "]" and CR LF.
constexpr std::size_t kMaxHeaderLine =
    10 + kMaxName + 2 + kMaxName + 2 + kMaxDecimal + 1 + 2;
// The room a value's text is started in: the longest scalar text and what
// follows it on the line (CR LF, or the ")" of a list).
constexpr std::size_t kValueRoom = kMaxScalarText + 2;
// A property line besides its blanks: name, " = ", then the value's room.
constexpr std::size_t kMaxPropertyLine = kMaxName + 3 + kValueRoom;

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
  Converter(const std::uint8_t* data, std::size_t size, OutputBuffer& out,
            const CodePage& code_page, Spelling spelling)
      : data_(data),
        size_(size),
        in_(data, size),
        out_(out),
        code_page_(code_page) {
    if (spelling == Spelling::kUtf8) utf8_.emplace(code_page);
  }

  void Run() {
    if (utf8_) {
      TextWriter w(out_);
      w.Write("\xEF\xBB\xBF");
      w.Flush();
    }
    in_.Skip(FormRootOffset(data_, size_));
    RunObject(0);
    // Whatever follows the root object is not part of the form.
  }

  // An object record at the start of the bytes, at level.
  void RunObject(std::size_t level) {
    StartObject(level);
    Complete();
  }

  // Property records up to the zero byte that ends them, at level.
  void RunProperties(std::size_t level) {
    Push(Open::kProperties, level);
    Complete();
  }

 private:
  // Steps through the open frames until none is left.
  void Complete() {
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
  }

  Frame& Top() { return stack_[depth_ - 1]; }
  void Push(Open open, std::size_t level) {
    if (depth_ == stack_.size()) GrowStack();
    stack_[depth_++] = Frame{open, false, level};
  }
  void Pop() { --depth_; }
  [[gnu::noinline]] void GrowStack() { stack_.resize(2 * stack_.size() + 16); }

  // The payload of tags 2, 3 and 4.
  static std::int64_t ReadShortInteger(ByteReader& in, std::uint8_t tag) {
    if (tag == kInt8) return in.ReadI8();
    if (tag == kInt16) return in.ReadI16();
    return in.ReadI32();
  }

  // Copies a name at p and returns its end. A short name is copied as one
  // block when the input holds that many bytes from it, so the room for a
  // name is kMaxName; what the block carries beyond the name is overwritten
  // by what follows.
  static char* CopyName(char* p, ByteView name, const std::uint8_t* end) {
    if (name.size <= kNameBlock &&
        static_cast<std::size_t>(end - name.data) >= kNameBlock) {
      std::memcpy(p, name.data, kNameBlock);
    } else if (name.size != 0) {
      std::memcpy(p, name.data, name.size);
    }
    return p + name.size;
  }

  // Reads an object record up to its properties and writes its header line:
  // "inherited Panel1: TPanel [2]", "object TForm1".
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
    TextWriter w(out_);
    char* p = w.Room(IndentRoom(level) + kMaxHeaderLine);
    p = PutIndent(p, level);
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
    w.Done(PutEndLine(p));
    w.Flush();
    Push(Open::kChildren, level);
    Push(Open::kProperties, level + 1);
  }

  // Converts properties until one opens a nested value or the list ends.
  // The reader and the writer are locals, so that their cursors stay in
  // registers: the stores into the text may alias anything, and would
  // otherwise make every read of a member cursor go back to memory.
  void StepProperties() {
    const std::size_t top = depth_ - 1;
    const std::size_t level = stack_[top].level;
    TextWriter w(out_);
    if (stack_[top].value_open) {
      w.EndLine();
      stack_[top].value_open = false;
    }
    ByteReader in = in_;
    const std::size_t line_room = IndentRoom(level) + kMaxPropertyLine;
    while (in.Peek() != 0) {
      // Name = value
      char* p = PutIndent(w.Room(line_room), level);
      const ByteView name = in.ReadShortString();
      p = CopyName(p, name, in.end());
      std::memcpy(p, " = ", 3);
      p = WriteValue(in, w, p + 3, in.ReadU8(), level);
      if (p == nullptr) {
        stack_[top].value_open = true;
        in_ = in;
        w.Flush();
        return;
      }
      w.Done(PutEndLine(p));
    }
    in.ReadU8();
    in_ = in;
    if (stack_[top].open == Open::kItemProperties)
      WriteEnd(w, level - 1, false);
    w.Flush();
    Pop();
  }

  // "end" at level, then CR LF when end_line.
  static void WriteEnd(TextWriter& w, std::size_t level, bool end_line) {
    char* p = PutIndent(w.Room(IndentRoom(level) + 5), level);
    std::memcpy(p, "end", 3);
    p += 3;
    if (end_line) p = PutEndLine(p);
    w.Done(p);
  }

  void StepChildren() {
    const std::size_t level = Top().level;
    if (in_.Peek() != 0) {
      StartObject(level + 1);
      return;
    }
    in_.ReadU8();
    TextWriter w(out_);
    WriteEnd(w, level, true);
    w.Flush();
    Pop();
  }

  // (
  //     'a'
  //     'b')
  void StepList() {
    const std::size_t level = Top().level;
    TextWriter w(out_);
    ByteReader in = in_;
    const std::size_t item_room = 2 + IndentRoom(level + 1) + kValueRoom;
    while (in.Peek() != 0) {
      char* p = PutNewLine(w.Room(item_room), level + 1);
      p = WriteValue(in, w, p, in.ReadU8(), level + 1);
      if (p == nullptr) {
        in_ = in;
        w.Flush();
        return;
      }
      w.Done(p);
    }
    in.ReadU8();
    in_ = in;
    w.Write(')');
    w.Flush();
    Pop();
  }

  // <
  //     item [1]
  //       Name = 'a'
  //     end>
  void StepCollection() {
    const std::size_t level = Top().level;
    TextWriter w(out_);
    if (in_.Peek() == 0) {
      in_.ReadU8();
      w.Write('>');
      w.Flush();
      Pop();
      return;
    }
    w.NewLine(level + 1);
    char* p = w.Room(4 + 2 + kMaxDecimal + 1 + 2);
    std::memcpy(p, "item", 4);
    p += 4;
    if (IsShortInteger(in_.Peek())) {
      const std::int64_t index = ReadShortInteger(in_, in_.ReadU8());
      std::memcpy(p, " [", 2);
      p = FormatDecimal(index, p + 2);
      *p++ = ']';
    }
    w.Done(PutEndLine(p));
    w.Flush();
    if (in_.ReadU8() != kList) throw EReadError(kInvalidPropertyValue);
    Push(Open::kItemProperties, level + 2);
  }

  // Reads the payload of tag from in and writes the value's text at p,
  // where the writer's room holds kValueRoom bytes; the text starts on a line
  // at level. Returns the text's end, with room for two more bytes after it,
  // or nullptr when a list or collection was opened on the stack, which the
  // loop completes. The values of one line are written in that room; the
  // others go out of line through the member cursor. Always inlined into
  // the two callers, so that their cursors stay in registers.
  [[gnu::always_inline]] char* WriteValue(ByteReader& in, TextWriter& w,
                                          char* p, std::uint8_t tag,
                                          std::size_t level) {
    if (IsScalar(tag)) return p + FormatScalar(in, tag, p);
    if (tag == kString) {
      const ByteView text = in.ReadShortString();
      // Most strings stay one run on their line. Spelled in UTF-8, ASCII is
      // copied in blocks and other bytes looked up one by one.
      if (!utf8_) {
        if (char* end = WriteOneRunString(text, p)) return end;
      } else if (char* end = WriteOneRunUtf8String(text, p)) {
        return end;
      } else if (char* spelled = WriteOneRunString(text, *utf8_, p)) {
        return spelled;
      }
      w.Done(p);
      w.Flush();
      WriteQuotedString(out_, text, level, code_page_, Utf8());
      w.Resume();
      return w.Room(2);
    }
    if (tag == kUtf8String) {
      // A 32-bit length always fits a size_t, and the inline read keeps the
      // reader's address from escaping the loop.
      const std::uint32_t length = in.ReadU32();
      const ByteView text = in.ReadBytes(length);
      if (char* end = WriteOneRunUtf8String(text, p)) return end;
      w.Done(p);
      w.Flush();
      WriteUtf8String(out_, text, level, code_page_, Utf8());
      w.Resume();
      return w.Room(2);
    }
    if (tag == kSet) return WriteSet(in, w, p);
    in_ = in;
    w.Done(p);
    w.Flush();
    const bool complete = WriteOtherValue(tag, level);
    w.Resume();
    in = in_;
    return complete ? w.Room(2) : nullptr;
  }

  // WriteValue for the values that take lines of their own or open a nested
  // value, reading from in_.
  [[gnu::noinline]] bool WriteOtherValue(std::uint8_t tag, std::size_t level) {
    switch (tag) {
      case kList:
      case kCollection: {
        TextWriter w(out_);
        w.Write(tag == kList ? '(' : '<');
        w.Flush();
        Push(tag == kList ? Open::kList : Open::kCollection, level);
        return false;
      }
      case kLongString: {
        const std::uint32_t length = in_.ReadU32();
        WriteQuotedString(out_, in_.ReadArray(length, 1), level, code_page_,
                          Utf8());
        return true;
      }
      case kWideString: {
        const std::uint32_t count = in_.ReadU32();
        WriteWideString(out_, in_.ReadArray(count, 2), level, code_page_,
                        Utf8());
        return true;
      }
      case kBinary: {
        const std::int32_t count = in_.ReadI32();
        ByteView bytes;
        if (count > 0) {
          bytes = in_.ReadArray(static_cast<std::uint32_t>(count), 1);
        }
        WriteHexBlock(out_, bytes, level);
        return true;
      }
      default:
        throw EReadError(kInvalidPropertyValue);
    }
  }

  // [fsBold, fsItalic] at p, which has room for "[]" and two bytes more;
  // returns the end, with room for two more bytes after it.
  [[gnu::always_inline]] static char* WriteSet(ByteReader& in, TextWriter& w,
                                               char* p) {
    *p++ = '[';
    bool first = true;
    for (ByteView name = in.ReadShortString(); name.size != 0;
         name = in.ReadShortString()) {
      // ", ", the name, "]" and two bytes more.
      w.Done(p);
      p = w.Room(2 + kMaxName + 3);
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
    // Currency is not kept: below 10^15 in magnitude its text is the
    // integer, written as fast as it could be looked up.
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
        // The value is not scaled. Below 10^15 in magnitude it has at most
        // 15 digits, which the rounding to 15 significant digits keeps, and
        // a decimal exponent of at most 15, which the fixed form takes: its
        // number text is the integer itself.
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

  const std::uint8_t* data_;
  std::size_t size_;
  ByteReader in_;
  OutputBuffer& out_;
  const CodePage& code_page_;
  // Present when the strings are spelled in UTF-8.
  std::optional<Utf8Spelling> utf8_;
  const Utf8Spelling* Utf8() const { return utf8_ ? &*utf8_ : nullptr; }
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

std::size_t FormRootOffset(const std::uint8_t* data, std::size_t size) {
  if (size < kNameOffset) throw EInvalidImage(kInvalidStreamFormat);
  // A file may be shorter than the probe; the zero-filled rest of the area
  // then ends the name, and a header cut off that way fails when the
  // reading goes past the end.
  std::uint8_t area[kHeaderArea] = {};
  std::memcpy(area, data, size < kHeaderProbe ? size : kHeaderProbe);
  if (area[0] != 0xFF || (area[1] | (area[2] << 8)) != kRcData) {
    throw EInvalidImage(kInvalidStreamFormat);
  }
  std::size_t name = 0;
  while (area[kNameOffset + name] != 0) ++name;
  // A longer name would end beyond the area, where the header cannot be
  // located.
  if (name == kMaxResourceName && size > kHeaderProbe &&
      data[kHeaderProbe] != 0) {
    throw EInvalidImage(kInvalidStreamFormat);
  }
  ByteReader in(data, size);
  in.Skip(kNameOffset + name + kHeaderTail);
  const ByteView sig = in.ReadBytes(4);
  if (std::memcmp(sig.data, kSignature, 4) != 0) {
    throw EReadError(kInvalidStreamFormat);
  }
  return in.offset();
}

void ConvertFormBytes(const std::uint8_t* data, std::size_t size,
                      OutputBuffer& form_text, const CodePage& code_page,
                      Spelling spelling) {
  Converter(data, size, form_text, code_page, spelling).Run();
}

void ConvertObjectRecord(const std::uint8_t* data, std::size_t size,
                         std::size_t level, OutputBuffer& text,
                         const CodePage& code_page, Spelling spelling) {
  Converter(data, size, text, code_page, spelling).RunObject(level);
}

void ConvertPropertyRecords(const std::uint8_t* data, std::size_t size,
                            std::size_t level, OutputBuffer& text,
                            const CodePage& code_page, Spelling spelling) {
  Converter(data, size, text, code_page, spelling).RunProperties(level);
}

std::size_t TextBound(std::size_t form_size) {
  constexpr std::size_t kLimit = OutputBuffer::kDefaultLimit;
  if (form_size > (kLimit - kBoundFloor) / kBoundFactor) return kLimit;
  return kBoundFloor + kBoundFactor * form_size;
}

void ReadWholeStream(TStream& input, OutputBuffer& bytes) {
  // What the stream says it holds is read into one block of that size and
  // one byte more, which tells without growing the block whether the stream
  // ends where it said; a large file is thus not copied again and again as
  // the block grows. A stream that does not know its size, or holds more
  // than it said, is read on in blocks of kReadBlock.
  const std::int64_t expected = input.Size() - input.Position();
  if (expected > 0 &&
      static_cast<std::uint64_t>(expected) >= OutputBuffer::kDefaultLimit) {
    throw EStreamError(kMemoryStreamOutOfMemory);
  }
  const std::size_t first_block =
      expected > 0 ? static_cast<std::size_t>(expected) + 1 : 0;
  for (;;) {
    const std::size_t got = bytes.Length();
    const OutputBuffer::Span room =
        bytes.Room(got < first_block ? first_block - got : kReadBlock);
    const std::size_t n =
        input.Read(room.begin, static_cast<std::size_t>(room.end - room.begin));
    bytes.Commit(room.begin + n);
    if (n == 0) break;
  }
}

void ConvertFormResource(TStream& input, OutputBuffer& form_text,
                         const CodePage& code_page, Spelling spelling) {
  OutputBuffer bytes;
  ReadWholeStream(input, bytes);
  // Binary data takes the most text for its size: two digits a byte, and
  // CR LF and the blanks of a few levels every 32 bytes, about 2.25 times
  // its size. The text's block is taken at that size once, with some room
  // for forms of a few bytes; a form of deeply nested or many short
  // properties may take more, and the block then grows as usual.
  const std::uint64_t estimate =
      std::uint64_t{bytes.Length()} / 4 * 9 + kTextSlack;
  form_text.ReserveHint(static_cast<std::size_t>(
      estimate < OutputBuffer::kDefaultLimit ? estimate
                                             : OutputBuffer::kDefaultLimit));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.Data());
  form_text.KeepUpTo(TextBound(bytes.Length()));
  ConvertFormBytes(data, bytes.Length(), form_text, code_page, spelling);
  if (form_text.Dropped()) {
    // A text this large comes only of a hostile form, but it fits, so it
    // is the form's text.
    form_text.Clear();
    ConvertFormBytes(data, bytes.Length(), form_text, code_page, spelling);
  }
}

}  // namespace vellox::formtext
