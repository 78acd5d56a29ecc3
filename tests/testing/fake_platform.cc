/*
 * Serves the platform calls from a map of in-memory files and a log of events. An open logs first
 * and checks the entry's flags next, so a refused open still leaves its event, then hands out a
 * stream that works directly on the file's record. Writes therefore show in the map at once, and
 * two streams on one name share content but not position. Streams hold references, so the platform
 * and the entry must outlive them; adding other files is harmless, because map entries do not
 * move.
 */
#include "tests/testing/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"

namespace vellox::testing {

namespace {

class FakeStream final : public TFileStream {
 public:
  FakeStream(FakePlatform& platform, const std::string& name, FakeFile& file)
      : TFileStream(name), platform_(platform), file_(file) {}
  // The platform's file of that name.
  FakeStream(FakePlatform& platform, const std::string& name)
      : FakeStream(platform, name, platform.files[name]) {}
  ~FakeStream() override { platform_.events.push_back("close " + FileName()); }

  std::size_t Read(void* buffer, std::size_t count) override {
    // Comes before the end check: with 5 bytes of content and a failure at 5, the read at the end
    // throws instead of returning 0.
    if (pos_ >= file_.read_failure_at) throw EReadError(kStreamReadError);
    if (pos_ >= file_.content.size()) return 0;
    // Both subtractions stay above zero thanks to the two checks before. With 10 bytes and a
    // failure at 4, a read of 8 delivers 4 and the next one throws.
    std::size_t n = std::min(
        {count, file_.content.size() - pos_, file_.read_failure_at - pos_});
    std::memcpy(buffer, file_.content.data() + pos_, n);
    pos_ += n;
    return n;
  }
  std::size_t Write(const void* buffer, std::size_t count) override {
    platform_.events.push_back("write " + FileName());
    ++file_.writes;
    // The capacity counts from the start of the file, not per stream. At position 8 with capacity
    // 10, a write of 5 stores 2 and returns 2 without throwing; the test for a position past the
    // capacity keeps the unsigned subtraction from wrapping.
    std::size_t room =
        pos_ >= file_.write_capacity ? 0 : file_.write_capacity - pos_;
    std::size_t n = std::min(count, room);
    // Only grows, so overwriting the middle keeps the tail; a gap left by seeking past the end is
    // filled with zero bytes.
    if (file_.content.size() < pos_ + n) file_.content.resize(pos_ + n);
    std::memcpy(file_.content.data() + pos_, buffer, n);
    pos_ += n;
    return n;
  }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    std::int64_t base = origin == SeekOrigin::kBeginning ? 0
                        : origin == SeekOrigin::kCurrent
                            ? static_cast<std::int64_t>(pos_)
                            : static_cast<std::int64_t>(file_.content.size());
    pos_ = static_cast<std::size_t>(base + offset);
    return static_cast<std::int64_t>(pos_);
  }
  std::int64_t Size() override {
    return static_cast<std::int64_t>(file_.content.size());
  }
  void SetSize(std::int64_t size) override {
    platform_.events.push_back("setsize " + FileName());
    ++file_.truncations;
    file_.content.resize(static_cast<std::size_t>(size));
    // After a cut the position must not stay beyond the end, or the next write would leave a gap
    // of zeros. RewriteOutput relies on this to start again at 0.
    pos_ = std::min(pos_, file_.content.size());
  }

