#pragma once

// How TextScanner::TakeLines() reads a line: each shape it takes in one
// pass, each piece handed to the writer as it is read. Included only by
// the .cc that gives TakeLines() its writer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formtext/little_endian.h"
#include "formtext/to_binary/number_kinds.h"
#include "formtext/to_binary/scanner_internal.h"
#include "formtext/to_binary/text_scanner.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace line_scan {

// The scanner takes the keywords and the writer the constant identifiers
// as words of eight bytes, one compare each, since they stand on most lines
// of a form; IsWord() tests them byte by byte on the token path. Or-ing
// kLowerCase into a load of a name gives a lower-case letter only for that
// letter and its capital, and LowerWord(w) is what it gives for the
// lower-case word w of up to eight letters.
inline constexpr std::uint64_t kLowerCase = 0x2020202020202020;
constexpr std::uint64_t LowerWord(const char* w) {
  std::uint64_t v = 0;
  for (int i = 0; w[i] != 0; ++i) {
    v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(w[i])) << (8 * i);
  }
  return v;
}

// "end" or an object header.
struct Keyword {
  bool end;
  HeaderKind kind;
  const std::uint8_t* name;
  const std::uint8_t* name_end;
  const std::uint8_t* class_name;
  const std::uint8_t* class_end;
};

// The end of the dotted name of kClass bytes that starts at p, and its
// first '.' in dot; nullptr when p starts none, when a '.' has no name
// after it, when the name goes on with name characters of another class
// (bytes above 127 after a mark), or when it reaches limit, the scanner's
// limit_: a run of name characters that starts before it ends at its
// last_stop_ at the latest.
template <std::uint8_t kClass>
inline const std::uint8_t* LineName(const std::uint8_t* p,
                                    const std::uint8_t* limit,
                                    const std::uint8_t*& dot) {
  constexpr std::uint8_t cls = kClass;
  using text_bytes::Is;
  dot = nullptr;
  for (;;) {
    if (p >= limit || !Is(*p, cls)) return nullptr;
    // As in TextScanner::NameEnd(), two bytes a step.
    for (;; p += 2) {
      if (!Is(p[1], cls)) {
        ++p;
        break;
      }
      if (!Is(p[2], cls)) {
        p += 2;
        break;
      }
    }
    if (p >= limit) return nullptr;
    // After a byte-order mark a byte above 127 goes on with the name, which
    // then takes the UTF-8 check of the token path.
    if (kClass != text_bytes::kNameChar && Is(*p, text_bytes::kNameChar)) {
      return nullptr;
    }
    if (*p != '.') return p;
    if (dot == nullptr) dot = p;
    ++p;
  }
}

// The four below read the value of a property line that starts at p, and
// have w write it from t on: the value's end, and the end of what was
// written in next; nullptr, whatever was written, for a value of another
// shape. limit is the scanner's limit_ and last_stop its last_stop_.
template <std::uint8_t kClass, class Writer>
[[gnu::always_inline]] inline const std::uint8_t* QuotedValue(
    Writer& w, const std::uint8_t* p, const std::uint8_t* limit,
    std::uint8_t* t, std::uint8_t*& next) {
  using text_bytes::kHighs;
  using text_bytes::kOnes;
  const std::uint8_t* const text = p + 1;
  std::uint8_t* const to = t + 2;
  // The stop test of ScanRun(), the first quote or control byte, eight
  // bytes at a time, each block copied as it is tested. The 255 bytes a run
  // may hold and the byte after them are 32 blocks; none is read from
  // limit + 48 on, so that the quote, the line end and the first block of
  // the indentation stand within the text.
  const auto most = static_cast<std::size_t>(limit + 40 - text);
  const std::size_t cap = most < 256 ? most : 256;
  std::size_t i = 0;
  std::uint64_t seen = 0;
  std::uint64_t stops;
  for (;;) {
    if (i >= cap) return nullptr;
    const std::uint64_t x = LoadLe64(text + i);
    std::memcpy(to + i, text + i, 8);
    const std::uint64_t quotes = x ^ (kOnes * '\'');
    stops = (((quotes - kOnes) & ~quotes) | ((x - kOnes * 0x0E) & ~x)) & kHighs;
    if (stops != 0) {
      seen |= x & ((stops & (0 - stops)) - 1);
      break;
    }
    seen |= x;
    i += 8;
  }
  // The last block read starts at byte 248: count is at most 255.
  const std::size_t count = i + text_bytes::FirstMarked(stops);
  const std::uint8_t* const close = text + count;
  if (*close != '\'' || close[1] == '\'') return nullptr;
  // Bytes above 127 matter only after a byte-order mark, which kClass
  // tells: the run must then be UTF-8 and goes out as a UTF-8 string.
  const bool high = kClass == text_bytes::kAsciiName && (seen & kHighs) != 0;
  if (high && FindMalformedUtf8(text, close) != close) return nullptr;
  next = w.String(t, count, high);
  return close + 1;
}

