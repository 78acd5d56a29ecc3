#include "base/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

std::string SystemErrorText(DWORD code) {
  const DWORD flags =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  char text[512];
  DWORD length = ::FormatMessageA(flags, /*source=*/nullptr, code,
                                  /*language=*/0, text, sizeof text,
                                  /*arguments=*/nullptr);
  // The system ends its texts with CR LF; the report supplies its own line
  // end.
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= ' ') {
    --length;
  }
  return std::string(text, length);
}

void RaiseLastWin32Error() {
  const DWORD code = ::GetLastError();
  if (code == ERROR_SUCCESS) throw EWin32Error(kWin32ApiFailed);
  throw EWin32Error(Win32ErrorMessage(code, SystemErrorText(code)));
}

}  // namespace vellox::win32
