#pragma once

// The merged form in the text notation, conflicts between git's markers.

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "formtext/merge/form_merge.h"
#include "formtext/merge/merger.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext::merging {

// Appends the merged form as text and lists its conflicts, each between
// markers of marker_size characters. Its lines are those of the host text:
// ours, or theirs where ours is binary, or the conversion's where both are.
// Raises EWriteError with kNotUtf8AfterUtf8Mark for a name that is not
// UTF-8 brought into a UTF-8 text.
void WriteMergedText(const Merger& merger, std::size_t marker_size,
                     const CodePage& code_page, OutputBuffer& out,
                     std::vector<MergeConflict>& conflicts);

// Raises EWriteError with kMergedTextDiffers unless text, a clean merged
// text, compiles back to the merged form's values.
void CheckReadsBack(const Merger& merger, std::string_view text);

}  // namespace vellox::formtext::merging
