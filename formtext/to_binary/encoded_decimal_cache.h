#pragma once

// The payloads of recently encoded short decimals. A form repeats the same
// few numbers (a scale, a ratio) on control after control, so a payload is
// cached by what it is encoded from and copied when that comes again.

#include <cstdint>
#include <cstring>

#include "formtext/to_binary/number_parse.h"

namespace vellox::formtext {

class EncodedDecimalCache {
 public:
  // EncodeShortDecimal() into payload, which has room for ten bytes: all
  // ten are written, the kind's first ones the value's. False, writing
  // nothing, where EncodeShortDecimal() refuses the value.
  bool Encode(bool negative, std::uint64_t digits, int exponent,
              NumberKind kind, std::uint8_t* payload) {
    const std::uint64_t key = digits ^ static_cast<std::uint64_t>(exponent)
                                           << 56;
    const auto slot =
        static_cast<unsigned>((key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
    Entry& entry = entries_[slot];
    const bool filled = (filled_ >> slot & 1) != 0;
    if (filled && entry.digits == digits && entry.exponent == exponent &&
        entry.kind == kind && entry.negative == negative) {
      std::memcpy(payload, entry.payload, sizeof entry.payload);
      return true;
    }
    std::uint8_t encoded[10] = {};
    if (!EncodeShortDecimal(negative, digits, exponent, kind, encoded)) {
      return false;
    }
    entry = {digits, exponent, kind, negative, {}};
    std::memcpy(entry.payload, encoded, sizeof encoded);
    filled_ |= 1u << slot;
    std::memcpy(payload, encoded, sizeof encoded);
    return true;
  }

 private:
  // In slots chosen by a hash of the digits and the exponent.
  struct Entry {
    std::uint64_t digits;
    int exponent;
    NumberKind kind;
    bool negative;
    std::uint8_t payload[10];
  };
  static constexpr int kSlotBits = 3;
  Entry entries_[1 << kSlotBits];
  // Bit i set: entries_[i] holds a payload. Empty by one word, so that a
  // cache costs nothing for a form without decimals.
  unsigned filled_ = 0;
};

}  // namespace vellox::formtext
