/*
 * Inserts by binary search, which relies on the items already being in compare_ order.
 */
#include "platform/string_list.h"

namespace vellox {

bool TStringList::Add(std::string name) {
  std::size_t lo = 0;
  std::size_t hi = items_.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    int c = compare_(items_[mid], name);
    if (c == 0) return false;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // lo is now the first item that sorts after name, or the end.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(lo),
                std::move(name));
  return true;
}

}  // namespace vellox
