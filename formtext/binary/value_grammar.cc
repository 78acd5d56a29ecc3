/*
 * Steps over values with a checked cursor, for the payloads whose length the window does not
 * bound. Skip picks the step from the tag's payload rule; a list or collection opens an entry on
 * open_, and SkipNested runs until that stack is empty. SkipNested calls Skip back only for values
 * that nest nothing, so the two never recurse deeper.
 */
#include "formtext/binary/value_grammar.h"

#include "base/errors.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

void ThrowInvalidValueAt(const RecordInput& input, const std::uint8_t* q) {
  input.Verify(q);
  throw EReadError(kInvalidPropertyValue);
}

const std::uint8_t* ValueWalker::CheckShortString(const RecordInput& input,
                                                  const std::uint8_t* p) {
  // The string is read only for its bounds check; the caller then reads it unchecked at p.
  input.From(p).ReadShortString();
  return p;
}

const std::uint8_t* ValueWalker::SkipFrom(const RecordInput& input,
                                          const std::uint8_t* payload,
                                          std::uint8_t tag) {
  ByteReader in = input.From(payload);
  Skip(in, tag);
  return in.next();
}

void ValueWalker::Skip(ByteReader& in, std::uint8_t tag) {
  const std::uint8_t rule = kPayloadRules.of[tag];
  if (rule < kShortStringPayload) {
    in.Skip(rule);
    return;
  }
  switch (rule) {
    case kShortStringPayload:
      in.ReadShortString();
      return;
    case kSetPayload:
      while (in.ReadShortString().size != 0) {
      }
      return;
    case kCountedPayload: {
      const ByteView payload = ReadCountedPayload(in, tag);
      // Only well-formed UTF-8 has a text.
      const std::uint8_t* const end = payload.data + payload.size;
      if (tag == kUtf8String && FindMalformedUtf8(payload.data, end) != end) {
        throw EReadError(kInvalidPropertyValue);
      }
      return;
    }
    case kNestedPayload:
      open_.push_back(tag == kList ? Open::kList : Open::kCollection);
      SkipNested(in);
      return;
    default:
      throw EReadError(kInvalidPropertyValue);
  }
}

void ValueWalker::SkipNested(ByteReader& in) {
  while (!open_.empty()) {
    // The zero byte that ends a list, a collection or an item's
    // properties.
    if (in.Peek() == 0) {
      in.ReadU8();
      open_.pop_back();
      continue;
    }
    switch (open_.back()) {
      case Open::kList:
        break;
      case Open::kItem:
        in.ReadShortString();
        break;
      case Open::kCollection: {
        const std::uint8_t first = in.Peek();
        // The index is optional: in 02 05 01 the tag and its one byte are skipped, and 01 starts
        // the item.
        if (IsShortInteger(first)) in.Skip(1 + kPayloadRules.of[first]);
        if (in.ReadU8() != kItemTag) throw EReadError(kInvalidPropertyValue);
        // The collection stays open below, so the item's zero byte leads back to it for another
        // item or its own zero.
        open_.push_back(Open::kItem);
        continue;
      }
    }
    const std::uint8_t tag = in.ReadU8();
    if (kPayloadRules.of[tag] == kNestedPayload) {
      // Pushed here and not through Skip, which would start a second SkipNested.
      open_.push_back(tag == kList ? Open::kList : Open::kCollection);
    } else {
      Skip(in, tag);
    }
  }
}

}  // namespace vellox::formtext
