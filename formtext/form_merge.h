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
#include "formtext/form_compiler.h"
#include "formtext/form_tree.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext {

// One version of a form: its bytes, binary or text, and its tree.
class FormVersion {
 public:
  // bytes must outlive the version. Bytes that begin the way a binary form
  // does (0xFF, or "TPF0"), damaged ones included, are read as a binary form;
  // any other bytes are compiled as text first. with_parts finds the parts
  // of a text (below), which only the version whose lines a merge keeps,
  // ours, needs. like, a version read before (the base of a merge), is
  // what its tree is read like (ReadFormTree), and must outlive this
  // version; a text version is compiled like like when that is a text
  // read with_parts (CompileFormText). Raises what ReadFormTree or
  // CompileFormText raises.
  explicit FormVersion(std::string_view bytes, bool with_parts = true,
                       const FormVersion* like = nullptr);
  static bool ReadsAsText(std::string_view bytes);
  FormVersion(const FormVersion&) = delete;
  FormVersion& operator=(const FormVersion&) = delete;

  bool IsText() const { return text_; }
  std::string_view Bytes() const { return bytes_; }
  const FormTree& Tree() const { return tree_; }

  // The lines of a text version's parts, by the index of their object in
  // Tree(): an object's header line, its "end" line, the object whole, and
  // the lines of the property at place in its list. Each part holds the blank lines after it;
  // the first also what comes before the root's header, the root's "end"
  // what follows it up to a closing Ctrl-Z, which must stay last and so is
  // the Tail(). Together the parts and the tail are the text, byte for
  // byte. Only for text versions read with_parts.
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
  std::size_t FindStart(std::size_t i) const;
  std::size_t Next(std::size_t i) const;
  // From the start of entry first's part to the start of entry next's.
  std::string_view Parts(std::size_t first, std::size_t next) const {
    return View(Start(first), Start(next));
  }

  std::string_view bytes_;
  bool text_;
  OutputBuffer compiled_;
  FormTree tree_;
  // The compiler's outline of a text read with parts; each object's header
  // entry and "end" entry in it. A part's start is found only when it is
  // asked for: a merge asks for few of them, and for the properties of
  // only the objects it opens, whose entries are listed the first time
  // (first_property_ holds SIZE_MAX for an object not listed yet).
  std::vector<SourceEntry> outline_;
  std::vector<std::size_t> headers_;
  std::vector<std::size_t> ends_;
  mutable std::vector<std::size_t> first_property_;
  mutable std::vector<std::size_t> property_entries_;
  // The start found last, and its entry: where one part ends, the next
  // one starts.
  mutable std::size_t last_entry_ = 0;
  mutable std::size_t last_start_ = 0;
  std::size_t tail_ = 0;
};

// Where a conflict is: the names of the objects from the root, joined by
// '.' (an object without a name counts by its class name), and the
// property's name, empty when a whole object is in conflict.
struct MergeConflict {
  std::string object;
  std::string property;
};

// Appends to out the merge of ours (read with its parts) and theirs, both
// descended from base, and lists the conflicts in conflicts, in the order of
// the text. The
// result is in the notation ours has unless only theirs changed it; a merge
// with conflicts is text, with each conflict between markers of
// marker_size characters. A text result keeps ours' lines wherever theirs
// changed nothing. code_page is what the conversion to text needs. Raises
// what the conversion and the compilation raise.
void MergeForms(const FormVersion& base, const FormVersion& ours,
                const FormVersion& theirs, std::size_t marker_size,
                const CodePage& code_page, OutputBuffer& out,
                std::vector<MergeConflict>& conflicts);

// MergeForms, with a clean binary result made the long way: the merged
// form written as the versions store it, converted to text and compiled
// back, which is what -b writes for the merged text. MergeForms writes the
// same bytes straight from the trees, and goes this way itself only where a
// name may not read back from the text as it is; tests hold the two
// together.
void MergeFormsThroughText(const FormVersion& base, const FormVersion& ours,
                           const FormVersion& theirs, std::size_t marker_size,
                           const CodePage& code_page, OutputBuffer& out,
                           std::vector<MergeConflict>& conflicts);

}  // namespace vellox::formtext
