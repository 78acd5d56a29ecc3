// Times the library's one-call conversions through its C API, the way
// bench/api_time.mjs times the JavaScript module's, so that
// bench/web_side_by_side.sh can put the two side by side: for each set of
// binary forms, a pass converts every form of the set to text ("text"), or
// every form's text back to binary ("binary"); passes repeat for at least a
// quarter of a second, and of five such runs the fastest gives the time of
// one pass. Code page 1252, as the module takes by default.
// Usage: api_time SET=FILE[,FILE...]...
// Prints one line a set and direction: SET DIRECTION MICROSECONDS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vellox/vellox.h"

namespace {

constexpr double kLeastRunSeconds = 0.25;
constexpr int kRuns = 5;

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "api_time: cannot read %s\n", name.c_str());
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using Convert = vellox_result* (*)(const void*, size_t, const vellox_options*);

// The result's bytes; a failure ends the run, since a time of failures
// would say nothing.
std::string Take(vellox_result* result) {
  if (!vellox_result_ok(result)) {
    std::fprintf(stderr, "api_time: %s\n", vellox_result_error(result));
    std::exit(1);
  }
  size_t size = 0;
  const void* data = vellox_result_data(result, &size);
  std::string bytes(static_cast<const char*>(data), size);
  vellox_result_free(result);
  return bytes;
}

// Seconds of one pass of convert over inputs, the fastest of kRuns.
double PassSeconds(Convert convert, const std::vector<std::string>& inputs,
                   const vellox_options& options) {
  using Clock = std::chrono::steady_clock;
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    int passes = 0;
    const Clock::time_point start = Clock::now();
    std::chrono::duration<double> took{};
    do {
      for (const std::string& input : inputs) {
        vellox_result_free(convert(input.data(), input.size(), &options));
      }
      ++passes;
      took = Clock::now() - start;
    } while (took.count() < kLeastRunSeconds);
    best = std::min(best, took.count() / passes);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: api_time SET=FILE[,FILE...]...\n");
    return 2;
  }
  vellox_options options;
  vellox_options_init(&options);
  options.code_page = 1252;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "api_time: %s is not SET=FILES\n", argv[i]);
      return 2;
    }
    std::vector<std::string> forms;
    std::vector<std::string> texts;
    for (std::size_t at = equals + 1; at <= arg.size();) {
      std::size_t comma = arg.find(',', at);
      if (comma == std::string::npos) comma = arg.size();
      forms.push_back(ReadFile(arg.substr(at, comma - at)));
      texts.push_back(Take(
          vellox_to_text(forms.back().data(), forms.back().size(), &options)));
      at = comma + 1;
    }
    const std::string set = arg.substr(0, equals);
    std::printf("%s text %.1f\n", set.c_str(),
                PassSeconds(vellox_to_text, forms, options) * 1e6);
    std::printf("%s binary %.1f\n", set.c_str(),
                PassSeconds(vellox_to_binary, texts, options) * 1e6);
  }
  return 0;
}
