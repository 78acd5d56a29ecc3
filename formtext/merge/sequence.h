#pragma once

// Sequences lined up as a diff lines up lines: the longest run of pairs of
// equal entries in their order, found by Myers' algorithm, and the three
// way merge of a sequence that git makes of lines, on those pairs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellox::formtext::merging {

// Positions of a pair of equal entries: a of the first sequence, b of the
// second.
struct Pair {
  std::size_t a;
  std::size_t b;
};

// Lines up sequences within a budget of steps shared by all the sequences
// of one merge, so that the cost stays bounded on any form: two sequences
// that differ in more than kMaxEdits entries, or that would pass the
// budget, are lined up by their common start and end alone, and the middle
// counts as changed.
class Aligner {
 public:
  static constexpr std::size_t kMaxEdits = 512;

  explicit Aligner(std::size_t budget) : budget_(budget) {}

  // Appends to pairs the equal entries of [0, n) and [0, m) that stand in
  // the same order in both, by equal(i, j), in ascending order.
  template <typename Equal>
  void Align(std::size_t n, std::size_t m, Equal equal,
             std::vector<Pair>& pairs);

 private:
  // Takes steps from the budget; false once it is spent.
  bool Spend(std::size_t steps) {
    if (steps > budget_) {
      budget_ = 0;
      return false;
    }
    budget_ -= steps;
    return true;
  }

  std::size_t budget_;
  // The furthest point of each diagonal after each number of edits.
  std::vector<std::ptrdiff_t> trace_;
  std::vector<std::size_t> trace_start_;
};

template <typename Equal>
void Aligner::Align(std::size_t n, std::size_t m, Equal equal,
                    std::vector<Pair>& pairs) {
  std::size_t head = 0;
  while (head < n && head < m && equal(head, head)) ++head;
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head &&
         equal(n - 1 - tail, m - 1 - tail)) {
    ++tail;
  }
  Spend(head + tail);
  for (std::size_t i = 0; i < head; ++i) pairs.push_back({i, i});
  // The middle, [head, n - tail) against [head, m - tail): Myers' greedy
  // walk from the fewest edits up, each diagonal k = x - y at its furthest
  // x, kept for each number of edits d so that the path can be walked back.
  const auto width = static_cast<std::ptrdiff_t>(n - head - tail);
  const auto height = static_cast<std::ptrdiff_t>(m - head - tail);
  if (width > 0 && height > 0) {
    const std::ptrdiff_t most =
        std::min<std::ptrdiff_t>(width + height, kMaxEdits);
    const std::ptrdiff_t offset = most + 1;
    std::vector<std::ptrdiff_t> v(2 * static_cast<std::size_t>(offset) + 1, 0);
    trace_.clear();
    trace_start_.clear();
    const auto same = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
      return equal(head + static_cast<std::size_t>(x),
                   head + static_cast<std::size_t>(y));
    };
    std::ptrdiff_t found = -1;
    for (std::ptrdiff_t d = 0; d <= most && found < 0; ++d) {
      if (!Spend(static_cast<std::size_t>(2 * d + 1))) break;
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x =
            k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])
                ? v[offset + k + 1]
                : v[offset + k - 1] + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t start = x;
        while (x < width && y < height && same(x, y)) ++x, ++y;
        if (!Spend(static_cast<std::size_t>(x - start))) break;
        v[offset + k] = x;
        if (x >= width && y >= height) {
          found = d;
          break;
        }
      }
      trace_start_.push_back(trace_.size());
      trace_.insert(trace_.end(), v.begin() + (offset - d),
                    v.begin() + (offset + d + 1));
      if (budget_ == 0) break;
    }
    if (found >= 0) {
      // Back from the end: each step of d edits came from the diagonal the
      // walk chose for it, and the run of equal pairs after the edit is
      // taken.
      std::vector<Pair> middle;
      std::ptrdiff_t x = width;
      std::ptrdiff_t y = height;
      for (std::ptrdiff_t d = found; d >= 0; --d) {
        const std::ptrdiff_t k = x - y;
        std::ptrdiff_t from_x = 0, from_y = 0, edit_x = 0;
        if (d > 0) {
          // The furthest points after d - 1 edits, diagonal j at j + d - 1.
          const std::ptrdiff_t* previous =
              trace_.data() + trace_start_[static_cast<std::size_t>(d - 1)];
          const auto at = [&](std::ptrdiff_t j) { return previous[j + d - 1]; };
          const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
          const std::ptrdiff_t from_k = down ? k + 1 : k - 1;
          from_x = at(from_k);
          from_y = from_x - from_k;
          edit_x = down ? from_x : from_x + 1;
        }
        while (x > edit_x) {
          --x;
          --y;
          middle.push_back({head + static_cast<std::size_t>(x),
                            head + static_cast<std::size_t>(y)});
        }
        x = from_x;
        y = from_y;
      }
      pairs.insert(pairs.end(), middle.rbegin(), middle.rend());
    }
  }
  for (std::size_t i = tail; i > 0; --i) pairs.push_back({n - i, m - i});
}

}  // namespace vellox::formtext::merging
