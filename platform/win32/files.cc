/*
 * Opens files by name and wraps their Win32 handles in streams. The openers pass their own access,
 * share mode and disposition to one CreateFileA helper, throw when the handle is invalid, and
 * otherwise move it into the stream, which then owns it. How a stream reports failure depends on
 * the operation: reading and resizing throw, writing returns 0, and seeking and asking for the
 * size return -1.
 */
#include <algorithm>

#include "base/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

namespace {

class Win32FileStream final : public TFileStream {
 public:
  Win32FileStream(std::string name, FileHandle handle)
      : TFileStream(std::move(name)), handle_(std::move(handle)) {}
  HANDLE Handle() const { return handle_.Get(); }

  std::size_t Read(void* buffer, std::size_t count) override {
    DWORD got = 0;
    if (!::ReadFile(handle_.Get(), buffer, Chunk(count), &got,
                    /*overlapped=*/nullptr)) {
      throw EReadError(kStreamReadError);
    }
    return got;
  }

  std::size_t Write(const void* buffer, std::size_t count) override {
    DWORD put = 0;
    if (!::WriteFile(handle_.Get(), buffer, Chunk(count), &put,
                     /*overlapped=*/nullptr)) {
      return 0;
    }
    return put;
  }

  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    DWORD method = FILE_BEGIN;
    if (origin == SeekOrigin::kCurrent) method = FILE_CURRENT;
    if (origin == SeekOrigin::kEnd) method = FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(handle_.Get(), distance, &position, method)) {
      return -1;
    }
    return position.QuadPart;
  }

  std::int64_t Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_.Get(), &size)) return -1;
    return size.QuadPart;
  }

  void SetSize(std::int64_t size) override {
    const std::int64_t position = Seek(0, SeekOrigin::kCurrent);
    // The file ends where the file pointer stands when SetEndOfFile is
    // called.
    LARGE_INTEGER end;
    end.QuadPart = size;
    if (!::SetFilePointerEx(handle_.Get(), end, /*new_position=*/nullptr,
                            FILE_BEGIN) ||
        !::SetEndOfFile(handle_.Get())) {
      RaiseLastWin32Error();
    }
    // The pointer now stands at the new end. Cutting 100 bytes to 40 puts a pointer that was at 10
    // back to 10, while one that was at 70 stays at 40. It also stays at the end when the old
    // position could not be read.
    if (position >= 0 && position < size) SetPosition(position);
  }

 private:
  // ReadFile and WriteFile take a 32-bit count; the TStream loops deliver
  // the rest.
  static DWORD Chunk(std::size_t count) {
    // The limit comes before the cast, which would otherwise drop high bits: a count of
    // 0x100000000 would become 0, and a read of 0 bytes looks like the end of the file.
    return static_cast<DWORD>(std::min<std::size_t>(count, 0x40000000));
  }

  FileHandle handle_;
};

FileHandle OpenHandle(const std::string& name, DWORD access, DWORD share,
                      DWORD disposition) {
  const DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  return FileHandle(::CreateFileA(name.c_str(), access, share,
                                  /*security=*/nullptr, disposition, attributes,
                                  /*template_file=*/nullptr));
}

}  // namespace

std::unique_ptr<TFileStream> Win32Platform::OpenInput(const std::string& name) {
  const DWORD access = GENERIC_READ;
  const DWORD share = FILE_SHARE_READ;  // Readers welcome, writers refused.
  FileHandle handle = OpenHandle(name, access, share, OPEN_EXISTING);
  if (!handle.IsValid()) throw EFOpenError(CannotOpenFile(name));
  return std::make_unique<Win32FileStream>(name, std::move(handle));
}

std::unique_ptr<TStream> Win32Platform::OpenNamedInput(
    const std::string& name) {
  // Pipes are written while they are read, so writers are welcome here.
  FileHandle handle = OpenHandle(name, GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 OPEN_EXISTING);
  if (!handle.IsValid()) throw EFOpenError(CannotOpenFile(name));
  // A disk file is opened anew through OpenInput to get its stricter sharing, so this can still
  // throw when another program has the file open for writing.
  if (::GetFileType(handle.Get()) == FILE_TYPE_DISK) {
    handle = FileHandle();
    return OpenInput(name);
  }
  // Taken before the call, since arguments have no fixed order of evaluation and the handle might
  // already be moved from.
  const HANDLE read = handle.Get();
  return SequentialInput(read, std::move(handle));
}

// The cast is unchecked: stream must be one made by the openers here.
HANDLE HandleOf(TFileStream& stream) {
  return static_cast<Win32FileStream&>(stream).Handle();
}

std::unique_ptr<TFileStream> Win32Platform::OpenOutput(
    const std::string& name) {
  // DELETE lets ReplaceFile rename the file aside while it is held.
  const DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
  const DWORD share = 0;  // Nobody else may open the file meanwhile.
  FileHandle handle = OpenHandle(name, access, share, OPEN_EXISTING);
  if (!handle.IsValid()) throw EFOpenError(CannotOpenFile(name));
  return std::make_unique<Win32FileStream>(name, std::move(handle));
}

std::unique_ptr<TFileStream> Win32Platform::CreateOutput(
    const std::string& name) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  const DWORD share = 0;
  // CREATE_ALWAYS empties an existing file at once, whereas OpenOutput keeps the content and fails
  // when the file is missing.
  FileHandle handle = OpenHandle(name, access, share, CREATE_ALWAYS);
  if (!handle.IsValid()) throw EFCreateError(CannotCreateFile(name));
  return std::make_unique<Win32FileStream>(name, std::move(handle));
}

}  // namespace vellox::win32
