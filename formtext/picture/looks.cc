/*
 * Draws the controls of a form as SVG elements. Box switches on a node's look and writes shapes
 * and text through the shared writer w_, with the control's own corner as origin, while Square
 * places itself by its box and Window draws the frame around the form. Captions mostly pass
 * through Shown, which may build its result in the shared buffer shown_, so a returned view has to
 * be used before Shown is called again. SVG paints in document order, so grounds are written first
 * and marks and text after them.
 */
#include "formtext/picture/looks.h"

#include <algorithm>

#include "formtext/little_endian.h"
#include "formtext/picture/diff.h"
#include "formtext/picture/palette.h"

namespace vellox::formtext::picture {

namespace {

// A string is drawn with this many characters at most, and a list with
// this many lines: what lies beyond is outside any box the layout makes.
constexpr std::size_t kMaxShownChars = 256;
constexpr std::size_t kMaxLines = 64;

constexpr std::uint32_t kBorder = 0x7A7A7A;
constexpr std::uint32_t kListBorder = 0x828790;
constexpr std::uint32_t kButtonFace = 0xE1E1E1;
constexpr std::uint32_t kButtonBorder = 0xADADAD;
constexpr std::uint32_t kFrameLine = 0xDCDCDC;
constexpr std::uint32_t kTabLine = 0xD9D9D9;

// Sizes are often a box less some margin and go below zero for tiny controls; SVG takes a negative
// width or height as an error, so they end at 0 here.
std::int32_t Max0(std::int64_t v) {
  return static_cast<std::int32_t>(std::max<std::int64_t>(v, 0));
}

// Where a text block of lines of height line starts in height, as layout
// says (0 top, 1 centre, 2 bottom).
std::int32_t BlockTop(std::int32_t height, std::int32_t block,
                      std::uint8_t layout) {
  // A block taller than its space starts above it: a block of 26 centred in 20 starts at -3 and
  // overlaps both edges alike, while one set at the bottom starts at -6.
  if (layout == 1) return (height - block) / 2;
  if (layout == 2) return height - block;
  return 0;
}

struct ImageKind {
  std::string_view mime;
  std::string_view signature;
};
// Matched by the leading bytes of the data, not by the class name stored before it. The views end
// at the literal's terminator, so a signature must hold no zero byte.
constexpr ImageKind kImageKinds[] = {
    {"image/bmp", "BM"},
    {"image/png", "\x89PNG\r\n\x1A\n"},
    {"image/jpeg", "\xFF\xD8\xFF"},
    {"image/gif", "GIF8"},
};

// The test of at against the size comes first, as the unsigned subtraction after it would wrap for
// an offset past the end.
bool StartsWith(ByteView data, std::size_t at, std::string_view s) {
  return at <= data.size && data.size - at >= s.size() &&
         std::equal(s.begin(), s.end(), data.data + at,
                    [](char c, std::uint8_t b) {
                      // A plain char may be signed, where \x89 or \xFF would compare as negative
                      // and never equal the byte.
                      return static_cast<std::uint8_t>(c) == b;
                    });
}

// PNG keeps its numbers high byte first. Each byte is widened before the shift, so that a top byte
// of 0x80 or more does not reach the sign bit of an int.
std::uint32_t LoadBe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
         std::uint32_t{p[2]} << 8 | p[3];
}

// The size an image of its data is drawn at when not stretched, where its
// header tells it; false where it does not.
bool NaturalSize(ByteView image, std::string_view mime, std::int64_t& w,
                 std::int64_t& h) {
  // Each branch first makes sure that the data reaches past the last byte it reads: a BMP height
  // ends at byte 26, a PNG height at 24, a GIF height at 10.
  const std::uint8_t* p = image.data;
  if (mime == "image/bmp" && image.size >= 26) {
    w = static_cast<std::int32_t>(LoadLe32(p + 18));
    h = static_cast<std::int32_t>(LoadLe32(p + 22));
    // A BMP with its rows stored from the top down has a negative height; only its magnitude is a
    // size.
    if (h < 0) h = -h;
  } else if (mime == "image/png" && image.size >= 24) {
    w = LoadBe32(p + 16);
    h = LoadBe32(p + 20);
  } else if (mime == "image/gif" && image.size >= 10) {
    w = LoadLe16(p + 6);
    h = LoadLe16(p + 8);
  } else if (mime == "image/jpeg") {
    // The first frame header among the segments: FF, a marker, a 16-bit
    // big-endian length, and for SOF0 to SOF15 (not DHT C4, JPG C8, DAC
    // CC) the height and width after a precision byte.
    std::size_t at = 2;
    // Starts behind the two-byte start marker and hops from segment to segment. Each round reads
    // up to at + 8, hence the test for 9 bytes. The loop ends at a frame header, at a byte that is
    // no marker or at the end of the data, since at grows each time.
    for (;;) {
      if (at + 9 > image.size || p[at] != 0xFF) return false;
      const std::uint8_t marker = p[at + 1];
      const std::size_t length = std::size_t{p[at + 2]} << 8 | p[at + 3];
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
          marker != 0xC8 && marker != 0xCC) {
        h = std::int64_t{p[at + 5]} << 8 | p[at + 6];
        w = std::int64_t{p[at + 7]} << 8 | p[at + 8];
        break;
      }
      // The length counts its own two bytes but not the marker's, so a smaller value is malformed
      // and a step is 2 + length: a segment at 2 with length 16 is followed by one at 20.
      if (length < 2) return false;
      at += 2 + length;
    }
  } else {
    return false;
  }
  return w > 0 && h > 0;
}

}  // namespace

