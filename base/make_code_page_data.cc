// Writes base/code_page_data.cc, the code page tables and the locales'
// default ANSI code pages, from the system's own conversions: a Windows
// program, built with mingw-w64 and run under Wine (or on Windows).
//
//   i686-w64-mingw32-g++ -O1 -static -o make_code_page_data.exe
//       base/make_code_page_data.cc
//   wine make_code_page_data.exe base/code_page_data.cc
//
// The conversions are the calls the tool's Windows build makes: bytes to
// UTF-16 by MultiByteToWideChar without flags (whether the code page defines
// a byte is its answer with MB_ERR_INVALID_CHARS), UTF-16 to bytes by
// WideCharToMultiByte without flags and with no default character, so that
// best-fit mappings are taken. The test under Wine in
// tests/platform/win32/ compares every value with the same calls.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPages[] = {874,  932,  936,  949,  950,  1250, 1251,
                               1252, 1253, 1254, 1255, 1256, 1257, 1258};

[[noreturn]] void Die(const char* what, unsigned page, unsigned value) {
  std::fprintf(stderr, "make_code_page_data: %s (code page %u, value %04X)\n",
               what, page, value);
  std::exit(1);
}

// The one UTF-16 unit the bytes decode to, and whether they are defined.
std::uint16_t Decode(unsigned page, const char* bytes, int size,
                     bool* defined) {
  wchar_t out[4];
  const int n = ::MultiByteToWideChar(page, /*flags=*/0, bytes, size, out, 4);
  if (n != 1) Die("bytes that are not one UTF-16 unit", page, bytes[0] & 0xFF);
  const DWORD strict = MB_ERR_INVALID_CHARS;
  *defined = ::MultiByteToWideChar(page, strict, bytes, size, out, 4) == 1;
  return static_cast<std::uint16_t>(out[0]);
}

// The bytes of one unit: below 256 a single byte, else lead << 8 | trail.
std::uint16_t Encode(unsigned page, std::uint16_t unit) {
  const wchar_t wide = static_cast<wchar_t>(unit);
  char out[4];
  const int n = ::WideCharToMultiByte(page, /*flags=*/0, &wide, 1, out, 4,
                                      /*default_char=*/nullptr,
                                      /*used_default=*/nullptr);
  if (n == 1) return static_cast<std::uint8_t>(out[0]);
  if (n == 2 && (out[0] & 0xFF) != 0) {
    return static_cast<std::uint16_t>((out[0] & 0xFF) << 8 | (out[1] & 0xFF));
  }
  Die("a unit that is not one or two bytes", page, unit);
}

class Writer {
 public:
  explicit Writer(FILE* f) : f_(f) {}
  void Line(const std::string& s) { std::fprintf(f_, "%s\n", s.c_str()); }
  // A constant array of 16-bit values, eight to a line.
  void Array16(const std::string& type_name,
               const std::vector<std::uint16_t>& v) {
    Array(type_name, v, /*digits=*/4, /*per_line=*/8);
  }
  // A constant array of bytes, twelve to a line.
  void Array8(const std::string& type_name,
              const std::vector<std::uint8_t>& v) {
    Array(type_name, v, /*digits=*/2, /*per_line=*/12);
  }

 private:
  template <typename Value>
  void Array(const std::string& type_name, const std::vector<Value>& v,
             int digits, std::size_t per_line) {
    std::fprintf(f_, "const %s = {\n", type_name.c_str());
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::fprintf(f_, "%s0x%0*X,%s", i % per_line == 0 ? "    " : " ",
                   digits, static_cast<unsigned>(v[i]),
                   i % per_line == per_line - 1 || i + 1 == v.size() ? "\n"
                                                                    : "");
    }
    std::fprintf(f_, "};\n");
  }

  FILE* f_;
};

void SetBit(std::vector<std::uint8_t>& bits, std::size_t base,
            std::size_t index) {
  bits[base + index / 8] |= static_cast<std::uint8_t>(1u << (index % 8));
}

