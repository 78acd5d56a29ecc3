#pragma once

// The merge of the trees: the objects of the three versions matched into
// identities, each identity's place, header and properties merged, and the
// merged form built from the root, with what stays as one version stored it
// taken whole.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "formtext/merge/form_tree.h"
#include "formtext/merge/form_version.h"
#include "formtext/merge/identities.h"
#include "formtext/merge/match.h"
#include "formtext/merge/merged_form.h"
#include "formtext/merge/sequence.h"
#include "formtext/merge/values.h"

namespace vellox::formtext::merging {

// What is taken from each version: a property or object changed on one
// side only from that side, one changed alike on both from ours, and one
// changed differently on both a conflict. Objects are matched by their
// names within their owner (Identities), properties by their names within
// their object; lists and collections are merged item by item and sets
// member by member.
class Merger {
 public:
  Merger(const FormVersion& base, const FormVersion& ours,
         const FormVersion& theirs, const CodePage& code_page);

  void Run();

  // The root: merged, or in conflict when both sides changed its header
  // differently.
  const Entry& root() const { return root_; }
  const MergedObject& merged(std::size_t m) const { return merged_[m]; }
  const FormTree& tree(std::size_t v) const { return versions_[v]->Tree(); }
  const FormVersion& version(std::size_t v) const { return *versions_[v]; }
  ValueTexts& values() const { return values_; }
  const std::string& made(std::size_t i) const { return made_[i]; }
  const ItemMerge& items(std::size_t i) const { return items_[i]; }
  // The bytes of a piece's item as the merge writes it.
  std::string_view ItemOf(const ItemMerge& items, const ItemPiece& p) const {
    return p.made != kNone ? std::string_view(made_[p.made])
                           : items.items[p.side][p.item];
  }
  // The objects of an identity, and their places in their versions.
  const Ids& identity(std::size_t i) const { return identities_[i]; }
  const VersionIndex& index(std::size_t v) const {
    return identities_.Index(v);
  }
  // The header record of merged object o: its header side's, with the
  // name of its name side where that differs (made in scratch).
  std::string_view HeaderOf(const MergedObject& o, std::string& scratch) const;
  // Whether the merged form is ours, every object, property and order.
  bool AllOurs() const { return all_ours_; }
  bool Conflicted() const { return conflicted_; }

 private:
  // What becomes of an identity: gone; placed under a parent; in
  // conflict where it stands (shown as the versions in shown hold it); or,
  // split, in conflict where each side put it, as ours holds it where ours
  // did and as theirs holds it where theirs did.
  enum class Fate : std::uint8_t { kGone, kPlaced, kBlock, kSplit };
  // Whose properties an identity takes: all of one side's, or entries of
  // its own (kMixed).
  static constexpr std::size_t kMixed = 3;
  struct State {
    Fate fate = Fate::kGone;
    Why why = Why::kChanged;
    bool reached = false;
    // Whether the versions spell its name differently.
    bool renamed = false;
    Side header = kOurs;
    Side name = kOurs;
    std::size_t parent = kNone;
    Ids shown = {kNone, kNone, kNone};
    std::size_t own = kOurs;
    std::size_t entries = kNone;  // index of mixed_ for kMixed
    std::size_t whole = kNone;    // the side whose object it is, whole
    std::size_t merged = kNone;
  };

  const FormObject& Object(std::size_t v, std::size_t id) const {
    return tree(v).objects[id];
  }
  // The identity of the parent of identity i in version v; kNone where v
  // lacks it, and kTop for the root.
  static constexpr std::size_t kTop = kNone - 1;
  std::size_t ParentIn(std::size_t i, std::size_t v) const;
  std::string_view NameOf(std::size_t i) const;

  void Locate();
  void Block(std::size_t i, std::size_t parent, Ids shown, Why why);
  void MergeHeaders();
  void Reach();
  bool Split(std::size_t i);
  void CheckNames();
  void MergeAllProperties();
  std::size_t MergeProperties(std::size_t i);
  bool MergeValue(const std::array<const std::string_view*, 3>& values,
                  Entry& e);
  std::size_t MergeItems(const std::array<std::string_view, 3>& values);
  void FollowReferences();
  std::vector<Entry>& Materialize(std::size_t i);
  void Build();
  bool EqualOrBothAbsent(const std::string_view* a, const std::string_view* b);
  const std::string_view* Value(std::size_t v, std::size_t id) const {
    return id == kNone ? nullptr : &tree(v).Property(id).value;
  }

  std::array<const FormVersion*, 3> versions_;
  mutable ValueTexts values_;
  Aligner aligner_;
  Identities identities_;
  std::vector<State> state_;
  // Placed identities reached from the root, parents first.
  std::vector<std::size_t> order_;
  std::vector<std::vector<Entry>> mixed_;
  std::vector<std::string> made_;
  std::vector<ItemMerge> items_;
  Entry root_;
  std::vector<MergedObject> merged_;
  Scratch match_;
  std::vector<Entry> entries_;
  bool all_ours_ = false;
  bool conflicted_ = false;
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
