#include "formtext/form_merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base/errors.h"
#include "formtext/binary_layout.h"
#include "formtext/binary_writer.h"
#include "formtext/byte_reader.h"
#include "formtext/convert.h"
#include "formtext/form_compiler.h"
#include "formtext/notation.h"
#include "formtext/text_writer.h"
#include "formtext/utf8.h"

namespace vellox::formtext {

namespace {

const std::uint8_t* Data(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

}  // namespace

bool FormVersion::ReadsAsText(std::string_view bytes) {
  return !(bytes.substr(0, 1) == "\xFF" || bytes.substr(0, 4) == kSignature);
}

FormVersion::FormVersion(std::string_view bytes, bool with_parts,
                         const FormVersion* like)
    : bytes_(bytes), text_(ReadsAsText(bytes)) {
  std::string_view binary = bytes;
  with_parts = with_parts && text_;
  if (text_) {
    // A form's binary is smaller than its text, and its text has a part on
    // every line, of some 25 bytes in a typical form: room for both at
    // once saves the copies of their growth.
    compiled_.ReserveHint(bytes.size());
    if (with_parts) outline_.reserve(bytes.size() / 16);
    CompileFormText(Data(bytes), bytes.size(), compiled_,
                    with_parts ? &outline_ : nullptr);
    binary = compiled_.View();
  }
  tree_ = ReadFormTree(Data(binary), binary.size(),
                       like == nullptr ? nullptr : &like->Tree());
  tail_ = bytes_.size();
  if (with_parts) FindParts();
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
  const std::vector<SourceEntry>& outline = outline_;
  headers_.resize(tree_.objects.size());
  ends_.resize(tree_.objects.size());
  // Locals, which the stores into the lists cannot change: a pass over
  // every line of the text.
  std::size_t* const headers = headers_.data();
  std::size_t* const ends = ends_.data();
  std::vector<std::size_t> open(tree_.objects.size());
  std::size_t* top = open.data();
  std::size_t next_object = 0;
  // The items of a collection and their properties are inside a property.
  std::size_t inside_until = 0;
  const SourceEntry* const first = outline.data();
  const SourceEntry* const last = first + outline.size();
  for (const SourceEntry* e = first; e != last; ++e) {
    if (e->span.begin < inside_until) continue;
    if (e->part == SourcePart::kProperty) {
      inside_until = e->span.end;
    } else if (e->part == SourcePart::kObject) {
      headers[next_object] = static_cast<std::size_t>(e - first);
      *top++ = next_object++;
    } else if (e->part == SourcePart::kEnd) {
      ends[*--top] = static_cast<std::size_t>(e - first);
    }
  }
  // The outline ends with the root's "end"; only blanks, line ends and a
  // closing Ctrl-Z may follow it.
  const std::size_t ctrl_z = bytes_.find('\x1A', outline.back().span.end);
  tail_ = ctrl_z == std::string_view::npos ? bytes_.size() : ctrl_z;
}

// A part starts at the start of its line, unless something other than
// blanks comes before it there; it ends where the next one starts. The
// first part also holds what comes before it, and the last one what comes
// after it, up to the tail.
std::size_t FormVersion::Start(std::size_t i) const {
  if (i == 0) return 0;
  if (i == outline_.size()) return tail_;
  if (i == last_entry_) return last_start_;
  last_entry_ = i;
  last_start_ = FindStart(i);
  return last_start_;
}

// The start of entry i's part, looked for back from its first byte.
std::size_t FormVersion::FindStart(std::size_t i) const {
  const std::size_t begin = outline_[i].span.begin;
  const char* const text = bytes_.data();
  const char* at = text + begin;
  // Indentation comes in steps of two blanks, most often four at once.
  while (at - text >= 4 && std::memcmp(at - 4, "    ", 4) == 0) at -= 4;
  while (at != text && (at[-1] == ' ' || at[-1] == '\t')) --at;
  const bool line_start = at == text || at[-1] == '\n' || at[-1] == '\r';
  return line_start ? static_cast<std::size_t>(at - text) : begin;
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

// The bytes at p as an integer, written out lowest first, which compilers
// turn into one load; forced in line, since the loops that call them are
// too large for the compiler to choose it.
[[gnu::always_inline]] inline std::uint16_t Load2(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
[[gnu::always_inline]] inline std::uint32_t Load4(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
[[gnu::always_inline]] inline std::uint64_t Load8(const std::uint8_t* p) {
  return std::uint64_t{Load4(p)} | std::uint64_t{Load4(p + 4)} << 32;
}

// The bytes at p as a word in the host's order, one load: for comparing
// bytes and for tests that look at each byte alike, where the order does
// not matter.
template <typename Word>
[[gnu::always_inline]] inline Word WordAt(const void* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
[[gnu::always_inline]] inline std::uint64_t Word8(const void* p) {
  return WordAt<std::uint64_t>(p);
}
[[gnu::always_inline]] inline std::uint32_t Word4(const void* p) {
  return WordAt<std::uint32_t>(p);
}
[[gnu::always_inline]] inline std::uint16_t Word2(const void* p) {
  return WordAt<std::uint16_t>(p);
}

// Whether the n bytes at a and at b are alike. A name is short: two loads
// of 8, 4 or 2 bytes that overlap in the middle cover it, and a record a
// few more, with no call.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b,
                                           std::size_t n) {
  if (n > 64) return std::memcmp(a, b, n) == 0;
  if (n > 16) {
    // A call costs more than a few loads.
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (Word8(a + i) != Word8(b + i)) return false;
    }
    return Word8(a + n - 8) == Word8(b + n - 8);
  }
  if (n >= 8) {
    return Word8(a) == Word8(b) && Word8(a + n - 8) == Word8(b + n - 8);
  }
  if (n >= 4) {
    return Word4(a) == Word4(b) && Word4(a + n - 4) == Word4(b + n - 4);
  }
  if (n >= 2) {
    return Word2(a) == Word2(b) && Word2(a + n - 2) == Word2(b + n - 2);
  }
  return n == 0 || a[0] == b[0];
}

// Whether two names are alike, in line: most names compared are short.
[[gnu::always_inline]] inline bool SameName(std::string_view a,
                                          std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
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
         SameName(name_of(0, same), name_of(1, same)) &&
         SameName(name_of(0, same), name_of(2, same))) {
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
         SameName(name_of(0, counts[0] - 1 - tail),
                  name_of(1, counts[1] - 1 - tail)) &&
         SameName(name_of(0, counts[0] - 1 - tail),
                  name_of(2, counts[2] - 1 - tail))) {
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
        if (SameName(name_of(0, j), name)) {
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
      : versions_{&base, &ours, &theirs}, code_page_(code_page) {}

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

  // Values are the same when their texts are: the text does not tell an
  // integer's tag, and a form moved to text and compiled back holds the
  // smallest one, so bytes that differ are compared by their texts.
  bool SameValue(std::string_view a, std::string_view b) {
    if (a == b) return true;
    ValueText(a, text_a_);
    ValueText(b, text_b_);
    return text_a_.View() == text_b_.View();
  }
  void ValueText(std::string_view value, OutputBuffer& text) {
    // A name of one byte: an empty one would end the properties.
    scratch_.assign("\1=", 2);
    scratch_.append(value.data(), value.size());
    scratch_.push_back('\0');
    text.Clear();
    ConvertPropertyRecords(Data(scratch_), scratch_.size(), 0, text,
                           code_page_);
  }

  // A property's value in a version, nullptr where it has none.
  const std::string_view* Value(std::size_t v, std::size_t id) const {
    return id == kNone ? nullptr : &tree(v).Property(id).value;
  }
  bool SameOrBothAbsent(const std::string_view* a, const std::string_view* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return SameValue(*a, *b);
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
        if (!SameObject(kOurs, ids[kOurs], kTheirs, ids[kTheirs])) {
          e.kind = Entry::Kind::kConflict;
        }
      } else if (b && (o || th)) {
        // Deleted on one side: gone when the other side left it as it was.
        const Side kept_side = o ? kOurs : kTheirs;
        if (SameObject(kBase, ids[kBase], kept_side, ids[kept_side])) {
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

  // Whether two objects are the same down to their last child, order
  // included.
  bool SameObject(std::size_t va, std::size_t a, std::size_t vb,
                  std::size_t b) {
    std::vector<std::pair<std::size_t, std::size_t>> pending = {{a, b}};
    while (!pending.empty()) {
      const auto [ia, ib] = pending.back();
      pending.pop_back();
      const FormObject& oa = Object(va, ia);
      const FormObject& ob = Object(vb, ib);
      // Alike byte for byte, they are the same without a look inside.
      if (tree(va).SameRecord(ia, tree(vb), ib)) continue;
      if (!SameHeader(oa, ob) || oa.child_count != ob.child_count) {
        return false;
      }
      const PropertyRun ra = tree(va).PropertiesOf(ia);
      const PropertyRun rb = tree(vb).PropertiesOf(ib);
      if (ra.count != rb.count) return false;
      for (std::size_t i = 0; i < ra.count; ++i) {
        const FormProperty& pa = tree(va).Property(ra.first + i);
        const FormProperty& pb = tree(vb).Property(rb.first + i);
        if (pa.name != pb.name || !SameValue(pa.value, pb.value)) {
          return false;
        }
      }
      const std::size_t* ca = tree(va).ChildrenOf(oa);
      const std::size_t* cb = tree(vb).ChildrenOf(ob);
      for (std::size_t i = 0; i < oa.child_count; ++i) {
        pending.emplace_back(ca[i], cb[i]);
      }
    }
    return true;
  }

  std::array<const FormVersion*, 3> versions_;
  const CodePage& code_page_;
  Entry root_;
  std::vector<MergedObject> merged_;
  std::vector<std::size_t> pending_;
  Scratch match_;
  std::vector<Entry> entries_;
  std::string scratch_;
  OutputBuffer text_a_;
  OutputBuffer text_b_;
};

// A resource header with no name and no size, and the signature: the
// conversion reads only the marker and the type of the header.
void WriteBareHeader(BinaryWriter& w) {
  w.U8(kResourceMarker);
  w.U16(kRcData);
  w.U8(0);
  w.U16(kFormMemoryFlags);
  w.U32(0);
  w.Bytes(kSignature, 4);
}

// The merged form in the binary notation, values as the versions store
// them.
void WriteMergedBinary(const Merger& merger, OutputBuffer& out) {
  BinaryWriter w(out);
  WriteBareHeader(w);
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
}

// What -b writes for the merged form's text, the long way: the form
// written as the versions store it, converted to text and compiled back.
void WriteThroughText(const Merger& merger, const CodePage& code_page,
                      OutputBuffer& out) {
  OutputBuffer binary;
  WriteMergedBinary(merger, binary);
  OutputBuffer merged_text;
  ConvertFormBytes(Data(binary.View()), binary.Length(), merged_text,
                   code_page);
  CompileFormText(Data(merged_text.View()), merged_text.Length(), out);
}

// Whether name, in any case, is the lower-case word.
bool IsWord(std::string_view name, std::string_view word) {
  if (name.size() != word.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c) != word[i]) {
      return false;
    }
  }
  return true;
}

// The bytes of plain names: ASCII letters and '_' start a run of a name,
// digits continue it.
struct NameBytes {
  enum : std::uint8_t { kStart = 1, kRest = 2 };
  std::uint8_t of[256] = {};
  constexpr NameBytes() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] = kStart | kRest;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = kStart | kRest;
    of[static_cast<int>('_')] = kStart | kRest;
    for (int c = '0'; c <= '9'; ++c) of[c] = kRest;
  }
};
constexpr NameBytes kNameBytes;

// Whether the text of a name reads back as that name: ASCII letters,
// digits and '_', not first a digit, with dots between such runs where
// dots are allowed, and not a keyword of the notation. Others (a '@', a line
// end, bytes above 127, "end") may not, or not as a name.
bool IsPlainName(std::string_view name, bool dots) {
  const char* p = name.data();
  const char* const end = p + name.size();
  for (;;) {
    if (p == end || !(kNameBytes.of[static_cast<std::uint8_t>(*p)] &
                      NameBytes::kStart)) {
      return false;  // empty, or a dot last
    }
    ++p;
    // Four bytes at a step while all four continue the run: an object's
    // name is seldom checked twice.
    const auto of = [](const char* at) {
      return kNameBytes.of[static_cast<std::uint8_t>(*at)];
    };
    while (end - p >= 4 && (of(p) & of(p + 1) & of(p + 2) & of(p + 3) &
                            NameBytes::kRest)) {
      p += 4;
    }
    while (p != end && (of(p) & NameBytes::kRest)) ++p;
    if (p == end) break;
    if (*p != '.' || !dots) return false;
    ++p;
  }
  switch (name.size()) {
    case 3:
      return !IsWord(name, "end");
    case 4:
      return !IsWord(name, "item");
    case 6:
      return !IsWord(name, "object") && !IsWord(name, "inline");
    case 9:
      return !IsWord(name, "inherited");
    default:
      return true;
  }
}

// Whether the bytes of x, taken as n bytes (1 to 8) of a text, are all
// printable ASCII. In each byte's low seven bits, adding 0x60 carries into
// bit 7 from 0x20 on, and adding 1 from 0x7F on, and neither carries into
// the next byte.
[[gnu::always_inline]] inline bool PlainBytes(std::uint64_t x) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t low = x & kLow;
  const std::uint64_t control = ~(low + 0x6060606060606060u);
  const std::uint64_t beyond = low + 0x0101010101010101u;
  return ((x | control | beyond) & kHigh) == 0;
}

// Printable ASCII, which a string's text holds as it is: eight bytes at a
// step, and the last ones in loads that overlap what was checked before,
// which checking again does not change.
[[gnu::always_inline]] inline bool IsPlainText(ByteView text) {
  const std::uint8_t* p = text.data;
  const std::size_t n = text.size;
  if (n >= 8) {
    const std::uint8_t* const last = p + n - 8;
    for (; p < last; p += 8) {
      if (!PlainBytes(Word8(p))) return false;
    }
    return PlainBytes(Word8(last));
  }
  // Two loads of 4 or 2 bytes that overlap; the unused bytes are a
  // printable blank.
  constexpr std::uint64_t kBlanks = 0x2020202000000000u;
  if (n >= 4) {
    return PlainBytes(Word4(p) | kBlanks) &&
           PlainBytes(Word4(p + n - 4) | kBlanks);
  }
  if (n >= 2) {
    return PlainBytes(Word2(p) | 0x2020202020200000u) &&
           PlainBytes(Word2(p + n - 2) | 0x2020202020200000u);
  }
  return n == 0 || PlainBytes(p[0] | 0x2020202020202000u);
}

// A hash of a few bytes of s, not empty, for the small tables of names
// and values seen last: the length and the first and last bytes tell a
// form's usual names apart, and its usual numbers (a tag first, the
// exponent last).
std::size_t ShortHash(std::string_view s) {
  const std::size_t n = s.size();
  return n ^ std::size_t{static_cast<std::uint8_t>(s[0])} << 3 ^
         std::size_t{static_cast<std::uint8_t>(s[n - 1])} << 1;
}

// IsPlainName of each distinct name once: a form repeats the same few
// property, class and member names in every object. A slot holds the last
// name that hashed to it. Names with dots and without have tables of their
// own, so that one kind never pushes the other out.
template <bool kDots>
class PlainNames {
 public:
  [[gnu::always_inline]] bool Check(std::string_view name) {
    return !name.empty() && In(slots_[ShortHash(name) % kSlots], name);
  }
  // The same, in the slot of the name's place in a list: the objects of a
  // form list the same properties in the same order, so that a property's
  // place tells its name without a hash.
  [[gnu::always_inline]] bool CheckAt(std::string_view name,
                                      std::size_t place) {
    return !name.empty() && In(slots_[place % kSlots], name);
  }

