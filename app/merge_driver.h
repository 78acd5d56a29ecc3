#pragma once

// vellox-convert --merge: three versions of a form merged into the file of
// the middle one, the way git calls a merge driver (BASE, OURS, THEIRS). The
// merge is made whole in memory before OURS is touched, and then replaces
// OURS the way -i replaces a form.

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace vellox {

// git's conflict markers are seven characters long unless it says
// otherwise.
inline constexpr std::size_t kDefaultMarkerSize = 7;
inline constexpr std::size_t kMaxMarkerSize = 1000;

struct MergeRequest {
  std::string base;
  std::string ours;
  std::string theirs;
  std::string name;  // the form as the messages name it
  std::size_t marker_size = kDefaultMarkerSize;
  bool quiet = false;  // no conflict lines
  // The ANSI code page of the strings; the system's when null.
  const CodePage* code_page = nullptr;
};

// Merges and returns the exit code: 0 for a clean merge, 1 when OURS now
// holds conflicts between markers (one line on standard error for each
// conflict), 2 when a version cannot be read or OURS cannot be replaced
// (its error line on standard error; OURS is left as it was).
int RunMerge(const MergeRequest& request, Platform& platform);

}  // namespace vellox
