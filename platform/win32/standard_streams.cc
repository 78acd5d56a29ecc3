#include <algorithm>

#include "base/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

// ReadFile and WriteFile on the standard handles move bytes exactly: there
// is no text mode below the C runtime, so no CR LF is made or taken away.

namespace {

class HandleInputStream final : public TSequentialStream {
 public:
  HandleInputStream(HANDLE handle, FileHandle owned)
      : handle_(handle), owned_(std::move(owned)) {}

 protected:
  std::size_t ReadNext(void* buffer, std::size_t count) override {
    if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) return 0;
    DWORD got = 0;
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(count, 0x40000000));
    if (!::ReadFile(handle_, buffer, chunk, &got, /*overlapped=*/nullptr)) {
      // The writer of a pipe that closed its end has ended the input.
      if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
      throw EReadError(kStreamReadError);
    }
    return got;
  }

 private:
  const HANDLE handle_;
  FileHandle owned_;
};

}  // namespace

std::unique_ptr<TStream> SequentialInput(HANDLE handle, FileHandle owned) {
  return std::make_unique<HandleInputStream>(handle, std::move(owned));
}

std::unique_ptr<TStream> Win32Platform::OpenStandardInput() {
  // A process started without standard input reads nothing.
  return SequentialInput(::GetStdHandle(STD_INPUT_HANDLE), FileHandle());
}

void Win32Platform::WriteStandardError(std::string_view text) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    DWORD put = 0;
    if (!::WriteFile(error, data, static_cast<DWORD>(size), &put,
                     /*overlapped=*/nullptr) ||
        put == 0) {
      return;
    }
    data += put;
    size -= put;
  }
}

}  // namespace vellox::win32