void WritePage(Writer& w, unsigned page) {
  CPINFO info;
  if (!::GetCPInfo(page, &info)) Die("no such code page", page, 0);
  const bool double_byte = info.MaxCharSize == 2;
  const std::string p = std::to_string(page);

  std::vector<std::uint16_t> bytes(256);
  std::vector<std::uint8_t> undefined(32);
  std::vector<std::uint8_t> pair_row(256);
  std::vector<std::uint16_t> pairs;
  std::vector<std::uint8_t> pair_undefined;
  for (unsigned b = 0; b < 256; ++b) {
    const char one = static_cast<char>(b);
    bool defined;
    bytes[b] = Decode(page, &one, 1, &defined);
    if (!defined) SetBit(undefined, 0, b);
    if (!double_byte || !::IsDBCSLeadByteEx(page, static_cast<BYTE>(b))) {
      continue;
    }
    const std::size_t row = pairs.size() / 256;
    if (row >= 255) Die("too many lead bytes", page, b);
    pair_row[b] = static_cast<std::uint8_t>(row + 1);
    pair_undefined.resize(pair_undefined.size() + 32);
    // A lead byte before a NUL stands alone: the pair decodes to the lead
    // byte's unit and the NUL's. Its entry is never asked for.
    pairs.push_back(bytes[b]);
    SetBit(pair_undefined, row * 32, 0);
    for (unsigned t = 1; t < 256; ++t) {
      const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
      pairs.push_back(Decode(page, two, 2, &defined));
      if (!defined) SetBit(pair_undefined, row * 32, t);
    }
  }

  // UTF-16 to bytes in blocks of 256 units; blocks alike are stored once.
  std::vector<std::uint16_t> block_of(256);
  std::vector<std::uint16_t> blocks;
  std::map<std::vector<std::uint16_t>, std::uint16_t> seen;
  for (unsigned high = 0; high < 256; ++high) {
    std::vector<std::uint16_t> block(256);
    for (unsigned low = 0; low < 256; ++low) {
      block[low] = Encode(page, static_cast<std::uint16_t>(high << 8 | low));
    }
    auto found = seen.find(block);
    if (found == seen.end()) {
      const auto index = static_cast<std::uint16_t>(blocks.size() / 256);
      found = seen.emplace(block, index).first;
      blocks.insert(blocks.end(), block.begin(), block.end());
    }
    block_of[high] = found->second;
  }

  w.Line("// Code page " + p + ".");
  w.Array16("std::uint16_t k" + p + "Bytes[256]", bytes);
  w.Array8("std::uint8_t k" + p + "Undefined[32]", undefined);
  if (double_byte) {
    w.Array8("std::uint8_t k" + p + "PairRow[256]", pair_row);
    w.Array16(
        "std::uint16_t k" + p + "Pairs[" + std::to_string(pairs.size()) + "]",
        pairs);
    w.Array8("std::uint8_t k" + p + "PairUndefined[" +
                 std::to_string(pair_undefined.size()) + "]",
             pair_undefined);
  }
  w.Array16("std::uint16_t k" + p + "WideBlock[256]", block_of);
  w.Array16(
      "std::uint16_t k" + p + "Wide[" + std::to_string(blocks.size()) + "]",
      blocks);
  w.Line("");
}

std::string Narrow(const wchar_t* s) {
  std::string out;
  for (; *s != 0; ++s) out += static_cast<char>(*s < 128 ? *s : '?');
  return out;
}

// The system's ANSI code page in a locale comes from the locale's LCID: a
// locale that has none of its own ("ru-UA") runs under 1252, and a neutral
// name ("ja") stands for the LCID of its default territory. Names with a
// sort order ("ja-JP_radstr") are no locale a POSIX name can spell.
BOOL CALLBACK AddLocale(LPWSTR name, DWORD /*flags*/, LPARAM param) {
  auto& found = *reinterpret_cast<std::map<std::string, unsigned>*>(param);
  const std::string narrow = Narrow(name);
  if (narrow.empty() || narrow.find('_') != std::string::npos) return TRUE;
  const LCID lcid = ::LocaleNameToLCID(name, /*flags=*/0);
  if (lcid == 0 || lcid == LOCALE_CUSTOM_UNSPECIFIED) return TRUE;
  wchar_t value[8];
  const LCTYPE type = LOCALE_IDEFAULTANSICODEPAGE;
  if (::GetLocaleInfoW(lcid, type, value, 8) > 0) {
    found[narrow] = static_cast<unsigned>(std::wcstoul(value, nullptr, 10));
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_code_page_data OUTPUT.cc\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  Writer w(f);
  w.Line(
      "// Generated by base/make_code_page_data.cc from the conversions "
      "of the");
  w.Line("// system under Wine; do not edit.");
  w.Line("");
  w.Line("#include \"base/code_page_data.h\"");
  w.Line("");
  w.Line("namespace vellox::code_page_data {");
  w.Line("");
  w.Line("namespace {");
  w.Line("");
  for (unsigned page : kPages) WritePage(w, page);
  w.Line("}  // namespace");
  w.Line("");
  w.Line("const Table kTables[] = {");
  for (unsigned page : kPages) {
    CPINFO info;
    ::GetCPInfo(page, &info);
    const std::string p = std::to_string(page);
    if (info.MaxCharSize == 2) {
      w.Line("    {" + p + ", k" + p + "Bytes, k" + p + "Undefined, k" + p +
             "PairRow, k" + p + "Pairs,");
      w.Line("     k" + p + "PairUndefined, k" + p + "WideBlock, k" + p +
             "Wide},");
    } else {
      w.Line("    {" + p + ", k" + p + "Bytes, k" + p +
             "Undefined, nullptr, "
             "nullptr, nullptr,");
      w.Line("     k" + p + "WideBlock, k" + p + "Wide},");
    }
  }
  w.Line("};");
  w.Line("const std::size_t kTableCount = sizeof kTables / sizeof kTables[0];");
  w.Line("");

  // Every locale whose default ANSI code page is one of the tables' and not
  // 1252, which is what a locale not listed gets.
  std::map<std::string, unsigned> locales;
  ::EnumSystemLocalesEx(AddLocale, LOCALE_ALL,
                        reinterpret_cast<LPARAM>(&locales),
                        /*reserved=*/nullptr);
  std::vector<std::pair<std::string, unsigned>> listed;
  for (const auto& [name, page] : locales) {
    bool known = false;
    for (unsigned k : kPages) known = known || k == page;
    if (known && page != 1252) listed.emplace_back(name, page);
  }
  w.Line("const Locale kLocales[] = {");
  for (const auto& [name, page] : listed) {
    w.Line("    {\"" + name + "\", " + std::to_string(page) + "},");
  }
  w.Line("};");
  w.Line(
      "const std::size_t kLocaleCount = sizeof kLocales / sizeof kLocales[0];");
  w.Line("");
  w.Line("}  // namespace vellox::code_page_data");
  std::fclose(f);
  std::printf("%u tables, %u locales\n",
              static_cast<unsigned>(sizeof kPages / sizeof kPages[0]),
              static_cast<unsigned>(listed.size()));
  return 0;
}
