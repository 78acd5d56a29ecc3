#include "formtext/merge/form_version.h"

#include <cstdint>

#include "formtext/merge/merged_form.h"
#include "formtext/notation.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace {

using merging::Data;

std::string_view FirstLineEnd(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') return "\n";
    if (text[i] == '\r') {
      return text.substr(i + 1, 1) == "\n" ? "\r\n" : "\r";
    }
  }
  return "\r\n";
}

}  // namespace

bool FormVersion::ReadsAsText(std::string_view bytes) {
  return !BeginsAsBinary(NotationOf(bytes));
}

FormVersion::FormVersion(std::string_view bytes)
    : bytes_(bytes),
      text_(ReadsAsText(bytes)),
      utf8_(text_ && StartsWithUtf8Mark(bytes)),
      binary_(bytes) {
  if (text_) {
    // A form's binary is smaller than its text, and its text has a part on
    // every line, of some 25 bytes in a typical form: room for both at
    // once saves the copies of their growth.
    compiled_.ReserveHint(bytes.size());
    outline_.reserve(bytes.size() / 16);
    CompileFormText(Data(bytes), bytes.size(), compiled_, &outline_);
    binary_ = compiled_.View();
    line_end_ = FirstLineEnd(bytes);
  }
  tree_ = ReadFormTree(Data(binary_), binary_.size());
  tail_ = bytes_.size();
  if (text_) FindParts();
}

std::string_view FormVersion::HeaderPart(std::size_t object) const {
  return Parts(headers_[object], headers_[object] + 1);
}
std::string_view FormVersion::EndPart(std::size_t object) const {
  return Parts(ends_[object], ends_[object] + 1);
}
std::string_view FormVersion::ObjectPart(std::size_t object) const {
  return Parts(headers_[object], ends_[object] + 1);
}
std::string_view FormVersion::PropertyPart(std::size_t object,
                                           std::size_t place) const {
  const std::size_t i = PropertyEntry(object, place);
  return Parts(i, Next(i));
}

// An object's properties come right after its header, up to its first
// child's header or its "end".
std::size_t FormVersion::PropertyEntry(std::size_t object,
                                       std::size_t place) const {
  constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);
  if (first_property_.empty()) {
    first_property_.assign(tree_.objects.size(), kUnlisted);
  }
  std::size_t& first = first_property_[object];
  if (first == kUnlisted) {
    first = property_entries_.size();
    for (std::size_t i = headers_[object] + 1;
         i < outline_.size() && outline_[i].part == SourcePart::kProperty;
         i = Next(i)) {
      property_entries_.push_back(i);
    }
  }
  return property_entries_[first + place];
}

// A list's items are its values' entries, those inside another value
// aside; a collection's run from an "item" entry one deeper than the
// property to the "end" entry of that depth after it.
FormVersion::ItemParts FormVersion::PropertyItems(std::size_t object,
                                                  std::size_t place) const {
  const std::size_t i = PropertyEntry(object, place);
  const SourceEntry& property = outline_[i];
  const std::size_t end = Next(i);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t j = i + 1; j < end; ++j) {
    const SourceEntry& e = outline_[j];
    // What stands inside an item is part of it.
    if (!spans.empty() && e.span.begin < spans.back().second) continue;
    if (e.part == SourcePart::kValue) {
      spans.emplace_back(Start(j), e.span.end);
    } else if (e.part == SourcePart::kItem && e.depth == property.depth + 1) {
      std::size_t k = j + 1;
      while (outline_[k].part != SourcePart::kEnd ||
             outline_[k].depth != e.depth) {
        ++k;
      }
      spans.emplace_back(Start(j), outline_[k].span.end);
      j = k;
    }
  }
  // The bracket is the first after the name: only blanks and " = " stand
  // between them.
  const std::size_t bracket = bytes_.find_first_of("(<", property.span.begin);
  ItemParts parts;
  const std::size_t first = spans.empty() ? bracket + 1 : spans.front().first;
  const std::size_t last = spans.empty() ? bracket + 1 : spans.back().second;
  parts.head = View(Start(i), first);
  for (const auto& [b, e] : spans) parts.items.push_back(View(b, e));
  parts.tail = View(last, Start(end));
  return parts;
}

// The outline lists the parts in the order of the text, which is the order
// of the records the tree was read from: an object's header, its
// properties, its children, its "end". So the k-th header is objects[k]'s,
// and an "end" the last object's whose header came without one.
void FormVersion::FindParts() {
  headers_.resize(tree_.objects.size());
  ends_.resize(tree_.objects.size());
  std::vector<std::size_t> open;
  std::size_t next_object = 0;
  // The items of a collection and their properties are inside a property.
  std::size_t inside_until = 0;
  for (std::size_t i = 0; i < outline_.size(); ++i) {
    const SourceEntry& e = outline_[i];
    if (e.span.begin < inside_until) continue;
    if (e.part == SourcePart::kProperty) {
      inside_until = e.span.end;
    } else if (e.part == SourcePart::kObject) {
      headers_[next_object] = i;
      open.push_back(next_object++);
    } else if (e.part == SourcePart::kEnd) {
      ends_[open.back()] = i;
      open.pop_back();
    }
  }
  // The outline ends with the root's "end"; only blanks, line ends and a
  // closing Ctrl-Z may follow it.
  const std::size_t ctrl_z = bytes_.find('\x1A', outline_.back().span.end);
  tail_ = ctrl_z == std::string_view::npos ? bytes_.size() : ctrl_z;
}

// A part starts at the start of its line, unless something other than
// blanks comes before it there; it ends where the next one starts. The
// last one holds what comes after it, up to the tail.
std::size_t FormVersion::Start(std::size_t i) const {
  if (i == outline_.size()) return tail_;
  const std::size_t begin = outline_[i].span.begin;
  std::size_t at = begin;
  while (at != 0 && (bytes_[at - 1] == ' ' || bytes_[at - 1] == '\t')) --at;
  const bool line_start =
      at == 0 || bytes_[at - 1] == '\n' || bytes_[at - 1] == '\r';
  return line_start ? at : begin;
}

// The entries inside a property (a collection's items and their
// properties) are part of it.
std::size_t FormVersion::Next(std::size_t i) const {
  if (outline_[i].part != SourcePart::kProperty) return i + 1;
  const std::size_t end = outline_[i].span.end;
  ++i;
  while (i < outline_.size() && outline_[i].span.begin < end) ++i;
  return i;
}

}  // namespace vellox::formtext
