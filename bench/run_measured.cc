// Runs a command with its standard output sent to a file and prints its wall
// time and peak resident memory, as the kernel accounts them for the child.
// Usage: run_measured OUTPUT_FILE COMMAND [ARG...]
// Prints "seconds=S user=U sys=Y maxrss_kb=K status=X" and exits with the
// command's code.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_measured OUTPUT_FILE COMMAND [ARG...]\n");
    return 127;
  }
  int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    std::perror(argv[1]);
    return 127;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 127;
  }
  if (pid == 0) {
    dup2(out, 1);
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    return 127;
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  auto cpu = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  std::printf("seconds=%.6f user=%.6f sys=%.6f maxrss_kb=%ld status=%d\n",
              elapsed.count(), cpu(usage.ru_utime), cpu(usage.ru_stime),
              usage.ru_maxrss, code);
  return code;
}
