#pragma once

// A form laid out as its designer shows it: each object read from its
// stored properties into a box in whole pixels, relative to its parent's
// client area, with what its look needs to draw it. The rules:
// - the root is its client area: ClientWidth and ClientHeight where stored,
//   else Width and Height less the frame (16 across, 39 down, and 20 more
//   for a main menu); a form with BorderStyle bsNone has no frame;
// - a control sits at its Left and Top, with its Width and Height, or its
//   class's default size for what it does not store (class_table.h);
// - Align places a control in what is left of its parent's client area: all
//   alTop ones first, by their stored Top, then alBottom (the lowest
//   first), alLeft (by Left), alRight (the rightmost first) and alClient,
//   whatever their stored positions say; a size taken from what is left is
//   never below 0;
// - a group box keeps its caption's line, and a panel its bevels and
//   border, out of the area that alignment fills; a page control places
//   its sheets in the area below its tabs, and shows the active one;
// - a non-visual component (one the table knows as such, or one that
//   stores a position but no size and no alignment) is a square at its
//   Left and Top (or its DesignInfo), and what it holds (menu items,
//   actions, fields) has no place of its own;
// - stored coordinates are clamped to +-kMaxCoordinate and sizes to
//   kMaxSize, and objects nested deeper than kMaxDepth are left out, so
//   that any form gives a picture of bounded size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "formtext/binary/byte_reader.h"
#include "formtext/binary/value_grammar.h"
#include "formtext/merge/form_tree.h"
#include "formtext/picture/class_table.h"
#include "formtext/picture/palette.h"
#include "formtext/to_text/scalar_value.h"

