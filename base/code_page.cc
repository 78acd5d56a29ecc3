#include "base/code_page.h"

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
};
}  // namespace

const CodePage& SingleByteCodePage() {
  static const SingleByte page;
  return page;
}

}  // namespace vellox