// Estimates a width without font metrics, for places that must leave room for a text, such as
// tabs, menu items and the gap in a group box's frame. "File" at 12 pixels gives 14 + 6 + 6 + 11 =
// 37 units, and (37 * 12 + 10) / 20 = 22 pixels. The sum is kept in 64 bits and the result is
// capped at kMaxSize.
std::int32_t TextWidth(std::string_view utf8, std::int32_t pixels) {
  // In twentieths of the font's size: narrow letters, the rest, capitals
  // and wide ones, and characters of the scripts set in full squares.
  std::int64_t units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Continuation bytes of UTF-8 add nothing, so each character counts once, by its lead byte.
    if ((c & 0xC0) == 0x80) continue;
    // Lead bytes from 0xE1 on start the characters from U+1000 upwards, which count as a full
    // square; the ones below, such as accented Latin, Greek and Cyrillic, count as ordinary
    // letters.
    if (c >= 0xE1) {
      units += 20;
    } else if (c >= 0x80) {
      units += 11;
    } else if (c == ' ' || c == 'i' || c == 'l' || c == 'j' || c == 't' ||
               c == 'f' || c == 'r' || c == '.' || c == ',' || c == ':' ||
               c == ';' || c == '\'' || c == '|' || c == '!' || c == 'I') {
      units += 6;
    } else if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w') {
      units += 14;
    } else {
      units += 11;
    }
  }
  return static_cast<std::int32_t>(
      std::min<std::int64_t>((units * pixels + 10) / 20, kMaxSize));
}

// Takes out the ampersands that mark access keys: "&File" gives "File", and "A && B" gives "A &
// B", as the character after a mark is copied unseen. An ampersand at the very end has nothing to
// mark and stays. A caption without any is returned as it is, without a copy.
std::string_view Looks::Shown(std::string_view caption) {
  if (caption.find('&') == std::string_view::npos) return caption;
  shown_.clear();
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown_.push_back(caption[i]);
  }
  return shown_;
}

// Writes one line of text with its baseline at y, so callers add Ascent to the top of the line.
// With a null anchor x is the left edge, with "middle" the centre and with "end" the right edge.
// Size and weight are not written here: they come from an enclosing element.
void Looks::Text(std::int32_t x, std::int32_t y, const char* anchor,
                 std::string_view text, const Font& font, bool enabled,
                 bool plain) {
  if (text.empty()) return;
  w_.Raw("<text");
  w_.Attr(" x", x);
  w_.Attr(" y", y);
  if (anchor != nullptr) {
    w_.Raw(" text-anchor=\"");
    w_.Raw(anchor);
    w_.Raw("\"");
  }
  // A disabled text is grey whatever its font's colour. Black is left out below, being the fill
  // SVG starts with, so an enclosing element that sets a fill would show through in black texts.
  const std::uint32_t color = enabled ? font.color : kGrayText;
  if (color != 0) {
    w_.Raw(" fill=\"");
    w_.Color(color);
    w_.Raw("\"");
  }
  // Both styles go into one attribute, separated by a space, since an element may not carry the
  // same attribute twice.
  if (font.style & (kUnderline | kStrikeOut)) {
    w_.Raw(" text-decoration=\"");
    if (font.style & kUnderline) w_.Raw("underline");
    if ((font.style & kUnderline) && (font.style & kStrikeOut)) w_.Raw(" ");
    if (font.style & kStrikeOut) w_.Raw("line-through");
    w_.Raw("\"");
  }
  w_.Raw(">");
  if (plain) {
    w_.Text(text, kMaxShownChars, true);
  } else {
    w_.Text(text, kMaxShownChars);
  }
  w_.Raw("</text>");
}

// An outline is centred on the edge and adds half its width on each side, so callers pass w - 1
// and h - 1 for an outlined box and the full size for a bare fill: 99 with a stroke of 1 covers
// 100. Zero x and y are left out, as SVG takes them as 0.
void Looks::Rectangle(std::int32_t x, std::int32_t y, std::int32_t w,
                      std::int32_t h, std::uint32_t fill,
                      std::uint32_t stroke) {
  w_.Raw("<rect");
  if (x != 0) w_.Attr(" x", x);
  if (y != 0) w_.Attr(" y", y);
  w_.Attr(" width", Max0(w));
  w_.Attr(" height", Max0(h));
  Paint(fill, stroke);
  w_.Raw("/>");
}

void Looks::Paint(std::uint32_t fill, std::uint32_t stroke) {
  w_.Raw(" fill=\"");
  // No fill has to be written out as "none", because a shape without the attribute is painted
  // black. A missing stroke already means none, so it can be left out.
  if (fill == kNoColor) {
    w_.Raw("none");
  } else {
    w_.Color(fill);
  }
  w_.Raw("\"");
  if (stroke != kNoColor) {
    w_.Raw(" stroke=\"");
    w_.Color(stroke);
    w_.Raw("\"");
  }
}

// Light above and left, dark below and right for a raised edge, and the
// other way round for a lowered one.
void Looks::Bevel(std::int32_t x, std::int32_t y, std::int32_t w,
                  std::int32_t h, bool raised) {
  // An empty box would turn the paths below back on themselves and draw lines outside it.
  if (w <= 0 || h <= 0) return;
  const std::uint32_t light = kBtnHighlight;
  const std::uint32_t dark = kBtnShadow;
  // The first path runs from the bottom left corner up and then right, the second from the top
  // right corner down and then left. They share those two corners, where the second lies on top.
  // The - 1 keeps the lines on the last column and row inside the box.
  w_.Raw("<path d=\"M");
  w_.Int(x);
  w_.Raw(" ");
  w_.Int(y + h - 1);
  w_.Raw("V");
  w_.Int(y);
  w_.Raw("H");
  w_.Int(x + w - 1);
  w_.Raw("\" fill=\"none\" stroke=\"");
  w_.Color(raised ? light : dark);
  w_.Raw("\"/><path d=\"M");
  w_.Int(x + w - 1);
  w_.Raw(" ");
  w_.Int(y);
  w_.Raw("V");
  w_.Int(y + h - 1);
  w_.Raw("H");
  w_.Int(x);
  w_.Raw("\" fill=\"none\" stroke=\"");
  w_.Color(raised ? dark : light);
  w_.Raw("\"/>");
}

