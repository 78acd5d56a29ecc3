#include "formtext/merge/identities.h"

#include <algorithm>
#include <map>

#include "formtext/binary/binary_layout.h"
#include "formtext/merge/match.h"

namespace vellox::formtext::merging {

namespace {

std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t h = 0xCBF29CE484222325u;
  for (const char c : name) {
    h ^= static_cast<std::uint8_t>(FoldAscii(c));
    h *= 0x100000001B3u;
  }
  return h;
}

// A run of entries of the index is scanned this far at most for a name a
// value refers to; a name held more often is no name a reference can tell.
constexpr std::size_t kLongestRunScanned = 64;

}  // namespace

Identities::Identities(const std::array<const FormTree*, 3>& trees,
                       ValueTexts& values, Aligner& aligner)
    : trees_(trees), values_(values), aligner_(aligner) {}

void Identities::Run() {
  IndexVersions();
  MatchNames();
  FollowRenames();
  MatchUnnamed();
}

// An unnamed inline frame owns nothing: its objects could not be told from
// those of its owner by any name.
bool Identities::IsOwner(std::size_t v, std::size_t k) const {
  const FormObject& o = Object(v, k);
  return k == 0 || ((o.flags & (kFlagInherited | kFlagInline)) == kFlagInline &&
                    !o.name.empty());
}

std::size_t Identities::ScopeOf(std::size_t v, std::size_t k) const {
  return IsOwner(v, k) ? k : index_[v].owner[k];
}

void Identities::IndexVersions() {
  for (std::size_t v = 0; v < 3; ++v) {
    const FormTree& t = tree(v);
    const std::size_t n = t.objects.size();
    VersionIndex& x = index_[v];
    x.parent.assign(n, kNone);
    x.owner.assign(n, kNone);
    x.place.assign(n, 0);
    // An object comes before its children: its own owner is known when
    // theirs is set.
    for (std::size_t k = 0; k < n; ++k) {
      const FormObject& o = t.objects[k];
      const std::size_t owner = IsOwner(v, k) ? k : x.owner[k];
      const std::size_t* children = t.ChildrenOf(o);
      for (std::size_t i = 0; i < o.child_count; ++i) {
        x.parent[children[i]] = k;
        x.owner[children[i]] = owner;
        x.place[children[i]] = i;
      }
    }
  }
}

std::size_t Identities::NewIdentity(std::size_t owner, std::string_view name) {
  ids_.push_back({kNone, kNone, kNone});
  keys_.push_back({owner, name, FoldedHash(name), kNone});
  return ids_.size() - 1;
}

bool Identities::Less(const Key& a, const Key& b) const {
  if (a.owner != b.owner) return a.owner < b.owner;
  if (a.hash != b.hash) return a.hash < b.hash;
  const int names =
      CompareNames(keys_[a.identity].name, keys_[b.identity].name);
  if (names != 0) return names < 0;
  return a.identity < b.identity;
}

std::pair<std::size_t, std::size_t> Identities::Run(
    std::size_t owner, std::string_view name) const {
  const std::uint64_t hash = FoldedHash(name);
  // <0, 0 or >0 as entry e stands before, at or after the key.
  const auto order = [&](const Key& e) {
    if (e.owner != owner) return e.owner < owner ? -1 : 1;
    if (e.hash != hash) return e.hash < hash ? -1 : 1;
    return CompareNames(keys_[e.identity].name, name);
  };
  const auto first =
      std::partition_point(sorted_.begin(), sorted_.end(),
                           [&](const Key& e) { return order(e) < 0; });
  const auto end = std::partition_point(
      first, sorted_.end(), [&](const Key& e) { return order(e) == 0; });
  return {static_cast<std::size_t>(first - sorted_.begin()),
          static_cast<std::size_t>(end - sorted_.begin())};
}

