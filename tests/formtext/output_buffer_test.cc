// Room taken ahead in a text buffer changes neither its content nor where
// its limit stops it; near the limit, room is handed out aside and taken at
// the size that was filled.

#include "formtext/output_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/errors.h"
#include "tests/testing/expect_throw.h"

namespace vellox::formtext {
namespace {

void Append(OutputBuffer& out, const std::string& text) {
  OutputBuffer::Span room = out.Room(text.size());
  if (!text.empty()) std::memcpy(room.begin, text.data(), text.size());
  out.Commit(room.begin + text.size());
}

TEST(OutputBuffer, RoomTakenAheadStopsAtTheLimit) {
  OutputBuffer out(10);
  Append(out, "abc");
  out.ReserveHint(1000);
  EXPECT_EQ(out.View(), "abc");
  Append(out, "defghij");
  EXPECT_RAISES(
      EStreamError, [&] { Append(out, "k"); },
      "Out of memory while expanding memory stream");
  EXPECT_EQ(out.View(), "abcdefghij");
}

TEST(OutputBuffer, RoomTakenAheadKeepsWhatIsThereAndGrowsOnBeyondIt) {
  OutputBuffer out;
  Append(out, "form");
  out.ReserveHint(8);
  out.ReserveHint(2);  // less than there is already: nothing changes
  const std::string more(100000, 'x');
  Append(out, more);
  EXPECT_EQ(out.View(), "form" + more);
}

// Room for more than the limit leaves is still handed out; what is filled
// counts, and a piece that passes the limit is not taken at all.
TEST(OutputBuffer, RoomBeyondTheLimitTakesWhatFits) {
  OutputBuffer out(8);
  Append(out, "abc");
  OutputBuffer::Span room = out.Room(100);
  ASSERT_GE(room.end - room.begin, 100);
  std::memcpy(room.begin, "defgh", 5);
  out.Commit(room.begin + 5);
  EXPECT_EQ(out.View(), "abcdefgh");

  room = out.Room(100);
  out.Commit(room.begin);  // nothing filled: nothing taken, no error
  room = out.Room(100);
  room.begin[0] = 'i';
  EXPECT_RAISES(
      EStreamError, [&] { out.Commit(room.begin + 1); },
      "Out of memory while expanding memory stream");
  EXPECT_EQ(out.View(), "abcdefgh");
}

// The first block holds 4096 bytes: past it and the 100 bytes kept, the
// block is used again, and the limit still counts every byte.
TEST(OutputBuffer, TextPastWhatIsKeptIsCountedAgainstTheLimit) {
  OutputBuffer out(10000);
  out.KeepUpTo(100);
  Append(out, std::string(4000, 'a'));
  EXPECT_FALSE(out.Dropped());
  Append(out, std::string(4000, 'b'));
  EXPECT_TRUE(out.Dropped());
  EXPECT_EQ(out.View(), std::string(4000, 'b'));
  Append(out, std::string(2000, 'c'));  // 10000 bytes: the limit
  EXPECT_RAISES(
      EStreamError, [&] { Append(out, "d"); },
      "Out of memory while expanding memory stream");

  out.Clear();
  EXPECT_FALSE(out.Dropped());
  const std::string whole = std::string(6000, 'e') + std::string(4000, 'f');
  Append(out, whole);
  EXPECT_EQ(out.View(), whole);
}

TEST(OutputBuffer, BoundRaisesItsOwnMessage) {
  OutputBuffer out;
  out.Bound(8, "past the bound");
  Append(out, "abcdefgh");
  EXPECT_RAISES(
      EStreamError, [&] { Append(out, "i"); }, "past the bound");
  EXPECT_EQ(out.View(), "abcdefgh");
}

}  // namespace
}  // namespace vellox::formtext
