// Three mutations of one form merged. The input is eight bytes that seed
// the mutations and the code page, then a form, binary or text. Its text is
// mutated line by line (lines deleted, doubled, swapped, digits changed,
// objects renamed, a name's case changed), twice, and each mutation that is
// still a form becomes ours or theirs, stored binary or as text as the seed
// says. The merge must never fail on forms it could read; a clean result
// must be a form, and one that holds each name once within its owner where
// the three versions each do; a result with conflicts must be a form
// whichever side of every conflict is kept; a form merged with itself comes
// back unchanged; and the two identities hold: merge(base, ours, base) is
// ours, and merge(base, base, theirs) holds theirs' values, with the base
// in each notation that holds its values.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "base/errors.h"
#include "formtext/merge/form_merge.h"
#include "formtext/merge/form_tree.h"
#include "formtext/notation.h"
#include "fuzz/fuzz_check.h"

namespace {

using vellox::formtext::FormVersion;
using vellox::formtext::MergeConflict;
using vellox::formtext::MergeForms;
using vellox::formtext::OutputBuffer;

constexpr std::size_t kSeedBytes = 8;

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // splitmix64
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : Next() % n; }

 private:
  std::uint64_t state_;
};

// The version of bytes, or false when they are no form.
bool Readable(const std::string& bytes) {
  try {
    FormVersion v(bytes);
  } catch (const vellox::Exception&) {
    return false;
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string Mutate(const std::vector<std::string>& original, Random& random) {
  std::vector<std::string> lines = original;
  const std::size_t edits = 1 + random.Below(4);
  for (std::size_t e = 0; e < edits && lines.size() > 2; ++e) {
    // The first and the last line stay: the root's header and its end.
    const std::size_t i = 1 + random.Below(lines.size() - 2);
    switch (random.Below(6)) {
      case 0:
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      case 1:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
        break;
      case 2:
        if (i + 1 < lines.size() - 1) std::swap(lines[i], lines[i + 1]);
        break;
      case 3:
        for (char& c : lines[i]) {
          if (c >= '0' && c <= '9') {
            c = static_cast<char>('0' + random.Below(10));
            break;
          }
        }
        break;
      default: {
        // An object's name made another (a letter added) or spelled in
        // another case (its first letter's).
        const std::size_t colon = lines[i].find(": ");
        const std::size_t name = lines[i].find_first_not_of(' ');
        const std::size_t blank = lines[i].find(' ', name);
        if (colon == std::string::npos || blank == std::string::npos ||
            blank + 1 >= colon || lines[i].find(" = ") < colon) {
          break;
        }
        if (random.Below(2) == 0) {
          lines[i].insert(colon, "x");
        } else {
          lines[i][blank + 1] ^= 0x20;
        }
        break;
      }
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The lines of a text, each with its line end: CR LF, LF or CR.
std::vector<std::string> LinesOfAnyEnd(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// One side of every conflict kept: "ours", "base" or "theirs".
std::string Resolve(const std::string& merged, std::string_view side) {
  std::string out;
  std::string_view keeping = "";  // outside a conflict
  for (const std::string& line : LinesOfAnyEnd(merged)) {
    const std::string_view l = line;
    if (l.substr(0, 8) == "<<<<<<< ") {
      keeping = "ours";
    } else if (l.substr(0, 8) == "||||||| ") {
      keeping = "base";
    } else if (l.substr(0, 7) == "=======" && l.size() <= 9 &&
               l.find_first_not_of("=\r\n") == std::string_view::npos) {
      keeping = "theirs";
    } else if (l.substr(0, 8) == ">>>>>>> ") {
      keeping = "";
    } else if (keeping.empty() || keeping == side) {
      out += line;
    }
  }
  return out;
}

// The merge; empty where it is refused for the reason it gives for a name
// that is not UTF-8 in a UTF-8 text.
std::string Merge(const std::string& base, const std::string& ours,
                  const std::string& theirs, const vellox::CodePage& code_page,
                  std::vector<MergeConflict>& conflicts, bool& refused) {
  const FormVersion b(base), o(ours), t(theirs);
  OutputBuffer out(vellox::fuzz::kTextLimit);
  refused = false;
  try {
    MergeForms(b, o, t, 7, code_page, out, conflicts);
  } catch (const vellox::EWriteError& e) {
    if (e.Message() != vellox::kNotUtf8AfterUtf8Mark) {
      vellox::fuzz::Fail("the merge of readable forms failed", e.Message());
    }
    refused = true;
  } catch (const vellox::Exception& e) {
    vellox::fuzz::Fail("the merge of readable forms failed",
                       std::string(e.ClassName()) + ": " + e.Message());
  }
  return std::string(out.View());
}

// What a form holds: its text spelled in UTF-8, which shows each value by
// its characters or its value, whatever notation, string kind or integer
// size holds it.
std::string Values(const std::string& form, const vellox::CodePage& code_page) {
  const FormVersion v(form);
  OutputBuffer text(vellox::fuzz::kTextLimit);
  vellox::formtext::ConvertFormBytes(
      reinterpret_cast<const std::uint8_t*>(v.Binary().data()),
      v.Binary().size(), text, code_page, vellox::formtext::Spelling::kUtf8);
  return std::string(text.View());
}

// Whether the text of a form's binary holds its every value exactly: it
// compiles back to the same bytes. Two such forms differ in their texts
// wherever they differ in their bytes; a value the text rounds (an
// extended number too small for its digits) is a change no text shows.
bool HeldByText(const std::string& form, const vellox::CodePage& code_page) {
  const FormVersion v(form);
  const std::string binary(v.Binary());
  std::string again;
  return vellox::fuzz::Compile(vellox::fuzz::TextOfCompiled(binary, code_page),
                               again) &&
         again == binary;
}

// Whether each name stands once within its owner (the root, or the named
// inline frame it stands in), the case of ASCII letters aside.
bool NamesOnceWithinOwners(const std::string& form) {
  const FormVersion v(form);
  const vellox::formtext::FormTree& tree = v.Tree();
  std::vector<std::size_t> owner(tree.objects.size(), 0);
  std::set<std::pair<std::size_t, std::string>> seen;
  for (std::size_t k = 0; k < tree.objects.size(); ++k) {
    const vellox::formtext::FormObject& o = tree.objects[k];
    const bool owns =
        k == 0 ||
        (o.Kind() == vellox::formtext::ObjectKind::kInline && !o.name.empty());
    for (std::size_t i = 0; i < o.child_count; ++i) {
      owner[tree.ChildrenOf(o)[i]] = owns ? k : owner[k];
    }
    if (k == 0 || o.name.empty()) continue;
    std::string folded(o.name);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    if (!seen.insert({owner[k], folded}).second) return false;
  }
  return true;
}

bool SameNotation(const std::string& a, const std::string& b) {
  const FormVersion x(a), y(b);
  return x.IsText() == y.IsText() && x.IsUtf8() == y.IsUtf8() &&
         x.LineEnd() == y.LineEnd();
}

void CheckUnchangedWithItself(const std::string& bytes,
                              const vellox::CodePage& code_page) {
  std::vector<MergeConflict> conflicts;
  bool refused = false;
  if (Merge(bytes, bytes, bytes, code_page, conflicts, refused) != bytes ||
      !conflicts.empty() || refused) {
    vellox::fuzz::Fail("a form merged with itself changed", bytes);
  }
}

// For each same that holds the base's values: merge(base, side, same)
// holds side's values, and is side byte for byte where the result takes
// side's notation; merge(base, same, side) holds side's values, and is
// side byte for byte where same and side share a notation and line ends
// and every change of side's shows in its text.
void CheckIdentities(const std::string& base, const std::string& side,
                     const std::vector<std::string>& sames,
                     const vellox::CodePage& code_page) {
  const std::string side_values = Values(side, code_page);
  const bool base_text = FormVersion::ReadsAsText(base);
  const bool side_text = FormVersion::ReadsAsText(side);
  std::vector<MergeConflict> conflicts;
  bool refused = false;
  for (const std::string& same : sames) {
    conflicts.clear();
    const std::string merged =
        Merge(base, side, same, code_page, conflicts, refused);
    if (refused) continue;
    const bool text_result =
        side_text == base_text ? FormVersion::ReadsAsText(same) : side_text;
    if (!conflicts.empty() || Values(merged, code_page) != side_values ||
        (text_result == side_text && merged != side)) {
      vellox::fuzz::Fail("merge(base, ours, base) is not ours", merged);
    }
  }
  for (const std::string& same : sames) {
    conflicts.clear();
    const std::string merged =
        Merge(base, same, side, code_page, conflicts, refused);
    if (refused) continue;
    if (!conflicts.empty()) {
      vellox::fuzz::Fail("merge(base, base, theirs) conflicts", same);
    }
    if (Values(merged, code_page) != side_values) {
      vellox::fuzz::Fail("merge(base, base, theirs) lost theirs' values",
                         merged);
    }
    if (SameNotation(same, side) && merged != side &&
        HeldByText(base, code_page) && HeldByText(side, code_page)) {
      vellox::fuzz::Fail("merge(base, base, theirs) is not theirs", merged);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < kSeedBytes) return 0;
  std::uint64_t seed = 0;
  for (std::size_t i = 0; i < kSeedBytes; ++i) seed = seed << 8 | data[i];
  Random random(seed);
  const std::string base(reinterpret_cast<const char*>(data) + kSeedBytes,
                         size - kSeedBytes);
  if (base.size() > vellox::fuzz::kTextLimit / 16 || !Readable(base)) return 0;
  // A page of a byte a character, one of Cyrillic and one of double bytes.
  const vellox::CodePage* const pages[] = {&vellox::SingleByteCodePage(),
                                           vellox::TableCodePage(1251),
                                           vellox::TableCodePage(932)};
  const vellox::CodePage& code_page = *pages[random.Below(3)];
  CheckUnchangedWithItself(base, code_page);

  const std::string base_text =
      vellox::formtext::NotationOf(base) == vellox::formtext::Notation::kBinary
          ? vellox::fuzz::TextOfCompiled(base, code_page)
          : base;
  // A binary form whose names no text can hold (a '@', a line end) has no
  // text to merge by: picking its side of a conflict can give no form.
  if (!Readable(base_text)) return 0;
  const std::vector<std::string> lines = Lines(base_text);
  std::string sides[2];
  for (std::string& side : sides) {
    // The text of a binary form compiles only when its names are names.
    side = base;
    for (int attempt = 0; attempt < 4; ++attempt) {
      std::string mutated = Mutate(lines, random);
      if (Readable(mutated)) {
        side = std::move(mutated);
        break;
      }
    }
    std::string binary;
    if (random.Below(2) == 0 && vellox::fuzz::Compile(side, binary)) {
      side = std::move(binary);
    }
  }
  CheckUnchangedWithItself(sides[0], code_page);

  // The base, and the base in the other notation where that holds its
  // values (an 8-bit text cannot hold every character in every page).
  std::vector<std::string> sames = {base};
  const std::string other_notation = base_text != base ? base_text : [&] {
    std::string compiled;
    return vellox::fuzz::Compile(base, compiled) ? compiled : base;
  }();
  if (other_notation != base &&
      Values(other_notation, code_page) == Values(base, code_page)) {
    sames.push_back(other_notation);
  }
  for (const std::string& side : sides) {
    CheckIdentities(base, side, sames, code_page);
  }

  std::vector<MergeConflict> conflicts;
  bool refused = false;
  const std::string merged =
      Merge(base, sides[0], sides[1], code_page, conflicts, refused);
  if (refused) return 0;
  if (conflicts.empty()) {
    if (!Readable(merged)) vellox::fuzz::Fail("a clean merge is no form");
    if (NamesOnceWithinOwners(base) && NamesOnceWithinOwners(sides[0]) &&
        NamesOnceWithinOwners(sides[1]) && !NamesOnceWithinOwners(merged)) {
      vellox::fuzz::Fail("a clean merge holds a name twice within its owner",
                         merged);
    }
    return 0;
  }
  for (const std::string_view side : {"ours", "base", "theirs"}) {
    if (!Readable(Resolve(merged, side))) {
      vellox::fuzz::Fail("a conflict resolved is no form", merged);
    }
  }
  return 0;
}
