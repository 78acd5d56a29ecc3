#pragma once

// The one table of what the picture knows of the common standard classes:
// how each looks, the size a control of it has when it stores none, the
// alignment it has when it stores none, and whether it is a graphic control
// (painted on its parent, beneath the parent's windowed controls) or a
// non-visual component (drawn as a small labelled square).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formtext/keywords.h"

namespace vellox::formtext::picture {

enum class Look : std::uint8_t {
  kBox,  // anything the table does not know: a box with name and class
  kBevel,
  kButton,
  kCheckBox,
  kComboBox,
  kEdit,
  kFrame,
  kGrid,
  kGroupBox,
  kImage,
  kLabel,
  kListBox,
  kMemo,
  kNonVisual,
  kPageControl,
  kPanel,
  kProgressBar,
  kRadioButton,
  kRadioGroup,
  kScrollBar,
  kScrollBox,
  kShape,
  kSplitter,
  kStatusBar,
  kTabControl,
  kTabSheet,
  kToolBar,
  kToolButton,
  kTrackBar,
};

enum class Align : std::uint8_t {
  kNone,
  kTop,
  kBottom,
  kLeft,
  kRight,
  kClient,
  kCustom,
};

struct ClassDefaults {
  std::string_view name;
  Look look;
  std::int16_t width;
  std::int16_t height;
  Align align;
  bool graphic;
};

// The size of the square a non-visual component is drawn as.
inline constexpr std::int32_t kNonVisualSize = 28;
// The size of a box of a class the table does not know, where it stores
// none.
inline constexpr std::int32_t kUnknownWidth = 120;
inline constexpr std::int32_t kUnknownHeight = 24;

// The entry of class_name, whose letters may be of either case, or nullptr
// for a class the table does not know.
const ClassDefaults* FindClass(std::string_view class_name);

// All entries, in the order of their names, for those who list them.
const ClassDefaults* ClassTable(std::size_t& count);

}  // namespace vellox::formtext::picture
