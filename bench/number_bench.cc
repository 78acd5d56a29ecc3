// Number conversion in both directions on the same values: the text of each
// extended value, and that text read back into an extended value. Run a
// Release build:
//   number_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formtext/to_binary/number_parse.h"
#include "formtext/to_text/number_text.h"

namespace {

using vellox::formtext::Decimal;
using vellox::formtext::EncodeNumber;
using vellox::formtext::Extended;
using vellox::formtext::FormatNumberText;
using vellox::formtext::kMaxNumberText;
using vellox::formtext::NumberKind;
using vellox::formtext::ParseDecimal;

// What forms hold: short values, and the widened single 0.1.
std::vector<Extended> TypicalValues() {
  // Sign, biased exponent, then a significand with its leading 1 stored: the value is significand
  // / 2^63 * 2^(exponent - 0x3FFF). For 192.75, 0xC0C0000000000000 / 2^63 is 1.505859375, and
  // 0x4006 - 0x3FFF = 7 multiplies it by 128.
  return {
      {false, 0x3FFF, 0xC000000000000000},  // 1.5
      {false, 0x3FFE, 0x8000000000000000},  // 0.5
      {false, 0x4006, 0xC0C0000000000000},  // 192.75
      {false, 0x3FFB, 0xCCCCCD0000000000},  // 0.100000001490116
      {false, 0x4031, 0x8C5AA79157588000},  // 1.23456789012346E15
      {true, 0x4005, 0xC800000000000000},   // -100
      {false, 0x4000, 0xC90FDAA22168C235},  // 3.14159265358979
      {false, 0x3FF5, 0x83126E978D4FDF3B},  // 0.001
  };
}

// Random significands over the whole exponent range: the big-integer paths.
std::vector<Extended> WideValues() {
  // The fixed seed gives both directions, and every run, the same 64 values.
  std::mt19937_64 random(1);
  std::vector<Extended> values;
  for (int i = 0; i < 64; ++i) {
    // The exponent falls in 1 to 0x7FFE, which leaves out zero and denormals (0) and infinities
    // and NaNs (0x7FFF). The OR sets the top bit that a normal extended value must have.
    values.push_back(Extended{
        false, static_cast<std::uint16_t>(1 + random() % 0x7FFE),
        random() | 0x8000000000000000});
  }
  return values;
}

std::vector<std::string> Texts(const std::vector<Extended>& values) {
  std::vector<std::string> texts;
  for (const Extended& v : values) {
    char text[kMaxNumberText];
    // The returned length bounds the string, so the buffer needs no terminating null.
    texts.emplace_back(text, FormatNumberText(v, text));
  }
  return texts;
}

void BM_ValueToText(benchmark::State& state,
                    std::vector<Extended> (*make)()) {
  const std::vector<Extended> values = make();
  char text[kMaxNumberText];
  for (auto _ : state) {
    for (const Extended& v : values) {
      benchmark::DoNotOptimize(FormatNumberText(v, text));
      // DoNotOptimize keeps the returned length; this makes the compiler assume memory is read, so
      // writes to the buffer count as used too.
      benchmark::ClobberMemory();
    }
  }
  // Counting values, not passes, makes the rates of the 8-value and 64-value sets comparable.
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(values.size()));
}

void BM_TextToValue(benchmark::State& state,
                    std::vector<Extended> (*make)()) {
  // Formatted before the loop starts the timer, so only parsing and encoding are timed.
  const std::vector<std::string> texts = Texts(make());
  std::uint8_t out[10];
  Decimal d;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      ParseDecimal(text, d);
      benchmark::DoNotOptimize(EncodeNumber(d, NumberKind::kExtended, out));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(texts.size()));
}

BENCHMARK_CAPTURE(BM_ValueToText, typical, TypicalValues);
BENCHMARK_CAPTURE(BM_TextToValue, typical, TypicalValues);
BENCHMARK_CAPTURE(BM_ValueToText, wide, WideValues);
BENCHMARK_CAPTURE(BM_TextToValue, wide, WideValues);

}  // namespace

// This defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
