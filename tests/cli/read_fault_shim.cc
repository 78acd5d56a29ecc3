// Preloaded into a dynamically linked build of the programs: read() of a
// regular file fails with EIO once the file's offset has reached
// VELLOX_READ_FAULT_AT bytes, and a read that would pass that offset stops
// at it, as a disk does that fails after those bytes. Without the variable
// every read is the system's own.

#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read system_read =
      reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  const char* fault_at = std::getenv("VELLOX_READ_FAULT_AT");
  struct stat st;
  if (fault_at != nullptr && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t limit = static_cast<off_t>(std::atoll(fault_at));
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset >= limit) {
      errno = EIO;
      return -1;
    }
    if (count > static_cast<size_t>(limit - offset)) {
      count = static_cast<size_t>(limit - offset);
    }
  }
  return system_read(fd, buffer, count);
}
