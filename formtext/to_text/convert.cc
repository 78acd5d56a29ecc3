#include "formtext/to_text/convert.h"

#include <cstring>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "formtext/binary/binary_layout.h"
#include "formtext/binary/byte_reader.h"
#include "formtext/binary/value_grammar.h"
#include "formtext/notation.h"
#include "formtext/to_text/number_text.h"
#include "formtext/to_text/strings.h"
#include "formtext/to_text/text_writer.h"
#include "formtext/utf8.h"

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
    10 + kMaxName + 2 + kMaxName + 2 + kMaxDecimal + 1 + kEndLineRoom;
// The room a value's text is started in: the longest scalar text and what
// follows it on the line (CR LF, or the ")" of a list).
constexpr std::size_t kValueRoom = kMaxScalarText + kEndLineRoom;
// A property line besides its blanks: name, " = ", then the value's room.
constexpr std::size_t kMaxPropertyLine = kMaxName + 3 + kValueRoom;

// Copies the name of n bytes at name to p and returns its end. The window
// holds a whole block after a name, so a short one is copied as one block
// of 16 or 32 bytes; what the block carries beyond the name is overwritten
// by what follows, and the room for a name is kMaxName.
char* CopyName(char* p, const std::uint8_t* name, std::size_t n) {
  if (n <= kNameBlock / 2) {
    std::memcpy(p, name, kNameBlock / 2);
  } else if (n <= kNameBlock) {
    std::memcpy(p, name, kNameBlock);
  } else {
    std::memcpy(p, name, n);
  }
  return p + n;
}

// " = " at p, as one block of four bytes; returns its end.
char* PutEquals(char* p) {
  std::memcpy(p, " =  ", 4);
  return p + 3;
}

// What is open at one level of nesting. Nesting is kept on an explicit
// stack rather than the call stack, so the depth of the input is limited by
// memory and the size of its text, never by the thread's stack.
enum class Open : std::uint8_t {
  kProperties,        // an object's properties at level, then its children
  kChildren,          // an object's child objects; the object is at level
  kItemProperties,    // a collection item's properties, at level
  kRecordProperties,  // property records alone, at level
  kList,              // a list value started at level
  kCollection,        // a collection value started at level
};

struct Frame {
  Open open;
  // For property frames: a value above this frame is still open, and its
  // property's line needs its CR LF once the value is complete.
  bool value_open;
  std::size_t level;
};

// The records are read through a RecordInput: each record (an object's
// header, a property, a list's value, a set's element) starts at a window
// check, and what a record reads beyond the input is caught at the next
// check, or verified before the text is flushed or a value is handed to
// code that reads on its own. The text of records not verified yet stays in
// the writer's room, from which only a Flush() or a refill at a record's
// start takes it into the text.
class Converter {
 public:
  Converter(const std::uint8_t* data, std::size_t size, OutputBuffer& out,
            const CodePage& code_page, Spelling spelling)
      : data_(data),
        size_(size),
        input_(data, size),
        q_(data),
        out_(out),
        code_page_(code_page) {
    if (spelling == Spelling::kUtf8) utf8_.emplace(code_page);
  }

  void Run() {
    if (utf8_) {
      TextWriter w(out_);
      w.Write(kUtf8ByteOrderMark);
      w.Flush();
    }
    q_ += FormRootOffset(data_, size_);
    RunObject(0);
    // Whatever follows the root object is not part of the form.
  }

  // An object record at the start of the bytes, at level.
  void RunObject(std::size_t level) {
    TextWriter w(out_);
    q_ = StartObject(input_.Window(q_), w, level);
    input_.Verify(q_);
    w.Flush();
    Complete();
  }

  // Property records up to the zero byte that ends them, at level.
  void RunProperties(std::size_t level) {
    Push(Open::kRecordProperties, level);
    Complete();
  }

 private:
  // The number texts kept by PutNumber, in slots chosen by a hash of the
  // payload's first bytes; a slot of tag 0 holds nothing.
  struct NumberMemo {
    std::uint64_t low = 0;   // the payload's first eight bytes, or four
    std::uint16_t high = 0;  // an extended value's last two
    std::uint8_t tag = 0;
    std::uint8_t size = 0;
    char text[kMaxNumberText + 1];
  };
  static constexpr int kMemoBits = 4;

  // Steps through the open frames until none is left.
  void Complete() {
    while (depth_ != 0) {
      switch (Top().open) {
        case Open::kList:
          StepList();
          break;
        case Open::kCollection:
          StepCollection();
          break;
        default:
          StepRecords();
          break;
      }
    }
  }

