// A text compiled like another: the objects it shares with that text byte
// for byte are copied from it, and everything must come out as the text
// compiled alone gives it, bytes, outline and error, on both of the
// compiler's paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formtext/form_compiler.h"
#include "formtext/form_merge.h"
#include "formtext/parser_messages.h"
#include "tests/testing/hex_bytes.h"
#include "tests/testing/compile_outcome.h"

namespace vellox::formtext {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Hex;

using Outcome = testing::CompileOutcome;
using testing::Compile;
using testing::ExpectSame;

// The objects of like that a compile of text copies, those before an
// error included: like's records are replaced by the marks EE k for its
// object k, which then stand in the bytes where the object was copied.
std::vector<int> Copied(const std::string& text, const LikeText& like) {
  std::vector<LikeObject> objects(like.objects,
                                  like.objects + like.object_count);
  std::vector<Bytes> marks;
  marks.reserve(objects.size());
  for (std::size_t k = 0; k < objects.size(); ++k) {
    marks.push_back({0xEE, static_cast<std::uint8_t>(k)});
    objects[k].record = marks.back().data();
    objects[k].record_size = 2;
  }
  LikeText marked = like;
  marked.objects = objects.data();
  OutputBuffer out;
  const Bytes bytes(text.begin(), text.end());
  try {
    CompileFormText(bytes.data(), bytes.size(), out, nullptr, &marked);
  } catch (const EParserError&) {
    // What was written up to the error is what is looked at.
  }
  std::vector<int> copied;
  for (std::size_t i = 0; i + 1 < out.Length(); ++i) {
    if (static_cast<std::uint8_t>(out.Data()[i]) == 0xEE) {
      copied.push_back(out.Data()[i + 1]);
    }
  }
  return copied;
}

// The base of most cases: objects F (the root), A, B, C within B, D.
//   F: 02 'TF' 01 'F', P = 1: 01 'P' 02 01, its properties' 00;
//   A: 02 'TA' 01 'A', X = 1: 01 'X' 02 01, 00 00;
//   B: 02 'TB' 01 'B', Y = 'b' and U+00E9 in UTF-8, which is a string of
//      three bytes without a byte-order mark: 01 'Y' 06 03 'b' C3 A9, 00,
//      C: 02 'TC' 01 'C', Z = 2: 01 'Z' 02 02, 00 00, then B's 00;
//   D on one line: 02 'TD' 01 'D' 00 00; F's children's 00.
const std::string kA = "  object A: TA\r\n    X = 1\r\n  end\r\n";
const std::string kB =
    "  object B: TB\r\n    Y = 'b\xC3\xA9'\r\n"
    "    object C: TC\r\n      Z = 2\r\n    end\r\n  end\r\n";
const std::string kD = "  object D: TD end\r\n";
std::string Form(const std::string& children, const std::string& eol = "") {
  return "object F: TF\r\n  P = 1\r\n" + children + "end\r\n" + eol;
}
const std::string kBase = Form(kA + kB + kD);
const std::string kFHex = "54 50 46 30 02 54 46 01 46 01 50 02 01 00";
const std::string kAHex = "02 54 41 01 41 01 58 02 01 00 00";
const std::string kBHex =
    "02 54 42 01 42 01 59 06 03 62 C3 A9 00 02 54 43 01 43 01 5A 02 02 00 00 "
    "00";
const std::string kDHex = "02 54 44 01 44 00 00";

std::string Replaced(std::string s, const std::string& from,
                     const std::string& to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

struct Case {
  const char* name;
  std::string base;
  std::string text;
  std::vector<int> copied;
  // From "TPF0" on, worked out by hand; empty where the case is only held
  // against the compile alone.
  std::string hex;
};

TEST(CompileLike, CopiesWhatTheTextAloneWouldCompileTo) {
  const std::string bom = "\xEF\xBB\xBF";
  std::string all_lf = kBase;
  for (std::size_t at; (at = all_lf.find("\r\n")) != std::string::npos;) {
    all_lf.replace(at, 2, "\n");
  }
  const Case cases[] = {
      {"the same text", kBase, kBase, {1, 2, 4},
       kFHex + kAHex + kBHex + kDHex + "00"},
      {"a blank line and more indentation between objects", kBase,
       Form(kA + "\r\n" + "  " + kB + kD), {1, 2, 4}, ""},
      {"the first byte changed", kBase,
       Form("  Object A: TA\r\n    X = 1\r\n  end\r\n" + kB + kD), {2, 4},
       ""},
      {"the last byte changed", kBase,
       Form("  object A: TA\r\n    X = 1\r\n  enD\r\n" + kB + kD), {2, 4},
       ""},
      {"a byte in the middle changed", kBase,
       Form("  object A: TA\r\n    X = 3\r\n  end\r\n" + kB + kD), {2, 4},
       kFHex + "02 54 41 01 41 01 58 02 03 00 00" + kBHex + kDHex + "00"},
      {"a byte-order mark here only", kBase, bom + kBase, {}, ""},
      {"a byte-order mark in both", bom + kBase, bom + kBase, {1, 2, 4}, ""},
      {"a byte-order mark in the base only", bom + kBase, kBase, {}, ""},
      {"a later child as the first", kBase, Form(kB), {2},
       kFHex + kBHex + "00"},
      {"the first child as a later one", kBase,
       Form("  object N: TN\r\n  end\r\n" + kA), {1}, ""},
      {"a nested object copied alone", kBase,
       Form(kA + Replaced(kB, "'b", "'c") + kD), {1, 3, 4}, ""},
      {"a change within a nested object", kBase,
       Form(kA + Replaced(kB, "Z = 2", "Z = 3") + kD), {1, 4}, ""},
      {"a deleted object stepped over", kBase, Form(kB + kD), {2, 4}, ""},
      {"an object moved into another", kBase,
       Form("  object A: TA\r\n    X = 1\r\n  object D: TD end\r\n  end\r\n" +
            kB),
       {4},
       kFHex + "02 54 41 01 41 01 58 02 01 00" + kDHex + "00" + kBHex + "00"},
      {"the end followed by a name character", kBase,
       Form("  object A: TA\r\n    X = 1\r\n  end2 = 1\r\n  end\r\n" + kB +
            kD),
       {2, 4}, ""},
      {"the end followed by a dot", kBase,
       Form("  object A: TA\r\n    X = 1\r\n  end.Q = 1\r\n  end\r\n" + kB +
            kD),
       {2, 4}, ""},
      {"the end followed by an equals sign", kBase,
       Form("  object A: TA\r\n    X = 1\r\n  end\r\n  = 1\r\n  end\r\n" +
            kB + kD),
       {2, 4}, ""},
      {"the end at the text's end", kBase, "object F: TF\r\n  P = 1\r\n" + kA +
       "  object D: TD end", {1, 4}, ""},
      {"an error on the line after a copied object", kBase,
       Form(kA + "  5\r\n" + kB), {1}, ""},
      {"an error on the line of a copied object's end", kBase,
       Form("  object A: TA\r\n    X = 1\r\n  end x\r\n" + kB), {1}, ""},
      {"an error on the line of a copied object's header and end", kBase,
       Form(kA + "  object D: TD end x\r\n"), {1, 4}, ""},
      {"an error after the last line", kBase, kBase + "x", {1, 2, 4}, ""},
      // D has no line end.
      {"LF here, CR LF in the base", kBase, all_lf, {4}, ""},
      {"LF in both", all_lf, all_lf, {1, 2, 4}, ""},
      {"one object with LF", kBase,
       Form("  object A: TA\n    X = 1\n  end\r\n" + kB + kD), {2, 4}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FormVersion base(c.base);
    const LikeText* like = base.AsLike();
    ASSERT_NE(like, nullptr);
    const Outcome alone = Compile(c.text, nullptr, false);
    for (const bool by_tokens : {false, true}) {
      SCOPED_TRACE(by_tokens ? "by tokens" : "whole lines");
      ExpectSame(Compile(c.text, like, by_tokens), alone);
      ExpectSame(Compile(c.text, nullptr, by_tokens), alone);
    }
    EXPECT_EQ(Copied(c.text, *like), c.copied);
    if (!c.hex.empty()) {
      ASSERT_GE(alone.bytes.size(), 12u);
      EXPECT_EQ(Bytes(alone.bytes.begin() + 12, alone.bytes.end()),
                Hex(c.hex));
    }
  }
}

// The errors the cases above raise, where they are: a copied object leaves
// the scanner on the line and column the token path leaves it on.
TEST(CompileLike, ErrorsAfterACopiedObjectNameTheirPlace) {
  const FormVersion base(kBase);
  struct ErrorCase {
    std::string text;
    std::size_t line, column;
  } cases[] = {
      // Line 6: "  5", a name where a child or "end" should be, in column 3.
      {Form(kA + "  5\r\n" + kB), 6, 3},
      // Line 6: "  object D: TD end x", the x in column 20.
      {Form(kA + "  object D: TD end x\r\n"), 6, 20},
      // Line 5: "  end x", the x in column 7.
      {Form("  object A: TA\r\n    X = 1\r\n  end x\r\n" + kB), 5, 7},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome o = Compile(c.text, base.AsLike(), false);
    EXPECT_EQ(o.error, kExpectedChild);
    EXPECT_EQ(o.line, c.line);
    EXPECT_EQ(o.column, c.column);
  }
}

}  // namespace
}  // namespace vellox::formtext
