#include "base/errors.h"

#include <charconv>

#include "base/code_page.h"

namespace vellox {

namespace {
std::string Decimal(long long value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}
}  // namespace

// Kept out of line so that the return address is the code that raised: the
// constructor of the concrete class, inlined into the raise or not, lies in
// the module and next to the raise.
__attribute__((noinline)) Exception::Exception(std::string message)
    : message_(std::move(message)),
      raise_address_(__builtin_extract_return_addr(__builtin_return_address(0))) {}

std::string CannotOpenFile(const std::string& name) {
  return "Cannot open file " + name;
}

std::string CannotCreateFile(const std::string& name) {
  return "Cannot create file " + name;
}

std::string CannotOpenDirectory(const std::string& name) {
  return "Cannot open directory " + name;
}

std::string CannotReplaceFile(const std::string& name) {
  return "Cannot replace file " + name;
}

std::string UnknownCodePage(const std::string& number) {
  return "unknown code page " + number + "; known are " +
         TableCodePageNumbers();
}

std::string Win32ErrorMessage(unsigned long code, const std::string& text) {
  return "Win32 Error.  Code: " + Decimal(static_cast<long long>(code)) +
         ".\n" + text;
}

std::string IoErrorMessage(int code) { return "I/O error " + Decimal(code); }

}  // namespace vellox
