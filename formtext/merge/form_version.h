#pragma once

// One version of a form as a merge reads it: its bytes, binary or text, its
// tree, and for a text the parts of its lines that each object and
// property stand on.

#include <cstddef>
#include <string_view>
#include <vector>

#include "formtext/merge/form_tree.h"
#include "formtext/output_buffer.h"
#include "formtext/to_binary/form_compiler.h"

namespace vellox::formtext {

// One version of a form: its bytes, binary or text, and its tree.
class FormVersion {
 public:
  // bytes must outlive the version. Bytes that begin the way a binary form
  // does (0xFF, or "TPF0"), damaged ones included, are read as a binary form;
  // any other bytes are compiled as text first. Raises what ReadFormTree or
  // CompileFormText raises.
  explicit FormVersion(std::string_view bytes);
  static bool ReadsAsText(std::string_view bytes);
  FormVersion(const FormVersion&) = delete;
  FormVersion& operator=(const FormVersion&) = delete;

  bool IsText() const { return text_; }
  // A text that starts with the UTF-8 byte-order mark, and holds UTF-8.
  bool IsUtf8() const { return utf8_; }
  std::string_view Bytes() const { return bytes_; }
  // The binary form: the bytes themselves, or what a text compiles to.
  std::string_view Binary() const { return binary_; }
  const FormTree& Tree() const { return tree_; }

  // The line end a text uses, as its first line shows (CR LF, LF or CR);
  // CR LF for a binary form and for a text of one line.
  std::string_view LineEnd() const { return line_end_; }

  // The lines of a text version's parts, by the index of their object in
  // Tree(): an object's header line, its "end" line, the object whole, and
  // the lines of the property at place in its list. Each part holds the
  // blank lines after it; the root's "end" what follows it up to a closing
  // Ctrl-Z, which must stay last and so is the Tail(). What comes before
  // the root's header (a byte-order mark, blank lines) belongs to the text,
  // not to the header, and is the Lead(). Together the lead, the parts and
  // the tail are the text, byte for byte. Only for text versions.
  std::string_view Lead() const { return View(0, Start(0)); }
  std::string_view HeaderPart(std::size_t object) const;
  std::string_view EndPart(std::size_t object) const;
  std::string_view ObjectPart(std::size_t object) const;
  std::string_view PropertyPart(std::size_t object, std::size_t place) const;
  // The outline entry of the property at place of object.
  std::size_t PropertyEntry(std::size_t object, std::size_t place) const;
  std::string_view Tail() const { return View(tail_, bytes_.size()); }

  // The property at place of object, a list or a collection, in parts: its
  // head, from its part's start to its first item's or past its bracket;
  // each item from the start of its line (where only blanks come before
  // it) to its last byte; and its tail, from the last item's end or the
  // bracket to the part's end. The bytes between two items are what
  // separates them. Only for text versions.
  struct ItemParts {
    std::string_view head;
    std::vector<std::string_view> items;
    std::string_view tail;
  };
  ItemParts PropertyItems(std::size_t object, std::size_t place) const;

 private:
  void FindParts();
  std::string_view View(std::size_t begin, std::size_t end) const {
    return bytes_.substr(begin, end - begin);
  }
  // Where the part of outline entry i starts, and the entry whose part
  // comes next; the outline's size for the last.
  std::size_t Start(std::size_t i) const;
  std::size_t Next(std::size_t i) const;
  // From the start of entry first's part to the start of entry next's.
  std::string_view Parts(std::size_t first, std::size_t next) const {
    return View(Start(first), Start(next));
  }

  std::string_view bytes_;
  bool text_;
  bool utf8_;
  std::string_view line_end_ = "\r\n";
  OutputBuffer compiled_;
  std::string_view binary_;
  FormTree tree_;
  // The compiler's outline of a text; each object's header entry and "end"
  // entry in it. The entries of an object's properties are listed the
  // first time they are asked for: a merge opens few objects
  // (first_property_ holds SIZE_MAX for an object not listed yet).
  std::vector<SourceEntry> outline_;
  std::vector<std::size_t> headers_;
  std::vector<std::size_t> ends_;
  mutable std::vector<std::size_t> first_property_;
  mutable std::vector<std::size_t> property_entries_;
  std::size_t tail_ = 0;
};

}  // namespace vellox::formtext
