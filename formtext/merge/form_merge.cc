#include "formtext/merge/form_merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "base/errors.h"
#include "formtext/binary/binary_writer.h"
#include "formtext/notation.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "formtext/to_text/strings.h"
#include "formtext/to_text/text_writer.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace {

const std::uint8_t* Data(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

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
      utf8_(text_ && bytes.substr(0, 3) == kUtf8Mark),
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
// An object's properties come right after its header, up to its first
// child's header or its "end".
std::string_view FormVersion::PropertyPart(std::size_t object,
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
  const std::size_t i = property_entries_[first + place];
  return Parts(i, Next(i));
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

namespace {

enum Side : std::size_t { kBase = 0, kOurs = 1, kTheirs = 2 };
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// For each version, an index of its objects or properties, or kNone where
// the version lacks it.
using Ids = std::array<std::size_t, 3>;

// One entry of a merged object's properties or children.
struct Entry {
  enum class Kind : std::uint8_t {
    kTake,      // one version's property or whole object: side's
    kConflict,  // each version's, kNone where a side has none
    kMerged,    // an object merged from all three: merged
  };
  Kind kind = Kind::kTake;
  Side side = kOurs;
  Ids ids = {kNone, kNone, kNone};
  std::size_t merged = 0;
};

struct MergedObject {
  Ids ids;                 // the object in each version (all three)
  Side header = kOurs;     // whose header line it takes
  std::size_t parent = 0;  // merged index; the root is its own parent
  std::vector<Entry> properties;
  std::vector<Entry> children;
};

void Append(OutputBuffer& out, std::string_view bytes) {
  if (bytes.empty()) return;
  OutputBuffer::Span room = out.Room(bytes.size());
  std::memcpy(room.begin, bytes.data(), bytes.size());
  out.Commit(room.begin + bytes.size());
}

// Values compared as what they hold: their texts spelled in UTF-8, which
// show every character as itself whatever string kind or code page holds
// it, and a number as its text shows it whatever its tag. A form moved to
// text so changes none of its values, though its text compiles an
// extended 3.0, written 3, to an integer.
class ValueTexts {
 public:
  explicit ValueTexts(const CodePage& code_page) : code_page_(code_page) {}

  bool Same(std::string_view a, std::string_view b) {
    if (a == b) return true;
    Text(a, text_a_);
    Text(b, text_b_);
    return text_a_.View() == text_b_.View();
  }

 private:
  void Text(std::string_view value, OutputBuffer& text) {
    // A name of one byte: an empty one would end the properties.
    record_.assign("\1=", 2);
    record_.append(value.data(), value.size());
    record_.push_back('\0');
    text.Clear();
    ConvertPropertyRecords(Data(record_), record_.size(), 0, text, code_page_,
                           Spelling::kUtf8);
  }

  const CodePage& code_page_;
  std::string record_;
  OutputBuffer text_a_;
  OutputBuffer text_b_;
};

// Whether objects[a] of ta and objects[b] of tb are the same down to their
// last child, order included.
bool SameObject(const FormTree& ta, std::size_t a, const FormTree& tb,
                std::size_t b, ValueTexts& values) {
  std::vector<std::pair<std::size_t, std::size_t>> pending = {{a, b}};
  while (!pending.empty()) {
    const auto [ia, ib] = pending.back();
    pending.pop_back();
    if (ta.SameRecord(ia, tb, ib)) continue;
    const FormObject& oa = ta.objects[ia];
    const FormObject& ob = tb.objects[ib];
    if (!SameHeader(oa, ob) || oa.child_count != ob.child_count) return false;
    const PropertyRun ra = ta.PropertiesOf(ia);
    const PropertyRun rb = tb.PropertiesOf(ib);
    if (ra.count != rb.count) return false;
    for (std::size_t i = 0; i < ra.count; ++i) {
      const FormProperty& pa = ta.Property(ra.first + i);
      const FormProperty& pb = tb.Property(rb.first + i);
      if (pa.name != pb.name || !values.Same(pa.value, pb.value)) return false;
    }
    const std::size_t* ca = ta.ChildrenOf(oa);
    const std::size_t* cb = tb.ChildrenOf(ob);
    for (std::size_t i = 0; i < oa.child_count; ++i) {
      pending.emplace_back(ca[i], cb[i]);
    }
  }
  return true;
}

// The working storage of matching and ordering, kept from one object to
// the next so that a form of many small objects does not allocate for each.
struct Scratch {
  struct Key {
    std::string_view name;
    std::size_t occurrence;
    std::size_t position;
  };
  std::array<std::vector<Key>, 3> keys;
  std::vector<Ids> triples;
  std::vector<std::uint8_t> kept;  // a byte each: a bit costs more to reach
  std::array<std::vector<std::size_t>, 3> sequence;
  std::array<std::vector<std::size_t>, 3> common;
  // Lists of triples by the triple they follow: first and last of each
  // (index 0 for those that follow none, t + 1 for triple t), and the next.
  std::vector<std::size_t> first, last, next;
  std::vector<std::size_t> order;
};

// Pairs the entries of three lists by name into scratch.triples: the k-th
// entry of a name in one list meets the k-th entry of that name in the
// others, so that names that occur more than once (unnamed objects) still
// pair in order. The ids are positions in the lists.
template <typename NameOf>
void MatchByName(const std::array<std::size_t, 3>& counts, NameOf name_of,
                 Scratch& scratch) {
  std::vector<Ids>& triples = scratch.triples;
  triples.clear();
  // There are at most as many triples as entries in all three lists, and
  // as many as the longest list in the usual merge.
  triples.reserve(std::max({counts[0], counts[1], counts[2]}));
  // Most lists start alike in all three, often all through. Where they do,
  // each name's occurrences stand at the same positions, so those entries
  // pair with their own positions, and the rest pair among themselves.
  std::size_t same = 0;
  while (same < counts[0] && same < counts[1] && same < counts[2] &&
         name_of(0, same) == name_of(1, same) &&
         name_of(0, same) == name_of(2, same)) {
    triples.push_back({same, same, same});
    ++same;
  }
  // Most end alike too. The ends pair by their positions from the end as
  // well where no name of theirs is also in between, since then each of
  // their names has as many occurrences before them in all three; a few
  // entries in between are looked for among them, and more are paired with
  // the ends by name.
  std::size_t tail = 0;
  const std::size_t fewest = std::min({counts[0], counts[1], counts[2]});
  while (same + tail < fewest &&
         name_of(0, counts[0] - 1 - tail) == name_of(1, counts[1] - 1 - tail) &&
         name_of(0, counts[0] - 1 - tail) == name_of(2, counts[2] - 1 - tail)) {
    ++tail;
  }
  constexpr std::size_t kFewBetween = 8;
  if (counts[0] + counts[1] + counts[2] - 3 * (same + tail) > kFewBetween) {
    tail = 0;
  }
  for (std::size_t v = 0; v < 3 && tail != 0; ++v) {
    for (std::size_t i = same; i < counts[v] - tail && tail != 0; ++i) {
      const auto name = name_of(v, i);
      for (std::size_t j = counts[0] - tail; j < counts[0]; ++j) {
        if (name_of(0, j) == name) {
          tail = 0;
          break;
        }
      }
    }
  }
  using Key = Scratch::Key;
  std::array<std::vector<Key>, 3>& keys = scratch.keys;
  for (std::size_t v = 0; v < 3; ++v) {
    std::vector<Key>& k = keys[v];
    k.clear();
    for (std::size_t i = same; i < counts[v] - tail; ++i)
      k.push_back({name_of(v, i), 0, i});
    std::sort(k.begin(), k.end(), [](const Key& a, const Key& b) {
      return a.name != b.name ? a.name < b.name : a.position < b.position;
    });
    for (std::size_t i = 1; i < k.size(); ++i) {
      if (k[i].name == k[i - 1].name) k[i].occurrence = k[i - 1].occurrence + 1;
    }
  }
  const auto less = [](const Key& a, const Key& b) {
    return a.name != b.name ? a.name < b.name : a.occurrence < b.occurrence;
  };
  std::array<std::size_t, 3> at = {0, 0, 0};
  for (;;) {
    // The smallest key not yet paired, and every list that holds it.
    const Key* smallest = nullptr;
    for (std::size_t v = 0; v < 3; ++v) {
      if (at[v] < keys[v].size() &&
          (smallest == nullptr || less(keys[v][at[v]], *smallest))) {
        smallest = &keys[v][at[v]];
      }
    }
    if (smallest == nullptr) break;
    const Key key = *smallest;
    Ids ids = {kNone, kNone, kNone};
    for (std::size_t v = 0; v < 3; ++v) {
      if (at[v] < keys[v].size() && !less(key, keys[v][at[v]]) &&
          !less(keys[v][at[v]], key)) {
        ids[v] = keys[v][at[v]++].position;
      }
    }
    triples.push_back(ids);
  }
  for (std::size_t k = tail; k > 0; --k) {
    triples.push_back({counts[0] - k, counts[1] - k, counts[2] - k});
  }
}

// The order of the merged entries into scratch.order, as indexes of
// scratch.triples, of which those scratch.kept marks are kept: the order of
// ours, or of theirs where only theirs changed the order of the entries all
// three hold. An entry that the version giving the order lacks goes after
// the entry it follows in the other side, and after what the version giving
// the order added there.
void Arrange(const std::array<std::size_t, 3>& counts, Scratch& scratch) {
  const std::vector<Ids>& triples = scratch.triples;
  const std::vector<std::uint8_t>& kept = scratch.kept;
  std::array<std::vector<std::size_t>, 3>& sequence = scratch.sequence;
  for (std::size_t v = 0; v < 3; ++v) sequence[v].assign(counts[v], kNone);
  for (std::size_t t = 0; t < triples.size(); ++t) {
    for (std::size_t v = 0; v < 3; ++v) {
      if (triples[t][v] != kNone) sequence[v][triples[t][v]] = t;
    }
  }
  for (std::size_t v = 0; v < 3; ++v) {
    std::vector<std::size_t>& common = scratch.common[v];
    common.clear();
    common.reserve(counts[v]);
    for (const std::size_t t : sequence[v]) {
      const Ids& ids = triples[t];
      if (ids[kBase] != kNone && ids[kOurs] != kNone && ids[kTheirs] != kNone) {
        common.push_back(t);
      }
    }
  }
  Side primary = kOurs;
  Side secondary = kTheirs;
  if (scratch.common[kOurs] == scratch.common[kBase] &&
      scratch.common[kTheirs] != scratch.common[kBase]) {
    std::swap(primary, secondary);
  }
  // What the secondary side holds beyond the primary one, listed by the
  // last entry of both that comes before it there.
  scratch.first.assign(triples.size() + 1, kNone);
  scratch.last.assign(triples.size() + 1, kNone);
  scratch.next.assign(triples.size(), kNone);
  std::size_t anchor = 0;
  for (const std::size_t t : sequence[secondary]) {
    if (triples[t][primary] != kNone) {
      anchor = t + 1;
    } else if (kept[t]) {
      if (scratch.first[anchor] == kNone) {
        scratch.first[anchor] = t;
      } else {
        scratch.next[scratch.last[anchor]] = t;
      }
      scratch.last[anchor] = t;
    }
  }
  // They follow their anchor, after what the primary side itself has there:
  // right before the next entry of both.
  std::vector<std::size_t>& order = scratch.order;
  order.clear();
  order.reserve(triples.size());
  const auto take = [&](std::size_t list) {
    for (std::size_t t = scratch.first[list]; t != kNone; t = scratch.next[t]) {
      order.push_back(t);
    }
  };
  std::size_t due = 0;
  for (const std::size_t t : sequence[primary]) {
    if (triples[t][secondary] != kNone) {
      take(due);
      due = t + 1;
    }
    if (kept[t]) order.push_back(t);
  }
  take(due);
}

class Merger {
 public:
  Merger(const FormVersion& base, const FormVersion& ours,
         const FormVersion& theirs, const CodePage& code_page)
      : versions_{&base, &ours, &theirs}, values_(code_page) {}

  void Run() {
    const Ids roots = {0, 0, 0};
    const Side header = HeaderSide(roots);
    if (header == kNone) {
      root_.kind = Entry::Kind::kConflict;
      root_.ids = roots;
      return;
    }
    root_.kind = Entry::Kind::kMerged;
    root_.merged = NewMerged(roots, header, 0);
    while (!pending_.empty()) {
      const std::size_t m = pending_.back();
      pending_.pop_back();
      MergeProperties(m);
      MergeChildren(m);
    }
  }

  const Entry& root() const { return root_; }
  const MergedObject& merged(std::size_t m) const { return merged_[m]; }
  const FormTree& tree(std::size_t v) const { return versions_[v]->Tree(); }
  const FormVersion& version(std::size_t v) const { return *versions_[v]; }
  ValueTexts& values() const { return values_; }

 private:
  const FormObject& Object(std::size_t v, std::size_t id) const {
    return tree(v).objects[id];
  }

  std::size_t NewMerged(const Ids& ids, Side header, std::size_t parent) {
    MergedObject o;
    o.ids = ids;
    o.header = header;
    o.parent = parent;
    merged_.push_back(std::move(o));
    pending_.push_back(merged_.size() - 1);
    return merged_.size() - 1;
  }

  // Whose header a matched object takes; kNone for a conflict: both sides
  // changed its keyword, class or child position, and differently.
  Side HeaderSide(const Ids& ids) const {
    const FormObject& b = Object(kBase, ids[kBase]);
    const FormObject& o = Object(kOurs, ids[kOurs]);
    const FormObject& t = Object(kTheirs, ids[kTheirs]);
    if (SameHeader(o, t) || SameHeader(t, b)) return kOurs;
    if (SameHeader(o, b)) return kTheirs;
    return static_cast<Side>(kNone);
  }

  // A property's value in a version, nullptr where it has none.
  const std::string_view* Value(std::size_t v, std::size_t id) const {
    return id == kNone ? nullptr : &tree(v).Property(id).value;
  }
  bool SameOrBothAbsent(const std::string_view* a, const std::string_view* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return values_.Same(*a, *b);
  }

  void MergeProperties(std::size_t m) {
    const Ids objects = merged_[m].ids;
    std::array<std::size_t, 3> first, counts;
    for (std::size_t v = 0; v < 3; ++v) {
      const PropertyRun run = tree(v).PropertiesOf(objects[v]);
      first[v] = run.first;
      counts[v] = run.count;
    }
    MatchByName(
        counts,
        [&](std::size_t v, std::size_t i) {
          return tree(v).Property(first[v] + i).name;
        },
        match_);
    const std::vector<Ids>& triples = match_.triples;
    std::vector<Entry>& entries = entries_;
    entries.assign(triples.size(), Entry());
    std::vector<std::uint8_t>& kept = match_.kept;
    kept.assign(triples.size(), false);
    for (std::size_t t = 0; t < triples.size(); ++t) {
      Ids ids = triples[t];
      for (std::size_t v = 0; v < 3; ++v) {
        if (ids[v] != kNone) ids[v] += first[v];
      }
      const std::string_view* b = Value(kBase, ids[kBase]);
      const std::string_view* o = Value(kOurs, ids[kOurs]);
      const std::string_view* th = Value(kTheirs, ids[kTheirs]);
      Entry& e = entries[t];
      e.ids = ids;
      if (SameOrBothAbsent(o, th) || SameOrBothAbsent(th, b)) {
        e.side = kOurs;
        kept[t] = o != nullptr;
      } else if (SameOrBothAbsent(o, b)) {
        e.side = kTheirs;
        kept[t] = th != nullptr;
      } else {
        e.kind = Entry::Kind::kConflict;
        kept[t] = true;
      }
    }
    Arrange(counts, match_);
    std::vector<Entry>& merged = merged_[m].properties;
    merged.reserve(match_.order.size());
    for (const std::size_t t : match_.order) merged.push_back(entries[t]);
  }

  void MergeChildren(std::size_t m) {
    const Ids objects = merged_[m].ids;
    std::array<const std::size_t*, 3> children;
    std::array<std::size_t, 3> counts;
    for (std::size_t v = 0; v < 3; ++v) {
      const FormObject& o = Object(v, objects[v]);
      children[v] = tree(v).ChildrenOf(o);
      counts[v] = o.child_count;
    }
    MatchByName(
        counts,
        [&](std::size_t v, std::size_t i) {
          return Object(v, children[v][i]).name;
        },
        match_);
    const std::vector<Ids>& triples = match_.triples;
    std::vector<Entry>& entries = entries_;
    entries.assign(triples.size(), Entry());
    std::vector<std::uint8_t>& kept = match_.kept;
    kept.assign(triples.size(), true);
    for (std::size_t t = 0; t < triples.size(); ++t) {
      Ids ids = triples[t];
      for (std::size_t v = 0; v < 3; ++v) {
        if (ids[v] != kNone) ids[v] = children[v][ids[v]];
      }
      Entry& e = entries[t];
      e.ids = ids;
      const bool b = ids[kBase] != kNone;
      const bool o = ids[kOurs] != kNone;
      const bool th = ids[kTheirs] != kNone;
      if (b && o && th) {
        if (tree(kTheirs).SameRecord(ids[kTheirs], tree(kBase), ids[kBase])) {
          // Theirs left it as it was, byte for byte: it is ours' object,
          // which is what merging it would give.
          e.side = kOurs;
        } else if (const Side header = HeaderSide(ids); header == kNone) {
          e.kind = Entry::Kind::kConflict;
        } else {
          e.kind = Entry::Kind::kMerged;
          e.merged = NewMerged(ids, header, m);
        }
      } else if (o && th) {
        // Added on both sides: once when the two are the same.
        if (!SameObject(tree(kOurs), ids[kOurs], tree(kTheirs), ids[kTheirs],
                        values_)) {
          e.kind = Entry::Kind::kConflict;
        }
      } else if (b && (o || th)) {
        // Deleted on one side: gone when the other side left it as it was.
        const Side kept_side = o ? kOurs : kTheirs;
        if (SameObject(tree(kBase), ids[kBase], tree(kept_side), ids[kept_side],
                       values_)) {
          kept[t] = false;
        } else {
          e.kind = Entry::Kind::kConflict;
        }
      } else if (o || th) {
        e.side = o ? kOurs : kTheirs;
      } else {
        kept[t] = false;
      }
    }
    Arrange(counts, match_);
    std::vector<Entry>& merged = merged_[m].children;
    merged.reserve(match_.order.size());
    for (const std::size_t t : match_.order) merged.push_back(entries[t]);
  }

  std::array<const FormVersion*, 3> versions_;
  mutable ValueTexts values_;
  Entry root_;
  std::vector<MergedObject> merged_;
  std::vector<std::size_t> pending_;
  Scratch match_;
  std::vector<Entry> entries_;
};

// The merged form in the binary notation: the resource header and the
// signature of the version whose root header it takes, with the size of
// what follows, and each record as the version it comes from stores it.
void WriteMergedBinary(const Merger& merger, OutputBuffer& out) {
  BinaryWriter w(out);
  const MergedObject& root = merger.merged(merger.root().merged);
  const FormVersion& named = merger.version(root.header);
  const std::size_t root_offset = static_cast<std::size_t>(
      named.Tree().objects[0].record.data() - named.Binary().data());
  // The header ends with the size of what follows it, then "TPF0".
  const std::size_t size_at = w.Size() + root_offset - 8;
  w.Bytes(named.Binary().data(), root_offset);
  struct Frame {
    std::size_t merged;
    std::size_t next_child;
  };
  std::vector<Frame> open;
  const auto start = [&](std::size_t m) {
    const MergedObject& o = merger.merged(m);
    const std::string_view header =
        merger.tree(o.header).objects[o.ids[o.header]].header;
    w.Bytes(header.data(), header.size());
    for (const Entry& e : o.properties) {
      const std::string_view record =
          merger.tree(e.side).Property(e.ids[e.side]).Record();
      w.Bytes(record.data(), record.size());
    }
    w.U8(0);
    open.push_back({m, 0});
  };
  start(merger.root().merged);
  while (!open.empty()) {
    Frame& f = open.back();
    const MergedObject& o = merger.merged(f.merged);
    if (f.next_child == o.children.size()) {
      w.U8(0);
      open.pop_back();
      continue;
    }
    const Entry& e = o.children[f.next_child++];
    if (e.kind == Entry::Kind::kMerged) {
      start(e.merged);
    } else {
      const std::string_view record =
          merger.tree(e.side).objects[e.ids[e.side]].record;
      w.Bytes(record.data(), record.size());
    }
  }
  w.Patch32(size_at, static_cast<std::uint32_t>(w.Size() - size_at - 4));
}

// The merged form as text, conflicts between markers. Its lines are those
// of the text it is kept in, the host: ours, or theirs where ours is
// binary, or none where both are (then it is the conversion's text, with
// CR LF). The host's lead and tail frame it, and every line takes the
// host's line end.
class TextResult {
 public:
  TextResult(const Merger& merger, std::size_t marker_size,
             const CodePage& code_page, OutputBuffer& out,
             std::vector<MergeConflict>& conflicts)
      : merger_(merger),
        marker_size_(marker_size),
        code_page_(code_page),
        out_(out),
        conflicts_(conflicts),
        host_(merger.version(kOurs).IsText()     ? kOurs
              : merger.version(kTheirs).IsText() ? kTheirs
                                                 : kNone),
        utf8_(host_ != kNone && merger.version(host_).IsUtf8()),
        line_end_(host_ != kNone ? merger.version(host_).LineEnd() : "\r\n") {}

  void Run() {
    if (host_ != kNone) Append(out_, merger_.version(host_).Lead());
    text_start_ = out_.Length();
    Objects();
    if (host_ != kNone) Append(out_, merger_.version(host_).Tail());
  }

 private:
  void Objects() {
    const Entry& root = merger_.root();
    if (root.kind == Entry::Kind::kConflict) {
      ObjectConflict(root.ids, 0, kNone);
      return;
    }
    struct Frame {
      std::size_t merged;
      std::size_t next_child;
    };
    std::vector<Frame> open;
    const auto start = [&](std::size_t m) {
      const MergedObject& o = merger_.merged(m);
      const std::size_t level = open.size();
      Header(o.header, o.ids[o.header], level);
      for (const Entry& e : o.properties) {
        if (e.kind == Entry::Kind::kConflict) {
          PropertyConflict(e.ids, level + 1, m);
        } else {
          Property(e.side, e.ids[e.side], level + 1, m);
        }
      }
      open.push_back({m, 0});
    };
    start(root.merged);
    while (!open.empty()) {
      Frame& f = open.back();
      const MergedObject& o = merger_.merged(f.merged);
      if (f.next_child == o.children.size()) {
        open.pop_back();
        const Side side = host_ != kNone ? static_cast<Side>(host_) : kOurs;
        End(side, o.ids[side], open.size());
        continue;
      }
      const Entry& e = o.children[f.next_child++];
      const std::size_t level = open.size();
      if (e.kind == Entry::Kind::kMerged) {
        start(e.merged);
      } else if (e.kind == Entry::Kind::kConflict) {
        ObjectConflict(e.ids, level, f.merged);
      } else {
        WholeObject(e.side, e.ids[e.side], level);
      }
    }
  }

  const FormTree& tree(std::size_t v) const { return merger_.tree(v); }
  const FormVersion& version(std::size_t v) const { return merger_.version(v); }

  // Whether version v's own lines can stand in the text: it is a text
  // spelled as the host is, in UTF-8 or in the code page.
  bool OwnLines(std::size_t v) const {
    return host_ != kNone && version(v).IsText() &&
           version(v).IsUtf8() == utf8_;
  }

  // What is written next starts a line of its own: after a line end of
  // the host's kind, so that a marker line is one for tools that look for
  // it after an LF. A CR that another kind of line end left is made CR LF.
  void StartLine() {
    if (out_.Length() == text_start_) return;
    const char last = out_.View().back();
    if (last == '\n' || (last == '\r' && line_end_ == "\r")) return;
    Append(out_, last == '\r' ? "\n" : line_end_);
  }

  // A part of version v's text. Parts that followed each other there go
  // out as they were; any other part that would go on a line something
  // else ends starts a line of its own, so that no two tokens run
  // together. The host's parts keep their bytes; another text's take the
  // host's line end for each of theirs.
  void OwnPart(std::size_t v, std::string_view part) {
    if (part.data() != own_end_ || v != own_version_) StartLine();
    if (v == host_) {
      Append(out_, part);
    } else {
      AppendLines(part, /*converted=*/false);
    }
    own_version_ = v;
    own_end_ = part.data() + part.size();
  }

  // Lines in another text's line ends (CR LF, CR or LF), or in the
  // conversion's CR LF, in the host's.
  void AppendLines(std::string_view lines, bool converted) {
    if (converted && line_end_ == "\r\n") {
      Append(out_, lines);
      return;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != '\r' && lines[i] != '\n') continue;
      Append(out_, lines.substr(from, i - from));
      Append(out_, line_end_);
      if (lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') {
        ++i;
      }
      from = i + 1;
    }
    Append(out_, lines.substr(from));
  }

  // Lines the conversion wrote into piece_, at the start of a line.
  void ConvertedPart() {
    StartLine();
    own_end_ = nullptr;
    const std::string_view lines = piece_.View();
    // A name is written as its bytes, and one that is not UTF-8 (from a
    // binary form) would not read back after a UTF-8 byte-order mark.
    if (utf8_ && FindMalformedUtf8(Data(lines), Data(lines) + lines.size()) !=
                     Data(lines) + lines.size()) {
      throw EWriteError(kNotUtf8AfterUtf8Mark);
    }
    AppendLines(lines, /*converted=*/true);
  }

  // Property id of v, in merged object m.
  void Property(std::size_t v, std::size_t id, std::size_t level,
                std::size_t m) {
    if (OwnLines(v)) {
      const std::size_t object = merger_.merged(m).ids[v];
      const std::size_t place = id - tree(v).PropertiesOf(object).first;
      OwnPart(v, version(v).PropertyPart(object, place));
      return;
    }
    const std::string_view record = tree(v).Property(id).Record();
    scratch_.assign(record.data(), record.size());
    scratch_.push_back('\0');
    piece_.Clear();
    ConvertPropertyRecords(Data(scratch_), scratch_.size(), level, piece_,
                           code_page_, spelling());
    ConvertedPart();
  }

  void WholeObject(std::size_t v, std::size_t id, std::size_t level) {
    if (OwnLines(v)) {
      OwnPart(v, version(v).ObjectPart(id));
      return;
    }
    const std::string_view record = tree(v).objects[id].record;
    piece_.Clear();
    ConvertObjectRecord(Data(record), record.size(), level, piece_, code_page_,
                        spelling());
    ConvertedPart();
  }

  // The header line or the "end" line of an object: the text of the
  // object's header alone is exactly those two lines.
  void Header(std::size_t v, std::size_t id, std::size_t level) {
    if (OwnLines(v)) {
      OwnPart(v, version(v).HeaderPart(id));
      return;
    }
    HeaderLines(v, id, level);
    piece_.Truncate(piece_.Length() - EndLineSize(level));
    ConvertedPart();
  }
  void End(std::size_t v, std::size_t id, std::size_t level) {
    if (OwnLines(v)) {
      OwnPart(v, version(v).EndPart(id));
      return;
    }
    HeaderLines(v, id, level);
    const std::string_view lines = piece_.View();
    const std::string end(lines.substr(lines.size() - EndLineSize(level)));
    piece_.Clear();
    Append(piece_, end);
    ConvertedPart();
  }
  // The blanks of level, "end" and CR LF. (A name may hold a line end, so
  // the header line is told from its end line by this size.)
  static std::size_t EndLineSize(std::size_t level) {
    return level * kBlanksPerLevel + 5;
  }

  // The header line and the "end" line of an object with nothing inside,
  // into piece_.
  void HeaderLines(std::size_t v, std::size_t id, std::size_t level) {
    const std::string_view header = tree(v).objects[id].header;
    scratch_.assign(header.data(), header.size());
    scratch_.append(2, '\0');  // no properties, no children
    piece_.Clear();
    ConvertObjectRecord(Data(scratch_), scratch_.size(), level, piece_,
                        code_page_, spelling());
  }

  Spelling spelling() const {
    return utf8_ ? Spelling::kUtf8 : Spelling::kCodePage;
  }

  void Marker(char c, std::string_view label) {
    StartLine();
    own_end_ = nullptr;
    std::string line(marker_size_, c);
    if (!label.empty()) {
      line += ' ';
      line += label;
    }
    Append(out_, line);
    Append(out_, line_end_);
  }

  template <typename Write>
  void Conflict(const Ids& ids, Write side) {
    Marker('<', "ours");
    if (ids[kOurs] != kNone) side(kOurs, ids[kOurs]);
    Marker('|', "base");
    if (ids[kBase] != kNone) side(kBase, ids[kBase]);
    Marker('=', "");
    if (ids[kTheirs] != kNone) side(kTheirs, ids[kTheirs]);
    Marker('>', "theirs");
  }

  void PropertyConflict(const Ids& ids, std::size_t level, std::size_t m) {
    std::string_view name;
    for (std::size_t v = 0; v < 3; ++v) {
      if (ids[v] != kNone) name = tree(v).Property(ids[v]).name;
    }
    conflicts_.push_back({Path(m), std::string(name)});
    Conflict(ids,
             [&](std::size_t v, std::size_t id) { Property(v, id, level, m); });
  }

  void ObjectConflict(const Ids& ids, std::size_t level, std::size_t parent) {
    std::string path = parent == kNone ? std::string() : Path(parent) + '.';
    for (std::size_t v = 0; v < 3; ++v) {
      if (ids[v] != kNone) {
        path += DisplayName(tree(v).objects[ids[v]]);
        break;
      }
    }
    conflicts_.push_back({path, std::string()});
    Conflict(ids,
             [&](std::size_t v, std::size_t id) { WholeObject(v, id, level); });
  }

  static std::string_view DisplayName(const FormObject& o) {
    return o.name.empty() ? o.class_name : o.name;
  }

  // The names from the root to merged object m.
  std::string Path(std::size_t m) const {
    std::vector<std::string_view> names;
    for (;;) {
      const MergedObject& o = merger_.merged(m);
      names.push_back(DisplayName(tree(o.header).objects[o.ids[o.header]]));
      if (o.parent == m) break;
      m = o.parent;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (!path.empty()) path += '.';
      path += *it;
    }
    return path;
  }

  const Merger& merger_;
  std::size_t marker_size_;
  const CodePage& code_page_;
  OutputBuffer& out_;
  std::vector<MergeConflict>& conflicts_;
  const std::size_t host_;
  const bool utf8_;
  const std::string_view line_end_;
  // Where the form's first line starts in out_, after the host's lead.
  std::size_t text_start_ = 0;
  // Where the last part of a version's own text ended there, and whose.
  const char* own_end_ = nullptr;
  std::size_t own_version_ = kNone;
  std::string scratch_;
  OutputBuffer piece_;
};

struct Summary {
  bool conflict = false;
  // Every property and object is ours', in ours' order.
  bool all_ours = true;
};

Summary Summarize(const Merger& merger) {
  Summary s;
  if (merger.root().kind == Entry::Kind::kConflict) {
    s.conflict = true;
    s.all_ours = false;
    return s;
  }
  const FormTree& ours = merger.tree(kOurs);
  std::vector<std::size_t> pending = {merger.root().merged};
  while (!pending.empty()) {
    const MergedObject& o = merger.merged(pending.back());
    pending.pop_back();
    const FormObject& own = ours.objects[o.ids[kOurs]];
    const PropertyRun own_properties = ours.PropertiesOf(o.ids[kOurs]);
    if (o.header != kOurs || o.properties.size() != own_properties.count ||
        o.children.size() != own.child_count) {
      s.all_ours = false;
    }
    for (std::size_t i = 0; i < o.properties.size(); ++i) {
      const Entry& e = o.properties[i];
      if (e.kind == Entry::Kind::kConflict) s.conflict = true;
      if (e.kind != Entry::Kind::kTake || e.side != kOurs ||
          e.ids[kOurs] != own_properties.first + i) {
        s.all_ours = false;
      }
    }
    for (std::size_t i = 0; i < o.children.size(); ++i) {
      const Entry& e = o.children[i];
      if (e.kind == Entry::Kind::kConflict) s.conflict = true;
      if (e.kind == Entry::Kind::kMerged) pending.push_back(e.merged);
      if (e.kind == Entry::Kind::kConflict ||
          (e.kind == Entry::Kind::kTake && e.side != kOurs) ||
          i >= own.child_count || e.ids[kOurs] != ours.ChildrenOf(own)[i]) {
        s.all_ours = false;
      }
    }
  }
  return s;
}

// A clean text result must read back as the merged form: compiled, it is
// the merged binary, or holds the same values where their bytes differ (an
// integer stored wider, a string of another kind). A character the code
// page cannot hold, or a name that reads as something else, fails it.
void CheckReadsBack(const Merger& merger, std::string_view text) {
  OutputBuffer compiled;
  try {
    CompileFormText(Data(text), text.size(), compiled);
  } catch (const EParserError&) {
    throw EWriteError(kMergedTextDiffers);
  }
  OutputBuffer merged;
  WriteMergedBinary(merger, merged);
  if (compiled.View() == merged.View()) return;
  const FormTree read = ReadFormTree(Data(compiled.View()), compiled.Length());
  const FormTree meant = ReadFormTree(Data(merged.View()), merged.Length());
  if (!SameObject(read, 0, meant, 0, merger.values())) {
    throw EWriteError(kMergedTextDiffers);
  }
}

}  // namespace

void MergeForms(const FormVersion& base, const FormVersion& ours,
                const FormVersion& theirs, std::size_t marker_size,
                const CodePage& code_page, OutputBuffer& out,
                std::vector<MergeConflict>& conflicts) {
  if (theirs.Bytes() == base.Bytes()) {
    Append(out, ours.Bytes());
    return;
  }
  if (ours.Bytes() == base.Bytes()) {
    Append(out, theirs.Bytes());
    return;
  }
  Merger merger(base, ours, theirs, code_page);
  merger.Run();
  // The notation is merged like a property.
  const bool text =
      ours.IsText() == base.IsText() ? theirs.IsText() : ours.IsText();
  const Summary summary = Summarize(merger);
  // Nothing of theirs to bring: ours as it is.
  if (summary.all_ours && text == ours.IsText()) {
    Append(out, ours.Bytes());
    return;
  }
  if (text || summary.conflict) {
    const std::size_t start = out.Length();
    // The text is about as large as ours' and theirs' text, or twice their
    // binary.
    out.ReserveHint(ours.Bytes().size() + theirs.Bytes().size());
    TextResult(merger, marker_size, code_page, out, conflicts).Run();
    if (!summary.conflict) CheckReadsBack(merger, out.View().substr(start));
    return;
  }
  // The result is about as large as ours or theirs.
  out.ReserveHint(ours.Binary().size() + theirs.Binary().size());
  WriteMergedBinary(merger, out);
}

}  // namespace vellox::formtext