 private:
  struct Slot {
    std::string_view name;
    bool plain = false;
  };
  [[gnu::always_inline]] static bool In(Slot& slot, std::string_view name) {
    if (slot.name.size() != name.size() ||
        !SameBytes(slot.name.data(), name.data(), name.size())) {
      slot = {name, IsPlainName(name, kDots)};
    }
    return slot.plain;
  }

  static constexpr std::size_t kSlots = 256;
  Slot slots_[kSlots];
};

// A cursor over bytes of a version that its tree was read from: the tree
// reader read them the same way and found them whole, so that reading them
// again needs no check of where they end.
class ReadAgain {
 public:
  explicit ReadAgain(const char* at)
      : next_(reinterpret_cast<const std::uint8_t*>(at)) {}

  std::uint8_t Peek() const { return *next_; }
  std::uint8_t ReadU8() { return *next_++; }
  std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
  std::int16_t ReadI16() { return static_cast<std::int16_t>(Load2(Take(2))); }
  std::uint32_t ReadU32() { return Load4(Take(4)); }
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  std::int64_t ReadI64() { return static_cast<std::int64_t>(Load8(Take(8))); }
  ByteView ReadBytes(std::size_t n) { return {Take(n), n}; }
  ByteView ReadShortString() {
    const std::size_t n = *next_;
    return {Take(1 + n) + 1, n};
  }
  // The tree reader found count elements there, so their size fits.
  ByteView ReadArray(std::uint32_t count, std::size_t element_size) {
    return ReadBytes(std::size_t{count} * element_size);
  }
  void Skip(std::size_t n) { next_ += n; }
  const std::uint8_t* next() const { return next_; }

