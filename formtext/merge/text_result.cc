#include "formtext/merge/text_result.h"

#include <array>
#include <optional>
#include <set>
#include <string>

#include "base/errors.h"
#include "formtext/binary/binary_layout.h"
#include "formtext/merge/binary_result.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "formtext/to_text/strings.h"
#include "formtext/to_text/text_writer.h"
#include "formtext/utf8.h"

namespace vellox::formtext::merging {

namespace {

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
        host_(HostOf(merger)),
        utf8_(host_ && merger.version(*host_).IsUtf8()),
        line_end_(host_ ? merger.version(*host_).LineEnd() : "\r\n") {}

  void Run() {
    if (host_) Append(out_, merger_.version(*host_).Lead());
    text_start_ = out_.Length();
    Objects();
    if (host_) Append(out_, merger_.version(*host_).Tail());
  }

 private:
  static std::optional<Side> HostOf(const Merger& merger) {
    if (merger.version(kOurs).IsText()) return kOurs;
    if (merger.version(kTheirs).IsText()) return kTheirs;
    return std::nullopt;
  }

  void Objects() {
    const Entry& root = merger_.root();
    if (root.kind == Entry::Kind::kConflict) {
      ObjectConflict(root.ids, 0, kNone);
      return;
    }
    WalkMerged(merger_, *this);
  }

 public:
  // What WalkMerged() visits.
  void Start(std::size_t m, std::size_t level) {
    const MergedObject& o = merger_.merged(m);
    const std::string_view header = merger_.HeaderOf(o, header_scratch_);
    if (header.data() ==
        tree(o.header).objects[o.ids[o.header]].header.data()) {
      HeaderLine(o.header, o.ids[o.header], level);
    } else {
      // A name from one side in the other side's header line.
      HeaderLines(header, level);
      piece_.Truncate(piece_.Length() - EndLineSize(level));
      ConvertedPart();
    }
    for (const Entry& e : o.properties) {
      switch (e.kind) {
        case Entry::Kind::kConflict:
          PropertyConflict(e.ids, level + 1, m);
          break;
        case Entry::Kind::kMade:
          MadeProperty(e, level + 1);
          break;
        case Entry::Kind::kItems:
          ItemsProperty(e, level + 1, m);
          break;
        default:
          Property(e.side, e.ids[e.side], level + 1, m);
          break;
      }
    }
  }
  void Child(const Entry& e, std::size_t parent, std::size_t level) {
    if (e.kind == Entry::Kind::kConflict) {
      ObjectConflict(e, level, parent);
    } else {
      WholeObject(e.side, e.ids[e.side], level);
    }
  }
  // The "end" line is the host's where the host holds the object.
  void End(std::size_t m, std::size_t level) {
    const MergedObject& o = merger_.merged(m);
    const Side side = host_ && o.ids[*host_] != kNone ? *host_ : o.header;
    EndLine(side, o.ids[side], level);
  }

 private:
  const FormTree& tree(std::size_t v) const { return merger_.tree(v); }
  const FormVersion& version(std::size_t v) const { return merger_.version(v); }

