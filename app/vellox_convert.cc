// The entry of vellox-convert: the process is readied, and the driver does
// the rest, exit code included.

#include <memory>

#include "app/convert_driver.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  vellox::InitProcess();
  std::unique_ptr<vellox::Platform> platform = vellox::MakePlatform();
  return vellox::RunConvert(vellox::CommandLineArguments(argc, argv),
                            *platform);
}
