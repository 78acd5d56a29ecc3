#include "formtext/merge/sequence.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellox::formtext::merging {
namespace {

std::vector<Pair> Align(Aligner& aligner, const std::string& a,
                        const std::string& b) {
  std::vector<Pair> pairs;
  aligner.Align(
      a.size(), b.size(),
      [&](std::size_t i, std::size_t j) { return a[i] == b[j]; }, pairs);
  return pairs;
}

// The length of the longest common subsequence, by the table every
// textbook fills.
std::size_t LongestCommon(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> t(
      a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1
                                     : std::max(t[i - 1][j], t[i][j - 1]);
    }
  }
  return t[a.size()][b.size()];
}

// On every pair of short sequences of a small alphabet (random ones, from
// a fixed seed), the pairs are of equal entries, ascending in both, and as
// many as the longest common subsequence has.
TEST(Aligner, FindsALongestRunOfEqualPairs) {
  std::uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(state >> 33);
  };
  Aligner aligner(std::size_t{1} << 30);
  for (int round = 0; round < 2000; ++round) {
    std::string a(next() % 24, ' '), b(next() % 24, ' ');
    const std::size_t letters = 1 + next() % 4;
    for (char& c : a) c = static_cast<char>('a' + next() % letters);
    for (char& c : b) c = static_cast<char>('a' + next() % letters);
    SCOPED_TRACE(a + " / " + b);
    const std::vector<Pair> pairs = Align(aligner, a, b);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      ASSERT_LT(pairs[k].a, a.size());
      ASSERT_LT(pairs[k].b, b.size());
      EXPECT_EQ(a[pairs[k].a], b[pairs[k].b]);
      if (k > 0) {
        EXPECT_LT(pairs[k - 1].a, pairs[k].a);
        EXPECT_LT(pairs[k - 1].b, pairs[k].b);
      }
    }
    EXPECT_EQ(pairs.size(), LongestCommon(a, b));
  }
}

// Sequences that differ in more entries than the cap, or a budget spent,
// are lined up by their common start and end alone.
TEST(Aligner, BeyondItsBoundsPairsOnlyTheCommonStartAndEnd) {
  // Between "<<" and ">" the middles differ in 602 entries, 301 each way,
  // though every other of their first 600 is an x in both.
  std::string a = "<<", b = "<<";
  for (int i = 0; i < 600; ++i) {
    a += i % 2 ? 'x' : 'y';
    b += i % 2 ? 'x' : 'z';
  }
  a += "y>";
  b += "z>";
  const auto ends = [&](const std::vector<Pair>& pairs) {
    return pairs.size() == 3 && pairs[0].a == 0 && pairs[1].a == 1 &&
           pairs[2].a == a.size() - 1 && pairs[2].b == b.size() - 1;
  };
  Aligner capped(std::size_t{1} << 30);
  EXPECT_TRUE(ends(Align(capped, a, b)));
  // Their first 300 alone differ in 300 entries, within the cap: the 150
  // x's pair, the last of them with the common end.
  const std::string c = a.substr(0, 302) + ">";
  const std::string d = b.substr(0, 302) + ">";
  EXPECT_EQ(Align(capped, c, d).size(), 2u + 150u + 1u);
  // The same with a budget of 100 steps: the start's two and the end's two.
  Aligner spent(100);
  EXPECT_EQ(Align(spent, c, d).size(), 4u);
}

}  // namespace
}  // namespace vellox::formtext::merging
