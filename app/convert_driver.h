#pragma once

// The work of vellox-convert between its command line and the files: option
// parsing, the walk of directories, one conversion per form with its own
// error line, and the exit code. Each file is converted whole in memory
// before anything of it is written, so a failure leaves no trace of its
// text in the output and no change to the file.

#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "base/errors.h"
#include "base/streams.h"
#include "formtext/output_buffer.h"
#include "formtext/to_text/strings.h"
#include "platform/platform.h"

namespace vellox {

inline constexpr const char kConvertProgram[] = "vellox-convert";
inline constexpr const char kConvertVersion[] = "vellox-convert 1.0.0";
inline constexpr const char kConvertUsage[] =
    "usage: vellox-convert [OPTION]... [FILE|DIR]...";

// One direction of conversion: what it produces, how it tells an input that
// is already there, and how it converts one that is not.
struct Direction {
  // Whether input already is in the notation this direction produces.
  bool (*is_target)(std::string_view input);
  // Appends input in the produced notation to out, whole, with strings in
  // code_page and spelled as spelling says where it writes text; raises an
  // Exception on input that is damaged.
  void (*convert)(std::string_view input, formtext::OutputBuffer& out,
                  const CodePage& code_page, formtext::Spelling spelling);
  // What is added to the message when the conversion of input failed:
  // empty, or a clause that starts with "; ".
  std::string (*failure_hint)(std::string_view input,
                              const CodePage& code_page);
  // The in-place line of a file left alone, after "NAME: ".
  const char* already_there;
};

// Binary forms to text; text forms are already there.
const Direction& ToText();
// Text forms to binary; binary forms are already there.
const Direction& ToBinary();

// The whole file name into the empty bytes. Raises EFOpenError when it
// cannot be opened, what the reads raise, and EStreamError when it holds
// more than a text buffer can.
void ReadWholeFile(Platform& platform, const std::string& name,
                   formtext::OutputBuffer& bytes);

// The line on standard error for a file that failed with e:
// "vellox-convert: NAME: MESSAGE (CLASS)", or for text that is not the
// notation "vellox-convert: NAME:LINE:COLUMN: MESSAGE". hint is added to the
// message.
std::string FailureLine(const std::string& name, const Exception& e,
                        const std::string& hint = std::string());

// Runs vellox-convert over the arguments (the program's name not included)
// and returns the exit code: 0 when every file was done (and, with --check,
// none is left to convert), 1 when a file failed or --check found one, 2 for
// a usage error. Standard output is flushed before it returns; a reader of
// standard output that went away ends the run at once, with exit code 1 and
// nothing on standard error.
int RunConvert(const std::vector<std::string>& args, Platform& platform);

}  // namespace vellox
