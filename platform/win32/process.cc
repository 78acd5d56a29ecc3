#include "platform/process.h"

#include "platform/win32/win32_platform.h"

// The command line reaches main() split by the C runtime's startup code
// under the system's quoting rules. Wildcards stay as typed: the tool expands
// them itself, in its own order.
extern "C" {
int _dowildcard = 0;
}

namespace vellox {

void InitProcess() {
  // Nothing to ready on Windows: console output goes straight to the handle
  // with WriteFile, so there is no text mode to switch off; a write to a
  // closed pipe fails with an error code instead of a signal; and the file
  // list asks CompareStringA for the user's locale on every comparison.
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::string ModuleName() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(
        /*module=*/nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    // A full buffer means the name was cut short.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // A '\\' byte may be the second byte of a double-byte character.
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<BYTE>(path[i]);
    if (::IsDBCSLeadByteEx(CP_ACP, byte) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '\\' || path[i] == '/' || path[i] == ':') {
      start = i + 1;
    }
  }
  return path.substr(start);
}

std::uintptr_t ModuleLoadAddress() {
  return reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(/*name=*/nullptr));
}

}  // namespace vellox
