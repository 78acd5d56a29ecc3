#include "formtext/merge/merger.h"

#include <algorithm>
#include <set>
#include <utility>

#include "formtext/binary/binary_layout.h"

namespace vellox::formtext::merging {

namespace {

// The steps that lining up the merge's sequences may take in all: a floor
// for small forms and some for each byte of the versions, so that the
// cost of a merge grows with its forms' size, not with its square.
std::size_t AlignBudget(const FormVersion& base, const FormVersion& ours,
                        const FormVersion& theirs) {
  return (std::size_t{1} << 22) +
         16 * (base.Binary().size() + ours.Binary().size() +
               theirs.Binary().size());
}

// What a header line shows besides the name: the keyword, the class and
// the child position.
bool RestEqual(const FormObject& a, const FormObject& b) {
  return a.Kind() == b.Kind() && a.class_name == b.class_name &&
         a.HasPosition() == b.HasPosition() &&
         (!a.HasPosition() || a.position == b.position);
}

std::uint8_t TagOf(std::string_view value) {
  return static_cast<std::uint8_t>(value[0]);
}

bool IsCaption(std::string_view property) {
  return property == "Caption" || property == "Text";
}

bool NameLess(std::string_view a, std::string_view b) {
  return CompareNames(a, b) < 0;
}
// Whether name is one of sorted_members, its case aside.
bool Holds(const std::vector<std::string_view>& sorted_members,
           std::string_view name) {
  return std::binary_search(sorted_members.begin(), sorted_members.end(), name,
                            NameLess);
}
std::vector<std::string_view> Sorted(std::vector<std::string_view> members) {
  std::sort(members.begin(), members.end(), NameLess);
  return members;
}

}  // namespace

Merger::Merger(const FormVersion& base, const FormVersion& ours,
               const FormVersion& theirs, const CodePage& code_page)
    : versions_{&base, &ours, &theirs},
      values_(code_page),
      aligner_(AlignBudget(base, ours, theirs)),
      identities_({&base.Tree(), &ours.Tree(), &theirs.Tree()}, values_,
                  aligner_) {}

std::size_t Merger::ParentIn(std::size_t i, std::size_t v) const {
  const std::size_t k = identities_[i][v];
  if (k == kNone) return kNone;
  if (k == 0) return kTop;
  return identities_.Of(v, index(v).parent[k]);
}

std::string_view Merger::NameOf(std::size_t i) const {
  const State& s = state_[i];
  return Object(s.name, identities_[i][s.name]).name;
}

std::string_view Merger::HeaderOf(const MergedObject& o,
                                  std::string& scratch) const {
  const FormObject& h = Object(o.header, o.ids[o.header]);
  const FormObject& n = Object(o.name, o.ids[o.name]);
  if (h.name == n.name) return h.header;
  // The name is the header's last short string.
  scratch.assign(h.header.substr(0, h.header.size() - 1 - h.name.size()));
  scratch.push_back(static_cast<char>(n.name.size()));
  scratch.append(n.name);
  return scratch;
}

void Merger::Run() {
  identities_.Run();
  state_.assign(identities_.size(), State());
  Locate();
  MergeHeaders();
  if (root_.kind == Entry::Kind::kConflict) {
    conflicted_ = true;
    return;
  }
  Reach();
  CheckNames();
  MergeAllProperties();
  FollowReferences();
  Build();
}

void Merger::Block(std::size_t i, std::size_t parent, Ids shown, Why why) {
  State& s = state_[i];
  s.fate = Fate::kBlock;
  s.parent = parent;
  s.shown = shown;
  s.why = why;
}

// An identity's place is merged like a value: its parent in each version,
// or none where a version lacks it. A deletion is taken where the other
// side left the object and all it holds as it was.
void Merger::Locate() {
  for (std::size_t i = 0; i < identities_.size(); ++i) {
    const Ids& ids = identities_[i];
    State& s = state_[i];
    const bool b = ids[kBase] != kNone;
    const bool o = ids[kOurs] != kNone;
    const bool t = ids[kTheirs] != kNone;
    if (!b && !o && !t) continue;
    const auto place = [&](std::size_t parent) {
      s.fate = Fate::kPlaced;
      s.parent = parent;
    };
    if (i == 0) {
      place(0);
      continue;
    }
    const std::size_t lb = ParentIn(i, kBase);
    const std::size_t lo = ParentIn(i, kOurs);
    const std::size_t lt = ParentIn(i, kTheirs);
    const auto unchanged = [&](Side side) {
      return ObjectsEqual(tree(kBase), ids[kBase], tree(side), ids[side],
                          values_);
    };
    if (lo == lt) {
      if (!o) continue;
      if (!b && !ObjectsEqual(tree(kOurs), ids[kOurs], tree(kTheirs),
                              ids[kTheirs], values_)) {
        Block(i, lo, {kNone, ids[kOurs], ids[kTheirs]}, Why::kChanged);
      } else {
        place(lo);
      }
    } else if (lo == lb) {
      if (t) {
        place(lt);
      } else if (!unchanged(kOurs)) {
        Block(i, lo, {ids[kBase], ids[kOurs], kNone}, Why::kChanged);
      }
    } else if (lt == lb) {
      if (o) {
        place(lo);
      } else if (!unchanged(kTheirs)) {
        Block(i, lt, {ids[kBase], kNone, ids[kTheirs]}, Why::kChanged);
      }
    } else if (o && t) {
      s.fate = Fate::kSplit;
      s.why = b ? Why::kMoved : Why::kChanged;
    } else if (o) {
      Block(i, lo, {ids[kBase], ids[kOurs], kNone}, Why::kChanged);
    } else {
      Block(i, lt, {ids[kBase], kNone, ids[kTheirs]}, Why::kChanged);
    }
  }
}

// The name of a placed object and the rest of its header line (keyword,
// class, child position) are each merged like a value; either in conflict
// puts the whole object in conflict.
void Merger::MergeHeaders() {
  for (std::size_t i = 0; i < identities_.size(); ++i) {
    State& s = state_[i];
    if (s.fate != Fate::kPlaced) continue;
    const Ids& ids = identities_[i];
    if (ids[kBase] == kNone) {
      s.header = s.name = ids[kOurs] != kNone ? kOurs : kTheirs;
      continue;
    }
    const FormObject& b = Object(kBase, ids[kBase]);
    const FormObject& o = Object(kOurs, ids[kOurs]);
    const FormObject& t = Object(kTheirs, ids[kTheirs]);
    // Most headers are the same bytes in all three.
    if (o.header == b.header && t.header == b.header) continue;
    s.renamed = o.name != b.name || t.name != b.name;
    std::optional<Side> rest;
    if (RestEqual(o, t) || RestEqual(t, b)) {
      rest = kOurs;
    } else if (RestEqual(o, b)) {
      rest = kTheirs;
    }
    std::optional<Side> name;
    if (o.name == t.name || t.name == b.name) {
      name = kOurs;
    } else if (o.name == b.name) {
      name = kTheirs;
    }
    if (rest && name) {
      s.header = *rest;
      s.name = *name;
      continue;
    }
    if (i == 0) {
      root_.kind = Entry::Kind::kConflict;
      root_.ids = ids;
      return;
    }
    Block(i, s.parent, ids, name ? Why::kChanged : Why::kRenamed);
  }
}

// Which placed identities the root reaches through placed parents, parents
// first. Moves on both sides may close a ring of parents that the root no
// longer reaches (ours moved P1 into P2, theirs P2 into P1): each object of
// the ring that both sides hold is then in conflict where each side put it.
// So is an object that one side moved into an object in conflict, which
// would otherwise stand only in that side's part of the conflict.
void Merger::Reach() {
  const std::size_t n = identities_.size();
  std::vector<std::size_t> first(n + 1, 0);
  std::vector<std::size_t> children;
  std::vector<std::uint8_t> mark;
  for (;;) {
    std::fill(first.begin(), first.end(), 0);
    for (std::size_t i = 1; i < n; ++i) {
      if (state_[i].fate == Fate::kPlaced) ++first[state_[i].parent + 1];
    }
    for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    children.assign(first[n], 0);
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (std::size_t i = 1; i < n; ++i) {
      if (state_[i].fate == Fate::kPlaced) {
        children[fill[state_[i].parent]++] = i;
      }
    }
    order_.assign(1, 0);
    for (State& s : state_) s.reached = false;
    state_[0].reached = true;
    for (std::size_t at = 0; at < order_.size(); ++at) {
      const std::size_t i = order_[at];
      for (std::size_t c = first[i]; c < first[i + 1]; ++c) {
        state_[children[c]].reached = true;
        order_.push_back(children[c]);
      }
    }
    // Each unreached placed identity's chain of parents ends at one that
    // is not placed (it stands inside a conflict) or runs into a ring.
    mark.assign(n, 0);
    bool split = false;
    for (std::size_t i = 1; i < n; ++i) {
      if (state_[i].fate != Fate::kPlaced || state_[i].reached || mark[i]) {
        continue;
      }
      std::vector<std::size_t> path;
      std::size_t j = i;
      while (state_[j].fate == Fate::kPlaced && !state_[j].reached &&
             mark[j] == 0) {
        mark[j] = 1;
        path.push_back(j);
        j = state_[j].parent;
      }
      if (state_[j].fate == Fate::kPlaced && !state_[j].reached &&
          mark[j] == 1) {
        std::size_t k = j;
        do {
          const std::size_t next = state_[k].parent;
          split = Split(k) || split;
          k = next;
        } while (k != j);
      } else if (state_[j].fate != Fate::kPlaced) {
        for (const std::size_t k : path) {
          if (state_[k].parent != ParentIn(k, kBase)) split = Split(k) || split;
        }
      }
      for (const std::size_t p : path) mark[p] = 2;
    }
    if (!split) return;
  }
}

// Puts identity i in conflict where each side put it, where both sides
// hold it; said to be moved where both moved it.
bool Merger::Split(std::size_t i) {
  const Ids& ids = identities_[i];
  if (ids[kOurs] == kNone || ids[kTheirs] == kNone) return false;
  State& s = state_[i];
  const std::size_t base = ParentIn(i, kBase);
  s.fate = Fate::kSplit;
  s.why = ParentIn(i, kOurs) != base && ParentIn(i, kTheirs) != base
              ? Why::kMoved
              : Why::kChanged;
  return true;
}

// A merged owner holds each name once. Only where an object's owner in
// the result is not the one it was matched in (an object turned into an
// inline frame, say), or where a version already holds a name twice, can
// two objects of one name meet; then every name is counted, and an object
// whose name is already there is in conflict where it stands, unless ours
// or theirs holds that name as often there.
void Merger::CheckNames() {
  const std::size_t n = identities_.size();
  std::vector<std::size_t> owner(n, kNone);
  bool check = identities_.HasDuplicates();
  for (const std::size_t i : order_) {
    if (i == 0) continue;
    const std::size_t p = state_[i].parent;
    const FormObject& header =
        Object(state_[p].header, identities_[p][state_[p].header]);
    const bool owns =
        p == 0 || (header.Kind() == ObjectKind::kInline && !NameOf(p).empty());
    owner[i] = owns ? p : owner[p];
    if (check || NameOf(i).empty()) continue;
    const Side v = state_[i].name;
    const std::size_t k = identities_[i][v];
    check = identities_.Of(v, index(v).owner[k]) != owner[i];
  }
  if (!check) return;
  std::vector<std::size_t> named;
  for (const std::size_t i : order_) {
    if (i != 0 && !NameOf(i).empty()) named.push_back(i);
  }
  std::stable_sort(named.begin(), named.end(),
                   [&](std::size_t a, std::size_t b) {
                     if (owner[a] != owner[b]) return owner[a] < owner[b];
                     return CompareNames(NameOf(a), NameOf(b)) < 0;
                   });
  bool blocked = false;
  for (std::size_t from = 0; from < named.size();) {
    std::size_t to = from + 1;
    while (to < named.size() && owner[named[to]] == owner[named[from]] &&
           NamesEqual(NameOf(named[to]), NameOf(named[from]))) {
      ++to;
    }
    if (to - from > 1) {
      const auto held_by = [&](Side v) {
        for (std::size_t g = from; g < to; ++g) {
          const std::size_t i = named[g];
          const std::size_t k = identities_[i][v];
          if (k == kNone || identities_.Of(v, index(v).owner[k]) != owner[i] ||
              !NamesEqual(Object(v, k).name, NameOf(i))) {
            return false;
          }
        }
        return true;
      };
      if (!held_by(kOurs) && !held_by(kTheirs)) {
        for (std::size_t g = from + 1; g < to; ++g) {
          const std::size_t i = named[g];
          Ids shown = {kNone, kNone, kNone};
          for (std::size_t v = 0; v < 3; ++v) {
            if (ParentIn(i, v) == state_[i].parent) {
              shown[v] = identities_[i][v];
            }
          }
          Block(i, state_[i].parent, shown, Why::kChanged);
          blocked = true;
        }
      }
    }
    from = to;
  }
  if (blocked) Reach();
}

// Where one side's property records are the base's byte for byte, the
// other side's are the merge; only objects whose properties both sides
// changed are merged property by property.
void Merger::MergeAllProperties() {
  for (const std::size_t i : order_) {
    State& s = state_[i];
    const Ids& ids = identities_[i];
    if (ids[kBase] == kNone) {
      s.own = s.header;
      continue;
    }
    const std::string_view b = Object(kBase, ids[kBase]).property_records;
    if (Object(kTheirs, ids[kTheirs]).property_records == b) {
      s.own = kOurs;
    } else if (Object(kOurs, ids[kOurs]).property_records == b) {
      s.own = kTheirs;
    } else {
      s.own = kMixed;
      s.entries = MergeProperties(i);
    }
  }
}

bool Merger::EqualOrBothAbsent(const std::string_view* a,
                               const std::string_view* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return values_.Equal(*a, *b);
}

std::size_t Merger::MergeProperties(std::size_t i) {
  const Ids objects = identities_[i];
  std::array<std::size_t, 3> first, counts;
  for (std::size_t v = 0; v < 3; ++v) {
    const PropertyRun run = tree(v).PropertiesOf(objects[v]);
    first[v] = run.first;
    counts[v] = run.count;
  }
  MatchByName(
      counts,
      [&](std::size_t v, std::size_t k) {
        return tree(v).Property(first[v] + k).name;
      },
      match_);
  const std::string_view base_name = Object(kBase, objects[kBase]).name;
  std::array<bool, 3> renamed = {false, false, false};
  for (const std::size_t v : {kOurs, kTheirs}) {
    renamed[v] = Object(v, objects[v]).name != base_name;
  }
  const std::vector<Ids>& triples = match_.triples;
  std::vector<Entry>& entries = entries_;
  entries.assign(triples.size(), Entry());
  std::vector<std::uint8_t>& present = match_.present;
  present.assign(triples.size(), false);
  for (std::size_t t = 0; t < triples.size(); ++t) {
    Ids ids = triples[t];
    for (std::size_t v = 0; v < 3; ++v) {
      if (ids[v] != kNone) ids[v] += first[v];
    }
    const std::array<const std::string_view*, 3> values = {
        Value(kBase, ids[kBase]), Value(kOurs, ids[kOurs]),
        Value(kTheirs, ids[kTheirs])};
    const std::string_view* b = values[kBase];
    const std::string_view* o = values[kOurs];
    const std::string_view* th = values[kTheirs];
    Entry& e = entries[t];
    e.ids = ids;
    if (EqualOrBothAbsent(o, th) || EqualOrBothAbsent(th, b)) {
      e.side = kOurs;
      present[t] = o != nullptr;
      continue;
    }
    if (EqualOrBothAbsent(o, b)) {
      e.side = kTheirs;
      present[t] = th != nullptr;
      continue;
    }
    present[t] = true;
    // A Caption or Text that a side renamed along with its component, as
    // the designer does, is no change of that side's own: the other
    // side's change of it is taken.
    bool taken = false;
    for (const Side side : {kOurs, kTheirs}) {
      const Side other = side == kOurs ? kTheirs : kOurs;
      const std::string_view* mine = values[side];
      if (!renamed[side] || b == nullptr || mine == nullptr ||
          !IsCaption(tree(kBase).Property(ids[kBase]).name) ||
          !StringHoldsName(*b, base_name) ||
          !StringHoldsName(*mine, Object(side, objects[side]).name)) {
        continue;
      }
      e.side = other;
      present[t] = values[other] != nullptr;
      taken = true;
      break;
    }
    if (!taken && !MergeValue(values, e)) e.kind = Entry::Kind::kConflict;
  }
  Arrange(counts, match_);
  mixed_.emplace_back();
  std::vector<Entry>& merged = mixed_.back();
  merged.reserve(match_.order.size());
  for (const std::size_t t : match_.order) merged.push_back(entries[t]);
  return mixed_.size() - 1;
}

// Values both sides changed differently that still merge: a set member by
// member, a list or collection item by item (in conflict or not, which
// e's items say).
bool Merger::MergeValue(const std::array<const std::string_view*, 3>& values,
                        Entry& e) {
  const std::string_view* b = values[kBase];
  const std::string_view* o = values[kOurs];
  const std::string_view* t = values[kTheirs];
  if (o == nullptr || t == nullptr) return false;
  if (TagOf(*o) == kSet && TagOf(*t) == kSet &&
      (b == nullptr || TagOf(*b) == kSet)) {
    // What each side added or removed: ours' members in ours' order less
    // those theirs removed, then those theirs added in theirs' order.
    const std::vector<std::string_view> base =
        b == nullptr ? std::vector<std::string_view>() : Sorted(SetMembers(*b));
    const std::vector<std::string_view> ours_members = SetMembers(*o);
    const std::vector<std::string_view> theirs_members = SetMembers(*t);
    const std::vector<std::string_view> ours_sorted = Sorted(ours_members);
    const std::vector<std::string_view> theirs_sorted = Sorted(theirs_members);
    std::vector<std::string_view> members;
    for (const std::string_view m : ours_members) {
      if (!Holds(base, m) || Holds(theirs_sorted, m)) members.push_back(m);
    }
    std::vector<std::string_view> added;
    std::set<std::string_view, decltype(&NameLess)> seen(&NameLess);
    for (const std::string_view m : theirs_members) {
      if (!Holds(base, m) && !Holds(ours_sorted, m) && seen.insert(m).second) {
        added.push_back(m);
      }
    }
    members.insert(members.end(), added.begin(), added.end());
    std::string value = SetValue(members);
    e.kind = Entry::Kind::kTake;
    if (value == *o) {
      e.side = kOurs;
    } else if (value == *t) {
      e.side = kTheirs;
    } else {
      e.kind = Entry::Kind::kMade;
      e.side = kOurs;
      e.merged = made_.size();
      made_.push_back(std::move(value));
    }
    return true;
  }
  if (b == nullptr || !IsSequence(*b) || TagOf(*o) != TagOf(*b) ||
      TagOf(*t) != TagOf(*b)) {
    return false;
  }
  const std::size_t merged = MergeItems({*b, *o, *t});
  const ItemMerge& m = items_[merged];
  // Items that are one side's list as it is take that side's value.
  for (const Side side : {kOurs, kTheirs}) {
    bool all = !m.conflict && m.pieces.size() == m.items[side].size();
    for (std::size_t k = 0; k < m.pieces.size() && all; ++k) {
      all = m.pieces[k].side == side && m.pieces[k].item == k;
    }
    if (all) {
      items_.pop_back();
      e.kind = Entry::Kind::kTake;
      e.side = side;
      return true;
    }
  }
  e.kind = Entry::Kind::kItems;
  e.side = kOurs;
  e.merged = merged;
  return true;
}

// The items as git merges lines: each side lined up with the base, stable
// where all three hold the same items, and between, the changes of the
// one side that changed anything there, or a conflict where both did and
// differently. Changes that touch (no stable item between them) conflict.
std::size_t Merger::MergeItems(const std::array<std::string_view, 3>& values) {
  ItemMerge m;
  m.collection = TagOf(values[kBase]) == kCollection;
  std::array<std::vector<std::string>, 3> keys;
  for (std::size_t v = 0; v < 3; ++v) {
    m.items[v] = ValueItems(values[v]);
    for (const std::string_view item : m.items[v]) {
      keys[v].push_back(values_.ItemKey(item, m.collection));
    }
  }
  std::string wrapped_a, wrapped_b;
  const auto equal = [&](std::size_t va, std::size_t i, std::size_t vb,
                         std::size_t j) {
    if (keys[va][i] != keys[vb][j]) return false;
    const std::string_view a = m.items[va][i];
    const std::string_view b = m.items[vb][j];
    if (a == b) return true;
    if (!m.collection) return values_.Equal(a, b);
    // An item is compared as the collection of it alone.
    wrapped_a.assign(1, static_cast<char>(kCollection));
    wrapped_a.append(a).push_back('\0');
    wrapped_b.assign(1, static_cast<char>(kCollection));
    wrapped_b.append(b).push_back('\0');
    return values_.Equal(wrapped_a, wrapped_b);
  };
  const std::size_t nb = m.items[kBase].size();
  std::array<std::vector<std::size_t>, 3> partner;
  for (const std::size_t v : {kOurs, kTheirs}) {
    std::vector<Pair> pairs;
    aligner_.Align(
        nb, m.items[v].size(),
        [&](std::size_t i, std::size_t j) { return equal(kBase, i, v, j); },
        pairs);
    partner[v].assign(nb, kNone);
    for (const Pair& p : pairs) partner[v][p.a] = p.b;
  }
  const auto same = [&](std::size_t va, ItemRange a, std::size_t vb,
                        ItemRange b) {
    if (a.end - a.begin != b.end - b.begin) return false;
    for (std::size_t k = 0; k < a.end - a.begin; ++k) {
      if (!equal(va, a.begin + k, vb, b.begin + k)) return false;
    }
    return true;
  };
  std::array<std::size_t, 3> at = {0, 0, 0};
  std::size_t number = 1;
  const auto take = [&](Side side, ItemRange r) {
    for (std::size_t k = r.begin; k < r.end; ++k) {
      ItemPiece p;
      p.side = side;
      p.item = k;
      m.pieces.push_back(p);
      ++number;
    }
  };
  for (;;) {
    std::size_t j = at[kBase];
    while (j < nb &&
           (partner[kOurs][j] == kNone || partner[kTheirs][j] == kNone)) {
      ++j;
    }
    const std::size_t eo = j < nb ? partner[kOurs][j] : m.items[kOurs].size();
    const std::size_t et =
        j < nb ? partner[kTheirs][j] : m.items[kTheirs].size();
    if (j == at[kBase] && j < nb && eo == at[kOurs] && et == at[kTheirs]) {
      take(kOurs, {eo, eo + 1});
      at = {j + 1, eo + 1, et + 1};
      continue;
    }
    if (j == at[kBase] && eo == at[kOurs] && et == at[kTheirs]) break;
    const ItemRange b = {at[kBase], j};
    const ItemRange o = {at[kOurs], eo};
    const ItemRange t = {at[kTheirs], et};
    if (same(kBase, b, kOurs, o)) {
      take(kTheirs, t);
    } else if (same(kBase, b, kTheirs, t) || same(kOurs, o, kTheirs, t)) {
      take(kOurs, o);
    } else {
      ItemPiece p;
      p.conflict = true;
      p.ranges = {b, o, t};
      const std::size_t longest =
          std::max({b.end - b.begin, o.end - o.begin, t.end - t.begin});
      p.first = number;
      p.last = number + longest - 1;
      number += longest;
      m.pieces.push_back(p);
      m.conflict = true;
    }
    at = {j, eo, et};
  }
  items_.push_back(std::move(m));
  return items_.size() - 1;
}

// The entries of identity i's properties, made its own where it took all
// of one side's.
std::vector<Entry>& Merger::Materialize(std::size_t i) {
  State& s = state_[i];
  if (s.own != kMixed) {
    const Side side = static_cast<Side>(s.own);
    const PropertyRun run = tree(side).PropertiesOf(identities_[i][side]);
    std::vector<Entry> entries(run.count);
    for (std::size_t k = 0; k < run.count; ++k) {
      entries[k].side = side;
      entries[k].ids = {kNone, kNone, kNone};
      entries[k].ids[side] = run.first + k;
    }
    s.own = kMixed;
    s.entries = mixed_.size();
    mixed_.push_back(std::move(entries));
  }
  return mixed_[s.entries];
}

// A value a side brought that names a component of its own which the
// result no longer holds under that name: renamed by the other side, the
// value takes the new name; gone, or in conflict, the property is in
// conflict, so that a clean result never names a component that is not
// there. Only what a side changed or added is looked at: the rest it holds
// as the base did, and so did the side that renamed or deleted.
void Merger::FollowReferences() {
  const std::size_t n = identities_.size();
  // For each side, per identity: 0 as the side holds it, 1 renamed, 2 gone.
  std::array<std::vector<std::uint8_t>, 3> fate;
  std::array<bool, 3> any = {false, false, false};
  for (const std::size_t v : {kOurs, kTheirs}) {
    fate[v].assign(n, 0);
    for (std::size_t i = 1; i < n; ++i) {
      const std::size_t k = identities_[i][v];
      if (k == kNone) continue;
      const State& s = state_[i];
      if (s.fate != Fate::kPlaced || !s.reached) {
        fate[v][i] = 2;
      } else if (s.renamed && s.name != v &&
                 !NamesEqual(NameOf(i), Object(v, k).name)) {
        fate[v][i] = 1;
      }
      any[v] = any[v] || fate[v][i] != 0;
    }
  }
  if (!any[kOurs] && !any[kTheirs]) return;
  // The value of side's property id, with each reference to a renamed
  // component renamed; false where one names a component that is gone.
  const auto follow = [&](std::size_t side, std::size_t object,
                          std::string_view value, std::string& out) {
    out.assign(value);
    const std::vector<Identifier> found = IdentifiersIn(value);
    // From the last, so that the places of those before stay.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      std::string name(it->name);
      std::size_t scope = identities_.ScopeOf(side, object);
      for (std::size_t from = 0; from <= name.size();) {
        std::size_t dot = name.find('.', from);
        if (dot == std::string::npos) dot = name.size();
        const std::string_view part =
            std::string_view(name).substr(from, dot - from);
        const std::size_t r = identities_.Find(side, scope, part);
        if (r == kNone) break;
        if (fate[side][r] == 2) return false;
        if (fate[side][r] == 1) {
          name.replace(from, dot - from, NameOf(r));
          dot = from + NameOf(r).size();
        }
        const std::size_t k = identities_[r][side];
        if (identities_.ScopeOf(side, k) != k) break;
        scope = k;
        from = dot + 1;
      }
      if (name.size() > 255) return false;
      if (name != it->name) {
        out.replace(it->at, 1 + it->name.size(),
                    std::string(1, static_cast<char>(name.size())) + name);
      }
    }
    return true;
  };
  std::string rewritten;
  for (const std::size_t i : order_) {
    const Ids& ids = identities_[i];
    for (const std::size_t v : {kOurs, kTheirs}) {
      const Side side = static_cast<Side>(v);
      if (!any[v] || ids[v] == kNone) continue;
      const State& s = state_[i];
      if (s.own != v && s.own != kMixed) continue;
      // v's properties that v changed: those unlike the base's of their
      // name, or all where the base has no such object.
      std::vector<std::size_t> changed;
      const PropertyRun run = tree(v).PropertiesOf(ids[v]);
      if (ids[kBase] == kNone) {
        for (std::size_t k = 0; k < run.count; ++k) {
          changed.push_back(run.first + k);
        }
      } else {
        const PropertyRun base = tree(kBase).PropertiesOf(ids[kBase]);
        Scratch scratch;
        MatchByName(
            {base.count, run.count, 0},
            [&](std::size_t w, std::size_t k) {
              return w == 0 ? tree(kBase).Property(base.first + k).name
                            : tree(v).Property(run.first + k).name;
            },
            scratch);
        for (const Ids& t : scratch.triples) {
          if (t[1] == kNone) continue;
          if (t[0] == kNone ||
              !values_.Equal(tree(kBase).Property(base.first + t[0]).value,
                             tree(v).Property(run.first + t[1]).value)) {
            changed.push_back(run.first + t[1]);
          }
        }
      }
      for (const std::size_t id : changed) {
        const std::string_view value = tree(v).Property(id).value;
        const bool clean = follow(v, ids[v], value, rewritten);
        if (clean && rewritten == value) continue;
        // The entry that takes this property from v, if any does; of a
        // list merged item by item, the items it takes from v.
        std::vector<Entry>& entries = Materialize(i);
        for (Entry& e : entries) {
          bool item_clean = true;
          if (e.kind == Entry::Kind::kItems && e.ids[v] == id) {
            ItemMerge& merged = items_[e.merged];
            for (ItemPiece& p : merged.pieces) {
              if (p.conflict || p.side != side) continue;
              // A collection's item is looked at as a collection of it.
              std::string item(merged.items[v][p.item]);
              if (merged.collection) {
                item.insert(item.begin(), static_cast<char>(kCollection));
                item.push_back('\0');
              }
              std::string followed;
              if (!follow(v, ids[v], item, followed)) {
                item_clean = false;
              } else if (followed != item) {
                if (merged.collection) {
                  followed = followed.substr(1, followed.size() - 2);
                }
                p.made = made_.size();
                made_.push_back(std::move(followed));
              }
            }
            if (item_clean) continue;
          } else if (e.kind != Entry::Kind::kTake || e.side != side ||
                     e.ids[v] != id) {
            continue;
          }
          if (!clean || !item_clean) {
            e.kind = Entry::Kind::kConflict;
            // The other versions' property of that name, for the
            // markers.
            for (std::size_t w = 0; w < 3; ++w) {
              if (w == v || ids[w] == kNone) continue;
              const PropertyRun other = tree(w).PropertiesOf(ids[w]);
              for (std::size_t k = 0; k < other.count; ++k) {
                if (tree(w).Property(other.first + k).name ==
                    tree(v).Property(id).name) {
                  e.ids[w] = other.first + k;
                  break;
                }
              }
            }
          } else {
            e.kind = Entry::Kind::kMade;
            e.merged = made_.size();
            made_.push_back(rewritten);
          }
        }
      }
    }
  }
}

