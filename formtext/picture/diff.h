#pragma once

// What changed between two versions of a form, for the picture of the new
// one. Objects are matched by name within their owner (the root, or an
// inline frame), whatever their parent: the k-th object of a name in an
// owner of the old version is the k-th of that name in the owner it
// matches. A matched object whose parent is not the match of its old one,
// or whose laid-out box moved, is moved; one whose box changed size is
// resized; one whose header or other properties changed is changed. The
// properties of position and size (Left, Top, Width, Height, ClientWidth,
// ClientHeight, DesignInfo and the Explicit ones) count as no change of
// their own: their effect is the box.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "formtext/merge/merger.h"
#include "formtext/output_buffer.h"
#include "formtext/picture/layout.h"

namespace vellox::formtext::picture {

enum Change : std::uint8_t {
  kAdded = 1,
  kMoved = 2,
  kResized = 4,
  kChanged = 8,
};

inline constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

class FormDiff {
 public:
  // The two layouts must outlive the diff.
  FormDiff(const Layout& old_layout, const Layout& new_layout,
           const CodePage& code_page);

  const Layout& old_layout() const { return old_; }
  const Layout& new_layout() const { return new_; }
  // The match of an object of one version in the other, or kNoMatch.
  std::size_t NewOf(std::size_t old_object) const {
    return new_of_[old_object];
  }
  std::size_t OldOf(std::size_t new_object) const {
    return old_of_[new_object];
  }
  // The Change bits of an object of the new version.
  std::uint8_t ChangeOf(std::size_t new_object) const {
    return change_[new_object];
  }
  // What its mark lists, a change a line ("Caption: 'Old' → 'New'"): its
  // own, and those of what it holds that has no place of its own, such as
  // the items of a menu; empty for none.
  std::string_view LinesOf(std::size_t new_object) const;
  // Whether the object or anything it holds is marked.
  bool HoldsChange(std::size_t new_object) const {
    return holds_change_[new_object] != 0;
  }

 private:
  void Match();
  void Compare(std::size_t n, std::size_t o);
  void CompareProperties(std::size_t n, std::size_t o, std::string& own);
  // The text of a value, on one line and cut to a length that shows.
  std::string ValueText(std::string_view name, std::string_view value);
  // The nearest object at or above n that has a place in the picture.
  std::size_t MarkedAncestor(std::size_t n) const;

  const Layout& old_;
  const Layout& new_;
  const CodePage& code_page_;
  std::vector<std::size_t> new_of_;
  std::vector<std::size_t> old_of_;
  std::vector<std::uint8_t> change_;
  std::vector<std::uint8_t> holds_change_;
  merging::ValueTexts values_;
  std::string record_;
  OutputBuffer text_;
  // Lines found, by the object whose mark lists them.
  std::vector<std::pair<std::size_t, std::string>> pending_;
  // Each object's lines in one run of lines_.
  std::string lines_;
  std::vector<TextRef> lines_of_;
};

}  // namespace vellox::formtext::picture
