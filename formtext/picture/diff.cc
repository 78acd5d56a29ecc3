#include "formtext/picture/diff.h"

#include <algorithm>
#include <utility>

#include "formtext/picture/xml_writer.h"
#include "formtext/to_text/convert.h"
#include "formtext/to_text/scalar_value.h"
#include "formtext/utf8.h"

namespace vellox::formtext::picture {

namespace {

const std::uint8_t* Data(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The properties whose effect is the box.
bool IsGeometry(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "Left",        "Top",           "Width",         "Height",
      "ClientWidth", "ClientHeight",  "DesignInfo",    "ExplicitLeft",
      "ExplicitTop", "ExplicitWidth", "ExplicitHeight"};
  for (const std::string_view n : kNames) {
    if (NamesEqual(n, name)) return true;
  }
  return false;
}

// A value is shown as its text, on one line, this many characters of it;
// one whose record is larger by its size alone.
constexpr std::size_t kValueChars = 60;
constexpr std::size_t kLargestShownValue = 1024;
constexpr std::string_view kArrow = " \xE2\x86\x92 ";
constexpr std::string_view kNotStored = "(not stored)";

// Appends a change to lines, a line each: "Caption: 'Old' -> 'New'".
void AppendChange(std::string& lines, std::string_view what,
                  std::string_view before, std::string_view after) {
  if (!lines.empty()) lines += '\n';
  lines += what;
  lines += ": ";
  lines += before;
  lines += kArrow;
  lines += after;
}

// Who owns each object: the root, or the inline frame nearest above it.
std::vector<std::size_t> Owners(const Layout& l) {
  const std::vector<Node>& nodes = l.nodes();
  std::vector<std::size_t> owner(nodes.size(), kNoMatch);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const std::size_t p = nodes[i].parent;
    owner[i] = p == 0 || l.tree().objects[p].Kind() == ObjectKind::kInline
                   ? p
                   : owner[p];
  }
  return owner;
}

// The objects of a version that take part in matching, by owner, then by
// name, then in the order of the records; and where each owner's run is.
struct Members {
  std::vector<std::size_t> order;
  std::vector<std::size_t> first;
  std::vector<std::size_t> count;
};

Members MembersOf(const Layout& l, const std::vector<std::size_t>& owner) {
  Members m;
  const std::size_t n = l.nodes().size();
  for (std::size_t i = 1; i < n; ++i) {
    if (l.node(i).place != Place::kLeftOut) m.order.push_back(i);
  }
  const auto& objects = l.tree().objects;
  std::sort(m.order.begin(), m.order.end(), [&](std::size_t a, std::size_t b) {
    if (owner[a] != owner[b]) return owner[a] < owner[b];
    if (objects[a].name != objects[b].name) {
      return objects[a].name < objects[b].name;
    }
    return a < b;
  });
  m.first.assign(n, 0);
  m.count.assign(n, 0);
  for (std::size_t k = 0; k < m.order.size(); ++k) {
    const std::size_t o = owner[m.order[k]];
    if (m.count[o]++ == 0) m.first[o] = k;
  }
  return m;
}

}  // namespace

