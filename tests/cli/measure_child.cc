// Runs a command, writes its peak resident memory in KiB to descriptor 3 and
// ends the way the command ended. The kernel charges a process with the
// memory of the process it was forked from, so a test program that forks
// the tool directly sees its own size in the figure; this program is small.
// Usage: vellox_measure COMMAND [ARG...]

#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 127;
  pid_t pid = fork();
  if (pid == 0) {
    close(3);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 127;
  dprintf(3, "%ld", usage.ru_maxrss);
  close(3);
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