 private:
  FakePlatform& platform_;
  FakeFile& file_;
  std::size_t pos_ = 0;
};

bool IsDelimiter(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

std::vector<std::string> FakePlatform::FindFiles(const std::string& pattern) {
  events.push_back("search " + pattern);
  auto it = search_results.find(pattern);
  return it == search_results.end() ? std::vector<std::string>() : it->second;
}

std::string FakePlatform::ExtractFilePath(const std::string& name) const {
  std::size_t i = name.size();
  while (i > 0 && !IsDelimiter(name[i - 1])) --i;
  return name.substr(0, i);
}

std::string FakePlatform::ExtractFileExt(const std::string& name) const {
  std::size_t i = name.size();
  while (i > 0 && !IsDelimiter(name[i - 1]) && name[i - 1] != '.') --i;
  // The scan stops at whichever comes last, a dot or a delimiter: "a.b/c" stops at the slash and
  // has no extension, "a/b.txt" gives ".txt" with its dot.
  if (i == 0 || name[i - 1] != '.') return std::string();
  return name.substr(i - 1);
}

int FakePlatform::CompareFileNames(std::string_view a,
                                   std::string_view b) const {
  // Taking unsigned char makes bytes above 127 sort after ASCII where plain char is signed.
  auto lower = [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  };
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int d = lower(static_cast<unsigned char>(a[i])) -
            lower(static_cast<unsigned char>(b[i]));
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::unique_ptr<TFileStream> FakePlatform::OpenInput(const std::string& name) {
  events.push_back("open-input " + name);
  auto it = files.find(name);
  if (it == files.end() || it->second.directory || it->second.locked) {
    throw EFOpenError(CannotOpenFile(name));
  }
  return std::make_unique<FakeStream>(*this, name);
}

std::unique_ptr<TFileStream> FakePlatform::OpenOutput(const std::string& name) {
  events.push_back("open-output " + name);
  auto it = files.find(name);
  if (it == files.end() || it->second.directory || it->second.locked ||
      it->second.read_only) {
    throw EFOpenError(CannotOpenFile(name));
  }
  return std::make_unique<FakeStream>(*this, name);
}

std::unique_ptr<TFileStream> FakePlatform::CreateOutput(
    const std::string& name) {
  events.push_back("create " + name);
  auto it = files.find(name);
  if (it != files.end() &&
      (it->second.directory || it->second.locked || it->second.read_only)) {
    throw EFCreateError(CannotCreateFile(name));
  }
  // Adds a missing entry, but an existing one loses only its content: its write capacity and
  // counters carry over.
  files[name].content.clear();
  return std::make_unique<FakeStream>(*this, name);
}

std::uint32_t FakePlatform::GetFileAttributes(const std::string& name) {
  error_modes_seen_by_query.push_back(error_mode);
  // As on a real system, "dir/" names dir, and a directory holding files is
  // there without an entry of its own.
  std::string key = name;
  while (key.size() > 1 && IsDelimiter(key.back())) key.pop_back();
  auto it = files.find(key);
  if (it == files.end()) {
    // Names are sorted, so if anything lies below the directory, the first name not less than
    // "dir/" does. A neighbour such as "dir.txt" sorts before it and cannot hide it.
    auto below = files.lower_bound(key + "/");
    if (below != files.end() &&
        below->first.compare(0, key.size() + 1, key + "/") == 0) {
      return kFileAttributeDirectory;
    }
    return kInvalidFileAttributes;
  }
  std::uint32_t a = it->second.directory ? kFileAttributeDirectory : 0x20;
  if (it->second.read_only) a |= 0x01;
  return a;
}

void FakePlatform::WriteConsole(std::string_view text) {
  // Text is taken whole or not at all: with capacity 10 and 8 bytes held, 3 more are refused and
  // nothing is appended or logged. A gone reader stays gone for later writes, while a full disk
  // still takes a shorter text that fits.
  if (reader_gone || text.size() > console_capacity - console.size()) {
    if (console_disk_full) throw EInOutError(kDiskFull);
    reader_gone = true;
    throw EInOutError(IoErrorMessage(32));
  }
  console.append(text);
  events.push_back("console " + std::string(text));
}

std::vector<Platform::DirectoryEntry> FakePlatform::ListDirectory(
    const std::string& dir) {
  events.push_back("list " + dir);
  auto self = files.find(dir);
  if (self != files.end() && self->second.unreadable) {
    throw EFOpenError(CannotOpenDirectory(dir));
  }
  const std::string prefix =
      !dir.empty() && IsDelimiter(dir.back()) ? dir : dir + "/";
  std::map<std::string, EntryKind> entries;
  for (const auto& [name, file] : files) {
    if (name.size() <= prefix.size() ||
        name.compare(0, prefix.size(), prefix)) {
      continue;
    }
    const std::string rest = name.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      // Several files below one subdirectory merge into one entry. emplace keeps a kind already
      // stored: "d/a" comes before "d/a/x" in the map, so a link stays kOther.
      entries.emplace(rest.substr(0, slash), EntryKind::kDirectory);
    } else if (file.directory) {
      entries[rest] = file.link ? EntryKind::kOther : EntryKind::kDirectory;
    } else {
      entries[rest] = EntryKind::kFile;
    }
  }
  std::vector<DirectoryEntry> out;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    out.push_back({it->first, it->second});
  }
  return out;
}

void FakePlatform::ReplaceFile(std::unique_ptr<TFileStream>& output,
                               const char* data, std::size_t size) {
  const std::string name = output->FileName();
  events.push_back("replace " + name);
  FakeFile& file = files[name];
  // Checked before anything changes, so a refused replace keeps the old content and leaves output
  // open.
  if (size > file.write_capacity) throw EWriteError(kStreamWriteError);
  file.content.assign(data, size);
  output.reset();
}

std::unique_ptr<TStream> FakePlatform::OpenStandardInput() {
  events.push_back("read-stdin");
  // Opening drains the input, so a second open finds it empty unless the test fills it again. The
  // record lives outside the files map.
  stdin_file_.content = std::exchange(standard_input, std::string());
  stdin_file_.read_failure_at = standard_input_read_failure_at;
  return std::make_unique<FakeStream>(*this, "-", stdin_file_);
}

std::vector<std::string> FakePlatform::EventsStartingWith(
    std::string_view prefix) const {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  }
  return out;
}

}  // namespace vellox::testing