 private:
  const std::uint8_t* Take(std::size_t n) {
    const std::uint8_t* const at = next_;
    next_ += n;
    return at;
  }

  const std::uint8_t* next_;
};

// What -b writes for the merged form's text, written straight from the
// trees: headers, names and integers as the compiler writes them, sets,
// identifiers, data and printable strings as they are stored, and the
// values whose text may read back as other bytes (numbers, other strings,
// empty data, an identifier spelled like a constant) once through their
// own text, each distinct one once. What goes out as stored is gathered
// into runs of the versions' bytes, one copy each. Run() returns false
// where a name may not read back from the text as it is; the caller then
// takes the text's way, which also raises what the text raises.
class BinaryResult {
 public:
  BinaryResult(const Merger& merger, const CodePage& code_page,
               OutputBuffer& out)
      : merger_(merger), code_page_(code_page), w_(out) {}

  bool Run() {
    const MergedObject& root = merger_.merged(merger_.root().merged);
    const std::string_view root_class =
        merger_.tree(root.header).objects[root.ids[root.header]].class_name;
    if (root_class.size() > kMaxResourceName) return false;
    w_.BeginResource(root_class);
    struct Frame {
      std::size_t merged;
      std::size_t next_child;
    };
    std::vector<Frame> open;
    const auto start_merged = [&](std::size_t m) {
      const MergedObject& o = merger_.merged(m);
      const FormObject& header = merger_.tree(o.header).objects[o.ids[o.header]];
      Begin(header.header.data());
      if (!Header(header)) return false;
      End(header.header.data() + header.header.size());
      for (std::size_t i = 0; i < o.properties.size(); ++i) {
        const Entry& e = o.properties[i];
        const std::string_view record =
            merger_.tree(e.side).Property(e.ids[e.side]).Record();
        ReadAgain in(record.data());
        Begin(record.data());
        if (!Property(in, i, Data(record) + record.size())) return false;
        End(record.data() + record.size());
      }
      Write().U8(0);
      open.push_back({m, 0});
      return true;
    };
    if (!start_merged(merger_.root().merged)) return false;
    while (!open.empty()) {
      const Frame f = open.back();
      ++open.back().next_child;
      const MergedObject& o = merger_.merged(f.merged);
      if (f.next_child == o.children.size()) {
        Write().U8(0);
        open.pop_back();
        continue;
      }
      const Entry& e = o.children[f.next_child];
      if (!(e.kind == Entry::Kind::kMerged ? start_merged(e.merged)
                                           : Taken(e.side, e.ids[e.side]))) {
        return false;
      }
    }
    Write().EndResource();
    return true;
  }