void Identities::AddToIndex(std::size_t first_new) {
  const std::size_t old_size = sorted_.size();
  for (std::size_t i = first_new; i < ids_.size(); ++i) {
    sorted_.push_back({keys_[i].owner, keys_[i].hash, i});
  }
  const auto less = [this](const Key& a, const Key& b) { return Less(a, b); };
  std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(old_size),
            sorted_.end(), less);
  std::inplace_merge(sorted_.begin(),
                     sorted_.begin() + static_cast<std::ptrdiff_t>(old_size),
                     sorted_.end(), less);
  for (std::size_t i = 1; i < sorted_.size() && !duplicates_; ++i) {
    const Key& a = sorted_[i - 1];
    const Key& b = sorted_[i];
    duplicates_ = a.owner == b.owner && a.hash == b.hash &&
                  NamesEqual(keys_[a.identity].name, keys_[b.identity].name);
  }
}

// The identity of version v's next object of the key: the first of the
// key's identities that v has no object of yet, or a new one.
std::size_t Identities::Take(std::size_t v, std::size_t owner_identity,
                             std::string_view name) {
  const auto [first, end] = Run(owner_identity, name);
  if (first < end) {
    std::size_t& taken = taken_[first];
    while (first + taken < end &&
           ids_[sorted_[first + taken].identity][v] != kNone) {
      ++taken;
    }
    if (first + taken < end) return sorted_[first + taken].identity;
    duplicates_ = true;
  }
  return NewIdentity(owner_identity, name);
}

// Each version's named objects in the order of their records, each matched
// by its key in the index of the versions before it. Where a version is
// still laid out as the base is, the base's object after the last one
// matched is the likeliest match, and is tried before the index.
void Identities::MatchNames() {
  for (std::size_t v = 0; v < 3; ++v) {
    of_[v].assign(tree(v).objects.size(), kNone);
    of_[v][0] = 0;
  }
  // Most objects of the sides are the base's; some are their own.
  const std::size_t expected = tree(kBase).objects.size() +
                               tree(kOurs).objects.size() / 8 +
                               tree(kTheirs).objects.size() / 8 + 1;
  ids_.reserve(expected);
  keys_.reserve(expected);
  NewIdentity(kNone, {});
  ids_[0] = {0, 0, 0};
  const std::size_t base_count = tree(kBase).objects.size();
  for (std::size_t v = 0; v < 3; ++v) {
    const std::size_t first_new = ids_.size();
    taken_.assign(sorted_.size(), 0);
    std::size_t hint = 1;
    const std::size_t count = tree(v).objects.size();
    for (std::size_t k = 1; k < count; ++k) {
      const FormObject& o = Object(v, k);
      if (o.name.empty()) {
        if (v != kBase && hint < base_count &&
            Object(kBase, hint).name.empty()) {
          ++hint;
        }
        continue;
      }
      const std::size_t owner = of_[v][index_[v].owner[k]];
      std::size_t id = kNone;
      if (v != kBase && hint < base_count) {
        const std::size_t likely = of_[kBase][hint];
        if (likely != kNone && ids_[likely][v] == kNone &&
            keys_[likely].owner == owner &&
            NamesEqual(Object(kBase, hint).name, o.name)) {
          id = likely;
        }
      }
      // The base's objects each make an identity, its own duplicates too:
      // the index pairs those by their order.
      if (id == kNone) {
        id = v == kBase ? NewIdentity(owner, o.name) : Take(v, owner, o.name);
      }
      ids_[id][v] = k;
      of_[v][k] = id;
      if (ids_[id][kBase] != kNone) hint = ids_[id][kBase] + 1;
    }
    AddToIndex(first_new);
  }
}

std::size_t Identities::Find(std::size_t v, std::size_t owner,
                             std::string_view name) {
  const std::size_t owner_identity = of_[v][owner];
  if (owner_identity == kNone) return kNone;
  const auto [first, end] = Run(owner_identity, name);
  std::size_t found = kNone;
  for (std::size_t i = first; i < end; ++i) {
    if (i - first == kLongestRunScanned) return kNone;
    std::size_t id = sorted_[i].identity;
    while (keys_[id].forward != kNone) id = keys_[id].forward;
    const std::size_t k = ids_[id][v];
    if (k == kNone || !NamesEqual(Object(v, k).name, name)) continue;
    if (found != kNone && found != id) return kNone;
    found = id;
  }
  return found;
}

