#pragma once

// The code page tables and the locales' default ANSI code pages, generated
// from the system's own conversions by base/make_code_page_data.cc. Every
// lookup is an index into a flat array; nothing is built at start-up.

#include <cstddef>
#include <cstdint>

namespace vellox::code_page_data {

struct Table {
  std::uint16_t number;
  // The UTF-16 unit of each byte alone, a lead byte's without its second
  // byte; bit b of undefined is set where the page defines no character.
  const std::uint16_t* bytes;     // [256]
  const std::uint8_t* undefined;  // [32]
  // Double-byte pages only (nullptr otherwise): for a lead byte, its row
  // of pairs plus one, 0 for any other byte; row r holds the units of the
  // pairs from pairs[256 * r], and its undefined bits from
  // pair_undefined[32 * r].
  const std::uint8_t* pair_row;        // [256]
  const std::uint16_t* pairs;          // [256 * rows]
  const std::uint8_t* pair_undefined;  // [32 * rows]
  // UTF-16 to bytes: unit u is wide[256 * wide_block[u >> 8] + (u & 255)],
  // a byte below 256 and lead << 8 | trail above.
  const std::uint16_t* wide_block;  // [256]
  const std::uint16_t* wide;
};

extern const Table kTables[];
extern const std::size_t kTableCount;

// A Windows locale name ("ja-JP", "sr-Latn-RS", "zh") and its default ANSI
// code page, in byte order of the names; only those whose page is not 1252.
struct Locale {
  const char* name;
  std::uint16_t code_page;
};

extern const Locale kLocales[];
extern const std::size_t kLocaleCount;

}  // namespace vellox::code_page_data
