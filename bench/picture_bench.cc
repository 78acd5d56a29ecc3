// The picture of a form beside its conversion to text, in one run: the
// typical form of the benchmarks (also with UTF-8 strings), and the picture
// of the typical merge's change (theirs against the base). x_convert: how
// many conversions of the form to text one picture costs. Run a Release
// build:
//   picture_bench --benchmark_counters_tabular=true
// and for instructions, one picture or one conversion alone:
//   valgrind --tool=callgrind --toggle-collect='*RunOnce*'
//     build/release/bench/picture_bench --once=picture/typical

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "bench/typical_form.h"
#include "formtext/output_buffer.h"
#include "formtext/picture/picture.h"
#include "formtext/to_text/convert.h"

namespace {

using vellox::SingleByteCodePage;
using vellox::bench::Strings;
using vellox::bench::TypicalForm;
using vellox::formtext::ConvertFormBytes;
using vellox::formtext::OutputBuffer;
using vellox::formtext::PictureForm;

const std::uint8_t* Data(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// One conversion to text, as the tools take its block.
[[gnu::noinline]] void RunOnceConvert(const std::vector<std::uint8_t>& form,
                                      OutputBuffer& out) {
  out.ReserveHint(vellox::formtext::TextEstimate(form.size()));
  ConvertFormBytes(form.data(), form.size(), out, SingleByteCodePage());
}

// One picture: the form read for it, laid out and drawn.
[[gnu::noinline]] void RunOncePicture(const std::vector<std::uint8_t>& form,
                                      OutputBuffer& out) {
  const PictureForm picture(form.data(), form.size(), SingleByteCodePage());
  vellox::formtext::WritePicture(picture, out);
}

[[gnu::noinline]] void RunOnceDiff(const std::string& old_form,
                                   const std::string& new_form,
                                   OutputBuffer& out) {
  const PictureForm a(Data(old_form), old_form.size(), SingleByteCodePage());
  const PictureForm b(Data(new_form), new_form.size(), SingleByteCodePage());
  vellox::formtext::WritePictureDiff(a, b, out);
}

// The least time one conversion of form takes, over rounds of it.
double ConvertSeconds(const std::vector<std::uint8_t>& form) {
  double best = 1e30;
  for (int round = 0; round < 200; ++round) {
    OutputBuffer out;
    const auto start = std::chrono::steady_clock::now();
    RunOnceConvert(form, out);
    benchmark::DoNotOptimize(out.Data());
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void Report(benchmark::State& state, const std::vector<std::uint8_t>& form,
            std::size_t bytes, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  state.counters["output_KB"] = static_cast<double>(bytes) / 1e3;
  state.counters["x_convert"] = took.count() /
                                static_cast<double>(state.iterations()) /
                                ConvertSeconds(form);
}

void BM_Convert(benchmark::State& state,
                const std::vector<std::uint8_t>* form) {
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    OutputBuffer out;
    RunOnceConvert(*form, out);
    benchmark::DoNotOptimize(out.Data());
    bytes = out.Length();
  }
  Report(state, *form, bytes, start);
}

void BM_Picture(benchmark::State& state,
                const std::vector<std::uint8_t>* form) {
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    OutputBuffer out;
    RunOncePicture(*form, out);
    benchmark::DoNotOptimize(out.Data());
    bytes = out.Length();
  }
  Report(state, *form, bytes, start);
}

void BM_PictureDiff(benchmark::State& state,
                    const std::vector<std::uint8_t>* form) {
  const vellox::bench::MergeVersions v =
      vellox::bench::TypicalMerge(*form, "binary");
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    OutputBuffer out;
    RunOnceDiff(v.base, v.theirs, out);
    benchmark::DoNotOptimize(out.Data());
    bytes = out.Length();
  }
  Report(state, *form, bytes, start);
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<std::uint8_t> typical = TypicalForm();
  static const std::vector<std::uint8_t> typical_utf8 =
      TypicalForm(Strings::kUtf8);
  const struct {
    const char* name;
    const std::vector<std::uint8_t>* form;
  } forms[] = {{"typical", &typical}, {"typical_utf8", &typical_utf8}};
  // --once=picture/NAME, --once=convert/NAME or --once=diff/typical: one of
  // them alone, for callgrind.
  if (argc == 2 && std::strncmp(argv[1], "--once=", 7) == 0) {
    const std::string what = argv[1] + 7;
    OutputBuffer out;
    if (what == "diff/typical") {
      const vellox::bench::MergeVersions v =
          vellox::bench::TypicalMerge(typical, "binary");
      RunOnceDiff(v.base, v.theirs, out);
      return out.Length() == 0;
    }
    for (const auto& f : forms) {
      if (what == std::string("picture/") + f.name) {
        RunOncePicture(*f.form, out);
        return out.Length() == 0;
      }
      if (what == std::string("convert/") + f.name) {
        RunOnceConvert(*f.form, out);
        return out.Length() == 0;
      }
    }
    return 1;
  }
  for (const auto& f : forms) {
    benchmark::RegisterBenchmark((std::string("Convert/") + f.name).c_str(),
                                 BM_Convert, f.form);
    benchmark::RegisterBenchmark((std::string("Picture/") + f.name).c_str(),
                                 BM_Picture, f.form);
  }
  benchmark::RegisterBenchmark("PictureDiff/typical", BM_PictureDiff, &typical);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