 private:
  // Bytes of a version that go out as they are; they join the run kept so
  // far when they follow it.
  void Keep(const char* from, const char* to) {
    if (from != kept_end_) {
      Flush();
      kept_begin_ = from;
    }
    kept_end_ = to;
  }
  void Flush() {
    if (kept_begin_ != kept_end_) {
      w_.Bytes(kept_begin_, static_cast<std::size_t>(kept_end_ - kept_begin_));
    }
    kept_begin_ = kept_end_ = nullptr;
  }
  // The writer, for bytes other than those kept.
  BinaryWriter& Write() {
    Flush();
    return w_;
  }

  // The bytes of a version are read in pieces, a taken object or a merged
  // object's header or property at a time. A piece goes out as it is stored
  // but for the parts that Replace() rewrites, so that a part written as the
  // compiler writes it costs nothing but its reading.
  void Begin(const char* piece) { unkept_ = piece; }
  void End(const char* piece_end) { Keep(unkept_, piece_end); }
  // The part [from, to) of the piece read goes out as the writer's bytes
  // that follow.
  BinaryWriter& Replace(const std::uint8_t* from, const std::uint8_t* to) {
    Keep(unkept_, reinterpret_cast<const char*>(from));
    unkept_ = reinterpret_cast<const char*>(to);
    return Write();
  }