std::size_t Identities::ObjectIn(
    std::size_t side, std::size_t identity,
    const std::vector<std::size_t>& partner) const {
  if (ids_[identity][side] != kNone) return ids_[identity][side];
  if (partner[identity] != kNone) return ids_[partner[identity]][side];
  return kNone;
}

// A base object gone from side under its name, and a new object of side
// in its place: right after the sibling that came before it, or right
// before the one that came after it, under the same parent; of the same
// class and kind, and holding mostly what it held. Siblings renamed as
// well are found through the renames found before them, in the order of
// the base's records.
std::size_t Identities::RenameCandidate(
    std::size_t side, std::size_t base_object,
    const std::vector<std::size_t>& partner) {
  const VersionIndex& b = index_[kBase];
  const VersionIndex& s = index_[side];
  const std::size_t parent_identity = of_[kBase][b.parent[base_object]];
  if (parent_identity == kNone) return kNone;
  const std::size_t parent = ObjectIn(side, parent_identity, partner);
  if (parent == kNone) return kNone;
  const FormObject& base_parent = Object(kBase, b.parent[base_object]);
  const FormObject& side_parent = Object(side, parent);
  const std::size_t* base_siblings = tree(kBase).ChildrenOf(base_parent);
  const std::size_t* siblings = tree(side).ChildrenOf(side_parent);
  const std::size_t place = b.place[base_object];
  const std::size_t count = side_parent.child_count;
  // The side's object next to where the sibling at base place `at` stands
  // in side, at offset step from it.
  const auto next_to = [&](std::size_t at, int step) -> std::size_t {
    const std::size_t w_identity = of_[kBase][base_siblings[at]];
    if (w_identity == kNone) return kNone;
    const std::size_t w = ObjectIn(side, w_identity, partner);
    if (w == kNone || s.parent[w] != parent) return kNone;
    if (step > 0)
      return s.place[w] + 1 < count ? siblings[s.place[w] + 1] : kNone;
    return s.place[w] > 0 ? siblings[s.place[w] - 1] : kNone;
  };
  const std::size_t candidates[] = {
      place == 0 ? (count != 0 ? siblings[0] : kNone) : next_to(place - 1, 1),
      place + 1 == base_parent.child_count
          ? (count != 0 ? siblings[count - 1] : kNone)
          : next_to(place + 1, -1)};
  const FormObject& x = Object(kBase, base_object);
  for (const std::size_t c : candidates) {
    if (c == kNone) continue;
    const std::size_t identity = of_[side][c];
    if (identity == kNone || ids_[identity][kBase] != kNone) continue;
    const FormObject& y = Object(side, c);
    if (y.class_name != x.class_name || y.Kind() != x.Kind()) continue;
    if (MostlyAlike(side, base_object, c)) return identity;
  }
  return kNone;
}

