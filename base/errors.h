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
inline constexpr const char kWin32ApiFailed[] = "A Win32 API function failed";
inline constexpr const char kIsADirectory[] = "Is a directory; -r walks it";
// The texts of the input/output error for two codes that have one.
inline constexpr const char kDiskFull[] = "Disk full";
inline constexpr const char kFileAccessDenied[] = "File access denied";

// What the parser of the text notation expected where it stopped.
inline constexpr const char kExpectedObject[] =
    "expected 'object', 'inherited' or 'inline'";
inline constexpr const char kExpectedObjectName[] =
    "expected an object name or a class name";
inline constexpr const char kExpectedClassName[] =
    "expected a class name after ':'";
inline constexpr const char kExpectedCloseBracket[] = "expected ']'";
inline constexpr const char kExpectedPosition[] =
    "expected a child position within 32 bits";
inline constexpr const char kExpectedItemIndex[] =
    "expected an item index within 32 bits";
inline constexpr const char kResourceNameTooLong[] =
    "expected a root class name of at most 76 bytes";
inline constexpr const char kNameTooLong[] =
    "expected a name of at most 255 bytes";
inline constexpr const char kExpectedProperty[] =
    "expected a property, an object or 'end'";
inline constexpr const char kExpectedChild[] =
    "expected an object or 'end' (properties come before child objects)";
inline constexpr const char kExpectedItemProperty[] =
    "expected a property or 'end'";
inline constexpr const char kExpectedEquals[] =
    "expected '=' after the property name";
inline constexpr const char kMissingEnd[] =
    "expected 'end' before the end of the text";
inline constexpr const char kExpectedTextEnd[] =
    "expected the end of the text after the root object's 'end'";
inline constexpr const char kExpectedValue[] = "expected a value";
inline constexpr const char kExpectedListValue[] = "expected a value or ')'";
inline constexpr const char kExpectedItem[] = "expected 'item' or '>'";
inline constexpr const char kExpectedSetMember[] = "expected a set member";
inline constexpr const char kExpectedSetSeparator[] =
    "expected ',' or ']' after a set member";
inline constexpr const char kExpectedHexPair[] =
    "expected two hexadecimal digits or '}'";
inline constexpr const char kUnterminatedString[] =
    "expected a quote to end the string on its line";
inline constexpr const char kExpectedCharCode[] =
    "expected a character code after '#'";
inline constexpr const char kCharCodeTooLarge[] =
    "expected a character code of at most 65535";
inline constexpr const char kExpectedStringAfterPlus[] =
    "expected a string to continue after '+'";
inline constexpr const char kInvalidUtf8[] =
    "expected UTF-8 in a string after a UTF-8 byte-order mark";
inline constexpr const char kLoneSurrogate[] =
    "expected a surrogate pair: a lone surrogate has no UTF-8 form";
inline constexpr const char kExpectedDigit[] = "expected a digit";
inline constexpr const char kExpectedNumberEnd[] =
    "expected the end of the number";
inline constexpr const char kIntegerOutOfRange[] =
    "expected an integer within 64 bits";
inline constexpr const char kExtendedOutOfRange[] =
    "expected a number within the range of an extended value";
inline constexpr const char kSingleOutOfRange[] =
    "expected a number within the range of a single value";
inline constexpr const char kDoubleOutOfRange[] =
    "expected a number within the range of a date value";
inline constexpr const char kCurrencyOutOfRange[] =
    "expected a currency value within 64 bits";
inline constexpr const char kUnresolvedConflictMarker[] =
    "unresolved conflict marker";
inline constexpr const char kTooLong[] =
    "expected a value of less than 2 GB";

std::string CannotOpenFile(const std::string& name);
std::string CannotCreateFile(const std::string& name);
std::string CannotOpenDirectory(const std::string& name);
std::string CannotReplaceFile(const std::string& name);
// "Win32 Error.  Code: %d.\n%s"
std::string Win32ErrorMessage(unsigned long code, const std::string& text);
// "I/O error %d"
std::string IoErrorMessage(int code);

}  // namespace vellox