  // The header line's keyword, name, class and position, as the compiler
  // writes them: inherited wins over inline, as in the keyword shown, and
  // the prefix bit 8, which no text shows, goes. Without a prefix byte they
  // are that already.
  bool Header(const FormObject& o) {
    // An object's name is seldom another's: it is checked alone.
    if (!classes_.Check(o.class_name) ||
        (!o.name.empty() && !IsPlainName(o.name, false))) {
      return false;
    }
    if ((static_cast<std::uint8_t>(o.header[0]) & kPrefixMask) !=
        kPrefixMask) {
      return true;
    }
    std::uint8_t flags = o.flags & kFlagInherited ? kFlagInherited
                         : o.flags & kFlagInline  ? kFlagInline
                                                  : 0;
    if (o.HasPosition()) flags |= kFlagChildPosition;
    const std::uint8_t* const header = Data(o.header);
    BinaryWriter& w = Replace(header, header + o.header.size());
    w.ObjectPrefix(flags, o.position, o.class_name.size());
    w.ShortString(o.class_name);
    w.ShortString(o.name);
    return true;
  }

  // An object taken whole from version v, with all it holds: its record's
  // bytes in their order, its own and its children's headers from the tree
  // (the objects are listed in the order of their records), their
  // properties read straight from the bytes, and the zero bytes that end
  // their properties and children as they are. Most of a merge is taken:
  // this reads no property entries, and where all is as the compiler writes
  // it, the object goes out as one run of its bytes.
  bool Taken(std::size_t v, std::size_t id) {
    const FormObject* o = &merger_.tree(v).objects[id];
    const std::string_view record = o->record;
    const std::uint8_t* const end = Data(record) + record.size();
    ReadAgain in(record.data());
    Begin(record.data());
    for (;;) {
      if (!Header(*o)) return false;
      in.Skip(o->header.size());
      for (std::size_t place = 0; in.Peek() != 0; ++place) {
        if (!Property(in, place, end)) return false;
      }
      // The zero that ends the properties, and those that end children.
      do in.ReadU8();
      while (in.next() != end && in.Peek() == 0);
      if (in.next() == end) break;
      ++o;
    }
    End(record.data() + record.size());
    return true;
  }

  // The property record at in, at place in its object's list; the bytes
  // up to limit are the version's. A record goes out as stored, or not, by
  // its bytes alone, and the objects of a form repeat many of theirs at the
  // same place (a size, a font, a set of anchors): a record alike byte for
  // byte to the last one at its place that went out as stored goes out so
  // too, without a look inside. Alike, since a record is read from its
  // first byte on, they are the same record.
  [[gnu::always_inline]] bool Property(ReadAgain& in, std::size_t place,
                                       const std::uint8_t* limit) {
    const std::uint8_t* const at = in.next();
    KnownRecord& known = known_records_[place % kKnownRecords];
    if (known.size != 0 &&
        known.size <= static_cast<std::size_t>(limit - at) &&
        SameBytes(reinterpret_cast<const char*>(known.data),
                  reinterpret_cast<const char*>(at), known.size)) {
      in.Skip(known.size);
      return true;
    }
    const char* const unkept = unkept_;
    if (!properties_.CheckAt(AsText(in.ReadBytes(in.ReadU8())), place)) {
      return false;
    }
    if (!OneValue(in)) return false;
    if (!open_.empty()) {
      // What a list or collection holds is read out of line, so that a
      // plain value's cursor stays in registers.
      const std::uint8_t* const end = Nested(in);
      if (end == nullptr) return false;
      in.Skip(static_cast<std::size_t>(end - in.next()));
    }
    // Nothing replaced: the record went out as stored.
    if (unkept_ == unkept) {
      known = {at, static_cast<std::size_t>(in.next() - at)};
    }
    return true;
  }