// Draws a caption of one or more lines in the given area, placed by the node's alignment and
// layout. Line breaks come from the text only; nothing is wrapped to the width.
void Looks::TextBlock(std::size_t i, std::int32_t x, std::int32_t top,
                      std::int32_t height, std::int32_t width) {
  const Node& node = layout_.node(i);
  const std::string_view caption = Shown(layout_.Text(node.caption));
  if (caption.empty()) return;
  const std::int32_t line = LineHeight(node.font.pixels);
  // A plain text holds no line end, so it is one line; the lines of
  // another are counted only where the block is placed by its height.
  const bool one_line = node.caption.plain;
  // The limit stands in for the real count when the block starts at the top: BlockTop then ignores
  // the block's height, and the drawing loop ends by itself at the end of the caption.
  std::size_t lines = one_line ? 1 : kMaxLines;
  if (!one_line && node.text_layout != 0) {
    lines = 0;
    for (std::size_t at = 0; at < caption.size() && lines < kMaxLines;
         ++lines) {
      NextLine(caption, at);
    }
  }
  const std::int32_t block =
      static_cast<std::int32_t>(std::min<std::size_t>(lines, kMaxLines)) * line;
  // Three lines of 13 make a block of 39; in a height of 60 it starts 10 down when centred and 21
  // down when set at the bottom.
  std::int32_t y = top + BlockTop(height, block, node.text_layout);
  const char* anchor = node.text_align == 2   ? "middle"
                       : node.text_align == 1 ? "end"
                                              : nullptr;
  const std::int32_t tx = node.text_align == 2   ? x + width / 2
                          : node.text_align == 1 ? x + width
                                                 : x;
  // For a single line at stays 0 and the count of 1 ends the loop; for others NextLine moves at
  // forward until the caption is used up. A line that starts at or below the bottom is not
  // written.
  std::size_t at = 0;
  for (std::size_t k = 0; k < lines && at < caption.size() && y < top + height;
       ++k, y += line) {
    const std::string_view text = one_line ? caption : NextLine(caption, at);
    Text(tx, y + Ascent(node.font.pixels), anchor, text, node.font,
         node.enabled, node.caption.plain);
  }
}

void Looks::Items(std::size_t i, std::int32_t x, std::int32_t top,
                  std::int32_t height, std::int32_t pitch) {
  const Node& node = layout_.node(i);
  // The pitch must be above zero, or y would never reach the bottom and the items would pile up on
  // one line.
  if (pitch <= 0) pitch = LineHeight(node.font.pixels);
  std::int32_t y = top;
  for (std::size_t k = 0; k < node.items.count && y < top + height;
       ++k, y += pitch) {
    // Items of all nodes share one list, in which a node owns the run of items.count entries from
    // items.first. Their texts skip Shown, so an ampersand in a list is drawn as it stands.
    const TextRef item = layout_.Items()[node.items.first + k];
    // Centres the line in its pitch: with a pitch of 20 and a line height of 13 the text moves
    // down by 3.
    Text(x,
         y + (pitch - LineHeight(node.font.pixels)) / 2 +
             Ascent(node.font.pixels),
         nullptr, layout_.Text(item), node.font, node.enabled, item.plain);
  }
}

// The square and its outline take 13 by 13, the size callers use to centre it. A grayed box has a
// grey ground and still gets its tick when checked.
void Looks::CheckMark(std::int32_t x, std::int32_t y, const Node& node) {
  Rectangle(x, y, 12, 12, node.grayed ? 0xCCCCCC : kWindow, 0x333333);
  if (!node.checked) return;
  w_.Raw("<path d=\"M");
  w_.Int(x + 2);
  w_.Raw(" ");
  w_.Int(y + 6);
  w_.Raw(
      "l3 3 5-6\" fill=\"none\" stroke=\"#333333\" stroke-width=\"2\" "
      "shape-rendering=\"geometricPrecision\"/>");
}

// Radius 6 around x + 6, y + 6 and an outline of 1 fill the same 13 by 13 as a check box, so both
// kinds line up and share the text offset of 17.
void Looks::Radio(std::int32_t x, std::int32_t y, bool checked) {
  w_.Raw("<circle");
  w_.Attr(" cx", x + 6);
  w_.Attr(" cy", y + 6);
  w_.Raw(
      " r=\"6\" fill=\"#ffffff\" stroke=\"#333333\" "
      "shape-rendering=\"geometricPrecision\"/>");
  if (!checked) return;
  w_.Raw("<circle");
  w_.Attr(" cx", x + 6);
  w_.Attr(" cy", y + 6);
  w_.Raw(" r=\"3\" fill=\"#333333\" shape-rendering=\"geometricPrecision\"/>");
}

// Draws the page's frame first and the tabs over its upper edge. Tabs come from the node's items
// for a tab control and from its child sheets for a page control; the lambda keeps x, the left
// edge of the next tab, between calls.
void Looks::Tabs(std::size_t i) {
  const Node& node = layout_.node(i);
  const std::int32_t w = node.box.w;
  const std::int32_t h = node.box.h;
  const std::int32_t line = kTabsHeight - 2;
  Rectangle(0, line, w - 1, h - line - 1, kWindow, kTabLine);
  const Font& font = node.font;
  std::int32_t x = 2;
  const auto tab = [&](std::string_view caption, bool active, bool marked) {
    const std::string_view shown = Shown(caption);
    // The estimated width plus 6 on each side, and at least 20 so that a tab with a short or empty
    // caption can still be seen.
    const std::int32_t tw = std::max(TextWidth(shown, font.pixels) + 12, 20);
    if (x < w) {
      if (active) {
        Rectangle(x - 2, 0, tw + 4, line + 1, kWindow, kTabLine);
        // The active tab opens into the page below it.
        Rectangle(x - 1, line, tw + 2, 1, kWindow, kNoColor);
      } else {
        Rectangle(x, 2, tw, line - 2, kBtnFace, kTabLine);
      }
      Text(x + tw / 2,
           (line + 2) / 2 + Ascent(font.pixels) - LineHeight(font.pixels) / 2 +
               1,
           "middle", shown, font);
      if (marked) {
        w_.Raw("<circle");
        w_.Attr(" cx", x + tw - 4);
        w_.Attr(" cy", 6);
        w_.Raw(" r=\"3\" fill=\"");
        w_.Color(kChangeColor);
        w_.Raw("\" shape-rendering=\"geometricPrecision\"/>");
      }
    }
    // Moves on even when the tab was not drawn, so once x has passed the width no later tab is
    // drawn either.
    x += tw;
  };
  if (node.look == Look::kTabControl) {
    for (std::size_t k = 0; k < node.items.count; ++k) {
      tab(layout_.Text(layout_.Items()[node.items.first + k]),
          static_cast<std::int64_t>(k) == node.tab_index, false);
    }
    return;
  }
  const FormObject& o = layout_.tree().objects[i];
  const std::size_t* children = layout_.tree().ChildrenOf(o);
  for (std::size_t k = 0; k < o.child_count && x < w; ++k) {
    const std::size_t c = children[k];
    const Node& sheet = layout_.node(c);
    // Children that are not sheets, are not placed as boxes or have their tab hidden take no room
    // in the row.
    if (sheet.look != Look::kTabSheet || sheet.place != Place::kBox ||
        !sheet.tab_visible) {
      continue;
    }
    // A change on a sheet that is not the active one gets a dot on its tab. Without a diff there
    // are no dots, and the active sheet gets none.
    const bool marked =
        diff_ != nullptr && c != node.active && diff_->HoldsChange(c);
    tab(layout_.Text(sheet.caption), c == node.active, marked);
  }
}

