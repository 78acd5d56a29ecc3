#pragma once

// The merged form in the binary notation.

#include "formtext/merge/merger.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext::merging {

// Appends the resource header and the signature of the version whose root
// header the merge takes, with the size of what follows, then each record
// as the version it comes from stores it: what theirs did not change is
// ours' record byte for byte, and what comes from theirs is theirs'.
void WriteMergedBinary(const Merger& merger, OutputBuffer& out);

}  // namespace vellox::formtext::merging