  // Whether version v's own lines can stand in the text: it is a text
  // spelled as the host is, in UTF-8 or in the code page.
  bool OwnLines(std::size_t v) const {
    return host_ && version(v).IsText() && version(v).IsUtf8() == utf8_;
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
  // A part that stands shift levels deeper in the result than in v's text
  // (less deep where shift is negative) takes two blanks more on each of
  // its lines for each level (or fewer, as far as it has them).
  void OwnPart(std::size_t v, std::string_view part, std::ptrdiff_t shift) {
    if (part.data() != own_end_ || v != own_version_) StartLine();
    OwnText(v, part, shift);
    own_version_ = v;
    own_end_ = part.data() + part.size();
  }

  // Bytes of version v's text where they are written as they stand: the
  // host's as they are, another text's in the host's line ends; shifted as
  // OwnPart() says.
  void OwnText(std::size_t v, std::string_view text, std::ptrdiff_t shift) {
    if (shift != 0) {
      const std::string_view bytes = version(v).Bytes();
      bool line_start = text.data() == bytes.data() ||
                        text.data()[-1] == '\n' || text.data()[-1] == '\r';
      shifted_.clear();
      for (std::size_t i = 0; i < text.size();) {
        if (line_start) {
          line_start = false;
          if (text[i] == '\r' || text[i] == '\n') continue;
          if (shift > 0) {
            shifted_.append(static_cast<std::size_t>(2 * shift), ' ');
          } else {
            for (std::ptrdiff_t drop = -2 * shift;
                 drop > 0 && i < text.size() && text[i] == ' '; --drop) {
              ++i;
            }
          }
          continue;
        }
        const char c = text[i++];
        shifted_.push_back(c);
        line_start =
            c == '\n' || (c == '\r' && (i == text.size() || text[i] != '\n'));
      }
      text = shifted_;
    }
    if (host_ && v == *host_) {
      Append(out_, text);
    } else {
      AppendLines(text, /*converted=*/false);
    }
  }

  // The level at which object k stands in version v's text.
  std::size_t Depth(std::size_t v, std::size_t k) {
    std::vector<std::size_t>& depth = depth_[v];
    if (depth.empty()) {
      const std::vector<std::size_t>& parent = merger_.index(v).parent;
      depth.assign(parent.size(), 0);
      // A parent comes before its children.
      for (std::size_t i = 1; i < depth.size(); ++i) {
        depth[i] = depth[parent[i]] + 1;
      }
    }
    return depth[k];
  }
  static std::ptrdiff_t Shift(std::size_t level, std::size_t depth) {
    return static_cast<std::ptrdiff_t>(level) -
           static_cast<std::ptrdiff_t>(depth);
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
      OwnPart(v, version(v).PropertyPart(object, place),
              Shift(level, Depth(v, object) + 1));
      return;
    }
    const std::string_view record = tree(v).Property(id).Record();
    scratch_.assign(record.data(), record.size());
    ConvertedProperty(level);
  }

  // The property record in scratch_, as the conversion writes it.
  void ConvertedProperty(std::size_t level) {
    scratch_.push_back('\0');
    piece_.Clear();
    ConvertPropertyRecords(Data(scratch_), scratch_.size(), level, piece_,
                           code_page_, spelling());
    ConvertedPart();
  }

  // A property of a value the merge made: a set merged member by member,
  // or a value whose references follow a rename. Its name is the side's.
  void MadeProperty(const Entry& e, std::size_t level) {
    const std::string_view name = tree(e.side).Property(e.ids[e.side]).name;
    scratch_.assign(1, static_cast<char>(name.size()));
    scratch_.append(name);
    scratch_.append(merger_.made(e.merged));
    ConvertedProperty(level);
  }

