// Deep nesting and the size limit of the text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/streams.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/convert.h"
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

TEST(TextBound, SixteenMebibytesAndSixtyFourBytesAByteUpToTheLimit) {
  const struct {
    std::size_t form_size;
    std::size_t bound;
  } cases[] = {
      {0, 16u << 20},
      {1000, (16u << 20) + 64000},
      // The largest form below the cap, and the first at it.
      {33292287, 2147483584},
      {33292288, OutputBuffer::kDefaultLimit},
      {static_cast<std::size_t>(-1), OutputBuffer::kDefaultLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form_size);
    EXPECT_EQ(TextBound(c.form_size), c.bound);
  }
}

// 3,000 nested objects take 5 bytes each and some 15 KB in all, a bound of
// about 17.7 MB. Their text is 18,039,000 bytes: the 10 bytes of
// "object T" and 5 of "end" with their CR LF, and 4k blanks, at each level
// k from 0 to 2,999. Past the bound it is only counted; it is made in full
// when it fits the limit, and fails at it without being kept.
TEST(TextBound, TextPastTheBoundIsMadeInFullOnlyWhenItFitsTheLimit) {
  constexpr std::size_t kLevels = 3000;
  constexpr std::size_t kText = 18039000;
  const FormBuilder form = NestedObjects(kLevels);
  ASSERT_LT(TextBound(form.Size()), kText);
  auto convert = [&form](OutputBuffer& out) {
    TMemoryStream input;
    input.WriteBuffer(form.Bytes().data(), form.Size());
    input.SetPosition(0);
    ConvertFormResource(input, out, SingleByteCodePage());
  };
  {
    OutputBuffer out(kText);
    convert(out);
    EXPECT_FALSE(out.Dropped());
    TextMatcher m(out.View());
    for (std::size_t level = 0; level < kLevels; ++level) {
      m.Blanks(2 * level).Text("object T\r\n");
    }
    for (std::size_t level = kLevels; level-- > 0;) {
      m.Blanks(2 * level).Text("end\r\n");
    }
    EXPECT_TRUE(m.Matched());
  }
  OutputBuffer out(kText - 1);
  ExpectThrow<EStreamError>([&] { convert(out); }, kMemoryStreamOutOfMemory);
  EXPECT_TRUE(out.Dropped());
}

}  // namespace
}  // namespace vellox::formtext
