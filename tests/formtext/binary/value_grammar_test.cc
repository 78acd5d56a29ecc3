#include "formtext/binary/value_grammar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

using testing::FormBuilder;

// A byte after the value, which no step may take.
constexpr std::uint8_t kAfter = 0x5A;

struct ValueCase {
  const char* name;
  std::function<void(FormBuilder&)> value;  // the tag and its payload
};

// One value of each kind and of each edge of its layout, as the builder
// lays them out.
std::vector<ValueCase> Values() {
  return {
      {"null", [](FormBuilder& b) { b.Null(); }},
      {"false", [](FormBuilder& b) { b.Bool(false); }},
      {"nil", [](FormBuilder& b) { b.Nil(); }},
      {"int8", [](FormBuilder& b) { b.Int8(-5); }},
      {"int16", [](FormBuilder& b) { b.Int16(300); }},
      {"int32", [](FormBuilder& b) { b.Int32(70000); }},
      {"int64", [](FormBuilder& b) { b.Int64(1LL << 40); }},
      {"single", [](FormBuilder& b) { b.Single(0x3F800000); }},
      {"currency", [](FormBuilder& b) { b.Currency(15000); }},
      {"date", [](FormBuilder& b) { b.Date(0x40E0000000000000); }},
      {"extended",
       [](FormBuilder& b) { b.Extended(false, 16383, 1ULL << 63); }},
      {"empty string", [](FormBuilder& b) { b.String(""); }},
      {"string of 255",
       [](FormBuilder& b) { b.String(std::string(255, 's')); }},
      {"identifier", [](FormBuilder& b) { b.Ident("alClient"); }},
      {"empty set", [](FormBuilder& b) { b.Set({}); }},
      {"set",
       [](FormBuilder& b) {
         b.Set({"akLeft", "akTop", std::string(255, 'm')});
       }},
      {"long string", [](FormBuilder& b) { b.LongString("abc"); }},
      {"wide string", [](FormBuilder& b) { b.WideString(u"\u3042b"); }},
      {"UTF-8 string", [](FormBuilder& b) { b.Utf8String("caf\xC3\xA9"); }},
      {"binary",
       [](FormBuilder& b) {
         b.Binary({1, 2, 3});
       }},
      // A count that is not positive holds no bytes.
      {"binary of a negative count", [](FormBuilder& b) { b.Tag(10).I32(-4); }},
      {"empty list", [](FormBuilder& b) { b.BeginList().End(); }},
      {"nested lists",
       [](FormBuilder& b) {
         b.BeginList().Int8(1).BeginList().String("x").End().Set({"a"});
         b.BeginList().End().End();
       }},
      {"empty collection", [](FormBuilder& b) { b.BeginCollection().End(); }},
      {"collection",
       [](FormBuilder& b) {
         b.BeginCollection();
         b.BeginList().Property("A").Int8(1).Property("L");
         b.BeginList().Ident("x").End().End();
         b.Int16(-2).BeginList().End();
         b.Int32(7).BeginList().Property("C").BeginCollection().End().End();
         b.End();
       }},
  };
}

std::vector<std::uint8_t> BytesOf(const ValueCase& c) {
  FormBuilder b;
  c.value(b);
  return b.Bytes();
}

TEST(ValueWalker, StepsOverExactlyOneValue) {
  for (const ValueCase& c : Values()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = BytesOf(c);
    const std::size_t size = bytes.size();
    bytes.push_back(kAfter);
    ValueWalker walker;
    ByteReader in(bytes.data(), bytes.size());
    walker.Skip(in, in.ReadU8());
    EXPECT_EQ(in.offset(), size);
    // In a property record at the start of a window.
    FormBuilder record;
    record.Property("P").Raw(bytes);
    std::vector<std::uint8_t> r = record.Bytes();
    const std::size_t record_size = r.size();
    r.resize(record_size + RecordInput::kWindow);
    const RecordInput input(r.data(), r.size());
    EXPECT_EQ(walker.StepOver(input, r.data(), r.data() + 2),
              r.data() + record_size - 1);
  }
}

TEST(ValueWalker, EveryCutOfAValueIsAReadError) {
  for (const ValueCase& c : Values()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = BytesOf(c);
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(cut);
      EXPECT_RAISES(
          EReadError,
          [&] {
            ValueWalker walker;
            ByteReader in(bytes.data(), cut);
            walker.Skip(in, in.ReadU8());
          },
          kStreamReadError);
    }
  }
}

TEST(ValueWalker, WhatIsNoValueIsAnInvalidValue) {
  const ValueCase cases[] = {
      {"tag 21", [](FormBuilder& b) { b.Tag(21); }},
      {"tag 255", [](FormBuilder& b) { b.Tag(255); }},
      {"no tag inside a list",
       [](FormBuilder& b) { b.BeginList().Int8(1).Tag(21).End(); }},
      {"item without its list tag",
       [](FormBuilder& b) { b.BeginCollection().Int8(0).Int8(1).End(); }},
      {"UTF-8 string that is not well-formed",
       [](FormBuilder& b) { b.Utf8String("a\xC0\x80"); }},
      {"such a string in an item",
       [](FormBuilder& b) {
         b.BeginCollection().BeginList().Property("P").Utf8String("\xF5");
         b.End().End();
       }},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = BytesOf(c);
    EXPECT_RAISES(
        EReadError,
        [&] {
          ValueWalker walker;
          ByteReader in(bytes.data(), bytes.size());
          walker.Skip(in, in.ReadU8());
        },
        kInvalidPropertyValue);
  }
}

TEST(ValueWalker, NestingIsBoundedByMemoryNotTheCallStack) {
  constexpr std::size_t kDepth = 1000000;
  std::vector<std::uint8_t> bytes(kDepth, kList);
  bytes.resize(2 * kDepth, 0);
  bytes.push_back(kAfter);
  ValueWalker walker;
  ByteReader in(bytes.data(), bytes.size());
  walker.Skip(in, in.ReadU8());
  EXPECT_EQ(in.offset(), 2 * kDepth);
}

}  // namespace
}  // namespace vellox::formtext
