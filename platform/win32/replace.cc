#include <algorithm>

#include "base/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

namespace {

// A temporary file beside a file, deleted again unless it took the file's
// place.
class TempBeside {
 public:
  TempBeside() = default;
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;
  ~TempBeside() {
    if (made_ && !moved_) ::DeleteFileA(path_);
  }

  // Makes the file in the directory of name; false when the directory takes
  // no new file.
  bool Make(const std::string& name, std::size_t directory_end) {
    std::string dir = name.substr(0, directory_end);
    // "C:" alone is the current directory of drive C, which GetTempFileNameA
    // would read as the drive's root once it adds its backslash.
    if (dir.empty() || dir.back() == ':') dir += '.';
    made_ = ::GetTempFileNameA(dir.c_str(), "vlx", /*unique=*/0, path_) != 0;
    return made_;
  }

  void Write(const char* data, std::size_t size) {
    const DWORD access = GENERIC_WRITE;
    const DWORD share = 0;
    FileHandle handle(::CreateFileA(path_, access, share, /*security=*/nullptr,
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

  // Moves the written file over name, whose attributes (hidden, archive,
  // read-only, ...) it takes over. output holds name without sharing, which
  // would make the move fail, so it is closed first.
  void MoveOver(std::unique_ptr<TFileStream>& output) {
    const std::string name = output->FileName();
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      ::SetFileAttributesA(path_, attributes);
    }
    output.reset();
    const DWORD flags = MOVEFILE_REPLACE_EXISTING;
    if (!::MoveFileExA(path_, name.c_str(), flags)) RaiseLastWin32Error();
    moved_ = true;
  }

 private:
  char path_[MAX_PATH] = {};
  bool made_ = false;
  bool moved_ = false;
};

}  // namespace

void Win32Platform::RewriteOutput(std::unique_ptr<TFileStream>& output,
                                  const char* data, std::size_t size) {
  TempBeside temp;
  if (!temp.Make(output->FileName(), DirectoryEnd(output->FileName()))) {
    // No file can be made beside it: in place, as before.
    output->SetSize(0);
    output->WriteBuffer(data, size);
    return;
  }
  temp.Write(data, size);
  temp.MoveOver(output);
}

void Win32Platform::ReplaceFile(std::unique_ptr<TFileStream>& output,
                                const char* data, std::size_t size) {
  const std::string& name = output->FileName();
  // A move over a link would put the file in the link's place instead of
  // changing what it leads to.
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  TempBeside temp;
  if ((attributes != INVALID_FILE_ATTRIBUTES &&
       (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) ||
      !temp.Make(name, DirectoryEnd(name))) {
    throw EFCreateError(CannotReplaceFile(name));
  }
  temp.Write(data, size);
  temp.MoveOver(output);
}

}  // namespace vellox::win32
