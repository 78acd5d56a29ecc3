/*
 * Works on property values in their binary encoding, a tag byte and then what that tag calls for.
 * Equal() compares two values by the text they convert to, settling what it can from the bytes
 * before Text() converts both, and ObjectsEqual() applies it over whole subtrees. Key() and
 * ItemKey() give strings that can be matched without that conversion. The remaining functions walk
 * a value from its first byte and mostly hand back views into it, so the value's bytes must
 * outlive the results. Values must be complete and not empty, since the tag is read unchecked.
 */
#include "formtext/merge/values.h"

#include <algorithm>
#include <utility>

#include "formtext/binary/binary_layout.h"
#include "formtext/binary/byte_reader.h"
#include "formtext/binary/value_grammar.h"
#include "formtext/little_endian.h"
#include "formtext/merge/merged_form.h"
#include "formtext/to_text/convert.h"
#include "formtext/to_text/strings.h"
#include "formtext/utf8.h"

namespace vellox::formtext::merging {

namespace {

// The characters of a string of 8-bit characters (tags 6 and 12); empty for
// any other value.
std::string_view EightBitPayload(std::string_view value) {
  const std::uint8_t tag = static_cast<std::uint8_t>(value[0]);
  // The characters follow the tag and a length of one byte here, or of four bytes in a long
  // string: "abc" starts at 2 or at 5.
  if (tag == kString) return value.substr(2);
  if (tag == kLongString) return value.substr(5);
  return {};
}

// Tells an empty 8-bit string from a value of another kind, as EightBitPayload() is empty for
// both.
bool IsEightBitString(std::string_view value) {
  const std::uint8_t tag = static_cast<std::uint8_t>(value[0]);
  return tag == kString || tag == kLongString;
}

ByteReader ReaderOf(std::string_view bytes) {
  return ByteReader(Data(bytes), bytes.size());
}

// Steps over one collection item from in, which is at its first byte.
void SkipItem(ByteReader& in, ValueWalker& walker) {
  // An item may open with an integer of its own, ahead of its properties.
  if (IsShortInteger(in.Peek())) {
    const std::uint8_t tag = in.ReadU8();
    walker.Skip(in, tag);
  }
  in.ReadU8();  // the list tag of its properties
  while (in.Peek() != 0) {
    in.ReadShortString();
    const std::uint8_t tag = in.ReadU8();
    walker.Skip(in, tag);
  }
  // Takes the closing zero too, so that in stands at the next item or at the zero that ends the
  // collection.
  in.ReadU8();
}

bool IsInteger(std::string_view value) {
  const std::uint8_t tag = static_cast<std::uint8_t>(value[0]);
  return tag == kInt8 || tag == kInt16 || tag == kInt32 || tag == kInt64;
}

// For values that pass IsInteger() only: any tag but the three smaller ones is read as 64 bits.
std::int64_t IntegerOf(std::string_view value) {
  ByteReader in = ReaderOf(value.substr(1));
  switch (static_cast<std::uint8_t>(value[0])) {
    case kInt8:
      return in.ReadI8();
    case kInt16:
      return in.ReadI16();
    case kInt32:
      return in.ReadI32();
    default:
      return in.ReadI64();
  }
}

}  // namespace

bool ValueTexts::Equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // An integer's text is its value in decimal, whatever its size.
  if (IsInteger(a) && IsInteger(b)) return IntegerOf(a) == IntegerOf(b);
  // Two 8-bit strings of one page hold the same characters exactly when
  // they hold the same bytes; their texts may agree where they do not,
  // since a double-byte page spells bytes it leaves undefined alike.
  if (IsEightBitString(a) && IsEightBitString(b)) {
    // The payloads leave out tag and length, so a short and a long string of the same characters
    // are equal.
    return EightBitPayload(a) == EightBitPayload(b);
  }
  // Mixed kinds, such as an 8-bit and a wide string, are left to their texts. Both views are
  // needed at once, hence two buffers; they are members, overwritten by each call that gets here.
  Text(a, text_a_);
  Text(b, text_b_);
  return text_a_.View() == text_b_.View();
}

void ValueTexts::Text(std::string_view value, OutputBuffer& text) {
  // A name of one byte: an empty one would end the properties.
  record_.assign("\1=", 2);
  record_.append(value.data(), value.size());
  // The zero ends the property list, so the record is one whole property named "=". With name and
  // level the same for every value, texts differ only by the value.
  record_.push_back('\0');
  text.Clear();
  ConvertPropertyRecords(Data(record_), record_.size(), 0, text, code_page_,
                         Spelling::kUtf8);
}

