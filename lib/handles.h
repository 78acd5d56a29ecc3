#pragma once

// What the C API's handles hold, and what its entry points share: the
// options as a call reads them, the code page they name, and the error of
// a call that failed, told as vellox-convert tells it.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "base/code_page.h"
#include "base/errors.h"
#include "vellox/vellox.h"

struct vellox_error {
  std::string class_name;
  std::string message;
  std::string hint;
  std::string text;
  std::size_t line = 0;
  std::size_t column = 0;
};

namespace vellox::lib {

// The options of a call, each field the caller's struct lacks (or that is
// not given at all) at its default.
struct Options {
  std::uint32_t code_page = 0;
  bool utf8 = false;
  bool lf = false;
  std::size_t marker_size = 0;
  bool names_utf8 = false;
};

// Reads the fields that lie wholly within options->size bytes; NULL, or a
// size too small for any field, gives the defaults.
Options ReadOptions(const vellox_options* options);

// The page of number, or the system's for 0. Raises EArgumentError with
// the message vellox-convert gives for --code-page of an unknown number.
const CodePage& CodePageOf(std::uint32_t number);

// What the failure of a call is blamed on, for its hint: the bytes being
// read when it failed, and how they were being read.
struct FailureSource {
  enum class Reading {
    kOther,   // no hint
    kBinary,  // a binary form converted to text
    kText,    // a text compiled to binary
    kEither,  // a form read in whichever notation it begins as
  };
  Reading reading = Reading::kOther;
  std::string_view input;
  const CodePage* code_page = nullptr;
};

// Fills error with e and the hint source's hint. Raises std::bad_alloc
// when the memory for it cannot be had.
void SetError(vellox_error& error, const Exception& e,
              const FailureSource& source);

// The error that stands for a call that found no memory even for its
// result: "Out of memory (EOutOfMemory)".
const vellox_error& OutOfMemoryError();

// The bytes of a caller's pointer and size; NULL stands for none.
inline std::string_view InputBytes(const void* data, std::size_t size) {
  if (data == nullptr) return std::string_view();
  return std::string_view(static_cast<const char*>(data), size);
}

// Runs work(source) on the way into a C entry point: an exception of the
// library becomes the error in error, a failure to allocate the "Out of
// memory" error, and nothing passes out. Returns whether work completed;
// false as well when even the error could not be stored, which *stored
// then tells (the caller gives back NULL).
template <typename Work>
bool Guard(vellox_error& error, bool& stored, Work&& work) noexcept {
  stored = true;
  FailureSource source;
  try {
    work(source);
    return true;
  } catch (const Exception& e) {
    try {
      SetError(error, e, source);
      return false;
    } catch (...) {
    }
  } catch (...) {
    // What the standard library raises below the entry points is a failure
    // to allocate (std::bad_alloc, std::length_error for a size beyond
    // any): nothing else reaches here.
  }
  try {
    SetError(error, EOutOfMemory(kOutOfMemory), FailureSource());
  } catch (...) {
    stored = false;
  }
  return false;
}

}  // namespace vellox::lib
