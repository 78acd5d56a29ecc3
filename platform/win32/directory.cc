#include "base/errors.h"
#include "platform/win32/win32_platform.h"

namespace vellox::win32 {

std::vector<Platform::DirectoryEntry> Win32Platform::ListDirectory(
    const std::string& dir) {
  std::string pattern = dir;
  if (!pattern.empty() && DirectoryEnd(pattern) != pattern.size()) {
    pattern += '\\';
  }
  pattern += '*';
  WIN32_FIND_DATAA entry;
  SearchHandle search(::FindFirstFileA(pattern.c_str(), &entry));
  std::vector<DirectoryEntry> entries;
  if (!search.IsValid()) {
    // A drive's root may hold nothing at all, not even "." and "..".
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
    throw EFOpenError(CannotOpenDirectory(dir));
  }
  do {
    const std::string_view name = entry.cFileName;
    if (name == "." || name == "..") continue;
    const DWORD attributes = entry.dwFileAttributes;
    EntryKind kind = EntryKind::kFile;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A junction or a directory link is never entered, so that a walk
      // cannot loop or leave the tree it was given.
      kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                 ? EntryKind::kOther
                 : EntryKind::kDirectory;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      kind = EntryKind::kOther;
    }
    entries.push_back({std::string(name), kind});
  } while (::FindNextFileA(search.Get(), &entry));
  return entries;
}

}  // namespace vellox::win32