// Strings by their UTF-16 units, which every string kind gives alike for
// the same characters; integers by their value, whatever their size.
std::string ValueTexts::Key(std::string_view value) const {
  // The first letter keeps kinds apart: the integer 5 of any size gives "I5", while the string "5"
  // gives S, 0x35, 0.
  std::string key;
  const std::uint8_t tag = static_cast<std::uint8_t>(value[0]);
  switch (tag) {
    case kString:
    case kLongString: {
      const std::string_view bytes = EightBitPayload(value);
      // Room for one unit per byte, the most there can be; a double-byte character takes two bytes
      // for its unit, and the excess is cut off below.
      key.resize(1 + 2 * bytes.size());
      key[0] = 'S';
      std::size_t at = 1;
      for (std::size_t i = 0; i < bytes.size();) {
        // ASCII is the same characters in every page.
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        std::uint16_t unit = b;
        std::size_t size = 1;
        if (b >= 0x80) {
          const DecodedChar c =
              code_page_.Decode(Data(bytes) + i, bytes.size() - i);
          unit = c.unit;
          // At least one byte is passed even if the decoder reports none, or the loop would not
          // end.
          size = std::max<std::size_t>(1, c.size);
        }
        // Low byte first, as the payload of a wide string is stored, which is copied into its key
        // unchanged.
        key[at++] = static_cast<char>(unit & 0xFF);
        key[at++] = static_cast<char>(unit >> 8);
        i += size;
      }
      key.resize(at);
      return key;
    }
    case kWideString:
      key = "S";
      key.append(value.substr(5));
      return key;
    case kUtf8String: {
      const std::string_view bytes = value.substr(5);
      // Two bytes of UTF-16 for each byte of UTF-8 are enough: a character of one to three bytes
      // becomes one unit, one of four bytes becomes two.
      key.assign(1 + 2 * bytes.size(), 'S');
      const std::size_t n =
          DecodeUtf8({Data(bytes), bytes.size()},
                     reinterpret_cast<std::uint8_t*>(&key[1]));
      key.resize(1 + n);
      return key;
    }
    case kInt8:
    case kInt16:
    case kInt32:
    case kInt64:
      key = "I" + std::to_string(IntegerOf(value));
      return key;
    default:
      // Values of other kinds match by tag and bytes alone, without the comparison of texts that
      // Equal() falls back on.
      key = "R";
      key.append(value);
      return key;
  }
}

std::string ValueTexts::ItemKey(std::string_view item, bool collection) const {
  if (!collection) return Key(item);
  std::string key = "C";
  ByteReader in = ReaderOf(item);
  ValueWalker walker;
  // Appends the key of the value at in, closed by a zero. An item whose one property X is the
  // integer 5 gets "CX=I5" and that zero.
  const auto value = [&] {
    const std::size_t start = in.offset();
    const std::uint8_t tag = in.ReadU8();
    walker.Skip(in, tag);
    key += Key(item.substr(start, in.offset() - start));
    key.push_back('\0');
  };
  if (IsShortInteger(in.Peek())) value();
  in.ReadU8();  // the list tag of its properties
  while (in.Peek() != 0) {
    key.append(AsText(in.ReadShortString()));
    key.push_back('=');
    value();
  }
  return key;
}

bool ObjectsEqual(const FormTree& ta, std::size_t a, const FormTree& tb,
                  std::size_t b, ValueTexts& values) {
  // Pairs still to compare are kept here instead of on the call stack, so deep nesting costs no
  // recursion.
  std::vector<std::pair<std::size_t, std::size_t>> pending = {{a, b}};
  while (!pending.empty()) {
    const auto [ia, ib] = pending.back();
    pending.pop_back();
    // Skips the children along with the object, so alike records must stand for the whole subtree.
    if (ta.RecordsAlike(ia, tb, ib)) continue;
    const FormObject& oa = ta.objects[ia];
    const FormObject& ob = tb.objects[ib];
    if (!HeaderLinesEqual(oa, ob) || oa.child_count != ob.child_count)
      return false;
    const PropertyRun ra = ta.PropertiesOf(ia);
    const PropertyRun rb = tb.PropertiesOf(ib);
    // Equal counts let the loop below pair properties by position; the same properties in another
    // order make the objects unequal.
    if (ra.count != rb.count) return false;
    for (std::size_t i = 0; i < ra.count; ++i) {
      const FormProperty& pa = ta.Property(ra.first + i);
      const FormProperty& pb = tb.Property(rb.first + i);
      if (pa.name != pb.name || !values.Equal(pa.value, pb.value)) return false;
    }
    const std::size_t* ca = ta.ChildrenOf(oa);
    const std::size_t* cb = tb.ChildrenOf(ob);
    for (std::size_t i = 0; i < oa.child_count; ++i) {
      pending.emplace_back(ca[i], cb[i]);
    }
  }
  return true;
}