  Frame& Top() { return frames_[depth_ - 1]; }
  void Push(Open open, std::size_t level) {
    if (depth_ == capacity_) GrowStack();
    frames_[depth_++] = Frame{open, false, level};
  }
  void Pop() { --depth_; }
  [[gnu::noinline]] void GrowStack() {
    stack_.resize(2 * stack_.size() + 16);
    frames_ = stack_.data();
    capacity_ = stack_.size();
  }

  // Reads an object record at q, a window's start, up to its properties,
  // writes its header line ("inherited Panel1: TPanel [2]", "object
  // TForm1") and opens its properties; returns where they start.
  [[gnu::always_inline]] const std::uint8_t* StartObject(
      const std::uint8_t* q, TextWriter& w, std::size_t level) {
    ObjectHeader h;
    q = ReadObjectHeader(input_, q, h);
    const std::uint8_t flags = h.flags;

    // Each keyword sits in a block of the longest one's size, so that it
    // can be copied as a whole block.
    static constexpr char kInherited[11] = "inherited ";
    static constexpr char kInline[11] = "inline ";
    static constexpr char kObject[11] = "object ";
    const std::string_view keyword =
        flags & kFlagInherited ? std::string_view(kInherited, 10)
        : flags & kFlagInline  ? std::string_view(kInline, 7)
                               : std::string_view(kObject, 7);
    char* p = PutIndent(w.Room(IndentRoom(level) + kMaxHeaderLine), level);
    std::memcpy(p, keyword.data(), 10);
    p = CopyName(p + keyword.size(), h.name.data, h.name.size);
    if (h.name.size != 0) {
      std::memcpy(p, ": ", 2);
      p += 2;
    }
    p = CopyName(p, h.class_name.data, h.class_name.size);
    if (flags & kFlagChildPosition) {
      std::memcpy(p, " [", 2);
      p = FormatDecimal(h.position, p + 2);
      *p++ = ']';
    }
    w.Done(PutEndLine(p));
    Push(Open::kProperties, level + 1);
    return q;
  }

  // Converts the records of objects, their properties and children, and of
  // an item's properties, until a property opens a nested value, an item's
  // properties end or no object is left open. The reader's and the writer's
  // cursors are locals, so that they stay in registers: the stores into the
  // text may alias anything, and would otherwise make every read of a
  // member cursor go back to memory.
  void StepRecords() {
    TextWriter w(out_);
    const std::uint8_t* q = q_;
    if (Top().value_open) {
      w.EndLine();
      Top().value_open = false;
    }
    for (;;) {
      const std::size_t top = depth_ - 1;
      const std::size_t level = frames_[top].level;
      if (frames_[top].open == Open::kChildren) {
        q = input_.Window(q);
        if (*q != 0) {
          q = StartObject(q, w, level + 1);
          continue;
        }
        ++q;
        WriteEnd(w, level, true);
        Pop();
        // An object's parent is an object, unless it is the first one.
        if (depth_ == 0) break;
        continue;
      }
      // Name = value
      const std::size_t line_room = IndentRoom(level) + kMaxPropertyLine;
      const char* fits = w.Fits(line_room);
      // Where a line's blanks fit one 16-byte block, a name that fits one
      // too is copied as a block over the blanks' end, so that one test of
      // the name's size covers both; deeper lines test against 0 and take
      // the general copies.
      const std::size_t block_name =
          level * kBlanksPerLevel <= kNameBlock / 2 ? kNameBlock / 2 : 0;
      for (;;) {
        q = input_.Window(q);
        const std::size_t name_size = *q;
        if (name_size == 0) break;
        char* p = w.Room(line_room, fits);
        if (name_size <= block_name) {
          std::memcpy(p, kBlankBlock, kNameBlock / 2);
          p += level * kBlanksPerLevel;
          std::memcpy(p, q + 1, kNameBlock / 2);
          p += name_size;
        } else {
          p = CopyName(PutIndent(p, level), q + 1, name_size);
        }
        p = PutEquals(p);
        const std::uint8_t tag = q[1 + name_size];
        q += 2 + name_size;
        p = WriteValue(q, w, p, tag, level, line_room, fits);
        if (p == nullptr) {
          frames_[top].value_open = true;
          q_ = q;
          w.Flush();
          return;
        }
        w.Done(PutEndLine(p));
      }
      ++q;
      // The lines so far go into the text as one piece, as the lines of
      // the children will, so that near the text's limit what fits is
      // kept.
      w.Flush();
      w.Resume();
      const Open open = frames_[top].open;
      if (open == Open::kProperties) {
        frames_[top].open = Open::kChildren;
        frames_[top].level = level - 1;
        continue;
      }
      if (open == Open::kItemProperties) WriteEnd(w, level - 1, false);
      Pop();
      break;
    }
    q_ = q;
    w.Flush();
  }

