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

// Why an object is in conflict, for what is said of it: a change of it
// against another, or both sides moving it into different parents, or
// renaming it differently.
enum class Why : std::uint8_t { kChanged, kMoved, kRenamed };

// One entry of a merged object's properties or children.
struct Entry {
  enum class Kind : std::uint8_t {
    kTake,      // one version's property or whole object: side's
    kConflict,  // each version's, kNone where a side has none
    kMerged,    // an object merged from the versions: merged
    kMade,      // a property of side's name whose value the merge made:
                // the merger's made(merged)
    kItems,     // a list or collection merged item by item, in conflict or
                // not: the merger's items(merged)
  };
  Kind kind = Kind::kTake;
  Side side = kOurs;
  Why why = Why::kChanged;
  Ids ids = {kNone, kNone, kNone};
  // kMerged, kMade and kItems as above; for an object in conflict, its
  // identity.
  std::size_t merged = kNone;
};

struct MergedObject {
  Ids ids;                 // the object in each version, kNone where none
  Side header = kOurs;     // whose header line it takes, its name aside
  Side name = kOurs;       // whose name
  std::size_t parent = 0;  // merged index; the root is its own parent
  std::vector<Entry> properties;
  std::vector<Entry> children;
};

// Items [begin, end) of a version's list.
struct ItemRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A piece of a list merged item by item: one version's item, or items in
// conflict, each version's range of them, with the places they take in the
// merged list, counted from 1.
struct ItemPiece {
  bool conflict = false;
  Side side = kOurs;
  std::size_t item = 0;
  // The merger's made() bytes that stand for the item, kNone for its own:
  // an item whose references follow a rename.
  std::size_t made = kNone;
  std::array<ItemRange, 3> ranges;
  std::size_t first = 0;
  std::size_t last = 0;
};

// A list or a collection merged item by item: each version's items as
// stored, and the pieces of the merged one.
struct ItemMerge {
  bool collection = false;
  bool conflict = false;
  std::array<std::vector<std::string_view>, 3> items;
  std::vector<ItemPiece> pieces;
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
