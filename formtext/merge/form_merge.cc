#include "formtext/merge/form_merge.h"

#include <vector>

#include "formtext/merge/binary_result.h"
#include "formtext/merge/merged_form.h"
#include "formtext/merge/merger.h"
#include "formtext/merge/text_result.h"

// A merge reads each version once (FormVersion), matches and merges their
// trees (Merger), and writes the result once, as binary (binary_result)
// or as text (text_result).

namespace vellox::formtext {

using merging::Append;
using merging::Entry;
using merging::kOurs;
using merging::MergedObject;
using merging::Merger;

namespace {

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
    WriteMergedText(merger, marker_size, code_page, out, conflicts);
    if (!summary.conflict) CheckReadsBack(merger, out.View().substr(start));
    return;
  }
  // The result is about as large as ours or theirs.
  out.ReserveHint(ours.Binary().size() + theirs.Binary().size());
  WriteMergedBinary(merger, out);
}

}  // namespace vellox::formtext