// What the base object and the side's object hold alike: the properties of
// one name and equal values (a Caption or Text that was the old name and is
// the new one counts as alike: the designer renames it with the
// component), and the children of one name, unnamed ones by their order.
// Alike when at least three entries are, and at most one in four of all
// that either holds is not.
bool Identities::MostlyAlike(std::size_t side, std::size_t base_object,
                             std::size_t object) {
  const FormTree& bt = tree(kBase);
  const FormTree& st = tree(side);
  const PropertyRun rb = bt.PropertiesOf(base_object);
  const PropertyRun rs = st.PropertiesOf(object);
  Scratch scratch;
  MatchByName(
      {rb.count, rs.count, 0},
      [&](std::size_t v, std::size_t i) {
        return v == 0 ? bt.Property(rb.first + i).name
                      : st.Property(rs.first + i).name;
      },
      scratch);
  const std::string_view old_name = bt.objects[base_object].name;
  const std::string_view new_name = st.objects[object].name;
  std::size_t all = scratch.triples.size();
  std::size_t alike = 0;
  for (const Ids& t : scratch.triples) {
    if (t[0] == kNone || t[1] == kNone) continue;
    const FormProperty& p = bt.Property(rb.first + t[0]);
    const FormProperty& q = st.Property(rs.first + t[1]);
    const bool renamed_with_it = (p.name == "Caption" || p.name == "Text") &&
                                 StringHoldsName(p.value, old_name) &&
                                 StringHoldsName(q.value, new_name);
    if (renamed_with_it || values_.Equal(p.value, q.value)) ++alike;
  }
  const FormObject& x = bt.objects[base_object];
  const FormObject& y = st.objects[object];
  const std::size_t* xc = bt.ChildrenOf(x);
  const std::size_t* yc = st.ChildrenOf(y);
  // Named children by their names, which within a renamed frame are those
  // of other identities.
  std::vector<std::string_view> named;
  std::vector<std::size_t> unnamed_x, unnamed_y;
  for (std::size_t i = 0; i < x.child_count; ++i) {
    if (bt.objects[xc[i]].name.empty()) {
      unnamed_x.push_back(xc[i]);
    } else {
      named.push_back(bt.objects[xc[i]].name);
    }
  }
  const auto less = [](std::string_view a, std::string_view b) {
    return CompareNames(a, b) < 0;
  };
  std::sort(named.begin(), named.end(), less);
  std::size_t common = 0;
  for (std::size_t i = 0; i < y.child_count; ++i) {
    const std::string_view name = st.objects[yc[i]].name;
    if (name.empty()) {
      unnamed_y.push_back(yc[i]);
    } else if (std::binary_search(named.begin(), named.end(), name, less)) {
      ++common;
    }
  }
  for (std::size_t i = 0; i < unnamed_x.size() && i < unnamed_y.size(); ++i) {
    if (bt.RecordsAlike(unnamed_x[i], st, unnamed_y[i])) ++common;
  }
  all += x.child_count + y.child_count - common;
  alike += common;
  return alike >= 3 && 4 * (all - alike) <= all;
}

void Identities::Join(std::size_t side, std::size_t into, std::size_t from) {
  // The objects of the frames renamed, whose owner identity changes with
  // them: pairs of the identity they were matched under and the one they
  // are matched under now.
  std::vector<std::pair<std::size_t, std::size_t>> owners;
  const auto move = [&](std::size_t to, std::size_t of) {
    const std::size_t k = ids_[of][side];
    ids_[to][side] = k;
    of_[side][k] = to;
    ids_[of][side] = kNone;
    if (ids_[of][0] == kNone && ids_[of][1] == kNone && ids_[of][2] == kNone) {
      keys_[of].forward = to;
    }
    if (IsOwner(side, k)) owners.emplace_back(of, to);
  };
  move(into, from);
  while (!owners.empty()) {
    const auto [old_owner, new_owner] = owners.back();
    owners.pop_back();
    const std::size_t frame = ids_[new_owner][side];
    if (member_first_[side].empty()) ListMembers(side);
    for (std::size_t at = member_first_[side][frame];
         at < member_first_[side][frame + 1]; ++at) {
      const std::size_t m = members_[side][at];
      const std::size_t identity = of_[side][m];
      if (keys_[identity].owner != old_owner) continue;
      const auto [first, run_end] = Run(new_owner, Object(side, m).name);
      const std::size_t end = std::min(run_end, first + kLongestRunScanned);
      for (std::size_t i = first; i < end; ++i) {
        const std::size_t target = sorted_[i].identity;
        if (ids_[target][side] == kNone) {
          move(target, identity);
          break;
        }
      }
    }
  }
}

void Identities::ListMembers(std::size_t v) {
  const std::size_t n = tree(v).objects.size();
  std::vector<std::size_t>& first = member_first_[v];
  first.assign(n + 1, 0);
  for (std::size_t k = 1; k < n; ++k) {
    if (!Object(v, k).name.empty()) ++first[index_[v].owner[k] + 1];
  }
  for (std::size_t k = 0; k < n; ++k) first[k + 1] += first[k];
  std::vector<std::size_t> fill(first.begin(), first.end() - 1);
  members_[v].assign(first[n], 0);
  for (std::size_t k = 1; k < n; ++k) {
    if (!Object(v, k).name.empty()) {
      members_[v][fill[index_[v].owner[k]]++] = k;
    }
  }
}