  // "end" at level, then CR LF when end_line.
  static void WriteEnd(TextWriter& w, std::size_t level, bool end_line) {
    char* p = PutIndent(w.Room(IndentRoom(level) + 3 + kEndLineRoom), level);
    std::memcpy(p, "end", 3);
    p += 3;
    if (end_line) p = PutEndLine(p);
    w.Done(p);
  }

  // (
  //     'a'
  //     'b')
  void StepList() {
    const std::size_t level = Top().level;
    TextWriter w(out_);
    const std::uint8_t* q = q_;
    const std::size_t item_room = 2 + IndentRoom(level + 1) + kValueRoom;
    const char* fits = w.Fits(item_room);
    for (;;) {
      q = input_.Window(q);
      const std::uint8_t tag = *q++;
      if (tag == 0) break;
      char* p = PutNewLine(w.Room(item_room, fits), level + 1);
      p = WriteValue(q, w, p, tag, level + 1, item_room, fits);
      if (p == nullptr) {
        q_ = q;
        w.Flush();
        return;
      }
      w.Done(p);
    }
    q_ = q;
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
    const std::uint8_t* q = input_.Window(q_);
    if (*q == 0) {
      q_ = q + 1;
      w.Write('>');
      w.Flush();
      Pop();
      return;
    }
    w.NewLine(level + 1);
    char* p = w.Room(4 + 2 + kMaxDecimal + 1 + kEndLineRoom);
    std::memcpy(p, "item", 4);
    p += 4;
    bool indexed;
    std::int64_t index;
    q = TakeItemIndex(q, indexed, index);
    if (indexed) {
      std::memcpy(p, " [", 2);
      p = FormatDecimal(index, p + 2);
      *p++ = ']';
    }
    w.Done(PutEndLine(p));
    input_.Verify(q);
    w.Flush();
    q = input_.Window(q);
    if (*q++ != kItemTag) ThrowInvalidValueAt(input_, q);
    q_ = q;
    Push(Open::kItemProperties, level + 2);
  }

  // Hands the text over to code that writes into the buffer itself or
  // reads the input on its own: what was read up to q is verified, and the
  // text up to p goes into the buffer.
  void HandOver(const std::uint8_t* q, TextWriter& w, char* p) {
    input_.Verify(q);
    w.Done(p);
    w.Flush();
  }

