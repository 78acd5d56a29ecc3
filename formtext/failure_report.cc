#include "formtext/failure_report.h"

#include <new>

#include "formtext/notation.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/convert.h"

namespace vellox::formtext {

std::string HeaderlessHint(std::string_view input) {
  if (NotationOf(input) != Notation::kHeaderlessBinary) return std::string();
  return "; the file begins with the signature TPF0 without the resource "
         "header that binary forms start with";
}

// Intact forms hold CR LF pairs too, in multi-line captions and picture
// data; only a form that converts once each pair is LF again was damaged
// by a line-end conversion.
std::string LineEndHint(std::string_view input, const CodePage& code_page) {
  if (input.find("\r\n") == std::string_view::npos) {
    return HeaderlessHint(input);
  }
  std::string restored;
  restored.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '\r' || i + 1 == input.size() || input[i + 1] != '\n') {
      restored += input[i];
    }
  }
  // The restored form's own failure only means there is nothing to hint.
  try {
    OutputBuffer text;
    text.Bound(TextBound(restored.size()), kTextPastBound);
    ConvertFormBytes(reinterpret_cast<const std::uint8_t*>(restored.data()),
                     restored.size(), text, code_page);
  } catch (const Exception&) {
    return HeaderlessHint(input);
  } catch (const std::bad_alloc&) {
    return HeaderlessHint(input);
  }
  return "; the file holds CR LF byte pairs, and a line-end conversion (git's "
         "core.autocrlf, an editor) is the commonest way binary forms are "
         "damaged";
}

std::string EitherHint(std::string_view input, const CodePage& code_page) {
  if (!BeginsAsBinary(NotationOf(input))) return std::string();
  return LineEndHint(input, code_page);
}

std::string OneLine(std::string_view message) {
  std::string line;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    line += c == '\r' || c == '\n' ? ' ' : c;
  }
  return line;
}

std::string FailureReport(const Exception& e, const std::string& hint) {
  if (const auto* text = dynamic_cast<const EParserError*>(&e)) {
    return std::to_string(text->Line()) + ":" + std::to_string(text->Column()) +
           ": " + OneLine(text->Message()) + hint;
  }
  return OneLine(e.Message() + hint) + " (" + e.ClassName() + ")";
}

}  // namespace vellox::formtext
