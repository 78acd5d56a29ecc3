#pragma once

// Three versions of a form merged by their structure: objects matched by
// the path of their names from the root, properties by name within their
// object, each value (a list, a collection and binary data included) merged
// whole. What only one side changed is taken from it; what both sides
// changed differently is a conflict, marked in the text the way git marks
// one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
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
  std::string_view Tail() const { return View(tail_, bytes_.size()); }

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

// Where a conflict is: the names of the objects from the root, joined by
// '.' (an object without a name counts by its class name), and the
// property's name, empty when a whole object is in conflict.
struct MergeConflict {
  std::string object;
  std::string property;
};

// Appends to out the merge of ours and theirs, both descended from base,
// and lists the conflicts in conflicts, in the order of the text.
//
// A side that is the base byte for byte brings nothing, and the other side
// is the merge. Otherwise values are equal when their texts spelled in
// UTF-8 in code_page are, whatever notation, string kind or integer size
// holds them. The result is in the notation ours has unless only theirs
// changed it; a merge with conflicts is text, with each conflict between
// markers of marker_size characters. A binary result is the merged tree's
// records as the versions store them. A text result keeps the lines of
// ours, or of theirs where ours is binary, wherever the other side changed
// nothing; what the other side brings is its own lines where it is a text
// spelled alike, and otherwise its text as the conversion writes it, all
// with the line ends of the text kept. A clean text result is compiled
// back and must hold the merged values.
//
// Raises what the conversion and the compilation raise; EWriteError with
// kNotUtf8AfterUtf8Mark for a name that is not UTF-8 brought into a UTF-8
// text, and with kMergedTextDiffers for a clean text result that does not
// read back as the merged form (a character that its code page cannot
// hold, say).
void MergeForms(const FormVersion& base, const FormVersion& ours,
                const FormVersion& theirs, std::size_t marker_size,
                const CodePage& code_page, OutputBuffer& out,
                std::vector<MergeConflict>& conflicts);

}  // namespace vellox::formtext