template <class Writer>
[[gnu::always_inline]] inline const std::uint8_t* NumberValue(
    Writer& w, const std::uint8_t* p, const std::uint8_t* last_stop,
    std::uint8_t* t, std::uint8_t*& next) {
  const bool negative = *p == '-';
  const std::uint8_t* const first = p + (negative ? 1 : 0);
  // A run of digits that starts before last_stop ends at it at the latest;
  // more than 18 of them are the token path's, whatever u became.
  if (first >= last_stop) return nullptr;
  const std::uint8_t* q = first;
  std::uint64_t u = 0;
  for (unsigned d; (d = static_cast<unsigned>(*q) - '0') <= 9; ++q) {
    u = u * 10 + d;
  }
  const auto whole = static_cast<std::size_t>(q - first);
  if (whole > 18) return nullptr;
  if (*q != '.') {
    next = w.Integer(t, negative ? -static_cast<std::int64_t>(u)
                                 : static_cast<std::int64_t>(u));
    return q;
  }
  // As ScanNumber() counts them: the leading zeros are no digits of the
  // value, those of the fraction are.
  std::size_t zeros = 0;
  while (zeros < whole && first[zeros] == '0') ++zeros;
  const std::uint8_t* const fraction = ++q;
  if (fraction >= last_stop) return nullptr;
  for (unsigned d; (d = static_cast<unsigned>(*q) - '0') <= 9; ++q) {
    u = u * 10 + d;
  }
  const auto places = static_cast<std::size_t>(q - fraction);
  if (places == 0 || whole - zeros + places > 19) return nullptr;
  const NumberKind kind = KindOfSuffix(static_cast<char>(*q));
  if (kind != NumberKind::kExtended) ++q;
  next = w.Decimal(t, negative, u, -static_cast<int>(places), kind);
  return next != nullptr ? q : nullptr;
}

template <std::uint8_t kClass, class Writer>
[[gnu::always_inline]] inline const std::uint8_t* IdentifierValue(
    Writer& w, const std::uint8_t* p, const std::uint8_t* limit,
    std::uint8_t* t, std::uint8_t*& next) {
  const std::uint8_t* dot;
  const std::uint8_t* const end = LineName<kClass>(p, limit, dot);
  if (end == nullptr) return nullptr;
  next =
      w.Identifier(t, p, static_cast<std::size_t>(end - p),
                   static_cast<std::size_t>((dot != nullptr ? dot : end) - p));
  return next != nullptr ? end : nullptr;
}

template <std::uint8_t kClass, class Writer>
[[gnu::always_inline]] inline const std::uint8_t* SetValue(
    Writer& w, const std::uint8_t* p, const std::uint8_t* limit,
    std::uint8_t* t, std::uint8_t*& next) {
  std::uint8_t* s = w.SetStart(t);
  std::uint8_t* const most = t + TextScanner::kMaxSetBytes;
  const std::uint8_t* q = p + 1;
  if (*q != ']') {
    for (;;) {
      const std::uint8_t* dot;
      const std::uint8_t* const end = LineName<kClass>(q, limit, dot);
      if (end == nullptr || dot != nullptr || end - q > 255 || s > most) {
        return nullptr;
      }
      s = w.SetMember(s, q, static_cast<std::size_t>(end - q));
      q = end;
      if (*q == ']') break;
      if (q[0] != ',' || q[1] != ' ') return nullptr;
      q += 2;
    }
  }
  next = w.SetEnd(s);
  return q + 1;
}

// A line whose first name, from name to p and without a '.', is "end" or
// the keyword of an object header ("object Label1: TLabel"): the line's
// end, its parts in k; nullptr for any other line.
template <std::uint8_t kClass>
[[gnu::always_inline]] inline const std::uint8_t* KeywordLine(
    const std::uint8_t* name, const std::uint8_t* p, const std::uint8_t* limit,
    Keyword& k) {
  const auto size = static_cast<std::size_t>(p - name);
  const std::uint64_t x = LoadLe64(name) | kLowerCase;
  if (size == 3) {
    if ((x & 0xFFFFFF) != LowerWord("end")) return nullptr;
    k = {true, HeaderKind::kObject, p, p, p, p};
    return p;
  }
  constexpr std::uint64_t kSix = 0xFFFFFFFFFFFF;
  if (size == 6 && (x & kSix) == LowerWord("object")) {
    k.kind = HeaderKind::kObject;
  } else if (size == 6 && (x & kSix) == LowerWord("inline")) {
    k.kind = HeaderKind::kInline;
  } else if (size == 9 && x == LowerWord("inherite") &&
             (name[8] | 0x20) == 'd') {
    k.kind = HeaderKind::kInherited;
  } else {
    return nullptr;
  }
  if (*p != ' ') return nullptr;
  const std::uint8_t* dot;
  const std::uint8_t* const object = p + 1;
  const std::uint8_t* const object_end = LineName<kClass>(object, limit, dot);
  if (object_end == nullptr || object_end[0] != ':' || object_end[1] != ' ') {
    return nullptr;
  }
  const std::uint8_t* const class_name = object_end + 2;
  const std::uint8_t* const class_end =
      LineName<kClass>(class_name, limit, dot);
  if (class_end == nullptr) return nullptr;
  k.end = false;
  k.name = object;
  k.name_end = object_end;
  k.class_name = class_name;
  k.class_end = class_end;
  return class_end;
}

