#include "formtext/merge/text_result.h"

#include <optional>
#include <string>

#include "base/errors.h"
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
    HeaderLine(o.header, o.ids[o.header], level);
    for (const Entry& e : o.properties) {
      if (e.kind == Entry::Kind::kConflict) {
        PropertyConflict(e.ids, level + 1, m);
      } else {
        Property(e.side, e.ids[e.side], level + 1, m);
      }
    }
  }
  void Child(const Entry& e, std::size_t parent, std::size_t level) {
    if (e.kind == Entry::Kind::kConflict) {
      ObjectConflict(e.ids, level, parent);
    } else {
      WholeObject(e.side, e.ids[e.side], level);
    }
  }
  // The "end" line is the host's where there is one.
  void End(std::size_t m, std::size_t level) {
    const Side side = host_.value_or(kOurs);
    EndLine(side, merger_.merged(m).ids[side], level);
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
  void OwnPart(std::size_t v, std::string_view part) {
    if (part.data() != own_end_ || v != own_version_) StartLine();
    if (host_ && v == *host_) {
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
  void HeaderLine(std::size_t v, std::size_t id, std::size_t level) {
    if (OwnLines(v)) {
      OwnPart(v, version(v).HeaderPart(id));
      return;
    }
    HeaderLines(v, id, level);
    piece_.Truncate(piece_.Length() - EndLineSize(level));
    ConvertedPart();
  }
  void EndLine(std::size_t v, std::size_t id, std::size_t level) {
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
  const std::optional<Side> host_;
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
