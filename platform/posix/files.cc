#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "base/errors.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/unnamed_files.h"

namespace vellox {

namespace {

// Sharing modes have no POSIX equivalent; an advisory lock taken without
// waiting is the nearest: runs of this tool exclude each other the same way.
enum class Lock { kShared = LOCK_SH, kExclusive = LOCK_EX };

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// What the open-time fstat told about a file.
struct OpenedFile {
  int fd = -1;
  struct stat st {};
};

// Small reads are served from a block read ahead, so passes of a few
// kilobytes over a file cost one system call per block. The kernel's
// offset is moved only when the next system call needs it somewhere else, so
// seeking to where the stream already is costs nothing.
class PosixFileStream final : public TFileStream {
 public:
  static constexpr std::size_t kReadAhead = 64 * 1024;
  // Larger reads go straight to the caller's buffer.
  static constexpr std::size_t kSmallRead = 16 * 1024;

  // How the stream came to be.
  enum class Origin {
    kOpened,   // an existing file
    kCreated,  // made, or emptied, under its name by CreateOutput
    kUnnamed,  // made by CreateOutput without a name yet: the name was free
  };

  PosixFileStream(std::string name, int fd, Origin origin)
      : TFileStream(std::move(name)), fd_(fd), origin_(origin) {}
  int fd() const { return fd_.get(); }
  Origin origin() const { return origin_; }

  std::size_t Read(void* buffer, std::size_t count) override {
    if (count == 0) return 0;
    if (ahead_pos_ == ahead_end_) {
      if (count >= kSmallRead) {
        std::size_t n = ReadAt(static_cast<char*>(buffer), count);
        pos_ += static_cast<std::int64_t>(n);
        return n;
      }
      ahead_pos_ = 0;
      ahead_end_ = ReadAt(ahead_.get(), kReadAhead);
    }
    std::size_t n = std::min(count, ahead_end_ - ahead_pos_);
    std::memcpy(buffer, ahead_.get() + ahead_pos_, n);
    ahead_pos_ += n;
    pos_ += static_cast<std::int64_t>(n);
    return n;
  }

  std::size_t Write(const void* buffer, std::size_t count) override {
    DropReadAhead();
    if (!MoveOffsetToPosition()) return 0;
    for (;;) {
      ssize_t n = write(fd_.get(), buffer, count);
      if (n >= 0) {
        pos_ += n;
        offset_ = pos_;
        return static_cast<std::size_t>(n);
      }
      if (errno != EINTR) return 0;
    }
  }

  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    if (origin == SeekOrigin::kEnd) {
      DropReadAhead();
      off_t pos = lseek(fd_.get(), static_cast<off_t>(offset), SEEK_END);
      if (pos < 0) throw EStreamError(kStreamReadError);
      pos_ = offset_ = pos;
      return pos_;
    }
    const std::int64_t base = origin == SeekOrigin::kCurrent ? pos_ : 0;
    // The checks lseek would make, so that a seek it refuses still fails
    // here although the offset moves later.
    if (offset < -base || offset > std::numeric_limits<off_t>::max() - base) {
      throw EStreamError(kStreamReadError);
    }
    const std::int64_t target = base + offset;
    if (target != pos_) {
      DropReadAhead();
      pos_ = target;
    }
    return pos_;
  }

  std::int64_t Size() override {
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) throw EReadError(kStreamReadError);
    return st.st_size;
  }

  void SetSize(std::int64_t size) override {
    DropReadAhead();
    if (ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) {
      int code = errno;
      throw EWin32Error(Win32ErrorMessage(static_cast<unsigned long>(code),
                                          std::strerror(code)));
    }
    if (pos_ > size) pos_ = size;
  }

 private:
  // Read-ahead bytes not yet delivered sit between pos_ and offset_; they
  // are given up, and the offset goes back to pos_ when next used.
  void DropReadAhead() { ahead_pos_ = ahead_end_ = 0; }

  bool MoveOffsetToPosition() {
    if (offset_ == pos_) return true;
    if (lseek(fd_.get(), static_cast<off_t>(pos_), SEEK_SET) < 0) return false;
    offset_ = pos_;
    return true;
  }

