#include <algorithm>

#include "platform/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

void Win32Platform::RewriteOutput(std::unique_ptr<TFileStream>& output,
                                  const char* data, std::size_t size) {
  const std::string name = output->FileName();
  std::string dir = name.substr(0, DirectoryEnd(name));
  // "C:" alone is the current directory of drive C, which GetTempFileNameA
  // would read as the drive's root once it adds its backslash.
  if (dir.empty() || dir.back() == ':') dir += '.';
  char temp[MAX_PATH];
  if (!::GetTempFileNameA(dir.c_str(), "vlx", /*unique=*/0, temp)) {
    // No file can be made beside it: in place, as before.
    output->SetSize(0);
    output->WriteBuffer(data, size);
    return;
  }
  struct DeleteUnlessMoved {
    const char* path;
    bool moved = false;
    ~DeleteUnlessMoved() {
      if (!moved) ::DeleteFileA(path);
    }
  } guard{temp};

  {
    const DWORD access = GENERIC_WRITE;
    const DWORD share = 0;
    FileHandle handle(::CreateFileA(temp, access, share, /*security=*/nullptr,
                                    TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    /*template_file=*/nullptr));
    if (!handle.IsValid()) throw EWriteError(kStreamWriteError);
    while (size > 0) {
      const DWORD chunk =
          static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000));
      DWORD put = 0;
      if (!::WriteFile(handle.Get(), data, chunk, &put,
                       /*overlapped=*/nullptr) ||
          put == 0) {
        throw EWriteError(kStreamWriteError);
      }
      data += put;
      size -= put;
    }
  }
  // The replaced file's attributes (hidden, archive, ...) carry over.
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    ::SetFileAttributesA(temp, attributes);
  }
  // Our own handle holds the text file without sharing, which would make
  // the move fail.
  output.reset();
  const DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (!::MoveFileExA(temp, name.c_str(), flags)) RaiseLastWin32Error();
  guard.moved = true;
}

}  // namespace vellox::win32