  // A list or collection merged item by item. Its head and tail are ours'
  // lines, or theirs' where ours has none of its own; each item is its
  // version's lines, and items that stood together there keep what stood
  // between them. Conflicting items stand between markers inside the
  // brackets; the tail (the bracket that closes them) follows the last
  // item where it stood.
  void ItemsProperty(const Entry& e, std::size_t level, std::size_t m) {
    const ItemMerge& items = merger_.items(e.merged);
    const MergedObject& o = merger_.merged(m);
    std::optional<Side> own;
    for (const Side v : {kOurs, kTheirs}) {
      if (!own && OwnLines(v)) own = v;
    }
    std::array<std::optional<FormVersion::ItemParts>, 3> parts;
    std::array<std::ptrdiff_t, 3> shift = {0, 0, 0};
    for (std::size_t v = 0; v < 3; ++v) {
      if (!OwnLines(v) || e.ids[v] == kNone) continue;
      const std::size_t object = o.ids[v];
      const std::size_t place = e.ids[v] - tree(v).PropertiesOf(object).first;
      parts[v] = version(v).PropertyItems(object, place);
      shift[v] = Shift(level, Depth(v, object) + 1);
    }
    const std::string_view name = tree(kOurs).Property(e.ids[kOurs]).name;
    // The one version and item last written, for what stood after it.
    std::size_t last_version = kNone;
    std::size_t last_item = kNone;
    if (own) {
      OwnPart(*own, parts[*own]->head, shift[*own]);
      last_version = *own;
    } else {
      EmptyList(name, items.collection, level);
      const std::string_view text = piece_.View();
      converted_tail_ = std::string(text.substr(text.rfind(Closing(items))));
      piece_.Truncate(text.rfind(Closing(items)));
      ConvertedPart();
    }
    // Items [begin, end) of version v: its own lines, or the conversion's
    // of them all at once.
    const auto run = [&](std::size_t v, std::size_t begin, std::size_t end) {
      if (begin == end) return;
      if (!parts[v]) {
        ConvertedItems(items.items[v], begin, end, items.collection, level);
        last_version = v;
        last_item = end - 1;
        return;
      }
      const std::vector<std::string_view>& lines = parts[v]->items;
      for (std::size_t k = begin; k < end; ++k) {
        const bool follows = last_version == v &&
                             (k == 0 ? last_item == kNone && own && *own == v
                                     : last_item == k - 1);
        if (follows && k > 0) {
          const char* gap = lines[k - 1].data() + lines[k - 1].size();
          OwnText(v,
                  std::string_view(
                      gap, static_cast<std::size_t>(lines[k].data() - gap)),
                  shift[v]);
        } else if (!follows) {
          StartLine();
        }
        OwnText(v, lines[k], shift[v]);
        own_version_ = v;
        own_end_ = lines[k].data() + lines[k].size();
        last_version = v;
        last_item = k;
      }
    };
    for (std::size_t i = 0; i < items.pieces.size();) {
      const ItemPiece& p = items.pieces[i];
      if (p.made != kNone) {
        // An item the merge made has no lines of its own.
        ConvertedItems({merger_.made(p.made)}, 0, 1, items.collection, level);
        last_version = kNone;
        ++i;
        continue;
      }
      if (!p.conflict) {
        // A run of one version's items in their order goes out at once.
        std::size_t j = i + 1;
        while (j < items.pieces.size() && !items.pieces[j].conflict &&
               items.pieces[j].made == kNone &&
               items.pieces[j].side == p.side &&
               items.pieces[j].item == p.item + (j - i)) {
          ++j;
        }
        run(p.side, p.item, p.item + (j - i));
        i = j;
        continue;
      }
      ++i;
      conflicts_.push_back({Path(m), std::string(name),
                            "items " + std::to_string(p.first) + " to " +
                                std::to_string(p.last)});
      static constexpr char kMarks[] = {'<', '|', '='};
      static constexpr const char* kLabels[] = {"ours", "base", ""};
      static constexpr Side kSides[] = {kOurs, kBase, kTheirs};
      for (std::size_t s = 0; s < 3; ++s) {
        Marker(kMarks[s], kLabels[s]);
        last_version = kNone;
        const ItemRange r = p.ranges[kSides[s]];
        run(kSides[s], r.begin, r.end);
      }
      Marker('>', "theirs");
      last_version = kNone;
    }
    // The tail where it stood after ours' last item, or right after the
    // last item written; after a conflict's last marker, the bracket
    // stands at the property's depth.
    if (out_.Length() != 0 &&
        (out_.View().back() == '\n' || out_.View().back() == '\r')) {
      Append(out_, std::string(level * kBlanksPerLevel, ' '));
    }
    if (own) {
      const FormVersion::ItemParts& p = *parts[*own];
      if (last_version == *own && last_item + 1 == p.items.size()) {
        const char* end = p.items.back().data() + p.items.back().size();
        OwnText(*own,
                std::string_view(end,
                                 static_cast<std::size_t>(p.tail.data() - end)),
                shift[*own]);
      }
      OwnText(*own, p.tail, shift[*own]);
      own_version_ = *own;
      own_end_ = p.tail.data() + p.tail.size();
    } else {
      AppendLines(converted_tail_, /*converted=*/true);
      own_end_ = nullptr;
    }
  }

  static char Closing(const ItemMerge& items) {
    return items.collection ? '>' : ')';
  }

  // The property name with an empty list or collection, as the conversion
  // writes it, into piece_.
  void EmptyList(std::string_view name, bool collection, std::size_t level) {
    scratch_.assign(1, static_cast<char>(name.size()));
    scratch_.append(name);
    scratch_.push_back(static_cast<char>(collection ? kCollection : kList));
    scratch_.push_back('\0');
    scratch_.push_back('\0');
    piece_.Clear();
    ConvertPropertyRecords(Data(scratch_), scratch_.size(), level, piece_,
                           code_page_, spelling());
  }

  // Items [begin, end) of a list or collection as the conversion writes
  // them among the items of a property at level: the lines between the
  // bracket's line and the closing bracket of the property holding them
  // alone.
  void ConvertedItems(const std::vector<std::string_view>& items,
                      std::size_t begin, std::size_t end, bool collection,
                      std::size_t level) {
    scratch_.assign("\1=", 2);
    scratch_.push_back(static_cast<char>(collection ? kCollection : kList));
    for (std::size_t k = begin; k < end; ++k) scratch_.append(items[k]);
    scratch_.push_back('\0');
    scratch_.push_back('\0');
    piece_.Clear();
    ConvertPropertyRecords(Data(scratch_), scratch_.size(), level, piece_,
                           code_page_, spelling());
    const std::string_view text = piece_.View();
    const std::size_t from = text.find("\r\n") + 2;
    const std::size_t to = text.rfind(collection ? '>' : ')');
    piece_.Truncate(to);
    // What the piece holds from its first line on is the items.
    const std::string lines(piece_.View().substr(from));
    piece_.Clear();
    Append(piece_, lines);
    ConvertedPart();
  }

