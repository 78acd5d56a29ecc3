#pragma once

// The Win32 side of the platform layer. Only the files of this folder include
// this header, so <windows.h> never reaches the rest of the tool.

#include <windows.h>

// <windows.h> maps these names onto their A/W variants; Platform uses them as
// method names of its own.
#undef GetFileAttributes
#undef ReplaceFile
#undef WriteConsole

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vellox::win32 {

// Owns one handle and gives it back to the system with Close on destruction.
template <typename Close>
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  bool IsValid() const {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }
  HANDLE Get() const { return handle_; }

 private:
  void Reset() {
    if (IsValid()) Close()(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct CloseFileHandle {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
struct CloseSearchHandle {
  void operator()(HANDLE handle) const { ::FindClose(handle); }
};
using FileHandle = ScopedHandle<CloseFileHandle>;
using SearchHandle = ScopedHandle<CloseSearchHandle>;

// A handle read to its end, which may be a pipe, a console or a device:
// standard input (a null or invalid one reads nothing), or a file of such a
// kind that the user named, which owned holds and the stream closes.
std::unique_ptr<TStream> SequentialInput(HANDLE handle, FileHandle owned);

// The handle of a stream the platform opened.
HANDLE HandleOf(TFileStream& stream);

// The system's text for an error code, without the line end FormatMessageA
// puts after it; empty when the system has none.
std::string SystemErrorText(DWORD code);

// The EWin32Error of a failed call, from GetLastError(): "Win32 Error.  Code:
// %d.\n%s", or "A Win32 API function failed" when the system set no code.
[[noreturn]] void RaiseLastWin32Error();

// The ANSI code page (CP_ACP), read once when the platform starts.
class Win32CodePage final : public CodePage {
 public:
  Win32CodePage();
  bool IsDoubleByte() const override { return double_byte_; }
  bool IsLeadByte(std::uint8_t byte) const override { return lead_[byte]; }
  std::string FromWide(const std::uint16_t* chars,
                       std::size_t count) const override;
  DecodedChar Decode(const std::uint8_t* bytes,
                     std::size_t size) const override;

 private:
  bool double_byte_ = false;
  bool lead_[256] = {};
};

// Standard output as the program's console. A console gets every write at
// once; a file or pipe gets the text in blocks of kBufferSize bytes.
class Console {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  Console();
  // Whatever is still buffered goes out here if the program did not flush;
  // a failure can no longer be reported then.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Write(std::string_view text);
  void Flush();
  bool ReaderGone() const { return reader_gone_; }

 private:
  void WriteThrough(const char* bytes, std::size_t count);
  bool WriteQuietly(const char* bytes, std::size_t count);

  HANDLE output_;  // Not owned: the process's standard output.
  bool is_console_;
  bool reader_gone_ = false;
  std::string buffer_;
};

class Win32Platform final : public Platform {
 public:
  void WriteConsole(std::string_view text) override;
  void FlushConsole() override;
  std::string_view ConsoleLineEnd() const override { return "\r\n"; }

  std::vector<std::string> FindFiles(const std::string& pattern) override;
  std::string ExtractFilePath(const std::string& name) const override;
  std::string ExtractFileExt(const std::string& name) const override;
  int CompareFileNames(std::string_view a, std::string_view b) const override;

  std::unique_ptr<TFileStream> OpenInput(const std::string& name) override;
  std::unique_ptr<TStream> OpenNamedInput(const std::string& name) override;
  std::unique_ptr<TFileStream> OpenOutput(const std::string& name) override;
  std::unique_ptr<TFileStream> CreateOutput(const std::string& name) override;
  void RewriteOutput(std::unique_ptr<TFileStream>& output, const char* data,
                     std::size_t size) override;

  std::uint32_t GetFileAttributes(const std::string& name) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override;

  const CodePage& AnsiCodePage() const override {
    return code_page_;
  }

  std::unique_ptr<TStream> OpenStandardInput() override;
  void WriteStandardError(std::string_view text) override;
  bool ConsoleReaderGone() const override { return console_.ReaderGone(); }
  std::vector<DirectoryEntry> ListDirectory(const std::string& dir) override;
  void ReplaceFile(std::unique_ptr<TFileStream>& output, const char* data,
                   std::size_t size) override;

 private:
  // Where the directory part of name ends: one past its last '\', '/' or
  // ':', or 0 when there is none. A delimiter byte that is the second byte
  // of a double-byte character does not count.
  std::size_t DirectoryEnd(const std::string& name) const;

  Console console_;
  Win32CodePage code_page_;
};

}  // namespace vellox::win32
