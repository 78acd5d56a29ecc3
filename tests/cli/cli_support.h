#pragma once

// Runs the built executable as a user would, for the end-to-end tests. The
// environment picks the build under test: VELLOX_EXE (the executable),
// VELLOX_CONVERT_EXE (the vellox-convert executable of the same build),
// VELLOX_RUNNER (an optional command in front of them, such as "wine") and
// VELLOX_TARGET ("posix" or "windows"). What differs between the two builds
// is kept here, in Target, and nowhere else.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vellox::testing {

struct Target {
  std::string exe;
  std::string convert_exe;
  std::vector<std::string> runner;
  bool windows = false;
  // How console lines end.
  std::string line_end;
  // The module the error report names.
  std::string module;
  // Whether the file search tells names apart by case.
  bool case_sensitive_names = true;
  // Whether a read-only file refuses to be opened for writing. Wine maps the
  // read-only attribute onto the Unix write permission, which root ignores.
  bool read_only_enforced = true;
};

const Target& CurrentTarget();

enum class Stdout { kPipe, kFile, kClosedPipe };

struct RunResult {
  std::string out;
  std::string err;
  // The exit code, or -1 when the process ended by a signal.
  int exit_code = -1;
  int signal = 0;
  // The tool's peak resident memory in KiB, when RunOptions asked for it.
  long peak_rss_kib = 0;
};

// What a test changes about the child process.
struct RunOptions {
  // Runs in the child right before exec, after its standard descriptors are
  // in place: to set a resource limit, a signal disposition, or close a
  // descriptor.
  std::function<void()> before_exec;
  // After this many bytes of standard output the parent closes its end of
  // the pipe, as a reader that exits early does.
  std::size_t stdout_read_limit = SIZE_MAX;
  // Runs the tool under vellox_measure (built beside the test program) to
  // learn its peak resident memory.
  bool measure_memory = false;
  // The file the child reads as standard input; /dev/null when empty.
  std::string stdin_path;
};

// Runs the executable in cwd with the arguments and waits for it.
RunResult RunVellox(const std::string& cwd, const std::vector<std::string>& args,
                    Stdout mode = Stdout::kPipe,
                    const RunOptions& options = RunOptions());

// The same for the vellox-convert executable of the build under test.
RunResult RunConvertTool(const std::string& cwd,
                         const std::vector<std::string>& args,
                         Stdout mode = Stdout::kPipe,
                         const RunOptions& options = RunOptions());

// Runs exe itself, without the target's runner: the POSIX build beside the
// Windows one, to compare the two.
RunResult RunNative(const std::string& exe, const std::string& cwd,
                    const std::vector<std::string>& args,
                    Stdout mode = Stdout::kPipe,
                    const RunOptions& options = RunOptions());

// A file's modification time.
timespec MTime(const std::string& path);
// Moves a file's modification time an hour back, so that any rewrite shows.
void AgeFile(const std::string& path);

// The console text of lines, each ended the target's way.
std::string Lines(const std::vector<std::string>& lines);

// The banner line with its line end.
std::string BannerLine();

// Whether out is the error report of class_name with message (and a final
// "." where the rules add one), wherever the raise was.
bool IsErrorReport(const std::string& out, const std::string& class_name,
                   const std::string& message);

}  // namespace vellox::testing