// Embeds the node's picture as a data URI, or draws a dashed box where the data matches no known
// signature.
void Looks::Image(std::size_t i) {
  const Node& node = layout_.node(i);
  ByteView data = node.picture;
  // The data of a picture: its class's name as a short string, then for
  // some classes the 32-bit size of what follows, then the image as its
  // file holds it.
  std::string_view mime;
  // The first byte is the length of the name, so the data has to be longer than that number. For
  // "TBitmap" it is 7: the name ends at byte 7, and the image is looked for at 8 and, behind a
  // 32-bit size, at 12.
  if (data.size > 0 && data.size > data.data[0]) {
    const std::size_t start = 1 + data.data[0];
    for (const std::size_t at : {start, start + 4}) {
      for (const ImageKind& kind : kImageKinds) {
        // The first match wins. The test for an empty mime also keeps StartsWith from running on
        // data once it has been moved to the image, where at no longer fits.
        if (mime.empty() && StartsWith(data, at, kind.signature)) {
          mime = kind.mime;
          data = {data.data + at, data.size - at};
        }
      }
    }
  }
  const std::int32_t w = node.box.w;
  const std::int32_t h = node.box.h;
  if (mime.empty()) {
    // As the designer shows an image without a picture.
    w_.Raw("<rect");
    w_.Attr(" width", Max0(w - 1));
    w_.Attr(" height", Max0(h - 1));
    w_.Raw(" fill=\"none\" stroke=\"#808080\" stroke-dasharray=\"3 3\"/>");
    return;
  }
  std::int64_t iw = w;
  std::int64_t ih = h;
  const char* aspect = "none";
  // Proportional wins over stretch and fits the image into the box with its ratio kept. Stretch
  // alone fills the box and distorts. With neither, an image of known size is drawn at that size,
  // where "none" changes nothing.
  if (node.proportional) {
    aspect = node.center ? "xMidYMid meet" : "xMinYMin meet";
  } else if (!node.stretch && NaturalSize(data, mime, iw, ih)) {
    iw = std::min<std::int64_t>(iw, kMaxSize);
    ih = std::min<std::int64_t>(ih, kMaxSize);
  } else if (!node.stretch) {
    aspect = "xMinYMin meet";
  }
  w_.Raw("<image");
  // Only an image at its own size is moved by hand; a proportional one is centred by its aspect
  // setting. An image larger than the box gets a negative offset: 160 wide in 100 starts at -30.
  if (node.center && !node.stretch && !node.proportional) {
    w_.Attr(" x", (w - iw) / 2);
    w_.Attr(" y", (h - ih) / 2);
  }
  w_.Attr(" width", iw);
  w_.Attr(" height", ih);
  w_.Raw(" preserveAspectRatio=\"");
  w_.Raw(aspect);
  w_.Raw("\" href=\"data:");
  w_.Raw(mime);
  w_.Raw(";base64,");
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char block[4];
  // Base64: three bytes become a 24-bit number and then four digits of 6 bits. A last group of one
  // or two bytes is filled up with zero bits and '=': the two bytes "BM" give "Qk0=". The digits
  // are streamed block by block, so no encoded copy of the image is held.
  for (std::size_t k = 0; k < data.size; k += 3) {
    const std::size_t n = std::min<std::size_t>(3, data.size - k);
    const std::uint32_t v = std::uint32_t{data.data[k]} << 16 |
                            (n > 1 ? std::uint32_t{data.data[k + 1]} << 8 : 0) |
                            (n > 2 ? data.data[k + 2] : 0);
    block[0] = kDigits[v >> 18];
    block[1] = kDigits[v >> 12 & 63];
    block[2] = n > 1 ? kDigits[v >> 6 & 63] : '=';
    block[3] = n > 2 ? kDigits[v & 63] : '=';
    w_.Raw(std::string_view(block, 4));
  }
  w_.Raw("\"/>");
}

