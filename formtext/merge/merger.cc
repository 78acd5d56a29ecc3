#include "formtext/merge/merger.h"

#include <utility>

#include "formtext/binary/binary_layout.h"
#include "formtext/to_text/convert.h"
#include "formtext/to_text/strings.h"

namespace vellox::formtext::merging {

namespace {

// The characters of a string of 8-bit characters (tags 6 and 12); empty for
// any other value.
std::string_view EightBitPayload(std::string_view value) {
  const std::uint8_t tag = static_cast<std::uint8_t>(value[0]);
  if (tag == kString) return value.substr(2);
  if (tag == kLongString) return value.substr(5);
  return {};
}

bool IsEightBitString(std::string_view value) {
  const std::uint8_t tag = static_cast<std::uint8_t>(value[0]);
  return tag == kString || tag == kLongString;
}

}  // namespace

bool ValueTexts::Equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Two 8-bit strings of one page hold the same characters exactly when
  // they hold the same bytes; their texts may agree where they do not,
  // since a double-byte page spells bytes it leaves undefined alike.
  if (IsEightBitString(a) && IsEightBitString(b)) {
    return EightBitPayload(a) == EightBitPayload(b);
  }
  Text(a, text_a_);
  Text(b, text_b_);
  return text_a_.View() == text_b_.View();
}

void ValueTexts::Text(std::string_view value, OutputBuffer& text) {
  // A name of one byte: an empty one would end the properties.
  record_.assign("\1=", 2);
  record_.append(value.data(), value.size());
  record_.push_back('\0');
  text.Clear();
  ConvertPropertyRecords(Data(record_), record_.size(), 0, text, code_page_,
                         Spelling::kUtf8);
}

bool ObjectsEqual(const FormTree& ta, std::size_t a, const FormTree& tb,
                  std::size_t b, ValueTexts& values) {
  std::vector<std::pair<std::size_t, std::size_t>> pending = {{a, b}};
  while (!pending.empty()) {
    const auto [ia, ib] = pending.back();
    pending.pop_back();
    if (ta.RecordsAlike(ia, tb, ib)) continue;
    const FormObject& oa = ta.objects[ia];
    const FormObject& ob = tb.objects[ib];
    if (!HeaderLinesEqual(oa, ob) || oa.child_count != ob.child_count)
      return false;
    const PropertyRun ra = ta.PropertiesOf(ia);
    const PropertyRun rb = tb.PropertiesOf(ib);
    if (ra.count != rb.count) return false;
    for (std::size_t i = 0; i < ra.count; ++i) {
      const FormProperty& pa = ta.Property(ra.first + i);
      const FormProperty& pb = tb.Property(rb.first + i);
      if (pa.name != pb.name || !values.Equal(pa.value, pb.value)) return false;
    }
    const std::size_t* ca = ta.ChildrenOf(oa);
    const std::size_t* cb = tb.ChildrenOf(ob);
    for (std::size_t i = 0; i < oa.child_count; ++i) {
      pending.emplace_back(ca[i], cb[i]);
    }
  }
  return true;
}

void Merger::Run() {
  const Ids roots = {0, 0, 0};
  const std::optional<Side> header = HeaderSide(roots);
  if (!header) {
    root_.kind = Entry::Kind::kConflict;
    root_.ids = roots;
    return;
  }
  root_.kind = Entry::Kind::kMerged;
  root_.merged = NewMerged(roots, *header, 0);
  while (!pending_.empty()) {
    const std::size_t m = pending_.back();
    pending_.pop_back();
    MergeProperties(m);
    MergeChildren(m);
  }
}

std::size_t Merger::NewMerged(const Ids& ids, Side header, std::size_t parent) {
  MergedObject o;
  o.ids = ids;
  o.header = header;
  o.parent = parent;
  merged_.push_back(std::move(o));
  pending_.push_back(merged_.size() - 1);
  return merged_.size() - 1;
}

// Whose header a matched object takes; none for a conflict: both sides
// changed its keyword, class or child position, and differently.
std::optional<Side> Merger::HeaderSide(const Ids& ids) const {
  const FormObject& b = Object(kBase, ids[kBase]);
  const FormObject& o = Object(kOurs, ids[kOurs]);
  const FormObject& t = Object(kTheirs, ids[kTheirs]);
  if (HeaderLinesEqual(o, t) || HeaderLinesEqual(t, b)) return kOurs;
  if (HeaderLinesEqual(o, b)) return kTheirs;
  return std::nullopt;
}

bool Merger::EqualOrBothAbsent(const std::string_view* a,
                               const std::string_view* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return values_.Equal(*a, *b);
}

void Merger::MergeProperties(std::size_t m) {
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
  std::vector<std::uint8_t>& present = match_.present;
  present.assign(triples.size(), false);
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
    if (EqualOrBothAbsent(o, th) || EqualOrBothAbsent(th, b)) {
      e.side = kOurs;
      present[t] = o != nullptr;
    } else if (EqualOrBothAbsent(o, b)) {
      e.side = kTheirs;
      present[t] = th != nullptr;
    } else {
      e.kind = Entry::Kind::kConflict;
      present[t] = true;
    }
  }
  Arrange(counts, match_);
  std::vector<Entry>& merged = merged_[m].properties;
  merged.reserve(match_.order.size());
  for (const std::size_t t : match_.order) merged.push_back(entries[t]);
}

void Merger::MergeChildren(std::size_t m) {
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
  std::vector<std::uint8_t>& present = match_.present;
  present.assign(triples.size(), true);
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
      if (tree(kTheirs).RecordsAlike(ids[kTheirs], tree(kBase), ids[kBase])) {
        // Theirs left it as it was, byte for byte: it is ours' object,
        // which is what merging it would give.
        e.side = kOurs;
      } else if (const std::optional<Side> header = HeaderSide(ids); !header) {
        e.kind = Entry::Kind::kConflict;
      } else {
        e.kind = Entry::Kind::kMerged;
        e.merged = NewMerged(ids, *header, m);
      }
    } else if (o && th) {
      // Added on both sides: once when the two are the same.
      if (!ObjectsEqual(tree(kOurs), ids[kOurs], tree(kTheirs), ids[kTheirs],
                        values_)) {
        e.kind = Entry::Kind::kConflict;
      }
    } else if (b && (o || th)) {
      // Deleted on one side: gone when the other side left it as it was.
      const Side remaining = o ? kOurs : kTheirs;
      if (ObjectsEqual(tree(kBase), ids[kBase], tree(remaining), ids[remaining],
                       values_)) {
        present[t] = false;
      } else {
        e.kind = Entry::Kind::kConflict;
      }
    } else if (o || th) {
      e.side = o ? kOurs : kTheirs;
    } else {
      present[t] = false;
    }
  }
  Arrange(counts, match_);
  std::vector<Entry>& merged = merged_[m].children;
  merged.reserve(match_.order.size());
  for (const std::size_t t : match_.order) merged.push_back(entries[t]);
}

}  // namespace vellox::formtext::merging
