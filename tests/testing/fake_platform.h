#pragma once

// An in-memory platform for driver tests: files are strings, the search
// yields what the test lists for a pattern, and every open, cut and write
// is recorded so a test can prove what was (not) touched.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vellox::testing {

struct FakeFile {
  std::string content;
  bool directory = false;
  bool read_only = false;
  // Held open by another process: every open fails.
  bool locked = false;
  // A link to a directory (with directory set): listed, never entered.
  bool link = false;
  // The directory cannot be listed.
  bool unreadable = false;
  // Writes are refused after this many bytes (a full disk).
  std::size_t write_capacity = static_cast<std::size_t>(-1);
  // Reads fail once this many bytes were delivered (a failing disk).
  std::size_t read_failure_at = static_cast<std::size_t>(-1);
  int writes = 0;
  int truncations = 0;
};

class FakePlatform final : public Platform {
 public:
  std::map<std::string, FakeFile> files;
  std::map<std::string, std::vector<std::string>> search_results;
  std::string console;
  // Standard input, read as a file named "-" whose reads may fail.
  std::string standard_input;
  std::size_t standard_input_read_failure_at = static_cast<std::size_t>(-1);
  std::string standard_error;
  // Console writes fail once this many bytes were taken: as when the reader
  // of a pipe goes away, or, with console_disk_full, as on a full disk.
  std::size_t console_capacity = static_cast<std::size_t>(-1);
  bool console_disk_full = false;
  bool reader_gone = false;
  // Each event as "search PATTERN", "open-input NAME", "open-output NAME",
  // "create NAME", "close NAME", "setsize NAME", "write NAME",
  // "replace NAME", "list DIR", "read-stdin", "console TEXT".
  std::vector<std::string> events;
  std::uint32_t error_mode = 0;
  std::vector<std::uint32_t> error_modes_seen_by_query;

  void WriteConsole(std::string_view text) override;
  void FlushConsole() override {}
  std::string_view ConsoleLineEnd() const override { return "\r\n"; }

  std::vector<std::string> FindFiles(const std::string& pattern) override;
  // Windows rules: the directory part ends at the last '\', '/' or ':'.
  std::string ExtractFilePath(const std::string& name) const override;
  std::string ExtractFileExt(const std::string& name) const override;
  // ASCII case-insensitive byte order.
  int CompareFileNames(std::string_view a, std::string_view b) const override;

  std::unique_ptr<TFileStream> OpenInput(const std::string& name) override;
  // The fake holds regular files only.
  std::unique_ptr<TStream> OpenNamedInput(const std::string& name) override {
    return OpenInput(name);
  }
  std::unique_ptr<TFileStream> OpenOutput(const std::string& name) override;
  std::unique_ptr<TFileStream> CreateOutput(const std::string& name) override;
  // In place: cut to 0, then written, so the recorded events show both.
  void RewriteOutput(std::unique_ptr<TFileStream>& output, const char* data,
                     std::size_t size) override {
    output->SetSize(0);
    output->WriteBuffer(data, size);
  }

  std::uint32_t GetFileAttributes(const std::string& name) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override {
    std::uint32_t old = error_mode;
    error_mode = mode;
    return old;
  }
  const CodePage& AnsiCodePage() const override {
    return SingleByteCodePage();
  }

  // Recorded as "read-stdin".
  std::unique_ptr<TStream> OpenStandardInput() override;
  void WriteStandardError(std::string_view text) override {
    standard_error.append(text);
  }
  bool ConsoleReaderGone() const override { return reader_gone; }
  // The directories are the path prefixes of the files (and the entries
  // marked as directories); entries come in reverse name order, so that a
  // caller that needs an order must sort them.
  std::vector<DirectoryEntry> ListDirectory(const std::string& dir) override;
  // Recorded as "replace NAME"; the file then holds the data, in one step,
  // and output is closed after it, as the real platforms hold the file
  // until it is replaced.
  void ReplaceFile(std::unique_ptr<TFileStream>& output, const char* data,
                   std::size_t size) override;

  // Events of one kind, in order.
  std::vector<std::string> EventsStartingWith(std::string_view prefix) const;

 private:
  FakeFile stdin_file_;
};

}  // namespace vellox::testing
