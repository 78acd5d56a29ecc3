// The program's entry: the tool runs, and the first error that escapes it is
// reported the platform's way and ends the process with exit code 1.

#include <new>

#include "app/driver.h"
#include "platform/process.h"

namespace {

int ReportError(vellox::Platform& platform, const char* class_name,
                std::uintptr_t offset, const std::string& message) {
  try {
    platform.WriteConsole(vellox::FormatErrorReport(
        class_name, vellox::ModuleName(), offset, message,
        platform.ConsoleLineEnd()));
    platform.FlushConsole();
  } catch (...) {
    // Standard output itself failed: the exit code is all that is left.
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  vellox::InitProcess();
  std::unique_ptr<vellox::Platform> platform = vellox::MakePlatform();
  try {
    int code = vellox::RunTool(vellox::CommandLineArguments(argc, argv),
                               *platform);
    platform->FlushConsole();
    return code;
  } catch (const vellox::Exception& e) {
    auto address = reinterpret_cast<std::uintptr_t>(e.RaiseAddress());
    return ReportError(*platform, e.ClassName(),
                       address - vellox::ModuleLoadAddress(), e.Message());
  } catch (const std::bad_alloc&) {
    return ReportError(*platform, "EOutOfMemory", 0, vellox::kOutOfMemory);
  }
}