namespace vellox::formtext::picture {

inline constexpr std::int32_t kMaxCoordinate = 32767;
inline constexpr std::int32_t kMaxSize = 32767;
inline constexpr std::size_t kMaxDepth = 64;

// The frame of a window: what Width and Height hold beyond the client area.
inline constexpr std::int32_t kFrameWidth = 16;
inline constexpr std::int32_t kFrameHeight = 39;
inline constexpr std::int32_t kMenuBarHeight = 20;
// The sheets of a page control and the client area of a tab control start
// below the tabs, inset by this much on the other sides.
inline constexpr std::int32_t kTabsHeight = 24;
inline constexpr std::int32_t kSheetInset = 4;
// A root that stores no size.
inline constexpr std::int32_t kRootWidth = 320;
inline constexpr std::int32_t kRootHeight = 240;

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && w == o.w && h == o.h;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

// UTF-8 text of the layout: a run of Layout::Text().
struct TextRef {
  std::size_t begin = 0;
  std::size_t size = 0;
  // Printable ASCII that XML takes as it is (IsPlainXml).
  bool plain = false;
};
// A run of Layout::Items().
struct ListRef {
  std::size_t first = 0;
  std::size_t count = 0;
};

// Font.Style's members.
enum FontStyle : std::uint8_t {
  kBold = 1,
  kItalic = 2,
  kUnderline = 4,
  kStrikeOut = 8,
};

struct Font {
  TextRef name;
  std::int32_t pixels = 11;
  std::uint8_t style = 0;
  std::uint32_t color = 0;  // 0xRRGGBB
};

// The line height and the baseline's depth in it of a font of pixels.
inline std::int32_t LineHeight(std::int32_t pixels) {
  return (pixels * 13 + 5) / 11;
}
inline std::int32_t Ascent(std::int32_t pixels) {
  return (pixels * 10 + 5) / 11;
}

// The next line of text from at: up to CR LF, CR or LF; at moves past it.
inline std::string_view NextLine(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  std::size_t end = start;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  at = end;
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  return text.substr(start, end - start);
}

enum class Place : std::uint8_t {
  kBox,      // a box at its place in the parent's client area
  kSquare,   // a non-visual component's square
  kNone,     // a part of a non-visual component: no place of its own
  kLeftOut,  // nested too deep: not drawn at all
};

// Which of the geometry properties an object stores.
enum Stored : std::uint8_t {
  kStoredLeft = 1,
  kStoredTop = 2,
  kStoredWidth = 4,
  kStoredHeight = 8,
  kStoredClientWidth = 16,
  kStoredClientHeight = 32,
  kStoredAlign = 64,
};

// What one object stores that the picture uses, and where it was placed.
struct Node {
  // The geometry as stored, clamped, and which of it is.
  std::uint8_t stored = 0;
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  std::int32_t client_width = 0, client_height = 0;
  // Which Font properties it stores (a bit for each), and ParentFont (0
  // not stored, 1 False, 2 True).
  std::uint8_t font_stored = 0;
  std::uint8_t parent_font = 0;
  std::size_t parent = 0;  // the root's is itself
  std::uint32_t depth = 0;
  const ClassDefaults* defaults = nullptr;
  ObjectKind kind = ObjectKind::kObject;
  Look look = Look::kBox;
  Place place = Place::kBox;
  Align align = Align::kNone;
  bool visible = true;
  // An object of an inactive page, drawn hidden.
  bool shown = true;
  bool enabled = true;
  // Its box relative to its parent's client area, and its own client area
  // within the box.
  Rect box;
  Rect client;
  Font font;
  std::uint32_t color = kNoColor;
  // Caption or Text, and the lines or items it shows.
  TextRef caption;
  ListRef items;
  // Alignment (0 left, 1 right, 2 centre) and Layout (0 top, 1 centre,
  // 2 bottom) of its text.
  std::uint8_t text_align = 0;
  std::uint8_t text_layout = 0;
  bool checked = false;
  bool grayed = false;
  bool is_default = false;  // a button's Default
  bool show_captions = false;  // a tool bar's ShowCaptions
  bool password = false;
  std::int32_t item_index = -1;
  std::int32_t columns = 1;
  std::int32_t item_height = 0;
  // A panel's bevels (0 none, 1 lowered, 2 raised, 3 space) and widths, a
  // bevel's shape and style, a shape's kind.
  std::uint8_t bevel_outer = 2;
  std::uint8_t bevel_inner = 0;
  std::int32_t bevel_width = 1;
  std::int32_t border_width = 0;
  std::uint8_t border_style = 1;  // bsNone 0, bsDialog 2, else 1
  std::uint8_t shape = 0;
  bool raised = false;  // a bevel's Style
  std::uint32_t pen_color = 0x000000;
  std::uint32_t brush_color = 0xFFFFFF;
  bool brush_clear = false;
  // A grid's cells.
  std::int32_t col_count = 5, row_count = 5, fixed_cols = 1, fixed_rows = 1;
  std::int32_t col_width = 64, row_height = 24;
  // A progress bar's or track bar's position in its range.
  std::int32_t position = 0, min = 0, max = 100;
  bool vertical = false;
  // A page control's active page (a name) and a tab control's index.
  TextRef active_page;
  std::size_t active = 0;  // the page shown, 0 for none
  std::int32_t tab_index = -1;
  bool tab_visible = true;
  // A form's main menu (a name), an image's picture data, its Stretch,
  // Proportional and Center.
  TextRef menu;
  ByteView picture;
  bool stretch = false, proportional = false, center = false;
  // A status bar's panels: their texts in Items(), and their widths, as
  // many, from first_panel_width in Widths(). They are a run of their own,
  // apart from items, which another list of the object may hold.
  bool simple_panel = false;
  ListRef panels;
  std::size_t first_panel_width = 0;
  // Left-out descendants, counted on the last object drawn above them.
  std::size_t left_out = 0;
};

// A property's value while it is read (layout.cc).
struct Value;

class Layout {
 public:
  // Lays out the tree of the binary form in data[0, size), whose 8-bit
  // strings and names are in code_page; the tree and the bytes must
  // outlive the layout. Raises what reading a value raises
  // (ReadScalarValue).
  Layout(const std::uint8_t* data, std::size_t size, const FormTree& tree,
         const CodePage& code_page);