// Each case draws the ground first, then the frame and then the text. A color of kNoColor means
// that the control sets none: it then takes the usual colour of its kind or, for labels, panels
// and group boxes, leaves the ground open.
void Looks::Box(std::size_t i) {
  const Node& node = layout_.node(i);
  const std::int32_t w = node.box.w;
  const std::int32_t h = node.box.h;
  const Font& font = node.font;
  const std::int32_t line = LineHeight(font.pixels);
  const std::string_view caption = layout_.Text(node.caption);
  // The baseline for one line centred in a height; with a height of 25 and a line of 13 it is 6
  // plus the ascent.
  const auto centred_y = [&](std::int32_t height) {
    return (height - line) / 2 + Ascent(font.pixels);
  };
  switch (node.look) {
    case Look::kButton: {
      const bool flat = node.defaults != nullptr && node.defaults->graphic;
      Rectangle(0, 0, w - 1, h - 1,
                node.color != kNoColor && !flat ? node.color : kButtonFace,
                node.is_default ? kHighlight : kButtonBorder);
      // A default button gets a second outline one pixel inside the first, which makes its border
      // look two pixels thick. It has no fill, so the face stays visible.
      if (node.is_default) Rectangle(1, 1, w - 3, h - 3, kNoColor, kHighlight);
      Text(w / 2, centred_y(h), "middle", Shown(caption), font, node.enabled,
           node.caption.plain);
      break;
    }
    case Look::kToolButton:
      // A tool bar shows the captions of its buttons only where it is told
      // to; else each shows its image, which the picture leaves as a box.
      if (layout_.node(node.parent).show_captions) {
        Text(w / 2, centred_y(h), "middle", Shown(caption), font, node.enabled,
             node.caption.plain);
      } else {
        Rectangle(4, 3, w - 9, h - 7, 0xE5E5E5, 0xC0C0C0);
      }
      break;
    case Look::kLabel:
      if (node.color != kNoColor) Rectangle(0, 0, w, h, node.color, kNoColor);
      TextBlock(i, 0, 0, h, w);
      break;
    case Look::kEdit:
    case Look::kMemo:
    case Look::kComboBox: {
      Rectangle(0, 0, w - 1, h - 1,
                node.color != kNoColor ? node.color : kWindow, kBorder);
      if (node.look == Look::kMemo) {
        // The lines of a memo are drawn from its items where it has any, else from its caption.
        // Both areas start at 2 and are h - 2 high, so they end at the bottom of the box.
        if (node.items.count > 0) {
          Items(i, 3, 2, h - 2, line);
        } else {
          TextBlock(i, 3, 2, h - 2, w - 6);
        }
        break;
      }
      std::string_view text = caption;
      bool plain = node.caption.plain;
      if (node.look == Look::kComboBox) {
        // A combo box without a text of its own shows its selected item. An index of -1 selects
        // none and is ruled out before the cast, which would make it a huge number. The plain flag
        // has to change together with the text it describes.
        if (text.empty() && node.item_index >= 0 &&
            static_cast<std::size_t>(node.item_index) < node.items.count) {
          const TextRef item =
              layout_.Items()[node.items.first +
                              static_cast<std::size_t>(node.item_index)];
          text = layout_.Text(item);
          plain = item.plain;
        }
        Rectangle(w - 18, 1, 17, h - 3, kBtnFace, kNoColor);
        w_.Raw("<path d=\"M");
        w_.Int(w - 13);
        w_.Raw(" ");
        w_.Int(h / 2 - 2);
        w_.Raw(
            "l4 4 4-4\" fill=\"none\" stroke=\"#555555\" "
            "shape-rendering=\"geometricPrecision\"/>");
      }
      if (node.password) {
        // A password box gets one dot for each character, up to the shown limit, so the picture
        // holds the length of the text but not the text.
        std::string dots;
        const std::size_t n = std::min(CountChars(text), kMaxShownChars);
        for (std::size_t k = 0; k < n; ++k) dots += "\xE2\x97\x8F";
        Text(3, centred_y(h), nullptr, dots, font, node.enabled);
      } else {
        Text(3, centred_y(h), nullptr, text, font, node.enabled, plain);
      }
      break;
    }
    case Look::kCheckBox:
      CheckMark(0, (h - 13) / 2, node);
      // The mark is 13 wide, which leaves a gap of 4 before the text.
      Text(17, centred_y(h), nullptr, Shown(caption), font, node.enabled);
      break;
    case Look::kRadioButton:
      Radio(0, (h - 13) / 2, node.checked);
      Text(17, centred_y(h), nullptr, Shown(caption), font, node.enabled);
      break;
    case Look::kGroupBox:
    case Look::kRadioGroup: {
      if (node.color != kNoColor) Rectangle(0, 0, w, h, node.color, kNoColor);
      // This view may point into shown_, which the radio items below overwrite through their own
      // calls of Shown, so the frame and the caption have to be written before that loop.
      const std::string_view shown = Shown(caption);
      const std::int32_t top = line / 2;
      w_.Raw("<path d=\"M");
      // With a caption the frame starts at 6, goes left and round the box and ends behind the
      // text, which leaves a gap in its top line: a caption 30 wide drawn at 8 gets a gap from 6
      // to 40. Without one the line closes at 0.
      if (shown.empty()) {
        w_.Raw("0 ");
        w_.Int(top);
      } else {
        w_.Raw("6 ");
        w_.Int(top);
        w_.Raw("H0");
      }
      w_.Raw("V");
      w_.Int(h - 1);
      w_.Raw("H");
      w_.Int(w - 1);
      w_.Raw("V");
      w_.Int(top);
      w_.Raw("H");
      // The end of the gap is held to the box's width, so a long caption does not pull the line
      // out to the right.
      w_.Int(shown.empty() ? 0
                           : std::min(10 + TextWidth(shown, font.pixels), w));
      w_.Raw("\" fill=\"none\" stroke=\"");
      w_.Color(kFrameLine);
      w_.Raw("\"/>");
      Text(8, Ascent(font.pixels), nullptr, shown, font, node.enabled);
      if (node.look == Look::kRadioGroup && node.items.count > 0) {
        // At least one column, as the count of rows is divided by it; with at least one item rows
        // is then at least 1 and can be divided by in turn.
        const std::int32_t columns = std::max(node.columns, 1);
        const std::int32_t count = static_cast<std::int32_t>(node.items.count);
        const std::int32_t rows = (count + columns - 1) / columns;
        const std::int32_t item_h = std::max((h - line - 4) / rows, 1);
        const std::int32_t item_w = std::max((w - 16) / columns, 1);
        for (std::int32_t k = 0; k < count; ++k) {
          // Items run down each column before the next one starts: 5 items in 2 columns make 3
          // rows, and item 4 lands in column 1, row 1.
          const std::int32_t x = 8 + k / rows * item_w;
          const std::int32_t y = line + 2 + k % rows * item_h;
          // Goes on rather than stopping, since a later item may stand at the top of the next
          // column.
          if (y >= h) continue;
          Radio(x, y + (item_h - 13) / 2, k == node.item_index);
          Text(
              x + 17, y + (item_h - line) / 2 + Ascent(font.pixels), nullptr,
              Shown(layout_.Text(layout_.Items()[node.items.first +
                                                 static_cast<std::size_t>(k)])),
              font, node.enabled);
        }
      }
      break;
    }
    case Look::kPanel: {
      if (node.color != kNoColor) Rectangle(0, 0, w, h, node.color, kNoColor);
      std::int32_t inset = 0;
      if (node.bevel_outer == 1 || node.bevel_outer == 2) {
        Bevel(0, 0, w, h, node.bevel_outer == 2);
      }
      // Any outer bevel but 0 takes its width from the room for the inner one, even a value that
      // draws no edge. With a bevel width of 1 and a border of 2 the inner bevel starts at 3 and
      // is w - 6 wide.
      if (node.bevel_outer != 0) inset += node.bevel_width;
      inset += node.border_width;
      if (node.bevel_inner == 1 || node.bevel_inner == 2) {
        Bevel(inset, inset, w - 2 * inset, h - 2 * inset,
              node.bevel_inner == 2);
      }
      Text(w / 2, centred_y(h), "middle", Shown(caption), font, node.enabled);
      break;
    }
    case Look::kPageControl:
    case Look::kTabControl:
      Tabs(i);
      break;
    case Look::kListBox:
      Rectangle(0, 0, w - 1, h - 1,
                node.color != kNoColor ? node.color : kWindow, kListBorder);
      Items(i, 3, 1, h - 2, node.item_height);
      break;
    case Look::kGrid: {
      Rectangle(0, 0, w - 1, h - 1,
                node.color != kNoColor ? node.color : kWindow, kListBorder);
      // The cells as a pattern of one cell and its lines, so that a grid of
      // any count of cells costs the same.
      const std::int64_t pitch_x = std::int64_t{node.col_width} + 1;
      const std::int64_t pitch_y = std::int64_t{node.row_height} + 1;
      // A cell's pitch is its size plus one pixel of line. The product is made in 64 bits, as
      // sizes and counts may be large, and is then held inside the border: 5 columns of 64 make
      // 325, but in a box 200 wide 198.
      const std::int64_t cells_w =
          std::min<std::int64_t>(pitch_x * node.col_count, w - 2);
      const std::int64_t cells_h =
          std::min<std::int64_t>(pitch_y * node.row_count, h - 2);
      if (cells_w <= 0 || cells_h <= 0) break;
      const std::int64_t fixed_w =
          std::min<std::int64_t>(pitch_x * node.fixed_cols, cells_w);
      const std::int64_t fixed_h =
          std::min<std::int64_t>(pitch_y * node.fixed_rows, cells_h);
      // Fixed rows and columns are filled before the pattern, so that the grid lines drawn over
      // them stay visible.
      if (fixed_h > 0)
        Rectangle(1, 1, static_cast<std::int32_t>(cells_w),
                  static_cast<std::int32_t>(fixed_h), kBtnFace, kNoColor);
      if (fixed_w > 0)
        Rectangle(1, 1, static_cast<std::int32_t>(fixed_w),
                  static_cast<std::int32_t>(cells_h), kBtnFace, kNoColor);
      // The id is the prefix and the node's index; the url() in the fill below must spell it the
      // same way. With userSpaceOnUse the tiles are measured in pixels and start at 1,1, the
      // corner of the first cell, and each draws only its right and bottom line.
      w_.Raw("<pattern id=\"");
      w_.Raw(std::string_view(&id_prefix_, 1));
      w_.Int(static_cast<std::int64_t>(i));
      w_.Raw("\" x=\"1\" y=\"1\"");
      w_.Attr(" width", pitch_x);
      w_.Attr(" height", pitch_y);
      w_.Raw(" patternUnits=\"userSpaceOnUse\"><path d=\"M");
      w_.Int(pitch_x - 1);
      w_.Raw(" 0V");
      w_.Int(pitch_y);
      w_.Raw("M0 ");
      w_.Int(pitch_y - 1);
      w_.Raw("H");
      w_.Int(pitch_x);
      w_.Raw(
          "\" fill=\"none\" stroke=\"#d0d0d0\"/></pattern><rect x=\"1\" "
          "y=\"1\"");
      w_.Attr(" width", cells_w);
      w_.Attr(" height", cells_h);
      w_.Raw(" fill=\"url(#");
      w_.Raw(std::string_view(&id_prefix_, 1));
      w_.Int(static_cast<std::int64_t>(i));
      w_.Raw(")\"/>");
      break;
    }
    case Look::kImage:
      Image(i);
      break;
    case Look::kShape: {
      const std::uint32_t fill = node.brush_clear ? kNoColor : node.brush_color;
      const std::uint32_t pen =
          node.pen_color == kNoColor ? kWindowText : node.pen_color;
      std::int32_t sw = w;
      std::int32_t sh = h;
      std::int32_t x = 0;
      std::int32_t y = 0;
      // Squares and circles take the shorter side, centred.
      if (node.shape == 1 || node.shape == 3 || node.shape == 5) {
        sw = sh = std::min(w, h);
        x = (w - sw) / 2;
        y = (h - sh) / 2;
      }
      if (node.shape >= 4) {
        w_.Raw("<ellipse");
        w_.Attr(" cx", x + sw / 2);
        w_.Attr(" cy", y + sh / 2);
        // One less than half the side keeps the outline inside the box.
        w_.Attr(" rx", Max0(sw / 2 - 1));
        w_.Attr(" ry", Max0(sh / 2 - 1));
        Paint(fill, pen);
        w_.Raw(" shape-rendering=\"geometricPrecision\"/>");
      } else {
        w_.Raw("<rect");
        w_.Attr(" x", x);
        w_.Attr(" y", y);
        w_.Attr(" width", Max0(sw - 1));
        w_.Attr(" height", Max0(sh - 1));
        // Shapes 2 and 3 have rounded corners, with a quarter of the shorter side as radius: 12
        // for a side of 50. SVG uses rx for ry too when ry is not given.
        if (node.shape == 2 || node.shape == 3) {
          w_.Attr(" rx", std::min(sw, sh) / 4);
        }
        Paint(fill, pen);
        w_.Raw("/>");
      }
      break;
    }
    case Look::kBevel:
      // bsBox, bsFrame, and the four lines; bsSpacer shows nothing.
      switch (node.shape) {
        case 0:
          Bevel(0, 0, w, h, node.raised);
          break;
        case 1:
          // Two bevels, one pixel apart and with opposite light, look like a ridge or a groove
          // instead of a step.
          Bevel(0, 0, w - 1, h - 1, node.raised);
          Bevel(1, 1, w - 1, h - 1, !node.raised);
          break;
        case 2:
          // A box only two pixels thick leaves a light and a dark line side by side, which reads
          // as one engraved or raised line. The next three cases do the same at the bottom, left
          // and right.
          Bevel(0, 0, w, 2, node.raised);
          break;
        case 3:
          Bevel(0, h - 2, w, 2, node.raised);
          break;
        case 4:
          Bevel(0, 0, 2, h, node.raised);
          break;
        case 5:
          Bevel(w - 2, 0, 2, h, node.raised);
          break;
        default:
          break;
      }
      break;
    case Look::kStatusBar: {
      Rectangle(0, 0, w, h, node.color != kNoColor ? node.color : kBtnFace,
                kNoColor);
      Rectangle(0, 0, w, 1, 0xD7D7D7, kNoColor);
      // In simple mode, or without panels, the bar shows its one caption over the whole width.
      if (node.simple_panel || node.panels.count == 0) {
        Text(4, centred_y(h), nullptr, caption, font, node.enabled);
        break;
      }
      // Summed in 64 bits, so that large panel widths do not overflow.
      std::int64_t x = 0;
      for (std::size_t k = 0; k < node.panels.count && x < w; ++k) {
        // The widths lie in a list of their own, in step with the panels' texts: entry k of both
        // belongs to the same panel.
        const std::int32_t pw = layout_.Widths()[node.first_panel_width + k];
        const std::int32_t px = static_cast<std::int32_t>(x);
        Text(px + 4, centred_y(h), nullptr,
             layout_.Text(layout_.Items()[node.panels.first + k]), font,
             node.enabled);
        x += pw;
        // A line stands only between two panels, in the last column of the left one, and not
        // behind the last panel.
        if (k + 1 < node.panels.count && x < w) {
          Rectangle(static_cast<std::int32_t>(x) - 1, 3, 1, h - 5, 0xC8C8C8,
                    kNoColor);
        }
      }
      break;
    }
    case Look::kToolBar:
      Rectangle(0, 0, w, h, node.color != kNoColor ? node.color : kBtnFace,
                kNoColor);
      break;
    case Look::kProgressBar:
    case Look::kTrackBar:
    case Look::kScrollBar: {
      const std::int64_t range = std::int64_t{node.max} - node.min;
      // The position as a distance from min, held between 0 and the range, so that a value outside
      // the limits cannot draw past the ends. The difference is taken in 64 bits because max and
      // min may lie far apart.
      const std::int64_t at =
          range <= 0 ? 0
                     : std::min<std::int64_t>(
                           std::max<std::int64_t>(
                               std::int64_t{node.position} - node.min, 0),
                           range);
      const std::int32_t length = node.vertical ? h : w;
      if (node.look == Look::kProgressBar) {
        Rectangle(0, 0, w - 1, h - 1, 0xE6E6E6, 0xBCBCBC);
        // Multiplies before dividing, as the quotient alone would be 0 until the end. Position 50
        // of 0 to 200 in a length of 102 fills 100 * 50 / 200 = 25. An empty range fills nothing
        // and is not divided by.
        const std::int32_t filled =
            range <= 0 ? 0
                       : static_cast<std::int32_t>((length - 2) * at / range);
        if (node.vertical) {
          // A vertical bar grows from the bottom, so its top edge moves up as it fills.
          Rectangle(1, h - 1 - filled, w - 2, filled, 0x06B025, kNoColor);
        } else {
          Rectangle(1, 1, filled, h - 2, 0x06B025, kNoColor);
        }
      } else if (node.look == Look::kTrackBar) {
        // The thumb's centre runs from 8 to length - 8, the ends of the groove: a quarter of the
        // way in a length of 116 is 8 + 25 = 33, and the thumb is drawn from 28, 11 wide.
        const std::int32_t thumb = static_cast<std::int32_t>(
            8 + (range <= 0 ? 0 : (length - 16) * at / range));
        if (node.vertical) {
          Rectangle(w / 2 - 2, 8, 4, h - 16, 0xE7EAEA, 0xD6D6D6);
          Rectangle(w / 2 - 10, thumb - 5, 21, 11, 0x007AD9, kNoColor);
        } else {
          Rectangle(8, h / 2 - 2, w - 16, 4, 0xE7EAEA, 0xD6D6D6);
          Rectangle(thumb - 5, h / 2 - 10, 11, 21, 0x007AD9, kNoColor);
        }
      } else {
        Rectangle(0, 0, w - 1, h - 1, kBtnFace, 0xDCDCDC);
        if (node.vertical) {
          Rectangle(2, 17, w - 4, std::min(h - 34, 40), 0xCDCDCD, kNoColor);
        } else {
          Rectangle(17, 2, std::min(w - 34, 40), h - 4, 0xCDCDCD, kNoColor);
        }
      }
      break;
    }
    case Look::kScrollBox:
      if (node.color != kNoColor) Rectangle(0, 0, w, h, node.color, kNoColor);
      if (node.border_style != 0) {
        Rectangle(0, 0, w - 1, h - 1, kNoColor, kListBorder);
      }
      break;
    case Look::kFrame:
      w_.Raw("<rect");
      w_.Attr(" width", Max0(w - 1));
      w_.Attr(" height", Max0(h - 1));
      w_.Raw(" fill=\"none\" stroke=\"#b0b0b0\" stroke-dasharray=\"1 2\"/>");
      break;
    // These looks draw nothing of their own here; the tab of a sheet is drawn by its page control
    // in Tabs.
    case Look::kSplitter:
    case Look::kTabSheet:
    case Look::kNonVisual:
      break;
    case Look::kBox: {
      w_.Raw("<rect");
      w_.Attr(" width", Max0(w - 1));
      w_.Attr(" height", Max0(h - 1));
      w_.Raw(
          " fill=\"#fafafa\" stroke=\"#909090\" "
          "stroke-dasharray=\"4 2\"/>");
      // Joined as "Name: Class", or the class alone where the object has no name.
      std::string label(layout_.Name(i));
      if (!label.empty()) label += ": ";
      label += layout_.ClassName(i);
      Font grey = font;
      grey.color = 0x606060;
      grey.style = 0;
      Text(4, 2 + Ascent(font.pixels), nullptr, label, grey);
      break;
    }
  }
}

