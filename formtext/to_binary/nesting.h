#pragma once

// What is open while a form's text is compiled: the parser's steps and the
// line step's writer open and close it alike.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellox::formtext {

// What is open at one level of nesting.
enum class Open : std::uint8_t {
  kProperties,      // an object's properties
  kChildren,        // an object's child objects
  kList,            // a list value
  kCollection,      // a collection value, between its items
  kItemProperties,  // a collection item's properties
};

struct Nesting {
  // Innermost last, on an explicit stack so that the depth of the text is
  // bounded by memory, never by the thread's stack.
  std::vector<Open> open;
  // Objects and collection items begun and not yet ended.
  std::size_t parts = 0;
  // The depth of an outline entry within the innermost object or item.
  std::size_t depth() const { return parts - 1; }
};

}  // namespace vellox::formtext
