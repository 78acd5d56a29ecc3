/*
 * Converts between bytes and UTF-16 units and finds the code page that belongs to a locale name.
 * Table answers from constant arrays, while SingleByte needs none because its bytes and characters
 * have the same values. A POSIX name is first rewritten as a Windows one, so both kinds end in the
 * same sorted lookup.
 */
#include "base/code_page.h"

#include <algorithm>
#include <vector>

#include "base/code_page_data.h"

namespace vellox {

namespace {

class SingleByte final : public CodePage {
 public:
  bool IsDoubleByte() const override { return false; }
  bool IsLeadByte(std::uint8_t) const override { return false; }
  std::string FromWide(const std::uint16_t* chars,
                       std::size_t count) const override {
    // Characters of one byte map onto themselves; the rest has no byte here.
    std::string out(count, '?');
    for (std::size_t i = 0; i < count; ++i) {
      if (chars[i] < 256) out[i] = static_cast<char>(chars[i]);
    }
    return out;
  }
  DecodedChar Decode(const std::uint8_t* bytes, std::size_t) const override {
    return {bytes[0], 1, true};
  }
};

bool Bit(const std::uint8_t* bits, std::size_t index) {
  return ((bits[index / 8] >> (index % 8)) & 1) != 0;
}

class Table final : public CodePage {
 public:
  explicit Table(const code_page_data::Table& t) : t_(t) {}
  bool IsDoubleByte() const override { return t_.pair_row != nullptr; }
  bool IsLeadByte(std::uint8_t byte) const override {
    return t_.pair_row != nullptr && t_.pair_row[byte] != 0;
  }
  std::string FromWide(const std::uint16_t* chars,
                       std::size_t count) const override {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint16_t c = chars[i];
      // The high byte picks a block and the low byte an entry in it: unit 0x3042 reads entry 0x42
      // of block wide_block[0x30]. A result such as 0x82A0 is a pair and goes out as 82, then A0.
      const std::uint16_t b = t_.wide[256 * t_.wide_block[c >> 8] + (c & 255)];
      if (b > 255) out += static_cast<char>(b >> 8);
      out += static_cast<char>(b & 255);
    }
    return out;
  }
  DecodedChar Decode(const std::uint8_t* bytes,
                     std::size_t size) const override {
    const std::uint8_t b = bytes[0];
    // The size is tested before bytes[1] is read, so a lead byte at the end of the string falls
    // through and is decoded alone.
    if (IsLeadByte(b) && size > 1 && bytes[1] != 0) {
      // Rows are stored plus one to leave 0 for bytes that lead nothing: a stored 2 is row 1, with
      // its units from pairs[256] and its bits from pair_undefined[32].
      const std::size_t row = t_.pair_row[b] - 1u;
      const std::uint8_t trail = bytes[1];
      return {t_.pairs[256 * row + trail], 2,
              !Bit(t_.pair_undefined + 32 * row, trail)};
    }
    return {t_.bytes[b], 1, !Bit(t_.undefined, b)};
  }

 private:
  const code_page_data::Table& t_;
};

}  // namespace

const CodePage& SingleByteCodePage() {
  static const SingleByte page;
  return page;
}

const CodePage* TableCodePage(std::uint32_t number) {
  // The pages are made on first use; their tables are constant data.
  static const std::vector<Table> pages = [] {
    std::vector<Table> made;
    for (std::size_t i = 0; i < code_page_data::kTableCount; ++i) {
      made.emplace_back(code_page_data::kTables[i]);
    }
    return made;
  }();
  // pages was filled in the order of kTables, so one index serves both; the vector never changes
  // afterwards, which keeps the returned pointer valid.
  for (std::size_t i = 0; i < code_page_data::kTableCount; ++i) {
    if (code_page_data::kTables[i].number == number) return &pages[i];
  }
  return nullptr;
}

std::string TableCodePageNumbers() {
  std::string list;
  for (std::size_t i = 0; i < code_page_data::kTableCount; ++i) {
    if (!list.empty()) list += ", ";
    list += std::to_string(code_page_data::kTables[i].number);
  }
  return list;
}

std::uint32_t WindowsLocaleAnsiCodePage(std::string_view name) {
  const code_page_data::Locale* const begin = code_page_data::kLocales;
  const code_page_data::Locale* const end =
      begin + code_page_data::kLocaleCount;
  const code_page_data::Locale* found =
      std::lower_bound(begin, end, name,
                       [](const code_page_data::Locale& l, std::string_view n) {
                         return std::string_view(l.name) < n;
                       });
  // lower_bound stops at the first name not below the one asked for, which for an unlisted name is
  // a neighbour or the end.
  if (found != end && std::string_view(found->name) == name) {
    return found->code_page;
  }
  return kDefaultAnsiCodePage;
}

std::uint32_t PosixLocaleAnsiCodePage(std::string_view locale) {
  // language[_territory][.charset][@modifier]
  std::string_view modifier;
  if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
    locale = locale.substr(0, at);
  }
  // Cut before the territory is split off, or "ja_JP.UTF-8" would give the territory "JP.UTF-8";
  // without a dot, substr keeps the whole name.
  locale = locale.substr(0, locale.find('.'));
  std::string_view territory;
  if (const std::size_t bar = locale.find('_'); bar != std::string_view::npos) {
    territory = locale.substr(bar + 1);
    locale = locale.substr(0, bar);
  }
  std::string name;
  for (char c : locale) name += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  if (name.empty() || name == "c" || name == "posix") {
    return kDefaultAnsiCodePage;
  }
  // The modifiers that name a script; the others (euro, a variant) leave
  // the code page as it is.
  if (modifier == "latin") name += "-Latn";
  // The script goes in before the territory: "sr_RS@latin" grows from "sr" to "sr-Latn" to
  // "sr-Latn-RS".
  if (modifier == "cyrillic") name += "-Cyrl";
  if (!territory.empty()) {
    name += '-';
    for (char c : territory) {
      name += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
  }
  return WindowsLocaleAnsiCodePage(name);
}

}  // namespace vellox
