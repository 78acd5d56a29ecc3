#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

namespace {

bool IsDelimiter(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

std::vector<std::string> Win32Platform::FindFiles(const std::string& pattern) {
  const DWORD skipped = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        0x8 /* volume label */ | FILE_ATTRIBUTE_DIRECTORY;
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  SearchHandle search(::FindFirstFileA(pattern.c_str(), &entry));
  if (!search.IsValid()) return names;
  do {
    if ((entry.dwFileAttributes & skipped) == 0) {
      names.emplace_back(entry.cFileName);
    }
  } while (::FindNextFileA(search.Get(), &entry));
  return names;
}

std::size_t Win32Platform::DirectoryEnd(const std::string& name) const {
  const bool double_byte = code_page_.IsDoubleByte();
  std::size_t end = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    // The byte after a lead byte belongs to its character, whatever its
    // value; only a scan from the start tells the two roles apart.
    if (double_byte && code_page_.IsLeadByte(byte) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (IsDelimiter(name[i])) end = i + 1;
  }
  return end;
}

std::string Win32Platform::ExtractFilePath(const std::string& name) const {
  return name.substr(0, DirectoryEnd(name));
}

std::string Win32Platform::ExtractFileExt(const std::string& name) const {
  const bool double_byte = code_page_.IsDoubleByte();
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    if (double_byte && code_page_.IsLeadByte(byte) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (name[i] == '.') dot = i;
    // A '.' in a directory name is not the file's extension.
    if (IsDelimiter(name[i])) dot = std::string::npos;
  }
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

int Win32Platform::CompareFileNames(std::string_view a,
                                    std::string_view b) const {
  const DWORD flags = NORM_IGNORECASE;
  // CompareStringA answers 1, 2 or 3 for less, equal and greater.
  return ::CompareStringA(LOCALE_USER_DEFAULT, flags, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

}  // namespace vellox::win32
