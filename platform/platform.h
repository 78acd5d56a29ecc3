#pragma once

// The only operating-system interface the rest of the tool sees. Each
// platform implements it in its own folder (posix/, win32/); CMake picks one.
// No OS type appears here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "base/streams.h"

namespace vellox {

inline constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
inline constexpr std::uint32_t kSemFailCriticalErrors = 1;

class Platform {
 public:
  virtual ~Platform() = default;

  // Console output. Bytes go out exactly as given. On a console each call
  // reaches it at once; redirected output is buffered until FlushConsole(),
  // which the program calls on every way out. A failed write raises
  // EInOutError.
  virtual void WriteConsole(std::string_view text) = 0;
  virtual void FlushConsole() = 0;
  // The end of a console line: CR LF on Windows, LF on POSIX.
  virtual std::string_view ConsoleLineEnd() const = 0;

  // The names (without directory) of the entries that match the last path
  // component of pattern in its directory, in the order the system yields
  // them, with every kind the search skips already left out. Empty when
  // nothing matches or the directory cannot be searched. Never raises.
  virtual std::vector<std::string> FindFiles(const std::string& pattern) = 0;
  // The directory part of a file name, its last delimiter included; empty
  // when there is none.
  virtual std::string ExtractFilePath(const std::string& name) const = 0;
  // The extension of a file name, its '.' included; empty when there is none.
  virtual std::string ExtractFileExt(const std::string& name) const = 0;
  // The order of the file list: negative, zero or positive. Names it finds
  // equal are one entry of the list.
  virtual int CompareFileNames(std::string_view a,
                               std::string_view b) const = 0;

  // Opens for reading; others may read but not write while it is open.
  // Raises EFOpenError "Cannot open file %s".
  virtual std::unique_ptr<TFileStream> OpenInput(const std::string& name) = 0;
  // Opens a file the user named for reading, whatever kind of file it is: a
  // regular file as OpenInput opens it, and a pipe, a FIFO or a device as a
  // stream read to its end, the way cat reads one. Only names that the user
  // gave come here; walks of a tree keep to regular files. Raises
  // EFOpenError "Cannot open file %s".
  virtual std::unique_ptr<TStream> OpenNamedInput(const std::string& name) = 0;
  // Opens an existing file for reading and writing, exclusively. Raises
  // EFOpenError "Cannot open file %s".
  virtual std::unique_ptr<TFileStream> OpenOutput(const std::string& name) = 0;
  // Creates (or empties) a file for reading and writing, exclusively. Raises
  // EFCreateError "Cannot create file %s".
  virtual std::unique_ptr<TFileStream> CreateOutput(
      const std::string& name) = 0;

  // Gives the open text file exactly the bytes data[0, size): as if it were
  // cut to length 0 and written. Where the system allows, the bytes first go
  // to a temporary file beside it, which then takes its place in one step,
  // so that a failure or a killed process leaves the old content whole; the
  // new file keeps the permissions of the old one. Raises EWriteError
  // "Stream write error" or the error of the step that failed; no temporary
  // file outlives a failure. output may be closed on return.
  virtual void RewriteOutput(std::unique_ptr<TFileStream>& output,
                             const char* data, std::size_t size) = 0;

  // The entry's attributes, or kInvalidFileAttributes. Never raises.
  virtual std::uint32_t GetFileAttributes(const std::string& name) = 0;
  // Sets the process's error mode and returns the one in force before.
  virtual std::uint32_t SetErrorMode(std::uint32_t mode) = 0;

  // The system's ANSI code page, as far as the line splitting of quoted
  // strings needs to know it.
  virtual const CodePage& AnsiCodePage() const = 0;

  // What a filter program needs beyond the console: standard input and error,
  // directory walks, and files replaced whole.

  // Standard input as a stream to read to its end, bytes exactly. It knows
  // no size and cannot seek; its reads raise EReadError "Stream read error"
  // when the system fails them.
  virtual std::unique_ptr<TStream> OpenStandardInput() = 0;
  // Writes to standard error at once, bytes exactly. Never raises: standard
  // error is where failures go, so there is nowhere left to report its own.
  virtual void WriteStandardError(std::string_view text) = 0;
  // True once a console write has failed because nobody reads standard
  // output any more (the reading end of a pipe was closed).
  virtual bool ConsoleReaderGone() const = 0;

  enum class EntryKind { kFile, kDirectory, kOther };
  struct DirectoryEntry {
    std::string name;  // without the directory
    EntryKind kind;
  };
  // The entries of directory dir, "." and ".." left out, in no particular
  // order. A link counts as what it leads to, except that a link to a
  // directory is kOther, so that walks never follow one. Raises EFOpenError
  // "Cannot open directory %s".
  virtual std::vector<DirectoryEntry> ListDirectory(const std::string& dir) = 0;

  // Gives the file open as output (from OpenOutput) exactly the bytes
  // data[0, size) by a file made whole beside it that then takes its place,
  // keeping the old file's permissions and, where the system allows, its
  // owner. output stays held until the new file has the name. On POSIX the
  // new file is renamed over the old one in one step, so at every moment the
  // name holds either the old content or the new one; Windows renames no
  // file over an open one, so there the old file is renamed aside through
  // its handle first, leaving the name free for that instant. Where no such
  // replacement can be made (no file may be made beside it, a symbolic link,
  // further hard links), nothing is written and EFCreateError "Cannot
  // replace file %s" is raised; a failed write raises EWriteError. No
  // temporary file outlives a failure. output may be closed on return.
  virtual void ReplaceFile(std::unique_ptr<TFileStream>& output,
                           const char* data, std::size_t size) = 0;
};

// The real platform of this build.
std::unique_ptr<Platform> MakePlatform();

// The code page a platform's AnsiCodePage() is, and its number, for callers
// that want no platform of their own (the C library): on Windows the
// system's ANSI code page (which may be one the tables lack), elsewhere the
// one Windows gives the locale of the process.
const CodePage& SystemAnsiCodePage();
std::uint32_t SystemAnsiCodePageNumber();

}  // namespace vellox
