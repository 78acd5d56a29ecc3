// Deep nesting and the size limit of the text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formtext/convert.h"
#include "base/errors.h"
#include "formtext/output_buffer.h"
#include "tests/testing/expect_throw.h"
#include "tests/testing/form_builder.h"

namespace vellox::formtext {
namespace {

using testing::ExpectThrow;
using testing::FormBuilder;

constexpr std::size_t kDepth = 10000;

// Walks a text piece by piece against what the layout rules give, so a text
// of hundreds of megabytes needs no second copy to be checked.
class TextMatcher {
 public:
  explicit TextMatcher(std::string_view text) : text_(text) {}

  TextMatcher& Text(std::string_view piece) {
    if (ok_ && text_.substr(pos_, piece.size()) == piece) {
      pos_ += piece.size();
    } else if (ok_) {
      Fail(piece);
    }
    return *this;
  }
  TextMatcher& Blanks(std::size_t count) {
    static const std::string kBlanks(4096, ' ');
    while (ok_ && count > 0) {
      std::size_t n = count < kBlanks.size() ? count : kBlanks.size();
      Text(std::string_view(kBlanks).substr(0, n));
      count -= n;
    }
    return *this;
  }
  ::testing::AssertionResult Matched() const {
    if (!ok_) return ::testing::AssertionFailure() << failure_;
    if (pos_ != text_.size()) {
      return ::testing::AssertionFailure()
             << (text_.size() - pos_) << " bytes more than expected at offset "
             << pos_;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  void Fail(std::string_view piece) {
    ok_ = false;
    failure_ = "at offset " + std::to_string(pos_) + " expected \"" +
               std::string(piece.substr(0, 40)) + "\", found \"" +
               std::string(text_.substr(pos_, 40)) + "\"";
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool ok_ = true;
  std::string failure_;
};

FormBuilder Form() {
  FormBuilder b;
  b.Header().Signature();
  return b;
}

std::string Convert(const FormBuilder& b, OutputBuffer& out) {
  ConvertFormBytes(b.Bytes().data(), b.Size(), out, SingleByteCodePage());
  return std::string(out.View());
}

FormBuilder NestedObjects(std::size_t depth) {
  FormBuilder b = Form();
  for (std::size_t i = 0; i < depth; ++i) b.Object("T", "").End();
  for (std::size_t i = 0; i < depth; ++i) b.End();
  return b;
}

FormBuilder NestedLists(std::size_t depth) {
  FormBuilder b = Form();
  b.Object("T", "F").Property("P");
  for (std::size_t i = 0; i < depth; ++i) b.BeginList();
  for (std::size_t i = 0; i < depth; ++i) b.End();
  b.End().End();
  return b;
}

// Each collection's only item holds the next one in its property P; the
// innermost collection is empty.
FormBuilder NestedCollections(std::size_t depth) {
  FormBuilder b = Form();
  b.Object("T", "F");
  for (std::size_t i = 0; i < depth; ++i) {
    b.Property("P").BeginCollection();
    if (i + 1 < depth) b.BeginList();
  }
  b.End();
  for (std::size_t i = 0; i + 1 < depth; ++i) b.End().End();
  b.End().End();
  return b;
}

TEST(DeepNesting, TenThousandObjects) {
  OutputBuffer out;
  Convert(NestedObjects(kDepth), out);
  TextMatcher m(out.View());
  for (std::size_t level = 0; level < kDepth; ++level) {
    m.Blanks(2 * level).Text("object T\r\n");
  }
  for (std::size_t level = kDepth; level-- > 0;) {
    m.Blanks(2 * level).Text("end\r\n");
  }
  EXPECT_TRUE(m.Matched());
}

TEST(DeepNesting, TenThousandLists) {
  OutputBuffer out;
  Convert(NestedLists(kDepth), out);
  // Each list starts on a new line one level deeper than the one holding it;
  // the closing brackets all follow the innermost, empty one.
  TextMatcher m(out.View());
  m.Text("object F: T\r\n  P = (");
  for (std::size_t i = 1; i < kDepth; ++i)
    m.Text("\r\n").Blanks(2 * (i + 1)).Text("(");
  m.Text(std::string(kDepth, ')')).Text("\r\nend\r\n");
  EXPECT_TRUE(m.Matched());
}

TEST(DeepNesting, TenThousandCollections) {
  OutputBuffer out;
  Convert(NestedCollections(kDepth), out);
  // Collection i is the value of a property at level 2i + 1; its item is at
  // level 2i + 2 and the item's property at 2i + 3.
  TextMatcher m(out.View());
  m.Text("object F: T\r\n");
  for (std::size_t i = 0; i + 1 < kDepth; ++i) {
    m.Blanks(4 * i + 2).Text("P = <\r\n").Blanks(4 * i + 4).Text("item\r\n");
  }
  m.Blanks(4 * (kDepth - 1) + 2).Text("P = <>\r\n");
  for (std::size_t i = kDepth - 1; i-- > 0;)
    m.Blanks(4 * i + 4).Text("end>\r\n");
  m.Text("end\r\n");
  EXPECT_TRUE(m.Matched());
}

// A million levels give text far beyond what fits under the limit, which
// ends the conversion long before the input does.
TEST(DeepNesting, MillionLevelsEndAtTheTextLimit) {
  constexpr std::size_t kMillion = 1000000;
  const FormBuilder forms[] = {NestedObjects(kMillion), NestedLists(kMillion),
                               NestedCollections(kMillion)};
  for (const FormBuilder& form : forms) {
    OutputBuffer out(64u << 20);
    ExpectThrow<EStreamError>([&] { Convert(form, out); },
                              kMemoryStreamOutOfMemory);
    EXPECT_GT(out.Length(), (64u << 20) - 256 * 1024);
  }
}

TEST(TextLimit, TextEndingAtTheLimitFitsAndOneByteMoreFails) {
  // The text of this form is "object Form1: TForm1\r\n  Left = 192\r\nend\r\n",
  // 41 bytes.
  FormBuilder b = Form();
  b.Object("TForm1", "Form1").Property("Left").Int16(192).End().End();
  {
    OutputBuffer out(41);
    EXPECT_EQ(Convert(b, out),
              "object Form1: TForm1\r\n  Left = 192\r\nend\r\n");
  }
  OutputBuffer out(40);
  ExpectThrow<EStreamError>([&] { Convert(b, out); }, kMemoryStreamOutOfMemory);
  // The lines written before stay; the "end" line that does not fit is not
  // begun.
  EXPECT_EQ(out.View(), "object Form1: TForm1\r\n  Left = 192\r\n");
}

TEST(TextLimit, LargeBinaryDataBeyondTheLimitFails) {
  FormBuilder b = Form();
  b.Object("T", "A").Property("P").Binary(
      std::vector<std::uint8_t>(1 << 20, 7));
  b.End().End();
  OutputBuffer out(1 << 21);
  ExpectThrow<EStreamError>([&] { Convert(b, out); }, kMemoryStreamOutOfMemory);
}

}  // namespace
}  // namespace vellox::formtext
