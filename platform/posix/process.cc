#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>

#include "platform/process.h"

namespace vellox {

void InitProcess() {
  // A standard descriptor left closed by the caller would be handed to the
  // first file opened, and console output would go into that file. /dev/null
  // opened read-only takes its place: reading it finds nothing, and writing
  // fails with EBADF as on the closed descriptor.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int null_fd = open("/dev/null", O_RDONLY);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
  // A closed pipe must surface as a failed write, reported like any other
  // error, not end the process silently. So must a write past the file-size
  // limit: the text file then stays as it was.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // The file list is ordered by the user's collation.
  std::setlocale(LC_COLLATE, "");
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string ModuleName() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "vellox";
  std::string full(path, static_cast<std::size_t>(n));
  std::size_t slash = full.rfind('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

}  // namespace vellox
