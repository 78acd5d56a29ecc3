// Names longer than the comparison folds on the stack order the same way as
// short ones.

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace vellox {
namespace {

TEST(PosixNames, LongNamesCompareLikeShortOnes) {
  auto p = MakePlatform();
  const std::string dir = "forms/" + std::string(300, 'd') + "/";
  EXPECT_EQ(p->CompareFileNames(dir + "MAIN.dfm", dir + "main.DFM"), 0);
  EXPECT_LT(p->CompareFileNames(dir + "A.dfm", dir + "b.dfm"), 0);
  EXPECT_GT(p->CompareFileNames(dir + "C.dfm", dir + "b.dfm"), 0);
  EXPECT_LT(p->CompareFileNames(dir + "A.dfm", "G.dfm"), 0);
  EXPECT_GT(p->CompareFileNames("zz.dfm", dir + "A.dfm"), 0);
}

}  // namespace
}  // namespace vellox