  // Reads the payload of tag at q, a record in the window, and writes the
  // value's text at p, where the writer's room holds kValueRoom bytes; the
  // text starts on a line at level. Returns the text's end, with room for
  // kEndLineRoom more bytes after it, or nullptr when a list or collection
  // was opened on the stack, which the loop completes. A value that fits
  // on its line is written in that room; one that takes lines of its own
  // is written out of line, and fits then tells again where the room of
  // the caller's loop, room bytes, ends. Always inlined into the two
  // callers, so that their cursors stay in registers rather than handing
  // out their addresses.
  [[gnu::always_inline]] char* WriteValue(const std::uint8_t*& q,
                                          TextWriter& w, char* p,
                                          std::uint8_t tag, std::size_t level,
                                          std::size_t room,
                                          const char*& fits) {
    switch (tag) {
      case kNull:
        return Put(p, "Null");
      case kInt8:
        return FormatDecimal(
            static_cast<std::int8_t>(*TakeFixedPayload<kInt8>(q)), p);
      case kInt16:
        return FormatDecimal(
            static_cast<std::int16_t>(LoadLe16(TakeFixedPayload<kInt16>(q))),
            p);
      case kInt32:
        return FormatDecimal(
            static_cast<std::int32_t>(LoadLe32(TakeFixedPayload<kInt32>(q))),
            p);
      case kInt64:
        return FormatDecimal(
            static_cast<std::int64_t>(LoadLe64(TakeFixedPayload<kInt64>(q))),
            p);
      case kExtended: {
        const std::uint8_t* const payload = TakeFixedPayload<kExtended>(q);
        return PutNumber(kExtended, LoadLe64(payload), LoadLe16(payload + 8),
                         payload, p);
      }
      case kSingle: {
        const std::uint8_t* const payload = TakeFixedPayload<kSingle>(q);
        return PutNumber(kSingle, LoadLe32(payload), 0, payload, p);
      }
      case kDate: {
        const std::uint8_t* const payload = TakeFixedPayload<kDate>(q);
        return PutNumber(kDate, LoadLe64(payload), 0, payload, p);
      }
      case kCurrency:
        return p + FormatNumberOf(kCurrency, TakeFixedPayload<kCurrency>(q), p);
      case kIdent: {
        // p has room for kMaxScalarText bytes, more than a name block.
        const ByteView name = ShortStringAt(q);
        q = AfterShortString(q);
        return CopyName(p, name.data, name.size);
      }
      case kFalse:
        return Put(p, "False");
      case kTrue:
        return Put(p, "True");
      case kNil:
        return Put(p, "nil");
      case kString: {
        // The view is made again from the record for each use, which lets
        // the loop keep no more of it in registers than the one-run copy
        // needs.
        const std::uint8_t* const s = q;
        q = AfterShortString(s);
        // Most strings stay one run on their line. Spelled in UTF-8, ASCII
        // is copied in blocks and other bytes looked up one by one.
        if (!utf8_) {
          if (char* end = WriteOneRunString({s + 1, *s}, p)) return end;
        } else if (char* end = WriteOneRunUtf8String({s + 1, *s}, p)) {
          return end;
        } else if (char* spelled =
                       WriteOneRunString({s + 1, *s}, *utf8_, p)) {
          return spelled;
        }
        WriteStringLines(s, p, level);
        return Resume(w, room, fits);
      }
      case kUtf8String: {
        const ByteView text = TakeCountedPayload(input_, q, kUtf8String);
        if (char* end = WriteOneRunUtf8String(text, p)) return end;
        HandOver(q, w, p);
        WriteUtf8String(out_, text, level, code_page_, Utf8());
        return Resume(w, room, fits);
      }
      case kSet:
        return WriteSet(q, w, p, room, fits);
      default: {
        HandOver(q, w, p);
        q_ = q;
        const bool complete = WriteOtherValue(tag, level);
        q = q_;
        char* end = Resume(w, room, fits);
        return complete ? end : nullptr;
      }
    }
  }

  // The short string whose record is at s, where the one-run layout does
  // not hold, after the text up to p, which is flushed once what was read up
  // to the string's end is verified. Out of line and from the record alone,
  // for the same reason.
  [[gnu::noinline]] void WriteStringLines(const std::uint8_t* s, char* p,
                                          std::size_t level) {
    const ByteView text{s + 1, *s};
    input_.Verify(text.data + text.size);
    out_.Commit(p);
    WriteQuotedString(out_, text, level, code_page_, Utf8());
  }

  // WriteValue for the values that take lines of their own or open a nested
  // value, reading from q_.
  [[gnu::noinline]] bool WriteOtherValue(std::uint8_t tag, std::size_t level) {
    ByteReader in = input_.From(q_);
    switch (tag) {
      case kList:
      case kCollection: {
        TextWriter w(out_);
        w.Write(tag == kList ? '(' : '<');
        w.Flush();
        Push(tag == kList ? Open::kList : Open::kCollection, level);
        return false;
      }
      case kLongString:
        WriteQuotedString(out_, ReadCountedPayload(in, kLongString), level,
                          code_page_, Utf8());
        break;
      case kWideString:
        WriteWideString(out_, ReadCountedPayload(in, kWideString), level,
                        code_page_, Utf8());
        break;
      case kBinary:
        WriteHexBlock(out_, ReadCountedPayload(in, kBinary), level);
        break;
      default:
        throw EReadError(kInvalidPropertyValue);
    }
    q_ = in.next();
    return true;
  }

  // The writer after code that wrote into the buffer itself, with fits
  // renewed for pieces of room bytes: the cursor, with room for as many.
  static char* Resume(TextWriter& w, std::size_t room, const char*& fits) {
    w.Resume();
    fits = w.Fits(room);
    return w.Room(room, fits);
  }

