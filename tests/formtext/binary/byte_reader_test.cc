#include "formtext/binary/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/errors.h"
#include "tests/testing/expect_throw.h"

namespace vellox::formtext {
namespace {

using testing::ExpectThrow;

TEST(ByteReader, AssemblesLittleEndianValues) {
  const std::uint8_t bytes[] = {0xFE,                    // I8
                                0x34, 0x12,              // U16
                                0xFF, 0xFF, 0xFF, 0x7F,  // I32
                                0x01, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x80};  // I64
  ByteReader in(bytes, sizeof bytes);
  EXPECT_EQ(in.ReadI8(), -2);
  EXPECT_EQ(in.ReadU16(), 0x1234);
  EXPECT_EQ(in.ReadI32(), 0x7FFFFFFF);
  EXPECT_EQ(in.ReadI64(), std::numeric_limits<std::int64_t>::min() + 1);
  EXPECT_EQ(in.offset(), sizeof bytes);
}

TEST(ByteReader, FailedReadsLeaveThePosition) {
  // A short string claiming 5 bytes where 2 follow, then 3 bytes in all.
  const std::uint8_t bytes[] = {0x01, 0x05, 'a', 'b'};
  ByteReader in(bytes, sizeof bytes);
  in.ReadU8();
  ExpectThrow<EReadError>([&] { in.ReadShortString(); }, kStreamReadError);
  EXPECT_EQ(in.offset(), 1u);
  ExpectThrow<EReadError>([&] { in.ReadU32(); }, kStreamReadError);
  EXPECT_EQ(in.offset(), 1u);
  EXPECT_EQ(in.ReadU16(), 0x6105);
  EXPECT_EQ(in.Peek(), 'b');
  in.ReadU8();
  ExpectThrow<EReadError>([&] { in.Peek(); }, kStreamReadError);
  ExpectThrow<EReadError>([&] { in.ReadU8(); }, kStreamReadError);
  EXPECT_EQ(in.offset(), sizeof bytes);
}

TEST(ByteReader, HugeCountsFailWithoutWrapping) {
  const std::uint8_t bytes[] = {1, 2, 3, 4};
  struct Case {
    const char* name;
    std::uint64_t count;
    std::size_t element_size;
  };
  const Case cases[] = {
      {"one past the end", 5, 1},
      {"two-byte elements past the end", 3, 2},
      {"largest size_t", std::numeric_limits<std::size_t>::max(), 1},
      {"doubling wraps size_t", std::numeric_limits<std::size_t>::max() / 2 + 1,
       2},
      {"largest 32-bit count of 16-bit characters", 0xFFFFFFFFu, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader in(bytes, sizeof bytes);
    in.ReadU8();
    ExpectThrow<EReadError>([&] { in.ReadArray(c.count, c.element_size); },
                            kStreamReadError);
    EXPECT_EQ(in.offset(), 1u);
  }
  ByteReader in(bytes, sizeof bytes);
  in.ReadU8();
  ByteView rest = in.ReadArray(1, 3);
  EXPECT_EQ(rest.size, 3u);
  EXPECT_EQ(rest.data, bytes + 1);
}

}  // namespace
}  // namespace vellox::formtext
