#pragma once

// The objects of the three versions of a merge matched into identities, the
// way the form itself identifies them: a named object by its name within
// its owner (the root, or the named inline frame it stands in) whatever its
// parent, an object renamed on one side by its place and what it holds, and
// an unnamed object by its place among its parent's unnamed children.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "formtext/merge/form_tree.h"
#include "formtext/merge/merged_form.h"
#include "formtext/merge/sequence.h"
#include "formtext/merge/values.h"

namespace vellox::formtext::merging {

// An object's place in its version: its parent, its owner and its place
// among its parent's children; kNone for the root's parent and owner.
struct VersionIndex {
  std::vector<std::size_t> parent;
  std::vector<std::size_t> owner;
  std::vector<std::size_t> place;
};

class Identities {
 public:
  Identities(const std::array<const FormTree*, 3>& trees, ValueTexts& values,
             Aligner& aligner);

  // Matches the objects. The root of each version is identity 0.
  void Run();

  std::size_t size() const { return ids_.size(); }
  // The object of identity i in each version, kNone where it has none.
  const Ids& operator[](std::size_t i) const { return ids_[i]; }
  // The identity of object k of version v.
  std::size_t Of(std::size_t v, std::size_t k) const { return of_[v][k]; }
  const VersionIndex& Index(std::size_t v) const { return index_[v]; }
  // Whether some version holds one name twice within one owner, which no
  // form that loads does; its objects are then matched occurrence by
  // occurrence.
  bool HasDuplicates() const { return duplicates_; }
  // The identity of the object that the name stands for in version v, in
  // the scope of owner, an object of v (the root or a named inline
  // frame); kNone where v has no such object.
  std::size_t Find(std::size_t v, std::size_t owner, std::string_view name);
  // The owner scope an object of v is in: its owner, or itself where it is
  // a named inline frame or the root.
  std::size_t ScopeOf(std::size_t v, std::size_t k) const;

 private:
  const FormTree& tree(std::size_t v) const { return *trees_[v]; }
  const FormObject& Object(std::size_t v, std::size_t k) const {
    return trees_[v]->objects[k];
  }
  bool IsOwner(std::size_t v, std::size_t k) const;

  void IndexVersions();
  void MatchNames();
  std::size_t Take(std::size_t v, std::size_t owner_identity,
                   std::string_view name);
  void FollowRenames();
  std::size_t RenameCandidate(std::size_t side, std::size_t base_object,
                              const std::vector<std::size_t>& partner);
  std::size_t ObjectIn(std::size_t side, std::size_t identity,
                       const std::vector<std::size_t>& partner) const;
  bool MostlyAlike(std::size_t side, std::size_t base_object,
                   std::size_t object);
  void Join(std::size_t side, std::size_t into, std::size_t from);
  // The named objects of version v by their owner, each owner's in one run
  // from member_first_[v][owner]; listed the first time a frame's rename
  // takes its objects along.
  void ListMembers(std::size_t v);
  void MatchUnnamed();
  void AlignUnnamed(const std::vector<std::size_t>& a, std::size_t va,
                    const std::vector<std::size_t>& b, std::size_t vb,
                    std::vector<std::size_t>& partner);

  // The index of names: identities sorted by their key (an owner identity
  // and a name, its case aside, by a hash of it first), equal keys in the
  // order their objects came, so that a form's own duplicates pair by
  // their occurrence.
  struct Key {
    std::size_t owner;
    std::uint64_t hash;
    std::size_t identity;
  };
  bool Less(const Key& a, const Key& b) const;
  // The first entry of sorted_ of key (owner, name), and where its run ends.
  std::pair<std::size_t, std::size_t> Run(std::size_t owner,
                                          std::string_view name) const;
  void AddToIndex(std::size_t first_new);
  std::size_t NewIdentity(std::size_t owner, std::string_view name);

  std::array<const FormTree*, 3> trees_;
  ValueTexts& values_;
  Aligner& aligner_;
  std::array<VersionIndex, 3> index_;
  std::vector<Ids> ids_;
  std::array<std::vector<std::size_t>, 3> of_;
  // Each identity's key, and the identity an emptied one was joined
  // into.
  struct Keyed {
    std::size_t owner;
    std::string_view name;
    std::uint64_t hash;
    std::size_t forward;
  };
  std::vector<Keyed> keys_;
  std::array<std::vector<std::size_t>, 3> member_first_;
  std::array<std::vector<std::size_t>, 3> members_;
  std::vector<Key> sorted_;
  // For each run of sorted_, by its first entry, how far the version being
  // matched has taken its identities.
  std::vector<std::size_t> taken_;
  bool duplicates_ = false;
};

}  // namespace vellox::formtext::merging
