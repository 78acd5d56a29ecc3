#pragma once

// What the programs and the library say of a form that failed: the hints
// added to a message where the bytes show a likely cause, and the report of
// an error on one line.

#include <string>
#include <string_view>

#include "base/code_page.h"
#include "base/errors.h"

namespace vellox::formtext {

// The hint for bytes that begin with the signature TPF0 without the
// resource header before it, which neither direction reads: a clause that
// starts with "; ", or empty for any other bytes.
std::string HeaderlessHint(std::string_view input);

// The hint for a binary form whose conversion to text failed: the clause of
// a line-end conversion when the form holds CR LF pairs and converts once
// each is LF again (in code_page), else HeaderlessHint(input).
std::string LineEndHint(std::string_view input, const CodePage& code_page);

// The hint for a form read in whichever notation it begins as:
// LineEndHint(input, code_page) where it begins as a binary form, else
// none.
std::string EitherHint(std::string_view input, const CodePage& code_page);

// message on one line: a CR LF pair or a lone CR or LF becomes a blank.
std::string OneLine(std::string_view message);

// The error e with hint added to its message, as one line without a line
// end: "LINE:COLUMN: MESSAGE" for text that is not the notation, so that
// editors lead to the spot, else "MESSAGE (CLASS)".
std::string FailureReport(const Exception& e, const std::string& hint);

}  // namespace vellox::formtext
