#pragma once

// What every fuzz target demands of one conversion: the text of a whole form
// or one of the failures the form notation defines, and the same outcome
// each time the same bytes are converted, whether they come from memory or
// through a stream. Anything else aborts, which the fuzzer reports.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "base/errors.h"
#include "base/streams.h"
#include "formtext/merge/form_tree.h"
#include "formtext/output_buffer.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"

namespace vellox::fuzz {

// Small enough that the quadratic indentation of deep nesting cannot reach
// the fuzzer's memory limit, large enough that real forms fit.
inline constexpr std::size_t kTextLimit = 64u << 20;

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "vellox fuzz check failed: %s %.*s\n", what,
               static_cast<int>(detail.size() > 200 ? 200 : detail.size()),
               detail.data());
  std::abort();
}

// The outcome of one conversion: the text, or the failure's class and
// message.
struct Outcome {
  bool ok = false;
  std::string text;
  std::string failure;
};

inline bool IsDefinedFailure(const Exception& e) {
  const std::string_view cls = e.ClassName();
  const std::string& msg = e.Message();
  if (cls == "EInvalidImage") return msg == kInvalidStreamFormat;
  if (cls == "EReadError") {
    return msg == kStreamReadError || msg == kInvalidStreamFormat ||
           msg == kInvalidPropertyValue;
  }
  if (cls == "EStreamError") return msg == kMemoryStreamOutOfMemory;
  return false;
}

template <typename Fn>
Outcome Run(Fn&& convert) {
  Outcome o;
  formtext::OutputBuffer text(kTextLimit);
  try {
    convert(text);
    o.ok = true;
    o.text.assign(text.Data(), text.Length());
  } catch (const Exception& e) {
    if (!IsDefinedFailure(e)) {
      Fail("undefined failure", std::string(e.ClassName()) + ": " + e.Message());
    }
    o.failure = std::string(e.ClassName()) + ": " + e.Message();
  }
  // Any other exception leaves the target and aborts the fuzzer.
  return o;
}

// An outline as one string, for comparing two compiles' outlines.
inline std::string OutlineText(
    const std::vector<formtext::SourceEntry>& outline) {
  std::string s;
  for (const formtext::SourceEntry& e : outline) {
    s += " " + std::to_string(static_cast<int>(e.part)) + "," +
         std::to_string(e.depth) + "," + std::to_string(e.span.begin) + "," +
         std::to_string(e.span.end) + "," + std::to_string(e.span.first_line) +
         "," + std::to_string(e.span.last_line);
  }
  return s;
}

// The binary form text compiles to; false when text is not the notation.
// Any failure but the parser's own and the memory limit is a bug.
inline bool Compile(std::string_view text, std::string& form) {
  formtext::OutputBuffer out(kTextLimit);
  try {
    formtext::CompileFormText(reinterpret_cast<const std::uint8_t*>(text.data()),
                              text.size(), out);
  } catch (const EParserError& e) {
    if (e.Message().empty() || e.Line() == 0 || e.Column() == 0) {
      Fail("parser error without message or position", e.Message());
    }
    return false;
  } catch (const EStreamError& e) {
    if (e.Message() != kMemoryStreamOutOfMemory) Fail("undefined failure");
    return false;
  }
  form.assign(out.Data(), out.Length());
  return true;
}

// The text of a form the compiler wrote: the reader must take it.
inline std::string TextOfCompiled(const std::string& form,
                                  const CodePage& code_page) {
  formtext::OutputBuffer text(kTextLimit);
  try {
    formtext::ConvertFormBytes(reinterpret_cast<const std::uint8_t*>(form.data()),
                               form.size(), text, code_page);
  } catch (const Exception& e) {
    Fail("a compiled form does not convert",
         std::string(e.ClassName()) + ": " + e.Message());
  }
  return std::string(text.View());
}

// text was written for a form the compiler wrote, so its names are names
// and its numbers are number texts: it must compile, to a form whose text
// is text again, byte for byte.
inline void CheckWrittenTextRoundTrip(const std::string& text,
                                      const CodePage& code_page) {
  std::string form;
  if (!Compile(text, form)) Fail("a written text does not compile", text);
  if (TextOfCompiled(form, code_page) != text) {
    Fail("text to binary to text differs", text);
  }
}

