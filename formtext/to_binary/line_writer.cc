#include "formtext/to_binary/line_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formtext/binary/binary_layout.h"
#include "formtext/little_endian.h"
#include "formtext/output_buffer.h"
#include "formtext/to_binary/line_scan.h"
#include "formtext/to_binary/number_kinds.h"

namespace vellox::formtext {

// The calls TextScanner::TakeLines() makes for each line it takes, which
// write the line as the token path writes it, its outline entry included
// with kOutline.
template <bool kOutline>
class LineWriter::Sink {
 public:
  using Room = TextScanner::LineRoom;

  // What the lines touch, copied here so that the loop reaches each of
  // them through one pointer.
  explicit Sink(LineWriter& lines)
      : sc_(lines.sc_),
        w_(lines.w_),
        nesting_(lines.nesting_),
        outline_(lines.outline_),
        decimals_(lines.decimals_) {}

  bool keyword_taken() const { return keyword_taken_; }

  Room Begin() {
    const OutputBuffer::Span span = w_.ReserveSpan(TextScanner::kLineRoom);
    return {reinterpret_cast<std::uint8_t*>(span.begin),
            reinterpret_cast<std::uint8_t*>(span.end) - TextScanner::kLineRoom};
  }
  Room Refill(std::uint8_t* end) {
    w_.CommitTo(end);
    return Begin();
  }
  void Finish(std::uint8_t* end) { w_.CommitTo(end); }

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
    const std::uint64_t x = LoadLe64(value) | line_scan::kLowerCase;
    std::uint8_t tag = kIdent;
    if (size == 4) {
      const std::uint32_t four = static_cast<std::uint32_t>(x);
      if (four == line_scan::LowerWord("true")) {
        tag = kTrue;
      } else if (four == line_scan::LowerWord("null")) {
        tag = kNull;
      }
    } else if (size == 5) {
      if ((x & 0xFFFFFFFFFF) == line_scan::LowerWord("false")) tag = kFalse;
    } else if (size == 3) {
      if ((x & 0xFFFFFF) == line_scan::LowerWord("nil")) tag = kNil;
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
                        int exponent, NumberKind kind) {
    if (!decimals_.Encode(negative, digits, exponent, kind, t + 1)) {
      return nullptr;
    }
    t[0] = FactsOf(kind).tag;
    return t + 1 + FactsOf(kind).payload_size;
  }

  void Property(const std::uint8_t* name, const std::uint8_t* end,
                std::size_t line) {
    if (!kOutline) return;
    outline_->push_back({SourcePart::kProperty,
                         nesting_.depth(),
                         {sc_.Offset(name), sc_.Offset(end), line, line}});
  }

  // As StepProperties() and StepChildren() write them; nullptr where
  // those would read them otherwise: the root's "end", which the text's
  // end must follow, and an object header among an item's properties,
  // either in a list or between items.
  std::uint8_t* End(std::uint8_t* o, const std::uint8_t* keyword,
                    std::size_t line) {
    const Open open = nesting_.open.back();
    // An object's properties close with its children: two zeros.
    std::size_t closed;
    if (open == Open::kProperties) {
      closed = 2;
    } else if (open == Open::kChildren || open == Open::kItemProperties) {
      closed = 1;
    } else {
      return nullptr;
    }
    if (nesting_.open.size() == closed) return nullptr;
    o[0] = 0;
    o[1] = 0;
    if (kOutline) {
      outline_->push_back(
          {SourcePart::kEnd,
           nesting_.depth(),
           {sc_.Offset(keyword), sc_.Offset(keyword + 3), line, line}});
    }
    --nesting_.parts;
    nesting_.open.resize(nesting_.open.size() - closed);
    keyword_taken_ = true;
    return o + closed;
  }
  std::uint8_t* Header(std::uint8_t* o, HeaderKind kind,
                       const std::uint8_t* keyword, const std::uint8_t* end,
                       std::size_t line, const std::uint8_t* name,
                       const std::uint8_t* name_end,
                       const std::uint8_t* class_name,
                       const std::uint8_t* class_end) {
    const Open open = nesting_.open.back();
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
      nesting_.open.pop_back();
    }
    // ObjectPrefix() without a position.
    if (flags != 0 || class_size >= kPrefixMask) *o++ = kPrefixMask | flags;
    o = ShortString(o, class_name, class_size);
    o = ShortString(o, name, name_size);
    if (kOutline) {
      outline_->push_back({SourcePart::kObject,
                           nesting_.parts,
                           {sc_.Offset(keyword), sc_.Offset(end), line, line}});
    }
    ++nesting_.parts;
    nesting_.open.push_back(Open::kChildren);
    nesting_.open.push_back(Open::kProperties);
    keyword_taken_ = true;
    return o;
  }

 private:
  const TextScanner& sc_;
  BinaryWriter& w_;
  Nesting& nesting_;
  std::vector<SourceEntry>* const outline_;
  EncodedDecimalCache& decimals_;
  // An "end" or an object header was taken: what is open has changed.
  bool keyword_taken_ = false;
};

LineWriter::LineWriter(TextScanner& sc, BinaryWriter& w, Nesting& nesting,
                       std::vector<SourceEntry>* outline)
    : sc_(sc), w_(w), nesting_(nesting), outline_(outline) {}

bool LineWriter::WriteLines() {
  // A template on whether an outline is made, so that the common compile
  // tests for none.
  if (outline_ != nullptr) {
    Sink<true> sink(*this);
    sc_.TakeLines(sink);
    return sink.keyword_taken();
  }
  Sink<false> sink(*this);
  sc_.TakeLines(sink);
  return sink.keyword_taken();
}

}  // namespace vellox::formtext
