#pragma once

// A string value of the text notation written as its pieces come: quoted
// runs and character items, adjacent or joined by '+', go into one string
// record, which takes the form its characters need so far (bytes, UTF-8
// after a byte-order mark, or 16-bit units once a character needs them).

#include <cstddef>
#include <cstdint>

#include "formtext/binary/binary_layout.h"
#include "formtext/binary/binary_writer.h"
#include "formtext/to_binary/text_scanner.h"

namespace vellox::formtext {

class StringValueWriter final : public PieceSink {
 public:
  // utf8: the text starts with a byte-order mark and holds UTF-8.
  StringValueWriter(BinaryWriter& w, bool utf8) : w_(w), utf8_(utf8) {}

  // Starts a string record at the end of what w holds.
  void Begin() {
    at_ = w_.BeginString();
    wide_ = false;
    above_ascii_ = false;
    high_surrogate_ = 0;
  }
  // The bytes between a run's quotes, a doubled quote taken as one.
  void TakeRun(const std::uint8_t* from, const std::uint8_t* to,
               bool doubled_quote, bool above_ascii) override {
    // An empty run leaves a pair split around it whole.
    if (high_surrogate_ != 0 && from != to) UnpairHighSurrogate();
    if (utf8_ && above_ascii) above_ascii_ = true;
    if (doubled_quote) {
      TakeDoubledQuotes(from, to);
    } else {
      AddBytes(from, to);
    }
  }
  void TakeCharacters(const std::uint8_t* codes, std::size_t count) override;
  // Completes the record with its tag and count. False, completing
  // nothing, when it holds more than kMaxCount characters.
  bool End() {
    if (high_surrogate_ != 0) UnpairHighSurrogate();
    const std::size_t bytes = w_.Size() - at_ - 2;
    const std::size_t count = wide_ ? bytes / 2 : bytes;
    if (count > kMaxCount) return false;
    w_.EndString(at_,
                 wide_          ? kWideString
                 : above_ascii_ ? kUtf8String
                                : kString,
                 count);
    return true;
  }

 private:
  // Bytes of a run: as they stand, or as 16-bit units in a wide string.
  void AddBytes(const std::uint8_t* from, const std::uint8_t* to) {
    const auto count = static_cast<std::size_t>(to - from);
    if (wide_) {
      w_.WideChars(from, count, utf8_);
    } else {
      w_.Bytes(from, count);
    }
  }
  void TakeDoubledQuotes(const std::uint8_t* from, const std::uint8_t* to);
  bool AddUtf8Character(std::uint32_t v);
  void Widen();
  void UnpairHighSurrogate();
  void AddWide(std::uint32_t v);

  BinaryWriter& w_;
  const bool utf8_;
  // Where the record began, whether its characters are 16-bit, whether
  // (after a byte-order mark) one is above ASCII, and a high surrogate
  // waiting for its low one.
  std::size_t at_ = 0;
  bool wide_ = false;
  bool above_ascii_ = false;
  std::uint32_t high_surrogate_ = 0;
};

}  // namespace vellox::formtext