// The text of a form that the reader took. When it compiles (names that
// are not names, such as "a b", make a text that does not), the form
// compiled gives a text that compiles back to itself. The first text may
// differ from that one where the notation cannot tell values apart (an
// identifier TRUE reads as the constant True).
inline void CheckReadTextRoundTrip(const std::string& text,
                                   const CodePage& code_page) {
  std::string form;
  if (text.size() > kTextLimit / 4 || !Compile(text, form)) return;
  CheckWrittenTextRoundTrip(TextOfCompiled(form, code_page), code_page);
}

// The form in data, whose text is text, spelled in UTF-8: the byte-order
// mark and the same lines, since strings split at the same places and
// nothing spelled again holds a line end.
inline void CheckUtf8Spelling(const std::uint8_t* data, std::size_t size,
                              const std::string& text,
                              const CodePage& code_page) {
  if (text.size() > kTextLimit / 4) return;
  formtext::OutputBuffer utf8(kTextLimit);
  try {
    formtext::ConvertFormBytes(data, size, utf8, code_page,
                               formtext::Spelling::kUtf8);
  } catch (const Exception& e) {
    Fail("a form converts but not in UTF-8",
         std::string(e.ClassName()) + ": " + e.Message());
  }
  const std::string_view spelled = utf8.View();
  auto lines = [](std::string_view t) {
    std::size_t n = 0;
    for (std::size_t at = t.find("\r\n"); at != std::string_view::npos;
         at = t.find("\r\n", at + 2)) {
      ++n;
    }
    return n;
  };
  if (spelled.substr(0, 3) != "\xEF\xBB\xBF" || lines(spelled) != lines(text)) {
    Fail("the UTF-8 text does not have the lines of the text");
  }
}

// Converts data twice, from memory and through a stream, checks both
// outcomes and returns the first.
// The merge's tree reader knows the layout of every value a second time, to
// skip it: it must take the bytes the conversion takes and fail where the
// conversion fails, with the same error. Only a text too large to hold is
// the conversion's alone, since the tree writes no text.
inline void CheckTreeReadsAsTheConversion(const std::uint8_t* data,
                                          std::size_t size,
                                          const Outcome& conversion) {
  if (!conversion.ok &&
      conversion.failure.find(kMemoryStreamOutOfMemory) != std::string::npos) {
    return;
  }
  Outcome tree;
  try {
    formtext::ReadFormTree(data, size);
    tree.ok = true;
  } catch (const Exception& e) {
    tree.failure = std::string(e.ClassName()) + ": " + e.Message();
  }
  if (tree.ok != conversion.ok || tree.failure != conversion.failure) {
    Fail("the tree reader and the conversion differ",
         conversion.failure + " / " + tree.failure);
  }
}

inline Outcome ConvertAndCheck(const std::uint8_t* data, std::size_t size,
                               const CodePage& code_page) {
  Outcome first = Run([&](formtext::OutputBuffer& text) {
    formtext::ConvertFormBytes(data, size, text, code_page);
  });
  Outcome second = Run([&](formtext::OutputBuffer& text) {
    TMemoryStream input;
    if (size > 0) input.WriteBuffer(data, size);
    input.SetPosition(0);
    formtext::ConvertFormResource(input, text, code_page);
  });
  if (first.ok) {
    static constexpr std::string_view kEnd = "end\r\n";
    if (first.text.size() < kEnd.size() ||
        first.text.compare(first.text.size() - kEnd.size(), kEnd.size(),
                           kEnd) != 0) {
      Fail("text does not end with end CR LF");
    }
  }
  if (first.ok != second.ok || first.text != second.text ||
      first.failure != second.failure) {
    Fail("two conversions differ", first.failure + " / " + second.failure);
  }
  CheckTreeReadsAsTheConversion(data, size, first);
  if (first.ok) {
    CheckReadTextRoundTrip(first.text, code_page);
    CheckUtf8Spelling(data, size, first.text, code_page);
  }
  return first;
}

}  // namespace vellox::fuzz