void Identities::FollowRenames() {
  std::array<std::vector<std::size_t>, 3> partner;
  const std::size_t base_count = tree(kBase).objects.size();
  for (const std::size_t side : {kOurs, kTheirs}) {
    partner[side].assign(ids_.size(), kNone);
    std::vector<std::uint8_t> claimed(ids_.size(), 0);
    for (std::size_t k = 1; k < base_count; ++k) {
      const std::size_t identity = of_[kBase][k];
      if (identity == kNone || ids_[identity][side] != kNone) continue;
      const std::size_t found = RenameCandidate(side, k, partner[side]);
      if (found != kNone && !claimed[found]) {
        partner[side][identity] = found;
        claimed[found] = 1;
      }
    }
  }
  // A side's rename is followed unless the other side holds the new name
  // for an object of its own.
  for (std::size_t identity = 0; identity < partner[kOurs].size(); ++identity) {
    const std::size_t o = partner[kOurs][identity];
    const std::size_t t = partner[kTheirs][identity];
    // A partner whose object a frame's rename matched already is taken.
    const auto open = [&](std::size_t side, std::size_t p) {
      return p != kNone && ids_[p][side] != kNone &&
             ids_[identity][side] == kNone;
    };
    if (open(kOurs, o) && (ids_[o][kTheirs] == kNone || o == t)) {
      Join(kOurs, identity, o);
    }
    if (open(kTheirs, t) && (ids_[t][kOurs] == kNone || o == t)) {
      Join(kTheirs, identity, t);
    }
  }
}

// Lines up the unnamed children a of version va with those b of vb:
// partner[i] is the place in b of a[i]'s match, kNone for none. Alike
// records pair as a diff pairs equal lines; between them, objects of one
// class pair in their order.
void Identities::AlignUnnamed(const std::vector<std::size_t>& a, std::size_t va,
                              const std::vector<std::size_t>& b, std::size_t vb,
                              std::vector<std::size_t>& partner) {
  partner.assign(a.size(), kNone);
  std::vector<Pair> pairs;
  aligner_.Align(
      a.size(), b.size(),
      [&](std::size_t i, std::size_t j) {
        return tree(va).RecordsAlike(a[i], tree(vb), b[j]);
      },
      pairs);
  pairs.push_back({a.size(), b.size()});
  std::size_t from_a = 0;
  std::size_t from_b = 0;
  for (const Pair& p : pairs) {
    // The gap [from_a, p.a) against [from_b, p.b), by class.
    std::map<std::string_view, std::vector<std::size_t>> by_class;
    for (std::size_t j = from_b; j < p.b; ++j) {
      by_class[Object(vb, b[j]).class_name].push_back(j);
    }
    std::map<std::string_view, std::size_t> next;
    std::size_t last = from_b;
    for (std::size_t i = from_a; i < p.a; ++i) {
      const auto it = by_class.find(Object(va, a[i]).class_name);
      if (it == by_class.end()) continue;
      std::size_t& n = next[it->first];
      while (n < it->second.size() && it->second[n] < last) ++n;
      if (n == it->second.size()) continue;
      partner[i] = it->second[n];
      last = it->second[n] + 1;
      ++n;
    }
    if (p.a < a.size()) partner[p.a] = p.b;
    from_a = p.a + 1;
    from_b = p.b + 1;
  }
}

