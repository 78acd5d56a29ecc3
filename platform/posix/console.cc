/*
 * Sends console text to descriptor 1, directly for a terminal and through a 64 KiB buffer
 * otherwise. Both ways end in WriteOut, which turns a failed write into EInOutError. Buffered text
 * goes out only when the next text would overfill the buffer or FlushConsole is called.
 */
#include <errno.h>
#include <unistd.h>

#include "base/errors.h"
#include "platform/posix/posix_platform.h"

namespace vellox {

namespace {
constexpr std::size_t kConsoleBufferSize = 64 * 1024;

std::string ConsoleErrorMessage(int code) {
  switch (code) {
    case ENOSPC:
      return kDiskFull;
    case EACCES:
      return kFileAccessDenied;
    default:
      return IoErrorMessage(code);
  }
}
}  // namespace

PosixPlatform::PosixPlatform()
    : console_is_terminal_(isatty(1) == 1), code_page_(LocaleCodePage()) {
  if (!console_is_terminal_) console_buffer_.reserve(kConsoleBufferSize);
}

// Does not flush, so FlushConsole must run before this or buffered text is lost.
PosixPlatform::~PosixPlatform() = default;

void PosixPlatform::WriteOut(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(1, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in for it.
      int code = n < 0 ? errno : EIO;
      if (code == EPIPE) console_reader_gone_ = true;
      throw EInOutError(ConsoleErrorMessage(code));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void PosixPlatform::WriteConsole(std::string_view text) {
  if (console_is_terminal_) {
    WriteOut(text.data(), text.size());
    return;
  }
  // Flushing first keeps the order: 65,000 bytes held plus 1,000 new exceed 65,536, so the held
  // ones leave first.
  if (console_buffer_.size() + text.size() > kConsoleBufferSize) {
    FlushConsole();
  }
  if (text.size() >= kConsoleBufferSize) {
    WriteOut(text.data(), text.size());
  } else {
    console_buffer_.append(text);
  }
}

void PosixPlatform::FlushConsole() {
  // The buffer is emptied on failure too, so the error report that follows a
  // failed flush does not write the same bytes again.
  struct ClearOnExit {
    std::string& buffer;
    ~ClearOnExit() { buffer.clear(); }
  } clear{console_buffer_};
  WriteOut(console_buffer_.data(), console_buffer_.size());
}

}  // namespace vellox
