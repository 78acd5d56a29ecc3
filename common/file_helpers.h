#pragma once

// Small file routines that know nothing about forms.

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vellox {

// path without one trailing '\', unless it is shorter than 2 characters or
// the '\' follows a ':' (a drive's root keeps it).
std::string StripTrailingBackslash(std::string path);

// The attributes of the named entry, or kInvalidFileAttributes, asked with
// critical-error dialogs suppressed; the error mode in force before is
// restored on every path. Never raises.
std::uint32_t QueryFileAttributes(Platform& platform, const std::string& name);

// True when name is an existing entry that is not a directory, whatever its
// other attributes. Never raises.
bool IsExistingFile(Platform& platform, const std::string& name);

}  // namespace vellox