// From the leaves up: each placed identity's children ordered, and the
// identity taken whole from a side where the merge of it is that side's
// object exactly; the others become merged objects.
void Merger::Build() {
  const std::size_t n = identities_.size();
  std::vector<std::size_t> slot(n, kNone);
  std::vector<std::size_t> triple_identity;
  for (std::size_t at = order_.size(); at-- > 0;) {
    const std::size_t i = order_[at];
    State& s = state_[i];
    const Ids& ids = identities_[i];
    std::array<std::size_t, 3> counts = {0, 0, 0};
    for (std::size_t v = 0; v < 3; ++v) {
      if (ids[v] != kNone) counts[v] = Object(v, ids[v]).child_count;
    }
    // Kept from one identity to the next: most are taken whole and need
    // none of their own.
    std::vector<Entry>& children = entries_;
    children.clear();
    if (counts[0] + counts[1] + counts[2] != 0) {
      std::vector<Ids>& triples = match_.triples;
      triples.clear();
      triple_identity.clear();
      for (std::size_t v = 0; v < 3; ++v) {
        if (ids[v] == kNone) continue;
        const std::size_t* c = tree(v).ChildrenOf(Object(v, ids[v]));
        for (std::size_t k = 0; k < counts[v]; ++k) {
          const std::size_t j = identities_.Of(v, c[k]);
          if (slot[j] == kNone) {
            slot[j] = triples.size();
            triples.push_back({kNone, kNone, kNone});
            triple_identity.push_back(j);
          }
          triples[slot[j]][v] = k;
        }
      }
      std::vector<std::uint8_t>& present = match_.present;
      present.assign(triples.size(), 0);
      for (std::size_t t = 0; t < triples.size(); ++t) {
        const std::size_t j = triple_identity[t];
        slot[j] = kNone;
        const State& c = state_[j];
        switch (c.fate) {
          case Fate::kPlaced:
            present[t] = c.parent == i && c.reached;
            break;
          case Fate::kBlock:
            present[t] = c.parent == i;
            break;
          case Fate::kSplit:
            present[t] = ParentIn(j, kOurs) == i || ParentIn(j, kTheirs) == i;
            break;
          case Fate::kGone:
            break;
        }
      }
      // Where the versions list the same children in one order, that is
      // the order, less those that went elsewhere.
      bool alike = true;
      for (std::size_t t = 0; t < triples.size() && alike; ++t) {
        for (std::size_t v = 0; v < 3; ++v) {
          alike = alike && (ids[v] == kNone || triples[t][v] == t);
        }
      }
      if (alike) {
        match_.order.clear();
        for (std::size_t t = 0; t < triples.size(); ++t) {
          if (present[t]) match_.order.push_back(t);
        }
      } else {
        Arrange(counts, match_);
      }
      children.reserve(match_.order.size());
      for (const std::size_t t : match_.order) {
        const std::size_t j = triple_identity[t];
        const State& c = state_[j];
        const Ids& cids = identities_[j];
        Entry e;
        e.merged = j;
        e.why = c.why;
        if (c.fate == Fate::kPlaced) {
          if (c.whole != kNone) {
            e.side = static_cast<Side>(c.whole);
            e.ids[c.whole] = cids[c.whole];
          } else {
            e.kind = Entry::Kind::kMerged;
            e.merged = c.merged;
          }
        } else {
          e.kind = Entry::Kind::kConflict;
          if (c.fate == Fate::kBlock) {
            e.ids = c.shown;
          } else if (ParentIn(j, kOurs) == i) {
            e.ids[kOurs] = cids[kOurs];
          } else {
            e.ids[kTheirs] = cids[kTheirs];
          }
        }
        children.push_back(e);
      }
    }
    // Whether it is side v's object whole: v's header, properties and
    // children, each child v's whole, in v's order.
    const auto whole = [&](Side v) {
      if (ids[v] == kNone) return false;
      const FormObject& o = Object(v, ids[v]);
      if ((s.header != v && !RestEqual(o, Object(s.header, ids[s.header]))) ||
          (s.name != v && o.name != NameOf(i))) {
        return false;
      }
      if (s.own == kMixed) {
        const std::vector<Entry>& entries = mixed_[s.entries];
        const PropertyRun run = tree(v).PropertiesOf(ids[v]);
        if (entries.size() != run.count) return false;
        for (std::size_t k = 0; k < entries.size(); ++k) {
          const Entry& e = entries[k];
          if (e.kind != Entry::Kind::kTake || e.side != v ||
              e.ids[v] != run.first + k) {
            return false;
          }
        }
      } else if (s.own != v) {
        return false;
      }
      if (children.size() != o.child_count) return false;
      const std::size_t* c = tree(v).ChildrenOf(o);
      for (std::size_t k = 0; k < children.size(); ++k) {
        const Entry& e = children[k];
        if (e.kind != Entry::Kind::kTake || e.side != v || e.ids[v] != c[k]) {
          return false;
        }
      }
      return true;
    };
    for (const Entry& e : children) {
      if (e.kind == Entry::Kind::kConflict) conflicted_ = true;
    }
    if (i == 0) {
      all_ours_ = whole(kOurs);
    } else if (whole(kOurs)) {
      s.whole = kOurs;
      continue;
    } else if (whole(kTheirs)) {
      s.whole = kTheirs;
      continue;
    }
    MergedObject m;
    m.ids = ids;
    m.header = s.header;
    m.name = s.name;
    m.properties = Materialize(i);
    for (const Entry& e : m.properties) {
      if (e.kind == Entry::Kind::kConflict ||
          (e.kind == Entry::Kind::kItems && items_[e.merged].conflict)) {
        conflicted_ = true;
      }
    }
    m.children = children;
    s.merged = merged_.size();
    merged_.push_back(std::move(m));
  }
  for (std::size_t m = 0; m < merged_.size(); ++m) {
    for (const Entry& e : merged_[m].children) {
      if (e.kind == Entry::Kind::kMerged) merged_[e.merged].parent = m;
    }
  }
  root_.kind = Entry::Kind::kMerged;
  root_.merged = state_[0].merged;
  merged_[root_.merged].parent = root_.merged;
}

}  // namespace vellox::formtext::merging
