#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

namespace {

// Renames the file open as held to name, through the handle, which needs
// DELETE access; false when the system refuses.
bool RenameHeld(HANDLE held, const std::string& name, bool replace) {
  // The rename takes a full wide path.
  wchar_t wide[MAX_PATH];
  const int wide_size = ::MultiByteToWideChar(CP_ACP, /*flags=*/0, name.c_str(),
                                              /*size=*/-1, wide, MAX_PATH);
  if (wide_size == 0) return false;
  std::wstring full(MAX_PATH, L'\0');
  const DWORD full_size =
      ::GetFullPathNameW(wide, MAX_PATH, full.data(), /*file_part=*/nullptr);
  if (full_size == 0 || full_size >= MAX_PATH) return false;
  full.resize(full_size);
  const std::size_t name_bytes = full.size() * sizeof(wchar_t);
  std::vector<char> block(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(full.begin(), full.end(), info->FileName);
  return ::SetFileInformationByHandle(held, FileRenameInfo, info,
                                      static_cast<DWORD>(block.size())) != 0;
}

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
    TakeAttributesOf(name);
    output.reset();
    const DWORD flags = MOVEFILE_REPLACE_EXISTING;
    if (!::MoveFileExA(path_, name.c_str(), flags)) RaiseLastWin32Error();
    moved_ = true;
  }

  // Puts the written file in the place of output's file without letting go
  // of it: a file that is open cannot be replaced, and closing it first
  // would let another program save it in between, a save the move would
  // then overwrite. So the held file is renamed aside, onto a temporary
  // file beside it, through its own handle; the written file takes the
  // name, which is free for that instant only; and the held file is
  // deleted as its handle closes. When the move fails, the held file gets
  // its name back.
  void TakePlaceOfHeld(std::unique_ptr<TFileStream>& output,
                       std::size_t directory_end) {
    const std::string name = output->FileName();
    const HANDLE held = HandleOf(*output);
    TakeAttributesOf(name);
    TempBeside aside;
    if (!aside.Make(name, directory_end) ||
        !RenameHeld(held, aside.path_, /*replace=*/true)) {
      throw EFCreateError(CannotReplaceFile(name));
    }
    // The held file now bears the aside name; it is not deleted by name.
    aside.moved_ = true;
    const DWORD flags = 0;  // The name is free: nothing is replaced.
    if (!::MoveFileExA(path_, name.c_str(), flags)) {
      const DWORD error = ::GetLastError();
      RenameHeld(held, name, /*replace=*/false);
      ::SetLastError(error);
      RaiseLastWin32Error();
    }
    moved_ = true;
    FILE_DISPOSITION_INFO dispose;
    dispose.DeleteFile = TRUE;
    ::SetFileInformationByHandle(held, FileDispositionInfo, &dispose,
                                 sizeof dispose);
    output.reset();
  }

 private:
  void TakeAttributesOf(const std::string& name) {
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      ::SetFileAttributesA(path_, attributes);
    }
  }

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
  temp.TakePlaceOfHeld(output, DirectoryEnd(name));
}

}  // namespace vellox::win32