  // Reads at pos_ (ignoring bytes read ahead); the offset moves past them.
  std::size_t ReadAt(char* buffer, std::size_t count) {
    if (!MoveOffsetToPosition()) throw EReadError(kStreamReadError);
    for (;;) {
      ssize_t n = read(fd_.get(), buffer, count);
      if (n >= 0) {
        offset_ += n;
        return static_cast<std::size_t>(n);
      }
      if (errno != EINTR) throw EReadError(kStreamReadError);
    }
  }

  FileDescriptor fd_;
  Origin origin_;
  std::int64_t pos_ = 0;     // where the stream is
  std::int64_t offset_ = 0;  // where the kernel's file offset is
  std::unique_ptr<char[]> ahead_{new char[kReadAhead]};
  std::size_t ahead_pos_ = 0;
  std::size_t ahead_end_ = 0;
};

// Opens name and takes the lock; fd -1 when either fails. Only regular files
// are opened, so a FIFO or a device named like a form is never read or
// waited on. O_NONBLOCK keeps the open itself from waiting on a FIFO; on a
// regular file it has no effect on reading or writing, so it stays set.
OpenedFile OpenLocked(const std::string& name, int flags, Lock lock) {
  OpenedFile opened;
  FileDescriptor fd(open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd.valid()) return opened;
  if (fstat(fd.get(), &opened.st) != 0 || !S_ISREG(opened.st.st_mode)) {
    return opened;
  }
  if (flock(fd.get(), static_cast<int>(lock) | LOCK_NB) != 0) return opened;
  opened.fd = fd.release();
  return opened;
}

// A temporary file beside name, hidden from wildcards by its leading dot:
// DIR/.NAME.XXXXXX. Returns -1 when the directory takes no new file.
int CreateTempBeside(const std::string& name, std::string& temp) {
  std::size_t slash = name.rfind('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  temp = name.substr(0, base) + "." + name.substr(base) + ".XXXXXX";
  return mkostemp(temp.data(), O_CLOEXEC);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The directory part of name, "." for a bare name.
std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::unique_ptr<TFileStream> CreateNamedOutput(const std::string& name) {
  // Not O_TRUNC: a file that appeared in the meantime is emptied only once
  // the lock shows nobody else holds it.
  OpenedFile file = OpenLocked(name, O_RDWR | O_CREAT, Lock::kExclusive);
  if (file.fd < 0 || (file.st.st_size != 0 && ftruncate(file.fd, 0) != 0)) {
    if (file.fd >= 0) close(file.fd);
    throw EFCreateError(CannotCreateFile(name));
  }
  return std::make_unique<PosixFileStream>(name, file.fd,
                                           PosixFileStream::Origin::kCreated);
}

// Writes the text into a file that has no name yet and links it under its
// name. False when the system offers no way to link it; a name that was
// taken meanwhile fails as a create would have.
bool LinkNewText(PosixFileStream& stream, const char* data, std::size_t size) {
  // A failed write leaves nothing: the file goes away when it is closed.
  if (!WriteAll(stream.fd(), data, size)) throw EWriteError(kStreamWriteError);
  const int error = LinkUnnamedFile(stream.fd(), stream.FileName());
  if (error == 0) return true;
  if (error == EEXIST) throw EFCreateError(CannotCreateFile(stream.FileName()));
  return false;
}

}  // namespace

namespace {

// Puts data into a temporary file beside the stream's file, with its
// permissions and owner, and renames that over it. False, with nothing
// written, when the file cannot be replaced that way: further hard links
// would be cut off, a link would be replaced by a file, or the directory
// takes no new file.
bool ReplaceBeside(PosixFileStream& stream, const char* data,
                   std::size_t size) {
  struct stat st;
  if (fstat(stream.fd(), &st) != 0 || st.st_nlink != 1) return false;
  struct stat link;
  if (lstat(stream.FileName().c_str(), &link) != 0 || S_ISLNK(link.st_mode)) {
    return false;
  }
  std::string temp;
  int fd = CreateTempBeside(stream.FileName(), temp);
  if (fd < 0) return false;
  struct RemoveUnlessRenamed {
    const std::string& path;
    int fd;
    bool renamed = false;
    ~RemoveUnlessRenamed() {
      if (fd >= 0) close(fd);
      if (!renamed) unlink(path.c_str());
    }
  } guard{temp, fd};

  fchmod(fd, st.st_mode & 07777);
  // Only a privileged run can hand the file to its owner; for anyone else
  // the owner is already the same.
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Keep going: the content matters more than the owner.
  }
  bool written = WriteAll(fd, data, size);
  guard.fd = -1;
  // A text file this run has only just made holds nothing yet. Taken away
  // first, it leaves the name free, so the rename is not a replacement, which
  // some file systems (ext4) answer by writing the new data out at once;
  // a run killed in between leaves no text file, as before it started. A
  // failed write takes it away too, for the same reason.
  const bool made_now =
      stream.origin() == PosixFileStream::Origin::kCreated && st.st_size == 0;
  // Some file systems report a failed write only when the file is closed.
  if (close(fd) != 0 || !written) {
    if (made_now) unlink(stream.FileName().c_str());
    throw EWriteError(kStreamWriteError);
  }
  if (made_now) unlink(stream.FileName().c_str());
  if (rename(temp.c_str(), stream.FileName().c_str()) != 0) {
    int code = errno;
    throw EWin32Error(Win32ErrorMessage(static_cast<unsigned long>(code),
                                        std::strerror(code)));
  }
  guard.renamed = true;
  return true;
}

}  // namespace

