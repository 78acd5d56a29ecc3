#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "platform/posix/posix_platform.h"

namespace vellox {

namespace {

// '*' and '?' are the only wildcards; every other byte stands for itself.
// A leading '.' of the name must be spelled by the pattern, as POSIX keeps
// such entries hidden.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) {
    return false;
  }
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      // Let the last '*' take one more byte and retry from there.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

std::vector<std::string> PosixPlatform::FindFiles(const std::string& pattern) {
  std::vector<std::string> names;
  std::string dir = ExtractFilePath(pattern);
  std::string_view mask = std::string_view(pattern).substr(dir.size());
  if (mask.empty()) return names;

  std::unique_ptr<DIR, DirCloser> d(opendir(dir.empty() ? "." : dir.c_str()));
  if (!d) return names;
  std::string path = dir;
  while (dirent* e = readdir(d.get())) {
    std::string_view name = e->d_name;
    if (!MatchesPattern(mask, name)) continue;
    // Only regular files are listed; a link counts as what it points to.
    // The entry's own type settles it unless it is a link or the file
    // system does not tell.
    if (e->d_type != DT_REG) {
      if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      path.resize(dir.size());
      path.append(name);
      struct stat st;
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    names.emplace_back(name);
  }
  return names;
}

std::string PosixPlatform::ExtractFilePath(const std::string& name) const {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string PosixPlatform::ExtractFileExt(const std::string& name) const {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  if (name.find('/', dot) != std::string::npos) return std::string();
  return name.substr(dot);
}

int PosixPlatform::CompareFileNames(std::string_view a,
                                    std::string_view b) const {
  // Case is folded first, so names that differ only in ASCII case compare
  // equal; the collation locale then orders what is left (plain byte order
  // in the C locale).
  // Names of usual length are folded on the stack; sorting a large folder
  // compares each name many times.
  struct Folded {
    char local[256];
    std::string heap;
    const char* text;
    explicit Folded(std::string_view s) {
      char* out = local;
      if (s.size() >= sizeof local) {
        heap.resize(s.size());
        out = heap.data();
      }
      for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
      out[s.size()] = '\0';
      text = out;
    }
  };
  const Folded fa(a), fb(b);
  int c = strcoll(fa.text, fb.text);
  if (c == 0) c = std::strcmp(fa.text, fb.text);
  return c;
}

}  // namespace vellox