// Unnamed objects, which no name identifies, by their place among their
// parent's unnamed children, parents first.
void Identities::MatchUnnamed() {
  bool any = false;
  for (std::size_t v = 0; v < 3 && !any; ++v) {
    for (std::size_t k = 1; k < tree(v).objects.size() && !any; ++k) {
      any = Object(v, k).name.empty();
    }
  }
  if (!any) return;
  std::array<std::vector<std::size_t>, 3> unnamed;
  std::array<std::vector<std::size_t>, 3> partner;
  for (std::size_t identity = 0; identity < ids_.size(); ++identity) {
    bool some = false;
    for (std::size_t v = 0; v < 3; ++v) {
      unnamed[v].clear();
      const std::size_t k = ids_[identity][v];
      if (k == kNone) continue;
      const FormObject& o = Object(v, k);
      const std::size_t* children = tree(v).ChildrenOf(o);
      for (std::size_t i = 0; i < o.child_count; ++i) {
        if (of_[v][children[i]] == kNone) unnamed[v].push_back(children[i]);
      }
      some = some || !unnamed[v].empty();
    }
    if (!some) continue;
    const auto add = [&](Ids objects) {
      const std::size_t id = NewIdentity(kNone, {});
      ids_[id] = objects;
      for (std::size_t v = 0; v < 3; ++v) {
        if (objects[v] != kNone) of_[v][objects[v]] = id;
      }
    };
    // The pairs with the base, and what each side added alone; the same
    // object added by both sides at one place is one.
    const std::size_t lead = ids_[identity][kBase] != kNone   ? kBase
                             : ids_[identity][kOurs] != kNone ? kOurs
                                                              : kTheirs;
    std::array<std::vector<std::uint8_t>, 3> paired;
    for (std::size_t v = 0; v < 3; ++v) {
      paired[v].assign(unnamed[v].size(), 0);
      if (v == lead || ids_[identity][v] == kNone) continue;
      AlignUnnamed(unnamed[lead], lead, unnamed[v], v, partner[v]);
    }
    for (std::size_t i = 0; i < unnamed[lead].size(); ++i) {
      Ids objects = {kNone, kNone, kNone};
      objects[lead] = unnamed[lead][i];
      for (std::size_t v = lead + 1; v < 3; ++v) {
        if (ids_[identity][v] == kNone || partner[v][i] == kNone) continue;
        objects[v] = unnamed[v][partner[v][i]];
        paired[v][partner[v][i]] = 1;
      }
      add(objects);
    }
    if (lead == kBase && ids_[identity][kOurs] != kNone &&
        ids_[identity][kTheirs] != kNone) {
      // Additions of both sides after the same base child (gap g, after g
      // of them) pair in their order where they are equal.
      std::array<std::vector<std::size_t>, 3> gap;
      for (const std::size_t v : {kOurs, kTheirs}) {
        gap[v].assign(unnamed[v].size(), 0);
        std::size_t g = 0;
        std::vector<std::size_t> base_of(unnamed[v].size(), kNone);
        for (std::size_t i = 0; i < unnamed[kBase].size(); ++i) {
          if (partner[v][i] != kNone) base_of[partner[v][i]] = i;
        }
        for (std::size_t j = 0; j < unnamed[v].size(); ++j) {
          if (base_of[j] != kNone) g = base_of[j] + 1;
          gap[v][j] = g;
        }
      }
      std::size_t t = 0;
      for (std::size_t j = 0; j < unnamed[kOurs].size(); ++j) {
        if (paired[kOurs][j]) continue;
        while (t < unnamed[kTheirs].size() &&
               (paired[kTheirs][t] || gap[kTheirs][t] < gap[kOurs][j])) {
          ++t;
        }
        if (t == unnamed[kTheirs].size() || gap[kTheirs][t] != gap[kOurs][j] ||
            !ObjectsEqual(tree(kOurs), unnamed[kOurs][j], tree(kTheirs),
                          unnamed[kTheirs][t], values_)) {
          continue;
        }
        add({kNone, unnamed[kOurs][j], unnamed[kTheirs][t]});
        paired[kOurs][j] = paired[kTheirs][t] = 1;
        ++t;
      }
    }
    for (const std::size_t v : {kOurs, kTheirs}) {
      if (v == lead) continue;
      for (std::size_t j = 0; j < unnamed[v].size(); ++j) {
        if (paired[v][j]) continue;
        Ids objects = {kNone, kNone, kNone};
        objects[v] = unnamed[v][j];
        add(objects);
      }
    }
  }
}

}  // namespace vellox::formtext::merging