void PosixPlatform::RewriteOutput(std::unique_ptr<TFileStream>& output,
                                  const char* data, std::size_t size) {
  if (static_cast<PosixFileStream&>(*output).origin() ==
      PosixFileStream::Origin::kUnnamed) {
    if (LinkNewText(static_cast<PosixFileStream&>(*output), data, size)) return;
    // The file could not be linked (the system cannot name it): the text goes
    // to a new file under its name, the common way.
    output = CreateNamedOutput(output->FileName());
  }
  // A link is written through, so that it still leads to the text; so is a
  // file with further hard links, and one in a directory that takes no new
  // file: in place, as before.
  if (ReplaceBeside(static_cast<PosixFileStream&>(*output), data, size)) return;
  output->SetSize(0);
  output->WriteBuffer(data, size);
}

void PosixPlatform::ReplaceFile(std::unique_ptr<TFileStream>& output,
                                const char* data, std::size_t size) {
  if (!ReplaceBeside(static_cast<PosixFileStream&>(*output), data, size)) {
    throw EFCreateError(CannotReplaceFile(output->FileName()));
  }
}

std::unique_ptr<TFileStream> PosixPlatform::OpenInput(const std::string& name) {
  OpenedFile file = OpenLocked(name, O_RDONLY, Lock::kShared);
  if (file.fd < 0) throw EFOpenError(CannotOpenFile(name));
  return std::make_unique<PosixFileStream>(name, file.fd,
                                           PosixFileStream::Origin::kOpened);
}

std::unique_ptr<TStream> PosixPlatform::OpenNamedInput(
    const std::string& name) {
  // Without O_NONBLOCK, so that a FIFO waits for its writer as it does for
  // any reader; a regular file is then opened the usual way, locked.
  FileDescriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    throw EFOpenError(CannotOpenFile(name));
  }
  if (S_ISREG(st.st_mode)) return OpenInput(name);
  return SequentialInput(fd.release(), /*owned=*/true);
}

std::unique_ptr<TFileStream> PosixPlatform::OpenOutput(
    const std::string& name) {
  OpenedFile file = OpenLocked(name, O_RDWR, Lock::kExclusive);
  if (file.fd < 0) throw EFOpenError(CannotOpenFile(name));
  auto stream = std::make_unique<PosixFileStream>(
      name, file.fd, PosixFileStream::Origin::kOpened);
  // A file without any write permission is read-only, also to a user whom
  // the system would let write it anyway.
  if ((file.st.st_mode & 0222) == 0) throw EFOpenError(CannotOpenFile(name));
  return stream;
}

std::unique_ptr<TFileStream> PosixPlatform::CreateOutput(
    const std::string& name) {
  // While the name is free, the text goes into a file of the same directory
  // that has no name yet and is linked under it once the text is whole: no
  // text file is ever seen half written, a run that is stopped leaves
  // nothing behind, and making the file costs what making it under its name
  // would. Whatever holds the name already, and file systems without such
  // files, go the common way.
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) {
    const int fd = OpenUnnamedFile(DirectoryOf(name));
    if (fd >= 0) {
      return std::make_unique<PosixFileStream>(
          name, fd, PosixFileStream::Origin::kUnnamed);
    }
  }
  return CreateNamedOutput(name);
}

}  // namespace vellox