  // What is open inside a value.
  enum class Open : std::uint8_t { kList, kCollection, kItem };

  // The rest of the value from in on, while open_ holds what is open in it,
  // read the way ReadFormTree reads it: where it ends, and open_ empty
  // again; nullptr where it may not be written straight.
  [[gnu::noinline]] const std::uint8_t* Nested(ReadAgain in) {
    std::vector<Open>& open = open_;
    for (;;) {
      for (;;) {
        if (open.empty()) return in.next();
        if (in.Peek() == 0) {
          in.ReadU8();
          open.pop_back();
          continue;
        }
        if (open.back() == Open::kList) break;
        if (open.back() == Open::kItem) {
          if (!names_.Check(AsText(in.ReadShortString()))) return nullptr;
          break;
        }
        // The next item of a collection: an optional index, then tag 1.
        const std::uint8_t* const start = in.next();
        const std::uint8_t tag = in.ReadU8();
        if (tag == kInt8 || tag == kInt16 || tag == kInt32) {
          Integer(start, in,
                  tag == kInt8    ? in.ReadI8()
                  : tag == kInt16 ? in.ReadI16()
                                  : in.ReadI32());
          in.ReadU8();
        }
        open.push_back(Open::kItem);
      }
      if (!OneValue(in)) return nullptr;
    }
  }

  // An integer read from start on, as stored when its tag is the smallest
  // that holds it.
  [[gnu::always_inline]] void Integer(const std::uint8_t* start,
                                      const ReadAgain& in, std::int64_t v) {
    const std::size_t stored =
        static_cast<std::size_t>(in.next() - start) - 1;
    const std::size_t smallest = v >= INT8_MIN && v <= INT8_MAX     ? 1
                                 : v >= INT16_MIN && v <= INT16_MAX ? 2
                                 : v >= INT32_MIN && v <= INT32_MAX ? 4
                                                                    : 8;
    if (stored != smallest) Replace(start, in.next()).Integer(v);
  }

  // The value at in; a list or collection is opened on open_.
  [[gnu::always_inline]] bool OneValue(ReadAgain& in) {
    const std::uint8_t* const start = in.next();
    const std::uint8_t tag = in.ReadU8();
    switch (tag) {
      case kNull:
      case kFalse:
      case kTrue:
      case kNil:
        return true;
      case kList:
      case kCollection:
        open_.push_back(tag == kList ? Open::kList : Open::kCollection);
        return true;
      case kInt8:
        in.ReadI8();
        return true;
      case kInt16:
        Integer(start, in, in.ReadI16());
        return true;
      case kInt32:
        Integer(start, in, in.ReadI32());
        return true;
      case kInt64:
        Integer(start, in, in.ReadI64());
        return true;
      case kIdent: {
        const std::string_view name = AsText(in.ReadBytes(in.ReadU8()));
        if (!names_.Check(name)) return false;
        // INF and NAN with a suffix are numbers, or no value at all.
        if (name.size() >= 3 && (std::memcmp(name.data(), "INF", 3) == 0 ||
                                 std::memcmp(name.data(), "NAN", 3) == 0)) {
          return false;
        }
        if (IsWord(name, "true") || IsWord(name, "false") ||
            IsWord(name, "nil") || IsWord(name, "null")) {
          break;
        }
        return true;
      }
      case kSet: {
        for (ByteView member = in.ReadBytes(in.ReadU8()); member.size != 0;
             member = in.ReadBytes(in.ReadU8())) {
          if (!classes_.Check(AsText(member))) return false;
        }
        return true;
      }
      case kString:
      case kLongString: {
        const ByteView text = in.ReadArray(
            tag == kString ? in.ReadU8() : in.ReadU32(), 1);
        if (!IsPlainText(text)) break;
        // The tag follows the length, as the compiler chooses it.
        if ((tag == kString) == (text.size <= kMaxShortString)) return true;
        BinaryWriter& w = Replace(start, in.next());
        if (text.size <= kMaxShortString) {
          w.U8(kString);
          w.U8(static_cast<std::uint8_t>(text.size));
        } else {
          w.U8(kLongString);
          w.U32(static_cast<std::uint32_t>(text.size));
        }
        w.Bytes(text.data, text.size);
        return true;
      }
      case kBinary: {
        const std::int32_t count = in.ReadI32();
        if (count <= 0) break;
        in.ReadArray(static_cast<std::uint32_t>(count), 1);
        return true;
      }
      case kWideString:
        in.ReadArray(in.ReadU32(), 2);
        break;
      case kUtf8String:
        in.ReadArray(in.ReadU32(), 1);
        break;
      case kExtended:
        in.Skip(10);
        break;
      case kSingle:
        in.Skip(4);
        break;
      case kCurrency:
      case kDate:
        in.Skip(8);
        break;
      default:
        return false;
    }
    ThroughText(start, in.next());
    return true;
  }

