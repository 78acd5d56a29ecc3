/*
 * Reads descriptor 0 as a sequential stream and writes error text straight to descriptor 2, with
 * no buffer in between.
 */
#include <errno.h>
#include <unistd.h>

#include "base/errors.h"
#include "platform/posix/posix_platform.h"

namespace vellox {

namespace {

// Descriptor 0, which may be a pipe, a terminal or a file.
class StandardInputStream final : public TSequentialStream {
 protected:
  std::size_t ReadNext(void* buffer, std::size_t count) override {
    for (;;) {
      const ssize_t n = read(0, buffer, count);
      // Zero is the end of input; a pipe or terminal may give fewer bytes than asked.
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw EReadError(kStreamReadError);
    }
  }
};

}  // namespace

std::unique_ptr<TStream> PosixPlatform::OpenStandardInput() {
  return std::make_unique<StandardInputStream>();
}

void PosixPlatform::WriteStandardError(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t n = write(2, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A failure here has nowhere left to be reported, so the rest of the text is dropped.
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace vellox
