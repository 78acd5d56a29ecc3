// Conversion speed on four synthetic forms, each next to the time a plain
// memcpy of its text takes (the x_memcpy column gives the ratio), in both
// directions: CompileText turns the same form's text back into the form. Run a
// Release build:
//   convert_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/streams.h"
#include "bench/typical_form.h"
#include "formtext/merge/form_merge.h"
#include "formtext/output_buffer.h"
#include "formtext/to_binary/form_compiler.h"
#include "formtext/to_text/convert.h"
#include "tests/testing/form_builder.h"

namespace {

using vellox::SingleByteCodePage;
using vellox::TableCodePage;
using vellox::formtext::Spelling;
using vellox::formtext::OutputBuffer;
using vellox::TMemoryStream;
using vellox::bench::MergeVersions;
using vellox::bench::Start;
using vellox::bench::Strings;
using vellox::bench::TypicalForm;
using vellox::bench::TypicalMerge;
using vellox::formtext::CompileFormText;
using vellox::formtext::ConvertFormBytes;
using vellox::formtext::ConvertFormResource;
using vellox::formtext::FormVersion;
using vellox::formtext::MergeConflict;
using vellox::formtext::MergeForms;
using vellox::formtext::TextEstimate;
using vellox::testing::FormBuilder;

// Ten megabytes of picture data in one property.
std::vector<std::uint8_t> BinaryHeavyForm() {
  FormBuilder b;
  Start(b);
  std::vector<std::uint8_t> data(10 << 20);
  std::uint32_t x = 12345;
  for (auto& byte : data) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(x >> 24);
  }
  b.Object("TImage", "Image1").Property("Picture.Data").Binary(data);
  b.End().End().End();
  return b.Bytes();
}

// Long strings with quotes and line breaks, and wide strings mixing
// characters above 255 with Latin-1 runs.
std::vector<std::uint8_t> StringHeavyForm() {
  FormBuilder b;
  Start(b);
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "It's line " + std::to_string(i) + " of the help text, ";
    text += "which says 'press OK' to go on.\r\n";
  }
  std::u16string wide;
  for (int i = 0; i < 60; ++i) {
    wide +=
        u"Gr\u00FC\u00DFe \u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432"
        u"\u0443\u0439\u0442\u0435 caf\u00E9 \u20AC 12, ";
  }
  for (int i = 0; i < 300; ++i) {
    b.Object("TMemo", "Memo" + std::to_string(i));
    b.Property("Lines.Text").LongString(text);
    b.Property("WideCaption").WideString(wide);
    b.End().End();
  }
  b.End();
  return b.Bytes();
}

std::size_t TextSize(const std::vector<std::uint8_t>& form) {
  OutputBuffer out;
  ConvertFormBytes(form.data(), form.size(), out, SingleByteCodePage());
  return out.Length();
}

void Report(benchmark::State& state, const std::vector<std::uint8_t>& form,
            std::size_t text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(form.size()));
  state.counters["input_MB"] = static_cast<double>(form.size()) / 1e6;
  state.counters["text_MB"] = static_cast<double>(text) / 1e6;
}

// The least time one memcpy of the form's text takes between two buffers
// already in memory, as MemcpyText measures it; timed once per form.
double MemcpySeconds(const std::vector<std::uint8_t>& form) {
  static std::map<const std::vector<std::uint8_t>*, double> known;
  auto found = known.find(&form);
  if (found != known.end()) return found->second;
  const std::size_t text = TextSize(form);
  std::vector<char> from(text, 'x');
  std::vector<char> to(text);
  const int copies = static_cast<int>(
      std::max<std::size_t>(1, (std::size_t{64} << 20) / (text + 1)));
  double best = 1e30;
  for (int round = 0; round < 20; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i) {
      std::memcpy(to.data(), from.data(), text);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / copies);
  }
  return known[&form] = best;
}

// x_memcpy: how many times longer one conversion took than that memcpy,
// from the time of the benchmark's loop.
void ReportAgainstMemcpy(benchmark::State& state,
                         const std::vector<std::uint8_t>& form,
                         std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  state.counters["x_memcpy"] =
      took.count() / static_cast<double>(state.iterations()) /
      MemcpySeconds(form);
}

// The text buffer is kept across iterations, as the memcpy's is.
void BM_ConvertBytes(benchmark::State& state,
                     const std::vector<std::uint8_t>* form) {
  OutputBuffer out;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    out.Clear();
    ConvertFormBytes(form->data(), form->size(), out, SingleByteCodePage());
    benchmark::DoNotOptimize(out.Data());
  }
  Report(state, *form, out.Length());
  ReportAgainstMemcpy(state, *form, start);
}

