// Three mutations of one form merged. The input is eight bytes that seed
// the mutations, then a form, binary or text. Its text is mutated line by
// line (lines deleted, doubled, swapped, digits changed), twice, and each
// mutation that is still a form becomes ours or theirs, stored binary or as
// text as the seed says. The merge must never fail on forms it could read;
// a clean result must be a form, and a result with conflicts must be a form
// whichever side of every conflict is kept; a binary result must be what -b
// writes for the merged text, as the way through that text makes it; and a
// form merged with itself comes back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "base/errors.h"
#include "formtext/form_merge.h"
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
    switch (random.Below(4)) {
      case 0:
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      case 1:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
        break;
      case 2:
        if (i + 1 < lines.size() - 1) std::swap(lines[i], lines[i + 1]);
        break;
      default:
        for (char& c : lines[i]) {
          if (c >= '0' && c <= '9') {
            c = static_cast<char>('0' + random.Below(10));
            break;
          }
        }
        break;
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// One side of every conflict kept: "ours", "base" or "theirs".
std::string Resolve(const std::string& merged, std::string_view side) {
  std::string out;
  std::string_view keeping = "";  // outside a conflict
  for (const std::string& line : Lines(merged)) {
    const std::string_view l = line;
    if (l.substr(0, 8) == "<<<<<<< ") {
      keeping = "ours";
    } else if (l.substr(0, 8) == "||||||| ") {
      keeping = "base";
    } else if (l.substr(0, 7) == "=======" && l.size() <= 9) {
      keeping = "theirs";
    } else if (l.substr(0, 8) == ">>>>>>> ") {
      keeping = "";
    } else if (keeping.empty() || keeping == side) {
      out += line;
    }
  }
  return out;
}

// The merge by MergeForms, or, with through_text, with a binary result made
// through the merged text.
std::string MergeOnce(const FormVersion& b, const FormVersion& o,
                      const FormVersion& t,
                      std::vector<MergeConflict>& conflicts, bool& refused,
                      bool through_text) {
  OutputBuffer out(vellox::fuzz::kTextLimit);
  try {
    (through_text ? vellox::formtext::MergeFormsThroughText : MergeForms)(
        b, o, t, 7, vellox::SingleByteCodePage(), out, conflicts);
  } catch (const vellox::EWriteError& e) {
    // The one merge refused: a name that is not UTF-8 for a UTF-8 text.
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

// The merge, which must give what the way through the merged text gives: for
// a binary result, what -b writes for the merged text.
std::string Merge(const FormVersion& b, const FormVersion& o,
                  const FormVersion& t, std::vector<MergeConflict>& conflicts,
                  bool& refused) {
  const std::string merged = MergeOnce(b, o, t, conflicts, refused, false);
  std::vector<MergeConflict> long_way_conflicts;
  bool long_way_refused = false;
  if (MergeOnce(b, o, t, long_way_conflicts, long_way_refused, true) !=
          merged ||
      long_way_conflicts.size() != conflicts.size() ||
      long_way_refused != refused) {
    vellox::fuzz::Fail("the merge differs from the way through its text",
                       merged);
  }
  return merged;
}

// What reading bytes gives: "" for a version, the error otherwise.
std::string ReadOutcome(const std::string& bytes, const FormVersion* like) {
  try {
    FormVersion v(bytes, true, like);
  } catch (const vellox::Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "";
}

// A version read like the base is read as it is alone, and so is any
// beginning of it, which fails where the whole read.
void CheckReadLike(const std::string& bytes, const FormVersion& like,
                   Random& random) {
  const std::string cut = bytes.substr(0, random.Below(bytes.size() + 1));
  for (const std::string* v : {&bytes, &cut}) {
    if (ReadOutcome(*v, &like) != ReadOutcome(*v, nullptr)) {
      vellox::fuzz::Fail("a version read like the base reads otherwise", *v);
    }
  }
}

void CheckUnchangedWithItself(const std::string& bytes) {
  const FormVersion v(bytes);
  std::vector<MergeConflict> conflicts;
  bool refused = false;
  if (Merge(v, v, v, conflicts, refused) != bytes || !conflicts.empty() ||
      refused) {
    vellox::fuzz::Fail("a form merged with itself changed", bytes);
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
  CheckUnchangedWithItself(base);

  const vellox::CodePage& code_page = vellox::SingleByteCodePage();
  const std::string base_text =
      vellox::formtext::IsBinaryNotation(base)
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
  const FormVersion b(base), o(sides[0]), t(sides[1]);
  CheckUnchangedWithItself(sides[0]);
  std::vector<MergeConflict> conflicts;
  bool refused = false;
  const std::string merged = Merge(b, o, t, conflicts, refused);
  // The driver reads ours and theirs like the base.
  for (const std::string& side : sides) CheckReadLike(side, b, random);
  const FormVersion o_like(sides[0], true, &b), t_like(sides[1], true, &b);
  std::vector<MergeConflict> like_conflicts;
  bool like_refused = false;
  if (Merge(b, o_like, t_like, like_conflicts, like_refused) != merged ||
      like_conflicts.size() != conflicts.size() || like_refused != refused) {
    vellox::fuzz::Fail("the merge differs with versions read like the base",
                       merged);
  }
  if (refused) return 0;
  if (conflicts.empty()) {
    if (!Readable(merged)) {
      vellox::fuzz::Fail("a clean merge is no form");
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
