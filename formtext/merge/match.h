#pragma once

// The matching of a merge: the entries of three lists (an object's
// properties or children in base, ours and theirs) paired by name, and the
// order of the merged list.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formtext/merge/merged_form.h"

namespace vellox::formtext::merging {

// The working storage of matching and ordering, held from one object to
// the next so that a form of many small objects does not allocate for each.
struct Scratch {
  struct Key {
    std::string_view name;
    std::size_t occurrence;
    std::size_t position;
  };
  std::array<std::vector<Key>, 3> keys;
  std::vector<Ids> triples;
  // Whether the merged list holds each triple: a byte each, which is
  // cheaper to reach than a bit.
  std::vector<std::uint8_t> present;
  std::array<std::vector<std::size_t>, 3> sequence;
  std::array<std::vector<std::size_t>, 3> common;
  // Lists of triples by the triple they follow: first and last of each
  // (index 0 for those that follow none, t + 1 for triple t), and the next.
  std::vector<std::size_t> first, last, next;
  std::vector<std::size_t> order;
};

// Pairs the entries of three lists by name into scratch.triples: the k-th
// entry of a name in one list meets the k-th entry of that name in the
// others, so that names that occur more than once (unnamed objects) still
// pair in order. The ids are positions in the lists.
template <typename NameOf>
void MatchByName(const std::array<std::size_t, 3>& counts, NameOf name_of,
                 Scratch& scratch) {
  std::vector<Ids>& triples = scratch.triples;
  triples.clear();
  // There are at most as many triples as entries in all three lists, and
  // as many as the longest list in the usual merge.
  triples.reserve(std::max({counts[0], counts[1], counts[2]}));
  // Most lists start alike in all three, often all through. Where they do,
  // each name's occurrences stand at the same positions, so those entries
  // pair with their own positions, and the rest pair among themselves.
  std::size_t same = 0;
  while (same < counts[0] && same < counts[1] && same < counts[2] &&
         name_of(0, same) == name_of(1, same) &&
         name_of(0, same) == name_of(2, same)) {
    triples.push_back({same, same, same});
    ++same;
  }
  // Most end alike too. The ends pair by their positions from the end as
  // well where no name of theirs is also in between, since then each of
  // their names has as many occurrences before them in all three; a few
  // entries in between are looked for among them, and more are paired with
  // the ends by name.
  std::size_t tail = 0;
  const std::size_t fewest = std::min({counts[0], counts[1], counts[2]});
  while (same + tail < fewest &&
         name_of(0, counts[0] - 1 - tail) == name_of(1, counts[1] - 1 - tail) &&
         name_of(0, counts[0] - 1 - tail) == name_of(2, counts[2] - 1 - tail)) {
    ++tail;
  }
  constexpr std::size_t kFewBetween = 8;
  if (counts[0] + counts[1] + counts[2] - 3 * (same + tail) > kFewBetween) {
    tail = 0;
  }
  for (std::size_t v = 0; v < 3 && tail != 0; ++v) {
    for (std::size_t i = same; i < counts[v] - tail && tail != 0; ++i) {
      const auto name = name_of(v, i);
      for (std::size_t j = counts[0] - tail; j < counts[0]; ++j) {
        if (name_of(0, j) == name) {
          tail = 0;
          break;
        }
      }
    }
  }
  using Key = Scratch::Key;
  std::array<std::vector<Key>, 3>& keys = scratch.keys;
  for (std::size_t v = 0; v < 3; ++v) {
    std::vector<Key>& k = keys[v];
    k.clear();
    for (std::size_t i = same; i < counts[v] - tail; ++i)
      k.push_back({name_of(v, i), 0, i});
    std::sort(k.begin(), k.end(), [](const Key& a, const Key& b) {
      return a.name != b.name ? a.name < b.name : a.position < b.position;
    });
    for (std::size_t i = 1; i < k.size(); ++i) {
      if (k[i].name == k[i - 1].name) k[i].occurrence = k[i - 1].occurrence + 1;
    }
  }
  const auto less = [](const Key& a, const Key& b) {
    return a.name != b.name ? a.name < b.name : a.occurrence < b.occurrence;
  };
  std::array<std::size_t, 3> at = {0, 0, 0};
  for (;;) {
    // The smallest key not yet paired, and every list that holds it.
    const Key* smallest = nullptr;
    for (std::size_t v = 0; v < 3; ++v) {
      if (at[v] < keys[v].size() &&
          (smallest == nullptr || less(keys[v][at[v]], *smallest))) {
        smallest = &keys[v][at[v]];
      }
    }
    if (smallest == nullptr) break;
    const Key key = *smallest;
    Ids ids = {kNone, kNone, kNone};
    for (std::size_t v = 0; v < 3; ++v) {
      if (at[v] < keys[v].size() && !less(key, keys[v][at[v]]) &&
          !less(keys[v][at[v]], key)) {
        ids[v] = keys[v][at[v]++].position;
      }
    }
    triples.push_back(ids);
  }
  for (std::size_t k = tail; k > 0; --k) {
    triples.push_back({counts[0] - k, counts[1] - k, counts[2] - k});
  }
}

// The order of the merged entries into scratch.order (below).
void Arrange(const std::array<std::size_t, 3>& counts, Scratch& scratch);

}  // namespace vellox::formtext::merging
