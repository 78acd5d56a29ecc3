#pragma once

// The results of the C API as the library's tests hold them: freed at the
// end of their scope, and their bytes as a string.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "vellox/vellox.h"

namespace vellox {

struct ResultFree {
  void operator()(vellox_result* r) const { vellox_result_free(r); }
};
using Result = std::unique_ptr<vellox_result, ResultFree>;

// The bytes of an ok result; a failed one fails the test.
inline std::string Data(const Result& r) {
  EXPECT_EQ(vellox_result_ok(r.get()), 1) << vellox_result_error(r.get());
  std::size_t size = 0;
  const void* data = vellox_result_data(r.get(), &size);
  if (data == nullptr) return "(no data)";
  return std::string(static_cast<const char*>(data), size);
}

}  // namespace vellox
