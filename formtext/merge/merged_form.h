#pragma once

// What the parts of a merge share: the three versions' places, and the
// merged form as entries that say which version each part comes from.
// Used only by the files of the merge.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "formtext/output_buffer.h"

namespace vellox::formtext::merging {

enum Side : std::size_t { kBase = 0, kOurs = 1, kTheirs = 2 };
// An index that a version lacks.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// For each version, an index of its objects or properties, or kNone where
// the version lacks it.
using Ids = std::array<std::size_t, 3>;

// One entry of a merged object's properties or children.
struct Entry {
  enum class Kind : std::uint8_t {
    kTake,      // one version's property or whole object: side's
    kConflict,  // each version's, kNone where a side has none
    kMerged,    // an object merged from all three: merged
  };
  Kind kind = Kind::kTake;
  Side side = kOurs;
  Ids ids = {kNone, kNone, kNone};
  std::size_t merged = 0;
};

struct MergedObject {
  Ids ids;                 // the object in each version (all three)
  Side header = kOurs;     // whose header line it takes
  std::size_t parent = 0;  // merged index; the root is its own parent
  std::vector<Entry> properties;
  std::vector<Entry> children;
};

inline const std::uint8_t* Data(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

inline void Append(OutputBuffer& out, std::string_view bytes) {
  if (bytes.empty()) return;
  OutputBuffer::Span room = out.Room(bytes.size());
  std::memcpy(room.begin, bytes.data(), bytes.size());
  out.Commit(room.begin + bytes.size());
}

}  // namespace vellox::formtext::merging
