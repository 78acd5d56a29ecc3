#include "base/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

// ReadFile and WriteFile on the standard handles move bytes exactly: there
// is no text mode below the C runtime, so no CR LF is made or taken away.

std::string Win32Platform::ReadStandardInput() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string bytes;
  // A process started without standard input reads nothing.
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return bytes;
  char block[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(input, block, sizeof block, &got, /*overlapped=*/nullptr)) {
      // The writer of a pipe that closed its end has ended the input.
      if (::GetLastError() == ERROR_BROKEN_PIPE) return bytes;
      throw EReadError(kStreamReadError);
    }
    if (got == 0) return bytes;
    // The same limit as the memory stream's, so that standard input fails as
    // a file of that size would.
    if (got > TMemoryStream::kDefaultLimit - bytes.size()) {
      throw EStreamError(kMemoryStreamOutOfMemory);
    }
    bytes.append(block, got);
  }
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