// The text spelled in UTF-8, strings in code page 1251 (vellox-convert
// --utf8 --code-page 1251), beside ConvertBytes of the same form.
void BM_ConvertUtf8(benchmark::State& state,
                    const std::vector<std::uint8_t>* form) {
  OutputBuffer out;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    out.Clear();
    ConvertFormBytes(form->data(), form->size(), out, *TableCodePage(1251),
                     Spelling::kUtf8);
    benchmark::DoNotOptimize(out.Data());
  }
  Report(state, *form, out.Length());
  ReportAgainstMemcpy(state, *form, start);
}

// What the tool does per file: a fresh input copy and a fresh text buffer.
void BM_ConvertResource(benchmark::State& state,
                        const std::vector<std::uint8_t>* form) {
  TMemoryStream input;
  input.Write(form->data(), form->size());
  std::size_t text = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    input.SetPosition(0);
    OutputBuffer out;
    ConvertFormResource(input, out, SingleByteCodePage());
    benchmark::DoNotOptimize(out.Data());
    text = out.Length();
  }
  Report(state, *form, text);
  ReportAgainstMemcpy(state, *form, start);
}

// The text of the form compiled back into the form; the binary buffer is
// kept across iterations, as ConvertBytes keeps its text buffer.
void BM_CompileText(benchmark::State& state,
                    const std::vector<std::uint8_t>* form) {
  OutputBuffer text;
  ConvertFormBytes(form->data(), form->size(), text, SingleByteCodePage());
  OutputBuffer out;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    out.Clear();
    CompileFormText(reinterpret_cast<const std::uint8_t*>(text.Data()),
                    text.Length(), out);
    benchmark::DoNotOptimize(out.Data());
  }
  Report(state, *form, text.Length());
  ReportAgainstMemcpy(state, *form, start);
}

void BM_MemcpyText(benchmark::State& state,
                   const std::vector<std::uint8_t>* form) {
  const std::size_t text = TextSize(*form);
  std::vector<char> from(text, 'x');
  std::vector<char> to(text);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), text);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Report(state, *form, text);
}

// The same copy into a fresh buffer, which pays the page faults a fresh
// text buffer pays.
void BM_MemcpyTextFresh(benchmark::State& state,
                        const std::vector<std::uint8_t>* form) {
  const std::size_t text = TextSize(*form);
  std::vector<char> from(text, 'x');
  for (auto _ : state) {
    std::unique_ptr<char[]> to(new char[text]);
    std::memcpy(to.get(), from.data(), text);
    benchmark::DoNotOptimize(to.get());
    benchmark::ClobberMemory();
  }
  Report(state, *form, text);
}

// The least time one conversion of the form takes, to text or (compile)
// its text back, as ConvertBytes and CompileText measure them; timed once
// per form and direction.
double ConversionSeconds(const std::vector<std::uint8_t>& form, bool compile) {
  static std::map<std::pair<const std::vector<std::uint8_t>*, bool>, double>
      known;
  auto found = known.find({&form, compile});
  if (found != known.end()) return found->second;
  OutputBuffer text;
  ConvertFormBytes(form.data(), form.size(), text, SingleByteCodePage());
  OutputBuffer out;
  double best = 1e30;
  for (int round = 0; round < 50; ++round) {
    out.Clear();
    const auto start = std::chrono::steady_clock::now();
    if (compile) {
      CompileFormText(reinterpret_cast<const std::uint8_t*>(text.Data()),
                      text.Length(), out);
    } else {
      ConvertFormBytes(form.data(), form.size(), out, SingleByteCodePage());
    }
    benchmark::DoNotOptimize(out.Data());
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return known[{&form, compile}] = best;
}

// A whole merge as the driver makes it: the three versions read, merged
// and the result written. x_convert and x_compile: how many conversions of
// the form to text, and how many compilations of its text, it costs.
void BM_Merge(benchmark::State& state, const std::vector<std::uint8_t>* form,
              std::string stored) {
  const MergeVersions v = TypicalMerge(*form, stored);
  std::size_t size = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const FormVersion base(v.base), ours(v.ours),
        theirs(v.theirs);
    OutputBuffer out;
    std::vector<MergeConflict> conflicts;
    MergeForms(base, ours, theirs, 7, SingleByteCodePage(), out, conflicts);
    benchmark::DoNotOptimize(out.Data());
    size = out.Length();
    if (!conflicts.empty()) state.SkipWithError("the merge conflicts");
  }
  Report(state, *form, size);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  const double each = took.count() / static_cast<double>(state.iterations());
  state.counters["x_convert"] = each / ConversionSeconds(*form, false);
  state.counters["x_compile"] = each / ConversionSeconds(*form, true);
}

