#pragma once

// The POSIX implementation of the platform interface. Its parts live in one
// file per concern beside this header.

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vellox {

// The ANSI code page Windows gives the locale of the process (LC_ALL,
// LC_CTYPE, LANG): 1252 unless the locale's language and territory have
// another.
const CodePage& LocaleCodePage();

// A descriptor read to its end, which may be a pipe, a terminal, a FIFO or
// a device: standard input, or a file of such a kind that the user named.
// The stream closes it when it owns it.
std::unique_ptr<TStream> SequentialInput(int fd, bool owned);

class PosixPlatform final : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  void WriteConsole(std::string_view text) override;
  void FlushConsole() override;
  std::string_view ConsoleLineEnd() const override { return "\n"; }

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

  const CodePage& AnsiCodePage() const override { return code_page_; }

  std::unique_ptr<TStream> OpenStandardInput() override;
  void WriteStandardError(std::string_view text) override;
  bool ConsoleReaderGone() const override { return console_reader_gone_; }
  std::vector<DirectoryEntry> ListDirectory(const std::string& dir) override;
  void ReplaceFile(std::unique_ptr<TFileStream>& output, const char* data,
                   std::size_t size) override;

 private:
  void WriteOut(const char* data, std::size_t size);

  bool console_is_terminal_;
  const CodePage& code_page_;
  std::string console_buffer_;
  bool console_reader_gone_ = false;
  // POSIX shows no critical-error dialogs; the mode is only kept so that the
  // helpers' save-and-restore is observable.
  std::uint32_t error_mode_ = 0;
};

}  // namespace vellox