FormDiff::FormDiff(const Layout& old_layout, const Layout& new_layout,
                   const CodePage& code_page)
    : old_(old_layout),
      new_(new_layout),
      code_page_(code_page),
      values_(code_page) {
  const std::size_t n = new_.nodes().size();
  new_of_.assign(old_.nodes().size(), kNoMatch);
  old_of_.assign(n, kNoMatch);
  change_.assign(n, 0);
  holds_change_.assign(n, 0);
  Match();
  // Each object's lines, and those of what has no place to the object
  // that holds it, in the order found; sorted by object at the end.
  for (std::size_t i = 0; i < n; ++i) {
    if (new_.node(i).place == Place::kLeftOut) continue;
    const std::size_t o = old_of_[i];
    if (o == kNoMatch) {
      change_[i] = kAdded;
      if (new_.node(i).place == Place::kNone) {
        std::string line(new_.Name(i));
        line += ": ";
        line += new_.ClassName(i);
        line += " added";
        pending_.push_back({MarkedAncestor(i), std::move(line)});
      }
      continue;
    }
    Compare(i, o);
  }
  // What was deleted: a ghost where it had a place, a line where it had
  // none, and a mark on the tab of a page either way.
  for (std::size_t o = 1; o < old_.nodes().size(); ++o) {
    const Node& node = old_.node(o);
    if (node.place == Place::kLeftOut || new_of_[o] != kNoMatch) continue;
    std::size_t above = node.parent;
    while (new_of_[above] == kNoMatch) above = old_.node(above).parent;
    const std::size_t t = new_of_[above];
    holds_change_[t] = 1;
    if (node.place == Place::kNone && new_of_[node.parent] != kNoMatch) {
      std::string line(old_.Name(o));
      line += ": ";
      line += old_.ClassName(o);
      line += " removed";
      pending_.push_back({MarkedAncestor(t), std::move(line)});
    }
  }
  std::stable_sort(
      pending_.begin(), pending_.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  lines_of_.assign(n, TextRef{});
  for (std::size_t k = 0; k < pending_.size(); ++k) {
    const std::size_t t = pending_[k].first;
    if (lines_of_[t].size == 0) {
      lines_of_[t].begin = lines_.size();
    } else {
      lines_ += '\n';
    }
    lines_ += pending_[k].second;
    lines_of_[t].size = lines_.size() - lines_of_[t].begin;
    holds_change_[t] = 1;
  }
  pending_.clear();
  for (std::size_t i = n; i-- > 1;) {
    if (change_[i] != 0) holds_change_[i] = 1;
    if (holds_change_[i]) holds_change_[new_.node(i).parent] = 1;
  }
}

std::string_view FormDiff::LinesOf(std::size_t new_object) const {
  const TextRef t = lines_of_[new_object];
  return std::string_view(lines_).substr(t.begin, t.size);
}

void FormDiff::Match() {
  const std::vector<std::size_t> old_owner = Owners(old_);
  const std::vector<std::size_t> new_owner = Owners(new_);
  const Members om = MembersOf(old_, old_owner);
  const Members nm = MembersOf(new_, new_owner);
  const auto& old_objects = old_.tree().objects;
  const auto& new_objects = new_.tree().objects;
  new_of_[0] = 0;
  old_of_[0] = 0;
  // Owners matched, whose members are still to match: the roots first,
  // then each pair of inline frames matched on the way.
  std::vector<std::pair<std::size_t, std::size_t>> owners = {{0, 0}};
  while (!owners.empty()) {
    const auto [a, b] = owners.back();
    owners.pop_back();
    std::size_t i = om.first[a];
    const std::size_t i_end = i + om.count[a];
    std::size_t j = nm.first[b];
    const std::size_t j_end = j + nm.count[b];
    // Both runs are sorted by name and, within a name, in the order of the
    // records: the k-th of a name meets the k-th.
    while (i < i_end && j < j_end) {
      const std::size_t x = om.order[i];
      const std::size_t y = nm.order[j];
      const std::string_view xn = old_objects[x].name;
      const std::string_view yn = new_objects[y].name;
      if (xn < yn) {
        ++i;
      } else if (yn < xn) {
        ++j;
      } else {
        new_of_[x] = y;
        old_of_[y] = x;
        if (old_objects[x].Kind() == ObjectKind::kInline &&
            new_objects[y].Kind() == ObjectKind::kInline) {
          owners.push_back({x, y});
        }
        ++i;
        ++j;
      }
    }
  }
}

std::size_t FormDiff::MarkedAncestor(std::size_t n) const {
  while (n != 0 && new_.node(n).place == Place::kNone) n = new_.node(n).parent;
  return n;
}

void FormDiff::Compare(std::size_t n, std::size_t o) {
  const Node& nn = new_.node(n);
  const Node& on = old_.node(o);
  std::uint8_t change = 0;
  const bool placed = nn.place == Place::kBox || nn.place == Place::kSquare;
  const bool was_placed = on.place == Place::kBox || on.place == Place::kSquare;
  if (placed && was_placed) {
    const bool new_parent = n != 0 && old_of_[nn.parent] != on.parent;
    if (new_parent || nn.box.x != on.box.x || nn.box.y != on.box.y) {
      change |= kMoved;
    }
    if (nn.box.w != on.box.w || nn.box.h != on.box.h) change |= kResized;
  }
  std::string own;
  const FormObject& a = old_.tree().objects[o];
  const FormObject& b = new_.tree().objects[n];
  const auto line = [&own](std::string_view what, std::string_view before,
                           std::string_view after) {
    AppendChange(own, what, before, after);
  };
  if (a.class_name != b.class_name) {
    line("class", old_.ClassName(o), new_.ClassName(n));
  }
  static constexpr std::string_view kKinds[] = {"object", "inherited",
                                                "inline"};
  if (a.Kind() != b.Kind()) {
    line("kind", kKinds[static_cast<int>(a.Kind())],
         kKinds[static_cast<int>(b.Kind())]);
  }
  if (a.HasPosition() != b.HasPosition() ||
      (a.HasPosition() && a.position != b.position)) {
    const std::string before =
        a.HasPosition() ? std::to_string(a.position) : std::string(kNotStored);
    const std::string after =
        b.HasPosition() ? std::to_string(b.position) : std::string(kNotStored);
    line("child position", before, after);
  }
  CompareProperties(n, o, own);
  if (!own.empty()) change |= kChanged;
  change_[n] = change;
  if (own.empty()) return;
  if (nn.place != Place::kNone || n == 0) {
    pending_.push_back({n, std::move(own)});
    return;
  }
  // Lines of what has no place go to the object that holds it, each line
  // under its name.
  std::string named;
  std::size_t at = 0;
  while (at <= own.size()) {
    std::size_t end = own.find('\n', at);
    if (end == std::string::npos) end = own.size();
    if (!named.empty()) named += '\n';
    named += new_.Name(n);
    named += '.';
    named.append(own, at, end - at);
    at = end + 1;
  }
  pending_.push_back({MarkedAncestor(n), std::move(named)});
}

std::string FormDiff::ValueText(std::string_view name, std::string_view value) {
  if (value.size() > kLargestShownValue) {
    return "(" + std::to_string(value.size() - 1) + " bytes)";
  }
  // The property's line as the text shows it in UTF-8, after its name and
  // " = ", its lines joined into one.
  record_.assign(1, static_cast<char>(name.size()));
  record_.append(name);
  record_.append(value);
  record_.push_back('\0');
  text_.Clear();
  ConvertPropertyRecords(reinterpret_cast<const std::uint8_t*>(record_.data()),
                         record_.size(), 0, text_, code_page_, Spelling::kUtf8);
  const std::string_view t = text_.View().substr(name.size() + 3);
  std::string joined;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' || t[i] == '\n') {
      while (i + 1 < t.size() &&
             (t[i + 1] == '\r' || t[i + 1] == '\n' || t[i + 1] == ' ')) {
        ++i;
      }
      // A value longer than a line starts on a line of its own.
      if (i + 1 < t.size() && !joined.empty()) joined += ' ';
      continue;
    }
    joined += t[i];
  }
  // Names, identifiers among them, are their stored bytes in the text: one
  // that is not UTF-8 is read through the code page, as names are.
  if (FindMalformedUtf8(Data(joined), Data(joined) + joined.size()) !=
      Data(joined) + joined.size()) {
    std::string decoded(3 * joined.size(), '\0');
    const char* const end = WriteNameUtf8(ByteView{Data(joined), joined.size()},
                                          code_page_, &decoded[0]);
    decoded.resize(static_cast<std::size_t>(end - decoded.data()));
    joined = std::move(decoded);
  }
  if (CountChars(joined) <= kValueChars) return joined;
  std::size_t chars = 0;
  std::size_t cut = 0;
  while (cut < joined.size()) {
    if ((static_cast<unsigned char>(joined[cut]) & 0xC0) != 0x80 &&
        chars++ == kValueChars) {
      break;
    }
    ++cut;
  }
  joined.resize(cut);
  joined += "\xE2\x80\xA6";
  return joined;
}