// One conversion or one compile of the form's text, in a function of its own
// so that callgrind can count just it. The text's block is taken at its
// estimate first, as ConvertFormResource takes it for the tools.
[[gnu::noinline]] void RunOnceDirection(const std::uint8_t* data,
                                        std::size_t size, bool compile,
                                        OutputBuffer& out) {
  if (compile) {
    CompileFormText(data, size, out);
  } else {
    out.ReserveHint(TextEstimate(size));
    ConvertFormBytes(data, size, out, SingleByteCodePage());
  }
}

// The same for the text spelled in UTF-8 in code page 1251, as ConvertUtf8
// converts it.
[[gnu::noinline]] void RunOnceDirectionUtf8(const std::uint8_t* data,
                                            std::size_t size,
                                            OutputBuffer& out) {
  out.ReserveHint(TextEstimate(size));
  ConvertFormBytes(data, size, out, *TableCodePage(1251), Spelling::kUtf8);
}

int RunOnce(const std::vector<std::uint8_t>& form, bool compile) {
  OutputBuffer text;
  ConvertFormBytes(form.data(), form.size(), text, SingleByteCodePage());
  OutputBuffer out;
  if (compile) {
    RunOnceDirection(reinterpret_cast<const std::uint8_t*>(text.Data()),
                     text.Length(), true, out);
  } else {
    RunOnceDirection(form.data(), form.size(), false, out);
  }
  return out.Length() == 0;
}

// One whole merge of the typical merge stored as stored, as BM_Merge makes
// it, in a function of its own so that callgrind can count just it.
[[gnu::noinline]] std::size_t RunOnceMerge(const MergeVersions& v) {
  const FormVersion base(v.base), ours(v.ours),
      theirs(v.theirs);
  OutputBuffer out;
  std::vector<MergeConflict> conflicts;
  MergeForms(base, ours, theirs, 7, SingleByteCodePage(), out, conflicts);
  return conflicts.empty() ? out.Length() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<std::uint8_t> typical = TypicalForm();
  static const std::vector<std::uint8_t> binary = BinaryHeavyForm();
  static const std::vector<std::uint8_t> strings = StringHeavyForm();
  static const std::vector<std::uint8_t> typical_utf8 =
      TypicalForm(Strings::kUtf8);
  static const std::vector<std::uint8_t> cyrillic =
      TypicalForm(Strings::kCyrillic);
  const struct {
    const char* name;
    const std::vector<std::uint8_t>* form;
  } forms[] = {{"typical", &typical},
               {"binary_heavy", &binary},
               {"string_heavy", &strings},
               {"typical_utf8", &typical_utf8},
               {"cyrillic", &cyrillic}};
  for (const auto& f : forms) {
    benchmark::RegisterBenchmark(
        (std::string("ConvertBytes/") + f.name).c_str(), BM_ConvertBytes,
        f.form);
    benchmark::RegisterBenchmark(
        (std::string("ConvertUtf8/") + f.name).c_str(), BM_ConvertUtf8,
        f.form);
    benchmark::RegisterBenchmark(
        (std::string("ConvertResource/") + f.name).c_str(), BM_ConvertResource,
        f.form);
    benchmark::RegisterBenchmark(
        (std::string("CompileText/") + f.name).c_str(), BM_CompileText, f.form);
    benchmark::RegisterBenchmark((std::string("MemcpyText/") + f.name).c_str(),
                                 BM_MemcpyText, f.form);
    benchmark::RegisterBenchmark(
        (std::string("MemcpyTextFresh/") + f.name).c_str(), BM_MemcpyTextFresh,
        f.form);
  }
  for (const char* stored : {"text", "binary", "migrated"}) {
    benchmark::RegisterBenchmark(
        (std::string("Merge/typical_") + stored).c_str(), BM_Merge, &typical,
        std::string(stored));
  }
  // --once=convert/NAME or --once=compile/NAME runs that direction on that
  // form once and nothing else (--once=utf8/NAME the conversion spelled in
  // UTF-8 in code page 1251), for instruction counts under callgrind
  // (--toggle-collect='*RunOnceDirection*'); --once=merge/typical_STORED
  // one merge of Merge/typical_STORED (--toggle-collect='*RunOnceMerge*').
  if (argc == 2 && std::strncmp(argv[1], "--once=", 7) == 0) {
    const std::string what = argv[1] + 7;
    for (const char* stored : {"text", "binary", "migrated"}) {
      if (what == std::string("merge/typical_") + stored)
        return RunOnceMerge(TypicalMerge(typical, stored)) == 0;
    }
    for (const auto& f : forms) {
      if (what == std::string("convert/") + f.name)
        return RunOnce(*f.form, false);
      if (what == std::string("compile/") + f.name)
        return RunOnce(*f.form, true);
      if (what == std::string("utf8/") + f.name) {
        TableCodePage(1251);
        OutputBuffer out;
        RunOnceDirectionUtf8(f.form->data(), f.form->size(), out);
        return out.Length() == 0;
      }
    }
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
