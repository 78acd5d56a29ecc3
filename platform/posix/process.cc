#include <signal.h>
#include <unistd.h>

#include <clocale>

#include "platform/process.h"

// Set by the linker at the first byte of the executable's image.
extern "C" char __executable_start;

namespace vellox {

void InitProcess() {
  // A closed pipe must surface as a failed write, reported like any other
  // error, not end the process silently.
  signal(SIGPIPE, SIG_IGN);
  // The file list is ordered by the user's collation.
  std::setlocale(LC_COLLATE, "");
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string ModuleName() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "vellox";
  std::string full(path, static_cast<std::size_t>(n));
  std::size_t slash = full.rfind('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::uintptr_t ModuleLoadAddress() {
  return reinterpret_cast<std::uintptr_t>(&__executable_start);
}

}  // namespace vellox
