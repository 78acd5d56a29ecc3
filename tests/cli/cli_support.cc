/*
 * Starts the tool as a child process with fork and execvp and gathers its output, error output,
 * exit status and, on request, peak memory. The three public run functions pick the command and
 * runner and hand over to RunExecutable, which sets up the pipes, empties them through Drain and
 * then waits for the child. CurrentTarget reads the environment once and supplies the settings on
 * which the line ends and the expected error reports depend.
 */
#include "tests/cli/cli_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "app/driver.h"

namespace vellox::testing {

namespace {

Target LoadTarget() {
  Target t;
  const char* exe = std::getenv("VELLOX_EXE");
  t.exe = exe ? exe : "";
  const char* convert_exe = std::getenv("VELLOX_CONVERT_EXE");
  t.convert_exe = convert_exe ? convert_exe : "";
  if (const char* runner = std::getenv("VELLOX_RUNNER")) {
    std::istringstream words(runner);
    // Splitting is on white space alone, without quoting: a runner path with a space in it would
    // become two arguments.
    for (std::string w; words >> w;) t.runner.push_back(w);
  }
  const char* target = std::getenv("VELLOX_TARGET");
  t.windows = target && std::string(target) == "windows";
  t.line_end = t.windows ? "\r\n" : "\n";
  t.module = t.windows ? "vellox.exe" : "vellox";
  t.case_sensitive_names = !t.windows;
  t.read_only_enforced = !t.windows || geteuid() != 0;
  return t;
}

// Reads both pipes to their ends without letting either fill up. The first
// is closed once out_limit bytes have come from it.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err,
           std::size_t out_limit = SIZE_MAX) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor and clears its revents, so a pipe closed below stays out
      // of later rounds.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // Capping the read keeps out from passing out_limit: with a limit of 100000, a full first
      // read of 65536 bytes leaves room for 34464.
      std::size_t room = i == 0 ? out_limit - out.size() : sizeof buf;
      ssize_t n = read(fds[i].fd, buf, room < sizeof buf ? room : sizeof buf);
      if (n > 0) sinks[i]->append(buf, static_cast<std::size_t>(n));
      // End of file, a read error and the limit all close the pipe here, so Drain owns both
      // descriptors and callers must not close them again.
      if (n <= 0 || (i == 0 && out.size() >= out_limit)) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

RunResult RunExecutable(const std::vector<std::string>& runner,
                        const std::string& exe, const std::string& cwd,
                        const std::vector<std::string>& args, Stdout mode,
                        const RunOptions& options);

}  // namespace

const Target& CurrentTarget() {
  static const Target target = LoadTarget();
  return target;
}

RunResult RunVellox(const std::string& cwd, const std::vector<std::string>& args,
                    Stdout mode, const RunOptions& options) {
  return RunExecutable(CurrentTarget().runner, CurrentTarget().exe, cwd, args,
                       mode, options);
}

RunResult RunConvertTool(const std::string& cwd,
                         const std::vector<std::string>& args, Stdout mode,
                         const RunOptions& options) {
  if (CurrentTarget().convert_exe.empty()) {
    ADD_FAILURE() << "VELLOX_CONVERT_EXE names the vellox-convert executable";
    return RunResult();
  }
  return RunExecutable(CurrentTarget().runner, CurrentTarget().convert_exe, cwd,
                       args, mode, options);
}

RunResult RunNative(const std::string& exe, const std::string& cwd,
                    const std::vector<std::string>& args, Stdout mode,
                    const RunOptions& options) {
  return RunExecutable({}, exe, cwd, args, mode, options);
}

namespace {

RunResult RunExecutable(const std::vector<std::string>& runner,
                        const std::string& exe, const std::string& cwd,
                        const std::vector<std::string>& args, Stdout mode,
                        const RunOptions& options) {
  RunResult result;
  std::vector<std::string> argv_strings;
  int measure_pipe[2] = {-1, -1};
  if (options.measure_memory) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    // For a test program /b/cli_test this gives /b/vellox_measure. The measurer comes first in
    // argv, then the runner, the tool and its arguments.
    argv_strings.push_back(dir.substr(0, dir.rfind('/') + 1) + "vellox_measure");
    if (pipe(measure_pipe) != 0) ADD_FAILURE() << "pipe failed";
  }
  argv_strings.insert(argv_strings.end(), runner.begin(), runner.end());
  argv_strings.push_back(exe);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_strings, which must not grow or change from here to execvp.
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  std::string out_file = cwd + "/.stdout";
  // Closed before the fork, so neither process holds a reading end and the tool's first write
  // already fails.
  if (mode == Stdout::kClosedPipe) close(out_pipe[0]);

