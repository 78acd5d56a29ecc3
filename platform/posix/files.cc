#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/posix/posix_platform.h"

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

class PosixFileStream final : public TFileStream {
 public:
  PosixFileStream(std::string name, int fd)
      : TFileStream(std::move(name)), fd_(fd) {}
  int fd() const { return fd_.get(); }

  std::size_t Read(void* buffer, std::size_t count) override {
    for (;;) {
      ssize_t n = read(fd_.get(), buffer, count);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }

  std::size_t Write(const void* buffer, std::size_t count) override {
    for (;;) {
      ssize_t n = write(fd_.get(), buffer, count);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }

  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    int whence = origin == SeekOrigin::kBeginning ? SEEK_SET
                 : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                  : SEEK_END;
    off_t pos = lseek(fd_.get(), static_cast<off_t>(offset), whence);
    if (pos < 0) throw EStreamError(kStreamReadError);
    return pos;
  }

  std::int64_t Size() override {
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) throw EReadError(kStreamReadError);
    return st.st_size;
  }

  void SetSize(std::int64_t size) override {
    if (ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) {
      int code = errno;
      throw EWin32Error(Win32ErrorMessage(static_cast<unsigned long>(code),
                                          std::strerror(code)));
    }
    if (Position() > size) SetPosition(size);
  }

 private:
  FileDescriptor fd_;
};

// Opens name and takes the lock; -1 when either fails. Only regular files
// are opened, so a FIFO or a device named like a form is never read or
// waited on.
int OpenLocked(const std::string& name, int flags, Lock lock) {
  FileDescriptor fd(open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd.valid()) return -1;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (flock(fd.get(), static_cast<int>(lock) | LOCK_NB) != 0) return -1;
  int fl = fcntl(fd.get(), F_GETFL);
  if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return -1;
  return fd.release();
}

bool HasNoWriteBits(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || (st.st_mode & 0222) == 0;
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

}  // namespace

void PosixPlatform::RewriteOutput(std::unique_ptr<TFileStream>& output,
                                  const char* data, std::size_t size) {
  auto& stream = static_cast<PosixFileStream&>(*output);
  struct stat st;
  bool replaceable = fstat(stream.fd(), &st) == 0 && st.st_nlink == 1;
  struct stat link;
  // A link is written through, so that it still leads to the text.
  if (lstat(stream.FileName().c_str(), &link) != 0 || S_ISLNK(link.st_mode)) {
    replaceable = false;
  }
  std::string temp;
  int fd = replaceable ? CreateTempBeside(stream.FileName(), temp) : -1;
  if (fd < 0) {
    // No file can be made beside it: in place, as before.
    output->SetSize(0);
    output->WriteBuffer(data, size);
    return;
  }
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
  // Some file systems report a failed write only when the file is closed.
  if (close(fd) != 0 || !written) throw EWriteError(kStreamWriteError);
  if (rename(temp.c_str(), stream.FileName().c_str()) != 0) {
    int code = errno;
    throw EWin32Error(Win32ErrorMessage(static_cast<unsigned long>(code),
                                        std::strerror(code)));
  }
  guard.renamed = true;
}

std::unique_ptr<TFileStream> PosixPlatform::OpenInput(const std::string& name) {
  int fd = OpenLocked(name, O_RDONLY, Lock::kShared);
  if (fd < 0) throw EFOpenError(CannotOpenFile(name));
  return std::make_unique<PosixFileStream>(name, fd);
}

std::unique_ptr<TFileStream> PosixPlatform::OpenOutput(
    const std::string& name) {
  int fd = OpenLocked(name, O_RDWR, Lock::kExclusive);
  if (fd < 0) throw EFOpenError(CannotOpenFile(name));
  auto stream = std::make_unique<PosixFileStream>(name, fd);
  // A file without any write permission is read-only, also to a user whom
  // the system would let write it anyway.
  if (HasNoWriteBits(fd)) throw EFOpenError(CannotOpenFile(name));
  return stream;
}

std::unique_ptr<TFileStream> PosixPlatform::CreateOutput(
    const std::string& name) {
  // Not O_TRUNC: a file that appeared in the meantime is emptied only once
  // the lock shows nobody else holds it.
  int fd = OpenLocked(name, O_RDWR | O_CREAT, Lock::kExclusive);
  if (fd < 0 || ftruncate(fd, 0) != 0) {
    if (fd >= 0) close(fd);
    throw EFCreateError(CannotCreateFile(name));
  }
  return std::make_unique<PosixFileStream>(name, fd);
}

}  // namespace vellox
