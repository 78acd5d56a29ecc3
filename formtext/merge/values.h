#pragma once

// Values as a merge compares and takes them apart: whole, as the characters
// or numbers they hold; a list's or a collection's items one by one; a
// set's members; and the identifiers in a value, which may name components.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "formtext/keywords.h"
#include "formtext/merge/form_tree.h"
#include "formtext/output_buffer.h"

namespace vellox::formtext::merging {

// Values compared as what they hold: their texts spelled in UTF-8, which
// show every character as itself whatever string kind or code page holds
// it, and a number as its text shows it whatever its tag. A form moved to
// text so changes none of its values, though its text compiles an
// extended 3.0, written 3, to an integer.
class ValueTexts {
 public:
  explicit ValueTexts(const CodePage& code_page) : code_page_(code_page) {}
  // a and b are a tag and its payload each.
  bool Equal(std::string_view a, std::string_view b);
  // A key of value for lining up the items of lists: equal values have
  // equal keys wherever their kinds are strings or integers, and so do
  // equal values stored alike otherwise; values of equal keys still need
  // Equal().
  std::string Key(std::string_view value) const;
  // The same for an item of ValueItems(): a list's value, or a collection's
  // item by its index and its properties' names and keys.
  std::string ItemKey(std::string_view item, bool collection) const;
  const CodePage& code_page() const { return code_page_; }

 private:
  void Text(std::string_view value, OutputBuffer& text);

  const CodePage& code_page_;
  std::string record_;
  OutputBuffer text_a_;
  OutputBuffer text_b_;
};

// Whether objects[a] of ta and objects[b] of tb hold the same down to
// their last child, order included.
bool ObjectsEqual(const FormTree& ta, std::size_t a, const FormTree& tb,
                  std::size_t b, ValueTexts& values);

// Whether value is a string that holds exactly the bytes of name (names
// are ASCII, or bytes of the text they stand in): a caption the designer
// set to a component's name.
bool StringHoldsName(std::string_view value, std::string_view name);

// The items of a list (tag 1) or a collection (tag 14) value, each as
// stored: a list's values, or a collection item's index, list tag and
// properties up to the zero that ends them. The value must be well-formed.
std::vector<std::string_view> ValueItems(std::string_view value);
inline bool IsSequence(std::string_view value) {
  return !value.empty() && (value[0] == 1 || value[0] == 14);
}

// A set's members (tag 11), in their order.
std::vector<std::string_view> SetMembers(std::string_view value);
// The set value of members.
std::string SetValue(const std::vector<std::string_view>& members);

// Where an identifier stands in a value: the offset of its length byte and
// its bytes.
struct Identifier {
  std::size_t at;
  std::string_view name;
};
// Every identifier (tag 7) in value, in lists and collections too, in the
// order of the bytes.
std::vector<Identifier> IdentifiersIn(std::string_view value);

}  // namespace vellox::formtext::merging
