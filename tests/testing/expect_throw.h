#pragma once

// Checks that fn raises exactly class E, that the class reports its own name,
// and the message.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>

#include "base/errors.h"

namespace vellox::testing {

template <typename E, typename Fn>
void ExpectThrow(Fn&& fn, const std::string& message, const char* class_name) {
  try {
    fn();
  } catch (const vellox::Exception& e) {
    EXPECT_EQ(typeid(e), typeid(E)) << "raised " << e.ClassName();
    EXPECT_STREQ(e.ClassName(), class_name);
    EXPECT_EQ(e.Message(), message);
    return;
  }
  ADD_FAILURE() << "nothing was raised, expected " << class_name;
}

template <typename E, typename Fn>
void ExpectThrow(Fn&& fn, const std::string& message) {
  ExpectThrow<E>(std::forward<Fn>(fn), message, E(std::string()).ClassName());
}

}  // namespace vellox::testing

// The class name is spelled once, by the macro.
#define EXPECT_RAISES(E, fn, message) \
  ::vellox::testing::ExpectThrow<E>((fn), (message), #E)
