#include <climits>

#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

Win32CodePage::Win32CodePage() {
  CPINFO info;
  double_byte_ = ::GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 2;
  if (!double_byte_) return;
  // One table lookup per byte instead of a system call: the line splitting
  // of quoted strings asks for every byte at a break.
  for (int byte = 0; byte < 256; ++byte) {
    lead_[byte] = ::IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte)) != 0;
  }
}

std::string Win32CodePage::FromWide(const std::uint16_t* chars,
                                    std::size_t count) const {
  static_assert(sizeof(wchar_t) == sizeof(std::uint16_t),
                "Win32 wide characters are 16 bits");
  if (count == 0 || count > INT_MAX) return std::string();
  const auto* wide = reinterpret_cast<const wchar_t*>(chars);
  const int wide_count = static_cast<int>(count);
  const DWORD flags = 0;
  int length = ::WideCharToMultiByte(CP_ACP, flags, wide, wide_count,
                                     /*output=*/nullptr, /*output_size=*/0,
                                     /*default_char=*/nullptr,
                                     /*used_default=*/nullptr);
  if (length <= 0) return std::string();
  std::string out(static_cast<std::size_t>(length), '\0');
  length = ::WideCharToMultiByte(CP_ACP, flags, wide, wide_count, out.data(),
                                 length, /*default_char=*/nullptr,
                                 /*used_default=*/nullptr);
  out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return out;
}

DecodedChar Win32CodePage::Decode(const std::uint8_t* bytes,
                                  std::size_t size) const {
  const bool pair =
      double_byte_ && lead_[bytes[0]] && size > 1 && bytes[1] != 0;
  const int count = pair ? 2 : 1;
  const auto* multi = reinterpret_cast<const char*>(bytes);
  wchar_t wide[2] = {};
  const DWORD lenient = 0;
  ::MultiByteToWideChar(CP_ACP, lenient, multi, count, wide, /*wide_size=*/2);
  // Whether the page defines the bytes is the strict conversion's answer.
  wchar_t strict_out[2];
  const DWORD strict = MB_ERR_INVALID_CHARS;
  const bool defined = ::MultiByteToWideChar(CP_ACP, strict, multi, count,
                                             strict_out, /*wide_size=*/2) > 0;
  return {static_cast<std::uint16_t>(wide[0]), static_cast<std::uint8_t>(count),
          defined};
}

}  // namespace vellox::win32

namespace vellox {

const CodePage& SystemAnsiCodePage() {
  // Read once, as a platform reads it when it starts; the page does not
  // change while the process runs.
  static const win32::Win32CodePage page;
  return page;
}

std::uint32_t SystemAnsiCodePageNumber() { return ::GetACP(); }

}  // namespace vellox
