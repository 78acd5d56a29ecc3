#pragma once

// Three versions of a form merged by their structure: objects matched by
// their names within their owner wherever they stand, renames followed,
// properties matched by name within their object, lists and collections
// merged item by item and sets member by member. What only one side
// changed is taken from it; what both sides changed differently is a
// conflict, marked in the text the way git marks one.

#include <cstddef>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "formtext/merge/form_version.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext {

// Where a conflict is: the names of the objects from the root, joined by
// '.' (an object without a name counts by its class name), the property's
// name, empty when a whole object is in conflict, and what more is said of
// it: the items of a list in conflict ("items 2 to 3"), or the object's
// moves or renames ("moved into Panel2 and into Panel3", "renamed to Ok
// and to Accept").
struct MergeConflict {
  std::string object;
  std::string property;
  std::string detail;
};

// What is said of a conflict: "conflict in object F.A, property Left",
// "conflict in object F.A" for a whole object, "conflict in object F,
// property Items, items 2 to 3", "conflict in object F.A: moved into P2 and
// into P3".
inline std::string ConflictText(const MergeConflict& c) {
  std::string text = "conflict in object " + c.object;
  if (!c.property.empty()) text += ", property " + c.property;
  if (!c.detail.empty()) text += (c.property.empty() ? ": " : ", ") + c.detail;
  return text;
}

// Appends to out the merge of ours and theirs, both descended from base,
// and lists the conflicts in conflicts, in the order of the text.
//
// A side that is the base byte for byte brings nothing, and the other side
// is the merge. Otherwise values are equal when their texts spelled in
// UTF-8 in code_page are, whatever notation, string kind or integer size
// holds them. The result is in the notation ours has unless only theirs
// changed it; a merge with conflicts is text, with each conflict between
// markers of marker_size characters. A binary result is the merged tree's
// records as the versions store them. A text result keeps the lines of
// ours, or of theirs where ours is binary, wherever the other side changed
// nothing; what the other side brings is its own lines where it is a text
// spelled alike, and otherwise its text as the conversion writes it, all
// with the line ends of the text kept. A clean text result is compiled
// back and must hold the merged values.
//
// Raises what the conversion and the compilation raise; EWriteError with
// kNotUtf8AfterUtf8Mark for a name that is not UTF-8 brought into a UTF-8
// text, and with kMergedTextDiffers for a clean text result that does not
// read back as the merged form (a character that its code page cannot
// hold, say).
void MergeForms(const FormVersion& base, const FormVersion& ours,
                const FormVersion& theirs, std::size_t marker_size,
                const CodePage& code_page, OutputBuffer& out,
                std::vector<MergeConflict>& conflicts);

}  // namespace vellox::formtext
