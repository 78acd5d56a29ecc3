#pragma once

// TStringList with sorting on: names are kept in the order of a comparison
// the owner supplies, and a name the comparison finds equal to one already
// listed is not added.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellox {

class TStringList {
 public:
  using Compare = std::function<int(std::string_view, std::string_view)>;

  explicit TStringList(Compare compare) : compare_(std::move(compare)) {}

  // Returns false (and adds nothing) when an equal name is already listed.
  bool Add(std::string name);

  std::size_t Count() const { return items_.size(); }
  const std::string& operator[](std::size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  Compare compare_;
  std::vector<std::string> items_;
};

}  // namespace vellox