  pid_t pid = fork();
  if (pid == 0) {
    // The child keeps no reading end, so that a reader that goes away
    // leaves the tool's writes with nobody to read them.
    if (mode != Stdout::kClosedPipe) close(out_pipe[0]);
    close(err_pipe[0]);
    // _exit ends the child without running the test program's exit handlers or flushing its copied
    // buffers; 127 is also the shell's code for a command it cannot find.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int out_fd = out_pipe[1];
    if (mode == Stdout::kFile) {
      out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // The tool must find SIGPIPE as a user's shell leaves it.
    signal(SIGPIPE, SIG_DFL);
    dup2(out_fd, 1);
    dup2(err_pipe[1], 2);
    const std::string in =
        options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
    int in_fd = open(in.c_str(), O_RDONLY);
    dup2(in_fd, 0);
    if (options.measure_memory) {
      close(measure_pipe[0]);
      // When the writing end already is descriptor 3, dup2 would do nothing and the close would
      // shut the very end that is needed.
      if (measure_pipe[1] != 3) {
        dup2(measure_pipe[1], 3);
        close(measure_pipe[1]);
      }
    }
    if (options.before_exec) options.before_exec();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held a writing end, Drain would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.measure_memory) close(measure_pipe[1]);
  if (mode == Stdout::kClosedPipe) {
    std::string ignored;
    // Drain expects two descriptors, but the reading end is gone; a pipe without a writer takes
    // its place and ends at once.
    int dummy[2];
    if (pipe(dummy) == 0) {
      close(dummy[1]);
      Drain(dummy[0], err_pipe[0], ignored, result.err);
    }
  } else {
    Drain(out_pipe[0], err_pipe[0], result.out, result.err,
          options.stdout_read_limit);
  }
  int status = 0;
  // Waiting comes after draining: a tool blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  if (options.measure_memory) {
    char figure[32] = {};
    ssize_t n = read(measure_pipe[0], figure, sizeof figure - 1);
    close(measure_pipe[0]);
    if (n > 0) result.peak_rss_kib = std::atol(figure);
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (mode == Stdout::kFile) {
    std::string path = out_file;
    FILE* f = fopen(path.c_str(), "rb");
    if (f) {
      char buf[65536];
      std::size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) result.out.append(buf, n);
      fclose(f);
    }
    unlink(path.c_str());
  }
  return result;
}

}  // namespace

timespec MTime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

void AgeFile(const std::string& path) {
  timespec times[2];
  // The access time stays as it is; tv_sec is ignored with UTIME_OMIT.
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = MTime(path);
  times[1].tv_sec -= 3600;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + CurrentTarget().line_end;
  return out;
}

std::string BannerLine() { return Lines({kBanner}); }

bool IsErrorReport(const std::string& out, const std::string& class_name,
                   const std::string& message) {
  std::string expected_tail = message;
  if (!message.empty() && message.back() != '.') expected_tail += '.';
  expected_tail += CurrentTarget().line_end;
  std::string head = "Exception " + class_name + " in module " +
                     CurrentTarget().module + " at ";
  // The address may be any eight uppercase hex digits, for example 0040A1B2, followed by a full
  // stop and a bare line feed on both targets. Comparing the whole length first rejects trailing
  // output and keeps the indexes below inside out.
  if (out.size() != head.size() + 8 + 2 + expected_tail.size()) return false;
  if (out.compare(0, head.size(), head) != 0) return false;
  for (std::size_t i = head.size(); i < head.size() + 8; ++i) {
    char c = out[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return out.compare(head.size() + 8, 2, ".\n") == 0 &&
         out.compare(head.size() + 10, std::string::npos, expected_tail) == 0;
}

}  // namespace vellox::testing
