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
using merging::Merger;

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
  // Nothing of theirs to bring: ours as it is.
  if (!merger.Conflicted() && merger.AllOurs() && text == ours.IsText()) {
    Append(out, ours.Bytes());
    return;
  }
  if (text || merger.Conflicted()) {
    const std::size_t start = out.Length();
    // The text is about as large as ours' and theirs' text, or twice their
    // binary.
    out.ReserveHint(ours.Bytes().size() + theirs.Bytes().size());
    WriteMergedText(merger, marker_size, code_page, out, conflicts);
    if (!merger.Conflicted()) CheckReadsBack(merger, out.View().substr(start));
    return;
  }
  // The result is about as large as ours or theirs.
  out.ReserveHint(ours.Binary().size() + theirs.Binary().size());
  WriteMergedBinary(merger, out);
}

}  // namespace vellox::formtext