bool StringHoldsName(std::string_view value, std::string_view name) {
  // Otherwise an empty string would count as holding the name of an object that has none.
  if (name.empty()) return false;
  const std::uint8_t tag = static_cast<std::uint8_t>(value[0]);
  if (tag == kString || tag == kLongString) {
    return EightBitPayload(value) == name;
  }
  if (tag == kUtf8String) return value.substr(5) == name;
  if (tag != kWideString) return false;
  const std::string_view units = value.substr(5);
  if (units.size() != 2 * name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(name[i]);
    // A wide string is matched for ASCII names only, where each byte equals its UTF-16 unit; a
    // name with any byte from 0x80 up is not found.
    if (c >= 0x80 || LoadLe16(Data(units) + 2 * i) != c) return false;
  }
  return true;
}

// Takes a list or a collection; any tag but the collection's is read as a list of plain values.
// Items come in their order, each with its own tag and without the container's closing zero.
std::vector<std::string_view> ValueItems(std::string_view value) {
  std::vector<std::string_view> items;
  ByteReader in = ReaderOf(value);
  ValueWalker walker;
  const bool collection = in.ReadU8() == kCollection;
  while (in.Peek() != 0) {
    const std::size_t start = in.offset();
    if (collection) {
      SkipItem(in, walker);
    } else {
      const std::uint8_t tag = in.ReadU8();
      walker.Skip(in, tag);
    }
    items.push_back(value.substr(start, in.offset() - start));
  }
  return items;
}

std::vector<std::string_view> SetMembers(std::string_view value) {
  std::vector<std::string_view> members;
  ByteReader in = ReaderOf(value);
  in.ReadU8();
  for (;;) {
    const ByteView member = in.ReadShortString();
    // An empty name is the end mark of the set, not a member.
    if (member.size == 0) break;
    members.push_back(AsText(member));
  }
  return members;
}

// The reverse of SetMembers(): "a" and "bc" become the tag, 1, a, 2, b, c, 0. Members must have 1
// to 255 bytes, as an empty one would end the set early and the length has one byte.
std::string SetValue(const std::vector<std::string_view>& members) {
  std::string value(1, static_cast<char>(kSet));
  for (const std::string_view m : members) {
    value.push_back(static_cast<char>(m.size()));
    value.append(m);
  }
  value.push_back('\0');
  return value;
}

std::vector<Identifier> IdentifiersIn(std::string_view value) {
  std::vector<Identifier> found;
  ByteReader in = ReaderOf(value);
  ValueWalker walker;
  // What is open inside the value: lists of values, collections of items,
  // and items of properties, each up to a zero.
  enum class Open : std::uint8_t { kList, kCollection, kItem };
  std::vector<Open> open;
  // Handles a value whose tag has just been read. Lists and collections are opened rather than
  // skipped, since walker.Skip() would pass over the identifiers inside them.
  const auto step = [&](std::uint8_t tag) {
    if (tag == kIdent) {
      // The offset is that of the length byte, just after the tag: for a value that is the
      // identifier Ab alone, 1.
      const std::size_t at = in.offset();
      found.push_back({at, AsText(in.ReadShortString())});
    } else if (tag == kList) {
      open.push_back(Open::kList);
    } else if (tag == kCollection) {
      open.push_back(Open::kCollection);
    } else {
      walker.Skip(in, tag);
    }
  };
  step(in.ReadU8());
  while (!open.empty()) {
    // Tested before the kind of container is looked at, because a zero closes whichever is
    // innermost; inside an item it stands where the next name's length would.
    if (in.Peek() == 0) {
      in.ReadU8();
      open.pop_back();
      continue;
    }
    switch (open.back()) {
      case Open::kList:
        step(in.ReadU8());
        break;
      case Open::kCollection:
        if (IsShortInteger(in.Peek())) {
          const std::uint8_t tag = in.ReadU8();
          walker.Skip(in, tag);
        }
        in.ReadU8();  // the list tag of the item's properties
        // The item's own zero later pops this entry, and the collection below it goes on with its
        // next item.
        open.push_back(Open::kItem);
        break;
      case Open::kItem:
        in.ReadShortString();
        step(in.ReadU8());
        break;
    }
  }
  return found;
}

}  // namespace vellox::formtext::merging
