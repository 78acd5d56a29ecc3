#include <algorithm>

#include "base/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

namespace {

[[noreturn]] void RaiseOutputError(DWORD code) {
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
    throw EInOutError(kDiskFull);
  }
  if (code == ERROR_ACCESS_DENIED) throw EInOutError(kFileAccessDenied);
  throw EInOutError(IoErrorMessage(static_cast<int>(code)));
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode;
  return ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode);
}

}  // namespace

Console::Console()
    : output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      is_console_(IsConsoleHandle(output_)) {
  if (!is_console_) buffer_.reserve(kBufferSize);
}

Console::~Console() {
  if (!buffer_.empty()) WriteQuietly(buffer_.data(), buffer_.size());
}

void Console::Write(std::string_view text) {
  if (is_console_) {
    WriteThrough(text.data(), text.size());
    return;
  }
  if (text.size() > kBufferSize - buffer_.size()) {
    Flush();
    // A block at least as large as the buffer gains nothing from a copy.
    if (text.size() >= kBufferSize) {
      WriteThrough(text.data(), text.size());
      return;
    }
  }
  buffer_.append(text);
}

void Console::Flush() {
  if (buffer_.empty()) return;
  // The buffer is emptied first so that a failed write is not tried again by
  // the destructor after its report.
  std::string pending;
  pending.swap(buffer_);
  buffer_.reserve(kBufferSize);
  WriteThrough(pending.data(), pending.size());
}

void Console::WriteThrough(const char* bytes, std::size_t count) {
  while (count > 0) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(count, 0x10000000));
    DWORD written = 0;
    if (!::WriteFile(output_, bytes, chunk, &written, /*overlapped=*/nullptr)) {
      const DWORD code = ::GetLastError();
      // A pipe whose reading end was closed answers with one of these
      // (Wine passes on the last).
      if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ||
          code == ERROR_PIPE_NOT_CONNECTED) {
        reader_gone_ = true;
      }
      RaiseOutputError(code);
    }
    // A file that takes fewer bytes than offered has run out of space.
    if (written == 0) RaiseOutputError(ERROR_DISK_FULL);
    bytes += written;
    count -= written;
  }
}

bool Console::WriteQuietly(const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!::WriteFile(output_, bytes, static_cast<DWORD>(count), &written,
                     /*overlapped=*/nullptr) ||
        written == 0) {
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

void Win32Platform::WriteConsole(std::string_view text) {
  console_.Write(text);
}

void Win32Platform::FlushConsole() { console_.Flush(); }

}  // namespace vellox::win32
