#pragma once

// What one compile of a text gives, for tests that compile a text more than
// one way and require the same result: the bytes and the outline, or the
// error with its place.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formtext/output_buffer.h"
#include "formtext/to_binary/form_compiler.h"

namespace vellox::testing {

struct CompileOutcome {
  std::vector<std::uint8_t> bytes;
  std::vector<formtext::SourceEntry> outline;
  std::string error;
  std::size_t line = 0;
  std::size_t column = 0;
};

// text compiled, by the token path alone when by_tokens.
inline CompileOutcome Compile(const std::string& text, bool by_tokens) {
  CompileOutcome o;
  formtext::OutputBuffer out;
  // A block of exactly the text's size, so that a read past its end is
  // seen by the address sanitizer (a string has its zero byte after it).
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  try {
    if (by_tokens) {
      formtext::CompileFormTextByTokens(bytes.data(), bytes.size(), out,
                                        &o.outline);
    } else {
      formtext::CompileFormText(bytes.data(), bytes.size(), out, &o.outline);
    }
    o.bytes.assign(out.Data(), out.Data() + out.Length());
  } catch (const EParserError& e) {
    o.error = e.Message();
    o.line = e.Line();
    o.column = e.Column();
  }
  return o;
}

// Two compiles' outlines entry by entry, so that a failure names the entry
// and the field that differ.
inline void ExpectSameOutline(const std::vector<formtext::SourceEntry>& a,
                              const std::vector<formtext::SourceEntry>& b) {
  EXPECT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    SCOPED_TRACE(i);
    const formtext::SourceEntry& x = a[i];
    const formtext::SourceEntry& y = b[i];
    EXPECT_EQ(x.part, y.part);
    EXPECT_EQ(x.depth, y.depth);
    EXPECT_EQ(x.span.begin, y.span.begin);
    EXPECT_EQ(x.span.end, y.span.end);
    EXPECT_EQ(x.span.first_line, y.span.first_line);
    EXPECT_EQ(x.span.last_line, y.span.last_line);
  }
}

// An outline entry as worked out by hand.
struct ExpectedEntry {
  formtext::SourcePart part;
  std::size_t depth, begin, end, first_line, last_line;
};

template <std::size_t N>
void ExpectOutline(const std::vector<formtext::SourceEntry>& outline,
                   const ExpectedEntry (&expected)[N]) {
  ASSERT_EQ(outline.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    const formtext::SourceEntry& e = outline[i];
    EXPECT_EQ(e.part, expected[i].part);
    EXPECT_EQ(e.depth, expected[i].depth);
    EXPECT_EQ(e.span.begin, expected[i].begin);
    EXPECT_EQ(e.span.end, expected[i].end);
    EXPECT_EQ(e.span.first_line, expected[i].first_line);
    EXPECT_EQ(e.span.last_line, expected[i].last_line);
  }
}

inline void ExpectSame(const CompileOutcome& a, const CompileOutcome& b) {
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.line, b.line);
  EXPECT_EQ(a.column, b.column);
  ExpectSameOutline(a.outline, b.outline);
}

}  // namespace vellox::testing