// Draws a small square with a glyph and the object's name centred below it. Unlike Box it adds the
// box's own x and y, so it has to be written in the coordinates that the box is given in.
void Looks::Square(std::size_t i) {
  const Node& node = layout_.node(i);
  const Rect& b = node.box;
  Rectangle(b.x, b.y, b.w - 1, b.h - 1, kWindow, kBorder);
  // The class's initials, for a glyph: TTimer shows "Ti".
  std::string_view cls = layout_.ClassName(i);
  if (cls.size() > 1 && (cls[0] == 'T' || cls[0] == 't')) cls.remove_prefix(1);
  std::size_t glyph = 0;
  // Stops at the first byte outside ASCII, as cutting by bytes could split a UTF-8 character and
  // leave invalid text.
  while (glyph < cls.size() && glyph < 2 &&
         static_cast<unsigned char>(cls[glyph]) < 0x80) {
    ++glyph;
  }
  Font small = node.font;
  small.pixels = 10;
  small.style = 0;
  small.color = 0x1F4E9E;
  // The group sets the glyph's size, since Text writes none; it has to be closed before the name,
  // which uses the surrounding size.
  w_.Raw("<g font-size=\"10\">");
  Text(b.x + b.w / 2, b.y + b.h / 2 + 4, "middle", cls.substr(0, glyph), small);
  w_.Raw("</g>");
  Font label = node.font;
  label.color = 0;
  Text(b.x + b.w / 2, b.y + b.h + Ascent(node.font.pixels) + 1, "middle",
       layout_.Name(i), label);
}