  // [fsBold, fsItalic] at p, which has room for "[]" and kEndLineRoom bytes
  // more; each element is a record of the window, and the room for one is
  // that of the loop's pieces, room bytes, which fits tells. Returns the end,
  // with room for kEndLineRoom more bytes after it.
  [[gnu::always_inline]] char* WriteSet(const std::uint8_t*& q, TextWriter& w,
                                        char* p, std::size_t room,
                                        const char*& fits) {
    *p++ = '[';
    q = WalkSet(
        q, [&](const std::uint8_t* at) { return input_.Window(at); },
        [&] {
          // The name and ", " as four bytes, or the name, "]" and
          // kEndLineRoom bytes more, which the room of a line holds, its
          // blanks and its value's room.
          static_assert(kMaxName + 1 + kEndLineRoom <=
                        IndentRoom(0) + kValueRoom);
          w.Done(p);
          p = w.Room(room, fits);
        },
        [&](ByteView name) { p = CopyName(p, name.data, name.size); },
        [&] {
          // As one block of four bytes, like " = "; the next name
          // overwrites the two beyond.
          std::memcpy(p, ",   ", 4);
          p += 2;
        });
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

  // The text of a number of kind tag (extended, single or date) whose
  // payload, at payload, begins with the bytes low and ends with high (an
  // extended value's last two bytes, else 0), at p; returns its end. A form
  // repeats the same few numbers (a scale, a step, a date) on control after
  // control, so the text of recent ones is kept, by kind and payload, and a
  // kept one is copied; p has room for a whole kept text, and what the copy
  // carries beyond the text is overwritten by what follows.
  [[gnu::always_inline]] char* PutNumber(std::uint8_t tag, std::uint64_t low,
                                         std::uint16_t high,
                                         const std::uint8_t* payload,
                                         char* p) {
    // The slot follows the first bytes alone, so that numbers of another
    // kind or exponent with the same bytes meet in one slot.
    NumberMemo& memo = memo_[(low * 0x9E3779B97F4A7C15u) >> (64 - kMemoBits)];
    if (memo.tag == tag && memo.low == low && memo.high == high) {
      std::memcpy(p, memo.text, sizeof memo.text);
      return p + memo.size;
    }
    return p + KeepNumber(memo, tag, low, high, payload, p);
  }

  // The digits of a number not kept, written at out and kept in memo;
  // returns the count. Out of line, so that the integers, names and
  // constants that make up most properties take a short path.
  [[gnu::noinline]] static std::size_t KeepNumber(
      NumberMemo& memo, std::uint8_t tag, std::uint64_t low,
      std::uint16_t high, const std::uint8_t* payload, char* out) {
    const std::size_t n = FormatNumberOf(tag, payload, out);
    memo.tag = tag;
    memo.low = low;
    memo.high = high;
    memo.size = static_cast<std::uint8_t>(n);
    std::memcpy(memo.text, out, sizeof memo.text);
    return n;
  }

  // The number text of a number kind from its payload, with the kind's
  // suffix, at out, which has room for kMaxNumberText + 1 bytes; returns
  // the count. Currency is not kept: below 10^15 in magnitude its text is
  // the integer, written as fast as it could be looked up.
  [[gnu::noinline]] static std::size_t FormatNumberOf(
      std::uint8_t tag, const std::uint8_t* payload, char* out) {
    ByteReader in(payload, kPayloadRules.of[tag]);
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

  static char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }

  const std::uint8_t* data_;
  std::size_t size_;
  RecordInput input_;
  // The first byte not read yet, while the cursor is not in a local.
  const std::uint8_t* q_;
  OutputBuffer& out_;
  const CodePage& code_page_;
  // Present when the strings are spelled in UTF-8.
  std::optional<Utf8Spelling> utf8_;
  const Utf8Spelling* Utf8() const { return utf8_ ? &*utf8_ : nullptr; }
  // The open frames are frames_[0, depth_), in stack_, which only ever
  // grows, out of line, so that a push is a store.
  std::vector<Frame> stack_;
  Frame* frames_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t depth_ = 0;
  NumberMemo memo_[1 << kMemoBits];
};

}  // namespace

std::size_t FormRootOffset(const std::uint8_t* data, std::size_t size) {
  if (NotationOf({reinterpret_cast<const char*>(data), size}) !=
      Notation::kBinary) {
    throw EInvalidImage(kInvalidStreamFormat);
  }
  // A file may be shorter than the probe; the zero-filled rest of the area
  // then ends the name, and a header cut off that way fails when the
  // reading goes past the end.
  std::uint8_t area[kHeaderArea] = {};
  std::memcpy(area, data, size < kHeaderProbe ? size : kHeaderProbe);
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

std::size_t TextEstimate(std::size_t form_size) {
  // Binary data takes the most text for its size: two digits a byte, and
  // CR LF and the blanks of a few levels every 32 bytes, about 2.25 times
  // its size. A form of deeply nested or many short properties may take
  // more, and the block then grows as usual.
  const std::uint64_t estimate = std::uint64_t{form_size} / 4 * 9 + kTextSlack;
  return static_cast<std::size_t>(estimate < OutputBuffer::kDefaultLimit
                                      ? estimate
                                      : OutputBuffer::kDefaultLimit);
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
  form_text.ReserveHint(TextEstimate(bytes.Length()));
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
