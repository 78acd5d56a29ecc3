#pragma once

// What the program's entry needs of the process it runs in.

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"

namespace vellox {

// Readies the process before anything is written: console byte mode, the
// collation locale of the file list, writes to a closed pipe failing instead
// of ending the process.
void InitProcess();

// The command-line arguments after the program's own name, as the system
// splits them.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The program file's name without its directory.
std::string ModuleName();

// Where the executable's image begins in memory.
std::uintptr_t ModuleLoadAddress();

// "Exception %s in module %s at %p.\n%s%s", then line_end: the class, the
// module, the raise address relative to the load address as 8 upper-case hex
// digits, a single LF, the message, and "." when the message is not empty
// and does not end in one.
std::string FormatErrorReport(const char* class_name, const std::string& module,
                              std::uintptr_t offset, const std::string& message,
                              std::string_view line_end);

}  // namespace vellox
