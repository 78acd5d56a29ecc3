// Room taken ahead in a memory stream changes neither its content nor where
// its limit stops it.

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/streams.h"
#include "tests/testing/expect_throw.h"

namespace vellox {
namespace {

TEST(TMemoryStream, RoomTakenAheadStopsAtTheLimit) {
  TMemoryStream out(10);
  out.Append("abc", 3);
  out.ReserveHint(1000);
  EXPECT_EQ(out.View(), "abc");
  out.Append("defghij", 7);
  EXPECT_RAISES(EStreamError, [&] { out.Append('k'); },
                "Out of memory while expanding memory stream");
  EXPECT_EQ(out.View(), "abcdefghij");
}

TEST(TMemoryStream, RoomTakenAheadKeepsWhatIsThereAndGrowsOnBeyondIt) {
  TMemoryStream out;
  out.Append("form", 4);
  out.ReserveHint(8);
  out.ReserveHint(2);  // less than there is already: nothing changes
  const std::string more(100000, 'x');
  out.Append(more.data(), more.size());
  EXPECT_EQ(out.View(), "form" + more);
}

}  // namespace
}  // namespace vellox