  // A value with no names in it as the compiler writes its text: the value
  // as the only property of a form, converted and compiled back. A form
  // repeats the same few numbers, so each distinct value goes once.
  [[gnu::noinline]] void ThroughText(const std::uint8_t* from,
                                     const std::uint8_t* to) {
    const std::string_view value(reinterpret_cast<const char*>(from),
                                 static_cast<std::size_t>(to - from));
    // The last value of each slot and what it is written as, in front of
    // the map of all: a lookup there costs more than the value's bytes.
    const std::size_t n = value.size();
    Recent& slot = recent_[ShortHash(value) % kRecent];
    if (slot.written == nullptr || slot.value.size() != n ||
        !SameBytes(slot.value.data(), value.data(), n)) {
      slot.value = value;
      slot.written = &Written(value);
      slot.as_stored = *slot.written == value;
    }
    if (!slot.as_stored) {
      Replace(from, to).Bytes(slot.written->data(), slot.written->size());
    }
  }

  // What the value, a tag and its payload, is written as.
  const std::string& Written(std::string_view value) {
    auto found = known_.find(value);
    if (found != known_.end()) return found->second;
    OutputBuffer form;
    BinaryWriter f(form);
    WriteBareHeader(f);
    f.ShortString("B");
    f.ShortString("A");
    f.ShortString("N");
    f.Bytes(value.data(), value.size());
    f.U8(0);
    f.U8(0);
    OutputBuffer text;
    ConvertFormBytes(Data(form.View()), form.Length(), text, code_page_);
    OutputBuffer compiled;
    CompileFormText(Data(text.View()), text.Length(), compiled);
    // It is the value between "object A: B" and the two ends.
    OutputBuffer head;
    BinaryWriter h(head);
    h.BeginResource("B");
    h.ShortString("B");
    h.ShortString("A");
    h.ShortString("N");
    const std::string_view all = compiled.View();
    return known_
        .emplace(value, std::string(all.substr(
                            head.Length(), all.size() - head.Length() - 2)))
        .first->second;
  }

  const Merger& merger_;
  const CodePage& code_page_;
  BinaryWriter w_;
  const char* kept_begin_ = nullptr;
  const char* kept_end_ = nullptr;
  const char* unkept_ = nullptr;
  std::vector<Open> open_;
  // Names where dots are allowed (properties, by their place, and
  // identifiers and items' properties) and where they are not (classes, set
  // members).
  PlainNames<true> properties_;
  PlainNames<true> names_;
  PlainNames<false> classes_;
  std::unordered_map<std::string_view, std::string> known_;
  struct KnownRecord {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };
  static constexpr std::size_t kKnownRecords = 64;
  KnownRecord known_records_[kKnownRecords];
  struct Recent {
    std::string_view value;
    const std::string* written = nullptr;
    bool as_stored = false;
  };
  static constexpr std::size_t kRecent = 64;
  Recent recent_[kRecent];
};

// The merged form as text, conflicts between markers.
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
        utf8_(merger.version(kOurs).IsText() &&
              merger.version(kOurs).Bytes().substr(0, 3) == "\xEF\xBB\xBF") {}

