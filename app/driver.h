#pragma once

// The tool's work between the command line and the files: argument
// expansion, one progress line per file, exit codes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/streams.h"
#include "platform/platform.h"

namespace vellox {

inline constexpr const char kBanner[] =
    "vellox 1.0.0 - converts binary form files into their text form";
inline constexpr const char kUsage[] = "usage:  vellox file.dfm [file2.dfm ...]";

// Runs the tool over the arguments (the program's name not included) and
// returns the exit code: 0 when an argument matched, 1 after the usage line,
// 2 when nothing matched. Every failure propagates as an exception, which
// ends the run.
int RunTool(const std::vector<std::string>& args, Platform& platform);

// Converts one form file and brings its text file up to date, writing the
// file's progress line. Raises on any failure.
void ConvertFile(Platform& platform, const std::string& name);

// Brings the file name up to date with bytes: leaves it alone, time
// included, and returns false when it holds them already (output then
// holds it open, so that the caller can say so before it is let go); else
// creates it or gives it exactly the bytes, and returns true. Raises what
// opening and writing raise.
bool WriteIfChanged(Platform& platform, const std::string& name,
                    std::string_view bytes,
                    std::unique_ptr<TFileStream>& output);

// True when the text file holds exactly the bytes of form_text. Compares the
// sizes first and reads nothing when they differ; otherwise reads the file
// from its start in passes of at most 4096 bytes and stops at the first pass
// that differs.
bool StreamsMatch(std::string_view form_text, TStream& text_file);

}  // namespace vellox