  void WholeObject(std::size_t v, std::size_t id, std::size_t level) {
    if (OwnLines(v)) {
      OwnPart(v, version(v).ObjectPart(id), Shift(level, Depth(v, id)));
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
  void HeaderLine(std::size_t v, std::size_t id, std::size_t level) {
    if (OwnLines(v)) {
      OwnPart(v, version(v).HeaderPart(id), Shift(level, Depth(v, id)));
      return;
    }
    HeaderLines(tree(v).objects[id].header, level);
    piece_.Truncate(piece_.Length() - EndLineSize(level));
    ConvertedPart();
  }
  void EndLine(std::size_t v, std::size_t id, std::size_t level) {
    if (OwnLines(v)) {
      OwnPart(v, version(v).EndPart(id), Shift(level, Depth(v, id)));
      return;
    }
    HeaderLines(tree(v).objects[id].header, level);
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

  // The header line and the "end" line of an object of header with
  // nothing inside, into piece_.
  void HeaderLines(std::string_view header, std::size_t level) {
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
    conflicts_.push_back({Path(m), std::string(name), std::string()});
    Conflict(ids,
             [&](std::size_t v, std::size_t id) { Property(v, id, level, m); });
  }

  void ObjectConflict(const Ids& ids, std::size_t level, std::size_t parent) {
    Entry e;
    e.ids = ids;
    ObjectConflict(e, level, parent);
  }
  // An object in conflict where it stands. One that the sides put in two
  // places stands in conflict in both, and is said once.
  void ObjectConflict(const Entry& e, std::size_t level, std::size_t parent) {
    const Ids& ids = e.ids;
    if (e.merged == kNone || said_.insert(e.merged).second) {
      std::string path = parent == kNone ? std::string() : Path(parent) + '.';
      for (std::size_t v = 0; v < 3; ++v) {
        if (ids[v] != kNone) {
          path += DisplayName(tree(v).objects[ids[v]]);
          break;
        }
      }
      std::string detail;
      if (e.why != Why::kChanged) {
        const Ids& all = merger_.identity(e.merged);
        const auto named = [&](std::size_t v, std::size_t k) {
          return std::string(DisplayName(tree(v).objects[k]));
        };
        if (e.why == Why::kMoved) {
          const auto parent_of = [&](std::size_t v) {
            return named(v, merger_.index(v).parent[all[v]]);
          };
          detail = "moved into " + parent_of(kOurs) + " and into " +
                   parent_of(kTheirs);
        } else {
          detail = "renamed to " + named(kOurs, all[kOurs]) + " and to " +
                   named(kTheirs, all[kTheirs]);
        }
      }
      conflicts_.push_back({path, std::string(), detail});
    }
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
      const std::string_view name = tree(o.name).objects[o.ids[o.name]].name;
      names.push_back(name.empty()
                          ? tree(o.header).objects[o.ids[o.header]].class_name
                          : name);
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
  const std::optional<Side> host_;
  const bool utf8_;
  const std::string_view line_end_;
  // Where the form's first line starts in out_, after the host's lead.
  std::size_t text_start_ = 0;
  // Where the last part of a version's own text ended there, and whose.
  const char* own_end_ = nullptr;
  std::size_t own_version_ = kNone;
  std::string scratch_;
  std::string header_scratch_;
  std::string converted_tail_;
  std::string shifted_;
  std::array<std::vector<std::size_t>, 3> depth_;
  OutputBuffer piece_;
  // The identities whose conflict is said already.
  std::set<std::size_t> said_;
};

}  // namespace

void WriteMergedText(const Merger& merger, std::size_t marker_size,
                     const CodePage& code_page, OutputBuffer& out,
                     std::vector<MergeConflict>& conflicts) {
  TextResult(merger, marker_size, code_page, out, conflicts).Run();
}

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
  if (!ObjectsEqual(read, 0, meant, 0, merger.values())) {
    throw EWriteError(kMergedTextDiffers);
  }
}

}  // namespace vellox::formtext::merging
