#pragma once

// The exception classes of the run-time layer. Every failure of the tool is
// one of these; the default error report prints ClassName() and what().

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace vellox {

class Exception : public std::exception {
 public:
  // Records the code address of the raise, which the error report prints.
  explicit Exception(std::string message);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept = 0;
  const void* RaiseAddress() const noexcept { return raise_address_; }

 private:
  std::string message_;
  const void* raise_address_;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EStreamError"; }
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EFOpenError"; }
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EFCreateError"; }
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EReadError"; }
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EWriteError"; }
};
class EInvalidImage : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EInvalidImage"; }
};
class EWin32Error : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EWin32Error"; }
};
class EInOutError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInOutError"; }
};
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EOutOfMemory"; }
};

// An argument that is none of the values it may take, as the library's
// callers give them: a code page of an unknown number, say.
class EArgumentError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EArgumentError"; }
};

// Text that is not the form notation. The message says what was expected;
// line and column, both counted from 1 (the column in bytes), say where.
class EParserError : public Exception {
 public:
  EParserError(std::string message, std::size_t line, std::size_t column)
      : Exception(std::move(message)), line_(line), column_(column) {}
  const char* ClassName() const noexcept override { return "EParserError"; }
  std::size_t Line() const noexcept { return line_; }
  std::size_t Column() const noexcept { return column_; }

 private:
  std::size_t line_;
  std::size_t column_;
};

inline constexpr const char kStreamReadError[] = "Stream read error";
inline constexpr const char kStreamWriteError[] = "Stream write error";
inline constexpr const char kInvalidStreamFormat[] = "Invalid stream format";
inline constexpr const char kInvalidPropertyValue[] = "Invalid property value";
inline constexpr const char kMemoryStreamOutOfMemory[] =
    "Out of memory while expanding memory stream";
inline constexpr const char kOutOfMemory[] = "Out of memory";
inline constexpr const char kTextPastBound[] =
    "Text form larger than 16 MiB and 64 times the binary form, which no "
    "real form comes near";
inline constexpr const char kWin32ApiFailed[] = "A Win32 API function failed";
inline constexpr const char kNotUtf8AfterUtf8Mark[] =
    "a merge cannot write a name that is not UTF-8 into a text with a UTF-8 "
    "byte-order mark";
inline constexpr const char kMergedTextDiffers[] =
    "the merged text would not read back as the merged form (a value its "
    "code page cannot hold, say); merge this form by hand";
inline constexpr const char kNameNotUtf8InPlace[] =
    "a name that is not UTF-8 would not read back from a UTF-8 text form; "
    "convert this form without --utf8";
inline constexpr const char kIsADirectory[] = "Is a directory; -r walks it";
// The texts of the input/output error for two codes that have one.
inline constexpr const char kDiskFull[] = "Disk full";
inline constexpr const char kFileAccessDenied[] = "File access denied";

std::string CannotOpenFile(const std::string& name);
std::string CannotCreateFile(const std::string& name);
std::string CannotOpenDirectory(const std::string& name);
std::string CannotReplaceFile(const std::string& name);
// "unknown code page N; known are 874, 932, ..."
std::string UnknownCodePage(const std::string& number);
// "Win32 Error.  Code: %d.\n%s"
std::string Win32ErrorMessage(unsigned long code, const std::string& text);
// "I/O error %d"
std::string IoErrorMessage(int code);

}  // namespace vellox
