#include "formtext/merge/match.h"

#include <utility>

namespace vellox::formtext::merging {

// The order of the merged entries into scratch.order, as indexes of
// scratch.triples, of which those scratch.present marks are in it: the order of
// ours, or of theirs where only theirs changed the order of the entries all
// three hold. An entry that the version giving the order lacks goes after
// the entry it follows in the other side, and after what the version giving
// the order added there.
void Arrange(const std::array<std::size_t, 3>& counts, Scratch& scratch) {
  const std::vector<Ids>& triples = scratch.triples;
  const std::vector<std::uint8_t>& present = scratch.present;
  std::array<std::vector<std::size_t>, 3>& sequence = scratch.sequence;
  for (std::size_t v = 0; v < 3; ++v) sequence[v].assign(counts[v], kNone);
  for (std::size_t t = 0; t < triples.size(); ++t) {
    for (std::size_t v = 0; v < 3; ++v) {
      if (triples[t][v] != kNone) sequence[v][triples[t][v]] = t;
    }
  }
  for (std::size_t v = 0; v < 3; ++v) {
    std::vector<std::size_t>& common = scratch.common[v];
    common.clear();
    common.reserve(counts[v]);
    for (const std::size_t t : sequence[v]) {
      const Ids& ids = triples[t];
      if (ids[kBase] != kNone && ids[kOurs] != kNone && ids[kTheirs] != kNone) {
        common.push_back(t);
      }
    }
  }
  Side primary = kOurs;
  Side secondary = kTheirs;
  if (scratch.common[kOurs] == scratch.common[kBase] &&
      scratch.common[kTheirs] != scratch.common[kBase]) {
    std::swap(primary, secondary);
  }
  // What the secondary side holds beyond the primary one, listed by the
  // last entry of both that comes before it there.
  scratch.first.assign(triples.size() + 1, kNone);
  scratch.last.assign(triples.size() + 1, kNone);
  scratch.next.assign(triples.size(), kNone);
  std::size_t anchor = 0;
  for (const std::size_t t : sequence[secondary]) {
    if (triples[t][primary] != kNone) {
      anchor = t + 1;
    } else if (present[t]) {
      if (scratch.first[anchor] == kNone) {
        scratch.first[anchor] = t;
      } else {
        scratch.next[scratch.last[anchor]] = t;
      }
      scratch.last[anchor] = t;
    }
  }
  // They follow their anchor, after what the primary side itself has there:
  // right before the next entry of both.
  std::vector<std::size_t>& order = scratch.order;
  order.clear();
  order.reserve(triples.size());
  const auto take = [&](std::size_t list) {
    for (std::size_t t = scratch.first[list]; t != kNone; t = scratch.next[t]) {
      order.push_back(t);
    }
  };
  std::size_t due = 0;
  for (const std::size_t t : sequence[primary]) {
    if (triples[t][secondary] != kNone) {
      take(due);
      due = t + 1;
    }
    if (present[t]) order.push_back(t);
  }
  take(due);
}

}  // namespace vellox::formtext::merging