  const FormTree& tree() const { return tree_; }
  const std::vector<Node>& nodes() const { return nodes_; }
  const Node& node(std::size_t i) const { return nodes_[i]; }
  std::string_view Text(TextRef t) const {
    return std::string_view(text_).substr(t.begin, t.size);
  }
  const std::vector<TextRef>& Items() const { return items_; }
  const std::vector<std::int32_t>& Widths() const { return widths_; }
  // An object's name and class in UTF-8.
  std::string_view Name(std::size_t i) const {
    return names_[i].begin == kStoredName ? tree_.objects[i].name
                                          : Text(names_[i]);
  }
  // Whether the name or the class is printable ASCII that needs no
  // escaping in XML.
  bool PlainName(std::size_t i) const { return names_[i].plain; }
  bool PlainClassName(std::size_t i) const { return class_names_[i].plain; }
  std::string_view ClassName(std::size_t i) const {
    return class_names_[i].begin == kStoredName ? tree_.objects[i].class_name
                                                : Text(class_names_[i]);
  }
  // The form's title bar and menu bar, above the root's client area.
  bool HasFrame() const { return has_frame_; }
  std::size_t MainMenu() const { return main_menu_; }
  static constexpr std::size_t kNoMenu = static_cast<std::size_t>(-1);

 private:
  // The form's records read a window at a time, as the tree's reader reads
  // them: near the end the window is a copy of the last bytes (RecordInput),
  // and a place in it is mapped back to the input's.
  class Records {
   public:
    Records(const std::uint8_t* data, std::size_t size);
    // q, the start of a record in the window's bytes, where a record's
    // window may be read unchecked.
    const std::uint8_t* Window(const std::uint8_t* q);
    // A place in the input in the window's bytes, and back.
    const std::uint8_t* ToWindow(const std::uint8_t* at) const {
      return in_copy_ ? copy_at_ + (at - input_at_) : at;
    }
    const std::uint8_t* InInput(const std::uint8_t* at) const {
      return in_copy_ ? input_at_ + (at - copy_at_) : at;
    }
    const RecordInput& input() const { return input_; }

   private:
    RecordInput input_;
    bool in_copy_ = false;
    const std::uint8_t* input_at_ = nullptr;
    const std::uint8_t* copy_at_ = nullptr;
  };
  void Read(std::size_t i, Records& records);
  TextRef AddText(std::string_view utf8);
  TextRef AddName(std::string_view stored);
  // An object's name or class: the stored one where it is UTF-8 already.
  TextRef ObjectName(std::string_view stored);
  static constexpr std::size_t kStoredName = static_cast<std::size_t>(-1);
  TextRef AddString(const ScalarValue& value);
  ListRef AddStrings(Value& value);
  void AddPanels(Value& value, Node& node);
  void PlaceRoot();
  void InheritFont(std::size_t i);
  void PlaceChildren(std::size_t parent);
  bool IsNonVisual(std::size_t i) const;

  const FormTree& tree_;
  const CodePage& code_page_;
  std::vector<Node> nodes_;
  std::vector<TextRef> names_;
  std::vector<TextRef> class_names_;
  std::string text_;
  std::vector<TextRef> items_;
  std::vector<std::int32_t> widths_;
  TextRef default_font_name_;
  // The classes looked up last, and where the next one goes.
  std::array<std::pair<std::string_view, const ClassDefaults*>, 4>
      known_classes_{};
  std::size_t next_known_ = 0;
  // The value of the last Font.Name read, and its text.
  std::uint8_t last_font_tag_ = kNull;
  std::string_view last_font_value_;
  TextRef last_font_;
  ValueWalker walker_;
  // The children of one parent by their alignment, while they are placed.
  std::vector<std::pair<std::int64_t, std::size_t>> aligned_[5];
  bool has_frame_ = true;
  std::size_t main_menu_ = kNoMenu;
};

}  // namespace vellox::formtext::picture
