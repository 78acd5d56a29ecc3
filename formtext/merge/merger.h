#pragma once

// The merge of the leaves: the three versions' trees walked together from
// the root, each object's properties and children matched, and each pair
// of values decided, into the merged form.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "formtext/merge/form_tree.h"
#include "formtext/merge/form_version.h"
#include "formtext/merge/match.h"
#include "formtext/merge/merged_form.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext::merging {

// Values compared as what they hold: their texts spelled in UTF-8, which
// show every character as itself whatever string kind or code page holds
// it, and a number as its text shows it whatever its tag. A form moved to
// text so changes none of its values, though its text compiles an
// extended 3.0, written 3, to an integer.
class ValueTexts {
 public:
  explicit ValueTexts(const CodePage& code_page) : code_page_(code_page) {}
  // a and b are a tag and its payload each.
  bool Equal(std::string_view a, std::string_view b);

 private:
  void Text(std::string_view value, OutputBuffer& text);

  const CodePage& code_page_;
  std::string record_;
  OutputBuffer text_a_;
  OutputBuffer text_b_;
};

// Whether objects[a] of ta and objects[b] of tb hold the same down to
// their last child, order included.
bool ObjectsEqual(const FormTree& ta, std::size_t a, const FormTree& tb,
                  std::size_t b, ValueTexts& values);

// What is taken from each version: a property or object changed on one
// side only from that side, one changed alike on both from ours, and one
// changed differently on both a conflict. Objects are matched by the path
// of their names, properties by their names within their object.
class Merger {
 public:
  Merger(const FormVersion& base, const FormVersion& ours,
         const FormVersion& theirs, const CodePage& code_page)
      : versions_{&base, &ours, &theirs}, values_(code_page) {}

  void Run();

  // The root: merged, or in conflict when both sides changed its header
  // differently.
  const Entry& root() const { return root_; }
  const MergedObject& merged(std::size_t m) const { return merged_[m]; }
  const FormTree& tree(std::size_t v) const { return versions_[v]->Tree(); }
  const FormVersion& version(std::size_t v) const { return *versions_[v]; }
  ValueTexts& values() const { return values_; }

 private:
  const FormObject& Object(std::size_t v, std::size_t id) const {
    return tree(v).objects[id];
  }
  std::size_t NewMerged(const Ids& ids, Side header, std::size_t parent);
  std::optional<Side> HeaderSide(const Ids& ids) const;
  bool EqualOrBothAbsent(const std::string_view* a, const std::string_view* b);
  const std::string_view* Value(std::size_t v, std::size_t id) const {
    return id == kNone ? nullptr : &tree(v).Property(id).value;
  }
  void MergeProperties(std::size_t m);
  void MergeChildren(std::size_t m);

  std::array<const FormVersion*, 3> versions_;
  mutable ValueTexts values_;
  Entry root_;
  std::vector<MergedObject> merged_;
  std::vector<std::size_t> pending_;
  Scratch match_;
  std::vector<Entry> entries_;
};

// Walks the merged form in the order of its records, for the writers of
// the result: visit.Start(m, level) for each merged object, which writes
// its header and properties; visit.Child(entry, parent, level) for each
// child taken whole or in conflict; visit.End(m, level) after an object's
// children. The stack is explicit, so that nesting is bounded by memory.
// The root must be merged, not in conflict.
template <typename Visitor>
void WalkMerged(const Merger& merger, Visitor& visit) {
  struct Frame {
    std::size_t merged;
    std::size_t next_child;
  };
  std::vector<Frame> open = {{merger.root().merged, 0}};
  visit.Start(merger.root().merged, 0);
  while (!open.empty()) {
    const Frame f = open.back();
    const MergedObject& o = merger.merged(f.merged);
    if (f.next_child == o.children.size()) {
      open.pop_back();
      visit.End(f.merged, open.size());
      continue;
    }
    ++open.back().next_child;
    const Entry& e = o.children[f.next_child];
    if (e.kind == Entry::Kind::kMerged) {
      visit.Start(e.merged, open.size());
      open.push_back({e.merged, 0});
    } else {
      visit.Child(e, f.merged, open.size());
    }
  }
}

}  // namespace vellox::formtext::merging
