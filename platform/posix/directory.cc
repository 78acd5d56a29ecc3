#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "base/errors.h"
#include "platform/posix/posix_platform.h"

namespace vellox {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

Platform::EntryKind KindOf(const std::string& path, unsigned char type) {
  using Kind = Platform::EntryKind;
  if (type == DT_REG) return Kind::kFile;
  if (type == DT_DIR) return Kind::kDirectory;
  if (type != DT_LNK && type != DT_UNKNOWN) return Kind::kOther;
  struct stat own;
  if (lstat(path.c_str(), &own) != 0) return Kind::kOther;
  if (S_ISDIR(own.st_mode)) return Kind::kDirectory;
  if (S_ISREG(own.st_mode)) return Kind::kFile;
  if (!S_ISLNK(own.st_mode)) return Kind::kOther;
  // A link to a file is the file; a link to a directory is never entered,
  // so that a walk cannot loop or leave the tree it was given.
  struct stat target;
  if (stat(path.c_str(), &target) != 0) return Kind::kOther;
  return S_ISREG(target.st_mode) ? Kind::kFile : Kind::kOther;
}

}  // namespace

std::vector<Platform::DirectoryEntry> PosixPlatform::ListDirectory(
    const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
  if (!d) throw EFOpenError(CannotOpenDirectory(dir));
  std::vector<DirectoryEntry> entries;
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  const std::size_t base = path.size();
  while (dirent* e = readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    path.resize(base);
    path.append(name);
    entries.push_back({std::string(name), KindOf(path, e->d_type)});
  }
  return entries;
}

}  // namespace vellox