// Past the line end at p, as TextScanner::LineEnd() takes it, and the
// blanks of the next line: where the next line's name should start; nullptr
// when no line end stands at p.
[[gnu::always_inline]] inline const std::uint8_t* NextLine(
    const std::uint8_t* p, const std::uint8_t* limit) {
  using text_bytes::kOnes;
  // CR LF first, as most texts end their lines; a CR alone is a line end
  // of its own.
  if (LoadLe16(p) == ('\r' | '\n' << 8)) {
    p += 2;
  } else if (*p == '\n' || *p == '\r') {
    ++p;
  } else {
    return nullptr;
  }
  // A line's value ends before limit + 48, so that this block is within the
  // text.
  std::uint64_t x = LoadLe64(p) ^ (kOnes * ' ');
  while (x == 0) {
    p += 8;
    if (p >= limit) return p;
    x = LoadLe64(p) ^ (kOnes * ' ');
  }
  return p + text_bytes::FirstMarked(x);
}

}  // namespace line_scan

template <class Writer>
void TextScanner::TakeLines(Writer& w) {
  if (utf8_) {
    TakeLinesOf<text_bytes::kAsciiName>(w);
  } else {
    TakeLinesOf<text_bytes::kNameChar>(w);
  }
}

template <std::uint8_t kClass, class Writer>
void TextScanner::TakeLinesOf(Writer& w) {
  using text_bytes::Is;
  const std::uint8_t* const limit = limit_;
  const std::uint8_t* const last_stop = last_stop_;
  const std::size_t first_line = line_;
  // The name of the line to take, its end and its first '.'.
  const std::uint8_t* name = token_.begin;
  const std::uint8_t* dot;
  const std::uint8_t* name_end = line_scan::LineName<kClass>(name, limit, dot);
  if (name_end == nullptr) return;
  std::size_t taken = 0;
  // Whether properties are open, as they are where the loop starts: the
  // lines of properties are taken only then.
  bool properties = true;
  LineRoom room = w.Begin();
  std::uint8_t* o = room.at;
  for (;;) {
    if (o > room.guard) {
      room = w.Refill(o);
      o = room.at;
    }
    // The end of the line's text, the start of the next line's name, and
    // the end of the line's binary.
    const std::uint8_t* end;
    const std::uint8_t* next_name;
    std::uint8_t* next = nullptr;
    const std::size_t line = first_line + taken;
    // The next line must start with a name the token path would take as it
    // stands, which is then what it reads after this line, whatever this
    // line was.
    const std::uint8_t* next_dot;
    const std::uint8_t* next_end;
    if ((LoadLe32(name_end) & 0xFFFFFF) == kLineEquals) {
      const auto size = static_cast<std::size_t>(name_end - name);
      if (!properties || size > 255) break;
      std::uint8_t* const t = w.Name(o, name, size);
      const std::uint8_t* const p = name_end + 3;
      const std::uint8_t c = *p;
      if (c == '\'') {
        end = line_scan::QuotedValue<kClass>(w, p, limit, t, next);
      } else if (Is(c, text_bytes::kDigit) ||
                 (c == '-' && Is(p[1], text_bytes::kDigit))) {
        end = line_scan::NumberValue(w, p, last_stop, t, next);
      } else if (Is(c, text_bytes::kNameStart)) {
        end = line_scan::IdentifierValue<kClass>(w, p, limit, t, next);
      } else if (c == '[') {
        end = line_scan::SetValue<kClass>(w, p, limit, t, next);
      } else {
        break;
      }
      if (end == nullptr) break;
      next_name = line_scan::NextLine(end, limit);
      if (next_name == nullptr) break;
      next_end = line_scan::LineName<kClass>(next_name, limit, next_dot);
      if (next_end == nullptr) break;
      w.Property(name, end, line);
    } else {
      // A dotted name is no keyword.
      line_scan::Keyword k;
      end = line_scan::KeywordLine<kClass>(name, name_end, limit, k);
      if (end == nullptr) break;
      next_name = line_scan::NextLine(end, limit);
      if (next_name == nullptr) break;
      next_end = line_scan::LineName<kClass>(next_name, limit, next_dot);
      if (next_end == nullptr) break;
      // An "end" closes the properties: what may follow it is an object's
      // children or a collection's items. A header opens those of its
      // object.
      next = k.end ? w.End(o, name, line)
                   : w.Header(o, k.kind, name, end, line, k.name, k.name_end,
                              k.class_name, k.class_end);
      if (next == nullptr) break;
      properties = !k.end;
    }
    o = next;
    name = next_name;
    name_end = next_end;
    dot = next_dot;
    ++taken;
  }
  w.Finish(o);
  if (taken != 0) AfterLines(name, name_end, dot, taken);
}

}  // namespace vellox::formtext
