/*
 * Reads a descriptor as a sequential stream and writes text to standard error, both straight
 * through the system calls and both repeating a call that a signal interrupted.
 */
#include <errno.h>
#include <unistd.h>

#include "base/errors.h"
#include "platform/posix/posix_platform.h"

namespace vellox {

namespace {

class DescriptorInputStream final : public TSequentialStream {
 public:
  DescriptorInputStream(int fd, bool owned) : fd_(fd), owned_(owned) {}
  DescriptorInputStream(const DescriptorInputStream&) = delete;
  DescriptorInputStream& operator=(const DescriptorInputStream&) = delete;
  ~DescriptorInputStream() override {
    // Standard input comes in with owned false, so descriptor 0 stays open after its stream is
    // gone.
    if (owned_) close(fd_);
  }

 protected:
  std::size_t ReadNext(void* buffer, std::size_t count) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, count);
      // The 0 that read() gives at the end of the input is passed on as a count, not raised as an
      // error.
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw EReadError(kStreamReadError);
    }
  }

 private:
  const int fd_;
  const bool owned_;
};

}  // namespace

std::unique_ptr<TStream> SequentialInput(int fd, bool owned) {
  return std::make_unique<DescriptorInputStream>(fd, owned);
}

std::unique_ptr<TStream> PosixPlatform::OpenStandardInput() {
  return SequentialInput(0, /*owned=*/false);
}

void PosixPlatform::WriteStandardError(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t n = write(2, data, size);
    if (n < 0 && errno == EINTR) continue;
    // Other failures end the loop silently and drop the rest of the text.
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace vellox