  void Run() {
    Objects();
    if (merger_.version(kOurs).IsText()) {
      Append(out_, merger_.version(kOurs).Tail());
    }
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
        End(kOurs, o.ids[kOurs], open.size());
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

  // A piece of text starts on a line of its own.
  void StartLine() {
    if (out_.Length() != 0 && out_.View().back() != '\n') Append(out_, "\r\n");
  }

  // Ours' own lines where ours is text.
  bool Kept(std::size_t v) const {
    return v == kOurs && merger_.version(kOurs).IsText();
  }

  // Property id of v, in merged object m.
  void Property(std::size_t v, std::size_t id, std::size_t level,
                std::size_t m) {
    if (Kept(v)) {
      const std::size_t object = merger_.merged(m).ids[kOurs];
      const std::size_t place = id - tree(kOurs).PropertiesOf(object).first;
      Append(out_, merger_.version(v).PropertyPart(object, place));
      return;
    }
    StartLine();
    const std::size_t from = out_.Length();
    const std::string_view record = tree(v).Property(id).Record();
    scratch_.assign(record.data(), record.size());
    scratch_.push_back('\0');
    ConvertPropertyRecords(Data(scratch_), scratch_.size(), level, out_,
                           code_page_, spelling_);
    CheckWritten(from);
  }

  void WholeObject(std::size_t v, std::size_t id, std::size_t level) {
    if (Kept(v)) {
      Append(out_, merger_.version(v).ObjectPart(id));
      return;
    }
    StartLine();
    const std::size_t from = out_.Length();
    const std::string_view record = tree(v).objects[id].record;
    ConvertObjectRecord(Data(record), record.size(), level, out_, code_page_,
                        spelling_);
    CheckWritten(from);
  }

  // The header line or the "end" line of an object: the text of the
  // object's header alone is exactly those two lines.
  void Header(std::size_t v, std::size_t id, std::size_t level) {
    if (Kept(v)) {
      Append(out_, merger_.version(v).HeaderPart(id));
      return;
    }
    StartLine();
    const std::string_view lines = HeaderLines(v, id, level);
    const std::size_t from = out_.Length();
    Append(out_, lines.substr(0, lines.size() - EndLineSize(level)));
    CheckWritten(from);
  }
  void End(std::size_t v, std::size_t id, std::size_t level) {
    if (Kept(v)) {
      Append(out_, merger_.version(v).EndPart(id));
      return;
    }
    StartLine();
    const std::string_view lines = HeaderLines(v, id, level);
    Append(out_, lines.substr(lines.size() - EndLineSize(level)));
  }
  // The blanks of level, "end" and CR LF. (A name may hold a line end, so
  // the header line is told from its end line by this size.)
  static std::size_t EndLineSize(std::size_t level) {
    return level * kBlanksPerLevel + 5;
  }

  // After ours' UTF-8 byte-order mark the text is UTF-8, which the pieces
  // are spelled in; only a name is written as its bytes, and one that is
  // not UTF-8 (from a binary form) would not be read back.
  void CheckWritten(std::size_t from) const {
    if (!utf8_) return;
    const std::string_view piece = out_.View().substr(from);
    if (FindMalformedUtf8(Data(piece), Data(piece) + piece.size()) !=
        Data(piece) + piece.size()) {
      throw EWriteError(kNotUtf8AfterUtf8Mark);
    }
  }

  // The header line and the "end" line of an object with nothing inside.
  std::string_view HeaderLines(std::size_t v, std::size_t id,
                               std::size_t level) {
    const std::string_view header = tree(v).objects[id].header;
    scratch_.assign(header.data(), header.size());
    scratch_.append(2, '\0');  // no properties, no children
    lines_.Clear();
    ConvertObjectRecord(Data(scratch_), scratch_.size(), level, lines_,
                        code_page_, spelling_);
    return lines_.View();
  }

  void Marker(char c, std::string_view label) {
    StartLine();
    std::string line(marker_size_, c);
    if (!label.empty()) {
      line += ' ';
      line += label;
    }
    line += "\r\n";
    Append(out_, line);
  }

  template <typename Side>
  void Conflict(const Ids& ids, Side side) {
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
    Conflict(ids, [&](std::size_t v, std::size_t id) {
      Property(v, id, level, m);
    });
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
  std::string scratch_;
  OutputBuffer lines_;
  // Ours is text with a UTF-8 byte-order mark, which the result keeps.
  const bool utf8_;
  const Spelling spelling_ = utf8_ ? Spelling::kUtf8 : Spelling::kCodePage;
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

void Merge(const FormVersion& base, const FormVersion& ours,
           const FormVersion& theirs, std::size_t marker_size,
           const CodePage& code_page, OutputBuffer& out,
           std::vector<MergeConflict>& conflicts, bool through_text) {
  Merger merger(base, ours, theirs, code_page);
  merger.Run();
  // The notation is merged like a property.
  const bool text =
      ours.IsText() == base.IsText() ? theirs.IsText() : ours.IsText();
  const Summary summary = Summarize(merger);
  // Nothing of theirs to bring: ours as it is, binary bytes included that
  // -b would write otherwise.
  if (summary.all_ours && text == ours.IsText()) {
    Append(out, ours.Bytes());
    return;
  }
  if (text || summary.conflict) {
    // The text is about as large as ours' and theirs' text, or twice their
    // binary.
    out.ReserveHint(ours.Bytes().size() + theirs.Bytes().size());
    TextResult(merger, marker_size, code_page, out, conflicts).Run();
    return;
  }
  // What -b writes for the merged text: the text decides the tags.
  const std::size_t start = out.Length();
  // The result is about as large as ours or theirs.
  out.ReserveHint(ours.Tree().objects[0].record.size() +
                  theirs.Tree().objects[0].record.size());
  if (!through_text && BinaryResult(merger, code_page, out).Run()) return;
  out.Truncate(start);
  WriteThroughText(merger, code_page, out);
}

}  // namespace

void MergeForms(const FormVersion& base, const FormVersion& ours,
                const FormVersion& theirs, std::size_t marker_size,
                const CodePage& code_page, OutputBuffer& out,
                std::vector<MergeConflict>& conflicts) {
  Merge(base, ours, theirs, marker_size, code_page, out, conflicts,
        /*through_text=*/false);
}

void MergeFormsThroughText(const FormVersion& base, const FormVersion& ours,
                           const FormVersion& theirs, std::size_t marker_size,
                           const CodePage& code_page, OutputBuffer& out,
                           std::vector<MergeConflict>& conflicts) {
  Merge(base, ours, theirs, marker_size, code_page, out, conflicts,
        /*through_text=*/true);
}

}  // namespace vellox::formtext