// The height of all that stands above the form's content: the one-pixel border, the title bar and,
// where there is a main menu, its bar. It is 0 for a form without a frame.
std::int32_t Looks::WindowTop(const Layout& layout) {
  if (!layout.HasFrame()) return 0;
  return 1 + kTitleBarHeight +
         (layout.MainMenu() != Layout::kNoMenu ? kMenuBarHeight : 0);
}

// Draws the frame, title bar and menu bar around the root node. The background covers the whole
// window, so the form's content has to be written after it. The size adds a border pixel on the
// left and right, and top plus one pixel below, so top should be what WindowTop returns.
void Looks::Window(std::int32_t top) {
  const Node& root = layout_.node(0);
  const std::int32_t w = root.box.w + 2;
  const std::int32_t h = root.box.h + top + 1;
  if (!layout_.HasFrame()) return;
  Rectangle(0, 0, w - 1, h - 1, kWindow, 0x707070);
  Font title = root.font;
  title.pixels = 12;
  title.style = 0;
  title.color = 0;
  w_.Raw("<g font-size=\"12\" font-weight=\"normal\" font-style=\"normal\">");
  Text(9, 20, nullptr, layout_.Text(root.caption), title);
  // The caption buttons: close, and for a window that can change its size
  // maximize and minimize.
  w_.Raw("<path d=\"M");
  // The buttons stand 45 pixels apart, measured from the right edge: in a window 300 wide the
  // cross starts at 272, the square at 227 and the dash at 182. One path holds them all, as they
  // share a stroke.
  w_.Int(w - 28);
  w_.Raw(" 10l10 10m0-10l-10 10");
  if (root.border_style != 2) {
    w_.Raw("M");
    w_.Int(w - 73);
    w_.Raw(" 10h10v10h-10zM");
    w_.Int(w - 118);
    w_.Raw(" 15h10");
  }
  w_.Raw("\" fill=\"none\" stroke=\"#000000\"/>");
  const std::size_t menu = layout_.MainMenu();
  if (menu != Layout::kNoMenu) {
    // Starts right below the border and title bar, the same sum that WindowTop makes.
    Rectangle(1, 1 + kTitleBarHeight, w - 2, kMenuBarHeight, kWindow, kNoColor);
    const FormObject& o = layout_.tree().objects[menu];
    const std::size_t* children = layout_.tree().ChildrenOf(o);
    std::int32_t x = 8;
    for (std::size_t k = 0; k < o.child_count && x < w; ++k) {
      const Node& item = layout_.node(children[k]);
      // Items that are left out or not visible take no room, and a caption of "-" is a separator,
      // which has no place in a bar.
      if (item.place == Place::kLeftOut || !item.visible) continue;
      const std::string_view shown = Shown(layout_.Text(item.caption));
      if (shown == "-") continue;
      Text(x, 1 + kTitleBarHeight + 14, nullptr, shown, title, item.enabled);
      // The next item starts after the estimated width and a gap of 14: "File" at 8 puts its
      // neighbour at 8 + 22 + 14 = 44. The 12 has to match the size set for the group.
      x += TextWidth(shown, 12) + 14;
    }
  }
  w_.Raw("</g>");
}

}  // namespace vellox::formtext::picture