void FormDiff::CompareProperties(std::size_t n, std::size_t o,
                                 std::string& own) {
  const FormTree& ta = old_.tree();
  const FormTree& tb = new_.tree();
  if (ta.objects[o].property_records == tb.objects[n].property_records) {
    return;
  }
  const PropertyRun ra = ta.PropertiesOf(o);
  const PropertyRun rb = tb.PropertiesOf(n);
  // Each side's properties by name, then in their order: the k-th of a
  // name meets the k-th.
  const auto sorted = [](const FormTree& t, const PropertyRun& r) {
    std::vector<std::size_t> ids(r.count);
    for (std::size_t k = 0; k < r.count; ++k) ids[k] = r.first + k;
    std::stable_sort(ids.begin(), ids.end(),
                     [&t](std::size_t x, std::size_t y) {
                       return t.Property(x).name < t.Property(y).name;
                     });
    return ids;
  };
  const std::vector<std::size_t> sa = sorted(ta, ra);
  const std::vector<std::size_t> sb = sorted(tb, rb);
  // For each property of a side, its match on the other, or kNoMatch.
  std::vector<std::size_t> match_a(ra.count, kNoMatch);
  std::vector<std::size_t> match_b(rb.count, kNoMatch);
  for (std::size_t i = 0, j = 0; i < sa.size() && j < sb.size();) {
    const std::string_view x = ta.Property(sa[i]).name;
    const std::string_view y = tb.Property(sb[j]).name;
    if (x < y) {
      ++i;
    } else if (y < x) {
      ++j;
    } else {
      match_a[sa[i] - ra.first] = sb[j];
      match_b[sb[j] - rb.first] = sa[i];
      ++i;
      ++j;
    }
  }
  const auto line = [&](std::string_view name, const std::string& before,
                        const std::string& after) {
    if (!IsGeometry(name)) AppendChange(own, name, before, after);
  };
  for (std::size_t k = 0; k < rb.count; ++k) {
    const FormProperty pb = tb.Property(rb.first + k);
    const std::size_t m = match_b[k];
    if (m == kNoMatch) {
      line(pb.name, std::string(kNotStored), ValueText(pb.name, pb.value));
      continue;
    }
    const FormProperty pa = ta.Property(m);
    if (!values_.Equal(pa.value, pb.value)) {
      line(pb.name, ValueText(pa.name, pa.value), ValueText(pb.name, pb.value));
    }
  }
  for (std::size_t k = 0; k < ra.count; ++k) {
    if (match_a[k] != kNoMatch) continue;
    const FormProperty pa = ta.Property(ra.first + k);
    line(pa.name, ValueText(pa.name, pa.value), std::string(kNotStored));
  }
}

}  // namespace vellox::formtext::picture
