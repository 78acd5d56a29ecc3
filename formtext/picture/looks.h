#pragma once

// How each kind of object looks: what is drawn inside a laid-out box (at
// its own origin; the box clips it), a non-visual component's square, and
// a form's frame, title bar and menu bar. The layout decides where things
// are; these decide only what they look like there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formtext/picture/layout.h"
#include "formtext/picture/xml_writer.h"

namespace vellox::formtext::picture {

class FormDiff;

// Of the height the form's frame adds above the client area, the title
// bar's; the border is 1 pixel on each side.
inline constexpr std::int32_t kTitleBarHeight = 30;

class Looks {
 public:
  // Ids of the picture's patterns start with id_prefix, which tells the
  // layouts of one picture apart. diff, when given, marks the tabs of
  // pages that hold a change.
  Looks(XmlWriter& w, const Layout& layout, char id_prefix,
        const FormDiff* diff)
      : w_(w), layout_(layout), id_prefix_(id_prefix), diff_(diff) {}

  // The look of layout.node(i) inside its box.
  void Box(std::size_t i);
  // A non-visual component's square and name, at its box.
  void Square(std::size_t i);
  // The root's frame, title bar and menu bar around a client area at
  // (1, top) of the root's size; top is what they take above it.
  void Window(std::int32_t top);
  static std::int32_t WindowTop(const Layout& layout);

 private:
  // A caption as shown: "&&" is "&", and the "&" that marks the key of a
  // caption is not shown.
  std::string_view Shown(std::string_view caption);
  // plain tells that the text is plain (IsPlainXml).
  void Text(std::int32_t x, std::int32_t y, const char* anchor,
            std::string_view text, const Font& font, bool enabled = true,
            bool plain = false);
  // Lines of text from top, as far as height goes.
  void TextBlock(std::size_t i, std::int32_t x, std::int32_t top,
                 std::int32_t height, std::int32_t width);
  void Items(std::size_t i, std::int32_t x, std::int32_t top,
             std::int32_t height, std::int32_t pitch);
  void Rectangle(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                 std::uint32_t fill, std::uint32_t stroke);
  // The fill and, where there is one, the stroke of a shape.
  void Paint(std::uint32_t fill, std::uint32_t stroke);
  void Bevel(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
             bool raised);
  void Tabs(std::size_t i);
  void Image(std::size_t i);
  void CheckMark(std::int32_t x, std::int32_t y, const Node& node);
  void Radio(std::int32_t x, std::int32_t y, bool checked);

  XmlWriter& w_;
  const Layout& layout_;
  char id_prefix_;
  const FormDiff* diff_;
  std::string shown_;
};

// The width a text takes in a font of pixels, as near as the picture
// guesses it without the font.
std::int32_t TextWidth(std::string_view utf8, std::int32_t pixels);

}  // namespace vellox::formtext::picture
