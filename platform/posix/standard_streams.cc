#include <errno.h>
#include <unistd.h>

#include "base/errors.h"
#include "platform/posix/posix_platform.h"

namespace vellox {

std::string PosixPlatform::ReadStandardInput() {
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    ssize_t n = read(0, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(kStreamReadError);
    if (n == 0) return bytes;
    // The same limit as the memory stream's, so that standard input fails as
    // a file of that size would.
    if (static_cast<std::size_t>(n) >
        TMemoryStream::kDefaultLimit - bytes.size()) {
      throw EStreamError(kMemoryStreamOutOfMemory);
    }
    bytes.append(block, static_cast<std::size_t>(n));
  }
}

void PosixPlatform::WriteStandardError(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t n = write(2, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace vellox
