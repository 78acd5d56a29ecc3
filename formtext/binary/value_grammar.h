#pragma once

// The grammar of the binary notation's records and values, written once for
// every reader of it: the size of each tag's payload, the layouts of short
// strings, sets, counted payloads, object headers and collection items, and
// the step over a value with all the lists and collections it holds. The
// converter reads values through it as it writes their text and the tree
// reader steps over them, so that the two read each value alike and fail on
// the same bytes with the same error.
//
// The unchecked reads take a place in a record's window (RecordInput): the
// bytes there may be read without a check, and a read cut off by the end
// reads zeros, which the next window check catches.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formtext/binary/binary_layout.h"
#include "formtext/binary/byte_reader.h"
#include "formtext/little_endian.h"

namespace vellox::formtext {

// What a tag says of its payload. Below kShortStringPayload, the size that
// the tag fixes; the rules above it are ordered so that the common ones are
// tested first.
enum PayloadRule : std::uint8_t {
  // A length byte and that many bytes: a string or an identifier.
  kShortStringPayload = 0xFB,
  // Short strings up to an empty one: a set's members.
  kSetPayload = 0xFC,
  // A 32-bit count and what it counts (ReadCountedPayload).
  kCountedPayload = 0xFD,
  // Values up to a zero byte: a list, or a collection's items.
  kNestedPayload = 0xFE,
  // The byte is no tag.
  kNoPayload = 0xFF,
};

struct PayloadRules {
  std::uint8_t of[256] = {};
  constexpr PayloadRules() {
    for (std::uint8_t& rule : of) rule = kNoPayload;
    of[kNull] = of[kFalse] = of[kTrue] = of[kNil] = 0;
    of[kInt8] = 1;
    of[kInt16] = 2;
    of[kInt32] = of[kSingle] = 4;
    of[kInt64] = of[kCurrency] = of[kDate] = 8;
    of[kExtended] = 10;
    of[kString] = of[kIdent] = kShortStringPayload;
    of[kSet] = kSetPayload;
    of[kBinary] = of[kLongString] = of[kWideString] = of[kUtf8String] =
        kCountedPayload;
    of[kList] = of[kCollection] = kNestedPayload;
  }
};
inline constexpr PayloadRules kPayloadRules;

// The size of the payload of kTag, which fixes it.
template <std::uint8_t kTag>
constexpr std::size_t FixedPayloadSize() {
  static_assert(kPayloadRules.of[kTag] < kShortStringPayload);
  return kPayloadRules.of[kTag];
}

// The payload of kTag, whose size the tag fixes, at q in a window: returns
// where it starts and moves q past it.
template <std::uint8_t kTag>
[[gnu::always_inline]] inline const std::uint8_t* TakeFixedPayload(
    const std::uint8_t*& q) {
  const std::uint8_t* const payload = q;
  q += FixedPayloadSize<kTag>();
  return payload;
}

// The short string whose length byte is at s, in a window, and where the
// record after it starts.
inline ByteView ShortStringAt(const std::uint8_t* s) { return {s + 1, *s}; }
inline const std::uint8_t* AfterShortString(const std::uint8_t* s) {
  return s + (1 + *s);
}

// The integers of tags 2, 3 and 4, the only ones a child position or an
// item index is stored in.
inline bool IsShortInteger(std::uint8_t tag) {
  return tag == kInt8 || tag == kInt16 || tag == kInt32;
}
// The payload of such a tag at q, in a window; moves q past it.
inline std::int64_t TakeShortInteger(const std::uint8_t*& q, std::uint8_t tag) {
  if (tag == kInt8) {
    return static_cast<std::int8_t>(*TakeFixedPayload<kInt8>(q));
  }
  if (tag == kInt16) {
    return static_cast<std::int16_t>(LoadLe16(TakeFixedPayload<kInt16>(q)));
  }
  return static_cast<std::int32_t>(LoadLe32(TakeFixedPayload<kInt32>(q)));
}

// Raises the error of a format error found at q, a place in the window's
// bytes: EReadError "Stream read error" when what was read before q went
// past the end, since the bytes there are not the input's, else EReadError
// "Invalid property value".
[[noreturn]] void ThrowInvalidValueAt(const RecordInput& input,
                                      const std::uint8_t* q);

// An object record's header: the prefix byte's flags, when the byte is
// there, the child position, the class name and the object's name.
struct ObjectHeader {
  std::uint8_t flags = 0;
  std::int64_t position = 0;
  ByteView class_name;
  ByteView name;
};

// Reads the header of the object record at q, a window's start, into h and
// returns where its properties start. Raises as ThrowInvalidValueAt when
// the child position is not a short integer.
[[gnu::always_inline]] inline const std::uint8_t* ReadObjectHeader(
    const RecordInput& input, const std::uint8_t* q, ObjectHeader& h) {
  h.flags = 0;
  if ((*q & kPrefixMask) == kPrefixMask) h.flags = *q++ & ~kPrefixMask;
  if (h.flags & kFlagChildPosition) {
    const std::uint8_t tag = *q++;
    if (!IsShortInteger(tag)) ThrowInvalidValueAt(input, q);
    h.position = TakeShortInteger(q, tag);
  }
  h.class_name = ShortStringAt(q);
  h.name = ShortStringAt(h.class_name.data + h.class_name.size);
  return h.name.data + h.name.size;
}

// The payload of a value whose tag says it is counted, from in, which is
// past the 32-bit count: count bytes (a long or UTF-8 string), count 16-bit
// characters (a wide string) or, for binary data, count as a signed number
// of bytes, none when it is not positive. Raises EReadError "Stream read
// error" when they do not fit.
inline ByteView ReadCountedBytes(ByteReader& in, std::uint8_t tag,
                                 std::uint32_t count) {
  if (tag == kBinary) {
    if (static_cast<std::int32_t>(count) <= 0) return {};
    return in.ReadArray(count, 1);
  }
  return in.ReadArray(count, tag == kWideString ? 2 : 1);
}
// The same from the count on.
inline ByteView ReadCountedPayload(ByteReader& in, std::uint8_t tag) {
  const std::uint32_t count = in.ReadU32();
  return ReadCountedBytes(in, tag, count);
}
// The same from the count at q, in a window, where it is read unchecked;
// moves q past the payload.
[[gnu::always_inline]] inline ByteView TakeCountedPayload(
    const RecordInput& input, const std::uint8_t*& q, std::uint8_t tag) {
  ByteReader in = input.From(q + 4);
  const ByteView payload = ReadCountedBytes(in, tag, LoadLe32(q));
  q = in.next();
  return payload;
}

// The set whose members start at q: for each member, in their order,
// start() and then member(name), and between() between two members; returns
// where the record after the empty string that ends them starts. readable(p)
// is called before the member at p is read and returns where its bytes may
// be read without a check: a window check, or the check of a reader that
// must stay in the bytes its record is in. The length of a member is read
// after start(), and only once, since the stores of member() may reach any
// byte and would make it be read again.
template <typename Readable, typename Start, typename Member, typename Between>
[[gnu::always_inline]] inline const std::uint8_t* WalkSet(const std::uint8_t* q,
                                                          Readable readable,
                                                          Start start,
                                                          Member member,
                                                          Between between) {
  q = readable(q);
  if (*q != 0) {
    for (;;) {
      start();
      const std::size_t n = *q;
      member(ByteView{q + 1, n});
      q = readable(q + 1 + n);
      if (*q == 0) break;
      between();
    }
  }
  return q + 1;
}

// The start of a collection item at q, a window's start, whose first byte is
// not the zero that ends the collection: the optional index, kept in index
// when there; returns where the item's list tag is.
inline const std::uint8_t* TakeItemIndex(const std::uint8_t* q, bool& indexed,
                                         std::int64_t& index) {
  indexed = IsShortInteger(*q);
  if (indexed) {
    const std::uint8_t tag = *q++;
    index = TakeShortInteger(q, tag);
  }
  return q;
}
// An item's properties are written as a list: the tag that starts them.
inline constexpr std::uint8_t kItemTag = kList;

// Steps over values, each with all the lists and collections it holds, and
// fails where the converter fails on them, with the same error: EReadError
// "Stream read error" for a value cut off by the end, and "Invalid property
// value" for a byte that is no tag, an item without its list tag and a
// UTF-8 string that is not well-formed. The nesting is kept on a stack of
// its own, so that its depth is bounded by memory, not by the call stack.
class ValueWalker {
 public:
  // Where the value whose tag is at tag_at ends, in the window of the
  // record that starts at record. A payload of a size the tag fixes and a
  // short string are read unchecked, and so are a set's members while all
  // of each is within the window (a set's members are few and short); the
  // rest is read by a checked cursor, which stays in the bytes the record
  // is in, so that the value's bytes are one piece of them.
  [[gnu::always_inline]] const std::uint8_t* StepOver(
      const RecordInput& input, const std::uint8_t* record,
      const std::uint8_t* tag_at) {
    const std::uint8_t tag = *tag_at;
    const std::uint8_t* const payload = tag_at + 1;
    const std::uint8_t rule = kPayloadRules.of[tag];
    if (rule < kShortStringPayload) return payload + rule;
    if (rule == kShortStringPayload) return AfterShortString(payload);
    if (rule == kSetPayload) {
      // A length byte and at most 255 bytes.
      constexpr std::size_t kLongest = 256;
      const std::uint8_t* const unchecked =
          record + RecordInput::kWindow - kLongest;
      return WalkSet(
          payload,
          [&](const std::uint8_t* p) {
            return p < unchecked ? p : CheckShortString(input, p);
          },
          [] {}, [](ByteView) {}, [] {});
    }
    return SkipFrom(input, payload, tag);
  }

  // The value of tag, after the tag, from in.
  void Skip(ByteReader& in, std::uint8_t tag);

 private:
  // What is open inside a value.
  enum class Open : std::uint8_t { kList, kCollection, kItem };

  // p, once the short string there is seen to end within the bytes.
  [[gnu::noinline]] static const std::uint8_t* CheckShortString(
      const RecordInput& input, const std::uint8_t* p);
  // Where the value of tag whose payload is at payload ends, read by a
  // checked cursor. Out of line, so that the caller's cursors stay in
  // registers.
  [[gnu::noinline]] const std::uint8_t* SkipFrom(const RecordInput& input,
                                                 const std::uint8_t* payload,
                                                 std::uint8_t tag);
  // The rest of the lists and collections open on open_.
  void SkipNested(ByteReader& in);

  std::vector<Open> open_;
};

}  // namespace vellox::formtext
